// The performance controller inside a real application engine: a box of keys and knobs and a
// keyboard played into its dispatch, its manager on a session of real sequencers (a MonoNote
// in the first group, which is never a stack, then MonoNote, PolyNote and DrumSeq stacks and
// one stack without a sequencer). Every command crosses the engine's event queues as it does
// in the application.

#include "engine/audio/EngineSessionFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/PropertyCommand.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/PerfRemoteDispatch.h"
#include "model/remote/PerfRemoteManager.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PolyNote.h"
#include "support/AllocCounter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_event::MidiEvent;
using ostrel_model::Group;
using ostrel_model::MidiEventMeta;
using ostrel_model::Module;
using ostrel_model::PerfCtlrSpec;
using ostrel_model::PerfRemoteDispatch;
using ostrel_model::PerfRemoteManager;
using ostrel_module::GrooveClock;
using ostrel_module::Sequencer;
using PK = PerfCtlrSpec::Key;
using PM = PerfRemoteManager;

// The box: every key up to 93 on the note of its number; stack knobs 1..16 on controllers
// 1..16, stack buttons on 41..56, global knobs on 21..36.
constexpr uint32_t kPerfStackKnobCc = 1;
// The three controller ranges must stay apart, because boxSpec puts them all on the same input and
// one number has to mean one control.
constexpr uint32_t kPerfStackButtonCc = 41;
constexpr uint32_t kPerfGlobalKnobCc = 21;

// Tests build groups first, then call start(), then play messages through press, tap, knob and
// key. Each of these ends in settle(), so a test can check the manager, the dispatch and the
// modules directly after the call.
class PerfControllerTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        clock = GrooveClock::create(engMm);
        // The fixture holds its own reference to the clock and the two maps, because settle() and
        // fourStacks() drain the autorelease pool while the tests still use them.
        clock->retain();
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Master Clock");
        clock->setMasterClock(1);
        session->setMasterClock(clock);
        sources = ostrel_base::HashMap::create(engMm, 0, 3);
        sources->retain();
        destinations = ostrel_base::HashMap::create(engMm, 0, 3);
        destinations->retain();
        // These names must match the input names in boxSpec; play() looks the endpoints up by them
        // as well.
        for (const char* name : {"Box In", "Keys In"}) {
            ostrel_model::MidiEndpoint* e = ostrel_model::MidiEndpoint::create(engMm);
            e->setupForPort(str(name), name, ostrel_model::MidiEndpoint::kDirInput);
            sources->set(str(name), e);
        }
    }
    void TearDown() override
    {
        bindEngine();
        // The manager is still null in tests that handle a spec without calling start().
        if (manager) {
            manager->shutdown();
            manager->release();
            dispatch->shutdown();
            dispatch->release();
        }
        sources->releaseAll();
        sources->release();
        destinations->release();
        // The session lets go of the clock before the fixture gives up its reference. The base
        // TearDown comes last, as everything above still needs the session and the engine's
        // memory.
        session->setMasterClock(nullptr);
        clock->release();
        EngineSessionTest::TearDown();
    }
    ostrel_base::String* str(const char* s) { return ostrel_base::String::create(engMm, s); }
    template <class T>
    T* seq(const char* name)
    {
        T* m = T::create(engMm);
        m->setUpAsNewModule(T::createModuleMeta(engMm), name);
        return m;
    }
    // A null module makes a stack without a sequencer. Groups are appended, so the order of the
    // calls gives each group its index in the session.
    Group* group(const char* name, Module* module)
    {
        Group* g = Group::create(engMm, str(name));
        if (module)
            g->addModule(module, -1);
        session->insertGroup(g, -1);
        return g;
    }
    // Group 0 holds the clock and a MonoNote; then the stacks.
    void fourStacks()
    {
        Group* master = group("Master", seq<ostrel_module::MonoNote>("Mono 0"));
        master->addModule(clock, -1);
        // The indexes that follow are used throughout the tests: 1 is mono, 2 is poly, 3 has no
        // sequencer and 4 is drums.
        mono = seq<ostrel_module::MonoNote>("Mono");
        poly = seq<ostrel_module::PolyNote>("Poly");
        drums = seq<ostrel_module::DrumSeq>("Drums");
        group("Stack 1", mono);
        group("Stack 2", poly);
        group("Stack 3", nullptr);
        group("Stack 4", drums);
        // The session's groups now hold the modules, so mono, poly and drums stay usable as plain
        // pointers after the drain.
        engine->drainAutoreleasePool();
    }
    static PerfCtlrSpec* boxSpec(ostrel_base::MemoryManager* mm)
    {
        PerfCtlrSpec* spec = PerfCtlrSpec::create(mm, 8, PerfCtlrSpec::kMidiForm);
        spec->setName(ostrel_base::String::create(mm, "Perf"));
        spec->setSetupType(20);
        // Input 0 carries the box, whose notes are control keys, and input 1 the keyboard, whose
        // notes are music. The same note number therefore means different things on the two
        // inputs.
        spec->setMidiInputName(0, ostrel_base::String::create(mm, "Box In"));
        spec->setMidiInputName(1, ostrel_base::String::create(mm, "Keys In"));
        // This also gives notes to keys that a new spec leaves without one, such as 6 and 93, so
        // that tests can press them.
        for (uint32_t key = 1; key <= 93; ++key)
            spec->setEventMeta(key, MidiEventMeta::createNoteOn(mm, int32_t(key), -1));
        // The knob and button keys lie above 93, so this loop does not replace any note set before
        // it.
        for (uint32_t k = 0; k < 16; ++k) {
            spec->setEventMeta(PK::kFirstStackKnob + k, MidiEventMeta::createControlChange(mm, int32_t(kPerfStackKnobCc + k), -1));
            spec->setEventMeta(PK::kFirstStackButton + k, MidiEventMeta::createControlChange(mm, int32_t(kPerfStackButtonCc + k), -1));
            spec->setEventMeta(PK::kFirstGlobalKnob + k, MidiEventMeta::createControlChange(mm, int32_t(kPerfGlobalKnobCc + k), -1));
        }
        return spec;
    }
    // Call this after the session has its groups: adding the session makes the manager look for a
    // stack, and groups that come later have to be reported with handleGroupAdded.
    void start()
    {
        bindEngine();
        PerfCtlrSpec* spec = boxSpec(engMm);
        dispatch = dynamic_cast<PerfRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        ASSERT_NE(nullptr, dispatch);
        // Both the dispatch and the manager need a reference of the fixture's own, since the
        // settle() at the end drains the pool.
        dispatch->retain();
        manager = dynamic_cast<PerfRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        manager->addSession(session);
        manager->resetNavigation();
        // The dispatch is given the manager's entity id and not a pointer, and its commands travel
        // as events through the engine.
        dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
        settle();
    }
    // Carries one input all the way through. The dispatch runs first, the engine delivers its
    // events, the manager acts on them, and the engine then delivers what the manager sent.
    // Changing this order would leave commands waiting in a queue when a test looks at the result.
    void settle()
    {
        bindEngine();
        dispatch->serviceCycle(nullptr);
        engine->processInboundEvents();
        manager->serviceCycle(nullptr);
        engine->processInboundEvents();
        // A second pass, so that events queued by handlers during the first pass arrive too.
        engine->processInboundEvents();
        // Objects a test made without retaining them may be gone after this, so an event passed to
        // play() must not be used again.
        engine->drainAutoreleasePool();
    }
    void play(const char* input, MidiEvent* e)
    {
        // The endpoint tells the dispatch which input the message came from, and that decides
        // between control key and music.
        dispatch->handleMidiEvent(sources->get(str(input)), e);
        settle();
    }
    // Works because boxSpec puts every key up to 93 on the note of the same number.
    void press(uint32_t key) { play("Box In", MidiEvent::createNoteOn(engMm, 0, float(key), 1.0f)); }
    void release(uint32_t key) { play("Box In", MidiEvent::createNoteOff(engMm, 0, float(key), 0.0f)); }
    // Press and release are settled separately, so the effect of the press is complete before the
    // release arrives. Keys that step or toggle must act once for the pair.
    void tap(uint32_t key)
    {
        press(key);
        release(key);
    }
    void knob(uint32_t cc, float value) { play("Box In", MidiEvent::createControlChange(engMm, 0, cc, value)); }
    void key(MidiEvent* e) { play("Keys In", e); }
    static int32_t param(Module* m, uint32_t id) { return m->getParamById(id).asInt(); }
    Module* current() { return manager->getCurrModule(); }
    // The parameter runs from 0 to 100 while knob values run from 0 to 1, so a knob at 0.5 reads
    // here as 50.
    float groove() { return clock->getParamById(GrooveClock::kGrooveAmount).asFloat(); }
    // The next knob message is taken as the one to learn and ends the learning. Tests therefore
    // send one message to bind the knob before they check values.
    void learnGroove()
    {
        engine->setMidiLearnTarget(ostrel_event::PropertyCommand::createLearnMidi(
            engMm, engine->getEntityId(), clock->getEntityId(), GrooveClock::kGrooveAmount, 0));
    }

    ostrel_model::Session* session = nullptr;
    GrooveClock* clock = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    PerfRemoteDispatch* dispatch = nullptr;
    PerfRemoteManager* manager = nullptr;
    // These three are filled by fourStacks(); a test with its own groups leaves them null or sets
    // what it needs.
    Module* mono = nullptr;
    Module* poly = nullptr;
    Module* drums = nullptr;
};

TEST_F(PerfControllerTest, ANewSpecHasItsDefaultControlsDescriptionsAndSections)
{
    PerfCtlrSpec* s = PerfCtlrSpec::create(engMm, 8, PerfCtlrSpec::kMidiForm);
    EXPECT_EQ(101u, s->getEventKeys()->getCount());
    for (uint32_t k : {1u, 5u, 48u, 49u, 50u, 65u, 70u, 80u, 90u, 92u, 100u, 163u})
        EXPECT_NE(nullptr, s->getEventMeta(k)) << k;
    // Keys without a default control. Keys 6, 7, 66 and 93 still have descriptions, as the list
    // below shows, so a missing meta does not mean an unknown key.
    for (uint32_t k : {6u, 7u, 9u, 66u, 93u, 164u})
        EXPECT_EQ(nullptr, s->getEventMeta(k)) << k;
    const std::vector<std::pair<uint32_t, std::string>> texts = {
        {1, "MODE: Off"},          {6, "MODE: Ops"},          {7, "KB MODE: Pick Stack"}, {49, "NAV: Next Stack"},
        {50, "NAV: Stack 1\n"},    {66, "NAV: Stack 17\n"},   {71, "OP: Erase"},          {93, "OP: Revert Preset"},
        {102, "Stack Knob 3\n"},   {116, "Stack Button 1\n"}, {134, "Global Knob 3\n"},   {163, "Global Button 16\n"},
        {67, "????"},              {200, "????"},
    };
    for (const auto& [k, text] : texts)
        EXPECT_EQ(text, s->descriptionForKey(k)->getChars()) << k;
    for (uint32_t k : {1u, 9u, 48u, 49u, 70u, 80u, 90u, 93u})
        EXPECT_EQ(1u, s->controlTypeForKey(k)) << k;
    for (uint32_t k : {10u, 50u, 100u, 163u})
        EXPECT_EQ(3u, s->controlTypeForKey(k)) << k;
    EXPECT_EQ(3u, s->getIoMode());
    EXPECT_EQ(1u, s->getEditIoType());
    EXPECT_EQ(0u, s->needsMidiOutput());
    EXPECT_EQ(1u, s->usesMidiChannel());
    // In OSC form a new spec starts without any controls.
    EXPECT_EQ(0u, PerfCtlrSpec::create(engMm, 8, PerfCtlrSpec::kOscForm)->getEventKeys()->getCount());
    // The clone must keep the control count, the event kind and the full set of default controls.
    PerfCtlrSpec* copy = s->clone();
    EXPECT_EQ(8u, copy->getControlCount());
    EXPECT_EQ(4006u, copy->getEventKind());
    EXPECT_EQ(101u, copy->getEventKeys()->getCount());
}

// A saved set-up file reads back as a performance controller (the class row), and a damaged
// one that lists more control keys than a set-up holds keeps keys 0 to 255, one meta each.
TEST_F(PerfControllerTest, ASavedSetupReadsBackAndADamagedOneStaysBounded)
{
    ostrel_test::ScopedHome home;
    PerfCtlrSpec* spec = boxSpec(engMm);
    spec->setUuid(str("Perf"));
    ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(engMm, spec));
    const std::string path = spec->getFilePath()->getChars();
    // The cast gives null if the file reads back as another class of spec, and the message then
    // shows the file's text.
    auto* back = dynamic_cast<PerfCtlrSpec*>(ostrel_model::CadmoFileUtils::readCtlrSpec(engMm, path.c_str()));
    ASSERT_NE(nullptr, back) << ostrel_test::readFile(path);
    EXPECT_EQ(4006u, back->getEventKind());
    EXPECT_EQ(20u, back->getSetupType());
    EXPECT_EQ(spec->getEventKeys()->getCount(), back->getEventKeys()->getCount());
    auto* stepRec = MidiEventMeta::cast(back->getEventMeta(PK::kModeStepRec));
    ASSERT_NE(nullptr, stepRec);
    // boxSpec put this key, number 3, on note 3, so both the key and its meta survived the file.
    EXPECT_EQ(3, stepRec->getNumber());
    EXPECT_STREQ("Keys In", back->getMidiInputName(1)->getChars());

    // The list of metas (keys 0 to 163) made 300 long, every new entry the meta of key 1.
    std::istringstream lines(ostrel_test::readFile(path));
    std::string line, damaged;
    bool grown = false;
    while (std::getline(lines, line)) {
        // The row wanted begins with this head and carries a count of 164. Only the first such row
        // is changed.
        const std::string head = "\"arrl\",";
        const size_t count = line.find(",^,^,164,");
        if (!grown && line.rfind(head, 0) == 0 && count != std::string::npos) {
            // Splits what follows the count into its entries. The 9 skipped are the characters of
            // ",^,^,164,".
            std::vector<std::string> fields;
            std::istringstream parts(line.substr(count + 9));
            for (std::string f; std::getline(parts, f, ',');)
                fields.push_back(f);
            std::string extra;
            // Adds 136 entries, 164 to 299. Field 0 belongs to key 0, so field 1 is the meta of
            // key 1.
            for (int i = 164; i < 300; ++i)
                extra += fields.at(1) + ",";
            // The new entries are appended without a separator, which relies on the row ending in
            // a comma.
            line = line.substr(0, count) + ",^,^,300," + line.substr(count + 9) + extra;
            grown = true;
        }
        damaged += line + "\n";
    }
    ASSERT_TRUE(grown) << ostrel_test::readFile(path);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read again.
    std::ofstream(path, std::ios::trunc) << damaged;
    ostrel_test::LogCapture logs;
    auto* bounded = dynamic_cast<PerfCtlrSpec*>(ostrel_model::CadmoFileUtils::readCtlrSpec(engMm, path.c_str()));
    ASSERT_NE(nullptr, bounded);
    // Entries 256 to 299 are dropped. Key 255 is the last one kept and comes from the added
    // entries.
    EXPECT_EQ(256u, bounded->getEventMetas()->size());
    EXPECT_NE(nullptr, bounded->getEventMeta(255));
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "300 control keys, kept 256"));
}

TEST_F(PerfControllerTest, AddingTheSessionSelectsTheFirstStackWithASequencerNeverTheFirstGroup)
{
    fourStacks();
    start();
    // Group 0 has a MonoNote too, so picking the first sequencer of the session would give "Mono
    // 0" at index 0.
    EXPECT_EQ(mono, current());
    EXPECT_EQ(1, manager->getStackIndex());
    EXPECT_EQ(PM::kModeOff, manager->getMode());
}

TEST_F(PerfControllerTest, ModeKeysSwitchTheModeAndTheSequencersInputMode)
{
    fourStacks();
    start();
    press(PK::kModeStepRec);
    EXPECT_EQ(3u, manager->getMode());
    // The manager and the dispatch each keep the mode, and the two have to agree after every
    // change.
    EXPECT_EQ(3u, dispatch->getMode());
    EXPECT_EQ(2, param(mono, PM::kInputMode));
    EXPECT_EQ(1, param(mono, Sequencer::kRecOn)) << "step recording";
    press(PK::kModeStepRec); // again: back to Off
    EXPECT_EQ(1u, manager->getMode());
    EXPECT_EQ(1u, dispatch->getMode());
    EXPECT_EQ(0, param(mono, PM::kInputMode));
    press(PK::kModeOff); // Off while Off: sent again, nothing changes
    EXPECT_EQ(1u, manager->getMode());
    EXPECT_EQ(0, param(mono, PM::kInputMode));
    press(PK::kModeThru);
    EXPECT_EQ(4, param(mono, PM::kInputMode));
    // Goes straight from Thru to real-time recording without passing through Off.
    press(PK::kModeRtRec);
    EXPECT_EQ(1, param(mono, PM::kInputMode));
    EXPECT_EQ(2u, dispatch->getMode());
    // Key 6 is no mode key, and the manager takes no mode outside 1 to 5.
    press(PK::kModeOps);
    EXPECT_EQ(2u, dispatch->getMode());
    EXPECT_EQ(2u, manager->getMode());
    ostrel_test::LogCapture logs;
    // Called on the manager directly, since the dispatch sends nothing for such keys. The mode
    // before the call must stay in force.
    for (uint32_t m : {0u, 6u, 9u}) {
        manager->setMode(m, 1);
        EXPECT_EQ(2u, manager->getMode()) << m;
    }
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "PerfRemoteManager.setMode, mode 6 refused"));
    EXPECT_EQ(1, param(mono, PM::kInputMode));
}

TEST_F(PerfControllerTest, TheKeyboardActsByMode)
{
    fourStacks();
    start();
    auto* s = dynamic_cast<Sequencer*>(mono);
    key(MidiEvent::createNoteOn(engMm, 0, 64.0f, 1.0f)); // Off: nothing
    EXPECT_EQ(0u, s->getStepRecEvents()->size());
    press(PK::kModeTranspose);
    key(MidiEvent::createNoteOn(engMm, 0, 48.0f, 1.0f));
    // Note 60 is the centre: 48 - 60 gives -12. Note 100 would give 40 and is held at 24.
    EXPECT_EQ(-12, param(mono, PM::kSemitoneOffset));
    key(MidiEvent::createNoteOn(engMm, 0, 100.0f, 1.0f));
    EXPECT_EQ(24, param(mono, PM::kSemitoneOffset)) << "clamped to two octaves";
    // If a note-off counted, note 60 would set the offset to 0, so the unchanged 24 shows that it
    // was ignored.
    key(MidiEvent::createNoteOff(engMm, 0, 60.0f, 0.0f));
    EXPECT_EQ(24, param(mono, PM::kSemitoneOffset)) << "a note-off does not transpose";
    press(PK::kModeStepRec);
    key(MidiEvent::createNoteOn(engMm, 3, 62.0f, 0.5f));
    key(MidiEvent::createPitchWheel(engMm, 3, 0.5f)); // not in step recording
    key(MidiEvent::createProgramChange(engMm, 3, 9)); // never forwarded
    key(MidiEvent::createNoteOff(engMm, 3, 62.0f, 0.0f));
    // The note-on and its note-off arrive, with the player's channel 3 unchanged; the wheel and
    // the program change between them do not.
    ASSERT_EQ(2u, s->getStepRecEvents()->size());
    auto* first = dynamic_cast<MidiEvent*>(s->getStepRecEvents()->get(0));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->isNoteOn());
    EXPECT_EQ(3u, first->getChannel());
    EXPECT_FLOAT_EQ(62.0f, first->getData1());
    // Thru uses the same list as step recording, so it is emptied before the next count.
    s->getStepRecEvents()->removeAll();
    press(PK::kModeThru);
    key(MidiEvent::createPitchWheel(engMm, 0, 0.25f));
    key(MidiEvent::createControlChange(engMm, 0, 1, 0.5f));
    ASSERT_EQ(2u, s->getStepRecEvents()->size());
    EXPECT_EQ(MidiEvent::kPitchWheel, dynamic_cast<MidiEvent*>(s->getStepRecEvents()->get(0))->getType());
    s->getStepRecEvents()->removeAll();
    press(PK::kModeRtRec);
    key(MidiEvent::createNoteOn(engMm, 0, 64.0f, 1.0f));
    // Real-time recording has a list of its own, and the step list stays empty.
    EXPECT_EQ(1u, s->getRtRecEvents()->size());
    EXPECT_EQ(0u, s->getStepRecEvents()->size());
}

TEST_F(PerfControllerTest, OperationKeysActOnTheCurrentSequencer)
{
    fourStacks();
    start();
    auto* s = dynamic_cast<Sequencer*>(mono);
    press(PK::kOpErase);
    EXPECT_EQ(1u, s->getInputRecState()) << "erase held";
    release(PK::kOpErase);
    EXPECT_EQ(0u, s->getInputRecState()) << "erase released";
    // The toggle comes from the press. If the release acted as well, the mute would be back at 0
    // here.
    tap(PK::kOpMute);
    EXPECT_EQ(1, param(mono, PM::kMainMute));
    EXPECT_EQ(1u, dispatch->getMuteState());
    tap(PK::kOpMute);
    EXPECT_EQ(0, param(mono, PM::kMainMute));
    EXPECT_EQ(0u, dispatch->getMuteState());
    tap(PK::kOpInvert);
    EXPECT_EQ(1, param(mono, PM::kInvert)) << "set, not pulsed";
    // Unlike the invert above, these operations do not stay set: each parameter must be back at 0
    // after the tap, ready for the next one.
    for (uint32_t k : {PK::kOpClear, PK::kOpDouble, PK::kOpShiftLeft, PK::kOpShiftRight, PK::kOpGenerate,
                       PK::kOpEvolveX, PK::kOpEvolveY, PK::kOpEvolveZ})
        tap(k);
    for (uint32_t id : {PM::kClearSeq, PM::kDoubleSeq, PM::kShiftLeft, PM::kShiftRight, PM::kGenerate, PM::kEvolveX,
                        PM::kEvolveY, PM::kEvolveZ})
        EXPECT_EQ(0, param(mono, id)) << "pulsed back to 0: " << id;
    // The drum sequencer takes the erase; it has no main mute to toggle.
    press(PK::kFirstStackKey + 3 - 1 + 1); // stack key 3: group 4
    // Key 50 selects group 1, so the key three above it selects group 4.
    ASSERT_EQ(drums, current());
    press(PK::kOpErase);
    EXPECT_EQ(1u, dynamic_cast<Sequencer*>(drums)->getInputRecState());
    release(PK::kOpErase);
    // The drums have no such parameter, and the tap must leave the erase state alone.
    tap(PK::kOpMute);
    EXPECT_EQ(0u, dynamic_cast<Sequencer*>(drums)->getInputRecState());
}

TEST_F(PerfControllerTest, StackKeysSelectTheGroupAtTheirIndexAndPastTheEndOnlyReturnToOff)
{
    fourStacks();
    start();
    press(PK::kFirstStackKey + 1); // stack 2: group 2
    EXPECT_EQ(2, manager->getStackIndex());
    EXPECT_EQ(poly, current());
    press(PK::kModeStepRec);
    EXPECT_EQ(2, param(poly, PM::kInputMode));
    press(PK::kFirstStackKey + 2); // group 3: no sequencer
    EXPECT_EQ(3, manager->getStackIndex());
    // The index moves to the chosen group even when it holds no sequencer; only the current module
    // becomes null.
    EXPECT_EQ(nullptr, current());
    EXPECT_EQ(0, param(poly, PM::kInputMode)) << "the mode returned to Off first";
    EXPECT_EQ(1u, dispatch->getMode()) << "the dispatch was told";
    press(PK::kFirstStackKey); // key 50: group 1
    EXPECT_EQ(mono, current());
    // A mode other than Off is set first, so that the return to Off on the key past the end can be
    // seen.
    press(PK::kModeTranspose);
    press(PK::kFirstStackKey + 10); // past the last group
    EXPECT_EQ(1, manager->getStackIndex());
    EXPECT_EQ(mono, current());
    EXPECT_EQ(1u, manager->getMode());
    EXPECT_EQ(0, param(mono, PM::kInputMode));
}

TEST_F(PerfControllerTest, SteppingVisitsEachStackWithASequencerOnceEachWayAndWrapsPastTheFirstGroup)
{
    fourStacks();
    start();
    std::vector<Module*> forward, back;
    for (int i = 0; i < 6; ++i) {
        tap(PK::kNextStack);
        forward.push_back(current());
    }
    // From group 1 the steps go to 2, then over the empty group 3 to 4, then wrap past group 0 to
    // 1. Six steps make two full rounds, so a stack left out or visited twice would show.
    EXPECT_EQ((std::vector<Module*>{poly, drums, mono, poly, drums, mono}), forward);
    for (int i = 0; i < 6; ++i) {
        tap(PK::kPrevStack);
        back.push_back(current());
    }
    EXPECT_EQ((std::vector<Module*>{drums, poly, mono, drums, poly, mono}), back);
    // A step returns the mode to Off.
    press(PK::kModeStepRec);
    tap(PK::kNextStack);
    // Checked on mono, the stack that was left: its sequencer must not go on recording after the
    // step.
    EXPECT_EQ(0, param(mono, PM::kInputMode));
    EXPECT_EQ(1u, manager->getMode());
}

TEST_F(PerfControllerTest, ASessionWithoutSequencersEndsTheSearchWithoutACurrentModule)
{
    group("Master", nullptr)->addModule(clock, -1);
    for (const char* name : {"Stack 1", "Stack 2", "Stack 3"})
        group(name, nullptr);
    // Adding the session starts the search for a stack. With no sequencer to find, it has to end
    // after looking at the groups and not keep wrapping round.
    start();
    EXPECT_EQ(nullptr, current());
    EXPECT_EQ(-1, manager->getStackIndex());
    // Each key must be harmless without a current module. The step recording key in particular
    // leaves the mode at Off.
    for (uint32_t k : {PK::kNextStack, PK::kPrevStack, PK::kModeStepRec, PK::kOpErase, PK::kOpMute})
        tap(k);
    EXPECT_EQ(nullptr, current());
    EXPECT_EQ(1u, manager->getMode());
}

TEST_F(PerfControllerTest, StackAndGlobalKnobsReachLearntParametersOnTheirOwnChannels)
{
    fourStacks();
    start();
    press(PK::kFirstStackKey + 1); // group 2
    Group* current = session->getGroupAt(2);
    // Stack knob 3 (controller 3) is learnt: the learn keeps the stack's own channel.
    learnGroove();
    // This message binds the knob, and the learn target is cleared by it. Only the messages after
    // it are checked for their effect.
    knob(kPerfStackKnobCc + 2, 0.1f);
    EXPECT_EQ(nullptr, engine->getMidiLearnTarget());
    knob(kPerfStackKnobCc + 2, 1.0f);
    EXPECT_FLOAT_EQ(100.0f, groove());
    knob(kPerfStackKnobCc + 2, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, groove());
    // On another stack the same knob carries another channel: the learnt parameter stays.
    press(PK::kFirstStackKey);
    // Had the channel stayed the same, this full turn would have moved the groove from 0 to 100.
    knob(kPerfStackKnobCc + 2, 1.0f);
    EXPECT_FLOAT_EQ(0.0f, groove()) << "group " << current->getGroupNumFromEid();
    // A stack button does nothing.
    knob(kPerfStackButtonCc + 2, 1.0f);
    EXPECT_FLOAT_EQ(0.0f, groove());
    // Global knob 3, learnt, acts whatever stack is current; values past 1 are clamped.
    learnGroove();
    knob(kPerfGlobalKnobCc + 2, 0.2f);
    // 7 is clamped to 1, which is 100 on the groove's scale.
    knob(kPerfGlobalKnobCc + 2, 7.0f);
    EXPECT_FLOAT_EQ(100.0f, groove());
    press(PK::kFirstStackKey + 1);
    knob(kPerfGlobalKnobCc + 2, 0.5f);
    EXPECT_FLOAT_EQ(50.0f, groove());
    // Not-a-number is taken as 0. The groove stood at 50 before, so the change to 0 shows that the
    // message arrived.
    knob(kPerfGlobalKnobCc + 2, std::nanf(""));
    EXPECT_FLOAT_EQ(0.0f, groove());
}

TEST_F(PerfControllerTest, GroupsAndModulesComingAndGoingKeepAPerformanceModuleCurrent)
{
    group("Master", nullptr)->addModule(clock, -1);
    group("Stack 1", nullptr);
    start();
    EXPECT_EQ(nullptr, current());
    mono = seq<ostrel_module::MonoNote>("Mono");
    Group* g = group("Stack 2", mono);
    // The test reports the new group itself. The search passes the empty group 1, so the index
    // becomes 2.
    manager->handleGroupAdded(g->getEntityId());
    EXPECT_EQ(mono, current());
    EXPECT_EQ(2, manager->getStackIndex());
    // Only the notice is given; the module still sits in its group. The manager must drop the
    // module it names and not select it again.
    manager->handleModuleRemoved(mono->getEntityId());
    EXPECT_EQ(nullptr, current());
}

// Damaged or hostile input: random messages on both inputs leave the manager on a stack with a
// performance module (or none) and every parameter it sets within its range.
TEST_F(PerfControllerTest, TenThousandRandomMessagesLeaveTheManagerValid)
{
    fourStacks();
    start();
    learnGroove();
    // Binds global knob 1 to the groove, so random controller messages with that number reach a
    // real parameter.
    knob(kPerfGlobalKnobCc, 0.5f);
    // A fixed seed, so a failing message comes up again at the same index with the same build.
    std::mt19937 random(85);
    std::uniform_int_distribution<int> pick(0, 5);
    // Goes past 127 on purpose, and the values below run outside 0 to 1, so numbers no proper MIDI
    // message can hold are tried as well.
    std::uniform_int_distribution<int> byte(0, 140);
    std::uniform_real_distribution<float> value(-2.0f, 3.0f);
    const uint32_t types[] = {MidiEvent::kNoteOn,    MidiEvent::kNoteOff,       MidiEvent::kControlChange,
                              MidiEvent::kPitchWheel, MidiEvent::kProgramChange, MidiEvent::kChannelPressure};
    const int count = int(ostrel_test::stressCount(10000));
    for (int i = 0; i < count; ++i) {
        // Every 97th message, the first included, carries not-a-number.
        const float v = i % 97 == 0 ? std::nanf("") : value(random);
        MidiEvent* e = MidiEvent::create(engMm, types[pick(random)], uint32_t(byte(random)) % 16, float(byte(random)), v);
        // Two of three messages go to the box and the third to the keyboard.
        dispatch->handleMidiEvent(sources->get(str(i % 3 ? "Box In" : "Keys In")), e);
        // Several messages wait together before each cycle, so commands also meet in the queues
        // and not just one at a time.
        if (i % 4 == 0)
            settle();
        if (i % 50 != 0)
            continue;
        // Everything sent has to have arrived before the checks, for instance at message 50, which
        // is not a multiple of 4.
        settle();
        ASSERT_GE(manager->getMode(), 1u);
        ASSERT_LE(manager->getMode(), 5u);
        const int32_t at = manager->getStackIndex();
        // Index 0 is not allowed: the first group is no stack, and -1 stands for no selection.
        ASSERT_TRUE(at == -1 || (at >= 1 && at < int32_t(session->getNumGroups()))) << at;
        if (Module* m = current()) {
            ASSERT_EQ(1u, m->isPerformanceModule());
            // The index and the current module are two views of one selection, and the module must
            // lie in the group the index names.
            ASSERT_EQ(session->getGroupAt(uint32_t(at)), dynamic_cast<Group*>(m->getGroup()));
        }
        for (Module* m : {mono, poly, drums}) {
            ASSERT_GE(param(m, PM::kInputMode), 0);
            ASSERT_LE(param(m, PM::kInputMode), 4);
            ASSERT_LE(dynamic_cast<Sequencer*>(m)->getInputRecState(), 1u);
        }
        // The drums are left out here, as they have no main mute.
        for (Module* m : {mono, poly}) {
            ASSERT_GE(param(m, PM::kSemitoneOffset), -24);
            ASSERT_LE(param(m, PM::kSemitoneOffset), 24);
            ASSERT_GE(param(m, PM::kMainMute), 0);
            ASSERT_LE(param(m, PM::kMainMute), 1);
        }
        ASSERT_GE(groove(), 0.0f);
        ASSERT_LE(groove(), 100.0f);
    }
}

TEST_F(PerfControllerTest, AThousandCyclesOfModesKnobsNotesAndDupPresetsTakeNothingFromTheHeap)
{
    fourStacks();
    start();
    learnGroove();
    knob(kPerfGlobalKnobCc, 0.5f);
    auto* s = dynamic_cast<Sequencer*>(mono);
    // A name longer than a short string's inline room: composing its copy's name on the
    // heap would show.
    auto* stack = dynamic_cast<Group*>(mono->getGroup());
    ASSERT_NE(nullptr, stack);
    stack->getCurrentPresetDetail()->setName(str("Verse with the long fill"));
    auto cycle = [&](int i) {
        // The two modes take turns, because pressing the key of the current mode again would
        // switch to Off and the note would not reach the sequencer.
        press(i % 2 ? PK::kModeStepRec : PK::kModeThru);
        knob(kPerfGlobalKnobCc, float(i % 128) / 127.0f);
        knob(kPerfStackKnobCc, float(i % 128) / 127.0f);
        key(MidiEvent::createNoteOn(engMm, 0, float(48 + i % 24), 1.0f));
        // Happens once in the 50 warm-up cycles, at 7, and ten times in the 1000 counted ones, at
        // 7, 107 and so on to 907.
        if (i % 100 == 7)
            tap(PK::kOpDupPreset);
        // Both modes put the note into this list, so without this it would grow with every cycle.
        s->getStepRecEvents()->removeAll();
    };
    for (int i = 0; i < 50; ++i) // warm the pools
        cycle(i);
    // Taken after the warm-up, so the copy made there is not part of the ten expected below.
    const uint32_t presetsBefore = stack->getNumPresets();
    // Each copy keeps new presets, so the pools run down: between cycles the dispatcher tops
    // them up, as it does the engine's, and only the cycles themselves are counted.
    ostrel_test::AllocCounts inCycles;
    for (int i = 0; i < 1000; ++i) {
        engMm->topUpPools();
        // Made after the pools are topped up, so the refill stays out of the count. One counter
        // per cycle lets the refills fall between the measurements.
        ostrel_test::AllocCounter counter;
        cycle(i);
        inCycles += counter.counts();
    }
    // Where the counter is not available the allocation check is skipped, but the cycles still run
    // and the presets are still checked.
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, inCycles.total()) << inCycles.describe();
    }
    ASSERT_EQ(presetsBefore + 10, stack->getNumPresets()) << "every Dup Preset made a copy";
    // One copy in the warm-up and ten after it make eleven. With the original as the first, the
    // last copy is number 12, and it is the current preset.
    EXPECT_STREQ("Verse with the long fill-12", stack->getCurrentPresetName());
}

} // namespace
} // namespace ostrel_engine_sess_test
