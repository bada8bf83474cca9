// MonoNote's pad-grid pages through the real grid manager and the classic grid dispatch, both
// in the engine domain of the test, with the device's output captured byte for byte: the EDIT
// page drawn as a frame equals its hand-drawn grid, a press sets the step and lights the column
// the page predicts, a running sequence sends one column per step (no full-grid flood), and a
// manager that goes leaves no pointer in the module.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "plat/MidiOutputPort.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <vector>

namespace ostrel_mono_test {
namespace {

using Bytes = std::vector<uint8_t>;
using ostrel_event::MidiEvent;
using ostrel_model::GridControllerSpec;
using ostrel_model::GridRemoteDispatch;
using ostrel_model::GridRemoteManager;

// Appends every message end to end with no separators and drops the timestamp, so the tests either
// compare exact byte runs or walk the bytes in threes.
class CapturePort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* data, uint32_t length, uint64_t) override { bytes.insert(bytes.end(), data, data + length); }
    Bytes bytes;
};

class MonoRealGridTest : public MonoNoteTest {
protected:
    // Set in the constructor because the base SetUp, which runs later, builds with this size.
    MonoRealGridTest() { bufferFrames = 64; }

    void SetUp() override
    {
        MonoNoteTest::SetUp();
        auto str = [this](const char* t) { return ostrel_base::String::create(mm, t); };
        // Both maps are retained here and stay alive until TearDown. The names used as keys below
        // must match those given to the spec, "Pads In" and "Pads Out".
        sources = ostrel_base::HashMap::create(mm, 0, 7);
        destinations = ostrel_base::HashMap::create(mm, 0, 7);
        sources->retain();
        destinations->retain();
        input = ostrel_model::MidiEndpoint::create(mm);
        input->setupForPort(str("Pads In"), "Pads In", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        out = ostrel_model::MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Pads Out"), "Pads Out", ostrel_model::MidiEndpoint::kDirOutput);
        out->initBuffers();
        // The endpoint is given the address of a fixture member, so TearDown takes it away again
        // before the fixture goes.
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
        GridControllerSpec* spec = GridControllerSpec::create(mm);
        spec->setName(str("Pads"));
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<GridRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        manager = dynamic_cast<GridRemoteManager*>(spec->createRemoteManager(mm, 0, nullptr, nullptr));
        manager->retain();
        dispatch->retain();
        // The dispatch is handed a reference built from the manager's entity id, not the manager's
        // pointer.
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        // One cycle runs before the test body, so start-up bytes may already be captured. A test
        // that compares output calls take() first.
        gridCycle();
    }
    void TearDown() override
    {
        // One test shuts the manager down itself, so this is skipped when the manager is no longer
        // enabled.
        if (manager->isEnabled())
            manager->shutdown();
        manager->release();
        dispatch->shutdown();
        // Done before the maps are emptied, because the fixture holds no reference of its own to
        // the endpoint.
        out->setOutputPort(nullptr);
        dispatch->release();
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        MonoNoteTest::TearDown();
    }
    void gridCycle()
    {
        // The manager is serviced before the dispatch, and the tests read the output after a
        // single call, so they rely on both having run.
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    void play(MidiEvent* e)
    {
        // An event the dispatch does not accept is dropped without a sign; a test notices only
        // through the missing effect.
        if (dispatch->acceptsMidiEvent(input, e))
            dispatch->handleMidiEvent(input, e);
    }
    void pad(uint32_t row, uint32_t col, bool on)
    {
        // Rows are 16 notes apart, so row 3, column 2 is note 50. A release is a note-on with
        // velocity 0, not a note-off.
        play(MidiEvent::createNoteOn(mm, 0, float(16 * row + col), on ? 1.0f : 0.0f));
    }
    // The module shown in rack edit (User 2), its first frame sent.
    MonoNote* edited()
    {
        MonoNote* m = makeMono(0.5f);
        m->setIntParam(M::kClockDiv, 12);
        // The module is selected before the button goes down and up, and gridCycle then sends the
        // page. Those bytes stay captured until the caller takes them.
        manager->selectModule(m);
        play(MidiEvent::createControlChange(mm, 0, 110, 1.0f));
        play(MidiEvent::createControlChange(mm, 0, 110, 0.0f));
        gridCycle();
        return m;
    }
    Bytes take()
    {
        Bytes b;
        // Swapping with an empty vector also clears the port, so each call returns just what was
        // sent since the last one.
        b.swap(port.bytes);
        return b;
    }
    // The classic pad bytes of a page: two LEDs a message on channel 3.
    static Bytes framePads(const ostrel_grid_test::GridPads& pads)
    {
        // 64 pads make 32 messages of three bytes, 96 bytes in all, in the order of the array.
        Bytes b;
        for (uint32_t i = 0; i < 64; i += 2)
            b.insert(b.end(), {0x92, uint8_t(pads[i]), uint8_t(pads[i + 1])});
        return b;
    }
    // A column's bytes: one note-on a pad.
    static Bytes columnBytes(uint8_t col, const std::vector<uint8_t>& colours)
    {
        Bytes b;
        // The first colour belongs to row 0. In column 2 the fourth colour, row 3, becomes 0x90,
        // 50, colour.
        for (uint8_t r = 0; r < colours.size(); ++r)
            b.insert(b.end(), {0x90, uint8_t(16 * r + col), colours[r]});
        return b;
    }

    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    ostrel_model::MidiEndpoint* input = nullptr;
    ostrel_model::MidiOutputEndpoint* out = nullptr;
    CapturePort port;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
};

TEST_F(MonoRealGridTest, EditPageFrameMatchesItsHandDrawnGrid)
{
    take();
    MonoNote* m = makeMono(0.5f);
    m->setIntParam(M::kClockDiv, 12);
    const float values[8] = {0, 7, 4, 13, -1, -49, 6, 2};
    const float glides[8] = {0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f, 0.6f};
    for (int32_t s = 0; s < 8; ++s) {
        m->setIndexedFloatParam(M::kStepValue, uint32_t(s), values[s]);
        m->setIndexedFloatParam(M::kPitchGlide, uint32_t(s), glides[s]);
    }
    // Step 7 keeps its value of 2 but has no gate, so the drawn page includes a step with zero
    // gate length.
    m->setIndexedFloatParam(M::kGateLen, 7, 0.0f);
    m->setIntParam(M::kOctave, 5);
    m->setIntParam(M::kKey, 3);
    manager->selectModule(m);
    play(MidiEvent::createControlChange(mm, 0, 110, 1.0f));
    play(MidiEvent::createControlChange(mm, 0, 110, 0.0f));
    // Drops whatever the button press itself sent, leaving the bytes of the next grid cycle.
    take();
    gridCycle();
    const auto golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/mononote_pages.txt"));
    ASSERT_TRUE(golden.count("edit"));
    const Bytes all = take();
    const Bytes pads = framePads(golden.at("edit"));
    // Eight more three-byte messages, 24 bytes, follow the pads. With fewer than 96 + 24 = 120
    // bytes the iterators below would point before the start.
    ASSERT_GE(all.size(), pads.size() + 4 * 3 + 4 * 3);
    EXPECT_EQ(pads, Bytes(all.end() - 24 - long(pads.size()), all.end() - 24));
}

TEST_F(MonoRealGridTest, EditPressSetsTheStepAndLightsItsColumn)
{
    MonoNote* m = edited();
    // With the gate at zero, the first press has to restore 0.5 as well as set the value.
    m->setIndexedFloatParam(M::kGateLen, 2, 0.0f);
    take();
    pad(3, 2, true);
    pad(3, 2, false);
    gridCycle();
    EXPECT_EQ(7.0f, m->getIndexedFloatParam(M::kStepValue, 2));
    EXPECT_EQ(0.5f, m->getIndexedFloatParam(M::kGateLen, 2));
    // Exact equality also proves that nothing else was sent: eight messages, 24 bytes, with row 3
    // now 60.
    EXPECT_EQ(columnBytes(2, {63, 12, 12, 60, 12, 12, 12, 12}), take());
    // The same pad again, now lit, mutes the step, and row 3 falls back from 60 to 12.
    pad(3, 2, true);
    pad(3, 2, false);
    gridCycle();
    EXPECT_EQ(1, m->getIndexedIntParam(M::kMuteStep, 2));
    EXPECT_EQ(columnBytes(2, {63, 12, 12, 12, 12, 12, 12, 12}), take());
}

TEST_F(MonoRealGridTest, ARunningSequenceSendsColumnsNotFrames)
{
    // Counted time, 64 frames a cycle at 48 kHz: the manager's busy spell (50 ms after its last
    // message) holds back the step redraws that come too soon.
    uint64_t now = 1'000'000'000;
    // The manager is given the variable's address, so adding to it in the loop moves the manager's
    // time.
    manager->useCountedTime(&now);
    MonoNote* m = edited();
    // Removes the first full page, whose 0x92 messages would otherwise be counted as a flood.
    take();
    start();
    uint32_t frames = 0, columnNotes = 0;
    for (int i = 0; i < 400; ++i) {
        // 64 / 48000 s in nanoseconds. The 400 cycles span about 533 ms, and a 50 ms spell lasts
        // about 38 of them.
        now += 1'333'333;
        cycle();
        gridCycle();
        const Bytes b = take();
        for (size_t k = 0; k + 2 < b.size(); k += 3) {
            if (b[k] == 0x92)
                ++frames;
            else if (b[k] == 0x90)
                ++columnNotes;
        }
    }
    (void)m;
    EXPECT_EQ(0u, frames) << "no full-grid flood";
    // Without this the check for whole columns would also pass on no output at all, since 0 % 8 is
    // 0.
    EXPECT_GT(columnNotes, 0u);
    EXPECT_EQ(0u, columnNotes % 8) << "whole columns of eight";
}

TEST_F(MonoRealGridTest, ALeavingManagerLeavesNoPointerInTheModule)
{
    MonoNote* m = edited();
    // Fetched while the manager is still attached, because the lookup goes by manager; the same
    // object is then read again after the shutdown.
    ostrel_model::ModuleRemoteInfo* info = m->getModuleRemoteInfo(manager);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(manager, info->getRemoteManager());
    manager->shutdown();
    EXPECT_EQ(nullptr, info->getRemoteManager());
}

} // namespace
} // namespace ostrel_mono_test
