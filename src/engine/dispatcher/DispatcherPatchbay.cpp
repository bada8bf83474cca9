// The master patchbay set-up the dispatcher keeps: read from "MidiDeviceMap.zmo" or made by
// default, brought up to date when MIDI devices come, the two mix buses, the channel pairs of
// the current audio devices, and writing it back.
//
// Ports are only ever added: a device that goes away keeps its port spec and its index, so
// sessions wired to it find it again when it comes back.
//
// Threads: the dispatcher's thread (the main thread during start-up).

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/FileHeader.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/framework/PortSpec.h"
#include "model/files/SupportFolders.h"

#include <cstdio>
#include <utility>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::HashMapEntry;
using ostrel_base::String;

namespace {

constexpr uint32_t kTypeAudio = 2;
constexpr uint32_t kTypeMidi = 1;
constexpr uint32_t kDeviceNameBuckets = 29;
constexpr uint32_t kMainMixIndex = 200;
constexpr uint32_t kAltMixIndex = 201;
constexpr uint32_t kMixSubType = 7;
constexpr uint32_t kBusSubType = 6;
constexpr uint32_t kNameListCapacity = 16;
// Destinations numbered from here keep their own number as their index (the ReWire outputs).
constexpr int32_t kOwnIndexPortNumber = 100;
constexpr uint32_t kDefaultSpecVersion = uint32_t(-1);

// The numbered internal buses of the default set-up, in the order they are added.
struct BusRow {
    uint32_t type;
    uint32_t count;
    uint32_t channels;
    bool numbered;     // index 0, 1, 2 ... (else every bus has index 0)
    bool lettered;     // named by a letter from A (else by its number from 1)
    uint32_t subType;  // 0: left at the default
    const char* format;
};
constexpr BusRow kBusRows[] = {
    {4, 3, 1, false, true, 0, "Clock Bus %c"},
    {0, 16, 1, true, false, kBusSubType, "CV Bus %d"},
    {1, 8, 1, true, false, kBusSubType, "MIDI Bus %d"},
    {2, 12, 2, true, false, kBusSubType, "Audio Bus %d"},
};

// A port spec with the words every entry of the set-up shares: port id 0, aux id -1, visible.
PortSpec* newPortSpec(ostrel_base::MemoryManager* mm, uint32_t type, uint32_t direction, uint32_t index,
                      uint32_t channels, const char* name)
{
    PortSpec* spec = PortSpec::create(mm);
    spec->setType(type);
    spec->setDirection(direction);
    spec->setIndex(index);
    spec->setPortId(0);
    spec->setNumChannels(channels);
    spec->setAuxId(-1);
    spec->setVisible(1);
    spec->setName(String::create(mm, name));
    return spec;
}

// A MIDI device entry: one channel, the endpoint's unique id, its name as device name and name.
PortSpec* newMidiPortSpec(ostrel_base::MemoryManager* mm, MidiEndpoint* endpoint, uint32_t type, uint32_t direction,
                          uint32_t index)
{
    const char* name = endpoint->getNameCStr() ? endpoint->getNameCStr() : "";
    PortSpec* port = newPortSpec(mm, type, direction, index, 1, name);
    port->setEndpointRefNum(uint32_t(endpoint->getUniqueId()));
    port->setDeviceName(String::create(mm, name));
    return port;
}

// The first device of `devices` (AudioDeviceInfo by name) with this id, or null.
AudioDeviceInfo* deviceWithId(HashMap* devices, uint32_t deviceId)
{
    if (!devices)
        return nullptr;
    for (HashMapEntry& e : *devices) {
        auto* info = dynamic_cast<AudioDeviceInfo*>(e.value);
        if (info && info->getDeviceId() == deviceId)
            return info;
    }
    return nullptr;
}

// The default entries of one MIDI side, in name order: sources are numbered by position (and
// take that number as their port number), destinations by position unless their own port
// number is 100 or more.
void addDefaultMidiPortSpecs(Dispatcher* d, PatchbaySpec* spec, HashMap* endpoints, uint32_t direction)
{
    const bool isInput = direction == PatchbaySpec::kModeInput;
    ArrayList* names = d->getSortedEndpointNames(endpoints);
    d->log(isInput ? "num midi inputs: %d\n" : "num midi outputs: %d\n", int(names->size()));
    for (uint32_t i = 0; i < names->size(); ++i) {
        auto* endpoint = dynamic_cast<MidiEndpoint*>(endpoints->get(names->get(i)));
        if (!endpoint)
            continue;
        uint32_t index = i;
        if (isInput)
            endpoint->setPortNumber(int32_t(i));
        else if (endpoint->getPortNumber() >= kOwnIndexPortNumber)
            index = uint32_t(endpoint->getPortNumber());
        spec->addPortSpec(newMidiPortSpec(d->getMemoryManager(), endpoint, kTypeMidi, direction, index));
        if (isInput)
            d->log("Dispatcher: new midi in PortSpec, device: %s me: %p\n", endpoint->getNameCStr(),
                   static_cast<void*>(endpoint));
        else
            d->log("Dispatcher: new midi out PortSpec, device: %s id: %d\n", endpoint->getNameCStr(), int(index));
    }
}

// One two-channel entry per audio device of the map, numbered by position in key order.
void addDefaultAudioDeviceSpecs(Dispatcher* d, PatchbaySpec* spec, HashMap* devices, uint32_t direction)
{
    if (!devices)
        return;
    ostrel_base::MemoryManager* mm = d->getMemoryManager();
    uint32_t position = 0;
    for (HashMapEntry& e : *devices) {
        auto* name = dynamic_cast<String*>(e.key);
        if (!name)
            continue;
        PortSpec* port = newPortSpec(mm, kTypeAudio, direction, position++, 2, name->getChars());
        port->setDeviceName(String::create(mm, name->getChars()));
        spec->addPortSpec(port);
        d->log(direction == PatchbaySpec::kModeInput ? "Dispatcher: new audio in PortSpec, device: %s\n"
                                                     : "Dispatcher: new audio out PortSpec, device: %s\n",
               name->getChars());
    }
}

void addDefaultBusSpecs(Dispatcher* d, PatchbaySpec* spec)
{
    for (const BusRow& row : kBusRows) {
        for (uint32_t i = 0; i < row.count; ++i) {
            char name[32];
            if (row.lettered)
                snprintf(name, sizeof name, row.format, char('A' + i));
            else
                snprintf(name, sizeof name, row.format, int(i + 1));
            PortSpec* port = newPortSpec(d->getMemoryManager(), row.type, PatchbaySpec::kModeBus,
                                         row.numbered ? i : 0, row.channels, name);
            if (row.subType)
                port->setSubType(row.subType);
            spec->addPortSpec(port);
            if (row.type == kTypeAudio)
                d->log("Dispatcher: new PortSpec: %s subType: %d\n", name, int(port->getSubType()));
            else
                d->log("Dispatcher: new PortSpec: %s\n", name);
        }
    }
}

} // namespace

PatchbaySpec* Dispatcher::getMasterPatchbaySpec()
{
    log("Dispatcher.getMasterPatchbaySpec\n");
    if (!masterPatchbaySpec) {
        log(".. read master\n");
        PatchbaySpec* spec = readMasterPatchbaySpec();
        if (spec) {
            log(".. update\n");
            updateMasterPatchbaySpec(spec);
        } else {
            log(".. create default\n");
            spec = createDefaultPatchbaySpec();
        }
        writeMasterPatchbaySpec(spec);
        log(".. retain\n");
        setMasterPatchbaySpec(spec);
    }
    log("Dispatcher.getMasterPatchbaySpec DONE\n");
    return masterPatchbaySpec;
}

PatchbaySpec* Dispatcher::readMasterPatchbaySpec()
{
    String* path = CadmoFileUtils::getMidiDeviceMapPath(MM());
    if (!path)
        return nullptr;
    ostrel_base::FileHeader* header = nullptr;
    // Reads what it is given with checks; a file it cannot use is moved aside here, before
    // the caller writes a fresh set-up in its place.
    PatchbaySpec* spec = ostrel_model::readMasterPatchbaySpec(MM(), path->getChars(), &header);
    if (header)
        log("Disp.readPbaySpec, fileHeader: %p fileVersion: %d cadmoVersion: %d\n", static_cast<void*>(header),
            int(header->getFileVersion()), int(header->getCadmoVersion()));
    else
        log("Disp.readPbaySpec, fileHeader: none\n");
    return spec;
}

PatchbaySpec* Dispatcher::createDefaultPatchbaySpec()
{
    PatchbaySpec* spec = PatchbaySpec::create(MM(), kDefaultSpecVersion);
    log("Dispatcher.createDefaultPatchbaySpec\n");
    if (!spec)
        return nullptr;
    addDefaultMidiPortSpecs(this, spec, midiSources, PatchbaySpec::kModeInput);
    addDefaultMidiPortSpecs(this, spec, midiDestinations, PatchbaySpec::kModeOutput);
    addDefaultAudioDeviceSpecs(this, spec, audioInputs, PatchbaySpec::kModeInput);
    addDefaultAudioDeviceSpecs(this, spec, audioOutputs, PatchbaySpec::kModeOutput);
    addDefaultBusSpecs(this, spec);
    addMixPortSpecs(spec);
    checkAudioIOPortSpecs(spec);
    return spec;
}

ArrayList* Dispatcher::getSortedEndpointNames(HashMap* endpoints)
{
    ArrayList* own = ArrayList::create(MM(), kNameListCapacity);
    ArrayList* others = ArrayList::create(MM(), kNameListCapacity);
    if (!endpoints)
        return own;
    for (HashMapEntry& e : *endpoints) {
        auto* endpoint = dynamic_cast<MidiEndpoint*>(e.value);
        if (dynamic_cast<String*>(e.key))
            (endpoint && endpoint->getVirtual() ? own : others)->add(e.key);
    }
    own->sort();
    others->sort();
    for (uint32_t i = 0; i < others->size(); ++i)
        own->add(others->get(i));
    return own;
}

void Dispatcher::setMasterPatchbaySpec(PatchbaySpec* spec) { ostrel_base::assignRetained(masterPatchbaySpec, spec); }

void Dispatcher::takeEditedPatchbaySpec(ostrel_base::Object* value)
{
    auto* edited = dynamic_cast<PatchbaySpec*>(value);
    if (!edited) {
        logError("Dispatcher, set master patchbay: the value is %s, not a PatchbaySpec; dropped\n",
                 value ? "of another class" : "missing");
        return;
    }
    PatchbaySpec* spec = edited->cloneWithMemoryManager(MM());
    if (!spec)
        return;
    setMasterPatchbaySpec(spec);
    if (!writeMasterPatchbaySpec(spec))
        userError("The patchbay set-up could not be saved; the set-up saved before stays in use at the next start.");
}

void Dispatcher::addNewMidiPortSpecs(PatchbaySpec* spec, HashMap* endpoints, uint32_t direction)
{
    ArrayList* list = spec->getSpecList(direction, kTypeMidi);
    if (!list || !endpoints)
        return;
    HashMap* known = HashMap::create(MM(), kDeviceNameBuckets);
    for (uint32_t i = 0; i < list->size(); ++i) {
        PortSpec* port = PortSpec::quietCast(list->get(i));
        if (port && port->getDeviceName())
            known->set(port->getDeviceName(), port);
    }
    uint32_t next = list->size();
    for (HashMapEntry& e : *endpoints) {
        MidiEndpoint* endpoint = MidiEndpoint::cast(e.value);
        if (endpoint && !known->get(e.key))
            addMidiPortSpec(spec, endpoint, kTypeMidi, direction, next++);
    }
}

uint32_t Dispatcher::updateMasterPatchbaySpec(PatchbaySpec* spec)
{
    log("Dispatcher.updateMasterPatchbaySpec: %p\n", static_cast<void*>(spec));
    if (!spec) {
        logError("Dispatcher.updateMasterPatchbaySpec: %p\n", static_cast<void*>(spec));
        return 0;
    }
    addNewMidiPortSpecs(spec, midiSources, PatchbaySpec::kModeInput);
    addNewMidiPortSpecs(spec, midiDestinations, PatchbaySpec::kModeOutput);

    ArrayList* buses = spec->getSpecList(PatchbaySpec::kModeBus, kTypeAudio);
    checkAudioIOPortSpecs(spec);
    bool hasMainMix = false;
    for (uint32_t i = 0; buses && i < buses->size(); ++i) {
        PortSpec* port = PortSpec::quietCast(buses->get(i));
        hasMainMix = hasMainMix || (port && port->getIndex() == kMainMixIndex);
    }
    if (!hasMainMix)
        addMixPortSpecs(spec);
    return 1;
}

bool Dispatcher::writeMasterPatchbaySpec(PatchbaySpec* spec)
{
    log("Dispatcher.writeMasterPatchbaySpec\n");
    return ostrel_model::writeMasterPatchbaySpec(MM(), spec, kPatchbaySetupDispatcherVersion);
}

void Dispatcher::addMidiPortSpec(PatchbaySpec* spec, MidiEndpoint* endpoint, uint32_t type, uint32_t direction,
                                 uint32_t index)
{
    if (!spec || !endpoint)
        return;
    PortSpec* port = newMidiPortSpec(MM(), endpoint, type, direction, index);
    spec->addPortSpec(port);
    log("Dispatcher.addMidiPortSpec, device: %s mode: %d index: %d\n", port->getNameCStr(), int(direction),
        int(index));
}

void Dispatcher::addMixPortSpecs(PatchbaySpec* spec)
{
    if (!spec)
        return;
    for (auto [index, name] : {std::pair<uint32_t, const char*>{kMainMixIndex, "Main Mix"}, {kAltMixIndex, "Alt Mix"}}) {
        PortSpec* port = newPortSpec(MM(), kTypeAudio, PatchbaySpec::kModeBus, index, 2, name);
        port->setSubType(kMixSubType);
        spec->addPortSpec(port);
    }
}

uint32_t Dispatcher::checkAudioIOPortSpecs(PatchbaySpec* spec)
{
    log("Dispatcher.checkAudioIOPortSpecs\n");
    if (!spec)
        return 0;
    String* unknown = String::create(MM(), kUnknownDeviceName);
    String* usedOutput = unknown;
    for (uint32_t mode : {PatchbaySpec::kModeInput, PatchbaySpec::kModeOutput}) {
        const bool isOutput = mode == PatchbaySpec::kModeOutput;
        AudioDeviceInfo* device =
            deviceWithId(isOutput ? audioOutputs : audioInputs, isOutput ? currentOutputDevice : currentInputDevice);
        if (!isOutput)
            log("Dispatcher.checkAudioIOPortSpecs, audio in dev info: %p\n", static_cast<void*>(device));
        String* name = device && device->getDeviceName() ? device->getDeviceName() : unknown;
        // The pairs are made afresh, also for "Unknown": appending to the old list would
        // repeat every pair at each update.
        spec->clearAudioSpecs(isOutput, name);
        createDefaultAudioIOPortSpecs(spec, mode, device);
        if (isOutput)
            usedOutput = name;
    }
    log(".. final out spec list: %p\n", static_cast<void*>(spec->getAudioSpecList(true, usedOutput)));
    return 1;
}

void Dispatcher::createDefaultAudioIOPortSpecs(PatchbaySpec* spec, uint32_t mode, AudioDeviceInfo* device)
{
    if (!spec)
        return;
    const bool isOutput = mode == PatchbaySpec::kModeOutput;
    String* name = device && device->getDeviceName() ? device->getDeviceName() : String::create(MM(), kUnknownDeviceName);
    const uint32_t channels = device ? device->countAudioDeviceChannels(isOutput ? 1 : 0) : 2;
    log("Dispatcher.createDefaultAudioIOPortSpecs, mode: %d, devName: %s numCh: %d\n", int(mode), name->getChars(),
        int(channels));
    if (channels == 0)
        return;
    for (uint32_t i = 0; i < (channels - 1) / 2 + 1; ++i) {
        char label[32];
        snprintf(label, sizeof label, isOutput ? "Out %u-%u" : "In %u-%u", unsigned(2 * i + 1), unsigned(2 * i + 2));
        // The last pair of an odd count has one channel only: the engine binds what the
        // entry says, and a second channel there does not exist.
        const uint32_t pairChannels = 2 * i + 1 == channels ? 1 : 2;
        PortSpec* port = newPortSpec(MM(), kTypeAudio, mode, i, pairChannels, label);
        port->setFirstChannel(2 * i);
        port->setEnabled(1);
        port->setDeviceName(String::create(MM(), name->getChars()));
        spec->addAudioSpec(isOutput, name, port);
        log("Disp: new audio PortSpec, device: %s mode: %d c: %d enabled: %d\n", name->getChars(), int(mode),
            int(2 * i), int(port->isEnabled()));
    }
}

} // namespace ostrel_model
