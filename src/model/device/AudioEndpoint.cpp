/*
 * Sets up, copies, traverses and tears down an endpoint that holds a reference to its name but
 * only borrows its buffer, so teardown releases just the name.
 */
#include "model/device/AudioEndpoint.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using namespace ostrel_base;

// Qualified because plain `create` would find this member instead of the template.
AudioEndpoint* AudioEndpoint::create(MemoryManager* mm) { return ostrel_base::create<AudioEndpoint>(mm); }

void AudioEndpoint::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Overwritten without a release, so an endpoint already holding a name must not be initialised
    // again.
    name = nullptr;
    direction = kDirOutput;
    stream = 0;
    channel = 0;
    frameCount = 0;
    buffer = nullptr;
}

void AudioEndpoint::deInit()
{
    releaseAndClear(name);
    buffer = nullptr;
    Object::deInit();
}

void AudioEndpoint::setName(String* s) { assignRetained(name, s); }

Object* AudioEndpoint::clone() { return cloneWithMemoryManager(MM()); }

Object* AudioEndpoint::cloneWithMemoryManager(MemoryManager* mm)
{
    AudioEndpoint* copy = create(mm);
    if (!copy)
        return nullptr;
    // Cloned into `mm`, so the copy does not share this endpoint's string.
    if (name)
        copy->setName(static_cast<String*>(name->cloneWithMemoryManager(mm)));
    copy->direction = direction;
    copy->stream = stream;
    return copy;
}

void AudioEndpoint::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
}

void AudioEndpoint::print() { outPrintf("AudioEndpoint[]"); }

} // namespace ostrel_model
