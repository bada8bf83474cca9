// The preferences window: its buffer-size rules and restart flags as tables; on the real start-up
// (null device, offscreen) the window opened from the application, a changed buffer size and
// record depth saved into the defaults file, the engine's and the dispatcher's preferences and
// one restart notice; Cancel storing nothing; the window keys of the defaults; and on a JACK
// server running at one fixed period, that period alone in the menu, selected.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/files/UserPrefs.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCPrefsCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCPrefsCtlr;
using ostrel_views_test::saveShot;

TEST(PrefsTables, BufferSizesOfTwoDevicesAndTheSizeShown)
{
    using Sizes = std::vector<uint32_t>;
    // A device's sizes: a minimum that is no power of two, the powers of two, the maximum.
    EXPECT_EQ(ZCPrefsCtlr::bufferSizesForRange(24, 1000), std::set<uint32_t>({24, 32, 64, 128, 256, 512, 1000}));
    EXPECT_EQ(ZCPrefsCtlr::bufferSizesForRange(256, 256), std::set<uint32_t>({256}));
    struct Row {
        uint32_t outMin, outMax;
        bool hasInput;
        uint32_t inMin, inMax;
        uint32_t stored;
        Sizes menu;
        uint32_t shown;
    } rows[] = {
        // Ranges that meet: their common sizes from 32 to 1024.
        {16, 4096, true, 64, 2048, 256, {64, 128, 256, 512, 1024}, 256},
        // Ranges that do not meet: 512 alone.
        {32, 128, true, 512, 2048, 128, {512}, 512},
        // A stored size that is none of the common ones counts as 512.
        {16, 4096, false, 0, 0, 96, {32, 64, 128, 256, 512, 1024}, 512},
        // A server at one fixed period offers that one alone: it is shown whatever was stored.
        {256, 256, false, 0, 0, 512, {256}, 256},
        {256, 256, true, 256, 256, 1024, {256}, 256},
        // Nothing stored: 512, or the nearest item.
        {64, 128, false, 0, 0, 0, {64, 128}, 128},
    };
    for (const Row& row : rows) {
        const std::set<uint32_t> out = ZCPrefsCtlr::bufferSizesForRange(row.outMin, row.outMax);
        const std::set<uint32_t> in = ZCPrefsCtlr::bufferSizesForRange(row.inMin, row.inMax);
        const Sizes menu = ZCPrefsCtlr::bufferMenuSizes(out, row.hasInput ? &in : nullptr);
        EXPECT_EQ(menu, row.menu) << row.outMin << ".." << row.outMax;
        EXPECT_EQ(ZCPrefsCtlr::nearestBufferSize(menu, row.stored), row.shown) << row.outMin << ".." << row.outMax;
    }
}

TEST(PrefsTables, OnlyAudioControlsAskForARestart)
{
    for (int32_t tag = -1; tag <= 25; ++tag) {
        const bool restart = (tag >= 0 && tag <= 7) || tag == 10 || tag == 11;
        EXPECT_EQ(ZCPrefsCtlr::isRestartTag(tag), restart) << tag;
    }
}

TEST(PrefsTables, TheMainWindowRectNeedsExactlyFourNumbers)
{
    ostrel_test::ScopedHome home;
    ZCPrefsCtlr::setMainWindowRect(QRect(10, 20, 800, 600));
    EXPECT_EQ(ZCPrefsCtlr::getMainWindowRect(), QRect(10, 20, 800, 600));
    for (const std::vector<double>& stored : {std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3, 4, 5}}) {
        ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
        store.setNumberArray("MainWindowRect", stored);
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(ZCPrefsCtlr::getMainWindowRect(), QRect()) << stored.size() << " numbers";
    }
    ZCPrefsCtlr::setDefaultModuleLibrary(QStringLiteral("/tmp/lib"));
    EXPECT_EQ(ZCPrefsCtlr::getDefaultModuleLibrary(), QStringLiteral("/tmp/lib"));
}

class PrefsStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        prefsFile = folder + "/com.ostrel.Cadmora4.json";
        ostrel_test::writeFile(prefsFile, "{\"StartupAction\": 0, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 0, "
                                          "\"EnableLogFile\": 0, \"AudioRecordDepth\": 16}");
    }
    void launch(bool onJack)
    {
        if (!onJack) {
            const std::string none = "ostrel-none-" + std::to_string(getpid());
            setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        }
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, onJack ? 0 : ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; })) << logs.take();
    }
    void TearDown() override
    {
        app.reset();
        if (previousLister) ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    // Chooses the item of that tag in the menu, as a click does.
    static void choose(ZCPrefsCtlr* prefs, int32_t menuTag, int32_t itemTag)
    {
        ostrel_views::ZVMenuButton* button = prefs->menuButton(menuTag);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->getZVMenu()->itemWithTag(itemTag), nullptr) << "menu " << menuTag << " item " << itemTag;
        button->selectItemWithTag(itemTag);
        prefs->viewChangedIntValue(menuTag, itemTag);
    }
    static std::vector<int32_t> menuTags(ostrel_views::ZVMenuButton* button)
    {
        std::vector<int32_t> tags;
        for (int32_t i = 0; button && button->getZVMenu() && i < button->getZVMenu()->numItems(); ++i)
            tags.push_back(button->getZVMenu()->tagAtIndex(i));
        return tags;
    }
    ostrel_model::UserPrefs* enginePrefs() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getUserPrefs() : nullptr;
    }
    ostrel_model::UserPrefs* dispatcherPrefs() const
    {
        ostrel_model::Dispatcher* dispatcher = app->bootstrap()->getDispatcher();
        return dispatcher ? dispatcher->getUserPrefs() : nullptr;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    std::string prefsFile;
};

// Cancel stores nothing; the record depth alone is saved without a notice; a changed buffer
// size is saved into the defaults file and tells once that it needs a restart; the running
// domains take what applies at once. (One test: the process keeps one defaults store, made in
// the first test's home.)
TEST_F(PrefsStartupTest, CancelStoresNothingSaveStoresTheChangesAndTellsOnceAboutTheRestart)
{
    launch(false);
    ZCPrefsCtlr* prefs = ctlr->prefsCtlr();
    ostrel_model::UserPrefs* edited = ctlr->editedUserPrefs();
    edited->setRecordDepth(16);
    edited->setResetOnStop(0);
    const std::string defaultsFile = ostrel_plat::UserDefaults::standard().filePath();
    const std::string before = ostrel_test::readFile(defaultsFile);
    {
        DialogScript script(QStringLiteral("cancelButton"));
        script.whileOpen = [&](QDialog*) { choose(prefs, ZCPrefsCtlr::kTagRecordDepth, 24); };
        ctlr->prefsMenu();
        EXPECT_EQ(prefs->result(), 0);
        EXPECT_EQ(script.count(), 1);
    }
    EXPECT_EQ(edited->getRecordDepth(), 16u);
    EXPECT_EQ(ostrel_test::readFile(defaultsFile), before) << "Cancel wrote nothing";
    {
        DialogScript script(QStringLiteral("saveButton"));
        script.whileOpen = [&](QDialog*) {
            EXPECT_EQ(prefs->menuButton(ZCPrefsCtlr::kTagRecordDepth)->selectedItemTag(), 16)
                << "the next opening shows the stored value again";
            choose(prefs, ZCPrefsCtlr::kTagRecordDepth, 24);
        };
        ctlr->prefsMenu();
        EXPECT_EQ(prefs->result(), 1);
        EXPECT_EQ(script.count(), 1) << "no restart notice for the record depth";
    }
    EXPECT_EQ(edited->getRecordDepth(), 24u);

    ostrel_views::ZVMenuButton* sizes = prefs->menuButton(ZCPrefsCtlr::kTagBufferSize);
    int32_t chosen = 0;
    DialogScript script;
    script.setAnswers({QStringLiteral("saveButton"), QStringLiteral("okButton")});
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog != prefs->panel()) return;
        // A size of the menu other than the one shown.
        for (int32_t size : menuTags(sizes))
            if (size != sizes->selectedItemTag()) chosen = size;
        if (chosen) choose(prefs, ZCPrefsCtlr::kTagBufferSize, chosen);
        choose(prefs, ZCPrefsCtlr::kTagRecordDepth, 16);
        if (auto* reset = qobject_cast<QAbstractButton*>(prefs->widget(QStringLiteral("resetOnStopBox"))))
            reset->setChecked(true);
        const QImage shot = saveShot(prefs->panel(), QStringLiteral("Prefs/window"));
        // The buffer-size menu shows the chosen size's title.
        EXPECT_EQ(sizes->selectedItemTitle(), QString::number(chosen));
        EXPECT_FALSE(shot.isNull());
        EXPECT_NE(shot.pixel(shot.width() / 2, 4), shot.pixel(sizes->mapTo(prefs->panel(), QPoint(4, 4))))
            << "the menu button is drawn on the window's ground";
    };
    ctlr->prefsMenu();
    ASSERT_NE(chosen, 0) << "the menu offers a second size on the null device";
    ASSERT_EQ(script.count(), 2) << "the window, then one notice";
    EXPECT_EQ(script.seen()[1].title, QStringLiteral("Restart Required"));
    EXPECT_EQ(script.seen()[1].text,
              QStringLiteral("Changes to Audio preferences will not take effect until Cadmora is restarted!"));
    const std::string json = ostrel_test::readFile(defaultsFile);
    EXPECT_NE(json.find("\"AudioBufferSize\": " + std::to_string(chosen)), std::string::npos) << json;
    EXPECT_NE(json.find("\"AudioRecordDepth\": 16"), std::string::npos) << json;
    EXPECT_EQ(edited->getAudioBufferSize(), uint32_t(chosen));
    // The dispatcher (whose preferences the engine shares) takes the record settings at once;
    // the engine the reset on stop, which reaches the master clock. The buffer size applies at
    // the next start, read from the file.
    ASSERT_TRUE(runUntil([&] { return dispatcherPrefs() && dispatcherPrefs()->getRecordDepth() == 16; }))
        << logs.take();
    EXPECT_EQ(enginePrefs()->getRecordDepth(), 16u);
}

// A first start on the null device: the output menu names the silent stand-in device in words,
// the input menu says there is no input (rather than showing nothing), and neither update checks
// nor crash reports are on before the user turns them on.
TEST_F(PrefsStartupTest, OnTheNullDeviceTheMenusSayWhatTheDevicesAreAndNothingIsSentByDefault)
{
    launch(false);
    ZCPrefsCtlr* prefs = ctlr->prefsCtlr();
    DialogScript script(QStringLiteral("cancelButton"));
    script.whileOpen = [&](QDialog*) {
        ostrel_views::ZVMenuButton* out = prefs->menuButton(ZCPrefsCtlr::kTagAudioOutput);
        ostrel_views::ZVMenuButton* in = prefs->menuButton(ZCPrefsCtlr::kTagAudioInput);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(out->selectedItemTitle(), QStringLiteral("No Audio Device (silent)"));
        EXPECT_EQ(in->selectedItemTitle(), QStringLiteral("No Audio Input"));
        for (const char* role : {"checkForUpdatesBox", "autoSendCrashReportsBox"}) {
            auto* box = qobject_cast<QAbstractButton*>(prefs->widget(QString::fromLatin1(role)));
            ASSERT_NE(box, nullptr) << role;
            EXPECT_FALSE(box->isChecked()) << role;
        }
        // The buffer sizes still come from the output device behind the new title.
        EXPECT_GT(menuTags(prefs->menuButton(ZCPrefsCtlr::kTagBufferSize)).size(), 1u);
        saveShot(prefs->panel(), QStringLiteral("Prefs/null-device"));
    };
    ctlr->prefsMenu();
    EXPECT_EQ(script.count(), 1);
}

// A JACK server at one period (the fixture's -p 256): the menu holds that period alone, marked
// fixed and shown selected whatever was stored, and Save stores it.
TEST_F(PrefsStartupTest, DISABLED_OnJackTheServersPeriodIsTheOnlySize)
{
    ostrel_test::JackServer server;
    std::string why;
    if (!server.start(&why)) OSTREL_JACK_UNAVAILABLE(why);
    launch(true);
    ZCPrefsCtlr* prefs = ctlr->prefsCtlr();
    DialogScript script(QStringLiteral("saveButton"));
    script.whileOpen = [&](QDialog*) {
        ostrel_views::ZVMenuButton* sizes = prefs->menuButton(ZCPrefsCtlr::kTagBufferSize);
        EXPECT_EQ(menuTags(sizes), std::vector<int32_t>({ostrel_test::JackServer::kPeriod}));
        EXPECT_EQ(sizes->selectedItemTag(), ostrel_test::JackServer::kPeriod);
        EXPECT_NE(sizes->selectedItem(), nullptr);
        EXPECT_EQ(sizes->selectedItemTitle(), QStringLiteral("%1 (fixed)").arg(ostrel_test::JackServer::kPeriod))
            << "the menu says the server sets the size";
    };
    ctlr->prefsMenu();
    EXPECT_EQ(ctlr->editedUserPrefs()->getAudioBufferSize(), uint32_t(ostrel_test::JackServer::kPeriod));
}

} // namespace
} // namespace ostrel_oc_ctl_test
