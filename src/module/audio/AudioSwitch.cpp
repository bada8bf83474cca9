#include "module/audio/AudioSwitch.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/SaturatingCast.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "module/midi/CvModuleKit.h"
#include "module/midi/IoModuleMeta.h"
#include "node/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::ClockWatcher;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

constexpr const char* audioSwitchInNames[AudioSwitch::kMaxInputs] = {
    "Audio In 1", "Audio In 2", "Audio In 3", "Audio In 4", "Audio In 5", "Audio In 6", "Audio In 7", "Audio In 8"};
constexpr uint32_t audioSwitchSearchAbove = 1;

// The next input after `v`; the first after the last.
inline int32_t audioSwitchAdvance(int32_t v, uint32_t n) { return v + 1 >= int32_t(n) || v < 0 ? 0 : v + 1; }

// True when none of the first `frames` trigger values is above 0 (frames the buffer lacks
// read 0): one pass without a branch per value, where the edge search stops at the first.
bool audioSwitchNonePositive(const CvView& trig, uint32_t frames)
{
    const uint32_t n = std::min(frames, trig.frames);
    uint32_t positive = 0;
    for (uint32_t f = 0; f < n; ++f)
        positive |= trig.samples[f] > 0.0f ? 1u : 0u;
    return positive == 0;
}

// The integer of stored slot `offset`, as the by-offset read gives it (0 without a preset),
// read inline: the render reads three or four of them every cycle.
inline int32_t audioSwitchIntAt(const ostrel_model::Preset* preset, int32_t offset)
{
    return preset ? preset->valueAtOffset(offset).getInt() : 0;
}

// True when reading `port` gives nothing but zeros: no port, or an unconnected plain input
// reading the patchbay's silent buffer (not its own). Such an input is not read at all: its
// read would only mark it read, which nothing of an unconnected input depends on.
bool audioSwitchReadsZero(const Port* port)
{
    return !port || (port->getNumConnections() == 0 && port->readWritesNothing() && port->getKeepOwnBuffer() == 0);
}

// True when channel buffer `from` copies into `to` over a whole cycle of `bytes`: both there
// and holding that much. (memmove copies a buffer onto itself unchanged.)
inline bool audioSwitchCopiesWhole(const ostrel_model::AudioBuffer& from, const ostrel_model::AudioBuffer& to,
                                   uint32_t bytes)
{
    return from.mData && to.mData && from.mDataByteSize >= bytes && to.mDataByteSize >= bytes;
}

// The samples of one buffer's channels for a cycle.
struct AudioSwitchChannels {
    float* data[2] = {nullptr, nullptr};
};

} // namespace

// --- the type ---

const char* AudioSwitch::refStrFor(uint32_t n)
{
    switch (n) {
    case 2: return "Ostl_AudioSwitch2";
    case 8: return "Ostl_AudioSwitch8";
    default: return "Ostl_AudioSwitch4";
    }
}

uint32_t AudioSwitch::sizeForRefStr(ostrel_base::String* refStr)
{
    const char* text = refStr ? refStr->getChars() : nullptr;
    for (uint32_t n : kSizes)
        if (text && std::strcmp(text, refStrFor(n)) == 0)
            return n;
    return kDefaultSize;
}

AudioSwitch* AudioSwitch::createSized(MemoryManager* mm, uint32_t n)
{
    AudioSwitch* module = create(mm);
    if (module)
        module->setNumInputs(std::clamp(n, 1u, kMaxInputs));
    return module;
}

Object* AudioSwitch::createStoredDefault(MemoryManager* mm)
{
    AudioSwitch* module = createSized(mm, kSizes[0]);
    if (module)
        module->setUpAsNewModule(makeModuleMeta(mm, kSizes[0]), kName);
    return module;
}

ostrel_model::ModuleMeta* AudioSwitch::makeModuleMeta(MemoryManager* mm, uint32_t size)
{
    const uint32_t n = std::clamp(size, 1u, kMaxInputs);
    IoPortRow ports[4 + kMaxInputs];
    IoParamRow params[9 + kMaxInputs];
    uint32_t np = 0, nq = 0;
    ports[np++] = {"Clock In", false, Port::kTypeClock, Port::kDirInput, 0, kClockInPort, 1, 0};
    ports[np++] = {"Trig In", false, Port::kTypeCv, Port::kDirInput, 0, kTrigInPort, 1, 0};
    ports[np++] = {"CV Prog In", false, Port::kTypeCv, Port::kDirInput, 1, kProgInPort, 1, 0};
    for (uint32_t k = 0; k < n; ++k)
        ports[np++] = {audioSwitchInNames[k], false, Port::kTypeAudio, Port::kDirInput, k, kFirstInPort + k, 1, 0};
    ports[np++] = {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kAudioOutPort, 2, 0};
    params[nq++] = {kSwitchModeParam, "Switch Mode", IoParamRow::kInt, 0, 0, 0, 2, 2};
    params[nq++] = {kBeatLengthParam, "Beat Length", IoParamRow::kInt, 0, 0, 1, 1000, 4};
    params[nq++] = {kProgRangeParam, "Prog Range", IoParamRow::kInt, 0, 0, 0, 2, 0};
    params[nq++] = {kSwitchValueParam, "Switch Value", IoParamRow::kInt, 268, 0, 0, float(n - 1), 0};
    params[nq++] = {kCrossfadeParam, "Crossfade Rate", IoParamRow::kFloat, 268, 0, 0, kMaxCrossfadeMs, 30};
    params[nq++] = {kClockInPort, "Clock In Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
    params[nq++] = {kTrigInPort, "Trig In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
    params[nq++] = {kProgInPort, "CV Prog In", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0};
    for (uint32_t k = 0; k < n; ++k)
        params[nq++] = {kFirstInPort + k, audioSwitchInNames[k], IoParamRow::kPortRef, 0xC0, 1, float(k), 0, 0};
    params[nq++] = {kAudioOutPort, "CV Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
    return buildIoModuleMeta(mm, {kName, kShortName, refStrFor(n), kProtoName, kCtlrClassName}, ports, np, params,
                             nq);
}

int32_t AudioSwitch::progValue(int32_t range, float c, uint32_t n)
{
    const double x = std::isnan(c) ? 0.0 : double(c);
    switch (range) {
    case kUnipolar: return ostrel_base::saturatingInt(std::clamp(x, 0.0, 1.0) * double(n));
    case kInputNumbers: return ostrel_base::saturatingInt(std::clamp(x, 1.0, double(n))) - 1;
    // Five steps, 0 to 4, whatever N is.
    default: return ostrel_base::saturatingInt(2.0 * std::clamp(x, -1.0, 1.0) + 2.0);
    }
}

// --- Object and lifecycle ---

void AudioSwitch::initSelf()
{
    StandardModule::initSelf();
    // The port lists were made anew: the ports are looked up again.
    portsFound = false;
    beatCount = 0;
    lastTrig = 0.0f;
    shownValue = -1;
    increment = 0.001f;
    fadePos = 0.0f;
    fromInput = -1;
    toInput = -1;
    currentInput = -1;
    ostrel_base::releaseAndClear(clockWatcher);
    clockWatcher = ClockWatcher::create(MM());
    if (clockWatcher)
        clockWatcher->retain();
}

void AudioSwitch::deInit()
{
    ostrel_base::releaseAndClear(clockWatcher);
    StandardModule::deInit();
}

Object* AudioSwitch::cloneWithMemoryManager(MemoryManager* mm)
{
    AudioSwitch* copy = Object::construct<AudioSwitch>(mm);
    if (!copy)
        return nullptr;
    copy->initAutoreleased();
    copy->setNumInputs(numInputs);
    copy->copyFrom(this);
    return copy;
}

void AudioSwitch::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (clockWatcher)
        visitor->visit(clockWatcher, arg);
}

void AudioSwitch::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(numInputs);
}

void AudioSwitch::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    // The standard module's reading runs initSelf: every field at its start value.
    StandardModule::initFromStream(in, refNum);
    in->nextSegment();
    const uint32_t n = in->readUIntOrDefault(kDefaultSize);
    // The ports follow the type identifier: a size the arrays cannot take, or one that is no
    // switch of the library, gives way to the type's.
    const uint32_t typeSize = sizeForRefStr(getRefStr());
    numInputs = n >= 2 && n <= kMaxInputs ? n : typeSize;
    log("AudioSwitch.initFromStream\n");
}

Object* AudioSwitch::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropNumInputs)
        return ostrel_base::Integer::create(MM(), int32_t(numInputs));
    return StandardModule::getProperty(propertyId, args);
}

// --- production and parameters ---

uint32_t AudioSwitch::inputCount() const { return std::clamp(numInputs, 1u, kMaxInputs); }

int32_t AudioSwitch::clampValue(int32_t v) const { return std::clamp(v, 0, int32_t(inputCount()) - 1); }

float AudioSwitch::crossfadeMs()
{
    const float ms = getFloatParamByOffset(kOffCrossfade);
    return std::isnan(ms) ? 0.0f : std::clamp(ms, 0.0f, kMaxCrossfadeMs);
}

void AudioSwitch::updateCrossfadeIncrement()
{
    const float ms = crossfadeMs();
    ostrel_model::EngineContext* context = getEngineContext();
    const double rate = context && context->getAudioSampleRate() > 0.0 ? context->getAudioSampleRate() : 44100.0;
    increment = ms < 0.0001f ? 1.0f : float((1000.0 / rate) / double(ms));
}

void AudioSwitch::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        ports[slot] = findPort(slot);
    portsFound = true;
}

Port* AudioSwitch::findPort(uint32_t slot)
{
    switch (slot) {
    case kSlotOut: return getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    case kSlotTrig: return getPort(Port::kTypeCv, Port::kDirInput, 0);
    case kSlotProg: return getPort(Port::kTypeCv, Port::kDirInput, 1);
    case kSlotClock: return getPort(Port::kTypeClock, Port::kDirInput, 0);
    default:
        return slot < kSlotFirstIn + inputCount() ? getPort(Port::kTypeAudio, Port::kDirInput, slot - kSlotFirstIn)
                                                  : nullptr;
    }
}

MediaBuffer* AudioSwitch::slotBuffer(RenderContext* context, uint32_t slot)
{
    Port* port = portsFound ? ports[slot] : findPort(slot);
    return port ? port->readBuffer(context) : nullptr;
}

void AudioSwitch::initProdData()
{
    StandardModule::initProdData();
    updateCrossfadeIncrement();
    currentInput = clampValue(getIntParamByOffset(kOffSwitchValue));
}

void AudioSwitch::startCrossfade(int32_t to)
{
    fromInput = currentInput;
    toInput = to;
    fadePos = 0.0f;
    currentInput = -1;
}

void AudioSwitch::cancelCrossfade()
{
    // A dropped fade leaves its target playing: with no current input the switch would
    // never start another fade.
    if (fromInput >= 0 && toInput >= 0)
        currentInput = toInput;
    fadePos = 0.0f;
    fromInput = -1;
    toInput = -1;
}

void AudioSwitch::finishCrossfade()
{
    currentInput = toInput;
    fadePos = 0.0f;
    fromInput = -1;
    toInput = -1;
}

void AudioSwitch::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                              const ostrel_model::ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId == kCrossfadeParam) {
        updateCrossfadeIncrement();
        return;
    }
    if (paramId != kSwitchValueParam)
        return;
    const int32_t v = clampValue(newValue.asInt());
    // Render's own publication, or a change while a fade runs (which ends on its target).
    if (v == shownValue || getIntParamByOffset(kOffSwitchMode) != kManual || fromInput >= 0)
        return;
    const int32_t from = currentInput >= 0 ? currentInput : clampValue(oldValue.asInt());
    if (crossfadeMs() >= 0.0001f && from != v) {
        currentInput = from;
        startCrossfade(v);
    } else {
        // No fade: the new input plays from the next frame rendered.
        currentInput = v;
    }
}

void AudioSwitch::autoConnect()
{
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, audioSwitchSearchAbove);
    linkPortRefParams(kFirstInPort, kAudioOutPort, Port::kTypeAudio, 0);
}

void AudioSwitch::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    StandardModule::handleEvent(event, result1, result2);
    if (event && (event->getType() == kClockReset || event->getType() == kSequencerReset))
        reset();
}

void AudioSwitch::reset()
{
    StandardModule::reset();
    if (clockWatcher)
        clockWatcher->resetWithFired(1);
    // A restarted clock counts its beats afresh: a count left from before would move the
    // switch after the first beat.
    beatCount = 0;
    cancelCrossfade();
    if (getIntParamByOffset(kOffSwitchMode) == kClocked)
        setIntParam(kSwitchValueParam, 0);
}

// --- render ---

// Flattened: the steady cycle's port reads and buffer look-ups inlined, as their calls would
// cost as much as what they do.
[[gnu::flatten]] void AudioSwitch::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = slotBuffer(context, kSlotOut);
    if (!out)
        return;
    if (portsFound && fromInput < 0 && currentInput >= 0 && renderSteady(context, out))
        return;
    renderControlFrames(context, out);
}

// A cycle is steady when no fade runs, an input plays, the module is not bypassed, "Switch
// Value" is the value last published, and no control frame can choose another input: no
// rising edge on "Trig In" (an unconnected trigger has none), and by mode, an unconnected
// "CV Prog In" whose 0 names the playing input (CV program), or an unconnected clock the
// watcher has already seen stand at 0 (clock mode). Every control frame would then copy the
// same input: the cycle is one block copy per channel, and only the playing input's channels
// are looked up. The other inputs are still read for their channel counts, since only the
// channels every audio port has are switched; their frames bound nothing here, as nothing of
// them is copied.
bool AudioSwitch::renderSteady(RenderContext* context, MediaBuffer* out)
{
    const ostrel_model::Preset* preset = getCurrPreset();
    if (audioSwitchIntAt(preset, kOffBypass) != 0)
        return false;
    const uint32_t n = inputCount();
    const int32_t v = clampValue(audioSwitchIntAt(preset, kOffSwitchValue));
    if (v != shownValue || uint32_t(currentInput) >= n)
        return false;
    const int32_t mode = audioSwitchIntAt(preset, kOffSwitchMode);
    if (mode == kCvProgram) {
        if (!audioSwitchReadsZero(ports[kSlotProg]) ||
            clampValue(progValue(audioSwitchIntAt(preset, kOffProgRange), 0.0f, n)) != v)
            return false;
    } else if (mode == kClocked && clockWatcher) {
        // Fed 0 again, a watcher standing at 0 stays as it is and sees no new beat.
        if (!audioSwitchReadsZero(ports[kSlotClock]) || clockWatcher->isDisabled() ||
            clockWatcher->getPrevBeat() != 0.0 || clockWatcher->getCurrBeat() != 0.0 ||
            clockWatcher->getTimerLen() != 0.0)
            return false;
    }
    const uint32_t ctlFrames = context->getNumCtlFrames();
    float last = lastTrig;
    Port* trigPort = ports[kSlotTrig];
    if (audioSwitchReadsZero(trigPort)) {
        if (ctlFrames > 0)
            last = 0.0f;
    } else {
        const CvView trig = cvView(trigPort->readBuffer(context));
        if (audioSwitchNonePositive(trig, ctlFrames)) {
            // No value above 0, no rising edge: only the last value is kept.
            if (ctlFrames > 0) {
                const float t = cvAt(trig, ctlFrames - 1);
                last = std::isnan(t) ? 0.0f : t;
            }
        } else {
            // A trigger held high from the last cycle on rises nowhere.
            for (uint32_t f = 0; f < ctlFrames; ++f) {
                const float t = cvAt(trig, f);
                if (t > 0.0f && last <= 0.0f)
                    return false;
                last = std::isnan(t) ? 0.0f : t;
            }
        }
    }
    lastTrig = last;

    // The output's count read once: the copies below may write anything as far as the
    // compiler knows.
    const uint32_t outCount = ostrel_node::channelCountOf(out);
    const uint32_t outChannels = std::min(outCount, 2u);
    uint32_t channels = outChannels;
    MediaBuffer* playing = nullptr;
    for (uint32_t k = 0; k < n; ++k) {
        Port* port = ports[kSlotFirstIn + k];
        MediaBuffer* in = port ? port->readBuffer(context) : nullptr;
        channels = std::min(channels, ostrel_node::channelCountOf(in));
        if (int32_t(k) == currentInput)
            playing = in;
    }
    const uint32_t all = context->getNumFrames();
    // Two channels that hold the whole cycle, in audio buffers (the usual case): two copies
    // and nothing to silence but channels beyond two.
    const uint32_t bytes = all * uint32_t(sizeof(float));
    if (channels == 2 && bytes / uint32_t(sizeof(float)) == all && playing->audioForm() && out->audioForm()) {
        const ostrel_model::AudioBufferList* a = playing->audioChannels();
        const ostrel_model::AudioBufferList* b = out->audioChannels();
        // Two channels every port has: both lists hold two buffers at least.
        if (audioSwitchCopiesWhole(a->mBuffers[0], b->mBuffers[0], bytes) &&
            audioSwitchCopiesWhole(a->mBuffers[1], b->mBuffers[1], bytes)) {
            std::memmove(b->mBuffers[0].mData, a->mBuffers[0].mData, bytes);
            std::memmove(b->mBuffers[1].mData, a->mBuffers[1].mData, bytes);
            if (outCount > 2)
                silenceOutput(out, 2, all, all);
            return true;
        }
    }
    uint32_t frames = all;
    AudioSwitchChannels from;
    AudioSwitchChannels to;
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t have = 0;
        from.data[c] = ostrel_node::channelSamples(playing, c, &have);
        frames = std::min(frames, from.data[c] ? have : 0u);
    }
    // Both output channels bound the frames, as in the per-control-frame render.
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t have = 0;
        to.data[c] = ostrel_node::channelSamples(out, c, &have);
        frames = std::min(frames, to.data[c] ? have : 0u);
    }
    // A missing channel leaves no frames, so no null pointer reaches memmove (which copies an
    // input read back from the output onto itself unchanged).
    if (frames > 0)
        for (uint32_t c = 0; c < channels; ++c)
            std::memmove(to.data[c], from.data[c], sizeof(float) * frames);
    // Every channel written over the whole cycle (the usual case): nothing left to silence.
    if (channels < outCount || frames < all)
        silenceOutput(out, channels, frames, all);
    return true;
}

void AudioSwitch::silenceOutput(MediaBuffer* out, uint32_t firstChannel, uint32_t firstFrame, uint32_t all)
{
    // Channels from `firstChannel` on, and every channel's frames from `firstFrame` on, are
    // silence: nothing of an earlier cycle stays in the output.
    if (firstChannel >= ostrel_node::channelCountOf(out) && firstFrame >= all)
        return;
    for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
        uint32_t have = 0;
        float* samples = ostrel_node::channelSamples(out, c, &have);
        if (!samples)
            continue;
        const uint32_t end = std::min(all, have);
        const uint32_t from = c >= firstChannel ? 0 : std::min(firstFrame, end);
        if (end > from)
            std::memset(samples + from, 0, sizeof(float) * (end - from));
    }
}

// Out of line: render's flattening stops here.
[[gnu::noinline]] void AudioSwitch::renderControlFrames(RenderContext* context, MediaBuffer* out)
{
    const uint32_t n = inputCount();
    const uint32_t outChannels = std::min(ostrel_node::channelCountOf(out), 2u);
    uint32_t frames = context->getNumFrames();
    // The channels every audio port has, and the frames every one of them holds (any input
    // may play from any control frame on).
    AudioSwitchChannels ins[kMaxInputs];
    AudioSwitchChannels to;
    uint32_t channels = outChannels;
    const bool bypassed = getIntParamByOffset(kOffBypass) != 0;
    const uint32_t inputsRead = bypassed ? 1 : n;
    for (uint32_t k = 0; k < inputsRead; ++k) {
        MediaBuffer* in = slotBuffer(context, kSlotFirstIn + k);
        channels = std::min(channels, ostrel_node::channelCountOf(in));
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t have = 0;
            ins[k].data[c] = ostrel_node::channelSamples(in, c, &have);
            frames = std::min(frames, ins[k].data[c] ? have : 0u);
        }
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t have = 0;
        to.data[c] = ostrel_node::channelSamples(out, c, &have);
        frames = std::min(frames, to.data[c] ? have : 0u);
    }
    const uint32_t all = context->getNumFrames();
    if (bypassed) {
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(to.data[c], ins[0].data[c], sizeof(float) * frames);
        silenceOutput(out, channels, frames, all);
        return;
    }

    const int32_t mode = getIntParamByOffset(kOffSwitchMode);
    const CvView trig = cvView(slotBuffer(context, kSlotTrig));
    const uint32_t ctlFrames = context->getNumCtlFrames();
    int32_t v = clampValue(getIntParamByOffset(kOffSwitchValue));
    const int32_t beatLength = std::max(1, getIntParamByOffset(kOffBeatLength));
    const int32_t range = getIntParamByOffset(kOffProgRange);
    const bool fading = crossfadeMs() > 0.0f;
    const ClockView clock = clockView(slotBuffer(context, kSlotClock));
    const CvView prog = cvView(slotBuffer(context, kSlotProg));
    const uint32_t perFrame =
        context->getControlRate() ? context->getControlRate() : (ctlFrames ? context->getNumFrames() / ctlFrames : 0);
    uint32_t count = beatCount;
    // A run of frames copied from one input, written out in one block when it ends.
    uint32_t runStart = 0;
    int32_t runInput = -1;
    auto flushRun = [&](uint32_t end) {
        if (runInput >= 0 && end > runStart)
            for (uint32_t c = 0; c < channels; ++c)
                std::memcpy(to.data[c] + runStart, ins[runInput].data[c] + runStart, sizeof(float) * (end - runStart));
        runInput = -1;
    };
    for (uint32_t f = 0; f < ctlFrames; ++f) {
        // The choice of this control frame.
        if (mode == kClocked && clockWatcher) {
            const double beat = f < clock.frames ? clock.beats[f] : 0.0;
            clockWatcher->update(std::isnan(beat) ? -1.0 : beat);
            if (clockWatcher->isNewBeat() && ++count >= uint32_t(beatLength)) {
                count = 0;
                v = audioSwitchAdvance(v, n);
            }
        } else if (mode == kCvProgram) {
            v = progValue(range, cvAt(prog, f), n);
        }
        float t = cvAt(trig, f);
        if (std::isnan(t))
            t = 0.0f;
        if (t > 0.0f && lastTrig <= 0.0f)
            v = audioSwitchAdvance(v, n);
        lastTrig = t;
        v = clampValue(v);
        if (v != shownValue) {
            if (!fading) {
                cancelCrossfade();
                currentInput = v;
            } else if (currentInput >= 0 && currentInput != v && fromInput < 0) {
                startCrossfade(v);
            } else if (currentInput < 0 && fromInput < 0) {
                // Nothing plays yet to fade from.
                currentInput = v;
            }
            shownValue = v;
            setIntParam(kSwitchValueParam, v);
        }

        // The audio of this control frame.
        const uint32_t a = std::min(f * perFrame, frames);
        const uint32_t b = f + 1 == ctlFrames ? frames : std::min(a + perFrame, frames);
        if (fromInput < 0) {
            const int32_t k = currentInput >= 0 ? currentInput : 0;
            if (k != runInput) {
                flushRun(a);
                runInput = k;
                runStart = a;
            }
            continue;
        }
        flushRun(a);
        float reached = fadePos;
        for (uint32_t c = 0; c < channels; ++c) {
            const float* x = ins[fromInput].data[c];
            const float* y = ins[toInput].data[c];
            float* o = to.data[c];
            float p = fadePos;
            for (uint32_t i = a; i < b; ++i) {
                o[i] = (1.0f - p) * x[i] + p * y[i];
                p = std::min(p + increment, 1.0f);
            }
            reached = p;
        }
        if (channels == 0)
            for (uint32_t i = a; i < b; ++i)
                reached = std::min(reached + increment, 1.0f);
        fadePos = reached;
        if (fadePos >= 1.0f) {
            finishCrossfade();
            // A value published while the fade ran: the switch goes on to it, so what plays
            // never stays apart from what the panel shows.
            if (shownValue >= 0 && shownValue != currentInput)
                startCrossfade(shownValue);
        }
    }
    if (ctlFrames == 0 && fromInput < 0) {
        runInput = currentInput >= 0 ? currentInput : 0;
        runStart = 0;
    }
    flushRun(frames);
    beatCount = count;
    silenceOutput(out, channels, frames, all);
}

} // namespace ostrel_module
