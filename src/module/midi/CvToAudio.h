#pragma once
// The "CV To Audio" module: turns two control-voltage signals into the two channels of an
// audio output, each control value held for the whole block of audio frames it stands for
// (ControlRate frames), so a CV can drive audio-rate inputs. Bypass silences the output.
// Each channel is one CvToAudioNode reading an input node that is handed the CV input's
// buffer every cycle, and writing its channel of the "Audio Out" buffer.
//
// Threads: an engine-domain module; its definition is built by the dispatcher at start-up.
// The nodes are made with the module (in the domain that makes it) and travel with it. render
// runs on the render thread: it hands buffers to the nodes and has them fill the channels;
// nothing is allocated, locked or logged.

#include "model/framework/StandardModule.h"
#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_node {
class CvToAudioNode;
class InputNode;
}

namespace ostrel_module {

class CvToAudio : public ModuleKit<CvToAudio> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cv2a");
    static constexpr const char* kClassName = "CvToAudio";
    // Its own segment is a header only.
    static constexpr uint32_t kSegmentSize = 8;
    static constexpr uint32_t kChannels = 2;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CvToAudio";
    static constexpr const char* kName = "CV To Audio";
    static constexpr const char* kShortName = "CvToAudio";
    static constexpr const char* kProtoName = "CvToAudioProto";
    static constexpr const char* kCtlrClassName = "ZCCvToAudioCtlr";

    // --- port ids (each port's connections are stored in the parameter of the same id) ---
    static constexpr uint32_t kCvIn1Port = 83;
    static constexpr uint32_t kCvIn2Port = 85;
    static constexpr uint32_t kAudioOutPort = 193;
    static constexpr int32_t kBypassOffset = 0;

    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    // The standard module's fields, then the two channels' nodes made anew.
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    void autoConnect() override {}
    void render(ostrel_model::RenderContext* context) override;

    ostrel_node::CvToAudioNode* getChannelNode(uint32_t channel) const
    {
        return channel < kChannels ? toAudio[channel] : nullptr;
    }

private:
    void makeNodes();
    void releaseNodes();

    ostrel_node::InputNode* cvInput[kChannels] = {nullptr, nullptr};      // retained
    ostrel_node::CvToAudioNode* toAudio[kChannels] = {nullptr, nullptr}; // retained
};

} // namespace ostrel_module
