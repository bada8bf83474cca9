// The controller base's link to the interface domain: set-up, the pointer entity and its bridge,
// incoming events, parent-forwarded queries and logging.
#include "oc_ctl/panel/ZCController.h"

#include "base/Command.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <typeinfo>
#include <unordered_map>

namespace ostrel_oc_ctl {

using ostrel_base::Event;
using ostrel_model::PointerRef;

namespace {
// The controllers that exist now, each with the serial number it was made under (main thread
// only, as every controller).
std::unordered_map<const ZCController*, uint64_t>& liveControllers()
{
    // The table is built on first use, so it exists before the first controller enters it,
    // whatever the order of static set-up.
    static std::unordered_map<const ZCController*, uint64_t> live;
    return live;
}
// The count is raised before use, so the first controller gets 1 and the field's default of 0
// never matches an entry.
uint64_t lastLiveSerial = 0;
} // namespace

void ZCController::enterLive()
{
    // A new serial for each construction tells apart two controllers that get the same address in
    // turn. If one made as 5 is deleted and the next lands at its address as 6, isLive(address, 5)
    // finds 6 and answers false.
    liveSerial_ = ++lastLiveSerial;
    liveControllers()[this] = liveSerial_;
}

bool ZCController::isLive(const ZCController* controller, uint64_t serial)
{
    // The pointer serves only as a key and is never followed, so a caller may ask about a
    // controller that is already deleted.
    const auto found = liveControllers().find(controller);
    return found != liveControllers().end() && found->second == serial;
}

ZCController::ZCController(ZCMainCtlr* mainCtlr) : mainCtlr_(mainCtlr)
{
    enterLive();
    setLogLevel(0);
    // Without a main controller the memory manager stays null until setPointerRef supplies the
    // entity's own.
    if (mainCtlr_) data_.memoryManager = mainCtlr_->memoryManagerPtr();
}

ZCController::ZCController(MainTag, ostrel_base::MemoryManager* interfaceMemory)
{
    enterLive();
    // The level comes from a static method, because the main controller's own part is not yet
    // constructed while this base constructor runs.
    setLogLevel(ZCMainCtlr::getLogLevelFromPrefs());
    data_.memoryManager = interfaceMemory;
}

ZCController::~ZCController()
{
    // This comes before the early return, so a controller that never had an entity leaves the
    // table too.
    liveControllers().erase(this);
    PointerRef* ref = data_.pointerRef;
    if (!ref) return;
    data_.pointerRef = nullptr;
    // The handler's context is this object. It must go before the object does, since another
    // holder of the entity could keep it alive longer.
    ref->setHandler(nullptr, nullptr);
    // Events still queued for this id find no entity from now on.
    if (data_.domain) data_.domain->removeEntity(ref);
    // Gives back the reference kept by setPointerRef, last of all because removeEntity still needs
    // the pointer.
    ref->release();
}

void ZCController::setParent(ZCController* parent)
{
    // Two links are kept: parent_ carries the forwarded queries below, the kit's link serves the
    // style tables.
    parent_ = parent;
    setParentCtlr(parent);
}

void ZCController::setPointerRef(PointerRef* pointerRef)
{
    // Null changes nothing: an entity set earlier stays in place with its ids and domain.
    if (!pointerRef) return;
    ostrel_base::assignRetained(data_.pointerRef, pointerRef);
    data_.selfEid = pointerRef->getEntityId();
    data_.memoryManager = pointerRef->getMemoryManager();
    data_.domain = pointerRef->getDomain();
    // Installed last, when id, memory manager and domain are already filled in for a handler that
    // answers at once.
    pointerRef->setHandler(&ZCController::controllerEventBridge, this);
}

void ZCController::shutdownPointerRef()
{
    debug("ZCCtlr shutdownPointerRef\n");
    // The entity, its id and the domain are kept, so sending goes on working; the destructor does
    // the rest.
    if (data_.pointerRef) data_.pointerRef->setHandler(nullptr, nullptr);
}

void ZCController::setTargetEid(const ostrel_base::EntityId& id)
{
    data_.targetEid = id;
    // The kit holds its own copy of the id, so a change of target has to go through this method to
    // keep both the same.
    setModelLink(id.domain, id.scope, id.type, id.id);
}

std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCController::modelEid()
{
    error("ZCController modelEid : Subclass Should Implement");
    return std::nullopt;
}

void ZCController::controllerEventBridge(PointerRef*, Event* event, void* context)
{
    // The context is the controller that setPointerRef passed with the bridge.
    auto* controller = static_cast<ZCController*>(context);
    if (!controller || controller->state() == kStateShutDown) return;
    controller->handleEvent(event);
}

void ZCController::handleEvent(Event* event)
{
    // typeid on the object gives the subclass's name, which shows where the override is needed. A
    // null event is logged as type 0.
    error("ZCCtlr, no event handler for some controller class!, self: %p class: %s eventType: %d\n",
          static_cast<void*>(this), typeid(*this).name(), event ? int(event->getType()) : 0);
}

// ---- parent-forwarded queries and hooks ----

void ZCController::setDocEdited(bool edited)
{
    if (parent_) parent_->setDocEdited(edited);
}

// Each of these five lookups climbs the tree until an override answers. With no override on the
// way the topmost controller returns null, so callers must expect it.
ZCController* ZCController::confirmController() { return parent_ ? parent_->confirmController() : nullptr; }
ZCController* ZCController::presetDetailCtlr() { return parent_ ? parent_->presetDetailCtlr() : nullptr; }
ZCController* ZCController::moduleDetailCtlr() { return parent_ ? parent_->moduleDetailCtlr() : nullptr; }
ZCController* ZCController::groupDetailCtlr() { return parent_ ? parent_->groupDetailCtlr() : nullptr; }
ZCController* ZCController::addModCtlr() { return parent_ ? parent_->addModCtlr() : nullptr; }

void ZCController::registerFullScreenView(QWidget* view, ZCController* owner, int32_t keyNum, int32_t screenNum)
{
    if (parent_) parent_->registerFullScreenView(view, owner, keyNum, screenNum);
}

void ZCController::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller)
{
    if (parent_) {
        // The controller argument goes up unchanged, so the history learns who made the edit and
        // not who passed it on.
        parent_->registerUndoableCommand(command, controller);
        return;
    }
    // A panel standing alone (a detail sheet's, a test's) has no history to keep its edits.
    debug("ZCController registerUndoableCommand, no undo history above %s\n", typeid(*this).name());
}

void ZCController::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                   ZCController* controller)
{
    if (parent_) {
        parent_->registerUndoableCommandWithDesc(description, refNum, controller);
        return;
    }
    // A lost entry is logged as an error here, while the method above only writes a debug line.
    error("ZCController registerUndoableCommandWithDesc, no undo history above %s\n", typeid(*this).name());
}

QString ZCController::descriptionForCommand(ostrel_base::Command* command)
{
    static constexpr uint32_t kDescribedTypes[] = {1041, 1043, 1044};
    if (!command) return QStringLiteral("Command");
    // A command of type 1043 whose value is a String gives that text. Type 1042, or 1043 with
    // another kind of value, ends at the plain "Command".
    for (uint32_t type : kDescribedTypes) {
        if (command->getType() != type) continue;
        auto* standard = dynamic_cast<ostrel_base::StandardCommand*>(command);
        auto* text = standard ? dynamic_cast<ostrel_base::String*>(standard->getValueObject()) : nullptr;
        if (text) return cocoaStringFromFString(text);
    }
    return QStringLiteral("Command");
}

QString ZCController::preferredBrowserPath(bool* flag)
{
    if (flag) *flag = false;
    return QString();
}

// ---- kit overrides ----

ostrel_views::ZCController* ZCController::navigationController() { return mainCtlr_; }

void ZCController::logPassedV(int32_t threshold, const char* format, va_list args)
{
    if (!mainCtlr_) {
        // Named with its class so that the kit's version runs; an unqualified call would come back
        // here without end.
        ostrel_views::ZCController::logPassedV(threshold, format, args);
        return;
    }
    mainCtlr_->logArgs(threshold, format, args);
}

} // namespace ostrel_oc_ctl
