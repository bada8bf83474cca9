// ZMObjectRef: one reference of a model object held by the interface, so that model objects can
// sit in the interface's collections (an empty reference stands for an object asked for and not
// yet received). The object must belong to the interface domain: its reference count is touched
// only by that domain's thread, and so is the wrapper. Move-only, so each wrapper gives back
// exactly the one reference it took.
#pragma once

#include "base/Object.h"

namespace ostrel_views {

class ZMObjectRef {
public:
    ZMObjectRef() = default;
    // Takes one reference of the object (none: holds nothing).
    explicit ZMObjectRef(ostrel_base::Object* object);
    ~ZMObjectRef();

    ZMObjectRef(const ZMObjectRef&) = delete;
    ZMObjectRef& operator=(const ZMObjectRef&) = delete;
    // The reference moves with the wrapper; the source is left empty.
    ZMObjectRef(ZMObjectRef&& other) noexcept;
    ZMObjectRef& operator=(ZMObjectRef&& other) noexcept;

    ostrel_base::Object* objectValue() const { return object_; }

private:
    ostrel_base::Object* object_ = nullptr;
};

} // namespace ostrel_views
