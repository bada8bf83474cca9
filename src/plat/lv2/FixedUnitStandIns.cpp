#include "plat/lv2/FixedUnitStandIns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ostrel_plat {

namespace {

using SiConv = StandInConversion;

// Pitch: "Pitch" in cents splits into the plug-in's semitones and cents. "Dry/Wet Mix" is the
// module's: the plug-in's own mix would add its dry signal undelayed, ahead of the shifted
// sound by the plug-in's whole latency, so it is held at all shifted (its 0).
constexpr StandInParam kPitchParams[] = {
    {1, "semitones", SiConv::kWholeHundreds, 1.0f, 0.0f},
    {1, "cents", SiConv::kRemainderHundreds, 1.0f, 0.0f},
};
// The plug-in's sharpest transient handling bends a held tone's pitch by up to 20 cents; the
// unit holds a tone steady.
constexpr StandInFixed kPitchFixed[] = {{"octaves", 0.0f}, {"crispness", 0.0f}, {"wetdry", 0.0f}};

// Reverb: a hall with an early (the unit's small room) and a late section (its large room).
// - "Small Large Mix" (0 all small, 100 all large) crossfades the early and late levels.
// - "Large Size" (seconds, 0.005 to 0.061) spans the hall's size (10 to 60 m) and, as a larger
//   room rings longer, its decay (0.3 to 5 s): both grow with it.
// - "Pre Delay" (seconds) is the plug-in's pre-delay in milliseconds.
// - "Large Density" is the late section's diffusion (0 to 100 %).
// - "Large Brightness" (0.1 to 1) is how long the highs ring against the mids: the plug-in's
//   high-band decay multiplier (0.2 to 1.2); less brightness, a darker tail.
// - "Modulation Rate" (Hz) and "Modulation Depth" (0 to 1) are the late section's spin (Hz) and
//   modulation depth (%).
constexpr float kReverbSizeSpan = 0.061f - 0.005f;
constexpr StandInParam kReverbParams[] = {
    {1, "early_level", SiConv::kLinear, -1.0f, 100.0f, 0.0f, 100.0f},
    {1, "late_level", SiConv::kLinear, 1.0f, 0.0f, 0.0f, 100.0f},
    {3, "size", SiConv::kLinear, 50.0f / kReverbSizeSpan, 10.0f - 0.005f * 50.0f / kReverbSizeSpan, 0.005f, 0.061f},
    {3, "decay", SiConv::kLinear, 4.7f / kReverbSizeSpan, 0.3f - 0.005f * 4.7f / kReverbSizeSpan, 0.005f, 0.061f},
    {4, "delay", SiConv::kLinear, 1000.0f, 0.0f, 0.0f, 0.1f},
    {7, "diffuse", SiConv::kLinear, 100.0f, 0.0f, 0.0f, 1.0f},
    {10, "high_mult", SiConv::kLinear, 1.0f / 0.9f, 0.2f - 0.1f / 0.9f, 0.1f, 1.0f},
    {12, "spin", SiConv::kLinear, 1.0f, 0.0f, 0.0f, 10.0f},
    {13, "modulation", SiConv::kLinear, 100.0f, 0.0f, 0.0f, 1.0f},
};
// The module mixes the dry signal in itself (delayed to its wet): the plug-in's dry is silent.
constexpr StandInFixed kReverbFixed[] = {{"dry_level", 0.0f}};

// Dynamics: a processor whose static curve runs through points; two are used, both on the
// 1:1 line, so the level between them passes unchanged.
// - "Threshold" (dB) is the upper point: above it the level is compressed, at the ratio that
//   squeezes everything from the threshold up to full scale into "Headroom" dB above it.
// - "Exp Headroom" (dB) is the lower point: below it the level is expanded downwards at
//   "Exp Ratio" (a level 1 dB under it comes out "Exp Ratio" dB under it).
// - "Attack" and "Release" (seconds) are the processor's times in milliseconds; "Gain" (dB) its
//   make-up gain. Levels and gains are linear on the plug-in's side.
constexpr StandInParam kDynamicsParams[] = {
    {0, "tl1", SiConv::kDecibelsToGain, 1.0f, 0.0f, -72.0f, 24.0f},
    {0, "gl1", SiConv::kDecibelsToGain, 1.0f, 0.0f, -72.0f, 24.0f},
    {1, "hlr", SiConv::kRatioFromSpan, 1.0f, 0.0f, 0.1f, 40.0f, 0},
    {2, "llr", SiConv::kLinear, 1.0f, 0.0f, 1.0f, 50.0f},
    {3, "tl0", SiConv::kDecibelsToGain, 1.0f, 0.0f, -72.0f, 24.0f},
    {3, "gl0", SiConv::kDecibelsToGain, 1.0f, 0.0f, -72.0f, 24.0f},
    {4, "atd", SiConv::kLinear, 1000.0f, 0.0f},
    {5, "rtd", SiConv::kLinear, 1000.0f, 0.0f},
    {6, "omk", SiConv::kDecibelsToGain, 1.0f, 0.0f, -72.0f, 24.0f},
};
// Two points on, hard knees (a curve exactly as the thresholds and ratios say), the level read
// as RMS, no points' own times.
constexpr StandInFixed kDynamicsFixed[] = {
    {"pe0", 1.0f}, {"pe1", 1.0f}, {"pe2", 0.0f}, {"pe3", 0.0f}, {"kn0", 1.0f}, {"kn1", 1.0f},
    {"ae0", 0.0f}, {"ae1", 0.0f}, {"re0", 0.0f}, {"re1", 0.0f}, {"scm", 1.0f}, {"sla", 0.0f},
};

constexpr FixedUnitStandIn kStandIns[] = {
    {"aufx_tmpt_appl", "http://breakfastquay.com/rdf/lv2-rubberband#stereo", "Rubber Band Stereo Pitch Shifter",
     "rubberband-lv2", false, 2, kPitchParams, std::size(kPitchParams), kPitchFixed, std::size(kPitchFixed)},
    {"aufx_mrev_appl", "https://github.com/michaelwillis/dragonfly-reverb", "Dragonfly Hall Reverb",
     "dragonfly-reverb-lv2", false, 0, kReverbParams,
     std::size(kReverbParams), kReverbFixed, std::size(kReverbFixed)},
    {"aufx_dcmp_appl", "http://lsp-plug.in/plugins/lv2/dyna_processor_stereo", "LSP Dynamics Processor Stereo",
     "lsp-plugins-lv2", false, -1, kDynamicsParams,
     std::size(kDynamicsParams), kDynamicsFixed, std::size(kDynamicsFixed)},
};

bool standInFindSymbol(HostedUnit* unit, const char* symbol, uint32_t* id)
{
    for (const HostedParamInfo& p : unit->parameters())
        if (p.symbol == symbol) {
            *id = p.id;
            return true;
        }
    return false;
}

} // namespace

const FixedUnitStandIn* findFixedUnitStandIn(const char* refStr)
{
    if (!refStr)
        return nullptr;
    for (const FixedUnitStandIn& s : kStandIns)
        if (std::strcmp(s.refStr, refStr) == 0)
            return &s;
    return nullptr;
}

float convertStandInValue(const StandInParam& param, float unitValue, float pairValue)
{
    if (!std::isfinite(unitValue))
        unitValue = 0.0f;
    if (!std::isfinite(pairValue))
        pairValue = 0.0f;
    switch (param.conversion) {
    case SiConv::kDecibelsToGain:
        unitValue = std::min(std::max(unitValue, param.unitMin), param.unitMax);
        return std::pow(10.0f, (unitValue * param.scale + param.offset) / 20.0f);
    case SiConv::kRatioFromSpan: {
        const float span = std::min(std::max(unitValue, param.unitMin), param.unitMax);
        return span > 0.0f ? std::max(1.0f, -pairValue / span) : 1.0f;
    }
    case SiConv::kWholeHundreds:
        return std::trunc(unitValue / 100.0f);
    case SiConv::kRemainderHundreds:
        return unitValue - 100.0f * std::trunc(unitValue / 100.0f);
    case SiConv::kLinear:
    default:
        unitValue = std::min(std::max(unitValue, param.unitMin), param.unitMax);
        return unitValue * param.scale + param.offset;
    }
}

void FixedStandInUnit::bind(const FixedUnitStandIn* standIn, HostedUnit* hosted)
{
    row = standIn && hosted && standIn->paramCount <= kMaxParams ? standIn : nullptr;
    unit = row ? hosted : nullptr;
    missing = 0;
    for (bool& f : found)
        f = false;
    for (float& v : values)
        v = NAN;
    if (!row)
        return;
    for (size_t i = 0; i < row->paramCount; ++i) {
        found[i] = standInFindSymbol(unit, row->params[i].symbol, &ids[i]);
        missing += found[i] ? 0 : 1;
    }
    for (size_t i = 0; i < row->fixedCount; ++i) {
        uint32_t id = 0;
        if (standInFindSymbol(unit, row->fixed[i].symbol, &id))
            unit->setParameter(id, row->fixed[i].value);
        else
            ++missing;
    }
}

bool FixedStandInUnit::setUnitParam(uint32_t unitParam, float value)
{
    if (!row)
        return false;
    if (unitParam < kMaxUnitParams)
        values[unitParam] = value;
    bool sent = false;
    for (size_t i = 0; i < row->paramCount; ++i) {
        const StandInParam& p = row->params[i];
        if (!found[i] || (p.unitParam != unitParam && p.pairParam != unitParam))
            continue;
        if (p.pairParam == StandInParam::kNoPair) {
            if (p.unitParam == unitParam)
                sent = unit->setParameter(ids[i], convertStandInValue(p, value)) || sent;
            continue;
        }
        // A paired row waits until both of its values have been set.
        const float own = p.unitParam < kMaxUnitParams ? values[p.unitParam] : NAN;
        const float pair = p.pairParam < kMaxUnitParams ? values[p.pairParam] : NAN;
        if (!std::isnan(own) && !std::isnan(pair))
            sent = unit->setParameter(ids[i], convertStandInValue(p, own, pair)) || sent;
    }
    return sent;
}

uint32_t clampedLatencyFrames(double seconds, double rate, bool* clamped)
{
    bool held = false;
    if (!std::isfinite(seconds) || seconds < 0.0) {
        held = seconds != 0.0;
        seconds = 0.0;
    } else if (seconds > kMaxLatencySeconds) {
        held = true;
        seconds = kMaxLatencySeconds;
    }
    if (clamped)
        *clamped = held;
    if (!(rate > 0.0) || !std::isfinite(rate))
        return 0;
    return uint32_t(std::lround(seconds * rate));
}

bool resetHostedUnit(HostedUnit* unit)
{
    if (!unit)
        return false;
    unit->uninitialize();
    return unit->initialize();
}

} // namespace ostrel_plat
