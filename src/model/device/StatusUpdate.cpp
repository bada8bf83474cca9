/*
 * Builds the object that passes status texts on; a failed allocation gives null, otherwise the
 * callback is moved in.
 */
#include "model/device/StatusUpdate.h"

namespace ostrel_model {

StatusUpdate* StatusUpdate::create(ostrel_base::MemoryManager* mm, Callback callback)
{
    auto* status = Object::construct<StatusUpdate>(mm);
    if (!status)
        return nullptr;
    status->init(1);
    status->callback = std::move(callback);
    return status;
}

} // namespace ostrel_model
