// A project saved on one thread while another renders it with automation playing: every
// saved file reads back whole, with each automated value one the automation can produce (no
// torn state), the render thread never waits and takes nothing from the heap, and playback
// catches up once the save has returned. Also runs under ThreadSanitizer.

#include "model/session/GroupFixture.h"

#include "base/Integer.h"
#include "base/TextObjectInputStream.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Preset.h"
#include "model/framework/RtaEventTrack.h"
#include "model/framework/SaveGuard.h"
#include "model/session/Clip.h"
#include "model/session/GroupIn.h"
#include "model/session/PresetDetail.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace ostrel_model_test {
namespace {

using ostrel_base::String;
using ostrel_model::RenderContext;
using ostrel_model::SaveGuard;
using ostrel_model::Session;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;

// The engine's automation clock: one beat for the whole cycle.
class StepClock : public ostrel_model::MediaBuffer {
public:
    static StepClock* make(ostrel_base::MemoryManager* mm)
    {
        auto* c = Object::construct<StepClock>(mm);
        c->initBuffer(1, 4, sizeof(double), 1, true);
        return c;
    }
    void setBeat(double b) { *static_cast<double*>(getData()) = b; }
    double getBeat() const { return *static_cast<const double*>(getData()); }
};

constexpr float kLow = 0.25f;
constexpr float kHigh = 0.75f;
constexpr uint32_t kRecordedMoves = 60;

class SaveWhileRenderingTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            d->domain->registerModuleMeta(GroupIn::createModuleMeta(d->mm));
            d->domain->registerModuleMeta(GroupOut::createModuleMeta(d->mm));
            d->domain->setLogLevel(ostrel_base::kLogError);
        }
        engine.bind();
        session = Session::create(engine.mm, String::create(engine.mm, "Live"));
        session->retain();
        Group* g = Group::create(engine.mm, String::create(engine.mm, "Keys"));
        g->addModule(frameModule<GroupIn>(GroupIn::kRefStr), -1);
        module = TestModule::make(engine.mm, engineMeta(), 0);
        g->addModule(module, -1);
        g->addModule(frameModule<GroupOut>(GroupOut::kRefStr), -1);
        session->insertGroup(g, -1);
        // A two-beat loop of automation on the level: low for the first beat, high for the second.
        ostrel_model::Preset* preset = module->getCurrPreset();
        preset->recordRtaParam(1, tp::kLevel, 0, ParamValue::fromFloat(kLow), 0.0, 0.0);
        preset->recordRtaParam(1, tp::kLevel, 0, ParamValue::fromFloat(kHigh), 1.0, 0.0);
        preset->getRtaTrack(tp::kLevel, 0)->endRecording(2.0f);
        ctx = RenderContext::create(engine.mm, nullptr, prefs);
        ctx->retain();
        // The automation reads the clock's last frame of the cycle: the cycle has frames.
        ctx->setupRates(48000.0, 8, 64, 8);
        ctx->setCycleFrames(64);
        clock = StepClock::make(engine.mm);
        clock->retain();
        ctx->setRtaClockBuffer(clock);
        ctx->setRtaPlayback(1);
        engine.domain->drainAutoreleasePool();
        disp.bind();
    }
    void TearDown() override
    {
        engine.bind();
        session->removeFromDomain();
        session->release();
        ctx->release();
        clock->release();
        engine.domain->drainAutoreleasePool();
        GroupTest::TearDown();
    }
    template <class T>
    T* frameModule(const char* ref)
    {
        T* m = Object::construct<T>(engine.mm);
        ModuleMeta* meta = lookup(engine, ref);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    // One render cycle of the automation: the clock moves a quarter beat and the track plays.
    void renderCycle()
    {
        clock->setBeat(clock->getBeat() + 0.25);
        ctx->setRtaTrackCount(0);
        module->playAutomation(ctx);
    }
    // The level of preset 0 of the first probe-like module in the saved file; NaN when the
    // file does not read back whole.
    float savedLevel(const std::string& path)
    {
        auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), String::create(mm(), path.c_str()));
        in->readVersion();
        Session* read = nullptr;
        while (Object* obj = in->readObject())
            if (auto* s = dynamic_cast<Session*>(obj))
                read = s;
        float level = std::nanf("");
        if (in->getError() == 0 && read && read->getNumGroups() == 1) {
            Group* g = read->getGroupAt(0);
            g->fileWasLoaded(mm());
            if (auto* m = dynamic_cast<StandardModule*>(g->getModuleAt(1)))
                level = m->getParamByIdForPreset(tp::kLevel, 0).getFloat();
        }
        if (read)
            read->removeFromDomain();
        disp.domain->drainAutoreleasePool();
        return level;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    Session* session = nullptr;
    TestModule* module = nullptr;
    RenderContext* ctx = nullptr;
    StepClock* clock = nullptr;
};

TEST_F(SaveWhileRenderingTest, EverySavedFileIsWholeAndRenderingNeverWaits)
{
    // The module notes its hook calls in a vector: room made now keeps the render thread off
    // the heap.
    module->calls.reserve(1 << 16);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> cycles{0};
    bool renderClean = true;
    std::string renderCounts;
    engine.bind();
    Group* g = session->getGroupAt(0);
    // The preset holds a clip from here on; `capture` is what the output module records into.
    ostrel_model::MidiClip* capture = g->swapMidiClip(ostrel_model::MidiClip::create(engine.mm, 16));
    capture->retain();
    // The recorded moves' values are taken from the engine's pool: its blocks are there before
    // the render thread records, as the dispatcher's top-up leaves them (how much the set-up
    // happened to leave in that size class is no guarantee).
    for (uint32_t i = 0; i < kRecordedMoves + 8; ++i)
        ostrel_base::Integer::create(engine.mm, int32_t(i));
    engine.domain->drainAutoreleasePool();
    disp.bind();
    std::thread render([&] {
        engine.bind();
        renderCycle(); // the first cycle sets the track's position up
        ostrel_test::AllocCounter counter;
        uint32_t n = 0;
        while (!stop.load(std::memory_order_acquire)) {
            renderCycle();
            // Clip capture: a finished clip handed to the preset every eighth cycle, recording
            // going on into what comes back.
            if (n % 8 == 7) {
                ostrel_model::MidiClip* next = g->swapMidiClip(capture);
                next->retain();
                capture->release();
                capture = next;
            }
            // Automation recording of a second parameter: one move every fourth cycle, as many
            // as a new track holds without growing.
            if (++n % 4 == 0 && n / 4 <= kRecordedMoves)
                module->getCurrPreset()->recordRtaParam(5, tp::kCount, 0, ParamValue::fromInt(int32_t(n % 128)),
                                                        double(n) * 0.01, 0.0);
            engine.domain->drainAutoreleasePool();
            cycles.fetch_add(1, std::memory_order_release);
            // An audio buffer's worth of waiting between cycles, as a device would pace them.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        renderClean = counter.clean();
        renderCounts = counter.counts().describe();
        ostrel_base::Domain::setCurrentDomain(nullptr);
    });

    const std::string path = dir.file("Live.zmp");
    while (cycles.load(std::memory_order_acquire) == 0)
        std::this_thread::yield();
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(1, session->saveSession(disp.domain, String::create(mm(), path.c_str()), i % 3 == 2 ? 1 : 0))
            << i;
        if (i % 3 == 2)
            continue; // the auto-save leaves only its zip
        const float level = savedLevel(path);
        EXPECT_TRUE(level == kLow || level == kHigh) << "save " << i << " read level " << level;
    }
    // Playback goes on after the saves: the render thread keeps moving the level (and makes
    // its last recorded moves).
    const uint32_t before = cycles.load();
    while (cycles.load() < std::max(before + 64, 4 * kRecordedMoves + 8))
        std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    render.join();
    engine.bind();
    g->applyHeldClipSwaps();
    EXPECT_EQ(0u, g->heldClipSwaps);
    capture->release();
    engine.domain->drainAutoreleasePool();
    disp.bind();
    EXPECT_GT(cycles.load(), 64u);
    // Every recorded move is in its track, held ones included.
    ostrel_model::RtaEventTrack* recorded = module->getCurrPreset()->getRtaTrack(tp::kCount, 0);
    ASSERT_NE(nullptr, recorded);
    EXPECT_EQ(kRecordedMoves, recorded->getNumEvents());
    EXPECT_FALSE(SaveGuard::isSaving());
    EXPECT_TRUE(renderClean) << renderCounts;
    const float live = module->getParamByIdForPreset(tp::kLevel, 0).getFloat();
    EXPECT_TRUE(live == kLow || live == kHigh) << live;
}

// A save held open defers the render-time writes; the first cycle after it applies them.
TEST_F(SaveWhileRenderingTest, WritesWaitForTheSaveAndFollowItAtOnce)
{
    engine.bind();
    renderCycle(); // beat 0.25: low
    ASSERT_FLOAT_EQ(kLow, module->getParamByIdForPreset(tp::kLevel, 0).getFloat());
    {
        SaveGuard::SaveScope saving;
        clock->setBeat(1.25);
        ctx->setRtaTrackCount(0);
        module->playAutomation(ctx);
        EXPECT_FLOAT_EQ(kLow, module->getParamByIdForPreset(tp::kLevel, 0).getFloat()) << "held while saving";
        SaveGuard::WriteScope write;
        EXPECT_FALSE(bool(write));
    }
    ctx->setRtaTrackCount(0);
    module->playAutomation(ctx);
    EXPECT_FLOAT_EQ(kHigh, module->getParamByIdForPreset(tp::kLevel, 0).getFloat()) << "applied after the save";
    disp.bind();
}

// A clip capture that finishes while a save runs keeps recording into a fresh clip; the
// finished one reaches its preset with the first render after the save.
TEST_F(SaveWhileRenderingTest, ClipSwapsWaitForTheSaveAndLandAfterIt)
{
    engine.bind();
    Group* g = session->getGroupAt(0);
    PresetDetail* preset = g->getCurrentPresetDetail();
    ASSERT_NE(nullptr, preset);
    ostrel_model::MidiClip* first = ostrel_model::MidiClip::create(engine.mm, 16);
    ostrel_model::MidiClip* second = ostrel_model::MidiClip::create(engine.mm, 16);
    ostrel_model::MidiClip* before = preset->getMidiClip();
    {
        SaveGuard::SaveScope saving;
        ostrel_model::MidiClip* next = g->swapMidiClip(first);
        EXPECT_NE(nullptr, next);
        EXPECT_NE(first, next);
        EXPECT_EQ(before, preset->getMidiClip()) << "the preset holds still while saving";
        g->swapMidiClip(second); // a later clip for the same preset replaces the held one
        EXPECT_EQ(before, preset->getMidiClip());
    }
    g->applyHeldClipSwaps();
    EXPECT_EQ(second, preset->getMidiClip());
    EXPECT_EQ(0u, g->heldClipSwaps);
    engine.domain->drainAutoreleasePool();
    disp.bind();
}

// Moves recorded while a save runs are held, in order, and land in their track with the first
// automation write after the save.
TEST_F(SaveWhileRenderingTest, RecordedMovesAreHeldDuringTheSaveAndNotLost)
{
    engine.bind();
    ostrel_model::Preset* preset = module->getCurrPreset();
    {
        SaveGuard::SaveScope saving;
        preset->recordRtaParam(3, tp::kCount, 0, ParamValue::fromInt(10), 4.0, 4.0);
        preset->recordRtaParam(3, tp::kCount, 0, ParamValue::fromInt(20), 4.5, 4.0);
        EXPECT_EQ(nullptr, preset->getRtaTrack(tp::kCount, 0)) << "nothing written while saving";
    }
    ctx->setRtaTrackCount(0);
    module->playAutomation(ctx);
    ostrel_model::RtaEventTrack* track = preset->getRtaTrack(tp::kCount, 0);
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(2u, track->getNumEvents());
    // (time, value) pairs, in the order recorded.
    EXPECT_EQ(ParamValue::fromInt(10), track->getEvents()->getValue(1));
    EXPECT_EQ(ParamValue::fromInt(20), track->getEvents()->getValue(3));
    disp.bind();
}

} // namespace
} // namespace ostrel_model_test
