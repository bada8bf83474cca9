// The master clock of a new project drives its stacks: the application booted on a real JACK
// server, a new project from the interface, a MonoNote inserted into "Stack 1" with the
// dispatcher's create-module command, and Play on the master clock. The clock's grooved output
// reaches the clock group's mix, the clock bus and the stack's input; the sequencer walks its
// steps.
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/framework/PortKey.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::Session;
using ostrel_model::StandardModule;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint64_t kClockRenderCycles = 20;
// Distinct steps the sequencer must show once the clock plays: more than the step it starts on.
constexpr size_t kStepsToSee = 3;
constexpr const char* kSequencerPlaceholder = "Drag a Note Sequencer Here";

// The module numbers that the stored port references of `paramId` name, in the module's current
// preset.
std::vector<int32_t> refModules(StandardModule* module, uint32_t paramId)
{
    ParamValueArray* refs = module ? module->getParamValueArray(paramId) : nullptr;
    std::vector<int32_t> out;
    for (uint32_t i = 0; refs && i < refs->getCount(); ++i) {
        const int16_t id = refs->getValue(i).getModuleId();
        if (id != ostrel_model::PortKey::kNoModule && id != ostrel_model::PortKey::kDeletedModule)
            out.push_back(id);
    }
    return out;
}

using DefaultProjectClockJackTest = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

TEST_F(DefaultProjectClockJackTest, MasterClockOfANewProjectDrivesASequencerInsertedIntoTheFirstStack)
{
    Session* session = newRenderedProject("Clocked", kClockRenderCycles);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->getNumGroups(), 2u);
    auto* clock = dynamic_cast<GrooveClock*>(session->getMasterClock());
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(clock->isMasterClock(), 0u);
    // The clock's grooved output goes to the clock group's mix, which takes it to the clock bus.
    Group* clockGroup = session->getGroupAt(0);
    ASSERT_NE(clockGroup, nullptr);
    Module* mix = clockGroup->getGroupOut();
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(refModules(clock, GrooveClock::kGrooveTime), std::vector<int32_t>{int32_t(mix->getModId())})
        << "Groove Time does not lead to the clock group's mix";
    Group* stack = session->getGroupAt(1);
    ASSERT_NE(stack, nullptr);
    const EntityId stackId = stack->getEntityId();

    // A MonoNote into Stack 1 in the place of its note-sequencer placeholder, below the stack's
    // input, as the rack's insert sends it.
    int32_t place = -1;
    for (uint32_t i = 0; i < stack->getNumModules() && place < 0; ++i)
        if (auto* name = dynamic_cast<String*>(stack->getModuleAt(i)->getName());
            name && std::string(name->getChars()) == kSequencerPlaceholder)
            place = int32_t(i);
    ASSERT_GT(place, 0);
    const size_t added = inbox.count(ostrel_test::ModelEditInbox::kModuleAdded);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        ModelEditCommand* insert =
            ModelEditCommand::create1201(mm, ui, hub, String::create(mm, MonoNote::kRefStr), stackId, 0);
        insert->setIndex(place);
        return insert;
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(ostrel_test::ModelEditInbox::kModuleAdded) > added; })) << logs.take();
    MonoNote* seq = nullptr;
    for (uint32_t i = 0; i < stack->getNumModules() && !seq; ++i)
        seq = dynamic_cast<MonoNote*>(stack->getModuleAt(i));
    ASSERT_NE(seq, nullptr) << "no MonoNote in the stack";
    EXPECT_EQ(refModules(seq, MonoNote::kClockInPortId).size(), 1u) << "the sequencer's Clock In is not connected";

    // Play on the master clock, as the transport's button sends it.
    const EntityId clockId = inbox.lastModuleNamed("Master Clock");
    ASSERT_TRUE(clockId == clock->getEntityId());
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
        return ostrel_event::ParamChangeCommand::create(mm, ui, clockId, GrooveClock::kClockRunState, 0,
                                                        ParamValue::fromInt(1), 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return clock->isRunning() != 0; })) << "the clock does not start";

    // The sequencer walks its steps: it shows several of them while the clock plays.
    std::set<int32_t> seen;
    const bool walks = pumpUntil([&] {
        seen.insert(seq->getIntParam(MonoNote::kCurrStep));
        return seen.size() >= kStepsToSee;
    });
    EXPECT_TRUE(walks) << "steps seen: " << seen.size() << ", clock position " << clock->getCurrentBeat();
}

} // namespace
} // namespace ostrel_engine_test
