#pragma once
// The "Drum Kit": eight independent sample players (parts) on one MIDI input. Each part plays
// its own sample over its own note range with the sample synth's voice (SampleVoiceKit, eight
// voices a part), its own envelopes, filter, LFO, two modulation routes, pan and volume, and
// has its own stereo output "Out 1" .. "Out 8"; the parts not muted for the mix are summed on
// "Main Out". A part may choke the part before it: the choked part's voices stop in the
// control frame of the choking note, so the cycle renders in two spans around that frame.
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

#include "module/ModuleKit.h"
#include "module/audio/SampleModule.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
class String;
}

namespace ostrel_model {
struct AudioTimeStamp;
struct RenderSlice;
}

namespace ostrel_node {
class PanVolNode;
class PolyNode;
class SynthNode;
}

namespace ostrel_module {

class DrumKit : public ModuleKit<DrumKit, SampleModule> {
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
    static constexpr uint32_t kPropOverview = 1502;
    static constexpr uint32_t kPropAnnounce = 1043;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- module protocol ---
    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;
    void render(ostrel_model::RenderContext* context) override;
    void sendPendingParamChanges() override;
    void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;

    void reapplyCurrPreset() override;
    // The part's sample as `points` (min, max) pairs; null without a sample.
    ostrel_base::ParamValueArray* getWaveformOverview(uint32_t part, uint32_t points);

    // --- state, for tests and the panel ---
    ostrel_base::String* getSamplePath(uint32_t part) const;
    ostrel_model::MediaBufferAudio* getSample(uint32_t part) const { return part < kParts ? samples[part] : nullptr; }
    float getFileSampleRate(uint32_t part) const { return part < kParts ? rates[part] : 0.0f; }
    ostrel_node::PolyNode* getPartPool(uint32_t part) const { return part < kParts ? parts[part].pool : nullptr; }
    ostrel_node::PanVolNode* getPartStage(uint32_t part) const { return part < kParts ? parts[part].stage : nullptr; }

protected:
    uint32_t slotCount() const override { return kParts; }
    uint32_t voicesPerSlot() const override { return kVoicesPerPart; }
    uint32_t builtConstLoopPitch() const override { return 1; }
    ostrel_base::String* storedPathAt(uint32_t slot) const override { return getSamplePath(slot); }
    void storePathAt(uint32_t slot, ostrel_base::String* path) override;
    // The kit asks only for its own parts: any other index is not an answer to it.
    int32_t slotOfReply(int32_t bufferIndex) const override
    {
        return bufferIndex >= 0 && bufferIndex < int32_t(kParts) ? bufferIndex : -1;
    }
    std::string savedSampleName(uint32_t slot) const override;

private:
    int32_t partOfVoice(ostrel_node::SynthNode* voice) const;
    void applyToPart(uint32_t part, uint32_t paramId, float value);
    void linkPoints(uint32_t part, uint32_t paramId, float oldValue, float value);
    void routeSlot(uint32_t part, uint32_t paramId, int32_t oldValue);
    void applyChoke(uint32_t part);
    // Whether a note-on would stop a part that has voices sounding.
    bool chokesSoundingPart(ostrel_event::MidiEvent* event) const;
    // Control frames `from` to `to` of the cycle `whole` (its time stamp `stamp`): every part
    // into its output, the main mix of them.
    void renderSpan(ostrel_model::RenderContext* context, const ostrel_model::RenderSlice& whole,
                    const ostrel_model::AudioTimeStamp& stamp, uint32_t from, uint32_t to);
    void audition(uint32_t part, bool on);
    void announcePart(uint32_t part);

    ostrel_base::ArrayList* samplePaths = nullptr; // 8 entries, String or empty
    uint32_t uiTicks = 0;
};

} // namespace ostrel_module
