#pragma once
// "AudioMixer": four stereo inputs summed into one stereo output, each through a pan and
// volume node (volume as a fader position, balance-style pan that turns only the far side
// down, mute) adding into the output. A mono source feeds both sides once its connection has
// been announced; each input channel keeps a name the panel gives it (property 1021).
//
// Threads: an engine-domain module. The node graph is made at production set-up and follows
// buffer-size changes; render hands the port buffers to the graph's input nodes and renders
// the four nodes into the output without allocating, locking or printing. While every gain
// has settled, the four nodes' adds run as one pass over the frames, planned once and kept
// from cycle to cycle while nothing it depends on changes.

#include "module/ModuleKit.h"
#include "node/PanVolNode.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_node {
class InputNode;
class NodeGraph;
}

namespace ostrel_module {

class AudioMixer : public ModuleKit<AudioMixer> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("amix");
    static constexpr const char* kClassName = "AudioMixer";
    // Own segment: header and the reference of the channel-name list.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    static constexpr const char* kRefStr = "Ostl_AudioMixer";
    static constexpr const char* kName = "AudioMixer";
    static constexpr const char* kShortName = "AudioMixer";
    static constexpr const char* kProtoName = "AudioMixerProto";
    static constexpr const char* kCtlrClassName = "ZCAudioMixerCtlr";

    static constexpr uint32_t kInputs = 4;
    static constexpr uint32_t kVolumeParam = 437;
    static constexpr uint32_t kPanParam = 209;
    static constexpr uint32_t kMuteParam = 381;
    static constexpr uint32_t kFirstInPort = 1000;
    static constexpr uint32_t kAudioOutPort = 193;
    static constexpr uint32_t kPropItemName = 1021;
    enum Offset : int32_t { kOffBypass = 0, kOffVolume, kOffPan, kOffMute, kOffFirstIn, kOffAudioOut = kOffFirstIn + 4 };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- module protocol ---
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void portWasConnected(ostrel_model::Port* ownPort, ostrel_model::Port* otherPort) override;
    void portWasDisconnected(ostrel_model::Port* ownPort, ostrel_model::Port* otherPort) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    // The stored values pushed again, after a preset change or when the module is set up.
    void reapplyCurrPreset();
    void presetWasSet(int32_t presetNum) override;
    // The mixer links nothing by itself.
    void autoConnect() override {}
    void render(ostrel_model::RenderContext* context) override;

    using StandardModule::setProperty;
    // 1021: the name of input channel i (args an Integer i); a String or null.
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;

    // Builds the graph: one input node and one pan/volume node per input.
    void createNodeGraph(ostrel_model::EngineContext* context);
    ostrel_node::NodeGraph* getNodeGraph() const { return graph; }
    ostrel_node::PanVolNode* getStage(uint32_t i) const { return i < kInputs ? stages[i] : nullptr; }
    ostrel_base::String* getChannelName(uint32_t i) const;

private:
    void releaseGraph();
    // The one-frame buffer each stage owns (autoreleased; null when memory ran out).
    ostrel_model::MediaBufferAudio* stageScratch();
    void makeNames();
    // A stored value as a node may take it: NaN and values beyond the range clamped.
    void applyToStage(uint32_t i);

    // The port render reads: the output (slot kInputs) and the four inputs, found once the
    // set-up has made them (held by the port lists); until then looked up on every call.
    ostrel_model::MediaBuffer* slotBuffer(ostrel_model::RenderContext* context, uint32_t slot);
    ostrel_model::Port* findPort(uint32_t slot);

    ostrel_model::Port* ports[kInputs + 1] = {};
    bool portsFound = false;
    ostrel_node::NodeGraph* graph = nullptr;                // retained
    ostrel_node::InputNode* inputs[kInputs] = {};           // held by the graph
    ostrel_node::PanVolNode* stages[kInputs] = {};          // held by the graph
    ostrel_base::ArrayList* names = nullptr;                // retained; four Strings
    uint32_t connected = 0;
    // The settled one-pass sum as render last planned it. It checks every cycle that what it
    // rests on stands; besides, every change the module sees (a parameter, a preset, a
    // connection, the buffers, the graph, Bypass) drops it.
    ostrel_node::PanVolNode::SettledMix settled;
    // With the plan, when every input then read a plain output as its one connection: those
    // outputs, so the next reads take the shorter way (see Port::readSoleSource).
    ostrel_model::Port* routes[kInputs] = {};
    bool routed = false;
    // Every input's read by its route; false at the first that no longer stands (the reads
    // before it were taken, and taking them again changes nothing).
    [[gnu::always_inline]] bool readRoutes(ostrel_model::MediaBuffer** ins);
    void dropPlan()
    {
        settled.drop();
        routed = false;
    }
};

} // namespace ostrel_module
