#pragma once
// Module panels on the application's real start-up: a rack, a group and a stack column, a
// MonoNote added to the shown stack beside its group-input and group-output modules, and a test
// panel class on a small body layout ("TestModuleBody": a knob on "Gate Adjust" and the detail
// button) with an optional detail layout ("TestModuleDetail").

#include "oc_ctl/support/BootedInterface.h"

#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "module/sequencer/MonoNote.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"

#include <QFileInfo>

#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {

constexpr uint32_t kGateAdjustParam = 31;

inline void registerTestPanelLayouts(int bodyWidgets = 0)
{
    using namespace ostrel_oc_ctl;
    ZCLayouts::registerLayout(QStringLiteral("TestModuleBody"), [bodyWidgets](ZCLayout& layout) {
        auto* holder = new ZCLayoutView();
        holder->resize(640, 120);
        layout.addWindow(holder);
        auto* body = addKitView<ostrel_views::ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder,
                                                               QRectF(0, 0, 640, 120));
        addKitView<ostrel_views::ZVKnob>(layout, QStringLiteral("gateKnob"), body, QRectF(10, 60, 40, 40));
        addKitView<ostrel_views::ZVButton>(layout, QStringLiteral("showDetailBtn"), body, QRectF(612, 6, 16, 16));
        // Extra plain knobs for the benchmark's sixty-widget body.
        for (int i = 0; i < bodyWidgets; ++i)
            addKitView<ostrel_views::ZVKnob>(layout, QString(), body,
                                             QRectF(60 + (i % 20) * 28, 8 + (i / 20) * 36, 26, 26));
    });
    ZCLayouts::registerLayout(QStringLiteral("TestModuleDetail"), [](ZCLayout& layout) {
        auto* holder = new ZCLayoutView();
        holder->resize(640, 50);
        layout.addWindow(holder);
        auto* detail = layout.add<ostrel_views::ZVBox>(QStringLiteral("detailView"), holder, QRectF(0, 0, 640, 50));
        detail->setFrame(QRectF(0, 0, 640, 50));
        detail->setBackgroundColor(QColor(60, 60, 90));
    });
}

// A module panel with one bound knob; it may accept MIDI files and be a routing box.
class TestModulePanel : public ostrel_oc_ctl::ZCModuleCtlr {
public:
    TestModulePanel(const QString& name, const QString& title, const QString& ref, const ostrel_base::EntityId& eid,
                    ostrel_oc_ctl::ZCController* parent, bool withDetail = true, bool routingBox = false)
        : ZCModuleCtlr(name, title, ref, eid, QStringLiteral("TestModuleBody"),
                       withDetail ? QStringLiteral("TestModuleDetail") : QString(), parent),
          routingBox_(routingBox)
    {
    }
    void createBindings() override
    {
        knob = bodyView() ? bodyView()->findChild<ostrel_views::ZVKnob*>(QStringLiteral("gateKnob")) : nullptr;
        if (knob) setupKnob(knob, int32_t(kGateAdjustParam), 0, 0.0f, 2.0f, 0);
    }
    bool moduleCanLoadMidiFile(const QString& path, QWidget*) override
    {
        return acceptsMidi && QFileInfo(path).suffix().toUpper() == QLatin1String("MID");
    }
    void setDocEdited(bool edited) override
    {
        ++edits;
        ZCModuleCtlr::setDocEdited(edited);
    }
    void editMidiOscMappings() override
    {
        ++mappingRequests;
        ZCModuleCtlr::editMidiOscMappings();
    }

    ostrel_views::ZVKnob* knob = nullptr;
    bool acceptsMidi = false;
    int edits = 0;
    int mappingRequests = 0;

protected:
    bool isRoutingBox() const override { return routingBox_; }

private:
    bool routingBox_ = false;
};

class ModulePanelFixture : public BootedInterface {
protected:
    void SetUp() override
    {
        BootedInterface::SetUp();
        if (HasFatalFailure()) return;
        registerTestPanelLayouts();
        rack = std::make_unique<ostrel_oc_ctl::ZCRackCtlr>(main.get());
        rack->setParent(main.get());
        group = std::make_unique<ostrel_oc_ctl::ZCGroupCtlr>(main.get(), rack.get(), QStringLiteral("Stack A"));
        stack = std::make_unique<ostrel_oc_ctl::ZCStackCtlr>(main.get(), group.get());
        modelGroup = session->getGroupAt(session->getCurrentGroupIndex());
        for (uint32_t i = 0; i < modelGroup->getNumModules(); ++i) {
            ostrel_model::Module* m = modelGroup->getModuleAt(i);
            if (dynamic_cast<ostrel_module::GroupIn*>(m)) groupIn = m->getEntityId();
            if (dynamic_cast<ostrel_module::GroupOut*>(m)) groupOut = m->getEntityId();
        }
        mono = addMonoNote();
        ASSERT_NE(mono, ostrel_base::EntityId{}) << logs.take();
    }
    void TearDown() override
    {
        if (stack) stack.reset();
        group.reset();
        rack.reset();
        BootedInterface::TearDown();
    }
    ostrel_base::EntityId addMonoNote() { return addModuleOfType(ostrel_module::MonoNote::kRefStr, modelGroup); }
    ostrel_module::MonoNote* monoModule() const
    {
        for (uint32_t i = 0; i < modelGroup->getNumModules(); ++i)
            if (auto* m = dynamic_cast<ostrel_module::MonoNote*>(modelGroup->getModuleAt(i))) return m;
        return nullptr;
    }
    // A panel of the MonoNote in the column, its definitions arrived.
    TestModulePanel* addMonoPanel(bool withDetail = true, bool minimized = false)
    {
        auto panel = std::make_unique<TestModulePanel>(QStringLiteral("Mono 1"), QStringLiteral("MonoNote"),
                                                       QString::fromLatin1(ostrel_module::MonoNote::kRefStr), mono,
                                                       stack.get(), withDetail);
        auto* p = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(panel), -1, minimized));
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        // The module's own name may still be on its way (the header takes it over).
        pumpFor(10);
        return p;
    }
    // Named as the stack names a panel: the module's own name, and its type's name as the title
    // (the reference only where the model has no such module).
    TestModulePanel* addFixedPanel(const ostrel_base::EntityId& eid, const char* ref, bool routingBox = false)
    {
        QString name = QString::fromLatin1(ref);
        QString title = name;
        if (ostrel_model::StandardModule* module = standard(eid)) {
            if (ostrel_base::String* own = module->getName()) name = QString::fromUtf8(own->getChars());
            ostrel_model::ModuleMeta* meta = module->getModuleMeta();
            if (meta && meta->getName()) title = QString::fromUtf8(meta->getName()->getChars());
        }
        auto panel = std::make_unique<TestModulePanel>(name, title, QString::fromLatin1(ref), eid, stack.get(), false,
                                                       routingBox);
        return static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(panel), -1, false));
    }
    // A property change from the module, delivered as the interface delivers it.
    void deliver(ostrel_oc_ctl::ZCModuleCtlr* panel, uint32_t propertyId, ostrel_base::Object* value)
    {
        auto* message = ostrel_event::PropertyChangedMessage::create(uiMemory(), panel->moduleEid(),
                                                                     panel->selfEid(), propertyId, nullptr, value);
        panel->handleEvent(message);
    }
    // A module's parameter as the engine holds it, read while the engine handles no event: the
    // change a test waits for can grow an indexed parameter's array as it is read.
    ostrel_base::ParamValue engineParam(const ostrel_base::EntityId& eid, uint32_t paramId, uint32_t index = 0) const
    {
        return readEngine([&] {
            ostrel_model::StandardModule* m = standard(eid);
            return m ? m->getIndexedParamById(paramId, index) : ostrel_base::ParamValue();
        });
    }
    ostrel_model::StandardModule* standard(const ostrel_base::EntityId& eid) const
    {
        for (uint32_t i = 0; i < modelGroup->getNumModules(); ++i)
            if (modelGroup->getModuleAt(i)->getEntityId() == eid)
                return dynamic_cast<ostrel_model::StandardModule*>(modelGroup->getModuleAt(i));
        return nullptr;
    }

    std::unique_ptr<ostrel_oc_ctl::ZCRackCtlr> rack;
    std::unique_ptr<ostrel_oc_ctl::ZCGroupCtlr> group;
    std::unique_ptr<ostrel_oc_ctl::ZCStackCtlr> stack;
    ostrel_model::Group* modelGroup = nullptr;
    ostrel_base::EntityId mono{}, groupIn{}, groupOut{};
};

} // namespace ostrel_oc_ctl_test
