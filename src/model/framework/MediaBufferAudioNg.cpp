/*
 * Extends the audio buffer with a length rounded up to whole kFrameBlock blocks, a request for
 * locked samples, and two companion buffers it owns: a crossfade buffer made at creation and an
 * optional one handed in through setMultiplyBuffer. create accepts only the general heap, and
 * deInit drops the companions only when there is no owning manager. Trimming and resetting
 * afterwards just move numFrames within the fixed capacity; the samples stay as they are.
 */
#include "model/framework/MediaBufferAudioNg.h"

#include "base/Log.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;

namespace {

// Companions made on the general heap end with destroy (a release never frees a heap
// object); one that came from a manager is released.
void dropCompanion(MediaBufferAudio* buffer)
{
    if (!buffer)
        return;
    if (buffer->homeManager())
        buffer->release();
    else
        buffer->destroy();
}

} // namespace

uint32_t MediaBufferAudioNg::roundedFrames(uint32_t frames)
{
    // If kFrameBlock were 512, 1000 frames would leave rem 488 and gain 24 to make 1024, while
    // 1024 would stay as it is. The sum is made in 64 bits, and one that no longer fits 32 gives
    // 0.
    const uint32_t rem = frames % kFrameBlock;
    const uint64_t rounded = rem ? uint64_t(frames) + (kFrameBlock - rem) : frames;
    return rounded > UINT32_MAX ? 0 : uint32_t(rounded);
}

MediaBufferAudioNg* MediaBufferAudioNg::create(MemoryManager* mm, uint32_t type, uint32_t elementSize, uint32_t frames,
                                               uint32_t channels, uint32_t crossfadeLength)
{
    if (mm) {
        ostrel_base::outPrintf("PNK MediaBufferAudioNg.create, made from a memory manager: %p, refused\n",
                               static_cast<void*>(mm));
        return nullptr;
    }
    MediaBufferAudioNg* buffer = Object::construct<MediaBufferAudioNg>(nullptr);
    if (!buffer) {
        ostrel_base::outPrintf("PNK MediaBufferAudioNg, could not allocate a new buffer!\n");
        return nullptr;
    }
    buffer->init(1);
    buffer->initLoop(type, elementSize, frames, channels, crossfadeLength);
    return buffer;
}

void MediaBufferAudioNg::initLoop(uint32_t type, uint32_t size, uint32_t frames, uint32_t channels,
                                  uint32_t crossfadeLength)
{
    const uint32_t rem = frames % kFrameBlock;
    const uint32_t rounded = roundedFrames(frames);
    log("MBAudioNG.init, this: %p numElem: %d rem: %d effnumElem: %d\n", static_cast<void*>(this), int(frames),
        int(rem), int(rounded));
    // A result of 0 is an error only when frames were asked for; initAudio then goes on with 0
    // frames and makes a buffer without samples.
    if (rounded == 0 && frames != 0)
        logError("MBAudioNG.init, %u frames cannot be rounded up, no samples\n", unsigned(frames));
    initAudio(type, size, rounded, channels, true);
    // Set whether or not the crossfade buffer can be made, so a length here does not prove that
    // xfadeBuffer exists. That buffer gets the unrounded length and the channel count as asked,
    // which its own initAudio limits in the same way.
    xfadeLength = crossfadeLength;
    // A heap object starts with one reference: the buffer's own.
    xfadeBuffer = MediaBufferAudio::create(nullptr, kMediaAudio, 4, crossfadeLength, channels);
    if (!xfadeBuffer)
        logError("MBAudioNG.init, could not make the crossfade buffer\n");
}

void MediaBufferAudioNg::deInit()
{
    log("MBAudioNG deInit, this: %p mm: %p rc: %d\n", static_cast<void*>(this), static_cast<void*>(ownerManager()),
        int(getRefCount()));
    if (ownerManager()) {
        logError("MBAudioNG deInit, MEM MGR ERROR!\n");
    } else {
        // Both go before the base part is torn down. dropCompanion ignores null, so a multiply
        // buffer that was never set needs no check.
        dropCompanion(xfadeBuffer);
        dropCompanion(multiplyBuffer);
        xfadeBuffer = nullptr;
        multiplyBuffer = nullptr;
    }
    MediaBufferAudio::deInit();
}

void MediaBufferAudioNg::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MediaBufferAudio::traverse(visitor, arg);
    if (xfadeBuffer)
        visitor->visit(xfadeBuffer, arg);
    if (multiplyBuffer)
        visitor->visit(multiplyBuffer, arg);
}

void MediaBufferAudioNg::print() { ostrel_base::outPrintf("MediaBufferAudioNg[]"); }

// Takes over the caller's reference without adding one, and ends the previous buffer; null just
// removes it. Setting the same buffer again must do nothing, or the one still in use would be
// dropped.
void MediaBufferAudioNg::setMultiplyBuffer(MediaBufferAudio* buffer)
{
    if (buffer == multiplyBuffer)
        return;
    MediaBufferAudio* old = multiplyBuffer;
    multiplyBuffer = buffer;
    dropCompanion(old);
}

// The new length comes from `frames`; recIndex is only logged. With a capacity of 1024, 700 gives
// 700 and 5000 gives 1024. The list's byte sizes are not touched.
void MediaBufferAudioNg::trimBufferToRecIndex(uint32_t frames)
{
    log("MediaBufferAudioNg.trimBufferToRecIndex: %d this: %p\n", int(recIndex), static_cast<void*>(this));
    numFrames = frames < capacity ? frames : capacity;
}

void MediaBufferAudioNg::trimBufferToRecIndexNow() { numFrames = recIndex < capacity ? recIndex : capacity; }

// Returns 1 when the length changed and 0 when it was already full. Trimming cleared nothing, so
// the samples behind the trim point count again.
uint32_t MediaBufferAudioNg::resetBufferToFullLength()
{
    log("MediaBufferAudioNg.resetBufferToFullLength, this: %p\n", static_cast<void*>(this));
    if (numFrames == capacity)
        return 0;
    numFrames = capacity;
    return 1;
}

} // namespace ostrel_model
