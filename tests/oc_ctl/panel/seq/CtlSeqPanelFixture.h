#pragma once
// The control, modulation and gate sequencer panels on the application's real start-up: the
// sequencer added to the new project's first stack beside the MonoNote, its panel in the stack
// column, and a second plain controller on the same module through which a test changes the
// module the way another window would.

#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/ParamValue.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/seq/ZCCtlSeqPanelBase.h"
#include "views/controls/ZVMenuButton.h"

#include <memory>

namespace ostrel_oc_ctl_test {

class CtlSeqPanelFixture : public ModulePanelFixture {
protected:
    // The panel of class P for a new module of type `ref`, its definitions and values arrived.
    template <class P> P* addPanel(const char* ref, const char* title)
    {
        P* p = nullptr;
        seq = addModuleOfType(ref, modelGroup, [&](const ostrel_base::EntityId& eid) {
            auto made = std::make_unique<P>(QString::fromLatin1(title), QString::fromLatin1(title),
                                            QString::fromLatin1(ref), eid, stack.get());
            p = static_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        EXPECT_NE(p, nullptr) << ref << logs.take();
        if (!p) return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(21) != nullptr; })) << logs.take();
        refStr = ref;
        settle(p);
        return p;
    }
    TestModulePanel* other()
    {
        if (!other_) {
            auto panel = std::make_unique<TestModulePanel>(QStringLiteral("other"), QStringLiteral("other"),
                                                           QString::fromLatin1(refStr), seq, stack.get(), false);
            other_ = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(panel), -1, true));
            EXPECT_TRUE(pumpUntil([&] { return other_->paramMetaForParamId(21) != nullptr; })) << logs.take();
        }
        return other_;
    }
    void setInt(uint32_t paramId, int32_t value, uint32_t index = 0) { other()->setIntParam(value, paramId, index); }
    void setFloat(uint32_t paramId, float value, uint32_t index = 0)
    {
        other()->setFloatParam(value, paramId, index);
    }
    ostrel_base::ParamValue moduleValue(uint32_t paramId, uint32_t index = 0)
    {
        return engineParam(seq, paramId, index);
    }
    float moduleFloat(uint32_t paramId, uint32_t index = 0)
    {
        const ostrel_base::ParamValue v = moduleValue(paramId, index);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    int32_t moduleInt(uint32_t paramId, uint32_t index = 0) { return moduleValue(paramId, index).getInt(); }
    // Everything changed before has reached the panel: a last change of the auto-reset length,
    // made after them, has.
    void settle(ostrel_oc_ctl::ZCCtlSeqPanelBase* panel)
    {
        auto* seqLen = panel->detailView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("seqLenMenu"));
        barrier_ = barrier_ % 100 + 1;
        setInt(16, barrier_);
        EXPECT_TRUE(pumpUntil([&] { return seqLen->intValue() == barrier_; })) << logs.take();
    }

    ostrel_base::EntityId seq{};
    const char* refStr = "";
    TestModulePanel* other_ = nullptr;
    int32_t barrier_ = 0;
};

} // namespace ostrel_oc_ctl_test
