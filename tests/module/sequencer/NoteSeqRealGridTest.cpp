// The note sequencer's pad-grid value pages through the real grid manager and the classic grid
// dispatch, the device's output captured byte for byte: a press sets the step and lights the
// column of the page's hand-drawn grid, the page drawn afterwards is that grid, a running
// sequencer sends step columns and never a full frame, and a set-up that goes while the
// sequencer shows its page leaves no manager pointer in the module.

#include "module/sequencer/NoteSeqFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/RealGridRig.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <vector>

namespace ostrel_nseq_test {
namespace {

using ostrel_seq_test::RealGridRig;
using N = NoteSequencer;

class NoteSeqRealGridTest : public NoteSeqTest {
protected:
    NoteSeqRealGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        NoteSeqTest::SetUp();
        rig.open(mm);
    }
    void TearDown() override
    {
        rig.close();
        NoteSeqTest::TearDown();
    }
    // The sequence the note sequencer's hand-drawn pages were drawn from (noteseq_pages.txt).
    TestNoteSeq* goldenSeq()
    {
        TestNoteSeq* s = makeNoteSeq();
        const struct {
            uint32_t id;
            float v[8];
        } columns[] = {
            {N::kGateLen, {1.0f, 0.9f, 0.75f, 0.5f, 0.3f, 0.125f, 0.05f, 0.0f}},
            {N::kGroove, {0.0f, 0.125f, 0.25f, 0.5f, 0.8f, -0.125f, -0.3f, -1.0f}},
            {N::kProbability, {1.0f, 0.0f, 0.5f, 0.7f, 0.9f, 0.3f, 0.15f, 0.126f}},
        };
        for (const auto& c : columns)
            for (uint32_t step = 0; step < 8; ++step)
                s->setIndexedFloatParam(c.id, step, c.v[step]);
        set(s, N::kClockDiv, 12);
        set(s, N::kSemitoneOffset, 7);
        return s;
    }
    ostrel_grid_test::GridPads golden(const char* page)
    {
        return ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/noteseq_pages.txt")).at(page);
    }
    void show(N* s, uint32_t page)
    {
        s->setPage(rig.manager, page);
        rig.redraw();
    }

    RealGridRig rig;
};

TEST_F(NoteSeqRealGridTest, APressLightsTheColumnOfTheHandDrawnPageAndThePageFollows)
{
    const struct {
        uint32_t page;
        const char* name;
        uint32_t id;
        float before;
        uint32_t row, col;
        float after;
    } cases[] = {
        {N::kPageGate, "gate", N::kGateLen, 0.3f, 2, 2, 0.75f},
        {N::kPageProbability, "probability", N::kProbability, 1.0f, 4, 2, 0.5f},
    };
    TestNoteSeq* s = goldenSeq();
    rig.edit(s);
    for (const auto& c : cases) {
        const float kept = s->getIndexedFloatParam(c.id, c.col);
        s->setIndexedFloatParam(c.id, c.col, c.before);
        show(s, c.page);
        rig.take();
        rig.tap(c.row, c.col);
        EXPECT_FLOAT_EQ(c.after, s->getIndexedFloatParam(c.id, c.col)) << c.name;
        EXPECT_FLOAT_EQ(kept, c.after) << c.name << ": the press restores the drawn sequence";
        const ostrel_grid_test::GridPads pads = golden(c.name);
        std::vector<uint8_t> column;
        for (uint32_t r = 0; r < 8; ++r)
            column.push_back(uint8_t(pads[r * 8 + c.col]));
        EXPECT_EQ(RealGridRig::columnBytes(uint8_t(c.col), column), rig.take()) << c.name;
        rig.redraw();
        const auto sent = RealGridRig::lastFramePads(rig.take());
        EXPECT_EQ(ostrel_grid_test::showGrid(pads), ostrel_grid_test::showGrid(RealGridRig::padsOf(sent))) << c.name;
        EXPECT_EQ(RealGridRig::framePads(pads), sent) << c.name;
    }
}

TEST_F(NoteSeqRealGridTest, ARunningSequencerSendsStepColumnsNotFrames)
{
    TestNoteSeq* s = goldenSeq();
    s->setIntParam(N::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    rig.edit(s);
    show(s, N::kPageGate);
    rig.take();
    startPlaying();
    const RealGridRig::Traffic t = rig.run(1200, s, [this] { cycleAll(); });
    EXPECT_GE(t.steps, 8u);
    EXPECT_EQ(0u, t.frames) << "no full-grid flood";
    EXPECT_GT(t.leds, 0u);
    EXPECT_EQ(0u, t.leds % 8) << "whole columns of eight";
    EXPECT_LE(t.most, 16u) << "a step at most repaints the step it leaves and the one it lights";
    EXPECT_LE(t.leds, 16u * t.steps);
    EXPECT_EQ(0u, t.stray) << "only the columns of the step left and the step entered";
}

TEST_F(NoteSeqRealGridTest, ASetUpThatGoesWhileThePageIsShownLeavesNoManagerInTheModule)
{
    TestNoteSeq* s = goldenSeq();
    s->setIntParam(N::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    rig.edit(s);
    show(s, N::kPageGate);
    ostrel_model::ModuleRemoteInfo* info = s->getModuleRemoteInfo(rig.manager);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(rig.manager, info->getRemoteManager());
    startPlaying();
    for (int i = 0; i < 50; ++i) {
        cycleAll();
        rig.cycle();
    }
    rig.dropManager();
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(0u, info->isActive());
    // The sequencer plays on with nothing to draw on.
    rig.take();
    const size_t before = s->fired.size();
    for (int i = 0; i < 400; ++i) {
        cycleAll();
        rig.cycle();
    }
    EXPECT_GT(s->fired.size(), before);
    EXPECT_TRUE(rig.take().empty());
}

} // namespace
} // namespace ostrel_nseq_test
