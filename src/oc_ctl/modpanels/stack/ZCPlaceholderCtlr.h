// ZCPlaceholderCtlr: the panel of a placeholder module, which keeps a slot of a stack free for
// one kind of module (sequencers, instruments or effects; module property 1020). It shows the
// placeholder's name and a close button that deletes the placeholder, stretches to the height
// its stack leaves free, and tells the stack whether a module type being dragged in may take
// its slot.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_views {
class ZVButton;
class ZVLabel;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPlaceholderCtlr : public ZCModuleCtlr {
public:
    static constexpr const char* kBodyNib = "PlaceholderProto";
    static constexpr uint32_t kPropPlaceholderType = 1020;
    static constexpr int32_t kTagClose = -50;
    static constexpr float kBaseHeight = 100.0f;

    ZCPlaceholderCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCPlaceholderCtlr() override;

    // Whether a module of that type identifier may take this slot: type 1 takes the note
    // sequencers, 2 the instruments, 3 the effects (listed identifiers match whole, plug-in
    // kinds anywhere in the identifier); nothing before the type is known (0) or for any other.
    bool isPlaceholderFor(const QString& refStr) override;
    static bool placeholderTypeAccepts(int32_t type, const QString& refStr);
    int32_t placeholderType() const { return placeholderType_; }

    int32_t isResizeable() const override { return 1; }
    // Without a header there would be nothing left to expand it again.
    bool isCollapseable() const override { return false; }
    float totalVisibleHeight() const override { return kBaseHeight; }
    void resizeBy(float delta) override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    using ZCModuleCtlr::animate;
    void animate(int32_t /*phase*/) override {}
    void close() override {}

    ostrel_views::ZVLabel* labelView() const { return labelView_; }
    ostrel_views::ZVButton* closeBtn() const { return closeBtn_; }

private:
    ostrel_views::ZVLabel* labelView_ = nullptr;
    ostrel_views::ZVButton* closeBtn_ = nullptr;
    int32_t placeholderType_ = 0;
};

} // namespace ostrel_oc_ctl
