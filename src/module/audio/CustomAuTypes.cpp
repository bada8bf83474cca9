/*
 * Holds the parameter tables of the three effects and the lookups from module parameter ids to
 * unit parameter numbers. Each table row gives the id, name, minimum, maximum, default and unit
 * number, and CustomAuType hands the table out through auParams. The auParamFor methods compute
 * the same unit numbers without reading the tables, so a changed or added row has to be matched
 * there by hand.
 */
#include "module/audio/CustomAuTypes.h"

#include <iterator>

namespace ostrel_module {

const CustomAuParam PitchAu::kParams[] = {
    {kDryWetMix, "Dry/Wet Mix", 0.0f, 100.0f, 50.0f, 2},
    {kPitch, "Pitch", -1200.0f, 1200.0f, 0.0f, 1},
};
// The header declares kParams without a bound, so its length can be taken only here, after the
// table is complete.
const uint32_t PitchAu::kParamCount = uint32_t(std::size(PitchAu::kParams));

const CustomAuParam ReverbAu::kParams[] = {
    {kDryWetMix, "Dry/Wet Mix", 0.0f, 100.0f, 50.0f, 0},
    {574, "Small Large Mix", 0.0f, 100.0f, 35.0f, 1},
    {575, "Small Size", 0.0001f, 0.05f, 0.0147f, 2},
    {kLargeSize, "Large Size", 0.005f, 0.061f, 0.15f, 3},
    {577, "Pre Delay", 0.001f, 0.03f, 0.0149f, 4},
    {578, "Large Delay", 0.001f, 0.1f, 0.001f, 5},
    {579, "Small Density", 0.0f, 1.0f, 0.655f, 6},
    {580, "Large Density", 0.0f, 1.0f, 0.68f, 7},
    {581, "Large Delay Range", 0.0f, 1.0f, 0.585f, 8},
    {582, "Small Brightness", 0.0f, 1.0f, 0.0f, 9},
    {583, "Large Brightness", 0.1f, 1.0f, 0.641f, 10},
    {584, "Small Delay Range", 0.0f, 1.0f, 0.396f, 11},
    {585, "Modulation Rate", 0.001f, 2.0f, 1.23f, 12},
    {586, "Modulation Depth", 0.0f, 1.0f, 0.4f, 13},
    {587, "Filter Freq", 10.0f, 22050.0f, 800.0f, 14},
    {588, "Filter Bandwidth", 0.05f, 4.0f, 3.0f, 15},
    {589, "Filter Gain", -18.0f, 18.0f, 0.0f, 16},
};
const uint32_t ReverbAu::kParamCount = uint32_t(std::size(ReverbAu::kParams));

const CustomAuParam DynamicsAu::kParams[] = {
    {kThreshold, "Threshold", -100.0f, 20.0f, -35.0f, 0},
    {591, "Headroom", 0.1f, 40.0f, 30.0f, 1},
    {592, "Exp Ratio", 1.0f, 50.0f, 1.0f, 2},
    {593, "Exp Headroom", -120.0f, 0.0f, -100.0f, 3},
    {594, "Attack", 0.001f, 0.3f, 0.03f, 4},
    {kRelease, "Release", 0.01f, 3.0f, 0.003f, 5},
    {596, "Gain", -40.0f, 40.0f, 0.0f, 6},
};
const uint32_t DynamicsAu::kParamCount = uint32_t(std::size(DynamicsAu::kParams));

bool PitchAu::auParamFor(uint32_t paramId, uint32_t* auParam) const
{
    // The two ids are not adjacent, so they are mapped one by one: 573 gives 1 and 419 gives 2.
    if (paramId == kDryWetMix || paramId == kPitch) {
        *auParam = paramId == kPitch ? 1 : 2;
        return true;
    }
    return false;
}

bool ReverbAu::auParamFor(uint32_t paramId, uint32_t* auParam) const
{
    if (paramId == kDryWetMix) {
        *auParam = 0;
        return true;
    }
    // These ids run without gaps and follow the mix at 0: 574 gives 1, 576 gives 3 and 589 gives
    // 16.
    if (paramId >= 574 && paramId <= 589) {
        *auParam = paramId - 573;
        return true;
    }
    return false;
}

bool DynamicsAu::auParamFor(uint32_t paramId, uint32_t* auParam) const
{
    // The range is checked before the subtraction, which would wrap for a smaller id. 590 gives 0
    // and 596 gives 6.
    if (paramId < kThreshold || paramId > 596)
        return false;
    *auParam = paramId - kThreshold;
    return true;
}

} // namespace ostrel_module
