/*
 * Builds a small window with a list in it and feeds that list its rows. The layout is registered
 * under its name at static initialisation; the constructor loads it, picks out the window and the
 * list by outlet name, and makes itself the list's delegate. From then on the row methods answer
 * for that one list only.
 */
#include "oc_ctl/panel/ZCPanelEditCtlr.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVViewManager.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QPalette>

namespace ostrel_oc_ctl {

namespace {

constexpr int kEditWidth = 220;
constexpr int kEditHeight = 300;

// A window with the control list filling it below a margin of 8.
void buildPanelEditLayout(ZCLayout& layout)
{
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("window"), QSize(kEditWidth, kEditHeight), QStringLiteral("Panel Controls"));
    // The margin of 8 counts on both sides, so the list is 220 - 16 = 204 wide and 300 - 16 = 284
    // high.
    addKitView<ostrel_views::ZVListView>(layout, QStringLiteral("controlList"), panel,
                                         QRectF(8, 8, kEditWidth - 16, kEditHeight - 16));
}

const bool kPanelEditLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCPanelEditCtlr::kLayoutName), buildPanelEditLayout);
    return true;
}();

} // namespace

ZCPanelEditCtlr::ZCPanelEditCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    (void)kPanelEditLayoutRegistered;
    if (mainCtlr) {
        mainCtlr->setupController(this, 0);
        setParent(mainCtlr);
    }
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    // Both outlet names must match those used in buildPanelEditLayout.
    panel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("window"));
    list_ = layout_->outletAs<ostrel_views::ZVListView>(QStringLiteral("controlList"));
    if (panel_) {
        QPalette palette = panel_->palette();
        palette.setColor(QPalette::Window, ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackMod")));
        panel_->setPalette(palette);
        panel_->setAutoFillBackground(true);
    }
    if (list_) {
        // list_ and the delegate must both be set before the reload: the row methods compare the
        // asking list with list_ and would answer 0 rows otherwise.
        list_->setDelegate(this);
        // The list's scroll view takes the list's whole frame before the rows are asked for.
        list_->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(list_->size())));
        list_->reload();
        list_->selectItemAtIndex(0);
    }
}

ZCPanelEditCtlr::~ZCPanelEditCtlr()
{
    // Members are destroyed after this body, so layout_ still exists here, and the list can no
    // longer call a controller that is going away.
    if (list_) list_->setDelegate(nullptr);
}

QWidget* ZCPanelEditCtlr::window() const { return panel_; }

void ZCPanelEditCtlr::show()
{
    if (!panel_) return;
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void ZCPanelEditCtlr::hide()
{
    if (panel_) panel_->hide();
}

int32_t ZCPanelEditCtlr::numRowsForListView(ostrel_views::ZVView* list) { return list && list == list_ ? kRows : 0; }

float ZCPanelEditCtlr::heightForRow(int32_t, ostrel_views::ZVView*) { return kRowHeight; }

ostrel_views::ZVView* ZCPanelEditCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* list)
{
    // Rows 0 to 4 are valid; row 5, a negative row or another list gets null.
    if (!list || list != list_ || row < 0 || row >= kRows) return nullptr;
    auto* item = new ostrel_views::ZVSimpleListItem(QRectF(0, 0, list->width(), kRowHeight), nullptr);
    // Every row has the same title, so the object name ("controlRow:0" and on) is what tells them
    // apart.
    item->setObjectName(QStringLiteral("controlRow:%1").arg(row));
    item->setTitle(QString::fromLatin1(kRowTitle));
    item->layoutView();
    return item;
}

} // namespace ostrel_oc_ctl
