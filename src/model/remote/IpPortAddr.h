#pragma once
// The address of one OSC peer: its socket address as received (IPv4 or IPv6) and a port, plus
// the host time the peer was last heard from, by which the OSC service forgets peers that
// have gone quiet. Two addresses are equal when their hosts read the same in digits and
// their ports match. Peers live only as long as the OSC service runs: the class has no row in
// the class table and is never written to a stream.
//
// Threads: the dispatcher's (the OSC service), and the domain of the message that carries
// one to its owner.

#include "base/Object.h"

#include <sys/socket.h>

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class IpPortAddr : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ippa");
    static constexpr const char* kClassName = "IpPortAddr";
    static constexpr const char* kShortName = "IpPortAddr";
    static constexpr uint32_t kSockaddrSize = 128;

    // Both autoreleased.
    static IpPortAddr* create(ostrel_base::MemoryManager* mm, uint64_t host, uint32_t port);
    static IpPortAddr* createFromSockaddr(ostrel_base::MemoryManager* mm, const sockaddr_storage& address,
                                          uint32_t port);
    static IpPortAddr* cast(Object* o) { return ostrel_base::objectCast<IpPortAddr>(o); }

    uint64_t getHost() const { return host; }
    void setHost(uint64_t h) { host = h; }
    uint32_t getPort() const { return port; }
    void setPort(uint32_t p) { port = p; }
    // Stores the port and writes it, in network order, into the socket address.
    void setPortAndSockaddr(uint32_t p);
    const sockaddr_storage& getSockaddr() const { return sockaddr; }
    void setSockaddr(const sockaddr_storage& address) { sockaddr = address; }
    void copySockaddr(sockaddr_storage* out) const { *out = sockaddr; }
    // The sending program: host and port of the socket address when it holds one (a datagram's
    // sender, whose port field is the receiving server's), else the host and port fields.
    void peerIdentity(uint64_t* hostOut, uint32_t* portOut) const;
    uint64_t getLastHeard() const { return lastHeard; }
    void setLastHeard(uint64_t hostTime) { lastHeard = hostTime; }

    // A new String of the host in digits, or null after an error line.
    ostrel_base::String* hostString();
    // The host in digits into `out` (room for 46 characters); false after an error line.
    bool hostText(char* out, size_t size);
    // True when `address` has the same host in digits, whatever the ports.
    bool sameHost(const sockaddr_storage& address);
    // True when `address` has the same host in digits and the same port as the socket
    // address: the same peer program.
    bool samePeer(const sockaddr_storage& address);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    bool equals(Object* other) override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // A peer travels with the OSC event it sent from the dispatcher to the engine: a leaf for
    // the domain walks.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

private:
    uint64_t host = 0;
    sockaddr_storage sockaddr{};
    uint32_t port = 0;
    uint64_t lastHeard = 0;
};

static_assert(sizeof(sockaddr_storage) == IpPortAddr::kSockaddrSize, "a socket address storage is 128 bytes");

} // namespace ostrel_model
