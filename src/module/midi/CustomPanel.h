#pragma once
// The custom panel module: it owns a panel of user-made controls (PanelSpec) and turns a
// control's movement into a parameter change of another module of the same set-up and,
// for a control with a CC assignment, into a MIDI control change sent from its MIDI output
// at the start of the next cycle. Its panel controller asks for a copy of the panel
// (property 1060) and sets an edited one back.
//
// A moved control reaches the module as a parameter id in the custom range (20000 to
// 22000, the control's tag). Those ids are not in the definition and keep no value: a read
// answers integer 0, a set is published to the subscribers and forwarded.
//
// Pending control changes are kept in a list of fixed capacity (64) until a render that is
// not bypassed sends (or, with the output unconnected, drops) them. While the list is full
// further changes are dropped and counted; the count is logged once at the next render. So
// nothing here takes memory from the general heap on the engine's thread: events come from
// the domain's pools and the list never grows.
//
// Threads: engine domain; the panel objects are touched only by the module's thread.

#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {
class ControlSpec;
class PanelSpec;
} // namespace ostrel_model

namespace ostrel_module {

class CustomPanel : public ModuleKit<CustomPanel> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cpnl");
    static constexpr const char* kClassName = "CustomPanel";
    // Bytes of the segment: the header and the panel's reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    static constexpr const char* kRefStr = "Ostl_CustomPanel";
    static constexpr const char* kName = "Custom Panel";
    static constexpr const char* kShortName = "CustomPanel";
    static constexpr const char* kProtoName = "CustomPanelProto";
    static constexpr const char* kCtlrClassName = "ZCCustomPanelCtlr";

    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kPropPanelSpec = 1060;
    static constexpr uint32_t kFirstCustomId = 20000;
    static constexpr uint32_t kLastCustomId = 22000;
    static constexpr uint32_t kPendingCapacity = 64;
    static constexpr float kDefaultPanelSize = 200.0f;

    static bool isCustomParamId(uint32_t paramId) { return paramId >= kFirstCustomId && paramId <= kLastCustomId; }

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // A new default panel (8 labels, 8 knobs tagged 20000 to 20007, 8 buttons tagged 20008
    // to 20015) in place of the module's panel.
    void buildDefaultPanelSpec();
    ostrel_model::PanelSpec* getPanelSpec() const { return panel; }
    // Keeps `spec` (retained) as the panel; null leaves the module without one.
    void setPanelSpec(ostrel_model::PanelSpec* spec);
    uint32_t getNumPendingMidi() const;
    uint32_t getDroppedMidi() const { return droppedMidi; }

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- property 1060: a clone of the panel; a set keeps the given PanelSpec or none ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    // --- parameters: custom ids read as integer 0 and are forwarded when set ---
    ostrel_base::ParamValue getParamById(uint32_t paramId) override;
    // A custom control's value is answered by getParamById above, not read from a preset.
    bool readsParamFromPreset(uint32_t paramId) const override { return !isCustomParamId(paramId); }
    ostrel_base::ParamValue getIndexedParamById(uint32_t paramId, uint32_t index) override;
    int32_t getIntParam(uint32_t paramId) override;
    int32_t getIndexedIntParam(uint32_t paramId, uint32_t index) override;
    float getFloatParam(uint32_t paramId) override;
    float getIndexedFloatParam(uint32_t paramId, uint32_t index) override;
    void setParamById(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value, uint32_t notify,
                      uint64_t source, uint32_t flags) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;

    // --- production ---
    void autoConnect() override {}
    void render(ostrel_model::RenderContext* context) override;

private:
    // The control's target parameter set to `value` clamped to its range, when the target
    // module exists and the parameter is a float.
    void forwardToTarget(ostrel_model::ControlSpec* control, float value);
    // A control change queued for the next render, for a control with a CC assignment.
    void queueMidi(ostrel_model::ControlSpec* control, float value);
    void releasePending();

    ostrel_model::PanelSpec* panel = nullptr;  // retained; may be null
    ostrel_base::ArrayList* pendingMidi = nullptr; // retained, capacity kPendingCapacity
    uint32_t droppedMidi = 0;                     // dropped since the last render's log line
};

} // namespace ostrel_module
