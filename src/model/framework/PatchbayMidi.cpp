// MIDI from devices: which of the patchbay's ports read which endpoint, and the per-cycle
// hand-out of each incoming event to every one of them.

#include "model/framework/Patchbay.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Long.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/Port.h"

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

void Patchbay::queueMidiMessage(ostrel_event::MidiEvent* event, uint32_t refNum, uint64_t /*time*/,
                                RenderContext* renderContext)
{
    if (!event)
        return;
    ArrayList* readers = getMidiDirectPorts(refNum);
    const uint32_t n = readers ? readers->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(readers->get(i));
        if (!port) {
            logError("Patchbay.queueMidiMessage, no matching port for midi refnum: %d", int(refNum));
            return;
        }
        MediaBuffer* buffer = port->getBuffer(renderContext);
        // Each reader gets a copy of its own: a chain links events through the event itself,
        // so one event cannot sit in two buffers. The clone comes from the event's pool; when
        // that pool is spent the reader misses this event.
        ostrel_event::MidiEvent* copy = buffer ? event->clone() : nullptr;
        if (copy)
            buffer->addMidiEvent(0, copy);
    }
}

} // namespace ostrel_model
