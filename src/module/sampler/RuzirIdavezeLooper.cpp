// The looper's control side: record starts and stops (at once or at the next beat), overdub,
// replace, multiply with its quantised stop, clear, the post-record fade, the rules run when a
// pass ends (each finished pass saved by the dispatcher, 1725) and undo and redo over the
// saved passes. The per-cycle writing is the record head's (LooperRecordHead.cpp).
//
// Threads: the engine thread, from parameter changes, dispatcher answers and the render (queued
// starts and stops, the end of a multiply). No lock; objects come from the domain's pools.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/AudioSampleNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <cmath>
#include <cstring>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::ZoneInfo;

namespace {

// These ids go straight into setParam and getZoneParmInt next to the named k-parameters, so they
// must match the numbers under which the zone parameters are registered.
constexpr uint32_t kLpFilterCutoff = 5023;
constexpr uint32_t kLpFilterResonance = 5025;
constexpr uint32_t kLpFilterMode = 5026;
constexpr uint32_t kLpZoneVolume = 5050;
constexpr uint32_t kLpZonePan = 5051;
// Compared with a zone's kZoneType. Zones of this type are stopped when a looper recording starts
// and are started again when it ends.
constexpr int32_t kLpLoopZone = 1;
// The multiply ends this far before the end of the audio's room.
constexpr uint32_t kLpMultiplyTail = 44100;

ParamValue lpInt(int32_t v) { return ParamValue::fromInt(v); }
ParamValue lpFloat(float v) { return ParamValue::fromFloat(v); }

} // namespace

// --- small helpers ---

bool RuzirIdaveze::looperParamOn(uint32_t id, uint32_t b) { return getBufferParmInt(id, b) != 0; }

// startRecording, startOverdub and startMultiply call this before the first frame of a pass, so
// that neither the phases nor the sample histories of the last pass leak into the new one. With
// the head buffer at 0 frames, copyPostRecFadeOut returns early until the new pass has put
// something there.
void RuzirIdaveze::resetRecordHead(BufferInfo* info)
{
    if (!info)
        return;
    info->headPhase = -4.0f;
    info->inputPhase = 0.0f;
    info->loopCloseLength = 0;
    info->takeMissedFrames = 0;
    std::memset(info->headHistory, 0, sizeof info->headHistory);
    std::memset(info->inputHistory, 0, sizeof info->inputHistory);
    // What the head buffer held belongs to an earlier pass: no fade may replay it.
    if (MediaBufferAudio* head = info->getFadeOutBuffer())
        head->setNumFrames(0);
}

// The zone's own kResetOnNewLoop picks what goes back to neutral: 1 the pitch group, 2 the filter,
// 4 both of them plus crossfade, pan and volume. With another value the zone stays as the player
// left it. Both a new looper recording and a clear come through here.
void RuzirIdaveze::looperResetZoneForNewLoop(uint32_t z)
{
    const int32_t mode = getZoneParmInt(kResetOnNewLoop, z);
    const bool pitch = mode == 1 || mode == 4;
    const bool filter = mode == 2 || mode == 4;
    if (pitch) {
        setParam(kInterval, z, lpInt(0));
        setParam(kOctave, z, lpInt(0));
        setParam(kDetune, z, lpFloat(0.0f));
        setParam(kSpeed, z, lpFloat(1.0f));
    }
    if (filter) {
        setParam(kLpFilterResonance, z, lpFloat(0.0f));
        // Modes 1 and 2 are kept and get opposite cutoffs, 127 and 0. Another mode is replaced
        // with 1, so that the cutoff of 127 is read under a mode it fits.
        const int32_t filterMode = getZoneParmInt(kLpFilterMode, z);
        if (filterMode == 2) {
            setParam(kLpFilterCutoff, z, lpFloat(0.0f));
        } else if (filterMode == 1) {
            setParam(kLpFilterCutoff, z, lpFloat(127.0f));
        } else {
            setParam(kLpFilterCutoff, z, lpFloat(127.0f));
            setParam(kLpFilterMode, z, lpInt(1));
        }
    }
    if (mode == 4) {
        setParam(kCrossFade, z, lpFloat(0.0f));
        setParam(kLpZonePan, z, lpFloat(0.0f));
        setParam(kLpZoneVolume, z, lpFloat(100.0f));
    }
}

// Moves the zones that play buffer b over to its freshly trimmed audio, then starts those that
// should sound once a pass ends. stopRecording and stopMultiply call it after the trim, because a
// voice started here must see the new length.
void RuzirIdaveze::looperSwitchVoicesToAudio(uint32_t b, MediaBufferAudioNg* audio)
{
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (!zone || zone->getZoneParam(kZoneBuffer).asInt() != int32_t(b))
            continue;
        ostrel_node::PolyNode* poly = zone->getPolyNode();
        for (uint32_t v = poly ? poly->getNumVoices() : 0; v-- > 0;) {
            ostrel_node::SynthNode* voice = poly->getVoice(v);
            auto* sample = dynamic_cast<ostrel_node::AudioSampleNode*>(voiceNode(voice, voiceNodes.sampleNodeIndex));
            if (!voice || !sample)
                continue;
            // A voice with an active envelope can still be heard, so its buffer goes through the
            // deferred path and not through an abrupt change. An idle voice has nothing to
            // protect: it is stopped hard and lets go of its buffer.
            if (voice->isEnvelopeActive()) {
                sample->setBufferDeferred(audio);
            } else {
                voice->abortHardStop();
                sample->setBuffer(nullptr, 1);
            }
        }
        // Loop zones start by their type, other zones when kPlayOnRecStop asks for it. The test
        // for kPlay at 0 keeps a zone that already plays from being triggered a second time.
        if ((zone->getZoneParam(kZoneType).asInt() == kLpLoopZone || getZoneParmInt(kPlayOnRecStop, z) != 0) &&
            getZoneParmInt(kPlay, z) == 0) {
            log("ZEvov, rec stop rules, start zone: %d\n", int(z));
            setParam(kPlay, z, lpInt(1));
        }
    }
}

// Returns the tempo and fills both out parameters, whatever the context is. Without an engine the
// frame time is 0, which multiplyStopPeriod answers with period 0 for beats and bars. If the
// engine is not a render context, the tempo is 120 and the bar length the default.
double RuzirIdaveze::looperTempo(double* msPerSample, uint32_t* beatsPerBar)
{
    ostrel_model::EngineContext* engine = getEngineContext();
    auto* render = dynamic_cast<ostrel_model::RenderContext*>(engine);
    *msPerSample = engine ? engine->getMsPerAudioSample() : 0.0;
    *beatsPerBar = render ? render->getEffectiveBeatsPerBar() : ostrel_model::RenderContext::kDefaultBeatsPerBar;
    return render ? double(render->getTempo()) : 120.0;
}

// --- starting and stopping a recording ---

void RuzirIdaveze::requestStartRecording(uint32_t b, uint32_t fade)
{
    log("ZEvov.requestStartRecording, buff: %d\n", int(b));
    // The index is checked before the lookup, and a missing buffer info or missing audio ends in
    // the same null test, so one exit covers the three cases.
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!audio) {
        log("RuzirIdaveze.startRecording, null buff: %d\n", int(b));
        return;
    }
    // A record start while multiplying ends the multiply instead.
    if (info->multiplyState != 0) {
        log("RuzirIdaveze.startRecording, CANCEL MULT\n");
        // The multiply is finished first because it sets the record stop index and trims the
        // audio, and copyPostRecFadeOut places its fade from both. Mix 0 lets the end fade to
        // silence instead of into older audio.
        stopMultiply(b, 1);
        copyPostRecFadeOut(b, audio, 0);
        // The press had asked for recording on, yet no recording starts here, so the switch is put
        // back to off.
        storeAndQueue(kRecOn, b, lpInt(0));
        return;
    }
    // From here to the beat check the buffer and its loop zones are put into a plain state: no
    // overdub, forward direction, tuning 60, no coarse tune, normal speed. A parameter is set only
    // where it differs, which spares needless changes. A queued start has this done already at the
    // press, not at the beat.
    if (looperParamOn(kOverdub, b))
        setParam(kOverdub, b, lpInt(0));
    if (looperParamOn(kRecTapDir, b))
        setParam(kRecTapDir, b, lpInt(0));
    if (getBufferParmFloat(kRecTapTuning, b) != 60.0f)
        setParam(kRecTapTuning, b, lpFloat(60.0f));
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (!zone || zone->getZoneParam(kZoneBuffer).asInt() != int32_t(b) ||
            zone->getZoneParam(kZoneType).asInt() != kLpLoopZone)
            continue;
        if (getZoneParmInt(kDirection, z) != 0)
            setParam(kDirection, z, lpInt(0));
        if (getZoneParmFloat(kCoarseTune, z) != 0.0f)
            setParam(kCoarseTune, z, lpFloat(0.0f));
        zone->setHalfSpeed(0);
    }
    if (looperParamOn(kRecBeatSync, b)) {
        log("ZEvov.requestStartRecording, buff: %d QUEUE FOR BEAT\n", int(b));
        // Just the flag is raised: the record flag and the indices stay as they are until the
        // queued start is carried out. The fade argument is not kept with the flag.
        audio->setStartRecQueued(1);
        return;
    }
    startRecording(b, fade);
}

// Opens the audio for a new take. In looper mode the take begins at frame 0 and the zones on the
// buffer are reset; otherwise it goes on from where the record index stands and the zones are left
// alone.
void RuzirIdaveze::startRecording(uint32_t b, uint32_t fade)
{
    log("RuzirIdaveze.startRecording, buff: %d fade: %d\n", int(b), int(fade));
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!audio) {
        log("RuzirIdaveze.startRecording, null buff: %d\n", int(b));
        return;
    }
    if (fade)
        audio->setFadeMode(1);
    resetRecordHead(info);
    audio->setRecordFlag(1);
    // An earlier looper pass may have trimmed the audio to its own length, and the new take needs
    // the whole room again. The result tells whether the length really changed, and the wave
    // display is told at the end only in that case.
    const uint32_t changed = audio->resetBufferToFullLength();
    if (looperParamOn(kLooperMode, b)) {
        audio->setRecIndex(0);
        audio->setWaveUpdateIndex(0);
        for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
            auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
            if (!zone || zone->getZoneParam(kZoneBuffer).asInt() != int32_t(b))
                continue;
            // A loop zone must not go on playing a loop that is about to be overwritten.
            // looperSwitchVoicesToAudio starts it again when the recording stops.
            if (zone->getZoneParam(kZoneType).asInt() == kLpLoopZone && getZoneParmInt(kPlay, z) == 1)
                setParam(kPlay, z, lpInt(0));
            looperResetZoneForNewLoop(z);
        }
    }
    // Read after the looper branch, which may just have moved the record index to 0. Outside
    // looper mode runRecStopRulesForBuffer saves from this index up to the stop index.
    audio->setRecStartIndex(audio->getRecIndex());
    if (changed)
        notifyWaveChanged(b, 0, audio->getNumFrames());
}

// With beat sync on, the press leaves nothing but a flag and recording runs on until the beat.
// Otherwise it stops now; the -1 stands for "at the current record index".
void RuzirIdaveze::requestStopRecording(uint32_t b, uint32_t inputFade)
{
    log("ZEvov.requestStopRecording, buff: %d inputFade: %d\n", int(b), int(inputFade));
    MediaBufferAudioNg* audio = b < numBuffers ? getBufferAudio(b) : nullptr;
    if (audio && looperParamOn(kRecBeatSync, b)) {
        log("ZEvov.requestStopRecording, buff: %d QUEUE FOR BEAT\n", int(b));
        audio->setStopRecQueued(1);
        return;
    }
    stopRecording(b, inputFade, -1);
}

// Ends a take at stopFrame, or at the record index when stopFrame is negative. Outside looper mode
// the audio keeps its length and index. In looper mode the take becomes the loop: with the index
// at 48000 and stopFrame -1, the audio is trimmed to 48000 frames and the index returns to 0.
void RuzirIdaveze::stopRecording(uint32_t b, uint32_t fadeOut, int64_t stopFrame)
{
    log("ZEvov stopRec, fadeOut: %d\n", int(fadeOut));
    if (b >= numBuffers)
        return;
    // Stored before the audio is looked up, so the switch goes off even when the buffer has no
    // audio.
    storeAndQueue(kRecOn, b, lpInt(0));
    MediaBufferAudioNg* audio = getBufferAudio(b);
    if (!audio)
        return;
    audio->setRecordFlag(0);
    if (BufferInfo* info = getBufferInfo(b))
        info->loopCloseLength = 0;
    const uint32_t stop = stopFrame < 0 ? audio->getRecIndex() : uint32_t(stopFrame);
    // Has to be set before the fade, which finds its place in the audio from the stop index.
    audio->setRecStopIndex(stop);
    const bool looper = looperParamOn(kLooperMode, b);
    // A new loop has nothing older under its end, so it fades to silence (mix 0). A take recorded
    // into longer audio blends back into what was there before (mix 1). This must come before the
    // trim, since the fade wraps at the length the take was recorded in.
    if (fadeOut)
        copyPostRecFadeOut(b, audio, looper ? 0 : 1);
    if (!looper) {
        runRecStopRulesForBuffer(b);
        notifyWaveChanged(b, 0, audio->getNumFrames());
        publishBufferFileName(b);
        return;
    }
    // The trim comes before the three steps that depend on the new length: the voices get the
    // shortened audio, the save takes its end from getNumFrames, and the wave display is told the
    // same count.
    audio->trimBufferToRecIndex(stop);
    looperSwitchVoicesToAudio(b, audio);
    // When the caller gave its own stop frame, the record index is left where it is.
    if (stopFrame < 0)
        audio->setRecIndex(0);
    audio->setRecStartIndex(0);
    runRecStopRulesForBuffer(b);
    notifyWaveChanged(b, 0, audio->getNumFrames());
    publishBufferFileName(b);
}

// --- saving passes and the undo history ---

void RuzirIdaveze::runRecStopRulesForBuffer(uint32_t b)
{
    // Asks the dispatcher to write the finished pass to a file. A looper pass is written even with
    // auto save off, because undo needs it; other recordings are written only with auto save on.
    const int32_t autoSave = getBufferParmInt(kAutoSave, b);
    log("RuzirIdaveze.runRecStopRulesForBuffer, autoSave: %d\n", int(autoSave));
    MediaBufferAudioNg* audio = getBufferAudio(b);
    const bool looper = looperParamOn(kLooperMode, b);
    if (!audio || (!looper && !autoSave))
        return;
    // A loop is saved whole, so an overdub that touched a few frames still gives a complete file
    // that undo can load by itself. Outside looper mode just the recorded stretch goes out.
    const uint32_t start = looper ? 0 : audio->getRecStartIndex();
    const uint32_t end = looper ? audio->getNumFrames() : audio->getRecStopIndex();
    // An empty range makes no file; the dispatcher would refuse it.
    if (end <= start)
        return;
    ParamValueArray* values = ParamValueArray::create(MM(), 4);
    if (!values)
        return;
    // The order is fixed: buffer, first frame, end frame, then the reverse of auto save. Looper
    // buffer 2 with 96000 frames and auto save off sends 2, 0, 96000, 1.
    for (int32_t v : {int32_t(b), int32_t(start), int32_t(end), autoSave ? 0 : 1})
        values->addInt(v);
    sendToHub(kAutoSaveRecordingToFile, values, audio);
}

// Sends the two button states, then position and count as a pair in that order. It has to follow
// each change of the history, as addUndoFile, loopUndo and loopRedo do, or the interface shows
// steps that no longer match.
void RuzirIdaveze::publishUndoState(uint32_t b)
{
    BufferInfo* info = getBufferInfo(b);
    if (!info)
        return;
    int32_t position = 0;
    int32_t count = 0;
    info->historyPosition(&position, &count);
    publish(kPropCanUndo, b, Integer::create(MM(), info->canStepBack() ? 1 : 0));
    publish(kPropCanRedo, b, Integer::create(MM(), info->canStepForward() ? 1 : 0));
    ArrayList* where = ArrayList::create(MM(), 2);
    if (where) {
        where->add(Integer::create(MM(), position));
        where->add(Integer::create(MM(), count));
    }
    publish(kPropUndoPosition, b, where);
}

// Adds a saved pass to the buffer's history and trims the history's old end. The path is cloned
// into this module's memory manager, as the history outlives the event that brought the string.
void RuzirIdaveze::addUndoFile(uint32_t b, String* path)
{
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    if (!info || !path)
        return;
    info->addHistoryPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
    // A long set would fill the undo folder to its limit and lose undo for good: only the
    // newest passes stay, the files of older ones are deleted by the dispatcher.
    ArrayList* dropped = ArrayList::create(MM(), 2);
    // The history hands the paths it lets go to the list, and the same list goes out as the delete
    // request, so the files go together with their entries.
    if (info->dropOldestHistory(kUndoHistoryKeep, dropped) > 0 && dropped) {
        log("ZEvov.addUndoFile, buff: %d %d old undo file(s) deleted\n", int(b), int(dropped->size()));
        sendToHub(kDeleteTmpFiles, nullptr, dropped);
    }
    publishUndoState(b);
}

// Takes the dispatcher's answer to a save. It may come as a message or as a command; both carry
// the buffer index in the first object and the path in the second. A wrong type turns into null in
// the casts and the answer is dropped.
void RuzirIdaveze::handleRecordingSaved(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* command = dynamic_cast<ostrel_base::StandardCommand*>(event);
    ostrel_base::Object* first = message ? message->getArgObject() : command ? command->getArgObject() : nullptr;
    ostrel_base::Object* second = message ? message->getValueObject() : command ? command->getValueObject() : nullptr;
    auto* values = dynamic_cast<ParamValueArray*>(first);
    auto* path = dynamic_cast<String*>(second);
    if (!values || values->getCount() < 1 || !path || !(values->getValue(0).isInt() || values->getValue(0).isFloat())) {
        logError("ZEvov, answer %d dropped: no buffer index and path\n", int(kRecordingSavedToFile));
        return;
    }
    const int32_t b = values->getValue(0).asInt();
    // The answer comes later than the request, so the buffer may have gone in between. The sign is
    // tested before the cast, since -1 as unsigned would be a huge index.
    if (tornDown || b < 0 || uint32_t(b) >= numBuffers || !getBufferInfo(uint32_t(b))) {
        // The buffer is gone: its pass will never be restored.
        logError("ZEvov, answer %d dropped: buffer %d is gone\n", int(kRecordingSavedToFile), int(b));
        // No history will own this file, so it is sent for deletion here or it would stay in the
        // folder.
        ArrayList* orphan = ArrayList::create(MM(), 1);
        if (orphan) {
            orphan->add(path->cloneWithMemoryManager(MM()));
            sendToHub(kDeleteTmpFiles, nullptr, orphan);
        }
        return;
    }
    addUndoFile(uint32_t(b), path);
}

// Loads a saved pass through the same path as an ordinary file read. The present capacity goes
// along with the request, and the multiply fraction only when the buffer is a looper that
// allocates a multiply buffer; a negative fraction counts as 0.
void RuzirIdaveze::looperRestoreFromFile(uint32_t b, String* path)
{
    MediaBufferAudioNg* audio = getBufferAudio(b);
    ArrayList* paths = ArrayList::create(MM(), 1);
    if (!paths)
        return;
    paths->add(path);
    const bool multiplies = looperParamOn(kLooperMode, b) && looperParamOn(kAllocMultBufferId, b);
    const int32_t fraction = multiplies ? getBufferParmInt(kMultBufferFracId, b) : 0;
    haveAudioFileRead(b, 0, paths, audio ? audio->getCapacity() : 0, 1, uint32_t(fraction > 0 ? fraction : 0),
                      float(engineSampleRate()));
}

// What undo loads depends on whether something was running. With passes A, B and C saved and C the
// current one, undo steps back and loads B. Pressed during an overdub it ends the overdub and
// loads C again, without a step.
void RuzirIdaveze::loopUndo(uint32_t b)
{
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    if (!info)
        return;
    bool stopped = false;
    if (getBufferParmInt(kRecOn, b) == 1) {
        stopRecording(b, 0, -1);
        stopped = true;
    }
    if (getBufferParmInt(kOverdub, b) == 1) {
        stopOverdub(b, 0);
        stopped = true;
    }
    if (getBufferParmInt(kLoopMultiply, b) == 1) {
        stopMultiply(b, 0);
        stopped = true;
    }
    // An unfinished pass is thrown away: back to the last saved one.
    String* path = stopped ? info->currentHistoryPath() : info->stepBack();
    log("ZEvov, loopUndo, buff: %d path: %s\n", int(b), path ? path->getChars() : "(null)");
    // No path means there is nothing to go back to: the audio and the published state stay as they
    // are.
    if (!path)
        return;
    looperRestoreFromFile(b, path);
    publishUndoState(b);
}

// Unlike undo, this steps forward even when it had to end a running pass first. At the newest pass
// there is no path and nothing is loaded.
void RuzirIdaveze::loopRedo(uint32_t b)
{
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    if (!info)
        return;
    if (getBufferParmInt(kRecOn, b) == 1)
        stopRecording(b, 0, -1);
    if (getBufferParmInt(kOverdub, b) == 1)
        stopOverdub(b, 0);
    if (getBufferParmInt(kLoopMultiply, b) == 1)
        stopMultiply(b, 0);
    String* path = info->stepForward();
    log("ZEvov, loopRedo, buff: %d path: %s\n", int(b), path ? path->getChars() : "(null)");
    if (!path)
        return;
    looperRestoreFromFile(b, path);
    publishUndoState(b);
}

// --- overdub and replace ---

void RuzirIdaveze::startOverdub(uint32_t b, uint32_t rules)
{
    log("ZEvov, start overdub, rules: %d\n", int(rules));
    // With rules off this just sets the switch. With rules on, a switch that is already on does
    // not end the call, because the value may have been stored before the call and the audio still
    // has to be set up.
    const bool on = looperParamOn(kOverdub, b);
    if (on && !rules)
        return;
    if (!on) {
        storeAndQueue(kOverdub, b, lpInt(1));
        if (!rules)
            return;
    }
    BufferInfo* info = getBufferInfo(b);
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!audio)
        return;
    // A running recording must be closed before the record flag is raised, as stopRecording clears
    // that flag. In looper mode it also trims the take and moves the index to 0, so the overdub
    // goes on from the start of the new loop.
    if (getBufferParmInt(kRecOn, b) == 1)
        stopRecording(b, 0, -1);
    audio->setRecordFlag(1);
    // The wave display is to follow from the place where the overdub begins. Taken before
    // stopRecording, the index could still be that of the old take.
    audio->setWaveUpdateIndex(audio->getRecIndex());
    audio->setFadeMode(1);
    resetRecordHead(info);
}

// With rules 0 this clears the switch and does not touch the audio. With rules 1 it ends the pass:
// flag down, stop index, fade, save. Nothing is trimmed, as an overdub does not change the loop's
// length.
void RuzirIdaveze::stopOverdub(uint32_t b, uint32_t rules)
{
    if (getBufferParmInt(kOverdub, b) == 1)
        storeAndQueue(kOverdub, b, lpInt(0));
    MediaBufferAudioNg* audio = rules ? getBufferAudio(b) : nullptr;
    if (!audio)
        return;
    audio->setRecordFlag(0);
    // The order matters: the fade reads this index, and the save must come after the fade so that
    // the file holds the smoothed end. Mix 1 brings the older loop back in under the fade.
    audio->setRecStopIndex(audio->getRecIndex());
    copyPostRecFadeOut(b, audio, 1);
    runRecStopRulesForBuffer(b);
}

void RuzirIdaveze::startReplace(uint32_t b, uint32_t rules)
{
    log("ZEvov, start replace, rules: %d\n", int(rules));
    // Same rule as in startOverdub: a switch already on ends the call only when no rules are asked
    // for.
    const bool on = looperParamOn(kLoopReplace, b);
    if (on && !rules)
        return;
    if (!on) {
        storeAndQueue(kLoopReplace, b, lpInt(1));
        if (!rules)
            return;
    }
    MediaBufferAudioNg* audio = getBufferAudio(b);
    if (!audio)
        return;
    if (getBufferParmInt(kRecOn, b) == 1)
        stopRecording(b, 0, -1);
    // Overdub and replace exclude each other. Rules 0 is enough here, since the record flag is
    // raised in the next step anyway.
    stopOverdub(b, 0);
    audio->setRecordFlag(1);
    audio->setWaveUpdateIndex(audio->getRecIndex());
}

// Works like stopOverdub: rules 0 clears just the switch, rules 1 also sets the stop index, blends
// the end into the older audio and then saves the whole loop.
void RuzirIdaveze::stopReplace(uint32_t b, uint32_t rules)
{
    if (getBufferParmInt(kLoopReplace, b) == 1)
        storeAndQueue(kLoopReplace, b, lpInt(0));
    MediaBufferAudioNg* audio = rules ? getBufferAudio(b) : nullptr;
    if (!audio)
        return;
    audio->setRecordFlag(0);
    audio->setRecStopIndex(audio->getRecIndex());
    copyPostRecFadeOut(b, audio, 1);
    runRecStopRulesForBuffer(b);
}

// --- multiply ---

void RuzirIdaveze::startMultiply(uint32_t b, uint32_t rules)
{
    log("START MULT\n");
    // The switch must be stored before updateZoneMultiplyFlags runs below, because that method
    // reads it back to work out the flags.
    if (getBufferParmInt(kLoopMultiply, b) != 1)
        storeAndQueue(kLoopMultiply, b, lpInt(1));
    // A multiply writes onward past the end of the loop, so the record direction and the loop
    // zones on this buffer are turned to forward first.
    if (looperParamOn(kRecTapDir, b))
        setParam(kRecTapDir, b, lpInt(0));
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (zone && zone->getZoneParam(kZoneBuffer).asInt() == int32_t(b) &&
            zone->getZoneParam(kZoneType).asInt() == kLpLoopZone && getZoneParmInt(kDirection, z) != 0)
            setParam(kDirection, z, lpInt(0));
    }
    updateZoneMultiplyFlags(b);
    if (!rules)
        return;
    // As with overdub, what is running is closed first. A recording stopped here gets its final
    // length, which is then taken as the loop length.
    if (getBufferParmInt(kRecOn, b) == 1)
        stopRecording(b, 0, -1);
    if (getBufferParmInt(kOverdub, b) == 1)
        stopOverdub(b, 0);
    BufferInfo* info = getBufferInfo(b);
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!audio || !audio->getMultiplyBuffer()) {
        log("ZEvov.startMultiply, NO MULT BUFFER!!\n");
        return;
    }
    info->multStartSample = audio->getRecIndex();
    // Must be read before resetBufferToFullLength below: after that call getNumFrames gives the
    // full room and the length of the loop would be lost.
    info->multLoopLength = audio->getNumFrames();
    info->multiplyState = 1;
    info->multPassCount = 1;
    info->multReadIndex = 0;
    info->multCopyIndex = 0;
    info->multSavedLength = 0;
    const uint32_t capacity = audio->getCapacity();
    // The record index may not pass this limit; requestMultiplyStop can pull it nearer. A capacity
    // of 480000 gives 435900. One of 30000 gives 0, where a plain unsigned subtraction would wrap
    // to a huge limit.
    info->multMaxLength = capacity > kLpMultiplyTail ? capacity - kLpMultiplyTail : 0;
    log("ZEvov.startMultiply, StartSamp: %d LoopLen: %d maxLoc: %d\n", int(info->multStartSample),
        int(info->multLoopLength), int(info->multMaxLength));
    // The loop was trimmed to its own length; the repeats need the room behind it.
    if (audio->resetBufferToFullLength()) {
        log("CCC\n");
        notifyWaveChanged(b, 0, audio->getNumFrames());
    }
    audio->setRecordFlag(1);
    audio->setWaveUpdateIndex(audio->getRecIndex());
    resetRecordHead(info);
    audio->setFadeMode(1);
    publish(kPropMultPass, b, Integer::create(MM(), 1));
}

// Gives the grid in frames for the end of a multiply: mode 1 the loop itself, mode 2 a beat, mode
// 3 a bar, and 0 for "no grid". At 120 bpm and 0.03125 ms per frame a beat is 500 / 0.03125 =
// 16000 frames, and a bar of 4 beats is 64000.
uint64_t RuzirIdaveze::multiplyStopPeriod(int32_t mode, uint32_t loopLength, double tempo, double msPerSample,
                                          uint32_t beatsPerBar)
{
    if (mode == 1)
        return loopLength;
    if (mode != 2 && mode != 3)
        return 0;
    // Both values are divisors or come out of one, so zero, negative, infinite and NaN values are
    // turned away before the division.
    if (!std::isfinite(tempo) || !(tempo > 0.0) || !std::isfinite(msPerSample) || !(msPerSample > 0.0))
        return 0;
    const double beat = std::trunc((60000.0 / tempo) / msPerSample);
    // This range check has to come before the cast, since converting a double that does not fit an
    // integer type is undefined. A beat shorter than one frame would give period 0 in any case.
    if (!std::isfinite(beat) || beat < 1.0 || beat > double(UINT32_MAX))
        return 0;
    // The product is taken in 64 bits, so a very long beat times the bar length does not overflow.
    // The bar is built from the truncated beat and is therefore an exact multiple of it. With 0
    // beats per bar the result is 0.
    return mode == 2 ? uint64_t(beat) : uint64_t(beat) * beatsPerBar;
}

// Switching multiply off usually does not end it here. The method looks for the next grid point
// after the record index and moves multMaxLength there; the pass runs on to that limit.
void RuzirIdaveze::requestMultiplyStop(uint32_t b)
{
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!info || !audio || info->multiplyState == 0) {
        log("ZEvov.requestMultiplyStop, multiply state is off!\n");
        return;
    }
    const uint32_t r = audio->getRecIndex();
    const int32_t mode = info->getStore() ? info->getBufferParam(kMultBufferQuantize).asInt() : 0;
    double msPerSample = 0.0;
    uint32_t beatsPerBar = 4;
    const double tempo = looperTempo(&msPerSample, &beatsPerBar);
    const uint64_t period = multiplyStopPeriod(mode, info->multLoopLength, tempo, msPerSample, beatsPerBar);
    // Nothing to quantise to (quantise off, an empty loop, a beat shorter than a frame):
    // the multiply stops here.
    if (period == 0) {
        stopMultiply(b, 1);
        return;
    }
    // The distance to the next grid point lies between 1 and a full period. With a period of 40000
    // and the index at 100000 the remainder is 20000, so the stop is at 120000. Exactly on a
    // point, at 80000, the tail is the whole 40000 and the stop is again 120000.
    const uint64_t tail = period - uint64_t(r) % period;
    const uint64_t stop = uint64_t(r) + tail;
    if (mode == 1)
        log("ZEvov.requestMultiplyStop, WHOLE LOOP, oll: %d ri: %d rem: %d tail: %d mml: %d\n",
            int(info->multLoopLength), int(r), int(uint64_t(r) % period), int(tail), int(info->multMaxLength));
    else
        log("ZEvov.requestMultiplyStop, %s, spb: %d ri: %d tail: %d mml: %d\n", mode == 2 ? "BEATS" : "BARS",
            int(period), int(r), int(tail), int(info->multMaxLength));
    // The limit can move nearer but not farther: a grid point beyond the room leaves the old limit
    // in force, and nothing is published. The test also makes the cast to 32 bits exact.
    if (stop < info->multMaxLength) {
        info->multMaxLength = uint32_t(stop);
        publish(kPropMultStopSet, b, Integer::create(MM(), 0));
    }
}

// With finish 0 just the switch and the zone flags change. With finish 1 everything up to the
// record index becomes the new, longer loop, which is then saved, handed to the voices and shown.
void RuzirIdaveze::stopMultiply(uint32_t b, uint32_t finish)
{
    if (b >= numBuffers)
        return;
    if (looperParamOn(kLoopMultiply, b))
        storeAndQueue(kLoopMultiply, b, lpInt(0));
    updateZoneMultiplyFlags(b);
    if (!finish)
        return;
    BufferInfo* info = getBufferInfo(b);
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!audio || !audio->getMultiplyBuffer()) {
        log("ZEvov.startMultiply, NO MULT BUFFER!!\n");
        return;
    }
    info->multiplyState = 0;
    audio->setRecordFlag(0);
    audio->setRecStopIndex(audio->getRecIndex());
    // The save takes its end from getNumFrames, so without the trim before it the file would hold
    // the unused room as well.
    audio->trimBufferToRecIndex(audio->getRecIndex());
    runRecStopRulesForBuffer(b);
    looperSwitchVoicesToAudio(b, audio);
    publish(kPropMultStopSet, b, Integer::create(MM(), 1));
    publish(kPropMultPass, b, Integer::create(MM(), 0));
    notifyWaveChanged(b, 0, audio->getNumFrames());
    publishBufferFileName(b);
}

// --- clear ---

void RuzirIdaveze::clearLoopForCurrBuffer(uint32_t b)
{
    // The buffer cleared is the one passed in, not the current one; but as long as no buffer is
    // current, nothing is cleared.
    if (currBufferIndex < 0 || b >= numBuffers)
        return;
    log("ZEvov.clearLoopForCurrBuffer: %d\n", int(b));
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (!zone || zone->getZoneParam(kZoneBuffer).asInt() != int32_t(b))
            continue;
        if (getZoneParmInt(kPlay, z) == 1)
            setParam(kPlay, z, lpInt(0));
        looperResetZoneForNewLoop(z);
    }
    // Both are ended without their rules, so no fade is written and no save is asked for from a
    // loop that is being thrown away.
    stopMultiply(b, 0);
    stopOverdub(b, 0);
    MediaBufferAudioNg* audio = getBufferAudio(b);
    if (getBufferParmInt(kRecOn, b) != 0) {
        setParam(kRecOn, b, lpInt(0));
        if (audio) {
            audio->setRecordFlag(0);
            audio->setRecStopIndex(audio->getRecIndex());
            // With the indices and the wave mark at 0, the next take in this buffer starts at the
            // front, also outside looper mode, where startRecording keeps the record index.
            audio->setRecIndex(0);
            audio->setRecStartIndex(0);
            audio->setRecStopIndex(0);
            audio->setWaveUpdateIndex(0);
        }
    }
    if (!audio)
        return;
    // A start or stop still waiting for its beat would bring the cleared loop back.
    audio->setStartRecQueued(0);
    // These two come after setParam on kRecOn, because with beat sync on requestStopRecording
    // answers that change by queueing a stop.
    audio->setStopRecQueued(0);
    if (audio->resetBufferToFullLength()) {
        log("EEE\n");
        notifyWaveChanged(b, 0, audio->getNumFrames());
    }
}

// --- the post-record fade ---

void RuzirIdaveze::copyPostRecFadeOut(uint32_t b, MediaBufferAudioNg* audio, uint32_t mix)
{
    BufferInfo* info = getBufferInfo(b);
    MediaBufferAudio* head = info ? info->getFadeOutBuffer() : nullptr;
    if (!audio || !head || !audio->getAudioBufferList() || !head->getAudioBufferList())
        return;
    // The head buffer's n frames are laid over the n frames that end at the stop index, with a
    // falling gain. Forward, with 1000 frames, the stop at 50 and n = 100, writing starts at 950,
    // runs to 999 and goes on from 0 to 49.
    const int64_t n = head->getNumFrames();
    const int64_t frames = audio->getNumFrames();
    MediaBufferAudio* xfade = audio->getXfadeBuffer();
    // The smaller of length and capacity, so that the ring index stays inside the data. Without a
    // crossfade buffer the ring is 0 and there is no older audio to mix in.
    const int64_t ring = xfade && xfade->getAudioBufferList() ? std::min<int64_t>(audio->getXfadeLength(), xfade->getCapacity()) : 0;
    const int64_t x = audio->getXfadeIndex();
    const int64_t s = audio->getRecStopIndex();
    const uint32_t reverse = getBufferParmInt(kRecTapDir, b) != 0 ? 1 : 0;
    if (n <= 0 || frames <= 0)
        return;
    // In C++ the remainder of a negative number is negative, hence the second step: -50 in 1000
    // gives 950. A size of 0 returns 0 instead of dividing by zero.
    const auto wrap = [](int64_t v, int64_t m) { return m > 0 ? ((v % m) + m) % m : 0; };
    // In reverse the last frame recorded has the lowest index, so the stretch begins n frames
    // above the stop and is walked downwards. With 1000 frames, the stop at 950 and n = 100 it
    // runs from 50 to 0 and from 999 to 951.
    int64_t d0 = reverse ? wrap(s + n, frames) : wrap(s - n, frames);
    int64_t c0 = reverse ? wrap(x, ring) : wrap(x - n, ring);
    log("ZEvov.copyPostRecFadeOut, numRecFr: %d mbStart: %d stStart: %d rtDir: %d\n", int(n), int(d0), int(c0),
        int(reverse));
    const uint32_t channels = std::min(audio->getNumChannels(), head->getNumChannels());
    for (uint32_t ch = 0; ch < channels; ++ch) {
        float* out = audio->getAudioBufferList()->channelData(ch);
        const float* in = head->getAudioBufferList()->channelData(ch);
        // A channel that the ring does not have gets no older audio: there the new audio simply
        // fades out, even with mix on.
        const float* old = ring > 0 && ch < xfade->getNumChannels() ? xfade->getAudioBufferList()->channelData(ch) : nullptr;
        if (!out || !in)
            continue;
        int64_t d = d0;
        int64_t c = c0;
        for (int64_t k = 0; k < n; ++k) {
            // With n = 4 the new audio gets 1, 0.75, 0.5 and 0.25 while the older audio gets 0,
            // 0.25, 0.5 and 0.75. The two gains add up to 1, so equal material keeps its level.
            const float g = 1.0f - float(k) / float(n);
            const float under = mix && old ? (1.0f - g) * old[c] : 0.0f;
            out[d] = in[k] * g + under;
            if (reverse) {
                d = d == 0 ? frames - 1 : d - 1;
                c = c == 0 ? (ring > 0 ? ring - 1 : 0) : c - 1;
            } else {
                d = d + 1 >= frames ? 0 : d + 1;
                // With no ring this test holds each time and c stays at 0; the value is then not
                // used, since old is null.
                c = c + 1 >= ring ? 0 : c + 1;
            }
        }
    }
}

// --- what the interface hears each tick ---

void RuzirIdaveze::looperReportWaveAndPositions(uint32_t b)
{
    MediaBufferAudioNg* audio = getBufferAudio(b);
    BufferInfo* info = getBufferInfo(b);
    if (!audio || !info)
        return;
    const uint32_t frames = audio->getNumFrames();
    // The audio also changes without a recording when a looper's feedback is below 100, so the
    // wave must be redrawn then too.
    const bool moving = audio->getRecordFlag() != 0 ||
                        (looperParamOn(kLooperMode, b) && getBufferParmFloat(kFeedback, b) < 100.0f);
    if (moving && frames > 0) {
        const uint32_t r = audio->getRecIndex();
        uint32_t w = audio->getWaveUpdateIndex();
        if (getBufferParmInt(kRecTapDir, b) == 0) {
            // Redraws are held back until the head is more than 100 frames ahead: with the mark at
            // 1000, an index of 1100 sends nothing and 1101 sends 1000 to 1101. The sum is made in
            // 64 bits so that it cannot wrap.
            if (uint64_t(w) + 100 < r) {
                notifyWaveChanged(b, w, r);
                // The head has wrapped round the loop end. This tick sends the stretch up to the
                // last frame, and the part from 0 on follows in a later tick.
                w = r;
            } else if (r < w) {
                notifyWaveChanged(b, w, frames - 1);
                w = 0;
            }
        } else {
            // The mirror image for reverse recording: the head runs downwards, so the changed
            // stretch lies above it, and after a wrap the mark jumps to the last frame.
            if (uint64_t(r) + 100 < w) {
                notifyWaveChanged(b, r, w);
                w = r;
            } else if (r > w) {
                notifyWaveChanged(b, 0, w);
                w = frames - 1;
            }
        }
        audio->setWaveUpdateIndex(w);
    }
    ParamValueArray* positions = nullptr;
    // The test on frames also guards the division below, where a play position becomes a
    // percentage of the loop: 12000 of 48000 frames gives 25.
    for (uint32_t z = 0; frames > 0 && zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        ostrel_node::PolyNode* poly = zone && zone->getZoneParam(kZoneBuffer).asInt() == int32_t(b) ? zone->getPolyNode()
                                                                                                    : nullptr;
        for (uint32_t v = 0; poly && v < poly->getNumActiveVoices(); ++v) {
            auto* sample = dynamic_cast<ostrel_node::AudioSampleNode*>(
                voiceNode(poly->getActiveVoice(v), voiceNodes.sampleNodeIndex));
            if (!sample)
                continue;
            if (!positions)
                positions = ParamValueArray::create(MM(), 4);
            if (positions)
                positions->addFloat(sample->getPlayPosition() * 100.0f / float(frames));
        }
    }
    if (positions) {
        publish(kPropPlayPositions, b, positions);
        info->setPositionsReported(1);
    } else if (info->getPositionsReported()) {
        // One empty list is sent after the last voice has gone, so that the interface takes its
        // play marks away. The flag keeps the following ticks silent.
        publish(kPropPlayPositions, b, ParamValueArray::create(MM(), 1));
        info->setPositionsReported(0);
    }
}

void RuzirIdaveze::sendPendingParamChanges()
{
    // The record heads' places, stored each cycle, join the queue here, where it is read.
    for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
        auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
        if (info && info->recLocationToPublish) {
            // The flag is taken down as the value joins the queue, so a head that stands still is
            // not sent again. This loop must run before the base class call, which sends the
            // queue.
            info->recLocationToPublish = false;
            queueParamChange(kRecLocation, b, info->getBufferParam(kRecLocation), 0);
        }
    }
    StandardModule::sendPendingParamChanges();
    for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b)
        if (bufferInfoList->get(b))
            looperReportWaveAndPositions(b);
}

// --- parameters ---

void RuzirIdaveze::updateButtonEnableFlagForBuffer(uint32_t b, uint32_t mask, uint32_t on)
{
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    if (!info)
        return;
    // The bits in mask are set or cleared and the others are kept: flags 5 with mask 4 switched
    // off become 1. The word is published only if it changed, so callers may repeat a state
    // freely.
    const uint32_t before = info->getButtonEnableFlags();
    const uint32_t after = on ? (before | mask) : (before & ~mask);
    if (after == before)
        return;
    info->setButtonEnableFlags(after);
    log("ZEvov.updateButtonEnableFlagForBuffer: %d flags: %d\n", int(b), int(after));
    publish(kPropButtonEnable, b, Integer::create(MM(), int32_t(after)));
}

void RuzirIdaveze::updateZoneFlag(uint32_t z, uint32_t mask, uint32_t on)
{
    auto* zone = zoneInfoList && z < zoneInfoList->size() ? static_cast<ZoneInfo*>(zoneInfoList->get(z)) : nullptr;
    if (!zone)
        return;
    // Same scheme as for the buffer buttons, kept per zone: an unchanged word is neither stored
    // nor published.
    const uint32_t before = zone->getFlagWord();
    const uint32_t after = on ? (before | mask) : (before & ~mask);
    if (after == before)
        return;
    zone->setFlagWord(after);
    log("ZEvov.updateZoneFlag: %d flags: %d\n", int(z), int(after));
    publish(kPropZoneFlags, z, Integer::create(MM(), int32_t(after)));
}

// During a multiply, the zone that getRecTapLockedZone names loses its free bit and the buffer's
// other zones have it set. When no multiply runs, the bit is set for the locked zone as well. The
// switch is read from the store, so callers must store it before they call.
void RuzirIdaveze::updateZoneMultiplyFlags(uint32_t b)
{
    const bool multiplying = looperParamOn(kLoopMultiply, b);
    const int32_t locked = getRecTapLockedZone(b);
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (zone && zone->getZoneParam(kZoneBuffer).asInt() == int32_t(b))
            updateZoneFlag(z, kZoneMultiplyFreeBit, multiplying && locked == int32_t(z) ? 0 : 1);
    }
}

// Turns a changed looper parameter into its action and returns true if the id was one of these;
// false tells the caller that nothing was done here.
bool RuzirIdaveze::looperParamChanged(uint32_t id, uint32_t b, const ParamValue& oldValue, const ParamValue& value)
{
    const int32_t v = value.asInt();
    switch (id) {
    // Recording is a toggle as well as a switch. From 0 to 1 starts, from 1 to 0 stops, and a
    // nonzero value arriving while the old one was 1 also stops. From 0 to 0 nothing happens.
    case kRecOn:
        if (v == 0) {
            if (oldValue.asInt() != 0)
                requestStopRecording(b, 1);
        } else if (oldValue.asInt() == 1) {
            requestStopRecording(b, 1);
        } else {
            requestStartRecording(b, 1);
        }
        return true;
    case kOverdub:
        log("overdub set: %d index: %d\n", int(v), int(b));
        v == 0 ? stopOverdub(b, 1) : startOverdub(b, 1);
        return true;
    case kLoopMultiply:
        log("MULTIPLY set: %d index: %d\n", int(v), int(b));
        // The two directions differ: on takes effect at once, off goes through the quantised stop
        // and may let the pass run on to the next grid point.
        v == 0 ? requestMultiplyStop(b) : startMultiply(b, 1);
        return true;
    case kLoopReplace:
        log("REPLACE set: %d index: %d\n", int(v), int(b));
        v == 0 ? stopReplace(b, 1) : startReplace(b, 1);
        return true;
    case kLoopClear:
        log("LOOP CLEAR set: %d index: %d\n", int(v), int(b));
        // Clear, undo and redo act as buttons: a nonzero value triggers them and the return to 0
        // does nothing.
        if (v != 0)
            clearLoopForCurrBuffer(b);
        return true;
    case kLoopUndo:
        if (v != 0)
            loopUndo(b);
        return true;
    case kLoopRedo:
        if (v != 0)
            loopRedo(b);
        return true;
    case kFeedback:
        // Leaving 100 makes looperReportWaveAndPositions start to follow the head. Its mark may be
        // left from an earlier pass, so it is moved to the head first, or a stretch that did not
        // change would be redrawn.
        if (oldValue.asFloat() == 100.0f && value.asFloat() != 100.0f)
            if (MediaBufferAudioNg* audio = getBufferAudio(b))
                audio->setWaveUpdateIndex(audio->getRecIndex());
        return true;
    case kRecTapDir:
        updateButtonEnableFlagForBuffer(b, kRecTapForwardBit, v == 0 ? 1 : 0);
        return true;
    default:
        return false;
    }
}

} // namespace ostrel_module
