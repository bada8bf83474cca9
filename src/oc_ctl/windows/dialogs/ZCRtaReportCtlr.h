// ZCRtaReportCtlr: the RTA report window of a session (layout "RtaReportProto"): the recorded
// parameter tracks one row each (ZVRtaReportItem), the recording state in the status label, a
// warning when the engine holds as many tracks as it can, and the two RTA settings (quantize
// mode, automatic record length), stored as preferences and sent to the dispatcher as 7020. A
// row's play/stop and delete go to its module (7019, 7018), then a new report is asked for.
// The window does not block; the rack owns it and passes the engine's answers on.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCController.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;

namespace ostrel_base {
class ArrayList;
}
namespace ostrel_views {
class ZVListView;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCRackCtlr;
class ZVRtaReportItem;

class ZCRtaReportCtlr : public ZCController {
public:
    static constexpr const char* kLayoutName = "RtaReportProto";
    static constexpr int32_t kTagQuantize = -1;
    static constexpr int32_t kTagRecordLength = -3;
    static constexpr uint32_t kRtaSetting = 7020;
    static constexpr uint32_t kRtaDeleteTrack = 7018;
    static constexpr uint32_t kRtaTogglePlayback = 7019;
    static constexpr int32_t kArgQuantize = 704;
    static constexpr int32_t kArgRecordLength = 706;
    static constexpr float kRowHeight = 32.0f;

    // One record of a report: a parameter track.
    struct Track {
        QString stackName;
        QString moduleName;
        QString presetName;
        ostrel_base::EntityId module{};
        int32_t paramId = 0;
        int32_t paramIndex = -1;
        QString paramName;
        float recordedBeats = 0.0f;
        int32_t numEvents = 0;
        int32_t playbackState = 0;
    };

    ZCRtaReportCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* parentRack);
    ~ZCRtaReportCtlr() override;

    QString name() const override { return QStringLiteral("ZCRtaReportCtlr"); }
    ZCRackCtlr* parentRackCtlr() const { return rack_; }

    void updateUiFromPrefs();
    // Centred the first time it shows; a fresh report is asked for every time.
    void showWindow();
    void hideWindow();
    void toggleWindow();
    bool visible() const { return visible_; }

    void setRtaState(uint32_t state, int32_t beatCount);
    uint32_t rtaState() const { return rtaState_; }
    int32_t beatCount() const { return beatCount_; }
    // Takes the records that are lists of the ten values of a track; others are left out.
    void updateRtaReportData(ostrel_base::ArrayList* report);
    const std::vector<Track>& tracks() const { return tracks_; }
    void updateRtaMaxTracksWarning(int32_t flag);
    void updateRtaStateLabel();

    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIntValueListItem(int32_t tag, int32_t value, ostrel_views::ZVView* item) override;
    void deleteRtaParamTrackForItem(ZVRtaReportItem* item);
    void toggleRtaPlaybackForItem(ZVRtaReportItem* item);

    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;

    // The parameter column's text: the name, with " [index]" for an index of 0 or more.
    static QString paramText(const QString& name, int32_t index);

    QWidget* window() const;
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* maxTracksWarning() const { return warning_; }
    ostrel_views::ZVMenuButton* quantizeMenu() const { return quantize_; }
    ostrel_views::ZVNumberBox* recordLengthBox() const { return recordLength_; }
    ostrel_views::ZVListView* reportList() const { return list_; }

private:
    void sendTrackCommand(uint32_t type, ZVRtaReportItem* item);

    ZCRackCtlr* rack_ = nullptr;
    std::unique_ptr<ZCLayout> layout_;
    QLabel* statusLabel_ = nullptr;
    QLabel* warning_ = nullptr;
    ostrel_views::ZVMenuButton* quantize_ = nullptr;
    ostrel_views::ZVNumberBox* recordLength_ = nullptr;
    ostrel_views::ZVListView* list_ = nullptr;
    std::vector<Track> tracks_;
    uint32_t rtaState_ = 0;
    int32_t beatCount_ = -1;
    bool visible_ = false;
    bool everShown_ = false;
};

} // namespace ostrel_oc_ctl
