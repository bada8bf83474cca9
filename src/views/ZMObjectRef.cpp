/*
 * Pairs one retain with one release; moves hand the pointer over without touching the count.
 */
#include "views/ZMObjectRef.h"

#include <utility>

namespace ostrel_views {

ZMObjectRef::ZMObjectRef(ostrel_base::Object* object) : object_(ostrel_base::retainedOrNull(object)) {}

ZMObjectRef::~ZMObjectRef() { ostrel_base::releaseAndClear(object_); }

ZMObjectRef::ZMObjectRef(ZMObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}

ZMObjectRef& ZMObjectRef::operator=(ZMObjectRef&& other) noexcept
{
    // Without this test, a self-move would release the object and leave the wrapper empty.
    if (this != &other) {
        ostrel_base::releaseAndClear(object_);
        object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
}

} // namespace ostrel_views
