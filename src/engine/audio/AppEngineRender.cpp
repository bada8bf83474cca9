// The render cycle: one call per device buffer on the unit's I/O thread. It takes device
// changes over, counts the control frames, handles inbound events, binds the device buffers
// to the endpoints, drains MIDI, renders every session and the preview player, runs the
// timers and sends what the cycle published. Nothing here allocates from the general heap,
// blocks, or writes to standard output (log lines go to the domain's ring).
#include "engine/audio/AppEngine.h"

#include "base/MemoryReserve.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "event/OfflineCommand.h"
#include "model/device/AudioEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"
#include "plat/HostTime.h"

#include <cstring>
#include <ctime>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_plat::HostTime;

namespace {
constexpr uint32_t kAutoSaveOnlyWhenStopped = 2;
constexpr uint32_t kAutoSaveAlways = 1;

// The session at `index` of the engine's list, or null. The cycle asks this several times:
// a Session's own type code answers without the cast across its bases (over a hundred
// instructions each time); an object of another code (a subclass) takes the checked cast.
Session* sessionIn(ArrayList* list, uint32_t index)
{
    ostrel_base::Object* o = list ? list->get(index) : nullptr;
    if (o && o->getTypeCode() == Session::kTypeCode)
        return static_cast<Session*>(o);
    return dynamic_cast<Session*>(o);
}
} // namespace

void AppEngine::renderCallback(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle)
{
    auto* engine = static_cast<AppEngine*>(context);
    engine->missedDeviceFrames += cycle.missedFrames;
    engine->renderCycle(cycle.frames, cycle.inputs, cycle.numInputs, cycle.outputs, cycle.numOutputs, cycle.hostTime);
}

void AppEngine::renderCycle(uint32_t frames, const float* const* inputs, uint32_t numInputs, float* const* outputs,
                            uint32_t numOutputs, uint64_t hostTime)
{
    // Nothing in the cycle may make memory: a pool that runs dry here takes from the reserve
    // or is refused.
    const ostrel_base::MemoryReserve::RealTimeScope realTime;
    // Silence first: whatever the cycle does not write stays quiet.
    for (uint32_t c = 0; c < numOutputs; ++c)
        if (outputs && outputs[c])
            std::memset(outputs[c], 0, sizeof(float) * frames);
    cycleStartNs = HostTime::nowNanoseconds();
    setCurrentDomain(this);
    RenderContext* context = renderContext;
    if (!context)
        return;
    AudioTimeStamp stamp;
    stamp.hostTime = hostTime;
    // Frames the device played without a cycle (xruns) count: whoever follows the sample time
    // (the looper's record heads) sees the gap.
    stamp.sampleTime = double(context->getCycleCount()) * double(frames) + double(missedDeviceFrames);
    stamp.flags = AudioTimeStamp::kHostTimeValid | AudioTimeStamp::kSampleTimeValid;
    context->beginCycle(stamp);

    outputFrames.cyclePlayed(frames);
    const uint32_t changes = unit ? unit->takeDeviceChanges() : 0;
    const bool rateChanged = (changes & ostrel_plat::AudioIOUnit::kRateChanged) != 0;
    if (changes & ostrel_plat::AudioIOUnit::kDeviceGone)
        deviceGone.store(1, std::memory_order_release);
    if (rateChanged)
        deviceChanged.store(1, std::memory_order_release);
    if (frames > context->getAudioBuffSize() || getDeviceChanged() || rebuildPending) {
        const double sr = unit && unit->sampleRate() ? double(unit->sampleRate()) : audioSampleRate;
        handleDeviceChange(frames, sr);
        // Buffers too small for this cycle and no rebuild yet: this one stays silent.
        if (frames > context->getAudioBuffSize())
            return;
    }
    if (fallbackWarnPending.exchange(0, std::memory_order_acq_rel) && !fallbackWarned) {
        fallbackWarned = true;
        userWarn("The audio device went away; the engine goes on with the null device (no sound).");
    }
    if (deviceBackPending.exchange(0, std::memory_order_acq_rel)) {
        // A second loss is told again.
        fallbackWarned = false;
        logInfo("AppEngine, the audio device is back: the engine plays through it again\n");
    }

    const uint64_t t0 = HostTime::now();
    numCtlFrames = countCtlFrames(frames);
    updateRtaClockBuffer();
    processInboundEvents();
    if (midiDeviceRefsPending)
        connectLateMidiDevicePorts();
    autoSaveTick(context);
    if (separateInput) {
        // The separate input device's oldest period, or silence.
        inputRing.read(separateInputs.data(), numExtInputs, std::min(frames, kMaxCycleFrames));
        inputs = separateInputs.data();
        numInputs = numExtInputs;
    }
    bindEndpoints(frames, inputs, numInputs, outputs, numOutputs);
    if (masterPatchbay)
        masterPatchbay->preRender(context);
    drainMidiInput();
    reflectLearnedValues();
    serviceRemoteControllers(context);
    followStatusRemoteManager();
    runSessions(context);
    renderPreview(context);
    if (masterPatchbay)
        masterPatchbay->postRender(context);
    meterTick(context);
    checkRtaTracks();
    drainAutoreleasePool();
    sendAllOutbound();
    measureLoad(t0, HostTime::now());
}

void AppEngine::handleDeviceChange(uint32_t frames, double sampleRate)
{
    RenderContext* context = renderContext;
    log("Z3 Eng BUFF/SR CHANGE sample rate: %f our SR: %f\n", sampleRate, audioSampleRate);
    uint32_t size = audioBuffSize;
    if (frames > context->getAudioBuffSize()) {
        size = roundUpBufferSize(frames);
        log("Z3 Eng BUFF CHANGE inNumFr: %d old buffSize: %d new buff size: %d(REINIT)\n", int(frames),
            int(context->getAudioBuffSize()), int(size));
    }
    // The buffers are rebuilt only while the dispatcher's service step is not touching the
    // pools; otherwise the next cycle tries again (nothing here waits).
    if (!tryTakeMemoryLock()) {
        rebuildPending = true;
        return;
    }
    rebuildPending = false;
    updateRenderContext(size, sampleRate);
    reinitializeBuffersLocked();
    releaseMemoryLock();
    log("Z3 Eng new num frames: %d ctlBuffSize: %d\n", int(frames), int(ctlBufferSize));
    deviceChanged.store(0, std::memory_order_release);
}

void AppEngine::reinitializeBuffers()
{
    if (!tryTakeMemoryLock()) {
        rebuildPending = true;
        return;
    }
    reinitializeBuffersLocked();
    releaseMemoryLock();
}

void AppEngine::reinitializeBuffersLocked()
{
    log("AppEngine::reinitializeBuffers\n");
    Engine::reinitializeBuffers();
    if (sessions)
        for (uint32_t i = 0; i < sessions->size(); ++i)
            if (auto* session = dynamic_cast<Session*>(sessions->get(i)))
                session->reinitializeBuffers(renderContext);
    log("AppEngine::reinitializeBuffers DONE\n");
}

uint32_t AppEngine::countCtlFrames(uint32_t frames)
{
    if (!renderContext->setCycleFrames(frames)) {
        ++ctlOverruns;
        logError("AppEngine CV BUFF ERROR: %d %d\n", int(controlRate ? frames / controlRate : 0),
                 int(renderContext->getCtlBufferSize()));
    }
    return renderContext->getNumCtlFrames();
}

void AppEngine::updateRtaClockBuffer()
{
    Session* session = sessionIn(sessions, 0);
    if (!session || !renderContext)
        return;
    StandardModule* clock = session->getMasterClockModule();
    if (!clock)
        return;
    Port* port = clock->getPort(EngineContext::kMediaClock, 1, 0);
    if (port)
        renderContext->setRtaClockBuffer(port->getBuffer(renderContext));
}

void AppEngine::bindEndpoints(uint32_t frames, const float* const* inputs, uint32_t numInputs, float* const* outputs,
                              uint32_t numOutputs)
{
    const uint32_t scratchBytes = uint32_t(std::min<size_t>(frames, scratchChannel.size()) * sizeof(float));
    float* scratch = scratchChannel.empty() ? nullptr : scratchChannel.data();
    if (scratch && numInputs < inputBufferRecords.size())
        std::memset(scratch, 0, scratchBytes);
    for (uint32_t c = 0; c < inputBufferRecords.size(); ++c) {
        const bool have = inputs && c < numInputs && inputs[c];
        inputBufferRecords[c].mData = have ? const_cast<float*>(inputs[c]) : scratch;
        inputBufferRecords[c].mDataByteSize = have ? uint32_t(frames * sizeof(float)) : scratchBytes;
        if (auto* endpoint = static_cast<AudioEndpoint*>(inputEndpoints->get(c)))
            endpoint->setFrameCount(frames);
    }
    for (uint32_t k = 0; k < outputBufferRecords.size(); ++k) {
        const uint32_t d = outputEndpointChannel[k];
        const bool have = outputs && d < numOutputs && outputs[d];
        outputBufferRecords[k].mData = have ? outputs[d] : scratch;
        outputBufferRecords[k].mDataByteSize = have ? uint32_t(frames * sizeof(float)) : scratchBytes;
        if (auto* endpoint = static_cast<AudioEndpoint*>(outputEndpoints->get(k)))
            endpoint->setFrameCount(frames);
    }
}

void AppEngine::runSessions(RenderContext* context)
{
    if (!sessions)
        return;
    for (uint32_t i = 0; i < sessions->size(); ++i) {
        Session* session = sessionIn(sessions, i);
        // A session plays only once its set-up came back from the dispatcher.
        if (!session || !isSessionReady(session))
            continue;
        double tempo = 120.0;
        double beat = 0.0;
        uint32_t beatsPerBar = RenderContext::kDefaultBeatsPerBar;
        session->getTempoAndBeat(&tempo, &beat, &beatsPerBar);
        context->beginSession(session->isMasterClockRunning(), float(tempo), beat, beatsPerBar);
        session->render(context);
    }
}

void AppEngine::measureLoad(uint64_t t0, uint64_t now)
{
    busy += uint32_t(now) - uint32_t(t0);
    if (now - lastLoadTime <= hostTicksPerMs * 500)
        return;
    const double load = double(busy) / double(now - lastLoadTime);
    lastLoadTime = now;
    busy = 0;
    if (int(100.0f * float(load)) == int(100.0f * lastLoad))
        return;
    lastLoad = float(load);
    notifyPropertyChanged(getEntityId(), kPropCpuLoad, nullptr, ostrel_base::Float::create(memoryManager, lastLoad));
}

void AppEngine::autoSaveTick(RenderContext* context)
{
    autoSaveElapsedMs += float(msPerCtlSample * numCtlFrames);
    if (autoSaveElapsedMs < autoSaveIntervalMs)
        return;
    UserPrefs* prefs = getUserPrefs();
    const uint32_t mode = prefs ? prefs->getAutoSaveMode() : 0;
    if (mode == kAutoSaveOnlyWhenStopped) {
        if (context && context->getTransportState() != 0)
            return;
    } else if (mode != kAutoSaveAlways) {
        return;
    }
    Session* session = sessionIn(sessions, 0);
    if (!session || getModelLock() || !session->isChanged())
        return;
    log("AppEngine: DO AUTO SAVE\n");
    // The time goes raw into the log and is formatted where the log is printed: localtime_r
    // takes a process-wide lock that every printing thread takes too.
    const int64_t seconds = wallClock ? wallClock() : int64_t(::time(nullptr));
    logClock(ostrel_base::kLogPlain, seconds, true, "%a %b %e %H:%M:%S %Y");
    logClock(ostrel_base::kLogPlain, seconds, false, "%d%b%y-%H%M%S");
    auto* ref = ostrel_base::EntityRef::create(memoryManager, session->getEntityId());
    auto* command = ostrel_event::OfflineCommand::create(memoryManager, getEntityId(), getEntityId(), getEntityId(),
                                                         kAutoSaveCommand, nullptr, ref);
    sendCommand(command);
    // Events for the session wait while the dispatcher writes it.
    holdSavedSession(session);
    autoSaveElapsedMs = 0.0f;
}

} // namespace ostrel_model
