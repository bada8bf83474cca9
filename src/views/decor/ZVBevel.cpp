/*
 * Paints two passive decorations, a double line and a picture strip. ZVBevel picks its direction
 * from its proportions at each drawing and takes its two colours from the view manager in
 * initialize, while ZVGradient shows nothing until it has been given a picture.
 */
#include "views/decor/ZVBevel.h"

#include <QPainter>

namespace ostrel_views {

ZVBevel::ZVBevel(QWidget* parent) : ZVView(parent) { ZVBevel::initialize(); }

ZVBevel::ZVBevel(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVBevel::initialize(); }

void ZVBevel::initialize()
{
    ZVView::initialize();
    setMainColor(viewMgr().getColor(QStringLiteral("Gray4Clr")));
    setAltColor(viewMgr().getColor(QStringLiteral("Gray0Clr")));
    setFocusPolicy(Qt::NoFocus);
}

void ZVBevel::drawRect(QPainter& p, const QRectF& dirty)
{
    if (isVertical()) {
        // The lines keep fixed places across the bevel, 0 and 1, and take only their extent along
        // it from the dirty area. A square bevel counts as horizontal.
        p.fillRect(QRectF(1, dirty.y(), 1, dirty.height() + 1), mainColor());
        p.fillRect(QRectF(0, dirty.y(), 1, dirty.height() + 1), altColor());
    } else {
        p.fillRect(QRectF(dirty.x(), 0, dirty.width(), 1), mainColor());
        p.fillRect(QRectF(dirty.x(), 1, dirty.width(), 1), altColor());
    }
}

ZVGradient::ZVGradient(QWidget* parent) : ZVView(parent) { ZVGradient::initialize(); }

ZVGradient::ZVGradient(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVGradient::initialize(); }

void ZVGradient::initialize()
{
    ZVView::initialize();
    // Running initialize again drops the picture, so it has to be set afterwards.
    gradImage_ = QImage();
    setFocusPolicy(Qt::NoFocus);
}

void ZVGradient::drawRect(QPainter& p, const QRectF& dirty)
{
    if (height() > width() || gradImage_.isNull()) return;
    drawImagePartInRect(p, gradImage_, QRectF(0, 0, gradImage_.width(), gradImage_.height()),
                        QRectF(dirty.x(), 0, dirty.width(), height()), 0.4f);
}

} // namespace ostrel_views
