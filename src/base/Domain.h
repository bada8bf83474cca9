#pragma once
// A domain: a thread of control with its own memory manager, autorelease pool and class
// records. Three exist in the application: the interface (9), the dispatcher (1) and the
// audio engine (2).
//
// Threads: a domain is bound to the thread that runs its cycle (setCurrentDomain) and its
// objects are touched only there. drainAutoreleasePool only try-locks the mutex, so the
// engine's thread never waits for a connection change made elsewhere.

#include "base/Object.h"

#include <mutex>

namespace ostrel_base {

class ArrayList;
class HashMap;
class Integer;
class Logger;

class Domain : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("dom ");
    static constexpr const char* kClassName = "Domain";
    static constexpr uint32_t kAutoreleasePoolCapacity = 1024;
    // flags bit 0: the autorelease pool's list lives on the general heap and the pool's
    // memory-manager check is skipped (the dispatcher and the interface pass it).
    static constexpr uint32_t kFlagHeapPool = 1;
    static constexpr uint32_t kObjectMetaBuckets = 199;

    // Makes a domain from its own memory manager and tells the manager its domain.
    static Domain* create(MemoryManager* mm, uint32_t domainId, uint32_t flags);
    ~Domain() override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    virtual void initDomain(uint32_t domainId, uint32_t flags);
    void deInit() override;
    MemoryManager* MM() override { return memoryManager; }
    MemoryManager* getMemoryManager() override { return memoryManager; }
    void retain() override {}
    void release() override {}
    // Domains live until their owner ends them with `destroy`.
    void destroy() override;

    uint32_t getDomainId() const { return domainId; }

    // Thread binding (one thread-specific slot per thread).
    static void setCurrentDomain(Domain* domain);
    static void clearCurrentDomain(Domain* domain);
    static Domain* getCurrentDomain();

    // Autorelease pool: holds one reference per entry until the end of the cycle.
    void ar(Object* obj);
    virtual void clearARPool();
    void drainAutoreleasePool();
    uint32_t getAutoreleasePoolSize() const;

    virtual void serviceStep();
    // Releases what the domain shares with others (the class-record table).
    virtual void releaseForeignObjects();

    // Class records by type code.
    void addObjectMetas(ArrayList* metas);
    ObjectMeta* getObjectMeta(uint32_t typeCode);
    using Object::getObjectMeta;

    // One log line of this domain at `level`.
    void logV(uint32_t level, const char* fmt, va_list args);

    Logger* getLogger() const { return logger; }
    void setLogger(Logger* newLogger);

    std::mutex& getMutex() { return mutex; }

protected:
    Domain() = default;
    friend class Object;

    uint32_t domainId = 0;
    uint32_t domainState = 0;
    uint32_t flags = 0;
    std::mutex mutex;
    ArrayList* autoreleasePool = nullptr;
    HashMap* objectMetas = nullptr;
    Integer* lookupInt = nullptr;
    Logger* logger = nullptr;

private:
    ArrayList* newPoolList();
    static void releaseList(ArrayList* list);
};

} // namespace ostrel_base
