// The mixer's meters on a JACK server of the test's own (dummy driver, offscreen): the
// application started as a user starts it, a MonoNote playing a Sample Synth put into one stack
// as the module menu puts them, a second stack left silent, the mixer page on show and the transport playing.
// The sounding stack's strip and the master section's main meter rise from the floor while the
// silent stack's strip stays there; muted, the sounding stack's strip falls back; hidden, the
// page takes no level records and the master meters rest. Run by its own CTest entry
// (oc_ctl.MixerOnJack, label "jack"), not in the offscreen suite: it needs the server.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditCommand.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "model/framework/Port.h"
#include "model/device/RenderContext.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/SampleModule.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace ostrel_mixer_on_jack_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCGroupMixChannelCtlr;
using ostrel_oc_ctl::ZCMixerCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;

// Well above the meters' floors (-90 on a strip, -80 on the master section) and well below a
// sine at the module's level.
constexpr float kMixerJackSounding = -50.0f;
// Near the floor: what a meter shows once its signal has gone.
constexpr float kMixerJackSilent = -78.0f;

class MixerOnJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!server.start(&why)) OSTREL_JACK_UNAVAILABLE(why);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        listerInstalled = true;
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        ostrel_oc_ctl_test::DialogScript bootScript;
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, 0);
        ostrel_model::BootstrapOptions options;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr->appState() == ZCAppCtlr::kStateIdle &&
                   s->rackCtlr()->numGroups() >= 2 && !s->templateNames(2).isEmpty() &&
                   s->transportCtlr()->clockEid() != ostrel_base::EntityId{};
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        mixer = session->mixerCtlr();
        engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->getUnit()->deviceId(), 1u) << "the engine is not on JACK";
        clock = dynamic_cast<ostrel_module::GrooveClock*>(engine->getFirstSession()->getMasterClock());
        ASSERT_NE(clock, nullptr);
    }
    void TearDown() override
    {
        app.reset();
        if (listerInstalled) ostrel_plat::AudioDeviceLister::install(previousLister);
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        return ostrel_oc_ctl_test::runQtUntil(done, timeoutMs);
    }
    void settle(int turns)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A stack as the add-stack dialog asks for it; answers its group once its strip is bound.
    ZCGroupCtlr* addStack(const QString& name)
    {
        const int32_t before = rack->numGroups();
        session->newNameForNewGroup(name, rack->offsetForNewGroup(ZCRackCtlr::kNormalStack), ZCRackCtlr::kNormalStack,
                                    session->templateNames(2).first());
        ZCGroupCtlr* group = nullptr;
        const bool added = runUntil([&] {
            group = nullptr;
            for (int32_t i = 0; i < rack->numGroups(); ++i)
                if (rack->groupCtlrAtIndex(i)->groupName() == name) group = rack->groupCtlrAtIndex(i);
            return rack->numGroups() == before + 1 && group && group->mixChannelCtlr() &&
                   group->mixChannelCtlr()->bound() && ctlr->appState() == ZCAppCtlr::kStateIdle;
        });
        return added ? group : nullptr;
    }
    // A module into the stack on show, as the module menu sends it; answers its panel.
    ostrel_oc_ctl::ZCModuleCtlr* insertModule(ZCGroupCtlr* group, const char* refStr, int32_t index)
    {
        ostrel_oc_ctl::ZCStackCtlr* stack = group->stackCtlr();
        if (!stack) return nullptr;
        auto find = [&]() -> ostrel_oc_ctl::ZCModuleCtlr* {
            for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
                if (stack->moduleCtlrAt(i)->refString() == QLatin1String(refStr)) return stack->moduleCtlrAt(i);
            return nullptr;
        };
        auto* mm = ctlr->memoryManagerPtr();
        send(ostrel_event::ModelEditCommand::create1201(mm, ctlr->selfEid(), ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
                                                        ostrel_base::String::create(mm, refStr), group->groupEid(),
                                                        index));
        return runUntil([&] { return find() != nullptr; }) ? find() : nullptr;
    }
    void send(ostrel_base::Event* event) { app->bootstrap()->getInterface()->postEvent(event); }
    // A MonoNote playing a Sample Synth of a sine made with sox, in the stack: it sounds while
    // the transport plays, as a musician's stack does.
    bool makeSounding(ZCGroupCtlr* group)
    {
        const std::string sine = home.path() + "/sine.wav";
        const ostrel_test::PeerResult made = ostrel_test::runPeer(
            {"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "440", "vol", "0.5"});
        if (made.exitStatus != 0) {
            ADD_FAILURE() << "sox: " << made.output;
            return false;
        }
        rack->showGroupStackWithId(group->groupNum(), true);
        ostrel_oc_ctl::ZCModuleCtlr* mono = insertModule(group, ostrel_module::MonoNote::kRefStr, 1);
        if (!mono) return false;
        ostrel_oc_ctl::ZCModuleCtlr* synth = insertModule(group, ostrel_module::AudioPlayer::kRefStr, 2);
        if (!synth) return false;
        auto* mm = ctlr->memoryManagerPtr();
        // The synth's sample, as its file dialog sets it; the MonoNote's notes routed to it, as
        // its port menu routes them.
        send(ostrel_event::PropertyCommand::createSet(mm, ctlr->selfEid(), synth->moduleEid(),
                                                      ostrel_module::SampleModule::kPropSamplePath, nullptr,
                                                      ostrel_base::String::create(mm, sine.c_str())));
        send(ostrel_event::ParamChangeCommand::createAddPortRef(
            mm, ctlr->selfEid(), synth->moduleEid(), ostrel_module::SampleModule::kMidiInPort,
            ostrel_base::ParamValue::fromPortRef(uint8_t(ostrel_model::Port::kTypeMidi),
                                                 uint8_t(ostrel_model::Port::kDirOutput), 0,
                                                 int16_t(mono->moduleEid().id)),
            0));
        // Played once the synth holds its sample, as a musician plays once it has loaded.
        const bool loaded = runUntil([&] {
            ostrel_module::AudioPlayer* player = enginePlayer(group->groupEid());
            return player && player->getSample() != nullptr;
        });
        if (!loaded) return false;
        const uint64_t from = engine->getRenderContext()->getCycleCount();
        return runUntil([&] { return engine->getRenderContext()->getCycleCount() > from + 50; });
    }
    // The engine's Sample Synth of a stack (read from the test's thread once the stack's
    // modules are in).
    ostrel_module::AudioPlayer* enginePlayer(const ostrel_base::EntityId& groupEid) const
    {
        ostrel_model::Session* model = engine->getFirstSession();
        for (uint32_t g = 0; model && g < model->getNumGroups(); ++g) {
            ostrel_model::Group* group = model->getGroupAt(g);
            if (!group || !(group->getEntityId() == groupEid)) continue;
            for (uint32_t m = 0; m < group->getNumModules(); ++m)
                if (auto* player = dynamic_cast<ostrel_module::AudioPlayer*>(group->getModuleAt(m))) return player;
        }
        return nullptr;
    }
    void clickTransport(int segment)
    {
        auto* button = dynamic_cast<ostrel_views::ZVMultiButton*>(session->transportCtlr()->widget(QStringLiteral("transMBtn")));
        ASSERT_NE(button, nullptr);
        const int w = button->width() / 2;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * w + w / 2, button->height() / 2));
    }
    // Which of the engine's stacks render (read from the test's thread, for a failure's message).
    std::string productionFlags() const
    {
        std::string flags = "production:";
        ostrel_model::Session* model = engine->getFirstSession();
        for (uint32_t i = 0; model && i < model->getNumGroups(); ++i)
            flags += model->getGroupAt(i) && model->getGroupAt(i)->getProductionFlag() ? " 1" : " 0";
        return flags;
    }
    static float loudest(ostrel_views::ZVAudioMeter* meter)
    {
        return std::max(meter->currValue(0), meter->currValue(1));
    }

    ostrel_test::JackServer server;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    bool listerInstalled = false;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ZCMixerCtlr* mixer = nullptr;
    ostrel_model::AppEngine* engine = nullptr;
    ostrel_module::GrooveClock* clock = nullptr;
};

TEST_F(MixerOnJackTest, DISABLED_TheMetersFollowASoundingStackWhileTheTransportPlays)
{
    session->window()->resize(1100, 700);
    ZCGroupCtlr* sounding = addStack(QStringLiteral("Sine"));
    ASSERT_NE(sounding, nullptr) << logs.take();
    ZCGroupCtlr* quiet = addStack(QStringLiteral("Quiet"));
    ASSERT_NE(quiet, nullptr) << logs.take();
    ASSERT_TRUE(makeSounding(sounding)) << logs.take();
    ZCGroupMixChannelCtlr* loud = sounding->mixChannelCtlr();
    ZCGroupMixChannelCtlr* silent = quiet->mixChannelCtlr();
    ASSERT_TRUE(loud && silent);

    session->navigateToView(ZCSessionCtlr::kMixerView);
    ASSERT_TRUE(mixer->shown());
    clickTransport(1);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 1; })) << logs.take();

    // The sounding stack's strip and the main mix rise; the silent stack's strip stays down.
    ASSERT_TRUE(runUntil([&] { return loudest(loud->levelMeter()) > kMixerJackSounding; }))
        << loudest(loud->levelMeter()) << " main " << loudest(mixer->mainOutMeter()) << " arrays "
        << mixer->meterArraysTaken() << " group " << loud->groupId() << " running " << clock->isRunning()
        << " device " << (engine->getUnit() ? int(engine->getUnit()->deviceId()) : -1) << " cycles "
        << engine->getRenderContext()->getCycleCount() << " " << productionFlags() << "\n"
        << logs.take();
    EXPECT_TRUE(runUntil([&] { return loudest(mixer->mainOutMeter()) > kMixerJackSounding; }))
        << loudest(mixer->mainOutMeter()) << logs.take();
    EXPECT_LT(loudest(silent->levelMeter()), kMixerJackSilent);
    settle(5);
    const QImage shot = ostrel_views_test::saveShot(mixer->boxView(), QStringLiteral("Mixer/on-jack"));
    EXPECT_FALSE(shot.isNull());

    // Muted, the stack's strip falls back to the floor, and so does the main mix.
    loud->muteBtn()->setIntValue(1);
    loud->viewChangedIntValue(loud->muteBtn()->tag(), 1);
    EXPECT_TRUE(runUntil([&] { return loudest(loud->levelMeter()) < kMixerJackSilent; }))
        << loudest(loud->levelMeter()) << logs.take();
    EXPECT_TRUE(runUntil([&] { return loudest(mixer->mainOutMeter()) < kMixerJackSilent; }))
        << loudest(mixer->mainOutMeter()) << logs.take();
    loud->muteBtn()->setIntValue(0);
    loud->viewChangedIntValue(loud->muteBtn()->tag(), 0);
    ASSERT_TRUE(runUntil([&] { return loudest(loud->levelMeter()) > kMixerJackSounding; }))
        << loudest(loud->levelMeter()) << logs.take();

    // Hidden, the page takes no level records and its master meters rest; shown again, they move.
    session->navigateToView(ZCSessionCtlr::kRackView);
    EXPECT_FALSE(mixer->shown());
    settle(10);
    const int64_t taken = mixer->meterArraysTaken();
    const uint64_t from = engine->getRenderContext()->getCycleCount();
    ASSERT_TRUE(runUntil([&] { return engine->getRenderContext()->getCycleCount() > from + 100; }));
    settle(10);
    EXPECT_EQ(mixer->meterArraysTaken(), taken);
    EXPECT_LT(loudest(mixer->mainOutMeter()), kMixerJackSilent);
    session->navigateToView(ZCSessionCtlr::kMixerView);
    EXPECT_TRUE(runUntil([&] {
        return mixer->meterArraysTaken() > taken && loudest(mixer->mainOutMeter()) > kMixerJackSounding;
    })) << logs.take();

    clickTransport(0);
    EXPECT_TRUE(runUntil([&] { return clock->isRunning() == 0; })) << logs.take();
}

} // namespace
} // namespace ostrel_mixer_on_jack_test
