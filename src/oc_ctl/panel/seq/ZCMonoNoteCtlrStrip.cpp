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
constexpr uint32_t kParamStartStep = 14, kParamEndStep = 15, kParamStepValue = 21;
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
    size = std::clamp(size, 1, kMaxSeqSize);
    ostrel_views::ZVRow* measure = gateRow_ ? static_cast<ostrel_views::ZVRow*>(gateRow_) : stepLabelRow_;
    if (!seqDocument_ || !measure) return;
    const double width = double(measure->cellWidthForSeqOfSize(size)) * size;
    seqDocument_->resize(int(width), seqDocument_->height());
    // The rows span the whole document.
    for (QObject* child : seqDocument_->children())
        if (auto* row = qobject_cast<ostrel_views::ZVRow*>(child)) {
            QRectF frame = row->frame();
            frame.setWidth(width);
            row->setFrame(frame);
        }
    if (horizScroller_ && seqScrollView_) horizScroller_->updateForScrolledView(seqScrollView_);
    seqDocument_->update();
    if (skipRow_) skipRow_->update();
}

void ZCMonoNoteCtlr::scrollStartStepToVisible()
{
    if (!stepLabelRow_ || !seqScrollView_ || !seqDocument_) return;
    const QRectF r = stepLabelRow_->startStepRect();
    const QPoint at = stepLabelRow_->mapTo(seqDocument_, QPoint(int(r.center().x()), 0));
    seqScrollView_->ensureVisible(at.x(), at.y(), int(r.width() / 2) + 1, 0);
}

void ZCMonoNoteCtlr::scrollEndStepToVisible()
{
    if (!stepLabelRow_ || !seqScrollView_ || !seqDocument_) return;
    const QRectF r = stepLabelRow_->endStepRect();
    const QPoint at = stepLabelRow_->mapTo(seqDocument_, QPoint(int(r.center().x()), 0));
    seqScrollView_->ensureVisible(at.x(), at.y(), int(r.width() / 2) + 1, 0);
}

void ZCMonoNoteCtlr::viewIsChanging(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (stepLabelRow_ && tag > 0) {
        if (tag == stepLabelRow_->endStepTag())
            scrollEndStepToVisible();
        else if (tag == stepLabelRow_->startStepTag())
            scrollStartStepToVisible();
    }
    ZCModuleCtlr::viewIsChanging(tag, index, value, modFlags);
}

// ---- ranges and mapping rows ----

bool ZCMonoNoteCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    if (paramId == kParamStepValue && pitchRow_) {
        *min = pitchRow_->minValue();
        *max = pitchRow_->maxValue();
        return true;
    }
    if ((paramId == kParamStartStep || paramId == kParamEndStep) && stepLabelRow_) {
        *min = 0.0f;
        *max = float(stepLabelRow_->numCols() - 1);
        return true;
    }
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
