// Feeds arbitrary bytes to the ReWire panel link's read path as the messages of the library's
// channel, then lets what was delivered travel on as the interface would send it: events for
// another domain go back out through the hub's queue and the link's write path.
//
// Input: messages one after the other, each a 4-byte little-endian size followed by its bytes
// (as many as the size says, or what is left of the input). The size is the library's word:
// it may exceed the bytes that follow, and the link's input buffer.
//
// Whatever arrives, nothing is read outside the link's buffers, every event pushed onto the
// interface's in-queue is of a class that may cross the link, and everything read is freed
// again (the leak check runs at exit).

#include "FuzzSupport.h"

#include "base/DomainConnection.h"
#include "base/Event.h"
#include "base/EventQueue.h"
#include "engine/dispatcher/ReWirePanelLink.h"
#include "model/device/CadmoDomain.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ostrel_base;
using ostrel_model::ReWirePanelLink;
using ostrel_plat::ReWirePanelCom;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

class FuzzChannel : public ReWirePanelCom {
public:
    void setInput(const uint8_t* bytes, size_t length)
    {
        data = bytes;
        size = length;
        pos = 0;
    }
    int32_t checkConnection(ostrel_plat::ReWirePanelHandle) override { return kConnected; }
    int32_t read(ostrel_plat::ReWirePanelHandle, uint16_t, uint8_t* buffer, uint32_t capacity,
                 uint32_t* messageSize) override
    {
        if (size - pos < 4) {
            *messageSize = 0;
            return 0;
        }
        uint32_t claimed = 0;
        for (int i = 0; i < 4; ++i)
            claimed |= uint32_t(data[pos + i]) << (8 * i);
        pos += 4;
        const size_t available = std::min<size_t>(claimed, size - pos);
        std::memcpy(buffer, data + pos, std::min<size_t>(available, capacity));
        pos += available;
        *messageSize = claimed;
        return kMessageRead;
    }
    int32_t doesMessageFit(ostrel_plat::ReWirePanelHandle, uint16_t, uint32_t messageSize) override
    {
        return messageSize <= ReWirePanelLink::kStreamBufferSize ? 0 : kDoesNotFit;
    }
    int32_t send(ostrel_plat::ReWirePanelHandle, uint16_t, const uint8_t*, uint32_t) override { return kSent; }

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// The interface domain as the panel role makes it: an application domain with every class
// record and its one-way connection to the hub.
struct PanelEnv {
    PanelEnv()
    {
        if (FILE* devNull = fopen("/dev/null", "w"))
            setLogSink(devNull);
        mm = MemoryManager::create(1 << 20, false);
        domain = ostrel_model::CadmoDomain::create(mm, 9, 0);
        Domain::setCurrentDomain(domain);
        ostrel_fuzz::registerFuzzClasses(domain);
        domain->setLogLevel(kLogPanic + 1);
        if (!ReWirePanelLink::connectToHub(domain))
            abort();
        domain->drainAutoreleasePool();
    }
    ~PanelEnv()
    {
        Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }

    MemoryManager* mm = nullptr;
    ostrel_model::CadmoDomain* domain = nullptr;
    FuzzChannel channel;
};

PanelEnv& env()
{
    static PanelEnv instance;
    return instance;
}

// Takes every event the link pushed off the in-queue and sends it on as the domain's
// inbound drain would: events for another domain towards the hub, the rest delivered here.
void deliverInbound(Domain* domain)
{
    EventQueue* in = domain->getConnection(ReWirePanelLink::kHubDomainId)->getInQueue();
    in->refill();
    Object* item = nullptr;
    while (in->remove(&item) != EventQueue::kEmpty) {
        if (!item)
            continue;
        check(ReWirePanelLink::crossesPanelLink(item->getTypeCode()));
        auto* event = dynamic_cast<Event*>(item);
        check(event != nullptr);
        const uint32_t target = event->getTarget().domain;
        if (target == domain->getDomainId())
            domain->deliverLocal(event);
        else
            domain->sendEvent(event, target);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PanelEnv& fuzz = env();
    Domain* domain = fuzz.domain;
    fuzz.channel.setInput(data, size);
    {
        // A link of its own per input: a start-up message with a foreign version would
        // otherwise end delivery for every later input.
        ReWirePanelLink link(fuzz.domain);
        link.attach(&fuzz.channel, nullptr);
        link.readEventsFromReWireConn();
        deliverInbound(domain);
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        link.writeEventsToReWireConn();
    }
    domain->drainAutoreleasePool();
    return 0;
}
