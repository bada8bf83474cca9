#include "base/AtomicQueue.h"

#include "base/Domain.h"
#include "base/Entity.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/Visitor.h"

#include <new>

namespace ostrel_base {

namespace {

constexpr std::align_val_t kLineAlignment{64};

// What the producer does to each object of an outgoing event: it stops counting as ours.
void releaseOwnership(Visitor*, Object* obj, Object*) { obj->clearMemoryManager(); }

// What the consumer does to each object of an incoming event: it takes our manager as its
// current one (and an entity enters our directory).
void adoptIntoDomain(Visitor*, Object* obj, Object* domain) { obj->setDomain(domain); }

// Helpers made with a manager start in the creating domain's autorelease pool, so the queue
// takes a reference of its own; without a manager they are the queue's alone.
template <class T>
T* keep(T* helper)
{
    if (helper && helper->homeManager())
        helper->retain();
    return helper;
}

template <class T>
void dispose(T*& helper)
{
    T* old = helper;
    helper = nullptr;
    if (!old)
        return;
    if (old->homeManager())
        old->release();
    else
        old->destroy();
}

// The ring's slot count: a power of two, so that an index finds its slot with a mask.
uint32_t slotCountFor(uint32_t capacity)
{
    uint32_t slots = 1;
    while (slots < capacity)
        slots <<= 1;
    return slots;
}

// Entities and memory managers adopt into a domain by changing that domain's own state
// (its directory, its registry of module definitions): only the domain's thread may do that.
// Every other object's adoption only re-points its own manager field.
bool adoptsOnPeerThread(Object* obj)
{
    return dynamic_cast<Entity*>(obj) != nullptr || dynamic_cast<MemoryManager*>(obj) != nullptr;
}

} // namespace

// The sending side's walk of an event into a real-time domain: each object lets go of what
// it holds of the sender (as the plain queue's release does), then takes the peer's manager
// at once or is left on the list for the peer's thread. Holds the queue bare: it lives
// inside it.
class AtomicQueueSendVisitor final : public Visitor {
public:
    static AtomicQueueSendVisitor* create(MemoryManager* mm, AtomicQueue* queue)
    {
        auto* visitor = ostrel_base::create<AtomicQueueSendVisitor>(mm);
        if (visitor)
            visitor->queue = queue;
        return visitor;
    }
    void apply(Object* obj, void*) override
    {
        obj->clearMemoryManager();
        if (adoptsOnPeerThread(obj))
            queue->leaveForPeer(obj);
        else
            obj->setDomain(queue->peerDomain);
    }

private:
    AtomicQueue* queue = nullptr;
};

AtomicQueue* AtomicQueue::create(MemoryManager* mm, uint32_t capacity)
{
    AtomicQueue* queue = Object::construct<AtomicQueue>(mm);
    if (queue)
        queue->initWithCapacity(capacity);
    return queue;
}

AtomicQueue::~AtomicQueue() { freeSlots(); }

void AtomicQueue::initWithCapacity(uint32_t capacity)
{
    EventQueue::initWithCapacity(capacity);
    if (capacity == 0)
        capacity = kMinimumCapacity;
    if (capacity > kMaximumCapacity)
        capacity = kMaximumCapacity;
    // The helpers live with the queue, in the manager the queue was made from.
    MemoryManager* mm = memoryManager;
    producerVisitor = keep(FunctionVisitor::create(mm, releaseOwnership, nullptr));
    producerMarkVisitor = keep(Visitor::create(mm));
    consumerVisitor = keep(FunctionVisitor::create(mm, adoptIntoDomain, nullptr));
    consumerMarkVisitor = keep(Visitor::create(mm));
    // From the general heap, not a domain's pools: both threads touch it. Aligned to a cache
    // line so that no other object shares the ring's first or last line.
    const uint32_t slots = slotCountFor(capacity);
    slotBlock = static_cast<uintptr_t*>(::operator new(size_t(slots) * sizeof(uintptr_t), kLineAlignment));
    for (uint32_t i = 0; i < slots; ++i)
        slotBlock[i] = 0;
    producer.slots = consumer.slots = slotBlock;
    producer.mask = consumer.mask = slots - 1;
    producer.capacity = capacity;
    producer.writeLimit = capacity;
}

void AtomicQueue::deInit()
{
    discardLeftovers();
    freeSlots();
    dispose(producerVisitor);
    dispose(consumerVisitor);
    dispose(producerMarkVisitor);
    dispose(consumerMarkVisitor);
    dispose(sendVisitor);
    EventQueue::deInit();
}

void AtomicQueue::freeSlots()
{
    if (slotBlock)
        ::operator delete(slotBlock, kLineAlignment);
    if (producer.sideSlots)
        ::operator delete(producer.sideSlots, kLineAlignment);
    producer.sideSlots = consumer.sideSlots = nullptr;
    producer.sideMask = consumer.sideMask = 0;
    producer.sideWrite = producer.sideLimit = 0;
    consumer.sideRead.store(0, std::memory_order_relaxed);
    consumer.sideReadPos = 0;
    slotBlock = producer.slots = consumer.slots = nullptr;
    producer.capacity = producer.mask = consumer.mask = 0;
    producer.writeIndex.store(0, std::memory_order_relaxed);
    producer.writeLimit = 0;
    consumer.readIndex.store(0, std::memory_order_relaxed);
    consumer.readPos = consumer.readyEnd = 0;
}

// The side ring holds twice as many entries as the event ring has slots: with every slot in
// flight, each event's header still fits while the consumer has taken an event's slot but not
// yet given back its list (the two indexes are published one after the other). A project of
// thousands of modules fits it many times over; a longer list makes its event go the plain way.
void AtomicQueue::setAdoptsOnSend(bool on)
{
    if (!on || !slotBlock || !peerDomain) {
        if (producer.sideSlots)
            ::operator delete(producer.sideSlots, kLineAlignment);
        producer.sideSlots = consumer.sideSlots = nullptr;
        producer.sideMask = consumer.sideMask = 0;
        producer.sideWrite = producer.sideLimit = 0;
        consumer.sideRead.store(0, std::memory_order_relaxed);
        consumer.sideReadPos = 0;
        return;
    }
    if (producer.sideSlots)
        return;
    const uint32_t entries = 2 * (producer.mask + 1);
    auto* side = static_cast<uintptr_t*>(::operator new(size_t(entries) * sizeof(uintptr_t), kLineAlignment));
    for (uint32_t i = 0; i < entries; ++i)
        side[i] = 0;
    producer.sideSlots = consumer.sideSlots = side;
    producer.sideMask = consumer.sideMask = entries - 1;
    producer.sideWrite = 0;
    producer.sideLimit = entries;
    consumer.sideRead.store(0, std::memory_order_relaxed);
    consumer.sideReadPos = 0;
    if (!sendVisitor)
        sendVisitor = keep(AtomicQueueSendVisitor::create(memoryManager, this));
}

void AtomicQueue::countUp(std::atomic<uint64_t>& counter, uint64_t by)
{
    // One writer: a plain increment, not a read-modify-write.
    counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

uint32_t AtomicQueue::countFreeSlots() const
{
    const uint32_t inFlight = producer.writeIndex.load(std::memory_order_acquire) -
                              consumer.readIndex.load(std::memory_order_acquire);
    return producer.capacity - inFlight;
}

// --- producer side ---

// The ring looked full by the consumer's index as last seen: read it again (the one read of
// the consumer's line the producer makes, and only when the consumer is a ring behind).
bool AtomicQueue::hasRoomAfterLooking(uint32_t writeIndex)
{
    producer.writeLimit = consumer.readIndex.load(std::memory_order_acquire) + producer.capacity;
    return writeIndex != producer.writeLimit;
}

void AtomicQueue::publishDroppedRaw(uint32_t writeIndex, Object* item)
{
    publish(writeIndex, reinterpret_cast<uintptr_t>(item) | kDroppedMark);
}

void AtomicQueue::noteRefusal()
{
    // One writer: a plain increment, not a read-modify-write.
    producer.refusals.store(producer.refusals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

int AtomicQueue::add(Object* event)
{
    if (!event)
        return kOk;
    const uint32_t writeIndex = producer.writeIndex.load(std::memory_order_relaxed);
    // Room is checked before the walk: a refused event must stay the sender's, untouched.
    if (!hasRoom(writeIndex)) {
        noteRefusal();
        return kFull;
    }
    uintptr_t adopted = 0;
    if (producer.sideSlots && sendVisitor)
        adopted = adoptOnSend(event) ? kAdoptedMark : 0;
    else
        walk(event, producerVisitor, producerMarkVisitor, ownerDomain);
    // The reference the sender gave up is now the queue's; the count stays as it is.
    const uintptr_t dropped = event->getRefCount() == 0 ? kDroppedMark : 0;
    publish(writeIndex, reinterpret_cast<uintptr_t>(event) | kEventMark | dropped | adopted);
    // After the publish: the peer's drain that sees the signal sees the event.
    if (peerDomain)
        peerDomain->noteInboundEvent();
    return kOk;
}

// One header entry (the list's length, written last), then the objects left for the peer.
// Nothing here is visible to the consumer before the event's slot is published.
bool AtomicQueue::adoptOnSend(Object* event)
{
    const uint32_t start = producer.sideWrite;
    producer.sideFull = false;
    leaveForPeer(nullptr); // the header's entry
    event->traverse(sendVisitor, nullptr);
    event->traverse(producerMarkVisitor, nullptr);
    if (producer.sideFull) {
        // The objects already on the list stay as they are (their managers cleared); the
        // consumer's walk adopts the whole graph, those with the rest.
        const uint32_t listed = producer.sideWrite - start;
        producer.sideWrite = start;
        producer.sideOverflows.store(producer.sideOverflows.load(std::memory_order_relaxed) + 1,
                                     std::memory_order_relaxed);
        logWarning("AtomicQueue.add, an event leaves more objects for the peer than the side ring holds "
                   "(%u listed); the peer walks it\n",
                   listed);
        return false;
    }
    producer.sideSlots[start & producer.sideMask] = uintptr_t(producer.sideWrite - start - 1);
    return true;
}

void AtomicQueue::leaveForPeer(Object* obj)
{
    if (producer.sideFull)
        return;
    if (producer.sideWrite == producer.sideLimit) {
        producer.sideLimit = consumer.sideRead.load(std::memory_order_acquire) + producer.sideMask + 1;
        if (producer.sideWrite == producer.sideLimit) {
            producer.sideFull = true;
            return;
        }
    }
    producer.sideSlots[producer.sideWrite & producer.sideMask] = reinterpret_cast<uintptr_t>(obj);
    ++producer.sideWrite;
}

// Walks the event's graph with the side's function visitor, then with its mark visitor so
// that no object keeps a mark that a later visitor at the same address could mistake.
void AtomicQueue::walk(Object* event, FunctionVisitor* visitor, Visitor* markVisitor, Domain* context)
{
    if (visitor->getArgument() != context)
        visitor->setArgument(context);
    event->traverse(visitor, nullptr);
    event->traverse(markVisitor, nullptr);
}

// --- consumer side ---

void AtomicQueue::reportDropped(Object* item)
{
    outPrintf("AQ.remove, this: %p td: %d  event: %p invalid ref count! (%d)\n", static_cast<void*>(this),
              int(peerDomain ? peerDomain->getDomainId() : 0), static_cast<void*>(item),
              int(item->getRefCount()));
}

void AtomicQueue::takeSideList(Domain* adopter)
{
    const uint32_t pos = consumer.sideReadPos;
    const uint32_t count = uint32_t(consumer.sideSlots[pos & consumer.sideMask]);
    for (uint32_t i = 1; i <= count; ++i)
        reinterpret_cast<Object*>(consumer.sideSlots[(pos + i) & consumer.sideMask])->setDomain(adopter);
    consumer.sideReadPos = pos + 1 + count;
    consumer.sideRead.store(consumer.sideReadPos, std::memory_order_release);
    countUp(consumer.adoptions, count);
}

void AtomicQueue::skipSideList()
{
    const uint32_t pos = consumer.sideReadPos;
    consumer.sideReadPos = pos + 1 + uint32_t(consumer.sideSlots[pos & consumer.sideMask]);
    consumer.sideRead.store(consumer.sideReadPos, std::memory_order_release);
}

// A raw item whose count was 0, or an event put on with `add` and taken off raw.
int AtomicQueue::takeMarkedRaw(uintptr_t slot, Object** itemOut)
{
    if (slot & kAdoptedMark)
        skipSideList();
    auto* item = reinterpret_cast<Object*>(slot & ~kMarks);
    if (slot & kDroppedMark) {
        reportDropped(item);
        *itemOut = nullptr;
        return kOk;
    }
    *itemOut = item;
    return kOk;
}

int AtomicQueue::remove(Object** eventOut)
{
    uintptr_t slot;
    if (!takeSlot(&slot)) {
        *eventOut = nullptr;
        return kEmpty;
    }
    *eventOut = nullptr;
    auto* event = reinterpret_cast<Object*>(slot & ~kMarks);
    // The walk reads the event's first line anyway, so the count is looked at again here.
    if ((slot & kDroppedMark) || event->getRefCount() == 0) {
        if (slot & kAdoptedMark)
            skipSideList();
        reportDropped(event);
        return kOk;
    }
    // A queue not yet given its peer hands events to whichever domain takes them off.
    Domain* adopter = peerDomain ? peerDomain : Domain::getCurrentDomain();
    if (slot & kAdoptedMark) {
        // The sender adopted the graph: only the entities' list is ours to do.
        takeSideList(adopter);
    } else {
        walk(event, consumerVisitor, consumerMarkVisitor, adopter);
        countUp(consumer.walks, 1);
    }
    // The queue's reference passes to our autorelease pool: the event lives until the end
    // of this cycle unless a handler retains it.
    event->autorelease();
    *eventOut = event;
    return kOk;
}

// Events still on the queue when it ends hold the queue's reference and belong to no
// domain: the domain ending the queue adopts and releases them, so their blocks go home.
// Neither side works any more, so this thread may read both sides' fields.
void AtomicQueue::discardLeftovers()
{
    if (!slotBlock)
        return;
    Domain* here = Domain::getCurrentDomain();
    uint32_t left = 0;
    consumer.readyEnd = producer.writeIndex.load(std::memory_order_acquire);
    uintptr_t slot;
    while (takeSlot(&slot)) {
        if (slot & kAdoptedMark)
            skipSideList(); // the walk below adopts every object, the listed ones too
        auto* event = reinterpret_cast<Object*>(slot & ~kMarks);
        // The items of a raw link are not the queue's; a dropped one is nobody's.
        if (!(slot & kEventMark) || (slot & kDroppedMark) || event->getRefCount() == 0)
            continue;
        if (!here) {
            ++left;
            continue;
        }
        walk(event, consumerVisitor, consumerMarkVisitor, here);
        event->release();
    }
    if (left)
        logWarning("AtomicQueue.deInit, no domain to release %u undelivered events\n", left);
}

void AtomicQueue::print() { outPrintf("[AtomicQueue: %p]\n", static_cast<void*>(this)); }

} // namespace ostrel_base
