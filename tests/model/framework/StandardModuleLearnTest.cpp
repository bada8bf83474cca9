// MIDI and OSC learn of the standard module: learning from an event, driving the value through
// the module's subscriptions in its domain, unlearning, re-learning, the values refused from
// the network, and the parameter-detail map operations with their errors.

#include "model/framework/TestModuleType.h"

#include "base/Entity.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/framework/ParamDetail.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_event::PropertyCommand;
using ostrel_model::ParamDetail;

// The learn module type's parameters.
namespace lp {
constexpr uint32_t kRange = 300;  // integer 0..10, default 0
constexpr uint32_t kSwitch = 301; // integer 0..1, default 0
constexpr uint32_t kGain = 302;   // float 0..1, default 0.3
constexpr uint32_t kSteps = 303;  // 16 floats 0..1, default 0
constexpr uint32_t kStepCount = 16;
constexpr uint32_t kUnknown = 999;
} // namespace lp

constexpr const char* kLearnModuleRef = "Ostl_LearnModule";
constexpr uint32_t kPropParamDetail = 1108;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ModuleMeta* makeLearnModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, "Learn Module"));
    meta->setShortName(String::create(mm, "Learn"));
    meta->setRefStr(String::create(mm, kLearnModuleRef));
    meta->setProtoName(String::create(mm, "LearnModuleProto"));
    meta->setCtlrClassName(String::create(mm, "ZCLearnModuleCtlr"));
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    StandardModule::defineIntParam(meta, &n, lp::kRange, "Range", 0, 0, 0, 10, 0);
    StandardModule::defineIntParam(meta, &n, lp::kSwitch, "Switch", 0, 0, 0, 1, 0);
    StandardModule::defineFloatParam(meta, &n, lp::kGain, "Gain", 0, 0, 0.0f, 1.0f, 0.3f);
    StandardModule::defineFloatParam(meta, &n, lp::kSteps, "Steps", 0, lp::kStepCount, 0.0f, 1.0f, 0.0f);
    meta->initPortMetaList(1);
    meta->finalize();
    return meta;
}

// The module as its event handler will serve it: notes, controllers and OSC values that reach
// it through its subscriptions go to the learn handlers.
class LearnModule : public TestModule {
public:
    static LearnModule* make(MemoryManager* mm, ModuleMeta* meta)
    {
        auto* m = Object::construct<LearnModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        ++delivered;
        switch (event->getType()) {
        case MidiEvent::kNoteOn:
            handleMidiNote(static_cast<MidiEvent*>(event));
            break;
        case MidiEvent::kControlChange:
            handleMidiCC(static_cast<MidiEvent*>(event));
            break;
        case OscEvent::kEventType:
            handleOscEvent(static_cast<OscEvent*>(event));
            break;
        default:
            break;
        }
    }
    int delivered = 0;
};

// A panel stand-in: the details published as property 1108.
class DetailListener : public ostrel_base::Entity {
public:
    static DetailListener* make(MemoryManager* mm)
    {
        auto* l = Object::construct<DetailListener>(mm);
        l->initWithScope(0, 9);
        return l;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!msg || msg->getPropertyId() != kPropParamDetail)
            return;
        ++count;
        last = dynamic_cast<ParamDetail*>(msg->getValueObject());
        lastAssignType = last ? last->getAssignType() : 99;
        lastHadAddress = last && last->getOscAddress();
    }
    int count = 0;
    ParamDetail* last = nullptr; // valid only inside the test step that received it
    uint32_t lastAssignType = 99;
    bool lastHadAddress = false;
};

class StandardModuleLearnTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        disp.domain->createNotificationManager();
        disp.domain->registerModuleMeta(makeLearnModuleMeta(mm()));
        freshModule();
    }
    // A new module with a new panel listening to its details.
    void freshModule()
    {
        if (m)
            m->release();
        m = LearnModule::make(mm(), lookup(disp, kLearnModuleRef));
        m->retain();
        listener = DetailListener::make(mm());
        disp.domain->subscribeToProperty(listener->getEntityId(), m->getEntityId(), kPropParamDetail);
        keysSeen.clear();
        logs.take();
    }
    void TearDown() override
    {
        m->release();
        StandardModuleTest::TearDown();
    }

    // --- events, delivered as the domain delivers them: to the subscribers of its own entity ---
    void deliver(ostrel_base::Event* event)
    {
        disp.domain->getNotificationManager()->notifyLocalSubscribers(event, disp.domain->getEntityId());
    }
    MidiEvent* cc(uint32_t channel, uint32_t number, uint32_t byte)
    {
        return MidiEvent::createControlChange(mm(), channel, number, float(byte) * MidiEvent::kDataScale);
    }
    MidiEvent* note(uint32_t channel, uint32_t number, float velocity)
    {
        return MidiEvent::createNoteOn(mm(), channel, float(number), velocity);
    }
    OscEvent* osc(const char* address, float value) { return OscEvent::create(mm(), address, value); }
    OscEvent* oscList(const char* address, std::initializer_list<float> values)
    {
        auto* list = ostrel_base::ParamValueArray::create(mm(), uint32_t(values.size()));
        for (float v : values)
            list->addValue(ParamValue::fromFloat(v));
        return OscEvent::createWithList(mm(), String::create(mm(), address), list);
    }
    PropertyCommand* unlearnMidi(uint32_t paramId, int32_t index)
    {
        return PropertyCommand::createUnlearnMidi(mm(), listener->getEntityId(), m->getEntityId(), paramId, index);
    }
    PropertyCommand* unlearnOsc(uint32_t paramId, int32_t index)
    {
        return PropertyCommand::createUnlearnOsc(mm(), listener->getEntityId(), m->getEntityId(), paramId, index);
    }

    // --- what the module holds ---
    float value(uint32_t paramId, uint32_t index = 0)
    {
        const ParamValue v = paramId == lp::kSteps ? m->getIndexedParamById(paramId, index) : m->getParamById(paramId);
        return v.isInt() ? float(v.getInt()) : v.getFloat();
    }
    // Live subscriptions of the module to its domain's events, of every key.
    uint32_t liveSubscriptions()
    {
        ostrel_base::NotificationManager* nm = disp.domain->getNotificationManager();
        uint32_t n = 0;
        for (uint32_t key : keysSeen) {
            ArrayList* list = nm->findSubscribers(disp.domain->getEntityId(), key);
            for (uint32_t i = 0; list && i < list->size(); ++i) {
                auto* s = static_cast<ostrel_base::EventSubscription*>(list->get(i));
                n += s->isLive() && s->getSubscriber() == m->getEntityId();
            }
        }
        return n;
    }
    // Remembers the key of every event a test sends, so liveSubscriptions can look under it.
    void track(ostrel_base::Event* e) { keysSeen.insert(uint32_t(e->hash())); }
    void send(ostrel_base::Event* e)
    {
        track(e);
        deliver(e);
    }
    void learn(MidiEvent* e, uint32_t paramId, uint32_t index = 0)
    {
        track(e);
        m->learnMidiAssignForParam(e, paramId, index);
    }
    void learn(OscEvent* e, uint32_t paramId, uint32_t index = 0)
    {
        track(e);
        m->learnOscAssignForParam(e, paramId, index);
    }

    LearnModule* m = nullptr;
    DetailListener* listener = nullptr;
    std::set<uint32_t> keysSeen;
};

// --- learn, drive, unlearn ---

TEST_F(StandardModuleLearnTest, LearntAssignmentsDriveTheirValueUntilUnlearnt)
{
    enum Kind { kCc, kNote, kOsc };
    // One input: a controller byte, a note velocity or an OSC value on the learnt channel,
    // number or address unless `other` sends it elsewhere (channel 2, another number, or
    // another address).
    struct Drive {
        float input;
        bool other;
        float expected;
    };
    struct Case {
        const char* name;
        Kind kind;
        uint32_t paramId;
        float before;
        std::vector<Drive> drives;
    };
    const Case cases[] = {
        {"controller on integer 0..10", kCc, lp::kRange, 0.0f,
         {{127, false, 10.0f}, {64, false, 5.0f}, {127, true, 5.0f}, {0, false, 0.0f}}},
        {"controller on float 0..1", kCc, lp::kGain, 0.3f, {{127, false, 1.0f}, {0, false, 0.0f}}},
        {"note on integer 0..1", kNote, lp::kSwitch, 0.0f,
         {{0.8f, false, 1.0f}, {0.0f, false, 1.0f}, {0.5f, false, 0.0f}, {0.5f, true, 0.0f}, {0.9f, false, 1.0f}}},
        {"note on float 0..1 at 0.3", kNote, lp::kGain, 0.3f,
         {{0.8f, false, 1.0f}, {0.0f, false, 1.0f}, {0.8f, false, 0.0f}, {0.8f, false, 1.0f}}},
        {"OSC float on float 0..1", kOsc, lp::kGain, 0.3f,
         {{0.25f, false, 0.25f}, {kNaN, false, 0.25f}, {7.0f, false, 1.0f}, {kInf, false, 1.0f},
          {-3.0f, false, 0.0f}, {-kInf, false, 0.0f}, {0.6f, true, 0.0f}}},
        {"OSC float on integer 0..10", kOsc, lp::kRange, 0.0f,
         {{0.5f, false, 5.0f}, {7.0f, false, 10.0f}, {kNaN, false, 10.0f}, {0.04f, false, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshModule();
        auto make = [&](float input, bool other) -> ostrel_base::Event* {
            switch (c.kind) {
            case kCc:
                return other ? cc(2, 7, uint32_t(input)) : cc(1, 7, uint32_t(input));
            case kNote:
                return note(1, other ? 61 : 60, input);
            default:
                return osc(other ? "/other" : "/fader", input);
            }
        };
        if (c.kind == kOsc)
            learn(osc("/fader", 0.0f), c.paramId);
        else if (c.kind == kCc)
            learn(cc(1, 7, 3), c.paramId);
        else
            learn(note(1, 60, 0.7f), c.paramId);
        EXPECT_EQ(1, listener->count);
        EXPECT_EQ(c.kind == kOsc ? 0u : (c.kind == kCc ? 3u : 1u), listener->lastAssignType);
        EXPECT_EQ(1u, liveSubscriptions());
        EXPECT_FLOAT_EQ(c.before, value(c.paramId));

        for (const Drive& d : c.drives) {
            send(make(d.input, d.other));
            EXPECT_FLOAT_EQ(d.expected, value(c.paramId)) << "input " << d.input << (d.other ? " elsewhere" : "");
        }

        PropertyCommand* unlearn = c.kind == kOsc ? unlearnOsc(c.paramId, 0) : unlearnMidi(c.paramId, 0);
        if (c.kind == kOsc)
            m->unlearnOscAssignForParam(unlearn);
        else
            m->UNlearnMidiAssignForParam(unlearn);
        EXPECT_EQ(2, listener->count);
        EXPECT_EQ(0u, listener->lastAssignType);
        EXPECT_FALSE(listener->lastHadAddress);
        EXPECT_EQ(0u, liveSubscriptions());
        const float after = value(c.paramId);
        send(make(c.kind == kCc ? 127.0f : 0.9f, false));
        EXPECT_FLOAT_EQ(after, value(c.paramId)) << "after unlearning";
        EXPECT_EQ(0u, m->getMidiAssignMap()->size());
        EXPECT_EQ(0u, m->getOscAssignMap()->size());
    }
}

TEST_F(StandardModuleLearnTest, AnAddressOfTheSameHashDoesNotDriveALearntOne)
{
    // Two addresses of one hash, found among short names.
    std::string learnt, other;
    std::map<uint32_t, std::string> seen;
    for (char a = 'a'; a <= 'z' && other.empty(); ++a)
        for (char b = 'a'; b <= 'z' && other.empty(); ++b) {
            const std::string address = std::string("/fader/") + a + b;
            const uint32_t h = ostrel_base::String::textHash(address.c_str());
            auto [it, fresh] = seen.emplace(h, address);
            if (!fresh) {
                learnt = it->second;
                other = address;
            }
        }
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(uint32_t(osc(learnt.c_str(), 0.0f)->hash()), uint32_t(osc(other.c_str(), 0.0f)->hash()));
    learn(osc(learnt.c_str(), 0.0f), lp::kGain);
    send(osc(other.c_str(), 0.9f));
    EXPECT_FLOAT_EQ(0.3f, value(lp::kGain)) << other << " drove " << learnt;
    send(osc(learnt.c_str(), 0.6f));
    EXPECT_FLOAT_EQ(0.6f, value(lp::kGain));
}

TEST_F(StandardModuleLearnTest, OscListFillsConsecutiveIndexesWithinTheArray)
{
    learn(oscList("/steps", {0.0f}), lp::kSteps, 12);
    send(oscList("/steps", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    for (uint32_t i = 0; i < lp::kStepCount; ++i)
        EXPECT_FLOAT_EQ(i < 12 ? 0.0f : 0.1f * float(i - 11), value(lp::kSteps, i)) << "index " << i;

    // A value that is not a number is refused alone; the others still land.
    send(oscList("/steps", {0.9f, kNaN, 9.0f}));
    EXPECT_FLOAT_EQ(0.9f, value(lp::kSteps, 12));
    EXPECT_FLOAT_EQ(0.2f, value(lp::kSteps, 13));
    EXPECT_FLOAT_EQ(1.0f, value(lp::kSteps, 14));

    // On a plain parameter the first value is taken.
    learn(oscList("/gain", {0.0f}), lp::kGain);
    send(oscList("/gain", {0.75f, 0.1f}));
    EXPECT_FLOAT_EQ(0.75f, value(lp::kGain));
    // An empty list changes nothing.
    send(oscList("/gain", {}));
    EXPECT_FLOAT_EQ(0.75f, value(lp::kGain));
}

TEST_F(StandardModuleLearnTest, RelearningLeavesOneLiveAssignment)
{
    // Controller 7 -> controller 8 -> note 60, on one value.
    learn(cc(1, 7, 0), lp::kRange);
    learn(cc(1, 8, 0), lp::kRange);
    EXPECT_EQ(1u, liveSubscriptions());
    send(cc(1, 7, 127));
    EXPECT_FLOAT_EQ(0.0f, value(lp::kRange));
    send(cc(1, 8, 127));
    EXPECT_FLOAT_EQ(10.0f, value(lp::kRange));
    learn(note(1, 60, 1.0f), lp::kRange);
    EXPECT_EQ(1u, liveSubscriptions());
    EXPECT_EQ(1u, m->getMidiAssignMap()->size());
    send(cc(1, 8, 0));
    EXPECT_FLOAT_EQ(10.0f, value(lp::kRange));
    send(note(1, 60, 1.0f));
    EXPECT_FLOAT_EQ(0.0f, value(lp::kRange));

    // OSC /a -> /b: the MIDI assignment stays, only /b of the OSC ones.
    learn(osc("/a", 0.0f), lp::kRange);
    learn(osc("/b", 0.0f), lp::kRange);
    EXPECT_EQ(2u, liveSubscriptions());
    EXPECT_EQ(1u, m->getOscAssignMap()->size());
    send(osc("/a", 1.0f));
    EXPECT_FLOAT_EQ(0.0f, value(lp::kRange));
    send(osc("/b", 0.5f));
    EXPECT_FLOAT_EQ(5.0f, value(lp::kRange));
}

TEST_F(StandardModuleLearnTest, AControllerTakenOverByAnotherValueStaysWithIt)
{
    learn(cc(1, 7, 0), lp::kRange);
    learn(cc(1, 7, 0), lp::kGain); // the controller now drives Gain
    learn(cc(1, 9, 0), lp::kRange); // Range moves on: controller 7 must keep driving Gain
    send(cc(1, 7, 127));
    EXPECT_FLOAT_EQ(1.0f, value(lp::kGain));
    EXPECT_FLOAT_EQ(0.0f, value(lp::kRange));
    send(cc(1, 9, 127));
    EXPECT_FLOAT_EQ(10.0f, value(lp::kRange));
}

TEST_F(StandardModuleLearnTest, ReplacingADetailMovesEverySubscription)
{
    // Range is on note 60 and /old; the replacement brings controller 5 and /new.
    learn(note(1, 60, 1.0f), lp::kRange);
    learn(osc("/old", 0.0f), lp::kRange);
    auto* replacement = ParamDetail::create(mm(), lp::kRange, 0, 0);
    replacement->setAssignType(ParamDetail::kAssignMidiController);
    replacement->setChannelWord(1);
    replacement->setMidiNumber(5);
    replacement->setOscAddress(String::create(mm(), "/new"));
    track(cc(1, 5, 0));
    track(osc("/new", 0.0f));
    m->replaceParamDetailForParam(lp::kRange, 0, replacement);

    EXPECT_EQ(replacement, m->getParamDetail(lp::kRange, 0, 0));
    EXPECT_EQ(2u, liveSubscriptions());
    send(note(1, 60, 1.0f));
    send(osc("/old", 1.0f));
    EXPECT_FLOAT_EQ(0.0f, value(lp::kRange));
    send(cc(1, 5, 127));
    EXPECT_FLOAT_EQ(10.0f, value(lp::kRange));
    send(osc("/new", 0.2f));
    EXPECT_FLOAT_EQ(2.0f, value(lp::kRange));
}

TEST_F(StandardModuleLearnTest, ProductionSetUpSubscribesEveryStoredAssignment)
{
    // As a module file leaves them: a controller on step 3 and an OSC address on Gain.
    auto* step = m->createParamDetailForParam(lookup(disp, kLearnModuleRef)->getParamMetaById(lp::kSteps), 3);
    ASSERT_NE(nullptr, step);
    step->setAssignType(ParamDetail::kAssignMidiController);
    step->setChannelWord(4);
    step->setMidiNumber(20);
    ParamDetail* gain = m->getOrCreateParamDetail(lp::kGain, 1);
    ASSERT_NE(nullptr, gain);
    gain->setOscAddress(String::create(mm(), "/g"));
    track(cc(4, 20, 0));
    track(osc("/g", 0.0f));
    EXPECT_EQ(0u, liveSubscriptions());

    m->setupParamMidiOscAssign();
    EXPECT_EQ(2u, liveSubscriptions());
    send(cc(4, 20, 127));
    EXPECT_FLOAT_EQ(1.0f, value(lp::kSteps, 3));
    send(osc("/g", 0.5f));
    EXPECT_FLOAT_EQ(0.5f, value(lp::kGain));
}

TEST_F(StandardModuleLearnTest, DrivingALearntValueTakesNothingFromTheHeap)
{
    learn(cc(1, 7, 0), lp::kRange);
    learn(note(1, 60, 1.0f), lp::kSwitch);
    learn(osc("/g", 0.0f), lp::kGain);
    learn(oscList("/s", {0.0f}), lp::kSteps, 4);
    MidiEvent* ccEvent = cc(1, 7, 100);
    MidiEvent* noteEvent = note(1, 60, 1.0f);
    OscEvent* oscEvent = osc("/g", 0.4f);
    OscEvent* listEvent = oscList("/s", {0.1f, 0.2f, 0.3f});
    // Warm-up: the pending arrays exist after the first changes.
    m->handleMidiCC(ccEvent);
    m->handleMidiNote(noteEvent);
    m->handleOscEvent(oscEvent);
    m->handleOscEvent(listEvent);
    m->calls.reserve(64);
    ostrel_test::AllocCounter c;
    for (int i = 0; i < 8; ++i) {
        m->handleMidiCC(ccEvent);
        m->handleMidiNote(noteEvent);
        m->handleOscEvent(oscEvent);
        m->handleOscEvent(listEvent);
    }
    EXPECT_TRUE(c.clean()) << c.counts().describe();
    EXPECT_FLOAT_EQ(0.3f, value(lp::kSteps, 6));
}

// --- errors of learning and unlearning ---

TEST_F(StandardModuleLearnTest, LearningAndUnlearningRefuseWhatIsNotThere)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* logged; // null: nothing logged at error level is expected
    };
    const Case cases[] = {
        {"learn an unknown parameter", [&] { learn(cc(1, 7, 0), lp::kUnknown); },
         "StdMod.learnMidiAssignForParam, invalid param Id: 999"},
        {"learn OSC on an unknown parameter", [&] { learn(osc("/x", 0.0f), lp::kUnknown); },
         "StdMod.learnOscAssignForParam, invalid param Id: 999"},
        {"learn past the array", [&] { learn(cc(1, 7, 0), lp::kSteps, lp::kStepCount); },
         "StdMod.learnMidiAssignForParam, invalid param Id: 303"},
        {"learn from a note-off", [&] { learn(MidiEvent::createNoteOff(mm(), 1, 60, 0.5f), lp::kRange); }, nullptr},
        {"unlearn without a detail", [&] { m->UNlearnMidiAssignForParam(unlearnMidi(lp::kGain, 0)); },
         "StdMod.UNlearnMidiAssignForParam, invalid param Id: 302"},
        {"unlearn OSC without a detail", [&] { m->unlearnOscAssignForParam(unlearnOsc(lp::kGain, 0)); },
         "StdMod.UNlearnMidiAssignForParam, invalid param Id: 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        const std::string log = logs.take();
        if (c.logged) {
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        }
        EXPECT_EQ(0, listener->count);
        EXPECT_EQ(0u, liveSubscriptions());
    }
    EXPECT_EQ(nullptr, m->getParamDetail(lp::kRange, 0, 0));
    EXPECT_EQ(nullptr, m->getParamDetail(lp::kSteps, lp::kStepCount, 0));

    // Index 1 of a plain parameter's detail.
    learn(cc(1, 7, 0), lp::kRange);
    logs.take();
    m->UNlearnMidiAssignForParam(unlearnMidi(lp::kRange, 1));
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("StdMod, illegal index: 1 for fetching param detail, paramId: 300")) << log;
    EXPECT_NE(std::string::npos, log.find("StdMod.UNlearnMidiAssignForParam, invalid param Id: 300")) << log;
    EXPECT_EQ(1u, liveSubscriptions());
}

// --- the parameter-detail map ---

TEST_F(StandardModuleLearnTest, DetailMapStoresPlainAndIndexedDetails)
{
    ModuleMeta* meta = lookup(disp, kLearnModuleRef);
    // A plain parameter: any index files the detail under the id, index 0.
    ParamDetail* plain = m->createParamDetailForParam(meta->getParamMetaById(lp::kGain), 4);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0u, plain->getIndex());
    EXPECT_EQ(uint32_t(meta->getParamMetaById(lp::kGain)->getOffset()), plain->getOffset());
    EXPECT_EQ(plain, m->getOrCreateParamDetail(lp::kGain, 0));

    // An indexed parameter: a list the size of the array, the detail at its index.
    ParamDetail* fifth = m->createParamDetailForParam(meta->getParamMetaById(lp::kSteps), 5);
    ASSERT_NE(nullptr, fifth);
    EXPECT_EQ(5u, fifth->getIndex());
    m->getParamDetail(lp::kSteps, 0, 0);
    auto* list = dynamic_cast<ArrayList*>(m->getParamDetailMap()->get(Integer::create(mm(), int32_t(lp::kSteps))));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(lp::kStepCount, list->getCapacity());
    EXPECT_EQ(fifth, list->get(5));
    EXPECT_EQ(nullptr, m->getParamDetail(lp::kSteps, 4, 0));
    EXPECT_NE(nullptr, m->getParamDetail(lp::kSteps, 4, 1));

    // Absent and not to be made; made once, then found.
    EXPECT_EQ(nullptr, m->getOrCreateParamDetail(lp::kRange, 0));
    ParamDetail* made = m->getOrCreateParamDetail(lp::kRange, 1);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, m->getOrCreateParamDetail(lp::kRange, 1));
    EXPECT_EQ(nullptr, m->getOrCreateParamDetail(lp::kUnknown, 1));

    // The two-argument form replaces whatever the id held.
    auto* other = ParamDetail::create(mm(), lp::kRange, 0, 0);
    m->setParamDetailForParam(lp::kRange, other);
    EXPECT_EQ(other, m->getParamDetail(lp::kRange, 0, 0));
}

TEST_F(StandardModuleLearnTest, DetailMapErrorsAreLoggedAndLeaveTheMapAlone)
{
    // Index 2 on a plain parameter: the fetch error, and the detail stored under the id; the
    // controller of the detail it replaces lets go.
    auto* two = ParamDetail::create(mm(), lp::kRange, 2, 0);
    learn(cc(1, 7, 0), lp::kRange);
    logs.take();
    m->replaceParamDetailForParam(lp::kRange, 2, two);
    std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("StdMod, illegal index: 2 for fetching param detail, paramId: 300")) << log;
    EXPECT_EQ(two, m->getParamDetail(lp::kRange, 0, 0));
    EXPECT_EQ(0u, liveSubscriptions());
    send(cc(1, 7, 127));
    EXPECT_FLOAT_EQ(0.0f, value(lp::kRange));

    // Setting with index 3 on a plain parameter: logged, stored all the same.
    auto* three = ParamDetail::create(mm(), lp::kRange, 3, 0);
    m->setParamDetailForParam(lp::kRange, 3, three);
    log = logs.take();
    EXPECT_NE(std::string::npos, log.find("StdMod, illegal index: 3 for setting param detail")) << log;
    EXPECT_EQ(three, m->getParamDetail(lp::kRange, 0, 0));

    // A single detail where the indexed parameter's list belongs: refused, nothing changes.
    auto* single = ParamDetail::create(mm(), lp::kSteps, 0, 0);
    m->setParamDetailForParam(lp::kSteps, single);
    auto* intruder = ParamDetail::create(mm(), lp::kSteps, 1, 0);
    m->setParamDetailForParam(lp::kSteps, 1, intruder);
    log = logs.take();
    EXPECT_NE(std::string::npos, log.find("StdMod.setParamDetailForParam, invalid object for indexed param!")) << log;
    EXPECT_EQ(single, m->getParamDetail(lp::kSteps, 0, 0));
    EXPECT_EQ(nullptr, m->getParamDetail(lp::kSteps, 1, 0));
    EXPECT_EQ(nullptr, m->getParamDetail(lp::kSteps, 1, 1)); // not made when it cannot be filed

    // Past the array: refused, no list is made.
    m->getParamDetailMap()->remove(Integer::create(mm(), int32_t(lp::kSteps)));
    m->setParamDetailForParam(lp::kSteps, lp::kStepCount, ParamDetail::create(mm(), lp::kSteps, 16, 0));
    log = logs.take();
    EXPECT_NE(std::string::npos, log.find("beyond the param's 16 values")) << log;
    EXPECT_EQ(nullptr, m->getParamDetailMap()->get(Integer::create(mm(), int32_t(lp::kSteps))));
}

TEST_F(StandardModuleLearnTest, ForeignObjectsInTheDetailMapAreDropped)
{
    // As a damaged file may leave the map: a string for a parameter, a string in a list.
    ostrel_base::HashMap* map = m->getParamDetailMap();
    map->set(Integer::create(mm(), int32_t(lp::kRange)), String::create(mm(), "not a detail"));
    auto* list = ArrayList::create(mm(), lp::kStepCount);
    list->set(2, String::create(mm(), "not a detail either"));
    auto* good = ParamDetail::create(mm(), lp::kSteps, 3, 0);
    good->setAssignType(ParamDetail::kAssignMidiController);
    good->setMidiNumber(30);
    list->set(3, good);
    map->set(Integer::create(mm(), int32_t(lp::kSteps)), list);
    track(cc(1, 30, 0));

    m->setupParamMidiOscAssign();
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("StdMod, dropping a")) << log;
    EXPECT_EQ(nullptr, map->get(Integer::create(mm(), int32_t(lp::kRange))));
    EXPECT_EQ(nullptr, list->get(2));
    EXPECT_EQ(1u, liveSubscriptions()); // the good detail still counts
    send(cc(1, 30, 127));
    EXPECT_FLOAT_EQ(1.0f, value(lp::kSteps, 3));

    // A foreign object is never taken for a list or a detail when learning either.
    map->set(Integer::create(mm(), int32_t(lp::kGain)), Integer::create(mm(), 5));
    learn(cc(1, 31, 0), lp::kGain);
    ParamDetail* learnt = m->getParamDetail(lp::kGain, 0, 0);
    ASSERT_NE(nullptr, learnt);
    EXPECT_EQ(31u, learnt->getMidiNumber());
}

} // namespace
} // namespace ostrel_model_test
