/*
 * Shows a rack's undo items as a list and turns a click into an undo or a redo. The rack holds the
 * items and the current index; this controller is the list's delegate and answers its questions
 * from the rack each time. A row gets its colour when it is built, so reload has to run after the
 * index moves. Without a rack the list has no rows.
 */
#include "oc_ctl/windows/ZCHistoryCtlr.h"

#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZMUndoItem.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QFont>
#include <QVBoxLayout>
#include <QWidget>

namespace ostrel_oc_ctl {

namespace {
const QColor kStackMod(44, 46, 52);
constexpr int kPanelWidth = 260;
constexpr int kPanelHeight = 360;
} // namespace

// mainCtlr must not be null, as it is used at once. The list is a child of the panel, so panel_
// owns it and list_ is a plain pointer to it.
ZCHistoryCtlr::ZCHistoryCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr), panel_(std::make_unique<QWidget>())
{
    mainCtlr->setupController(this, 0);
    setParent(mainCtlr);
    panel_->setObjectName(QStringLiteral("historyPanel"));
    panel_->setWindowTitle(QStringLiteral("Undo History"));
    panel_->resize(kPanelWidth, kPanelHeight);
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, kStackMod);
    panel_->setPalette(palette);
    panel_->setAutoFillBackground(true);
    list_ = new ostrel_views::ZVListView(QRectF(0, 0, kPanelWidth, kPanelHeight), panel_.get());
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setDelegate(this);
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}

ZCHistoryCtlr::~ZCHistoryCtlr()
{
    // The panel, and the list with it, is destroyed after this body; detaching first keeps the
    // list from calling a delegate that is already being torn down.
    if (list_) list_->setDelegate(nullptr);
}

void ZCHistoryCtlr::show()
{
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void ZCHistoryCtlr::hide() { panel_->hide(); }

void ZCHistoryCtlr::reload()
{
    list_->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(list_->size())));
    list_->reload();
    if (!rack_) return;
    // With five items and index 2, row 2 is selected and row 4 scrolled to. A negative index
    // selects nothing.
    if (rack_->currUndoIndex() >= 0) list_->selectItemAtIndex(rack_->currUndoIndex());
    if (rack_->numberOfUndoItems() > 0) list_->scrollToItem(rack_->numberOfUndoItems() - 1);
}

int32_t ZCHistoryCtlr::numRowsForListView(ostrel_views::ZVView*) { return rack_ ? rack_->numberOfUndoItems() : 0; }

float ZCHistoryCtlr::heightForRow(int32_t, ostrel_views::ZVView*) { return kRowHeight; }

ostrel_views::ZVView* ZCHistoryCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* list)
{
    // Null covers both a missing rack and a row without an item, so rack_ can be used below
    // without another test.
    ZMUndoItem* undoItem = rack_ ? rack_->undoItemAtIndex(row) : nullptr;
    if (!undoItem) return nullptr;
    auto* item = new ostrel_views::ZVSimpleListItem(QRectF(0, 0, list->width(), kItemHeight), nullptr);
    item->setObjectName(QStringLiteral("historyRow:%1").arg(row));
    item->setTitle(undoItem->description());
    item->layoutView();
    QFont font(QStringLiteral("Futura-CondensedMedium"));
    font.setPointSize(12);
    item->setItemFont(font);
    // Items above the index are the ones redo would bring back.
    item->setItemTextColor(row <= rack_->currUndoIndex() ? QColor(Qt::white) : QColor(Qt::gray));
    return item;
}

void ZCHistoryCtlr::itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView*)
{
    auto* row = qobject_cast<ostrel_views::ZVListItem*>(item);
    if (!rack_ || !row) return;
    const int32_t index = list_->indexOfListItem(row);
    if (index < 0) return;
    // At index 2 a click on row 4 redoes to 4 and one on row 1 undoes to 1; a click on row 2
    // itself goes to undoToIndex as well.
    if (index > rack_->currUndoIndex())
        rack_->redoToIndex(index);
    else
        rack_->undoToIndex(index);
}

} // namespace ostrel_oc_ctl
