#pragma once
// The "MIDI Output" module. Sends its stack's MIDI to a destination of the patchbay (a MIDI device or bus).
// Everything but its definition and automatic wiring is MidiThruModule's.
//
// Threads: as MidiThruModule.

#include "module/midi/MidiThruModule.h"

namespace ostrel_module {

class MidiOut : public MidiThruModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mout");
    static constexpr const char* kClassName = "MidiOut";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_MidiOut";
    static constexpr const char* kName = "MIDI Output";
    static constexpr const char* kShortName = "MidiOut";
    static constexpr const char* kProtoName = "MidiOutProto";
    static constexpr const char* kCtlrClassName = "ZCMidiOutCtlr";

    // A new module registered in the current domain's current scope, autoreleased; its
    // definition and presets are set by whoever catalogues it.
    static MidiOut* create(ostrel_base::MemoryManager* mm);
    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A module as the catalogue holds one (definition, presets, preset 0 current): the
    // stream audit's default instance.
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // Anything else prints "MidiOut: illegal cast!".
    static MidiOut* cast(Object* o) { return ostrel_base::objectCast<MidiOut>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // MIDI Src Port takes the MIDI output of the nearest module above it in the stack.
    void autoConnect() override;

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
