/*
 * Builds, runs and ends a domain: its setup and teardown, its binding to a thread, its autorelease
 * pool, class records, crossfade gains and log output. The pool is a pair of lists that trade
 * places on each drain, so objects autoreleased during a drain land in the other list. Teardown
 * runs through destroy, which lets go of the shared tables first, then calls deInit and the
 * destructor, and frees the block last. Log lines go to the domain's ring only from the thread
 * bound to that domain; other threads print directly.
 */
#include "base/Domain.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Directory.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/LogRing.h"
#include "base/Logger.h"
#include "base/MemoryManager.h"
#include "base/ObjectMeta.h"

#include <cmath>
#include <limits>
#include <cstdlib>

namespace ostrel_base {

namespace {
// The calling thread's domain. A thread_local is the thread-specific key of this runtime.
thread_local Domain* tCurrentDomain = nullptr;
} // namespace

Domain* Domain::create(MemoryManager* mm, uint32_t domainId, uint32_t flags)
{
    Domain* domain = Object::construct<Domain>(mm);
    if (domain)
        domain->initDomain(domainId, flags);
    return domain;
}

Domain::~Domain() = default;

void Domain::initDomain(uint32_t domainId_, uint32_t flags_)
{
    // A domain is not reference counted; it is its own owner.
    initRetained();
    domainId = domainId_;
    MemoryManager::domainStarted(domainId);
    // Must be set before the pool lists are made below, because newPoolList picks their memory by
    // kFlagHeapPool.
    flags = flags_;
    domainState = 0;
    // The level first: the manager's own line about its new domain then follows it.
    setLogLevel(kLogInfo);
    if (memoryManager)
        memoryManager->setDomain(this);
    autoreleasePool = newPoolList();
    // Both lists from the start: the drains swap them, so the domain's memory in use is the
    // same before and after any drain.
    spareAutoreleasePool = newPoolList();
    log("Domain.init, autorelease pool: %p\n", static_cast<void*>(autoreleasePool));
    routeViaHub = 0;
    hubWaitsForPeers = false;
    hubHolds = 0;
    maxEventsPerCycle = kDefaultMaxEventsPerCycle;
    connections = ArrayList::create(memoryManager, 0, kConnectionCapacity);
    liveConnections = ArrayList::create(memoryManager, 0, kConnectionCapacity);
    serviceDomains = ArrayList::create(memoryManager, 0, 4);
    objectMetas = HashMap::create(memoryManager, 0, kObjectMetaBuckets);
    lookupInt = Integer::create(memoryManager, 0, 0);
    eventHandler = nullptr;
    eventHandlerContext = nullptr;
    createDirectory();
    createNotificationManager();
    // The domain's own entity: (domainId, 0, 1, 1).
    addToDomain(0, 1, 1);
    fillFadeTables();
    domainState = 2;
}

ArrayList* Domain::newPoolList()
{
    return ArrayList::create((flags & kFlagHeapPool) ? nullptr : memoryManager, 0, kAutoreleasePoolCapacity);
}

// Counterpart of newPoolList. A list with a home manager is given up by reference count; one made
// with a null manager (kFlagHeapPool) has none and is destroyed outright.
void Domain::releaseList(ArrayList* list)
{
    if (!list)
        return;
    if (list->homeManager())
        list->release();
    else
        list->destroy();
}

void Domain::deInit()
{
    log("Domain.deInit, id: %d\n", int(domainId));
    clearARPool();
    // clearARPool makes one pass, so anything its releases autoreleased sits in the fresh list and
    // is counted here.
    if (getAutoreleasePoolSize() != 0)
        logWarning("Domain.deInit, auto release pool not empty!!\n");
    releaseAndClear(deferredInbound.event);
    releaseAndClear(heldUserMessages);
    releaseAndClear(connections);
    releaseAndClear(liveConnections);
    releaseAndClear(serviceDomains);
    releaseAndClear(lookupInt);
    releaseAndClear(logger);
    ArrayList* pool = autoreleasePool;
    // Cleared before the list goes, so that a late ar() finds no pool and logs an error instead of
    // writing into a list being released.
    autoreleasePool = nullptr;
    releaseList(pool);
    releaseList(spareAutoreleasePool);
    spareAutoreleasePool = nullptr;
    // Needs the id, so it comes before domainId is zeroed; pairs with domainStarted in initDomain.
    MemoryManager::domainEnded(domainId);
    domainId = 0;
    if (tCurrentDomain == this)
        tCurrentDomain = nullptr;
    Entity::deInit();
}

void Domain::destroy()
{
    // Copied out first: these members are gone once the destructor has run, yet the block still
    // has to be given back.
    MemoryManager* mm = memoryManager;
    MemoryManager* home = homeMemoryManager;
    const uint32_t size = uint32_t(blockSize);
    releaseForeignObjects();
    deInit();
    this->~Domain();
    if (home && mm)
        mm->free(size, this);
    else if (!home)
        ::free(this);
}

// --- thread binding ---

void Domain::setCurrentDomain(Domain* domain) { tCurrentDomain = domain; }

void Domain::clearCurrentDomain(Domain* domain)
{
    // A thread that has since been bound to another domain keeps that binding.
    if (tCurrentDomain == domain)
        tCurrentDomain = nullptr;
}

Domain* Domain::getCurrentDomain() { return tCurrentDomain; }

// --- autorelease pool ---

void Domain::ar(Object* obj)
{
    if (!obj || !autoreleasePool) {
        logError("***Domain.ar, this: %p pool: %p obj: %p\n", static_cast<void*>(this),
                 static_cast<void*>(autoreleasePool), static_cast<void*>(obj));
        return;
    }
    // The pool takes over the reference the caller gives up.
    const uint32_t index = autoreleasePool->size();
    // Writing at the index equal to the size appends. No retain is made, since releaseAll in
    // clearARPool later gives up this same reference.
    autoreleasePool->setUnretained(index, obj);
}

uint32_t Domain::getAutoreleasePoolSize() const { return autoreleasePool ? autoreleasePool->size() : 0; }

void Domain::clearARPool()
{
    if (!autoreleasePool || autoreleasePool->size() == 0)
        return;
    if (!(flags & kFlagHeapPool) && tCurrentDomain && tCurrentDomain->getMemoryManager() != memoryManager)
        logAt(kLogPanic, "MEM ERR, Domain.clearARPool, WRONG MEM MGR\n");
    // Objects released into the pool while the old list is emptied go into the new one.
    ArrayList* old = autoreleasePool;
    autoreleasePool = spareAutoreleasePool ? spareAutoreleasePool : newPoolList();
    // The spare is now the live pool. Left set, a drain nested in the releases below would take
    // the same list as both old and new.
    spareAutoreleasePool = nullptr;
    // Example with pool A and spare B: B becomes the pool while A is emptied. If a release in A
    // drains again, B is emptied in turn, a new list C becomes the pool and B the spare; back here
    // the spare slot is taken, so A is released.
    old->releaseAll();
    // Emptied, it serves the next drain, unless a drain reached from the releases above left a
    // spare already.
    if (!spareAutoreleasePool && old->size() == 0)
        spareAutoreleasePool = old;
    else
        releaseList(old);
}

// The mutex is not recursive: a thread that may already hold it must ask mutexHeldByThisThread
// first. Relaxed order is enough for the holder, because a thread only compares it with its own
// id, which no other thread stores.
bool Domain::takeMutex(bool wait)
{
    if (wait)
        mutex.lock();
    else if (!mutex.try_lock())
        return false;
    mutexHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void Domain::giveMutex()
{
    // Cleared before the unlock; afterwards it could wipe out the id the next holder has just
    // stored.
    mutexHolder.store(std::thread::id(), std::memory_order_relaxed);
    mutex.unlock();
}

bool Domain::drainAutoreleasePool()
{
    if (!takeMutex(false)) {
        poolDrained = false;
        return false;
    }
    clearARPool();
    if (memoryManager)
        memoryManager->drainMemoryQueues();
    poolDrained = true;
    giveMutex();
    return true;
}

void Domain::serviceStep()
{
    if (memoryManager)
        memoryManager->topUpPools();
    // Recurses into the domains listed here, so the lists must not form a loop: two domains
    // listing each other would never return.
    for (uint32_t i = 0; serviceDomains && i < serviceDomains->size(); ++i)
        if (auto* other = static_cast<Domain*>(serviceDomains->get(i)))
            other->serviceStep();
}

void Domain::setDomainState(uint32_t value)
{
    log("Domain.setDomainState, this: %p domain: %d value: %d\n", static_cast<void*>(this), int(domainId),
        int(value));
    domainState = value;
}

// --- class records ---

void Domain::releaseForeignObjects()
{
    // After this getObjectMeta finds nothing and addObjectMetas returns at once, as both check the
    // pointer.
    releaseAndClear(objectMetas);
    releaseAndClear(directory);
    releaseNotificationManager();
}

void Domain::addObjectMetas(ArrayList* metas)
{
    if (!metas || !objectMetas)
        return;
    for (uint32_t i = 0; i < metas->size(); ++i) {
        ObjectMeta* meta = ObjectMeta::cast(metas->get(i));
        if (!meta)
            continue;
        // Each record gets a key object of its own; lookupInt cannot serve, since the next lookup
        // changes its value.
        Integer* key = Integer::create(MM(), int32_t(meta->getDescribedTypeCode()));
        if (ObjectMeta* old = ObjectMeta::cast(objectMetas->get(key))) {
            log("Domain.addObjectMetas, domainID: %d, meta (%s) already exists for ObjectMeta: %s\n",
                int(domainId), old->getClassName(), meta->getClassName());
            log(".. tc key: %d\n", key->getValue());
        }
        // Set even when the code was already present; the lines above only report the duplicate.
        objectMetas->set(key, meta);
    }
}

ObjectMeta* Domain::getObjectMeta(uint32_t code)
{
    if (objectMetas && lookupInt) {
        // One Integer is reused so that a lookup allocates nothing. Codes above the int32_t range
        // turn negative, but addObjectMetas converts them the same way, so they still match.
        lookupInt->setValue(int32_t(code));
        if (Object* found = objectMetas->get(lookupInt))
            return static_cast<ObjectMeta*>(found);
    }
    outPrintf("Domain: no object meta for typeCode, dom: %d tc: ", int(domainId));
    ostrel_base::printTypeCode(code);
    outPrintf("\n");
    return nullptr;
}

// --- crossfade gains ---

void Domain::fillFadeTables()
{
    struct Tables {
        float out[kFadeTableSize];
        float in[kFadeTableSize];
        Tables()
        {
            for (uint32_t i = 0; i < kFadeTableSize; ++i) {
                // The squares of the two gains add up to 1. Entry 0 gives out 1 and in 0, entry
                // 500 gives about 0.707 for both, entry 999 gives out about 0.0016 and in almost
                // 1.
                const float c = cosf(float(i) * float(M_PI) / 1000.0f);
                out[i] = sqrtf(0.5f + 0.5f * c);
                in[i] = sqrtf(0.5f - 0.5f * c);
            }
        }
    };
    static const Tables tables; // made once, by the first domain, before any thread reads it
    fadeOutTable = tables.out;
    fadeInTable = tables.in;
}

float Domain::getFadeOutGain(float x) const
{
    // A negative or NaN position would index before the table: it counts as 0.
    if (!(x > 0.0f))
        x = 0.0f;
    // Position 0.5 gives p = 499.5, the mean of entries 499 and 500. Position 1 gives p = 999 with
    // f = 0, so the result is entry 999 alone, about 0.0016 and not quite 0.
    const float p = x * 999.0f;
    // Converting a float beyond the range of uint32_t is undefined, hence the cap before the cast.
    uint32_t i = p < 4.0e9f ? uint32_t(p) : 4000000000u;
    const float f = p - float(i);
    uint32_t next = i + 1;
    if (i > 999)
        i = 998;
    if (next > 999)
        next = 998;
    return float((1.0 - double(f)) * double(fadeOutTable[i]) + double(f) * double(fadeOutTable[next]));
}

float Domain::getFadeInGain(float x) const
{
    // Computed directly, not read from fadeInTable. x is not clamped: the gain is 1 at x = 1 and
    // falls back to 0 at x = 2.
    const float square = 0.5f - 0.5f * cosf(float(M_PI) * x);
    // Rounding residue near 0 and NaN both fail this negated test and give silence.
    if (!(square >= std::numeric_limits<float>::min()))
        return 0.0f;
    return sqrtf(square);
}

// --- logging ---

LogRing* Domain::ringForThisThread() const
{
    // A line from a thread that is not the domain's would be a second producer for the ring:
    // it goes to standard output as before.
    return tCurrentDomain == this ? logRing.load(std::memory_order_acquire) : nullptr;
}

bool Domain::logsThroughRing() const { return ringForThisThread() != nullptr; }

void Domain::logV(uint32_t level, const char* fmt, va_list args)
{
    if (LogRing* ring = ringForThisThread()) {
        va_list copy;
        // push consumes the copy, leaving args unread for domainLog when the ring answers kBusy.
        // Any other result ends the line here.
        va_copy(copy, args);
        const LogRing::Push result = ring->push(domainId, level, fmt, copy);
        va_end(copy);
        if (result != LogRing::Push::kBusy)
            return;
    }
    domainLog(domainId, level, fmt, args);
}

namespace {
void logFormatted(Domain* domain, uint32_t level, const char* fmt, ...) OSTREL_PRINTF(3, 4);
// Builds the va_list domainLog wants. It bypasses logV, so a line the ring has just refused is not
// offered to it again.
void logFormatted(Domain* domain, uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    domainLog(domain->getDomainId(), level, fmt, args);
    va_end(args);
}
} // namespace

void Domain::logClock(uint32_t level, int64_t seconds, bool utc, const char* strftimeFormat)
{
    if (!logsAt(level))
        return;
    if (LogRing* ring = ringForThisThread()) {
        if (ring->pushClock(domainId, level, seconds, utc, strftimeFormat) != LogRing::Push::kBusy)
            return;
    }
    char text[LogRing::kTextSize];
    LogRing::formatClock(seconds, utc, strftimeFormat, text, sizeof text);
    logFormatted(this, level, "%s\n", text);
}

void Domain::setLogger(Logger* newLogger) { assignRetained(logger, newLogger); }

void logInCurrentDomain(uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Only one branch runs, so args is consumed once and needs no copy.
    if (Domain* domain = Domain::getCurrentDomain())
        domain->logAtV(level, fmt, args);
    else
        logToStdout(level, fmt, args);
    va_end(args);
}

} // namespace ostrel_base
