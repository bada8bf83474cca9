// Group: the render pass (bypass, beat count, position, switch point, the modules in stack
// order and the split at a pending control frame), the pending changes, the interface tick,
// the one-time start of rendering, track delay and the automation report.
//
// Everything up to the automation report runs on the render thread: module lists are walked by
// index, and the only memory taken comes from the engine domain's pools (the locate message,
// publications that somebody listens to).

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ClockMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/PresetDetail.h"
#include "model/session/Timeline.h"

#include <algorithm>
#include <cmath>

namespace ostrel_model {

namespace {

bool groupRenderIsActive(Module* m) { return m && m->getProductionFlag() != 0; }

// The beat positions (f64 per control frame) of a clock buffer and how many of them this
// part of the cycle covers; 0 without a usable buffer.
uint32_t beatsOf(Object* buffer, RenderContext* context, const double** values)
{
    auto* b = dynamic_cast<MediaBuffer*>(buffer);
    if (!b || b->getElementSize() != sizeof(double) || !b->getView())
        return 0;
    *values = static_cast<const double*>(b->getView());
    return std::min(context->getNumCtlFrames(), b->getNumFrames());
}

} // namespace

Group::RenderSession* Group::renderSession() { return sessionRender; }

// --- what the input and output modules ask of their group ---

int32_t Group::getSessionGroupIndex()
{
    RenderSession* rs = renderSession();
    return rs ? rs->groupIndexOf(this) : -1;
}

int32_t Group::getSessionGroupCount(int32_t type)
{
    RenderSession* rs = renderSession();
    return rs ? rs->countGroupsOfType(type) : 0;
}

void Group::setArrangeMode(int32_t mode) { applyArrangeMode(mode, false); }

void Group::updateSoloStatus()
{
    if (RenderSession* rs = renderSession())
        rs->updateSoloStatus();
}

bool Group::isTimelineArrangementActive()
{
    RenderSession* rs = renderSession();
    return groupOut && rs && rs->isArrangementEnabled() && arrangeMode == kTimelineArrangeMode;
}

// --- the render pass ---

void Group::render(RenderContext* context)
{
    if (!context)
        return;
    applyHeldClipSwaps();
    if (renderBypassed(context))
        return;
    const bool boundary = countBeat(context);
    if (context->getTransportState() != 0)
        updatePosition(context);
    takePatternStartChange();
    checkSwitchPoint(boundary);
    lastClockEvent = 0;
    const int32_t frame = pendingFrame;
    if (frame >= 1) {
        renderSplit(context, frame);
        return;
    }
    if (frame == 0)
        applyPendingChanges();
    renderModules(context);
}

// A bypassed stack is silent: its output module clears its outputs and nothing else runs.
bool Group::renderBypassed(RenderContext* context)
{
    if (!bypass || !groupOut)
        return false;
    groupOut->preRender(context);
    if (auto* out = dynamic_cast<ostrel_module::GroupOut*>(groupOut))
        out->clearAudioOutputs(context);
    bypassChanged = 0;
    return true;
}

// Counts the beats since the last switch; true when a preset boundary falls in this cycle.
bool Group::countBeat(RenderContext* context)
{
    const int32_t beatFrame = context->getBeatStartFrame();
    if (beatFrame < 0 || beatCounter < 0)
        return false;
    ++beatCounter;
    PresetDetail* current = getCurrentPresetDetail();
    const int32_t length = current ? current->getLengthBeats() : 0;
    if (!groupOut || length <= 0 || beatCounter % length != 0)
        return false;
    signalPresetToOutput(beatFrame);
    return true;
}

void Group::updatePosition(RenderContext* context)
{
    if (isTimelineArrangementActive()) {
        bool found = false;
        const double beat = masterClockBeat(context, &found);
        if (found && timeline)
            timeline->advanceTo(beat);
        return;
    }
    if (arrangeMode != kPlaylistArrangeMode)
        return;
    const double* beats = nullptr;
    const uint32_t n = beatsOf(context->getRtaClockBuffer(), context, &beats);
    if (n == 0)
        return;
    const float d = float(beats[n - 1] - playlistTime);
    if (d > 0.0f)
        playlistAdvance(double(d));
}

// The beat the session's master clock reaches at the end of this cycle.
double Group::masterClockBeat(RenderContext* context, bool* found)
{
    auto* source = dynamic_cast<MasterClockSource*>(session);
    auto* clock = source ? dynamic_cast<Module*>(source->getMasterClock()) : nullptr;
    const double* beats = nullptr;
    const uint32_t n = clock ? beatsOf(clock->getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0), context,
                                       &beats)
                             : 0;
    *found = n > 0;
    if (n == 0)
        return 0.0;
    // A clock rendered after this group (second in its stack) still holds the previous
    // cycle: one cycle further on from there.
    if (n >= 2 && indexOfModule(clock) == 1)
        return 2.0 * (beats[n - 1] - beats[0]) + beats[1];
    return beats[n - 1];
}

void Group::checkSwitchPoint(bool boundary)
{
    if (lastClockEvent == 0 || nextPresetNum == currPresetNum)
        return;
    if (syncMode == 1) {
        takePresetChange();
        if (!boundary)
            signalPresetToOutput(kPresetSignalNoBoundary);
    } else if (boundary && syncMode == 3) {
        log("***Group.render, change preset for kGroupPresetSyncPresetLen, cntr: %d currBeat:%f\n", int(beatCounter),
            engineContext ? engineContext->getBeat() : 0.0);
        takePresetChange();
    } else if (lastClockEvent == kClockBarEvent && syncMode == 2) {
        takePresetChange();
    } else {
        return;
    }
    publishPresetInt(kPropCurrPreset, nextPresetNum);
}

void Group::reportPatternStart(Module* module, int32_t, double)
{
    if (!module || module != boundaryModule || boundaryMode != 1 || nextPresetNum == currPresetNum)
        return;
    beatCounter = 0;
    patternStartReported = 1;
}

void Group::takePatternStartChange()
{
    if (!patternStartReported)
        return;
    patternStartReported = 0;
    if (boundaryMode != 1 || nextPresetNum == currPresetNum)
        return;
    log("Group.render, change preset at the pattern start of: %s\n",
        boundaryModule && boundaryModule->getName() ? boundaryModule->getName()->getChars() : "");
    setPreset(nextPresetNum);
    signalPresetToOutput(kPresetSignalChangedNow);
    publishPresetInt(kPropCurrPreset, nextPresetNum);
}

// At once when the group has no clock offset, else at the offset's control frame.
void Group::takePresetChange()
{
    if (cvOffset != 0) {
        pendingFrame = cvOffset;
        return;
    }
    setPreset(nextPresetNum);
    beatCounter = -1;
    signalPresetToOutput(kPresetSignalChangedNow);
}

void Group::renderModules(RenderContext* context)
{
    // The module list is a plain ArrayList holding only modules (see getModuleAt): read
    // without the calls.
    ostrel_base::ArrayList* list = modules;
    const uint32_t count = list ? list->ArrayList::size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        Module* m = static_cast<Module*>(list->ArrayList::get(i));
        if (!groupRenderIsActive(m))
            continue;
        m->preRender(context);
        m->render(context);
        m->postRender(context);
    }
}

void Group::setModuleWindows(RenderContext* context)
{
    const uint32_t count = getNumModules();
    for (uint32_t i = 0; i < count; ++i) {
        Module* m = getModuleAt(i);
        if (!groupRenderIsActive(m))
            continue;
        m->setPortBufferWindows(context);
        m->afterPortBufferWindows(context);
    }
}

// The frames before `frame` with the old preset, the change, the rest with the new one. The
// context is handed back as it came: the session renders the groups after this one with it,
// and a time stamp left advanced would put their whole cycle late.
void Group::renderSplit(RenderContext* context, int32_t frame)
{
    const RenderSlice whole = context->getSlice();
    const AudioTimeStamp stamp = context->getTimeStamp();
    const uint32_t first = std::min(uint32_t(frame), whole.numCtlFrames);
    const uint32_t firstAudio =
        std::min(uint32_t(uint64_t(first) * context->getControlRate()), whole.numFrames);

    context->setSlice(RenderSlice{firstAudio, first, whole.audioFrameOffset, whole.ctlFrameOffset});
    setModuleWindows(context);
    renderModules(context);

    locatePending(int32_t(first));
    applyPendingChanges();

    context->setSlice(RenderSlice{whole.numFrames - firstAudio, whole.numCtlFrames - first,
                                  whole.audioFrameOffset + firstAudio, whole.ctlFrameOffset + first});
    context->advanceTimeStamp(firstAudio);
    setModuleWindows(context);
    renderModules(context);

    context->setSlice(whole);
    context->setTimeStamp(stamp);
    setModuleWindows(context);
}

void Group::locatePending(int32_t frame)
{
    if (pendingLocateBeat < 0.0)
        return;
    const double beat = pendingLocateBeat;
    log("Group locate TL and modules: %f\n", beat);
    if (timeline)
        timeline->locate(beat);
    playlistLocate(beat);
    if (groupType != kClockGroup) {
        auto* locate = ostrel_event::ClockMessage::create(MM(), getEntityId(), getEntityId(),
                                                          ostrel_event::ClockMessage::kClockLocate);
        if (locate) {
            locate->setPosition(beat);
            locate->setIntValue(uint32_t(frame));
            const uint32_t count = getNumModules();
            for (uint32_t i = 0; i < count; ++i)
                if (Module* m = getModuleAt(i); groupRenderIsActive(m))
                    m->handleEvent(locate, nullptr, nullptr);
        }
    }
    pendingLocateBeat = -1.0;
}

void Group::applyPendingChanges()
{
    const uint32_t count = getNumModules();
    if (pendingTrackEnable >= 0 && isTimelineArrangementActive()) {
        for (uint32_t i = 0; i < count; ++i)
            if (Module* m = getModuleAt(i))
                m->setTrackEnabled(uint32_t(pendingTrackEnable));
        pendingTrackEnable = -1;
    }
    if (nextPresetNum != currPresetNum || forcePresetSwitch) {
        for (uint32_t i = 0; i < count; ++i)
            if (Module* m = getModuleAt(i))
                m->setTrackEnabled(0);
        setPreset(nextPresetNum);
        forcePresetSwitch = 0;
    }
    if (pendingPresetEnd) {
        if (groupType != kClockGroup && resetOnPresetChange)
            for (uint32_t i = 0; i < count; ++i)
                if (Module* m = getModuleAt(i))
                    m->reset();
        pendingPresetEnd = 0;
    }
    pendingFrame = -1;
}

void Group::signalPresetToOutput(int32_t signal)
{
    if (auto* out = dynamic_cast<ostrel_module::GroupOut*>(groupOut))
        out->setPresetChangeFrame(signal);
}

// --- interface tick and the start of rendering ---

void Group::interfaceTick()
{
    const uint32_t count = getNumModules();
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = getModuleAt(i); m && m != groupOut)
            m->sendPendingParamChanges();
    if (groupOut)
        groupOut->sendPendingParamChanges();
}

void Group::startFirstRender()
{
    if (firstRenderDone)
        return;
    if (timeline)
        timeline->locate(0.0);
    playlistLocate(0.0);
    applyPendingChanges();
    if (audioRecEnable)
        enableAudioRecording();
    else
        disableAudioRecording();
    if (midiRecEnable)
        enableMidiRecording();
    else
        disableMidiRecording();
    firstRenderDone = 1;
}

// --- track delay ---

float Group::getTotalTrackDelayMs()
{
    // Modules answer their latency in seconds; the track delays (the user's own among them, as
    // stored) are milliseconds.
    double sum = 0.0;
    const uint32_t count = getNumModules();
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = getModuleAt(i))
            sum += m->getLatency() * 1000.0;
    moduleDelayMs = float(sum);
    const float total = moduleDelayMs - userDelayMs;
    log("Group.getTotalTrackDelayMs, modDelay: %f user delay: %f total: %f\n", double(moduleDelayMs),
        double(userDelayMs), double(total));
    return total;
}

void Group::setSessionBaseDelayMs(float base)
{
    sessionBaseDelayMs = base;
    float delay = base - moduleDelayMs + userDelayMs;
    // Negative (this stack is already the latest) or not a number: no delay.
    if (!(delay > 0.0f))
        delay = 0.0f;
    log("Group.setSessionBaseDelayMs, sesBD: %f mt: %f utd: %f new total delay: %f\n", double(base),
        double(moduleDelayMs), double(userDelayMs), double(delay));
    setOutputDelay(delay);
}

void Group::setOutputDelay(float delayMs)
{
    if (!groupOut || !engineContext)
        return;
    const double frames = std::trunc(double(delayMs) * 0.001 * engineContext->getAudioSampleRate());
    const uint32_t samples = frames >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(frames);
    log("Group.setSessionBaseDelayMs, delay in samp: %u\n", unsigned(samples));
    if (auto* out = dynamic_cast<ostrel_module::GroupOut*>(groupOut))
        out->setDelayLength(samples);
}

void Group::setUserTrackDelayMs(float ms)
{
    userDelayMs = ms;
    if (RenderSession* rs = renderSession()) {
        rs->updateAllTrackDelays();
        return;
    }
    getTotalTrackDelayMs();
    setSessionBaseDelayMs(0.0f);
}

// --- what the meters and the output module read ---

uint32_t Group::getOutputMidiActivityState()
{
    auto* out = dynamic_cast<ostrel_module::GroupOut*>(groupOut);
    return out ? out->getMidiActivityState() : 0;
}

float Group::getOutputLevel(uint32_t paramId, uint32_t index)
{
    return groupOut ? groupOut->getIndexedFloatParam(paramId, index) : 0.0f;
}

double Group::getInputClockOffsetBeats()
{
    auto* in = dynamic_cast<ostrel_module::GroupIn*>(groupIn);
    return in && engineContext ? in->getClockOffsetBeats(engineContext) : 0.0;
}

MediaBuffer* Group::getMasterClockBeats()
{
    auto* source = dynamic_cast<MasterClockSource*>(session);
    auto* clock = source ? dynamic_cast<Module*>(source->getMasterClock()) : nullptr;
    return clock && engineContext ? clock->getPortBuffer(engineContext, Port::kTypeClock, Port::kDirOutput, 0)
                                  : nullptr;
}

// --- the automation report ---

void Group::olh_genRtaReport(ostrel_base::Domain* domain, const ostrel_base::EntityId& target)
{
    log("Group.olh_genRtaReport\n");
    ostrel_base::MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, kRtaReportCapacity);
    if (!list)
        return;
    const uint32_t count = getNumModules();
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = getModuleAt(i))
            m->olh_getRtaReport(domain, list);
    auto* report = ostrel_base::StandardMessage::create(mm, kRtaReportMessage, getEntityId(), target, nullptr, list);
    if (report && domain)
        domain->sendEventToTarget(report);
}

} // namespace ostrel_model
