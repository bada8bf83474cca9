// The keyboard module's pad keyboard through the real grid managers and dispatches: a
// velocity-sensitive Launchpad MK2 pad plays the key at the pad's own velocity and lights it
// red, byte for byte; the classic Launchpad, whose pads carry no usable velocity, plays at the
// keyboard's base velocity.

#include "module/midi/ProcFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "module/midi/Keyboard.h"
#include "plat/MidiOutputPort.h"

#include <string>
#include <vector>

namespace ostrel_proc_test::keyboard_grid {
namespace {

using ostrel_model::GridControllerSpec;
using ostrel_model::GridRemoteDispatch;
using ostrel_model::GridRemoteManager;
using ostrel_module::Keyboard;
using KbBytes = std::vector<uint8_t>;

class KbGridCapture : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* data, uint32_t length, uint64_t) override { bytes.insert(bytes.end(), data, data + length); }
    KbBytes bytes;
};

class KeyboardRealGridTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        k = make<Keyboard>();
        wireMidi(k);
        sources = ostrel_base::HashMap::create(mm(), 0, 7);
        destinations = ostrel_base::HashMap::create(mm(), 0, 7);
        sources->retain();
        destinations->retain();
        input = ostrel_model::MidiEndpoint::create(mm());
        input->setupForPort(str("Pads In"), "Pads In", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        out = ostrel_model::MidiOutputEndpoint::create(mm());
        out->setupForPort(str("Pads Out"), "Pads Out", ostrel_model::MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
    }
    void TearDown() override
    {
        if (manager) {
            if (manager->isEnabled())
                manager->shutdown();
            manager->release();
            dispatch->shutdown();
            dispatch->release();
        }
        out->setOutputPort(nullptr);
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        ProcTest::TearDown();
    }
    ostrel_base::String* str(const char* t) { return ostrel_base::String::create(mm(), t); }
    // The device's set-up of class T, its dispatch and manager, the keyboard in rack edit.
    template <class T>
    void editOn()
    {
        GridControllerSpec* spec = T::create(mm());
        spec->setName(str("Pads"));
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<GridRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        manager = dynamic_cast<GridRemoteManager*>(spec->createRemoteManager(mm(), 0, nullptr, nullptr));
        ASSERT_TRUE(dispatch && manager);
        manager->retain();
        dispatch->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm(), manager->getEntityId()));
        gridCycle();
        manager->selectModule(k);
        tapCc(110);
        port.bytes.clear();
    }
    void gridCycle()
    {
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    void play(MidiEvent* e)
    {
        if (dispatch->acceptsMidiEvent(input, e))
            dispatch->handleMidiEvent(input, e);
        gridCycle();
    }
    void tapCc(uint32_t number)
    {
        play(MidiEvent::createControlChange(mm(), 0, number, 1.0f));
        play(MidiEvent::createControlChange(mm(), 0, number, 0.0f));
    }
    // What the keyboard sends in one cycle.
    std::vector<std::string> render()
    {
        clearMidi();
        cycle({k});
        return sent();
    }
    static float velocityOf(const std::string& line) { return std::stof(line.substr(line.rfind('/') + 1)); }

    Keyboard* k = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    ostrel_model::MidiEndpoint* input = nullptr;
    ostrel_model::MidiOutputEndpoint* out = nullptr;
    KbGridCapture port;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
};

TEST_F(KeyboardRealGridTest, AnMk2PadPlaysTheKeyAtItsOwnVelocity)
{
    editOn<ostrel_model::Lpad2ControllerSpec>();
    // Pad (3, 0) is middle C; on the MK2 it is note 10 x (7 - 3) + 0 + 11 = 51.
    const struct {
        uint8_t velocity;
    } presses[] = {{40}, {127}, {1}};
    for (const auto& p : presses) {
        play(MidiEvent::createNoteOn(mm(), 0, 51.0f, float(p.velocity) / 127.0f));
        const std::vector<std::string> on = render();
        ASSERT_EQ(1u, on.size()) << int(p.velocity);
        EXPECT_EQ(0u, on[0].find("0:on/0/60/")) << on[0];
        EXPECT_NEAR(float(p.velocity) / 127.0f, velocityOf(on[0]), 1e-3f) << on[0];
        // The pressed pad lights red (palette 5) where it is.
        EXPECT_EQ((KbBytes{0x90, 51, 5}), port.bytes) << int(p.velocity);
        port.bytes.clear();
        play(MidiEvent::createNoteOn(mm(), 0, 51.0f, 0.0f));
        const std::vector<std::string> off = render();
        ASSERT_EQ(1u, off.size());
        EXPECT_EQ(0u, off[0].find("0:off/0/60/")) << off[0];
        port.bytes.clear();
    }
}

TEST_F(KeyboardRealGridTest, AClassicPadPlaysAtTheBaseVelocity)
{
    editOn<GridControllerSpec>();
    // Pad (3, 0) is note 48 on the classic layout; its velocity byte is not a touch.
    play(MidiEvent::createNoteOn(mm(), 0, 48.0f, 40.0f / 127.0f));
    const std::vector<std::string> on = render();
    ASSERT_EQ(1u, on.size());
    EXPECT_EQ(0u, on[0].find("0:on/0/60/")) << on[0];
    EXPECT_FLOAT_EQ(k->getFloatParam(Keyboard::kVelBase), velocityOf(on[0]));
    EXPECT_EQ((KbBytes{0x90, 48, 15}), port.bytes);
}

TEST_F(KeyboardRealGridTest, APushPadPlaysTheKeyAtItsOwnVelocity)
{
    editOn<ostrel_model::PushControllerSpec>();
    // Pad (3, 0) is middle C; on the Push it is note 92 - 8 x 3 + 0 = 68. A touch of exactly
    // one half reaches the keyboard as one half.
    play(MidiEvent::createNoteOn(mm(), 0, 68.0f, 0.5f));
    const std::vector<std::string> on = render();
    ASSERT_EQ(1u, on.size());
    EXPECT_EQ(0u, on[0].find("0:on/0/60/")) << on[0];
    EXPECT_FLOAT_EQ(0.5f, velocityOf(on[0])) << on[0];
    // The pressed pad lights red full (Push palette 5).
    EXPECT_EQ((KbBytes{0x90, 68, 5}), port.bytes);
    port.bytes.clear();
    play(MidiEvent::createNoteOn(mm(), 0, 68.0f, 0.0f));
    const std::vector<std::string> off = render();
    ASSERT_EQ(1u, off.size());
    EXPECT_EQ(0u, off[0].find("0:off/0/60/")) << off[0];
}

} // namespace
} // namespace ostrel_proc_test::keyboard_grid
