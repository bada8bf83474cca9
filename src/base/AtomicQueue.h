#pragma once
// The lock-free event queue of a domain connection, one per direction, 4096 nodes each.
//
// The producer takes a node from the free stack and pushes it on the pending stack; the
// consumer detaches the whole pending stack at once (refill), turns it over onto its own
// stack so the oldest event is on top, and gives the nodes back to the free stack. Both
// stacks change only by compare-and-swap, so neither side ever waits for the other. The
// queue never refuses an event: past its capacity it takes further nodes from the general
// heap (counted in getExtraNodes) and keeps them for reuse.
//
// Ownership travels with the event: `add` walks the event's graph and clears every object's
// memory manager, so the sender no longer counts it as its own; `remove` walks it again and
// gives every object the peer domain's manager (home managers stay as they are, so blocks
// still go back to the domain that made them).
//
// Threads: `add` and `addRaw` on the owner domain's thread (one producer at a time; the
// stack operations stay safe with more); `refill`, `remove`, `removeRaw` on the peer
// domain's thread. While fewer than `capacity` events are in flight nothing here allocates
// or locks, so the engine's thread may use either end. Lives in the base layer because the
// domains create it; the event layer sees it as ostrel_event::AtomicQueue.

#include "base/EventQueue.h"
#include "base/LockFreeStack.h"

#include <atomic>

namespace ostrel_base {

class FunctionVisitor;
class SoloStack;
class Visitor;

// Two words from the general heap: never from a domain's pools, since both threads touch it.
struct AQNode {
    std::atomic<AQNode*> next{nullptr};
    Object* item = nullptr;
};

class AtomicQueue : public EventQueue {
public:
    static constexpr uint32_t kTypeCode = fourCC("atmq");
    static constexpr const char* kClassName = "AtomicQueue";
    static constexpr uint32_t kDefaultCapacity = 4096;

    // A new queue with `capacity` nodes ready (autoreleased when `mm` is set; a queue without
    // a manager lives on the general heap and ends with destroy).
    static AtomicQueue* create(MemoryManager* mm, uint32_t capacity);
    static AtomicQueue* cast(Object* o) { return objectCast<AtomicQueue>(o); }
    ~AtomicQueue() override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

    void initWithCapacity(uint32_t capacity) override;
    int add(Object* event) override;
    int remove(Object** eventOut) override;
    void refill() override;

    // The same queue without the ownership walks and without touching reference counts, for
    // a link where one side is not a domain.
    int addRaw(Object* item);
    int removeRaw(Object** itemOut);

    uint32_t getCapacity() const { return capacity; }
    // Nodes made beyond the capacity because more events were in flight.
    uint32_t getExtraNodes() const { return extraNodes.load(std::memory_order_relaxed); }
    // Events refilled and not yet removed (consumer's thread).
    uint32_t readyCount() const;
    // Walks the free stack; only while neither side is working (tests and reports).
    uint32_t countFreeNodes() const;

private:
    void push(Object* item);
    Object* takeReady();
    bool isDropped(Object* item);
    void walk(Object* event, FunctionVisitor* visitor, Visitor* markVisitor, Domain* context);
    void discardLeftovers();
    void freeNodeList(AQNode* node);
    void freeAllNodes();

    // Fields below the heads are written once, at init, and read by both sides after.
    SoloStack* consumerStack = nullptr; // not retaining; oldest on top
    FunctionVisitor* producerVisitor = nullptr;
    FunctionVisitor* consumerVisitor = nullptr;
    Visitor* producerMarkVisitor = nullptr;
    Visitor* consumerMarkVisitor = nullptr;
    AQNode* nodeBlock = nullptr; // the `capacity` nodes made at init, side by side
    uint32_t capacity = 0;
    std::atomic<uint32_t> extraNodes{0};
    // Set by addRaw: the items of a raw link are not the queue's to release when it ends.
    std::atomic<bool> carriesRaw{false};

    // The two stack heads change with every event; the padding keeps them off the cache
    // lines of the fields the consumer reads on every remove. (Pool blocks are only 16-byte
    // aligned, so padding rather than alignas.)
    [[maybe_unused]] char padBefore[64] = {};
    LockFreeStack<AQNode> freeNodes;
    LockFreeStack<AQNode> pending; // newest first
    [[maybe_unused]] char padAfter[64] = {};
};

} // namespace ostrel_base

namespace ostrel_event {
using ostrel_base::AtomicQueue;
} // namespace ostrel_event
