// Project windows and the application that end while their parts are in use: a project opened
// and closed twice (the second time a saved one reopened), and the application stopped while a
// modal dialog or a pop-up menu is up (its own event loop running the interface's pump).
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/controls/ZVMenuButton.h"
#include "views/support/ViewTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <csignal>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCModalRunner;
using ostrel_oc_ctl::ZCSessionCtlr;

class ProjectLifetimeTest : public GuiMemoryTest {
protected:
    // Closes the project on show through the File menu's Close; an edited one is let go unsaved.
    void closeProject()
    {
        DialogScript script(QStringLiteral("noButton"));
        projects->performClose();
        ASSERT_EQ(session(), nullptr);
        ASSERT_TRUE(runUntil([&] { return engine()->numSessionsHeld() == 0; })) << logs.take();
        ASSERT_NE(projects->existingWelcomeCtlr(), nullptr);
        EXPECT_TRUE(projects->existingWelcomeCtlr()->isVisible()) << "the last project window closed";
    }
    // The stopped application as the program's main ends it: once every domain has stopped, the
    // launch goes.
    void quitAndEnd()
    {
        EXPECT_FALSE(ctlr->applicationShouldTerminate()) << "the quit waits for the engine's answer";
        ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
        app.reset();
    }
    // The application's own loop, as the program's main runs it, until a quit ends it (0). A loop
    // that never ends would hold the test to the suite's time-out: after a minute it is ended
    // with 99.
    static int runApplicationLoop()
    {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        return QApplication::exec();
    }
};

TEST_F(ProjectLifetimeTest, ANewProjectAndASavedOneReopenedOpenAndCloseWithTheirPanels)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // The first project: a panel of its own, closed unsaved.
    ZCSessionCtlr* first = session();
    showStack(1);
    ASSERT_NE(insertModule(QStringLiteral("Ostl_MonoNote")), nullptr);
    settle();
    first->window()->grab();
    QPointer<QWidget> firstWindow = first->window();
    ASSERT_NO_FATAL_FAILURE(closeProject());

    // The second: made from the welcome window's state, saved, closed, opened again and closed.
    projects->newDocument();
    ASSERT_TRUE(sessionReady()) << logs.take();
    settle();
    EXPECT_TRUE(firstWindow.isNull()) << "the closed project's window went with it";
    ostrel_oc_ctl::ZCStackCtlr* stack = showStack(1);
    ASSERT_NE(insertModule(QStringLiteral("Ostl_Lfo")), nullptr);
    const std::vector<ostrel_base::EntityId> saved = columnIds(stack);
    const QString path = folder.filePath(QStringLiteral("Lifetime"));
    nextPaths.push_back(path);
    projects->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return QFileInfo(path + ".zmp").size() > 0 && !session()->edited(); })) << logs.take();
    ASSERT_NO_FATAL_FAILURE(closeProject());

    projects->openProject(path + ".zmp");
    ASSERT_TRUE(sessionReady()) << logs.take();
    stack = showStack(1);
    EXPECT_EQ(stack->numModuleCtlrs(), int32_t(saved.size())) << "the saved column came back";
    settle();
    session()->window()->grab();
    ASSERT_NO_FATAL_FAILURE(closeProject());
    ASSERT_NO_FATAL_FAILURE(quitAndEnd());
}

// A stop signal (the way the program is told to quit from outside) arriving while a modal dialog
// or a pop-up menu runs in its own event loop, the application's loop running underneath as the
// program's main runs it: a dialog is answered with Cancel and what it would have done is not
// done, the domains stop, the shut-down ends the application's loop (a menu's with it) and the
// application's controllers all go. One of each kind: the New Stack dialog, the stack's and the
// module's delete confirmations, the question whether to save an edited project that the Quit
// item and the window's close box ask, and a panel's module menu.
TEST_F(ProjectLifetimeTest, AStopSignalWhileAModalDialogOrMenuIsUpEndsEverything)
{
    struct Case {
        const char* name;
        std::function<void()> open; // runs the dialog or menu; returns once it ended
        bool isMenu = false;
    };
    const std::vector<Case> cases{
        {"new stack", [this] { menuItem("stackMenu", "newStackItem")->trigger(); }},
        {"delete stack", [this] { rack()->confirmDeleteGroup(); }},
        {"delete module",
         [this] {
             ostrel_oc_ctl::ZCGroupCtlr* group = rack()->currGroupCtlr();
             EXPECT_FALSE(group->confirmDeleteModule(group->stackCtlr()->moduleCtlrAt(1)));
         }},
        {"quit's save question",
         [this] {
             session()->setDocEdited(true);
             projects->quit();
         }},
        {"close box's save question",
         [this] {
             session()->setDocEdited(true);
             session()->window()->close();
         }},
        {"module menu",
         [this] {
             ostrel_oc_ctl::ZCModuleCtlr* panel = insertModule(QStringLiteral("Ostl_Lfo"));
             ASSERT_NE(panel, nullptr);
             rack()->currGroupCtlr()->stackCtlr()->scrollToModuleHeader(panel);
             settle(2);
             ostrel_views::ZVMenuButton* button = panel->moduleDetailMenu();
             ASSERT_TRUE(button && button->isVisible()) << "the panel shows its module menu";
             ostrel_views_test::press(button, button->rect().center());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(launch());
        showStack(1);
        const int32_t stacks = rack()->numGroups();
        const std::vector<ostrel_base::EntityId> panels = columnIds(rack()->currGroupCtlr()->stackCtlr());
        // The signal comes once the dialog or the menu shows (on a timer of its own loop).
        QPointer<QWidget> seen;
        bool signalled = false;
        QTimer signal;
        signal.setInterval(20);
        QObject::connect(&signal, &QTimer::timeout, [&] {
            QWidget* up = c.isMenu ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            if (!up || (!c.isMenu && ZCModalRunner::openDialogs() == 0)) return;
            seen = up;
            signalled = true;
            signal.stop();
            ctlr->stopForSignal(SIGTERM);
        });
        signal.start();
        // What the cancelled dialog left, read as soon as it returns (the quit then closes the
        // project windows, as it closes every window).
        bool unchanged = false;
        QTimer::singleShot(0, [&] {
            c.open();
            if (c.isMenu || !session()) return;
            unchanged = rack()->numGroups() == stacks && columnIds(rack()->currGroupCtlr()->stackCtlr()) == panels;
        });
        EXPECT_EQ(runApplicationLoop(), 0) << "the shut-down ended the application's loop\n" << logs.take();
        signal.stop();
        EXPECT_TRUE(signalled) << "the signal came while it was up";
        EXPECT_EQ(ZCModalRunner::openDialogs(), 0);
        EXPECT_TRUE(ctlr->shutdownAllDone());
        if (!c.isMenu) {
            EXPECT_TRUE(unchanged) << "the cancelled dialog did nothing";
        }
        app.reset();
        settle(2);
        // A dialog belongs to the controller that ran it; the menu is the kit's shared one.
        if (c.isMenu)
            EXPECT_TRUE(seen && !seen->isVisible()) << "the menu closed";
        else
            EXPECT_TRUE(seen.isNull()) << "the dialog went with the controller that ran it";
    }
}

// The stop signal while the transport runs, the project edited: the quit closes every window,
// and the project's (which would neither close while the clock runs nor without asking about the
// changes) goes without a word, so the application's loop ends.
TEST_F(ProjectLifetimeTest, AStopSignalWhileTheTransportRunsEndsTheApplicationsLoop)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    session()->setDocEdited(true);
    session()->transportCtlr()->toggleTransport();
    ASSERT_TRUE(runUntil([&] { return session()->running(); }));
    QTimer::singleShot(0, [&] { ctlr->stopForSignal(SIGTERM); });
    EXPECT_EQ(runApplicationLoop(), 0) << "the shut-down ended the application's loop\n" << logs.take();
    EXPECT_TRUE(ctlr->shutdownAllDone());
    EXPECT_EQ(ZCModalRunner::openDialogs(), 0) << "nothing was asked";
    app.reset();
}

} // namespace
} // namespace ostrel_oc_ctl_test
