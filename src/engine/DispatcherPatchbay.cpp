// The master patchbay set-up the dispatcher keeps: bringing it up to date when MIDI devices
// come, the two mix buses, the channel pairs of the current audio devices, and writing it to
// "MidiDeviceMap.zmo".
//
// Ports are only ever added: a device that goes away keeps its port spec and its index, so
// sessions wired to it find it again when it comes back.
//
// Threads: the dispatcher's thread (the main thread during start-up).

#include "engine/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/device/AudioDeviceInfo.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/framework/PortSpec.h"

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
// Also the mark by which updateMasterPatchbaySpec recognises a set-up that already has its mix
// buses. With another value here, a spec holding the old index would be given a second pair of
// mixes.
constexpr uint32_t kMainMixIndex = 200;
constexpr uint32_t kAltMixIndex = 201;
constexpr uint32_t kMixSubType = 7;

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

// The first device of `devices` (AudioDeviceInfo by name) with this id, or null.
AudioDeviceInfo* deviceWithId(HashMap* devices, uint32_t deviceId)
{
    if (!devices)
        return nullptr;
    for (HashMapEntry& e : *devices) {
        // Entries of another type are passed over, and the id is compared in every entry because
        // the map's keys are names.
        auto* info = dynamic_cast<AudioDeviceInfo*>(e.value);
        if (info && info->getDeviceId() == deviceId)
            return info;
    }
    return nullptr;
}

} // namespace

void Dispatcher::setMasterPatchbaySpec(PatchbaySpec* spec) { ostrel_base::assignRetained(masterPatchbaySpec, spec); }

// Adds a port for each endpoint whose key matches no device name already in the list of this
// direction. The endpoint map must be keyed by the same name that addMidiPortSpec stores as the
// device name, or a device would be added again at every update.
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
    // New ports carry on from the end of the list: with three ports present, two new devices get
    // the indexes 3 and 4. The number moves on only when a port is added, so known devices leave
    // no gaps.
    uint32_t next = list->size();
    for (HashMapEntry& e : *endpoints) {
        MidiEndpoint* endpoint = MidiEndpoint::cast(e.value);
        if (endpoint && !known->get(e.key))
            addMidiPortSpec(spec, endpoint, kTypeMidi, direction, next++);
    }
}

// Brings `spec` up to date in place and returns 1, or 0 for a null spec. Writing it to disk is a
// separate call, writeMasterPatchbaySpec.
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
    // The main mix stands for both buses, since addMixPortSpecs adds them together. A missing bus
    // list also ends up here, with no main mix found.
    if (!hasMainMix)
        addMixPortSpecs(spec);
    return 1;
}

bool Dispatcher::writeMasterPatchbaySpec(PatchbaySpec* spec)
{
    log("Dispatcher.writeMasterPatchbaySpec\n");
    // The namespace must be spelled out: inside the class the bare name finds this one-argument
    // member and hides the free function.
    return ostrel_model::writeMasterPatchbaySpec(MM(), spec, kPatchbaySetupDispatcherVersion);
}

void Dispatcher::addMidiPortSpec(PatchbaySpec* spec, MidiEndpoint* endpoint, uint32_t type, uint32_t direction,
                                 uint32_t index)
{
    if (!spec || !endpoint)
        return;
    const char* name = endpoint->getNameCStr() ? endpoint->getNameCStr() : "";
    PortSpec* port = newPortSpec(MM(), type, direction, index, 1, name);
    port->setEndpointRefNum(uint32_t(endpoint->getUniqueId()));
    port->setDeviceName(String::create(MM(), name));
    spec->addPortSpec(port);
    log("Dispatcher.addMidiPortSpec, device: %s mode: %d index: %d\n", name, int(direction), int(index));
}

// Appends without looking for existing mixes, so the caller has to check first or the buses are
// doubled.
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
        // createDefaultAudioIOPortSpecs works out the name by the same rule. The two must agree,
        // or the list cleared here would not be the one refilled there.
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
    // Without a device two channels are assumed, which gives the "Unknown" device a single stereo
    // pair.
    const uint32_t channels = device ? device->countAudioDeviceChannels(isOutput ? 1 : 0) : 2;
    log("Dispatcher.createDefaultAudioIOPortSpecs, mode: %d, devName: %s numCh: %d\n", int(mode), name->getChars(),
        int(channels));
    // The pair count below is unsigned: for 0 channels, 0 - 1 wraps round and the loop would run
    // 2147483648 times.
    if (channels == 0)
        return;
    // Rounds up to whole pairs: 2 channels give 1 / 2 + 1 = 1 pair, 5 channels give 4 / 2 + 1 = 3
    // pairs, labelled 1-2, 3-4 and 5-6.
    for (uint32_t i = 0; i < (channels - 1) / 2 + 1; ++i) {
        char label[32];
        snprintf(label, sizeof label, isOutput ? "Out %u-%u" : "In %u-%u", unsigned(2 * i + 1), unsigned(2 * i + 2));
        PortSpec* port = newPortSpec(MM(), kTypeAudio, mode, i, 2, label);
        // Counted from zero, while the label counts from one: the second pair (i = 1) reads "3-4"
        // and starts at channel 2.
        port->setFirstChannel(2 * i);
        port->setEnabled(1);
        port->setDeviceName(String::create(MM(), name->getChars()));
        spec->addAudioSpec(isOutput, name, port);
        log("Disp: new audio PortSpec, device: %s mode: %d c: %d enabled: %d\n", name->getChars(), int(mode),
            int(2 * i), int(port->isEnabled()));
    }
}

} // namespace ostrel_model
