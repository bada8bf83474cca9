#pragma once
// The small utility panels on the application's real start-up: a module added to the shown
// stack, its panel made through the panel-class table by the class and body layout its type's
// metadata names (as the stack makes it), and a second plain controller on the same module
// through which a test changes the module the way another window would.

#include "oc_ctl/panel/ModulePanelFixture.h"
#include "oc_ctl/panel/seq/PanelTextFit.h"

#include "base/ParamValue.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "views/support/ViewTestSupport.h"

#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {

class UtilityPanelFixture : public ModulePanelFixture {
protected:
    struct Added {
        ostrel_oc_ctl::ZCModuleCtlr* panel = nullptr;
        ostrel_base::EntityId eid{};
        QString ctlrClass, protoName;
    };

    // The panel of a new module of type `ref`, made by class name before the module's first
    // values come; `readyParam` is a parameter whose definition shows the definitions arrived
    // (-1 for a module without parameters).
    template <class P> P* addPanel(const char* ref, int32_t readyParam)
    {
        Added added;
        added.eid = addModuleOfType(ref, modelGroup, [&](const ostrel_base::EntityId& eid) {
            QString cls, proto, title = QString::fromLatin1(ref);
            if (ostrel_model::StandardModule* m = standard(eid))
                if (ostrel_model::ModuleMeta* meta = m->getModuleMeta()) {
                    if (meta->getCtlrClassName()) cls = QString::fromUtf8(meta->getCtlrClassName()->getChars());
                    if (meta->getProtoName()) proto = QString::fromUtf8(meta->getProtoName()->getChars());
                    if (meta->getName()) title = QString::fromUtf8(meta->getName()->getChars());
                }
            added.ctlrClass = cls;
            added.protoName = proto;
            ostrel_oc_ctl::ZCPanelArgs args{title, title, QString::fromLatin1(ref), eid, proto, stack.get()};
            auto made = ostrel_oc_ctl::ZCPanelClasses::make(cls, args);
            EXPECT_NE(made, nullptr) << ref << " names class " << cls.toStdString();
            if (made) added.panel = stack->insertModuleCtlr(std::move(made), -1, false);
        });
        auto* p = dynamic_cast<P*>(added.panel);
        EXPECT_NE(p, nullptr) << ref << " made " << added.ctlrClass.toStdString() << "\n" << logs.take();
        if (!p) return nullptr;
        if (readyParam >= 0) {
            EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(uint32_t(readyParam)) != nullptr; }))
                << ref << logs.take();
        }
        addedByPanel[p] = added;
        return p;
    }
    // A plain controller on the panel's module, made once per module.
    TestModulePanel* other(ostrel_oc_ctl::ZCModuleCtlr* panel, int32_t readyParam)
    {
        TestModulePanel*& o = others[panel];
        if (!o) {
            auto made = std::make_unique<TestModulePanel>(QStringLiteral("other"), QStringLiteral("other"),
                                                          panel->refString(), panel->moduleEid(), stack.get(), false);
            o = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(made), -1, true));
            EXPECT_TRUE(pumpUntil([&] { return o->paramMetaForParamId(uint32_t(readyParam)) != nullptr; }))
                << logs.take();
        }
        return o;
    }
    ostrel_base::ParamValue moduleValue(ostrel_oc_ctl::ZCModuleCtlr* panel, uint32_t paramId, uint32_t index = 0)
    {
        return engineParam(panel->moduleEid(), paramId, index);
    }
    float moduleFloat(ostrel_oc_ctl::ZCModuleCtlr* panel, uint32_t paramId)
    {
        const ostrel_base::ParamValue v = moduleValue(panel, paramId);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    int32_t moduleInt(ostrel_oc_ctl::ZCModuleCtlr* panel, uint32_t paramId)
    {
        const ostrel_base::ParamValue v = moduleValue(panel, paramId);
        return v.isFloat() ? int32_t(v.getFloat()) : v.getInt();
    }
    // The stack column shown at the width the stack window gives it.
    QWidget* showColumn()
    {
        QWidget* column = stack->stackBox();
        column->resize(692, 600);
        column->show();
        stack->layoutModules(0);
        return column;
    }
    // The body's picture in the build folder; no text of it may be cut.
    QImage shootBody(ostrel_oc_ctl::ZCModuleCtlr* panel, const QString& name)
    {
        const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), name);
        for (const std::string& cut : cutPanelTexts(panel->bodyView()))
            ADD_FAILURE() << name.toStdString() << ": " << cut;
        return shot;
    }

    std::map<ostrel_oc_ctl::ZCModuleCtlr*, Added> addedByPanel;
    std::map<ostrel_oc_ctl::ZCModuleCtlr*, TestModulePanel*> others;
};

} // namespace ostrel_oc_ctl_test
