// The dispatcher on a real JACK server: a MIDI peer that appears mid-run is taken into the
// environment by exactly one rebuild (set-up grown, file written, the engine told), its notes
// reach the dispatcher's ring and a second logical input port with its unique id and their
// frame offsets intact, and its going away is one more rebuild after which what it had queued
// is dropped, never read through a stale endpoint.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include "model/files/SupportFolders.h"
#include "plat/MidiEndpointId.h"
#include "support/JackServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace ostrel_engine_test {

using ostrel_model::CadmoDomain;
using ostrel_model::MidiInputQueue;
using ostrel_model::MidiInputSlot;
using ostrel_model::MidiPacket;
using ostrel_model::MidiPacketList;
using ostrel_model::MidiPacketReader;
using ostrel_model_test::occurrences;

namespace {

constexpr const char* kRebuildDone = "Dispatcher.handleMidiEnvironmentChanged DONE";
constexpr uint64_t kEngineReadRef = 7;

// The engine's side in this test: a ring of its own fed by a second logical input port.
class RingReceiver : public ostrel_plat::MidiInputReceiver {
public:
    void receive(uint64_t readRef, int32_t sourceId, const ostrel_plat::MidiInMessage* messages,
                 uint32_t count) override
    {
        MidiPacketList<2048> list;
        for (uint32_t i = 0; i < count; ++i)
            list.add(messages[i].timeNs, messages[i].bytes, messages[i].length);
        CadmoDomain::pushMidiInput(&ring, list.view(), readRef, sourceId);
    }
    MidiInputQueue ring;
};

// Static: the back-end may still call a receiver for the cycle running while its port ends.
RingReceiver& engineSide()
{
    static RingReceiver receiver;
    return receiver;
}

struct Seen {
    uint64_t readRef;
    int32_t sourceId;
    uint64_t timeNs;
    uint8_t status;
};

// Pops everything `ring` holds (the test thread is its consumer while no cycle drains it).
void takeAll(MidiInputQueue& ring, std::vector<Seen>* out)
{
    while (MidiInputSlot* slot = ring.popMidiInput()) {
        MidiPacketReader reader(slot->packets.view());
        MidiPacket packet;
        while (reader.next(&packet))
            if (packet.length)
                out->push_back({slot->readRef, slot->sourceId, packet.timeNs, packet.bytes[0]});
    }
}

// The note-on/note-off pairs of one cycle: the gap between them, in ns, for each pair whose
// note-off directly follows its note-on.
std::vector<int64_t> onOffGaps(const std::vector<Seen>& seen)
{
    std::vector<int64_t> gaps;
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        if ((seen[i].status & 0xf0) == 0x90 && (seen[i + 1].status & 0xf0) == 0x80)
            gaps.push_back(int64_t(seen[i + 1].timeNs) - int64_t(seen[i].timeNs));
    return gaps;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

class DispatcherMidiJackTest : public DispatcherFixture<ostrel_test::JackServerTest> {
protected:
    // Runs the dispatcher's set-up-change step every 2 ms until `done` holds (or `ms` passed),
    // then `settleMs` more; the ring is left for the test to read.
    bool cycleUntil(const std::function<bool()>& done, int ms, int settleMs = 200)
    {
        bool reached = false;
        for (int t = 0; t < ms && !reached; t += 2) {
            dispatcher->handleMidiEnvironmentChanged();
            dispatcher->drainAutoreleasePool();
            reached = done();
            usleep(2000);
        }
        for (int t = 0; t < settleMs; t += 2) {
            dispatcher->handleMidiEnvironmentChanged();
            dispatcher->drainAutoreleasePool();
            usleep(2000);
        }
        return reached;
    }
    size_t midiInputSpecs() { return dispatcher->getMasterPatchbaySpecHeld()->getSpecList(0, 1)->size(); }
};

TEST_F(DispatcherMidiJackTest, APeerComingAndGoingIsOneRebuildEachWayAndItsNotesKeepTheirOffsets)
{
    dispatcher->setMidiClient(nullptr);
    fake = nullptr;
    dispatcher->setupMidi();
    ostrel_plat::MidiClient* client = dispatcher->getMidiClient();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->backend(), ostrel_plat::MidiClient::Backend::kJack);
    // As start-up leaves it: a master set-up that knows every source there is now.
    dispatcher->setMasterPatchbaySpec(masterWithInputs({}));
    dispatcher->updateMasterPatchbaySpec(dispatcher->getMasterPatchbaySpecHeld());
    const size_t specsBefore = midiInputSpecs();
    cycleUntil([] { return false; }, 0, 300);
    engineReceived.clear();
    deliver();
    engineReceived.clear();
    uiReceived.clear();
    logs.take();
    const std::string mapPath = ostrel_model::CadmoFileUtils::getMidiDeviceMapPath(mm)->getChars();
    ASSERT_FALSE(exists(mapPath));

    // A note on at frame 10 and its note off at frame 100 of every 100th cycle.
    const std::string peer = "ostrelseq" + std::to_string(getpid());
    const int32_t peerId = ostrel_plat::MidiEndpointId::forPortName((peer + ":out").c_str());
    ostrel_test::PeerProcess seq;
    ASSERT_TRUE(seq.startJackClient({"jack_midiseq", peer, "25600", "10", "60", "90"},
                                    [&] { return ostrel_test::jackPortListed(peer + ":out"); }));
    usleep(200 * 1000); // every notification of the new client has arrived
    ASSERT_TRUE(cycleUntil([&] { return dispatcher->lookupMidiEndpoint(peerId) != nullptr; }, 5000));

    EXPECT_EQ(occurrences(logs.take(), kRebuildDone), 1u) << "exactly one rebuild";
    EXPECT_EQ(midiInputSpecs(), specsBefore + 1);
    EXPECT_TRUE(exists(mapPath));
    deliver();
    ASSERT_EQ(engineReceived.size(), 1u);
    EXPECT_EQ(engineReceived[0].propertyId, Dispatcher::kPropMidiEnvironmentChanged);
    EXPECT_EQ(engineReceived[0].valueCodes.size(), 3u);
    ASSERT_EQ(uiReceived.size(), 1u);

    // The engine's input port listens to the same source.
    const uint32_t enginePort = client->createInputPort("engine", &engineSide(), kEngineReadRef);
    ASSERT_NE(enginePort, 0u);
    ASSERT_TRUE(client->connectSource(enginePort, peerId));
    std::vector<Seen> atDispatcher, atEngine;
    ASSERT_TRUE(ostrel_test::waitUntil(
        [&] {
            takeAll(Dispatcher::dispatcherMidiRing(), &atDispatcher);
            takeAll(engineSide().ring, &atEngine);
            return onOffGaps(atEngine).size() >= 2;
        },
        8000));
    takeAll(Dispatcher::dispatcherMidiRing(), &atDispatcher);
    for (const Seen& s : atDispatcher) {
        EXPECT_EQ(s.sourceId, peerId);
        EXPECT_EQ(s.readRef, 0u);
    }
    for (const Seen& s : atEngine) {
        EXPECT_EQ(s.sourceId, peerId);
        EXPECT_EQ(s.readRef, kEngineReadRef);
    }
    // 90 frames at 48 kHz between the note on and its note off, in the same cycle.
    const double frameNs = 1e9 / ostrel_test::JackServer::kSampleRate;
    for (int64_t gap : onOffGaps(atEngine))
        EXPECT_NEAR(double(gap), 90 * frameNs, 2.0) << "the frame offsets survive";
    // Both rings got the same messages with the same stamps.
    size_t common = 0;
    for (const Seen& e : atEngine)
        for (const Seen& d : atDispatcher)
            common += e.timeNs == d.timeNs && e.status == d.status;
    EXPECT_EQ(common, atEngine.size()) << "the source is read once and handed to both";

    // The peer leaves, with its notes possibly still queued for the dispatcher.
    seq.stop();
    ASSERT_TRUE(cycleUntil([&] { return dispatcher->lookupMidiEndpoint(peerId) == nullptr; }, 5000));
    EXPECT_EQ(occurrences(logs.take(), kRebuildDone), 1u) << "one more rebuild";
    EXPECT_EQ(midiInputSpecs(), specsBefore + 1) << "a vanished device keeps its port spec";
    dispatcher->processMidiInput(); // slots of the vanished source are dropped, not dereferenced
    dispatcher->processMidiInput();
    EXPECT_EQ(Dispatcher::dispatcherMidiRing().popMidiInput(), nullptr);

    client->disposePort(enginePort);
    usleep(50 * 1000);
}

} // namespace ostrel_engine_test
