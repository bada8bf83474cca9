#pragma once
// One voice of a polyphonic sound source: a small sub-graph (amplitude envelope, fan-out
// nodes, modulation nodes and a last node that makes the voice's signal) that plays one note
// at a time and hands itself back to its PolyNode when its amplitude envelope has run out.
// Its nodes are retained in the modulation list; the other node references point into it.
//
// Threads: engine domain. Voices are made and wired between render calls; render, the note
// calls and releaseVoice run on the render thread and never allocate, lock or log to standard
// I/O directly (the sample-start modulation logs through the domain's logger).

#include "node/EnvelopeNode.h"

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_node {

class PolyNode;

// What a voice needs of the sample player it drives: its play position, and its sample and
// loop bounds in percent of the sample. The sample player node implements it.
class VoiceSample {
public:
    // The voice is going back to its pool: the player lets go of anything it holds for it.
    virtual void detachVoice() = 0;
    virtual float getPlayPosition() = 0;
    virtual float getFrameCount() = 0;
    virtual uint32_t getSampleBoundsMode() = 0;
    virtual float getSampleStartPercent() = 0;
    virtual void setSampleStartPercent(float percent) = 0;
    virtual float getLoopStartPercent() = 0;
    virtual void setLoopStartPercent(float percent) = 0;
    virtual float getLoopEndPercent() = 0;
    virtual void setLoopEndPercent(float percent) = 0;

protected:
    ~VoiceSample() = default;
};

class SynthNode : public Node, public EnvelopeVoice {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nsyn");
    static constexpr const char* kClassName = "SynthNode";
    static constexpr uint32_t kModListCapacity = 16;
    static constexpr uint32_t kFanoutListCapacity = 8;
    static constexpr uint32_t kNumModRoutes = 2;
    // The modulation target that moves the sample start.
    static constexpr uint32_t kTargetSampleStart = 428;
    // Flag bit of notes on the owner's private channel 99 (the owner hears of their release).
    static constexpr uint32_t kFlagChannel99 = 1;

    // A voice registered with `polyNode` (added to its voices and its free stack). Autoreleased.
    static SynthNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode);
    // Accepts a SynthNode and the voice classes built on it (clip and sample players).
    static SynthNode* cast(Object* o);

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases both lists, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // Clears the released flag, the start offset and the spare flag word.
    void resetState() override;
    // The voice's signal (output node x amplitude envelope) into `buffer`, which it
    // overwrites; `buffer` untouched without an output node or while the envelope is idle.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // render(renderContext, buffer), and the voice's result added into `mix` as
    // `mix->addFrom(buffer)` afterwards would add it, in the same pass that makes it when it
    // can (a PolyNode mixing through its own buffer). True when `mix` has its part; false when
    // the caller still has to add the buffer. For voices of this exact class only: the
    // subclasses render their own way.
    // `plain`: the caller has seen that both are plain audio buffers of the exact class.
    bool renderMixing(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer,
                      ostrel_model::MediaBuffer* mix, bool plain = false);

    // --- voice operations, in this order ---
    // Note events of voices without modulation nodes; empty here.
    virtual void handleMidiEvent(ostrel_event::MidiEvent*) {}
    // Lets go of the sample player and goes back to the PolyNode.
    virtual void releaseVoice();
    // The amplitude envelope's release has ended.
    void setEnvelopeDone() override { envelopeDone = 1; }
    // Fast release of the amplitude envelope (voice stealing); marks the voice released.
    virtual void abort();
    // A sounding voice: stops its envelope, marks it released and hands it back at once. An
    // idle voice is left as it is.
    virtual void abortHardStop();
    virtual uint32_t isReleased() { return released; }
    virtual float getNoteValue() { return noteValue; }
    virtual void setNoteValue(float note) { noteValue = note; }
    virtual uint32_t isEnvelopeActive();
    virtual uint32_t getEnvelopeStage();
    // Control frames the next render waits before the voice sounds.
    virtual void setStartOffset(uint32_t controlFrames) { startOffset = controlFrames; }
    // The owner's note-off for this voice, `controlFrames` into the cycle about to render
    // (at once for 0): a choke by a note later in the cycle lets the voice sound up to that
    // note's frame. The earliest of several asks holds; a new note's reset drops it.
    void releaseAt(uint32_t controlFrames);
    uint32_t getReleaseOffset() const { return releaseOffset; }
    static constexpr uint32_t kNoRelease = UINT32_MAX;
    // Appends (retains) `node` to the modulation list; returns its index.
    virtual uint32_t addModNode(Node* node);
    virtual void setAmpEnvelope(EnvelopeNode* envelope);
    virtual void setSampleNode(Node* node);
    virtual void setAmpEnvelopeFanout(Node* node);
    // A fan-out whose values the voice's modulation routes and the voice's own nodes read.
    // While no route with a depth reads anything, the voice leaves it to its readers and only
    // moves it on (Node::advance) after its last node's render.
    virtual void addFanoutNode(Node* node);
    virtual void setOutputNode(Node* node);
    virtual uint32_t hasModNodes();

    // At most `n` channels of the voice's signal are made and mixed (0 reads as 1); the
    // buffer's and the mix's further channels are left as they are. A voice of a mono sample
    // whose pan stage reads only the first channel needs only that one.
    void setChannelLimit(uint32_t n) { channelLimit = n ? n : 1; }
    uint32_t getChannelLimit() const { return channelLimit; }

    // --- plain accessors ---
    Node* getModNode(uint32_t index);
    Node* getSampleNode() const { return sampleNode; }
    // The sample node as a sample player (class checked when it was set), or null.
    VoiceSample* getVoiceSample() const { return sample; }
    EnvelopeNode* getAmpEnvelope() const { return ampEnvelope; }
    Node* getOutputNode() const { return outputNode; }
    PolyNode* getPolyNode() const { return owner; }
    int32_t getZone() const { return zone; }
    void setZone(int32_t value) { zone = value; }
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t value) { flags = value; }
    uint32_t getStartOffset() const { return startOffset; }
    uint32_t isEnvelopeDone() const { return envelopeDone; }

    // --- modulation routes (routes 2 and up are ignored) ---
    void setModSource(uint32_t route, uint32_t enabled, uint32_t index);
    void setModTarget(uint32_t route, uint32_t code);
    void setModDepth(uint32_t route, float depth);
    uint32_t isModActive(uint32_t route) const;
    // Route `route` as set (all 0 for a route past the last).
    uint32_t getModSource(uint32_t route) const { return route < kNumModRoutes ? routes[route].enabled : 0; }
    uint32_t getModSourceIndex(uint32_t route) const { return route < kNumModRoutes ? routes[route].sourceIndex : 0; }
    uint32_t getModTarget(uint32_t route) const { return route < kNumModRoutes ? routes[route].target : 0; }
    float getModDepth(uint32_t route) const { return route < kNumModRoutes ? routes[route].depth : 0.0f; }
    // 1 while an active route has a depth other than 0: only then are the fan-outs' values
    // read before the voice's last node renders (a route at depth 0 moves nothing, whatever
    // finite value its source holds).
    uint32_t routesReadValues() const { return routesRead; }
    // Applies route `route` when active and its value changed since it was last applied.
    void applyModulation(uint32_t route);

protected:
    const char* nodeClassName() const override { return kClassName; }
    // The voice's lists and its PolyNode registration: every voice class runs exactly this.
    void initVoice(NodeGraph* graph, PolyNode* polyNode);

private:
    struct ModRoute {
        uint32_t enabled = 0;
        uint32_t sourceIndex = 0;
        uint32_t target = 0;
        float depth = 0.0f;
        float lastValue = 0.0f;
    };

    // Where the voice's samples are mixed while they are made: the mix's channel list, how
    // many channels and frames of it take part.
    struct MixPlan {
        ostrel_model::AudioBufferList* to = nullptr;
        uint32_t channels = 0;
        uint32_t frames = 0;
    };

    // Whether `buffer` can be mixed into `mix` while it is made; fills the plan.
    static bool planMix(ostrel_model::MediaBuffer* buffer, ostrel_model::MediaBuffer* mix, MixPlan* plan);
    // planMix for two buffers known to be plain audio buffers of the exact class.
    static bool planPlainMix(ostrel_model::MediaBufferAudio* buffer, ostrel_model::MediaBufferAudio* mix,
                             MixPlan* plan);
    // Moves the sample player's start (and with it the loop) to follow a modulation value.
    void setSampleStartFromModulation(float value);
    void refreshRoutesRead();
    // The envelope values of this render and how many there are.
    const float* renderEnvelope(ostrel_model::RenderContext* renderContext, uint32_t* frames);
    // buffer = envelope x the output node's result, over the call's audio frames; with a
    // plan, also mixed into the plan's channels.
    void applyEnvelope(ostrel_model::MediaBuffer* buffer, ostrel_model::MediaBuffer* source, const float* env,
                       uint32_t envFrames, uint32_t frames, uint32_t controlRate, const MixPlan* plan);
    void renderVoice(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer,
                     ostrel_model::MediaBuffer* mix);
    // Control frames [from, to) of the cycle into the same frames of `buffer`, the rest of the
    // buffer left as it is.
    void renderPart(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer, uint32_t from,
                    uint32_t to);
    // The owner's note-off now.
    void sendRelease();
    // Lets the voice's fan-outs render again in the same cycle (the part after a release).
    void forgetRenderedParts();

    PolyNode* owner = nullptr;
    float noteValue = 0.0f;
    uint32_t released = 0;
    uint32_t envelopeDone = 0;
    uint32_t spareFlags = 0;
    int32_t zone = -1;
    uint32_t startOffset = 0;
    uint32_t releaseOffset = kNoRelease;
    uint32_t flags = 0;
    ostrel_base::ArrayList* modNodes = nullptr;
    ostrel_base::ArrayList* fanoutNodes = nullptr;
    EnvelopeNode* ampEnvelope = nullptr;
    Node* sampleNode = nullptr;
    VoiceSample* sample = nullptr;
    Node* envelopeFanout = nullptr;
    Node* outputNode = nullptr;
    ModRoute routes[kNumModRoutes];
    uint32_t routesRead = 0;
    // Some route has a source and a target (its depth may be 0): only then does a render
    // apply the routes.
    bool routesActive = false;
    uint32_t channelLimit = UINT32_MAX;
    // During renderMixing: the buffer to mix into, and whether the render did.
    ostrel_model::MediaBuffer* mixTarget = nullptr;
    bool mixTargetPlain = false;
    bool mixed = false;
};

} // namespace ostrel_node
