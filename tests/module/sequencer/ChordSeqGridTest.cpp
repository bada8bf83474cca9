// The chord sequencer on a pad grid against a recording grid manager: every part of the edit
// page and the Arp Step Value page of a fixed sequence against grids drawn by hand (values
// outside a part's window, and a value that would take the selector row, light nothing);
// presses that set a chord property through the chord handlers, the type and family presses
// past the library's counts, the selector row, the part arrows and their colours, the arp
// page's toggle, the divide page without an arpeggio mode, the play page and the navigation
// that do nothing; and the MIDI-file export of the voiced chords read back with midicsv.

#include "module/sequencer/ChordSeqFixture.h"

#include "base/BaseFixture.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/GridSeq.h"
#include "module/sequencer/PolyNote.h"
#include "support/DispatcherLink.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/MidiCsv.h"
#include "support/TestEnv.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel_chord_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using ostrel_grid_test::GridPads;
using Kind = FakeGridManager::Kind;

class ChordGridTest : public ChordSeqTest {
protected:
    void SetUp() override
    {
        ChordSeqTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    void TearDown() override
    {
        if (shownModule)
            shownModule->setRemoteManagerActive(grid, 0);
        grid->release();
        ChordSeqTest::TearDown();
    }
    ChordSeq* shown()
    {
        ChordSeq* c = makeChord(0.5f);
        c->setIntParam(CS::kClockDiv, 12);
        grid->show(c);
        shownModule = c;
        return c;
    }
    ostrel_model::ModuleRemoteInfo* record(ChordSeq* c) { return c->getModuleRemoteInfo(grid); }
    void part(ChordSeq* c, uint32_t p) { record(c)->setLpadPart(p); }
    std::vector<uint32_t> column(ChordSeq* c, int32_t step, uint32_t col, uint32_t highlight = 0)
    {
        uint32_t out[8];
        c->gr_StepColumnColors(grid, step, out, col, 8, highlight);
        return {out, out + 8};
    }
    FakeGridManager* grid = nullptr;
    ChordSeq* shownModule = nullptr;
};

// --- whole pages ---

TEST_F(ChordGridTest, EveryPartAndTheArpPageOfAFixedSequenceMatchTheirHandDrawnGrids)
{
    ChordSeq* c = shown();
    const int32_t rows[6][8] = {{0, 1, 2, 3, 4, 5, 6, 9},   {0, 3, 7, 14, 20, 6, 1, 13}, {1, 0, 2, 5, 7, 9, 3, 1},
                                {0, 1, 2, -6, 7, 3, 6, 5},  {0, 2, 16, 4, 1, 7, 5, 3},   {0, 1, -1, 3, -3, -4, 4, 2}};
    const uint32_t ids[6] = {CS::kChordDegree,    CS::kChordType,    CS::kChordFamily,
                             CS::kChordInversion, CS::kChordSpacing, CS::kOctaveOffset};
    const float arps[8] = {0.0f, 0.25f, 0.5f, 1.0f, -0.25f, -0.75f, -1.0f, 0.1f};
    for (uint32_t s = 0; s < 8; ++s) {
        for (uint32_t k = 0; k < 6; ++k)
            store(c, ids[k], s, rows[k][s]);
        storeF(c, CS::kArpStepValue, s, arps[s]);
    }
    const auto golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/chordseq_pages.txt"));
    ASSERT_EQ(8u, golden.size());
    for (uint32_t p = 0; p < CS::kPartCount; ++p) {
        const std::string name = "part" + std::to_string(p);
        part(c, p);
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at(name)), ostrel_grid_test::showGrid(grid->redraw())) << name;
    }
    c->setIntParam(CS::kArpMode, 1);
    c->setPage(grid, CS::kPageDivide);
    EXPECT_EQ(ostrel_grid_test::showGrid(golden.at("arp")), ostrel_grid_test::showGrid(grid->redraw()));
}

TEST_F(ChordGridTest, ARecordStartsOnTheDegreePartAndAPartOutOfRangeReadsAsTheLast)
{
    ChordSeq* c = shown();
    EXPECT_EQ(0u, record(c)->getLpadPart());
    EXPECT_EQ(0u, c->getLpadPart());
    part(c, 40);
    EXPECT_EQ(6u, c->gridPart(grid));
    // The octave part's selector is the bright one; no column reaches past its eight pads.
    EXPECT_EQ(60u, column(c, 0, 6)[0]);
}

TEST_F(ChordGridTest, TheSelectorRowIsNeverTakenByAValue)
{
    ChordSeq* c = shown();
    // Type 7 of part 1 and type 14 of part 2 would land on the selector: nothing lights.
    store(c, CS::kChordType, 0, 7);
    part(c, 1);
    EXPECT_EQ((std::vector<uint32_t>{28, 12, 12, 12, 12, 12, 12, 12}), column(c, 0, 0));
    // Type 7 shows on part 2, at its bottom pad.
    part(c, 2);
    EXPECT_EQ((std::vector<uint32_t>{28, 12, 12, 12, 12, 12, 12, 63}), column(c, 0, 0));
    store(c, CS::kChordType, 0, 14);
    EXPECT_EQ((std::vector<uint32_t>{28, 12, 12, 12, 12, 12, 12, 12}), column(c, 0, 0));
    // The playing step's column: yellow under the selector.
    store(c, CS::kChordType, 0, 10);
    EXPECT_EQ((std::vector<uint32_t>{29, 62, 62, 62, 63, 62, 62, 62}), column(c, 0, 1, 1));
}

// --- presses ---

TEST_F(ChordGridTest, PressesSetEachPartsPropertyThroughTheChordHandlers)
{
    ChordSeq* c = shown();
    c->setIntParam(CS::kAutoFit, 0);
    const struct {
        uint32_t part, row, column;
        uint32_t paramId;
        int32_t want;
    } cases[] = {
        {0, 5, 1, CS::kChordDegree, 2},     {3, 6, 2, CS::kChordFamily, 1},  {1, 6, 2, CS::kChordType, 1},
        {2, 7, 3, CS::kChordType, 7},       {4, 6, 4, CS::kChordInversion, 1}, {5, 5, 5, CS::kChordSpacing, 2},
        {6, 1, 6, CS::kOctaveOffset, 3},    {6, 7, 7, CS::kOctaveOffset, -3},
    };
    // Step 3's family (extended chords) holds fourteen chords, so type 7 is one of them.
    set(c, CS::kChordFamily, 3, 2);
    for (const auto& k : cases) {
        part(c, k.part);
        grid->clearCalls();
        grid->tap(k.row, k.column);
        EXPECT_EQ(k.want, c->getIndexedIntParam(k.paramId, k.column)) << "part " << k.part;
        // The column is repainted, not highlighted, with the new value lit.
        const auto sent = grid->callsOf(Kind::Column);
        ASSERT_EQ(1u, sent.size()) << "part " << k.part;
        EXPECT_EQ(column(c, int32_t(k.column), k.column), sent[0].colours);
    }
    // The presses ran the chord handlers: step 2 holds the minor triad (family 1, type 1).
    EXPECT_EQ(3, c->chordSize(2));
    EXPECT_FLOAT_EQ(3.0f, c->chordNote(1, 2));
    // A degree press voices the step again: the chord sits on degree 2 (D in C major).
    EXPECT_EQ(2, c->chordDegree(1));
}

TEST_F(ChordGridTest, TypeAndFamilyPressesPastTheLibrarysCountsOnlyRepaint)
{
    ChordSeq* c = shown();
    // Family 1 (triads) holds six chords: row 0 of part 1 would be type 7, row 1 type 6.
    set(c, CS::kChordFamily, 0, 1);
    set(c, CS::kChordType, 0, 2);
    part(c, 1);
    grid->clearCalls();
    grid->tap(1, 0);
    EXPECT_EQ(2, c->getIndexedIntParam(CS::kChordType, 0));
    EXPECT_EQ(1u, grid->callsOf(Kind::Column).size()) << "repainted all the same";
    part(c, 2);
    grid->tap(5, 0); // type 9
    EXPECT_EQ(2, c->getIndexedIntParam(CS::kChordType, 0));
    // Six families: row 1 of part 3 (family 6) changes nothing, row 2 (family 5) sets it.
    part(c, 3);
    grid->tap(1, 0);
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordFamily, 0));
    grid->tap(2, 0);
    EXPECT_EQ(5, c->getIndexedIntParam(CS::kChordFamily, 0));
}

TEST_F(ChordGridTest, TheSelectorRowPicksThePartAndRedrawsReleasesAndOutsidePadsDoNothing)
{
    ChordSeq* c = shown();
    grid->clearCalls();
    grid->tap(0, 4);
    EXPECT_EQ(4u, record(c)->getLpadPart());
    EXPECT_EQ(1u, grid->redrawRequests);
    // Column 7 of the selector row is no part.
    grid->tap(0, 7);
    EXPECT_EQ(4u, record(c)->getLpadPart());
    const int32_t before = c->getIndexedIntParam(CS::kChordInversion, 0);
    uint32_t colour = 0, style = 0;
    EXPECT_EQ(0u, c->gr_HandleGridPress(grid, 3, 0, 0, &colour, &style));
    EXPECT_EQ(0u, c->gr_HandleGridPress(grid, 8, 0, 1, &colour, &style));
    EXPECT_EQ(0u, c->gr_HandleGridPress(grid, 3, 9, 1, &colour, &style));
    EXPECT_EQ(before, c->getIndexedIntParam(CS::kChordInversion, 0));
}

TEST_F(ChordGridTest, PartArrowsStepThroughTheSevenPartsWithTheirColours)
{
    ChordSeq* c = shown();
    // (part, first arrow, second arrow) on the edit page.
    const uint32_t want[7][2] = {{12, 60}, {12, 63}, {12, 63}, {12, 15}, {63, 12}, {63, 12}, {60, 12}};
    uint32_t a = 0, b = 0;
    for (uint32_t p = 0; p < 7; ++p) {
        c->gr_GetPartColors(grid, &a, &b);
        EXPECT_EQ(want[p][0], a) << p;
        EXPECT_EQ(want[p][1], b) << p;
        EXPECT_EQ(p < 6 ? 1u : 0u, c->incrPart(grid, &a, &b)) << p;
    }
    EXPECT_EQ(6u, record(c)->getLpadPart());
    for (uint32_t p = 6; p > 0; --p)
        EXPECT_EQ(1u, c->decrPart(grid, &a, &b));
    EXPECT_EQ(0u, c->decrPart(grid, &a, &b));
    // Off the edit page both arrows are dark.
    c->setPage(grid, CS::kPageControls);
    c->gr_GetPartColors(grid, &a, &b);
    EXPECT_EQ(12u, a);
    EXPECT_EQ(12u, b);
    // The module's own part, for the direct path.
    EXPECT_EQ(1u, c->lpadIncrPart(&a, &b));
    EXPECT_EQ(1u, c->getLpadPart());
    EXPECT_EQ(12u, a);
    EXPECT_EQ(63u, b);
    EXPECT_EQ(1u, c->lpadDecrPart(&a, &b));
    EXPECT_EQ(0u, c->lpadDecrPart(&a, &b));
}

TEST_F(ChordGridTest, TheArpPageTogglesRowThreeAndTheDividePageServesWithoutAnArpeggio)
{
    ChordSeq* c = shown();
    c->setIntParam(CS::kArpMode, 2);
    c->setPage(grid, CS::kPageDivide);
    grid->tap(3, 1);
    EXPECT_FLOAT_EQ(0.25f, c->arpStepValue(1));
    grid->tap(3, 1);
    EXPECT_FLOAT_EQ(0.0f, c->arpStepValue(1));
    grid->tap(0, 1);
    EXPECT_FLOAT_EQ(1.0f, c->arpStepValue(1));
    grid->tap(7, 1);
    EXPECT_FLOAT_EQ(-1.0f, c->arpStepValue(1));
    grid->tap(4, 2);
    grid->tap(4, 2);
    EXPECT_FLOAT_EQ(0.0f, c->arpStepValue(2));
    // A press on section 2 grows the sequence to hold its step.
    record(c)->setSectionIndex(2);
    grid->tap(1, 0);
    EXPECT_EQ(32, c->seqSize());
    EXPECT_FLOAT_EQ(0.75f, c->arpStepValue(16));
    // Without an arpeggio mode the page is the note sequencer's divide page.
    c->setIntParam(CS::kArpMode, 0);
    record(c)->setSectionIndex(0);
    grid->tap(2, 0);
    EXPECT_FLOAT_EQ(6.0f, c->getIndexedFloatParam(CS::kDivide, 0));
    EXPECT_FLOAT_EQ(0.0f, c->arpStepValue(0));
}

TEST_F(ChordGridTest, TheNewStepRepaintsTheShownColumnsAndThePlayPageDoesNothing)
{
    ChordSeq* c = shown();
    store(c, CS::kChordDegree, 3, 4);
    grid->clearCalls();
    grid->newStep(2, 3);
    const auto sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(2u, sent[0].column);
    EXPECT_EQ(column(c, 2, 2, 0), sent[0].colours);
    EXPECT_EQ(3u, sent[1].column);
    EXPECT_EQ((std::vector<uint32_t>{13, 62, 62, 60, 62, 62, 62, 62}), sent[1].colours);
    // A step on another section is not drawn.
    grid->clearCalls();
    grid->newStep(9, 10);
    EXPECT_TRUE(grid->callsOf(Kind::Column).empty());

    // The play page: presses, new steps and the navigation change nothing; no recording.
    c->setPage(grid, CS::kPagePlay);
    c->pageChanged(grid);
    grid->clearCalls();
    grid->tap(5, 3);
    grid->newStep(3, 4);
    c->gr_RackNavTo(grid);
    c->lpadRackNavTo(grid);
    c->setRemoteManagerActive(grid, 0);
    c->setRemoteManagerActive(grid, 1);
    EXPECT_TRUE(grid->calls.empty());
    EXPECT_EQ(0, c->getIntParam(CS::kRecOn));
    EXPECT_EQ(0u, c->getRtRecEvents()->size());
}

// --- the MIDI-file export ---

class ChordExportTest : public ChordSeqTest {
protected:
    void SetUp() override
    {
        ChordSeqTest::SetUp();
        link = std::make_unique<ostrel_test::DispatcherLink>(engine);
    }
    void TearDown() override
    {
        link.reset();
        ChordSeqTest::TearDown();
    }
    std::unique_ptr<ostrel_test::DispatcherLink> link;
    ostrel_test::LogCapture logs;
    ostrel_test::ScopedHome home;
};

TEST_F(ChordExportTest, TheExportWritesEachStepsVoicedChordAsNotesStartingTogether)
{
    ChordSeq* c = makeChord(0.5f);
    c->setIntParam(CS::kAutoFit, 0);
    // Step 0: a major triad on degree 0; step 1: the same an octave up with an unused note;
    // step 2: a note pushed past 127 is left out.
    set(c, CS::kChordFamily, 0, 1);
    set(c, CS::kChordType, 0, 0);
    set(c, CS::kChordDegree, 0, 0);
    set(c, CS::kChordFamily, 1, 1);
    set(c, CS::kChordType, 1, 0);
    set(c, CS::kOctaveOffset, 1, 1);
    storeF(c, CS::kChordAdjNote1 + 2, 1, CS::kUnusedNote);
    set(c, CS::kChordFamily, 2, 1);
    set(c, CS::kChordType, 2, 0);
    storeF(c, CS::kChordAdjNote1 + 2, 2, 80.0f);
    c->setIntParam(CS::kArpMode, 1);
    c->setIntParam(CS::kEndStep, 2);
    const int32_t base = c->getBaseNoteNumber();
    const std::string path = home.path() + "/chords.mid";
    logs.take();
    c->setProperty(CS::kPropExportMidiFile, String::create(mm, path.c_str()), nullptr);
    std::string seen;
    for (int i = 0; i < 10 && seen.find("NoteSeq.exportFileDone") == std::string::npos; ++i) {
        link->exchange();
        seen += logs.take();
    }
    const std::string listing = ostrel_test::midiCsvListing(path);
    ASSERT_NE(std::string::npos, listing.find("0, 0, Header, 0, 1, 960")) << listing << seen;
    using N = ostrel_test::MidiCsvNote;
    const std::vector<N> want = {
        {0, "Note_on_c", 0, base, 64},          {0, "Note_on_c", 0, base + 4, 64},
        {0, "Note_on_c", 0, base + 7, 64},      {120, "Note_off_c", 0, base, 64},
        {120, "Note_off_c", 0, base + 4, 64},   {120, "Note_off_c", 0, base + 7, 64},
        {240, "Note_on_c", 0, base + 12, 64},   {240, "Note_on_c", 0, base + 16, 64},
        {360, "Note_off_c", 0, base + 12, 64},  {360, "Note_off_c", 0, base + 16, 64},
        {480, "Note_on_c", 0, base, 64},        {480, "Note_on_c", 0, base + 4, 64},
        {600, "Note_off_c", 0, base, 64},       {600, "Note_off_c", 0, base + 4, 64},
    };
    EXPECT_EQ(want, ostrel_test::midiCsvNotes(listing));
}

// --- MonoNote's cast ---

TEST_F(ChordSeqTest, MonoNotesCastTakesItsThreeSubclassesAndRefusesADrumSequencer)
{
    ostrel_model::ModuleMeta* drumMeta =
        engine->lookupModuleMetaByRef(String::create(mm, ostrel_module::DrumSeq::kRefStr));
    ostrel_base::Object* kinds[] = {makeMono(0.5f), makeChord(0.5f),
                                    setUp(ostrel_module::PolyNote::create(mm),
                                          engine->lookupModuleMetaByRef(String::create(mm, "Ostl_PolyNote")), "P"),
                                    setUp(ostrel_module::GridSeq::create(mm),
                                          engine->lookupModuleMetaByRef(String::create(mm, "Ostl_GridSeq")), "G")};
    for (ostrel_base::Object* o : kinds)
        EXPECT_EQ(static_cast<void*>(o), static_cast<void*>(MonoNote::cast(o)));
    ostrel_base::Object* drums = setUp(ostrel_module::DrumSeq::create(mm), drumMeta, "D");
    ostrel_test::LogCapture logs;
    EXPECT_EQ(nullptr, MonoNote::cast(drums));
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "MonoNote: illegal cast!"));
    // All four, and the drum sequencer, are grid sequencers for the performance controller.
    for (ostrel_base::Object* o : kinds)
        EXPECT_EQ(1u, MonoNote::cast(o)->isPerformanceModule());
    EXPECT_EQ(1u, static_cast<ostrel_module::DrumSeq*>(drums)->isPerformanceModule());
}

} // namespace
} // namespace ostrel_chord_test
