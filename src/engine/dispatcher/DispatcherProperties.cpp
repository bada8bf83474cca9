// The properties the dispatcher answers and takes, as two tables of rows by property id. An id
// without a row gets the inherited handling (module metadata, then the entity's own
// properties).
//
// Every answer is an object of its own (a clone or a new list): it travels to the asking
// domain, which must share nothing with the dispatcher's lists and devices.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/framework/GeneratorLib.h"
#include "model/framework/PatchbaySpec.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::HashMapEntry;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::cloneOrNull;
using ostrel_base::String;

namespace {

constexpr uint32_t kMasterPatchbaySpec = 6004;
constexpr uint32_t kStackTemplateNames = 6009;
constexpr uint32_t kMidiSources = 6012;
constexpr uint32_t kMidiDestinations = 6013;
constexpr uint32_t kInputDevice = 6019;
constexpr uint32_t kChordLib = 6020;
constexpr uint32_t kOutputDevices = 6024;
constexpr uint32_t kGeneratorLib = 6031;
constexpr uint32_t kOscPortNumbers = 8006;
// Starting capacities handed to ArrayList::create, not limits that the loops filling the lists
// test for.
constexpr uint32_t kDispatcherPropertiesNameListCapacity = 4;
constexpr uint32_t kDeviceListCapacity = 8;

// --- answers ---

// The set-up as the interface shows it: with the names of the devices in use recorded.
Object* masterPatchbaySpecCopy(Dispatcher& d, Object*) { return d.copyMasterPatchbaySpecWithDevices(d.MM()); }

// The one answer in this file that reads its argument. A missing or wrongly typed argument is
// logged and answered with null, while a group type that has no templates gets an empty list, so
// the asker can tell the two apart.
Object* stackTemplateNames(Dispatcher& d, Object* args)
{
    auto* groupType = dynamic_cast<Integer*>(args);
    if (!groupType) {
        d.logError("Dispatcher, property %d: the argument is not an Integer group type\n", int(kStackTemplateNames));
        return nullptr;
    }
    return d.getStackTemplateNames(groupType->getValue());
}

// The list itself is new at each call, but its elements are the endpoint objects held in the
// dispatcher's map; the clone is what keeps those from being handed out.
Object* midiSourcesCopy(Dispatcher& d, Object*) { return d.getMidiSourceEndpoints()->clone(); }

Object* midiDestinationsCopy(Dispatcher& d, Object*) { return d.getMidiDestEndpoints()->clone(); }

// Goes through cloneOrNull because no device of the map may match the current id, and then there
// is no object to call clone() on.
Object* inputDeviceCopy(Dispatcher& d, Object*) { return cloneOrNull(d.getCurrAudioInputDeviceInfo()); }

// Needs no clone here: getAudioOutputDeviceList builds a new list and clones each device into it.
Object* outputDevices(Dispatcher& d, Object*) { return d.getAudioOutputDeviceList(); }

Object* oscPortNumbers(Dispatcher& d, Object*) { return d.buildAllActiveOscPortNumbersList(); }

Object* chordLibraryCopy(Dispatcher& d, Object*) { return cloneOrNull(d.getChordLibrary()); }

Object* generatorLibraryCopy(Dispatcher& d, Object*)
{
    Object* library = d.getLibrary(GeneratorLib::kLibraryKey);
    d.log("Dispatcher kGeneratorLib: %p\n", static_cast<void*>(library));
    return cloneOrNull(library);
}

// The handler is a plain function pointer, so a row can name a free function of this file or a
// static member of Dispatcher, but not an ordinary member function; the dispatcher is passed in as
// d.
struct PropertyRow {
    uint32_t id;
    Object* (*answer)(Dispatcher& d, Object* args);
};

// An id must appear once: findRow stops at the first match, so a second row with the same id would
// never be reached. The order of the rows has no other effect.
const PropertyRow kPropertyRows[] = {
    {kMasterPatchbaySpec, masterPatchbaySpecCopy},
    {kStackTemplateNames, stackTemplateNames},
    {kMidiSources, midiSourcesCopy},
    {kMidiDestinations, midiDestinationsCopy},
    {Dispatcher::kPropProtoTrees, &Dispatcher::answerProtoTrees},
    {Dispatcher::kPropAuSynthChunk, &Dispatcher::answerAuSynthChunk},
    {Dispatcher::kPropAuEffectChunk, &Dispatcher::answerAuEffectChunk},
    {kInputDevice, inputDeviceCopy},
    {kChordLib, chordLibraryCopy},
    {kOutputDevices, outputDevices},
    {kGeneratorLib, generatorLibraryCopy},
    {kOscPortNumbers, oscPortNumbers},
};

// Null means that the id has no row, which getProperty takes as the sign to use the inherited
// handling.
const PropertyRow* findRow(uint32_t id)
{
    for (const PropertyRow& row : kPropertyRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// --- settings ---

// The engines 20..59 schedule MIDI themselves; the dispatcher only passes these on.
void enableScheduler(Dispatcher& d, Integer* value)
{
    d.log("Dispatcher, set enable scheduler: %d\n", int(value->getValue()));
    // The number is wrapped in a new Integer from the dispatcher's memory manager, so the engines
    // are not sent the object that setProperty was given. The other two forwarded settings do the
    // same.
    d.notifyAllAuEnginesOfPropertyChange(Dispatcher::kPropEnableScheduler, Integer::create(d.MM(), value->getValue()));
}

// Unlike the other settings, this one is kept in the dispatcher and not passed on to the engines.
void schedulerDeviceId(Dispatcher& d, Integer* value) { d.setSchedulerDeviceId(value->getValue()); }

void schedulerAutoAdjust(Dispatcher& d, Integer* value)
{
    d.log("Dispatch, scheduler auto adjust: %d\n", int(value->getValue()));
    d.notifyAllAuEnginesOfPropertyChange(Dispatcher::kPropSchedulerAutoAdjust,
                                         Integer::create(d.MM(), value->getValue()));
}

void schedulerFineAdjust(Dispatcher& d, Integer* value)
{
    d.log("Dispatch, scheduler FINE adjust: %d\n", int(value->getValue()));
    d.notifyAllAuEnginesOfPropertyChange(Dispatcher::kPropSchedulerFineAdjust,
                                         Integer::create(d.MM(), value->getValue()));
}

// The apply functions use value without a test: setProperty calls them only after its cast to
// Integer has succeeded.
struct SettingRow {
    uint32_t id;
    void (*apply)(Dispatcher& d, Integer* value);
};

const SettingRow kSettingRows[] = {
    {Dispatcher::kPropEnableScheduler, enableScheduler},
    {Dispatcher::kPropSchedulerDeviceId, schedulerDeviceId},
    {Dispatcher::kPropSchedulerAutoAdjust, schedulerAutoAdjust},
    {Dispatcher::kPropSchedulerFineAdjust, schedulerFineAdjust},
};

const SettingRow* findSettingRow(uint32_t id)
{
    for (const SettingRow& row : kSettingRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

Object* Dispatcher::getProperty(uint32_t propertyId, Object* args)
{
    // A row's answer is final even when it is null: property 6009 with a bad argument returns null
    // here and does not fall through to the inherited handling.
    if (const PropertyRow* row = findRow(propertyId))
        return row->answer(*this, args);
    return CadmoDomain::getProperty(propertyId, args);
}

void Dispatcher::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Handled ahead of the table because its value is a PatchbaySpec, and the rows accept Integers
    // only. takeEditedPatchbaySpec checks the class itself, then keeps and writes a clone.
    if (propertyId == kMasterPatchbaySpec) {
        takeEditedPatchbaySpec(value);
        return;
    }
    const SettingRow* row = findSettingRow(propertyId);
    if (!row) {
        CadmoDomain::setProperty(propertyId, value, args);
        return;
    }
    // A value of the wrong class is logged and dropped, leaving the setting as it was; it is not
    // offered to the inherited handling, since the id does have a row.
    if (auto* number = dynamic_cast<Integer*>(value))
        row->apply(*this, number);
    else
        logError("Dispatcher, set property %d: the value is %s, not an Integer; dropped\n", int(propertyId),
                 value ? "of another class" : "missing");
}

int32_t Dispatcher::getMidiSchedulingDeviceId() const { return midiSchedulingDeviceId; }

void Dispatcher::setSchedulerDeviceId(int32_t deviceId)
{
    if (deviceId == midiSchedulingDeviceId)
        return;
    midiSchedulingDeviceId = deviceId;
    log("Dispatcher, set scheduler dev id: %d\n", int(deviceId));
}

// --- devices and endpoints ---

namespace {

// The entry of `devices` with that id, or null.
AudioDeviceInfo* dispatcherPropertiesDeviceWithId(HashMap* devices, uint32_t deviceId)
{
    if (!devices)
        return nullptr;
    // The maps are keyed by device name while the current device is known by its id, so the values
    // have to be searched one by one.
    for (HashMapEntry& e : *devices)
        if (auto* info = dynamic_cast<AudioDeviceInfo*>(e.value); info && info->getDeviceId() == deviceId)
            return info;
    return nullptr;
}

} // namespace

AudioDeviceInfo* Dispatcher::getCurrAudioInputDeviceInfo() { return dispatcherPropertiesDeviceWithId(audioInputs, currentInputDevice); }

AudioDeviceInfo* Dispatcher::getCurrAudioOutputDeviceInfo()
{
    log("Dispatch.getCurrAudioOutputDeviceInfo, dev id: %d\n", int(currentOutputDevice));
    log("Dispatch.getCurrAudioOutputDeviceInfo, num keys: %d\n", int(audioOutputs ? audioOutputs->size() : 0));
    return dispatcherPropertiesDeviceWithId(audioOutputs, currentOutputDevice);
}

// The first call can do file work: getMasterPatchbaySpec reads or creates the set-up and writes it
// back if none is loaded yet. The device names go into the copy only, so the master stays free of
// them.
PatchbaySpec* Dispatcher::copyMasterPatchbaySpecWithDevices(MemoryManager* mm)
{
    PatchbaySpec* master = getMasterPatchbaySpec();
    auto* copy = master ? dynamic_cast<PatchbaySpec*>(master->cloneWithMemoryManager(mm)) : nullptr;
    if (!copy)
        return nullptr;
    // The name the device was made with, or the one a stream gave it: the key of its pairs.
    auto nameOf = [mm](AudioDeviceInfo* device) -> String* {
        // The name is cloned with the same memory manager as the copy, so the copy does not refer
        // to a string belonging to the device.
        String* name = device->getDeviceName() ? device->getDeviceName() : device->getName();
        return name ? static_cast<String*>(name->cloneWithMemoryManager(mm)) : nullptr;
    };
    // When no device matches the current id, the copy keeps whatever name came with the clone.
    if (AudioDeviceInfo* input = getCurrAudioInputDeviceInfo())
        copy->setInputDeviceName(nameOf(input));
    if (AudioDeviceInfo* output = getCurrAudioOutputDeviceInfo())
        copy->setOutputDeviceName(nameOf(output));
    return copy;
}

ArrayList* Dispatcher::getAudioOutputDeviceList()
{
    log("Dispatch.getAudioOutputDeviceList\n");
    ArrayList* list = ArrayList::create(MM(), kDeviceListCapacity);
    if (!audioOutputs)
        return list;
    ArrayList* names = audioOutputs->keys();
    // Sorting the keys gives the interface a steady order by name, independent of how the map
    // iterates.
    names->sort();
    for (uint32_t i = 0; i < names->size(); ++i) {
        auto* info = dynamic_cast<AudioDeviceInfo*>(audioOutputs->get(names->get(i)));
        // A device listed among the outputs is still skipped if it reports no outputs.
        if (info && info->getHasOutputs())
            list->add(info->clone());
    }
    return list;
}

ArrayList* Dispatcher::endpointList(HashMap* endpoints)
{
    // Virtual endpoints come first, then the others, each group in name order: a virtual "B"
    // beside ordinary "C" and "A" gives B, A, C. A null map yields no names, so the loop below
    // never touches endpoints.
    ArrayList* names = getSortedEndpointNames(endpoints);
    ArrayList* list = ArrayList::create(MM(), names->size());
    for (uint32_t i = 0; i < names->size(); ++i)
        if (Object* endpoint = endpoints->get(names->get(i)))
            list->add(endpoint);
    return list;
}

ArrayList* Dispatcher::getMidiSourceEndpoints() { return endpointList(midiSources); }

ArrayList* Dispatcher::getMidiDestEndpoints() { return endpointList(midiDestinations); }

ArrayList* Dispatcher::getStackTemplateNames(int32_t groupType)
{
    ArrayList* names = ArrayList::create(MM(), kDispatcherPropertiesNameListCapacity);
    // Two levels of maps: group type to a map of templates, and that map's keys are the template
    // names. The Integer made here serves only for the lookup.
    auto* byName = stackTemplates ? dynamic_cast<HashMap*>(stackTemplates->get(Integer::create(MM(), groupType)))
                                  : nullptr;
    if (!byName)
        return names;
    // Each name is copied into a new String, so the answer holds none of the template map's own
    // keys.
    for (HashMapEntry& e : *byName)
        if (auto* name = dynamic_cast<String*>(e.key))
            names->add(String::create(MM(), name->getChars()));
    names->sort();
    return names;
}

} // namespace ostrel_model
