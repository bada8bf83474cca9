#include "plat/lv2/FixedUnitStandIns.h"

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

// Reverb: the large room's size is a delay in seconds; the plug-in's room is in metres, the
// distance sound travels in that time. Brightness is the opposite of damping.
constexpr StandInParam kReverbParams[] = {
    {3, "roomsize", SiConv::kLinear, 343.0f, 0.0f},
    {10, "damping", SiConv::kLinear, -1.0f, 1.0f},
};
// The module mixes the dry signal in itself: the plug-in's own dry path stays silent.
constexpr StandInFixed kReverbFixed[] = {{"drylevel", -70.0f}};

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
    {"aufx_mrev_appl", "http://plugin.org.uk/swh-plugins/gverb", "GVerb", "swh-lv2", true, 0, kReverbParams,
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
