// The plug-in helper's queues between two threads, as the application runs them: a dispatcher
// thread of its own domain sends state captures (1025), state applies (1027) and save notices
// (1038) of one unit, then 8502 and one request more; the main thread pumps the helper while a
// third thread renders the unit. The replies come back in the order sent, each capture and
// apply done, 8502 answered and the request after it left untouched in the queue.

#include "engine/audio/AudioUnitHelper.h"

#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"
#include "plat/lv2/Lv2Unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using ostrel_base::AtomicQueue;
using ostrel_base::Event;
using ostrel_base::Object;
using ostrel_event::AuPresetMessage;
using ostrel_model::AuHelperMain;
using ostrel_model::AuPresetMeta;

constexpr int kRounds = 40;

struct Sent {
    Event* event;
    uint32_t type;
};

// The dispatcher's side: makes and sends everything, then reads the replies until 8503.
struct DispatcherSide {
    AtomicQueue* requests = nullptr;
    AtomicQueue* replies = nullptr;
    ostrel_plat::HostedUnit* unit = nullptr;
    std::vector<Sent> sent;
    std::vector<uint32_t> answered;
    std::vector<uint32_t> successes;
    std::atomic<bool> allSent{false};
    std::atomic<Object*> leftOver{nullptr}; // handed back by the main thread
    bool queueRefused = false;

    void send(Event* event)
    {
        event->retain();
        sent.push_back({event, event->getType()});
        while (requests->addRaw(event) == AtomicQueue::kFull)
            std::this_thread::yield();
    }
    void run()
    {
        ostrel_test::TestDomain own(2);
        for (int i = 0; i < kRounds; ++i) {
            AuPresetMeta* meta = AuPresetMeta::create(own.mm, "Round", 0, nullptr);
            for (uint32_t type : {AuPresetMessage::kSaveToMediaFolder, AuPresetMessage::kSetUserPresetFromClassInfo}) {
                AuPresetMessage* m = AuPresetMessage::create(own.mm, type, {}, {});
                m->setPresetMeta(meta);
                m->setAudioUnit(unit);
                send(m);
            }
            send(ostrel_base::StandardMessage::create(own.mm, AuHelperMain::kFileSaveDone, {}, {}, nullptr, nullptr));
        }
        send(ostrel_base::StandardMessage::create(own.mm, AuHelperMain::kShutdown, {}, {}, nullptr, nullptr));
        send(ostrel_base::StandardMessage::create(own.mm, AuHelperMain::kFileSaveDone, {}, {}, nullptr, nullptr));
        allSent.store(true, std::memory_order_release);
        while (answered.empty() || answered.back() != AuHelperMain::kShutdownDone) {
            Object* got = nullptr;
            if (replies->removeRaw(&got) == AtomicQueue::kEmpty) {
                replies->refill();
                std::this_thread::yield();
                continue;
            }
            auto* event = static_cast<Event*>(got);
            answered.push_back(event->getType());
            auto* preset = dynamic_cast<AuPresetMessage*>(event);
            successes.push_back(preset ? preset->getSuccess() : 1);
        }
        while (!leftOver.load(std::memory_order_acquire))
            std::this_thread::yield();
        for (const Sent& s : sent)
            s.event->release();
        own.drain();
    }
};

TEST(AuHelperQueueThread, RequestsOfOneUnitAreServedInOrderUntil8502WhileTheUnitRenders)
{
    ostrel_test::TestDomain mainDomain(1);
    AtomicQueue* requests = AtomicQueue::create(mainDomain.mm, 64);
    AtomicQueue* replies = AtomicQueue::create(mainDomain.mm, 64);
    requests->retain();
    replies->retain();
    ostrel_plat::Lv2OpenSettings settings;
    settings.searchPath = "/usr/lib/lv2";
    settings.maxBlockLength = 256;
    auto unit = ostrel_plat::Lv2Host::open("http://lv2plug.in/plugins/eg-amp", settings, nullptr);
    ASSERT_TRUE(unit && unit->initialize());

    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop.load(std::memory_order_acquire)) {
            unit->beginCycle(256);
            unit->render(256);
            std::this_thread::yield();
        }
    });
    DispatcherSide dispatcher;
    dispatcher.requests = requests;
    dispatcher.replies = replies;
    dispatcher.unit = unit.get();
    std::thread hub([&] { dispatcher.run(); });

    {
        AuHelperMain helper(requests, replies);
        while (helper.isServing()) {
            helper.handleDomainEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The request after 8502 stays where it was: not served, not answered.
        while (!dispatcher.allSent.load(std::memory_order_acquire))
            std::this_thread::yield();
        Object* rest = nullptr;
        requests->refill();
        ASSERT_EQ(requests->removeRaw(&rest), AtomicQueue::kOk);
        EXPECT_EQ(static_cast<Event*>(rest)->getType(), AuHelperMain::kFileSaveDone);
        EXPECT_EQ(helper.handleDomainEvents(), 0u);
        dispatcher.leftOver.store(rest, std::memory_order_release);
    }
    hub.join();
    stop.store(true, std::memory_order_release);
    render.join();

    ASSERT_EQ(dispatcher.answered.size(), dispatcher.sent.size() - 1);
    for (size_t i = 0; i < dispatcher.answered.size(); ++i) {
        EXPECT_EQ(dispatcher.answered[i], dispatcher.sent[i].type + 1) << "reply " << i;
        EXPECT_EQ(dispatcher.successes[i], 1u) << "reply " << i;
    }
    requests->release();
    replies->release();
    mainDomain.drain();
}

} // namespace
