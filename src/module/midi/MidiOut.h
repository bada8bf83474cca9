#pragma once
// The "MIDI Output" module. Sends its stack's MIDI to a destination of the patchbay (a MIDI device or bus).
// Everything but its definition and automatic wiring is MidiThruModule's.
//
// Threads: as MidiThruModule.

#include "module/ModuleKit.h"
#include "module/midi/MidiThruModule.h"

namespace ostrel_module {

class MidiOut : public ModuleKit<MidiOut, MidiThruModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mout");
    static constexpr const char* kClassName = "MidiOut";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_MidiOut";
    static constexpr const char* kName = "MIDI Output";
    static constexpr const char* kShortName = "MidiOut";
    static constexpr const char* kProtoName = "MidiOutProto";
    static constexpr const char* kCtlrClassName = "ZCMidiOutCtlr";

    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // MIDI Src Port takes the MIDI output of the nearest module above it in the stack.
    void autoConnect() override;

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
