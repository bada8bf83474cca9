#pragma once

#include <cstdint>

namespace ostrel_base {

// A float or double as an int32, truncated toward zero. Converting an out-of-range value is
// undefined behaviour in C++, and clock positions, parameter values and CV inputs all reach
// integers from figures that a damaged file or a runaway input can make huge or NaN: NaN gives 0,
// anything beyond the range the nearest limit. A float widens to double exactly, so one
// function serves both.
constexpr int32_t saturatingInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace ostrel_base
