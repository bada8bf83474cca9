/*
 * Paints a lamp from one value and two switches. The setters store their argument and request a
 * repaint; drawRect then works out the colours afresh, so no colour has to be kept in step with
 * the value.
 */
#include "views/displays/ZVLed.h"

#include <QPainter>

namespace ostrel_views {

ZVLed::ZVLed(QWidget* parent) : ZVView(parent) { ZVLed::initialize(); }

ZVLed::ZVLed(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVLed::initialize(); }

void ZVLed::initialize()
{
    ZVView::initialize();
    floatValue_ = 0;
    showColorWhenOff_ = true;
    useWhiteBezelWhenOn_ = true;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
}

void ZVLed::setFloatValue(float value)
{
    floatValue_ = value;
    update();
}

void ZVLed::setShowColorWhenOff(bool show)
{
    if (show == showColorWhenOff_) return;
    showColorWhenOff_ = show;
    update();
}

void ZVLed::setUseWhiteBezelWhenOn(bool use)
{
    if (use == useWhiteBezelWhenOn_) return;
    useWhiteBezelWhenOn_ = use;
    update();
}

QColor ZVLed::fillColor() const
{
    if (lit()) return mainColor();
    return showColorWhenOff_ ? altColor() : QColor(128, 128, 128);
}

QColor ZVLed::frameColor() const
{
    // With showColorWhenOff_ false the frame stays gray even when lit, whatever the bezel switch
    // says.
    if (lit() && showColorWhenOff_ && useWhiteBezelWhenOn_) return QColor(Qt::white);
    return QColor(128, 128, 128);
}

void ZVLed::drawRect(QPainter& p, const QRectF& dirty)
{
    if (viewStyle() == 1) {
        p.fillRect(dirty, backgroundColor());
        if (lit()) {
            // In this style useWhiteBezelWhenOn_ plays no part: a lit lamp is white, or the main
            // colour when showColorWhenOff_ is false.
            const QColor colour = showColorWhenOff_ ? QColor(Qt::white) : mainColor();
            if (colour.isValid()) drawEmbossBackground(p, dirty, colour);
        }
        drawEmbossBorder(p, dirty);
        return;
    }
    const QRectF b = bounds();
    setDrawingColor(p, mainColor());
    frameRect(p, b);
    p.fillRect(b, fillColor());
    setDrawingColor(p, frameColor());
    // Drawn after the fill, which covers the whole bounds and would hide it.
    frameRect(p, b);
}

} // namespace ostrel_views
