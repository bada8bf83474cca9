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

#include "model/framework/StandardModule.h"
#include "module/audio/SampleVoiceKit.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class HashMap;
class String;
}

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_node {
class NodeGraph;
class PanVolNode;
class PolyNode;
class SynthNode;
}

namespace ostrel_module {

class AudioPlayer : public ostrel_model::StandardModule {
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

    static constexpr uint32_t kVoices = 8;
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr const char* kMultipleFiles = "<multiple files>";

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
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kAudioOutPort = 193;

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
    static constexpr uint32_t kPropSamplePath = 1501;
    static constexpr uint32_t kPropWavePicture = 1502;
    static constexpr uint32_t kPropWaveSegment = 1506;
    static constexpr uint32_t kPropFileInfo = 1509;
    static constexpr uint32_t kInfoSampleRate = 1510;
    static constexpr uint32_t kInfoDuration = 1511;
    static constexpr uint32_t kInfoBitDepth = 1512;
    static constexpr uint32_t kInfoChannels = 1514;
    static constexpr uint32_t kPropModSources = 1064;
    static constexpr uint32_t kPropModDests = 1065;
    static constexpr uint32_t kEvClockStart = 7001;
    static constexpr uint32_t kEvClockStop = 7002;
    static constexpr uint32_t kEvPanic = 7007;
    static constexpr uint32_t kEvClockReset = 7008;
    static constexpr uint32_t kEvFileWillBeSaved = 1016;
    static constexpr uint32_t kEvFileWasLoaded = 1018;
    static constexpr uint32_t kEvProjectPath = 1021;

    static AudioPlayer* create(ostrel_base::MemoryManager* mm);
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    static AudioPlayer* cast(Object* o) { return ostrel_base::objectCast<AudioPlayer>(o); }

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    void initSelf() override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- module protocol ---
    void autoConnect() override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void presetWasSet(int32_t presetNum) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void loadPropertiesFromModule(StandardModule* other) override;
    void render(ostrel_model::RenderContext* context) override;
    void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;

    // Every node parameter set again from the current preset, then both modulation slots
    // brought up to date (rebuilt at the first call after creation or reading).
    void reapplyCurrPreset();
    // Builds the eight voices for `context` (production set-up); the clips take the sample
    // when one is loaded.
    void setupNodeGraph(ostrel_model::EngineContext* context);
    // Reads the stored path's file now (off the render thread only). 0 or the failing status;
    // on failure the old sample stays.
    int32_t readAudioFile();
    // Installs `buffer` (retained) read from `path` at `rate`; `bits` the file's bit depth (0
    // when unknown). Voices stop; a playing "Play/Stop" restarts with the new sample.
    void setupNewBufferFromAudioFile(ostrel_base::String* path, ostrel_model::MediaBufferAudio* buffer, float rate,
                                     uint32_t bits, bool severalFiles);
    // Property 1506 and 1509.
    Object* getAudioWaveform(Object* request);
    ostrel_base::HashMap* getAudioFileInfo();

    // --- state, for tests and the panel ---
    ostrel_base::String* getSamplePath() const { return samplePath; }
    ostrel_model::MediaBufferAudio* getSample() const { return sample; }
    float getSampleRate() const { return sampleRate; }
    uint32_t getSampleBits() const { return sampleBits; }
    float getBend() const { return bend; }
    uint32_t getRoutingDirty() const { return routingDirty; }
    ostrel_node::NodeGraph* getNodeGraph() const { return graph; }
    ostrel_node::PolyNode* getVoicePool() const { return pool; }
    ostrel_node::PanVolNode* getOutputStage() const { return outStage; }
    const SampleVoiceKit& getVoiceKit() const { return kit; }

private:
    void initPlayerState();
    void releaseGraph();
    void releaseSample();
    // The engine's rate, or 44100 before there is an engine context.
    float engineRate() const;
    void applyToVoices(uint32_t paramId, float value);
    void linkPoints(uint32_t paramId, float oldValue, float newValue);
    void routeSlot(uint32_t paramId, uint32_t slot, int32_t oldValue);
    void playBaseNote(bool on);
    void installReply(ostrel_base::Event* event);
    void fileWillBeSaved(ostrel_base::Event* event);
    // The buffer written as one WAV file into the project's samples; its stored path, or null.
    ostrel_base::String* writeSampleToProject(ostrel_base::String* projectPath);
    void requestRead(ostrel_base::String* path);
    void warnUnreadable(ostrel_base::String* path, int32_t status);
    void resetVoices();
    void deliverNoteOffs(ostrel_model::MediaBuffer* in, uint32_t frames);

    ostrel_node::NodeGraph* graph = nullptr;
    uint32_t linkGuard = 0;
    ostrel_node::PolyNode* pool = nullptr;
    ostrel_node::PanVolNode* outStage = nullptr;
    SampleVoiceKit kit;
    uint32_t routingDirty = 1;
    float bend = 0.0f;
    ostrel_model::MediaBufferAudio* sample = nullptr;
    float sampleRate = kDefaultSampleRate;
    uint32_t sampleBits = 0;
    // The sample came from several files and is not yet a file of the project.
    uint32_t severalFiles = 0;
    ostrel_base::String* samplePath = nullptr;
};

} // namespace ostrel_module
