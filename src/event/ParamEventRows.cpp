// The class-record rows of the parameter and property events, and the hooks through which the
// base layer's entities and notification manager build these events.

#include "base/Domain.h"
#include "base/Entity.h"
#include "base/Event.h"
#include "base/NotificationManager.h"
#include "event/EventLayer.h"
#include "event/ParamChangeCommand.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"

namespace ostrel_event {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

// RemoteParamCommand has no row: it only ever travels between live domains, so no stream
// names it and no domain's table knows it.
constexpr ClassRow kParamEventRows[] = {
    streamableRow<ParamChangeCommand>(63, "ParamChgCmd"),
    streamableRow<ParamChangedMessage>(64, "PrmChgMsg"),
    streamableRow<PropertyChangedMessage>(68, "ParamChgCmd"),
    streamableRow<PropertyCommand>(69, "PropCmd"),
};

} // namespace

ClassRowList paramEventRows() { return ClassRowList{kParamEventRows, sizeof kParamEventRows / sizeof kParamEventRows[0]}; }

} // namespace ostrel_event

namespace ostrel_event {

namespace {

using ostrel_base::Domain;
using ostrel_base::Entity;
using ostrel_base::Event;

// A read answers with the value the entity finds, addressed to whoever asked, with its own
// copy of the request's args (the request dies with this cycle; the reply may cross domains).
// An entity that finds no value sends nothing.
void answerGetProperty(Entity* entity, PropertyCommand* command)
{
    Object* value = entity->getProperty(command->getPropertyId(), command->getArgObject());
    if (!value)
        return;
    Object* args = command->getArgObject();
    PropertyChangedMessage* reply = PropertyChangedMessage::create(
        entity->MM(), entity->getEntityId(), command->getSource(), command->getPropertyId(),
        args ? args->clone() : nullptr, value);
    if (!reply)
        return;
    reply->setIndex(command->getIndex());
    Domain* domain = entity->getDomain();
    if (!domain) {
        entity->logError("Entity, no domain to answer property: %d\n", int(command->getPropertyId()));
        return;
    }
    domain->postEvent(reply);
}

// Entity's base handling of the property requests (get 3003, set 3004). Anything else, and a
// request that is not a PropertyCommand, is left to the entity's unhandled-event report.
bool handlePropertyRequest(Entity* entity, Event* event)
{
    const uint32_t type = event->getType();
    if (type != PropertyCommand::kGetProperty && type != PropertyCommand::kSetProperty)
        return false;
    auto* command = dynamic_cast<PropertyCommand*>(event);
    if (!command)
        return false;
    if (type == PropertyCommand::kGetProperty)
        answerGetProperty(entity, command);
    else
        entity->setProperty(command->getPropertyId(), command->getValueObject(), command->getArgObject());
    return true;
}

// A change notification nobody handled names its property in the report.
void describeUnhandledEvent(Entity* entity, Event* event)
{
    if (event->getType() != PropertyChangedMessage::kPropertyChanged)
        return;
    if (auto* message = dynamic_cast<PropertyChangedMessage*>(event))
        entity->log("prop id: %d\n", int(message->getPropertyId()));
}

ostrel_base::Message* makePropertyMessage(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                          uint32_t propertyId, int32_t index, Object* args, Object* value)
{
    PropertyChangedMessage* message = PropertyChangedMessage::create(mm, source, target, propertyId, args, value);
    if (message)
        message->setIndex(index);
    return message;
}

ostrel_base::Message* makeParamMessage(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t paramId, uint32_t index, const ParamValue& value)
{
    return ParamChangedMessage::create(mm, source, target, paramId, index, value);
}

} // namespace

// Installs the property replies of entities and the change-message makers of the
// notification manager once the parameter and property events exist.
void installParamEventHooks()
{
    Entity::setPropertyRequestHandler(&handlePropertyRequest);
    Entity::setUnhandledEventDetail(&describeUnhandledEvent);
    ostrel_base::NotificationManager::setMessageMakers(&makePropertyMessage, &makeParamMessage);
}

} // namespace ostrel_event
