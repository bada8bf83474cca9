#pragma once
// The looper's sample buffer: an audio buffer the looper records into, overdubs and multiplies
// while tap nodes play it. Besides the samples it carries the recorder's state (record flag,
// record index and markers), a crossfade companion buffer holding a copy of the audio the
// recorder overwrote (a tap that crosses the record head blends over to it), an optional
// multiply buffer, and the input level and fade values of the looper's render. The buffer has
// no logic beyond creation, trimming and accessors: the recorder and the taps read and write
// its fields in the same render cycle.
//
// The frame count is rounded up to a whole number of 4096-frame blocks, the samples are
// locked into memory (a failed lock is logged and survived).
//
// Threads: made by the dispatcher on the general heap (never from a domain's memory manager)
// and handed to the engine; fields are read and written on the engine's render thread without
// locks, and accessors never allocate, lock or log. Trimming logs through the domain's logger.
// Released through the dispatcher, never on the render path.

#include "model/framework/MediaBufferAudio.h"

namespace ostrel_model {

class MediaBufferAudioNg : public MediaBufferAudio {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mban");
    static constexpr const char* kClassName = "MediaBufferAudioNg";
    // Frame counts are whole multiples of this.
    static constexpr uint32_t kFrameBlock = 4096;
    // The crossfade companion length the dispatcher asks for (10 s at 44.1 kHz).
    static constexpr uint32_t kDefaultCrossfadeLength = 441000;

    // A buffer of `frames` rounded up to a multiple of 4096, `channels` channels of locked
    // samples, and a crossfade buffer of `crossfadeLength` frames of as many channels.
    // A heap object: it starts with one reference and ends with destroy (the dispatcher's
    // release path), which also destroys its companions. `mm` must be null (the general heap): a domain's manager is refused with
    // an error line and null, because the buffer crosses domains and outlives their pools.
    static MediaBufferAudioNg* create(ostrel_base::MemoryManager* mm, uint32_t type, uint32_t elementSize,
                                      uint32_t frames, uint32_t channels, uint32_t crossfadeLength);
    static MediaBufferAudioNg* cast(Object* o) { return ostrel_base::objectCast<MediaBufferAudioNg>(o); }
    // `frames` rounded up to a multiple of 4096; 0 when that does not fit 32 bits.
    static uint32_t roundedFrames(uint32_t frames);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Destroys the crossfade and multiply buffers (unless the buffer wrongly belongs to a
    // domain's manager, which is logged), then the audio part.
    void deInit() override;
    // The buffer, then the crossfade and multiply buffers.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // --- trimming ---
    // Logs, then the frame count becomes `frames`, at most the capacity (a larger count would
    // let readers run past the samples).
    void trimBufferToRecIndex(uint32_t frames);
    // The frame count becomes the record index (at most the capacity), without a log line.
    void trimBufferToRecIndexNow();
    // Logs; 0 when the frame count already is the capacity, else restores it and answers 1.
    uint32_t resetBufferToFullLength();

    // --- companions ---
    MediaBufferAudio* getXfadeBuffer() const { return xfadeBuffer; }
    MediaBufferAudio* getMultiplyBuffer() const { return multiplyBuffer; }
    // Takes over `buffer` without retaining it: it is destroyed with this buffer (released, if
    // it came from a manager). A previous multiply buffer goes the same way.
    void setMultiplyBuffer(MediaBufferAudio* buffer);

    // --- recording state ---
    uint32_t getXfadeLength() const { return xfadeLength; }
    void setXfadeLength(uint32_t v) { xfadeLength = v; }
    uint32_t getXfadeIndex() const { return xfadeIndex; }
    void setXfadeIndex(uint32_t v) { xfadeIndex = v; }
    uint32_t getRecordFlag() const { return recordFlag; }
    // Every change of the flag, even to the value it has, marks the record state changed.
    void setRecordFlag(uint32_t v)
    {
        recordFlag = v;
        recordStateChanged = 1;
    }
    uint32_t getStartRecQueued() const { return startRecQueued; }
    void setStartRecQueued(uint32_t v) { startRecQueued = v; }
    uint32_t getStopRecQueued() const { return stopRecQueued; }
    void setStopRecQueued(uint32_t v) { stopRecQueued = v; }
    uint32_t getRecordStateChanged() const { return recordStateChanged; }
    void setRecordStateChanged(uint32_t v) { recordStateChanged = v; }
    uint32_t getRecIndex() const { return recIndex; }
    void setRecIndex(uint32_t v) { recIndex = v; }
    uint32_t getCycleStartIndex() const { return cycleStartIndex; }
    void setCycleStartIndex(uint32_t v) { cycleStartIndex = v; }
    uint32_t getOverdubIndex() const { return overdubIndex; }
    void setOverdubIndex(uint32_t v) { overdubIndex = v; }
    uint32_t getRecStopIndex() const { return recStopIndex; }
    void setRecStopIndex(uint32_t v) { recStopIndex = v; }
    float getInputLevel() const { return inputLevel; }
    void setInputLevel(float v) { inputLevel = v; }
    float getAppliedInputGain() const { return appliedInputGain; }
    void setAppliedInputGain(float v) { appliedInputGain = v; }
    float getFadeGain() const { return fadeGain; }
    void setFadeGain(float v) { fadeGain = v; }
    float getFadeStep() const { return fadeStep; }
    void setFadeStep(float v) { fadeStep = v; }
    // 1 when recording or multiplying starts, 2 while the start fade runs, 0 after it.
    uint32_t getFadeMode() const { return fadeMode; }
    void setFadeMode(uint32_t v) { fadeMode = v; }
    uint32_t getRecStartIndex() const { return recStartIndex; }
    void setRecStartIndex(uint32_t v) { recStartIndex = v; }
    // How far waveform changes have been announced to the interface.
    uint32_t getWaveUpdateIndex() const { return waveUpdateIndex; }
    void setWaveUpdateIndex(uint32_t v) { waveUpdateIndex = v; }

private:
    void initLoop(uint32_t type, uint32_t elementSize, uint32_t frames, uint32_t channels, uint32_t crossfadeLength);

    uint32_t xfadeLength = 0;
    uint32_t xfadeIndex = 0;
    MediaBufferAudio* xfadeBuffer = nullptr;
    MediaBufferAudio* multiplyBuffer = nullptr;
    uint32_t recordFlag = 0;
    uint32_t startRecQueued = 0;
    uint32_t stopRecQueued = 0;
    uint32_t recordStateChanged = 0;
    uint32_t recIndex = 0;
    uint32_t cycleStartIndex = 0;
    uint32_t overdubIndex = 0;
    uint32_t recStopIndex = 0;
    float inputLevel = 1.0f;
    float appliedInputGain = 1.0f;
    float fadeGain = 0.0f;
    float fadeStep = 0.0f;
    uint32_t fadeMode = 0;
    uint32_t recStartIndex = 0;
    uint32_t waveUpdateIndex = 0;
};

} // namespace ostrel_model
