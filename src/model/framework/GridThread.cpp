/*
 * Decides whether the calling thread may enter a module's pad-grid code, by comparing its current
 * domain with the module's, and counts and logs the calls that fail.
 */
#include "model/framework/GridThread.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/Object.h"

#include <atomic>

namespace ostrel_model {

namespace {

std::atomic<uint64_t> gridThreadViolationCount{0};

// Both ends of the range belong to it: 20 and 59 pass, 19 and 60 don't.
bool gridThreadIsEngineDomain(uint32_t id) { return id == 2 || (id >= 20 && id <= 59); }

} // namespace

bool isGridEntryThread(const ostrel_base::Object* module)
{
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    if (!current || !gridThreadIsEngineDomain(current->getDomainId()))
        return false;
    ostrel_base::Domain* home = module ? module->getDomain() : nullptr;
    // With a module in domain 21, a caller in domain 20 fails although both are engine domains.
    return !home || home == current;
}

void checkGridEntryThread(const ostrel_base::Object* module, const char* entry)
{
    if (isGridEntryThread(module))
        return;
    // Relaxed order is enough: the number is a plain tally and no other data depends on it.
    gridThreadViolationCount.fetch_add(1, std::memory_order_relaxed);
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    ostrel_base::logInCurrentDomain(ostrel_base::kLogError, "pad-grid entry %s off the engine thread (domain %d)\n",
                                    entry ? entry : "?", current ? int(current->getDomainId()) : -1);
}

uint64_t gridThreadViolations() { return gridThreadViolationCount.load(std::memory_order_relaxed); }

} // namespace ostrel_model
