// ZVEntityId: the id of a model entity as the interface carries it: four unsigned 32-bit parts,
// domain, scope, type and id. Its 16-byte form (the parts in that order, in the machine's byte
// order) is what a module panel's name label puts on the pasteboard to move the module.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace ostrel_views {

struct ZVEntityId {
    uint32_t domain = 0;
    uint32_t scope = 0;
    uint32_t type = 0;
    uint32_t idNum = 0;

    // The 16 bytes of the id.
    QByteArray asData() const;
    // The id read from the first 16 bytes of the data (printed on standard output); none when
    // the data is shorter, so a truncated drag is refused instead of read past its end.
    static std::optional<ZVEntityId> fromData(const QByteArray& data);

    friend bool operator==(const ZVEntityId&, const ZVEntityId&) = default;
};

} // namespace ostrel_views
