// ZCMatrixSeqCtlr: the panel of the matrix sequencer: twelve note rows, each a base note and a
// mute, and for every step one bit mask of the rows sounding on it. The step strip holds the step
// labels, the note matrix (twelve rows by the sequence's steps; bit r of step s is row r at step
// s), the gate row (one of eight timing arrays at a time) and the mute, skip and select rows;
// beside the matrix stand each row's mute button and base-note box, row 0 at the foot.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCSeqPanelBase.h"

#include <cstdint>

namespace ostrel_model {
class ParamBinding;
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVBevel;
class ZVBlock;
class ZVGateRow2;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCMatrixSeqCtlr : public ZCSeqPanelBase {
public:
    static constexpr int32_t kRows = 12;
    static constexpr int32_t kTimingModes = 8;
    static constexpr int32_t kTagMuteAction = -105;
    static constexpr int32_t kTagEvolveEdit = -107;
    static constexpr uint32_t kEventMuteActionBase = 5149;
    static constexpr uint32_t kPropRowLabelMode = 1025;
    static constexpr uint32_t kPropGeneratorNames = 1067;
    static constexpr uint32_t kPropGeneratorIndex = 1068;
    static constexpr uint32_t kPropEvolveAuto = 1058;

    ZCMatrixSeqCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    ZCController* parent, const QString& bodyNib = QStringLiteral("MatrixSeqProto"));
    ~ZCMatrixSeqCtlr() override;

    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("MatrixSeq"); }
    bool isNoteSequencer() override { return true; }

    // ---- per-row set-up (row 0 to 11; any other row is ignored) ----
    void setupMuteBtn(ostrel_views::ZVButton* button, int32_t index);
    void setupBaseNoteNumBox(ostrel_views::ZVNumberBox* box, int32_t index);
    void setupRowLabel(ostrel_views::ZVLabel* label, int32_t index);
    void setupBevels();

    // ---- modes and sizes ----
    void setTimingEditMode(int32_t mode);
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
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;
    uint32_t numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta) override;
    int32_t currentStepCount() const override;

    // ---- state and outlets ----
    int32_t timingEditMode() const { return int32_t(timingEditMode_); }
    int32_t timingTag(int32_t mode) const { return mode >= 0 && mode < kTimingModes ? timing_[mode].tag : 0; }
    ostrel_model::ParamBinding* timingBinding(int32_t mode) const
    {
        return mode >= 0 && mode < kTimingModes ? timing_[mode].binding : nullptr;
    }
    ostrel_model::ViewSpec* gateRowViewSpec() const { return gateRowViewSpec_; }
    ostrel_views::ZVMatrixRow* pitchMatrixRow() const { return pitchMatrixRow_; }
    ostrel_views::ZVGateRow2* gateRow() const { return gateRow_; }
    ostrel_views::ZVMatrixRow* muteRow() const { return muteRow_; }
    ostrel_views::ZVButton* recBtn() const { return recBtn_; }
    ostrel_views::ZVButton* zeroAllPitchBtn() const { return zeroAllPitchBtn_; }
    ostrel_views::ZVButton* rowMuteBtn(int32_t row) const { return row >= 0 && row < kRows ? muteBtns_[row] : nullptr; }
    ostrel_views::ZVNumberBox* baseNoteNumBox(int32_t row) const
    {
        return row >= 0 && row < kRows ? baseNoteBoxes_[row] : nullptr;
    }
    ostrel_views::ZVLabel* rowLabel(int32_t row) const { return row >= 0 && row < kRows ? rowLabels_[row] : nullptr; }
    ostrel_views::ZVMultiButton* gateTabsMBtn() const { return gateTabsMBtn_; }
    ostrel_views::ZVMultiButton* baseOctaveMBtn() const { return baseOctaveMBtn_; }
    ostrel_views::ZVMultiButton* labelModeMBtn() const { return labelModeMBtn_; }
    ostrel_views::ZVMenuButton* genAlgMenuBtn() const { return genAlgMenuBtn_; }
    ostrel_views::ZVMenuButton* muteActionMenu() const { return muteActionMenu_; }
    ostrel_views::ZVButton* evolveEditBtn() const { return evolveEditBtn_; }
    ostrel_views::ZVBevel* bevel(int32_t i) const { return i >= 0 && i < 7 ? bevels_[i] : nullptr; }
    const QColor& borderColor() const { return borderColor_; }
    const QColor& panelBackgroundColor() const { return backgroundColor_; }

private:
    struct ModeBinding {
        int32_t tag = 0;
        ostrel_model::ParamBinding* binding = nullptr; // retained
    };
    void findMatrixOutlets();
    void setupControlsBeforeRows();
    void setupRows();
    void setupControlsAfterRows();
    void setupTransportAndRunSettings();
    void setupColours();
    void setupLook();
    int32_t stepLengthModeShown() const;

    ostrel_views::ZVButton *recBtn_ = nullptr, *inverseBtn_ = nullptr, *retrogradeBtn_ = nullptr,
                           *zeroAllPitchBtn_ = nullptr, *muteBtn_ = nullptr, *zeroAllGateBtn_ = nullptr,
                           *normAllGateBtn_ = nullptr, *normAllVelocityBtn_ = nullptr, *muteClearBtn_ = nullptr,
                           *generateBtn_ = nullptr, *evolveXBtn_ = nullptr, *evolveYBtn_ = nullptr,
                           *evolveZBtn_ = nullptr, *evolveEditBtn_ = nullptr, *evolveAutoBtn_ = nullptr;
    ostrel_views::ZVLabel *gateAdjLbl_ = nullptr, *muteLbl_ = nullptr, *selLbl_ = nullptr, *quantizeLbl_ = nullptr,
                          *keyLbl_ = nullptr, *octaveLbl_ = nullptr, *labelModelLbl_ = nullptr,
                          *midiChannelLbl_ = nullptr, *legatoModeLbl_ = nullptr, *humanizeLbl_ = nullptr,
                          *generateLbl_ = nullptr, *evolveLbl_ = nullptr, *midiTransLbl_ = nullptr,
                          *stepLengthModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *quantizeMenu_ = nullptr, *keyMenu_ = nullptr, *muteActionMenu_ = nullptr,
                               *genAlgMenuBtn_ = nullptr, *midiChannelMenu_ = nullptr, *legatoModeMenu_ = nullptr,
                               *arpModeMenu_ = nullptr, *stepLengthModeMenu_ = nullptr;
    ostrel_views::ZVMultiButton *gateTabsMBtn_ = nullptr, *baseOctaveMBtn_ = nullptr, *labelModeMBtn_ = nullptr;
    ostrel_views::ZVKnob *gateAdjKnob_ = nullptr, *humanizeKnob_ = nullptr;
    ostrel_views::ZVMatrixRow *pitchMatrixRow_ = nullptr, *muteRow_ = nullptr;
    ostrel_views::ZVGateRow2* gateRow_ = nullptr;
    ostrel_views::ZVButton* muteBtns_[kRows] = {};
    ostrel_views::ZVNumberBox* baseNoteBoxes_[kRows] = {};
    // Set up but kept out of the view: the panel owns them.
    ostrel_views::ZVLabel* rowLabels_[kRows] = {};
    ostrel_views::ZVBlock* rhSideSeqBlock_ = nullptr;
    // left1, left2, leftVert, right1, right1A, right2, rightVert.
    ostrel_views::ZVBevel* bevels_[7] = {};

    ModeBinding timing_[kTimingModes];
    ostrel_model::ViewSpec* gateRowViewSpec_ = nullptr; // retained
    uint32_t timingEditMode_ = 0;
    QColor borderColor_, backgroundColor_, textColor_;
    int32_t midiTrans_ = 0, recVelocity_ = 0, stepLengthMode_ = 0;
};

} // namespace ostrel_oc_ctl
