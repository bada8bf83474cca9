#pragma once
// The block of frames of one media type that flows through a render cycle: the buffer behind
// every port, the patchbay's zero buffers and every DSP node's output. Frames are fixed-size
// elements in one flat block; in a MIDI buffer each element is the head of a chain of the
// MidiEvents of that control frame (linked through MidiEvent::next, each event held by the
// slot or by the event before it).
//
// A buffer keeps what was allocated (the capacity) apart from the frames of the current view
// (frame count, view pointer), so a module that renders a cycle in slices points the same
// buffer at each slice in turn; and a write position, so several cycles can be appended into
// one larger buffer (recording).
//
// Threads: engine domain only: the engine's render thread, or the thread that builds a graph
// while the engine holds its model lock. Windows, clears and copies never allocate or lock;
// memory is taken once, at creation, from the creating domain's memory manager. The MIDI copy
// clones events, which come from the engine domain's pools.
//
// A MIDI buffer can also gather: a summing input's buffer then holds no events of its own but
// the buffers it sums, and each frame reads as their chains one after the other (the first
// source's events of the frame, then the second's, ...). Events live one cycle in the buffers
// that made them, so summing need not copy them. Readers walk a frame with MidiFrameCursor,
// which reads both forms; getFirstEvent answers only the buffer's own chain.

#include "base/Object.h"
#include "event/MidiEvent.h"

#include <cstdint>

namespace ostrel_model {

class EngineContext;
class MediaBufferAudio;
struct AudioBufferList;
class RenderContext;

class MediaBuffer : public ostrel_base::Allocator {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdbf");
    static constexpr const char* kClassName = "MediaBuffer";

    // Media types whose frames the buffer itself interprets.
    static constexpr uint32_t kMediaCv = 0;
    static constexpr uint32_t kMediaMidi = 1;
    static constexpr uint32_t kMediaAudio = 2;
    // A MIDI frame is one event-chain pointer.
    static constexpr uint32_t kMidiSlotSize = 8;
    // Six words after the segment header: reserved, type, element size, capacity, frame
    // count, write position.
    static constexpr uint32_t kFixedSegmentSize = 8 + 24;
    // The most bytes a buffer read from a stream may claim: a damaged record cannot demand a
    // huge block.
    static constexpr uint64_t kMaxStreamedDataBytes = 64u << 20;

    // A buffer of `capacity` frames of `elementSize` bytes, zeroed, from `mm` (the general
    // heap when null), autoreleased; frame count = capacity, view at the start. A MIDI
    // buffer always has 8-byte slots.
    static MediaBuffer* create(ostrel_base::MemoryManager* mm, uint32_t type, uint32_t elementSize, uint32_t capacity);
    // Accepts a MediaBuffer and each audio buffer class.
    static MediaBuffer* cast(Object* o);

    // Object init, then the buffer's fields. Without `allocate` data, view and the data's
    // memory manager stay null (the audio form keeps its samples elsewhere).
    void initBuffer(uint32_t autorelease, uint32_t type, uint32_t elementSize, uint32_t capacity, bool allocate);

    // --- accessors ---
    uint32_t getType() const { return mediaType; }
    uint32_t getElementSize() const { return elementSize; }
    uint32_t getCapacity() const { return capacity; }
    uint32_t getNumFrames() const { return numFrames; }
    uint32_t getReservedWord() const { return reservedWord; }
    // Sets the frame count only when `n` is below the capacity (the capacity itself is
    // refused too) and the frames still fit after the current window's start.
    void setNumFrames(uint32_t n);
    uint32_t getWritePosition() const { return writePosition; }
    void setWritePosition(uint32_t position) { writePosition = position; }
    // The whole block, and the first frame of the current view (null without data).
    void* getData() const { return data; }
    void* getView() const { return view; }
    // The view as floats; null for MIDI buffers and buffers without data.
    float* getSamples() const;
    uint32_t getViewOffset() const { return viewOffset; }

    // --- MIDI frames (type 1), counted from the view ---
    // The first event of `frame`'s chain; null when it has none or is outside the view. A
    // buffer that gathers one source (a module passing its input through) answers that
    // source's chain; one gathering more answers null: read those with MidiFrameCursor.
    ostrel_event::MidiEvent* getFirstEvent(uint32_t frame) const
    {
        if (!isMidi() || !view || frame >= viewFrames())
            return nullptr;
        if (gathering)
            return gatherCount == 1 && frame < gathered[0].frames ? gathered[0].source->getFirstEvent(frame) : nullptr;
        return reinterpret_cast<ostrel_event::MidiEvent* const*>(view)[frame];
    }
    // The chains frame `frame` reads as: one (the own chain) unless the buffer gathers, else
    // one per gathered source, in the order they were gathered.
    uint32_t getChainCount() const { return gathering ? gatherCount : 1; }
    // Chain `chain` of `frame` (see getChainCount); null when empty or out of range.
    ostrel_event::MidiEvent* getChain(uint32_t frame, uint32_t chain) const
    {
        if (!gathering)
            return chain == 0 ? getFirstEvent(frame) : nullptr;
        if (chain >= gatherCount || frame >= viewFrames() || frame >= gathered[chain].frames)
            return nullptr;
        return gathered[chain].source->getFirstEvent(frame);
    }

    // Calls fn(frame, head) with the first event of every chain getChain gives for frames 0 to
    // `frames` - 1, frame by frame and, within a frame, chain by chain: the walk a sender makes
    // every cycle, with what getChain checks per call worked out once per chain. Only the frames
    // that hold chains are visited (the first kHeldBits slots of a block are known by a mask).
    // `fn` must not add events to the buffers walked.
    template <class Fn>
    void forEachChainHead(uint32_t frames, Fn&& fn) const
    {
        if (!gathering) {
            const uint32_t n = frames < heldFrames() ? frames : heldFrames();
            ostrel_event::MidiEvent* const* slots = reinterpret_cast<ostrel_event::MidiEvent* const*>(view);
            uint32_t f = 0;
            if (viewOffset < kHeldBits) {
                const uint32_t covered = kHeldBits - viewOffset;
                for (uint64_t mask = (heldLow >> viewOffset) & framesBelow(n); mask; mask &= mask - 1) {
                    const uint32_t at = uint32_t(__builtin_ctzll(mask));
                    if (ostrel_event::MidiEvent* head = slots[at])
                        fn(at, head);
                }
                f = covered;
            }
            for (; f < n; ++f)
                if (ostrel_event::MidiEvent* head = slots[f])
                    fn(f, head);
            return;
        }
        constexpr uint32_t kChainsAtOnce = 64;
        if (gatherCount > kChainsAtOnce) {
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < gatherCount; ++c)
                    if (ostrel_event::MidiEvent* head = getChain(f, c))
                        fn(f, head);
            return;
        }
        // Only the sources that hold events this cycle are walked, in their order; below the
        // frame every source's mask covers, only the frames some source holds.
        ostrel_event::MidiEvent* const* slots[kChainsAtOnce];
        uint32_t limits[kChainsAtOnce];
        uint32_t walked = 0;
        uint32_t longest = 0;
        uint32_t covered = kHeldBits;
        uint64_t held = 0;
        const uint32_t own = viewFrames();
        for (uint32_t c = 0; c < gatherCount; ++c) {
            const MediaBuffer* source = gathered[c].source;
            uint32_t limit = own < gathered[c].frames ? own : gathered[c].frames;
            if (source->heldFrames() < limit)
                limit = source->heldFrames();
            if (limit == 0)
                continue;
            limits[walked] = limit;
            slots[walked++] = reinterpret_cast<ostrel_event::MidiEvent* const*>(source->view);
            if (limit > longest)
                longest = limit;
            const uint32_t offset = source->viewOffset;
            if (offset >= kHeldBits) {
                covered = 0;
            } else {
                if (kHeldBits - offset < covered)
                    covered = kHeldBits - offset;
                held |= (source->heldLow >> offset) & framesBelow(limit);
            }
        }
        const uint32_t n = frames < longest ? frames : longest;
        uint32_t f = 0;
        if (covered != 0) {
            for (uint64_t mask = held & framesBelow(n) & framesBelow(covered); mask; mask &= mask - 1) {
                const uint32_t at = uint32_t(__builtin_ctzll(mask));
                for (uint32_t c = 0; c < walked; ++c)
                    if (at < limits[c])
                        if (ostrel_event::MidiEvent* head = slots[c][at])
                            fn(at, head);
            }
            f = covered;
        }
        for (; f < n; ++f)
            for (uint32_t c = 0; c < walked; ++c)
                if (f < limits[c])
                    if (ostrel_event::MidiEvent* head = slots[c][f])
                        fn(f, head);
    }

    // --- gathering (MIDI) ---
    // Room for `sources` gathered buffers; allocates, so it runs where connections are made,
    // never in the cycle. False (room unchanged) when the memory is not there.
    bool reserveGather(uint32_t sources);
    uint32_t getGatherCapacity() const { return gatherCapacity; }
    // Releases the own chains and starts gathering with no source.
    void beginGather();
    // Gathers `source`'s frames up to `frames` (and this buffer's view). A gathering source
    // is taken as its own sources, so every chain read is a real chain. False, with nothing
    // gathered from `source`, when the room reserved is used up or `source` is this buffer.
    // Inline for a source that holds its own chains, as a summing port's sources do every cycle.
    bool gather(MediaBuffer* source, uint32_t frames)
    {
        if (gathering && source && source != this && !source->gathering && gatherCount < gatherCapacity) {
            gathered[gatherCount++] = Gathered{source, frames};
            return true;
        }
        return gatherSources(source, frames);
    }
    // Forgets the gathered sources; the buffer reads as empty frames of its own again.
    void endGather();
    // Reads as `source`'s first `frames` frames until the next release, without copying an
    // event: the output of a module that passes its input on unchanged. Taken only by a buffer
    // that holds no chain, gathers nothing yet and has room for one source, from a source that
    // reads as one chain a frame; false, with nothing changed, otherwise (the caller copies).
    bool passChainsOf(MediaBuffer* source, uint32_t frames);
    bool isGathering() const { return gathering; }
    // A MIDI buffer with no chain in its block and no gathered sum: its release has nothing to
    // let go but the write position (see releaseMidiEvents).
    bool holdsNoChains() const { return mediaType == kMediaMidi && usedEnd == 0 && !gathering && data; }
    // Appends `event` (retained) at the end of the chain of `frame`, so a frame's events keep
    // the order they were added in. Null is ignored. Only an unlinked event is taken: one
    // already in that frame's chain is refused with the double-add line, one with a successor
    // or in any other frame chain (of this buffer or another) with the already-linked line
    // (linking it again would merge two chains or close a loop). Frames outside the view and
    // buffers that are not MIDI are refused too. True when the event was added. Allocates
    // nothing; the same cost however many events the frame holds (only a refusal walks the
    // frame's chain).
    bool addMidiEvent(uint32_t frame, ostrel_event::MidiEvent* event);
    // The same for a new event: the chain takes over the reference `event` holds (no retain,
    // and the event is in no autorelease pool). Refused, the event is released.
    // Inline: modules hand events over this way every cycle.
    bool addMidiEvent(uint32_t frame, ostrel_event::FreshMidiEvent&& event)
    {
        if (!event)
            return false;
        // A fresh event is in no chain: only the frame can refuse it.
        if (!isMidi() || !view || frame >= viewFrames()) {
            ostrel_event::FreshMidiEvent refused(static_cast<ostrel_event::FreshMidiEvent&&>(event));
            return acceptsFrame(frame);
        }
        linkEvent(frame, event.release());
        return true;
    }
    // The same for a run of new events linked from `head` to `tail` by adoptNext, each holding
    // the one reference its holder owns (the caller's for the head, the one before for the
    // rest): the whole run joins the end of `frame`'s chain at once, the frame's checks made
    // once for it. Refused, the run is released. A module copying a frame's events hands them
    // over this way.
    bool addFreshRun(uint32_t frame, ostrel_event::MidiEvent* head, ostrel_event::MidiEvent* tail)
    {
        if (!head)
            return false;
        if (!isMidi() || !view || frame >= viewFrames())
            return refuseRun(frame, head);
        linkRun(frame, head, tail);
        return true;
    }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Releases every event a MIDI buffer holds and returns the data to where it came from.
    void deInit() override;
    // The buffer, then every event of every frame chain of a MIDI buffer, so a hand-over to
    // another domain takes the whole chains along.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void print() override;

    // --- buffer operations, in this order ---
    // Types 0 and 2: capacity floats between the stream and the data.
    virtual void readSamples(ostrel_base::ObjectInputStream* in);
    virtual void writeSamples(ostrel_base::ObjectOutputStream* out);
    // Bytes writeSamples writes: capacity x 4 for types 0 and 2 with data, else 0.
    virtual uint32_t getSampleByteSize();
    // Zeroes the frames of the view (for MIDI: releases their chains).
    virtual void clearBuffer();
    // The cycle-start reset: MIDI releases the chains of the view's frames and empties the
    // slots, other types zero those frames; the write position goes back to 0.
    virtual void releaseMidiEvents();
    // Zeroes the first `frames` frames of the block (at most the capacity). Meant for sample
    // buffers: on a MIDI buffer it warns, then releases those frames' chains.
    virtual void zeroBufferData(uint32_t frames);
    // MIDI: true when no frame of the view holds an event; other types: false.
    virtual bool isEmpty();
    // True once the write position reached the frame count.
    virtual bool isFull();
    virtual void resetWritePosition();
    // Appends frames of `source` from `startFrame` up to the render slice's frame count after
    // the frames already written; returns how many frames were taken. Here: MIDI, cloning
    // each event; other types take nothing.
    virtual uint32_t copyFrom(MediaBuffer* source, RenderContext* renderContext, uint32_t startFrame);
    virtual void setChannelFrames(uint32_t frames);
    // Mixes `source` into this buffer; only the audio form can.
    virtual void addFrom(MediaBuffer* source);
    // Points the view at the render slice's control frames.
    virtual void setWindowForContext(RenderContext* renderContext);
    virtual void setByteSizeForContext(RenderContext* renderContext);
    // Type 0: the first float of the view; else 0.
    virtual float getValue();
    // The buffer as its multichannel audio form, or null: the render paths ask this instead
    // of casting, which costs a run-time type search every cycle. A plain field the audio form
    // sets when it is made, not a virtual call: nodes ask it of every buffer handed to them,
    // several times a cycle, where a call weighs as much as a control-rate node's loop.
    MediaBufferAudio* audioForm() const { return audioSelf; }
    // The audio form's channel list (MediaBufferAudio::getAudioBufferList), or null for every
    // other buffer: one field read where a node only wants the channels.
    AudioBufferList* audioChannels() const { return audioList; }

protected:
    // The buffer's fields, without the object init (for a buffer being read from a stream).
    void setupBuffer(uint32_t type, uint32_t elementSize, uint32_t capacity, bool allocate);
    // Takes a zeroed block for `capacity` frames; false (and no data) when that fails.
    bool allocData();
    void freeData();
    // Moves the view to `frames` frames from frame `offset`, cut so it stays inside the block.
    void setViewWindow(uint32_t frames, uint32_t offset);
    // Releases the chains of `count` slots from `first` and empties them.
    void releaseSlots(ostrel_event::MidiEvent** first, uint32_t count);
    // Refuses (logged) a frame outside the view or a buffer that is not MIDI.
    bool acceptsFrame(uint32_t frame);
    // Appends `event` at the end of `frame`'s chain, handing the chain the caller's reference.
    void linkEvent(uint32_t frame, ostrel_event::MidiEvent* event) { linkRun(frame, event, event); }
    // linkEvent for a run of linked events from `head` to `tail`.
    void linkRun(uint32_t frame, ostrel_event::MidiEvent* head, ostrel_event::MidiEvent* tail)
    {
        ostrel_event::MidiEvent** slot = slotsAt(view) + frame;
        const uint32_t index = viewOffset + frame;
        if (index >= usedEnd)
            usedEnd = index + 1;
        if (index < kHeldBits)
            heldLow |= uint64_t(1) << index;
        ostrel_event::MidiEvent** last = tailOf(slot);
        if (*slot)
            (*last)->adoptNext(head);
        else
            *slot = head;
        *last = tail;
        for (ostrel_event::MidiEvent* e = head;; e = e->getNext()) {
            e->setInBuffer(true);
            if (e == tail)
                break;
        }
    }
    // Refuses (logged) a run for a frame outside the view and lets it go; false.
    bool refuseRun(uint32_t frame, ostrel_event::MidiEvent* head);
    ostrel_event::MidiEvent** slotsAt(uint8_t* where) const
    {
        return reinterpret_cast<ostrel_event::MidiEvent**>(where);
    }
    // The slot holding the last event of the chain whose head `slot` holds.
    ostrel_event::MidiEvent** tailOf(ostrel_event::MidiEvent** slot) const { return slot + capacity; }
    // Bytes of the block: MIDI buffers keep the chain tails after the heads.
    uint64_t blockBytes() const;
    // True when `event` is in the chain of a slot of the block other than `skipped`.
    bool isMidi() const { return mediaType == kMediaMidi; }
    // Frames of the view that lie inside the block.
    uint32_t viewFrames() const
    {
        if (viewOffset >= capacity)
            return 0;
        const uint32_t room = capacity - viewOffset;
        return numFrames < room ? numFrames : room;
    }
    // MIDI: the frames of the view up to the last one that may hold a chain of its own (slots
    // at or past usedEnd never do); 0 for other buffers and buffers without data.
    uint32_t heldFrames() const
    {
        if (!isMidi() || !view || usedEnd <= viewOffset)
            return 0;
        const uint32_t held = usedEnd - viewOffset;
        return held < viewFrames() ? held : viewFrames();
    }
    // Checks a record's layout before it becomes a buffer; false when it must not.
    bool acceptStreamedLayout(uint32_t type, uint32_t* size, uint32_t frames);

    uint32_t reservedWord = 0;
    uint32_t mediaType = 0;
    uint32_t elementSize = 0;
    uint32_t capacity = 0;
    uint32_t numFrames = 0;
    uint8_t* data = nullptr;
    uint8_t* view = nullptr;
    ostrel_base::MemoryManager* dataManager = nullptr;
    uint32_t writePosition = 0;
    // Frames from the start of the block to the start of the view.
    uint32_t viewOffset = 0;
    // MIDI: one past the last slot of the block that may hold a chain.
    uint32_t usedEnd = 0;
    // MIDI: bit i set when slot i of the block (i < kHeldBits) may hold a chain, so the cycle's
    // walks and clears touch only the frames that hold events.
    static constexpr uint32_t kHeldBits = 64;
    uint64_t heldLow = 0;
    // The mask of frames 0 to n - 1 (all kHeldBits for n at or past it).
    static uint64_t framesBelow(uint32_t n) { return n >= kHeldBits ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }
    // The audio form's own address, set by its constructor; null for every other buffer.
    MediaBufferAudio* audioSelf = nullptr;
    // The audio form's current channel list, kept by it as its lists change.
    AudioBufferList* audioList = nullptr;

private:
    struct Gathered {
        MediaBuffer* source;
        uint32_t frames;
    };
    // gather's every case: a gathering source's own sources, and the refusals.
    bool gatherSources(MediaBuffer* source, uint32_t frames);
    void freeGather();

    // Not retained: the summing port holds its connections, and forgets the sources when a
    // connection goes or a cycle starts.
    Gathered* gathered = nullptr;
    ostrel_base::MemoryManager* gatherManager = nullptr;
    uint32_t gatherCapacity = 0;
    uint32_t gatherCount = 0;
    bool gathering = false;
};

// The events of one frame of a MIDI buffer in order, whether the buffer holds its own chain or
// gathers the chains of the buffers it sums:
//     for (MidiFrameCursor it(buffer, frame); MidiEvent* e = it.next();) ...
// Allocates nothing; the buffer must not change while the cursor walks it.
class MidiFrameCursor {
public:
    MidiFrameCursor(const MediaBuffer* b, uint32_t f)
        : buffer(b), frame(f), chains(b ? b->getChainCount() : 0),
          at(chains ? b->getChain(f, 0) : nullptr)
    {
    }
    ostrel_event::MidiEvent* next()
    {
        while (!at) {
            if (++chain >= chains)
                return nullptr;
            at = buffer->getChain(frame, chain);
        }
        ostrel_event::MidiEvent* e = at;
        at = e->getNext();
        return e;
    }

private:
    const MediaBuffer* buffer;
    uint32_t frame;
    uint32_t chains;
    uint32_t chain = 0;
    ostrel_event::MidiEvent* at;
};

} // namespace ostrel_model
