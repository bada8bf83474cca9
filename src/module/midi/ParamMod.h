#pragma once
// The parameter modulator: two CV inputs (voices), each driving one parameter of another
// module of the session, named by module number, parameter id and, for an indexed parameter,
// a 1-based index. A voice maps its input onto a range (the target's, loaded when the target
// is chosen), rounds for integer parameters and sets the target through its ordinary setters:
// no more often than the data rate allows (100, 30 or 10 ms) and only when the value changed.
// A preset switch or a refresh from the panel forces one send per voice. "Out Value" shows
// what was sent, in the target's display units.
//
// Each voice drives through a ParamModNode, which keeps the target, the mapping and the send
// timing; this module adds the voice bookkeeping, the forced sends and the panel's value.
//
// Threads: engine domain only; render, events and parameter changes on the render thread.
// The target module lives in the same domain and is called directly.

#include "model/framework/StandardModule.h"
#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_node {
class ParamModNode;
}

namespace ostrel_module {

class ParamMod : public ModuleKit<ParamMod> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pmod");
    static constexpr const char* kClassName = "ParamMod";
    static constexpr uint32_t kSegmentSize = 8;

    static constexpr const char* kRefStr = "Ostl_ParamMod";
    static constexpr const char* kName = "Param Mod";
    static constexpr const char* kProtoName = "ParamModProto";
    static constexpr const char* kCtlrClassName = "ZCParamModCtlr";

    // --- ports ---
    static constexpr uint32_t kCvIn1Port = 83;
    static constexpr uint32_t kCvIn2Port = 84;

    // --- parameters (index v belongs to voice v) ---
    static constexpr uint32_t kModuleId = 120;
    static constexpr uint32_t kParamId = 121;
    static constexpr uint32_t kParamIndex = 123;
    static constexpr uint32_t kMinValue = 63;
    static constexpr uint32_t kMaxValue = 64;
    static constexpr uint32_t kMute = 58;
    static constexpr uint32_t kDataRate = 65;
    static constexpr uint32_t kAutoScale = 176;
    static constexpr uint32_t kOutValue = 271;

    static constexpr uint32_t kSessionSetUp = 1118;
    static constexpr uint32_t kRefreshModules = 1751;
    static constexpr uint32_t kVoices = 2;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // --- production ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    void moduleWasDeleted(ostrel_model::Module* deleted) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override {}
    void presetWasSet(int32_t presetNum) override;
    void render(ostrel_model::RenderContext* context) override;

    // --- non-virtual operations ---
    void setupTargetMod(int32_t moduleNumber, uint32_t voice);
    void setupTargetParam(int32_t paramId, uint32_t voice, uint32_t setRange);
    void updateModulationTargets();

    uint32_t isVoiceValid(uint32_t voice) const;
    uint32_t getTargetModuleNumber(uint32_t voice) const { return voice < kVoices ? targetModNum[voice] : 0; }
    uint32_t getForceNextSend(uint32_t voice) const;
    ostrel_node::ParamModNode* getVoiceNode(uint32_t voice) const { return voice < kVoices ? nodes[voice] : nullptr; }

private:
    void makeNodes();
    void releaseNodes();
    // The voice's range, scaling, mute and data rate as render reads them.
    void applyVoiceSettings(uint32_t voice);

    ostrel_node::ParamModNode* nodes[kVoices] = {nullptr, nullptr}; // retained
    uint32_t targetModNum[kVoices] = {0, 0};
    int32_t targetParamId[kVoices] = {0, 0};
};

} // namespace ostrel_module
