#pragma once
// The wavetable oscillator voice: plays a WaveTable, picking the waveform of the played
// octave and morphing between two neighbouring series by a position value. Three input nodes
// drive it: the pitch (the first value of its buffer), the morph position (likewise) and a
// phase modulation (one value per audio frame, in frames of the waveform, added to the phase
// increment). Samples are read at the truncated phase, without interpolation between samples
// or crossfade between octaves: that raw stepped sound is the instrument's character.
//
// The phase increment is set for a waveform of 2048 samples; a waveform of length L sounds at
// frequency x 2048 / L. Every read stays inside its waveform: the phase is wrapped into the
// waveform played however far modulation or a shorter waveform (a new octave or table) moved
// it, and the blended series' waveform, when its length differs, is read at the same place of
// its own cycle. A missing or empty waveform reads as silence.
//
// The voice never ends by itself (isEnvelopeActive answers 1); the module stops it.
//
// Threads: engine domain. The setters and setWaveTable run between render calls (the table is
// replaced there; it is kept alive by the node; a table is not changed while installed, so the
// waveforms picked from it are kept until the position or octave moves); render runs on the render thread and never
// allocates, locks or logs.

#include "node/SynthNode.h"

namespace ostrel_model {
class WaveTable;
class Waveform;
}

namespace ostrel_node {

class WaveOscilNode : public SynthNode {
public:
    // Shared with AudioClipNode: both are sample-reading voices to the casts of the node layer.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("acln");
    static constexpr const char* kClassName = "WaveOscilNode";
    // The waveform length the phase increment is made for.
    static constexpr double kTableFrames = 2048.0;
    static constexpr float kDefaultNote = 60.0f;
    static constexpr double kDefaultSampleRate = 44100.0;

    // A voice registered with `polyNode`; the three inputs retained (any may be null).
    // Autoreleased.
    static WaveOscilNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode,
                                 Node* pitchNode, Node* positionNode, Node* modulationNode);
    // Checks the class itself: the type code alone also names an AudioClipNode.
    static WaveOscilNode* cast(Object* o);

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the envelope, the table and the inputs, then the voice's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t needsBeginCycle() override { return 0; }
    // Sample rate and table rate from the context; the pitch worked out again.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // Overwrites the first channel of `buffer` for the call's audio frames; `buffer` untouched
    // without a table or anything readable in it. Returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // The same render with the three input values handed in by an owner that works them out
    // itself (no input node is rendered): `pitch` and `position` as the first values of the
    // pitch and position inputs, `modulation` the per-frame phase modulation (null or fewer
    // than the call's frames: none past them), scaled by the modulation amount. Returns the
    // number of frames of the first channel written (0: `buffer` untouched).
    uint32_t renderValues(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer, float pitch,
                          float position, const float* modulation, uint32_t modCount);

    // --- voice operations: the module drives the oscillator, so these do nothing ---
    void resetState() override {}
    void handleMidiEvent(ostrel_event::MidiEvent*) override {}
    void abort() override {}
    void abortHardStop() override {}
    void setEnvelopeDone() override {}
    uint32_t isEnvelopeActive() override { return 1; }
    // The stage of the envelope node; 0 without one.
    uint32_t getEnvelopeStage() override;

    // --- set-up ---
    // Retains the new table and releases the old one (logged with the number of waveforms of
    // its first series).
    void setWaveTable(ostrel_model::WaveTable* table);
    ostrel_model::WaveTable* getWaveTable() const { return waveTable; }
    void setEnvelope(EnvelopeNode* envelope);
    EnvelopeNode* getEnvelope() const { return static_cast<EnvelopeNode*>(envelope); }
    // Semitones added to the pitch input unless the pitch is fixed; logged.
    void setOffsetTune(float semitones);
    float getOffsetTune() const { return offsetTune; }
    // 1: the pitch is the fixed note alone; 0: note + offset tune.
    void setFixedPitch(uint32_t flag);
    uint32_t getFixedPitch() const { return fixedPitch; }
    void setFixedNote(float note);
    float getFixedNote() const { return fixedNote; }
    // Limited to 1.
    void setMorphOffset(float offset);
    float getMorphOffset() const { return morphOffset; }
    // Each modulation value is multiplied by this before it joins the phase increment (1 by
    // default: the modulation input is taken as it comes).
    void setModulationAmount(float amount) { modulationAmount = amount; }
    float getModulationAmount() const { return modulationAmount; }
    // The module's names for the three settings above: "Tuning Mode" 1 plays the absolute
    // tuning (the pitch input alone), 0 tracks the pitch input plus the offset tune;
    // "Absolute Tuning" is the note of the free mode; "Timbre" the position across the series.
    void setTuningMode(uint32_t mode) { setFixedPitch(mode != 0 ? 1 : 0); }
    uint32_t getTuningMode() const { return fixedPitch; }
    void setAbsoluteTuning(float note) { setFixedNote(note); }
    void setTimbre(float position) { setMorphOffset(position); }

    Node* getPitchNode() const { return pitchNode; }
    Node* getPositionNode() const { return positionNode; }
    Node* getModulationNode() const { return modulationNode; }

    // --- state, for the module's display and for tests ---
    float getNote() const { return note; }
    float getFrequency() const { return frequency; }
    int32_t getOctave() const { return octave; }
    double getPhase() const { return phase; }
    double getPhaseIncrement() const { return phaseIncrement; }
    double getSampleRate() const { return sampleRate; }
    float getTableRate() const { return tableRate; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // The two waveforms of one render and how to blend them.
    struct Blend {
        const float* a = nullptr;
        uint32_t lengthA = 0;
        const float* b = nullptr;
        uint32_t lengthB = 0;
        float fraction = 0.0f;
    };

    void initOscil(NodeGraph* graph, PolyNode* polyNode, Node* pitch, Node* position, Node* modulation);
    // Frequency, octave and phase increment from the note, offset tune and fixed note.
    void recalcPitch();
    // The first value the input renders; `fallback` when it renders nothing.
    static float firstValue(Node* input, ostrel_model::RenderContext* renderContext, float fallback);
    // The input's values for this render (per frame) and how many there are.
    static const float* inputValues(Node* input, ostrel_model::RenderContext* renderContext, uint32_t* count);
    // The waveforms of the current octave in the series the position selects; false when
    // nothing of the table can be read.
    bool selectWaveforms(float position, Blend* blend) const;
    // The blend for `position` at the current octave, worked out again only when the table,
    // the position, the morph offset or the octave changed since the last render.
    bool currentBlend(float position);
    void renderFrames(const Blend& blend, const float* modulation, uint32_t modCount, float* out, uint32_t frames);

    ostrel_model::WaveTable* waveTable = nullptr;
    // Held as a plain node: the envelope's own `release` field hides Object::release.
    Node* envelope = nullptr;
    Node* pitchNode = nullptr;
    Node* positionNode = nullptr;
    Node* modulationNode = nullptr;
    uint32_t fixedPitch = 0;
    float note = kDefaultNote;
    float offsetTune = 0.0f;
    float fixedNote = kDefaultNote;
    float frequency = 0.0f;
    int32_t octave = 4;
    float morphOffset = 0.0f;
    float modulationAmount = 1.0f;
    // The waveforms last selected and what they were selected for.
    Blend lastBlend;
    bool blendReadable = false;
    bool blendValid = false;
    float blendPosition = 0.0f;
    int32_t blendOctave = 0;
    double sampleRate = kDefaultSampleRate;
    float tableRate = float(kDefaultSampleRate / kTableFrames);
    float tableRateReciprocal = float(kTableFrames / kDefaultSampleRate);
    double phase = 0.0;
    double phaseIncrement = 4.0;
};

} // namespace ostrel_node
