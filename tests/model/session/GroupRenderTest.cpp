// Group rendering: the preset change at a pending control frame (old preset before it, new
// from it on, the context handed back as it came), the frame clamped to the cycle, bypass,
// switch points by sync mode, the locate between the two parts, track delay into the output
// module's delay line, the clips of the current preset, recording without an output module,
// and the control-surface records. The stacks are real groups of render probes and a real
// stack-output module, read from a stream as the engine gets them.

#include "model/session/GroupFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/ClockMessage.h"
#include "model/device/RemoteManager.h"
#include "model/device/RenderContext.h"
#include "model/framework/FakeRemoteManager.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleSession.h"
#include "model/session/Clip.h"
#include "model/session/GroupDelayLine.h"
#include "model/session/GroupOut.h"
#include "model/session/GroupRemoteInfo.h"
#include "model/session/Timeline.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::String;
using ostrel_model::AudioTimeStamp;
using ostrel_model::Clip;
using ostrel_model::MidiClip;
using ostrel_model::RenderContext;
using ostrel_module::GroupOut;

constexpr double kRenderRate = 44100.0;
constexpr uint32_t kRenderCtlFrames = 16;
constexpr uint32_t kRenderControlRate = 8;
constexpr uint32_t kRenderFrames = kRenderCtlFrames * kRenderControlRate;

// A module that writes, for every control frame it renders, the value its current preset
// holds for Count; and notes each part of a cycle it renders (offset, frames, sample time)
// and each locate it hears. Fixed arrays: it takes no memory while rendering.
class RenderProbe : public TestModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("trnp");
    static constexpr const char* kClassName = "RenderProbe";
    static constexpr uint32_t kMaxParts = 8;

    struct Part {
        uint32_t ctlOffset;
        uint32_t ctlFrames;
        uint32_t audioOffset;
        uint32_t audioFrames;
        double sampleTime;
    };

    static RenderProbe* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        RenderProbe* m = Object::construct<RenderProbe>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(String::create(mm, name));
        return m;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<RenderProbe>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<RenderProbe>(mm); }
    // Modules answer seconds.
    double getLatency() override { return latencyMs / 1000.0; }

    void render(RenderContext* context) override
    {
        const int32_t value = getIntParam(tp::kCount);
        for (uint32_t i = 0; i < context->getNumCtlFrames(); ++i)
            if (context->getCtlFrameOffset() + i < kRenderCtlFrames)
                seen[context->getCtlFrameOffset() + i] = value;
        if (partCount < kMaxParts)
            parts[partCount] = Part{context->getCtlFrameOffset(), context->getNumCtlFrames(),
                                    context->getAudioFrameOffset(), context->getNumFrames(), context->getSampleTime()};
        ++partCount;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        if (auto* clock = dynamic_cast<ostrel_event::ClockMessage*>(event)) {
            ++locates;
            locateBeat = clock->getPosition();
            locateFrame = clock->getIntValue();
            return;
        }
        TestModule::handleEvent(event, r1, r2);
    }

    void reset() override
    {
        ++resets;
        TestModule::reset();
    }
    void setTrackEnabled(uint32_t enabled) override
    {
        trackLog[trackCount++ % 8] = enabled;
        TestModule::setTrackEnabled(enabled);
    }

    void clearLog()
    {
        seen.fill(-1);
        partCount = 0;
        locates = 0;
    }

    std::array<int32_t, kRenderCtlFrames> seen{};
    Part parts[kMaxParts] = {};
    uint32_t partCount = 0;
    uint32_t locates = 0;
    double locateBeat = -1.0;
    uint32_t locateFrame = 0;
    double latencyMs = 0.0;
    uint32_t resets = 0;
    uint32_t trackLog[8] = {};
    uint32_t trackCount = 0;
};

class GroupRenderTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ostrel_base::ArrayList* extra = ostrel_base::ArrayList::create(d->mm, 1);
            auto* om = ostrel_base::ObjectMeta::create(d->mm, RenderProbe::kTypeCode, RenderProbe::kClassName,
                                                       "RndProbe", uint32_t(sizeof(RenderProbe)));
            om->setNewFromStreamProc(&ostrel_base::newFromStream<RenderProbe>);
            extra->add(om);
            d->domain->addObjectMetas(extra);
            d->domain->registerModuleMeta(GroupOut::createModuleMeta(d->mm));
        }
        engine.bind();
        ctx = RenderContext::create(engine.mm, nullptr, prefs);
        ctx->retain();
        EXPECT_TRUE(ctx->setupRates(kRenderRate, kRenderControlRate, kRenderFrames, kRenderCtlFrames));
        ctx->setCycleFrames(kRenderFrames);
        ctx->beginSession(1, 120.0f, 0.0, 4);
        disp.bind();
    }
    void TearDown() override
    {
        engine.bind();
        if (stack)
            stack->release();
        ctx->release();
        engine.domain->drainAutoreleasePool();
        GroupTest::TearDown();
    }

    // Two probes and a stack-output module with two presets (Count 10 and 11 in every
    // module), written in the dispatcher and read in the engine, active and rendering there.
    void makeStack()
    {
        Group* g = makeGroup("Stack");
        for (const char* name : {"A", "B"})
            g->addModule(RenderProbe::make(mm(), dispMeta(), name), -1);
        auto* exit = GroupOut::create(mm());
        ModuleMeta* outMeta = lookup(disp, GroupOut::kRefStr);
        exit->setModuleMeta(outMeta);
        exit->setRefStr(outMeta->getRefStr());
        exit->createAuxPresets();
        exit->setCurrPresetInOwnPool(0, 0);
        g->addModule(exit, -1);
        g->snapshotPreset();
        for (uint32_t i = 0; i < 2; ++i)
            for (int32_t p = 0; p < 2; ++p)
                static_cast<StandardModule*>(g->getModuleAt(i))
                    ->setParamByIdForPreset(tp::kCount, p, ParamValue::fromInt(10 + p));
        Bytes bytes = writeBinary(g);
        engine.bind();
        auto* in = ostrel_base::BinaryObjectInputStream::create(engine.mm, bytes.data(), uint32_t(bytes.size()), 0);
        while (Object* obj = in->readObject())
            if (auto* read = dynamic_cast<Group*>(obj))
                stack = read;
        ASSERT_NE(nullptr, stack);
        stack->retain();
        ASSERT_NE(nullptr, stack->getGroupOut());
        ASSERT_EQ(2u, stack->getNumPresets());
        stack->setEngineContext(ctx);
        // As a project loader does: the presets take the definitions, the modules go active.
        for (uint32_t i = 0; i < stack->getNumModules(); ++i) {
            static_cast<StandardModule*>(stack->getModuleAt(i))->fileWasLoaded(engine.mm);
            stack->getModuleAt(i)->setProductionFlag(1);
        }
        stack->setSyncMode(2);
        stack->setPreset(0);
        probeA = dynamic_cast<RenderProbe*>(stack->getModuleAt(0));
        probeB = dynamic_cast<RenderProbe*>(stack->getModuleAt(1));
        ASSERT_NE(nullptr, probeA);
        ASSERT_NE(nullptr, probeB);
        // The test module's spy list must not grow while a counted render runs.
        probeA->calls.reserve(1024);
        probeB->calls.reserve(1024);
        out()->preProdSetup(ctx);
        engine.domain->drainAutoreleasePool();
        logs.take();
    }
    GroupOut* out() { return dynamic_cast<GroupOut*>(stack->getGroupOut()); }
    void clearLogs()
    {
        probeA->clearLog();
        probeB->clearLog();
    }
    // A bar arrives with preset 1 asked for, the change `offset` control frames into the
    // buffer; one cycle renders.
    void barWithChangeAt(int32_t offset)
    {
        stack->setCvOffset(offset);
        stack->setNextPresetNum(1);
        stack->setLastClockEvent(Group::kClockBarEvent);
        clearLogs();
        stack->render(ctx);
    }
    static std::vector<int32_t> frames(const RenderProbe* p) { return {p->seen.begin(), p->seen.end()}; }
    static std::vector<int32_t> oldThenNew(uint32_t change)
    {
        std::vector<int32_t> v(kRenderCtlFrames, 11);
        std::fill(v.begin(), v.begin() + std::min(change, kRenderCtlFrames), 10);
        return v;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Group* stack = nullptr;
    RenderProbe* probeA = nullptr;
    RenderProbe* probeB = nullptr;
};

TEST_F(GroupRenderTest, ChangeAtControlFrameSplitsTheBuffer)
{
    makeStack();
    engine.bind();
    // Offset 5: frames 0 to 4 with the old preset, 5 on with the new one; 0: all new; past
    // the cycle's end: all old, the change still taken.
    const struct {
        int32_t offset;
        uint32_t change;
        uint32_t parts;
    } cases[] = {{5, 5, 2}, {0, 0, 1}, {40, kRenderCtlFrames, 2}, {1, 1, 2}, {15, 15, 2}};
    for (const auto& c : cases) {
        stack->setPreset(0);
        {
            ostrel_test::AllocCounter counter;
            barWithChangeAt(c.offset);
            EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        }
        EXPECT_EQ(frames(probeA), oldThenNew(c.change)) << c.offset;
        EXPECT_EQ(frames(probeB), oldThenNew(c.change)) << c.offset;
        EXPECT_EQ(c.parts, probeA->partCount) << c.offset;
        EXPECT_EQ(1, stack->getCurrentPresetIndex()) << c.offset;
        EXPECT_EQ(-1, stack->getPendingFrame()) << c.offset;
        EXPECT_EQ(0, stack->getLastClockEvent()) << c.offset;
        engine.domain->drainAutoreleasePool();
    }
}

TEST_F(GroupRenderTest, SplitHandsTheContextBackAsItCame)
{
    makeStack();
    engine.bind();
    AudioTimeStamp stamp;
    stamp.sampleTime = 1000.0;
    stamp.hostTime = 5000000;
    stamp.flags = AudioTimeStamp::kSampleTimeValid | AudioTimeStamp::kHostTimeValid;
    ctx->beginCycle(stamp);
    const uint64_t cycles = ctx->getCycleCount();

    barWithChangeAt(5);

    ASSERT_EQ(2u, probeA->partCount);
    const RenderProbe::Part& first = probeA->parts[0];
    const RenderProbe::Part& rest = probeA->parts[1];
    EXPECT_EQ(0u, first.ctlOffset);
    EXPECT_EQ(5u, first.ctlFrames);
    EXPECT_EQ(0u, first.audioOffset);
    EXPECT_EQ(40u, first.audioFrames);
    EXPECT_DOUBLE_EQ(1000.0, first.sampleTime);
    EXPECT_EQ(5u, rest.ctlOffset);
    EXPECT_EQ(kRenderCtlFrames - 5, rest.ctlFrames);
    EXPECT_EQ(40u, rest.audioOffset);
    EXPECT_EQ(kRenderFrames - 40, rest.audioFrames);
    EXPECT_DOUBLE_EQ(1040.0, rest.sampleTime);
    // A group rendering after this one in the same cycle sees the cycle's own figures.
    EXPECT_DOUBLE_EQ(1000.0, ctx->getSampleTime());
    EXPECT_EQ(5000000u, ctx->getHostTime());
    EXPECT_EQ(cycles, ctx->getCycleCount());
    EXPECT_EQ(kRenderFrames, ctx->getNumFrames());
    EXPECT_EQ(kRenderCtlFrames, ctx->getNumCtlFrames());
    EXPECT_EQ(0u, ctx->getAudioFrameOffset());
    EXPECT_EQ(0u, ctx->getCtlFrameOffset());
}

TEST_F(GroupRenderTest, PendingLocateRunsBetweenTheParts)
{
    makeStack();
    engine.bind();
    stack->setPendingLocateBeat(8.0);
    barWithChangeAt(5);
    EXPECT_EQ(1u, probeA->locates);
    EXPECT_DOUBLE_EQ(8.0, probeA->locateBeat);
    EXPECT_EQ(5u, probeA->locateFrame);
    EXPECT_LT(stack->getPendingLocateBeat(), 0.0);
    EXPECT_NE(logs.take().find("Group locate TL and modules: 8.0"), std::string::npos);

    // The clock stack locates its timeline but tells no module.
    stack->setPreset(0);
    stack->setGroupType(Group::kClockGroup);
    stack->setPendingLocateBeat(4.0);
    barWithChangeAt(5);
    EXPECT_EQ(0u, probeA->locates);
}

TEST_F(GroupRenderTest, SwitchPointFollowsTheSyncMode)
{
    makeStack();
    engine.bind();
    // (sync mode, clock event) -> switched in this cycle.
    const struct {
        int32_t syncMode;
        int32_t clockEvent;
        bool switched;
    } cases[] = {{2, Group::kClockBarEvent, true}, {2, 7004, false}, {1, 7004, true}, {3, 7004, false}, {2, 0, false}};
    for (const auto& c : cases) {
        stack->setPreset(0);
        stack->setSyncMode(c.syncMode);
        stack->setCvOffset(0);
        stack->setNextPresetNum(1);
        stack->setLastClockEvent(c.clockEvent);
        clearLogs();
        stack->render(ctx);
        EXPECT_EQ(c.switched ? 1 : 0, stack->getCurrentPresetIndex()) << c.syncMode << " " << c.clockEvent;
        EXPECT_EQ(c.switched ? 11 : 10, probeA->seen[0]) << c.syncMode << " " << c.clockEvent;
        EXPECT_EQ(0, stack->getLastClockEvent());
    }
    // Sync mode 1 without a boundary tells the output module so; a change at once is -3
    // otherwise.
    stack->setPreset(0);
    stack->setSyncMode(1);
    stack->setNextPresetNum(1);
    stack->setLastClockEvent(7004);
    stack->render(ctx);
    EXPECT_EQ(Group::kPresetSignalNoBoundary, out()->getPresetChangeFrame());
    stack->setPreset(0);
    stack->setSyncMode(2);
    stack->setNextPresetNum(1);
    stack->setLastClockEvent(Group::kClockBarEvent);
    stack->render(ctx);
    EXPECT_EQ(Group::kPresetSignalChangedNow, out()->getPresetChangeFrame());
}

TEST_F(GroupRenderTest, PresetLengthBoundarySignalsTheBeatFrame)
{
    makeStack();
    engine.bind();
    stack->getPresetDetail(0)->setLengthBeats(2);
    stack->setPreset(0); // the beat counter starts at 0
    out()->setPresetChangeFrame(GroupOut::kNoPresetChange);
    ctx->setBeatStartFrame(3);
    stack->render(ctx);
    EXPECT_EQ(1, stack->getBeatCounter());
    EXPECT_EQ(GroupOut::kNoPresetChange, out()->getPresetChangeFrame());
    stack->render(ctx);
    EXPECT_EQ(2, stack->getBeatCounter());
    EXPECT_EQ(3, out()->getPresetChangeFrame());
    // Sync mode 3 switches at that boundary.
    stack->setSyncMode(3);
    stack->setNextPresetNum(1);
    // A beat event comes every cycle; only the one at the boundary switches.
    stack->setLastClockEvent(7004);
    stack->render(ctx);
    EXPECT_EQ(0, stack->getCurrentPresetIndex());
    stack->setLastClockEvent(7004);
    stack->render(ctx);
    EXPECT_EQ(1, stack->getCurrentPresetIndex());
    // No beat in the cycle: nothing counted.
    ctx->setBeatStartFrame(-1);
    const int32_t before = stack->getBeatCounter();
    stack->render(ctx);
    EXPECT_EQ(before, stack->getBeatCounter());
}

TEST_F(GroupRenderTest, BypassRendersOnlyTheOutputModule)
{
    makeStack();
    engine.bind();
    stack->setProperty(Group::kPropBypass, ostrel_base::Integer::create(engine.mm, 1), nullptr);
    EXPECT_EQ(1, stack->getBypassChanged());
    stack->setNextPresetNum(1);
    stack->setLastClockEvent(Group::kClockBarEvent);
    clearLogs();
    {
        ostrel_test::AllocCounter counter;
        stack->render(ctx);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    EXPECT_EQ(0u, probeA->partCount);
    EXPECT_EQ(0u, probeB->partCount);
    EXPECT_EQ(0, stack->getBypassChanged());
    // Nothing else ran: no switch point was taken.
    EXPECT_EQ(0, stack->getCurrentPresetIndex());

    stack->setProperty(Group::kPropBypass, ostrel_base::Integer::create(engine.mm, 0), nullptr);
    stack->render(ctx);
    EXPECT_EQ(1u, probeA->partCount);
}

TEST_F(GroupRenderTest, InactiveModulesDoNotRender)
{
    makeStack();
    engine.bind();
    probeB->setProductionFlag(0);
    clearLogs();
    stack->render(ctx);
    EXPECT_EQ(1u, probeA->partCount);
    EXPECT_EQ(0u, probeB->partCount);
}

TEST_F(GroupRenderTest, TrackDelayReachesTheOutputDelayLine)
{
    makeStack();
    engine.bind();
    ostrel_model::GroupDelayLine* line = out()->getDelayLine();
    ASSERT_NE(nullptr, line);
    // (module latency ms, user delay ms, session base ms) -> samples; a negative total is 0.
    const struct {
        double latency;
        float user;
        float base;
        uint32_t samples;
    } cases[] = {
        {30.0, 0.0f, 10.0f, 0}, {30.0, 0.0f, 50.0f, 882}, {10.0, 5.0f, 20.0f, 661}, {0.0, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        probeA->latencyMs = c.latency;
        stack->setUserTrackDelayMs(c.user);
        EXPECT_FLOAT_EQ(float(c.latency) - c.user, stack->getTotalTrackDelayMs());
        stack->setSessionBaseDelayMs(c.base);
        EXPECT_EQ(c.samples, line->getDelayLength()) << c.latency << " " << c.user << " " << c.base;
    }
    // A group on its own takes base 0: a user delay beyond the modules' latency delays it.
    probeA->latencyMs = 10.0;
    stack->setUserTrackDelayMs(30.0f);
    EXPECT_EQ(882u, line->getDelayLength());
    EXPECT_FLOAT_EQ(0.0f, stack->getSessionBaseDelayMs());
    EXPECT_NE(logs.take().find("Group.setSessionBaseDelayMs, delay in samp: 882"), std::string::npos);
}

TEST_F(GroupRenderTest, MidiClipSwapKeepsTheOldClipUnlessExported)
{
    makeStack();
    engine.bind();
    MidiClip* first = MidiClip::create(engine.mm, 4);
    stack->getCurrentPresetDetail()->setMidiClip(first);
    // Swapped in while the old one is free: the module records into the old one.
    MidiClip* finished = MidiClip::create(engine.mm, 4);
    MidiClip* next = stack->swapMidiClip(finished);
    EXPECT_EQ(first, next);
    EXPECT_EQ(finished, stack->getCurrentPresetDetail()->getMidiClip());
    EXPECT_EQ(2, stack->getCurrentPresetDetail()->getPlayState());
    // Out for export: the module gets a new empty clip, the exported one stays whole.
    MidiClip* exported = stack->extractMidiClipForPresetWRetain();
    ASSERT_EQ(finished, exported);
    EXPECT_EQ(uint32_t(Clip::kExporting), exported->getState());
    EXPECT_FLOAT_EQ(4.0f, exported->getLengthBeats());
    MidiClip* third = MidiClip::create(engine.mm, 4);
    stack->swapMidiClip(third, out());
    ASSERT_NE(nullptr, out()->getMidiClip());
    EXPECT_NE(exported, out()->getMidiClip());
    EXPECT_EQ(Group::kEmptyClipCapacity, out()->getMidiClip()->getCapacity());
    EXPECT_EQ(0u, out()->getMidiClip()->getNumItems());
    exported->release();
}

TEST_F(GroupRenderTest, ArmingWithoutOutputModuleLogsAndKeepsTheFlag)
{
    Group* g = makeGroup("Bare");
    g->armAudioRecording(1);
    g->armMidiRecording(1);
    EXPECT_EQ(1, g->getAudioRecEnable());
    EXPECT_EQ(1, g->getMidiRecEnable());
    g->armMidiRecording(0);
    const std::string text = logs.take();
    EXPECT_NE(text.find("Group enableAudioRec, no group out mod!"), std::string::npos);
    EXPECT_NE(text.find("Group disableMidiRec, no group out mod!"), std::string::npos);
    EXPECT_EQ(0, g->getMidiRecEnable());
    ostrel_base::String* name = g->getRecName();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Bare-1", name->getChars());
    // Without a current preset there is no clip to swap or hand out.
    g->getPresetDetailList()->removeAll();
    EXPECT_EQ(nullptr, g->swapMidiClip(MidiClip::create(mm(), 4)));
    EXPECT_EQ(nullptr, g->extractMidiClipForPresetWRetain());
    const std::string later = logs.take();
    EXPECT_NE(later.find("Group::swapMidiClip, no preset detail!!"), std::string::npos);
    EXPECT_NE(later.find("NULL CLIP!"), std::string::npos);
}

// A clock for the arrangement: a module whose only port is a clock output (one beat, f64, per
// control frame), filled by the test as the master clock fills it.
ModuleMeta* makeClockMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, "Test Clock"));
    meta->setShortName(String::create(mm, "Clock"));
    meta->setRefStr(String::create(mm, "Ostl_TestClock"));
    StandardModule::addCommonParams(meta);
    meta->initPortMetaList(1);
    ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
    p->setName(String::create(mm, "Clock Out"));
    p->setType(ostrel_model::Port::kTypeClock);
    p->setDirection(ostrel_model::Port::kDirOutput);
    p->setIndex(0);
    p->setPortId(300);
    p->setNumChannels(1);
    meta->addPortMeta(p);
    meta->finalize();
    return meta;
}

// A session with its arrangement switch and master clock.
class ArrangeSession : public ostrel_model::ModuleSession,
                       public Group::RenderSession,
                       public ostrel_model::MasterClockSource {
public:
    void setChangedWithNotify() override {}
    bool isArrangementEnabled() override { return arrangement; }
    ostrel_base::String* getRecordingPath() override { return nullptr; }
    uint32_t getTakeNumber() override { return 0; }
    void updateAllTrackDelays() override {}
    int32_t groupIndexOf(ostrel_model::Group*) override { return 0; }
    int32_t countGroupsOfType(int32_t) override { return 1; }
    void updateSoloStatus() override {}
    ostrel_base::Entity* getMasterClock() override { return clock; }
    bool arrangement = true;
    ostrel_base::Entity* clock = nullptr;
};

TEST_F(GroupRenderTest, TimelineFollowsTheMasterClock)
{
    makeStack();
    engine.bind();
    TestModule* clock = TestModule::make(engine.mm, makeClockMeta(engine.mm), 0);
    clock->retain();
    clock->preProdSetup(ctx);
    ostrel_model::MediaBuffer* beats =
        clock->getPortBuffer(ctx, ostrel_model::Port::kTypeClock, ostrel_model::Port::kDirOutput, 0);
    ASSERT_NE(nullptr, beats);
    auto* b = static_cast<double*>(beats->getView());
    for (uint32_t i = 0; i < kRenderCtlFrames; ++i)
        b[i] = 4.0 + 0.01 * i;
    ArrangeSession session;
    session.clock = clock;
    stack->setSession(&session);
    stack->setProperty(Group::kPropArrangeMode, ostrel_base::Integer::create(engine.mm, 1), nullptr);
    ASSERT_TRUE(stack->isTimelineArrangementActive());

    // The clock rendered before this stack: its last beat.
    stack->render(ctx);
    EXPECT_DOUBLE_EQ(4.15, stack->getTimeline()->getPlayTime());
    // Second in this stack it still holds the previous cycle: one cycle further on.
    stack->addModule(clock, 1);
    stack->render(ctx);
    EXPECT_NEAR(2.0 * 0.15 + 4.01, stack->getTimeline()->getPlayTime(), 1e-12);
    // Arrangement off, or the transport stopped: the timeline stays.
    for (bool arrangementOn : {false, true}) {
        session.arrangement = arrangementOn;
        ctx->beginSession(arrangementOn ? 0 : 1, 120.0f, 0.0, 4);
        b[kRenderCtlFrames - 1] = 9.0;
        stack->render(ctx);
        EXPECT_NEAR(4.31, stack->getTimeline()->getPlayTime(), 1e-12) << arrangementOn;
    }
    stack->deleteModule(clock->getEntityId(), 0);
    stack->setSession(nullptr);
    clock->release();
}

TEST_F(GroupRenderTest, PlaylistAdvancesByTheAutomationClock)
{
    makeStack();
    engine.bind();
    stack->setProperty(Group::kPropArrangeMode, ostrel_base::Integer::create(engine.mm, Group::kPlaylistArrangeMode),
                       nullptr);
    auto* clock = ostrel_model::MediaBuffer::create(engine.mm, ostrel_model::Port::kTypeClock, sizeof(double),
                                                    kRenderCtlFrames);
    auto* b = static_cast<double*>(clock->getView());
    for (uint32_t i = 0; i < kRenderCtlFrames; ++i)
        b[i] = 1.0 + i / double(kRenderCtlFrames);
    ctx->setRtaClockBuffer(clock);
    stack->render(ctx);
    EXPECT_NEAR(b[kRenderCtlFrames - 1], stack->getPlaylistTime(), 1e-6);
    // No time passed: nothing to advance.
    stack->render(ctx);
    EXPECT_NEAR(b[kRenderCtlFrames - 1], stack->getPlaylistTime(), 1e-6);
    ctx->setRtaClockBuffer(nullptr);
}

TEST_F(GroupRenderTest, PendingChangesApplyAtTheFrame)
{
    makeStack();
    engine.bind();
    ArrangeSession session;
    stack->setSession(&session);
    stack->setProperty(Group::kPropArrangeMode, ostrel_base::Integer::create(engine.mm, 1), nullptr);
    stack->setPreset(1);
    // A forced switch to the current preset, the preset's end, and the track enable of a
    // timeline block, all at frame 3.
    stack->setPendingTrackEnable(1);
    stack->setForcePresetSwitch(1);
    stack->setPendingPresetEnd(1);
    const uint32_t resetsBefore = probeA->resets;
    probeA->trackCount = 0;
    stack->setPresetAtOffset(1, 3);
    clearLogs();
    {
        ostrel_test::AllocCounter counter;
        stack->render(ctx);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    EXPECT_EQ(2u, probeA->partCount);
    EXPECT_EQ(-1, stack->getPendingTrackEnable());
    EXPECT_EQ(-1, stack->getPendingFrame());
    // Track enabled by the block, then every track off for the preset that starts.
    ASSERT_EQ(2u, probeA->trackCount);
    EXPECT_EQ(1u, probeA->trackLog[0]);
    EXPECT_EQ(0u, probeA->trackLog[1]);
    // Reset by the switch (reset on preset change) and once more by the preset's end.
    EXPECT_EQ(resetsBefore + 2, probeA->resets);

    // The clock stack is never reset at a preset's end.
    stack->setGroupType(Group::kClockGroup);
    stack->setPendingPresetEnd(1);
    stack->setPresetAtOffset(1, 3);
    const uint32_t clockResets = probeA->resets;
    stack->render(ctx);
    EXPECT_EQ(clockResets, probeA->resets);
    stack->setSession(nullptr);
}

TEST_F(GroupRenderTest, FirstRenderRunsOnce)
{
    makeStack();
    engine.bind();
    stack->getTimeline()->setPlayTime(7.0);
    stack->setForcePresetSwitch(1);
    stack->startFirstRender();
    EXPECT_EQ(1, stack->getFirstRenderDone());
    EXPECT_DOUBLE_EQ(0.0, stack->getTimeline()->getPlayTime());
    EXPECT_EQ(-1, stack->getPendingFrame());
    stack->getTimeline()->setPlayTime(7.0);
    stack->startFirstRender();
    EXPECT_DOUBLE_EQ(7.0, stack->getTimeline()->getPlayTime());
}

// A session that answers what recording and track delay ask of it.
class RecordingSession : public ostrel_model::ModuleSession, public Group::RenderSession {
public:
    void setChangedWithNotify() override {}
    bool isArrangementEnabled() override { return false; }
    ostrel_base::String* getRecordingPath() override { return path; }
    uint32_t getTakeNumber() override { return 3; }
    void updateAllTrackDelays() override { ++delayUpdates; }
    int32_t groupIndexOf(ostrel_model::Group*) override { return 0; }
    int32_t countGroupsOfType(int32_t) override { return 1; }
    void updateSoloStatus() override {}
    ostrel_base::String* path = nullptr;
    int delayUpdates = 0;
};

TEST_F(GroupRenderTest, ArmedRecordingFollowsTheTransport)
{
    makeStack();
    engine.bind();
    RecordingSession session;
    session.path = String::create(engine.mm, "/tmp/project");
    stack->setSession(&session);
    using ostrel_model::Port;
    Port* audio = out()->getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    Port* midi = out()->getPort(Port::kTypeMidi, Port::kDirOutput, 0);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, midi);

    // Armed while the transport runs but the track is not record-enabled: target only.
    ctx->setTrackRecState(0);
    stack->armAudioRecording(1);
    EXPECT_NE(nullptr, audio->getRecordTarget());
    EXPECT_EQ(0u, audio->isRecording());
    ctx->setTrackRecState(1);
    stack->transportChanged(Group::kClockStartEvent);
    EXPECT_EQ(1u, audio->isRecording());
    stack->transportChanged(Group::kClockStopEvent);
    EXPECT_EQ(0u, audio->isRecording());
    stack->armAudioRecording(0);
    EXPECT_EQ(nullptr, audio->getRecordTarget());

    // MIDI armed while running starts at once; disarmed while running stops.
    stack->armMidiRecording(1);
    EXPECT_EQ(1u, midi->isRecording());
    stack->armMidiRecording(0);
    EXPECT_EQ(0u, midi->isRecording());
    EXPECT_EQ(nullptr, midi->getRecordTarget());
    EXPECT_NE(logs.take().find("Group.setMidiRecEnable, stop midi rec at beat"), std::string::npos);

    // In a session a new user delay makes the session recompute every group.
    stack->setUserTrackDelayMs(5.0f);
    EXPECT_EQ(1, session.delayUpdates);
    stack->setSession(nullptr);
}

// --- control-surface records ---

class SelectionManager : public FakeRemoteManager {
public:
    static SelectionManager* make(MemoryManager* mm, uint16_t number, uint32_t pageSize)
    {
        auto* m = Object::construct<SelectionManager>(mm);
        m->initWithId(0, kEntityType, number);
        m->pageSize = pageSize;
        return m;
    }
    void selectionChanged(uint32_t hasIndex, int32_t moduleIndex) override
    {
        if (hasIndex)
            selections.push_back(moduleIndex);
    }
    std::vector<int32_t> selections;
};

class GroupRemoteTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        g = makeGroup("Stack");
        for (const char* name : {"A", "B", "C", "D"})
            addProbe(g, name);
        manager = SelectionManager::make(mm(), 3, 12);
        manager->retain();
    }
    void TearDown() override
    {
        manager->release();
        GroupTest::TearDown();
    }
    std::string selectedName()
    {
        ostrel_model::Module* m = g->getSelectedModule(manager);
        return m && m->getName() ? m->getName()->getChars() : "-";
    }
    Group* g = nullptr;
    SelectionManager* manager = nullptr;
};

TEST_F(GroupRemoteTest, RecordIsMadeOnceWithThePageSize)
{
    ostrel_model::GroupRemoteInfo* info = g->createGroupRemoteInfo(manager);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(12u, info->getPageSize());
    EXPECT_EQ(0, info->getModuleIndex());
    EXPECT_EQ(info, g->createGroupRemoteInfo(manager));
    EXPECT_EQ(info, g->getGroupRemoteInfo(manager));
    ostrel_model::GroupRemoteInfo* loose = g->newGroupRemoteInfo(manager);
    EXPECT_NE(info, loose);
    EXPECT_EQ(info, g->getGroupRemoteInfo(manager));
    g->setRemoteValue(manager, 77);
    EXPECT_EQ(77, info->getRemoteValue());
}

TEST_F(GroupRemoteTest, SelectionMovesWithinTheModuleList)
{
    EXPECT_EQ("A", selectedName());
    EXPECT_EQ(nullptr, g->selectPrevModule(manager));
    EXPECT_EQ("B", std::string(g->selectNextModule(manager)->getName()->getChars()));
    EXPECT_EQ("C", std::string(g->selectNextModule(manager)->getName()->getChars()));
    EXPECT_EQ("D", std::string(g->selectNextModule(manager)->getName()->getChars()));
    EXPECT_EQ(nullptr, g->selectNextModule(manager));
    EXPECT_EQ("D", selectedName());
    EXPECT_EQ("C", std::string(g->selectPrevModule(manager)->getName()->getChars()));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 2}), manager->selections);
}

TEST_F(GroupRemoteTest, SelectionByValue)
{
    // (scaled, value) -> selected name after the call, and whether a module came back.
    const struct {
        uint32_t scaled;
        float value;
        const char* selected;
        bool moved;
    } cases[] = {
        {1, 1.0f, "D", true},   {1, 1.0f, "D", false}, {1, 0.5f, "C", true}, // round(3 x 0.5) = 2
        {1, 0.0f, "A", true},   {0, 2.0f, "C", true},  {0, 2.7f, "C", false},
        {0, 9.0f, "C", false},  {0, -1.0f, "C", false}, {1, 1.0e9f, "C", false},
    };
    for (const auto& c : cases) {
        ostrel_model::Module* m = g->selectModuleByValue(manager, c.scaled, c.value);
        EXPECT_EQ(c.moved, m != nullptr) << c.scaled << " " << c.value;
        EXPECT_EQ(c.selected, selectedName()) << c.scaled << " " << c.value;
    }
}

} // namespace
} // namespace ostrel_model_test
