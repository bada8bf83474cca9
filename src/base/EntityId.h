#pragma once
// The four-part address of an entity: domain, scope, type and id.
//
// Threads: a plain value, copied freely between threads and domains.

#include <cstdint>
#include <cstdio>

namespace ostrel_base {

struct EntityId {
    uint16_t domain = 0;
    uint16_t scope = 0;
    uint16_t type = 0;
    uint16_t id = 0;

    bool operator==(const EntityId& o) const
    {
        return domain == o.domain && scope == o.scope && type == o.type && id == o.id;
    }
    bool operator!=(const EntityId& o) const { return !(*this == o); }

    // The one-number form a sender's reference uses.
    uint32_t toNumber() const
    {
        return uint32_t(domain) * 1000000u + uint32_t(scope) * 100000u + uint32_t(type) * 10000u +
               uint32_t(id);
    }

    // "domain.scope.type.id" into `out` (at most `size` bytes, terminated); returns `out`.
    char* format(char* out, size_t size) const
    {
        if (out && size > 0)
            snprintf(out, size, "%u.%u.%u.%u", unsigned(domain), unsigned(scope), unsigned(type),
                     unsigned(id));
        return out;
    }
};

// Room for the longest formatted id, "65535.65535.65535.65535" and its terminator.
constexpr size_t kEntityIdTextSize = 24;

} // namespace ostrel_base
