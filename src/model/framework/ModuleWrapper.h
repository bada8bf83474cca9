#pragma once
// The root object of a module export file: it holds one module, so that writing the wrapper
// writes the module and everything the module refers to as one object tree, and a reader
// finds the module again by taking the first wrapper of the file.
//
// Threads: built and read by the domain that exports or imports the module (the engine
// writes a module file offline, the dispatcher reads one); nothing here locks.

#include "base/Object.h"

namespace ostrel_model {

class Module;

class ModuleWrapper : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mwrp");
    static constexpr const char* kClassName = "ModuleWrapper";
    // Header and the module reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // A new wrapper holding `module` (retained; null is allowed), autoreleased.
    static ModuleWrapper* create(ostrel_base::MemoryManager* mm, Module* module);
    // Anything else prints "ModuleWrapper: illegal cast!"; null stays null quietly.
    static ModuleWrapper* cast(Object* o) { return ostrel_base::objectCast<ModuleWrapper>(o); }

    Module* getModule() const { return module; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A new wrapper of the same module: the module is shared, not copied.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // The module is written before the wrapper; the wrapper's record only names it. A
    // reference that names no module leaves the wrapper empty (logged), so an importer has
    // nothing to offer instead of a wrong object.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + ModuleWrapper::localStreamSize(); }
    uint32_t totalStreamSize() override;

private:
    Module* module = nullptr;
};

} // namespace ostrel_model
