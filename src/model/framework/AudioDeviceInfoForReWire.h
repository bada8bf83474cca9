#pragma once
// The description of the ReWire output as a device, so that a stored set-up that names it can
// be read back. There is no hardware behind it: every hardware question logs a warning and
// answers a fixed value, and the setters do nothing.
//
// Threads: as AudioDeviceInfo (made by the dispatcher, clones elsewhere).

#include "model/framework/AudioDeviceInfo.h"

namespace ostrel_model {

class AudioDeviceInfoForReWire : public AudioDeviceInfo {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rwdi");
    static constexpr const char* kClassName = "AudioDeviceInfoForReWire";
    // Header only: the class adds no fields.
    static constexpr uint32_t kSegmentSize = 8;
    static constexpr uint32_t kFixedIOBufferSize = 512;
    static constexpr double kFixedSampleRate = 44100.0;
    static constexpr uint32_t kFixedChannelCount = 32;

    // Device id 99999, name "ReWire", no inputs, outputs; autoreleased.
    static AudioDeviceInfoForReWire* create(ostrel_base::MemoryManager* mm);
    // A mismatch prints "AudioDeviceInfoForReWire: illegal cast!" and yields null.
    static AudioDeviceInfoForReWire* cast(Object* o) { return ostrel_base::objectCast<AudioDeviceInfoForReWire>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Device id 99999, no inputs, outputs; the name comes with create or from the stream.
    void init(uint32_t autorelease) override;
    using AudioDeviceInfo::init;
    // A ReWire description again, with the same fields.
    AudioDeviceInfoForReWire* clone() override;
    AudioDeviceInfoForReWire* cloneWithMemoryManager(MemoryManager* mm) override;

    // Stream form: the device description's record and an empty segment.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override
    {
        return AudioDeviceInfo::streamSize() + AudioDeviceInfoForReWire::localStreamSize();
    }

    // --- fixed answers; each logs "ReWireDevice, suspicous call" ---
    uint32_t usesVariableIOBufferSize() override;
    uint32_t getIOBufferSize() override;
    void setIOBufferSize(uint32_t frames) override;
    void getIOBufferSizeRange(uint32_t& minFrames, uint32_t& maxFrames) override;
    uint32_t getNumberAvailableClockSources() override;
    uint32_t getAvailableClockSourceByIndex(uint32_t index) override;
    String* getClockSourceNameForID(uint32_t sourceId) override;
    uint32_t getCurrentClockSourceID() override;
    void setCurrentClockSourceByID(uint32_t sourceId) override;
    double getNominalSampleRate() override;
    void setNominalSampleRate(double rate) override;
    uint32_t getNumberNominalSampleRateRanges() override;
    void getNominalSampleRateRangeByIndex(uint32_t index, double& minRate, double& maxRate) override;
    // 32, without a warning.
    uint32_t countAudioDeviceChannels(uint32_t output) override;

private:
    void warnSuspicious();
};

} // namespace ostrel_model
