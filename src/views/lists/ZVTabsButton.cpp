/*
 * Draws a strip of overlapping tabs above a coloured bar, and lets the mouse select, scroll, drag
 * and drop them. Drawing starts with recalcLayout, which writes an offset and width into the tabs;
 * hit testing, arrows and drop targets then read those stored values, so they depend on a layout
 * having run. The selection is an index into tabItems_, while the delegate is told tags.
 * Selecting, adding or moving a tab sets revealSelected_, which a scrolling layout uses once to
 * bring the selected tab into view. A drop is passed to the delegate, which has to carry out the
 * move.
 */
#include "views/lists/ZVTabsButton.h"

#include "views/ZCGlobals.h"
#include "views/ZVDragStarter.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_views {

// A virtual call in a constructor doesn't reach a derived class, so a subclass with its own
// initialize has to run it from its own constructor.
ZVTabsButton::ZVTabsButton(QWidget* parent) : ZVView(parent) { ZVTabsButton::initialize(); }

ZVTabsButton::ZVTabsButton(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVTabsButton::initialize();
}

ZVTabsButton::~ZVTabsButton() = default;

// Resets the strip to no tabs and default measures. The measures are in view units and are used by
// layout, drawing and hit testing alike.
void ZVTabsButton::initialize()
{
    ZVView::initialize();
    tabItems_.clear();
    tabItems_.reserve(5);
    tabHeight_ = 15;
    tabPadding_ = 4;
    tabSpread_ = 6;
    barWidth_ = 7;
    selectedItem_ = 0;
    movingItem_ = false;
    itemDragOffset_ = 0xFFFFFFFFu;
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("SuperWhite")));
    // 0 is the horizontal strip, where tabs are hit by x; 1 is hit by y in mouseDown. A square
    // view counts as 1.
    setOrientation(bounds().width() > bounds().height() ? 0 : 1);
    setNeedsLayoutRecalc(true);
}

// ---- selection ----

void ZVTabsButton::setIntValue(int32_t value)
{
    if (value == selectedItem_) return;
    selectedItem_ = value;
    revealSelected_ = true;
    update();
}

// If several tabs share the tag, the loop goes on and the last of them ends up selected. An
// unknown tag changes nothing.
void ZVTabsButton::selectTabWithTag(int32_t tag)
{
    for (int32_t i = 0; i < numTabs(); ++i)
        if (tabItems_[size_t(i)]->tag() == tag) {
            setIntValue(i);
            // Asked for by its owner (the stack shown): the tab comes into view even when it was
            // already the selected one and the row had been scrolled away from it.
            revealSelected_ = true;
            update();
        }
}

int32_t ZVTabsButton::selectedItemTag() const
{
    return hasSelectedTab() ? tabItems_[size_t(selectedItem_)]->tag() : -1;
}

// ---- tabs ----

ZVTabItem* ZVTabsButton::getTabItem(int32_t index) const
{
    return (index >= 0 && index < numTabs()) ? tabItems_[size_t(index)].get() : nullptr;
}

ZVTabItem* ZVTabsButton::tabItemWithTitle(const QString& title) const
{
    for (const auto& item : tabItems_)
        if (item->title() == title) return item.get();
    return nullptr;
}

ZVTabItem* ZVTabsButton::tabItemWithTag(int32_t tag) const
{
    for (const auto& item : tabItems_)
        if (item->tag() == tag) return item.get();
    return nullptr;
}

// The tag becomes the tab's index at the time of adding, so the third tab gets tag 2. It isn't
// renumbered when tabs are later inserted, moved or removed.
void ZVTabsButton::addItem(const QString& title) { addItemWithColorTag(title, QColor(), numTabs()); }

void ZVTabsButton::addItemWithColor(const QString& title, const QColor& color)
{
    addItemWithColorTag(title, color, numTabs());
}

void ZVTabsButton::addItemWithColorTag(const QString& title, const QColor& color, int32_t tag)
{
    insertItemAtIndex(title, numTabs(), color, tag);
}

void ZVTabsButton::insertItemAtIndex(const QString& title, int32_t index, const QColor& color, int32_t tag)
{
    // An index out of range is pulled to the nearest end: with three tabs, -2 inserts at 0 and 9
    // at 3, which appends.
    const int32_t at = std::clamp(index, 0, numTabs());
    tabItems_.insert(tabItems_.begin() + at, std::make_unique<ZVTabItem>(title, color, tag));
    revealSelected_ = true;
    setNeedsLayoutRecalc(true);
    update();
}

// The slot is a gap between tabs, from 0 before the first to n after the last. With tabs A B C D,
// moving from 0 to slot 3 leaves B C D after the erase and inserts at 2, giving B C A D.
void ZVTabsButton::moveItemAt(int32_t from, int32_t slot)
{
    const int32_t n = numTabs();
    if (from < 0 || from >= n) return;
    slot = std::clamp(slot, 0, n);
    // The tab is taken out of its place first, so that the erase drops an empty pointer instead of
    // destroying the tab.
    std::unique_ptr<ZVTabItem> item = std::move(tabItems_[size_t(from)]);
    tabItems_.erase(tabItems_.begin() + from);
    // Counted before the move: a slot right of the tab lands one place further left.
    tabItems_.insert(tabItems_.begin() + (slot > from ? slot - 1 : slot), std::move(item));
    selectedItem_ = slot >= n ? n - 1 : slot;
    revealSelected_ = true;
    setNeedsLayoutRecalc(true);
    update();
}

void ZVTabsButton::removeItemAtIndex(int32_t index)
{
    if (index < 0 || index >= numTabs()) return;
    tabItems_.erase(tabItems_.begin() + index);
    revealSelected_ = true;
    update();
}

void ZVTabsButton::removeAllItems() { tabItems_.clear(); }

void ZVTabsButton::setTitleForItemWithTag(const QString& title, int32_t tag)
{
    if (ZVTabItem* item = tabItemWithTag(tag)) {
        item->setTitle(title);
        update();
    }
}

void ZVTabsButton::setColorForItemWithTag(const QColor& color, int32_t tag)
{
    if (ZVTabItem* item = tabItemWithTag(tag)) {
        item->setColor(color);
        update();
    }
}

// A tab's own colour wins. addItem passes a default QColor, which is invalid, so its tabs follow
// the main and alternate colours as the selection changes.
QColor ZVTabsButton::colorForItem(const ZVTabItem& item) const
{
    if (item.color().isValid()) return item.color();
    // The tag compared with the selected index: the zone tabs are tagged by their index.
    return item.tag() == selectedItem_ ? mainColor() : altColor();
}

// ---- geometry ----

float ZVTabsButton::titleWidth(const QString& title) const
{
    return float(QFontMetricsF(fontAttrs().font).horizontalAdvance(title));
}

// Lays the tabs out at full width, then closes them up if they overflow, and scrolls only if
// closing up would make them too narrow. The stored offsets end up in view coordinates, with the
// scroll already taken off.
void ZVTabsButton::recalcLayout()
{
    // The flag stays set: the strip lays its tabs out again on every drawing, following its
    // width and titles.
    tabSpread_ = 6;
    tabPadding_ = 4;
    float x = 0;
    float narrowestStep = 0;
    for (const auto& item : tabItems_) {
        const float w = std::min(titleWidth(item->title()), kMaxTitleWidth) + 2 * (tabPadding_ + tabSpread_);
        item->setBaseOffset(x);
        item->setTabWidth(w);
        // The step is 5 less than the width, so neighbours overlap. A title 40 wide gives a width
        // of 40 + 2 * 10 = 60 and a step of 55, so the next tab starts 55 further right.
        const float step = w - 2 - tabSpread_ / 2;
        narrowestStep = item == tabItems_.front() ? step : std::min(narrowestStep, step);
        x = x + step;
    }
    const float W = float(bounds().width());
    // Settled before the scroll part below, because tabsAreaWidth reads it to decide whether room
    // is kept for the arrows.
    scrolling_ = false;
    if (x > W && !tabItems_.empty()) {
        // Tab i moves left by i shares while the widths stay, so the overlap grows. Five tabs with
        // a step of 55 take 275; in a strip of 250 the share is 5 and the offsets become 0, 50,
        // 100, 150 and 200, provided a step of 50 is still allowed.
        const float shrink = std::ceil((x - W) / float(tabItems_.size()));
        if (narrowestStep - shrink >= kMinTabStep) {
            for (size_t i = 0; i < tabItems_.size(); ++i)
                tabItems_[i]->setBaseOffset(tabItems_[i]->baseOffset() - float(i) * shrink);
        } else {
            // Shrunk that far the tabs would be slivers nobody can read or hit: full widths, and
            // the strip scrolls.
            scrolling_ = W > kArrowsWidth;
        }
    }
    // A pending reveal isn't cleared on this way out, so it still applies if the strip later
    // becomes narrow enough to scroll.
    if (!scrolling_) {
        scroll_ = 0;
        return;
    }
    const float shown = tabsAreaWidth();
    // scrolling_ is set only when there are tabs, so there is a last one to read here.
    const ZVTabItem& last = *tabItems_.back();
    const float maxScroll = std::max(0.0f, last.baseOffset() + last.tabWidth() - shown);
    // Moves the scroll by the least that shows the selected tab. With 200 shown from 0, a tab from
    // 165 to 225 sets the scroll to 25. The right edge is tested last, so it wins for a tab wider
    // than the area.
    if (revealSelected_ && hasSelectedTab()) {
        const ZVTabItem& sel = *tabItems_[size_t(selectedItem_)];
        if (sel.baseOffset() < scroll_) scroll_ = sel.baseOffset();
        if (sel.baseOffset() + sel.tabWidth() > scroll_ + shown) scroll_ = sel.baseOffset() + sel.tabWidth() - shown;
    }
    // Layout runs on every drawing. If the request stayed set, the next drawing would pull the
    // strip back to the selected tab after the user had scrolled away.
    revealSelected_ = false;
    // Also brings the scroll back in range when tabs were removed or the strip grew since the last
    // layout.
    scroll_ = std::clamp(scroll_, 0.0f, maxScroll);
    for (const auto& item : tabItems_)
        item->setBaseOffset(item->baseOffset() - scroll_);
}

// The width left for tabs, and so the x where the arrows begin while the strip scrolls.
float ZVTabsButton::tabsAreaWidth() const
{
    const float W = float(bounds().width());
    return scrolling_ ? W - kArrowsWidth : W;
}

// A positive count shows later tabs, a negative one earlier tabs. With edges at 0, 55 and 110 and
// a scroll of 70, one step back goes to 55 and one step on to 110, before the layout limits it to
// the last tab's end.
void ZVTabsButton::scrollByTabs(int32_t count)
{
    if (!scrolling_ || count == 0) return;
    // The tabs' offsets without the scroll: the view moves to the next or earlier tab's edge.
    std::vector<float> edges;
    for (const auto& item : tabItems_)
        edges.push_back(item->baseOffset() + scroll_);
    for (int32_t i = 0; i < std::abs(count); ++i) {
        if (count > 0) {
            // The half point keeps the edge the strip already stands on from being found again
            // through float rounding, which would leave the scroll stuck.
            auto next = std::find_if(edges.begin(), edges.end(), [&](float e) { return e > scroll_ + 0.5f; });
            if (next != edges.end()) scroll_ = *next;
        } else {
            auto before = std::find_if(edges.rbegin(), edges.rend(), [&](float e) { return e < scroll_ - 0.5f; });
            scroll_ = before != edges.rend() ? *before : 0.0f;
        }
    }
    // Run at once rather than left to the drawing, so that the scroll is limited and a click
    // arriving before the repaint meets the new offsets.
    recalcLayout();
    update();
}

// Searches from the right, so where two tabs overlap the right one is hit: with tabs at 0 to 60
// and 55 to 115, x = 57 gives 1. Both edges are exclusive, and a point over the arrows or beside
// the tabs gives -1.
int32_t ZVTabsButton::selectedItemForOffset(float x) const
{
    if (x >= tabsAreaWidth()) return -1;
    for (int32_t i = numTabs() - 1; i >= 0; --i) {
        const ZVTabItem& item = *tabItems_[size_t(i)];
        if (item.baseOffset() < x && x < item.baseOffset() + item.tabWidth()) return i;
    }
    return -1;
}

// ---- drawing ----

void ZVTabsButton::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    // A second tab still at offset 0 is taken as not laid out yet.
    if (numTabs() >= 2 && tabItems_[1]->baseOffset() == 0) setNeedsLayoutRecalc(true);
    if (needsLayoutRecalc()) recalcLayout();
    const QRectF b = bounds();
    const double W = b.width(), H = b.height();
    p.fillRect(b, backgroundColor());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.save();
    if (scrolling_) p.setClipRect(QRectF(0, 0, tabsAreaWidth(), H));
    // The selected tab is left for last, so that it covers the overlapping edges of its
    // neighbours. The clip keeps half-scrolled tabs out of the arrows' area and is lifted again
    // before the arrows and the bar are drawn.
    for (int32_t i = 0; i < numTabs(); ++i)
        if (i != selectedItem_) drawTabItem(p, *tabItems_[size_t(i)], false);
    const ZVTabItem* sel = getTabItem(selectedItem_);
    if (sel) drawTabItem(p, *sel, true);
    p.restore();
    if (scrolling_) drawScrollArrows(p);
    // No selected tab: nothing is highlighted and no bar is drawn.
    if (!sel) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 1, W, barWidth_), colorForItem(*sel));
    setDrawingColor(p, borderColor());
    // A selected tab scrolled out of view leaves the bar's edge whole.
    const double left = std::clamp(double(sel->baseOffset()), 0.0, double(tabsAreaWidth()));
    // The left edge is the lower limit here, so the right one can't fall before it when the tab is
    // out of view.
    const double right = std::clamp(double(sel->baseOffset() + sel->tabWidth()), left, double(tabsAreaWidth()));
    // The bar's edge is drawn in two pieces that leave a gap under the selected tab, so that tab
    // and bar look joined.
    fillRect(p, QRectF(1, barWidth_, left, 1));
    fillRect(p, QRectF(right, barWidth_, W - right, 1));
    fillRect(p, QRectF(0, 0, W, 1));
    fillRect(p, QRectF(0, 0, 1, H));
    fillRect(p, QRectF(W - 1, 0, 1, barWidth_));
}

// Two triangles, each centred in its half of the arrows' area; mouseDown splits the area at the
// same middle. An arrow with nothing more to show on its side gets the dimmer colour.
void ZVTabsButton::drawScrollArrows(QPainter& p)
{
    const float x0 = tabsAreaWidth(), half = kArrowsWidth / 2;
    const float y0 = barWidth_, y1 = barWidth_ + tabHeight_, mid = (y0 + y1) / 2;
    const ZVTabItem& last = *tabItems_.back();
    const bool canLeft = scroll_ > 0.5f;
    // The offsets already have the scroll taken off, so the last tab's right edge is compared
    // directly with the visible width.
    const bool canRight = last.baseOffset() + last.tabWidth() > tabsAreaWidth() + 0.5f;
    const QColor on = viewMgr().getColor(QStringLiteral("Gray9Clr")).isValid()
                          ? viewMgr().getColor(QStringLiteral("Gray9Clr"))
                          : QColor(220, 220, 220);
    const QColor off = viewMgr().getColor(QStringLiteral("Gray4Clr")).isValid()
                           ? viewMgr().getColor(QStringLiteral("Gray4Clr"))
                           : QColor(90, 90, 90);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    auto triangle = [&](float cx, bool right, bool enabled) {
        QPainterPath path;
        const float w = 4, h = 4.5f;
        path.moveTo(right ? cx + w : cx - w, mid);
        path.lineTo(right ? cx - w : cx + w, mid + h);
        path.lineTo(right ? cx - w : cx + w, mid - h);
        path.closeSubpath();
        p.setBrush(enabled ? on : off);
        p.drawPath(path);
    };
    triangle(x0 + half / 2, false, canLeft);
    triangle(x0 + half + half / 2, true, canRight);
}

float ZVTabsButton::drawTabItem(QPainter& p, const ZVTabItem& item, bool selected)
{
    return drawTabItemAtOffset(p, item, item.baseOffset(), selected);
}

// The offset is passed in rather than read from the tab, so that the drag image can draw the same
// shape at 0. The shape is a trapezium standing on the bar, its top narrower by tabSpread_ on both
// sides. Returns the tab's width.
float ZVTabsButton::drawTabItemAtOffset(QPainter& p, const ZVTabItem& item, float offset, bool selected)
{
    const float o = offset, w = item.tabWidth(), b = barWidth_, s = tabSpread_;
    QPainterPath path;
    path.moveTo(o, b);
    path.lineTo(o + s, b + tabHeight_);
    path.lineTo(o + w - s, b + tabHeight_);
    path.lineTo(o + w, b);
    path.closeSubpath();
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(colorForItem(item));
    p.drawPath(path);
    // The slant plus the padding is the left half of the extra width that recalcLayout adds around
    // the title.
    const QPointF at(o + s + tabPadding_, b + 2);
    // A title too wide for the widest tab is cut short at its end.
    const QString title = titleWidth(item.title()) > kMaxTitleWidth
                              ? QFontMetricsF(fontAttrs().font).elidedText(item.title(), Qt::ElideRight, kMaxTitleWidth)
                              : item.title();
    if (selected) {
        drawString(p, title, at, fontAttrs());
    } else {
        // Unselected titles are dark on their tab; the shared attributes stay as they are.
        ZVFontAttrs dark = fontAttrs();
        dark.color = viewMgr().getColor(QStringLiteral("Gray0Clr"));
        drawText(p, title, at, dark.font, dark.color);
    }
    return w;
}

// ---- mouse ----

void ZVTabsButton::mouseDown(const ZVMouseEvent& event)
{
    debug("ZVTabsBtn, mouseDown, refCount: %d\n", 1);
    draggedThisPress_ = false;
    // Kept in Qt coordinates for the drag distance in mouseDragged and the hot spot in
    // startTabDrag.
    pressQt_ = pointToQt(event.location).toPoint();
    if (scrolling_ && orientation() == 0 && float(event.location.x()) >= tabsAreaWidth()) {
        // The arrows: the left one shows earlier tabs, the right one later ones.
        scrollByTabs(float(event.location.x()) < tabsAreaWidth() + kArrowsWidth / 2 ? -1 : 1);
        // Marks the press as used up, so that moving the mouse after hitting an arrow doesn't
        // start dragging the selected tab.
        draggedThisPress_ = true;
        return;
    }
    if (!(event.modifierFlags & kZVModControl)) {
        const int32_t n = numTabs();
        // The vertical strip counts rows from the bottom, with index 0 at the top. With four tabs
        // 15 high, y = 50 is row 3, so index 0.
        const int32_t index = orientation() == 0
                                  ? selectedItemForOffset(float(event.location.x()))
                                  : n - 1 - int32_t(std::trunc(event.location.y() / tabHeight_));
        debug("ZVTabsBtn, mouseDown, newItem: %d delegate: %p selItem: %d (editable: %d)\n", index,
              static_cast<void*>(delegate()), selectedItem_, int(editable()));
        if (index < 0 || index >= n) return;
        if (index != selectedItem_) {
            debug("ZVTabsBtn, mouseDown, newItem\n");
            // Set before the report, since selectedItemTag reads it and the delegate may ask for
            // the selection. A press on the tab already selected reports nothing.
            selectedItem_ = index;
            revealSelected_ = true;
            update();
            if (delegate()) delegate()->viewChangedIntValue(tag(), selectedItemTag());
        }
    }
    if (editable() && event.clickCount >= 2 && delegate()) delegate()->editViewItem(this);
}

void ZVTabsButton::rightMouseDown(const ZVMouseEvent& event) { mouseDown(event); }

// Only a release with Control is reported. The index and value are sent as 0, so the delegate has
// to ask for the selected tab itself.
void ZVTabsButton::mouseUp(const ZVMouseEvent& event)
{
    if ((event.modifierFlags & kZVModControl) && delegate())
        delegate()->viewChangedIndexIntValue(tag(), 0, 0, event.modifierFlags);
}

void ZVTabsButton::rightMouseUp(const ZVMouseEvent& event) { mouseUp(event); }

void ZVTabsButton::scrollWheel(QWheelEvent* event)
{
    if (!scrolling_) {
        ZVView::scrollWheel(event);
        return;
    }
    // Either wheel direction moves the row a tab for each notch.
    const QPoint delta = event->angleDelta();
    // Qt gives 120 for a notch, and the axis that moved more counts. Wheel up by 240 is two
    // notches and, with the sign turned, scrolls two tabs back.
    const int notches = (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 120;
    scrollByTabs(-notches);
    event->accept();
}

// A drag needs a pasteboard type, a selected tab and a press not yet used, and starts once the
// mouse has gone the platform's drag distance. It carries the selected tab, which a plain press on
// a tab has just made the one under the mouse.
void ZVTabsButton::mouseDragged(const ZVMouseEvent& event)
{
    if (pasteboardDataType().isEmpty() || !hasSelectedTab() || draggedThisPress_) return;
    if ((pointToQt(event.location).toPoint() - pressQt_).manhattanLength() < QApplication::startDragDistance()) return;
    startTabDrag();
}

void ZVTabsButton::startTabDrag()
{
    // Set first, so that further mouse moves during this press can't start a second drag.
    draggedThisPress_ = true;
    const ZVTabItem& sel = *tabItems_[size_t(selectedItem_)];
    // At least one pixel each way, because a QImage of zero size is null and can't be painted on.
    const int w = std::max(1, int(std::ceil(sel.tabWidth()))), h = std::max(1, height());
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed on. The shift and the
        // negative scale turn Qt's downward y into the upward y that the tab drawing uses.
        QPainter p(&image);
        p.translate(0, h);
        p.scale(1, -1);
        p.setRenderHint(QPainter::Antialiasing, true);
        drawTabItemAtOffset(p, sel, 0, true);
    }
    ZVDragRequest request;
    request.source = this;
    request.data = std::make_unique<QMimeData>();
    // The delegate supplies the data. With no delegate the drag still starts but carries no bytes,
    // and this strip's dropEvent refuses such a drop.
    const QByteArray bytes =
        delegate() ? delegate()->getPasteboardDataForItemForTabsButton(selectedItem_, tag()) : QByteArray();
    zvSetDragData(request.data.get(), pasteboardDataType(), bytes);
    request.image = image;
    // Makes the image hang from the pointer where the tab was pressed: a press at x = 130 on a tab
    // starting at 110 gives 20.
    request.hotSpot = pressQt_ - QPoint(int(std::lround(sel.baseOffset())), 0);
    request.allowed = Qt::CopyAction;
    zvStartDrag(std::move(request));
}

// ---- dropping ----

void ZVTabsButton::registerForDraggedTypes(const QStringList& types)
{
    draggedTypes_ = types;
    setAcceptDrops(!types.isEmpty());
}

// Besides returning the bar's rectangle, this stores the slot that dropEvent reads, with
// 0xFFFFFFFF for none. With tabs at 0 to 60 and 55 to 115, a point at 80 gives slot 1 with the bar
// at 55, and a point at 200 gives slot 2 with the bar at 115.
QRectF ZVTabsButton::dragTargetRectForPoint(QPointF point)
{
    const int32_t n = numTabs();
    if (n == 0) {
        // No tab to go beside: no target.
        itemDragOffset_ = 0xFFFFFFFFu;
        return QRectF();
    }
    int32_t slot = selectedItemForOffset(float(point.x()));
    if (slot < 0) slot = point.x() < 0 ? 0 : n;
    const ZVTabItem& last = *tabItems_.back();
    const double x = slot < n ? tabItems_[size_t(slot)]->baseOffset() : last.baseOffset() + last.tabWidth();
    itemDragOffset_ = uint32_t(slot);
    return QRectF(x, 0, 4, bounds().height());
}

// A drag is taken only if it carries the group type and that type was also registered. The drop
// bar gets the target function so that it can place itself for the pointer.
void ZVTabsButton::dragEnterEvent(QDragEnterEvent* event)
{
    debug("tabs button, drag entered\n");
    const bool group = zvDragHasType(event->mimeData(), ZCGlobals::shared().groupRef);
    debug("tabs button, drag type: %lu\n", group ? 2ul : 0ul);
    dropBar_.dragEntered(event, group && draggedTypes_.contains(ZCGlobals::shared().groupRef),
                         [this](QPointF at) { return dragTargetRectForPoint(at); });
}

void ZVTabsButton::dragMoveEvent(QDragMoveEvent* event)
{
    dropBar_.dragMoved(event, zvDragHasType(event->mimeData(), ZCGlobals::shared().groupRef),
                       [this](QPointF at) { return dragTargetRectForPoint(at); });
}

void ZVTabsButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    debug("tabs button, drag exited\n");
    movingItem_ = false;
    dropBar_.hide();
    event->accept();
}

void ZVTabsButton::dropEvent(QDropEvent* event)
{
    movingItem_ = false;
    dropBar_.hide();
    const QByteArray bytes = zvDragData(event->mimeData(), ZCGlobals::shared().groupRef);
    // Works the slot out again for the point of release. The returned rectangle isn't needed, only
    // the slot it stores, so this has to come before the check below.
    dragTargetRectForPoint(pointFromQt(event->position()));
    // Two 32-bit integers (group id, old index), and a slot to drop at.
    if (bytes.size() < 8 || itemDragOffset_ == 0xFFFFFFFFu) {
        event->ignore();
        return;
    }
    debug("tabs button, perform drag operation, preset ref....\n");
    uint32_t group;
    int32_t oldIndex;
    // Copied out rather than cast, as the bytes may not be aligned for integers. They are read in
    // the machine's own byte order, and anything past the eighth byte is ignored.
    std::memcpy(&group, bytes.constData(), 4);
    std::memcpy(&oldIndex, bytes.constData() + 4, 4);
    debug("ZVTabsButton, perform drag, group: %lu oldIndex: %d newIndex: %d\n", static_cast<unsigned long>(group),
          oldIndex, int32_t(itemDragOffset_));
    // The tabs aren't touched here. The new index is a slot counted with the dragged tab still in
    // place, so it can be as high as the number of tabs.
    if (delegate()) delegate()->groupTabMovedFrom(oldIndex, int32_t(itemDragOffset_), tag(), group);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace ostrel_views
