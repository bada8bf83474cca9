// The engine's side of MIDI and of the master patchbay: the receiver of its input port (it only
// copies messages into the engine's ring), the dispatcher's endpoint maps, one direct port per
// MIDI device and audio channel pair of the patchbay set-up, the busses between sessions, the
// rebinding when the MIDI environment changes, and once per cycle the drain of the ring into
// the direct ports' buffers.
//
// Threads: setupMidi and setupMidiFromDispatcher run on the main thread before audio starts;
// the receiver runs on the MIDI back-end's thread (JACK's process callback, the ALSA reader) and
// neither allocates, locks nor logs; everything else runs on the render thread. The engine never
// calls the MIDI back-end's set-up functions: its input port is made, connected to the sources
// and ended by the dispatcher, the one owner of the client, and a change of the environment
// reaches the engine as maps and a set-up the dispatcher prepared, which the engine only takes
// and binds. The drain takes nothing from the general heap: events come from the engine's
// pools, the scratch list is made once, and the endpoint lookup walks the map in place.

#include "engine/audio/AppEngine.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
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
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/MidiSyncDecoder.h"
#include "plat/HostTime.h"
#include "plat/midi/MidiClient.h"

#include <atomic>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::HashMapEntry;

namespace {

// Port key module number of the patchbay's own ports (the master patchbay's level, -1).
constexpr uint32_t kPatchbayModule = 0xFFFF;
constexpr uint32_t kMidiInBase = 9300;
constexpr uint32_t kMidiOutBase = 9200;
constexpr uint32_t kAudioInBase = 9500;
constexpr uint32_t kAudioOutBase = 9400;
constexpr uint32_t kMasterBusSubType = 7;
constexpr uint32_t kMainBusId = 200;
constexpr uint32_t kAltBusId = 201;
constexpr uint32_t kBusIdBase = 100;
// An output's own index from here on names a fixed port (the master outputs), not a position.
constexpr uint32_t kFixedIndexFrom = 100;

// Messages too long for even an empty packet list, process-wide like the receiver.
std::atomic<uint64_t> receiverDropped{0};

// Copies each batch of the engine's input port into the engine's ring. The port was created
// with the ring's address as its read reference, so one receiver serves every engine a test
// makes. Runs on the back-end's thread: the list lives on the stack and the push neither
// allocates nor locks.
class EngineMidiReceiver : public ostrel_plat::MidiInputReceiver {
public:
    static constexpr uint32_t kBatchBytes = 2048;

    void receive(uint64_t readRef, int32_t sourceId, const ostrel_plat::MidiInMessage* messages,
                 uint32_t count) override
    {
        auto* ring = reinterpret_cast<MidiInputQueue*>(static_cast<uintptr_t>(readRef));
        if (!ring || !messages)
            return;
        MidiPacketList<kBatchBytes> list;
        for (uint32_t i = 0; i < count; ++i) {
            const ostrel_plat::MidiInMessage& m = messages[i];
            if (!m.bytes || m.length <= MidiInputQueue::kLargestPacket) {
                add(ring, list, sourceId, m.timeNs, m.bytes, m.length);
                continue;
            }
            // Only a system-exclusive message runs longer than a ring slot's packet: it goes
            // in pieces, which the drain puts back together (or drops whole when too long).
            for (uint32_t at = 0; at < m.length; at += MidiInputQueue::kLargestPacket) {
                const uint32_t n = m.length - at < MidiInputQueue::kLargestPacket ? m.length - at
                                                                                   : MidiInputQueue::kLargestPacket;
                add(ring, list, sourceId, m.timeNs, m.bytes + at, n);
            }
        }
        if (list.count() > 0)
            CadmoDomain::pushMidiInput(ring, list.view(), 0, sourceId);
    }

private:
    static void add(MidiInputQueue* ring, MidiPacketList<kBatchBytes>& list, int32_t sourceId, uint64_t timeNs,
                    const uint8_t* bytes, uint32_t length)
    {
        if (list.add(timeNs, bytes, length))
            return;
        if (list.count() > 0) {
            CadmoDomain::pushMidiInput(ring, list.view(), 0, sourceId);
            list.clear();
            if (list.add(timeNs, bytes, length))
                return;
        }
        receiverDropped.fetch_add(1, std::memory_order_relaxed);
    }
};

EngineMidiReceiver& engineReceiver()
{
    static EngineMidiReceiver receiver;
    return receiver;
}

MidiEndpoint* endpointIn(HashMap* map, ostrel_base::String* name)
{
    return map && name ? dynamic_cast<MidiEndpoint*>(map->get(name)) : nullptr;
}

// One cycle's drain: finds a slot's source among the engine's input endpoints and puts every
// event parsed from it into each direct port bound to that source, at the control frame its
// time stamp falls in.
class EngineMidiDrain : public MidiEndpointLookup, public MidiInputHandler {
public:
    EngineMidiDrain(HashMap* inputs, Patchbay* patchbay, RenderContext* context)
        : inputs(inputs), patchbay(patchbay), context(context)
    {
    }

    ostrel_base::Object* lookupMidiEndpoint(int32_t uniqueId) override
    {
        if (!inputs)
            return nullptr;
        for (HashMapEntry& e : *inputs) {
            MidiEndpoint* endpoint = dynamic_cast<MidiEndpoint*>(e.value);
            if (endpoint && endpoint->getUniqueId() == uniqueId)
                return endpoint;
        }
        return nullptr;
    }

    void handleMidiInput(ostrel_base::Object* source, ostrel_event::MidiEvent* event, uint64_t timeNs) override
    {
        MidiEndpoint* endpoint = dynamic_cast<MidiEndpoint*>(source);
        if (!endpoint || !event || !patchbay)
            return;
        patchbay->queueMidiMessage(event, endpoint->getEndpointRef(), frameFor(timeNs), context);
    }

    // The drain's own path: the event goes into the last reader's buffer as it was made. The
    // source's endpoint and readers are looked up once per source in a drain (the map is only
    // rebuilt by set-up, never while the ring drains).
    void handleFreshMidiInput(ostrel_base::Object* source, ostrel_event::FreshMidiEvent event,
                              uint64_t timeNs) override
    {
        if (!endpointFor(source) || !event || !patchbay)
            return;
        if (!readersKnown) {
            readersKnown = true;
            lastReaders = patchbay->getMidiDirectPorts(lastEndpoint->getEndpointRef());
        }
        patchbay->queueMidiMessage(static_cast<ostrel_event::FreshMidiEvent&&>(event), lastReaders,
                                   lastEndpoint->getEndpointRef(), frameFor(timeNs), context);
    }

    // Whole system-exclusive messages go to the ports reading the source like any event.
    bool takesSysEx() const override { return true; }

    // The clock, transport and time code bytes make no MIDI events: the ports reading the
    // source keep them for a clock that follows it.
    void handleMidiPacket(ostrel_base::Object* source, const MidiPacket& packet) override
    {
        MidiEndpoint* endpoint = endpointFor(source);
        if (!endpoint || !patchbay || !packet.bytes)
            return;
        bool system = false;
        for (uint32_t i = 0; i < packet.length && !system; ++i)
            system = packet.bytes[i] >= 0xF0;
        if (!system)
            return;
        const uint32_t frame =
            AppEngine::ctlFrameForTime(packet.timeNs, context->getCycleHostTime(), context->getAudioSampleRate(),
                                       context->getControlRate(), context->getNumCtlFrames());
        const uint32_t ref = endpoint->getEndpointRef();
        ostrel_module::MidiSyncDecoder::scan(packet.bytes, packet.length, frame,
                                             [&](const MidiSyncMessage& m) { patchbay->queueMidiSync(m, ref); });
    }

private:
    // The source as an endpoint, cast once per source in a drain; its readers are looked up
    // when its first event comes.
    MidiEndpoint* endpointFor(ostrel_base::Object* source)
    {
        if (source != lastSource) {
            lastSource = source;
            lastEndpoint = dynamic_cast<MidiEndpoint*>(source);
            lastReaders = nullptr;
            readersKnown = false;
        }
        return lastEndpoint;
    }
    uint32_t frameFor(uint64_t timeNs) const
    {
        return AppEngine::ctlFrameForTime(timeNs, context->getCycleHostTime(), context->getAudioSampleRate(),
                                          context->getControlRate(), context->getNumCtlFrames());
    }

    HashMap* inputs;
    Patchbay* patchbay;
    RenderContext* context;
    ostrel_base::Object* lastSource = nullptr;
    MidiEndpoint* lastEndpoint = nullptr;
    ArrayList* lastReaders = nullptr;
    bool readersKnown = false;
};

} // namespace

// --- set-up ---

void AppEngine::setupMidiFromDispatcher(Dispatcher& dispatcher, CadmoDomain& engineDomain)
{
    AppEngine* engine = AppEngine::cast(&engineDomain);
    if (!engine)
        return;
    // The copies and what setupMidi makes belong to the engine: made, and autoreleased, with
    // the engine bound to this (the main) thread.
    ostrel_base::Domain* previous = ostrel_base::Domain::getCurrentDomain();
    ostrel_base::Domain::setCurrentDomain(engine);
    ostrel_base::MemoryManager* mm = engine->MM();
    HashMap* sources = dispatcher.getMidiSources();
    HashMap* destinations = dispatcher.getMidiDestinations();
    engine->setMidiInputEndpointMap(sources ? static_cast<HashMap*>(sources->cloneWithMemoryManager(mm)) : nullptr);
    engine->setMidiOutputEndpointMap(
        destinations ? static_cast<HashMap*>(destinations->cloneWithMemoryManager(mm)) : nullptr);
    engine->setMidiClient(dispatcher.getMidiClient() ? 1 : 0);
    engine->setupMidi();
    // The port that feeds the ring is the dispatcher's to make, connect and end; it is made
    // after the ring is ready (or when the client is back, for one that is away now).
    if (dispatcher.getMidiClient() || dispatcher.isMidiClientLost()) {
        engine->midiInputPort = dispatcher.openEngineMidiInput(midiInputReceiver(), engine->midiReadRef());
        engine->log(".. engine midi input port: %u\n", unsigned(engine->midiInputPort));
    }
    engine->drainAutoreleasePool();
    ostrel_base::Domain::setCurrentDomain(previous);
}

ostrel_plat::MidiInputReceiver* AppEngine::midiInputReceiver() { return &engineReceiver(); }

uint64_t AppEngine::midiReadRef() const
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(midiInputQueue.get()));
}

void AppEngine::setupMidi()
{
    log("AppEngine.setupMidi, client: %d\n", int(getMidiClient()));
    if (!midiInputQueue)
        midiInputQueue = std::make_unique<MidiInputQueue>();
    if (!midiParseList)
        midiParseList = ArrayList::create(MM(), 0, kMidiParseListCapacity);
    // No producer runs yet: the port that feeds the ring is made after this, by the owner of
    // the MIDI client.
    initMidiInput(midiInputQueue.get());
    initMidiOutputBuffers();
    midiReady = 1;
}

void AppEngine::initMidiOutputBuffers()
{
    const uint32_t n = midiOutputEndpointMap ? midiOutputEndpointMap->size() : 0;
    log("init MIDI output bufers, count: %d\n", int(n));
    if (!midiOutputEndpointMap)
        return;
    for (HashMapEntry& e : *midiOutputEndpointMap) {
        auto* key = dynamic_cast<ostrel_base::String*>(e.key);
        const char* name = key ? key->getChars() : "";
        MidiEndpoint* endpoint = dynamic_cast<MidiEndpoint*>(e.value);
        log("key: %s output: %p\n", name, static_cast<void*>(endpoint));
        if (!endpoint) {
            logError("Null midi endpoing for key: %s \n", name);
            continue;
        }
        endpoint->initBuffers();
    }
}

void AppEngine::setMidiInputEndpointMap(HashMap* map)
{
    ostrel_base::assignRetained(midiInputEndpointMap, map);
    if (!map)
        return;
    // The patchbay finds the ports that read a source by the endpoint's handle; the MIDI
    // back-end names sources by their unique id, so that id is the handle here. Left at 0,
    // every bound port would hear every source.
    for (HashMapEntry& e : *map)
        if (MidiEndpoint* endpoint = dynamic_cast<MidiEndpoint*>(e.value))
            endpoint->setEndpointRef(static_cast<uint32_t>(endpoint->getUniqueId()));
}

void AppEngine::setMidiOutputEndpointMap(HashMap* map) { ostrel_base::assignRetained(midiOutputEndpointMap, map); }

// --- the master patchbay's direct ports and busses ---

MidiDirectPort* AppEngine::makeMidiDirectPort(uint32_t direction, uint32_t i, PortSpec* spec, uint32_t portId)
{
    PortMeta* meta = PortMeta::create(MM());
    if (!meta)
        return nullptr;
    meta->setName(spec->getName());
    meta->setType(Port::kTypeMidi);
    meta->setDirection(direction);
    meta->setIndex(direction == Port::kDirInput && spec->getIndex() >= kFixedIndexFrom ? spec->getIndex() : i);
    meta->setPortId(portId);
    meta->setAuxId(-1);
    const PortKey key = PortKey::make(Port::kTypeMidi, direction, int32_t(i), int32_t(kPatchbayModule));
    return MidiDirectPort::create(MM(), key, meta, getMasterPatchbay(), getRenderContext());
}

void AppEngine::setupMidiInputPorts(PatchbaySpec* spec)
{
    ArrayList* list = spec->getSpecList(PatchbaySpec::kModeInput, Port::kTypeMidi);
    const uint32_t n = list ? list->size() : 0;
    log(".. num midi inputs: %d\n", int(n));
    for (uint32_t i = 0; i < n; ++i) {
        PortSpec* ps = PortSpec::quietCast(list->get(i));
        if (!ps)
            continue;
        MidiEndpoint* me = endpointIn(midiInputEndpointMap, ps->getDeviceName());
        log(".. port name: %s device: %s me: %p\n", ps->getNameCStr() ? ps->getNameCStr() : "",
            ps->getDeviceNameCStr() ? ps->getDeviceNameCStr() : "", static_cast<void*>(me));
        MidiDirectPort* port = makeMidiDirectPort(Port::kDirOutput, i, ps, kMidiInBase + i);
        if (!port)
            continue;
        if (me) {
            log(".. me: %p port: %p portId: %d paramId: %d\n", static_cast<void*>(me), static_cast<void*>(port),
                int(kMidiInBase + i), int(i));
            me->setPortNumber(int32_t(i));
        }
        port->setMidiInputEndpoint(me);
        getMasterPatchbay()->addPort(port);
        log("AppEngine.setupPatchbayDirectPorts, MDPort: %p me: %p\n", static_cast<void*>(port),
            static_cast<void*>(me));
    }
}

void AppEngine::setupMidiOutputPorts(PatchbaySpec* spec)
{
    ArrayList* list = spec->getSpecList(PatchbaySpec::kModeOutput, Port::kTypeMidi);
    const uint32_t n = list ? list->size() : 0;
    log(".. num midi outputs: %d\n", int(n));
    for (uint32_t i = 0; i < n; ++i) {
        PortSpec* ps = PortSpec::quietCast(list->get(i));
        if (!ps)
            continue;
        auto* me = dynamic_cast<MidiOutputEndpoint*>(endpointIn(midiOutputEndpointMap, ps->getDeviceName()));
        log(".. port name: %s device: %s me: %p id: %d\n", ps->getNameCStr() ? ps->getNameCStr() : "",
            ps->getDeviceNameCStr() ? ps->getDeviceNameCStr() : "", static_cast<void*>(me), int(i));
        MidiDirectPort* port = makeMidiDirectPort(Port::kDirInput, i, ps, kMidiOutBase + i);
        if (!port)
            continue;
        port->setMidiOutputEndpoint(me);
        getMasterPatchbay()->addPort(port);
        log("AppEngine.setupPatchbayDirectPorts, MDPort: %p me: %p portId: %d\n", static_cast<void*>(port),
            static_cast<void*>(me), int(kMidiOutBase + i));
        if (me)
            log(".. me: %p port: %p paramId: %d\n", static_cast<void*>(me), static_cast<void*>(port), int(i));
    }
}

// One port per channel pair of the device, numbered by the pair's position p (a disabled pair
// still takes its position), bound to the next two endpoints of the device (a disabled pair
// takes none, so the endpoints follow the enabled pairs). A pair whose second channel the
// device lacks binds its first channel only.
void AppEngine::setupAudioDirectPorts(ArrayList* specs, uint32_t direction, ArrayList* endpoints, uint32_t idBase)
{
    const uint32_t n = specs ? specs->size() : 0;
    uint32_t k = 0;
    for (uint32_t p = 0; p < n; ++p) {
        PortSpec* ps = PortSpec::quietCast(specs->get(p));
        if (!ps || !ps->isEnabled())
            continue;
        PortMeta* meta = PortMeta::create(MM());
        if (!meta)
            continue;
        meta->setName(ps->copyName());
        meta->setType(Port::kTypeAudio);
        meta->setDirection(direction);
        meta->setIndex(2 * p);
        meta->setNumChannels(2);
        meta->setPortId(idBase + p);
        meta->setAuxId(-1);
        const PortKey key = PortKey::make(Port::kTypeAudio, direction, int32_t(2 * p), int32_t(kPatchbayModule));
        AudioDirectPort* port = AudioDirectPort::create(MM(), key, meta, getMasterPatchbay(), getRenderContext());
        if (!port)
            continue;
        const uint32_t have = endpoints ? endpoints->size() : 0;
        AudioEndpoint* first = k < have ? AudioEndpoint::cast(endpoints->get(k)) : nullptr;
        AudioEndpoint* second = k + 1 < have ? AudioEndpoint::cast(endpoints->get(k + 1)) : nullptr;
        if (first)
            port->setAudioEndpoint(0, first);
        if (second)
            port->setAudioEndpoint(1, second);
        getMasterPatchbay()->addPort(port);
        if (direction == Port::kDirInput)
            log("Add port: %s, endpointCh: %d, %d, paramId: %d portId: %d first endpoint: %p\n",
                meta->getNameCStr() ? meta->getNameCStr() : "", int(k), int(k + 1), int(2 * p), int(idBase + p),
                static_cast<void*>(first));
        k += 2;
    }
}

void AppEngine::setupPatchbayDirectPorts()
{
    log("AppEngine.setupPatchbayDirectPorts\n");
    PatchbaySpec* spec = patchbaySpec;
    if (!spec || !getMasterPatchbay()) {
        logError("AppEngine.setupPatchbayDirectPorts, no patchbay set-up or no master patchbay\n");
        return;
    }
    setupMidiInputPorts(spec);
    setupMidiOutputPorts(spec);

    ostrel_base::String* inName = spec->getInputDeviceName();
    ArrayList* inSpecs = inName ? spec->getAudioSpecList(false, inName) : nullptr;
    log("AppEngine, build ADPorts, audio in spec list: %p\n", static_cast<void*>(inSpecs));
    if (inSpecs) {
        log("AppEngine, build ADPorts from INPUT spec list\n");
        setupAudioDirectPorts(inSpecs, Port::kDirOutput, getInputEndpoints(), kAudioInBase);
    }

    ostrel_base::String* outName = spec->getOutputDeviceName();
    ArrayList* outSpecs = outName ? spec->getAudioSpecList(true, outName) : nullptr;
    log("AppEngine, build ADPorts, pbaySpec: %p devInfo: %p\n", static_cast<void*>(spec), static_cast<void*>(outName));
    log("AppEngine, build ADPorts, specList: %p devName: %s\n", static_cast<void*>(outSpecs),
        outName ? outName->getChars() : "");
    if (outSpecs) {
        log("AppEngine, build ADPorts from OUTPUT spec list\n");
        setupAudioDirectPorts(outSpecs, Port::kDirInput, getOutputEndpoints(), kAudioOutBase);
    }

    makeAuxBusses(Port::kTypeCv, spec, 8000, 8100);
    makeAuxBusses(Port::kTypeClock, spec, 8800, 8900);
    makeAuxBusses(Port::kTypeMidi, spec, 8200, 8300);
    makeAuxBusses(Port::kTypeAudio, spec, 8400, 8500);
}

BusPort* AppEngine::makeBusPort(PortSpec* ps, uint32_t type, uint32_t direction, uint32_t busId, uint32_t portId)
{
    PortMeta* meta = PortMeta::create(MM());
    if (!meta)
        return nullptr;
    meta->setName(ps->getName());
    meta->setType(type);
    meta->setDirection(direction);
    meta->setIndex(busId);
    meta->setSubType(ps->getSubType());
    meta->setNumChannels(ps->getNumChannels());
    meta->setPortId(portId);
    meta->setAuxId(-1);
    const PortKey key = PortKey::make(type, direction, int32_t(busId), int32_t(kPatchbayModule));
    BusPort* port = BusPort::create(MM(), key, meta, getMasterPatchbay(), getRenderContext());
    if (port)
        getMasterPatchbay()->addPort(port);
    return port;
}

void AppEngine::makeAuxBusses(uint32_t type, PatchbaySpec* spec, uint32_t inBase, uint32_t outBase)
{
    ArrayList* list = spec && getMasterPatchbay() ? spec->getSpecList(PatchbaySpec::kModeBus, type) : nullptr;
    const uint32_t n = list ? list->size() : 0;
    log("ENG: Make Aux Busses, type: %d numBusSpecs: %d\n", int(type), int(n));
    bool haveMain = false;
    bool haveAlt = false;
    for (uint32_t j = 0; j < n; ++j) {
        PortSpec* ps = PortSpec::quietCast(list->get(j));
        if (!ps)
            continue;
        uint32_t busId = kBusIdBase + j;
        if (ps->getSubType() == kMasterBusSubType) {
            busId = ps->getIndex();
            log("Enigne. add master bus, baseId: %d\n", int(busId));
            if (busId == kMainBusId && haveMain) {
                log(".. skip dup main bus\n");
                continue;
            }
            if (busId == kAltBusId && haveAlt) {
                log(".. skip dup alt bus\n");
                continue;
            }
            haveMain = haveMain || busId == kMainBusId;
            haveAlt = haveAlt || busId == kAltBusId;
        }
        log(".. portSpec: %p %s type: %d subType: %d id: %d\n", static_cast<void*>(ps),
            ps->getNameCStr() ? ps->getNameCStr() : "", int(type), int(ps->getSubType()), int(busId));
        BusPort* in = makeBusPort(ps, type, Port::kDirInput, busId, inBase + j);
        BusPort* out = makeBusPort(ps, type, Port::kDirOutput, busId, outBase + j);
        if (in && out) {
            in->setBus(out);
            out->setBus(in);
        }
    }
    log("ENG: Make Aux Busses, DONE\n");
}

ostrel_base::Object* AppEngine::getMidiBusBuffer(uint32_t busIndex)
{
    Patchbay* patchbay = getMasterPatchbay();
    if (!patchbay || !patchbay->getPortList(Port::kTypeMidi, Port::kDirInput))
        return nullptr;
    Port* port = patchbay->getPort(Port::kTypeMidi, Port::kDirInput, busIndex + kBusIdBase);
    return port ? port->getBuffer(getRenderContext()) : nullptr;
}

// --- changes of the MIDI environment ---

void AppEngine::handleMidiEnvironmentChanged(ostrel_base::Event* message)
{
    log("AppEngine.handleMidiEnvironmentChanged\n");
    // The change may be a JACK server that came back: the service step asks whether the
    // device the engine had to leave is there again.
    deviceRetryPending.store(1, std::memory_order_release);
    auto* changed = dynamic_cast<ostrel_event::PropertyChangedMessage*>(message);
    auto* list = changed ? dynamic_cast<ArrayList*>(changed->getValueObject()) : nullptr;
    auto* inputs = list ? dynamic_cast<HashMap*>(list->get(0)) : nullptr;
    auto* outputs = list ? dynamic_cast<HashMap*>(list->get(1)) : nullptr;
    auto* spec = list ? dynamic_cast<PatchbaySpec*>(list->get(2)) : nullptr;
    if (!inputs || !outputs || !spec) {
        // Nothing half-replaced: the ports keep the endpoints they have.
        logError("AppEngine.handleMidiEnvironmentChanged, the message lacks the maps or the set-up\n");
        return;
    }
    // The dispatcher has connected the engine's input port to the new sources already, and
    // made these maps and this set-up for the engine on its own thread: they came over with
    // the message and are the engine's now (the queue's hand-over gave them its manager), so
    // they are taken as they are, not copied here.
    setMidiInputEndpointMap(inputs);
    setMidiOutputEndpointMap(outputs);
    ostrel_base::assignRetained(patchbaySpec, spec);
    log(".. our mm: %p\n", static_cast<void*>(MM()));
    log(".. input endpoint map: %p rc: %d mm: %p\n", static_cast<void*>(midiInputEndpointMap),
        midiInputEndpointMap ? int(midiInputEndpointMap->getRefCount()) : 0,
        midiInputEndpointMap ? static_cast<void*>(midiInputEndpointMap->MM()) : nullptr);
    initMidiOutputBuffers();
    updatePatchbayMidiDirectPorts();
    if (Patchbay* patchbay = getMasterPatchbay()) {
        patchbay->buildMidiDirectPortMap();
        patchbay->createPortLists();
        patchbay->setMidiInputEndpointMap(midiInputEndpointMap);
        patchbay->setMidiOutputEndpointMap(midiOutputEndpointMap);
    }
    // A device port made just now may be one that the sessions' modules name (the default
    // MIDI destination of a stack, or a device a saved project was wired to) but could not
    // connect to while it was missing.
    midiDeviceRefsPending = 1;
    connectLateMidiDevicePorts();
    log("AppEngine.handleMidiEnvironmentChanged DONE\n");
}

void AppEngine::connectLateMidiDevicePorts()
{
    if (!midiDeviceRefsPending || !sessions)
        return;
    // A session still being set up, saved or closed belongs to the dispatcher's thread for
    // now: its modules are left alone until it comes back, and then all are done at once.
    if (getModelLock())
        return;
    for (uint32_t i = 0; i < sessions->size(); ++i)
        if (!isSessionReady(dynamic_cast<Session*>(sessions->get(i))))
            return;
    midiDeviceRefsPending = 0;
    uint32_t reconnected = 0;
    for (uint32_t i = 0; i < sessions->size(); ++i) {
        auto* session = dynamic_cast<Session*>(sessions->get(i));
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g) {
            Group* group = session->getGroupAt(g);
            for (uint32_t m = 0; group && m < group->getNumModules(); ++m)
                if (auto* module = dynamic_cast<StandardModule*>(group->getModuleAt(m)))
                    reconnected += module->connectPatchbayPortRefs(Port::kTypeMidi);
        }
    }
    log("AppEngine.connectLateMidiDevicePorts, reconnected: %d\n", int(reconnected));
}

MidiDirectPort* AppEngine::existingDirectPort(uint32_t direction, uint32_t i)
{
    Patchbay* patchbay = getMasterPatchbay();
    if (!patchbay->getPortList(Port::kTypeMidi, direction))
        return nullptr;
    return MidiDirectPort::cast(patchbay->getPort(Port::kTypeMidi, direction, i));
}

void AppEngine::updatePatchbayMidiDirectPorts()
{
    log("AppEngine.updatePatchbayMidiDirectPorts\n");
    log("... dom: %d memMgr: %p\n", int(getDomainId()), static_cast<void*>(MM()));
    PatchbaySpec* spec = patchbaySpec;
    Patchbay* patchbay = getMasterPatchbay();
    if (!spec || !patchbay)
        return;

    ArrayList* inputs = spec->getSpecList(PatchbaySpec::kModeInput, Port::kTypeMidi);
    const uint32_t numInputs = inputs ? inputs->size() : 0;
    for (uint32_t i = 0; i < numInputs; ++i) {
        PortSpec* ps = PortSpec::quietCast(inputs->get(i));
        MidiEndpoint* me = ps ? endpointIn(midiInputEndpointMap, ps->getDeviceName()) : nullptr;
        if (!me)
            continue;
        me->setPortNumber(int32_t(i));
        if (MidiDirectPort* port = existingDirectPort(Port::kDirOutput, i)) {
            log(".. update existing port, prev me: %p new  me: %p\n",
                static_cast<void*>(port->getMidiInputEndpoint()), static_cast<void*>(me));
            port->setMidiInputEndpoint(me);
            continue;
        }
        log(".. create new port\n");
        MidiDirectPort* port = makeMidiDirectPort(Port::kDirOutput, i, ps, kMidiInBase + i);
        if (!port)
            continue;
        port->setMidiInputEndpoint(me);
        patchbay->addPort(port);
        log("AppEngine.updatePatchbayMidiDirectPorts, MDPort: %p me: %p\n", static_cast<void*>(port),
            static_cast<void*>(me));
    }

    ArrayList* outputs = spec->getSpecList(PatchbaySpec::kModeOutput, Port::kTypeMidi);
    const uint32_t numOutputs = outputs ? outputs->size() : 0;
    uint32_t portId = kMidiOutBase;
    for (uint32_t i = 0; i < numOutputs; ++i) {
        PortSpec* ps = PortSpec::quietCast(outputs->get(i));
        auto* me = ps ? dynamic_cast<MidiOutputEndpoint*>(endpointIn(midiOutputEndpointMap, ps->getDeviceName()))
                      : nullptr;
        if (!me)
            continue;
        const uint32_t id = portId++;
        if (MidiDirectPort* port = existingDirectPort(Port::kDirInput, i)) {
            port->setMidiOutputEndpoint(me);
            continue;
        }
        MidiDirectPort* port = makeMidiDirectPort(Port::kDirInput, i, ps, id);
        if (!port)
            continue;
        port->setMidiOutputEndpoint(me);
        patchbay->addPort(port);
        log("AppEngine.updatePatchbayMidiDirectPorts, MDPort: %p me: %p\n", static_cast<void*>(port),
            static_cast<void*>(me));
    }
}

// --- the cycle ---

uint32_t AppEngine::ctlFrameForTime(uint64_t timeNs, uint64_t cycleStartNs, double sampleRate, uint32_t controlRate,
                                    uint32_t numCtlFrames)
{
    if (numCtlFrames == 0 || controlRate == 0 || !(sampleRate > 0.0) || timeNs <= cycleStartNs)
        return 0;
    const uint64_t last = numCtlFrames - 1;
    const uint64_t delta = timeNs - cycleStartNs;
    // A second or more past the cycle's start is past any cycle's end.
    if (delta >= ostrel_plat::HostTime::kTicksPerSecond)
        return uint32_t(last);
    // The back-end stamps frame f at start + round(f * ticks / rate): rounding back gives f.
    const uint64_t rate = uint64_t(sampleRate + 0.5);
    const uint64_t frame = (delta * rate + ostrel_plat::HostTime::kTicksPerSecond / 2) /
                           ostrel_plat::HostTime::kTicksPerSecond;
    const uint64_t ctl = frame / controlRate;
    return uint32_t(ctl < last ? ctl : last);
}

void AppEngine::drainMidiInput()
{
    if (!midiReady || !midiInputQueue || !midiParseList)
        return;
    RenderContext* context = getRenderContext();
    if (!context)
        return;
    EngineMidiDrain drain(midiInputEndpointMap, getMasterPatchbay(), context);
    CadmoDomain::drainMidiInput(midiInputQueue.get(), midiParseList, &drain, &drain);
    // The receiver only counts what it cannot take; the count is said here, on the render
    // thread's log, when it grew.
    const uint64_t dropped = getMidiReceiverDropped();
    if (dropped != reportedReceiverDrops) {
        logWarning("AppEngine.drainMidiInput, %llu incoming MIDI message(s) too long for a packet list dropped\n",
                   static_cast<unsigned long long>(dropped - reportedReceiverDrops));
        reportedReceiverDrops = dropped;
    }
}

uint64_t AppEngine::getMidiReceiverDropped() { return receiverDropped.load(std::memory_order_relaxed); }

void AppEngine::shutdownMidi()
{
    log("AppEngine.shutdownMidi, midiInPort: %p\n", reinterpret_cast<void*>(uintptr_t(midiInputPort)));
    // The drain stops here. The port itself belongs to the MIDI client's owner, the dispatcher,
    // which ends it at its own MIDI shut-down (this runs on the render thread at 8502, where
    // no call into the back-end may be made); until then its receiver may still fill the
    // ring, which lives as long as the engine.
    midiReady = 0;
    midiInputPort = 0;
}

} // namespace ostrel_model
