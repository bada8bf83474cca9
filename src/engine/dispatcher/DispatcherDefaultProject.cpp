// The project a user starts from: a "Clock" group holding the master clock between the
// group's input and mix modules, and one stack, "Stack 1", from the stack template the user
// chose as their default (the standard layout otherwise). The stack is the current group.
//
// Until the catalogue has a master clock module the project is made of its stack alone.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"

#include "base/Integer.h"
#include "base/String.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"

namespace ostrel_model {

using ostrel_base::EntityId;
using ostrel_base::Integer;
using ostrel_base::String;

namespace {

constexpr const char* kClockGroupName = "Clock";
constexpr const char* kFirstStackName = "Stack 1";
constexpr int32_t kNoResetOnPresetChange = 0;
constexpr uint32_t kSwingIndexes[] = {1, 3};

// A clone of the prototype of `refStr` named `name`, an entity of the current scope; null when
// the catalogue has no such prototype.
Module* cloneOfProto(Dispatcher* d, const char* refStr, const char* name)
{
    Module* proto = d->getProtoModule(String::create(d->MM(), refStr));
    auto* module = proto ? dynamic_cast<Module*>(proto->clone()) : nullptr;
    if (!module)
        return nullptr;
    module->setName(String::create(d->MM(), name));
    // Clones come without a directory entry; the group addresses its modules by id.
    const EntityId id = module->getEntityId();
    if (id == EntityId{} || d->getEntity(id) != module)
        d->addEntityAutoId(module, -1, Module::kEntityType);
    return module;
}

void addClockGroup(Dispatcher* d, Session* session)
{
    if (!d->getProtoModule(String::create(d->MM(), Dispatcher::kMasterClockRefStr))) {
        d->log("Dispatcher.createDefaultSession, no %s module type yet: the project has no clock group\n",
               Dispatcher::kMasterClockRefStr);
        return;
    }
    Group* group = Group::create(d->MM(), String::create(d->MM(), kClockGroupName));
    group->setGroupType(Group::kClockGroup);
    group->setProperty(Group::kPropResetOnPresetChange, Integer::create(d->MM(), kNoResetOnPresetChange), nullptr);
    session->insertGroup(group, -1);
    Module* in = cloneOfProto(d, ostrel_module::GroupIn::kRefStr, "Group In");
    Module* clock = cloneOfProto(d, Dispatcher::kMasterClockRefStr, "Master Clock");
    Module* mix = cloneOfProto(d, ostrel_module::GroupOut::kRefStr, "Group Mix");
    // The frame modules become the group's input and output as they are added.
    for (Module* module : {in, clock, mix})
        if (module)
            group->addModule(module, -1);
    if (!clock)
        return;
    for (uint32_t index : kSwingIndexes)
        clock->setIndexedFloatParam(Dispatcher::kClockSwingParam, index, Dispatcher::kClockSwingValue);
    session->setMasterClock(clock);
}

Group* firstStack(Dispatcher* d)
{
    String* name = String::create(d->MM(), kFirstStackName);
    String* templateName = getUserDefaultString(Dispatcher::kDefaultStackPref, d);
    if (templateName)
        return d->createGroupFromTemplate(name, uint32_t(Group::kStandardGroup), templateName);
    return d->createStandardGroup(name, uint32_t(Group::kStandardGroup));
}

} // namespace

Session* Dispatcher::createDefaultSession(String* name)
{
    const int32_t scope = allocateScope();
    if (scope < 0) {
        logError("Dispatcher.createDefaultSession, no scope left for the project\n");
        return nullptr;
    }
    reading::ScopeGuard guard(this, scope);
    // The name comes with the request, in the requester's memory: the project keeps a copy of
    // its own, which lives as long as the project, whatever happens to the requester.
    Session* session = Session::create(MM(), name ? String::create(MM(), name->getChars()) : nullptr);
    if (!session)
        return nullptr;
    setScopeOwner(scope, session);
    addClockGroup(this, session);
    if (Group* stack = firstStack(this))
        session->insertGroup(stack, -1);
    session->setIntProperty(Session::kPropCurrentGroup, int32_t(kDefaultStackGroupIndex));
    return session;
}

} // namespace ostrel_model
