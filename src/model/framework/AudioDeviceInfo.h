#pragma once
// One side (input or output) of an audio device, described as a port definition so that the
// preferences can list and choose devices and the master patchbay set-up can store which
// device it was made for. It also answers the preference panel's questions about the device
// (buffer sizes, clock sources, sample rates, channel counts) through the platform's device
// object for its id.
//
// Failures: the buffer-size range, clock-source count, sample-rate range count and channel
// count have fallback answers when the device refuses (see each operation); reading the
// current clock source answers 0 and setting the clock source or the sample rate reports the
// refusal. Every other question throws ostrel_plat::AudioHardwareError to the caller, as it
// does for a description without a device object (ids from 9999 up, or an id the installed
// lister does not know).
//
// Threads: made by the dispatcher when it reads the device list; other domains receive
// clones. The hardware questions talk to the sound server and must not be asked on the
// engine's render thread.

#include "model/framework/PortMeta.h"
#include "plat/AudioDeviceLister.h"

#include <cstdint>

namespace ostrel_model {

class AudioDeviceInfo : public PortMeta {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("advi");
    static constexpr const char* kClassName = "AudioDeviceInfo";

    // The id the ReWire output is described under.
    static constexpr uint32_t kReWireDeviceId = 99999;
    // Ids from here up name no hardware device: no device object is opened for them.
    static constexpr uint32_t kFirstNonHardwareId = 9999;
    // Answers when the device reports no buffer-size range.
    static constexpr uint32_t kFallbackIOBufferSize = 512;
    // Longest clock-source name kept, in bytes.
    static constexpr uint32_t kClockSourceNameLimit = 255;
    // Header plus device id, name reference and the two flags.
    static constexpr uint32_t kSegmentSize = 8 + 16;

    // A description of one side of device `deviceId`, autoreleased; runs init below.
    static AudioDeviceInfo* create(ostrel_base::MemoryManager* mm, uint32_t deviceId, String* name,
                                   uint32_t hasInputs, uint32_t hasOutputs);
    // Accepts AudioDeviceInfo and AudioDeviceInfoForReWire; a mismatch prints
    // "AudioDeviceInfo: illegal cast!" and yields null.
    static AudioDeviceInfo* cast(Object* o);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Device id 0, no device object, no name, both flags 0.
    void init(uint32_t autorelease) override;
    // Frees the device object and releases the name.
    void deInit() override;
    // Logs "AudioDeviceInfo.clone"; a new description of the same id, name (cloned) and
    // flags, with its own device object and the port definition's fields.
    AudioDeviceInfo* clone() override;
    AudioDeviceInfo* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A device description prints nothing.
    void print() override;

    // Stream form: the port definition's record, then one segment: device id, name
    // reference, has inputs, has outputs. Reading opens a device object for the id read, and
    // the name read becomes the port definition's name (getDeviceName then answers null).
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return PortMeta::streamSize() + AudioDeviceInfo::localStreamSize(); }
    uint32_t totalStreamSize() override;

    // --- operations of a device description ---
    using PortMeta::init;
    // Sets the fields, logs "AudioDeviceInfo.init, devId: %d name: %s" and
    // "... devId: %d caD: %p name: %s", and opens the device object for ids below 9999.
    virtual void init(uint32_t deviceId, String* name, uint32_t hasInputs, uint32_t hasOutputs);
    // A new id also gets the device object of that id, so the answers follow the id.
    virtual void setDeviceId(uint32_t id);
    virtual uint32_t getDeviceId();
    virtual void setHasInputs(uint32_t v);
    virtual uint32_t getHasInputs();
    virtual void setHasOutputs(uint32_t v);
    virtual uint32_t getHasOutputs();
    virtual String* getDeviceName();
    // Retains the new name and releases the old one.
    virtual void setDeviceName(String* s);
    virtual uint32_t usesVariableIOBufferSize();
    virtual uint32_t getIOBufferSize();
    virtual void setIOBufferSize(uint32_t frames);
    // 512 to 512 when the device reports no range.
    virtual void getIOBufferSizeRange(uint32_t& minFrames, uint32_t& maxFrames);
    // 0 when the device has no clock selection or cannot list its sources.
    virtual uint32_t getNumberAvailableClockSources();
    // The id of the clock source at `index`; 0 past the end of the list.
    virtual uint32_t getAvailableClockSourceByIndex(uint32_t index);
    // The name cut to 255 bytes at a character boundary, autoreleased; "Unknown Device"
    // when the device has no name for the source.
    virtual String* getClockSourceNameForID(uint32_t sourceId);
    // 0 when the device refuses.
    virtual uint32_t getCurrentClockSourceID();
    // A refusal logs "ZCoreAudioDevice: err setting clock source %d".
    virtual void setCurrentClockSourceByID(uint32_t sourceId);
    virtual double getNominalSampleRate();
    // A refusal prints "ERR: ZCoreAudioDevice: err setting sample rate: %f".
    virtual void setNominalSampleRate(double rate);
    // 0 when the device does not list its rates.
    virtual uint32_t getNumberNominalSampleRateRanges();
    // The range at `index`; 0 to 0 past the end of the list.
    virtual void getNominalSampleRateRangeByIndex(uint32_t index, double& minRate, double& maxRate);
    // The channels of the input side (`output` 0) or the output side: the sum over the
    // side's stream configuration; 0 when the device cannot report it.
    virtual uint32_t countAudioDeviceChannels(uint32_t output);

    ostrel_plat::AudioHardwareDevice* getPlatformDevice() const { return platformDevice; }

protected:
    // Copies this level's fields and the port definition's into `copy`, names from `mm`.
    void copyDeviceInto(AudioDeviceInfo* copy, MemoryManager* mm);

private:
    // The device object, or an AudioHardwareError when there is none.
    ostrel_plat::AudioHardwareDevice& device();
    // Replaces the device object with one for `id` (none when `onlyHardwareIds` and the id
    // names no hardware).
    void reopenDevice(uint32_t id, bool onlyHardwareIds);

    uint32_t deviceId = 0;
    ostrel_plat::AudioHardwareDevice* platformDevice = nullptr; // owned
    String* deviceName = nullptr;
    uint32_t hasInputs = 0;
    uint32_t hasOutputs = 0;
};

} // namespace ostrel_model
