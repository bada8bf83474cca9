#pragma once
// The "MIDI Input" module. Takes MIDI from a source of the patchbay (a MIDI device or bus) into its stack.
// Everything but its definition and automatic wiring is MidiThruModule's.
//
// Threads: as MidiThruModule.

#include "module/ModuleKit.h"
#include "module/midi/MidiThruModule.h"

namespace ostrel_module {

class MidiIn : public ModuleKit<MidiIn, MidiThruModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdin");
    static constexpr const char* kClassName = "MidiIn";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_MidiIn";
    static constexpr const char* kName = "MIDI Input";
    static constexpr const char* kShortName = "MidiIn";
    static constexpr const char* kProtoName = "MidiInProto";
    static constexpr const char* kCtlrClassName = "ZCMidiInCtlr";

    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // Nothing: a patchbay source is the user's choice.
    void autoConnect() override;

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
