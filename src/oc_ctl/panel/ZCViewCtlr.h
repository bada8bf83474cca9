// ZCViewCtlr: the controller of something that sits in a stack (a module panel, a stack's own
// views): the base's link to the model plus the stack-layout protocol the stack controller
// calls. The defaults describe a panel that shows nothing and never changes size; panels
// override what they do.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QList>
#include <QString>

class QWidget;

namespace ostrel_oc_ctl {

class ZCViewCtlr : public ZCController {
public:
    explicit ZCViewCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr) {}

    virtual void animate(int32_t /*phase*/) { animate(); }
    using ZCController::animate;
    virtual void close() {}
    virtual void prepForLayout() {}
    virtual void removeViewsFromSuperview() {}
    virtual void expandViews() {}
    virtual void collapseViews() {}
    virtual void resizeBy(float /*delta*/) {}
    virtual void willBeSavedToPath(const QString& /*path*/) {}
    virtual void settingsListUpdatedForModule(const QString& /*moduleRef*/) {}
    virtual bool isStackTopOrMix() const { return false; }
    virtual bool usesAudioSamples() const { return false; }
    virtual int32_t isResizeable() const { return 0; }
    virtual bool isCollapseable() const { return true; }
    virtual QList<QWidget*> visibleSubViews() const { return {}; }
    virtual float totalVisibleHeight() const { return 0.0f; }
};

} // namespace ostrel_oc_ctl
