// The shared dialogs run through a scripted modal runner: which panel a text takes, the answers
// of every button and of the close box, the confirmation's delegate, the progress panel; and a
// screenshot of each panel, probed at its background and at a button.
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"
#include "views/ZVViewManager.h"
#include "views/support/ViewTestSupport.h"
#include "oc_ctl/windows/DialogScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace {

using namespace ostrel_oc_ctl;
using ostrel_oc_ctl_test::DialogScript;
using ostrel_oc_ctl_test::showsButton;

QColor viewColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// Saves the open dialog's picture and checks its background in a corner and the button of the
// role at its y-up place (right edge `right` from the left, 14 points above the bottom).
void shotAndProbe(QDialog* dialog, const QString& name, const QColor& background, const QString& buttonRole)
{
    // The same suite also runs on an X display: its pictures keep names of their own.
    const QString prefix = QGuiApplication::platformName() == QLatin1String("xcb") ? "xvfb-" : "";
    QImage shot = ostrel_views_test::saveShot(dialog, prefix + name);
    // An ASSERT in a helper returns from the helper only: the calling test goes on, with the
    // failure recorded.
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, 4, 4), background, 6))
        << name.toStdString() << " " << ostrel_views_test::probe(shot, 4, 4).name().toStdString();
    auto* button = dialog->findChild<QAbstractButton*>(buttonRole);
    // The arithmetic below uses the button's geometry(), which is relative to its parent, so it
    // holds for buttons placed directly in the dialog. In a dialog 160 high a button whose last
    // row is 145 gives 160 - 145 - 1 = 14.
    ASSERT_NE(button, nullptr);
    // y-up frame: the button's bottom edge 14 points above the panel's bottom.
    EXPECT_EQ(dialog->height() - button->geometry().bottom() - 1, 14) << name.toStdString();
    // The centre may fall on the button's face or on its label; the check only asks that it
    // differs from the ground.
    const QPoint inside = button->geometry().center();
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, inside), background, 6))
        << name.toStdString() << ": the button is drawn";
}

TEST(ZCMessageCtlr, TextsUpTo80CharactersTakeTheSmallPanelLongerOnesTheLargeWithTheSameTitles)
{
    // 80 and 81 are the two sides of the limit; 1 and 2000 are far from it on either side.
    struct Case {
        int length;
        const char* panel;
    } cases[] = {{1, "messagePanel"}, {80, "messagePanel"}, {81, "bigMessagePanel"}, {2000, "bigMessagePanel"}};
    for (const Case& c : cases) {
        DialogScript script;
        ZCMessageCtlr dialog;
        // The titles are set before the text is known, and so before either panel is chosen.
        // Whichever panel opens must carry them, which is why the hook below looks at the buttons
        // of the open one.
        dialog.setTitle(QStringLiteral("Careful"));
        dialog.setOkButtonTitle(QStringLiteral("Go"));
        dialog.setCancelButtonTitle(QStringLiteral("Stop"));
        // Runs while the dialog is open. The two panels name their buttons differently, so the
        // panel's object name decides which pair to look up. The hook captures by reference, which
        // works because the script and the case outlive the run.
        script.whileOpen = [&](QDialog* open) {
            const bool big = open->objectName() == QLatin1String("bigMessagePanel");
            EXPECT_EQ(open->findChild<QAbstractButton*>(big ? "bigMsgOkButton" : "okButton")->text(), "Go");
            EXPECT_EQ(open->findChild<QAbstractButton*>(big ? "bigMsgCancelButton" : "cancelButton")->text(), "Stop");
            // The hook answers the dialog itself, with OK, which this controller reports as 0.
            DialogScript::press(open, big ? "bigMsgOkButton" : "okButton");
        };
        const QString text(c.length, QLatin1Char('x'));
        EXPECT_EQ(dialog.runModalWithMessage(text, 7), 0);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].panel, c.panel) << c.length;
        EXPECT_EQ(script.seen()[0].title, "Careful") << c.length;
        EXPECT_EQ(script.seen()[0].text, text) << c.length;
        // The reference number passed to the run can still be read from the controller after the
        // dialog has closed.
        EXPECT_EQ(dialog.refNum(), 7);
    }
}

TEST(ZCMessageCtlr, AnswersZeroForOkOneForCancelAndTheCloseBoxOnEitherPanel)
{
    // OK is 0 and Cancel is 1 here, the reverse of ZCConfirmationCtlr, where OK gives 1. The close
    // box counts as Cancel.
    const std::pair<const char*, int> small[] = {{"okButton", 0}, {"cancelButton", 1}, {"close", 1}};
    for (const auto& [role, answer] : small) {
        DialogScript script(QString::fromLatin1(role));
        ZCMessageCtlr dialog;
        EXPECT_EQ(dialog.runModalWithMessage(QStringLiteral("short"), 0), answer) << role;
    }
    // The large panel has button names of its own, so the script needs other roles, but the
    // answers are the same. The 100 characters used below are over the limit of 80 and so bring up
    // that panel.
    const std::pair<const char*, int> big[] = {{"bigMsgOkButton", 0}, {"bigMsgCancelButton", 1}, {"close", 1}};
    for (const auto& [role, answer] : big) {
        DialogScript script(QString::fromLatin1(role));
        ZCMessageCtlr dialog;
        EXPECT_EQ(dialog.runModalWithMessage(QString(100, QLatin1Char('y')), 0), answer) << role;
        // The panel outlives its run, so it can still be asked whether it was hidden.
        EXPECT_FALSE(dialog.lastPanel()->isVisible()) << role;
    }
}

TEST(ZCMessageCtlr, HideCancelButtonLastsOneRunInBothPanels)
{
    DialogScript script;
    ZCMessageCtlr dialog;
    // One controller serves all four runs. The request is made before a run and used up by it:
    // runs 0 and 2 have no Cancel, runs 1 and 3 show it again. The short texts take the small
    // panel and the 90 characters the large one, so the reset is checked in both.
    dialog.hideCancelButton();
    dialog.runModalWithMessage(QStringLiteral("once"), 0);
    dialog.runModalWithMessage(QStringLiteral("again"), 0);
    dialog.hideCancelButton();
    dialog.runModalWithMessage(QString(90, QLatin1Char('z')), 0);
    dialog.runModalWithMessage(QString(90, QLatin1Char('z')), 0);
    // All four records must exist before they are indexed.
    ASSERT_EQ(script.count(), 4);
    EXPECT_FALSE(showsButton(script.seen()[0], "cancelButton"));
    EXPECT_TRUE(showsButton(script.seen()[1], "cancelButton"));
    EXPECT_FALSE(showsButton(script.seen()[2], "bigMsgCancelButton"));
    EXPECT_TRUE(showsButton(script.seen()[3], "bigMsgCancelButton"));
}

// Writes each callback down as one line of text, so that a test can compare the kind of call, the
// reference number and the entity in one go: "ok 12 42" is OK for reference 12 with entity number
// 42, "ok 3" is OK without an entity.
struct RecordingConfirmDelegate : ZCConfirmationDelegate {
    void okConfirmedForRef(int32_t refNum, const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& eid) override
    {
        calls.push_back("ok " + std::to_string(refNum) + (eid ? " " + std::to_string(eid->idNum()) : ""));
    }
    // The cancel callback is given no entity id, so its line ends after the reference number.
    void cancelConfirmedForRef(int32_t refNum) override { calls.push_back("cancel " + std::to_string(refNum)); }
    std::vector<std::string> calls;
};

TEST(ZCConfirmationCtlr, AnswersAndCallbacksByButtonModeAndSwitch)
{
    // The last argument, 42, is the number that idNum() returns and that the expected "ok 12 42"
    // ends with.
    const ostrel_views::OZR_Z3A_ZMEntityId eid(9, 1, 5, 42);
    struct Case {
        const char* press;
        // Mode 0 shows Cancel beside OK; modes 1 and 2 leave OK alone. The last row closes a
        // dialog without a Cancel button and still expects the cancel answer.
        int mode;
        // False silences the delegate only; the result returned to the caller is the same as with
        // callbacks on.
        bool callbacks;
        int result;
        const char* call;  // what the delegate heard, "" for nothing
        bool cancelShown;
    } cases[] = {
        {"okButton", 0, true, 1, "ok 12 42", true},
        {"cancelButton", 0, true, 0, "cancel 12", true},
        {"okButton", 0, false, 1, "", true},
        {"cancelButton", 0, false, 0, "", true},
        {"okButton", 1, true, 1, "ok 12 42", false},
        {"close", 2, true, 0, "cancel 12", false},
    };
    for (const Case& c : cases) {
        DialogScript script(QString::fromLatin1(c.press));
        // Declared before the dialog, so it is still there for as long as the dialog may call it.
        RecordingConfirmDelegate delegate;
        ZCConfirmationCtlr dialog;
        const int32_t result =
            dialog.runModalWithMessage(QStringLiteral("Delete the stack?"), QStringLiteral("Delete"), c.mode, eid, 12,
                                       &delegate, c.callbacks);
        EXPECT_EQ(result, c.result) << c.press << " mode " << c.mode;
        EXPECT_EQ(dialog.result(), c.result);
        // front() may not be called on an empty vector, so no call at all is turned into "" first.
        // Together with the limit of one call below, this checks everything the delegate heard.
        EXPECT_EQ(delegate.calls.empty() ? std::string() : delegate.calls.front(), c.call) << c.press;
        EXPECT_LE(delegate.calls.size(), 1u);
        ASSERT_EQ(script.count(), 1);
        // What was visible is taken from the script's record of the open dialog, since the panel
        // has closed by now.
        EXPECT_EQ(showsButton(script.seen()[0], "cancelButton"), c.cancelShown) << "mode " << c.mode;
        EXPECT_TRUE(showsButton(script.seen()[0], "okButton"));
        EXPECT_EQ(script.seen()[0].title, "Delete");
        EXPECT_EQ(script.seen()[0].text, "Delete the stack?");
    }
}

TEST(ZCConfirmationCtlr, WithoutEntityIdTheDelegateHearsNone)
{
    DialogScript script;
    RecordingConfirmDelegate delegate;
    ZCConfirmationCtlr dialog;
    // This call passes no entity, so 3 is the reference number. The callback switch is left out as
    // well, and the delegate is still called: callbacks are on unless turned off.
    EXPECT_EQ(dialog.runModalWithMessage(QStringLiteral("Sure?"), QString(), 0, 3, &delegate), 1);
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0], "ok 3");
}

TEST(ZCQuitChangesCtlr, SaveDontSaveAndCancelAnswerZeroOneAndTwo)
{
    // Three answers, so the result cannot be read as yes or no: 0 is Save, 1 is Don't Save, 2 is
    // Cancel. The close box gives 2, so closing the window is never taken as leave to drop the
    // changes.
    const std::pair<const char*, int> cases[] = {{"yesButton", 0}, {"noButton", 1}, {"cancelButton", 2}, {"close", 2}};
    for (const auto& [role, answer] : cases) {
        DialogScript script(QString::fromLatin1(role));
        ZCQuitChangesCtlr dialog;
        dialog.setTitle(QStringLiteral("Quit"));
        EXPECT_EQ(dialog.runModalWithMessage(QStringLiteral("Save the changes to \"Live\"?"), 4), answer) << role;
        // The controller keeps the answer, so it can be read after the run as well as from the
        // return value.
        EXPECT_EQ(dialog.result(), answer);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].text, "Save the changes to \"Live\"?");
        EXPECT_EQ(script.seen()[0].title, "Quit");
    }
}

TEST(ZCProgressCtlr, ShowsCentredWithTwoLinesAndABusyBarWithoutBlocking)
{
    int modalRuns = 0;
    // Takes the place of the modal runner for this scope and only counts. If the progress panel
    // did go through the runner, the count would rise and the test would fail instead of waiting
    // in a modal loop.
    ZCScopedModalRunner counter([&](QDialog* dialog) {
        ++modalRuns;
        return dialog->result();
    });
    ZCProgressCtlr progress;
    progress.setTitle(QStringLiteral("Opening"));
    progress.runModalWithMessageA(QStringLiteral("Loading samples"), QStringLiteral("Piano.wav"), 5);
    QDialog* panel = progress.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(modalRuns, 0) << "the progress panel never runs modally";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Opening");
    EXPECT_EQ(progress.layout().outletAs<QLabel>("_messageAField")->text(), "Loading samples");
    EXPECT_EQ(progress.layout().outletAs<QLabel>("_messageBField")->text(), "Piano.wav");
    auto* bar = progress.layout().outletAs<QProgressBar>("_progressBar");
    // With its minimum at 0 as well, a QProgressBar whose maximum is 0 shows a busy indicator
    // instead of a percentage.
    EXPECT_EQ(bar->maximum(), 0) << "indeterminate";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The distance is the horizontal and vertical offsets added together, which leaves room for
    // rounding and window borders: an offset of 3 and 2 gives 5 and passes, 4 and 3 gives 7 and
    // fails.
    EXPECT_LE((panel->frameGeometry().center() - screen.center()).manhattanLength(), 6);
    // As nothing blocks on this panel and no button ends it here, the caller has to take it down.
    progress.cancelModalAndHide();
    EXPECT_FALSE(panel->isVisible());
}

// ---- screenshots ----

TEST(ZCDialogShots, MessagePanelsConfirmationsSaveChangesAndProgress)
{
    const QColor stackBg = viewColor("z3StackBg");
    {
        DialogScript script;
        // One hook serves both runs: the panel's object name picks the picture's name and the
        // button to probe. It presses nothing, so the answer is left to the script.
        script.whileOpen = [&](QDialog* d) {
            shotAndProbe(d, d->objectName() == "messagePanel" ? "dialog-message-small" : "dialog-message-large",
                         stackBg, d->objectName() == "messagePanel" ? "okButton" : "bigMsgOkButton");
        };
        ZCMessageCtlr dialog;
        dialog.setTitle(QStringLiteral("Warning"));
        dialog.runModalWithMessage(QStringLiteral("The sample file \"Kick.wav\" was not found."), 0);
        // Each of the twelve lines is over 50 characters long, so the text is far past 80 and
        // takes the large panel, while the 41 characters above take the small one. arg() replaces
        // both %1 marks, so module 3 names Loop 3.wav.
        QString longText;
        for (int i = 0; i < 12; ++i)
            longText += QStringLiteral("Module %1: the sample file \"Loop %1.wav\" was not found.\n").arg(i + 1);
        dialog.runModalWithMessage(longText, 0);
        ASSERT_EQ(script.count(), 2);
    }
    for (int mode : {0, 1}) {
        DialogScript script;
        script.whileOpen = [&](QDialog* d) {
            shotAndProbe(d, QStringLiteral("dialog-confirmation-mode%1").arg(mode), stackBg, "okButton");
            // Has to be asked while the dialog is open: once it is hidden, isVisible() is false
            // for every child, whatever the mode.
            EXPECT_EQ(d->findChild<QAbstractButton*>("cancelButton")->isVisible(), mode == 0);
        };
        ZCConfirmationCtlr dialog;
        dialog.runModalWithMessage(QStringLiteral("Delete the stack \"Drums\"?"), QStringLiteral("Delete Stack"), mode,
                                   1, nullptr);
    }
    {
        // The answer is Cancel, while the hook probes the Save button and the place of Don't Save.
        DialogScript script(QStringLiteral("cancelButton"));
        script.whileOpen = [&](QDialog* d) {
            shotAndProbe(d, "dialog-save-changes", viewColor("z4NavBg"), "yesButton");
            // "Don't Save" stands apart on the left.
            EXPECT_EQ(d->findChild<QAbstractButton*>("noButton")->geometry().left(), 20);
        };
        ZCQuitChangesCtlr dialog;
        dialog.runModalWithMessage(QStringLiteral("Do you want to save the changes made to \"Live Set\"?"), 0);
    }
    {
        // No script is needed here, because the call returns with the panel still on the screen,
        // ready to be photographed.
        ZCProgressCtlr progress;
        progress.runModalWithMessageA(QStringLiteral("Saving project"), QStringLiteral("Copying audio files"), 0);
        const QString prefix = QGuiApplication::platformName() == QLatin1String("xcb") ? "xvfb-" : "";
        QImage shot = ostrel_views_test::saveShot(progress.panel(), prefix + "dialog-progress");
        EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, 4, 4), stackBg, 6));
        auto* bar = progress.layout().outletAs<QProgressBar>("_progressBar");
        // The same sum as for the buttons, with the bar's bottom edge 18 above the panel's.
        EXPECT_EQ(progress.panel()->height() - bar->geometry().bottom() - 1, 18);
        EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, bar->geometry().center()), stackBg, 6));
        progress.cancelModalAndHide();
    }
}

} // namespace
