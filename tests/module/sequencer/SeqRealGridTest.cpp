// The gate and control sequencers' pad-grid pages through the real grid manager and the
// classic grid dispatch, the device's output captured byte for byte: the edit page shown in
// rack edit is the frame its hand-drawn grid predicts, a press sets the step and lights the
// column the page's table gives, a running sequencer sends columns and never a full frame,
// and a manager that goes leaves no pointer in the module.

#include "module/sequencer/SeqFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "module/sequencer/ControlSeq.h"
#include "plat/MidiOutputPort.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace ostrel_seq_test {
namespace {

using SeqRealBytes = std::vector<uint8_t>;
using ostrel_event::MidiEvent;
using ostrel_model::GridControllerSpec;
using ostrel_model::GridRemoteDispatch;
using ostrel_model::GridRemoteManager;
using ostrel_module::ControlSeq;

// Appends each message to one flat vector and ignores the timestamp. Message boundaries are not
// kept, so the helpers below cut the stream back into groups of three bytes.
class SeqRealCapture : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* data, uint32_t length, uint64_t) override { bytes.insert(bytes.end(), data, data + length); }
    SeqRealBytes bytes;
};

// The 64 pads of a "page P section S" block of a golden file.
ostrel_grid_test::GridPads seqRealPage(const std::string& path, const std::string& head)
{
    // The pads start at zero. If the file does not open or no line equals `head` exactly, all 64
    // stay zero and nothing is reported here.
    ostrel_grid_test::GridPads pads{};
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line == head) {
            // The numbers are separated by whitespace and taken in file order, so index 8 * row +
            // column follows from eight numbers a line.
            for (uint32_t i = 0; i < 64; ++i)
                in >> pads[i];
            break;
        }
    return pads;
}

class SeqRealGridTest : public SeqTest {
protected:
    // Set in the constructor so that the buffer size is in place before SeqTest::SetUp runs.
    SeqRealGridTest() { bufferFrames = 64; }

    void SetUp() override
    {
        SeqTest::SetUp();
        auto str = [this](const char* t) { return ostrel_base::String::create(mm, t); };
        sources = ostrel_base::HashMap::create(mm, 0, 7);
        destinations = ostrel_base::HashMap::create(mm, 0, 7);
        // The fixture keeps these maps in plain pointers for the whole test, so it takes its own
        // reference here and gives it back in TearDown.
        sources->retain();
        destinations->retain();
        input = ostrel_model::MidiEndpoint::create(mm);
        input->setupForPort(str("Pads In"), "Pads In", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        out = ostrel_model::MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Pads Out"), "Pads Out", ostrel_model::MidiEndpoint::kDirOutput);
        out->initBuffers();
        // From here on whatever the endpoint sends lands in `port.bytes`.
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
        GridControllerSpec* spec = GridControllerSpec::create(mm);
        spec->setName(str("Pads"));
        // The names tie the pieces together: the spec finds its endpoints in the two maps under
        // the same strings they were stored with, so a changed name must change in both places.
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<GridRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        manager = dynamic_cast<GridRemoteManager*>(spec->createRemoteManager(mm, 0, nullptr, nullptr));
        manager->retain();
        dispatch->retain();
        // The dispatch is given the manager by entity id, not by pointer, so the manager has to
        // exist first.
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        gridCycle();
    }
    void TearDown() override
    {
        // A test may already have shut the manager down, as the last one here does; the check
        // keeps this from happening twice.
        if (manager->isEnabled())
            manager->shutdown();
        manager->release();
        dispatch->shutdown();
        // `port` is a member of this fixture, so the endpoint has to drop its pointer before the
        // fixture goes.
        out->setOutputPort(nullptr);
        dispatch->release();
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        SeqTest::TearDown();
    }
    void gridCycle()
    {
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    // An event the dispatch does not accept is dropped without a word; a test would notice only by
    // the bytes or the step value that fail to change.
    void play(MidiEvent* e)
    {
        if (dispatch->acceptsMidiEvent(input, e))
            dispatch->handleMidiEvent(input, e);
    }
    // The pad at row 2, column 2 is note 16 * 2 + 2 = 34. The release is a note-on with velocity
    // 0, and both halves are handled before the one grid cycle that follows.
    void tap(uint32_t row, uint32_t col)
    {
        play(MidiEvent::createNoteOn(mm, 0, float(16 * row + col), 1.0f));
        play(MidiEvent::createNoteOn(mm, 0, float(16 * row + col), 0.0f));
        gridCycle();
    }
    // `m` in rack edit (User 1 then User 2: User 2 alone redraws nothing while in rack edit),
    // its first frame sent.
    void edit(ostrel_model::Module* m)
    {
        manager->selectModule(m);
        play(MidiEvent::createControlChange(mm, 0, 109, 1.0f));
        play(MidiEvent::createControlChange(mm, 0, 109, 0.0f));
        gridCycle();
        play(MidiEvent::createControlChange(mm, 0, 110, 1.0f));
        play(MidiEvent::createControlChange(mm, 0, 110, 0.0f));
        gridCycle();
    }
    // Swapping hands over the bytes and leaves the capture empty, so a call whose result is
    // ignored serves to discard everything sent so far.
    SeqRealBytes take()
    {
        SeqRealBytes b;
        b.swap(port.bytes);
        return b;
    }
    // The classic pad bytes of a page: two LEDs a message on channel 3.
    static SeqRealBytes framePads(const ostrel_grid_test::GridPads& pads)
    {
        // 64 pads give 32 messages of three bytes, 96 bytes in all, in the order of the golden
        // page.
        SeqRealBytes b;
        for (uint32_t i = 0; i < 64; i += 2)
            b.insert(b.end(), {0x92, uint8_t(pads[i]), uint8_t(pads[i + 1])});
        return b;
    }
    // The pad part of the last frame sent (36 two-LED messages, then 4 top controllers).
    static SeqRealBytes lastFramePads(const SeqRealBytes& all)
    {
        // A frame is 36 * 3 + 4 * 3 = 120 bytes. The first 96 are the pads; the four remaining LED
        // messages and the controllers are cut off. This holds only if the frame is the last thing
        // that was sent. Fewer than 120 bytes give an empty result, which cannot equal a page.
        const size_t frame = 36 * 3 + 4 * 3;
        if (all.size() < frame)
            return {};
        return SeqRealBytes(all.end() - long(frame), all.end() - long(frame) + 32 * 3);
    }
    // One message per LED, from the top row down: column 2 is sent as notes 2, 18, 34 and so on,
    // in steps of 16.
    static SeqRealBytes columnBytes(uint8_t col, const std::vector<uint8_t>& colours)
    {
        SeqRealBytes b;
        for (uint8_t r = 0; r < colours.size(); ++r)
            b.insert(b.end(), {0x90, uint8_t(16 * r + col), colours[r]});
        return b;
    }
    // Frames (two-LED messages) and single LEDs among `b`.
    static void countMessages(const SeqRealBytes& b, uint32_t& frames, uint32_t& leds)
    {
        // The counts are added to what the caller passes in, so they can run over many calls and
        // must start at zero. Other status bytes, such as controllers, are stepped over.
        for (size_t k = 0; k + 2 < b.size(); k += 3) {
            if (b[k] == 0x92)
                ++frames;
            else if (b[k] == 0x90)
                ++leds;
        }
    }
    // These settings are the ones the golden page was drawn for: range 2 to 13, with the skipped
    // steps 5 and 9 inside it. Changing a value here means changing the page in gateseq_pages.txt
    // too.
    GateSeq* goldenGateSeq()
    {
        GateSeq* g = makeGateSeq();
        const float values[16] = {1.0f, 0.9f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f,
                                  0.0f, 0.8f, 0.3f,  0.05f,  1.0f, 0.6f,   0.2f,  0.5f};
        for (int32_t s = 0; s < 16; ++s)
            g->setIndexedFloatParam(Sequencer::kStepValue, uint32_t(s), values[s]);
        set(g, Sequencer::kStartStep, 2);
        set(g, Sequencer::kEndStep, 13);
        g->setIndexedIntParam(Sequencer::kStepSkipValue, 5, 1);
        g->setIndexedIntParam(Sequencer::kStepSkipValue, 9, 1);
        set(g, Sequencer::kDirection, 2);
        set(g, Sequencer::kClockDiv, 12);
        return g;
    }
    // The values run from 1 down to -1, the span that the "page ranged" block and the press test
    // below both count on.
    ControlSeq* rangedControlSeq()
    {
        ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, ControlSeq::kRefStr));
        ControlSeq* c = setUp(ControlSeq::create(mm), meta, "Ctl");
        set(c, ControlSeq::kRange, 4);
        set(c, ControlSeq::kClockDiv, 12);
        const float values[8] = {1.0f, 0.6f, 0.25f, 0.1f, 0.0f, -0.1f, -0.75f, -1.0f};
        for (uint32_t s = 0; s < 8; ++s)
            c->setIndexedFloatParam(ControlSeq::kStepValue, s, values[s]);
        return c;
    }

    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    ostrel_model::MidiEndpoint* input = nullptr;
    ostrel_model::MidiOutputEndpoint* out = nullptr;
    SeqRealCapture port;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
};

TEST_F(SeqRealGridTest, EditPagesAreTheFramesTheirHandDrawnGridsPredict)
{
    GateSeq* g = goldenGateSeq();
    // Drops what was sent before the edit page is opened.
    take();
    edit(g);
    EXPECT_EQ(framePads(seqRealPage(ostrel_test::sourcePath("tests/data/grid/gateseq_pages.txt"), "page 0 section 0")),
              lastFramePads(take()))
        << "gate sequencer";
    ControlSeq* c = rangedControlSeq();
    edit(c);
    EXPECT_EQ(framePads(seqRealPage(ostrel_test::sourcePath("tests/data/grid/controlseq_pages.txt"), "page ranged")),
              lastFramePads(take()))
        << "control sequencer";
}

TEST_F(SeqRealGridTest, APressSetsTheStepAndLightsTheColumnThePageGives)
{
    // Gate edit: row 2 sets 0.75 and draws a bar (dim green) from row 2 down.
    GateSeq* g = makeGateSeq();
    // Starts away from 0.75, so the value read after the tap can only come from the press.
    g->setIndexedFloatParam(Sequencer::kStepValue, 2, 0.3f);
    edit(g);
    // The frame drawn on entering edit is discarded; what the next take() returns is the answer to
    // the tap alone.
    take();
    tap(2, 2);
    EXPECT_FLOAT_EQ(0.75f, g->getIndexedFloatParam(Sequencer::kStepValue, 2));
    // Exactly eight messages, 24 bytes: rows 0 and 1 show 12, rows 2 to 7 show 28. A full frame or
    // a second column would make the comparison fail.
    EXPECT_EQ(columnBytes(2, {12, 12, 28, 28, 28, 28, 28, 28}), take());

    // Control edit over -1..1: row 5 sets -0.5, one amber pad in its column.
    ControlSeq* c = rangedControlSeq();
    // Moves step 1 off its 0.6 to a value that is not the expected -0.5 either.
    c->setIndexedFloatParam(ControlSeq::kStepValue, 1, 0.25f);
    edit(c);
    take();
    tap(5, 1);
    EXPECT_FLOAT_EQ(-0.5f, c->getIndexedFloatParam(ControlSeq::kStepValue, 1));
    EXPECT_EQ(columnBytes(1, {12, 12, 12, 12, 12, 63, 12, 12}), take());
}

TEST_F(SeqRealGridTest, RunningSequencersSendColumnsNotFrames)
{
    uint64_t now = 1'000'000'000;
    // The manager reads its time from this variable, which the loop advances by hand, so the
    // result does not depend on how fast the machine runs.
    manager->useCountedTime(&now);
    // Both are created before playback starts, so each is already running when its page is opened.
    ostrel_model::Module* shown[2] = {goldenGateSeq(), rangedControlSeq()};
    startPlaying();
    for (int which = 0; which < 2; ++which) {
        edit(shown[which]);
        // Opening the page does send a full frame; it has to go before counting begins, or
        // `frames` would not be 0.
        take();
        uint32_t frames = 0, leds = 0;
        for (int i = 0; i < 400; ++i) {
            now += 1'333'333;
            cycleAll();
            gridCycle();
            countMessages(take(), frames, leds);
        }
        EXPECT_EQ(0u, frames) << which << ": no full-grid flood";
        EXPECT_GT(leds, 0u) << which;
        // Counted over all 400 passes, so a column split between passes would still add up, but a
        // lone LED would not.
        EXPECT_EQ(0u, leds % 8) << which << ": whole columns of eight";
    }
}

TEST_F(SeqRealGridTest, ALeavingManagerLeavesNoPointerInTheModules)
{
    // The gate sequencer edited, then the control sequencer: each held the manager while shown.
    GateSeq* g = makeGateSeq();
    edit(g);
    // This pointer is kept while the control sequencer is shown, so that the check after the
    // shutdown covers a module that is no longer on the grid as well as the one that is.
    ostrel_model::ModuleRemoteInfo* gi = g->getModuleRemoteInfo(manager);
    ASSERT_NE(nullptr, gi);
    EXPECT_EQ(manager, gi->getRemoteManager());
    ControlSeq* c = rangedControlSeq();
    edit(c);
    ostrel_model::ModuleRemoteInfo* ci = c->getModuleRemoteInfo(manager);
    ASSERT_NE(nullptr, ci);
    EXPECT_EQ(manager, ci->getRemoteManager());
    manager->shutdown();
    EXPECT_EQ(nullptr, gi->getRemoteManager());
    EXPECT_EQ(nullptr, ci->getRemoteManager());
}

} // namespace
} // namespace ostrel_seq_test
