// The composite module, and the standard module's operations that make sub-modules (they
// belong to the composite concern, so they live beside the one module type that uses them).

#include "model/framework/CompositeMod.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/CompModMeta.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::String;

namespace {

constexpr uint32_t kSubModuleCapacity = 8;
constexpr uint32_t kSubModuleBuckets = 8;

// One pointer shared by every standard module, null until setProtoModuleLookup is called. It has
// to be set before a composite module is set up: createSubModules treats a null lookup as a
// missing prototype and skips the entry.
StandardModule::ProtoModuleLookup protoModuleLookup = nullptr;


} // namespace

void StandardModule::setProtoModuleLookup(ProtoModuleLookup lookup) { protoModuleLookup = lookup; }

StandardModule::ProtoModuleLookup StandardModule::getProtoModuleLookup() { return protoModuleLookup; }

void StandardModule::createSubModules(EngineContext* context)
{
    ostrel_base::MemoryManager* mm = MM();
    // Both containers are renewed before the domain check, so a call outside the dispatcher still
    // leaves them new and empty, and a repeated call does not append to earlier sub-modules.
    ostrel_base::assignRetained(subModules, ArrayList::create(mm, kSubModuleCapacity));
    ostrel_base::assignRetained(subModulesById, HashMap::create(mm, kSubModuleBuckets));
    Domain* domain = mm ? mm->getDomain() : nullptr;
    if (!domain || domain->getDomainId() != CadmoDomain::kDispatcherDomainId) {
        // Prototypes live in the dispatcher only: anywhere else there is nothing to clone.
        logError("StandardMod.preProdSetup: curr domain is not the Dispatcher!\n");
        return;
    }
    // Entities the clones register while they are made take a scope of their own.
    domain->pushScope(domain->allocateScope());

    ModuleMeta* meta = getModuleMeta();
    CompModMeta* definition = meta ? CompModMeta::cast(meta->getCompModMeta()) : nullptr;
    // The type's definition is cloned into this module's memory manager and the loop walks that
    // clone, so the entries come from the module's own copy.
    setCompModMeta(definition ? definition->cloneWithMemoryManager(mm) : nullptr);
    CompModMeta* own = CompModMeta::cast(compModMeta);
    ArrayList* entries = own ? own->getSubModMetas() : nullptr;
    // A skipped entry leaves no hole, so a list index is not an entry index. With sub ids 3, 4 and
    // 5 and no prototype for 4, the list holds 3 at index 0 and 5 at index 1; subModulesById finds
    // a sub-module by its id.
    for (uint32_t i = 0; entries && i < entries->size(); ++i) {
        SubModMeta* entry = dynamic_cast<SubModMeta*>(entries->get(i));
        if (!entry)
            continue;
        Module* proto = protoModuleLookup ? protoModuleLookup(domain, entry->getRefStr()) : nullptr;
        if (!proto) {
            logError("StdMod, no proto module for ref: %s\n", textOf(entry->getRefStr()));
            continue;
        }
        Module* sub = dynamic_cast<Module*>(proto->clone());
        if (!sub) {
            logError("StdMod, the proto module for ref: %s did not clone\n", textOf(entry->getRefStr()));
            continue;
        }
        sub->setName(proto->getName() ? static_cast<String*>(proto->getName()->cloneWithMemoryManager(mm)) : nullptr);
        sub->setSubId(int32_t(entry->getSubId()));
        subModules->add(sub);
        subModulesById->set(Integer::create(mm, int32_t(entry->getSubId())), sub);
        // Runs once the sub id is set and the clone is filed. The call is virtual, so a clone that
        // is itself composite makes its own sub-modules here, in a scope nested inside this one.
        sub->preProdSetup(context);
    }
    // Failures in the loop use continue, so this pop always matches the push; a return from inside
    // the loop would leave the domain in the inner scope.
    domain->popScope();
}

} // namespace ostrel_model

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::CompModMeta;
using ostrel_model::Module;
using ostrel_model::ModuleMeta;

CompositeMod* CompositeMod::create(MemoryManager* mm)
{
    CompositeMod* module = Object::construct<CompositeMod>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

ModuleMeta* CompositeMod::createModuleMeta(MemoryManager* mm, CompModMeta* def)
{
    if (!def)
        return nullptr;
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    // Copies a string into the new type's memory manager; null stays null.
    auto copyOf = [mm](ostrel_base::String* s) {
        return s ? static_cast<ostrel_base::String*>(s->cloneWithMemoryManager(mm)) : nullptr;
    };
    // The name is the same for every composite type, so the short name and reference string from
    // the definition have to tell types apart.
    meta->setName(ostrel_base::String::create(mm, kTypeName));
    meta->setShortName(copyOf(def->getShortName()));
    meta->setRefStr(copyOf(def->getRefStr()));
    meta->setProtoName(def->getProtoName());
    meta->setCtlrClassName(def->getCtlrClassName() ? copyOf(def->getCtlrClassName())
                                                   : ostrel_base::String::create(mm, kDefaultCtlrClassName));
    meta->log("CompositeMod.createModuleMeta, refstr: %s\n", meta->getRefCStr());
    meta->initPortMetaList(kPortListCapacity);
    meta->setReserved(kReservedValue);
    def->addExportedParamsTo(meta);
    // The definition itself is linked, not a copy; createSubModules and getProperty later reach it
    // through the module type.
    meta->setCompModMeta(def);
    meta->finalize();
    return meta;
}

Object* CompositeMod::newFromStreamProc(MemoryManager* mm, ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    ostrel_base::outPrintf("CompositeMod, newFromStreamProc\n");
    CompositeMod* module = Object::construct<CompositeMod>(mm);
    if (module)
        module->initFromStream(in, refNum);
    return module;
}

Object* CompositeMod::clone() { return cloneWithMemoryManager(MM()); }

Object* CompositeMod::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<CompositeMod>(mm); }

void CompositeMod::print() { ostrel_base::outPrintf("CompositeMod[]"); }

void CompositeMod::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void CompositeMod::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // Needed although nothing is read: writeToStream puts a header for this class after the
    // standard module's data, and without the step the reader would stay on the standard module's
    // segment.
    in->nextSegment();
    ostrel_base::outPrintf("CompositeMod.initFromStream\n");
}

void CompositeMod::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    createSubModules(context);
}

void CompositeMod::initProdData()
{
    StandardModule::initProdData();
    ArrayList* subs = getSubModules();
    // Sized from the group: a sub-module keeps one preset per group preset. Outside a group
    // the composite module's own count stands in.
    ostrel_model::ModuleGroup* group = getGroup();
    const uint32_t groupCount = group ? group->getGroupPresetCount() : 0;
    // A group count of 0 is treated like no group: a group with 16 presets gives 16, while a group
    // reporting 0 and a module with 4 of its own give 4.
    const uint32_t presetCount = groupCount ? groupCount : getNumPresets();
    for (uint32_t i = 0; subs && i < subs->size(); ++i) {
        Module* sub = dynamic_cast<Module*>(subs->get(i));
        if (!sub)
            continue;
        // Set before initProdData, because a nested composite module reads its group there to size
        // its own sub-modules.
        sub->setGroup(getGroup());
        sub->setEngineContext(getEngineContext());
        sub->initProdData();
        sub->setProductionFlag(1);
        // Making the missing presets leaves the last one made current: preset 0 is chosen
        // after them, so every sub-module starts where its composite module's group starts.
        sub->ensurePresetCount(presetCount);
        sub->selectPreset(0);
    }
}

// Applies op in list order to the sub-modules that are standard modules, and does nothing without
// a list. The preset operations passed in are virtual, so a nested composite module hands them on
// to its own sub-modules.
template <typename Op>
void CompositeMod::forEachSubModule(Op op)
{
    ArrayList* subs = getSubModules();
    for (uint32_t i = 0; subs && i < subs->size(); ++i)
        if (auto* sub = dynamic_cast<ostrel_model::StandardModule*>(subs->get(i)))
            op(sub);
}

void CompositeMod::setCurrPreset(int32_t presetNum, uint32_t copy, ostrel_base::MemoryManager* mm)
{
    StandardModule::setCurrPreset(presetNum, copy, mm);
    forEachSubModule([&](ostrel_model::StandardModule* sub) { sub->setCurrPreset(presetNum, copy, mm); });
}

void CompositeMod::snapshotPreset(int32_t newNum)
{
    StandardModule::snapshotPreset(newNum);
    forEachSubModule([&](ostrel_model::StandardModule* sub) { sub->snapshotPreset(newNum); });
}

void CompositeMod::setCurrPresetNum(int32_t presetNum)
{
    StandardModule::setCurrPresetNum(presetNum);
    forEachSubModule([&](ostrel_model::StandardModule* sub) { sub->setCurrPresetNum(presetNum); });
}

void CompositeMod::deletePreset(int32_t presetNum)
{
    StandardModule::deletePreset(presetNum);
    forEachSubModule([&](ostrel_model::StandardModule* sub) { sub->deletePreset(presetNum); });
}

void CompositeMod::movePreset(int32_t from, int32_t to)
{
    StandardModule::movePreset(from, to);
    forEachSubModule([&](ostrel_model::StandardModule* sub) { sub->movePreset(from, to); });
}

void CompositeMod::deInitProductionData()
{
    StandardModule::deInitProductionData();
    // Read after the base teardown, so that teardown must leave the list in place for the
    // sub-modules to be reached.
    ArrayList* subs = getSubModules();
    for (uint32_t i = 0; subs && i < subs->size(); ++i)
        if (Module* sub = dynamic_cast<Module*>(subs->get(i)))
            sub->deInitProductionData();
}

Object* CompositeMod::getProperty(uint32_t propertyId, Object* args)
{
    log("CompositeMod, getProp: %d\n", int(propertyId));
    if (propertyId != kPropExtraObjects)
        return StandardModule::getProperty(propertyId, args);
    ModuleMeta* meta = getModuleMeta();
    CompModMeta* def = meta ? CompModMeta::cast(meta->getCompModMeta()) : nullptr;
    // The caller gets a clone, so changing the answer does not alter the container held by the
    // definition. A missing type, definition or container answers null.
    return def && def->getExtraObjects() ? def->getExtraObjects()->clone() : nullptr;
}

} // namespace ostrel_module
