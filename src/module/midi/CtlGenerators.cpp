/*
 * Turns control signals into MIDI controller changes, NRPN messages and pitch bends, and sends
 * program changes on request. CcGen and NrpnGen share CtlGenBase::render, which does the timing,
 * muting and change detection for two inputs and leaves reading, mapping, quantizing and event
 * making to hooks. PitchBender has its own render for one input but takes its send interval from
 * CtlGenBase. ProgChange has no signal input: events, parameter changes and preset changes fill
 * its pending list, which the next render sends and empties.
 */
#include "module/midi/CtlGenerators.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/ParamValue.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;

namespace {

constexpr uint32_t kGenSearchAbove = 1;
constexpr uint32_t kGenSearchBelow = 2;

constexpr IoPortRow kTwoCvPorts[] = {
    {"CV In 1", false, Port::kTypeCv, Port::kDirInput, 0, CtlGenBase::kCvIn1Port, 1, 0},
    {"CV In 2", false, Port::kTypeCv, Port::kDirInput, 1, CtlGenBase::kCvIn2Port, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, CtlGenBase::kMidiOutPort, 1, 0},
};

// Channel, controller, base, scale, mute and scale mode are read separately for each of the two
// inputs, while the data rate is read once for both. Base and scale are in controller units here;
// readInput divides them by 127.
constexpr ProcParamRow kCcGenParams[] = {
    {CtlGenBase::kChannelParam, "MIDI Channel", nullptr, MpKind::kInt, 0x0, 2, 1, 16, 1},
    {CcGen::kControllerParam, "ControllerNum", nullptr, MpKind::kInt, 0x4, 2, 1, 127, 1},
    {CtlGenBase::kBaseValueParam, "Base Value", nullptr, MpKind::kFloat, 0xc, 2, 0, 127, 0},
    {CtlGenBase::kScaleParam, "Ctl Scale", nullptr, MpKind::kFloat, 0x4, 2, 0, 127, 127},
    {CtlGenBase::kMuteParam, "Mute", nullptr, MpKind::kInt, 0x4, 2, 0, 1, 1},
    {CtlGenBase::kDataRateParam, "Data Rate", nullptr, MpKind::kInt, 0x0, 0, 0, 2, 1},
    {CtlGenBase::kCvIn1Port, "Ctl In 1", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {CtlGenBase::kCvIn2Port, "Ctl In 2", nullptr, MpKind::kPortRef, 0xc0, 1, 1, 0, 0},
    {CtlGenBase::kMidiOutPort, "MIDI Dest Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {CtlGenBase::kScaleModeParam, "ScaleMode", nullptr, MpKind::kInt, 0x0, 2, 0, 2, 1},
};

constexpr ProcParamRow kNrpnGenParams[] = {
    {CtlGenBase::kChannelParam, "MIDI Channel", nullptr, MpKind::kInt, 0x0, 2, 1, 16, 1},
    {NrpnGen::kMsbParam, "MsbNum", nullptr, MpKind::kInt, 0x4, 2, 0, 127, 0},
    {NrpnGen::kLsbParam, "LsbNum", nullptr, MpKind::kInt, 0x4, 2, 0, 127, 0},
    {CtlGenBase::kBaseValueParam, "Base Value", nullptr, MpKind::kFloat, 0xc, 2, 0, 16383, 0},
    {CtlGenBase::kScaleParam, "Min Value", nullptr, MpKind::kFloat, 0x4, 2, 0, 16383, 16383},
    {CtlGenBase::kMuteParam, "Mute", nullptr, MpKind::kInt, 0x4, 2, 0, 1, 1},
    {CtlGenBase::kDataRateParam, "Data Rate", nullptr, MpKind::kInt, 0x0, 0, 0, 2, 1},
    {CtlGenBase::kCvIn1Port, "Ctl In 1", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {CtlGenBase::kCvIn2Port, "Ctl In 2", nullptr, MpKind::kPortRef, 0xc0, 1, 1, 0, 0},
    {CtlGenBase::kMidiOutPort, "MIDI Dest Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {CtlGenBase::kScaleModeParam, "ScaleMode", nullptr, MpKind::kInt, 0x0, 2, 0, 2, 0},
};

constexpr IoPortRow kBenderPorts[] = {
    {"CV In", false, Port::kTypeCv, Port::kDirInput, 0, PitchBender::kCvInPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, PitchBender::kMidiOutPort, 1, 0},
};

constexpr ProcParamRow kBenderParams[] = {
    {PitchBender::kChannelParam, "MIDI Channel", nullptr, MpKind::kInt, 0x0, 0, 1, 16, 1},
    {PitchBender::kBaseValueParam, "Base Value", nullptr, MpKind::kFloat, 0xc, 0, -12, 12, 0},
    {PitchBender::kScaleParam, "Ctl Scale", nullptr, MpKind::kFloat, 0x4, 0, 0, 2, 1},
    {PitchBender::kBendRangeParam, "Bend Range", nullptr, MpKind::kInt, 0xc, 0, 1, 24, 12},
    {PitchBender::kMuteParam, "Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {PitchBender::kDataRateParam, "Data Rate", nullptr, MpKind::kInt, 0x0, 0, 0, 2, 1},
    {PitchBender::kCvInPort, "Ctl In 1", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {PitchBender::kMidiOutPort, "MIDI Dest Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {PitchBender::kAutoScaleParam, "AutoScale", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
};

constexpr IoPortRow kProgPorts[] = {
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, ProgChange::kMidiOutPort, 1, 0},
};

constexpr ProcParamRow kProgParams[] = {
    {ProgChange::kChannelParam, "MIDI Channel", nullptr, MpKind::kInt, 0x0, 0, 1, 16, 1},
    {ProgChange::kMsbParam, "MsbNum", nullptr, MpKind::kInt, 0x4, 0, 1, 128, 1},
    {ProgChange::kLsbParam, "LsbNum", nullptr, MpKind::kInt, 0x4, 0, 1, 128, 1},
    {ProgChange::kProgramParam, "ProgramNum", nullptr, MpKind::kInt, 0xc, 0, 1, 128, 1},
    {ProgChange::kSendOnResetParam, "SendOnReset", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {ProgChange::kSendOnPresetParam, "SendOnPreset", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {ProgChange::kSendNowParam, "SendNow", nullptr, MpKind::kInt, 0xc, 0, 0, 1, 0},
    {ProgChange::kSendModeParam, "SendMode", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {ProgChange::kMidiOutPort, "MIDI Dest Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
};

double genClamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// A MIDI channel parameter (1..16) as the event's channel 0..15.
uint32_t genChannel(int32_t value) { return uint32_t(std::min(std::max(value, 1), 16) - 1); }

} // namespace

// --- CtlGenBase ---

float CtlGenBase::dataRateInterval(int32_t rate)
{
    // The result is in milliseconds, as render adds up the milliseconds per control frame and
    // compares the sum with it: rate 0 gives 100, 1 gives 50, and 2 or more gives 20.
    if (rate <= 0)
        return 100.0f;
    return rate == 1 ? 50.0f : 20.0f;
}

void CtlGenBase::resetState()
{
    // With the flag set, the first frame of the next block sends even if its value equals the
    // zeros stored in last; otherwise an input resting at zero would send nothing after a reset.
    forceSend = true;
    elapsed = 0.0f;
    last[0] = last[1] = 0.0f;
}

void CtlGenBase::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    // A clock start makes each active input state its value again, even if that value hasn't
    // changed since the last event.
    if (event && event->getType() == kClockStart)
        forceSend = true;
    MidiProcModule::handleEvent(event, result1, result2);
}

void CtlGenBase::initProdData()
{
    MidiProcModule::initProdData();
    // A definition made later may take a freed one's address: the offsets are found again.
    offsetsMeta = nullptr;
    offsetCount = 0;
    // Asks the engine for clock starts, the events that handleEvent answers with a forced send.
    const uint32_t types[] = {kClockStart};
    subscribeToEngine(types, std::size(types));
}

void CtlGenBase::autoConnect()
{
    // Only the MIDI output is connected automatically; the two CV inputs are left as they are.
    setPortRefParamToGroupPort(kMidiOutPort, Port::kTypeMidi, 0, Port::kDirInput, kGenSearchBelow);
}

// Looks up a parameter's offset through a small cache that belongs to one module definition and is
// emptied when the preset's definition changes. The result is -1 without a preset or definition.
// Once the cache is full, further ids still get the right offset but are looked up on each call.
int32_t CtlGenBase::offsetOf(uint32_t paramId)
{
    const ostrel_model::Preset* preset = getCurrPreset();
    const ostrel_model::ModuleMeta* meta = preset ? preset->getModuleMeta() : nullptr;
    if (!meta)
        return -1;
    if (meta != offsetsMeta) {
        offsetsMeta = meta;
        offsetCount = 0;
    }
    for (uint32_t i = 0; i < offsetCount; ++i)
        if (offsetIds[i] == paramId)
            return offsets[i];
    const int32_t offset = offsetsMeta->getOffsetForParamId(paramId);
    if (offsetCount < kCachedOffsets) {
        offsetIds[offsetCount] = paramId;
        offsets[offsetCount++] = offset;
    }
    return offset;
}

int32_t CtlGenBase::genIntParam(uint32_t paramId, uint32_t index)
{
    ostrel_base::ParamValue v;
    const ostrel_model::Preset* preset = getCurrPreset();
    // The fast path reads the preset at a cached offset. Without a preset, or when that read
    // fails, the lookup by id decides the result, so both paths must mean the same parameter and
    // index.
    if (preset && preset->readIndexedAtOffset(offsetOf(paramId), index, &v))
        return v.getInt();
    return getIndexedIntParam(paramId, index);
}

float CtlGenBase::genFloatParam(uint32_t paramId, uint32_t index)
{
    ostrel_base::ParamValue v;
    const ostrel_model::Preset* preset = getCurrPreset();
    if (preset && preset->readIndexedAtOffset(offsetOf(paramId), index, &v))
        return v.getFloat();
    return getIndexedFloatParam(paramId, index);
}

int32_t CtlGenBase::genIntParam(uint32_t paramId)
{
    const int32_t offset = offsetOf(paramId);
    const ostrel_model::Preset* preset = getCurrPreset();
    // A plain slot reads as by id; a slot holding an array, or a preset without a definition,
    // takes the by-id path and its complaint.
    if (offset >= 0) {
        // The preset can't be null here, because offsetOf returns -1 without one.
        const ostrel_base::ParamValue v = preset->valueAtOffset(offset);
        if (!v.isObject())
            return v.getInt();
    }
    return getIntParam(paramId);
}

bool CtlGenBase::stampHolds(PresetStamp& stamp) const
{
    // The general settings and each input's settings have stamps of their own. With a shared
    // stamp, the first group to be read again after a change would hide that change from the
    // others.
    return stamp.holds(getCurrPreset());
}

void CtlGenBase::readSettings()
{
    // These values are cached so that a block with an unchanged preset reads no parameters here.
    // Channels are stored as 0 to 15, already converted from the 1 to 16 of the parameter.
    settings.bypassed = genIntParam(kBypassParamId) != 0;
    settings.interval = dataRateInterval(genIntParam(kDataRateParam));
    for (uint32_t c = 0; c < 2; ++c) {
        settings.muted[c] = genIntParam(kMuteParam, c) == 1;
        settings.channel[c] = genChannel(genIntParam(kChannelParam, c));
    }
}

void CtlGenBase::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    if (!stampHolds(settingsStamp))
        readSettings();
    // Returning here leaves forceSend set, so a send forced during bypass happens in the first
    // block after bypass ends.
    if (settings.bypassed)
        return;
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    const float interval = settings.interval;
    const uint32_t n = context->getNumCtlFrames();
    const float d = float(context->getMsPerCtlSample());
    for (uint32_t c = 0; c < 2; ++c) {
        if (isTrackEnabled() || settings.muted[c] || n == 0)
            continue;
        const float* x = connectedCv(context, c);
        if (!x)
            continue;
        const uint32_t channel = settings.channel[c];
        // Loads this input's numbers into the members that makeEvent uses, so it has to run before
        // the frame loop; otherwise the second input would send with the first one's controller or
        // NRPN number.
        readInput(c);
        float t = elapsed;
        for (uint32_t f = 0; f < n; ++f) {
            const bool forced = f == 0 && forceSend;
            // The timer restarts only when an event goes out. At 1 ms per frame and an interval of
            // 50, an event at frame 0 blocks the next until frame 50; if nothing has changed by
            // then, t keeps growing and the first later change is sent on its own frame.
            if (t >= interval || forced) {
                // NaN is the one value that differs from itself, so this test turns NaN samples
                // into 0.
                const double sample = x[f] == x[f] ? double(x[f]) : 0.0;
                const double v = mapValue(sample);
                // Values are compared in output steps, so a signal that wobbles within one step
                // sends nothing. A forced send skips the comparison.
                if (forced || quantize(v) != quantize(last[c])) {
                    addMidiOutputEv(out, f, makeEvent(channel, float(v)));
                    last[c] = float(v);
                    t = 0.0f;
                }
            }
            t += d;
        }
        elapsed = t;
    }
    // Cleared only after the loop, so that both inputs get their forced event in the same block.
    forceSend = false;
}

// --- CcGen ---

ostrel_model::ModuleMeta* CcGen::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kTwoCvPorts,
                               std::size(kTwoCvPorts), kCcGenParams, std::size(kCcGenParams), true);
}

// Maps a sample to 0 to 1, with base and scale already divided by 127. Mode 0 expects input from 0
// to 1, mode 1 from -1 to 1, and other modes take the sample as a controller value limited to base
// and scale. With base 0 and scale 1, mode 1 turns 0 into 0.5, and the last branch turns 64 into
// 64/127. In the first two modes a scale below base inverts the response: base 1, scale 0 and
// input 0.25 give 0.75.
double CcGen::ccValue(int32_t mode, double base, double scale, double x)
{
    switch (mode) {
    case 0:
        return genClamp(x * (scale - base) + base, 0.0, 1.0);
    case 1:
        return genClamp((0.5 * x + 0.5) * (scale - base) + base, 0.0, 1.0);
    default:
        return genClamp(genClamp(x / 127.0, base, scale), 0.0, 1.0);
    }
}

void CcGen::readInput(uint32_t input)
{
    InputSettings& in = inputs[input];
    if (!stampHolds(in.stamp)) {
        in.controller = uint32_t(std::min(std::max(genIntParam(kControllerParam, input), 0), 127));
        in.base = double(genFloatParam(kBaseValueParam, input)) / 127.0;
        in.scale = double(genFloatParam(kScaleParam, input)) / 127.0;
        in.mode = genIntParam(kScaleModeParam, input);
    }
    // Copied on every call, even when the stamp holds, because these members serve both inputs and
    // may still contain the other one's values.
    controller = in.controller;
    base = in.base;
    scale = in.scale;
    mode = in.mode;
}

int32_t CcGen::quantize(double v) const { return ostrel_base::saturatingInt(std::round(127.0 * v)); }

ostrel_event::FreshMidiEvent CcGen::makeEvent(uint32_t channel, float v)
{
    return MidiEvent::makeControlChange(MM(), channel, controller, v);
}

// --- NrpnGen ---

ostrel_model::ModuleMeta* NrpnGen::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kTwoCvPorts,
                               std::size(kTwoCvPorts), kNrpnGenParams, std::size(kNrpnGenParams), true);
}

// Unlike ccValue, the first two modes limit the input before scaling it, so an overdriven signal
// stops at scale. With base 0, scale 0.5 and input 2, mode 0 gives 0.5 here, where ccValue would
// give 1.
double NrpnGen::nrpnValue(int32_t mode, double base, double scale, double x)
{
    double v;
    switch (mode) {
    case 0:
        v = genClamp(x, 0.0, 1.0) * (scale - base) + base;
        break;
    case 1:
        v = genClamp(0.5 * x + 0.5, 0.0, 1.0) * (scale - base) + base;
        break;
    default:
        v = genClamp(x / 127.0, base, scale);
        break;
    }
    // Base and full-input values reach 16383 / 16129: past full scale the data bytes would
    // saturate at 127 and lose the fine byte, so the value stops at full scale.
    return genClamp(v, 0.0, 1.0);
}

void NrpnGen::readInput(uint32_t input)
{
    InputSettings& in = inputs[input];
    if (!stampHolds(in.stamp)) {
        in.msb = uint32_t(std::min(std::max(getIndexedIntParam(kMsbParam, input), 0), 127));
        in.lsb = uint32_t(std::min(std::max(getIndexedIntParam(kLsbParam, input), 0), 127));
        // The top setting of 16383 comes out slightly above 1 after this division; nrpnValue cuts
        // the mapped result back to 1.
        in.base = double(getIndexedFloatParam(kBaseValueParam, input)) / kFullScale;
        in.scale = double(getIndexedFloatParam(kScaleParam, input)) / kFullScale;
        in.mode = getIndexedIntParam(kScaleModeParam, input);
    }
    msb = in.msb;
    lsb = in.lsb;
    base = in.base;
    scale = in.scale;
    mode = in.mode;
}

// Uses 16383 steps, so fine movements count as changes: a move of 0.001 is about 16 steps here but
// only an eighth of a controller step in CcGen.
int32_t NrpnGen::quantize(double v) const { return ostrel_base::saturatingInt(16383.0 * v); }

ostrel_event::FreshMidiEvent NrpnGen::makeEvent(uint32_t channel, float v)
{
    return MidiEvent::makeNrpn(MM(), channel, msb, lsb, v);
}

// --- PitchBender ---

ostrel_model::ModuleMeta* PitchBender::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kBenderPorts,
                               std::size(kBenderPorts), kBenderParams, std::size(kBenderParams), true);
}

// Scales the input to the bend range, adds the base and limits the sum to plus or minus the range;
// autoScale then divides by the range to give -1 to 1. Input 0.5, scale 1, base 0 and range 12
// give 6, or 0.5 with autoScale. A range below 1 counts as 1, which also keeps the division away
// from zero.
double PitchBender::bendValue(double x, double scale, double base, int32_t range, bool autoScale)
{
    const double r = double(std::max(range, 1));
    double y = genClamp(x * scale * r + base, -r, r);
    if (autoScale)
        y = y * (1.0 / r);
    return y;
}

void PitchBender::resetState()
{
    // There is no forced send here: after a reset, a bend that stays at 0 equals last and sends
    // nothing until it moves.
    elapsed = 0.0f;
    last = 0.0f;
}

void PitchBender::autoConnect()
{
    setPortRefParamToGroupPort(kCvInPort, Port::kTypeCv, 0, Port::kDirOutput, kGenSearchAbove);
    setPortRefParamToGroupPort(kMidiOutPort, Port::kTypeMidi, 0, Port::kDirInput, kGenSearchBelow);
}

void PitchBender::render(ostrel_model::RenderContext* context)
{
    if (!context || getIntParam(kBypassParamId) != 0)
        return;
    const uint32_t channel = genChannel(getIntParam(kChannelParam));
    const double b = getFloatParam(kBaseValueParam);
    const double s = getFloatParam(kScaleParam);
    const int32_t range = getIntParam(kBendRangeParam);
    const bool autoScale = getIntParam(kAutoScaleParam) == 1;
    // Leaves elapsed and last untouched, so when sending resumes the bend is compared with the
    // last one actually sent.
    if (getIntParam(kMuteParam) == 1 || isTrackEnabled())
        return;
    const float interval = CtlGenBase::dataRateInterval(getIntParam(kDataRateParam));
    const uint32_t n = context->getNumCtlFrames();
    if (n == 0)
        return;
    MediaBuffer* in = buffer(context, Port::kTypeCv, Port::kDirInput, 0);
    const float* x = in ? in->getSamples() : nullptr;
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    const float d = float(context->getMsPerCtlSample());
    for (uint32_t f = 0; f < n; ++f) {
        // The checks run in the first millisecond of every period.
        if (elapsed < 1.0f) {
            // A missing input buffer or a NaN sample counts as 0, which makes the bend settle on
            // the base value.
            const double sample = x && x[f] == x[f] ? double(x[f]) : 0.0;
            const double y = bendValue(sample, s, b, range, autoScale);
            // A change counts from one step of 1/4096: with last at 0, a bend of 0.0001 is still
            // step 0 and is held back, while 0.001 reaches step 4 and is sent.
            if (ostrel_base::saturatingInt(4096.0 * y) != ostrel_base::saturatingInt(4096.0 * double(last))) {
                addMidiOutputEv(out, f, MidiEvent::makePitchWheel(MM(), channel, float(y)));
                last = float(y);
            }
        }
        elapsed += d;
        // At 0.25 ms per frame and an interval of 20, the checks cover 4 frames out of every 80.
        // The negated test also restarts the period if elapsed ever becomes NaN, where a plain >=
        // would stay false and stop the checks for good.
        if (!(elapsed < interval))
            elapsed = 0.0f;
    }
}

// --- ProgChange ---

ostrel_model::ModuleMeta* ProgChange::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kProgPorts,
                               std::size(kProgPorts), kProgParams, std::size(kProgParams), false);
}

void ProgChange::resetState()
{
    // Messages still waiting are dropped with the old list. If the new list can't be created,
    // pending stays null, and both queueMessages and render then do nothing.
    ostrel_base::releaseAndClear(pending);
    pending = ostrel_base::ArrayList::create(MM(), kPendingCapacity);
    if (pending)
        pending->retain();
}

void ProgChange::deInit()
{
    ostrel_base::releaseAndClear(pending);
    MidiProcModule::deInit();
}

void ProgChange::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MidiProcModule::traverse(visitor, arg);
    if (pending)
        visitor->visit(pending, arg);
}

uint32_t ProgChange::pendingCount() const { return pending ? pending->size() : 0; }

// Collects messages for the next render instead of sending them, since its callers have no output
// buffer at hand. The parameters are read now, so a change made before that render doesn't alter
// messages already queued.
void ProgChange::queueMessages()
{
    if (!pending)
        return;
    const int32_t program = getIntParam(kProgramParam);
    const int32_t msb = getIntParam(kMsbParam);
    const int32_t lsb = getIntParam(kLsbParam);
    const uint32_t channel = genChannel(getIntParam(kChannelParam));
    if (getIntParam(kSendModeParam) > 0) {
        logAt(ostrel_base::kLogPlain, "ProgChange, gen CC's for bank change\n");
        // Controllers 0 and 32 are the MIDI bank select pair. They must precede the program
        // change, because a receiver applies the chosen bank only when the program change arrives.
        // Bank numbers count from 1 in the parameters, so 3 is sent as 2/127.
        pending->add(MidiEvent::createControlChange(MM(), channel, 0, float(msb - 1) / 127.0f));
        pending->add(MidiEvent::createControlChange(MM(), channel, 32, float(lsb - 1) / 127.0f));
    }
    // Programs also count from 1, so program 1 goes out as 0. The lower limit keeps a setting of 0
    // from wrapping to a huge unsigned number.
    pending->add(MidiEvent::createProgramChange(MM(), channel, uint32_t(std::max(program - 1, 0))));
}

void ProgChange::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    MidiProcModule::handleEvent(event, result1, result2);
    if (!event)
        return;
    // A clock reset queues messages only if the user's setting allows it, while a send request
    // always does.
    if (event->getType() == kClockWasReset && getIntParam(kSendOnResetParam) == 1)
        queueMessages();
    else if (event->getType() == kSendRequest)
        queueMessages();
}

void ProgChange::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                             const ostrel_base::ParamValue& newValue)
{
    MidiProcModule::paramWasSet(paramId, index, oldValue, newValue);
    // Only a value of 1 triggers a send, so setting the parameter back to 0 queues nothing.
    if (paramId == kSendNowParam && getIntParam(kSendNowParam) == 1)
        queueMessages();
}

void ProgChange::presetWasSet(int32_t presetNum)
{
    // The base class handles the change first, and only then are the send setting and the program
    // numbers read.
    MidiProcModule::presetWasSet(presetNum);
    if (getIntParam(kSendOnPresetParam) == 1)
        queueMessages();
}

void ProgChange::autoConnect()
{
    setPortRefParamToGroupPort(kMidiOutPort, Port::kTypeMidi, 0, Port::kDirInput, kGenSearchBelow);
}

void ProgChange::render(ostrel_model::RenderContext* context)
{
    if (!context || !pending || pending->size() == 0)
        return;
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // All waiting messages go out at frame 0 in the order they were queued, which keeps each bank
    // select ahead of its program change. Emptying the list afterwards prevents the next block
    // from sending them again.
    for (uint32_t i = 0; i < pending->size(); ++i)
        addMidiOutputEv(out, 0, static_cast<MidiEvent*>(pending->get(i)));
    pending->removeAll();
}

} // namespace ostrel_module
