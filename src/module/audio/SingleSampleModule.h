#pragma once
// A sample module with one slot whose stored path is a single string of its own stream: the
// sample synth and the single-sample player of older projects. Holds the path (retained,
// traversed, written as an object reference at the head of the type's segment) and answers
// the slot questions of SampleModule for one slot of eight voices.
//
// Threads: engine domain, as SampleModule.

#include "module/audio/SampleModule.h"

#include <cstdint>
#include <string>

namespace ostrel_base {
class ObjectInputStream;
class ObjectOutputStream;
class String;
}

namespace ostrel_module {

class SingleSampleModule : public SampleModule {
public:
    static constexpr uint32_t kVoices = 8;

    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    using StandardModule::setProperty;
    // 1501 asks the dispatcher for the sample at the given path; the rest to StandardModule.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    ostrel_base::String* getSamplePath() const { return samplePath; }
    ostrel_model::MediaBufferAudio* getSample() const { return samples[0]; }
    float getSampleRate() const { return rates[0]; }
    ostrel_node::PolyNode* getVoicePool() const { return parts[0].pool; }

protected:
    SingleSampleModule() = default;

    uint32_t slotCount() const override { return 1; }
    uint32_t voicesPerSlot() const override { return kVoices; }
    uint32_t builtConstLoopPitch() const override { return 0; }
    ostrel_base::String* storedPathAt(uint32_t slot) const override { return slot == 0 ? samplePath : nullptr; }
    void storePathAt(uint32_t slot, ostrel_base::String* path) override;
    int32_t slotOfReply(int32_t) const override { return 0; }
    // A sample written at save is named after the module.
    std::string savedSampleName(uint32_t slot) const override;

    // The path's part of a clone, the stream and its size.
    void copySamplePathTo(SingleSampleModule* copy, ostrel_base::MemoryManager* mm) const;
    void writeSamplePath(ostrel_base::ObjectOutputStream* out);
    // Moves to the type's segment and reads the path that heads it.
    void readSamplePath(ostrel_base::ObjectInputStream* in);
    uint32_t samplePathStreamSize() const;

    // A note-on (or note-off) of `note` straight into the voices, as a played key would.
    void playVoiceNote(bool on, float note);

private:
    ostrel_base::String* samplePath = nullptr;
};

} // namespace ostrel_module
