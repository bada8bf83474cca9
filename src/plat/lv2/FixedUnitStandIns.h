#pragma once
// The plug-ins that stand in for the three fixed effect units (pitch shifter, reverb,
// dynamics), and how each unit parameter reaches its plug-in: one table row per unit, naming
// the plug-in by URI and every unit parameter that has a counterpart by the plug-in's port
// symbol with its conversion (seconds to milliseconds, cents to semitones and cents, ...).
// A unit parameter without a row has no counterpart: the module keeps and saves it, and it
// changes nothing in the sound. A unit whose dry/wet mix the plug-in lacks gets it from the
// module (mixParam). Some plug-in controls with no unit counterpart are held at a value
// that makes the plug-in act like the unit (a compressor ratio, a dry level of silence).
//
// FixedStandInUnit binds a row to an open HostedUnit: symbols are resolved to parameter ids
// once, on the set-up thread; setUnitParam then only converts and stores (render thread safe).
//
// resetHostedUnit gives a unit without a real-time reset its clean start: deactivated and
// activated again. Set-up thread only, while nobody renders the unit.

#include "plat/lv2/HostedUnit.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_plat {

enum class StandInConversion : uint8_t {
    kLinear,            // value * scale + offset
    kWholeHundreds,     // the whole hundreds of the value (cents -> semitones), truncated to 0
    kRemainderHundreds, // what is left after them (cents -> the plug-in's cents)
    kDecibelsToGain,    // 10^((value * scale + offset) / 20)
    // A compression ratio from a span: the input above a threshold (the paired unit value, dB)
    // up to full scale is squeezed into `value` dB above it: ratio = -threshold / value, 1 at
    // least (no span to squeeze: no compression).
    kRatioFromSpan
};

struct StandInParam {
    uint32_t unitParam;  // the unit's parameter number
    const char* symbol;  // the plug-in's control port symbol
    StandInConversion conversion;
    float scale;
    float offset;
    // The unit value is first held to this range: a default stored outside the unit's own
    // range (the reverb's "Large Size") then acts as the range's end, as on the unit.
    float unitMin = -1e30f;
    float unitMax = 1e30f;
    // The second unit value a conversion reads (kRatioFromSpan), or kNoPair.
    static constexpr uint32_t kNoPair = 0xFFFFFFFFu;
    uint32_t pairParam = kNoPair;
};

struct StandInFixed {
    const char* symbol;
    float value;
};

struct FixedUnitStandIn {
    const char* refStr;     // the unit's reference string ("aufx_mrev_appl")
    const char* uri;        // the LV2 plug-in
    const char* pluginName; // what the user is told is missing
    const char* package;    // the Debian package that installs it
    // The plug-in takes one input channel: it is fed the sum of the module's inputs.
    bool sumToMono;
    // The unit parameter (0 to 100) that the module itself applies as dry/wet mix; -1 for none.
    int32_t mixParam;
    const StandInParam* params;
    size_t paramCount;
    const StandInFixed* fixed;
    size_t fixedCount;
};

// The row of a fixed unit, or null.
const FixedUnitStandIn* findFixedUnitStandIn(const char* refStr);
// The converted value of one row for a unit value (and the paired one, where the row reads one).
float convertStandInValue(const StandInParam& param, float unitValue, float pairValue = 0.0f);

class FixedStandInUnit {
public:
    static constexpr uint32_t kMaxParams = 12;
    // Resolves the row's symbols on `unit` and applies the fixed values (set-up thread).
    // Symbols the plug-in does not have are left out (counted in missingSymbols).
    void bind(const FixedUnitStandIn* standIn, HostedUnit* unit);
    void unbind() { bind(nullptr, nullptr); }
    // Sends one unit value to every plug-in control mapped from it; false when none is.
    bool setUnitParam(uint32_t unitParam, float value);
    uint32_t missingSymbols() const { return missing; }
    // Unit parameters are numbered below this (the rows' values kept for paired conversions).
    static constexpr uint32_t kMaxUnitParams = 32;
    const FixedUnitStandIn* standIn() const { return row; }

private:
    const FixedUnitStandIn* row = nullptr;
    HostedUnit* unit = nullptr;
    uint32_t ids[kMaxParams] = {};
    bool found[kMaxParams] = {};
    uint32_t missing = 0;
    // The last value of each unit parameter (NaN: not set since the bind).
    float values[kMaxUnitParams] = {};
};

// A reported latency in frames at `rate`, held to 0 .. kMaxLatencySeconds: a plug-in that
// reports a negative delay or one of more than ten seconds is wrong, and a delay line of its
// size would be. *clamped says whether the value had to be held (rounded values are not).
constexpr double kMaxLatencySeconds = 10.0;
uint32_t clampedLatencyFrames(double seconds, double rate, bool* clamped);

// Deactivates and activates `unit` again: the clean start LV2 offers. Not every plug-in clears
// its tails on activation (the hall reverb keeps ringing): the fixed effects start a fresh
// instance instead and use this only when none can be made.
bool resetHostedUnit(HostedUnit* unit);

} // namespace ostrel_plat
