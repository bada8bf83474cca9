// The factory library the build packs and an installation ships, at the application's real
// start-up: a first start (a fresh user) finds the archive by the program's own
// data-folder lookup, unpacks it into the user's library folder and notes the build; its demos
// are then the welcome window's Demos tab and open as projects, its stacks are the factory
// categories of the stack library and its modules fill the browser's factory folder.
#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCFactoryLibrary.h"
#include "oc_ctl/windows/ZCInstalledData.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCMainCtlr;

class FactoryLibraryBoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // The data folder the program finds from its own place, as an installed one does.
        unsetenv("OSTREL_DATA_DIR");
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        // A fresh user but for the log, which stays on the test's output.
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json", "{\"LogLevel\": 1, \"EnableLogFile\": 0}");
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    void launch()
    {
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
    }
    static QString library()
    {
        return QString::fromStdString(ostrel_plat::Paths::musicFolder()) + "/Ostrel/Application Support/Cadmora";
    }
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
};

TEST_F(FactoryLibraryBoot, AFirstStartUnpacksTheShippedLibraryWhoseDemosOpen)
{
    // The build put the archive where an installed program finds it: "../share/cadmora".
    const QString archive = ostrel_oc_ctl::ZCFactoryLibrary::findArchive();
    ASSERT_FALSE(archive.isEmpty()) << "looked in " << ostrel_oc_ctl::ZCInstalledData::folders().join(", ").toStdString();
    EXPECT_TRUE(archive.endsWith("/share/cadmora/CadmoraFactoryLibrary.zip")) << archive.toStdString();
    ASSERT_FALSE(QFileInfo::exists(library()));

    launch();
    ASSERT_TRUE(runQtUntil([&] { return ZCMainCtlr::getIntegerPref("FactoryLibraryInstalledType", 0) == 1; }, 60000))
        << logs.take();
    EXPECT_EQ(ZCMainCtlr::getIntegerPref("FactoryLibraryInstalledBuildNumber", 0), ostrel_oc_ctl::ZCFactoryLibrary::kBuild);
    EXPECT_EQ(filesIn(library()), QStringList{"README.txt"});
    EXPECT_EQ(filesIn(library() + "/Modules"),
              (QStringList{"Chord Pad.zmod", "Drum Pattern.zmod", "Gate Steps.zmod", "Mono Lead.zmod", "Slow Envelope.zmod"}));
    EXPECT_EQ(filesIn(library() + "/DemoProjects"),
              (QStringList{"Binary Pulse.zmp", "Jazz Toy Chords.zmp", "Trigger Happy Drums.zmp"}));
    EXPECT_FALSE(ostrel_oc_ctl::ZCFactoryLibrary::needsInstall(library(), 1, ostrel_oc_ctl::ZCFactoryLibrary::kBuild))
        << "the next start leaves it alone";
    EXPECT_EQ(QDir(library()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"DemoProjects", "Modules", "README.txt", "Stacks"}))
        << "nothing of the unpacking left behind, the archive's copy included";

    // The stacks are the stack library's factory categories.
    ostrel_oc_ctl::ZCStackLibrary& stacks = ctlr->stackLibrary();
    stacks.setNeedStackLibraryReload(true);
    stacks.reloadStackLibraryIfNeeded();
    EXPECT_EQ(stacks.stackFactoryCategoryList(), QStringList{"Sequencers"});
    const auto* sequencers = stacks.stackInfoListForCategory("Sequencers");
    ASSERT_TRUE(sequencers && sequencers->size() == 1);
    EXPECT_EQ((*sequencers)[0].title(), "Sequencer Starter");

    // The demos: the welcome window's Demos tab, each with its credit, and one opens.
    ostrel_oc_ctl::ZCWelcomeCtlr* welcome = nullptr;
    ASSERT_TRUE(runQtUntil([&] {
        welcome = ctlr->projects()->existingWelcomeCtlr();
        return welcome && welcome->isVisible();
    }, 30000)) << logs.take();
    welcome->window()->findChild<QPushButton*>(QStringLiteral("demosBtn"))->click();
    ostrel_views::ZVListView* demos = welcome->demoFilesListView();
    ASSERT_EQ(demos->numberOfListItems(), 3);
    QStringList titles, credits;
    for (int row = 0; row < 3; ++row) {
        auto* item = qobject_cast<ostrel_views::ZVProjectListItem*>(demos->listItemAtIndex(row));
        ASSERT_NE(item, nullptr);
        titles << item->title();
        credits << item->path();
    }
    EXPECT_EQ(titles, (QStringList{"Binary Pulse", "Jazz Toy Chords", "Trigger Happy Drums"}));
    EXPECT_EQ(credits, (QStringList{ostrel_oc_ctl::ZCWelcomeCtlr::demoCredit("Binary"),
                                    ostrel_oc_ctl::ZCWelcomeCtlr::demoCredit("Jazz"),
                                    ostrel_oc_ctl::ZCWelcomeCtlr::demoCredit("Trigger")}));
    ostrel_views::ZVListItem* binary = demos->listItemAtIndex(0);
    QTest::mouseClick(binary, Qt::LeftButton, {}, QPoint(binary->width() / 3, binary->height() / 2));
    ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, {}, 1); }, 60000)) << logs.take();
    EXPECT_EQ(ctlr->projects()->currentSessionCtlr()->sessionPathname(), library() + "/DemoProjects/Binary Pulse.zmp");
}

} // namespace
} // namespace ostrel_oc_ctl_test
