#pragma once
// The stored description the master patchbay is built from: which MIDI devices appear as
// patchbay inputs and outputs, which channel pairs of the audio devices appear as audio
// ports, and which internal buses (clock, CV, MIDI, audio) exist. Entries are PortSpecs, kept
// in lists by mode (0 device inputs, 1 device outputs, 2 buses) and media type, and, for the
// audio channel pairs, by device.
//
// Threads: the dispatcher owns and stores the set-up, the engine builds its master
// patchbay from its copy, the set-up dialog edits a copy of its own; each copy stays on the
// thread of its domain. Nothing here runs on the render thread.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class HashMap;
class String;
}

namespace ostrel_model {

class PortSpec;

class PatchbaySpec : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("PbSp");
    static constexpr const char* kClassName = "PatchbaySpec";
    // Header, the five map references and the version word.
    static constexpr uint32_t kSegmentSize = 8 + 24;

    static constexpr uint32_t kModeInput = 0;
    static constexpr uint32_t kModeOutput = 1;
    static constexpr uint32_t kModeBus = 2;
    static constexpr uint32_t kTypeBuckets = 7;
    static constexpr uint32_t kAudioBuckets = 19;
    static constexpr uint32_t kListCapacity = 8;
    // Property: the device of a port changed (value the device name, key a PortRefObject).
    static constexpr uint32_t kPropDeviceName = 6005;

    // The five maps with empty lists (every new spec has them): MIDI and audio for inputs
    // and outputs; clock (capacity 1), CV, MIDI and audio for buses. Autoreleased.
    static PatchbaySpec* create(ostrel_base::MemoryManager* mm, uint32_t version);
    static PatchbaySpec* cast(Object* o) { return ostrel_base::objectCast<PatchbaySpec>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // The same version word, clones of the five maps and of both device names.
    PatchbaySpec* clone() override;
    PatchbaySpec* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // "PatchbaySpec".
    void print() override;
    using Object::setProperty;
    // 6005 names the device of the set-up the key (a PortRefObject) points at; anything else
    // goes to Object's.
    void setProperty(uint32_t propertyId, Object* value, Object* key);

    // Stream form: the five maps (with their lists, entries and strings) before the set-up, then
    // one segment: input, output and bus map references, the version word, the audio input
    // and audio output map references. Reading checks what it is given: a map that is not a
    // HashMap is replaced by an empty one of its kind, an entry whose key or list is of the
    // wrong class is dropped, and so is a list element that is not a PortSpec, each with a
    // log line.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // The list of `mode` and `type`; null (logged) for a mode other than 0, 1, 2 or a type
    // the mode has no list for.
    ostrel_base::ArrayList* getSpecList(uint32_t mode, uint32_t type);
    // Appends `spec` to the list of its direction and type; dropped (logged) when there is none.
    void addPortSpec(PortSpec* spec);
    // The first spec of the list whose key has `index`; null when none.
    PortSpec* findPortSpec(uint32_t mode, uint32_t type, uint32_t index);

    ostrel_base::ArrayList* getAudioSpecList(bool isOutput, Object* deviceKey);
    // Appends to the device's list, made (capacity 8, under a copy of the key) on first use.
    void addAudioSpec(bool isOutput, Object* deviceKey, PortSpec* spec);
    void clearAudioSpecs(bool isOutput, Object* deviceKey);
    void removeAudioSpecList(bool isOutput, Object* deviceKey);

    ostrel_base::HashMap* getModeMap(uint32_t mode) const;
    ostrel_base::HashMap* getAudioMap(bool isOutput) const { return isOutput ? audioOutputSpecs : audioInputSpecs; }

    void setInputDeviceName(ostrel_base::String* s);
    ostrel_base::String* getInputDeviceName() const { return inputDeviceName; }
    void setOutputDeviceName(ostrel_base::String* s);
    ostrel_base::String* getOutputDeviceName() const { return outputDeviceName; }
    uint32_t getVersion() const { return version; }
    void setVersion(uint32_t v) { version = v; }

private:
    void makeMaps();
    void releaseMaps();
    // A new map of the mode's kind (modes 3 and 4 are the audio input and output maps) with
    // the mode's empty lists; the caller owns the one reference.
    static ostrel_base::HashMap* makeModeMap(ostrel_base::MemoryManager* mm, uint32_t mode);
    // The checked form of a map read from a stream, with a reference the caller owns: a new
    // map of the mode's bucket count holding the entries that pass, or a new map of the
    // mode's kind when what was read is no map.
    ostrel_base::HashMap* checkedMap(Object* read, uint32_t mode);
    void dropBadSpecs(ostrel_base::ArrayList* list);

    ostrel_base::HashMap* inputSpecs = nullptr;
    ostrel_base::HashMap* outputSpecs = nullptr;
    ostrel_base::HashMap* busSpecs = nullptr;
    ostrel_base::HashMap* audioInputSpecs = nullptr;
    ostrel_base::HashMap* audioOutputSpecs = nullptr;
    uint32_t version = 0;
    ostrel_base::String* inputDeviceName = nullptr;
    ostrel_base::String* outputDeviceName = nullptr;
};

} // namespace ostrel_model
