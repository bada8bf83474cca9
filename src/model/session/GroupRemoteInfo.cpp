// GroupRemoteInfo: creation, clearing and the debug print.

#include "model/session/GroupRemoteInfo.h"

#include "base/Log.h"

namespace ostrel_model {

GroupRemoteInfo* GroupRemoteInfo::create(ostrel_base::MemoryManager* mm)
{
    return ostrel_base::create<GroupRemoteInfo>(mm);
}

void GroupRemoteInfo::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Makes an object that is initialised again start from the same zeros as a new one.
    clear();
}

void GroupRemoteInfo::clear()
{
    remoteValue = 0;
    pageSize = 0;
    // Zero is a real index, not a mark for "none": a cleared record already points at the group's
    // first module.
    moduleIndex = 0;
    active = 0;
}

void GroupRemoteInfo::print()
{
    ostrel_base::outPrintf("GroupRemoteInfo[value: %d pageSize: %u module: %d active: %u]\n", int(remoteValue),
                           unsigned(pageSize), int(moduleIndex), unsigned(active));
}

} // namespace ostrel_model
