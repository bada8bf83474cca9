// ZMPortRefValue: a port of a module (or of the patchbay) as the interface names it: media type,
// direction (mode), the port's number and the module's id. It is what a port menu or a port view
// hands to its controller when a connection is chosen, and what the controller gives the widget
// when the module reports one. A plain value, usable as a hash key; main thread only.
// ZMPointerRef beside it carries a model object's address through interface collections.
#pragma once

#include "views/routing/ZVPortSocket.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>

namespace ostrel_oc_ctl {

class ZMPortRefValue : public ostrel_views::ZMPortRef {
public:
    ZMPortRefValue() = default;
    ZMPortRefValue(uint32_t mode, uint32_t type, int32_t portId, int32_t moduleId) { initWithMode(mode, type, portId, moduleId); }

    void initWithMode(uint32_t mode, uint32_t type, int32_t portId, int32_t moduleId)
    {
        mode_ = mode;
        type_ = type;
        portId_ = portId;
        moduleId_ = moduleId;
    }
    void setPortMode(uint32_t mode) { mode_ = mode; }
    void setPortType(uint32_t type) { type_ = type; }
    void setPortId(int32_t id) { portId_ = id; }
    void setModuleId(int32_t id) { moduleId_ = id; }

    uint32_t portType() const override { return type_; }
    uint32_t portMode() const override { return mode_; }
    int32_t portId() const { return portId_; }
    int32_t moduleId() const override { return moduleId_; }

    // mode x 100000 + type x 10000 + port x 1000 + module, wrapping in 32 bits: stored tables
    // keyed by this number must find the same entries, so it is computed exactly so.
    uint32_t hash() const
    {
        return mode_ * 100000u + type_ * 10000u + uint32_t(portId_) * 1000u + uint32_t(moduleId_);
    }
    // Equal only to a reference of exactly the same class with the same four fields: a subclass may
    // mean something else by the same numbers.
    bool isEqual(const ostrel_views::ZMPortRef* other) const
    {
        if (!other || typeid(*other) != typeid(*this)) return false;
        const auto* o = static_cast<const ZMPortRefValue*>(other);
        return o->mode_ == mode_ && o->type_ == type_ && o->portId_ == portId_ && o->moduleId_ == moduleId_;
    }
    bool operator==(const ZMPortRefValue& other) const { return isEqual(&other); }
    // For logs: "[ZMPortRef, type: 1 mode: 0 id: 2 mod: 7 ]".
    QString stringValue() const
    {
        return QStringLiteral("[ZMPortRef, type: %1 mode: %2 id: %3 mod: %4 ]")
            .arg(type_)
            .arg(mode_)
            .arg(portId_)
            .arg(moduleId_);
    }

private:
    uint32_t mode_ = 0;
    uint32_t type_ = 0;
    int32_t portId_ = 0;
    int32_t moduleId_ = 0;
};

// An untyped pointer to a model object, kept in interface collections; it does not own what it
// points to.
class ZMPointerRef {
public:
    explicit ZMPointerRef(void* pointer = nullptr) : pointer_(pointer) {}
    void initWithPointer(void* pointer) { pointer_ = pointer; }
    void* pointerValue() const { return pointer_; }
    bool operator==(const ZMPointerRef& other) const { return pointer_ == other.pointer_; }

private:
    void* pointer_ = nullptr;
};

} // namespace ostrel_oc_ctl

template <> struct std::hash<ostrel_oc_ctl::ZMPortRefValue> {
    size_t operator()(const ostrel_oc_ctl::ZMPortRefValue& ref) const noexcept { return ref.hash(); }
};
template <> struct std::hash<ostrel_oc_ctl::ZMPointerRef> {
    size_t operator()(const ostrel_oc_ctl::ZMPointerRef& ref) const noexcept
    {
        return std::hash<void*>()(ref.pointerValue());
    }
};
