// ZCDrumSeqCtlr: the panel of the drum sequencer: sixteen drum tracks share one step structure
// (loop window, skips, timing, mutes, selection) and each has its own row of step velocities. The
// step strip holds the step labels, the gate row (one of seven timing arrays at a time) and the
// flag rows; below it the track rows scroll in a box of sixteen 62-point rows, track 1 at the
// top, beside the track header (name, mute, key, octave). The panel shows the first n tracks,
// n the module's track count (property 1019), and grows or shrinks by a row's height per track.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCSeqPanelBase.h"

#include <cstdint>

class QScrollArea;

namespace ostrel_model {
class ParamBinding;
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVBevel;
class ZVBlock;
class ZVBox;
class ZVGateRow2;
class ZVModuleBgBox;
class ZVSliderRow2;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCDrumSeqCtlr : public ZCSeqPanelBase {
public:
    static constexpr int32_t kMaxTracks = 16;
    static constexpr float kTrackHeight = 62.0f;
    static constexpr int32_t kTimingModes = 7;
    static constexpr int32_t kTagMuteAction = -105;
    static constexpr int32_t kTagEvolveEdit = -107;
    static constexpr uint32_t kEventMuteActionBase = 5149;
    static constexpr uint32_t kPropTrackCount = 1019;
    static constexpr uint32_t kPropTrackName = 1021;
    static constexpr uint32_t kPropGeneratorNames = 1067;
    static constexpr uint32_t kPropGeneratorIndex = 1068;
    static constexpr uint32_t kPropEvolveAuto = 1058;

    ZCDrumSeqCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  ZCController* parent, const QString& bodyNib = QStringLiteral("DrumSeqProto"));
    ~ZCDrumSeqCtlr() override;

    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("DrumSeq"); }
    bool isNoteSequencer() override { return true; }
    // The velocity parameter of track t: 359 + t for tracks 0 to 7, 718 + t for 8 to 15.
    static uint32_t velocityParamIdForTrack(int32_t track);

    // ---- modes and sizes ----
    void setTimingEditMode(int32_t mode);
    // Shows tracks 1 to n (clamped to 1 to 16): the body's height, the tracks' scroll, the clear
    // buttons, and the stack laid out again.
    void setModuleSize(int32_t n);
    void scrollDrumTracks(int32_t n);
    void layoutClearButtons(int32_t n);
    void setSeqSize(int32_t size);
    void resizeSeqScrollViewNumCols(int32_t size);

    // ---- model and widgets ----
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void editRunMode() override;
    void tweakRunModeCtlr() override;
    using ZCModuleCtlr::animate;
    void animate(int32_t phase) override;
    bool moduleCanLoadMidiFile(const QString& path, QWidget* dragTarget) override;
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;
    uint32_t numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta) override;
    int32_t currentStepCount() const override;
    // Renames track `index` (0 to 15): the label shows it and the module gets property 1021.
    void renameTrack(int32_t index, const QString& name);
    // A track label double-clicked (tag 1 or more) opens the shared rename dialog on it; the
    // header's labels (negative tags) keep the module detail dialog.
    void editViewItem(ostrel_views::ZVView* view) override;
    // The rename dialog set a track label's text: the module gets the name, the project is edited.
    void labelHasNewName(ostrel_views::ZVView* label) override;
    // The track a header label's tag names, or -1.
    int32_t trackOfLabelTag(int32_t tag) const;

    // ---- state and outlets ----
    int32_t timingEditMode() const { return int32_t(timingEditMode_); }
    int32_t timingTag(int32_t mode) const { return mode >= 0 && mode < kTimingModes ? timing_[mode].tag : 0; }
    int32_t visibleTracks() const { return visibleTracks_; }
    // The y-up origin of the tracks' visible part in the track box.
    float trackScrollY() const;
    ostrel_views::ZVSliderRow2* drumRow(int32_t track) const;
    ostrel_views::ZVGateRow2* gateRow() const { return gateRow_; }
    ostrel_views::ZVMatrixRow* muteRow() const { return muteRow_; }
    ostrel_views::ZVLabel* trackLabel(int32_t track) const;
    ostrel_views::ZVButton* clearButton(int32_t track) const;
    ostrel_views::ZVMenuButton* muteActionMenu() const { return muteActionMenu_; }
    ostrel_views::ZVMultiButton* gateTabsMBtn() const { return gateTabsMBtn_; }
    ostrel_views::ZVMenuButton* modSizeMenu() const { return modSizeMenu_; }
    ostrel_views::ZVModuleBgBox* drumTrackBox() const { return drumTrackBox_; }
    QScrollArea* drumTracksScrollView() const { return drumTracksScrollView_; }
    ostrel_views::ZVBox* drumLeftHeaderBox() const { return drumLeftHeaderBox_; }
    ostrel_views::ZVBevel* bevel(int32_t i) const { return i >= 0 && i < 7 ? bevels_[i] : nullptr; }

private:
    struct ModeBinding {
        int32_t tag = 0;
        ostrel_model::ParamBinding* binding = nullptr; // retained
    };
    void findDrumOutlets();
    void buildTrackBox();
    void loadLeftHeader();
    void setupDrumRow(ostrel_views::ZVSliderRow2* row, int32_t track);
    void setupControlsBeforeRows();
    void setupRows();
    void setupControlsAfterRows();
    void setupTrackHeader();
    void setupBevels();
    void setupColours();
    int32_t stepLengthModeShown() const;

    ostrel_views::ZVButton *recBtn_ = nullptr, *muteBtn_ = nullptr, *zeroAllGateBtn_ = nullptr,
                           *normAllGateBtn_ = nullptr, *muteClearBtn_ = nullptr, *generateBtn_ = nullptr,
                           *evolveXBtn_ = nullptr, *evolveYBtn_ = nullptr, *evolveZBtn_ = nullptr,
                           *evolveEditBtn_ = nullptr, *evolveAutoBtn_ = nullptr;
    ostrel_views::ZVLabel *gateAdjLbl_ = nullptr, *muteLbl_ = nullptr, *selLbl_ = nullptr, *keyOctLbl_ = nullptr,
                          *defaultVelocityLbl_ = nullptr, *midiChannelLbl_ = nullptr, *humanizeLbl_ = nullptr,
                          *generateLbl_ = nullptr, *evolveLbl_ = nullptr, *modSizeLbl_ = nullptr,
                          *stepLengthModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *muteActionMenu_ = nullptr, *genAlgMenuBtn_ = nullptr, *modSizeMenu_ = nullptr,
                               *stepLengthModeMenu_ = nullptr;
    ostrel_views::ZVMultiButton* gateTabsMBtn_ = nullptr;
    ostrel_views::ZVNumberBox* defaultVelocityNumBox_ = nullptr;
    ostrel_views::ZVKnob *gateAdjKnob_ = nullptr, *humanizeKnob_ = nullptr;
    ostrel_views::ZVGateRow2* gateRow_ = nullptr;
    ostrel_views::ZVMatrixRow* muteRow_ = nullptr;
    ostrel_views::ZVLabel* midiChLbls_[kMaxTracks] = {};
    ostrel_views::ZVMenuButton* midiChMenus_[kMaxTracks] = {};
    ostrel_views::ZVLabel* trackLabels_[kMaxTracks] = {};
    ostrel_views::ZVButton* trackMuteBtns_[kMaxTracks] = {};
    ostrel_views::ZVMenuButton *baseNoteMenus_[kMaxTracks] = {}, *baseOctaveMenus_[kMaxTracks] = {};
    ostrel_views::ZVSliderRow2* drumRows_[kMaxTracks] = {};
    ostrel_views::ZVBlock* drumSpacers_[kMaxTracks] = {};
    ostrel_views::ZVButton* clearButtons_[kMaxTracks] = {};
    ostrel_views::ZVModuleBgBox* drumTrackBox_ = nullptr;
    QScrollArea* drumTracksScrollView_ = nullptr;
    ostrel_views::ZVBox *drumLeftHeader_ = nullptr, *drumLeftHeaderBox_ = nullptr;
    ostrel_views::ZVBlock* rhSideSeqBlock_ = nullptr;
    // left1, left2, leftVert, right1, right2, right3, rightVert.
    ostrel_views::ZVBevel* bevels_[7] = {};

    ModeBinding timing_[kTimingModes];
    ostrel_model::ViewSpec* gateRowViewSpec_ = nullptr; // retained
    uint32_t timingEditMode_ = 0;
    int32_t firstTrackLabelTag_ = 0;
    int32_t visibleTracks_ = 4;
    bool clearButtonsMade_ = false;
    int32_t midiTrans_ = 0, recVelocity_ = 0, usePitch_ = 0, useMod_ = 0, stepLengthMode_ = 0;
};

} // namespace ostrel_oc_ctl
