/*
 * Presents other programs' JACK MIDI ports as sources and destinations, and moves messages between
 * them and the engine. Set-up calls look ports up by id, register and connect ports of our own,
 * and publish them in fixed slots through atomics; the process callback then reads source slots
 * into receivers and has the senders start and end their cycle. Taking something away happens in
 * two steps: the slot is marked dead with the current cycle count, and a later set-up call
 * unregisters the port once that cycle is over. Changes in the JACK graph that are not our own are
 * passed on to the owner's callback.
 */
#include "plat/midi/JackMidiClient.h"

#include "plat/HostTime.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/JackMidiSender.h"
#include "plat/PlatLog.h"

#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/uuid.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace ostrel_plat {

namespace {

// Frees what jack_get_ports hands out, however the walk ends.
class PortNames {
public:
    // The null pattern matches every name, so only the MIDI type and the flags select. JACK
    // answers null instead of an empty array when nothing matches, which at() and the destructor
    // both allow for.
    PortNames(jack_client_t* client, unsigned long flags)
        : names(jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags))
    {
    }
    ~PortNames()
    {
        if (names)
            jack_free(names);
    }
    // Not copyable, because two copies would free the same array twice.
    PortNames(const PortNames&) = delete;
    PortNames& operator=(const PortNames&) = delete;
    const char* const* begin() const { return names; }
    // JACK ends the array with a null entry, so callers count up from 0 and stop at the first
    // null; an index beyond that null would read past the array.
    const char* at(size_t i) const { return names ? names[i] : nullptr; }

private:
    const char** names;
};

// The port's pretty-name metadata, or "" when it has none.
std::string prettyName(jack_port_t* port)
{
    std::string pretty;
    char* value = nullptr;
    char* type = nullptr;
    // Zero means the property was found. Both strings are then allocated for us and have to go
    // back through jack_free, so the value is copied first.
    if (jack_get_property(jack_port_uuid(port), JACK_METADATA_PRETTY_NAME, &value, &type) == 0 && value)
        pretty = value;
    if (value)
        jack_free(value);
    if (type)
        jack_free(type);
    return pretty;
}

// Senders of clients whose server went away (see the header).
std::mutex& retiredMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::unique_ptr<JackMidiSender>>& retiredSenders()
{
    // The destructor of a lost client adds to this list under retiredMutex, and nothing here takes
    // an entry out, so a sender pointer that an endpoint still holds stays valid.
    static std::vector<std::unique_ptr<JackMidiSender>> senders;
    return senders;
}

}  // namespace

std::unique_ptr<MidiClient> JackMidiClient::open(const char* clientName, SetupChangedProc proc, void* refCon)
{
    // A client of a server that went away, still held elsewhere, is no client: null until
    // every holder has let go of it and a server runs again.
    std::shared_ptr<JackClient> jack = JackClient::open(clientName);
    if (!jack || !jack->isRunning())
        return nullptr;
    // The constructor is private, so make_unique cannot reach it. Once addParticipant succeeds,
    // callbacks may arrive on JACK's threads even before open returns, so the object has to be
    // complete by then.
    std::unique_ptr<JackMidiClient> midi(new JackMidiClient(jack, proc, refCon));
    if (!jack->addParticipant(midi.get())) {
        platLog(PlatLogLevel::kError, "JackMidiClient.open, no room for MIDI on the JACK client %s", jack->name().c_str());
        return nullptr;
    }
    return midi;
}

JackMidiClient::JackMidiClient(std::shared_ptr<JackClient> jackClient, SetupChangedProc proc, void* refCon)
    : client(std::move(jackClient)), setupProc(proc), setupRefCon(refCon)
{
}

JackMidiClient::~JackMidiClient()
{
    // Once we are out of the participants no callback touches our ports any more.
    client->removeParticipant(this);
    if (isLost()) {
        // The server took our ports with it, and the zombie client must not be asked about
        // them. Endpoints may still hold the senders: they stay, sending nothing.
        std::lock_guard<std::mutex> lock(retiredMutex());
        // A count of 0 will do here: no reap follows on this client, and forgetPort drops the port
        // right after.
        for (auto& sender : senders) {
            if (!sender)
                continue;
            sender->dispose(0);
            sender->forgetPort();
            retiredSenders().push_back(std::move(sender));
        }
        return;
    }
    // The last holder's ports go with the client, which closes as this client lets go of it.
    if (JackClient::closesWith(client))
        return;
    // Someone else still holds the client, so it stays active and our ports would linger on it
    // unless they are unregistered here. This covers dead source slots not reaped yet; a sender
    // already reaped has no port left and is skipped.
    jack_client_t* handle = client->handle();
    for (SourceSlot& slot : sourceSlots) {
        if (slot.port)
            jack_port_unregister(handle, slot.port);
    }
    for (auto& sender : senders) {
        if (sender && sender->port())
            jack_port_unregister(handle, sender->port());
    }
}

// --- the MIDI environment ---

std::vector<MidiEndpointInfo> JackMidiClient::sources()
{
    // Set-up calls such as this one begin with a reap, since no timer or thread does it: a dead
    // port stays registered until one of them comes along after its cycle has passed.
    reapDeadPorts();
    return listPorts(JackPortIsOutput);
}

std::vector<MidiEndpointInfo> JackMidiClient::destinations()
{
    reapDeadPorts();
    return listPorts(JackPortIsInput);
}

std::vector<MidiEndpointInfo> JackMidiClient::listPorts(unsigned long flags)
{
    std::vector<MidiEndpointInfo> list;
    jack_client_t* handle = client->handle();
    PortNames names(handle, flags);
    for (size_t i = 0; names.at(i); ++i) {
        const char* name = names.at(i);
        // A port can vanish between the listing and this lookup, which then gives null; such a
        // port is left out, as are our own.
        jack_port_t* port = jack_port_by_name(handle, name);
        if (!port || jack_port_is_mine(handle, port))
            continue;
        MidiEndpointInfo info;
        info.fullName = name;
        info.displayName = prettyName(port);
        if (info.displayName.empty())
            info.displayName = info.fullName;
        // The id comes from the full JACK name, not from the pretty name shown to the user, so
        // findPort can compute it again and a port that returns under the same name keeps its id.
        info.uniqueId = MidiEndpointId::forPortName(name);
        list.push_back(std::move(info));
    }
    return list;
}

std::string JackMidiClient::findPort(int32_t id, unsigned long flags)
{
    jack_client_t* handle = client->handle();
    PortNames names(handle, flags);
    for (size_t i = 0; names.at(i); ++i) {
        const char* name = names.at(i);
        // No table of ids is kept: each port's id is computed anew on every call, so the answer
        // fits the graph as it is now. The name is returned as a copy because the array is freed
        // on leaving.
        if (MidiEndpointId::forPortName(name) != id)
            continue;
        jack_port_t* port = jack_port_by_name(handle, name);
        if (port && !jack_port_is_mine(handle, port))
            return name;
    }
    return std::string();
}

// --- input ---

uint32_t JackMidiClient::createInputPort(const char* name, MidiInputReceiver* receiver, uint64_t readRef)
{
    reapDeadPorts();
    if (!receiver) {
        platLog(PlatLogLevel::kError, "JackMidiClient.createInputPort, %s: no receiver", name ? name : "");
        return 0;
    }
    for (uint32_t i = 0; i < kMaxInputPorts; ++i) {
        InputPortSlot& slot = inputSlots[i];
        // A dead slot is not taken, as the running cycle may still be calling its old receiver; it
        // becomes free only through reapDeadPorts.
        if (slot.state.load() != kFree)
            continue;
        // The receiver and its reference must be in place before the state turns live, because the
        // process thread reads them as soon as it sees kLive.
        slot.receiver = receiver;
        slot.readRef = readRef;
        slot.state.store(kLive);
        // Handles are the index plus one, slot 0 giving handle 1, which leaves 0 to mean failure.
        return i + 1;
    }
    platLog(PlatLogLevel::kError, "JackMidiClient.createInputPort, %s: all %u input ports in use", name ? name : "",
            kMaxInputPorts);
    return 0;
}

JackMidiClient::SourceSlot* JackMidiClient::liveSourceSlot(int32_t sourceId)
{
    for (SourceSlot& slot : sourceSlots) {
        // Dead slots are passed over, so a source connected again soon after its last listener
        // left gets a new slot and port while the old one waits to be reaped. connectSource looks
        // here first, which keeps it to one live slot per source.
        if (slot.state.load() == kLive && slot.sourceId == sourceId)
            return &slot;
    }
    return nullptr;
}

bool JackMidiClient::connectSource(uint32_t inputPort, int32_t sourceId)
{
    reapDeadPorts();
    // The range is tested before the slot is touched, since handle 0 would otherwise index before
    // the array.
    if (inputPort < 1 || inputPort > kMaxInputPorts || inputSlots[inputPort - 1].state.load() != kLive) {
        platLog(PlatLogLevel::kError, "JackMidiClient.connectSource, unknown input port: %u", inputPort);
        return false;
    }
    // Each logical input port owns one bit of a source's mask: handle 3 gives 1 << 2 = 4. The 16
    // input ports fit the 32-bit mask easily.
    const uint32_t bit = 1u << (inputPort - 1);
    const std::string sourceName = findPort(sourceId, JackPortIsOutput);
    jack_client_t* handle = client->handle();
    if (SourceSlot* slot = liveSourceSlot(sourceId)) {
        // A source that went and came back under its name is connected to our port again.
        if (!sourceName.empty() && !jack_port_connected_to(slot->port, sourceName.c_str())) {
            const int status = jack_connect(handle, sourceName.c_str(), jack_port_name(slot->port));
            // EEXIST says the two ports are connected already, which counts as success; any other
            // failure leaves the connection to serviceConnections.
            slot->connectPending = status != 0 && status != EEXIST;
        }
        // This happens even when the source is absent just now: the port listens on, and a later
        // connectSource or, if pending, serviceConnections joins it to the returned source.
        slot->inputMask.fetch_or(bit);
        return true;
    }
    if (sourceName.empty()) {
        platLog(PlatLogLevel::kError, "JackMidiClient.connectSource, unknown source id: %d", int(sourceId));
        return false;
    }
    SourceSlot* free = nullptr;
    for (SourceSlot& slot : sourceSlots) {
        if (slot.state.load() == kFree) {
            free = &slot;
            break;
        }
    }
    if (!free) {
        platLog(PlatLogLevel::kError, "JackMidiClient.connectSource, all %u source ports in use, %s not connected",
                kMaxSources, sourceName.c_str());
        return false;
    }
    const std::string portName = nextPortName("in");
    // Until the slot goes live the callback knows nothing of this port, so a failure here leaves
    // the slot free with nothing to undo.
    jack_port_t* port =
        jack_port_register(handle, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port) {
        platLog(PlatLogLevel::kError, "JackMidiClient.connectSource, cannot register port %s", portName.c_str());
        return false;
    }
    const int status = jack_connect(handle, sourceName.c_str(), jack_port_name(port));
    // A peer that registered its port but is not active yet refuses the connection: the port
    // stays ours and serviceConnections asks again until the peer takes it.
    free->connectPending = status != 0 && status != EEXIST;
    // These fields are plain, not atomic, so they must all be written before the state is stored
    // as live.
    free->port = port;
    free->sourceId = sourceId;
    free->inputMask.store(bit);
    free->state.store(kLive); // the callback sees the port from here on
    return true;
}

void JackMidiClient::serviceConnections()
{
    jack_client_t* handle = client->handle();
    for (SourceSlot& slot : sourceSlots) {
        // A slot killed while its connection was pending keeps the flag, hence the test for kLive;
        // connectSource sets the flag afresh when the slot is used again.
        if (!slot.connectPending || slot.state.load() != kLive)
            continue;
        const std::string sourceName = findPort(slot.sourceId, JackPortIsOutput);
        if (sourceName.empty())
            continue; // gone again; a rebuild ends the slot
        const int status = jack_connect(handle, sourceName.c_str(), jack_port_name(slot.port));
        slot.connectPending = status != 0 && status != EEXIST;
    }
}

bool JackMidiClient::disconnectSource(uint32_t inputPort, int32_t sourceId)
{
    reapDeadPorts();
    if (inputPort < 1 || inputPort > kMaxInputPorts)
        return false;
    SourceSlot* slot = liveSourceSlot(sourceId);
    if (!slot)
        return false;
    const uint32_t bit = 1u << (inputPort - 1);
    // fetch_and gives the mask as it was before. With ports 1 and 3 listening it is 5: taking port
    // 1 away leaves 4 and the slot lives on, then taking port 3 away leaves 0 and the slot dies.
    // The result tells whether this port had been listening at all.
    const uint32_t before = slot->inputMask.fetch_and(~bit);
    if ((before & ~bit) == 0)
        killSource(*slot);
    return (before & bit) != 0;
}

void JackMidiClient::killSource(SourceSlot& slot)
{
    // The state must change before the count is read, so that any cycle that still saw the slot
    // live is covered by the count. If the count reads 7, a cycle is running and the port can go
    // once it reaches 8; if it reads 8, no cycle is running and the port can go at once.
    slot.state.store(kDead);
    slot.deadAt = client->cycleCount();
}

// --- output ---

uint32_t JackMidiClient::createOutputPort(const char* name)
{
    // Only a handle is reserved here; JACK ports are registered by outputFor, one for each
    // destination.
    for (uint32_t i = 0; i < kMaxOutputPorts; ++i) {
        if (!outputSlots[i].live) {
            outputSlots[i].live = true;
            // Slot 0 gives 0x10001, far above the input handles, so disposePort can tell the two
            // kinds apart by value alone.
            return kOutputPortBase + i + 1;
        }
    }
    platLog(PlatLogLevel::kError, "JackMidiClient.createOutputPort, %s: all %u output ports in use", name ? name : "",
            kMaxOutputPorts);
    return 0;
}

MidiOutputPort* JackMidiClient::outputFor(uint32_t outputPort, int32_t destinationId)
{
    reapDeadPorts();
    // The subtraction is unsigned and wraps for handles at or below the base (0x10000 gives
    // 0xFFFFFFFF), so the index may be used only after the tests below.
    const uint32_t index = outputPort - kOutputPortBase - 1;
    if (outputPort <= kOutputPortBase || index >= kMaxOutputPorts || !outputSlots[index].live) {
        platLog(PlatLogLevel::kError, "JackMidiClient.outputFor, unknown output port: %u", outputPort);
        return nullptr;
    }
    jack_client_t* handle = client->handle();
    const std::string destination = findPort(destinationId, JackPortIsInput);
    // There is one sender for each pair of output port and destination, so two output ports
    // sending to the same destination have a JACK port each.
    for (auto& sender : senders) {
        if (!sender || sender->outputPort() != outputPort || sender->destinationId() != destinationId)
            continue;
        // A destination that went and came back under its name is connected again.
        if (sender->isLive() && !destination.empty() && !jack_port_connected_to(sender->port(), destination.c_str()))
            jack_connect(handle, jack_port_name(sender->port()), destination.c_str());
        // A known pair gets its sender back even while the destination is missing, so an absent
        // destination is an error only for a new pair.
        return sender.get();
    }
    if (destination.empty()) {
        platLog(PlatLogLevel::kError, "JackMidiClient.outputFor, unknown destination id: %d", int(destinationId));
        return nullptr;
    }
    for (uint32_t i = 0; i < kMaxSenders; ++i) {
        // Set-up calls never empty a sender slot: reaping takes just the JACK port away. A pointer
        // returned from here therefore stays valid while this client lives, and a slot once filled
        // is not available to another pair.
        if (senders[i])
            continue;
        const std::string portName = nextPortName("out");
        jack_port_t* port =
            jack_port_register(handle, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!port) {
            platLog(PlatLogLevel::kError, "JackMidiClient.outputFor, cannot register port %s", portName.c_str());
            return nullptr;
        }
        // A destination whose client is not active yet refuses the connection; the sender is
        // kept all the same (its sends count as gone) and the next outputFor tries again.
        const int status = jack_connect(handle, jack_port_name(port), destination.c_str());
        if (status != 0 && status != EEXIST)
            platLog(PlatLogLevel::kWarning, "JackMidiClient.outputFor, cannot connect %s (%d)", destination.c_str(), status);
        // The sender shares ownership of the counters, since it may outlive this client on the
        // retired list.
        senders[i] = std::make_unique<JackMidiSender>(counters, port, outputPort, destinationId);
        liveSenders[i].store(senders[i].get()); // the callback sees the sender from here on
        return senders[i].get();
    }
    platLog(PlatLogLevel::kError, "JackMidiClient.outputFor, all %u output ports in use", kMaxSenders);
    return nullptr;
}

bool JackMidiClient::disposePort(uint32_t port)
{
    reapDeadPorts();
    if (port >= 1 && port <= kMaxInputPorts) {
        InputPortSlot& in = inputSlots[port - 1];
        if (in.state.load() != kLive)
            return false;
        // The input slot dies first, so a cycle that has already loaded a source's mask with this
        // bit still finds the port dead when it comes to deliver, unless it had passed that test
        // already.
        in.state.store(kDead);
        in.deadAt = client->cycleCount();
        const uint32_t bit = 1u << (port - 1);
        for (SourceSlot& slot : sourceSlots) {
            if (slot.state.load() != kLive)
                continue;
            const uint32_t before = slot.inputMask.fetch_and(~bit);
            // Only sources this port was the last to listen to are given up; the others keep
            // reading for their remaining ports.
            if ((before & bit) && (before & ~bit) == 0)
                killSource(slot);
        }
        return true;
    }
    const uint32_t index = port - kOutputPortBase - 1;
    if (port <= kOutputPortBase || index >= kMaxOutputPorts || !outputSlots[index].live)
        return false;
    outputSlots[index].live = false;
    for (auto& sender : senders) {
        if (sender && sender->outputPort() == port && sender->isLive())
            sender->dispose(client->cycleCount());
    }
    return true;
}

void JackMidiClient::reapDeadPorts()
{
    jack_client_t* handle = client->handle();
    for (SourceSlot& slot : sourceSlots) {
        // Slots whose cycle may still be running are left for the next reap, so this never waits.
        if (slot.state.load() != kDead || !client->isPastCycle(slot.deadAt))
            continue;
        jack_port_unregister(handle, slot.port);
        slot.port = nullptr;
        slot.inputMask.store(0);
        // The slot is freed last, after the port is gone and the mask is empty, so a free slot
        // holds nothing from its earlier source.
        slot.state.store(kFree);
    }
    for (InputPortSlot& slot : inputSlots) {
        if (slot.state.load() == kDead && client->isPastCycle(slot.deadAt)) {
            slot.receiver = nullptr;
            slot.state.store(kFree);
        }
    }
    for (auto& sender : senders) {
        // forgetPort leaves the sender without a port, so the test of port() keeps a later reap
        // from unregistering the same one twice.
        if (sender && sender->port() && !sender->isLive() && client->isPastCycle(sender->deadAt())) {
            jack_port_unregister(handle, sender->port());
            sender->forgetPort();
        }
    }
}

MidiClientCounts JackMidiClient::counts() const
{
    // The four counters are loaded one after another while other threads may add to them, so
    // together they are not a snapshot of one moment.
    MidiClientCounts c;
    c.droppedInput = counters->droppedInput.load();
    c.droppedOutput = counters->droppedOutput.load();
    c.goneOutput = counters->goneOutput.load();
    c.badOutput = counters->badOutput.load();
    return c;
}

std::string JackMidiClient::nextPortName(const char* prefix)
{
    // Both prefixes share one serial that never goes back: the first input is "in 1" and an output
    // made next is "out 2". A new port thus cannot clash with a dead one that is still registered.
    return std::string(prefix) + " " + std::to_string(++portSerial);
}

// --- the cycle (process thread) ---

void JackMidiClient::readInputs(uint32_t nframes)
{
    for (SourceSlot& slot : sourceSlots) {
        if (slot.state.load() == kLive)
            readSource(slot, nframes);
    }
}

void JackMidiClient::readSource(SourceSlot& slot, uint32_t nframes)
{
    // The mask is loaded once and used for the whole cycle. It can be 0 in a live slot, in the
    // moment between the last listener's leaving and killSource.
    const uint32_t mask = slot.inputMask.load();
    if (!mask)
        return;
    void* buffer = jack_port_get_buffer(slot.port, nframes);
    if (!buffer)
        return;
    const uint32_t events = jack_midi_get_event_count(buffer);
    const uint64_t start = client->cycleStartNs();
    const uint64_t rate = client->sampleRate();
    uint32_t count = 0;
    for (uint32_t i = 0; i < events; ++i) {
        jack_midi_event_t event;
        // Unreadable and empty events are skipped without using up a place in the batch.
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        if (count == kMaxEventsPerCycle) {
            // The current event counts among the dropped ones: with 600 usable events the batch is
            // full at index 512, and 600 - 512 = 88 are counted.
            counters->droppedInput.fetch_add(events - i, std::memory_order_relaxed);
            break;
        }
        // At 48000 Hz, frame 101 lies 2104166.67 ns after the start and is stored as 2104167;
        // multiplying back and rounding gives 101 again. While the rate is still 0, every message
        // gets the cycle's start time.
        MidiInMessage& m = batch[count++];
        // The frame's own time, rounded to the nearest nanosecond, so that the offset can be
        // had back exactly.
        m.timeNs = start + (rate ? (uint64_t(event.time) * HostTime::kTicksPerSecond + rate / 2) / rate : 0);
        // The bytes are not copied: they point into JACK's port buffer, which is good for this
        // cycle only, so a receiver that wants them later must copy them.
        m.bytes = event.buffer;
        m.length = uint32_t(event.size);
    }
    if (count == 0)
        return;
    // Every listening port gets the same batch, in slot order, before the next source overwrites
    // it. Messages are in time order within one source but are not merged across sources.
    for (uint32_t i = 0; i < kMaxInputPorts; ++i) {
        if (!(mask & (1u << i)))
            continue;
        InputPortSlot& in = inputSlots[i];
        if (in.state.load() == kLive)
            in.receiver->receive(in.readRef, slot.sourceId, batch.data(), count);
    }
}

void JackMidiClient::prepareOutputs(uint32_t nframes)
{
    const uint64_t start = client->cycleStartNs();
    const uint32_t rate = client->sampleRate();
    for (auto& slot : liveSenders) {
        // Empty slots are null. A disposed sender is not taken out of liveSenders and still gets
        // these calls, so once disposed it must leave its port alone.
        if (JackMidiSender* sender = slot.load())
            sender->beginCycle(nframes, start, rate);
    }
}

void JackMidiClient::finishCycle(uint32_t /*nframes*/)
{
    // This runs after the render hook, so what the hook sent during the cycle is already with the
    // senders.
    for (auto& slot : liveSenders) {
        if (JackMidiSender* sender = slot.load())
            sender->endCycle();
    }
}

// --- graph changes (JACK's notification thread) ---

bool JackMidiClient::isOwnPort(jack_port_id_t id) const
{
    jack_client_t* handle = client->handle();
    jack_port_t* port = jack_port_by_id(handle, id);
    // An id that no longer leads to a port counts as foreign, so its change is reported.
    if (!port)
        return false;
    if (jack_port_is_mine(handle, port))
        return true;
    // A port of ours that was just unregistered no longer counts as ours; its name still does.
    const char* name = jack_port_name(port);
    const std::string& own = client->name();
    // The colon must follow our name directly: for a client called Synth, "Synth-01:out 1" matches
    // the first five characters but then has a dash, so it is foreign. Equal prefixes also ensure
    // that the character tested lies within the string.
    return name && strncmp(name, own.c_str(), own.size()) == 0 && name[own.size()] == ':';
}

void JackMidiClient::portRegistered(jack_port_id_t port, bool /*registered*/)
{
    // Our own ports come and go with connectSource, outputFor and reaping; reporting them would
    // turn the owner's own set-up calls into new set-up changes.
    if (!isOwnPort(port))
        setupChanged();
}

void JackMidiClient::portRenamed(jack_port_id_t port, const char* oldName, const char* /*newName*/)
{
    const std::string& own = client->name();
    const bool ownName = oldName && strncmp(oldName, own.c_str(), own.size()) == 0 && oldName[own.size()] == ':';
    if (!ownName && !isOwnPort(port))
        setupChanged();
}

void JackMidiClient::clientRegistered(const char* name, bool /*registered*/)
{
    // A missing name counts as another client's and is reported.
    if (!name || client->name() != name)
        setupChanged();
}

void JackMidiClient::setupChanged()
{
    // The owner's callback runs right here on JACK's notification thread, once for every foreign
    // change, with nothing gathering a burst into one call.
    if (setupProc)
        setupProc(setupRefCon);
}

}  // namespace ostrel_plat
