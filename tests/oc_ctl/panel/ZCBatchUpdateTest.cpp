// A batch applied to a playing 64-step panel takes nothing from the general heap or from the
// interface's memory manager (on the shown panel Qt's repaint requests take what pushing the same
// values straight into the widgets takes), and a batch that only echoes the panel's own changes
// repaints nothing (the benchmark bench/oc_ctl measures its time).
#include "oc_ctl/panel/BatchPanel.h"

#include "support/AllocCounter.h"
#include "views/support/PaintRecorder.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

// The heap calls of one batch, and of the same values set straight into the widgets.
std::pair<uint64_t, uint64_t> heapOfBatchAndDirect(BatchPanel& panel)
{
    panel.setOtherValues(0.1f);
    panel.panel->updateParamsFromChangeProp(panel.other);
    QApplication::processEvents();
    panel.setOtherValues(0.3f);
    ostrel_test::AllocCounter batch;
    panel.panel->updateParamsFromChangeProp(panel.other);
    const uint64_t batchHeap = batch.counts().heap();
    QApplication::processEvents();
    panel.setOtherValues(0.5f);
    ostrel_test::AllocCounter direct;
    panel.setDirectly();
    const uint64_t directHeap = direct.counts().heap();
    QApplication::processEvents();
    return {batchHeap, directHeap};
}

TEST(BindingCtlrBatch, TakesNoMemoryAndAnEchoPaintsNothing)
{
    BatchPanel panel;
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(heapOfBatchAndDirect(panel), std::make_pair(uint64_t(0), uint64_t(0))) << "hidden panel";
        panel.body->show();
        QApplication::processEvents();
        const auto [batchHeap, directHeap] = heapOfBatchAndDirect(panel);
        EXPECT_LE(batchHeap, directHeap) << "shown panel";
    }
    panel.body->show();
    ostrel_views_test::PaintRecorder rowPaints(panel.row);
    ostrel_views_test::PaintRecorder knobPaints(panel.knobs[0]);
    // The first batch may stock the kit's caches; the second is the steady state.
    panel.setOtherValues(0.2f);
    panel.panel->updateParamsFromChangeProp(panel.other);
    panel.setOtherValues(0.4f);
    const uint64_t bytes = panel.mm->bytesOut();
    panel.panel->updateParamsFromChangeProp(panel.other);
    EXPECT_EQ(panel.mm->bytesOut(), bytes);
    EXPECT_FLOAT_EQ(panel.row->stepValueAt(9), 0.4f + 0.2f);
    EXPECT_GT(rowPaints.count(), 0) << "another sender's values are shown";
    rowPaints.reset();
    knobPaints.reset();
    panel.panel->updateParamsFromChangeProp(panel.own);
    EXPECT_EQ(rowPaints.count(), 0);
    EXPECT_EQ(knobPaints.count(), 0);
    EXPECT_FLOAT_EQ(panel.row->stepValueAt(9), 0.6f);
}

} // namespace
} // namespace ostrel_oc_ctl_test
