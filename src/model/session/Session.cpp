// Session: creation and defaults, the group list (insert, add, move, delete, shut down,
// duplicate), production set-up, path, master clock, takes, notifications and the stream form.

#include "model/session/Session.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/files/CadmoFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::assignRetained;
using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::releaseAndClear;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::OfflineCommand;

namespace {


// Clones an object into the given memory manager, so that what goes into a message for another
// domain is a copy in that domain's memory. Null gives null, which lets callers pass an unset
// name. The static_cast relies on cloneWithMemoryManager returning the same class it was called
// on.
template <class T>
T* sessionCopyIn(T* obj, MemoryManager* mm)
{
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}

// Gives printable text for a group or module in every case: a null object or one without a name
// yields an empty string. The characters belong to the name String, so a caller that keeps them
// must copy them, as duplicateGroup does.
const char* nameOf(CadmoModelObject* obj)
{
    String* n = obj ? obj->getName() : nullptr;
    return n ? n->getChars() : "";
}

// A copy's name: the original's followed by " Copy", then " Copy 2", " Copy 3" and so on, the
// first no stack of the session bears. A copy of a copy counts on from the same original, so
// repeated duplicates never pile up " Copy Copy ..." into a name wider than its tab.
std::string nameForCopy(const std::string& original, const std::vector<std::string>& taken)
{
    std::string base = original;
    const size_t at = base.rfind(" Copy");
    // The last " Copy" counts as a suffix only when nothing, or a space and digits, follows it.
    // "Bass Copy 3" leaves the tail " 3" and is cut to "Bass"; "Bass Copycat" leaves "cat" and
    // stays whole.
    if (at != std::string::npos) {
        const std::string tail = base.substr(at + 5);
        const bool numbered = tail.size() > 1 && tail[0] == ' ' &&
                              std::all_of(tail.begin() + 1, tail.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (tail.empty() || numbered)
            base.erase(at);
    }
    auto isTaken = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
    std::string name = base + " Copy";
    // Numbering starts at 2 because the bare " Copy" is tried first. With "Bass" and "Bass Copy"
    // taken the result is "Bass Copy 2". The first free number wins, so the number of a deleted
    // copy is used again.
    for (uint32_t n = 2; isTaken(name); ++n)
        name = base + " Copy " + std::to_string(n);
    return name;
}

} // namespace

// Returns null when the object cannot be constructed. A null name is allowed here: it is handed on
// to setName and logged as empty text.
Session* Session::create(MemoryManager* mm, String* name)
{
    Session* session = Object::construct<Session>(mm);
    if (!session)
        return nullptr;
    session->CadmoModelObject::init(-1, kEntityType);
    session->setName(name);
    session->log("Session: initWithName: %s\n", name ? name->getChars() : "");
    return session;
}

void Session::init(uint32_t autorelease)
{
    CadmoModelObject::init(autorelease);
    initSelf();
}

// Shared by initSelf, which clears before it builds anew, and deInit. Pointers are cleared as they
// are released, so running it again on an emptied session does nothing harmful.
void Session::releaseOwned()
{
    // A group can outlive the list when somebody else retains it, so its back pointer must not
    // keep naming a session that is going away. The comparison with this leaves alone a group that
    // has since been given to another session.
    if (groups)
        for (uint32_t i = 0; i < groups->size(); ++i)
            if (Group* g = getGroupAt(i); g && g->getSession() == this)
                g->setSession(nullptr);
    releaseAndClear(groups);
    releaseAndClear(pendingProductionGroups);
    releaseAndClear(renderContext);
    releaseAndClear(pathName);
    releaseAndClear(oldPathName);
    releaseAndClear(infoObject);
    releaseAndClear(recordingPath);
    setMasterClock(nullptr);
}

// Puts the session back to an empty, untitled state. releaseOwned comes first because the group
// list is replaced below, and the old groups need their back pointers cleared while the old list
// can still be walked.
void Session::initSelf()
{
    releaseOwned();
    changed = 0;
    currentGroupIndex = 0;
    copyAudioOnSave = 0;
    groups = ArrayList::create(MM(), kGroupCapacity);
    if (groups)
        groups->retain();
    prop3300 = 0;
    arrangementEnabled = 1;
    loopEnabled = 0;
    loopStart = 0.0;
    loopEnd = kNewLoopEnd;
    mainVolume = 100.0f;
    altVolume = 100.0f;
    soloActive = 0;
    mainRecEnable = 0;
    altRecEnable = 0;
    takeNumber = 1;
    takeIncrementPrimed = 0;
    tickElapsedMs = 0.0f;
    tickIntervalMs = kTickIntervalMs;
    log("Session.initSelf _groups: %x, refCount: %x\n", unsigned(uintptr_t(groups)),
        groups ? unsigned(groups->getRefCount()) : 0u);
}

void Session::deInit()
{
    log("Session: deInit\n");
    log("Session, _groups: %x, refCount: %x\n", unsigned(uintptr_t(groups)),
        groups ? unsigned(groups->getRefCount()) : 0u);
    releaseOwned();
    CadmoModelObject::deInit();
}

void Session::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    CadmoModelObject::traverse(visitor, arg);
    visitor->visit(pathName, arg);
    visitor->visit(groups, arg);
    visitor->visit(infoObject, arg);
}

// Groups leave the domain from last to first and before the session itself. They stay in the list;
// taking them out of it is the work of detachGroup.
void Session::removeFromDomain()
{
    for (int32_t i = int32_t(getNumGroups()) - 1; i >= 0; --i)
        if (Group* g = getGroupAt(uint32_t(i)))
            g->removeFromDomain();
    CadmoModelObject::removeFromDomain();
}

// --- group list ---

uint32_t Session::getNumGroups() const { return groups ? groups->size() : 0; }

// The unchecked cast depends on the list holding nothing but groups. insertGroup takes only a
// Group, and initFromStream checks the type of what it read before passing it on, so new ways of
// filling the list must do the same.
Group* Session::getGroupAt(uint32_t index) const
{
    return groups ? static_cast<Group*>(groups->get(index)) : nullptr;
}

// Compares pointers, not ids or names, and gives -1 for a null group, a missing list or a group
// that is not in it. detachGroup and stepProductionInit use this as their membership test.
int32_t Session::indexOfGroup(Group* group) const
{
    return groups && group ? groups->indexOfPointer(group) : -1;
}

// Names need not be unique: the first match in list order is returned. A null name ends the loop
// before it starts and gives null, and unnamed groups are passed over.
Group* Session::getGroupByName(const char* name) const
{
    for (uint32_t i = 0; name && i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i); g && g->getName() && std::strcmp(g->getName()->getChars(), name) == 0)
            return g;
    return nullptr;
}

Module* Session::getModuleByName(const char* name) const
{
    for (uint32_t i = 0; name && i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            if (Module* m = g->getModuleByName(name))
                return m;
    return nullptr;
}

int32_t Session::countGroupsOfType(int32_t groupType)
{
    int32_t n = 0;
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i); g && g->getGroupType() == groupType)
            ++n;
    return n;
}

// The one place where a group enters the list by addGroup or by reading a stream. The back pointer
// is set before the notification goes out, so a subscriber that looks the group up finds it both
// listed and owned. Index -1 means append.
void Session::insertGroup(Group* group, int32_t index)
{
    if (!group || !groups)
        return;
    // A position past the end appends: the list never holds a gap.
    if (index < 0 || uint32_t(index) >= groups->size())
        groups->add(group);
    else
        groups->insertAt(group, index);
    group->setSession(this);
    publishGroupRef(kPropGroupAdded, group);
}

// Finds the place just behind the first run of groups of this type, so that groups of a kind stay
// together. With types 1, 1, 2, 3 a new group of type 1 goes to index 2, and one of type 4, which
// has no run yet, goes to the end at 4. A later, separate run of the same type is not looked at.
int32_t Session::insertIndexForType(int32_t groupType) const
{
    const int32_t n = int32_t(getNumGroups());
    int32_t i = 0;
    while (i < n && getGroupAt(uint32_t(i))->getGroupType() != groupType)
        ++i;
    if (i == n)
        return n;
    while (i < n && getGroupAt(uint32_t(i))->getGroupType() == groupType)
        ++i;
    return i;
}

// Handles the command that brings a new group: it inserts the group in the list, then sends an
// offline command to the domain for the remaining work. Without a domain the group is still
// inserted but no offline command is sent.
void Session::addGroup(Event* command)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(command);
    Group* group = cmd ? dynamic_cast<Group*>(cmd->getModelObject()) : nullptr;
    if (!group) {
        logError("Session.addGroup, the command carries no group\n");
        return;
    }
    const EntityId eid = group->getEntityId();
    const EntityId src = cmd->getSource();
    log("Session.addGroup, new Eid: %d.%d.%d\n", int(eid.scope), int(eid.type), int(eid.id));
    log("Session.addGroup, src Eid: %d.%d.%d.%d\n", int(src.domain), int(src.scope), int(src.type), int(src.id));
    // An index of 0 or more in the command wins over the type-based position. The cap matters for
    // the payload below: with 4 groups and a requested index of 9, insertGroup would append
    // anyway, but the payload must carry the real position 4.
    int32_t index = cmd->getIndex() >= 0 ? cmd->getIndex() : insertIndexForType(group->getGroupType());
    if (index > int32_t(getNumGroups()))
        index = int32_t(getNumGroups());
    insertGroup(group, index);

    // The payload is positional: group pointer, index, the command's value as 64 bits, then the
    // source of the command. Whoever takes it apart depends on this order, so change both ends
    // together.
    MemoryManager* mm = MM();
    ArrayList* payload = ArrayList::create(mm, 4);
    payload->add(ostrel_base::PointerWrapper::create(mm, group));
    payload->add(Integer::create(mm, index));
    payload->add(ostrel_base::Long::create(mm, int64_t(cmd->getValue())));
    payload->add(EntityRef::create(mm, src));
    Domain* domain = getDomain();
    const EntityId engineId = domain ? domain->getEntityId() : EntityId{};
    OfflineCommand* offline =
        OfflineCommand::create(mm, getEntityId(), kDispatcherEid, engineId, OfflineCommand::kOlGroupAddNewGroup,
                               ArrayList::create(mm, Group::kAddMsgListCapacity), payload);
    if (!offline || !domain)
        return;
    // The session and the work flags have to be on the command before it is sent, since the
    // receiver may act on it from then on.
    offline->setData(this);
    offline->setFlags(OfflineCommand::kModelWorkFlags);
    domain->sendEventToTarget(offline);
}

// Moves a group to the gap before newIndex, counted in the list as it is before the move; newIndex
// equal to the count means the end. An index out of range changes nothing and returns false.
bool Session::moveGroup(int32_t oldIndex, int32_t newIndex)
{
    log("Session.moveGroup, oldOffset: %d newOffset: %d\n", int(oldIndex), int(newIndex));
    const int32_t n = int32_t(getNumGroups());
    if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex > n) {
        logError("Session.moveGroup, index out of range, count: %d\n", int(n));
        return false;
    }
    Group* group = getGroupAt(uint32_t(oldIndex));
    // The removal below may drop the list's reference before the group is inserted again, so this
    // extra one keeps the group alive until the notification has been made.
    group->retain();
    // Moving towards the end inserts first, so newIndex still counts the old entry. In A, B, C a
    // move from 0 to 2 gives A, B, A, C and then B, A, C: the group ends at index 1. With equal
    // indexes the insert and the removal cancel out.
    if (newIndex >= oldIndex) {
        if (newIndex >= n)
            groups->add(group);
        else
            groups->insertAt(group, newIndex);
        groups->removeAt(uint32_t(oldIndex));
    } else {
        // Moving towards the front removes first; the positions before oldIndex do not shift, so
        // newIndex is the final position. In A, B, C a move from 2 to 0 gives C, A, B.
        groups->removeAt(uint32_t(oldIndex));
        groups->insertAt(group, newIndex);
    }
    publishGroupRef(kPropGroupMoved, group);
    group->release();
    return true;
}

// Only the id part is compared; domain, scope and type of the given EntityId are ignored. On a
// miss the result is null and index, when asked for, is set to -1.
Group* Session::findGroupById(const EntityId& groupId, int32_t* index) const
{
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i); g && g->getEntityId().id == groupId.id) {
            if (index)
                *index = int32_t(i);
            return g;
        }
    if (index)
        *index = -1;
    return nullptr;
}

// Takes a group out of the list without touching its modules. Callers that go on using the group
// must hold their own reference, as deleteGroup and shutdownGroup do, because the removal can
// release the last one.
void Session::detachGroup(Group* group)
{
    if (!group || indexOfGroup(group) < 0)
        return;
    // The master clock lives in a group: a clock whose group leaves must not be read again.
    if (masterClock && group->indexOfModule(masterClock) >= 0)
        setMasterClock(nullptr);
    // The notification needs the group's id, so it is made before the removal. At that moment the
    // group is still in the list, and subscribers must not take its presence there as a sign that
    // it stays.
    publishGroupRef(kPropGroupRemoved, group);
    group->setSession(nullptr);
    groups->remove(group);
}

// Removes a group for good: modules, production data, domain registration and list entry, in that
// order. An unknown id is ignored. notify decides only about the ModelEditedMessage; the property
// notification of detachGroup is made either way.
void Session::deleteGroup(const EntityId& groupId, uint32_t notify)
{
    Group* group = findGroupById(groupId, nullptr);
    if (!group)
        return;
    log("Session.deleteGroup: %s ptr: %p refCount: %d\n", nameOf(group), static_cast<void*>(group),
        int(group->getRefCount()));
    // Holds the group through the whole teardown, since detachGroup drops the list's reference
    // while the refCount is still logged afterwards. The matching release at the end may destroy
    // it.
    group->retain();
    const EntityId gid = group->getEntityId();
    // This has to come before deleteAllModules. Once the modules are gone indexOfModule no longer
    // finds the clock, so the same test in detachGroup would come too late and leave masterClock
    // pointing at a deleted module.
    if (masterClock && group->indexOfModule(masterClock) >= 0)
        setMasterClock(nullptr);
    group->deleteAllModules();
    group->deInitProductionData();
    group->removeFromDomain();
    detachGroup(group);
    // Runs after the detach so that the deleted group no longer counts: if it was the only soloed
    // one, the session's solo state goes off here.
    updateSoloStatus();
    if (notify)
        if (Domain* domain = getDomain())
            domain->publishEvent(ModelEditedMessage::create(MM(), ModelEditedMessage::kGroupDeleted, 0, getEntityId(),
                                                            EntityId{}, gid, nullptr, nullptr));
    log("Session.deleteGroup, post remove refCount: %d\n", int(group->getRefCount()));
    group->release();
    log("Session.deleteGroup, DONE\n");
}

// Runs the same sequence as deleteGroup, but shuts the modules down instead of deleting them,
// leaves the solo state as it is and sends no edit message.
void Session::shutdownGroup(const EntityId& groupId)
{
    Group* group = findGroupById(groupId, nullptr);
    if (!group)
        return;
    log("Session.shutdownGroup: %s ptr: %p refCount: %d\n", nameOf(group), static_cast<void*>(group),
        int(group->getRefCount()));
    group->retain();
    if (masterClock && group->indexOfModule(masterClock) >= 0)
        setMasterClock(nullptr);
    group->shutdownAllModules();
    group->deInitProductionData();
    group->removeFromDomain();
    detachGroup(group);
    log("Session.shutdownGroup, post remove refCount: %d\n", int(group->getRefCount()));
    group->release();
    log("Session.shutdownGroup, DONE\n");
}

// Clones a group, gives the clone a free name and redirects its references from the old ids to the
// new ones. The clone is not put in the list here but sent on in a command to the dispatcher.
// Returns null for an unknown id, without a domain or when cloning fails.
Group* Session::duplicateGroup(const EntityId& groupId)
{
    Group* group = findGroupById(groupId, nullptr);
    Domain* domain = getDomain();
    if (!group || !domain)
        return nullptr;
    const int32_t scope = int32_t(getEntityId().scope);
    log("Session.duplicateGroup: %s, session scope: %d\n", nameOf(group), int(scope));
    MemoryManager* mm = MM();
    // The clone is made and named with the session's scope on the domain's scope stack. popScope
    // is reached before the failure return, so the stack stays balanced even when there is no
    // copy.
    domain->pushScope(scope);
    Group* copy = dynamic_cast<Group*>(group->clone());
    if (copy) {
        log(".. oldGroup: %p newGroup: %p\n", static_cast<void*>(group), static_cast<void*>(copy));
        const EntityId o = group->getEntityId();
        const EntityId c = copy->getEntityId();
        log("old group eid: %d.%d.%d.%d new group eid: %d.%d.%d.%d\n", int(o.domain), int(o.scope), int(o.type),
            int(o.id), int(c.domain), int(c.scope), int(c.type), int(c.id));
        std::vector<std::string> taken;
        for (uint32_t i = 0; i < getNumGroups(); ++i)
            if (Group* other = getGroupAt(i))
                taken.emplace_back(nameOf(other));
        const std::string name = nameForCopy(nameOf(group), taken);
        copy->setName(String::create(mm, name.c_str()));
    }
    domain->popScope();
    if (!copy) {
        logError("Session.duplicateGroup, the group could not be cloned\n");
        return nullptr;
    }
    ostrel_base::HashMap* map = ostrel_base::HashMap::create(mm, kDuplicateMapBuckets);
    // Maps old ids to new ones, the group first and then its modules paired by position. The
    // pairing holds only if the clone keeps the module order; the smaller of the two counts bounds
    // the loop, so a shorter copy is not read past its end.
    map->set(EntityRef::create(mm, group->getEntityId()), EntityRef::create(mm, copy->getEntityId()));
    const uint32_t count = std::min(group->getNumModules(), copy->getNumModules());
    for (uint32_t i = 0; i < count; ++i) {
        Module* from = group->getModuleAt(i);
        Module* to = copy->getModuleAt(i);
        if (from && to)
            map->set(EntityRef::create(mm, from->getEntityId()), EntityRef::create(mm, to->getEntityId()));
    }
    // Comes after the map is complete and before the command is sent, so the copy is not handed on
    // while it still refers to the original's modules.
    copy->remapEids(domain, scope, map);
    if (ModelEditCommand* cmd = ModelEditCommand::create1117WithGroup(mm, getEntityId(), kDispatcherEid, copy, 0))
        domain->sendEventToTarget(cmd);
    log("Session.duplicateGroup, DONE\n");
    return copy;
}

// Sends the dispatcher a copy of a group that is about to be deleted, filed under refNum, so the
// delete can be undone. The group itself stays in the list. False means that nothing was sent; a
// refNum of 0 is refused before any work is done.
bool Session::parkGroupCopy(const EntityId& groupId, uint64_t refNum)
{
    int32_t index = -1;
    Group* group = findGroupById(groupId, &index);
    Domain* domain = getDomain();
    if (!group || !domain || refNum == 0)
        return false;
    MemoryManager* mm = MM();
    domain->pushScope(int32_t(getEntityId().scope));
    Group* copy = dynamic_cast<Group*>(group->clone());
    domain->popScope();
    // The copy's references keep naming the group's own ids: the dispatcher gives them back to
    // the copy on an undo, so what referred to the group and its modules finds them again. A
    // module that could not be copied would leave the copy out of step with those ids.
    if (!copy || copy->getNumModules() != group->getNumModules()) {
        logError("Session.parkGroupCopy, %s could not be copied: its delete cannot be undone\n", nameOf(group));
        return false;
    }
    // The ids are listed with the group first and then its modules in order, which explains the
    // extra slot. Entry i + 1 belongs to module i of the copy, so the equal module counts checked
    // above are a precondition of this loop.
    ArrayList* originals = ArrayList::create(mm, group->getNumModules() + 1);
    originals->add(EntityRef::create(mm, groupId));
    copy->swapPendingCommands(group);
    for (uint32_t i = 0; i < group->getNumModules(); ++i) {
        originals->add(EntityRef::create(mm, group->getModuleAt(i)->getEntityId()));
        copy->getModuleAt(i)->swapPendingCommands(group->getModuleAt(i));
    }
    ModelEditCommand* cmd = ModelEditCommand::create1117(mm, getEntityId(), kDispatcherEid, groupId, refNum);
    if (!cmd)
        return false;
    cmd->setModelObject(copy);
    cmd->setArgObject(originals);
    // The position is stored because the deletion loses it; an undo needs it to put the group back
    // in the same place.
    cmd->setIndex(index);
    cmd->setFlags(kParkDeleted);
    domain->sendEventToTarget(cmd);
    return true;
}

void Session::shutdown()
{
    shutdownAllGroups();
    log("Session.shutdown, this: %p rc: %d\n", static_cast<void*>(this), int(getRefCount()));
}

void Session::shutdownAllGroups()
{
    // Goes backwards because shutdownGroup removes the group from the list. Going forwards, the
    // group after a removed one would slide into its index and be skipped: of two groups the
    // second would be left.
    for (int32_t i = int32_t(getNumGroups()) - 1; i >= 0; --i)
        if (Group* g = getGroupAt(uint32_t(i)))
            shutdownGroup(g->getEntityId());
}

// --- production set-up, every group in order ---

uint32_t Session::hasUiSetup()
{
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            for (uint32_t m = 0; m < g->getNumModules(); ++m)
                if (Module* mod = g->getModuleAt(m); mod && mod->hasUiSetup())
                    return 1;
    return 0;
}

// Tells the modules of all groups that one was deleted, so that they can let go of it. The pointer
// serves to identify the module.
void Session::moduleWasDeleted(Module* module)
{
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            for (uint32_t m = 0; m < g->getNumModules(); ++m)
                if (Module* mod = g->getModuleAt(m))
                    mod->moduleWasDeleted(module);
}

void Session::preProdSetup(EngineContext* context)
{
    log("Session.preProdSetup\n");
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->preProdSetup(context);
    log("Session.preProdSetup.. DONE\n");
}

// Runs preProdSetup and judges it by the memory manager's counter of refused allocations. The
// counter keeps running, so only the difference counts: 3 before and 5 after means 2 refused, and
// the session is marked as unable to play. Without a memory manager nothing is counted and the
// result is true.
bool Session::prepareForProduction(EngineContext* context)
{
    ostrel_base::MemoryManager* mm = MM();
    const uint32_t before = mm ? mm->getFailedAllocs() : 0;
    preProdSetup(context);
    const uint32_t refused = mm ? mm->getFailedAllocs() - before : 0;
    setUpRefused = refused != 0;
    if (setUpRefused)
        logError("Session.preProdSetup, %u allocations refused: the session cannot play\n", refused);
    return !setUpRefused;
}

void Session::setEngineContext(RenderContext* context)
{
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->setEngineContext(context);
}

void Session::preProdUISetup()
{
    log("Session.preProdUISetup\n");
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->preProdUISetup();
    log("Session.preProdUISetup DONE\n");
}

void Session::postPreProdSetup()
{
    log("Session.postPreProdSetup\n");
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->postPreProdSetup();
}

// The patchbay gets the new context and rebuilds its buffers before the groups do. Without a
// patchbay only the groups are handled.
void Session::reinitializeBuffers(EngineContext* context)
{
    log("Session.reinitializeBuffers\n");
    if (Patchbay* pb = Patchbay::cast(getPatchbay())) {
        pb->setEngineContext(context);
        pb->reinitializeBuffers(context);
    }
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->reinitializeBuffers(context);
}

void Session::initProductionData()
{
    log("Session.initProductionData\n");
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->initProductionData();
    updateSoloStatus();
    log("Session.initProductionData DONE\n");
}

// Starts the set-up in steps, as an alternative to initProductionData: call this once, then
// stepProductionInit until it returns true. If the list copy cannot be made, everything is set up
// at once here and the first step reports that it is done.
void Session::beginProductionInit()
{
    releaseAndClear(pendingProductionGroups);
    nextProductionGroup = 0;
    // A copy of the list: a group added meanwhile is set up by its own addition, and one
    // deleted meanwhile is passed over.
    pendingProductionGroups = ArrayList::create(MM(), 0, getNumGroups() ? getNumGroups() : 1);
    if (!pendingProductionGroups) {
        initProductionData();
        return;
    }
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        pendingProductionGroups->add(getGroupAt(i));
}

// Sets up at most one group per call and returns true when none are left. With three groups of
// which the second was deleted meanwhile, the first call does group 0 and returns false; the
// second passes over group 1, does group 2 and returns true.
bool Session::stepProductionInit()
{
    if (!pendingProductionGroups)
        return true;
    while (nextProductionGroup < pendingProductionGroups->size()) {
        auto* g = static_cast<Group*>(pendingProductionGroups->get(nextProductionGroup++));
        if (g && indexOfGroup(g) >= 0) {
            g->initProductionData();
            break;
        }
    }
    if (nextProductionGroup < pendingProductionGroups->size())
        return false;
    releaseAndClear(pendingProductionGroups);
    // The solo state is worked out once, after the last group, just as initProductionData does it.
    updateSoloStatus();
    log("Session.initProductionData DONE\n");
    return true;
}

void Session::setRenderContext(RenderContext* context) { assignRetained(renderContext, context); }

// Prepares the groups for rendering and fills messageList for the requester in a fixed order: the
// session, its master clock if there is one, whatever the groups add, then the closing message. A
// null list still sets the groups up, only without messages.
int32_t Session::olh_setupForRendering(Domain* domain, ArrayList* messageList, const EntityId& requesterId,
                                       RenderContext* context, int64_t value)
{
    setRenderContext(context);
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    const EntityId self = getEntityId();
    if (messageList) {
        const EntityId engineId = context ? context->getEngineEid() : EntityId{};
        messageList->add(ModelEditedMessage::create(mm, ModelEditedMessage::kAddSession, value, engineId, requesterId,
                                                    self, sessionCopyIn(getName(), mm), nullptr));
        if (masterClock)
            messageList->add(olh_makePropertyChangedMsg(domain, requesterId, kPropMasterClockEid, nullptr,
                                                        EntityRef::create(mm, masterClock->getEntityId())));
    }
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i)) {
            g->OLH_SetupForRendering(domain, messageList, requesterId, context, uint32_t(value));
            g->setProductionFlag(1);
        }
    ModelEditedMessage* done = nullptr;
    if (messageList) {
        // The closing message always gets a state list; it is empty when the session has no UI
        // state. The map is copied into the target memory manager like the name.
        ArrayList* state = ArrayList::create(mm, 1);
        if (ostrel_base::HashMap* ui = getUiStateMap())
            state->add(sessionCopyIn(ui, mm));
        done = ModelEditedMessage::create(mm, ModelEditedMessage::kAddSessionDone, 0, self, requesterId, self,
                                          sessionCopyIn(getName(), mm), state);
        messageList->add(done);
    }
    log("Session, added session DONE, meMsg: %p\n", static_cast<void*>(done));
    return 1;
}

// Passes a single list through the modules of all groups, so the report comes back to the
// requester as one message. Without a domain the report is gathered but not sent.
void Session::olh_genRtaReport(Domain* domain, const EntityId& requester)
{
    log("Session.olh_genRtaReport\n");
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    ArrayList* report = ArrayList::create(mm, Group::kRtaReportCapacity);
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            for (uint32_t m = 0; m < g->getNumModules(); ++m)
                if (Module* mod = g->getModuleAt(m))
                    mod->olh_getRtaReport(domain, report);
    auto* msg =
        ostrel_base::StandardMessage::create(mm, Group::kRtaReportMessage, getEntityId(), requester, nullptr, report);
    if (msg && domain)
        domain->sendEventToTarget(msg);
}

// --- path ---

void Session::setPathName(String* path)
{
    // The current path has to move to oldPathName before it is replaced, or its last reference
    // could be dropped. The recording folder is derived from the new path and therefore comes
    // last.
    assignRetained(oldPathName, pathName);
    assignRetained(pathName, path);
    updateRecordingPath();
}

void Session::updateRecordingPath()
{
    CadmoFile* file = pathName ? CadmoFile::create(MM(), pathName) : nullptr;
    assignRetained(recordingPath, file ? file->getRecordingsFolderPath() : nullptr);
}

// Returns the text between the last slash and the last dot: "/a/My.Song.x" gives "My.Song". A path
// without a slash, without a dot behind it, or with nothing between the two, such as "/a/.x", is
// logged and gives null.
String* Session::getBaseNameFromPathName(String* path)
{
    const char* text = path ? path->getChars() : nullptr;
    const char* slash = text ? std::strrchr(text, '/') : nullptr;
    const char* dot = text ? std::strrchr(text, '.') : nullptr;
    if (!slash || !dot || dot <= slash + 1) {
        logError("Bad pathname for file: %s\n", text ? text : "(null)");
        return nullptr;
    }
    return String::createWithLength(MM(), slash + 1, uint32_t(dot - slash - 1));
}

// An untitled session has no folder: its groups record without one.
String* Session::getRecordingPath() { return recordingPath; }

// --- master clock ---

void Session::findMasterClock()
{
    setMasterClock(nullptr);
    Group* first = getGroupAt(0);
    if (!first) {
        log("Session.findMasterClock, no groups!\n");
        return;
    }
    for (uint32_t i = 0; i < first->getNumModules(); ++i)
        if (Module* m = first->getModuleAt(i); m && m->getTypeCode() == kClockTypeCode) {
            log("Session, found clock!\n");
            setMasterClock(m);
            return;
        }
    log("Session.findMasterClock, no clock found!\n");
}

// Keeps three typed views of the same module, set together so they cannot disagree. A module of
// another class leaves its view null, which is why the readers test the pointer they use. No
// reference is retained, so the clock must be cleared before its module goes.
void Session::setMasterClock(Module* clock)
{
    masterClock = clock;
    masterSessionClock = dynamic_cast<SessionClock*>(clock);
    masterClockModule = dynamic_cast<StandardModule*>(clock);
}

uint32_t Session::isMasterClockRunning()
{
    return masterSessionClock ? masterSessionClock->isRunning() : 0;
}

// Null outputs are skipped. Tempo and beats per bar come from the clock's parameters or the
// defaults; the beat needs a SessionClock and is 0.0 without one.
void Session::getTempoAndBeat(double* tempo, double* beat, uint32_t* beatsPerBar)
{
    SessionClock* clock = masterSessionClock;
    if (tempo)
        *tempo = getTempo();
    if (beat)
        *beat = clock ? clock->getCurrentBeat() : 0.0;
    if (beatsPerBar)
        *beatsPerBar = getBeatsPerBar();
}

double Session::getTempo() { return masterClock ? double(masterClock->getFloatParam(kClockTempoParam)) : kDefaultTempo; }

uint32_t Session::getBeatsPerBar()
{
    return masterClock ? uint32_t(masterClock->getIntParam(kClockBeatsPerBarParam)) : kDefaultBeatsPerBar;
}

// --- takes ---

uint32_t Session::getTakeNumber()
{
    if (takeIncrementPrimed) {
        incrementTakeNumber();
        takeIncrementPrimed = 0;
    }
    return uint32_t(takeNumber);
}

void Session::incrementTakeNumber()
{
    log("Session::incrementTakeNumber\n");
    setChangedWithNotify();
    ++takeNumber;
}

void Session::primeTakeIncrement()
{
    log("Session::primeTakeIncrement\n");
    takeIncrementPrimed = 1;
}

void Session::updateTakeNumber(Object* projectFile)
{
    if (auto* file = dynamic_cast<CadmoFile*>(projectFile))
        updateTakeNumber(file->getHighestRecTakeNumber());
}

// Only ever raises the number, so takes already recorded are not numbered again: at take 3 a
// highest take of 7 gives 7, while 2 leaves 3. The session is not marked as changed.
void Session::updateTakeNumber(int32_t highTake)
{
    log("Session.updateTakeNumber, highTake: %d ourTake: %d\n", int(highTake), int(takeNumber));
    if (highTake > takeNumber) {
        takeNumber = highTake;
        log("Session.updateTakeNumber, new: %d\n", int(takeNumber));
    }
}

// --- notifications and derived state ---

void Session::publish(uint32_t propertyId, Object* value) { notifyProperty(propertyId, value); }

// The value is made only when somebody listens: the render thread reaches some of these.
void Session::publishInt(uint32_t propertyId, int32_t value)
{
    Domain* domain = getDomain();
    if (!domain || domain->countPropertySubscribers(getEntityId(), propertyId) == 0)
        return;
    domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr, Integer::create(MM(), value));
}

// As with publishInt, the reference is built only when there are subscribers. The group must not
// be null.
void Session::publishGroupRef(uint32_t propertyId, Group* group)
{
    Domain* domain = getDomain();
    if (!domain || domain->countPropertySubscribers(getEntityId(), propertyId) == 0)
        return;
    domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr, EntityRef::create(MM(), group->getEntityId()));
}

// Notifies only on the step from unchanged to changed; further edits return at once until changed
// is cleared.
void Session::setChangedWithNotify()
{
    if (changed)
        return;
    log("Session.setChangedWithNotify, set changed\n");
    changed = 1;
    publishInt(kPropChanged, 1);
}

void Session::sendSessionCommand(int32_t value) { publishInt(kPropSessionCommand, value); }

// The session counts as soloed when at least one group output has its solo parameter set, and the
// search stops at the first. Groups without an output are skipped. The property is set only when
// the result differs, so repeated calls cause no extra notifications.
void Session::updateSoloStatus()
{
    uint32_t active = 0;
    for (uint32_t i = 0; i < getNumGroups() && !active; ++i)
        if (Group* g = getGroupAt(i); g && g->getGroupOut() && g->getGroupOut()->getIntParam(Group::kSoloParamId) != 0)
            active = 1;
    if (active == soloActive)
        return;
    log("Session.updateSoloStatus: %d\n", int(active));
    setIntProperty(kPropSolo, int32_t(active));
}

void Session::updateAllTrackDelays()
{
    // Finds the largest delay first and then hands it to all groups, which takes two passes
    // because the last group may have the largest. Delays of 5, 12 and 0 ms give a base of 12.
    // Taking the first group's value as it is lets a negative maximum stand: -3 and -1 give -1,
    // not 0.
    float base = 0.0f;
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i)) {
            const float d = g->getTotalTrackDelayMs();
            if (i == 0 || d > base)
                base = d;
        }
    log("Session.updateAllTrackDelays, baseDelay: %f\n", double(base));
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->setSessionBaseDelayMs(base);
}

void Session::setArrangementEnabled(uint32_t value)
{
    log("Session::setArrangementEnabled: %d\n", int(value));
    // The flag is stored before the message goes out, so a group that asks the session while
    // handling it sees the new value.
    arrangementEnabled = value;
    auto* msg = ostrel_base::StandardMessage::create(MM(), kArrangementChanged, getEntityId(), getEntityId(), nullptr,
                                                     nullptr);
    if (!msg)
        return;
    forwardToGroups(msg);
}

void Session::setMainRecEnable(int32_t value)
{
    log("^^^Session.setMainRecEnable: %d\n", int(value));
    mainRecEnable = value;
}

// Hands the event directly to the groups' handleEvent, in list order and within this call, rather
// than sending it through the domain.
void Session::forwardToGroups(Event* event)
{
    for (uint32_t i = 0; i < getNumGroups(); ++i)
        if (Group* g = getGroupAt(i))
            g->handleEvent(event, nullptr, nullptr);
}

// --- stream form ---

void Session::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    CadmoModelObject::writeReferencedObjects(out);
    out->writeObject(pathName);
    out->writeObject(groups);
}

// The fields carry no names, so their order and types must match initFromStream exactly. The clock
// and the recording folder are not written, since reading derives them again from the groups and
// the path.
void Session::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    CadmoModelObject::writeToStream(out);
    out->writeSegmentHeader(this, Session::localStreamSize());
    out->writeUInt(currentGroupIndex);
    out->writeObjectRef(pathName);
    out->writeObjectRef(groups);
    out->writeInt(copyAudioOnSave);
    out->writeUInt(loopEnabled);
    out->writeDouble(loopStart);
    out->writeDouble(loopEnd);
    out->writeUInt(arrangementEnabled);
    out->writeUInt(prop3300);
    out->writeFloat(mainVolume);
    out->writeFloat(altVolume);
    out->writeInt(mainRecEnable);
    out->writeInt(altRecEnable);
    out->writeInt(takeNumber);
}

uint32_t Session::totalStreamSize()
{
    return CadmoModelObject::totalStreamSize() + (pathName ? pathName->totalStreamSize() : 0) +
           (groups ? groups->totalStreamSize() : 0);
}

void Session::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    CadmoModelObject::initFromStream(in, refNum);
    // Steps from the base class's segment to the session's own, so it must come after the base has
    // read its part. The reads below follow the order of writeToStream.
    in->nextSegment();
    currentGroupIndex = in->readUIntOrDefault(0);
    Object* path = in->readObjectRefOrDefault(nullptr);
    Object* list = in->readObjectRefOrDefault(nullptr);
    copyAudioOnSave = in->readIntOrDefault(0);
    loopEnabled = in->readUIntOrDefault(0);
    loopStart = in->readDoubleOrDefault(0.0);
    loopEnd = in->readDoubleOrDefault(kReadLoopEnd);
    arrangementEnabled = in->readUIntOrDefault(1);
    prop3300 = in->readUIntOrDefault(0);
    mainVolume = in->readFloatOrDefault(100.0f);
    altVolume = in->readFloatOrDefault(100.0f);
    mainRecEnable = in->readIntOrDefault(0);
    altRecEnable = in->readIntOrDefault(0);
    takeNumber = in->readIntOrDefault(kReadTakeNumber);

    if (path && !dynamic_cast<String*>(path))
        logError("Session.initFromStream, the path is not a String, dropped\n");
    // A path of the wrong type becomes null, which leaves the session untitled. The old path is
    // dropped too, because a session just read has had no earlier one.
    assignRetained(pathName, dynamic_cast<String*>(path));
    releaseAndClear(oldPathName);
    updateRecordingPath();
    auto* readGroups = dynamic_cast<ArrayList*>(list);
    if (list && !readGroups)
        logError("Session.initFromStream, the group list is not a list, dropped\n");
    for (uint32_t i = 0; readGroups && i < readGroups->size(); ++i) {
        Object* entry = readGroups->get(i);
        // Groups go through insertGroup rather than being taken over as a list, so that their back
        // pointers are set and wrong entries are left out. Index -1 keeps the stored order.
        if (Group* g = entry ? dynamic_cast<Group*>(entry) : nullptr)
            insertGroup(g, -1);
        else
            logError("Session.initFromStream, entry %d of the group list is not a group, dropped\n", int(i));
    }
    log("Session.initFromStream\n");
    // The search needs the groups in place, so it comes last.
    findMasterClock();
}

} // namespace ostrel_model
