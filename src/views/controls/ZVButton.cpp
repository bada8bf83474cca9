/*
 * Keeps one on/off state and draws it as background, image, icon and text. A press changes the
 * state through setIntValue and then calls report, which tells the delegate; a controller calls
 * setIntValue directly, so nothing is echoed back to it. Going on also switches off the buttons in
 * relatedBtns_. Which image, icon or text is shown is worked out from the state at each paint,
 * with fallbacks where a state has none of its own.
 */
#include "views/controls/ZVButton.h"

#include "views/controls/ZVControlEvents.h"

#include <QPainter>

#include <cmath>

namespace ostrel_views {

ZVButton::ZVButton(QWidget* parent) : ZVView(parent) { ZVButton::initialize(); }

ZVButton::ZVButton(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVButton::initialize(); }

// A full reset: it also empties the radio group and clears the off label, so group members have to
// be added after it.
void ZVButton::initialize()
{
    ZVView::initialize();
    intValue_ = 0;
    mode_ = 0;
    relatedBtns_.clear();
    offLabel_ = QString();
    onIconType_ = offIconType_ = 0;
    onImageId_ = offImageId_ = disabledImageId_ = 0;
    centerIcon_ = 1;
    setHighlightedText(true);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("ZVMedFont")));
}

void ZVButton::setIntValue(int32_t value)
{
    const uint32_t state = value != 0 ? 1 : 0;
    // Returning on an unchanged state saves a repaint and leaves the group alone.
    if (state == intValue_) return;
    intValue_ = state;
    update();
    // Only going on spreads to the group. If A is on and B goes on, B calls A with 0, and A stops
    // there, so two buttons that list each other do not call back and forth. The others change
    // without a report.
    if (state == 1)
        for (const QPointer<ZVButton>& other : relatedBtns_)
            if (other && other != this) other->setIntValue(0);
}

void ZVButton::addRelatedBtn(ZVButton* button)
{
    // Held as QPointer, so a member destroyed later reads as null and is skipped. Duplicates are
    // not filtered; a second entry just meets the unchanged-state return.
    if (button) relatedBtns_.emplace_back(button);
}

void ZVButton::setMode(int32_t mode)
{
    mode_ = mode;
    viewMgr().debug("ZVButton setMode: %d", mode);
}

void ZVButton::setOnIconType(uint32_t type)
{
    onIconType_ = type;
    update();
}

void ZVButton::setOffIconType(uint32_t type)
{
    offIconType_ = type;
    update();
}

void ZVButton::setOnImageId(uint32_t id)
{
    onImageId_ = id;
    update();
}

void ZVButton::setOffImageId(uint32_t id)
{
    offImageId_ = id;
    update();
}

void ZVButton::setDisabledImageId(uint32_t id)
{
    disabledImageId_ = id;
    update();
}

void ZVButton::setupAsCheckbox()
{
    onIconType_ = offIconType_ = 20;
    centerIcon_ = 0;
    setDrawBorder(false);
    update();
}

void ZVButton::setViewEnabled(bool enabled)
{
    // The delegate is not told of this change, and enabling the button again does not bring the
    // old state back.
    if (!enabled) setIntValue(0);
    ZVView::setViewEnabled(enabled);
}

QString ZVButton::stringValueForIntValue(int32_t value) const
{
    if (value != 0) return label().isEmpty() ? QStringLiteral("on") : label();
    // The test is for null, not empty: an off label set to an empty, non-null string is returned
    // as it is. Without an off label, a button labelled Sync reads "Sync off".
    if (!offLabel_.isNull()) return offLabel_;
    if (!label().isEmpty()) return QStringLiteral("%1 off").arg(label());
    return QStringLiteral("off");
}

void ZVButton::setupStyles() { applyStyleKeys({1, 2, 3, 4, 5, 8, 9, 11, 10, 13, 12, 15, 14}); }

void ZVButton::report()
{
    viewMgr().debug("ZVButton tag: %d value: %u", tag(), intValue_);
    if (delegate()) delegate()->viewChangedIntValue(tag(), static_cast<int32_t>(intValue_));
}

void ZVButton::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    // In edit mode a click belongs to the panel's layout, not to the value.
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    if (!viewEnabled()) return;
    // Option-click asks the delegate for the default and leaves the state to it, so nothing is set
    // or reported here.
    if (zvOptionHeld(event)) {
        if (delegate()) delegate()->setDefaultValueForView(tag());
        return;
    }
    // Momentary buttons go to on whatever the state was; others flip, 0 to 1 or 1 to 0.
    setIntValue(mode_ == 1 ? 1 : (intValue_ == 0 ? 1 : 0));
    report();
}

void ZVButton::mouseDragged(const ZVMouseEvent& event)
{
    // A momentary button stays on while the mouse wanders off it.
    if (behaviorFlag(kZVEditMode)) resizeViewMouseDragged(event);
}

void ZVButton::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseUp(event);
        return;
    }
    if (zvOptionHeld(event) || !viewEnabled() || behaviorFlag(kZVEditMode)) return;
    // A toggle has already changed and reported on the press, so only momentary buttons act on
    // release.
    if (mode_ != 1) return;
    setIntValue(0);
    report();
}

uint32_t ZVButton::currentImageId() const
{
    // An on state without an image of its own falls back to the off image. The disabled image, if
    // set, overrides both.
    const uint32_t enabledChoice = (intValue_ == 1 && onImageId_ != 0) ? onImageId_ : offImageId_;
    if (!viewEnabled() && disabledImageId_ != 0) return disabledImageId_;
    return enabledChoice;
}

uint32_t ZVButton::currentIconType() const
{
    const uint32_t own = intValue_ == 1 ? onIconType_ : offIconType_;
    // Type 0 means none for this state, and the view's general icon type is used instead.
    return own != 0 ? own : iconType();
}

QPointF ZVButton::iconPosition() const
{
    const QRectF b = bounds();
    const double w = b.width(), h = b.height();
    double x = 0;
    // Subtracting 7.5 centres a 15-point icon: a width of 40 gives x = 12.5. At 15 or less there
    // is no room to centre and the icon starts at 0. The two axes are decided separately.
    if (w > 15 && centerIcon_)
        x = w / 2 - 7.5;
    else if (w > 15 && (topLeftCornerStyle() != 0 || bottomLeftCornerStyle() != 0))
        x = 3;
    const double y = (h > 15 && centerIcon_) ? h / 2 - 7.5 : 0;
    return QPointF(x, y);
}

QString ZVButton::currentText() const
{
    if (label().isEmpty()) return QString();
    // An empty label hides the text in both states, even when an off label is set.
    return (intValue_ == 0 && !offLabel_.isNull()) ? offLabel_ : label();
}

void ZVButton::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    const double w = b.width(), h = b.height();
    const bool on = intValue_ == 1;
    if (viewStyle() == 1) {
        setDrawingColor(p, backgroundColor());
        fillRect(p, b);
        if (on && mainColor().isValid()) drawEmbossBackground(p, b, mainColor());
        if (h > 18)
            drawEmbossVertBorder(p, b);
        else
            drawEmbossBorder(p, b);
    } else {
        if (on)
            ZVView::drawBackground(p, b, mainColor(), altColor());
        else
            ZVView::drawBackground(p, b, backgroundColor(), background2Color());
        drawBorder(p, dirty);
    }
    if (const uint32_t imageId = currentImageId())
        if (const QImage* image = kitImage(static_cast<int32_t>(imageId))) drawImageAt(p, *image, QPointF(0, 0));
    if (const uint32_t icon = currentIconType())
        viewMgr().drawIcon(p, static_cast<int32_t>(icon), iconPosition(), this, on ? detail1Color() : detail2Color());
    const QString text = currentText();
    if (!text.isEmpty()) {
        // Truncated to whole points: width 60 with a text 25 wide gives 17, not 17.5. Text wider
        // than the button gets a negative x and overhangs both sides.
        const double x = std::trunc((w - zvTextWidth(*this, text)) / 2);
        drawString(p, text, QPointF(x, viewStyle() == 1 ? 3 : 1), on);
    }
    // Drawn last, so that image, icon and text cannot cover the resize controls.
    if (behaviorFlag(kZVEditMode)) drawResizeControls(p);
}

} // namespace ostrel_views
