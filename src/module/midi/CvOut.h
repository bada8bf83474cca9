#pragma once
// The "CV Output" module. Sends two of its stack's control voltages to the patchbay's CV ports.
// Everything but its definition is CvThruModule's.
//
// Threads: as CvThruModule.

#include "module/ModuleKit.h"
#include "module/midi/CvThruModule.h"

namespace ostrel_module {

class CvOut : public ModuleKit<CvOut, CvThruModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvot");
    static constexpr const char* kClassName = "CvOut";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CvOut";
    static constexpr const char* kName = "CV Output";
    static constexpr const char* kShortName = "CvOut";
    static constexpr const char* kProtoName = "CvOutProto";
    static constexpr const char* kCtlrClassName = "ZCCvOutCtlr";

    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
