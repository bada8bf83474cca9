// The module catalogue: one prototype of every module type, kept in the prototype session (a
// group per category) and the prototype map by type identifier, and the two library trees
// the interface browses. Built once at start-up from the catalogue table (CatalogueRows);
// module creation clones the prototypes. The installed plug-ins are listed by maker, and the
// interface fetches those folders in pieces (three makers per property, fifty units per
// message) instead of in one large value.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/String.h"
#include "engine/dispatcher/CatalogueRows.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"
#include "module/ModuleTypes.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/CvInterfaceAu.h"
#include "module/audio/DlsSynth.h"
#include "module/audio/GenericAuModule.h"
#include "module/midi/DualLfo.h"
#include "node/LfoNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr uint32_t kChildrenCapacity = 10;
constexpr uint32_t kNodeBuckets = 5;
constexpr uint32_t kChunkListCapacity = 128;
// Stored under kNodeKind, so a reader of the tree can tell a folder from a leaf without looking
// for a child list.
constexpr uint32_t kKindFolder = 1;
constexpr uint32_t kKindLeaf = 0;

// The one-LFO variant's definition.
constexpr const char* kLfoName = "LFO";
constexpr const char* kLfoProto = "LfoProto";
constexpr const char* kLfoCtlr = "ZCLfoCtlr";
constexpr uint32_t kLfoOutPort = 225;
constexpr const char* kLfoOutName = "LFO Out";
// Ports of the second LFO. makeSingleLfoMeta hides them and keeps port 225 as the one visible
// output.
constexpr uint32_t kSecondLfoPorts[] = {226, 227};
constexpr uint32_t kPortFlagHidden = 1;
constexpr const char* kModulationSeqCtlr = "ZCModulationSeqCtlr";

// Null for a missing node, a missing key and a value of another type alike, so callers need one
// check. Pass the key set the node was made with: nodeKeys for catalogue nodes, the ExportKeys for
// nodes on their way out.
String* textIn(HashMap* node, Integer* key) { return node ? dynamic_cast<String*>(node->get(key)) : nullptr; }

// Returns the node's own list, not a copy: what is added to it lands in the tree. A null node
// gives null, which lets lookups be nested without a check at each level.
ArrayList* childrenOf(HashMap* node, Integer* key)
{
    return node ? dynamic_cast<ArrayList*>(node->get(key)) : nullptr;
}

// The folder of that name among `list`'s nodes, or null.
HashMap* findFolder(ArrayList* list, Integer* nameKey, const char* name)
{
    if (!list || !name)
        return nullptr;
    // A linear search in which the first match wins. An entry that is not a map, or a node without
    // a name, gives a null title and is passed over.
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* node = dynamic_cast<HashMap*>(list->get(i));
        String* title = textIn(node, nameKey);
        if (title && title->equalsCString(name))
            return node;
    }
    return nullptr;
}

// The sender of a request, which sendAuProtoTrees then uses as the target of its messages.
// Commands and messages keep their source in separate classes, hence the two casts; any other
// event gives a default EntityId.
EntityId dispatcherCatalogueSourceOf(Event* event)
{
    if (auto* command = dynamic_cast<Command*>(event))
        return command->getSource();
    if (auto* message = dynamic_cast<Message*>(event))
        return message->getSource();
    return EntityId{};
}

// A row without a preference key is always on; one with a key is on only when the preference reads
// exactly 1. Plug-in rows are handled in readLibrary before this test, so it does not govern them.
bool rowEnabled(const CatalogueRow& row)
{
    return !row.prefKey || getUserDefaultBool(row.prefKey, 0) == 1;
}

} // namespace

// ---- tree nodes ----

namespace {

// Everything that builds nodes needs the dispatcher's memory and the keys: `keys` to read
// the catalogue's nodes, `outKeys` for the nodes made. Inside the catalogue both are the
// dispatcher's six shared keys. What leaves the dispatcher (property answers, messages) gets
// keys of its own: an event's object graph is handed to the receiving domain's memory as it
// crosses, and the catalogue's keys must stay with the dispatcher.
struct Nodes {
    MemoryManager* mm;
    // Both arrays are borrowed, not held: the ExportKeys or nodeKeys they point into must outlive
    // this object.
    Integer* const* keys;
    Integer* const* outKeys;

    // A new folder has its child list from the start, so childrenOf on it with the same keys gives
    // a list that can be added to at once. Callers rely on this and do not check.
    HashMap* folder(const char* name) const
    {
        HashMap* node = HashMap::create(mm, kNodeBuckets);
        node->set(outKeys[Dispatcher::kNodeName], String::create(mm, name));
        node->set(outKeys[Dispatcher::kNodeKind], Integer::create(mm, kKindFolder));
        node->set(outKeys[Dispatcher::kNodeChildren], ArrayList::create(mm, kChildrenCapacity));
        return node;
    }

    // The texts are copied, so the node shares no string with the row or unit it describes. The
    // name is set even for a null label; the type identifier is left out when there is none, and
    // readers must expect that.
    HashMap* leaf(String* label, String* refStr) const
    {
        HashMap* node = HashMap::create(mm, kNodeBuckets);
        node->set(outKeys[Dispatcher::kNodeName], String::create(mm, label ? label->getChars() : ""));
        node->set(outKeys[Dispatcher::kNodeKind], Integer::create(mm, kKindLeaf));
        if (refStr)
            node->set(outKeys[Dispatcher::kNodeRefStr], String::create(mm, refStr->getChars()));
        return node;
    }

    // A deep copy: new strings, integers and child lists.
    HashMap* copy(HashMap* node) const
    {
        // Goes by key position: the value under keys[k] is copied to outKeys[k], which is how a
        // catalogue node changes over to export keys. Values other than strings, integers and
        // lists are left out. A new kind of node value needs its own branch here, or it will be
        // missing from the Standard tree and from all that is sent out.
        HashMap* out = HashMap::create(mm, kNodeBuckets);
        for (uint32_t k = 0; k < Dispatcher::kNodeKeyCount; ++k) {
            Object* value = node->get(keys[k]);
            if (!value)
                continue;
            if (auto* s = dynamic_cast<String*>(value))
                out->set(outKeys[k], String::create(mm, s->getChars()));
            else if (auto* i = dynamic_cast<Integer*>(value))
                out->set(outKeys[k], Integer::create(mm, i->getValue()));
            else if (auto* list = dynamic_cast<ArrayList*>(value))
                out->set(outKeys[k], copyList(list));
        }
        // The original's sort key belongs to the source's key set, so the copy gets the name key
        // of its own set instead. This holds as long as nodes are sorted by name, as the maker
        // folders are.
        if (node->getSortKey())
            out->setSortKey(outKeys[Dispatcher::kNodeName]);
        return out;
    }

    // Calls copy for each child, which calls this again for the child's own list, so a whole
    // subtree is copied to its full depth. Entries that are not nodes are skipped.
    ArrayList* copyList(ArrayList* list) const
    {
        // An empty list gets the default capacity instead of 0.
        ArrayList* out = ArrayList::create(mm, list->size() ? list->size() : kChildrenCapacity);
        for (uint32_t i = 0; i < list->size(); ++i)
            if (auto* child = dynamic_cast<HashMap*>(list->get(i)))
                out->add(copy(child));
        return out;
    }
};

// Six new key Integers for one exported graph (autoreleased; the graph's maps hold them).
struct ExportKeys {
    explicit ExportKeys(MemoryManager* mm)
    {
        // Key k has the value k, the same numbering readLibrary gives nodeKeys, so the receiver
        // finds a field by the same number in either set.
        for (uint32_t k = 0; k < Dispatcher::kNodeKeyCount; ++k)
            keys[k] = Integer::create(mm, int32_t(k));
    }
    Integer* keys[Dispatcher::kNodeKeyCount] = {};
};

} // namespace

// ---- the catalogue ----

Module* Dispatcher::getProtoModule(String* refStr)
{
    // Null until readLibrary has made the map, and for an unknown type. The result is the
    // prototype itself, still in the map, so a change to it changes what later modules are cloned
    // from.
    if (!protoModules || !refStr)
        return nullptr;
    return dynamic_cast<Module*>(protoModules->get(refStr));
}

// Gives the meta its type identifier, sets the module up from it, then enters the module in the
// group and the map, the meta in the registry and, with a treeList, a leaf in the tree. The module
// is returned in every case, so the result does not tell whether it was catalogued.
Module* Dispatcher::registerModule(Module* module, ModuleMeta* meta, String* refStr, String* label, Group* group,
                                   ArrayList* treeList)
{
    // A null module and one that is not a StandardModule both end as null here and take the same
    // way out.
    auto* standard = dynamic_cast<StandardModule*>(module);
    if (!standard || !meta) {
        logError("Dispatcher.registerModule, no module or meta for: %s\n", refStr ? refStr->getChars() : "?");
        return module;
    }
    MemoryManager* mm = MM();
    // A given identifier replaces the meta's own. That lets one factory serve several rows, each
    // prototype under its own type; without one, the meta must bring its identifier along.
    if (refStr)
        meta->setRefStr(String::create(mm, refStr->getChars()));
    String* ref = meta->getRefStr();
    if (!ref) {
        logError("Dispatcher.registerModule, a meta without type identifier is not catalogued\n");
        return module;
    }
    standard->setUpAsNewModule(meta, label ? label->getChars() : nullptr);
    standard->setRefStr(String::create(mm, ref->getChars()));
    if (group)
        group->addModule(standard, -1);
    // The key is a string of its own, so a later change to the caller's or the meta's string
    // cannot disturb the map.
    protoModules->set(String::create(mm, ref->getChars()), standard);
    registerModuleMeta(meta);
    // Catalogue keys on both sides, because this leaf stays inside the dispatcher. Callers pass no
    // list for types that get no entry, or when they build a fuller leaf themselves as
    // catalogueUnit does.
    if (treeList)
        treeList->add(Nodes{mm, nodeKeys, nodeKeys}.leaf(label, ref));
    return module;
}

namespace {

// The prototype's definition changes of the one-LFO variant: its own names, one value for
// the parameters a dual LFO has twice, and the second LFO's ports hidden.
void makeSingleLfoMeta(MemoryManager* mm, ModuleMeta* meta)
{
    meta->setName(String::create(mm, kLfoName));
    meta->setShortName(String::create(mm, kLfoName));
    meta->setProtoName(String::create(mm, kLfoProto));
    meta->setCtlrClassName(String::create(mm, kLfoCtlr));
    // Identifiers the meta does not know are skipped, here and for the ports below.
    const IdList params = singleLfoParams();
    for (size_t i = 0; i < params.count; ++i)
        if (ParamMeta* param = meta->getParamMetaById(params.ids[i]))
            param->setArraySize(1);
    if (PortMeta* out = meta->getPortMetaById(kLfoOutPort))
        out->setName(String::create(mm, kLfoOutName));
    // The flag is OR-ed in so the port's other flags survive: flags of 4 become 5.
    for (uint32_t id : kSecondLfoPorts)
        if (PortMeta* port = meta->getPortMetaById(id))
            port->setFlags(port->getFlags() | kPortFlagHidden);
}

// The value for one array index. Powers of two depend on the index alone, so index 3 gives 8, and
// the result stays positive up to index 30. Otherwise the value climbs by step from the setting's
// first index: value 10, step 5 and first index 2 give 10 at index 2 and 20 at index 4. The index
// must not be below s.index, since the subtraction is unsigned. Integers are rounded, halves away
// from zero.
ParamValue settingValue(const ProtoSetting& s, uint32_t index)
{
    if (s.what == ProtoSetting::kPowersOfTwo)
        return ParamValue::fromInt(int32_t(1u << index));
    const float v = s.value + s.step * float(index - s.index);
    return s.isFloat ? ParamValue::fromFloat(v) : ParamValue::fromInt(int32_t(std::lround(v)));
}

// The values the prototype of `refStr` starts with (stored into its current preset) and the
// definition defaults its new modules start from.
void applyProtoSettings(Dispatcher& d, StandardModule* module, ModuleMeta* meta, const char* refStr)
{
    // The whole table is searched for each prototype and applied in table order, so of two
    // settings for the same value the later one stands.
    const ProtoSettingList list = protoSettings();
    for (size_t i = 0; i < list.count; ++i) {
        const ProtoSetting& s = list.settings[i];
        if (std::strcmp(s.refStr, refStr) != 0)
            continue;
        ParamMeta* param = meta->getParamMetaById(s.paramId);
        // A setting for a parameter the type lacks is logged and skipped; the remaining settings
        // still apply.
        if (!param) {
            d.logWarning("Dispatcher.readLibrary, %s has no parameter %u\n", refStr, s.paramId);
            continue;
        }
        // Changes the parameter's definition and leaves the prototype's own value alone. The index
        // range plays no part for this kind.
        if (s.what == ProtoSetting::kMetaDefault) {
            if (s.isFloat)
                param->setDefaultFloat(s.value);
            else
                param->setDefaultInt(int32_t(std::lround(s.value)));
            continue;
        }
        // lastIndex is included: 0 to 3 writes four values. For a parameter that is not an array,
        // each pass writes the same value again, so the one for lastIndex remains.
        for (uint32_t index = s.index; index <= s.lastIndex; ++index) {
            if (param->isArray())
                module->setIndexedParamValue(s.paramId, index, settingValue(s, index));
            else
                module->setParamValue(s.paramId, settingValue(s, index));
        }
    }
}

// One category of the catalogue while it is built.
struct Category {
    // Points at the row's text and is not a copy; readLibrary compares it with the next row to see
    // where a category ends.
    const char* name = nullptr;
    Group* group = nullptr;
    HashMap* folder = nullptr;
    // Whether finishCategory also puts a copy of the folder into the Standard tree.
    bool standard = false;
};

} // namespace

// Builds the prototypes and both trees in one pass over the rows. The plug-in lists must be in
// place before this runs, since the plug-in rows read them here, and catalogueRoots must already
// exist. Each new object is put into something that holds it before catalogueUnits can drain the
// autorelease pool; a root, group or folder kept only in a local variable would not outlive that
// drain.
void Dispatcher::readLibrary()
{
    log("Dispatcher::readLibrary\n");
    setupGeneratorLibrary();
    MemoryManager* mm = MM();

    assignRetained(protoSession, Session::create(mm, String::create(mm, kProtoSessionName)));
    assignRetained(protoModules, HashMap::create(mm, kProtoModuleBuckets));
    if (ModuleMeta* blank = StandardModule::createBlankModuleMeta(mm))
        registerModuleMeta(blank);
    // The keys must exist before the first node is made, as Nodes reads them through this array.
    for (uint32_t k = 0; k < kNodeKeyCount; ++k)
        assignRetained(nodeKeys[k], Integer::create(mm, int32_t(k)));

    const Nodes nodes{mm, nodeKeys, nodeKeys};
    HashMap* advanced = nodes.folder(kAdvancedRoot);
    HashMap* standardRoot = nodes.folder(kStandardRoot);
    // The list is emptied and refilled in a fixed order, Standard at index 0 and Advanced at 1.
    // getProtoTrees pairs its names with these positions, and the plug-in requests ask for tree 0.
    catalogueRoots->releaseAll();
    catalogueRoots->add(standardRoot);
    catalogueRoots->add(advanced);
    ArrayList* advancedChildren = childrenOf(advanced, nodeKeys[kNodeChildren]);
    ArrayList* standardChildren = childrenOf(standardRoot, nodeKeys[kNodeChildren]);

    Category current;
    // The Standard tree gets its copy only when the category is complete, because rows added to
    // the original afterwards would not show up in it. A copy is needed so that the two trees
    // share no nodes.
    auto finishCategory = [&]() {
        if (current.folder && current.standard)
            standardChildren->add(nodes.copy(current.folder));
        current = Category{};
    };

    const CatalogueRowList rows = catalogueRows();
    for (size_t i = 0; i < rows.count; ++i) {
        const CatalogueRow& row = rows.rows[i];
        // A category is a run of neighbouring rows. Rows in the order A, A, B, A would make three
        // groups and three folders, two of them named A, and findFolder would see only the first
        // of those.
        if (!current.name || std::strcmp(current.name, row.category) != 0) {
            finishCategory();
            current.name = row.category;
            current.group = Group::create(mm, String::create(mm, row.category));
            protoSession->insertGroup(current.group, -1);
            current.folder = nodes.folder(row.category);
            advancedChildren->add(current.folder);
            // Read from the first row of the category only; the flag on later rows has no effect.
            current.standard = (row.flags & CatalogueRow::kStandard) != 0;
        }
        ArrayList* children = childrenOf(current.folder, nodeKeys[kNodeChildren]);
        if (row.flags & (CatalogueRow::kPluginSynths | CatalogueRow::kPluginEffects)) {
            const bool synths = (row.flags & CatalogueRow::kPluginSynths) != 0;
            // A null list is accepted by catalogueUnits, which then lists nothing.
            ArrayList* units = synths ? getAuInstrumentMetas() : getAuEffectMetas();
            if (!synths)
                log("Dispatcher.register AU Effects\n");
            catalogueUnits(units, current.folder, current.group, synths);
            // Without an instrument list the synth folder stays out of the Standard tree.
            if (synths && !units)
                current.standard = false;
            continue;
        }
        // By now the category's group and folder exist, so a category whose rows are all switched
        // off still shows as an empty folder.
        if (!rowEnabled(row))
            continue;
        if (row.flags & CatalogueRow::kSineTable)
            ostrel_node::LfoNode::sineTable();
        // With kNoEntry the prototype is registered and can be created by type, but no leaf
        // appears in the trees.
        catalogueRow(row, current.group, (row.flags & CatalogueRow::kNoEntry) ? nullptr : children);
    }
    // No further row follows to close the last category, so without this call it would be missing
    // from the Standard tree.
    finishCategory();
}

// Makes the prototype of one table row. A row may borrow the factory of another type: the
// factory's identifier finds the code, while the row's own identifier is what the prototype is
// registered under and what its settings are looked up by. A failure is logged and costs this row
// only.
void Dispatcher::catalogueRow(const CatalogueRow& row, Group* group, ArrayList* treeList)
{
    const char* factory = row.factoryRefStr ? row.factoryRefStr : row.refStr;
    const ostrel_module::ModuleType* type = ostrel_module::findModuleType(factory);
    if (!type) {
        log("Dispatcher.readLibrary, no module type %s yet; %s \"%s\" is not catalogued\n", factory, row.refStr,
            row.label);
        return;
    }
    MemoryManager* mm = MM();
    StandardModule* module = type->create(mm);
    ModuleMeta* meta = type->createModuleMeta(mm);
    if (!module || !meta) {
        logError("Dispatcher.readLibrary, module type %s made no module or meta\n", factory);
        return;
    }
    if (row.flags & CatalogueRow::kModulationCtlr)
        meta->setCtlrClassName(String::create(mm, kModulationSeqCtlr));
    registerModule(module, meta, String::create(mm, row.refStr), String::create(mm, row.label), group, treeList);
    // The variant's changes come after registerModule, which has set the module up from the meta
    // by then.
    if (row.flags & CatalogueRow::kSingleLfo) {
        makeSingleLfoMeta(mm, meta);
        if (auto* lfo = ostrel_module::DualLfo::cast(module))
            lfo->setNumVoices(1);
    }
    // Comes last, so that the settings see the definition as makeSingleLfoMeta left it, and are
    // written to a module that has already been set up.
    applyProtoSettings(*this, module, meta, row.refStr);
}

// ---- installed plug-ins ----

void Dispatcher::catalogueUnits(ArrayList* units, HashMap* folder, Group* group, bool synths)
{
    // The pool is drained here and after each unit so that the temporaries of a long plug-in list
    // do not pile up. Whatever must last longer than one pass has to be held by the tree, the
    // group, the prototype map or an explicit retain.
    drainAutoreleasePool();
    MemoryManager* mm = MM();
    const Nodes nodes{mm, nodeKeys, nodeKeys};
    HashMap* makers = HashMap::create(mm, kMakerMapBuckets);
    // Held only by this function, so the drains in the loop would free it; the release at the end
    // matches this.
    makers->retain();
    ArrayList* makerFolders = childrenOf(folder, nodeKeys[kNodeChildren]);
    uint32_t listed = 0;
    for (uint32_t i = 0; units && i < units->size(); ++i) {
        auto* unit = dynamic_cast<AudioUnitMeta*>(units->get(i));
        if (!unit)
            continue;
        // Units without a maker name are gathered in one folder of their own instead of being left
        // out.
        String* makerName = unit->getManufacturerName();
        if (!makerName)
            makerName = String::create(mm, "");
        // Relies on strings being compared by content, as the stored key is a copy. Units of one
        // maker end up in one folder even when they are not neighbours in the list.
        auto* maker = dynamic_cast<HashMap*>(makers->get(makerName));
        if (!maker) {
            maker = nodes.folder(makerName->getChars());
            // Tells the sort after the loop to order the folders by name. The units inside a
            // folder are not sorted and keep the order of the list.
            maker->setSortKey(nodeKeys[kNodeName]);
            makerFolders->add(maker);
            makers->set(String::create(mm, makerName->getChars()), maker);
        }
        // The kind bits are added, not OR-ed, so a unit is expected to arrive with them clear.
        // They are set before catalogueUnit makes the module's meta from the unit.
        uint32_t kinds = unit->getKindFlags();
        if (synths) {
            kinds += AudioUnitMeta::kKindInstrument;
        } else {
            kinds += AudioUnitMeta::kKindEffect;
            // A music effect carries both kinds, effect and music effect.
            if (unit->getComponentDescription().componentType == AudioUnitMeta::kTypeMusicEffect)
                kinds += AudioUnitMeta::kKindMusicEffect;
        }
        unit->setKindFlags(kinds);
        catalogueUnit(unit, group, childrenOf(maker, nodeKeys[kNodeChildren]));
        ++listed;
        drainAutoreleasePool();
    }
    log("Dispatcher.readLibrary, %u plug-in units catalogued\n", listed);
    // Done before the caller copies the folder into the Standard tree, so the copy has the same
    // order. Requests for chunks address the makers by their position in it.
    makerFolders->sort();
    makers->release();
}

// Offers a unit in one of three ways: as the CV interface types that name it, as the DLS synth, or
// as a plain plug-in. Each way registers prototypes without a tree list and adds its leaves here,
// because these leaves also carry the unit's name and maker.
void Dispatcher::catalogueUnit(AudioUnitMeta* unit, Group* group, ArrayList* treeList)
{
    MemoryManager* mm = MM();
    String* ref = unit->refString();
    String* name = unit->getAuName() ? unit->getAuName() : unit->getFullName();
    log("Dispatcher.registerAUSynth: %s refStr: %s\n", name ? name->getChars() : "", ref ? ref->getChars() : "");
    // A CV interface unit is offered as the CV interface types made from it (the voice
    // controller as two: DC and AC).
    uint32_t cvCount = 0;
    const ostrel_module::CvInterfaceEntry* cvEntries = ostrel_module::CvInterfaceAu::entries(&cvCount);
    bool cvUnit = false;
    // The loop runs on after a match, since several entries may name the same unit. A unit without
    // a reference string matches none.
    for (uint32_t i = 0; ref && i < cvCount; ++i) {
        const ostrel_module::CvInterfaceEntry& entry = cvEntries[i];
        if (!ref->equalsCString(entry.unitRefStr))
            continue;
        // Set before the prototype is tried: a CV unit whose prototype cannot be made is not
        // offered as a plain plug-in instead.
        cvUnit = true;
        ostrel_module::CvInterfaceAu* cvProto = ostrel_module::CvInterfaceAu::createForEntry(mm, entry, unit);
        ModuleMeta* cvMeta = cvProto ? ostrel_module::CvInterfaceAu::makeModuleMeta(mm, unit, entry.displayName,
                                                                                  entry.typeId, cvProto->getCvInParams(),
                                                                                  entry.outputChannels)
                                     : nullptr;
        String* typeId = String::create(mm, entry.typeId);
        String* entryName = String::create(mm, entry.entryName);
        if (!cvMeta) {
            logError("Dispatcher.readLibrary, no prototype for %s\n", entry.typeId);
            continue;
        }
        registerModule(cvProto, cvMeta, typeId, entryName, group, nullptr);
        HashMap* cvLeaf = Nodes{mm, nodeKeys, nodeKeys}.leaf(entryName, typeId);
        cvLeaf->set(nodeKeys[kNodeAuName], String::create(mm, entry.entryName));
        String* cvMaker = unit->getManufacturerName();
        cvLeaf->set(nodeKeys[kNodeAuMaker], String::create(mm, cvMaker ? cvMaker->getChars() : ""));
        treeList->add(cvLeaf);
    }
    if (cvUnit)
        return;
    // The General MIDI synth is offered as the DLS synth module, under its own type.
    const bool dls = ref && ref->equalsCString(ostrel_module::DlsSynth::kUnitRefStr);
    // Only the local identifier and name change; the unit's own meta keeps its reference string,
    // and the module's meta below is still made from that unit.
    if (dls) {
        ref = String::create(mm, ostrel_module::DlsSynth::kRefStr);
        name = String::create(mm, ostrel_module::DlsSynth::kName);
    }
    // The unit's prototype: a plug-in module holding the unit's meta, under the unit's type.
    ostrel_module::GenericAuModule* proto = dls ? ostrel_module::DlsSynth::create(mm)
                                                : ostrel_module::GenericAuModule::create(mm);
    ModuleMeta* meta = dls ? ostrel_module::DlsSynth::makeModuleMeta(mm, unit)
                           : ostrel_module::GenericAuModule::createModuleMetaForAu(mm, unit);
    if (!proto || !meta) {
        logError("Dispatcher.readLibrary, no prototype for the plug-in %s\n", ref ? ref->getChars() : "");
    } else {
        // The DLS synth gets a clone of the unit's meta, while a plain plug-in module is given the
        // very object from the unit list. It is set before registerModule sets the module up.
        proto->setAuMeta(dls ? static_cast<AudioUnitMeta*>(unit->cloneWithMemoryManager(mm)) : unit);
        registerModule(proto, meta, ref, name, group, nullptr);
    }
    HashMap* leaf = Nodes{mm, nodeKeys, nodeKeys}.leaf(name, ref);
    leaf->set(nodeKeys[kNodeAuName], String::create(mm, name ? name->getChars() : ""));
    String* maker = unit->getManufacturerName();
    leaf->set(nodeKeys[kNodeAuMaker], String::create(mm, maker ? maker->getChars() : ""));
    treeList->add(leaf);
}

// Puts lists in place of the scanned ones. Call it before readLibrary, which reads them while it
// builds the trees; the instruments come first.
void Dispatcher::setAuMetasForTest(ArrayList* instruments, ArrayList* effects)
{
    assignRetained(auInstrumentMetas, instruments);
    assignRetained(auEffectMetas, effects);
}

// ---- what the interface asks for ----

ArrayList* Dispatcher::getProtoTrees()
{
    // Both trees as a new graph with export keys, but with the plug-in folders left empty, since
    // their contents are fetched in pieces. Before the catalogue is built, the answer is the two
    // roots without children.
    MemoryManager* mm = MM();
    const ExportKeys fresh(mm);
    const Nodes nodes{mm, nodeKeys, fresh.keys};
    ArrayList* out = ArrayList::create(mm, 2);
    const char* names[] = {kStandardRoot, kAdvancedRoot};
    for (uint32_t r = 0; r < 2; ++r) {
        HashMap* root = nodes.folder(names[r]);
        out->add(root);
        if (!catalogueRoots || !nodeKeys[0])
            continue;
        // The new root is read with the fresh keys it was made with, the catalogue's root with
        // nodeKeys.
        ArrayList* target = childrenOf(root, fresh.keys[kNodeChildren]);
        ArrayList* source = childrenOf(dynamic_cast<HashMap*>(catalogueRoots->get(r)), nodeKeys[kNodeChildren]);
        for (uint32_t i = 0; source && i < source->size(); ++i) {
            auto* child = dynamic_cast<HashMap*>(source->get(i));
            String* title = textIn(child, nodeKeys[kNodeName]);
            if (!child)
                continue;
            if (title && (title->equalsCString(kAuSynthFolder) || title->equalsCString(kAuEffectFolder)))
                target->add(nodes.folder(title->getChars()));
            else
                target->add(nodes.copy(child));
        }
    }
    return out;
}

// Copies of the maker folders from min up to but not including max, cut off at the end of the
// list: 3 to 6 with five makers gives the makers at 3 and 4. A bad range, an unknown folder name
// or a catalogue not yet built gives an empty list, not null.
ArrayList* Dispatcher::getAuProtoTrees(uint32_t treeIndex, const char* name, int32_t min, int32_t max)
{
    log("Disp.getAuProtoTrees, min: %d max: %d group: %s\n", int(min), int(max), name ? name : "");
    MemoryManager* mm = MM();
    ArrayList* out = ArrayList::create(mm, kChunkListCapacity);
    if (!catalogueRoots || !nodeKeys[0] || min < 0 || min >= max)
        return out;
    ArrayList* trees = childrenOf(dynamic_cast<HashMap*>(catalogueRoots->get(treeIndex)), nodeKeys[kNodeChildren]);
    ArrayList* makers = childrenOf(findFolder(trees, nodeKeys[kNodeName], name), nodeKeys[kNodeChildren]);
    const ExportKeys fresh(mm);
    const Nodes nodes{mm, nodeKeys, fresh.keys};
    for (int32_t i = min; makers && i < max && uint32_t(i) < makers->size(); ++i)
        if (auto* maker = dynamic_cast<HashMap*>(makers->get(uint32_t(i))))
            out->add(nodes.copy(maker));
    return out;
}

namespace {

// A chunk number from a property value; negative or missing numbers ask for nothing.
int32_t chunkOf(Object* value)
{
    // The -1 for a missing or non-integer value is turned into an empty range by chunkRange, so
    // such a request is answered with an empty list.
    auto* n = dynamic_cast<Integer*>(value);
    return n ? n->getValue() : -1;
}

// Makers [3n, 3n+3) for chunk n; an empty range for a chunk below 0 or one so large that
// its first maker index would not fit.
void chunkRange(int32_t chunk, int32_t* min, int32_t* max)
{
    // Keeps the end of the range within int32: the largest chunk let through is 715827881, whose
    // range ends at 2147483646. The literal 3 stands for kMakersPerChunk and must change along
    // with it.
    if (chunk < 0 || chunk > (INT32_MAX - 3) / 3) {
        *min = *max = 0;
        return;
    }
    *min = chunk * int32_t(Dispatcher::kMakersPerChunk);
    *max = *min + int32_t(Dispatcher::kMakersPerChunk);
}

} // namespace

// Looks in the Standard tree. When there was no instrument list, the synth folder is not in that
// tree and each chunk comes back empty, as does a chunk past the last maker.
ArrayList* Dispatcher::getAuSynthChunk(Object* chunk)
{
    int32_t min = 0, max = 0;
    chunkRange(chunkOf(chunk), &min, &max);
    return getAuProtoTrees(0, kAuSynthFolder, min, max);
}

// Chunk 2, for example, asks for the makers from 6 up to but not including 9.
ArrayList* Dispatcher::getAuEffectChunk(Object* chunk)
{
    const int32_t n = chunkOf(chunk);
    int32_t min = 0, max = 0;
    chunkRange(n, &min, &max);
    log("Dispatcher::buildAuEffectProtoList, chunk: %d min: %d max: %d\n", int(n), int(min), int(max));
    return getAuProtoTrees(0, kAuEffectFolder, min, max);
}

// Pushes the named folder to the target as a series of property messages, each with one maker and
// a slice of its units. Nothing is sent for an unknown folder or a maker without units, and no
// closing message marks the end.
void Dispatcher::sendAuProtoTrees(const EntityId& target, const char* name, uint32_t propertyId)
{
    if (!catalogueRoots || !nodeKeys[0])
        return;
    MemoryManager* mm = MM();
    ArrayList* trees = childrenOf(dynamic_cast<HashMap*>(catalogueRoots->get(0)), nodeKeys[kNodeChildren]);
    ArrayList* makers = childrenOf(findFolder(trees, nodeKeys[kNodeName], name), nodeKeys[kNodeChildren]);
    for (uint32_t m = 0; makers && m < makers->size(); ++m) {
        auto* maker = dynamic_cast<HashMap*>(makers->get(m));
        String* makerName = textIn(maker, nodeKeys[kNodeName]);
        ArrayList* leaves = childrenOf(maker, nodeKeys[kNodeChildren]);
        if (!maker || !leaves)
            continue;
        // Rounds up: with 50 leaves per message, 120 leaves make 169 / 50 = 3 pieces of 50, 50 and
        // 20, and an empty list makes none.
        const uint32_t pieces = (leaves->size() + kLeavesPerMessage - 1) / kLeavesPerMessage;
        for (uint32_t p = 0; p < pieces; ++p) {
            // New keys for each message, because each graph is handed over on its own and two
            // messages must not share objects.
            const ExportKeys fresh(mm);
            const Nodes nodes{mm, nodeKeys, fresh.keys};
            // Each piece repeats the maker's name, so the receiver can tell which pieces belong
            // together.
            HashMap* piece = nodes.folder(makerName ? makerName->getChars() : "");
            ArrayList* pieceLeaves = childrenOf(piece, fresh.keys[kNodeChildren]);
            const uint32_t end = std::min(leaves->size(), (p + 1) * kLeavesPerMessage);
            for (uint32_t i = p * kLeavesPerMessage; i < end; ++i)
                if (auto* leaf = dynamic_cast<HashMap*>(leaves->get(i)))
                    pieceLeaves->add(nodes.copy(leaf));
            // Wrapped in a list of one, so the value has the same shape as a chunk answer: a list
            // of maker folders.
            ArrayList* value = ArrayList::create(mm, 1);
            value->add(piece);
            sendEventToTarget(
                ostrel_event::PropertyChangedMessage::create(mm, kHubEid, target, propertyId, nullptr, value));
        }
    }
}

// Sends the property to every engine in the id range that has a connection; the others are skipped
// without a message.
void Dispatcher::notifyAllAuEnginesOfPropertyChange(uint32_t propertyId, Object* value)
{
    log("Dispatcher.notifyAllAuEnginesOfPropertyChange, propId: %d value: %p\n", int(propertyId),
        static_cast<void*>(value));
    MemoryManager* mm = MM();
    for (uint32_t id = kFirstEngineId; id < kEngineIdEnd; ++id) {
        if (!getConnection(id))
            continue;
        // One clone per engine, as each command's value goes over to its receiver. The caller's
        // object is not sent, and a null value goes out as null.
        Object* copy = value ? value->cloneWithMemoryManager(mm) : nullptr;
        const EntityId engine{uint16_t(id), 0, 1, 1};
        sendEventToTarget(ostrel_event::PropertyCommand::createSet(mm, kHubEid, engine, propertyId, nullptr, copy));
    }
}

// The request's argument is ignored, since the trees are answered whole.
Object* Dispatcher::answerProtoTrees(Dispatcher& d, Object*) { return d.getProtoTrees(); }

// The argument is the chunk number, passed on unchecked because chunkOf deals with a missing or
// wrong one.
Object* Dispatcher::answerAuSynthChunk(Dispatcher& d, Object* args) { return d.getAuSynthChunk(args); }

Object* Dispatcher::answerAuEffectChunk(Dispatcher& d, Object* args) { return d.getAuEffectChunk(args); }

// The trees go back to whoever sent the event, as separate property messages and not as an answer
// to the event itself.
void Dispatcher::handleSendAuSynthTrees(Dispatcher& d, Event* event)
{
    d.sendAuProtoTrees(dispatcherCatalogueSourceOf(event), kAuSynthFolder, kPropAuSynthTrees);
}

void Dispatcher::handleSendAuEffectTrees(Dispatcher& d, Event* event)
{
    d.sendAuProtoTrees(dispatcherCatalogueSourceOf(event), kAuEffectFolder, kPropAuEffectTrees);
}

} // namespace ostrel_model
