// ZCGroupTrackCtlr: one stack's row of the tracks page: the header (name on the stack colour,
// mute, solo, on/off, volume, arrangement mode, level meter; the bound module is the stack's
// output) and the stack's timeline of preset clips. Edits of clips become track edit commands
// to the stack (6500 insert, 6501 delete, 6502 moved), sent through the group controller, whose
// answers place the clips; while the row records (mode "REC" with the transport recording) the
// stack's preset changes become clips that grow as the clock passes their end.
//
// The group controller owns the row and forwards its preset, mute and property changes here;
// the tracks page (when open) holds it in its list and fans selection and moves out to every row.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_base {
class ArrayList;
class Object;
} // namespace ostrel_base

namespace ostrel_event {
class TrackEditedMessage;
} // namespace ostrel_event

namespace ostrel_views {
class ZVBox;
class ZVButton;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVMeter;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCClipEditHistory;
class ZCGroupCtlr;
class ZCPresetClipDetailCtlr;
class ZCTracksCtlr;

class ZCGroupTrackCtlr : public ZCBindingCtlr, public ZVTimelineDelegate {
public:
    // Arrangement modes (group property 3302).
    enum ArrangeMode : int32_t { kArrangeOff = 0, kArrangeTrack = 1, kArrangePlaylist = 3, kArrangeRecord = 4 };
    static constexpr float kHeaderWidth = 200;
    static constexpr float kTrackHeight = 40;
    static constexpr int32_t kParamMute = 58;
    static constexpr int32_t kParamSolo = 113;
    static constexpr int32_t kParamVolume = 437;
    static constexpr int32_t kPropOnOff = 2010;
    static constexpr int32_t kPropArrangeMode = 3302;
    static constexpr int32_t kPropAllClips = 2009;
    static constexpr int32_t kPropClockTrack = 2008;
    static constexpr int32_t kPropTrackEnabled = 2037;

    explicit ZCGroupTrackCtlr(ZCGroupCtlr* group);
    ~ZCGroupTrackCtlr() override;
    ZCGroupTrackCtlr(const ZCGroupTrackCtlr&) = delete;
    ZCGroupTrackCtlr& operator=(const ZCGroupTrackCtlr&) = delete;
    QString name() const override { return QStringLiteral("GrpTracks"); }

    // ---- the row's views ----
    ostrel_views::ZVBox* headerView();
    ZVTimeline* timelineView() const { return timeline_; }
    ZCGroupCtlr* groupCtlr() const { return group_; }
    ZCTracksCtlr* parentTracksCtlr() const { return tracks_; }
    void setParentTracksCtlr(ZCTracksCtlr* tracks);
    int32_t groupId() const;
    QString groupName() const;
    void setGroupColor(const QColor& color);
    void setGroupName(const QString& name);
    void setPixelsPerBeat(float pixelsPerBeat);
    // Binds the header to the stack's output module (once its id is known) and asks the stack
    // for its clips, its mode and whether it is the clock's.
    void createBindings();
    void setupAsClockTrack();
    bool isClockTrack() const { return clockTrack_; }
    void setAudioLevel(float level, int32_t channel);
    void enableTrack();
    void disableTrack();

    // ---- arrangement mode ----
    int32_t arrangeMode() const { return arrangeMode_; }
    // The stack reported its mode: the menu shows it and the row's clips follow the timeline
    // only in "TRK".
    void arrangeModeChanged(int32_t mode);
    // Whether this row records preset changes (mode "REC").
    bool presetRecEnabled() const { return arrangeMode_ == kArrangeRecord; }
    void setPresetRecEnabled(bool enabled) { arrangeModeChanged(enabled ? kArrangeRecord : kArrangeOff); }

    // ---- the stack's answers and properties ----
    // 6500 places the confirmed clip; 6503 gives a clone its real id.
    void handleTrackEdited(ostrel_event::TrackEditedMessage* message);
    // 2009: every clip of the stack's timeline, placed as confirmed; other entries are skipped.
    void handleAllPresetClips(ostrel_base::Object* list);
    // Asks the stack for every clip again (2009): the answer replaces the row's.
    void requestAllClips();
    // The group's other properties this row shows (2008, 2010); true when taken.
    bool handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value);
    void insertPresetClipFrom(double start, double end, int32_t presetId, int32_t clipId);

    // ---- recording ----
    bool isRecording() const override { return recording_; }
    void beginTrackRecording();
    void endTrackRecording();
    // The preset at that number from the start beat: what it covers is overwritten.
    void recordPresetBlock(int32_t presetNum, double startBeat);
    // A clock position report: the growing clip takes one more length once the clock passed it.
    void updateTrackWhileRecording();
    void stackMuteValueChanged(bool muted);
    int32_t lastInsertedPresetId() const { return lastInsertedPresetId_; }
    ZVTimelineClip* lastInsertedClip() const { return lastInsertedClip_; }
    // A deleted preset's clips go.
    void deletePresetClipsForPresetID(int32_t presetId);
    void presetDetailUpdatedForGroup(int32_t groupId, int32_t presetNum, int32_t presetId, const QString& name);

    // ---- clip editing, down from the tracks page ----
    void deleteSelectedClips();
    double verifyMoveSelectedClipsBy(double beats, int32_t dragMode);
    void moveSelectedClipsBy(double beats, int32_t dragMode);
    void cloneSelectedClips();
    void insertClonedClips();
    void beginSelectionByDragAt(double beat, ZVTimeline* exclude);
    void continueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal, ZVTimeline* exclude);
    void endSelectionByDrag();
    // From the menu: a clip of that preset at the bar under the pointer.
    void ctlrInsertPresetClipFrom(double start, double end, int32_t presetId);

    // ---- undo and redo of clip edits, from the page's history ----
    // The clip's view goes and the stack deletes the block.
    void replayRemoveClip(int32_t clipId);
    // The stack puts the block back under its own id; its answer places the view.
    void replayRestoreClip(int32_t clipId, int32_t presetId, double start, double end);
    void replayMoveClip(int32_t clipId, double start, double end);

    // ---- the row's menu ----
    void flushContextualMenu();
    std::shared_ptr<ostrel_views::ZVMenu> contextualMenu();
    bool hasContextualMenu() const { return menu_ != nullptr; }

    // ---- the preset chooser ----
    // The dialog shown for a drawn range (made on first use).
    ZCPresetClipDetailCtlr* presetClipDetailCtlr();

    // ---- ZVTimelineDelegate ----
    void clearSelectionsExcept(ZVTimeline* timeline) override;
    void ctlrBeginSelectionByDragAt(double beat, ZVTimeline* exclude) override;
    void ctlrContinueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal,
                                       ZVTimeline* exclude) override;
    void ctlrEndSelectionByDrag() override;
    void insertPresetClipFrom(double start, double end) override;
    void ctlrDeleteSelectedClips() override;
    void ctlrDeleteClip(ZVTimelineClip* clip) override;
    void ctlrMoveSelectedClipsBy(double beats, int32_t dragMode) override;
    void ctlrClipMovedStart(double start, double end, int32_t clipId) override;
    void ctlrClipMovedFrom(ZVTimelineClip* clip, double fromStart, double fromEnd) override;
    void ctlrEndClipDrag() override;
    void ctlrCloneSelectedClips() override;
    void ctlrInsertClonedClips() override;
    std::shared_ptr<ostrel_views::ZVMenu> contextualMenuFor(ZVTimeline* timeline) override;
    void editPresetWithId(int32_t presetId) override;
    bool enableArrangement() const override;
    double currBeat() const override;

    // The replies to the row's own requests (2008, 2009, 2010, 3302).
    void handleEvent(ostrel_base::Event* event) override;
    // The stack output's mute, however it changed (here, the mixer, a controller), reaches the
    // group controller, which a recording row asks.
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    // ---- ZVViewDelegate ----
    void viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void editViewItem(ostrel_views::ZVView* view) override;

private:
    void buildHeader();
    void sendEdit(uint32_t type, int32_t clipId, int32_t presetId, double start, double end);
    // Clears [from, to) for a recorded clip: the clips it overlaps go, each with a 6501.
    void overwriteRange(double from, double to);
    // A preset's length as a recording uses it: never under one beat.
    static double recordLength(int32_t lengthBeats);
    bool stackIsMuted() const;
    // The page's history of clip edits, when the row is on the page.
    ZCClipEditHistory* clipHistory() const;

    ZCGroupCtlr* group_;
    ZCTracksCtlr* tracks_ = nullptr;
    QPointer<ZVTimeline> timeline_;
    QPointer<ostrel_views::ZVBox> header_;
    ostrel_views::ZVLabel* nameLabel_ = nullptr;
    ostrel_views::ZVButton* muteBtn_ = nullptr;
    ostrel_views::ZVButton* soloBtn_ = nullptr;
    ostrel_views::ZVButton* onOffBtn_ = nullptr;
    ostrel_views::ZVSlider* volumeSlider_ = nullptr;
    ostrel_views::ZVLabel* arrangeLabel_ = nullptr;
    ostrel_views::ZVMenuButton* arrangeMenu_ = nullptr;
    ostrel_views::ZVMeter* meter_ = nullptr;
    bool bound_ = false;
    bool clockTrack_ = false;
    int32_t arrangeMode_ = kArrangeOff;
    bool recording_ = false;
    int32_t lastInsertedPresetId_ = -1;
    QPointer<ZVTimelineClip> lastInsertedClip_;
    std::shared_ptr<ostrel_views::ZVMenu> menu_;
    std::unique_ptr<ZCPresetClipDetailCtlr> chooser_;
    // Clips the user drew or added from the menu, waiting for the stack's 6500: each answer
    // becomes one undo step. Restores of undo and redo wait too, and make none.
    struct PendingAdd {
        int32_t presetId;
        double start;
        double end;
    };
    std::vector<PendingAdd> pendingAdds_;
    std::vector<int32_t> pendingRestores_;
    // Set while the row deletes clips the user did not ask to delete (a recording overwriting
    // them, a deleted preset's clips): those deletes are no undo step of their own.
    bool unrecordedEdits_ = false;
};

} // namespace ostrel_oc_ctl
