#pragma once
// The voice that the sample synth and the drum kit both play: a sample player (AudioClipNode)
// shaped by an amplitude envelope, a multi-mode filter driven by a second envelope, an LFO, and
// two modulation slots that feed mixers on the filter cutoff, the pitch and the loop
// cross-fade. Every voice is built in the same order, so the position of each node in a
// voice's modulation list is the same in all of them; the kit keeps those positions once.
//
// Also here: what a parameter value does to one voice (times on the logarithmic envelope
// scale, filter, LFO and sample-player settings), and the modulation routing of a slot across
// a voice pool, so both modules drive their voices through one set of rules.
//
// Threads: engine domain. Voices are built between render calls (production set-up); the
// setters and the routing run between render calls or on the render thread and never
// allocate (mixer inputs are fixed slots whose source and gain change in place).

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class Visitor;
}

namespace ostrel_model {
class EngineContext;
class MediaBuffer;
class MediaBufferAudio;
class Module;
class RenderContext;
struct AudioBufferList;
}

namespace ostrel_node {
class AudioClipNode;
class ConstNode;
class EnvelopeNode;
class LfoNode;
class MixerNode;
class MultiFilterNode;
class Node;
class NodeGraph;
class PanVolNode;
class PolyNode;
class SynthNode;
}

namespace ostrel_module {

// Modulation sources and destinations (the values of the slots' parameters).
struct SampleModIds {
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kLfo1 = 1001;
    static constexpr int32_t kLfo2 = 1002;
    static constexpr int32_t kEnv1 = 1003;
    static constexpr int32_t kEnv2 = 1004;
    static constexpr int32_t kNoteNum = 1005;
    static constexpr int32_t kVelocity = 1006;
    static constexpr int32_t kPitchBend = 1007;
    static constexpr int32_t kAftertouch = 1008;
    static constexpr int32_t kDestCutoff = 5001;
    static constexpr int32_t kDestTuning = 5007;
    static constexpr int32_t kDestCrossFade = 5020;
    // What the panels offer (properties 1064 and 1065), in their order.
    static constexpr int32_t kOfferedSources[] = {kNone, kLfo1, kEnv1, kEnv2, kNoteNum, kVelocity};
    static constexpr int32_t kOfferedDests[] = {kNone, kDestCutoff, kDestTuning, kDestCrossFade};
};

// Parameter ids the voices understand, shared by both modules.
struct SampleVoiceParams {
    static constexpr uint32_t kAttack = 266;
    static constexpr uint32_t kDecay = 267;
    static constexpr uint32_t kSustain = 268;
    static constexpr uint32_t kHold = 269;
    static constexpr uint32_t kRelease = 270;
    static constexpr uint32_t kEnv2Attack = 531;
    static constexpr uint32_t kEnv2Decay = 532;
    static constexpr uint32_t kEnv2Sustain = 533;
    static constexpr uint32_t kEnv2Hold = 534;
    static constexpr uint32_t kEnv2Release = 535;
    static constexpr uint32_t kCutoff = 434;
    static constexpr uint32_t kResonance = 435;
    static constexpr uint32_t kFilterMode = 554;
    static constexpr uint32_t kFilterEnvAmt = 555;
    static constexpr uint32_t kLfoWaveform = 124;
    static constexpr uint32_t kLfoUnit = 126;
    static constexpr uint32_t kLfoFreq = 127;
    static constexpr uint32_t kTune = 441;
    static constexpr uint32_t kVelocitySens = 440;
    static constexpr uint32_t kCrossFade = 453;
    static constexpr uint32_t kLoopMode = 411;
    static constexpr uint32_t kConstLoopPitch = 456;
    static constexpr uint32_t kSampleStart = 428;
    static constexpr uint32_t kLoopStart = 429;
    static constexpr uint32_t kLoopEnd = 430;
};

// One bank of voices on a graph of its own: the voice pool and the pan and volume stage the
// pool mixes its voices through. The graph is the part's (retained); pool and stage live in it.
struct SampleVoicePart {
    ostrel_node::NodeGraph* graph = nullptr;
    ostrel_node::PolyNode* pool = nullptr;
    ostrel_node::PanVolNode* stage = nullptr;

    // Releases the graph and with it every node and scratch buffer of the voices.
    void release();
    void reinitializeBuffers(ostrel_model::EngineContext* context);
    void visit(ostrel_base::Visitor* visitor, void* arg) const;
    // One cycle into `out`: the stage pulls the pool, which mixes its sounding voices.
    void render(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* out);
    // `sample` (null leaves the voices alone) to every clip, the stage mono or stereo after it.
    void giveSample(const class SampleVoiceKit& kit, ostrel_model::MediaBufferAudio* sample, float rate);
};

class SampleVoiceKit {
public:
    // Positions in a voice's modulation list.
    struct Indexes {
        uint32_t ctlCopy = 0;
        uint32_t clip = 0;
        uint32_t env2 = 0;
        uint32_t lfo = 0;
        uint32_t lfoFanout = 0;
        uint32_t cutoffMixer = 0;
        uint32_t env2Fanout = 0;
        uint32_t pitchMixer = 0;
        uint32_t crossFadeMixer = 0;
        uint32_t constant[2] = {0, 0};
    };

    // Envelope times are stored as v meaning 10^(v/10) seconds.
    static float logTimeToSeconds(float value);

    // One voice in `graph`, registered with `pool`; its buffers are sized for `context`.
    // Null when memory ran out.
    ostrel_node::SynthNode* buildVoice(ostrel_base::MemoryManager* mm, ostrel_node::NodeGraph* graph,
                                       ostrel_node::PolyNode* pool, ostrel_model::EngineContext* context,
                                       uint32_t constLoopPitch);
    const Indexes& indexes() const { return idx; }
    // `part` (released first) as a graph of `voices` voices for `context`, the pool calling
    // back `owner`. False, and the part empty, when memory ran out.
    bool buildPart(SampleVoicePart* part, ostrel_base::MemoryManager* mm, ostrel_model::Module* owner,
                   ostrel_model::EngineContext* context, uint32_t voices, uint32_t constLoopPitch);

    // --- a voice's nodes ---
    ostrel_node::AudioClipNode* clipOf(ostrel_node::SynthNode* voice) const;
    ostrel_node::EnvelopeNode* env1Of(ostrel_node::SynthNode* voice) const;
    ostrel_node::EnvelopeNode* env2Of(ostrel_node::SynthNode* voice) const;
    ostrel_node::MultiFilterNode* filterOf(ostrel_node::SynthNode* voice) const;
    ostrel_node::LfoNode* lfoOf(ostrel_node::SynthNode* voice) const;
    ostrel_node::ConstNode* constantOf(ostrel_node::SynthNode* voice, uint32_t slot) const;
    // The node a source id stands for in this voice (slot picks the constant), or null.
    ostrel_node::Node* sourceNode(ostrel_node::SynthNode* voice, int32_t sourceId, uint32_t slot) const;
    // The mixer a destination id stands for in this voice, or null.
    ostrel_node::MixerNode* destMixer(ostrel_node::SynthNode* voice, int32_t destId) const;

    // --- settings ---
    // A shared voice parameter (SampleVoiceParams) to one voice; false for an id it does not
    // know.
    bool applyParam(ostrel_node::SynthNode* voice, uint32_t paramId, float value) const;
    // The same to every voice of `pool` (none).
    void applyToPool(ostrel_node::PolyNode* pool, uint32_t paramId, float value) const;
    // The sample to every clip of the pool; a null list silences them.
    void setSample(ostrel_node::PolyNode* pool, ostrel_model::AudioBufferList* list, uint32_t frames,
                   float sampleRate) const;

    // --- note start ---
    // The clip's note, velocity and bend, back to the sample start, both envelopes started,
    // and the constants of slots whose source is note number or velocity.
    void startNote(ostrel_node::SynthNode* voice, float note, float velocity, float bend, const int32_t sources[2]) const;
    void endNote(ostrel_node::SynthNode* voice) const;
    // The note-offs of `frames` control frames of `in` to `pool`, note-ons left out: what a
    // bypassed module still does, so that keys let go meanwhile end their voices.
    static void deliverNoteOffs(ostrel_node::PolyNode* pool, ostrel_model::MediaBuffer* in, uint32_t frames);

    // --- modulation routing over every voice of a pool ---
    void disconnectSlot(ostrel_node::PolyNode* pool, uint32_t slot, int32_t destId) const;
    void connectSlot(ostrel_node::PolyNode* pool, uint32_t slot, int32_t sourceId, int32_t destId, float amount) const;
    void setSlotAmount(ostrel_node::PolyNode* pool, uint32_t slot, int32_t destId, float amount) const;
    // What changing one of a slot's three parameters does: a new source replaces the old at
    // the same destination; a new destination clears the old (`oldDest`) before connecting;
    // a new amount only changes the gain.
    enum class SlotParam { kSource, kDest, kAmount };
    void slotParamChanged(ostrel_node::PolyNode* pool, uint32_t slot, SlotParam changed, int32_t sourceId,
                          int32_t destId, float amount, int32_t oldDest) const;
    // A preset applied again: the slot rebuilt when its source or destination differ from the
    // previous preset's, or always when `dirty` (the first application after a build or a
    // read, when a stale route may sit at the current destination too).
    void reapplySlot(ostrel_node::PolyNode* pool, uint32_t slot, int32_t sourceId, int32_t destId, float amount,
                     int32_t oldSourceId, int32_t oldDestId, bool dirty) const;

private:
    Indexes idx;
};

} // namespace ostrel_module
