/*
 * Builds the module's meta directly on ModuleMeta: names and port list are set before finalize,
 * and a failed create returns nullptr before any of that.
 */
#include "module/midi/StackInfoMod.h"

#include "model/framework/ModuleMeta.h"

namespace ostrel_module {

ostrel_model::ModuleMeta* StackInfoMod::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    ostrel_model::ModuleMeta* meta = ostrel_model::ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    meta->initPortMetaList(1);
    meta->setReserved(1);
    meta->finalize();
    return meta;
}

} // namespace ostrel_module
