// The note-set sequencers (PolyNote, GridSeq) on a pad grid against a recording grid manager:
// the edit and play pages of a fixed sequence against grids drawn by hand (both types); the
// column colours of single cases; the edit page's degree presses with the sharp and flat
// gestures (none between rows 4 and 5), the octave row, and the notes past 127 left alone;
// the play page's step change lighting the notes 36 to 83 of an unmuted step, the record
// overwrite, the play pads an octave up; the module's own part arrows; and realtime recording
// with Legato Mode sending each played note once. 64-frame buffers: 8 control frames a cycle.

#include "module/sequencer/PolyNoteFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/QuietGridManager.h"
#include "support/AllocCounter.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <string>
#include <vector>

namespace ostrel_poly_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using Kind = FakeGridManager::Kind;

class PolyGridTest : public PolyNoteTest {
protected:
    PolyGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        PolyNoteTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    void TearDown() override
    {
        for (PitchSetSeq* p : shownList)
            p->setRemoteManagerActive(grid, 0);
        grid->release();
        PolyNoteTest::TearDown();
    }
    template <class T = PolyNote>
    T* shown()
    {
        T* p = makePoly<T>(0.5f, 0, T::kClassName);
        p->setIntParam(P::kClockDiv, 12);
        grid->show(p);
        shownList.push_back(p);
        return p;
    }
    ostrel_model::ModuleRemoteInfo* record(PitchSetSeq* p) { return p->getModuleRemoteInfo(grid); }
    std::vector<uint32_t> column(PitchSetSeq* p, int32_t step, uint32_t col = 0, uint32_t highlight = 0)
    {
        uint32_t out[8];
        p->gr_StepColumnColors(grid, step, out, col, 8, highlight);
        return {out, out + 8};
    }
    MidiEvent* on(float note) { return MidiEvent::createNoteOn(mm, 0, note, 0.8f); }
    MidiEvent* off(float note) { return MidiEvent::createNoteOff(mm, 0, note, 0.0f); }
    void runToStep(PitchSetSeq* p, int32_t step)
    {
        for (int i = 0; i < 4000 && p->currStep() != step; ++i)
            cycle();
    }

    FakeGridManager* grid = nullptr;
    std::vector<PitchSetSeq*> shownList;
};

void fillFixedSets(PitchSetSeq* p)
{
    const std::initializer_list<int32_t> sets[8] = {{60}, {72}, {48}, {60, 72}, {70}, {62, 64, 65, 67, 69, 71},
                                                    {61, 63, 66, 68, 84, 36}, {0, 5, 127}};
    for (int32_t s = 0; s < 8; ++s)
        for (uint32_t k = 0; k < P::kBitMapWords; ++k) {
            uint32_t word = 0;
            for (int32_t n : sets[s])
                if (uint32_t(n) / 32 == k)
                    word |= 1u << (uint32_t(n) % 32);
            p->setIndexedIntParam(P::kPitchBitMap1 + k, uint32_t(s), int32_t(word));
        }
}


TEST_F(PolyGridTest, TheEditAndPlayPagesOfBothTypesMatchTheirHandDrawnGrids)
{
    const auto golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/notesets_pages.txt"));
    ASSERT_EQ(2u, golden.size());
    PitchSetSeq* both[2] = {shown<PolyNote>(), shown<GridSeq>()};
    for (PitchSetSeq* p : both) {
        grid->show(p);
        fillFixedSets(p);
        p->setPage(grid, P::kPageEdit);
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at("edit")), ostrel_grid_test::showGrid(grid->redraw()))
            << p->setSeqClassName();
        p->setPage(grid, P::kPagePlay);
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at("play")), ostrel_grid_test::showGrid(grid->redraw()))
            << p->setSeqClassName();
    }
}

TEST_F(PolyGridTest, ColumnColoursOfTheDegreeRows)
{
    PolyNote* p = shown();
    EXPECT_EQ(5u, record(p)->getLpadPart());
    const struct {
        std::initializer_list<int32_t> notes;
        uint32_t row, want;
    } cases[] = {
        {{60}, 7, 60}, {{72}, 7, 29}, {{48}, 7, 13}, {{60, 72}, 7, 62}, {{70}, 1, 28},
        {{}, 4, 12},   {{61, 48}, 6, 28}, {{127}, 2, 12}, {{5}, 4, 12},
    };
    for (const auto& k : cases) {
        setNotes(p, 0, k.notes);
        EXPECT_EQ(k.want, column(p, 0)[k.row]) << "row " << k.row;
    }
    // An empty column: off under the selector, yellow in the playing step's column.
    setNotes(p, 0, {});
    EXPECT_EQ((std::vector<uint32_t>{63, 12, 12, 12, 12, 12, 12, 12}), column(p, 0));
    EXPECT_EQ((std::vector<uint32_t>{60, 62, 62, 62, 62, 62, 62, 62}), column(p, 0, 4, 1));
    // A record's part out of range reads as the nearest octave.
    record(p)->setLpadPart(0);
    setNotes(p, 0, {12});
    EXPECT_EQ(60u, column(p, 0)[7]);
    record(p)->setLpadPart(99);
    setNotes(p, 0, {96});
    EXPECT_EQ(60u, column(p, 0)[7]);
}

TEST_F(PolyGridTest, EditPressesToggleDegreesAndTheHeldPadGesturesASemitone)
{
    PolyNote* p = shown();
    // Row 7 alone toggles index 60 on and off.
    grid->tap(7, 0);
    EXPECT_EQ((std::vector<int32_t>{60}), notesOf(p, 0));
    grid->tap(7, 0);
    EXPECT_TRUE(notesOf(p, 0).empty());
    // Row 7 held, row 6 pressed: 60 back as it was, 61 toggled (sharp of degree 1).
    grid->press(7, 1);
    grid->press(6, 1);
    grid->lift(6, 1);
    grid->lift(7, 1);
    EXPECT_EQ((std::vector<int32_t>{61}), notesOf(p, 1));
    // Row 6 held, row 7 pressed: the flat of degree 2, 61 again (toggled off here).
    grid->press(6, 1);
    grid->press(7, 1);
    grid->lift(7, 1);
    grid->lift(6, 1);
    EXPECT_TRUE(notesOf(p, 1).empty());
    // Rows 4 and 5 (degrees 4 and 3) form no gesture: each toggles its own degree.
    grid->press(5, 2);
    grid->press(4, 2);
    grid->lift(4, 2);
    grid->lift(5, 2);
    EXPECT_EQ((std::vector<int32_t>{64, 65}), notesOf(p, 2));
    grid->press(4, 3);
    grid->press(5, 3);
    EXPECT_EQ((std::vector<int32_t>{64, 65}), notesOf(p, 3));
    grid->lift(5, 3);
    grid->lift(4, 3);
    // The column is sent after every press.
    grid->clearCalls();
    grid->tap(3, 4);
    const auto sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(column(p, 4, 4), sent[0].colours);
    EXPECT_EQ(60u, sent[0].colours[3]);
}

TEST_F(PolyGridTest, TheOctaveRowRedrawsAndNotesPast127AreLeftAlone)
{
    PolyNote* p = shown();
    grid->clearCalls();
    grid->tap(0, 2);
    EXPECT_EQ(3u, record(p)->getLpadPart());
    EXPECT_EQ(1u, grid->redrawRequests);
    // Octave 8 (index 96 up): degree 7 would be 107; at octave 8, row 1 is 107 fine. Bits past
    // 127 stay untouched: part 8, held row 1 (degree 7, 107), a sharp gives 108.
    record(p)->setLpadPart(8);
    grid->tap(1, 5);
    EXPECT_EQ((std::vector<int32_t>{107}), notesOf(p, 5));
    // With Quantize Mode 0 nothing in octave 8 passes 127; a damaged part (0 read as 1) draws
    // the lowest octave.
    record(p)->setLpadPart(1);
    grid->tap(7, 5);
    EXPECT_EQ((std::vector<int32_t>{12, 107}), notesOf(p, 5));
    // Presses outside the grid and releases change nothing.
    uint32_t colour = 0, style = 0;
    EXPECT_EQ(0u, p->gr_HandleGridPress(grid, 9, 0, 1, &colour, &style));
    EXPECT_EQ(0u, p->gr_HandleGridPress(grid, 3, 8, 1, &colour, &style));
    EXPECT_EQ(0u, p->gr_HandleGridPress(grid, 3, 5, 0, &colour, &style));
    EXPECT_EQ((std::vector<int32_t>{12, 107}), notesOf(p, 5));
}

TEST_F(PolyGridTest, ThePlayPageLightsTheNewStepsNotesFrom36To83)
{
    PolyNote* p = shown();
    p->setPage(grid, P::kPagePlay);
    grid->redraw();
    setNotes(p, 1, {40, 90});
    setNotes(p, 0, {36, 83});
    grid->advance(100);
    grid->clearCalls();
    grid->newStep(0, 1);
    const auto pads = grid->callsOf(Kind::Pad);
    // 36 and 83 restored to the keyboard's colours, 40 lit red, 90 (off the keyboard) nothing.
    ASSERT_EQ(3u, pads.size());
    EXPECT_EQ(ostrel_model::StandardModule::gr_keyColor(pads[0].column, pads[0].row), pads[0].colour);
    EXPECT_EQ(ostrel_model::StandardModule::gr_keyColor(pads[1].column, pads[1].row), pads[1].colour);
    EXPECT_EQ(15u, pads[2].colour);
    int32_t row = 0, col = 0;
    ASSERT_TRUE(p->padForStepOctaveNote(1, 0, 4, &row, &col));
    EXPECT_EQ(uint32_t(row), pads[2].row);
    EXPECT_EQ(uint32_t(col), pads[2].column);
    // A muted step lights nothing.
    p->setIndexedIntParam(P::kMuteStep, 2, 1);
    setNotes(p, 2, {40});
    grid->clearCalls();
    grid->newStep(-1, 2);
    EXPECT_TRUE(grid->callsOf(Kind::Pad).empty());
    // With the record overwrite on, the step that recording writes is emptied.
    setNotes(p, 0, {50});
    p->setInputRecState(1);
    grid->newStep(1, 2);
    EXPECT_TRUE(notesOf(p, p->getQuantizedStep()).empty());
    // A play pad plays an octave above MonoNote's.
    EXPECT_EQ(72, p->filterPlayedNote(60));
}

TEST_F(PolyGridTest, TheModulesOwnPartArrowsRunFromOneToEight)
{
    GridSeq* p = shown<GridSeq>();
    EXPECT_EQ(5, p->getLocalGridOctave());
    uint32_t a = 0, b = 0;
    p->lpadGetPartColors(&a, &b);
    EXPECT_EQ(60u, a);
    EXPECT_EQ(12u, b);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(1u, p->lpadIncrPart(&a, &b));
    EXPECT_EQ(0u, p->lpadIncrPart(&a, &b));
    EXPECT_EQ(8, p->getLocalGridOctave());
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(1u, p->lpadDecrPart(&a, &b));
    EXPECT_EQ(0u, p->lpadDecrPart(&a, &b));
    EXPECT_EQ(1, p->getLocalGridOctave());
    EXPECT_EQ(12u, a);
    EXPECT_EQ(60u, b);
}

// --- legato recording ---

TEST_F(PolyGridTest, LegatoRecordingSendsEachPlayedNoteOnce)
{
    // The same played notes into a sequencer with Legato Mode and one without.
    PolyNote* both[2] = {makePoly(0.9f, 1, "Legato"), makePoly(0.9f, 0, "Plain")};
    MediaBuffer* in[2];
    for (uint32_t i = 0; i < 2; ++i) {
        in[i] = midiSource(both[i]);
        both[i]->setIntParam(P::kRecMode, 1);
        both[i]->setIntParam(P::kRecOn, 1);
        // The step keeps its velocity, so its 40 is the same note-on as the chord grows.
        both[i]->setIntParam(P::kRecVelocity, 0);
        setNotes(both[i], 2, {40});
    }
    start();
    runToStep(both[0], 2);
    cyclesN(4);
    const uint64_t at = base;
    for (MediaBuffer* b : in) {
        b->addMidiEvent(0, on(60));
        b->addMidiEvent(0, on(64));
    }
    cyclesN(4);
    for (MediaBuffer* b : in)
        b->addMidiEvent(0, on(67));
    cyclesN(4);
    for (PolyNote* p : both) {
        uint32_t ons[128] = {};
        for (const NoteEv& e : notesBetween(p, at, base))
            if (e.type == MidiEvent::kNoteOn)
                ++ons[int(e.note)];
        EXPECT_EQ(1u, ons[60]) << p->getIntParam(P::kLegatoMode);
        EXPECT_EQ(1u, ons[64]) << p->getIntParam(P::kLegatoMode);
        EXPECT_EQ(1u, ons[67]) << p->getIntParam(P::kLegatoMode);
        EXPECT_EQ(0u, ons[40]) << "the step's own note sounds on";
        EXPECT_EQ((std::vector<int32_t>{40, 60, 64, 67}), notesOf(p, 2));
    }
}

// --- the real-time rule ---

TEST_F(PolyGridTest, RenderCyclesDrawingTheEditAndPlayPagesTakeNoHeapMemoryNorLocks)
{
    PolyNote* p = makePoly(0.5f);
    for (int32_t s = 0; s < 16; ++s)
        setNotes(p, s, {36 + s, 60, 64 + s});
    auto* quiet = ostrel_grid_test::QuietGridManager::make(mm);
    quiet->retain();
    quiet->show(p);
    start();
    cyclesN(8);
    ostrel_test::AllocCounts counts;
    for (int k = 0; k < 1000; ++k) {
        if (k == 500) {
            p->setPage(quiet, P::kPagePlay);
            p->pageChanged(quiet);
        }
        if (k % 50 == 10 && k < 500) {
            ostrel_test::AllocCounter counter;
            quiet->advance(100);
            quiet->tap(1 + uint32_t(k / 50) % 7, uint32_t(k / 10) % 8);
            counts += counter.counts();
        }
        quiet->advance(5);
        counts += countedRender(p);
        p->getPortById(P::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
        engine->drainAutoreleasePool();
    }
    EXPECT_GT(quiet->drawn, 20u) << "the steps of the run were drawn";
    p->setRemoteManagerActive(quiet, 0);
    quiet->release();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_poly_test
