#pragma once
// The poly note step sequencer: a note-set sequencer (PitchSetSeq) that records chords. Step
// entry collects the keys pressed while any is held and writes the chord into the cursor step;
// realtime recording keeps a tied chord held while any of its keys is; and its clears ("Clear
// Seq", the record erase, an import's step clear) take the note sets rather than the intervals
// and gates.
//
// Threads: the engine domain's thread only (the recording runs in the render).

#include "module/ModuleKit.h"
#include "module/sequencer/PitchSetSeq.h"

#include <cstdint>

namespace ostrel_module {

class PolyNote : public ModuleKit<PolyNote, PitchSetSeq> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("poly");
    static constexpr const char* kClassName = "PolyNote";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_PolyNote";
    static constexpr const char* kName = "PolyNote Sequencer";
    static constexpr const char* kShortName = "PolyNote";
    static constexpr const char* kProtoName = "PolyNoteProto";
    static constexpr const char* kCtlrClassName = "ZCPolyNoteCtlr";

    // create, createStoredDefault, cast, clone and print come with the module kit.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    const char* setSeqClassName() const override { return kClassName; }

    // --- clears: the note sets only, the steps keep their intervals and gates ---
    void clearSeq() override;
    void mf_clearStep(int32_t step) override;
    void rtrEraseStep(int32_t step) override;

    // --- recording ---
    // Step entry: the keys pressed while any is held make one chord, written into the cursor
    // step when the last key is released.
    void stepRecordEvents(ostrel_model::RenderContext* context, int32_t step, uint32_t frame) override;
    // The release of the chord's last key sets the step's gate; the sounding notes go on.
    void rtrRecordNoteOff(ostrel_model::RenderContext* context, ostrel_event::MidiEvent* noteOff,
                          int32_t step) override;
};

} // namespace ostrel_module
