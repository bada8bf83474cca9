// The audio devices as the dispatcher keeps them: read once at start-up from the installed
// device lister (JACK, the ALSA PCMs, the null device), the default output and input chosen,
// and the current input and output taken from the preferences. Devices that go away later are
// the engine's business; these maps stay as read.

#include "engine/dispatcher/Dispatcher.h"

#include "base/HashMap.h"
#include "base/String.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/files/UserPrefs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/JackAudioDeviceLister.h"
#include "plat/midi/JackClient.h"
#include <algorithm>

#include <cstring>
#include <string>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;

namespace {

struct DeviceFacts {
    std::string name;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
};

uint32_t channelSum(AudioHardwareDevice& device, AudioDeviceSide side)
{
    uint32_t sum = 0;
    for (uint32_t channels : device.getStreamConfiguration(side))
        sum += channels;
    return sum;
}

// The name and channel counts of one device, or false when it cannot be read (gone since the
// listing, or its driver refused): such a device is left out.
bool readDevice(uint32_t deviceId, DeviceFacts* facts)
{
    try {
        std::unique_ptr<AudioHardwareDevice> device = ostrel_plat::AudioDeviceLister::openInstalled(deviceId);
        if (!device)
            return false;
        facts->name = device->getName();
        facts->inputs = channelSum(*device, AudioDeviceSide::kInput);
        facts->outputs = channelSum(*device, AudioDeviceSide::kOutput);
        return !facts->name.empty();
    } catch (const ostrel_plat::AudioHardwareError&) {
        return false;
    }
}

} // namespace

void Dispatcher::ReadAudioDevices()
{
    log("Dispatcher.ReadAudioDevices\n");
    defaultInputDevice = 0;
    defaultOutputDevice = 0;
    altDefaultOutputDevice = 0;
    ostrel_plat::AudioDeviceLister* lister = ostrel_plat::AudioDeviceLister::installed();
    const std::vector<uint32_t> ids = lister ? lister->getDeviceIds() : std::vector<uint32_t>{};
    // A JACK server that renders offline for another program is not listed, but it runs: it
    // stays the default device either way, which the engine joins once it plays in real time
    // again (the null device plays meanwhile).
    const bool jackRendersOffline = lister && ostrel_plat::JackClient::lastOpenFoundFreewheel() &&
                                    std::find(ids.begin(), ids.end(), ostrel_plat::JackAudioDevice::kDeviceId) == ids.end();
    log("*** disp: numAllAudioDevices: %d\n", int(ids.size()));
    for (uint32_t id : ids) {
        DeviceFacts facts;
        if (id > kHighestAudioDeviceId || !readDevice(id, &facts))
            continue;
        log(".. checking: dev id: %u name: |%s|\n", id, facts.name.c_str());
        String* name = String::create(MM(), facts.name.c_str());
        const uint32_t hasInputs = facts.inputs != 0 ? 1 : 0;
        if (hasInputs) {
            log(".. add IN: dev id: %d hasInputs: %d hasOutputs: %d\n", int(id), 1, 0);
            audioInputs->set(name, AudioDeviceInfo::create(MM(), id, name, 1, 0));
            // JACK's capture ports are where a JACK user routes what the application should
            // hear, so they are the input unless a preference names another device. A sound
            // card's own capture device is never taken without being chosen.
            if (id == ostrel_plat::JackAudioDevice::kDeviceId) {
                defaultInputDevice = id;
                log("Disp.setDEFAULTAudioInputDeviceId: %d name: %s\n", int(id), facts.name.c_str());
            }
        }
        if (facts.outputs == 0 || strstr(facts.name.c_str(), "AirPlay"))
            continue;
        if (altDefaultOutputDevice == 0) {
            altDefaultOutputDevice = id;
            log("Disp.setALTDefaultAudioOutputDeviceId: %d name: %s\n", int(id), facts.name.c_str());
        }
        if (defaultOutputDevice == 0 && (facts.name == "Built-in Output" || facts.name == "MacBook Pro Speakers")) {
            defaultOutputDevice = id;
            log("Disp.setDEFAULTAudioOutputDeviceId: %d name: %s\n", int(id), facts.name.c_str());
        }
        AudioDeviceInfo* info = AudioDeviceInfo::create(MM(), id, name, hasInputs, 1);
        log(".. add OUT: dev id: %d hasInputs: %d hasOutputs: %d devInfo: %p\n", int(id), int(hasInputs), 1,
            static_cast<void*>(info));
        audioOutputs->set(name, info);
    }
    if (jackRendersOffline) {
        defaultInputDevice = ostrel_plat::JackAudioDevice::kDeviceId;
        defaultOutputDevice = ostrel_plat::JackAudioDevice::kDeviceId;
        log("Disp, the JACK server renders offline: it stays the default device\n");
    }
    if (defaultOutputDevice == 0 && altDefaultOutputDevice != 0) {
        defaultOutputDevice = altDefaultOutputDevice;
        log("Disp.setDEFAULTAudioOutputDeviceId TO ALT default: %d\n", int(defaultOutputDevice));
    }
}

namespace {

// The device of that name in `map` when it has the side asked for; 0 otherwise.
uint32_t deviceIdByName(HashMap* map, String* name, bool wantOutputs)
{
    AudioDeviceInfo* info = map ? AudioDeviceInfo::cast(map->get(name)) : nullptr;
    if (!info)
        return 0;
    const bool hasSide = wantOutputs ? info->getHasOutputs() != 0 : info->getHasInputs() != 0;
    return hasSide ? info->getDeviceId() : 0;
}

bool isSet(String* pref) { return pref && pref->getChars() && pref->getChars()[0] != 0; }

} // namespace

void Dispatcher::setAudioIODeviceIds()
{
    log("***Dispatch.setAudioIODeviceIds\n");
    log("..INPUT\n");
    UserPrefs* prefs = getUserPrefs();
    String* inputPref = prefs ? prefs->getAudioInputDevice() : nullptr;
    currentInputDevice = defaultInputDevice;
    if (!inputPref) {
        log(".. no pref set, use default\n");
    } else if (uint32_t id = isSet(inputPref) ? deviceIdByName(audioInputs, inputPref, false) : 0) {
        currentInputDevice = id;
        log("found devId %d by name\n", int(id));
    } else {
        log(".. no devId for pref name, use default: %d\n", int(defaultInputDevice));
    }

    log("..OUTPUT\n");
    String* outputPref = prefs ? prefs->getAudioOutputDevice() : nullptr;
    currentOutputDevice = defaultOutputDevice;
    if (!outputPref) {
        log(".. no pref set, use default / built-in audio: %d\n", int(defaultOutputDevice));
    } else if (isSet(outputPref)) {
        log(".. output device pref set: |%s|\n", outputPref->getChars());
        log(".. devInfo: %p\n", static_cast<void*>(audioOutputs ? audioOutputs->get(outputPref) : nullptr));
        if (uint32_t id = deviceIdByName(audioOutputs, outputPref, true)) {
            currentOutputDevice = id;
            log(".. found devId: %d for name: %s\n", int(id), outputPref->getChars());
        }
    }
    log("***Dispatch.setAudioIODeviceIds DONE\n");
}

} // namespace ostrel_model
