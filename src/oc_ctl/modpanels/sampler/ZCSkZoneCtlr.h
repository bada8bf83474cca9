// ZCSkZoneCtlr: the zone side of one sample-kit part. It is the synth zone panel in the kit's
// layout ("ZarizaZezZonePanelsProto") with a sixth page ("Tune"), a part menu ("Delete Part") and
// a button that collapses the part's row. Its controls live in two host boxes, the tab box and
// the control box, which the kit panel puts into the part's buffer panel, so the zone has no
// column of its own. Part i always plays buffer i: its buffer index is its zone index, and its
// colour goes to both the zone (1074) and the buffer (1075).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"

#include <QColor>

namespace ostrel_views {
class ZVBox;
class ZVButton;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

// What a kit part asks of the kit panel.
class ZCSkZoneDelegate {
public:
    virtual ~ZCSkZoneDelegate() = default;
    virtual void deletePartAtIndex(int32_t part) = 0;
    virtual void setBufferAtIndexMinimized(int32_t part, bool minimized) = 0;
    virtual int32_t numZones() const = 0;
    // The part's colour was chosen: its row (the buffer panel) shows it too.
    virtual void partColorChosen(int32_t /*part*/, const QColor& /*color*/) {}
};

class ZCSkZoneCtlr : public ZCZoneSynthCtlr {
public:
    static constexpr int32_t kTagActionMenu = -501;
    static constexpr int32_t kTagMinimize = -502;
    static constexpr int32_t kActionDeletePart = 0;
    static constexpr uint32_t kPropBufferColor = 1075;
    static constexpr int32_t kNumKitPages = 6;

    ZCSkZoneCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                 const QString& refStr, uint32_t zoneIndex);
    ~ZCSkZoneCtlr() override;

    void setDelegate(ZCSkZoneDelegate* delegate) { skDelegate_ = delegate; }

    // ---- hooks ----
    void loadPrimaryNib() override;
    void setupTabs() override;
    void layoutBevels() override;
    void showSynthTab(int32_t tab) override;
    ostrel_views::ZVBox* page(int32_t tab) const override;
    void updateLayoutForBoundsMode(int32_t mode) override;
    void showCtlsForNonLoopModes() override;
    void hideCtlsForLooperMode() override {}
    void removeFromSuperviews() override;
    int32_t bufferIndex() const override { return int32_t(zoneIndex_); }
    void setZoneColorFromBuffer(int32_t /*buffer*/) override {}
    void setZoneColorProperty(const QColor& color) override;

    // ---- the part ----
    ostrel_views::ZVBox* zoneTabsBox() const { return zoneTabsBox_; }
    ostrel_views::ZVBox* zoneCtlsBox() const { return zoneCtlsBox_; }
    ostrel_views::ZVMenuButton* skActionMenu() const { return skActionMenu_; }
    ostrel_views::ZVButton* minimizeButton() const { return minimizeBtn_; }
    bool isMinimized() const;
    // Sets the collapse button (0 collapsed, 1 expanded) without a report.
    void skSetMinimized(bool minimized);

    void viewChangedIntValue(int32_t tag, int32_t value) override;

private:
    ostrel_views::ZVBox* zoneTabsBox_ = nullptr;
    ostrel_views::ZVBox* zoneCtlsBox_ = nullptr;
    ostrel_views::ZVMenuButton* skActionMenu_ = nullptr;
    ostrel_views::ZVButton* minimizeBtn_ = nullptr;
    ZCSkZoneDelegate* skDelegate_ = nullptr;
};

} // namespace ostrel_oc_ctl
