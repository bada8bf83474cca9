// ZVNumberBox: the number field of the panels. It shows one number (or a note name) right-aligned
// and changes it by drags (a step per few pixels, finer with Shift and Option in a float box, a
// semitone per 10 pixels up and an octave per 15 right in note-name display), by typed entry, and
// by the bracket keys. A typed entry is kept apart from the stored value and shown instead of it
// until Return, Enter, Tab or the loss of the focus commits it (clamped to the bounds and
// reported) or Escape drops it. Reports go out as integers or floats by the binding mode.
//
// Values set by a controller are stored as given (never clamped, never reported). Keys the box
// does not know go on to the parent. Main thread only.
#pragma once

#include "views/ZVView.h"

#include <vector>

namespace ostrel_views {

class ZVNumberBox : public ZVView {
    Q_OBJECT

public:
    explicit ZVNumberBox(QWidget* parent = nullptr);
    ZVNumberBox(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // ---- values (none of these clamps, reports or touches an entry) ----
    void setFloatValue(float value) override;
    void setIntValue(int32_t value) override;
    // The stored value, negated when a typed sign is pending and the value is positive.
    float floatValue() const;
    int32_t intValue() const { return static_cast<int32_t>(floatValue_); }
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    void setMinValue(float value) { minValue_ = value; }
    void setMaxValue(float value) { maxValue_ = value; }

    // ---- configuration ----
    // 1 integer (the value truncated, 4 pixels and 1 a step), 2 float (1 pixel a step, the step
    // by the precision).
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode);
    int32_t precision() const { return precision_; }
    void setPrecision(int32_t precision);
    // 1 number display, 2 note-name display.
    int32_t displayMode() const { return displayMode_; }
    void setDisplayMode(int32_t mode);
    bool allowNoteNameMode() const { return allowNoteNameMode_; }
    void setAllowNoteNameMode(bool allow) { allowNoteNameMode_ = allow; }
    void setPassUpReturnAndEscape(bool pass) { passUpReturnAndEscape_ = pass; }
    int32_t valueYOffset() const { return valueYOffset_; }
    void setValueYOffset(int32_t offset) { valueYOffset_ = offset; }
    int32_t boxBorderType() const { return boxBorderType_; }
    void setBoxBorderType(int32_t type) { boxBorderType_ = type; }
    // 0 follows the mode; 1 reports integers; any other value floats.
    void setBindingMode(int32_t mode) { bindingMode_ = mode; }
    int32_t bindingMode() const { return bindingMode_ != 0 ? bindingMode_ : mode_; }
    int32_t dragIncrement() const { return dragIncrement_; }
    float valueIncrement() const { return valueIncrement_; }

    // ---- entry ----
    // Commits a pending entry: the sign applied, clamped to the bounds, stored and reported, and
    // the sign cleared. An entry that is no number (a letter typed, a sign or point without a
    // digit) is dropped instead: the stored value stays, nothing is reported.
    void makeNextValueActive();
    // Ends the entry and stores its value clamped, without the sign and without a report.
    void setNextValue();
    void abortNextValue();
    bool entryActive() const { return nextValueActive_ != 0; }
    float nextValue() const { return nextValue_; }
    bool negate() const { return negate_; }
    int32_t octave() const { return octave_; }
    // The entry's value during an entry, else the stored value.
    float activeValue() const { return nextValueActive_ ? nextValue_ : floatValue_; }
    // During an entry replaces the entry's value; otherwise stores the value and reports it.
    void setActiveValue(float value);
    // The text the box shows now.
    QString displayText() const;

    int32_t styleScope() const override { return 10; }
    void setupStyles() override;
    static std::vector<int32_t> colorStyleKeys() { return {1, 3, 5, 8}; }

protected:
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    void keyDown(ZVKeyEvent& event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    float trackMouse(const ZVMouseEvent& event);
    void updateValueIncrement(const ZVMouseEvent& event);

private:
    void report();
    // Hands one character's event to the base; answers false when the base did not take it.
    void passToBase(ZVKeyEvent& event, QChar c);
    void numberKey(ZVKeyEvent& event, QChar c, bool* stop);
    void noteKey(ZVKeyEvent& event, QChar c);
    void openNoteEntry();
    void computeNote();
    void clearEntryFlags();
    bool entryIsNumber() const;

    float floatValue_ = 0;
    bool negate_ = false;
    float prevValue_ = 0;
    float minValue_ = -10;
    float maxValue_ = 127;
    int32_t mode_ = 1;
    int32_t bindingMode_ = 0;
    int32_t displayMode_ = 1;
    bool allowNoteNameMode_ = false;
    int32_t precision_ = 2;
    int32_t nextValueActive_ = 0;
    int32_t nextValuePartial_ = 0;
    float nextValue_ = 0;
    int32_t decimalPlace_ = 0;
    // Digits typed in the entry, and whether something typed in it made it no number.
    int32_t entryDigits_ = 0;
    bool entryRefused_ = false;
    int32_t valueYOffset_ = 1;
    bool passUpReturnAndEscape_ = false;
    float mouseYOffset_ = 0, mouseXOffset_ = 0;
    int32_t dragIncrement_ = 4;
    float valueIncrement_ = 1;
    int32_t boxBorderType_ = 0;
    int32_t scalarNote_ = 0;
    int32_t letterCount_ = 0;
    int32_t isFlat_ = 0;
    int32_t octave_ = 3;
};

} // namespace ostrel_views
