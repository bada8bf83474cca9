/*
 * Shows and edits a grid in which each step holds one 32-bit word and bit k of it is the cell in
 * row k. Words pushed in by tag and cells changed with the mouse both end in setIntStepValueAt,
 * which stores the word and repaints the cells that differ; the mouse path also reports the new
 * word to the delegate. Drawing and hit testing share the cell sizes computed by the base row, so
 * drawRect and mouseDown bring these up to date first. A mouse gesture keeps its sense, painting
 * or erasing, from the press until the release.
 */
#include "views/steps/ZVMatrixRow.h"

#include "views/ZVColor.h"
#include "views/steps/ZVStepLog.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_views {

ZVMatrixRow::ZVMatrixRow(const QRectF& frame, QWidget* parent) : ZVRow(frame, parent)
{
    drawVertStripes_ = false;
    setBorderStyle(0);
    redrawOnSetCurrStep_ = true;
    needViewScalarsRecalc_ = true;
    startStep_ = 0;
    endStep_ = 15;
    colRects_.assign(1, QRectF());
    // intStepValueAt checks a step against numCols_ alone, so this vector must hold at least
    // numCols_ words.
    intStepValues_.assign(static_cast<size_t>(numCols_), 0);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("SeqMauveClr")));
    numColsPerStripe_ = 4;
    ledColor_ = zvColorHsb(0.9, 0.5, 1.0);
    ledOffColor_ = zvColorHsb(0.9, 0.5, 0.65);
    ledDrkColor_ = zvColorHsb(0.9, 0.5, 0.3);
    ledMrkColor_ = zvColorHsb(0.9, 0.5, 0.3);
    ledGrayColor_ = zvColorHsb(0, 0, 0.65);
}

// ---- bits ----

uint32_t ZVMatrixRow::intStepValueAt(int32_t step) const
{
    if (step < 0 || step >= numCols_) return 0;
    return intStepValues_[static_cast<size_t>(step)];
}

void ZVMatrixRow::setIntStepValueAt(uint32_t bits, int32_t step)
{
    if (step < 0) return;
    if (step >= numCols_) {
        if (step >= kMaxSteps) {
            zvStepError("ZVSliderRow2.setStepValue, index too big: %d\n", step);
            return;
        }
        const int32_t n = numCols_;
        // Growth goes in sixteens. From 16 columns, step 40 gives 16 + 16 + (23 / 16) * 16 = 48.
        // Step 48 also gives 48, which is one short, so the call below grows the row once more, to
        // 64. setNumColsNumRows cuts the result to 512, which still holds the highest accepted
        // step, 511.
        const int32_t grown = n + 16 + ((std::max(n + 16, step) - n - 1) / 16) * 16;
        setNumColsNumRows(grown, numRows_);
        // A row that could not grow (no rows to lay out) stops here instead of asking again.
        if (numCols_ <= n) return;
        setIntStepValueAt(bits, step);
        return;
    }
    uint32_t& stored = intStepValues_[static_cast<size_t>(step)];
    if (stored == bits) return;
    // Only the cells whose bit changed are drawn again (a batch of words moves a few notes).
    const uint32_t changed = stored ^ bits;
    stored = bits;
    // The kMaxRows bound keeps the shift below the width of the word. Going from 5 to 6 leaves
    // changed at 3, so rows 0 and 1 are repainted and row 2 is not.
    for (int32_t k = 0; k < numRows_ && k < kMaxRows; ++k)
        if ((changed & (1u << k)) != 0) setNeedsDisplayInRect(getRectForColRow(step, k));
}

// Returns the bit in its place rather than 0 or 1: a set cell in row 3 gives 8. Callers should
// compare the result with 0.
uint32_t ZVMatrixRow::intStepValueAtColRow(int32_t step, int32_t row) const
{
    if (row < 0 || row >= kMaxRows) return 0;
    return intStepValueAt(step) & (1u << row);
}

void ZVMatrixRow::setIntStepValueColRow(int32_t step, int32_t row, uint32_t value)
{
    if (row < 0 || row >= kMaxRows) return;
    const uint32_t bit = 1u << row;
    // The row's bit is cleared and then filled from the lowest bit of value, so the other rows
    // keep theirs: a word of 5 with row 1 set becomes 7. An even value clears the cell.
    setIntStepValueAt(((value & 1u) << row) | (intStepValueAt(step) & ~bit), step);
}

void ZVMatrixRow::setNumColsNumRows(int32_t cols, int32_t rows)
{
    // Both limits are applied before the base stores the counts, because the shifts by row
    // elsewhere depend on at most 32 rows. A change of rows alone still renews the column
    // rectangles, since the base calls the overridden recalcViewScalars.
    rows = std::min(rows, kMaxRows);
    cols = std::min(cols, kMaxSteps);
    const int32_t oldCols = numCols_;
    ZVRow::setNumColsNumRows(cols, rows);
    if (numCols_ != oldCols) {
        setupColRects(numRows_);
        // The words grow but never shrink with the row. Those past a reduced column count read as
        // 0 while hidden and show again when the row grows back, unlike the skip flags, which the
        // base clears.
        if (static_cast<size_t>(numCols_) > intStepValues_.size()) intStepValues_.resize(static_cast<size_t>(numCols_), 0);
    }
}

void ZVMatrixRow::setSkipValueAt(int32_t value, int32_t step)
{
    ZVRow::setSkipValueAt(value, step);
    // The base repaints one column, and only if the flag changed; here the whole row is repainted
    // either way.
    update();
}

// ---- values by tag ----

void ZVMatrixRow::setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag)
{
    // The value is taken as a bit pattern, so -1 fills all 32 rows instead of meaning an empty
    // step.
    if (tag == this->tag())
        setIntStepValueAt(static_cast<uint32_t>(value), index);
    else
        ZVRow::setIntValueIndexForTag(value, index, tag);
}

void ZVMatrixRow::setObjectValueIndexForTag(const QVariant& value, int32_t index, int32_t tag)
{
    if (tag == mainLabelTag_)
        setMainLabel(value, index);
    else if (tag == altLabelTag_)
        setAltLabel(value, index);
    else if (tag == rowColorTag_)
        setRowColor(value, index);
}

// ---- labels and colours ----

void ZVMatrixRow::setListObject(std::unique_ptr<ZMArrayList>& list, const QVariant& object, int32_t row,
                                int32_t capacity)
{
    if (row < 0 || row >= kMaxRows) return;
    // The list is made when the first object is set. For rowColors_ this also switches drawRect
    // from one plain background to a fill row by row.
    if (!list) list = std::make_unique<ZMArrayList>(capacity);
    list->setObject(object, row);
}

void ZVMatrixRow::setMainLabel(const QVariant& label, int32_t row) { setListObject(mainLabels_, label, row, numRows_); }
void ZVMatrixRow::setAltLabel(const QVariant& label, int32_t row) { setListObject(altLabels_, label, row, numRows_); }
void ZVMatrixRow::setRowColor(const QVariant& color, int32_t row) { setListObject(rowColors_, color, row, numRows_); }

QString ZVMatrixRow::mainLabelAt(int32_t row) const
{
    return mainLabels_ && row >= 0 && row < kMaxRows ? mainLabels_->objectAtIndex(row).toString() : QString();
}

QColor ZVMatrixRow::rowColorAt(int32_t row) const
{
    if (!rowColors_ || row < 0 || row >= kMaxRows) return {};
    const QVariant v = rowColors_->objectAtIndex(row);
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}

void ZVMatrixRow::setBackgroundColor(const QColor& c)
{
    ZVView::setBackgroundColor(c);
    deriveDarkBackground();
}

void ZVMatrixRow::deriveDarkBackground()
{
    const QColor c = backgroundColor();
    if (c.isValid()) {
        // A grey has no hue and Qt reports it as -1, so the hue is raised to 0 before the new
        // colour is built. Only the brightness drops: 0.8 becomes 0.68.
        const QColor hsv = c.toHsv();
        darkBgColor_ = zvColorHsb(std::max(0.0, static_cast<double>(hsv.hsvHueF())), hsv.hsvSaturationF(),
                                  0.85 * hsv.valueF());
    }
}

void ZVMatrixRow::setColor(const QColor& c)
{
    if (!c.isValid()) return;
    ledColor_ = c;
    const QColor hsv = c.toHsv();
    const double h = std::max(0.0, static_cast<double>(hsv.hsvHueF())), s = hsv.hsvSaturationF(), b = hsv.valueF();
    // The shades keep the hue and saturation and scale the brightness, so a full brightness of 1.0
    // gives 0.65, 0.5 and 0.2. They last until deriveLedColors runs with a valid main colour,
    // which replaces them.
    ledOffColor_ = zvColorHsb(h, s, 0.65 * b);
    ledMrkColor_ = zvColorHsb(h, s, 0.5 * b);
    ledDrkColor_ = zvColorHsb(h, s, 0.2 * b);
    update();
}

void ZVMatrixRow::setupStyles()
{
    applyStyleKeys({1, 2, 3, 4, 6, 7, 5});
    // Both derivations read the main and background colours, so they have to follow the applying
    // of the style keys.
    deriveLedColors();
    deriveDarkBackground();
    update();
}

// ---- geometry ----

void ZVMatrixRow::recalcViewScalars()
{
    ZVRow::recalcViewScalars();
    setupColRects(numRows_);
}

void ZVMatrixRow::setupColRects(int32_t count)
{
    if (count < 0) count = 0;
    // numColRects_ has to follow the row count, because drawMatrixSetBits paints no more rows than
    // it says.
    if (static_cast<uint32_t>(count) != numColRects_) {
        colRects_.assign(static_cast<size_t>(count), QRectF());
        numColRects_ = static_cast<uint32_t>(count);
    }
    for (QRectF& r : colRects_) r = QRectF(0, 0, cellWidth_ - 3, cellHeight_ - 3);
}

QRectF ZVMatrixRow::getRectForCol(int32_t step) const { return columnRect(step, bounds().height()); }

QRectF ZVMatrixRow::getRectForColRow(int32_t step, int32_t row) const
{
    // The extra point takes in the grid lines on the far sides of the cell: with cells 24 wide,
    // step 2 covers 48 to 73.
    return QRectF(static_cast<double>(step) * cellWidth_, static_cast<double>(row) * cellHeight_, cellWidth_ + 1,
                  cellHeight_ + 1);
}

// ---- drawing ----

void ZVMatrixRow::drawRect(QPainter& p, const QRectF& dirty)
{
    // The layers go from back to front: background, border, grid lines, set cells, labels. A fill
    // moved further down would cover what was drawn before it.
    ensureViewScalars();
    const QRectF b = bounds();
    if (rowColors_) {
        // Rows of whole points may leave a strip above the last one.
        p.fillRect(dirty, backgroundColor());
        for (int32_t k = 0; k < numRows_; ++k) {
            const QVariant v = rowColors_->objectAtIndex(k);
            const QColor c = v.canConvert<QColor>() ? v.value<QColor>() : QColor();
            p.fillRect(QRectF(0, static_cast<double>(k) * cellHeight_, b.width(), cellHeight_),
                       c.isValid() ? c : backgroundColor());
        }
    } else if (drawVertStripes_) {
        drawVertStripes(p, dirty, background2Color().isValid() ? background2Color() : backgroundColor(),
                        backgroundColor());
    } else {
        p.fillRect(dirty, backgroundColor());
    }
    drawBorder(p, dirty);
    // Grid: row lines in the background colour, step lines alternating by groups of four.
    for (int32_t k = 1; k < numRows_; ++k)
        p.fillRect(QRectF(1, static_cast<double>(k) * cellHeight_, ctlWidth_ - 2, 1), backgroundColor());
    for (int32_t k = 1; k < numCols_; ++k)
        p.fillRect(QRectF(static_cast<double>(k) * cellWidth_, 1, 1, ctlHeight_),
                   (k & 4) != 0 ? detail2Color() : detail1Color());
    for (int32_t i = 0; i < numCols_; ++i) drawMatrixSetBits(p, i, dirty);
    if (labelMode_ != 0) {
        // Mode 1 takes the main labels and any other mode except 0 takes the alternative ones.
        // Rows without a label are skipped.
        const ZMArrayList* labels = labelMode_ == 1 ? mainLabels_.get() : altLabels_.get();
        if (labels) {
            const ZVFontAttrs& attrs = viewMgr().getFontAttrs(QStringLiteral("SuperWhite"));
            for (int32_t k = 0; k < numRows_; ++k) {
                const QVariant v = labels->objectAtIndex(k);
                if (!v.isValid()) continue;
                const QPointF at(4, static_cast<double>(k) * cellHeight_ + 1);
                if (kestrinScale_)
                    drawText(p, v.toString(), at, QFont(), Qt::black);
                else
                    drawString(p, v.toString(), at, attrs);
            }
        }
    }
}

void ZVMatrixRow::drawMatrixSetBits(QPainter& p, int32_t step, const QRectF& r)
{
    if (!getRectForCol(step).intersects(r)) return;
    const uint32_t bits = intStepValueAt(step);
    if (bits == 0) return;
    if (numColRects_ < static_cast<uint32_t>(numRows_))
        std::printf("ERR ZVMatrixRow, not enough col rects to draw matrix set bits!\n");
    // The order of the tests sets the priority: a step that is skipped or outside the active range
    // is grey even while it is the current one.
    const QColor& color = stepInActiveZone(step) == 0 ? ledGrayColor_ : step == currStep_ ? ledColor_ : ledOffColor_;
    const int32_t rows = std::min<int32_t>(numRows_, static_cast<int32_t>(numColRects_));
    for (int32_t k = 0; k < rows; ++k) {
        if ((bits & (1u << k)) == 0) continue;
        // The inset keeps the grid visible: a cell 24 wide is filled from 2 to 23, clear of the
        // lines at 0 and 24.
        p.fillRect(QRectF(static_cast<double>(step) * cellWidth_ + 2, static_cast<double>(k) * cellHeight_ + 2,
                          cellWidth_ - 3, cellHeight_ - 3),
                   color);
    }
}

// ---- mouse ----

void ZVMatrixRow::mouseDown(const ZVMouseEvent& e)
{
    if (mouseable() == 0) return;
    ensureViewScalars();
    lastColNum_ = columnAt(e.location.x());
    if (isContextualMenuEvent(e)) {
        rightMouseDown(e);
        return;
    }
    trackMouseForMatrix(e);
}

void ZVMatrixRow::mouseDragged(const ZVMouseEvent& e)
{
    if (isContextualMenuEvent(e)) return;
    trackMouseForMatrix(e);
}

void ZVMatrixRow::mouseUp(const ZVMouseEvent& e)
{
    // Playback is stopped before the menu test, so a step started by mouseDown or a drag does not
    // go on sounding when the release counts as a menu event.
    if (playStep_) {
        playStep_ = false;
        if (delegate()) delegate()->stopStepPlay();
    }
    if (isContextualMenuEvent(e)) return;
    currColIndex_ = -1;
    currRowIndex_ = -1;
    bitSetMode_ = 0;
}

void ZVMatrixRow::trackMouseForMatrix(const ZVMouseEvent& e)
{
    if (mouseable() == 0) return;
    const double x = e.location.x(), y = e.location.y();
    if (y >= ctlHeight_ || cellHeightInv_ <= 0 || cellWidthInv_ <= 0) return;
    // Truncation goes towards zero, so a point less than one cell below 0 on either axis still
    // lands in row or step 0.
    const int32_t row = zvTruncIndex(y * cellHeightInv_);
    const int32_t step = zvTruncIndex(x * cellWidthInv_);
    if (row < 0 || row >= numRows_ || step < 0 || step >= numCols_) return;
    // Shift with option plays the step and returns before the bits are touched. The flag set here
    // is what makes mouseUp stop it.
    if (shiftHeld(e) && optionHeld(e)) {
        playStep_ = true;
        if (delegate()) delegate()->playStep(step);
        return;
    }
    // Moves inside the same cell end here; otherwise every small movement would report the step
    // again. mouseUp resets both indexes to -1, so a second click on the cell counts.
    if (step == currColIndex_ && row == currRowIndex_) return;
    currColIndex_ = step;
    currRowIndex_ = row;
    // The first cell decides for the whole drag: a set cell starts erasing (2), an empty one
    // starts painting (1).
    if (bitSetMode_ == 0) bitSetMode_ = intStepValueAtColRow(step, row) != 0 ? 2 : 1;
    // In mono mode a painted cell replaces the step's others: a word of 5 painted in row 1 ends as
    // 2, not 7. Erasing leaves the other rows alone.
    if (bitSetMode_ == 1 && monoMode_ != 0) setIntStepValueAt(0, step);
    setIntStepValueColRow(step, row, bitSetMode_ == 1 ? 1 : 0);
    setNeedsDisplayInRect(getRectForColRow(step, row));
    // The delegate gets the step's whole word, not the cell, so a word with row 31 set arrives as
    // a negative number.
    if (delegate()) delegate()->viewChangedIndexIntValue(tag(), step, static_cast<int32_t>(intStepValueAt(step)), 0);
}

} // namespace ostrel_views
