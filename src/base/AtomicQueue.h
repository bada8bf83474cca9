#pragma once
// The lock-free event queue of a domain connection, one per direction, 4096 events each.
//
// A ring of event pointers, made at init, that one thread writes and one other thread reads;
// at most `capacity` events are in it (the ring itself is the next power of two). The
// producer stores an event in the next free slot and publishes its write index (release);
// `refill` takes a snapshot of that index (acquire) as the end of what `remove` may take;
// `remove` takes slots up to there and publishes its read index (release), which gives the
// slots back. Each side keeps its fields on cache lines of its own, with what it last learnt
// of the other side: the producer where the ring is full, by the consumer's index as last
// read, and reads that index again only when it gets there; the consumer the snapshot of
// its last refill. No side ever waits for the other, and nothing allocates after init.
//
// Order: events come off in the order added. `refill` does nothing while events it made ready
// are still to be taken, so an event added after a refill shows only once those are gone and
// refill runs again (the domains' drain refills only when `remove` reports empty).
//
// Full: with `capacity` events in flight, `add` and `addRaw` refuse with kFull and leave the
// event exactly as it was: not walked, the caller's reference still the caller's. The domain
// connection keeps a refused event, and every event after it, for its next flush.
//
// Ownership travels with the event: `add` walks the event's graph and clears every object's
// memory manager, so the sender no longer counts it as its own; `remove` walks it again and
// gives every object the peer domain's manager (home managers stay as they are, so blocks
// still go back to the domain that made them).
//
// Adoption on the sending side (`setAdoptsOnSend`, the queues into the render thread): a
// project handed to the engine is a graph of tens of thousands of objects, and walking it in
// `remove` costs the render cycle it arrives in several periods. Such a queue's `add` gives
// every object the peer's manager on the sender's thread instead (the objects are in transit:
// no thread but the sender's touches them until the event is published), and leaves only the
// objects whose adoption works on the peer's own state, the entities (each enters the peer's
// directory, a module finds the peer's definition of its type) and memory managers, for
// `remove`: listed in a side ring beside the event, in the order the walk met them. `remove`
// then adopts that flat list and walks nothing. An event whose list would not fit the side
// ring is published without it and walked by `remove` as any other (counted, never lost).
//
// A dropped event (reference count 0) comes off as null with kOk and the "AQ.remove" line. The
// producer looks at the count as it stores the item, while the object is in its own cache, and
// marks the slot: `removeRaw` so never reads an item's memory, which another core has just
// written. `remove` looks at the count again, on the line its walk reads anyway.
//
// Threads: `add` and `addRaw` only on the owner domain's thread, one producer; `refill`,
// `remove`, `removeRaw` only on the peer domain's thread, one consumer. No operation locks,
// allocates or prints (but for a dropped event's line), so the engine's thread may use either
// end. After publishing, `add` tells the peer domain that its in-queues hold something
// (Domain::noteInboundEvent, one store), so a domain's drain with nothing sent walks nothing;
// a queue filled with `addRaw` is never drained by a domain and tells nobody. Lives in the
// base layer because the domains create it; the event layer sees it as
// ostrel_event::AtomicQueue.

#include "base/EventQueue.h"

#include <atomic>
#include <cstdint>

namespace ostrel_base {

class FunctionVisitor;
class Visitor;

class AtomicQueue final : public EventQueue {
public:
    static constexpr uint32_t kTypeCode = fourCC("atmq");
    static constexpr const char* kClassName = "AtomicQueue";
    static constexpr uint32_t kDefaultCapacity = 4096;
    // What a queue asked for 0 holds: one that refused every event would carry nothing.
    static constexpr uint32_t kMinimumCapacity = 8;
    static constexpr uint32_t kMaximumCapacity = 1u << 24;

    // A new queue with its ring of `capacity` slots (autoreleased when `mm` is set; a queue
    // without a manager lives on the general heap and ends with destroy).
    static AtomicQueue* create(MemoryManager* mm, uint32_t capacity);
    static AtomicQueue* cast(Object* o) { return objectCast<AtomicQueue>(o); }
    ~AtomicQueue() override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

    void initWithCapacity(uint32_t capacity) override;
    // kOk, or kFull with the event untouched and still the caller's.
    int add(Object* event) override;
    int remove(Object** eventOut) override;
    void refill() override;

    // The same queue without the ownership walks and without touching reference counts, for
    // a link where one side is not a domain. addRaw refuses with kFull as add does.
    int addRaw(Object* item);
    int removeRaw(Object** itemOut);

    uint32_t getCapacity() const { return producer.capacity; }
    // How many adds the queue refused for want of room (the producer's count; read anywhere).
    uint32_t getRefusedCount() const { return producer.refusals.load(std::memory_order_relaxed); }
    // Events refilled and not yet removed (consumer's thread).
    uint32_t readyCount() const { return consumer.readyEnd - consumer.readPos; }
    uint32_t addedCount() const override { return producer.writeIndex.load(std::memory_order_acquire); }
    uint32_t takenCount() const override { return consumer.readPos; }
    // Slots neither written nor waiting; exact while neither side works (tests and reports).
    uint32_t countFreeSlots() const;

    // The sender's thread adopts each event's graph into the peer domain (see above); set
    // while the connection is made, before either side uses the queue. Needs the peer domain.
    void setAdoptsOnSend(bool on);
    bool adoptsOnSend() const { return producer.sideSlots != nullptr; }
    // What `remove` did to the events it handed out, counted on the consumer's thread and
    // readable anywhere: the objects it gave the peer's manager, and the event graphs it
    // walked whole (with adoption on the sending side, only those whose list did not fit).
    uint64_t getConsumerAdoptions() const { return consumer.adoptions.load(std::memory_order_relaxed); }
    uint64_t getConsumerWalks() const { return consumer.walks.load(std::memory_order_relaxed); }
    // Events whose list of objects left for the peer did not fit the side ring (producer's).
    uint32_t getSideOverflows() const { return producer.sideOverflows.load(std::memory_order_relaxed); }
    // The side ring's entries (0 without adoption on the sending side).
    uint32_t getSideCapacity() const { return producer.sideSlots ? producer.sideMask + 1 : 0; }

private:
    // The low bits of a slot beside the item's address (objects are at least 8-byte aligned):
    // the item's count was 0 when the producer stored it; the item came by `add`, so the queue
    // holds a reference to it (a raw item's slot is the bare address, the quickest to take).
    static constexpr uintptr_t kDroppedMark = 1;
    static constexpr uintptr_t kEventMark = 2;
    // The event's graph was adopted on the sending side; its list waits in the side ring.
    static constexpr uintptr_t kAdoptedMark = 4;
    static constexpr uintptr_t kMarks = kDroppedMark | kEventMark | kAdoptedMark;

    friend class AtomicQueueSendVisitor;

    bool hasRoom(uint32_t writeIndex);
    bool hasRoomAfterLooking(uint32_t writeIndex);
    void publish(uint32_t writeIndex, uintptr_t slot);
    void publishDroppedRaw(uint32_t writeIndex, Object* item);
    bool takeSlot(uintptr_t* slotOut);
    int takeMarkedRaw(uintptr_t slot, Object** itemOut);
    void noteRefusal();
    void reportDropped(Object* item);
    void walk(Object* event, FunctionVisitor* visitor, Visitor* markVisitor, Domain* context);
    void discardLeftovers();
    void freeSlots();
    // Sending side: the graph adopted into the peer, its leftover list written; false when
    // the list did not fit (the event then goes as a plain one).
    bool adoptOnSend(Object* event);
    void leaveForPeer(Object* obj);
    // Receiving side: the list of an adopted event, adopted (or only passed over).
    void takeSideList(Domain* adopter);
    void skipSideList();
    static void countUp(std::atomic<uint64_t>& counter, uint64_t by);

    // Written at init, read by both sides after.
    FunctionVisitor* producerVisitor = nullptr;
    FunctionVisitor* consumerVisitor = nullptr;
    Visitor* producerMarkVisitor = nullptr;
    Visitor* consumerMarkVisitor = nullptr;
    Visitor* sendVisitor = nullptr; // with adoption on the sending side
    uintptr_t* slotBlock = nullptr; // the ring, from the general heap, cache-line aligned

    // The two sides change with every event; the padding keeps each on lines of its own.
    // (Pool blocks are only 16-byte aligned, so padding rather than alignas.) Each side keeps
    // its own copy of the ring's address and mask, so an operation reads one line of fields.
    [[maybe_unused]] char padBefore[64] = {};
    struct ProducerSide {
        std::atomic<uint32_t> writeIndex{0}; // slots written so far, counting on past the ring
        // The write index at which the ring is full, by the consumer's index as last read.
        uint32_t writeLimit = 0;
        uintptr_t* slots = nullptr;
        uint32_t mask = 0;
        uint32_t capacity = 0;
        std::atomic<uint32_t> refusals{0};
        // The side ring (adoption on the sending side): the producer's write index, the index
        // at which it is full by the consumer's as last read, and the event being listed.
        uintptr_t* sideSlots = nullptr;
        uint32_t sideMask = 0;
        uint32_t sideWrite = 0;
        uint32_t sideLimit = 0;
        bool sideFull = false;
        std::atomic<uint32_t> sideOverflows{0};
    } producer;
    [[maybe_unused]] char padMiddle[64] = {};
    struct ConsumerSide {
        std::atomic<uint32_t> readIndex{0}; // slots taken so far, as the producer may see it
        uint32_t readPos = 0;               // the same, the consumer's own copy
        uint32_t readyEnd = 0;              // the write index the last refill saw
        uintptr_t* slots = nullptr;
        uint32_t mask = 0;
        std::atomic<uint32_t> sideRead{0}; // side entries taken, as the producer may see it
        uint32_t sideReadPos = 0;
        uintptr_t* sideSlots = nullptr;
        uint32_t sideMask = 0;
        std::atomic<uint64_t> adoptions{0};
        std::atomic<uint64_t> walks{0};
    } consumer;
    [[maybe_unused]] char padAfter[64] = {};
};

// --- the operations of every event, inline so a caller holding an AtomicQueue pays no call ---

inline bool AtomicQueue::hasRoom(uint32_t writeIndex)
{
    if (writeIndex != producer.writeLimit) [[likely]]
        return true;
    return hasRoomAfterLooking(writeIndex);
}

inline void AtomicQueue::publish(uint32_t writeIndex, uintptr_t slot)
{
    producer.slots[writeIndex & producer.mask] = slot;
    producer.writeIndex.store(writeIndex + 1, std::memory_order_release);
}

inline int AtomicQueue::addRaw(Object* item)
{
    if (!item) [[unlikely]]
        return kOk;
    const uint32_t writeIndex = producer.writeIndex.load(std::memory_order_relaxed);
    if (!hasRoom(writeIndex)) [[unlikely]] {
        noteRefusal();
        return kFull;
    }
    if (item->getRefCount() == 0) [[unlikely]] {
        publishDroppedRaw(writeIndex, item);
        return kOk;
    }
    publish(writeIndex, reinterpret_cast<uintptr_t>(item));
    return kOk;
}

inline void AtomicQueue::refill()
{
    // Events refilled now would join those still waiting; the rule is that they wait until
    // the consumer side is empty. (Plain fields: after a remove that found nothing, the
    // compiler drops this test.)
    if (consumer.readPos != consumer.readyEnd)
        return;
    consumer.readyEnd = producer.writeIndex.load(std::memory_order_acquire);
}

inline bool AtomicQueue::takeSlot(uintptr_t* slotOut)
{
    const uint32_t readPos = consumer.readPos;
    if (readPos == consumer.readyEnd)
        return false;
    *slotOut = consumer.slots[readPos & consumer.mask];
    consumer.readPos = readPos + 1;
    // The slot is read: the producer may write it again.
    consumer.readIndex.store(readPos + 1, std::memory_order_release);
    return true;
}

inline int AtomicQueue::removeRaw(Object** itemOut)
{
    uintptr_t slot;
    if (!takeSlot(&slot)) {
        *itemOut = nullptr;
        return kEmpty;
    }
    if (slot & kMarks) [[unlikely]]
        return takeMarkedRaw(slot, itemOut);
    *itemOut = reinterpret_cast<Object*>(slot);
    return kOk;
}

} // namespace ostrel_base

namespace ostrel_event {
using ostrel_base::AtomicQueue;
} // namespace ostrel_event
