#include "views/ZVEntityId.h"

#include <cstdio>
#include <cstring>

namespace ostrel_views {

QByteArray ZVEntityId::asData() const
{
    const uint32_t parts[4] = {domain, scope, type, idNum};
    return QByteArray(reinterpret_cast<const char*>(parts), sizeof(parts));
}

std::optional<ZVEntityId> ZVEntityId::fromData(const QByteArray& data)
{
    uint32_t parts[4];
    if (data.size() < qsizetype(sizeof(parts))) return std::nullopt;
    std::memcpy(parts, data.constData(), sizeof(parts));
    std::printf("ZMEntityId initWithData: %u %u %u %u\n", parts[0], parts[1], parts[2], parts[3]);
    std::fflush(stdout);
    return ZVEntityId{parts[0], parts[1], parts[2], parts[3]};
}

} // namespace ostrel_views
