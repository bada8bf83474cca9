// The controller base's outgoing operations and subscriptions: each event comes from the
// interface's memory manager with the controller's own entity as source and is posted through
// the interface domain, which routes it to the target's domain at the end of its cycle.
#include "oc_ctl/panel/ZCController.h"

#include "base/Command.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "event/OfflineCommand.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_views::OZR_Z3A_ZMEntityId;

namespace {
// The lines of an operation tried before the controller has its entity.
constexpr const char* kNoDomainSubProp = "ZCControler: attempt to sub to prop: %d w/ no domain set\n";
// Shared by subscribing and unsubscribing, as is the property line above it.
constexpr const char* kNoDomainSubEvent = "ZCControler: attempt to sub to event: %d w/ no domain set\n";
constexpr const char* kNoDomainGetProp = "ZCControler: attempt to get prop: %d w/ no domain set\n";
// Serves both the int and the float setter.
constexpr const char* kNoDomainSetParam = "ZCControler: attempt to set param: %d w/ no domain set\n";
constexpr const char* kNoDomainSetPropForEntity = "ZCControler: attempt to set prop: %d w/ no domain set\n";
// For the setters that address the controller's own target; the line above is for those given an
// entity.
constexpr const char* kNoDomainSetProp = "ERROR: ZCControler: attempt to set prop: %d w/ no domain set\n";
constexpr const char* kNoDomainGetParam = "ERROR: ZCControler: attempt to get param: %d w/ no domain set\n";
constexpr const char* kNoDomainSendEvent = "ZCController: attempt to send event: %d w/ no domain set\n";
} // namespace

bool ZCController::hasDomainOrLog(const char* format, uint32_t id)
{
    // The domain is set by setPointerRef, so this fails for operations tried before the controller
    // has its entity.
    if (data_.domain) return true;
    // The format must hold exactly one %d, which takes the id as an int.
    error(format, int(id));
    return false;
}

void ZCController::postToTarget(ostrel_base::Event* event)
{
    // Callers hand over the result of a create call unchecked; a null event is dropped here
    // without a line.
    if (event && data_.domain) data_.domain->postEvent(event);
}

// ---- parameters ----

void ZCController::setIntParam(int32_t value, uint32_t paramId, uint32_t index)
{
    // Checked before the command is made, so no event is created that could not be posted.
    if (!hasDomainOrLog(kNoDomainSetParam, paramId)) return;
    postToTarget(ParamChangeCommand::create(memoryManager(), data_.selfEid, data_.targetEid, paramId, index,
                                            ParamValue::fromInt(value), 0));
}

void ZCController::setFloatParam(float value, uint32_t paramId, uint32_t index)
{
    if (!hasDomainOrLog(kNoDomainSetParam, paramId)) return;
    // The same command as for an int; only the kind of ParamValue differs.
    postToTarget(ParamChangeCommand::create(memoryManager(), data_.selfEid, data_.targetEid, paramId, index,
                                            ParamValue::fromFloat(value), 0));
}

void ZCController::getParam(uint32_t paramId, uint32_t index, uint64_t refNum)
{
    if (!hasDomainOrLog(kNoDomainGetParam, paramId)) return;
    postToTarget(ParamChangeCommand::createGetParam(memoryManager(), data_.selfEid, data_.targetEid, paramId, index,
                                                    refNum));
}

// The default value stands for "no reference"; the overload below decides by isPortRef whether to
// attach it.
void ZCController::getPortRef(uint32_t paramId, uint64_t refNum) { getPortRef(paramId, refNum, ParamValue()); }

void ZCController::getPortRef(uint32_t paramId, uint64_t refNum, const ostrel_base::ParamValue& asked)
{
    if (!hasDomainOrLog(kNoDomainGetParam, paramId)) return;
    ParamChangeCommand* command =
        ParamChangeCommand::createGetPortRefs(memoryManager(), data_.selfEid, data_.targetEid, paramId, refNum);
    // A value of any other kind is left out silently and the request goes out as a plain one.
    if (command && asked.isPortRef()) command->setParamValue(asked);
    postToTarget(command);
}

// ---- properties ----

void ZCController::getProperty(uint32_t propertyId, Object* args) { getProperty(propertyId, 0, args); }

void ZCController::getProperty(uint32_t propertyId, uint32_t index, Object* args)
{
    if (!hasDomainOrLog(kNoDomainGetProp, propertyId)) return;
    PropertyCommand* command =
        PropertyCommand::createGetWithArg(memoryManager(), data_.selfEid, data_.targetEid, propertyId, args);
    // The create call takes no index, so it is set afterwards and needs the null check here, ahead
    // of the one in postToTarget. The cast keeps indexes up to 2147483647; a larger one turns
    // negative.
    if (command) command->setIndex(int32_t(index));
    postToTarget(command);
}

void ZCController::getPropertyForEntity(uint32_t propertyId, const OZR_Z3A_ZMEntityId& entity, Object* args)
{
    // The request goes to the given entity instead of targetEid, with selfEid still as source. No
    // index is set on this path.
    if (!hasDomainOrLog(kNoDomainGetProp, propertyId)) return;
    postToTarget(
        PropertyCommand::createGetWithArg(memoryManager(), data_.selfEid, entity.entityId(), propertyId, args));
}

void ZCController::setProperty(uint32_t propertyId, Object* args, Object* value)
{
    // The form without an index is the same as index 0.
    setProperty(propertyId, 0, args, value);
}

void ZCController::setProperty(uint32_t propertyId, uint32_t index, Object* args, Object* value)
{
    if (!hasDomainOrLog(kNoDomainSetProp, propertyId)) return;
    PropertyCommand* command =
        PropertyCommand::createSet(memoryManager(), data_.selfEid, data_.targetEid, propertyId, args, value);
    // As in getProperty, the index is added before posting, while the command is still in this
    // method's hands.
    if (command) command->setIndex(int32_t(index));
    postToTarget(command);
}

void ZCController::setPropertyForEntity(uint32_t propertyId, Object* args, Object* value,
                                        const OZR_Z3A_ZMEntityId& entity)
{
    // Uses its own line, so the log shows whether a failed set was meant for the target or for a
    // given entity.
    if (!hasDomainOrLog(kNoDomainSetPropForEntity, propertyId)) return;
    postToTarget(PropertyCommand::createSet(memoryManager(), data_.selfEid, entity.entityId(), propertyId, args, value));
}

void ZCController::setIntProperty(uint32_t propertyId, int32_t value)
{
    // The number is wrapped as an Integer object because a property value travels as an Object. It
    // is made before setProperty checks for a domain.
    setProperty(propertyId, nullptr, ostrel_base::Integer::create(memoryManager(), value));
}

void ZCController::setIntPropertyForEntity(uint32_t propertyId, int32_t value, const OZR_Z3A_ZMEntityId& entity)
{
    // The null is the args parameter: a plain number is set without any.
    setPropertyForEntity(propertyId, nullptr, ostrel_base::Integer::create(memoryManager(), value), entity);
}

void ZCController::setFloatPropertyForEntity(uint32_t propertyId, float value, const OZR_Z3A_ZMEntityId& entity)
{
    setPropertyForEntity(propertyId, nullptr, ostrel_base::Float::create(memoryManager(), value), entity);
}

// ---- events ----

void ZCController::sendEvent(uint32_t type)
{
    // Tested directly instead of through hasDomainOrLog, which would write a line.
    if (!data_.domain) return;
    postToTarget(ostrel_base::Command::create(memoryManager(), data_.selfEid, data_.targetEid, type, 0));
}

void ZCController::sendEvent(uint32_t type, Object* arg, Object* value, const OZR_Z3A_ZMEntityId& entity)
{
    // Unlike the short form, this one logs a missing domain, addresses the given entity and builds
    // a StandardMessage that can carry an argument and a value.
    if (!hasDomainOrLog(kNoDomainSendEvent, type)) return;
    postToTarget(
        ostrel_base::StandardMessage::create(memoryManager(), type, data_.selfEid, entity.entityId(), arg, value));
}

void ZCController::sendOfflineCommand(uint32_t type, uint32_t flags, Object* arg, Object* value, Object* extraEvents)
{
    // Both are needed: the domain to send through and the main controller for the engine's id.
    // Without either nothing is sent or logged.
    if (!data_.domain || !mainCtlr_) return;
    const EntityId engine = mainCtlr_->engineEid().entityId();
    auto* command =
        ostrel_event::OfflineCommand::create(memoryManager(), data_.selfEid, engine, engine, type, arg, value);
    // This path does not go through postToTarget, so it makes its own null check before the
    // setters.
    if (!command) return;
    // Extra events and flags must be on the command before sendEvent below hands it over.
    if (extraEvents) command->setExtraEvents(extraEvents);
    command->setFlags(flags);
    debug("ZCController sendOfflineCmd, engine id: %d\n", int(engine.domain));
    // Sent with the engine's domain number rather than posted, so it does not take the route of
    // the other operations.
    data_.domain->sendEvent(command, engine.domain);
}

// ---- subscriptions ----

void ZCController::subscribeToPropertyChange(uint32_t propertyId)
{
    // The target is read at the time of the call. A later setTargetEid does not move the
    // subscription, so it has to be made again for the new target.
    subscribeToPropertyChange(propertyId, OZR_Z3A_ZMEntityId(data_.targetEid));
}

void ZCController::subscribeToPropertyChange(uint32_t propertyId, const OZR_Z3A_ZMEntityId& entity)
{
    if (!hasDomainOrLog(kNoDomainSubProp, propertyId)) return;
    // The subscriber is the controller's own entity, so the changes arrive through its bridge and
    // end in handleEvent.
    data_.domain->subscribeToProperty(data_.selfEid, entity.entityId(), propertyId);
}

void ZCController::unsubscribeToPropertyChange(uint32_t propertyId)
{
    // Works on the present target. To drop subscriptions to an old one, call this before
    // setTargetEid or use the overload with that entity's id.
    unsubscribeToPropertyChange(propertyId, OZR_Z3A_ZMEntityId(data_.targetEid));
}

void ZCController::unsubscribeToPropertyChange(uint32_t propertyId, const OZR_Z3A_ZMEntityId& entity)
{
    // Logs with the subscribe line, so "attempt to sub to prop" can also come from here.
    if (!hasDomainOrLog(kNoDomainSubProp, propertyId)) return;
    // Locally, and for a publisher of another domain there too once no subscriber here is left.
    data_.domain->unsubscribeFromProperty(data_.selfEid, entity.entityId(), propertyId);
}

void ZCController::subscribeToEvent(uint32_t eventType, const OZR_Z3A_ZMEntityId& entity)
{
    if (!hasDomainOrLog(kNoDomainSubEvent, eventType)) return;
    // The entity is the publisher. Events have no short form that falls back on targetEid, so the
    // caller names it each time.
    data_.domain->subscribeToEventType(data_.selfEid, entity.entityId(), eventType);
}

void ZCController::unsubscribeToEvent(uint32_t eventType, const OZR_Z3A_ZMEntityId& entity)
{
    // The entity and type must be those given to subscribeToEvent; the subscriber is selfEid in
    // both calls.
    if (!hasDomainOrLog(kNoDomainSubEvent, eventType)) return;
    // Locally, and for a publisher of another domain there too once no subscriber here is left.
    data_.domain->unsubscribeFromEventType(data_.selfEid, entity.entityId(), eventType);
}

} // namespace ostrel_oc_ctl
