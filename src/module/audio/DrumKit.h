#pragma once
// The "Drum Kit": eight independent sample players (parts) on one MIDI input. Each part plays
// its own sample over its own note range with the sample synth's voice (SampleVoiceKit, eight
// voices a part), its own envelopes, filter, LFO, two modulation routes, pan and volume, and
// has its own stereo output "Out 1" .. "Out 8"; the parts not muted for the mix are summed on
// "Main Out". A part may choke the part before it.
//
// Sample paths are kept as the project gives them and rewritten on save like the sample
// synth's; a part's sample that came from several files is written as one WAV file into the
// project's samples when the project is saved. Samples are read at production set-up off the
// engine; on the engine's thread (a kit added to a playing stack), and whenever a path is set
// while rendering, they are asked of the dispatcher (1726, the part in value 2) and each part
// sounds once its buffer arrives.
//
// Threads: an engine-domain module. render, the voice callbacks, parameter changes and event
// handling run on the engine's thread and never allocate from the general heap or lock (an
// audition allocates its one note event from the domain's pools); replaced samples go to the
// dispatcher to be freed. Set-up, stream reading and the file work of a save run where the
// session is prepared or saved.

#include "model/framework/StandardModule.h"
#include "module/audio/SampleVoiceKit.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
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

class DrumKit : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("dkit");
    static constexpr const char* kClassName = "DrumKit";
    // Own segment: header, the path list's reference and eight rates.
    static constexpr uint32_t kSegmentSize = 8 + 36;

    static constexpr const char* kRefStr = "Ostl_DrumKit";
    static constexpr const char* kName = "Drum Kit";
    static constexpr const char* kShortName = "DrumKit";
    static constexpr const char* kProtoName = "DrumKit3Proto";
    static constexpr const char* kCtlrClassName = "ZCDrumKitCtlr";

    static constexpr uint32_t kParts = 8;
    static constexpr uint32_t kVoicesPerPart = 8;
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr uint32_t kDefaultOverviewPoints = 600;

    // --- parameter ids (those of the voices are SampleVoiceParams') ---
    static constexpr uint32_t kSampleStart = 428;
    static constexpr uint32_t kLoopStart = 429;
    static constexpr uint32_t kLoopEnd = 430;
    static constexpr uint32_t kPan = 209;
    static constexpr uint32_t kVolume = 436;
    static constexpr uint32_t kMinNote = 404;
    static constexpr uint32_t kMaxNote = 405;
    static constexpr uint32_t kPartMute = 381;
    static constexpr uint32_t kPartOn = 443;
    static constexpr uint32_t kChoke = 444;
    static constexpr uint32_t kPlay = 150;
    static constexpr uint32_t kModSrc1 = 558;
    static constexpr uint32_t kModDest1 = 559;
    static constexpr uint32_t kModAmount1 = 560;
    static constexpr uint32_t kModSrc2 = 563;
    static constexpr uint32_t kModDest2 = 564;
    static constexpr uint32_t kModAmount2 = 565;
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMainOutPort = 193;
    static constexpr uint32_t kFirstPartPort = 445; // "Out 1"; part p is 445 + p
    static constexpr uint32_t kMainVolume = 437;

    enum Offset : int32_t {
        kOffBypass = 0, kOffTune, kOffSampleStart, kOffLoopStart, kOffLoopEnd, kOffAttack, kOffHold, kOffDecay,
        kOffSustain, kOffRelease, kOffPan, kOffVolume, kOffMinNote, kOffMaxNote, kOffVelocitySens, kOffCrossFade,
        kOffLoopMode, kOffConstLoopPitch, kOffPartMute, kOffPartOn, kOffChoke, kOffPlay, kOffEnv2Attack, kOffEnv2Hold,
        kOffEnv2Decay, kOffEnv2Sustain, kOffEnv2Release, kOffCutoff, kOffFilterEnvAmt, kOffResonance, kOffFilterMode,
        kOffLfoWaveform, kOffLfoUnit, kOffLfoFreq, kOffModSrc1, kOffModDest1, kOffModAmount1, kOffModSrc2,
        kOffModDest2, kOffModAmount2, kOffMidiInPort, kOffMainOutPort, kOffFirstPartPort,
        kOffMainVolume = kOffFirstPartPort + int32_t(kParts), kOffCount
    };

    // --- properties and events ---
    static constexpr uint32_t kPropSamplePath = 1501;
    static constexpr uint32_t kPropOverview = 1502;
    static constexpr uint32_t kPropAnnounce = 1043;
    static constexpr uint32_t kPropModSources = 1064;
    static constexpr uint32_t kPropModDests = 1065;
    static constexpr uint32_t kEvPanic = 7007;
    static constexpr uint32_t kEvClockReset = 7008;
    static constexpr uint32_t kEvFileWillBeSaved = 1016;
    static constexpr uint32_t kEvFileWasLoaded = 1018;
    static constexpr uint32_t kEvProjectPath = 1021;

    static DrumKit* create(ostrel_base::MemoryManager* mm);
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    static DrumKit* cast(Object* o) { return ostrel_base::objectCast<DrumKit>(o); }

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
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;
    void loadPropertiesFromModule(StandardModule* other) override;
    void render(ostrel_model::RenderContext* context) override;
    void sendPendingParamChanges() override;
    void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;

    void reapplyCurrPreset();
    // Part p's graph, voice pool and pan/volume stage, with eight voices, for `context`.
    void buildPartVoices(uint32_t part, ostrel_model::EngineContext* context);
    // Reads part p's stored path now (off the render thread only); 0 or the failing status.
    int32_t readAudioFileForPart(uint32_t part);
    void setupNewBufferFromAudioFile(uint32_t part, ostrel_base::String* path, ostrel_model::MediaBufferAudio* buffer,
                                     float rate, bool severalFiles);
    // The part's sample as `points` (min, max) pairs; null without a sample.
    ostrel_base::ParamValueArray* getWaveformOverview(uint32_t part, uint32_t points);

    // --- state, for tests and the panel ---
    ostrel_base::String* getSamplePath(uint32_t part) const;
    ostrel_model::MediaBufferAudio* getSample(uint32_t part) const { return part < kParts ? samples[part] : nullptr; }
    float getFileSampleRate(uint32_t part) const { return part < kParts ? rates[part] : 0.0f; }
    ostrel_node::PolyNode* getPartPool(uint32_t part) const { return part < kParts ? parts[part].pool : nullptr; }
    ostrel_node::PanVolNode* getPartStage(uint32_t part) const { return part < kParts ? parts[part].stage : nullptr; }
    const SampleVoiceKit& getVoiceKit() const { return kit; }
    uint32_t getRoutingDirty() const { return routingDirty; }

private:
    struct Part {
        ostrel_node::NodeGraph* graph = nullptr; // retained
        ostrel_node::PolyNode* pool = nullptr;
        ostrel_node::PanVolNode* stage = nullptr;
    };

    void initKitState();
    void releaseParts();
    void releaseSamples();
    float engineRate() const;
    int32_t partOfVoice(ostrel_node::SynthNode* voice) const;
    void applyToPart(uint32_t part, uint32_t paramId, float value);
    void giveSampleToPart(uint32_t part);
    void linkPoints(uint32_t part, uint32_t paramId, float oldValue, float value);
    void routeSlot(uint32_t part, uint32_t paramId, int32_t oldValue);
    void applyChoke(uint32_t part);
    void audition(uint32_t part, bool on);
    void installReply(ostrel_base::Event* event);
    void fileWillBeSaved(ostrel_base::Event* event);
    void setPathFor(uint32_t part, ostrel_base::String* path);
    void announcePart(uint32_t part);
    void resetAllParts();
    void warnUnreadable(uint32_t part, int32_t status);

    ostrel_base::ArrayList* samplePaths = nullptr; // 8 entries, String or empty
    ostrel_model::MediaBufferAudio* samples[kParts] = {};
    float rates[kParts] = {};
    uint32_t severalFiles[kParts] = {};
    Part parts[kParts];
    SampleVoiceKit kit;
    uint32_t linkGuard = 0;
    uint32_t uiTicks = 0;
    uint32_t routingDirty = 1;
};

} // namespace ostrel_module
