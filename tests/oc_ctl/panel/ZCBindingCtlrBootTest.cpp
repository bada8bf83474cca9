// Two binding controllers on a MonoNote in the new project's first stack, on the application's
// real start-up: the module type's definitions come from the dispatcher once and from the main
// controller's cache after; a knob drag on one panel reaches the module and shows on the other
// panel through the module's batch, without setting the dragged knob back; an end-marker drag
// moves the sequence's end step.
#include "oc_ctl/support/BootedInterface.h"

#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "module/sequencer/MonoNote.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVKnob.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;
using ostrel_views_test::upAt;

constexpr uint32_t kGateAdjust = 31;

// A panel of a knob on "Gate Adjust" and a step-label row, on the module.
struct MonoNotePanel {
    MonoNotePanel(ostrel_oc_ctl::ZCMainCtlr* main, const EntityId& module)
        : body(QRectF(0, 0, 560, 80), nullptr), knob(new ostrel_views::ZVKnob(QRectF(10, 40, 30, 30), &body)),
          labels(new ostrel_views::ZVStepLabelRow(QRectF(10, 10, 512, 20), &body)),
          ctlr(QStringLiteral("Mono"), module, main, QString::fromLatin1(ostrel_module::MonoNote::kRefStr))
    {
        ctlr.setBodyView(&body);
        ctlr.setupKnob(knob, int32_t(kGateAdjust), 0, 0.0f, 2.0f, 0);
        ctlr.setupStepLabelRow(labels, Qt::black, Qt::darkGray, Qt::white);
        labels->recalcViewScalars();
        ctlr.updateViewsFromBindings();
    }
    ostrel_views::ZVBox body;
    ostrel_views::ZVKnob* knob;
    ostrel_views::ZVStepLabelRow* labels;
    ostrel_oc_ctl::ZCBindingCtlr ctlr;
};

class BindingCtlrBootTest : public BootedInterface {
protected:
    // A MonoNote made by the dispatcher and added to the shown stack, with a panel made where the
    // stack makes one: its first values come with the add's answer.
    EntityId addMonoNote(std::unique_ptr<MonoNotePanel>& panel)
    {
        return addModuleOfType(ostrel_module::MonoNote::kRefStr, session->getGroupAt(session->getCurrentGroupIndex()),
                               [&](const EntityId& eid) { panel = std::make_unique<MonoNotePanel>(main.get(), eid); });
    }
};

TEST_F(BindingCtlrBootTest, KnobAndEndMarkerReachTheModuleAndTheOtherPanel)
{
    std::unique_ptr<MonoNotePanel> made;
    const EntityId module = addMonoNote(made);
    ASSERT_NE(module, EntityId{}) << logs.take();
    ASSERT_NE(made, nullptr);
    MonoNotePanel& first = *made;
    // The main controller may know the type's meta already (inserting a module registers it);
    // either way the panels end up served from its cache.
    const QString ref = QString::fromLatin1(ostrel_module::MonoNote::kRefStr);
    ASSERT_TRUE(pumpUntil([&] { return first.ctlr.paramMetaForParamId(kGateAdjust) != nullptr; })) << logs.take();
    EXPECT_NE(main->getModuleMeta(ref), nullptr) << "the answer is cached";
    MonoNotePanel second(main.get(), module);
    EXPECT_NE(second.ctlr.paramMetaForParamId(kGateAdjust), nullptr) << "served from the cache at once";
    // The first panel holds the module's value (1.0) from the add's answer, all of which has
    // arrived: nothing late can set the dragged knob back, which the echo of the drag (left
    // alone by the dragged panel) would not mend.
    ASSERT_EQ(first.knob->floatValue(), 1.0f);

    ostrel_views_test::drag(first.knob, {QPoint(15, 15), QPoint(15, 5), QPoint(15, -5)});
    const float dragged = first.knob->floatValue();
    ASSERT_NE(dragged, 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return second.knob->floatValue() == dragged; })) << logs.take();
    pumpFor(10);
    EXPECT_FLOAT_EQ(first.knob->floatValue(), dragged) << "the module's echo leaves the dragged knob alone";

    // The end marker from 15 to 11.
    std::vector<QPoint> path;
    for (int32_t step : {15, 14, 13, 12, 11})
        path.push_back(upAt(first.labels, step * 32 + 16, 8));
    ostrel_views_test::drag(first.labels, path);
    EXPECT_EQ(first.labels->endStep(), 11);
    ASSERT_TRUE(pumpUntil([&] { return second.labels->endStep() == 11; })) << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
