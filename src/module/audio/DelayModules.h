#pragma once
// The delay modules. "Audio Delay" (AudioDelay) delays a stereo signal by a length counted in
// base units (a note value at the session's tempo, a tenth of a millisecond or a
// millisecond) through a five-second line with feedback and a wet/dry mix; a new length (a
// new tempo included, taken at the next render) is reached by gliding the read head, heard
// as a passing change of pitch. "Ping Pong Delay" (PingPong) sends the mono sum through two
// two-second lines in a loop, the first heard on the left, the second on the right. Three
// types without catalogue entries are read from older projects: VarDelay (a one-second line
// with feedback and mix), SimpleDelay and MidiDelay (a fixed one-second echo at the engine's
// rate, audio only despite the name).
//
// A length longer than the line holds at the current tempo is brought down to the longest
// that fits ("Delay Length" rewritten, the maximum published as property 1044), so no line is
// ever read beyond its end. The tempo is the session's, as the renders give it: before the
// first render (a project being read and set up) a length in note values is held within the
// line but not rewritten. Bypassed, the input passes unchanged and the lines stand still;
// their echoes resume when bypass ends.
//
// Threads: engine-domain modules (see EffectModule). Lines are allocated at set-up only. A
// tempo change met while rendering rewrites "Delay Length" and may publish 1044 from the
// render thread: both take memory only from the domain's pools.

#include "module/ModuleKit.h"
#include "module/audio/EffectModule.h"

#include <cstdint>

namespace ostrel_model {
class MediaBuffer;
class MediaBufferAudio;
}

namespace ostrel_node {
class AudioDelayNode;
class CrossfadeNode;
class InputNode;
class Node;
}

namespace ostrel_module {

// Samples of one base unit (0 to 20; others clamped) at `rate` and `tempo`: units 0 to 18 are
// note values (a beat is a quarter note), 19 a tenth of a millisecond, 20 a millisecond.
double delayUnitSamples(int32_t baseUnit, double rate, double tempo);

// What AudioDelay and PingPong share: the length in base units, its maximum (property 1044)
// and the recalculation that keeps the length inside the line.
class TempoDelayBase : public EffectModule {
public:
    static constexpr uint32_t kFeedback = 418;
    static constexpr uint32_t kWetDryMix = 419;
    static constexpr uint32_t kDelayLength = 16;
    static constexpr uint32_t kBaseUnit = 126;
    static constexpr uint32_t kSlew = 105;
    static constexpr uint32_t kPropMaxDelayUnits = 1044;
    // Stored positions: Bypass, then the rows in order.
    enum Offset : int32_t { kOffFeedback = 1, kOffWetDryMix, kOffDelayLength, kOffBaseUnit, kOffSlew };
    // The tempo taken while no render has told the module one (or told it nonsense).
    static constexpr double kDefaultTempo = 120.0;

    using StandardModule::getProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;

    // The length in samples of the stored length at the stored unit, tempo and line; also
    // brings "Delay Length" within the maximum and publishes a new maximum. Before a render
    // has given the tempo, a length in note values is only held within the line for now:
    // the stored value stays as it is until the tempo is known.
    void recalcDelayLength();
    uint32_t getMaxDelayUnits() const { return maxDelayUnits; }
    double getTempo() const { return tempo; }

protected:
    void releaseNodes() override;
    Chain chainKind() const override { return Chain::kLinked; }
    // The line whose frames bound the length, and the nodes the length goes to.
    virtual ostrel_node::AudioDelayNode* lengthNode(uint32_t which) const = 0;
    // The tempo of `context`, or the one kept when it tells none.
    void takeTempo(ostrel_model::RenderContext* context);
    // The tempo a length is measured with before a render has given one.
    double provisionalTempo();

    uint32_t maxDelayUnits = 0;
    // The tempo of the last render's session; 0 until a render gives it.
    double tempo = 0.0;
    bool recalculating = false;
    // Set by the first render: until then nothing was heard from the lines, so the first
    // length is taken at once instead of glided to.
    bool primed = false;
};

class AudioDelay : public ModuleKit<AudioDelay, TempoDelayBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("audl");
    static constexpr const char* kClassName = "AudioDelay";
    static constexpr const char* kRefStr = "Ostl_AudioDelay";
    static constexpr const char* kName = "Audio Delay";
    static constexpr const char* kShortName = "AudioDelay";
    static constexpr const char* kProtoName = "AudioDelayProto";
    static constexpr const char* kCtlrClassName = "ZCAudioDelayCtlr";
    static constexpr float kLineSeconds = 5.0f;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    ostrel_node::AudioDelayNode* getDelayNode() const { return delayNode; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    ostrel_node::AudioDelayNode* lengthNode(uint32_t which) const override { return which == 0 ? delayNode : nullptr; }

private:
    ostrel_node::InputNode* inputNode = nullptr;      // retained
    ostrel_node::AudioDelayNode* delayNode = nullptr; // retained
};

class PingPong : public ModuleKit<PingPong, TempoDelayBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ppod");
    static constexpr const char* kClassName = "PingPong";
    static constexpr const char* kRefStr = "Ostl_PingPong";
    static constexpr const char* kName = "PingPong Delay";
    static constexpr const char* kShortName = "PingPong";
    static constexpr const char* kProtoName = "PingPongProto";
    static constexpr const char* kCtlrClassName = "ZCPingPongCtlr";
    static constexpr float kLineSeconds = 2.0f;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    ostrel_node::AudioDelayNode* getDelayNode(uint32_t which) const { return which < 2 ? delays[which] : nullptr; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    void reinitializeOwnBuffers(ostrel_model::EngineContext* context) override;
    ostrel_node::AudioDelayNode* lengthNode(uint32_t which) const override { return getDelayNode(which); }

private:
    ostrel_node::Node* inputs[2] = {nullptr, nullptr};      // retained: the mono sum's input, the loop's return
    ostrel_node::InputNode* dryInput = nullptr;             // retained
    ostrel_node::AudioDelayNode* delays[2] = {nullptr, nullptr}; // retained
    ostrel_node::CrossfadeNode* crossfade = nullptr;        // retained
};

// The per-channel delays read from older projects: an input node, a delay node and an output
// node for each of the two channels, by id.
class ChannelDelayBase : public EffectModule {
public:
    static constexpr uint32_t kChannels = 2;

    void render(ostrel_model::RenderContext* context) override;
    uint32_t getDelayNodeId(uint32_t channel) const { return channel < kChannels ? delayIds[channel] : 0; }

protected:
    void buildGraph(ostrel_model::EngineContext* context) override;
    void releaseNodes() override;
    // The delay node of one channel over `source`, added to the graph.
    virtual ostrel_node::Node* makeDelay(ostrel_node::Node* source) = 0;

    uint32_t inputIds[kChannels] = {0, 0};
    uint32_t delayIds[kChannels] = {0, 0};
    uint32_t outputIds[kChannels] = {0, 0};
};

class VarDelay : public ModuleKit<VarDelay, ChannelDelayBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("vdlm");
    static constexpr const char* kClassName = "VarDelay";
    static constexpr const char* kRefStr = "Ostl_VarDelay";
    static constexpr const char* kName = "Variable Audio Delay";
    static constexpr const char* kShortName = "VarAudioDelay";
    static constexpr const char* kProtoName = "VarDelayProto";
    static constexpr const char* kCtlrClassName = "ZCVarDelayCtlr";
    static constexpr uint32_t kLengthInMs = 417;
    static constexpr uint32_t kFeedback = 418;
    static constexpr uint32_t kWetDryMix = 419;
    enum Offset : int32_t { kOffLengthInMs = 1, kOffFeedback, kOffWetDryMix };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    const char* effectClassName() const override { return kClassName; }
    ostrel_node::Node* makeDelay(ostrel_node::Node* source) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
};

// The fixed echo; MidiDelay is the same under its own type identifier.
class SimpleDelayBase : public ChannelDelayBase {
protected:
    ostrel_node::Node* makeDelay(ostrel_node::Node* source) override;
    void pushAll() override {}
    void pushParam(uint32_t) override;
};

class SimpleDelay : public ModuleKit<SimpleDelay, SimpleDelayBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sdlm");
    static constexpr const char* kClassName = "SimpleDelay";
    static constexpr const char* kRefStr = "Ostl_SimpleDelay";
    static constexpr const char* kName = "Simple Audio Delay";
    static constexpr const char* kShortName = "SimpleAudioDelay";
    static constexpr const char* kProtoName = "SimpleDelayProto";
    static constexpr const char* kCtlrClassName = "ZCSimpleDelayCtlr";

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    const char* effectClassName() const override { return kClassName; }
};

class MidiDelay : public ModuleKit<MidiDelay, SimpleDelayBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mddl");
    static constexpr const char* kClassName = "MidiDelay";
    static constexpr const char* kRefStr = "Ostl_MidiDelay";
    static constexpr const char* kName = "Simple Audio Delay";
    static constexpr const char* kShortName = "SimpleMidiDelay";
    static constexpr const char* kProtoName = "MidiDelayProto";
    static constexpr const char* kCtlrClassName = "ZCMidiDelayCtlr";

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    const char* effectClassName() const override { return kClassName; }
};

} // namespace ostrel_module
