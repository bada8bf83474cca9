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
    items_.clear();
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
    for (const QPointer<ZVListItem>& item : items_)
        if (item) {
            QRectF f = item->frame();
            f.setWidth(contentView_->width());
            item->setFrame(f);
        }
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
    item->setParent(contentView_);
    item->setDelegate(&host_);
    return item;
}

void ZVListView::releaseItems(const std::vector<QPointer<ZVListItem>>& old)
{
    auto* retired = new ZVListRetiredRows;
    for (const QPointer<ZVListItem>& item : old) {
        if (!item) continue;
        if (!item->isHidden()) continue;  // taken again by this reload
        retired->rows.push_back(item);
    }
    if (retired->rows.empty()) {
        delete retired;
        return;
    }
    retired->deleteLater();
}

void ZVListView::reload()
{
    ZVViewDelegate* source = delegate();
    std::vector<QPointer<ZVListItem>> old;
    old.swap(items_);
    for (const QPointer<ZVListItem>& item : old)
        if (item) item->hide();
    if (!contentView_) return;
    const int32_t n = source ? std::max(0, source->numRowsForListView(this)) : 0;
    double total = 0;
    for (int32_t r = 0; r < n; ++r) total += std::max(0.0f, source->heightForRow(r, this));
    // Growing: the rows, at least the minimum. Scrolling: the rows, at least the visible height
    // (every row reachable, the space below the last one empty).
    const double visible = scrollView_ ? scrollView_->visibleSize().height() : height();
    const double contentHeight = superviewWillResize_ ? std::max(total, double(minHeight_)) : std::max(total, visible);
    const double contentWidth = contentView_->width();
    if (scrollView_)
        contentView_->resize(int(contentWidth), int(std::lround(contentHeight)));
    else
        placeContent(QRectF(1, 1, contentWidth, contentHeight));
    double y = contentView_->height();
    items_.reserve(size_t(n));
    for (int32_t r = 0; r < n; ++r) {
        const double h = std::max(0.0f, source->heightForRow(r, this));
        y -= h;
        ZVListItem* item = adoptItem(source->listItemForRow(r, this));
        items_.emplace_back(item);
        if (!item) continue;
        item->setFrame(QRectF(0, y, contentWidth, h));
        item->show();
    }
    releaseItems(old);
    if (scrollView_) {
        scrollView_->verticalScrollBar()->setValue(0);
        if (scroller_) scroller_->updateForScrolledView(scrollView_);
    }
}

ZVListItem* ZVListView::listItemAtIndex(int32_t index) const
{
    if (index < 0 || index >= numberOfListItems()) return nullptr;
    return items_[size_t(index)];
}

int32_t ZVListView::indexOfListItem(const ZVListItem* item) const
{
    if (!item) return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item) return int32_t(i);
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
    if (index < 0 || index >= numberOfListItems()) return;
    if (ZVListItem* item = items_[size_t(index)]) setSelectedItem(item);
}

void ZVListView::selectItemWithTitle(const QString& title)
{
    for (const QPointer<ZVListItem>& item : items_)
        if (item && item->title() == title) setSelectedItem(item);
}

int32_t ZVListView::indexOfSelectedItem() const { return indexOfListItem(selected_); }

void ZVListView::selectNextItem()
{
    const int32_t i = indexOfSelectedItem();
    if (i < 0 || i >= numberOfListItems() - 1) return;
    ZVListItem* next = items_[size_t(i + 1)];
    if (!next) return;
    setSelectedItem(next);
    if (delegate()) delegate()->itemSelectedInListView(selected_, this);
}

void ZVListView::selectPrevItem()
{
    const int32_t i = indexOfSelectedItem();
    if (i < 1) return;
    ZVListItem* prev = items_[size_t(i - 1)];
    if (!prev) return;
    setSelectedItem(prev);
    if (delegate()) delegate()->itemSelectedInListView(selected_, this);
}

void ZVListView::scrollToItem(int32_t index)
{
    ZVListItem* item = listItemAtIndex(index);
    if (!item || !scrollView_) return;
    scrollView_->ensureWidgetVisible(item, 0, 0);
}

ZVListItem* ZVListView::itemAtPoint(QPointF point, int32_t* index) const
{
    for (const QPointer<ZVListItem>& item : items_)
        if (item && item->frame().contains(point)) return item;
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
    for (int32_t i = 0; i < n && slot < 0; ++i) {
        const ZVListItem* item = items_[size_t(i)];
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
    if (slot < 0) {
        slot = n;
        for (int32_t i = n - 1; i >= 0; --i)
            if (const ZVListItem* last = items_[size_t(i)]) {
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
    debug("ZVHorizListView reload, prev numItems: %d\n", numberOfListItems());
    ZVViewDelegate* source = delegate();
    std::vector<QPointer<ZVListItem>> old;
    old.swap(items_);
    for (const QPointer<ZVListItem>& item : old)
        if (item) item->hide();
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
    items_.reserve(size_t(n));
    for (int32_t c = 0; c < n; ++c) {
        const double w = std::max(0.0f, source->widthForColumn(c, this));
        ZVListItem* item = adoptItem(source->listItemForColumn(c, this));
        items_.emplace_back(item);
        if (item) {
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
    releaseItems(old);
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
