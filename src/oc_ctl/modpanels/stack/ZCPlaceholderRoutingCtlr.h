// ZCPlaceholderRoutingCtlr: a placeholder module's box in the routing view. Like the panel it
// shows the placeholder's name and a close button and fills the height the routing column leaves
// free, but it has no sockets, and it takes a narrower set of modules: the note sequencers, the
// hosted plug-in instruments and the hosted plug-in effects.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"

namespace ostrel_views {
class ZVButton;
class ZVLabel;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPlaceholderRoutingCtlr : public ZCModRoutingCtlr {
public:
    static constexpr const char* kClassName = "ZCPlaceholderRoutingCtlr";
    static constexpr const char* kBodyNib = "PlaceholderRoutingProto";
    static constexpr uint32_t kPropPlaceholderType = 1020;
    static constexpr int32_t kTagClose = -50;
    static constexpr float kBaseHeight = 100.0f;

    ZCPlaceholderRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);

    // Type 1 takes the mono and poly note sequencers, 2 any hosted instrument, 3 any hosted
    // effect or music effect; nothing before the type is known (0) or for any other type.
    static bool routingBoxAccepts(int32_t type, const QString& refStr);
    bool isPlaceholderFor(const QString& refStr) override { return routingBoxAccepts(placeholderType_, refStr); }
    int32_t placeholderType() const { return placeholderType_; }

    // No sockets: the placeholder has no ports.
    void createPortViews(ostrel_base::ArrayList* /*portMetas*/) override {}
    int32_t isResizeable() const override { return 1; }
    bool isCollapseable() const override { return false; }
    float totalVisibleHeight() const override { return kBaseHeight; }
    void resizeBy(float delta) override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;

    ostrel_views::ZVLabel* labelView() const { return labelView_; }
    ostrel_views::ZVButton* closeBtn() const { return closeBtn_; }

private:
    ostrel_views::ZVLabel* labelView_ = nullptr;
    ostrel_views::ZVButton* closeBtn_ = nullptr;
    int32_t placeholderType_ = 0;
};

} // namespace ostrel_oc_ctl
