#pragma once
// The "Sample Synth": plays one audio file (the sample) polyphonically from MIDI notes. Each
// note starts one of eight voices (SampleVoiceKit) that plays the sample transposed against
// the base note, loops part of it, shapes it with two envelopes and a multi-mode filter; the
// voices are summed through a volume and pan stage into the stereo "Audio Out". Two
// modulation slots route LFO, envelopes, note number or velocity to the cutoff, the pitch or
// the loop cross-fade. "Play/Stop" plays the base note by itself, optionally switched by the
// session's clock ("AutoStart").
//
// The sample path is kept as the project gives it: absolute, or "./name" inside the
// "AudioSamples" folder of the project's media folder; it is resolved against the project
// before reading, and rewritten when the project is saved (not by an auto-save). A sample
// that arrived from several files at once is written as one WAV file into the project's
// samples when the project is saved, so the saved project finds it again.
//
// Samples are read in two ways, never on the render thread: at production set-up off the
// engine (the dispatcher's or the interface's thread) the file is read directly; anything else
// (a path set while rendering, set-up of a module added to a playing stack) asks the
// dispatcher (1726) and installs the buffer its reply carries between render cycles.
//
// Threads: an engine-domain module. render, the voice callbacks, parameter changes and event
// handling run on the engine's thread and never allocate from the general heap or lock; a
// replaced sample goes to the dispatcher to be freed there. Set-up, stream
// reading and the file work of a save run where the session is prepared or saved.

#include "module/ModuleKit.h"
#include "module/audio/SingleSampleModule.h"

#include <cstdint>

namespace ostrel_base {
class HashMap;
class String;
}

namespace ostrel_node {
class NodeGraph;
class PanVolNode;
class PolyNode;
class SynthNode;
}

namespace ostrel_module {

class AudioPlayer : public ModuleKit<AudioPlayer, SingleSampleModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("audp");
    static constexpr const char* kClassName = "AudioPlayer";
    // Own segment: header, the path's reference and the sample rate.
    static constexpr uint32_t kSegmentSize = 16;

    static constexpr const char* kRefStr = "Ostl_AudioPlayer";
    static constexpr const char* kName = "Sample Synth";
    static constexpr const char* kShortName = "SampSynth";
    static constexpr const char* kProtoName = "AudioPlayerProto";
    static constexpr const char* kCtlrClassName = "ZCAudioPlayerCtlr";

    // --- parameter ids ---
    static constexpr uint32_t kTune = 441;
    static constexpr uint32_t kBaseNote = 469;
    static constexpr uint32_t kSampleStart = 428;
    static constexpr uint32_t kLoopStart = 429;
    static constexpr uint32_t kLoopEnd = 430;
    static constexpr uint32_t kVolume = 437;
    static constexpr uint32_t kPan = 209;
    static constexpr uint32_t kNumVoices = 454;
    static constexpr uint32_t kLoopMode = 411;
    static constexpr uint32_t kPlayStop = 150;
    static constexpr uint32_t kAutoStart = 455;
    static constexpr uint32_t kLinkStartLoop = 556;
    static constexpr uint32_t kLinkLoopEnd = 557;
    static constexpr uint32_t kModSrc = 558;
    static constexpr uint32_t kModDest = 559;
    static constexpr uint32_t kModAmount = 560;
    static constexpr uint32_t kBendUp = 561;
    static constexpr uint32_t kBendDown = 562;
    static constexpr uint32_t kAudioOutPort = kMainOutPort;

    // Stored positions: every parameter is stored, in definition order.
    enum Offset : int32_t {
        kOffBypass = 0, kOffTune, kOffBaseNote, kOffSampleStart, kOffLoopStart, kOffLoopEnd, kOffAttack, kOffHold,
        kOffDecay, kOffSustain, kOffRelease, kOffEnv2Attack, kOffEnv2Hold, kOffEnv2Decay, kOffEnv2Sustain,
        kOffEnv2Release, kOffCutoff, kOffFilterEnvAmt, kOffResonance, kOffMode, kOffVolume, kOffPan, kOffVelocitySens,
        kOffCrossFade, kOffNumVoices, kOffLoopMode, kOffPlayStop, kOffAutoStart, kOffConstLoopPitch, kOffLinkStartLoop,
        kOffLinkLoopEnd, kOffLfoWaveform, kOffLfoUnit, kOffLfoFreq, kOffModSrc, kOffModDest, kOffModAmount,
        kOffBendUp, kOffBendDown, kOffMidiInPort, kOffAudioOutPort, kOffCount
    };

    // --- properties and events ---
    static constexpr uint32_t kPropWavePicture = 1502;
    static constexpr uint32_t kPropWaveSegment = 1506;
    static constexpr uint32_t kPropFileInfo = 1509;
    static constexpr uint32_t kInfoSampleRate = 1510;
    static constexpr uint32_t kInfoDuration = 1511;
    static constexpr uint32_t kInfoBitDepth = 1512;
    static constexpr uint32_t kInfoChannels = 1514;
    static constexpr uint32_t kEvClockStart = 7001;
    static constexpr uint32_t kEvClockStop = 7002;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- module protocol ---
    // "Play/Stop" back to 0, then the sample read or asked for and the voices built.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void render(ostrel_model::RenderContext* context) override;
    // No voice playing or waiting for one, and no MIDI in this cycle.
    bool isIdle(ostrel_model::RenderContext* context) override;
    void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;

    // Every node parameter set again from the current preset, then both modulation slots
    // brought up to date (rebuilt at the first call after creation or reading).
    void reapplyCurrPreset() override;
    // Property 1506 and 1509.
    Object* getAudioWaveform(Object* request);
    ostrel_base::HashMap* getAudioFileInfo();

    // --- state, for tests and the panel ---
    uint32_t getSampleBits() const { return bits[0]; }
    float getBend() const { return bend; }
    ostrel_node::NodeGraph* getNodeGraph() const { return parts[0].graph; }
    ostrel_node::PanVolNode* getOutputStage() const { return parts[0].stage; }

protected:
    // A playing "Play/Stop" whose base note has ended starts it again with the new sample.
    void sampleInstalled(uint32_t slot) override;

private:
    void applyToVoices(uint32_t paramId, float value);
    void linkPoints(uint32_t paramId, float oldValue, float newValue);
    void routeSlot(uint32_t paramId, uint32_t slot, int32_t oldValue);
    void playBaseNote(bool on);

    float bend = 0.0f;
};

} // namespace ostrel_module
