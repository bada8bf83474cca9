#pragma once
// The "MIDI Input" module. Takes MIDI from a source of the patchbay (a MIDI device or bus) into its stack.
// Everything but its definition and automatic wiring is MidiThruModule's.
//
// Threads: as MidiThruModule.

#include "module/midi/MidiThruModule.h"

namespace ostrel_module {

class MidiIn : public MidiThruModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdin");
    static constexpr const char* kClassName = "MidiIn";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_MidiIn";
    static constexpr const char* kName = "MIDI Input";
    static constexpr const char* kShortName = "MidiIn";
    static constexpr const char* kProtoName = "MidiInProto";
    static constexpr const char* kCtlrClassName = "ZCMidiInCtlr";

    // A new module registered in the current domain's current scope, autoreleased; its
    // definition and presets are set by whoever catalogues it.
    static MidiIn* create(ostrel_base::MemoryManager* mm);
    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A module as the catalogue holds one (definition, presets, preset 0 current): the
    // stream audit's default instance.
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // Anything else prints "MidiIn: illegal cast!".
    static MidiIn* cast(Object* o) { return ostrel_base::objectCast<MidiIn>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Nothing: a patchbay source is the user's choice.
    void autoConnect() override;

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
