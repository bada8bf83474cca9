// ZCMonoNoteCtlr: the panel of the MonoNote step sequencer, and the base of the poly-note, chord
// and grid sequencer panels, which run this class's createBindings first and then add or replace
// rows. The panel edits a monophonic sequence of up to 512 steps in a horizontally scrolling
// strip of step rows (labels and markers, pitch, one timing array, one timbre array, skip, mute
// and select flags) beside the sequencer's rate, pitch, transport, recording, randomise, generate
// and evolve controls.
//
// The gate row and the control row each show one of several step arrays: the panel keeps one
// binding per array, and an edit mode moves the row's tag and its one view spec to the binding of
// the array shown, so the module's values of that array reach the row and the row's drags edit
// that parameter.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCSeqPanelBase.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QScrollArea;
class QWidget;

namespace ostrel_model {
class ParamBinding;
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVBevel;
class ZVBlock;
class ZVButton;
class ZVGateRow2;
class ZVKnob;
class ZVLabel;
class ZVMatrixRow;
class ZVMenuButton;
class ZVMidiClipWell;
class ZVMultiButton;
class ZVNumberBox;
class ZVRow;
class ZVScroller;
class ZVSliderRow2;
class ZVStepLabelRow;
class ZVVertKeyboard;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCMonoNoteCtlr : public ZCSeqPanelBase {
public:
    // Widgets the panel serves itself (no binding carries these tags).
    static constexpr int32_t kTagMuteAction = -105;
    static constexpr int32_t kTagEvolveEdit = -107;
    static constexpr int32_t kTagMidiClipWell = -110;
    // Module events and properties.
    static constexpr uint32_t kEventMuteActionBase = 5149;
    static constexpr uint32_t kEventIgnored = 9005;
    static constexpr uint32_t kPropGeneratorNames = 1067;
    static constexpr uint32_t kPropGeneratorIndex = 1068;
    static constexpr uint32_t kPropEvolveAuto = 1058;
    static constexpr uint32_t kPropExportMidi = 1100;
    // How long the clip well waits for the module to write an exported file before it says the
    // file is late (it keeps watching for it all the same).
    static constexpr int64_t kClipWaitMs = 2000;
    // How long (in 10 ms steps) a drag of the well waits for an export under way.
    static constexpr int kClipDragWaitSteps = 100;

    // The body layout is the one the module type's metadata names ("MonoNoteProto" for the
    // MonoNote); the detail layout is "MonoNoteDetail".
    ZCMonoNoteCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   ZCController* parent, const QString& bodyNib = QStringLiteral("MonoNoteProto"));
    ~ZCMonoNoteCtlr() override;

    // ---- set-up and hooks ----
    void createBindings() override;
    virtual void setupBevels();
    virtual void setupOctaveMBtn() {}
    virtual bool supportsPitchGlide() { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("MonoNote"); }
    bool isNoteSequencer() override { return true; }

    // ---- edit modes, rate mode, sequence size ----
    virtual void setTimingEditMode(int32_t mode);
    void setTimbreEditMode(int32_t mode);
    void setSeqSize(int32_t size);
    virtual void resizeSeqScrollViewNumCols(int32_t size);
    void scrollViewFrameChanged() {}

    // ---- model and widgets ----
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser) override;
    using ZCModuleCtlr::animate;
    void animate(int32_t phase) override;
    void editRunMode() override;
    void tweakRunModeCtlr() override;


    // ---- files ----
    bool moduleCanLoadMidiFile(const QString& path, QWidget* dragTarget) override;
    void setupMidiFileExport();
    QStringList getDraggingPropertyListForView(ostrel_views::ZVView* view) override;
    // The path of the last export, shown by the well once the module has written it.
    const QString& pendingClipPath() const { return pendingClipPath_; }

    // ---- ranges and mapping rows ----
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;
    uint32_t numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta) override;
    int32_t currentStepCount() const override;

    // ---- state ----
    int32_t timingEditMode() const { return int32_t(timingEditMode_); }
    int32_t timbreEditMode() const { return int32_t(timbreEditMode_); }
    int32_t timingTag(int32_t mode) const;
    int32_t timbreTag(int32_t mode) const;
    ostrel_model::ParamBinding* timingBinding(int32_t mode) const;
    ostrel_model::ParamBinding* timbreBinding(int32_t mode) const;

    // ---- outlets (null where the layout has none) ----
    ostrel_views::ZVButton* recBtn() const { return recBtn_; }
    ostrel_views::ZVButton* evolveEditBtn() const { return evolveEditBtn_; }
    ostrel_views::ZVSliderRow2* pitchRow() const { return pitchRow_; }
    ostrel_views::ZVGateRow2* gateRow() const { return gateRow_; }
    ostrel_views::ZVSliderRow2* controlRow() const { return controlRow_; }
    ostrel_views::ZVMatrixRow* muteRow() const { return muteRow_; }
    ostrel_views::ZVMenuButton* muteActionMenu() const { return muteActionMenu_; }
    ostrel_views::ZVMultiButton* gateTabsMBtn() const { return gateTabsMBtn_; }
    ostrel_views::ZVMultiButton* velTabsMBtn() const { return velTabsMBtn_; }
    ostrel_views::ZVMenuButton* stepLengthModeMenu() const { return stepLengthModeMenu_; }
    ostrel_views::ZVMenuButton* genAlgMenuBtn() const { return genAlgMenuBtn_; }
    ostrel_views::ZVKnob* gateAdjKnob() const { return gateAdjKnob_; }
    ostrel_views::ZVMidiClipWell* midiClipWell() const { return midiClipWell_; }
    ostrel_views::ZVBlock* sequencerBlock() const { return sequencerBlock_; }
    ostrel_views::ZVBevel* bevel(int32_t i) const { return i >= 0 && i < 9 ? bevels_[i] : nullptr; }

protected:
    // The colours of a strip drawn around one main colour: the poly-note, grid and chord panels
    // colour their step-label, matrix, gate and control rows, tabs, row labels, action menus
    // and spacers alike.
    struct StripColours {
        QColor main, base, base7, base9, lavender, lavender7, text;
        bool matrixDetail2 = false; // the matrix rows' second detail colour as their border's
    };
    void colourStripRows(const StripColours& c);
    // For the panels built on this one, each with its own detail layout.
    ZCMonoNoteCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   ZCController* parent, const QString& bodyNib, const QString& detailNib);

private:
    void fitTabColumns();
    struct ModeBinding {
        int32_t tag = 0;
        ostrel_model::ParamBinding* binding = nullptr; // retained
    };

    void findOutlets();
    // ---- set-up steps (ZCMonoNoteCtlrSetup.cpp) ----
    void setupControlsBeforeRows();
    void setupStepRows();
    void setupControlsAfterRows();
    void setupDetailControls();
    void setupKnobsAndMenus();
    void setupTransport();
    void setupBlocksAndScroller();
    void setupAppearance();
    void setupRowAppearance();
    void setupTooltips();
    void setupStepLabelRowBindings();
    void setupPitchRowBindings();
    void setupModeRow(ostrel_views::ZVSliderRow2* row, const uint32_t* paramIds, int32_t count, ModeBinding* out,
                      ostrel_model::ViewSpec** specOut);

    // ---- run time (ZCMonoNoteCtlrModes.cpp) ----
    void showRecordingIndicator(int32_t recMode, int32_t recOn, bool recModeChanged);
    void buildGeneratorMenu(ostrel_base::Object* names);
    void selectGenerator(ostrel_base::Object* index);
    void checkExportedClip();
    int32_t stepCount() const;
    // The step-length mode the menu shows (the last value of the parameter without a menu).
    int32_t stepLengthModeShown() const;

    // Outlets beyond the shared ones.
    ostrel_views::ZVButton* recBtn_ = nullptr;
    ostrel_views::ZVLabel* inModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* inModeMenu_ = nullptr;
    ostrel_views::ZVMenuButton *keyMenu_ = nullptr, *octaveMenu_ = nullptr, *semitoneMenu_ = nullptr,
                               *quantizeMenu_ = nullptr, *rangeMenu_ = nullptr, *interpModeMenu_ = nullptr;
    ostrel_views::ZVLabel *offsetsLbl_ = nullptr, *octaveLbl_ = nullptr, *semitoneLbl_ = nullptr,
                          *octaveOffsetLbl_ = nullptr, *quantizeLbl_ = nullptr, *rangeLbl_ = nullptr,
                          *interpLbl_ = nullptr;
    ostrel_views::ZVButton *invertBtn_ = nullptr, *zeroAllPitchBtn_ = nullptr;
    ostrel_views::ZVVertKeyboard* noteOffsetKbd_ = nullptr;
    ostrel_views::ZVButton *zeroAllGateBtn_ = nullptr, *normAllGateBtn_ = nullptr, *normAllVelocityBtn_ = nullptr,
                           *muteBtn_ = nullptr, *legatoBtn_ = nullptr;
    ostrel_views::ZVKnob *gateAdjKnob_ = nullptr, *velocityAdjKnob_ = nullptr, *humanizeKnob_ = nullptr;
    ostrel_views::ZVLabel *gateAdjLbl_ = nullptr, *velocityAdjLbl_ = nullptr, *humanizeLbl_ = nullptr;
    ostrel_views::ZVMultiButton *gateTabsMBtn_ = nullptr, *velTabsMBtn_ = nullptr;
    ostrel_views::ZVSliderRow2 *pitchRow_ = nullptr, *controlRow_ = nullptr;
    ostrel_views::ZVGateRow2* gateRow_ = nullptr;
    ostrel_views::ZVMatrixRow* muteRow_ = nullptr;
    ostrel_views::ZVLabel *muteLbl_ = nullptr, *selLbl_ = nullptr;
    ostrel_views::ZVMenuButton* muteActionMenu_ = nullptr;
    ostrel_views::ZVButton* muteClearBtn_ = nullptr;
    ostrel_views::ZVLabel *generateLbl_ = nullptr, *evolveLbl_ = nullptr;
    ostrel_views::ZVMenuButton* genAlgMenuBtn_ = nullptr;
    ostrel_views::ZVButton *generateBtn_ = nullptr, *evolveXBtn_ = nullptr, *evolveYBtn_ = nullptr,
                           *evolveZBtn_ = nullptr, *evolveEditBtn_ = nullptr, *evolveAutoBtn_ = nullptr;
    // Detail view.
    ostrel_views::ZVLabel *midiChannelLbl_ = nullptr, *legatoModeLbl_ = nullptr, *recVelocityLbl_ = nullptr,
                          *ccNum1Lbl_ = nullptr, *ccCdm2Lbl_ = nullptr, *ccNum3Lbl_ = nullptr,
                          *midiTransLbl_ = nullptr, *labelModeLbl_ = nullptr, *stepLengthModeLbl_ = nullptr,
                          *bendRangeLbl_ = nullptr, *pitchGlideModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *midiChannelMenu_ = nullptr, *legatoModeMenu_ = nullptr, *labelModeMenu_ = nullptr,
                               *stepLengthModeMenu_ = nullptr, *pitchGlideModeMenu_ = nullptr;
    ostrel_views::ZVMultiButton *recVelocityMBtn_ = nullptr, *midiTransMBtn_ = nullptr;
    ostrel_views::ZVNumberBox *ccNum1NumBox_ = nullptr, *ccCdm2NumBox_ = nullptr, *ccNum3NumBox_ = nullptr,
                              *bendRangeNumBox_ = nullptr;
    ostrel_views::ZVButton* showTimingAndVelocity_ = nullptr;
    ostrel_views::ZVMidiClipWell* midiClipWell_ = nullptr;
    // Blocks.
    ostrel_views::ZVBlock* spacerBlocks_[5] = {};
    ostrel_views::ZVBlock *lhSideSeqBlock_ = nullptr, *rhSideSeqBlock_ = nullptr, *bottomSeqBlock_ = nullptr,
                          *topSeqBlock_ = nullptr, *sequencerBlock_ = nullptr;
    // left1, left2, left3, leftVert, right1, right1A, right2, right3, rightVert.
    ostrel_views::ZVBevel* bevels_[9] = {};

    // Per-mode bindings and the specs the two rows hand between them.
    ModeBinding timing_[6];
    ModeBinding timbre_[8];
    ostrel_model::ViewSpec* gateRowViewSpec_ = nullptr;    // retained
    ostrel_model::ViewSpec* controlRowViewSpec_ = nullptr; // retained
    uint32_t timingEditMode_ = 0;
    uint32_t timbreEditMode_ = 0;

    // Last values of the run settings the run-mode dialog starts from.
    int32_t midiTrans_ = 0, recVelocity_ = 0, usePitch_ = 0, useMod_ = 0;
    int32_t recOn_ = 0;
    int32_t stepLengthMode_ = 0;

    QString pendingClipPath_;
    QElapsedTimer clipWait_;
    bool clipLate_ = false;
};


} // namespace ostrel_oc_ctl
