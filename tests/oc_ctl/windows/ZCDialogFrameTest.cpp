// The small modal dialogs that share one frame - the new buffer's length, the slicing, the
// name-and-colour dialog and the comment editor - each with its Cancel and OK at the bottom right,
// its ground colour, and OK, Cancel and the close box giving 1, 0 and 0. Their pictures go to the
// screenshot index.
#include "oc_ctl/editors/audio/ZCNewAudioBufferCtlr.h"
#include "oc_ctl/editors/audio/ZCSliceSampleCtlr.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/dialogs/ZCCommentCtlr.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVViewManager.h"
#include "views/support/ViewTestSupport.h"

#include <QDialog>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using ostrel_oc_ctl_test::DialogScript;

// One dialog under test, whatever its controller.
struct FramedDialog {
    // Both closures hold a bare pointer to the controller, so they may be called only while owner
    // still holds it.
    std::function<QDialog*()> panel;
    std::function<int32_t()> run;
    // Ownership with the controller's type erased: a shared_ptr<void> made from a shared_ptr<C>
    // still destroys a C. Copying only panel or run out of the struct does not keep the controller
    // alive.
    std::shared_ptr<void> owner;
};

// Wraps a controller of any class that can be default-constructed and has a panel(), so that one
// loop can drive them all. The caller supplies run because the controllers do not share one name
// for the modal call: the comment editor is started by editComment, the others by runModal.
template <class C>
FramedDialog framedDialog(std::function<int32_t(C&)> run)
{
    auto ctlr = std::make_shared<C>();
    C* c = ctlr.get();
    return {[c] { return c->panel(); }, [c, run] { return run(*c); }, ctlr};
}

// The ground of the name-and-colour dialog and the comment editor. If the view manager has no
// valid colour for the key, the expectation falls back to the fixed 60, 64, 72.
QColor framedModuleGround()
{
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
    return ground.isValid() ? ground : QColor(60, 64, 72);
}

struct FramedCase {
    const char* name;
    const char* panelName;
    // Makes a new controller on each call, so no answer or panel state carries over from one check
    // to the next.
    std::function<FramedDialog()> make;
    QColor ground;
    // False only for the comment editor; in the other three dialogs OK is the default button.
    bool okIsDefault;
};

// The colours are looked up in the view manager on each call, when a test runs, and not during
// static initialisation.
std::vector<FramedCase> framedCases()
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    using ostrel_oc_ctl::ZCCommentCtlr;
    using ostrel_oc_ctl::ZCItemDetailCtlr;
    using ostrel_oc_ctl::ZCNewAudioBufferCtlr;
    using ostrel_oc_ctl::ZCSliceSampleCtlr;
    return {
        {"newBuffer", "newAudioBufferPanel",
         [] { return framedDialog<ZCNewAudioBufferCtlr>([](ZCNewAudioBufferCtlr& c) { return c.runModal(); }); },
         vm.getColor(QStringLiteral("SamplerBg1")), true},
        {"slice", "sliceSamplePanel",
         [] { return framedDialog<ZCSliceSampleCtlr>([](ZCSliceSampleCtlr& c) { return c.runModal(); }); },
         vm.getColor(QStringLiteral("Gray5Clr")), true},
        {"itemDetail", "itemDetailPanel",
         [] { return framedDialog<ZCItemDetailCtlr>([](ZCItemDetailCtlr& c) { return c.runModal(); }); },
         framedModuleGround(), true},
        {"comment", "commentPanel",
         [] {
             // The editor is opened with a text already in it, and its result is read as the same
             // 1 or 0 as the other dialogs'.
             return framedDialog<ZCCommentCtlr>(
                 [](ZCCommentCtlr& c) { return c.editComment(QStringLiteral("Verse, then chorus")); });
         },
         framedModuleGround(), false},
    };
}

TEST(ZCDialogFrame, CancelAndOkSitBottomRightOnTheDialogsGround)
{
    for (const FramedCase& c : framedCases()) {
        SCOPED_TRACE(c.name);
        FramedDialog dialog = c.make();
        QDialog* panel = dialog.panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), QString::fromLatin1(c.panelName));
        EXPECT_EQ(panel->palette().color(QPalette::Window), c.ground);
        EXPECT_TRUE(panel->autoFillBackground());
        auto* cancel = panel->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        auto* ok = panel->findChild<QPushButton*>(QStringLiteral("okButton"));
        // Both pointers are dereferenced from here on, so a missing button has to end the test
        // here.
        ASSERT_TRUE(cancel && ok);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_EQ(ok->isDefault(), c.okIsDefault);
        // The panel is shown before anything is measured, because Qt applies a pending layout at
        // the latest on show; before that the buttons may not have their final places. mapTo then
        // gives positions in the panel's own coordinates, even for nested buttons.
        panel->show();
        const QRect okAt(ok->mapTo(panel, QPoint(0, 0)), ok->size());
        const QRect cancelAt(cancel->mapTo(panel, QPoint(0, 0)), cancel->size());
        // OK 20 in from the right, Cancel 10 left of it, both on one line near the bottom.
        EXPECT_EQ(panel->width() - (okAt.right() + 1), 20);
        // QRect::right() is the last column inside the rectangle, hence the + 1. With a panel 300
        // wide and OK covering columns 200 to 279, the right margin is 300 - 280 = 20, and Cancel
        // has to end in column 189, as 200 - 190 = 10.
        EXPECT_EQ(okAt.left() - (cancelAt.right() + 1), 10);
        EXPECT_EQ(okAt.top(), cancelAt.top());
        // An upper bound and not an exact distance, unlike the two horizontal gaps.
        EXPECT_LE(panel->height() - (okAt.bottom() + 1), 14);
        ostrel_views_test::saveShot(panel, QStringLiteral("DialogFrame/%1").arg(QString::fromLatin1(c.name)));
        panel->hide();
    }
}

TEST(ZCDialogFrame, OkGivesOneCancelAndTheCloseBoxZero)
{
    const std::pair<const char*, int32_t> answers[] = {{"okButton", 1}, {"cancelButton", 0}, {"close", 0}};
    for (const FramedCase& c : framedCases()) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(c.name) + " " + answer.first);
            FramedDialog dialog = c.make();
            // The script has to exist before run() is called, since it is what answers the modal
            // dialog. It is declared after the dialog and so goes away first, at the end of each
            // pass.
            DialogScript script{QString::fromLatin1(answer.first)};
            EXPECT_EQ(dialog.run(), answer.second);
            // Exactly one dialog must have opened; this also guards the seen()[0] below.
            ASSERT_EQ(script.count(), 1);
            EXPECT_EQ(script.seen()[0].panel, QString::fromLatin1(c.panelName));
            EXPECT_FALSE(dialog.panel()->isVisible());
        }
    }
}

} // namespace
