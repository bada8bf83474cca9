// The OSC server on 127.0.0.1: starting and sharing a port, datagrams from real senders
// (oscsend and test sockets) arriving as message 9507, replies to every peer as golden bytes,
// peers told apart by host and port and forgotten when silent, damaged datagrams dropped.

#include "OscToolFixture.h"

#include "model/remote/OscEventReader.h"
#include "plat/HostTime.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <unistd.h>

using namespace ostrel_osc_test;
using ostrel_model::IpPortAddr;
using ostrel_model::OscTool;
using ostrel_model::UdpTool;
using ostrel_plat::HostTime;

namespace {

bool haveOscsend() { return std::system("command -v oscsend >/dev/null 2>&1") == 0; }

TEST_F(OscToolTest, StartingAnnouncesItselfAndABusyPortFails)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    EXPECT_EQ(port, tool->getPort());
    EXPECT_TRUE(tool->isServer());
    ASSERT_EQ(1u, count(UdpTool::kUdpDidStart));
    EXPECT_FALSE(portIsFree(port));

    // A second server on the same port: 9506 with -1000, and it stays stopped.
    OscTool* second = OscTool::create(mm());
    second->setOwner(owner);
    EXPECT_FALSE(second->startServerOnPort(port));
    EXPECT_EQ(0u, second->getPort());
    EXPECT_FALSE(second->isStarted());
    ASSERT_EQ(1u, count(UdpTool::kUdpDidStopWithError));
    EXPECT_EQ(UdpTool::kServerStartError, received.back().error);
    EXPECT_NE(std::string::npos, logs.take().find("UdpTool stop w error: -1000"));
}

// As the dispatcher shares a server: one tool per port, its users added and removed, the tool
// closed when the last one goes.
TEST_F(OscToolTest, TwoUsersShareOneSocketAndThePortIsFreeAfterBoth)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    auto* first = ostrel_base::Entity::create(mm(), 0, 9);
    auto* second = ostrel_base::Entity::create(mm(), 0, 9);
    tool->addClient(first);
    tool->addClient(second);
    tool->addClient(first);
    EXPECT_EQ(2u, tool->numClients());

    // Both users' controllers reach the one socket.
    Controller a, b;
    a.send(port, OscBytes().str("/from/a").str(",f").f32(1).bytes);
    b.send(port, OscBytes().str("/from/b").str(",f").f32(2).bytes);
    ASSERT_EQ(2u, runUntil(UdpTool::kOscEventReceived, 2));

    tool->removeClient(first);
    EXPECT_EQ(1u, tool->numClients());
    EXPECT_FALSE(portIsFree(port));
    tool->removeClient(second);
    EXPECT_EQ(0u, tool->numClients());
    tool->unPublishOscService();
    tool->close();
    EXPECT_EQ(0u, tool->getPort());
    EXPECT_TRUE(portIsFree(port));
    // And the port can be served again.
    EXPECT_TRUE(tool->startServerOnPort(port));
    first->removeFromDomain();
    second->removeFromDomain();
}

TEST_F(OscToolTest, OscsendMessagesArriveAsEvents)
{
    if (!haveOscsend())
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    const uint16_t port = start();
    ASSERT_NE(0, port);
    struct Case {
        const char* args;
        uint32_t kind;
        float value, value2;
        std::vector<float> list;
    };
    const Case cases[] = {
        {"/x f 0.5", ostrel_event::kOscArgFloat, 0.5f, 0, {}},
        {"/x i 7", ostrel_event::kOscArgList, 0, 0, {7.0f}},
        {"/x ff 0.25 0.75", ostrel_event::kOscArgTwoFloats, 0.25f, 0.75f, {}},
        {"/x s hello", ostrel_event::kOscArgList, 0, 0, {}},
        {"/x fis 1.5 -2 text", ostrel_event::kOscArgList, 0, 0, {1.5f, -2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        received.clear();
        const std::string command = "oscsend 127.0.0.1 " + std::to_string(port) + " " + c.args;
        ASSERT_EQ(0, std::system(command.c_str()));
        ASSERT_EQ(1u, runUntil(UdpTool::kOscEventReceived, 1));
        const Received r = events()[0];
        EXPECT_EQ("/x", r.address);
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_FLOAT_EQ(c.value, r.value);
        EXPECT_FLOAT_EQ(c.value2, r.value2);
        EXPECT_EQ(c.list, r.list);
        EXPECT_EQ(port, r.eventPort);
        EXPECT_EQ(port, r.senderPort);
        EXPECT_EQ("127.0.0.1", r.senderHost);
    }
    // "localhost" may be reached over IPv6 or IPv4: the socket takes both.
    received.clear();
    ASSERT_EQ(0, std::system(("oscsend localhost " + std::to_string(port) + " /y f 0.5").c_str()));
    ASSERT_EQ(1u, runUntil(UdpTool::kOscEventReceived, 1));
    EXPECT_EQ("/y", events()[0].address);
}

TEST_F(OscToolTest, BundleGivesOneMessagePerElementWithTheSameSender)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    OscBytes bundle = OscBytes::bundle();
    bundle.element(OscBytes().str("/a").str(",f").f32(0.5f))
        .element(OscBytes().str("/b").str(",i").u32(7))
        .element(OscBytes().str("/c").str(",ff").f32(1).f32(2));
    Controller c;
    c.send(port, bundle.bytes);
    ASSERT_EQ(3u, runUntil(UdpTool::kOscEventReceived, 3));
    const std::vector<Received> got = events();
    EXPECT_EQ("/a", got[0].address);
    EXPECT_EQ("/b", got[1].address);
    EXPECT_EQ("/c", got[2].address);
    for (const Received& r : got) {
        EXPECT_EQ(c.port(), r.senderSockPort);
        EXPECT_EQ(port, r.eventPort);
    }
}

TEST_F(OscToolTest, PeersReceiveSentEventsAsGoldenBytes)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    ostrel_event::OscEvent* fader = ostrel_event::OscEvent::create(mm(), "/1/fader1", 0.5f);
    fader->setPort(port);
    const std::vector<uint8_t> golden = {0x2F, 0x31, 0x2F, 0x66, 0x61, 0x64, 0x65, 0x72, 0x31, 0,    0,
                                         0,    0x2C, 0x66, 0,    0,    0x3F, 0,    0,    0};

    // Nobody has spoken yet: nothing goes anywhere, and that is no error.
    EXPECT_TRUE(tool->sendEvent(fader));
    EXPECT_EQ(0u, count(UdpTool::kUdpSendError));

    // Two controllers on one host, each on its own port: both are answered.
    Controller a, b;
    a.send(port, OscBytes().str("/hello").str(",f").f32(1).bytes);
    b.send(port, OscBytes().str("/hello").str(",f").f32(1).bytes);
    ASSERT_EQ(2u, runUntil(UdpTool::kOscEventReceived, 2));
    ASSERT_EQ(2u, tool->getSourceAddrs()->size());
    EXPECT_TRUE(tool->sendEvent(fader));
    EXPECT_EQ(golden, a.receive());
    EXPECT_EQ(golden, b.receive());

    // A text event: ",s" and the padded text.
    EXPECT_TRUE(tool->sendEvent(ostrel_event::OscEvent::createWithString(mm(), "/t", "hi")));
    const std::vector<uint8_t> text = {0x2F, 0x74, 0, 0, 0x2C, 0x73, 0, 0, 0x68, 0x69, 0, 0};
    EXPECT_EQ(text, a.receive());
    EXPECT_EQ(text, b.receive());
    EXPECT_EQ(0u, count(UdpTool::kUdpSendError));
}

TEST_F(OscToolTest, DamagedDatagramsChangeNothingAndNameTheirSenderOnce)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    logs.take();
    OscBytes oversized = OscBytes::bundle();
    oversized.u32(400).str("/a").str(",f").f32(1);
    OscBytes goodThenTruncated = OscBytes::bundle();
    goodThenTruncated.element(OscBytes().str("/good").str(",f").f32(1)).u32(8).str("/b").str(",f");
    const std::vector<std::vector<uint8_t>> damaged = {
        {'/', 'a', 'b', 'c', 'd', 'e', 'f', 'g'},      // address without its end
        OscBytes().str("/a").str(",f").bytes,          // float missing
        {'/', 'a', 0, 0, ',', 'f', 0, 0, 0x3F},        // odd length
        oversized.bytes,                               // element larger than the datagram
        goodThenTruncated.bytes,                       // the first element must not leak out
        // Numbers no parameter may take.
        OscBytes().str("/a").str(",f").f32(std::numeric_limits<float>::quiet_NaN()).bytes,
        OscBytes().str("/a").str(",ff").f32(0.5f).f32(-std::numeric_limits<float>::infinity()).bytes,
        OscBytes().str("/a").str(",d").f64(std::numeric_limits<double>::infinity()).bytes,
        OscBytes().str("/a").str(",d").f64(1e300).bytes, // past the float range: infinite as a float
    };
    Controller bad;
    for (const auto& d : damaged)
        bad.send(port, d);
    // Each datagram is read whole, whatever it delivers, before it counts as dropped.
    EXPECT_TRUE(spinUntil([&] { return tool->getDroppedCount() >= damaged.size(); }));
    EXPECT_EQ(0u, count(UdpTool::kOscEventReceived));
    EXPECT_EQ(damaged.size(), tool->getDroppedCount());
    EXPECT_EQ(0u, tool->getSourceAddrs()->size());
    const std::string lines = logs.take();
    size_t reports = 0;
    for (size_t at = lines.find("damaged datagram"); at != std::string::npos; at = lines.find("damaged datagram", at + 1))
        ++reports;
    EXPECT_EQ(1u, reports) << lines;
    EXPECT_NE(std::string::npos, lines.find("from 127.0.0.1 port " + std::to_string(bad.port())));

    // A second sender gets its own line; and the server works on.
    Controller other;
    other.send(port, damaged[0]);
    other.send(port, OscBytes().str("/ok").str(",f").f32(1).bytes);
    ASSERT_EQ(1u, runUntil(UdpTool::kOscEventReceived, 1));
    EXPECT_EQ("/ok", events()[0].address);
    EXPECT_NE(std::string::npos, logs.take().find("port " + std::to_string(other.port()) + " dropped"));
    EXPECT_EQ(1u, tool->getSourceAddrs()->size());
}

// A burst sent while the server's thread is busy elsewhere waits in the socket's buffer (as
// large as the system grants: 4 MB asked for) and is drained a few thousand a wake, nothing lost.
TEST_F(OscToolTest, ABurstWaitingInTheSocketIsReadInFewWakesWithNothingLost)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    // What the buffer holds: the system counts about a kilobyte per small datagram on loopback.
    // Where it grants only its default (no right to more), the burst is that much smaller.
    ostrel_plat::UdpSocket server;
    ASSERT_EQ(0, server.openServer(freePort(), true));
    const int granted = server.receiveBufferBytes();
    server.close();
    // Root may pass the system's limit (rmem_max); anyone else gets up to it.
    int limit = ostrel_plat::UdpSocket::kWantedReceiveBuffer;
    if (geteuid() != 0) {
        std::ifstream rmemMax("/proc/sys/net/core/rmem_max");
        int systemMax = 0;
        if (rmemMax >> systemMax)
            limit = std::min(limit, systemMax);
    }
    EXPECT_GE(granted, limit) << "the buffer asked for was not granted";
    const size_t burst = std::min<size_t>(20000, size_t(granted) / 1280);
    ASSERT_GT(burst, 100u) << granted;
    Controller c;
    for (size_t i = 0; i < burst; ++i)
        c.send(port, OscBytes().str("/burst").str(",i").u32(uint32_t(i)).bytes);
    // One wake reads at most kMaxDatagramsPerWake; the rest wake it again.
    size_t wakes = 0;
    EXPECT_TRUE(spinUntil([&] {
        ++wakes;
        return count(UdpTool::kOscEventReceived) >= burst;
    }));
    ASSERT_EQ(burst, count(UdpTool::kOscEventReceived)) << "of " << burst << " with " << granted << " bytes granted";
    // Read a datagram a wake, the burst would take as many turns of the loop as datagrams.
    EXPECT_LT(wakes, burst / 10);
    const std::vector<Received> got = events();
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::vector<float>{float(i)}, got[i].list) << "in order, none missing";
}

TEST_F(OscToolTest, EmptyDatagramIsAReceiveError)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    Controller c;
    c.send(port, {});
    ASSERT_EQ(1u, runUntil(UdpTool::kUdpReceiveError, 1));
    EXPECT_EQ(UdpTool::kEmptyTransferError, received.back().error);
    EXPECT_EQ(0u, tool->getSourceAddrs()->size());
}

TEST_F(OscToolTest, WithoutOwnerNothingIsDelivered)
{
    tool->setOwner(nullptr);
    const uint16_t port = start();
    ASSERT_NE(0, port);
    Controller c;
    c.send(port, {});
    c.send(port, OscBytes().str("/x").str(",f").f32(1).bytes);
    spin(0.1);
    EXPECT_TRUE(received.empty());
}

TEST_F(OscToolTest, PeersAreKeyedByHostAndPortAndForgottenWhenSilent)
{
    sockaddr_storage a{}, a2{}, b{};
    ASSERT_TRUE(ostrel_plat::UdpSocket::makeAddress("127.0.0.1", 5000, &a));
    ASSERT_TRUE(ostrel_plat::UdpSocket::makeAddress("127.0.0.1", 5001, &a2));
    ASSERT_TRUE(ostrel_plat::UdpSocket::makeAddress("::ffff:127.0.0.1", 5000, &b)); // a, as IPv6 shows it
    const uint64_t t0 = HostTime::fromSeconds(10000);
    const uint64_t minute = HostTime::fromSeconds(60);
    ostrel_base::ArrayList* peers = tool->getSourceAddrs();

    tool->checkAddOscSourceAddr(a, t0);
    tool->checkAddOscSourceAddr(a2, t0);
    tool->checkAddOscSourceAddr(b, t0 + minute);
    ASSERT_EQ(2u, peers->size());
    EXPECT_EQ(5000u, static_cast<IpPortAddr*>(peers->get(0))->getPort());
    EXPECT_EQ(5001u, static_cast<IpPortAddr*>(peers->get(1))->getPort());

    // Ten minutes after a2 last spoke it is forgotten; a spoke a minute later and stays.
    tool->forgetSilentPeers(t0 + 10 * minute + 1);
    ASSERT_EQ(1u, peers->size());
    EXPECT_EQ(5000u, static_cast<IpPortAddr*>(peers->get(0))->getPort());
    tool->forgetSilentPeers(t0 + 11 * minute + 1);
    EXPECT_EQ(0u, peers->size());

    // A flood from ever new ports keeps at most kMaxPeers, dropping the longest silent.
    for (uint32_t i = 0; i <= UdpTool::kMaxPeers; ++i) {
        sockaddr_storage p{};
        ostrel_plat::UdpSocket::makeAddress("127.0.0.1", uint16_t(6000 + i), &p);
        tool->checkAddOscSourceAddr(p, t0 + i);
    }
    ASSERT_EQ(UdpTool::kMaxPeers, peers->size());
    EXPECT_EQ(6001u, static_cast<IpPortAddr*>(peers->get(0))->getPort());
}

TEST_F(OscToolTest, WithoutAvahiDaemonPublishingIsOneLineAndTheServerWorks)
{
    // No bus to reach: the same outcome as a machine without the daemon, whatever runs here.
    const char* saved = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string old = saved ? saved : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
    const uint16_t port = start();
    ASSERT_NE(0, port);
    logs.take();
    tool->publishOscService();
    if (saved)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", old.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_FALSE(tool->isPublished());
    const std::string lines = logs.take();
    size_t lineCount = 0;
    for (char ch : lines)
        lineCount += ch == '\n';
    EXPECT_EQ(1u, lineCount) << lines;
    EXPECT_NE(std::string::npos, lines.find("Cadmora 4, Port: " + std::to_string(port) + "\" not announced"));

    Controller c;
    c.send(port, OscBytes().str("/still").str(",f").f32(1).bytes);
    ASSERT_EQ(1u, runUntil(UdpTool::kOscEventReceived, 1));
    tool->unPublishOscService(); // nothing to withdraw
    EXPECT_TRUE(logs.take().find("unPublishOscService") == std::string::npos);
}

} // namespace
