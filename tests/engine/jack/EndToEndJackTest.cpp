// The whole application without its windows, on a real JACK server: the start-up as `main` runs
// it (the machine's audio devices, the engine's bootstrap hooks, MIDI on), then what a user does
// from the interface domain: a new project, which the engine renders in JACK's process callback;
// save it, close it, open it again, and the project that comes back is the one that was saved
// and renders again. Preferences and support files go to a home folder of the test's own.
#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/MemoryManager.h"
#include "base/MemoryPool2.h"
#include "base/MemoryReserve.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_model::AppEngine;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;
using ostrel_model::Dispatcher;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::ParamMeta;
using ostrel_model::Session;
using ostrel_model::StandardModule;

constexpr uint32_t kJackDeviceId = 1;
constexpr uint32_t kSaveReply = 1039; // the engine's 1038, answered by the AU helper on the way
constexpr int kStepTimeoutMs = 20000;
// Cycles that must pass with the session in place before it counts as rendering.
constexpr uint64_t kRenderCycles = 20;
constexpr uint32_t kParamsPerModule = 6;
// The stack output's mute (integer), output and input volumes (floats), set away from their
// defaults before the save so that the values read back are the saved ones, not defaults.
struct ParamEdit {
    uint32_t id;
    ostrel_base::ParamValue value;
};
const ParamEdit kStackOutputEdits[] = {{58, ostrel_base::ParamValue::fromInt(1)},
                                       {437, ostrel_base::ParamValue::fromFloat(42.5f)},
                                       {213, ostrel_base::ParamValue::fromFloat(0.5f)}};
constexpr const char* kStackOutputName = "Stack Output";

std::string text(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "(none)";
}

// A few stored values of the module, by parameter id, as the module reports them.
void describeParams(std::ostringstream& out, Module* module)
{
    auto* standard = dynamic_cast<StandardModule*>(module);
    ostrel_model::ModuleMeta* meta = standard ? standard->getModuleMeta() : nullptr;
    uint32_t shown = 0;
    for (uint32_t i = 0; meta && i < meta->getParamCount() && shown < kParamsPerModule; ++i) {
        ParamMeta* p = meta->getParamMetaAt(i);
        if (!p || p->getOffset() < 0 || (p->getFlags() & (ParamMeta::kFlagStatus | ParamMeta::kFlagDisplay)))
            continue;
        if (p->getValueType() == ParamMeta::kValueFloat)
            out << " p" << p->getParamId() << "=" << standard->getFloatParam(p->getParamId());
        else if (p->getValueType() == ParamMeta::kValueInt)
            out << " p" << p->getParamId() << "=" << standard->getIntParam(p->getParamId());
        else
            continue;
        ++shown;
    }
}

// The project as text: groups with their type and preset count, and each module's name, type,
// preset count and a few parameter values. Two projects are the same when their texts are.
// Read from the test thread while the engine renders: only what no cycle changes while no
// edit is under way.
std::string describe(Session* session)
{
    std::ostringstream out;
    out << "session " << text(session->getName()) << " groups " << session->getNumGroups() << "\n";
    for (uint32_t g = 0; g < session->getNumGroups(); ++g) {
        Group* group = session->getGroupAt(g);
        out << " group " << text(group->getName()) << " type " << group->getGroupType() << " presets "
            << group->getNumPresets() << "\n";
        for (uint32_t m = 0; m < group->getNumModules(); ++m) {
            Module* module = group->getModuleAt(m);
            auto* standard = dynamic_cast<StandardModule*>(module);
            out << "  module " << text(module->getName()) << " [" << text(module->getRefStr()) << "] presets "
                << (standard ? standard->getNumPresets() : 0u);
            describeParams(out, module);
            out << "\n";
        }
    }
    return out.str();
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

class EndToEndJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    String* str(MemoryManager* mm, const std::string& s) { return String::create(mm, s.c_str()); }

    // A new project from the interface; its id once the engine has it set up and renders it
    // (0.0.0.0 after a failed assertion).
    EntityId newProject(const char* name)
    {
        Session* session = newRenderedProject(name, kRenderCycles);
        return session ? session->getEntityId() : EntityId{};
    }
    void save(const EntityId& session, const std::string& path)
    {
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            return ModelEditCommand::create1006(mm, ui, hub, str(mm, path), session, 0);
        });
    }

    // The engine's stack output holds every value of kStackOutputEdits.
    bool stackOutputHasEdits()
    {
        Session* session = engine->getFirstSession();
        Group* stack = session && session->getNumGroups() ? session->getGroupAt(session->getNumGroups() - 1) : nullptr;
        Module* module = stack && stack->getNumModules() ? stack->getModuleAt(stack->getNumModules() - 1) : nullptr;
        if (!module || text(module->getName()) != kStackOutputName)
            return false;
        for (const ParamEdit& edit : kStackOutputEdits) {
            const bool same = edit.value.isFloat() ? module->getFloatParam(edit.id) == edit.value.getFloat()
                                                   : module->getIntParam(edit.id) == edit.value.getInt();
            if (!same)
                return false;
        }
        return true;
    }


};

TEST_F(EndToEndJackTest, NewProjectIsSavedClosedOpenedAgainAndRendersAsItWas)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    EXPECT_EQ(engine->getUnit()->deviceId(), kJackDeviceId) << "the engine is not on JACK";

    const EntityId firstId = newProject("Round Trip");
    ASSERT_FALSE(firstId == EntityId{});

    // A few values changed from the interface, straight to the module in the engine.
    const EntityId output = inbox.lastModuleNamed(kStackOutputName);
    ASSERT_FALSE(output == EntityId{});
    for (const ParamEdit& edit : kStackOutputEdits)
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return ostrel_event::ParamChangeCommand::create(mm, ui, output, edit.id, 0, edit.value, 0);
        });
    ASSERT_TRUE(pumpUntil([&] { return stackOutputHasEdits(); })) << describe(engine->getFirstSession());
    const std::string saved = describe(engine->getFirstSession());

    // Save: the file is on disk and the interface hears of it.
    const std::string path = home.path() + "/Round Trip.zprj";
    save(firstId, path);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kSaveReply) >= 1; })) << logs.take();
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(engine->getSavingSession(), nullptr);

    // Close: the engine has no session; it keeps running.
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, firstId, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();
    EXPECT_EQ(engine->getFirstSession(), nullptr);
    const uint64_t closedAt = cycles();
    ASSERT_TRUE(pumpUntil([&] { return cycles() > closedAt + kRenderCycles; }));

    // Open it again: the project that arrives is the one saved, and it renders.
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, str(mm, path), 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(ModelEditedMessage::kAddSessionDone) >= 2; })) << logs.take();
    const ostrel_test::ModelEditInbox::Entry* added = inbox.lastAddedSession();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, "Round Trip");
    ASSERT_EQ(engineSessions(), 1u);
    ASSERT_TRUE(rendersSession(added->modelId, kRenderCycles)) << logs.take();
    EXPECT_EQ(describe(engine->getFirstSession()), saved);
    EXPECT_TRUE(stackOutputHasEdits());
    EXPECT_EQ(engine->getUnit()->deviceId(), kJackDeviceId);

    boot->shutdown();
    EXPECT_EQ(boot->getDispatcher(), nullptr);
    EXPECT_EQ(boot->getEngine(), nullptr);
}

// The engine's pools up to the size made with the manager: blocks carved from the reserve
// and chunks in all (atomic counters, read while the engine renders).
struct PoolCounts {
    uint64_t reserveBlocks = 0;
    uint64_t chunks = 0;
};

PoolCounts poolCounts(ostrel_base::MemoryManager* mm)
{
    PoolCounts counts;
    for (uint32_t size = 16; size <= ostrel_base::MemoryManager::kEarlyPoolLimit; size += 16) {
        ostrel_base::MemoryPool2* pool = mm->poolForSize(size);
        counts.reserveBlocks += pool->getReserveBlocks();
        counts.chunks += pool->getNumChunks();
    }
    return counts;
}

// Projects arriving while the engine renders in JACK's callback: the memory they need was made
// before each hand-over, off the render thread, so the render cycle never carves anything from
// its reserve and nothing is reported about it; the set-up's pools grew instead.
TEST_F(EndToEndJackTest, ProjectsArrivingWhileTheEngineRendersTakeNothingFromItsReserve)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), kJackDeviceId);
    ostrel_base::MemoryManager* mm = engine->getMemoryManager();
    const uint64_t started = cycles();
    ASSERT_TRUE(pumpUntil([&] { return cycles() > started + kRenderCycles; })) << "the engine does not render";
    const PoolCounts before = poolCounts(mm);
    EXPECT_EQ(before.reserveBlocks, 0u);

    const EntityId first = newProject("Arrival One");
    ASSERT_FALSE(first == EntityId{});
    sendFromInterface([&](MemoryManager* m, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(m, ui, hub, first, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();
    ASSERT_FALSE(newProject("Arrival Two") == EntityId{});
    // Long enough for meters, auto-save ticks and a few service steps.
    const uint64_t arrived = cycles();
    ASSERT_TRUE(pumpUntil([&] { return cycles() > arrived + 4 * kRenderCycles; }));

    const PoolCounts after = poolCounts(mm);
    EXPECT_EQ(after.reserveBlocks, 0u);
    // The preview player's voices, built at the engine's start, grew the pools already: the
    // projects may fit in what is there, but never shrink it.
    EXPECT_GE(after.chunks, before.chunks) << "the set-up of the projects made chunks of their own";
    EXPECT_EQ(mm->getReserve()->getTakes(), 0u);
    EXPECT_EQ(mm->getReserve()->getFailures(), 0u);
    EXPECT_EQ(logs.take().find("from the reserve"), std::string::npos);
}

// Neither a failed save nor a project that cannot be read takes the running project away: the
// user is told, the interface hears no save, and the engine goes on playing what it had and can
// still save it.
TEST_F(EndToEndJackTest, FailedSaveAndUnreadableProjectAreToldAndTheEngineGoesOn)
{
    const EntityId id = newProject("Kept");
    ASSERT_FALSE(id == EntityId{});

    const std::string nowhere = home.path() + "/no such folder/Kept.zprj";
    save(id, nowhere);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(Domain::kUserErrorEvent) >= 1; })) << logs.take();
    // The failed save has come back to the engine: its hold on the session is gone.
    ASSERT_TRUE(pumpUntil([&] { return engine->getSavingSession() == nullptr; }));
    EXPECT_EQ(inbox.count(kSaveReply), 0u);
    EXPECT_FALSE(fileExists(nowhere));
    EXPECT_NE(logs.take().find("could not save your project to " + nowhere), std::string::npos);
    EXPECT_TRUE(rendersSession(id, kRenderCycles));

    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, str(mm, home.path() + "/missing.zprj"), 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(Domain::kUserErrorEvent) >= 2; })) << logs.take();
    EXPECT_NE(logs.take().find("The project \"missing.zprj\" was not found: there is no file at " + home.path() +
                               "/missing.zprj."),
              std::string::npos);
    EXPECT_EQ(engineSessions(), 1u);
    EXPECT_TRUE(rendersSession(id, kRenderCycles));

    const std::string good = home.path() + "/Kept.zprj";
    save(id, good);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kSaveReply) >= 1; })) << logs.take();
    EXPECT_TRUE(fileExists(good));
}


// A module inserted from the interface, as the rack inserts it: the engine tells the stack's
// subscribers that the model changed (1036, on which the stack's view lays out again), and
// the start-up's path through the engine logs no error and registers no definition twice.
TEST_F(EndToEndJackTest, AnInsertedModuleTellsTheStacksSubscribersAndLogsNoComplaint)
{
    ASSERT_FALSE(newProject("Insert") == EntityId{});
    Session* session = engine->getFirstSession();
    Group* stack = session->getGroupAt(session->getNumGroups() - 1);
    const EntityId stackId = stack->getEntityId();
    const uint32_t modules = stack->getNumModules();
    Domain* ui = boot->getInterface();
    Domain::setCurrentDomain(ui);
    ui->subscribeToEventType(ui->getEntityId(), stackId, AppEngine::kEvModelUpdateDone);
    ui->sendAllOutbound();
    // The subscription reaches the engine before the insert does: both travel the one queue.
    logs.take();
    const size_t heard = inbox.count(AppEngine::kEvModelUpdateDone);

    sendFromInterface([&](MemoryManager* mm, const EntityId& from, const EntityId& hub) {
        return ModelEditCommand::create1201(mm, from, hub, str(mm, "Ostl_DualLfo"), stackId, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(AppEngine::kEvModelUpdateDone) > heard; })) << logs.take();
    EXPECT_EQ(stack->getNumModules(), modules + 1);
    const std::string text = logs.take();
    EXPECT_EQ(text.find("Should Be Called From Engine"), std::string::npos) << text;
    EXPECT_EQ(text.find("existing modMeta"), std::string::npos) << text;
}


// Whether a stack of the session holds a module of type `ref`.
bool holdsModuleOf(Session* session, const std::string& ref)
{
    for (uint32_t g = 0; session && g < session->getNumGroups(); ++g)
        for (uint32_t m = 0; m < session->getGroupAt(g)->getNumModules(); ++m)
            if (text(session->getGroupAt(g)->getModuleAt(m)->getRefStr()) == ref)
                return true;
    return false;
}

// The application with Debian's LV2 plug-ins on its search path.
class PluginEndToEndJackTest : public EndToEndJackTest {
protected:
    void SetUp() override
    {
        struct stat st {};
        if (::stat("/usr/lib/lv2", &st) != 0)
            GTEST_SKIP() << "no LV2 plug-ins installed (/usr/lib/lv2)";
        setenv("LV2_PATH", "/usr/lib/lv2", 1);
        EndToEndJackTest::SetUp();
    }
    void TearDown() override
    {
        EndToEndJackTest::TearDown();
        unsetenv("LV2_PATH");
    }
};

// A plug-in's definition gains its unit's parameters once the unit is open, and is registered
// and delivered again, on the insert and again on opening a project that holds it: that is an
// update of the type, not two definitions claiming it, and nobody warns about it.
TEST_F(PluginEndToEndJackTest, APluginInsertedAndItsProjectOpenedAgainWarnOfNoSecondDefinition)
{
    const EntityId sessionId = newProject("Plugged");
    ASSERT_FALSE(sessionId == EntityId{});
    ArrayList* effects = boot->getDispatcher()->getAuEffectMetas();
    ASSERT_TRUE(effects && effects->size() > 0) << "swh-lv2 and x42-plugins hold effects";
    auto* unit = ostrel_model::AudioUnitMeta::cast(effects->get(0));
    ASSERT_TRUE(unit && unit->refString());
    const std::string ref = unit->refString()->getChars();
    Session* session = engine->getFirstSession();
    Group* stack = session->getGroupAt(session->getNumGroups() - 1);
    const uint32_t modules = stack->getNumModules();
    logs.take();
    sendFromInterface([&](MemoryManager* mm, const EntityId& from, const EntityId& hub) {
        ModelEditCommand* insert = ModelEditCommand::create1201(mm, from, hub, str(mm, ref), stack->getEntityId(), 0);
        insert->setFlags(Dispatcher::kChosenIoConfigFlag);
        return insert;
    });
    ASSERT_TRUE(pumpUntil([&] { return stack->getNumModules() > modules; })) << logs.take();
    std::string text = logs.take();
    EXPECT_TRUE(holdsModuleOf(engine->getFirstSession(), ref));
    EXPECT_EQ(text.find("existing modMeta"), std::string::npos) << text;

    const std::string path = home.path() + "/Plugged.zprj";
    save(sessionId, path);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kSaveReply) >= 1; })) << logs.take();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, sessionId, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();
    logs.take();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, str(mm, path), 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(ModelEditedMessage::kAddSessionDone) >= 2; })) << logs.take();
    ASSERT_EQ(engineSessions(), 1u);
    text = logs.take();
    EXPECT_TRUE(holdsModuleOf(engine->getFirstSession(), ref)) << "the project came back without its plug-in";
    EXPECT_EQ(text.find("existing modMeta"), std::string::npos) << text;
}

} // namespace
} // namespace ostrel_engine_test
