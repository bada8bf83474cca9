#pragma once
// What every fuzz target needs: one memory manager and domain bound to the fuzzing thread,
// the class records of the streamable classes, and a log sink that swallows the (many) log
// lines damaged input produces.

#include "StreamTestClasses.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "engine/AllLayers.h"

#include <cstdio>

namespace ostrel_fuzz {

using namespace ostrel_base;

// The class records the stream readers may meet: the whole registrar table, so every
// streamable class of the system is fuzzed, then the stream test classes.
inline void registerFuzzClasses(Domain* domain)
{
    ostrel_model::installAllLayers();
    auto* registrar = ostrel_model::CadmoObjectRegistrar::create(domain->getMemoryManager());
    registrar->registerAll(0);
    domain->addObjectMetas(registrar->getMetas());
    ostrel_stream_test::registerStreamTestClasses(domain);
}

struct FuzzEnv {
    FuzzEnv()
    {
        if (FILE* devNull = fopen("/dev/null", "w"))
            setLogSink(devNull);
        mm = MemoryManager::create(1 << 20, false);
        domain = Domain::create(mm, 9, 0);
        Domain::setCurrentDomain(domain);
        registerFuzzClasses(domain);
        // Errors are the expected outcome here; formatting them only slows the search.
        domain->setLogLevel(kLogPanic + 1);
        domain->drainAutoreleasePool();
    }
    // At exit the domain and manager go, and with them every pool block, so the leak check
    // at exit sees only what escaped to the general heap.
    ~FuzzEnv()
    {
        Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    // Ends one input: everything it made is released.
    void drain() { domain->drainAutoreleasePool(); }

    MemoryManager* mm = nullptr;
    Domain* domain = nullptr;
};

inline FuzzEnv& env()
{
    static FuzzEnv instance;
    return instance;
}

} // namespace ostrel_fuzz
