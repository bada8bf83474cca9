// Knob boxes (set-up types 5 and 6) inside a real application engine: the default controls
// of both forms and their labels, the dispatch's codes, and the knob manager reached through
// them (stack, module and page steps, knobs setting parameters, the status records it
// publishes and the OSC feedback it hands the dispatcher for the box's navigation peer).

#include "engine/audio/EngineSessionFixture.h"
#include "model/remote/OscBytes.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/StandardModule.h"
#include "model/remote/EventMeta.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/KnobRemoteDispatch.h"
#include "model/remote/KnobRemoteManager.h"
#include "model/remote/OscEventReader.h"
#include "model/remote/RemoteStatus.h"
#include "model/session/Group.h"
#include "module/midi/GrooveClock.h"
#include "support/StreamRoundTrip.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_event::OscEventReader;
using ostrel_model::EventMeta;
using ostrel_model::Group;
using ostrel_model::IpPortAddr;
using ostrel_model::KnobControllerSpec;
using ostrel_model::KnobRemoteDispatch;
using ostrel_model::KnobRemoteManager;
using ostrel_model::MidiEventMeta;
using ostrel_model::OscEventMeta;
using ostrel_model::RemoteStatus;
using ostrel_model::StandardModule;
using ostrel_module::GrooveClock;
using ostrel_osc_test::OscBytes;
using KS = KnobControllerSpec;

// Checks knob boxes at three levels: the spec alone, the dispatch with a recorder in the manager's
// place, and the whole chain with a real manager in an engine. In the engine tests makeBox()
// builds the chain, press() or controller() feeds it one event, and settle() runs the cycle that
// carries the resulting codes to the manager or recorder. OSC events pass only when they carry the
// box's port, so makeBox() and send() share this constant. The dispatch remembers who navigated
// and who edited, so the order of events within a test matters.
constexpr uint32_t kKnobPort = 9531;

// The two ports are different things: senderPort goes into the socket address and tells one
// sending program from another, localPort is the separate port field of IpPortAddr. send() passes
// 40001 and 9531 by default.
IpPortAddr* loopbackPeer(ostrel_base::MemoryManager* mm, uint16_t senderPort, uint32_t localPort)
{
    sockaddr_storage storage{};
    // The storage is zeroed first, so the sockaddr_in fields not set below stay zero. Address and
    // port must be in network byte order; the recorder turns the port back with ntohs.
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in->sin_port = htons(senderPort);
    return IpPortAddr::createFromSockaddr(mm, storage, localPort);
}

// A manager stand-in that keeps what the dispatch sends it.
class KnobCodeRecorder : public ostrel_base::Entity {
public:
    struct Got {
        uint32_t code;
        bool hasInteger;
        std::vector<float> values;
        uint32_t peerPort;
    };
    static KnobCodeRecorder* make(ostrel_base::MemoryManager* mm)
    {
        auto* r = Object::construct<KnobCodeRecorder>(mm);
        r->initWithScope(-1, 6);
        return r;
    }
    // Copies plain values out of the message instead of keeping its objects, since settle() drains
    // the autorelease pool before a test looks at them. An event that is not a StandardMessage is
    // dropped.
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        if (!m)
            return;
        // hasInteger tells a payload with an index from one without, whatever the number is. The
        // peer port stays 0 unless the payload is an address.
        Got g{m->getType(), dynamic_cast<Integer*>(m->getValueObject()) != nullptr, {}, 0};
        if (auto* values = dynamic_cast<ParamValueArray*>(m->getValueObject()))
            for (uint32_t i = 0; i < values->getCount(); ++i)
                g.values.push_back(values->getValue(i).asFloat());
        // Reads the address as IPv4, which holds for the peers loopbackPeer() makes.
        if (auto* peer = dynamic_cast<IpPortAddr*>(m->getValueObject()))
            g.peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer->getSockaddr())->sin_port);
        got.push_back(g);
    }
    std::vector<uint32_t> codes() const
    {
        std::vector<uint32_t> out;
        for (const Got& g : got)
            out.push_back(g.code);
        return out;
    }
    std::vector<Got> got;
};

// --- the spec ---

class KnobSpecTest : public ostrel_model_test::RegistrarTest {};

TEST_F(KnobSpecTest, AMidiBoxHasItsControllerNumbersAndNothingElse)
{
    KnobControllerSpec* spec = KnobControllerSpec::create(mm(), 8, 1, 1, KS::kMidiForm);
    std::vector<std::pair<uint32_t, int32_t>> expected;
    // Keys 5 to 21 run in step with controllers 24 to 40, so key 10 is 24 + 10 - 5 = 29 and key 13
    // is 32. The MIDI tests further down use these numbers directly.
    for (uint32_t key = 5; key <= 21; ++key)
        expected.push_back({key, int32_t(24 + key - 5)});
    // Eight knobs, eight buttons and eight bookmarks follow without a gap: controllers 41 to 48,
    // 49 to 56 and 57 to 64, while their keys start at 30, 70 and 110.
    for (uint32_t i = 0; i < 8; ++i) {
        expected.push_back({30 + i, int32_t(41 + i)});
        expected.push_back({70 + i, int32_t(49 + i)});
        expected.push_back({110 + i, int32_t(57 + i)});
    }
    for (const auto& [key, controller] : expected) {
        SCOPED_TRACE(key);
        auto* meta = MidiEventMeta::cast(spec->getEventMeta(key));
        ASSERT_NE(nullptr, meta);
        EXPECT_EQ(EventMeta::kControlChange, meta->getEventType());
        EXPECT_EQ(controller, meta->getNumber());
        EXPECT_EQ(0, meta->getChannel());
    }
    // 17 single controls and 3 times 8 make 41 keys. The count catches a control at a key the list
    // below does not try.
    EXPECT_EQ(expected.size(), spec->getEventKeys()->getCount()) << "no other key holds a control";
    // 22 and 25 are labels that only the OSC form fills, 38, 78 and 118 come right after the
    // eighth control of a run, and 125 and 143 are bookmark keys the MIDI form leaves empty.
    for (uint32_t key : {1u, 2u, 3u, 4u, 22u, 25u, 38u, 78u, 118u, 125u, 143u})
        EXPECT_EQ(nullptr, spec->getEventMeta(key)) << key;
}

TEST_F(KnobSpecTest, AnOscBoxHasItsAddresses)
{
    KnobControllerSpec* spec = KnobControllerSpec::create(mm(), 8, 1, 1, KS::kOscForm);
    // Numbered addresses count from 1 while keys count from the start of the run: knobName8 is 190
    // + 7 = 197, buttonName8 is 270 + 7 = 277 and stepLed8 is 310 + 7 = 317. Bookmarks run to 16
    // here, twice as many as on a MIDI box.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {5, "/1/prevStack"},     {10, "/1/nextPage"},          {12, "/1/nextSection"}, {13, "/1/masterVol"},
        {21, "/1/auto"},         {22, "/1/groupName"},         {25, "/1/sectionName"}, {30, "/1/fader1"},
        {37, "/1/fader8"},       {70, "/1/button1"},           {110, "/1/bookmark1"},  {125, "/1/bookmark16"},
        {143, "/1/setBookmark"}, {197, "/1/knobName8"},        {230, "/1/knobDisplValue1"},
        {277, "/1/buttonName8"}, {310, "/1/stepLed1"},         {317, "/1/stepLed8"},
    };
    for (const auto& [key, address] : cases) {
        auto* meta = OscEventMeta::cast(spec->getEventMeta(key));
        ASSERT_NE(nullptr, meta) << key;
        EXPECT_EQ(address, meta->getAddress()->getChars()) << key;
    }
    // Apart from the low keys 1 and 4, these are the first keys past a run: 26 after the name
    // labels, 38 after the faders, 126 after the bookmarks, 198 after the knob names and 318 after
    // the step leds.
    for (uint32_t key : {1u, 4u, 26u, 38u, 126u, 198u, 318u})
        EXPECT_EQ(nullptr, spec->getEventMeta(key)) << key;
}

TEST_F(KnobSpecTest, LabelsFollowTheKnobOrFaderForm)
{
    // The third argument chooses between knob and fader wording. The two specs also differ in
    // event form, yet the name labels of the OSC form read the same on the MIDI one, so a label
    // depends on the key and the knob flag, not on whether a control is assigned.
    KnobControllerSpec* knobs = KnobControllerSpec::create(mm(), 8, 1, 1, KS::kOscForm);
    KnobControllerSpec* faders = KnobControllerSpec::create(mm(), 8, 0, 1, KS::kMidiForm);
    // Labels reach further than the eight controls of the box: each indexed range has 33 places,
    // so 30 + 32 = 62 is Param Knob 33 and 63 is outside. Unused keys among the single controls,
    // 26 and 29, give three question marks; keys outside the ranges give four.
    const std::vector<std::tuple<uint32_t, std::string, std::string>> cases = {
        {1, "Stack Select Knob", "Stack Select Fader"},
        {5, "Prev Stack Button", "Prev Stack Button"},
        {13, "Master Volume Knob", "Master Volume Fader"},
        {25, "Section Name Label", "Section Name Label"},
        {26, "???", "???"},
        {29, "???", "???"},
        {30, "Param Knob 1", "Param Fader 1"},
        {62, "Param Knob 33", "Param Fader 33"},
        {63, "????", "????"},
        {64, "????", "????"},
        {70, "Param Button 1", "Param Button 1"},
        {110, "Bookmark Btn 1", "Bookmark Btn 1"},
        {143, "????", "????"},
        {190, "Knob Name Label 1", "Knob Name Label 1"},
        {262, "Knob Value Label 33", "Knob Value Label 33"},
        {270, "Button Label 1", "Button Label 1"},
        {342, "Step Led 33", "Step Led 33"},
        {343, "????", "????"},
        {0, "????", "????"},
    };
    for (const auto& [key, knobText, faderText] : cases) {
        EXPECT_EQ(knobText, knobs->descriptionForKey(key)->getChars()) << key;
        EXPECT_EQ(faderText, faders->descriptionForKey(key)->getChars()) << key;
    }
}

TEST_F(KnobSpecTest, ACloneAndAStoredSpecKeepTheFormAndControls)
{
    // The fader flag 0 and set-up type 6 are chosen so that a copy built with the knob flag used
    // elsewhere in these tests would fail the checks below.
    KnobControllerSpec* spec = KnobControllerSpec::create(mm(), 8, 0, 1, KS::kOscForm);
    spec->setName(ostrel_base::String::create(mm(), "Box"));
    spec->setSetupType(6);
    // The same checks run on a clone and on a spec written to binary and read back. The cast gives
    // null if the stored root is not a knob spec, hence the assertion before the copy is used.
    for (KnobControllerSpec* copy :
         {spec->clone(), KnobControllerSpec::cast(ostrel_test::readBinaryRoot(mm(), ostrel_test::writeBinary(mm(), spec)))}) {
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(0u, copy->getKnobsFlag());
        EXPECT_EQ(KS::kOscForm, copy->getEventKind());
        EXPECT_EQ(8u, copy->getControlCount());
        EXPECT_EQ(spec->getEventKeys()->getCount(), copy->getEventKeys()->getCount());
        EXPECT_STREQ("/1/stepLed8", OscEventMeta::cast(copy->getEventMeta(317))->getAddress()->getChars());
        EXPECT_STREQ("Master Volume Fader", copy->descriptionForKey(13)->getChars());
    }
}

TEST_F(KnobSpecTest, ValuesOfControllersAndOscMessages)
{
    KnobControllerSpec* midi = KnobControllerSpec::create(mm(), 8, 1, 1, KS::kMidiForm);
    // Starts at 9 so that the 1 expected below must have been written by valueForEvent().
    uint32_t kind = 9;
    MidiEvent* cc = MidiEvent::createControlChange(mm(), 0, 43, 0.5f);
    // Controller 43 is the third knob (43 - 41 = 2), held at key 30 + 2 = 32. Button and knob
    // lookups search only their own run: 52 is button index 52 - 49 = 3, and 49 is a button, so
    // the knob lookup finds nothing.
    EXPECT_EQ(2, midi->indexForParamKnobMatching(cc));
    EXPECT_FLOAT_EQ(0.5f, midi->valueForEvent(cc, 32, &kind));
    EXPECT_EQ(1u, kind);
    EXPECT_EQ(-1, midi->indexForButtonMatching(cc));
    EXPECT_EQ(3, midi->indexForButtonMatching(MidiEvent::createControlChange(mm(), 0, 52, 1.0f)));
    EXPECT_EQ(nullptr, midi->metaForParamKnobMatching(MidiEvent::createControlChange(mm(), 0, 49, 1.0f)));
    EXPECT_FLOAT_EQ(0.0f, midi->valueForEvent(cc, 1, &kind)) << "no control at key 1";
    KnobControllerSpec* osc = KnobControllerSpec::create(mm(), 8, 1, 1, KS::kOscForm);
    // fader2 has index 1 and so key 31. The value comes from the message's float argument
    // unchanged.
    EXPECT_FLOAT_EQ(0.25f, osc->valueForEvent(OscEvent::create(mm(), "/1/fader2", 0.25f), 31, &kind));
    EXPECT_EQ(1, osc->indexForParamKnobMatching(OscEvent::create(mm(), "/1/fader2", 0.25f)));
}

// --- the status record ---

TEST_F(KnobSpecTest, AStatusAnswersItsKnobsAndNothingPastThem)
{
    RemoteStatus* status = RemoteStatus::create(mm());
    status->setGroupNum(3);
    status->setModuleNum(12);
    status->setPage(2);
    status->setSection(-1);
    status->addKnob(245, 0, ParamValue::fromFloat(120.0f));
    // An id of -1 marks a place with no parameter; it still counts as a knob, so the status has
    // two.
    status->addKnob(-1, -1, ParamValue::fromInt(0));
    EXPECT_EQ(2u, status->getNumKnobs());
    // The outputs start with values no answer here would give, which shows that asking for place 5
    // of 2 overwrites all three with the empty answer: id -1, index 0 and integer 0.
    int32_t id = 7, index = 7;
    ParamValue value = ParamValue::fromFloat(3.0f);
    status->getKnob(5, &id, &index, &value);
    EXPECT_EQ(-1, id);
    EXPECT_EQ(0, index);
    EXPECT_TRUE(value.isInt());
    EXPECT_EQ(0, value.asInt());
    // The copy is taken before the original is cleared; a shared array would leave it empty too.
    RemoteStatus* copy = status->clone();
    status->clearKnobs();
    EXPECT_EQ(0u, status->getNumKnobs());
    ASSERT_EQ(2u, copy->getNumKnobs()) << "the clone has an array of its own";
    copy->getKnob(0, &id, &index, &value);
    EXPECT_EQ(245, id);
    EXPECT_FLOAT_EQ(120.0f, value.asFloat());
    EXPECT_EQ(3u, copy->getGroupNum());
    EXPECT_EQ(12u, copy->getModuleNum());
    EXPECT_EQ(2u, copy->getPage());
    EXPECT_EQ(-1, copy->getSection());
}

// --- the box in an engine ---

class KnobControllerTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        // Position -1 appends, and the groups are then read back from the end, so the test does
        // not depend on how many groups the session already had.
        for (const char* name : {"Keys", "Drums"})
            session->insertGroup(Group::create(engMm, ostrel_base::String::create(engMm, name)), -1);
        keys = session->getGroupAt(session->getNumGroups() - 2);
        drums = session->getGroupAt(session->getNumGroups() - 1);
        keysIndex = session->getNumGroups() - 2;
        first = addClock(keys, "First");
        second = addClock(keys, "Second");
        third = addClock(drums, "Third");
        // One empty map stands for both the MIDI sources and the destinations, as no test here
        // opens a device.
        maps = ostrel_base::HashMap::create(engMm, 0, 3);
        maps->retain();
        reader = OscEventReader::create(engMm);
        reader->retain();
    }
    // A test has either a manager or a recorder, or neither when it does not call makeBox(), so
    // each is checked for null. The manager is shut down before its dispatch, and the engine is
    // bound first because the shutdown calls need it.
    void TearDown() override
    {
        bindEngine();
        if (manager) {
            manager->shutdown();
            manager->release();
        }
        if (dispatch) {
            dispatch->shutdown();
            dispatch->release();
        }
        if (recorder) {
            recorder->removeFromDomain();
            recorder->release();
        }
        reader->release();
        maps->release();
        EngineSessionTest::TearDown();
    }
    // Modules are appended, so First comes before Second in the keys group; the module steps in
    // the tests follow that order.
    GrooveClock* addClock(Group* group, const char* name)
    {
        GrooveClock* clock = GrooveClock::create(engMm);
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), name);
        group->addModule(clock, -1);
        return clock;
    }
    // kind decides the set-up type and port together: 6 and kKnobPort for OSC, 5 and port 0 for
    // MIDI. Without a manager the recorder is registered in its place, which lets a test see the
    // bare codes.
    void makeBox(uint32_t kind, bool withManager = true)
    {
        bindEngine();
        KnobControllerSpec* spec = KnobControllerSpec::create(engMm, 8, 1, 1, kind);
        spec->setSetupType(kind == KS::kOscForm ? 6 : 5);
        spec->setOscPortNum(kind == KS::kOscForm ? kKnobPort : 0);
        dispatch = dynamic_cast<KnobRemoteDispatch*>(spec->createRemoteDispatch(0, maps, maps, nullptr, nullptr));
        dispatch->retain();
        dispatch->setEnabled(1);
        if (withManager) {
            manager = dynamic_cast<KnobRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
            ASSERT_NE(nullptr, manager) << "a knob set-up makes its manager";
            manager->retain();
            manager->addSession(session);
            dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
            // Subscribed before the first settle(), so the listener also gets what is published
            // while the box starts up.
            engine->subscribeToProperty(listener->getEntityId(), manager->getEntityId(), KnobRemoteManager::kPropStatus);
            settle();
            // Comes after a settle() so that the registration is finished first. It selects the
            // first stack that has a module; the stepping tests start from there.
            manager->resetNavigation();
        } else {
            recorder = KnobCodeRecorder::make(engMm);
            recorder->retain();
            dispatch->registerRemoteManager(EntityRef::create(engMm, recorder->getEntityId()));
        }
        settle();
        // Whatever the registration sent to the recorder is dropped, so a test counts only its own
        // events.
        if (recorder)
            recorder->got.clear();
    }
    // One full turn: the dispatch does its periodic work, the engine handles what was posted, then
    // the pool is drained. An object made before this call survives it only if something holds a
    // retain on it.
    void settle()
    {
        bindEngine();
        dispatch->serviceCycle(nullptr);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    // One datagram from 127.0.0.1:`senderPort` through the reader and the dispatch, then a cycle.
    void send(const OscBytes& datagram, uint16_t senderPort = 40001, uint32_t port = kKnobPort)
    {
        bindEngine();
        reader->setData(datagram.data(), datagram.size());
        uint32_t status = 0;
        // A plain message ends the loop after one pass; in a bundle it goes on until there is no
        // next element, each element being dispatched as an event of its own before the single
        // settle().
        while (OscEvent* e = reader->readEvent(&status)) {
            // The reader gets only bytes, so the receiving port is set here. The dispatch compares
            // it with the box's port and ignores the event if they differ.
            e->setPort(port);
            dispatch->handleOscEvent(e, loopbackPeer(engMm, senderPort, port));
            if (!reader->isInBundle() || !reader->nextBundleElement())
                break;
        }
        settle();
    }
    // Sends one float argument: 1.0 presses a button, 0.0 releases it, and for a fader it is the
    // position.
    void press(const char* address, float value = 1.0f, uint16_t senderPort = 40001)
    {
        send(OscBytes().str(address).str(",f").f32(value), senderPort);
    }
    void controller(uint32_t number, uint32_t value)
    {
        bindEngine();
        // The source is null, as the maps hold no endpoint. Data 127 scales to about 1.0 and 64 to
        // about half.
        dispatch->handleMidiEvent(nullptr, MidiEvent::createControlChange(engMm, 0, number, float(value) * MidiEvent::kDataScale));
        settle();
    }
    // The page is kept per module and per manager. 99 stands for no record, so a missing one
    // cannot pass for page 0.
    uint32_t pageOf(StandardModule* module)
    {
        ostrel_model::ModuleRemoteInfo* info = module->findModuleRemoteInfo(manager);
        return info ? info->getPageIndex() : 99;
    }
    // Answers 0 without a record, which stops a test at its check for at least two pages.
    uint32_t pagesOf(StandardModule* module)
    {
        ostrel_model::ModuleRemoteInfo* info = module->findModuleRemoteInfo(manager);
        return info ? info->getMaxPageCount() : 0;
    }
    // The OSC messages the engine handed the hub to send, address and port, from `from` on.
    std::vector<std::pair<std::string, uint32_t>> sentOsc()
    {
        // Without this the hub may not have received the engine's latest messages yet.
        flushEngine();
        std::vector<std::pair<std::string, uint32_t>> out;
        for (Event* e : hub->ofType(ostrel_model::CadmoDomain::kMsgSendOscEvent)) {
            auto* m = dynamic_cast<ostrel_base::StandardMessage*>(e);
            auto* osc = m ? dynamic_cast<OscEvent*>(m->getArgObject()) : nullptr;
            if (osc)
                out.push_back({osc->getAddress()->getChars(), osc->getPort()});
        }
        return out;
    }

    Session* session = nullptr;
    Group* keys = nullptr;
    Group* drums = nullptr;
    uint32_t keysIndex = 0;
    GrooveClock* first = nullptr;
    GrooveClock* second = nullptr;
    GrooveClock* third = nullptr;
    ostrel_base::HashMap* maps = nullptr;
    KnobRemoteDispatch* dispatch = nullptr;
    KnobRemoteManager* manager = nullptr;
    KnobCodeRecorder* recorder = nullptr;
    OscEventReader* reader = nullptr;
};

TEST_F(KnobControllerTest, OscControlsSendTheirCodes)
{
    makeBox(KS::kOscForm, false);
    struct Case {
        const char* address;
        float value;
        std::vector<uint32_t> codes;
    };
    // The rows share one dispatch and must stay in this order: the first navigation adds 7549
    // before its own code, the first edit adds 7550 after it, and later rows from the same sender
    // add neither. The two peers are kept apart, which is why fader3 still names one after many
    // navigation presses.
    const Case cases[] = {
        {"/1/nextPage", 1.0f, {7549, 7539}}, // the first navigation names the peer first
        {"/1/nextPage", 1.0f, {7539}},
        {"/1/nextPage", 0.0f, {}},           // a release is tried as a knob and matches nothing
        {"/1/prevModule", 1.0f, {7536}},
        {"/1/nextModule", 1.0f, {7537}},
        {"/1/prevPage", 1.0f, {7538}},
        {"/1/prevSection", 1.0f, {7540}},
        {"/1/nextSection", 1.0f, {7541}},
        {"/1/prevStack", 1.0f, {7530}},      // one manager: a stack step, no index
        {"/1/nextStack", 1.0f, {7532}},
        {"/1/fader3", 0.5f, {7547, 7550}},   // the first edit names the edit peer
        {"/1/fader3", 1.0f, {7547}},         // 1.0 on a knob is a knob value
        {"/1/button2", 1.0f, {7548}},
        {"/1/masterVol", 1.0f, {}},          // keys the box does not act on
        {"/1/bookmark1", 1.0f, {}},
        {"/2/nextPage", 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.value));
        recorder->got.clear();
        press(c.address, c.value);
        EXPECT_EQ(c.codes, recorder->codes());
    }
}

TEST_F(KnobControllerTest, PayloadsCarryTheKnobTheButtonAndTheSender)
{
    makeBox(KS::kOscForm, false);
    // A sender port other than the default shows that the address in the payload comes from this
    // datagram.
    press("/1/nextPage", 1.0f, 40123);
    ASSERT_EQ(2u, recorder->got.size());
    EXPECT_EQ(40123u, recorder->got[0].peerPort) << "7549 carries the sender's address";
    EXPECT_FALSE(recorder->got[1].hasInteger);
    recorder->got.clear();
    // Three presses give four messages: the first edit adds the 7550 peer message at index 1, so
    // the button's press and release are at 2 and 3. Indices count from 0, hence 5 for fader6 and
    // 7 for button8. A button's release is sent on with 0.0, unlike the release of a navigation
    // button.
    press("/1/fader6", 0.75f);
    press("/1/button8", 1.0f);
    press("/1/button8", 0.0f);
    ASSERT_EQ(4u, recorder->got.size());
    EXPECT_EQ((std::vector<float>{5.0f, 0.75f, 1.0f}), recorder->got[0].values) << "knob, value, control kind";
    EXPECT_EQ((std::vector<float>{7.0f, 1.0f}), recorder->got[2].values);
    EXPECT_EQ((std::vector<float>{7.0f, 0.0f}), recorder->got[3].values);
    // Another port's message is not this box's.
    recorder->got.clear();
    send(OscBytes().str("/1/nextPage").str(",f").f32(1.0f), 40001, kKnobPort + 1);
    EXPECT_TRUE(recorder->got.empty());
}

TEST_F(KnobControllerTest, MidiControlsSendTheSameCodesAtFullValue)
{
    makeBox(KS::kMidiForm, false);
    // The numbers follow the spec's default controllers: 29 is key 10, next page, and 27 is key 8,
    // next module. No 7549 or 7550 appears, even for the first navigation or edit, because a
    // controller has no network peer to name.
    const std::vector<std::tuple<uint32_t, uint32_t, std::vector<uint32_t>>> cases = {
        {29, 127, {7539}}, // next page pressed
        {29, 0, {}},       // and released
        {27, 127, {7537}}, {26, 127, {7536}}, {31, 127, {7541}},
        {41, 64, {7547}},  // knob 1
        {49, 127, {7548}}, // button 1
        {32, 127, {}},     // master volume: not the box's to act on
        {90, 127, {}},
    };
    for (const auto& [number, value, codes] : cases) {
        SCOPED_TRACE(number);
        recorder->got.clear();
        controller(number, value);
        EXPECT_EQ(codes, recorder->codes());
    }
    recorder->got.clear();
    // The value sits at index 1 of the payload, after the knob index. It is compared with a
    // tolerance because it is a scaled product.
    controller(41, 127);
    ASSERT_EQ(1u, recorder->got.size());
    EXPECT_NEAR(1.0f, recorder->got[0].values[1], 1e-5f);
}

TEST_F(KnobControllerTest, TheManagerStepsPagesModulesAndStacks)
{
    makeBox(KS::kOscForm);
    ASSERT_EQ(keys, manager->getCurrGroup()) << "reset navigation selects the first stack with a module";
    ASSERT_EQ(first, manager->getCurrModule());
    const uint32_t pages = pagesOf(first);
    ASSERT_GE(pages, 2u) << "the clock has more than one page of parameters";
    press("/1/nextPage");
    EXPECT_EQ(1u, pageOf(first));
    // Presses more often than there are pages: with 3 pages it is already on page 1 and gets 5
    // more presses, yet must stop at index 2. The single step back then gives pages - 2, so the
    // surplus presses were not counted up.
    for (uint32_t i = 0; i < pages + 2; ++i)
        press("/1/nextPage");
    EXPECT_EQ(pages - 1, pageOf(first)) << "the last page holds";
    press("/1/prevPage");
    EXPECT_EQ(pages - 2, pageOf(first));

    press("/1/nextModule");
    EXPECT_EQ(second, manager->getCurrModule());
    press("/1/nextModule");
    EXPECT_EQ(second, manager->getCurrModule()) << "past the last module the selection stays";
    press("/1/prevModule");
    EXPECT_EQ(first, manager->getCurrModule());

    // The module selected in the keys stack at this point is First. Moving to drums selects that
    // stack's own module, and coming back must find First again.
    press("/1/nextStack");
    EXPECT_EQ(drums, manager->getCurrGroup());
    EXPECT_EQ(third, manager->getCurrModule());
    press("/1/nextStack");
    EXPECT_EQ(drums, manager->getCurrGroup()) << "no stack after the last";
    press("/1/prevStack");
    EXPECT_EQ(keys, manager->getCurrGroup());
    EXPECT_EQ(first, manager->getCurrModule()) << "the stack remembers the module it held for the box";
}

TEST_F(KnobControllerTest, AKnobSetsTheParameterAtItsPlaceAndTheStatusShowsIt)
{
    makeBox(KS::kOscForm);
    RemoteStatus* status = dynamic_cast<RemoteStatus*>(manager->getProperty(KnobRemoteManager::kPropStatus, nullptr));
    ASSERT_NE(nullptr, status);
    // The status names the stack by its group number but the module by its entity id, so the two
    // are compared with different getters.
    EXPECT_EQ(uint32_t(keys->getGroupNumFromEid()), status->getGroupNum());
    EXPECT_EQ(first->getEntityId().id, status->getModuleNum());
    EXPECT_EQ(0u, status->getPage());
    EXPECT_EQ(-1, status->getSection()) << "the clock's pages have no sections";
    ASSERT_EQ(8u, status->getNumKnobs());
    int32_t id = 0, index = 0;
    ParamValue value;
    status->getKnob(0, &id, &index, &value);
    // An empty place would answer -1, so this makes sure place 0 has a parameter before knob 1 is
    // turned.
    ASSERT_GT(id, 0);
    const float before = first->getIndexedParamById(uint32_t(id), uint32_t(index)).asFloat();

    // Counted before the press, because the listener has already received statuses from the
    // start-up.
    const size_t published = listener->count(KnobRemoteManager::kPropStatus);
    press("/1/fader1", 1.0f);
    const float after = first->getIndexedParamById(uint32_t(id), uint32_t(index)).asFloat();
    // Relies on the parameter not being at its upper end already, since the knob is sent at 1.0.
    EXPECT_NE(before, after) << "knob 1 moved its parameter";
    flushEngine();
    EXPECT_GT(listener->count(KnobRemoteManager::kPropStatus), published) << "the status is published";
    auto* last = dynamic_cast<RemoteStatus*>(listener->last(KnobRemoteManager::kPropStatus));
    ASSERT_NE(nullptr, last);
    // Reads the published record, not the one fetched earlier, and compares it with the clock's
    // own value, so both must agree on what knob 1 now shows.
    last->getKnob(0, &id, &index, &value);
    EXPECT_FLOAT_EQ(after, value.asFloat());
    EXPECT_EQ(nullptr, manager->getProperty(KnobRemoteManager::kPropUnanswered, nullptr));

    // Without a stack there is no status.
    manager->setCurrGroup(nullptr, 0);
    EXPECT_EQ(nullptr, manager->getProperty(KnobRemoteManager::kPropStatus, nullptr));
}

TEST_F(KnobControllerTest, FeedbackGoesToTheNavigationPeerOnTheBoxsPort)
{
    makeBox(KS::kOscForm);
    // The manager has already selected a stack and module at this point, so there would be
    // something to send; only the peer is missing.
    EXPECT_TRUE(sentOsc().empty()) << "nothing is sent before a peer is known";
    // One navigation press is enough to make 40999 the peer that gets the feedback.
    press("/1/nextPage", 1.0f, 40999);
    std::vector<std::pair<std::string, uint32_t>> sent = sentOsc();
    ASSERT_FALSE(sent.empty());
    std::vector<std::string> addresses;
    for (const auto& [address, port] : sent) {
        // The port on each outgoing event is the box's own 9531, not the sender's 40999.
        EXPECT_EQ(kKnobPort, port) << address;
        addresses.push_back(address);
    }
    // Only asks that these addresses are among those sent; others may come too. sectionName is
    // sent even though the clock's pages have no sections.
    for (const char* wanted : {"/1/groupName", "/1/moduleName", "/1/pageName", "/1/sectionName", "/1/knobName1",
                               "/1/knobDisplValue1", "/1/fader1"})
        EXPECT_NE(addresses.end(), std::find(addresses.begin(), addresses.end(), wanted)) << wanted;
    // A MIDI box sends nothing.
}

TEST_F(KnobControllerTest, AMidiBoxStepsTheManagerToo)
{
    makeBox(KS::kMidiForm);
    controller(27, 127);
    EXPECT_EQ(second, manager->getCurrModule());
    // The press moves to page 1 and the release must not move again, so the page index is 1 after
    // both. Second is the selected module by then, as controller 27 stepped to it.
    controller(29, 127);
    controller(29, 0);
    EXPECT_EQ(1u, pageOf(second));
    EXPECT_TRUE(sentOsc().empty()) << "a MIDI box has no OSC peer";
}

TEST_F(KnobControllerTest, TheEngineNamesTheKnobManagerForTheStatusWindow)
{
    bindEngine();
    EXPECT_EQ(nullptr, engine->getProperty(ostrel_model::AppEngine::kPropStatusRemoteManager, nullptr));
    // Subscribed before the controller is set up, so the announcement made during the set-up is
    // not missed.
    engine->subscribeToProperty(listener->getEntityId(), engine->getEntityId(),
                                ostrel_model::AppEngine::kPropStatusRemoteManager);
    KnobControllerSpec* spec = KnobControllerSpec::create(engMm, 8, 1, 1, KS::kOscForm);
    spec->setName(ostrel_base::String::create(engMm, "Box"));
    // The engine builds the dispatch and manager from the spec itself, so makeBox() is not used
    // and the fixture's own pointers stay null.
    engine->setupRemoteController(spec);
    auto* ref = dynamic_cast<EntityRef*>(engine->getProperty(ostrel_model::AppEngine::kPropStatusRemoteManager, nullptr));
    ASSERT_NE(nullptr, ref);
    // The property holds a reference with an entity id, which must be resolved through the engine
    // before the manager can be asked anything.
    auto* named = dynamic_cast<KnobRemoteManager*>(engine->findEntity(ref->getEntityId()));
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(1u, named->isKnobSurface());
    flushEngine();
    auto* announced = dynamic_cast<EntityRef*>(listener->last(ostrel_model::AppEngine::kPropStatusRemoteManager));
    ASSERT_NE(nullptr, announced);
    EXPECT_EQ(ref->getEntityId(), announced->getEntityId());

    // A manager its dispatch disabled (no device) is named no more; enabled again it is
    // announced once, at the next cycle's check, and not again while it stays the one.
    const uint32_t kStatusMgr = ostrel_model::AppEngine::kPropStatusRemoteManager;
    named->setEnabled(0);
    EXPECT_EQ(nullptr, engine->getProperty(kStatusMgr, nullptr));
    // Lets the engine take note that no manager is named now. Only then does enabling it again
    // count as a change to announce.
    engine->followStatusRemoteManager();
    flushEngine();
    // Taken after a flush, so any announcement caused by the disabling is already counted. The two
    // checks after enabling may then add only one.
    const size_t announcements = listener->count(kStatusMgr);
    named->setEnabled(1);
    engine->followStatusRemoteManager();
    engine->followStatusRemoteManager();
    flushEngine();
    EXPECT_EQ(announcements + 1, listener->count(kStatusMgr));
    announced = dynamic_cast<EntityRef*>(listener->last(kStatusMgr));
    ASSERT_NE(nullptr, announced);
    EXPECT_EQ(named->getEntityId(), announced->getEntityId());
    // TearDown does not reach this manager, as the fixture's pointer is null, so it is shut down
    // here.
    named->shutdown();
}

} // namespace
} // namespace ostrel_engine_sess_test
