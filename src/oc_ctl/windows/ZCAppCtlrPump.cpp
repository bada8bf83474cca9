// The interface's pump and the routing of every event delivered in the interface domain.

#include "oc_ctl/windows/ZCAppCtlr.h"

#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/ExactCast.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCPatchbayCtlr.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

#include <QTimer>

namespace ostrel_oc_ctl {

using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Object;

namespace {

constexpr uint32_t kAddSessionDone = 1010;
constexpr uint32_t kAddGroupDone = 1050;
constexpr uint32_t kStartTrace = 114;
constexpr uint32_t kCollectTrace = 112;
constexpr uint32_t kTraceCollected = 113;
constexpr uint32_t kModelUpdateDone = 1036;
constexpr uint32_t kListTypeCode = ostrel_base::fourCC("arrl");

EntityId sourceOf(Event* event)
{
    if (event->isMessage())
        return static_cast<ostrel_base::Message*>(event)->getSource();
    if (event->isCommand())
        return static_cast<ostrel_base::Command*>(event)->getSource();
    return EntityId{};
}

// The second payload of a plain message (its value object).
Object* valueOf(Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    return message ? message->getValueObject() : nullptr;
}

const char* textOf(Object* object)
{
    auto* text = dynamic_cast<ostrel_base::String*>(object);
    return text ? text->getChars() : "";
}

} // namespace

// ---------------- the pump ----------------

int32_t ZCAppCtlr::nextBlink(int32_t& counter, int32_t& lastBlink)
{
    if (++counter < kBlinkLimit)
        return -1;
    counter = 0;
    lastBlink = lastBlink ? 0 : 1;
    return lastBlink;
}

void ZCAppCtlr::handleDomainEvents()
{
    if (!appRunning_ || !boot_)
        return;
    boot_->pumpDeliver();
    Domain::setCurrentDomain(interfaceDomain());
    // The messages' dialog runs its own event loop; it opens just after this tick, outside the
    // timer's slot, so that the ticks (which Qt never nests in one timer) go on while it is open.
    // Once the shut-down began no dialog opens: it would hold the quit behind it.
    if (!shuttingDown_ && queuedUserMessages() > 0)
        QTimer::singleShot(0, &pump_, [this] {
            if (!shuttingDown_) {
                Domain::setCurrentDomain(interfaceDomain());
                showUserMessages();
            }
        });
    blinkValue_ = nextBlink(blinkCounter_, lastBlink_);
    animate(blinkValue_);
    // A handler above may have begun the shut-down, which ends the domains.
    if (appRunning_ && boot_)
        boot_->pumpPush();
}

void ZCAppCtlr::animate(int32_t phase)
{
    // Only the stack each session window shows: the others are not drawn.
    if (!projects_) return;
    for (ZCSessionCtlr* session : projects_->sessionCtlrs()) {
        ZCRackCtlr* rack = session ? session->rackCtlr() : nullptr;
        ZCGroupCtlr* group = rack ? rack->currGroupCtlr() : nullptr;
        if (ZCStackCtlr* stack = group ? group->stackCtlr() : nullptr) stack->animatePanels(phase);
        // The timeline's wiper and ruler follow the clock while the page is on show.
        if (ZCTracksCtlr* tracks = session ? session->tracksCtlr() : nullptr) tracks->animate();
        if (session) session->animate();
    }
}

// ---------------- routing ----------------

void ZCAppCtlr::routeEvent(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
{
    if (event)
        static_cast<ZCAppCtlr*>(context)->handleEvent(event);
}

void ZCAppCtlr::handleEvent(Event* event)
{
    if (!event)
        return;
    if (event->isMessage())
        routeMessage(event);
    else
        routeCommand(event);
}

void ZCAppCtlr::routeMessage(Event* event)
{
    Domain* domain = interfaceDomain();
    const EntityId target = event->getTarget();
    const bool mine = target == domain->getEntityId() || (pointerRef() && target == pointerRef()->getEntityId());
    if (mine) {
        handleMessage(event);
    } else if (ostrel_base::Entity* entity = domain->getEntity(target)) {
        uint64_t result1 = 0, result2 = 0;
        entity->handleEvent(event, &result1, &result2);
    } else {
        // An answer on its way to a controller that has gone (a closed project's panels) is
        // dropped: nothing is wrong, the one who asked no longer needs it.
        debug("MainCtlr, no entity for message, type: %d\n", int(event->getType()));
    }
    // A collected trace goes back to its sender as 113 instead of being published.
    const bool answered = event->getType() == kCollectTrace;
    afterMessageDelivery(event);
    if (answered)
        return;
    // Only notifications from another domain are fanned out here (that domain sent them once for
    // all of this domain's subscribers); one published on this side has reached every local
    // subscriber already, and fanned out again each would come back once per subscriber.
    if (event->isMessage() && static_cast<ostrel_base::Message*>(event)->getSource().domain == domain->getDomainId())
        return;
    // The copies a publication hands to the other subscribers come back through here at once:
    // published again, two subscribers of one property would pass it to each other forever.
    const PublishedKey key = publishedKeyOf(event);
    for (const PublishedKey& held : publishing_)
        if (held == key)
            return;
    // The message is done with here: the last subscriber takes it as it is, the others copies
    // (handlers run inside the publication and nothing on this side holds an inbound message
    // back for later).
    publishing_.push_back(key);
    if (ostrel_base::NotificationManager* local = domain->getNotificationManager())
        local->publishEvent(event, 0, 0);
    publishing_.pop_back();
}

ZCAppCtlr::PublishedKey ZCAppCtlr::publishedKeyOf(Event* event)
{
    // Only messages answer isMessage (every message delivered passes here).
    const EntityId source = event->isMessage() ? static_cast<ostrel_base::Message*>(event)->getSource() : EntityId{};
    return {source, event->hash()};
}

void ZCAppCtlr::afterMessageDelivery(Event* event)
{
    switch (event->getType()) {
    case kAddSessionDone:
        info(">>ZCAppCtlr, kAddSessionDone\n");
        break;
    case kAddGroupDone:
        info(">>ZCAppCtlr, kAddGroupDone (pass to session)\n");
        break;
    case kStartTrace:
        info("UI START TRACE\n");
        break;
    case kCollectTrace: {
        info("UI COLLECT TRACE (NumTr: %d)\n", 0);
        auto* message = dynamic_cast<ostrel_base::Message*>(event);
        if (!message)
            break;
        const EntityId sender = message->getSource();
        message->setType(kTraceCollected);
        message->setTarget(sender);
        message->setSource(interfaceDomain()->getEntityId());
        interfaceDomain()->postEvent(message);
        break;
    }
    case kPropertyChanged:
        if (auto* change = ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event);
            change && change->getPropertyId() == 4019)
            debug("ZCAppCtlr, property 4019 changed\n");
        break;
    case kModelUpdateDone:
        debug("ZCAppCtlr, kModelUpdateDone\n");
        break;
    default:
        break;
    }
}

void ZCAppCtlr::routeCommand(Event* event)
{
    switch (event->getType()) {
    case kShutdownDone:
        info("ZCMainCtlr, handle kShutdownDone\n");
        shutdownApp();
        return;
    case kSaveSessionDone:
        info("ZCAppCtlr got kOlSaveSessionDone!\n");
        // The window is unedited before the command riding on the save (close, quit) asks.
        if (projects_) projects_->saveReported(event, true);
        if (projects_)
            projects_->saveWritten(event);
        handleSaveSessionExtraEvents(event);
        return;
    case kSaveSessionFailed:
        // The commands riding on a failed save do not run: the project is still unsaved.
        if (projects_) projects_->saveReported(event, false);
        return;
    case kUiThreadSetup:
        handleUiThreadSetup(event);
        return;
    default:
        // Subscriptions and the rest reach their entity (the domain's own included) as before.
        interfaceDomain()->deliverToEntity(event);
        return;
    }
}

bool ZCAppCtlr::handleDomainEvent(Event* event)
{
    if (event && event->isMessage()) {
        handleMessage(event);
        return true;
    }
    return ZCMainCtlr::handleDomainEvent(event);
}

void ZCAppCtlr::handleSaveSessionExtraEvents(Event* command)
{
    // The engine's save answers with the offline command it was sent; an edit may carry them too.
    Object* carried = nullptr;
    if (auto* edit = dynamic_cast<ostrel_event::ModelEditCommand*>(command))
        carried = edit->getExtraEvents();
    else if (auto* offline = dynamic_cast<ostrel_event::OfflineCommand*>(command))
        carried = offline->getExtraEvents();
    auto* extra = dynamic_cast<ostrel_base::ArrayList*>(carried);
    if (!extra)
        return;
    info("ZCAppCtlr handleSaveSessionExtraEvents\n");
    const EntityId self = interfaceDomain()->getEntityId();
    for (uint32_t i = 0; i < extra->size(); ++i) {
        auto* event = dynamic_cast<Event*>(extra->get(i));
        if (!event)
            continue;
        if (event->getTarget() != self) {
            warn("ZCAppCtlr handleSaveSessionExtraEvents, event %d is not for the interface; skipped\n",
                 int(event->getType()));
            continue;
        }
        info("ZCAppCtlr handleSaveSessionExtraEvents, event: %d\n", int(event->getType()));
        handleEvent(event);
    }
}

void ZCAppCtlr::handleUiThreadSetup(Event* command)
{
    auto* edit = dynamic_cast<ostrel_event::ModelEditCommand*>(command);
    Object* object = edit ? edit->getCreateArg() : nullptr;
    if (!object) {
        error("ZCAppCtlr, interface set-up without an object; nothing to answer\n");
        return;
    }
    bool isModule = false;
    switch (object->getTypeCode()) {
    case ostrel_model::Session::kTypeCode:
        static_cast<ostrel_model::Session*>(object)->preProdUISetup();
        break;
    case ostrel_model::Group::kTypeCode:
        static_cast<ostrel_model::Group*>(object)->preProdUISetup();
        break;
    case kListTypeCode:
        if (auto* list = dynamic_cast<ostrel_base::ArrayList*>(object))
            for (uint32_t i = 0; i < list->size(); ++i)
                if (auto* module = dynamic_cast<ostrel_model::Module*>(list->get(i)))
                    module->preProdUISetup();
        break;
    default:
        if (auto* module = dynamic_cast<ostrel_model::Module*>(object)) {
            info(".. au-init-hack UI mod: %p refCount: %d\n", static_cast<void*>(module), int(module->getRefCount()));
            module->preProdUISetup();
            isModule = true;
        }
        break;
    }
    ostrel_base::MemoryManager* mm = memoryManagerPtr();
    auto* answer = ostrel_event::ModelEditCommand::create1022(mm, interfaceDomain()->getEntityId(), sourceOf(command),
                                                              object, edit->getModelId(), edit->getValue());
    answer->setCreateArg(object);
    if (isModule) {
        answer->setIndex(edit->getIndex());
        answer->setFlags(edit->getFlags());
        answer->setIoConfig(edit->getIoConfig());
    }
    interfaceDomain()->sendEvent(answer, 1);
}

// ---------------- messages for the application ----------------

void ZCAppCtlr::handleMessage(Event* event)
{
    const uint32_t type = event->getType();
    if (type >= kFirstUserMessage && type <= kLastUserMessage) {
        queueUserMessage(event);
        if (type == 106)
            info("ZCMainCtlr, got user warn: %s msgList size: %d\n", textOf(valueOf(event)), int(queuedUserMessages()));
        if (type == 107) {
            setHoldMessages(false);
            info("ZCMainCtlr, got user error: %s msgList size: %d\n", textOf(valueOf(event)),
                 int(queuedUserMessages()));
            // A file that could not be read never gets its 1002: the error ends the opening.
            if (appState_ == kStateOpening && hooks_.userErrorWhileOpening)
                hooks_.userErrorWhileOpening();
        }
        return;
    }
    auto* message = event->isMessage() ? static_cast<ostrel_base::Message*>(event) : nullptr;
    switch (type) {
    case kVersionEvent: {
        auto* version = dynamic_cast<ostrel_base::Integer*>(valueOf(event));
        if (!version)
            return;
        dispatcherVersion_ = version->getValue();
        info("ZCMainCtlr, got dispatcher version: %d\n", int(dispatcherVersion_));
        if (dispatcherVersion_ != kCadmoVersion)
            error("ZCMainCtlr, dispatcher version mismatch: %d vs: %d\n", int(dispatcherVersion_), int(kCadmoVersion));
        return;
    }
    case ostrel_event::ModelEditCommand::kAddSession: {
        if (shuttingDown_ || !message)
            return;
        const int64_t refNum = message->getValue();
        if (!objectForRefNum(refNum)) {
            warn("ZCAppCtlr, new session done for no waiting window: %d\n", int(refNum));
            return;
        }
        // The engine sends it: the session it added is the message's model id.
        auto* added = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
        if (hooks_.finishCreateNewSession)
            hooks_.finishCreateNewSession(refNum, added ? added->getModelId() : sourceOf(event));
        return;
    }
    case 1045:
        info("ZCAppCtlr got kOpenSession\n");
        if (closeAnyUneditedSession() && hooks_.openSession)
            hooks_.openSession(QString::fromUtf8(textOf(valueOf(event))));
        return;
    case 1046:
        info("ZCAppCtlr got kNewSession\n");
        if (closeAnyUneditedSession() && hooks_.createNewSession)
            hooks_.createNewSession();
        return;
    case 1047:
        info("ZCAppCtlr got kCloseAndQuit\n");
        // After a stop signal the save that carried this went to the recovery file: the
        // project keeps its mark, and the quit goes on without a question.
        if (stoppingForSignal_ || closeAnyUneditedSession())
            startShutdown();
        return;
    case 1048:
        info("ZCAppCtlr got kPickSession\n");
        if (closeAnyUneditedSession() && hooks_.doOpen)
            hooks_.doOpen();
        return;
    case 1049:
        closeAnyUneditedSession();
        return;
    case 1102:
        debug("ZCAppCtlr, kAddGroup (to the session)\n");
        if (hooks_.sessionMessage)
            hooks_.sessionMessage(event);
        return;
    case 1202:
        debug("ZCAppCtlr, module added\n");
        return;
    case kPropertyChanged:
        handlePropertyChange(event);
        return;
    default:
        if (hooks_.sessionMessage)
            hooks_.sessionMessage(event);
        return;
    }
}

void ZCAppCtlr::keepList(Object*& slot, Object* value)
{
    if (value)
        value->retain();
    if (slot)
        slot->release();
    slot = value;
}

void ZCAppCtlr::handlePropertyChange(Event* event)
{
    auto* change = ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event);
    if (!change)
        return;
    const uint32_t property = change->getPropertyId();
    Object* value = change->getValueObject();
    switch (property) {
    case kPropModuleMeta:
    case kPropModuleParamBlock:
        handleModuleMetaMessage(event);
        return;
    case 6010:
        info("ZCMainCtlr.got pbay port IN meta list\n");
        portMenus_->buildPatchbayPortMetaMap(dynamic_cast<ostrel_base::ArrayList*>(value));
        break;
    case 6011:
        info("ZCMainCtlr.got pbay port OUT meta list, size: %d\n",
             dynamic_cast<ostrel_base::ArrayList*>(value) ? int(static_cast<ostrel_base::ArrayList*>(value)->size()) : 0);
        portMenus_->buildPatchbayPortMetaMap(dynamic_cast<ostrel_base::ArrayList*>(value));
        break;
    case 6012:
    case 6013:
        // Only a list replaces the endpoints kept.
        if (dynamic_cast<ostrel_base::ArrayList*>(value)) {
            keepList(property == 6012 ? midiInputs_ : midiOutputs_, value);
            // The patchbay window's device menus follow the endpoints, not only those of the start.
            if (patchbayCtlr_) {
                if (property == 6012)
                    patchbayCtlr_->setMidiInputList(midiInputs_);
                else
                    patchbayCtlr_->setMidiOutputList(midiOutputs_);
            }
        }
        return;
    case kPropProtoTrees:
    case kPropAuSynthTrees:
    case kPropAuEffectTrees:
    case kPropGeneratorLib:
    case kPropAuSynthTreeChunk:
    case kPropAuEffectTreeChunk:
    case kPropOscPorts:
        // The module-type trees, the generator library and the OSC ports: kept by the base.
        handleMenuSourceMessage(event);
        // Project windows made before the trees arrived get them now, a window still waiting
        // for its new project as well (it is not the current one until the project is there).
        if (property == kPropProtoTrees && projects_ && protoTreeList())
            for (ZCSessionCtlr* session : projects_->sessionCtlrs())
                session->rackCtlr()->setProtoTreeList(protoTreeList());
        // Plug-ins joined the trees: the outlines of the open windows show them too.
        if (property == kPropAuSynthTrees || property == kPropAuEffectTrees || property == kPropAuSynthTreeChunk ||
            property == kPropAuEffectTreeChunk)
            refreshProtoTreesSoon();
        return;
    case 6046:
        debug("ZCAppCtlr.got kMidiEnvironmentChanged\n");
        handleMidiEnvironmentChanged();
        return;
    case 6047:
    case 6048:
        // The MIDI ports of the system changed: inputs (6047) or outputs (6048) anew.
        portMenus_->updatePatchbayPortMetaMap(dynamic_cast<ostrel_base::ArrayList*>(value), 1, property == 6047 ? 0 : 1);
        break;
    case 6004:
        setupPatchbayEditor(value);
        break;
    default:
        // The stacks' names and colours, for the session window's rows.
        if (hooks_.sessionMessage)
            hooks_.sessionMessage(event);
        return;
    }
    // The patchbay and port-menu answers wait here for the windows that use them.
    if (value)
        keepAnswer(property, value);
}

void ZCAppCtlr::keepAnswer(uint32_t property, Object* value)
{
    Object*& slot = keptAnswers_[property];
    keepList(slot, value);
}

Object* ZCAppCtlr::keptAnswer(uint32_t property) const
{
    auto it = keptAnswers_.find(property);
    return it == keptAnswers_.end() ? nullptr : it->second;
}

void ZCAppCtlr::handleMidiEnvironmentChanged()
{
    debug("ZCAppCtlr handleMidiEnvironmentChanged\n");
    for (uint32_t property : {6047u, 6048u})
        getPropertyForEntity(property, engineEid());
    for (uint32_t property : {6012u, 6013u, 6004u})
        getPropertyForEntity(property, dispatcherEid());
    debug("ZCAppCtlr handleMidiEnvironmentChanged DONE\n");
}

void ZCAppCtlr::refreshProtoTreesSoon()
{
    if (protoTreesRefreshPending_) return;
    protoTreesRefreshPending_ = true;
    QTimer::singleShot(0, &pump_, [this] {
        protoTreesRefreshPending_ = false;
        if (shuttingDown_ || !projects_ || !protoTreeList()) return;
        for (ZCSessionCtlr* session : projects_->sessionCtlrs()) session->rackCtlr()->refreshProtoTrees(protoTreeList());
    });
}

} // namespace ostrel_oc_ctl
