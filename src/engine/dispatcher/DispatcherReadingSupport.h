#pragma once
// Small pieces the dispatcher's readers share: a guard that pops exactly the scope it pushed,
// and the clean-up of a scope whose read failed.
//
// Threads: the dispatcher's thread only (the scope stack and the directory are its own).

#include "base/Directory.h"
#include "base/Domain.h"
#include "base/Entity.h"

#include <cstdint>

namespace ostrel_model::reading {

// Pushes `scope` as the current scope and pops it when it goes out of scope: whoever pushes
// pops, whatever path the function leaves by.
class ScopeGuard {
public:
    ScopeGuard(ostrel_base::Domain* domain, int32_t scope) : domain(domain) { domain->pushScope(scope); }
    ~ScopeGuard() { domain->popScope(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    ostrel_base::Domain* domain;
};

// Takes every entity registered in `scope` out of the directory. A failed read leaves
// nothing there: no owner would ever release it, and nothing may reach it by id. A damaged
// record can name any type and id, so every type's counter is looked at, and id 0 too; this
// runs only when a read fails.
inline uint32_t releaseScope(ostrel_base::Domain* domain, int32_t scope)
{
    ostrel_base::Directory* directory = domain->getDirectory();
    if (!directory || scope <= 0)
        return 0;
    uint32_t removed = 0;
    for (uint32_t type = 0; type <= 0xFFFF; ++type) {
        const int32_t last = directory->getIdCounter(scope, uint16_t(type));
        for (int32_t id = 0; id <= last; ++id) {
            const ostrel_base::EntityId eid{uint16_t(domain->getDomainId()), uint16_t(scope), uint16_t(type),
                                            uint16_t(id)};
            if (ostrel_base::Entity* entity = directory->getEntity(eid)) {
                directory->removeEntity(entity);
                ++removed;
            }
        }
    }
    return removed;
}

} // namespace ostrel_model::reading
