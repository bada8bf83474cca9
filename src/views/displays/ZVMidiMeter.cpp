/*
 * Stores the latest MIDI values pushed in and paints four ovals from them. Modifier, controller
 * and program events also restart a countdown, which animate runs down before it clears what
 * lights that lamp. The note lamp has no countdown and stays lit until a velocity of zero arrives.
 * Colours are not stored: drawRect gets them from lampColor, which works from the current values.
 * Geometry is cached apart from the values, marked stale by initialize and by a change of size,
 * and rebuilt at the next paint.
 */
#include "views/displays/ZVMidiMeter.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

// The base constructor cannot reach this class's override, so each constructor runs initialize
// itself.
ZVMidiMeter::ZVMidiMeter(QWidget* parent) : ZVView(parent) { ZVMidiMeter::initialize(); }

ZVMidiMeter::ZVMidiMeter(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVMidiMeter::initialize();
}

void ZVMidiMeter::initialize()
{
    ZVView::initialize();
    setViewStyle(0);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray2Clr")));
    setBackground2Color(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    noteNum_ = velocity_ = pitchBend_ = chPressure_ = aTouch_ = ctlValue_ = 0;
    ctlType_ = ctlNumber_ = progNum_ = 0;
    bendCounter_ = ctlCounter_ = progCounter_ = 0;
    decayTime_ = 20;
    notePath_ = bendPath_ = ccPath_ = progPath_ = QPainterPath();
    setNeedsLayoutRecalc(true);
}

// Only marks the layout; the ovals are rebuilt in drawRect, so several resizes before a paint cost
// one layout.
void ZVMidiMeter::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    if (event->oldSize() != event->size()) setNeedsLayoutRecalc(true);
}

void ZVMidiMeter::setNoteNum(float note, float velocity, int32_t /*channel*/)
{
    noteNum_ = note;
    velocity_ = velocity;
    update();
}

void ZVMidiMeter::setNoteModifier(int32_t kind, float value, int32_t /*channel*/)
{
    if (kind == kPitchWheel)
        pitchBend_ = value;
    else if (kind == kPolyPressure)
        aTouch_ = value;
    else if (kind == kChannelPressure)
        chPressure_ = value;
    // Wheel and both pressures share this countdown, so an event of one kind also prolongs the
    // values held for the others.
    bendCounter_ = decayTime_;
    update();
}

void ZVMidiMeter::setCtlType(int32_t kind, int32_t number, float value, int32_t /*channel*/)
{
    ctlType_ = kind;
    ctlNumber_ = number;
    ctlValue_ = value;
    ctlCounter_ = decayTime_;
    update();
}

void ZVMidiMeter::setProgEvent(int32_t /*kind*/, int32_t /*channel*/)
{
    progNum_ = 1;
    progCounter_ = decayTime_;
    update();
}

// Unpacks four bytes into the event setters. The lowest byte is applied even when zero, which puts
// the note lamp out; a zero in another byte means no event and leaves that lamp to its countdown.
// For 0x00400064 the velocity is 100 / 127, about 0.79, the controller value 64 / 127, about 0.50,
// and wheel and program stay untouched.
void ZVMidiMeter::setIntValue(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    const uint32_t b0 = bits & 0xff, b1 = (bits >> 8) & 0xff, b2 = (bits >> 16) & 0xff, b3 = (bits >> 24) & 0xff;
    viewMgr().debug("ZVMidiMeter setIntValue: %x note: %u mod: %u cc: %u prog: %u", bits, b0, b1, b2, b3);
    setNoteNum(60, float(b0) / 127.0f, 0);
    // Maps 1..127 to about -0.98..1; 64 gives about 0.008, just above the centre.
    if (b1 != 0) setNoteModifier(kPitchWheel, float(b1) * 2.0f / 127.0f - 1.0f, 0);
    if (b2 != 0) setCtlType(kControlChange, 1, float(b2) / 127.0f, 0);
    if (b3 != 0) setProgEvent(kProgramChange, 0);
}

void ZVMidiMeter::animate()
{
    // Only a lamp that goes dark now asks for a paint: a quiet meter costs nothing a tick.
    if (ctlType_ != 0 && ctlCounter_-- <= 0) {
        ctlType_ = 0;
        update();
    }
    if ((pitchBend_ != 0 || chPressure_ != 0 || aTouch_ != 0) && bendCounter_-- <= 0) {
        pitchBend_ = chPressure_ = aTouch_ = 0;
        update();
    }
    if (progNum_ != 0 && progCounter_-- <= 0) {
        progNum_ = 0;
        update();
    }
}

void ZVMidiMeter::recalcLayout()
{
    const QRectF b = bounds();
    const float w = static_cast<float>(b.width()), h = static_cast<float>(b.height());
    auto oval = [](float x, float y, float width, float height) {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, width, height));
        return path;
    };
    // Sides differing by less than 5 give the grid, anything else the row, even in a tall view. A
    // width of 103 makes cells of 25 and leaves 3 units free at the right.
    if (std::abs(w - h) >= 5) {
        cellWidth_ = std::trunc(w / 4);
        cellHeight_ = h;
        noteBlockStart_ = QPointF(0, 0);
        bendBlockStart_ = QPointF(cellWidth_, 0);
        ccBlockStart_ = QPointF(2 * cellWidth_, 0);
        progBlockStart_ = QPointF(3 * cellWidth_, 0);
        notePath_ = oval(0, 0, cellWidth_, h);
        bendPath_ = oval(cellWidth_, 0, cellWidth_, h);
        ccPath_ = oval(2 * cellWidth_, 0, cellWidth_, h);
        progPath_ = oval(3 * cellWidth_, 0, cellWidth_, h);
    } else {
        cellWidth_ = w / 2;
        cellHeight_ = h / 2;
        noteBlockStart_ = QPointF(0, cellHeight_);
        bendBlockStart_ = QPointF(0, 0);
        ccBlockStart_ = QPointF(cellWidth_, cellHeight_);
        progBlockStart_ = QPointF(cellWidth_, 0);
        // One unit less than the cell each way keeps neighbouring ovals apart.
        notePath_ = oval(0, cellHeight_, cellWidth_ - 1, cellHeight_ - 1);
        bendPath_ = oval(0, 0, cellWidth_ - 1, cellHeight_ - 1);
        ccPath_ = oval(cellWidth_, cellHeight_, cellWidth_ - 1, cellHeight_ - 1);
        progPath_ = oval(cellWidth_, 0, cellWidth_ - 1, cellHeight_ - 1);
    }
    ZVView::recalcLayout();
}

const QPainterPath& ZVMidiMeter::lampPath(Lamp lamp) const
{
    switch (lamp) {
    case kNoteLamp: return notePath_;
    case kModifierLamp: return bendPath_;
    case kControllerLamp: return ccPath_;
    default: return progPath_;
    }
}

QPointF ZVMidiMeter::lampOrigin(Lamp lamp) const
{
    switch (lamp) {
    case kNoteLamp: return noteBlockStart_;
    case kModifierLamp: return bendBlockStart_;
    case kControllerLamp: return ccBlockStart_;
    default: return progBlockStart_;
    }
}

// An invalid colour stands for a dark lamp. Lit lamps run from half to full brightness, so a
// velocity of 0.5 gives 0.75; the clamp catches values above 1, which a byte over 127 in
// setIntValue produces.
QColor ZVMidiMeter::lampColor(Lamp lamp) const
{
    auto lit = [](float hueDegrees, float brightness) {
        return QColor::fromHsvF(hueDegrees / 360.0f, 0.8f, std::clamp(brightness, 0.0f, 1.0f), 1.0f);
    };
    switch (lamp) {
    case kNoteLamp:
        if (noteNum_ >= 0 && velocity_ > 0) return lit(200, 0.5f + 0.5f * velocity_);
        return QColor();
    case kModifierLamp:
        // The modifiers have a fixed precedence: wheel, then channel pressure, then polyphonic
        // pressure. A pressure shows only while the wheel is at exactly zero.
        if (pitchBend_ > 0) return lit(190, 0.5f + 0.5f * pitchBend_);
        if (pitchBend_ < 0) return lit(265, 0.5f + 0.5f * std::abs(pitchBend_));
        if (chPressure_ != 0) return lit(290, 0.5f + 0.5f * chPressure_);
        if (aTouch_ != 0) return lit(330, 0.5f + 0.5f * aTouch_);
        return QColor();
    case kControllerLamp:
        if (ctlType_ > 0) return lit(65, 0.5f + 0.5f * ctlValue_);
        return QColor();
    default:
        if (progNum_ > 0) return lit(20, 1.0f);
        return QColor();
    }
}

void ZVMidiMeter::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    if (needsLayoutRecalc()) recalcLayout();
    for (Lamp lamp : {kNoteLamp, kModifierLamp, kControllerLamp, kProgramLamp}) {
        const QColor colour = lampColor(lamp);
        p.fillPath(lampPath(lamp), colour.isValid() ? colour : background2Color());
    }
}

} // namespace ostrel_views
