#include "oc_ctl/modpanels/sampler/ZCSkBufferCtlr.h"

#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {
// Where the tab strip stands in an expanded row (above the divider).
constexpr float kTabsBoxExpandedY = 113;
} // namespace

ZCSkBufferCtlr::ZCSkBufferCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                               const QString& refStr, uint32_t bufferIndex)
    : ZCBufferCtlr(moduleName, eid, parent, refStr, bufferIndex, DeferConstruction{})
{
    // Constructed here, once this class's hooks are the ones the set-up reaches.
    construct();
    if (!valid() || !mainView()) return;
    layoutBevels();
    if (audioWaveView()) audioWaveView()->setAllowNewZonesOnDrop(false);
}

ZCSkBufferCtlr::~ZCSkBufferCtlr()
{
    // The zone panel's host boxes belong to the zone panel: they leave before the row goes.
    for (ostrel_views::ZVBox* host : {zoneTabsBox_, zoneCtlsBox_})
        if (host)
            for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                child->hide();
                child->setParent(nullptr);
            }
}

void ZCSkBufferCtlr::loadPrimaryNib()
{
    registerZonePanelLayouts();
    setPrimaryLayout(ZCLayouts::load(QString::fromLatin1(zonepanels::kKitBufferLayout)));
    if (ZCLayout* layout = primaryLayout()) {
        zoneTabsBox_ = layout->outletAs<ostrel_views::ZVBox>(QStringLiteral("zoneTabsBox"));
        zoneCtlsBox_ = layout->outletAs<ostrel_views::ZVBox>(QStringLiteral("zoneCtlsBox"));
    }
}

void ZCSkBufferCtlr::subclassUpdateLayout()
{
    const QColor samplerBg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    for (ostrel_views::ZVBox* box : {zoneTabsBox_, zoneCtlsBox_})
        if (box) {
            box->setBackgroundColor(samplerBg);
            box->setBorderColor(samplerBg);
            box->setDrawBackground(true);
        }
    // A part's markers always belong to its own zone: they stay in view.
    if (audioWaveView()) audioWaveView()->setSampleLoopMarkersVisible(true);
}

void ZCSkBufferCtlr::layoutBevels()
{
    if (!mainView() || bevels_[0]) return;
    const QColor base = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    const QColor mainColor =
        QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), zonepanels::kBevelMainBrightness, 1.0f);
    const QColor altColor = QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), zonepanels::kBevelAltBrightness, 1.0f);
    const auto& frames = zonepanels::kitBufferBevelFrames();
    for (int i = 0; i < 3; ++i) {
        auto* bevel = new ostrel_views::ZVBevel(frames[size_t(i)], mainView());
        bevel->setMainColor(mainColor);
        bevel->setAltColor(altColor);
        bevel->show();
        bevels_[i] = bevel;
    }
}

void ZCSkBufferCtlr::updateListItemLayout(float itemHeight, bool collapsed)
{
    if (audioOverview()) audioOverview()->setVisible(!collapsed);
    if (ZVAudioWaveView* wave = audioWaveView())
        wave->setFrame(zonepanels::kitWaveformFrame(wave->frame(), itemHeight, collapsed));
    // A collapsed row is a strip at the bottom of the main view: the part's tab strip (name,
    // menu and the expand button) moves down into it beside the waveform, its controls hide.
    if (zoneCtlsBox_) zoneCtlsBox_->setVisible(!collapsed);
    if (zoneTabsBox_) {
        const QRectF f = zoneTabsBox_->frame();
        const float y = collapsed ? std::max(0.0f, (itemHeight - float(f.height())) / 2) : kTabsBoxExpandedY;
        zoneTabsBox_->setFrame(QRectF(f.x(), y, f.width(), f.height()));
    }
    for (QWidget* w : {static_cast<QWidget*>(nameLabel()), static_cast<QWidget*>(nameBlock())})
        if (w) w->setVisible(!collapsed);
}

void ZCSkBufferCtlr::setBoxContent(ostrel_views::ZVBox* host, QWidget* content)
{
    if (!host || !content) return;
    if (content->parentWidget() != host) content->setParent(host);
    if (auto* view = dynamic_cast<ostrel_views::ZVView*>(content))
        view->setFrame(QRectF(QPointF(0, 0), host->frame().size()));
    else
        content->setGeometry(host->rect());
    content->show();
}

} // namespace ostrel_oc_ctl
