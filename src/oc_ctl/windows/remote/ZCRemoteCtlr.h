// ZCRemoteCtlr: the small floating status window of a knob surface: the stack, module, page and
// section the surface works on, and the names and values of the eight parameters of that page.
// It follows the remote manager the engine names in property 6021 (asked once, then every
// announcement), and draws from the RemoteStatus records that manager publishes as its property
// 8005. Until a manager is known it shows its placeholders.
//
// The application controller makes it on first use and shows or hides it.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <memory>
#include <optional>
#include <vector>

namespace ostrel_views {
class ZVBox;
class ZVLabel;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCLayout;
class ZCLayoutPanel;
class ZCModuleCtlr;

class ZCRemoteCtlr : public ZCController {
public:
    static constexpr const char* kLayoutName = "RemoteProto";
    static constexpr uint32_t kPropStatusRemoteManager = 6021;
    static constexpr uint32_t kPropRemoteStatus = 8005;
    static constexpr int32_t kNumParams = 8;
    static constexpr uint32_t kParamFlagOneBased = 0x100;

    explicit ZCRemoteCtlr(ZCMainCtlr* mainCtlr);
    ~ZCRemoteCtlr() override;
    QString name() const override { return QStringLiteral("ZCRemoteCtlr"); }

    void layoutParamLabels();
    void setupParamNameLabel(ostrel_views::ZVLabel* label);
    void setupParamValueLabel(ostrel_views::ZVLabel* label);
    void toggleHUD();
    void showHUD();
    void hideHUD();
    bool hudVisible() const { return hudVisible_; }

    void handleEvent(ostrel_base::Event* event) override;
    // Follows the manager of the reference (an EntityRef; anything else is ignored).
    void setupForRemoteManager(ostrel_base::Object* entityRef);
    // Shows the record (a RemoteStatus; anything else changes nothing).
    void updateFromRemoteStatus(ostrel_base::Object* status);

    // ---- what the window shows (tests) ----
    ZCLayoutPanel* hudPanel() const { return hudPanel_; }
    ostrel_views::ZVBox* boxView() const { return boxView_; }
    const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& remoteMgrEid() const { return remoteMgrEid_; }
    int32_t numParams() const { return numParams_; }
    ostrel_views::ZVLabel* paramNameLabel(int32_t i) const;
    ostrel_views::ZVLabel* paramValueLabel(int32_t i) const;
    ostrel_views::ZVLabel* groupLbl() const { return groupLbl_; }
    ostrel_views::ZVLabel* moduleLbl() const { return moduleLbl_; }
    ostrel_views::ZVLabel* pageLbl() const { return pageLbl_; }
    ostrel_views::ZVLabel* sectionLbl() const { return sectionLbl_; }
    ostrel_views::ZVLabel* currSectionLbl() const { return currSectionLbl_; }

protected:
    // The stack window of a group number: the main controller's.
    virtual ZCGroupCtlr* groupCtlrForGroup(int32_t groupNum);

private:
    void setupCaption(ostrel_views::ZVLabel* label, const QString& text, int32_t justification);
    ZCModuleCtlr* moduleCtlrFor(ZCGroupCtlr* group, uint32_t moduleNum) const;
    void stopFollowing();

    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* hudPanel_ = nullptr;
    ostrel_views::ZVBox* boxView_ = nullptr;
    bool hudVisible_ = false;
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> remoteMgrEid_;
    int32_t numParams_ = kNumParams;
    std::vector<ostrel_views::ZVLabel*> paramNames_;
    std::vector<ostrel_views::ZVLabel*> paramValues_;
    ostrel_views::ZVLabel* currGroupLbl_ = nullptr;
    ostrel_views::ZVLabel* groupLbl_ = nullptr;
    ostrel_views::ZVLabel* currModuleLbl_ = nullptr;
    ostrel_views::ZVLabel* moduleLbl_ = nullptr;
    ostrel_views::ZVLabel* currPageLbl_ = nullptr;
    ostrel_views::ZVLabel* pageLbl_ = nullptr;
    ostrel_views::ZVLabel* currSectionLbl_ = nullptr;
    ostrel_views::ZVLabel* sectionLbl_ = nullptr;
};

} // namespace ostrel_oc_ctl
