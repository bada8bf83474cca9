// The sequencer's pad-grid pages against a recording grid manager: whole pages of a fixed
// gate sequencer against grids drawn by hand, the start/end gesture, the skips, the controls
// page, scene buttons and the edit menu, sections, the redraw marks of parameter changes, the
// new-step redraws held back while the manager is busy, the gate sequencer's edit page, the
// manager's fine-adjust hold, and the engine-thread check of the grid entries.

#include "module/sequencer/SeqFixture.h"

#include "base/String.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"
#include "support/FakeGridManager.h"
#include "support/TestEnv.h"

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace ostrel_seq_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using Kind = FakeGridManager::Kind;
using S = Sequencer;
using Pads = std::array<uint32_t, 64>;

// "page P section S" blocks of 8 rows of 8 pad values; '#' lines are comments.
std::map<std::pair<uint32_t, uint32_t>, Pads> seqGridReadGolden(const std::string& path)
{
    // A file that can't be opened leaves the map empty, so the caller has to check the size before
    // it loops.
    std::map<std::pair<uint32_t, uint32_t>, Pads> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the start of the line, so notes, blank lines and
        // the leftover end of a block's last row are all skipped here.
        if (line.rfind("page ", 0) != 0)
            continue;
        std::istringstream head(line);
        std::string word;
        uint32_t page = 0, section = 0;
        // The word is read twice only to swallow "page" and "section" around the two numbers.
        head >> word >> page >> word >> section;
        Pads pads{};
        // Extraction skips line breaks, so the eight rows read as one run of 64. A '#' line inside
        // a block would fail the stream and end the reading with the remaining pads at 0; notes
        // belong between blocks.
        for (uint32_t i = 0; i < 64; ++i)
            in >> pads[i];
        // A repeated page and section overwrites the earlier block, which then shows up as a
        // smaller map size.
        out[{page, section}] = pads;
    }
    return out;
}

std::string seqGridShow(const Pads& pads)
{
    // One text line per grid row lets a failed comparison print as a row-by-row difference instead
    // of 64 loose numbers.
    std::ostringstream s;
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c)
            s << pads[r * 8 + c] << (c < 7 ? " " : "\n");
    }
    return s.str();
}

class SeqGridTest : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    void TearDown() override
    {
        // The modules let go of the grid first, while the pointer they are passed is still held by
        // the retain in SetUp. Releasing before this loop could leave them called with a dead
        // manager.
        for (ostrel_model::StandardModule* m : modules)
            m->setRemoteManagerActive(grid, 0);
        grid->release();
        SeqTest::TearDown();
    }
    GateSeq* shownGateSeq()
    {
        // The module has to be shown before a test presses pads, since the fake passes its
        // gestures on to the module it shows.
        GateSeq* g = makeGateSeq();
        grid->show(g);
        return g;
    }
    void page(Sequencer* s, uint32_t p) { s->setPage(grid, p); }
    // Steps count from 0 and are cast to unsigned, so a negative step would turn into a huge
    // index.
    float value(Sequencer* s, int32_t step) { return s->getIndexedFloatParam(S::kStepValue, uint32_t(step)); }
    void setValue(Sequencer* s, int32_t step, float v) { s->setIndexedFloatParam(S::kStepValue, uint32_t(step), v); }
    int32_t param(Sequencer* s, uint32_t id) { return s->getIntParam(id); }

    FakeGridManager* grid = nullptr;
};

// --- whole pages ---

TEST_F(SeqGridTest, EveryBasePageOfAFixedGateSequencerMatchesItsHandDrawnGrid)
{
    GateSeq* g = shownGateSeq();
    // The first eight values are exactly the gate rows from top to bottom; the second eight mix
    // values between rows, such as 0.3 and 0.05, with 0.0 and repeats of 1.0 and 0.5.
    const float values[16] = {1.0f, 0.9f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f,
                              0.0f, 0.8f, 0.3f,  0.05f,  1.0f, 0.6f,   0.2f,  0.5f};
    for (int32_t s = 0; s < 16; ++s)
        setValue(g, s, values[s]);
    set(g, S::kStartStep, 2);
    set(g, S::kEndStep, 13);
    // Steps 5 and 9 both lie inside the range 2 to 13, so the skips are drawn within the range and
    // not at its ends.
    g->setIndexedIntParam(S::kStepSkipValue, 5, 1);
    g->setIndexedIntParam(S::kStepSkipValue, 9, 1);
    set(g, S::kDirection, 2);
    set(g, S::kClockDiv, 12);

    const auto golden = seqGridReadGolden(ostrel_test::sourcePath("tests/data/grid/gateseq_pages.txt"));
    // Without this check a missing file would give an empty loop and a test that passes without
    // comparing anything.
    ASSERT_EQ(7u, golden.size());
    for (const auto& [key, want] : golden) {
        const auto [p, section] = key;
        page(g, p);
        // The section can only be moved one at a time. incrSection stops moving at section 3, so a
        // block with a higher section would keep this loop running for good. Going past the
        // sequence also grows it, which affects the blocks drawn later.
        while (uint32_t(g->getSection(grid)) < section)
            g->incrSection(grid, nullptr, nullptr);
        // Blocks come sorted by page and then section, so a page's first block can ask for a lower
        // section than the one before it left behind.
        while (uint32_t(g->getSection(grid)) > section)
            g->decrSection(grid, nullptr, nullptr);
        Pads drawn;
        // The edit menu is drawn straight into a local buffer instead of through the fake's
        // redraw. Filling it with 12, the dark colour, first gives a defined value to pads the
        // drawing leaves alone.
        if (p == S::kPageEditMenu) {
            drawn.fill(12);
            g->gr_UpdateFullGrid_EditMenu(grid, drawn.data(), 8, 8);
        } else {
            drawn = grid->redraw();
        }
        EXPECT_EQ(seqGridShow(want), seqGridShow(drawn)) << "page " << p << " section " << section;
    }
}

TEST_F(SeqGridTest, PageNamesAndPageButtons)
{
    GateSeq* g = shownGateSeq();
    // Pages 5, 14 and 40 stand for pages without a name, for which a null string is expected.
    const std::pair<uint32_t, const char*> names[] = {{0, "EDIT"},  {1, "PLAY"},          {2, "START/END, SKIP"},
                                                      {3, "SEQ CONTROLS"}, {12, "ALT EDIT"}, {5, nullptr},
                                                      {14, nullptr}, {40, nullptr}};
    for (const auto& [p, name] : names) {
        page(g, p);
        ostrel_base::String* s = g->getPageName(grid);
        if (!name) {
            EXPECT_EQ(nullptr, s) << p;
            continue;
        }
        // An ASSERT, because the next line dereferences the string.
        ASSERT_NE(nullptr, s) << p;
        EXPECT_STREQ(name, s->getChars());
    }
    // One button is expected to be lit per page and the other seven to show 12; button -1 matches
    // no index, so all eight must then be 12.
    struct Case {
        uint32_t page;
        int32_t button;
        uint32_t colour;
    };
    // Pages 0 to 7 light the button of their own number in 60. From 8 the button no longer equals
    // the page: 8 lights 4 and 11 lights 7, while the alternate edit page 12 shares button 0 with
    // page 0 and differs only by colour, 15 against 60.
    const Case cases[] = {{0, 0, 60},  {3, 3, 60},  {7, 7, 60},  {8, 4, 15},  {9, 5, 15},  {10, 6, 15},
                          {11, 7, 63}, {12, 0, 15}, {15, 7, 15}, {16, 3, 15}, {13, -1, 0}, {20, -1, 0}};
    for (const Case& c : cases) {
        page(g, c.page);
        // The array starts unset, so the call has to write all eight entries for the checks below
        // to hold.
        uint32_t colours[8];
        g->getPageButtonColors(grid, colours, 8);
        for (int32_t b = 0; b < 8; ++b)
            EXPECT_EQ(b == c.button ? c.colour : 12u, colours[b]) << "page " << c.page << " button " << b;
    }
}

// --- start/end and skips ---

TEST_F(SeqGridTest, HoldingTheEndPadAndPressingAnotherSetsTheStart)
{
    GateSeq* g = shownGateSeq();
    page(g, S::kPageStartEnd);
    // The gesture below relies on this default: pad (1, 7) is step 1 * 8 + 7 = 15, and only a
    // press on the current end is a pure hold.
    ASSERT_EQ(15, param(g, S::kEndStep));
    // Pad 15 is already the end: it is only held.
    EXPECT_EQ(0u, grid->press(1, 7));
    EXPECT_EQ(1u, g->isEndHeld());
    // With the end held, a second pad sets the start instead of moving the end, so step 4 becomes
    // the start and the end stays at 15.
    EXPECT_EQ(0u, grid->press(0, 4));
    EXPECT_EQ(4, param(g, S::kStartStep));
    EXPECT_EQ(15, param(g, S::kEndStep));
    EXPECT_EQ(60u, grid->pad(0, 4));
    // Lifting the start pad must not finish the gesture; the hold lasts until the end pad itself
    // goes up.
    grid->lift(0, 4);
    EXPECT_EQ(1u, g->isEndHeld());
    grid->lift(1, 7);
    EXPECT_EQ(0u, g->isEndHeld());
    // One press on another pad moves the end: the old end pad goes dark, the new one red.
    grid->clearCalls();
    grid->press(1, 2);
    EXPECT_EQ(10, param(g, S::kEndStep));
    EXPECT_EQ(4, param(g, S::kStartStep));
    EXPECT_EQ(12u, grid->pad(1, 7));
    EXPECT_EQ(15u, grid->pad(1, 2));
    grid->lift(1, 2);
    // A start beyond the sequence grows it.
    grid->press(1, 2);
    // Step 10 is already the end, so the press before this one only holds it. Pad (3, 0) is step 3
    // * 8 = 24, outside the 16 steps, so the size goes to 32 before 24 can be the start.
    grid->press(3, 0);
    EXPECT_EQ(32, param(g, S::kSeqSize));
    EXPECT_EQ(24, param(g, S::kStartStep));
}

TEST_F(SeqGridTest, SkipPadsToggleAndGrowTheSequence)
{
    // The lower four rows hold the skips, 32 pads below the step they belong to: pad 40 is row 5,
    // column 0 and stands for step 40 - 32 = 8.
    GateSeq* g = shownGateSeq();
    page(g, S::kPageStartEnd);
    // Pad 40: step 8.
    EXPECT_EQ(1u, grid->press(5, 0));
    EXPECT_TRUE(g->isSkipped(8));
    EXPECT_EQ(63u, grid->lastColour);
    EXPECT_EQ(0u, grid->lastStyle);
    // Release does nothing to the skip; it is the second press that toggles it back.
    EXPECT_EQ(0u, grid->lift(5, 0));
    EXPECT_EQ(1u, grid->press(5, 0));
    EXPECT_FALSE(g->isSkipped(8));
    EXPECT_EQ(12u, grid->lastColour);
    // Pad 52 on 16 steps: step 20, after the sequence grew to 32.
    EXPECT_EQ(1u, grid->press(6, 4));
    EXPECT_EQ(32, param(g, S::kSeqSize));
    EXPECT_TRUE(g->isSkipped(20));
    // The range's first step refuses a skip.
    grid->press(4, 0);
    // Pad (4, 0) is number 32, the skip pad of step 0, so the press is answered with the dark
    // colour and no change.
    EXPECT_FALSE(g->isSkipped(0));
    EXPECT_EQ(12u, grid->lastColour);
}

TEST_F(SeqGridTest, NewStepsOnTheStartEndPage)
{
    GateSeq* g = shownGateSeq();
    page(g, S::kPageStartEnd);
    set(g, S::kStartStep, 1);
    g->setIndexedIntParam(S::kStepSkipValue, 3, 1);
    grid->clearCalls();
    // The first argument is the step being left and the second the step reached. Each step on the
    // page redraws its step pad and the skip pad four rows below, so this call draws four pads.
    grid->newStep(1, 3);
    // Step 1 is the start (green); step 3 new (yellow) with its skip pad amber.
    EXPECT_EQ(60u, grid->pad(0, 1));
    EXPECT_EQ(12u, grid->pad(4, 1));
    EXPECT_EQ(62u, grid->pad(0, 3));
    EXPECT_EQ(63u, grid->pad(4, 3));
    // The calls are not cleared before this one, so the count at the end is 4 from the first step
    // change plus 2 from this. The skip pad of step 3 stays amber although the highlight has left
    // it.
    grid->newStep(3, 40);
    EXPECT_EQ(12u, grid->pad(0, 3));
    EXPECT_EQ(63u, grid->pad(4, 3));
    // Step 40 is off the page: only step 3's two pads were drawn.
    EXPECT_EQ(6u, grid->callsOf(Kind::Pad).size());
}

// --- controls page ---

TEST_F(SeqGridTest, ClockDivisionAndDirectionPads)
{
    GateSeq* g = shownGateSeq();
    page(g, S::kPageControls);
    struct Case {
        uint32_t row, column;
        int32_t div;
    };
    const Case cases[] = {{1, 4, 12}, {2, 7, 18}, {1, 0, 3}, {2, 0, 5}, {1, 7, 17}, {2, 3, 10}};
    for (const Case& c : cases) {
        int32_t oldRow = 0, oldColumn = 0;
        // The old pad has to be worked out before the press, which changes the division it is
        // derived from.
        S::padForClockDiv(param(g, S::kClockDiv), &oldRow, &oldColumn);
        grid->clearCalls();
        EXPECT_EQ(0u, grid->press(c.row, c.column));
        EXPECT_EQ(c.div, param(g, S::kClockDiv)) << c.row << "," << c.column;
        // When the press lands on the pad already selected, that pad ends in the selected colour
        // 15 and there is no old pad to check for 29.
        if (uint32_t(oldRow) != c.row || uint32_t(oldColumn) != c.column) {
            EXPECT_EQ(29u, grid->pad(uint32_t(oldRow), uint32_t(oldColumn)));
        }
        EXPECT_EQ(15u, grid->pad(c.row, c.column));
        int32_t row = 0, column = 0;
        // The reverse mapping has to lead back to the pad pressed, so the two tables can't drift
        // apart: (2, 7) gives 18 and 18 gives (2, 7).
        S::padForClockDiv(c.div, &row, &column);
        EXPECT_EQ(c.row, uint32_t(row));
        EXPECT_EQ(c.column, uint32_t(column));
    }
    // Divisions off the pads show on the first.
    int32_t row = 0, column = 0;
    S::padForClockDiv(2, &row, &column);
    EXPECT_EQ(1, row);
    EXPECT_EQ(0, column);
    // A column past the eighth falls back to 6 instead of being looked up.
    EXPECT_EQ(6, S::clockDivForPad(1, 9));

    grid->press(0, 3);
    EXPECT_EQ(3, param(g, S::kDirection));
    // The selected direction 3 shows 63; the other four show their own idle colours.
    const uint32_t want[5] = {28, 13, 29, 63, 13};
    for (uint32_t c = 0; c < 5; ++c)
        EXPECT_EQ(want[c], grid->pad(0, c)) << c;
    // Column 6 has no direction behind it, so the parameter keeps its 3.
    grid->press(0, 6);
    EXPECT_EQ(3, param(g, S::kDirection));
}

TEST_F(SeqGridTest, MomentaryControlPadsAndWhatEachTypeRefuses)
{
    GateSeq* g = shownGateSeq();
    page(g, S::kPageControls);
    // A gate sequencer has no generate or evolve pads, nor Invert.
    for (uint32_t c : {0u, 1u, 2u, 3u, 7u}) {
        grid->clearCalls();
        grid->press(3, c);
        grid->lift(3, c);
        EXPECT_TRUE(grid->callsOf(Kind::Pad).empty()) << c;
    }
    // Shift right lights while held.
    setValue(g, 0, 0.5f);
    grid->press(3, 6);
    EXPECT_EQ(63u, grid->pad(3, 6));
    // The parameter follows the finger: 1 while the pad is down, back to 0 on release.
    EXPECT_EQ(1, param(g, S::kShiftRight));
    grid->lift(3, 6);
    EXPECT_EQ(29u, grid->pad(3, 6));
    EXPECT_EQ(0, param(g, S::kShiftRight));

    // A plain sequencer offers generate: red while held, dim red after.
    StepRecorder* r = makeRecorder();
    grid->show(r);
    page(r, S::kPageControls);
    const Pads& pads = grid->redraw();
    // Idle colours are checked before any press, so the later 13 and 28 after release are known to
    // be a return to the same state.
    EXPECT_EQ(13u, pads[3 * 8 + 0]);
    EXPECT_EQ(28u, pads[3 * 8 + 1]);
    grid->press(3, 0);
    EXPECT_EQ(15u, grid->pad(3, 0));
    grid->lift(3, 0);
    EXPECT_EQ(13u, grid->pad(3, 0));
    grid->press(3, 2);
    EXPECT_EQ(60u, grid->pad(3, 2));
    grid->lift(3, 2);
    EXPECT_EQ(28u, grid->pad(3, 2));
}

// --- scene buttons, edit menu, sections ---

TEST_F(SeqGridTest, SceneButtonsSelectPagesAndShiftEdits)
{
    GateSeq* g = shownGateSeq();
    EXPECT_EQ(1u, grid->scene(2));
    EXPECT_EQ(2u, g->getGridPage(grid));
    EXPECT_EQ(60u, grid->lastColour);
    EXPECT_EQ(1u, grid->lastStyle);
    // The second argument 0 is a release, which is not taken as a page choice.
    EXPECT_EQ(0u, grid->scene(2, 0));
    // Button 5 is refused without shift, so page 2 stays.
    EXPECT_EQ(0u, grid->scene(5));
    EXPECT_EQ(2u, g->getGridPage(grid));
    EXPECT_EQ(1u, grid->scene(0));
    EXPECT_EQ(0u, g->getGridPage(grid));

    // Shift with 7 randomizes and asks for a redraw; the page stays.
    std::vector<float> before;
    // The values are copied before the randomize, since the test can only tell that they changed,
    // not what they become.
    for (int32_t s = 0; s < 16; ++s)
        before.push_back(value(g, s));
    grid->setShift(true);
    grid->clearCalls();
    // With shift the button counts as an action, not a page choice, hence the 0 although a redraw
    // is requested.
    EXPECT_EQ(0u, grid->scene(7));
    EXPECT_EQ(1u, grid->redrawRequests);
    EXPECT_EQ(0u, g->getGridPage(grid));
    std::vector<float> after;
    for (int32_t s = 0; s < 16; ++s)
        after.push_back(value(g, s));
    EXPECT_NE(before, after);
    // Shift with 3 doubles the sequence.
    set(g, S::kStartStep, 0);
    set(g, S::kEndStep, 7);
    // The range 0 to 7 is eight steps long; doubled to sixteen, it ends at step 15.
    EXPECT_EQ(0u, grid->scene(3));
    EXPECT_EQ(15, param(g, S::kEndStep));
    grid->setShift(false);
}

TEST_F(SeqGridTest, EditMenuSelectsPagesAndRedraws)
{
    GateSeq* g = shownGateSeq();
    struct Case {
        uint32_t row, column, page;
    };
    // In column 7 rows 0, 2 and 3 select the page of the same number. Row 5 there and the pad at
    // (3, 2) lead to page 13.
    const Case cases[] = {{3, 7, 3}, {2, 7, 2}, {0, 7, 0}, {5, 7, 13}, {3, 2, 13}};
    for (const Case& c : cases) {
        page(g, S::kPageEditMenu);
        // Button 0 is set as held before each press, so the check below can tell that choosing
        // page 0 clears the state while the other choices leave it at 1.
        g->getModuleRemoteInfo(grid)->setPageButtonState(0, 1);
        grid->clearCalls();
        EXPECT_EQ(1u, grid->press(c.row, c.column));
        EXPECT_EQ(c.page, g->getGridPage(grid)) << c.row << "," << c.column;
        EXPECT_EQ(1u, grid->redrawRequests);
        EXPECT_EQ(c.page == 0 ? 0u : 1u, g->getModuleRemoteInfo(grid)->getPageButtonState(0));
        EXPECT_EQ(0u, grid->lift(c.row, c.column)) << "release";
    }
}

TEST_F(SeqGridTest, SectionsMoveWithinFourAndGrowTheSequence)
{
    GateSeq* g = shownGateSeq();
    uint32_t first = 0, second = 0;
    EXPECT_EQ(1u, g->getSectionButtonColors(grid, &first, &second));
    EXPECT_EQ(60u, first);
    EXPECT_EQ(12u, second);
    // Each row holds whether the section moved, the colours of both buttons afterwards and the
    // resulting size.
    struct Step {
        uint32_t moved, first, second;
        int32_t size;
    };
    // The two buttons share four sections: sections 0 and 1 show on the first as 60 then 63,
    // sections 2 and 3 on the second as 63 then 60. Section 1 is steps 8 to 15 and fits in 16;
    // section 2 starts at step 16 and grows the size to 32. The fourth move is refused and changes
    // nothing.
    const Step ups[] = {{1, 63, 12, 16}, {1, 12, 63, 32}, {1, 12, 60, 32}, {0, 12, 60, 32}};
    for (const Step& s : ups) {
        EXPECT_EQ(s.moved, g->incrSection(grid, &first, &second));
        EXPECT_EQ(s.first, first);
        EXPECT_EQ(s.second, second);
        EXPECT_EQ(s.size, param(g, S::kSeqSize));
    }
    EXPECT_EQ(3, g->getSection(grid));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1u, g->decrSection(grid, &first, &second));
    EXPECT_EQ(0u, g->decrSection(grid, &first, &second));
    EXPECT_EQ(60u, first);
    // Pages without sections show none.
    page(g, S::kPageStartEnd);
    g->getSectionButtonColors(grid, &first, &second);
    EXPECT_EQ(12u, first);
    EXPECT_EQ(12u, second);
}

TEST_F(SeqGridTest, KnobPageSectionsFollowTheSequenceSize)
{
    GateSeq* g = shownGateSeq();
    ostrel_model::PageRemote* plain = ostrel_model::StandardPageRemote::create(mm, 8);
    // A sectioned remote splits the steps by the knobs on the page: 16 steps on 8 knobs need 2
    // sections, on 32 knobs 1, and 64 steps on 8 knobs need 8. The plain remote stays at 1.
    ostrel_model::SectionedPageRemote* sectioned =
        ostrel_model::SectionedPageRemote::create(mm, nullptr, 8, S::kStepValue, 16);
    EXPECT_EQ(1u, g->getNumSectionsForPage(8, plain));
    EXPECT_EQ(2u, g->getNumSectionsForPage(8, sectioned));
    EXPECT_EQ(1u, g->getNumSectionsForPage(32, sectioned));
    set(g, S::kSeqSize, 64);
    EXPECT_EQ(8u, g->getNumSectionsForPage(8, sectioned));
}

// --- marks and new steps ---

TEST_F(SeqGridTest, ParameterChangesMarkTheGridByPage)
{
    GateSeq* g = shownGateSeq();
    const uint32_t ids[] = {424, 426, 427, 21, 14, 15, 22, 19, 20, 166, 167, 168, 217, 198, 31};
    // Maps a page to the parameter ids that must mark it. 424, 426 and 427 mark every page listed;
    // 198 and 31 mark none and guard against marking on any change at all.
    const std::map<uint32_t, std::vector<uint32_t>> marks = {
        {0, {424, 426, 427, 21}},
        {1, {424, 426, 427, 21}},
        {12, {424, 426, 427, 21}},
        {2, {424, 426, 427, 14, 15, 22}},
        {3, {424, 426, 427, 19, 20, 166, 167, 168, 217}},
        {13, {424, 426, 427}},
        {5, {424, 426, 427}},
    };
    for (const auto& [p, marked] : marks) {
        page(g, p);
        for (uint32_t id : ids) {
            // Clearing resets the mark count too, so each id is judged alone and must give exactly
            // one mark or none.
            grid->clearCalls();
            g->gr_ParamChanged(grid, id, 0, ParamValue::fromInt(1));
            const bool want = std::find(marked.begin(), marked.end(), id) != marked.end();
            EXPECT_EQ(want ? 1u : 0u, grid->dirtyMarks) << "page " << p << " id " << id;
        }
    }
    // Only while the grid edits the module.
    grid->mode = 1;
    grid->clearCalls();
    g->gr_ParamChanged(grid, 424, 0, ParamValue::fromInt(1));
    EXPECT_EQ(0u, grid->dirtyMarks);
}

TEST_F(SeqGridTest, NewStepsWaitWhileTheManagerIsBusy)
{
    GateSeq* g = shownGateSeq();
    for (int32_t s = 0; s < 8; ++s)
        setValue(g, s, 0.125f * float(s + 1));
    grid->clearCalls();
    grid->busy();
    // While busy, the step left here is remembered, as it is the one still drawn highlighted on
    // the grid. The changes at 20 and 40 milliseconds must not replace it.
    grid->newStep(3, 4);
    grid->advance(20);
    grid->newStep(4, 5);
    grid->advance(20);
    grid->newStep(5, 6);
    EXPECT_TRUE(grid->calls.empty());
    grid->advance(20);
    grid->newStep(6, 7);
    // Sixty milliseconds after busy, only two columns are drawn: 3, the remembered one, without
    // highlight, and 7, the newest. Columns 4 to 6 never lit up, so they need no redraw.
    const auto columns = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, columns.size());
    uint32_t plain[8], lit[8];
    // The third argument picks the highlight. Step 3 holds 0.125 * 4 = 0.5 and step 7 holds 1.0.
    S::valueBar(plain, 8, 0, value(g, 3));
    S::valueBar(lit, 8, 1, value(g, 7));
    EXPECT_EQ(3u, columns[0].column);
    EXPECT_EQ(std::vector<uint32_t>(plain, plain + 8), columns[0].colours);
    EXPECT_EQ(7u, columns[1].column);
    EXPECT_EQ(std::vector<uint32_t>(lit, lit + 8), columns[1].colours);
    // Highlighted: amber lit, yellow unlit (step 7 is 1.0: every pad lit).
    EXPECT_EQ(std::vector<uint32_t>(8, 63u), columns[1].colours);
    // The memory is spent: the next step draws its own previous one.
    grid->clearCalls();
    grid->newStep(7, 0);
    ASSERT_EQ(2u, grid->callsOf(Kind::Column).size());
    EXPECT_EQ(7u, grid->callsOf(Kind::Column)[0].column);
    // Steps off the section shown draw nothing; nor does another grid mode.
    grid->clearCalls();
    // Steps 9 and 10 belong to section 1, steps 8 to 15, while section 0 is on the grid.
    grid->newStep(9, 10);
    EXPECT_TRUE(grid->calls.empty());
    grid->mode = 1;
    grid->newStep(1, 2);
    EXPECT_TRUE(grid->calls.empty());
}

// --- helpers ---

TEST_F(SeqGridTest, ValueRowsBarsAndKeys)
{
    EXPECT_EQ(1, S::rowForValue(0.8f));
    EXPECT_FLOAT_EQ(0.875f, S::rowValue(1));
    // A row takes in values from its own 1 - row / 8 down to, but not including, the next row's:
    // 0.875 is row 1, 0.876 still row 0. Values below the range stay on row 7.
    const std::pair<float, int32_t> rows[] = {{1.0f, 0}, {0.876f, 0}, {0.875f, 1}, {0.5f, 4},
                                              {0.126f, 6}, {0.125f, 7}, {0.0f, 7}, {-1.0f, 7}};
    for (const auto& [v, row] : rows)
        EXPECT_EQ(row, S::rowForValue(v)) << v;
    // The gate rows follow the plain eighths except row 1, which is 0.9 and not 0.875. The fine
    // rows spread 1.0 to 0.14 over rows 1 to 7, with row 0 repeating the lowest value.
    const float gate[8] = {1.0f, 0.9f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
    const float fine[8] = {0.14f, 1.0f, 0.86f, 0.71f, 0.57f, 0.43f, 0.28f, 0.14f};
    for (int32_t r = 0; r < 8; ++r) {
        EXPECT_FLOAT_EQ(gate[r], S::rowValueGate(r));
        EXPECT_FLOAT_EQ(fine[r], S::rowValueFine(r));
    }
    // Row 12 is clamped to row 7, which gives 1 - 7 / 8 = 0.125.
    EXPECT_FLOAT_EQ(0.125f, S::rowValue(12));
    uint32_t bar[8];
    S::valueBar(bar, 8, 0, 0.5f);
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 28, 28, 28, 28}), std::vector<uint32_t>(bar, bar + 8));
    // A pad lights only when the value reaches the row's own value, so 0.99 leaves the top pad
    // unlit although rowForValue puts 0.9 and above on row 0.
    S::valueBar(bar, 8, 1, 0.99f);
    EXPECT_EQ((std::vector<uint32_t>{62, 63, 63, 63, 63, 63, 63, 63}), std::vector<uint32_t>(bar, bar + 8));
    bar[0] = 99;
    // Asked for four rows instead of eight, the call returns a single colour and leaves the buffer
    // alone, which the 99 proves.
    EXPECT_EQ(28u, S::valueBar(bar, 4, 0, 1.0f));
    EXPECT_EQ(99u, bar[0]);

    // Keys: black keys on the upper row of the octave's pair.
    const int32_t rowOffset[13] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1};
    const int32_t column[13] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
    for (int32_t n = 0; n <= 12; ++n) {
        int32_t row = 0, col = 0;
        // The last argument is the upper row of the key pair. Note 6 is a black key and lands on
        // row 2, column 4; note 7 is white and lands below it on row 3, column 4.
        S::keyForNote(n, &row, &col, 2);
        EXPECT_EQ(rowOffset[n] + 2, row) << n;
        EXPECT_EQ(column[n], col) << n;
        EXPECT_EQ(n, S::noteForKey(row, col)) << n;
    }
    // The upper row has gaps where no black key lies, at columns 0 and 3; those pads must give -1
    // and not a neighbouring note.
    EXPECT_EQ(-1, S::noteForKey(2, 3));
    EXPECT_EQ(-1, S::noteForKey(2, 0));
    EXPECT_EQ(12, S::noteForKey(5, 7));
    int32_t row = 0, col = 0;
    // Step 21 is row 21 / 8 = 2 and column 21 % 8 = 5.
    S::stepToPad(21, &row, &col);
    EXPECT_EQ(2, row);
    EXPECT_EQ(5, col);
}

// --- the gate sequencer's edit page ---

TEST_F(SeqGridTest, GateEditPressesSetRowValues)
{
    GateSeq* g = shownGateSeq();
    struct Case {
        uint32_t row;
        float before, after;
        uint32_t colour;
    };
    // The bottom row doubles as the off switch: a step above 0 and up to 0.125 is cleared, as 0.05
    // is, while 0.0 and 0.2 both go to 0.125. The other rows set their value whatever was there
    // before.
    const Case cases[] = {{0, 0.0f, 1.0f, 28},   {1, 0.0f, 0.9f, 28},    {2, 0.3f, 0.75f, 28},
                          {6, 1.0f, 0.25f, 28},  {7, 0.0f, 0.125f, 28},  {7, 0.125f, 0.0f, 12},
                          {7, 0.05f, 0.0f, 12},  {7, 0.2f, 0.125f, 28},  {3, 0.0f, 0.625f, 28}};
    for (const Case& c : cases) {
        setValue(g, 2, c.before);
        EXPECT_EQ(1u, grid->press(c.row, 2));
        EXPECT_FLOAT_EQ(c.after, value(g, 2)) << c.row << " from " << c.before;
        EXPECT_EQ(c.colour, grid->lastColour);
        EXPECT_EQ(2u, grid->lastStyle);
        EXPECT_EQ(0u, grid->lift(c.row, 2));
    }
    // Twice on the bottom pad of an empty step: on, then off.
    grid->press(7, 5);
    EXPECT_FLOAT_EQ(0.125f, value(g, 5));
    grid->press(7, 5);
    EXPECT_FLOAT_EQ(0.0f, value(g, 5));
    // The alternate edit page edits the same way; a section shifts the steps.
    page(g, S::kPageAltEdit);
    // Section 1 starts at step 8, so column 0 edits step 8. After the next move column 1 is step
    // 16 + 1 = 17, for which the sequence has grown to 32.
    g->incrSection(grid, nullptr, nullptr);
    grid->press(4, 0);
    EXPECT_FLOAT_EQ(0.5f, value(g, 8));
    g->incrSection(grid, nullptr, nullptr);
    grid->press(0, 1);
    EXPECT_FLOAT_EQ(1.0f, value(g, 17));
    EXPECT_EQ(32, param(g, S::kSeqSize));
}

TEST_F(SeqGridTest, GateEditPressesMoveTheSelectedSteps)
{
    GateSeq* g = shownGateSeq();
    setValue(g, 1, 0.1f);
    setValue(g, 2, 1.5f);
    setValue(g, 5, 0.25f);
    g->setIndexedIntParam(S::kStepSelect, 1, 1);
    g->setIndexedIntParam(S::kStepSelect, 2, 1);
    // Step 5 is not selected itself, yet its change from 0.25 to 0.5 moves the selected steps by
    // the same 0.25: step 1 goes from 0.1 to 0.35. Step 2 ends at 1.25, not at the 1.75 that
    // adding to the 1.5 passed in would give.
    grid->press(4, 5);
    EXPECT_FLOAT_EQ(0.5f, value(g, 5));
    EXPECT_FLOAT_EQ(0.35f, value(g, 1));
    EXPECT_FLOAT_EQ(1.25f, value(g, 2));
}

// --- the fake's fine-adjust hold, with a module that asks for it ---

class SeqGridFineRecorder : public StepRecorder {
public:
    uint32_t gr_UsesFineAdjust(ostrel_model::GridRemote*) override { return 1; }
    uint32_t gr_FineAdjustAvailable(ostrel_model::GridRemote*) override { return available; }
    // Left open to the test, so the module can start refusing fine adjust partway through.
    uint32_t available = 1;
};

TEST_F(SeqGridTest, HeldPadsTurnFineAdjustOnAfterThreeHundredMilliseconds)
{
    auto* r = Object::construct<SeqGridFineRecorder>(mm);
    r->initInScope(-1);
    setUp(r, recorderMeta, "Fine");
    grid->show(r);
    grid->press(2, 6);
    // 299 and then 1 more millisecond pin the limit to exactly 300.
    grid->advance(299);
    EXPECT_EQ(0u, grid->fineAdjust);
    grid->advance(1);
    EXPECT_EQ(1u, grid->fineAdjust);
    EXPECT_EQ(6, grid->fineStepColumn);
    EXPECT_EQ(2, grid->fineColumn);
    EXPECT_EQ(1u, grid->redrawRequests);
    // Presses in the fine column keep it; any other column ends it with a redraw.
    grid->lift(2, 6);
    grid->press(4, 2);
    EXPECT_EQ(1u, grid->fineAdjust);
    // The redraw count was never cleared, so the 2 is the request from switching on plus the one
    // from switching off.
    grid->press(4, 3);
    EXPECT_EQ(0u, grid->fineAdjust);
    EXPECT_EQ(2u, grid->redrawRequests);
    // A release before the time stops the timer; a module that refuses keeps it off.
    grid->lift(4, 3);
    grid->press(1, 1);
    grid->lift(1, 1);
    // 400 is well past the limit, so a timer left running by the early release would show here.
    grid->advance(400);
    EXPECT_EQ(0u, grid->fineAdjust);
    r->available = 0;
    grid->press(1, 1);
    grid->advance(400);
    EXPECT_EQ(0u, grid->fineAdjust);
    EXPECT_EQ(1, grid->getLastPressRow());
}

// --- the engine thread ---

TEST_F(SeqGridTest, GridEntriesAreCheckedToRunOnTheEngineThread)
{
    GateSeq* g = shownGateSeq();
    EXPECT_TRUE(ostrel_model::isGridEntryThread(g));
    // The counter may already hold violations from elsewhere in the process, so the checks compare
    // with this reading and not with 0.
    const uint64_t before = ostrel_model::gridThreadViolations();
    grid->redraw();
    grid->press(0, 0);
    grid->scene(1);
    grid->newStep(0, 1);
    EXPECT_EQ(before, ostrel_model::gridThreadViolations());
    // Another thread (no engine domain of its own) is found out.
    bool offThread = true;
    // The flag is written on the other thread and read only after join, which is what makes the
    // unsynchronised access valid.
    std::thread other([&] {
        offThread = ostrel_model::isGridEntryThread(g);
#ifndef NDEBUG
        uint32_t first = 0, second = 0;
        // Only builds without NDEBUG make this call and expect a count. One entry from the wrong
        // thread adds exactly one, so asking isGridEntryThread itself adds nothing.
        g->getSectionButtonColors(grid, &first, &second);
#endif
    });
    other.join();
    EXPECT_FALSE(offThread);
#ifndef NDEBUG
    EXPECT_EQ(before + 1, ostrel_model::gridThreadViolations());
#endif
}

} // namespace
} // namespace ostrel_seq_test
