// ZCTransportCtlr: the transport bar at the top of a project window. It shows and drives the
// project's master clock (run and stop, reset, bar and beat, tempo, groove amount, the transport
// loop, master record, external sync, panic) through bindings on the clock module, and shows the
// engine's rendering load, the real-time-automation state and a message line. The view switch
// beside them chooses the window's rack, timeline or mixer.
//
// Until the session names its master clock (property 3101) the bar has no bindings and its
// widgets are inert; a clock named again rebuilds them on the new clock.
//
// Threads: main thread only (widgets and the interface domain's cycle both run there).
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel_views {
class ZVBevel;
class ZVBlock;
class ZVGradient;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCSessionCtlr;

class ZCTransportCtlr : public ZCBindingCtlr {
public:
    static constexpr uint32_t kPropMasterClock = 3101;
    static constexpr uint32_t kPropCpuLoad = 6018;
    static constexpr uint32_t kPropRtaState = 3304;
    static constexpr uint32_t kPropRtaReportChanged = 3305;
    static constexpr uint32_t kPropLoopOn = 3109;
    static constexpr uint32_t kPropLoopStart = 3110;
    static constexpr uint32_t kPropLoopEnd = 3111;
    static constexpr uint32_t kParamRunState = 150;
    static constexpr uint32_t kParamRecord = 707;
    static constexpr uint32_t kParamCurrBar = 2;
    static constexpr uint32_t kParamCurrBeat = 1;
    static constexpr uint32_t kParamTempo = 245;
    static constexpr uint32_t kParamGrooveAmount = 572;
    static constexpr uint32_t kParamSyncEnable = 423;
    static constexpr uint32_t kParamExtSyncStatus = 422;
    static constexpr uint32_t kParamRtaRecord = 701;
    static constexpr uint32_t kParamRtaDisplay = 703;
    static constexpr uint32_t kClockStart = 7001;
    static constexpr uint32_t kClockStop = 7002;
    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kClockPanic = 7007;
    static constexpr uint32_t kLocateToBar = 7100;

    ZCTransportCtlr(const QString& sessionName, const ostrel_base::EntityId& sessionEid, ZCController* parent);
    ~ZCTransportCtlr() override;

    QString name() const override { return QStringLiteral("ZCTransportCtlr"); }
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid() override;

    // The session became known (or another one): the bar's entity moves into its scope and it
    // listens for the session's master clock.
    void setSessionEid(const ostrel_base::EntityId& sessionEid);
    const ostrel_base::EntityId& sessionEid() const { return sessionEid_; }
    const ostrel_base::EntityId& clockEid() const { return clockEid_; }

    // ---- events ----
    void handleEvent(ostrel_base::Event* event) override;
    void createBindings();
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    using ZCBindingCtlr::viewChangedIntValue;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t modFlags) override;
    // Playing, stopping, arming and the other transport controls leave the edited mark alone;
    // the bar's settings that the project keeps (tempo, groove, loop, sync) set it.
    void setDocEdited(bool edited) override;
    // Whether a change of the view with `tag` only moves the transport or a display: run
    // state, record arming, the RTA count, reset and panic.
    bool isTransportOnlyTag(int32_t tag) const;

    // ---- transport operations ----
    // Start or stop, the switch flipped at once; nothing while an external clock leads.
    void toggleTransport();
    void resetTransport();
    void locateToBar(float bar);
    void panic();

    // ---- state ----
    int32_t running() const;
    int32_t mainRecEnabled() const;
    float tempo() const;
    int32_t externalSyncStatus() const { return externalSyncStatus_; }
    int32_t rtaState() const { return int32_t(rtaState_); }
    ostrel_views::ZVBox* transportView() const { return transportView_; }
    ostrel_views::ZVMultiButton* navigateBtn() const { return navigateMBtn_; }
    ZCSessionCtlr* parentSessionCtlr() const;
    QWidget* view() const;
    // The widget of a layout role ("transMBtn", "cpuLabel" ...), for the window and tests.
    QWidget* widget(const QString& role) const;

    void setMessage(const QString& text);
    void setRtaParamCount(uint32_t count);
    // Whether the mixer's main or alternate mix, or any stack, is armed for recording.
    void updateBusRecEnableStatus();
    bool anythingRecEnabled() const { return anythingRecEnabled_; }
    void setRewireMode(bool rewire);
    void editViewItem(ostrel_views::ZVView* view) override;
    void registerUndoableCommand(ostrel_base::Command* /*command*/, ZCController* /*controller*/) override {}

    // The CPU label's text and colour for a load fraction (shared with the tests' table).
    static QString cpuLabelText(float load);
    static QColor cpuLabelColor(float load);
    // The RTA button's text and colour for a state and a track count.
    static QString rtaButtonText(uint32_t state, uint32_t count);
    static QColor rtaButtonColor(uint32_t state);

private:
    void loadLayout();
    void styleViews();
    void setTooltips();
    void takeMasterClock(ostrel_base::Object* value);
    void updateCpuLabel(ostrel_base::Object* value);
    void takeRtaState(ostrel_base::Event* event);
    void updateRtaCountBtn();
    void applyExtSyncStatus(int32_t status);
    void styleLoopButton();
    void subscribeEngine(bool on);
    // Runs one of the binding controller's widget changes; one of the transport's own
    // controls changes it without marking the project edited.
    template <class F>
    void transportChange(int32_t tag, F&& change);

    ostrel_base::EntityId sessionEid_{};
    ostrel_base::EntityId clockEid_{};
    // Set while a transport-only control's change is sent.
    bool transportOnlyChange_ = false;
    std::unique_ptr<ZCLayout> layout_;
    ostrel_views::ZVBox* transportView_ = nullptr;
    ostrel_views::ZVBlock* bgBlock_ = nullptr;
    ostrel_views::ZVBlock* centerBlock_ = nullptr;
    ostrel_views::ZVGradient* topGradient_ = nullptr;
    ostrel_views::ZVBevel* bottomBevel_ = nullptr;
    ostrel_views::ZVMultiButton* transMBtn_ = nullptr;
    ostrel_views::ZVButton* resetBtn_ = nullptr;
    ostrel_views::ZVButton* recBtn_ = nullptr;
    ostrel_views::ZVButton* rtaCountBtn_ = nullptr;
    ostrel_views::ZVButton* extSyncBtn_ = nullptr;
    ostrel_views::ZVButton* panicBtn_ = nullptr;
    ostrel_views::ZVButton* transLoopStateBtn_ = nullptr;
    ostrel_views::ZVNumberBox* barValueNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* beatValueNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* bpmNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* grooveAmtNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* transLoopStartNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* transLoopEndNumBox_ = nullptr;
    ostrel_views::ZVLabel* beatBarLabel_ = nullptr;
    ostrel_views::ZVLabel* bpmLabel_ = nullptr;
    ostrel_views::ZVLabel* grooveAmtLabel_ = nullptr;
    ostrel_views::ZVLabel* messageLabel_ = nullptr;
    ostrel_views::ZVLabel* extSyncLabel_ = nullptr;
    ostrel_views::ZVLabel* rewireLabel_ = nullptr;
    ostrel_views::ZVLabel* cpuLabel_ = nullptr;
    ostrel_views::ZVLabel* transLoopStateLbl_ = nullptr;
    ostrel_views::ZVLabel* transLoopEndLbl_ = nullptr;
    ostrel_views::ZVMultiButton* navigateMBtn_ = nullptr;
    int32_t navigateTag_ = 0;
    uint32_t rtaState_ = 0;
    uint32_t rtaParamCount_ = 0;
    int32_t externalSyncStatus_ = 0;
    bool anythingRecEnabled_ = false;
    bool engineSubscribed_ = false;
};

} // namespace ostrel_oc_ctl
