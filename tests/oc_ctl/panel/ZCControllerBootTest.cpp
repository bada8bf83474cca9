// Controllers on the application's real start-up: requests to a module and to the dispatcher
// come back to the asking controller's handleEvent, its own change comes back in the module's
// batch with its sender reference, and a controller that goes leaves nothing subscribed.
#include "oc_ctl/support/BootedInterface.h"
#include "oc_ctl/support/ControllerFixture.h"

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/viewspec/ParamBinding.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::ParamValue;
using ostrel_event::PropertyChangedMessage;
using ostrel_views::OZR_Z3A_ZMEntityId;

// Any non-zero id would serve the first test, which uses 0 to mean that no answer has come yet.
constexpr uint32_t kBypass = 109;

class ControllerBootTest : public BootedInterface {
protected:
    // The parent and set-up come first, then the target, so that requests which name no entity go
    // to the module. The caller owns the panel, and destroying it is what takes its entity out of
    // the directory.
    std::unique_ptr<RecordingCtlr> panelFor(const EntityId& module)
    {
        auto panel = std::make_unique<RecordingCtlr>(main.get());
        panel->setParent(main.get());
        // This step gives the panel its domain and its own entity in the module's scope. Without
        // it the panel's requests would log a line and send nothing.
        main->setupController(panel.get(), module.scope);
        panel->setTargetEid(module);
        return panel;
    }
    // Whether a 1001 batch holds the group (parameter, index, value, sender reference).
    static bool batchHolds(Event* event, uint32_t paramId, int32_t value, uint64_t senderRef)
    {
        auto* message = dynamic_cast<PropertyChangedMessage*>(event);
        auto* batch = message ? dynamic_cast<ostrel_base::ParamValueArray*>(message->getValueObject()) : nullptr;
        if (!batch || message->getPropertyId() != 1001) return false;
        // Groups are four values long, and i + 3 < count keeps a cut-off tail from being read: a
        // count of 8 gives groups at 0 and 4, a count of 6 only the one at 0. The index at i + 1
        // is not compared. The reference goes through uint32_t before it is widened, since a set
        // top bit would otherwise be sign-extended and never match.
        for (uint32_t i = 0; i + 3 < batch->getCount(); i += 4)
            if (uint32_t(batch->getValue(i).getInt()) == paramId && batch->getValue(i + 2).getInt() == value &&
                uint64_t(uint32_t(batch->getValue(i + 3).getInt())) == senderRef)
                return true;
        return false;
    }
};

TEST_F(ControllerBootTest, ParameterRequestComesBackAsAChangedValue)
{
    auto panel = panelFor(placeholder);
    EXPECT_EQ(panel->selfEid().scope, placeholder.scope);
    uint32_t answeredParam = 0;
    panel->onEvent = [&](Event* e) {
        if (auto* changed = dynamic_cast<ostrel_event::ParamChangedMessage*>(e)) answeredParam = changed->getParamId();
    };
    // Asks for index 0 with 31 as the request's value field. The answer arrives later through the
    // event loop, hence the pumping below.
    panel->getParam(kBypass, 0, 31);
    ASSERT_TRUE(pumpUntil([&] { return answeredParam != 0; })) << logs.take();
    EXPECT_EQ(answeredParam, kBypass);
    EXPECT_EQ(panel->types.front(), 2003u);
}

TEST_F(ControllerBootTest, DispatcherAnswersTheModuleTypesMetadata)
{
    auto panel = panelFor(placeholder);
    bool gotMeta = false;
    panel->onEvent = [&](Event* e) {
        auto* message = dynamic_cast<PropertyChangedMessage*>(e);
        if (message && message->getPropertyId() == 6002)
            gotMeta = dynamic_cast<ostrel_model::ModuleMeta*>(message->getValueObject()) != nullptr;
    };
    // The explicit entity takes the place of the module set as target, and the string argument
    // names the module type that is asked about.
    panel->getPropertyForEntity(6002, main->dispatcherEid(), ostrel_base::String::create(uiMemory(), "Ostl_Placeholder"));
    ASSERT_TRUE(pumpUntil([&] { return gotMeta; })) << logs.take();
}

TEST_F(ControllerBootTest, OwnChangeComesBackInTheModulesBatchWithItsSenderReference)
{
    auto panel = panelFor(clock);
    bool seen = false;
    // The flag latches: once the group has been seen, a later batch without it cannot clear the
    // result before pumpUntil looks.
    panel->onEvent = [&](Event* e) { seen = seen || batchHolds(e, kBypass, 1, panel->senderRef()); };
    panel->subscribeToPropertyChange(1001);
    // Gives the subscription time to reach the module before the change is made.
    pumpFor(5);
    auto* binding = ostrel_model::ParamBinding::create(uiMemory(), panel->selfEid(), 2, clock, kBypass, 0);
    // The binding is handed the same reference that batchHolds compares, so a change made by some
    // other sender would not satisfy the test.
    binding->intValueChanged(0, 1, panel->senderRef(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return seen; })) << logs.take();
}

TEST_F(ControllerBootTest, ShutDownControllerHearsNothingMoreButStillSends)
{
    auto panel = panelFor(clock);
    auto other = panelFor(clock);
    bool otherSaw = false;
    other->onEvent = [&](Event* e) { otherSaw = otherSaw || batchHolds(e, kBypass, 1, panel->senderRef()); };
    other->subscribeToPropertyChange(1001);
    panel->subscribeToPropertyChange(1001);
    // The shutdown follows the subscription on purpose, so the silence checked at the end comes
    // from the shutdown and not from a missing subscription.
    panel->shutdownForEvents();
    pumpFor(5);
    panel->setIntParam(1, kBypass);
    // The module takes the change (its batch reaches the other panel) but the shut-down panel
    // hears nothing of it, nor of its own request.
    auto* binding = ostrel_model::ParamBinding::create(uiMemory(), panel->selfEid(), 2, clock, kBypass, 0);
    binding->intValueChanged(0, 1, panel->senderRef(), nullptr);
    panel->getParam(kBypass, 0, 5);
    ASSERT_TRUE(pumpUntil([&] { return otherSaw; })) << logs.take();
    // The other panel's batch proves the module has acted. The extra pumping leaves time for a
    // late batch or the answer to getParam to turn up before the list is checked.
    pumpFor(20);
    EXPECT_TRUE(panel->types.empty());
}

TEST_F(ControllerBootTest, DestroyedControllerLeavesNoSubscriptionBehind)
{
    auto listener = panelFor(clock);
    auto sender = panelFor(clock);
    int batches = 0;
    listener->onEvent = [&](Event* e) { batches += dynamic_cast<PropertyChangedMessage*>(e) != nullptr; };
    listener->subscribeToPropertyChange(1001);
    sender->subscribeToPropertyChange(1001);
    int senderBatches = 0;
    sender->onEvent = [&](Event* e) { senderBatches += dynamic_cast<PropertyChangedMessage*>(e) != nullptr; };
    pumpFor(5);
    sender->setIntParam(1, kBypass);
    ASSERT_TRUE(pumpUntil([&] { return batches > 0 && senderBatches > 0; })) << logs.take();
    // Copied out first, because the id has to outlive the controller it is read from.
    const EntityId gone = listener->selfEid();
    listener->unsubscribeToPropertyChange(1001);
    listener.reset();
    EXPECT_EQ(boot->getInterface()->getEntity(gone), nullptr);
    logs.take();
    // The module keeps changing; its batches still reach the sender, and nothing looks for
    // the gone controller.
    for (int value = 0; value < 6; ++value) {
        const int before = senderBatches;
        // The value runs 0, 1, 0, 1 and so on. The parameter was left at 1 above, so each pass is
        // a real change and produces a new batch to wait for.
        sender->setIntParam(value % 2, kBypass);
        ASSERT_TRUE(pumpUntil([&] { return senderBatches > before; })) << logs.take();
    }
    const std::string lines = logs.take();
    EXPECT_EQ(lines.find("Missing entity"), std::string::npos) << lines;
    EXPECT_EQ(boot->getInterface()->countPropertySubscribers(clock, 1001), 1u);
}

} // namespace
} // namespace ostrel_oc_ctl_test
