// The standard module's structure: its fields, its stream segment, reading and writing,
// copying, moving between domains, its ports and the set-up around rendering.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/Preset.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::String;

namespace {


// A new object made by `make`, retained by the caller.
template <class T>
T* held(T* obj)
{
    // Null passes through, so a failed creation leaves the field null.
    if (obj)
        obj->retain();
    return obj;
}

} // namespace

StandardModule* StandardModule::cast(Object* o)
{
    // Every module type has a code of its own: the class, not the code, decides.
    if (auto* module = dynamic_cast<StandardModule*>(o))
        return module;
    // Reached for null and for objects of other classes; the cast by type code then decides and
    // reports.
    return ostrel_base::objectCast<StandardModule>(o);
}

void StandardModule::setUpAsNewModule(ModuleMeta* meta, const char* name)
{
    // The definition goes in first because createAuxPresets refuses to work without one. The
    // subclass hook setUpNewInstance runs last, when the presets are in place.
    setModuleMeta(meta);
    setRefStr(meta ? meta->getRefStr() : nullptr);
    // Without a name the module keeps the one it has.
    if (name)
        setName(String::create(MM(), name));
    createAuxPresets();
    setCurrPresetInOwnPool(0, 0);
    setUpNewInstance();
}

ModuleMeta* StandardModule::createBlankModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kBlankName, kBlankShortName, kBlankRefStr, kBlankProtoName, kBlankCtlrClassName});
    meta->initPortMetaList(kBlankPortCapacity);
    meta->finalize();
    return meta;
}

// --- creation and tear-down ---

void StandardModule::init(uint32_t autorelease)
{
    log("StandardModule.init\n");
    Module::init(autorelease);
    initSelf();
}

void StandardModule::initSelf()
{
    log("StandardModule.initSelf\n");
    // Reading runs the object init and then this again: what the first run made goes.
    releaseFields();
    MemoryManager* mm = MM();
    portLists = held(ArrayList::create(mm, kPortListCount));
    portsById = held(HashMap::create(mm, kPortsByIdBuckets));
    lookupKey = held(ostrel_base::Integer::create(mm, 0));
    presets = held(ArrayList::create(mm, kPresetCapacity));
    paramDetailMap = held(HashMap::create(mm, kMapBuckets));
    midiAssignMap = held(HashMap::create(mm, kMapBuckets));
    oscAssignMap = held(HashMap::create(mm, kMapBuckets));
    pendingChanges = held(ArrayList::create(mm, kPendingCapacity));
    remoteInfos = held(ArrayList::create(mm, kRemoteInfoCapacity));
    linkedRemotes = held(HashMap::create(mm, kMapBuckets));
    spareList = held(ArrayList::create(mm, kSpareListCapacity));
    currPresetNum = 0;
    prevPresetNum = 0;
    // currPreset is a bare pointer into `presets` and holds no reference of its own. Whatever
    // replaces the list or an entry has to set it again.
    currPreset = nullptr;
    changesPending = 1;
    pendingBatchSize = 1;
    // A new module starts with 1 here, whereas readSegmentTail takes 0 when the record has no
    // value.
    needsConn = 1;
    uiSetup = 0;
    moduleSize = 1;
    moduleError = 0;
    minimized = 0;
    trackEnabled = 0;
    portRefsLinked = 0;
    generatorAlgIndex = 0;
    genCellLength = kDefaultGenCellLength;
    evolveTriggerFlags = kDefaultEvolveTriggers;
    for (int d = 0; d < 3; ++d) {
        evolvePeriod[d] = 0;
        evolveCount[d] = 0;
    }
    evolveEnabled = 0;
    moduleWord64 = 0;
    moduleWord = 1;
}

// Gives back every reference the class holds and is run both by deInit and at the start of
// initSelf, so it has to work on fields that are already null. A new retained field belongs here,
// or reading a module from a stream would leak what the first initSelf made.
void StandardModule::releaseFields()
{
    releaseAndClear(presets);
    // Not released, only forgotten: the reference belonged to the list.
    currPreset = nullptr;
    releaseAndClear(auxPreset1);
    releaseAndClear(auxPreset2);
    releaseAndClear(paramDetailMap);
    releaseAndClear(midiAssignMap);
    releaseAndClear(oscAssignMap);
    releaseAndClear(portLists);
    releaseAndClear(portsById);
    // The tables hold bare pointers to the ports of the lists just released, so they must be
    // emptied along with them.
    clearPortTables();
    releaseAndClear(lookupKey);
    releaseAndClear(preRenderPorts);
    releaseAndClear(postRenderPorts);
    releaseAndClear(pendingChanges);
    releaseAndClear(remoteInfos);
    releaseAndClear(linkedRemotes);
    releaseAndClear(spareList);
    for (auto& list : evolveParams)
        releaseAndClear(list);
    releaseAndClear(generatorAlgName);
    releaseAndClear(generatorAlg);
    releaseAndClear(subModules);
    releaseAndClear(subModulesById);
    releaseAndClear(frameEventLists);
    releaseAndClear(compModMeta);
    releaseAndClear(randomGenerator);
    releaseAndClear(engineContext);
    releaseAndClear(projectPath);
    releaseAndClear(refStr);
    releaseAndClear(moduleMeta);
    releaseAndClear(customModuleMeta);
}

void StandardModule::deInit()
{
    log("StdMod.deInit: %p name: %s\n", static_cast<void*>(this), textOf(getName()));
    releaseFields();
    Module::deInit();
}

Object* StandardModule::clone()
{
    logError("StdModule.clone, SUBCLASS SHOULD IMPLEMENT\n");
    return nullptr;
}

// The memory manager is ignored and the virtual clone does the work. A subclass whose copy must
// land in another manager has to override this method as well.
Object* StandardModule::cloneWithMemoryManager(MemoryManager*) { return clone(); }

void StandardModule::print() { ostrel_base::outPrintf("StandardModule[]\n"); }

void StandardModule::clearMemoryManager()
{
    // The definition belongs to the domain being left. refStr stays, and setDomain uses it to find
    // the definition of the new domain.
    setModuleMeta(nullptr);
    Module::clearMemoryManager();
}

void StandardModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Module::traverse(visitor, arg);
    Object* const parts[] = {customModuleMeta, refStr,          engineContext,    auxPreset1,     auxPreset2,
                             presets,          currPreset,      paramDetailMap,   portLists,      portsById,
                             lookupKey,        projectPath,     subModules,       subModulesById, preRenderPorts,
                             postRenderPorts,  midiAssignMap,   oscAssignMap,     pendingChanges, evolveParams[0],
                             evolveParams[1],  evolveParams[2], generatorAlgName, generatorAlg,   remoteInfos,
                             randomGenerator};
    for (Object* part : parts)
        visitor->visit(part, arg);
    if (!portLists)
        return;
    // portLists is a list of lists, with null for a combination of type and direction that has no
    // ports, so the ports are reached one level further down.
    for (uint32_t i = 0; i < portLists->size(); ++i)
        if (ArrayList* list = dynamic_cast<ArrayList*>(portLists->get(i)))
            for (uint32_t j = 0; j < list->size(); ++j)
                visitor->visit(list->get(j), arg);
}

void StandardModule::remapEids(Domain* domain, int32_t scope, HashMap* entityMap)
{
    log("StandardModule.remapEids, this: %p mod: %s id: %d\n", static_cast<void*>(this), textOf(getName()),
        int(getModId()));
    for (uint32_t i = 0; i < getNumPresets(); ++i)
        if (Preset* p = getPreset(int32_t(i)))
            p->remapEids(domain, uint32_t(scope), entityMap);
}

// --- definition ---

void StandardModule::setModuleMeta(ModuleMeta* meta) { ostrel_base::assignRetained(moduleMeta, meta); }

void StandardModule::setCustomModuleMeta(ModuleMeta* meta) { ostrel_base::assignRetained(customModuleMeta, meta); }

void StandardModule::setRefStr(String* s) { ostrel_base::assignRetained(refStr, s); }

void StandardModule::setProjectPath(String* path) { ostrel_base::assignRetained(projectPath, path); }

void StandardModule::setCompModMeta(Object* meta) { ostrel_base::assignRetained(compModMeta, meta); }

void StandardModule::setRandomNumberGenerator(ostrel_base::RandomNumber* generator)
{
    ostrel_base::assignRetained(randomGenerator, generator);
}

void StandardModule::setEngineContext(EngineContext* context)
{
    log("StdMod.setEngineContext: %p\n", static_cast<void*>(context));
    // A module set up for rendering always keeps a context: the render hooks read it.
    if (!context) {
        logError("StdMod.setEngineContext, null context refused\n");
        return;
    }
    ostrel_base::assignRetained(engineContext, context);
}

ModuleMeta* StandardModule::lookupModuleMeta(Domain* domain, String* ref)
{
    CadmoDomain* cadmo = CadmoDomain::of(domain);
    // Null when the domain is not a CadmoDomain or there is no identifier; resolveModuleMeta
    // decides what happens then.
    return cadmo && ref ? cadmo->lookupModuleMetaByRef(ref) : nullptr;
}

// Tries the full identifier, then the part before the colon, then a blank definition. For
// "Synth:12" without an entry of its own, "Synth" is looked up. `reading` only changes what is
// logged: a warning for a stream, an error for a move between domains. The result is null only if
// even the blank one cannot be created.
ModuleMeta* StandardModule::resolveModuleMeta(Domain* domain, String* ref, bool reading)
{
    ModuleMeta* meta = lookupModuleMeta(domain, ref);
    // "Base:N" names a definition made for module N alone, which no registry holds: the
    // module's base definition is the one registered under the part before the colon. A move
    // between domains resolves it the same way as reading, or the module would arrive in the
    // engine with the blank definition and no parameters.
    if (!meta && isCustomRefStr(ref)) {
        String* base = getBaseRefStr(ref);
        meta = lookupModuleMeta(domain, base);
        if (reading)
            log("StandardModule.initFromStream, baseRefStr: %s modMeta: %p\n", textOf(base), static_cast<void*>(meta));
    }
    if (meta)
        return meta;
    if (reading)
        logWarning("StandardModule: no mod meta for ref: %s\n", textOf(ref));
    else
        logError("StandardModule.setDomain no mod meta for ref: %s, dom: %d\n", textOf(ref),
                 domain ? int(domain->getDomainId()) : -1);
    // Made in the manager of the domain that asked, since the module holds the definition there.
    return createBlankModuleMeta(domain ? domain->getMemoryManager() : MM());
}

ArrayList* StandardModule::getAllModRefStr()
{
    log("StdMod.getAllModRefStr, name: %s\n", textOf(getName()));
    ArrayList* list = ArrayList::create(MM(), 1);
    ModuleMeta* meta = getModuleMeta();
    // A clone goes into the list, so the caller does not share the string with the definition.
    if (list && meta && meta->getRefStr())
        list->add(meta->getRefStr()->clone());
    return list;
}

// --- stream ---

template <class T>
T* StandardModule::checkedRef(Object* obj, const char* what, StandardModule* self)
{
    // A null reference is a field that was left empty and passes quietly. An object of the wrong
    // class is reported and treated as null, so a damaged record costs one field and the rest is
    // still read.
    if (!obj)
        return nullptr;
    T* typed = dynamic_cast<T*>(obj);
    if (!typed)
        self->logError("StdMod.initFromStream, %s is not a %s, dropped\n", what, T::kClassName);
    return typed;
}

void StandardModule::writeReferencedObjects(ObjectOutputStream* out)
{
    Module::writeReferencedObjects(out);
    // Has to name the same objects as totalStreamSize and the references in writeToStream. One
    // missing here would leave a reference in the segment with no object written for it.
    Object* const refs[] = {auxPreset1,      auxPreset2,      presets,         refStr,           paramDetailMap,
                            compModMeta,     projectPath,     customModuleMeta, evolveParams[0], evolveParams[1],
                            evolveParams[2], generatorAlgName, linkedRemotes};
    for (Object* obj : refs)
        if (obj)
            out->writeObject(obj);
}

void StandardModule::writeToStream(ObjectOutputStream* out)
{
    Module::writeToStream(out);
    // The order of the writes below is the record's layout, and initFromStream with
    // readSegmentTail reads in exactly that order. A new field goes at the end and must be counted
    // in kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(auxPreset1);
    out->writeObjectRef(auxPreset2);
    out->writeInt(currPresetNum);
    out->writeObjectRef(presets);
    out->writeInt(int32_t(changesPending));
    // Fills a place in the layout; the reader takes the reference and drops it, so the fields
    // after it keep their positions.
    out->writeObjectRef(nullptr);
    // The identifier stands for the definition, which is not written itself; reading looks it up
    // again.
    out->writeObjectRef(refStr);
    out->writeObjectRef(paramDetailMap);
    out->writeInt(int32_t(moduleSize));
    out->writeObjectRef(compModMeta);
    // Another place that is kept: readSegmentTail reads and drops it.
    out->writeObjectRef(nullptr);
    out->writeUInt(moduleError);
    out->writeInt(int32_t(needsConn));
    out->writeInt(int32_t(portRefsLinked));
    out->writeInt(int32_t(minimized));
    out->writeObjectRef(projectPath);
    out->writeObjectRef(customModuleMeta);
    for (ArrayList* list : evolveParams)
        out->writeObjectRef(list);
    // Only the periods are stored. The counters are not, and start at 0 after reading.
    for (uint32_t period : evolvePeriod)
        out->writeUInt(period);
    out->writeInt(int32_t(evolveEnabled));
    out->writeObjectRef(generatorAlgName);
    out->writeObjectRef(linkedRemotes);
}

uint32_t StandardModule::totalStreamSize()
{
    uint32_t total = Module::totalStreamSize();
    Object* const refs[] = {auxPreset1,      auxPreset2,      presets,         refStr,           paramDetailMap,
                            compModMeta,     projectPath,     customModuleMeta, evolveParams[0], evolveParams[1],
                            evolveParams[2], generatorAlgName, linkedRemotes};
    // Adds what each referenced object needs, its own references included, to the size of this
    // object.
    for (Object* obj : refs)
        total += ostrel_base::totalStreamSizeOf(obj);
    return total;
}

void StandardModule::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Module::initFromStream(in, refNum);
    initSelf();
    log("StdMod.initFromStream, START\n");
    // Moves on from the base class's segment to the one that writeToStream wrote for this class.
    in->nextSegment();

    auxPreset1 = held(checkedRef<Preset>(in->readObjectRef(), "auxPreset1", this));
    auxPreset2 = held(checkedRef<Preset>(in->readObjectRef(), "auxPreset2", this));
    currPresetNum = in->readInt();
    prevPresetNum = currPresetNum;
    // Without a usable list, the empty one from initSelf stays and selectReadPreset makes a first
    // preset.
    if (ArrayList* list = checkedRef<ArrayList>(in->readObjectRef(), "presets", this)) {
        // Entries of another class would be taken for presets by every switch: they go.
        for (uint32_t i = 0; i < list->size(); ++i)
            if (list->get(i) && !checkedRef<Preset>(list->get(i), "preset entry", this))
                list->set(i, nullptr);
        ostrel_base::assignRetained(presets, list);
    }
    changesPending = uint32_t(in->readInt());
    in->readObjectRef();
    String* ref = checkedRef<String>(in->readObjectRef(), "refStr", this);

    Domain* current = Domain::getCurrentDomain();
    log("StandardModule.initFromStream, readRefStr: %s modId: %d currDom: %d\n", textOf(ref), int(getModId()),
        current ? int(current->getDomainId()) : -1);
    setModuleMeta(resolveModuleMeta(current, ref, true));
    // Kept even when the look-up ended with a blank definition, so that setDomain can try the same
    // identifier again in another domain.
    setRefStr(ref);

    readSegmentTail(in);
    // Comes after the definition is set, because it may have to make a preset from it.
    selectReadPreset();
    log("StdMod.initFromStream, DONE, modSize: %d\n", int(moduleSize));
}

void StandardModule::readSegmentTail(ObjectInputStream* in)
{
    // A missing map leaves the empty one from initSelf in place, so the field does not become null
    // through reading. linkedRemotes below is treated the same way.
    if (HashMap* map = checkedRef<HashMap>(in->readObjectRefOrDefault(nullptr), "paramDetailMap", this))
        ostrel_base::assignRetained(paramDetailMap, map);
    // From here on each read names the value to use when the record does not hold the field, which
    // lets shorter records load.
    moduleSize = uint32_t(in->readIntOrDefault(1));
    log("StdMod.read module size: %d this: %p\n", int(moduleSize), static_cast<void*>(this));
    setCompModMeta(in->readObjectRefOrDefault(nullptr));
    in->readObjectRefOrDefault(nullptr);
    moduleError = in->readUIntOrDefault(0);
    needsConn = uint32_t(in->readIntOrDefault(0));
    portRefsLinked = uint32_t(in->readIntOrDefault(0));
    minimized = uint32_t(in->readIntOrDefault(0));
    setProjectPath(checkedRef<String>(in->readObjectRefOrDefault(nullptr), "projectPath", this));
    setCustomModuleMeta(checkedRef<ModuleMeta>(in->readObjectRefOrDefault(nullptr), "customModuleMeta", this));
    log("StdMod.initFromStream, customModMeta: %p\n", static_cast<void*>(customModuleMeta));
    log("StdMod.initFromStream, read evolve settings\n");
    // Unlike the maps, these lists are replaced even by null: a direction without a list has no
    // parameters to evolve.
    for (ArrayList*& list : evolveParams)
        ostrel_base::assignRetained(list, checkedRef<ArrayList>(in->readObjectRefOrDefault(nullptr), "evolve list",
                                                                this));
    for (uint32_t& period : evolvePeriod)
        period = in->readUIntOrDefault(0);
    evolveEnabled = uint32_t(in->readIntOrDefault(0));
    log("StdMod.initFromStream, read generator alg...\n");
    ostrel_base::assignRetained(generatorAlgName,
                                checkedRef<String>(in->readObjectRefOrDefault(nullptr), "generatorAlgName", this));
    HashMap* remotes = checkedRef<HashMap>(in->readObjectRefOrDefault(nullptr), "linkedRemotes", this);
    log("StdMod.initFromStream, read linked remotes, curr: %p new: %p\n", static_cast<void*>(linkedRemotes),
        static_cast<void*>(remotes));
    if (remotes)
        ostrel_base::assignRetained(linkedRemotes, remotes);
}

void StandardModule::selectReadPreset()
{
    // Tries the stored number, then preset 0, then a newly made preset. With a stored number of 5
    // and three presets, the first look-up finds nothing and the module goes on with number 0.
    currPreset = getPreset(currPresetNum);
    log("StdModule.initFromStream, this: %p currPreset: %p presetNum: %d\n", static_cast<void*>(this),
        static_cast<void*>(currPreset), int(currPresetNum));
    if (currPreset)
        return;
    logWarning("StdModule.initFromStream, NULL PRESET -- HAD TO RESET\n");
    currPresetNum = 0;
    prevPresetNum = 0;
    currPreset = getPreset(0);
    if (currPreset)
        return;
    // An empty list (or an empty first entry) would leave the module without a current
    // preset, and every parameter access would fail: preset 0 is made from the definition.
    storePresetAt(0, makePreset(MM()));
    currPreset = getPreset(0);
}

// --- after loading, copying, moving ---

void StandardModule::fileWasLoaded(MemoryManager* mm)
{
    log("StdMod.fileWasLoaded, this: %p refStr: %s\n", static_cast<void*>(this), textOf(refStr));
    // Only a module with an io configuration can have a definition of its own. Its identifier
    // joins that of the type and the module's id, so the id must be final by now.
    if (ModuleIoConfig* config = getIoConfig()) {
        String* baseRef = moduleMeta ? moduleMeta->getRefStr() : nullptr;
        String* custom = makeCustomRefStr(mm ? mm : MM(), baseRef, int32_t(getModId()));
        ModuleMeta* made = createCustomModuleMeta(config, custom);
        // Also done when nothing was made: a custom definition read from the file is then dropped.
        setCustomModuleMeta(made);
        // Only a module that has a definition of its own is named after it; a type that makes
        // none keeps the identifier of its type (also when a file written before this was
        // mended gave it "Base:N").
        if (made && custom)
            setRefStr(custom);
        else if (!made && isCustomRefStr(refStr))
            setRefStr(getBaseRefStr(refStr));
    }
    // Fetched only now, after the custom definition has been settled, because the presets below
    // are fitted to it.
    ModuleMeta* meta = getModuleMeta();
    if (auxPreset1)
        auxPreset1->fileWasLoaded(meta);
    if (auxPreset2)
        auxPreset2->fileWasLoaded(meta);
    // Before the loop, so that the presets put into gaps go through fileWasLoaded like the others.
    fillPresetHoles();
    for (uint32_t i = 0; i < getNumPresets(); ++i)
        if (Preset* p = getPreset(int32_t(i)))
            p->fileWasLoaded(meta);
    // The list may have changed above, so the bare pointer is looked up again.
    currPreset = getPreset(currPresetNum);
}

// Puts a separate clone of the first existing preset into every gap: {none, A, none, B} becomes
// {A1, A, A2, B}, where A1 and A2 are copies that can be edited on their own. A list without a
// single preset is left alone.
void StandardModule::fillPresetHoles()
{
    Preset* first = nullptr;
    for (uint32_t i = 0; i < getNumPresets() && !first; ++i)
        first = getPreset(int32_t(i));
    if (!first)
        return;
    for (uint32_t i = 0; i < getNumPresets(); ++i)
        if (!getPreset(int32_t(i)))
            storePresetAt(int32_t(i), Preset::cast(first->clone()));
}

void StandardModule::setDomain(Object* domainObject)
{
    Module::setDomain(domainObject);
    Domain* domain = dynamic_cast<Domain*>(domainObject);
    // A null domain means the module is leaving one. It then has no domain to look in, and the
    // definition is resolved on arrival in the next.
    if (!domain)
        return;
    // Resolved anew on each move, since every domain answers from its own registry.
    setModuleMeta(resolveModuleMeta(domain, refStr, false));
    // The presets refer to the definition too and have to follow, or they would go on using the
    // one from the domain left behind.
    bindPresetsToMeta(getModuleMeta());
}

void StandardModule::bindPresetsToMeta(ModuleMeta* meta)
{
    if (auxPreset1)
        auxPreset1->setModuleMeta(meta);
    if (auxPreset2)
        auxPreset2->setModuleMeta(meta);
    for (uint32_t i = 0; i < getNumPresets(); ++i)
        if (Preset* p = getPreset(int32_t(i)))
            p->setModuleMeta(meta);
}

void StandardModule::copyFrom(Module* otherModule)
{
    Module::copyFrom(otherModule);
    log("StdMod.copyFrom, this: %p name: %s\n", static_cast<void*>(this),
        getName() ? getName()->getChars() : "NoName");
    StandardModule* other = dynamic_cast<StandardModule*>(otherModule);
    // A module of another class has only its Module part copied.
    if (!other)
        return;
    MemoryManager* mm = MM();
    // The type's definition is shared between the two modules, while a custom one belongs to a
    // single module and is cloned.
    setModuleMeta(other->moduleMeta);
    setCustomModuleMeta(other->customModuleMeta ? other->customModuleMeta->cloneWithMemoryManager(mm) : nullptr);
    setRefStr(other->refStr ? static_cast<String*>(other->refStr->cloneWithMemoryManager(mm)) : nullptr);
    if (other->getName())
        setName(static_cast<String*>(other->getName()->cloneWithMemoryManager(mm)));
    if (other->getComment())
        setComment(static_cast<String*>(other->getComment()->cloneWithMemoryManager(mm)));
    if (other->getColor())
        setColor(static_cast<ostrel_base::Color*>(other->getColor()->cloneWithMemoryManager(mm)));

    // Needs the definition set above. It gives the copy auxiliary presets of its own, which stay
    // if the source has none to clone.
    createAuxPresets();
    if (other->auxPreset1)
        ostrel_base::assignRetained(auxPreset1, Preset::cast(other->auxPreset1->cloneWithMemoryManager(mm)));
    if (other->auxPreset2)
        ostrel_base::assignRetained(auxPreset2, Preset::cast(other->auxPreset2->cloneWithMemoryManager(mm)));

    currPresetNum = other->currPresetNum;
    prevPresetNum = currPresetNum;
    if (ArrayList* list = other->presets ? ArrayList::cast(other->presets->cloneWithMemoryManager(mm)) : nullptr)
        ostrel_base::assignRetained(presets, list);
    // Looked up in the copied list; taking the source's pointer would tie this module to a preset
    // it does not own.
    currPreset = getPreset(currPresetNum);

    if (other->paramDetailMap)
        ostrel_base::assignRetained(paramDetailMap, HashMap::cast(other->paramDetailMap->cloneWithMemoryManager(mm)));
    moduleSize = other->moduleSize;
    moduleError = other->moduleError;
    needsConn = other->needsConn;
    if (other->projectPath)
        setProjectPath(static_cast<String*>(other->projectPath->cloneWithMemoryManager(mm)));

    // The generate-and-evolve set-up is part of what the user made of the module: a duplicate
    // evolves and generates as the original does. Counters and pending triggers start afresh.
    for (uint32_t d = 0; d < 3; ++d) {
        ArrayList* list = other->evolveParams[d] ? ArrayList::cast(other->evolveParams[d]->cloneWithMemoryManager(mm))
                                                 : nullptr;
        // Assigned even when null, so a list this module had before does not outlive the copy.
        ostrel_base::assignRetained(evolveParams[d], list);
        evolvePeriod[d] = other->evolvePeriod[d];
    }
    evolveEnabled = other->evolveEnabled;
    genCellLength = other->genCellLength;
    ostrel_base::assignRetained(generatorAlgName, other->generatorAlgName ? static_cast<String*>(
                                                       other->generatorAlgName->cloneWithMemoryManager(mm))
                                                                           : static_cast<String*>(nullptr));
    generatorAlgIndex = other->generatorAlgIndex;
    ostrel_base::assignRetained(generatorAlg, other->generatorAlg ? other->generatorAlg->cloneWithMemoryManager(mm)
                                                                  : static_cast<Object*>(nullptr));
}

// The order matters: the notes are handed over while the ports and their connections still exist,
// then the port references in the presets are cleared and the parameters built on them refreshed,
// and the base class comes last.
void StandardModule::willBeDeleted()
{
    log("StdMod.willBeDeleted\n");
    handOverSentNotes();
    clearPortRefsForAllPresets();
    refreshPortRefParams();
    Module::willBeDeleted();
}

// Passes on to the connected ports whatever endSentNotes writes, because after the deletion no
// render of this module could deliver it. It works in two passes over the MIDI outputs: the first
// empties their buffers, the second gives out what was written in between.
void StandardModule::handOverSentNotes()
{
    if (sentNotesHandedOver)
        return;
    // Set before the work starts, so a second call, even from within this one, does nothing.
    sentNotesHandedOver = true;
    // The same slot formula as in addPort, here for MIDI outputs.
    const uint32_t slot = Port::kTypeMidi + kDirectionStride * Port::kDirOutput;
    ArrayList* outputs = portLists && slot < portLists->size() ? ArrayList::cast(portLists->get(slot)) : nullptr;
    const uint32_t count = outputs ? outputs->size() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (Port* port = Port::cast(outputs->get(i)))
            if (MediaBuffer* b = port->getMediaBuffer())
                b->releaseMidiEvents();
    // The cast gives null when the module has no context or one that is not a RenderContext, and
    // endSentNotes is called all the same.
    endSentNotes(dynamic_cast<RenderContext*>(getEngineContext()));
    for (uint32_t i = 0; i < count; ++i) {
        Port* port = Port::cast(outputs->get(i));
        MediaBuffer* b = port ? port->getMediaBuffer() : nullptr;
        if (!b || b->isEmpty())
            continue;
        // One output can feed several ports, and each of them gets the whole buffer.
        for (uint32_t c = 0; c < port->getNumConnections(); ++c)
            if (Port* reader = port->getConnection(c))
                reader->takePartingMidi(b);
    }
}

// --- master clock ---

void StandardModule::startMasterClock()
{
    log("StdMod.startMasterClock\n");
    sendClockCommand(kStartClockCommand);
}

void StandardModule::notifyMasterClock() { sendClockCommand(kNotifyClockCommand); }

// Finds the clock by way of the group, its session and the MasterClockSource interface, which the
// session may or may not implement. If a link is missing, the command is dropped without a
// message. Otherwise it is sent through the domain to the clock's entity id; the clock is not
// called directly.
void StandardModule::sendClockCommand(uint32_t type)
{
    ModuleGroup* group = getGroup();
    ModuleSession* session = group ? group->getSession() : nullptr;
    MasterClockSource* source = dynamic_cast<MasterClockSource*>(session);
    ostrel_base::Entity* clock = source ? source->getMasterClock() : nullptr;
    Domain* domain = getDomain();
    if (!clock || !domain)
        return;
    ostrel_base::Command* command =
        ostrel_base::Command::create(MM(), getEntityId(), clock->getEntityId(), type, 0);
    if (command)
        domain->sendEventToTarget(command);
}

// --- ports and production set-up ---

uint32_t StandardModule::getNumPresets() const { return presets ? presets->size() : 0; }

Preset* StandardModule::getPreset(int32_t presetNum) const
{
    // The number can come straight from a stream, so a negative one is refused before it turns
    // into a huge unsigned index.
    if (!presets || presetNum < 0)
        return nullptr;
    // Unchecked for speed of access, which is why initFromStream removes entries of other classes.
    // The caller gets no reference of its own.
    return static_cast<Preset*>(presets->get(uint32_t(presetNum)));
}

void StandardModule::createAuxPresets()
{
    ModuleMeta* meta = getModuleMeta();
    if (!meta) {
        logError("StdModule. no module meta!\n");
        return;
    }
    // Without parameters there is nothing for these presets to hold. The fields keep what they
    // had, so users have to allow for null.
    if (meta->getParamCount() == 0)
        return;
    ostrel_base::assignRetained(auxPreset1, Preset::create(MM(), meta, 1));
    ostrel_base::assignRetained(auxPreset2, Preset::create(MM(), meta, 1));
}

void StandardModule::addPort(Port* port)
{
    if (!port || !portLists || !portsById)
        return;
    const PortKey& key = port->getPortKey();
    // One slot per media type and direction, the directions lying kDirectionStride apart: with a
    // stride of 7, type 1 is slot 1 in direction 0 and slot 8 in direction 1.
    const uint32_t slot = key.type + kDirectionStride * key.direction;
    if (slot >= kPortListCount) {
        logError("StdMod.addPort, port type: %d direction: %d out of range\n", int(key.type), int(key.direction));
        return;
    }
    ArrayList* list = ArrayList::cast(portLists->get(slot));
    if (!list) {
        list = ArrayList::create(MM(), kPortListCapacity);
        if (!list) {
            logError("StdMod.addPort, no memory for the port list, type: %d direction: %d\n", int(key.type),
                     int(key.direction));
            return;
        }
        portLists->set(slot, list);
    }
    // A port without a definition has no id and can be found only by type, direction and index.
    if (PortMeta* def = port->getPortMeta()) {
        // The key object is shared by every look-up, so a stored entry needs its own.
        if (ostrel_base::Integer* id = ostrel_base::Integer::create(MM(), int32_t(def->getPortId()))) {
            portsById->set(id, port);
            notePortId(def->getPortId(), port);
        } else {
            // The port is still added to its list below, so it stays reachable by index, though
            // not by id.
            logError("StdMod.addPort, no memory for the port's id, port id: %d\n", int(def->getPortId()));
        }
    }
    // Set at the port's own index instead of appended, so the order of the calls does not matter
    // and a port with the same key replaces the earlier one.
    list->set(key.index, port);
    rebuildPortTables();
    // A render that keeps the ports it found by id across cycles finds them anew.
    Port::forgetSteadyReads();
}

// Enters a port into a small hash table with linear probing, which spares the map look-up. An id
// that is already there has its port replaced and takes no new slot.
void StandardModule::notePortId(uint32_t portId, Port* port)
{
    // Once a port has been left out, the table cannot tell an unknown id from a missing entry, so
    // it stays closed until clearPortTables.
    if (!portIdTableComplete)
        return;
    uint32_t used = 0;
    for (const PortIdEntry& e : portIdTable)
        used += e.port ? 1 : 0;
    // The mask wraps the probe round only if kPortIdSlots is a power of two. The loop ends because
    // at least a quarter of the slots stay empty; with 64 slots, for instance, the 49th id would
    // close the table.
    for (uint32_t i = portIdHash(portId);; i = (i + 1) & (kPortIdSlots - 1)) {
        PortIdEntry& e = portIdTable[i];
        if (e.port && e.id != portId)
            continue;
        // Past three quarters full the probes grow long: the map answers from then on.
        if (!e.port && used + 1 > kPortIdSlots * 3 / 4) {
            portIdTableComplete = false;
            return;
        }
        e.id = portId;
        e.port = port;
        return;
    }
}

// Copies the lists into one flat array, with a start and a count per slot. If slot 0 has two
// ports, slot 1 none and slot 2 three, the ports of slot 2 start at 2 and end before 5. It is a
// copy, so it has to be rebuilt after every change to the lists.
void StandardModule::rebuildPortTables()
{
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < kPortListCount; ++slot) {
        ArrayList* list = portLists ? static_cast<ArrayList*>(portLists->get(slot)) : nullptr;
        const uint32_t n = list ? list->size() : 0;
        portSlotStart[slot] = 0;
        portSlotCount[slot] = 0;
        // A slot that does not fit keeps count 0 and takes no room, so a later, shorter one may
        // still fit.
        if (n == 0 || next + n > kPortTableSize)
            continue; // read from the lists
        // Starts and counts are stored in 8 bits, so kPortTableSize must not go beyond 255.
        portSlotStart[slot] = uint8_t(next);
        portSlotCount[slot] = uint8_t(n);
        // Gaps are copied as null, which keeps port i of a slot at start + i.
        for (uint32_t i = 0; i < n; ++i)
            portTable[next++] = static_cast<Port*>(list->get(i));
    }
    // Wipes pointers left from an earlier, longer filling.
    for (uint32_t i = next; i < kPortTableSize; ++i)
        portTable[i] = nullptr;
}

void StandardModule::clearPortTables()
{
    for (Port*& entry : portTable)
        entry = nullptr;
    for (uint32_t slot = 0; slot < kPortListCount; ++slot)
        portSlotStart[slot] = portSlotCount[slot] = 0;
    for (PortIdEntry& e : portIdTable)
        e = PortIdEntry{};
    // With no ports an empty table is a full account again, so a table closed by notePortId
    // reopens here.
    portIdTableComplete = true;
    Port::forgetSteadyReads();
}

Port* StandardModule::getPortByIdFromMap(uint32_t portId)
{
    if (!portsById || !lookupKey)
        return nullptr;
    // Reusing one key avoids an allocation per look-up, but every call changes it, so two threads
    // must not search the same module at once.
    lookupKey->setValue(int32_t(portId));
    return static_cast<Port*>(portsById->get(lookupKey));
}

Port* StandardModule::getPortFromLists(uint32_t mediaType, uint32_t direction, uint32_t index)
{
    // A media type of 7 or more would land in the other direction's slots.
    if (!portLists || mediaType >= kDirectionStride || direction > 1)
        return nullptr;
    // The qualified call goes straight to ArrayList's own get without virtual dispatch.
    ArrayList* list =
        static_cast<ArrayList*>(portLists->ArrayList::get(mediaType + kDirectionStride * direction));
    // No port of this type and direction was ever added. An index past the end of an existing list
    // gives null without this message.
    if (!list) {
        logError("StdMod.getPort None Found! this: %x type: %d mode: %d id: %d modId: %d\n",
                 uint32_t(reinterpret_cast<uintptr_t>(this)), int(mediaType), int(direction), int(index),
                 int(getEntityId().id));
        return nullptr;
    }
    return static_cast<Port*>(list->ArrayList::get(index));
}

void StandardModule::createPorts(EngineContext* context)
{
    ModuleMeta* meta = getModuleMeta();
    ArrayList* defs = meta ? meta->getPortMetaList() : nullptr;
    if (!defs)
        return;
    MemoryManager* mm = MM();
    for (uint32_t i = 0; i < defs->size(); ++i) {
        PortMeta* def = dynamic_cast<PortMeta*>(defs->get(i));
        if (!def)
            continue;
        // The key carries the module's id, so the id has to be assigned before the ports are made.
        const PortKey key = PortKey::make(def->getType(), def->getDirection(), int32_t(def->getIndex()),
                                          int32_t(getModId()));
        Port* port = nullptr;
        // The definition's type code decides the class of the port: a bus definition needs a
        // BusPort.
        if (def->getTypeCode() == BusPortMeta::kTypeCode)
            port = BusPort::create(mm, key, def, nullptr, context, this);
        else
            port = Port::create(mm, key, def, nullptr, context, this);
        if (!port) {
            logError("StdMod.createPorts, no memory for port %d of %s\n", int(def->getPortId()), textOf(getName()));
            // The remaining ports are still made, so a module short of memory loses single ports
            // instead of all of them.
            continue;
        }
        addPort(port);
    }
}

void StandardModule::preProdSetup(EngineContext* context)
{
    if (!getModuleMeta())
        return;
    log("StandardModule.preProdSetup, this: %p ctx: %p audio buff size: %d\n", static_cast<void*>(this),
        static_cast<void*>(context), context ? int(context->getAudioBuffSize()) : 0);
    // The ports come first because the render lists are built from them.
    createPorts(context);
    buildPortRenderLists();
}

void StandardModule::reinitializeBuffers(EngineContext* context)
{
    log("StdMod::reinitializeBuffers,mod: %s their ec: %p, our rc: %p\n", textOf(getName()),
        static_cast<void*>(context), static_cast<void*>(engineContext));
    setEngineContext(context);
    // Asks the base class's version for the patchbay, passing by any override. The patchbay gets
    // the context before its buffers are redone, as the module itself does.
    if (Patchbay* own = dynamic_cast<Patchbay*>(CadmoModelObject::getPatchbay())) {
        own->setEngineContext(context);
        own->reinitializeBuffers(context);
    }
    if (!portLists)
        return;
    for (uint32_t i = 0; i < portLists->size(); ++i) {
        ArrayList* list = static_cast<ArrayList*>(portLists->get(i));
        // Slots without ports hold no list.
        if (!list)
            continue;
        log("StdMod::reinitializeBuffers, mod: %s list: %p pti: %d size: %d\n", textOf(getName()),
            static_cast<void*>(list), int(i), int(list->size()));
        for (uint32_t j = 0; j < list->size(); ++j)
            if (Port* port = static_cast<Port*>(list->get(j)))
                port->reinitializeBuffers(context);
    }
}

} // namespace ostrel_model
