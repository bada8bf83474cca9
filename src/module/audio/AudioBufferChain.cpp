/*
 * Keeps a retained list of audio buffers and finds the one for a frame position. Set the frames
 * per buffer before looking up by frame; until then every such lookup gives null.
 */
#include "module/audio/AudioBufferChain.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/Visitor.h"
#include "model/framework/MediaBufferAudio.h"

namespace ostrel_model {

AudioBufferChain* AudioBufferChain::create(ostrel_base::MemoryManager* mm)
{
    return ostrel_base::create<AudioBufferChain>(mm);
}

void AudioBufferChain::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // The list may be null when it could not be made, so the other methods test it first.
    buffers = ostrel_base::retainedOrNull(ostrel_base::ArrayList::create(MM(), kListCapacity));
    owner = nullptr;
    value = 0;
    framesPerBuffer = 0;
}

void AudioBufferChain::deInit()
{
    ostrel_base::releaseAndClear(buffers);
    Object::deInit();
}

void AudioBufferChain::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (buffers)
        visitor->visit(buffers, arg);
}

void AudioBufferChain::print() { ostrel_base::outPrintf("AudioBufferChain[]"); }

void AudioBufferChain::setOwner(ostrel_base::Object* newOwner)
{
    // Passing null does not clear an owner either: it is refused and logged.
    if (owner) {
        logError("AudioBufferChain, attempt to set multiple owners!\n");
        return;
    }
    owner = newOwner;
}

void AudioBufferChain::addBuffer(MediaBufferAudio* buffer)
{
    if (buffers && buffer)
        buffers->add(buffer);
}

uint32_t AudioBufferChain::getNumBuffers() const { return buffers ? buffers->size() : 0; }

MediaBufferAudio* AudioBufferChain::getBufferAt(uint32_t index) const
{
    return buffers ? dynamic_cast<MediaBufferAudio*>(buffers->get(index)) : nullptr;
}

MediaBufferAudio* AudioBufferChain::getBufferForFrame(uint64_t n) const
{
    if (framesPerBuffer == 0)
        return nullptr;
    // With 512 frames, position 0 gives entry 0, 1 and 512 give 1, and 513 gives 2. Adding the
    // remainder test separately avoids overflow for huge positions.
    const uint64_t index = n / framesPerBuffer + (n % framesPerBuffer ? 1 : 0);
    // Compared in 64 bits before narrowing, so a huge index cannot wrap to a valid one.
    return index < getNumBuffers() ? getBufferAt(uint32_t(index)) : nullptr;
}

} // namespace ostrel_model
