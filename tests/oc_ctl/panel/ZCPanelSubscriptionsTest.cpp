// A module's panel on the application's real start-up, opened and closed a hundred times: each
// close ends every subscription the panel made in the interface domain, and the engine's
// registration for the interface ends and is made again with the next panel, which is followed
// as the first one was.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/NotificationManager.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "oc_ctl/panel/ZCPanelClasses.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;

constexpr uint32_t kPanelSubsBypass = 109;
constexpr int kPanelSubsOpenings = 100;

class PanelSubscriptionsTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        ostrel_model::StandardModule* module = standard(mono);
        ASSERT_NE(module, nullptr);
        ostrel_model::ModuleMeta* meta = module->getModuleMeta();
        ASSERT_NE(meta, nullptr);
        ASSERT_NE(meta->getCtlrClassName(), nullptr);
        ctlrClass = QString::fromUtf8(meta->getCtlrClassName()->getChars());
        if (meta->getProtoName()) protoName = QString::fromUtf8(meta->getProtoName()->getChars());
        // A controller that subscribes to nothing: it changes the module and asks it questions.
        probe = std::make_unique<RecordingCtlr>(main.get());
        probe->setParent(main.get());
        main->setupController(probe.get(), mono.scope);
        probe->setTargetEid(mono);
        probe->onEvent = [this](Event* e) {
            if (auto* answer = dynamic_cast<ostrel_event::ParamChangedMessage*>(e);
                answer && answer->getParamId() == kGateAdjustParam)
                ++answers;
        };
        // Every notification the engine sends the interface domain arrives at the domain's own
        // entity, once per property, whatever number of panels here subscribe to it.
        Domain* ui = boot->getInterface();
        crossings.next = ui->getEventHandler();
        crossings.context = ui->getEventHandlerContext();
        crossings.module = mono;
        ASSERT_NE(crossings.next, nullptr);
        ui->setEventHandler(&Crossings::count, &crossings);
    }
    void TearDown() override
    {
        if (boot && crossings.next) boot->getInterface()->setEventHandler(crossings.next, crossings.context);
        probe.reset();
        ModulePanelFixture::TearDown();
    }

    struct Crossings {
        Domain::EventHandler next = nullptr;
        void* context = nullptr;
        EntityId module{};
        int fromModule = 0;
        static void count(Domain* domain, Event* event, uint64_t* r1, uint64_t* r2, void* self)
        {
            auto* c = static_cast<Crossings*>(self);
            if (auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event); m && m->getSource() == c->module)
                ++c->fromModule;
            c->next(domain, event, r1, r2, c->context);
        }
    };

    // The subscriptions the interface domain holds for the module, of every property.
    uint32_t heldForModule() const
    {
        return boot->getInterface()->getNotificationManager()->countSubscriptionsTo(mono);
    }
    // The module's own panel, made by the class and layout its metadata names, as the stack
    // makes it; its definitions arrived.
    ostrel_oc_ctl::ZCModuleCtlr* openPanel()
    {
        const QString ref = QString::fromLatin1(ostrel_module::MonoNote::kRefStr);
        ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Mono 1"), QStringLiteral("MonoNote"), ref, mono, protoName,
                                        stack.get()};
        auto made = ostrel_oc_ctl::ZCPanelClasses::make(ctlrClass, args);
        EXPECT_NE(made, nullptr) << ctlrClass.toStdString();
        if (!made) return nullptr;
        ostrel_oc_ctl::ZCModuleCtlr* panel = stack->insertModuleCtlr(std::move(made), -1, false);
        EXPECT_TRUE(pumpUntil([&] { return panel->paramMetaForParamId(kGateAdjustParam) != nullptr; }))
            << logs.take();
        return panel;
    }
    // A question to the module and its answer: everything the interface sent before has been
    // handled by the engine, and everything the engine sent before the answer has arrived.
    void roundTrip()
    {
        const int expected = answers + 1;
        probe->getParam(kGateAdjustParam, 0, 7);
        ASSERT_TRUE(pumpUntil([&] { return answers >= expected; })) << logs.take();
    }
    // Whether a change of the module's bypass comes over to the interface domain: the engine
    // sends it only while this domain is registered for one of the module's properties.
    bool changeCrosses(int32_t bypass)
    {
        roundTrip();
        crossings.fromModule = 0;
        probe->setIntParam(bypass, kPanelSubsBypass);
        return pumpUntil([&] { return crossings.fromModule > 0; });
    }

    QString ctlrClass, protoName;
    std::unique_ptr<RecordingCtlr> probe;
    int answers = 0;
    Crossings crossings;
};

TEST_F(PanelSubscriptionsTest, ClosedPanelsLeaveNoSubscriptionBehind)
{
    const uint32_t before = heldForModule();

    // An open panel subscribes, here and in the engine: the module's changes come over.
    ostrel_oc_ctl::ZCModuleCtlr* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    const uint32_t open = heldForModule();
    EXPECT_GT(open, before);
    EXPECT_TRUE(changeCrosses(1)) << logs.take();
    stack->removeModuleCtlr(panel);
    pumpFor(1);
    EXPECT_EQ(heldForModule(), before);

    for (int i = 1; i < kPanelSubsOpenings; ++i) {
        panel = openPanel();
        ASSERT_NE(panel, nullptr) << "opening " << i;
        ASSERT_EQ(heldForModule(), open) << "opening " << i;
        stack->removeModuleCtlr(panel);
        pumpFor(1);
        ASSERT_EQ(heldForModule(), before) << "closing " << i;
    }

    // The engine's registrations ended with the last panel and are made again for the next:
    // a panel opened afterwards is followed as the first was.
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(heldForModule(), open);
    EXPECT_TRUE(changeCrosses(0)) << logs.take();
    stack->removeModuleCtlr(panel);
    pumpFor(1);
    EXPECT_EQ(heldForModule(), before);
}

} // namespace
} // namespace ostrel_oc_ctl_test
