// The drum sequencer's pad-grid edit page through the real grid manager and the classic grid
// dispatch, the device's output captured byte for byte: the page sent is its hand-drawn grid,
// a press sets the hit and lights the pad that grid predicts, a running sequencer sends the
// pads of its steps and never a full frame, 1000 cycles of presses, redraws and steps take
// nothing from the general heap, and a set-up that goes while the page is shown
// leaves no manager pointer in the module.

#include "module/sequencer/DrumSeqFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/RealGridRig.h"
#include "support/AllocCounter.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

namespace ostrel_drum_test {
namespace {

using ostrel_seq_test::RealGridRig;

class DrumSeqRealGridTest : public DrumSeqTest {
protected:
    DrumSeqRealGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        DrumSeqTest::SetUp();
        rig.open(mm);
    }
    void TearDown() override
    {
        rig.close();
        DrumSeqTest::TearDown();
    }
    // The pattern the hand-drawn pages were drawn from (drumseq_pages.txt).
    DrumSeq* goldenDrums()
    {
        DrumSeq* d = makeDrum(0.5f);
        d->setIntParam(D::kClockDiv, 12);
        for (uint32_t t = 0; t < D::kTracks; ++t)
            setTrack(d, t, 36 + int32_t(t));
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
        return d;
    }
    void showEdit(DrumSeq* d)
    {
        rig.edit(d);
        d->setPage(rig.manager, D::kPageEdit);
        d->pageChanged(rig.manager);
        rig.redraw();
    }
    ostrel_grid_test::GridPads golden(const char* page)
    {
        return ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/drumseq_pages.txt")).at(page);
    }

    RealGridRig rig;
};

TEST_F(DrumSeqRealGridTest, APressLightsThePadOfTheHandDrawnPage)
{
    DrumSeq* d = goldenDrums();
    d->setFloatParam(D::kDefaultVelocity, 0.3f);
    hit(d, 2, 5, 0.0f);
    showEdit(d);
    rig.take();
    // Pad (4, 5): track 2, step 5, the hit set at Default Velocity and lit dim amber.
    rig.tap(4, 5);
    EXPECT_FLOAT_EQ(0.3f, value(d, 2, 5));
    const ostrel_grid_test::GridPads edit0 = golden("edit0");
    EXPECT_EQ(RealGridRig::ledBytes(4, 5, uint8_t(edit0[4 * 8 + 5])), rig.take());
    rig.redraw();
    const auto sent = RealGridRig::lastFramePads(rig.take());
    EXPECT_EQ(ostrel_grid_test::showGrid(edit0), ostrel_grid_test::showGrid(RealGridRig::padsOf(sent)));
    EXPECT_EQ(RealGridRig::framePads(edit0), sent);
}

TEST_F(DrumSeqRealGridTest, ARunningSequencerSendsItsStepsPadsNotFrames)
{
    DrumSeq* d = goldenDrums();
    d->setIntParam(D::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    showEdit(d);
    rig.take();
    start();
    const RealGridRig::Traffic t = rig.run(1200, d, [this] { cycle(); });
    EXPECT_GE(t.steps, 8u);
    EXPECT_EQ(0u, t.frames) << "no full-grid flood";
    EXPECT_GT(t.leds, 0u);
    EXPECT_EQ(0u, t.leds % 4) << "the four tracks of a step";
    EXPECT_LE(t.most, 16u) << "a step at most repaints the step it leaves and the one it lights";
    EXPECT_LE(t.leds, 16u * t.steps);
    EXPECT_EQ(0u, t.stray) << "only the columns of the step left and the step entered";
}

TEST_F(DrumSeqRealGridTest, PressesRedrawsAndStepsMakeNoHeapCall)
{
    DrumSeq* d = goldenDrums();
    showEdit(d);
    start();
    rig.run(50, d, [this] { cycle(); });
    // The capture keeps its bytes in a vector of its own: room made before the count.
    rig.port.bytes.clear();
    rig.port.bytes.reserve(1 << 22);
    uint64_t bytes = 0;
    ostrel_test::AllocCounts counts;
    for (int k = 0; k < 1000; ++k) {
        rig.countedNow += 1'333'333;
        counts += countedRender(d);
        d->getPortById(D::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
        ostrel_test::AllocCounter counter;
        if (k % 10 == 3) // a press, and ten cycles later its release
            rig.pad(uint32_t(k / 20) % 8, uint32_t(k / 160) % 8, k % 20 == 3 ? 1.0f : 0.0f);
        if (k % 100 == 50)
            rig.manager->requestFullRedraw();
        rig.cycle();
        engine->drainAutoreleasePool();
        counts += counter.counts();
        bytes += rig.port.bytes.size();
        rig.port.bytes.clear();
    }
    EXPECT_GT(bytes, 10u * 3u * 40u) << "the redraws and steps reached the device";
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.heap()) << counts.describe();
    }
}

TEST_F(DrumSeqRealGridTest, ASetUpThatGoesWhileThePageIsShownLeavesNoManagerInTheModule)
{
    DrumSeq* d = goldenDrums();
    d->setIntParam(D::kClockDiv, 6); // quarter-beat steps, longer than the busy spell
    showEdit(d);
    ostrel_model::ModuleRemoteInfo* info = d->getModuleRemoteInfo(rig.manager);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(rig.manager, info->getRemoteManager());
    start();
    rig.run(50, d, [this] { cycle(); });
    rig.dropManager();
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(0u, info->isActive());
    const size_t before = ofType(d, MidiEvent::kNoteOn).size();
    for (int i = 0; i < 400; ++i) {
        cycle();
        rig.cycle();
    }
    EXPECT_GT(ofType(d, MidiEvent::kNoteOn).size(), before);
    EXPECT_TRUE(rig.take().empty());
}

} // namespace
} // namespace ostrel_drum_test
