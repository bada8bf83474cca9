#pragma once
// The "CV Input" module. Takes two control voltages from the patchbay's CV ports into its stack.
// Everything but its definition is CvThruModule's.
//
// Threads: as CvThruModule.

#include "module/ModuleKit.h"
#include "module/midi/CvThruModule.h"

namespace ostrel_module {

class CvIn : public ModuleKit<CvIn, CvThruModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvin");
    static constexpr const char* kClassName = "CvIn";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CvIn";
    static constexpr const char* kName = "CV Input";
    static constexpr const char* kShortName = "CvIn";
    static constexpr const char* kProtoName = "CvInProto";
    static constexpr const char* kCtlrClassName = "ZCCvInCtlr";

    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
