// The poly note sequencer's pad-grid edit page through the real grid manager and the classic
// grid dispatch, the device's output captured byte for byte: the page sent is its hand-drawn
// grid, a degree press sets the note and lights the column of that grid, the octave row picks
// the octave, a running sequencer sends step columns and never a full frame, and a set-up that
// goes while the page is shown leaves no manager pointer in the module.

#include "module/sequencer/PolyNoteFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/RealGridRig.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <vector>

namespace ostrel_poly_test {
namespace {

using ostrel_seq_test::RealGridRig;

class PolyNoteRealGridTest : public PolyNoteTest {
protected:
    PolyNoteRealGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        PolyNoteTest::SetUp();
        rig.open(mm);
    }
    void TearDown() override
    {
        rig.close();
        PolyNoteTest::TearDown();
    }
    // The note sets the hand-drawn pages were drawn from (notesets_pages.txt).
    PolyNote* goldenPoly()
    {
        PolyNote* p = makePoly(0.5f);
        p->setIntParam(P::kClockDiv, 12);
        const std::initializer_list<int32_t> sets[8] = {{60}, {72}, {48}, {60, 72}, {70}, {62, 64, 65, 67, 69, 71},
                                                        {61, 63, 66, 68, 84, 36}, {0, 5, 127}};
        for (int32_t s = 0; s < 8; ++s)
            setNotes(p, s, sets[s]);
        return p;
    }
    ostrel_grid_test::GridPads golden(const char* page)
    {
        return ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/notesets_pages.txt")).at(page);
    }

    RealGridRig rig;
};

TEST_F(PolyNoteRealGridTest, ADegreePressLightsTheColumnOfTheHandDrawnPage)
{
    PolyNote* p = goldenPoly();
    rig.edit(p);
    p->setPage(rig.manager, P::kPageEdit);
    rig.redraw();
    const ostrel_grid_test::GridPads edit = golden("edit");
    EXPECT_EQ(ostrel_grid_test::showGrid(edit),
              ostrel_grid_test::showGrid(RealGridRig::padsOf(RealGridRig::lastFramePads(rig.take()))));
    // Step 3 loses its 60; row 7 (degree 1 of octave 5) sets it again.
    setNotes(p, 3, {72});
    rig.redraw();
    rig.take();
    rig.tap(7, 3);
    EXPECT_EQ((std::vector<int32_t>{60, 72}), notesOf(p, 3));
    std::vector<uint8_t> column;
    for (uint32_t r = 0; r < 8; ++r)
        column.push_back(uint8_t(edit[r * 8 + 3]));
    EXPECT_EQ(RealGridRig::columnBytes(3, column), rig.take());
    rig.redraw();
    EXPECT_EQ(RealGridRig::framePads(edit), RealGridRig::lastFramePads(rig.take()));
    // The octave row: column 2 is octave 3, the page is sent again.
    rig.tap(0, 2);
    EXPECT_EQ(3u, p->getModuleRemoteInfo(rig.manager)->getLpadPart());
    const auto sent = RealGridRig::padsOf(RealGridRig::lastFramePads(rig.take()));
    EXPECT_EQ(60u, sent[2]) << "the octave's selector";
    EXPECT_EQ(63u, sent[4]);
}

TEST_F(PolyNoteRealGridTest, ARunningSequencerSendsStepColumnsNotFrames)
{
    PolyNote* p = goldenPoly();
    p->setIntParam(P::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    rig.edit(p);
    p->setPage(rig.manager, P::kPageEdit);
    rig.redraw();
    rig.take();
    start();
    const RealGridRig::Traffic t = rig.run(1200, p, [this] { cycle(); });
    EXPECT_GE(t.steps, 8u);
    EXPECT_EQ(0u, t.frames) << "no full-grid flood";
    EXPECT_GT(t.leds, 0u);
    EXPECT_EQ(0u, t.leds % 8) << "whole columns of eight";
    EXPECT_LE(t.most, 16u) << "a step at most repaints the step it leaves and the one it lights";
    EXPECT_LE(t.leds, 16u * t.steps);
    EXPECT_EQ(0u, t.stray) << "only the columns of the step left and the step entered";
}

TEST_F(PolyNoteRealGridTest, ASetUpThatGoesWhileThePageIsShownLeavesNoManagerInTheModule)
{
    PolyNote* p = goldenPoly();
    p->setIntParam(P::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    rig.edit(p);
    ostrel_model::ModuleRemoteInfo* info = p->getModuleRemoteInfo(rig.manager);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(rig.manager, info->getRemoteManager());
    start();
    rig.run(50, p, [this] { cycle(); });
    rig.dropManager();
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(0u, info->isActive());
    const size_t before = ofType(p, MidiEvent::kNoteOn).size();
    for (int i = 0; i < 400; ++i) {
        cycle();
        rig.cycle();
    }
    EXPECT_GT(ofType(p, MidiEvent::kNoteOn).size(), before);
    EXPECT_TRUE(rig.take().empty());
}

} // namespace
} // namespace ostrel_poly_test
