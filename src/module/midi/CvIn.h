#pragma once
// The "CV Input" module. Takes two control voltages from the patchbay's CV ports into its stack.
// Everything but its definition is CvThruModule's.
//
// Threads: as CvThruModule.

#include "module/midi/CvThruModule.h"

namespace ostrel_module {

class CvIn : public CvThruModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvin");
    static constexpr const char* kClassName = "CvIn";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CvIn";
    static constexpr const char* kName = "CV Input";
    static constexpr const char* kShortName = "CvIn";
    static constexpr const char* kProtoName = "CvInProto";
    static constexpr const char* kCtlrClassName = "ZCCvInCtlr";

    // A new module registered in the current domain's current scope, autoreleased; its
    // definition and presets are set by whoever catalogues it.
    static CvIn* create(ostrel_base::MemoryManager* mm);
    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A module as the catalogue holds one (definition, presets, preset 0 current): the
    // stream audit's default instance.
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // Anything else prints "CvIn: illegal cast!".
    static CvIn* cast(Object* o) { return ostrel_base::objectCast<CvIn>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
