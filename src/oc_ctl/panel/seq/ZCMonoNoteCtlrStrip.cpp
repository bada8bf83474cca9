// The note sequencer panel's step strip: the rows' column count and the document's width follow
// the sequence size, the strip follows a dragged start or end marker, and the panel answers the
// value ranges and mapping-row counts that depend on the rows.
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include "model/framework/ParamMeta.h"
#include "views/controls/ZVScroller.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

#include <algorithm>
#include <iterator>

namespace ostrel_oc_ctl {

namespace {
constexpr uint32_t kParamStepValue = 21;
// Per-step parameters whose mapping rows follow the sequence size.
constexpr uint32_t kPerStepParams[] = {21, 22, 203, 232, 233, 234, 235, 236, 237, 239, 240, 241, 242, 493, 516, 712};
} // namespace

// ---- sequence size and scrolling ----

void ZCMonoNoteCtlr::setSeqSize(int32_t size)
{
    // A damaged file may carry any number: the rows are never sized beyond what a sequence holds.
    size = std::clamp(size, 1, kMaxSeqSize);
    for (ostrel_views::ZVRow* row : {static_cast<ostrel_views::ZVRow*>(stepLabelRow_),
                                     static_cast<ostrel_views::ZVRow*>(pitchRow_),
                                     static_cast<ostrel_views::ZVRow*>(gateRow_),
                                     static_cast<ostrel_views::ZVRow*>(controlRow_),
                                     static_cast<ostrel_views::ZVRow*>(muteRow_),
                                     static_cast<ostrel_views::ZVRow*>(skipRow_),
                                     static_cast<ostrel_views::ZVRow*>(selRow_)})
        if (row) row->setNumColsNumRows(size, 1);
    forceReloadMappingData();
}

void ZCMonoNoteCtlr::resizeSeqScrollViewNumCols(int32_t size)
{
    resizeStepDocument(gateRow_ ? static_cast<ostrel_views::ZVRow*>(gateRow_) : stepLabelRow_, size);
}

// ---- ranges and mapping rows ----

bool ZCMonoNoteCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    if (paramId == kParamStepValue && pitchRow_) {
        *min = pitchRow_->minValue();
        *max = pitchRow_->maxValue();
        return true;
    }
    if (stepMarkerRange(paramId, min, max)) return true;
    return ZCModuleCtlr::getMinMaxValuesForParamId(paramId, index, min, max);
}

uint32_t ZCMonoNoteCtlr::numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta)
{
    if (meta && stepLabelRow_ &&
        std::find(std::begin(kPerStepParams), std::end(kPerStepParams), meta->getParamId()) != std::end(kPerStepParams))
        return uint32_t(stepLabelRow_->numCols());
    return ZCModuleCtlr::numIndexedItemsToDisplayForParamMeta(meta);
}

int32_t ZCMonoNoteCtlr::currentStepCount() const { return stepCount(); }

int32_t ZCMonoNoteCtlr::stepCount() const { return stepLabelRow_ ? stepLabelRow_->numCols() : 0; }

} // namespace ostrel_oc_ctl
