#pragma once
// Root of every model, event, container and stream class.
//
// Threads: an object belongs to one domain at a time and is touched only by that domain's
// thread; its reference count is deliberately not atomic. Objects cross to another domain
// only inside events (the queue hand-off orders the accesses) or by an explicit hand-over
// (setDomainDeep) while the sender no longer uses them.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

namespace ostrel_base {

class Domain;
class MemoryManager;
class ObjectInputStream;
class ObjectMeta;
class ObjectOutputStream;
class Visitor;

// Four-character type code, first character in the most significant byte: "obj " = 0x6F626A20.
constexpr uint32_t fourCC(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

constexpr uint32_t roundUp16(uint32_t size) { return (size + 15u) & ~15u; }

// Log levels (see Log.h for the line formats).
enum LogLevel : uint32_t {
    kLogTrace = 1,
    kLogPlain = 2,
    kLogInfo = 3,
    kLogWarning = 4,
    kLogError = 5,
    kLogUserWarning = 6,
    kLogUserError = 7,
    kLogPanic = 8,
};

#define OSTREL_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

class Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("obj ");

    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // --- the operation table, in the order every class keeps ---
    virtual ObjectMeta* getObjectMeta();
    virtual void initFromStream(ObjectInputStream* in, uint32_t refNum);
    virtual void writeReferencedObjects(ObjectOutputStream* out);
    virtual void writeToStream(ObjectOutputStream* out);
    virtual uint32_t localStreamSize();
    virtual uint32_t streamSize();
    virtual uint32_t totalStreamSize();
    virtual uint32_t getStreamVersion();
    virtual MemoryManager* MM();
    virtual MemoryManager* getMemoryManager();
    virtual void setDomain(Object* domain);
    virtual void traverse(Visitor* visitor, void* arg);
    virtual void clearMemoryManager();
    virtual uint32_t getTypeCode() const;
    virtual void init(uint32_t autorelease);
    virtual void initAutoreleased();
    virtual void initRetained();
    virtual void deInit();
    virtual Object* clone();
    virtual Object* cloneWithMemoryManager(MemoryManager* mm);
    virtual Object* shallowCopy();
    virtual Object* deepCopy();
    virtual void retain();
    virtual void release();
    virtual void autorelease();
    virtual void destroy();
    virtual bool equals(Object* other);
    virtual uint64_t hash();
    virtual void setProperty(uint32_t propertyId, Object* value);
    virtual int32_t compareTo(Object* other);
    virtual void printTypeCode();
    virtual void print();

    // --- creation ---
    // A zeroed block of `size` bytes from `mm`, or from the general heap without a manager.
    static void* newInPool(uint32_t size, MemoryManager* mm);
    static void setMemoryManager(Object* obj, MemoryManager* mm, uint32_t size);

    // Block, constructor and memory manager, but no init: class create functions call one
    // of the init operations afterwards.
    template <class T, class... Args>
    static T* construct(MemoryManager* mm, Args&&... args)
    {
        void* mem = newInPool(uint32_t(sizeof(T)), mm);
        if (!mem)
            return nullptr;
        T* obj = new (mem) T(static_cast<Args&&>(args)...);
        setMemoryManager(obj, mm, uint32_t(sizeof(T)));
        return obj;
    }

    // --- ownership and domain ---
    Domain* getDomain() const;
    uint32_t getDomainId() const;
    uint32_t getHomeDomainId() const;
    MemoryManager* ownerManager() const { return memoryManager; }
    MemoryManager* homeManager() const { return homeMemoryManager; }
    uint32_t getRefCount() const { return refCount; }
    uint32_t getBlockSize() const { return uint32_t(blockSize); }

    void setLogLevel(uint32_t level) { logLevel = level; }
    uint32_t getLogLevel() const { return logLevel; }
    uint32_t getDomainLogLevel() const;
    uintptr_t getUserWord() const { return visitMark; }
    void setUserWord(uintptr_t word) { visitMark = word; }

    void setDomainDeep(Object* domain);
    void clearMemoryManagerDeep(void* arg);
    void checkDomainDeep(uint32_t domainId);

    // --- logging (levels 2, 3, 4, 5 and 8; Log.h holds the line formats) ---
    void log(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    void logInfo(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    void logWarning(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    void logError(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    void panic(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    void logTime(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    // Writes the message at level 5 (whatever the domain's level) when `code` is not 0.
    int32_t check(int32_t code, const char* fmt, ...) OSTREL_PRINTF(3, 4);
    void logAt(uint32_t level, const char* fmt, ...) OSTREL_PRINTF(3, 4);
    void logAtV(uint32_t level, const char* fmt, va_list args);
    bool logsAt(uint32_t level) const;

    static void dumpMemory(const void* address, uint32_t length);

protected:
    void walkDeep(void (*function)(Visitor*, Object*, Object*), Object* argument);
    // Logs the type code after a message, as the unsupported-operation reports do.
    void reportUnsupported(const char* message, uint32_t level);
    // The end of release: deInit, destruction and the block back to `mm`.
    void freeNow(MemoryManager* mm);

    uint32_t logLevel = 0;
    uint32_t typeCode = 0;
    uint32_t refCount = 0;
    uint64_t blockSize = 0;
    MemoryManager* memoryManager = nullptr;
    MemoryManager* homeMemoryManager = nullptr;
    uintptr_t visitMark = 0;

    friend class MemoryManager;
};

// The one create path: block, constructor, manager, then `initAutoreleased`, so a new object
// belongs to its domain's autorelease pool until somebody retains it.
template <class T, class... Args>
T* create(MemoryManager* mm, Args&&... args)
{
    T* obj = Object::construct<T>(mm, static_cast<Args&&>(args)...);
    if (obj)
        obj->initAutoreleased();
    return obj;
}

// Down-cast by type code. A mismatch prints "<className>: illegal cast!" and yields null;
// a null argument yields null quietly.
Object* castByTypeCode(Object* obj, const char* className, const uint32_t* codes, size_t codeCount);

template <class T>
T* objectCast(Object* obj)
{
    const uint32_t code = T::kTypeCode;
    return static_cast<T*>(castByTypeCode(obj, T::kClassName, &code, 1));
}

template <class T, size_t N>
T* objectCastAny(Object* obj, const uint32_t (&codes)[N])
{
    return static_cast<T*>(castByTypeCode(obj, T::kClassName, codes, N));
}

// Prints the four characters of a code, first character first.
void printTypeCode(uint32_t code);
// The four characters of a type code as text for a log message (a zero byte shows as '.'),
// so a line that names a class is one log call and ends where the logger ends it.
struct TypeCodeText {
    char text[5];
};
TypeCodeText typeCodeText(uint32_t code);
// Prints the four bytes of a word lowest byte first, '.' for an unprintable byte.
void printChars(uint32_t word);

// Retains `incoming` and releases `current`, in that order, so assigning an object to the
// slot that already holds it is safe.
template <class T>
void assignRetained(T*& slot, T* incoming)
{
    if (incoming)
        incoming->retain();
    if (slot)
        slot->release();
    slot = incoming;
}

template <class T>
void releaseAndClear(T*& slot)
{
    if (slot) {
        T* old = slot;
        slot = nullptr;
        old->release();
    }
}

// `obj` with one more reference, for a holder that keeps it; null stays null.
template <class T>
T* retainedOrNull(T* obj)
{
    if (obj)
        obj->retain();
    return obj;
}

// A clone of a held object, or null.
inline Object* cloneOrNull(Object* obj) { return obj ? obj->clone() : nullptr; }

// What writing a held object and everything it refers to takes; 0 for null.
inline uint32_t totalStreamSizeOf(Object* obj) { return obj ? obj->totalStreamSize() : 0; }

// The Allocator is the thin base of classes that own further memory; in streams it begins
// every subclass's data with a segment of its own.
class Allocator : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("Allc");
    static constexpr const char* kClassName = "Allocator";

    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
};

} // namespace ostrel_base
