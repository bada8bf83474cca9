#pragma once
// The MIDI sources and destinations the system knows, and the buffered sender of a destination.
//
// A MidiEndpoint records one source (input) or destination (output) of the platform MIDI layer:
// its name, the label menus show, its direction, its unique id (stable across runs: stored
// device maps and patchbay set-ups refer to endpoints by it) and the platform's handles. The
// dispatcher builds them when it reads the MIDI environment and keeps them in maps by name;
// the engine and the master patchbay set-up work on clones.
//
// A MidiOutputEndpoint is a destination that can send. During a render cycle the MIDI bytes
// of each control frame are gathered in a packet list of their own (index = the frame), every
// packet stamped with the host time it must leave at; after the cycle one flush hands every
// packet to the endpoint's platform output port and empties the lists in place.
//
// Threads: an endpoint is used only on the thread of the domain holding it: the engine's
// copies on the render thread, the dispatcher's on its own thread. On the render thread
// nothing here allocates from the general heap, locks or does I/O: the packet lists come from
// the engine's memory manager (once per list index, then reused), and failures are log lines
// through the domain. initBuffers, clone and the stream operations belong to set-up.

#include "base/Object.h"
#include "model/device/MidiInputQueue.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_plat {
class MidiOutputPort;
}

namespace ostrel_model {

class RenderContext;

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

class MidiEndpoint : public ostrel_base::Allocator {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mide");
    static constexpr const char* kClassName = "MidiEndpoint";

    // Directions.
    static constexpr uint32_t kDirInput = 1;  // a source: MIDI comes in from it
    static constexpr uint32_t kDirOutput = 2; // a destination: MIDI goes out to it

    // This level's segment: header, name and label references, direction, unique id, port
    // number, virtual, IAC, ReWire.
    static constexpr uint32_t kSegmentSize = 8 + 8 * 4;

    // Names containing this are the inter-application bus.
    static constexpr const char* kIacMark = "IAC";

    // A new endpoint with every field cleared, autoreleased.
    static MidiEndpoint* create(MemoryManager* mm);
    // Accepts a MidiEndpoint or a MidiOutputEndpoint, and null quietly; anything else prints
    // "MidiEndpoint: illegal cast!" and yields null.
    static MidiEndpoint* cast(Object* o);

    // --- endpoint operations ---
    // Clears every field; a string still held is released first.
    virtual void initSelf();
    // Nothing for a plain endpoint: only destinations that send need buffers.
    virtual void initBuffers();

    // Describes the platform port `fullPortName` ("client:port"), shown as `name`: name and
    // label become `name`, the direction is set, the unique id is the stable id of the full
    // port name and the IAC flag tells whether the name contains "IAC".
    void setupForPort(String* name, const char* fullPortName, uint32_t direction);

    // --- fields. The string setters retain the new string and release the old one. ---
    String* getName() const { return name; }
    void setName(String* s);
    // The name's text, or null without a name.
    const char* getNameCStr() const;
    String* getLabel() const { return label; }
    void setLabel(String* s);
    uint32_t getDirection() const { return direction; }
    void setDirection(uint32_t v) { direction = v; }
    bool isInput() const { return direction == kDirInput; }
    bool isOutput() const { return direction == kDirOutput; }
    int32_t getUniqueId() const { return uniqueId; }
    void setUniqueId(int32_t v) { uniqueId = v; }
    int32_t getPortNumber() const { return portNumber; }
    void setPortNumber(int32_t v) { portNumber = v; }
    // The platform MIDI layer's handle of the source or destination; 0 when there is none.
    uint32_t getEndpointRef() const { return endpointRef; }
    void setEndpointRef(uint32_t v) { endpointRef = v; }
    // The platform port the endpoint sends through; null when it cannot send. Not owned: the
    // MIDI back-end keeps its ports for as long as its client lives.
    ostrel_plat::MidiOutputPort* getOutputPort() const { return outputPort; }
    void setOutputPort(ostrel_plat::MidiOutputPort* port) { outputPort = port; }
    uint32_t getVirtual() const { return virtualEndpoint; }
    void setVirtual(uint32_t v) { virtualEndpoint = v; }
    uint32_t getReWire() const { return reWire; }
    void setReWire(uint32_t v) { reWire = v; }
    uint32_t getIac() const { return iac; }
    void setIac(uint32_t v) { iac = v; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Logs "MidiEndpoint.deInit, this: %p" and releases both strings.
    void deInit() override;
    // Visits the endpoint and both strings.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Both strings follow the endpoint into the new domain.
    void setDomain(Object* domain) override;
    // A new endpoint with clones of both strings and every number copied.
    MidiEndpoint* clone() override;
    MidiEndpoint* cloneWithMemoryManager(MemoryManager* mm) override;
    // "MidiEndpoint[]".
    void print() override;

    // Stream form: after the Allocator's segment one segment of kSegmentSize: name and label
    // references, direction, unique id, port number, virtual, IAC, ReWire. A shorter segment
    // of an older writer leaves the missing fields 0 (null for the strings). The platform
    // handles are not stored.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Allocator::streamSize() + MidiEndpoint::localStreamSize(); }
    uint32_t totalStreamSize() override;

protected:
    // Copies every field but the strings; the strings as clones made from `mm`.
    void copyInto(MidiEndpoint* copy, MemoryManager* mm) const;

    String* name = nullptr;
    String* label = nullptr;
    uint32_t direction = 0;
    int32_t uniqueId = 0;
    int32_t portNumber = 0;
    uint32_t endpointRef = 0;
    ostrel_plat::MidiOutputPort* outputPort = nullptr;
    uint32_t virtualEndpoint = 0;
    uint32_t reWire = 0;
    uint32_t iac = 0;
};

// The MIDI a port's media buffer holds for the current cycle: one chain of events per control
// frame. The MIDI media buffers of the module framework answer this.
// Threads: asked on the render thread, after the cycle's modules rendered; must not allocate.
class MidiEventFrames {
public:
    virtual ~MidiEventFrames() = default;
    // The first event of control frame `frame`'s chain (linked through MidiEvent::getNext),
    // or null when the frame holds none.
    virtual ostrel_event::MidiEvent* getFrameEvents(uint32_t frame) = 0;
    // A frame may read as several chains one after the other (a summing port's buffer gathers
    // those of its sources): how many, and the first event of each.
    virtual uint32_t getFrameChainCount() { return 1; }
    virtual ostrel_event::MidiEvent* getFrameChain(uint32_t frame, uint32_t chain)
    {
        return chain == 0 ? getFrameEvents(frame) : nullptr;
    }
};

class MidiOutputEndpoint : public MidiEndpoint {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mido");
    static constexpr const char* kClassName = "MidiOutputEndpoint";

    // Packet lists, indexed by control frame.
    static constexpr uint32_t kMaxPacketLists = 512;
    // Bytes of one packet list, its packet count included.
    static constexpr uint32_t kPacketListSize = 2048;
    // Bytes of the buffer one event is rendered into.
    static constexpr uint32_t kScratchSize = 2048;
    // The longest message an empty list can take.
    static constexpr uint32_t kLargestMessage = kPacketListSize - 4 - 10;
    // This level's segment is empty: the sending state is never stored.
    static constexpr uint32_t kSegmentSize = 8;

    // A new endpoint without buffers, autoreleased.
    static MidiOutputEndpoint* create(MemoryManager* mm);
    static MidiOutputEndpoint* cast(Object* o) { return ostrel_base::objectCast<MidiOutputEndpoint>(o); }

    // Logs "MidiOutputEndpoint.initSelf, this: %p" and clears every field; buffers still held
    // go back to their manager first.
    void initSelf() override;
    // Takes the memory manager of the calling domain (the engine) as the buffer manager and
    // allocates the scratch buffer from it; logs "MidiOutputEndpoint.initBuffers, this: %p
    // buff: %p". Buffers set up earlier are kept.
    void initBuffers() override;
    bool hasBuffers() const { return scratch != nullptr; }

    // The packet list of `index` and its current packet, the list made on first use. False,
    // with both null, when the index is 512 or more or no list can be made (both logged).
    bool getMidiPacket(uint32_t index, uint8_t** packetList, uint8_t** currentPacket);
    // Adds one packet of `count` bytes stamped `hostTime` to list `index`, after every packet
    // stamped at or before that time (a list stays in time order). False (logged)
    // when nothing was added; once a list was too full for a packet, every later add to it
    // fails until the next flush, so what goes out never skips a message in the middle.
    bool addMidiMsg(uint32_t index, uint64_t hostTime, uint32_t count, const uint8_t* bytes);
    // Renders each event of the chain from `first` in order (its MIDI byte form, clamped data
    // bytes) and appends the bytes to list `index`. Nothing without events or without buffers.
    void addMidiEvents(ostrel_event::MidiEvent* first, uint32_t index, uint64_t hostTime);
    // addMidiEvents for each of `count` chains in turn, all at one index and time (a control
    // frame's chains from several sources): the same packets, but a run of note chains is
    // appended with the list opened once rather than once a chain.
    void addMidiChains(ostrel_event::MidiEvent* const* heads, uint32_t count, uint32_t index, uint64_t hostTime);
    // Sends every packet of every non-empty list through the output port, list by list, and
    // empties the lists again (they stay for the next cycle). Nothing without an output port.
    void flush();
    // After a render cycle: the events of each control frame f of `context` go into list f,
    // stamped with that frame's own host time (the cycle's host time + f control frames),
    // then everything is flushed. Frames past the last list share the last list: each
    // packet keeps its own time stamp, so the grouping does not change what is sent.
    void sendControlFrames(const RenderContext& context, MidiEventFrames* frames);

    // One more than the highest list index used since the lists were made.
    uint32_t getListsInUse() const { return listsInUse; }
    uint32_t getDroppedMessages() const { return droppedMessages; }
    // Events on a channel past 15 dropped since the endpoint was made: no status byte holds
    // such a channel.
    uint64_t getWideChannelDrops() const { return wideChannelDrops; }
    // Messages refused because their packet list was full, over every flush so far.
    uint64_t getFullListDrops() const { return totalFullListDrops + fullListDrops; }
    // The packets list `index` holds now (an empty view when the list was never made).
    MidiPacketListView getPacketListView(uint32_t index) const;
    uint8_t* getScratch() const { return scratch; }
    // The user's "StaggerMidi" setting, handed over when a patchbay port starts sending here.
    // Kept for the sender; neither streamed nor cloned.
    void setStagger(int32_t v) { stagger = v; }
    int32_t getStagger() const { return stagger; }
    MemoryManager* getBufferMemoryManager() const { return bufferMemoryManager; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Gives the buffers back, then what the endpoint level holds.
    void deInit() override;
    // A new output endpoint with the endpoint fields copied (strings cloned) and no buffers.
    MidiOutputEndpoint* clone() override;
    MidiOutputEndpoint* cloneWithMemoryManager(MemoryManager* mm) override;
    // "MidiOutputEndpoint[]".
    void print() override;

    // Stream form: the endpoint's segments, then one empty segment.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return MidiEndpoint::streamSize() + MidiOutputEndpoint::localStreamSize(); }

private:
    // A block of kPacketListSize bytes from the buffer manager; null (logged) when it has none.
    uint8_t* takeBlock();
    void giveBack(uint8_t* block);
    void freeBuffers();
    // The run of notes from `event` appended straight into list `index` (see the .cpp);
    // `slow` and `steps` carry the chain's loop check.
    ostrel_event::MidiEvent* appendNotes(ostrel_event::MidiEvent* event, uint32_t index, uint64_t hostTime,
                                         ostrel_event::MidiEvent*& slow, uint32_t& steps);
    ostrel_event::MidiEvent* dropNotes(ostrel_event::MidiEvent* event, ostrel_event::MidiEvent*& slow, uint32_t& steps);
    // addMidiEvents' work on a chain from `event`, where appendNotes stopped (not null), with
    // the chain's loop check as it stands.
    void finishChain(ostrel_event::MidiEvent* event, uint32_t index, uint64_t hostTime, ostrel_event::MidiEvent* slow,
                     uint32_t steps);
    // addMidiChains' run: chains from heads[0] appended as notes into the open list `index`
    // while they are notes that fit; returns how many chains it finished. A chain it stopped
    // in is handed to finishChain (and counted) after the list's state is stored back.
    uint32_t appendNoteChains(ostrel_event::MidiEvent* const* heads, uint32_t count, uint32_t index,
                              uint64_t hostTime);

    uint32_t listsInUse = 0;
    // Messages too long for any packet list, dropped since the endpoint was made.
    uint32_t droppedMessages = 0;
    uint64_t wideChannelDrops = 0;
    // Messages a full list refused since the last flush (which reports them in one line), the
    // list that filled first, and the drops of the flushes before.
    uint32_t fullListDrops = 0;
    uint32_t fullListIndex = 0;
    uint64_t totalFullListDrops = 0;
    uint8_t* packetLists[kMaxPacketLists] = {};
    uint8_t* currentPackets[kMaxPacketLists] = {};
    uint8_t* scratch = nullptr;
    MemoryManager* bufferMemoryManager = nullptr;
    int32_t stagger = 0;
};

static_assert(MidiOutputEndpoint::kScratchSize == MidiOutputEndpoint::kPacketListSize,
              "the scratch buffer and the lists share one block size");

} // namespace ostrel_model
