/*
 * Gives objects their common base: reference counting and freeing, binding to a memory manager and
 * its domain, deep graph walks, logging, and defaults for streaming, copying and comparing that
 * subclasses override. An object holds two managers: the current one, which setDomain and
 * clearMemoryManager change, and the home one, whose domain id goes along when the block is given
 * back. setMemoryManager has to run before init, because init looks at the home manager to choose
 * the first reference. The last release leads through freeNow to deInit, the destructor and the
 * manager. Allocator adds an empty stream segment of its own.
 */
#include "base/Object.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace ostrel_base {

namespace {

// Both ends belong to the range: 60 and 99 count, 59 and 100 do not. Object::MM uses it to choose
// how loudly to report a domain mismatch.
bool isInterfaceDomain(uint32_t id) { return id >= 60 && id <= 99; }

void setDomainProc(Visitor*, Object* obj, Object* domain) { obj->setDomain(domain); }
void clearManagerProc(Visitor*, Object* obj, Object*) { obj->clearMemoryManager(); }

// Freeing an object releases what it holds, which may free those in turn: a chain of lists
// inside lists recurses once per level. Past kMaxNestedFrees levels on one thread, a freed
// object waits instead (linked through its user word, which a dying object no longer needs)
// and the outermost free works through the waiting ones, so the stack stays bounded however
// deep the graph. Graphs of ordinary depth are freed exactly in the nested order.
constexpr uint32_t kMaxNestedFrees = 256;
// Both are per thread, so release needs no lock for them. The waiting objects form a stack: the
// one parked last is freed first.
thread_local uint32_t tNestedFrees = 0;
thread_local Object* tWaitingFrees = nullptr;

// The domain id a checkDomainDeep walk expects; walks never nest.
thread_local uint32_t tExpectedDomainId = 0;

// Reports a mismatch and lets the walk go on, so one check lists the strays it meets instead of
// stopping at the first.
void checkDomainProc(Visitor*, Object* obj, Object*)
{
    if (obj->getDomainId() == tExpectedDomainId)
        return;
    outPrintf("ERROR! CheckDomainProc, dom id mismatch, obj: %p dom: %d home dom: %d tc: ",
              static_cast<void*>(obj), int(obj->getDomainId()), int(obj->getHomeDomainId()));
    printTypeCode(obj->getTypeCode());
    outPrintf("\n");
}

} // namespace

Object::~Object() = default;

// --- creation ---

void* Object::newInPool(uint32_t size, MemoryManager* mm)
{
    if (mm)
        return mm->alloc(size);
    return calloc(1, size);
}

// The rounded size is what freeNow later hands back to the manager: a request of 40 bytes is
// recorded as 48. Without a manager the block came from calloc, and the plain size is kept.
void Object::setMemoryManager(Object* obj, MemoryManager* mm, uint32_t size)
{
    obj->memoryManager = mm;
    obj->homeMemoryManager = mm;
    obj->blockSize = mm ? roundUp16(size) : size;
}

// --- streaming: the base class has no data of its own beyond the record header ---

void Object::initFromStream(ObjectInputStream*, uint32_t) { init(1); }
void Object::writeReferencedObjects(ObjectOutputStream*) {}
void Object::writeToStream(ObjectOutputStream*) {}
uint32_t Object::localStreamSize() { return 0; }
// The 16 bytes are the record header. Subclasses add their segment on top: an EventSubscription
// has a segment of 36 bytes, so its streamSize is 16 + 36 = 52.
uint32_t Object::streamSize() { return 16; }
uint32_t Object::totalStreamSize() { return streamSize(); }
uint32_t Object::getStreamVersion() { return 1; }

ObjectMeta* Object::getObjectMeta()
{
    Domain* domain = getDomain();
    return domain ? domain->getObjectMeta(getTypeCode()) : nullptr;
}

// --- memory managers and domains ---

MemoryManager* Object::MM()
{
    // On a thread that runs another domain, the result is that domain's manager, not the object's
    // own; the mismatch changes nothing but the log. Ours 60 on thread 70 logs plainly, ours 5 on
    // thread 70 logs a panic, ours 5 on thread 6 logs nothing, and all three return the thread's
    // manager.
    Domain* current = Domain::getCurrentDomain();
    if (!current || !memoryManager || memoryManager == current->getMemoryManager())
        return memoryManager;
    const uint32_t ours = memoryManager->getDomainId();
    const uint32_t thread = current->getDomainId();
    if (isInterfaceDomain(ours) && isInterfaceDomain(thread))
        logAt(kLogPlain, "Object.MM() UI DOM MISMATCH ours: %d thread: %d\n", int(ours), int(thread));
    else if (isInterfaceDomain(ours) != isInterfaceDomain(thread))
        logAt(kLogPanic, "Object.MM() UI WRONG DOM ours: %d thread: %d\n", int(ours), int(thread));
    return current->getMemoryManager();
}

MemoryManager* Object::getMemoryManager() { return MM(); }

void Object::setDomain(Object* domain)
{
    // An object without a home manager came from the heap and stays unbound. The home manager is
    // left alone, so freeNow can still name the domain the block came from.
    if (homeMemoryManager && domain)
        memoryManager = domain->MM();
}

// Afterwards getDomain is null, getDomainId is 0 and a last release logs instead of freeing, since
// MM has nothing to return. The home manager remains.
void Object::clearMemoryManager() { memoryManager = nullptr; }

Domain* Object::getDomain() const { return memoryManager ? memoryManager->getDomain() : nullptr; }
uint32_t Object::getDomainId() const { return memoryManager ? memoryManager->getDomainId() : 0; }
uint32_t Object::getHomeDomainId() const
{
    return homeMemoryManager ? homeMemoryManager->getDomainId() : 0;
}

uint32_t Object::getDomainLogLevel() const
{
    Domain* domain = getDomain();
    return domain ? domain->getLogLevel() : unboundLogLevel();
}

// Walks the graph with `function`, then once more with a plain visitor to clear the marks
// the first walk left.
void Object::walkDeep(void (*function)(Visitor*, Object*, Object*), Object* argument)
{
    // Fetched before the first walk, because clearManagerProc may null this object's own manager
    // and the second visitor still needs one.
    MemoryManager* mm = MM();
    FunctionVisitor* visitor = FunctionVisitor::create(mm, function, argument);
    traverse(visitor, nullptr);
    traverse(Visitor::create(mm), nullptr);
}

void Object::setDomainDeep(Object* domain) { walkDeep(setDomainProc, domain); }

void Object::clearMemoryManagerDeep(void*) { walkDeep(clearManagerProc, nullptr); }

void Object::checkDomainDeep(uint32_t domainId)
{
    // Must be set before the walk starts: the callback's argument is an Object pointer, so the
    // expected id reaches checkDomainProc through this variable.
    tExpectedDomainId = domainId;
    walkDeep(checkDomainProc, nullptr);
}

void Object::traverse(Visitor*, void*)
{
    logAt(kLogError, "Object does not implement traverse! tc: %s\n", typeCodeText(getTypeCode()).text);
}

// --- life cycle ---

uint32_t Object::getTypeCode() const
{
    const_cast<Object*>(this)->logAt(kLogError, "Object.getTypeCode(), subclass should implement!\n");
    return kTypeCode;
}

void Object::init(uint32_t autoreleaseIt)
{
    // A non-zero count here means init ran on an object already in use. That is reported only; the
    // count is still reset below.
    if (refCount != 0 && homeMemoryManager) {
        outPrintf("\nERR: Object.init, pre-exising ref count: %d this: %p\n", int(refCount),
                  static_cast<void*>(this));
        printTypeCode();
        outPrintf("\n");
    }
    visitMark = 0;
    typeCode = getTypeCode();
    logLevel = 0;
    refCount = 0;
    // An object without a home manager, or a manager that is its own home, starts with one
    // reference and skips the autorelease, whatever the argument says.
    if (!homeMemoryManager || homeMemoryManager == static_cast<Object*>(this)) {
        refCount = 1;
        return;
    }
    // Exactly 1 asks for autorelease. With 0, or another value, the caller owns the single
    // reference and must release it.
    if (autoreleaseIt == 1) {
        refCount = 1;
        autorelease();
    } else {
        retain();
    }
}

void Object::initAutoreleased() { init(1); }

void Object::initRetained()
{
    typeCode = getTypeCode();
    logLevel = 0;
    refCount = 1;
}

// Leaves the object without managers, so a subclass override that still needs them has to do its
// own work before calling this one.
void Object::deInit()
{
    refCount = 0;
    memoryManager = nullptr;
    homeMemoryManager = nullptr;
}

void Object::retain() { ++refCount; }

void Object::release()
{
    // Returning here keeps the count from wrapping below zero and the object from being freed a
    // second time.
    if (refCount == 0) {
        logAt(kLogError, "Object.release, refCount is zero! this: %p, tc: %s\n", static_cast<void*>(this),
              typeCodeText(getTypeCode()).text);
        return;
    }
    if (--refCount != 0)
        return;
    MemoryManager* mm = MM();
    if (!mm) {
        // Heap objects end with destroy; nothing to give back here.
        logAt(kLogPlain, "MEM ERR : Object.release, no pthread mem mgr\n");
        return;
    }
    // In a chain of 1000 objects, where each deInit releases the next, the first 256 are freed
    // nested. The 257th finds the counter at 256 and is parked; its memory stays valid until the
    // outermost release reaches it.
    if (tNestedFrees >= kMaxNestedFrees) {
        setUserWord(reinterpret_cast<uintptr_t>(tWaitingFrees));
        tWaitingFrees = this;
        return;
    }
    ++tNestedFrees;
    freeNow(mm);
    // The counter stays at 1 during the loop, so releases made inside it run at 2 or more and
    // cannot start a loop of their own. They may park further objects, which this loop then picks
    // up.
    if (tNestedFrees == 1) {
        while (Object* waiting = tWaitingFrees) {
            // Unlink first: freeNow destroys the user word that holds the link, and may push new
            // objects onto the list.
            tWaitingFrees = reinterpret_cast<Object*>(waiting->getUserWord());
            waiting->freeNow(waiting->MM());
        }
    }
    --tNestedFrees;
}

void Object::freeNow(MemoryManager* mm)
{
    // Home manager, size and home domain id are all read before deInit, which clears the managers.
    // For the same reason the manager that takes the block comes in as a parameter.
    MemoryManager* home = homeMemoryManager;
    const uint32_t size = uint32_t(blockSize);
    if (size == 0) {
        logAt(kLogPlain, "_* (%d,%d) DEINIT: %p size: %d tc: %s\n", int(getDomainId()),
              int(getHomeDomainId()), static_cast<void*>(this), int(size), typeCodeText(getTypeCode()).text);
    }
    const uint32_t homeDomainId = home ? home->getDomainId() : 0;
    deInit();
    this->~Object();
    mm->freeFromDomain(size, this, homeDomainId);
}

void Object::autorelease()
{
    // The running thread's domain comes first and the object's own domain is the fallback. With
    // neither, the error is logged and the reference stays held.
    Domain* domain = Domain::getCurrentDomain();
    if (!domain)
        domain = getDomain();
    if (domain) {
        domain->ar(this);
        return;
    }
    logAt(kLogError, "Object.autorelease, no domain for this: %p tc: %s\n", static_cast<void*>(this),
          typeCodeText(getTypeCode()).text);
}

void Object::destroy()
{
    // The counterpart of newInPool without a manager: such blocks came from calloc and go back
    // with free. An object with a home manager is refused untouched, as its block belongs to that
    // manager.
    if (homeMemoryManager) {
        logAt(kLogError, "Object.delete, mem mgr not null!\n");
        return;
    }
    deInit();
    this->~Object();
    ::free(this);
}

// --- copies ---

void Object::reportUnsupported(const char* message, uint32_t level)
{
    // Passed through "%s" so that a percent sign in the message is not taken for a format. The
    // level can suppress the message, but the type code below is printed regardless.
    logAt(level, "%s", message);
    printTypeCode();
    outPrintf("\n");
}

Object* Object::clone()
{
    reportUnsupported("Clone not supported for this object!\n", kLogError);
    return nullptr;
}

Object* Object::cloneWithMemoryManager(MemoryManager*)
{
    reportUnsupported("Clone (w/ memMgr) not supported for this object!\n", kLogError);
    return nullptr;
}

Object* Object::shallowCopy()
{
    logAt(kLogError, "shallowCopy not supported for this object!\n");
    return nullptr;
}

Object* Object::deepCopy()
{
    logAt(kLogError, "deepCopy not supported for this object!\n");
    return nullptr;
}

// --- comparison and printing ---

bool Object::equals(Object* other) { return other == this; }
// Identity, in line with equals above. A subclass that compares by content has to override both,
// as EventSubscription does, or equal objects would land in different hash buckets.
uint64_t Object::hash() { return uint64_t(reinterpret_cast<uintptr_t>(this)); }
void Object::setProperty(uint32_t, Object*) {}

int32_t Object::compareTo(Object*)
{
    reportUnsupported("Object.compareTo, not implemented!\n", kLogWarning);
    return 0;
}

void Object::printTypeCode() { ostrel_base::printTypeCode(getTypeCode()); }

void Object::print()
{
    outPrintf("Object[");
    printTypeCode();
    outPrintf("]");
}

// --- logging ---

bool Object::logsAt(uint32_t level) const
{
    Domain* domain = getDomain();
    // The domain's level is a threshold: at 3, messages of level 3 and 4 pass and 2 is dropped.
    return (domain ? domain->getLogLevel() : unboundLogLevel()) <= level;
}

void Object::logAtV(uint32_t level, const char* fmt, va_list args)
{
    // The filter uses the level of the object's own domain, even when the line is then written
    // through the running thread's domain.
    if (!logsAt(level))
        return;
    Domain* domain = getDomain();
    // An object made in another domain and handed over (a session the dispatcher built, now
    // rendered by the engine) logs through the ring of the domain whose thread runs it: its
    // home domain would have it print on the render thread.
    if (Domain* current = Domain::getCurrentDomain(); current && current != domain && current->logsThroughRing())
        domain = current;
    if (domain)
        domain->logV(level, fmt, args);
    else
        domainLog(0, level, fmt, args);
}

void Object::logAt(uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    logAtV(level, fmt, args);
    va_end(args);
}

// A macro, because va_start has to appear in the variadic function itself and name its last fixed
// parameter, here fmt.
#define OSTREL_LOG_AT(level)            \
    va_list args;                       \
    va_start(args, fmt);                \
    logAtV(level, fmt, args);           \
    va_end(args)

void Object::log(const char* fmt, ...) { OSTREL_LOG_AT(kLogPlain); }
void Object::logInfo(const char* fmt, ...) { OSTREL_LOG_AT(kLogInfo); }
void Object::logWarning(const char* fmt, ...) { OSTREL_LOG_AT(kLogWarning); }
void Object::logError(const char* fmt, ...) { OSTREL_LOG_AT(kLogError); }
void Object::panic(const char* fmt, ...) { OSTREL_LOG_AT(kLogPanic); }

#undef OSTREL_LOG_AT

namespace {
void printTimeMark()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    char when[32];
    strftime(when, sizeof when, "%d%b%y-%H:%M:%S", &local);
    // Microseconds within the second, shown as milliseconds: 250000 prints as 250.00.
    outPrintf("TIME: %s %10.2f\n", when, double(tv.tv_usec) * 0.001);
}

// Wraps variadic arguments into the va_list that logV takes.
void logThrough(Domain* domain, const char* fmt, ...) OSTREL_PRINTF(2, 3);
void logThrough(Domain* domain, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    domain->logV(kLogError, fmt, args);
    va_end(args);
}
} // namespace

void Object::logTime(const char* fmt, ...)
{
    // Tested before the time mark, so a suppressed message does not leave a lone TIME line behind.
    if (!logsAt(kLogPlain))
        return;
    // A domain on a log ring stamps the line itself and must not print here.
    Domain* domain = getDomain();
    if (!(domain && domain->logsThroughRing()))
        printTimeMark();
    va_list args;
    va_start(args, fmt);
    logAtV(kLogPlain, fmt, args);
    va_end(args);
}

int32_t Object::check(int32_t code, const char* fmt, ...)
{
    if (code == 0)
        return 0;
    va_list args;
    va_start(args, fmt);
    // A failed check is always reported, whatever the domain's level.
    if (Domain* domain = getDomain())
        domain->logV(kLogError, fmt, args);
    else
        domainLog(0, kLogError, fmt, args);
    va_end(args);
    // The code takes the same route as its message; printed directly while the message waits in a
    // ring, it could appear ahead of it.
    Domain* domain = getDomain();
    if (domain && domain->logsThroughRing())
        logThrough(domain, "ERR (CHK) %d \n", int(code)); // the code follows its message
    else
        outPrintf("ERR (CHK) %d \n", int(code));
    return code;
}

void Object::dumpMemory(const void* address, uint32_t length)
{
    const uint32_t rounded = roundUp16(length);
    outPrintf("dump mem at : %p for %d (%d) bytes\n", address, int(length), int(rounded));
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    // Only the bytes asked for are read; a short last row is padded with zeros.
    for (uint32_t row = 0; row < rounded; row += 16) {
        uint8_t cells[16] = {};
        // For a length of 20, rounded is 32: the first row copies 16 bytes, the second copies 4
        // and leaves 12 zeros. A length of 0 prints no rows.
        const uint32_t n = length - row < 16 ? length - row : 16;
        memcpy(cells, bytes + row, n);
        int32_t words[4];
        memcpy(words, cells, sizeof words);
        outPrintf("%12d %12d %12d %12d", words[0], words[1], words[2], words[3]);
        outPrintf("   |");
        for (int w = 0; w < 4; ++w) {
            uint32_t word;
            memcpy(&word, cells + 4 * w, 4);
            printChars(word);
        }
        outPrintf("|\n");
    }
    outPrintf("\n");
}

// --- free functions ---

Object* castByTypeCode(Object* obj, const char* className, const uint32_t* codes, size_t codeCount)
{
    if (!obj)
        return nullptr;
    // Compares the exact type code, so an object of a derived class passes only when its own code
    // is in the list too. Null passes through silently, while a mismatch is printed and also gives
    // null.
    const uint32_t code = obj->getTypeCode();
    for (size_t i = 0; i < codeCount; ++i)
        if (codes[i] == code)
            return obj;
    outPrintf("%s: illegal cast!\n", className);
    return nullptr;
}

void printTypeCode(uint32_t code)
{
    // Highest byte first: 0x65737562 prints as esub.
    outPrintf("%c%c%c%c", char(code >> 24), char(code >> 16), char(code >> 8), char(code));
}

TypeCodeText typeCodeText(uint32_t code)
{
    TypeCodeText out{};
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (24 - 8 * i));
        // A zero byte would end the string early, so it becomes a dot: 0x65730000 gives "es..".
        out.text[i] = c ? c : '.';
    }
    return out;
}

void printChars(uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, the reverse of printTypeCode, which on a little-endian machine is the
        // order in memory: 0x65737562 prints as buse. The unsigned char keeps the argument within
        // the range isprint accepts.
        const unsigned char c = (word >> (8 * i)) & 0xFF;
        outPrintf("%c", isprint(c) ? c : '.');
    }
}

// --- Allocator ---

uint32_t Allocator::localStreamSize() { return 8; }
// 16 for the record header plus 8 for this level's segment header makes 24.
uint32_t Allocator::streamSize() { return Object::streamSize() + 8; }
void Allocator::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

// Every Allocator subclass begins its stream data with a segment of its own (empty here).
void Allocator::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // Base level first, then this level's segment, in the order writeToStream puts them out; a
    // subclass reads its own data after this call.
    Object::initFromStream(in, refNum);
    in->nextSegment();
}

void Allocator::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // This level's own size: a subclass's localStreamSize describes the subclass's segment.
    if (!out->writesCompactRecords())
        out->writeSegmentHeader(this, Allocator::localStreamSize());
}

} // namespace ostrel_base
