/*
 * Paints the plain boxes behind module panels and stacks, and runs the port box with its embedded
 * menu button. Each constructor calls its own class's initialize, which first runs the base
 * version and then sets colours and state, so every initialize must bear being run more than once.
 * The port box builds its menu there and makes itself the button's delegate. What the button
 * reports therefore arrives at the port box, which forwards it to its own delegate, if there is
 * one.
 */
#include "views/boxes/ZVModuleBoxes.h"

#include "views/ZVMenu.h"
#include "views/ZVPathArc.h"
#include "views/controls/ZVMenuButton.h"

#include <QPainter>

namespace ostrel_views {

// ---- ZVModuleBgBox ----

ZVModuleBgBox::ZVModuleBgBox(QWidget* parent) : ZVBox(parent) { ZVModuleBgBox::initialize(); }

ZVModuleBgBox::ZVModuleBgBox(const QRectF& frame, QWidget* parent) : ZVBox(frame, parent)
{
    ZVModuleBgBox::initialize();
}

void ZVModuleBgBox::initialize()
{
    ZVBox::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    setBorderColor(QColor(Qt::black));
}

void ZVModuleBgBox::drawRect(QPainter& p, const QRectF& dirty)
{
    if (backgroundColor().isValid()) p.fillRect(dirty, backgroundColor());
    // Drawn after the fill, which would otherwise cover the edge. An invalid colour switches
    // either step off.
    if (borderColor().isValid()) p.fillRect(bottomEdge(bounds()), borderColor());
}

// ---- ZVModuleStackView ----

ZVModuleStackView::ZVModuleStackView(QWidget* parent) : ZVBox(parent) { ZVModuleStackView::initialize(); }

ZVModuleStackView::ZVModuleStackView(const QRectF& frame, QWidget* parent) : ZVBox(frame, parent)
{
    ZVModuleStackView::initialize();
}

void ZVModuleStackView::initialize()
{
    ZVBox::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3StackBg")));
}

void ZVModuleStackView::drawRect(QPainter& p, const QRectF& dirty)
{
    // The frame goes first on purpose: a valid background is filled over it, so the yellow shows
    // only when there is none.
    setDrawingColor(p, QColor(Qt::yellow));
    frameRect(p, bounds());
    if (backgroundColor().isValid()) p.fillRect(dirty, backgroundColor());
}

// ---- ZVPortBox ----

ZVPortBox::ZVPortBox(QWidget* parent) : ZVBox(parent) { ZVPortBox::initialize(); }

ZVPortBox::ZVPortBox(const QRectF& frame, QWidget* parent) : ZVBox(frame, parent) { ZVPortBox::initialize(); }

void ZVPortBox::initialize()
{
    ZVBox::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray7Clr")));
    portType_ = 0;
    portMode_ = 0;
    // Running initialize again resets the box: the old button goes with its menu.
    delete portMenu_;
    // The box is the Qt parent and so deletes the button with itself; the raw pointer is only a
    // reference to it.
    portMenu_ = new ZVMenuButton(QRectF(34, 3, 100, 15), this);
    auto menu = std::make_shared<ZVMenu>(53, QSizeF(100, 15));
    menu->addItemWithTitle(QStringLiteral("Pitch-1, Pitch-2"), 0);
    menu->addItemWithTitle(QStringLiteral("Pitch-2, Note Out 3"), 1);
    menu->addItemWithTitle(QStringLiteral("Pitch-3, Zozizozava"), 2);
    menu->initWindow();
    // No item selected: the button keeps a tag no item has when it is given before the menu.
    portMenu_->selectItemWithTag(-1);
    portMenu_->setZVMenu(std::move(menu));
    portMenu_->setDelegate(this);
    // A button built by a repeated initialize has to take over the tag the box already has; setTag
    // keeps the two equal afterwards.
    portMenu_->setTag(tag());
}

void ZVPortBox::setTag(int32_t tag)
{
    ZVBox::setTag(tag);
    // The button may not exist yet if a tag is set before initialize has built it.
    if (portMenu_) portMenu_->setTag(tag);
}

// Needs the button, which exists once a constructor has finished.
void ZVPortBox::setZVMenu(std::shared_ptr<ZVMenu> menu) { portMenu_->setZVMenu(std::move(menu)); }

void ZVPortBox::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (delegate()) delegate()->viewChangedIntValue(tag, value);
}

void ZVPortBox::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (delegate()) delegate()->viewChangedIndexIntValue(tag, index, value, modFlags);
}

// The incoming tag is dropped and the box's own is sent, unlike the two integer reports, which
// pass theirs through.
void ZVPortBox::viewChangedObjectValue(int32_t, int32_t index, const QVariant& object, int32_t selectionType,
                                       uint32_t modFlags)
{
    if (delegate()) delegate()->viewChangedObjectValue(this->tag(), index, object, selectionType, modFlags);
}

void ZVPortBox::drawRect(QPainter& p, const QRectF&)
{
    // One point is taken off each side so that the outline at the far edges stays inside the
    // widget. A box 21 high gives h = 20 and r = 10.
    const float w = float(width()) - 1.0f, h = float(height()) - 1.0f, r = h / 2.0f;
    QPainterPath capsule;
    capsule.moveTo(r, 0);
    // Each call rounds one corner of the box. As r is half of h, the two corners at either end
    // join into a half circle.
    zvDrawingArcThrough(capsule, QPointF(w, 0), QPointF(w, r), r);
    zvDrawingArcThrough(capsule, QPointF(w, h), QPointF(0, h), r);
    zvDrawingArcThrough(capsule, QPointF(0, h), QPointF(0, r), r);
    zvDrawingArcThrough(capsule, QPointF(0, 0), QPointF(r, 0), r);
    const QColor edge = viewMgr().getColor(QStringLiteral("Gray3Clr"));
    if (backgroundColor().isValid()) p.fillPath(capsule, backgroundColor());
    p.setPen(QPen(edge, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(capsule);

    // Placed from the left arc: with r = 10 the plate spans x 13 to 28 and so ends before the menu
    // button at 34. fromHsvF takes the hue as a fraction, hence 32 degrees over 360.
    p.fillRect(QRectF(r + 3, 3, 15, 15), QColor::fromHsvF(32.0f / 360.0f, 0.23f, 0.7f, 1.0f));
    drawString(p, QStringLiteral("CLK"), QPointF(r + 5, 5), viewMgr().getFontAttrs(QStringLiteral("SuperExt")));

    // Placed from the right end instead, so it moves with the width: a box 180 wide has w = 179
    // and the square starts at 149.
    const QRectF square(w - 30, 3, 15, 15);
    p.fillRect(square, edge);
    setDrawingColor(p, edge);
    frameRect(p, square);
}

} // namespace ostrel_views
