// The patchbay window and the application menus. Tables: the audio channel pairs, the rule by
// which a MIDI port named after its device follows it, the names typed into a row. On the real
// start-up (null device, offscreen): the window opened from the Cadmora menu with its seven lists,
// a renamed bus saved into the dispatcher's set-up and file with the port menus rebuilt, an
// enabled pair telling once that it needs a restart, Cancel storing nothing, a failed write of the
// set-up file telling once and leaving the old file; the menus' items and the about window's place.
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/files/SupportFolders.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/framework/PortSpec.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCPatchbayCtlr.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/windows/ZCPrefsCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCPatchbayCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::saveShot;

TEST(PatchbayTables, AudioPairsOfADevice)
{
    using Names = std::vector<QString>;
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(1, 0), Names{});
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(0, 2), Names{QStringLiteral("In 1-2")});
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(1, 5),
              Names({QStringLiteral("Out 1-2"), QStringLiteral("Out 3-4"), QStringLiteral("Out 5-6")}));
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(0, 1), Names{QStringLiteral("In 1-2")});
}

TEST(PatchbayTables, APortNamedAfterItsDeviceFollowsIt)
{
    struct Row {
        const char *name, *oldDevice, *newDevice, *after;
    } rows[] = {
        {"Keys", "Keys", "Pads", "Pads"},
        {"Lead", "Keys", "Pads", "Lead"},
        {"Keys", "Keys", "Offline", "Offline"},
        // A port without a device keeps its name.
        {"", "", "Pads", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZCPatchbayCtlr::nameAfterDeviceChange(QString::fromLatin1(row.name), QString::fromLatin1(row.oldDevice),
                                                        QString::fromLatin1(row.newDevice)),
                  QString::fromLatin1(row.after))
            << row.name;
}

TEST(PatchbayTables, TypedNamesAreTrimmedCleanedAndShortened)
{
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral("  Drums \t")), QStringLiteral("Drums"));
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral("Ba\nss\x01")), QStringLiteral("Bass"));
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral(" \t\n")), QString()) << "emptied: the old name stays";
    const QString longName = ZCPatchbayCtlr::cleanPortName(QString(200, QLatin1Char('x')));
    EXPECT_EQ(longName.size(), ZCPatchbayCtlr::kMaxPortNameLength);
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral("Ünïcödé ポート")), QStringLiteral("Ünïcödé ポート"));
}

class PatchbayStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 0, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr->appState() == ZCAppCtlr::kStateIdle &&
                   ctlr->patchbayCtlr();
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        return ostrel_test::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return done();
            },
            timeoutMs);
    }
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        if (!m) return nullptr;
        Q_EMIT m->aboutToShow();
        return m->findChild<QAction*>(QString::fromLatin1(item));
    }
    ostrel_model::PatchbaySpec* dispatcherSpec() const
    {
        return app->bootstrap()->getDispatcher()->getMasterPatchbaySpecHeld();
    }
    std::string setupFile() const
    {
        ostrel_base::String* path = ostrel_model::CadmoFileUtils::getMidiDeviceMapPath(ctlr->memoryManagerPtr());
        return path ? path->getChars() : std::string();
    }
    static QString nameOf(ostrel_model::PortSpec* spec)
    {
        return spec && spec->getName() ? QString::fromUtf8(spec->getName()->getChars()) : QString();
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
};

// The window opened from the menu shows its lists; a bus renamed (with blanks and a control
// character typed) reaches the dispatcher's set-up and its file, the port menus are rebuilt;
// Cancel afterwards stores nothing.
TEST_F(PatchbayStartupTest, RenameFromTheMenuReachesTheDispatchersSetupAndFile)
{
    QAction* item = menuItem("appMenu", "patchbayItem");
    ASSERT_NE(item, nullptr);
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    const int32_t rebuildsBefore = ctlr->portMenus().rebuildCount();
    DialogScript script(QStringLiteral("saveButton"));
    script.whileOpen = [&](QDialog* dialog) {
        ASSERT_EQ(dialog, patchbay->panel());
        ASSERT_FALSE(patchbay->rows(2, 2).empty()) << "the audio buses";
        ASSERT_FALSE(patchbay->rows(2, 1).empty()) << "the output pairs of the null device";
        EXPECT_NE(patchbay->rows(2, 1).front().label, nullptr) << "the first output pair is fixed";
        patchbay->rows(2, 2).front().name->setText(QStringLiteral("  Front\x01 Mix  "));
        dialog->resize(460, 900);
        const QImage shot = saveShot(dialog, QStringLiteral("Patchbay/window"));
        ASSERT_FALSE(shot.isNull());
        // The list areas are drawn on their ground colour, right of the rows.
        QWidget* box = patchbay->listBox(2, 2);
        const QPoint ground = box->mapTo(dialog, QPoint(box->width() - 20, box->height() / 2));
        EXPECT_EQ(shot.pixelColor(ground).rgb(), box->palette().color(QPalette::Window).rgb());
    };
    item->trigger();
    ASSERT_EQ(script.count(), 1) << "no restart notice for a rename";
    EXPECT_EQ(patchbay->result(), 1);
    EXPECT_EQ(patchbay->rows(2, 2).front().name->text(), QStringLiteral("Front Mix"));
    EXPECT_EQ(ctlr->portMenus().rebuildCount(), rebuildsBefore + 2) << "inputs and outputs of the type";
    // The dispatcher keeps the set-up and writes it to the file it reads at the next start.
    const uint32_t index = patchbay->rows(2, 2).front().spec->getIndex();
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::PatchbaySpec* saved =
            ostrel_model::readMasterPatchbaySpec(ctlr->memoryManagerPtr(), setupFile().c_str());
        return saved && nameOf(saved->findPortSpec(2, 2, index)) == QStringLiteral("Front Mix");
    })) << logs.take();
    ostrel_model::PatchbaySpec* kept = dispatcherSpec();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(nameOf(kept->findPortSpec(2, 2, index)), QStringLiteral("Front Mix"));

    // Cancel: the typed name goes, the set-up keeps its own.
    DialogScript cancel(QStringLiteral("cancelButton"));
    cancel.whileOpen = [&](QDialog*) { patchbay->rows(2, 2).front().name->setText(QStringLiteral("Other")); };
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(patchbay->result(), 0);
    EXPECT_EQ(nameOf(patchbay->rows(2, 2).front().spec), QStringLiteral("Front Mix"));
}

// Enabling a disabled pair tells once that it takes effect at the next start; saving again
// without a change tells nothing. The window is given a set-up whose output device has two pairs.
TEST_F(PatchbayStartupTest, AnEnabledPairTellsOnceAboutTheRestart)
{
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    ostrel_model::PatchbaySpec* spec = ostrel_model::PatchbaySpec::create(mm, 1);
    ostrel_base::String* device = ostrel_base::String::create(mm, "Four Outs");
    spec->setOutputDeviceName(device);
    for (uint32_t pair = 0; pair < 2; ++pair) {
        ostrel_model::PortSpec* port = ostrel_model::PortSpec::create(mm);
        port->setType(2);
        port->setDirection(1);
        port->setIndex(pair);
        port->setNumChannels(2);
        port->setFirstChannel(2 * pair);
        port->setEnabled(0);
        port->setDeviceName(device);
        port->setName(ostrel_base::String::create(mm, pair == 0 ? "Out 1-2" : "Out 3-4"));
        spec->addAudioSpec(true, device, port);
    }
    ctlr->setupPatchbayEditor(spec);
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    DialogScript script;
    script.setAnswers({QStringLiteral("saveButton"), QStringLiteral("okButton"), QStringLiteral("saveButton")});
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog != patchbay->panel() || script.count() > 1) return;
        const std::vector<ZCPatchbayCtlr::Row>& outs = patchbay->rows(2, 1);
        ASSERT_EQ(outs.size(), 2u);
        EXPECT_EQ(outs[0].device, nullptr) << "the first pair cannot be disabled";
        ASSERT_NE(outs[1].device, nullptr);
        EXPECT_EQ(outs[1].device->selectedItemTag(), 0);
        outs[1].device->selectItemWithTag(1);
    };
    ctlr->patchbaySetupMenu();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].title, QStringLiteral("Restart Required"));
    EXPECT_EQ(script.seen()[1].text,
              QStringLiteral("Changes to Audio I/O Enable/Disable settings will not take effect until Cadmora is restarted!"));
    EXPECT_EQ(patchbay->rows(2, 1)[1].spec->isEnabled(), 1u);
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(script.count(), 3) << "no second notice";
}

// A set-up file that cannot be written (files may not grow here): the user is told once, the
// file saved before stays.
TEST_F(PatchbayStartupTest, AFailedWriteTellsOnceAndKeepsTheOldFile)
{
    const std::string file = setupFile();
    const std::string before = ostrel_test::readFile(file);
    ASSERT_FALSE(before.empty());
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    DialogScript script(QStringLiteral("saveButton"));
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog == patchbay->panel())
            patchbay->rows(2, 2).front().name->setText(QStringLiteral("Kept Out"));
    };
    struct rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    ctlr->patchbaySetupMenu();
    const bool told = runUntil([&] { return script.count() >= 2; }, 10000);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(told) << logs.take();
    EXPECT_NE(script.seen()[1].text.indexOf(QStringLiteral("patchbay set-up could not be saved")), -1)
        << script.seen()[1].text.toStdString();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(script.count(), 2) << "told once";
    EXPECT_EQ(ostrel_test::readFile(file), before);
}

// A 6004 answer that is no set-up makes no window.
TEST_F(PatchbayStartupTest, AnAnswerThatIsNoSetupMakesNoWindow)
{
    ZCPatchbayCtlr* before = ctlr->patchbayCtlr();
    ctlr->setupPatchbayEditor(ostrel_base::String::create(ctlr->memoryManagerPtr(), "not a set-up"));
    EXPECT_EQ(ctlr->patchbayCtlr(), before);
}

// The menus: the application's items, View and Panic; with a project Close and Save As are
// enabled; Preferences... opens its window; the about window's top edge stands
// 200 points below the screen's.
TEST_F(PatchbayStartupTest, MenusValidateAndOpenTheirWindows)
{
    for (const char* role : {"aboutItem", "prefsItem", "patchbayItem", "appQuitItem"})
        EXPECT_NE(menuItem("appMenu", role), nullptr) << role;
    for (const char* role : {"showRackItem", "showTimelineItem", "showMixerItem", "showModulesItem", "showRoutingItem",
                             "nextPanelItem"})
        EXPECT_NE(menuItem("viewMenu", role), nullptr) << role;
    ASSERT_NE(menuItem("panicMenu", "panicItem"), nullptr);
    menuItem("viewMenu", "showMixerItem")->trigger();
    EXPECT_EQ(session->currentPanel(), ZCSessionCtlr::kMixerView);
    menuItem("viewMenu", "showRoutingItem")->trigger();
    EXPECT_EQ(session->currentPanel(), ZCSessionCtlr::kRackView);

    EXPECT_TRUE(menuItem("fileMenu", "closeItem")->isEnabled());
    EXPECT_TRUE(menuItem("fileMenu", "saveAsItem")->isEnabled());
    {
        DialogScript prefs(QStringLiteral("cancelButton"));
        menuItem("appMenu", "prefsItem")->trigger();
        ASSERT_EQ(prefs.count(), 1);
        EXPECT_EQ(prefs.seen()[0].panel, QStringLiteral("prefsPanel"));
    }
    menuItem("appMenu", "aboutItem")->trigger();
    QWidget* about = ctlr->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(about->frameGeometry().top(), screen.top() + 200);
    EXPECT_NEAR(about->frameGeometry().center().x(), screen.center().x(), 3);
    EXPECT_EQ(ZCAppCtlr::centeredOrigin(QSize(300, 100), QRect(0, 0, 1000, 800)), QPoint(350, 200));

}

} // namespace
} // namespace ostrel_oc_ctl_test
