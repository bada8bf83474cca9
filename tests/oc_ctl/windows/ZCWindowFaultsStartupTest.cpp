// The project window on the real start-up (null device, offscreen) where a musician met faults:
// duplicated stacks and the names of the other stacks' tabs, a long row of stack tabs, a minus
// typed into the tempo box, user errors raised where no window listened (a damaged MIDI file on
// the clip well, a warning during the start-up), and projects that are missing or damaged with
// the recent list. Dialogs are answered by scripts.
#include "base/BaseFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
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
#include "support/TestEnv.h"
#include "views/ZCGlobals.h"
#include "views/controls/ZVNumberBox.h"
#include "views/lists/ZVTabsButton.h"
#include "views/wells/ZVDragWells.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCFileDialogRequest;
using ostrel_oc_ctl::ZCFileDialogs;
using ostrel_oc_ctl::ZCMainCtlr;
using ostrel_oc_ctl::ZCProjectCommands;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::saveShot;

// The text a start-up step warns with before any window exists.
constexpr const char* kStartupWarning = "The module library was read with a test's warning.";

class WindowFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {}
    // `warnAtStartup`: the step that reads the module library also raises a user warning, while
    // the dispatcher has no interface to send it to yet.
    void launch(bool warnAtStartup = false)
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        previousDialogs = ZCFileDialogs::install([this](const ZCFileDialogRequest&) -> std::optional<QString> {
            if (nextPath.isEmpty()) return std::nullopt;
            const QString path = nextPath;
            nextPath.clear();
            return path;
        });
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        if (warnAtStartup)
            boot.readLibrary = [](ostrel_model::Dispatcher& d) {
                d.readLibrary();
                EXPECT_EQ(d.findUiDomainId(), 0u) << "no interface is connected yet";
                d.userWarn("%s", kStartupWarning);
            };
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        projects = ctlr->projects();
        ASSERT_TRUE(ready(nullptr)) << logs.take();
        launched = true;
    }
    void TearDown() override
    {
        if (!launched) return;
        app.reset();
        ZCFileDialogs::install(std::move(previousDialogs));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ZCSessionCtlr* session() const { return projects->currentSessionCtlr(); }
    ZCRackCtlr* rack() const { return session()->rackCtlr(); }
    bool ready(ProjectWindowMark previous)
    {
        return runUntil([&] { return projectWindowReady(ctlr, previous, 2); });
    }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // Lists are compared as one readable line each: "Clock | Stack 1".
    std::string tabTitles() const
    {
        QStringList titles;
        for (int32_t i = 0; i < rack()->stackTabs()->numTabs(); ++i)
            titles.append(rack()->stackTabs()->getTabItem(i)->title());
        return titles.join(QStringLiteral(" | ")).toStdString();
    }
    // The stacks' names as the project holds them, in the rack's order.
    std::string modelNames() const { return modelNameList().join(QStringLiteral(" | ")).toStdString(); }
    QStringList modelNameList() const
    {
        QStringList names;
        ostrel_model::Session* model = engineSession();
        for (uint32_t i = 0; model && i < model->getNumGroups(); ++i) {
            ostrel_base::String* name = model->getGroupAt(i)->getName();
            names.append(name ? QString::fromUtf8(name->getChars()) : QString());
        }
        return names;
    }
    // Every stack's column holds a panel for each of its modules: the answers of a duplicate
    // (the copy and its modules' names among them) have all arrived.
    bool everyColumnComplete() const
    {
        ostrel_model::Session* model = engineSession();
        if (!model || int32_t(model->getNumGroups()) != rack()->numGroups()) return false;
        for (int32_t i = 0; i < rack()->numGroups(); ++i) {
            ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(i)->stackCtlr();
            if (!stack || stack->numModuleCtlrs() != int32_t(model->getGroupAt(uint32_t(i))->getNumModules()))
                return false;
        }
        return true;
    }
    // Stack > Duplicate Stack on the stack at `offset`, confirmed.
    void duplicateStackAt(int32_t offset)
    {
        const int32_t before = rack()->numGroups();
        rack()->showGroupStack(offset, true);
        auto* menu = session()->menuBar()->findChild<QMenu*>(QStringLiteral("stackMenu"));
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        auto* item = menu->findChild<QAction*>(QStringLiteral("duplicateStackItem"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        DialogScript confirm;
        item->trigger();
        ASSERT_EQ(confirm.count(), 1);
        EXPECT_TRUE(confirm.seen()[0].text.startsWith(QStringLiteral("Duplicate Stack")));
        ASSERT_TRUE(runUntil([&] { return rack()->numGroups() == before + 1 && everyColumnComplete(); }))
            << logs.take();
        settle();
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCFileDialogs::Provider previousDialogs;
    QString nextPath;
    QTemporaryDir folder;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCProjectCommands* projects = nullptr;
    bool launched = false;
};

// The copy's modules announce their names with the same property number a stack names itself
// with: no tab but the copy's own takes a name from the duplicate, with or without a MonoNote in
// the stack. Copies are numbered, and a copy of a copy counts on from the same original.
TEST_F(WindowFaultsTest, DuplicateStackNamesOnlyTheCopysTabAndNumbersTheCopies)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(runUntil([&] { return everyColumnComplete(); })) << logs.take();
    EXPECT_EQ(tabTitles(), "Clock | Stack 1");

    ASSERT_NO_FATAL_FAILURE(duplicateStackAt(1));
    EXPECT_EQ(tabTitles(), "Clock | Stack 1 | Stack 1 Copy");
    EXPECT_EQ(tabTitles(), modelNames());

    // A MonoNote in the first stack, then that stack duplicated again.
    rack()->showGroupStack(1, true);
    rack()->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), 1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] {
        ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(1)->stackCtlr();
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
            if (dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i))) return everyColumnComplete();
        return false;
    })) << logs.take();
    ASSERT_NO_FATAL_FAILURE(duplicateStackAt(1));
    ASSERT_NO_FATAL_FAILURE(duplicateStackAt(2));
    EXPECT_EQ(modelNames(), "Clock | Stack 1 | Stack 1 Copy | Stack 1 Copy 2 | Stack 1 Copy 3");
    EXPECT_EQ(tabTitles(), modelNames());
    for (int32_t i = 0; i < rack()->numGroups(); ++i)
        EXPECT_EQ(rack()->groupCtlrAtIndex(i)->groupName(), modelNameList()[i]) << "stack " << i;
}

// Thirty-three duplicates make 35 tabs, more than the strip can show at a readable width: the
// strip scrolls, every tab keeps its full width, a stack shown brings its tab into view, and the
// arrows move the row.
TEST_F(WindowFaultsTest, ManyDuplicatesKeepEveryTabReachable)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(runUntil([&] { return everyColumnComplete(); })) << logs.take();
    for (int i = 0; i < 33; ++i) ASSERT_NO_FATAL_FAILURE(duplicateStackAt(1)) << "duplicate " << i;
    ASSERT_EQ(rack()->numGroups(), 35);
    EXPECT_EQ(tabTitles(), modelNames());
    ostrel_views::ZVTabsButton* tabs = rack()->stackTabs();
    tabs->repaint();
    ASSERT_TRUE(tabs->isScrolling()) << "35 tabs in " << tabs->width() << " points";
    const float shown = float(tabs->width()) - ostrel_views::ZVTabsButton::kArrowsWidth;
    for (int32_t i = 0; i < tabs->numTabs(); ++i) {
        rack()->showGroupStack(i, true);
        tabs->repaint();
        const ostrel_views::ZVTabItem* item = tabs->getTabItem(i);
        EXPECT_EQ(tabs->intValue(), i);
        EXPECT_GE(item->tabWidth(), tabs->titleWidth(QStringLiteral("Clock"))) << "tab " << i << " is no sliver";
        EXPECT_GE(item->baseOffset(), 0) << "tab " << i << " in view";
        EXPECT_LE(item->baseOffset() + item->tabWidth(), shown + 0.5f) << "tab " << i << " in view";
        // A click on the tab's middle selects that very stack.
        const float middle = item->baseOffset() + item->tabWidth() / 2;
        EXPECT_EQ(tabs->selectedItemForOffset(middle), i);
    }
    // The last stack is on show, at the row's end: the left arrow moves the row back a tab.
    const float lastOffset = tabs->getTabItem(34)->baseOffset();
    const QPoint leftArrow = tabs->pointToQt(QPointF(shown + 7, tabs->height() - 10)).toPoint();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, leftArrow);
    tabs->repaint();
    EXPECT_GT(tabs->getTabItem(34)->baseOffset(), lastOffset) << "the row moved right";
    EXPECT_EQ(tabs->intValue(), 34) << "an arrow selects nothing";
    // Shown again, the stack brings its tab back into view.
    rack()->showGroupStack(34, true);
    settle();
    EXPECT_LE(tabs->getTabItem(34)->baseOffset() + tabs->getTabItem(34)->tabWidth(), shown + 0.5f);
    const QImage shot = saveShot(session()->window(), QStringLiteral("WindowFaults/tabs-35-stacks@%1x")
                                                          .arg(int(session()->window()->devicePixelRatioF())));
    ASSERT_FALSE(shot.isNull());
    // The selected tab is drawn in its stack's colour inside the strip, in the row of tabs above
    // the coloured bar (which spans the strip in that colour whatever is in view).
    const ostrel_views::ZVTabItem* sel = tabs->getTabItem(34);
    const QColor colour = tabs->colorForItem(*sel);
    const QPoint origin = tabs->mapTo(session()->window(), QPoint(0, 0));
    bool seen = false;
    for (int y = 2; y < tabs->height() - 10 && !seen; ++y)
        for (int x = int(sel->baseOffset()) + 8; x < int(sel->baseOffset() + sel->tabWidth()) - 8 && !seen; ++x)
            seen = ostrel_views_test::probe(shot, QPoint(origin.x() + x, origin.y() + y)).rgb() == colour.rgb();
    EXPECT_TRUE(seen) << "the last stack's tab is drawn in view";
}

// "-7" in the tempo box (5 to 500) is 5: the box shows it, the clock runs at it and the saved
// project keeps it; "1e9" is refused and leaves 5.
TEST_F(WindowFaultsTest, AMinusTypedIntoTheTempoBoxCommitsTheLowerBound)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ostrel_oc_ctl::ZCTransportCtlr* bar = session()->transportCtlr();
    auto box = [&] { return dynamic_cast<ostrel_views::ZVNumberBox*>(bar->widget(QStringLiteral("bpmNumBox"))); };
    auto* clock = dynamic_cast<ostrel_module::GrooveClock*>(engineSession()->getMasterClock());
    ASSERT_NE(clock, nullptr);
    // The answers to the bar's first requests come in one go behind the loop's end: they are in
    // before anything is typed.
    auto loopEnd = [&] {
        return dynamic_cast<ostrel_views::ZVNumberBox*>(bar->widget(QStringLiteral("transLoopEndNumBox")));
    };
    ASSERT_TRUE(runUntil([&] { return box() && box()->floatValue() == 120.0f && loopEnd()->intValue() >= 1; }))
        << logs.take();
    settle();
    ASSERT_FLOAT_EQ(box()->minValue(), 5);
    ASSERT_FLOAT_EQ(box()->maxValue(), 500);
    const double framesPerBarAt120 = 4.0 / clock->getBeatsPerFrame();
    logs.take();
    box()->setFocus();
    QTest::keyClicks(box(), QStringLiteral("-7"));
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_EQ(box()->displayText().trimmed(), QStringLiteral("5.00"));
    // At 5 a bar takes 24 times the frames it took at 120.
    ASSERT_TRUE(runUntil([&] { return std::abs(4.0 / clock->getBeatsPerFrame() / framesPerBarAt120 - 24.0) < 1e-3; }))
        << logs.take();
    EXPECT_FLOAT_EQ(clock->effectiveTempo(), 5.0f);
    EXPECT_FLOAT_EQ(bar->tempo(), 5.0f);
    QTest::keyClicks(box(), QStringLiteral("1e9"));
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_EQ(box()->displayText().trimmed(), QStringLiteral("5.00"));
    settle();
    EXPECT_FLOAT_EQ(clock->effectiveTempo(), 5.0f);
    EXPECT_EQ(logs.take().find("unusable"), std::string::npos) << "the clock never got a tempo it cannot use";

    // Saved, and read back into a window of its own.
    const QString path = folder.filePath(QStringLiteral("Slow.zmp"));
    nextPath = path;
    projects->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return !session()->savePending() && QFile::exists(path); })) << logs.take();
    const ProjectWindowMark saved(session());
    projects->openProject(path);
    ASSERT_TRUE(ready(saved)) << logs.take();
    auto* reopened = dynamic_cast<ostrel_module::GrooveClock*>(engineSession()->getMasterClock());
    ASSERT_NE(reopened, nullptr);
    EXPECT_FLOAT_EQ(reopened->effectiveTempo(), 5.0f);
    bar = session()->transportCtlr();
    ASSERT_TRUE(runUntil([&] { return box() && box()->floatValue() == 5.0f; })) << logs.take();
}

// A damaged MIDI file dropped on the MonoNote's clip well: the interface itself reads it, and the
// user error it raises reaches the window as a message.
TEST_F(WindowFaultsTest, ADamagedMidiFileOnTheClipWellIsToldInAMessage)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    rack()->showGroupStack(1, true);
    rack()->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), 1, 0, nullptr);
    ostrel_oc_ctl::ZCMonoNoteCtlr* panel = nullptr;
    ASSERT_TRUE(runUntil([&] {
        ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(1)->stackCtlr();
        for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
            panel = dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i));
        return panel && everyColumnComplete();
    })) << logs.take();
    settle();
    const QString path = folder.filePath(QStringLiteral("Broken.mid"));
    ostrel_test::writeFile(path.toStdString(), std::string("MThd\0\0\0\6\0\1", 10));
    DialogScript messages;
    QMimeData data;
    ostrel_views::zvSetDraggedFiles(&data, {path});
    QWidget* well = panel->midiClipWell();
    ASSERT_NE(well, nullptr);
    ostrel_views_test::DragEvents events(well);
    const QPointF at(well->width() / 2.0, well->height() / 2.0);
    ASSERT_TRUE(events.enter(&data, at).accepted);
    EXPECT_TRUE(events.drop(&data, at).accepted);
    ASSERT_TRUE(runUntil([&] { return messages.count() >= 1; })) << logs.take();
    EXPECT_TRUE(messages.seen()[0].text.contains(QStringLiteral("could not read the MIDI file ") + path))
        << messages.seen()[0].text.toStdString();
    EXPECT_EQ(messages.seen()[0].title, QStringLiteral("Error"));
    settle();
    EXPECT_EQ(messages.count(), 1) << "told once";
    EXPECT_EQ(logs.take().find("no ui dom id"), std::string::npos);
}

// A warning raised while the dispatcher is read in, before the interface is connected, is held
// and shown once the window is there.
TEST_F(WindowFaultsTest, AWarningRaisedBeforeTheWindowExistsIsShownOnceItDoes)
{
    DialogScript messages;
    ASSERT_NO_FATAL_FAILURE(launch(true));
    ASSERT_TRUE(runUntil([&] { return messages.count() >= 1; })) << logs.take();
    EXPECT_EQ(messages.seen()[0].text, QString::fromLatin1(kStartupWarning));
    EXPECT_EQ(messages.seen()[0].title, QStringLiteral("Warning"));
    settle(30);
    EXPECT_EQ(messages.count(), 1) << "told once";
    EXPECT_EQ(logs.take().find("no ui dom id"), std::string::npos);
}

// Opening a project that is not there says so and where it was looked for; a damaged one says it
// is damaged; neither enters the recent list nor leaves a window waiting. A sound one goes in.
TEST_F(WindowFaultsTest, AMissingOrDamagedProjectStaysOutOfTheRecentsAndASoundOneGoesIn)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString good = folder.filePath(QStringLiteral("Sound.zmp"));
    nextPath = good;
    projects->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return !session()->savePending() && QFile::exists(good); })) << logs.take();
    ZCMainCtlr::setArrayPref(QStringList{QStringLiteral("/elsewhere/Earlier.zmp")}, QStringLiteral("RecentProjects"));
    const std::optional<QStringList> recents = ZCMainCtlr::getArrayPref(QStringLiteral("RecentProjects"));
    ZCSessionCtlr* shown = session();
    const ProjectWindowMark shownMark(shown);

    const QString missing = folder.filePath(QStringLiteral("Gone/Missing.zmp"));
    const QString damaged = folder.filePath(QStringLiteral("Garbled.zmp"));
    ostrel_test::writeFile(damaged.toStdString(), "this is no project\n");
    struct Case {
        QString path;
        QString text;
    } cases[] = {
        {missing, QStringLiteral("The project \"Missing.zmp\" was not found: there is no file at %1.\n").arg(missing)},
        {damaged,
         QStringLiteral("The project \"%1\" cannot be read: it is cut short, damaged or not a Cadmora file.\n").arg(damaged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DialogScript messages;
        projects->openProject(c.path);
        ASSERT_TRUE(runUntil([&] { return messages.count() >= 1 && ctlr->appState() == ZCAppCtlr::kStateIdle; }))
            << logs.take();
        EXPECT_EQ(messages.seen()[0].text, c.text);
        EXPECT_EQ(ZCMainCtlr::getArrayPref(QStringLiteral("RecentProjects")), recents) << "the recent list is as it was";
        EXPECT_FALSE(ctlr->fileOpenInProgress()) << "the opening has ended";
        EXPECT_TRUE(session() == nullptr || session() == shown) << "no window waits for the project";
    }

    projects->openProject(good);
    ASSERT_TRUE(ready(shownMark)) << logs.take();
    EXPECT_EQ(ZCMainCtlr::getArrayPref(QStringLiteral("RecentProjects")),
              std::optional<QStringList>(QStringList({good, QStringLiteral("/elsewhere/Earlier.zmp")})));
}

} // namespace
} // namespace ostrel_oc_ctl_test
