/*
 * Holds the state of one audio buffer: its file, parameter store and slice analysis, the working
 * media buffers, and a list of file paths that can be stepped through for undo. Objects come to
 * life either through init or through initFromStream, and both pass through the same run-time
 * reset before anything else is filled in. The stream methods and the clone carry the lasting
 * data, while media buffers and undo history stay with the instance. One cursor into the history
 * is shared by the adding, stepping and trimming methods, with -1 meaning that no entry is
 * current.
 */
#include "module/sampler/BufferInfo.h"

#include "base/ArrayList.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/files/FileUtils.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/RuzirIdavezeParams.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using Params = ostrel_module::RuzirIdavezeParams;

namespace {

// Resolves symbolic links and dot segments through realpath, which needs the path to exist. A null
// path or a failed lookup gives an empty string, which callers must treat as "unknown".
std::string canonicalPath(const char* path)
{
    char resolved[PATH_MAX];
    return path && realpath(path, resolved) ? std::string(resolved) : std::string();
}

} // namespace

BufferInfo* BufferInfo::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<BufferInfo>(mm); }

// Also resets values that are stored in the stream, such as length, channel count and sample rate,
// so initFromStream has to call it before reading; afterwards it would wipe what was read.
void BufferInfo::resetRunTimeState()
{
    historyCursor = -1;
    lengthInSeconds = 5.0;
    channelCount = 0;
    bufferType = 0;
    positionsReported = 0;
    sampleRate = 44100.0f;
    runWord1 = runWord2 = 0;
    runFloat = 0.0f;
    buttonEnableFlags = 0;
    multStartSample = multLoopLength = multiplyState = multPassCount = 0;
    multMaxLength = multReadIndex = multCopyIndex = multSavedLength = 0;
    recTapLockedZone = -1;
    recTapSpeed = 1.0f;
    headPhase = -4.0f;
    inputPhase = 0.0f;
    loopCloseLength = 0;
    plainParamsKept = false;
    for (uint32_t c = 0; c < kHistoryChannels; ++c)
        for (uint32_t i = 0; i < 8; ++i)
            headHistory[c][i] = inputHistory[c][i] = 0.0f;
}

void BufferInfo::init(uint32_t autorelease)
{
    ItemInfo::init(autorelease);
    resetRunTimeState();
    history = ArrayList::create(MM(), 0, kHistoryCapacity);
    store = ParamValueArray::create(MM(), 0, Params::kStoreCapacity);
}

// Gives up the owned objects before the base class is torn down. Pointers that are only cleared,
// such as headInLoop and recTapClearBuffer, hold no reference here, so releasing them would upset
// another owner's count.
void BufferInfo::deInit()
{
    ostrel_base::releaseAndClear(file);
    ostrel_base::releaseAndClear(midiClipPath);
    ostrel_base::releaseAndClear(pathList);
    ostrel_base::releaseAndClear(sliceAnalysis);
    ostrel_base::releaseAndClear(firstBuffer);
    ostrel_base::releaseAndClear(fadeOutBuffer);
    headInLoop = nullptr;
    ostrel_base::releaseAndClear(recTapBuffer);
    recTapClearBuffer = nullptr;
    ostrel_base::releaseAndClear(store);
    ostrel_base::releaseAndClear(history);
    // The audio is not released here: its holder must have it handed back before deInit, and a
    // pointer still set at this point is logged and then forgotten.
    if (bufferAudio)
        logError("BufferInfo.deInit, audio %p was never handed back to be freed\n", static_cast<void*>(bufferAudio));
    bufferAudio = nullptr;
    ItemInfo::deInit();
}

ostrel_base::Object* BufferInfo::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    BufferInfo* copy = create(mm);
    if (!copy)
        return nullptr;
    // Referenced objects are cloned with the target manager rather than shared, so later changes
    // to the copy's store or path list leave this instance alone.
    cloneItemInto(copy, mm);
    if (file)
        copy->setFile(static_cast<String*>(file->cloneWithMemoryManager(mm)));
    if (pathList)
        copy->setPathList(static_cast<ArrayList*>(pathList->cloneWithMemoryManager(mm)));
    if (sliceAnalysis)
        copy->setSliceAnalysis(sliceAnalysis->cloneWithMemoryManager(mm));
    copy->setLengthInSeconds(lengthInSeconds);
    copy->channelCount = channelCount;
    copy->bufferType = bufferType;
    if (store)
        ostrel_base::assignRetained(copy->store, static_cast<ParamValueArray*>(store->cloneWithMemoryManager(mm)));
    return copy;
}

void BufferInfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    ItemInfo::traverse(visitor, arg);
    for (Object* o : {static_cast<Object*>(file), static_cast<Object*>(pathList), sliceAnalysis,
                      static_cast<Object*>(firstBuffer), static_cast<Object*>(fadeOutBuffer),
                      static_cast<Object*>(recTapBuffer), static_cast<Object*>(store),
                      static_cast<Object*>(bufferAudio)})
        if (o)
            visitor->visit(o, arg);
}

// Must count the same four objects that writeReferencedObjects emits; adding a streamed reference
// means changing both, along with writeToStream and initFromStream.
uint32_t BufferInfo::totalStreamSize()
{
    return ItemInfo::totalStreamSize() + ostrel_base::totalStreamSizeOf(file) +
           ostrel_base::totalStreamSizeOf(pathList) + ostrel_base::totalStreamSizeOf(store) +
           ostrel_base::totalStreamSizeOf(sliceAnalysis);
}

void BufferInfo::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    ItemInfo::writeReferencedObjects(out);
    for (Object* o : {static_cast<Object*>(file), static_cast<Object*>(pathList), static_cast<Object*>(store),
                      sliceAnalysis})
        if (o)
            out->writeObject(o);
}

// The field order is the format: initFromStream reads in exactly this sequence. The sample rate
// stands last, where a reader can tell from the segment end that it is absent.
void BufferInfo::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    ItemInfo::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(file);
    out->writeDouble(lengthInSeconds);
    out->writeInt(channelCount);
    out->writeInt(bufferType);
    out->writeObjectRef(pathList);
    out->writeObjectRef(store);
    out->writeObjectRef(sliceAnalysis);
    out->writeFloat(sampleRate);
}

void BufferInfo::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    ItemInfo::initFromStream(in, refNum);
    resetRunTimeState();
    // Releases whatever an earlier use left in these slots, since the reads below assign the raw
    // pointers directly and would otherwise leak the old objects.
    for (Object** slot : {reinterpret_cast<Object**>(&file), reinterpret_cast<Object**>(&pathList),
                          &sliceAnalysis, reinterpret_cast<Object**>(&store)})
        ostrel_base::releaseAndClear(*slot);
    // The undo list is not part of the stream, so it is created here when init has not already
    // done so.
    if (!history)
        history = ArrayList::create(MM(), 0, kHistoryCapacity);
    in->nextSegment();
    file = in->readHeldObjectRefOf<String>();
    log("BufferInfo.initFromStream, this: %p file: %p\n", static_cast<void*>(this), static_cast<void*>(file));
    // Length, channels and type have no defaults: a segment that ends before them is an
    // error of the stream.
    setLengthInSeconds(in->readDouble());
    channelCount = in->readInt();
    bufferType = in->readInt();
    pathList = ostrel_base::retainedOrNull(ArrayList::cast(in->readObjectRefOrDefault(nullptr)));
    if (!in->atSegmentEnd())
        store = in->readHeldObjectRefOf<ParamValueArray>();
    // A segment without a store, or with a null reference for it, gets a fresh one filled with
    // defaults, so parameter reads have values to find.
    if (!store) {
        store = ParamValueArray::create(MM(), 0, Params::kStoreCapacity);
        setDefaultValuesForAllParams();
    }
    sliceAnalysis = ostrel_base::retainedOrNull(in->readObjectRefOrDefault(nullptr));
    // A segment that ends early leaves 0 here, not the 44100 set by the reset, so a missing rate
    // can be told from a stored one.
    sampleRate = in->atSegmentEnd() ? 0.0f : in->readFloat();
}

void BufferInfo::setDefaultValuesForAllParams() { Params::fillBufferDefaults(store); }

ParamValue BufferInfo::getBufferParam(uint32_t id)
{
    if (id < Params::kFirstBufferId || id > Params::kLastBufferId)
        logError("BufferInfo.getBufferParam, invalid id: %d\n", int(id));
    // Store slots count from the first buffer id, so kFirstBufferId itself lands in slot 0;
    // setBufferParam uses the same mapping.
    return storeValue(id - Params::kFirstBufferId);
}

void BufferInfo::setBufferParam(uint32_t id, const ParamValue& value)
{
    if (id < Params::kFirstBufferId || id > Params::kLastBufferId)
        logError("BufferInfo.getBufferParam, invalid id: %d\n", int(id));
    if (store)
        store->setValue(id - Params::kFirstBufferId, value);
}

void BufferInfo::setFile(String* s) { ostrel_base::assignRetained(file, s); }
void BufferInfo::setMidiClipPath(String* s) { ostrel_base::assignRetained(midiClipPath, s); }
void BufferInfo::setPathList(ArrayList* list) { ostrel_base::assignRetained(pathList, list); }
void BufferInfo::setSliceAnalysis(Object* o) { ostrel_base::assignRetained(sliceAnalysis, o); }

void BufferInfo::setLengthInSeconds(double seconds)
{
    lengthInSeconds = seconds;
    // A length read from a damaged file may be any number: only a whole-second value an int holds
    // is printed.
    const bool printable = std::isfinite(seconds) && std::fabs(seconds) < 2.0e9;
    // The value is kept as given whatever the log shows: 2.7 prints as 2, while NaN or 3e9 prints
    // as -1, because converting those to int would be undefined.
    log("BufferInfo.setLengthInSeconds: %d\n", printable ? int(seconds) : -1);
}

// Eight audio blocks plus four frames: a block size of 512 gives 4100. Without a context the
// answer is 0.
uint32_t BufferInfo::mediaBufferFrames(EngineContext* context)
{
    return context ? context->getAudioBuffSize() * 8 + 4 : 0;
}

void BufferInfo::createMediaBuffers(EngineContext* context, uint32_t channels)
{
    if (!context)
        return;
    const uint32_t frames = mediaBufferFrames(context);
    ostrel_base::assignRetained(firstBuffer, MediaBufferAudio::createWithLock(MM(), MediaBuffer::kMediaAudio, 4,
                                                                              frames, channels, false));
    ostrel_base::assignRetained(fadeOutBuffer, MediaBufferAudio::createWithLock(MM(), MediaBuffer::kMediaAudio, 4,
                                                                                frames, channels, false));
    // The new head buffer holds nothing of the old one's.
    headInLoop = nullptr;
    ostrel_base::assignRetained(recTapBuffer, MediaBufferAudio::createForEngineContext(MM(), context, channels));
    recTapClearBuffer = nullptr;
}

// Copies the loop piece that headInLoop refers to into fadeOutBuffer, so the head no longer
// depends on that audio. The reference is dropped first, so it is gone even when a check below
// ends the method without copying.
void BufferInfo::settleHead()
{
    const MediaBufferAudioNg* audio = headInLoop;
    headInLoop = nullptr;
    const AudioBufferList* from = audio ? audio->getAudioBufferList() : nullptr;
    const AudioBufferList* to = fadeOutBuffer ? fadeOutBuffer->getAudioBufferList() : nullptr;
    // The sum is taken in 64 bits because start plus length could wrap in 32 and pass the capacity
    // test. Both the source range and the destination must fit, or nothing is copied.
    if (!from || !to || uint64_t(headLoopStart) + headLoopFrames > audio->getCapacity() ||
        headLoopFrames > fadeOutBuffer->getCapacity())
        return;
    for (uint32_t c = 0; c < headLoopChannels; ++c) {
        const float* loop = from->channelData(c);
        float* head = to->channelData(c);
        if (loop && head)
            std::memcpy(head, loop + headLoopStart, headLoopFrames * sizeof(float));
    }
}

// --- undo history ---

void BufferInfo::addHistoryPath(String* path)
{
    if (!history || !path)
        return;
    const int32_t count = int32_t(history->size());
    // With the cursor short of the end, the new path goes right after it and later entries
    // survive: adding X to A, B, C with the cursor on A gives A, X, B, C with X current, and
    // stepping forward then reaches B.
    if (historyCursor >= 0 && historyCursor < count - 1) {
        history->insertAt(path, historyCursor + 1);
        ++historyCursor;
        return;
    }
    history->add(path);
    historyCursor = int32_t(history->size()) - 1;
}

String* BufferInfo::currentHistoryPath() const
{
    // The upper bound matters as well as the lower: clearHistory empties the list without moving
    // the cursor, which may then point past the end.
    if (!history || historyCursor < 0 || historyCursor >= int32_t(history->size()))
        return nullptr;
    return static_cast<String*>(history->get(uint32_t(historyCursor)));
}

bool BufferInfo::canStepBack() const
{
    return history && historyCursor >= 1 && historyCursor < int32_t(history->size());
}

String* BufferInfo::stepBack()
{
    if (!canStepBack())
        return nullptr;
    --historyCursor;
    return currentHistoryPath();
}

// A cursor of -1 passes when the list has entries, so the first step forward lands on entry 0.
bool BufferInfo::canStepForward() const { return history && historyCursor + 1 < int32_t(history->size()); }

String* BufferInfo::stepForward()
{
    if (!canStepForward())
        return nullptr;
    ++historyCursor;
    return currentHistoryPath();
}

void BufferInfo::historyPosition(int32_t* position, int32_t* count) const
{
    *position = historyCursor + 1;
    *count = history ? int32_t(history->size()) : 0;
}

void BufferInfo::clearHistory()
{
    if (history)
        history->removeAll();
}

// Trims from the front until at most `keep` entries remain and returns how many went. Each entry
// is added to `dropped`, if given, before the history lets go of it.
uint32_t BufferInfo::dropOldestHistory(uint32_t keep, ArrayList* dropped)
{
    uint32_t gone = 0;
    while (history && history->size() > keep) {
        if (dropped)
            dropped->add(history->get(0));
        history->removeAt(0);
        // Moves with the entries so the same path stays current: five entries with the cursor at 4
        // and keep 3 end with the cursor at 2.
        --historyCursor;
        ++gone;
    }
    // The current entry itself may have been dropped, for example cursor 0 with two removals gives
    // -2; it settles at -1, no current entry.
    if (historyCursor < -1)
        historyCursor = -1;
    return gone;
}

bool BufferInfo::isInsideFolder(const char* path, const std::string& folder)
{
    const std::string base = canonicalPath(folder.c_str());
    const std::string resolved = canonicalPath(path);
    if (base.empty() || resolved.empty())
        return false;
    // The separator test keeps sibling names out: for folder /tmp/a, the path /tmp/ab/x shares the
    // prefix but has 'b' at index 6, while /tmp/a/x has '/'. The folder itself is too short to
    // count as inside.
    return resolved.size() > base.size() + 1 && resolved.compare(0, base.size(), base) == 0 &&
           resolved[base.size()] == '/';
}

// Collects copies of the history paths that resolve to somewhere inside the temporary folder.
// Entries whose file no longer exists cannot be resolved and are left out, and the result is null
// if the list cannot be created.
ArrayList* BufferInfo::temporaryHistoryFiles()
{
    ArrayList* list = ArrayList::create(MM(), history ? history->size() : 0);
    const std::string folder = FileUtils::getTempFolder();
    for (uint32_t i = 0; list && history && i < history->size(); ++i) {
        auto* path = dynamic_cast<String*>(history->get(i));
        if (path && isInsideFolder(path->getChars(), folder))
            list->add(path->cloneWithMemoryManager(MM()));
    }
    return list;
}

} // namespace ostrel_model
