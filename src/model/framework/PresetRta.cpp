// Preset: recording real-time automation into tracks, switching their playback, rendering
// them every cycle and reporting them.

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

#include "model/framework/MediaBuffer.h"
#include "model/framework/SaveGuard.h"
#include "model/device/RenderContext.h"

namespace ostrel_model {

using namespace ostrel_base;

RtaClockBeats rtaClockBeats(const RenderContext* context)
{
    auto* clock = context ? dynamic_cast<MediaBuffer*>(context->getRtaClockBuffer()) : nullptr;
    const auto* beats = clock ? static_cast<const double*>(clock->getData()) : nullptr;
    if (!beats || clock->getElementSize() != sizeof(double))
        return RtaClockBeats{};
    const uint32_t end = context->getCtlFrameOffset() + context->getNumCtlFrames();
    const uint32_t count = end < clock->getCapacity() ? end : clock->getCapacity();
    return RtaClockBeats{count ? beats : nullptr, count};
}

namespace {

// A copy of `s` in `mm` (autoreleased), or of `fallback` when there is none.
String* textCopy(String* s, MemoryManager* mm, const char* fallback)
{
    if (s)
        return static_cast<String*>(s->cloneWithMemoryManager(mm));
    return String::create(mm, fallback);
}

// The beat of the cycle's last control frame, from the context's automation clock.
bool clockBeat(RenderContext* context, double* beat)
{
    const RtaClockBeats clock = rtaClockBeats(context);
    if (!clock.count)
        return false;
    *beat = clock.beats[clock.count - 1];
    return true;
}

// Automation moves recorded while a save held the streamed state still, in the order they
// came; the render thread applies them with its first write after the save. Only the render
// thread (the one that records and renders automation) touches these.
struct HeldMove {
    Preset* preset; // retained while held
    uint32_t recNum;
    uint32_t id;
    uint32_t index;
    ParamValue value;
    double time;
    double startTime;
};
constexpr uint32_t kHeldMoveCapacity = 1024;
HeldMove heldMoves[kHeldMoveCapacity];
uint32_t heldMoveCount = 0;
bool replayingHeldMoves = false;

// False when the store is full: a save that outlasts this many moves loses the newest ones.
bool holdMove(const HeldMove& move)
{
    if (heldMoveCount == kHeldMoveCapacity)
        return false;
    move.preset->retain();
    heldMoves[heldMoveCount++] = move;
    return true;
}

void replayHeldMoves()
{
    if (heldMoveCount == 0 || replayingHeldMoves)
        return;
    replayingHeldMoves = true;
    const uint32_t n = heldMoveCount;
    heldMoveCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        HeldMove& m = heldMoves[i];
        m.preset->recordRtaParam(m.recNum, m.id, m.index, m.value, m.time, m.startTime);
        m.preset->release();
        m.preset = nullptr;
    }
    replayingHeldMoves = false;
}

} // namespace

// --- tracks ---

Integer* Preset::trackKey(uint32_t id, uint32_t index)
{
    lookupKey->setValue(int32_t(id * uint32_t(kTrackKeyStride) + index));
    return lookupKey;
}

bool Preset::ensureTrackContainers()
{
    if (!rtaTracks) {
        log("Preset rta rec param (lazy create tracks)\n");
        rtaTracks = HashMap::create(MM(), 0, kTrackMapBuckets);
    }
    if (!rtaRenderList)
        rtaRenderList = ArrayList::create(MM(), 0, kRenderListCapacity);
    return rtaTracks && rtaRenderList && lookupKey;
}

RtaEventTrack* Preset::getRtaTrack(uint32_t id, uint32_t index)
{
    if (!rtaTracks || !lookupKey)
        return nullptr;
    return static_cast<RtaEventTrack*>(rtaTracks->get(trackKey(id, index)));
}

uint32_t Preset::hasRtaTrack(uint32_t id, uint32_t index) { return getRtaTrack(id, index) ? 1 : 0; }

uint32_t Preset::hasRtaTracks() const { return rtaRenderList && rtaRenderList->size() > 0 ? 1 : 0; }

void Preset::recordRtaParam(uint32_t recNum, uint32_t id, uint32_t index, const ParamValue& value, double time,
                            double startTime)
{
    // While a save writes the project the move is held, in order, for the first write after it.
    SaveGuard::WriteScope writing;
    if (!writing) {
        holdMove(HeldMove{this, recNum, id, index, value, time, startTime});
        return;
    }
    replayHeldMoves();
    log("Preset rta rec param: %d idx: %d time: %f recNum: %d\n", int(id), int(index), time, int(recNum));
    if (!ensureTrackContainers())
        return;
    RtaEventTrack* track = getRtaTrack(id, index);
    if (!track) {
        log("Preset, make new RTA track, hash: %d\n", int(lookupKey->getValue()));
        track = RtaEventTrack::create(MM(), id, int32_t(index));
        Integer* key = Integer::create(MM(), lookupKey->getValue());
        if (!track || !key)
            return;
        rtaTracks->set(key, track);
        rtaRenderList->add(track);
    } else if (track->getRecNum() != recNum) {
        // A new recording pass replaces what an earlier one recorded.
        log("Preset, erase prev track\n");
        track->clearEvents();
        track->resetTimes();
    } else {
        track->addEvent(value, time);
        return;
    }
    track->setRecNum(recNum);
    track->setStart(startTime);
    track->setEnd(-1.0);
    track->setState(RtaEventTrack::kRecording);
    track->addEvent(value, time);
}

void Preset::deleteRtaParamTrack(uint32_t id, uint32_t index)
{
    if (!rtaTracks || !lookupKey)
        return;
    Integer* key = trackKey(id, index);
    if (rtaTracks->get(key))
        rtaTracks->removeKey(key, 0);
    log("Preset.deleteRtaParamTrack, param: %d index: %d new num items: %d\n", int(id), int(index),
        int(rtaTracks->size()));
    rebuildRtaRenderList();
}

uint32_t Preset::deleteRecordingRtaTracks()
{
    if (!rtaRenderList || rtaRenderList->size() == 0)
        return 0;
    // Deleting rebuilds the render list, so the walk goes over a copy of it.
    ArrayList* tracks = ArrayList::create(MM(), rtaRenderList->size());
    if (!tracks)
        return 0;
    tracks->addAll(rtaRenderList);
    uint32_t deleted = 0;
    for (uint32_t i = 0; i < tracks->size(); ++i) {
        RtaEventTrack* track = static_cast<RtaEventTrack*>(tracks->get(i));
        if (track && track->isRecording()) {
            deleteRtaParamTrack(track->getParamId(), uint32_t(track->getIndex()));
            deleted = 1;
        }
    }
    return deleted;
}

void Preset::rebuildRtaRenderList()
{
    const uint32_t tracks = rtaTracks ? rtaTracks->size() : 0;
    if (rtaRenderList)
        rtaRenderList->removeAll();
    else
        rtaRenderList = ArrayList::create(MM(), 0, tracks ? tracks : kRenderListCapacity);
    if (!rtaRenderList)
        return;
    if (rtaTracks) {
        for (HashMapEntry& e : *rtaTracks) {
            RtaEventTrack* track = dynamic_cast<RtaEventTrack*>(e.value);
            if (!track)
                continue;
            log("Preset.rebuildRtaRenderList, add track, paramID: %d state %d\n", int(track->getParamId()),
                int(track->getState()));
            rtaRenderList->add(track);
        }
    }
    log("Preset.rebuildRtaRenderList, num tracks: %d\n", int(rtaRenderList->size()));
}

// --- playback switches ---

void Preset::toggleRtaPlaybackForTrack(uint32_t id, uint32_t index)
{
    RtaEventTrack* track = getRtaTrack(id, index);
    log("Preset.toggleRtaPlaybackForTrack: %p\n", static_cast<void*>(track));
    if (!track)
        return;
    if (track->getState() == RtaEventTrack::kPlaying)
        track->setState(RtaEventTrack::kStopped);
    else if (track->getState() == RtaEventTrack::kStopped)
        track->setState(RtaEventTrack::kPlaying);
}

void Preset::toggleAllRtaPlayback()
{
    const uint32_t n = rtaRenderList ? rtaRenderList->size() : 0;
    bool anyPlaying = false;
    for (uint32_t i = 0; i < n; ++i) {
        RtaEventTrack* track = static_cast<RtaEventTrack*>(rtaRenderList->get(i));
        anyPlaying = anyPlaying || (track && track->getState() == RtaEventTrack::kPlaying);
    }
    const uint32_t from = anyPlaying ? RtaEventTrack::kPlaying : RtaEventTrack::kStopped;
    const uint32_t to = anyPlaying ? RtaEventTrack::kStopped : RtaEventTrack::kPlaying;
    for (uint32_t i = 0; i < n; ++i) {
        RtaEventTrack* track = static_cast<RtaEventTrack*>(rtaRenderList->get(i));
        if (track && track->getState() == from)
            track->setState(to);
    }
}

// --- render (engine thread) ---

void Preset::renderRta(RenderContext* context, RtaParamTarget* module)
{
    if (!rtaRenderList || !context)
        return;
    // While the project is being saved the parameters hold still; playback follows the clock,
    // so the first cycle after the save puts every track's value in place.
    SaveGuard::WriteScope writing;
    if (!writing)
        return;
    replayHeldMoves();
    const uint32_t n = rtaRenderList->size();
    if (context->getRtaRecState() == RenderContext::kRtaStopped) {
        uint32_t ended = 0;
        for (uint32_t i = 0; i < n; ++i) {
            RtaEventTrack* track = static_cast<RtaEventTrack*>(rtaRenderList->get(i));
            if (track && track->isRecording()) {
                track->endRecording(float(context->getRtaEndBeat()));
                ended = 1;
            }
        }
        // A report taken during the take still lists these tracks as recording: the interface
        // is told to ask again, now that they play and have their length.
        if (ended)
            context->setRtaReportDirty(1);
    }
    double beat = 0.0;
    if (!clockBeat(context, &beat))
        return;
    for (uint32_t i = 0; i < n; ++i) {
        RtaEventTrack* track = static_cast<RtaEventTrack*>(rtaRenderList->get(i));
        if (!track || track->getState() != RtaEventTrack::kPlaying)
            continue;
        // The engine caps the track renders of one cycle across all modules.
        if (context->getRtaTrackCount() > RenderContext::kMaxRtaTracks)
            return;
        track->render(module, beat);
        context->incrementRtaTrackCount();
    }
}

// --- report (dispatcher, offline) ---

void Preset::olh_getRtaReport(MemoryManager* mm, RtaReportSource* module, ArrayList* list)
{
    log("Preset.olh_getRtaReport!\n");
    if (!rtaRenderList || !list)
        return;
    const RtaReportNames names = module ? module->getRtaReportNames() : RtaReportNames();
    for (uint32_t i = 0; i < rtaRenderList->size(); ++i) {
        RtaEventTrack* track = static_cast<RtaEventTrack*>(rtaRenderList->get(i));
        ArrayList* row = track ? ArrayList::create(mm, kReportRowCapacity) : nullptr;
        if (!row)
            continue;
        ParamMeta* pm = paramById(track->getParamId());
        row->add(textCopy(names.groupName, mm, ""));
        row->add(textCopy(names.moduleName, mm, ""));
        row->add(textCopy(names.groupPresetName, mm, ""));
        row->add(EntityRef::create(mm, names.moduleEid));
        row->add(Integer::create(mm, int32_t(track->getParamId())));
        row->add(Integer::create(mm, track->getIndex()));
        row->add(textCopy(pm ? pm->getName() : nullptr, mm, "Param"));
        row->add(Float::create(mm, track->getLength()));
        row->add(Integer::create(mm, int32_t(track->getNumEvents())));
        row->add(Integer::create(mm, int32_t(track->getState())));
        list->add(row);
    }
}

} // namespace ostrel_model
