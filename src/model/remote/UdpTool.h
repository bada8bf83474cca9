#pragma once
// A UDP server socket driven by the run loop of the thread that started it: each received
// datagram is handed to dataReceived (OscTool decodes it), and datagrams are sent to every
// peer that has been heard from. The tool reports to its owner entity with StandardMessages
// delivered at once, on the calling thread: 9502 send error, 9504 receive error, 9505 started,
// 9506 start failed (-1000), and (OscTool) 9507 one decoded OSC event.
//
// Peers: a peer is one program, told apart by host and port, and replies go to the address
// and port its last datagram came from; a controller restarted on a new port, or a second
// controller on the same host, is answered too. A peer silent for kPeerSilenceSeconds is
// forgotten, and at most kMaxPeers are kept (the longest silent gives way), so a stream of
// datagrams from ever new ports cannot grow the list without end.
//
// Service publication: a started server can be announced as "_osc._udp" named
// "Cadmora 4, Port: <port>" through the Avahi daemon; without a daemon that is skipped with
// one log line and the server works on.
//
// Threads: the thread that started it (the dispatcher's), whose RunLoop must keep running;
// nothing here is locked and nothing may be called from another thread.

#include "base/Object.h"

#include <sys/socket.h>

namespace ostrel_base {
class ArrayList;
class Entity;
class String;
}

namespace ostrel_plat {
class RunLoop;
class ServicePublisher;
class UdpSocket;
}

namespace ostrel_model {

class IpPortAddr;

class UdpTool : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("udpt");
    static constexpr const char* kClassName = "UdpTool";

    // Messages to the owner.
    static constexpr uint32_t kUdpSendError = 9502;
    static constexpr uint32_t kUdpReceiveError = 9504;
    static constexpr uint32_t kUdpDidStart = 9505;
    static constexpr uint32_t kUdpDidStopWithError = 9506;
    static constexpr uint32_t kOscEventReceived = 9507;
    // 9506's code for a server that could not start.
    static constexpr int32_t kServerStartError = -1000;
    // What an empty send or receive is reported as (EPIPE).
    static constexpr int32_t kEmptyTransferError = 32;

    static constexpr uint32_t kReceiveBufferSize = 65536;
    // Datagrams read in one wake at most: a flood cannot keep the dispatcher's other work
    // waiting; what is left wakes the loop again at once.
    static constexpr uint32_t kMaxDatagramsPerWake = 4096;
    static constexpr uint32_t kListCapacity = 8;
    static constexpr uint32_t kMaxPeers = 64;
    static constexpr uint32_t kPeerSilenceSeconds = 600;
    static constexpr const char* kServiceType = "_osc._udp";
    static constexpr const char* kServiceNameFormat = "Cadmora 4, Port: %d";

    // Autoreleased; stopped, without owner.
    static UdpTool* create(ostrel_base::MemoryManager* mm);
    static UdpTool* cast(Object* o);

    // The entity that gets the messages (not retained); set it before starting.
    void setOwner(ostrel_base::Entity* entity) { owner = entity; }
    ostrel_base::Entity* getOwner() const { return owner; }
    bool isServer() const { return hostName == nullptr; }
    // The local port while started, 0 while stopped.
    uint32_t getPort() const { return port; }
    bool isStarted() const;

    // Servers started after this bind 127.0.0.1 alone (the user default "OscBindLoopback").
    void setLoopbackOnly(bool flag) { loopbackOnly = flag; }
    bool isLoopbackOnly() const { return loopbackOnly; }
    // The error number of the last start that failed (0 after one that worked).
    int getLastStartError() const { return lastStartError; }

    // Binds a server socket on `port` (1..65535) on every local address and watches it on
    // the calling thread's run loop; 9505 on success, 9506 with -1000 on failure (the tool
    // stays stopped). Returns whether it started.
    bool startServerOnPort(uint32_t port);
    // Port 0, socket off the run loop and closed. Peers and clients stay.
    void close();

    // Sends to one peer (to its socket address, with the peer's port); false after a 9502.
    bool sendDataToAddress2(const uint8_t* bytes, uint32_t length, IpPortAddr* peer);
    // Sends to every peer heard from within kPeerSilenceSeconds, in the order first heard.
    void sendToAllSourceAddrs(const uint8_t* bytes, uint32_t length);

    void publishOscService();
    void unPublishOscService();
    bool isPublished() const { return publisher != nullptr; }

    // Remembers the sender of a datagram received at host time `now` (see the class note).
    void checkAddOscSourceAddr(const sockaddr_storage& address, uint64_t now);
    // Forgets the peers not heard from within kPeerSilenceSeconds before `now`.
    void forgetSilentPeers(uint64_t now);
    // The remembered peers (IpPortAddr), oldest first.
    ostrel_base::ArrayList* getSourceAddrs() const { return sourceAddrs; }
    // Receives one datagram (called when the socket is readable).
    void readData();
    // One waiting datagram handed on; false when none was waiting or the tool was closed.
    bool readOneDatagram();

    // --- operations the tool adds after those of Object, in this order ---
    // One received datagram, already accepted; nothing in UdpTool.
    virtual void dataReceived(const sockaddr_storage& from, const uint8_t* bytes, uint32_t length);
    // The users of a shared server: each at most once.
    virtual void addClient(Object* client);
    virtual void removeClient(Object* client);
    virtual uint32_t numClients();
    uint32_t getNumClients() { return numClients(); }
    // Whether a datagram is fit to be delivered; one refused changes nothing (its sender is
    // not remembered). UdpTool accepts everything.
    virtual bool acceptDatagram(const sockaddr_storage& from, const uint8_t* bytes, uint32_t length);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Unpublishes, closes, and lets go of the peers and clients.
    void deInit() override;

protected:
    // The receive buffer and both lists; create functions call it once.
    bool setUp();
    // A StandardMessage (ids 0.0.0.0) handed straight to the owner's event handler.
    void notifyOwner(uint32_t type, Object* first, Object* second);
    // 9502 or 9504 with the error number; dropped when it is 0 or there is no owner.
    void reportError(uint32_t type, int32_t errorNumber);
    void failStart(int32_t code, uint32_t triedPort, const char* reason);

    ostrel_base::Entity* owner = nullptr;
    ostrel_base::String* hostName = nullptr;
    uint32_t port = 0;
    ostrel_plat::UdpSocket* socket = nullptr;
    ostrel_plat::RunLoop* runLoop = nullptr;
    uint64_t socketSource = 0;
    uint8_t* receiveBuffer = nullptr;
    uint32_t receivedLength = 0;
    ostrel_base::ArrayList* sourceAddrs = nullptr;
    ostrel_base::ArrayList* clients = nullptr;
    ostrel_plat::ServicePublisher* publisher = nullptr;
    bool loopbackOnly = false;
    int lastStartError = 0;
};

} // namespace ostrel_model
