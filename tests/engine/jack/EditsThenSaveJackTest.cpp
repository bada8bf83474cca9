// Edits sent from the interface and a save sent at once after them: the engine takes a few
// events per connection and cycle, and the save (through the dispatcher) comes on another
// connection than the edits (straight from the interface). The saved file holds every edit,
// and once the project is closed and opened again from it no edit sent before reaches the
// reopened project, whose modules carry the same ids as the closed one's.
#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/DomainConnection.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sequencer/MonoNote.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

namespace ostrel_edits_save_test {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::ParamChangeCommand;
using ostrel_model::Group;
using ostrel_model::Session;
using ostrel_module::MonoNote;

constexpr uint32_t kEditsSaveReply = 1039; // the engine's 1038, answered by the AU helper on the way
constexpr uint32_t kEditsSteps = 16;
constexpr uint64_t kEditsLaterCycles = 300;

// The edited values: none is a step's default, and each has three decimals at most (a
// project file keeps no more).
float editedValue(uint32_t step) { return float(step % 7) + 1.0f; }
float editedGate(uint32_t step) { return float(step + 1) * 0.05f; }
float editedVelocity(uint32_t step) { return 0.3f + float(step) * 0.025f; }

std::string editsText(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "(none)";
}

class EditsThenSaveJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:

    MonoNote* engineMonoNote()
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g) {
            Group* group = session->getGroupAt(g);
            if (editsText(group->getName()) != "Stack 1")
                continue;
            for (uint32_t m = 0; m < group->getNumModules(); ++m)
                if (auto* mono = dynamic_cast<MonoNote*>(group->getModuleAt(m)))
                    return mono;
        }
        return nullptr;
    }

    // The session the engine took last, once it renders it.
    EntityId awaitAddedSession(size_t addedBefore)
    {
        EXPECT_TRUE(pumpUntil([&] { return inbox.count(ModelEditedMessage::kAddSessionDone) > addedBefore; }))
            << logs.take();
        const ostrel_test::ModelEditInbox::Entry* added = inbox.lastAddedSession();
        if (!added)
            return EntityId{};
        const EntityId id = added->modelId;
        const bool ready = pumpUntil([&] {
            Session* first = engine->getFirstSession();
            return first && first->getEntityId() == id && engine->isSessionReady(first);
        });
        EXPECT_TRUE(ready) << logs.take();
        return ready ? id : EntityId{};
    }

    // The module keeps a parameter as it keeps it, not always the float sent.
    static bool near(float got, float want) { return std::fabs(got - want) < 1.0e-4f; }
    // The steps that do not hold the edited values, one line each.
    static std::string differences(MonoNote* mono)
    {
        std::ostringstream out;
        out.precision(9);
        for (uint32_t i = 0; i < kEditsSteps; ++i) {
            const float value = mono->getIndexedFloatParam(MonoNote::kStepValue, i);
            const float gate = mono->getIndexedFloatParam(MonoNote::kGateLen, i);
            const float velocity = mono->getIndexedFloatParam(MonoNote::kVelocity, i);
            const int32_t mute = mono->getIndexedIntParam(MonoNote::kMuteStep, i);
            if (!near(value, editedValue(i)) || !near(gate, editedGate(i)) || !near(velocity, editedVelocity(i)) ||
                mute != 1)
                out << "step " << i << ": value " << value << " gate " << gate << " velocity " << velocity << " mute "
                    << mute << "\n";
        }
        return out.str();
    }
};

TEST_F(EditsThenSaveJackTest, EditsSentJustBeforeASaveAreSavedAndNoneReachesTheReopenedProject)
{
    const size_t addedBefore = inbox.count(ModelEditedMessage::kAddSessionDone);
    boot->openNewProject("Edits");
    const EntityId project = awaitAddedSession(addedBefore);
    ASSERT_FALSE(project == EntityId{});
    Session* session = engine->getFirstSession();
    Group* stack = nullptr;
    for (uint32_t g = 0; g < session->getNumGroups() && !stack; ++g)
        if (editsText(session->getGroupAt(g)->getName()) == "Stack 1")
            stack = session->getGroupAt(g);
    ASSERT_NE(stack, nullptr);
    const EntityId stackId = stack->getEntityId();

    // A MonoNote below the stack's input, from the module menu.
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        ModelEditCommand* cmd = ModelEditCommand::create1201(mm, ui, hub, String::create(mm, MonoNote::kRefStr), stackId, 0);
        cmd->setIndex(1);
        return cmd;
    });
    ASSERT_TRUE(pumpUntil([&] { return engineMonoNote() != nullptr; })) << logs.take();
    const EntityId mono = engineMonoNote()->getEntityId();
    ASSERT_NE(differences(engineMonoNote()), "") << "the MonoNote starts with the edited values";

    // 64 step edits, then at once save and close: no waiting in between.
    for (uint32_t i = 0; i < kEditsSteps; ++i) {
        setParam(mono, MonoNote::kStepValue, i, ParamValue::fromFloat(editedValue(i)));
        setParam(mono, MonoNote::kGateLen, i, ParamValue::fromFloat(editedGate(i)));
        setParam(mono, MonoNote::kVelocity, i, ParamValue::fromFloat(editedVelocity(i)));
        setParam(mono, MonoNote::kMuteStep, i, ParamValue::fromInt(1));
    }
    const std::string path = home.path() + "/Edits.zprj";
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
    });
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, project, 0);
    });
    // The dispatcher reads a project the moment it is asked to: the open waits for the file.
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kEditsSaveReply) >= 1; })) << logs.take();
    const size_t openedBefore = inbox.count(ModelEditedMessage::kAddSessionDone);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, String::create(mm, path.c_str()), 0);
    });
    const EntityId reopened = awaitAddedSession(openedBefore);
    ASSERT_FALSE(reopened == EntityId{});
    MonoNote* again = engineMonoNote();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(differences(again), "") << "the saved project lacks edits sent before the save";

    // Nothing sent before the close changes the reopened project later.
    const uint64_t from = cycles();
    ASSERT_TRUE(pumpUntil([&] { return cycles() >= from + kEditsLaterCycles; }));
    ASSERT_EQ(engineMonoNote(), again);
    EXPECT_EQ(differences(again), "") << "an edit reached the reopened project";
    const std::string log = logs.take();
    EXPECT_EQ(log.find("Missing entity for command"), std::string::npos) << log;
}

// More edits than the engine's queue from the interface holds, then at once save, close and
// open: the last edits still wait in the interface's own send list when the save goes to the
// dispatcher, and the open is sent before the save is written. The save holds every edit (what
// the interface sends the dispatcher waits behind them), and the open reads the file it wrote.
TEST_F(EditsThenSaveJackTest, EditsStillInTheInterfacesSendListAreSavedAndAnOpenAtOnceReadsThem)
{
    const size_t addedBefore = inbox.count(ModelEditedMessage::kAddSessionDone);
    boot->openNewProject("Backlog");
    const EntityId project = awaitAddedSession(addedBefore);
    ASSERT_FALSE(project == EntityId{});
    Session* session = engine->getFirstSession();
    Group* stack = nullptr;
    for (uint32_t g = 0; g < session->getNumGroups() && !stack; ++g)
        if (editsText(session->getGroupAt(g)->getName()) == "Stack 1")
            stack = session->getGroupAt(g);
    ASSERT_NE(stack, nullptr);
    const EntityId stackId = stack->getEntityId();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        ModelEditCommand* cmd = ModelEditCommand::create1201(mm, ui, hub, String::create(mm, MonoNote::kRefStr), stackId, 0);
        cmd->setIndex(1);
        return cmd;
    });
    ASSERT_TRUE(pumpUntil([&] { return engineMonoNote() != nullptr; })) << logs.take();
    const EntityId mono = engineMonoNote()->getEntityId();

    // Rounds of step values none of which is the edited one, then the edited values.
    const uint32_t rounds = Domain::kQueueCapacity / kEditsSteps + 8;
    for (uint32_t r = 0; r < rounds; ++r)
        for (uint32_t i = 0; i < kEditsSteps; ++i)
            setParam(mono, MonoNote::kStepValue, i, ParamValue::fromFloat(0.5f + float(r % 3)));
    for (uint32_t i = 0; i < kEditsSteps; ++i) {
        setParam(mono, MonoNote::kStepValue, i, ParamValue::fromFloat(editedValue(i)));
        setParam(mono, MonoNote::kGateLen, i, ParamValue::fromFloat(editedGate(i)));
        setParam(mono, MonoNote::kVelocity, i, ParamValue::fromFloat(editedVelocity(i)));
        setParam(mono, MonoNote::kMuteStep, i, ParamValue::fromInt(1));
    }
    Domain* ui = boot->getInterface();
    ASSERT_GT(ui->getConnection(engine->getDomainId())->outboundCount(), 0u)
        << "the engine's queue is full: edits wait in the interface's send list";
    const std::string path = home.path() + "/Backlog.zprj";
    const size_t openedBefore = inbox.count(ModelEditedMessage::kAddSessionDone);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
    });
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, project, 0);
    });
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, String::create(mm, path.c_str()), 0);
    });
    const EntityId reopened = awaitAddedSession(openedBefore);
    ASSERT_FALSE(reopened == EntityId{});
    MonoNote* again = engineMonoNote();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(differences(again), "") << "the saved project lacks edits sent before the save";
    EXPECT_EQ(ui->getHubHolds(), 0u);
}

} // namespace ostrel_edits_save_test
