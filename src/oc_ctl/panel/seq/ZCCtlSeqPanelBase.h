// ZCCtlSeqPanelBase: what the control sequencer panel and the gate sequencer panel share. Both
// edit one value per step in a horizontally scrolling strip of four rows (step labels and
// markers, the value row, skip and select flags) beside the same transport, rate, sequence and
// randomise controls; they differ in the value row, a few controls and their colours.
//
// The base finds the outlets both layouts name, binds widgets so that one the layouts lack still
// takes its tag and its binding (the tag order is what a project's style edits are stored by),
// reacts to the run settings, the rate mode and the sequence size, keeps a dragged marker in view,
// turns the action menus into module events and opens the run-mode dialog.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>
#include <QStringList>

#include <cstdint>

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
class ZVLabel;
class ZVMatrixRow;
class ZVMenuButton;
class ZVMultiButton;
class ZVNumberBox;
class ZVRow;
class ZVScroller;
class ZVStepLabelRow;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCCtlSeqPanelBase : public ZCModuleCtlr {
public:
    // Widgets the panel serves itself (no binding carries these tags).
    static constexpr int32_t kTagSkipAction = -103;
    static constexpr int32_t kTagSelectAction = -104;
    static constexpr int32_t kTagEditPlayRecMode = -106;
    static constexpr int32_t kTagEditRunMode = -109;
    // The skip and select action menus' items 1 to 11 become these plus the item.
    static constexpr uint32_t kEventSkipActionBase = 5049;
    static constexpr uint32_t kEventSelectActionBase = 5099;
    static constexpr int32_t kActionItems = 11;
    // The most steps a sequence has.
    static constexpr int32_t kMaxSeqSize = 512;

    ~ZCCtlSeqPanelBase() override;

    bool supportsModuleSettings() override { return true; }
    // The module panel's set-up, then a request for every value of the module once the panel
    // listens, so an opened panel shows the module's state.
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;

    // ---- rate mode, sequence size, scrolling ----
    // Shows the rate controls of one mode (0 division, 1 ratio, 2 percent, 3 speed); any other
    // mode changes nothing.
    void setupForDivMode(int32_t mode);
    // The four rows to that many columns (clamped to 1 to 512), one row each.
    void setSeqSize(int32_t size);
    // The step area to the value row's cell width times the step count.
    void resizeSeqScrollViewNumCols(int32_t size);
    void scrollStartStepToVisible();
    void scrollEndStepToVisible();
    void scrollViewFrameChanged();

    // ---- model and widgets ----
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void viewIsChanging(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;
    int32_t currentStepCount() const override;
    void editRunMode();
    virtual void tweakRunModeCtlr() = 0;

    // ---- mirrors the run-mode dialog starts from ----
    int32_t cachedRunMode() const { return runMode_; }
    int32_t cachedRecMode() const { return recMode_; }
    int32_t cachedLoopMode() const { return loopMode_; }
    int32_t cachedAutoReset() const { return autoReset_; }
    int32_t cachedTriggerQuantize() const { return triggerQuantize_; }

    // ---- outlets (null where the layouts have none) ----
    ostrel_views::ZVButton* resetBtn() const { return resetBtn_; }
    ostrel_views::ZVButton* editPlayRecModeBtn() const { return editPlayRecModeBtn_; }
    ostrel_views::ZVButton* editRunModeBtn() const { return editRunModeBtn_; }
    ostrel_views::ZVMultiButton* playStopMBtn() const { return playStopMBtn_; }
    ostrel_views::ZVLabel* recModeValueLbl() const { return recModeValueLbl_; }
    ostrel_views::ZVLabel* playModeValueLbl() const { return playModeValueLbl_; }
    ostrel_views::ZVMenuButton* clockDivMenu() const { return clockDivMenu_; }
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
    ostrel_views::ZVBlock* block(const char* role) const;
    // left1, left2, leftVert, right1, right2, rightVert.
    ostrel_views::ZVBevel* bevel(int32_t i) const { return i >= 0 && i < 6 ? bevels_[i] : nullptr; }

protected:
    ZCCtlSeqPanelBase(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                      const QString& detailNib);

    // The widget of that role in the body or the detail view, or null.
    QWidget* findOutlet(const char* role) const;
    template <class T> T* outlet(const char* role) const { return dynamic_cast<T*>(findOutlet(role)); }
    // The value row: it gives the step area its cell width.
    virtual ostrel_views::ZVRow* valueRow() const = 0;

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
    void fixedTag(ostrel_views::ZVView* view, int32_t tag);
    ostrel_model::ViewSpec* buttonSpec(const char* text, uint32_t mode);
    ostrel_model::ViewSpec* menuSpec(const char* key);
    // A step row's extra tag: one binding of its own sharing the row's spec.
    void extraTag(void (ostrel_views::ZVRow::*setter)(int32_t), ostrel_views::ZVRow* row, int32_t paramId,
                  int32_t index, ostrel_model::ViewSpec* spec);
    // Step label row: the step values, skip, start, end and current step under one spec.
    ostrel_model::ViewSpec* bindStepLabelRow(bool withCursor);
    // Skip, select: the flag, start and end step under one row spec.
    void bindFlagRow(ostrel_views::ZVMatrixRow* row, int32_t paramId);

    // ---- shared set-up pieces ----
    void setupEditButtons();
    void setupActionMenus();
    void setupTransportButtons();
    void setupRunSettings();
    void setupRandomize();
    void setupShiftButtons();
    void setupStripePattern();
    void setupBlocks();
    void setupScroller();
    // The six bevels: left1 at H - 68, left2 at H - left2Drop, right1 at H - 72, right2 at
    // H - right2Drop, the two vertical ones beside the side columns.
    void addBevels(double left2Drop, double right2Drop);
    // The colours every step sequencer panel gives its strip, blocks and small controls.
    void styleCommon(const QColor& base);

    // Outlets both layouts name.
    ostrel_views::ZVButton *resetBtn_ = nullptr, *editPlayRecModeBtn_ = nullptr, *editRunModeBtn_ = nullptr;
    ostrel_views::ZVMultiButton* playStopMBtn_ = nullptr;
    ostrel_views::ZVLabel *recModeValueLbl_ = nullptr, *playModeValueLbl_ = nullptr;
    ostrel_views::ZVLabel *runModeLbl_ = nullptr, *loopModeLbl_ = nullptr, *autoResetLbl_ = nullptr,
                          *recModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *runModeMenu_ = nullptr, *recModeMenu_ = nullptr;
    ostrel_views::ZVMultiButton *loopModeMBtn_ = nullptr, *autoResetMBtn_ = nullptr;
    ostrel_views::ZVLabel *clockDivLbl_ = nullptr, *hardSyncLbl_ = nullptr, *seqDirLbl_ = nullptr,
                          *divModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *clockDivMenu_ = nullptr, *hardSyncMenu_ = nullptr, *seqDirMenu_ = nullptr,
                               *divModeMenu_ = nullptr, *divNmrMenu_ = nullptr, *divDnrMenu_ = nullptr;
    ostrel_views::ZVNumberBox *percentNumBox_ = nullptr, *speedNumBox_ = nullptr;
    ostrel_views::ZVLabel *seqSizeLbl_ = nullptr, *seqLenLbl_ = nullptr;
    ostrel_views::ZVMenuButton *seqSizeMenu_ = nullptr, *seqLenMenu_ = nullptr;
    ostrel_views::ZVButton *doubleSeqBtn_ = nullptr, *shiftLeftBtn_ = nullptr, *shiftRightBtn_ = nullptr;
    QScrollArea* seqScrollView_ = nullptr;
    QWidget* seqDocument_ = nullptr;
    ostrel_views::ZVScroller* horizScroller_ = nullptr;
    ostrel_views::ZVStepLabelRow* stepLabelRow_ = nullptr;
    ostrel_views::ZVMatrixRow *skipRow_ = nullptr, *selRow_ = nullptr;
    ostrel_views::ZVLabel *skipLbl_ = nullptr, *selectLbl_ = nullptr;
    ostrel_views::ZVButton *skipClearBtn_ = nullptr, *selectClearBtn_ = nullptr;
    ostrel_views::ZVMenuButton *skipActionMenu_ = nullptr, *selectActionMenu_ = nullptr;
    ostrel_views::ZVLabel* stripePatternLbl_ = nullptr;
    ostrel_views::ZVMenuButton* stripePatternMenu_ = nullptr;
    ostrel_views::ZVLabel* rndLbl_ = nullptr;
    ostrel_views::ZVMenuButton* rndMenu_ = nullptr;
    ostrel_views::ZVButton* rndBtn_ = nullptr;
    // spacer1 to spacer3, lhSideSeq, rhSideSeq, bottomSeq, transport, lhSeqCtls, rhSeqCtls,
    // rndCtls (the set-up order), then topSeq and sequencer (styled only).
    ostrel_views::ZVBlock* blocks_[12] = {};
    ostrel_views::ZVBevel* bevels_[6] = {};

    // Last values of the run settings the run-mode dialog starts from.
    int32_t runMode_ = 0, recMode_ = 0, loopMode_ = 0, autoReset_ = 0, triggerQuantize_ = 0;

private:
    void findCommonOutlets();
    void askForAllValues();

    bool allValuesAsked_ = false;
};

} // namespace ostrel_oc_ctl
