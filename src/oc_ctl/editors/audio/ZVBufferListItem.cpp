/*
 * Shows three borrowed panel views over one background block and switches between them.
 * setMainView only stores and detaches the views; layoutView does all the adopting, framing,
 * stacking and hiding, so the two visibility setters record a flag and run it at once. A view
 * counts as hosted while its parent is this row, and the QPointers turn null if its owner deletes
 * it. The block first exists after a layout, so the colour and neon setters keep their value for
 * layoutView to apply when it makes the block.
 */
#include "oc_ctl/editors/audio/ZVBufferListItem.h"

#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVBlock.h"

#include <QResizeEvent>

namespace ostrel_oc_ctl {

using ostrel_views::ZVBox;

// Virtual calls in a constructor stop at the class being built, so a base constructor cannot reach
// this initialize; both constructors call it themselves.
ZVBufferListItem::ZVBufferListItem(QWidget* parent) : ZVListItem(parent) { initialize(); }

ZVBufferListItem::ZVBufferListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent)
{
    initialize();
}

ZVBufferListItem::~ZVBufferListItem()
{
    // A widget deletes its children when it goes, so views still parented here are detached first.
    // One that has since moved to another parent is left alone.
    for (ZVBox* v : {mainView_.data(), prefsView_.data(), slicePrefsView_.data()}) {
        if (v && v->parentWidget() == this) {
            v->hide();
            v->setParent(nullptr);
        }
    }
}

void ZVBufferListItem::initialize()
{
    ZVListItem::initialize();
    prefsVisible_ = false;
    slicePrefsVisible_ = false;
    bgBlock_ = nullptr;
}

void ZVBufferListItem::setMainView(ZVBox* mainView, ZVBox* prefsView, ZVBox* slicePrefsView)
{
    mainView_ = mainView;
    prefsView_ = prefsView;
    slicePrefsView_ = slicePrefsView;
    for (ZVBox* v : {mainView, prefsView, slicePrefsView}) {
        if (!v) continue;
        v->hide();
        v->setParent(nullptr);
    }
}

void ZVBufferListItem::setPrefsVisible(bool visible)
{
    prefsVisible_ = visible;
    setViewNeedsLayout(true);
    layoutView();
    update();
}

void ZVBufferListItem::setSlicePrefsVisible(bool visible)
{
    slicePrefsVisible_ = visible;
    setViewNeedsLayout(true);
    layoutView();
    update();
}

void ZVBufferListItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    if (bgBlock_) {
        bgBlock_->setDrawNeon(selected);
        bgBlock_->update();
    }
}

void ZVBufferListItem::setNeonColor(const QColor& color)
{
    neonColor_ = color;
    if (bgBlock_) bgBlock_->setMainColor(color);
}

void ZVBufferListItem::setEnableNeon(bool enable)
{
    enableNeon_ = enable;
    if (bgBlock_) {
        bgBlock_->setEnableNeon(enable);
        bgBlock_->update();
    }
}

void ZVBufferListItem::layoutView()
{
    ZVListItem::layoutView();
    const QRectF b = bounds();
    const float w = float(b.width()), h = float(b.height());
    // The first layout makes the block as a child widget, so Qt deletes it with the row.
    if (!bgBlock_) {
        bgBlock_ = new ostrel_views::ZVNeonBlock(QRectF(0, 0, w, h), this);
        ++bgBlocksMade_;
        bgBlock_->setViewStyle(6);
        bgBlock_->setDrawBackground(true);
        bgBlock_->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1")));
        bgBlock_->setDelegate(controlDelegate());
        bgBlock_->setMainColor(neonColor_);
        bgBlock_->setEnableNeon(enableNeon_);
        bgBlock_->setDrawNeon(selected());
        bgBlock_->lower();
        bgBlock_->show();
    } else if (bgBlock_->frame() != QRectF(0, 0, w, h)) {
        // The block follows the row in both directions.
        bgBlock_->setFrame(QRectF(0, 0, w, h));
    }
    // Qt hides a widget when its parent changes, hence the show. Only the origin is set; the main
    // view keeps its own size.
    if (mainView_ && mainView_->parentWidget() != this) {
        mainView_->setParent(this);
        mainView_->setFrameOrigin(QPointF(0, 0));
        mainView_->show();
    }
    // Keeps its own size at the top right: in a row 600 wide, a view 200 wide gets x 600 - 10 -
    // 200 = 390.
    if (slicePrefsView_) {
        if (slicePrefsVisible_) {
            const QSizeF s = slicePrefsView_->frame().size();
            if (slicePrefsView_->parentWidget() != this) slicePrefsView_->setParent(this);
            slicePrefsView_->setFrame(QRectF(w - kInset - float(s.width()), kInset, s.width(), s.height()));
        } else if (slicePrefsView_->parentWidget() == this) {
            slicePrefsView_->hide();
            slicePrefsView_->setParent(nullptr);
        }
    }
    // The buffer settings win over the slice settings, which stay parented but hidden and return
    // when prefsVisible_ clears.
    if (prefsVisible_) {
        if (slicePrefsView_) slicePrefsView_->hide();
        if (mainView_) mainView_->hide();
        if (prefsView_) {
            if (prefsView_->parentWidget() != this) prefsView_->setParent(this);
            prefsView_->setFrame(QRectF(kInset, kInset, w - 2 * kInset, h - 2 * kInset));
            prefsView_->show();
            prefsView_->raise();
        }
    } else {
        if (slicePrefsView_ && slicePrefsVisible_) {
            slicePrefsView_->show();
            slicePrefsView_->raise();
        }
        if (mainView_) mainView_->show();
        if (prefsView_ && prefsView_->parentWidget() == this) {
            prefsView_->hide();
            prefsView_->setParent(nullptr);
        }
    }
    // Views adopted above join the top of the stack, so the block is sent behind them again.
    if (bgBlock_) bgBlock_->lower();
}

void ZVBufferListItem::rowControlChanged(int32_t /*tag*/, int32_t /*value*/)
{
    ostrel_views::ZVListItemHost* list = host();
    if (!list) return;
    list->itemSelected(this);
    if (QWidget* keys = list->keyWidget()) keys->setFocus(Qt::MouseFocusReason);
}

void ZVBufferListItem::drawRect(QPainter& p, const QRectF& dirty) { ZVListItem::drawRect(p, dirty); }

void ZVBufferListItem::resizeEvent(QResizeEvent* event)
{
    ZVListItem::resizeEvent(event);
    // Resizes before the first layout are passed over, so they do not build the block.
    if (bgBlock_) layoutView();
}

} // namespace ostrel_oc_ctl
