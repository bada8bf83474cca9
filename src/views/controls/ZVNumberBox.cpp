/*
 * Two numbers live side by side: the stored value, and an entry being typed, which is shown in its
 * place while nextValueActive_ is set. Keys build the entry in nextValue_ and its flags; Return,
 * Tab or loss of focus sends it through makeNextValueActive, which checks it, clamps it, stores it
 * and reports it. Dragging bypasses the entry and works out the stored value from the one held at
 * the press. Values set through setFloatValue or setIntValue are not reported back. A minus typed
 * by the user is kept apart in negate_ until the entry is committed, so code that reads the value
 * must go through floatValue().
 */
#include "views/controls/ZVNumberBox.h"

#include "base/NoteNames.h"
#include "base/SaturatingCast.h"
#include "views/ZVTextCache.h"

#include <QFocusEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVNumberBox::ZVNumberBox(QWidget* parent) : ZVView(parent)
{
    initialize();
}

ZVNumberBox::ZVNumberBox(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    initialize();
}

void ZVNumberBox::initialize()
{
    ZVView::initialize();
    floatValue_ = 0;
    negate_ = false;
    prevValue_ = 0;
    minValue_ = -10;
    maxValue_ = 127;
    passUpReturnAndEscape_ = false;
    scalarNote_ = 0;
    isFlat_ = 0;
    octave_ = 3;
    letterCount_ = 0;
    nextValueActive_ = 0;
    nextValuePartial_ = 0;
    nextValue_ = 0;
    decimalPlace_ = 0;
    valueYOffset_ = 1;
    allowNoteNameMode_ = false;
    boxBorderType_ = 0;
    mouseXOffset_ = mouseYOffset_ = 0;
    precision_ = 2;
    // setPrecision reads mode_ and setMode may read precision_, so both fields get their values
    // before either setter runs.
    mode_ = 1;
    setPrecision(2);
    setMode(1);
    setBindingMode(0);
    setDisplayMode(1);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("ZVMedFont")));
}

// ---- values and configuration ----

void ZVNumberBox::setFloatValue(float value)
{
    // Values pushed at every interface tick (a running clock's bar and beat) mostly repeat the
    // one shown: only a change is repainted.
    const bool same = !negate_ && floatValue_ == value;
    // A pushed value carries its own sign: a minus typed for an earlier entry no longer applies.
    negate_ = false;
    // Stored as given: the bounds are not applied and nothing is reported.
    floatValue_ = value;
    if (!same) update();
}

// The qualified call stays in this class even if a subclass overrides setFloatValue. A float holds
// whole numbers exactly only up to 16777216, so larger ones may be rounded.
void ZVNumberBox::setIntValue(int32_t value) { ZVNumberBox::setFloatValue(static_cast<float>(value)); }

// The pending minus turns only a positive value round; a stored -5 stays -5.
float ZVNumberBox::floatValue() const { return (negate_ && floatValue_ > 0) ? -floatValue_ : floatValue_; }

void ZVNumberBox::setMode(int32_t mode)
{
    mode_ = mode;
    if (mode == 1) {
        // Fractions are cut toward zero: 2.7 becomes 2 and -2.7 becomes -2. A drag then takes 4
        // points for each whole step.
        floatValue_ = std::trunc(floatValue_);
        dragIncrement_ = 4;
        valueIncrement_ = 1;
    } else {
        dragIncrement_ = 1;
        // setPrecision leaves the increment alone outside mode 2, so it has to run again once
        // mode_ has changed.
        setPrecision(precision_);
    }
}

void ZVNumberBox::setPrecision(int32_t precision)
{
    precision_ = precision;
    // The precision is remembered in the other modes too, and setMode applies it on the way back
    // to mode 2.
    if (mode_ != 2) return;
    switch (precision) {
    case 0: valueIncrement_ = 1.0f; break;
    case 1: valueIncrement_ = 0.1f; break;
    case 2: valueIncrement_ = 0.01f; break;
    case 3: valueIncrement_ = 0.001f; break;
    case 4: valueIncrement_ = 0.0001f; break;
    default: valueIncrement_ = 0.01f; break;
    }
}

// Mode 1 shows a number and any other mode a note name; mode 2 also sends the keys to noteKey and
// changes how a drag counts its steps.
void ZVNumberBox::setDisplayMode(int32_t mode)
{
    displayMode_ = mode;
    update();
}

void ZVNumberBox::setupStyles()
{
    ZVView::setupStyles();
    applyStyleKeys({kZVStylePrimary, kZVStyleBackground1, kZVStyleBorder, kZVStyleText});
}

void ZVNumberBox::report()
{
    if (!delegate()) return;
    // The binding mode decides which delegate call is made, independently of mode_. What goes out
    // is the stored value with its sign, not an entry still being typed.
    if (bindingMode() == 1)
        delegate()->viewChangedIntValue(tag(), ostrel_base::saturatingInt(floatValue()));
    else
        delegate()->viewChangedFloatValue(tag(), floatValue());
}

// ---- entry ----

void ZVNumberBox::clearEntryFlags()
{
    // nextValue_ and negate_ are deliberately left out: makeNextValueActive still needs both after
    // this call, and other callers reset them as they require.
    nextValueActive_ = 0;
    nextValuePartial_ = 0;
    decimalPlace_ = 0;
    entryDigits_ = 0;
    entryRefused_ = false;
}

bool ZVNumberBox::entryIsNumber() const
{
    // A sign or a point with no digit is no number; an entry Backspace emptied stands for 0.
    return !entryRefused_ && (entryDigits_ > 0 || (!negate_ && decimalPlace_ == 0));
}

void ZVNumberBox::makeNextValueActive()
{
    // Without an open entry nothing is stored or reported, so merely tabbing through the box
    // changes nothing.
    if (!nextValueActive_) return;
    // The test reads the entry flags, so it has to come before they are cleared.
    if (!entryIsNumber()) {
        // "1e9", "abc" or "--" is not what the user meant as a value: the entry goes, and the
        // box shows the value it had.
        debug("ZVNumberBox, entry refused: not a number\n");
        negate_ = false;
        clearEntryFlags();
        update();
        return;
    }
    clearEntryFlags();
    // The sign is part of what was typed: the bounds apply to the signed value, and nothing of
    // the sign is left to turn the clamped value round afterwards ("-7" in 5..500 is 5, not -5).
    float typed = nextValue_;
    if (negate_ && typed > 0) typed = -typed;
    negate_ = false;
    floatValue_ = ostrel_base::clampFloat(typed, minValue_, maxValue_);
    update();
    report();
}

// Stores nextValue_ within the bounds like makeNextValueActive, but without a report and without
// asking whether an entry is open or is a number.
void ZVNumberBox::setNextValue()
{
    clearEntryFlags();
    negate_ = false;
    floatValue_ = ostrel_base::clampFloat(nextValue_, minValue_, maxValue_);
    update();
}

void ZVNumberBox::abortNextValue()
{
    clearEntryFlags();
    update();
}

void ZVNumberBox::setActiveValue(float value)
{
    if (nextValueActive_) {
        // During an entry only the entry changes; it is reported when it is committed. Otherwise
        // the value is stored and reported at once.
        nextValue_ = value;
        return;
    }
    floatValue_ = value;
    update();
    report();
}

// ---- responder ----

void ZVNumberBox::focusInEvent(QFocusEvent* event)
{
    // Gives the entry a starting value without opening it: nextValueActive_ stays as it was, and a
    // first digit replaces this value.
    if (!readonly()) nextValue_ = floatValue_;
    ZVView::focusInEvent(event);
}

void ZVNumberBox::focusOutEvent(QFocusEvent* event)
{
    // Leaving the box commits what was typed, just as Return does.
    makeNextValueActive();
    update();
    ZVView::focusOutEvent(event);
}

// ---- mouse ----

void ZVNumberBox::mouseDown(const ZVMouseEvent& event)
{
    debug("ZVNumberBox mouseDown, clicks: %d\n", event.clickCount);
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    if (readonly()) return;
    // The second click of a double click switches between number and note name and returns before
    // a new drag start is recorded.
    if (event.clickCount >= 2 && allowNoteNameMode_) {
        setDisplayMode(displayMode_ == 1 ? 2 : 1);
        return;
    }
    // Stored negated, so that adding a later position gives the distance: pressed at x = 40 and
    // now at 55 is 15.
    mouseXOffset_ = -static_cast<float>(event.location.x());
    mouseYOffset_ = -static_cast<float>(event.location.y());
    // Each drag step is counted from this value, with its sign, and not from the result of the
    // step before.
    prevValue_ = floatValue();
    setFocus(Qt::MouseFocusReason);
}

void ZVNumberBox::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDragged(event);
        return;
    }
    if (readonly()) return;
    trackMouse(event);
    report();
}

void ZVNumberBox::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseUp(event);
        return;
    }
    if (readonly()) return;
    // The release point counts as a last drag step, and a report follows even if the value has not
    // changed.
    trackMouse(event);
    report();
}

void ZVNumberBox::updateValueIncrement(const ZVMouseEvent& event)
{
    // Integer boxes and ranges of 10 or less keep the increment that setMode or setPrecision
    // chose. A range of 0 to 1 at precision 2 thus always moves by 0.01.
    if (mode_ != 2 || !(maxValue_ - minValue_ > 10.0f)) return;
    // In a wide range a plain drag moves by whole units and Shift makes it finer; Option counts
    // only together with Shift. At precision 4 that is 1, then 0.01 with Shift, then 0.001 with
    // both.
    if (!(event.modifierFlags & kZVModShift)) {
        valueIncrement_ = 1.0f;
        return;
    }
    const bool option = (event.modifierFlags & kZVModOption) != 0;
    switch (precision_) {
    case 0: valueIncrement_ = 1.0f; break;
    case 1: valueIncrement_ = 0.1f; break;
    case 2:
    case 3: valueIncrement_ = option ? 0.01f : 0.1f; break;
    case 4: valueIncrement_ = option ? 0.001f : 0.01f; break;
    default: break;
    }
}

float ZVNumberBox::trackMouse(const ZVMouseEvent& event)
{
    const float x = static_cast<float>(event.location.x());
    const float y = static_cast<float>(event.location.y());
    updateValueIncrement(event);
    const float dx = x + mouseXOffset_;
    const float dy = y + mouseYOffset_;
    int32_t steps = 0;
    if (displayMode_ == 2) {
        // For notes both directions count together: 10 points up or down make one step, 15 points
        // sideways make 12. dy = 25 and dx = -32 give 2 - 24 = -22 steps.
        steps = static_cast<int32_t>(std::trunc(dy)) / 10 + (static_cast<int32_t>(std::trunc(dx)) / 15) * 12;
    } else {
        // The longer of the two distances decides, with its sign. dx = 3 and dy = -18 at 4 points
        // a step give -4, so 60 becomes 56. The lower limit of 1 keeps the division away from
        // zero.
        const float distance = std::fabs(dx) >= std::fabs(dy) ? dx : dy;
        steps = static_cast<int32_t>(std::trunc(distance)) / std::max(dragIncrement_, 1);
    }
    float value = prevValue_ + static_cast<float>(steps) * valueIncrement_;
    // prevValue_ already contains the pending minus. If negate_ stayed set, dragging from -5 up to
    // 3 would read as -3.
    if (prevValue_ < 0) negate_ = false;
    value = limitFloatValue(value, minValue_, maxValue_);
    floatValue_ = value;
    update();
    return value;
}

// ---- keys ----

void ZVNumberBox::passToBase(ZVKeyEvent& event, QChar c)
{
    // The base sees just this one character with the event's modifiers, so characters the box has
    // used itself do not reach it again.
    ZVKeyEvent one;
    one.characters = QString(c);
    one.modifierFlags = event.modifierFlags;
    ZVView::keyDown(one);
    // A character the base did not take sends the whole event on to the parent.
    if (!one.accepted) event.accepted = false;
}

void ZVNumberBox::keyDown(ZVKeyEvent& event)
{
    debug("ZVNumberBox keyDown, chars: %d\n", static_cast<int>(event.characters.size()));
    if (event.characters.isEmpty()) {
        event.accepted = false;
        return;
    }
    for (QChar c : event.characters) {
        if (displayMode_ == 2) {
            noteKey(event, c);
            continue;
        }
        bool stop = false;
        numberKey(event, c, &stop);
        // Only a digit with Control sets stop; the remaining characters and the repaint are then
        // skipped.
        if (stop) return;
    }
    update();
}

void ZVNumberBox::numberKey(ZVKeyEvent& event, QChar c, bool* stop)
{
    const char16_t u = c.unicode();
    const bool control = zvControlKeyHeld(event.modifierFlags);
    if (u >= '0' && u <= '9') {
        if (control) {
            passToBase(event, c);
            *stop = true;
            return;
        }
        const int d = u - '0';
        nextValueActive_ = 1;
        ++entryDigits_;
        if (mode_ != 1 && mode_ != 2) return;
        // The first digit replaces whatever nextValue_ held and drops an old sign. A leading minus
        // or point sets nextValuePartial_ itself, so the digit after it is appended below and the
        // sign survives.
        if (!nextValuePartial_) {
            nextValue_ = static_cast<float>(d);
            negate_ = false;
            nextValuePartial_ = 1;
            return;
        }
        const bool negative = nextValue_ < 0;
        // decimalPlace_ is the place the next digit will take. At precision 2 it reaches 3 after
        // two decimals, and further digits are ignored.
        if (mode_ == 2 && decimalPlace_ > precision_) return;  // beyond the precision: dropped
        if (mode_ == 2 && decimalPlace_ >= 1) {
            // For "1.25" the 2 comes at place 1 and adds 0.2, the 5 at place 2 and adds 0.05. A
            // negative nextValue_ grows away from zero instead.
            const float add = static_cast<float>(d) * std::pow(10.0f, -static_cast<float>(decimalPlace_));
            nextValue_ = negative ? -(std::fabs(nextValue_) + add) : nextValue_ + add;
            ++decimalPlace_;
        } else {
            // 12 followed by 3 becomes 123; -3 followed by 5 becomes -30 - 5 = -35.
            nextValue_ = negative ? std::fabs(nextValue_) * -10.0f - static_cast<float>(d)
                                  : nextValue_ * 10.0f + static_cast<float>(d);
        }
        return;
    }
    switch (u) {
    case 13:
    case 3:
        if (control) {
            passToBase(event, c);
            return;
        }
        // Committed before the key is passed on, so whatever the base does with it finds the new
        // value in place.
        makeNextValueActive();
        if (passUpReturnAndEscape_) passToBase(event, c);
        return;
    case 9:
        makeNextValueActive();
        // Passed on whatever passUpReturnAndEscape_ says, unlike Return and Escape.
        passToBase(event, c);
        return;
    case 27:
        // The sign typed for the dropped entry goes with it: the stored value shows again.
        negate_ = false;
        clearEntryFlags();
        if (passUpReturnAndEscape_) passToBase(event, c);
        return;
    case '+': nextValue_ = std::fabs(nextValue_); return;
    case '-':
        if (nextValuePartial_) {
            // After digits a minus turns the sign round; a second one before any digit ("--")
            // makes no number.
            if (negate_ && entryDigits_ == 0) entryRefused_ = true;
            // "5-" gives -5, and one more minus gives 5 again. nextValue_ keeps its digits; only
            // the pending sign changes.
            negate_ = !negate_;
        } else {
            // A minus opens the entry at zero with the sign held in negate_. The 7 of "-7" then
            // makes nextValue_ 7, and the commit turns it into -7.
            negate_ = true;
            nextValue_ = -0.0f;
            nextValuePartial_ = 1;
            nextValueActive_ = 1;
        }
        return;
    case '.':
    case ',':
        // A point in an integer entry would otherwise be dropped, turning "1.5" into 15.
        if (mode_ != 2) {
            if (nextValueActive_) entryRefused_ = true;
            return;
        }
        // A leading point starts from 0, so ".5" gives 0.5.
        if (!nextValueActive_) {
            nextValueActive_ = 1;
            nextValuePartial_ = 1;
            nextValue_ = 0;
        }
        // The next digit is a tenth; 0 means that no point has been typed.
        decimalPlace_ = 1;
        return;
    // The brackets move by 1 whatever the increment is, stopping at the bound they move toward.
    case '[': setActiveValue(std::max(activeValue() - 1.0f, minValue_)); return;
    case ']': setActiveValue(std::min(activeValue() + 1.0f, maxValue_)); return;
    case kZVForwardDelete:
        // The entry is dropped and the stored value shows again, unchanged and not reported.
        negate_ = false;
        clearEntryFlags();
        nextValue_ = 0;
        return;
    case 127:
        if (nextValueActive_) {
            if (decimalPlace_ < 2) {
                // Dropping the last whole digit: 123 becomes 12.3 and is cut to 12.
                nextValue_ = std::trunc(nextValue_ * 0.1f);
                if (decimalPlace_ == 1) decimalPlace_ = 0;
            } else {
                // 1.25 with decimalPlace_ 3 steps back to 2: times 100 is 125, a tenth of that cut
                // to a whole is 12, and over 10 it is 1.2. The next digit is a hundredth again.
                const int p = --decimalPlace_;
                nextValue_ = std::trunc(std::trunc(nextValue_ * std::pow(10.0f, float(p))) / 10.0f) /
                             std::pow(10.0f, float(p - 1));
            }
        } else {
            // Backspace without an entry opens one that stands for 0, so Return after it stores 0,
            // or the nearest bound.
            negate_ = false;
            nextValue_ = 0;
            nextValuePartial_ = 1;
            nextValueActive_ = 1;
        }
        return;
    default:
        // A letter or any other printable character inside an entry makes it no number; it is
        // kept from the parent too, so typing into the box never fires a shortcut.
        if (nextValueActive_ && c.isPrint() && !control) {
            entryRefused_ = true;
            return;
        }
        // Reached outside an entry, with Control held, or for a character that does not print.
        passToBase(event, c);
        return;
    }
}

void ZVNumberBox::openNoteEntry()
{
    const int32_t n = std::clamp(static_cast<int32_t>(floatValue_), 0, 127);
    scalarNote_ = ostrel_base::letterIndexForNote(n);
    // Note 60 gives 60 / 12 - 2 = 3, and note 0 gives -2. Letter and octave start from the stored
    // note, so a key that changes one of them keeps the other.
    octave_ = n / 12 - 2;
    isFlat_ = 0;
    letterCount_ = 0;
    debug("ZVNumberBox note entry from %d: letter %d octave %d\n", n, scalarNote_, octave_);
    nextValueActive_ = 1;
}

void ZVNumberBox::computeNote()
{
    // The note goes into the entry only; the bounds are applied when it is committed.
    nextValue_ = static_cast<float>(ostrel_base::noteForLetter(scalarNote_, isFlat_, octave_));
}

void ZVNumberBox::noteKey(ZVKeyEvent& event, QChar c)
{
    if (!nextValueActive_) openNoteEntry();
    const char16_t u = c.unicode();
    // Letters in the order of the letter index: C D E F G A B.
    static constexpr char16_t kLetters[] = {'c', 'd', 'e', 'f', 'g', 'a', 'b'};
    if (u == 'b') {
        // A small b is a flat right after a letter and the note B otherwise, told apart by whether
        // letterCount_ is odd: "eb" is E flat and "bb" is B flat. A capital B skips this branch
        // and is the note B whatever came before.
        if (letterCount_ % 2 == 1) {
            isFlat_ = 1;
        } else {
            scalarNote_ = 6;
            isFlat_ = 0;
        }
        ++letterCount_;
        computeNote();
        return;
    }
    const char16_t lower = (u >= 'A' && u <= 'G') ? char16_t(u - 'A' + 'a') : u;
    if (lower >= 'a' && lower <= 'g') {
        // The position in kLetters is the letter index, so f gives 3. The range test above ensures
        // that the search finds its letter.
        scalarNote_ = int32_t(std::find(std::begin(kLetters), std::end(kLetters), lower) - std::begin(kLetters));
        ++letterCount_;
        computeNote();
        isFlat_ = 0;
        return;
    }
    if (u >= '0' && u <= '9') {
        const int d = u - '0';
        // A negative octave stays negative for digits up to 2: from -1, typing 2 gives -2, but
        // typing 5 gives 5.
        octave_ = (octave_ < 0 && d <= 2) ? -d : d;
        computeNote();
        return;
    }
    switch (u) {
    case '+':
        octave_ = std::abs(octave_);
        computeNote();
        return;
    case '-':
        // The sign flips, with -2 as the lowest octave: 1 becomes -1, 5 becomes -2, and -1 becomes
        // 1.
        octave_ = octave_ >= 0 ? -std::min(octave_, 2) : -octave_;
        computeNote();
        return;
    case 13:
    case 3:
        if (zvControlKeyHeld(event.modifierFlags)) {
            passToBase(event, c);
            return;
        }
        // Note keys count no digits and set no decimal place; entryIsNumber accepts such an entry
        // as long as no minus is pending.
        makeNextValueActive();
        if (passUpReturnAndEscape_) passToBase(event, c);
        return;
    case 27:
        clearEntryFlags();
        if (passUpReturnAndEscape_) passToBase(event, c);
        return;
    case kZVForwardDelete:
    // Both delete keys are swallowed: they change nothing in a note entry and are not passed on.
    case 127: return;
    default: passToBase(event, c); return;
    }
}

// ---- drawing ----

QString ZVNumberBox::displayText() const
{
    float shown = nextValueActive_ ? nextValue_ : floatValue_;
    // The same sign rule as floatValue(), applied to the entry as well, so the box shows what a
    // commit would take before clamping.
    if (negate_ && shown > 0) shown = -shown;
    if (displayMode_ != 1)
        return QString::fromStdString(ostrel_base::noteNameWithOctave(ostrel_base::saturatingInt(shown)));
    if (mode_ == 1 || precision_ == 0) return QString::number(ostrel_base::saturatingInt(shown));
    // Shows the minus as soon as it is typed, before a digit gives it something to turn round.
    if (shown == 0.0f && negate_) return QStringLiteral("-0.0");
    const char* format = "%3.2f";
    switch (precision_) {
    case 1: format = "%3.1f"; break;
    case 2: format = "%3.2f"; break;
    case 3: format = "%3.3f"; break;
    case 4: format = "%4.4f"; break;
    default: break;
    }
    return QString::asprintf(format, static_cast<double>(shown));
}

void ZVNumberBox::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    const bool entry = nextValueActive_ != 0;
    if (viewStyle() == 1) {
        if (backgroundColor().isValid()) p.fillRect(b, backgroundColor());
        // The white field stays inside the edge, leaving the background visible around it.
        if (entry) p.fillRect(b.adjusted(3, 2, -3, -2), Qt::white);
        if (isResponder())
            drawInsetFieldBorderLit(p, b);
        else
            drawInsetFieldBorder(p, b);
    } else {
        const QRectF inner = b.adjusted(1, 1, -1, -1);
        if (entry)
            p.fillRect(inner, Qt::white);
        else if (backgroundColor().isValid())
            p.fillRect(inner, backgroundColor());
        drawBorder(p, dirty);
        // Drawn after the border, so the focus frame lies on top of it.
        if (isResponder()) {
            setDrawingColor(p, responderColor());
            frameRect(p, b);
        }
    }
    const QString text = displayText();
    // Right-aligned, ending 5 points from the edge: a box 60 wide with text 20 wide starts at 35.
    // Text wider than the box gets a negative start and loses its left part first.
    const QPointF at(b.width() - 5 - ZVTextCache::advance(text, fontAttrs().font), valueYOffset_);
    if (entry) {
        // The entry shows in black for this string only; the view's text colour stays.
        const QColor kept = textColor();
        setTextColor(QColor(0, 0, 0), false);
        drawString(p, text, at, fontAttrs());
        setTextColor(kept, false);
    } else {
        drawString(p, text, at, fontAttrs());
    }
}

} // namespace ostrel_views
