/*
 * Builds and works on a block of float samples, one run per channel, together with a buffer list
 * whose entries point into it. A create call constructs the object, runs the base init and then
 * initAudio, which settles the sizes, allocates the samples, records each channel's start and
 * builds the list last. From then on setWindow re-aims the entries, and clearing, copying and
 * mixing reach the samples through them, so they follow the current window. copyFrom appends at
 * writePosition, which zeroBufferData puts back to 0. An external list changes what readers of the
 * active list see, not where these operations write.
 */
#include "model/framework/MediaBufferAudio.h"

#include "base/Array.h"
#include "base/Log.h"
#include "base/VectorOps.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
namespace VectorOps = ostrel_base::VectorOps;

namespace {

constexpr uint32_t kSampleSize = uint32_t(sizeof(float));
// Must equal what the looper's buffer returns from getTypeCode: asAudio and cast both compare
// against it and would otherwise turn that buffer away.
constexpr uint32_t kMediaBufferAudioLoopTypeCode = ostrel_base::fourCC("mban");

// The buffer as an audio buffer when it is one, quietly null otherwise (a plain buffer is a
// refused argument here, not a failed cast).
MediaBufferAudio* asAudio(MediaBuffer* buffer)
{
    if (!buffer)
        return nullptr;
    // The static_cast rests on this exact comparison. A further subclass with its own type code
    // has to be added here and to kCodes in cast, or copyFrom and addFrom will refuse it.
    const uint32_t code = buffer->getTypeCode();
    return code == MediaBufferAudio::kTypeCode || code == kMediaBufferAudioLoopTypeCode ? static_cast<MediaBufferAudio*>(buffer)
                                                                         : nullptr;
}

} // namespace

// --- creation ---

MediaBufferAudio* MediaBufferAudio::create(MemoryManager* mm, uint32_t type, uint32_t elementSize, uint32_t frames,
                                           uint32_t channels)
{
    return createWithLock(mm, type, elementSize, frames, channels, false);
}

// A non-null result does not prove there are samples: when initAudio cannot get its memory it
// logs, sets the sizes to 0, and the buffer is returned all the same.
MediaBufferAudio* MediaBufferAudio::createWithLock(MemoryManager* mm, uint32_t type, uint32_t elementSize,
                                                   uint32_t frames, uint32_t channels, bool lock)
{
    MediaBufferAudio* buffer = Object::construct<MediaBufferAudio>(mm);
    if (!buffer) {
        ostrel_base::outPrintf("PNK MediaBufferAudio, could not allocate a new buffer!\n");
        return nullptr;
    }
    buffer->init(1);
    buffer->initAudio(type, elementSize, frames, channels, lock);
    return buffer;
}

MediaBufferAudio* MediaBufferAudio::createForEngineContext(MemoryManager* mm, EngineContext* engineContext,
                                                           uint32_t channels)
{
    // Without an engine context the buffer gets 0 frames: its channels are still listed, but with
    // null data pointers.
    const uint32_t frames = engineContext ? engineContext->getAudioBuffSize() : 0;
    return createWithLock(mm, kMediaAudio, kSampleSize, frames, channels, false);
}

MediaBufferAudio* MediaBufferAudio::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {kTypeCode, kMediaBufferAudioLoopTypeCode};
    return ostrel_base::objectCastAny<MediaBufferAudio>(o, kCodes);
}

// Problems are logged and the request cut down; nothing is reported to the caller. The order
// matters: the block size needs the final channel count, channelBase needs the block, and the list
// takes its pointers from channelBase.
void MediaBufferAudio::initAudio(uint32_t type, uint32_t size, uint32_t frames, uint32_t channels, bool lock)
{
    if (size != kSampleSize) {
        // Windows and byte sizes step over 32-bit samples; any other element size would walk
        // past the channels.
        logError("MediaBufferAudio.init, samples are %u bytes, not %u\n", unsigned(kSampleSize), unsigned(size));
        size = kSampleSize;
    }
    setupBuffer(type, size, frames, false);
    if (channels == 0)
        logError("MediaBufferAudio.init, no channels!\n");
    // channelBase has kMaxChannels slots, so a request for 16 channels goes on with 12; the loop
    // that fills it would otherwise write past the array.
    if (channels > kMaxChannels) {
        logError("MediaBufferAudio.init, %u channels asked for, %u kept\n", unsigned(channels),
                 unsigned(kMaxChannels));
        channels = kMaxChannels;
    }
    // Worked out in 64 bits because the stored size has only 32: 200,000,000 frames of 6 channels
    // need 4,800,000,000 bytes, which would wrap to 505,032,704. Such a request ends with capacity
    // 0 and therefore no block.
    const uint64_t bytes = uint64_t(frames) * kSampleSize * channels;
    if (bytes > UINT32_MAX) {
        logError("MediaBufferAudio.init, buffer too large, frames: %u channels: %u\n", unsigned(frames),
                 unsigned(channels));
        capacity = 0;
        numFrames = 0;
    }
    ownChannels = channels;
    sampleMemorySize = capacity * kSampleSize * channels;
    // Capacity and frame count drop to 0 along with the size, so the list built below holds null
    // pointers with a byte size of 0 instead of promising samples.
    if (!allocSamples(lock)) {
        capacity = 0;
        numFrames = 0;
        sampleMemorySize = 0;
    }
    // With a capacity of 1024, channel 2 starts at sample 2048. Spacing by capacity and not by the
    // frame count keeps the starts fixed whatever the window does.
    for (uint32_t i = 0; i < ownChannels; ++i)
        channelBase[i] = sampleMemory ? sampleMemory + size_t(i) * capacity : nullptr;
    // With ownChannels at 0 getChannelBase answers null; the sample block itself stays until
    // deInit.
    if (!allocOwnList(ownChannels))
        ownChannels = 0;
}

bool MediaBufferAudio::allocSamples(bool lock)
{
    // An empty block counts as success: calloc may return null for 0 bytes, which would look like
    // a failed allocation.
    if (sampleMemorySize == 0)
        return true;
    if (lock)
        allocLockedSamples();
    // Still null here without a lock request, and also when the aligned allocation failed, so a
    // lock request falls back to ordinary zeroed memory.
    if (!sampleMemory)
        sampleMemory = static_cast<float*>(calloc(1, sampleMemorySize));
    if (!sampleMemory) {
        logError("MediaBufferAudio.init, could not allocate %u bytes of samples\n", unsigned(sampleMemorySize));
        return false;
    }
    return true;
}

void MediaBufferAudio::allocLockedSamples()
{
    const long page = sysconf(_SC_PAGESIZE);
    void* block = nullptr;
    // The alignment must be a power of two and a multiple of the pointer size, which a page size
    // is; 4096 steps in when sysconf gives no usable answer.
    if (posix_memalign(&block, size_t(page > 0 ? page : 4096), sampleMemorySize) != 0)
        block = nullptr;
    log("MBAudio.init, VALLOC, size: %d result: %p\n", int(sampleMemorySize), block);
    if (!block)
        return;
    // posix_memalign leaves the memory uninitialised, unlike the calloc path, and a new buffer has
    // to start silent either way.
    memset(block, 0, sampleMemorySize);
    sampleMemory = static_cast<float*>(block);
    // locked is set only once mlock has succeeded, since freeSamples reads it to decide whether an
    // munlock is due.
    if (mlock(block, sampleMemorySize) == 0) {
        locked = 1;
        return;
    }
    // Without the lock the samples may page out; the buffer still works.
    logWarning("MBAudio.init, could not lock %u bytes of sample memory, errno: %d\n", unsigned(sampleMemorySize),
               errno);
}

bool MediaBufferAudio::allocOwnList(uint32_t channels)
{
    ownList = static_cast<AudioBufferList*>(
        ostrel_base::allocOwnedBlock(MM(), AudioBufferList::byteSizeFor(channels), &listManager));
    // audioList is a stored choice, so it has to be refreshed after each change to ownList or
    // externalList. Doing it before the null check keeps it right on failure too.
    updateActiveList();
    if (!ownList) {
        logError("MediaBufferAudio.init, could not allocate the buffer list\n");
        return false;
    }
    // freeOwnList works out the block's size from mNumberBuffers, so this count must not change
    // while the list lives.
    ownList->mNumberBuffers = channels;
    AudioBuffer* buffers = ownList->buffers();
    for (uint32_t i = 0; i < channels; ++i) {
        buffers[i].mNumberChannels = 1;
        buffers[i].mData = channelBase[i];
        buffers[i].mDataByteSize = capacity * kSampleSize;
    }
    return true;
}

void MediaBufferAudio::freeOwnList()
{
    if (ownList)
        ostrel_base::freeOwnedBlock(MM(), listManager, AudioBufferList::byteSizeFor(ownList->mNumberBuffers), ownList);
    ownList = nullptr;
    listManager = nullptr;
    updateActiveList();
}

void MediaBufferAudio::freeSamples()
{
    // free suits both the calloc and the posix_memalign block. munlock needs the size, so
    // sampleMemorySize is cleared only afterwards.
    if (sampleMemory) {
        if (locked)
            munlock(sampleMemory, sampleMemorySize);
        free(sampleMemory);
    }
    sampleMemory = nullptr;
    locked = 0;
    sampleMemorySize = 0;
}

// The list goes before the samples its entries point into. An external list is only forgotten
// here; freeing it is left to whoever set it.
void MediaBufferAudio::deInit()
{
    freeOwnList();
    freeSamples();
    for (uint32_t i = 0; i < kMaxChannels; ++i)
        channelBase[i] = nullptr;
    ownChannels = 0;
    externalList = nullptr;
    updateActiveList();
    zoneRefCount = 0;
    MediaBuffer::deInit();
}

// --- accessors ---

uint32_t MediaBufferAudio::getNumChannels() const
{
    const AudioBufferList* list = getAudioBufferList();
    return list ? list->mNumberBuffers : 0;
}

void MediaBufferAudio::decrementZoneRefCount()
{
    // The count is signed and setZoneRefCount takes any value, so a negative count is caught here
    // as well and brought back to 0.
    if (zoneRefCount <= 0) {
        logError("MediaBufferAudio, decrementZoneRefCount(), ref count already zero!, this: %p\n",
            static_cast<void*>(this));
        zoneRefCount = 0;
        return;
    }
    --zoneRefCount;
}

void MediaBufferAudio::print() { ostrel_base::outPrintf("MediaBufferAudio[]"); }

// --- windows ---

void MediaBufferAudio::setOwnByteSizes(uint32_t frames)
{
    if (!ownList)
        return;
    // A list entry never claims more samples than the block holds from its pointer on.
    const uint32_t room = windowRoom();
    // With a capacity of 1024 and a window starting at 768 the room is 256, so a request for 512
    // frames gives each entry 1024 bytes. Data pointers and numFrames are left alone.
    if (frames > room)
        frames = room;
    AudioBuffer* buffers = ownList->buffers();
    for (uint32_t i = 0; i < ownList->mNumberBuffers; ++i)
        buffers[i].mDataByteSize = frames * kSampleSize;
}

void MediaBufferAudio::setWindow(uint32_t frames, uint32_t offset)
{
    setViewWindow(frames, offset);
    if (!ownList)
        return;
    AudioBuffer* buffers = ownList->buffers();
    // Pointers are taken from channelBase afresh, so windows do not add up: offset 256 followed by
    // offset 128 lands on sample 128, not 384. The values used are those setViewWindow left
    // behind, not the arguments.
    for (uint32_t i = 0; i < ownList->mNumberBuffers; ++i) {
        buffers[i].mData = channelBase[i] ? channelBase[i] + viewOffset : nullptr;
        buffers[i].mDataByteSize = numFrames * kSampleSize;
    }
}

void MediaBufferAudio::setWindowForContext(RenderContext* renderContext)
{
    if (renderContext)
        setWindow(renderContext->getNumFrames(), renderContext->getAudioFrameOffset());
}

void MediaBufferAudio::setChannelFrames(uint32_t frames)
{
    setOwnByteSizes(frames);
    if (!ownList)
        return;
    AudioBuffer* buffers = ownList->buffers();
    for (uint32_t i = 0; i < ownList->mNumberBuffers; ++i)
        buffers[i].mNumberChannels = 1;
}

void MediaBufferAudio::setByteSizeForContext(RenderContext* renderContext)
{
    if (renderContext)
        setOwnByteSizes(renderContext->getNumFrames());
}

// --- clearing ---

void MediaBufferAudio::clearBuffer() { clearChannels(UINT32_MAX); }

// capacity is only an upper bound, cut to viewFrames on the way, so samples beyond the view stay.
// Unlike clearBuffer this also rewinds the write position.
void MediaBufferAudio::releaseMidiEvents() { zeroBufferData(capacity); }

void MediaBufferAudio::zeroBufferData(uint32_t frames) { zeroChannelData(frames, UINT32_MAX); }

void MediaBufferAudio::zeroChannelData(uint32_t frames, uint32_t channels)
{
    const uint32_t count = viewFrames();
    if (frames > count)
        frames = count;
    if (ownList) {
        const uint32_t listed = std::min(ownList->mNumberBuffers, channels);
        for (uint32_t i = 0; i < listed; ++i) {
            if (float* samples = ownList->channelData(i))
                VectorOps::fill(0.0f, samples, frames);
        }
    }
    // Outside the list check, so the position is rewound even when there is no list to clear.
    writePosition = 0;
}

float MediaBufferAudio::getValue()
{
    // Without room the window starts at or past the end of the block, and the entry's pointer has
    // no sample behind it.
    if (!ownList || ownList->mNumberBuffers == 0 || windowRoom() == 0)
        return 0.0f;
    const float* samples = ownList->channelData(0);
    return samples ? samples[0] : 0.0f;
}

// --- copy and mix ---

uint32_t MediaBufferAudio::copyFrom(MediaBuffer* source, RenderContext* renderContext, uint32_t startFrame)
{
    if (!renderContext)
        return 0;
    const uint32_t frames = viewFrames();
    // Also keeps the later frames - writePosition from wrapping below zero.
    if (writePosition >= frames) {
        logError("MediaBufferAudio.copyFrom, buffer full!\n");
        return 0;
    }
    // The copy reads the source's active list, so an external list set there is what gets copied;
    // addFromChannels reads the source's own list instead.
    MediaBufferAudio* audio = asAudio(source);
    const AudioBufferList* from = audio ? audio->getAudioBufferList() : nullptr;
    const uint32_t channels = ownList ? ownList->mNumberBuffers : 0;
    if (!from || from->mNumberBuffers != channels) {
        logError("MediaBufferAudio.copyFrom, channel mismatch!\n");
        return 0;
    }
    const uint32_t end = renderContext->getNumFrames();
    if (end < startFrame) {
        logError("MediaBufferAudio.copyFrom, start samp (%d) > num samp (%d)\n", int(startFrame), int(end));
        return 0;
    }
    // In a 512-frame view with 384 written, a slice of 256 read from startFrame 64 asks for 192
    // and gets 128. writePosition then reaches 512 and the next call is refused as full.
    uint32_t count = end - startFrame;
    if (count > frames - writePosition)
        count = frames - writePosition;
    // Never read past what the source's buffers hold, whatever the render context says.
    for (uint32_t i = 0; i < channels; ++i) {
        // The shortest source channel sets the count for all, which keeps the channels aligned at
        // one shared write position. A null channel has 0 available, so count becomes 0 and the
        // copy loop never uses its pointer.
        const uint32_t held = from->channelFrames(i);
        const uint32_t available = held > startFrame && from->channelData(i) ? held - startFrame : 0;
        if (count > available)
            count = available;
    }
    for (uint32_t i = 0; i < channels; ++i) {
        float* to = ownList->channelData(i);
        if (to && count)
            VectorOps::copy(from->channelData(i) + startFrame, to + writePosition, count);
    }
    writePosition += count;
    return count;
}

void MediaBufferAudio::addFrom(MediaBuffer* source) { addFromChannels(source, UINT32_MAX); }

void MediaBufferAudio::addFromChannels(MediaBuffer* source, uint32_t limit)
{
    if (!source) {
        logError("MBAudio.addFrom, null src buffer!\n");
        return;
    }
    // A longer source is accepted and only its beginning mixed; a shorter one is refused whole,
    // leaving this buffer unchanged.
    if (source->getNumFrames() < numFrames) {
        logError("MBAudio.addFrom, buffer mismatch!!, this: %p srcBuff: %p numSamp: %d ourNumSamp: %d\n",
            static_cast<void*>(this), static_cast<void*>(source), int(source->getNumFrames()), int(numFrames));
        return;
    }
    // Only an audio buffer has channels to add; anything else has no list to read.
    MediaBufferAudio* audio = asAudio(source);
    const AudioBufferList* from = audio ? audio->ownList : nullptr;
    if (!from || !ownList) {
        logError("MBAudio.addFrom, null buffer list, src: %p dest: %p\n", static_cast<const void*>(from),
            static_cast<void*>(ownList));
        return;
    }
    const uint32_t frames = viewFrames();
    const uint32_t sourceFrames = audio->viewFrames();
    // The check above compared numFrames; the add itself is bounded by the smaller of the two
    // viewFrames, so neither side runs past its view.
    const uint32_t count = frames < sourceFrames ? frames : sourceFrames;
    const uint32_t channels = std::min({ownList->mNumberBuffers, from->mNumberBuffers, limit});
    for (uint32_t i = 0; i < channels; ++i) {
        float* to = ownList->channelData(i);
        const float* add = from->channelData(i);
        if (to && add)
            VectorOps::add(to, add, to, count);
    }
}

} // namespace ostrel_model
