// ZCRoutingCtlr: the controller of a stack's "Routing" tab. A stack column of its own (layout,
// scrolling and module drags are the stack's) holding one routing box per module, with the
// background under the boxes, the cable layer over them (the dragged cable over that while a drag
// lasts), the four cable filters and the index of every socket by its port reference. It answers
// the geometric questions of a cable drag.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/routing/ZVModuleRoutingView.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_views {
class ZVBezierCable;
class ZVButton;
class ZVCableView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCModRoutingCtlr;
class ZVPortView;

class ZCRoutingCtlr : public ZCStackCtlr, public ZCRoutingHost {
public:
    static constexpr int32_t kTagShowClock = -100;
    static constexpr int32_t kTagShowCv = -101;
    static constexpr int32_t kTagShowMidi = -102;
    static constexpr int32_t kTagShowAudio = -103;
    static constexpr uint32_t kPropPatchbayFirst = 5000;
    static constexpr uint32_t kPropPatchbayInFirst = 5010;

    ZCRoutingCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group);
    ~ZCRoutingCtlr() override;
    QString name() const override { return QStringLiteral("ZCRoutingCtlr"); }

    ZVModuleRoutingView* routingBgView() const { return routingBgView_; }
    ostrel_views::ZVCableView* cableView() const { return cableView_; }
    ostrel_views::ZVBezierCable* newCable() const { return newCable_; }
    ostrel_views::ZVButton* filterButton(int32_t tag) const;

    // ---- the model's messages ----
    void handleEvent(ostrel_base::Event* event) override;
    // A module's box from what 1202 carries (items 5 to 7): the class by name from the routing
    // table, ZCModRoutingCtlr for a name without a class (logged once per name).
    ZCModRoutingCtlr* addRoutingBox(const ostrel_base::EntityId& eid, const QString& name, const QString& title,
                                    const QString& refStr, const QString& nibFile, const QString& ctlrClass,
                                    int32_t insertIndex, bool minimized, ostrel_base::Object* portMetas);
    void moduleWillBeDeletedFromRouting(const ostrel_base::EntityId& moduleEid);
    // The patchbay's list of ports of one type and mode changed (properties 5000 to 5004 for
    // mode 0, 5010 to 5014 for mode 1; the type is the last digit). The patchbay's boxes follow
    // their own modules, so the column itself does nothing with it.
    virtual void updatePatchbayForType(int32_t /*type*/, int32_t /*mode*/, ostrel_base::ArrayList* /*list*/) {}

    // ---- ZCRoutingHost ----
    ZVPortView* portViewForRef(const ostrel_views::ZMPortRef* ref) override;
    ZVPortView* portViewForCableEndPoint(QPointF windowPoint, uint32_t type, uint32_t mode) override;
    ZVPortView* portViewForModuleCtlr(ZCModRoutingCtlr* box, QPointF windowPoint, uint32_t type, uint32_t mode);
    void updateNewCable(QPointF start, QPointF end, const QColor& color, bool drawEndCircles) override;
    void hideNewCable() override;
    void disposeNewCable();
    void setDrawAllCables(bool draw) override;
    void deselectAllPortViewsExcept(ZVPortView* keep) override;
    void indexPortViewsForModCtlr(ZCModRoutingCtlr* box) override;
    void deindexPortViewsForModCtlr(ZCModRoutingCtlr* box) override;
    void addPortView(ZVPortView* view, const ZMPortRefValue& ref);
    void removePortView(ZVPortView* view, const ZMPortRefValue& ref);
    const std::vector<ZVPortView*>& allRoutingPortViews() const { return allPortViews_; }

    // ---- the cable layer's delegate ----
    std::vector<ostrel_views::ZVPortSocket*> allPortViews() override;
    ostrel_views::ZVPortSocket* portViewForPortRef(const ostrel_views::ZMPortRef* ref) override;
    void deselectAllPortViews() override { deselectAllPortViewsExcept(nullptr); }
    void viewChangedIntValue(int32_t tag, int32_t value) override;

    // How often the cable layer was asked to redraw (tests read it).
    int32_t cableRedraws() const { return cableRedraws_; }

protected:
    std::unique_ptr<ZCModuleCtlr> makePanelFor(const QString& ctlrClass, const ZCPanelArgs& args) override;
    void layoutDone() override;

private:
    void addModuleFromRoutingMessage(ostrel_base::Event* event);
    void placeLayers();

    ZVModuleRoutingView* routingBgView_ = nullptr;
    ostrel_views::ZVCableView* cableView_ = nullptr;
    ostrel_views::ZVBezierCable* newCable_ = nullptr;
    std::array<ostrel_views::ZVButton*, 4> filters_{};
    QWidget* filterBar_ = nullptr;
    std::vector<ZVPortView*> allPortViews_;
    std::unordered_map<ZMPortRefValue, ZVPortView*> portViewsByPortRef_;
    int32_t cableRedraws_ = 0;
};

} // namespace ostrel_oc_ctl
