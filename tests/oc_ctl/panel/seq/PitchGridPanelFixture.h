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
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"

#include <memory>

namespace ostrel_oc_ctl_test {

class PitchGridPanelFixture : public ModulePanelFixture {
protected:
    // The panel of class P on a new module of its type, its values arrived.
    template <class P> P* addPanel(const char* refStr, const char* title)
    {
        P* p = nullptr;
        moduleEid = addModuleOfType(refStr, modelGroup, [&](const ostrel_base::EntityId& eid) {
            auto made = std::make_unique<P>(QStringLiteral("Seq 1"), QString::fromLatin1(title),
                                            QString::fromLatin1(refStr), eid, stack.get());
            p = static_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        EXPECT_NE(p, nullptr) << logs.take();
        if (!p) return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        EXPECT_TRUE(pumpUntil([&] { return p->gateAdjKnob() && p->gateAdjKnob()->floatValue() == 1.0f; }))
            << logs.take();
        refStr_ = refStr;
        other_ = nullptr; // the second controller of an earlier module stays on that module
        awaitAnswers(p);
        return p;
    }
    // Everything the panel asked the module for (its values, once it had the type's
    // definitions) has arrived: a change made through the second controller after the asking
    // comes back behind the answer. Clicks before it would be drawn over by the answer. The
    // module ends as it was.
    void awaitAnswers(ostrel_oc_ctl::ZCMonoNoteCtlr* p)
    {
        for (const float gate : {0.5f, 1.0f}) {
            setFloat(kGateAdjustParam, gate);
            EXPECT_TRUE(pumpUntil([&] { return p->gateAdjKnob()->floatValue() == gate; })) << gate << logs.take();
        }
    }
    // The panel the registry makes for module type M's controller class, named `name`, on a new
    // module added under `refStr`.
    template <class P, class M> P* addRegisteredPanel(const char* refStr, const QString& name)
    {
        P* p = nullptr;
        moduleEid = addModuleOfType(refStr, modelGroup, [&](const ostrel_base::EntityId& eid) {
            ostrel_oc_ctl::ZCPanelArgs args{name,       QString::fromLatin1(M::kName),      QString::fromLatin1(refStr),
                                            eid,        QString::fromLatin1(M::kProtoName), stack.get()};
            std::unique_ptr<ostrel_oc_ctl::ZCModuleCtlr> made =
                ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(M::kCtlrClassName), args);
            EXPECT_NE(dynamic_cast<P*>(made.get()), nullptr) << "registered under its class name";
            p = static_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        EXPECT_NE(p, nullptr) << logs.take();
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
        return engineParam(moduleEid, paramId, index).getInt();
    }
    float moduleFloat(uint32_t paramId, uint32_t index = 0) const
    {
        const ostrel_base::ParamValue v = engineParam(moduleEid, paramId, index);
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
