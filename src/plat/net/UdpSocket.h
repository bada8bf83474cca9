// UdpSocket: one non-blocking UDP socket bound to a local port on every local address, IPv6
// accepting IPv4 peers too (IPv4 alone where the machine has no IPv6). Datagrams are received
// and sent with the peer's address as a sockaddr_storage, so IPv4 and IPv6 peers look alike to
// the caller.
//
// Threads: the thread that opened it (the dispatcher's, through the OSC service). Nothing here
// blocks: receiving on an empty socket answers EAGAIN.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>
#include <sys/types.h>

namespace ostrel_plat {

class UdpSocket {
public:
    // Longest numeric host text ("ffff:...:255.255.255.255") with its terminator.
    static constexpr size_t kHostTextSize = 46;

    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Opens a datagram socket bound to `port` (1..65535) on every local address: IPv6 with
    // IPv4-mapped peers allowed, else IPv4. Non-blocking and closed on exec. Returns 0, or the
    // error number of the step that failed (the socket is then closed again). The port must
    // not be in use: no address reuse is asked for, so two servers never share one port.
    // `loopbackOnly` binds 127.0.0.1 alone (IPv4), so only programs on this machine reach it.
    int openServer(uint16_t port, bool loopbackOnly = false);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int family() const { return family_; }
    // The local port while open, 0 otherwise.
    uint16_t port() const { return port_; }
    // The receive buffer a server asks for: a controller's burst (a fader sweep from several
    // peers, tens of thousands of datagrams a second) waits here while the reading thread is
    // busy elsewhere. The system may grant less (its rmem_max, unless the process may force it).
    static constexpr int kWantedReceiveBuffer = 4 * 1024 * 1024;
    // The receive buffer the system granted while open, in bytes as the system counts them
    // (twice what was asked, for its own bookkeeping); 0 when closed.
    int receiveBufferBytes() const;

    // One datagram of at most `capacity` bytes and its sender. Returns the byte count (0 for
    // an empty datagram), or -1 with *error set (EAGAIN when nothing is waiting). A datagram
    // longer than the buffer is cut to it and *truncated is set.
    ssize_t receiveFrom(void* buffer, size_t capacity, sockaddr_storage* from, int* error, bool* truncated);
    // Sends one datagram to `to`, an IPv4 or IPv6 address; an IPv4 peer of an IPv6 socket is
    // reached through its mapped address and a mapped peer of an IPv4 socket through its
    // plain one. Returns the bytes sent, or -1 with *error set.
    ssize_t sendTo(const void* bytes, size_t length, const sockaddr_storage& to, int* error);

    // The port of an IPv4 or IPv6 address in host order (0 for another family), and its
    // setter (which stores it in network order).
    static uint16_t portOf(const sockaddr_storage& address);
    static void setPort(sockaddr_storage& address, uint16_t port);
    // The host part in digits, never a looked-up name; an IPv4-mapped IPv6 address is written
    // as its IPv4 form, so one peer has one text whichever socket family received it. False
    // with *error set (EAFNOSUPPORT, ENOSPC) when it cannot be written.
    static bool hostText(const sockaddr_storage& address, char* out, size_t size, int* error);
    // A loopback or numeric address for tests and clients: "127.0.0.1", "::1" ... false when
    // the text is not a numeric address.
    static bool makeAddress(const char* numericHost, uint16_t port, sockaddr_storage* out);

private:
    int openOn(int family, uint16_t port, bool loopbackOnly);
    static void growReceiveBuffer(int fd);

    int fd_ = -1;
    int family_ = 0;
    uint16_t port_ = 0;
};

}  // namespace ostrel_plat
