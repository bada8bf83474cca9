// ZCSeqPanelBase: what every step sequencer panel shares, below the note sequencer panels and the
// control and gate sequencer panels: the outlets all their layouts name (transport, rate, the
// strip's step label and flag rows with their action menus, sequence size, run settings,
// randomise), building blocks that bind a widget so that one the layout lacks still takes its tag
// and its binding (the tag order is what a project's style edits are stored by), the step rows'
// shared extra tags, the rate-mode controls, keeping a dragged marker in view and the one request
// for every value of the module once the panel listens.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QRectF>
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
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMatrixRow;
class ZVMenu;
class ZVMenuButton;
class ZVMultiButton;
class ZVNumberBox;
class ZVRow;
class ZVScroller;
class ZVStepLabelRow;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCSeqPanelBase : public ZCModuleCtlr {
public:
    // Widgets the panel serves itself (no binding carries these tags).
    static constexpr int32_t kTagSkipAction = -103;
    static constexpr int32_t kTagSelectAction = -104;
    static constexpr int32_t kTagEditPlayRecMode = -106;
    static constexpr int32_t kTagEditRunMode = -109;
    // The action menus' items 1 to 11 become these plus the item.
    static constexpr uint32_t kEventSkipActionBase = 5049;
    static constexpr uint32_t kEventSelectActionBase = 5099;
    static constexpr int32_t kActionItems = 11;
    static constexpr uint32_t kPropAllParamsChanged = 7002;
    // The most steps a sequence has.
    static constexpr int32_t kMaxSeqSize = 512;

    ~ZCSeqPanelBase() override;

    bool supportsModuleSettings() override { return true; }
    // The module panel's set-up, then a request for every value of the module once the panel
    // listens, so an opened panel shows the module's state.
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;

    // Shows the rate controls of one mode (0 division, 1 ratio, 2 percent, 3 speed); any other
    // mode changes nothing.
    void setupForDivMode(int32_t mode);
    void scrollStartStepToVisible();
    void scrollEndStepToVisible();
    // The action menus turn their items 1 to 11 into module events; the edit buttons open the
    // run-mode dialog.
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    // Opens the run-mode dialog with the mirrored run settings.
    virtual void editRunMode();
    // A dragged start or end marker stays in view.
    void viewIsChanging(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;

    // Frames in the parent's y-up coordinates, for kit views and plain widgets alike.
    static QRectF upFrame(const QWidget* view);
    static void setUpFrame(QWidget* view, const QRectF& frame);

    // ---- mirrors the run-mode dialog starts from ----
    int32_t cachedRunMode() const { return runMode_; }
    int32_t cachedRecMode() const { return recMode_; }

    // ---- outlets (null where the layout has none) ----
    ostrel_views::ZVMultiButton* playStopMBtn() const { return playStopMBtn_; }
    ostrel_views::ZVButton* resetBtn() const { return resetBtn_; }
    ostrel_views::ZVButton* editPlayRecModeBtn() const { return editPlayRecModeBtn_; }
    ostrel_views::ZVButton* editRunModeBtn() const { return editRunModeBtn_; }
    ostrel_views::ZVLabel* recModeValueLbl() const { return recModeValueLbl_; }
    ostrel_views::ZVLabel* playModeValueLbl() const { return playModeValueLbl_; }
    ostrel_views::ZVMenuButton* clockDivMenu() const { return clockDivMenu_; }
    ostrel_views::ZVMenuButton* divModeMenu() const { return divModeMenu_; }
    ostrel_views::ZVMenuButton* divNmrMenu() const { return divNmrMenu_; }
    ostrel_views::ZVMenuButton* divDnrMenu() const { return divDnrMenu_; }
    ostrel_views::ZVNumberBox* percentNumBox() const { return percentNumBox_; }
    ostrel_views::ZVNumberBox* speedNumBox() const { return speedNumBox_; }
    ostrel_views::ZVStepLabelRow* stepLabelRow() const { return stepLabelRow_; }
    ostrel_views::ZVMatrixRow* skipRow() const { return skipRow_; }
    ostrel_views::ZVMatrixRow* selRow() const { return selRow_; }
    ostrel_views::ZVMenuButton* skipActionMenu() const { return skipActionMenu_; }
    ostrel_views::ZVMenuButton* selectActionMenu() const { return selectActionMenu_; }
    ostrel_views::ZVButton* skipClearBtn() const { return skipClearBtn_; }
    ostrel_views::ZVButton* selectClearBtn() const { return selectClearBtn_; }
    ostrel_views::ZVScroller* horizScroller() const { return horizScroller_; }
    QScrollArea* seqScrollView() const { return seqScrollView_; }
    // The document view of the step strip.
    QWidget* seqDocument() const { return seqDocument_; }

protected:
    ZCSeqPanelBase(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   ZCController* parent, const QString& bodyNib, const QString& detailNib);

    // The widget of that role in the body or the detail view, or null.
    QWidget* findOutlet(const char* role) const;
    template <class T> T* outlet(const char* role) const { return dynamic_cast<T*>(findOutlet(role)); }

    // ---- building blocks: an absent widget still takes its tag and its binding ----
    ostrel_model::ParamBinding* bindDirect(ostrel_views::ZVView* view, int32_t paramId, int32_t index,
                                           ostrel_model::ViewSpec* spec);
    void bindEventDirect(ostrel_views::ZVView* view, int32_t eventId, ostrel_model::ViewSpec* spec);
    void labelDirect(ostrel_views::ZVLabel* label, const QString& text, int32_t justification = 0);
    void label(ostrel_views::ZVLabel* label, const QString& text, int32_t justification);
    void menu(ostrel_views::ZVMenuButton* button, int32_t paramId, const QString& key);
    void button(ostrel_views::ZVButton* button, int32_t paramId, const QString& text, uint32_t mode);
    void eventButton(ostrel_views::ZVButton* button, int32_t eventId, const QString& text, uint32_t mode);
    void multi(ostrel_views::ZVMultiButton* button, int32_t paramId, const QStringList& labels);
    void numBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, int32_t type, float min, float max);
    void knob(ostrel_views::ZVKnob* knob, int32_t paramId, float min, float max);
    void fixedTag(ostrel_views::ZVView* view, int32_t tag);
    void propertyMenu(ostrel_views::ZVMenuButton* button, uint32_t propertyId,
                      std::shared_ptr<ostrel_views::ZVMenu> menu);
    ostrel_model::ViewSpec* buttonSpec(const char* text, uint32_t mode);
    ostrel_model::ViewSpec* menuSpec(const char* key);
    // A step row's extra tag: one binding of its own sharing the row's spec.
    void extraTag(void (ostrel_views::ZVRow::*setter)(int32_t), ostrel_views::ZVRow* row, int32_t paramId,
                  int32_t index, ostrel_model::ViewSpec* spec);
    // The extra tags every value row carries after its own: skip flags, start, end and current
    // step, all under the row's spec.
    void bindStepTags(ostrel_views::ZVRow* row, ostrel_model::ViewSpec* spec);
    // A flag row: the flags, then start and end step under one row spec; it shows no playing step.
    void bindFlagRow(ostrel_views::ZVMatrixRow* row, int32_t paramId);
    // The action menus' fixed tags and shared menus (the skip and select ones, then any more).
    void setupActionMenu(ostrel_views::ZVMenuButton* button, int32_t tag, const char* menuKey, bool plainStyle);

    // The play-rec and run-mode edit buttons' fixed tags; `plainPlayRecStyle` draws the first
    // without a bevel.
    void setupEditButtons(bool plainPlayRecStyle);
    // Play and stop on parameter 150 with their icons.
    void setupPlayStop();

    // The randomise label and menu, and its button sending `id` (a module event when `isEvent`,
    // else a parameter).
    void setupRandomizeControls(int32_t id, bool isEvent);

    // ---- shared run-time pieces ----
    // The document as wide as `measure`'s cell width times the step count (clamped to 1 to 512),
    // its rows spanning it.
    void resizeStepDocument(ostrel_views::ZVRow* measure, int32_t size);
    // The start and end markers' range: the steps the step label row shows.
    bool stepMarkerRange(uint32_t paramId, float* min, float* max) const;
    // Opens the run-mode dialog with the mirrored run settings and the subclass's tweaks.
    void openRunModeDialog(int32_t midiTrans, int32_t recVelocity, int32_t usePitch, int32_t useMod);
    virtual void tweakRunModeCtlr() = 0;

    // Outlets every layout names.
    ostrel_views::ZVMultiButton* playStopMBtn_ = nullptr;
    ostrel_views::ZVButton *resetBtn_ = nullptr, *editPlayRecModeBtn_ = nullptr, *editRunModeBtn_ = nullptr;
    ostrel_views::ZVLabel *recModeValueLbl_ = nullptr, *playModeValueLbl_ = nullptr;
    ostrel_views::ZVLabel *clockDivLbl_ = nullptr, *hardSyncLbl_ = nullptr, *seqDirLbl_ = nullptr,
                          *divModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *clockDivMenu_ = nullptr, *hardSyncMenu_ = nullptr, *seqDirMenu_ = nullptr,
                               *divModeMenu_ = nullptr, *divNmrMenu_ = nullptr, *divDnrMenu_ = nullptr;
    ostrel_views::ZVNumberBox *percentNumBox_ = nullptr, *speedNumBox_ = nullptr;
    ostrel_views::ZVButton *shiftLeftBtn_ = nullptr, *shiftRightBtn_ = nullptr;
    QScrollArea* seqScrollView_ = nullptr;
    QWidget* seqDocument_ = nullptr;
    ostrel_views::ZVScroller* horizScroller_ = nullptr;
    ostrel_views::ZVStepLabelRow* stepLabelRow_ = nullptr;
    ostrel_views::ZVMatrixRow *skipRow_ = nullptr, *selRow_ = nullptr;
    ostrel_views::ZVLabel* skipLbl_ = nullptr;
    ostrel_views::ZVMenuButton *skipActionMenu_ = nullptr, *selectActionMenu_ = nullptr;
    ostrel_views::ZVButton *skipClearBtn_ = nullptr, *selectClearBtn_ = nullptr;
    ostrel_views::ZVLabel* rndLbl_ = nullptr;
    ostrel_views::ZVMenuButton* rndMenu_ = nullptr;
    ostrel_views::ZVButton* rndBtn_ = nullptr;
    // Detail view.
    ostrel_views::ZVLabel *seqSizeLbl_ = nullptr, *seqLenLbl_ = nullptr, *runModeLbl_ = nullptr,
                          *recModeLbl_ = nullptr, *loopModeLbl_ = nullptr, *autoResetLbl_ = nullptr,
                          *stripePatternLbl_ = nullptr;
    ostrel_views::ZVMenuButton *seqSizeMenu_ = nullptr, *seqLenMenu_ = nullptr, *runModeMenu_ = nullptr,
                               *recModeMenu_ = nullptr, *stripePatternMenu_ = nullptr;
    ostrel_views::ZVMultiButton *loopModeMBtn_ = nullptr, *autoResetMBtn_ = nullptr;
    ostrel_views::ZVButton* doubleSeqBtn_ = nullptr;

    // Last values of the run settings the run-mode dialog starts from.
    int32_t runMode_ = 0, recMode_ = 0, loopMode_ = 0, autoReset_ = 0, triggerQuantize_ = 0;

private:
    void findSharedOutlets();
    void askForAllValues();

    bool allValuesAsked_ = false;
};

} // namespace ostrel_oc_ctl
