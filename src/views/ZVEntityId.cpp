#include "views/ZVEntityId.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ostrel_views {

QByteArray zvEntityIdData(const ostrel_base::EntityId& id)
{
    const uint32_t parts[4] = {id.domain, id.scope, id.type, id.id};
    return QByteArray(reinterpret_cast<const char*>(parts), sizeof(parts));
}

std::optional<ostrel_base::EntityId> zvEntityIdFromData(const QByteArray& data)
{
    uint32_t parts[4];
    if (data.size() < qsizetype(sizeof(parts))) return std::nullopt;
    std::memcpy(parts, data.constData(), sizeof(parts));
    std::printf("ZMEntityId initWithData: %u %u %u %u\n", parts[0], parts[1], parts[2], parts[3]);
    std::fflush(stdout);
    if (!zvEntityIdDataFits(data)) return std::nullopt;
    return ostrel_base::EntityId{uint16_t(parts[0]), uint16_t(parts[1]), uint16_t(parts[2]), uint16_t(parts[3])};
}

bool zvEntityIdDataFits(const QByteArray& data)
{
    uint32_t parts[4];
    if (data.size() < qsizetype(sizeof(parts))) return false;
    std::memcpy(parts, data.constData(), sizeof(parts));
    for (uint32_t part : parts)
        if (part > UINT16_MAX) return false;
    return true;
}

} // namespace ostrel_views
