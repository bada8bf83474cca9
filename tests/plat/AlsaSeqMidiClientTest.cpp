// The ALSA sequencer back-end against a second sequencer client made here (the "peer"), with
// a port to send from and one to receive on. Only where /dev/snd/seq opens; elsewhere every
// test but the first skips.
#include "plat/midi/AlsaSeqMidiClient.h"

#include "plat/HostTime.h"
#include "plat/MidiEndpointId.h"
#include "support/AllocCounter.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

using ostrel_plat::AlsaSeqMidiClient;
using ostrel_plat::HostTime;
using ostrel_plat::MidiClient;
using ostrel_plat::MidiEndpointId;
using ostrel_plat::MidiEndpointInfo;
using ostrel_plat::MidiInMessage;
using ostrel_plat::MidiInputReceiver;
using ostrel_plat::MidiOutputPort;

namespace {

using Bytes = std::vector<uint8_t>;

// Read and write access are both asked for because the peer opens the sequencer duplex; a device
// that exists but may not be opened both ways counts as absent.
bool sequencerPresent()
{
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// Polls every 5 ms until the predicate holds or the time is up. The predicate can run many times,
// so it must bear repetition; one test uses this on purpose and sends from inside it.
template <class Pred>
bool waitFor(Pred pred, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline: a condition that came true during the final sleep still
    // counts.
    return pred();
}

// The process id keeps two test runs on one machine apart. Endpoint ids are computed from the full
// port name, so equal client names would give equal ids as well.
std::string uniqueName(const char* stem)
{
    return std::string(stem) + "-" + std::to_string(::getpid());
}

// The other client: sends from "peer out", receives on "peer in".
class SeqPeer {
public:
    SeqPeer() : name_(uniqueName("ostrel-alsa-peer"))
    {
        // Non-blocking mode lets receive() keep its own timeout: with nothing waiting, the input
        // call returns an error at once instead of holding the thread.
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            // With the handle null and the ports still -1, ok() is false and the destructor has
            // nothing to close.
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, name_.c_str());
        // Capabilities are seen from the other client's side: READ and SUBS_READ let others
        // subscribe to what this port sends, which makes it a source for the client under test.
        // "peer in" is the reverse, a destination.
        out_ = snd_seq_create_simple_port(seq_, "peer out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        in_ = snd_seq_create_simple_port(seq_, "peer in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_midi_event_new(1024, &coder_);
        // Turns running status off when decoding, so that decoded messages keep their status byte.
        // Otherwise a second message with the same status could come back without it, and the byte
        // comparisons would fail.
        snd_midi_event_no_status(coder_, 1);
    }
    ~SeqPeer()
    {
        if (coder_)
            snd_midi_event_free(coder_);
        if (seq_)
            snd_seq_close(seq_);
    }

    // Port creation returns a negative number on failure, so 0 is a good port.
    bool ok() const { return seq_ && out_ >= 0 && in_ >= 0 && coder_; }
    snd_seq_t* seq() const { return seq_; }
    int inPort() const { return in_; }
    std::string fullName(const char* port) const { return name_ + ":" + port; }
    // Computed from the name alone, without asking the client under test, so tests can compare it
    // with the id that client reports.
    int32_t id(const char* port) const { return MidiEndpointId::forPortName(fullName(port).c_str()); }

    // Sends one whole message from "peer out" to everyone subscribed to it.
    void send(const Bytes& message)
    {
        // Drops any half-built message left in the encoder, so its bytes cannot run into this one.
        snd_midi_event_reset_encode(coder_);
        for (uint8_t b : message) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            // The encoder returns 0 until a message is complete. For 90 3c 40 the first two bytes
            // yield nothing and the third yields one note-on event, which is then sent.
            if (snd_midi_event_encode_byte(coder_, b, &ev) > 0 && ev.type != SND_SEQ_EVENT_NONE) {
                snd_seq_ev_set_source(&ev, out_);
                snd_seq_ev_set_subs(&ev);
                // Direct means no queue and no timestamp to wait for; together with the unbuffered
                // output call below, the event leaves at once and needs no drain.
                snd_seq_ev_set_direct(&ev);
                ASSERT_GE(snd_seq_event_output_direct(seq_, &ev), 0);
            }
        }
    }

    // The bytes of the next MIDI event that reaches "peer in", or nothing after the timeout.
    bool receive(Bytes& bytes, int timeoutMs = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            snd_seq_event_t* ev = nullptr;
            if (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                uint8_t buffer[1024];
                const long n = snd_midi_event_decode(coder_, buffer, sizeof buffer, ev);
                // Events with no MIDI byte form, such as notices about subscriptions, do not
                // decode to a positive length. They are skipped without sleeping, as more events
                // may already be waiting.
                if (n > 0) {
                    // Copied out because the event and the local buffer do not outlast this call.
                    // On a timeout the caller's bytes stay as they were.
                    bytes.assign(buffer, buffer + n);
                    return true;
                }
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    std::string name_;
    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* coder_ = nullptr;
    int out_ = -1;
    int in_ = -1;
};

// Collects what an input port receives (on the reader thread).
class Collector : public MidiInputReceiver {
public:
    struct Got {
        uint64_t readRef;
        int32_t sourceId;
        Bytes bytes;
        uint64_t timeNs;
    };
    // Adds one entry per message, not per call: a call with a count of 3 adds three entries
    // sharing readRef and sourceId.
    void receive(uint64_t readRef, int32_t sourceId, const MidiInMessage* messages, uint32_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t i = 0; i < count; ++i)
            got_.push_back({readRef, sourceId, Bytes(messages[i].bytes, messages[i].bytes + messages[i].length),
                            messages[i].timeNs});
    }
    // Hands out a copy made under the lock, so a test can look through it while the reader thread
    // goes on adding.
    std::vector<Got> got() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    size_t size() const { return got().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<Got> got_;
};

// The result points into the given list and is valid only as long as that list is; a caller
// passing a temporary may do no more than compare it with null in the same expression.
const MidiEndpointInfo* findByName(const std::vector<MidiEndpointInfo>& list, const std::string& fullName)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const MidiEndpointInfo& e) { return e.fullName == fullName; });
    return it == list.end() ? nullptr : &*it;
}

class AlsaSeqMidiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can use client_ and
        // peer_ without checking them.
        if (!sequencerPresent())
            GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
        // The client is opened before the peer, so the peer's arrival can itself raise a setup
        // change. A test that counts changes has to let that pass first.
        client_ = AlsaSeqMidiClient::open(clientName_.c_str(), &onSetupChanged, this);
        ASSERT_TRUE(client_);
        peer_ = std::make_unique<SeqPeer>();
        ASSERT_TRUE(peer_->ok());
    }

    // Static because open() takes a plain function and a context pointer; the fixture comes back
    // through refCon.
    static void onSetupChanged(void* refCon)
    {
        static_cast<AlsaSeqMidiClientTest*>(refCon)->changes_.fetch_add(1);
    }

    MidiOutputPort* senderToPeer()
    {
        outPort_ = client_->createOutputPort("Cadmora Midi Output");
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. Callers check
        // the returned sender for null themselves.
        EXPECT_NE(outPort_, 0u);
        return client_->outputFor(outPort_, peer_->id("peer in"));
    }

    std::string clientName_ = uniqueName("ostrel-alsa-test");
    // Atomic so that the callback can count while the test thread reads. Declared before client_
    // and therefore destroyed after it: the counter outlives the client that reports to it.
    std::atomic<int> changes_{0};
    std::unique_ptr<MidiClient> client_;
    std::unique_ptr<SeqPeer> peer_;
    uint32_t outPort_ = 0;
};

}  // namespace

// Runs everywhere: without the device there is simply no client, quietly and without leaks
// (the AddressSanitizer build checks the latter).
TEST(AlsaSeqMidiClientOpen, YieldsAClientExactlyWhenTheSequencerDeviceOpens)
{
    // The first client is destroyed at the end of its pass, so the second pass also shows that
    // opening works again after a close.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<MidiClient> client = AlsaSeqMidiClient::open("ostrel-alsa-open", nullptr, nullptr);
        EXPECT_EQ(client != nullptr, sequencerPresent());
        if (client) {
            EXPECT_EQ(client->backend(), MidiClient::Backend::kAlsaSequencer);
        }
    }
}

TEST_F(AlsaSeqMidiClientTest, ListsOtherClientsPortsWithTheirIdsAndNeverOurOwn)
{
    // Both of our own ports are made before listing; without them the check at the end that ours
    // are left out would have nothing to catch.
    Collector collector;
    ASSERT_NE(client_->createInputPort("Cadmora Midi Input", &collector, 1), 0u);
    ASSERT_NE(client_->createOutputPort("Cadmora Midi Output"), 0u);

    const std::vector<MidiEndpointInfo> sources = client_->sources();
    const std::vector<MidiEndpointInfo> destinations = client_->destinations();

    const MidiEndpointInfo* source = findByName(sources, peer_->fullName("peer out"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->displayName, "peer out");
    EXPECT_EQ(source->uniqueId, MidiEndpointId::forPortName(source->fullName.c_str()));
    EXPECT_EQ(findByName(sources, peer_->fullName("peer in")), nullptr);  // cannot send to us

    const MidiEndpointInfo* destination = findByName(destinations, peer_->fullName("peer in"));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->uniqueId, peer_->id("peer in"));
    EXPECT_EQ(findByName(destinations, peer_->fullName("peer out")), nullptr);

    for (const auto* list : {&sources, &destinations}) {
        for (const MidiEndpointInfo& e : *list) {
            // rfind with position 0 looks only at the start, so a result of 0 means "begins with".
            // The colon closes the client name: a client whose name merely continues ours, say
            // -123 after -12, does not match.
            EXPECT_NE(e.fullName.rfind(clientName_ + ":", 0), 0u) << "our own port listed: " << e.fullName;
            EXPECT_NE(e.fullName.rfind("System:", 0), 0u) << "system port listed: " << e.fullName;
        }
    }
}

TEST_F(AlsaSeqMidiClientTest, AnotherClientsNewPortSignalsASetupChangeButOurOwnDoNot)
{
    // Let the peer's own arrival settle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    changes_.store(0);
    ASSERT_NE(client_->createOutputPort("another output of ours"), 0u);
    // That nothing happens cannot be polled for, so the test waits a fixed time before reading the
    // counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(changes_.load(), 0);

    const int port = snd_seq_create_simple_port(peer_->seq(), "peer extra", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    ASSERT_GE(port, 0);
    EXPECT_TRUE(waitFor([&] { return changes_.load() > 0; }));
    EXPECT_NE(findByName(client_->sources(), peer_->fullName("peer extra")), nullptr);
}

TEST_F(AlsaSeqMidiClientTest, InputReachesEveryConnectedPortWithTheSourceId)
{
    Collector dispatcherSide, engineSide;
    // Both ports carry the same name; only their numbers and the references 11 and 22 tell them
    // apart, so a mixed-up delivery would show in readRef.
    const uint32_t a = client_->createInputPort("Cadmora Midi Input", &dispatcherSide, 11);
    const uint32_t b = client_->createInputPort("Cadmora Midi Input", &engineSide, 22);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const int32_t source = peer_->id("peer out");
    ASSERT_TRUE(client_->connectSource(a, source));
    ASSERT_TRUE(client_->connectSource(b, source));

    // Taken before sending, so that the message time must lie between this and the moment of the
    // check. That holds only if timeNs is on the HostTime clock.
    const uint64_t before = HostTime::now();
    peer_->send({0x90, 0x3c, 0x40});
    ASSERT_TRUE(waitFor([&] { return dispatcherSide.size() == 1 && engineSide.size() == 1; }));
    for (const auto& [collector, readRef] : {std::pair{&dispatcherSide, 11ull}, std::pair{&engineSide, 22ull}}) {
        const Collector::Got got = collector->got().front();
        EXPECT_EQ(got.readRef, readRef);
        EXPECT_EQ(got.sourceId, source);
        EXPECT_EQ(got.bytes, (Bytes{0x90, 0x3c, 0x40}));
        EXPECT_GE(got.timeNs, before);
        EXPECT_LE(got.timeNs, HostTime::now());
    }

    // Disconnected, one port hears nothing more; the other still does. Disposed, neither.
    ASSERT_TRUE(client_->disconnectSource(a, source));
    peer_->send({0xB0, 0x07, 0x64});
    // The port still connected ends this wait. After the dispose further down no port is left to
    // do so, hence the fixed sleep there.
    ASSERT_TRUE(waitFor([&] { return engineSide.size() == 2; }));
    EXPECT_EQ(engineSide.got().back().bytes, (Bytes{0xB0, 0x07, 0x64}));
    EXPECT_EQ(dispatcherSide.size(), 1u);

    ASSERT_TRUE(client_->disposePort(b));
    peer_->send({0x80, 0x3c, 0x00});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engineSide.size(), 2u);
    EXPECT_EQ(dispatcherSide.size(), 1u);
}

TEST_F(AlsaSeqMidiClientTest, UnknownPortsAndEndpointsAreRefused)
{
    Collector collector;
    const uint32_t in = client_->createInputPort("Cadmora Midi Input", &collector, 1);
    const uint32_t out = client_->createOutputPort("Cadmora Midi Output");
    // A well-formed id for a name that no port bears.
    const int32_t nowhere = MidiEndpointId::forPortName("no such client:no such port");

    EXPECT_FALSE(client_->connectSource(in, nowhere));
    EXPECT_FALSE(client_->connectSource(out, peer_->id("peer out")));  // an output port
    EXPECT_FALSE(client_->connectSource(999, peer_->id("peer out")));
    EXPECT_FALSE(client_->disconnectSource(in, peer_->id("peer out")));  // never connected
    EXPECT_EQ(client_->outputFor(out, nowhere), nullptr);
    EXPECT_EQ(client_->outputFor(in, peer_->id("peer in")), nullptr);
    EXPECT_EQ(client_->outputFor(out, peer_->id("peer out")), nullptr);  // not a destination
    EXPECT_FALSE(client_->disposePort(999));
    // A port number can be disposed of once; the second attempt is refused just like the unknown
    // 999.
    EXPECT_TRUE(client_->disposePort(in));
    EXPECT_FALSE(client_->disposePort(in));
}

TEST_F(AlsaSeqMidiClientTest, OutputReachesTheDestinationNowAndWhenScheduled)
{
    MidiOutputPort* sender = senderToPeer();
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(client_->outputFor(outPort_, peer_->id("peer in")), sender);  // made once, kept

    Bytes got;
    sender->send(Bytes{0x90, 0x3c, 0x40}.data(), 3, HostTime::now());
    ASSERT_TRUE(peer_->receive(got));
    EXPECT_EQ(got, (Bytes{0x90, 0x3c, 0x40}));

    // Two messages in one packet leave as two events, in order.
    const Bytes two{0xB0, 0x40, 0x7F, 0xC1, 0x05};
    // B0 takes two data bytes and C1 takes one, so the five bytes split into 3 + 2.
    sender->send(two.data(), uint32_t(two.size()), HostTime::now());
    ASSERT_TRUE(peer_->receive(got));
    EXPECT_EQ(got, (Bytes{0xB0, 0x40, 0x7F}));
    ASSERT_TRUE(peer_->receive(got));
    EXPECT_EQ(got, (Bytes{0xC1, 0x05}));

    const Bytes sysex{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    sender->send(sysex.data(), uint32_t(sysex.size()), HostTime::now());
    ASSERT_TRUE(peer_->receive(got));
    EXPECT_EQ(got, sysex);

    // A time ahead waits on the queue until it comes.
    const uint64_t due = HostTime::now() + HostTime::fromMilliseconds(150);
    sender->send(Bytes{0x80, 0x3c, 0x00}.data(), 3, due);
    ASSERT_TRUE(peer_->receive(got));
    // Checks only that the message is not early: with due at 150 ms, arrival at 130 ms passes and
    // at 129 ms fails. Lateness is bounded only by the timeout of receive().
    EXPECT_GE(HostTime::now() + HostTime::fromMilliseconds(20), due);  // the queue timer's grain
    EXPECT_EQ(got, (Bytes{0x80, 0x3c, 0x00}));

    const auto counts = client_->counts();
    // The counts are unsigned and cannot cancel out, so a zero sum means that each is zero.
    EXPECT_EQ(counts.badOutput + counts.droppedOutput + counts.goneOutput, 0u);
}

TEST_F(AlsaSeqMidiClientTest, MalformedPacketsAreCountedAndTheirWholeMessagesStillLeave)
{
    MidiOutputPort* sender = senderToPeer();
    ASSERT_NE(sender, nullptr);
    struct Case {
        const char* what;
        Bytes packet;
        Bytes leaves;  // empty: nothing
    };
    // In the fourth packet 90 3c 40 is whole and leaves, while B0 07 lacks its second data byte.
    // In the fifth, 90 ends the sysex before its F7: the sysex is dropped and the note on that
    // follows still leaves.
    const Case cases[] = {
        {"truncated note on", {0x90, 0x3c}, {}},
        {"stray data bytes", {0x3c, 0x40}, {}},
        {"end of sysex without a start", {0xF7}, {}},
        {"whole message, then a truncated one", {0x90, 0x3c, 0x40, 0xB0, 0x07}, {0x90, 0x3c, 0x40}},
        {"sysex cut short by a status", {0xF0, 0x01, 0x02, 0x90, 0x3d, 0x41}, {0x90, 0x3d, 0x41}},
    };
    uint64_t bad = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sender->send(c.packet.data(), uint32_t(c.packet.size()), HostTime::now());
        // The counts add up over the client's life, so the expected total grows by one per packet:
        // two stray bytes in one packet count once. Reading it straight after send() requires the
        // counting to be done before send() returns.
        EXPECT_EQ(client_->counts().badOutput, ++bad);
        Bytes got;
        if (c.leaves.empty()) {
            // A short wait, because here the full time passes whenever the test succeeds.
            EXPECT_FALSE(peer_->receive(got, 100));
        } else {
            ASSERT_TRUE(peer_->receive(got));
            EXPECT_EQ(got, c.leaves);
        }
    }
}

TEST_F(AlsaSeqMidiClientTest, SendingToAVanishedDestinationIsCountedAsGone)
{
    MidiOutputPort* sender = senderToPeer();
    ASSERT_NE(sender, nullptr);
    const Bytes note{0x90, 0x3c, 0x40};
    // Deleted after the sender was obtained, so the sender is left holding a destination that no
    // longer exists.
    ASSERT_GE(snd_seq_delete_simple_port(peer_->seq(), peer_->inPort()), 0);
    // Counted either when the announcement has marked the sender or, before that, when the
    // sequencer refuses the event.
    ASSERT_TRUE(waitFor([&] {
        // Sends on every poll, since a send is what raises the count; polling stops at the first
        // one counted as gone.
        sender->send(note.data(), 3, HostTime::now());
        return client_->counts().goneOutput > 0;
    }));
    const uint64_t gone = client_->counts().goneOutput;
    sender->send(note.data(), 3, HostTime::now());
    // Once the destination is known to be gone, one send adds exactly one, and to this count
    // rather than to droppedOutput.
    EXPECT_EQ(client_->counts().goneOutput, gone + 1);
    EXPECT_EQ(client_->counts().droppedOutput, 0u);
}

TEST_F(AlsaSeqMidiClientTest, SendDoesNotAllocateOrLock)
{
    MidiOutputPort* sender = senderToPeer();
    ASSERT_NE(sender, nullptr);
    const Bytes note{0x90, 0x3c, 0x40};
    const Bytes sysex{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    sender->send(note.data(), 3, HostTime::now());  // the library's first use of its buffers

    // Made after the warm-up send, so that first use is not counted. The loop then covers a short
    // message due now and a sysex scheduled 5 ms ahead.
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 8; ++i) {
        sender->send(note.data(), uint32_t(note.size()), HostTime::now());
        sender->send(sysex.data(), uint32_t(sysex.size()), HostTime::now() + HostTime::fromMilliseconds(5));
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}
