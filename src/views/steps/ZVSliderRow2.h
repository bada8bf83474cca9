// ZVSliderRow2: the row of vertical step sliders (pitch, control, drum and global rows): one float
// value per step inside a range chosen by one of eleven range modes or set freely, a second value
// per step (the step curve value), and the values before their last change for undo. A drag
// across the row writes each step the mouse reaches and reports it by step index; option-click
// auditions a step, shift-option-click asks for its default. The drawing paints only what a change
// touches: one column for a value, two thumbs for the playing step, the whole row when lines join
// the steps.
#pragma once

#include "views/steps/ZVRow.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZVSliderRow2 : public ZVRow {
    Q_OBJECT

public:
    explicit ZVSliderRow2(const QRectF& frame, QWidget* parent = nullptr);

    // ---- step values ----
    float stepValueAt(int32_t step) const;
    float stepCurveValueAt(int32_t step) const;
    // Ignored outside the row or for the stored value; keeps the old value for undo and marks
    // the step's column. Not clamped to the range.
    void setStepValueAt(float value, int32_t step);
    void setStepCurveValueAt(float value, int32_t step);
    float prevFloatValueAtIndex(int32_t step) const override;
    int32_t undoFlags() const override { return 19; }
    // A drag that stays on one step is one undo step; each step it crosses is one more.
    uint32_t undoGesture() const override { return pressed_ ? gesture_ : 0; }
    void setNumColsNumRows(int32_t cols, int32_t rows) override;

    // ---- range and settings ----
    void setRangeMode(int32_t mode);
    void setMinValue(float v);
    void setMaxValue(float v);
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    void setMinValueMaxValue(float min, float max, uint32_t quantize, bool needsDisplay);
    void setQuantizeMode(int32_t q);
    int32_t quantize() const { return quantize_; }
    void setLabelMode(int32_t mode);
    int32_t labelMode() const { return labelMode_; }
    void setBaseNoteNum(int32_t note);
    int32_t baseNoteNum() const { return baseNoteNum_; }
    void showValueLabels(int32_t show) override;
    void setDrawStripes(int32_t on) { drawStripes_ = on; }
    void setGutterWidth(float w) { gutterWidth_ = w; }
    void drawGateLabels(bool on) { drawGateLabels_ = on; }
    void setMinLabelIsOff(bool on) { minLabelIsOff_ = on; }
    void setParamIndexBase(int32_t base) { paramIndexBase_ = base; }
    void setType(int32_t type) { type_ = type; }
    int32_t generalDivMode() const { return 0; }
    void setMinValueTag(int32_t t) { minValueTag_ = t; }
    void setMaxValueTag(int32_t t) { maxValueTag_ = t; }
    void setRangeModeTag(int32_t t) { rangeModeTag_ = t; }
    void setLabelModeTag(int32_t t) { labelModeTag_ = t; }
    void setBaseNoteNumTag(int32_t t) { baseNoteNumTag_ = t; }
    void setCurveTag(int32_t t) { stepCurveValueTag_ = t; }
    void setQuantizeModeTag(int32_t t) { quantizeModeTag_ = t; }

    // ---- values by tag ----
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setFloatValueForTag(float value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;
    int32_t getNumTags() const override { return 12; }
    int32_t getTagAtIndex(int32_t index) const override;

    // ---- geometry ----
    void recalcViewScalars() override;
    float origXForSlider(int32_t step) const;
    // Lower edge of the thumb for a value, truncated; the bottom of the slider area for a range
    // of no extent or a value that is not a number.
    float thumbPosForValue(float value) const;
    float pixelValueForSliderValue(float value) const { return thumbPosForValue(value) + thumbDia_; }
    QRectF thumbRectForSlider(int32_t step) const;
    // The step under x, -1 outside.
    int32_t subItemIndexAt(QPointF at) const override { return columnAt(at.x()); }
    float sliderWidth() const { return sliderWidth_; }
    float sliderHeight() const { return sliderHeight_; }
    float sliderOrigY() const { return sliderOrigY_; }
    float thumbHeight() const { return thumbHeight_; }
    float thumbDia() const { return thumbDia_; }
    float thumbMinY() const { return thumbMinY_; }
    float thumbMaxY() const { return thumbMaxY_; }

    // ---- texts ----
    QString stringValueForFloatValue(float value) const override;
    static QString musicDivLabelForValue(float value);
    // The label under a step as the drawing shows it.
    QString valueLabelText(int32_t step) const;
    // The values that get a horizontal rule in the current range mode.
    std::vector<float> ruleValues() const;

    // ---- redisplay ----
    void setSliderDirty(int32_t step) { setSliderDirty(step, false); }
    void setSliderDirty(int32_t step, bool includeLabel);
    void setNeedsRedrawForPrevStep(int32_t prev, int32_t next) override;

    // ---- styles ----
    int32_t styleScope() const override { return 12; }
    void setupStyles() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void drawRowBackground(QPainter& p, const QRectF& r);
    void drawHorizStripesInRect(QPainter& p, const QRectF& r);
    void drawSliderCol(QPainter& p, int32_t step, const QRectF& r);
    void drawConnectLineForCol(QPainter& p, int32_t step);
    void drawDiamondThumb(QPainter& p, int32_t step, const QColor& color);
    void drawSliderValue(QPainter& p, int32_t step, const QRectF& r);
    // The colour of a step's thumb: grey outside the zone, the main colour playing, else off.
    const QColor& thumbColorForStep(int32_t step) const;

    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void mouseUp(const ZVMouseEvent& e) override;
    int32_t trackSlider(const ZVMouseEvent& e);
    int32_t trackCurve(const ZVMouseEvent& e) const;

    float sliderHeight_ = 0;
    float sliderWidth_ = 16;
    float thumbHeight_ = 10;
    float thumbDia_ = 0;
    float thumbMaxY_ = 0;
    float thumbMinY_ = 0;
    float thumbScale_ = 0;
    float sliderOrigY_ = 12;
    float basePixel_ = 0;
    int32_t drawStripes_ = 1;
    int32_t type_ = 0;
    bool drawGateLabels_ = false;
    float maxValue_ = 12;
    float minValue_ = -12;
    int32_t quantize_ = 1;
    bool minLabelIsOff_ = false;
    float currSliderValue_ = -1;
    float currSliderIndex_ = -1;
    int32_t labelMode_ = 0;
    int32_t baseNoteNum_ = 60;
    int32_t minValueTag_ = 0, maxValueTag_ = 0, rangeModeTag_ = 0, labelModeTag_ = 0, baseNoteNumTag_ = 0,
            stepCurveValueTag_ = 0, quantizeModeTag_ = 0;
    float gutterWidth_ = 1;
    int32_t paramIndexBase_ = 0;
    std::vector<float> stepValues_;
    std::vector<float> prevStepValues_;
    std::vector<float> stepCurveValues_;
    bool pressed_ = false;
    uint32_t gesture_ = 0;
};

} // namespace ostrel_views
