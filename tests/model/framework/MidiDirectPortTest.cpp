// MIDI direct ports: the endpoints they hold, and the hand-over of a cycle's MIDI to the
// device, frame by frame, each frame stamped with its own host time.

#include "model/framework/PortFixture.h"

#include "base/String.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/MidiEndpoint.h"
#include "plat/MidiOutputPort.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <utility>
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

    // The device port fed by three module outputs, connected in the order of `sources`.
    MidiDirectPort* deviceFedByThree(SendingPort& device, Port* (&sources)[3])
    {
        MidiDirectPort* toDevice = direct(Port::kDirInput, 0);
        toDevice->setMidiOutputEndpoint(sender(&device));
        sources[0] = port(1, 1, 0);
        sources[1] = port(1, 1, 1);
        sources[2] = port(1, 1, 2);
        for (Port* s : sources)
            toDevice->connectPorts(s->getPortKey());
        logs.take(); // the set-up's lines
        return toDevice;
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

// The device port sums every module output feeding it: each control frame goes out as the
// first source's events of the frame, then the second's, and so on, at the frame's time, with
// no event made for the sum and nothing taken from the heap.
TEST_F(MidiDirectPortTest, SeveralSourcesGoOutFrameByFrameInConnectionOrder)
{
    SendingPort device;
    Port* sources[3];
    MidiDirectPort* toDevice = deviceFedByThree(device, sources);
    const uint64_t tick = ctx->hostTimeForCtlFrame(1) - ctx->hostTimeForCtlFrame(0);
    // (source, frame, note), added in this order.
    const int adds[][3] = {{2, 0, 70}, {0, 0, 50}, {1, 5, 61}, {0, 5, 51}, {0, 0, 52}, {2, 5, 71}, {1, 0, 60}};
    auto cycle = [&] {
        toDevice->releaseMidiEvents(ctx);
        for (Port* s : sources)
            s->releaseMidiEvents(ctx);
        for (const auto& a : adds)
            sources[a[0]]->getMediaBuffer()->addMidiEvent(uint32_t(a[1]),
                                                          MidiEvent::createNoteOn(mm(), 0, float(a[2]), 1.0f));
        toDevice->postRender(ctx);
    };
    cycle();
    const std::vector<std::pair<int, uint64_t>> expected = {
        {50, kCycleStart}, {52, kCycleStart}, {60, kCycleStart}, {70, kCycleStart},
        {51, kCycleStart + 5 * tick}, {61, kCycleStart + 5 * tick}, {71, kCycleStart + 5 * tick}};
    auto sent = [&] {
        std::vector<std::pair<int, uint64_t>> seen;
        for (const Sent& m : device.sent)
            seen.emplace_back(int(m.data[1]), m.time);
        return seen;
    };
    EXPECT_EQ(expected, sent());
    EXPECT_EQ("", logs.take());

    // The events were the sources' own: the device port's buffer holds none of its own.
    EXPECT_EQ(nullptr, toDevice->getMediaBuffer()->getFirstEvent(0));

    device.sent.clear();
    device.sent.reserve(16);
    dom.drain();
    ostrel_test::AllocCounter counter;
    toDevice->releaseMidiEvents(ctx);
    toDevice->postRender(ctx);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(expected, sent()) << "the sources still hold this cycle's events";
}

// Most cycles every source of the device port is empty: the sum is then not gathered at all.
// Cycle after cycle, whichever sources carry events, the device gets exactly those, and a
// cycle of empty sources sends nothing, leaves the port reading no event and every source
// marked read as the sum would, and changes nothing for the cycles after it.
TEST_F(MidiDirectPortTest, CyclesOfEmptySourcesSendNothingAndChangeNothingAfter)
{
    SendingPort device;
    Port* sources[3];
    MidiDirectPort* toDevice = deviceFedByThree(device, sources);
    // Per cycle, the note each source plays at frame 2 (0: none).
    const struct {
        int notes[3];
    } cycles[] = {{{0, 0, 0}}, {{0, 61, 0}}, {{0, 0, 0}}, {{0, 0, 0}}, {{60, 0, 62}}, {{0, 0, 0}}, {{0, 0, 63}}};
    for (const auto& c : cycles) {
        SCOPED_TRACE(testing::Message() << c.notes[0] << " " << c.notes[1] << " " << c.notes[2]);
        toDevice->releaseMidiEvents(ctx);
        for (Port* s : sources) {
            s->releaseMidiEvents(ctx);
            s->setBufferReady(0);
        }
        std::vector<int> expected;
        for (uint32_t i = 0; i < 3; ++i)
            if (c.notes[i]) {
                sources[i]->getMediaBuffer()->addMidiEvent(2, MidiEvent::createNoteOn(mm(), 0, float(c.notes[i]), 1.0f));
                expected.push_back(c.notes[i]);
            }
        device.sent.clear();
        toDevice->postRender(ctx);
        std::vector<int> sent;
        for (const Sent& m : device.sent) {
            sent.push_back(int(m.data[1]));
            EXPECT_EQ(ctx->hostTimeForCtlFrame(2), m.time);
        }
        EXPECT_EQ(expected, sent);
        for (Port* s : sources)
            EXPECT_EQ(1u, s->isBufferReady()) << "every source read";
        // What the port reads for the rest of the cycle: the events sent, no others.
        std::vector<int> read;
        MediaBuffer* buffer = toDevice->getBuffer(ctx);
        for (uint32_t f = 0; f < kCtlFrames; ++f)
            for (ostrel_model::MidiFrameCursor it(buffer, f); MidiEvent* e = it.next();)
                read.push_back(int(e->getNumber()));
        EXPECT_EQ(expected, read);
    }
    EXPECT_EQ("", logs.take());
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
