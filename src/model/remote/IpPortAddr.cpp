/*
 * Holds a peer's address in two forms, a plain host and port or a socket address with a port
 * beside it, and compares and identifies peers by them. The comparisons go through the host's text
 * form, while peerIdentity reduces the address to numbers. An object from create has an empty
 * socket address, so peerIdentity falls back to its host and port fields.
 */
#include "model/remote/IpPortAddr.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "plat/net/UdpSocket.h"

#include <cstring>
#include <netinet/in.h>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_plat::UdpSocket;

IpPortAddr* IpPortAddr::create(MemoryManager* mm, uint64_t host, uint32_t port)
{
    IpPortAddr* a = ostrel_base::create<IpPortAddr>(mm);
    if (a) {
        a->host = host;
        a->port = port;
    }
    return a;
}

// The port field takes the argument, not the port inside the address, so the two may differ; the
// host field stays 0.
IpPortAddr* IpPortAddr::createFromSockaddr(MemoryManager* mm, const sockaddr_storage& address, uint32_t port)
{
    IpPortAddr* a = ostrel_base::create<IpPortAddr>(mm);
    if (a) {
        a->sockaddr = address;
        a->port = port;
    }
    return a;
}

// The socket address keeps the low 16 bits, so the field and the address agree for ports up to
// 65535.
void IpPortAddr::setPortAndSockaddr(uint32_t p)
{
    port = p;
    UdpSocket::setPort(sockaddr, uint16_t(p));
}

bool IpPortAddr::hostText(char* out, size_t size)
{
    int error = 0;
    if (UdpSocket::hostText(sockaddr, out, size, &error))
        return true;
    logError("IpPortAddr, failed to convert address to string (code=%d)\n", error);
    return false;
}

String* IpPortAddr::hostString()
{
    char text[UdpSocket::kHostTextSize];
    return hostText(text, sizeof text) ? String::create(MM(), text) : nullptr;
}

// A failed conversion on either side counts as a different host, so an address that can't be
// turned into text doesn't even equal itself.
bool IpPortAddr::sameHost(const sockaddr_storage& address)
{
    char mine[UdpSocket::kHostTextSize];
    char theirs[UdpSocket::kHostTextSize];
    int error = 0;
    if (!hostText(mine, sizeof mine))
        return false;
    if (!UdpSocket::hostText(address, theirs, sizeof theirs, &error)) {
        logError("IpPortAddr, failed to convert address to string (code=%d)\n", error);
        return false;
    }
    return strcmp(mine, theirs) == 0;
}

bool IpPortAddr::samePeer(const sockaddr_storage& address)
{
    // Compares the port inside the socket address, where equals compares the port field. Testing
    // it first spares two text conversions when the ports differ.
    return UdpSocket::portOf(address) == UdpSocket::portOf(sockaddr) && sameHost(address);
}

bool IpPortAddr::equals(Object* other)
{
    if (!other || other->getTypeCode() != kTypeCode)
        return false;
    auto* o = static_cast<IpPortAddr*>(other);
    return o->port == port && sameHost(o->sockaddr);
}

ostrel_base::Object* IpPortAddr::clone() { return cloneWithMemoryManager(MM()); }

ostrel_base::Object* IpPortAddr::cloneWithMemoryManager(MemoryManager* mm)
{
    IpPortAddr* copy = createFromSockaddr(mm, sockaddr, port);
    if (copy) {
        // createFromSockaddr takes neither of these, so they are carried over by hand; a field
        // added to the class needs the same.
        copy->host = host;
        copy->lastHeard = lastHeard;
    }
    return copy;
}

void IpPortAddr::peerIdentity(uint64_t* hostOut, uint32_t* portOut) const
{
    if (sockaddr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(sockaddr);
        *hostOut = ntohl(v4.sin_addr.s_addr);
        *portOut = UdpSocket::portOf(sockaddr);
    } else if (sockaddr.ss_family == AF_INET6) {
        // The 128-bit host folded to 64 bits, marked so that it never equals a v4 host.
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(sockaddr);
        *portOut = UdpSocket::portOf(sockaddr);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            // The same program as the IPv4 peer it maps.
            uint32_t v4 = 0;
            std::memcpy(&v4, v6.sin6_addr.s6_addr + 12, sizeof v4);
            *hostOut = ntohl(v4);
            return;
        }
        uint64_t halves[2];
        // The multiplication keeps equal halves from cancelling to 0, as a plain XOR would. An
        // IPv4 host fits in 32 bits, so bit 63 is clear there and set here.
        std::memcpy(halves, v6.sin6_addr.s6_addr, sizeof halves);
        *hostOut = (halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull)) | (1ull << 63);
    } else {
        *hostOut = host;
        *portOut = port;
    }
}

void IpPortAddr::traverse(ostrel_base::Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void IpPortAddr::print()
{
    char text[UdpSocket::kHostTextSize];
    int error = 0;
    if (!UdpSocket::hostText(sockaddr, text, sizeof text, &error))
        strcpy(text, "?");
    ostrel_base::outPrintf("IpPortAddr[%s port %u]", text, unsigned(port));
}

} // namespace ostrel_model
