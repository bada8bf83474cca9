// ZVRow: the base of the step rows a sequencer panel stacks: a strip of equal cells, one column a
// step, optionally divided into rows. It keeps what every row shares (step count and cell
// geometry, the active zone with wrap-around, skip flags, playing step, cursor, stripe pattern,
// the LED colour family, the tags its values arrive under) and reports a contextual-menu choice
// with the column under the click (the base opens the menu). It draws nothing itself; subclasses
// ask it for stripes.
//
// Paint events are handed to drawRect once for every rectangle of the dirty region, each clipped
// to itself, so a row repaints exactly the columns and thumbs it marked. Main thread only.
#pragma once

#include "views/ZVView.h"

#include <QColor>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel_views {

class ZVRow : public ZVView {
    Q_OBJECT

public:
    explicit ZVRow(const QRectF& frame, QWidget* parent = nullptr);

    // ---- geometry ----
    // Nothing when both counts are unchanged. A grown column count keeps the old skip flags and
    // clears the new ones (the array never shrinks). Recomputes the layout and redisplays.
    virtual void setNumColsNumRows(int32_t cols, int32_t rows);
    int32_t numCols() const { return numCols_; }
    int32_t numRows() const { return numRows_; }
    // The view's frame, marking the cell geometry for recomputation (size and origin come here too).
    void setFrame(const QRectF& frame) override;
    void setNeedViewScalarsRecalc(bool needs) { needViewScalarsRecalc_ = needs; }
    bool needViewScalarsRecalc() const { return needViewScalarsRecalc_; }
    // Cell geometry from the step count and the bounds (auto-resize widens, never narrows).
    virtual void recalcViewScalars();
    // 64 points below 16 steps, 32 for 16, 24 above; a fixed width of 0 or more wins.
    float cellWidthForSeqOfSize(int32_t steps) const;
    float naturalWidth() const { return cellWidthForSeqOfSize(numCols_) * static_cast<float>(numCols_); }
    void setFixedCellWidth(float width) { fixedCellWidth_ = width; }
    float fixedCellWidth() const { return fixedCellWidth_; }
    bool autoResize() const { return autoResize_; }
    void setAutoResize(bool on) { autoResize_ = on; }
    float cellWidth() const { return cellWidth_; }
    float cellHeight() const { return cellHeight_; }
    float ctlWidth() const { return ctlWidth_; }
    float ctlHeight() const { return ctlHeight_; }
    float valueLabelHeight() const { return valueLabelHeight_; }
    // The column under x (x / cellWidth truncated), -1 outside the steps; a row narrower than one
    // point per step has no columns.
    int32_t columnAt(double x) const;
    // (step × cellWidth, 0, cellWidth, height).
    QRectF columnRect(int32_t step, double height) const;

    // ---- steps ----
    int32_t startStep() const { return startStep_; }
    int32_t endStep() const { return endStep_; }
    int32_t currStep() const { return currStep_; }
    int32_t cursor() const { return cursor_; }
    int32_t stripePattern() const { return stripePattern_; }
    // Store and redisplay the whole view, only when the value changes; no clamping.
    void setStartStep(int32_t step);
    void setEndStep(int32_t step);
    // Stores the playing step; with redrawOnSetCurrStep marks the old and the new step.
    virtual void setCurrStep(int32_t step);
    void setCursor(int32_t step);
    void setStripePattern(int32_t pattern);
    // Marks the two steps' columns (subclasses mark less).
    virtual void setNeedsRedrawForPrevStep(int32_t prev, int32_t next);
    bool redrawOnSetCurrStep() const { return redrawOnSetCurrStep_; }
    void setRedrawOnSetCurrStep(bool on) { redrawOnSetCurrStep_ = on; }
    // 0 outside the row.
    int32_t skipValueAt(int32_t step) const;
    // Ignored outside the row; a changed flag marks the step's column.
    virtual void setSkipValueAt(int32_t value, int32_t step);
    // 1 when the sequence plays the step: inside the zone (wrapping when start > end), not skipped.
    int32_t stepInActiveZone(int32_t step) const;

    // ---- tags and values ----
    int32_t startStepTag() const { return startStepTag_; }
    int32_t endStepTag() const { return endStepTag_; }
    int32_t skipStepTag() const { return skipStepTag_; }
    int32_t currStepTag() const { return currStepTag_; }
    int32_t cursorTag() const { return cursorTag_; }
    int32_t stripePatternTag() const { return stripePatternTag_; }
    void setStartStepTag(int32_t t) { startStepTag_ = t; }
    void setEndStepTag(int32_t t) { endStepTag_ = t; }
    void setSkipStepTag(int32_t t) { skipStepTag_ = t; }
    void setCurrStepTag(int32_t t) { currStepTag_ = t; }
    void setCursorTag(int32_t t) { cursorTag_ = t; }
    void setStripePatternTag(int32_t t) { stripePatternTag_ = t; }
    int32_t getNumTags() const override { return 7; }
    int32_t getTagAtIndex(int32_t index) const override;
    // Start, end, current step, cursor, stripe pattern, first match in that order.
    void setIntValueForTag(int32_t value, int32_t tag) override;
    // Skip flags by step under the skip tag.
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;
    void setFloatValueIndexForTag(float /*value*/, int32_t /*index*/, int32_t /*tag*/) override {}

    // ---- drawing support ----
    void setDrawMode(int32_t mode);
    int32_t drawMode() const { return drawMode_; }
    void setNumColsPerStripe(int32_t n) { numColsPerStripe_ = n; }
    void setDrawVertStripes(bool on) { drawVertStripes_ = on; }
    bool drawsVertStripes() const { return drawVertStripes_; }
    // The pattern's two stripe widths in columns; none for a pattern outside 0 to 10.
    static std::optional<std::pair<int32_t, int32_t>> stripeWidths(int32_t pattern);
    // The stripes (A first, from x = 0) that meet the rectangle, each cut to it.
    void drawVertStripes(QPainter& p, const QRectF& rect, const QColor& a, const QColor& b) const;
    // The stripe rectangles and their colour (0 A, 1 B) over the used width, uncut.
    std::vector<std::pair<QRectF, int>> stripeRects() const;
    virtual void showValueLabels(int32_t show) { showValueLabels_ = show; }
    int32_t valueLabelsShown() const { return showValueLabels_; }
    void setStripeColor(const QColor& c) { stripeColor_ = c; }
    const QColor& stripeColor() const { return stripeColor_; }
    void setLedOffColor(const QColor& c) { ledOffColor_ = c; }
    // The main colour and the LED family derived from it.
    void setMainColor(const QColor& c) override;
    const QColor& ledColor() const { return ledColor_; }
    const QColor& ledOffColor() const { return ledOffColor_; }
    const QColor& ledMrkColor() const { return ledMrkColor_; }
    const QColor& ledDrkColor() const { return ledDrkColor_; }
    const QColor& ledGrayColor() const { return ledGrayColor_; }
    virtual void setLabelDisplayMode(int32_t /*mode*/) {}
    int32_t labelDisplayMode() const { return labelDisplayMode_; }
    QColor gutterColorForCol(int32_t col) const;

    // ---- mouse ----
    int32_t lastColNum() const { return lastColNum_; }
    // A contextual-menu item was chosen: reports it with the column under the click as index.
    void menuItem(const ZVMenuChoice& item) override;

    // Draws the rectangles as a paint event of that region would (benchmarks, pictures).
    void renderRectsInto(QPainter& p, const std::vector<QRectF>& rects);

protected:
    static bool controlHeld(const ZVMouseEvent& e);
    static bool optionHeld(const ZVMouseEvent& e);
    static bool shiftHeld(const ZVMouseEvent& e);
    // Stores the column under the click and opens the contextual menu.
    void rightMouseDown(const ZVMouseEvent& e) override;
    // Opens the view's contextual menu through the base (a choice comes back to menuItem); the
    // open flag is down again once the menu has closed, chosen or not.
    void openContextualMenu(const ZVMouseEvent& e);
    // Recomputes the layout when it is marked or the bounds changed since.
    void ensureViewScalars();
    // Derives the LED colours from the main colour.
    void deriveLedColors();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    float ctlHeight_ = 0;
    float ctlWidth_ = 0;
    float valueLabelHeight_ = 0;
    int32_t numCols_ = 16;
    int32_t numRows_ = 1;
    float cellHeight_ = 0;
    float cellWidth_ = 0;
    float fixedCellWidth_ = -1.0f;
    float cellHeightInv_ = 0;
    float cellWidthInv_ = 0;
    int32_t drawMode_ = 0;
    QColor stripeColor_;
    QColor ledColor_, ledOffColor_, ledMrkColor_, ledDrkColor_, ledGrayColor_;
    int32_t startStep_ = 0;
    int32_t endStep_ = 15;
    int32_t currStep_ = 0;
    int32_t cursor_ = 0;
    int32_t stripePattern_ = 3;
    bool drawVertStripes_ = false;
    int32_t numColsPerStripe_ = 4;
    int32_t showValueLabels_ = 1;
    int32_t labelDisplayMode_ = 0;
    int32_t dragMode_ = 0;
    int32_t startStepTag_ = 0, endStepTag_ = 0, skipStepTag_ = 0, currStepTag_ = 0, cursorTag_ = 0,
            stripePatternTag_ = 0;
    std::vector<int32_t> skipValues_;
    bool autoResize_ = true;
    bool redrawOnSetCurrStep_ = false;
    bool needViewScalarsRecalc_ = true;
    bool playStep_ = false;
    int32_t lastColNum_ = 0;

private:
    QSizeF laidOutSize_;
};

// x truncated toward zero as an int32, or -1 when it does not fit (NaN, infinities, far away).
int32_t zvTruncIndex(double x);

} // namespace ostrel_views
