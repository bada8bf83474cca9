// ZCTracksCtlr: the timeline page of a session window: a tool strip (zoom, arrangement on/off),
// the ruler across the top, a column of track headers and a scrolling body with one timeline
// row per stack. It holds the rows in rack order, keeps the zoom and the clock's beat, moves the
// wiper and the ruler's thumb each tick, fans clip selection and edits out to every row (a move
// is all or nothing across rows), and locates the session's clock from the ruler.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineRuler.h"
#include "oc_ctl/editors/timeline/ZVTracksBgView.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ostrel_base {
class Object;
class ParamValueArray;
} // namespace ostrel_base

namespace ostrel_views {
class ZVButton;
class ZVLabel;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCClipEditHistory;
class ZCGroupCtlr;
class ZCGroupTrackCtlr;
class ZCSessionCtlr;

class ZCTracksCtlr : public ZCBindingCtlr, public ZVTimelineDelegate {
public:
    static constexpr int32_t kNumZoomLevels = 14;
    static constexpr int32_t kMaxZoomLevel = 13;
    static constexpr int32_t kLengthInBeats = 4000;
    static constexpr float kTrackHeight = 40;
    static constexpr float kRulerHeight = 30;
    static constexpr int32_t kTagZoomIn = -101;
    static constexpr int32_t kTagZoomOut = -102;
    static constexpr int32_t kTagWiper = -103;
    static constexpr int32_t kTagArrangement = -104;
    static constexpr uint32_t kPropEnableArrangement = 3301;
    static constexpr uint32_t kPropMasterClock = 3101;
    static constexpr uint32_t kClockParamBeat = 3;
    static constexpr uint32_t kEventLocateToBeat = 7101;
    // How long a locate waits for the clock's confirmation before position reports count again.
    static constexpr int64_t kLocateTimeoutMs = 1000;

    explicit ZCTracksCtlr(ZCSessionCtlr* session);
    ~ZCTracksCtlr() override;
    QString name() const override { return QStringLiteral("Tracks"); }

    // Pixels per beat at a zoom level: level 0 is the closest; a level past the table draws at 12.
    static float pixelsPerBeatForZoomLevel(int32_t level);

    QWidget* boxView() const { return box_; }
    ZCSessionCtlr* parentSessionCtlr() const { return session_; }
    void setSessionEid(const ostrel_base::EntityId& sessionEid);
    void close() override;

    // ---- rows ----
    void createTrackForGroup(ZCGroupCtlr* group, int32_t index);
    void moveGroupAt(int32_t from, int32_t to);
    void deleteGroupCtlr(int32_t groupId);
    ZCGroupTrackCtlr* groupTrackCtlrForGroup(int32_t groupId) const;
    const std::vector<ZCGroupTrackCtlr*>& tracks() const { return tracks_; }
    // A row's controller is going (its stack went): it leaves the list.
    void trackGone(ZCGroupTrackCtlr* track);
    void layoutTracks();
    void updateLayout() { layoutTracks(); }
    void scrollToTop();
    void enableAllTracks();
    void disableAllTracks();
    void handleAudioLevelChanges(const std::vector<float>& triples);
    // The session's output level records (group id, channel, level): each header's meter.
    void handleAudioLevelChanges(ostrel_base::ParamValueArray* values);

    // ---- zoom ----
    int32_t timelineZoomLevel() const { return zoomLevel_; }
    float pixelsPerBeat() const { return pixelsPerBeatForZoomLevel(zoomLevel_); }
    float currTrackWidth() const { return pixelsPerBeat() * float(kLengthInBeats); }
    void increaseTimelineZoom();
    void decreaseTimelineZoom();
    void setTimelineZoomLevel(int32_t level);

    // ---- clock ----
    double currBeat() const override { return currBeat_; }
    bool locateScheduled() const { return locateScheduled_; }
    std::optional<ostrel_base::EntityId> clockEid() const { return clockEid_; }
    void locateToBeat(float beat);
    void handleClockChangedParams(ostrel_base::Object* payload);
    bool isVisible() const;
    bool mainRecEnabled() const;
    using ZCBindingCtlr::animate;
    void animate() override;
    void autoscrollTracks(float x) override;
    void visibleBodyRange(float* x, float* width) const override;

    // ---- arrangement ----
    bool enableArrangement() const override { return enableArrangement_; }
    void setEnableArrangement(bool enable);

    // ---- views ----
    ZVTimelineRuler* ruler() const { return ruler_; }
    ZVTracksBgView* bodyBackground() const { return bodyBg_; }
    ZVTracksBgView* headerBackground() const { return headerBg_; }
    ZVTracksScrollView* bodyScrollView() const { return bodyScroll_; }
    ZVTracksScrollView* headerScrollView() const { return headerScroll_; }
    ZVTracksScrollView* rulerScrollView() const { return rulerScroll_; }
    void makeFirstResponder();

    // ---- fan-out to every row ----
    void clearSelectionsExcept(ZVTimeline* timeline) override;
    void ctlrDeleteSelectedClips() override;
    void ctlrCloneSelectedClips() override;
    void ctlrInsertClonedClips() override;
    void ctlrMoveSelectedClipsBy(double beats, int32_t dragMode) override;
    void ctlrBeginSelectionByDragAt(double beat, ZVTimeline* exclude) override;
    void ctlrContinueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal,
                                       ZVTimeline* exclude) override;
    void ctlrEndSelectionByDrag() override;
    void rulerThumbReleased(int32_t tag, float beat, uint32_t modFlags) override;
    void ctlrEndClipDrag() override;
    // The undo steps of the page's clip edits (their undo and redo come back as 1043 and 1044).
    ZCClipEditHistory* clipHistory() const { return clipHistory_.get(); }
    // One described entry addressed to the page in the project's history; its number, or 0.
    int64_t registerClipEditStep(const QString& description);

    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;

private:
    // Whether the page's views are still there (they go with the session window).
    bool hasPage() const;
    void buildPage();
    void synchronizeScrolling();
    void handleProperty(ostrel_base::Event* event);

    ZCSessionCtlr* session_;
    ostrel_base::EntityId sessionEid_;
    std::optional<ostrel_base::EntityId> clockEid_;
    QPointer<QWidget> box_;
    ostrel_views::ZVLabel* zoomLabel_ = nullptr;
    ostrel_views::ZVButton* zoomInBtn_ = nullptr;
    ostrel_views::ZVButton* zoomOutBtn_ = nullptr;
    ostrel_views::ZVLabel* arrangeLabel_ = nullptr;
    ostrel_views::ZVButton* arrangeBtn_ = nullptr;
    QPointer<ZVTracksScrollView> headerScroll_;
    QPointer<ZVTracksScrollView> bodyScroll_;
    QPointer<ZVTracksScrollView> rulerScroll_;
    // The page's views go with the session window, which may close before the controller.
    QPointer<ZVTracksBgView> headerBg_;
    QPointer<ZVTracksBgView> bodyBg_;
    QPointer<ZVTimelineRuler> ruler_;
    std::vector<ZCGroupTrackCtlr*> tracks_;
    double currBeat_ = 0;
    bool locateScheduled_ = false;
    QElapsedTimer locateSentAt_;
    int32_t zoomLevel_ = 1;
    bool enableArrangement_ = true;
    bool subscribed_ = false;
    std::unique_ptr<ZCClipEditHistory> clipHistory_;
};

} // namespace ostrel_oc_ctl
