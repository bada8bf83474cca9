/*
 * Lays out one zone's strips from left to right and fits the column to them. The strips are handed
 * over once, the visibility flags mark the layout as stale, and the layout pass then adopts the
 * shown strips, detaches the hidden ones and moves the dividers. Selection and colour go to the
 * background block, which exists only from the first layout pass on, so both are also kept outside
 * it. Guarded pointers hold the strips, since a strip may be deleted while the column still refers
 * to it.
 */
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"

#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVBevel;
using ostrel_views::ZVBox;

ZVZoneListItem::ZVZoneListItem(QWidget* parent) : ZVListItem(parent) { ZVZoneListItem::initialize(); }

ZVZoneListItem::ZVZoneListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent)
{
    ZVZoneListItem::initialize();
}

ZVZoneListItem::~ZVZoneListItem()
{
    // The strips belong to the zone panel: they leave with the column, detached.
    for (ZVBox* v : {mixView_.data(), sampleView_.data(), synthView_.data(), modView_.data()}) {
        // A deleted strip reads as null here, and one that has since moved to another parent is
        // left alone. Qt deletes a widget's children with it, so a strip still parented here would
        // die with the column.
        if (v && v->parentWidget() == this) {
            v->hide();
            v->setParent(nullptr);
        }
    }
}

void ZVZoneListItem::initialize()
{
    ZVListItem::initialize();
    sampleChVisible_ = synthChVisible_ = modChVisible_ = false;
    bgBlock_ = nullptr;
    setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1")));
}

void ZVZoneListItem::setMixView(ZVBox* mixView, ZVBox* sampleView, ZVBox* synthView, ZVBox* modView)
{
    mixView_ = mixView;
    sampleView_ = sampleView;
    synthView_ = synthView;
    modView_ = modView;
    for (ZVBox* v : {mixView, sampleView, synthView, modView}) {
        if (!v) continue;
        // Without a parent a widget counts as a top-level window in Qt, so the strip stays hidden
        // until layoutView() takes it in.
        v->hide();
        v->setParent(nullptr);
    }
}

void ZVZoneListItem::setSampleChVisible(bool visible)
{
    sampleChVisible_ = visible;
    setViewNeedsLayout(true);
}

void ZVZoneListItem::setSynthChVisible(bool visible)
{
    synthChVisible_ = visible;
    setViewNeedsLayout(true);
}

void ZVZoneListItem::setModChVisible(bool visible)
{
    modChVisible_ = visible;
    setViewNeedsLayout(true);
}

float ZVZoneListItem::columnWidth() const
{
    // The dividers add no width because they lie over the left edge of their strips. With a mix
    // strip of 80, a shown sample strip of 200 and a hidden synth strip of 150, the column is 280
    // wide.
    auto widthOf = [](const ZVBox* v) { return v ? float(v->frame().width()) : 0.0f; };
    float w = widthOf(mixView_);
    if (sampleChVisible_) w += widthOf(sampleView_);
    if (synthChVisible_) w += widthOf(synthView_);
    if (modChVisible_) w += widthOf(modView_);
    return w;
}

float ZVZoneListItem::columnHeight() const
{
    float h = mixView_ ? float(mixView_->frame().height()) : 0.0f;
    // Hidden strips count too, unlike in columnWidth(), so showing or hiding one leaves the height
    // unchanged. The default applies only when no strip has a height.
    for (const ZVBox* v : {sampleView_.data(), synthView_.data(), modView_.data()})
        if (v) h = std::max(h, float(v->frame().height()));
    return h > 0 ? h : kDefaultHeight;
}

void ZVZoneListItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    // Before the first layout there is no block to light; layoutView() reads selected() when it
    // makes one, so an early selection isn't lost.
    if (bgBlock_) {
        bgBlock_->setDrawNeon(selected);
        bgBlock_->update();
    }
    if (keyboardView_)
        keyboardView_->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray9Clr")));
}

void ZVZoneListItem::setNeonColor(const QColor& color)
{
    neonColor_ = color;
    if (bgBlock_) {
        bgBlock_->setMainColor(color);
        bgBlock_->update();
    }
}

float ZVZoneListItem::placeStrip(ZVBox* strip, bool shown, ZVBevel*& bevel, float x, float height)
{
    if (!strip) return 0;
    if (!shown) {
        if (strip->parentWidget() == this) {
            strip->hide();
            strip->setParent(nullptr);
        }
        if (bevel && bevel->parentWidget() == this) {
            bevel->hide();
            bevel->setParent(nullptr);
        }
        return 0;
    }
    const QSizeF size = strip->frame().size();
    if (strip->parentWidget() != this) strip->setParent(this);
    strip->setFrame(QRectF(x, 0, size.width(), size.height()));
    strip->show();
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    // The divider is made when its strip is first shown and kept in the caller's member through
    // the reference, so later passes reuse it.
    if (!bevel) {
        bevel = new ZVBevel(QRectF(), nullptr);
        bevel->setMainColor(vm.getColor(QStringLiteral("Gray3Clr")));
        bevel->setAltColor(vm.getColor(QStringLiteral("Gray0Clr")));
    }
    if (bevel->parentWidget() != this) bevel->setParent(this);
    // The divider stops 10 short of the top and bottom: at height 320 it is 300 long. The lower
    // bound keeps columns under 20 high from giving a negative length.
    bevel->setFrame(QRectF(x, 10, 2, std::max(0.0f, height - 20)));
    bevel->show();
    bevel->raise();
    return float(size.width());
}

void ZVZoneListItem::layoutView()
{
    // Resizing the column below can lead back into layout code, so a nested call returns at once.
    if (inLayout_) return;
    inLayout_ = true;
    ZVListItem::layoutView();
    // The column is as wide as its shown strips and as high as the highest.
    const float w = columnWidth(), h = columnHeight();
    const QRectF f = frame();
    if (std::abs(float(f.width()) - w) > 0.5f || std::abs(float(f.height()) - h) > 0.5f)
        setFrame(QRectF(f.x(), f.y(), w, h));
    if (!bgBlock_) {
        bgBlock_ = new ostrel_views::ZVNeonBlock(QRectF(0, 0, w, h), this);
        bgBlock_->setViewStyle(5);
        bgBlock_->setDrawBackground(true);
        bgBlock_->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1")));
        bgBlock_->setDelegate(controlDelegate());
        bgBlock_->setMainColor(neonColor_);
        bgBlock_->setEnableNeon(true);
        bgBlock_->setDrawNeon(selected());
        bgBlock_->show();
    } else if (bgBlock_->frame() != QRectF(0, 0, w, h)) {
        bgBlock_->setFrame(QRectF(0, 0, w, h));
    }
    const float wm = mixView_ ? float(mixView_->frame().width()) : 0.0f;
    if (mixView_) {
        if (mixView_->parentWidget() != this) mixView_->setParent(this);
        mixView_->setFrameOrigin(QPointF(0, 0));
        mixView_->show();
    }
    // Each strip starts where the shown ones before it end. With widths 80 and 200 and the synth
    // strip hidden, the mod strip lands at 80 + 200 + 0 = 280.
    const float ws = placeStrip(sampleView_, sampleChVisible_, bevel1_, wm, h);
    const float wsy = placeStrip(synthView_, synthChVisible_, bevel2_, wm + ws, h);
    placeStrip(modView_, modChVisible_, bevel3_, wm + ws + wsy, h);
    bgBlock_->lower();
    setViewNeedsLayout(false);
    inLayout_ = false;
}

void ZVZoneListItem::rowControlChanged(int32_t /*tag*/, int32_t /*value*/)
{
    ostrel_views::ZVListItemHost* list = host();
    if (!list) return;
    list->itemSelected(this);
    if (QWidget* keys = list->keyWidget()) keys->setFocus(Qt::MouseFocusReason);
}

void ZVZoneListItem::resizeEvent(QResizeEvent* event)
{
    ZVListItem::resizeEvent(event);
    // During a layout pass layoutView() sizes the block itself; this covers resizes that come from
    // outside.
    if (bgBlock_ && !inLayout_) bgBlock_->setFrame(QRectF(0, 0, width(), height()));
}

} // namespace ostrel_oc_ctl
