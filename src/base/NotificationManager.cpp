/*
 * Keeps who is subscribed to whose events and delivers published events to them. An added
 * subscription sits in two tables: by publisher and event key, for publishing, and by subscriber,
 * for ending what an entity asked for. Unsubscribing changes both and clears a live mark, which a
 * publication already under way checks. Publishing finds the list by the event's source and hash,
 * walks a held copy and posts the event or its clones through the domain. Lookups share two
 * scratch key objects, so threads must not call one manager at once. The subscribe commands carry
 * requests as events and can be streamed.
 */
#include "base/NotificationManager.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/EntityRef.h"
#include "base/Event.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/Message.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <atomic>

namespace ostrel_base {

namespace {

// Set once when the message classes are registered, read by every domain's thread.
std::atomic<NotificationManager::PropertyMessageMaker> gPropertyMaker{nullptr};
// Stays null until setMessageMakers runs; the notify methods log an error and send nothing while
// their maker is null.
std::atomic<NotificationManager::ParamMessageMaker> gParamMaker{nullptr};

// The source of an event that has one (messages and commands). Only Message and Command answer
// isMessage and isCommand, so the kind alone says which class the event is: every published
// event passes here, and a cast by kind costs nothing.
bool notificationManagerSourceOf(Event* event, EntityId& source)
{
    if (event->isMessage()) {
        source = static_cast<Message*>(event)->getSource();
        return true;
    }
    if (event->isCommand()) {
        source = static_cast<Command*>(event)->getSource();
        return true;
    }
    return false;
}

// Points the event at a new target in place; false means another kind of event, left unchanged.
// publishEvent admits only messages and commands, so send can ignore the answer.
bool retarget(Event* event, const EntityId& target)
{
    if (event->isMessage()) {
        static_cast<Message*>(event)->setTarget(target);
        return true;
    }
    if (event->isCommand()) {
        static_cast<Command*>(event)->setTarget(target);
        return true;
    }
    return false;
}

// Compares the numbers themselves and not the key. A 32-bit key cannot be unique for three 32-bit
// numbers, so subscriptions that differ can share one list, and removing by key alone could end
// the wrong one.
bool sameNumbers(const EventSubscription* s, uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    return s->getEventType() == eventType && s->getQualifier1() == qualifier1 && s->getQualifier2() == qualifier2;
}

EventSubscription* subscriptionAt(ArrayList* list, uint32_t index)
{
    return static_cast<EventSubscription*>(list->get(index));
}

} // namespace

// --- EventSubscription ---

EventSubscription* EventSubscription::create(MemoryManager* mm, const EntityId& subscriber,
                                             const EntityId& publisher, uint32_t eventType, uint32_t qualifier1,
                                             uint32_t qualifier2)
{
    return create(mm, 1, subscriber, publisher, eventType, qualifier1, qualifier2);
}

// With autorelease 0 the caller owns one reference and must release it, as subscribeToEvent does;
// the overload without the argument passes 1. Null when construction fails.
EventSubscription* EventSubscription::create(MemoryManager* mm, uint32_t autorelease, const EntityId& subscriber,
                                             const EntityId& publisher, uint32_t eventType, uint32_t qualifier1,
                                             uint32_t qualifier2)
{
    EventSubscription* subscription = Object::construct<EventSubscription>(mm);
    if (subscription)
        subscription->init(autorelease, subscriber, publisher, eventType, qualifier1, qualifier2);
    return subscription;
}

void EventSubscription::init(const EntityId& newSubscriber, const EntityId& newPublisher, uint32_t newType,
                             uint32_t newQualifier1, uint32_t newQualifier2)
{
    init(1, newSubscriber, newPublisher, newType, newQualifier1, newQualifier2);
}

void EventSubscription::init(uint32_t autorelease, const EntityId& newSubscriber, const EntityId& newPublisher,
                             uint32_t newType, uint32_t newQualifier1, uint32_t newQualifier2)
{
    Object::init(autorelease);
    subscriber = newSubscriber;
    publisher = newPublisher;
    eventType = newType;
    qualifier1 = newQualifier1;
    qualifier2 = newQualifier2;
    // Live only once addSubscription has put it in both tables; building it registers nothing.
    live = 0;
}

uint32_t EventSubscription::getKey() const { return Event::makeEventKey(eventType, qualifier1, qualifier2); }

// Reads the fields in the order writeToStream wrote them, after the Object part. The live mark is
// not in the stream: a subscription that was live when written comes back not live and has to be
// added again before it receives events.
void EventSubscription::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    live = 0;
    in->nextSegment();
    subscriber = in->readEntityIdOrDefault(EntityId{});
    publisher = in->readEntityIdOrDefault(EntityId{});
    eventType = uint32_t(in->readIntOrDefault(0));
    qualifier1 = uint32_t(in->readIntOrDefault(0));
    qualifier2 = uint32_t(in->readIntOrDefault(0));
}

void EventSubscription::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeEntityId(subscriber);
    out->writeEntityId(publisher);
    // The numbers are unsigned but go out as signed words: 0xFFFFFFFF is written as -1, and the
    // cast in initFromStream gives 0xFFFFFFFF back.
    out->writeInt(int32_t(eventType));
    out->writeInt(int32_t(qualifier1));
    out->writeInt(int32_t(qualifier2));
}

void EventSubscription::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* EventSubscription::clone() { return create(MM(), subscriber, publisher, eventType, qualifier1, qualifier2); }

// Ignores the live mark, so addSubscription recognises a repeat by its two ids and three numbers
// alone. The type code is tested first because the cast is unchecked.
bool EventSubscription::equals(Object* other)
{
    if (!other || other->getTypeCode() != kTypeCode)
        return false;
    auto* o = static_cast<EventSubscription*>(other);
    return o->subscriber == subscriber && o->publisher == publisher && sameNumbers(o, eventType, qualifier1, qualifier2);
}

void EventSubscription::print() { outPrintf("EventSubscription"); }

// --- SubscribeCommand ---

void SubscribeCommand::setupParties(const EntityId& source, const EntityId& target, uint32_t type,
                                    const EntityId& newSubscriber, const EntityId& newPublisher)
{
    Command::setup(source, target, type, 0);
    subscriber = newSubscriber;
    publisher = newPublisher;
}

// Does not move to a segment itself: the caller has to call nextSegment first, and the parties
// must be the first two values there, as writeParties puts them.
void SubscribeCommand::readParties(ObjectInputStream* in)
{
    subscriber = in->readEntityIdOrDefault(EntityId{});
    publisher = in->readEntityIdOrDefault(EntityId{});
}

void SubscribeCommand::writeParties(ObjectOutputStream* out)
{
    out->writeEntityId(subscriber);
    out->writeEntityId(publisher);
}

// --- ParamSubscribeCommand ---

ParamSubscribeCommand* ParamSubscribeCommand::create(MemoryManager* mm, const EntityId& source,
                                                     const EntityId& target, const EntityId& subscriber,
                                                     const EntityId& publisher, uint32_t paramId, uint32_t index)
{
    ParamSubscribeCommand* command = Object::construct<ParamSubscribeCommand>(mm);
    if (command)
        command->setup(source, target, subscriber, publisher, paramId, index);
    return command;
}

Object* ParamSubscribeCommand::newFromStream(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    outPrintf("ParamSubscribeCommand, newFromStreamProc\n");
    ParamSubscribeCommand* command = Object::construct<ParamSubscribeCommand>(mm);
    if (command)
        command->initFromStream(in, refNum);
    return command;
}

void ParamSubscribeCommand::setup(const EntityId& newSource, const EntityId& newTarget,
                                  const EntityId& newSubscriber, const EntityId& newPublisher, uint32_t newParamId,
                                  uint32_t newIndex)
{
    setupParties(newSource, newTarget, kEventType, newSubscriber, newPublisher);
    paramId = newParamId;
    index = newIndex;
}

void ParamSubscribeCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    in->nextSegment();
    readParties(in);
    paramId = in->readUIntOrDefault(0);
    index = in->readUIntOrDefault(0);
    outPrintf("ParamSubscribeCommand.initFromStream\n");
}

void ParamSubscribeCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    writeParties(out);
    out->writeUInt(paramId);
    out->writeUInt(index);
}

void ParamSubscribeCommand::print() { outPrintf("ParamSubscribeCommand[eventType: %d]\n", int(eventType)); }

// --- PropertySubscribeCommand ---

PropertySubscribeCommand* PropertySubscribeCommand::create(MemoryManager* mm, const EntityId& source,
                                                           const EntityId& target, const EntityId& subscriber,
                                                           const EntityId& publisher, uint32_t propertyId)
{
    PropertySubscribeCommand* command = Object::construct<PropertySubscribeCommand>(mm);
    if (command)
        command->setup(source, target, subscriber, publisher, propertyId);
    return command;
}

PropertySubscribeCommand* PropertySubscribeCommand::createUnsubscribe(MemoryManager* mm, const EntityId& source,
                                                                      const EntityId& target,
                                                                      const EntityId& subscriber,
                                                                      const EntityId& publisher, uint32_t propertyId)
{
    PropertySubscribeCommand* command = create(mm, source, target, subscriber, publisher, propertyId);
    // create has run setup, which stores the subscribe type, so the type is changed afterwards;
    // parties and property stay as given. One class thus carries both requests, and a receiver
    // tells them apart by the type.
    if (command)
        command->setType(kUnsubscribeEventType);
    return command;
}

void PropertySubscribeCommand::setup(const EntityId& newSource, const EntityId& newTarget,
                                     const EntityId& newSubscriber, const EntityId& newPublisher,
                                     uint32_t newPropertyId)
{
    setupParties(newSource, newTarget, kEventType, newSubscriber, newPublisher);
    propertyId = newPropertyId;
}

void PropertySubscribeCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    in->nextSegment();
    readParties(in);
    propertyId = in->readUIntOrDefault(0);
}

void PropertySubscribeCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    writeParties(out);
    out->writeUInt(propertyId);
}

void PropertySubscribeCommand::print() { outPrintf("PropertySubscribeCommand[eventType: %d]\n", int(eventType)); }

// --- EventSubscribeCommand ---

EventSubscribeCommand* EventSubscribeCommand::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                                     const EntityId& target, const EntityId& subscriber,
                                                     const EntityId& publisher, uint32_t subscribedType)
{
    EventSubscribeCommand* command = Object::construct<EventSubscribeCommand>(mm);
    if (command)
        command->setup(type, source, target, subscriber, publisher, subscribedType);
    return command;
}

// type becomes the command's own event type, while subscribedType is only carried as data in this
// class's segment. The other two commands start with a fixed kEventType; here the caller chooses.
void EventSubscribeCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                                  const EntityId& newSubscriber, const EntityId& newPublisher,
                                  uint32_t newSubscribedType)
{
    setupParties(newSource, newTarget, type, newSubscriber, newPublisher);
    subscribedType = newSubscribedType;
}

void EventSubscribeCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    in->nextSegment();
    readParties(in);
    subscribedType = in->readUIntOrDefault(0);
}

void EventSubscribeCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    writeParties(out);
    out->writeUInt(subscribedType);
}

void EventSubscribeCommand::print() { outPrintf("EventSubscribeCommand[eventType: %d]\n", int(subscribedType)); }

// --- NotificationManager: creation ---

void NotificationManager::setMessageMakers(PropertyMessageMaker propertyMaker, ParamMessageMaker paramMaker)
{
    gPropertyMaker.store(propertyMaker);
    gParamMaker.store(paramMaker);
}

NotificationManager::PropertyMessageMaker NotificationManager::getPropertyMessageMaker()
{
    return gPropertyMaker.load(std::memory_order_relaxed);
}

NotificationManager::ParamMessageMaker NotificationManager::getParamMessageMaker()
{
    return gParamMaker.load(std::memory_order_relaxed);
}

NotificationManager* NotificationManager::create(MemoryManager* mm, Domain* domain) { return create(mm, 1, domain); }

NotificationManager* NotificationManager::create(MemoryManager* mm, uint32_t autorelease, Domain* domain)
{
    NotificationManager* manager = Object::construct<NotificationManager>(mm);
    if (manager)
        manager->init(autorelease, domain);
    return manager;
}

// Autorelease is 0 for the tables and scratch keys: the manager owns one reference to each until
// deInit. lookupInt and lookupRef are rewritten for each lookup, which saves creating a key object
// every time. They must not be stored in a table, since the next lookup would change the stored
// key; new entries get key objects of their own.
void NotificationManager::init(uint32_t autorelease, Domain* newDomain)
{
    Object::init(autorelease);
    domain = newDomain;
    MemoryManager* mm = MM();
    subsBySubject = HashMap::create(mm, 0, kBuckets);
    subsBySubscriber = HashMap::create(mm, 0, kBuckets);
    lookupInt = Integer::create(mm, 0, 0);
    lookupRef = EntityRef::create(mm, 0, EntityId{});
}

void NotificationManager::deInit()
{
    // Subscriptions still in a publication's snapshot must not be sent to once the tables go.
    if (subsBySubject)
        for (HashMapEntry& publisherEntry : *subsBySubject)
            for (HashMapEntry& keyEntry : *static_cast<HashMap*>(publisherEntry.value)) {
                auto* list = static_cast<ArrayList*>(keyEntry.value);
                for (uint32_t i = 0; i < list->size(); ++i)
                    subscriptionAt(list, i)->setLive(false);
            }
    releaseAndClear(subsBySubject);
    releaseAndClear(subsBySubscriber);
    releaseAndClear(lookupInt);
    releaseAndClear(lookupRef);
    domain = nullptr;
    Object::deInit();
}

void NotificationManager::print() { outPrintf("NotificationManager"); }

// --- lookups ---

HashMap* NotificationManager::keyMapOf(const EntityId& publisher)
{
    if (!subsBySubject)
        return nullptr;
    lookupRef->setEntityId(publisher);
    return static_cast<HashMap*>(subsBySubject->get(lookupRef));
}

// Finds the publisher's map or adds an empty one. The closing lookup, instead of the local
// pointer, gives the answer: the local reference is released by then, and if an allocation failed
// the lookup finds nothing and returns null.
HashMap* NotificationManager::keyMapOrNew(const EntityId& publisher)
{
    if (HashMap* keyMap = keyMapOf(publisher))
        return keyMap;
    if (!subsBySubject)
        return nullptr;
    MemoryManager* mm = MM();
    HashMap* keyMap = HashMap::create(mm, 0, kBuckets);
    EntityRef* key = EntityRef::create(mm, 0, publisher);
    if (keyMap && key)
        subsBySubject->set(key, keyMap);
    // The table holds both now; a failed allocation leaves nothing behind.
    if (key)
        key->release();
    if (keyMap)
        keyMap->release();
    return keyMapOf(publisher);
}

ArrayList* NotificationManager::listOrNew(HashMap* keyMap, uint32_t key)
{
    // The key is held as a signed Integer: 0x80000001 becomes -2147483647. Storing and looking up
    // make the same cast, so they agree.
    lookupInt->setValue(int32_t(key));
    if (auto* list = static_cast<ArrayList*>(keyMap->get(lookupInt)))
        return list;
    MemoryManager* mm = MM();
    ArrayList* list = ArrayList::create(mm, 0, kListCapacity);
    Integer* keyObject = Integer::create(mm, 0, int32_t(key));
    if (list && keyObject)
        keyMap->set(keyObject, list);
    if (keyObject)
        keyObject->release();
    if (list)
        list->release();
    lookupInt->setValue(int32_t(key));
    return static_cast<ArrayList*>(keyMap->get(lookupInt));
}

// Same pattern as keyMapOrNew, for the subscriber table. A list made here stays in the table after
// its last subscription has ended; removeAllSubscriptions is what takes the entry out.
ArrayList* NotificationManager::subscriberListOrNew(const EntityId& subscriber)
{
    if (ArrayList* list = findSubscriptionsOf(subscriber))
        return list;
    if (!subsBySubscriber)
        return nullptr;
    MemoryManager* mm = MM();
    ArrayList* list = ArrayList::create(mm, 0, kListCapacity);
    EntityRef* key = EntityRef::create(mm, 0, subscriber);
    if (list && key)
        subsBySubscriber->set(key, list);
    if (key)
        key->release();
    if (list)
        list->release();
    return findSubscriptionsOf(subscriber);
}

// Returns null for an unknown publisher or key and creates nothing, unlike listOrNew. The list is
// borrowed: code that runs handlers while using it has to hold a copy.
ArrayList* NotificationManager::findSubscribers(const EntityId& publisher, uint32_t key)
{
    HashMap* keyMap = keyMapOf(publisher);
    if (!keyMap)
        return nullptr;
    lookupInt->setValue(int32_t(key));
    return static_cast<ArrayList*>(keyMap->get(lookupInt));
}

ArrayList* NotificationManager::findSubscriptionsOf(const EntityId& subscriber)
{
    if (!subsBySubscriber)
        return nullptr;
    lookupRef->setEntityId(subscriber);
    return static_cast<ArrayList*>(subsBySubscriber->get(lookupRef));
}

uint32_t NotificationManager::countPropertySubscribers(const EntityId& publisher, uint32_t propertyId)
{
    ArrayList* list = findSubscribers(publisher, Event::makeEventKey(kPropertyChanged, propertyId, 0));
    return list ? list->size() : 0;
}

// Sums over all event keys: lists of 2 and 3 subscriptions give 5. Subscribers are not made
// distinct, so an entity with two subscriptions counts twice.
uint32_t NotificationManager::countSubscriptionsTo(const EntityId& publisher)
{
    HashMap* keyMap = keyMapOf(publisher);
    uint32_t count = 0;
    if (keyMap)
        for (HashMapEntry& entry : *keyMap)
            count += static_cast<ArrayList*>(entry.value)->size();
    return count;
}

uint32_t NotificationManager::getPublisherCount() const { return subsBySubject ? subsBySubject->size() : 0; }

// --- subscribing ---

bool NotificationManager::addSubscription(EventSubscription* subscription)
{
    if (!subscription)
        return false;
    // The publisher side comes first because its list is where repeats are looked for. Nothing is
    // added to either list until both exist, so failing to get one does not leave a subscription
    // registered on one side only. False means null, a repeat or no memory.
    HashMap* keyMap = keyMapOrNew(subscription->getPublisher());
    ArrayList* list = keyMap ? listOrNew(keyMap, subscription->getKey()) : nullptr;
    if (!list) {
        logError("NotifMgr.addSubscription, out of memory\n");
        return false;
    }
    for (uint32_t i = 0; i < list->size(); ++i)
        if (subscriptionAt(list, i)->equals(subscription))
            return false;
    ArrayList* mine = subscriberListOrNew(subscription->getSubscriber());
    if (!mine) {
        logError("NotifMgr.addSubscription, out of memory\n");
        return false;
    }
    list->add(subscription);
    mine->add(subscription);
    subscription->setLive(true);
    return true;
}

void NotificationManager::subscribeToEvent(const EntityId& subscriber, const EntityId& publisher,
                                           uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    EventSubscription* subscription =
        EventSubscription::create(MM(), 0, subscriber, publisher, eventType, qualifier1, qualifier2);
    if (!subscription)
        return;
    addSubscription(subscription);
    // The lists keep their own references, so the creator's can go now; after a repeat or a
    // failure this is the last one and the object is freed.
    subscription->release();
}

void NotificationManager::subscribeToProperty(const EntityId& subscriber, const EntityId& publisher,
                                              uint32_t propertyId)
{
    subscribeToEvent(subscriber, publisher, kPropertyChanged, propertyId, 0);
}

void NotificationManager::subscribeToParam(const EntityId& subscriber, const EntityId& publisher, uint32_t paramId,
                                           uint32_t index)
{
    subscribeToEvent(subscriber, publisher, kParamKeyType, paramId, index);
}

// --- ending subscriptions ---

void NotificationManager::removeFromPublisher(const EntityId& subscriber, const EntityId& publisher,
                                              uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    // Ends the subscription in the publisher table and prunes upwards: an empty list takes its key
    // out, and a key map left empty takes the publisher out. A publisher with one list of one
    // subscription loses all three levels in one call.
    HashMap* keyMap = keyMapOf(publisher);
    if (!keyMap)
        return;
    const int32_t key = int32_t(Event::makeEventKey(eventType, qualifier1, qualifier2));
    lookupInt->setValue(key);
    auto* list = static_cast<ArrayList*>(keyMap->get(lookupInt));
    if (!list)
        return;
    // Backwards, so removing an entry never moves one still to be looked at.
    for (uint32_t i = list->size(); i-- > 0;) {
        EventSubscription* s = subscriptionAt(list, i);
        if (s->getSubscriber() == subscriber && sameNumbers(s, eventType, qualifier1, qualifier2)) {
            // Marked before removal, since removeAt can drop the last reference and s may be gone
            // after it. A publication that still holds the subscription sees the mark and passes
            // over it.
            s->setLive(false);
            list->removeAt(i);
        }
    }
    if (list->size() != 0)
        return;
    // list must not be used past this point: removing its key can free it. The same goes for
    // keyMap once the publisher's entry is removed.
    lookupInt->setValue(key);
    keyMap->removeKey(lookupInt, 0);
    if (keyMap->size() != 0)
        return;
    lookupRef->setEntityId(publisher);
    subsBySubject->removeKey(lookupRef, 0);
}

void NotificationManager::removeFromSubscriber(const EntityId& subscriber, const EntityId& publisher,
                                               uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    ArrayList* list = findSubscriptionsOf(subscriber);
    if (!list) {
        logWarning("NotifMgr, cannot find subscriber list to remove subscription\n");
        return;
    }
    // Compares the publisher as well, because this list mixes the subscriber's subscriptions to
    // different publishers. Clearing the live mark is left to removeFromPublisher.
    for (uint32_t i = list->size(); i-- > 0;) {
        EventSubscription* s = subscriptionAt(list, i);
        if (s->getPublisher() == publisher && sameNumbers(s, eventType, qualifier1, qualifier2))
            list->removeAt(i);
    }
}

void NotificationManager::unsubscribeFromEvent(const EntityId& subscriber, const EntityId& publisher,
                                               uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    // The arguments may belong to a subscription these calls free: work on copies.
    const EntityId who = subscriber;
    const EntityId whom = publisher;
    // Neither call depends on the other's outcome, so a subscription missing on one side is still
    // removed from the other.
    removeFromPublisher(who, whom, eventType, qualifier1, qualifier2);
    removeFromSubscriber(who, whom, eventType, qualifier1, qualifier2);
}

void NotificationManager::unsubscribeFromEventType(const EntityId& subscriber, const EntityId& publisher,
                                                   uint32_t eventType)
{
    // Matches only subscriptions whose two qualifiers are both 0; those of the same type with
    // other qualifiers stay.
    unsubscribeFromEvent(subscriber, publisher, eventType, 0, 0);
}

void NotificationManager::removeSubscription(EventSubscription* subscription)
{
    if (!subscription)
        return;
    // Both lists may let go of the subscription during the call; the extra reference keeps it
    // valid until then. Removal goes by ids and numbers, so an equal subscription that is a
    // different object ends as well.
    subscription->retain();
    unsubscribeFromEvent(subscription->getSubscriber(), subscription->getPublisher(), subscription->getEventType(),
                         subscription->getQualifier1(), subscription->getQualifier2());
    subscription->release();
}

void NotificationManager::unsubscribeFromProperty(const EntityId& subscriber, const EntityId& publisher,
                                                  uint32_t propertyId)
{
    unsubscribeFromEvent(subscriber, publisher, kPropertyChanged, propertyId, 0);
}

void NotificationManager::dropPublisher(const EntityId& publisher)
{
    // Ends the subscriptions to this publisher in one step, without visiting the subscribers.
    // Their own lists keep the entries, now marked not live, until they are removed from that
    // side.
    HashMap* keyMap = keyMapOf(publisher);
    if (!keyMap)
        return;
    for (HashMapEntry& entry : *keyMap) {
        auto* list = static_cast<ArrayList*>(entry.value);
        for (uint32_t i = 0; i < list->size(); ++i)
            subscriptionAt(list, i)->setLive(false);
    }
    lookupRef->setEntityId(publisher);
    subsBySubject->removeKey(lookupRef, 0);
}

void NotificationManager::removeAllSubscriptions(const EntityId& entityId)
{
    const EntityId id = entityId;
    // First the subscriptions the entity made. removeSubscription takes entries out of this very
    // list, so the loop runs over a copy; the list itself is retained so its size can be checked
    // afterwards.
    if (ArrayList* list = findSubscriptionsOf(id)) {
        list->retain();
        if (ArrayList* copy = snapshot(list)) {
            for (uint32_t i = 0; i < copy->size(); ++i)
                removeSubscription(subscriptionAt(copy, i));
            copy->release();
        }
        if (list->size() != 0)
            logWarning("NotifMgr.removeAllSubscriptions, non empty _subsBySubscriber list, size: %d!\n",
                       int(list->size()));
        list->release();
        lookupRef->setEntityId(id);
        subsBySubscriber->removeKey(lookupRef, 0);
    }
    // Then the subscriptions others made to this entity; this also runs when it had made none
    // itself.
    dropPublisher(id);
}

void NotificationManager::removeAllSubscriptionsOf(Entity* entity)
{
    if (entity)
        removeAllSubscriptions(entity->getEntityId());
}

// --- publishing ---

ArrayList* NotificationManager::snapshot(ArrayList* list)
{
    // Null stands for nothing to deliver, whether the list is missing, empty or could not be
    // copied. Otherwise the caller owns the copy and must release it; while it lasts, its
    // subscriptions stay valid even if they are ended.
    if (!list || list->size() == 0)
        return nullptr;
    ArrayList* copy = ArrayList::create(MM(), 0, list->size());
    if (copy)
        copy->addAll(list);
    return copy;
}

void NotificationManager::send(Event* event, EventSubscription* subscription, bool useOriginal)
{
    // A clone is of its original's class, so an event's clone is an event.
    Event* copy = useOriginal ? event : static_cast<Event*>(event->clone());
    if (!copy) {
        logError("NotifMgr.publishEvent, cannot copy event, type: %d\n", int(event->getType()));
        return;
    }
    // The target is changed just before posting, so each recipient gets an event addressed to it.
    // With useOriginal that rewrites the caller's event, which is why publishEvent allows it for
    // the last recipient only.
    retarget(copy, subscription->getSubscriber());
    domain->postEvent(copy);
}

void NotificationManager::publishEvent(Event* event, uint32_t noSkip, uint32_t cloneAlways)
{
    // noSkip 0 leaves out the subscriber that is already the event's target; otherwise it gets the
    // event too. A non-zero cloneAlways keeps the caller's event from being retargeted; with 0 the
    // last recipient gets the event itself, which saves one clone.
    if (!event || !domain)
        return;
    EntityId source;
    if (!notificationManagerSourceOf(event, source)) {
        logError("NotifMgr.publishEvent, event has no source, type: %d\n", int(event->getType()));
        return;
    }
    // Read before anything is sent, because send may retarget the event. Take subscribers A and B,
    // target B and both flags 0: A gets the original, whose target then becomes A, and B must
    // still be compared with B to be skipped.
    const EntityId skipId = event->getTarget();
    // The hash has to equal the key under which getKey filed the subscription, or no list is
    // found.
    ArrayList* list = findSubscribers(source, uint32_t(event->hash()));
    if (!list || list->size() == 0)
        return;
    // Handlers of local subscribers run inside postEvent and may end subscriptions, even the
    // last one of this list, which frees the list: walk a copy that holds every subscription
    // (a few in place, without making a list for them).
    constexpr uint32_t kInPlace = 8;
    const uint32_t count = list->size();
    EventSubscription* inPlace[kInPlace];
    ArrayList* held = count > kInPlace ? snapshot(list) : nullptr;
    // Without memory for the copy nothing is sent. This comes before the retains, so there is
    // nothing to undo.
    if (count > kInPlace && !held)
        return;
    for (uint32_t i = 0; !held && i < count; ++i) {
        inPlace[i] = subscriptionAt(list, i);
        inPlace[i]->retain();
    }
    auto recipient = [&](uint32_t i) { return held ? subscriptionAt(held, i) : inPlace[i]; };
    event->retain();
    // Asked anew at each step, as a handler may have ended a subscription that was live when the
    // walk began.
    auto wanted = [&](uint32_t i) {
        EventSubscription* s = recipient(i);
        return s->isLive() && (noSkip || s->getSubscriber() != skipId);
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (!wanted(i))
            continue;
        // Looks ahead for another recipient. Of three subscriptions with the second not live, the
        // first sees the third and gets a clone; the third finds none after it and gets the
        // original. With cloneAlways set the search is skipped and both get clones.
        bool last = true;
        for (uint32_t j = i + 1; !cloneAlways && last && j < count; ++j)
            last = !wanted(j);
        send(event, recipient(i), !cloneAlways && last);
    }
    event->release();
    if (held)
        held->release();
    for (uint32_t i = 0; !held && i < count; ++i)
        inPlace[i]->release();
}

void NotificationManager::notifyLocalSubscribers(Event* event, const EntityId& publisher)
{
    // Delivers directly through handleEvent instead of posting: there is no clone and no
    // retargeting, so the handlers share one event object and see what earlier ones changed in it.
    // Subscribers the domain does not find as entities are passed over.
    if (!event || !domain)
        return;
    ArrayList* recipients = snapshot(findSubscribers(publisher, uint32_t(event->hash())));
    if (!recipients)
        return;
    event->retain();
    for (uint32_t i = 0; i < recipients->size(); ++i) {
        EventSubscription* s = subscriptionAt(recipients, i);
        if (!s->isLive())
            continue;
        Entity* entity = domain->getEntity(s->getSubscriber());
        if (!entity)
            continue;
        // The handler may remove its own entity from the directory.
        entity->retain();
        uint64_t result1 = 0, result2 = 0;
        entity->handleEvent(event, &result1, &result2);
        entity->release();
    }
    event->release();
    recipients->release();
}

void NotificationManager::notifyPropertyChanged(const EntityId& publisher, uint32_t propertyId, int32_t index,
                                                Object* args, Object* value)
{
    PropertyMessageMaker maker = getPropertyMessageMaker();
    if (!maker || !domain) {
        logError("NotifMgr.notifyPropertyChanged, no property message class, property: %d\n", int(propertyId));
        return;
    }
    // Both flags are 1: no subscriber is skipped for being the target, and each recipient gets a
    // clone, so the message made here is not retargeted. If the maker returns null, nothing is
    // sent.
    if (Message* message = maker(MM(), publisher, domain->getEntityId(), propertyId, index, args, value))
        publishEvent(message, 1, 1);
}

void NotificationManager::notifyParamChanged(const EntityId& publisher, uint32_t paramId, uint32_t index,
                                             const ParamValue& value)
{
    ParamMessageMaker maker = getParamMessageMaker();
    if (!maker || !domain) {
        logError("NotifMgr.notifyParamChanged, no parameter message class, param: %d\n", int(paramId));
        return;
    }
    if (Message* message = maker(MM(), publisher, domain->getEntityId(), paramId, index, value))
        publishEvent(message, 1, 1);
}

// --- report ---

void NotificationManager::report()
{
    outPrintf("NotifMgr REPORT, this: %p, dom: %p domId: %d\n", static_cast<void*>(this),
              static_cast<void*>(domain), domain ? int(domain->getDomainId()) : 0);
    // Each table is printed only if it exists. A subscriber can show size 0 here, since its list
    // outlives its last subscription.
    if (subsBySubscriber)
        for (HashMapEntry& entry : *subsBySubscriber) {
            const EntityId& id = static_cast<EntityRef*>(entry.key)->getEntityId();
            auto* list = static_cast<ArrayList*>(entry.value);
            outPrintf(" eref: %d.%d.%d.%d subList: %p size: %d\n", int(id.domain), int(id.scope), int(id.type),
                      int(id.id), static_cast<void*>(list), int(list->size()));
        }
    if (subsBySubject)
        for (HashMapEntry& entry : *subsBySubject) {
            const EntityId& id = static_cast<EntityRef*>(entry.key)->getEntityId();
            auto* keyMap = static_cast<HashMap*>(entry.value);
            outPrintf(" eref: %d.%d.%d.%d subMap: %p\n", int(id.domain), int(id.scope), int(id.type), int(id.id),
                      static_cast<void*>(keyMap));
            for (HashMapEntry& keyEntry : *keyMap) {
                auto* list = static_cast<ArrayList*>(keyEntry.value);
                // The key prints as a signed number, so one of 0x80000000 or more shows as
                // negative.
                outPrintf(" .. subjEvMap, key: %d subs: %p numSubs: %d\n",
                          static_cast<Integer*>(keyEntry.key)->getValue(), static_cast<void*>(list),
                          int(list->size()));
            }
        }
    outPrintf("NotifMgr REPORT, DONE\n");
}

} // namespace ostrel_base
