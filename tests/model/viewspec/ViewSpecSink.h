#pragma once
// A recording entity of the test's own domain standing where a module would be: every event a
// binding posts to it is kept (retained) in order, so a test reads the command as it arrived.

#include "base/BaseFixture.h"
#include "base/Entity.h"
#include "base/Event.h"

#include <vector>

namespace ostrel_viewspec_test {

class EventSink : public ostrel_base::Entity {
public:
    static EventSink* make(ostrel_base::MemoryManager* mm, std::vector<ostrel_base::Event*>* into)
    {
        auto* sink = ostrel_base::Object::construct<EventSink>(mm);
        sink->initWithScope(0, 3);
        sink->events = into;
        return sink;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        ++received;
        if (!keep)
            return;
        event->retain();
        events->push_back(event);
    }
    std::vector<ostrel_base::Event*>* events = nullptr;
    // Off: events are only counted (the domain lets them go after delivery).
    bool keep = true;
    uint32_t received = 0;
};

// The domain (9) with a sink entity under a module-like id.
class SinkTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        sink = EventSink::make(mm(), &events);
        sink->retain();
        target = sink->getEntityId();
    }
    void TearDown() override
    {
        clear();
        dom.domain->removeEntity(sink);
        sink->release();
        dom.drain();
    }
    void clear()
    {
        for (ostrel_base::Event* e : events)
            e->release();
        events.clear();
    }
    template <class T>
    T* only()
    {
        EXPECT_EQ(events.size(), 1u);
        return events.size() == 1 ? dynamic_cast<T*>(events[0]) : nullptr;
    }

    std::vector<ostrel_base::Event*> events;
    EventSink* sink = nullptr;
    ostrel_base::EntityId target{};
    const ostrel_base::EntityId view{9, 2, 5, 17};
};

} // namespace ostrel_viewspec_test
