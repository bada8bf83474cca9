#include "plat/midi/AlsaSeqMidiClient.h"

#include "plat/HostTime.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/MidiMessageSplit.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ostrel_plat {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";
constexpr unsigned kSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kOurPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// Large enough for a long system-exclusive block in one piece; the kernel hands over bigger
// ones in pieces anyway.
constexpr size_t kIoBufferBytes = 64 * 1024;
constexpr size_t kEncoderBytes = 256;       // a sysex longer than this leaves in several events
constexpr uint32_t kBatchMessages = 512;    // messages handed to a receiver at once, at most
constexpr uint32_t kMessagesPerEvent = 4;   // an (N)RPN event decodes into four controller messages
constexpr uint32_t kBatchBytes = kIoBufferBytes; // their bytes, at most
constexpr int kOutputLockSpins = 2000;      // some tens of microseconds before a send gives up
constexpr uint64_t kQueueSyncNs = 1000000000ull; // how often the reader re-measures the queue clock
constexpr int kPollMs = 1000;
constexpr size_t kInputPoolEvents = 2000;     // the kernel's default is a few hundred

// A sender's destination in one word, so the render thread reads it without a lock.
constexpr uint32_t kLive = 0x80000000u;
constexpr uint32_t kDisposed = 0x40000000u;
uint32_t packTarget(int client, int port) { return kLive | (uint32_t(client & 0xff) << 8) | uint32_t(port & 0xff); }
int targetClient(uint32_t t) { return int((t >> 8) & 0xff); }
int targetPort(uint32_t t) { return int(t & 0xff); }

int64_t realTimeNs(const snd_seq_real_time_t& t) { return int64_t(t.tv_sec) * 1000000000ll + int64_t(t.tv_nsec); }

bool isAnnouncement(int type)
{
    return type >= SND_SEQ_EVENT_CLIENT_START && type <= SND_SEQ_EVENT_PORT_CHANGE;
}

// Errors that say the event's destination is not there any more (rather than busy).
bool alsaSeqMidiClientIsGoneError(int error)
{
    return error == -ENOENT || error == -ENXIO || error == -ENODEV || error == -EPERM;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sender: one destination through one of our output ports.

class AlsaSeqMidiClient::Sender final : public MidiOutputPort {
public:
    Sender(AlsaSeqMidiClient& owner, uint32_t portHandle, int seqPort, int32_t destinationId, snd_midi_event_t* encoder)
        : owner_(owner), portHandle_(portHandle), seqPort_(seqPort), destinationId_(destinationId), encoder_(encoder)
    {
    }
    ~Sender() override { snd_midi_event_free(encoder_); }

    void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) override;

    uint32_t portHandle() const { return portHandle_; }
    int32_t destinationId() const { return destinationId_; }
    uint32_t target() const { return target_.load(std::memory_order_acquire); }
    void aim(int client, int port) { target_.store(packTarget(client, port), std::memory_order_release); }
    // The destination at `seen` went away: sends are dropped until outputFor finds it again
    // (unless it has just done so, aiming elsewhere).
    void lose(uint32_t seen) { target_.compare_exchange_strong(seen, seen & ~kLive, std::memory_order_acq_rel); }
    // The output port ended: nothing leaves through this sender again.
    void retire() { target_.store(kDisposed, std::memory_order_release); }

private:
    void encode(const uint8_t* message, uint32_t length, uint32_t target, bool scheduled, const snd_seq_real_time_t& at);
    void output(snd_seq_event_t& ev, uint32_t target, bool scheduled, const snd_seq_real_time_t& at);

    AlsaSeqMidiClient& owner_;
    const uint32_t portHandle_;
    const int seqPort_;
    const int32_t destinationId_;
    snd_midi_event_t* encoder_;
    std::atomic<uint32_t> target_{0};
    bool refused_ = false;  // within one send: some event of the packet was refused
};

void AlsaSeqMidiClient::Sender::send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs)
{
    if (!bytes || length == 0)
        return;
    const uint32_t target = target_.load(std::memory_order_acquire);
    if (!(target & kLive)) {
        owner_.counters_.goneOutput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!owner_.lockOutput()) {
        owner_.counters_.droppedOutput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A time still ahead goes on our queue in its real time; one already past leaves at once.
    const uint64_t now = HostTime::now();
    const int64_t queueNs = int64_t(hostTimeNs) - owner_.queueOffsetNs_.load(std::memory_order_relaxed);
    const bool scheduled = hostTimeNs > now && queueNs > 0;
    snd_seq_real_time_t at{};
    if (scheduled) {
        const int64_t seconds = queueNs / 1000000000ll;
        at.tv_sec = seconds > int64_t(UINT32_MAX) ? UINT32_MAX : unsigned(seconds);
        at.tv_nsec = unsigned(queueNs % 1000000000ll);
    }
    refused_ = false;
    const uint32_t dropped = MidiMessageSplit::split(bytes, length, [&](const uint8_t* message, uint32_t n) {
        encode(message, n, target, scheduled, at);
    });
    owner_.drainOutput();
    const bool refused = refused_;  // ours only while the output lock is held
    owner_.unlockOutput();
    if (dropped > 0)
        owner_.counters_.badOutput.fetch_add(1, std::memory_order_relaxed);
    if (refused)
        owner_.counters_.droppedOutput.fetch_add(1, std::memory_order_relaxed);
}

void AlsaSeqMidiClient::Sender::encode(const uint8_t* message, uint32_t length, uint32_t target, bool scheduled,
                                       const snd_seq_real_time_t& at)
{
    // Each message arrives whole and starts with its status, so the encoder never carries a
    // half message from one packet into the next; a long sysex leaves in encoder-sized pieces.
    for (uint32_t i = 0; i < length; ++i) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        const int complete = snd_midi_event_encode_byte(encoder_, message[i], &ev);
        if (complete < 0) {
            snd_midi_event_reset_encode(encoder_);
            refused_ = true;
            return;
        }
        if (complete > 0 && ev.type != SND_SEQ_EVENT_NONE)
            output(ev, target, scheduled, at);
    }
}

void AlsaSeqMidiClient::Sender::output(snd_seq_event_t& ev, uint32_t target, bool scheduled, const snd_seq_real_time_t& at)
{
    snd_seq_ev_set_source(&ev, seqPort_);
    snd_seq_ev_set_dest(&ev, targetClient(target), targetPort(target));
    if (scheduled) {
        snd_seq_real_time_t time = at;
        snd_seq_ev_schedule_real(&ev, owner_.queue_, 0, &time);
    } else {
        snd_seq_ev_set_direct(&ev);
    }
    // Into the library's output buffer (no allocation); when it is full, make room once.
    int result = snd_seq_event_output_buffer(owner_.seq_, &ev);
    if (result == -EAGAIN) {
        owner_.drainOutput();
        result = snd_seq_event_output_buffer(owner_.seq_, &ev);
    }
    if (result < 0)
        refused_ = true;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing.

std::unique_ptr<MidiClient> AlsaSeqMidiClient::open(const char* clientName, MidiClient::SetupChangedProc proc, void* refCon)
{
    // Without the device there is nothing to open; asking the library anyway would make it
    // print its own complaint on standard error.
    if (::access(kSequencerDevice, R_OK | W_OK) != 0)
        return nullptr;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0 || !seq)
        return nullptr;
    std::unique_ptr<AlsaSeqMidiClient> client(new AlsaSeqMidiClient(seq, proc, refCon));
    if (!client->start(clientName ? clientName : "ostrel"))
        return nullptr;
    return client;
}

AlsaSeqMidiClient::AlsaSeqMidiClient(snd_seq_t* seq, SetupChangedProc proc, void* refCon)
    : seq_(seq), proc_(proc), refCon_(refCon)
{
}

bool AlsaSeqMidiClient::start(const char* clientName)
{
    if (snd_seq_set_client_name(seq_, clientName) < 0)
        return false;
    clientId_ = snd_seq_client_id(seq_);
    if (clientId_ < 0)
        return false;
    snd_seq_set_output_buffer_size(seq_, kIoBufferBytes);
    snd_seq_set_input_buffer_size(seq_, kIoBufferBytes);
    snd_seq_set_client_pool_input(seq_, kInputPoolEvents);  // room for a burst; best effort
    if (snd_midi_event_new(0, &decoder_) < 0)
        return false;
    snd_midi_event_no_status(decoder_, 1);  // every decoded message carries its status

    // A private port (no one else may connect to it) that hears the system's announcements.
    announcePort_ = snd_seq_create_simple_port(seq_, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                               SND_SEQ_PORT_TYPE_APPLICATION);
    if (announcePort_ < 0)
        return false;
    if (snd_seq_connect_from(seq_, announcePort_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
        return false;
    if (!startQueue(clientName))
        return false;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        return false;
    try {
        reader_ = std::thread([this] { readerLoop(); });
    } catch (...) {
        return false;
    }
    return true;
}

bool AlsaSeqMidiClient::startQueue(const char* clientName)
{
    queue_ = snd_seq_alloc_named_queue(seq_, clientName);
    if (queue_ < 0)
        return false;
    preferHighResolutionTimer();
    if (snd_seq_start_queue(seq_, queue_, nullptr) < 0)
        return false;
    if (snd_seq_drain_output(seq_) < 0)
        return false;
    syncQueueClock();
    return true;
}

// The queue's default timer may tick only every few milliseconds (the system timer runs on
// jiffies); the high-resolution timer keeps scheduled MIDI on time. Where it cannot be had, the
// sequencer keeps its default, which still works.
void AlsaSeqMidiClient::preferHighResolutionTimer()
{
    snd_seq_queue_timer_t* timer = nullptr;
    snd_seq_queue_timer_alloca(&timer);
    if (snd_seq_get_queue_timer(seq_, queue_, timer) < 0)
        return;
    snd_timer_id_t* id = nullptr;
    snd_timer_id_alloca(&id);
    snd_timer_id_set_class(id, SND_TIMER_CLASS_GLOBAL);
    snd_timer_id_set_sclass(id, SND_TIMER_SCLASS_NONE);
    snd_timer_id_set_card(id, -1);
    snd_timer_id_set_device(id, SND_TIMER_GLOBAL_HRTIMER);
    snd_timer_id_set_subdevice(id, 0);
    snd_seq_queue_timer_set_type(timer, SND_SEQ_TIMER_ALSA);
    snd_seq_queue_timer_set_id(timer, id);
    snd_seq_queue_timer_set_resolution(timer, 1000);  // ticks per second wanted
    snd_seq_set_queue_timer(seq_, queue_, timer);
}

// Measures where the queue's real-time clock stands against the host clock, so a packet's
// host time can be turned into queue time. Both clocks run from the same kernel time base,
// but the queue timer may drift by a little; the reader thread re-measures now and then.
void AlsaSeqMidiClient::syncQueueClock()
{
    snd_seq_queue_status_t* status = nullptr;
    snd_seq_queue_status_alloca(&status);
    const uint64_t before = HostTime::now();
    if (snd_seq_get_queue_status(seq_, queue_, status) < 0)
        return;
    const uint64_t after = HostTime::now();
    const snd_seq_real_time_t* queueTime = snd_seq_queue_status_get_real_time(status);
    if (!queueTime)
        return;
    const int64_t host = int64_t(before + (after - before) / 2);
    queueOffsetNs_.store(host - realTimeNs(*queueTime), std::memory_order_relaxed);
}

AlsaSeqMidiClient::~AlsaSeqMidiClient()
{
    if (reader_.joinable()) {
        stopping_.store(true, std::memory_order_release);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
        reader_.join();
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    senders_.clear();  // before the sequencer: their encoders are ours to free
    if (decoder_)
        snd_midi_event_free(decoder_);
    if (seq_)
        snd_seq_close(seq_);  // ends our ports, subscriptions and queue with the client
}

MidiClientCounts AlsaSeqMidiClient::counts() const
{
    MidiClientCounts c;
    c.droppedInput = counters_.droppedInput.load(std::memory_order_relaxed);
    c.droppedOutput = counters_.droppedOutput.load(std::memory_order_relaxed);
    c.goneOutput = counters_.goneOutput.load(std::memory_order_relaxed);
    c.badOutput = counters_.badOutput.load(std::memory_order_relaxed);
    return c;
}

// ---------------------------------------------------------------------------------------------
// Listing.

std::vector<AlsaSeqMidiClient::Endpoint> AlsaSeqMidiClient::listEndpoints(unsigned capabilities)
{
    std::vector<Endpoint> found;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq_, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        // Our own ports are never offered, nor the system client's timer and announce ports.
        if (client == clientId_ || client == SND_SEQ_CLIENT_SYSTEM)
            continue;
        const std::string clientName = snd_seq_client_info_get_name(clientInfo);
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq_, portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            if ((caps & capabilities) != capabilities || (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            Endpoint e;
            e.address.client = client;
            e.address.port = snd_seq_port_info_get_port(portInfo);
            const std::string portName = snd_seq_port_info_get_name(portInfo);
            e.info.fullName = clientName + ":" + portName;
            e.info.displayName = portName;
            e.info.uniqueId = MidiEndpointId::forPortName(e.info.fullName.c_str(), e.info.fullName.size());
            found.push_back(std::move(e));
        }
    }
    // A port name is what a musician recognises (device ports carry the device's name), but
    // two identical devices give identical port names: those show their full names instead.
    std::map<std::string, int> uses;
    for (const Endpoint& e : found)
        ++uses[e.info.displayName];
    for (Endpoint& e : found)
        if (uses[e.info.displayName] > 1 || e.info.displayName.empty())
            e.info.displayName = e.info.fullName;
    return found;
}

std::vector<MidiEndpointInfo> AlsaSeqMidiClient::infos(const std::vector<Endpoint>& endpoints)
{
    std::vector<MidiEndpointInfo> out;
    out.reserve(endpoints.size());
    for (const Endpoint& e : endpoints)
        out.push_back(e.info);
    return out;
}

std::vector<MidiEndpointInfo> AlsaSeqMidiClient::sources()
{
    return infos(listEndpoints(kSourceCaps));
}

std::vector<MidiEndpointInfo> AlsaSeqMidiClient::destinations()
{
    return infos(listEndpoints(kDestinationCaps));
}

bool AlsaSeqMidiClient::findEndpoint(unsigned capabilities, int32_t id, Endpoint& found)
{
    for (Endpoint& e : listEndpoints(capabilities)) {
        if (e.info.uniqueId == id) {
            found = std::move(e);
            return true;
        }
    }
    return false;
}

AlsaSeqMidiClient::Port* AlsaSeqMidiClient::findPort(uint32_t handle, bool isInput)
{
    for (const std::unique_ptr<Port>& p : ports_)
        if (p->handle == handle && p->isInput == isInput && !p->disposed)
            return p.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Input ports.

uint32_t AlsaSeqMidiClient::createInputPort(const char* name, MidiInputReceiver* receiver, uint64_t readRef)
{
    if (!receiver)
        return 0;
    // Every logical input port reads through one sequencer port: a source subscribed once is
    // read once, however many of our ports want it.
    if (sharedInputPort_ < 0) {
        sharedInputPort_ = snd_seq_create_simple_port(seq_, name && *name ? name : "input", kDestinationCaps, kOurPortType);
        if (sharedInputPort_ < 0)
            return 0;
    }
    auto port = std::make_unique<Port>();
    port->handle = nextHandle_++;
    port->isInput = true;
    port->receiver = receiver;
    port->readRef = readRef;
    port->connected.reserve(16);
    const uint32_t handle = port->handle;
    std::lock_guard<std::mutex> lock(tableMutex_);
    ports_.push_back(std::move(port));
    return handle;
}

bool AlsaSeqMidiClient::connectSource(uint32_t inputPort, int32_t sourceId)
{
    if (!findPort(inputPort, true))
        return false;
    Endpoint source;
    if (!findEndpoint(kSourceCaps, sourceId, source))
        return false;
    const int result = snd_seq_connect_from(seq_, sharedInputPort_, source.address.client, source.address.port);
    if (result < 0 && result != -EBUSY)  // EBUSY: already subscribed for another of our ports
        return false;
    std::lock_guard<std::mutex> lock(tableMutex_);
    Port* port = findPort(inputPort, true);
    if (!port)
        return false;
    for (Connection& c : port->connected) {
        if (c.sourceId == sourceId) {
            c.address = source.address;  // the source may have come back at another address
            return true;
        }
    }
    port->connected.push_back(Connection{sourceId, source.address});
    return true;
}

bool AlsaSeqMidiClient::disconnectSource(uint32_t inputPort, int32_t sourceId)
{
    Address address;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        Port* port = findPort(inputPort, true);
        if (!port)
            return false;
        auto it = std::find_if(port->connected.begin(), port->connected.end(),
                               [&](const Connection& c) { return c.sourceId == sourceId; });
        if (it == port->connected.end())
            return false;
        address = it->address;
        port->connected.erase(it);
    }
    unsubscribeUnwanted(address);
    return true;
}

bool AlsaSeqMidiClient::sourceWanted(const Address& address) const
{
    for (const std::unique_ptr<Port>& p : ports_) {
        if (!p->isInput || p->disposed)
            continue;
        for (const Connection& c : p->connected)
            if (c.address.client == address.client && c.address.port == address.port)
                return true;
    }
    return false;
}

void AlsaSeqMidiClient::unsubscribeUnwanted(const Address& address)
{
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        wanted = sourceWanted(address);
    }
    if (!wanted && sharedInputPort_ >= 0 && address.client >= 0)
        snd_seq_disconnect_from(seq_, sharedInputPort_, address.client, address.port);  // fails harmlessly when gone
}

// ---------------------------------------------------------------------------------------------
// Output ports.

uint32_t AlsaSeqMidiClient::createOutputPort(const char* name)
{
    const int seqPort = snd_seq_create_simple_port(seq_, name && *name ? name : "output", kSourceCaps, kOurPortType);
    if (seqPort < 0)
        return 0;
    auto port = std::make_unique<Port>();
    port->handle = nextHandle_++;
    port->isInput = false;
    port->seqPort = seqPort;
    const uint32_t handle = port->handle;
    std::lock_guard<std::mutex> lock(tableMutex_);
    ports_.push_back(std::move(port));
    return handle;
}

MidiOutputPort* AlsaSeqMidiClient::outputFor(uint32_t outputPort, int32_t destinationId)
{
    Port* port = findPort(outputPort, false);
    if (!port)
        return nullptr;
    Sender* existing = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (const std::unique_ptr<Sender>& s : senders_)
            if (s->portHandle() == outputPort && s->destinationId() == destinationId)
                existing = s.get();
    }
    Endpoint destination;
    const bool present = findEndpoint(kDestinationCaps, destinationId, destination);
    if (existing) {
        // Kept for good; a destination that has come back (perhaps at another address) is
        // aimed at again.
        if (present && !(existing->target() & kLive)) {
            snd_seq_connect_to(seq_, port->seqPort, destination.address.client, destination.address.port);
            existing->aim(destination.address.client, destination.address.port);
        }
        return existing;
    }
    if (!present)
        return nullptr;
    snd_midi_event_t* encoder = nullptr;
    if (snd_midi_event_new(kEncoderBytes, &encoder) < 0)
        return nullptr;
    // The subscription shows the connection to other tools; events still name the
    // destination itself, since one output port serves many destinations.
    snd_seq_connect_to(seq_, port->seqPort, destination.address.client, destination.address.port);
    auto sender = std::make_unique<Sender>(*this, outputPort, port->seqPort, destinationId, encoder);
    sender->aim(destination.address.client, destination.address.port);
    Sender* made = sender.get();
    std::lock_guard<std::mutex> lock(tableMutex_);
    senders_.push_back(std::move(sender));
    return made;
}

bool AlsaSeqMidiClient::disposePort(uint32_t handle)
{
    Port* port = nullptr;
    std::vector<Address> released;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        port = findPort(handle, true);
        if (!port)
            port = findPort(handle, false);
        if (!port)
            return false;
        port->disposed = true;  // the reader delivers nothing more to it from here on
        for (const Connection& c : port->connected)
            released.push_back(c.address);
        port->connected.clear();
        for (const std::unique_ptr<Sender>& s : senders_)
            if (s->portHandle() == handle)
                s->retire();
    }
    for (const Address& a : released)
        unsubscribeUnwanted(a);
    if (!port->isInput) {
        // A send that read its target before the retirement may still be writing events from
        // this port: wait for it before the port goes.
        while (!lockOutput())
            sched_yield();
        snd_seq_delete_simple_port(seq_, port->seqPort);
        unlockOutput();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The output buffer, shared by every sender.

bool AlsaSeqMidiClient::lockOutput()
{
    for (int i = 0; i < kOutputLockSpins; ++i) {
        if (!outputBusy_.test_and_set(std::memory_order_acquire))
            return true;
    }
    return false;
}

void AlsaSeqMidiClient::unlockOutput()
{
    outputBusy_.clear(std::memory_order_release);
}

// Hands the buffered events to the sequencer without waiting. An event the sequencer refuses
// for good (its destination gone) would stay at the head of the buffer and hold back all the
// others, so it is taken out and counted; a full sequencer pool (EAGAIN) just leaves the rest
// for the next send.
void AlsaSeqMidiClient::drainOutput()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int result = snd_seq_drain_output(seq_);
        if (result >= 0 || result == -EAGAIN)
            return;
        if (alsaSeqMidiClientIsGoneError(result))
            counters_.goneOutput.fetch_add(1, std::memory_order_relaxed);
        else
            counters_.droppedOutput.fetch_add(1, std::memory_order_relaxed);
        if (snd_seq_extract_output(seq_, nullptr) < 0) {
            snd_seq_drop_output_buffer(seq_);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The reader thread.

void AlsaSeqMidiClient::readerLoop()
{
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(size_t(count > 0 ? count : 0) + 1);
    fds[0].fd = wakeFd_;
    fds[0].events = POLLIN;
    if (count > 0)
        snd_seq_poll_descriptors(seq_, fds.data() + 1, unsigned(count), POLLIN);
    batch_.bytes.resize(kBatchBytes);
    batch_.messages.resize(kBatchMessages);
    uint64_t lastSync = HostTime::now();
    while (!stopping_.load(std::memory_order_acquire)) {
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), kPollMs);
        if (stopping_.load(std::memory_order_acquire))
            break;
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
            readPending();
        if (HostTime::now() - lastSync >= kQueueSyncNs) {
            syncQueueClock();
            lastSync = HostTime::now();
        }
    }
}

void AlsaSeqMidiClient::readPending()
{
    for (;;) {
        snd_seq_event_t* ev = nullptr;
        const int result = snd_seq_event_input(seq_, &ev);
        if (result == -ENOSPC) {
            // The kernel's input pool overflowed and was cleared: events were lost.
            counters_.droppedInput.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (result < 0)
            break;  // EAGAIN: nothing more for now
        if (!ev)
            continue;
        if (isAnnouncement(ev->type)) {
            flushBatch();
            handleAnnounce(ev->type, ev->data.addr.client, ev->data.addr.port);
            continue;
        }
        decodeIntoBatch(*ev);
    }
    flushBatch();
}

void AlsaSeqMidiClient::handleAnnounce(int type, int client, int port)
{
    if (client == clientId_)
        return;  // our own ports coming and going change nothing others see
    if (type == SND_SEQ_EVENT_CLIENT_EXIT || type == SND_SEQ_EVENT_PORT_EXIT) {
        const bool wholeClient = type == SND_SEQ_EVENT_CLIENT_EXIT;
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (const std::unique_ptr<Sender>& s : senders_) {
            const uint32_t t = s->target();
            if ((t & kLive) && targetClient(t) == client && (wholeClient || targetPort(t) == port))
                s->lose(t);
        }
        // The sequencer hands a gone client's number to the next one that comes: whatever
        // arrives from that address later is not from the source we connected. The connection
        // itself stays until it is ended or made again (connectSource finds the new address).
        for (const std::unique_ptr<Port>& p : ports_)
            for (Connection& c : p->connected)
                if (c.address.client == client && (wholeClient || c.address.port == port))
                    c.address = Address{};
    }
    if (proc_)
        proc_(refCon_);
}

void AlsaSeqMidiClient::decodeIntoBatch(const snd_seq_event_t& ev)
{
    const bool otherSource = ev.source.client != batch_.source.client || ev.source.port != batch_.source.port;
    if (batch_.count > 0 && (otherSource || batch_.count + kMessagesPerEvent > kBatchMessages))
        flushBatch();
    batch_.source.client = ev.source.client;
    batch_.source.port = ev.source.port;
    const uint64_t now = HostTime::now();
    long length = snd_midi_event_decode(decoder_, batch_.bytes.data() + batch_.used, long(kBatchBytes - batch_.used), &ev);
    if (length == -ENOMEM && batch_.used > 0) {
        flushBatch();
        batch_.source.client = ev.source.client;
        batch_.source.port = ev.source.port;
        length = snd_midi_event_decode(decoder_, batch_.bytes.data(), long(kBatchBytes), &ev);
    }
    if (length == -ENOMEM) {
        counters_.droppedInput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (length <= 0)
        return;  // not a MIDI event (subscription notices, queue events ...)
    const uint8_t* decoded = batch_.bytes.data() + batch_.used;
    batch_.used += uint32_t(length);
    if (ev.type == SND_SEQ_EVENT_SYSEX) {
        addMessage(decoded, uint32_t(length), now);  // a whole block or one of its pieces
        return;
    }
    // A 14-bit controller or an (N)RPN decodes into several messages, each with its status
    // (running status is off in the decoder).
    for (uint32_t i = 0; i < uint32_t(length);) {
        const uint32_t n = MidiMessageSplit::messageLength(decoded[i]);
        if (n == 0 || i + n > uint32_t(length))
            break;
        addMessage(decoded + i, n, now);
        i += n;
    }
}

void AlsaSeqMidiClient::addMessage(const uint8_t* bytes, uint32_t length, uint64_t timeNs)
{
    if (batch_.count == kBatchMessages) {
        counters_.droppedInput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    MidiInMessage& m = batch_.messages[batch_.count++];
    m.timeNs = timeNs;
    m.bytes = bytes;
    m.length = length;
}

void AlsaSeqMidiClient::flushBatch()
{
    if (batch_.count > 0) {
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (const std::unique_ptr<Port>& p : ports_) {
            if (!p->isInput || p->disposed)
                continue;
            for (const Connection& c : p->connected) {
                if (c.address.client == batch_.source.client && c.address.port == batch_.source.port) {
                    p->receiver->receive(p->readRef, c.sourceId, batch_.messages.data(), batch_.count);
                    break;
                }
            }
        }
    }
    batch_.count = 0;
    batch_.used = 0;
}

}  // namespace ostrel_plat
