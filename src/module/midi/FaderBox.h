#pragma once
// The fader box: eight faders set from the panel (or a learnt controller), each gliding from
// its current value to its target in a tempo-related time (one glide time for faders 1-4, one
// for 5-8), driving a CV output and, with a controller number set, sending its value as a MIDI
// control change mapped over its own controller range. Eight labels for the panel.
//
// Threads: engine domain only. render and parameter changes run on the render thread; render
// allocates only the MIDI events it sends, from the domain's pools.

#include "model/framework/StandardModule.h"
#include "module/midi/ItemListModule.h"
#include "module/midi/GlideMath.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_module {

class FaderBox : public ItemListModule<FaderBox, 1> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("fbox");
    static constexpr const char* kClassName = "FaderBox";

    static constexpr const char* kRefStr = "Ostl_FaderBox";
    static constexpr const char* kName = "Fader Box";
    static constexpr const char* kShortName = "FaderBox";
    static constexpr const char* kProtoName = "FaderBoxProto";
    static constexpr const char* kCtlrClassName = "ZCFaderBoxCtlr";

    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kCvOutPortBase = 350; // output k (1-8) is port 350 + k

    static constexpr uint32_t kCurrValue = 169;
    static constexpr uint32_t kTargValue = 171;
    static constexpr uint32_t kGlideRate = 173;
    static constexpr uint32_t kAutoCenter = 174;
    static constexpr uint32_t kMidiChannel = 35;
    static constexpr uint32_t kControllerNum = 61;
    static constexpr uint32_t kCcMin = 257;
    static constexpr uint32_t kCcMax = 258;
    static constexpr uint32_t kQuantize = 56;
    static constexpr uint32_t kPropItemName = 1021;

    static constexpr uint32_t kFaders = 8;
    static constexpr uint32_t kFadersPerBank = 4;
    static constexpr uint32_t kItemEntries = kFaders; // the labels

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;

    // --- properties ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;
    void olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                      const ostrel_base::EntityId& uiEntityId) override;

    // --- production ---
    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    // The write path: after a controller range changes, the fader's values are pulled into it.
    void setParamById(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value, uint32_t notify,
                      uint64_t source, uint32_t flags) override;
    // Every write passes through setParamById above.
    void setIndexedFloatParams(uint32_t paramId, const uint32_t* indexes, const float* values, uint32_t count) override
    {
        Module::setIndexedFloatParams(paramId, indexes, values, count);
    }
    void autoConnect() override {}
    void presetWasSet(int32_t presetNum) override;
    void render(ostrel_model::RenderContext* context) override;
    void getParamRangeAsFloat(uint32_t paramId, int32_t index, ostrel_model::ParamMeta* meta, float* min,
                              float* max) override;
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;

    // --- non-virtual operations ---
    void updateGlide(uint32_t fader);
    // The controller value 0..1 of `v` over min..max; 0 when the range is empty or v no figure.
    static float controllerValue(float v, float min, float max);

    float getCurrent(uint32_t fader) const { return fader < kFaders ? current[fader] : 0.0f; }
    float getStep(uint32_t fader) const { return fader < kFaders ? glide[fader].step : 0.0f; }
    float getLastSent(uint32_t fader) const { return fader < kFaders ? lastSent[fader] : 0.0f; }
    ostrel_base::ArrayList* getLabels() const { return labels(); }

private:
    ostrel_base::ArrayList* labels() const { return lists[0]; }
    void initFaders();
    // "Curr Value"[i] set straight in the current preset (no hook) and queued for the panel.
    void storeCurrent(uint32_t fader, float value);
    // A new controller minimum (`lower`) or maximum pulls the fader's values up or down to it.
    void pullIntoRange(uint32_t fader, bool lower);

    float current[kFaders] = {};
    GlideTrack glide[kFaders];
    float lastSent[kFaders] = {};
};

} // namespace ostrel_module
