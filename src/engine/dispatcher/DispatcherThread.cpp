// The dispatcher's thread and its cycle: the process-wide slot, stop flag and mutex, one
// cycle in its fixed order, the pending list, and the steps that end the thread.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/LogRing.h"
#include "plat/DeferredDefaults.h"
#include "plat/RunLoop.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr uint32_t kPendingListCapacity = 16;
constexpr auto kSlowJoin = std::chrono::seconds(3);
constexpr auto kEndLockLimit = std::chrono::milliseconds(3000);

// The process-wide state of the one dispatcher thread. The slot and the stop flag are read by
// the thread and written by the controlling thread, so both are atomic.
struct ThreadState {
    std::thread thread;
    std::atomic<Dispatcher*> slot{nullptr};
    std::atomic<uint32_t> stop{0};
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
};

ThreadState& state()
{
    static ThreadState s;
    return s;
}

// Taken by the thread as it ends, so that the shut-down steps never overlap another thread's
// use of the same process-wide MIDI and OSC state.
std::mutex& dispatcherMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The mutex within the limit, or false; polled, so that every tool sees a plain lock.
bool lockWithin(std::mutex& mutex, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!mutex.try_lock()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct DispatcherMutexStaticInit {
    DispatcherMutexStaticInit()
    {
        unboundLog(kLogTrace, "OstlMutexStaticInit, mutex: %p\n", static_cast<void*>(&dispatcherMutex()));
    }
} gDispatcherMutexStaticInit;

void endThread(Dispatcher* dispatcher)
{
    dispatcher->log("quit dispatch\n");
    const bool locked = lockWithin(dispatcherMutex(), kEndLockLimit);
    dispatcher->log("quit lock: %d\n", locked ? 0 : 1);
    if (!locked) {
        dispatcher->logError("Dispatcher thread could not take the dispatcher mutex; ending without shut-down\n");
    } else {
        dispatcher->log("Ostl : destroy dispatcher\n");
        Domain::setCurrentDomain(dispatcher);
        dispatcher->shutdownOnThreadEnd();
        // What the shut-down autoreleased goes on this thread; the domain stays for its owner.
        dispatcher->drainAutoreleasePool();
        Domain::clearCurrentDomain(dispatcher);
    }
    state().slot.store(nullptr);
    if (locked)
        dispatcherMutex().unlock();
}

void dispatcherThreadMain(Dispatcher* dispatcher)
{
    ThreadState& s = state();
    while (s.stop.load(std::memory_order_acquire) == 0) {
        dispatcher->runCycle();
        std::this_thread::sleep_for(std::chrono::microseconds(Dispatcher::kCycleSleepMicros));
    }
    endThread(dispatcher);
    std::lock_guard<std::mutex> lock(s.doneMutex);
    s.done = true;
    s.doneCv.notify_all();
}

int startThread(Dispatcher* dispatcher, uint32_t stopFlag)
{
    ThreadState& s = state();
    if (!dispatcher) {
        unboundLog(kLogError, "StartDispatcherThread, no dispatcher\n");
        return -1;
    }
    dispatcher->log("StartDispatcherThread, disp: %p\n", static_cast<void*>(dispatcher));
    if (s.thread.joinable()) {
        dispatcher->logError("StartDispatcherThread, a dispatcher thread is still running or not joined\n");
        return -1;
    }
    s.slot.store(dispatcher);
    s.stop.store(stopFlag, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(s.doneMutex);
        s.done = false;
    }
    s.thread = std::thread(dispatcherThreadMain, dispatcher);
    return 0;
}

} // namespace

// --- one cycle ---

void Dispatcher::runCycle()
{
    // (time mark: cycle start)
    beginCycle();
    Domain::setCurrentDomain(this);
    // The thread's run-loop sources (the OSC sockets, as they come) deliver here.
    ostrel_plat::RunLoop::current().runOnce(kRunLoopLimitSeconds);
    drainLogRings();
    // Settings the engine's master clocks remembered on the render thread, which may not
    // write the defaults store itself.
    if (ostrel_plat::DeferredDefaults::standard().pending())
        ostrel_plat::DeferredDefaults::standard().flush();
    handleMidiEnvironmentChanged();
    processMidiInput();
    processInboundEvents();
    // Connects asked for during the drain, which must not change the connections it walks.
    connectQueuedDomains();
    serviceRemoteControllers(nullptr);
    drainAuHelperQueue();
    drainAutoreleasePool();
    sendAllOutbound();
    sendAllBackdoor();
    processPendingEvents();
    connectQueuedDomains();
    serviceStep();
    endCycle();
    // (time mark: cycle end)
    Domain::clearCurrentDomain(this);
    cycleCount.fetch_add(1, std::memory_order_relaxed);
}

// --- log rings of real-time domains ---

bool Dispatcher::addLogRing(LogRing* ring)
{
    if (!ring || logRingCount == kMaxLogRings)
        return false;
    for (uint32_t i = 0; i < logRingCount; ++i)
        if (logRings[i] == ring)
            return false;
    logRings[logRingCount++] = ring;
    return true;
}

bool Dispatcher::removeLogRing(LogRing* ring)
{
    for (uint32_t i = 0; i < logRingCount; ++i) {
        if (logRings[i] != ring)
            continue;
        // What the ring still holds, and any loss not yet reported, is printed now rather than
        // lost with it (the ring's domain has stopped logging into it by now).
        ring->drainToEnd();
        logRings[i] = logRings[--logRingCount];
        logRings[logRingCount] = nullptr;
        return true;
    }
    return false;
}

void Dispatcher::drainLogRings()
{
    for (uint32_t i = 0; i < logRingCount; ++i)
        logRings[i]->drain();
}

void Dispatcher::drainAuHelperQueue()
{
    if (!auReceiveQueue)
        return;
    auReceiveQueue->refill();
    for (;;) {
        Object* item = nullptr;
        if (auReceiveQueue->removeRaw(&item) == AtomicQueue::kEmpty)
            break;
        if (auto* event = dynamic_cast<Event*>(item)) {
            handlingAuReply = true;
            handleEvent(event, nullptr, nullptr);
            handlingAuReply = false;
        }
    }
}

void Dispatcher::processPendingEvents()
{
    // Never wait: a poster holding the mutex leaves its events for a later cycle.
    if (!pendingMutex.try_lock())
        return;
    if (!pendingList || pendingList->size() == 0) {
        pendingMutex.unlock();
        return;
    }
    ArrayList* taken = pendingList;
    pendingList = ArrayList::create(memoryManager, 0, kPendingListCapacity);
    pendingMutex.unlock();

    const uint32_t count = taken->size();
    for (uint32_t i = 0; i < count; ++i) {
        auto* event = static_cast<Event*>(taken->get(i));
        if (!event)
            continue;
        // As an in-queue's consumer does: the event now belongs to this domain.
        event->setDomainDeep(this);
        uint64_t r1 = 0, r2 = 0;
        handleEvent(event, &r1, &r2);
    }
    taken->release();
}

void Dispatcher::shutdownOnThreadEnd()
{
    shutdownRemoteDispatchers();
    shutdownMidi();
    shutdownAllOscServers();
}

// --- the thread ---

int StartDispatcherThread(Dispatcher* dispatcher) { return startThread(dispatcher, 0); }

int startDispatcherThreadStopped(Dispatcher* dispatcher) { return startThread(dispatcher, 1); }

int stopDispatcherThread()
{
    if (Dispatcher* dispatcher = state().slot.load())
        dispatcher->log("Dispatcher: stop thread\n");
    state().stop.store(1, std::memory_order_release);
    return 0;
}

void joinDispatcherThread()
{
    ThreadState& s = state();
    if (!s.thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(s.doneMutex);
        if (!s.doneCv.wait_for(lock, kSlowJoin, [&] { return s.done; })) {
            unboundLog(kLogWarning,
                       "joinDispatcherThread, the dispatcher thread has not ended after 3 s; still waiting\n");
            s.doneCv.wait(lock, [&] { return s.done; });
        }
    }
    s.thread.join();
}

Dispatcher* runningDispatcher() { return state().slot.load(); }

} // namespace ostrel_model
