#pragma once
// The module that fills an empty slot of a stack. It renders nothing and has no parameters
// and no ports; it only records which kind of module the user is expected to drop in its
// place, which the placeholder panel reads (property 1020) to decide what it accepts. New
// stacks are built with placeholders in their sequencer, sound and effect slots.
//
// Threads: like every module, touched only by the thread of the domain it lives in; it is
// made in the dispatcher and rendered (as nothing) in the engine. render allocates nothing.

#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_module {

class Placeholder : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("phld");
    static constexpr const char* kClassName = "Placeholder";
    // Header and the kind.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // The slot a placeholder stands for.
    static constexpr uint32_t kKindNone = 0;
    static constexpr uint32_t kKindNoteSequencer = 1;
    static constexpr uint32_t kKindSound = 2; // instruments, sample kits, instrument plug-ins
    static constexpr uint32_t kKindEffect = 3;
    // The property that carries the kind (an Integer).
    static constexpr uint32_t kPropPlaceholderKind = 1020;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_Placeholder";
    static constexpr const char* kName = "Placeholder";
    static constexpr const char* kShortName = "Placeholder";
    static constexpr const char* kProtoName = "PlaceholderProto";
    static constexpr const char* kCtlrClassName = "ZCPlaceholderCtlr";
    static constexpr const char* kRoutingProtoName = "PlaceholderRoutingProto";
    static constexpr const char* kRoutingCtlrClassName = "ZCPlaceholderRoutingCtlr";
    static constexpr uint32_t kPortListCapacity = 4;
    static constexpr uint32_t kReservedValue = 12;

    // A new placeholder of kind 0, registered as a module of the current domain's current
    // scope, autoreleased. Its definition and presets are set by whoever catalogues it.
    static Placeholder* create(ostrel_base::MemoryManager* mm);
    // The type's definition: the names above, no parameters, no ports; finalized,
    // autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Anything else prints "Placeholder: illegal cast!".
    static Placeholder* cast(Object* o) { return ostrel_base::objectCast<Placeholder>(o); }

    void setPlaceholderKind(uint32_t kind) { placeholderKind = kind; }
    uint32_t getPlaceholderKind() const { return placeholderKind; }

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    // The standard module's init, then kind 0 and module word 0.
    void init(uint32_t autorelease) override;
    // A new placeholder with the source's state and kind.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + Placeholder::localStreamSize(); }

    // --- properties: 1020 is the kind; every other id is the standard module's ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    // 1020 takes an Integer; any other value is refused with a log line.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    // A placeholder makes no sound and no events.
    void render(ostrel_model::RenderContext*) override {}

private:
    void initOwnFields();

    uint32_t placeholderKind = kKindNone;
};

} // namespace ostrel_module
