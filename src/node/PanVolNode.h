#pragma once
// Volume, balance-style pan and mute for a mono or stereo source (at most 2 output
// channels), each channel's gain gliding to its target per sample (see VolumeNode). Pan does
// not attenuate at the centre: both channels sit at the volume, and panning moves the far
// channel down the fader scale, by up to 120 positions at a full pan. The output mode decides
// whether the result overwrites the destination or is added to it.
//
// The source is not retained: the module that owns both keeps it alive.
//
// Threads: engine domain. render runs on the render thread and never allocates or locks; the
// setters belong between render calls (parameter changes).

#include "model/device/AudioBufferList.h"
#include "node/Node.h"
#include "node/VolumeNode.h"

#include <cmath>
#include <new>

namespace ostrel_node {

class PanVolNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pvmn");
    static constexpr const char* kClassName = "PanVolNode";
    static constexpr uint32_t kChannels = 2;
    static constexpr float kSmoothing = 0.99f;
    // Fader positions between the near and the far channel at a full pan.
    static constexpr double kPanSpan = 240.0;

    // `outputBuffer` becomes the node's own buffer, which the source renders into. Pan 0,
    // volume 100, not muted, mono input; gains 0 gliding to 1.
    static PanVolNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                              ostrel_model::MediaBuffer* outputBuffer);
    static PanVolNode* cast(Object* o) { return ostrel_base::objectCast<PanVolNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The glide is counted in samples; nothing depends on the engine's rates.
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // The source renders into the own buffer; channels 0 and 1 of `buffer` get the input
    // (its own channel each with a stereo input, else channel 0) times their gliding gains,
    // overwritten or added by the output mode. Returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // Each setter recomputes both target gains.
    void setVolume(float position);
    void setPan(float value);
    void setStereoInput(uint32_t flag);
    void setMute(uint32_t flag);
    // Target gain of each channel: dbToGain(faderPosToDb(position)) x the mute factor.
    void recomputeGains();

    float getVolume() const { return volume; }
    float getPan() const { return pan; }
    uint32_t getStereoInput() const { return stereoInput; }
    uint32_t isMuted() const { return uint32_t(muteFactor) == 0; }
    float getCurrentGain(uint32_t channel) const { return channel < kChannels ? currentGains[channel] : 0.0f; }
    float getTargetGain(uint32_t channel) const { return channel < kChannels ? targetGains[channel] : 0.0f; }
    // The gain a settled channel plays (its target), or false while the channel glides.
    bool settledGain(uint32_t channel, float* gain) const
    {
        if (channel >= kChannels || !(std::fabs(targetGains[channel] - currentGains[channel]) < kGainSettled))
            return false;
        *gain = targetGains[channel];
        return true;
    }
    // A count that grows whenever something the stage's render reads of the stage itself
    // changes (gains, target or current, stereo input, mute, the source node, the own buffer,
    // the output mode): a kept SettledMix compares the sum of its stages' counts instead of
    // their fields (wide enough never to come round again).
    uint64_t getRevision() const { return revision; }
    // The base's setters, counted (see getRevision).
    void setBuffer(ostrel_model::MediaBuffer* buffer)
    {
        Node::setBuffer(buffer);
        ++revision;
    }
    void setReplaceOutput(uint32_t mode)
    {
        Node::setReplaceOutput(mode);
        ++revision;
    }
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    void setSourceNode(Node* node)
    {
        sourceNode = node;
        sourceClears = clearsItsBuffer(node);
        ++revision;
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }

    // What four stages, each reading its plain input node (an InputNode, which hands back what
    // it holds) given a source buffer, add to `out` one after the other in render: one pass
    // over the frames instead of a pass per stage, with the same sums in the same order, as a
    // plan made once and kept while nothing it rests on moves.
    class SettledMix {
    public:
        static constexpr uint32_t kStages = 4;

        // The plan for `stages`, whose source nodes are `sourceNodes` holding `sources`: only
        // when every stage adds, every gain has settled and each channel of `out` gets the
        // same frames from every stage, none of them overlapping `out` or another channel of
        // it; otherwise false, with no plan.
        // With `overSilence` the sums start from silence instead of what `out` holds: what
        // out->zeroBufferData(frames) and then the adds give, bit for bit, in the same single
        // pass (the first stage's term added to +0 rather than read back from `out`). Only
        // where that clearing would touch exactly the frames the pass writes: every channel
        // of the own list, no external one; otherwise false, no plan.
        bool make(PanVolNode* const* stages, Node* const* sourceNodes, ostrel_model::MediaBuffer* const* sources,
                  ostrel_model::MediaBuffer* out, uint32_t frames, bool overSilence);
        // True when the plan made for these stages still holds for this cycle's buffers: the
        // same frames, the same output and silence choice, every stage unchanged since (see
        // getRevision), and every channel list read the same list with the same entries
        // (counts, sizes and sample pointers). The caller vouches for the stages being the
        // ones the plan was made for (it drops the plan when it makes others).
        // Inline: with the reads before it, the whole of a settled cycle.
        [[gnu::always_inline]] bool holds(PanVolNode* const* stages, ostrel_model::MediaBuffer* const* sources,
                                          ostrel_model::MediaBuffer* out, uint32_t frames, bool overSilence) const
        {
            if (frames != planFrames || out != planOut || overSilence != planOverSilence)
                return false;
            return stereo ? holdsOf<true>(stages, sources, out) : holdsOf<false>(stages, sources, out);
        }
        // holds as a call, for the paths where a cycle is not settled anyway.
        bool holdsOutOfLine(PanVolNode* const* stages, ostrel_model::MediaBuffer* const* sources,
                       ostrel_model::MediaBuffer* out, uint32_t frames, bool overSilence) const;
        // The sums into `out` (and, over silence, its write position back to 0).
        void mix() const;
        void drop()
        {
            planFrames = 0;
            planOut = nullptr;
        }

        SettledMix() : hot(new (alignedStore + (-reinterpret_cast<uintptr_t>(alignedStore) & 15)) Hot()) {}
        SettledMix(const SettledMix&) = delete;
        SettledMix& operator=(const SettledMix&) = delete;

    private:
        // A list's entry as two words, so an entry is compared at once.
        typedef uint64_t Words __attribute__((vector_size(16)));
        // Four lanes of samples or of one gain.
        typedef float Lanes __attribute__((vector_size(16)));
        // A channel list as the plan read it: where it lies and its count; its first two
        // entries (the one of a mono list, see Hot) hold everything the sum reads of it.
        struct ListSeen {
            const ostrel_model::AudioBufferList* list = nullptr;
            uint32_t count = 0;
        };
        // What every cycle's check and pass read in lanes, on 16 bytes (the plan itself may
        // lie on 8), so that they take it straight from memory.
        struct Hot {
            // The entries seen: the output's, then each source's.
            Words seen[1 + kStages][kChannels] = {};
            // Each gain in all four lanes.
            Lanes gains[kChannels][kStages] = {};
        };
        // holds past the frames, output and silence; with `kStereo` every list read has two
        // channels.
        template <bool kStereo>
        [[gnu::always_inline]] bool holdsOf(PanVolNode* const* stages, ostrel_model::MediaBuffer* const* sources,
                     ostrel_model::MediaBuffer* out) const
        {
            uint64_t revisions = 0;
            for (uint32_t i = 0; i < kStages; ++i)
                revisions += stages[i]->revision;
            Words moved = {};
            if (revisions != stageRevisions || !sameList<kStereo>(out->audioChannels(), outList, hot->seen[0], &moved))
                return false;
            if (planOverSilence && (out->getCapacity() != outCapacity || out->getNumFrames() != outFrames ||
                                    out->getViewOffset() != outViewOffset))
                return false;
            for (uint32_t i = 0; i < kStages; ++i)
                if (!sources[i] || !sameList<kStereo>(sources[i]->audioChannels(), lists[i], hot->seen[1 + i], &moved))
                    return false;
            return (moved[0] | moved[1]) == 0;
        }
        // False when `list` is another list or has another count than the one seen; else
        // true, with the differences of its entries from `seen` or-ed into `moved`.
        template <bool kStereo>
        static bool sameList(const ostrel_model::AudioBufferList* list, const ListSeen& listSeen, const Words* seen,
                             Words* moved)
        {
            if (list != listSeen.list || list->mNumberBuffers != (kStereo ? kChannels : listSeen.count))
                return false;
            *moved |= entryWords(list->mBuffers[0]) ^ seen[0];
            if (kStereo || listSeen.count > 1)
                *moved |= entryWords(list->mBuffers[1]) ^ seen[1];
            return true;
        }
        static Words entryWords(const ostrel_model::AudioBuffer& entry)
        {
            static_assert(sizeof(ostrel_model::AudioBuffer) == sizeof(Words));
            Words w;
            __builtin_memcpy(&w, &entry, sizeof w);
            return w;
        }
        static void see(const ostrel_model::AudioBufferList* list, ListSeen* listSeen, Words* seen);
        template <bool kOverSilence>
        void mixPair() const;
        template <bool kOverSilence>
        void mixPairFrom(size_t f) const;
        template <bool kOverSilence>
        void mixChannel(uint32_t c) const;

        // The frames the cycle asked for and the output; 0 and null while there is no plan.
        uint32_t planFrames = 0;
        bool planOverSilence = false;
        uint32_t channels = 0;
        // Two channels of one length.
        bool pair = false;
        // Every list read (the output's and the sources') has two channels.
        bool stereo = false;
        ostrel_model::MediaBuffer* planOut = nullptr;
        uint32_t outCapacity = 0;
        uint32_t outFrames = 0;
        uint32_t outViewOffset = 0;
        ListSeen outList;
        ListSeen lists[kStages];
        // The sum of the stages' revisions.
        uint64_t stageRevisions = 0;
        const float* in[kChannels][kStages] = {};
        float gain[kChannels][kStages] = {};
        float* dst[kChannels] = {};
        uint32_t n[kChannels] = {};
        unsigned char alignedStore[sizeof(Hot) + 15];
        Hot* const hot;
    };

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // The input channel feeding output channel `c`: its own with a stereo input, else (or when
    // the source lacks it) channel 0.
    const float* inputFor(ostrel_model::MediaBuffer* source, uint32_t c, uint32_t* frames) const;
    // True when out->zeroBufferData(frames) clears exactly `written[c]` frames of each of the
    // `channels` channels of `outList` and nothing else.
    static bool coversClearing(ostrel_model::MediaBuffer* out, const ostrel_model::AudioBufferList* outList,
                               uint32_t channels, const uint32_t* written, uint32_t frames);
    // True for a source whose render empties the buffer it is given before anything else (a
    // voice pool, which sums its voices into it): render then leaves the clearing to it.
    static bool clearsItsBuffer(Node* node);
    // One channel over `n` frames; `add` adds the product to what `out` holds.
    void renderChannel(const float* in, float* out, uint32_t n, uint32_t channel, bool add);
    // Both channels of `buffer` replaced from one input channel at settled gains, in one pass;
    // false (nothing done) when the channel-by-channel render is needed.
    bool renderSettledMono(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* source,
                           ostrel_model::MediaBuffer* buffer);

    Node* sourceNode = nullptr;
    bool sourceClears = false;
    float pan = 0.0f;
    uint32_t stereoInput = 0;
    float muteFactor = 1.0f;
    float volume = 100.0f;
    float currentGains[kChannels] = {0.0f, 0.0f};
    float targetGains[kChannels] = {1.0f, 1.0f};
    float smoothing = kSmoothing;
    uint64_t revision = 0;
};

} // namespace ostrel_node
