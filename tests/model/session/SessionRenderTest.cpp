// The session's render pass and interface tick: the tick's cadence by buffer size, a group
// that is not ready stops the tick (and the tick's clock), which modules publish their
// pending changes (group 0, the current group, every stack-output module), and the MIDI
// meters published only when they hold something. The session lives in the engine domain
// with real groups of stack-input, test and stack-output modules; rendering is counted for
// heap calls and locks.

#include "model/session/GroupFixture.h"

#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MidiTracker.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::String;
using ostrel_model::RenderContext;
using ostrel_model::Session;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;

constexpr double kRate = 44100.0;
constexpr uint32_t kControlRate = 8;

// A probe that counts the buffers it rendered.
class CountingProbe : public ProbeModule {
public:
    static CountingProbe* make(MemoryManager* mm, ModuleMeta* meta)
    {
        auto* m = Object::construct<CountingProbe>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(String::create(mm, "Probe"));
        return m;
    }
    void render(RenderContext* context) override
    {
        ++renders;
        ProbeModule::render(context);
    }
    uint32_t renders = 0;
};

class SessionRenderTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        engine.bind();
        engine.domain->registerModuleMeta(GroupIn::createModuleMeta(engine.mm));
        engine.domain->registerModuleMeta(GroupOut::createModuleMeta(engine.mm));
        session = Session::create(engine.mm, String::create(engine.mm, "Song"));
        session->retain();
        listener = PropertyListener::make(engine.mm);
        listener->retain();
        ctx = RenderContext::create(engine.mm, nullptr, prefs);
        ctx->retain();
        engine.domain->drainAutoreleasePool();
    }
    void TearDown() override
    {
        engine.bind();
        session->removeFromDomain();
        session->release();
        listener->release();
        ctx->release();
        engine.domain->drainAutoreleasePool();
        GroupTest::TearDown();
    }

    void useBuffer(uint32_t frames)
    {
        ASSERT_TRUE(ctx->setupRates(kRate, kControlRate, frames, frames / kControlRate));
        ctx->setCycleFrames(frames);
        ctx->beginSession(1, 120.0f, 0.0, 4);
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
    // [in, probe, out] in the engine, appended to the session, ready to render.
    Group* stack(const char* name, int32_t type = Group::kStandardGroup)
    {
        Group* g = Group::create(engine.mm, String::create(engine.mm, name));
        g->setGroupType(type);
        g->addModule(frameModule<GroupIn>(GroupIn::kRefStr), -1);
        g->addModule(CountingProbe::make(engine.mm, engineMeta()), -1);
        g->addModule(frameModule<GroupOut>(GroupOut::kRefStr), -1);
        session->insertGroup(g, -1);
        g->setEngineContext(ctx);
        g->preProdSetup(ctx);
        for (uint32_t i = 0; i < g->getNumModules(); ++i)
            g->getModuleAt(i)->setProductionFlag(1);
        g->setProductionFlag(1);
        return g;
    }
    StandardModule* moduleAt(uint32_t group, uint32_t index)
    {
        return static_cast<StandardModule*>(session->getGroupAt(group)->getModuleAt(index));
    }
    // Every module has a change waiting and somebody listening for it.
    void queueEverywhere()
    {
        for (uint32_t g = 0; g < session->getNumGroups(); ++g)
            for (uint32_t i = 0; i < session->getGroupAt(g)->getNumModules(); ++i) {
                StandardModule* m = moduleAt(g, i);
                engine.domain->subscribeToProperty(listener->getEntityId(), m->getEntityId(),
                                                   StandardModule::kPropParamChanges);
                m->queueParamChange(StandardModule::kBypassParamId, 0, ParamValue::fromInt(0), 0);
            }
    }
    bool pending(uint32_t group, uint32_t index) { return moduleAt(group, index)->getPendingChanges()->size() > 0; }
    // Renders as many buffers as `ticked` holds, noting for each whether it ran the tick;
    // the vector is sized by the caller, so rendering adds nothing to the heap.
    void renderInto(std::vector<bool>& ticked)
    {
        for (size_t i = 0; i < ticked.size(); ++i) {
            session->render(ctx);
            ticked[i] = session->getTickElapsedMs() == 0.0f;
            engine.domain->drainAutoreleasePool();
        }
    }
    std::vector<bool> renderBuffers(int n)
    {
        std::vector<bool> ticked(size_t(n), false);
        renderInto(ticked);
        return ticked;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Session* session = nullptr;
    PropertyListener* listener = nullptr;
};

TEST_F(SessionRenderTest, TickCadenceFollowsTheRenderedTime)
{
    // 512 frames at 44100 Hz and control rate 8 are 11.6 ms: every third buffer reaches
    // 33 ms. 4096 frames are 92.9 ms: every buffer.
    const struct {
        uint32_t frames;
        std::vector<bool> ticks;
    } cases[] = {{512, {false, false, true, false, false, true}}, {4096, {true, true, true}}};
    for (const auto& c : cases) {
        engine.bind();
        useBuffer(c.frames);
        if (session->getNumGroups() == 0)
            stack("Clock", Group::kClockGroup);
        queueEverywhere();
        renderBuffers(1); // warm the pools
        while (session->getTickElapsedMs() != 0.0f)
            renderBuffers(1);
        std::vector<bool> ticks(c.ticks.size(), false);
        {
            ostrel_test::AllocCounter counter;
            renderInto(ticks);
            EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        }
        EXPECT_EQ(c.ticks, ticks) << c.frames;
    }
}

TEST_F(SessionRenderTest, WithoutGroupsTheTickRunsAndPublishesNothing)
{
    engine.bind();
    useBuffer(4096);
    for (uint32_t id : {Session::kPropAudioInMeters, Session::kPropAudioOutMeters, Session::kPropMidiInMeters,
                        Session::kPropMidiOutMeters})
        engine.domain->subscribeToProperty(listener->getEntityId(), session->getEntityId(), id);
    EXPECT_EQ(std::vector<bool>{true}, renderBuffers(1));
    EXPECT_TRUE(listener->ids.empty());
}

TEST_F(SessionRenderTest, AnUnreadyGroupStopsTheTickAndItsClock)
{
    engine.bind();
    useBuffer(4096);
    stack("Clock", Group::kClockGroup);
    Group* late = stack("Late");
    late->setProductionFlag(0);
    queueEverywhere();
    auto* probe = dynamic_cast<CountingProbe*>(late->getModuleAt(1));
    auto* ready = dynamic_cast<CountingProbe*>(session->getGroupAt(0)->getModuleAt(1));
    ASSERT_NE(nullptr, probe);
    renderBuffers(3);
    // Nothing published, no time counted, the unready group's modules untouched.
    EXPECT_FLOAT_EQ(0.0f, session->getTickElapsedMs());
    EXPECT_TRUE(pending(0, 1));
    EXPECT_EQ(0u, probe->renders);
    EXPECT_EQ(3u, ready->renders);
    // Ready again: the next buffer ticks.
    late->setProductionFlag(1);
    renderBuffers(1);
    EXPECT_FALSE(pending(0, 1));
}

TEST_F(SessionRenderTest, TickPublishesGroupZeroTheCurrentGroupAndEveryOutput)
{
    engine.bind();
    useBuffer(4096);
    stack("Clock", Group::kClockGroup);
    stack("A");
    stack("B");
    // Current index 1: group 0 and group 1 publish everything, group 2 only its output.
    // Beyond the list: only group 0 and the outputs.
    const struct {
        uint32_t current;
        bool groupA;
    } cases[] = {{1, true}, {9, false}, {0, false}};
    for (const auto& c : cases) {
        session->setCurrentGroupIndex(c.current);
        queueEverywhere();
        renderBuffers(1);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_FALSE(pending(0, i)) << c.current << " clock stack " << i;
        EXPECT_EQ(!c.groupA, pending(1, 0)) << c.current;
        EXPECT_EQ(!c.groupA, pending(1, 1)) << c.current;
        EXPECT_TRUE(pending(2, 1)) << c.current;
        EXPECT_FALSE(pending(1, 2)) << c.current;
        EXPECT_FALSE(pending(2, 2)) << c.current;
        // Clear what stayed queued for the next case.
        for (uint32_t g = 0; g < 3; ++g)
            session->getGroupAt(g)->interfaceTick();
    }
}

TEST_F(SessionRenderTest, MidiMetersArePublishedOnlyWithActivity)
{
    engine.bind();
    useBuffer(4096);
    Group* g = stack("A");
    for (uint32_t id : {Session::kPropMidiInMeters, Session::kPropMidiOutMeters})
        engine.domain->subscribeToProperty(listener->getEntityId(), session->getEntityId(), id);
    renderBuffers(1);
    EXPECT_TRUE(listener->ids.empty());

    auto* in = static_cast<GroupIn*>(g->getGroupIn());
    in->getMidiTracker()->trackEvent(ostrel_event::MidiEvent::createNoteOn(engine.mm, 0, 60.0f, 1.0f));
    renderBuffers(1);
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropMidiInMeters}, listener->ids);

    // Output activity publishes 3107, and the report is not used up by the question.
    listener->ids.clear();
    auto* out = static_cast<GroupOut*>(g->getGroupOut());
    out->getMidiTracker()->trackEvent(ostrel_event::MidiEvent::createNoteOn(engine.mm, 0, 62.0f, 1.0f));
    renderBuffers(1);
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropMidiOutMeters}, listener->ids);
}

} // namespace
} // namespace ostrel_model_test
