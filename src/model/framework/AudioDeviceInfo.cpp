/*
 * Describes one audio device as an object that can be copied and streamed, and passes questions
 * about the hardware to an opened platform device. The id, name and direction flags are plain
 * data, while the platform handle is derived from the id by reopenDevice, so id and handle have to
 * change together. Hardware calls go through device(); some methods catch AudioHardwareError and
 * answer with a fallback, others let it reach the caller. The handle belongs to one object and is
 * neither shared with copies nor written to a stream.
 */
#include "model/framework/AudioDeviceInfo.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/AudioDevice.h"
#include "model/framework/AudioDeviceInfoForReWire.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;
using ostrel_plat::AudioHardwareError;

namespace {

// Log lines print names with %s, which must not be given a null pointer, and a description may
// have no name.
const char* shownName(String* s) { return s ? s->getChars() : "(null)"; }

} // namespace

AudioDeviceInfo* AudioDeviceInfo::create(MemoryManager* mm, uint32_t deviceId, String* name, uint32_t hasInputs,
                                         uint32_t hasOutputs)
{
    AudioDeviceInfo* info = ostrel_base::create<AudioDeviceInfo>(mm);
    if (info)
        info->init(deviceId, name, hasInputs, hasOutputs);
    return info;
}

AudioDeviceInfo* AudioDeviceInfo::cast(Object* o)
{
    // An object counts as an AudioDeviceInfo only if its type code is listed here, so a further
    // subclass needs its own entry.
    static constexpr uint32_t kCodes[] = {kTypeCode, AudioDeviceInfoForReWire::kTypeCode};
    return objectCastAny<AudioDeviceInfo>(o, kCodes);
}

// --- Object operations ---

void AudioDeviceInfo::init(uint32_t autorelease)
{
    PortMeta::init(autorelease);
    deviceId = 0;
    // Plain assignment, with nothing deleted or released: this is for an object that holds nothing
    // yet. The null matters, because reopenDevice later deletes whatever this pointer holds.
    platformDevice = nullptr;
    deviceName = nullptr;
    hasInputs = 0;
    hasOutputs = 0;
}

void AudioDeviceInfo::deInit()
{
    // The handle is an ordinary C++ object owned here and is deleted, while the name is reference
    // counted and is released. Both go before the base class is taken down.
    delete platformDevice;
    platformDevice = nullptr;
    releaseAndClear(deviceName);
    PortMeta::deInit();
}

// Overwrites an existing description, where clone makes a new one. The handle is not copied; the
// target opens its own through setDeviceId.
void AudioDeviceInfo::copyDeviceInto(AudioDeviceInfo* copy, MemoryManager* mm)
{
    copyInto(copy, mm);
    copy->setDeviceName(deviceName ? static_cast<String*>(deviceName->cloneWithMemoryManager(mm)) : nullptr);
    // With equal ids the target keeps the handle it has. setDeviceId is not even called, so its
    // retry for a missing handle does not happen here.
    if (copy->deviceId != deviceId)
        copy->setDeviceId(deviceId);
    copy->hasInputs = hasInputs;
    copy->hasOutputs = hasOutputs;
}

AudioDeviceInfo* AudioDeviceInfo::clone() { return cloneWithMemoryManager(MM()); }

AudioDeviceInfo* AudioDeviceInfo::cloneWithMemoryManager(MemoryManager* mm)
{
    log("AudioDeviceInfo.clone\n");
    String* name = deviceName ? static_cast<String*>(deviceName->cloneWithMemoryManager(mm)) : nullptr;
    // create opens a separate handle for the copy. Each object deletes its own in deInit, so
    // copying the pointer instead would delete it twice.
    AudioDeviceInfo* copy = create(mm, deviceId, name, hasInputs, hasOutputs);
    // The port definition's fields too: a description read back from a stream keeps the
    // device's name only there, and a clone must not lose it.
    if (copy)
        copyInto(copy, mm);
    return copy;
}

void AudioDeviceInfo::traverse(Visitor* visitor, void* arg)
{
    PortMeta::traverse(visitor, arg);
    // The name is the one object this level holds. The platform handle is not passed to the
    // visitor.
    visitor->visit(deviceName, arg);
}

void AudioDeviceInfo::print() {}

// --- stream form ---

uint32_t AudioDeviceInfo::totalStreamSize() { return PortMeta::totalStreamSize() + totalStreamSizeOf(deviceName); }

void AudioDeviceInfo::writeReferencedObjects(ObjectOutputStream* out)
{
    PortMeta::writeReferencedObjects(out);
    // Writes the name object itself; writeToStream then stores only a reference to it. An object
    // field added here also belongs in totalStreamSize and traverse.
    out->writeObject(deviceName);
}

void AudioDeviceInfo::writeToStream(ObjectOutputStream* out)
{
    PortMeta::writeToStream(out);
    // The qualified call gives this level's own size even when the object is of a subclass. That
    // size has to match the four fields written below.
    out->writeSegmentHeader(this, AudioDeviceInfo::localStreamSize());
    // The order is the format: id, name reference, inputs, outputs. initFromStream reads them in
    // the same order, so a change on one side needs the same change on the other.
    out->writeUInt(deviceId);
    out->writeObjectRef(deviceName);
    out->writeUInt(hasInputs);
    out->writeUInt(hasOutputs);
}

void AudioDeviceInfo::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The port definition's level runs init: every field starts as in a new description.
    PortMeta::initFromStream(in, refNum);
    // Steps past the port definition's data to the segment that writeToStream opened for this
    // level.
    in->nextSegment();
    deviceId = in->readUIntOrDefault(deviceId);
    // Whatever the id: the device may be present in this run even if it was not when the
    // description was written.
    reopenDevice(deviceId, false);
    // The default of null lets a record without a name skip both branches below, since
    // dynamic_cast of null is null too.
    Object* obj = in->readObjectRefOrDefault(nullptr);
    if (String* s = dynamic_cast<String*>(obj)) {
        // Goes to the port definition through setName, not to deviceName, which keeps the null
        // that init gave it.
        setName(s);
    } else if (obj) {
        // Only the name is given up: reading goes on, so the two flags that follow are still taken
        // from their places.
        logError("AudioDeviceInfo.initFromStream, name is not a String, tc: %s\n",
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
    }
    // A record without a name keeps the port definition's own (a description read and
    // written again carries the name only there).
    hasInputs = in->readUIntOrDefault(hasInputs);
    hasOutputs = in->readUIntOrDefault(hasOutputs);
    outPrintf("AudioDeviceInfo.initFromStream\n");
}

// --- fields ---

void AudioDeviceInfo::init(uint32_t id, String* name, uint32_t inputs, uint32_t outputs)
{
    log("AudioDeviceInfo.init, devId: %d name: %s\n", int(id), shownName(name));
    deviceId = id;
    setDeviceName(name);
    hasInputs = inputs;
    hasOutputs = outputs;
    // With true, an id from kFirstNonHardwareId upwards gets no handle at all, unlike in
    // initFromStream, which tries any id.
    reopenDevice(id, true);
    log("... devId: %d caD: %p name: %s\n", int(id), static_cast<void*>(platformDevice), shownName(name));
}

void AudioDeviceInfo::reopenDevice(uint32_t id, bool onlyHardwareIds)
{
    delete platformDevice;
    // Cleared before the open, so that if the id is not opened, or the open throws, no pointer to
    // the deleted device remains for deInit to delete again.
    platformDevice = nullptr;
    if (!onlyHardwareIds || id < kFirstNonHardwareId)
        platformDevice = audio_device_detail::open(id);
}

void AudioDeviceInfo::setDeviceId(uint32_t id)
{
    // Nothing to do if the id is the same and a handle exists, or if the id is one that gets no
    // handle. The same hardware id without a handle goes on, so setting it again retries the open
    // for a device that has since appeared.
    if (id == deviceId && (platformDevice || id >= kFirstNonHardwareId))
        return;
    deviceId = id;
    reopenDevice(id, true);
}

uint32_t AudioDeviceInfo::getDeviceId() { return deviceId; }
void AudioDeviceInfo::setHasInputs(uint32_t v) { hasInputs = v; }
uint32_t AudioDeviceInfo::getHasInputs() { return hasInputs; }
void AudioDeviceInfo::setHasOutputs(uint32_t v) { hasOutputs = v; }
uint32_t AudioDeviceInfo::getHasOutputs() { return hasOutputs; }
String* AudioDeviceInfo::getDeviceName() { return deviceName; }
// Changes deviceName only; the port definition's name, set by setName, is separate.
void AudioDeviceInfo::setDeviceName(String* s) { assignRetained(deviceName, s); }

// --- hardware questions ---

AudioHardwareDevice& AudioDeviceInfo::device() { return audio_device_detail::require(platformDevice, deviceId); }

// This and the next two methods have no catch, so an AudioHardwareError reaches the caller.
uint32_t AudioDeviceInfo::usesVariableIOBufferSize() { return device().usesVariableBufferFrameSizes() ? 1 : 0; }

uint32_t AudioDeviceInfo::getIOBufferSize() { return device().getBufferFrameSize(); }

void AudioDeviceInfo::setIOBufferSize(uint32_t frames) { device().setBufferFrameSize(frames); }

void AudioDeviceInfo::getIOBufferSizeRange(uint32_t& minFrames, uint32_t& maxFrames)
{
    log("AudioDeviceInfo.getIOBufferSizeRange, dev: %d\n", int(deviceId));
    try {
        // Fetched into a local first, so an error cannot leave one limit from the device and the
        // other from the fallback.
        const ostrel_plat::FrameSizeRange range = device().getBufferFrameSizeRange();
        minFrames = range.minimum;
        maxFrames = range.maximum;
    } catch (const AudioHardwareError& e) {
        log("AudioDeviceInfo.getIOBufferSizeRange, err: %d\n", int(e.code()));
        // Both limits get the same number, so the caller sees a range with exactly one size.
        minFrames = kFallbackIOBufferSize;
        maxFrames = kFallbackIOBufferSize;
    }
}

uint32_t AudioDeviceInfo::getNumberAvailableClockSources()
{
    log("AudioDeviceInfo.getNumberAvailableClockSources devId: %d caDev: %p\n", int(deviceId),
        static_cast<void*>(platformDevice));
    try {
        // A device that is gone answers like one without clock control.
        AudioHardwareDevice& d = device();
        // Asked before the list is fetched. The caller gets 0 for no control, an empty list or an
        // error alike, and only the log tells them apart.
        if (!d.hasClockSourceControl()) {
            log(".. no clock control\n");
            return 0;
        }
        return uint32_t(d.getClockSources().size());
    } catch (const AudioHardwareError& e) {
        log("AudioDeviceInfo.getNumberAvailableClockSources, err: %d\n", int(e.code()));
        return 0;
    }
}

uint32_t AudioDeviceInfo::getAvailableClockSourceByIndex(uint32_t index)
{
    try {
        // The list is fetched anew on each call and may have shrunk since the caller asked for the
        // count. The index test covers that: with two sources, index 2 gives 0.
        const std::vector<uint32_t> sources = device().getClockSources();
        return index < sources.size() ? sources[index] : 0;
    } catch (const AudioHardwareError&) {
        return 0;
    }
}

String* AudioDeviceInfo::getClockSourceNameForID(uint32_t sourceId)
{
    std::string name;
    bool named = false;
    try {
        // An error leaves named false, so a failed call and a source without a name both end in
        // "Unknown Device".
        named = device().getClockSourceName(sourceId, name);
    } catch (const AudioHardwareError&) {
    }
    if (!named)
        return String::create(MM(), "Unknown Device");
    return audio_device_detail::makeLimitedString(MM(), name, kClockSourceNameLimit);
}

uint32_t AudioDeviceInfo::getCurrentClockSourceID()
{
    try {
        return device().getCurrentClockSource();
    } catch (const AudioHardwareError&) {
        // The same 0 that an index out of range gives in getAvailableClockSourceByIndex, so it
        // does not prove that a source was read.
        return 0;
    }
}

void AudioDeviceInfo::setCurrentClockSourceByID(uint32_t sourceId)
{
    try {
        device().setCurrentClockSource(sourceId);
    } catch (const AudioHardwareError&) {
        // The error ends here and nothing is returned; a caller that must know whether the change
        // took effect has to ask getCurrentClockSourceID.
        logError("ZCoreAudioDevice: err setting clock source %d\n", int(sourceId));
    }
}

// Lets an AudioHardwareError through, while setNominalSampleRate catches it and only prints a
// line.
double AudioDeviceInfo::getNominalSampleRate() { return device().getNominalSampleRate(); }

void AudioDeviceInfo::setNominalSampleRate(double rate)
{
    try {
        device().setNominalSampleRate(rate);
    } catch (const AudioHardwareError&) {
        outPrintf("ERR: ZCoreAudioDevice: err setting sample rate: %f\n", rate);
    }
}

uint32_t AudioDeviceInfo::getNumberNominalSampleRateRanges()
{
    log("AudioDeviceInfo.getNumberNominalSampleRateRanges, dev: %d\n", int(deviceId));
    try {
        return uint32_t(device().getAvailableNominalSampleRates().size());
    } catch (const AudioHardwareError& e) {
        log("AudioDeviceInfo.getNumberNominalSampleRateRanges, err: %d\n", int(e.code()));
        // A count of 0 keeps a loop over the ranges from starting, and so from calling
        // getNominalSampleRateRangeByIndex, which does not catch the error.
        return 0;
    }
}

void AudioDeviceInfo::getNominalSampleRateRangeByIndex(uint32_t index, double& minRate, double& maxRate)
{
    // One fetch serves both limits, so they belong to the same range. An index past the end gives
    // 0.0 for both: with three ranges, index 3 does.
    const std::vector<ostrel_plat::SampleRateRange> ranges = device().getAvailableNominalSampleRates();
    minRate = index < ranges.size() ? ranges[index].minimum : 0.0;
    maxRate = index < ranges.size() ? ranges[index].maximum : 0.0;
}

uint32_t AudioDeviceInfo::countAudioDeviceChannels(uint32_t output)
{
    std::vector<uint32_t> configuration;
    try {
        // Any non-zero output selects the output side. The log line below reports the opposite
        // sense, so output 1 appears as isInput 0.
        configuration = device().getStreamConfiguration(output ? AudioDeviceSide::kOutput : AudioDeviceSide::kInput);
    } catch (const AudioHardwareError&) {
        // A failed query counts as no channels, and leaves before the log line.
        return 0;
    }
    const uint32_t channels = audio_device_detail::sumChannels(configuration);
    log("AudioDeviceInfo.countAudioDeviceChannels : devId: %u numCh: %u isInput: %d\n", unsigned(deviceId),
        unsigned(channels), output ? 0 : 1);
    return channels;
}

} // namespace ostrel_model
