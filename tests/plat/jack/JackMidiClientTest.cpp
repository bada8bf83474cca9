// The JACK MIDI client against a real JACK server (a dummy driver at 48 kHz, 256 frames per
// cycle) and the jackd2 example programs as peers: jack_midiseq plays notes at known frames of
// every cycle, jack_midi_dump prints each event it receives with its frame offset. One test
// reads our output with a client of its own instead (see GraphReader).

#include "plat/HostTime.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/JackMidiClient.h"
#include "plat/midi/JackMidiSender.h"
#include "support/JackClientNameLock.h"
#include "support/AllocCounter.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ostrel_plat::JackClient;
using ostrel_plat::JackMidiClient;
using ostrel_plat::MidiClient;
using ostrel_plat::MidiEndpointId;
using ostrel_plat::MidiEndpointInfo;
using ostrel_plat::MidiInMessage;
using ostrel_plat::MidiInputReceiver;
using ostrel_plat::MidiOutputPort;
using ostrel_test::PeerProcess;
using ostrel_test::runPeer;
using ostrel_test::waitUntil;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kNsPerCtlFrame = 8ull * 1000000000ull / kRate; // control rate 8, truncated

// What one receiver got: fixed storage, filled on the process thread without allocating.
class RecordingReceiver : public MidiInputReceiver {
public:
    struct Record {
        uint64_t readRef;
        int32_t sourceId;
        uint32_t length;
        uint8_t bytes[3];
        uint32_t frame; // the time stamp turned back into a frame offset of its cycle
    };

    explicit RecordingReceiver(JackClient& jack) : jack(jack) {}

    void receive(uint64_t readRef, int32_t sourceId, const MidiInMessage* messages, uint32_t count) override
    {
        ostrel_test::AllocCounter counter;
        const uint64_t start = jack.cycleStartNs();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = used.load();
            if (n == records.size())
                return;
            Record& r = records[n];
            r.readRef = readRef;
            r.sourceId = sourceId;
            r.length = messages[i].length;
            for (uint32_t b = 0; b < 3; ++b)
                r.bytes[b] = b < messages[i].length ? messages[i].bytes[b] : 0;
            r.frame = uint32_t(std::llround(double(messages[i].timeNs - start) * kRate / 1e9));
            used.store(n + 1);
        }
        if (!counter.clean())
            unclean.store(true);
    }

    std::array<Record, 256> records{};
    std::atomic<uint32_t> used{0};
    std::atomic<bool> unclean{false};

private:
    JackClient& jack;
};

// A render hook that counts, on the process thread, every counted call made between two of
// its calls.
struct CycleAudit {
    std::atomic<uint32_t> cycles{0};
    std::atomic<uint64_t> counted{0};
    ostrel_test::AllocCounts last;
    bool started = false;
    char first[256] = {};

    static void run(void* context, uint32_t, uint64_t)
    {
        auto* self = static_cast<CycleAudit*>(context);
        const ostrel_test::AllocCounts now = ostrel_test::AllocCounter::threadTotals();
        if (self->started && ostrel_test::AllocCounter::available()) {
            const ostrel_test::AllocCounts d = now - self->last;
            if (d.total() && self->counted.fetch_add(d.total()) == 0)
                snprintf(self->first, sizeof self->first, "mutex %llu heap %llu", (unsigned long long)d.mutexLock,
                         (unsigned long long)d.heap());
        }
        self->last = now;
        self->started = true;
        self->cycles.fetch_add(1);
    }
};

std::atomic<int> setupChanges{0};
void countSetupChange(void*) { setupChanges.fetch_add(1); }

// The event lines jack_midi_dump printed: "<frame>: <hex bytes>".
std::vector<std::string> dumpedEvents(const std::string& output)
{
    std::vector<std::string> events;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon)
            continue;
        const std::string frame = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
        // "  24: 80 3c 40 note off ..." -> "24: 80 3c 40"
        std::string bytes;
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word && word.size() == 2 && isxdigit(uint8_t(word[0])) && isxdigit(uint8_t(word[1])))
            bytes += (bytes.empty() ? "" : " ") + word;
        events.push_back(frame + ": " + bytes);
    }
    return events;
}

// The test's render hook: sends what the test armed it with, once, from the process thread.
struct OutputCycle {
    struct Send {
        std::array<uint8_t, 8> bytes;
        uint32_t length;
        uint32_t ctlFrame; // stamped cycle start + this many control frames
    };

    MidiOutputPort* port = nullptr;
    std::array<Send, 8> sends{};
    uint32_t count = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> done{false};
    std::atomic<bool> unclean{false};

    static void run(void* context, uint32_t /*nframes*/, uint64_t cycleStartNs)
    {
        auto* self = static_cast<OutputCycle*>(context);
        if (!self->armed.exchange(false))
            return;
        ostrel_test::AllocCounter counter;
        for (uint32_t i = 0; i < self->count; ++i) {
            const Send& s = self->sends[i];
            self->port->send(s.bytes.data(), s.length, cycleStartNs + s.ctlFrame * kNsPerCtlFrame);
        }
        if (!counter.clean())
            self->unclean.store(true);
        self->done.store(true);
    }
    void add(std::initializer_list<uint8_t> bytes, uint32_t ctlFrame)
    {
        Send& s = sends[count++];
        std::copy(bytes.begin(), bytes.end(), s.bytes.begin());
        s.length = uint32_t(bytes.size());
        s.ctlFrame = ctlFrame;
    }
};

// One MIDI event as it sat in a port buffer: its frame offset and its first bytes.
struct BufferEvent {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::array<uint8_t, 8> bytes{};

    bool operator==(const BufferEvent& o) const
    {
        return offset == o.offset && size == o.size && bytes == o.bytes;
    }
};

// Copies up to `room` events of a MIDI port buffer into `into`; the buffer's event count.
uint32_t copyEvents(void* buffer, BufferEvent* into, uint32_t room)
{
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count && i < room; ++i) {
        jack_midi_event_t e;
        BufferEvent& out = into[i];
        out = BufferEvent{};
        if (jack_midi_event_get(&e, buffer, i) != 0)
            continue;
        out.offset = e.time;
        out.size = uint32_t(e.size);
        std::copy(e.buffer, e.buffer + std::min<size_t>(e.size, out.bytes.size()), out.bytes.begin());
    }
    return count;
}

std::string eventText(const BufferEvent& e)
{
    std::ostringstream s;
    s << e.offset << ":" << std::hex;
    for (uint32_t i = 0; i < e.size && i < e.bytes.size(); ++i)
        s << " " << (e.bytes[i] < 16 ? "0" : "") << int(e.bytes[i]);
    return s.str();
}

constexpr uint32_t kEventsKept = 4;

// What left one JACK output port of ours, cycle by cycle: a render hook that reads the port's
// buffer back on the process thread once the cycle's outputs are written. That buffer is the
// one every destination of the port reads, so this is exactly what our sender handed to JACK
// and in which of our callbacks, whatever a destination's scheduling makes of it. Fixed
// storage, filled without allocating; the hook goes with the object.
class SentCycles {
public:
    struct Cycle {
        uint64_t callback = 0; // our callback's index: JackClient::cycleCount() / 2 within it
        uint32_t count = 0;
        std::array<BufferEvent, kEventsKept> events{};
    };

    SentCycles(JackClient& jack, jack_port_t* port) : jack(jack), port(port) {}
    ~SentCycles() { jack.setProcessHook(nullptr, nullptr); }

    void install() { jack.setProcessHook(&SentCycles::run, this); }
    // The index of the first callback that read the port back (once it ran).
    uint64_t firstCallback() const { return first.load(std::memory_order_acquire); }
    bool started() const { return ran.load(std::memory_order_acquire); }
    bool overflowed() const { return full.load(std::memory_order_acquire); }
    // The cycles that carried events, in order.
    std::vector<Cycle> cycles() const { return {kept.begin(), kept.begin() + used.load(std::memory_order_acquire)}; }
    // The events our callback `callback` carried (none when it carried none).
    std::vector<BufferEvent> eventsOf(uint64_t callback) const
    {
        for (const Cycle& c : cycles())
            if (c.callback == callback)
                return {c.events.begin(), c.events.begin() + std::min(c.count, kEventsKept)};
        return {};
    }

private:
    static void run(void* context, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<SentCycles*>(context);
        const uint64_t callback = self->jack.cycleCount() / 2;
        if (!self->ran.load(std::memory_order_relaxed)) {
            self->first.store(callback, std::memory_order_relaxed);
            self->ran.store(true, std::memory_order_release);
        }
        void* buffer = jack_port_get_buffer(self->port, nframes);
        if (!buffer || jack_midi_get_event_count(buffer) == 0)
            return;
        const uint32_t n = self->used.load(std::memory_order_relaxed);
        if (n == self->kept.size()) {
            self->full.store(true, std::memory_order_release);
            return;
        }
        Cycle& c = self->kept[n];
        c.callback = callback;
        c.count = copyEvents(buffer, c.events.data(), kEventsKept);
        self->used.store(n + 1, std::memory_order_release);
    }

    JackClient& jack;
    jack_port_t* port;
    std::array<Cycle, 64> kept{};
    std::atomic<uint32_t> used{0};
    std::atomic<uint64_t> first{0};
    std::atomic<bool> ran{false};
    std::atomic<bool> full{false};
};

// A destination of the test's own: a plain libjack client with one MIDI input that keeps what
// each of its runs found there. JACK hands it our output port's buffer itself (one
// connection from another client: no copy). On a loaded machine the server runs a client that
// missed its cycle again while others are late too: such a client can run twice in one cycle
// (two runs of one frame time, reading one buffer twice), or run while our client is between
// clearing and writing, or not at all in the cycle that carried an event. jack_midi_dump then
// prints that event twice, or never; JACK promises a destination our buffer only when nobody
// is late. So each run notes whether our client's callback stayed out of the way while it
// read (our cycle count the same even number before and after): such a run saw the buffer of
// our last callback, whole, and is held to it; the others prove nothing either way.
class GraphReader {
public:
    struct View {
        bool inStep = false;
        uint64_t callback = 0; // in step: the index of our callback whose buffer it read
        uint32_t count = 0;
        std::array<BufferEvent, kEventsKept> events{};
    };
    static constexpr size_t kViews = 1 << 15;

    explicit GraphReader(const JackClient& ours) : ours(ours) {}
    ~GraphReader()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    GraphReader(const GraphReader&) = delete;
    GraphReader& operator=(const GraphReader&) = delete;

    bool open(const std::string& name)
    {
        views.resize(kViews); // before activation: the callback never allocates
        client = ostrel_test::openUnderNameLock(name, [&] { return jack_client_open(name.c_str(), JackNoStartServer, nullptr); });
        if (!client)
            return false;
        port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        portName = std::string(jack_get_client_name(client)) + ":in";
        return port && jack_set_process_callback(client, &GraphReader::process, this) == 0 && jack_activate(client) == 0;
    }
    const std::string& inputName() const { return portName; }
    bool overflowed() const { return full.load(std::memory_order_acquire); }
    std::vector<View> seen() const { return {views.begin(), views.begin() + long(used.load(std::memory_order_acquire))}; }

private:
    static int process(jack_nframes_t nframes, void* arg)
    {
        auto* self = static_cast<GraphReader*>(arg);
        const size_t n = self->used.load(std::memory_order_relaxed);
        if (n == self->views.size()) {
            self->full.store(true, std::memory_order_release);
            return 0;
        }
        View& v = self->views[n];
        const uint64_t before = self->ours.cycleCount();
        v.count = copyEvents(jack_port_get_buffer(self->port, nframes), v.events.data(), kEventsKept);
        const uint64_t after = self->ours.cycleCount();
        v.inStep = before == after && before % 2 == 0 && before > 0;
        v.callback = before / 2 - 1;
        self->used.store(n + 1, std::memory_order_release);
        return 0;
    }

    const JackClient& ours;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::string portName;
    std::vector<View> views;
    std::atomic<size_t> used{0};
    std::atomic<bool> full{false};
};

class JackMidiTest : public ostrel_test::JackServerTest {
protected:
    void SetUp() override
    {
        JackServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        setupChanges.store(0);
        client = ostrel_test::openUnderNameLock("ostrel-midi-test", [&] { return JackMidiClient::open("ostrel-midi-test", &countSetupChange, nullptr); });
        ASSERT_TRUE(client);
        jack = &static_cast<JackMidiClient*>(client.get())->jack();
    }
    void TearDown() override
    {
        if (jack)
            jack->setProcessHook(nullptr, nullptr);
        for (PeerProcess* p : {&seq, &dump})
            if (p->running())
                p->stop();
        client.reset();
    }

    static bool lists(const std::vector<MidiEndpointInfo>& list, const std::string& name)
    {
        for (const MidiEndpointInfo& info : list)
            if (info.fullName == name)
                return true;
        return false;
    }
    bool waitForSource(const std::string& name, bool present = true)
    {
        return waitUntil([&] { return lists(client->sources(), name) == present; });
    }
    bool waitForDestination(const std::string& name, bool present = true)
    {
        return waitUntil([&] { return lists(client->destinations(), name) == present; });
    }
    // jack_midiseq "keys": in every cycle note 60 on at frame 0, off at 10; note 62 on at 100,
    // off at 120 (its loop is one cycle long).
    void startKeys()
    {
        std::string why;
        ASSERT_TRUE(seq.startJackClient({"jack_midiseq", "keys", "256", "0", "60", "10", "100", "62", "20"},
                                        [&] { return lists(client->sources(), "keys:out"); }, &why))
            << why;
    }
    void startMonitor()
    {
        std::string why;
        ASSERT_TRUE(dump.startJackClient({"jack_midi_dump"},
                                         [&] { return lists(client->destinations(), "midi-monitor:input"); }, &why))
            << why;
    }
    // Our sender for the monitor, once the monitor took the connection (a client that is not
    // active yet refuses it; asking again retries).
    MidiOutputPort* monitorSender(uint32_t outputPort) { return senderTo(outputPort, "midi-monitor:input"); }
    MidiOutputPort* senderTo(uint32_t outputPort, const std::string& destination)
    {
        const int32_t id = MidiEndpointId::forPortName(destination.c_str());
        MidiOutputPort* port = nullptr;
        const bool connected = waitUntil([&] {
            port = client->outputFor(outputPort, id);
            jack_port_t* input = jack_port_by_name(jack->handle(), destination.c_str());
            return port && input && jack_port_connected(input) > 0;
        });
        EXPECT_TRUE(connected);
        return port;
    }
    // Connects the peer's source to our input port, asking again while the peer is not active
    // yet (it refuses connections until then).
    void connectKeys(uint32_t inputPort)
    {
        const int32_t keys = MidiEndpointId::forPortName("keys:out");
        ASSERT_TRUE(client->connectSource(inputPort, keys));
        ASSERT_TRUE(waitUntil([&] {
            client->serviceConnections();
            jack_port_t* source = jack_port_by_name(jack->handle(), "keys:out");
            return source && jack_port_connected(source) > 0;
        }));
    }
    // What the monitor printed once it has printed `expected` events (its printing thread can
    // trail the process cycles by a long way on a loaded machine), and a few cycles later, so
    // that an event too many would show too.
    std::vector<std::string> dumpedOnce(size_t expected)
    {
        EXPECT_TRUE(waitUntil([&] { return dumpedEvents(dump.output()).size() >= expected; }));
        cycles(4);
        return dumpedEvents(dump.stop());
    }
    // Arms the render hook with `cycle`'s sends and lets them leave.
    void sendInACycle(OutputCycle& cycle)
    {
        jack->setProcessHook(&OutputCycle::run, &cycle);
        cycle.armed.store(true);
        EXPECT_TRUE(waitUntil([&] { return cycle.done.load(); }));
        cycles(2);
        jack->setProcessHook(nullptr, nullptr);
    }
    // Lets `n` cycles pass.
    void cycles(int n)
    {
        const uint64_t until = jack->cycleCount() + 2 * uint64_t(n);
        ASSERT_TRUE(waitUntil([&] { return jack->cycleCount() >= until; }));
    }

    // Returns once every graph notification the server sent before this call has reached our
    // client. The server tells its clients in order: once a marker client's coming and going
    // (two more set-up changes) have been told, so has everything before.
    void toldEverything()
    {
        struct Watch : JackClient::Participant {
            std::mutex mutex;
            std::vector<std::pair<std::string, bool>> seen;
            void clientRegistered(const char* name, bool registered) override
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.emplace_back(name ? name : "", registered);
            }
            bool saw(const std::string& name, bool registered)
            {
                std::lock_guard<std::mutex> lock(mutex);
                return std::find(seen.begin(), seen.end(), std::make_pair(name, registered)) != seen.end();
            }
        } watch;
        // After the MIDI client among the participants, so that what it counted is counted
        // once the watch has seen it.
        ASSERT_TRUE(jack->addParticipant(&watch));
        const std::string name = "marker" + std::to_string(++markers);
        jack_client_t* marker = nullptr;
        // An overloaded server may refuse a client now and then: asked again.
        ASSERT_TRUE(waitUntil([&] { return (marker = ostrel_test::openUnderNameLock(name, [&] { return jack_client_open(name.c_str(), JackNoStartServer, nullptr); })); }));
        const bool cameTold = waitUntil([&] { return watch.saw(name, true); });
        jack_client_close(marker);
        const bool wentTold = waitUntil([&] { return watch.saw(name, false); });
        jack->removeParticipant(&watch);
        ASSERT_TRUE(cameTold && wentTold);
    }

    // Receivers outlive the test body: the process thread may call them until TearDown closes
    // the client.
    RecordingReceiver& newReceiver() { return receivers.emplace_back(*jack); }

    std::deque<RecordingReceiver> receivers;
    std::unique_ptr<MidiClient> client;
    JackClient* jack = nullptr;
    PeerProcess seq;
    PeerProcess dump;
    int markers = 0;
};

TEST_F(JackMidiTest, ListsOtherClientsPortsByFullNameAndIdButNeverOurOwn)
{
    startKeys();
    startMonitor();
    // Ports of our own in both directions.
    RecordingReceiver& receiver = newReceiver();
    const uint32_t in = client->createInputPort("Cadmora3", &receiver, 1);
    connectKeys(in);
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    ASSERT_NE(nullptr, monitorSender(out));

    const std::vector<MidiEndpointInfo> sources = client->sources();
    const std::vector<MidiEndpointInfo> destinations = client->destinations();
    const std::string own = jack->name() + ":";
    for (const auto* list : {&sources, &destinations})
        for (const MidiEndpointInfo& info : *list)
            EXPECT_NE(0u, info.fullName.rfind(own, 0)) << info.fullName << " is ours";
    ASSERT_TRUE(lists(sources, "keys:out"));
    ASSERT_TRUE(lists(destinations, "midi-monitor:input"));
    EXPECT_FALSE(lists(sources, "midi-monitor:input"));
    EXPECT_FALSE(lists(destinations, "keys:out"));
    for (const MidiEndpointInfo& info : sources) {
        if (info.fullName != "keys:out")
            continue;
        EXPECT_EQ("keys:out", info.displayName); // no pretty name: the full name
        EXPECT_EQ(int32_t(MidiEndpointId::fnv1a("keys:out", 8)), info.uniqueId);
    }
}

// JACK keeps port properties in one store for every server of the user, keyed by the port's id,
// which every server hands out alike from the first free place of its port table; and a server
// that unregisters a port drops that id's properties. A test of another server running beside
// this one would drop the pretty name with a port of its own, or see it on one: so this suite
// runs alone (its name ends in "Alone"), and runs of it in other builds take turns by the lock.
class JackMidiAlone : public JackMidiTest {};

TEST_F(JackMidiAlone, APrettyNameIsTheDisplayNameAndTheIdStaysThatOfTheFullName)
{
    const ostrel_test::JackMetadataLock ownTheProperties;
    startMonitor();
    const auto setPrettyName = [] {
        return ostrel_test::runJackPeer({"jack_property", "--port", "-s", "midi-monitor:input",
                                         "http://jackaudio.org/metadata/pretty-name", "Monitor In"});
    };
    const ostrel_test::PeerResult set = setPrettyName();
    ASSERT_EQ(0, set.exitStatus) << set.output;
    // Left behind, the pretty name would show on a later test's port.
    struct RemoveProperty {
        ~RemoveProperty()
        {
            ostrel_test::runJackPeer({"jack_property", "--port", "-d", "midi-monitor:input", "http://jackaudio.org/metadata/pretty-name"});
        }
    } removeProperty;
    const auto displayName = [&] {
        for (const MidiEndpointInfo& info : client->destinations())
            if (info.fullName == "midi-monitor:input")
                return info.displayName;
        return std::string();
    };
    // A server the user runs meanwhile may still drop it: set again each second until it shows.
    auto lastSet = std::chrono::steady_clock::now();
    waitUntil([&] {
        if (displayName() == "Monitor In")
            return true;
        if (std::chrono::steady_clock::now() - lastSet > std::chrono::seconds(1)) {
            setPrettyName();
            lastSet = std::chrono::steady_clock::now();
        }
        return false;
    }, 20000);
    bool seen = false;
    for (const MidiEndpointInfo& info : client->destinations()) {
        if (info.fullName != "midi-monitor:input")
            continue;
        seen = true;
        EXPECT_EQ("Monitor In", info.displayName);
        EXPECT_EQ(MidiEndpointId::forPortName("midi-monitor:input"), info.uniqueId);
    }
    EXPECT_TRUE(seen);
}
TEST_F(JackMidiTest, SetupChangesAreToldForPeersComingAndGoingButNotForOurOwnPorts)
{
    startKeys();
    RecordingReceiver& receiver = newReceiver();
    const uint32_t in = client->createInputPort("Cadmora3", &receiver, 1);
    // Whatever our opening and the peer's start caused has been told by now.
    toldEverything();
    setupChanges.store(0);

    // Our own port comes (connect) and goes (disconnect, then unregistered a cycle later).
    ASSERT_TRUE(client->connectSource(in, MidiEndpointId::forPortName("keys:out")));
    cycles(2);
    ASSERT_TRUE(client->disconnectSource(in, MidiEndpointId::forPortName("keys:out")));
    cycles(2);
    client->sources(); // unregisters the port
    toldEverything();
    EXPECT_EQ(2, setupChanges.load()) << "only the marker client's coming and going";

    PeerProcess other;
    ASSERT_TRUE(other.startJackClient({"jack_midiseq", "pads", "256", "0", "64", "10"},
                                      [&] { return lists(client->sources(), "pads:out"); }));
    EXPECT_GT(setupChanges.load(), 0);
    toldEverything();
    setupChanges.store(0);
    other.stop();
    EXPECT_TRUE(waitUntil([] { return setupChanges.load() > 0; }));
}

TEST_F(JackMidiTest, ASourceReachesEveryConnectedInputPortWithItsIdAndFrameTimes)
{
    startKeys();
    RecordingReceiver& dispatcherRing = newReceiver();
    RecordingReceiver& engineRing = newReceiver();
    const uint32_t a = client->createInputPort("Cadmora3", &dispatcherRing, 11);
    const uint32_t b = client->createInputPort("engine", &engineRing, 22);
    const int32_t keys = MidiEndpointId::forPortName("keys:out");
    connectKeys(a);
    ASSERT_TRUE(client->connectSource(b, keys));
    // Everything the process thread does from one hook to the next (our finishCycle, JACK's
    // own code, then readInputs and prepareOutputs of the next cycle) is counted.
    CycleAudit audit;
    jack->setProcessHook(&CycleAudit::run, &audit);
    ASSERT_TRUE(waitUntil([&] { return dispatcherRing.used.load() >= 40 && engineRing.used.load() >= 40; }));
    ASSERT_TRUE(waitUntil([&] { return audit.cycles.load() >= 10; }));
    jack->setProcessHook(nullptr, nullptr);
    EXPECT_EQ(0u, audit.counted.load()) << audit.first;

    // Each message's frame is known from its bytes.
    auto expectedFrame = [](const RecordingReceiver::Record& r) -> int {
        if (r.bytes[0] == 0x90 && r.bytes[1] == 60) return 0;
        if (r.bytes[0] == 0x80 && r.bytes[1] == 60) return 10;
        if (r.bytes[0] == 0x90 && r.bytes[1] == 62) return 100;
        if (r.bytes[0] == 0x80 && r.bytes[1] == 62) return 120;
        return -1;
    };
    for (auto [ring, ref] : {std::pair{&dispatcherRing, 11ull}, std::pair{&engineRing, 22ull}}) {
        for (uint32_t i = 0; i < 40; ++i) {
            const RecordingReceiver::Record& r = ring->records[i];
            EXPECT_EQ(ref, r.readRef);
            EXPECT_EQ(keys, r.sourceId);
            ASSERT_EQ(3u, r.length);
            EXPECT_EQ(expectedFrame(r), int(r.frame)) << "message " << i << " " << std::hex << int(r.bytes[0]);
        }
        EXPECT_FALSE(ring->unclean.load());
    }
    EXPECT_EQ(0u, client->counts().droppedInput);

    // One port lets go: the other keeps receiving, the first gets nothing more.
    ASSERT_TRUE(client->disconnectSource(a, keys));
    cycles(2);
    const uint32_t before = dispatcherRing.used.load(), engineBefore = engineRing.used.load();
    cycles(4);
    EXPECT_EQ(before, dispatcherRing.used.load());
    EXPECT_GT(engineRing.used.load(), engineBefore);
}

TEST_F(JackMidiTest, UnknownSourcesAndPortsAreRefused)
{
    RecordingReceiver& receiver = newReceiver();
    const uint32_t in = client->createInputPort("Cadmora3", &receiver, 1);
    EXPECT_FALSE(client->connectSource(in, MidiEndpointId::forPortName("nobody:out")));
    EXPECT_FALSE(client->connectSource(in + 5, MidiEndpointId::forPortName("nobody:out")));
    EXPECT_FALSE(client->disconnectSource(in, MidiEndpointId::forPortName("nobody:out")));
    const uint32_t out = client->createOutputPort("out");
    EXPECT_EQ(nullptr, client->outputFor(out, MidiEndpointId::forPortName("nobody:in")));
    EXPECT_EQ(nullptr, client->outputFor(in, MidiEndpointId::forPortName("nobody:in")));
    EXPECT_EQ(0u, client->createInputPort("no receiver", nullptr, 0));
    EXPECT_FALSE(client->disposePort(12345));
    EXPECT_TRUE(client->disposePort(in));
    EXPECT_FALSE(client->disposePort(in));
}


TEST_F(JackMidiTest, SendsInTheCycleLeaveAtTheFramesOfTheirHostTimes)
{
    startMonitor();
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    MidiOutputPort* port = monitorSender(out);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(port, client->outputFor(out, MidiEndpointId::forPortName("midi-monitor:input")));
    cycles(4); // the connection is in the graph

    OutputCycle cycle;
    cycle.port = port;
    cycle.add({0x90, 0x3c, 0x40}, 0);
    cycle.add({0x90, 0x3e, 0x41}, 0);
    cycle.add({0x80, 0x3c, 0x40}, 3);
    sendInACycle(cycle);

    const std::vector<std::string> events = dumpedOnce(3);
    EXPECT_EQ((std::vector<std::string>{"0: 90 3c 40", "0: 90 3e 41", "24: 80 3c 40"}), events);
    EXPECT_FALSE(cycle.unclean.load());
    const ostrel_plat::MidiClientCounts counts = client->counts();
    EXPECT_EQ(0u, counts.droppedOutput + counts.goneOutput + counts.badOutput);
}

TEST_F(JackMidiTest, APacketOfSeveralMessagesLeavesAsSeveralEventsAndAnEarlierTimeNeverOvertakes)
{
    startMonitor();
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    MidiOutputPort* port = monitorSender(out);
    ASSERT_NE(nullptr, port);
    cycles(4);

    OutputCycle cycle;
    cycle.port = port;
    cycle.add({0xB0, 0x07, 0x64, 0xC0, 0x05}, 2); // two messages in one packet, frame 16
    cycle.add({0x90, 0x40, 0x50}, 1);             // stamped earlier: goes at 16, after them
    sendInACycle(cycle);

    EXPECT_EQ((std::vector<std::string>{"16: b0 07 64", "16: c0 05", "16: 90 40 50"}), dumpedOnce(3));
}

TEST_F(JackMidiTest, ASendFromAnotherThreadLeavesAtFrameZeroOfTheNextCycle)
{
    GraphReader reader(*jack);
    ASSERT_TRUE(reader.open("ostrel-midi-reader"));
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    MidiOutputPort* port = senderTo(out, reader.inputName());
    ASSERT_NE(nullptr, port);
    SentCycles sent(*jack, static_cast<ostrel_plat::JackMidiSender*>(port)->port());
    sent.install();
    cycles(4);
    ASSERT_TRUE(sent.started());

    const uint8_t light[] = {0x90, 0x24, 0x7f};
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const auto event = [](const uint8_t* bytes, uint32_t size) {
        BufferEvent e;
        e.size = size;
        std::copy(bytes, bytes + size, e.bytes.begin());
        return e;
    };
    const std::vector<BufferEvent> packets = {event(light, sizeof light), event(sysex, sizeof sysex)};

    // Every pair must leave once, at frame 0 of our next callback. Whether the reader got it
    // can only be told when the reader ran in step with us in that cycle; a pair it was late
    // for is followed by another, until one is seen (each checked the same way).
    constexpr int kPairs = 20;
    size_t cyclesBefore = 0;
    bool delivered = false;
    for (int pair = 0; pair < kPairs && !delivered; ++pair) {
        ostrel_test::AllocCounter counter;
        std::array<uint64_t, 3> count{};
        count[0] = jack->cycleCount();
        // Stamped well into the future: from a thread other than the process thread the time
        // does not count, the next cycle takes it at frame 0.
        port->send(light, sizeof light, ostrel_plat::HostTime::now() + 3000000);
        count[1] = jack->cycleCount();
        port->send(sysex, sizeof sysex, 0);
        count[2] = jack->cycleCount();
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();

        // Both left, and a few cycles more: a second copy would show.
        ASSERT_TRUE(waitUntil([&] {
            size_t n = 0;
            for (const SentCycles::Cycle& c : sent.cycles())
                n += c.count;
            return n >= 2 * size_t(pair + 1);
        })) << "pair " << pair << " never left";
        cycles(4);
        const std::vector<SentCycles::Cycle> all = sent.cycles();
        ASSERT_FALSE(sent.overflowed());
        std::vector<std::pair<uint64_t, BufferEvent>> left; // (our callback, event)
        for (size_t i = cyclesBefore; i < all.size(); ++i)
            for (uint32_t e = 0; e < all[i].count && e < kEventsKept; ++e)
                left.emplace_back(all[i].callback, all[i].events[e]);
        cyclesBefore = all.size();
        ASSERT_EQ(2u, left.size()) << "pair " << pair << " left " << left.size() << " events";
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(eventText(packets[i]), eventText(left[i].second)) << "pair " << pair;
            // The callback running when the send began may still take it, the first one to
            // start after the send returned must.
            EXPECT_GE(left[i].first, count[i] / 2) << "pair " << pair << " packet " << i;
            EXPECT_LE(left[i].first, (count[i + 1] + 1) / 2) << "pair " << pair << " packet " << i;
        }

        // Whatever the reader read in step was the buffer we wrote in that callback, event for
        // event; it got this pair if it read in step in each callback that carried it.
        delivered = true;
        for (size_t i = 0; i < 2; ++i) {
            bool seen = false;
            for (const GraphReader::View& v : reader.seen())
                seen = seen || (v.inStep && v.callback == left[i].first);
            delivered = delivered && seen;
        }
    }
    // A machine so loaded that the reader ran late in every one of those cycles leaves the
    // delivery unseen, not wrong: said, not failed.
    if (!delivered)
        std::cout << "note: in " << kPairs << " pairs the reader never ran in step with us in the cycles that carried one\n";

    // Every run of the reader in step with us, in any callback since the read-back began, found
    // our buffer as we left it: the pairs where they went, nothing anywhere else.
    ASSERT_FALSE(reader.overflowed());
    for (const GraphReader::View& v : reader.seen()) {
        if (!v.inStep || v.callback < sent.firstCallback())
            continue;
        const std::vector<BufferEvent> wrote = sent.eventsOf(v.callback);
        ASSERT_EQ(wrote.size(), size_t(v.count)) << "callback " << v.callback;
        for (size_t i = 0; i < wrote.size(); ++i)
            EXPECT_EQ(eventText(wrote[i]), eventText(v.events[i])) << "callback " << v.callback;
    }
    const ostrel_plat::MidiClientCounts counts = client->counts();
    EXPECT_EQ(0u, counts.droppedOutput + counts.goneOutput + counts.badOutput);
}

TEST_F(JackMidiTest, TruncatedMessagesAndStrayBytesAreDroppedAndCounted)
{
    startMonitor();
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    MidiOutputPort* port = monitorSender(out);
    ASSERT_NE(nullptr, port);
    cycles(4);

    OutputCycle cycle;
    cycle.port = port;
    cycle.add({0x90, 0x3c}, 0);             // cut short: nothing goes
    cycle.add({0x40, 0x90, 0x3c, 0x40}, 1); // a stray data byte, then a whole note
    cycle.add({0xF0, 0x01, 0x02}, 2);       // an exclusive block without its end
    sendInACycle(cycle);

    EXPECT_EQ((std::vector<std::string>{"8: 90 3c 40"}), dumpedOnce(1));
    EXPECT_EQ(3u, client->counts().badOutput);
    EXPECT_EQ(0u, client->counts().droppedOutput);
}

TEST_F(JackMidiTest, SendsToADestinationThatWentAwayAreDroppedAndCountedUntilItIsBack)
{
    startMonitor();
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    MidiOutputPort* port = monitorSender(out);
    ASSERT_NE(nullptr, port);
    cycles(4);
    dump.stop();
    ASSERT_TRUE(waitForDestination("midi-monitor:input", false));
    cycles(2);

    const uint8_t note[] = {0x90, 0x3c, 0x40};
    port->send(note, sizeof note, 0); // from this thread, through the ring
    OutputCycle cycle;
    cycle.port = port;
    cycle.add({0x90, 0x3c, 0x40}, 0); // from the process thread
    sendInACycle(cycle);
    EXPECT_EQ(2u, client->counts().goneOutput);

    // The destination comes back under its name: asking for it again reconnects the sender.
    startMonitor();
    EXPECT_EQ(port, monitorSender(out));
    cycles(4);
    port->send(note, sizeof note, 0);
    EXPECT_EQ((std::vector<std::string>{"0: 90 3c 40"}), dumpedOnce(1));
    EXPECT_EQ(2u, client->counts().goneOutput);
}

TEST_F(JackMidiTest, ADisposedOutputPortSendsNothingAndItsJackPortGoes)
{
    startMonitor();
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    MidiOutputPort* port = monitorSender(out);
    ASSERT_NE(nullptr, port);
    cycles(4);
    auto ourPorts = [&] {
        const ostrel_test::PeerResult lsp = runPeer({"jack_lsp"});
        return lsp.output.find(jack->name() + ":out") != std::string::npos;
    };
    ASSERT_TRUE(ourPorts());

    ASSERT_TRUE(client->disposePort(out));
    const uint8_t note[] = {0x90, 0x3c, 0x40};
    port->send(note, sizeof note, 0);
    cycles(4);
    client->destinations(); // a later set-up call unregisters the port
    EXPECT_TRUE(waitUntil([&] { return !ourPorts(); }));
    EXPECT_TRUE(dumpedEvents(dump.stop()).empty());
    EXPECT_EQ(nullptr, client->outputFor(out, MidiEndpointId::forPortName("midi-monitor:input")));
}

} // namespace
