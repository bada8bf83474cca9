// The rename dialog on a label run through a scripted modal runner: what it shows, what OK,
// Return, Cancel and the close box do to the label and its delegate, and a label that goes
// while the dialog is open.
#include "oc_ctl/windows/dialogs/ZCNameitController.h"
#include "views/ZVViewDelegate.h"
#include "views/decor/ZVLabel.h"
#include "oc_ctl/windows/DialogScript.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <vector>

namespace {

using namespace ostrel_oc_ctl;
using ostrel_oc_ctl_test::DialogScript;

// Notes the label's text at the moment of the call and not afterwards, which shows that the new
// name is already set when the delegate is told. The cast requires that only labels report to this
// delegate.
struct NameitRecordingDelegate : ostrel_views::ZVViewDelegate {
    void labelHasNewName(ostrel_views::ZVView* label) override
    {
        names.push_back(static_cast<ostrel_views::ZVLabel*>(label)->label());
    }
    std::vector<QString> names;
};

class NameitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        label = std::make_unique<ostrel_views::ZVLabel>(QRectF(0, 0, 80, 18), nullptr);
        label->setLabel(QStringLiteral("Track 3"));
        label->setDelegate(&delegate);
    }
    // Types `text` into the open dialog's field before the script answers.
    static void typeInto(DialogScript& script, const QString& text)
    {
        // The text is captured by value because the function runs later, when the dialog is open
        // and the argument may no longer exist.
        script.whileOpen = [text](QDialog* open) { open->findChild<QLineEdit*>("nameField")->setText(text); };
    }
    NameitRecordingDelegate delegate;
    std::unique_ptr<ostrel_views::ZVLabel> label;
};

TEST_F(NameitTest, ShowsRenameAndTheLabelsTextAndOkGivesTheLabelTheNewNameWithNotification)
{
    DialogScript script;
    QString title, prompt, field;
    script.whileOpen = [&](QDialog* open) {
        title = open->windowTitle();
        prompt = open->findChild<QLabel*>("promptField")->text();
        auto* edit = open->findChild<QLineEdit*>("nameField");
        // Read before the new text is set, so it is what the dialog itself put into the field.
        field = edit->text();
        edit->setText(QStringLiteral("Clap"));
    };
    ZCNameitController dialog;
    EXPECT_EQ(dialog.runModalWithLabel(label.get()), 1);
    EXPECT_EQ(dialog.mode(), ZCNameitController::kModeLabel);
    EXPECT_EQ(title, "Rename");
    EXPECT_EQ(prompt, "Rename ");
    EXPECT_EQ(field, "Track 3");
    EXPECT_EQ(label->label(), "Clap");
    EXPECT_EQ(delegate.names, std::vector<QString>{QStringLiteral("Clap")});
    EXPECT_FALSE(dialog.nameitPanel()->isVisible());
    EXPECT_EQ(script.count(), 1);
}

TEST_F(NameitTest, AnUnchangedTextConfirmedStillNotifiesAndReturnConfirmsAsOkDoes)
{
    ZCNameitController dialog;
    {
        // Nothing is typed here, so the dialog is confirmed with the label's own text. The
        // delegate is told all the same, as confirming counts and not the difference.
        DialogScript script;
        EXPECT_EQ(dialog.runModalWithLabel(label.get()), 1);
    }
    EXPECT_EQ(delegate.names, std::vector<QString>{QStringLiteral("Track 3")});
    {
        // With "none" the script presses no button, so only the Return signal sent from the field
        // can have ended the dialog with 1.
        DialogScript script(QStringLiteral("none"));
        script.whileOpen = [](QDialog* open) {
            auto* edit = open->findChild<QLineEdit*>("nameField");
            edit->setText(QStringLiteral("Kick"));
            Q_EMIT edit->returnPressed();
        };
        EXPECT_EQ(dialog.runModalWithLabel(label.get()), 1);
    }
    EXPECT_EQ(label->label(), "Kick");
    EXPECT_EQ(delegate.names.size(), 2u);
}

TEST_F(NameitTest, CancelAndTheCloseBoxLeaveTheLabelAndItsDelegateAlone)
{
    // Both ways out must give 0 and discard the typed text.
    for (const char* role : {"cancelButton", "close"}) {
        DialogScript script(QString::fromLatin1(role));
        typeInto(script, QStringLiteral("Nope"));
        ZCNameitController dialog;
        EXPECT_EQ(dialog.runModalWithLabel(label.get()), 0) << role;
        EXPECT_EQ(label->label(), "Track 3") << role;
        EXPECT_TRUE(delegate.names.empty()) << role;
        EXPECT_FALSE(dialog.nameitPanel()->isVisible()) << role;
    }
    // The next run starts from the label again, not from the text typed before.
    DialogScript script;
    QString field;
    script.whileOpen = [&](QDialog* open) { field = open->findChild<QLineEdit*>("nameField")->text(); };
    ZCNameitController dialog;
    // Changed after the dialog object was made, so the field can only show "Snare" if it is filled
    // at each run and not in the constructor.
    label->setLabel(QStringLiteral("Snare"));
    dialog.runModalWithLabel(label.get());
    EXPECT_EQ(field, "Snare");
}

TEST_F(NameitTest, ALabelThatGoesWhileTheDialogIsOpenIsNotTouched)
{
    DialogScript script;
    // Destroys the label while the dialog still works on the pointer it was given. Confirming then
    // still returns 1, but no name is set and no delegate is told.
    script.whileOpen = [&](QDialog*) { label.reset(); };
    ZCNameitController dialog;
    EXPECT_EQ(dialog.runModalWithLabel(label.get()), 1);
    EXPECT_TRUE(delegate.names.empty());
    EXPECT_EQ(dialog.runModalWithLabel(nullptr), 0) << "no label, no dialog";
    // The run without a label adds nothing to the count of the first one.
    EXPECT_EQ(script.count(), 1);
}

} // namespace
