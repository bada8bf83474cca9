// The drum sequencer's definition and its playing on the real master clock: each track's hits
// on its own note and channel at the rise of the step's gate and their ends at its fall, the
// mutes (track, step, module, probability), tracks beyond the playing eight, the divide input,
// humanized velocities, the panel's audition, Bypass, and a render that never touches the heap.

#include "module/sequencer/DrumSeqFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>

namespace ostrel_drum_test {
namespace {

using ostrel_model::ParamMeta;

// Hands the module an event directly, with the module as both sender and target, so neither a
// panel nor the engine is needed. The code defaults to a play-step request whose payload is the
// step as an Integer; the clock-stop and end-of-play codes are sent through it with a null
// payload.
void drumSeqPlayStep(DrumSeq* d, ostrel_base::Object* payload, uint32_t code = D::kPlayStepEvent)
{
    d->handleEvent(ostrel_base::StandardCommand::create(d->MM(), d->getEntityId(), d->getEntityId(), code, nullptr,
                                                        payload),
                   nullptr, nullptr);
}

// --- the definition ---

TEST_F(DrumSeqTest, PortsRowsAndTheNoteSequencersDefinitionsAsTracksUseThem)
{
    DrumSeq* d = makeDrum();
    ostrel_model::ModuleMeta* meta = d->getModuleMeta();
    EXPECT_STREQ("Drum Sequencer", meta->getName()->getChars());
    EXPECT_STREQ("ZCDrumSeqCtlr", meta->getCtlrClassName()->getChars());
    const struct {
        uint32_t id;
        const char* name;
        uint32_t type, direction, index;
    } ports[] = {
        {28, "Clock In", Port::kTypeClock, Port::kDirInput, 0}, {142, "Trigger In", Port::kTypeCv, Port::kDirInput, 1},
        {339, "Divide In", Port::kTypeCv, Port::kDirInput, 6},  {191, "MIDI In", Port::kTypeMidi, Port::kDirInput, 0},
        {353, "Gate Out", Port::kTypeCv, Port::kDirOutput, 2},  {188, "MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0},
    };
    // The loop below looks ports up by id and so would not notice an extra one; the count is what
    // fixes the set at exactly these six.
    ASSERT_EQ(6u, meta->getPortMetaList()->size());
    for (const auto& p : ports) {
        ostrel_model::PortMeta* pm = meta->getPortMetaById(p.id);
        ASSERT_NE(nullptr, pm) << p.id;
        EXPECT_STREQ(p.name, pm->getNameCStr());
        EXPECT_EQ(p.type, pm->getType()) << p.name;
        EXPECT_EQ(p.direction, pm->getDirection()) << p.name;
        EXPECT_EQ(p.index, pm->getIndex()) << p.name;
    }
    // The own rows follow the note sequencer's 28, in order.
    const int32_t first = ostrel_module::NoteSequencer::noteParamPosition(D::kMidiOut) + 1;
    // The order matters as well as the set: entry k must sit at position first + k. Ids 359 to 366
    // and 726 to 733 are the sixteen track rows, in two blocks because the ids are not contiguous.
    const uint32_t order[] = {41,  491, 359, 360, 361, 362, 363, 364, 365, 366, 726, 727, 728, 729,
                              730, 731, 732, 733, 90,  35,  88,  89,  369, 680, 339, 353, 188};
    for (uint32_t k = 0; k < sizeof order / sizeof order[0]; ++k) {
        // Checked in both directions: the static lookup from id to position, then the definition's
        // own list from position to id. If only one of them changed, values would be read from the
        // wrong row.
        EXPECT_EQ(first + int32_t(k), D::ownParamPosition(order[k])) << order[k];
        EXPECT_EQ(order[k], meta->getParamMetaAt(uint32_t(first) + k)->getParamId()) << k;
    }
    // Nothing may follow the last own row, so a parameter added at the end fails here until the
    // table above lists it.
    EXPECT_EQ(first + int32_t(std::size(order)), int32_t(meta->getParamCount()));
    for (uint32_t t = 0; t < 16; ++t) {
        // Tracks 0 to 7 map to 359 to 366, and from track 8 the second block starts: 718 + 8 =
        // 726, up to 718 + 15 = 733.
        EXPECT_EQ(t < 8 ? 359 + t : 718 + t, D::trackParamId(t));
        EXPECT_EQ(int32_t(t), D::trackOfParam(D::trackParamId(t)));
        // The 2 skips the rows 41 and 491, which stand before the first track row in the order
        // above.
        EXPECT_EQ(first + 2 + int32_t(t), D::trackValueIndex(t));
        ParamMeta* p = meta->getParamMetaById(D::trackParamId(t));
        EXPECT_EQ(0x1004cu, p->getFlags());
        EXPECT_EQ(75, p->getRandomizePercent()) << t;
        EXPECT_EQ(60, d->getTrackNote(t)) << "every track plays middle C until set";
        EXPECT_EQ(0u, d->trackChannel(t));
        EXPECT_FALSE(d->trackMuted(t));
    }
    // The edges of the mapping: track 16 is one past the last and gives id 0, and 367 is the id
    // just after the first block, which belongs to no track and gives -1.
    EXPECT_EQ(0u, D::trackParamId(16));
    EXPECT_EQ(-1, D::trackOfParam(367));
    EXPECT_STREQ("Sub Mute", meta->getParamMetaById(D::kTrackMute)->getKeyName()->getChars());
    EXPECT_EQ(0.95f, meta->getParamMetaById(D::kGateLength)->getMaxFloat());
    // The seven timing tabs of the panel, all reachable by learn, modulation and randomising.
    EXPECT_EQ(0, meta->getParamMetaById(D::kTimingEditMode)->getMinInt());
    EXPECT_EQ(6, meta->getParamMetaById(D::kTimingEditMode)->getMaxInt());
    EXPECT_EQ(3u, meta->getParamMetaById(D::kOutChannel)->getArraySize());
    EXPECT_EQ(1.0f, d->getFloatParam(D::kDefaultVelocity));
    // The note sequencer's definitions changed for the tracks.
    EXPECT_EQ(0.5f, meta->getParamMetaById(D::kGateLen)->getDefaultFloat());
    EXPECT_EQ(16u, meta->getParamMetaById(D::kKey)->getArraySize());
    for (uint32_t id : {D::kOctave, D::kBaseNoteNumber}) {
        EXPECT_EQ(16u, meta->getParamMetaById(id)->getArraySize()) << id;
        EXPECT_EQ(0x10cu, meta->getParamMetaById(id)->getFlags()) << id;
    }
    EXPECT_EQ(5, d->getIndexedIntParam(D::kOctave, 15));
    // Only eight tracks play although sixteen are defined, while the list of sounding notes keeps
    // a slot for all sixteen.
    EXPECT_EQ(8u, d->getTrackCount());
    EXPECT_EQ(16u, d->getSoundingNotes()->size()) << "one pending note a track";
}

// --- playing ---

TEST_F(DrumSeqTest, TracksHitOnTheirNotesAndChannelsAtTheGateRiseAndEndAtItsFall)
{
    // The same pattern must come out alike whether a cycle is much shorter than a step or spans
    // several gate edges. The fixture has already been set up once with its own size, so it is
    // torn down and built again after bufferFrames changes.
    for (uint32_t size : {64u, 2048u}) {
        TearDown();
        bufferFrames = size;
        SetUp();
        // The captured events are kept by module pointer and stamped from base, so both start
        // afresh; otherwise the second size would be judged with events or times of the first.
        sent.clear();
        base = 0;
        DrumSeq* d = makeDrum(0.5f);
        // Track 0: a kick on the beats; track 1: a snare of half velocity on step 2 (channel 10);
        // track 2: the kick's note on channel 2 with track 0; track 3 muted; track 8 beyond the
        // playing tracks.
        setTrack(d, 0, 36, 1);
        setTrack(d, 1, 38, 10);
        setTrack(d, 2, 36, 2);
        setTrack(d, 3, 42, 3);
        setTrack(d, 8, 50, 4);
        for (uint32_t s : {0u, 4u, 8u, 12u})
            hit(d, 0, s, 1.0f);
        hit(d, 1, 2, 0.5f);
        hit(d, 2, 0, 0.75f);
        for (uint32_t s = 0; s < 16; ++s) {
            hit(d, 3, s, 1.0f);
            hit(d, 8, s, 1.0f);
        }
        d->setIndexedIntParam(D::kTrackMute, 3, 1);
        start();
        // The condition is evaluated once: with no hit yet, the run goes to frame 20000, more than
        // 26 steps of 750 frames and so past a kick wherever the pattern begins. The next line
        // then makes sure that sixteen whole steps after the first hit have been rendered.
        runTo(firstNoteOn(d) < 0 ? 20000 : 0);
        runTo(uint64_t(firstNoteOn(d)) + 16 * kDrumStepFrames + 10);
        const int64_t first = firstNoteOn(d);
        ASSERT_GE(first, 0) << size;

        struct Want {
            uint64_t at;
            uint32_t type, channel;
            float note, velocity;
        };
        // The expected events in the order they must be sent: in each step the note-ons by track,
        // then their note-offs in the same order, since the gate falls for all tracks together.
        // The muted track 3 and track 8 add nothing, so a stray hit of theirs breaks the size
        // check.
        std::vector<Want> want;
        for (uint32_t s = 0; s < 16; ++s) {
            const uint64_t on = uint64_t(first) + s * kDrumStepFrames;
            std::vector<Want> offs;
            auto add = [&](uint32_t channel, float note, float velocity) {
                want.push_back({on, MidiEvent::kNoteOn, channel, note, velocity});
                // A gate length of 0.5 on a step of 750 frames puts the fall 375 frames after the
                // rise. The note-off carries the velocity of its note-on.
                offs.push_back({on + 375, MidiEvent::kNoteOff, channel, note, velocity});
            };
            if (s % 4 == 0)
                add(0, 36.0f, 1.0f);
            // Channels are set from 1 but sent from 0: the snare's channel 10 appears as 9 in the
            // event.
            if (s == 2)
                add(9, 38.0f, 0.5f);
            if (s == 0)
                add(1, 36.0f, 0.75f);
            want.insert(want.end(), offs.begin(), offs.end());
        }
        // Keeps just the sixteen steps from the first hit on; the run goes a little further, and
        // step 0 coming round again must not be counted.
        std::vector<DrumOut> got;
        for (const DrumOut& e : sent[d])
            if (std::get<0>(e) >= uint64_t(first) && std::get<0>(e) < uint64_t(first) + 16 * kDrumStepFrames)
                got.push_back(e);
        ASSERT_EQ(want.size(), got.size()) << size;
        for (size_t k = 0; k < want.size(); ++k) {
            // Steps after the first fall one frame later on the grid than the first.
            EXPECT_NEAR(double(want[k].at), double(std::get<0>(got[k])), 2.0) << size << " " << k;
            EXPECT_EQ(want[k].type, std::get<1>(got[k])) << size << " " << k;
            EXPECT_EQ(want[k].channel, std::get<2>(got[k])) << size << " " << k;
            EXPECT_EQ(want[k].note, std::get<3>(got[k])) << size << " " << k;
            EXPECT_FLOAT_EQ(want[k].velocity, std::get<4>(got[k])) << size << " " << k;
        }
    }
}

// Each case puts a hit on all sixteen steps and counts what is left of them. Steps are timed by
// the rises of the gate output rather than by the notes, which lets the cases with no notes at all
// be measured in the same way.
TEST_F(DrumSeqTest, MutesProbabilityAndTheGateOutput)
{
    struct Case {
        const char* what;
        void (*setUp)(DrumSeq*);
        size_t hits; // note-ons in the first sixteen steps (a hit on every step)
    } cases[] = {
        {"plain", [](DrumSeq*) {}, 16},
        {"Mute Step on steps 3 and 5", [](DrumSeq* d) {
             d->setIndexedIntParam(D::kMuteStep, 3, 1);
             d->setIndexedIntParam(D::kMuteStep, 5, 1);
         }, 14},
        {"Main Mute", [](DrumSeq* d) { d->setIntParam(D::kMainMute, 1); }, 0},
        {"the track muted", [](DrumSeq* d) { d->setIndexedIntParam(D::kTrackMute, 0, 1); }, 0},
        {"another track muted", [](DrumSeq* d) { d->setIndexedIntParam(D::kTrackMute, 1, 1); }, 16},
        {"probability 0", [](DrumSeq* d) {
             for (uint32_t s = 0; s < 16; ++s)
                 d->setIndexedFloatParam(D::kProbability, s, 0.0f);
         }, 0},
        {"probability 1", [](DrumSeq* d) {
             for (uint32_t s = 0; s < 16; ++s)
                 d->setIndexedFloatParam(D::kProbability, s, 1.0f);
         }, 16},
        {"the module's track disabled", [](DrumSeq* d) { d->setTrackEnabled(1); }, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        bufferFrames = 256;
        SetUp();
        sent.clear();
        base = 0;
        DrumSeq* d = makeDrum(0.5f);
        setTrack(d, 0, 40, 1);
        for (uint32_t s = 0; s < 16; ++s)
            hit(d, 0, s, 0.8f);
        c.setUp(d);
        start();
        // The gate output follows the gate whatever mutes the notes: its rises mark the steps.
        std::vector<uint64_t> rises;
        float last = 0.0f;
        // Seventeen rises are needed because the last one marks the end of the sixteenth step. The
        // limit of 40 steps keeps a gate that never rises from looping for ever; the assertion
        // after the loop then reports it.
        while (rises.size() < 17 && base < 40 * kDrumStepFrames) {
            cycle();
            const float* g = outCv(d, D::kGateOutPortId);
            for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f) {
                // A cycle has already moved base to its end, so frame f of the buffer just
                // rendered lies at base less the frame count, plus f.
                if (g[f] > 0.0f && last <= 0.0f)
                    rises.push_back(base - ctx->getNumCtlFrames() + f);
                // Kept from one cycle to the next: a gate still high at a buffer's start is not
                // taken for a new rise, and a rise on frame 0 is not missed.
                last = g[f];
            }
        }
        ASSERT_EQ(17u, rises.size()) << c.what;
        size_t hits = 0;
        for (const DrumOut& e : ofType(d, MidiEvent::kNoteOn)) {
            if (std::get<0>(e) >= rises[16])
                continue;
            ++hits;
            // Compared exactly, with no tolerance: a note-on must fall on the very frame where the
            // gate output rises.
            EXPECT_TRUE(std::find(rises.begin(), rises.end(), std::get<0>(e)) != rises.end()) << c.what;
        }
        EXPECT_EQ(c.hits, hits) << c.what;
        size_t ends = 0;
        for (const DrumOut& e : ofType(d, MidiEvent::kNoteOff))
            ends += std::get<0>(e) < rises[16] ? 1 : 0;
        // With the gate at half a step, the sixteenth hit ends well before the seventeenth rise,
        // so note-ons and note-offs within the span must be equal in number.
        EXPECT_EQ(c.hits, ends) << c.what << ": every hit has ended at its gate's fall";
    }
}

// A mute may hold back new hits but must not swallow the end of one already sounding, or the note
// would hang on the receiving instrument.
TEST_F(DrumSeqTest, AMuteSetWhileAHitSoundsStillEndsItAtTheGateFall)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    DrumSeq* d = makeDrum(0.5f);
    setTrack(d, 0, 36);
    for (uint32_t s = 0; s < 16; ++s)
        hit(d, 0, s, 1.0f);
    start();
    while (firstNoteOn(d) < 0)
        cycle();
    const uint64_t on = uint64_t(firstNoteOn(d));
    d->setIndexedIntParam(D::kTrackMute, 0, 1);
    // Three steps on, the muted track has passed steps 1 and 2 without a hit, so the one note-on
    // and its note-off are still all there is.
    runTo(on + 3 * kDrumStepFrames);
    const auto ons = ofType(d, MidiEvent::kNoteOn);
    const auto offs = ofType(d, MidiEvent::kNoteOff);
    ASSERT_EQ(1u, ons.size());
    ASSERT_EQ(1u, offs.size());
    EXPECT_NEAR(double(on + 375), double(std::get<0>(offs[0])), 1.0);

    // Mute Step on step 4: no hit there; steps 5 and 6 play again.
    ASSERT_EQ(3, d->currStep());
    // Step 3 is already under way, its gate rise gone by, so lifting the mute here brings no late
    // hit; the first step that could play is 4, which Mute Step silences.
    d->setIndexedIntParam(D::kTrackMute, 0, 0);
    d->setIndexedIntParam(D::kMuteStep, 4, 1);
    sent[d].clear();
    // Ten frames past the rise of step 6: its note-on is in, but its end, 375 frames after the
    // rise, is not. Hence two note-ons and a single note-off below.
    runTo(on + 6 * kDrumStepFrames + 10);
    const auto later = ofType(d, MidiEvent::kNoteOn);
    ASSERT_EQ(2u, later.size());
    EXPECT_NEAR(double(on + 5 * kDrumStepFrames), double(std::get<0>(later[0])), 1.0);
    EXPECT_NEAR(double(on + 6 * kDrumStepFrames), double(std::get<0>(later[1])), 1.0);
    ASSERT_EQ(1u, ofType(d, MidiEvent::kNoteOff).size());
    EXPECT_NEAR(double(on + 5 * kDrumStepFrames + 375), double(std::get<0>(ofType(d, MidiEvent::kNoteOff)[0])), 2.0);
}

// A gate of 0.9 lasts 675 of the 750 frames, so stopping about 100 frames into a hit is sure to
// catch it sounding.
TEST_F(DrumSeqTest, StoppingTheClockEndsTheHitsAndAStartPlaysAgainAtOnce)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    DrumSeq* d = makeDrum(0.9f);
    setTrack(d, 0, 36, 1);
    setTrack(d, 1, 38, 2);
    // Even steps go to track 0 and odd steps to track 1, so each step has exactly one hit and the
    // counts below are counts of steps.
    for (uint32_t s = 0; s < 16; ++s)
        hit(d, s % 2, s, 1.0f);
    start();
    while (firstNoteOn(d) < 0)
        cycle();
    runTo(uint64_t(firstNoteOn(d)) + 100);
    ASSERT_EQ(1u, ofType(d, MidiEvent::kNoteOn).size());
    // Stopped within the gate (the engine tells its subscribers with event 7002): the
    // sounding hit ends at once, the gate output falls.
    clock->stop();
    drumSeqPlayStep(d, nullptr, D::kClockStopEvent);
    cyclesN(4);
    ASSERT_EQ(1u, ofType(d, MidiEvent::kNoteOff).size());
    // Index 7 is the last of the eight control frames in a 64-frame buffer, so the gate is read at
    // the end of the latest cycle.
    EXPECT_EQ(0.0f, outCv(d, D::kGateOutPortId)[7]);
    // The slot must be emptied when the note-off goes out; a note left in it could be ended a
    // second time after the restart.
    EXPECT_EQ(nullptr, d->getSoundingNotes()->get(0));
    const uint64_t restart = base;
    clock->start();
    runTo(restart + 2 * kDrumStepFrames);
    const auto ons = ofType(d, MidiEvent::kNoteOn);
    ASSERT_GE(ons.size(), 3u);
    // Sixteen frames are two cycles: the restart plays at once instead of waiting out what
    // remained of the stopped step.
    EXPECT_LT(std::get<0>(ons[1]), restart + 16) << "the first step after the start plays";
    // One more note-on than note-offs: the latest hit is still sounding, and the one cut short by
    // the stop was ended once, not twice.
    EXPECT_EQ(ofType(d, MidiEvent::kNoteOff).size() + 1, ons.size());
}

// Only step 0 has a hit, so all the notes come from its divisions. Three parts of 750 frames are
// 250 each, which puts the hits at 0, 250 and 500.
TEST_F(DrumSeqTest, TheDivideInputSplitsEachStepIntoThatManyHits)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    DrumSeq* d = makeDrum(0.5f);
    setTrack(d, 0, 36);
    hit(d, 0, 0, 1.0f);
    float* divide = cvSource(d, D::kDivideInPortId);
    for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f)
        divide[f] = 3.7f; // truncated to 3
    start();
    while (firstNoteOn(d) < 0)
        cycle();
    const uint64_t first = uint64_t(firstNoteOn(d));
    // Stops ten frames before step 0 comes round again, whose hits would otherwise add to the
    // three.
    runTo(first + 16 * kDrumStepFrames - 10);
    const auto ons = ofType(d, MidiEvent::kNoteOn);
    ASSERT_EQ(3u, ons.size());
    EXPECT_NEAR(double(first + 250), double(std::get<0>(ons[1])), 1.0);
    EXPECT_NEAR(double(first + 500), double(std::get<0>(ons[2])), 1.0);
    EXPECT_EQ(3u, ofType(d, MidiEvent::kNoteOff).size());
}

// --- velocities ---

TEST_F(DrumSeqTest, HumanizeMovesAHitsVelocityByATenthOfItsSettingAndNeverToNothing)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36);
    MediaBuffer* humanized = d->getHumanizeBuffer();
    ASSERT_NE(nullptr, humanized);
    MediaBuffer* out = d->getPortById(D::kMidiOutPortId)->getBuffer(ctx);
    // The velocity is value + humanize * source * 0.1, so 0.5 with 0.5 and 1.0 gives 0.55. A hit
    // moved to nothing or below is held at 0.02 (0.05 - 0.1), and the top is held at 1. A want of
    // -1 means no event: a value of zero, below zero or NaN is no hit, whatever the humanizing
    // adds.
    const struct {
        float value, humanize, source, want;
    } cases[] = {
        {0.5f, 1.0f, -1.0f, 0.4f},  {0.5f, 0.0f, -1.0f, 0.5f},   {0.05f, 1.0f, -1.0f, 0.02f},
        {0.1f, 1.0f, -1.0f, 0.02f}, {0.5f, 0.5f, 1.0f, 0.55f},   {0.95f, 1.0f, 1.0f, 1.0f},
        {0.0f, 1.0f, 1.0f, -1.0f},  {7.0f, 0.0f, 0.0f, 1.0f},    {std::nanf(""), 0.0f, 0.0f, -1.0f},
        {-3.0f, 0.0f, 0.0f, -1.0f},
    };
    for (const auto& c : cases) {
        hit(d, 0, 5, c.value);
        d->setFloatParam(D::kHumanize, c.humanize);
        // The random source is overwritten by hand at index 2, the frame the call below fires on,
        // which makes the result exact.
        static_cast<float*>(humanized->getView())[2] = c.source;
        // A new list for each case, so slot 0 is empty unless this call fills it; the cast of an
        // empty slot gives null, which the cases without a hit expect.
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 16);
        d->fireTrackStep(1, 0, out, 2, 5, 0, list);
        auto* e = dynamic_cast<MidiEvent*>(list->get(0));
        if (c.want < 0.0f) {
            EXPECT_EQ(nullptr, e) << c.value;
        } else {
            ASSERT_NE(nullptr, e) << c.value;
            EXPECT_FLOAT_EQ(c.want, e->getVelocity()) << c.value << " " << c.humanize << " " << c.source;
            EXPECT_EQ(36.0f, e->getNumber());
        }
        // The fired events also sit in the port's buffer, and no cycle runs here to clear them
        // between cases.
        out->releaseMidiEvents();
    }
}

// --- audition and bypass ---

TEST_F(DrumSeqTest, AnAuditionedStepSoundsEveryPlayingTrackUntilTheNextRequest)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36, 1);
    setTrack(d, 1, 38, 2);
    setTrack(d, 9, 40, 3);
    hit(d, 0, 6, 0.9f);
    hit(d, 1, 6, 0.4f);
    hit(d, 9, 6, 1.0f);
    hit(d, 0, 7, 0.3f);
    // The clock is never started in this test, so any note must come from the request itself.
    drumSeqPlayStep(d, ostrel_base::Integer::create(mm, 6));
    cycle();
    const auto ons = ofType(d, MidiEvent::kNoteOn);
    ASSERT_EQ(2u, ons.size()) << "the clock stands: the audition sounds all the same, track 10 does not play";
    // The whole event is compared: frame 0, the track's channel counted from 0, its note, and the
    // velocity stored in the step.
    EXPECT_EQ(DrumOut(0, MidiEvent::kNoteOn, 0, 36.0f, 0.9f), ons[0]);
    EXPECT_EQ(DrumOut(0, MidiEvent::kNoteOn, 1, 38.0f, 0.4f), ons[1]);
    EXPECT_TRUE(ofType(d, MidiEvent::kNoteOff).empty());
    // Step 7 has a hit on track 0 alone, so this request ends the two notes of step 6 and adds
    // one, three note-ons in all.
    drumSeqPlayStep(d, ostrel_base::Integer::create(mm, 7));
    cycle();
    const auto offs = ofType(d, MidiEvent::kNoteOff);
    ASSERT_EQ(2u, offs.size());
    // After the cycle base is at its end; going back one buffer of control frames, an eighth of
    // bufferFrames, gives its first frame.
    EXPECT_EQ(base - bufferFrames / 8, std::get<0>(offs[0])) << "at the next cycle's first frame";
    EXPECT_EQ(3u, ofType(d, MidiEvent::kNoteOn).size());
    drumSeqPlayStep(d, nullptr, D::kEndStepPlayEvent);
    cycle();
    EXPECT_EQ(3u, ofType(d, MidiEvent::kNoteOff).size());
}

// Two tracks on different channels sound when Bypass goes on, so it shows that each note is ended
// on its own channel and that later bypassed cycles do not send the ends again.
TEST_F(DrumSeqTest, BypassEndsTheSoundingHitsOnceAndPlaysNothing)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    DrumSeq* d = makeDrum(0.5f);
    setTrack(d, 0, 36, 1);
    setTrack(d, 1, 38, 5);
    for (uint32_t s = 0; s < 16; ++s) {
        hit(d, 0, s, 1.0f);
        hit(d, 1, s, 1.0f);
    }
    start();
    while (firstNoteOn(d) < 0)
        cycle();
    ASSERT_EQ(2u, ofType(d, MidiEvent::kNoteOn).size());
    d->setIntParam(D::kBypassParamId, 1);
    runTo(base + 4 * kDrumStepFrames);
    EXPECT_EQ(2u, ofType(d, MidiEvent::kNoteOn).size());
    const auto offs = ofType(d, MidiEvent::kNoteOff);
    ASSERT_EQ(2u, offs.size());
    EXPECT_EQ(0u, std::get<2>(offs[0]));
    EXPECT_EQ(4u, std::get<2>(offs[1]));
    d->setIntParam(D::kBypassParamId, 0);
    runTo(base + 4 * kDrumStepFrames);
    // Two hits from before the bypass and at least six new ones, three steps of both tracks; four
    // steps are run, which leaves room for where in a step the playing resumes.
    EXPECT_GE(ofType(d, MidiEvent::kNoteOn).size(), 8u) << "plays again";
}

// --- the render path ---

TEST_F(DrumSeqTest, TheRenderNeverTouchesTheHeapOrALock)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    DrumSeq* d = makeDrum(0.5f);
    for (uint32_t t = 0; t < 8; ++t) {
        setTrack(d, t, 36 + int32_t(t), int32_t(t) + 1);
        // Even tracks hit on even steps and odd tracks on odd ones, so every step fires four
        // tracks.
        for (uint32_t s = t % 2; s < 16; s += 2)
            hit(d, t, s, 0.7f);
    }
    // Humanizing and realtime recording are both turned on so that their code runs inside the
    // counted render as well.
    d->setFloatParam(D::kHumanize, 0.5f);
    MediaBuffer* in = midiSource(d);
    d->setIntParam(D::kRecOn, 1);
    d->setIntParam(D::kRecMode, 1);
    start();
    // The pools and lists settle first; the test host's own list of pattern starts is
    // given room (it is the test's, not the module's).
    cyclesN(400);
    host.starts.reserve(host.starts.size() + 10000);
    ostrel_test::AllocCounts counts;
    const MediaBuffer* out = d->getPortById(D::kMidiOutPortId)->getBuffer(ctx);
    size_t notes = 0;
    for (int c = 0; c < 2000; ++c) {
        // A key is pressed every 50 cycles and released ten cycles later, which keeps the
        // recording busy throughout the count.
        if (c % 50 == 0)
            in->addMidiEvent(1, MidiEvent::createNoteOn(mm, 0, 36.0f, 0.6f));
        if (c % 50 == 10)
            in->addMidiEvent(1, MidiEvent::createNoteOff(mm, 0, 36.0f, 0.0f));
        // Only the render is counted. The releasing and draining below, which this loop has to do
        // itself because it does not go through cycle(), stay outside the count.
        counts += countedRender(d);
        for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f)
            for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                ++notes;
        d->getPortById(D::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
        in->releaseMidiEvents();
        engine->drainAutoreleasePool();
    }
    // Guards against a clean count from a silent render: 2000 cycles of 8 frames are about 21
    // steps, and four tracks with a note-on and a note-off each make some 170 events.
    EXPECT_GT(notes, 150u);
    // Where the counter cannot work its zeros would prove nothing, so only the note count is
    // checked there.
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_drum_test
