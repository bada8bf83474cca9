// The name-and-colour dialog: filled, run through the scripted modal runner, answered with OK,
// Cancel or the close box; the edited values stay in the fields after Cancel. Its picture is
// written to the screenshot index.
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVColorWell.h"
#include "views/support/ViewTestSupport.h"

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using ostrel_oc_ctl::ZCItemDetailCtlr;
using ostrel_oc_ctl_test::DialogScript;

// Runs the name-and-colour dialog without a user and checks what a caller reads back from it.
// Values go in through the controller's setters, a script or runner changes them through the open
// widgets, and the getters must then give the changed values. The colour chooser that the well
// opens goes through the same modal runner mechanism, so a test can answer it too. The last test
// shows the panel directly and probes the picture.
TEST(ZCItemDetailCtlr, OkOneCancelAndCloseZeroTheEditsStayInTheFields)
{
    // Cancel and the close box both give 0, so a caller cannot tell them apart.
    const std::pair<const char*, int32_t> cases[] = {{"okButton", 1}, {"cancelButton", 0}, {"close", 0}};
    for (const auto& [answer, result] : cases) {
        ZCItemDetailCtlr dialog;
        EXPECT_TRUE(dialog.name().isEmpty()) << "the name field starts empty";
        dialog.setName(QStringLiteral("Buffer 1"));
        dialog.setColor(QColor(10, 200, 30));
        dialog.setNameFieldTitle(QStringLiteral("Buffer:"));
        DialogScript script{QString::fromLatin1(answer)};
        // First proves that the setters reached the widgets, then edits those widgets as a user
        // would.
        script.whileOpen = [](QDialog* open) {
            EXPECT_EQ(open->findChild<QLabel*>(QStringLiteral("nameTitleField"))->text(), QStringLiteral("Buffer:"));
            auto* field = open->findChild<QLineEdit*>(QStringLiteral("nameField"));
            EXPECT_EQ(field->text(), QStringLiteral("Buffer 1"));
            field->setText(QStringLiteral("Kick"));
            open->findChild<ostrel_views::ZVColorWell*>(QStringLiteral("colorWell"))->setColor(QColor(1, 2, 3));
        };
        EXPECT_EQ(dialog.runModal(), result) << answer;
        EXPECT_EQ(dialog.result(), uint32_t(result));
        // Holds for Cancel and close as well: nothing is rolled back, so a caller must look at the
        // result before it uses the name or colour.
        EXPECT_EQ(dialog.name(), QStringLiteral("Kick")) << answer;
        EXPECT_EQ(dialog.color(), QColor(1, 2, 3)) << answer;
        EXPECT_FALSE(dialog.panel()->isVisible());
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].panel, QStringLiteral("itemDetailPanel"));
    }
}

// The colour well opens a chooser through the modal runner; its colour is taken on OK only.
TEST(ZCItemDetailCtlr, ColourWellChooser)
{
    ZCItemDetailCtlr dialog;
    dialog.setColor(QColor(50, 50, 50));
    int chooserRuns = 0;
    ostrel_oc_ctl::ZCScopedModalRunner runner([&](QDialog* open) {
        auto* chooser = qobject_cast<QColorDialog*>(open);
        if (!chooser) return 0;
        ++chooserRuns;
        // The colour is chosen before either answer, so the rejected run also has a new colour
        // that must be dropped.
        chooser->setCurrentColor(QColor(250, 100, 0));
        if (chooserRuns == 1) chooser->accept(); else chooser->reject();
        return chooser->result();
    });
    // The signal is emitted directly in place of a click; the chooser has run and closed by the
    // time the emit returns, so the colour can be checked at once.
    Q_EMIT dialog.colorWell()->activated(0);
    EXPECT_EQ(dialog.color(), QColor(250, 100, 0));
    // Back to grey, otherwise the orange left by the first run would hide whether the second one
    // took it.
    dialog.setColor(QColor(50, 50, 50));
    Q_EMIT dialog.colorWell()->activated(0);
    EXPECT_EQ(dialog.color(), QColor(50, 50, 50));
    // Without this count, a chooser that never opened the second time would also leave the grey
    // unchanged.
    EXPECT_EQ(chooserRuns, 2);
}

TEST(ZCItemDetailCtlr, Picture)
{
    ZCItemDetailCtlr dialog;
    dialog.setName(QStringLiteral("Loop A"));
    dialog.setColor(QColor(0, 160, 255));
    QDialog* panel = dialog.panel();
    panel->show();
    const QImage shot = ostrel_views_test::saveShot(panel, QStringLiteral("ItemDetail/dialog"));
    panel->hide();
    // The well's colour inside its frame.
    const QPoint well = dialog.colorWell()->mapTo(panel, dialog.colorWell()->rect().center());
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, well), QColor(0, 160, 255), 20));
}

} // namespace
