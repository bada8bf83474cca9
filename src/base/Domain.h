#pragma once
// A domain: a thread of control with its own memory manager, autorelease pool and class
// records. Three exist in the application: the interface (9), the dispatcher (1) and the
// audio engine (2).
//
// Threads: a domain is bound to the thread that runs its cycle (setCurrentDomain) and its
// objects are touched only there. drainAutoreleasePool only try-locks the mutex, so the
// engine's thread never waits for a connection change made elsewhere.

#include "base/Entity.h"

#include <atomic>
#include <bitset>
#include <mutex>
#include <thread>

namespace ostrel_base {

class ArrayList;
class Directory;
class DomainConnection;
class Event;
class EventQueue;
class HashMap;
class Integer;
class LogRing;
class Logger;
class NotificationManager;
struct EntityId;
struct ParamValue; // for the subscriptions block

class Domain : public Entity {
public:
    static constexpr uint32_t kTypeCode = fourCC("dom ");
    static constexpr const char* kClassName = "Domain";
    static constexpr uint32_t kAutoreleasePoolCapacity = 1024;
    // flags bit 0: the autorelease pool's list lives on the general heap and the pool's
    // memory-manager check is skipped (the dispatcher and the interface pass it).
    static constexpr uint32_t kFlagHeapPool = 1;
    static constexpr uint32_t kObjectMetaBuckets = 199;
    static constexpr uint32_t kMaxDomainId = 99;
    static constexpr uint32_t kConnectionCapacity = 100;
    static constexpr uint32_t kDefaultMaxEventsPerCycle = 1000;
    static constexpr uint32_t kQueueCapacity = 4096;
    static constexpr uint32_t kUserMessageLimit = 511;
    static constexpr uint32_t kUserWarningEvent = 106;
    static constexpr uint32_t kUserErrorEvent = 107;
    static constexpr uint32_t kLogBufferEvent = 109;
    static constexpr uint32_t kRemoveNotificationsForEntity = 8514;

    // The handler of events for the domain's own entity (the interface installs the
    // application controller's).
    using EventHandler = void (*)(Domain* domain, Event* event, uint64_t* result1, uint64_t* result2,
                                  void* context);

    // Makes a domain from its own memory manager and tells the manager its domain.
    static Domain* create(MemoryManager* mm, uint32_t domainId, uint32_t flags);
    ~Domain() override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    virtual void initDomain(uint32_t domainId, uint32_t flags);
    void deInit() override;
    MemoryManager* MM() override { return memoryManager; }
    MemoryManager* getMemoryManager() override { return memoryManager; }
    void retain() override {}
    void release() override {}
    // Domains live until their owner ends them with `destroy`.
    void destroy() override;

    uint32_t getDomainId() const { return domainId; }
    uint32_t getDomainState() const { return domainState; }
    void setDomainState(uint32_t value);
    void setRouteViaHub(uint32_t flag) { routeViaHub = flag; }
    uint32_t getRouteViaHub() const { return routeViaHub; }
    // What this domain sends the hub waits while a peer's queue is full and events for that
    // peer are still in this domain's own send list: the hub may hand it to that peer (a save
    // the dispatcher passes to the engine), and there it must come after them. Held for at
    // most kMaxHubHolds flushes, so a peer that stopped taking events cannot stop the rest.
    void setHubWaitsForPeers(bool wait) { hubWaitsForPeers = wait; }
    static constexpr uint32_t kMaxHubHolds = 2000;
    // Flushes in a row the hub's events waited so (0 when they went).
    uint32_t getHubHolds() const { return hubHolds; }
    void setMaxEventsPerCycle(uint32_t count) { maxEventsPerCycle = count; }
    uint32_t getMaxEventsPerCycle() const { return maxEventsPerCycle; }
    uint32_t getLastInboundCount() const { return lastInboundCount; }
    static bool isUiDomainId(uint32_t id) { return id >= 60 && id <= 99; }

    // --- connections (DomainConnections.cpp) ---
    virtual void onConnect(Domain* peer);
    virtual void onDisconnect(Domain* peer);
    // Two-way connection with this domain as the primary side: a queue each way, memory
    // queues each way, optionally a back-door pair and this domain running the other's
    // service step. False when the domains could not be locked or connected. Connection
    // changes wait for both domains' mutexes (a peer in the middle of its drain is waited
    // for, not refused), so they are never made on the engine's render thread. A request
    // handled inside this domain's own drain already holds this domain's mutex.
    bool connectAsPrimaryToDomain(Domain* other, uint32_t service, uint32_t backdoor);
    void disconnectAsPrimaryToDomain(Domain* other);
    // A connection whose far ends the caller serves itself (no memory queues).
    bool connectOneWayToDomain(uint32_t targetDomainId, EventQueue* inQueue, EventQueue* outQueue);
    DomainConnection* getConnection(uint32_t domainId) const;
    // The domain an event for the target domain is handed to: the target, or the hub.
    uint32_t nextHopTo(uint32_t targetDomainId) const;
    uint32_t getNumConnections() const;
    void printConnections();

    // --- routing and delivery (DomainRouting.cpp) ---
    void sendEvent(Event* event, uint32_t targetDomainId);
    void postEvent(Event* event);
    virtual void sendEventToTarget(Event* event);
    void sendBackdoorEvent(Event* event, uint32_t targetDomainId);
    void deliverLocal(Event* event);
    // Takes what the in-queues hold, up to the per-cycle limit each. A cycle in which nothing
    // was put on them since the last drain emptied them costs one load (see noteInboundEvent).
    void processInboundEvents();
    // Told by an in-queue whose peer this domain is, after each event it makes ready: the next
    // drain walks the connections. Any thread; a plain store, no lock.
    void noteInboundEvent() { inboundWaiting.store(1, std::memory_order_release); }
    virtual void processBackdoorEvents(DomainConnection* connection);
    // Hands every connection's outbound events to its out-queue. A cycle that sent nothing
    // and kept nothing back returns at once (see noteOutboundEvent).
    virtual void sendAllOutbound();
    // Told by a connection of this domain when an event joins its outbound list (this
    // domain's thread).
    void noteOutboundEvent() { outboundWaiting.store(true, std::memory_order_relaxed); }
    virtual void sendAllBackdoor();
    virtual uint32_t isInboundPaused() { return 0; }
    // An inbound event for this domain that the domain keeps back for now (true: it took the
    // event and delivers it later itself); none by default.
    virtual bool holdBackInbound(Event*) { return false; }
    // For a handler of an event just taken off a connection's in-queue that must not overtake
    // what other domains sent before it (a save must see every edit sent before it, a close
    // or an open must not leave earlier edits for the next project): when the other in-queues
    // still hold events that had arrived when this one was taken, the domain keeps the event
    // (true), takes nothing more from its connection, and routes it to its handler again in
    // the first drain after which those events have all been taken; false, handle it now.
    // The per-cycle limit stays as it is. One event waits at a time (a second one is handled
    // at once); one that waits longer than it takes to empty full queues is handled anyway,
    // with an error line.
    bool deferBehindOtherInbound(Event* event);
    bool hasDeferredInbound() const { return deferredInbound.event != nullptr; }
    Event* getDeferredInbound() const { return deferredInbound.event; }

    // --- the domain's own events and user messages (DomainMessages.cpp) ---
    void handleEvent(Event* event, uint64_t* result1, uint64_t* result2) override;
    void setEventHandler(EventHandler handler, void* context);
    EventHandler getEventHandler() const { return eventHandler; }
    void* getEventHandlerContext() const { return eventHandlerContext; }
    // Every event delivered in this domain goes to `router` instead of straight to its target
    // entity (an interface that routes its events itself); null puts the plain delivery back.
    // The router delivers an event the plain way with deliverToEntity.
    void setLocalRouter(EventHandler router, void* context);
    void deliverToEntity(Event* event);
    // For a domain that stands in for a part not there (the interface of a headless run):
    // events nobody handles are dropped with a debug line instead of an error each.
    void setQuietUnhandledEvents(bool quiet) { quietUnhandledEvents = quiet; }
    void userWarn(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    void userError(const char* fmt, ...) OSTREL_PRINTF(2, 3);
    // The interface domain user messages go to: 9 when connected, else the first connected
    // id of 60..99; 0 when there is none.
    uint32_t findUiDomainId() const;
    // An interface domain (9, or one of 60..99) shows its own user messages.
    static bool isInterfaceDomainId(uint32_t id) { return id == kInterfaceDomainId || isUiDomainId(id); }
    static constexpr uint32_t kInterfaceDomainId = 9;
    // User messages raised before there was an interface to show them (a domain not yet
    // connected to one, or the interface before its handler was installed), oldest first.
    uint32_t getNumHeldUserMessages() const;
    static constexpr uint32_t kMaxHeldUserMessages = 200;

    // Thread binding (one thread-specific slot per thread).
    static void setCurrentDomain(Domain* domain);
    static void clearCurrentDomain(Domain* domain);
    static Domain* getCurrentDomain();

    // Autorelease pool: holds one reference per entry until the end of the cycle.
    void ar(Object* obj);
    virtual void clearARPool();
    // False when the mutex was held elsewhere and the pool was left for the next cycle.
    bool drainAutoreleasePool();
    uint32_t getAutoreleasePoolSize() const;

    virtual void serviceStep();
    // Releases what the domain shares with others (the class-record table).
    virtual void releaseForeignObjects();

    // Class records by type code.
    void addObjectMetas(ArrayList* metas);
    ObjectMeta* getObjectMeta(uint32_t typeCode);
    using Object::getObjectMeta;

    // --- entities and scopes (DomainEntities.cpp), each acting on the directory ---
    uint16_t addEntity(Entity* entity, int32_t scope, uint16_t type, uint16_t id);
    uint16_t addEntityWithId(Entity* entity, int32_t scope, uint16_t type, uint16_t id);
    uint16_t addEntityAutoId(Entity* entity, int32_t scope, uint16_t type);
    Entity* getEntity(const EntityId& id);
    void removeEntity(Entity* entity);
    int32_t allocateScope();
    void setScopeOwner(int32_t scope, Object* owner);
    void pushScope(int32_t scope);
    void popScope();
    int32_t getCurrentScope();
    uint16_t setEntityScope(Entity* entity, int32_t scope);
    Directory* getDirectory() const { return directory; }
    NotificationManager* getNotificationManager() const { return notificationManager; }

    // --- subscriptions (DomainNotifications.cpp) ---
    // Run on this domain's thread. A subscription to a publisher of another domain is also
    // registered there, by a subscribe command, for this domain's own entity.
    // Makes the domain's notification manager (once; a second call keeps the first).
    void createNotificationManager();
    // Releases the manager; its subscriptions end.
    void releaseNotificationManager();
    void subscribeToProperty(const EntityId& subscriber, const EntityId& publisher, uint32_t propertyId);
    // Ends the subscription; for a publisher of another domain, that domain's registration too
    // once no subscriber of this domain is left.
    void unsubscribeFromProperty(const EntityId& subscriber, const EntityId& publisher, uint32_t propertyId);
    // A qualified subscription to another domain's publisher stays local (logged).
    void subscribeToEvent(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                          uint32_t qualifier1, uint32_t qualifier2);
    void subscribeToEventType(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType);
    // As unsubscribeFromEventType for the registrations another domain holds (an event type,
    // or a property-changed key, which is a property subscription).
    void unsubscribeFromEvent(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType,
                              uint32_t qualifier1, uint32_t qualifier2);
    // Ends the publisher's domain's registration too once no subscriber of this domain is left.
    void unsubscribeFromEventType(const EntityId& subscriber, const EntityId& publisher, uint32_t eventType);
    void subscribeToParam(const EntityId& subscriber, const EntityId& publisher, uint32_t paramId, uint32_t index);
    // Sends each subscriber of the event's source and key its own copy; the event's target
    // (this domain's entity, for a notification that crossed over) is passed over.
    void publishEvent(Event* event);
    uint32_t countPropertySubscribers(const EntityId& publisher, uint32_t propertyId);
    // Ends every subscription of the entity, as subscriber and as publisher; registrations in
    // other domains that only it needed end with them.
    void removeAllSubscriptionsOf(Entity* entity);
    // For the handler of the domain's own entity: registers the subscriptions the subscribe
    // commands (3002, 2002, 1301, 1302) ask for. False for any other event.
    bool handleSubscribeCommand(Event* event);
    virtual void notifyPropertyChanged(const EntityId& publisher, uint32_t propertyId, Object* args,
                                       Object* value);
    virtual void notifyPropertyChanged(const EntityId& publisher, uint32_t propertyId, int32_t index,
                                       Object* args, Object* value);
    virtual void notifyParamChanged(const EntityId& publisher, uint32_t paramId, uint32_t index,
                                    const ParamValue& value);
    // --- end of subscriptions ---

    // One log line of this domain at `level`: every log path of the domain and of its objects
    // ends here. Into the domain's log ring when it has one and the caller is the domain's
    // own thread, else to standard output.
    void logV(uint32_t level, const char* fmt, va_list args);
    // A ring takes this domain's log lines from now on (null: standard output again). The
    // engine's render thread logs this way and never writes to standard I/O; the ring is
    // owned by the caller and must outlive its use here.
    void setLogRing(LogRing* ring) { logRing.store(ring, std::memory_order_release); }
    LogRing* getLogRing() const { return logRing.load(std::memory_order_acquire); }
    // True when a log line made now, on the calling thread, would go into the ring.
    bool logsThroughRing() const;
    // One line of the domain saying the time `seconds` (since the epoch) as `strftimeFormat`
    // gives it, in UTC or local time. Through the ring the time goes raw and is formatted
    // where the ring is drained (localtime_r takes the zone lock every printing thread takes).
    void logClock(uint32_t level, int64_t seconds, bool utc, const char* strftimeFormat);

    Logger* getLogger() const { return logger; }
    void setLogger(Logger* newLogger);

    std::mutex& getMutex() { return mutex; }
    // The mutex with its holding thread noted: a connection change made by a handler that
    // runs inside this domain's drain finds the mutex already held by its own thread and
    // must not wait for it. takeMutex(false) only takes a free mutex; takeMutex(true) is
    // never called on the render thread.
    bool takeMutex(bool wait);
    void giveMutex();
    bool mutexHeldByThisThread() const
    {
        return mutexHolder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Equal-power crossfade gains for a position 0..1.
    float getFadeOutGain(float x) const;
    float getFadeInGain(float x) const;
    static constexpr uint32_t kFadeTableSize = 1000;

protected:
    Domain() = default;
    void createDirectory(); // directory from the domain's manager, scope 0 owned by the domain
    friend class Object;

    uint32_t domainId = 0;
    uint32_t domainState = 0;
    uint32_t flags = 0;
    uint32_t routeViaHub = 0;
    bool hubWaitsForPeers = false;
    uint32_t hubHolds = 0;
    uint32_t maxEventsPerCycle = kDefaultMaxEventsPerCycle;
    uint32_t lastInboundCount = 0;
    // The flush hands each outbound event's only reference to a queue, which holds only after
    // the pool has let go of its own: a cycle whose drain was skipped keeps its events.
    bool poolDrained = false;
    ArrayList* connections = nullptr;
    ArrayList* liveConnections = nullptr;
    ArrayList* serviceDomains = nullptr;
    std::bitset<kConnectionCapacity> retainedConnections; // entries this side holds a reference to
    bool quietUnhandledEvents = false;
    EventHandler eventHandler = nullptr;
    void* eventHandlerContext = nullptr;
    // See getNumHeldUserMessages: touched only on the domain's own thread.
    ArrayList* heldUserMessages = nullptr;
    EventHandler localRouter = nullptr;
    void* localRouterContext = nullptr;
    std::mutex mutex;
    std::atomic<std::thread::id> mutexHolder{};
    ArrayList* autoreleasePool = nullptr;
    // The list the last drain emptied (made with the pool at init), taken as the next pool: a
    // drain on every render cycle then neither frees a list nor allocates and zeroes a new one.
    ArrayList* spareAutoreleasePool = nullptr;
    HashMap* objectMetas = nullptr;
    Integer* lookupInt = nullptr;
    Logger* logger = nullptr;
    std::atomic<LogRing*> logRing{nullptr};
    // The equal-power curves are the same for every domain: one shared, read-only pair.
    const float* fadeOutTable = nullptr;
    const float* fadeInTable = nullptr;
    Directory* directory = nullptr;
    NotificationManager* notificationManager = nullptr;

private:
    void holdUserMessage(Event* message);
    // Sends the held messages once an interface is connected (a domain other than the
    // interface), or hands them to the handler once it is there (the interface).
    void releaseHeldUserMessages();
    void fillFadeTables();
    LogRing* ringForThisThread() const;
    void rebuildLiveConnections();
    void setConnection(uint32_t peerId, DomainConnection* connection, bool retain);
    bool oldRetained(uint32_t peerId) const;
    void connectMemQueues(Domain* other);
    void disconnectMemQueues(Domain* other);
    uint32_t drainQueue(EventQueue* queue, bool backdoor);
    // Whether `queue` tells this domain of each event it is given (noteInboundEvent).
    bool signalsInbound(const EventQueue* queue) const;
    void routeInbound(Event* event);
    bool releaseDeferredInbound();

    // Set (1) by the in-queues' senders after each event, and by a connection change; the
    // drain takes it back to 0 before it walks the queues and sets it again when it leaves
    // something on them (the per-cycle limit, a pause, a held event) or when a queue does not
    // tell of its events. Not padded to a line of its own: the drain reads it with the
    // deferred event beside it once a cycle, and a domain object must stay within the small
    // pool blocks of the managers that make plain domains.
    std::atomic<uint32_t> inboundWaiting{1};
    // Every in-queue (back door too) tells this domain of its events; under the mutex.
    bool inboundSignalled = false;
    // An outbound list holds events (added since the last flush, or kept back by a full
    // queue); set on this domain's thread, and by a connection change. Atomic only because a
    // connection change sets it from another thread.
    std::atomic<bool> outboundWaiting{true};
    // Every connection tells this domain of its outbound events (noteOutboundEvent).
    std::atomic<bool> outboundSignalled{false};

    // What the drain is routing now: the event and the connection (domain id) it came from.
    static constexpr uint32_t kNoConnection = kConnectionCapacity;
    static constexpr uint32_t kMaxDeferredDrains = 2 * kQueueCapacity;
    Event* drainingEvent = nullptr;
    uint32_t drainingConnection = kNoConnection;
    // The event that waits for the other in-queues (retained), its connection, and per other
    // connection that held events the count of events added to its in-queue when it was
    // taken (a domain has a handful of connections; the domain lives in one pool block).
    static constexpr uint32_t kMaxDeferredWaits = 8;
    struct DeferredInbound {
        Event* event = nullptr;
        uint32_t from = kNoConnection;
        uint32_t drains = 0;
        uint32_t waits = 0;
        uint32_t connection[kMaxDeferredWaits] = {};
        uint32_t mark[kMaxDeferredWaits] = {};
    } deferredInbound;
    void sendUserMessage(uint32_t level, const char* fmt, va_list args);
    // Removes every subscription of the event's source entity (DomainNotifications.cpp).
    void removeSubscriptionsOfSource(Event* event);
    // Asks the publisher's domain to end its registration of this domain for the key once no
    // subscriber here is left (DomainNotifications.cpp).
    void endRemoteRegistrationIfLast(const EntityId& publisher, uint32_t eventType, uint32_t qualifier1,
                                     uint32_t qualifier2);
    ArrayList* newPoolList();
    static void releaseList(ArrayList* list);
};

// One log line through the domain bound to the calling thread, or to standard output when the
// thread has none (code that runs both inside a domain and before one exists: file readers).
void logInCurrentDomain(uint32_t level, const char* fmt, ...) OSTREL_PRINTF(2, 3);

} // namespace ostrel_base
