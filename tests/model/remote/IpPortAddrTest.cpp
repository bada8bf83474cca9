// Peer addresses: equality by host in digits and port, the host text, and clones.

#include "base/BaseFixture.h"

#include "base/String.h"
#include "model/remote/IpPortAddr.h"
#include "plat/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <utility>

using ostrel_model::IpPortAddr;
using ostrel_plat::UdpSocket;

namespace {

class IpPortAddrTest : public ostrel_test::BaseTest {
protected:
    IpPortAddr* make(const char* host, uint16_t sockPort, uint32_t port)
    {
        sockaddr_storage a{};
        EXPECT_TRUE(UdpSocket::makeAddress(host, sockPort, &a));
        return IpPortAddr::createFromSockaddr(mm(), a, port);
    }
};

TEST_F(IpPortAddrTest, EqualityIsHostInDigitsAndPort)
{
    IpPortAddr* plain = make("127.0.0.1", 5000, 7512);
    struct Case {
        const char* host;
        uint16_t sockPort;
        uint32_t port;
        bool equal;
        bool sameHost;
    };
    const Case cases[] = {
        {"127.0.0.1", 5000, 7512, true, true},
        {"::ffff:127.0.0.1", 5000, 7512, true, true}, // the same peer seen by an IPv6 socket
        {"127.0.0.1", 6000, 7512, true, true},        // equality looks at the port field only
        {"127.0.0.1", 5000, 7513, false, true},
        {"127.0.0.2", 5000, 7512, false, false},
        {"::1", 5000, 7512, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        IpPortAddr* other = make(c.host, c.sockPort, c.port);
        EXPECT_EQ(c.equal, plain->equals(other));
        EXPECT_EQ(c.sameHost, plain->sameHost(other->getSockaddr()));
    }
    EXPECT_FALSE(plain->equals(ostrel_base::String::create(mm(), "127.0.0.1")));
    EXPECT_TRUE(plain->samePeer(make("::ffff:127.0.0.1", 5000, 1)->getSockaddr()));
    EXPECT_FALSE(plain->samePeer(make("127.0.0.1", 5001, 7512)->getSockaddr()));
}

TEST_F(IpPortAddrTest, ThePeerIsTheSendingProgramNotTheReceivingServer)
{
    // A datagram's sender carries the receiving server's port in its port field: two programs
    // on one host sending to one server are two peers, one program seen by either socket
    // family is one, and an address made from fields alone is its fields.
    auto identity = [](IpPortAddr* a) {
        uint64_t host = 0;
        uint32_t port = 0;
        a->peerIdentity(&host, &port);
        return std::make_pair(host, port);
    };
    const auto first = identity(make("127.0.0.1", 40001, 9000));
    EXPECT_EQ(std::make_pair(uint64_t(0x7F000001), 40001u), first);
    EXPECT_NE(first, identity(make("127.0.0.1", 40002, 9000)));
    EXPECT_EQ(first, identity(make("::ffff:127.0.0.1", 40001, 9000)));
    EXPECT_NE(first, identity(make("::1", 40001, 9000)));
    EXPECT_NE(identity(make("::1", 40001, 9000)), identity(make("::2", 40001, 9000)));
    EXPECT_EQ(std::make_pair(uint64_t(0x7F000001), 40003u), identity(IpPortAddr::create(mm(), 0x7F000001, 40003)));
}

TEST_F(IpPortAddrTest, HostStringPortAndClone)
{
    IpPortAddr* a = make("::ffff:10.0.0.7", 9000, 9000);
    ostrel_base::String* host = a->hostString();
    ASSERT_NE(nullptr, host);
    EXPECT_STREQ("10.0.0.7", host->getChars());

    a->setPortAndSockaddr(9100);
    EXPECT_EQ(9100u, a->getPort());
    EXPECT_EQ(9100, UdpSocket::portOf(a->getSockaddr()));

    a->setHost(42);
    auto* copy = static_cast<IpPortAddr*>(a->clone());
    EXPECT_TRUE(copy->equals(a));
    EXPECT_EQ(42u, copy->getHost());
    EXPECT_EQ(9100, UdpSocket::portOf(copy->getSockaddr()));

    // An address of no family has no host text: null after an error line.
    IpPortAddr* none = IpPortAddr::create(mm(), 7, 1);
    EXPECT_EQ(nullptr, none->hostString());
    EXPECT_NE(std::string::npos, logs.take().find("IpPortAddr, failed to convert address to string (code=97)"));
}

} // namespace
