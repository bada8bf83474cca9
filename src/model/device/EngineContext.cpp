/*
 * Keeps the render figures of an engine, two lists of messages waiting to be reflected, and one
 * pending learn request each for MIDI and OSC. initEngineContext must run before messages are
 * added, since without lists the add calls drop them. Messages then gather until the matching
 * empty call, and deInit lets go of lists and requests. The engine pointer is only borrowed.
 */
#include "model/device/EngineContext.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"

namespace ostrel_model {

using ostrel_base::ArrayList;

namespace {

// A list made without a manager lives on the general heap and is ended with destroy.
void endList(ArrayList*& list)
{
    ArrayList* old = list;
    // The caller's pointer is cleared before the list is ended, so the field never refers to a
    // list that is going away.
    list = nullptr;
    if (!old)
        return;
    if (old->homeManager())
        old->release();
    else
        old->destroy();
}

} // namespace

EngineContext* EngineContext::cast(Object* o)
{
    // A RenderContext reports a type code of its own, so both codes have to be listed.
    static constexpr uint32_t kCodes[] = {EngineContext::kTypeCode, RenderContext::kTypeCode};
    return ostrel_base::objectCastAny<EngineContext>(o, kCodes);
}

void EngineContext::initEngineContext(ostrel_base::Domain* owner, const ostrel_plat::UserDefaults* prefs)
{
    engine = owner;
    // Owned by the context alone: kept out of the autorelease pool.
    learnedCcList = ArrayList::create(MM(), 0, kReflectionListCapacity);
    oscReflectionList = ArrayList::create(MM(), 0, kReflectionListCapacity);
    // Without preferences the flag keeps its value, so one already taken over by copyRatesFrom
    // survives this call.
    if (prefs)
        reflectLearnedCc = uint32_t(prefs->getInt("ReflectLearnedCc", 0));
    uiDetached = 0;
    rtaReportDirty = 0;
}

// Copies plain values only. The engine, the lists, the learn requests and the sample-memory
// figures are not carried over here.
void EngineContext::copyRatesFrom(const EngineContext& other)
{
    msPerCtlSample = other.msPerCtlSample;
    controlRate = other.controlRate;
    audioSampleRate = other.audioSampleRate;
    audioBuffSize = other.audioBuffSize;
    ticksPerCtlSample = other.ticksPerCtlSample;
    ticksPerAudioSample = other.ticksPerAudioSample;
    midiAudioSampleOffset = other.midiAudioSampleOffset;
    msPerAudioSample = other.msPerAudioSample;
    ctlBufferSize = other.ctlBufferSize;
    reflectLearnedCc = other.reflectLearnedCc;
}

void EngineContext::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(learnedCcList, arg);
    visitor->visit(oscReflectionList, arg);
}

void EngineContext::deInit()
{
    endList(learnedCcList);
    endList(oscReflectionList);
    ostrel_base::releaseAndClear(midiLearnTarget);
    ostrel_base::releaseAndClear(oscLearnTarget);
    engine = nullptr;
    Object::deInit();
}

ostrel_base::EntityId EngineContext::getEngineEid(bool* named) const
{
    if (named)
        *named = engine != nullptr;
    return engine ? engine->getEntityId() : ostrel_base::EntityId{};
}

uint32_t EngineContext::getElementSize(uint32_t mediaType)
{
    // Multiplied by getFramesForType this gives a buffer's bytes: with 16 control frames and 256
    // audio frames, MIDI needs 16 * 8 = 128 and audio 256 * 4 = 1024.
    return (mediaType == kMediaMidi || mediaType == kMediaClock) ? 8u : 4u;
}

uint32_t EngineContext::getFramesForType(uint32_t mediaType) const
{
    switch (mediaType) {
    case kMediaCv:
    case kMediaMidi:
    case kMediaClock:
    case kMediaCtlData:
        return ctlBufferSize;
    case kMediaAudio:
        return audioBuffSize;
    default:
        return 1;
    }
}

void EngineContext::addLearnedCc(Object* message)
{
    // A null message is ignored, so whoever drains the list meets no holes.
    if (message && learnedCcList)
        learnedCcList->add(message);
}

void EngineContext::emptyLearnedCcList()
{
    // Only the messages are released; the list stays for the next cycle.
    if (learnedCcList)
        learnedCcList->releaseAll();
}

void EngineContext::addOscReflection(Object* message)
{
    if (message && oscReflectionList)
        oscReflectionList->add(message);
}

void EngineContext::emptyOscReflectionList()
{
    if (oscReflectionList)
        oscReflectionList->releaseAll();
}

void EngineContext::setMidiLearnTarget(Object* request) { ostrel_base::assignRetained(midiLearnTarget, request); }

void EngineContext::setOscLearnTarget(Object* request) { ostrel_base::assignRetained(oscLearnTarget, request); }

} // namespace ostrel_model
