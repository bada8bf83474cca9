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

// Dynamics: times in seconds become milliseconds; threshold and gain are dB on both sides.
constexpr StandInParam kDynamicsParams[] = {
    {0, "threshold", SiConv::kLinear, 1.0f, 0.0f},
    {4, "attack", SiConv::kLinear, 1000.0f, 0.0f},
    {5, "release", SiConv::kLinear, 1000.0f, 0.0f},
    {6, "makeup_gain", SiConv::kLinear, 1.0f, 0.0f},
};
// The unit compresses above its threshold; the plug-in's ratio of 1 would not.
constexpr StandInFixed kDynamicsFixed[] = {{"ratio", 4.0f}};

constexpr FixedUnitStandIn kStandIns[] = {
    {"aufx_tmpt_appl", "http://breakfastquay.com/rdf/lv2-rubberband#stereo", "Rubber Band Stereo Pitch Shifter",
     "rubberband-lv2", false, 2, kPitchParams, std::size(kPitchParams), kPitchFixed, std::size(kPitchFixed)},
    {"aufx_mrev_appl", "https://github.com/michaelwillis/dragonfly-reverb", "Dragonfly Hall Reverb",
     "dragonfly-reverb-lv2", false, 0, kReverbParams,
     std::size(kReverbParams), kReverbFixed, std::size(kReverbFixed)},
    {"aufx_dcmp_appl", "http://plugin.org.uk/swh-plugins/sc4", "SC4", "swh-lv2", false, -1, kDynamicsParams,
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

float convertStandInValue(const StandInParam& param, float unitValue)
{
    if (!std::isfinite(unitValue))
        unitValue = 0.0f;
    switch (param.conversion) {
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
    bool sent = false;
    for (size_t i = 0; i < row->paramCount; ++i)
        if (row->params[i].unitParam == unitParam && found[i])
            sent = unit->setParameter(ids[i], convertStandInValue(row->params[i], value)) || sent;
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
