#pragma once
// The MonoNote panel on the application's real start-up: the MonoNote of the new project's first
// stack with its panel in the stack column, and a second controller on the same module through
// which a test changes the module the way another window would.

#include "oc_ctl/panel/ModulePanelFixture.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"

#include <memory>

namespace ostrel_oc_ctl_test {

class MonoNotePanelFixture : public ModulePanelFixture {
protected:
    ostrel_oc_ctl::ZCMonoNoteCtlr* addNotePanel()
    {
        auto made = std::make_unique<ostrel_oc_ctl::ZCMonoNoteCtlr>(
            QStringLiteral("Mono 1"), QStringLiteral("MonoNote"), QString::fromLatin1(ostrel_module::MonoNote::kRefStr),
            mono, stack.get());
        auto* p = static_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        // The module's values follow the request the panel makes once it listens.
        EXPECT_TRUE(pumpUntil([&] { return p->gateAdjKnob() && p->gateAdjKnob()->floatValue() == 1.0f; }))
            << logs.take();
        pumpFor(10);
        return p;
    }
    // The second controller: a plain module panel on the same MonoNote.
    TestModulePanel* other()
    {
        if (!other_) other_ = addMonoPanel(false);
        return other_;
    }
    void setInt(uint32_t paramId, int32_t value, uint32_t index = 0)
    {
        other()->setIntParam(value, paramId, index);
    }
    void setFloat(uint32_t paramId, float value, uint32_t index = 0)
    {
        other()->setFloatParam(value, paramId, index);
    }
    float moduleFloat(uint32_t paramId, uint32_t index = 0)
    {
        const ostrel_base::ParamValue v = readEngine([&] { return monoModule()->getIndexedParamById(paramId, index); });
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    int32_t moduleInt(uint32_t paramId, uint32_t index = 0)
    {
        return readEngine([&] { return monoModule()->getIndexedParamById(paramId, index); }).getInt();
    }
    // Everything the second controller changed before has reached the panel: a last change,
    // made after them, has.
    void settle(ostrel_oc_ctl::ZCMonoNoteCtlr* panel)
    {
        auto* seqLen = panel->detailView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("seqLenMenu"));
        barrier_ = barrier_ % 100 + 1;
        setInt(16, barrier_);
        EXPECT_TRUE(pumpUntil([&] { return seqLen->intValue() == barrier_; })) << logs.take();
    }

    TestModulePanel* other_ = nullptr;
    int32_t barrier_ = 0;
};

} // namespace ostrel_oc_ctl_test
