// MonoNote's pad-grid and remote pages against a recording grid manager: the EDIT, PLAY,
// glide and controls pages of a fixed sequence against grids drawn by hand; the EDIT page's
// degree pads (the octave row, the held-pad semitone shift and the minor-seventh rule, Range
// widening, the press that mutes and the one that unmutes); the PLAY page playing and
// recording into the steps while the real clock runs, and a held non-key pad muting the steps
// as they play; the record state that follows the page; scene button 7's cycle; the glide
// page's toggle; Octave and Key on the controls page; the knob and button pages. 64-frame
// buffers: 8 control frames a cycle, 750 a sixteenth step.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_mono_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using ostrel_grid_test::GridPads;
using Kind = FakeGridManager::Kind;

class MonoGridTest : public MonoNoteTest {
protected:
    MonoGridTest() { bufferFrames = 64; }

    void SetUp() override
    {
        MonoNoteTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    void TearDown() override
    {
        for (ostrel_model::StandardModule* m : modules)
            m->setRemoteManagerActive(grid, 0);
        grid->release();
        MonoNoteTest::TearDown();
    }
    // A shown MonoNote of sixteenth steps, GateLen 0.5, StepValue 0.
    MonoNote* shown()
    {
        MonoNote* m = makeMono(0.5f);
        m->setIntParam(M::kClockDiv, 12);
        grid->show(m);
        return m;
    }
    void page(MonoNote* m, uint32_t p) { m->setPage(grid, p); }
    ostrel_model::ModuleRemoteInfo* record(MonoNote* m) { return m->getModuleRemoteInfo(grid); }
    float value(MonoNote* m, int32_t step) { return m->getIndexedFloatParam(M::kStepValue, uint32_t(step)); }
    void putValue(MonoNote* m, int32_t step, float v) { m->setIndexedFloatParam(M::kStepValue, uint32_t(step), v); }
    int32_t muted(MonoNote* m, int32_t step) { return m->getIndexedIntParam(M::kMuteStep, uint32_t(step)); }
    std::vector<uint32_t> column(MonoNote* m, int32_t step, uint32_t col)
    {
        uint32_t out[8];
        m->gr_StepColumnColors(grid, step, out, col, 8, 0);
        return {out, out + 8};
    }
    // Cycles until `m` moved to `step`.
    void runToStep(MonoNote* m, int32_t step)
    {
        for (int i = 0; i < 4000 && m->currStep() != step; ++i)
            cycle();
    }

    FakeGridManager* grid = nullptr;
};

// --- whole pages ---

TEST_F(MonoGridTest, EveryPageOfAFixedSequenceMatchesItsHandDrawnGrid)
{
    MonoNote* m = shown();
    const float values[8] = {0, 7, 4, 13, -1, -49, 6, 2};
    const float glides[8] = {0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f, 0.6f};
    for (int32_t s = 0; s < 8; ++s) {
        putValue(m, s, values[s]);
        m->setIndexedFloatParam(M::kPitchGlide, uint32_t(s), glides[s]);
    }
    m->setIndexedFloatParam(M::kGateLen, 7, 0.0f);
    m->setIntParam(M::kOctave, 5);
    m->setIntParam(M::kKey, 3);

    const auto golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/mononote_pages.txt"));
    const std::pair<const char*, uint32_t> pages[] = {{"edit", 0}, {"play", 1}, {"glide", 11}, {"controls", 3}};
    ASSERT_EQ(std::size(pages), golden.size());
    for (const auto& [name, p] : pages) {
        ASSERT_TRUE(golden.count(name)) << name;
        page(m, p);
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at(name)), ostrel_grid_test::showGrid(grid->redraw())) << name;
    }
}

TEST_F(MonoGridTest, AGridRecordStartsOnTheEditPageAtOctaveFive)
{
    MonoNote* m = shown();
    ostrel_model::ModuleRemoteInfo* info = record(m);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0u, info->getPageIndex());
    EXPECT_EQ(5u, info->getLpadPart());
    EXPECT_EQ(0u, info->getSectionIndex());
    EXPECT_EQ(1u, m->isPreferredRemoteModule());
}

// --- EDIT page ---

TEST_F(MonoGridTest, EditColumnShowsTheStepsDegreeByOctaveGateAndMute)
{
    MonoNote* m = shown();
    const struct {
        float stepValue, gate;
        int32_t mute;
        uint32_t octave;
        int32_t row;     // the lit degree row, -1 for none
        uint32_t colour; // its colour
    } cases[] = {
        {7, 0.5f, 0, 5, 3, 60},   // degree 5 in the shown octave
        {7, 0.5f, 0, 6, 3, 13},   // the shown octave above the note: dim red
        {7, 0.5f, 0, 4, 3, 29},   // below it: dim amber
        {7, 0.0f, 0, 5, -1, 0},   // GateLen 0: nothing lit
        {7, 0.5f, 1, 5, -1, 0},   // muted: nothing lit
        {1, 0.5f, 0, 5, 6, 28},   // C#: degree 2 with the sharp flag
        {-12, 0.5f, 0, 4, 7, 60}, // an octave down, shown an octave down
        {-48, 0.5f, 0, 1, 7, 60}, // the lowest octave the column can show
        {-49, 0.5f, 0, 1, -1, 0}, // below it: no degree, no pad past the column
        {-200, 0.5f, 0, 5, -1, 0},
    };
    for (const auto& c : cases) {
        putValue(m, 2, c.stepValue);
        m->setIndexedFloatParam(M::kGateLen, 2, c.gate);
        m->setIndexedIntParam(M::kMuteStep, 2, c.mute);
        record(m)->setLpadPart(c.octave);
        std::vector<uint32_t> want(8, 12);
        want[0] = c.octave == 3 ? 60 : 63;
        if (c.row >= 0)
            want[uint32_t(c.row)] = c.colour;
        EXPECT_EQ(want, column(m, 2, 2)) << c.stepValue << " at octave " << c.octave;
    }
    // The playing step's column: a yellow background under the same note.
    putValue(m, 2, 7);
    m->setIndexedFloatParam(M::kGateLen, 2, 0.5f);
    m->setIndexedIntParam(M::kMuteStep, 2, 0);
    record(m)->setLpadPart(5);
    uint32_t out[8];
    m->gr_StepColumnColors(grid, 2, out, 2, 8, 1);
    EXPECT_EQ((std::vector<uint32_t>{63, 62, 62, 60, 62, 62, 62, 62}), std::vector<uint32_t>(out, out + 8));
}

TEST_F(MonoGridTest, EditPressSetsTheIntervalThenMutesThenUnmutes)
{
    MonoNote* m = shown();
    m->setIndexedFloatParam(M::kGateLen, 2, 0.0f);
    grid->clearCalls();
    EXPECT_EQ(0u, grid->tap(3, 2));
    EXPECT_EQ(7.0f, value(m, 2));
    EXPECT_EQ(0.5f, m->getIndexedFloatParam(M::kGateLen, 2)) << "a silent step becomes audible";
    EXPECT_EQ(0, muted(m, 2));
    auto sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(2u, sent[0].column);
    EXPECT_EQ((std::vector<uint32_t>{63, 12, 12, 60, 12, 12, 12, 12}), sent[0].colours);

    grid->tap(3, 2);
    EXPECT_EQ(7.0f, value(m, 2));
    EXPECT_EQ(1, muted(m, 2));
    EXPECT_EQ((std::vector<uint32_t>{63, 12, 12, 12, 12, 12, 12, 12}), grid->callsOf(Kind::Column).back().colours);

    grid->tap(3, 2);
    EXPECT_EQ(0, muted(m, 2));
    EXPECT_EQ(60u, grid->pad(3, 2));

    // Another degree of a muted step sets it and unmutes it.
    m->setIndexedIntParam(M::kMuteStep, 2, 1);
    grid->tap(5, 2);
    EXPECT_EQ(4.0f, value(m, 2));
    EXPECT_EQ(0, muted(m, 2));
    // Releases change nothing.
    m->gr_HandleGridPress(grid, 7, 2, 0, nullptr, nullptr);
    EXPECT_EQ(4.0f, value(m, 2));
}

TEST_F(MonoGridTest, AHeldDegreeShiftsBySemitoneWithThePadAboveOrBelow)
{
    MonoNote* m = shown();
    const struct {
        int32_t quantize;
        uint32_t held, pressed;
        float interval;
    } cases[] = {
        {0, 4, 3, 6},  // degree 4 (5) and one up
        {0, 4, 5, 4},  // degree 4 and one down
        {0, 4, 2, 9},  // not next to the held pad: the pressed degree (6)
        {0, 1, 2, 10}, // degree 7 (11) one down
        {2, 1, 2, 11}, // a minor seventh (10) one down becomes the major seventh
        {2, 2, 3, 7},  // degree 6 (8) one down
    };
    for (const auto& c : cases) {
        m->setIntParam(M::kQuantizeMode, c.quantize);
        putValue(m, 3, -30);
        grid->press(c.held, 3);
        grid->press(c.pressed, 3);
        EXPECT_EQ(c.interval, value(m, 3)) << "mode " << c.quantize << " held " << c.held << " pressed " << c.pressed;
        grid->lift(c.pressed, 3);
        grid->lift(c.held, 3);
    }
    // A pad held in another column shifts nothing.
    m->setIntParam(M::kQuantizeMode, 0);
    grid->press(4, 1);
    grid->press(3, 3);
    EXPECT_EQ(7.0f, value(m, 3));
    grid->lift(3, 3);
    grid->lift(4, 1);
}

TEST_F(MonoGridTest, TheOctaveRowSelectsTheGridOctaveAndWideIntervalsWidenRange)
{
    MonoNote* m = shown();
    grid->clearCalls();
    grid->tap(0, 2);
    EXPECT_EQ(3u, record(m)->getLpadPart());
    EXPECT_EQ(1u, grid->redrawRequests);
    EXPECT_EQ(0.0f, value(m, 2)) << "the octave row sets no step";
    grid->redraw();
    EXPECT_EQ(60u, grid->pad(0, 2));
    EXPECT_EQ(63u, grid->pad(0, 4));

    const struct {
        uint32_t octave, row;
        int32_t rangeBefore;
        float interval;
        int32_t rangeAfter;
    } cases[] = {
        {5, 7, 0, 0, 0},   {6, 7, 0, 12, 0},  {6, 6, 0, 14, 1}, {7, 7, 0, 24, 1},
        {7, 6, 0, 26, 2},  {1, 7, 0, -48, 2}, {8, 7, 1, 36, 1}, {3, 7, 0, -24, 1},
    };
    for (const auto& c : cases) {
        m->setIntParam(M::kRange, c.rangeBefore);
        record(m)->setLpadPart(c.octave);
        putValue(m, 4, 99);
        grid->tap(c.row, 4);
        EXPECT_EQ(c.interval, value(m, 4)) << "octave " << c.octave << " row " << c.row;
        EXPECT_EQ(c.rangeAfter, m->getIntParam(M::kRange)) << "octave " << c.octave << " row " << c.row;
    }
}

TEST_F(MonoGridTest, PartButtonsMoveTheGridOctaveAndShowWhichWay)
{
    MonoNote* m = shown();
    uint32_t first = 0, second = 0;
    EXPECT_EQ(1u, m->gr_GetPartColors(grid, &first, &second));
    EXPECT_EQ(60u, first);
    EXPECT_EQ(12u, second);
    // incrPart moves down, decrPart up, within 1 to 8.
    EXPECT_EQ(1u, m->incrPart(grid, &first, &second));
    EXPECT_EQ(4u, record(m)->getLpadPart());
    EXPECT_EQ(12u, first);
    EXPECT_EQ(60u, second);
    record(m)->setLpadPart(1);
    EXPECT_EQ(0u, m->incrPart(grid, &first, &second));
    EXPECT_EQ(1u, record(m)->getLpadPart());
    record(m)->setLpadPart(8);
    EXPECT_EQ(0u, m->decrPart(grid, &first, &second));
    record(m)->setLpadPart(7);
    EXPECT_EQ(1u, m->decrPart(grid, &first, &second));
    EXPECT_EQ(8u, record(m)->getLpadPart());
    // Off the EDIT page both stay dark.
    page(m, 4);
    m->gr_GetPartColors(grid, &first, &second);
    EXPECT_EQ(12u, first);
    EXPECT_EQ(12u, second);
    // The local grid's own octave.
    EXPECT_EQ(1u, m->lpadIncrPart(&first, &second));
    EXPECT_EQ(4, m->getLocalGridOctave());
    EXPECT_EQ(1u, m->lpadDecrPart(&first, &second));
    EXPECT_EQ(5, m->getLocalGridOctave());
}

TEST_F(MonoGridTest, NewStepsRedrawTheEditColumnsOnScreen)
{
    MonoNote* m = shown();
    putValue(m, 1, 7);
    putValue(m, 9, 4);
    grid->advance(100);
    grid->clearCalls();
    grid->newStep(1, 2);
    auto sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(1u, sent[0].column);
    EXPECT_EQ((std::vector<uint32_t>{63, 12, 12, 60, 12, 12, 12, 12}), sent[0].colours);
    EXPECT_EQ(2u, sent[1].column);
    EXPECT_EQ((std::vector<uint32_t>{63, 62, 62, 62, 62, 62, 62, 60}), sent[1].colours);
    // Steps of another section are not on screen.
    grid->clearCalls();
    grid->newStep(8, 9);
    EXPECT_TRUE(grid->callsOf(Kind::Column).empty());
}

// --- scene buttons and the record state ---

TEST_F(MonoGridTest, SceneButtonSevenCyclesRandomJumpProbabilityAndGlide)
{
    MonoNote* m = shown();
    const struct {
        uint32_t from, to, colour, state;
    } steps[] = {
        {0, 7, 60, 0}, {7, 15, 15, 1}, {15, 11, 63, 2}, {11, 7, 60, 0}, {7, 15, 15, 1},
        {4, 15, 15, 1}, // from another page: the remembered place
        {15, 11, 63, 2}, {3, 11, 63, 2}, {11, 7, 60, 0}, {2, 7, 60, 0},
    };
    for (const auto& s : steps) {
        page(m, s.from);
        EXPECT_EQ(1u, grid->scene(7)) << "from " << s.from;
        EXPECT_EQ(s.to, m->getGridPage(grid)) << "from " << s.from;
        EXPECT_EQ(s.colour, grid->lastColour) << "from " << s.from;
        EXPECT_EQ(1u, grid->lastStyle);
        EXPECT_EQ(s.state, record(m)->getPageButtonState(7)) << "from " << s.from;
    }
    // Other buttons and the shifted 7 are the note sequencer's.
    page(m, 0);
    grid->scene(4);
    EXPECT_EQ(4u, m->getGridPage(grid));
    grid->scene(4);
    EXPECT_EQ(8u, m->getGridPage(grid));
    grid->setShift(true);
    grid->clearCalls();
    EXPECT_EQ(0u, grid->scene(7));
    EXPECT_EQ(8u, m->getGridPage(grid)) << "shift with 7 randomizes and stays";
    EXPECT_EQ(1u, grid->redrawRequests);
    grid->setShift(false);
    EXPECT_EQ(0u, grid->scene(7, 0)) << "a release does nothing";
}

TEST_F(MonoGridTest, RecordingFollowsThePlayPage)
{
    MonoNote* m = shown();
    m->setIntParam(M::kRecMode, 0);
    auto recState = [&] { return std::make_pair(m->getIntParam(M::kRecMode), m->getIntParam(M::kRecOn)); };
    grid->scene(1);
    EXPECT_EQ(std::make_pair(1, 1), recState()) << "the PLAY page records in realtime";
    grid->scene(3);
    EXPECT_EQ(std::make_pair(1, 0), recState()) << "any other page ends recording";
    grid->scene(1);
    m->gr_RackNavAway(grid);
    EXPECT_EQ(0, m->getIntParam(M::kRecOn));
    m->gr_RackNavTo(grid);
    EXPECT_EQ(1, m->getIntParam(M::kRecOn));
    // The controller letting go ends recording; showing the page again starts it.
    m->setRemoteManagerActive(grid, 0);
    EXPECT_EQ(0, m->getIntParam(M::kRecOn));
    m->setRemoteManagerActive(grid, 1);
    EXPECT_EQ(std::make_pair(1, 1), recState());
    // Off the PLAY page navigation leaves a step recording alone.
    grid->scene(0);
    m->setIntParam(M::kRecMode, 0);
    m->setIntParam(M::kRecOn, 1);
    m->gr_RackNavAway(grid);
    m->gr_RackNavTo(grid);
    EXPECT_EQ(std::make_pair(0, 1), recState());
    // The local grid's record state.
    m->gr_UpdateRecordState(grid);
    EXPECT_EQ(0, m->getIntParam(M::kRecOn));
    m->setLocalGridFlag(1);
    m->gr_UpdateRecordState(grid);
    EXPECT_EQ(std::make_pair(1, 1), recState());
    m->lpadRackNavAway(grid);
    EXPECT_EQ(0, m->getIntParam(M::kRecOn));
}

// --- PLAY page ---

TEST_F(MonoGridTest, PlayPadsPlayAndRecordIntoTheStepsWhileTheClockRuns)
{
    MonoNote* m = shown();
    for (uint32_t i = 0; i < 16; ++i)
        m->setIndexedFloatParam(M::kGateLen, i, 0.0f);
    grid->scene(1);
    ASSERT_EQ(1, m->getIntParam(M::kRecOn));
    start();
    runToStep(m, 2);
    // Row 3 is the octave of Base Note Number (60): column 4 is G.
    grid->clearCalls();
    EXPECT_EQ(0u, grid->press(3, 4));
    EXPECT_EQ(15u, grid->pad(3, 4));
    cycle();
    EXPECT_EQ(7.0f, value(m, 2));
    // The played note first; the recorded step then plays it too.
    const auto ons = ofType(m, MidiEvent::kNoteOn);
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(67.0f, std::get<3>(ons[0]));
    EXPECT_FLOAT_EQ(0.75f, std::get<4>(ons[0]));
    // Held over into step 3, released early in step 4.
    runToStep(m, 4);
    cyclesN(10);
    grid->lift(3, 4);
    EXPECT_EQ(62u, grid->pad(3, 4));
    cycle();
    EXPECT_EQ(7.0f, value(m, 3));
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kGateLen, 2));
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kGateLen, 3));
    EXPECT_NEAR(0.1f, m->getIndexedFloatParam(M::kGateLen, 4), 0.01f) << "at least 0.1 of the step it ends in";
    const auto offs = ofType(m, MidiEvent::kNoteOff);
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(67.0f, std::get<3>(offs.back()));

    // The top pad plays the C two octaves up.
    runToStep(m, 6);
    grid->tap(1, 7);
    cycle();
    EXPECT_EQ(24.0f, value(m, 6));
}

TEST_F(MonoGridTest, AHeldNonKeyPadMutesTheStepsAsTheyPlay)
{
    MonoNote* m = shown();
    putValue(m, 5, 7);
    grid->scene(1);
    start();
    runToStep(m, 4);
    grid->press(0, 0); // no key
    EXPECT_EQ(15u, grid->pad(0, 0));
    grid->advance(100);
    runToStep(m, 7);
    grid->lift(0, 0);
    EXPECT_EQ(12u, grid->pad(0, 0));
    grid->advance(100);
    runToStep(m, 9);
    for (int32_t s : {5, 6})
        EXPECT_EQ(1, muted(m, s)) << s;
    for (int32_t s : {3, 8, 9})
        EXPECT_EQ(0, muted(m, s)) << s;
    // The playing step's note is red on the keyboard, the one before back to its key colour.
    grid->clearCalls();
    grid->newStep(4, 5);
    EXPECT_EQ(1u, grid->callsOf(Kind::Pad).size()) << "a muted step has no pad";
    m->setIndexedIntParam(M::kMuteStep, 5, 0);
    grid->clearCalls();
    grid->newStep(4, 5);
    ASSERT_EQ(2u, grid->callsOf(Kind::Pad).size());
    EXPECT_EQ(62u, grid->pad(3, 0)); // step 4: StepValue 0, row 3 column 0
    EXPECT_EQ(15u, grid->pad(3, 4)); // step 5: 7, G
}

// --- controls and glide pages ---

TEST_F(MonoGridTest, ControlsPageSetsOctaveAndKey)
{
    MonoNote* m = shown();
    m->setIntParam(M::kOctave, 5);
    m->setIntParam(M::kKey, 0);
    page(m, 3);
    grid->redraw();
    ASSERT_EQ(15u, grid->pad(5, 3));
    ASSERT_EQ(15u, grid->pad(7, 0));
    grid->tap(5, 4);
    EXPECT_EQ(6, m->getIntParam(M::kOctave));
    EXPECT_EQ(12u, grid->pad(5, 3));
    EXPECT_EQ(15u, grid->pad(5, 4));
    EXPECT_EQ(72, m->getIntParam(M::kBaseNoteNumber));

    grid->tap(6, 4); // F#
    EXPECT_EQ(6, m->getIntParam(M::kKey));
    EXPECT_EQ(29u, grid->pad(7, 0));
    EXPECT_EQ(15u, grid->pad(6, 4));
    EXPECT_EQ(78, m->getIntParam(M::kBaseNoteNumber));
    grid->tap(7, 2); // E
    EXPECT_EQ(4, m->getIntParam(M::kKey));
    EXPECT_EQ(28u, grid->pad(6, 4));
    for (auto [row, col] : {std::pair{6u, 3u}, std::pair{6u, 0u}, std::pair{7u, 7u}}) {
        grid->tap(row, col);
        EXPECT_EQ(4, m->getIntParam(M::kKey)) << "no key at " << row << "," << col;
    }
    // The sequencer's rows still work.
    grid->tap(1, 7);
    EXPECT_EQ(17, m->getIntParam(M::kClockDiv));
    grid->redraw();
    EXPECT_EQ(15u, grid->pad(7, 2));
    EXPECT_EQ(15u, grid->pad(5, 4));
}

TEST_F(MonoGridTest, GlidePadsSetPitchGlideAndTheBottomPadTogglesIt)
{
    MonoNote* m = shown();
    page(m, 15);
    grid->scene(7);
    ASSERT_EQ(11u, m->getGridPage(grid));
    EXPECT_EQ(7, m->getIntParam(M::kTimbreEditMode)) << "the glide page's edit mode";
    const struct {
        float before;
        uint32_t row;
        float after;
        uint32_t colour;
    } cases[] = {
        {0.0f, 7, 0.125f, 62}, {0.125f, 7, 0.0f, 12}, {0.1f, 7, 0.0f, 12},
        {0.5f, 7, 0.125f, 62}, {0.0f, 0, 1.0f, 62},   {1.0f, 3, 0.625f, 62},
    };
    for (const auto& c : cases) {
        m->setIndexedFloatParam(M::kPitchGlide, 2, c.before);
        EXPECT_EQ(1u, grid->press(c.row, 2));
        EXPECT_EQ(c.colour, grid->lastColour);
        EXPECT_EQ(2u, grid->lastStyle);
        grid->lift(c.row, 2);
        EXPECT_FLOAT_EQ(c.after, m->getIndexedFloatParam(M::kPitchGlide, 2)) << c.before << " row " << c.row;
    }
    // The section's steps; the playing step's bar in amber on yellow.
    uint32_t first = 0, second = 0;
    m->incrSection(grid, &first, &second);
    grid->tap(7, 0);
    EXPECT_FLOAT_EQ(0.125f, m->getIndexedFloatParam(M::kPitchGlide, 8));
    m->setIndexedFloatParam(M::kPitchGlide, 9, 0.5f);
    grid->clearCalls();
    grid->advance(100);
    grid->newStep(8, 9);
    const auto sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 12, 12, 12, 62}), sent[0].colours);
    EXPECT_EQ((std::vector<uint32_t>{62, 62, 62, 62, 63, 63, 63, 63}), sent[1].colours);
}

TEST_F(MonoGridTest, LocalGridFormsUseTheModulesOwnOctaveAndSection)
{
    MonoNote* m = shown();
    putValue(m, 1, 7);
    m->setIndexedFloatParam(M::kPitchGlide, 3, 0.0f);
    // The record's octave is not the local grid's.
    record(m)->setLpadPart(2);
    GridPads pads;
    pads.fill(99);
    m->lpadUpdateFullEditPage(pads.data(), 8, 8);
    EXPECT_EQ(60u, pads[0 * 8 + 4]) << "the module's own octave 5";
    EXPECT_EQ(60u, pads[3 * 8 + 1]);
    EXPECT_EQ(60u, pads[7 * 8 + 0]);
    pads.fill(99);
    m->lpadUpdateFullPlayPage(pads.data(), 8, 8);
    EXPECT_EQ(62u, pads[1 * 8 + 7]);
    EXPECT_EQ(12u, pads[3 * 8 + 7]);
    uint32_t colour = 0, style = 0;
    EXPECT_EQ(1u, m->lpadHandleGridButtonGlide(7, 3, 1, &colour, &style));
    EXPECT_FLOAT_EQ(0.125f, m->getIndexedFloatParam(M::kPitchGlide, 3));
    EXPECT_EQ(62u, colour);
    EXPECT_EQ(0u, m->lpadHandleGridButtonGlide(7, 3, 0, &colour, &style)) << "a release does nothing";
    pads.fill(99);
    m->lpadUpdateFullGlidePage(pads.data(), 8, 8);
    EXPECT_EQ(62u, pads[7 * 8 + 3]);
    EXPECT_EQ(12u, pads[6 * 8 + 3]);
    // Navigation acts on the local grid only while its flag is set.
    m->setIntParam(M::kRecOn, 0);
    m->lpadRackNavTo(grid);
    EXPECT_EQ(0, m->getIntParam(M::kRecOn));
    m->setLocalGridFlag(1);
    m->lpadRackNavTo(grid);
    EXPECT_EQ(1, m->getIntParam(M::kRecOn));
    EXPECT_EQ(1, m->getIntParam(M::kRecMode));
}

// --- knob and button pages ---

TEST_F(MonoGridTest, KnobAndButtonPagesInTheirOrder)
{
    MonoNote* m = shown();
    ostrel_base::ArrayList* knobs = nullptr;
    ostrel_base::ArrayList* buttons = nullptr;
    m->createPageRemotes(8, 8, &knobs, &buttons);
    ASSERT_NE(nullptr, knobs);
    ASSERT_NE(nullptr, buttons);
    ASSERT_EQ(15u, knobs->size());
    ASSERT_EQ(15u, buttons->size());
    const struct {
        const char *knob, *button;
        uint32_t knobParam, buttonParam;
    } sectioned[] = {
        {"INTERVALS", "SKIP", 21, 22}, {"GATE", "MUTE", 238, 242}, {"VELOCITY", "MUTE", 237, 242},
        {"REPEAT", "SKIP", 241, 22},   {"RND JUMP", "SKIP", 233, 22}, {"DIVIDE", "SKIP", 240, 22},
        {"GROOVE", "SKIP", 493, 22},   {"STEP LEN", "SKIP", 239, 22}, {"CC1", "SKIP", 234, 22},
        {"CC2", "SKIP", 235, 22},      {"CC3", "SKIP", 236, 22},      {"A-TOUCH", "SKIP", 232, 22},
        {"GLIDE", "SKIP", 516, 22},
    };
    auto pageAt = [](ostrel_base::ArrayList* list, uint32_t i) {
        return static_cast<ostrel_model::PageRemote*>(list->get(i));
    };
    const uint32_t ctl1[8] = {14, 15, 20, 19, 31, 200, 36, 37};
    const uint32_t ctl2[8] = {168, 166, 167, 217, 56, 198, 16, 17};
    const uint32_t ctlButtons[8] = {5002, 5003, 29, 33, 130, 150, 141, 489};
    const std::pair<const char*, const uint32_t*> named[4] = {
        {"SEQ CTL 1", ctl1}, {"SEQ CTL 2", ctl2}, {"Seq Ctl 1", ctlButtons}, {"Seq Ctl 2", ctlButtons}};
    for (uint32_t i = 0; i < 4; ++i) {
        ostrel_model::PageRemote* p = pageAt(i < 2 ? knobs : buttons, i % 2);
        EXPECT_STREQ(named[i].first, p->getName()->getChars());
        EXPECT_EQ(0u, p->isSectioned());
        for (uint32_t k = 0; k < 8; ++k) {
            int32_t id = 0, index = -1;
            p->getParamForKnob(k, &id, &index);
            EXPECT_EQ(int32_t(named[i].second[k]), id) << named[i].first << " knob " << k;
            EXPECT_EQ(0, index);
        }
    }
    m->setIntParam(M::kSeqSize, 32);
    for (uint32_t i = 0; i < std::size(sectioned); ++i) {
        for (int which = 0; which < 2; ++which) {
            auto* p = ostrel_model::SectionedPageRemote::cast(pageAt(which ? buttons : knobs, i + 2));
            ASSERT_NE(nullptr, p) << i;
            EXPECT_STREQ(which ? sectioned[i].button : sectioned[i].knob, p->getName()->getChars());
            EXPECT_EQ(which ? sectioned[i].buttonParam : sectioned[i].knobParam, p->getParamId());
            p->setCurrentSection(1);
            int32_t id = 0, index = 0;
            p->getParamForKnob(2, &id, &index);
            EXPECT_EQ(10, index) << "the second section starts at step 8";
        }
    }
    EXPECT_EQ(4u, m->getNumSectionsForPage(8, pageAt(knobs, 2)));
}

} // namespace
} // namespace ostrel_mono_test
