// ZCSyncSetupCtlr: the panel where the session's master clock is told how to follow or lead
// other gear (layout "SyncSetupProto"): the sync input (MIDI clock or time code, and its MIDI
// source), two sync outputs (mode and destination) and the time-code frame format. Its widgets
// are bound to the clock's parameters, so each change goes to the clock at once; Save and Cancel
// only hide the panel. It is inert until the session names its clock (3101), and does not block
// the rest of the window. Every showing reads the nine values from the clock again.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <memory>

namespace ostrel_views {
class ZVBlock;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCSyncSetupCtlr : public ZCBindingCtlr {
public:
    static constexpr const char* kLayoutName = "SyncSetupProto";
    static constexpr uint32_t kPropMasterClock = 3101;
    static constexpr uint32_t kParamSyncModeIn = 10;
    static constexpr uint32_t kParamSyncModeOut1 = 373;
    static constexpr uint32_t kParamSyncModeOut2 = 374;
    static constexpr uint32_t kParamSmpteFormat = 372;
    static constexpr uint32_t kParamMidiSyncIn = 191;
    static constexpr uint32_t kParamMidiSyncOut1 = 188;
    static constexpr uint32_t kParamMidiSyncOut2 = 345;
    static constexpr uint32_t kParamMidiSyncOut3 = 346;
    static constexpr uint32_t kParamMidiSyncOut4 = 760;

    ZCSyncSetupCtlr(const QString& sessionName, const ostrel_base::EntityId& sessionEid, ZCController* parent);
    ~ZCSyncSetupCtlr() override;

    QString name() const override { return QStringLiteral("ZCSyncSetupCtlr"); }
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid() override;

    void handleEvent(ostrel_base::Event* event) override;
    void createBindings();
    void updateSettingsFromMasterClock();
    // Reads the values again and brings the panel to the front; it does not block.
    void runModal();
    void saveAction();
    void cancelAction();
    int32_t result() const { return result_; }
    const ostrel_base::EntityId& clockEid() const { return clockEid_; }

    // A copy of a port menu without the items whose title holds "MIDI Bus".
    static std::shared_ptr<ostrel_views::ZVMenu> withoutMidiBuses(const ostrel_views::ZVMenu* menu);

    QWidget* window() const;
    ostrel_views::ZVMultiButton* syncInModeButton() const { return inMode_; }
    ostrel_views::ZVMenuButton* syncInMenu() const { return inMenu_; }
    ostrel_views::ZVMenuButton* syncOutMenu(int i) const { return outMenus_[i]; }
    ostrel_views::ZVMenuButton* smpteMenu() const { return smpteMenu_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    ostrel_base::EntityId sessionEid_{};
    ostrel_base::EntityId clockEid_{};
    ostrel_views::ZVLabel* labels_[3] = {};
    ostrel_views::ZVBlock* blocks_[3] = {};
    ostrel_views::ZVMultiButton* inMode_ = nullptr;
    ostrel_views::ZVMultiButton* outModes_[2] = {};
    ostrel_views::ZVMenuButton* inMenu_ = nullptr;
    ostrel_views::ZVMenuButton* outMenus_[4] = {};
    ostrel_views::ZVMenuButton* smpteMenu_ = nullptr;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
