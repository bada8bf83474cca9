/*
 * Runs a UDP server on the starting thread's run loop and remembers who has sent to it, so that
 * data can be sent back to those peers. A readable socket wakes readData, which drains waiting
 * datagrams; an accepted one first updates the peer list and then goes to dataReceived. Starts,
 * failures and transfer errors reach the owner by a direct call into its event handler, which may
 * close or release the tool before the call returns. Publishing needs a started server, because it
 * uses the run loop and port that starting sets and close clears.
 */
#include "model/remote/UdpTool.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/remote/IpPortAddr.h"
#include "plat/HostTime.h"
#include "plat/RunLoop.h"
#include "plat/net/ServicePublisher.h"
#include "plat/net/UdpSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Entity;
using ostrel_base::MemoryManager;
using ostrel_plat::HostTime;
using ostrel_plat::RunLoop;
using ostrel_plat::UdpSocket;

UdpTool* UdpTool::create(MemoryManager* mm)
{
    UdpTool* tool = ostrel_base::create<UdpTool>(mm);
    if (tool && !tool->setUp())
        tool->logError("UdpTool.create, could not allocate its buffers\n");
    return tool;
}

UdpTool* UdpTool::cast(Object* o)
{
    // A cast succeeds for the codes listed here, so a further subclass needs its own code added to
    // be accepted.
    static constexpr uint32_t codes[] = {kTypeCode, ostrel_base::fourCC("osct")};
    return ostrel_base::objectCastAny<UdpTool>(o, codes);
}

bool UdpTool::setUp()
{
    receiveBuffer = new (std::nothrow) uint8_t[kReceiveBufferSize];
    sourceAddrs = ArrayList::create(MM(), 0, kListCapacity);
    clients = ArrayList::create(MM(), 0, kListCapacity);
    return receiveBuffer && sourceAddrs && clients;
}

void UdpTool::deInit()
{
    // The announcement goes first, while the server it names is still open and the run loop its
    // publisher was built on is still known.
    unPublishOscService();
    close();
    delete[] receiveBuffer;
    receiveBuffer = nullptr;
    ostrel_base::releaseAndClear(sourceAddrs);
    ostrel_base::releaseAndClear(clients);
    ostrel_base::releaseAndClear(hostName);
    owner = nullptr;
    Object::deInit();
}

bool UdpTool::isStarted() const { return socket != nullptr; }

// --- messages to the owner ---

void UdpTool::notifyOwner(uint32_t type, Object* first, Object* second)
{
    if (!owner)
        return;
    const ostrel_base::EntityId none;
    auto* message = ostrel_base::StandardMessage::create(MM(), type, none, none, first, second);
    if (!message)
        return;
    // The handler runs inside this call and its results are dropped. Members may have changed by
    // the time it returns, so a caller should test them again before use.
    uint64_t result1 = 0, result2 = 0;
    owner->handleEvent(message, &result1, &result2);
}

void UdpTool::reportError(uint32_t type, int32_t errorNumber)
{
    if (errorNumber == 0 || !owner)
        return;
    notifyOwner(type, nullptr, ostrel_base::Integer::create(MM(), errorNumber));
}

// --- starting and stopping ---

bool UdpTool::startServerOnPort(uint32_t newPort)
{
    // The range test must come before the cast to uint16_t below: 65536 would become 0 and 65537
    // would become port 1.
    if (socket || newPort == 0 || newPort > 65535) {
        // A running socket is kept as it is; only the report goes out.
        lastStartError = socket ? EISCONN : EINVAL;
        logError("UdpTool::startServerOnPort, port %u refused: %s\n", unsigned(newPort),
                 socket ? "already started" : "out of range");
        // failStart is not used here because it calls close, which would shut down the server that
        // is already running.
        if (owner)
            notifyOwner(kUdpDidStopWithError, nullptr, ostrel_base::Integer::create(MM(), kServerStartError));
        return false;
    }
    socket = new (std::nothrow) UdpSocket();
    const int error = socket ? socket->openServer(uint16_t(newPort), loopbackOnly) : ENOMEM;
    // Stored before the owner is told, so a handler that receives the general code -1000 can
    // already ask getLastStartError for the cause.
    lastStartError = error;
    if (error != 0) {
        failStart(kServerStartError, newPort, strerror(error));
        return false;
    }
    log("UdpTool::setupSocketConnectedToAddress, BIND\n");
    log("UdpTool, receive buffer: %d bytes\n", socket->receiveBufferBytes());
    // The loop is remembered because close must take the source off this same loop, whichever loop
    // is current by then.
    runLoop = &RunLoop::current();
    // The callback holds a bare pointer to the tool, so the source has to be removed before the
    // tool is destroyed; deInit does that through close.
    socketSource = runLoop->addFd(socket->fd(), POLLIN, [this](int, short) { readData(); });
    // Set before 9505 goes out, so the owner can read the port while handling the message.
    port = newPort;
    if (owner) {
        log("UdpTool did start w/ address\n");
        notifyOwner(kUdpDidStart, nullptr, nullptr);
    }
    return true;
}

void UdpTool::failStart(int32_t code, uint32_t triedPort, const char* reason)
{
    // Closing first frees the socket object that failed to open, and lets the owner find a stopped
    // tool when the message arrives.
    close();
    // The owner hears only the code; the cause goes to the log.
    logError("UdpTool stop w error: %d (port %u: %s)\n", int(code), unsigned(triedPort), reason);
    if (owner)
        notifyOwner(kUdpDidStopWithError, nullptr, ostrel_base::Integer::create(MM(), code));
}

void UdpTool::close()
{
    port = 0;
    ostrel_base::releaseAndClear(hostName);
    // The source leaves the loop before the socket is deleted; otherwise the loop would go on
    // watching a closed descriptor, whose number the system may give to something else.
    if (runLoop && socketSource)
        runLoop->remove(socketSource);
    socketSource = 0;
    runLoop = nullptr;
    delete socket;
    socket = nullptr;
}

// --- receiving ---

void UdpTool::readData()
{
    // The owner may end this tool while it handles a message; it stays alive until here.
    retain();
    // Empty and refused datagrams count towards the limit too, since readOneDatagram returns true
    // for them.
    for (uint32_t i = 0; i < kMaxDatagramsPerWake && readOneDatagram(); ++i) {
    }
    release();
}

bool UdpTool::readOneDatagram()
{
    // Tested for each datagram, because the handler of the previous one may have closed the tool;
    // the false then ends the loop in readData.
    if (!socket || !receiveBuffer)
        return false;
    sockaddr_storage from{};
    int error = 0;
    bool truncated = false;
    const ssize_t n = socket->receiveFrom(receiveBuffer, kReceiveBufferSize, &from, &error, &truncated);
    if (n < 0) {
        // A wake-up with nothing (more) waiting is no error.
        if (error != EAGAIN)
            reportError(kUdpReceiveError, error);
        return false;
    }
    // UDP allows a datagram without payload, so this is reported but does not stop the reading of
    // those queued behind it.
    if (n == 0) {
        reportError(kUdpReceiveError, kEmptyTransferError);
        return true;
    }
    receivedLength = uint32_t(n);
    // The sender is remembered before delivery, so an answer sent from within dataReceived to all
    // peers already reaches it.
    if (acceptDatagram(from, receiveBuffer, receivedLength)) {
        checkAddOscSourceAddr(from, HostTime::now());
        dataReceived(from, receiveBuffer, receivedLength);
    }
    return true;
}

void UdpTool::dataReceived(const sockaddr_storage&, const uint8_t*, uint32_t) {}

bool UdpTool::acceptDatagram(const sockaddr_storage&, const uint8_t*, uint32_t) { return true; }

// --- peers ---

void UdpTool::checkAddOscSourceAddr(const sockaddr_storage& address, uint64_t now)
{
    // Expiry comes before the search: a peer returning after 601 seconds is dropped and then added
    // again at the end of the list as a new one, not refreshed in its old place.
    forgetSilentPeers(now);
    for (uint32_t i = 0; i < sourceAddrs->size(); ++i) {
        auto* peer = static_cast<IpPortAddr*>(sourceAddrs->get(i));
        if (peer->samePeer(address)) {
            peer->setLastHeard(now);
            return;
        }
    }
    // The strict comparison lets the earlier entry win a tie: with last-heard times 50, 20, 20 the
    // peer at index 1 is removed.
    if (sourceAddrs->size() >= kMaxPeers) {
        uint32_t quietest = 0;
        for (uint32_t i = 1; i < sourceAddrs->size(); ++i)
            if (static_cast<IpPortAddr*>(sourceAddrs->get(i))->getLastHeard() <
                static_cast<IpPortAddr*>(sourceAddrs->get(quietest))->getLastHeard())
                quietest = i;
        log("UdpTool.checkAddOscSourceAddr, peer list full, forget port: %d\n",
            int(static_cast<IpPortAddr*>(sourceAddrs->get(quietest))->getPort()));
        sourceAddrs->removeAt(quietest);
    }
    const uint32_t peerPort = UdpSocket::portOf(address);
    IpPortAddr* peer = IpPortAddr::createFromSockaddr(MM(), address, peerPort);
    if (!peer)
        return;
    peer->setLastHeard(now);
    sourceAddrs->add(peer);
    log("UdpTool.checkAddOscSourceAddr, add port: %d\n", int(peerPort));
}

void UdpTool::forgetSilentPeers(uint64_t now)
{
    const uint64_t silence = HostTime::fromSeconds(kPeerSilenceSeconds);
    // Walking from the end keeps the indexes still to be visited valid after removeAt.
    for (uint32_t i = sourceAddrs->size(); i-- > 0;) {
        auto* peer = static_cast<IpPortAddr*>(sourceAddrs->get(i));
        // The first test guards the unsigned subtraction: a peer heard later than now would
        // otherwise wrap to a huge silence and be dropped. Exactly 600 seconds of silence still
        // keeps the peer.
        if (now > peer->getLastHeard() && now - peer->getLastHeard() > silence) {
            log("UdpTool, forget silent peer, port: %d\n", int(peer->getPort()));
            sourceAddrs->removeAt(i);
        }
    }
}

// --- sending ---

bool UdpTool::sendDataToAddress2(const uint8_t* bytes, uint32_t length, IpPortAddr* peer)
{
    // Without a socket or peer the result is false and no message goes out.
    if (!socket || !peer)
        return false;
    sockaddr_storage to{};
    peer->copySockaddr(&to);
    UdpSocket::setPort(to, uint16_t(peer->getPort()));
    int error = 0;
    const ssize_t n = socket->sendTo(bytes, length, to, &error);
    if (n < 0) {
        reportError(kUdpSendError, error);
        return false;
    }
    if (n == 0) {
        reportError(kUdpSendError, kEmptyTransferError);
        return false;
    }
    return true;
}

void UdpTool::sendToAllSourceAddrs(const uint8_t* bytes, uint32_t length)
{
    forgetSilentPeers(HostTime::now());
    // Results are ignored so that one unreachable peer does not keep the data from the rest.
    for (uint32_t i = 0; i < sourceAddrs->size(); ++i)
        sendDataToAddress2(bytes, length, static_cast<IpPortAddr*>(sourceAddrs->get(i)));
}

// --- clients ---

void UdpTool::addClient(Object* client)
{
    // Duplicates are judged by pointer, so adding the same client twice still needs just one
    // removeClient.
    if (client && !clients->containsPointer(client))
        clients->add(client);
    log("UdpTool.addClient: %p numClients: %d\n", static_cast<void*>(client), int(clients->size()));
}

void UdpTool::removeClient(Object* client)
{
    clients->remove(client);
    log("UdpTool.removeClient: %p numClients: %d\n", static_cast<void*>(client), int(clients->size()));
}

uint32_t UdpTool::numClients() { return clients->size(); }

// --- service publication ---

void UdpTool::publishOscService()
{
    if (!socket) {
        logError("UdpTool.publishOscService, not started: nothing to publish\n");
        return;
    }
    // An earlier announcement is withdrawn first, so at most one publisher is held and the name
    // carries the current port.
    unPublishOscService();
    char name[64];
    // With a five-digit port the text takes 23 bytes including its terminator, well within the
    // buffer.
    snprintf(name, sizeof name, kServiceNameFormat, int(port));
    auto* p = new (std::nothrow) ostrel_plat::ServicePublisher(*runLoop);
    if (!p)
        return;
    const bool published = p->publish(name, kServiceType, uint16_t(port), [this](int error) {
        if (error == 0)
            log("Net service callback\n");
        else
            logError("UdpTool.netServiceError: %d\n", error);
    });
    if (!published) {
        // No daemon to announce through: the server itself is unaffected.
        logInfo("UdpTool.publishOscService, \"%s\" not announced: %s\n", name, p->lastError().c_str());
        delete p;
        return;
    }
    // Stored only after success, which is what lets isPublished rely on the pointer alone.
    publisher = p;
    log("UdpTool.publishOscService\n");
    log("UdpTool.publishOscService, result: %d\n", 1);
}

void UdpTool::unPublishOscService()
{
    if (!publisher)
        return;
    log("UdpTool.unPublishOscService\n");
    publisher->unpublish();
    delete publisher;
    publisher = nullptr;
}

} // namespace ostrel_model
