/*
 * Opens one non-blocking UDP server socket and translates between IPv4 and IPv6 so that callers
 * need not know which family it got. Opening tries a dual-stack IPv6 socket first and keeps the
 * resulting descriptor, family and port together. Receiving hands back the sender's address as the
 * kernel wrote it, and sending converts a destination to the form the open family accepts, so a
 * received address can be replied to unchanged. Socket failures come back as errno numbers,
 * through the return value or an out parameter. The remaining helpers read, change, print and
 * parse addresses without touching the socket.
 */
#include "plat/net/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

namespace ostrel_plat {

namespace {

bool isMappedV4(const sockaddr_in6& a) { return IN6_IS_ADDR_V4MAPPED(&a.sin6_addr); }

// The IPv4 address inside an IPv4-mapped IPv6 one.
sockaddr_in unmapped(const sockaddr_in6& a)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    // Both port fields are in network byte order, so the port is copied without conversion.
    out.sin_port = a.sin6_port;
    memcpy(&out.sin_addr, &a.sin6_addr.s6_addr[12], 4);
    return out;
}

sockaddr_in6 mapped(const sockaddr_in& a)
{
    sockaddr_in6 out{};
    out.sin6_family = AF_INET6;
    out.sin6_port = a.sin_port;
    out.sin6_addr.s6_addr[10] = 0xff;
    out.sin6_addr.s6_addr[11] = 0xff;
    memcpy(&out.sin6_addr.s6_addr[12], &a.sin_addr, 4);
    return out;
}

} // namespace

// Returns 0 or an errno number. Any socket already open is closed first, even when the new port is
// then refused, so reopening on the same port does not collide with itself.
int UdpSocket::openServer(uint16_t port, bool loopbackOnly)
{
    close();
    if (port == 0)
        return EINVAL;
    if (loopbackOnly)
        return openOn(AF_INET, port, true);
    const int v6Error = openOn(AF_INET6, port, false);
    if (v6Error == 0)
        return 0;
    // A port that is taken stays taken for IPv4 too; only a machine without IPv6 falls back.
    if (v6Error == EADDRINUSE || v6Error == EACCES)
        return v6Error;
    // Reached for errors such as EAFNOSUPPORT; the caller then sees the result of the IPv4
    // attempt, not the IPv6 one.
    return openOn(AF_INET, port, false);
}

// Only the IPv4 branch looks at loopbackOnly; the IPv6 branch binds to every interface.
int UdpSocket::openOn(int family, uint16_t port, bool loopbackOnly)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    growReceiveBuffer(fd);
    int rc = 0;
    if (family == AF_INET6) {
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    } else {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
        any.sin_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    }
    if (rc != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    // The members change only once bind has succeeded, so a failed attempt leaves the object
    // closed and openServer can try the other family.
    fd_ = fd;
    family_ = family;
    port_ = port;
    return 0;
}

void UdpSocket::growReceiveBuffer(int fd)
{
    const int wanted = kWantedReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int granted = 0;
    socklen_t size = sizeof granted;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size);
    // Past rmem_max only a process allowed to administer the network gets it; for any other
    // the call fails and the granted size stays.
    if (granted < wanted)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
}

// The size as the kernel reports it, which on Linux is double the value it set; 0 when closed or
// when the query fails.
int UdpSocket::receiveBufferBytes() const
{
    if (fd_ < 0)
        return 0;
    int granted = 0;
    socklen_t size = sizeof granted;
    return ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &granted, &size) == 0 ? granted : 0;
}

// May be called repeatedly: the descriptor becomes -1, so a number the process has since reused is
// not closed by mistake.
void UdpSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    family_ = 0;
    port_ = 0;
}

// Returns the byte count, or -1 with the reason in error. An empty datagram gives 0, which is not
// a failure; EAGAIN means nothing is waiting. A 1500-byte datagram read into 1024 bytes returns
// 1024 with truncated set, and the rest is lost.
ssize_t UdpSocket::receiveFrom(void* buffer, size_t capacity, sockaddr_storage* from, int* error, bool* truncated)
{
    *error = 0;
    *truncated = false;
    if (fd_ < 0) {
        *error = EBADF;
        return -1;
    }
    memset(from, 0, sizeof *from);
    iovec io{buffer, capacity};
    msghdr msg{};
    msg.msg_name = from;
    msg.msg_namelen = sizeof *from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n < 0) {
        *error = errno == EWOULDBLOCK ? EAGAIN : errno;
        return -1;
    }
    *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    return n;
}

namespace {

// `to` in the form a socket of `family` sends to: IPv4 peers of an IPv6 socket through their
// mapped address, mapped peers of an IPv4 socket through their plain one. 0 or an error number.
int targetFor(int family, const sockaddr_storage& to, sockaddr_storage* out, socklen_t* size)
{
    memset(out, 0, sizeof *out);
    if (to.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(to);
        if (family == AF_INET6) {
            memcpy(out, &v6, sizeof v6);
            *size = sizeof v6;
            return 0;
        }
        // A genuine IPv6 peer has no IPv4 form, so an IPv4 socket cannot reach it.
        if (!isMappedV4(v6))
            return EAFNOSUPPORT;
        const sockaddr_in v4 = unmapped(v6);
        memcpy(out, &v4, sizeof v4);
        *size = sizeof v4;
        return 0;
    }
    if (to.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(to);
        if (family == AF_INET) {
            memcpy(out, &v4, sizeof v4);
            *size = sizeof v4;
            return 0;
        }
        const sockaddr_in6 v6 = mapped(v4);
        memcpy(out, &v6, sizeof v6);
        *size = sizeof v6;
        return 0;
    }
    return EAFNOSUPPORT;
}

} // namespace

// Never waits: a full send buffer yields -1 with an error. A closed socket is reported as EBADF
// before the destination is examined.
ssize_t UdpSocket::sendTo(const void* bytes, size_t length, const sockaddr_storage& to, int* error)
{
    *error = fd_ < 0 ? EBADF : 0;
    sockaddr_storage target{};
    socklen_t targetSize = 0;
    if (*error == 0)
        *error = targetFor(family_, to, &target, &targetSize);
    if (*error != 0)
        return -1;
    const ssize_t n = ::sendto(fd_, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&target), targetSize);
    if (n < 0)
        *error = errno;
    return n;
}

uint16_t UdpSocket::portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

void UdpSocket::setPort(sockaddr_storage& address, uint16_t port)
{
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
    else if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
}

bool UdpSocket::hostText(const sockaddr_storage& address, char* out, size_t size, int* error)
{
    *error = 0;
    const char* written = nullptr;
    if (address.ss_family == AF_INET) {
        written = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, out, socklen_t(size));
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        // A dual-stack socket sees IPv4 senders as mapped addresses; they are printed in plain
        // dotted form.
        if (isMappedV4(v6)) {
            const sockaddr_in v4 = unmapped(v6);
            written = inet_ntop(AF_INET, &v4.sin_addr, out, socklen_t(size));
        } else {
            written = inet_ntop(AF_INET6, &v6.sin6_addr, out, socklen_t(size));
        }
    } else {
        // Set here so that the shared failure path below does not report a leftover errno.
        errno = EAFNOSUPPORT;
    }
    if (!written) {
        *error = errno ? errno : EAFNOSUPPORT;
        if (size > 0)
            out[0] = 0;
        return false;
    }
    return true;
}

// Accepts numeric addresses only, with no name lookup, trying IPv4 before IPv6.
bool UdpSocket::makeAddress(const char* numericHost, uint16_t port, sockaddr_storage* out)
{
    memset(out, 0, sizeof *out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    if (inet_pton(AF_INET, numericHost, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET6, numericHost, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return true;
    }
    // Leaves family 0 on failure, which sendTo refuses with EAFNOSUPPORT and portOf reads as port
    // 0.
    memset(out, 0, sizeof *out);
    return false;
}

}  // namespace ostrel_plat
