// ZCMixerCtlr: the mixer page of a session window: the master section (the audio engine's main
// and alternate mixes: output port, mute, record enable, volume and level meter, bound to the
// engine's entity) and a horizontally scrolling row of channel strips, one per stack in rack
// order. Strips are reordered by dragging their names; the row changes only when the session
// reports the move (1116), and loses a strip when the session reports the stack deleted (1104).
//
// Levels reach it through the session window (the stacks' 3104 and 3105 records) and, for the
// master meters, through its own subscription to 6111, held only while the page is shown: the
// engine's bus meters stand idle while nobody subscribes.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/mixer/ZVMixChannelScrollView.h"
#include "oc_ctl/editors/mixer/ZVMixerChannelsBgView.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QPointer>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QWidget;

namespace ostrel_base {
class Object;
class ParamValueArray;
} // namespace ostrel_base

namespace ostrel_views {
class ZVAudioMeter;
class ZVBlock;
class ZVBox;
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCGroupMixChannelCtlr;
class ZCSessionCtlr;

class ZCMixerCtlr : public ZCBindingCtlr, public ZVMixChannelScrollDelegate {
public:
    static constexpr uint32_t kPropMainVolume = 6105;
    static constexpr uint32_t kPropAltVolume = 6106;
    static constexpr uint32_t kPropMainMute = 6107;
    static constexpr uint32_t kPropAltMute = 6108;
    static constexpr uint32_t kPropMainOut = 6109;
    static constexpr uint32_t kPropAltOut = 6110;
    static constexpr uint32_t kPropMasterLevels = 6111;
    static constexpr uint32_t kPropMainRec = 6112;
    static constexpr uint32_t kPropAltRec = 6113;
    static constexpr uint32_t kGroupDeleted = 1104;
    static constexpr uint32_t kGroupMoved = 1116;
    static constexpr float kMasterWidth = 130;
    static constexpr float kMeterFloor = -80;
    static constexpr float kMeterTop = 6;
    // The pictures' "none" port in the preference store.
    static constexpr int32_t kNoOutputPref = -999;

    explicit ZCMixerCtlr(ZCSessionCtlr* session);
    // A mixer of that main controller; without a session window (tests) nothing is marked edited
    // and recording is never refused.
    ZCMixerCtlr(ZCMainCtlr* mainCtlr, ZCSessionCtlr* session);
    ~ZCMixerCtlr() override;
    ZCMixerCtlr(const ZCMixerCtlr&) = delete;
    ZCMixerCtlr& operator=(const ZCMixerCtlr&) = delete;
    QString name() const override { return QStringLiteral("Mixer"); }

    QWidget* boxView() const { return box_; }
    ZCSessionCtlr* parentSessionCtlr() const { return session_; }
    void setSessionEid(const ostrel_base::EntityId& sessionEid);
    void setRefNum(int64_t refNum) { refNum_ = refNum; }
    int64_t refNum() const { return refNum_; }
    // The page is on show: the master meters are asked for while it is, and only then.
    void setShown(bool shown);
    bool shown() const { return shown_; }

    // ---- the strips ----
    void createMixerChannelForGroup(ZCGroupCtlr* group, int32_t index);
    void deleteGroupCtlr(int32_t groupId);
    ZCGroupMixChannelCtlr* groupMixCtlrForGroup(int32_t groupId);
    // -1 as an unsigned value for a strip not in the row.
    uint32_t indexOfGroupChannelCtlr(const ZCGroupMixChannelCtlr* strip);
    const std::vector<ZCGroupMixChannelCtlr*>& strips() const { return strips_; }
    QByteArray getPasteboardDataForGroupCtlr(const ZCGroupMixChannelCtlr* strip);
    using ZCBindingCtlr::dragTargetRectForPoint;
    QRectF dragTargetRectForPoint(QPointF point, int32_t dragType) override;
    // Sends 1116 for a legal move of a strip of this row; the row follows the session's report.
    bool moveGroupChannelFrom(int32_t from, int32_t to, uint32_t groupId) override;
    void moveGroupAt(int32_t from, int32_t to);
    void layoutMixChannels();

    // ---- levels ----
    // Triples (group id, channel, level); mode 0 the stacks' inputs, 1 their outputs.
    void handleAudioMetering(ostrel_base::ParamValueArray* values, int32_t mode);
    // Triples (output, channel, level): output 0 the main mix, any other the alternate.
    void handleMasterAudioLevelChanges(ostrel_base::Object* values);
    void setMasterMainOutPortRef(ostrel_base::Object* value);
    void setMasterAltOutPortRef(ostrel_base::Object* value);
    // New menus of the device outputs for both master menus, the engine's choices chosen again.
    void refreshMasterOutputMenus();
    int32_t masterMenuRefreshes() const { return masterMenuRefreshes_; }

    bool anyMixerBusRecEnabled() const;
    void updateTransportRecStatus();
    using ZCBindingCtlr::animate;
    void animate() override;
    void close() override;
    void makeFirstResponder();
    QString getParamDescriptionPrefix() const override { return QStringLiteral("Mixer :"); }

    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t modFlags) override;

    // ---- views ----
    ZVMixChannelScrollView* scrollView() const { return scroll_; }
    ZVMixerChannelsBgView* channelsBgView() const { return channelsBg_; }
    ostrel_views::ZVBox* masterBox() const { return masterBox_; }
    ostrel_views::ZVSlider* mainVolumeSlider() const { return mainVolume_; }
    ostrel_views::ZVSlider* altVolumeSlider() const { return altVolume_; }
    ostrel_views::ZVButton* mainMuteBtn() const { return mainMute_; }
    ostrel_views::ZVButton* altMuteBtn() const { return altMute_; }
    ostrel_views::ZVButton* mainRecBtn() const { return mainRec_; }
    ostrel_views::ZVButton* altRecBtn() const { return altRec_; }
    ostrel_views::ZVMenuButton* mainOutMenu() const { return mainOutMenu_; }
    ostrel_views::ZVMenuButton* altOutMenu() const { return altOutMenu_; }
    ostrel_views::ZVAudioMeter* mainOutMeter() const { return mainMeter_; }
    ostrel_views::ZVAudioMeter* altOutMeter() const { return altMeter_; }
    int32_t unknownGroupLogs() const { return int32_t(loggedUnknown_.size()); }
    // How many level arrays of the stacks reached the row.
    int64_t meterArraysTaken() const { return meterArrays_; }

private:
    void buildPage();
    void createBindings();
    void handleProperty(ostrel_base::Event* event);
    void selectMasterOutput(ostrel_views::ZVMenuButton* menu, ostrel_base::Object* value);
    ZCGroupMixChannelCtlr* stripForGroupQuiet(int32_t groupId) const;
    void reindex();

    ZCSessionCtlr* session_;
    ostrel_base::EntityId sessionEid_{};
    int64_t refNum_ = 0;
    QPointer<QWidget> box_;
    QPointer<ZVMixChannelScrollView> scroll_;
    QPointer<ZVMixerChannelsBgView> channelsBg_;
    ostrel_views::ZVBox* masterBox_ = nullptr;
    ostrel_views::ZVLabel* masterMixLbl_ = nullptr;
    ostrel_views::ZVLabel* mainOutLbl_ = nullptr;
    ostrel_views::ZVLabel* altOutLbl_ = nullptr;
    ostrel_views::ZVLabel* mainLbl_ = nullptr;
    ostrel_views::ZVLabel* altLbl_ = nullptr;
    ostrel_views::ZVBlock* menuBlock_ = nullptr;
    ostrel_views::ZVMenuButton* mainOutMenu_ = nullptr;
    ostrel_views::ZVMenuButton* altOutMenu_ = nullptr;
    ostrel_views::ZVButton* mainMute_ = nullptr;
    ostrel_views::ZVButton* altMute_ = nullptr;
    ostrel_views::ZVButton* mainRec_ = nullptr;
    ostrel_views::ZVButton* altRec_ = nullptr;
    ostrel_views::ZVSlider* mainVolume_ = nullptr;
    ostrel_views::ZVSlider* altVolume_ = nullptr;
    ostrel_views::ZVAudioMeter* mainMeter_ = nullptr;
    ostrel_views::ZVAudioMeter* altMeter_ = nullptr;
    std::vector<ZCGroupMixChannelCtlr*> strips_; // owned
    // Strips by group id and their place in the row: a tick's records find their strip at once.
    std::unordered_map<int32_t, ZCGroupMixChannelCtlr*> byGroup_;
    std::unordered_map<const ZCGroupMixChannelCtlr*, uint32_t> indexOf_;
    // Group ids whose records found no strip, told once each.
    std::unordered_set<int32_t> loggedUnknown_;
    int32_t masterMenuRefreshes_ = 0;
    int64_t meterArrays_ = 0;
    bool subscribed_ = false;
    bool shown_ = false;
    bool metersSubscribed_ = false;
    bool bound_ = false;
};

} // namespace ostrel_oc_ctl
