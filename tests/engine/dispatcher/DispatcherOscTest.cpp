// The dispatcher's OSC servers on 127.0.0.1: one server per port shared by its clients, and
// OSC from the engine domain sent out through the server of its port.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "model/remote/OscToolFixture.h"

#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/OscEvent.h"
#include "plat/RunLoop.h"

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

} // namespace
} // namespace ostrel_engine_test
