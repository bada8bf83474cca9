// Group: the control-surface records (which module each surface has selected) and the groove
// mapper of a group on its own.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "model/device/RemoteManager.h"
#include "model/framework/Module.h"
#include "model/session/GrooveMapper.h"
#include "model/session/GroupRemoteInfo.h"

#include <cmath>

namespace ostrel_model {

// --- remote records ---

GroupRemoteInfo* Group::newGroupRemoteInfo(RemoteManager* manager)
{
    GroupRemoteInfo* info = GroupRemoteInfo::create(MM());
    // Copied once, when the record is made. Without a manager it stays 0.
    if (info && manager)
        info->setPageSize(manager->getPageSize());
    return info;
}

GroupRemoteInfo* Group::getGroupRemoteInfo(RemoteManager* manager)
{
    if (!manager || !remoteInfos)
        return nullptr;
    // The manager's number is the slot in the list.
    return dynamic_cast<GroupRemoteInfo*>(remoteInfos->get(manager->getManagerNumber()));
}

GroupRemoteInfo* Group::createGroupRemoteInfo(RemoteManager* manager)
{
    if (!manager || !remoteInfos)
        return nullptr;
    // An existing record is reused, so a surface keeps its selection; the methods below can all
    // call this without checking first.
    if (GroupRemoteInfo* kept = getGroupRemoteInfo(manager))
        return kept;
    GroupRemoteInfo* info = newGroupRemoteInfo(manager);
    log("StandardGroup.createGroupRemoteInfo: %p pageSize: %d\n", static_cast<void*>(info),
        int(info ? info->getPageSize() : 0));
    if (info)
        remoteInfos->set(manager->getManagerNumber(), info);
    return info;
}

void Group::setRemoteValue(RemoteManager* manager, int32_t value)
{
    if (GroupRemoteInfo* info = createGroupRemoteInfo(manager))
        info->setRemoteValue(value);
}

void Group::setRemoteManagerActive(RemoteManager* manager, uint32_t active)
{
    // Any nonzero value is stored as 1.
    if (GroupRemoteInfo* info = createGroupRemoteInfo(manager))
        info->setActive(active ? 1 : 0);
}

// Every selection change passes through here. A null answer means nothing moved: no record, the
// same index or one outside the list.
Module* Group::moveSelection(RemoteManager* manager, int32_t index)
{
    GroupRemoteInfo* info = createGroupRemoteInfo(manager);
    if (!info || index == info->getModuleIndex())
        return nullptr;
    // An index past the list would leave the surface on no module with nothing to step back to.
    if (index < 0 || uint32_t(index) >= getNumModules())
        return nullptr;
    // Written before the manager is told, so that a query made from selectionChanged() already
    // finds the new index. The manager is not null here, since a record was found for it.
    info->setModuleIndex(index);
    manager->selectionChanged(1, index);
    return getModuleAt(uint32_t(index));
}

Module* Group::selectModuleByValue(RemoteManager* manager, uint32_t scaled, float value)
{
    const int32_t last = int32_t(getNumModules()) - 1;
    // With five modules last is 4: a scaled 0.6 gives 2.4 and rounds to index 2, while an unscaled
    // 2.9 is cut to 2. An empty list makes last -1, which no value passes below; NaN fails the
    // test too.
    const double wanted = scaled ? std::round(double(last) * double(value)) : std::trunc(double(value));
    // Checked before the conversion: a value far outside the list has no integer form.
    if (!(wanted >= 0.0 && wanted <= double(last)))
        return nullptr;
    return moveSelection(manager, int32_t(wanted));
}

Module* Group::selectPrevModule(RemoteManager* manager)
{
    GroupRemoteInfo* info = createGroupRemoteInfo(manager);
    // Stops at the first module instead of wrapping round.
    if (!info || info->getModuleIndex() <= 0)
        return nullptr;
    return moveSelection(manager, info->getModuleIndex() - 1);
}

Module* Group::selectNextModule(RemoteManager* manager)
{
    GroupRemoteInfo* info = createGroupRemoteInfo(manager);
    // Compared as signed numbers: with no modules the limit is -1, where an unsigned count would
    // wrap to a huge value.
    if (!info || info->getModuleIndex() >= int32_t(getNumModules()) - 1)
        return nullptr;
    return moveSelection(manager, info->getModuleIndex() + 1);
}

// A new record holds index 0, so a surface that has chosen nothing yet gets the first module.
Module* Group::getSelectedModule(RemoteManager* manager)
{
    GroupRemoteInfo* info = createGroupRemoteInfo(manager);
    if (!info || info->getModuleIndex() < 0)
        return nullptr;
    return getModuleAt(uint32_t(info->getModuleIndex()));
}

// --- groove mapper ---

void Group::createGrooveMapper()
{
    GrooveMapper* mapper = GrooveMapper::create(MM());
    if (!mapper)
        return;
    ostrel_base::assignRetained(grooveMapper, mapper);
    // Gives the new mapper the group's present groove at once.
    updateGrooveMapper();
}

void Group::updateGrooveMapper()
{
    if (!grooveMapper)
        return;
    // The amount is set first so that update() works with the current value.
    grooveMapper->setAmount(groove);
    grooveMapper->update();
}

// Afterwards updateGrooveMapper() does nothing until a mapper is created again.
void Group::dropGrooveMapper() { ostrel_base::releaseAndClear(grooveMapper); }

} // namespace ostrel_model
