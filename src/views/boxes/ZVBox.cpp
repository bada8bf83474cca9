/*
 * Paints a background and up to four one-unit edges, each limited to the area being redrawn.
 * Colours start from the manager's gray keys, and setupStyles later replaces the background and
 * edge colours from the style chain. Releasing the mouse with Control and Option held hands the
 * box to its delegate for style editing.
 */
#include "views/boxes/ZVBox.h"

#include <QPainter>

namespace ostrel_views {

// The qualified call names what runs: during construction a virtual call would not reach a
// subclass's override anyway.
ZVBox::ZVBox(QWidget* parent) : ZVView(parent) { ZVBox::initialize(); }

ZVBox::ZVBox(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVBox::initialize(); }

void ZVBox::initialize()
{
    ZVView::initialize();
    setDrawBackground(true);
    setStyleArea(1);
    contextKey_.clear();
    const ZVViewManager& vm = viewMgr();
    setMainColor(vm.getColor(QStringLiteral("Gray9Clr")));
    setAltColor(vm.getColor(QStringLiteral("Gray5Clr")));
    setBackgroundColor(vm.getColor(QStringLiteral("Gray0Clr")));
    setBorderColor(vm.getColor(QStringLiteral("Gray2Clr")));
    bevel_ = 0;
    drawTop_ = drawLeft_ = drawBottom_ = drawRight_ = true;
}

void ZVBox::setupStyles()
{
    debug("ZVBox.setupStyles, styleTable: %p\n", static_cast<const void*>(styleTable().get()));
    setBackgroundColor(zvStyleColor(styleValue(kZVStyleBackground1)));
    setBorderColor(zvStyleColor(styleValue(kZVStyleBorder)));
    update();
}

void ZVBox::setColor(const QColor& color)
{
    // Returning early also keeps an alternate colour that was set separately.
    if (color == mainColor()) return;
    setMainColor(color);
    if (color.isValid()) {
        const QColor hsv = color.toHsv();
        // A gray has no hue and Qt reports -1, so 0 stands in. A brightness of 0.5 becomes 0.4.
        setAltColor(QColor::fromHsvF(hsv.hsvHueF() < 0 ? 0.0f : hsv.hsvHueF(), hsv.hsvSaturationF() * 0.7f,
                                     hsv.valueF() * 0.8f, 1.0f));
    }
    update();
}

void ZVBox::drawRect(QPainter& p, const QRectF& dirty)
{
    if (drawBackground() && backgroundColor().isValid()) p.fillRect(dirty, backgroundColor());
    const QRectF b = bounds();
    // Each edge only where it meets the area to redraw: a box repaints a strip of itself without
    // touching the edges elsewhere.
    auto edge = [&](bool on, const QRectF& r, bool alternate) {
        if (!on) return;
        const QRectF part = r.intersected(dirty);
        if (part.isEmpty()) return;
        const QColor& c = alternate ? altColor() : borderColor();
        if (c.isValid()) p.fillRect(part, c);
    };
    // Later edges paint over shared corners: with bevel 1 the left edge recolours the top-left
    // corner.
    edge(drawTop_, topEdge(b), bevel_ == 1);
    edge(drawLeft_, leftEdge(b), bevel_ == 2);
    edge(drawBottom_, bottomEdge(b), false);
    edge(drawRight_, rightEdge(b), false);
}

void ZVBox::mouseUp(const ZVMouseEvent& event)
{
    const bool control = zvControlKeyHeld(event.modifierFlags);
    if (!control || (event.modifierFlags & kZVModOption) == 0) return;
    debug("ZVView, edit style\n");
    if (delegate()) delegate()->editStylesForZVBox(this);
}

} // namespace ostrel_views
