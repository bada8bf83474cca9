/*
 * Provides what step rows share: cell geometry, the start, end, current and skipped steps,
 * stripes, the context menu and painting with y pointing up. Controllers push values in by tag,
 * and the setters store them and ask for a repaint. Changes of size only raise a flag, so code
 * that draws or hit-tests calls ensureViewScalars before it uses the cell sizes. A menu click
 * stores its column first, and menuItem later reports the choice for that column.
 */
#include "views/steps/ZVRow.h"

#include "views/ZVColor.h"
#include "views/ZVMenu.h"
#include "views/steps/ZVStepLog.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace ostrel_views {

int32_t zvTruncIndex(double x)
{
    // The negated range test also catches NaN, and it comes before the cast because converting a
    // double outside the int range is undefined. Truncation goes towards zero, so -0.5 gives 0 and
    // not -1.
    if (!(x > -2147483648.0 && x < 2147483647.0)) return -1;
    return static_cast<int32_t>(x);
}

ZVRow::ZVRow(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    stripeColor_ = viewMgr().getColor(QStringLiteral("Gray7Clr"));
    skipValues_.assign(16, 0);
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("SuperGray8")));
    laidOutSize_ = QSizeF(-1, -1);
}

// ---- geometry ----

void ZVRow::setNumColsNumRows(int32_t cols, int32_t rows)
{
    if (cols == numCols_ && rows == numRows_) return;
    if (cols < 0) cols = 0;
    if (rows < 0) rows = 0;
    // The flags grow with the columns and never shrink, so any step below numCols_ can be indexed
    // without looking at the vector's size.
    if (static_cast<size_t>(cols) > skipValues_.size()) skipValues_.resize(static_cast<size_t>(cols), 0);
    // Flags beyond a shrunk count are cleared, so that growing back starts them unskipped.
    for (size_t i = static_cast<size_t>(cols); i < skipValues_.size(); ++i) skipValues_[i] = 0;
    numCols_ = cols;
    numRows_ = rows;
    // The call is virtual, so once construction is over a subclass renews its own geometry here
    // too.
    recalcViewScalars();
    update();
}

void ZVRow::setFrame(const QRectF& frame)
{
    ZVView::setFrame(frame);
    needViewScalarsRecalc_ = true;
}

void ZVRow::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    needViewScalarsRecalc_ = true;
}

float ZVRow::cellWidthForSeqOfSize(int32_t steps) const
{
    // A fixed width of 0 counts as set; a negative one leaves the choice to the number of steps.
    // Thus 8 and 16 steps both make 512 points, and 32 steps make 768.
    if (fixedCellWidth_ >= 0.0f) return fixedCellWidth_;
    if (steps < 16) return 64.0f;
    if (steps == 16) return 32.0f;
    return 24.0f;
}

void ZVRow::recalcViewScalars()
{
    // Without columns or rows there is nothing to divide by. The old scalars stay and the flag is
    // not lowered, so a marked row tries again at the next call.
    if (numCols_ == 0 || numRows_ == 0) return;
    if (autoResize_) {
        cellWidth_ = cellWidthForSeqOfSize(numCols_);
        ctlWidth_ = static_cast<float>(numCols_) * cellWidth_;
        const QRectF f = frame();
        // The frame is widened to hold the columns but not narrowed when they need less.
        if (f.width() < ctlWidth_) ZVView::setFrameSize(QSizeF(ctlWidth_, f.height()));
    } else {
        ctlWidth_ = static_cast<float>(bounds().width());
        // Whole-point columns leave a remainder at the right: 500 points for 16 steps give columns
        // of 31, with 4 points over.
        cellWidth_ = std::trunc(ctlWidth_ / static_cast<float>(numCols_));
    }
    ctlHeight_ = static_cast<float>(bounds().height());
    // A row narrower than one point a step (or a fixed width of 0) has no columns to hit.
    cellWidthInv_ = cellWidth_ > 0.0f ? 1.0f / cellWidth_ : 0.0f;
    cellHeight_ = std::trunc(ctlHeight_ / static_cast<float>(numRows_));
    cellHeightInv_ = cellHeight_ > 0.0f ? 1.0f / cellHeight_ : 0.0f;
    // Lowered after the work above, since setFrameSize can lead to a resizeEvent that raises the
    // flag again.
    needViewScalarsRecalc_ = false;
    laidOutSize_ = bounds().size();
}

void ZVRow::ensureViewScalars()
{
    if (needViewScalarsRecalc_ || bounds().size() != laidOutSize_) recalcViewScalars();
}

int32_t ZVRow::columnAt(double x) const
{
    if (cellWidth_ <= 0.0f) return -1;
    const int32_t col = zvTruncIndex(x / static_cast<double>(cellWidth_));
    // Points in the leftover strip at the right give a column past the last one and are turned
    // into -1.
    if (col < 0 || col >= numCols_) return -1;
    return col;
}

QRectF ZVRow::columnRect(int32_t step, double height) const
{
    return QRectF(static_cast<double>(step) * cellWidth_, 0, cellWidth_, height);
}

// ---- steps ----

void ZVRow::setStartStep(int32_t step)
{
    if (step == startStep_) return;
    startStep_ = step;
    update();
}

void ZVRow::setEndStep(int32_t step)
{
    if (step == endStep_) return;
    endStep_ = step;
    update();
}

void ZVRow::setCurrStep(int32_t step)
{
    if (step == currStep_) return;
    const int32_t prev = currStep_;
    currStep_ = step;
    // Only the columns left and entered are repainted, which keeps a running sequence cheap. With
    // the switch off the step is still stored.
    if (redrawOnSetCurrStep_) setNeedsRedrawForPrevStep(prev, step);
}

void ZVRow::setCursor(int32_t step)
{
    cursor_ = step;
    update();
}

void ZVRow::setStripePattern(int32_t pattern)
{
    stripePattern_ = pattern;
    update();
}

void ZVRow::setNeedsRedrawForPrevStep(int32_t prev, int32_t next)
{
    const double h = bounds().height();
    setNeedsDisplayInRect(columnRect(prev, h));
    setNeedsDisplayInRect(columnRect(next, h));
}

int32_t ZVRow::skipValueAt(int32_t step) const
{
    if (step < 0 || step >= numCols_) return 0;
    return skipValues_[static_cast<size_t>(step)];
}

void ZVRow::setSkipValueAt(int32_t value, int32_t step)
{
    if (step < 0 || step >= numCols_) return;
    int32_t& flag = skipValues_[static_cast<size_t>(step)];
    if (flag == value) return;
    flag = value;
    // Relies on cellWidth_ and ctlHeight_ from the last recalculation.
    setNeedsDisplayInRect(columnRect(step, ctlHeight_));
}

int32_t ZVRow::stepInActiveZone(int32_t step) const
{
    // Only a flag of exactly 1 takes a step out; it does so even inside the range.
    if (skipValueAt(step) == 1) return 0;
    if (startStep_ < endStep_) return startStep_ <= step && step <= endStep_ ? 1 : 0;
    if (startStep_ == endStep_) return step == startStep_ ? 1 : 0;
    // A start after the end wraps around: with 16 steps, start 12 and end 3, steps 12 to 15 and 0
    // to 3 are active.
    return (step >= 0 && step <= endStep_) || (step >= startStep_ && step < numCols_) ? 1 : 0;
}

// ---- tags and values ----

int32_t ZVRow::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return startStepTag_;
    case 2: return endStepTag_;
    case 3: return skipStepTag_;
    case 4: return currStepTag_;
    case 5: return cursorTag_;
    case 6: return stripePatternTag_;
    default: return 0;
    }
}

void ZVRow::setIntValueForTag(int32_t value, int32_t tag)
{
    // The first matching tag takes the value, so parameters that share a tag do not all receive
    // it. Skip flags need an index and come through setIntValueIndexForTag.
    if (tag == startStepTag_)
        setStartStep(value);
    else if (tag == endStepTag_)
        setEndStep(value);
    else if (tag == currStepTag_)
        setCurrStep(value);
    else if (tag == cursorTag_)
        setCursor(value);
    else if (tag == stripePatternTag_)
        setStripePattern(value);
}

void ZVRow::setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag)
{
    if (tag == skipStepTag_) setSkipValueAt(value, index);
}

// ---- drawing support ----

void ZVRow::setDrawMode(int32_t mode)
{
    drawMode_ = mode;
    update();
}

std::optional<std::pair<int32_t, int32_t>> ZVRow::stripeWidths(int32_t pattern)
{
    static constexpr std::pair<int32_t, int32_t> kWidths[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {2, 3},
                                                              {3, 4}, {4, 5}, {3, 2}, {4, 3}, {5, 4}};
    if (pattern < 0 || pattern > 10) return std::nullopt;
    return kWidths[pattern];
}

std::vector<std::pair<QRectF, int>> ZVRow::stripeRects() const
{
    std::vector<std::pair<QRectF, int>> out;
    const double used = static_cast<double>(numCols_) * cellWidth_;
    const double h = ctlHeight_;
    // Besides sparing empty rows, this ensures a positive cell width, without which the loop below
    // would never advance.
    if (used <= 0.0) return out;
    if (const auto widths = stripeWidths(stripePattern_)) {
        const double wa = widths->first * static_cast<double>(cellWidth_);
        const double wb = widths->second * static_cast<double>(cellWidth_);
        double x = 0;
        int colour = 0;
        while (x < used) {
            // The last stripe is cut at the end of the columns. Pattern 5 with 16 columns of 20
            // points alternates 40 and 60 up to 300, then ends with a stripe of 20.
            const double w = std::min(colour == 0 ? wa : wb, used - x);
            out.emplace_back(QRectF(x, 0, w, h), colour);
            x += w;
            colour ^= 1;
        }
        return out;
    }
    // An unknown pattern: 100-point stripes, one for every four columns, the rest in the next colour.
    double x = 0;
    int colour = 0;
    for (int32_t i = 0; i < numCols_ / 4; ++i) {
        out.emplace_back(QRectF(x, 0, 100, h), colour);
        x += 100;
        colour ^= 1;
    }
    // With 16 columns of 32 points, four stripes reach 400 and this one fills 400 to 512 in the
    // first colour.
    if (x < used) out.emplace_back(QRectF(x, 0, used - x, h), colour);
    return out;
}

void ZVRow::drawVertStripes(QPainter& p, const QRectF& rect, const QColor& a, const QColor& b) const
{
    for (const auto& [stripe, colour] : stripeRects()) {
        const QRectF r = stripe.intersected(rect);
        if (r.isEmpty()) continue;
        p.fillRect(r, colour == 0 ? a : b);
    }
}

void ZVRow::setMainColor(const QColor& c)
{
    ZVView::setMainColor(c);
    deriveLedColors();
    update();
}

void ZVRow::deriveLedColors()
{
    const QColor main = mainColor();
    // An invalid main colour leaves the earlier shades in place, including those a subclass has
    // set itself.
    if (!main.isValid()) return;
    const QColor hsv = main.toHsv();
    // Qt gives a hue of -1 for greys; it is raised to 0 to stay in range.
    const double h = std::max(0.0, static_cast<double>(hsv.hsvHueF()));
    const double s = hsv.hsvSaturationF(), b = hsv.valueF();
    ledColor_ = main;
    ledOffColor_ = zvColorHsb(h, 0.75 * s, 0.5 * b);
    ledMrkColor_ = zvColorHsb(h, s, 0.4 * b);
    ledDrkColor_ = zvColorHsb(h, s, 0.2 * b);
    ledGrayColor_ = zvColorHsb(0, 0, 0.5);
}

QColor ZVRow::gutterColorForCol(int32_t /*col*/) const { return zvColorHsb(0.9, 0, 0.29); }

// ---- mouse ----

bool ZVRow::controlHeld(const ZVMouseEvent& e) { return (e.modifierFlags & kZVModControl) != 0; }
bool ZVRow::optionHeld(const ZVMouseEvent& e) { return (e.modifierFlags & kZVModOption) != 0; }
bool ZVRow::shiftHeld(const ZVMouseEvent& e) { return (e.modifierFlags & kZVModShift) != 0; }

void ZVRow::rightMouseDown(const ZVMouseEvent& e)
{
    ensureViewScalars();
    // Must be set before the menu opens, because menuItem reports it. Unlike columnAt, this does
    // not check the upper end, so a click right of the last column gives a number past it.
    lastColNum_ = cellWidth_ > 0.0f ? zvTruncIndex(e.location.x() / static_cast<double>(cellWidth_)) : -1;
    zvStepDebug("ZVRow set lastColNum: %d\n", lastColNum_);
    openContextualMenu(e);
}

void ZVRow::openContextualMenu(const ZVMouseEvent& e)
{
    ZVView::rightMouseDown(e);
    // The menu is modal: whatever became of it, it is closed now (the release of the right
    // button goes to rightMouseUp, which would not lower the flag).
    setCtxMenuOpen(false);
}

void ZVRow::menuItem(const ZVMenuChoice& item)
{
    setCtxMenuOpen(false);
    // The shared pointer keeps the menu alive while its key is read for the delegate.
    const std::shared_ptr<ZVMenu> menu = contextualMenu();
    if (delegate())
        delegate()->viewChangedContextualMenu(paramTagForCtxMenu(), lastColNum_, menu ? menu->menuKey() : QString(),
                                              item.tag);
}

// ---- painting ----

void ZVRow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Turns the axis over so that drawRect can count y from the bottom: in a view 100 high, y = 10
    // lands 90 points below the top.
    painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, height()));
    // Each exposed rectangle is painted on its own, and save and restore keep its clip from
    // narrowing the next one.
    for (const QRect& qtRect : event->region()) {
        const QRectF r = rectFromQt(QRectF(qtRect));
        painter.save();
        painter.setClipRect(r);
        drawRect(painter, r);
        painter.restore();
    }
}

void ZVRow::renderRectsInto(QPainter& p, const std::vector<QRectF>& rects)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Combined with the transform already on the painter, so the row appears where the caller has
    // placed it; paintEvent replaces the transform instead. The outer save and restore give the
    // painter back unchanged.
    p.setWorldTransform(QTransform(1, 0, 0, -1, 0, height()), true);
    for (const QRectF& r : rects) {
        p.save();
        p.setClipRect(r);
        drawRect(p, r);
        p.restore();
    }
    p.restore();
}

} // namespace ostrel_views
