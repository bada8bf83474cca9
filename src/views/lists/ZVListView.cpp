#include "views/lists/ZVListView.h"

#include "views/ZCGlobals.h"
#include "views/controls/ZVScroller.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_views {

// ---- scroll area ----

ZVListScrollView::ZVListScrollView(ZVListView* list, QWidget* parent) : QScrollArea(parent), list_(list)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    // No background of its own: the list's shows through where no row is.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void ZVListScrollView::wheelEvent(QWheelEvent* event)
{
    if (list_)
        list_->scrollWheel(event);
    else
        QScrollArea::wheelEvent(event);
}

// ---- content ----

ZVListContentView::ZVListContentView(QWidget* parent) : ZVView(parent)
{
    setDrawBorder(false);
    setFocusPolicy(Qt::NoFocus);
    // The base set the opaque flag while this view was still a plain view: without it taken
    // back, nothing would paint where no row stands.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

namespace {

// The rows one reload replaced: hidden at once, deleted together on the next pass of the event
// loop (the reload may run inside a click on one of them). One posted deletion for all, not one a
// row: each pending deletion makes every later deletion search the queue.
class ZVListRetiredRows : public QObject {
public:
    std::vector<QPointer<ZVListItem>> rows;
    ~ZVListRetiredRows() override
    {
        for (const QPointer<ZVListItem>& row : rows) delete row.data();
    }
    // The data source handed the row back before it went: it stays.
    void keep(const ZVListItem* item)
    {
        for (QPointer<ZVListItem>& row : rows)
            if (row == item) row = nullptr;
    }
};

} // namespace

// ---- list view ----

ZVListView::ZVListView(QWidget* parent) : ZVView(parent)
{
    ZVListView::initialize();
    ZVListView::layoutScrollViewAndScrollerWithFrame(frame());
}

ZVListView::ZVListView(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVListView::initialize();
    ZVListView::layoutScrollViewAndScrollerWithFrame(frame);
}

ZVListView::~ZVListView() = default;

void ZVListView::initialize()
{
    ZVView::initialize();
    host_.list = this;
    selected_ = nullptr;
    selectionDrawStyle_ = 0;
    allowMove_ = false;
    movingItem_ = false;
    itemDragOffset_ = 0xFFFFFFFFu;
    superviewWillResize_ = false;
    minHeight_ = 100;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3StackBg")));
    setFocusPolicy(Qt::ClickFocus);
}

void ZVListView::layoutScrollViewAndScrollerWithFrame(const QRectF& frame)
{
    debug("ZVListView layoutScrollViewAndScrollerWithFrame, super can resize: %d\n", int(superviewWillResize_));
    // The content first: the scroll area would take its widget down with it.
    delete scroller_;
    delete contentView_;
    delete scrollView_;
    scroller_ = nullptr;
    scrollView_ = nullptr;
    contentView_ = nullptr;
    // The rows went with the content widget.
    items_.clear();
    asked_.clear();
    rowTops_.assign(1, 0.0);
    live_.clear();
    const double w = frame.width(), h = frame.height();
    if (superviewWillResize_) {
        contentView_ = new ZVListContentView(this);
        placeContent(QRectF(1, 1, std::max(0.0, w - 2), std::max(0.0, h - 2)));
        contentView_->show();
        return;
    }
    scrollView_ = new ZVListScrollView(this, this);
    scrollView_->setGeometry(1, 1, std::max(0, int(w) - 18), std::max(0, int(h) - 2));
    contentView_ = new ZVListContentView(nullptr);
    contentView_->resize(scrollView_->size());
    scrollView_->setWidget(contentView_);
    // setWidget gives the content a background of its own: the list's shows below the rows.
    contentView_->setAutoFillBackground(false);
    scrollView_->show();
    scroller_ = new ZVScroller(QRectF(w - 17, 1, 16, std::max(0.0, h - 2)), this);
    scroller_->setTag(-101);
    scroller_->setDrawBorder(false);
    scroller_->setOrientation(2);
    scroller_->setFloatValue(1);
    scroller_->setupForScrollView(scrollView_);
    scroller_->setBackgroundColor(viewMgr().getColor(QStringLiteral("z3StackBg")));
    scroller_->show();
    // Whatever scrolls the content (the wheel, the scroller, scrollToItem) makes the rows that
    // come into view.
    connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeVisibleRows(); });
}

void ZVListView::placeContent(const QRectF& frame)
{
    if (!contentView_) return;
    QWidget* parent = contentView_->parentWidget();
    if (scrollView_ && parent == scrollView_->viewport()) {
        // Inside the scroll area the area places it; only the size is the list's to set.
        contentView_->resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
        return;
    }
    const double parentHeight = parent ? parent->height() : frame.bottom();
    contentView_->setGeometry(int(std::lround(frame.x())), int(std::lround(parentHeight - frame.y() - frame.height())),
                              int(std::lround(frame.width())), int(std::lround(frame.height())));
}

void ZVListView::fitToSize()
{
    const double w = width(), h = height();
    if (scrollView_) {
        scrollView_->setGeometry(1, 1, std::max(0, int(w) - 18), std::max(0, int(h) - 2));
        if (scroller_) scroller_->setFrame(QRectF(w - 17, 1, 16, std::max(0.0, h - 2)));
        // The rows stretch with the list's width; the content is at least as high as the area.
        const int contentH = std::max(contentView_->height(), scrollView_->visibleSize().height());
        contentView_->resize(scrollView_->visibleSize().width(), contentH);
    } else if (contentView_) {
        placeContent(QRectF(1, 1, std::max(0.0, w - 2), contentView_->height()));
    }
    if (!contentView_) return;
    // The rows stretch with the width and stay stacked from the top of the content.
    for (int32_t row : live_)
        if (ZVListItem* item = items_[size_t(row)]) item->setFrame(rowFrame(row));
    placeVisibleRows();
}

void ZVListView::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    if (event->oldSize() != event->size()) fitToSize();
}

void ZVListView::updateLayout()
{
    const QRectF f = frame();
    debug("ZVListView updateLayout frame w: %f h: %f marg: %f\n", f.width(), f.height(), 1.0);
    placeContent(f);
}

void ZVListView::setScrollerColor(const QColor& color)
{
    if (scroller_) scroller_->setMainColor(color);
}

void ZVListView::drawRect(QPainter& p, const QRectF& dirty)
{
    p.fillRect(dirty, backgroundColor());
    setDrawingColor(p, QColor(0, 0, 0));
    frameRect(p, bounds());
}

ZVListItem* ZVListView::adoptItem(ZVView* view)
{
    auto* item = qobject_cast<ZVListItem*>(view);
    if (!item) {
        // Not a row: the list was handed it and lets it go.
        if (view) view->deleteLater();
        return nullptr;
    }
    if (auto* retired = static_cast<ZVListRetiredRows*>(retired_.data())) retired->keep(item);
    item->setParent(contentView_);
    item->setDelegate(&host_);
    return item;
}

void ZVListView::retireRow(int32_t row, bool hideNow)
{
    QPointer<ZVListItem>& slot = items_[size_t(row)];
    asked_[size_t(row)] = 0;
    ZVListItem* item = slot;
    slot = nullptr;
    if (!item) return;
    if (hideNow) item->hide();
    // One posted deletion for all the rows let go until the event loop runs, not one a row:
    // each pending deletion makes every later deletion search the queue.
    auto* retired = static_cast<ZVListRetiredRows*>(retired_.data());
    if (!retired) {
        retired = new ZVListRetiredRows;
        retired_ = retired;
        retired->deleteLater();
    }
    retired->rows.emplace_back(item);
}

void ZVListView::releaseAllRows(bool hideNow)
{
    for (int32_t row : live_) retireRow(row, hideNow);
    live_.clear();
    items_.clear();
    asked_.clear();
    rowTops_.assign(1, 0.0);
}

void ZVListView::hideRetiredRows()
{
    auto* retired = static_cast<ZVListRetiredRows*>(retired_.data());
    if (!retired) return;
    for (const QPointer<ZVListItem>& row : retired->rows)
        if (row && !row->isHidden()) row->hide();
}

QRectF ZVListView::rowFrame(int32_t row) const
{
    const double top = rowTops_[size_t(row)], bottom = rowTops_[size_t(row) + 1];
    const double width = contentView_ ? contentView_->width() : 0;
    const double height = contentView_ ? contentView_->height() : 0;
    return QRectF(0, height - bottom, width, bottom - top);
}

ZVListItem* ZVListView::makeRow(int32_t row)
{
    if (row < 0 || row >= numberOfListItems()) return nullptr;
    if (asked_[size_t(row)]) return items_[size_t(row)];
    asked_[size_t(row)] = 1;
    ZVViewDelegate* source = delegate();
    if (!source || !contentView_) return nullptr;
    ZVListItem* item = adoptItem(source->listItemForRow(row, this));
    items_[size_t(row)] = item;
    if (!item) return nullptr;
    live_.push_back(row);
    item->setFrame(rowFrame(row));
    item->show();
    return item;
}

void ZVListView::placeVisibleRows()
{
    if (placingRows_ || !contentView_ || !stacksRows()) return;
    const int32_t n = numberOfListItems();
    if (n == 0) return;
    placingRows_ = true;
    // Growing: every row (the owner shows the whole content). Scrolling: the rows in view are
    // made; the rows within a page above or below stay, so that scrolling back and forth by a
    // little neither asks the data source again nor deletes.
    int32_t first = 0, end = n, keepFirst = 0, keepEnd = n;
    if (scrollView_) {
        const double top = scrollView_->verticalScrollBar()->value();
        const double page = scrollView_->visibleSize().height();
        auto firstEndingAfter = [this, n](double y) {
            return int32_t(std::upper_bound(rowTops_.begin() + 1, rowTops_.begin() + 1 + n, y) -
                           (rowTops_.begin() + 1));
        };
        auto firstStartingFrom = [this, n](double y) {
            return int32_t(std::lower_bound(rowTops_.begin(), rowTops_.begin() + n, y) - rowTops_.begin());
        };
        first = firstEndingAfter(top);
        end = std::max(first, firstStartingFrom(top + page));
        keepFirst = firstEndingAfter(top - page);
        keepEnd = firstStartingFrom(top + 2 * page);
    }
    for (int32_t row = first; row < end; ++row) makeRow(row);
    const ZVListItem* selected = selected_;
    size_t kept = 0;
    for (int32_t row : live_) {
        const ZVListItem* item = items_[size_t(row)];
        if (!item) continue;  // deleted behind the list's back
        if ((row >= keepFirst && row < keepEnd) || item == selected)
            live_[kept++] = row;
        else
            retireRow(row);
    }
    live_.resize(kept);
    placingRows_ = false;
}

void ZVListView::reload()
{
    noteReload();
    ZVViewDelegate* source = delegate();
    // The old rows go on the next pass of the event loop, unless the data source hands one back.
    // They are hidden only once the new rows are made: a row handed back (a data source keeping
    // its rows) is moved in place rather than hidden and shown again, which for a row of many
    // widgets costs a walk of its whole tree each way.
    releaseAllRows(false);
    if (!contentView_) {
        hideRetiredRows();
        return;
    }
    const int32_t n = source ? std::max(0, source->numRowsForListView(this)) : 0;
    double total = 0;
    for (int32_t r = 0; r < n; ++r) total += std::max(0.0f, source->heightForRow(r, this));
    // Growing: the rows, at least the minimum. Scrolling: the rows, at least the visible height
    // (every row reachable, the space below the last one empty).
    const double visible = scrollView_ ? scrollView_->visibleSize().height() : height();
    const double contentHeight = superviewWillResize_ ? std::max(total, double(minHeight_)) : std::max(total, visible);
    const double contentWidth = contentView_->width();
    // The rows' places, from the top; their items are asked once they show.
    items_.resize(size_t(n));
    asked_.assign(size_t(n), 0);
    rowTops_.resize(size_t(n) + 1);
    double y = 0;
    for (int32_t r = 0; r < n; ++r) {
        y += std::max(0.0f, source->heightForRow(r, this));
        rowTops_[size_t(r) + 1] = y;
    }
    placingRows_ = true;
    if (scrollView_)
        contentView_->resize(int(contentWidth), int(std::lround(contentHeight)));
    else
        placeContent(QRectF(1, 1, contentWidth, contentHeight));
    if (scrollView_) scrollView_->verticalScrollBar()->setValue(0);
    placingRows_ = false;
    placeVisibleRows();
    hideRetiredRows();
    if (scrollView_ && scroller_) scroller_->updateForScrolledView(scrollView_);
}

ZVListItem* ZVListView::listItemAtIndex(int32_t index) const
{
    // The rows are made on demand: asking for one is no change of the list as its callers see it.
    return const_cast<ZVListView*>(this)->makeRow(index);
}

int32_t ZVListView::indexOfListItem(const ZVListItem* item) const
{
    if (!item) return -1;
    for (int32_t row : live_)
        if (items_[size_t(row)] == item) return row;
    return -1;
}

void ZVListView::setSelectedItem(ZVListItem* item)
{
    if (selected_) selected_->setSelected(false);
    selected_ = item;
    if (selected_) selected_->setSelected(true);
}

void ZVListView::selectItemAtIndex(int32_t index)
{
    if (ZVListItem* item = makeRow(index)) setSelectedItem(item);
}

void ZVListView::selectItemWithTitle(const QString& title)
{
    const int32_t n = numberOfListItems();
    for (int32_t row = 0; row < n; ++row) {
        const bool made = asked_[size_t(row)] != 0;
        ZVListItem* item = makeRow(row);
        if (!item) continue;
        if (item->title() == title) {
            setSelectedItem(item);
        } else if (!made) {
            // Made only to be asked: nothing else knows it yet, it goes at once.
            live_.pop_back();
            items_[size_t(row)] = nullptr;
            asked_[size_t(row)] = 0;
            delete item;
        }
    }
}

int32_t ZVListView::indexOfSelectedItem() const { return indexOfListItem(selected_); }

void ZVListView::selectNextItem()
{
    const int32_t i = indexOfSelectedItem();
    if (i < 0 || i >= numberOfListItems() - 1) return;
    ZVListItem* next = makeRow(i + 1);
    if (!next) return;
    setSelectedItem(next);
    if (delegate()) delegate()->itemSelectedInListView(selected_, this);
}

void ZVListView::selectPrevItem()
{
    const int32_t i = indexOfSelectedItem();
    if (i < 1) return;
    ZVListItem* prev = makeRow(i - 1);
    if (!prev) return;
    setSelectedItem(prev);
    if (delegate()) delegate()->itemSelectedInListView(selected_, this);
}

void ZVListView::scrollToItem(int32_t index)
{
    if (!scrollView_ || !makeRow(index)) return;
    // As the scroll area would for the row's widget: the least scroll that shows the row whole,
    // its middle in the middle when it is higher than the area.
    QScrollBar* bar = scrollView_->verticalScrollBar();
    const int top = int(std::lround(rowTops_[size_t(index)]));
    const int bottom = int(std::lround(rowTops_[size_t(index) + 1]));
    const int page = scrollView_->visibleSize().height();
    if (bottom - top > page)
        bar->setValue((top + bottom) / 2 - page / 2);
    else if (bottom > bar->value() + page)
        bar->setValue(bottom - page);
    else if (top < bar->value())
        bar->setValue(top);
}

ZVListItem* ZVListView::itemAtPoint(QPointF point, int32_t* index) const
{
    auto* self = const_cast<ZVListView*>(this);
    const int32_t n = numberOfListItems();
    if (!stacksRows()) {
        // Columns side by side, all made.
        for (const QPointer<ZVListItem>& item : items_)
            if (item && item->frame().contains(point)) return item;
    } else if (contentView_ && n > 0) {
        // The rows whose span holds the point, top first (a point on an edge is in both rows).
        const double y = contentView_->height() - point.y();
        const auto ends = rowTops_.begin() + 1;
        for (int32_t row = int32_t(std::lower_bound(ends, ends + n, y) - ends);
             row < n && rowTops_[size_t(row)] <= y; ++row)
            if (ZVListItem* item = self->makeRow(row); item && item->frame().contains(point)) return item;
    }
    if (index) *index = 0;
    return nullptr;
}

void ZVListView::Host::itemSelected(ZVListItem* item)
{
    list->setSelectedItem(item);
    if (list->delegate()) list->delegate()->itemSelectedInListView(item, list);
}

void ZVListView::Host::viewChangedIntValueListItem(int32_t tag, int32_t value, ZVView* item)
{
    if (list->delegate()) list->delegate()->viewChangedIntValueListItem(tag, value, item);
}

void ZVListView::Host::viewChangedListItemObjectValue(int32_t tag, ZVView* item, const QVariant& object)
{
    if (list->delegate()) list->delegate()->viewChangedListItemObjectValue(tag, item, object);
}

// ---- keys and wheel ----

void ZVListView::keyDown(ZVKeyEvent& event)
{
    if (event.characters.isEmpty()) return;
    bool other = false;
    for (QChar c : event.characters) {
        if (c.unicode() == kZVUpArrow)
            selectPrevItem();
        else if (c.unicode() == kZVDownArrow)
            selectNextItem();
        else
            other = true;
    }
    if (other) ZVView::keyDown(event);
}

void ZVListView::scrollWheel(QWheelEvent* event)
{
    if (!scrollView_ || !scroller_) {
        ZVView::scrollWheel(event);
        return;
    }
    event->accept();
    // A notch of the wheel is one step, as a line of the platform's wheel.
    const double dy = event->angleDelta().y() / 120.0;
    if (dy == 0) return;
    const double range = contentView_->height() - scrollView_->visibleSize().height();
    // Nothing to scroll: a list whose rows all show.
    if (range <= 0) return;
    const double v = std::clamp(double(scroller_->floatValue()) + dy * 5 / range, 0.0, 1.0);
    scroller_->setFloatValue(float(v));
    const int fromBottom = int(std::trunc(v * range));
    scrollView_->verticalScrollBar()->setValue(int(range) - fromBottom);
}

// ---- dropping ----

void ZVListView::registerForDraggedTypes(const QStringList& types)
{
    draggedTypes_ = types;
    setAcceptDrops(!types.isEmpty());
}

Qt::DropActions ZVListView::draggingSourceOperationMaskForLocal(bool local) const
{
    return (local && allowsDragging()) ? Qt::CopyAction : Qt::IgnoreAction;
}

QPointF ZVListView::contentPointFromList(QPointF point) const
{
    if (!contentView_) return point;
    const QPointF qt = contentView_->mapFrom(this, pointToQt(point));
    return QPointF(qt.x(), contentView_->height() - qt.y());
}

QRectF ZVListView::contentRectToList(const QRectF& rect) const
{
    if (!contentView_) return rect;
    const QPointF topLeftQt = contentView_->mapTo(this, QPointF(rect.x(), contentView_->height() - rect.bottom()));
    return rectFromQt(QRectF(topLeftQt, rect.size()));
}

QRectF ZVListView::dragTargetRectForPoint(QPointF point)
{
    const QPointF p = contentPointFromList(point);
    const int32_t n = numberOfListItems();
    int32_t slot = -1;
    double edge = contentView_ ? contentView_->height() : 0;
    if (contentView_ && n > 0 && stacksRows()) {
        // Only the rows whose span holds the point can hold it, top first.
        const double y = contentView_->height() - p.y();
        const auto ends = rowTops_.begin() + 1;
        for (int32_t i = int32_t(std::lower_bound(ends, ends + n, y) - ends);
             i < n && slot < 0 && rowTops_[size_t(i)] <= y; ++i) {
            const ZVListItem* item = makeRow(i);
            if (!item) continue;
            const QRectF f = item->frame();
            const double half = std::trunc(f.height() / 2);
            if (QRectF(f.x(), f.y() + half, f.width(), half).contains(p)) {
                slot = i;
                edge = f.bottom();
            } else if (QRectF(f.x(), f.y(), f.width(), half).contains(p)) {
                slot = i + 1;
                edge = f.y();
            }
        }
    }
    if (slot < 0) {
        slot = n;
        for (int32_t i = n - 1; i >= 0; --i)
            if (const ZVListItem* last = makeRow(i)) {
                edge = last->frame().y();
                break;
            }
    }
    const int32_t sel = indexOfSelectedItem();
    // The selected row would stay where it is: no bar. Without a selection every slot moves.
    if (sel >= 0 && (slot == sel || slot == sel + 1)) {
        itemDragOffset_ = uint32_t(sel);
        return QRectF();
    }
    itemDragOffset_ = uint32_t(slot);
    return contentRectToList(QRectF(0, edge - 10, bounds().width(), 20));
}

bool ZVListView::acceptsDrag(const QMimeData* data) const
{
    const QString& type = pasteboardDataType();
    return !type.isEmpty() && draggedTypes_.contains(type) && zvDragHasType(data, type);
}

void ZVListView::dragEnterEvent(QDragEnterEvent* event)
{
    dropBar_.dragEntered(event, acceptsDrag(event->mimeData()),
                         [this](QPointF at) { return dragTargetRectForPoint(at); });
}

void ZVListView::dragMoveEvent(QDragMoveEvent* event)
{
    dropBar_.dragMoved(event, acceptsDrag(event->mimeData()),
                       [this](QPointF at) { return dragTargetRectForPoint(at); });
}

void ZVListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    movingItem_ = false;
    dropBar_.hide();
    event->accept();
}

void ZVListView::dropEvent(QDropEvent* event)
{
    movingItem_ = false;
    const QByteArray bytes = acceptsDrag(event->mimeData()) ? zvDragData(event->mimeData(), pasteboardDataType())
                                                             : QByteArray();
    // Two 32-bit integers, the second the dragged row; anything shorter is refused.
    if (bytes.size() < 8) {
        dropBar_.hide();
        event->ignore();
        return;
    }
    int32_t refs[2];
    std::memcpy(refs, bytes.constData(), sizeof refs);
    dragTargetRectForPoint(pointFromQt(event->position()));
    if (delegate()) delegate()->listViewItemMovedFrom(refs[1], int32_t(itemDragOffset_), this);
    dropBar_.hide();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---- horizontal list ----

ZVHorizListView::ZVHorizListView(QWidget* parent) : ZVListView(parent)
{
    ZVHorizListView::layoutScrollViewAndScrollerWithFrame(frame());
}

ZVHorizListView::ZVHorizListView(const QRectF& frame, QWidget* parent) : ZVListView(frame, parent)
{
    ZVHorizListView::layoutScrollViewAndScrollerWithFrame(frame);
}

void ZVHorizListView::layoutScrollViewAndScrollerWithFrame(const QRectF& frame)
{
    // The views the vertical list's construction built go first.
    // The content first: the scroll area would take its widget down with it.
    delete scroller_;
    delete contentView_;
    delete scrollView_;
    scroller_ = nullptr;
    contentView_ = nullptr;
    items_.clear();
    asked_.clear();
    rowTops_.assign(1, 0.0);
    live_.clear();
    const double w = frame.width(), h = frame.height();
    debug("ZVHorizListView layout, frame: %f %f %f %f, cRect: %f %f %f %f\n", frame.x(), frame.y(), w, h, 1.0,
          17.0, w - 2, h - 18);
    scrollView_ = new ZVListScrollView(this, this);
    scrollView_->setOrientation(1);
    // (1, 17) from the bottom, W − 2 by H − 18: one point from the top edge in Qt's terms.
    scrollView_->setGeometry(1, 1, std::max(0, int(w) - 2), std::max(0, int(h) - 18));
    contentView_ = new ZVListContentView(nullptr);
    contentView_->resize(scrollView_->size());
    scrollView_->setWidget(contentView_);
    // setWidget gives the content a background of its own: the list's shows below the rows.
    contentView_->setAutoFillBackground(false);
    scrollView_->show();
    scroller_ = new ZVScroller(QRectF(0, 0, w, 16), this);
    scroller_->setTag(-101);
    scroller_->setDrawBorder(false);
    scroller_->setOrientation(1);
    scroller_->setFloatValue(1);
    scroller_->setupForScrollView(scrollView_);
    scroller_->setBackgroundColor(viewMgr().getColor(QStringLiteral("z3StackBg")));
    scroller_->setMainColor(viewMgr().getColor(QStringLiteral("Gray4Clr")));
    scroller_->show();
}

void ZVHorizListView::fitToSize()
{
    const double w = width(), h = height();
    if (!scrollView_) return;
    scrollView_->setGeometry(1, 1, std::max(0, int(w) - 2), std::max(0, int(h) - 18));
    scroller_->setFrame(QRectF(0, 0, w, 16));
    contentView_->resize(std::max(contentView_->width(), scrollView_->visibleSize().width()),
                         scrollView_->visibleSize().height());
    for (const QPointer<ZVListItem>& item : items_)
        if (item) {
            QRectF f = item->frame();
            f.setHeight(contentView_->height());
            item->setFrame(f);
        }
}

void ZVHorizListView::reload()
{
    noteReload();
    debug("ZVHorizListView reload, prev numItems: %d\n", numberOfListItems());
    ZVViewDelegate* source = delegate();
    releaseAllRows();
    if (!contentView_ || !scrollView_) return;
    const int32_t n = source ? std::max(0, source->numColumnsForListView(this)) : 0;
    debug("ZVHorizListView RELOAD numcols: %d\n", n);
    double total = 0;
    for (int32_t c = 0; c < n; ++c) total += std::max(0.0f, source->widthForColumn(c, this));
    const double contentWidth = total > bounds().width() ? total : scrollView_->visibleSize().width();
    const double contentHeight = contentView_->height();
    contentView_->resize(int(std::lround(contentWidth)), int(contentHeight));
    debug("ZVHorizListView reload, numItems: %d totalWidth: %f newContentWidth: %f\n", n, total, contentWidth);
    double x = 0;
    double selX = 0, selW = -1;
    // Every column is made now: the list holds a few, side by side.
    items_.reserve(size_t(n));
    asked_.assign(size_t(n), 1);
    for (int32_t c = 0; c < n; ++c) {
        const double w = std::max(0.0f, source->widthForColumn(c, this));
        ZVListItem* item = adoptItem(source->listItemForColumn(c, this));
        items_.emplace_back(item);
        if (item) {
            live_.push_back(c);
            if (item->viewNeedsLayout()) item->layoutView();
            item->setFrame(QRectF(x, 0, w, contentHeight));
            item->show();
            debug(".. item: %d offsetX: %f width: %f\n", c, x, w);
            if (item == selected_) {
                selX = x;
                selW = w;
                debug(".. SEL ITEM: %d (%p) x : %f w: %f\n", c, static_cast<void*>(item), x, w);
            }
        }
        x += w;
    }
    QScrollBar* bar = scrollView_->horizontalScrollBar();
    const double visibleMaxX = bar->value() + scrollView_->visibleSize().width();
    if (selW >= 0 && selX + selW > visibleMaxX) {
        const int to = bar->value() + int(std::lround(selX + selW - visibleMaxX));
        debug(".. selItemMaxX: %f docMaxX: %f, currScroll: %f scrollTo: %f\n", selX + selW, visibleMaxX,
              double(bar->value()), double(to));
        bar->setValue(to);
    }
    scroller_->updateForScrolledView(scrollView_);
    debug(".. doc Rect: %f %f %f %f\n", 0.0, 0.0, contentWidth, contentHeight);
}

QRectF ZVHorizListView::dragTargetRectForPoint(QPointF point)
{
    debug("ZVListView,  dragTargetRectForPoint\n");
    const QPointF p = contentPointFromList(point);
    const int32_t n = numberOfListItems();
    int32_t slot = -1;
    double edge = 0;
    for (int32_t i = 0; i < n && slot < 0; ++i) {
        const ZVListItem* item = items_[size_t(i)];
        if (!item) continue;
        const QRectF f = item->frame();
        const double half = std::trunc(f.width() / 2);
        if (QRectF(f.x(), f.y(), half, f.height()).contains(p)) {
            slot = i;
            edge = f.x();
            continue;
        }
        debug("rt frame, li: %d\n", i);
        if (QRectF(f.x() + half, f.y(), half, f.height()).contains(p)) {
            slot = i + 1;
            edge = f.right();
        }
    }
    if (slot < 0) {
        slot = n;
        for (int32_t i = n - 1; i >= 0; --i)
            if (const ZVListItem* last = items_[size_t(i)]) {
                edge = last->frame().right();
                break;
            }
    }
    const int32_t sel = indexOfSelectedItem();
    debug("ZVListView drag, index: %d selIndex: %d\n", slot, sel);
    if (sel >= 0 && (slot == sel || slot == sel + 1)) {
        debug("stop drag\n");
        itemDragOffset_ = uint32_t(sel);
        return QRectF();
    }
    itemDragOffset_ = uint32_t(slot);
    debug("ZVListView, dragTargetRectForPoint, index: %d\n", slot);
    return contentRectToList(QRectF(edge - 10, 0, 20, bounds().height()));
}

void ZVHorizListView::keyDown(ZVKeyEvent& event)
{
    if (event.characters.isEmpty()) return;
    bool other = false;
    for (QChar c : event.characters) {
        debug("ZVListView: process char: %x, %d \n", unsigned(c.unicode()), int(c.unicode()));
        if (c.unicode() == kZVLeftArrow)
            selectPrevItem();
        else if (c.unicode() == kZVRightArrow)
            selectNextItem();
        else
            other = true;
    }
    if (other) ZVListView::keyDown(event);
}

} // namespace ostrel_views
