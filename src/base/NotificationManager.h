#pragma once
// Publication of model state: entities subscribe to another entity's property changes,
// parameter changes or events of one type, and every change the publisher reports reaches
// each subscriber as its own copy of the notification.
//
// A subscription to a publisher in another domain is held twice: by the subscriber's domain
// (subscriber to publisher) and by the publisher's domain, where the subscribing domain's own
// entity stands for all its subscribers. A notification thus crosses once per subscribing
// domain, and that domain fans it out to its own subscribers.
//
// Threads: a manager belongs to one domain and is touched only by that domain's thread; other
// domains change it only through the subscribe commands below. Its tables come from the
// domain's memory manager, so the engine can publish without touching the general heap.

#include "base/Command.h"
#include "base/EntityId.h"
#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {

class ArrayList;
class Domain;
class Entity;
class EntityRef;
class Event;
class HashMap;
class Integer;
class Message;

// One subscription: who wants what from whom.
class EventSubscription : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("esub");
    static constexpr const char* kClassName = "EventSubscription";
    static constexpr const char* kShortName = "EvSub";
    // Bytes of this level's segment: header, two entity ids and three numbers.
    static constexpr uint32_t kSegmentSize = 8 + 8 + 8 + 4 + 4 + 4;

    // Autoreleased; the second form is retained (owned by the caller) when `autorelease` is 0.
    static EventSubscription* create(MemoryManager* mm, const EntityId& subscriber, const EntityId& publisher,
                                     uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2);
    static EventSubscription* create(MemoryManager* mm, uint32_t autorelease, const EntityId& subscriber,
                                     const EntityId& publisher, uint32_t eventType, uint32_t qualifier1,
                                     uint32_t qualifier2);
    static EventSubscription* cast(Object* o) { return objectCast<EventSubscription>(o); }

    using Object::init;
    // The in-place init of an allocated subscription (autoreleased).
    void init(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType, uint32_t qualifier1,
              uint32_t qualifier2);
    void init(uint32_t autorelease, const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
              uint32_t qualifier1, uint32_t qualifier2);

    const EntityId& getSubscriber() const { return subscriber; }
    void setSubscriber(const EntityId& id) { subscriber = id; }
    const EntityId& getPublisher() const { return publisher; }
    void setPublisher(const EntityId& id) { publisher = id; }
    uint32_t getEventType() const { return eventType; }
    void setEventType(uint32_t type) { eventType = type; }
    uint32_t getQualifier1() const { return qualifier1; }
    void setQualifier1(uint32_t value) { qualifier1 = value; }
    uint32_t getQualifier2() const { return qualifier2; }
    void setQualifier2(uint32_t value) { qualifier2 = value; }
    // The key a published event must hash to.
    uint32_t getKey() const;
    // True while the publisher's table holds the subscription. A publication in progress
    // skips subscriptions that were ended by an earlier subscriber's handler.
    bool isLive() const { return live != 0; }
    void setLive(bool value) { live = value ? 1 : 0; }

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    // All five fields equal; the live mark is not part of the subscription.
    bool equals(Object* other) override;
    uint64_t hash() override { return getKey(); }
    void print() override;

private:
    EntityId subscriber;
    EntityId publisher;
    uint32_t eventType = 0;
    uint32_t qualifier1 = 0;
    uint32_t qualifier2 = 0;
    uint32_t live = 0;
};

// What the three subscribe commands share: the subscriber (the subscribing domain's own
// entity) and the publisher, the first two fields of each command's own segment. It is never
// made by itself and adds no stream level: each command writes one segment of its own.
class SubscribeCommand : public Command {
public:
    const EntityId& getSubscriber() const { return subscriber; }
    const EntityId& getPublisher() const { return publisher; }

protected:
    SubscribeCommand() = default;
    void setupParties(const EntityId& source, const EntityId& target, uint32_t type, const EntityId& newSubscriber,
                      const EntityId& newPublisher);
    // The two ids that open the segment, after its header.
    void readParties(ObjectInputStream* in);
    void writeParties(ObjectOutputStream* out);

    EntityId subscriber;
    EntityId publisher;
};

// Asks the publisher's domain to register a parameter subscription of the subscribing domain.
// The subscriber is the subscribing domain's own entity.
class ParamSubscribeCommand : public SubscribeCommand {
public:
    static constexpr uint32_t kTypeCode = fourCC("prsb");
    static constexpr const char* kClassName = "ParamSubscribeCommand";
    static constexpr const char* kShortName = "ParamSubCmd";
    static constexpr uint32_t kEventType = 2002;
    static constexpr uint32_t kSegmentSize = 8 + 8 + 8 + 4 + 4;

    // Autoreleased, type 2002, value word 0.
    static ParamSubscribeCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                         const EntityId& subscriber, const EntityId& publisher,
                                         uint32_t paramId, uint32_t index);
    static ParamSubscribeCommand* cast(Object* o) { return objectCast<ParamSubscribeCommand>(o); }
    // The read factory of its class record: announces itself, then reads.
    static Object* newFromStream(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

    using Command::setup;
    void setup(const EntityId& source, const EntityId& target, const EntityId& subscriber,
               const EntityId& publisher, uint32_t paramId, uint32_t index);

    uint32_t getParamId() const { return paramId; }
    uint32_t getIndex() const { return index; }

    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    uint32_t paramId = 0;
    uint32_t index = 0;
};

// Asks the publisher's domain to register (3002) or end (3013) a property subscription of the
// subscribing domain. The subscribing domain ends it once its last subscriber of that property
// is gone, so a closed panel leaves nothing behind in the publisher's domain.
class PropertySubscribeCommand : public SubscribeCommand {
public:
    static constexpr uint32_t kTypeCode = fourCC("psbc");
    static constexpr const char* kClassName = "PropertySubscribeCommand";
    static constexpr const char* kShortName = "PropSubCmd";
    static constexpr uint32_t kEventType = 3002;
    static constexpr uint32_t kUnsubscribeEventType = 3013;
    static constexpr uint32_t kSegmentSize = 8 + 8 + 8 + 4;

    // Autoreleased, type 3002, value word 0.
    static PropertySubscribeCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                            const EntityId& subscriber, const EntityId& publisher,
                                            uint32_t propertyId);
    // The same asking to end the subscription: type 3013.
    static PropertySubscribeCommand* createUnsubscribe(MemoryManager* mm, const EntityId& source,
                                                       const EntityId& target, const EntityId& subscriber,
                                                       const EntityId& publisher, uint32_t propertyId);
    static PropertySubscribeCommand* cast(Object* o) { return objectCast<PropertySubscribeCommand>(o); }

    using Command::setup;
    void setup(const EntityId& source, const EntityId& target, const EntityId& subscriber,
               const EntityId& publisher, uint32_t propertyId);

    uint32_t getPropertyId() const { return propertyId; }

    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    uint32_t propertyId = 0;
};

// Asks the publisher's domain to add (1301) or end (1302) an event-type subscription of the
// subscribing domain.
class EventSubscribeCommand : public SubscribeCommand {
public:
    static constexpr uint32_t kTypeCode = fourCC("esbc");
    static constexpr const char* kClassName = "EventSubscribeCommand";
    static constexpr const char* kShortName = "EventSubCmd";
    static constexpr uint32_t kSubscribe = 1301;
    static constexpr uint32_t kUnsubscribe = 1302;
    static constexpr uint32_t kSegmentSize = 8 + 8 + 8 + 4;

    // Autoreleased, of `type` (kSubscribe or kUnsubscribe), value word 0.
    static EventSubscribeCommand* create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                         const EntityId& target, const EntityId& subscriber,
                                         const EntityId& publisher, uint32_t subscribedType);
    static EventSubscribeCommand* cast(Object* o) { return objectCast<EventSubscribeCommand>(o); }

    using Command::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, const EntityId& subscriber,
               const EntityId& publisher, uint32_t subscribedType);

    // The event type subscribed to (the command's own type says subscribe or unsubscribe).
    uint32_t getSubscribedType() const { return subscribedType; }

    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    uint32_t subscribedType = 0;
};

// The subscriptions of one domain, by publisher and key and by subscriber.
class NotificationManager : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("ntfm");
    static constexpr const char* kClassName = "NotificationManager";
    static constexpr uint32_t kBuckets = 99;
    static constexpr uint32_t kListCapacity = 16;
    // Event types of the keys.
    static constexpr uint32_t kPropertyChanged = 3001;
    static constexpr uint32_t kParamKeyType = 2001;

    // The property- and parameter-change message classes live above this layer; they hand
    // their factories in here when their classes are registered. Until then a change
    // notification is logged and dropped.
    using PropertyMessageMaker = Message* (*)(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                              uint32_t propertyId, int32_t index, Object* args, Object* value);
    using ParamMessageMaker = Message* (*)(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                           uint32_t paramId, uint32_t index, const ParamValue& value);
    static void setMessageMakers(PropertyMessageMaker propertyMaker, ParamMessageMaker paramMaker);
    static PropertyMessageMaker getPropertyMessageMaker();
    static ParamMessageMaker getParamMessageMaker();

    // Autoreleased; the second form is retained (owned by the caller) when `autorelease` is 0.
    static NotificationManager* create(MemoryManager* mm, Domain* domain);
    static NotificationManager* create(MemoryManager* mm, uint32_t autorelease, Domain* domain);
    static NotificationManager* cast(Object* o) { return objectCast<NotificationManager>(o); }

    using Object::init;
    void init(uint32_t autorelease, Domain* domain);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

    // --- operations the manager adds, in this order ---
    // Change notifications: a new change message from the publisher to this domain's entity,
    // sent to every subscriber of its key (none skipped).
    virtual void notifyPropertyChanged(const EntityId& publisher, uint32_t propertyId, int32_t index, Object* args,
                                       Object* value);
    virtual void notifyParamChanged(const EntityId& publisher, uint32_t paramId, uint32_t index,
                                    const ParamValue& value);

    // --- subscribing ---
    // Each adds one subscription; when an equal one is there already (same subscriber,
    // publisher, type and qualifiers) it stays and nothing is added.
    void subscribeToEvent(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                          uint32_t qualifier1, uint32_t qualifier2);
    // Key (3001, propertyId, 0).
    void subscribeToProperty(const EntityId& subscriber, const EntityId& publisher, uint32_t propertyId);
    // Key (2001, paramId, index).
    void subscribeToParam(const EntityId& subscriber, const EntityId& publisher, uint32_t paramId, uint32_t index);
    // Files the subscription under its publisher and key and under its subscriber (both
    // retain it); false when an equal one was there already.
    bool addSubscription(EventSubscription* subscription);

    // --- ending subscriptions ---
    void unsubscribeFromEvent(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                              uint32_t qualifier1, uint32_t qualifier2);
    void unsubscribeFromEventType(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType);
    void removeSubscription(EventSubscription* subscription);
    // Ends the subscriber's subscription to the publisher's property (the key (3001, id, 0)).
    void unsubscribeFromProperty(const EntityId& subscriber, const EntityId& publisher, uint32_t propertyId);
    // Ends every subscription of the entity, as subscriber and as publisher.
    void removeAllSubscriptions(const EntityId& entityId);
    void removeAllSubscriptionsOf(Entity* entity);

    // --- publishing ---
    // Sends each subscriber of (event source, event hash) its own clone with the target set
    // to it. With noSkip 0 a subscriber equal to the event's target is passed over. With
    // cloneAlways 0 the last recipient gets the event itself instead of a clone. Handlers may
    // subscribe and unsubscribe freely while this runs: the recipients are those subscribed
    // when it started and still subscribed when their turn comes.
    void publishEvent(Event* event, uint32_t noSkip, uint32_t cloneAlways);
    void publish(Event* event, uint32_t noSkip) { publishEvent(event, noSkip, 1); }
    // Calls handleEvent of each subscriber of (publisher, event hash) registered in this
    // domain directly, with the event itself.
    void notifyLocalSubscribers(Event* event, const EntityId& publisher);

    // --- queries ---
    // The subscriptions of (publisher, key), or null; no reference is added.
    ArrayList* findSubscribers(const EntityId& publisher, uint32_t key);
    uint32_t countPropertySubscribers(const EntityId& publisher, uint32_t propertyId);
    // Every subscription to the publisher, of any key.
    uint32_t countSubscriptionsTo(const EntityId& publisher);
    // Every subscription the entity holds as subscriber, or null; no reference is added.
    ArrayList* findSubscriptionsOf(const EntityId& subscriber);
    // Number of publishers with at least one subscription.
    uint32_t getPublisherCount() const;
    void report();

    Domain* getOwnerDomain() const { return domain; }

private:
    HashMap* keyMapOf(const EntityId& publisher);
    HashMap* keyMapOrNew(const EntityId& publisher);
    ArrayList* listOrNew(HashMap* keyMap, uint32_t key);
    ArrayList* subscriberListOrNew(const EntityId& subscriber);
    void removeFromPublisher(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                             uint32_t qualifier1, uint32_t qualifier2);
    void removeFromSubscriber(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                              uint32_t qualifier1, uint32_t qualifier2);
    void dropPublisher(const EntityId& publisher);
    // A retained copy of a list whose entries are retained too; null for an empty list.
    ArrayList* snapshot(ArrayList* list);
    void send(Event* event, EventSubscription* subscription, bool useOriginal);

    Domain* domain = nullptr;
    HashMap* subsBySubject = nullptr;
    HashMap* subsBySubscriber = nullptr;
    Integer* lookupInt = nullptr;
    EntityRef* lookupRef = nullptr;
};

} // namespace ostrel_base
