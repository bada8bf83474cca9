/*
 * Measures the horizontal advance of a text in a view's own font, narrowed to float.
 */
#include "views/controls/ZVControlEvents.h"

#include <QFontMetricsF>

namespace ostrel_views {

float zvTextWidth(const ZVView& view, const QString& text)
{
    return static_cast<float>(QFontMetricsF(view.fontAttrs().font).horizontalAdvance(text));
}

} // namespace ostrel_views
