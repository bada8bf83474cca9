/*
 * Stands in for a hardware device where the ReWire output is described, so callers can treat it
 * like other device descriptions. Creation, cloning and the stream form build on the base class,
 * while the hardware questions are overridden with constants or empty bodies and never reach a
 * device object. The overrides share no state of their own.
 */
#include "model/framework/AudioDeviceInfoForReWire.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"

namespace ostrel_model {

using namespace ostrel_base;

AudioDeviceInfoForReWire* AudioDeviceInfoForReWire::create(MemoryManager* mm)
{
    AudioDeviceInfoForReWire* info = ostrel_base::create<AudioDeviceInfoForReWire>(mm);
    // The inherited four-argument init supplies the name, which the one-argument init leaves
    // unset.
    if (info)
        info->init(kReWireDeviceId, String::create(mm, "ReWire"), 0, 1);
    return info;
}

void AudioDeviceInfoForReWire::init(uint32_t autorelease)
{
    AudioDeviceInfo::init(autorelease);
    // Plain field settings: the ReWire id names no hardware, so there is no device to open.
    setDeviceId(kReWireDeviceId);
    setHasInputs(0);
    setHasOutputs(1);
}

AudioDeviceInfoForReWire* AudioDeviceInfoForReWire::clone() { return cloneWithMemoryManager(MM()); }

AudioDeviceInfoForReWire* AudioDeviceInfoForReWire::cloneWithMemoryManager(MemoryManager* mm)
{
    log("AudioDeviceInfo.clone\n");
    // The copy must be of this class: a plain AudioDeviceInfo with id 99999 has no device object,
    // so its hardware questions would throw.
    AudioDeviceInfoForReWire* copy = ostrel_base::create<AudioDeviceInfoForReWire>(mm);
    if (copy)
        copyDeviceInto(copy, mm);
    return copy;
}

void AudioDeviceInfoForReWire::writeToStream(ObjectOutputStream* out)
{
    AudioDeviceInfo::writeToStream(out);
    // The qualified call bypasses virtual dispatch, so this header states 8 bytes even if a
    // subclass overrides the size.
    out->writeSegmentHeader(this, AudioDeviceInfoForReWire::localStreamSize());
}

void AudioDeviceInfoForReWire::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    AudioDeviceInfo::initFromStream(in, refNum);
    // Steps onto the empty segment that writeToStream adds after the base record; both sides must
    // keep this order.
    in->nextSegment();
    outPrintf("AudioDeviceInfoForReWire.initFromStream\n");
}

void AudioDeviceInfoForReWire::warnSuspicious() { logWarning("ReWireDevice, suspicous call\n"); }

uint32_t AudioDeviceInfoForReWire::usesVariableIOBufferSize()
{
    warnSuspicious();
    return 0;
}

uint32_t AudioDeviceInfoForReWire::getIOBufferSize()
{
    warnSuspicious();
    return kFixedIOBufferSize;
}

void AudioDeviceInfoForReWire::setIOBufferSize(uint32_t) { warnSuspicious(); }

// Neither reference is written, so the caller's values stay as they were.
void AudioDeviceInfoForReWire::getIOBufferSizeRange(uint32_t&, uint32_t&) { warnSuspicious(); }

uint32_t AudioDeviceInfoForReWire::getNumberAvailableClockSources()
{
    warnSuspicious();
    return 0;
}

uint32_t AudioDeviceInfoForReWire::getAvailableClockSourceByIndex(uint32_t)
{
    warnSuspicious();
    return 0;
}

// Callers must expect null here, where the base class answers "Unknown Device".
String* AudioDeviceInfoForReWire::getClockSourceNameForID(uint32_t)
{
    warnSuspicious();
    return nullptr;
}

uint32_t AudioDeviceInfoForReWire::getCurrentClockSourceID()
{
    warnSuspicious();
    return 0;
}

void AudioDeviceInfoForReWire::setCurrentClockSourceByID(uint32_t) { warnSuspicious(); }

double AudioDeviceInfoForReWire::getNominalSampleRate()
{
    warnSuspicious();
    return kFixedSampleRate;
}

void AudioDeviceInfoForReWire::setNominalSampleRate(double) { warnSuspicious(); }

uint32_t AudioDeviceInfoForReWire::getNumberNominalSampleRateRanges()
{
    warnSuspicious();
    return 0;
}

// Leaves both references untouched; a loop bounded by the range count, 0 here, never calls it.
void AudioDeviceInfoForReWire::getNominalSampleRateRangeByIndex(uint32_t, double&, double&) { warnSuspicious(); }

uint32_t AudioDeviceInfoForReWire::countAudioDeviceChannels(uint32_t) { return kFixedChannelCount; }

} // namespace ostrel_model
