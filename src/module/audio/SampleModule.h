#pragma once
// What the modules that play samples on SampleVoiceKit voices share: a sample slot for each
// bank of voices (the sample synth has one, the drum kit eight), each with its decoded sample,
// the file's rate and bit depth and the voice part that plays it; reading the stored paths at
// set-up (off the engine) or asking the dispatcher for them (1726, the slot in value 2),
// installing the reply between render cycles, the paths rewritten when the project is saved
// (a sample made of several files written as one WAV file into the project's samples), the
// user warning for a file that cannot be read, the modulation lists the panels offer, and
// the waveform's minimum and maximum buckets.
//
// The stored paths themselves belong to the module type: their stream forms differ.
//
// Threads: engine domain, as StandardModule. The voices and the installed samples are used
// by render; set-up reads files only where the current domain is not an engine's.

#include "model/framework/StandardModule.h"
#include "module/audio/SampleVoiceKit.h"

#include <cstdint>
#include <string>

namespace ostrel_base {
class ParamValueArray;
class String;
}

namespace ostrel_event {
class FileMessage;
}

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_module {

class SampleModule : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kMaxSlots = 8;
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr const char* kMultipleFiles = "<multiple files>";
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMainOutPort = 193;
    static constexpr uint32_t kPropSamplePath = 1501;
    static constexpr uint32_t kPropModSources = 1064;
    static constexpr uint32_t kPropModDests = 1065;
    static constexpr uint32_t kEvPanic = 7007;
    static constexpr uint32_t kEvClockReset = 7008;
    static constexpr uint32_t kEvFileWillBeSaved = 1016;
    static constexpr uint32_t kEvFileWasLoaded = 1018;
    static constexpr uint32_t kEvProjectPath = 1021;

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void autoConnect() override;
    // Reads (or, on an engine's thread, asks for) every stored sample, builds the voices, then
    // warns once for each sample that could not be read.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void presetWasSet(int32_t presetNum) override;
    // The dispatcher's replies, the project's path and the save; the rest to StandardModule.
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    // The other module's samples asked for again from their resolved paths, then its comment.
    void loadPropertiesFromModule(ostrel_model::StandardModule* other) override;

    // Every node parameter set again from the current preset, and the modulation routes.
    virtual void reapplyCurrPreset() = 0;

    // Reads slot's stored path now (off the render thread only). 0 or the failing status; on
    // failure the old sample stays.
    int32_t readSampleFile(uint32_t slot);
    // Installs `buffer` (retained) read from `path` at `rate` into `slot`: the slot's voices
    // play the new sample (sounding ones go on from its start), and the old one goes to the
    // dispatcher to be freed.
    void installSample(uint32_t slot, ostrel_base::String* path, ostrel_model::MediaBufferAudio* buffer, float rate,
                       uint32_t bits, bool severalFiles);

    ostrel_model::MediaBufferAudio* sampleAt(uint32_t slot) const { return slot < kMaxSlots ? samples[slot] : nullptr; }
    float rateAt(uint32_t slot) const { return slot < kMaxSlots ? rates[slot] : 0.0f; }
    const SampleVoiceKit& getVoiceKit() const { return kit; }
    uint32_t getRoutingDirty() const { return routingDirty; }

    // The list a panel offers for a slot's source (1064) or destination (1065).
    static ostrel_base::ParamValueArray* modulationOffer(ostrel_base::MemoryManager* mm, uint32_t propertyId);
    // `count` (minimum, maximum) pairs of channel 0 from bucket `first` on, a bucket
    // `frames / total` frames wide and read over its width rounded down plus one; null when
    // out of memory.
    static ostrel_base::ParamValueArray* minMaxBuckets(ostrel_base::MemoryManager* mm,
                                                       ostrel_model::MediaBufferAudio* sample, uint32_t first,
                                                       uint32_t count, uint32_t total);

protected:
    SampleModule() = default;

    // --- what the type says ---
    // Its number of sample slots (1..kMaxSlots) and voices a slot.
    virtual uint32_t slotCount() const = 0;
    virtual uint32_t voicesPerSlot() const = 0;
    // "ConstLoopPitch" of the voices as built (the preset sets the stored value later).
    virtual uint32_t builtConstLoopPitch() const = 0;
    virtual ostrel_base::String* storedPathAt(uint32_t slot) const = 0;
    virtual void storePathAt(uint32_t slot, ostrel_base::String* path) = 0;
    // The slot a reply's buffer index answers, or -1 for none of this module's.
    virtual int32_t slotOfReply(int32_t bufferIndex) const = 0;
    // The name a sample written at save is given.
    virtual std::string savedSampleName(uint32_t slot) const = 0;
    // After a sample was installed (slot's voices already play it).
    virtual void sampleInstalled(uint32_t slot) { (void)slot; }

    // --- shared work ---
    // The engine's rate, or 44100 before there is an engine context.
    float engineRate() const;
    // Sends 1726 for `path` into `slot`.
    void requestSample(uint32_t slot, ostrel_base::String* path);
    void warnUnreadable(uint32_t slot, int32_t status);
    // Subscribes to the engine's events `types` once the engine has an id.
    void subscribeToEngine(const uint32_t* types, uint32_t count);
    void resetAllVoices();
    void releaseParts();
    ostrel_node::PolyNode* poolAt(uint32_t slot) const { return slot < kMaxSlots ? parts[slot].pool : nullptr; }

    SampleVoiceKit kit;
    SampleVoicePart parts[kMaxSlots];
    ostrel_model::MediaBufferAudio* samples[kMaxSlots] = {};
    float rates[kMaxSlots] = {};
    uint32_t bits[kMaxSlots] = {};
    // The slot's sample came from several files and is not yet a file of the project.
    uint32_t severalFiles[kMaxSlots] = {};
    uint32_t routingDirty = 1;
    uint32_t linkGuard = 0;

    // Every slot empty and its voices gone, rates at 44100: a new or freshly read module.
    void initSampleState();

private:
    void installReply(ostrel_base::Event* event);
    void fileWillBeSaved(ostrel_base::Event* event);
};

} // namespace ostrel_module
