#pragma once
// The module types of this layer as data: each type's identifier, its create function and
// the function that builds its definition (ModuleMeta). The dispatcher's catalogue walks this
// table to make one prototype of each type and register each definition; a new module type
// is one more row.
//
// Threads: constant data. registerModuleMetas runs on the thread of the domain it is given
// (the dispatcher at start-up, or any application domain that needs the definitions to read
// modules).

#include "base/Object.h"

#include <cstddef>

namespace ostrel_model {
class CadmoDomain;
class ModuleMeta;
class StandardModule;
}

namespace ostrel_module {

struct ModuleType {
    const char* refStr; // the type identifier files and the catalogue name the type by
    ostrel_model::StandardModule* (*create)(ostrel_base::MemoryManager* mm);
    ostrel_model::ModuleMeta* (*createModuleMeta)(ostrel_base::MemoryManager* mm);
};

struct ModuleTypeList {
    const ModuleType* types;
    size_t count;
};

ModuleTypeList moduleTypes();
// The row of that identifier, or null.
const ModuleType* findModuleType(const char* refStr);
// Builds every type's definition from the domain's memory manager and registers it in the
// domain's module-meta registry under its identifier.
void registerModuleMetas(ostrel_model::CadmoDomain* domain);

} // namespace ostrel_module
