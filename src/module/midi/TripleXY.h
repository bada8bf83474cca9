#pragma once
// Three XY pads: each pad has a target position (X and Y, -1..1) set by the panel, a learnt
// controller or an OSC message, and a current position that follows it at once or glides in
// a straight line over a time in beats. The current positions drive six CV outputs (an X and
// a Y per pad) once per control frame and are reported back to the panel as they move. Each
// pad has a display name for the panel.
//
// Threads: engine domain only; render and parameter changes on the render thread, nothing
// there allocates from the general heap.

#include "model/framework/StandardModule.h"
#include "module/midi/ItemListModule.h"
#include "module/midi/GlideMath.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class Integer;
}

namespace ostrel_model {
class RenderContext;
}

namespace ostrel_module {

class TripleXY : public ItemListModule<TripleXY, 1> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("trxy");
    static constexpr const char* kClassName = "TripleXY";

    static constexpr const char* kRefStr = "Ostl_TripleXY";
    static constexpr const char* kName = "Triple XY";
    static constexpr const char* kShortName = "TripleXY";
    static constexpr const char* kProtoName = "TripleXYProto";
    static constexpr const char* kCtlrClassName = "ZCTripleXYCtlr";

    static constexpr uint32_t kCurrX = 169;
    static constexpr uint32_t kCurrY = 170;
    static constexpr uint32_t kTargX = 171;
    static constexpr uint32_t kTargY = 172;
    static constexpr uint32_t kGlideRate = 173;
    static constexpr uint32_t kAutoCenter = 174;
    static constexpr uint32_t kPropItemName = 1021;

    static constexpr uint32_t kPads = 3;
    static constexpr uint32_t kItemEntries = kPads; // the pad names

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // --- properties: 1021, the pad names ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;

    // --- production ---
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override {}
    void presetWasSet(int32_t presetNum) override;
    void render(ostrel_model::RenderContext* context) override;
    // A message on an address learnt for a pad's target with two floats sets both axes.
    void handleOscEvent(ostrel_event::OscEvent* event) override;

    // --- non-virtual operations ---
    void updateGlide(uint32_t pad);
    // The step per control frame from `from` to `to` in `glideBeats` at `tempo`; 0 below
    // 0.001 beat. Shared with the fader box.
    static float calcGlideIncrement(ostrel_model::RenderContext* context, float from, float to, float glideBeats,
                                    float tempo);

    float getCurrent(uint32_t pad, uint32_t axis) const { return pad < kPads && axis < 2 ? current[pad][axis] : 0.0f; }
    float getStep(uint32_t pad, uint32_t axis) const
    {
        return pad < kPads && axis < 2 ? glide[pad][axis].step : 0.0f;
    }
    ostrel_base::ArrayList* getNames() const { return names(); }

private:
    ostrel_base::ArrayList* names() const { return lists[0]; }
    void initPads();
    // The axis's "Curr" value straight in the current preset (no hook), queued for the panel.
    void storeCurrent(uint32_t pad, uint32_t axis, float value);

    float current[kPads][2] = {};
    GlideTrack glide[kPads][2];
    ostrel_base::Integer* oscLookupKey = nullptr; // retained
};

} // namespace ostrel_module
