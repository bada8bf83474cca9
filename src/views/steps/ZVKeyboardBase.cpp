/*
 * Keeps the held keys of a keyboard view in numbered slots, together with the size its layout was
 * made for. A controller pushes keys in by tag, which repaints without reporting back, while
 * clearAllOffsets sends -1 for the slots through reportSlot before it empties them. A change of
 * size merely marks the layout; layoutIfNeeded runs it later, and layoutDone records the size that
 * the next check compares with.
 */
#include "views/steps/ZVKeyboardBase.h"

#include <QResizeEvent>

namespace ostrel_views {

ZVKeyboardBase::ZVKeyboardBase(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    // During construction this call stops at this class, so a subclass's own initialize does not
    // run here.
    ZVKeyboardBase::initialize();
}

void ZVKeyboardBase::initialize()
{
    ZVView::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray9Clr")));
    setBorderColor(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    offsets_ = ZMArrayList(16);
    mode_ = 0;
    hold_ = 0;
    indexType_ = 0;
    intValueOffset_ = 0;
    setNeedsLayoutRecalc(true);
}

int32_t ZVKeyboardBase::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return modeTag_;
    case 2: return holdTag_;
    case 3: return octaveTag_;
    case 4: return inputOffsetTag_;
    default: return 0;
    }
}

void ZVKeyboardBase::setIntValueForTag(int32_t value, int32_t tag)
{
    if (tag == modeTag_)
        mode_ = value;
    else if (tag == holdTag_)
        hold_ = value;
    else if (tag == octaveTag_) {
        baseOctave_ = value;
        update();
    }
}

void ZVKeyboardBase::setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag)
{
    if (tag != this->tag() || index < 0) return;
    // -1 is stored as an invalid QVariant, which keyOffsetInSlot reads back as -1. Other values
    // lose intValueOffset_ in 64 bits, so the subtraction cannot overflow: 60 with an offset of 48
    // is stored as 12.
    if (value == -1)
        offsets_.setObject(QVariant(), index);
    else
        offsets_.setObject(QVariant(static_cast<int32_t>(static_cast<int64_t>(value) - intValueOffset_)), index);
    update();
}

int32_t ZVKeyboardBase::keyOffsetInSlot(int32_t slot) const
{
    const QVariant v = offsets_.objectAtIndex(slot);
    return v.isValid() ? v.toInt() : -1;
}

void ZVKeyboardBase::reportSlot(int32_t slot, int32_t value)
{
    if (delegate()) delegate()->viewChangedIndexIntValue(tag(), indexType_ == 0 ? slot : reportedTagIndex(), value, 0);
}

void ZVKeyboardBase::clearAllOffsets()
{
    // With the tag index every slot would report to the same parameter: nothing is sent then.
    if (indexType_ == 0)
        for (int32_t i = 0; i < offsets_.size(); ++i) reportSlot(i, -1);
    offsets_.clear();
    update();
}

void ZVKeyboardBase::setFrame(const QRectF& frame)
{
    setNeedsLayoutRecalc(true);
    ZVView::setFrame(frame);
}

void ZVKeyboardBase::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    // Only a new size asks for a new layout (a widget's first resize event repeats its size).
    if (QSizeF(event->size()) != laidOutSize_) setNeedsLayoutRecalc(true);
}

void ZVKeyboardBase::layoutIfNeeded()
{
    // laidOutSize_ starts at -1 by -1, so the first call finds a different size and lays out.
    if (needsLayoutRecalc() || bounds().size() != laidOutSize_) recalcLayout();
}

void ZVKeyboardBase::layoutDone()
{
    laidOutSize_ = bounds().size();
    ZVView::recalcLayout();
}

void ZVKeyboardBase::mouseDown(const ZVMouseEvent& e)
{
    // The menu test comes before the enabled test, so a disabled view still answers a menu click.
    if (isContextualMenuEvent(e)) {
        rightMouseDown(e);
        return;
    }
    if (viewEnabled()) trackMouse(e);
}

void ZVKeyboardBase::mouseDragged(const ZVMouseEvent& e)
{
    if (viewEnabled()) trackMouse(e);
}

} // namespace ostrel_views
