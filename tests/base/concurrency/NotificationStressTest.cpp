// Subscriptions across two threads: the engine domain publishes on its thread while the
// interface domain, on another, fans the notifications out and keeps subscribing and
// unsubscribing one of its entities through commands.

#include "../NotificationFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::Listener;
using ostrel_test::LogCapture;
using ostrel_test::NotifyDomain;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the point is that the exchange ends, not how fast (sanitizer builds are slow).
constexpr auto kNotifyDeadline = std::chrono::seconds(120);
constexpr int32_t kCount = 3000;
constexpr int32_t kWindow = 200; // notifications in flight at most
constexpr uint32_t kNotifyEventType = 7001;
constexpr uint32_t kProperty = 1001;

// The value a notification carries: the Integer value object of either kind.
int32_t valueOf(Event* event)
{
    if (auto* m = dynamic_cast<StandardMessage*>(event))
        return static_cast<Integer*>(m->getValueObject())->getValue();
    return static_cast<Integer*>(static_cast<ostrel_test::TestPropertyMessage*>(event)->valueObject)->getValue();
}

// Records the values one subscriber got, on the interface thread only.
struct Tally {
    std::vector<int32_t> values;
    std::atomic<int32_t> count{0};
    void attach(Listener* l)
    {
        l->onEvent = [this](Listener*, Event* e) {
            values.push_back(valueOf(e));
            count.fetch_add(1, std::memory_order_release);
        };
    }
};

TEST(NotificationStressTest, PublishingWhileTheSubscribingDomainChurns)
{
    ostrel_test::installTestMessageMakers();
    LogCapture logs;
    NotifyDomain engine(2);
    NotifyDomain ui(9);
    ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
    Listener* module = engine.listener(30);
    Listener* steady = ui.listener(60);   // event type, subscribed throughout
    Listener* watcher = ui.listener(60);  // property, subscribed throughout
    Listener* churner = ui.listener(60);  // event type, on and off
    Tally steadyTally, watcherTally, churnTally;
    steadyTally.attach(steady);
    watcherTally.attach(watcher);
    churnTally.attach(churner);
    ui.bind();
    ui.domain->subscribeToEventType(steady->id(), module->id(), kNotifyEventType);
    ui.domain->subscribeToProperty(watcher->id(), module->id(), kProperty);
    ostrel_test::settle({&ui, &engine});
    ASSERT_EQ(engine.manager()->findSubscribers(module->id(), Event::makeEventKey(kNotifyEventType, 0, 0))->size(), 1u);

    std::atomic<bool> stop{false};
    std::thread engineThread([&] {
        int32_t published = 0;
        while (!stop.load(std::memory_order_acquire)) {
            engine.receive();
            if (published < kCount && published - steadyTally.count.load(std::memory_order_acquire) < kWindow) {
                MemoryManager* mm = engine.mm;
                engine.domain->publishEvent(StandardMessage::create(mm, kNotifyEventType, module->id(), engine.self(),
                                                                    nullptr, Integer::create(mm, published)));
                engine.domain->notifyPropertyChanged(module->id(), kProperty, nullptr, Integer::create(mm, published));
                ++published;
            }
            engine.finish();
            engine.domain->serviceStep();
            std::this_thread::yield();
        }
    });
    std::thread uiThread([&] {
        const auto deadline = Clock::now() + kNotifyDeadline;
        bool on = false;
        for (uint32_t cycle = 0; Clock::now() < deadline; ++cycle) {
            ui.receive();
            if (steadyTally.count.load() == kCount && watcherTally.count.load() == kCount)
                break;
            if (cycle % 7 == 0) {
                if (on)
                    ui.domain->unsubscribeFromEventType(churner->id(), module->id(), kNotifyEventType);
                else
                    ui.domain->subscribeToEventType(churner->id(), module->id(), kNotifyEventType);
                on = !on;
            }
            ui.finish();
            ui.domain->serviceStep();
            std::this_thread::yield();
        }
        ui.finish();
        stop.store(true, std::memory_order_release);
    });
    uiThread.join();
    engineThread.join();

    // Every notification reached the steady subscribers once and in order, whatever the
    // churning subscriber did; the churner never saw one twice.
    ASSERT_EQ(steadyTally.values.size(), size_t(kCount));
    ASSERT_EQ(watcherTally.values.size(), size_t(kCount));
    for (int32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(steadyTally.values[size_t(i)], i);
        ASSERT_EQ(watcherTally.values[size_t(i)], i);
    }
    EXPECT_GT(churnTally.values.size(), 0u);
    for (size_t i = 1; i < churnTally.values.size(); ++i)
        EXPECT_LT(churnTally.values[i - 1], churnTally.values[i]);

    ostrel_test::settle({&ui, &engine});
    for (Listener* l : {steady, watcher, churner})
        l->onEvent = nullptr;
    ui.bind();
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
}

} // namespace
