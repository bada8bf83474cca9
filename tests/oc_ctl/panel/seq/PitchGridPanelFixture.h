#pragma once
// The sequencer panels built on the note sequencer's, on the application's real start-up: a
// module of the panel's type added to the new project's first stack (beside its MonoNote), its
// panel in the stack column, and a second controller on the same module through which a test
// changes the module the way another window would.

#include "oc_ctl/panel/ModulePanelFixture.h"

#include "model/framework/ParamMeta.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {

class PitchGridPanelFixture : public ModulePanelFixture {
protected:
    // Adds a module of the type to the stack's group; its id.
    ostrel_base::EntityId addModule(const char* refStr)
    {
        std::vector<ostrel_base::EntityId> before;
        for (uint32_t i = 0; i < modelGroup->getNumModules(); ++i)
            before.push_back(modelGroup->getModuleAt(i)->getEntityId());
        auto* command = ostrel_event::ModelEditCommand::create1201(
            uiMemory(), main->selfEid(), ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
            ostrel_base::String::create(uiMemory(), refStr), modelGroup->getEntityId(), 0);
        boot->getInterface()->postEvent(command);
        ostrel_base::EntityId id{};
        pumpUntil([&] {
            for (uint32_t i = 0; i < modelGroup->getNumModules(); ++i) {
                ostrel_model::Module* m = modelGroup->getModuleAt(i);
                if (std::find(before.begin(), before.end(), m->getEntityId()) != before.end()) continue;
                auto* standard = dynamic_cast<ostrel_model::StandardModule*>(m);
                ostrel_model::ModuleMeta* meta = standard ? standard->getModuleMeta() : nullptr;
                if (meta && meta->getRefStr() && std::string(meta->getRefStr()->getChars()) == refStr)
                    id = m->getEntityId();
            }
            return id != ostrel_base::EntityId{};
        });
        return id;
    }
    // The panel of class P on a new module of its type, its values arrived.
    template <class P> P* addPanel(const char* refStr, const char* title)
    {
        moduleEid = addModule(refStr);
        EXPECT_NE(moduleEid, ostrel_base::EntityId{}) << logs.take();
        auto made = std::make_unique<P>(QStringLiteral("Seq 1"), QString::fromLatin1(title), QString::fromLatin1(refStr),
                                        moduleEid, stack.get());
        auto* p = static_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, false));
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        EXPECT_TRUE(pumpUntil([&] { return p->gateAdjKnob() && p->gateAdjKnob()->floatValue() == 1.0f; }))
            << logs.take();
        pumpFor(10);
        refStr_ = refStr;
        return p;
    }
    TestModulePanel* other()
    {
        if (!other_) {
            auto panel = std::make_unique<TestModulePanel>(QStringLiteral("Other"), QStringLiteral("Other"),
                                                           QString::fromLatin1(refStr_), moduleEid, stack.get(), false);
            other_ = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(panel), -1, false));
            EXPECT_TRUE(pumpUntil([&] { return other_->paramMetaForParamId(kGateAdjustParam) != nullptr; }))
                << logs.take();
            pumpFor(5);
        }
        return other_;
    }
    void setInt(uint32_t paramId, int32_t value, uint32_t index = 0) { other()->setIntParam(value, paramId, index); }
    void setFloat(uint32_t paramId, float value, uint32_t index = 0) { other()->setFloatParam(value, paramId, index); }
    ostrel_model::StandardModule* module() const { return standard(moduleEid); }
    int32_t moduleInt(uint32_t paramId, uint32_t index = 0) const
    {
        return module()->getIndexedParamById(paramId, index).getInt();
    }
    float moduleFloat(uint32_t paramId, uint32_t index = 0) const
    {
        const ostrel_base::ParamValue v = module()->getIndexedParamById(paramId, index);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    // Everything the second controller changed before has reached the panel.
    void settle(ostrel_oc_ctl::ZCMonoNoteCtlr* panel)
    {
        auto* seqLen = panel->detailView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("seqLenMenu"));
        barrier_ = barrier_ % 100 + 1;
        setInt(16, barrier_);
        EXPECT_TRUE(pumpUntil([&] { return seqLen->intValue() == barrier_; })) << logs.take();
    }

    // What one tag of a panel is bound to.
    struct TagRow {
        char kind; // 'P' parameter, 'E' event, 'R' property, '-' none
        int32_t id;
        int32_t index;
    };
    static void expectTagRow(ostrel_oc_ctl::ZCMonoNoteCtlr* panel, int32_t tag, const TagRow& row)
    {
        ostrel_model::Binding* binding = panel->bindingForTag(tag);
        switch (row.kind) {
        case '-': EXPECT_EQ(binding, nullptr) << "tag " << tag; return;
        case 'P': {
            auto* param = dynamic_cast<ostrel_model::ParamBinding*>(binding);
            ASSERT_NE(param, nullptr) << "tag " << tag;
            EXPECT_EQ(int32_t(param->getParamId()), row.id) << "tag " << tag;
            EXPECT_EQ(param->getIndex(), row.index) << "tag " << tag;
            return;
        }
        case 'E': {
            auto* event = dynamic_cast<ostrel_model::EventBinding*>(binding);
            ASSERT_NE(event, nullptr) << "tag " << tag;
            EXPECT_EQ(int32_t(event->getEventId()), row.id) << "tag " << tag;
            return;
        }
        default: {
            auto* property = dynamic_cast<ostrel_model::PropertyBinding*>(binding);
            ASSERT_NE(property, nullptr) << "tag " << tag;
            EXPECT_EQ(int32_t(property->getPropertyId()), row.id) << "tag " << tag;
        }
        }
    }

    ostrel_base::EntityId moduleEid{};
    const char* refStr_ = "";
    TestModulePanel* other_ = nullptr;
    int32_t barrier_ = 0;
};

} // namespace ostrel_oc_ctl_test
