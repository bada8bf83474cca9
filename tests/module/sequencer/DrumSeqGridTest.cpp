// The drum sequencer on a pad grid against a recording grid manager: the edit, alternate
// edit, play and controls pages of a fixed pattern against grids drawn by hand; edit-page
// presses (track and step of a pad, SeqSize grown first, Default Velocity written and
// cleared); the alternate edit page's velocity rows, the row-7 rule and the tracks past the
// track count; the part and section buttons; the step changes of each page; the play page's
// velocity pads recorded into the steps, the eraser, the record switches of arriving,
// leaving, the page change and the controller's activation; the track mutes; the realtime
// input list's limit while the clock stands. 64-frame buffers: 8 control frames a cycle.

#include "module/sequencer/DrumSeqFixture.h"

#include "base/BaseFixture.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/QuietGridManager.h"
#include "support/AllocCounter.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <string>
#include <vector>

namespace ostrel_drum_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using Kind = FakeGridManager::Kind;

class DrumGridTest : public DrumSeqTest {
protected:
    DrumGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        DrumSeqTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    void TearDown() override
    {
        if (shownDrum)
            shownDrum->setRemoteManagerActive(grid, 0);
        grid->release();
        DrumSeqTest::TearDown();
    }
    DrumSeq* shown()
    {
        DrumSeq* d = makeDrum(0.5f);
        d->setIntParam(D::kClockDiv, 12);
        for (uint32_t t = 0; t < D::kTracks; ++t)
            setTrack(d, t, 36 + int32_t(t));
        grid->show(d);
        shownDrum = d;
        return d;
    }
    ostrel_model::ModuleRemoteInfo* record(DrumSeq* d) { return d->getModuleRemoteInfo(grid); }
    // The page as the page machinery sets it.
    void page(DrumSeq* d, uint32_t p)
    {
        d->setPage(grid, p);
        d->pageChanged(grid);
    }
    void fixedPattern(DrumSeq* d)
    {
        for (uint32_t s : {0u, 4u, 8u, 12u})
            hit(d, 0, s, 1.0f);
        hit(d, 1, 2, 0.5f);
        hit(d, 1, 10, 0.5f);
        for (uint32_t s : {1u, 3u, 5u, 7u})
            hit(d, 2, s, 0.3f);
        hit(d, 3, 15, 0.9f);
        hit(d, 4, 0, 0.7f);
        hit(d, 5, 9, 0.2f);
        d->setIndexedIntParam(D::kTrackMute, 1, 1);
        d->setIndexedIntParam(D::kTrackMute, 9, 1);
    }

    FakeGridManager* grid = nullptr;
    DrumSeq* shownDrum = nullptr;
};

TEST_F(DrumGridTest, EveryPageOfAFixedPatternMatchesItsHandDrawnGrid)
{
    DrumSeq* d = shown();
    fixedPattern(d);
    const auto golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/drumseq_pages.txt"));
    ASSERT_EQ(5u, golden.size());
    auto expectPage = [&](const char* name) {
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at(name)), ostrel_grid_test::showGrid(grid->redraw())) << name;
    };
    page(d, D::kPageEdit);
    expectPage("edit0");
    record(d)->setLpadPart(1);
    expectPage("edit1");
    page(d, D::kPageAltEdit);
    record(d)->setLpadPart(0);
    record(d)->setAltPart(2);
    expectPage("alt");
    page(d, D::kPagePlay);
    expectPage("play");
    page(d, D::kPageControls);
    expectPage("controls");
}

// --- the edit page ---

TEST_F(DrumGridTest, AnEditPressFindsTrackAndStepGrowsTheSequenceAndTogglesTheHit)
{
    DrumSeq* d = shown();
    d->setFloatParam(D::kDefaultVelocity, 0.7f);
    record(d)->setLpadPart(1);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(1u, d->incrSection(grid, &a, &b));
    EXPECT_EQ(12u, a);
    EXPECT_EQ(60u, b);
    // Pad (3, 5) of part 1, section 1: track 5, step 8 + 5 + 16.
    EXPECT_EQ(16, d->seqSize());
    EXPECT_EQ(1u, grid->tap(3, 5));
    EXPECT_EQ(32, d->seqSize());
    EXPECT_FLOAT_EQ(0.7f, value(d, 5, 29));
    EXPECT_EQ(29u, grid->pad(3, 5)) << "odd track";
    EXPECT_EQ(1u, grid->tap(3, 5));
    EXPECT_FLOAT_EQ(0.0f, value(d, 5, 29));
    EXPECT_EQ(12u, grid->pad(3, 5));
    // An even track's hit is dim red.
    grid->tap(0, 0);
    EXPECT_EQ(13u, grid->pad(0, 0));
    EXPECT_FLOAT_EQ(0.7f, value(d, 4, 16));
    // Releases and pads outside the grid do nothing.
    uint32_t colour = 0, style = 0;
    EXPECT_EQ(0u, d->gr_HandleGridPress(grid, 3, 5, 0, &colour, &style));
    EXPECT_EQ(0u, d->gr_HandleGridPress(grid, 8, 5, 1, &colour, &style));
    EXPECT_EQ(0u, d->gr_HandleGridPress(grid, 3, 8, 1, &colour, &style));
    EXPECT_EQ(32, d->seqSize());
}

TEST_F(DrumGridTest, TheEditPagesStepChangeLightsTheFourTracksOfThePlayingStep)
{
    DrumSeq* d = shown();
    hit(d, 0, 9, 1.0f);
    hit(d, 3, 9, 1.0f);
    grid->clearCalls();
    grid->newStep(8, 9);
    const auto pads = grid->callsOf(Kind::Pad);
    ASSERT_EQ(8u, pads.size());
    // Step 8 back to normal on rows 1, 3, 5, 7 of column 0; step 9 on column 1.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(2 * k + 1, pads[k].row);
        EXPECT_EQ(0u, pads[k].column);
        EXPECT_EQ(12u, pads[k].colour);
        EXPECT_EQ(2 * k + 1, pads[4 + k].row);
        EXPECT_EQ(1u, pads[4 + k].column);
    }
    EXPECT_EQ(15u, pads[4].colour);
    EXPECT_EQ(62u, pads[5].colour);
    EXPECT_EQ(62u, pads[6].colour);
    EXPECT_EQ(15u, pads[7].colour);
    // Steps of the other section are not drawn.
    grid->clearCalls();
    grid->newStep(16, 17);
    EXPECT_TRUE(grid->calls.empty());
}

// --- the alternate edit page ---

TEST_F(DrumGridTest, AlternateEditRowsSetVelocitiesWithTheBottomRowRule)
{
    DrumSeq* d = shown();
    d->setIntParam(D::kTimingEditMode, 3);
    page(d, D::kPageAltEdit);
    EXPECT_EQ(3, d->getIntParam(D::kTimingEditMode)) << "the alternate edit page chooses no timing mode";
    hit(d, 0, 0, 0.14f);
    hit(d, 0, 1, 0.9f);
    const struct {
        uint32_t row, column;
        float want;
    } cases[] = {{7, 0, 0.0f}, {7, 1, 0.14f}, {7, 2, 0.14f}, {3, 3, 0.71f}, {3, 3, 0.71f}, {1, 4, 1.0f}};
    for (const auto& k : cases) {
        grid->clearCalls();
        grid->tap(k.row, k.column);
        EXPECT_FLOAT_EQ(k.want, value(d, 0, k.column)) << k.row << "," << k.column;
        const auto sent = grid->callsOf(Kind::Column);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(k.column, sent[0].column);
    }
    // 0.71 lights rows 3 to 7 (it passes 0.57, not 0.71).
    std::vector<uint32_t> shownColumn;
    for (uint32_t r = 0; r < 8; ++r)
        shownColumn.push_back(grid->pad(r, 3));
    EXPECT_EQ((std::vector<uint32_t>{29, 12, 12, 15, 15, 15, 15, 15}), shownColumn);
    // Row 0 picks the track and redraws; the sequence grows for a later alternate section.
    grid->clearCalls();
    grid->tap(0, 5);
    EXPECT_EQ(5u, record(d)->getAltPart());
    EXPECT_EQ(1u, grid->redrawRequests);
}

TEST_F(DrumGridTest, ATrackPastTheTrackCountIsShownEmptyAndIgnored)
{
    DrumSeq* d = shown();
    page(d, D::kPageAltEdit);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(1u, d->incrPart(grid, &a, &b));
    EXPECT_EQ(0u, d->incrPart(grid, &a, &b)) << "two parts on this page";
    EXPECT_EQ(12u, a);
    EXPECT_EQ(60u, b);
    record(d)->setAltPart(5);
    hit(d, 13, 3, 1.0f);
    grid->redraw();
    for (uint32_t c = 0; c < 8; ++c) {
        EXPECT_EQ(c == 5 ? 60u : 29u, grid->pad(0, c));
        for (uint32_t r = 1; r < 8; ++r)
            EXPECT_EQ(12u, grid->pad(r, c)) << r << "," << c;
    }
    grid->tap(2, 4);
    EXPECT_FLOAT_EQ(0.0f, value(d, 13, 4));
    // A damaged alternate part reads as the last column.
    record(d)->setAltPart(77);
    grid->redraw();
    EXPECT_EQ(60u, grid->pad(0, 7));
    // decrPart steps down from any part, on any page.
    record(d)->setLpadPart(3);
    EXPECT_EQ(1u, d->decrPart(grid, &a, &b));
    EXPECT_EQ(2u, record(d)->getLpadPart());
}

TEST_F(DrumGridTest, PartAndSectionButtonsFollowThePage)
{
    DrumSeq* d = shown();
    uint32_t a = 0, b = 0;
    const uint32_t editParts[4][2] = {{60, 12}, {62, 12}, {12, 62}, {12, 60}};
    for (uint32_t p = 0; p < 4; ++p) {
        d->gr_GetPartColors(grid, &a, &b);
        EXPECT_EQ(editParts[p][0], a) << p;
        EXPECT_EQ(editParts[p][1], b) << p;
        EXPECT_EQ(p < 3 ? 1u : 0u, d->incrPart(grid, &a, &b));
    }
    // The value pages move the alternate section 0 to 3, and show eight steps from it.
    page(d, ostrel_module::NoteSequencer::kPageGate);
    const uint32_t altSections[4][2] = {{60, 12}, {63, 12}, {12, 63}, {12, 60}};
    for (uint32_t s = 0; s < 4; ++s) {
        d->getSectionButtonColors(grid, &a, &b);
        EXPECT_EQ(altSections[s][0], a) << s;
        EXPECT_EQ(altSections[s][1], b) << s;
        EXPECT_EQ(s < 3 ? 1u : 0u, d->incrSection(grid, &a, &b));
    }
    EXPECT_EQ(3, d->getPageSection(grid));
    EXPECT_EQ(3, d->getGateSection(grid));
    EXPECT_EQ(2, d->columnForStep(grid, 26));
    EXPECT_EQ(0u, record(d)->getSectionIndex());
    // The play page has no parts or sections to show.
    page(d, D::kPagePlay);
    d->gr_GetPartColors(grid, &a, &b);
    EXPECT_EQ(12u, a + 0 * b);
    d->getSectionButtonColors(grid, &a, &b);
    EXPECT_EQ(12u, a);
    EXPECT_EQ(12u, b);
    EXPECT_EQ(0u, d->hasSemitoneOffsetPage());
}

// --- the play page ---

TEST_F(DrumGridTest, PageChangesSetTheTimingModeAndTheRecordSwitches)
{
    DrumSeq* d = shown();
    const uint32_t pages[] = {6, 7, 8, 9, 10, 15, 4};
    const int32_t modes[] = {4, 6, 2, 1, 3, 5, 0};
    for (size_t i = 0; i < std::size(pages); ++i) {
        page(d, pages[i]);
        EXPECT_EQ(modes[i], d->getIntParam(D::kTimingEditMode)) << pages[i];
    }
    page(d, D::kPageDivide);
    page(d, D::kPagePlay);
    EXPECT_EQ(0, d->getIntParam(D::kTimingEditMode));
    EXPECT_EQ(1, d->getIntParam(D::kRecOn));
    EXPECT_EQ(1, d->getIntParam(D::kRecMode));
    page(d, D::kPageEdit);
    EXPECT_EQ(0, d->getIntParam(D::kRecOn));
    // Arriving on the play page and leaving it.
    page(d, D::kPagePlay);
    d->gr_RackNavAway(grid);
    EXPECT_EQ(0, d->getIntParam(D::kRecOn));
    d->gr_RackNavTo(grid);
    EXPECT_EQ(1, d->getIntParam(D::kRecOn));
    // The controller letting go stops recording like leaving; taking the module again starts
    // it like arriving; the erasers held are let go.
    record(d)->setRowPlaying(2, 1);
    d->setRemoteManagerActive(grid, 0);
    EXPECT_EQ(0, d->getIntParam(D::kRecOn));
    EXPECT_EQ(0u, record(d)->getRowPlaying(2));
    d->setIntParam(D::kRecMode, 0);
    d->setRemoteManagerActive(grid, 1);
    EXPECT_EQ(1, d->getIntParam(D::kRecOn));
    EXPECT_EQ(1, d->getIntParam(D::kRecMode));
    // The module's own page state is never the play page: its navigation changes nothing.
    d->lpadRackNavAway(grid);
    EXPECT_EQ(1, d->getIntParam(D::kRecOn));
}

TEST_F(DrumGridTest, PlayPadsAreRecordedIntoThePlayingStepAndTheEraserEmptiesATrack)
{
    DrumSeq* d = shown();
    page(d, D::kPagePlay);
    grid->redraw();
    for (uint32_t s = 0; s < 16; ++s)
        hit(d, 2, s, 0.8f);
    start();
    for (int i = 0; i < 4000 && d->currStep() != 3; ++i)
        cycle();
    cyclesN(2);
    // Row 2 of column 4: track 4 at 0.75.
    grid->press(2, 4);
    EXPECT_EQ(60u, grid->pad(2, 4));
    cycle();
    grid->lift(2, 4);
    EXPECT_EQ(63u, grid->pad(2, 4));
    cycle();
    EXPECT_FLOAT_EQ(0.75f, value(d, 4, 3));
    // The eraser of column 2 held while the sequence runs empties track 2 step by step.
    grid->press(7, 2);
    EXPECT_EQ(15u, grid->pad(7, 2));
    for (int32_t step = 4; step <= 6; ++step) {
        grid->advance(100);
        grid->newStep(step - 1, step);
        EXPECT_FLOAT_EQ(0.0f, value(d, 2, step)) << step;
    }
    grid->lift(7, 2);
    EXPECT_EQ(13u, grid->pad(7, 2));
    grid->advance(100);
    grid->newStep(6, 7);
    EXPECT_FLOAT_EQ(0.8f, value(d, 2, 7));
}

TEST_F(DrumGridTest, TheStepChangeFlashesUnmutedHitsOnTheirVelocityRow)
{
    DrumSeq* d = shown();
    page(d, D::kPagePlay);
    hit(d, 0, 1, 1.0f);  // row 0
    hit(d, 1, 1, 0.3f);  // row 5
    hit(d, 2, 1, 0.05f); // row 7, drawn on row 6
    hit(d, 3, 1, 0.9f);
    d->setIndexedIntParam(D::kTrackMute, 3, 1);
    hit(d, 0, 0, 0.6f); // row 3 of the step before
    grid->clearCalls();
    grid->newStep(0, 1);
    const auto pads = grid->callsOf(Kind::Pad);
    ASSERT_EQ(4u, pads.size());
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 63}), (std::vector<uint32_t>{pads[0].row, pads[0].column, pads[0].colour}));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 60}), (std::vector<uint32_t>{pads[1].row, pads[1].column, pads[1].colour}));
    EXPECT_EQ((std::vector<uint32_t>{5, 1, 60}), (std::vector<uint32_t>{pads[2].row, pads[2].column, pads[2].colour}));
    EXPECT_EQ((std::vector<uint32_t>{6, 2, 60}), (std::vector<uint32_t>{pads[3].row, pads[3].column, pads[3].colour}));
}

TEST_F(DrumGridTest, StoppedPressesWaitAndAreRecordedAtTheStartUpToTheListsSize)
{
    DrumSeq* d = shown();
    page(d, D::kPagePlay);
    ostrel_test::LogCapture logs;
    grid->press(0, 1);
    grid->lift(0, 1);
    cyclesN(3);
    EXPECT_EQ(2u, d->getRtRecEvents()->size()) << "the clock stands: the presses wait";
    start();
    cyclesN(2);
    EXPECT_FLOAT_EQ(1.0f, value(d, 1, 0)) << "recorded at the start";
    EXPECT_EQ(0u, d->getRtRecEvents()->size());
    clock->stop();
    cyclesN(2);
    // 300 presses while the clock stands: 256 wait, the rest are dropped with one line.
    logs.take();
    for (int i = 0; i < 300; ++i)
        grid->press(1, 2);
    EXPECT_EQ(256u, d->getRtRecEvents()->size());
    const std::string text = logs.take();
    size_t lines = 0;
    for (size_t at = text.find("events full"); at != std::string::npos; at = text.find("events full", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << text;
    // Emptied, the list takes events again and a new overflow logs again.
    d->clearRealtimeRecEvents();
    for (int i = 0; i < 257; ++i)
        grid->press(1, 2);
    EXPECT_EQ(256u, d->getRtRecEvents()->size());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "events full"));
}

// --- the controls page ---

TEST_F(DrumGridTest, ControlsPageRowsSixAndSevenMuteTracks)
{
    DrumSeq* d = shown();
    page(d, D::kPageControls);
    grid->redraw();
    grid->tap(6, 3);
    EXPECT_EQ(1, d->getIndexedIntParam(D::kTrackMute, 3));
    EXPECT_EQ(15u, grid->pad(6, 3));
    grid->tap(7, 0);
    EXPECT_EQ(1, d->getIndexedIntParam(D::kTrackMute, 8));
    grid->tap(6, 3);
    EXPECT_EQ(0, d->getIndexedIntParam(D::kTrackMute, 3));
    EXPECT_EQ(28u, grid->pad(6, 3));
    // The sequencer's own pads still work: direction 2.
    grid->tap(0, 2);
    EXPECT_EQ(2, d->getIntParam(D::kDirection));
    // The step change: unmuted tracks amber on a hit, dim green without; muted left alone.
    hit(d, 0, 5, 1.0f);
    hit(d, 8, 5, 1.0f);
    grid->advance(100);
    grid->clearCalls();
    grid->newStep(4, 5);
    EXPECT_EQ(63u, grid->pad(6, 0));
    EXPECT_EQ(15u, grid->pad(7, 0));
    EXPECT_EQ(28u, grid->pad(6, 1));
    EXPECT_EQ(15u, grid->callsOf(Kind::Pad).size());
}

// --- the real-time rule ---

TEST_F(DrumGridTest, RenderCyclesDrawingEveryPageTakeNoHeapMemoryNorLocks)
{
    DrumSeq* d = shown();
    d->setRemoteManagerActive(grid, 0);
    auto* quiet = ostrel_grid_test::QuietGridManager::make(mm);
    quiet->retain();
    quiet->show(d);
    fixedPattern(d);
    start();
    cyclesN(8);
    const uint32_t pages[4] = {D::kPageEdit, D::kPageAltEdit, D::kPagePlay, D::kPageControls};
    ostrel_test::AllocCounts counts;
    for (int k = 0; k < 1000; ++k) {
        if (k % 250 == 0) {
            d->setPage(quiet, pages[k / 250]);
            d->pageChanged(quiet);
        }
        // A press between cycles, older than the manager's busy spell when the step changes.
        if (k % 50 == 10) {
            ostrel_test::AllocCounter counter;
            quiet->advance(100);
            quiet->tap(uint32_t(k / 50) % 7, uint32_t(k / 10) % 8);
            counts += counter.counts();
        }
        quiet->advance(5);
        counts += countedRender(d);
        d->getPortById(D::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
        engine->drainAutoreleasePool();
    }
    EXPECT_GT(quiet->drawn, 20u) << "the steps of the run were drawn";
    d->setRemoteManagerActive(quiet, 0);
    quiet->release();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_drum_test
