/*
 * Shows one vertical slider per step and lets the mouse set its value. Values, previous values and
 * curve values sit in three parallel arrays; accessors check the step against numCols_, not the
 * array size, because the arrays may be longer. recalcViewScalars turns the view's height into the
 * thumb's travel, thumbPosForValue maps a value onto it for drawing, and trackSlider does the
 * reverse for the mouse, so a change to one mapping needs the same change in the other. Values
 * pushed in by tag are stored and marked for redraw, while a mouse change also goes to the
 * delegate.
 */
#include "views/steps/ZVSliderRow2.h"

#include "base/NoteNames.h"
#include "views/ZVColor.h"
#include "views/steps/ZVStepLog.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

namespace {

QString sliderRowFormat(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf);
}

QString sliderRowInt(double value)
{
    const double r = std::round(value);
    // Written as a negated test so that NaN takes this branch too; casting NaN or a value outside
    // int32 would be undefined. Within range the integer route also turns a rounded -0.3 into 0
    // rather than -0.
    if (!(r > -2147483648.0 && r < 2147483647.0)) return sliderRowFormat("%.0f", r);
    return QString::number(static_cast<int32_t>(r));
}

} // namespace

ZVSliderRow2::ZVSliderRow2(const QRectF& frame, QWidget* parent) : ZVRow(frame, parent)
{
    // The arrays are filled here because this class's setNumColsNumRows cannot run while the base
    // constructor does, so nothing else has sized them yet.
    stepValues_.assign(static_cast<size_t>(numCols_), 0.0f);
    prevStepValues_.assign(static_cast<size_t>(numCols_), 0.0f);
    stepCurveValues_.assign(static_cast<size_t>(numCols_), 0.0f);
    showValueLabels_ = 1;
    redrawOnSetCurrStep_ = true;
    labelDisplayMode_ = 0;
    needViewScalarsRecalc_ = true;
    const QColor blue = viewMgr().getColor(QStringLiteral("SeqBlueClr")).toHsv();
    setDetail1Color(zvColorHsb(std::max(0.0, static_cast<double>(blue.hsvHueF())), blue.hsvSaturationF(),
                               std::min(1.0, static_cast<double>(blue.valueF()) + 0.2)));
    deriveLedColors();
}

// ---- step values ----

float ZVSliderRow2::stepValueAt(int32_t step) const
{
    if (step < 0 || step >= numCols_) return 0.0f;
    return stepValues_[static_cast<size_t>(step)];
}

float ZVSliderRow2::stepCurveValueAt(int32_t step) const
{
    if (step < 0 || step >= numCols_) return 0.0f;
    return stepCurveValues_[static_cast<size_t>(step)];
}

// Stores without telling the delegate, so a value coming in by tag is not sent back out. An equal
// value returns early and leaves the previous value intact.
void ZVSliderRow2::setStepValueAt(float value, int32_t step)
{
    if (step < 0 || step >= numCols_) return;
    float& stored = stepValues_[static_cast<size_t>(step)];
    if (stored == value) return;
    prevStepValues_[static_cast<size_t>(step)] = stored;
    stored = value;
    setSliderDirty(step, true);
}

void ZVSliderRow2::setStepCurveValueAt(float value, int32_t step)
{
    if (step < 0 || step >= numCols_) return;
    float& stored = stepCurveValues_[static_cast<size_t>(step)];
    if (stored == value) return;
    stored = value;
    setSliderDirty(step);
}

// The value before the latest change. Each new value in a drag overwrites it, so after a drag
// through several values it holds the last but one, not the one at the press.
float ZVSliderRow2::prevFloatValueAtIndex(int32_t step) const
{
    if (step < 0 || step >= numCols_) return 0.0f;
    return prevStepValues_[static_cast<size_t>(step)];
}

void ZVSliderRow2::setNumColsNumRows(int32_t cols, int32_t rows)
{
    // The arrays grow before the base call because that call recomputes and redisplays with the
    // new count. They never shrink, so going from 32 steps to 16 and back brings the old values of
    // steps 16 to 31 back.
    if (cols > static_cast<int32_t>(stepValues_.size())) {
        stepValues_.resize(static_cast<size_t>(cols), 0.0f);
        prevStepValues_.resize(static_cast<size_t>(cols), 0.0f);
        stepCurveValues_.resize(static_cast<size_t>(cols), 0.0f);
    }
    ZVRow::setNumColsNumRows(cols, rows);
}

// ---- range and settings ----

void ZVSliderRow2::setRangeMode(int32_t mode)
{
    // Also picks the rule set in ruleValues. A mode outside 0 to 10, such as 999, changes this
    // alone and keeps the current limits and quantizing.
    labelDisplayMode_ = mode;
    // Lowers the minimum by one to make room for an off position: mode 3 then runs 0 to 16 instead
    // of 1 to 16, and valueLabelText shows that 0 as "--".
    const float off = minLabelIsOff_ ? 1.0f : 0.0f;
    switch (mode) {
    case 0: minValue_ = -12 - off, maxValue_ = 12, quantize_ = 1; break;
    case 1: minValue_ = -24 - off, maxValue_ = 24, quantize_ = 1; break;
    case 2: minValue_ = -48, maxValue_ = 48, quantize_ = 1; break;
    case 3: minValue_ = 1 - off, maxValue_ = 16, quantize_ = 1; break;
    case 4: minValue_ = -1, maxValue_ = 1, quantize_ = 0; break;
    case 5: minValue_ = 0, maxValue_ = 1, quantize_ = 0; break;
    case 6: minValue_ = 1 - off, maxValue_ = 4, quantize_ = 1; break;
    case 7: minValue_ = 1 - off, maxValue_ = 8, quantize_ = 1; break;
    case 8: minValue_ = 1 - off, maxValue_ = 32, quantize_ = 1; break;
    case 9: minValue_ = 1 - off, maxValue_ = 64, quantize_ = 1; break;
    case 10: minValue_ = 0, maxValue_ = 127, quantize_ = 1; break;
    default: break;
    }
    needViewScalarsRecalc_ = true;
    update();
}

void ZVSliderRow2::setMinValue(float v)
{
    minValue_ = v;
    needViewScalarsRecalc_ = true;
    update();
}

void ZVSliderRow2::setMaxValue(float v)
{
    maxValue_ = v;
    needViewScalarsRecalc_ = true;
    update();
}

void ZVSliderRow2::setMinValueMaxValue(float min, float max, uint32_t quantize, bool needsDisplay)
{
    minValue_ = min;
    maxValue_ = max;
    quantize_ = static_cast<int32_t>(quantize);
    needViewScalarsRecalc_ = true;
    if (needsDisplay) update();
}

void ZVSliderRow2::setQuantizeMode(int32_t q)
{
    quantize_ = q;
    update();
}

void ZVSliderRow2::setLabelMode(int32_t mode)
{
    labelMode_ = mode;
    update();
}

void ZVSliderRow2::setBaseNoteNum(int32_t note)
{
    baseNoteNum_ = note;
    update();
}

void ZVSliderRow2::showValueLabels(int32_t show)
{
    showValueLabels_ = show;
    // Recomputed at once because the label strip moves the bottom of the track: it starts at 14
    // with labels and at 4 without.
    recalcViewScalars();
}

// ---- values by tag ----

void ZVSliderRow2::setIntValueForTag(int32_t value, int32_t tag)
{
    if (tag == rangeModeTag_)
        setRangeMode(value);
    else if (tag == labelModeTag_)
        setLabelMode(value);
    else if (tag == baseNoteNumTag_)
        setBaseNoteNum(value);
    else if (tag == quantizeModeTag_)
        setQuantizeMode(value);
    else
        ZVRow::setIntValueForTag(value, tag);
}

void ZVSliderRow2::setFloatValueForTag(float value, int32_t tag)
{
    if (tag == minValueTag_)
        setMinValue(value);
    else if (tag == maxValueTag_)
        setMaxValue(value);
    else
        ZVRow::setFloatValueForTag(value, tag);
}

void ZVSliderRow2::setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag)
{
    if (tag == this->tag())
        setStepValueAt(static_cast<float>(value), index);
    else
        ZVRow::setIntValueIndexForTag(value, index, tag);
}

void ZVSliderRow2::setFloatValueIndexForTag(float value, int32_t index, int32_t tag)
{
    if (tag == this->tag())
        setStepValueAt(value, index);
    else if (tag == stepCurveValueTag_)
        setStepCurveValueAt(value, index);
}

int32_t ZVSliderRow2::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return startStepTag_;
    case 2: return endStepTag_;
    case 3: return skipStepTag_;
    case 4: return currStepTag_;
    case 5: return minValueTag_;
    case 6: return maxValueTag_;
    case 7: return rangeModeTag_;
    case 8: return stepCurveValueTag_;
    case 9: return labelModeTag_;
    case 10: return baseNoteNumTag_;
    default: return 0;
    }
}

// ---- geometry ----

void ZVSliderRow2::recalcViewScalars()
{
    ZVRow::recalcViewScalars();
    const float h = static_cast<float>(bounds().height());
    if (h < 100.0f) {
        thumbHeight_ = 7;
        thumbDia_ = 3;
    } else {
        thumbHeight_ = 10;
        thumbDia_ = 5;
    }
    // At height 80 with labels the travel is 14 to 71: sliderHeight_ is 64, and 14 + 64 - 7 is 71.
    // Without labels it is 4 to 71, so the strip takes its room from the bottom only.
    if (showValueLabels_ != 0) {
        valueLabelHeight_ = 12;
        sliderHeight_ = std::trunc(h - 4 - 12);
        sliderOrigY_ = valueLabelHeight_ + 2;
    } else {
        valueLabelHeight_ = 0;
        sliderHeight_ = std::trunc(h - 6);
        sliderOrigY_ = 4;
    }
    thumbMinY_ = sliderOrigY_;
    thumbMaxY_ = sliderOrigY_ + sliderHeight_ - thumbHeight_;
    thumbScale_ = thumbMaxY_ != thumbMinY_ ? 1.0f / (thumbMaxY_ - thumbMinY_) : 0.0f;
    sliderWidth_ = numCols_ > 16 ? 10 : 16;
}

float ZVSliderRow2::origXForSlider(int32_t step) const
{
    return static_cast<float>(step) * cellWidth_ + (cellWidth_ - sliderWidth_) * 0.5f;
}

float ZVSliderRow2::thumbPosForValue(float value) const
{
    // A range of no extent (custom boxes set to the same number) has one position: the bottom.
    const float range = maxValue_ - minValue_;
    if (range == 0.0f || !std::isfinite(range) || !std::isfinite(value)) return thumbMinY_;
    // Truncated so that thumbs sit on whole units: with a range of -12 to 12 and travel 14 to 71,
    // value 0 gives 12 × 57 / 24 + 14 = 42.5, so 42. Nothing is clamped; a value beyond the limits
    // lands outside the travel.
    return std::trunc((value - minValue_) * (thumbMaxY_ - thumbMinY_) / range + thumbMinY_);
}

QRectF ZVSliderRow2::thumbRectForSlider(int32_t step) const
{
    return QRectF(origXForSlider(step), thumbPosForValue(stepValueAt(step)), sliderWidth_, thumbHeight_);
}

// ---- texts ----

QString ZVSliderRow2::stringValueForFloatValue(float value) const
{
    if (quantize_ != 0) return sliderRowInt(value);
    return sliderRowFormat("%5.2f", value);
}

QString ZVSliderRow2::musicDivLabelForValue(float value)
{
    static const char* const kLabels[] = {"/16", "1/8", "1/7", "1/6", "1/5", "1/4", "3/8", "1/3",
                                          "1/2", "2/3", "3/4", "1",   "1.5", "2",   "3",   "4"};
    // The value is a 1-based index into the table, fraction dropped: 6.9 reads as 6 and gives 1/4.
    // A number outside 1 to 16 falls back to "1".
    const int32_t v = zvTruncIndex(value);
    if (v < 1 || v > 16) return QStringLiteral("1");
    return QString::fromLatin1(kLabels[v - 1]);
}

// The tests run from special to general: off first, so it wins over the label modes, then the note
// and division names, the gate words, whole numbers, and last decimals sized to the cell.
QString ZVSliderRow2::valueLabelText(int32_t step) const
{
    const float value = stepValueAt(step);
    if (minLabelIsOff_ && value == 0.0f) return QStringLiteral("--");
    const int32_t whole = zvTruncIndex(value);
    switch (labelMode_) {
    case 1: return QString::fromStdString(ostrel_base::scaleDegreeName(whole));
    case 2: return QString::fromStdString(ostrel_base::intervalName(whole));
    case 3: return QString::fromStdString(ostrel_base::noteNameWithOctave(zvTruncIndex(baseNoteNum_ + value)));
    case 4: return musicDivLabelForValue(value);
    default: break;
    }
    if (drawGateLabels_) {
        if (value == 0.0f) return QStringLiteral("  --");
        if (value == 1.0f) return QStringLiteral(" Tie");
    }
    if (quantize_ != 0) return sliderRowInt(value);
    const double a = std::fabs(static_cast<double>(value));
    if (a < 0.001) return QStringLiteral("0.0");
    if (std::fabs(a - std::trunc(a)) < 0.001) return sliderRowInt(value);
    // Narrow cells drop digits: 0.25 becomes .25 and 2.46 becomes 2.5, while a cell of 32 or more
    // shows 2.46 in full and 12.34 as 12.3.
    if (cellWidth_ < 32.0f) {
        if (a < 1.0) {
            const auto hundredths = static_cast<int32_t>(a * 100.0);
            return (value < 0 ? QStringLiteral("-.") : QStringLiteral(".")) + QString::number(hundredths);
        }
        if (a < 10.0) return sliderRowFormat("%1.1f", value);
        return sliderRowFormat("%3.0f", value);
    }
    if (a < 10.0) return sliderRowFormat("%3.2f", value);
    if (a < 100.0) return sliderRowFormat("%3.1f", value);
    return sliderRowFormat("%3.0f", value);
}

std::vector<float> ZVSliderRow2::ruleValues() const
{
    switch (labelDisplayMode_) {
    case 0: return {-12, -7, -4, 0, 4, 7, 12};
    case 1: return {-24, -19, -12, -7, 0, 7, 12, 19, 24};
    case 2: return {-48, -41, -36, -31, -24, -19, -12, -7, 0, 7, 12, 19, 24, 31, 36, 41, 48};
    case 3: return {1, 4, 8, 12, 16};
    case 4: return {-1, -0.5f, 0, 0.5f, 1};
    case 5: return {0, 0.25f, 0.5f, 0.75f, 1};
    case 6: return {1, 2, 3, 4};
    case 7: return {1, 2, 3, 4, 5, 6, 7, 8};
    case 8: return {1, 4, 8, 12, 16, 20, 24, 28, 32};
    case 9: return {1, 8, 16, 24, 32, 40, 48, 53, 64};
    case 10: return {0, 32, 64, 95, 127};
    case 999: {
        const float q = std::fabs(maxValue_ - minValue_) * 0.25f;
        return {minValue_, minValue_ + q, minValue_ + 2 * q, minValue_ + 3 * q, maxValue_};
    }
    default: return {};
    }
}

// ---- redisplay ----

void ZVSliderRow2::setSliderDirty(int32_t step, bool /*includeLabel*/)
{
    // Plain thumbs stay in their own column, so marking it covers the old and new thumb and the
    // label. The other modes draw lines towards the neighbouring step, so one value can change
    // pixels outside its column.
    if (drawMode_ == 0)
        setNeedsDisplayInRect(columnRect(step, ctlHeight_));
    else
        update();
}

void ZVSliderRow2::setNeedsRedrawForPrevStep(int32_t prev, int32_t next)
{
    if (drawMode_ == 0) {
        // The playing step changes only thumb colours here, so the labels and the rest of the
        // column are left alone.
        setNeedsDisplayInRect(thumbRectForSlider(prev));
        setNeedsDisplayInRect(thumbRectForSlider(next));
        return;
    }
    // Widened to 64 bits so that the difference cannot overflow for extreme step numbers.
    if (std::abs(static_cast<int64_t>(prev) - next) <= 1) {
        setSliderDirty(prev);
        setSliderDirty(next);
        return;
    }
    const QRectF b = bounds();
    setNeedsDisplayInRect(QRectF(0, sliderOrigY_, b.width(), b.height() - sliderOrigY_));
}

void ZVSliderRow2::setupStyles()
{
    applyStyleKeys({1, 2, 3, 4, 6, 7, 5, 8});
    deriveLedColors();
    update();
}

// ---- drawing ----

const QColor& ZVSliderRow2::thumbColorForStep(int32_t step) const
{
    // Tested before the playing step, so a skipped step or one outside the zone stays grey even
    // while it is current.
    if (stepInActiveZone(step) == 0) return ledGrayColor_;
    if (step == currStep_) return ledColor_;
    return ledOffColor_;
}

void ZVSliderRow2::drawRect(QPainter& p, const QRectF& dirty)
{
    ensureViewScalars();
    const QRectF b = bounds();
    drawRowBackground(p, dirty);
    // A separate pass ahead of the thumbs, so that a line running to the next column does not
    // cover that column's thumb.
    if (drawMode_ != 0)
        for (int32_t i = 0; i < numCols_; ++i)
            if (columnRect(i, b.height()).intersects(dirty)) drawConnectLineForCol(p, i);
    for (int32_t i = 0; i < numCols_; ++i)
        if (columnRect(i, b.height()).intersects(dirty)) drawSliderCol(p, i, dirty);
    const QRectF edge(b.right() - 1, 0, 1, b.height());
    if (edge.intersects(dirty)) p.fillRect(edge, borderColor());
    if (isDragTarget()) {
        p.setPen(QPen(responderColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void ZVSliderRow2::drawRowBackground(QPainter& p, const QRectF& r)
{
    if (drawVertStripes_)
        drawVertStripes(p, r, background2Color().isValid() ? background2Color() : backgroundColor(),
                        backgroundColor());
    else
        p.fillRect(r, backgroundColor());
    const QRectF b = bounds();
    const double used = static_cast<double>(numCols_) * cellWidth_;
    if (b.width() > used) {
        const QRectF rest = QRectF(used, 0, b.width() - used, b.height()).intersected(r);
        if (!rest.isEmpty()) p.fillRect(rest, backgroundColor());
    }
    if (drawStripes_ != 0) drawHorizStripesInRect(p, r);
    if (gutterWidth_ > 0) {
        const float low = showValueLabels_ != 0 ? valueLabelHeight_ : 0.0f;
        for (int32_t i = 0; i < numCols_; ++i) {
            const float x = static_cast<float>(i) * cellWidth_ + std::trunc((cellWidth_ - gutterWidth_) * 0.5f);
            const QRectF track = QRectF(x, low, gutterWidth_, cellHeight_ - 2 - low).intersected(r);
            if (!track.isEmpty()) p.fillRect(track, detail2Color());
        }
    }
}

void ZVSliderRow2::drawHorizStripesInRect(QPainter& p, const QRectF& r)
{
    const QRectF span = bounds().adjusted(2, 2, -2, -2).intersected(r);
    if (span.isEmpty()) return;
    for (float v : ruleValues()) {
        const QRectF rule(span.left(), pixelValueForSliderValue(v), span.width(), 1);
        p.fillRect(rule, detail1Color());
    }
}

void ZVSliderRow2::drawSliderCol(QPainter& p, int32_t step, const QRectF& r)
{
    const float x = origXForSlider(step);
    const float t = thumbPosForValue(stepValueAt(step));
    // The mark line crosses the thumb thumbDia_ above its lower edge, which for a thumb of 7 and
    // an offset of 3 is exactly the middle row. trackSlider subtracts the same offset, so in a
    // plain drag the mark is what follows the pointer.
    const float m = std::trunc(t + thumbDia_);
    const QColor& color = thumbColorForStep(step);
    if (drawMode_ == 0) {
        const QRectF thumb(x, t, sliderWidth_, thumbHeight_);
        if (thumb.intersects(r)) {
            p.fillRect(thumb, color);
            p.fillRect(QRectF(x, m, sliderWidth_, 1), ledMrkColor_);
        }
    } else {
        drawDiamondThumb(p, step, color);
    }
    if (showValueLabels_ != 0) drawSliderValue(p, step, r);
}

void ZVSliderRow2::drawDiamondThumb(QPainter& p, int32_t step, const QColor& color)
{
    const float cx = origXForSlider(step) + sliderWidth_ / 2;
    const float cy = thumbPosForValue(stepValueAt(step)) + thumbHeight_ / 2;
    QPainterPath path;
    path.moveTo(cx, cy - 5);
    path.lineTo(cx - 5, cy);
    path.lineTo(cx, cy + 5);
    path.lineTo(cx + 5, cy);
    path.closeSubpath();
    p.fillPath(path, color);
}

void ZVSliderRow2::drawConnectLineForCol(QPainter& p, int32_t step)
{
    const float x0 = origXForSlider(step) + sliderWidth_ / 2;
    const float y0 = thumbPosForValue(stepValueAt(step)) + thumbHeight_ / 2;
    p.setPen(QPen(Qt::white, 1));
    if (drawMode_ == 1) {
        // Mode 1 draws each value as held: a level line to the centre of the next slider, with no
        // vertical join, and from the last step to the view's right edge.
        const float x1 = step + 1 < numCols_ ? origXForSlider(step + 1) + sliderWidth_ / 2
                                             : static_cast<float>(bounds().width());
        p.drawLine(QPointF(limitXValue(x0), limitYValue(y0)), QPointF(limitXValue(x1), limitYValue(y0)));
    } else if (drawMode_ == 2 && step + 1 < numCols_) {
        const float x1 = origXForSlider(step + 1) + sliderWidth_ / 2;
        const float y1 = thumbPosForValue(stepValueAt(step + 1)) + thumbDia_;
        p.drawLine(QPointF(limitXValue(x0), limitYValue(y0)), QPointF(limitXValue(x1), limitYValue(y1)));
    }
}

void ZVSliderRow2::drawSliderValue(QPainter& p, int32_t step, const QRectF& r)
{
    const float x = origXForSlider(step);
    const QRectF box = numCols_ == 32 ? QRectF(x - 2, 0, cellWidth_ - 1, 14) : QRectF(x, 0, cellWidth_, 14);
    if (!box.intersects(r)) return;
    const QString text = valueLabelText(step);
    const double w = QFontMetricsF(fontAttrs().font).horizontalAdvance(text);
    // x already includes the space beside the slider; with cells of 32 and a slider of 16 that is
    // 8, which the final subtraction removes, centring the text in the cell.
    const double tx = std::trunc(x + (cellWidth_ - w) / 2) - 8;
    drawString(p, text, QPointF(tx, 0));
}

// ---- mouse ----

void ZVSliderRow2::mouseDown(const ZVMouseEvent& e)
{
    ensureViewScalars();
    lastColNum_ = columnAt(e.location.x());
    if (isContextualMenuEvent(e)) {
        rightMouseDown(e);
        return;
    }
    basePixel_ = static_cast<float>(e.location.y());
    pressed_ = true;
    if (++gesture_ == 0) gesture_ = 1;
    if (trackCurve(e) == -1) trackSlider(e);
}

void ZVSliderRow2::mouseDragged(const ZVMouseEvent& e)
{
    if (isContextualMenuEvent(e)) return;
    trackSlider(e);
}

void ZVSliderRow2::mouseUp(const ZVMouseEvent& e)
{
    // Ending a played step comes before the contextual test, so a step started with option is
    // stopped even if the release counts as a contextual click.
    if (playStep_) {
        playStep_ = false;
        if (delegate()) delegate()->stopStepPlay();
    }
    pressed_ = false;
    if (isContextualMenuEvent(e)) return;
    currSliderValue_ = -1;
    // No column matches -1, so the next press reports its value even if it equals the last one.
    currSliderIndex_ = -1;
}

// Finds a press on the stretch just right of a slider's centre, in draw mode 2 only; mouseDown
// then leaves the value alone. With cells of 32 and a slider of 16, step 0 has its centre at 16
// and answers from 19.2 to 28.8. Elsewhere the result is -1.
int32_t ZVSliderRow2::trackCurve(const ZVMouseEvent& e) const
{
    if (drawMode_ != 2 || cellWidth_ <= 0) return -1;
    const double x = e.location.x();
    int32_t step = zvTruncIndex((x - sliderWidth_ * 0.5) / cellWidth_);
    if (step < 0) step = numCols_ - 1;
    if (step >= numCols_) return -1;
    const double c = origXForSlider(step) + sliderWidth_ * 0.5;
    const double b = sliderWidth_ * 0.2;
    return c + b <= x && x <= c + sliderWidth_ - b ? step : -1;
}

// Works on the column under the pointer, on the press and again on each drag event, so a drag
// across the row sets the columns it is seen in. Off the steps it returns -1 and changes nothing.
// The two option branches return before any value is computed or stored here.
int32_t ZVSliderRow2::trackSlider(const ZVMouseEvent& e)
{
    ensureViewScalars();
    const int32_t step = columnAt(e.location.x());
    if (step < 0) return -1;
    const bool shift = shiftHeld(e), option = optionHeld(e);
    if (shift && option) {
        if (delegate()) delegate()->setDefaultValueForViewIndex(tag(), step);
        return step;
    }
    if (option) {
        zvStepDebug("ZVSliderRow2, play column: %d\n", step);
        playStep_ = true;
        if (delegate()) delegate()->playStep(step);
        return step;
    }
    float target = static_cast<float>(e.location.y()) - thumbDia_;
    target = std::max(target, sliderOrigY_);
    target = std::min(target, thumbMaxY_);
    const float factor = shift ? 0.1f : 1.0f;
    // Shift covers a tenth of the remaining distance per event: from 40 towards 60 the first gives
    // 42, the next at the same place 43.8. Without shift the thumb goes straight to the pointer.
    const float pos = basePixel_ + (target - basePixel_) * factor;
    basePixel_ = pos;
    // Divided rather than scaled by thumbScale, so that the top of the track is exactly the
    // maximum (a gate drawn to the top must read 1, a tie). A track of no extent means the minimum.
    const float span = thumbMaxY_ - thumbMinY_;
    float value = span != 0.0f ? minValue_ + (maxValue_ - minValue_) * ((pos - thumbMinY_) / span) : minValue_;
    if (!std::isfinite(value)) value = minValue_;
    if (quantize_ != 0) value = std::round(value);
    // Pointer moves that stay on the same step and value end here, so a quantized slider does not
    // report one value over and over during a drag.
    if (static_cast<float>(step) == currSliderIndex_ && value == currSliderValue_) return step;
    currSliderIndex_ = static_cast<float>(step);
    currSliderValue_ = value;
    // Stored before the delegate is told, so a delegate that reads the row back finds the new
    // value.
    setStepValueAt(value, step);
    if (delegate()) delegate()->viewChangedIndexFloatValue(tag(), step, value, 0);
    // setStepValueAt marks nothing when the value was already stored; this marks the column in
    // that case too.
    setSliderDirty(step, true);
    return step;
}

} // namespace ostrel_views
