/*
 * Turns OSC datagrams into events for the owner, and events into datagrams for the peers. On the
 * way in, acceptDatagram checks a datagram as a whole and dataReceived reads it event by event,
 * passing each one to the owner. On the way out, sendEvent encodes into the writer's buffer and
 * sends from there. The reader and writer are retained from create until deInit.
 */
#include "model/remote/OscTool.h"

#include "base/Log.h"
#include "event/OscEvent.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/OscEventReader.h"
#include "model/remote/OscEventWriter.h"
#include "plat/net/UdpSocket.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_event::OscEvent;
using ostrel_event::OscEventReader;
using ostrel_event::OscEventWriter;
using ostrel_plat::UdpSocket;

OscTool* OscTool::create(MemoryManager* mm)
{
    OscTool* tool = ostrel_base::create<OscTool>(mm);
    if (!tool)
        return nullptr;
    // A failed set-up is logged and the tool still returned. The reader or writer may also be
    // null, which dataReceived and sendEvent check.
    if (!tool->setUp())
        tool->logError("OscTool.create, could not allocate its buffers\n");
    tool->reader = ostrel_base::retainedOrNull(OscEventReader::create(mm));
    tool->writer = ostrel_base::retainedOrNull(OscEventWriter::create(mm, OscEventWriter::kServiceCapacity));
    return tool;
}

void OscTool::deInit()
{
    UdpTool::deInit();
    ostrel_base::releaseAndClear(reader);
    ostrel_base::releaseAndClear(writer);
}

bool OscTool::acceptDatagram(const sockaddr_storage& from, const uint8_t* bytes, uint32_t length)
{
    const char* fault = OscEventReader::checkDatagram(bytes, length);
    if (!fault)
        return true;
    // Each refused datagram counts, while the warning depends on firstReportOf.
    ++droppedCount;
    if (firstReportOf(from)) {
        char host[UdpSocket::kHostTextSize];
        int error = 0;
        if (!UdpSocket::hostText(from, host, sizeof host, &error))
            strcpy(host, "?");
        logWarning("OscTool, damaged datagram of %u bytes from %s port %u dropped: %s\n", unsigned(length), host,
                   unsigned(UdpSocket::portOf(from)), fault);
    }
    return false;
}

// Senders are told apart by host text and port, so two ports of one host are two senders.
bool OscTool::firstReportOf(const sockaddr_storage& from)
{
    char host[UdpSocket::kHostTextSize], known[UdpSocket::kHostTextSize];
    int error = 0;
    UdpSocket::hostText(from, host, sizeof host, &error);
    for (uint32_t i = 0; i < reportedCount; ++i) {
        UdpSocket::hostText(reportedSenders[i], known, sizeof known, &error);
        if (UdpSocket::portOf(reportedSenders[i]) == UdpSocket::portOf(from) && strcmp(host, known) == 0)
            return false;
    }
    // A ring: after 16 senders the 17th overwrites slot 0, and the sender that was there would be
    // reported again. reportedCount stays at 16 from then on.
    reportedSenders[nextReported] = from;
    nextReported = (nextReported + 1) % kMaxReportedSenders;
    if (reportedCount < kMaxReportedSenders)
        ++reportedCount;
    return true;
}

void OscTool::dataReceived(const sockaddr_storage& from, const uint8_t* bytes, uint32_t length)
{
    if (!owner || !reader)
        return;
    IpPortAddr* sender = IpPortAddr::createFromSockaddr(MM(), from, port);
    reader->setData(bytes, length);
    const uint32_t localPort = port;
    for (;;) {
        uint32_t status = 0;
        OscEvent* event = reader->readEvent(&status);
        if (!event)
            break;
        event->setPort(localPort);
        notifyOwner(kOscEventReceived, sender, event);
        // A plain message ends the loop after one event; a bundle goes on until it has no next
        // element.
        if (!(reader->isInBundle() && reader->nextBundleElement()))
            break;
    }
}

bool OscTool::sendEvent(OscEvent* event)
{
    if (!writer || !writer->writeEvent(event))
        return false;
    sendToAllSourceAddrs(writer->getBuffer(), writer->getLength());
    return true;
}

} // namespace ostrel_model
