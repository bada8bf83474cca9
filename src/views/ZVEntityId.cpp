/*
 * Converts entity ids to and from four 32-bit numbers and compares the wrapped value. Both readers
 * apply the same length and range checks, so zvEntityIdDataFits predicts what zvEntityIdFromData
 * accepts.
 */
#include "views/ZVEntityId.h"

#include "views/ZVViewManager.h"

#include <cstring>
#include <typeinfo>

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
    // Copied with memcpy because the byte array's pointer need not be aligned for uint32_t.
    std::memcpy(parts, data.constData(), sizeof(parts));
    // Read on every move-handle drag over a target: a debug line, not a line per drag for all.
    ZVViewManager::instance().debug("ZMEntityId initWithData: %u %u %u %u", parts[0], parts[1], parts[2], parts[3]);
    // A part of 65536 would be cut to 0 by the casts below and name another entity, so it is
    // refused.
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

std::optional<OZR_Z3A_ZMEntityId> OZR_Z3A_ZMEntityId::fromData(const QByteArray& data)
{
    const std::optional<ostrel_base::EntityId> id = zvEntityIdFromData(data);
    if (!id) return std::nullopt;
    return OZR_Z3A_ZMEntityId(*id);
}

bool OZR_Z3A_ZMEntityId::isEqual(const OZR_Z3A_ZMEntityId& other) const
{
    // typeid sees the dynamic type through the virtual destructor; testing both sides keeps the
    // comparison symmetric.
    return typeid(other) == typeid(OZR_Z3A_ZMEntityId) && typeid(*this) == typeid(OZR_Z3A_ZMEntityId) &&
           id_ == other.id_;
}

} // namespace ostrel_views
