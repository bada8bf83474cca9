#pragma once
// One control of a custom panel: its kind of widget, frame, label and value range as the
// panel controller draws it, the module parameter it drives (module number, parameter id,
// value index) and its MIDI assignment. A control whose tag lies in the custom range
// (20000 to 22000) is also the parameter id the panel sends when the widget moves.
//
// PanelSpec (PanelSpec.h) keeps the controls of one panel in order; the CustomPanel module
// owns one and turns control movements into parameter changes and MIDI.
//
// A new control and a control read from a stream start from the same values: no target
// (-1 for module, parameter and index), MIDI channel 1, MIDI numbers 60, MIDI range 0 to 127;
// so a control that was never aimed drives nothing and sends on a valid channel.
//
// Threads: the domain that holds the panel (the engine's for the module's own panel, the
// interface's for the controller's copy); no lock; allocation only from that domain's
// memory manager.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class ControlSpec : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ctsp");
    static constexpr const char* kClassName = "ControlSpec";
    // Bytes of the segment: the header and 22 four-byte fields.
    static constexpr uint32_t kSegmentSize = 8 + 88;

    // Control types (the view kinds the panel controller builds).
    static constexpr uint32_t kTypeNone = 0;
    static constexpr uint32_t kTypeLabel = 1;
    static constexpr uint32_t kTypeButton = 2;
    static constexpr uint32_t kTypeSlider = 3;
    static constexpr uint32_t kTypeKnob = 13;
    static constexpr uint32_t kLastType = 21;

    // MIDI assignment types (the titles of the menu "CustPanelMidiType").
    static constexpr uint32_t kMidiNone = 0;
    static constexpr uint32_t kMidiCc = 1;
    static constexpr uint32_t kMidiNrpn = 2;
    static constexpr uint32_t kMidiNoteNum = 3;
    static constexpr uint32_t kMidiSysEx = 4;

    // The start values of every control, new or read.
    static constexpr int32_t kNoTarget = -1;
    static constexpr uint32_t kDefaultMidiNumber = 60;
    static constexpr uint32_t kDefaultMidiChannel = 1;
    static constexpr float kDefaultMidiMax = 127.0f;

    // The numbers by which the panel controller names the fields it edits.
    static constexpr uint32_t kFieldX = 8502;
    static constexpr uint32_t kFieldY = 8503;
    static constexpr uint32_t kFieldWidth = 8504;
    static constexpr uint32_t kFieldHeight = 8505;
    static constexpr uint32_t kFieldMin = 8506;
    static constexpr uint32_t kFieldMax = 8507;
    static constexpr uint32_t kFieldTargetModule = 8508;
    static constexpr uint32_t kFieldTargetParam = 8509;
    static constexpr uint32_t kFieldParamIndex = 8510;
    static constexpr uint32_t kFieldMidiType = 8511;
    static constexpr uint32_t kFieldMidiNumber = 8512;
    static constexpr uint32_t kFieldMidiNumber2 = 8513;
    static constexpr uint32_t kFieldMidiChannel = 8514;
    static constexpr uint32_t kFieldMidiMin = 8515;
    static constexpr uint32_t kFieldMidiMax = 8516;
    static constexpr uint32_t kFieldMidiText = 8517;

    // A new autoreleased control of `type` at the frame, with the start values otherwise: no
    // label, no widget, no target, MIDI channel 1.
    static ControlSpec* create(ostrel_base::MemoryManager* mm, uint32_t type, float x, float y, float width,
                               float height);
    static ControlSpec* cast(Object* o) { return ostrel_base::objectCast<ControlSpec>(o); }

    // The name of a control type ("Knob" for 13), "Unknown" outside 0 to 21, as a new string
    // in the control's memory manager.
    ostrel_base::String* getTypeName();
    static const char* typeNameOf(int64_t type);

    uint32_t getControlType() const { return controlType; }
    void setControlType(uint32_t type) { controlType = type; }
    float getX() const { return x; }
    float getY() const { return y; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    void setX(float v) { x = v; }
    void setY(float v) { y = v; }
    void setWidth(float v) { width = v; }
    void setHeight(float v) { height = v; }
    float getMinValue() const { return minValue; }
    void setMinValue(float v) { minValue = v; }
    float getMaxValue() const { return maxValue; }
    void setMaxValue(float v) { maxValue = v; }
    int32_t getTargetModuleId() const { return targetModuleId; }
    void setTargetModuleId(int32_t v) { targetModuleId = v; }
    int32_t getTargetParamId() const { return targetParamId; }
    void setTargetParamId(int32_t v) { targetParamId = v; }
    int32_t getParamIndex() const { return paramIndex; }
    void setParamIndex(int32_t v) { paramIndex = v; }
    uint32_t getTag() const { return tag; }
    void setTag(uint32_t v) { tag = v; }
    ostrel_base::String* getLabel() const { return label; }
    // Retains the new label and releases the old one; null clears it.
    void setLabel(ostrel_base::String* text);
    uint32_t getMidiAssignType() const { return midiAssignType; }
    void setMidiAssignType(uint32_t v) { midiAssignType = v; }
    uint32_t getMidiNumber() const { return midiNumber; }
    void setMidiNumber(uint32_t v) { midiNumber = v; }
    uint32_t getMidiNumber2() const { return midiNumber2; }
    void setMidiNumber2(uint32_t v) { midiNumber2 = v; }
    uint32_t getMidiChannel() const { return midiChannel; }
    void setMidiChannel(uint32_t v) { midiChannel = v; }
    float getMidiMinValue() const { return midiMinValue; }
    void setMidiMinValue(float v) { midiMinValue = v; }
    float getMidiMaxValue() const { return midiMaxValue; }
    void setMidiMaxValue(float v) { midiMaxValue = v; }
    ostrel_base::String* getMidiText() const { return midiText; }
    // Retains the new text and releases the old one; null clears it.
    void setMidiText(ostrel_base::String* text);
    // The widget that shows the control: set by the panel controller, never retained or
    // streamed.
    void* getView() const { return view; }
    void setView(void* widget) { view = widget; }
    uint32_t getReserved(uint32_t which) const { return which < 3 ? reserved[which] : 0; }
    void setReserved(uint32_t which, uint32_t v)
    {
        if (which < 3)
            reserved[which] = v;
    }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Every field but the widget and the reserved word after the tag; the label is shared,
    // the MIDI text cloned.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    // Takes a clone of the other control's label when it has one; nothing else.
    void copyFrom(const ControlSpec* other);
    void print() override;
    // Stream form: the label and the MIDI text first, then one segment of 22 fields.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    void setStartValues();

    uint32_t controlType = 0;
    // [0] and [1] the two words after the type, [2] the word after the tag.
    uint32_t reserved[3] = {};
    uint32_t tag = 0;
    ostrel_base::String* label = nullptr; // retained
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    int32_t targetModuleId = kNoTarget;
    int32_t targetParamId = kNoTarget;
    int32_t paramIndex = kNoTarget;
    uint32_t midiAssignType = kMidiNone;
    uint32_t midiNumber = kDefaultMidiNumber;
    uint32_t midiNumber2 = kDefaultMidiNumber;
    uint32_t midiChannel = kDefaultMidiChannel;
    float midiMinValue = 0.0f;
    float midiMaxValue = kDefaultMidiMax;
    ostrel_base::String* midiText = nullptr; // retained
    void* view = nullptr;                     // not retained
};

} // namespace ostrel_model
