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

#include "oc_ctl/panel/seq/ZCSeqPanelBase.h"

#include <QColor>

#include <cstdint>

namespace ostrel_model {
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVBevel;
class ZVBlock;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCCtlSeqPanelBase : public ZCSeqPanelBase {
public:
    ~ZCCtlSeqPanelBase() override;


    // ---- rate mode, sequence size, scrolling ----
    // The four rows to that many columns (clamped to 1 to 512), one row each.
    void setSeqSize(int32_t size);
    // The step area to the value row's cell width times the step count.
    void resizeSeqScrollViewNumCols(int32_t size);
    void scrollViewFrameChanged();

    // ---- model and widgets ----
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;
    int32_t currentStepCount() const override;

    // ---- mirrors the run-mode dialog starts from ----
    int32_t cachedLoopMode() const { return loopMode_; }
    int32_t cachedAutoReset() const { return autoReset_; }
    int32_t cachedTriggerQuantize() const { return triggerQuantize_; }

    // ---- outlets (null where the layouts have none) ----
    ostrel_views::ZVBlock* block(const char* role) const;
    // left1, left2, leftVert, right1, right2, rightVert.
    ostrel_views::ZVBevel* bevel(int32_t i) const { return i >= 0 && i < 6 ? bevels_[i] : nullptr; }

protected:
    ZCCtlSeqPanelBase(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                      const QString& detailNib);

    // The value row: it gives the step area its cell width.
    virtual ostrel_views::ZVRow* valueRow() const = 0;

    // Step label row: the step values, skip, start, end and current step under one spec.
    ostrel_model::ViewSpec* bindStepLabelRow(bool withCursor);
    // Skip, select: sized to 16 steps, then the flag, start and end step under one row spec.
    void bindSizedFlagRow(ostrel_views::ZVMatrixRow* row, int32_t paramId);

    // ---- shared set-up pieces ----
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

    // Outlets both layouts name beyond the shared ones.
    ostrel_views::ZVLabel* selectLbl_ = nullptr;
    // spacer1 to spacer3, lhSideSeq, rhSideSeq, bottomSeq, transport, lhSeqCtls, rhSeqCtls,
    // rndCtls (the set-up order), then topSeq and sequencer (styled only).
    ostrel_views::ZVBlock* blocks_[12] = {};
    ostrel_views::ZVBevel* bevels_[6] = {};


private:
    void findCommonOutlets();
};

} // namespace ostrel_oc_ctl
