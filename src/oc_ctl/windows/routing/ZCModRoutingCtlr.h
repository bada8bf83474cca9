// ZCModRoutingCtlr: the routing box of one module: a socket (ZVPortView) per visible port of the
// module, laid out in rows (module boxes) or in narrow columns (the patchbay's boxes), each bound
// to the module's port-reference parameter of that port, so the sockets show the connections the
// module holds. Cable drags go on to the routing background view; the sockets are found again by
// their port reference through the routing controller's index.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/routing/ZVPortView.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_oc_ctl {

class ZCRoutingHost;
class ZVModuleRoutingView;

// The numbers of a box's port layout.
struct ZCPortLayout {
    int32_t portsPerRow = 6;
    float width = 100, height = 19;
    float rowHeight = 30;
    float columnStep = 120;
    float firstX = 20;
    float topMargin = 10;
};

class ZCModRoutingCtlr : public ZCModuleCtlr, public ZVPortViewOwner {
public:
    static constexpr const char* kClassName = "ZCModRoutingCtlr";
    static constexpr const char* kBodyNib = "ModRoutingProto";
    static constexpr uint32_t kPropPortMetas = 1006;
    static constexpr uint32_t kPropPortName = 6005;
    // The module types whose boxes show the patchbay's ports.
    static bool isPatchbayRef(const QString& refStr);
    // The layouts of the routing boxes (built by code), registered on first use; answers the
    // body layout a box asks for, "ModRoutingProto" for none.
    static QString routingBodyNib(const QString& nibFile);

    ZCModRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCModRoutingCtlr() override;
    QString name() const override { return moduleName(); }

    int32_t isResizeable() const override { return 1; }
    bool isRoutingBox() const override { return true; }
    virtual float topMarginForPortViews() const { return 10.0f; }
    void setIsPatchbay(bool patchbay) { isPatchbay_ = patchbay; }
    bool isPatchbay() const { return isPatchbay_; }
    void setRoutingBgView(ZVModuleRoutingView* view) { routingBgView_ = view; }
    ZVModuleRoutingView* routingBgView() const { return routingBgView_; }
    void setRoutingHost(ZCRoutingHost* host) { host_ = host; }

    // ---- the sockets ----
    // Removes every socket and makes them anew from the definitions (a list of PortMeta).
    virtual void createPortViews(ostrel_base::ArrayList* portMetas);
    const std::vector<ZVPortView*>& boxPortViews() const { return allPortViews_; }
    ZVPortView* ownPortViewForRef(const ZMPortRefValue& ref) const;
    ZCPortLayout portLayout() const;
    static int32_t calcNumPortRowsForIn(int32_t inputs, int32_t outputs);
    static int32_t calcNumPbayPortRows(ostrel_base::ArrayList* portMetas, int32_t portsPerRow);
    // Whole sockets across a patchbay box of that width, at least one.
    static int32_t pbayPortsPerRow(float bodyWidth);
    void updatePortName(const QString& name, const ZMPortRefValue& ref);
    // The box's name, and every socket's long name "<module> : <port>".
    void setModuleNameAndPorts(const QString& name);
    // The module panel's set-up, then the sockets go into the routing controller's index.
    void setupBindings() override;
    // The sockets of a module box follow the box's width: six a row always fit, 120 points apart
    // in a wide box, closer (and narrower once the gaps are gone) in a narrower one.
    void fitSocketsToWidth();
    // The module goes: the sockets of other boxes forget their cables to this one.
    void prepareForRoutingDelete();
    void deselectAllPortViews() override;

    // ---- ZVPortViewOwner ----
    void startCableDragAt(QPointF windowPoint, ZVPortView* portView) override;
    void continueCableDragAt(QPointF windowPoint) override;
    void endCableDragAt(QPointF windowPoint) override;
    void redrawForPortDrag(ZVPortView* portView) override;
    ZVPortView* portViewForRef(const ostrel_views::ZMPortRef* ref) override;
    void portViewWasSelected(ZVPortView* portView, bool selected) override;
    void refreshPortRefs(ZVPortView* portView, const ZMPortRefValue* asked) override;
    // The end of the module's answer to a socket's request (2008): a connection the socket sent
    // that the module does not hold was refused, and the user is told so in words.
    void portRefsListed(uint32_t paramId, uint32_t count, const ostrel_base::ParamValue& asked);
    // The words of the last refusal this box told, empty before any.
    const QString& lastRefusal() const { return lastRefusal_; }
    float headerCenterY() const override;

    void handleEvent(ostrel_base::Event* event) override;

protected:
    // Stack boxes lay their sockets out their own way.
    virtual void placePortViews(ostrel_base::ArrayList* portMetas);
    ZVPortView* addPortView(ostrel_model::PortMeta* meta, const QRectF& frame);

private:
    void renamePortFromEvent(ostrel_base::Object* arg, ostrel_base::Object* value);

    ZVModuleRoutingView* routingBgView_ = nullptr;
    ZCRoutingHost* host_ = nullptr;
    std::unordered_map<ZMPortRefValue, ZVPortView*> portViewsByPortRef_;
    std::vector<ZVPortView*> allPortViews_;
    // The column each socket of a module box was placed in (-1: the definition's own x), so a
    // box of another width spreads them again.
    std::vector<std::pair<ZVPortView*, int32_t>> socketColumns_;
    QPointer<QObject> widthWatcher_;
    float placedWidth_ = 0;
    bool isPatchbay_ = false;
    QString lastRefusal_;
};

} // namespace ostrel_oc_ctl
