// Group: production set-up forwarded to every module, and the offline set-up for rendering
// with the messages that tell the interface about the group.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/MemoryManager.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Patchbay.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

namespace {

constexpr float kBypassGrey = 0.5f;

// Copies a value that is to leave the group in a message, so that the message carries its own
// object and not the group's. Null stays null, which lets callers pass an unset name or colour.
// The cast relies on a clone being of the same class as its original.
template <class T>
T* groupSetupCopyIn(T* obj, MemoryManager* mm)
{
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}

} // namespace

// The session's id, the source of the group-added message; none without a session.
EntityId Group::sessionId()
{
    // The cast gives null both for a missing session and for one that is not an entity, so either
    // case ends in the default id.
    auto* e = dynamic_cast<ostrel_base::Entity*>(session);
    return e ? e->getEntityId() : EntityId{};
}

// --- production set-up, in module order ---

void Group::forwardEventToAllModules(ostrel_base::Event* event)
{
    if (!event)
        return;
    // A null entry is passed over, here and in the loops below, so one gap in the list does not
    // keep the later modules from being reached.
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->handleEvent(event, nullptr, nullptr);
}

void Group::preProdSetup(EngineContext* context)
{
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->preProdSetup(context);
}

// The set-up calls return nothing, so failure is found by reading the memory manager's count of
// refused allocations before and after them. With 3 refusals before and 5 after, 2 belong to this
// set-up and the result is false; the 3 older ones do not count against the group. Without a
// memory manager both figures are 0 and the result is true.
bool Group::prepareForProduction(EngineContext* context)
{
    ostrel_base::MemoryManager* mm = MM();
    const uint32_t before = mm ? mm->getFailedAllocs() : 0;
    preProdSetup(context);
    const uint32_t refused = mm ? mm->getFailedAllocs() - before : 0;
    if (refused)
        logError("Group.preProdSetup, %u allocations refused: the group cannot play\n", refused);
    return refused == 0;
}

void Group::setEngineContext(RenderContext* context)
{
    // The group takes the context before its modules do, so a module that asks the group during
    // its own call finds the new one.
    ostrel_base::assignRetained(engineContext, context);
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->setEngineContext(context);
}

void Group::preProdUISetup()
{
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->preProdUISetup();
}

void Group::postPreProdSetup()
{
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->postPreProdSetup();
}

// The context given here goes to the modules only; the group's engineContext keeps its value, and
// logging both pointers shows when they differ.
void Group::reinitializeBuffers(EngineContext* context)
{
    log("Group.reinitializeBuffers, their ec: %p our ec: %p\n", static_cast<void*>(context),
        static_cast<void*>(engineContext));
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->reinitializeBuffers(context);
}

// --- offline set-up for rendering ---

void Group::OLH_SetupForRendering(Domain* domain, ArrayList* messageList, const EntityId& uiTargetId,
                                  RenderContext* context, uint32_t data)
{
    // The set-up runs with or without a message list; a null list only leaves the messages out.
    // With one, the order is group added, first render, whatever the modules add, the properties,
    // and the done message last.
    const EntityId self = getEntityId();
    log("Group.OLH_SetupForRendering, engCtx: %p eid: %d.%d.%d.%d\n", static_cast<void*>(context), int(self.domain),
        int(self.scope), int(self.type), int(self.id));
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    ostrel_base::assignRetained(engineContext, context);
    if (messageList)
        if (ostrel_base::Event* added = olh_buildGroupAddedMsgForUi(domain, uiTargetId))
            messageList->add(added);
    // The modules get the context before the group handles the first-render message below.
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->setEngineContext(context);
    // One message object serves twice: the group handles it here at once, then it is queued for
    // the interface.
    auto* firstRender = ostrel_base::StandardMessage::create(mm, kFirstRenderSetup, self, uiTargetId, nullptr, nullptr);
    handleEvent(firstRender, nullptr, nullptr);
    if (messageList)
        messageList->add(firstRender);
    // The modules are added to the patchbay in a loop of their own, ahead of the one that makes
    // connections, so module 0 can be connected to module 3 with both already added. An engine
    // that is not a patchbay skips this step.
    if (Patchbay* pb = Patchbay::cast(getEngine()))
        for (uint32_t i = 0; i < getNumModules(); ++i)
            if (Module* m = getModuleAt(i))
                pb->addModule(m);
    const int32_t presets = int32_t(getNumPresets());
    // A module that has never been set up (the modules of a new project or of a stack made
    // from a template) still needs its connections made, as one added on its own does; a
    // module read with its group from a file was set up before it was saved and keeps the
    // references it was saved with.
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->olh_setupForRendering(domain, messageList, uiTargetId, context, currPresetNum, presets, int32_t(i), data,
                                     m->getNeedsConn(), nullptr);
    // Stands before the early return because it is part of the set-up, not of the messages.
    setupPresetBoundaryReference();
    if (!messageList)
        return;
    olh_addPropertyMessages(domain, messageList, uiTargetId);
    // The list is sent even when there is no state map; it is then empty rather than null.
    ArrayList* state = ArrayList::create(mm, 1);
    if (ostrel_base::HashMap* ui = getUiStateMap())
        state->add(groupSetupCopyIn(ui, mm));
    // Hands the caller's data value back with the finished group. The source is the group itself,
    // while the group-added message names the session as its source.
    messageList->add(ostrel_event::ModelEditedMessage::create(mm, ostrel_event::ModelEditedMessage::kAddGroupDone,
                                                              int64_t(data), self, uiTargetId, self,
                                                              groupSetupCopyIn(getName(), mm), state));
}

// The list is read by position: session index, group type, output module, input module. A missing
// input or output is sent as a reference with a default id, so the entries after it keep their
// places.
ostrel_base::Event* Group::olh_buildGroupAddedMsgForUi(Domain* domain, const EntityId& uiTargetId)
{
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    ArrayList* list = ArrayList::create(mm, 4);
    list->add(Integer::create(mm, sessionIndex()));
    list->add(Integer::create(mm, groupType));
    list->add(ostrel_base::EntityRef::create(mm, groupOut ? groupOut->getEntityId() : EntityId{}));
    list->add(ostrel_base::EntityRef::create(mm, groupIn ? groupIn->getEntityId() : EntityId{}));
    return ostrel_event::ModelEditedMessage::create(mm, ostrel_event::ModelEditedMessage::kAddGroup, 0,
                                                    sessionId(), uiTargetId, getEntityId(),
                                                    groupSetupCopyIn(getName(), mm), list);
}

// The list must not be null; both callers check it first. The preset list and the name are sent
// even when unset, with a null value, whereas colour, author and comment are left out.
void Group::olh_addPropertyMessages(Domain* domain, ArrayList* messageList, const EntityId& uiTargetId)
{
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    auto add = [&](uint32_t id, Object* value) {
        messageList->add(olh_makePropertyChangedMsg(domain, uiTargetId, id, nullptr, value));
    };
    add(kPropPresetList, presetDetailList ? presetDetailList->cloneWithMemoryManager(mm) : nullptr);
    add(kPropName, groupSetupCopyIn(getName(), mm));
    if (Object* colour = colourIn(mm))
        add(kPropColor, colour);
    if (getAuthor())
        add(kPropAuthor, groupSetupCopyIn(getAuthor(), mm));
    if (getComment())
        add(kPropComment, groupSetupCopyIn(getComment(), mm));
    // Integer properties that are sent whatever their value, zero included; another one needs only
    // a row here.
    const std::pair<uint32_t, int32_t> figures[] = {
        {kPropBypass, bypass},
        {kPropCurrPreset, currPresetNum},
        {kPropResetOnPresetChange, resetOnPresetChange},
        {kPropArrangeMode, arrangeMode},
        {kPropPlaylistTotal, playlistTotal},
        {kPropAutoAssign, autoAssign},
        {kPropAssignType, assignType},
        {kPropAssignBase, assignBase},
        {kPropAssignChannel, assignChannel},
        {kPropAudioRecEnable, audioRecEnable},
        {kPropMidiRecEnable, midiRecEnable},
    };
    for (const auto& f : figures)
        add(f.first, Integer::create(mm, f.second));
}

// Describes the group to an interface without setting anything up: no context is assigned and the
// patchbay is not touched, so it can be repeated on a running group.
void Group::OLH_buildAllUiUpdateMessages(Domain* domain, ArrayList* messageList, const EntityId& uiTargetId)
{
    if (!messageList)
        return;
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    if (ostrel_base::Event* added = olh_buildGroupAddedMsgForUi(domain, uiTargetId))
        messageList->add(added);
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->olh_buildAllUiUpdateMessages(mm, messageList, uiTargetId);
    olh_addPropertyMessages(domain, messageList, uiTargetId);
    // Here the first-render message is only queued, after the properties; the group does not
    // handle it itself, and no done message follows.
    messageList->add(
        ostrel_base::StandardMessage::create(mm, kFirstRenderSetup, getEntityId(), uiTargetId, nullptr, nullptr));
}

// Grey while bypassed, else a copy of the colour when one is set.
Object* Group::colourIn(MemoryManager* mm)
{
    // Bypass wins over a set colour but leaves the stored one alone, so it shows again once bypass
    // is off.
    if (bypass)
        return ostrel_base::Color::create(mm, kBypassGrey, kBypassGrey, kBypassGrey, 1.0f);
    return groupSetupCopyIn(getColor(), mm);
}

} // namespace ostrel_model
