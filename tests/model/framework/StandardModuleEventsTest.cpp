// The standard module's events and properties: every event code against a module that
// records the operations it calls, answers delivered to the asking entity through the real
// domain, proxy undo and redo of port-reference edits, parameter commands addressed to a
// preset, the learn requests the engine keeps, automation tracks, and the property tables
// with their evolve steps.

#include "model/framework/TestModuleType.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/StandardEvents.h"
#include "event/FileMessage.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/ParamChangeCommand.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/Preset.h"
#include "model/framework/RtaEventTrack.h"
#include "support/AllocCounter.h"

#include <functional>
#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::ParamValueArray;
using ostrel_base::ParamValuePair;
using ostrel_base::StandardCommand;
using ostrel_base::StandardMessage;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_model::ParamDetail;

// Drives the standard module's event handler and property calls and checks what they decide.
// Events name the asker as sender and the module as target and go straight into the handler; the
// spy module logs the operations it replaces as text, while answers travel through the domain to
// the asker, which stores them. A test then looks at the log, at the asker's list or at the
// module's own state. All of these collect over time, so tests empty them before the step they
// want to measure.
std::string valueText(const ParamValue& v)
{
    // Port references are picked out first and written as type, mode, index and module, so kRef
    // reads ref(1,0,0,7) in the expected calls.
    if (v.isPortRef())
        return "ref(" + std::to_string(v.getPortType()) + "," + std::to_string(v.getPortMode()) + "," +
               std::to_string(v.getPortIndex()) + "," + std::to_string(v.getModuleId()) + ")";
    if (v.isFloat())
        return std::to_string(v.getFloat());
    return std::to_string(v.getInt());
}

// The test module with the operations of the other concerns replaced by a record of the call:
// what the event handler decides is visible without those concerns' effects.
class SpyModule : public TestModule {
public:
    // The module comes back with a reference held for the caller, who must release it; the fixture
    // does so in TearDown.
    static SpyModule* make(MemoryManager* mm, ModuleMeta* meta)
    {
        SpyModule* m = makeAs<SpyModule>(mm, meta);
        m->retain();
        return m;
    }

    void addPortRefParam(uint32_t id, const ParamValue& ref) override
    {
        rec("addPortRefParam " + std::to_string(id) + " " + valueText(ref));
    }
    void disconnectPortRef(uint32_t id, const ParamValue& ref) override
    {
        rec("disconnectPortRef " + std::to_string(id) + " " + valueText(ref));
    }
    void disconnectAllPortRefs(uint32_t id) override { rec("disconnectAllPortRefs " + std::to_string(id)); }
    void connectPortRefParam(uint32_t id) override { rec("connectPortRefParam " + std::to_string(id)); }
    void copyPortRefsToAllPresets() override { rec("copyPortRefsToAllPresets"); }
    void copyParamToAllPresets(uint32_t id, uint32_t index) override
    {
        rec("copyParamToAllPresets " + std::to_string(id) + " " + std::to_string(index));
    }
    void copyAllParamsToAllPresets(uint32_t withRefs) override
    {
        rec("copyAllParamsToAllPresets " + std::to_string(withRefs));
    }
    void setParamToDefault(uint32_t id, uint32_t index) override
    {
        rec("setParamToDefault " + std::to_string(id) + " " + std::to_string(index));
    }
    void setAllParamsToDefault() override { rec("setAllParamsToDefault"); }
    void setAllIndexesChanged(uint32_t id) override { rec("setAllIndexesChanged " + std::to_string(id)); }
    void setAllParamsChanged() override { rec("setAllParamsChanged"); }
    void handleMidiNoteAssn(uint32_t id, uint32_t index) override
    {
        rec("handleMidiNoteAssn " + std::to_string(id) + " " + std::to_string(index));
    }
    void handleMidiCC(ostrel_event::MidiEvent* e) override
    {
        rec("handleMidiCC " + std::to_string(e->getControllerNumber()));
    }
    void handleOscEvent(ostrel_event::OscEvent* e) override
    {
        rec(std::string("handleOscEvent ") + e->getAddress()->getChars());
    }
    void UNlearnMidiAssignForParam(PropertyCommand* c) override
    {
        rec("UNlearnMidiAssignForParam " + std::to_string(c->getPropertyId()));
    }
    void unlearnOscAssignForParam(PropertyCommand* c) override
    {
        rec("unlearnOscAssignForParam " + std::to_string(c->getPropertyId()));
    }
    void printConnections() override { rec("printConnections"); }
    void loadModuleSettings(Event* e) override { rec("loadModuleSettings " + std::to_string(e->getType())); }
    void fileWasLoaded(MemoryManager*) override { rec("fileWasLoaded"); }
    // The null key makes the module look like one without a generator, which GeneratorProperties
    // relies on when it asks for the supported algorithms.
    ostrel_base::String* getGeneratorKey() override
    {
        rec("getGeneratorKey");
        return nullptr;
    }
    // Adds values instead of logging. The module puts its own 0 in front, so the property reads 0,
    // 4, 9.
    void addSupportedEvoTrans(ParamValueArray* array) override
    {
        array->addInt(4);
        array->addInt(9);
    }

    void rec(std::string s) { log.push_back(std::move(s)); }
    // Calls in the order they were made, so comparing the whole vector checks order and count as
    // well as arguments.
    std::vector<std::string> log;
};

// The entity that sends the commands: it keeps what reaches it.
class Asker : public ostrel_base::Entity {
public:
    // One received message of whatever class. The index is signed because property messages carry
    // a signed one; the index of a parameter message is cast to fit.
    struct Got {
        uint32_t type;
        uint32_t id;
        int32_t index;
        ParamValue value;  // a parameter answer's value
        Object* args;      // a property answer's objects (retained)
        Object* object;
    };
    // The additional reference belongs to the fixture, which drops it only after taking the entity
    // out of the domain.
    static Asker* make(MemoryManager* mm)
    {
        auto* a = Object::construct<Asker>(mm);
        a->initWithScope(0, 9);
        a->retain();
        return a;
    }
    // Takes the fields out of the message and retains its two objects, so a test can still look at
    // an answer after the message is gone. The two result pointers are not used.
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        // The class decides what is kept: a parameter message gives its value and no objects, a
        // property message its two objects and an empty value, and anything else just its type.
        if (auto* p = dynamic_cast<ostrel_event::ParamChangedMessage*>(event))
            got.push_back(Got{p->getType(), p->getParamId(), int32_t(p->getIndex()), p->getParamValue(), nullptr,
                              nullptr});
        else if (auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event))
            got.push_back(Got{m->getType(), m->getPropertyId(), m->getIndex(), {},
                              ostrel_base::retainedOrNull(m->getArgObject()),
                              ostrel_base::retainedOrNull(m->getValueObject())});
        else
            got.push_back(Got{event->getType(), 0, 0, {}, nullptr, nullptr});
    }
    // Held objects are released before the base class shuts down, so answers that a test left
    // behind do not keep their objects alive.
    void deInit() override
    {
        clear();
        Entity::deInit();
    }
    // Balances the retains made in handleEvent and then empties the list, so a second call finds
    // nothing left to release. Emptying the vector alone would leak the objects of property
    // answers.
    void clear()
    {
        for (Got& g : got) {
            ostrel_base::releaseAndClear(g.args);
            ostrel_base::releaseAndClear(g.object);
        }
        got.clear();
    }
    std::vector<Got> got;
};

// An object of another class, or null, fails the test here but does not crash it: -99999 comes
// back, a number no caller expects, so the caller's own comparison fails too.
int32_t eventIntOf(Object* o)
{
    auto* i = dynamic_cast<Integer*>(o);
    EXPECT_NE(nullptr, i);
    return i ? i->getValue() : -99999;
}

class StandardModuleEventsTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // Subscriptions made with listenTo come after this, so the manager is in place before the
        // first of them.
        disp.domain->createNotificationManager();
        m = SpyModule::make(mm(), dispMeta());
        asker = Asker::make(mm());
        // Drops what was queued while the module was made, so that a test counting pending entries
        // sees just those of its own commands.
        m->getPendingChanges()->removeAll();
        logs.take();
    }
    void TearDown() override
    {
        // The answers go first, then the asker leaves the domain and both objects lose the
        // fixture's reference. The base fixture comes last because it owns the domain and memory
        // the others were made with.
        asker->clear();
        asker->removeFromDomain();
        asker->release();
        m->release();
        StandardModuleTest::TearDown();
    }
    // Calls the handler directly, without a queue, so the log and the asker's list can be checked
    // on the next line. The two result words start at zero and are not looked at.
    void deliver(Event* e)
    {
        uint64_t r1 = 0;
        uint64_t r2 = 0;
        m->handleEvent(e, &r1, &r2);
    }
    // The sender of every command built here, and so the address that answers go to.
    EntityId me() const { return asker->getEntityId(); }
    EntityId it() const { return m->getEntityId(); }
    // The last argument is the sender's own reference, which comes back as the source of the
    // published change; 0 is used where a test does not care.
    ParamChangeCommand* paramCommand(uint32_t type, uint32_t id, uint32_t index, const ParamValue& v,
                                     uint64_t ref = 0)
    {
        return ParamChangeCommand::createWithType(mm(), me(), it(), type, id, index, v, ref);
    }
    PropertyCommand* propertyCommand(uint32_t type, uint32_t id, int32_t index, Object* args, Object* value)
    {
        // The index has to be set afterwards because create takes no argument for it.
        PropertyCommand* c = PropertyCommand::create(mm(), me(), it(), type, id, args, value);
        c->setIndex(index);
        return c;
    }
    // Learn targets and the automation report flag live in this context, so a test that reads them
    // must attach one first. The fixture keeps no reference of its own to it.
    ostrel_model::RenderContext* attachContext()
    {
        auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr);
        m->setEngineContext(ctx);
        return ctx;
    }
    Integer* num(int32_t v) { return Integer::create(mm(), v); }
    // Subscribes the asker to a property of the module.
    void listenTo(uint32_t propertyId) { disp.domain->subscribeToProperty(me(), it(), propertyId); }

    SpyModule* m = nullptr;
    Asker* asker = nullptr;
};

// Module number 7 makes this a real reference. One with module number 0 counts as empty, which the
// second 2005 row of the event table depends on.
const ParamValue kRef = ParamValue::fromPortRef(1, 0, 0, 7);

// --- the event table ---

TEST_F(StandardModuleEventsTest, EachEventCodeCallsItsOperation)
{
    struct Row {
        const char* name;
        // A function rather than a finished event, so each event is built when its row runs.
        std::function<Event*()> make;
        // The exact calls expected, in order; an empty list means that the event must be dropped
        // without touching any operation.
        std::vector<std::string> calls;
        // Whether the event has to turn the link flag off, which the loop sets to 1 before each
        // row.
        bool clearsLink;
    };
    const ParamValue none;
    // The port reference codes change the references first and connect second, since connecting
    // works from the new state. Removing an empty reference skips the disconnect but still
    // connects and clears the link. Codes 2010 and 2014 share one operation and differ just in its
    // argument, 0 or 1.
    const std::vector<Row> rows = {
        {"2009 copy to all presets", [&] { return paramCommand(2009, tp::kSteps, 3, none); },
         {"copyParamToAllPresets 202 3"}, false},
        {"2010 copy all", [&] { return paramCommand(2010, 0, 0, none); }, {"copyAllParamsToAllPresets 0"}, false},
        {"2014 copy all with refs", [&] { return paramCommand(2014, 0, 0, none); },
         {"copyAllParamsToAllPresets 1"}, false},
        {"2013 copy port refs", [&] { return Command::create(mm(), me(), it(), 2013, 0); },
         {"copyPortRefsToAllPresets"}, false},
        {"2015 reset one value", [&] { return paramCommand(2015, tp::kSteps, 3, none); },
         {"setParamToDefault 202 3"}, false},
        {"2016 reset all", [&] { return Command::create(mm(), me(), it(), 2016, 0); }, {"setAllParamsToDefault"},
         false},
        {"2004 add port ref", [&] { return paramCommand(2004, tp::kMidiIn, 0, kRef); },
         {"addPortRefParam 203 ref(1,0,0,7)", "connectPortRefParam 203"}, true},
        {"2005 remove port ref", [&] { return paramCommand(2005, tp::kMidiIn, 0, kRef); },
         {"disconnectPortRef 203 ref(1,0,0,7)", "connectPortRefParam 203"}, true},
        {"2005 remove empty ref",
         [&] { return paramCommand(2005, tp::kMidiIn, 0, ParamValue::fromPortRef(1, 0, 0, 0)); },
         {"connectPortRefParam 203"}, true},
        {"2011 clear port ref", [&] { return paramCommand(2011, tp::kMidiIn, 0, kRef); },
         {"disconnectAllPortRefs 203", "connectPortRefParam 203"}, true},
        {"4006 control change",
         [&] { return ostrel_event::MidiEvent::createControlChange(mm(), 1, 74, 0.5f); }, {"handleMidiCC 74"},
         false},
        {"4500 OSC", [&] { return ostrel_event::OscEvent::create(mm(), "/1/fader", 0.5f); },
         {"handleOscEvent /1/fader"}, false},
        {"3006 unlearn MIDI", [&] { return PropertyCommand::createUnlearnMidi(mm(), me(), it(), 202, 1); },
         {"UNlearnMidiAssignForParam 202"}, false},
        {"3012 unlearn OSC", [&] { return PropertyCommand::createUnlearnOsc(mm(), me(), it(), 202, 1); },
         {"unlearnOscAssignForParam 202"}, false},
        {"3007 ignored", [&] { return PropertyCommand::create3007(mm(), me(), it(), 202, 1); }, {}, false},
        {"3008 ignored", [&] { return PropertyCommand::create3008(mm(), me(), it(), 202, 1); }, {}, false},
        {"1707 print connections", [&] { return Command::create(mm(), me(), it(), 1707, 0); },
         {"printConnections"}, false},
        {"1715 load settings", [&] { return Command::create(mm(), me(), it(), 1715, 0); },
         {"loadModuleSettings 1715"}, false},
        {"1018 file was loaded",
         [&] { return ostrel_event::FileMessage::create(mm(), 1018, me(), it()); }, {"fileWasLoaded"}, false},
        {"7002 is a property, not an event", [&] { return Command::create(mm(), me(), it(), 7002, 0); }, {},
         false},
        {"unknown code", [&] { return Command::create(mm(), me(), it(), 9999, 0); }, {}, false},
        // A code arriving in the wrong event class is dropped like an unknown one.
        {"2004 as a plain command", [&] { return Command::create(mm(), me(), it(), 2004, 0); }, {}, false},
        {"3006 as a plain command", [&] { return Command::create(mm(), me(), it(), 3006, 0); }, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m->log.clear();
        // Starting from 1 in every row makes both outcomes visible: a row that clears the flag
        // ends at 0, and one that must not touch it still shows 1.
        m->setPortRefsLinked(1);
        deliver(row.make());
        EXPECT_EQ(row.calls, m->log);
        EXPECT_EQ(row.clearsLink ? 0u : 1u, m->getPortRefsLinked());
        // None of these codes is a request, so nothing may be sent back to the asker.
        EXPECT_TRUE(asker->got.empty());
    }
}

TEST_F(StandardModuleEventsTest, AddRemoveAndClearAreKeptUnderTheirUndoNumber)
{
    ParamChangeCommand* add = paramCommand(2004, tp::kMidiIn, 0, kRef);
    // Three different numbers, so each command must be found under its own and a later one cannot
    // hide an earlier one.
    add->setUndoRefNum(17);
    deliver(add);
    ParamChangeCommand* remove = paramCommand(2005, tp::kMidiIn, 0, kRef);
    remove->setUndoRefNum(18);
    deliver(remove);
    ParamChangeCommand* clear = paramCommand(2011, tp::kMidiIn, 0, kRef);
    clear->setUndoRefNum(19);
    deliver(clear);
    // Pointers are compared: the module keeps the very command it was given, and undo later reads
    // the parameter and reference from it.
    EXPECT_EQ(add, m->getPendingCommand(17));
    EXPECT_EQ(remove, m->getPendingCommand(18));
    // "None" chosen from a port menu is undone through its proxy like the others.
    EXPECT_EQ(clear, m->getPendingCommand(19));
}

// --- proxy undo and redo ---

TEST_F(StandardModuleEventsTest, UndoRemovesTheAddedReferenceAndRedoAddsItAgain)
{
    ParamChangeCommand* add = paramCommand(2004, tp::kMidiIn, 0, kRef);
    add->setUndoRefNum(17);
    deliver(add);
    // Removes the calls made by the add itself, so what follows shows the undo alone.
    m->log.clear();

    // The proxy carries no parameter and no value, just the number 17. Parameter 203 and the
    // reference must come from the command filed under that number.
    auto* undo = StandardCommand::create(mm(), me(), it(), StandardCommand::kProxyUndoCommand, nullptr, nullptr);
    undo->setUndoRefNum(17);
    deliver(undo);
    // Undoing an add runs the steps of a remove. The extra last call marks every index of the
    // parameter as changed, which the original command did not do.
    EXPECT_EQ((std::vector<std::string>{"disconnectPortRef 203 ref(1,0,0,7)", "connectPortRefParam 203",
                                        "setAllIndexesChanged 203"}),
              m->log);
    // The original stays filed under its number, so redo finds the add again.
    EXPECT_EQ(add, m->getPendingCommand(17));
    m->log.clear();

    // Works from the same filed command as the undo, but forwards this time, so the call list
    // starts with the add again.
    auto* redo = StandardCommand::create(mm(), me(), it(), StandardCommand::kProxyRedoCommand, nullptr, nullptr);
    redo->setUndoRefNum(17);
    deliver(redo);
    EXPECT_EQ((std::vector<std::string>{"addPortRefParam 203 ref(1,0,0,7)", "connectPortRefParam 203",
                                        "setAllIndexesChanged 203"}),
              m->log);
    EXPECT_EQ(add, m->getPendingCommand(17));
}

TEST_F(StandardModuleEventsTest, ProxyWithoutOriginalOrWithoutUndoDoesNothing)
{
    // Nothing was filed under 99, so the lookup fails. The module must log the number and carry on
    // without calling any operation.
    auto* undo = StandardCommand::create(mm(), me(), it(), StandardCommand::kProxyUndoCommand, nullptr, nullptr);
    undo->setUndoRefNum(99);
    deliver(undo);
    EXPECT_TRUE(m->log.empty());
    EXPECT_NE(std::string::npos, logs.take().find("StandardModule.handleProxyCommand NO ORIGINAL, ref: 99"));

    // A copy-to-all-presets command has no undo: undoing it changes nothing.
    ParamChangeCommand* copy = paramCommand(2009, tp::kSteps, 0, ParamValue());
    // Filed by hand, so the test does not depend on whether delivering such a command would file
    // it. The same proxy is then pointed at number 5.
    m->putPendingCommand(5, copy);
    undo->setUndoRefNum(5);
    deliver(undo);
    EXPECT_TRUE(m->log.empty());
}

// --- parameter commands ---

TEST_F(StandardModuleEventsTest, SetCommandChangesTheAddressedPreset)
{
    m->ensurePresetCount(3);
    // Fixes preset 0 as the current one, so that the rows for -1 and for 0 must give the same
    // result.
    m->selectPreset(0);
    // Adding and selecting presets can leave changes, hook calls and log text behind; all three
    // are emptied before the cases start.
    m->getPendingChanges()->removeAll();
    m->calls.clear();
    logs.take();

    struct Case {
        const char* name;
        int32_t presetNum;
        int32_t inCurrent;   // kCount afterwards in presets 0, 1, 2
        int32_t inPreset1;
        int32_t inPreset2;
        // Only a change to the current preset is queued; a write to another preset is stored
        // silently.
        bool queued;         // the change waits for the interface
    };
    // The command writes 10 over 64 everywhere. Number 2 changes preset 2 and leaves the current
    // one at 64, while number 7 is past the three presets and changes none.
    const Case cases[] = {
        {"current preset (-1)", -1, 10, 64, 64, true},
        {"current preset by number", 0, 10, 64, 64, true},
        {"another preset", 2, 64, 64, 10, false},
        {"missing preset", 7, 64, 64, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts 64 back into all three presets, so a 10 afterwards shows exactly where the command
        // wrote.
        for (int32_t p = 0; p < 3; ++p)
            m->setIndexedParamByIdForPreset(tp::kCount, 0, p, ParamValue::fromInt(64));
        // The reset above also writes to the current preset, so its own queue entry must go before
        // the command is measured.
        m->getPendingChanges()->removeAll();
        ParamChangeCommand* cmd = paramCommand(2001, tp::kCount, 0, ParamValue::fromInt(10), 0x4242);
        cmd->setPresetNum(c.presetNum);
        deliver(cmd);
        EXPECT_EQ(c.inCurrent, m->getIndexedParamByIdForPreset(tp::kCount, 0, 0).getInt());
        EXPECT_EQ(c.inPreset1, m->getIndexedParamByIdForPreset(tp::kCount, 0, 1).getInt());
        EXPECT_EQ(c.inPreset2, m->getIndexedParamByIdForPreset(tp::kCount, 0, 2).getInt());
        const std::vector<PendingEntry> pending = pendingEntries(m);
        if (c.queued) {
            ASSERT_EQ(1u, pending.size());
            EXPECT_EQ(tp::kCount, pending[0].paramId);
            EXPECT_EQ(10, pending[0].value.getInt());
            // The sender's reference comes back with the published change.
            EXPECT_EQ(0x4242, pending[0].source);
        } else {
            EXPECT_TRUE(pending.empty());
        }
    }
    // Read after the loop, because the missing preset is the last case and its message is still in
    // the captured text.
    EXPECT_NE(std::string::npos, logs.take().find("invalid preset num: 7"));
}

TEST_F(StandardModuleEventsTest, ControllerSetRunsTheHooksAsAControllerChange)
{
    deliver(paramCommand(2001, tp::kLevel, 0, ParamValue::fromFloat(0.25f), 3));
    // The whole hook list is compared, so an extra, missing or reordered hook fails: one before
    // the set, kRta in the middle, one after it.
    EXPECT_EQ((std::vector<TestModule::Hook>{TestModule::kWillBeSet, TestModule::kRta, TestModule::kWasSet}),
              m->hooks());
    EXPECT_FLOAT_EQ(0.25f, m->getFloatParam(tp::kLevel));
}

TEST_F(StandardModuleEventsTest, ValueRequestsAnswerTheAsker)
{
    // The two parameters get different values, 99 and 3 at step 3, so an answer taken from the
    // wrong parameter shows.
    m->setIntParam(tp::kCount, 99);
    // Values wrap every five steps, so from step 5 on a value no longer equals its index and a
    // mix-up of the two is caught.
    for (uint32_t i = 0; i < tp::kStepCount; ++i)
        m->setIndexedIntParam(tp::kSteps, i, int32_t(i % 5));
    // Code 2006 asks for one value and is answered with a 2003 message that carries the same
    // parameter and index.
    deliver(paramCommand(2006, tp::kSteps, 3, ParamValue()));
    deliver(paramCommand(2006, tp::kCount, 0, ParamValue()));
    ASSERT_EQ(2u, asker->got.size());
    EXPECT_EQ(2003u, asker->got[0].type);
    EXPECT_EQ(tp::kSteps, asker->got[0].id);
    EXPECT_EQ(3, asker->got[0].index);
    EXPECT_EQ(3, asker->got[0].value.getInt());
    EXPECT_EQ(99, asker->got[1].value.getInt());
    asker->clear();

    // One answer per value of the parameter's array, then the end (2008) with the count and
    // what the request carried.
    deliver(paramCommand(2007, tp::kSteps, 0, kRef));
    // One message for each step and one more for the end. A missing end message would leave the
    // asker unable to tell when the list is complete.
    ASSERT_EQ(tp::kStepCount + 1, asker->got.size());
    for (uint32_t i = 0; i < tp::kStepCount; ++i) {
        EXPECT_EQ(2003u, asker->got[i].type);
        EXPECT_EQ(tp::kSteps, asker->got[i].id);
        EXPECT_EQ(int32_t(i), asker->got[i].index);
        EXPECT_EQ(int32_t(i % 5), asker->got[i].value.getInt());
    }
    const Asker::Got& end = asker->got.back();
    EXPECT_EQ(2008u, end.type);
    EXPECT_EQ(tp::kSteps, end.id);
    // In the end message the index field holds the number of values sent, not a position.
    EXPECT_EQ(int32_t(tp::kStepCount), end.index);
    ASSERT_TRUE(end.value.isPortRef());
    EXPECT_EQ(kRef.getModuleId(), end.value.getModuleId());
    EXPECT_EQ(kRef.getPortIndex(), end.value.getPortIndex());
    asker->clear();
    // A parameter without values: the end alone, so the asker still hears the answer is done.
    deliver(paramCommand(2007, 9999, 0, ParamValue()));
    ASSERT_EQ(1u, asker->got.size());
    EXPECT_EQ(2008u, asker->got[0].type);
    // No values were sent, so the count in the index field is 0.
    EXPECT_EQ(0, asker->got[0].index);
}

TEST_F(StandardModuleEventsTest, SetCommandTakesNothingFromTheGeneralHeapOnceWarm)
{
    // A plain test module is used because the spy builds strings for its log, and those would be
    // counted as allocations.
    TestModule* plain = makeModule();
    // Reserves room for the hook record up front, so that its growth during the ten sets is not
    // mistaken for an allocation by the handler.
    plain->calls.reserve(64);
    uint64_t r1 = 0;
    uint64_t r2 = 0;
    ParamChangeCommand* cmd = paramCommand(2001, tp::kSteps, 2, ParamValue::fromInt(5), 1);
    // The first delivery happens before counting starts and may allocate whatever the module sets
    // up once.
    plain->handleEvent(cmd, &r1, &r2);
    ostrel_test::AllocCounter c;
    // The one command is reused and just its value changes, so the loop itself creates no events
    // while the counter runs.
    for (int32_t i = 0; i < 10; ++i) {
        cmd->setParamValue(ParamValue::fromInt(i));
        plain->handleEvent(cmd, &r1, &r2);
    }
    EXPECT_TRUE(c.clean()) << c.counts().describe();
    // The last pass writes 9. Without this check a handler that ignored the command would pass as
    // free of allocations.
    EXPECT_EQ(9, plain->getIndexedIntParam(tp::kSteps, 2));
    plain->release();
}

// --- MIDI notes, learn requests, automation ---

TEST_F(StandardModuleEventsTest, LearntNoteDrivesItsValueOnPressOnly)
{
    // Binds key 60, with channel word 2, to the toggle parameter at index 0. The detail reaches
    // the module through the property that replaces one, not through a learn request.
    ParamDetail* detail = ParamDetail::create(mm(), tp::kToggle, 0, 0);
    detail->setAssignType(ParamDetail::kAssignMidiNote);
    detail->setChannelWord(2);
    detail->setMidiNumber(60);
    m->setProperty(StandardModule::kPropReplaceParamDetail, detail, nullptr);
    m->log.clear();

    deliver(ostrel_event::MidiEvent::createNoteOn(mm(), 2, 61, 1.0f)); // another key
    EXPECT_TRUE(m->log.empty());
    deliver(ostrel_event::MidiEvent::createNoteOn(mm(), 2, 60, 1.0f));
    // Parameter 206 is the toggle, and the index comes from the stored detail rather than from the
    // note.
    EXPECT_EQ((std::vector<std::string>{"handleMidiNoteAssn 206 0"}), m->log);
    // The release many keyboards send as a note-on of velocity 0 must not flip it back.
    deliver(ostrel_event::MidiEvent::createNoteOn(mm(), 2, 60, 0.0f));
    // The log still holds the single entry of the real press.
    EXPECT_EQ(1u, m->log.size());
}

TEST_F(StandardModuleEventsTest, LearnRequestsWaitInTheEngineAndANewOneReplacesTheOld)
{
    ostrel_model::RenderContext* ctx = attachContext();
    PropertyCommand* first = PropertyCommand::createLearnMidi(mm(), me(), it(), tp::kCount, 0);
    PropertyCommand* second = PropertyCommand::createLearnMidi(mm(), me(), it(), tp::kLevel, 0);
    // The test keeps its own reference, so the count can still be read after the engine has let
    // the first request go.
    first->retain();
    deliver(first);
    EXPECT_EQ(first, ctx->getMidiLearnTarget());
    // Taken while the engine holds the request, so the difference after the replacement is the
    // engine's share alone.
    const uint32_t held = first->getRefCount();
    deliver(second);
    EXPECT_EQ(second, ctx->getMidiLearnTarget());
    // Exactly one less: keeping the old reference would leak the request, and dropping two would
    // free it too early.
    EXPECT_EQ(held - 1, first->getRefCount());
    first->release();

    PropertyCommand* osc = PropertyCommand::createLearnOsc(mm(), me(), it(), tp::kCount, 0);
    deliver(osc);
    // MIDI and OSC targets are separate places, so a new OSC request must leave the waiting MIDI
    // request alone.
    EXPECT_EQ(osc, ctx->getOscLearnTarget());
    EXPECT_EQ(second, ctx->getMidiLearnTarget());
    EXPECT_TRUE(m->log.empty());
}

TEST_F(StandardModuleEventsTest, AutomationMessagesActOnTheCurrentPresetsTracks)
{
    ostrel_model::RenderContext* ctx = attachContext();
    ostrel_model::Preset* preset = m->getCurrPreset();
    // Records two tracks, one for the count and one for step 4, so each message can be checked for
    // the track it hits and the one it must spare.
    preset->recordRtaParam(1, tp::kCount, 0, ParamValue::fromInt(1), 0.0, 0.0);
    preset->recordRtaParam(1, tp::kSteps, 4, ParamValue::fromInt(1), 0.0, 0.0);
    // Ending the recording turns a track to playing, which is the state the following messages
    // start from.
    preset->getRtaTrack(tp::kCount, 0)->endRecording(4.0f);
    preset->getRtaTrack(tp::kSteps, 4)->endRecording(4.0f);
    preset->rebuildRtaRenderList();
    auto message = [&](uint32_t type, Object* a, Object* b) {
        return StandardMessage::create(mm(), type, me(), it(), a, b);
    };

    // The two Integers name the track by parameter and index: only the track of step 4 stops, and
    // that of the count plays on.
    deliver(message(7019, num(tp::kSteps), num(4)));
    EXPECT_EQ(ostrel_model::RtaEventTrack::kStopped, preset->getRtaTrack(tp::kSteps, 4)->getState());
    EXPECT_EQ(ostrel_model::RtaEventTrack::kPlaying, preset->getRtaTrack(tp::kCount, 0)->getState());

    deliver(message(7026, nullptr, nullptr)); // one still plays: all stop
    EXPECT_EQ(ostrel_model::RtaEventTrack::kStopped, preset->getRtaTrack(tp::kCount, 0)->getState());
    // Stopping tracks also has to raise this flag in the engine's context.
    EXPECT_EQ(1u, ctx->getRtaReportDirty());

    // The text "0" is not converted to a number, so the message is ignored and the track stays.
    deliver(message(7018, num(tp::kCount), ostrel_base::String::create(mm(), "0"))); // not two Integers
    EXPECT_EQ(1u, preset->hasRtaTrack(tp::kCount, 0));
    deliver(message(7018, num(tp::kCount), num(0)));
    EXPECT_EQ(0u, preset->hasRtaTrack(tp::kCount, 0));
    // Clearing one track leaves the other in place, even though that one was stopped earlier.
    EXPECT_EQ(1u, preset->hasRtaTrack(tp::kSteps, 4));
}

// --- property requests ---

TEST_F(StandardModuleEventsTest, PropertyReadAnswersTheAskerAndANullResultSendsNothing)
{
    m->setModuleSize(3);
    // Arguments and an index go along with the request and must come back with the answer, so the
    // asker can match the two.
    Integer* args = num(42);
    deliver(propertyCommand(PropertyCommand::kGetProperty, StandardModule::kModuleSize, 5, args, nullptr));
    ASSERT_EQ(1u, asker->got.size());
    const Asker::Got& g = asker->got[0];
    EXPECT_EQ(3001u, g.type);
    EXPECT_EQ(StandardModule::kModuleSize, g.id);
    EXPECT_EQ(5, g.index);
    EXPECT_EQ(3, eventIntOf(g.object));
    EXPECT_EQ(42, eventIntOf(g.args));
    EXPECT_NE(args, g.args); // its own copy: the request ends with this cycle
    asker->clear();

    // An unknown property and a generator name that was never set both read as null. In both cases
    // no message is sent, so an asker must not count on one answer for each request.
    deliver(propertyCommand(PropertyCommand::kGetProperty, 9999, 0, nullptr, nullptr));
    deliver(propertyCommand(PropertyCommand::kGetProperty, StandardModule::kPropGeneratorAlgName, 0, nullptr,
                            nullptr));
    EXPECT_TRUE(asker->got.empty());
}

TEST_F(StandardModuleEventsTest, PropertyWriteIsPublishedWithArgsIndexOrValueAlone)
{
    listenTo(StandardModule::kModuleMinimized);
    struct Case {
        const char* name;
        Object* args;
        int32_t index;
        int32_t wantIndex;
        bool wantArgs;
    };
    // Arguments win over the index: the first row sends both, and its index arrives as 0. An index
    // of -1 means none, so the last row arrives with 0 as well.
    const Case cases[] = {
        {"with args", num(8), 2, 0, true},
        {"with an index", nullptr, 2, 2, false},
        {"value alone", nullptr, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asker->clear();
        Integer* value = num(1);
        deliver(propertyCommand(PropertyCommand::kSetProperty, StandardModule::kModuleMinimized, c.index, c.args,
                                value));
        // The flag is checked before the message, so that a write which is published but not
        // stored still fails.
        EXPECT_EQ(1u, m->getMinimized());
        ASSERT_EQ(1u, asker->got.size());
        const Asker::Got& g = asker->got[0];
        EXPECT_EQ(StandardModule::kModuleMinimized, g.id);
        EXPECT_EQ(c.wantIndex, g.index);
        EXPECT_EQ(1, eventIntOf(g.object));
        if (c.wantArgs) {
            EXPECT_EQ(8, eventIntOf(g.args));
            // The published arguments must be a copy, not the object that came with the request.
            EXPECT_NE(c.args, g.args);
        } else {
            EXPECT_EQ(nullptr, g.args);
        }
        // Back to 0, so the next row has to set the flag again and cannot pass on the state left
        // by this one.
        m->setMinimized(0);
    }
}

TEST_F(StandardModuleEventsTest, PlainPropertiesReadAndWrite)
{
    listenTo(StandardModule::kModuleSize);
    listenTo(StandardModule::kPropModuleError);
    // These calls skip the event handler and go to the property table itself, so no answer is sent
    // to a requester.
    m->setProperty(StandardModule::kModuleSize, num(4), nullptr);
    m->setProperty(StandardModule::kPropModuleError, num(2), nullptr);
    m->setProperty(StandardModule::kModuleMinimized, num(1), nullptr);
    EXPECT_EQ(4u, m->getModuleSize());
    EXPECT_EQ(2u, m->getModuleError());
    EXPECT_EQ(1u, m->getMinimized());
    // Size and error are told to the panel; the minimised flag is the panel's own.
    ASSERT_EQ(2u, asker->got.size());
    EXPECT_EQ(StandardModule::kModuleSize, asker->got[0].id);
    EXPECT_EQ(4, eventIntOf(asker->got[0].object));
    EXPECT_EQ(StandardModule::kPropModuleError, asker->got[1].id);

    EXPECT_EQ(4, eventIntOf(m->getProperty(StandardModule::kModuleSize, nullptr)));
    EXPECT_EQ(2, eventIntOf(m->getProperty(StandardModule::kPropModuleError, nullptr)));
    EXPECT_EQ(1, eventIntOf(m->getProperty(StandardModule::kModuleMinimized, nullptr)));

    // A value of the wrong class changes nothing.
    m->setProperty(StandardModule::kModuleSize, ostrel_base::String::create(mm(), "9"), nullptr);
    EXPECT_EQ(4u, m->getModuleSize());
    EXPECT_NE(std::string::npos, logs.take().find("wrong class"));

    m->log.clear();
    // This property stores nothing: writing it is a trigger, and a null value is enough.
    m->setProperty(StandardModule::kPropAllParamsChanged, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"setAllParamsChanged"}), m->log);

    // Anything else is the model object's: the name.
    m->setProperty(ostrel_model::CadmoModelObject::kPropName, ostrel_base::String::create(mm(), "Spy"), nullptr);
    auto* name = dynamic_cast<ostrel_base::String*>(m->getProperty(ostrel_model::CadmoModelObject::kPropName, nullptr));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Spy", name->getChars());
}

TEST_F(StandardModuleEventsTest, DefinitionListsAreCopies)
{
    auto* params = dynamic_cast<ArrayList*>(m->getProperty(StandardModule::kPropParamMetas, nullptr));
    auto* ports = dynamic_cast<ArrayList*>(m->getProperty(StandardModule::kPropPortMetas, nullptr));
    ASSERT_NE(nullptr, params);
    ASSERT_NE(nullptr, ports);
    // A different list of the same length: a caller who edits the answer does not change the
    // definition list that the module's meta holds.
    EXPECT_NE(m->getModuleMeta()->getParamMetaList(), params);
    EXPECT_EQ(m->getModuleMeta()->getParamMetaList()->size(), params->size());
    EXPECT_EQ(3u, ports->size());
}

TEST_F(StandardModuleEventsTest, GeneratorProperties)
{
    // Before a name is set the property is null, not an empty text.
    EXPECT_EQ(nullptr, m->getProperty(StandardModule::kPropGeneratorAlgName, nullptr));
    m->setIndexedProperty(StandardModule::kPropGeneratorAlgName, 0, ostrel_base::String::create(mm(), "Walk"),
                          nullptr);
    auto* name = dynamic_cast<ostrel_base::String*>(m->getProperty(StandardModule::kPropGeneratorAlgName, nullptr));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Walk", name->getChars());
    // The reader gets a string of its own, so nothing outside holds the module's stored one.
    EXPECT_NE(m->getGeneratorAlgName(), name);

    m->setIndexedProperty(StandardModule::kPropGeneratorAlgIndex, 0, num(2), nullptr);
    EXPECT_EQ(2, eventIntOf(m->getProperty(StandardModule::kPropGeneratorAlgIndex, nullptr)));

    // Without a generator key the module offers no algorithms.
    m->log.clear();
    EXPECT_EQ(nullptr, m->getProperty(StandardModule::kGeneratorSupportedAlgs, nullptr));
    // The log shows that the module asked for its key and gave up on the null, rather than
    // returning null without looking.
    EXPECT_EQ((std::vector<std::string>{"getGeneratorKey"}), m->log);

    auto* trans = dynamic_cast<ParamValueArray*>(m->getProperty(StandardModule::kPropSupportedEvoTrans, nullptr));
    ASSERT_NE(nullptr, trans);
    ASSERT_EQ(3u, trans->getCount());
    EXPECT_EQ(0, trans->getValue(0).getInt());
    EXPECT_EQ(4, trans->getValue(1).getInt());
    EXPECT_EQ(9, trans->getValue(2).getInt());
}

// --- evolve settings ---

TEST_F(StandardModuleEventsTest, SwitchingAutoEvolveOnWithoutPeriodsSetsThemAll)
{
    for (uint32_t d = 0; d < 3; ++d)
        listenTo(StandardModule::kPropEvolvePeriodX + d);
    // Both conditions hold here: the switch goes from off to on, and all three periods are still
    // 0. The module then fills in 100 for each.
    m->setIndexedProperty(StandardModule::kPropEvolveEnabled, 0, num(1), nullptr);
    EXPECT_EQ(1u, m->getEvolveEnabled());
    ASSERT_EQ(3u, asker->got.size());
    for (uint32_t d = 0; d < 3; ++d) {
        EXPECT_EQ(100u, m->getEvolvePeriod(d));
        // The period properties have consecutive numbers, and the changes are published in that
        // order, one for each dimension.
        EXPECT_EQ(StandardModule::kPropEvolvePeriodX + d, asker->got[d].id);
        EXPECT_EQ(100, eventIntOf(asker->got[d].object));
    }
}

TEST_F(StandardModuleEventsTest, AutoEvolveKeepsPeriodsWhenOneIsSetOrItWasOn)
{
    struct Case {
        const char* name;
        uint32_t periods[3];
        uint32_t wasOn;
    };
    // In the first row a single 7 is enough to leave the other two at 0. In the second all periods
    // are 0, but writing 1 to a switch that is already 1 is no change.
    const Case cases[] = {
        {"one period set", {0, 7, 0}, 0},
        {"already on", {0, 0, 0}, 1},
    };
    for (uint32_t d = 0; d < 3; ++d)
        listenTo(StandardModule::kPropEvolvePeriodX + d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch must be written before the periods. The other way round, the second row would
        // turn it on with all periods at 0, and the module would fill them with 100.
        m->setIndexedProperty(StandardModule::kPropEvolveEnabled, 0, num(int32_t(c.wasOn)), nullptr);
        for (uint32_t d = 0; d < 3; ++d)
            m->setIndexedProperty(StandardModule::kPropEvolvePeriodX + d, 0, num(int32_t(c.periods[d])), nullptr);
        // The period writes above are published too, so they are cleared before the write under
        // test.
        asker->clear();
        m->setIndexedProperty(StandardModule::kPropEvolveEnabled, 0, num(1), nullptr);
        EXPECT_EQ(1u, m->getEvolveEnabled());
        for (uint32_t d = 0; d < 3; ++d)
            EXPECT_EQ(c.periods[d], m->getEvolvePeriod(d));
        EXPECT_TRUE(asker->got.empty());
        // Leaves the switch off, so the next row begins from a known state.
        m->setIndexedProperty(StandardModule::kPropEvolveEnabled, 0, num(0), nullptr);
    }
}

TEST_F(StandardModuleEventsTest, PeriodsResetTheirCounters)
{
    for (uint32_t d = 0; d < 3; ++d) {
        // The periods are 10, 11 and 12, so a value stored for the wrong dimension is noticed.
        m->setIndexedProperty(StandardModule::kPropEvolvePeriodX + d, 0, num(int32_t(10 + d)), nullptr);
        EXPECT_EQ(10 + d, m->getEvolvePeriod(d));
        EXPECT_EQ(0u, m->getEvolveCount(d));
        EXPECT_EQ(int32_t(10 + d), eventIntOf(m->getProperty(StandardModule::kPropEvolvePeriodX + d, nullptr)));
    }
    // Setting periods must not switch auto evolve on.
    EXPECT_EQ(0, eventIntOf(m->getProperty(StandardModule::kPropEvolveEnabled, nullptr)));
}

TEST_F(StandardModuleEventsTest, MissingEvolveStepReadsAsDefaultAndIsNotCreated)
{
    for (uint32_t d = 0; d < 3; ++d) {
        // A missing step reads as 0 and 100, the same pair that a newly made step starts with, so
        // a reader cannot tell the two apart by value.
        EXPECT_EQ(0, eventIntOf(m->getIndexedProperty(StandardModule::kPropEvolveTransX + d, 5, nullptr)));
        EXPECT_EQ(100, eventIntOf(m->getIndexedProperty(StandardModule::kPropEvolveProbX + d, 5, nullptr)));
        EXPECT_EQ(nullptr, m->getIndexedProperty(StandardModule::kPropEvolveListX + d, 0, nullptr));
        // Without a list a write is not stored either.
        m->setIndexedProperty(StandardModule::kPropEvolveTransX + d, 5, num(3), nullptr);
        // Neither the reads nor the write may create the list; it stays null until initEvolveLists
        // is called.
        EXPECT_EQ(nullptr, m->getEvolveParams(d));
        EXPECT_EQ(0, eventIntOf(m->getIndexedProperty(StandardModule::kPropEvolveTransX + d, 5, nullptr)));
    }
}

TEST_F(StandardModuleEventsTest, EvolveStepsAreStoredInAnExistingList)
{
    // Gives each of the three dimensions an empty list. From here on writes are stored.
    m->initEvolveLists();
    const uint32_t y = 1;
    // A new step starts as (0, 100) and takes the written half.
    m->setIndexedProperty(StandardModule::kPropEvolveTransX + y, 1, num(3), nullptr);
    ArrayList* list = m->getEvolveParams(y);
    // Writing index 1 of an empty list gives length 2, with index 0 left as a null entry that the
    // end of this test checks again.
    ASSERT_EQ(2u, list->size());
    auto* step = dynamic_cast<ParamValuePair*>(list->get(1));
    ASSERT_NE(nullptr, step);
    EXPECT_EQ(3, step->getFirst().getInt());
    EXPECT_EQ(100, step->getSecond().getInt());
    // The existing step is changed in place.
    m->setIndexedProperty(StandardModule::kPropEvolveProbX + y, 1, num(40), nullptr);
    // The same object is still in the list, so writing the second half kept the 3 already in the
    // first.
    EXPECT_EQ(step, list->get(1));
    EXPECT_EQ(3, eventIntOf(m->getIndexedProperty(StandardModule::kPropEvolveTransX + y, 1, nullptr)));
    EXPECT_EQ(40, eventIntOf(m->getIndexedProperty(StandardModule::kPropEvolveProbX + y, 1, nullptr)));
    // Other dimensions are untouched.
    EXPECT_EQ(0u, m->getEvolveParams(0)->size());
    EXPECT_EQ(0u, m->getEvolveParams(2)->size());

    auto* copy = dynamic_cast<ArrayList*>(m->getIndexedProperty(StandardModule::kPropEvolveListX + y, 0, nullptr));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(list, copy);
    EXPECT_EQ(2u, copy->size());

    // Only pairs are stored, and only at a real index.
    m->setEvolveSettingsProp(y, 0, num(5));
    m->setEvolveSettingsProp(y, -1, ParamValuePair::create(mm(), ParamValue::fromInt(1), ParamValue::fromInt(1)));
    m->setIndexedProperty(StandardModule::kPropEvolveTransX + y, 0, ostrel_base::String::create(mm(), "x"), nullptr);
    // Index 0 is still empty after all three, and the list has not grown.
    EXPECT_EQ(nullptr, list->get(0));
    EXPECT_EQ(2u, list->size());
}

TEST_F(StandardModuleEventsTest, ParamDetailMapIsCopiedWithoutStrayEntries)
{
    // With no details stored the answer is still a map, so a caller does not have to handle null
    // here.
    EXPECT_NE(nullptr, m->getIndexedProperty(StandardModule::kModuleParamDetailMap, 0, nullptr));
    ParamDetail* plain = ParamDetail::create(mm(), tp::kCount, 0, 0);
    plain->setMidiNumber(7);
    // A parameter with several values has a list in the map, one detail for each index. Slot 3
    // gets a real detail and slot 4 an object of the wrong class.
    ArrayList* steps = ArrayList::create(mm(), tp::kStepCount);
    steps->set(3, ParamDetail::create(mm(), tp::kSteps, 3, 0));
    steps->set(4, ostrel_base::String::create(mm(), "junk"));
    ostrel_base::HashMap* map = m->getParamDetailMap();
    map->set(num(tp::kCount), plain);
    map->set(num(tp::kSteps), steps);
    map->set(num(tp::kLevel), ostrel_base::String::create(mm(), "junk"));

    auto* copy = dynamic_cast<ostrel_base::HashMap*>(
        m->getIndexedProperty(StandardModule::kModuleParamDetailMap, 0, nullptr));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(map, copy);
    // The map held three entries; the text stored for the level is left out of the copy.
    EXPECT_EQ(2u, copy->size());
    // The lookup uses a new Integer, so keys are matched by their number and not by identity.
    auto* plainCopy = dynamic_cast<ParamDetail*>(copy->get(num(tp::kCount)));
    ASSERT_NE(nullptr, plainCopy);
    // The details are copied as well as the map, so editing one in the answer does not change the
    // module's assignment.
    EXPECT_NE(plain, plainCopy);
    EXPECT_EQ(7u, plainCopy->getMidiNumber());
    auto* stepsCopy = dynamic_cast<ArrayList*>(copy->get(num(tp::kSteps)));
    ASSERT_NE(nullptr, stepsCopy);
    ASSERT_NE(nullptr, dynamic_cast<ParamDetail*>(stepsCopy->get(3)));
    EXPECT_EQ(3u, static_cast<ParamDetail*>(stepsCopy->get(3))->getIndex());
    // The wrong object is dropped but its slot stays as null, so the remaining details keep their
    // index.
    EXPECT_EQ(nullptr, stepsCopy->get(4));
    EXPECT_EQ(nullptr, copy->get(num(tp::kLevel)));
}

TEST_F(StandardModuleEventsTest, OfflineExportIsNotAvailableYet)
{
    auto* exportCommand = Command::create(mm(), me(), it(), 1505, 0);
    EXPECT_EQ(0, m->handleOfflineEvent(exportCommand));
    // Reading the type back shows that the command itself is left as it was sent.
    EXPECT_EQ(1505u, exportCommand->getType());
    EXPECT_EQ(0, m->handleOfflineEvent(Command::create(mm(), me(), it(), 1506, 0)));
}

} // namespace
} // namespace ostrel_model_test
