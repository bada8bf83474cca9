// The class-record rows of composite module definitions and the composite module. The order
// numbers and short tags are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/framework/CompModMeta.h"
#include "model/framework/CompositeMod.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::streamableRow;

// A sub-module entry as a definition holds one. Its parameter values stay empty: nothing
// fills them, and their boxed values have no class record to be read back by.
SubModMeta* makeSubEntry(MemoryManager* mm)
{
    SubModMeta* entry = SubModMeta::create(mm, "Sub", "Ostl_Sub", 3);
    if (entry)
        entry->setExtraWord(5);
    return entry;
}

Object* makeSubModMeta(MemoryManager* mm) { return makeSubEntry(mm); }

Object* makeMapping(MemoryManager* mm) { return CompParamMapping::create(mm, 1001, 3, 7); }

// A definition with something in every container (one entry per map, so that a map read
// back scans its entries in the order written).
CompModMeta* makeDefinition(MemoryManager* mm)
{
    CompModMeta* def = CompModMeta::create(mm, "Comp", "Ostl_Comp");
    if (!def)
        return nullptr;
    def->setName("Composite");
    def->setProtoName("CompProto");
    def->setExtraWord(11);
    def->addSubModMeta(makeSubEntry(mm));
    def->addExportedParamMeta(ParamMeta::createWithName(mm, "Level", 1001));
    def->addMapping(1001, 3, 7);
    def->setExtraObject(1, ostrel_base::String::create(mm, "extra"));
    return def;
}

Object* makeCompModMeta(MemoryManager* mm) { return makeDefinition(mm); }

// A composite module of the definition's type, as a module made from the catalogue is.
Object* makeCompositeMod(MemoryManager* mm)
{
    ostrel_module::CompositeMod* module = ostrel_module::CompositeMod::create(mm);
    if (!module)
        return nullptr;
    CompModMeta* def = makeDefinition(mm);
    module->setUpAsNewModule(ostrel_module::CompositeMod::createModuleMeta(mm, def), "Composite");
    module->setCompModMeta(def);
    return module;
}

constexpr ClassRow kCompositeRows[] = {
    streamableRow<CompModMeta>(28, "PrmMeta", &makeCompModMeta),
    streamableRow<CompParamMapping>(29, "CompParamMapping", &makeMapping),
    streamableRow<SubModMeta>(30, "PrmMeta", &makeSubModMeta),
    ClassRow{86, ostrel_module::CompositeMod::kTypeCode, ostrel_module::CompositeMod::kClassName, "CompMod",
             uint32_t(sizeof(ostrel_module::CompositeMod)), &ostrel_module::CompositeMod::newFromStreamProc,
             &makeCompositeMod},
};

} // namespace

ostrel_base::ClassRowList compositeRows()
{
    return ostrel_base::ClassRowList{kCompositeRows, sizeof kCompositeRows / sizeof kCompositeRows[0]};
}

} // namespace ostrel_model
