#include "plat/midi/JackClient.h"

#include "plat/HostTime.h"
#include "plat/PlatLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrel_plat {

namespace {

thread_local bool tInProcessCallback = false;

std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

std::weak_ptr<JackClient>& sharedClient()
{
    static std::weak_ptr<JackClient> client;
    return client;
}

// Clients opened and not yet closed (guarded by sharedMutex). The shared pointer expires as
// soon as its last holder lets go, but the close runs after that on the holder's thread; a
// client opened meanwhile would be tied to libjack's process-wide state of the old server
// (after a server came back: its ports would never show on the new one), so an open waits
// for every earlier client to have closed.
uint32_t gOpenClients = 0;

std::condition_variable& clientClosed()
{
    static std::condition_variable closed;
    return closed;
}

constexpr auto kCloseWait = std::chrono::seconds(5);
constexpr int kOpenRetries = 3;

// libjack reports through process-wide functions. While a client is being opened, a missing
// server is an expected answer (the caller falls back to ALSA), so the library's lines about it
// are not shown; everything else goes through our log, marked as JACK's. Its errors are mostly
// the noise of a server going away, which we tell the user about ourselves: they stay below
// the default level, for whoever asks.
std::atomic<bool> gOpening{false};

void jackError(const char* message)
{
    if (!gOpening.load(std::memory_order_relaxed))
        platLog(PlatLogLevel::kInfo, "JACK: %s", message);
}

void jackInfo(const char* message)
{
    if (!gOpening.load(std::memory_order_relaxed))
        platLog(PlatLogLevel::kPlain, "JACK: %s", message);
}

void installJackMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(jackError);
        jack_set_info_function(jackInfo);
    });
}

std::atomic<bool> gFoundFreewheel{false};
std::atomic<bool> gToldFreewheel{false};

// Brackets one callback on a counter: odd while it runs.
class CallbackBracket {
public:
    explicit CallbackBracket(std::atomic<uint64_t>& c) : counter(c) { counter.fetch_add(1); }
    ~CallbackBracket() { counter.fetch_add(1); }

private:
    std::atomic<uint64_t>& counter;
};

}  // namespace

std::shared_ptr<JackClient> JackClient::open(const char* clientName)
{
    std::unique_lock<std::mutex> lock(sharedMutex());
    gFoundFreewheel.store(false);
    if (std::shared_ptr<JackClient> existing = sharedClient().lock())
        return existing;
    if (!clientClosed().wait_for(lock, kCloseWait, [] { return gOpenClients == 0; })) {
        platLog(PlatLogLevel::kWarning, "JackClient.open, an earlier client is still closing: not opened now");
        return nullptr;
    }
    auto* raw = new JackClient();
    if (!raw->start(clientName ? clientName : "ostrel")) {
        delete raw;
        return nullptr;
    }
    ++gOpenClients;
    // The last holder closes the client on its own thread, and only then may another open.
    std::shared_ptr<JackClient> client(raw, [](JackClient* ended) {
        delete ended;
        {
            std::lock_guard<std::mutex> closing(sharedMutex());
            --gOpenClients;
        }
        clientClosed().notify_all();
    });
    sharedClient() = client;
    return client;
}

bool JackClient::start(const char* name)
{
    jack_status_t status{};
    installJackMessages();
    gOpening.store(true);
    client = jack_client_open(name, JackNoStartServer, &status);
    // A server that runs but is overloaded refuses a client whose threads did not answer its
    // first notifications in time ("Communication error with the JACK server"): it is asked
    // again a few times. No server at all is answered at once (JackServerFailed), for the
    // fallback to the next device.
    for (int retry = 0; !client && (status & JackServerError) && retry < kOpenRetries; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client = jack_client_open(name, JackNoStartServer, &status);
    }
    gOpening.store(false);
    if (!client)
        return false;
    if (serverFreewheels(client)) {
        gFoundFreewheel.store(true);
        // Said once per bounce: the owners ask again every so often until it ends.
        if (!gToldFreewheel.exchange(true))
            platLog(PlatLogLevel::kWarning,
                    "The JACK server is rendering offline (freewheeling): %s joins it when it plays in real time again",
                    name);
        jack_client_close(client);
        client = nullptr;
        return false;
    }
    gToldFreewheel.store(false);
    clientName = jack_get_client_name(client);
    rate.store(jack_get_sample_rate(client));
    frames.store(jack_get_buffer_size(client));
    jack_set_process_callback(client, &JackClient::processCallback, this);
    jack_set_port_registration_callback(client, &JackClient::portRegistrationCallback, this);
    jack_set_port_rename_callback(client, &JackClient::portRenameCallback, this);
    jack_set_client_registration_callback(client, &JackClient::clientRegistrationCallback, this);
    jack_set_buffer_size_callback(client, &JackClient::bufferSizeCallback, this);
    jack_set_sample_rate_callback(client, &JackClient::sampleRateCallback, this);
    jack_on_shutdown(client, &JackClient::shutdownCallback, this);
    if (jack_activate(client) != 0) {
        platLog(PlatLogLevel::kError, "JackClient: cannot activate client %s", clientName.c_str());
        jack_client_close(client);
        client = nullptr;
        return false;
    }
    return true;
}

bool JackClient::serverFreewheels(jack_client_t* handle)
{
    jack_nframes_t frames = 0;
    jack_time_t current = 0;
    jack_time_t next = 0;
    float periodUs = 0.0f;
    const jack_nframes_t size = jack_get_buffer_size(handle);
    const jack_nframes_t sampleRate = jack_get_sample_rate(handle);
    if (jack_get_cycle_times(handle, &frames, &current, &next, &periodUs) != 0 || size == 0 || sampleRate == 0)
        return false;
    // In real time the estimate stays at the period whatever the load (a late cycle is an
    // xrun, not a longer period); freewheeling it falls to what the clients take, a few
    // microseconds for an idle graph. A bounce that runs at about real-time speed passes for
    // real time.
    const double realTimeUs = 1.0e6 * double(size) / double(sampleRate);
    return periodUs > 0.0f && double(periodUs) < realTimeUs / 2.0;
}

bool JackClient::closesWith(const std::shared_ptr<JackClient>& holder)
{
    // Under the lock open() takes the shared client under, so that none takes it up once the
    // count said it was the last.
    std::lock_guard<std::mutex> lock(sharedMutex());
    if (!holder || holder.use_count() != 1)
        return false;
    sharedClient().reset();
    return true;
}

bool JackClient::lastOpenFoundFreewheel() { return gFoundFreewheel.load(); }

JackClient::~JackClient()
{
    if (!client)
        return;
    // Deactivating stops the callbacks, so nothing of ours runs on JACK's threads afterwards.
    jack_deactivate(client);
    jack_client_close(client);
}

bool JackClient::addParticipant(Participant* participant)
{
    std::lock_guard<std::mutex> lock(setupMutex);
    for (auto& slot : participants) {
        if (slot.load() == participant)
            return true;
    }
    for (auto& slot : participants) {
        if (!slot.load()) {
            slot.store(participant);
            return true;
        }
    }
    return false;
}

bool JackClient::removeParticipant(Participant* participant)
{
    std::lock_guard<std::mutex> lock(setupMutex);
    bool found = false;
    for (auto& slot : participants) {
        if (participant && slot.load() == participant) {
            slot.store(nullptr);
            found = true;
        }
    }
    if (found)
        waitForCallbacks();
    return found;
}

void JackClient::setProcessHook(ProcessHook newHook, void* context)
{
    std::lock_guard<std::mutex> lock(setupMutex);
    // The pair changes while no callback can see half of it: the hook goes first, and once
    // no cycle that could have read the old one runs, the context and the new hook follow.
    hook.store(nullptr);
    waitForCallbacks();
    hookContext.store(context);
    hook.store(newHook);
}

bool JackClient::inProcessCallback() { return tInProcessCallback; }

uint64_t JackClient::frameTime() const
{
    if (!client)
        return 0;
    const uint32_t frames = tInProcessCallback ? jack_last_frame_time(client) : jack_frame_time(client);
    uint64_t seen = widenedFrameTime.load(std::memory_order_acquire);
    for (;;) {
        uint64_t widened = (seen & ~uint64_t(0xFFFFFFFFu)) | frames;
        // The low word went round since the last reading (readings never lag by half a wrap).
        if (widened + (uint64_t(1) << 31) < seen)
            widened += uint64_t(1) << 32;
        if (widened <= seen)
            return widened;
        if (widenedFrameTime.compare_exchange_weak(seen, widened, std::memory_order_acq_rel))
            return widened;
    }
}

void JackClient::waitForCallbacks(uint32_t timeoutMs) const
{
    // A callback already running when this is called has an odd count; it is over once the
    // count moved on. One that starts later sees what the caller changed before calling.
    // Callers free what they took away from the callbacks as soon as this returns, so it keeps
    // waiting past `timeoutMs` (a process thread starved on a loaded machine is slow, not gone):
    // only a client the server shut down, whose callbacks may never be let finish, gives up.
    const uint64_t cycle = cycleCounter.load();
    const uint64_t graph = graphCounter.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool told = false;
    while (((cycle & 1) && cycleCounter.load() == cycle) || ((graph & 1) && graphCounter.load() == graph)) {
        if (!told && std::chrono::steady_clock::now() > deadline) {
            told = true;
            platLog(PlatLogLevel::kWarning, "JackClient: a callback of %s did not end within %u ms%s",
                    clientName.c_str(), timeoutMs, shutDown.load() ? "" : ", still waiting");
            if (shutDown.load())
                return;
        }
        if (told && shutDown.load())
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

template <class F>
void JackClient::forEachParticipant(F&& fn)
{
    for (auto& slot : participants) {
        if (Participant* p = slot.load())
            fn(p);
    }
}

int JackClient::processCallback(jack_nframes_t nframes, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    CallbackBracket bracket(self->cycleCounter);
    tInProcessCallback = true;
    const uint64_t start = HostTime::now();
    self->cycleStart.store(start, std::memory_order_relaxed);
    self->forEachParticipant([&](Participant* p) { p->readInputs(nframes); });
    self->forEachParticipant([&](Participant* p) { p->prepareOutputs(nframes); });
    if (ProcessHook h = self->hook.load())
        h(self->hookContext.load(), nframes, start);
    self->forEachParticipant([&](Participant* p) { p->finishCycle(nframes); });
    tInProcessCallback = false;
    return 0;
}

void JackClient::portRegistrationCallback(jack_port_id_t port, int registered, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    CallbackBracket bracket(self->graphCounter);
    self->forEachParticipant([&](Participant* p) { p->portRegistered(port, registered != 0); });
}

void JackClient::portRenameCallback(jack_port_id_t port, const char* oldName, const char* newName, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    CallbackBracket bracket(self->graphCounter);
    self->forEachParticipant([&](Participant* p) { p->portRenamed(port, oldName, newName); });
}

void JackClient::clientRegistrationCallback(const char* name, int registered, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    CallbackBracket bracket(self->graphCounter);
    self->forEachParticipant([&](Participant* p) { p->clientRegistered(name, registered != 0); });
}

int JackClient::bufferSizeCallback(jack_nframes_t nframes, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    CallbackBracket bracket(self->graphCounter);
    self->frames.store(nframes, std::memory_order_relaxed);
    self->forEachParticipant([&](Participant* p) { p->bufferSizeChanged(nframes); });
    return 0;
}

int JackClient::sampleRateCallback(jack_nframes_t newRate, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    CallbackBracket bracket(self->graphCounter);
    self->rate.store(newRate, std::memory_order_relaxed);
    self->forEachParticipant([&](Participant* p) { p->sampleRateChanged(newRate); });
    return 0;
}

void JackClient::shutdownCallback(void* arg)
{
    static_cast<JackClient*>(arg)->shutDown.store(true);
}

}  // namespace ostrel_plat
