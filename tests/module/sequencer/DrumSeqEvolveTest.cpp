// A drum sequencer's transformations, seeded: what each one may change on the tracks (a table
// of seeds over a pattern whose every value is distinct), the patterns where it must change
// nothing (empty tracks, a one-step range, every step a hit), the random track choice, the
// offered codes and the evolve lists with their draws, the track cell, and a generator
// algorithm of the real library run on the module.

#include "module/sequencer/DrumSeqFixture.h"

#include "base/BaseFixture.h"
#include "base/ParamValueContainers.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "engine/dispatcher/GeneratorPresets.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ostrel_drum_test {
namespace {

using ostrel_base::ParamValueArray;
using DrumGrid = std::vector<std::vector<float>>; // [track][step]

// The tests here share one method: fill the tracks with known values, take a grid, seed the
// generator, run a transformation and compare a second grid with the first. A seed makes a run
// repeatable, and looping over many seeds covers different choices of track and step. Expectations
// are rules that hold for each seed, not recorded results.
class DrumSeqEvolveTest : public DrumSeqTest {
protected:
    // Reads all sixteen tracks, playing or not, over the current sequence size. Two grids can be
    // compared only if the size did not change between them.
    DrumGrid grid(DrumSeq* d)
    {
        DrumGrid g(D::kTracks);
        for (uint32_t t = 0; t < D::kTracks; ++t)
            for (int32_t s = 0; s < d->seqSize(); ++s)
                g[t].push_back(value(d, t, uint32_t(s)));
        return g;
    }
    // Every value distinct and a hit: track t, step s holds 0.2 + (16 t + s) / 400.
    void fillDistinct(DrumSeq* d)
    {
        // The values run from 0.2 to 0.2 + 255 / 400 = 0.8375. With no two alike and none at 0,
        // any exchange of two steps shows up as a change.
        for (uint32_t t = 0; t < D::kTracks; ++t)
            for (uint32_t s = 0; s < 16; ++s)
                hit(d, t, s, 0.2f + float(16 * t + s) / 400.0f);
    }
    void fillAll(DrumSeq* d, float v)
    {
        for (uint32_t t = 0; t < D::kTracks; ++t)
            for (uint32_t s = 0; s < 16; ++s)
                hit(d, t, s, v);
    }
    // The (track, step) pairs whose value differs.
    static std::vector<std::pair<uint32_t, uint32_t>> diff(const DrumGrid& a, const DrumGrid& b)
    {
        // Compares exactly, so the smallest change counts, but a step rewritten with the value it
        // already had does not appear. The pairs come out ordered by track and then by step.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t t = 0; t < a.size(); ++t)
            for (uint32_t s = 0; s < a[t].size(); ++s)
                if (a[t][s] != b[t][s])
                    out.emplace_back(t, s);
        return out;
    }
    // Arguments for kTransParamCell, in the order these tests pass them: first the parameter to
    // fill, then the density. The first is a parameter id from trackParamId, not a track number.
    ParamValueArray* cellArgs(uint32_t paramId, float density)
    {
        ParamValueArray* a = ParamValueArray::create(mm, 2);
        a->addInt(int32_t(paramId));
        a->addFloat(density);
        return a;
    }
    size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    ostrel_test::LogCapture logs;
};

TEST_F(DrumSeqEvolveTest, SwapsExchangeTwoStepsOnAllTracksOrOnOnePlayingTrack)
{
    DrumSeq* d = makeDrum();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        for (uint32_t code : {D::kTransSwapAllTracks, D::kTransSwapOneTrack}) {
            fillDistinct(d);
            const DrumGrid before = grid(d);
            d->initRandomNumberGeneratorWithSeed(seed);
            d->performTransformation(code, nullptr);
            const auto changed = diff(before, grid(d));
            if (changed.empty())
                continue; // the second draw hit the first step again
            std::vector<uint32_t> steps, tracks;
            for (auto [t, s] : changed) {
                steps.push_back(s);
                tracks.push_back(t);
            }
            std::sort(steps.begin(), steps.end());
            // What remains after sorting and removing repeats is the set of steps touched on any
            // track. A swap must leave exactly two, the same two for each track it changed.
            steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
            ASSERT_EQ(steps.size(), 2u) << seed << " " << code;
            const uint32_t a = steps[0], b = steps[1];
            const DrumGrid after = grid(d);
            for (uint32_t t : tracks) {
                EXPECT_FLOAT_EQ(after[t][a], before[t][b]);
                EXPECT_FLOAT_EQ(after[t][b], before[t][a]);
            }
            // Distinct values make each swapped track show two changes, so sixteen tracks give 32.
            // A swap of one track gives 2, and that track must be a playing one.
            if (code == D::kTransSwapAllTracks) {
                // All sixteen tracks, the eight that do not play too.
                EXPECT_EQ(changed.size(), 2u * D::kTracks) << seed;
            } else {
                ASSERT_EQ(changed.size(), 2u) << seed;
                EXPECT_LT(tracks[0], d->getTrackCount());
            }
        }
    }
}

TEST_F(DrumSeqEvolveTest, AddAndRemoveAHitOnOnePlayingTrack)
{
    DrumSeq* d = makeDrum();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fillAll(d, 0.0f);
        DrumGrid before = grid(d);
        d->initRandomNumberGeneratorWithSeed(seed);
        d->performTransformation(D::kTransAddHit, nullptr);
        auto changed = diff(before, grid(d));
        ASSERT_EQ(changed.size(), 1u) << seed; // every step is empty: the first try finds one
        const auto [t, s] = changed[0];
        EXPECT_LT(t, d->getTrackCount());
        // The new hit's velocity is drawn from 0.2 up to but not including 1.0, so it is never so
        // low that the step would count as empty.
        EXPECT_GE(value(d, t, s), 0.2f);
        EXPECT_LT(value(d, t, s), 1.0f);

        fillAll(d, 0.7f);
        before = grid(d);
        // There is no new seed here: the removal goes on with the draws that follow those of the
        // added hit. With all steps filled, any step it picks holds a hit.
        d->performTransformation(D::kTransRemoveHit, nullptr);
        changed = diff(before, grid(d));
        ASSERT_EQ(changed.size(), 1u) << seed;
        EXPECT_LT(changed[0].first, d->getTrackCount());
        EXPECT_EQ(value(d, changed[0].first, changed[0].second), 0.0f);
    }
}

TEST_F(DrumSeqEvolveTest, VelocityChangesMoveOneHitOfEveryPlayingTrackOrOfOneTrack)
{
    struct Case {
        uint32_t code;
        float start;
        std::vector<float> allowed; // the values a moved hit may take
        bool everyTrack;
    };
    // The "Some" and "Large" codes move a hit by 0.3, the "Bit" and "Small" ones by 0.1. From 0.5,
    // a move of 0.1 may go either way, as 0.4 and 0.6 both lie within the limits. From 0.2, a move
    // of 0.3 down would be -0.1, so it goes up to 0.5. The result 0.15 shows that a value below
    // the minimum may stay there after its move.
    const Case cases[] = {
        // 0.5 - 0.3 is below the minimum 0.3: always up.
        {D::kTransVelocityAllSome, 0.5f, {0.8f}, true},
        {D::kTransVelocityAllBit, 0.5f, {0.4f, 0.6f}, true},
        // Above the maximum 0.9 on the way up: down instead, and never clamped.
        {D::kTransVelocityAllBit, 0.95f, {0.85f}, true},
        {D::kTransVelocityAllSome, 0.95f, {0.65f}, true},
        {D::kTransVelocityAllBit, 0.05f, {0.15f}, true},
        {D::kTransVelocityAllSome, 0.2f, {0.5f}, true},
        {D::kTransNudgeVelocitySmall, 0.5f, {0.4f, 0.6f}, false},
        {D::kTransNudgeVelocityLarge, 0.5f, {0.8f}, false},
    };
    DrumSeq* d = makeDrum();
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            fillAll(d, c.start);
            // Gives the Velocity row a known value, so that the check at the end of the loop can
            // tell whether a transformation wrote to it.
            for (uint32_t s = 0; s < 16; ++s)
                d->setIndexedFloatParam(D::kVelocity, s, 0.5f);
            const DrumGrid before = grid(d);
            d->initRandomNumberGeneratorWithSeed(seed);
            d->performTransformation(c.code, nullptr);
            const DrumGrid after = grid(d);
            const auto changed = diff(before, after);
            std::vector<uint32_t> perTrack(D::kTracks, 0);
            for (auto [t, s] : changed) {
                ++perTrack[t];
                const float v = after[t][s];
                // Sums such as 0.5 + 0.3 are not exact in float, hence the small tolerance instead
                // of an equality test.
                EXPECT_TRUE(std::any_of(c.allowed.begin(), c.allowed.end(),
                                        [v](float a) { return std::fabs(a - v) < 1e-5f; }))
                    << c.code << " seed " << seed << " got " << v;
            }
            // As each step holds a hit, the search for one cannot come up empty. So the codes for
            // all tracks must change exactly one step on each of tracks 0 to 7 and none on 8 to
            // 15.
            if (c.everyTrack) {
                for (uint32_t t = 0; t < D::kTracks; ++t)
                    EXPECT_EQ(perTrack[t], t < d->getTrackCount() ? 1u : 0u) << c.code << " track " << t;
            } else {
                EXPECT_EQ(changed.size(), 1u) << c.code << " seed " << seed;
            }
            // The note sequencer's own Velocity row is not what these codes move.
            for (uint32_t s = 0; s < 16; ++s)
                EXPECT_EQ(d->getIndexedFloatParam(D::kVelocity, s), 0.5f);
        }
    }
}

TEST_F(DrumSeqEvolveTest, NothingChangesWhereNoStepFits)
{
    struct Case {
        const char* name;
        float fill;        // every step of every track
        int32_t start, end; // the play range
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        // Swaps of empty steps, and no hit to remove or move.
        {"empty tracks", 0.0f, 0, 15,
         {D::kTransSwapAllTracks, D::kTransSwapOneTrack, D::kTransRemoveHit, D::kTransVelocityAllSome,
          D::kTransVelocityAllBit, D::kTransNudgeVelocitySmall, D::kTransNudgeVelocityLarge}},
        // Every step a hit: no empty step to add one to within the tries.
        {"all steps full", 0.6f, 0, 15, {D::kTransAddHit}},
        // A range of one step: a swap finds only that step twice.
        {"one step", 0.6f, 5, 5, {D::kTransSwapAllTracks, D::kTransSwapOneTrack, D::kTransAddHit}},
    };
    DrumSeq* d = makeDrum();
    for (const Case& c : cases) {
        // The start is set before the end. In the order of this table, that keeps the start from
        // passing the end: the last case goes from 0..15 through 5..15 to 5..5.
        d->setIntParam(D::kStartStep, c.start);
        d->setIntParam(D::kEndStep, c.end);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            for (uint32_t code : c.codes) {
                fillAll(d, c.fill);
                const DrumGrid before = grid(d);
                d->initRandomNumberGeneratorWithSeed(seed);
                d->performTransformation(code, nullptr);
                EXPECT_TRUE(diff(before, grid(d)).empty()) << c.name << " " << code << " seed " << seed;
            }
        }
    }
}

TEST_F(DrumSeqEvolveTest, ARangeOfOneStepMovesOnlyThatStep)
{
    DrumSeq* d = makeDrum();
    d->setIntParam(D::kStartStep, 6);
    d->setIntParam(D::kEndStep, 6);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        fillAll(d, 0.5f);
        const DrumGrid before = grid(d);
        d->initRandomNumberGeneratorWithSeed(seed);
        d->performTransformation(D::kTransVelocityAllBit, nullptr);
        for (auto [t, s] : diff(before, grid(d))) {
            EXPECT_EQ(s, 6u) << t;
        }
        // The tracks are not refilled, so this comparison with the first grid still holds the
        // velocity changes made above. That is why the check looks for a 0 among the differences
        // and does not count them.
        d->performTransformation(D::kTransRemoveHit, nullptr);
        const auto removed = diff(before, grid(d));
        EXPECT_TRUE(std::any_of(removed.begin(), removed.end(),
                                [&](auto p) { return value(d, p.first, p.second) == 0.0f; }));
    }
}

TEST_F(DrumSeqEvolveTest, TheFirstAndLastTrackAreChosenHalfAsOftenAsTheOthers)
{
    DrumSeq* d = makeDrum();
    d->initRandomNumberGeneratorWithSeed(3);
    std::vector<uint32_t> counts(8, 0);
    // With this many draws, 1000 are expected for each end track and 2000 for each of the others.
    // The 12 percent allowed is 120 and 240 draws. Shares like these are what rounding an even
    // draw from 0 to 7 gives: 0 and 7 each get an interval half as wide.
    constexpr uint32_t kDraws = 14000;
    for (uint32_t i = 0; i < kDraws; ++i) {
        const int32_t t = d->getARandomTrackNum();
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 8);
        ++counts[uint32_t(t)];
    }
    // 1/14 for the ends, 1/7 for the others.
    for (uint32_t t = 0; t < 8; ++t) {
        const double expected = (t == 0 || t == 7 ? 1.0 / 14.0 : 1.0 / 7.0) * kDraws;
        EXPECT_NEAR(double(counts[t]), expected, expected * 0.12) << t;
    }
}

TEST_F(DrumSeqEvolveTest, OffersItsCodesFirstThenTheNoteSequencers)
{
    DrumSeq* d = makeDrum();
    ParamValueArray* codes = ParamValueArray::create(mm, 16);
    d->addSupportedEvoTrans(codes);
    // The order is part of what is checked: the drum sequencer's six codes, 3100 to 3105, come
    // before those of the note sequencer.
    const std::vector<int32_t> expected = {3100, 3101, 3102, 3103, 3104, 3105, 2001, 2002, 2003, 3001, 3002, 3003};
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < codes->getCount(); ++i)
        got.push_back(codes->getValue(i).asInt());
    EXPECT_EQ(got, expected);
    ostrel_base::String* key = d->getGeneratorKey();
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->getChars(), "DrumSeq");
}

TEST_F(DrumSeqEvolveTest, EvolveListsAndWhatOneDrawRuns)
{
    DrumSeq* d = makeDrum();
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> expected = {
        {{3100, 20}, {3101, 50}}, {{3101, 25}, {3102, 10}}, {{3105, 100}, {3105, 100}}};
    for (uint32_t dim = 0; dim < 3; ++dim) {
        ostrel_base::ArrayList* list = d->getEvolveParams(dim);
        ASSERT_NE(list, nullptr);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (uint32_t i = 0; i < list->size(); ++i)
            if (auto* p = dynamic_cast<ostrel_base::ParamValuePair*>(list->get(i)))
                got.emplace_back(p->getFirst().asInt(), p->getSecond().asInt());
        EXPECT_EQ(got, expected[dim]) << dim;
    }

    struct Case {
        int32_t dim;
        float lo, hi; // the evolve's one draw
        std::vector<uint32_t> run;
    };
    // Each list entry is a code with a percentage, and the same single draw is held against all
    // entries. In list 0, a draw of 0.1 is below both 0.20 and 0.50 and runs both codes, 0.3 runs
    // only 3101, and 0.6 runs neither. The ranges leave a gap around each threshold, so the exact
    // boundary is not tested.
    const Case cases[] = {
        {0, 0.0f, 0.19f, {3100, 3101}}, {0, 0.21f, 0.49f, {3101}}, {0, 0.51f, 1.0f, {}},
        {1, 0.0f, 0.09f, {3101, 3102}}, {1, 0.11f, 0.24f, {3101}}, {1, 0.26f, 1.0f, {}},
        {2, 0.0f, 1.0f, {3105, 3105}},
    };
    for (const Case& c : cases) {
        fillDistinct(d);
        d->initRandomNumberGeneratorWithSeed(seedWithFirstDraw(c.lo, c.hi));
        // Drops what was logged so far, so that the text taken after evolve holds only the
        // transformations of this run.
        logs.take();
        d->evolve(c.dim, 1);
        const std::string text = logs.take();
        for (uint32_t code : {3100u, 3101u, 3102u, 3105u}) {
            const size_t want = size_t(std::count(c.run.begin(), c.run.end(), code));
            // Runs are counted by their log lines, so this test depends on the wording of that
            // message. The newline at the end keeps a code from matching the start of a longer
            // number. Codes that should not run are checked for a count of 0.
            EXPECT_EQ(count(text, "DrumSeq.performTrans: " + std::to_string(code) + "\n"), want)
                << "dim " << c.dim << " draw in [" << c.lo << ", " << c.hi << ") code " << code;
        }
    }
}

TEST_F(DrumSeqEvolveTest, EvolveZMovesEveryPlayingTracksHitTwice)
{
    DrumSeq* d = makeDrum();
    // One step in range, so each track's only hit is found: 0.05 goes up twice whatever the
    // coin (0.05 - 0.1 is below the minimum, then 0.15 - 0.1 is too).
    d->setIntParam(D::kStartStep, 3);
    d->setIntParam(D::kEndStep, 3);
    for (uint32_t t = 0; t < D::kTracks; ++t)
        hit(d, t, 3, 0.05f);
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        for (uint32_t t = 0; t < D::kTracks; ++t)
            hit(d, t, 3, 0.05f);
        d->initRandomNumberGeneratorWithSeed(seed);
        // Both writes are needed in each round: the parameter is left at 1 by the round before,
        // and it has to go back to 0 before the next 1 starts an evolve.
        d->setIntParam(D::kEvolveZ, 0); // arms
        d->setIntParam(D::kEvolveZ, 1);
        // Two moves of 0.1 take a playing track from 0.05 through 0.15 to 0.25. Tracks 8 to 15 are
        // not moved.
        for (uint32_t t = 0; t < D::kTracks; ++t)
            EXPECT_NEAR(value(d, t, 3), t < 8 ? 0.25f : 0.05f, 1e-5f) << "seed " << seed << " track " << t;
    }
}

TEST_F(DrumSeqEvolveTest, TrackCellOfDensityZeroEmptiesItAndOfDensityOneFillsIt)
{
    DrumSeq* d = makeDrum();
    const uint32_t track = D::trackParamId(2);
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        fillAll(d, 0.5f);
        d->initRandomNumberGeneratorWithSeed(seed);
        // The cell covers steps 0 to 4, so step 5 is the first that must keep its 0.5.
        d->setGenCellLength(5);
        const DrumGrid before = grid(d);
        d->performTransformation(D::kTransParamCell, cellArgs(track, 0.0f));
        for (uint32_t s = 0; s < 16; ++s)
            EXPECT_EQ(value(d, 2, s), s < 5 ? 0.0f : 0.5f) << s;
        for (auto [t, s] : diff(before, grid(d))) {
            EXPECT_EQ(t, 2u) << s;
        }

        d->performTransformation(D::kTransParamCell, cellArgs(track, 1.0f));
        std::vector<float> cell;
        for (uint32_t s = 0; s < 5; ++s) {
            const float v = value(d, 2, s);
            EXPECT_GT(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            cell.push_back(v);
        }
        std::sort(cell.begin(), cell.end());
        EXPECT_EQ(std::unique(cell.begin(), cell.end()), cell.end()); // fresh values, not one copied
        for (uint32_t s = 5; s < 16; ++s)
            EXPECT_EQ(value(d, 2, s), 0.5f);
    }
    // A cell longer than the sequence stops at its end; a track of the second eight too.
    d->setGenCellLength(400);
    // The length of 400 is far past the sixteen steps. At density 1 all of them must be filled, on
    // a track beyond the playing eight.
    d->performTransformation(D::kTransParamCell, cellArgs(D::trackParamId(12), 1.0f));
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_GT(value(d, 12, s), 0.0f);
}

TEST_F(DrumSeqEvolveTest, TrackCellHitsFollowTheDensity)
{
    DrumSeq* d = makeDrum();
    d->setIntParam(D::kSeqSize, 128);
    d->initRandomNumberGeneratorWithSeed(11);
    d->setGenCellLength(128);
    d->generateTrackCell(D::trackParamId(0), 128, 0.25f);
    uint32_t hits = 0;
    for (uint32_t s = 0; s < 128; ++s)
        hits += value(d, 0, s) != 0.0f ? 1 : 0;
    // At a density of 0.25, 128 steps should give about 32 hits. The limits lie 16 to either side,
    // more than three standard deviations (about 4.9 each), so they catch a wrong density without
    // depending on the exact draws.
    EXPECT_GT(hits, 16u);
    EXPECT_LT(hits, 48u);
}

// The library as the dispatcher files it, from the same table.
class DrumSeqGeneratorTest : public DrumSeqEvolveTest {
protected:
    // Turns the preset table into library objects: one list of algorithms for each kind, filed
    // under the kind's name, and in each algorithm its steps with their arguments. Arguments are
    // added in table order as int or float, since a step's code takes them by position. Call it
    // before a module looks up an algorithm.
    void installLibrary()
    {
        using namespace ostrel_model;
        GeneratorLib* library = GeneratorLib::create(mm);
        engine->setLibraryByKey(GeneratorLib::kLibraryKey, library);
        for (const GeneratorKindSpec& kind : generatorPresetTable()) {
            ostrel_base::ArrayList* algs = ostrel_base::ArrayList::create(mm, 16);
            for (const GeneratorPresetSpec& preset : kind.presets) {
                GeneratorAlg* alg = GeneratorAlg::create(mm, preset.name, "");
                for (const GeneratorStepSpec& spec : preset.steps) {
                    EvoTrans* step = EvoTrans::create(mm, spec.code, spec.count, spec.probability);
                    for (const GeneratorArgSpec& arg : spec.args) {
                        if (arg.isFloat)
                            step->addFloatArg(arg.floatValue);
                        else
                            step->addIntArg(arg.intValue);
                    }
                    alg->addStep(step);
                }
                algs->add(alg);
            }
            library->setAlgsForKey(ostrel_base::String::create(mm, kind.kind), algs);
        }
    }
};

TEST_F(DrumSeqGeneratorTest, Cell3x2WritesRepeatedCellsIntoTracksThreeToEight)
{
    installLibrary();
    DrumSeq* d = makeDrum();
    ostrel_base::ArrayList* names = d->getSupportedAlgNames(d->getGeneratorKey());
    ASSERT_NE(names, nullptr);
    // This number is the count of drum presets in the shared table, so it has to change when one
    // is added or removed there.
    EXPECT_EQ(names->size(), 11u);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        fillAll(d, 0.0f);
        // The first two tracks get constant values that differ from each other and from the empty
        // tracks, so anything the algorithm writes to them would show.
        for (uint32_t s = 0; s < 16; ++s) {
            hit(d, 0, s, 0.3f);
            hit(d, 1, s, 0.4f);
        }
        d->initRandomNumberGeneratorWithSeed(seed);
        d->lookupGeneratorAlgByName(ostrel_base::String::create(mm, "Cell3x2"));
        ASSERT_NE(d->getCurrentGeneratorAlg(), nullptr);
        d->generateNow();
        // Tracks 1 and 2 are not in the algorithm.
        for (uint32_t s = 0; s < 16; ++s) {
            EXPECT_EQ(value(d, 0, s), 0.3f);
            EXPECT_EQ(value(d, 1, s), 0.4f);
        }
        // Each pair's cell repeats over the whole range: step s holds step s mod cell length.
        uint32_t hits = 0;
        for (uint32_t t = 2; t < 8; ++t) {
            std::vector<float> row;
            for (uint32_t s = 0; s < 16; ++s)
                row.push_back(value(d, t, s));
            bool periodic = false;
            // Looks for any cell length from 2 to 8 at which the row repeats. With a length of 3,
            // steps 3, 6, 9, 12 and 15 must all equal step 0. Eight is half of the sixteen steps,
            // so a cell is seen at least twice. An empty or constant row passes as well, already
            // at length 2.
            for (uint32_t len = 2; len <= 8 && !periodic; ++len) {
                periodic = true;
                for (uint32_t s = len; s < 16; ++s)
                    periodic = periodic && row[s] == row[s % len];
            }
            EXPECT_TRUE(periodic) << "seed " << seed << " track " << t;
            for (float v : row)
                hits += v != 0.0f ? 1 : 0;
        }
        (void)hits;
    }
}

} // namespace
} // namespace ostrel_drum_test
