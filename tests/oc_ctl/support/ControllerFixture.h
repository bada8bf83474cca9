#pragma once
// The controllers' model-only fixture: an interface domain (9) and an engine domain (2) on the
// test thread, connected as the application connects them, the main controller on the
// interface, and a recording entity in the engine under a module's id (2.3.3.n) that keeps
// every event it is sent. A cycle runs the interface, the engine, then the interface again.

#include "base/BaseFixture.h"
#include "base/DomainFixture.h"
#include "base/Entity.h"
#include "base/Event.h"
#include "engine/AllLayers.h"
#include "oc_ctl/panel/ZCViewCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel_oc_ctl_test {

// Keeps (retains) what it receives, in order.
class ModuleSink : public ostrel_base::Entity {
public:
    static ModuleSink* make(ostrel_base::MemoryManager* mm, std::vector<ostrel_base::Event*>* into)
    {
        auto* sink = ostrel_base::Object::construct<ModuleSink>(mm);
        sink->initWithScope(3, 3);
        sink->events = into;
        return sink;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        event->retain();
        events->push_back(event);
    }
    std::vector<ostrel_base::Event*>* events = nullptr;
};

// A controller that records what reaches its handleEvent.
class RecordingCtlr : public ostrel_oc_ctl::ZCViewCtlr {
public:
    using ZCViewCtlr::ZCViewCtlr;
    void handleEvent(ostrel_base::Event* event) override
    {
        types.push_back(event->getType());
        if (onEvent) onEvent(event);
    }
    void setLevel(int32_t level) { setLogLevel(level); }
    std::vector<uint32_t> types;
    std::function<void(ostrel_base::Event*)> onEvent;
};

class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The change notifications the domains build are the event layer's classes.
        ostrel_model::installAllLayers();
        ui.domain->createNotificationManager();
        engine.domain->createNotificationManager();
        ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
        engine.bind();
        // The engine's own entity takes subscribe commands and keeps the rest.
        engine.domain->setEventHandler(&ControllerFixture::engineEntity, this);
        sink = ModuleSink::make(engine.mm, &events);
        sink->retain();
        module = sink->getEntityId();
        ui.bind();
        main = std::make_unique<ostrel_oc_ctl::ZCMainCtlr>(ui.domain);
    }
    void TearDown() override
    {
        ui.bind();
        main.reset();
        cycle();
        clear();
        engine.bind();
        engine.domain->setEventHandler(nullptr, nullptr);
        engine.domain->removeEntity(sink);
        sink->release();
        ui.domain->disconnectAsPrimaryToDomain(engine.domain);
    }
    static void engineEntity(ostrel_base::Domain* domain, ostrel_base::Event* event, uint64_t*, uint64_t*, void* context)
    {
        if (domain->handleSubscribeCommand(event)) return;
        event->retain();
        static_cast<ControllerFixture*>(context)->engineEvents.push_back(event);
    }
    // A controller set up under `scope` with the module as its target.
    std::unique_ptr<RecordingCtlr> makeController(int32_t scope = 3)
    {
        ui.bind();
        auto controller = std::make_unique<RecordingCtlr>(main.get());
        controller->setParent(main.get());
        main->setupController(controller.get(), scope);
        controller->setTargetEid(module);
        return controller;
    }
    void cycle()
    {
        ostrel_test::runCycle(ui);
        ostrel_test::runCycle(engine);
        ostrel_test::runCycle(ui);
        ui.bind();
    }
    void clear()
    {
        for (ostrel_base::Event* e : events)
            e->release();
        events.clear();
        for (ostrel_base::Event* e : engineEvents)
            e->release();
        engineEvents.clear();
    }

    // The preferences and the library folders a controller makes (a rack's browser creates its
    // folders under the Music folder) stay in a temporary home.
    ostrel_test::ScopedHome fixtureHome;
    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain ui{9, 1u << 20, false, ostrel_base::Domain::kFlagHeapPool};
    ostrel_test::TestDomain engine{2};
    std::unique_ptr<ostrel_oc_ctl::ZCMainCtlr> main;
    ModuleSink* sink = nullptr;
    ostrel_base::EntityId module{};
    std::vector<ostrel_base::Event*> events;
    std::vector<ostrel_base::Event*> engineEvents;
};

} // namespace ostrel_oc_ctl_test
