/*
 * Asks for a slice count and a note assignment through two menus. The constructor loads the layout
 * that a static initializer registered, then gives each menu its items and a starting choice.
 * Nothing is copied when a choice changes: numSlices() and noteAssnMode() read the menus when
 * called. Callers therefore use runModal()'s answer to decide whether those choices were
 * confirmed.
 */
#include "oc_ctl/editors/audio/ZCSliceSampleCtlr.h"

#include "oc_ctl/layouts/ZCDialogFrame.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"

#include <QColor>
#include <QLabel>

namespace ostrel_oc_ctl {

namespace {

void buildSliceSampleProto(ZCLayout& layout)
{
    const float w = 300, h = 140;
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("dialogPanel"), QSize(int(w), int(h)), QStringLiteral("Slice"));
    panel->setObjectName(QStringLiteral("sliceSamplePanel"));
    auto* box = addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, w, h));
    addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("promptLbl"), box, QRectF(12, h - 30, w - 24, 18));
    // The second string of each pair is the role under which the constructor looks the menu up, so
    // the two places must change together.
    const char* rows[][2] = {{"Slices:", "sliceMenu"}, {"Note assignment:", "noteMenu"}};
    for (int i = 0; i < 2; ++i) {
        // Rows are 26 apart: y is 140 - 58 = 82 for the slices and 56 for the note assignment. The
        // menu, 16 high against the label's 20, is shifted by 2 to share its centre line.
        const float y = h - 58 - float(i) * 26;
        auto* label = layout.add<QLabel>(QString(), box, QRectF(12, y, 130, 20));
        label->setText(QString::fromLatin1(rows[i][0]));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: #e6e6e6;"));
        addKitView<ostrel_views::ZVMenuButton>(layout, QString::fromLatin1(rows[i][1]), box, QRectF(150, y + 2, 110, 16));
    }
    ZCDialogFrame::addCancelOk(layout, box, w, 10);
}

const bool kSliceSampleLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCSliceSampleCtlr::kLayoutName), buildSliceSampleProto);
    return true;
}();

} // namespace

ZCSliceSampleCtlr::ZCSliceSampleCtlr()
{
    (void)kSliceSampleLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    boxView_ = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("boxView"));
    promptLbl_ = layout_->outletAs<ostrel_views::ZVLabel>(QStringLiteral("promptLbl"));
    sliceMenu_ = layout_->outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("sliceMenu"));
    noteMenu_ = layout_->outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("noteMenu"));
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    const QColor bg = vm.getColor(QStringLiteral("Gray5Clr"));
    ZCDialogFrame::attach(*layout_, panel(), bg, QColor(), [this] { okAction(); }, [this] { cancelAction(); });
    if (boxView_) boxView_->setBackgroundColor(bg);
    if (promptLbl_) {
        promptLbl_->setLabel(QString());
        promptLbl_->setJustification(2);
    }
    // first is an item tag, not a position: the dialog starts with the items tagged 16 and 0.
    const struct {
        ostrel_views::ZVMenuButton* menu;
        int32_t tag;
        const char* key;
        int32_t first;
    } menus[] = {{sliceMenu_, kTagSlices, "1to16M", 16}, {noteMenu_, kTagNoteAssn, "SliceNoteAssn", 0}};
    for (const auto& m : menus) {
        if (!m.menu) continue;
        m.menu->setTag(m.tag);
        m.menu->setDelegate(this);
        // The items go in before the selection, because a tag can only be matched against items
        // the menu already has.
        m.menu->setZVMenu(vm.getMenuShared(QString::fromLatin1(m.key)));
        m.menu->selectItemWithTag(m.first);
    }
}

ZCSliceSampleCtlr::~ZCSliceSampleCtlr() = default;

QDialog* ZCSliceSampleCtlr::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("dialogPanel")) : nullptr;
}

// The item's tag is itself the number of slices, and 0 means there is no menu. Cancel does not
// restore the earlier choice, so this may answer a count the user turned down.
int32_t ZCSliceSampleCtlr::numSlices() const { return sliceMenu_ ? sliceMenu_->selectedItemTag() : 0; }
int32_t ZCSliceSampleCtlr::noteAssnMode() const { return noteMenu_ ? noteMenu_->selectedItemTag() : 0; }

int32_t ZCSliceSampleCtlr::runModal()
{
    // Starts each run at 0, so an OK from an earlier run cannot pass for this one if the panel
    // closes without either action.
    result_ = 0;
    QDialog* p = panel();
    if (!p) return 0;
    ZCModalRunner::run(p);
    p->hide();
    return result_;
}

void ZCSliceSampleCtlr::okAction()
{
    // Set before done(), since runModal() returns this field once the modal run is over.
    result_ = 1;
    if (QDialog* p = panel()) p->done(QDialog::Accepted);
}

void ZCSliceSampleCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) p->done(QDialog::Rejected);
}

// The dialog is built through lazyCtlr() and stays with the main controller, which is why its
// menus still hold the previous choice on a later call.
ZCSliceSampleCtlr* ZCMainCtlr::sliceCtlr()
{
    return lazyCtlr<ZCSliceSampleCtlr>([] { return new ZCSliceSampleCtlr(); });
}

} // namespace ostrel_oc_ctl
