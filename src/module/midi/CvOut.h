#pragma once
// The "CV Output" module. Sends two of its stack's control voltages to the patchbay's CV ports.
// Everything but its definition is CvThruModule's.
//
// Threads: as CvThruModule.

#include "module/midi/CvThruModule.h"

namespace ostrel_module {

class CvOut : public CvThruModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvot");
    static constexpr const char* kClassName = "CvOut";

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CvOut";
    static constexpr const char* kName = "CV Output";
    static constexpr const char* kShortName = "CvOut";
    static constexpr const char* kProtoName = "CvOutProto";
    static constexpr const char* kCtlrClassName = "ZCCvOutCtlr";

    // A new module registered in the current domain's current scope, autoreleased; its
    // definition and presets are set by whoever catalogues it.
    static CvOut* create(ostrel_base::MemoryManager* mm);
    // The type's definition, finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A module as the catalogue holds one (definition, presets, preset 0 current): the
    // stream audit's default instance.
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // Anything else prints "CvOut: illegal cast!".
    static CvOut* cast(Object* o) { return ostrel_base::objectCast<CvOut>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;

protected:
    const char* streamLogName() const override { return kClassName; }
};

} // namespace ostrel_module
