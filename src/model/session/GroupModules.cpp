// Group: the module list (adding, moving, removing, deleting, shutting down, lookups), the
// port searches of the automatic wiring and the preset-boundary reference.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "model/framework/Module.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Session.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Object;

namespace {

// Sent by publishModuleDeleted right after the module-deleted message, with the group's id in both
// entity arguments.
constexpr uint32_t kModelUpdateDone = 1036;

// True when one of the module's ports is named `name`.
bool hasPortNamed(Module* module, const char* name)
{
    // The port lists are a list of lists, so both levels are walked. A module that is not a
    // StandardModule has no lists here and counts as having no such port, as does a port without a
    // definition or a name.
    auto* sm = dynamic_cast<StandardModule*>(module);
    ArrayList* lists = sm ? sm->getPortLists() : nullptr;
    for (uint32_t s = 0; lists && s < lists->size(); ++s) {
        auto* list = dynamic_cast<ArrayList*>(lists->get(s));
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            auto* port = dynamic_cast<Port*>(list->get(i));
            const char* own = port && port->getPortMeta() ? port->getPortMeta()->getNameCStr() : nullptr;
            if (own && std::strcmp(own, name) == 0)
                return true;
        }
    }
    return false;
}

// A module that is not a StandardModule returns 0 and so never ends a search.
uint32_t stopsSearch(Module* module, uint32_t mediaType, uint32_t subType, uint32_t direction)
{
    auto* sm = dynamic_cast<StandardModule*>(module);
    return sm ? sm->stopsPortSearch(mediaType, subType, direction) : 0;
}

} // namespace

// --- adding ---

void Group::addModule(Module* module, int32_t index)
{
    // A negative index, or one at or past the end, appends. With three modules, -1 and 3 both
    // append, while 1 inserts before the second module.
    log("Group::addModule: %p index: %d\n", static_cast<void*>(module), int(index));
    if (!module || !modules)
        return;
    if (index < 0 || uint32_t(index) >= modules->size())
        modules->add(module);
    else
        modules->insertAt(module, index);
    module->setGroup(this);
    // A stack built in place (not read) takes its frame modules as they arrive.
    if (!groupIn && module->getTypeCode() == kGroupInTypeCode)
        groupIn = module;
    // As with groupIn, the first module of the type keeps the place; a later one joins the list
    // but does not replace it until removeModuleFromList has cleared the pointer.
    if (!groupOut && module->getTypeCode() == kGroupOutTypeCode)
        groupOut = module;
}

// --- lookups ---

uint32_t Group::getNumModules() { return modules ? modules->size() : 0; }

Module* Group::getModuleAt(uint32_t index)
{
    // Only modules join the list (addModule takes a module; a read list keeps only what
    // Module::cast accepts), so the render loop's look-up needs no run-time check.
    return modules ? static_cast<Module*>(modules->get(index)) : nullptr;
}

// The test for zero matters because the count is unsigned: n - 1 on an empty list would wrap to
// the largest index.
Module* Group::getLastModule()
{
    const uint32_t n = getNumModules();
    return n ? getModuleAt(n - 1) : nullptr;
}

// Compares by pointer, not by module id, and gives -1 for a null module or when there is no list.
int32_t Group::indexOfModule(Module* module)
{
    return module && modules ? modules->indexOfPointer(module) : -1;
}

// Returns the first module in list order with this id. When `index` is given it is written on both
// outcomes, -1 for not found, so callers may rely on it without looking at the returned pointer.
Module* Group::findModule(int32_t moduleNum, int32_t* index)
{
    for (uint32_t i = 0; i < getNumModules(); ++i) {
        Module* m = getModuleAt(i);
        if (m && int32_t(m->getModId()) == moduleNum) {
            if (index)
                *index = int32_t(i);
            return m;
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

Module* Group::getModuleByNum(int32_t moduleNum) { return findModule(moduleNum, nullptr); }

// The first exact, case-sensitive match in list order wins. Modules without a name are passed
// over.
Module* Group::getModuleByName(const char* name)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < getNumModules(); ++i) {
        Module* m = getModuleAt(i);
        ostrel_base::String* own = m ? m->getName() : nullptr;
        if (own && std::strcmp(own->getChars(), name) == 0)
            return m;
    }
    return nullptr;
}

int32_t Group::getIndexForModule(int32_t moduleNum)
{
    int32_t index = -1;
    if (!findModule(moduleNum, &index))
        logError("Group.getIndexForModule, can't find srcModule index!\n");
    return index;
}

// --- removing ---

void Group::removeModuleFromList(Module* module)
{
    if (!module || !modules)
        return;
    // The list may hold the last reference: keep the module alive until it is unlinked and
    // announced.
    module->retain();
    modules->remove(module);
    // The back pointer is cleared only while it still names this group, so a module already handed
    // to another group keeps its new owner.
    if (module->getGroup() == this)
        module->setGroup(nullptr);
    if (groupIn == module)
        groupIn = nullptr;
    if (groupOut == module)
        groupOut = nullptr;
    // The reference must not outlive the module; without another sequencer the mode stays.
    if (boundaryModule == module)
        boundaryModule = nullptr;
    // Runs after the module has left the list, so the search cannot pick the removed module again.
    // It runs on every removal, not just when the reference itself went.
    findSequencerReference();
    notifyProperty(kPropModuleRemoved, ostrel_base::EntityRef::create(MM(), module->getEntityId()));
    module->release();
}

// The module is looked up by the id part of `eid` alone. The retain taken here is needed beside
// the one in removeModuleFromList, which is given back before that call returns, while the
// patchbay and the deleted message still use the module afterwards.
void Group::deleteModule(const EntityId& eid, uint32_t notify)
{
    Module* module = getModuleByNum(eid.id);
    if (!module) {
        logError("Group.deleteModule, can't find modId: %d\n", int(eid.id));
        return;
    }
    module->retain();
    module->willBeDeleted();
    module->postProdTeardown();
    // Production data go before the module: what it holds of the dispatcher's (a sampler's
    // audio) is handed back to be freed.
    module->deInitProductionData();
    module->removeFromDomain();
    removeModuleFromList(module);
    if (Patchbay* pb = Patchbay::cast(getEngine()))
        pb->removeModule(module);
    // `notify` governs only the two messages of publishModuleDeleted; the kPropModuleRemoved
    // notification has already gone out from removeModuleFromList either way.
    if (notify)
        publishModuleDeleted(module);
    module->release();
}

// Sends a copy of the module, the original's id and its list position to the session's dispatcher
// under `refNum`, so that a delete can be undone. It must run before deleteModule: afterwards the
// id is no longer found and it returns false. A `refNum` of 0 is refused as well.
bool Group::parkModuleCopy(const EntityId& eid, uint64_t refNum)
{
    Module* module = getModuleByNum(eid.id);
    ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain();
    if (!module || !domain || refNum == 0)
        return false;
    // The clone is made inside the scope of the group's own entity id. The scope is popped before
    // the copy is checked, so a failed clone leaves the domain's scope stack balanced.
    domain->pushScope(int32_t(getEntityId().scope));
    auto* copy = dynamic_cast<Module*>(module->clone());
    domain->popScope();
    if (!copy) {
        logError("Group.parkModuleCopy, module %d could not be copied: its delete cannot be undone\n", int(eid.id));
        return false;
    }
    auto* cmd = ostrel_event::ModelEditCommand::create1117(MM(), getEntityId(), Session::kDispatcherEid, eid, refNum);
    if (!cmd)
        return false;
    cmd->setModelObject(copy);
    // Done only after the last early return, so a park that fails leaves the original's pending
    // commands where they were.
    copy->swapPendingCommands(module);
    ostrel_base::ArrayList* originals = ostrel_base::ArrayList::create(MM(), 1);
    originals->add(ostrel_base::EntityRef::create(MM(), eid));
    cmd->setArgObject(originals);
    // The position is read while the original is still in the list; after its removal this would
    // be -1.
    cmd->setIndex(indexOfModule(module));
    cmd->setFlags(Session::kParkDeleted);
    domain->sendEventToTarget(cmd);
    return true;
}

// Reads the module's id, so the caller must still hold a reference, as deleteModule does until
// after this call. Without a current domain nothing is published.
void Group::publishModuleDeleted(Module* module)
{
    ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain();
    if (!domain)
        return;
    const EntityId self = getEntityId();
    domain->publishEvent(ostrel_event::ModelEditedMessage::create(
        MM(), ostrel_event::ModelEditedMessage::kModuleDeleted, 0, self, EntityId{}, module->getEntityId(), nullptr,
        nullptr));
    domain->publishEvent(ostrel_base::StandardMessage::create(MM(), kModelUpdateDone, self, self, nullptr, nullptr));
}

// The same order of steps as deleteModule, but the module is told to shut down instead of that it
// will be deleted, and no module-deleted message is published. The kPropModuleRemoved notification
// still goes out.
void Group::shutdownModule(const EntityId& eid)
{
    Module* module = getModuleByNum(eid.id);
    if (!module) {
        logError("Group.shutdownModule, can't find modId: %d\n", int(eid.id));
        return;
    }
    module->retain();
    module->shutdown();
    module->postProdTeardown();
    // Production data go before the module: what it holds of the dispatcher's (a sampler's
    // audio) is handed back to be freed.
    module->deInitProductionData();
    module->removeFromDomain();
    removeModuleFromList(module);
    if (Patchbay* pb = Patchbay::cast(getEngine()))
        pb->removeModule(module);
    module->release();
}

void Group::deleteAllModules()
{
    // Counts down because each delete shortens the list. With three modules, counting up would
    // delete index 0, then index 1 (formerly 2), and leave the middle one behind.
    for (int32_t i = int32_t(getNumModules()) - 1; i >= 0; --i)
        if (Module* m = getModuleAt(uint32_t(i)))
            deleteModule(m->getEntityId(), 0);
}

void Group::shutdownAllModules()
{
    // Last to first for the same reason as in deleteAllModules: a removal then never shifts a
    // module still to be visited.
    for (int32_t i = int32_t(getNumModules()) - 1; i >= 0; --i)
        if (Module* m = getModuleAt(uint32_t(i)))
            shutdownModule(m->getEntityId());
}

void Group::removeFromDomain()
{
    // The modules leave the domain before the group does, but they stay in the list and keep their
    // group.
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->removeFromDomain();
    CadmoModelObject::removeFromDomain();
}

void Group::remapEids(ostrel_base::Domain* domain, int32_t scope, ostrel_base::HashMap* entityMap)
{
    // Only the modules are remapped here; the group's own entity id is not touched.
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->remapEids(domain, scope, entityMap);
}

// --- moving ---

void Group::moveModule(const EntityId& eid, int32_t from, int32_t to)
{
    Module* module = getModuleByNum(eid.id);
    const int32_t n = int32_t(getNumModules());
    if (!module) {
        logError("Group.moveModule invalid moduleId: %d\n", int(eid.id));
        return;
    }
    // The indices must name the module's own place and a place in the list; anything else
    // would move another module or run past the list.
    if (from < 0 || from >= n || getModuleAt(uint32_t(from)) != module || to < 0 || to > n) {
        logError("Group.moveModule invalid index, from: %d to: %d count: %d\n", int(from), int(to), int(n));
        return;
    }
    // Called only once the indices have been accepted, so it is always followed by moduleWasMoved.
    module->moduleWillMove();
    // Moving up takes the module out of the list before putting it back, and the list may hold the
    // only reference.
    module->retain();
    // `to` is a gap in the list as it stood before the move, which is why n itself is allowed. In
    // A B C D, moving A from 0 to 2 gives A B A C D and then B A C D, so A ends at 1, not 2.
    // Moving C from 2 to 0 gives C A B D. With `to` equal to `from` the order is unchanged.
    if (to < from) {
        modules->removeAt(uint32_t(from));
        modules->insertAt(module, to);
    } else {
        // Inserted first, so it lands just before the module that was at `to`.
        if (to >= n)
            modules->add(module);
        else
            modules->insertAt(module, to);
        modules->removeAt(uint32_t(from));
    }
    module->release();
    module->moduleWasMoved();
    // The move may have put another sequencer first in the list, and the first one is the
    // reference.
    setupPresetBoundaryReference();
    notifyProperty(kPropModuleMoved, ostrel_base::EntityRef::create(MM(), module->getEntityId()));
}

// --- boundary reference ---

void Group::setupPresetBoundaryReference()
{
    if (findSequencerReference())
        return;
    // A previous reference stays as it was; without one the bar lines count.
    if (boundaryModule)
        return;
    // Mode 2 stands for bar lines, mode 1 for a reference module. This is reached only with no
    // sequencer in the list and no earlier reference.
    boundaryMode = 2;
    log("Group.setupPresetBoundaryReference, use bar lines\n");
}

bool Group::findSequencerReference()
{
    // The first sequencer in list order wins. When there is none, both boundary fields are left as
    // they are and the caller decides what follows.
    for (uint32_t i = 0; i < getNumModules(); ++i) {
        Module* m = getModuleAt(i);
        if (m && m->isSequencer()) {
            boundaryModule = m;
            boundaryMode = 1;
            ostrel_base::String* n = m->getName();
            log("Group.setupPresetBoundaryReference, use module: %s\n", n ? n->getChars() : "");
            return true;
        }
    }
    return false;
}

// --- port searches ---

bool Group::searchStart(int32_t from, uint32_t searchDirection, int32_t* first, int32_t* step)
{
    // The source itself is never searched: from 2, up starts at 1 and down at 3. An unknown source
    // (-1) is logged, fails for an upward search and starts at 0 for a downward one. From 0
    // upwards the result is true with a start of -1, which the callers' loop bounds turn into an
    // empty search.
    if (from < 0)
        logError("Group.getIndexForModule, can't find srcModule index!\n");
    if (searchDirection == uint32_t(kSearchUp) && from >= 0) {
        *first = from - 1;
        *step = -1;
        return true;
    }
    if (searchDirection == uint32_t(kSearchDown)) {
        // An unknown source searches from the top.
        *first = from < 0 ? 0 : from + 1;
        *step = 1;
        return true;
    }
    return false;
}

// `portName` only selects which modules are considered; the port returned is the one
// findPortBySubType gives and need not bear that name. A null name lets every module through.
Port* Group::searchForPort(Module* source, const char* portName, uint32_t mediaType, uint32_t subType,
                           uint32_t direction, uint32_t searchDirection)
{
    int32_t i = 0;
    int32_t step = 0;
    if (!searchStart(indexOfModule(source), searchDirection, &i, &step))
        return nullptr;
    for (const int32_t n = int32_t(getNumModules()); i >= 0 && i < n; i += step) {
        Module* m = getModuleAt(uint32_t(i));
        if (!m || (portName && !hasPortNamed(m, portName)))
            continue;
        // Asked before the module's ports are looked at, so a module that stops the search does
        // not offer its own port either. The name filter comes earlier still: a module without the
        // named port is skipped and cannot stop the search.
        if (stopsSearch(m, mediaType, subType, direction))
            return nullptr;
        if (Port* port = m->findPortBySubType(mediaType, subType, direction, 0))
            return port;
    }
    return nullptr;
}

Port* Group::searchForPortById(Module* source, uint32_t mediaType, uint32_t subType, uint32_t direction,
                               uint32_t searchDirection)
{
    return searchForPort(source, nullptr, mediaType, subType, direction, searchDirection);
}

// Unlike searchForPort, this walk asks no module whether it stops the search, so it goes on to the
// end of the list until a module returns a port for `otherPort`. An id not in the group acts as an
// unknown source in searchStart.
Port* Group::searchForPortByEid(const EntityId& sourceEid, Port* otherPort, uint32_t subType,
                                uint32_t searchDirection)
{
    int32_t from = -1;
    findModule(sourceEid.id, &from);
    int32_t i = 0;
    int32_t step = 0;
    if (!searchStart(from, searchDirection, &i, &step))
        return nullptr;
    for (const int32_t n = int32_t(getNumModules()); i >= 0 && i < n; i += step)
        if (Module* m = getModuleAt(uint32_t(i)))
            if (Port* port = m->findConnectedPortBySubType(otherPort, subType))
                return port;
    return nullptr;
}

// Just the one parameter id is passed on, and then to every module of the group, with no exception
// for the one whose parameter changed.
void Group::portRefParamChanged(uint32_t paramId)
{
    if (paramId != kRelayedPortRefParam)
        return;
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->portRefParamConnected(paramId);
}

} // namespace ostrel_model
