// The UDP server socket: bound on every address for IPv6 and IPv4 peers alike, exclusive
// ports, non-blocking receives, replies to mapped and plain addresses, host texts in digits.

#include "plat/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using ostrel_plat::UdpSocket;

namespace {

// A plain socket of `family` on the loopback address, with its own port.
struct Peer {
    // Port 0 in the address lets the kernel pick a free port at bind, so the number is known only
    // after getsockname reads it back.
    explicit Peer(int family = AF_INET) : family(family)
    {
        fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_storage a{};
        UdpSocket::makeAddress(family == AF_INET ? "127.0.0.1" : "::1", 0, &a);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        // getsockname reads this length as the room available, so it must hold the buffer's full
        // size before the call.
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = UdpSocket::portOf(a);
    }
    ~Peer() { ::close(fd); }
    bool sendTo(uint16_t to, const std::string& text) const
    {
        sockaddr_storage a{};
        UdpSocket::makeAddress(family == AF_INET ? "127.0.0.1" : "::1", to, &a);
        // The address length has to match the family, and anything short of the whole text being
        // sent counts as failure.
        return ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a),
                        family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) == ssize_t(text.size());
    }
    // Gives an empty string on a timeout or an error, so a missing reply fails the caller's
    // comparison after two seconds instead of hanging the test.
    std::string receive() const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return "";
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, size_t(n)) : "";
    }
    int family;
    int fd = -1;
    uint16_t port = 0;
};

bool ipv6Available()
{
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_storage a{};
    UdpSocket::makeAddress("::1", 0, &a);
    // An IPv6 socket can be created on a machine that has no ::1 address, so only a successful
    // bind counts as available.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(sockaddr_in6)) == 0;
    ::close(fd);
    return ok;
}

// Opens `s` on a port nobody holds (retrying if another process takes the one picked).
uint16_t openOnFreePort(UdpSocket& s)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The probe only finds a free number. It is closed before the server opens, because the
        // server's port is exclusive and a live probe would block it.
        Peer probe(AF_INET);
        const uint16_t port = probe.port;
        ::close(probe.fd);
        // The server's socket may be given the descriptor number just closed. Without this reset
        // the probe's destructor would close that socket under the server.
        probe.fd = -1;
        if (s.openServer(port) == 0)
            return port;
    }
    // Zero is no usable port, so callers assert on it before going on.
    return 0;
}

// One datagram, waiting up to two seconds for it.
ssize_t receiveOne(UdpSocket& s, char* buf, size_t size, sockaddr_storage* from, int* error,
                   bool* truncated = nullptr)
{
    // The poll result is not needed: after a timeout the non-blocking receive returns -1 and sets
    // the error, which the caller then sees.
    pollfd p{s.fd(), POLLIN, 0};
    ::poll(&p, 1, 2000);
    bool cut = false;
    const ssize_t n = s.receiveFrom(buf, size, from, error, &cut);
    if (truncated)
        *truncated = cut;
    return n;
}

TEST(UdpSocketTest, ServesIpv4AndIpv6PeersAndRepliesToEach)
{
    UdpSocket server;
    const uint16_t port = openOnFreePort(server);
    ASSERT_NE(0, port);
    EXPECT_EQ(port, server.port());
    // With IPv6 present, one IPv6 socket has to serve both kinds of peer, which the loop below
    // checks.
    if (ipv6Available()) {
        EXPECT_EQ(AF_INET6, server.family());
    }

    std::vector<int> families = {AF_INET};
    if (ipv6Available())
        families.push_back(AF_INET6);
    for (int family : families) {
        SCOPED_TRACE(family == AF_INET ? "IPv4 peer" : "IPv6 peer");
        Peer peer(family);
        ASSERT_TRUE(peer.sendTo(port, "ping"));
        char buf[64];
        sockaddr_storage from{};
        int error = 0;
        const ssize_t n = receiveOne(server, buf, sizeof buf, &from, &error);
        ASSERT_EQ(4, n) << strerror(error);
        EXPECT_EQ("ping", std::string(buf, 4));
        EXPECT_EQ(peer.port, UdpSocket::portOf(from));
        char host[UdpSocket::kHostTextSize];
        ASSERT_TRUE(UdpSocket::hostText(from, host, sizeof host, &error));
        EXPECT_STREQ(family == AF_INET ? "127.0.0.1" : "::1", host);
        EXPECT_EQ(4, server.sendTo("pong", 4, from, &error)) << strerror(error);
        EXPECT_EQ("pong", peer.receive());
    }

    // A plain IPv4 address reaches the peer too (mapped for an IPv6 socket).
    Peer v4(AF_INET);
    sockaddr_storage plain{};
    ASSERT_TRUE(UdpSocket::makeAddress("127.0.0.1", v4.port, &plain));
    int error = 0;
    EXPECT_EQ(5, server.sendTo("hello", 5, plain, &error)) << strerror(error);
    EXPECT_EQ("hello", v4.receive());
}

TEST(UdpSocketTest, PortIsExclusiveAndFreeAfterClose)
{
    UdpSocket first;
    const uint16_t port = openOnFreePort(first);
    ASSERT_NE(0, port);
    UdpSocket second;
    // The failed open must leave the object closed with port 0, since the same object is opened
    // again below once the port is free.
    EXPECT_EQ(EADDRINUSE, second.openServer(port));
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(0, second.port());
    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(0, second.openServer(port));
    // Port 0 is refused here, not taken as a request for any free port.
    EXPECT_EQ(EINVAL, UdpSocket().openServer(0));
}

TEST(UdpSocketTest, ReceivingWithNothingWaitingDoesNotBlock)
{
    UdpSocket s;
    ASSERT_NE(0, openOnFreePort(s));
    char buf[16];
    sockaddr_storage from{};
    int error = 0;
    bool truncated = false;
    // Called directly because receiveOne would first wait two seconds for a datagram.
    EXPECT_EQ(-1, s.receiveFrom(buf, sizeof buf, &from, &error, &truncated));
    EXPECT_EQ(EAGAIN, error);

    // A datagram longer than the buffer is cut, and says so.
    Peer peer;
    ASSERT_TRUE(peer.sendTo(s.port(), std::string(40, 'x')));
    // Of the 40 bytes sent, 16 fit and are returned; the other 24 are dropped with the datagram,
    // so the next receive finds nothing.
    EXPECT_EQ(16, receiveOne(s, buf, sizeof buf, &from, &error, &truncated));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(-1, s.receiveFrom(buf, sizeof buf, &from, &error, &truncated)); // the rest is gone
    EXPECT_EQ(EAGAIN, error);
}

TEST(UdpSocketTest, HostTextsAreDigitsAndMappedAddressesReadAsIpv4)
{
    struct Case {
        const char* address;
        const char* text;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"fe80::1", "fe80::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        sockaddr_storage a{};
        ASSERT_TRUE(UdpSocket::makeAddress(c.address, 7000, &a));
        // 7000 is 0x1B58, so a missed byte swap on a little-endian machine would show up as
        // 0x581B, which is 22555.
        EXPECT_EQ(7000, UdpSocket::portOf(a));
        char text[UdpSocket::kHostTextSize];
        int error = 0;
        ASSERT_TRUE(UdpSocket::hostText(a, text, sizeof text, &error));
        EXPECT_STREQ(c.text, text);
        UdpSocket::setPort(a, 7001);
        EXPECT_EQ(7001, UdpSocket::portOf(a));
    }
    sockaddr_storage none{};
    EXPECT_FALSE(UdpSocket::makeAddress("localhost", 1, &none)); // numeric only, never a look-up
    char text[UdpSocket::kHostTextSize];
    int error = 0;
    // The refused address left this storage with neither an IPv4 nor an IPv6 family, so there is
    // nothing to turn into text.
    EXPECT_FALSE(UdpSocket::hostText(none, text, sizeof text, &error));
    EXPECT_EQ(EAFNOSUPPORT, error);
    char tiny[4];
    sockaddr_storage a{};
    UdpSocket::makeAddress("127.0.0.1", 1, &a);
    EXPECT_FALSE(UdpSocket::hostText(a, tiny, sizeof tiny, &error));
    EXPECT_EQ(ENOSPC, error);
}

} // namespace
