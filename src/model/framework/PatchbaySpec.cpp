/*
 * Keeps the port set-up of a patchbay as lists of PortSpec objects, held in five maps. The input,
 * output and bus maps are keyed by media type and get their lists up front; the two audio maps are
 * keyed by device and gain a list when the first spec for a device is added. Adding, finding and
 * renaming by type all go through getSpecList, which never makes a list. The maps and the version
 * are written to a stream, the two device names are not. Reading checks every map and list before
 * the set-up takes them, and replaces unusable maps with new ones.
 */
#include "model/framework/PatchbaySpec.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/PortRefObject.h"
#include "model/framework/PortSpec.h"

#include <iterator>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// The media types each mode keeps a list for, with the list's first capacity.
struct TypeList {
    // Becomes the Integer key of the list in its mode map.
    uint32_t type;
    uint32_t capacity;
};
// In a new set-up the input and output maps know types 1 and 2 only; asking them for type 0 or 4
// finds no list.
constexpr TypeList kDeviceLists[] = {{1, PatchbaySpec::kListCapacity}, {2, PatchbaySpec::kListCapacity}};
constexpr TypeList kBusLists[] = {{4, 1}, {0, PatchbaySpec::kListCapacity}, {1, PatchbaySpec::kListCapacity},
                                  {2, PatchbaySpec::kListCapacity}};
// These continue the numbering after the three by-type modes, so one index can select a map's
// name, its stream position and the way it is built. getModeMap and getSpecList do not accept
// them.
constexpr uint32_t kAudioInputMode = 3;
constexpr uint32_t kAudioOutputMode = 4;

const char* mapName(uint32_t mode)
{
    static const char* const kNames[] = {"input", "output", "bus", "audio input", "audio output"};
    return mode < 5 ? kNames[mode] : "?";
}

} // namespace

// The version is assigned after creation because init sets it to 0.
PatchbaySpec* PatchbaySpec::create(MemoryManager* mm, uint32_t version)
{
    PatchbaySpec* spec = ostrel_base::create<PatchbaySpec>(mm);
    if (!spec)
        return nullptr;
    spec->version = version;
    return spec;
}

// Returns a map the caller owns, to be dropped through releaseMaps. Audio maps start empty, since
// addAudioSpec makes their lists per device, while by-type maps must be filled here because
// addPortSpec only uses lists that exist.
HashMap* PatchbaySpec::makeModeMap(MemoryManager* mm, uint32_t mode)
{
    if (mode >= kAudioInputMode)
        return HashMap::create(mm, 0, kAudioBuckets);
    HashMap* map = HashMap::create(mm, 0, kTypeBuckets);
    if (!map)
        return nullptr;
    const TypeList* lists = mode == kModeBus ? kBusLists : kDeviceLists;
    const size_t n = mode == kModeBus ? std::size(kBusLists) : std::size(kDeviceLists);
    for (size_t i = 0; i < n; ++i) {
        Integer* key = Integer::create(mm, int32_t(lists[i].type));
        ArrayList* list = ArrayList::create(mm, lists[i].capacity);
        // A type whose key or list could not be made is left out; later specs of that type are
        // then logged and not stored.
        if (key && list)
            map->set(key, list);
    }
    return map;
}

// Leaves the fields null, so it can run before new maps are assigned and again in deInit. The
// device names are not touched.
void PatchbaySpec::releaseMaps()
{
    releaseAndClear(inputSpecs);
    releaseAndClear(outputSpecs);
    releaseAndClear(busSpecs);
    releaseAndClear(audioInputSpecs);
    releaseAndClear(audioOutputSpecs);
}

// Overwrites the five fields without releasing them, so they must hold nothing when this runs;
// init nulls them first.
void PatchbaySpec::makeMaps()
{
    MemoryManager* mm = MM();
    inputSpecs = makeModeMap(mm, kModeInput);
    outputSpecs = makeModeMap(mm, kModeOutput);
    busSpecs = makeModeMap(mm, kModeBus);
    audioInputSpecs = makeModeMap(mm, kAudioInputMode);
    audioOutputSpecs = makeModeMap(mm, kAudioOutputMode);
}

void PatchbaySpec::init(uint32_t autorelease)
{
    Object::init(autorelease);
    inputSpecs = outputSpecs = busSpecs = audioInputSpecs = audioOutputSpecs = nullptr;
    version = 0;
    inputDeviceName = outputDeviceName = nullptr;
    makeMaps();
}

void PatchbaySpec::deInit()
{
    releaseMaps();
    releaseAndClear(inputDeviceName);
    releaseAndClear(outputDeviceName);
    Object::deInit();
}

PatchbaySpec* PatchbaySpec::clone() { return cloneWithMemoryManager(MM()); }

// Copies the maps and names into objects from the given memory manager, which may differ from this
// object's own.
PatchbaySpec* PatchbaySpec::cloneWithMemoryManager(MemoryManager* mm)
{
    PatchbaySpec* copy = ostrel_base::create<PatchbaySpec>(mm);
    if (!copy)
        return nullptr;
    copy->version = version;
    // The new object already holds the maps that init made. They go first, or the assignments
    // below would lose the references to them.
    copy->releaseMaps();
    // The retain gives the field a reference of its own, which releaseMaps later gives back. A
    // null map stays null in the copy.
    auto dup = [mm](HashMap* map) {
        HashMap* m = map ? static_cast<HashMap*>(map->cloneWithMemoryManager(mm)) : nullptr;
        if (m)
            m->retain();
        return m;
    };
    copy->inputSpecs = dup(inputSpecs);
    copy->outputSpecs = dup(outputSpecs);
    copy->busSpecs = dup(busSpecs);
    copy->audioInputSpecs = dup(audioInputSpecs);
    copy->audioOutputSpecs = dup(audioOutputSpecs);
    // No retain is needed here, unlike for the maps, because the setter takes its own reference.
    if (inputDeviceName)
        copy->setInputDeviceName(static_cast<String*>(inputDeviceName->cloneWithMemoryManager(mm)));
    if (outputDeviceName)
        copy->setOutputDeviceName(static_cast<String*>(outputDeviceName->cloneWithMemoryManager(mm)));
    return copy;
}

void PatchbaySpec::traverse(Visitor* visitor, void* arg)
{
    // A new object field has to be added here and also in deInit and cloneWithMemoryManager.
    visitor->apply(this, arg);
    visitor->visit(inputSpecs, arg);
    visitor->visit(outputSpecs, arg);
    visitor->visit(busSpecs, arg);
    visitor->visit(audioInputSpecs, arg);
    visitor->visit(audioOutputSpecs, arg);
    visitor->visit(inputDeviceName, arg);
    visitor->visit(outputDeviceName, arg);
}

void PatchbaySpec::print() { outPrintf("PatchbaySpec"); }

void PatchbaySpec::setInputDeviceName(String* s) { assignRetained(inputDeviceName, s); }

void PatchbaySpec::setOutputDeviceName(String* s) { assignRetained(outputDeviceName, s); }

// --- lists ---

HashMap* PatchbaySpec::getModeMap(uint32_t mode) const
{
    switch (mode) {
    case kModeInput: return inputSpecs;
    case kModeOutput: return outputSpecs;
    case kModeBus: return busSpecs;
    default: return nullptr;
    }
}

// Finds the list of one media type in the input, output or bus map. The result is null, with a log
// line, for an unknown mode or a type without a list, so callers must test it.
ArrayList* PatchbaySpec::getSpecList(uint32_t mode, uint32_t type)
{
    HashMap* map = getModeMap(mode);
    if (mode > kModeBus) {
        log("PatchbaySpec, illegal mode: %d\n", int(mode));
        return nullptr;
    }
    // The map matches keys by value, so a new Integer finds the entry. Each lookup allocates one,
    // unlike the patchbay, which reuses a single key.
    Integer* key = Integer::create(MM(), int32_t(type));
    ArrayList* list = map && key ? dynamic_cast<ArrayList*>(map->get(key)) : nullptr;
    if (!list)
        log("PatchbaySpec.getSpecList, illegal type: %d\n", int(type));
    return list;
}

// The spec's direction serves as the mode, so bus specs carry the bus mode there. A spec whose
// mode or type has no list is not stored, and the log line is the only sign of it.
void PatchbaySpec::addPortSpec(PortSpec* spec)
{
    if (!spec)
        return;
    if (ArrayList* list = getSpecList(spec->getDirection(), spec->getType()))
        list->add(spec);
}

// Searches by the index each spec carries, not by its place in the list, and returns the first
// match. Only the low 16 bits count: a spec index of -1 and a requested 65535 both compare as
// 65535.
PortSpec* PatchbaySpec::findPortSpec(uint32_t mode, uint32_t type, uint32_t index)
{
    ArrayList* list = getSpecList(mode, type);
    const uint32_t n = list ? list->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        PortSpec* spec = PortSpec::quietCast(list->get(i));
        // The key a spec makes carries its index as a 16-bit word.
        if (spec && uint16_t(spec->getIndex()) == uint16_t(index))
            return spec;
    }
    return nullptr;
}

// Null means that the device has no list yet or that the map or key is missing; an emptied list is
// still returned.
ArrayList* PatchbaySpec::getAudioSpecList(bool isOutput, Object* deviceKey)
{
    HashMap* map = getAudioMap(isOutput);
    return map && deviceKey ? dynamic_cast<ArrayList*>(map->get(deviceKey)) : nullptr;
}

void PatchbaySpec::addAudioSpec(bool isOutput, Object* deviceKey, PortSpec* spec)
{
    HashMap* map = getAudioMap(isOutput);
    if (!map || !deviceKey || !spec)
        return;
    ArrayList* list = getAudioSpecList(isOutput, deviceKey);
    if (!list) {
        // The map keeps the key it is given, so it gets a clone and the caller's object stays
        // independent of it. If the clone or the list cannot be made, the spec is not stored.
        Object* key = deviceKey->clone();
        list = ArrayList::create(MM(), kListCapacity);
        if (!key || !list)
            return;
        map->set(key, list);
    }
    list->add(spec);
}

// The emptied list stays in the map under its device key, and the next addAudioSpec for that
// device fills it again.
void PatchbaySpec::clearAudioSpecs(bool isOutput, Object* deviceKey)
{
    if (ArrayList* list = getAudioSpecList(isOutput, deviceKey))
        list->removeAll();
}

// The device's entry remains here too, so getAudioSpecList afterwards gives an empty list and not
// null.
void PatchbaySpec::removeAudioSpecList(bool isOutput, Object* deviceKey)
{
    ArrayList* list = getAudioSpecList(isOutput, deviceKey);
    log("PatchbaySpec.removeAudioSpec list: %p\n", static_cast<void*>(list));
    if (list)
        list->removeAll();
}

// --- properties ---

void PatchbaySpec::setProperty(uint32_t propertyId, Object* value, Object* key)
{
    // Object's version takes no key, so the key is dropped for other properties.
    if (propertyId != kPropDeviceName) {
        Object::setProperty(propertyId, value);
        return;
    }
    PortRefObject* ref = key && key->getTypeCode() == PortRefObject::kTypeCode ? static_cast<PortRefObject*>(key)
                                                                               : nullptr;
    // A value that is null or not a String gives a null name, which is passed on to the spec.
    String* name = dynamic_cast<String*>(value);
    PortSpec* spec = nullptr;
    if (ref) {
        // The key already names the device side, so its direction is used as the mode unchanged,
        // where Patchbay::setProperty has to swap it to reach its own port.
        const PortKey k = ref->getPortKey();
        spec = findPortSpec(k.direction, k.type, k.index);
        log("PatchbaySpec, set master pbay name: %s arg: %x type: %d mode: %d id: %d portSpec: %x\n",
            name ? name->getChars() : "", unsigned(reinterpret_cast<uintptr_t>(key)), int(k.type),
            int(k.direction), int(k.signedIndex()), unsigned(reinterpret_cast<uintptr_t>(spec)));
    }
    // Reached both for a key that is not a PortRefObject and for a port without a spec.
    if (!spec) {
        log("PatchbaySpec.setProp: %d noPortSpec!\n", int(propertyId));
        return;
    }
    spec->setDeviceName(name);
}

// --- stream form ---

uint32_t PatchbaySpec::totalStreamSize()
{
    // Counts the same five maps that writeReferencedObjects writes; the device names appear in
    // neither.
    return streamSize() + totalStreamSizeOf(inputSpecs) + totalStreamSizeOf(outputSpecs) +
           totalStreamSizeOf(busSpecs) + totalStreamSizeOf(audioInputSpecs) + totalStreamSizeOf(audioOutputSpecs);
}

void PatchbaySpec::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(inputSpecs);
    out->writeObject(outputSpecs);
    out->writeObject(busSpecs);
    out->writeObject(audioInputSpecs);
    out->writeObject(audioOutputSpecs);
}

void PatchbaySpec::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // initFromStream reads the fields back in exactly this order, with the version between the bus
    // map and the audio maps. Changing one side alone would shift every later field.
    out->writeObjectRef(inputSpecs);
    out->writeObjectRef(outputSpecs);
    out->writeObjectRef(busSpecs);
    out->writeUInt(version);
    out->writeObjectRef(audioInputSpecs);
    out->writeObjectRef(audioOutputSpecs);
}

void PatchbaySpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // Nothing is assigned yet: the five objects stay unchecked candidates until the loop below has
    // tested them.
    Object* input = in->readObjectRefOrDefault(nullptr);
    Object* output = in->readObjectRefOrDefault(nullptr);
    Object* bus = in->readObjectRefOrDefault(nullptr);
    version = in->readUIntOrDefault(0);
    Object* audioIn = in->readObjectRefOrDefault(nullptr);
    Object* audioOut = in->readObjectRefOrDefault(nullptr);
    // The slots are overwritten below, so whatever maps they hold are released first.
    releaseMaps();
    // Each map is held once: a file may name the same map twice, but then the set-up keeps one
    // map and a fresh one, never two references it would edit as if they were different.
    Object* taken[5] = {};
    // The three arrays share the mode order, so one index picks the object read, its field and its
    // name.
    Object* read[5] = {input, output, bus, audioIn, audioOut};
    HashMap** slots[5] = {&inputSpecs, &outputSpecs, &busSpecs, &audioInputSpecs, &audioOutputSpecs};
    for (uint32_t mode = 0; mode < 5; ++mode) {
        Object* candidate = read[mode];
        // If input and bus name the same map, input keeps it at mode 0; at mode 2 it matches
        // taken[0], the candidate becomes null and checkedMap makes a new bus map.
        for (uint32_t j = 0; j < mode; ++j)
            if (candidate && taken[j] == candidate) {
                logError("PatchbaySpec.initFromStream, %s map repeats another map\n", mapName(mode));
                candidate = nullptr;
            }
        // Tests the object as read, so a repeated map is not reported as missing as well. Absent
        // audio maps are replaced without an error line.
        if (!read[mode] && mode < kAudioInputMode)
            logError("PatchbaySpec.initFromStream, no %s map\n", mapName(mode));
        taken[mode] = candidate;
        *slots[mode] = checkedMap(candidate, mode);
    }
}

// Turns an object read from a stream into a map the caller owns. Null or an object of another
// class yields the standard map of that mode; otherwise the usable entries move into a new map,
// and the bad ones are logged and skipped.
HashMap* PatchbaySpec::checkedMap(Object* read, uint32_t mode)
{
    // The stream decides which class arrives, so the type code is compared before the cast.
    HashMap* map = read && read->getTypeCode() == HashMap::kTypeCode ? static_cast<HashMap*>(read) : nullptr;
    if (read && !map) {
        logError("PatchbaySpec.initFromStream, %s map is not a HashMap, tc: %s\n", mapName(mode),
                 ostrel_base::typeCodeText(read->getTypeCode()).text);
    }
    if (!map)
        return makeModeMap(MM(), mode);
    // The entries that pass go into a map of the set-up's own bucket count (a map read from a
    // stream is sized by its entry count), so the set-up lists them as it did when written.
    const bool byType = mode < kAudioInputMode;
    // Starts without the standard lists: a media type the file leaves out has no list afterwards,
    // and getSpecList reports it as illegal.
    HashMap* checked = HashMap::create(MM(), 0, byType ? kTypeBuckets : kAudioBuckets);
    if (!checked)
        return nullptr;
    for (HashMapEntry& e : *map) {
        if (!e.key)
            continue;
        ArrayList* list = e.value && e.value->getTypeCode() == ArrayList::kTypeCode ? static_cast<ArrayList*>(e.value)
                                                                                     : nullptr;
        // getSpecList looks up with Integer keys, so another key in a by-type map could not be
        // found. Audio maps accept a device key of any class.
        const bool keyOk = !byType || e.key->getTypeCode() == Integer::kTypeCode;
        if (!keyOk || !list) {
            logError("PatchbaySpec.initFromStream, %s map entry skipped: %s\n", mapName(mode),
                     keyOk ? "the value is not a list" : "the key is not an Integer");
            continue;
        }
        // Cleans the list in place; the same list object then goes into the new map.
        dropBadSpecs(list);
        checked->set(e.key, list);
    }
    return checked;
}

void PatchbaySpec::dropBadSpecs(ArrayList* list)
{
    // Runs backwards so that a removal shifts only entries already tested. Three entries are
    // visited as 2, 1, 0, and an empty list ends at once without the unsigned counter being used.
    for (uint32_t i = list->size(); i-- > 0;) {
        Object* item = list->get(i);
        if (PortSpec::quietCast(item))
            continue;
        logError("PatchbaySpec.initFromStream, list entry %u is not a PortSpec, skipped\n", unsigned(i));
        list->removeAt(i);
    }
}

} // namespace ostrel_model
