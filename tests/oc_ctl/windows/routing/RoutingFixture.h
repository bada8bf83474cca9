#pragma once
// Routing boxes on the model-only interface: the routing controller of no group, fed the
// module-added values a group sends, with two recording modules (their commands kept) whose port
// definitions the tests choose, and the port-reference parameters in the definitions' cache.

#include "oc_ctl/support/ControllerFixture.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZVPortView.h"
#include "views/boxes/ZVBox.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace ostrel_oc_ctl_test {

// One port definition as the tests write it.
struct PortDef {
    const char* name;
    uint32_t type;
    uint32_t direction;
    uint32_t index;
    uint32_t portId;
    uint32_t flags = 0;
    float x = -1.0f;
    float y = -1.0f;
    int32_t auxId = 0;
};

class RoutingFixture : public ControllerFixture {
protected:
    static constexpr const char* kRef = "Test_Routing";

    void SetUp() override
    {
        ControllerFixture::SetUp();
        second = ModuleSink::make(engine.mm, &events);
        second->retain();
        secondModule = second->getEntityId();
        ui.bind();
        routing = std::make_unique<ostrel_oc_ctl::ZCRoutingCtlr>(main.get(), nullptr);
        routing->setParent(main.get());
        main->setupController(routing.get(), 3);
    }
    void TearDown() override
    {
        ui.bind();
        routing.reset();
        engine.bind();
        second->release();
        ControllerFixture::TearDown();
    }

    ostrel_base::ArrayList* portList(const std::vector<PortDef>& defs)
    {
        ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
        auto* list = ostrel_base::ArrayList::create(mm, 8);
        for (const PortDef& d : defs) {
            auto* meta = ostrel_model::PortMeta::create(mm);
            meta->setName(ostrel_base::String::create(mm, d.name));
            meta->setType(d.type);
            meta->setDirection(d.direction);
            meta->setIndex(d.index);
            meta->setPortId(d.portId);
            meta->setFlags(d.flags);
            meta->setViewX(d.x);
            meta->setViewY(d.y);
            meta->setAuxId(d.auxId);
            list->add(meta);
        }
        return list;
    }
    // The module type's definitions: a port-reference parameter per port id.
    void cacheMeta(const std::vector<PortDef>& defs, const char* ref = kRef)
    {
        using ostrel_model::ParamMeta;
        ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        for (const PortDef& d : defs) {
            auto* p = ParamMeta::createWithName(mm, d.name, d.portId);
            p->setValueType(ParamMeta::kValuePortRef);
            p->setArraySize(4);
            meta->addParamMeta(p);
        }
        meta->finalize();
        main->setModuleMeta(meta, QString::fromLatin1(ref));
    }
    ostrel_oc_ctl::ZCModRoutingCtlr* addBox(const ostrel_base::EntityId& eid, const QString& name,
                                            const std::vector<PortDef>& defs, const char* ref = kRef)
    {
        auto* box = routing->addRoutingBox(eid, name, QStringLiteral("Test"), QString::fromLatin1(ref), QString(),
                                           QStringLiteral("ZCModRoutingCtlr"), -1, false, portList(defs));
        if (box) box->setupBindings();
        return box;
    }
    // Shows the routing column offscreen at its size and runs its layout.
    void showColumn()
    {
        routing->stackBox()->resize(700, 700);
        routing->stackBox()->show();
        routing->updateLayout(false);
    }
    // The port-reference commands the modules received, of one type.
    std::vector<ostrel_event::ParamChangeCommand*> portCommands(uint32_t type) const
    {
        std::vector<ostrel_event::ParamChangeCommand*> out;
        for (ostrel_base::Event* e : events)
            if (auto* c = dynamic_cast<ostrel_event::ParamChangeCommand*>(e); c && c->getType() == type) out.push_back(c);
        return out;
    }
    // What a module reports back for slot `index` of its port-reference parameter.
    static void report(ostrel_oc_ctl::ZCModRoutingCtlr* box, uint32_t paramId, uint32_t index,
                       const ostrel_oc_ctl::ZMPortRefValue& ref)
    {
        const ostrel_base::ParamValue value = ostrel_base::ParamValue::fromPortRef(
            uint8_t(ref.portType()), uint8_t(ref.portMode()), int16_t(ref.portId()), int16_t(ref.moduleId()));
        box->updateParamId(paramId, index, &value, 0);
    }

    ModuleSink* second = nullptr;
    ostrel_base::EntityId secondModule{};
    std::unique_ptr<ostrel_oc_ctl::ZCRoutingCtlr> routing;
};

} // namespace ostrel_oc_ctl_test
