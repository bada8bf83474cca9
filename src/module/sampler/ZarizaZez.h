#pragma once
// The drum-kit form of the sampler: buffers and zones come in pairs, one pair per kit part
// ("Part %d"), played from MIDI into eight stereo outputs. It has no audio inputs, no looper
// controls and is never offered for pad-grid editing; everything else (zones, voices, events,
// slicing, editing, buffers, render, stream form) is the sampler's. Adding a part (1720) makes
// a buffer without audio and a zone over all of it; deleting part i (1735) takes buffer i and
// zone i together, so the pairing holds as long as parts come and go through these events.
//
// Its stream is the sampler's followed by one empty segment of its own.
//
// Threads: the engine domain, as the sampler.

#include "module/ModuleKit.h"
#include "module/sampler/RuzirIdaveze.h"

#include <cstdint>

namespace ostrel_module {

class ZarizaZez : public ModuleKit<ZarizaZez, RuzirIdaveze> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("skit");
    static constexpr const char* kClassName = "ZarizaZez";
    static constexpr const char* kName = "Sample Kit";
    static constexpr const char* kShortName = "ZarizaZez";
    static constexpr const char* kRefStr = "Ostl_ZarizaZez";
    // The own segment: a bare header, no payload.
    static constexpr uint32_t kKitSegmentSize = 8;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void initSelf() override;
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kKitSegmentSize; }
    uint32_t streamSize() override { return RuzirIdaveze::streamSize() + kKitSegmentSize; }
    // "MIDI Src Port" to the group's MIDI port and "Out 1" to its audio port.
    void autoConnect() override;
    void nameNewZone(ostrel_model::ZoneInfo* zone, uint32_t z) override;
    uint32_t hasGridPages(ostrel_model::GridRemote* manager) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // A new part: a buffer without audio and a zone over the whole of it. False (and nothing
    // made) when the kit holds as many buffers or zones as a stored module may.
    bool addPart();
    // Part i: its voices stopped, buffer i and zone i deleted.
    void deletePart(uint32_t i);

    ZarizaZez() = default;

private:
    void kitFileWillBeSaved(ostrel_base::Event* event);
};

} // namespace ostrel_module
