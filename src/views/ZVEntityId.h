// The 16-byte form of a model entity's id that the interface puts on the pasteboard (a module
// panel's name label, to move the module): domain, scope, type and id as unsigned 32-bit numbers
// in that order, in the machine's byte order.
#pragma once

#include "base/EntityId.h"

#include <QByteArray>

#include <optional>

namespace ostrel_views {

QByteArray zvEntityIdData(const ostrel_base::EntityId& id);
// The id read from the first 16 bytes of the data (its four numbers printed on standard output);
// none when the data is shorter, so a truncated drag is refused instead of read past its end, or
// when a part is beyond what an entity's part can hold.
std::optional<ostrel_base::EntityId> zvEntityIdFromData(const QByteArray& data);
// Whether zvEntityIdFromData would answer an id, without printing: drop targets test a drag's
// data when it enters.
bool zvEntityIdDataFits(const QByteArray& data);

} // namespace ostrel_views
