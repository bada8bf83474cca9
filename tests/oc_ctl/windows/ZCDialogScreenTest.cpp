// The shared dialogs through the default modal runner (QDialog::exec): a timer of the main loop
// keeps firing inside the dialog, as the interface's pump does, and answers it. On an X display
// (the "display" run under Xvfb) the screen itself is grabbed; offscreen, the dialog.
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"
#include "views/ZVViewManager.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

using namespace ostrel_oc_ctl;

QString shotPrefix() { return QGuiApplication::platformName() == QLatin1String("xcb") ? "xvfb-" : "exec-"; }

// While the dialog runs in exec, a repeating timer ticks; after a few ticks it takes the picture
// (the screen on X, the window offscreen), probes the panel's background and presses the button.
struct ExecAnswer {
    ExecAnswer(const QString& shot, const QString& button, const QColor& background)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [=, this] {
            ++ticks;
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || ticks < 5 || answered) return;
            answered = true;
            openDialogs = ZCModalRunner::openDialogs();
            QImage picture;
            QPoint corner(4, 4);
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                corner = dialog->geometry().topLeft() + QPoint(4, 4);
                ostrel_views_test::saveImageShot(picture, shotPrefix() + shot);
            } else {
                picture = ostrel_views_test::saveShot(dialog, shotPrefix() + shot);
            }
            backgroundSeen = ostrel_views_test::sameColor(ostrel_views_test::probe(picture, corner), background, 6);
            dialog->findChild<QAbstractButton*>(button)->click();
        });
        timer.start();
    }
    QTimer timer;
    int ticks = 0;
    bool answered = false;
    bool backgroundSeen = false;
    int openDialogs = 0;
};

QColor colorOf(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

TEST(ZCDialogScreen, DialogsRunInExecWhileTheMainLoopsTimersKeepFiring)
{
    {
        ExecAnswer answer("message", "cancelButton", colorOf("z3StackBg"));
        ZCMessageCtlr dialog;
        dialog.setTitle("Warning");
        EXPECT_EQ(dialog.runModalWithMessage("The sample file \"Kick.wav\" was not found.", 0), 1);
        EXPECT_TRUE(answer.answered);
        EXPECT_GE(answer.ticks, 5) << "the timer ran inside the modal loop";
        EXPECT_EQ(answer.openDialogs, 1);
        EXPECT_TRUE(answer.backgroundSeen);
    }
    {
        ExecAnswer answer("confirmation", "okButton", colorOf("z3StackBg"));
        ZCConfirmationCtlr dialog;
        EXPECT_EQ(dialog.runModalWithMessage("Delete the stack \"Drums\"?", "Delete Stack", 0, 1, nullptr), 1);
        EXPECT_TRUE(answer.backgroundSeen);
    }
    {
        ExecAnswer answer("save-changes", "noButton", colorOf("z4NavBg"));
        ZCQuitChangesCtlr dialog;
        EXPECT_EQ(dialog.runModalWithMessage("Do you want to save the changes made to \"Live Set\"?", 0), 1);
        EXPECT_TRUE(answer.backgroundSeen);
    }
    EXPECT_EQ(ZCModalRunner::openDialogs(), 0);
}

} // namespace
