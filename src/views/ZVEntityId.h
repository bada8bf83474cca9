// The 16-byte form of a model entity's id that the interface puts on the pasteboard (a module
// panel's name label, to move the module): domain, scope, type and id as unsigned 32-bit numbers
// in that order, in the machine's byte order. And OZR_Z3A_ZMEntityId, the immutable value that
// carries an entity id through interface code (maps, pasteboards, arguments).
#pragma once

#include "base/EntityId.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace ostrel_views {

QByteArray zvEntityIdData(const ostrel_base::EntityId& id);
// The id read from the first 16 bytes of the data (its four numbers logged at debug level);
// none when the data is shorter, so a truncated drag is refused instead of read past its end, or
// when a part is beyond what an entity's part can hold.
std::optional<ostrel_base::EntityId> zvEntityIdFromData(const QByteArray& data);
// Whether zvEntityIdFromData would answer an id, without logging: drop targets test a drag's
// data when it enters.
bool zvEntityIdDataFits(const QByteArray& data);

// Main thread only, like every interface value.
class OZR_Z3A_ZMEntityId {
public:
    OZR_Z3A_ZMEntityId() = default;
    explicit OZR_Z3A_ZMEntityId(const ostrel_base::EntityId& id) : id_(id) {}
    OZR_Z3A_ZMEntityId(uint16_t domain, uint16_t scope, uint16_t type, uint16_t idNum)
        : id_{domain, scope, type, idNum}
    {
    }
    virtual ~OZR_Z3A_ZMEntityId() = default;
    OZR_Z3A_ZMEntityId(const OZR_Z3A_ZMEntityId&) = default;
    OZR_Z3A_ZMEntityId& operator=(const OZR_Z3A_ZMEntityId&) = default;

    // None for data the kit's rule refuses (short, or a part above 65535).
    static std::optional<OZR_Z3A_ZMEntityId> fromData(const QByteArray& data);
    QByteArray asData() const { return zvEntityIdData(id_); }

    uint32_t domain() const { return id_.domain; }
    uint32_t scope() const { return id_.scope; }
    uint32_t type() const { return id_.type; }
    uint32_t idNum() const { return id_.id; }
    const ostrel_base::EntityId& entityId() const { return id_; }

    // domain × 1000000 + scope × 100000 + type × 10000 + id: the model's own one-number form,
    // the sender reference a panel puts in the commands it sends.
    uint32_t hash() const { return id_.toNumber(); }
    // True only for another value of exactly this class (not a subclass) with the same parts.
    bool isEqual(const OZR_Z3A_ZMEntityId& other) const;
    bool operator==(const OZR_Z3A_ZMEntityId& other) const { return isEqual(other); }

private:
    ostrel_base::EntityId id_{};
};

} // namespace ostrel_views
