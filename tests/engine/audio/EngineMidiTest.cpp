// The engine's master patchbay as its set-up describes it (direct MIDI and audio ports, busses),
// its rebuild when the MIDI environment changes, and the per-cycle MIDI drain that puts each
// event at the control frame its time stamp falls in.

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/FakeMidiClient.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/AudioDirectPort.h"
#include "model/device/AudioEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using namespace ostrel_model;

// One frame lasts about 20833.33 ns at this rate. stampOfFrame spells the same rate out as 48000,
// with 24000 as the half that rounds to the nearest nanosecond, so the two have to change
// together. Frame 17, for example, lies 354166.67 ns into the cycle and gets an offset of 354167.
constexpr double kRate = 48000.0;
// Far enough above zero that stamps taken before the cycle, such as kCycleStart - 500000, don't
// wrap round in unsigned arithmetic, and that no frame's stamp is 0, which stands for "no stamp".
constexpr uint64_t kCycleStart = 5000000000ull; // 5 s of host time

// The stamp the MIDI back-end gives frame `f` of the cycle that starts at `start`.
uint64_t stampOfFrame(uint64_t start, uint32_t f) { return start + (uint64_t(f) * 1000000000ull + 24000) / 48000; }

// An AppEngine made as the start-up makes it, with its render side (render context and master
// patchbay) made the way setupForRendering makes them, but without opening a device.
class MidiTestEngine : public AppEngine {
public:
    // The memory manager is put in place and the engine made the current domain before
    // initAppEngine runs. The engine stays current when this returns, so what a test does next
    // runs in its domain. The caller keeps the manager and destroys it after the engine.
    static MidiTestEngine* make(MemoryManager* mm)
    {
        auto* engine = ostrel_base::Object::construct<MidiTestEngine>(nullptr);
        engine->memoryManager = mm;
        Domain::setCurrentDomain(engine);
        engine->initAppEngine(CadmoDomain::kHubEid, nullptr);
        return engine;
    }
    // Has to come before setupPatchbayDirectPorts, which makes its ports and busses from this
    // set-up.
    void useSpec(PatchbaySpec* spec) { ostrel_base::assignRetained(patchbaySpec, spec); }
    // ctlRate is the number of sample frames in one control frame, not a frequency. It must not be
    // 0, as frames is divided by it.
    void makeRenderSide(uint32_t frames, uint32_t ctlRate)
    {
        RenderContext* context = RenderContext::create(MM(), this);
        // The last argument is the number of control frames in a buffer: 256 frames at a rate of 8
        // give 32, the count that the loops over control frames in the drain tests rely on. The
        // division drops a remainder, so frames should be a multiple of ctlRate.
        context->setupRates(kRate, ctlRate, frames, frames / ctlRate);
        setRenderContext(context);
        // The patchbay is created on the context, so the context comes first. The patchbay becomes
        // the engine's master only once its zeroed ports and buffers are set up.
        Patchbay* patchbay = Patchbay::create(MM(), Patchbay::kModuleBuckets, context, nullptr, Patchbay::kLevelMaster);
        patchbay->setupZeroedPortsAndBuffers();
        setMasterPatchbay(patchbay);
    }
    // The patchbay steps setupForRendering runs after the direct ports.
    void finishPatchbay()
    {
        getMasterPatchbay()->buildMidiDirectPortMap();
        getMasterPatchbay()->createPortLists();
        // The patchbay gets the engine's own map objects. After a change of the MIDI environment
        // both must still point to the same input map, which the rebuild test checks.
        getMasterPatchbay()->setMidiInputEndpointMap(getMidiInputEndpointMap());
        getMasterPatchbay()->setMidiOutputEndpointMap(getMidiOutputEndpointMap());
    }
};

class EngineMidiTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite. EngineMidiDrainTest inherits it, so a full run
    // calls installAllLayers twice in one process, and it has to bear that. The plain
    // EngineMidiFrames test does without it.
    static void SetUpTestSuite() { installAllLayers(); }

    // Also called by hand in the middle of the audio pair test, so it must build everything anew
    // and count on nothing left from an earlier engine. No domain is current while the manager is
    // made; MidiTestEngine::make then sets the engine.
    void SetUp() override
    {
        Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(AppEngine::kMemoryManagerBlock, false);
        engine = MidiTestEngine::make(mm);
    }
    // The order matters: the engine is current again while it shuts down, its autorelease pool is
    // emptied while it still exists, and the manager goes last, because the engine and the objects
    // the tests make all come from it.
    void TearDown() override
    {
        Domain::setCurrentDomain(engine);
        // Runs for tests that never called setupMidi as well, and a second time after the
        // bootstrap test, which has already shut the engine's MIDI down. It therefore has to be
        // harmless in both states.
        engine->shutdownMidi();
        engine->drainAutoreleasePool();
        engine->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }

    // Makes a new String at each call. The tests look up map entries with one made this way, so
    // they count on a key being found by its text and not by its address.
    String* str(const char* s) { return String::create(mm, s); }

    // For MIDI, direction 0 describes a device input and 1 a device output. The patchbay sees them
    // the other way round: a device input is looked up there with kDirOutput, since modules read
    // from it.
    PortSpec* spec(const char* name, uint32_t type, uint32_t direction, uint32_t index, const char* device = nullptr)
    {
        PortSpec* ps = PortSpec::create(mm);
        ps->setName(str(name));
        ps->setType(type);
        ps->setDirection(direction);
        ps->setIndex(index);
        if (device)
            ps->setDeviceName(str(device));
        return ps;
    }
    // A bus has no direction of its own, so kModeBus goes in the direction's place. The index
    // counts for the busses with sub-type 7, which are found under it (200, 201); the others pass
    // 0 and are found by their position.
    PortSpec* bus(const char* name, uint32_t type, uint32_t subType, uint32_t index, uint32_t channels = 1)
    {
        PortSpec* ps = spec(name, type, PatchbaySpec::kModeBus, index);
        ps->setSubType(subType);
        ps->setNumChannels(channels);
        return ps;
    }
    // Appends `pairs` channel pairs of the audio device `device` (false: disabled).
    void audioPairs(PatchbaySpec* s, bool output, const char* device, const std::vector<bool>& pairs)
    {
        String* name = str(device);
        if (output)
            s->setOutputDeviceName(name);
        else
            s->setInputDeviceName(name);
        // The index is that of the pair's first channel, so pair 3 gets index 6. A disabled pair
        // is added too and keeps its position, which is why the pairs after it don't move up.
        for (size_t p = 0; p < pairs.size(); ++p) {
            const std::string label = "pair " + std::to_string(p);
            // The direction value is the reverse of the one used in the MIDI specs: here 0 goes
            // with a device output and 1 with a device input.
            PortSpec* ps = spec(label.c_str(), Port::kTypeAudio, output ? 0 : 1, uint32_t(2 * p));
            ps->setEnabled(pairs[p] ? 1 : 0);
            s->addAudioSpec(output, name, ps);
        }
    }
    // Stands in for an opened device with n channels. The list starts empty on a new engine, so an
    // endpoint's channel equals its place in the list, and the audio test uses it as the list
    // index. Call this before setupPatchbayDirectPorts, which binds the endpoints.
    void deviceChannels(bool output, uint32_t n)
    {
        ArrayList* list = output ? engine->getOutputEndpoints() : engine->getInputEndpoints();
        for (uint32_t c = 0; c < n; ++c) {
            AudioEndpoint* e = AudioEndpoint::create(mm);
            e->setChannel(c);
            list->add(e);
        }
    }
    // The map key is the plain name, which is what a port spec's device name is matched with. The
    // "sys:" text goes only to the endpoint.
    MidiEndpoint* source(HashMap* map, const char* name)
    {
        MidiEndpoint* e = MidiEndpoint::create(mm);
        e->setupForPort(str(name), (std::string("sys:") + name).c_str(), MidiEndpoint::kDirInput);
        map->set(str(name), e);
        return e;
    }
    MidiOutputEndpoint* destination(HashMap* map, const char* name)
    {
        MidiOutputEndpoint* e = MidiOutputEndpoint::create(mm);
        e->setupForPort(str(name), (std::string("sys:") + name).c_str(), MidiEndpoint::kDirOutput);
        map->set(str(name), e);
        return e;
    }
    HashMap* newMap() { return HashMap::create(mm, 29); }

    Patchbay* pb() { return engine->getMasterPatchbay(); }
    // Guards against a missing port only. The tests call straight through the result, so they have
    // to make sure first that the port exists.
    PortMeta* metaOf(Port* p) { return p ? p->getPortMeta() : nullptr; }

    MemoryManager* mm = nullptr;
    MidiTestEngine* engine = nullptr;
};

// --- direct ports ---

TEST_F(EngineMidiTest, MidiDevicePortsTakeTheirIdsAndEndpoints)
{
    HashMap* inputs = newMap();
    MidiEndpoint* keys = source(inputs, "Keys");
    HashMap* outputs = newMap();
    MidiOutputEndpoint* synth = destination(outputs, "Synth");
    engine->setMidiInputEndpointMap(inputs);
    engine->setMidiOutputEndpointMap(outputs);

    PatchbaySpec* s = PatchbaySpec::create(mm, 1);
    // No endpoint goes by this name. The port must still be made, with a null endpoint, so that
    // the ports after it keep their numbers.
    s->addPortSpec(spec("in gone", Port::kTypeMidi, 0, 0, "Unplugged"));
    s->addPortSpec(spec("in keys", Port::kTypeMidi, 0, 1, "Keys"));
    s->addPortSpec(spec("out synth", Port::kTypeMidi, 1, 0, "Synth"));
    // The second output, with an index that is not its position. It shows that the two are kept
    // apart: the port is looked up under 1 and has id 9201, while its meta data still says 120.
    s->addPortSpec(spec("out master", Port::kTypeMidi, 1, 120, "Nowhere"));
    engine->useSpec(s);
    engine->makeRenderSide(256, 8);
    engine->setupPatchbayDirectPorts();

    // MIDI inputs are outputs of the patchbay (modules read them).
    MidiDirectPort* in0 = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirOutput, 0));
    MidiDirectPort* in1 = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirOutput, 1));
    ASSERT_TRUE(in0 && in1);
    // Input ids count up from 9300 and output ids from 9200, by the port's place among the ports
    // of its direction.
    EXPECT_EQ(metaOf(in0)->getPortId(), 9300u);
    EXPECT_EQ(metaOf(in1)->getPortId(), 9301u);
    EXPECT_EQ(metaOf(in1)->getIndex(), 1u);
    EXPECT_EQ(metaOf(in1)->getAuxId(), -1);
    EXPECT_EQ(in0->getMidiInputEndpoint(), nullptr);
    EXPECT_EQ(in1->getMidiInputEndpoint(), keys);
    // Binding works both ways: the port holds the endpoint, and the endpoint learns the number of
    // the port it feeds.
    EXPECT_EQ(keys->getPortNumber(), 1);

    MidiDirectPort* out0 = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirInput, 0));
    MidiDirectPort* out1 = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirInput, 1));
    ASSERT_TRUE(out0 && out1);
    EXPECT_EQ(metaOf(out0)->getPortId(), 9200u);
    EXPECT_EQ(metaOf(out1)->getPortId(), 9201u);
    EXPECT_EQ(metaOf(out0)->getIndex(), 0u);
    EXPECT_EQ(metaOf(out1)->getIndex(), 120u); // a fixed output keeps its own index
    EXPECT_EQ(out0->getMidiOutputEndpoint(), synth);
    EXPECT_EQ(out1->getMidiOutputEndpoint(), nullptr);
}

// One audio set-up with the ports expected from it. Pairs without a port are simply left out of
// the ports list, whose length is checked against the number of ports found.
struct AudioCase {
    const char* what;
    bool output;
    std::vector<bool> pairs;
    uint32_t deviceChannels;
    // Per created port: index, port id, endpoint channels (-1 none).
    std::vector<std::vector<int>> ports;
};

TEST_F(EngineMidiTest, AudioPairsNumberByPositionAndBindEndpointsOfEnabledPairs)
{
    // Index and port id follow the pair's position, while device channels are handed out in turn
    // to enabled pairs only. With pairs on, off, on, on and six channels, the ports sit at indexes
    // 0, 4 and 6 with ids 9400, 9402 and 9403, but bind channels 0-1, 2-3 and 4-5. Input ids start
    // at 9500 instead.
    const AudioCase cases[] = {
        {"last output pair disabled", true, {true, true, true, false}, 6,
         {{0, 9400, 0, 1}, {2, 9401, 2, 3}, {4, 9402, 4, 5}}},
        {"second output pair disabled", true, {true, false, true, true}, 6,
         {{0, 9400, 0, 1}, {4, 9402, 2, 3}, {6, 9403, 4, 5}}},
        {"odd device: the last pair binds one channel", true, {true, true}, 3,
         {{0, 9400, 0, 1}, {2, 9401, 2, -1}}},
        {"input pairs", false, {false, true, true}, 4, {{2, 9501, 0, 1}, {4, 9502, 2, 3}}},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, since the ports and the endpoint lists of the case before
        // would otherwise still be there. The first round throws away the engine that GoogleTest's
        // own SetUp made; the last one is left to its TearDown.
        TearDown();
        SetUp();
        PatchbaySpec* s = PatchbaySpec::create(mm, 1);
        audioPairs(s, c.output, "Card", c.pairs);
        engine->useSpec(s);
        deviceChannels(c.output, c.deviceChannels);
        engine->makeRenderSide(256, 8);
        engine->setupPatchbayDirectPorts();

        const uint32_t dir = c.output ? Port::kDirInput : Port::kDirOutput;
        ArrayList* endpoints = c.output ? engine->getOutputEndpoints() : engine->getInputEndpoints();
        // Looks at the odd indexes as well as the even ones, so a port made for a disabled pair or
        // put at a wrong index shows up in the count.
        uint32_t made = 0;
        for (uint32_t idx = 0; idx < 2 * c.pairs.size(); ++idx)
            made += AudioDirectPort::cast(pb()->getPort(Port::kTypeAudio, dir, idx)) ? 1 : 0;
        EXPECT_EQ(made, c.ports.size());
        for (const std::vector<int>& want : c.ports) {
            AudioDirectPort* port = AudioDirectPort::cast(pb()->getPort(Port::kTypeAudio, dir, uint32_t(want[0])));
            ASSERT_NE(port, nullptr) << "index " << want[0];
            EXPECT_EQ(metaOf(port)->getPortId(), uint32_t(want[1]));
            EXPECT_EQ(metaOf(port)->getIndex(), uint32_t(want[0]));
            // Holds for the odd device too: its last port keeps two channels, although the second
            // has no endpoint.
            EXPECT_EQ(metaOf(port)->getNumChannels(), 2u);
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const int channel = want[2 + ch];
                // The -1 must be sorted out before the list is read, as it would turn into a huge
                // index in the cast to uint32_t.
                AudioEndpoint* expected =
                    channel < 0 ? nullptr : AudioEndpoint::cast(endpoints->get(uint32_t(channel)));
                EXPECT_EQ(port->getAudioEndpoint(ch), expected) << "index " << want[0] << " channel " << ch;
            }
        }
    }
}

// --- busses ---

TEST_F(EngineMidiTest, BussesTakeTheirIdsAndADuplicateMainBusIsSkipped)
{
    // Ids count by position among the specs of the same type, and the skipped duplicate still uses
    // one up. The audio specs hold positions 0 to 3, so "alt" gets 8402 and 8502, and "fx send"
    // gets 8403 and 8503 and is found under 100 + 3 = 103. CV and MIDI start again at position 0,
    // hence 100 for both.
    PatchbaySpec* s = PatchbaySpec::create(mm, 1);
    s->addPortSpec(bus("main", Port::kTypeAudio, 7, 200, 2));
    s->addPortSpec(bus("main again", Port::kTypeAudio, 7, 200, 2));
    s->addPortSpec(bus("alt", Port::kTypeAudio, 7, 201, 2));
    s->addPortSpec(bus("fx send", Port::kTypeAudio, 0, 0, 2));
    s->addPortSpec(bus("cv 1", Port::kTypeCv, 0, 0));
    s->addPortSpec(bus("notes", Port::kTypeMidi, 0, 0));
    engine->useSpec(s);
    engine->makeRenderSide(256, 8);
    engine->setupPatchbayDirectPorts();

    // A bus shows up as two ports under one bus id, an input and an output, whose port ids lie 100
    // apart.
    struct Want {
        uint32_t type, busId, inId, outId;
        const char* name;
        uint32_t channels;
    };
    const Want wants[] = {
        {Port::kTypeAudio, 200, 8400, 8500, "main", 2},
        {Port::kTypeAudio, 201, 8402, 8502, "alt", 2},
        {Port::kTypeAudio, 103, 8403, 8503, "fx send", 2},
        {Port::kTypeCv, 100, 8000, 8100, "cv 1", 1},
        {Port::kTypeMidi, 100, 8200, 8300, "notes", 1},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        BusPort* in = BusPort::cast(pb()->getPort(w.type, Port::kDirInput, w.busId));
        BusPort* out = BusPort::cast(pb()->getPort(w.type, Port::kDirOutput, w.busId));
        ASSERT_TRUE(in && out);
        EXPECT_EQ(metaOf(in)->getPortId(), w.inId);
        EXPECT_EQ(metaOf(out)->getPortId(), w.outId);
        EXPECT_STREQ(metaOf(in)->getNameCStr(), w.name);
        EXPECT_EQ(metaOf(in)->getNumChannels(), w.channels);
        // The two halves must point to each other. A link in one direction only would pass one of
        // these checks and fail the other.
        EXPECT_EQ(in->getBus(), out);
        EXPECT_EQ(out->getBus(), in);
    }
    // The duplicate took no port of its own: only the first main bus answers to 200, and
    // nothing sits at the duplicate's would-be id 101.
    EXPECT_STREQ(metaOf(pb()->getPort(Port::kTypeAudio, Port::kDirInput, 200))->getNameCStr(), "main");
    EXPECT_EQ(pb()->getPort(Port::kTypeAudio, Port::kDirInput, 101), nullptr);
    uint32_t busPorts = 0;
    for (uint32_t i = 0; i < pb()->getPortRenderList()->size(); ++i)
        busPorts += BusPort::cast(pb()->getPortRenderList()->get(i)) ? 1 : 0;
    // Five busses with two ports each. A half-made duplicate would raise the count even if its
    // port could not be found by id.
    EXPECT_EQ(busPorts, 10u);

    // The MIDI bus 0 is what the render context's MIDI bus buffer lookup finds.
    EXPECT_EQ(engine->getMidiBusBuffer(0),
              pb()->getPort(Port::kTypeMidi, Port::kDirInput, 100)->getBuffer(engine->getRenderContext()));
    // There is one MIDI bus, so a higher number has to give null and not the buffer of some other
    // port.
    EXPECT_EQ(engine->getMidiBusBuffer(5), nullptr);
}

// --- time stamp to control frame ---

TEST(EngineMidiFrames, StampFallsInTheControlFrameOfItsOffset)
{
    struct Case {
        const char* what;
        int64_t offsetFrames; // -1: before the cycle
        uint32_t controlRate, ctlFrames, want;
    };
    // The expected value is the frame offset divided by the control rate, rounded down and held to
    // the last control frame: 100 / 8 gives 12, 47 / 16 gives 2, and 300 / 8 gives 37, which is
    // cut to 31. Frames 7 and 8 test both sides of a border.
    const Case cases[] = {
        {"first frame", 0, 8, 32, 0},    {"end of control frame 0", 7, 8, 32, 0},
        {"start of control frame 1", 8, 8, 32, 1}, {"mid buffer", 100, 8, 32, 12},
        {"last frame", 255, 8, 32, 31},  {"past the cycle: clamped", 300, 8, 32, 31},
        {"before the cycle", -1, 8, 32, 0}, {"control rate 2", 1023, 2, 512, 511},
        {"control rate 1", 37, 1, 64, 37}, {"control rate 16", 47, 16, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t t =
            c.offsetFrames < 0 ? kCycleStart - 1000 : stampOfFrame(kCycleStart, uint32_t(c.offsetFrames));
        // Turning a stamp back into a frame must allow for its rounding. Frame 37 has an offset of
        // 770833 ns, cut from 770833.33, which is 36.99998 frames; plain truncation would give 36
        // and fail the case with control rate 1.
        EXPECT_EQ(AppEngine::ctlFrameForTime(t, kCycleStart, kRate, c.controlRate, c.ctlFrames), c.want);
    }
    // No stamp (0), a stamp an hour late, and a cycle without control frames.
    EXPECT_EQ(AppEngine::ctlFrameForTime(0, kCycleStart, kRate, 8, 32), 0u);
    // An hour is 172800000 frames, or 21600000 control frames, so the clamp has to hold far
    // outside the buffer too.
    EXPECT_EQ(AppEngine::ctlFrameForTime(kCycleStart + 3600000000000ull, kCycleStart, kRate, 8, 32), 31u);
    // With no control frames there is no last one to clamp to. The answer must be 0, not 0 - 1
    // wrapped round in unsigned arithmetic.
    EXPECT_EQ(AppEngine::ctlFrameForTime(stampOfFrame(kCycleStart, 100), kCycleStart, kRate, 8, 0), 0u);
    // A sample rate of 0 gives frame 0 as well, whatever the stamp.
    EXPECT_EQ(AppEngine::ctlFrameForTime(stampOfFrame(kCycleStart, 100), kCycleStart, 0.0, 8, 32), 0u);
}

// --- the drain ---

class EngineMidiDrainTest : public EngineMidiTest {
protected:
    // The base class comes first, as it makes the manager and the engine used here. "Keys" is
    // bound to ports 0 and 2 and "Pads" to port 1, so the tests can see one source feed two ports.
    // MIDI is set up before the direct ports, and the port map is built after them.
    void SetUp() override
    {
        EngineMidiTest::SetUp();
        HashMap* inputs = newMap();
        keys = source(inputs, "Keys");
        pads = source(inputs, "Pads");
        engine->setMidiInputEndpointMap(inputs);
        engine->setMidiOutputEndpointMap(newMap());
        PatchbaySpec* s = PatchbaySpec::create(mm, 1);
        s->addPortSpec(spec("keys A", Port::kTypeMidi, 0, 0, "Keys"));
        s->addPortSpec(spec("pads", Port::kTypeMidi, 0, 1, "Pads"));
        s->addPortSpec(spec("keys B", Port::kTypeMidi, 0, 2, "Keys"));
        engine->useSpec(s);
        engine->makeRenderSide(256, 8);
        engine->setupMidi(); // no MIDI client: the ring is fed by hand
        engine->setupPatchbayDirectPorts();
        engine->finishPatchbay();
        // As setupForRendering ends: the system-exclusive texts' pool is in use.
        MidiInputQueue::prepareSysExMemory(mm);
        engine->drainAutoreleasePool();
    }

    // Starts a cycle of 256 frames at `start`, as the render cycle does before its drain.
    void beginCycle(uint64_t start)
    {
        // The cycle's host time is what the drain measures stamps against. It has to be set before
        // the drain and must be the same start the stamps were made with.
        RenderContext* ctx = engine->getRenderContext();
        ctx->setCycleHostTime(start);
        ctx->setCycleFrames(256);
        pb()->preRender(ctx);
    }
    // All notes go into one packet list and one push, so they take a single slot of the queue.
    // They are note-ons on the first MIDI channel with velocity 100, and are told apart by source
    // only through the endpoint's unique id.
    void push(MidiEndpoint* from, std::initializer_list<std::pair<uint64_t, uint8_t>> notes)
    {
        MidiPacketList<MidiInputSlot::kListSize> list;
        for (const auto& n : notes) {
            const uint8_t bytes[3] = {0x90, n.second, 100};
            list.add(n.first, bytes, 3);
        }
        engine->getMidiInputQueue()->pushMidiInput(list.view(), 0, from->getUniqueId());
    }
    // One whole system-exclusive message of `length` bytes (F0, a non-commercial id, data, F7).
    void pushSysEx(MidiEndpoint* from, uint64_t stamp, uint32_t length)
    {
        // The length must be at least 3: with 2 the closing F7 would overwrite the id, and with
        // less the writes would fall outside the vector. A length of 6 gives F0 7D 11 11 11 F7.
        std::vector<uint8_t> bytes(length, 0x11);
        bytes.front() = 0xF0;
        bytes[1] = 0x7D;
        bytes.back() = 0xF7;
        MidiPacketList<MidiInputSlot::kListSize> list;
        list.add(stamp, bytes.data(), length);
        engine->getMidiInputQueue()->pushMidiInput(list.view(), 0, from->getUniqueId());
    }
    // Note numbers per control frame of a device input port.
    std::vector<std::pair<uint32_t, int>> notesIn(uint32_t portIndex)
    {
        // Sorted by control frame, and within a frame in the order of the buffer's event list.
        // System-exclusive events are listed too, so the size counts events of both kinds. Read it
        // between the drain and postRender, as the tests do.
        std::vector<std::pair<uint32_t, int>> out;
        Port* port = pb()->getPort(Port::kTypeMidi, Port::kDirOutput, portIndex);
        MediaBuffer* buffer = port->getBuffer(engine->getRenderContext());
        for (uint32_t f = 0; f < 32; ++f)
            for (ostrel_event::MidiEvent* e = buffer->getFirstEvent(f); e; e = e->getNext())
                out.emplace_back(f, e->getNoteNumber());
        return out;
    }

    MidiEndpoint* keys = nullptr;
    MidiEndpoint* pads = nullptr;
};

TEST_F(EngineMidiDrainTest, EventsReachEveryPortOfTheirSourceAtTheirFrames)
{
    beginCycle(kCycleStart);
    // Frame 17 falls in control frame 17 / 8 = 2. The note without a stamp goes to frame 0, behind
    // note 60 that was pushed before it, so 64 comes out ahead of 62.
    push(keys, {{stampOfFrame(kCycleStart, 0), 60}, {stampOfFrame(kCycleStart, 17), 62}, {0, 64}});
    push(pads, {{stampOfFrame(kCycleStart, 255), 36}, {kCycleStart - 500000, 38}});
    engine->drainMidiInput();

    using Notes = std::vector<std::pair<uint32_t, int>>;
    const Notes keysWant = {{0, 60}, {0, 64}, {2, 62}};
    EXPECT_EQ(notesIn(0), keysWant);
    EXPECT_EQ(notesIn(2), keysWant); // the second port of the same device gets its own copies
    const Notes padsWant = {{0, 38}, {31, 36}}; // stamped before the cycle: frame 0
    EXPECT_EQ(notesIn(1), padsWant);
    pb()->postRender(engine->getRenderContext());
}

TEST_F(EngineMidiDrainTest, ASourceTheEngineDoesNotKnowReachesNoPort)
{
    // A source the engine's maps do not know reaches no port.
    MidiEndpoint* stranger = MidiEndpoint::create(mm);
    // Set up like any other source but never put in the engine's map, so its id leads nowhere.
    stranger->setupForPort(str("Stranger"), "sys:Stranger", MidiEndpoint::kDirInput);
    beginCycle(kCycleStart);
    push(stranger, {{stampOfFrame(kCycleStart, 8), 70}});
    engine->drainMidiInput();
    EXPECT_TRUE(notesIn(0).empty() && notesIn(1).empty() && notesIn(2).empty());
    // The count is in slots, not notes, and the single push filled one slot.
    EXPECT_EQ(engine->getMidiInputQueue()->getDropCounts().missingSourceSlots, 1u);
}

TEST_F(EngineMidiDrainTest, DrainTakesNothingFromTheHeap)
{
    // One whole cycle under load: 15 pushes of two notes, taking turns between the two sources.
    // The last stamps are at frames 224 and 227, still inside the 256.
    auto cycle = [&](uint64_t start) {
        beginCycle(start);
        for (int i = 0; i < 15; ++i)
            push(i % 2 ? keys : pads, {{stampOfFrame(start, uint32_t(i * 16)), uint8_t(40 + i)},
                                       {stampOfFrame(start, uint32_t(i * 16 + 3)), uint8_t(41 + i)}});
        engine->drainMidiInput();
        pb()->postRender(engine->getRenderContext());
        engine->drainAutoreleasePool();
    };
    // Four rounds let the pools and buffers reach their working size before anything is counted.
    // The step of 5333333 ns is the length of 256 frames at 48000 Hz.
    for (int warm = 0; warm < 4; ++warm)
        cycle(kCycleStart + uint64_t(warm) * 5333333);
    uint64_t start = kCycleStart + 100000000;
    beginCycle(start);
    // All input is queued before the counter starts, so the cost of building and pushing it stays
    // out of the result. The remainder by 200 puts the three long messages at frames 6, 47 and 3,
    // inside the cycle.
    for (int i = 0; i < 15; ++i)
        push(i % 2 ? keys : pads, {{stampOfFrame(start, uint32_t(i * 16)), uint8_t(40 + i)}});
    // System-exclusive messages of lengths the cycle has not seen before: none of them may
    // find a pool it has never used.
    for (uint32_t length : {6u, 47u, 203u})
        pushSysEx(keys, stampOfFrame(start, length % 200), length);
    // Made right before the drain and read right after it. notesIn fills vectors on the heap, so
    // it may only be called once the result has been checked.
    ostrel_test::AllocCounter counter;
    engine->drainMidiInput();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // Port 1 has the 8 notes of the even rounds, port 0 the 7 of the odd ones and the 3 messages.
    // Port 2 is left out, because it holds copies of what port 0 got and would count them twice.
    EXPECT_EQ(notesIn(0).size() + notesIn(1).size(), 15u + 3u) << "15 notes and the 3 messages";
    uint32_t sysEx = 0;
    MediaBuffer* keysIn = pb()->getPort(Port::kTypeMidi, Port::kDirOutput, 0)->getBuffer(engine->getRenderContext());
    for (uint32_t f = 0; f < 32; ++f)
        for (ostrel_event::MidiEvent* e = keysIn->getFirstEvent(f); e; e = e->getNext())
            sysEx += e->getType() == ostrel_event::MidiEvent::kMidiString;
    EXPECT_EQ(3u, sysEx) << "every message reached the port";
    pb()->postRender(engine->getRenderContext());
}

// --- the MIDI environment changes ---

TEST_F(EngineMidiTest, EnvironmentChangeRebindsPortsAndNumbersNewOutputsFrom9200)
{
    // Builds a running set-up, sends the change message, and then checks that the old ports
    // survived, that the new output was added and that events still arrive.
    HashMap* inputs = newMap();
    source(inputs, "Keys");
    HashMap* outputs = newMap();
    destination(outputs, "Synth A");
    destination(outputs, "Synth B");
    engine->setMidiInputEndpointMap(inputs);
    engine->setMidiOutputEndpointMap(outputs);
    PatchbaySpec* s = PatchbaySpec::create(mm, 1);
    s->addPortSpec(spec("keys", Port::kTypeMidi, 0, 0, "Keys"));
    s->addPortSpec(spec("a", Port::kTypeMidi, 1, 0, "Synth A"));
    s->addPortSpec(spec("b", Port::kTypeMidi, 1, 1, "Synth B"));
    engine->useSpec(s);
    engine->makeRenderSide(256, 8);
    engine->setupMidi();
    engine->setupPatchbayDirectPorts();
    engine->finishPatchbay();
    MidiDirectPort* keysPort = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirOutput, 0));
    MidiDirectPort* aPort = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirInput, 0));
    ASSERT_TRUE(keysPort && aPort);

    // The dispatcher's message: new maps and a set-up with a third destination.
    HashMap* newInputs = newMap();
    MidiEndpoint* newKeys = source(newInputs, "Keys");
    HashMap* newOutputs = newMap();
    destination(newOutputs, "Synth A");
    destination(newOutputs, "Synth B");
    destination(newOutputs, "Synth C");
    PatchbaySpec* s2 = PatchbaySpec::create(mm, 1);
    s2->addPortSpec(spec("keys", Port::kTypeMidi, 0, 0, "Keys"));
    s2->addPortSpec(spec("a", Port::kTypeMidi, 1, 0, "Synth A"));
    s2->addPortSpec(spec("b", Port::kTypeMidi, 1, 1, "Synth B"));
    s2->addPortSpec(spec("c", Port::kTypeMidi, 1, 2, "Synth C"));
    // The handler expects this order: input map, output map, set-up.
    ArrayList* payload = ArrayList::create(mm, 3);
    payload->add(newInputs);
    payload->add(newOutputs);
    payload->add(s2);
    const ostrel_base::EntityId hub = CadmoDomain::kHubEid;
    engine->handleMidiEnvironmentChanged(
        ostrel_event::PropertyChangedMessage::create(mm, hub, hub, 6046, nullptr, payload));

    // Existing ports are kept and take the engine's copies of the new endpoints.
    EXPECT_EQ(pb()->getPort(Port::kTypeMidi, Port::kDirOutput, 0), keysPort);
    ASSERT_NE(keysPort->getMidiInputEndpoint(), nullptr);
    EXPECT_EQ(keysPort->getMidiInputEndpoint()->getUniqueId(), newKeys->getUniqueId());
    // Compared by address: the kept port must point into the map the engine holds now. Its id
    // alone would not show a pointer left over from the old map.
    EXPECT_EQ(keysPort->getMidiInputEndpoint(), engine->getMidiInputEndpointMap()->get(str("Keys")));
    EXPECT_EQ(pb()->getPort(Port::kTypeMidi, Port::kDirInput, 0), aPort);
    EXPECT_EQ(aPort->getMidiOutputEndpoint(), engine->getMidiOutputEndpointMap()->get(str("Synth A")));
    MidiDirectPort* cPort = MidiDirectPort::cast(pb()->getPort(Port::kTypeMidi, Port::kDirInput, 2));
    ASSERT_NE(cPort, nullptr);
    // The two outputs already there keep 9200 and 9201, so the new one in third place gets 9202.
    EXPECT_EQ(metaOf(cPort)->getPortId(), 9202u);
    EXPECT_EQ(pb()->getMidiInputEndpointMap(), engine->getMidiInputEndpointMap());

    // Events of the rebuilt source reach the kept port.
    RenderContext* ctx = engine->getRenderContext();
    // The same steps as beginCycle, which this fixture doesn't have. The host time must be set
    // before the drain.
    ctx->setCycleHostTime(kCycleStart);
    ctx->setCycleFrames(256);
    pb()->preRender(ctx);
    MidiPacketList<MidiInputSlot::kListSize> list;
    const uint8_t on[3] = {0x90, 61, 90};
    list.add(stampOfFrame(kCycleStart, 40), on, 3);
    engine->getMidiInputQueue()->pushMidiInput(list.view(), 0, newKeys->getUniqueId());
    engine->drainMidiInput();
    // Frame 40 is the first of control frame 5. Its offset is 833333 ns, cut from 833333.33, so
    // truncating it to frame 39 would put the note in control frame 4.
    ostrel_event::MidiEvent* e = keysPort->getBuffer(ctx)->getFirstEvent(5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getNoteNumber(), 61);
    pb()->postRender(ctx);
}

TEST_F(EngineMidiTest, EnvironmentMessageWithoutMapsChangesNothing)
{
    // No render side is made here, so the handler also meets an engine without a master patchbay.
    HashMap* inputs = newMap();
    source(inputs, "Keys");
    engine->setMidiInputEndpointMap(inputs);
    const ostrel_base::EntityId hub = CadmoDomain::kHubEid;
    // There is room for three entries but one is added, so the output map and the set-up are
    // absent. Such a message must be dropped as a whole; taking over the one map it carries would
    // replace the engine's.
    ArrayList* payload = ArrayList::create(mm, 3);
    payload->add(newMap());
    engine->handleMidiEnvironmentChanged(
        ostrel_event::PropertyChangedMessage::create(mm, hub, hub, 6046, nullptr, payload));
    EXPECT_EQ(engine->getMidiInputEndpointMap(), inputs);
}

// --- the bootstrap's MIDI step ---

TEST_F(EngineMidiTest, BootstrapStepCopiesTheDispatchersMapsAndOpensTheEnginesOwnPort)
{
    using ostrel_engine_test::FakeMidiClient;
    // The dispatcher is a second domain with its own manager. The current domain is switched by
    // hand before each side's calls, and both sides are taken down separately at the end.
    Domain::setCurrentDomain(nullptr);
    MemoryManager* dmm = MemoryManager::create(Dispatcher::kMemoryManagerBlock, false);
    Dispatcher* dispatcher = Dispatcher::create(dmm, Dispatcher::kAppRunMode);
    Domain::setCurrentDomain(dispatcher);
    auto owned = std::make_unique<FakeMidiClient>();
    // A plain pointer kept for the checks, because the client itself moves to the dispatcher. It
    // must not be used after the dispatcher is destroyed.
    FakeMidiClient* fake = owned.get();
    fake->sourceList = {FakeMidiClient::endpoint("sys:keys", "Keys"), FakeMidiClient::endpoint("sys:pads", "Pads")};
    fake->destinationList = {FakeMidiClient::endpoint("sys:synth", "Synth")};
    dispatcher->setMidiClient(std::move(owned));
    dispatcher->setupMidi();
    // The dispatcher's own input port. The engine's port must come on top of it, which makes two
    // further down.
    ASSERT_EQ(fake->inputs.size(), 1u);

    Domain::setCurrentDomain(engine);
    AppEngine::setupMidiFromDispatcher(*dispatcher, *engine);
    EXPECT_EQ(engine->isMidiReady(), 1u);
    EXPECT_EQ(engine->getMidiClient(), 1u);
    // Copies in the engine's own manager, the same devices.
    HashMap* mine = engine->getMidiInputEndpointMap();
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, dispatcher->getMidiSources());
    // The copies must belong to the engine's manager, as the dispatcher and its manager are
    // destroyed while the engine is still alive.
    EXPECT_EQ(mine->MM(), mm);
    EXPECT_EQ(mine->size(), 2u);
    auto* keysCopy = dynamic_cast<MidiEndpoint*>(mine->get(str("Keys")));
    auto* keysOriginal = dynamic_cast<MidiEndpoint*>(dispatcher->getMidiSources()->get(str("Keys")));
    ASSERT_TRUE(keysCopy && keysOriginal);
    EXPECT_NE(keysCopy, keysOriginal);
    // The id has to survive the copying, since incoming packets name their source by nothing else.
    EXPECT_EQ(keysCopy->getUniqueId(), FakeMidiClient::idOf("sys:keys"));
    ASSERT_NE(engine->getMidiOutputEndpointMap(), nullptr);
    EXPECT_EQ(engine->getMidiOutputEndpointMap()->size(), 1u);

    // The engine's own input port, listening to every source, feeding the engine's ring.
    ASSERT_EQ(fake->inputs.size(), 2u);
    // The client lists the dispatcher's port as well, so the engine's is picked by name. 0 means
    // that none was found.
    uint32_t enginePort = 0;
    for (auto& [port, input] : fake->inputs)
        if (input.name == "Cadmora Midi Input")
            enginePort = port;
    ASSERT_NE(enginePort, 0u);
    const std::set<int32_t> both = {FakeMidiClient::idOf("sys:keys"), FakeMidiClient::idOf("sys:pads")};
    EXPECT_EQ(fake->connectedTo(enginePort), both);
    const uint8_t on[3] = {0x90, 60, 100};
    fake->deliver(FakeMidiClient::idOf("sys:pads"), {{123, on, 3}});
    // Taken straight from the queue and not through drainMidiInput, as this engine has no render
    // side to drain into.
    MidiInputSlot* slot = engine->getMidiInputQueue()->popMidiInput();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->sourceId, FakeMidiClient::idOf("sys:pads"));
    EXPECT_EQ(slot->packets.count(), 1u);

    EXPECT_EQ(dispatcher->getEngineMidiInputPort(), enginePort);

    // The engine's shut-down only stops its drain; the port is the dispatcher's to end, and
    // its MIDI shut-down ends it with its own.
    engine->shutdownMidi();
    EXPECT_EQ(engine->isMidiReady(), 0u);
    EXPECT_EQ(fake->inputs.count(enginePort), 1u);
    // The dispatcher must be current while it ends its ports, empties its pool and is destroyed.
    // Its manager goes last, and TearDown then makes the engine current again.
    Domain::setCurrentDomain(dispatcher);
    dispatcher->shutdownMidi();
    EXPECT_EQ(dispatcher->getEngineMidiInputPort(), 0u);
    dispatcher->drainAutoreleasePool();
    dispatcher->destroy();
    Domain::setCurrentDomain(nullptr);
    dmm->destroy();
}

} // namespace
