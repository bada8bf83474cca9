// MIDI written by modules leaves through a JACK port at the frames of its control frames: an
// output endpoint of the model, sending through the JACK client's port for a destination,
// filled inside the process callback from a render context whose cycle starts with the JACK
// cycle. jack_midi_dump, connected to that destination, prints each event's frame offset.

#include "model/device/RegistrarFixture.h"

#include "base/Domain.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/ModelRows.h"
#include "model/device/RenderContext.h"
#include "plat/MidiEndpointId.h"
#include "plat/UserDefaults.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/JackMidiClient.h"
#include "support/JackClientNameLock.h"
#include "support/AllocCounter.h"
#include "support/JackMidiDump.h"
#include "support/JackServer.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <sstream>

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::MidiEndpoint;
using ostrel_model::MidiEventFrames;
using ostrel_model::MidiOutputEndpoint;
using ostrel_model::RenderContext;
using ostrel_plat::JackClient;
using ostrel_plat::JackMidiClient;
using ostrel_plat::MidiEndpointId;
using ostrel_test::JackServer;
using ostrel_test::PeerProcess;
using ostrel_test::waitUntil;

namespace {

// The MIDI of one cycle by control frame, in fixed storage: read on the process thread.
class CycleFrames : public MidiEventFrames {
public:
    MidiEvent* getFrameEvents(uint32_t frame) override { return frame < heads.size() ? heads[frame] : nullptr; }
    void add(uint32_t frame, MidiEvent* event)
    {
        MidiEvent*& head = heads[frame];
        if (!head) {
            head = event;
            return;
        }
        MidiEvent* last = head;
        while (last->getNext())
            last = last->getNext();
        last->setNext(event);
    }
    std::array<MidiEvent*, 64> heads{};
};

// The engine's part of a cycle as the test plays it: on its first armed cycle the domain is
// bound to the process thread and the endpoint sets up its buffers there (as the engine's
// set-up does); on the second the cycle's MIDI goes out.
struct EngineCycle {
    Domain* domain = nullptr;
    MidiOutputEndpoint* endpoint = nullptr;
    RenderContext* context = nullptr;
    MidiEventFrames* frames = nullptr;
    std::atomic<int> step{0}; // 1 set up, 2 send; 0 when done
    std::atomic<bool> unclean{false};

    static void run(void* arg, uint32_t /*nframes*/, uint64_t cycleStartNs)
    {
        auto* self = static_cast<EngineCycle*>(arg);
        const int step = self->step.load();
        if (step == 1) {
            Domain::setCurrentDomain(self->domain);
            self->endpoint->initBuffers();
            uint8_t* list = nullptr;
            uint8_t* packet = nullptr;
            for (uint32_t f = 0; f < 4; ++f) // the lists the cycle uses, made ahead
                self->endpoint->getMidiPacket(f, &list, &packet);
            self->step.store(2);
        } else if (step == 2) {
            ostrel_test::AllocCounter counter;
            self->context->setCycleHostTime(cycleStartNs);
            self->endpoint->sendControlFrames(*self->context, self->frames);
            if (!counter.clean())
                self->unclean.store(true);
            Domain::setCurrentDomain(nullptr);
            self->step.store(0);
        }
    }
};

std::vector<std::string> dumpedEvents(const std::string& output)
{
    std::vector<std::string> events;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        const size_t first = line.find_first_not_of(' ');
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon)
            continue;
        std::string text = line.substr(first, colon - first) + ":";
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word && word.size() == 2 && isxdigit(uint8_t(word[0])) && isxdigit(uint8_t(word[1])))
            text += " " + word;
        events.push_back(text);
    }
    return events;
}

class MidiOutputJackTest : public ostrel_model_test::RegistrarTest {
protected:
    static void SetUpTestSuite()
    {
        server = new JackServer();
        if (!server->start(&skipReason)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server)
            OSTREL_JACK_UNAVAILABLE(skipReason);
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::midiEndpointRows());
        RegistrarTest::SetUp();
        registered = true;
    }
    void TearDown() override
    {
        if (registered)
            RegistrarTest::TearDown();
    }

    bool registered = false;

    static JackServer* server;
    static std::string skipReason;
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.Cadmora4", prefsDir.path()};
};

JackServer* MidiOutputJackTest::server = nullptr;
std::string MidiOutputJackTest::skipReason;

TEST_F(MidiOutputJackTest, ControlFramesOfACycleLeaveAtTheirFrameOffsets)
{
    std::unique_ptr<ostrel_plat::MidiClient> client = ostrel_test::openUnderNameLock("ostrel-engine-test", [&] { return JackMidiClient::open("ostrel-engine-test", nullptr, nullptr); });
    ASSERT_TRUE(client);
    JackClient& jack = static_cast<JackMidiClient*>(client.get())->jack();
    PeerProcess dump;
    ASSERT_TRUE(dump.startJackClient({"jack_midi_dump"}, [] { return ostrel_test::jackPortListed("midi-monitor:input"); }));
    const int32_t monitor = MidiEndpointId::forPortName("midi-monitor:input");
    const uint32_t out = client->createOutputPort("Cadmora Midi Output");
    ostrel_plat::MidiOutputPort* port = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        port = client->outputFor(out, monitor);
        jack_port_t* input = jack_port_by_name(jack.handle(), "midi-monitor:input");
        return port && input && jack_port_connected(input) > 0;
    }));
    // The server reports the connection made before its graph carries it: a few cycles later
    // it does (cycleCount counts each cycle's start and end).
    const uint64_t connectedAt = jack.cycleCount() + 8;
    ASSERT_TRUE(waitUntil([&] { return jack.cycleCount() >= connectedAt; }));

    MidiOutputEndpoint* endpoint = MidiOutputEndpoint::create(mm());
    endpoint->setupForPort(String::create(mm(), "midi-monitor:input"), "midi-monitor:input",
                           MidiEndpoint::kDirOutput);
    endpoint->setOutputPort(port);
    RenderContext* context = RenderContext::create(mm(), nullptr, prefs);
    ASSERT_TRUE(context->setupRates(double(JackServer::kSampleRate), 8, JackServer::kPeriod, 64));
    ASSERT_TRUE(context->setCycleFrames(JackServer::kPeriod));
    ASSERT_EQ(32u, context->getNumCtlFrames());
    CycleFrames frames;
    frames.add(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
    frames.add(0, MidiEvent::createNoteOn(mm(), 0, 64.0f, 1.0f));
    frames.add(3, MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f));

    EngineCycle cycle;
    cycle.domain = dom.domain;
    cycle.endpoint = endpoint;
    cycle.context = context;
    cycle.frames = &frames;
    jack.setProcessHook(&EngineCycle::run, &cycle);
    cycle.step.store(1);
    ASSERT_TRUE(waitUntil([&] { return cycle.step.load() == 0; }));
    jack.setProcessHook(nullptr, nullptr);
    dom.bind();
    const uint64_t until = jack.cycleCount() + 8;
    ASSERT_TRUE(waitUntil([&] { return jack.cycleCount() >= until; }));

    const std::string printed = ostrel_test::stopJackMidiDump(dump, *port);
    EXPECT_EQ((std::vector<std::string>{"0: 90 3c 7f", "0: 90 40 7f", "24: 80 3c 00"}), dumpedEvents(printed));
    EXPECT_FALSE(cycle.unclean.load());
    EXPECT_TRUE(endpoint->hasBuffers());
    const ostrel_plat::MidiClientCounts counts = client->counts();
    EXPECT_EQ(0u, counts.droppedOutput + counts.goneOutput + counts.badOutput);
}

} // namespace
