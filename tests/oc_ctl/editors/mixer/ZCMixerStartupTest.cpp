// The mixer page on the real start-up (dispatcher and engine on the null device, offscreen, and
// once more on a real X display): View > Mixer shows the master section and a strip per stack,
// the clock stack's reduced; a strip's volume, pan, send, mute, solo and port reach the stack's
// output module; record enables are refused until the project has a file; the master section's
// mute, volume and output reach the engine and the preference store; a strip dragged before
// another reorders the row once the session reports the move; deleting a stack removes its
// strip; the values survive Save, Close and Open.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "oc_ctl/editors/mixer/ZCGroupInputMixCtlr.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/editors/mixer/ZVMixChannelScrollView.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutDetailCtlr.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/routing/ZVPortSocket.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

// The contrast ratio of two colours by their relative luminance (1 to 21).
double mixerContrast(const QColor& a, const QColor& b)
{
    // Relative luminance undoes the sRGB gamma channel by channel and then weighs the channels by
    // how bright the eye finds them. The weights add up to 1, so black gives 0 and white gives 1.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, and two equal colours
    // give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCGroupOutCtlr;
using ostrel_oc_ctl::ZCGroupMixChannelCtlr;
using ostrel_oc_ctl::ZCMixerCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::saveShot;

// Starts the whole application for a test and keeps short names for the session on show. SetUp
// installs the test's device lister and file dialog provider before the application starts,
// windowReady fills in the session, rack and mixer pointers, and TearDown takes everything down in
// the opposite order. A test that closes or opens a project has to call windowReady again before
// it uses those pointers.
class MixerStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // JACK clients look up their server by this variable. A name carrying the process id
        // matches no server that is likely to be running, so a JACK server on the developer's
        // machine does not take part, and test processes running side by side do not share a name.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        // The preferences have to be on disk before awakeFromNib starts the application further
        // down.
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        // The provider reads savePath each time a file dialog is asked for, not when it is
        // installed. Until a test sets the path, the answer is an empty optional; afterwards the
        // same provider hands out the path. It captures the fixture, so TearDown must put the
        // previous provider back before the fixture goes.
        previousFiles = ostrel_oc_ctl::ZCFileDialogs::install(
            [this](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return savePath; });
        // Declared before the application starts and alive until SetUp returns, so dialogs raised
        // during start-up fall within its lifetime.
        DialogScript bootScript;
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(windowReady()) << logs.take();
    }
    // Also runs when an assertion in SetUp has failed, in which case app may still be null and the
    // reset does nothing. The application goes first because the file provider and the device
    // lister must stay installed for as long as it can call them.
    void TearDown() override
    {
        app.reset();
        ostrel_oc_ctl::ZCFileDialogs::install(std::move(previousFiles));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // Waits until a session is fully on show: window visible, cover gone, at least two stacks, one
    // mixer strip per stack and the application idle. Stacks and strips are counted separately
    // because a strip may follow its stack later. A non-null previous makes the wait pass over a
    // session that is about to be replaced.
    bool windowReady(ZCSessionCtlr* previous = nullptr)
    {
        const bool ready = runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s != previous && s->window()->isVisible() && !s->modestyCover() &&
                   s->rackCtlr()->numGroups() >= 2 &&
                   s->mixerCtlr()->strips().size() == size_t(s->rackCtlr()->numGroups()) &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        });
        // The pointers are read again even after a timeout, so they match whatever session is
        // current, and all three are null when there is none. Callers must check the result before
        // they use them.
        session = ctlr->projects()->currentSessionCtlr();
        rack = session ? session->rackCtlr() : nullptr;
        mixer = session ? session->mixerCtlr() : nullptr;
        return ready;
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    // Handles what is already queued, for at most about 20 ms a turn, and a turn ends early once
    // the queue is empty. It gives stray events a chance to arrive but does not wait for an answer
    // from the engine; anything that must happen belongs in runUntil.
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        if (!m) return nullptr;
        // The menu is never opened on screen, so the signal Qt sends before showing a menu is sent
        // by hand. Items that are filled in or updated in answer to it are then current before the
        // lookup by object name.
        Q_EMIT m->aboutToShow();
        return m->findChild<QAction*>(QString::fromLatin1(item));
    }
    // The names as the strips display them, in row order. Compared with rackNames, which asks the
    // rack's own controllers, this shows whether both views hold the same stacks in the same
    // order.
    std::vector<QString> rowNames() const
    {
        std::vector<QString> names;
        for (ZCGroupMixChannelCtlr* strip : mixer->strips()) names.push_back(strip->nameLabel()->label());
        return names;
    }
    std::vector<QString> rackNames() const
    {
        std::vector<QString> names;
        for (int32_t i = 0; i < rack->numGroups(); ++i) names.push_back(rack->groupCtlrAtIndex(i)->groupName());
        return names;
    }
    // Null when there is no group, when the group has no stack controller, or when its mix module
    // has a panel of another type, so callers assert on the result.
    static ZCGroupOutCtlr* outputPanelOf(ZCGroupCtlr* group)
    {
        return group && group->stackCtlr() ? dynamic_cast<ZCGroupOutCtlr*>(group->stackCtlr()->stackMixModule())
                                           : nullptr;
    }
    // Finds a strip by the text on its label, so the first of two stacks with the same name would
    // win. The test therefore gives its stacks distinct names, and a null result also serves to
    // show that a strip has gone.
    ZCGroupMixChannelCtlr* stripNamed(const QString& name) const
    {
        for (ZCGroupMixChannelCtlr* strip : mixer->strips())
            if (strip->nameLabel()->label() == name) return strip;
        return nullptr;
    }
    // The first port of a port menu (the item after "None").
    static const ostrel_views::ZVMenuItem* firstPort(ostrel_views::ZVMenuButton* menu)
    {
        // A list with nothing but "None" counts as having no port, and so does a button without a
        // menu; both give null.
        ostrel_views::ZVMenu* items = menu->getZVMenu();
        return items && items->numItems() > 1 ? items->itemAtIndex(1) : nullptr;
    }
    void choose(ostrel_oc_ctl::ZCBindingCtlr* owner, ostrel_views::ZVMenuButton* menu,
                const ostrel_views::ZVMenuItem* item)
    {
        // A user's choice has two halves: the button shows the new item, and its owner is told.
        // Both are done here by hand; selecting the item alone would leave the owner without the
        // call that the test relies on to send the change on.
        menu->selectItemWithTag(item->tag());
        owner->viewChangedObjectValue(menu->tag(), item->tag(), item->objectValue(), 1, 0);
    }
    // A stack of the given name through the session's request, as the add-stack dialog makes it.
    void addStack(const QString& name)
    {
        // The template list may still be empty when the window is ready, and first() on an empty
        // list is not allowed, so the request waits for it. The assertions here only leave this
        // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(runUntil([&] { return !session->templateNames(2).isEmpty(); })) << logs.take();
        const int32_t before = rack->numGroups();
        session->newNameForNewGroup(name, rack->offsetForNewGroup(ZCRackCtlr::kNormalStack), ZCRackCtlr::kNormalStack,
                                    session->templateNames(2).first());
        // The stack is complete once the rack and the mixer have both grown by exactly one and the
        // application is idle again. Waiting for the rack alone could return before the new strip
        // exists.
        ASSERT_TRUE(runUntil([&] {
            return rack->numGroups() == before + 1 && mixer->strips().size() == size_t(before + 1) &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        })) << logs.take();
    }

    // Members are destroyed in reverse order, so the home folder and the log capture, declared
    // first, outlast the rest of the fixture.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    // Installed by address, so it has to live until TearDown has put the previous lister back.
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ostrel_oc_ctl::ZCFileDialogs::Provider previousFiles;
    std::optional<QString> savePath;
    QTemporaryDir folder;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    // These four are borrowed from the running application. The session, rack and mixer pointers
    // go stale when the project is closed, until windowReady fetches them anew.
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ZCMixerCtlr* mixer = nullptr;
};

// One long run whose steps build on each other. The values given to the Keys strip early on
// (volume 42, pan -0.5, a send of 0.25, mute, solo and an output port) are the ones looked for
// after the project has been reopened, so a step added in between must leave them as they are or
// change the final check too.
TEST_F(MixerStartupTest, TheMixerMixesTheProjectAndKeepsItsValues)
{
    session->window()->resize(1100, 700);
    ASSERT_NO_FATAL_FAILURE(addStack(QStringLiteral("Keys")));
    ASSERT_NO_FATAL_FAILURE(addStack(QStringLiteral("Bass")));
    QAction* mixerItem = menuItem("viewMenu", "showMixerItem");
    ASSERT_NE(mixerItem, nullptr);
    mixerItem->trigger();
    settle();
    ASSERT_EQ(session->currentPanel(), ZCSessionCtlr::kMixerView);
    ASSERT_TRUE(mixer->boxView()->isVisible());
    EXPECT_TRUE(mixer->shown());
    EXPECT_EQ(rowNames(), rackNames());
    // Two stacks from the start-up project plus Keys and Bass. windowReady accepts two or more, so
    // this line pins the exact number that the later indices rely on.
    ASSERT_EQ(mixer->strips().size(), 4u);
    // A strip can be in the row before it is bound to its stack's module. Its controls are used
    // only after every strip has reported that it is bound.
    for (ZCGroupMixChannelCtlr* strip : mixer->strips()) ASSERT_TRUE(runUntil([&] { return strip->bound(); })) << logs.take();
    // The clock stack's strip shows its name and presets only.
    ZCGroupMixChannelCtlr* clockStrip = mixer->strips()[0];
    ASSERT_TRUE(runUntil([&] { return clockStrip->isClockChannel(); })) << logs.take();
    EXPECT_FALSE(clockStrip->muteBtn()->isVisible());
    EXPECT_TRUE(clockStrip->nameLabel()->isVisible());
    ZCGroupMixChannelCtlr* keys = stripNamed(QStringLiteral("Keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->isClockChannel());
    EXPECT_TRUE(keys->muteBtn()->isVisible());
    ZCGroupCtlr* keysGroup = keys->groupCtlr();
    ASSERT_NE(keysGroup, nullptr);
    EXPECT_EQ(keysGroup->mixChannelCtlr(), keys);

    // The strip's controls change the stack's output module: the track's header, bound to the
    // same module, shows what the module reports back.
    ostrel_views::ZVBox* header = keysGroup->trackCtlr()->headerView();
    auto* trackVolume = header->findChild<ostrel_views::ZVSlider*>(QStringLiteral("trackVolume"));
    auto* trackMute = header->findChild<ostrel_views::ZVButton*>(QStringLiteral("trackMute"));
    ASSERT_TRUE(trackVolume && trackMute);
    // Setting the slider moves only the picture; the call after it plays the part of the user's
    // drag and reaches the controller. The strip's own slider would read 42 in any case, so the
    // wait watches the track header's slider, which the test never sets.
    keys->volumeSlider()->setFloatValue(42);
    keys->viewChangedFloatValue(keys->volumeSlider()->tag(), 42);
    ASSERT_TRUE(runUntil([&] { return std::abs(trackVolume->floatValue() - 42) < 0.01f; }))
        << trackVolume->floatValue() << logs.take();
    // The test has not touched the number box, so a 42 here shows that it follows the slider.
    EXPECT_EQ(keys->volumeNumBox()->intValue(), 42);
    // Pan and send go through the controller alone and are not waited for here. They are checked
    // at the end, where the reopened project must bring back -0.5 and 0.25.
    keys->viewChangedFloatValue(keys->panKnob()->tag(), -0.5f);
    keys->viewChangedFloatValue(keys->auxKnob(2)->tag(), 0.25f);
    keys->muteBtn()->setIntValue(1);
    keys->viewChangedIntValue(keys->muteBtn()->tag(), 1);
    ASSERT_TRUE(runUntil([&] { return trackMute->intValue() == 1; })) << logs.take();
    EXPECT_TRUE(keysGroup->stackIsMuted()) << "the mute reaches the group for recording";
    // A solo takes the stack's own mute off (the module's rule); muted again, both hold.
    keys->soloBtn()->setIntValue(1);
    keys->viewChangedIntValue(keys->soloBtn()->tag(), 1);
    // Both buttons must drop to 0: the track's, which the test never sets, and the strip's, which
    // the test itself set to 1 and which has to be corrected by the module's report.
    ASSERT_TRUE(runUntil([&] { return trackMute->intValue() == 0 && keys->muteBtn()->intValue() == 0; }))
        << logs.take();
    EXPECT_FALSE(keysGroup->stackIsMuted());
    keys->muteBtn()->setIntValue(1);
    keys->viewChangedIntValue(keys->muteBtn()->tag(), 1);
    ASSERT_TRUE(runUntil([&] { return trackMute->intValue() == 1; })) << logs.take();
    const ostrel_views::ZVMenuItem* port = firstPort(keys->audioOutputMenu());
    ASSERT_NE(port, nullptr) << "the null device has outputs";
    choose(keys, keys->audioOutputMenu(), port);
    // The tag is kept as a plain value because the rebuilds that follow may replace the menu's
    // items, and the item pointer is not used after them.
    const int32_t portTag = port->tag();

    // Port lists rebuilt: the strip takes its output keys, the input section its input keys.
    auto& menus = ctlr->portMenus();
    struct Rebuild {
        int32_t type, mode;
        bool strip, input;
    };
    // Each row names a port type, a mode and who must react. Mode 0 is the strip's affair and mode
    // 1 the input section's, for both types: {1, 0} has to raise the strip's refresh count and
    // leave the input section's alone, and {1, 1} the other way round.
    for (const Rebuild& r : {Rebuild{1, 0, true, false}, Rebuild{1, 1, false, true}, Rebuild{2, 0, true, false},
                             Rebuild{2, 1, false, true}}) {
        const int32_t stripBefore = keys->portMenuRefreshes();
        const int32_t inputBefore = keys->inputMixCtlr()->portMenuRefreshes();
        menus.rebuildPatchbayPortMenusForType(r.type, r.mode);
        if (r.strip) {
            EXPECT_TRUE(runUntil([&] { return keys->portMenuRefreshes() > stripBefore; })) << r.type << r.mode;
        }
        if (r.input) {
            EXPECT_TRUE(runUntil([&] { return keys->inputMixCtlr()->portMenuRefreshes() > inputBefore; })) << r.type << r.mode;
        }
        // The wait above ends as soon as the right side has refreshed. A wrong refresh on the
        // other side could still be queued, so the events are run before its count is compared
        // with the earlier one.
        settle();
        if (!r.strip) {
            EXPECT_EQ(keys->portMenuRefreshes(), stripBefore) << r.type << r.mode;
        }
        if (!r.input) {
            EXPECT_EQ(keys->inputMixCtlr()->portMenuRefreshes(), inputBefore) << r.type << r.mode;
        }
    }
    EXPECT_EQ(keys->audioOutputMenu()->selectedItemTag(), portTag) << "the chosen port stays chosen";

    // Recording is refused before the project has a file.
    {
        // Its own block gives the script a count that starts at zero and covers just these two
        // attempts, one on the strip and one on the master section.
        DialogScript warning;
        keys->audioRecBtn()->setIntValue(1);
        keys->viewChangedIntValue(keys->audioRecBtn()->tag(), 1);
        mixer->mainRecBtn()->setIntValue(1);
        mixer->viewChangedIntValue(mixer->mainRecBtn()->tag(), 1);
        ASSERT_EQ(warning.count(), 2);
        EXPECT_EQ(warning.seen()[0].title, QStringLiteral("Warning"));
        EXPECT_EQ(warning.seen()[0].text,
                  QStringLiteral("You have to save this project before you can make recordings of it!"));
        // The test had switched both buttons to 1, so a 0 shows that the refusal also puts the
        // picture back, not only the state behind it.
        EXPECT_EQ(keys->audioRecBtn()->intValue(), 0);
        EXPECT_EQ(mixer->mainRecBtn()->intValue(), 0);
        EXPECT_FALSE(keys->anyStackRecEnabled());
        EXPECT_FALSE(mixer->anyMixerBusRecEnabled());
    }

    // The master section: mute and volume reach the engine (asked again, it answers them), the
    // output choice is also the preference.
    mixer->mainMuteBtn()->setIntValue(1);
    mixer->viewChangedIntValue(mixer->mainMuteBtn()->tag(), 1);
    mixer->mainVolumeSlider()->setFloatValue(80);
    mixer->viewChangedFloatValue(mixer->mainVolumeSlider()->tag(), 80);
    settle();
    // The widgets are deliberately put wrong, to 0 and 10, without telling the controller. When 1
    // and 80 reappear after the two requests, they can only have come from the engine's answer,
    // not from what the test set before.
    mixer->mainMuteBtn()->setIntValue(0);
    mixer->mainVolumeSlider()->setFloatValue(10);
    mixer->getPropertyForEntity(ZCMixerCtlr::kPropMainMute, ctlr->engineEid());
    mixer->getPropertyForEntity(ZCMixerCtlr::kPropMainVolume, ctlr->engineEid());
    ASSERT_TRUE(runUntil([&] {
        return mixer->mainMuteBtn()->intValue() == 1 && std::abs(mixer->mainVolumeSlider()->floatValue() - 80) < 0.01f;
    })) << logs.take();
    const ostrel_views::ZVMenuItem* mainPort = firstPort(mixer->mainOutMenu());
    ASSERT_NE(mainPort, nullptr);
    choose(mixer, mixer->mainOutMenu(), mainPort);
    auto* mainRef = dynamic_cast<const ostrel_oc_ctl::ZMPortRefValue*>(ostrel_views::zvPortRefIn(mainPort->objectValue()));
    ASSERT_NE(mainRef, nullptr);
    // The default of -5 is what an unset preference would give, so a choice that was never stored
    // fails the comparison instead of passing by chance.
    EXPECT_EQ(ostrel_oc_ctl::ZCMainCtlr::getIntegerPref(QStringLiteral("AudioMainOutId"), -5), mainRef->portId());
    choose(mixer, mixer->altOutMenu(), mixer->altOutMenu()->getZVMenu()->itemAtIndex(0));
    EXPECT_EQ(ostrel_oc_ctl::ZCMainCtlr::getIntegerPref(QStringLiteral("AudioAltOutId"), -5), ZCMixerCtlr::kNoOutputPref);
    // The same approach as with mute and volume: the menu is moved off the chosen port without
    // telling the controller, and the engine's answer has to bring the port back.
    mixer->mainOutMenu()->selectItemWithTag(0);
    mixer->getPropertyForEntity(ZCMixerCtlr::kPropMainOut, ctlr->engineEid());
    ASSERT_TRUE(runUntil([&] { return mixer->mainOutMenu()->selectedItemTag() == mainPort->tag(); })) << logs.take();

    // The strip's advanced settings open the stack's own pre/post dialog, the one its output
    // panel opens: a switch set there reaches the module and shows when the panel opens it.
    {
        ZCGroupOutCtlr* out = outputPanelOf(keysGroup);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(keys->detailMenu(), nullptr);
        EXPECT_TRUE(keys->detailMenu()->isVisible());
        EXPECT_FALSE(clockStrip->detailMenu()->isVisible()) << "the clock strip has no sends";
        DialogScript script;
        ostrel_oc_ctl::ZCGroupOutDetailCtlr* seen = nullptr;
        script.whileOpen = [&](QDialog* dialog) {
            seen = out->detailCtlr();
            // The dialog opens twice under this script. The checks and the switch belong to the
            // first opening; the second must leave the switch alone, so that the 0 read afterwards
            // is the value that was kept.
            if (script.count() != 1 || !seen) return;
            EXPECT_EQ(dialog, static_cast<QDialog*>(seen->panel()));
            EXPECT_EQ(seen->prePostButton(2)->intValue(), 1) << "sends take the signal after the volume at first";
            // Every caption reads against the dialog's ground (a contrast of at least 4.5).
            ASSERT_NE(seen->boxView(), nullptr);
            const QColor ground = seen->boxView()->backgroundColor();
            // Index -1 stands for the title and 0 to 7 for the send captions, so nine labels go
            // through the same check. An ASSERT in here leaves only the lambda, which is why the
            // test looks at seen again after the dialog has closed.
            for (int32_t i = -1; i < 8; ++i) {
                ostrel_views::ZVLabel* caption = i < 0 ? seen->titleLabel() : seen->auxLabel(i);
                ASSERT_NE(caption, nullptr) << i;
                EXPECT_GE(mixerContrast(caption->textColor(), ground), 4.5)
                    << i << " " << caption->textColor().name().toStdString() << " on "
                    << ground.name().toStdString();
            }
            saveShot(seen->panel(), QStringLiteral("Mixer/advanced"));
            seen->prePostButton(2)->setIntValue(0);
            seen->viewChangedIndexIntValue(seen->prePostButton(2)->tag(), 2, 0, 0);
        };
        keys->viewChangedIntValue(keys->detailMenu()->tag(), ZCGroupMixChannelCtlr::kDetailAdvancedSettings);
        ASSERT_EQ(script.count(), 1);
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(runUntil([&] { return out->prePostValue(2) == 0; })) << logs.take();
        keys->viewChangedIntValue(keys->detailMenu()->tag(), 0);
        EXPECT_EQ(script.count(), 1) << "only the one item opens the dialog";
        // The second way in, through the output panel's own menu. It must raise the count to 2 and
        // come up with the same controller, which shows that strip and panel share one dialog.
        out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagDetailMenu, 0, ZCGroupOutCtlr::kDetailAdvancedSettings, 0);
        ASSERT_EQ(script.count(), 2);
        EXPECT_EQ(out->detailCtlr(), seen);
        EXPECT_EQ(seen->prePostButton(2)->intValue(), 0);
    }

    // The pictures: the row and the master section.
    settle();
    const QImage strips = saveShot(mixer->boxView(), QStringLiteral("Mixer/strips"));
    ostrel_views::ZVLabel* name = keys->nameLabel();
    // A third of the width to the right of the middle, to keep the probe off the text: on a label
    // 60 pixels wide it lands 20 pixels beside the centre. The probe is compared with the
    // background colour, so a name long enough to reach that far would upset it.
    const QPoint nameCentre = name->mapTo(mixer->boxView(), name->rect().center() + QPoint(name->width() / 3, 0));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(strips, nameCentre), name->backgroundColor(), 12))
        << probe(strips, nameCentre).name().toStdString() << " vs " << name->backgroundColor().name().toStdString();
    // Mute and solo are on: each shows its colour.
    for (ostrel_views::ZVButton* on : {keys->muteBtn(), keys->soloBtn()}) {
        ASSERT_EQ(on->intValue(), 1);
        // Four pixels in from the left edge, to meet the button's face and not its caption. The
        // tolerance of 40 is wider than the label's 12 and leaves room for shading.
        const QPoint centre = on->mapTo(mixer->boxView(), QPoint(4, on->height() / 2));
        EXPECT_TRUE(ostrel_views_test::sameColor(probe(strips, centre), on->mainColor(), 40))
            << probe(strips, centre).name().toStdString() << " vs " << on->mainColor().name().toStdString();
    }
    ostrel_views::ZVSlider* volume = keys->volumeSlider();
    const QRectF thumb = volume->rectToQt(volume->getCurrThumbRect());
    const QPoint thumbCentre = volume->mapTo(mixer->boxView(), thumb.center().toPoint());
    // Two pixels above the slider's lower end, in the same column as the thumb. With the volume at
    // 42 the thumb is well away from there, so the two probes compare thumb and track.
    const QPoint belowThumb = volume->mapTo(mixer->boxView(), QPoint(int(thumb.center().x()), volume->height() - 2));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(strips, thumbCentre), probe(strips, belowThumb), 8))
        << "the thumb stands out of its track at 42";
    const QImage master = saveShot(mixer->masterBox(), QStringLiteral("Mixer/master"));
    // The section sits at the top of the page with its title at its top.
    auto* title = mixer->masterBox()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("masterMixLbl"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(mixer->masterBox()->mapTo(mixer->boxView(), QPoint(0, 0)).y(), 0);
    EXPECT_LE(title->geometry().top(), 4) << mixer->masterBox()->height();
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(master, title->geometry().center() + QPoint(30, 0)),
                                             title->backgroundColor(), 12));

    // Strip 3 dragged before strip 1: sent, and the row follows the session's report.
    const std::vector<QString> before = rowNames();
    ZCGroupMixChannelCtlr* third = mixer->strips()[3];
    {
        QMimeData data;
        ostrel_views::zvSetDragData(&data, ostrel_views::ZCGlobals::shared().groupRef,
                                    mixer->getPasteboardDataForGroupCtlr(third));
        ostrel_views::ZVDraggingInfo info;
        info.data = &data;
        // The point has to fall where the drop lands before strip 1, as the insert offset checked
        // below confirms. If the strips change width, this x may need to change with them.
        info.globalPosition = mixer->channelsBgView()->mapToGlobal(QPointF(150, 300));
        ASSERT_EQ(mixer->scrollView()->draggingEntered(info), Qt::CopyAction);
        EXPECT_EQ(mixer->scrollView()->itemInsertOffset(), 1);
        EXPECT_TRUE(mixer->scrollView()->dragOverlayShown());
        EXPECT_TRUE(mixer->scrollView()->performDragOperation(info));
        EXPECT_FALSE(mixer->scrollView()->dragOverlayShown());
        // A drag without the strip type is refused.
        QMimeData text;
        text.setText(QStringLiteral("Bass"));
        info.data = &text;
        EXPECT_EQ(mixer->scrollView()->draggingEntered(info), Qt::IgnoreAction);
        EXPECT_FALSE(mixer->scrollView()->performDragOperation(info));
    }
    EXPECT_EQ(rowNames(), before) << "the row waits for the session";
    // With the row A B C D, taking D before B gives A D B C: the clock stack keeps its place and
    // the two strips in between move one to the right.
    const std::vector<QString> moved = {before[0], before[3], before[1], before[2]};
    ASSERT_TRUE(runUntil([&] { return rowNames() == moved; })) << logs.take();
    EXPECT_TRUE(runUntil([&] { return rackNames() == moved; })) << "the rack follows the same report";
    // The strip is moved, not built again: the same controller now stands at index 1, and its box
    // starts one strip width from the left.
    EXPECT_EQ(mixer->strips()[1], third);
    EXPECT_EQ(third->boxView()->frame().x(), ZCGroupMixChannelCtlr::kStripWidth);
    // One undo step takes the move back, redo makes it again.
    ASSERT_TRUE(rack->canUndo());
    rack->undo();
    // Row and rack are tested in one condition, so the step counts as undone only when both show
    // the old order at the same time.
    ASSERT_TRUE(runUntil([&] { return rowNames() == before && rackNames() == before; })) << logs.take();
    ASSERT_TRUE(rack->canRedo());
    rack->redo();
    ASSERT_TRUE(runUntil([&] { return rowNames() == moved && rackNames() == moved; })) << logs.take();

    // The main mix unmuted again.
    mixer->mainMuteBtn()->setIntValue(0);
    mixer->viewChangedIntValue(mixer->mainMuteBtn()->tag(), 0);
    // Hidden, the mixer lets go of the master meters; the engine's bus meters stand idle.
    session->navigateToView(ZCSessionCtlr::kRackView);
    EXPECT_FALSE(mixer->shown());
    EXPECT_FLOAT_EQ(mixer->mainOutMeter()->currValue(0), ZCMixerCtlr::kMeterFloor);
    session->navigateToView(ZCSessionCtlr::kMixerView);
    EXPECT_TRUE(mixer->shown());

    // Save, close and open: the strip's values come back with the project.
    savePath = folder.filePath(QStringLiteral("Mixed"));
    ctlr->projects()->saveDocumentAs();
    QString saved;
    ASSERT_TRUE(runUntil([&] {
        // The search covers subfolders and goes by the extension, so the test need not know where
        // in the folder the project file ends up. Finding the file is not enough, as it can exist
        // before the save is finished; the session must also count as unedited.
        QDirIterator it(folder.path(), {QStringLiteral("*.zmp")}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) saved = it.next();
        return !saved.isEmpty() && !session->edited();
    })) << logs.take();
    // With a file, recording is taken.
    {
        DialogScript none;
        keys->audioRecBtn()->setIntValue(1);
        keys->viewChangedIntValue(keys->audioRecBtn()->tag(), 1);
        EXPECT_EQ(none.count(), 0);
        EXPECT_TRUE(keys->anyStackRecEnabled());
        EXPECT_TRUE(keysGroup->anyStackRecEnabled());
        EXPECT_TRUE(session->transportCtlr()->anythingRecEnabled()) << "the transport bar knows something records";
        // Switched off again so that the project is saved with the MIDI enable alone. The reopened
        // strip is expected to show audio 0 and MIDI 1, which tells the two apart.
        keys->audioRecBtn()->setIntValue(0);
        keys->viewChangedIntValue(keys->audioRecBtn()->tag(), 0);
        EXPECT_FALSE(session->transportCtlr()->anythingRecEnabled());
        // The MIDI record enable stays on into the saved project: the stack's output panel,
        // answered by the stack, shows it has arrived.
        keys->midiRecBtn()->setIntValue(1);
        keys->viewChangedIntValue(keys->midiRecBtn()->tag(), 1);
        ZCGroupOutCtlr* out = outputPanelOf(keysGroup);
        ASSERT_NE(out, nullptr);
        // The save further down must not overtake the change, so the test waits until the panel,
        // which it did not set itself, shows the enable.
        ASSERT_TRUE(runUntil([&] { return out->midiRecBtn()->intValue() == 1; })) << logs.take();
        EXPECT_EQ(out->audioRecBtn()->intValue(), 0);
    }
    // Deleting a stack removes its strip.
    ZCGroupCtlr* bassGroup = stripNamed(QStringLiteral("Bass"))->groupCtlr();
    session->deleteGroup(bassGroup->groupEid());
    ASSERT_TRUE(runUntil([&] { return mixer->strips().size() == 3u && rack->numGroups() == 3; })) << logs.take();
    EXPECT_EQ(stripNamed(QStringLiteral("Bass")), nullptr);
    // Taken after the deletion and before the last save: three names in the moved order, which the
    // reopened project has to show again.
    const std::vector<QString> kept = rowNames();
    ctlr->projects()->saveDocument();
    ASSERT_TRUE(runUntil([&] { return !session->edited() && !session->savePending(); })) << logs.take();

    // Spans both the close and the opening. Everything has been saved by now, so a question about
    // unsaved changes, or any other dialog, counts as a failure.
    DialogScript unexpected;
    ctlr->projects()->performClose();
    // The old session pointer is only compared here, not followed. Strips, groups and panels
    // fetched from that session must not be used beyond this point either.
    ASSERT_TRUE(runUntil([&] { return ctlr->projects()->currentSessionCtlr() != session; })) << logs.take();
    ctlr->projects()->openProject(saved);
    // No previous session needs to be passed, because the wait above has already seen the old one
    // leave.
    ASSERT_TRUE(windowReady(nullptr)) << logs.take();
    EXPECT_EQ(unexpected.count(), 0);
    EXPECT_EQ(rowNames(), kept);
    ZCGroupMixChannelCtlr* reopened = stripNamed(QStringLiteral("Keys"));
    ASSERT_NE(reopened, nullptr);
    // The values may arrive one after another once the strip is bound, so all of them are awaited
    // together. The pan check adds 0.5 because the expected value is -0.5: a reading of -0.5 gives
    // 0.
    ASSERT_TRUE(runUntil([&] {
        return reopened->bound() && std::abs(reopened->volumeSlider()->floatValue() - 42) < 0.01f &&
               reopened->muteBtn()->intValue() == 1 && reopened->soloBtn()->intValue() == 1 &&
               std::abs(reopened->panKnob()->floatValue() + 0.5f) < 0.01f &&
               std::abs(reopened->auxKnob(2)->floatValue() - 0.25f) < 0.01f &&
               reopened->audioOutputMenu()->selectedItemTag() == portTag;
    })) << reopened->volumeSlider()->floatValue() << " " << reopened->muteBtn()->intValue() << " "
        << reopened->panKnob()->floatValue() << " " << reopened->auxKnob(2)->floatValue() << " "
        << reopened->audioOutputMenu()->selectedItemTag() << logs.take();
    // The record enables come back on the strip, and the transport knows the stack records.
    EXPECT_TRUE(runUntil([&] { return reopened->midiRecBtn()->intValue() == 1; })) << logs.take();
    EXPECT_EQ(reopened->audioRecBtn()->intValue(), 0);
    EXPECT_TRUE(reopened->anyStackRecEnabled());
    EXPECT_TRUE(runUntil([&] { return session->transportCtlr()->anythingRecEnabled(); })) << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
