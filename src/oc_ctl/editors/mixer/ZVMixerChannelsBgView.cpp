#include "oc_ctl/editors/mixer/ZVMixerChannelsBgView.h"

#include "views/ZVViewManager.h"

#include <QPainter>

#include <cmath>

namespace ostrel_oc_ctl {

// Placed by size only: inside a scroll area the scroll area positions the document.
ZVMixerChannelsBgView::ZVMixerChannelsBgView(const QRectF& frame, QWidget* parent) : ZVBox(parent)
{
    resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
    initialize();
}

void ZVMixerChannelsBgView::initialize()
{
    ZVBox::initialize();
    setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg")));
    setDrawBorder(false);
    setDrawBackground(true);
    setLabel(QString());
}

void ZVMixerChannelsBgView::drawRect(QPainter& p, const QRectF& dirty) { p.fillRect(dirty, backgroundColor()); }

} // namespace ostrel_oc_ctl
