// The chord sequencer's pad-grid edit page through the real grid manager and the classic grid
// dispatch, the device's output captured byte for byte: the selector row picks a part and the
// page sent is that part's hand-drawn grid, a degree press sets the step and lights the column
// of the hand-drawn grid, a running sequencer sends step columns and never a full frame, and a
// set-up that goes while the page is shown leaves no manager pointer in the module.

#include "module/sequencer/ChordSeqFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/RealGridRig.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <string>
#include <vector>

namespace ostrel_chord_test {
namespace {

using ostrel_seq_test::RealGridRig;

class ChordSeqRealGridTest : public ChordSeqTest {
protected:
    ChordSeqRealGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        ChordSeqTest::SetUp();
        rig.open(mm);
    }
    void TearDown() override
    {
        rig.close();
        ChordSeqTest::TearDown();
    }
    // The sequence the chord sequencer's hand-drawn pages were drawn from (chordseq_pages.txt).
    ChordSeq* goldenChords()
    {
        ChordSeq* c = makeChord(0.5f);
        c->setIntParam(CS::kClockDiv, 12);
        c->setIntParam(CS::kAutoFit, 0);
        const int32_t rows[6][8] = {{0, 1, 2, 3, 4, 5, 6, 9},  {0, 3, 7, 14, 20, 6, 1, 13}, {1, 0, 2, 5, 7, 9, 3, 1},
                                    {0, 1, 2, -6, 7, 3, 6, 5}, {0, 2, 16, 4, 1, 7, 5, 3},   {0, 1, -1, 3, -3, -4, 4, 2}};
        const uint32_t ids[6] = {CS::kChordDegree,    CS::kChordType,    CS::kChordFamily,
                                 CS::kChordInversion, CS::kChordSpacing, CS::kOctaveOffset};
        for (uint32_t s = 0; s < 8; ++s)
            for (uint32_t k = 0; k < 6; ++k)
                store(c, ids[k], s, rows[k][s]);
        return c;
    }
    ostrel_grid_test::GridPads golden(const std::string& page)
    {
        return ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/chordseq_pages.txt")).at(page);
    }

    RealGridRig rig;
};

TEST_F(ChordSeqRealGridTest, TheSelectorRowAndADegreePressDrawTheHandDrawnParts)
{
    ChordSeq* c = goldenChords();
    rig.edit(c);
    EXPECT_EQ(RealGridRig::framePads(golden("part0")), RealGridRig::lastFramePads(rig.take())) << "the first frame";
    // The selector row's pads pick the part; each part's page is sent whole.
    for (uint32_t part : {3u, 6u, 1u, 0u}) {
        rig.tap(0, part);
        const std::string name = "part" + std::to_string(part);
        const auto sent = RealGridRig::lastFramePads(rig.take());
        EXPECT_EQ(ostrel_grid_test::showGrid(golden(name)), ostrel_grid_test::showGrid(RealGridRig::padsOf(sent)))
            << name;
        EXPECT_EQ(part, c->getModuleRemoteInfo(rig.manager)->getLpadPart());
    }
    // Step 1's degree pressed back from 5 to 1 (row 6): its column is column 1 of "part0".
    store(c, CS::kChordDegree, 1, 5);
    rig.redraw();
    rig.take();
    rig.tap(6, 1);
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordDegree, 1));
    const ostrel_grid_test::GridPads part0 = golden("part0");
    std::vector<uint8_t> column;
    for (uint32_t r = 0; r < 8; ++r)
        column.push_back(uint8_t(part0[r * 8 + 1]));
    EXPECT_EQ(RealGridRig::columnBytes(1, column), rig.take());
    rig.redraw();
    EXPECT_EQ(RealGridRig::framePads(part0), RealGridRig::lastFramePads(rig.take()));
}

TEST_F(ChordSeqRealGridTest, ARunningSequencerSendsStepColumnsNotFrames)
{
    ChordSeq* c = goldenChords();
    c->setIntParam(CS::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    rig.edit(c);
    rig.take();
    start();
    const RealGridRig::Traffic t = rig.run(1200, c, [this] { cycle(); });
    EXPECT_GE(t.steps, 8u);
    EXPECT_EQ(0u, t.frames) << "no full-grid flood";
    EXPECT_GT(t.leds, 0u);
    EXPECT_EQ(0u, t.leds % 8) << "whole columns of eight";
    EXPECT_LE(t.most, 16u) << "a step at most repaints the step it leaves and the one it lights";
    EXPECT_LE(t.leds, 16u * t.steps);
    EXPECT_EQ(0u, t.stray) << "only the columns of the step left and the step entered";
}

TEST_F(ChordSeqRealGridTest, ASetUpThatGoesWhileThePageIsShownLeavesNoManagerInTheModule)
{
    ChordSeq* c = goldenChords();
    c->setIntParam(CS::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    rig.edit(c);
    ostrel_model::ModuleRemoteInfo* info = c->getModuleRemoteInfo(rig.manager);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(rig.manager, info->getRemoteManager());
    start();
    rig.run(50, c, [this] { cycle(); });
    rig.dropManager();
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(0u, info->isActive());
    const size_t before = ofType(c, MidiEvent::kNoteOn).size();
    for (int i = 0; i < 400; ++i) {
        cycle();
        rig.cycle();
    }
    EXPECT_GT(ofType(c, MidiEvent::kNoteOn).size(), before);
    EXPECT_TRUE(rig.take().empty());
}

} // namespace
} // namespace ostrel_chord_test
