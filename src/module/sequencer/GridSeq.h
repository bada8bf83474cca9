#pragma once
// The grid sequencer: a note-set sequencer (PitchSetSeq) edited on the note grid of its panel.
// It plays, transforms, imports and exports the note sets as PolyNote does, but keeps
// MonoNote's clears ("Clear Seq" and the record erase zero a step's interval and gate and leave
// its set), MonoNote's step entry (the played note becomes the step's interval; no chord is
// collected) and MonoNote's recorded gate length (set on a tied step too, the sounding notes
// ended afterwards).
//
// Threads: the engine domain's thread only.

#include "module/ModuleKit.h"
#include "module/sequencer/PitchSetSeq.h"

#include <cstdint>

namespace ostrel_module {

class GridSeq : public ModuleKit<GridSeq, PitchSetSeq> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("grsq");
    static constexpr const char* kClassName = "GridSeq";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_GridSeq";
    static constexpr const char* kName = "GridSeq Sequencer";
    static constexpr const char* kShortName = "GridSeq";
    static constexpr const char* kProtoName = "GridSeqProto";
    static constexpr const char* kCtlrClassName = "ZCGridSeqCtlr";

    // create, createStoredDefault, cast, clone and print come with the module kit.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm)
    {
        return createPitchSetMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    }
    const char* setSeqClassName() const override { return kClassName; }
};

} // namespace ostrel_module
