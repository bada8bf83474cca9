// The dispatcher's MIDI client and environment: the client with its one output and one input
// port, the maps of sources and destinations by display name, their rebuild when the MIDI
// set-up changes, and the draining of the dispatcher's MIDI input ring into learn and the
// control surfaces.
//
// Threads: everything here runs on the dispatcher's thread (the main thread during start-up,
// and during shut-down once the dispatcher's thread has ended), except midiNotifyProc and the
// receiver, which run on the MIDI back-end's threads: they only store the set-up-changed flag
// and copy messages into the ring; neither allocates, locks or logs. The client's set-up
// functions have this one caller: the engine's input port lives on the same client, and it too
// is made, connected and ended from here (the engine only drains its ring).

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/PatchbaySpec.h"
#include "plat/HostTime.h"
#include "plat/midi/JackClient.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::HashMapEntry;
using ostrel_base::kLogError;
using ostrel_base::kLogWarning;

namespace {

// Incoming messages too long for even an empty packet list (process-wide, like the ring).
std::atomic<uint64_t> dispatcherMidiReceiverDropped{0};

// The set-up changed: a port or client came, went or was renamed. The rebuild itself runs in
// the dispatcher's next cycle.
void midiNotifyProc(void*) { Dispatcher::midiSetupChangedFlag().store(1, std::memory_order_release); }

// Copies each batch of the input port into the dispatcher's ring, stamped with the source's
// unique id. Runs on the back-end's thread: the list lives on the stack, and the ring's push
// neither allocates nor locks.
class DispatcherMidiReceiver : public ostrel_plat::MidiInputReceiver {
public:
    // A batch larger than this goes into the ring in several pushes.
    static constexpr uint32_t kBatchBytes = 2048;

    void receive(uint64_t readRef, int32_t sourceId, const ostrel_plat::MidiInMessage* messages,
                 uint32_t count) override
    {
        if (!messages)
            return;
        MidiPacketList<kBatchBytes> list;
        for (uint32_t i = 0; i < count; ++i) {
            const ostrel_plat::MidiInMessage& m = messages[i];
            if (list.add(m.timeNs, m.bytes, m.length))
                continue;
            if (list.count() > 0) {
                CadmoDomain::pushMidiInput(&Dispatcher::dispatcherMidiRing(), list.view(), readRef, sourceId);
                list.clear();
                if (list.add(m.timeNs, m.bytes, m.length))
                    continue;
            }
            dispatcherMidiReceiverDropped.fetch_add(1, std::memory_order_relaxed);
        }
        if (list.count() > 0)
            CadmoDomain::pushMidiInput(&Dispatcher::dispatcherMidiRing(), list.view(), readRef, sourceId);
    }
};

DispatcherMidiReceiver& dispatcherReceiver()
{
    static DispatcherMidiReceiver receiver;
    return receiver;
}

// Hands each drained event to learn while a learn request is pending, else to the control
// surfaces.
class DispatcherMidiHandler : public MidiInputHandler {
public:
    explicit DispatcherMidiHandler(Dispatcher* d) : dispatcher(d) {}
    void handleMidiInput(ostrel_base::Object* source, ostrel_event::MidiEvent* event, uint64_t) override
    {
        if (!event)
            return;
        if (dispatcher->getRcsMidiLearnCmd())
            dispatcher->handleMidiLearn(MidiEndpoint::cast(source), event);
        else
            dispatcher->routeMidiToRemoteDispatches(source, event);
    }

private:
    Dispatcher* dispatcher;
};

} // namespace

std::atomic<uint32_t>& Dispatcher::midiSetupChangedFlag()
{
    static std::atomic<uint32_t> flag{0};
    return flag;
}

MidiInputQueue& Dispatcher::dispatcherMidiRing()
{
    static MidiInputQueue ring;
    return ring;
}

uint64_t Dispatcher::getMidiReceiverDropped() { return dispatcherMidiReceiverDropped.load(std::memory_order_relaxed); }

void Dispatcher::setMidiClient(std::unique_ptr<ostrel_plat::MidiClient> client) { midiClient = std::move(client); }

// --- set-up ---

void Dispatcher::setupMidi()
{
    log("Dispatcher.setupMidi\n");
    if (!midiScratch)
        midiScratch = ArrayList::create(MM(), 0, 16);
    for (HashMap** map : {&midiSources, &midiDestinations, &virtualInputs, &virtualSources})
        if (!*map)
            *map = HashMap::create(MM(), 0, kEndpointMapBuckets);
    setupMidiClient();
    if (!midiClient && ostrel_plat::JackClient::lastOpenFoundFreewheel()) {
        // The server renders offline for another program: MIDI joins it, as a server that
        // comes back, once it plays in real time again.
        userWarn("The JACK server is rendering offline for another program: MIDI is off until it plays in real time "
                 "again.");
        lostMidiBackend = ostrel_plat::MidiClient::Backend::kJack;
        midiClientLost = true;
        midiInputReady = 0;
        nextMidiReopenNs = ostrel_plat::HostTime::nowNanoseconds() + kMidiReopenIntervalNs;
        return;
    }
    if (!midiClient) {
        // Said once: without a client no notification arrives and nothing is ever rebuilt.
        logWarning("Dispatcher.setupMidi, neither a JACK server nor the ALSA sequencer: running without MIDI\n");
        midiInputReady = 0;
        return;
    }
    setupMidiOutput();
    readMidiEnvironment();
    setupMidiInput();
}

void Dispatcher::setupMidiClient()
{
    log("Dispatcher.setupMidiClient\n");
    if (!midiClient)
        midiClient = ostrel_plat::MidiClient::open(kMidiClientName, &midiNotifyProc, nullptr);
    if (!midiClient) {
        midiClientRef = 0;
        // setupMidi says it once, at warning level; here only the trace.
        log("Disp: no MIDI client\n");
        return;
    }
    midiClientRef = 1;
    log(".... midi client: %p (%s)\n", static_cast<void*>(midiClient.get()), midiClient->backendName());
}

void Dispatcher::setupMidiOutput()
{
    log("Dispatcher.setupMidi as APP or RWD\n");
    if (!midiClient)
        return;
    midiOutputPort = midiClient->createOutputPort(kMidiOutputPortName);
    if (!midiOutputPort)
        logError("Disp:  : error creating MIDI Output Port!\n");
    log("setupMidiOutput,  outputPort: %u\n", unsigned(midiOutputPort));
}

void Dispatcher::setupMidiInput()
{
    log("Dispatcher.setupMidiInput\n");
    if (!midiClient)
        return;
    // No producer runs yet: the port that feeds the ring is made just below.
    initMidiInput(&dispatcherMidiRing());
    midiInputPort = midiClient->createInputPort(kMidiInputPortName, &dispatcherReceiver(), 0);
    if (!midiInputPort)
        logError("MidiDomain  : error creating MIDI Input Port!\n");
    connectMidiSources();
    midiInputReady = 1;
}

// --- the environment ---

ostrel_base::String* Dispatcher::uniqueEndpointName(HashMap* map, const char* base, const char* what)
{
    ostrel_base::String* name = ostrel_base::String::create(MM(), base);
    for (int32_t n = 2; name && map->get(name); ++n) {
        const std::string candidate = std::string(base) + "-" + std::to_string(n);
        name = ostrel_base::String::create(MM(), candidate.c_str());
        log("MIDI %s duplicate, renamed: %s\n", what, candidate.c_str());
    }
    return name;
}

void Dispatcher::addMidiSource(const ostrel_plat::MidiEndpointInfo& info, uint32_t index, uint32_t* kept)
{
    const char* display = info.displayName.c_str();
    if (info.displayName.empty()) {
        logWarning("no display name for midi source: %d\n", int(index));
        display = kUnknownDeviceName;
    }
    ostrel_base::String* name = uniqueEndpointName(midiSources, display, "Source");
    if (!name || virtualSources->get(name))
        return;
    MidiEndpoint* endpoint = MidiEndpoint::create(MM());
    if (!endpoint)
        return;
    endpoint->setupForPort(name, info.fullName.c_str(), MidiEndpoint::kDirInput);
    if (info.fullName.empty()) {
        logError("Dispatcher.readMidiEnvironment, can't get unique ID for %s\n", name->getChars());
        endpoint->setUniqueId(0);
    }
    midiSources->set(name, endpoint);
    ++*kept;
    log("MIDI source: %d, name: %s endpoint: %p isIAC: %d port: %p refNum: %d UID: %d\n", int(*kept),
        name->getChars(), static_cast<void*>(endpoint), int(endpoint->getIac()), nullptr,
        int(endpoint->getEndpointRef()), int(endpoint->getUniqueId()));
}

void Dispatcher::addMidiDestination(const ostrel_plat::MidiEndpointInfo& info, uint32_t index)
{
    (void)index;
    const char* display = info.displayName.empty() ? kUnknownDeviceName : info.displayName.c_str();
    ostrel_base::String* name = uniqueEndpointName(midiDestinations, display, "Dest");
    // Our own ReWire device's ports are reached through the link, never as a destination.
    if (!name || strstr(name->getChars(), kReWireDeviceMark))
        return;
    MidiOutputEndpoint* endpoint = MidiOutputEndpoint::create(MM());
    if (!endpoint)
        return;
    endpoint->setupForPort(name, info.fullName.c_str(), MidiEndpoint::kDirOutput);
    if (info.fullName.empty()) {
        logError("Dispatcher.readMidiEnvironment, can't get unique ID for %s\n", name->getChars());
        endpoint->setUniqueId(0);
    }
    if (midiClient && midiOutputPort)
        endpoint->setOutputPort(midiClient->outputFor(midiOutputPort, endpoint->getUniqueId()));
    endpoint->initBuffers();
    midiDestinations->set(name, endpoint);
    log("MIDI dest: %d, name: %s map: %p endpoint: %p ref: %u port: %p UID: %d\n", int(index), name->getChars(),
        static_cast<void*>(midiDestinations), static_cast<void*>(endpoint), unsigned(endpoint->getEndpointRef()),
        static_cast<void*>(endpoint->getOutputPort()), int(endpoint->getUniqueId()));
    log(">> is IAC: %d, %d endpoint: %p\n", int(endpoint->getIac()), int(index), static_cast<void*>(endpoint));
}

void Dispatcher::readMidiEnvironment()
{
    log("Dispatcher.readMidiEnvironment\n");
    if (!midiSources || !midiDestinations || !virtualSources)
        return;
    const std::vector<ostrel_plat::MidiEndpointInfo> sources =
        midiClient ? midiClient->sources() : std::vector<ostrel_plat::MidiEndpointInfo>{};
    log("Disp: Number of all MIDI sources: %d, num in endpointmap: %d\n", int(sources.size()),
        int(midiSources->size()));
    uint32_t kept = 0;
    for (uint32_t i = 0; i < sources.size(); ++i)
        addMidiSource(sources[i], i, &kept);

    const std::vector<ostrel_plat::MidiEndpointInfo> destinations =
        midiClient ? midiClient->destinations() : std::vector<ostrel_plat::MidiEndpointInfo>{};
    log("Disp: Number of all MIDI destinations: %d\n", int(destinations.size()));
    for (uint32_t i = 0; i < destinations.size(); ++i)
        addMidiDestination(destinations[i], i);
    log("Dispatcher.readMidiEnvironment: DONE\n");
}

void Dispatcher::connectSourceMapToInputs(HashMap* sources, bool connect)
{
    connectMidiSourceMap(midiClient.get(), midiInputPort, sources, connect);
    if (engineMidiInputPort)
        connectMidiSourceMap(midiClient.get(), engineMidiInputPort, sources, connect);
}

void Dispatcher::connectSources(bool connect) { connectSourceMapToInputs(midiSources, connect); }

uint32_t Dispatcher::openEngineMidiInput(ostrel_plat::MidiInputReceiver* receiver, uint64_t readRef)
{
    log("Dispatcher.openEngineMidiInput\n");
    if (!midiClient && midiClientLost && receiver) {
        // The port is made when the client comes back.
        engineMidiReceiver = receiver;
        engineMidiReadRef = readRef;
        return 0;
    }
    if (!midiClient || !receiver)
        return 0;
    if (engineMidiInputPort) {
        logError("Dispatcher.openEngineMidiInput, the engine's input port is open already\n");
        return engineMidiInputPort;
    }
    engineMidiReceiver = receiver;
    engineMidiReadRef = readRef;
    engineMidiInputPort = midiClient->createInputPort(kEngineMidiInputPortName, receiver, readRef);
    if (!engineMidiInputPort) {
        logError("MidiDomain  : error creating MIDI Input Port!\n");
        return 0;
    }
    if (midiSources) {
        log("connect MIDI sources, count: %d\n", int(midiSources->size()));
        connectMidiSourceMap(midiClient.get(), engineMidiInputPort, midiSources, true);
    }
    return engineMidiInputPort;
}

void Dispatcher::disconnectVanishedSources(const std::vector<int32_t>& before)
{
    if (!midiClient)
        return;
    for (int32_t id : before) {
        if (lookupMidiEndpoint(id))
            continue;
        for (uint32_t port : {midiInputPort, engineMidiInputPort}) {
            if (!port)
                continue;
            const bool ok = midiClient->disconnectSource(port, id);
            log("dis-conn input midi source: %d port: %u status: %d \n", int(id), unsigned(port), ok ? 0 : 1);
        }
    }
}

void Dispatcher::connectMidiSources()
{
    if (!midiSources)
        return;
    log("connect MIDI sources, count: %d\n", int(midiSources->size()));
    connectSources(true);
}

void Dispatcher::disconnectMidiInputSources()
{
    log("Dispatcher.disconnectMidiInputSources\n");
    if (!midiSources)
        return;
    log("disconnect MIDI sources, count: %d\n", int(midiSources->size()));
    connectSources(false);
}

void Dispatcher::clearMidiEnvironment()
{
    log("Dispatcher.clearMidiEnvironment\n");
    for (HashMap* map : {midiSources, midiDestinations, virtualInputs, virtualSources})
        if (map)
            map->releaseAll();
}

void Dispatcher::loseMidiClient()
{
    const char* system = midiClient->backend() == ostrel_plat::MidiClient::Backend::kJack ? "JACK server"
                                                                                        : "ALSA sequencer";
    userWarn("The %s went away: MIDI is off until it is back.", system);
    lostMidiBackend = midiClient->backend();
    midiClientLost = true;
    midiInputReady = 0;
    // The client's ports went with its system; its senders stay (sending nothing) for the
    // engine's copies of the endpoints until the engine takes the next environment, but no
    // endpoint of ours keeps one.
    if (midiDestinations)
        for (HashMapEntry& e : *midiDestinations)
            if (MidiEndpoint* endpoint = MidiEndpoint::cast(e.value))
                endpoint->setOutputPort(nullptr);
    midiClient.reset();
    midiClientRef = 0;
    midiOutputPort = 0;
    midiInputPort = 0;
    engineMidiInputPort = 0;
    nextMidiReopenNs = ostrel_plat::HostTime::nowNanoseconds() + kMidiReopenIntervalNs;
}

bool Dispatcher::reopenLostMidiClient()
{
    const uint64_t now = ostrel_plat::HostTime::nowNanoseconds();
    if (now < nextMidiReopenNs)
        return false;
    nextMidiReopenNs = now + kMidiReopenIntervalNs;
    midiClient = ostrel_plat::MidiClient::openBackend(lostMidiBackend, kMidiClientName, &midiNotifyProc, nullptr);
    if (!midiClient)
        return false;
    midiClientLost = false;
    midiClientRef = 1;
    log(".... midi client: %p (%s), again\n", static_cast<void*>(midiClient.get()), midiClient->backendName());
    setupMidiOutput();
    // The ports first, empty: the rebuild that follows reads the environment and connects
    // every source to both. The old client's threads have ended, so the rings have no
    // producer until these ports are made.
    midiInputPort = midiClient->createInputPort(kMidiInputPortName, &dispatcherReceiver(), 0);
    if (!midiInputPort)
        logError("MidiDomain  : error creating MIDI Input Port!\n");
    if (engineMidiReceiver) {
        engineMidiInputPort =
            midiClient->createInputPort(kEngineMidiInputPortName, engineMidiReceiver, engineMidiReadRef);
        if (!engineMidiInputPort)
            logError("MidiDomain  : error creating MIDI Input Port!\n");
    }
    midiInputReady = 1;
    userWarn("The %s is back: MIDI is on again.",
             lostMidiBackend == ostrel_plat::MidiClient::Backend::kJack ? "JACK server" : "ALSA sequencer");
    return true;
}

void Dispatcher::handleMidiEnvironmentChanged()
{
    // Taken before the devices are read: a change reported while this rebuild runs sets the
    // flag again and starts one more rebuild next cycle instead of being lost.
    bool changed = midiSetupChangedFlag().exchange(0, std::memory_order_acq_rel) != 0;
    // A system that went away reports no change of its own: the client says it is lost. Its
    // going, and its coming back, are each one rebuild like any other change: the maps empty
    // and then full again, the engine and the interface told each time.
    if (midiClient && midiClient->isLost()) {
        loseMidiClient();
        changed = true;
    } else if (!midiClient && midiClientLost && reopenLostMidiClient()) {
        changed = true;
    }
    if (!changed)
        return;
    log("Dispatcher.handleMidiEnvironmentChanged\n");
    PatchbaySpec* spec = masterPatchbaySpec;
    if (!spec) {
        log("Dispatcher.handleMidiEnvironmentChanged, NO PBAY SPEC YET (bootstrapping?)\n");
        return;
    }
    // The sources heard until now, by unique id. The devices still there are connected again
    // before the vanished ones are let go, so that a source both input ports keep is never
    // left without a listener for a moment (the back-end would end its port and make a new
    // one, and what arrived in between would be lost).
    std::vector<int32_t> before;
    if (midiSources)
        for (HashMapEntry& e : *midiSources)
            if (MidiEndpoint* endpoint = MidiEndpoint::cast(e.value))
                before.push_back(endpoint->getUniqueId());
    log("Dispatcher.disconnectMidiInputSources, the vanished of %d\n", int(before.size()));
    clearMidiEnvironment();
    readMidiEnvironment();
    connectMidiSources();
    disconnectVanishedSources(before);

    updateMasterPatchbaySpec(spec);
    log("Dispatcher.handleMidiEnvChanged, spec updated!\n");
    writeMasterPatchbaySpec(spec);

    updateRemoteControllers(remoteControllerMode, midiSources, midiDestinations, nullptr, nullptr);

    ArrayList* copies = ArrayList::create(MM(), 3);
    copies->add(midiSources->clone());
    copies->add(midiDestinations->clone());
    copies->add(spec->clone());
    const ostrel_base::EntityId self = getEntityId();
    sendMessageToAllEngineDomains(
        ostrel_event::PropertyChangedMessage::create(MM(), self, self, kPropMidiEnvironmentChanged, nullptr, copies));
    sendMessageToAllUiDomains(
        ostrel_event::PropertyChangedMessage::create(MM(), self, self, kPropMidiEnvironmentChanged, nullptr, nullptr));
    log("Dispatcher.handleMidiEnvironmentChanged DONE\n");
}

// --- input ---

ostrel_base::Object* Dispatcher::lookupMidiEndpoint(int32_t uniqueId)
{
    if (!midiSources)
        return nullptr;
    for (HashMapEntry& e : *midiSources) {
        MidiEndpoint* endpoint = dynamic_cast<MidiEndpoint*>(e.value);
        if (endpoint && endpoint->getUniqueId() == uniqueId)
            return endpoint;
    }
    return nullptr;
}

void Dispatcher::reportMidiReceiverDrops()
{
    const uint64_t dropped = getMidiReceiverDropped();
    if (dropped == reportedReceiverDrops)
        return;
    logWarning("Dispatcher.processMidiInput, %llu incoming MIDI message(s) too long for a packet list dropped\n",
               static_cast<unsigned long long>(dropped - reportedReceiverDrops));
    reportedReceiverDrops = dropped;
}

// What the back-end dropped since the last report, one line per reason (its threads only count).
void Dispatcher::reportMidiClientCounts()
{
    if (!midiClient)
        return;
    const ostrel_plat::MidiClientCounts now = midiClient->counts();
    struct Reason {
        uint64_t now;
        uint64_t* reported;
        const char* what;
    };
    const Reason reasons[] = {
        {now.droppedInput, &reportedClientCounts.droppedInput, "incoming MIDI message(s) dropped: no room in the cycle"},
        {now.droppedOutput, &reportedClientCounts.droppedOutput, "outgoing MIDI packet(s) dropped: no room in the port"},
        {now.goneOutput, &reportedClientCounts.goneOutput, "outgoing MIDI packet(s) dropped: the destination is gone"},
        {now.badOutput, &reportedClientCounts.badOutput, "outgoing MIDI packet(s) with a truncated message or stray bytes"},
    };
    for (const Reason& r : reasons) {
        if (r.now == *r.reported)
            continue;
        logWarning("Dispatcher.processMidiInput, %llu %s\n", static_cast<unsigned long long>(r.now - *r.reported),
                   r.what);
        *r.reported = r.now;
    }
}

void Dispatcher::processMidiInput()
{
    if (midiInputReady != 1 || !midiScratch)
        return;
    if (midiClient)
        midiClient->serviceConnections();
    DispatcherMidiHandler handler(this);
    drainMidiInput(&dispatcherMidiRing(), midiScratch, this, &handler);
    reportMidiReceiverDrops();
    reportMidiClientCounts();
}

// --- end ---

void Dispatcher::shutdownMidi()
{
    log("Dispatcher.shutdownMidi\n");
    log("Dispatcher.shutdownMidi as APP or RWD\n");
    midiInputReady = 0;
    // The application makes no virtual sources of its own: nothing to dispose of there.
    log(".. midiInPort: %u\n", unsigned(midiInputPort));
    // The engine's port first: its receiver writes into the engine's ring until the port ends.
    if (midiClient && engineMidiInputPort) {
        const bool ok = midiClient->disposePort(engineMidiInputPort);
        log(".. engine midiInPort: %u status: %d\n", unsigned(engineMidiInputPort), ok ? 0 : 1);
        if (!ok)
            logError("Dispatcher  : error shutting down the engine's MIDI IN port\n");
    }
    engineMidiInputPort = 0;
    if (midiClient && midiOutputPort) {
        const bool ok = midiClient->disposePort(midiOutputPort);
        log(".. midiOutPort: %u status: %d\n", unsigned(midiOutputPort), ok ? 0 : 1);
        if (!ok)
            logError("Dispatcher  : error shutting down MIDI OUT port\n");
    }
    // The senders belong to the client, which ends below: no endpoint may keep one.
    if (midiDestinations)
        for (HashMapEntry& e : *midiDestinations)
            if (MidiEndpoint* endpoint = MidiEndpoint::cast(e.value))
                endpoint->setOutputPort(nullptr);
    log("Dispatcher.shutdownMidi DONE\n");
    log("Dispatcher.shutdownMidiClient\n");
    log(".. client: %p status: %d\n", static_cast<void*>(midiClient.get()), 0);
    midiClient.reset();
    midiClientRef = 0;
    midiOutputPort = 0;
    midiInputPort = 0;
    // Nothing is opened again once MIDI has been shut down.
    midiClientLost = false;
    engineMidiReceiver = nullptr;
}

} // namespace ostrel_model
