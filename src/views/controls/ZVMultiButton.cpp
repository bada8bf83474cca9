/*
 * Selection is kept as a segment index, while callers and the delegate speak in values;
 * valueOfSegment and segmentOfValue translate between the two using the ordering, the offset and
 * the current count. A click goes from segmentAt to the stored index and is then reported as a
 * value, whereas setIntValue takes the opposite way and reports nothing. The shape of the bounds
 * sets the orientation, and the orientation picks the row or column arithmetic in measuring, hit
 * testing and drawing. The end shapes are built lazily: setters only clear endPathsBuilt_, and the
 * next drawRect rebuilds them before it fills the selection.
 */
#include "views/controls/ZVMultiButton.h"

#include "views/ZVPathArc.h"
#include "views/controls/ZVControlEvents.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace ostrel_views {

ZVMultiButton::ZVMultiButton(QWidget* parent) : ZVView(parent) { ZVMultiButton::initialize(); }

ZVMultiButton::ZVMultiButton(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVMultiButton::initialize();
}

void ZVMultiButton::initialize()
{
    ZVView::initialize();
    items_.clear();
    selectedItem_ = 0;
    prevIntValue_ = 0;
    iconTypes_.reset();
    ordering_ = 0;
    valueOffset_ = 0;
    setHighlightedText(true);
    leftEndPath_.reset();
    rightEndPath_.reset();
    topEndPath_.reset();
    bottomEndPath_.reset();
    endPathsBuilt_ = false;
    const QRectF b = bounds();
    // Strictly wider than high makes a row, so a square view is a column. The same test runs again
    // on every resize.
    setOrientation(b.width() > b.height() ? 0 : 1);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("ZVMedFont")));
}

void ZVMultiButton::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    const QRectF b = bounds();
    setOrientation(b.width() > b.height() ? 0 : 1);
    // The end shapes are made from the bounds, so the old ones no longer fit; the next drawRect
    // builds new ones.
    endPathsBuilt_ = false;
}

// With 4 segments, ordering 1 and offset 10, segment 0 has the value 4 - 1 - 0 + 10 = 13 and
// segment 3 has 10. Under ordering 1 the result depends on count(), so adding an item changes the
// value that an already selected segment stands for.
int32_t ZVMultiButton::valueOfSegment(int32_t segment) const
{
    return (ordering_ == 1 ? count() - 1 - segment : segment) + valueOffset_;
}

// The inverse of valueOfSegment: in the same setup 13 gives position 3 and segment 4 - 1 - 3 = 0.
// A value outside the segments gives an index outside them (20 gives -7), so callers that index
// with the result must check it first.
int32_t ZVMultiButton::segmentOfValue(int32_t value) const
{
    const int32_t position = value - valueOffset_;
    return ordering_ == 1 ? count() - 1 - position : position;
}

void ZVMultiButton::setIntValue(int32_t value)
{
    // Stored before the equality test, so setting the current value again makes the previous and
    // the current segment equal. Like selectedItem_ this is an index; prevIntValue() turns it into
    // a value.
    prevIntValue_ = selectedItem_;
    const int32_t segment = segmentOfValue(value);
    if (segment == selectedItem_) return;
    selectedItem_ = segment;
    update();
}

QString ZVMultiButton::stringValueForIntValue(int32_t value) const
{
    const int32_t segment = segmentOfValue(value);
    // An unknown value gives a null string; without this test items_ would be indexed out of
    // range.
    if (segment < 0 || segment >= count()) return QString();
    return items_[segment];
}

void ZVMultiButton::addItem(const QString& title)
{
    items_.append(title);
    update();
}

void ZVMultiButton::putItem(const QString& title, int32_t index)
{
    // Only an existing title can be replaced; the list grows through addItem alone.
    if (index < 0 || index >= count()) return;
    items_[index] = title;
    update();
}

void ZVMultiButton::addIconType(uint32_t type)
{
    // Icons match titles by position, so they must be added in segment order. Type 0 holds a place
    // for a segment that keeps its title.
    if (!iconTypes_) {
        iconTypes_.emplace();
        iconTypes_->reserve(static_cast<size_t>(count()));
    }
    iconTypes_->push_back(type);
}

void ZVMultiButton::removeAllIconTypes()
{
    if (iconTypes_) iconTypes_->clear();
}

// The room between the view's edge and the segments on one side. buttonHeight takes it off twice;
// buttonWidth has its own total for both sides.
float ZVMultiButton::segmentInset() const
{
    if (viewStyle() == 1) return isRow() ? 2.0f : 3.0f;
    return drawBorder() ? 1.0f : 0.0f;
}

// The width left inside both edges, shared out in a row and whole in a column. Rounding up gives
// whole points: 100 wide with a border and 3 segments is 98 / 3 = 32.67, so 33.
float ZVMultiButton::buttonWidth() const
{
    const float w0 = viewStyle() == 1 ? 4.0f : (drawBorder() ? 2.0f : 0.0f);
    const float width = static_cast<float>(bounds().width()) - w0;
    // Without segments there is one segment's room: nothing divides by zero.
    return std::ceil(isRow() && count() > 0 ? width / float(count()) : width);
}

float ZVMultiButton::buttonHeight() const
{
    const float height = static_cast<float>(bounds().height()) - 2 * segmentInset();
    return std::ceil(!isRow() && count() > 0 ? height / float(count()) : height);
}

// Divides the full bounds, without inset or rounding, so clicks on the border count too. In a
// column y grows upward while segment 0 is at the top: 60 high with 3 segments, y = 50 gives 2 -
// trunc(2.5) = 0. A point on the far right edge of a row gives count(), so the caller checks the
// range.
int32_t ZVMultiButton::segmentAt(QPointF point) const
{
    if (count() == 0) return -1;
    const QRectF b = bounds();
    if (isRow()) return static_cast<int32_t>(std::trunc(point.x() / (b.width() / count())));
    return count() - 1 - static_cast<int32_t>(std::trunc(point.y() / (b.height() / count())));
}

void ZVMultiButton::setupStyles()
{
    applyStyleKeys({1, 3, 4, 5, 8, 9, 11, 10, 13, 12, 15, 14});
    // Corner styles and radius shape the ends, so a style change calls for new paths.
    endPathsBuilt_ = false;
}

void ZVMultiButton::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    // In edit mode a click belongs to the panel's layout, not to the value.
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    // Tested after the context menu and edit mode, so both still work on a disabled button.
    if (!viewEnabled()) return;
    if (zvOptionHeld(event)) {
        // The default is left to the delegate; the selection is not touched here.
        if (delegate()) delegate()->setDefaultValueForView(tag());
        return;
    }
    const int32_t segment = segmentAt(event.location);
    // A click on the segment already selected neither redraws nor reports, and it leaves the
    // previous segment as it was.
    if (segment < 0 || segment >= count() || segment == selectedItem_) return;
    prevIntValue_ = selectedItem_;
    selectedItem_ = segment;
    update();
    // Reported last, so a delegate that asks for the current or previous value during the call
    // gets the new state.
    if (delegate()) delegate()->viewChangedIntValue(tag(), valueOfSegment(segment));
}

void ZVMultiButton::mouseUp(const ZVMouseEvent& event)
{
    // The press has done all the work, so a plain release is dropped.
    if (viewEnabled() && isContextualMenuEvent(event)) ZVView::mouseUp(event);
}

// Makes one closed shape for each end of the control that has a curved corner. An end left empty
// tells drawRect to fill a plain rectangle there.
void ZVMultiButton::buildEndPaths()
{
    buildBorderPath();
    leftEndPath_.reset();
    rightEndPath_.reset();
    topEndPath_.reset();
    bottomEndPath_.reset();
    endPathsBuilt_ = true;
    const QRectF b = bounds();
    const double W = b.width(), H = b.height(), bw = buttonWidth(), bh = buttonHeight(), r = cornerRadius();
    auto corner = [&](QPainterPath& path, uint8_t style, QPointF at, QPointF toward, QPointF bevelA, QPointF bevelB) {
        if (style == 1) {
            zvDrawingArcThrough(path, at, toward, r);
        } else if (style == 2) {
            // The bevel replaces the corner point by two points, each r away from it: a corner at
            // (100, 20) with r = 4 becomes a line from (96, 20) to (100, 16).
            path.lineTo(bevelA);
            path.lineTo(bevelB);
        } else {
            path.lineTo(at);
        }
    };
    auto lowerCorner = [&](QPainterPath& path, uint8_t style, QPointF at, QPointF toward) {
        if (style == 1)
            zvDrawingArcThrough(path, at, toward, r);
        else
            path.lineTo(at);
    };
    if (isRow()) {
        if (topRightCurved() || bottomRightCurved()) {
            // y grows upward, so the path starts at the segment's top inner corner, goes round the
            // outer side and comes back along the bottom.
            QPainterPath path(QPointF(W - bw, bh));
            corner(path, topRightCornerStyle(), QPointF(W, bh), QPointF(W, 0), QPointF(W - r, bh), QPointF(W, bh - r));
            lowerCorner(path, bottomRightCornerStyle(), QPointF(W, 0), QPointF(W - bw, 0));
            path.lineTo(W - bw, 0);
            path.closeSubpath();
            rightEndPath_ = path;
        }
        if (topLeftCurved() || bottomLeftCurved()) {
            QPainterPath path(QPointF(bw, bh));
            corner(path, topLeftCornerStyle(), QPointF(0, bh), QPointF(0, 0), QPointF(r, bh), QPointF(0, bh - r));
            lowerCorner(path, bottomLeftCornerStyle(), QPointF(0, 0), QPointF(bw, 0));
            path.lineTo(bw, 0);
            path.closeSubpath();
            leftEndPath_ = path;
        }
    } else {
        if (topLeftCurved() || topRightCurved()) {
            // The top segment, which is segment 0. The path climbs the right side, crosses the top
            // and comes down the left, one point in from both sides.
            QPainterPath path(QPointF(W - 1, H - bh));
            corner(path, topRightCornerStyle(), QPointF(W - 1, H), QPointF(1, H), QPointF(W - 1, H - r),
                   QPointF(W - 1 - r, H));
            lowerCorner(path, topLeftCornerStyle(), QPointF(1, H), QPointF(1, H - bh));
            path.lineTo(1, H - bh);
            path.closeSubpath();
            topEndPath_ = path;
        }
        if (bottomLeftCurved() || bottomRightCurved()) {
            QPainterPath path(QPointF(W - 1, bh));
            corner(path, bottomRightCornerStyle(), QPointF(W - 1, 0), QPointF(1, 0), QPointF(W - 1, r),
                   QPointF(W - 1 - r, 0));
            lowerCorner(path, bottomLeftCornerStyle(), QPointF(1, 0), QPointF(1, bh));
            path.lineTo(1, bh);
            path.closeSubpath();
            bottomEndPath_ = path;
        }
    }
}

QRectF ZVMultiButton::selectedRect(int32_t s, float bw, float bh, float inset) const
{
    // In a row with bw = 33 and inset 1, segment 1 starts at 33 + 1 = 34. A column counts from the
    // bottom: of 3 segments 20 high, segment 0 starts at 2 * 20 + 1 = 41.
    if (isRow()) return QRectF(std::trunc(s * bw) + inset, inset, std::trunc(bw), bh);
    return QRectF(1, std::trunc((count() - 1 - s) * bh + inset), bw, bh);
}

void ZVMultiButton::drawRect(QPainter& p, const QRectF& dirty)
{
    // The base drops its border path on every change of shape or style: the ends follow it.
    if (!hasBorderPath() || !endPathsBuilt_) buildEndPaths();
    drawBackground(p, dirty);
    const QRectF b = bounds();
    const double H = b.height();
    const int32_t n = count();
    const float bw = buttonWidth(), bh = buttonHeight();
    const QColor fill = viewEnabled() ? mainColor() : viewMgr().getColor(QStringLiteral("Gray5Clr"));
    const int32_t s = selectedItem_;
    // setIntValue may leave an index outside the segments; then no selection is drawn, but the
    // titles still are.
    const bool selectionShown = s >= 0 && s < n;
    if (viewStyle() == 1) {
        const float inset = 2;
        QRectF sel;
        if (selectionShown) {
            sel = isRow() ? QRectF(std::trunc(s * bw) + inset, inset, std::trunc(bw), bh + 1)
                          : QRectF(2, std::trunc((n - 1 - s) * bh + inset), bw, bh);
            p.fillRect(sel, fill);
        }
        if (isRow())
            drawEmbossBorder(p, b);
        else
            drawEmbossVertBorder(p, b);
        if (isRow()) {
            for (int32_t i = 1; i < n; ++i) p.fillRect(QRectF(i * bw + 1, inset, 1, H - 1 - inset), borderColor());
            // The selected segment wears a closed frame one point inside the view's top and
            // bottom edges, drawn over the emboss and over the dividers it shares with its
            // neighbours, so no border line breaks it at a corner or along the bottom.
            if (selectionShown) {
                // Dividers stand at i * bw + 1. With bw = 24 and s = 1 the rectangle starts at 26,
                // so the frame's sides fall on 25 and 49, exactly over dividers 1 and 2. The first
                // segment has no divider on its left and keeps its own edge.
                const double leftX = s == 0 ? sel.x() : sel.x() - 1;
                const double rightX = sel.x() + sel.width() - 1;
                const double frameHeight = H - 2;
                p.fillRect(QRectF(leftX, 1, rightX + 1 - leftX, 1), fill);
                p.fillRect(QRectF(leftX, H - 2, rightX + 1 - leftX, 1), fill);
                p.fillRect(QRectF(leftX, 1, 1, frameHeight), fill);
                p.fillRect(QRectF(rightX, 1, 1, frameHeight), fill);
            }
        }
    } else {
        const float inset = segmentInset();
        // Drawn before the selection, so the fill lies over the border line.
        drawBorder(p, dirty);
        if (selectionShown) {
            const std::optional<QPainterPath>& firstEnd = isRow() ? leftEndPath_ : topEndPath_;
            const std::optional<QPainterPath>& lastEnd = isRow() ? rightEndPath_ : bottomEndPath_;
            // A single segment is both first and last; the first end's shape wins.
            if (s == 0 && firstEnd)
                p.fillPath(*firstEnd, fill);
            else if (s == n - 1 && lastEnd)
                p.fillPath(*lastEnd, fill);
            else
                p.fillRect(selectedRect(s, bw, bh, inset), fill);
        }
        // Dividers go over the fill, so they stay visible beside the selected segment.
        if (isRow())
            for (int32_t i = 1; i < n; ++i) p.fillRect(QRectF(i * bw, inset, 1, H - inset), borderColor());
    }
    const float inset = viewStyle() == 1 ? 2.0f : segmentInset();
    for (int32_t i = 0; i < n; ++i) {
        // The icon list may be shorter than the titles; segments past its end show their titles.
        const uint32_t icon = (iconTypes_ && i < int32_t(iconTypes_->size())) ? (*iconTypes_)[size_t(i)] : 0;
        if (icon != 0) {
            viewMgr().drawIcon(p, static_cast<int32_t>(icon), QPointF(std::trunc(i * bw + bw / 2 - 6), 2), this,
                               detail1Color());
            continue;
        }
        const QString& title = items_[i];
        const float tw = zvTextWidth(*this, title);
        // A title wider than its segment is drawn narrowed to the segment, not over its dividers.
        const float room = bw - 4;
        if (isRow() && room > 0 && tw > room) {
            p.save();
            // Moving before scaling keeps the segment's left edge in place, and the title is then
            // drawn from x = 0. With bw = 40 the room is 36, so a title 48 wide is scaled by 0.75,
            // in width only. The painter is restored afterwards so that later titles are not
            // squeezed.
            p.translate(std::trunc(i * bw + 3), 0);
            p.scale(double(room) / double(tw), 1.0);
            drawString(p, title, QPointF(0, viewStyle() == 1 ? 3 : 1), i == s);
            p.restore();
            continue;
        }
        QPointF at;
        if (isRow())
            at = QPointF(std::trunc(i * bw + 2 + (bw - tw) / 2), viewStyle() == 1 ? 3 : 1);
        else if (viewStyle() == 1)
            at = QPointF(std::trunc((bw - tw) / 2) + 1, std::trunc((n - 1 - i) * bh + inset));
        else
            at = QPointF(std::trunc((bw - tw) / 2) + 2, H + 1 - (i + 1) * bh);
        drawString(p, title, at, i == s);
    }
}

} // namespace ostrel_views
