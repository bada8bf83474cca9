/*
 * Draws a column of rows from what the delegate answers and turns presses, menu choices and drops
 * into calls back to it. A press finds its row with itemAtPoint, then becomes an edit request, a
 * playlist column action, the start of a drag or a selection. A drag carries the delegate's data
 * for selectedItem_, and the drop reports the source row and the slot that dragTargetRectForPoint
 * left in itemDragOffset_. Coordinates are y-up, so row 0 has the largest y, and a larger index
 * lies lower.
 */
#include "views/lists/ZVItemPicker.h"

#include "views/ZCGlobals.h"
#include "views/ZVDragStarter.h"
#include "views/ZVImageTable.h"
#include "views/ZVMenu.h"
#include "views/ZVPathArc.h"
#include "views/menu/ZVMenuPopper.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_views {

namespace {

// A title or comment without the line breaks and tabs at its ends.
QString pickerTrimmed(const QString& text)
{
    int from = 0, to = int(text.size());
    auto blank = [](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t'; };
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

} // namespace

// Each constructor calls initialize itself, because a virtual call made while the base is being
// constructed can't reach this class.
ZVItemPicker::ZVItemPicker(QWidget* parent) : ZVView(parent) { ZVItemPicker::initialize(); }

ZVItemPicker::ZVItemPicker(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVItemPicker::initialize();
}

ZVItemPicker::~ZVItemPicker() { debug("ZVItemPicker, dealloc, self: %p\n", static_cast<void*>(this)); }

void ZVItemPicker::initialize()
{
    ZVView::initialize();
    selectedItem_ = 0;
    itemHeight_ = 20;
    enablePlaylist_ = false;
    playListX_ = 47;
    playListW_ = 32;
    allowMove_ = false;
    movingItem_ = false;
    editAllowed_ = false;
    allowDoubleClick_ = false;
    // No slot has been worked out yet; dragTargetRectForPoint replaces this with a value from 0 to
    // the number of items.
    itemDragOffset_ = 0xFFFFFFFFu;
    isBigPresetPicker_ = false;
    menuedItem_ = 0;
    showComment_ = false;
    setAllowsDragging(false);
    // Qt no longer clears the view before a paint, so drawRect has to cover all of its bounds,
    // even without a delegate.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // A drop target of presets from the start.
    setAcceptDrops(true);
}

// The lower limit keeps the divisions by itemHeight_ in the hit test, the drop slot and drawRect
// away from zero and negative heights.
void ZVItemPicker::setItemHeight(float height) { itemHeight_ = std::max(1.0f, height); }

void ZVItemPicker::setEnablePlaylist(bool enable)
{
    enablePlaylist_ = enable;
    update();
}

// Without a delegate, or with a negative answer from it, the list counts as empty, so callers can
// use the result as a loop limit or clamp bound.
int32_t ZVItemPicker::numItems() const { return delegate() ? std::max(0, delegate()->numItemsForPicker(tag())) : 0; }

void ZVItemPicker::setSelectedItem(int32_t item)
{
    if (item == selectedItem_) return;
    const int32_t old = selectedItem_;
    selectedItem_ = item;
    repaintItem(old);
    repaintItem(item);
}

QRectF ZVItemPicker::rowRect(int32_t item) const
{
    // In a view 202 points high with 20-point rows, row 0 spans y 180 to 200 and row 1 spans 160
    // to 180; the two points above row 0 stay free.
    const double h = itemHeight_;
    return QRectF(0, height() - 2 - (item + 1) * h, bounds().width(), h);
}

void ZVItemPicker::repaintItem(int32_t item)
{
    // A negative index is allowed as "no row", so setSelectedItem can be given one to clear the
    // selection.
    if (item < 0) return;
    // The row's outline is stroked on its edges: half a point reaches the neighbours.
    setNeedsDisplayInRect(rowRect(item).adjusted(0, -1, 0, 1));
}

QRectF ZVItemPicker::playCountRectForItem(int32_t item) const
{
    return QRectF(bounds().width() - playListX_, height() - 2 - (item + 1) * itemHeight_, 16, itemHeight_);
}

QRectF ZVItemPicker::loopBtnRectForItem(int32_t item) const
{
    // With the row's top at 200, the button spans y 185 to 196 and the loop count, ten points
    // lower, 175 to 186. The two share a strip, where mouseDown tests the count first.
    const double top = height() - 2 - item * itemHeight_;
    return QRectF(bounds().width() - playListX_ + 17, top - 15, 11, 11);
}

QRectF ZVItemPicker::loopCountRectForItem(int32_t item) const { return loopBtnRectForItem(item).translated(0, -10); }

int32_t ZVItemPicker::itemAtPoint(QPointF point) const
{
    const double rows = (bounds().height() - point.y()) / itemHeight_;
    // Points above the view need their own answer: -0.3 rows would truncate to 0 and hit the first
    // row. There is no upper limit here, so a point below the last row gives an index past the
    // end, which the caller must check.
    return rows < 0 ? -1 : int32_t(std::trunc(rows));
}

// ---- drawing ----

QPainterPath ZVItemPicker::rowPath(float y, float width) const
{
    // The outline starts in the middle of the top edge, so each of the four corners is an arc
    // between two straight runs. The radius is about a third of the row: 6.7 points for a height
    // of 20.
    const double top = y + itemHeight_, r = 0.3333 * itemHeight_;
    QPainterPath path;
    path.moveTo(std::trunc(width / 2), top);
    zvDrawingArcThrough(path, QPointF(width, top), QPointF(width, y), r);
    zvDrawingArcThrough(path, QPointF(width, y), QPointF(0, y), r);
    zvDrawingArcThrough(path, QPointF(0, y), QPointF(0, top), r);
    zvDrawingArcThrough(path, QPointF(0, top), QPointF(width / 2, top), r);
    path.closeSubpath();
    return path;
}

const QImage& ZVItemPicker::embossStrip()
{
    // Every row wears the same face: stretching the three pictures once, not on every row of
    // every repaint, halves the cost of a row.
    // It is drawn at the view's device pixel ratio, from the pictures drawn at that ratio, so a
    // 2× screen shows it as sharp as the text beside it.
    const QSize size(std::max(1, width()), std::max(1, int(std::ceil(itemHeight_))));
    const double ratio = zvRatioKey(devicePixelRatioF()) / 100.0;
    // A new width, a new row height in whole points or a move to a screen of another ratio fails
    // this test, so no setter has to drop the strip.
    if (embossStrip_.deviceIndependentSize() == QSizeF(size) && embossStrip_.devicePixelRatio() == ratio)
        return embossStrip_;
    embossStrip_ = QImage(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)),
                          QImage::Format_ARGB32_Premultiplied);
    embossStrip_.setDevicePixelRatio(ratio);
    embossStrip_.fill(Qt::transparent);
    QPainter p(&embossStrip_);
    // Flips the painter to y-up, the orientation the drawing helpers are given in drawRect.
    p.translate(0, size.height());
    p.scale(1, -1);
    drawImageSeriesHoriz(p, QRectF(0, 0, size.width(), itemHeight_), kitImage(41), kitImage(42), kitImage(43), 0.7f);
    return embossStrip_;
}

void ZVItemPicker::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    // The fill comes before the delegate test because the view is opaque and must be painted even
    // when there are no rows to draw.
    p.fillRect(b, backgroundColor());
    ZVViewDelegate* source = delegate();
    if (!source) return;
    const int32_t n = numItems();
    const double w = b.width(), h = itemHeight_;
    const QColor selPlaylist = viewMgr().getColor(QStringLiteral("Gray6Clr"));
    const QColor selText = viewMgr().getColor(QStringLiteral("Gray1Clr"));
    const QColor playlist = viewMgr().getColor(QStringLiteral("Gray2Clr"));
    const QColor text = viewMgr().getColor(QStringLiteral("Gray7Clr"));
    p.setRenderHint(QPainter::Antialiasing, true);
    // Only the rows that meet the dirty rectangle, from the first one that can.
    const int32_t first = std::max<int32_t>(0, int32_t(std::floor((height() - 2 - dirty.bottom()) / h)) - 1);
    // Example: height 202, rows of 20 and a dirty band from y 100 to 120 give (200 - 120) / 20 - 1
    // = 3 as the first row. Row 3 only touches the band and is skipped, row 4 is drawn, and row 6,
    // whose top is at 80, ends the loop.
    for (int32_t i = first; i < n; ++i) {
        const double y = height() - 2 - (i + 1) * h;
        if (y + h < dirty.y()) break;
        const QRectF row(0, y, w, h);
        if (!row.intersects(dirty)) continue;
        const bool sel = i == selectedItem_;
        const QPainterPath path = rowPath(float(y), float(w));
        p.setPen(QPen(borderColor(), 1));
        p.setBrush(sel ? detail2Color() : detail1Color());
        p.drawPath(path);
        // The layers go on in this order: outline and fill, playlist column, embossed face, then
        // the text and icons. The face therefore shades the column too and doesn't cover the text.
        if (enablePlaylist_) p.fillRect(QRectF(w - playListX_, y, playListW_, h), sel ? selPlaylist : playlist);
        if (viewStyle() == 1) drawImageAt(p, embossStrip(), QPointF(0, y));
        if (enablePlaylist_)
            drawItem2(p, i, float(y), float(w), sel ? selText : text, true);
        else
            drawItem(p, i, float(y), sel ? selText : text);
    }
}

void ZVItemPicker::drawDot(QPainter& p, int32_t item, const QRectF& square)
{
    // The delegate is used unchecked here and in the other row drawing methods: drawRect and
    // startItemDrag return early without one. An invalid colour means the item has no dot.
    const QColor colour = delegate()->colorForItem(item, tag());
    if (!colour.isValid()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(square);
}

void ZVItemPicker::drawBigFields(QPainter& p, int32_t item, float y, float col3X, float col4X)
{
    ZVViewDelegate* source = delegate();
    const int32_t t = tag();
    drawString(p, pickerTrimmed(source->labelForItem(item, 0, t)), QPointF(18, y + 13),
               viewMgr().getFontAttrs(QStringLiteral("GroupName")));
    // The comment takes the same line as the short fields, y + 1, so it replaces them. Field 5 is
    // not drawn here; drawItem2 puts it in the playlist column.
    if (showComment_) {
        drawString(p, pickerTrimmed(source->labelForItem(item, 2, t)), QPointF(18, y + 1));
        return;
    }
    drawString(p, source->labelForItem(item, 1, t), QPointF(19, y + 1));
    drawString(p, source->labelForItem(item, 3, t), QPointF(col3X, y + 1));
    drawString(p, source->labelForItem(item, 4, t), QPointF(col4X, y + 1));
    drawString(p, source->labelForItem(item, 6, t), QPointF(108, y + 1));
}

void ZVItemPicker::drawItem(QPainter& p, int32_t item, float y, const QColor& textColor)
{
    setTextColor(textColor, false);
    if (!isBigPresetPicker_) {
        // The dot scales with the row: a height of 20 gives t = 6, so a 7-point dot six points
        // above the row's lower edge.
        const double t = std::trunc(itemHeight_ / 3);
        drawDot(p, item, QRectF(2, y + t, t + 1, t + 1));
        drawString(p, delegate()->labelForItem(item, 0, tag()), QPointF(18, y + 1));
        return;
    }
    drawDot(p, item, QRectF(4, y + 10, 10, 10));
    viewMgr().drawIcon(p, 4, QPointF(bounds().width() - 17, y + 8), this);
    drawBigFields(p, item, y, 33, 63);
}

void ZVItemPicker::drawItem2(QPainter& p, int32_t item, float y, float width, const QColor& textColor,
                             bool drawMoveIcon)
{
    // Outside the big layout the row gets its plain content, without play count, loop button or
    // loop count, even with the playlist column on.
    if (!isBigPresetPicker_) {
        drawItem(p, item, y, textColor);
        return;
    }
    ZVViewDelegate* source = delegate();
    const int32_t t = tag();
    setTextColor(textColor, false);
    drawDot(p, item, QRectF(4, y + 10, 10, 10));
    if (drawMoveIcon) viewMgr().drawIcon(p, 4, QPointF(width - 17, y + 8), this);
    drawBigFields(p, item, y, 43, 61);
    drawString(p, source->labelForItem(item, 5, t), QPointF(width + 2 - playListX_, y + 10));
    const uint32_t flags = source->flagsForItem(item, t);
    const bool sel = item == selectedItem_;
    const int32_t base = sel ? 59 : 62;
    // Bit 1 is tested before bit 2, as in mouseDown, so flags 3 look like flags 1. A selected row
    // with flags 2 takes picture 60, an unselected one 63.
    const int32_t image = (flags & 1u) ? base : (flags & 2u) ? base + 1 : base + 2;
    const QRectF loopBtn = loopBtnRectForItem(item);
    if (const QImage* picture = kitImage(image)) drawImageInRect(p, *picture, loopBtn);
    if (flags & 2u) {
        const int32_t count = source->loopCountForItem(item, t);
        const QString label = count < 0 ? QStringLiteral("inf") : QString::number(count);
        drawString(p, label, QPointF(loopBtn.x(), y + 5),
                   viewMgr().getFontAttrs(QStringLiteral("ZTinyWhiteLabelFont")));
    }
}

// ---- mouse ----

void ZVItemPicker::mouseDown(const ZVMouseEvent& event)
{
    const uint32_t flags = event.modifierFlags;
    // Only even clicks are double clicks: of four quick clicks the second and fourth count as
    // double, the first and third as single.
    const bool doubleClick = event.clickCount > 1 && event.clickCount % 2 == 0;
    // Both drag flags are reset before any early return, so a press that misses the rows can't go
    // on with the drag of the press before.
    movingItem_ = false;
    draggedThisPress_ = false;
    ZVViewDelegate* source = delegate();
    if (!source) return;
    const QPointF at = event.location;
    const int32_t item = itemAtPoint(at);
    if (item < 0 || item >= numItems()) return;
    const int32_t t = tag();
    // Editing goes first and so wins over the playlist column and the double click report. With
    // Option held the click falls through to them.
    if (!(flags & kZVModOption) && event.clickCount >= 2 && editAllowed_) {
        source->editItemForPicker(item, t);
        return;
    }
    // A hit in one of these rectangles ends the press, so the playlist controls work on a row
    // without selecting it, even when the menu in question was not set.
    if (enablePlaylist_) {
        if (playCountRectForItem(item).contains(at)) {
            showPlayTimeMenuForItem(item);
            return;
        }
        if (loopCountRectForItem(item).contains(at)) {
            showLoopCountMenuForItem(item);
            return;
        }
        if (loopBtnRectForItem(item).contains(at)) {
            const uint32_t old = source->flagsForItem(item, t);
            // Pass-through → loop end → loop start → pass-through; both bits count as loop start.
            const uint32_t next = (old & 1u) ? 0u : (old & 2u) ? 1u : 2u;
            // The picker keeps no copy of the flags; the repaint asks the delegate for them again.
            source->pickerFlagsChanged(next, item, t);
            repaintItem(item);
            return;
        }
    }
    const int32_t old = selectedItem_;
    // The selection is stored before the delegate is called, so a handler that reads
    // selectedItem() gets the new row. A click on the row already selected is reported as well.
    selectedItem_ = item;
    repaintItem(old);
    repaintItem(item);
    // A press on the handle arms the drag and returns without reporting the selection. The row had
    // to be selected first, since startItemDrag takes its data and picture from selectedItem_.
    if (allowMove_ && pointInDragBox(at)) {
        movingItem_ = true;
        pressQt_ = pointToQt(at).toPoint();
        return;
    }
    if (doubleClick && allowDoubleClick_)
        source->pickerItemDoubleClicked(item, t, flags);
    else
        source->pickerItemChanged(item, t, flags);
}

void ZVItemPicker::showPlayTimeMenuForItem(int32_t item)
{
    if (!playTimeMenu_) return;
    // Stored before the menu opens, because menuItem gets just the chosen entry and reads the row
    // from here.
    menuedItem_ = item;
    showMenu(playTimeMenu_, item, delegate()->playCountForItem(item, tag()));
}

void ZVItemPicker::showLoopCountMenuForItem(int32_t item)
{
    if (!loopCountMenu_) return;
    menuedItem_ = item;
    showMenu(loopCountMenu_, item, delegate()->loopCountForItem(item, tag()));
}

void ZVItemPicker::showMenu(const std::shared_ptr<ZVMenu>& menu, int32_t item, int32_t selectedItemTag)
{
    // With this flag set, menuItem would pass the choice to the base as one from the contextual
    // menu.
    setCtxMenuOpen(false);
    // The entry of the current count opens level with the row: the menu's corner goes that many
    // entries above it.
    int32_t k = 0;
    for (int32_t i = 0; i < menu->numItems(); ++i)
        if (menu->tagAtIndex(i) == selectedItemTag) k = i;
    // If no entry has the current count, k stays 0. With k = 2 the corner goes 51 points up: for
    // item 3 in a 202-point view with 20-point rows, y = 202 + 51 - 60 = 193.
    const double offset = (k + 1) * 17.0;
    const QPointF origin(playlistBaseX(), bounds().height() + offset - item * itemHeight_);
    debug("ZVItemPick, menuOrig: %f %f\n", frame().x() + origin.x(), frame().y() + origin.y());
    // The menu stays alive while it is open even if the owner replaces it.
    const std::shared_ptr<ZVMenu> keep = menu;
    const std::optional<ZVMenuChoice> choice = keep->openMenuAt(mapToGlobal(pointToQt(origin).toPoint()), this);
    if (!choice) return;
    // Set only around this call: it tells menuItem which menu the choice came from, and while it
    // is null choices go to the base.
    openMenu_ = keep.get();
    menuItem(*choice);
    openMenu_ = nullptr;
}

void ZVItemPicker::menuItem(const ZVMenuChoice& item)
{
    debug("ZVItemPicker: menu item, item: %d menu: %p ctxMenuOpen: %d\n", item.tag,
          static_cast<const void*>(openMenu_), int(ctxMenuOpen()));
    if (ctxMenuOpen() || !openMenu_) {
        ZVView::menuItem(item);
        return;
    }
    if (!delegate()) return;
    if (openMenu_ == playTimeMenu_.get())
        delegate()->pickerPlayCountChanged(item.tag, menuedItem_, tag());
    else
        delegate()->pickerLoopCountChanged(item.tag, menuedItem_, tag());
    repaintItem(menuedItem_);
}

void ZVItemPicker::mouseDragged(const ZVMouseEvent& event)
{
    if (!allowsDragging() || !movingItem_ || draggedThisPress_) return;
    // The distance is the sum of both directions, which keeps a shaky click from dragging. With a
    // start distance of 10, six points across and four down are enough.
    if ((pointToQt(event.location).toPoint() - pressQt_).manhattanLength() < QApplication::startDragDistance()) return;
    startItemDrag(event);
}

void ZVItemPicker::startItemDrag(const ZVMouseEvent& /*event*/)
{
    ZVViewDelegate* source = delegate();
    if (!source || pasteboardDataType().isEmpty()) return;
    // Set before the drag starts, so that further moves of the same press can't start a second
    // one.
    draggedThisPress_ = true;
    const int w = width(), h = int(std::lround(itemHeight_));
    QImage image(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is put in the request.
        QPainter p(&image);
        // The image's own y-up coordinates, as drawRect's.
        p.translate(0, h);
        p.scale(1, -1);
        const QColor text = viewMgr().getColor(QStringLiteral("Gray7Clr"));
        if (enablePlaylist_) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(backgroundColor());
            p.drawPath(rowPath(0, float(w)));
            drawItem2(p, selectedItem_, 0, float(w), text, false);
        } else {
            p.fillRect(QRectF(0, 0, w, h), backgroundColor());
            setDrawingColor(p, borderColor());
            frameRect(p, QRectF(0, 0, w, h));
            drawItem(p, selectedItem_, 0, text);
        }
    }
    ZVDragRequest request;
    request.source = this;
    request.data = std::make_unique<QMimeData>();
    zvSetDragData(request.data.get(), pasteboardDataType(),
                  source->getPasteboardDataForItemForPicker(selectedItem_, tag()));
    request.image = image;
    // The picture lies over the selected row; the grab point is where the press was.
    request.hotSpot = pressQt_ - QPoint(0, int(std::lround(selectedItem_ * itemHeight_)));
    // mouseDragged has already checked allowsDragging, so this gives a copy, the action the drop
    // side sets. Moving the row is left to the delegate.
    request.allowed = draggingSourceOperationMaskForLocal(true);
    zvStartDrag(std::move(request));
}

Qt::DropActions ZVItemPicker::draggingSourceOperationMaskForLocal(bool local) const
{
    return (local && allowsDragging()) ? Qt::CopyAction : Qt::IgnoreAction;
}

// ---- dropping ----

QRectF ZVItemPicker::dragTargetRectForPoint(QPointF point)
{
    const int32_t n = numItems();
    // With five items, height 202 and rows of 20, a point at y 150 gives 2.6 rows, so slot 2, and
    // the bar starts at y 160, the border between rows 1 and 2. The limit to n is applied before
    // the conversion, so a far point can't overflow the integer.
    const double rows = (bounds().height() - point.y()) / itemHeight_;
    // Above the first row is slot 0, below the last the number of items.
    const int32_t k = std::clamp<int32_t>(rows < 0 ? 0 : int32_t(std::min(std::trunc(rows), double(n))), 0, n);
    // A side result that dropEvent relies on; the returned rectangle is only for the bar.
    itemDragOffset_ = uint32_t(k);
    return QRectF(0, bounds().height() - 2 - k * itemHeight_, bounds().width(), 4);
}

void ZVItemPicker::dragEnterEvent(QDragEnterEvent* event)
{
    dropBar_.dragEntered(event, zvDragHasType(event->mimeData(), ZCGlobals::shared().presetRef),
                         [this](QPointF at) { return dragTargetRectForPoint(at); });
}

void ZVItemPicker::dragMoveEvent(QDragMoveEvent* event)
{
    dropBar_.dragMoved(event, zvDragHasType(event->mimeData(), ZCGlobals::shared().presetRef),
                       [this](QPointF at) { return dragTargetRectForPoint(at); });
}

void ZVItemPicker::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Releasing the button doesn't clear this, as mouseUp is empty; it lasts until the drag
    // leaves, a drop lands or the next press.
    movingItem_ = false;
    dropBar_.hide();
    event->accept();
}

void ZVItemPicker::dropEvent(QDropEvent* event)
{
    movingItem_ = false;
    dropBar_.hide();
    const QByteArray bytes = zvDragData(event->mimeData(), ZCGlobals::shared().presetRef);
    // Two 32-bit integers: the data source's own and the dragged item; anything shorter is refused.
    if (bytes.size() < 8) {
        event->ignore();
        return;
    }
    int32_t refs[2];
    // Copied rather than read through a cast pointer, since the byte array promises no integer
    // alignment.
    std::memcpy(refs, bytes.constData(), sizeof refs);
    // Works the slot out again from the point of release, so the move doesn't depend on the last
    // drag event.
    dragTargetRectForPoint(pointFromQt(event->position()));
    // The slot is counted with the list still unchanged, so it can equal the number of items,
    // meaning after the last row. The picker reorders nothing itself.
    if (delegate()) delegate()->pickerItemMovedFrom(refs[1], int32_t(itemDragOffset_), tag());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace ostrel_views
