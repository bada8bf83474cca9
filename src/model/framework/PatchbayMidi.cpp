// MIDI from devices: which of the patchbay's ports read which endpoint, and the per-cycle
// hand-out of each incoming event to every one of them.

#include "model/framework/Patchbay.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Long.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/Port.h"
#include "model/framework/PortRefObject.h"
#include "base/String.h"
#include "plat/UserDefaults.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Long;

void Patchbay::setMidiInputEndpointMap(HashMap* map) { ostrel_base::assignRetained(midiInputEndpointMap, map); }

void Patchbay::setMidiOutputEndpointMap(HashMap* map) { ostrel_base::assignRetained(midiOutputEndpointMap, map); }

void Patchbay::buildMidiDirectPortMap()
{
    if (!midiDirectPortMap)
        return;
    midiDirectPortMap->releaseAll();
    // The device inputs are this patchbay's MIDI outputs: they bring the device's MIDI in.
    ArrayList* list = slotList(Port::kTypeMidi, Port::kDirOutput);
    const uint32_t n = list ? list->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(list->get(i));
        auto* source = dynamic_cast<MidiDirectSource*>(port);
        MidiEndpoint* endpoint = source ? source->getMidiInputEndpoint() : nullptr;
        if (!endpoint)
            continue;
        ArrayList* readers = getMidiDirectPorts(endpoint->getEndpointRef());
        if (!readers) {
            readers = ArrayList::create(homeManager(), 0, kMidiListCapacity);
            Long* key = Long::create(homeManager(), 0, endpoint->getEndpointRef());
            if (!readers || !key) {
                if (readers)
                    readers->release();
                if (key)
                    key->release();
                continue;
            }
            midiDirectPortMap->set(key, readers);
            key->release();
            readers->release();
        }
        readers->add(port);
    }
}

ArrayList* Patchbay::getMidiDirectPorts(uint32_t refNum)
{
    if (!midiDirectPortMap || !lookupKey)
        return nullptr;
    lookupKey->setValue(refNum);
    return static_cast<ArrayList*>(midiDirectPortMap->get(lookupKey));
}

void Patchbay::queueMidiMessage(ostrel_event::MidiEvent* event, uint32_t refNum, uint32_t frame,
                                RenderContext* renderContext)
{
    if (!event)
        return;
    ArrayList* readers = getMidiDirectPorts(refNum);
    const uint32_t n = readers ? readers->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(readers->get(i));
        if (!port) {
            logError("Patchbay.queueMidiMessage, no matching port for midi refnum: %d\n", int(refNum));
            return;
        }
        MediaBuffer* buffer = port->getBuffer(renderContext);
        // Each reader gets a copy of its own: a chain links events through the event itself,
        // so one event cannot sit in two buffers. The clone comes from the event's pool; when
        // that pool is spent the reader misses this event.
        ostrel_event::MidiEvent* copy = buffer ? event->clone() : nullptr;
        if (copy)
            buffer->addMidiEvent(frame, copy);
    }
}

void Patchbay::queueMidiMessage(ostrel_event::FreshMidiEvent event, ArrayList* readers, uint32_t refNum,
                                uint32_t frame, RenderContext* renderContext)
{
    if (!event)
        return;
    const uint32_t n = readers ? readers->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(readers->get(i));
        if (!port) {
            logError("Patchbay.queueMidiMessage, no matching port for midi refnum: %d\n", int(refNum));
            return;
        }
        MediaBuffer* buffer = port->getBuffer(renderContext);
        if (!buffer)
            continue;
        // A chain links events through the event itself, so one event cannot sit in two
        // buffers: every reader before the last takes a copy from the event's pool (and misses
        // the event when that pool is spent), the last takes the event.
        if (i + 1 < n)
            buffer->addMidiEvent(frame, ostrel_event::MidiEvent::makeCopy(event.get(), event->MM()));
        else
            buffer->addMidiEvent(frame, static_cast<ostrel_event::FreshMidiEvent&&>(event));
    }
}

void Patchbay::queueMidiSync(const MidiSyncMessage& message, uint32_t refNum)
{
    ArrayList* readers = getMidiDirectPorts(refNum);
    const uint32_t n = readers ? readers->size() : 0;
    for (uint32_t i = 0; i < n; ++i)
        if (auto* source = dynamic_cast<MidiDirectSource*>(static_cast<Port*>(readers->get(i))))
            source->addSyncMessage(message);
}

// --- device changes ---

void Patchbay::setProperty(uint32_t propertyId, Object* value, Object* key)
{
    if (propertyId == kPropSetupDeviceName)
        return; // the set-up's own business: it takes effect at the next start
    if (propertyId != kPropMidiDeviceName) {
        Object::setProperty(propertyId, value);
        return;
    }
    auto* ref = key && key->getTypeCode() == ostrel_base::PortRefObject::kTypeCode
                    ? static_cast<ostrel_base::PortRefObject*>(key)
                    : nullptr;
    if (!ref) {
        logError("Patchbay.setProperty, %d without a port key\n", int(propertyId));
        return;
    }
    auto* name = dynamic_cast<ostrel_base::String*>(value);
    if (value && !name) {
        logError("Patchbay.setProperty, %d: the device name is not a String\n", int(propertyId));
        return;
    }
    // The key names the device side: a device input (0) is read through this patchbay's
    // outputs, a device output (1) is fed through its inputs.
    const PortKey k = ref->getPortKey();
    const uint32_t direction = k.direction == Port::kDirInput ? Port::kDirOutput : Port::kDirInput;
    if (!slotList(k.type, direction)) {
        getPort(k.type, direction, k.index); // logs the missing list
        return;
    }
    updateMidiDirectPortDeviceName(getPort(k.type, direction, k.index), name);
}

int32_t Patchbay::staggerSetting() const
{
    const ostrel_plat::UserDefaults& defaults = userDefaults ? *userDefaults : ostrel_plat::UserDefaults::standard();
    return defaults.getInt("StaggerMidi", 0);
}

void Patchbay::updateMidiDirectPortDeviceName(Port* port, ostrel_base::String* deviceName)
{
    MidiDirectPort* direct = MidiDirectPort::cast(port);
    if (!direct)
        return;
    const bool readsDevice = direct->getPortKey().direction == Port::kDirOutput;
    if (!deviceName) {
        if (readsDevice) {
            direct->setMidiInputEndpoint(nullptr);
            buildMidiDirectPortMap();
        } else {
            direct->setMidiOutputEndpoint(nullptr);
        }
        return;
    }
    log("Patchbay.updateMidiDirectPortDeviceName, dev: %s, MDP: %p\n", deviceName->getChars(),
        static_cast<void*>(direct));
    HashMap* map = readsDevice ? midiInputEndpointMap : midiOutputEndpointMap;
    Object* found = map ? map->get(deviceName) : nullptr;
    MidiEndpoint* endpoint = dynamic_cast<MidiEndpoint*>(found);
    MidiOutputEndpoint* output = dynamic_cast<MidiOutputEndpoint*>(found);
    if (readsDevice ? !endpoint : !output) {
        log("Patchbay.updateMidiDirectPortDeviceName, dev: %s, no endpoint found!\n", deviceName->getChars());
        return;
    }
    if (readsDevice) {
        log(".. set input endpoint: %p\n", static_cast<void*>(endpoint));
        direct->setMidiInputEndpoint(endpoint);
        buildMidiDirectPortMap();
    } else {
        direct->setMidiOutputEndpoint(output);
        output->setStagger(staggerSetting());
    }
}

} // namespace ostrel_model
