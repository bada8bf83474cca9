#pragma once
// The generator library: for every pattern-module kind ("MonoNote", "PolyNote", ...) the list
// of generator algorithms it offers, in menu order. The dispatcher builds it once at start-up
// and files it as library 1 of its domain; the engine and the interface get copies of their
// own, and a module reads the copy of its own domain.
//
// Threads: built on the dispatcher's thread, then only read, each copy on its own domain's
// thread. It takes no lock.

#include "model/framework/Library.h"

namespace ostrel_base {
class ArrayList;
class HashMap;
class String;
}

namespace ostrel_model {

class GeneratorLib : public Library {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("glib");
    static constexpr const char* kClassName = "GeneratorLib";
    // Bytes of this level's segment: the header and the reference to the algorithm map.
    static constexpr uint32_t kSegmentSize = 8 + 4;
    static constexpr uint32_t kMapBuckets = 17;
    // The key under which a domain keeps its generator library.
    static constexpr uint32_t kLibraryKey = 1;

    static GeneratorLib* create(ostrel_base::MemoryManager* mm);
    static GeneratorLib* cast(Object* o) { return ostrel_base::objectCast<GeneratorLib>(o); }

    // Files `list` (an ArrayList of GeneratorAlg, retained) under the module kind `key`,
    // replacing an earlier list of that kind.
    void setAlgsForKey(ostrel_base::String* key, ostrel_base::ArrayList* list);
    // The algorithms of the module kind `key`, or null (no key, no list, or an entry that is
    // not a list).
    ostrel_base::ArrayList* getAlg(ostrel_base::String* key);
    ostrel_base::HashMap* getAlgMap() const { return algs; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new library holding a clone of the map (its keys and lists cloned).
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: the Library segment, then one of its own with the reference to the
    // algorithm map; the map is written first.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Library::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::HashMap* algs = nullptr;
};

} // namespace ostrel_model
