// The dispatcher's OSC servers on 127.0.0.1: one server per port shared by its clients, and
// OSC from the engine domain sent out through the server of its port.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "model/remote/OscToolFixture.h"

#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/ArrayList.h"
#include "event/OscEvent.h"
#include "plat/RunLoop.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <arpa/inet.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::OscEvent;
using ostrel_osc_test::Controller;
using ostrel_osc_test::OscBytes;

// Whether a UDP socket can take `port` now.
bool portIsFree(uint16_t port)
{
    ostrel_plat::UdpSocket probe;
    return probe.openServer(port) == 0;
}

class DispatcherOscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nobody is asked to announce the service: no system bus in these tests.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
        port = ostrel_osc_test::freePort();
        dut.bind();
    }
    void TearDown() override
    {
        dut.bind();
        dut.d->shutdownAllOscServers();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // The dispatcher's run loop, as its cycle runs it, until nothing is waiting.
    void runLoop()
    {
        dut.bind();
        for (int i = 0; i < 20; ++i)
            ostrel_plat::RunLoop::current().runOnce(0.01);
    }

    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    uint16_t port = 0;
};

TEST_F(DispatcherOscTest, ClientsOfOnePortShareOneServerThatEndsWithTheLast)
{
    Object* first = Integer::create(dut.mm, 1);
    Object* second = Integer::create(dut.mm, 2);
    EXPECT_EQ(dut.d->setupOscServer(port, first), 1u);
    EXPECT_EQ(dut.d->setupOscServer(port, second), 1u);
    EXPECT_EQ(dut.d->getOscServers()->size(), 1u);
    EXPECT_FALSE(portIsFree(port));

    dut.d->releaseOscServer(port, first);
    EXPECT_EQ(dut.d->getOscServers()->size(), 1u);
    EXPECT_FALSE(portIsFree(port));
    dut.d->releaseOscServer(port, second);
    EXPECT_EQ(dut.d->getOscServers()->size(), 0u);
    EXPECT_TRUE(portIsFree(port));

    dut.d->shutdownOscServer(port);
    EXPECT_NE(logs.take().find("NO OSC TOOL!"), std::string::npos);
}

TEST_F(DispatcherOscTest, OscFromTheEngineLeavesThroughTheServerOfItsPort)
{
    Peer engine(2, dut.d);
    dut.d->setupOscServer(port, Integer::create(dut.mm, 1));
    Controller controller;
    controller.send(port, OscBytes().str("/hello").str(",f").f32(1.0f).bytes);
    runLoop(); // the server now knows the controller

    engine.bind();
    OscEvent* event = OscEvent::create(engine.mm, "/light", 0.5f);
    event->setPort(port);
    engine.domain->sendOscEvent(event, nullptr);
    engine.cycle();
    dut.bind();
    dut.d->processInboundEvents();
    dut.flush();

    EXPECT_EQ(controller.receive(), OscBytes().str("/light").str(",f").f32(0.5f).bytes);
}

TEST_F(DispatcherOscTest, AnEventForAPortWithoutServerIsAnErrorLine)
{
    OscEvent* event = OscEvent::create(dut.mm, "/nowhere", 1.0f);
    event->setPort(port);
    dut.d->sendOscEvent(event, nullptr);
    EXPECT_NE(logs.take().find("Dispatcher::transmitOscEvent, no OscTool at port: " + std::to_string(port)),
              std::string::npos);
}

// OSC learn on a port no set-up runs a server on (the dialog's port typed in, not saved): the
// learning opens the port's server, the first message there answers, and the server ends with
// the learning. On a port a set-up's server runs on, the learning shares it and leaves it
// running; a newer request for another port lets the older port go.
TEST_F(DispatcherOscTest, OscLearnListensOnItsPortForAsLongAsItWaits)
{
    const EntityId dialog{9, 0, 1, 1};
    auto learnOn = [&](uint16_t p) {
        ArrayList* list = ArrayList::create(dut.mm, 3);
        list->add(String::create(dut.mm, "Desk"));
        list->add(Integer::create(dut.mm, 17));
        list->add(Integer::create(dut.mm, p));
        dut.d->setRcsOscLearnCmd(StandardCommand::create(dut.mm, dialog, dut.d->getEntityId(), 7564, list, nullptr));
    };
    auto answered = [&] {
        for (int i = 0; i < 200 && dut.d->getRcsOscLearnCmd(); ++i) {
            runLoop();
            dut.d->processInboundEvents();
        }
        return dut.d->getRcsOscLearnCmd() == nullptr;
    };
    const std::vector<uint8_t> fader = OscBytes().str("/desk/fader/3").str(",f").f32(0.5f).bytes;

    ASSERT_TRUE(portIsFree(port));
    learnOn(port);
    EXPECT_FALSE(portIsFree(port)) << "the learning listens on its port";
    EXPECT_EQ(uint32_t(port), dut.d->getOscLearnPort());
    Controller controller;
    controller.send(port, fader);
    EXPECT_TRUE(answered()) << "a message on the unsaved port answers the learning";
    EXPECT_TRUE(portIsFree(port)) << "the server opened for the learning ends with it";
    EXPECT_EQ(0u, dut.d->getOscLearnPort());

    // A set-up's server runs on the port: shared, and still running after the answer.
    Object* setup = Integer::create(dut.mm, 1);
    ASSERT_EQ(1u, dut.d->setupOscServer(port, setup));
    learnOn(port);
    controller.send(port, fader);
    EXPECT_TRUE(answered());
    EXPECT_FALSE(portIsFree(port)) << "the set-up's server keeps running";
    EXPECT_EQ(1u, dut.d->getOscServers()->size());

    // A newer request for another port: the older port goes back to its set-up alone, the
    // new one listens until the learning ends.
    const uint16_t other = ostrel_osc_test::freePort();
    learnOn(other);
    learnOn(port);
    EXPECT_TRUE(portIsFree(other)) << "the older request's port is let go";
    learnOn(other);
    EXPECT_FALSE(portIsFree(other));
    controller.send(other, fader);
    EXPECT_TRUE(answered());
    EXPECT_TRUE(portIsFree(other));
    dut.d->releaseOscServer(port, setup);
    EXPECT_TRUE(portIsFree(port));
}

// The dialog's learning ends at the dispatcher as the dialog says so: a learn request without a
// list withdraws it (MIDI and OSC alike), and the dialog closing withdraws both. Either way the
// server opened for an OSC learning ends with it, and nothing is learnt afterwards.
TEST_F(DispatcherOscTest, AWithdrawnOrClosedLearningLetsItsServerGo)
{
    const EntityId dialog{9, 0, 1, 1};
    auto event = [&](uint32_t type, bool withList) {
        ArrayList* list = nullptr;
        if (withList) {
            list = ArrayList::create(dut.mm, 4);
            list->add(String::create(dut.mm, "Desk"));
            list->add(Integer::create(dut.mm, 17));
            if (type == 7564)
                list->add(Integer::create(dut.mm, port));
            else {
                list->add(String::create(dut.mm, "Keys"));
                list->add(Integer::create(dut.mm, -1));
            }
        }
        dut.d->handleEvent(StandardCommand::create(dut.mm, dialog, dut.d->getEntityId(), type, list, nullptr), nullptr,
                           nullptr);
    };
    struct Case {
        const char* what;
        uint32_t endType; // the event that ends the learning
        bool endsMidi;
    };
    const Case cases[] = {
        {"an OSC request without a list", 7564, false},
        {"the dialog closing", 9022, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(portIsFree(port)) << c.what;
        event(7564, true);
        event(7563, true);
        ASSERT_FALSE(portIsFree(port)) << c.what << ": the learning listens on its port";
        ASSERT_NE(dut.d->getRcsMidiLearnCmd(), nullptr);
        event(c.endType, false);
        EXPECT_EQ(dut.d->getRcsOscLearnCmd(), nullptr) << c.what;
        EXPECT_TRUE(portIsFree(port)) << c.what << ": the server opened for the learning is let go";
        EXPECT_EQ(0u, dut.d->getOscLearnPort()) << c.what;
        EXPECT_EQ(0u, dut.d->getOscServers()->size()) << c.what;
        if (!c.endsMidi) {
            ASSERT_NE(dut.d->getRcsMidiLearnCmd(), nullptr) << "the MIDI learning is another request";
            event(7563, false);
        }
        EXPECT_EQ(dut.d->getRcsMidiLearnCmd(), nullptr) << c.what;
    }
}

// One datagram from a fresh socket to `host`:`port`.
void sendTo(const char* host, uint16_t port, const std::vector<uint8_t>& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, host, &a.sin_addr);
    a.sin_port = htons(port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

// The user defaults are read once per process, first by the dispatcher: the temporary home
// comes before it.
struct HomeFirst {
    ostrel_test::ScopedHome home;
};

class OscServerStartTest : public HomeFirst, public DispatcherOscTest {
protected:
    // The peers the server of the port has heard from (none without a server).
    uint32_t peersOf(uint16_t p)
    {
        Integer* key = Integer::create(dut.mm, p);
        auto* tool = ostrel_model::OscTool::cast(dut.d->getOscServers()->get(key));
        return tool && tool->getSourceAddrs() ? tool->getSourceAddrs()->size() : 0;
    }
};

TEST_F(OscServerStartTest, ABusyPortIsToldOnceAndTriedAgainWhenFree)
{
    auto* holder = new ostrel_plat::UdpSocket();
    ASSERT_EQ(0, holder->openServer(port));
    dut.d->setLogLevel(kLogPlain);
    Object* client = Integer::create(dut.mm, 1);
    EXPECT_EQ(0u, dut.d->setupOscServer(port, client));
    EXPECT_EQ(0u, dut.d->setupOscServer(port, client));
    EXPECT_EQ(0u, dut.d->getOscServers()->size()) << "a server that did not bind is not kept";
    const std::string told = "The OSC server could not start on port " + std::to_string(port) + ": Address already in use";
    EXPECT_EQ(1u, ostrel_test::occurrences(logs.take(), told));

    delete holder;
    EXPECT_EQ(1u, dut.d->setupOscServer(port, client));
    ASSERT_EQ(1u, dut.d->getOscServers()->size());
    const std::string command = "oscsend 127.0.0.1 " + std::to_string(port) + " /hello f 1.0";
    ASSERT_EQ(0, std::system(command.c_str()));
    for (int i = 0; i < 100 && peersOf(port) == 0; ++i)
        runLoop();
    EXPECT_EQ(1u, peersOf(port)) << "the new server answers";
}

TEST_F(OscServerStartTest, LoopbackBindingAnswersNoOtherAddress)
{
    const std::vector<uint8_t> hello = OscBytes().str("/hello").str(",f").f32(1.0f).bytes;
    for (bool loopback : {false, true}) {
        ostrel_plat::UserDefaults::standard().setBool("OscBindLoopback", loopback);
        const uint16_t p = ostrel_osc_test::freePort();
        ASSERT_EQ(1u, dut.d->setupOscServer(p, Integer::create(dut.mm, 1)));
        // The datagram to the other address goes first: once the one to 127.0.0.1 is in,
        // the other one had its chance.
        sendTo("127.0.0.2", p, hello);
        sendTo("127.0.0.1", p, hello);
        const uint32_t expected = loopback ? 1u : 2u;
        for (int i = 0; i < 100 && peersOf(p) < expected; ++i)
            runLoop();
        runLoop();
        EXPECT_EQ(expected, peersOf(p)) << (loopback ? "loopback only" : "every address");
    }
    ostrel_plat::UserDefaults::standard().setBool("OscBindLoopback", false);
}

} // namespace
} // namespace ostrel_engine_test
