/*
 * Builds a QColor from hue, saturation, brightness and alpha, wrapping the hue and clamping the
 * rest.
 */
#include "views/ZVColor.h"

#include <algorithm>
#include <cmath>

namespace ostrel_views {

QColor zvColorHsb(double hue, double saturation, double brightness, double alpha)
{
    double h = 0.0;
    if (saturation > 0.0 && std::isfinite(hue)) {
        // Hue is cyclic: -0.25 becomes 0.75 and 1.0 becomes 0. Without saturation it has no effect
        // and stays 0.
        h = hue - std::floor(hue);
        if (h >= 1.0) h = 0.0;  // -1e-20 wraps to 1.0 in double arithmetic
    }
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromHsvF(static_cast<float>(h), static_cast<float>(unit(saturation)),
                            static_cast<float>(unit(brightness)), static_cast<float>(unit(alpha)));
}

} // namespace ostrel_views
