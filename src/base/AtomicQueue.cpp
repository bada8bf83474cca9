#include "base/AtomicQueue.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/SoloStack.h"
#include "base/Visitor.h"

namespace ostrel_base {

namespace {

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

} // namespace

AtomicQueue* AtomicQueue::create(MemoryManager* mm, uint32_t capacity)
{
    AtomicQueue* queue = Object::construct<AtomicQueue>(mm);
    if (queue)
        queue->initWithCapacity(capacity);
    return queue;
}

AtomicQueue::~AtomicQueue() { freeAllNodes(); }

void AtomicQueue::initWithCapacity(uint32_t capacity_)
{
    EventQueue::initWithCapacity(capacity_);
    capacity = capacity_;
    // The helpers live with the queue, in the manager the queue was made from.
    MemoryManager* mm = memoryManager;
    producerVisitor = keep(FunctionVisitor::create(mm, releaseOwnership, nullptr));
    producerMarkVisitor = keep(Visitor::create(mm));
    consumerVisitor = keep(FunctionVisitor::create(mm, adoptIntoDomain, nullptr));
    consumerMarkVisitor = keep(Visitor::create(mm));
    consumerStack = keep(SoloStack::create(mm, false, capacity));
    // One block, so that nodes taken one after the other share cache lines: each line the
    // two threads pass between them then carries four nodes instead of one or two.
    if (capacity) {
        nodeBlock = new AQNode[capacity];
        for (uint32_t i = 0; i < capacity; ++i)
            freeNodes.push(&nodeBlock[i]);
    }
}

void AtomicQueue::deInit()
{
    discardLeftovers();
    freeAllNodes();
    dispose(consumerStack);
    dispose(producerVisitor);
    dispose(consumerVisitor);
    dispose(producerMarkVisitor);
    dispose(consumerMarkVisitor);
    capacity = 0;
    EventQueue::deInit();
}

// Frees the nodes made one by one beyond the capacity; the block goes as a whole.
void AtomicQueue::freeNodeList(AQNode* node)
{
    const auto first = reinterpret_cast<uintptr_t>(nodeBlock);
    const auto end = reinterpret_cast<uintptr_t>(nodeBlock + capacity);
    while (node) {
        AQNode* next = node->next.load(std::memory_order_relaxed);
        const auto at = reinterpret_cast<uintptr_t>(node);
        if (!nodeBlock || at < first || at >= end)
            delete node;
        node = next;
    }
}

void AtomicQueue::freeAllNodes()
{
    freeNodeList(pending.takeAll());
    freeNodeList(freeNodes.takeAll());
    delete[] nodeBlock;
    nodeBlock = nullptr;
}

// --- producer side ---

int AtomicQueue::add(Object* event)
{
    if (!event)
        return kOk;
    walk(event, producerVisitor, producerMarkVisitor, ownerDomain);
    // The reference the sender gave up is now the queue's; the count stays as it is.
    push(event);
    return kOk;
}

int AtomicQueue::addRaw(Object* item)
{
    if (!item)
        return kOk;
    // Written once only: a store on every add would keep pulling this line away from the
    // consumer.
    if (!carriesRaw.load(std::memory_order_relaxed))
        carriesRaw.store(true, std::memory_order_relaxed);
    push(item);
    return kOk;
}

void AtomicQueue::push(Object* item)
{
    AQNode* node = freeNodes.pop();
    if (!node) {
        // Never refuse an event: more than `capacity` are in flight, so the queue grows and
        // keeps the node for later.
        node = new AQNode;
        extraNodes.fetch_add(1, std::memory_order_relaxed);
    }
    node->item = item;
    pending.push(node);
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

void AtomicQueue::refill()
{
    // Events refilled now would land on top of those still waiting and overtake them, so
    // the pending ones stay where they are until the consumer side is empty.
    if (consumerStack->size() != 0 || pending.empty())
        return;
    AQNode* first = pending.takeAll();
    if (!first)
        return;
    // The chain is newest first, so pushing in chain order leaves the oldest event on top.
    AQNode* last = first;
    for (AQNode* node = first; node; node = node->next.load(std::memory_order_relaxed)) {
        consumerStack->push(node->item);
        last = node;
    }
    // One swap gives the whole chain back to the producer.
    freeNodes.pushChain(first, last);
}

Object* AtomicQueue::takeReady() { return static_cast<Object*>(consumerStack->pop()); }

bool AtomicQueue::isDropped(Object* item)
{
    if (item->getRefCount() != 0)
        return false;
    outPrintf("AQ.remove, this: %p td: %d  event: %p invalid ref count! (%d)\n", static_cast<void*>(this),
              int(peerDomain ? peerDomain->getDomainId() : 0), static_cast<void*>(item),
              int(item->getRefCount()));
    return true;
}

int AtomicQueue::remove(Object** eventOut)
{
    *eventOut = nullptr;
    Object* event = takeReady();
    if (!event)
        return kEmpty;
    if (isDropped(event))
        return kOk;
    // A queue not yet given its peer hands events to whichever domain takes them off.
    Domain* adopter = peerDomain ? peerDomain : Domain::getCurrentDomain();
    walk(event, consumerVisitor, consumerMarkVisitor, adopter);
    // The queue's reference passes to our autorelease pool: the event lives until the end
    // of this cycle unless a handler retains it.
    event->autorelease();
    *eventOut = event;
    return kOk;
}

int AtomicQueue::removeRaw(Object** itemOut)
{
    *itemOut = nullptr;
    Object* item = takeReady();
    if (!item)
        return kEmpty;
    if (isDropped(item))
        return kOk;
    *itemOut = item;
    return kOk;
}

// Events still on the queue when it ends hold the queue's reference and belong to no
// domain: the domain ending the queue adopts and releases them, so their blocks go home.
void AtomicQueue::discardLeftovers()
{
    if (!consumerStack)
        return;
    const bool raw = carriesRaw.load(std::memory_order_relaxed);
    Domain* here = Domain::getCurrentDomain();
    uint32_t left = 0;
    for (;;) {
        Object* event = takeReady();
        if (!event) {
            refill();
            event = takeReady();
            if (!event)
                break;
        }
        if (raw || event->getRefCount() == 0)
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

uint32_t AtomicQueue::readyCount() const { return consumerStack ? consumerStack->size() : 0; }

uint32_t AtomicQueue::countFreeNodes() const
{
    uint32_t n = 0;
    for (AQNode* node = freeNodes.peek(); node; node = node->next.load(std::memory_order_relaxed))
        ++n;
    return n;
}

void AtomicQueue::print() { outPrintf("[AtomicQueue: %p]\n", static_cast<void*>(this)); }

} // namespace ostrel_base
