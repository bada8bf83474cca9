// MIDI direct ports: the endpoints they hold, and the hand-over of a cycle's MIDI to the
// device, frame by frame, each frame stamped with its own host time.

#include "model/framework/PortFixture.h"

#include "base/String.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/MidiEndpoint.h"
#include "plat/MidiOutputPort.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_model_test {

using ostrel_event::MidiEvent;
using ostrel_model::MidiDirectPort;
using ostrel_model::MidiEndpoint;
using ostrel_model::MidiOutputEndpoint;

namespace {

// What the device got: the first three bytes of each message and its time. Kept in place
// (no heap) so the render path can be counted with it.
struct Sent {
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + length); }
    uint8_t data[3];
    uint32_t length;
    uint64_t time;
};

class SendingPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) override
    {
        Sent s{{0, 0, 0}, length < 3 ? length : 3, hostTimeNs};
        for (uint32_t i = 0; i < s.length; ++i)
            s.data[i] = bytes[i];
        sent.push_back(s);
    }
    std::vector<Sent> sent;
};

} // namespace

class MidiDirectPortTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
        ostrel_model::AudioTimeStamp stamp;
        stamp.hostTime = kCycleStart;
        stamp.flags = ostrel_model::AudioTimeStamp::kHostTimeValid;
        ctx->beginCycle(stamp);
        ctx->setCycleFrames(kFrames);
        logs.take();
    }

    MidiDirectPort* direct(uint32_t direction, int32_t index)
    {
        MidiDirectPort* p = keep(MidiDirectPort::create(mm(), PortKey::make(1, direction, index, -1),
                                                        meta(1, direction, 1, "Synth"), bay, ctx));
        bay->ports.push_back(p);
        return p;
    }

    MidiOutputEndpoint* sender(SendingPort* port)
    {
        MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
        out->setName(ostrel_base::String::create(mm(), "Synth"));
        out->setDirection(MidiEndpoint::kDirOutput);
        out->setOutputPort(port);
        out->initBuffers();
        return out;
    }

    static constexpr uint64_t kCycleStart = 5'000'000;
};

TEST_F(MidiDirectPortTest, InputOfThePatchbaySendsEachFrameAtItsOwnTime)
{
    SendingPort device;
    MidiDirectPort* toDevice = direct(Port::kDirInput, 0);
    toDevice->setMidiOutputEndpoint(sender(&device));
    Port* source = port(1, 1, 0); // a module's MIDI output feeding the device
    toDevice->connectPorts(source->getPortKey());
    EXPECT_NE(std::string::npos, logs.take().find("MidiDirectPort: "));

    const uint64_t tick = ctx->hostTimeForCtlFrame(1) - ctx->hostTimeForCtlFrame(0);
    ASSERT_GT(tick, 0u);
    auto cycle = [&] {
        source->releaseMidiEvents(ctx);
        source->getMediaBuffer()->addMidiEvent(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
        source->getMediaBuffer()->addMidiEvent(0, MidiEvent::createNoteOn(mm(), 0, 64.0f, 1.0f));
        source->getMediaBuffer()->addMidiEvent(3, MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f));
        toDevice->postRender(ctx);
    };
    cycle();
    EXPECT_EQ("", logs.take());
    ASSERT_EQ(3u, device.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{0x90, 60, 127}), device.sent[0].bytes());
    EXPECT_EQ((std::vector<uint8_t>{0x90, 64, 127}), device.sent[1].bytes());
    EXPECT_EQ((std::vector<uint8_t>{0x80, 60, 0}), device.sent[2].bytes());
    EXPECT_EQ(kCycleStart, device.sent[0].time);
    EXPECT_EQ(kCycleStart, device.sent[1].time);
    EXPECT_EQ(kCycleStart + 3 * tick, device.sent[2].time);

    // Once its packet lists exist, a cycle of sending takes nothing from the heap.
    device.sent.clear();
    device.sent.reserve(16);
    ostrel_test::AllocCounter counter;
    toDevice->postRender(ctx);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(3u, device.sent.size()) << "the source still holds this cycle's events";
}

TEST_F(MidiDirectPortTest, OutputsOfThePatchbayAndUnboundPortsSendNothing)
{
    SendingPort device;
    MidiDirectPort* fromDevice = direct(Port::kDirOutput, 0);
    fromDevice->setMidiOutputEndpoint(sender(&device));
    fromDevice->getMediaBuffer()->addMidiEvent(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
    fromDevice->postRender(ctx);
    EXPECT_TRUE(device.sent.empty()) << "a device input's port carries MIDI in, not out";

    MidiDirectPort* unbound = direct(Port::kDirInput, 1);
    unbound->postRender(ctx);
    EXPECT_EQ(nullptr, unbound->getMidiOutputEndpoint());
}

TEST_F(MidiDirectPortTest, EndpointsAreHeldAndLogged)
{
    MidiDirectPort* p = direct(Port::kDirOutput, 2);
    EXPECT_EQ(nullptr, p->getMidiInputEndpoint());
    MidiEndpoint* keys = MidiEndpoint::create(mm());
    p->setMidiInputEndpoint(keys);
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("MidiDirectPort.setMidiInputEndpoint, old: "));
    EXPECT_NE(std::string::npos, log.find("... midiInEP: "));
    dom.drain();
    EXPECT_EQ(keys, p->getMidiInputEndpoint());
    EXPECT_EQ(1u, keys->getRefCount()) << "held by the port after the pool drained";
    p->setMidiInputEndpoint(nullptr);
    EXPECT_EQ(MidiDirectPort::kTypeCode, p->getTypeCode());
    EXPECT_EQ(nullptr, MidiDirectPort::cast(port(1, 1, 9)));
}

} // namespace ostrel_model_test
