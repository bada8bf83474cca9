#include "views/steps/ZVVertKeyboard.h"

#include "views/steps/ZVStepLog.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVVertKeyboard::ZVVertKeyboard(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { initialize(); }

void ZVVertKeyboard::initialize()
{
    ZVView::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray9Clr")));
    setBorderColor(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    offsets_ = ZMArrayList(16);
    mode_ = 0;
    hold_ = 0;
    baseNote_ = 3;
    setNeedsLayoutRecalc(true);
}

int32_t ZVVertKeyboard::getTagAtIndex(int32_t index) const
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

void ZVVertKeyboard::setIntValueForTag(int32_t value, int32_t tag)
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

void ZVVertKeyboard::setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag)
{
    if (tag != this->tag() || index < 0) return;
    offsets_.setObject(value == -1 ? QVariant() : QVariant(value), index);
    update();
}

void ZVVertKeyboard::clearAllOffsets()
{
    for (int32_t i = 0; i < offsets_.size(); ++i)
        if (delegate()) delegate()->viewChangedIndexIntValue(tag(), i, -1, 0);
    offsets_.clear();
    update();
}

void ZVVertKeyboard::setFrame(const QRectF& frame)
{
    setNeedsLayoutRecalc(true);
    ZVView::setFrame(frame);
}

void ZVVertKeyboard::setFrameSize(const QSizeF& size)
{
    setNeedsLayoutRecalc(true);
    ZVView::setFrameSize(size);
}

void ZVVertKeyboard::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    // Only a new size asks for a new layout (a widget's first resize event repeats its size).
    if (QSizeF(event->size()) != laidOutSize_) setNeedsLayoutRecalc(true);
}

void ZVVertKeyboard::recalcLayout()
{
    numCells_ = kNumCells;
    cellHeight_ = std::trunc(0.04f * static_cast<float>(bounds().height()));
    baseOffset_ = 12;
    noteOffset_ = 0;
    laidOutSize_ = bounds().size();
    ZVView::recalcLayout();
}

void ZVVertKeyboard::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    if (needsLayoutRecalc()) recalcLayout();
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    setDrawingColor(p, borderColor());
    frameRect(p, b);
    for (int32_t i = 1; i < numCells_; ++i)
        p.fillRect(QRectF(0, static_cast<double>(i) * cellHeight_, b.width(), 1), borderColor());
    for (int32_t i = 0; i < numCells_; ++i) {
        const int32_t pc = (baseNote_ + i) % 12;
        if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
            p.fillRect(QRectF(0, static_cast<double>(i) * cellHeight_, b.width(), cellHeight_), borderColor());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 128, 0));
    p.drawEllipse(QRectF(3, static_cast<double>(baseOffset_ + noteOffset_) * cellHeight_ + 1, cellHeight_ - 1,
                         cellHeight_ - 1));
}

void ZVVertKeyboard::mouseDown(const ZVMouseEvent& e)
{
    if (e.button == Qt::RightButton || (e.modifierFlags & kZVModControl) != 0) {
        rightMouseDown(e);
        return;
    }
    if (viewEnabled()) trackMouse(e);
}

void ZVVertKeyboard::mouseDragged(const ZVMouseEvent& e)
{
    if (viewEnabled()) trackMouse(e);
}

void ZVVertKeyboard::mouseUp(const ZVMouseEvent& /*e*/)
{
    if (mode_ == 0 && hold_ == 0) clearAllOffsets();
}

void ZVVertKeyboard::trackMouse(const ZVMouseEvent& e)
{
    if (needsLayoutRecalc()) recalcLayout();
    // Cells of no height (a view under 25 points) leave every point on the bottom cell.
    int32_t cell = 0;
    if (cellHeight_ > 0) {
        const double c = std::floor(e.location.y() / static_cast<double>(cellHeight_));
        cell = c < 0 ? 0 : c >= numCells_ ? numCells_ - 1 : static_cast<int32_t>(c);
    }
    noteOffset_ = cell - baseOffset_;
    zvStepDebug("SelKey: %d noteOffset: %d\n", cell, noteOffset_);
    update();
}

} // namespace ostrel_views
