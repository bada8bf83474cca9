// The interface's side of the ReWire panel link, worked through an in-process stand-in of the
// library's four calls and a real interface domain (id 9) with its one-way connection to the
// hub. Each tick runs as the interface pump runs it: read the channel, deliver the inbound
// events, drain the pool, flush the outbound lists, write the channel.
//
// What is proved: exactly the fifteen crossing event classes reach the interface (every other
// registered class is printed and dropped); the device's start-up message with our build
// version changes nothing, and with any other version (or none) stops delivery for good and
// shows the user error; an event the channel cannot take goes before every newer one at the
// following ticks; sizes, truncated and damaged streams from the channel are bounded and
// dropped without delivering anything; a full in-queue leaves the rest on the channel; the
// failure lines of an absent connection and of refused sends.

#include "base/BaseFixture.h"
#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/Entity.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/dispatcher/ReWirePanelLink.h"
#include "event/MidiEvent.h"
#include "model/device/CadmoDomain.h"
#include "model/device/CadmoObjectRegistrar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::StandardMessage;
using ostrel_model::ReWirePanelLink;
using ostrel_plat::ReWirePanelCom;
using Bytes = std::vector<uint8_t>;

constexpr EntityId kInterfaceEid{9, 0, 1, 1};
constexpr EntityId kPanelHubEid{1, 0, 1, 1};
constexpr uint32_t kPlainType = 7777;

// The library's side of the channel, in process: messages the device has queued for the
// panel, what the panel sent, and the room the channel has for more.
class StandInChannel : public ReWirePanelCom {
public:
    int32_t checkConnection(ostrel_plat::ReWirePanelHandle h) override
    {
        handles.insert(h);
        return connected ? kConnected : 0;
    }
    int32_t read(ostrel_plat::ReWirePanelHandle h, uint16_t channel, uint8_t* buffer, uint32_t capacity,
                 uint32_t* size) override
    {
        handles.insert(h);
        channels.insert(channel);
        ++readsThisTick;
        if (incoming.empty()) {
            *size = 0;
            return 0;
        }
        const Incoming m = incoming.front();
        incoming.pop_front();
        std::memcpy(buffer, m.bytes.data(), std::min<size_t>(m.bytes.size(), capacity));
        *size = m.claimedSize;
        return kMessageRead;
    }
    int32_t doesMessageFit(ostrel_plat::ReWirePanelHandle h, uint16_t channel, uint32_t size) override
    {
        handles.insert(h);
        channels.insert(channel);
        return size <= room ? 0 : kDoesNotFit;
    }
    int32_t send(ostrel_plat::ReWirePanelHandle h, uint16_t channel, const uint8_t* data, uint32_t size) override
    {
        handles.insert(h);
        channels.insert(channel);
        if (sendResult != kSent)
            return sendResult;
        sent.emplace_back(data, data + size);
        room -= std::min(room, size);
        return kSent;
    }

    void push(const Bytes& bytes) { incoming.push_back({bytes, uint32_t(bytes.size())}); }
    void pushClaiming(const Bytes& bytes, uint32_t claimedSize) { incoming.push_back({bytes, claimedSize}); }

    struct Incoming {
        Bytes bytes;
        uint32_t claimedSize;
    };
    bool connected = true;
    uint32_t room = UINT32_MAX;
    int32_t sendResult = kSent;
    std::deque<Incoming> incoming;
    std::vector<Bytes> sent;
    uint32_t readsThisTick = 0;
    std::set<ostrel_plat::ReWirePanelHandle> handles;
    std::set<uint16_t> channels;
};

// What reached the interface domain's own entity.
struct Arrival {
    uint32_t type;
    int64_t value;    // a message's value
    std::string text; // the String value of a StandardMessage
};

// The interface domain: an application domain that records the events delivered to it.
class PanelDomain : public ostrel_model::CadmoDomain {
public:
    static PanelDomain* make(MemoryManager* mm)
    {
        auto* d = Object::construct<PanelDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(9, 0);
        return d;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        Arrival a{event->getType(), 0, {}};
        if (auto* m = dynamic_cast<ostrel_base::Message*>(event))
            a.value = m->getValue();
        if (auto* m = dynamic_cast<StandardMessage*>(event))
            if (auto* s = dynamic_cast<ostrel_base::String*>(m->getValueObject()))
                a.text = s->getChars();
        arrivals->push_back(a);
    }
    void deInit() override
    {
        delete arrivals;
        arrivals = nullptr;
        CadmoDomain::deInit();
    }
    std::vector<Arrival>* arrivals = new std::vector<Arrival>();
};

class ReWirePanelLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(1 << 20, false);
        domain = PanelDomain::make(mm);
        Domain::setCurrentDomain(domain);
        registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
        registrar->retain();
        registrar->registerAll(0);
        domain->addObjectMetas(registrar->getMetas());
        ASSERT_TRUE(ReWirePanelLink::connectToHub(domain));
        link = std::make_unique<ReWirePanelLink>(domain);
        link->attach(&channel, handle);
        domain->drainAutoreleasePool();
        logs.take();
    }
    void TearDown() override
    {
        Domain::setCurrentDomain(domain);
        link.reset();
        domain->drainAutoreleasePool();
        registrar->release();
        domain->drainAutoreleasePool();
        domain->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }

    // One interface pump tick.
    void tick()
    {
        channel.readsThisTick = 0;
        link->readEventsFromReWireConn();
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        link->writeEventsToReWireConn();
        domain->drainAutoreleasePool();
    }

    // One serialized event as the device sends it: its objects, then the event.
    Bytes encode(Object* root)
    {
        auto* out = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 18);
        out->writeObject(root);
        EXPECT_EQ(0u, out->getError());
        return Bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    }
    // The event a sent message holds: its type, or 0 when it holds none.
    uint32_t decodedType(const Bytes& bytes)
    {
        auto* in = ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
        Object* last = nullptr;
        while (Object* obj = in->readObject())
            last = obj;
        EXPECT_EQ(0u, in->getError());
        auto* event = dynamic_cast<Event*>(last);
        return event ? event->getType() : 0;
    }
    std::vector<uint32_t> sentTypes()
    {
        std::vector<uint32_t> types;
        for (const Bytes& b : channel.sent)
            types.push_back(decodedType(b));
        return types;
    }

    // A message for the interface's own entity, of a class that crosses.
    Bytes messageForInterface(uint32_t type, int64_t value = 0)
    {
        StandardMessage* message = StandardMessage::create(mm, type, kPanelHubEid, kInterfaceEid, nullptr, nullptr);
        message->setValue(value);
        return encode(message);
    }
    Bytes startUpMessage(Object* version)
    {
        return encode(StandardMessage::create(mm, ReWirePanelLink::kDeviceStartedEvent, kPanelHubEid, kInterfaceEid,
                                              nullptr, version));
    }
    // A command the interface sends to the hub (queued on the outbound list).
    void sendToHub(uint32_t type, const char* text = nullptr)
    {
        Object* value = text ? ostrel_base::String::create(mm, text) : nullptr;
        domain->sendEvent(ostrel_base::StandardCommand::create(mm, kInterfaceEid, kPanelHubEid, type, nullptr, value), 1);
    }
    std::vector<uint32_t> arrivedTypes() const
    {
        std::vector<uint32_t> types;
        for (const Arrival& a : *domain->arrivals)
            types.push_back(a.type);
        return types;
    }

    ostrel_test::LogCapture logs;
    MemoryManager* mm = nullptr;
    PanelDomain* domain = nullptr;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    StandInChannel channel;
    int handleTarget = 0;
    ostrel_plat::ReWirePanelHandle handle = &handleTarget;
    std::unique_ptr<ReWirePanelLink> link;
};

using ostrel_test::contains;

// --- which classes cross ---

// The classes the device and the interface exchange, named independently of the link's table.
const std::set<std::string> kCrossingClasses = {
    "Command",          "PropertyChangedMessage", "ModelEditCommand",        "ModelEditedMessage",
    "ParamChangeCommand", "ParamChangedMessage",  "StandardMessage",         "ParamSubscribeCommand",
    "PresetCommand",    "PresetMessage",          "PropertyCommand",         "PropertySubscribeCommand",
    "TrackEditCommand", "ClockMessage",           "TrackEditedMessage",
};

TEST_F(ReWirePanelLinkTest, OnlyTheFifteenEventClassesReachTheInterface)
{
    ASSERT_TRUE(link->isReWirePanel());
    // A default instance of every readable class, each in a message of its own; every event
    // is addressed to the interface's entity under a type of its own.
    std::map<uint32_t, std::string> classOfType;
    std::set<std::string> printedCodes;
    uint32_t nextType = 7000;
    for (const ostrel_base::ClassRow& row : ostrel_model::CadmoObjectRegistrar::allRows()) {
        if (!row.factory || !row.makeDefault)
            continue;
        Object* obj = row.makeDefault(mm);
        ASSERT_NE(nullptr, obj) << row.className;
        if (auto* command = dynamic_cast<ostrel_base::Command*>(obj))
            command->setTarget(kInterfaceEid);
        if (auto* message = dynamic_cast<ostrel_base::Message*>(obj))
            message->setTarget(kInterfaceEid);
        if (auto* event = dynamic_cast<Event*>(obj)) {
            event->setType(++nextType);
            classOfType[nextType] = row.className;
        }
        const Bytes bytes = encode(obj);
        // A record larger than the panel's message buffer (a chord sequencer's many step
        // arrays) is dropped whole before its class is looked at: not this test's subject.
        if (bytes.size() <= ReWirePanelLink::kStreamBufferSize) {
            if (!kCrossingClasses.count(row.className))
                printedCodes.insert(ostrel_base::typeCodeText(row.typeCode).text);
            channel.push(bytes);
        }
        // An entity read back registers under the id it was written with.
        if (auto* entity = dynamic_cast<ostrel_base::Entity*>(obj))
            entity->removeFromDomain();
        domain->drainAutoreleasePool();
    }
    ASSERT_GE(classOfType.size(), kCrossingClasses.size());
    for (int i = 0; i < 4 && !channel.incoming.empty(); ++i)
        tick();
    ASSERT_TRUE(channel.incoming.empty());

    std::set<std::string> delivered;
    for (const Arrival& a : *domain->arrivals) {
        ASSERT_TRUE(classOfType.count(a.type)) << a.type;
        delivered.insert(classOfType[a.type]);
    }
    EXPECT_EQ(kCrossingClasses, delivered);
    for (const std::string& cls : kCrossingClasses)
        EXPECT_TRUE(std::any_of(classOfType.begin(), classOfType.end(),
                                [&](const auto& entry) { return entry.second == cls; }))
            << cls << " has no class row";
    const std::string log = logs.take();
    for (const std::string& code : printedCodes)
        EXPECT_TRUE(contains(log, "not delivered, tc: " + code)) << code;
    EXPECT_FALSE(contains(log, "Z3_RWP, read, damaged")) << "every message was whole";
    EXPECT_FALSE(contains(log, "Z3_RWP, read, message")) << "every message was whole";
    EXPECT_TRUE(channel.sent.empty()) << "nothing went back to the hub";
}

TEST_F(ReWirePanelLinkTest, AMidiEventIsNotDeliveredAndItsTypeCodeIsPrinted)
{
    auto* note = ostrel_event::MidiEvent::createNoteOn(mm, 0, 60.0f, 1.0f);
    channel.push(encode(note));
    channel.push(messageForInterface(kPlainType));
    tick();
    EXPECT_EQ(std::vector<uint32_t>{kPlainType}, arrivedTypes());
    const std::string log = logs.take();
    EXPECT_TRUE(contains(log, "Z3_RWP, read, not an event for the interface, not delivered, tc: mdev")) << log;
}

// --- the device's build version ---

TEST_F(ReWirePanelLinkTest, StartUpMessageWithOurVersionIsDeliveredLikeAnyOther)
{
    channel.push(startUpMessage(ostrel_base::Float::create(mm, domain->getBuildVersion())));
    channel.push(messageForInterface(kPlainType));
    tick();
    EXPECT_EQ((std::vector<uint32_t>{ReWirePanelLink::kDeviceStartedEvent, kPlainType}), arrivedTypes());
    EXPECT_EQ(1u, link->isDeviceVersionOk());
    const std::string log = logs.take();
    EXPECT_FALSE(contains(log, "RWP VERSION ERR")) << log;
    EXPECT_FALSE(contains(log, "incompatible")) << log;
}

TEST_F(ReWirePanelLinkTest, AnyOtherVersionStopsDeliveryForGoodAndTellsTheUser)
{
    struct Case {
        const char* why;
        Object* (*version)(MemoryManager*);
        const char* logged;
    };
    const Case cases[] = {
        {"an older build", [](MemoryManager* m) -> Object* { return ostrel_base::Float::create(m, 206.0f); },
         "RWP VERSION ERR!! ours: 207.000000 theirs: 206.000000"},
        {"a newer build", [](MemoryManager* m) -> Object* { return ostrel_base::Float::create(m, 207.5f); },
         "RWP VERSION ERR!! ours: 207.000000 theirs: 207.500000"},
        {"no version at all", [](MemoryManager*) -> Object* { return nullptr; },
         "RWP VERSION ERR!! ours: 207.000000 theirs: 0.000000"},
        {"a version of the wrong kind", [](MemoryManager* m) -> Object* { return ostrel_base::Integer::create(m, 207); },
         "RWP VERSION ERR!! ours: 207.000000 theirs: 0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        link = std::make_unique<ReWirePanelLink>(domain);
        link->attach(&channel, handle);
        domain->arrivals->clear();
        channel.push(messageForInterface(kPlainType, 1));
        channel.push(startUpMessage(c.version(mm)));
        channel.push(messageForInterface(kPlainType, 2));
        tick();
        EXPECT_EQ(0u, link->isDeviceVersionOk());
        // The event before it arrived; the start-up message and everything after did not.
        // What did arrive besides is the user error, sent to the interface's own entity.
        ASSERT_EQ(2u, domain->arrivals->size());
        auto arrivalOf = [&](uint32_t type) {
            auto at = std::find_if(domain->arrivals->begin(), domain->arrivals->end(),
                                   [&](const Arrival& a) { return a.type == type; });
            return at == domain->arrivals->end() ? Arrival{0, 0, {}} : *at;
        };
        EXPECT_EQ(1, arrivalOf(kPlainType).value);
        const Arrival error = arrivalOf(Domain::kUserErrorEvent);
        EXPECT_EQ(Domain::kUserErrorEvent, error.type);
        EXPECT_EQ(ReWirePanelLink::kVersionMismatchText, error.text);
        EXPECT_TRUE(contains(error.text, "application.  To update the ReWire driver")) << "two spaces";
        const std::string log = logs.take();
        EXPECT_TRUE(contains(log, c.logged)) << log;

        // For good: neither a later start-up message with our version nor anything else gets
        // through, and the user is told only once.
        channel.push(startUpMessage(ostrel_base::Float::create(mm, domain->getBuildVersion())));
        channel.push(messageForInterface(kPlainType, 3));
        tick();
        tick();
        EXPECT_EQ(2u, domain->arrivals->size());
        EXPECT_TRUE(channel.incoming.empty()) << "the channel is still read empty";
        EXPECT_FALSE(contains(logs.take(), "RWP VERSION ERR"));
    }
}

// --- order on a full channel ---

TEST_F(ReWirePanelLinkTest, AnEventTheChannelCannotTakeGoesBeforeEveryNewerOne)
{
    sendToHub(1001);
    sendToHub(1002, "a payload long enough that this event no longer fits the channel's room");
    sendToHub(1003);
    domain->drainAutoreleasePool();
    domain->sendAllOutbound();
    // Room for the first event only.
    channel.room = 100;
    link->writeEventsToReWireConn();
    ASSERT_EQ(std::vector<uint32_t>{1001}, sentTypes());
    EXPECT_TRUE(link->hasLeftover());
    EXPECT_GT(link->leftoverSize(), 0u);
    EXPECT_TRUE(contains(logs.take(), "ZCAppCtlr RW buff full, leave leftover"));

    // Still full: the leftover waits, and nothing newer overtakes it.
    channel.room = 0;
    sendToHub(1004);
    tick();
    EXPECT_EQ(std::vector<uint32_t>{1001}, sentTypes());
    std::string log = logs.take();
    EXPECT_TRUE(contains(log, "ZCAppCtlr RW TRY SEND leftover, size: " + std::to_string(link->leftoverSize())))
        << log;
    EXPECT_TRUE(contains(log, "ZCAppCtlr RW leftover doesn't fit!!")) << log;

    // Room again: the leftover first, then the rest in the order they were sent.
    channel.room = UINT32_MAX;
    sendToHub(1005);
    tick();
    tick();
    EXPECT_EQ((std::vector<uint32_t>{1001, 1002, 1003, 1004, 1005}), sentTypes());
    EXPECT_FALSE(link->hasLeftover());
    EXPECT_TRUE(contains(logs.take(), "ZCAppCtlr RW leftover SENT!"));
    EXPECT_EQ(std::set<uint16_t>{ReWirePanelCom::kChannel}, channel.channels);
    EXPECT_EQ(std::set<ostrel_plat::ReWirePanelHandle>{handle}, channel.handles);
}

TEST_F(ReWirePanelLinkTest, RefusedSendsArePrintedAndTheLinkGoesOn)
{
    sendToHub(1001);
    sendToHub(1002);
    channel.sendResult = -3;
    tick();
    EXPECT_TRUE(channel.sent.empty());
    std::string log = logs.take();
    size_t refusals = 0;
    for (size_t at = log.find("MainCtlr, ERR, RWPComSend: -3\n"); at != std::string::npos;
         at = log.find("MainCtlr, ERR, RWPComSend: -3\n", at + 1))
        ++refusals;
    EXPECT_EQ(2u, refusals) << log;

    // A refused leftover is printed as such and not kept.
    sendToHub(1003);
    sendToHub(1004);
    domain->drainAutoreleasePool();
    domain->sendAllOutbound();
    channel.sendResult = ReWirePanelCom::kSent;
    channel.room = 0;
    link->writeEventsToReWireConn();
    ASSERT_TRUE(link->hasLeftover());
    channel.room = UINT32_MAX;
    channel.sendResult = 0;
    link->writeEventsToReWireConn();
    log = logs.take();
    EXPECT_TRUE(contains(log, "MainCtlr, ERR, RWPComSend: 0 (leftover)")) << log;
    EXPECT_FALSE(link->hasLeftover());
    channel.sendResult = ReWirePanelCom::kSent;
    sendToHub(1005);
    tick();
    EXPECT_EQ(std::vector<uint32_t>{1005}, sentTypes());
}

TEST_F(ReWirePanelLinkTest, AnEventLargerThanTheOutputStreamIsDroppedNotSentAsGarbage)
{
    const std::string huge(ReWirePanelLink::kStreamBufferSize + 100, 'x');
    sendToHub(1001, huge.c_str());
    sendToHub(1002);
    tick();
    EXPECT_EQ(std::vector<uint32_t>{1002}, sentTypes());
    EXPECT_FALSE(link->hasLeftover());
    EXPECT_TRUE(contains(logs.take(), "ZCAppCtlr RW event too large for the link, dropped, type: 1001"));
}

// --- the connection ---

TEST_F(ReWirePanelLinkTest, WithoutAConnectionNothingIsReadAndNothingSent)
{
    channel.connected = false;
    channel.push(messageForInterface(kPlainType));
    sendToHub(1001);
    tick();
    EXPECT_EQ(0u, channel.readsThisTick);
    EXPECT_TRUE(domain->arrivals->empty());
    EXPECT_TRUE(channel.sent.empty());
    EXPECT_TRUE(contains(logs.take(), "ERR MainCtlr, bad rewire connection!"));

    // Back again: what waited on both sides moves.
    channel.connected = true;
    tick();
    EXPECT_EQ(std::vector<uint32_t>{kPlainType}, arrivedTypes());
    EXPECT_EQ(std::vector<uint32_t>{1001}, sentTypes());
}

TEST_F(ReWirePanelLinkTest, ALinkThatIsNoPanelTouchesNothing)
{
    ReWirePanelLink idle(domain);
    EXPECT_EQ(0u, idle.isReWirePanel());
    EXPECT_EQ(1u, idle.isDeviceVersionOk());
    channel.push(messageForInterface(kPlainType));
    idle.readEventsFromReWireConn();
    idle.writeEventsToReWireConn();
    EXPECT_EQ(0u, channel.readsThisTick);
    EXPECT_EQ(1u, channel.incoming.size());
    EXPECT_TRUE(channel.handles.empty());
}

TEST_F(ReWirePanelLinkTest, ThePanelConnectionRoutesEverythingThroughTheHub)
{
    ostrel_base::DomainConnection* conn = domain->getConnection(1);
    ASSERT_NE(nullptr, conn);
    EXPECT_NE(nullptr, conn->getInQueue());
    EXPECT_NE(nullptr, conn->getOutQueue());
    EXPECT_EQ(1u, domain->getRouteViaHub());
    // An event for the engine (domain 2) leaves through the hub's queue, so over the channel.
    domain->sendEvent(ostrel_base::Command::create(mm, kInterfaceEid, EntityId{2, 0, 1, 1}, 6010, 0), 2);
    tick();
    EXPECT_EQ(std::vector<uint32_t>{6010}, sentTypes());
}

// --- what the channel delivers is bounded ---

TEST_F(ReWirePanelLinkTest, DamagedMessagesAreDroppedWholeAndTheLinkGoesOn)
{
    const Bytes whole = messageForInterface(kPlainType, 5);
    ASSERT_GT(whole.size(), 16u);
    Bytes garbage(200);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37 + 11);
    Bytes withTrailingGarbage = whole;
    withTrailingGarbage.insert(withTrailingGarbage.end(), garbage.begin(), garbage.begin() + 40);
    Bytes unknownClass = whole;
    unknownClass[0] ^= 0x5A; // the record's type code
    Bytes sizePastEnd = whole;
    sizePastEnd[4] = 0xFF; // the record's size

    struct Case {
        const char* why;
        Bytes bytes;
        uint32_t claimed;
        const char* logged;
    };
    const Case cases[] = {
        {"a size beyond the input buffer", whole, ReWirePanelLink::kStreamBufferSize + 1,
         "message larger than the buffer dropped, msgSize: 65537 buffer: 65536"},
        {"a size far beyond it", whole, 0xFFFFFFFFu, "message larger than the buffer dropped, msgSize: 4294967295"},
        {"a truncated stream", Bytes(whole.begin(), whole.begin() + whole.size() / 2), uint32_t(whole.size() / 2),
         "damaged message dropped"},
        {"garbage bytes", garbage, uint32_t(garbage.size()), "dropped"},
        {"an event followed by garbage", withTrailingGarbage, uint32_t(withTrailingGarbage.size()),
         "damaged message dropped"},
        {"an unknown class", unknownClass, uint32_t(unknownClass.size()), "damaged message dropped"},
        {"a record size past the end", sizePastEnd, uint32_t(sizePastEnd.size()), "damaged message dropped"},
        {"zeros only", Bytes(64, 0), 64, "message without an object dropped, msgSize: 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        domain->arrivals->clear();
        channel.pushClaiming(c.bytes, c.claimed);
        channel.push(messageForInterface(kPlainType, 6));
        tick();
        // Nothing of the damaged message; the whole one after it arrives.
        EXPECT_EQ(std::vector<uint32_t>{kPlainType}, arrivedTypes());
        const std::string log = logs.take();
        EXPECT_TRUE(contains(log, c.logged)) << log;
        EXPECT_TRUE(link->isDeviceVersionOk());
    }
}

TEST_F(ReWirePanelLinkTest, ALargeMessageIsDeliveredAndNoted)
{
    const std::string text(20000, 'y');
    channel.push(encode(StandardMessage::create(mm, kPlainType, kPanelHubEid, kInterfaceEid, nullptr,
                                                ostrel_base::String::create(mm, text.c_str()))));
    const uint32_t size = uint32_t(channel.incoming.front().bytes.size());
    ASSERT_GE(size, ReWirePanelLink::kLargeMessageSize);
    tick();
    ASSERT_EQ(1u, domain->arrivals->size());
    EXPECT_EQ(text, (*domain->arrivals)[0].text);
    EXPECT_TRUE(contains(logs.take(), "Z3_RWP, read, LARGE OBJECT, DONE READING msgSize: " + std::to_string(size)));
}

TEST_F(ReWirePanelLinkTest, AFullInQueueLeavesTheRestOnTheChannelInOrder)
{
    // More than the in-queue holds and more than the domain delivers in one tick.
    const uint32_t count = ReWirePanelLink::kQueueCapacity + 500;
    for (uint32_t i = 0; i < count; ++i)
        channel.push(messageForInterface(kPlainType, int64_t(i)));
    tick();
    EXPECT_EQ(ReWirePanelLink::kQueueCapacity, channel.readsThisTick);
    EXPECT_TRUE(contains(logs.take(), "in-queue full, the rest waits for the next tick"));
    for (int i = 0; i < 4 && domain->arrivals->size() < count; ++i)
        tick();
    ASSERT_EQ(count, domain->arrivals->size());
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(int64_t(i), (*domain->arrivals)[i].value);
    EXPECT_TRUE(channel.incoming.empty());
    const std::string log = logs.take();
    EXPECT_FALSE(contains(log, "event dropped")) << log;
}

} // namespace
} // namespace ostrel_engine_test
