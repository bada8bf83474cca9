// The JACK server going away and coming back under its name while the dispatcher runs: the
// dispatcher's cycle notices the loss (the user is told once, the maps empty and the engine
// hears of it), asks for the server again and, once it is back, opens a new client with its
// own port and the engine's, reads the environment and tells the user once more. A new peer's
// notes then reach both the dispatcher's ring and the engine's.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include "base/Domain.h"
#include "plat/MidiEndpointId.h"
#include "support/JackServer.h"

#include <unistd.h>

namespace ostrel_engine_test {

using ostrel_model::CadmoDomain;
using ostrel_model::MidiInputQueue;
using ostrel_model::MidiInputSlot;
using ostrel_model_test::occurrences;

namespace {

constexpr uint64_t kReturnEngineReadRef = 11;

// The engine's side: a ring of its own, fed by the engine's port on the dispatcher's client.
class ReturnEngineRing : public ostrel_plat::MidiInputReceiver {
public:
    void receive(uint64_t readRef, int32_t sourceId, const ostrel_plat::MidiInMessage* messages,
                 uint32_t count) override
    {
        ostrel_model::MidiPacketList<2048> list;
        for (uint32_t i = 0; i < count; ++i)
            list.add(messages[i].timeNs, messages[i].bytes, messages[i].length);
        CadmoDomain::pushMidiInput(&ring, list.view(), readRef, sourceId);
    }
    MidiInputQueue ring;
};

// Static: a back-end may call a receiver for the cycle that runs while its port ends.
ReturnEngineRing& returnEngineSide()
{
    static ReturnEngineRing receiver;
    return receiver;
}

// The sources `ring` delivered slots for (with the read reference they came with), emptying it.
std::vector<std::pair<int32_t, uint64_t>> drain(MidiInputQueue& ring)
{
    std::vector<std::pair<int32_t, uint64_t>> seen;
    while (MidiInputSlot* slot = ring.popMidiInput())
        seen.emplace_back(slot->sourceId, slot->readRef);
    return seen;
}

bool heard(const std::vector<std::pair<int32_t, uint64_t>>& seen, int32_t source, uint64_t readRef)
{
    for (const auto& s : seen)
        if (s.first == source && s.second == readRef)
            return true;
    return false;
}

// A server of the test's own: this test ends it and starts it again.
class OwnJackServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start(&why))
            OSTREL_JACK_UNAVAILABLE(why);
    }
    ostrel_test::JackServer server;
    std::string why;
};

size_t userWarnings(const std::vector<Received>& received)
{
    size_t n = 0;
    for (const Received& r : received)
        n += r.type == ostrel_base::Domain::kUserWarningEvent;
    return n;
}

const Received* lastEnvironmentChange(const std::vector<Received>& received)
{
    const Received* last = nullptr;
    for (const Received& r : received)
        if (r.propertyId == ostrel_model::Dispatcher::kPropMidiEnvironmentChanged)
            last = &r;
    return last;
}

} // namespace

class DispatcherMidiServerReturnJackTest : public DispatcherFixture<OwnJackServer> {
protected:
    // Runs the dispatcher's set-up-change step every 2 ms (and delivers what it sent) until
    // `done` holds or `ms` passed.
    bool cycleUntil(const std::function<bool()>& done, int ms)
    {
        for (int t = 0; t < ms; t += 2) {
            dispatcher->handleMidiEnvironmentChanged();
            deliver();
            if (done())
                return true;
            usleep(2000);
        }
        return false;
    }

    // Starts a jack_midiseq named `peer` (a note on and off every 100th cycle) and cycles until
    // the dispatcher has it as a source.
    void startPeer(ostrel_test::PeerProcess& seq, const std::string& peer)
    {
        ASSERT_TRUE(seq.startJackClient({"jack_midiseq", peer, "25600", "10", "60", "90"},
                                        [&] { return ostrel_test::jackPortListed(peer + ":out"); }));
        const int32_t id = ostrel_plat::MidiEndpointId::forPortName((peer + ":out").c_str());
        ASSERT_TRUE(cycleUntil([&] { return dispatcher->lookupMidiEndpoint(id) != nullptr; }, 10000))
            << "the dispatcher never took " << peer << " in";
    }

    // Waits until both rings delivered messages of `source`, each with its own read reference.
    bool bothHear(int32_t source)
    {
        bool atDispatcher = false;
        bool atEngine = false;
        ostrel_test::waitUntil(
            [&] {
                atDispatcher = atDispatcher || heard(drain(Dispatcher::dispatcherMidiRing()), source, 0);
                atEngine = atEngine || heard(drain(returnEngineSide().ring), source, kReturnEngineReadRef);
                return atDispatcher && atEngine;
            },
            8000);
        return atDispatcher && atEngine;
    }
};

TEST_F(DispatcherMidiServerReturnJackTest, AServerThatComesBackUnderItsNameIsHeardAgainAndTheUserIsToldOnce)
{
    dispatcher->setMidiClient(nullptr);
    fake = nullptr;
    dispatcher->setupMidi();
    ASSERT_NE(dispatcher->getMidiClient(), nullptr);
    ASSERT_EQ(dispatcher->getMidiClient()->backend(), ostrel_plat::MidiClient::Backend::kJack);
    dispatcher->setMasterPatchbaySpec(masterWithInputs({}));
    ASSERT_NE(dispatcher->openEngineMidiInput(&returnEngineSide(), kReturnEngineReadRef), 0u);
    deliver();

    const std::string before = "ostrelbefore" + std::to_string(getpid());
    const int32_t beforeId = ostrel_plat::MidiEndpointId::forPortName((before + ":out").c_str());
    ostrel_test::PeerProcess first;
    startPeer(first, before);
    ASSERT_TRUE(bothHear(beforeId));
    first.stop();
    engineReceived.clear();
    uiReceived.clear();
    logs.take();

    // The server goes: one loss, said once, and the engine takes empty maps.
    server.kill();
    ASSERT_TRUE(cycleUntil([&] { return dispatcher->isMidiClientLost(); }, 5000));
    cycleUntil([] { return false; }, 300);
    EXPECT_EQ(dispatcher->getMidiClient(), nullptr);
    EXPECT_EQ(dispatcher->getMidiSources()->size(), 0u);
    EXPECT_EQ(dispatcher->getEngineMidiInputPort(), 0u);
    std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "*** userWarn: The JACK server went away"), 1u) << text;
    EXPECT_EQ(userWarnings(uiReceived), 1u);
    const Received* gone = lastEnvironmentChange(engineReceived);
    ASSERT_NE(gone, nullptr) << "the engine hears of the loss";
    ASSERT_EQ(gone->valueSizes.size(), 3u);
    EXPECT_EQ(gone->valueSizes[0], 0u) << "no source is left for the engine";
    engineReceived.clear();
    uiReceived.clear();

    // Asking for it while it is away stays quiet and leaves nothing behind.
    cycleUntil([] { return false; }, 1200);
    EXPECT_EQ(dispatcher->getMidiClient(), nullptr);
    EXPECT_EQ(occurrences(logs.take(), "userWarn"), 0u);

    // The server comes back under its name: one return, said once, and a new peer is heard
    // by the dispatcher and by the engine's port, made again on the new client.
    ASSERT_TRUE(server.startAgain(&why)) << why;
    ASSERT_TRUE(cycleUntil([&] { return !dispatcher->isMidiClientLost(); }, 10000))
        << "the server's return went unseen";
    ASSERT_NE(dispatcher->getMidiClient(), nullptr);
    EXPECT_NE(dispatcher->getEngineMidiInputPort(), 0u);
    const std::string after = "ostrelafter" + std::to_string(getpid());
    const int32_t afterId = ostrel_plat::MidiEndpointId::forPortName((after + ":out").c_str());
    ostrel_test::PeerProcess second;
    startPeer(second, after);
    EXPECT_TRUE(bothHear(afterId)) << "the new source's notes reach both rings";
    cycleUntil([] { return false; }, 300);
    text = logs.take();
    EXPECT_EQ(occurrences(text, "*** userWarn: The JACK server is back"), 1u) << text;
    EXPECT_EQ(occurrences(text, "went away"), 0u);
    EXPECT_EQ(userWarnings(uiReceived), 1u);
    const Received* back = lastEnvironmentChange(engineReceived);
    ASSERT_NE(back, nullptr) << "the engine hears of the return";
    ASSERT_EQ(back->valueSizes.size(), 3u);
    EXPECT_GE(back->valueSizes[0], 1u);

    // Our ports live on the new server: the dispatcher's and the engine's inputs read the peer.
    const std::string ports = ostrel_test::runJackPeer({"jack_lsp", "-c"}).output;
    EXPECT_NE(ports.find(std::string(Dispatcher::kMidiClientName) + ":in"), std::string::npos) << ports;
    second.stop();
}

} // namespace ostrel_engine_test
