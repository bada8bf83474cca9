// The domain's side of subscriptions. Local registrations go to the domain's notification
// manager; a subscription to a publisher of another domain also asks that domain, by a
// subscribe command, to register this domain's own entity, so each notification crosses once
// per subscribing domain and is fanned out here by publishEvent.

#include "base/Domain.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/Message.h"
#include "base/NotificationManager.h"

namespace ostrel_base {

namespace {

EntityId domainEntityOf(uint32_t domainId) { return EntityId{uint16_t(domainId), 0, 1, 1}; }

bool sourceOf(Event* event, EntityId& source)
{
    if (auto* message = dynamic_cast<Message*>(event)) {
        source = message->getSource();
        return true;
    }
    if (auto* command = dynamic_cast<Command*>(event)) {
        source = command->getSource();
        return true;
    }
    return false;
}

} // namespace

void Domain::createNotificationManager()
{
    if (notificationManager)
        return;
    notificationManager = NotificationManager::create(memoryManager, 0, this);
    if (!notificationManager)
        logAt(kLogPanic, "Domain.createNotificationManager, could not create the manager!\n");
}

void Domain::releaseNotificationManager()
{
    NotificationManager* manager = notificationManager;
    notificationManager = nullptr;
    if (!manager)
        return;
    if (manager->homeManager())
        manager->release();
    else
        manager->destroy();
}

void Domain::subscribeToProperty(const EntityId& subscriber, const EntityId& publisher, uint32_t propertyId)
{
    if (notificationManager)
        notificationManager->subscribeToProperty(subscriber, publisher, propertyId);
    if (publisher.domain == domainId)
        return;
    const EntityId target = domainEntityOf(publisher.domain);
    sendEvent(PropertySubscribeCommand::create(MM(), entityId, target, entityId, publisher, propertyId),
              publisher.domain);
}

void Domain::unsubscribeFromProperty(const EntityId& subscriber, const EntityId& publisher, uint32_t propertyId)
{
    if (!notificationManager)
        return;
    // The arguments may belong to a subscription the manager frees.
    const EntityId whom = publisher;
    notificationManager->unsubscribeFromProperty(subscriber, whom, propertyId);
    endRemoteRegistrationIfLast(whom, NotificationManager::kPropertyChanged, propertyId, 0);
}

void Domain::endRemoteRegistrationIfLast(const EntityId& publisher, uint32_t eventType, uint32_t qualifier1,
                                         uint32_t qualifier2)
{
    if (!notificationManager || publisher.domain == domainId)
        return;
    // The publisher's domain holds one registration for all of this domain's subscribers:
    // ending it while others still listen would silence them too.
    const uint32_t key = Event::makeEventKey(eventType, qualifier1, qualifier2);
    if (ArrayList* left = notificationManager->findSubscribers(publisher, key); left && left->size() != 0)
        return;
    // A domain this one no longer reaches (its connection closed at shut-down) went with
    // everything it held for this one.
    if (!getConnection(nextHopTo(publisher.domain)))
        return;
    const EntityId target = domainEntityOf(publisher.domain);
    if (eventType == NotificationManager::kPropertyChanged && qualifier2 == 0) {
        sendEvent(PropertySubscribeCommand::createUnsubscribe(MM(), entityId, target, entityId, publisher, qualifier1),
                  publisher.domain);
        return;
    }
    // Parameter subscriptions have no command that ends them, and qualified event
    // subscriptions were never registered there.
    if (eventType == NotificationManager::kParamKeyType || qualifier1 != 0 || qualifier2 != 0)
        return;
    sendEvent(EventSubscribeCommand::create(MM(), EventSubscribeCommand::kUnsubscribe, entityId, target, entityId,
                                            publisher, eventType),
              publisher.domain);
}

void Domain::subscribeToEvent(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                              uint32_t qualifier1, uint32_t qualifier2)
{
    if (notificationManager)
        notificationManager->subscribeToEvent(subscriber, publisher, eventType, qualifier1, qualifier2);
    if (publisher.domain == domainId)
        return;
    if (qualifier1 != 0 || qualifier2 != 0) {
        logError("Domain.subscribeToEvent, non-local qualified event subs not supported yet!\n");
        return;
    }
    const EntityId target = domainEntityOf(publisher.domain);
    sendEvent(EventSubscribeCommand::create(MM(), EventSubscribeCommand::kSubscribe, entityId, target, entityId,
                                            publisher, eventType),
              publisher.domain);
}

void Domain::subscribeToEventType(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType)
{
    subscribeToEvent(subscriber, publisher, eventType, 0, 0);
}

void Domain::unsubscribeFromEvent(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                                  uint32_t qualifier1, uint32_t qualifier2)
{
    if (!notificationManager)
        return;
    const EntityId whom = publisher;
    notificationManager->unsubscribeFromEvent(subscriber, whom, eventType, qualifier1, qualifier2);
    endRemoteRegistrationIfLast(whom, eventType, qualifier1, qualifier2);
}

void Domain::unsubscribeFromEventType(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType)
{
    unsubscribeFromEvent(subscriber, publisher, eventType, 0, 0);
}

void Domain::subscribeToParam(const EntityId& subscriber, const EntityId& publisher, uint32_t paramId,
                              uint32_t index)
{
    if (notificationManager)
        notificationManager->subscribeToParam(subscriber, publisher, paramId, index);
    if (publisher.domain == domainId)
        return;
    const EntityId target = domainEntityOf(publisher.domain);
    sendEvent(ParamSubscribeCommand::create(MM(), entityId, target, entityId, publisher, paramId, index),
              publisher.domain);
}

void Domain::publishEvent(Event* event)
{
    if (notificationManager)
        notificationManager->publish(event, 0);
}

uint32_t Domain::countPropertySubscribers(const EntityId& publisher, uint32_t propertyId)
{
    return notificationManager ? notificationManager->countPropertySubscribers(publisher, propertyId) : 0;
}

void Domain::removeAllSubscriptionsOf(Entity* entity)
{
    if (!notificationManager || !entity)
        return;
    const EntityId id = entity->getEntityId();
    // The entity's subscriptions to other domains' publishers first, one at a time, each
    // ending the registration there when it was the last here. Each pass copies the one
    // subscription it ends (nothing is allocated for the walk), and ending it takes it out of
    // the list, so the walk ends.
    for (;;) {
        ArrayList* mine = notificationManager->findSubscriptionsOf(id);
        EventSubscription* remote = nullptr;
        for (uint32_t i = mine ? mine->size() : 0; i-- > 0 && !remote;) {
            auto* s = static_cast<EventSubscription*>(mine->get(i));
            if (s && s->getPublisher().domain != domainId)
                remote = s;
        }
        if (!remote)
            break;
        const EntityId publisher = remote->getPublisher();
        const uint32_t eventType = remote->getEventType();
        const uint32_t qualifier1 = remote->getQualifier1();
        const uint32_t qualifier2 = remote->getQualifier2();
        const uint32_t before = mine->size();
        notificationManager->unsubscribeFromEvent(id, publisher, eventType, qualifier1, qualifier2);
        endRemoteRegistrationIfLast(publisher, eventType, qualifier1, qualifier2);
        if (mine->size() >= before)
            break; // nothing was taken out: never loop on it
    }
    notificationManager->removeAllSubscriptionsOf(entity);
}

void Domain::removeSubscriptionsOfSource(Event* event)
{
    EntityId source;
    if (!event || !notificationManager || !sourceOf(event, source))
        return;
    notificationManager->removeAllSubscriptions(source);
}

bool Domain::handleSubscribeCommand(Event* event)
{
    if (!event || !event->isCommand())
        return false;
    const uint32_t type = event->getType();
    auto* param = type == ParamSubscribeCommand::kEventType ? dynamic_cast<ParamSubscribeCommand*>(event) : nullptr;
    const bool endProperty = type == PropertySubscribeCommand::kUnsubscribeEventType;
    auto* property = type == PropertySubscribeCommand::kEventType || endProperty
                         ? dynamic_cast<PropertySubscribeCommand*>(event)
                         : nullptr;
    auto* ofType = type == EventSubscribeCommand::kSubscribe || type == EventSubscribeCommand::kUnsubscribe
                       ? dynamic_cast<EventSubscribeCommand*>(event)
                       : nullptr;
    if (!property && !param && !ofType)
        return false;
    const EntityId publisher =
        property ? property->getPublisher() : param ? param->getPublisher() : ofType->getPublisher();
    // Only a publisher of this domain is registered here; anything else would be sent on
    // again as a new subscribe command.
    if (publisher.domain != domainId) {
        logError("Domain.handleSubscribeCommand, publisher %d.%d.%d.%d is not in domain %d\n", int(publisher.domain),
                 int(publisher.scope), int(publisher.type), int(publisher.id), int(domainId));
        return true;
    }
    if (property && endProperty)
        unsubscribeFromProperty(property->getSubscriber(), publisher, property->getPropertyId());
    else if (property)
        subscribeToProperty(property->getSubscriber(), publisher, property->getPropertyId());
    else if (param)
        subscribeToParam(param->getSubscriber(), publisher, param->getParamId(), param->getIndex());
    else if (type == EventSubscribeCommand::kSubscribe)
        subscribeToEventType(ofType->getSubscriber(), publisher, ofType->getSubscribedType());
    else
        unsubscribeFromEventType(ofType->getSubscriber(), publisher, ofType->getSubscribedType());
    return true;
}

void Domain::notifyPropertyChanged(const EntityId& publisher, uint32_t propertyId, Object* args, Object* value)
{
    notifyPropertyChanged(publisher, propertyId, 0, args, value);
}

void Domain::notifyPropertyChanged(const EntityId& publisher, uint32_t propertyId, int32_t index, Object* args,
                                   Object* value)
{
    if (notificationManager)
        notificationManager->notifyPropertyChanged(publisher, propertyId, index, args, value);
}

void Domain::notifyParamChanged(const EntityId& publisher, uint32_t paramId, uint32_t index, const ParamValue& value)
{
    if (notificationManager)
        notificationManager->notifyParamChanged(publisher, paramId, index, value);
}

} // namespace ostrel_base
