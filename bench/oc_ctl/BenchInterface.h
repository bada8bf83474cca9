#pragma once
// The interface domain a controller benchmark runs in: every layer installed, a memory manager
// and a heap-pooled domain (number 9, the interface's) with its notification manager, current on
// this thread, and a main controller on it. What the benchmark builds on it (panels, batches)
// goes first: declare it after this, or reset it in the benchmark's own destructor.
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <cstddef>
#include <memory>

namespace ostrel_bench {

struct BenchInterface {
    explicit BenchInterface(size_t memoryBytes)
    {
        ostrel_model::installAllLayers();
        mm = ostrel_base::MemoryManager::create(memoryBytes, false);
        domain = ostrel_base::Domain::create(mm, 9, ostrel_base::Domain::kFlagHeapPool);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->createNotificationManager();
        main = std::make_unique<ostrel_oc_ctl::ZCMainCtlr>(domain);
    }
    ~BenchInterface()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        main.reset();
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    BenchInterface(const BenchInterface&) = delete;
    BenchInterface& operator=(const BenchInterface&) = delete;

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCMainCtlr> main;
};

} // namespace ostrel_bench
