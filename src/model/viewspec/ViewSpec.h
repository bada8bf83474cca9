#pragma once
// ViewSpec: the model-side description of one panel widget: its kind and the few settings the
// binding controller applies when it sets the widget up (a button's title and mode, a range, a
// menu key, a read-only flag). Each binding holds one; the spec names the widget that shows it
// now without retaining it (a panel's widgets outlive its bindings). Specs are not streamed.
//
// Threads: interface domain only (the main thread).

#include "base/Object.h"
#include "base/String.h"

namespace ostrel_model {

class ViewSpec : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("vwsp");
    static constexpr const char* kClassName = "ViewSpec";

    // --- operations a view spec adds, in this order ---
    // The kind number, 1 to 22 (there is no 7).
    virtual uint32_t getViewType() const = 0;
    // The other spec's label (a clone of it, when it has one) and read-only word; the kind's
    // own fields (mode, range, menu key) stay as they are.
    virtual void copyFrom(ViewSpec* other);

    ostrel_base::String* getLabel() const { return label; }
    // Retains the new label and releases the old one.
    void setLabel(ostrel_base::String* newLabel) { ostrel_base::assignRetained(label, newLabel); }
    uint32_t isReadOnly() const { return readOnly; }
    void setReadOnly(uint32_t value) { readOnly = value; }
    // The widget the spec describes now; not retained.
    void* getView() const { return view; }
    void setView(void* widget) { view = widget; }

    // --- Object operations ---
    void initAutoreleased() override;
    void deInit() override;
    // Visits the spec, then its label.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }

protected:
    ostrel_base::String* label = nullptr;
    void* view = nullptr;
    uint32_t readOnly = 0;
};

// The kinds with a mode and a range: slider, number box, knob.
class RangeViewSpec : public ViewSpec {
public:
    // The in-place set-up of the three fields.
    void initWithRange(uint32_t newMode, float minimum, float maximum)
    {
        mode = newMode;
        minValue = minimum;
        maxValue = maximum;
    }
    uint32_t getMode() const { return mode; }
    void setMode(uint32_t value) { mode = value; }
    float getMinValue() const { return minValue; }
    void setMinValue(float value) { minValue = value; }
    float getMaxValue() const { return maxValue; }
    void setMaxValue(float value) { maxValue = value; }
    void deInit() override;

protected:
    uint32_t mode = 0;
    float minValue = 0.0f;
    float maxValue = 0.0f;
};

} // namespace ostrel_model
