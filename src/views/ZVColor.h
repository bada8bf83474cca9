// Colours of the kit: hue, saturation, brightness and alpha as the kit's tables give them.
#pragma once

#include <QColor>

namespace ostrel_views {

// Hue as a fraction of a turn (degrees / 360). Qt refuses hues outside 0..1, so a hue outside
// wraps round the circle; with saturation 0 the colour is a grey and the hue does not matter.
QColor zvColorHsb(double hue, double saturation, double brightness, double alpha = 1.0);
// The same with the hue in degrees, the form of the colour tables.
inline QColor zvColorHsbDeg(double hueDegrees, double saturation, double brightness, double alpha = 1.0)
{
    return zvColorHsb(hueDegrees / 360.0, saturation, brightness, alpha);
}
// A grey of the given brightness.
inline QColor zvGray(double brightness, double alpha = 1.0) { return zvColorHsb(0.0, 0.0, brightness, alpha); }

} // namespace ostrel_views
