// The note sequencer's pad-grid pages against a recording grid manager: every value page of
// a fixed sequence against grids drawn by hand, the presses and toggles of each page, column
// controls, the scene buttons' alternate pages, the edit menu, the edit modes that follow the
// page, the semitone page, the redraw marks of every page, and the new-step redraws held
// back while the manager is busy.

#include "module/sequencer/NoteSeqFixture.h"

#include "base/String.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <map>
#include <set>

namespace ostrel_nseq_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using ostrel_grid_test::GridPads;
using Kind = FakeGridManager::Kind;
using N = NoteSequencer;

// Drives a 16-step TestNoteSeq through a FakeGridManager, which passes on pad presses, scene
// buttons, column controls and new steps and records what the sequencer sends back. A typical test
// picks a page, clears the recorded calls, acts once, and then compares parameters, return values
// and recorded calls with a table. The page, the section and the remembered alternate pages live
// per manager, so they carry over from one table row to the next, and in the scene button and edit
// mode tests the row order is part of the test. The bar colour functions are static and are also
// checked without any sequencer.
class NoteSeqGridTest : public NoteSeqTest {
protected:
    void SetUp() override
    {
        NoteSeqTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    void TearDown() override
    {
        // The modules are detached from the manager while both still exist. Releasing the grid
        // first would leave this loop passing a pointer the fixture no longer owns.
        for (ostrel_model::StandardModule* m : modules)
            m->setRemoteManagerActive(grid, 0);
        grid->release();
        NoteSeqTest::TearDown();
    }
    // Returns a sequencer with GateLen 0.5 on its 16 steps and already shown on the grid. Showing
    // comes before the page calls, because page and section are looked up through the manager.
    TestNoteSeq* shown()
    {
        TestNoteSeq* s = makeNoteSeq();
        grid->show(s);
        return s;
    }
    void page(N* s, uint32_t p) { s->setPage(grid, p); }
    uint32_t pageOf(N* s) { return s->getGridPage(grid); }
    // Steps are signed here to match the loops and tables, but the parameter index is unsigned, so
    // a negative step would turn into a huge index.
    float at(N* s, uint32_t id, int32_t step) { return s->getIndexedFloatParam(id, uint32_t(step)); }
    void put(N* s, uint32_t id, int32_t step, float v) { s->setIndexedFloatParam(id, uint32_t(step), v); }
    uint32_t buttonState(N* s, uint32_t index)
    {
        return s->getModuleRemoteInfo(grid)->getPageButtonState(index);
    }

    FakeGridManager* grid = nullptr;
};

// --- whole pages ---

TEST_F(NoteSeqGridTest, EveryValuePageOfAFixedSequenceMatchesItsHandDrawnGrid)
{
    TestNoteSeq* s = shown();
    // One value per grid column, chosen to hit full, empty and in-between bars, including values
    // that no row stands for exactly, such as 5.5 for a step length or 0.126 for a probability.
    const struct {
        uint32_t id;
        float v[8];
    } columns[] = {
        {N::kGateLen, {1.0f, 0.9f, 0.75f, 0.5f, 0.3f, 0.125f, 0.05f, 0.0f}},
        {N::kVelocity, {0.0f, 0.1f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f, 1.0f}},
        {N::kDivide, {1, 2, 3, 4, 5, 6, 8, 12}},
        {N::kRandomJump, {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.0f, 0.0f, 0.13f}},
        {N::kStepLen, {1, 2, 3, 4, 8, 12, 16, 5.5f}},
        {N::kGroove, {0.0f, 0.125f, 0.25f, 0.5f, 0.8f, -0.125f, -0.3f, -1.0f}},
        {N::kStepRepeat, {1, 2, 3, 4, 5, 6, 7, 8}},
        {N::kProbability, {1.0f, 0.0f, 0.5f, 0.7f, 0.9f, 0.3f, 0.15f, 0.126f}},
    };
    // Only steps 0 to 7 are written, the eight columns that section 0 shows. The other eight steps
    // keep what makeNoteSeq gave them.
    for (const auto& c : columns)
        for (int32_t step = 0; step < 8; ++step)
            put(s, c.id, step, c.v[step]);
    set(s, N::kClockDiv, 12);
    set(s, N::kSemitoneOffset, 7);
    set(s, N::kStepLengthMode, 1);

    const auto golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/noteseq_pages.txt"));
    const std::pair<const char*, uint32_t> pages[] = {
        {"gate", 4},      {"velocity", 5}, {"divide", 6},      {"rndjump", 7},  {"steplen-mode1", 8},
        {"groove", 9},    {"steprepeat", 10}, {"glide", 11},   {"probability", 15}, {"semitone", 16},
        {"controls", 3},  {"steplen-mode0", 8}, {"editmenu", 13},
    };
    // The names in the list are all different and each must be found below, so equal counts also
    // prove that no grid in the data file is left uncompared.
    ASSERT_EQ(std::size(pages), golden.size());
    // The order matters: Step Length Mode is 1 up to the steplen-mode0 entry, which switches it to
    // 0 for itself and for the edit menu after it. Moving an entry across that point changes the
    // mode it is drawn in.
    for (const auto& [name, p] : pages) {
        ASSERT_TRUE(golden.count(name)) << name;
        if (std::string(name) == "steplen-mode0")
            set(s, N::kStepLengthMode, 0);
        page(s, p);
        GridPads drawn;
        // The edit menu needs its own call, because gr_UpdateFullGrid leaves the buffer alone on
        // page 13, as the loop at the end checks. Filling with 12 first means that pads the menu
        // does not write compare as 12.
        if (p == N::kPageEditMenu) {
            drawn.fill(12);
            s->gr_UpdateFullGrid_EditMenu(grid, drawn.data(), 8, 8);
        } else {
            drawn = grid->redraw();
        }
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at(name)), ostrel_grid_test::showGrid(drawn)) << name;
    }
    // Pages 13, 14 and above 16 draw nothing.
    for (uint32_t p : {13u, 14u, 17u, 40u}) {
        page(s, p);
        GridPads buffer;
        // 99 is a marker that none of the expected colours use. If all 64 pads still hold it after
        // the call, the page wrote nothing into the buffer.
        buffer.fill(99);
        s->gr_UpdateFullGrid(grid, buffer.data(), 8, 8);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 99u), 64) << p;
    }
}

TEST_F(NoteSeqGridTest, PageNames)
{
    TestNoteSeq* s = shown();
    const std::pair<uint32_t, const char*> names[] = {
        {0, "EDIT"},        {1, "PLAY"},     {2, "START/END, SKIP"}, {3, "SEQ CONTROLS"}, {4, "GATE"},
        {5, "VELOCITY"},    {6, "DIVIDE"},   {7, "RND JUMP"},        {8, "STEP LEN"},     {9, "GROOVE"},
        {10, "STEP REPEAT"}, {11, "PITCH GLIDE"}, {12, "ALT EDIT"},  {13, nullptr},       {14, nullptr},
        {15, "PROBABILITY"}, {16, nullptr},   {17, nullptr}};
    for (const auto& [p, name] : names) {
        page(s, p);
        ostrel_base::String* str = s->getPageName(grid);
        // Pages 13, 14, 16 and 17 must give a null string, not an empty one. The loop moves on
        // after that check, since getChars() needs a real string.
        if (!name) {
            EXPECT_EQ(nullptr, str) << p;
            continue;
        }
        ASSERT_NE(nullptr, str) << p;
        EXPECT_STREQ(name, str->getChars());
    }
}

// --- presses ---

TEST_F(NoteSeqGridTest, ValuePagePressesSetTheirRowsWithTheirToggles)
{
    TestNoteSeq* s = shown();
    // Row 0 is the top. Velocity, random jump and probability rows stand for 1 - row / 8, so row 1
    // gives 0.875, while gate row 1 gives 0.9. Row 7 gives 0.125 but drops to 0 when the value is
    // already above 0 and no higher than 0.125. Divide and step repeat give 8 - row. Groove runs
    // from 0.5 at row 0 to 0.125 at row 3, then from -0.125 at row 4 to -0.5 at row 7.
    const struct {
        uint32_t page;
        uint32_t id;
        float before;
        uint32_t row;
        float after;
        uint32_t answer, colour, style;
    } cases[] = {
        {4, N::kGateLen, 0.1f, 7, 0.0f, 1, 12, 2},   // bottom-row toggle
        {4, N::kGateLen, 0.0f, 7, 0.125f, 1, 28, 2},
        {4, N::kGateLen, 0.5f, 1, 0.9f, 1, 28, 2},    // the gate rows
        {4, N::kGateLen, 0.2f, 7, 0.125f, 1, 28, 2},  // above 0.125: no toggle
        {5, N::kVelocity, 0.5f, 0, 1.0f, 1, 13, 2},
        {5, N::kVelocity, 0.5f, 1, 0.875f, 1, 13, 2},
        {5, N::kVelocity, 0.125f, 7, 0.0f, 1, 12, 2},
        {7, N::kRandomJump, 0.0f, 2, 0.75f, 1, 29, 2},
        {7, N::kRandomJump, 0.05f, 7, 0.0f, 1, 12, 2},
        {15, N::kProbability, 1.0f, 4, 0.5f, 1, 28, 2},
        {15, N::kProbability, 0.1f, 7, 0.0f, 1, 12, 2},
        {6, N::kDivide, 4.0f, 7, 1.0f, 0, 0, 0},
        {6, N::kDivide, 4.0f, 0, 8.0f, 0, 0, 0},
        {10, N::kStepRepeat, 1.0f, 3, 5.0f, 0, 0, 0},
        {9, N::kGroove, 0.0f, 0, 0.5f, 0, 12, 0},
        {9, N::kGroove, 0.0f, 7, -0.5f, 0, 12, 0},
        {9, N::kGroove, 0.125f, 3, 0.0f, 0, 12, 0},   // middle toggle, upwards
        {9, N::kGroove, -0.125f, 4, 0.0f, 0, 12, 0},  // and downwards
        {9, N::kGroove, 0.25f, 3, 0.125f, 0, 12, 0},  // n = 2: the row's value
        {9, N::kGroove, 0.0f, 4, -0.125f, 0, 12, 0},
    };
    for (const auto& c : cases) {
        page(s, c.page);
        // The starting value is written before the calls are cleared, so anything sent because of
        // this write is not counted as an effect of the press.
        put(s, c.id, 2, c.before);
        grid->clearCalls();
        const uint32_t answer = grid->press(c.row, 2);
        // Colour and style are checked between press and lift, so they belong to the press alone.
        EXPECT_EQ(c.colour, grid->lastColour) << "page " << c.page << " row " << c.row;
        EXPECT_EQ(c.style, grid->lastStyle) << "page " << c.page << " row " << c.row;
        grid->lift(c.row, 2);
        EXPECT_FLOAT_EQ(c.after, at(s, c.id, 2)) << "page " << c.page << " row " << c.row << " from " << c.before;
        EXPECT_EQ(c.answer, answer) << "page " << c.page << " row " << c.row;
        // Divide, step repeat and groove send their new column at once.
        const auto sent = grid->callsOf(Kind::Column);
        // These three pages return 0 and send the whole column themselves. The other pages return
        // 1 with a colour and style for the pressed pad, and must send no column.
        if (c.page == 6 || c.page == 9 || c.page == 10) {
            ASSERT_EQ(1u, sent.size()) << "page " << c.page;
            // The expected column comes from the same static bar functions the pages use, with 0
            // for a step that is not playing. This checks which column is sent and for which
            // value; the colours themselves are pinned by the hand-written bars further down.
            uint32_t want[8];
            if (c.page == 6)
                N::divideBarColors(want, 8, 0, c.after);
            else if (c.page == 10)
                N::stepRepeatBarColors(want, 8, 0, c.after);
            else
                N::grooveBarColors(want, 8, 0, c.after);
            EXPECT_EQ(2u, sent[0].column);
            EXPECT_EQ(std::vector<uint32_t>(want, want + 8), sent[0].colours) << "page " << c.page;
        } else {
            EXPECT_TRUE(sent.empty()) << "page " << c.page;
        }
    }
    // Releases change nothing.
    page(s, 4);
    put(s, N::kGateLen, 3, 0.5f);
    uint32_t colour = 0, style = 0;
    EXPECT_EQ(0u, s->gr_HandleGridPress(grid, 0, 3, 0, &colour, &style));
    EXPECT_FLOAT_EQ(0.5f, at(s, N::kGateLen, 3));
}

TEST_F(NoteSeqGridTest, StepLengthRowsInBothModes)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageStepLen);
    // In mode 1 a row means 8 - row, so row 3 gives 5. In mode 0 the rows stand for uneven
    // lengths: row 0 is 14, row 2 is 12, row 4 is 9 and row 7 is 2.
    const struct {
        int32_t mode;
        uint32_t row;
        float len;
    } presses[] = {{0, 2, 12.0f}, {0, 7, 2.0f}, {0, 0, 14.0f}, {0, 4, 9.0f}, {1, 0, 8.0f}, {1, 7, 1.0f}, {1, 3, 5.0f}};
    for (const auto& p : presses) {
        set(s, N::kStepLengthMode, p.mode);
        EXPECT_EQ(1u, grid->press(p.row, 1)) << p.mode << " " << p.row;
        EXPECT_EQ(63u, grid->lastColour);
        EXPECT_EQ(1u, grid->lastStyle);
        grid->lift(p.row, 1);
        EXPECT_FLOAT_EQ(p.len, at(s, N::kStepLen, 1)) << p.mode << " " << p.row;
    }
    // The way back must also place lengths that no press can set. In mode 0 a length of 16 stays
    // on the top row and 3 falls to row 7. In mode 1 a length of 12 is held at row 0, and 2.5
    // rounds to 3, which is row 8 - 3 = 5.
    const struct {
        int32_t mode;
        float len;
        int32_t row;
    } shownRows[] = {{0, 3.0f, 7}, {0, 12.0f, 2}, {0, 16.0f, 0}, {0, 9.0f, 4}, {0, 13.0f, 1}, {1, 12.0f, 0}, {1, 1.0f, 7},
                     {1, 8.0f, 0}, {1, 2.5f, 5}};
    for (const auto& r : shownRows) {
        set(s, N::kStepLengthMode, r.mode);
        put(s, N::kStepLen, 4, r.len);
        uint32_t colour = 0;
        EXPECT_EQ(r.row, s->rowForStepLen(4, &colour)) << r.mode << " " << r.len;
        EXPECT_EQ(63u, colour);
    }
}

TEST_F(NoteSeqGridTest, PressesGrowTheSequenceAndColumnControlsDoNot)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageGate);
    // With section 2 shown, column 0 is step 2 * 8 + 0 = 16, the first step past the end. The
    // column control has to come first, because the tap grows the sequence to 32 and makes step 16
    // exist.
    s->getModuleRemoteInfo(grid)->setSectionIndex(2);
    ASSERT_EQ(16, s->seqSize());
    grid->columnControl(0, 127, 0);
    EXPECT_EQ(16, s->seqSize());
    grid->tap(1, 0);
    EXPECT_EQ(32, s->seqSize());
    EXPECT_FLOAT_EQ(0.9f, at(s, N::kGateLen, 16));
}

TEST_F(NoteSeqGridTest, ColumnControlsSetTheStepUnderTheColumn)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageGroove);
    put(s, N::kGroove, 3, 0.0f);
    // The last argument selects absolute (0) or relative (1) control. Absolute values 0 to 127
    // span the whole range, here -1 to 1. Relative moves are one hundredth of the range whatever
    // the size of the value: 1 goes up by 0.02, while 127 and 100 both go down by 0.02.
    grid->columnControl(3, 0, 0);
    EXPECT_FLOAT_EQ(-1.0f, at(s, N::kGroove, 3));
    grid->columnControl(3, 127, 0);
    EXPECT_FLOAT_EQ(1.0f, at(s, N::kGroove, 3));
    put(s, N::kGroove, 3, 0.0f);
    grid->columnControl(3, 1, 1);
    EXPECT_NEAR(0.02f, at(s, N::kGroove, 3), 1e-6);
    // Two moves down from 0.02 cross zero and end at -0.02.
    grid->columnControl(3, 127, 1);
    grid->columnControl(3, 127, 1);
    EXPECT_NEAR(-0.02f, at(s, N::kGroove, 3), 1e-6);
    // One step down from -0.99 would give -1.01, so the result is held at -1, and a further step
    // keeps it there.
    put(s, N::kGroove, 3, -0.99f);
    grid->columnControl(3, 100, 1);
    EXPECT_FLOAT_EQ(-1.0f, at(s, N::kGroove, 3));
    grid->columnControl(3, 100, 1);
    EXPECT_FLOAT_EQ(-1.0f, at(s, N::kGroove, 3));

    // Every value page sets its own parameter over its own range.
    const struct {
        uint32_t page, id;
        float min, max;
    } pages[] = {{4, N::kGateLen, 0, 1},    {5, N::kVelocity, 0, 1},    {6, N::kDivide, 1, 16},
                 {7, N::kRandomJump, 0, 1}, {8, N::kStepLen, 1, 16},     {10, N::kStepRepeat, 1, 8},
                 {15, N::kProbability, 0, 1}};
    for (const auto& p : pages) {
        page(s, p.page);
        grid->columnControl(5, 64, 0);
        // The result is not rounded, even for parameters the pads set in whole numbers: Divide
        // becomes 1 + 15 * 64 / 127, about 8.56.
        EXPECT_NEAR(p.min + (p.max - p.min) * 64.0f / 127.0f, at(s, p.id, 5), 1e-5) << p.page;
        put(s, p.id, 5, p.max);
        grid->columnControl(5, 1, 1);
        EXPECT_FLOAT_EQ(p.max, at(s, p.id, 5)) << p.page;
        // For Divide this is 16 - 15 * 0.01 = 15.85.
        grid->columnControl(5, 90, 1);
        EXPECT_NEAR(p.max - (p.max - p.min) * 0.01f, at(s, p.id, 5), 1e-5) << p.page;
    }
    // The section shown moves the step; the edit page, the glide page of a sequencer without
    // PitchGlide, and pages without a column control change nothing.
    page(s, N::kPageGate);
    // Section 1 makes column 1 stand for step 1 * 8 + 1 = 9. The section is put back to 0
    // afterwards so that column 6 below means step 6.
    s->getModuleRemoteInfo(grid)->setSectionIndex(1);
    grid->columnControl(1, 0, 0);
    EXPECT_FLOAT_EQ(0.0f, at(s, N::kGateLen, 9));
    s->getModuleRemoteInfo(grid)->setSectionIndex(0);
    for (uint32_t p : {0u, 11u, 2u, 16u}) {
        page(s, p);
        put(s, N::kGateLen, 6, 0.5f);
        grid->columnControl(6, 127, 0);
        EXPECT_FLOAT_EQ(0.5f, at(s, N::kGateLen, 6)) << p;
    }
}

TEST_F(NoteSeqGridTest, SemitonePads)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageSemitone);
    // The pads are laid out like piano keys, two rows to an octave: white keys on the odd rows,
    // black keys on the row above. Row 5 column 4 is the fifth white key of the octave from -12,
    // so -12 + 7 = -5. Row 6 column 6 is -24 + 10 = -14. Row 0 column 3 falls between two white
    // keys with no black key, so it does nothing.
    const struct {
        uint32_t row, column;
        int32_t offset; // 99: no change
    } pads[] = {{3, 0, 0}, {7, 0, -24}, {1, 7, 24}, {0, 3, 99}, {2, 1, 1}, {6, 6, -14}, {5, 4, -5}, {3, 7, 12}};
    for (const auto& p : pads) {
        set(s, N::kSemitoneOffset, 5);
        grid->clearCalls();
        EXPECT_EQ(0u, grid->press(p.row, p.column));
        // Every press starts from offset 5, which no pad in the table selects, so both a change
        // and the lack of one can be seen.
        const int32_t want = p.offset == 99 ? 5 : p.offset;
        EXPECT_EQ(want, s->getIntParam(N::kSemitoneOffset)) << p.row << " " << p.column;
        const auto lit = grid->callsOf(Kind::Pad);
        if (p.offset == 99) {
            EXPECT_TRUE(lit.empty());
            continue;
        }
        ASSERT_EQ(1u, lit.size());
        EXPECT_EQ(15u, lit[0].colour);
        // The drawing shows the offset on the pressed pad (12 on the lower octave's top key).
        const auto& pads64 = grid->redraw();
        // Offset 12 has two pads, the last white key of one octave and the first of the next.
        // Pressing either sets it, but a full redraw lights only row 1 column 0, and the count
        // below makes sure no second pad is lit.
        const uint32_t offsetPad = p.offset == 12 ? 1 * 8 + 0 : p.row * 8 + p.column;
        EXPECT_EQ(15u, pads64[offsetPad]);
        EXPECT_EQ(1, std::count(pads64.begin(), pads64.end(), 15u));
    }
}

// --- scene buttons, edit menu, edit modes ---

TEST_F(NoteSeqGridTest, SceneButtonsReachAlternatePagesAndRememberThem)
{
    TestNoteSeq* s = shown();
    // A button pressed from another page opens the page it last showed, and pressed again on its
    // own page it swaps between main (colour 60) and alternate (colour 15). So 4, 4, 1, 4 gives
    // pages 4, 8, 1 and 8 again. Page 9 appears in both colours: as the alternate of button 5 and
    // as the main page of button 9.
    const struct {
        uint32_t button, page, colour;
    } steps[] = {{4, 4, 60}, {4, 8, 15}, {1, 1, 60}, {4, 8, 15}, {4, 4, 60}, {7, 7, 60}, {7, 15, 15},
                 {2, 2, 60}, {7, 15, 15}, {7, 7, 60}, {3, 3, 60}, {3, 16, 15}, {0, 0, 60}, {3, 16, 15},
                 {5, 5, 60}, {5, 9, 15}, {6, 6, 60}, {6, 10, 15}, {6, 6, 60}, {9, 9, 60}};
    for (const auto& st : steps) {
        EXPECT_EQ(1u, grid->scene(st.button)) << st.button;
        EXPECT_EQ(st.page, pageOf(s)) << "button " << st.button;
        EXPECT_EQ(st.colour, grid->lastColour) << "button " << st.button;
        EXPECT_EQ(1u, grid->lastStyle);
    }
    // Value 0 is the release of the button. It answers 0 and leaves page 9 in place.
    EXPECT_EQ(0u, grid->scene(4, 0));
    EXPECT_EQ(9u, pageOf(s));
}

TEST_F(NoteSeqGridTest, ShiftedSceneButtonsEditAndStay)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageVelocity);
    grid->setShift(true);
    // Cleared after the page change, so the single redraw request counted below comes from the
    // shifted button.
    grid->clearCalls();
    EXPECT_EQ(0u, grid->scene(7));
    EXPECT_EQ(1u, grid->redrawRequests);
    EXPECT_EQ(5u, pageOf(s));
    set(s, N::kEndStep, 15);
    EXPECT_EQ(0u, grid->scene(3));
    EXPECT_EQ(32, s->seqSize());
    EXPECT_EQ(5u, pageOf(s));
    // Button 5 is the telling one: without shift, pressing it on page 5 would swap to page 9.
    for (uint32_t b : {4u, 5u, 6u, 0u}) {
        EXPECT_EQ(0u, grid->scene(b));
        EXPECT_EQ(5u, pageOf(s));
    }
    EXPECT_NE(0u, s->getShiftOp()[0]);
}

TEST_F(NoteSeqGridTest, EditMenuSelectsPagesAndButtonStates)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageEditMenu);
    // Column 7 opens the main page of the row and sets the button state to 0. Column 6 opens the
    // alternate page and sets it to 1. Column 5 chooses nothing, so the page 7 in the last entry
    // is not used and the menu is expected to stay.
    const struct {
        uint32_t row, column, page;
        int32_t button, state; // -1: no button state to check
    } pads[] = {{4, 6, 8, 4, 1},  {4, 7, 4, 4, 0},   {5, 6, 9, 5, 1},   {6, 6, 10, 6, 1},  {7, 6, 11, 7, 1},
                {0, 6, 12, 0, 1}, {0, 7, 0, 0, 0},   {1, 7, 1, -1, -1}, {3, 7, 3, -1, -1}, {7, 7, 7, 7, 0},
                {2, 5, 7, -1, -1}};
    for (const auto& p : pads) {
        // A choice leaves the menu, so it is opened again for each entry.
        page(s, N::kPageEditMenu);
        grid->clearCalls();
        uint32_t colour = 0, style = 0;
        EXPECT_EQ(0u, s->gr_HandleGridPress(grid, p.row, p.column, 1, &colour, &style));
        const uint32_t want = p.column == 5 ? N::kPageEditMenu : p.page;
        EXPECT_EQ(want, pageOf(s)) << p.row << " " << p.column;
        EXPECT_EQ(1u, grid->redrawRequests);
        // The guard keeps -1 from being converted to a huge unsigned button index.
        if (p.button >= 0) {
            EXPECT_EQ(uint32_t(p.state), buttonState(s, uint32_t(p.button))) << p.row << " " << p.column;
        }
    }
    // After the menu chose page 8 through column 6, scene button 4 comes back to it.
    page(s, N::kPageEditMenu);
    uint32_t colour = 0, style = 0;
    s->gr_HandleGridPress(grid, 4, 6, 1, &colour, &style);
    // Button 1 first moves away from page 8. Without it, button 4 would be pressed on its own page
    // and would swap to page 4 instead of returning to 8.
    grid->scene(1);
    grid->scene(4);
    EXPECT_EQ(8u, pageOf(s));
}

TEST_F(NoteSeqGridTest, ThePageShownSetsTheEditModes)
{
    TestNoteSeq* s = shown();
    set(s, N::kTimingEditMode, 1);
    set(s, N::kTimbreEditMode, 5);
    // Timing follows the gate (0), groove (1) and step length (2) pages, timbre the velocity (0),
    // probability (1) and random jump (2) pages. A page of one group leaves the other mode alone,
    // which is why timbre keeps its starting 5 through the first two presses. The last button
    // opens page 1, which changes neither.
    const struct {
        uint32_t button;
        int32_t timing, timbre;
    } steps[] = {{4, 0, 5}, {4, 2, 5}, {5, 2, 0}, {5, 1, 0}, {7, 1, 2}, {7, 1, 1}, {1, 1, 1}};
    for (const auto& st : steps) {
        grid->scene(st.button);
        EXPECT_EQ(st.timing, s->getIntParam(N::kTimingEditMode)) << "page " << pageOf(s);
        EXPECT_EQ(st.timbre, s->getIntParam(N::kTimbreEditMode)) << "page " << pageOf(s);
    }
}

// --- marks and new steps ---

TEST_F(NoteSeqGridTest, ParameterChangesMarkTheGridWhereThePageShowsThem)
{
    TestNoteSeq* s = shown();
    // For each page, the parameter ids whose change must mark the grid for redrawing. Ids 0, 424,
    // 426 and 427 are left out because they mark every page; they are added where the expectation
    // is worked out.
    const std::map<uint32_t, std::set<uint32_t>> shownIds = {
        {0, {21, 238, 242, 310, 311, 312, 313, 359, 360, 361, 362, 363, 364, 365, 366, 457, 458, 459, 473, 485, 486}},
        {12, {21, 238, 242, 310, 311, 312, 313, 359, 360, 361, 362, 363, 364, 365, 366, 457, 458, 459, 473, 485, 486}},
        {1, {21}},
        {2, {14, 15, 22}},
        {3, {19, 20, 36, 37, 41, 166, 167, 168, 217, 547, 548, 549, 566}},
        {4, {238}},
        {5, {237}},
        {6, {240, 487, 488}},
        {7, {233}},
        {8, {239}},
        {9, {493}},
        {10, {241}},
        {11, {516}},
        {13, {}},
        {14, {}},
        // A Probability change redraws its own page like every other value page.
        {15, {712}},
        {16, {711}},
        {17, {}},
    };
    // Every id is tried on every page, so an id that belongs to one page is also shown not to mark
    // the others. 198, 31, 713 and 433 are in no page's list and must never mark.
    std::set<uint32_t> ids = {0, 424, 426, 427, 198, 31, 713, 433};
    for (const auto& [p, list] : shownIds)
        ids.insert(list.begin(), list.end());
    for (const auto& [p, list] : shownIds) {
        page(s, p);
        for (uint32_t id : ids) {
            grid->clearCalls();
            s->gr_ParamChanged(grid, id, 0, ParamValue::fromInt(1));
            const bool want = id == 0 || id == 424 || id == 426 || id == 427 || list.count(id);
            EXPECT_EQ(want ? 1u : 0u, grid->dirtyMarks) << "page " << p << " id " << id;
        }
    }
    // 424 marks the grid on every page in mode 0, so no mark here shows that the manager's mode is
    // checked before the id.
    grid->mode = 1;
    grid->clearCalls();
    s->gr_ParamChanged(grid, 424, 0, ParamValue::fromInt(1));
    EXPECT_EQ(0u, grid->dirtyMarks);
}

TEST_F(NoteSeqGridTest, NewStepsWaitWhileTheManagerIsBusy)
{
    TestNoteSeq* s = shown();
    page(s, N::kPageGate);
    for (int32_t st = 0; st < 8; ++st)
        put(s, N::kGateLen, st, 0.125f * float(st + 1));
    grid->clearCalls();
    // The steps at 0, 20 and 40 after busy() are held back, and the one at 60 is drawn. Only
    // column 3, the last one lit before the wait, and column 7, the one playing now, need sending;
    // columns 4 to 6 were never lit.
    grid->busy();
    grid->newStep(3, 4);
    grid->advance(20);
    grid->newStep(4, 5);
    grid->advance(20);
    grid->newStep(5, 6);
    EXPECT_TRUE(grid->calls.empty());
    grid->advance(20);
    grid->newStep(6, 7);
    const auto columns = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, columns.size());
    uint32_t plain[8];
    // Step 3 was given 0.125 * 4 = 0.5, so its column goes back to the plain bar for 0.5. Step 7
    // has 1.0, so all eight of its rows are lit.
    N::valueBar(plain, 8, 0, 0.5f);
    EXPECT_EQ(3u, columns[0].column);
    EXPECT_EQ(std::vector<uint32_t>(plain, plain + 8), columns[0].colours);
    EXPECT_EQ(7u, columns[1].column);
    EXPECT_EQ(std::vector<uint32_t>(8, 63u), columns[1].colours);
    // -1 means that no held-back step is waiting any more, so the next new step starts from its
    // own old column.
    EXPECT_EQ(-1, s->getModuleRemoteInfo(grid)->getRangeStart());
    grid->clearCalls();
    grid->newStep(7, 0);
    ASSERT_EQ(2u, grid->callsOf(Kind::Column).size());
    EXPECT_EQ(7u, grid->callsOf(Kind::Column)[0].column);
    // Another section's steps draw nothing, nor does another grid mode.
    grid->clearCalls();
    // Steps 9 and 10 belong to section 1, while section 0 is shown.
    grid->newStep(9, 10);
    EXPECT_TRUE(grid->calls.empty());
    grid->mode = 1;
    grid->newStep(1, 2);
    EXPECT_TRUE(grid->calls.empty());
}

TEST_F(NoteSeqGridTest, NewStepsHighlightThePlayingColumnOnEveryValuePage)
{
    TestNoteSeq* s = shown();
    // Probability and Random Jump are not set here; their starting values show as a full bar on
    // page 15 and an empty one on page 7. The playing column has 62 behind its bar. Groove -0.25
    // fills two rows downwards from the middle, rows 4 and 5.
    put(s, N::kDivide, 2, 3.0f);
    put(s, N::kStepRepeat, 2, 2.0f);
    put(s, N::kGroove, 2, -0.25f);
    put(s, N::kVelocity, 2, 0.5f);
    set(s, N::kStepLengthMode, 1);
    put(s, N::kStepLen, 1, 3.0f);
    put(s, N::kStepLen, 2, 6.0f);
    const struct {
        uint32_t page;
        std::vector<uint32_t> lit; // column 2, the playing step
    } pages[] = {
        {6, {62, 62, 62, 62, 62, 15, 15, 15}},
        {10, {62, 62, 62, 62, 62, 62, 60, 60}},
        {9, {62, 62, 62, 62, 63, 63, 62, 62}},
        {5, {62, 62, 62, 62, 63, 63, 63, 63}},
        {15, {63, 63, 63, 63, 63, 63, 63, 63}},
        {7, {62, 62, 62, 62, 62, 62, 62, 62}},
    };
    for (const auto& p : pages) {
        page(s, p.page);
        grid->clearCalls();
        grid->newStep(1, 2);
        const auto columns = grid->callsOf(Kind::Column);
        ASSERT_EQ(2u, columns.size()) << p.page;
        EXPECT_EQ(1u, columns[0].column);
        EXPECT_EQ(2u, columns[1].column);
        EXPECT_EQ(p.lit, columns[1].colours) << "page " << p.page;
    }
    // The step-length page moves single pads: the last step back to amber, the playing one red.
    page(s, N::kPageStepLen);
    grid->clearCalls();
    grid->newStep(1, 2);
    const auto pads = grid->callsOf(Kind::Pad);
    ASSERT_EQ(2u, pads.size());
    // In mode 1 the row is 8 minus the length: step 1 has length 3, so row 5, and step 2 has
    // length 6, so row 2. The old step's pad is sent before the new one.
    EXPECT_EQ(5u, pads[0].row);
    EXPECT_EQ(1u, pads[0].column);
    EXPECT_EQ(63u, pads[0].colour);
    EXPECT_EQ(2u, pads[1].row);
    EXPECT_EQ(2u, pads[1].column);
    EXPECT_EQ(15u, pads[1].colour);
    EXPECT_TRUE(grid->callsOf(Kind::Column).empty());
    // The semitone and glide pages follow no step.
    for (uint32_t p : {11u, 16u}) {
        page(s, p);
        grid->clearCalls();
        grid->newStep(1, 2);
        EXPECT_TRUE(grid->calls.empty()) << p;
    }
}

TEST_F(NoteSeqGridTest, GrooveAndDivideBars)
{
    uint32_t out[8];
    // Each 0.125 of groove is one row, rounded to the nearest and held at four: 0.0624 * 8 is just
    // under 0.5 and gives none, 0.0625 * 8 = 0.5 gives one, and 0.8 * 8 = 6.4 is cut to four.
    // Positive values rise from row 3, negative ones go down from row 4. Zero and NaN show the two
    // middle rows in 28.
    const struct {
        float v;
        std::vector<uint32_t> plain;
    } grooves[] = {
        {0.0f, {12, 12, 12, 28, 28, 12, 12, 12}},  {0.0624f, {12, 12, 12, 28, 28, 12, 12, 12}},
        {0.0625f, {12, 12, 12, 60, 12, 12, 12, 12}}, {-0.0625f, {12, 12, 12, 12, 60, 12, 12, 12}},
        {0.8f, {60, 60, 60, 60, 12, 12, 12, 12}},   {-2.0f, {12, 12, 12, 12, 60, 60, 60, 60}},
        {std::nanf(""), {12, 12, 12, 28, 28, 12, 12, 12}},
    };
    for (const auto& g : grooves) {
        N::grooveBarColors(out, 8, 0, g.v);
        EXPECT_EQ(g.plain, std::vector<uint32_t>(out, out + 8)) << g.v;
    }
    // For a playing step only the background turns from 12 to 62; the two middle rows that mark
    // zero keep 28.
    N::grooveBarColors(out, 8, 1, 0.0f);
    EXPECT_EQ((std::vector<uint32_t>{62, 62, 62, 28, 28, 62, 62, 62}), std::vector<uint32_t>(out, out + 8));
    // Not 8 rows: divide and step repeat write nothing.
    std::fill(out, out + 8, 99u);
    // The background colour is returned even when the row count is refused, so only the untouched
    // 99s tell that nothing was written.
    EXPECT_EQ(62u, N::divideBarColors(out, 7, 1, 16.0f));
    EXPECT_EQ(12u, N::divideBarColors(out, 7, 0, 16.0f));
    N::stepRepeatBarColors(out, 4, 0, 8.0f);
    EXPECT_EQ(std::vector<uint32_t>(8, 99u), std::vector<uint32_t>(out, out + 8));
}

TEST_F(NoteSeqGridTest, GridEntriesRunOnTheEngineThread)
{
    TestNoteSeq* s = shown();
    // The count is compared with its value at the start and not with zero, so violations counted
    // earlier do not fail this test.
    const uint64_t before = ostrel_model::gridThreadViolations();
    for (uint32_t p : {4u, 6u, 8u, 9u, 16u, 13u}) {
        page(s, p);
        grid->redraw();
        grid->tap(2, 2);
        grid->columnControl(1, 3, 1);
        grid->newStep(0, 1);
        s->gr_ParamChanged(grid, 238, 0, ParamValue::fromFloat(0.5f));
    }
    grid->scene(5);
    EXPECT_EQ(before, ostrel_model::gridThreadViolations());
}

} // namespace
} // namespace ostrel_nseq_test
