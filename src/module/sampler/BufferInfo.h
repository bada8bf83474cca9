#pragma once
// The record of one sampler buffer: where its audio came from (a file, several files, or
// blank), its length, format and parameter store (buffer parameters 6001..6041 at entry
// id - 6001), its undo history of loop files, the audio object itself and the run-time state
// the looper and the render keep for it. Streamed are name, colour, file, length, channel
// count, buffer type, path list, store, slice analysis and sample rate.
//
// The audio object is not reference counted by the record: the dispatcher makes it on the
// general heap and the record holds that one reference until the module hands the object back
// to the dispatcher to be freed (message 1732). A record never frees audio itself.
//
// Threads: the module's domain; the render reads and writes the run-time fields without locks.

#include "module/sampler/ItemInfo.h"

#include "base/ParamValue.h"
#include "base/ParamValueArray.h"

#include <string>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class EngineContext;
class MediaBufferAudio;
class MediaBufferAudioNg;

class BufferInfo : public ItemInfo {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("binf");
    static constexpr const char* kClassName = "BufferInfo";
    static constexpr uint32_t kSegmentSize = 8 + 36;
    static constexpr uint32_t kHistoryCapacity = 16;
    static constexpr int32_t kTypeFromFiles = 1;
    static constexpr int32_t kTypeBlank = 2;
    static constexpr uint32_t kHistoryChannels = 8;

    // Every field at its initial value, an empty store of capacity 41.
    static BufferInfo* create(ostrel_base::MemoryManager* mm);
    static BufferInfo* cast(Object* o) { return ostrel_base::objectCast<BufferInfo>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    Object* clone() override { return cloneWithMemoryManager(MM()); }
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return ItemInfo::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- the store ---
    void setDefaultValuesForAllParams();
    // Entry id - 6001; an id outside 6001..6041 is logged and used all the same.
    ostrel_base::ParamValue getBufferParam(uint32_t id);
    void setBufferParam(uint32_t id, const ostrel_base::ParamValue& value);
    ostrel_base::ParamValue storeValue(uint32_t entry) const
    {
        return store ? store->getValue(entry) : ostrel_base::ParamValue();
    }
    ostrel_base::ParamValueArray* getStore() const { return store; }

    // --- where the audio came from ---
    ostrel_base::String* getFile() const { return file; }
    void setFile(ostrel_base::String* s);
    ostrel_base::String* getMidiClipPath() const { return midiClipPath; }
    void setMidiClipPath(ostrel_base::String* s);
    ostrel_base::ArrayList* getPathList() const { return pathList; }
    void setPathList(ostrel_base::ArrayList* list);
    Object* getSliceAnalysis() const { return sliceAnalysis; }
    void setSliceAnalysis(Object* o);
    double getLengthInSeconds() const { return lengthInSeconds; }
    void setLengthInSeconds(double seconds);
    int32_t getNumChannels() const { return channelCount; }
    void setNumChannels(int32_t n) { channelCount = n; }
    int32_t getBufferType() const { return bufferType; }
    void setBufferType(int32_t t) { bufferType = t; }
    uint32_t getPositionsReported() const { return positionsReported; }
    void setPositionsReported(uint32_t v) { positionsReported = v; }
    float getSampleRate() const { return sampleRate; }
    void setSampleRate(float r) { sampleRate = r; }

    // --- the audio (see the note above on ownership) ---
    MediaBufferAudioNg* getBufferAudio() const { return bufferAudio; }
    // The head's frames that still lie in the old audio are copied over first (see headInLoop).
    void setBufferAudio(MediaBufferAudioNg* audio)
    {
        if (headInLoop)
            settleHead();
        bufferAudio = audio;
    }
    MediaBufferAudio* getFirstBuffer() const { return firstBuffer; }
    // The head buffer with the frames it holds (see headInLoop), for every reader but the
    // record head itself, which takes headBuffer.
    MediaBufferAudio* getFadeOutBuffer()
    {
        if (headInLoop)
            settleHead();
        return fadeOutBuffer;
    }
    MediaBufferAudio* headBuffer() const { return fadeOutBuffer; }
    MediaBufferAudio* getRecTapBuffer() const { return recTapBuffer; }
    // The three working buffers for `context` with `channels` channels; nothing without one.
    void createMediaBuffers(EngineContext* context, uint32_t channels);
    // Frames of the first two: eight cycles and four frames.
    static uint32_t mediaBufferFrames(EngineContext* context);

    // --- undo history of loop files ---
    void addHistoryPath(ostrel_base::String* path);
    ostrel_base::String* currentHistoryPath() const;
    ostrel_base::String* stepBack();
    bool canStepBack() const;
    ostrel_base::String* stepForward();
    bool canStepForward() const;
    void historyPosition(int32_t* position, int32_t* count) const;
    void clearHistory();
    // Keeps the newest `keep` entries: older ones move (in order) into `dropped` when given, and
    // the cursor follows its entry (-1 when that entry left). Answers how many left.
    uint32_t dropOldestHistory(uint32_t keep, ostrel_base::ArrayList* dropped);
    int32_t getHistoryCursor() const { return historyCursor; }
    ostrel_base::ArrayList* getHistory() const { return history; }
    // A new list (autoreleased) of clones of the history paths that lie in this user's
    // temporary folder, judged on the canonical path (links and ".." resolved).
    ostrel_base::ArrayList* temporaryHistoryFiles();
    // True when `path`, resolved, lies inside `folder`, resolved.
    static bool isInsideFolder(const char* path, const std::string& folder);

    // --- run-time state ---
    uint32_t getRunWord1() const { return runWord1; }
    void setRunWord1(uint32_t v) { runWord1 = v; }
    uint32_t getRunWord2() const { return runWord2; }
    void setRunWord2(uint32_t v) { runWord2 = v; }
    float getRunFloat() const { return runFloat; }
    void setRunFloat(float v) { runFloat = v; }
    uint32_t getButtonEnableFlags() const { return buttonEnableFlags; }
    void setButtonEnableFlags(uint32_t v) { buttonEnableFlags = v; }
    uint32_t multStartSample = 0, multLoopLength = 0, multiplyState = 0, multPassCount = 0;
    uint32_t multMaxLength = 0, multReadIndex = 0, multCopyIndex = 0, multSavedLength = 0;
    int32_t recTapLockedZone = -1;
    float recTapSpeed = 1.0f;
    float headPhase = -4.0f;
    float headHistory[kHistoryChannels][8] = {};
    float inputPhase = 0.0f;
    float inputHistory[kHistoryChannels][8] = {};
    // A loop-closing stop whose beat the head reaches only in a later cycle: the loop length
    // it closes at (0: none).
    uint32_t loopCloseLength = 0;
    // Frames the head passed as silence since the take began (cycles the device played
    // without us): a beat that fell among them is only seen at the next cycle's start.
    uint32_t takeMissedFrames = 0;
    // The record-tap buffer as the head last left it all +0 (its buffer, frame count, first
    // channel's data and the frames cleared in every channel), so a head that clears it cycle
    // after cycle clears it once; anything else the head writes there forgets it (null).
    const MediaBufferAudio* recTapClearBuffer = nullptr;
    const float* recTapClearData = nullptr;
    uint32_t recTapClearFrames = 0;
    uint32_t recTapClearSpan = 0;
    // The record head moved since the interface tick last queued its "Rec Location".
    bool recLocationToPublish = false;
    // The seven buffer parameters a plain recording cycle (speed 1 forwards, no feedback) was
    // last decided from, as the store held them, and the source they chose: while the store
    // holds the same seven bit for bit, what they decide holds too, and the record head skips
    // reading and weighing them again. The decision depends on nothing else kept here: the
    // buffers and the head's own state are looked at every cycle.
    static constexpr uint32_t kPlainParamCount = 7;
    ostrel_base::ParamValue plainParams[kPlainParamCount] = {};
    int32_t plainSource = 0;
    bool plainParamsKept = false;
    // A steady plain recording cycle leaves the head buffer unwritten: the frames it would hold
    // are the ones it wrote to the loop, `headLoopFrames` from `headLoopStart` in the first
    // `headLoopChannels` channels of `headInLoop`, and stay there until the head moves on or
    // something reads the head. settleHead copies them into the head buffer (at most once a
    // take, when it stops or the head leaves the steady cycle) and forgets them.
    const MediaBufferAudioNg* headInLoop = nullptr;
    uint32_t headLoopStart = 0;
    uint32_t headLoopFrames = 0;
    uint32_t headLoopChannels = 0;
    void settleHead();

private:
    void resetRunTimeState();

    ostrel_base::String* file = nullptr;
    ostrel_base::String* midiClipPath = nullptr;
    ostrel_base::ArrayList* pathList = nullptr;
    Object* sliceAnalysis = nullptr;
    int32_t historyCursor = -1;
    ostrel_base::ArrayList* history = nullptr;
    double lengthInSeconds = 5.0;
    int32_t channelCount = 0;
    int32_t bufferType = 0;
    uint32_t positionsReported = 0;
    float sampleRate = 44100.0f;
    uint32_t runWord1 = 0;
    uint32_t runWord2 = 0;
    float runFloat = 0.0f;
    MediaBufferAudio* firstBuffer = nullptr;
    MediaBufferAudio* fadeOutBuffer = nullptr;
    MediaBufferAudio* recTapBuffer = nullptr;
    MediaBufferAudioNg* bufferAudio = nullptr;
    ostrel_base::ParamValueArray* store = nullptr;
    uint32_t buttonEnableFlags = 0;
};

} // namespace ostrel_model
