// Project windows and the application that end while their parts are in use: a project opened
// and closed twice (the second time a saved one reopened), and the application stopped while a
// modal dialog is up (its own event loop running the interface's pump).
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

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
        ASSERT_TRUE(runUntil([&] { return engine()->getFirstSession() == nullptr; })) << logs.take();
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
// runs in its own event loop: the dialog is answered with Cancel, what it would have done is not
// done, the domains stop and the application's controllers all go. One dialog of each kind: the
// New Stack dialog, the stack's and the module's delete confirmations, and the question whether
// to save an edited project that the Quit item and the window's close box ask.
TEST_F(ProjectLifetimeTest, AStopSignalWhileAModalDialogIsUpEndsEverything)
{
    struct Case {
        const char* name;
        std::function<void()> open; // runs the dialog; returns once it ended
    };
    const std::vector<Case> cases{
        {"new stack", [this] { menuItem("stackMenu", "newStackItem")->trigger(); }},
        {"delete stack", [this] { rack()->confirmDeleteGroup(); }},
        {"delete module",
         [this] {
             ostrel_oc_ctl::ZCGroupCtlr* group = rack()->currGroupCtlr();
             EXPECT_FALSE(group->confirmDeleteModule(group->stackCtlr()->moduleCtlrAt(1)));
         }},
        // The Quit item's and the close box's question about an edited project.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(launch());
        showStack(1);
        const int32_t stacks = rack()->numGroups();
        const int32_t panels = rack()->currGroupCtlr()->stackCtlr()->numModuleCtlrs();
        // The signal comes once the dialog shows (checked on a timer of the dialog's own loop).
        QPointer<QDialog> seen;
        QTimer signal;
        signal.setInterval(20);
        QObject::connect(&signal, &QTimer::timeout, [&] {
            if (ZCModalRunner::openDialogs() == 0) return;
            seen = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!seen) return;
            signal.stop();
            ctlr->stopForSignal(SIGTERM);
        });
        signal.start();
        c.open();
        signal.stop();
        EXPECT_EQ(ZCModalRunner::openDialogs(), 0);
        EXPECT_TRUE(ctlr->shuttingDown()) << "the signal came while the dialog was up";
        ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
        ASSERT_NE(session(), nullptr) << "the cancelled question kept the project";
        EXPECT_EQ(rack()->numGroups(), stacks) << "the cancelled dialog did nothing";
        EXPECT_EQ(rack()->currGroupCtlr()->stackCtlr()->numModuleCtlrs(), panels);
        app.reset();
        EXPECT_TRUE(seen.isNull()) << "the dialog went with the controller that ran it";
        settle(2);
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
