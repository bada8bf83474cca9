#include "model/framework/MediaBuffer.h"

#include "base/Array.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;
using ostrel_event::MidiEvent;

namespace {

// The audio buffer classes; kept here so a cast to MediaBuffer accepts them without this
// header knowing the subclasses.
constexpr uint32_t kAudioTypeCode = ostrel_base::fourCC("mbfa");
constexpr uint32_t kLoopTypeCode = ostrel_base::fourCC("mban");

} // namespace

// --- creation ---

MediaBuffer* MediaBuffer::create(MemoryManager* mm, uint32_t type, uint32_t elementSize, uint32_t capacity)
{
    MediaBuffer* buffer = Object::construct<MediaBuffer>(mm);
    if (!buffer) {
        ostrel_base::outPrintf("PNK MediaBuffer, could not allocate a new buffer!\n");
        return nullptr;
    }
    buffer->initBuffer(1, type, elementSize, capacity, true);
    return buffer;
}

MediaBuffer* MediaBuffer::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {kTypeCode, kAudioTypeCode, kLoopTypeCode};
    return ostrel_base::objectCastAny<MediaBuffer>(o, kCodes);
}

// A fresh block is zero-filled, so the object init leaves the buffer empty (no data, no
// frames); it does not touch fields a subclass may already have set up.
void MediaBuffer::init(uint32_t autorelease) { Allocator::init(autorelease); }

void MediaBuffer::initBuffer(uint32_t autorelease, uint32_t type, uint32_t size, uint32_t frames, bool allocate)
{
    Allocator::init(autorelease);
    setupBuffer(type, size, frames, allocate);
}

void MediaBuffer::setupBuffer(uint32_t type, uint32_t size, uint32_t frames, bool allocate)
{
    if (type == kMediaMidi && size != kMidiSlotSize) {
        // Event chains are pointers: a smaller element could not hold one.
        logError("MediaBuffer.init, MIDI frames are %u bytes, not %u\n", unsigned(kMidiSlotSize), unsigned(size));
        size = kMidiSlotSize;
    }
    reservedWord = 0;
    usedEnd = 0;
    heldLow = 0;
    mediaType = type;
    elementSize = size;
    capacity = frames;
    numFrames = frames;
    writePosition = 0;
    viewOffset = 0;
    data = nullptr;
    view = nullptr;
    dataManager = nullptr;
    if (allocate && !allocData()) {
        capacity = 0;
        numFrames = 0;
    }
}

// A MIDI block holds the chain heads of its frames and, after them, the last event of each
// chain, so appending to a frame costs the same however many events it holds.
uint64_t MediaBuffer::blockBytes() const
{
    return uint64_t(capacity) * elementSize * (isMidi() ? 2u : 1u);
}

bool MediaBuffer::allocData()
{
    const uint64_t bytes = blockBytes();
    if (bytes == 0)
        return true;
    if (bytes > UINT32_MAX) {
        logError("MediaBuffer.init, buffer too large, frames: %u element size: %u\n", unsigned(capacity),
                 unsigned(elementSize));
        return false;
    }
    data = static_cast<uint8_t*>(ostrel_base::allocOwnedBlock(MM(), size_t(bytes), &dataManager));
    if (!data) {
        logError("MediaBuffer.init, could not allocate %u bytes\n", unsigned(bytes));
        return false;
    }
    view = data;
    return true;
}

void MediaBuffer::freeData()
{
    if (data) {
        if (isMidi())
            releaseSlots(slotsAt(data), capacity);
        ostrel_base::freeOwnedBlock(MM(), dataManager, size_t(blockBytes()), data);
    }
    data = nullptr;
    view = nullptr;
    dataManager = nullptr;
}

void MediaBuffer::deInit()
{
    freeGather();
    freeData();
    reservedWord = 0;
    mediaType = 0;
    elementSize = 0;
    capacity = 0;
    numFrames = 0;
    writePosition = 0;
    viewOffset = 0;
    Allocator::deInit();
}

// --- accessors ---

void MediaBuffer::setNumFrames(uint32_t n)
{
    if (n < capacity && n <= capacity - viewOffset)
        numFrames = n;
}

float* MediaBuffer::getSamples() const
{
    return isMidi() ? nullptr : reinterpret_cast<float*>(view);
}


void MediaBuffer::setViewWindow(uint32_t frames, uint32_t offset)
{
    if (offset > capacity || frames > capacity - offset) {
        logError("MediaBuffer.setWindow, window past the buffer, frames: %u offset: %u capacity: %u\n",
                 unsigned(frames), unsigned(offset), unsigned(capacity));
        if (offset > capacity)
            offset = capacity;
        if (frames > capacity - offset)
            frames = capacity - offset;
    }
    numFrames = frames;
    viewOffset = offset;
    view = data ? data + size_t(offset) * elementSize : nullptr;
}

// --- MIDI frames ---



bool MediaBuffer::acceptsFrame(uint32_t frame)
{
    if (isMidi() && view && frame < viewFrames())
        return true;
    logError("MediaBuffer.addMidiEvent, no frame %u, type: %u frames: %u\n", unsigned(frame), unsigned(mediaType),
             unsigned(viewFrames()));
    return false;
}

bool MediaBuffer::refuseRun(uint32_t frame, MidiEvent* head)
{
    acceptsFrame(frame);
    MidiEvent::releaseBufferChain(head);
    return false;
}

bool MediaBuffer::addMidiEvent(uint32_t frame, MidiEvent* event)
{
    if (!event)
        return false;
    if (!acceptsFrame(frame))
        return false;
    // An event that already sits in a chain, here or elsewhere, would join the two chains (or
    // close a loop the render thread walks forever): only unlinked events are taken. Only a
    // refusal walks the chain, to tell a second add to this frame from the rest.
    if (event->getNext() || event->isInBuffer()) {
        for (MidiEvent* e = slotsAt(view)[frame]; e; e = e->getNext()) {
            // The module framework's append forwards here, so the refusal keeps its line.
            if (e == event) {
                logError("StdMod.addMidiOutputEv, double add: %p type: %d\n", static_cast<void*>(event),
                         int(event->getType()));
                return false;
            }
        }
        logError("MediaBuffer.addMidiEvent, event already linked: %p type: %d\n", static_cast<void*>(event),
                 int(event->getType()));
        return false;
    }
    event->retain();
    linkEvent(frame, event);
    return true;
}


// --- gathering ---

bool MediaBuffer::reserveGather(uint32_t sources)
{
    if (sources <= gatherCapacity)
        return true;
    MemoryManager* from = nullptr;
    auto* grown = static_cast<Gathered*>(ostrel_base::allocOwnedBlock(MM(), size_t(sources) * sizeof(Gathered), &from));
    if (!grown) {
        logError("MediaBuffer.reserveGather, no memory for %u sources\n", unsigned(sources));
        return false;
    }
    for (uint32_t i = 0; i < gatherCount; ++i)
        grown[i] = gathered[i];
    const uint32_t count = gatherCount;
    const bool was = gathering;
    freeGather();
    gathered = grown;
    gatherManager = from;
    gatherCapacity = sources;
    gatherCount = count;
    gathering = was;
    return true;
}

void MediaBuffer::freeGather()
{
    if (gathered)
        ostrel_base::freeOwnedBlock(MM(), gatherManager, size_t(gatherCapacity) * sizeof(Gathered), gathered);
    gathered = nullptr;
    gatherManager = nullptr;
    gatherCapacity = 0;
    gatherCount = 0;
    gathering = false;
}

void MediaBuffer::beginGather()
{
    endGather();
    clearBuffer();
    gathering = isMidi();
}

bool MediaBuffer::gatherSources(MediaBuffer* source, uint32_t frames)
{
    if (!gathering || !source || source == this)
        return false;
    if (source->gathering) {
        const uint32_t n = source->gatherCount;
        if (n > gatherCapacity - gatherCount)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const Gathered& g = source->gathered[i];
            if (g.source == this)
                return false;
        }
        // Frames past the source's own view or count never reach this buffer.
        const uint32_t limit = frames < source->viewFrames() ? frames : source->viewFrames();
        for (uint32_t i = 0; i < n; ++i) {
            const Gathered& g = source->gathered[i];
            gathered[gatherCount++] = Gathered{g.source, g.frames < limit ? g.frames : limit};
        }
        return true;
    }
    if (gatherCount >= gatherCapacity)
        return false;
    gathered[gatherCount++] = Gathered{source, frames};
    return true;
}

bool MediaBuffer::passChainsOf(MediaBuffer* source, uint32_t frames)
{
    if (!isMidi() || gathering || usedEnd != 0 || gatherCapacity == 0 || !source || source == this ||
        !source->isMidi() || (source->gathering && source->gatherCount != 1))
        return false;
    gathering = true;
    gatherCount = 0;
    if (gather(source, frames))
        return true;
    endGather();
    return false;
}

void MediaBuffer::endGather()
{
    gatherCount = 0;
    gathering = false;
}

void MediaBuffer::releaseSlots(MidiEvent** first, uint32_t count)
{
    // Slots at or past usedEnd never held a chain since they were last emptied: the cycle
    // start of a buffer whose events sit in its first frames (or that holds none) walks only
    // those.
    const uint32_t start = uint32_t(first - slotsAt(data));
    if (start >= usedEnd)
        return;
    if (count >= usedEnd - start) {
        // Past this range nothing is left either.
        count = usedEnd - start;
        usedEnd = start;
    }
    MidiEvent** tails = tailOf(first);
    // The slot is emptied before the release, so nothing reached from the release can find the
    // chain here again. Events another holder keeps alive may be added to a buffer again.
    MidiEvent::BufferChainRelease chains;
    auto release = [first, tails, &chains](uint32_t i) {
        if (MidiEvent* head = first[i]) {
            first[i] = nullptr;
            tails[i] = nullptr;
            chains.release(head);
        }
    };
    uint32_t i = 0;
    if (start < kHeldBits) {
        // The first slots of the block by their mask, in order: only those that hold a chain.
        const uint32_t end = count < kHeldBits - start ? start + count : kHeldBits;
        const uint64_t range = framesBelow(end) & ~framesBelow(start);
        uint64_t mask = heldLow & range;
        heldLow &= ~range;
        for (; mask; mask &= mask - 1)
            release(uint32_t(__builtin_ctzll(mask)) - start);
        i = end - start;
    }
    for (; i < count; ++i)
        release(i);
}

// --- buffer operations ---

void MediaBuffer::readSamples(ObjectInputStream* in)
{
    const uint32_t bytes = getSampleByteSize();
    float* samples = reinterpret_cast<float*>(data);
    for (uint32_t i = 0; i < bytes / 4; ++i) {
        if (in->getError() != 0 || in->atSegmentEnd())
            return;
        samples[i] = in->readFloatOrDefault(0.0f);
    }
}

void MediaBuffer::writeSamples(ObjectOutputStream* out)
{
    const uint32_t bytes = getSampleByteSize();
    const float* samples = reinterpret_cast<const float*>(data);
    for (uint32_t i = 0; i < bytes / 4; ++i)
        out->writeFloat(samples[i]);
}

uint32_t MediaBuffer::getSampleByteSize()
{
    // Only floats are streamed, and only where the block holds capacity of them.
    if ((mediaType != kMediaCv && mediaType != kMediaAudio) || !data || elementSize < 4)
        return 0;
    return capacity * 4;
}

void MediaBuffer::clearBuffer()
{
    endGather();
    if (!view)
        return;
    if (isMidi())
        releaseSlots(slotsAt(view), viewFrames());
    else
        memset(view, 0, size_t(viewFrames()) * elementSize);
}

void MediaBuffer::releaseMidiEvents()
{
    // A MIDI buffer without a chain in its block or a gathered sum has nothing to let go: the
    // cycle start of every MIDI output that sent nothing in the last cycle.
    if (isMidi() && usedEnd == 0 && !gathering) {
        writePosition = 0;
        return;
    }
    clearBuffer();
    writePosition = 0;
}

void MediaBuffer::zeroBufferData(uint32_t frames)
{
    if (frames > capacity)
        frames = capacity;
    if (isMidi()) {
        logWarning("MediaBuffer.zeroBufferData, NIY for MIDI!\n");
        // Emptying the slots without releasing their chains would leak the events.
        if (data)
            releaseSlots(slotsAt(data), frames);
        return;
    }
    if (data)
        memset(data, 0, size_t(frames) * elementSize);
}

bool MediaBuffer::isEmpty()
{
    if (!isMidi())
        return false;
    const uint32_t frames = view ? viewFrames() : 0;
    const uint32_t chains = getChainCount();
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < chains; ++c) {
            if (getChain(i, c))
                return false;
        }
    }
    return true;
}

// A write position past the frame count (the frames were cut after writing) counts as
// full, so appending stops instead of running past the view.
bool MediaBuffer::isFull() { return writePosition >= numFrames; }

void MediaBuffer::resetWritePosition() {}

uint32_t MediaBuffer::copyFrom(MediaBuffer* source, RenderContext* renderContext, uint32_t startFrame)
{
    if (!isMidi() || !source || !source->isMidi() || !renderContext)
        return 0;
    if (writePosition >= viewFrames()) {
        logError("MediaBuffer.copyFrom, buffer full!, this: %p\n", static_cast<void*>(this));
        return 0;
    }
    const uint32_t n = renderContext->getNumCtlFrames();
    if (n < startFrame) {
        logError("MediaBuffer.copyFrom, start samp (%d) > num samp (%d)\n", int(startFrame), int(n));
        return 0;
    }
    uint32_t count = n - startFrame;
    const uint32_t room = viewFrames() - writePosition;
    if (count > room)
        count = room;
    // Never read past the source's own frames, whatever the render context says.
    const uint32_t sourceFrames = source->view ? source->viewFrames() : 0;
    const uint32_t available = sourceFrames > startFrame ? sourceFrames - startFrame : 0;
    if (count > available)
        count = available;
    for (uint32_t k = 0; k < count; ++k) {
        for (MidiFrameCursor it(source, startFrame + k); MidiEvent* event = it.next();)
            addMidiEvent(writePosition + k, MidiEvent::makeCopy(event, event->MM()));
    }
    writePosition += count;
    return count;
}

void MediaBuffer::setChannelFrames(uint32_t) {}

void MediaBuffer::addFrom(MediaBuffer*) { logError("MediaBuffer.addFrom, NIY!!\n"); }

void MediaBuffer::setWindowForContext(RenderContext* renderContext)
{
    if (renderContext)
        setViewWindow(renderContext->getNumCtlFrames(), renderContext->getCtlFrameOffset());
}

void MediaBuffer::setByteSizeForContext(RenderContext*) {}

float MediaBuffer::getValue()
{
    if (mediaType != kMediaCv || !view || elementSize < 4 || viewOffset >= capacity)
        return 0.0f;
    return *reinterpret_cast<const float*>(view);
}

// --- Object operations ---

void MediaBuffer::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (!isMidi() || !data)
        return;
    MidiEvent** slots = slotsAt(data);
    for (uint32_t i = 0; i < capacity; ++i) {
        for (MidiEvent* event = slots[i]; event; event = event->getNext())
            visitor->visit(event, arg);
    }
}

void MediaBuffer::print() { ostrel_base::outPrintf("MediaBuffer[]"); }

// --- stream form ---
//
// After the Object part and the Allocator's empty segment: one segment with reserved word,
// media type, element size, capacity, frame count and write position, then for CV and audio
// buffers capacity floats. MIDI events are not streamed.

uint32_t MediaBuffer::localStreamSize() { return kFixedSegmentSize + getSampleByteSize(); }

uint32_t MediaBuffer::streamSize() { return Allocator::streamSize() + MediaBuffer::localStreamSize(); }

void MediaBuffer::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    out->writeSegmentHeader(this, MediaBuffer::localStreamSize());
    out->writeUInt(reservedWord);
    out->writeUInt(mediaType);
    out->writeUInt(elementSize);
    out->writeUInt(capacity);
    out->writeUInt(numFrames);
    out->writeUInt(writePosition);
    writeSamples(out);
}

bool MediaBuffer::acceptStreamedLayout(uint32_t type, uint32_t* size, uint32_t frames)
{
    if (type == kMediaMidi)
        *size = kMidiSlotSize;
    if (uint64_t(frames) * *size <= kMaxStreamedDataBytes)
        return true;
    logError("MediaBuffer.initFromStream, buffer too large, frames: %u element size: %u\n", unsigned(frames),
             unsigned(*size));
    return false;
}

void MediaBuffer::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Allocator::initFromStream(in, refNum);
    in->nextSegment();
    in->readUIntOrDefault(0); // the reserved word is always 0
    const uint32_t type = in->readUIntOrDefault(0);
    uint32_t size = in->readUIntOrDefault(0);
    const uint32_t frames = in->readUIntOrDefault(0);
    const uint32_t count = in->readUIntOrDefault(0);
    const uint32_t position = in->readUIntOrDefault(0);
    if (getTypeCode() != kTypeCode) {
        // A subclass keeps the memory it was made with; only the view's figures come from
        // the record, and only where they fit that memory.
        if (count <= capacity - viewOffset)
            numFrames = count;
        writePosition = position;
        return;
    }
    freeData();
    if (!acceptStreamedLayout(type, &size, frames)) {
        setupBuffer(type, size, 0, true);
        return;
    }
    setupBuffer(type, size, frames, true);
    numFrames = count <= capacity ? count : capacity;
    writePosition = position;
    readSamples(in);
}

} // namespace ostrel_model
