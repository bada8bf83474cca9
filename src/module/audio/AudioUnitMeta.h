#pragma once
// One installed plug-in unit as the rest of the system names it: its component description
// (type, subtype and maker codes), its full name split into maker and unit name, its version,
// the kinds under which the catalogue offers it and, on the metas of the plug-in info cache,
// the channel configurations the user chose for it.
//
// The reference string ("aumu_dls _appl": type, subtype and maker joined by "_") is the unit's
// name everywhere else: the module type identifier of the module hosting it, the key of the
// info cache and what saved projects store.
//
// Threads: made by the dispatcher at start-up and by the stream readers of the domain that
// reads a file; other domains get clones. Allocates from its domain's memory manager.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model {

// The five words that identify a plug-in component: type, subtype and maker codes, and the
// flags and mask of a component search.
struct AudioComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

class AudioUnitMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aumt");
    static constexpr const char* kClassName = "AudioUnitMeta";
    // Header plus type, subtype, maker, three name references, kind bits, the 64-bit
    // version and the configuration-list reference.
    static constexpr uint32_t kSegmentSize = 8 + 40;

    // Component types.
    static constexpr uint32_t kTypeInstrument = ostrel_base::fourCC("aumu");
    static constexpr uint32_t kTypeEffect = ostrel_base::fourCC("aufx");
    static constexpr uint32_t kTypeMusicEffect = ostrel_base::fourCC("aumf");
    static constexpr uint32_t kTypeGenerator = ostrel_base::fourCC("augn");
    // The maker code of the system's own plug-ins, which it never hosts.
    static constexpr uint32_t kOwnManufacturer = ostrel_base::fourCC("Ostl");
    // Kind bits the dispatcher sets while registering the unit.
    static constexpr uint32_t kKindInstrument = 1;
    static constexpr uint32_t kKindEffect = 2;
    static constexpr uint32_t kKindMusicEffect = 4;

    // An empty meta: no names, kind bits 0, version 0, no configuration list.
    static AudioUnitMeta* create(ostrel_base::MemoryManager* mm);
    static AudioUnitMeta* cast(Object* o) { return ostrel_base::objectCast<AudioUnitMeta>(o); }

    // The reference string of a description (see refString), autoreleased in `mm`.
    static ostrel_base::String* createRefString(ostrel_base::MemoryManager* mm, const AudioComponentDescription& d);
    // 1 when any of the twelve characters of type, subtype and maker fails isprint in the
    // current locale, else 0.
    static uint32_t compDescHasOddChars(const AudioComponentDescription& d);
    // What the hosting modules take the unit for, by its type.
    static bool isInstrumentType(uint32_t type) { return type == kTypeInstrument; }
    static bool isGeneratorType(uint32_t type) { return type == kTypeGenerator; }
    static bool isEffectType(uint32_t type) { return !isInstrumentType(type) && !isGeneratorType(type); }

    // --- fields; setters of objects retain the new one and release the old ---
    void setComponentDescription(const AudioComponentDescription& d) { description = d; }
    AudioComponentDescription getComponentDescription() const { return description; }
    void setFullName(ostrel_base::String* name);
    ostrel_base::String* getFullName() const { return fullName; }
    void setAuName(ostrel_base::String* name);
    ostrel_base::String* getAuName() const { return auName; }
    void setManufacturerName(ostrel_base::String* name);
    ostrel_base::String* getManufacturerName() const { return manufacturerName; }
    void setKindFlags(uint32_t flags) { kindFlags = flags; }
    uint32_t getKindFlags() const { return kindFlags; }
    void setVersion(uint64_t v) { version = v; }
    uint64_t getVersion() const { return version; }
    void setIoConfigList(ostrel_base::ArrayList* list);
    ostrel_base::ArrayList* getIoConfigList() const { return ioConfigList; }

    // Sets the full name and splits it into maker and unit name: at the first ": " when
    // something precedes and follows it, else at the first ":" on the same terms, else both
    // are the full name. Returns the index the split was made at (-1 for none).
    int32_t setNamesFromFullName(ostrel_base::String* name);

    // The reference string of this meta's description, autoreleased.
    ostrel_base::String* refString();

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Same description, kind bits and version, copies of the three names; the configuration
    // list stays with the original (it belongs to the info cache).
    AudioUnitMeta* clone() override;
    AudioUnitMeta* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    // Maker names as text, then unit names; a missing name counts as "".
    int32_t compareTo(Object* other) override;
    void print() override;

    // Stream form: one segment after the Object level (see kSegmentSize); the names and the
    // list are written before it. Reading keeps what a short segment leaves out at its
    // defaults; flags and mask read back as 0.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    // The list as read from a file: only ModuleIoConfig entries are kept.
    ostrel_base::ArrayList* checkedIoConfigList(Object* read);

    AudioComponentDescription description;
    ostrel_base::String* fullName = nullptr;
    ostrel_base::String* auName = nullptr;
    ostrel_base::String* manufacturerName = nullptr;
    uint32_t kindFlags = 0;
    uint64_t version = 0;
    ostrel_base::ArrayList* ioConfigList = nullptr;
};

// A hosted unit instance carried from its module to the interface (property 1004); the unit
// stays the module's. Never streamed.
class AudioUnitRef : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aurf");
    static constexpr const char* kClassName = "AudioUnitRef";

    // A new autoreleased reference to `unit` (null for "no unit open").
    static AudioUnitRef* create(ostrel_base::MemoryManager* mm, void* unit);
    void* getAudioUnit() const { return unit; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    void* unit = nullptr;
};

} // namespace ostrel_model
