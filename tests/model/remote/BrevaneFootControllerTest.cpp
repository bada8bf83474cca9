// The looper pedal board inside a real application engine, with real sampler modules in the
// session's stacks: the board stays deaf until a sampler exists and wakes when one is added;
// "Next Module" walks the samplers across the stacks and wraps, and keeps a lone one; the
// keys reach the selected sampler's remote parameters (record toggling on a program change,
// undo on every press, a note-off worth 0, levels mapped into their ranges and clamped);
// removing the selected sampler selects the next; broadcast without a current manager and OSC
// are only logged; and 10,000 random messages leave the manager valid and every parameter it
// drives in its range.

#include "engine/audio/EngineSessionFixture.h"

#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/remote/BfRemoteDispatch.h"
#include "model/remote/BfRemoteManager.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/remote/EventMeta.h"
#include "model/session/Group.h"
#include "module/midi/GrooveClock.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZarizaZez.h"
#include "support/AllocCounter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_model::BfRemoteDispatch;
using ostrel_model::BfRemoteManager;
using ostrel_model::Group;
using ostrel_model::MidiEventMeta;
using ostrel_model::Module;
using ostrel_module::GrooveClock;
using ostrel_module::RuzirIdaveze;
using BF = ostrel_model::BrevaneFootCtlrSpec;
using BM = BfRemoteManager;

class BfControllerTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        for (const char* name : {"Loops", "Drums", "Keys"})
            session->insertGroup(Group::create(engMm, ostrel_base::String::create(engMm, name)), -1);
        const uint32_t n = session->getNumGroups();
        loops = session->getGroupAt(n - 3);
        drums = session->getGroupAt(n - 2);
        keys = session->getGroupAt(n - 1);
        addClock(loops);
        addClock(drums);
        maps = ostrel_base::HashMap::create(engMm, 0, 3);
        maps->retain();
    }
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
        maps->release();
        EngineSessionTest::TearDown();
    }
    void addClock(Group* group)
    {
        GrooveClock* clock = GrooveClock::create(engMm);
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Clock");
        group->addModule(clock, -1);
    }
    // A sampler at the end of `group`, announced as the engine announces a new module.
    RuzirIdaveze* addSampler(Group* group, bool announce = true)
    {
        bindEngine();
        auto* m = ostrel_base::Object::construct<RuzirIdaveze>(engMm);
        m->initInScope(-1);
        m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engMm), RuzirIdaveze::kName);
        m->setEngineContext(context);
        group->addModule(m, -1);
        if (announce) {
            engine->notifyPropertyChanged(group->getEntityId(), Group::kPropModuleAdded, nullptr,
                                          EntityRef::create(engMm, m->getEntityId()));
            settle();
        }
        return m;
    }
    // A MIDI board with Record on program 5, Undo on program 6, Next Module on program 2,
    // Next Buffer on program 4, Feedback on note 60, Input Lvl on controller 7 and Cutoff on 8.
    BF* boardSpec()
    {
        bindEngine();
        BF* s = BF::create(engMm, 8, 1, 1, BF::kMidiForm);
        s->setSetupType(8);
        s->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(engMm, 5, -1));
        s->setEventMeta(BF::kUndo, MidiEventMeta::createProgramChange(engMm, 6, -1));
        s->setEventMeta(BF::kNextModule, MidiEventMeta::createProgramChange(engMm, 2, -1));
        s->setEventMeta(BF::kNextBuffer, MidiEventMeta::createProgramChange(engMm, 4, -1));
        s->setEventMeta(BF::kFeedbackLvl, MidiEventMeta::createNoteOn(engMm, 60, -1));
        s->setEventMeta(BF::kInputLvl, MidiEventMeta::createControlChange(engMm, 7, -1));
        s->setEventMeta(BF::kFilterCutoff, MidiEventMeta::createControlChange(engMm, 8, -1));
        return s;
    }
    void start(BF* spec, uint32_t broadcast = 0, bool withManager = true)
    {
        bindEngine();
        dispatch = dynamic_cast<BfRemoteDispatch*>(spec->createRemoteDispatch(broadcast, maps, maps, nullptr, nullptr));
        ASSERT_NE(nullptr, dispatch);
        dispatch->retain();
        dispatch->setEnabled(1);
        if (!withManager)
            return;
        manager = dynamic_cast<BfRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        manager->addSession(session);
        dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
        settle();
    }
    // Dispatch and manager share the engine here: two rounds carry a question and its answer.
    void settle()
    {
        for (int i = 0; i < 2; ++i) {
            bindEngine();
            if (dispatch)
                dispatch->serviceCycle(nullptr);
            engine->processInboundEvents();
            engine->drainAutoreleasePool();
        }
    }
    void play(MidiEvent* e)
    {
        bindEngine();
        dispatch->handleMidiEvent(nullptr, e);
        settle();
    }
    void pc(uint32_t n) { play(MidiEvent::createProgramChange(engMm, 0, n)); }
    void cc(uint32_t n, float v) { play(MidiEvent::createControlChange(engMm, 0, n, v)); }
    // A pedal command straight to the manager, as a dispatch of another process might send it.
    void command(ostrel_base::Object* key, ostrel_base::Object* value)
    {
        bindEngine();
        manager->handleEvent(ostrel_base::StandardMessage::create(engMm, BfRemoteDispatch::kBfPedalCommand,
                                                                  dispatch->getEntityId(), manager->getEntityId(),
                                                                  key, value),
                             nullptr, nullptr);
        engine->drainAutoreleasePool();
    }
    Module* current() const { return manager->getCurrModule(); }
    static int32_t param(Module* m, uint32_t id) { return m->getParamById(id).asInt(); }
    static float paramF(Module* m, uint32_t id) { return m->getParamById(id).asFloat(); }

    Session* session = nullptr;
    Group* loops = nullptr;
    Group* drums = nullptr;
    Group* keys = nullptr;
    ostrel_base::HashMap* maps = nullptr;
    BfRemoteDispatch* dispatch = nullptr;
    BfRemoteManager* manager = nullptr;
};

TEST_F(BfControllerTest, TheBoardIsDeafUntilASamplerIsAddedThenDrivesIt)
{
    start(boardSpec());
    EXPECT_EQ(-1, dispatch->getCurrBfMod());
    EXPECT_EQ(nullptr, current());
    pc(5);
    pc(6);
    EXPECT_EQ(nullptr, current()) << "presses before any sampler do nothing";

    RuzirIdaveze* sampler = addSampler(drums);
    EXPECT_EQ(sampler, current()) << "a new sampler is selected";
    EXPECT_EQ(drums, manager->getCurrGroup());
    EXPECT_EQ(1, dispatch->getCurrBfMod()) << "and the board wakes";

    // The program toggle was never flipped while the board was deaf: the first press records.
    pc(5);
    EXPECT_EQ(1, param(sampler, BM::kCurrBufferRec));
    EXPECT_EQ(1, sampler->getBufferParmInt(RuzirIdaveze::kRecOn, 0));
    pc(5);
    EXPECT_EQ(0, param(sampler, BM::kCurrBufferRec));
    EXPECT_EQ(0, sampler->getBufferParmInt(RuzirIdaveze::kRecOn, 0));
}

TEST_F(BfControllerTest, NextModuleWalksTheSamplersAcrossStacksAndWraps)
{
    RuzirIdaveze* first = addSampler(loops, false);
    RuzirIdaveze* second = addSampler(loops, false);
    // The drum-kit form of the sampler is a type of its own: the board passes it by.
    auto* kit = ostrel_module::ZarizaZez::create(engMm);
    kit->setUpAsNewModule(ostrel_module::ZarizaZez::createModuleMeta(engMm), ostrel_module::ZarizaZez::kName);
    drums->addModule(kit, -1);
    RuzirIdaveze* third = addSampler(keys, false);
    start(boardSpec());
    ASSERT_EQ(first, current()) << "the search starts at the first stack";
    EXPECT_EQ(1, dispatch->getCurrBfMod());
    const Module* expected[] = {second, third, first, second};
    for (const Module* want : expected) {
        pc(2);
        EXPECT_EQ(want, current());
        EXPECT_EQ(want->getGroup(), manager->getCurrGroup());
    }
}

TEST_F(BfControllerTest, ALoneSamplerStaysSelectedOnNextModule)
{
    RuzirIdaveze* only = addSampler(drums, false);
    start(boardSpec());
    ASSERT_EQ(only, current());
    for (int i = 0; i < 3; ++i) {
        pc(2);
        EXPECT_EQ(only, current());
    }
}

TEST_F(BfControllerTest, TheKeysReachTheSamplersRemoteParameters)
{
    RuzirIdaveze* s = addSampler(loops);
    BF* spec = boardSpec();
    spec->setEventMeta(BF::kOverdub, MidiEventMeta::createProgramChange(engMm, 5, -1));
    start(spec);
    ASSERT_EQ(s, current());

    // Undo is worth 1 on every press, and every press undoes on the buffer (its switch turned on
    // and off again, ready for the next press).
    logs.take();
    for (int i = 0; i < 3; ++i) {
        pc(6);
        EXPECT_EQ(1, param(s, BM::kCurrBufferUndoLoop));
        EXPECT_EQ(0, s->getBufferParmInt(RuzirIdaveze::kLoopUndo, 0));
    }
    EXPECT_EQ(3u, ostrel_test::occurrences(logs.take(), "ZEvov, loopUndo, buff: 0"));

    // Input Lvl at 0.5: the middle of 0..100, on the current buffer too.
    cc(7, 0.5f);
    EXPECT_FLOAT_EQ(50.0f, paramF(s, BM::kCurrBufferInputLvl));
    EXPECT_FLOAT_EQ(50.0f, s->getBufferParm(RuzirIdaveze::kInputLevel, 0).asFloat());
    // A controller at 127 reads a hair above 1: clamped to the top of the range.
    cc(7, 127.0f * MidiEvent::kDataScale);
    EXPECT_EQ(100.0f, paramF(s, BM::kCurrBufferInputLvl));
    cc(8, 0.25f);
    EXPECT_FLOAT_EQ(127.0f * 0.25f, paramF(s, BM::kCurrZoneCutoff));

    // Feedback on a note: the note-on toggles to 1 (the top), its note-off is worth 0.
    play(MidiEvent::createNoteOn(engMm, 0, 60, 0.8f));
    EXPECT_EQ(100.0f, paramF(s, BM::kCurrBufferFeedback));
    play(MidiEvent::createNoteOff(engMm, 0, 60, 0.0f));
    EXPECT_EQ(0.0f, paramF(s, BM::kCurrBufferFeedback));
    EXPECT_EQ(0.0f, s->getBufferParm(RuzirIdaveze::kFeedback, 0).asFloat());

    // Record on program 5 and a second control learnt there share its toggle: Record on, then
    // re-learnt elsewhere, the same program through Overdub reads the state on from there.
    pc(5);
    EXPECT_EQ(1, param(s, BM::kCurrBufferRec));
    spec->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(engMm, 9, -1));
    pc(5);
    EXPECT_EQ(0, param(s, BM::kCurrBufferOverdub)) << "the shared toggle went back to 0";
    pc(5);
    EXPECT_EQ(1, param(s, BM::kCurrBufferOverdub));
}

TEST_F(BfControllerTest, CommandsAreCheckedAndValuesClampedBeforeAParameterIsSet)
{
    RuzirIdaveze* s = addSampler(loops);
    start(boardSpec());
    ASSERT_EQ(s, current());
    auto i = [&](int32_t v) { return ostrel_base::Integer::create(engMm, v); };
    auto f = [&](float v) { return ostrel_base::Float::create(engMm, v); };
    struct Case {
        const char* what;
        int32_t key;
        float value;
        float inputLvl;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"in range", BF::kInputLvl, 0.3f, 30.0f},   {"above 1", BF::kInputLvl, 7.0f, 100.0f},
        {"below 0", BF::kInputLvl, -2.0f, 0.0f},    {"not a number: dropped", BF::kInputLvl, nan, 0.0f},
        {"infinite: dropped", BF::kInputLvl, inf, 0.0f}, {"a key of nothing", 999, 0.5f, 0.0f},
        {"a negative key", -21, 0.5f, 0.0f},        {"Next Module does nothing here", BF::kNextModule, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        command(i(c.key), f(c.value));
        EXPECT_FLOAT_EQ(c.inputLvl, paramF(s, BM::kCurrBufferInputLvl)) << c.what;
    }
    command(f(21.0f), f(0.5f));
    command(i(BF::kInputLvl), i(1));
    command(nullptr, nullptr);
    EXPECT_FLOAT_EQ(0.0f, paramF(s, BM::kCurrBufferInputLvl)) << "payloads of the wrong kind are dropped";
    // Next Buffer only on a press.
    const int32_t buffer = s->getCurrBufferIndex();
    command(i(BF::kNextBuffer), f(0.0f));
    EXPECT_EQ(0, param(s, BM::kNextBuffer));
    EXPECT_EQ(buffer, s->getCurrBufferIndex());
}

TEST_F(BfControllerTest, RemovingTheSelectedSamplerSelectsTheNext)
{
    RuzirIdaveze* first = addSampler(loops, false);
    RuzirIdaveze* second = addSampler(keys, false);
    start(boardSpec());
    ASSERT_EQ(first, current());
    bindEngine();
    loops->deleteModule(first->getEntityId(), 0);
    settle();
    EXPECT_EQ(second, current());
    EXPECT_EQ(keys, manager->getCurrGroup());
    bindEngine();
    keys->deleteModule(second->getEntityId(), 0);
    settle();
    EXPECT_EQ(nullptr, current()) << "no sampler left";
    EXPECT_EQ(1, dispatch->getCurrBfMod()) << "the board stays awake; the manager searches by itself";
    pc(5); // dropped by the manager: nothing to drive
    EXPECT_EQ(nullptr, current());
}

TEST_F(BfControllerTest, BroadcastWithoutACurrentManagerAndOscAreOnlyLogged)
{
    start(boardSpec(), 1, false);
    logs.take();
    dispatch->findNextZEvovModule();
    EXPECT_NE(std::string::npos, logs.take().find("BfRemoteDispatch.findNextZEvovModule, NO CURR MGR REF!!"));

    bindEngine();
    dispatch->handleOscEvent(OscEvent::create(engMm, "/1/Record", 1.0f), nullptr);
    settle();
    EXPECT_NE(std::string::npos, logs.take().find("BfRemoteDispatch, handle osc event: /1/Record, 1.000000"));
}

TEST_F(BfControllerTest, BroadcastTakesTheAnsweringManagerAsCurrent)
{
    RuzirIdaveze* s = addSampler(drums, false);
    start(boardSpec(), 1);
    EXPECT_EQ(s, current());
    EXPECT_EQ(1, dispatch->getCurrBfMod());
    EXPECT_EQ(0u, dispatch->getCurrManagerIndex());
    // An answer from an entity that is none of the board's managers wakes nothing.
    BF* other = boardSpec();
    bindEngine();
    auto* lone = dynamic_cast<BfRemoteDispatch*>(other->createRemoteDispatch(1, maps, maps, nullptr, nullptr));
    lone->retain();
    lone->handleEvent(ostrel_base::StandardMessage::create(engMm, BfRemoteDispatch::kBfNextModule,
                                                           manager->getEntityId(), lone->getEntityId(), nullptr,
                                                           ostrel_base::Integer::create(engMm, 1)),
                      nullptr, nullptr);
    EXPECT_EQ(-1, lone->getCurrBfMod());
    lone->shutdown();
    lone->release();
}

// The engine's side of a press (the manager and the sampler's parameter handling) runs in the
// render thread's cycle: a thousand cycles of presses of every kind make no heap call and take
// no blocking lock (here the dispatch's side runs on the same thread and is held to it too).
TEST_F(BfControllerTest, AThousandCyclesOfPressesMakeNoHeapCallAndNoBlockingLock)
{
    addSampler(loops, false);
    addSampler(keys, false);
    start(boardSpec());
    auto cycle = [&](int i) {
        bindEngine();
        dispatch->handleMidiEvent(nullptr, MidiEvent::createControlChange(engMm, 0, 7, float(i % 128) / 127.0f));
        dispatch->handleMidiEvent(nullptr, MidiEvent::createControlChange(engMm, 0, 8, float((i * 7) % 128) / 127.0f));
        dispatch->handleMidiEvent(nullptr, MidiEvent::createNoteOn(engMm, 0, 60, 0.5f));
        dispatch->handleMidiEvent(nullptr, MidiEvent::createNoteOff(engMm, 0, 60, 0.0f));
        dispatch->handleMidiEvent(nullptr, MidiEvent::createProgramChange(engMm, 0, (i % 3) == 0 ? 2 : 4));
        settle();
    };
    for (int i = 0; i < 50; ++i) // warm the pools
        cycle(i);
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 1000; ++i)
        cycle(i);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_NE(nullptr, current());
}

// Every controller, program and note on every key, and garbage: the board is untrusted.
TEST_F(BfControllerTest, TenThousandRandomMessagesLeaveTheManagerValidAndEveryParameterInRange)
{
    RuzirIdaveze* first = addSampler(loops, false);
    RuzirIdaveze* second = addSampler(keys, false);
    bindEngine();
    BF* spec = BF::create(engMm, 8, 1, 1, BF::kMidiForm);
    std::mt19937 rng(85);
    const uint32_t kinds[] = {MidiEvent::kControlChange, MidiEvent::kProgramChange, MidiEvent::kNoteOn};
    for (uint32_t key : BF::kKeys) {
        const int32_t number = int32_t(rng() % 8);
        const uint32_t kind = kinds[rng() % 3];
        spec->setEventMeta(key, kind == MidiEvent::kNoteOn          ? MidiEventMeta::createNoteOn(engMm, number, -1)
                                : kind == MidiEvent::kProgramChange ? MidiEventMeta::createProgramChange(engMm, number, -1)
                                                                    : MidiEventMeta::createControlChange(engMm, number, -1));
    }
    start(spec);
    ASSERT_NE(nullptr, current());
    const uint32_t types[] = {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010, 4011, 4013, 0, 9999};
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 1e30f};
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    const uint32_t driven[] = {BM::kNextBuffer,         BM::kCurrBufferRec,      BM::kCurrBufferOverdub,
                               BM::kCurrBufferMultiply, BM::kCurrBufferReplace,  BM::kCurrBufferUndoLoop,
                               BM::kCurrBufferRedoLoop, BM::kCurrBufferClearLoop, BM::kCurrZoneHalfSpeed,
                               BM::kCurrZoneReverse,    BM::kCurrBufferFeedback, BM::kCurrBufferInputLvl,
                               BM::kCurrZoneCutoff};
    // What the presses did: levels away from their defaults show that they got through.
    std::vector<float> levels;
    for (uint32_t n = 0; n < 10000; ++n) {
        bindEngine();
        if (rng() % 4 == 0) {
            // Straight to the manager, as a stray sender might.
            const int32_t key = int32_t(rng() % 40) - 5;
            const float value = rng() % 8 == 0 ? odd[rng() % 4] : wide(rng);
            command(ostrel_base::Integer::create(engMm, key), ostrel_base::Float::create(engMm, value));
        } else {
            const uint32_t type = rng() % 5 ? kinds[rng() % 3] : types[rng() % 14];
            const float d1 = rng() % 16 == 0 ? odd[rng() % 4] : float(rng() % 10);
            const float d2 = rng() % 16 == 0 ? odd[rng() % 4] : wide(rng);
            dispatch->handleMidiEvent(nullptr, MidiEvent::create(engMm, type, rng() % 16, d1, d2));
        }
        if (n % 16 == 0) {
            settle();
            levels.push_back(paramF(current(), BM::kCurrBufferInputLvl));
        }
        if (n % 500 != 0)
            continue;
        settle();
        Module* now = current();
        ASSERT_TRUE(now == first || now == second) << "after " << n;
        for (RuzirIdaveze* s : {first, second})
            for (uint32_t id : driven) {
                ostrel_model::ParamMeta* meta = s->getModuleMeta()->getParamMetaById(id);
                ASSERT_NE(nullptr, meta);
                const float v = s->getParamById(id).asFloat();
                EXPECT_TRUE(std::isfinite(v) && v >= meta->getMinAsFloat() && v <= meta->getMaxAsFloat())
                    << "parameter " << id << " at " << v << " after " << n;
            }
    }
    settle();
    EXPECT_EQ(1, dispatch->getCurrBfMod());
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    EXPECT_GT(levels.size(), 10u) << "the presses reached the samplers: " << ::testing::PrintToString(levels);
}

} // namespace
} // namespace ostrel_engine_sess_test
