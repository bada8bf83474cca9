// Large sessions: a musician's project of many stacks is built, handed to the engine and played
// whole, and a set-up that memory refuses is turned down without a crash while what was
// playing goes on.
#include "engine/audio/RenderThreadProbe.h"

#include "base/BaseFixture.h"
#include "base/AtomicQueue.h"
#include "base/DomainConnection.h"
#include "base/MemoryReserve.h"
#include "base/PointerWrapper.h"
#include "base/Visitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel_hygiene {
namespace {

constexpr uint32_t kFrames = 64;

// Cycles run by hand on the test thread (the device stopped), summing the squares of the
// main output's left channel and of each stack output's left channel.
struct MixLevels {
    double mix = 0.0;
    std::vector<double> stacks;
};

const float* leftOf(Port* port)
{
    auto* buffer = MediaBufferAudio::cast(port ? port->getMediaBuffer() : nullptr);
    const ostrel_model::AudioBufferList* list = buffer ? buffer->getAudioBufferList() : nullptr;
    return list ? list->channelData(0) : nullptr;
}

MixLevels renderByHand(HygieneRig& rig, uint32_t cycles, uint64_t firstHostTime)
{
    std::vector<float> out(2 * size_t(kFrames));
    float* ptrs[2] = {out.data(), out.data() + kFrames};
    MixLevels sums;
    sums.stacks.assign(rig.stacks.size(), 0.0);
    for (uint32_t c = 0; c < cycles; ++c) {
        rig.engine->renderCycle(kFrames, nullptr, 0, ptrs, 2, (firstHostTime + c) * 1333333ull);
        for (uint32_t f = 0; f < kFrames; ++f)
            sums.mix += double(out[f]) * out[f];
        for (size_t s = 0; s < rig.stacks.size(); ++s) {
            const float* left = leftOf(rig.stacks[s].out->getPortById(ostrel_module::GroupOut::kPortAudioOut));
            for (uint32_t f = 0; left && f < kFrames; ++f)
                sums.stacks[s] += double(left[f]) * left[f];
        }
        rig.engineTurn();
        rig.peersTurn();
    }
    const double n = double(cycles) * kFrames;
    sums.mix = std::sqrt(sums.mix / n);
    for (double& s : sums.stacks)
        s = std::sqrt(s / n);
    return sums;
}

// 64 stacks built as the dispatcher builds a project (in its own memory), handed over to the
// engine on the null device: no allocation anywhere is refused, 1,000 cycles on the device's
// thread take no heap, no lock and print nothing, and every stack's tone reaches the main
// output at its level (the stacks are alike and in phase, so the mix's RMS is the sum of
// theirs).
TEST(EngineLargeSessionTest, SixtyFourStacksHandedOverPlayWholeWithoutHeapLocksOrOutput)
{
    ostrel_test::LogCapture logs;
    HygieneRig rig({.frames = kFrames, .stacks = 64, .buildInHub = true});
    ASSERT_EQ(rig.engine->getUnit()->deviceId(), AppEngine::kNullDeviceId);
    rig.buildHygieneSession();
    ASSERT_FALSE(rig.handOverRefused) << rig.logText();
    ASSERT_TRUE(rig.engine->isSessionReady(rig.session)) << rig.logText();
    ASSERT_EQ(rig.stacks.size(), 64u);
    EXPECT_EQ(rig.engine->getMemoryManager()->getFailedAllocs(), 0u);
    EXPECT_EQ(rig.hub->mm->getFailedAllocs(), 0u);
    EXPECT_EQ(rig.engine->getMemoryManager()->getReserve()->getFailures(), 0u);

    CycleWatch watch(rig.engine);
    const WindowResult r = runWindow(rig, watch, 300, 1000);
    ASSERT_TRUE(r.finished) << "the device ran " << watch.cyclesRun() << " cycles";
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(r.counts.total(), 0u) << r.dirtyCycles << " of 1000 cycles: " << r.counts.describe();
    }
    EXPECT_EQ(r.printed.size(), 0u) << r.printed.substr(0, 400);
    // Every path of the session ran (the commands' arrival is left to the 8-stack test: at 64
    // frames one command per connection and cycle is taken, and the window's traffic outruns it).
    const Activity& a = r.activity;
    EXPECT_GT(a.notesHeard, 0u);
    EXPECT_GT(a.midiPacketsOut, 0u);
    EXPECT_GT(a.buffersFull, 2u);
    EXPECT_GT(a.meterMessages, 0u);
    EXPECT_GT(a.paramMessages, 0u);
    for (const Stack& s : rig.stacks)
        EXPECT_EQ(s.modulator->getModulation()->getTargetModule(), s.tone);
    EXPECT_EQ(rig.engine->getMemoryManager()->getFailedAllocs(), 0u);
    EXPECT_EQ(rig.engine->getMemoryManager()->getReserve()->getFailures(), 0u);

    rig.bindEngine();
    const MixLevels levels = renderByHand(rig, 400, 1u << 20);
    double sum = 0.0;
    for (size_t s = 0; s < levels.stacks.size(); ++s) {
        EXPECT_GT(levels.stacks[s], 1e-3) << "stack " << s << " is silent";
        EXPECT_NEAR(levels.stacks[s], levels.stacks[0], levels.stacks[0] * 0.01) << "stack " << s;
        sum += levels.stacks[s];
    }
    EXPECT_NEAR(levels.mix, sum, sum * 0.01);
    EXPECT_EQ(logs.take().find("MEM ERR"), std::string::npos);
}

namespace {

// Every object a graph reaches, and how many of them are entities, counted on the engine's
// thread with a walk of the test's own (marks cleared after, as every walk does).
struct GraphCount {
    uint64_t objects = 0;
    uint64_t entities = 0;
};

void countObject(ostrel_base::Visitor*, Object* obj, Object* arg)
{
    auto* count = reinterpret_cast<GraphCount*>(static_cast<ostrel_base::PointerWrapper*>(arg)->getPointer());
    ++count->objects;
    if (dynamic_cast<ostrel_base::Entity*>(obj))
        ++count->entities;
}

GraphCount countGraph(MemoryManager* mm, Object* root)
{
    GraphCount count;
    auto* visitor = ostrel_base::FunctionVisitor::create(mm, countObject, ostrel_base::PointerWrapper::create(mm, &count));
    root->traverse(visitor, nullptr);
    root->traverse(ostrel_base::Visitor::create(mm), nullptr);
    return count;
}

} // namespace

// A project handed over by the dispatcher arrives in the engine's inbound drain (the render
// cycle's) already adopted: the drain walks no event's graph, and adopts hardly more objects
// than the project's entities (its session, stacks and modules, which enter the engine's
// directory), a small part of the thousands the project holds.
TEST(EngineLargeSessionTest, AProjectHandedOverArrivesAdoptedAndTheEngineOnlyRegistersItsEntities)
{
    ostrel_test::LogCapture logs;
    HygieneRig rig({.frames = kFrames, .stacks = 16, .buildInHub = true});
    auto* fromHub = dynamic_cast<ostrel_base::AtomicQueue*>(rig.engine->getConnection(1)->getInQueue());
    auto* fromUi = dynamic_cast<ostrel_base::AtomicQueue*>(rig.engine->getConnection(9)->getInQueue());
    ASSERT_NE(fromHub, nullptr);
    ASSERT_NE(fromUi, nullptr);
    EXPECT_TRUE(fromHub->adoptsOnSend());
    EXPECT_TRUE(fromUi->adoptsOnSend());
    const uint64_t adoptedBefore = fromHub->getConsumerAdoptions();
    const uint64_t takenBefore = fromHub->takenCount();

    // Built in the hub's memory and counted there, before its set-up adds its ports (a set-up
    // session's ports reach each other in circles no walk may follow).
    GraphCount graph;
    rig.beforeHandOver = [&](ostrel_model::Session* session) { graph = countGraph(rig.hub->mm, session); };
    rig.buildHygieneSession();
    ASSERT_FALSE(rig.handOverRefused) << rig.logText();
    ASSERT_TRUE(rig.engine->isSessionReady(rig.session)) << rig.logText();
    EXPECT_GT(fromHub->takenCount(), takenBefore) << "the project did not come through the hub's queue";

    rig.bindEngine();
    const uint64_t adopted = fromHub->getConsumerAdoptions() - adoptedBefore;
    EXPECT_EQ(fromHub->getConsumerWalks(), 0u) << "the engine walked an event's graph";
    EXPECT_EQ(fromUi->getConsumerWalks(), 0u);
    EXPECT_EQ(fromHub->getSideOverflows(), 0u);
    EXPECT_GE(adopted, graph.entities) << "the project's entities were not adopted by the engine";
    EXPECT_LT(adopted * 20, graph.objects) << adopted << " objects adopted in the engine, of " << graph.objects;
    EXPECT_GT(graph.entities, 16u * 5u);
    for (const Stack& s : rig.stacks) {
        EXPECT_EQ(rig.engine->getEntity(s.group->getEntityId()), s.group);
        EXPECT_EQ(rig.engine->getEntity(s.tone->getEntityId()), s.tone);
        EXPECT_EQ(s.tone->ownerManager(), rig.mm);
        EXPECT_EQ(s.group->ownerManager(), rig.mm);
    }
}

// The same session built in the engine's own memory, off the render thread (before audio
// starts): the memory the set-up needs is made there instead of being refused, and none of it
// comes out of the reserve kept for the render cycle.
TEST(EngineLargeSessionTest, SessionBuiltInTheEnginesMemoryBeforeAudioMakesItsOwnMemory)
{
    ostrel_test::LogCapture logs;
    HygieneRig rig({.frames = kFrames, .stacks = 32});
    rig.buildHygieneSession();
    ASSERT_TRUE(rig.engine->isSessionReady(rig.session)) << rig.logText();
    EXPECT_EQ(rig.engine->getMemoryManager()->getFailedAllocs(), 0u);
    EXPECT_EQ(rig.engine->getMemoryManager()->getReserve()->getTakes(), 0u);
    EXPECT_EQ(rig.engine->getMemoryManager()->getReserve()->getFailures(), 0u);
    rig.bindEngine();
    const MixLevels levels = renderByHand(rig, 100, 1);
    EXPECT_GT(levels.mix, 1e-3);
    EXPECT_EQ(logs.take().find("MP2 PANIC"), std::string::npos);
}

// Every block of the engine's pools up to 4 KiB and all of its reserve taken, on a thread
// that may not grow memory: what the set-up asks for is refused.
class Exhaustion {
public:
    explicit Exhaustion(MemoryManager* mm) : mm(mm)
    {
        size_t got = 0;
        while (void* block = mm->getReserve()->take(16, 1u << 20, &got))
            (void)block;
        for (uint32_t size = 16; size <= 4096; size += 16)
            while (void* block = mm->alloc(size))
                held.push_back({size, block});
    }
    void giveBack()
    {
        for (const auto& [size, block] : held)
            mm->free(size, block);
        held.clear();
    }
    ~Exhaustion() { giveBack(); }

private:
    MemoryManager* mm;
    std::vector<std::pair<uint32_t, void*>> held;
};

TEST(EngineLargeSessionTest, SetUpRefusedMemoryIsTurnedDownAndTheSessionPlayingGoesOn)
{
    ostrel_test::LogCapture logs;
    HygieneRig rig({.frames = kFrames, .stacks = 2});
    rig.buildHygieneSession();
    ASSERT_TRUE(rig.engine->isSessionReady(rig.session)) << rig.logText();
    ostrel_model::Session* playing = rig.session;

    // A second project, built while memory is there, set up when it is not.
    rig.bindEngine();
    MemoryManager* mm = rig.mm;
    ostrel_model::Session* second = ostrel_model::Session::create(mm, String::create(mm, "Too Large"));
    second->retain();
    ostrel_model::Group* group = ostrel_model::Group::create(mm, String::create(mm, "Stack"));
    second->insertGroup(group, -1);
    // The stack's frame modules: ports of every kind, a meter graph, the MIDI clip and the
    // output's delay line.
    group->addModule(rig.makeModule<ostrel_module::GroupIn>(ostrel_module::GroupIn::kRefStr), -1);
    group->addModule(rig.makeModule<ostrel_module::GroupOut>(ostrel_module::GroupOut::kRefStr), -1);
    second->setEngineContext(rig.engine->getRenderContext());
    const uint32_t failedBefore = mm->getFailedAllocs();
    bool prepared = true;
    {
        const ostrel_base::MemoryReserve::RealTimeScope noGrowth;
        Exhaustion empty(mm);
        prepared = second->prepareForProduction(rig.engine->getRenderContext());
    }
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(second->isSetUpRefused());
    EXPECT_GT(mm->getFailedAllocs(), failedBefore);

    // Handed to the engine all the same (as a stale edit might): it is refused, the user is told.
    const uint64_t errorsBefore = rig.ui->domain->count(ostrel_base::Domain::kUserErrorEvent);
    uint64_t r1 = 0, r2 = 0;
    rig.engine->handleEvent(ostrel_event::ModelEditCommand::create1002(mm, kUiEid, rig.engine->getEntityId(), second, 7),
                            &r1, &r2);
    rig.settle(3);
    EXPECT_EQ(rig.ui->domain->count(ostrel_base::Domain::kUserErrorEvent), errorsBefore + 1);
    EXPECT_EQ(rig.engine->getFirstSession(), playing);
    EXPECT_EQ(rig.engine->getSessions()->size(), 1u);
    EXPECT_NE(rig.logText().find("The project could not be played"), std::string::npos) << rig.logText();

    rig.bindEngine();
    const MixLevels levels = renderByHand(rig, 100, 1);
    EXPECT_GT(levels.mix, 1e-3) << "the session that was playing went quiet";
    EXPECT_TRUE(rig.engine->isSessionReady(playing));
    rig.bindEngine();
    second->release();
}

} // namespace
} // namespace ostrel_hygiene
