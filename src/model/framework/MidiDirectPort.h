#pragma once
// A patchbay port bound to MIDI devices. As an output of the patchbay (direction 1) it brings
// a MIDI source's events to the modules: the patchbay routes every event that arrives from
// its input endpoint into frame 0 of its buffer. As an input of the patchbay (direction 0) it
// carries what the modules send to a MIDI destination: after each cycle it hands the events
// of every control frame to its output endpoint, each frame stamped with its own host time
// (the cycle's host time plus the frame's control-frame ticks), and flushes.
//
// As an output of the patchbay it also keeps the cycle's synchronisation messages of its
// endpoint (clock, transport, song position, time code), which the MIDI events leave out, for
// a clock that follows the device; they are let go at the start of every cycle.
//
// Threads: engine domain. create, the endpoint setters and deInit belong to set-up (the
// engine's MIDI set-up changes); postRender runs on the render thread and allocates nothing,
// locks nothing and does no I/O.

#include "model/framework/MidiSyncMessage.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"

namespace ostrel_model {

class MidiEndpoint;
class MidiOutputEndpoint;

class MidiDirectPort : public Port, public MidiDirectSource {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdpt");
    static constexpr const char* kClassName = "MidiDirectPort";

    // Port's init without module; both endpoints empty. Autoreleased.
    static MidiDirectPort* create(ostrel_base::MemoryManager* mm, const PortKey& key, PortMeta* meta,
                                  PortPatchbay* patchbay, EngineContext* engineContext);
    // Quiet: anything but a MIDI direct port (null included) yields null.
    static MidiDirectPort* cast(Object* o)
    {
        return o && o->getTypeCode() == kTypeCode ? static_cast<MidiDirectPort*>(o) : nullptr;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    using Port::init;
    // Logs "MidiDirectPort::deInit, this: %p" and releases both endpoints.
    void deInit() override;
    // Port's, then both endpoints.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Logs the key's direction and the output endpoint, then Port's.
    void addConnection(Port* port) override;
    // An input of the patchbay sends this cycle's MIDI to its output endpoint; then Port's
    // cycle end (meters, recording).
    void postRender(RenderContext* renderContext) override;
    // What the endpoint's sendControlFrames does with the frames of `buffer` (its own chains or
    // the chains it gathers), read straight from the buffer: each control frame's events into
    // the frame's list at the frame's host time, then the flush.
    static void sendBufferFrames(MidiOutputEndpoint* endpoint, const RenderContext& context, const MediaBuffer* buffer);

    // Both retained; null clears.
    void setMidiOutputEndpoint(MidiOutputEndpoint* endpoint);
    MidiOutputEndpoint* getMidiOutputEndpoint() const { return outputEndpoint; }
    void setMidiInputEndpoint(MidiEndpoint* endpoint);
    MidiEndpoint* getMidiInputEndpoint() override { return inputEndpoint; }

    // --- the cycle's synchronisation messages (render thread) ---
    // More in one cycle are counted and dropped: a cycle of 2048 frames at 48 kHz holds about
    // ten clock ticks at 500 bpm and five time code quarter frames.
    static constexpr uint32_t kSyncCapacity = 64;
    void addSyncMessage(const MidiSyncMessage& message) override;
    uint32_t getSyncMessageCount() const { return syncCount; }
    const MidiSyncMessage* getSyncMessages() const { return syncMessages; }
    // Messages dropped for want of room, counted since the port was made.
    uint32_t getSyncDropped() const { return syncDropped; }
    // Lets go of the cycle's synchronisation messages, then Port's.
    void releaseMidiEvents(RenderContext* renderContext) override;

private:
    MidiOutputEndpoint* outputEndpoint = nullptr;
    MidiEndpoint* inputEndpoint = nullptr;
    uint32_t syncCount = 0;
    uint32_t syncDropped = 0;
    MidiSyncMessage syncMessages[kSyncCapacity];
};

} // namespace ostrel_model
