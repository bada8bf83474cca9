// The process-wide JACK client against a real server: one client shared by its users, the
// order of one cycle and the render hook's hand-over.

#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/AllocCounter.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using ostrel_plat::JackClient;
using ostrel_test::waitUntil;

namespace {

// Writes the steps of one armed cycle into fixed storage (process thread, no allocation).
struct CycleJournal : JackClient::Participant {
    enum Step : uint8_t { kRead = 1, kPrepare, kHook, kFinish };
    std::array<uint8_t, 8> steps{};
    std::atomic<uint32_t> used{0};
    std::atomic<bool> armed{false};
    std::atomic<bool> outsideFlagged{false};
    std::atomic<uint64_t> hookStart{0};
    JackClient* jack = nullptr;

    void note(uint8_t step)
    {
        if (!armed.load())
            return;
        const uint32_t n = used.load();
        if (n < steps.size()) {
            steps[n] = step;
            used.store(n + 1);
        }
        if (step == kFinish)
            armed.store(false);
    }
    void readInputs(uint32_t) override
    {
        if (!JackClient::inProcessCallback())
            outsideFlagged.store(true);
        note(kRead);
    }
    void prepareOutputs(uint32_t) override { note(kPrepare); }
    void finishCycle(uint32_t) override { note(kFinish); }
    static void hook(void* context, uint32_t, uint64_t cycleStartNs)
    {
        auto* self = static_cast<CycleJournal*>(context);
        if (self->armed.load() && self->used.load() > 0)
            self->hookStart.store(cycleStartNs == self->jack->cycleStartNs() ? cycleStartNs : 0);
        self->note(kHook);
    }
};

class JackClientTest : public ostrel_test::JackServerTest {};

TEST_F(JackClientTest, OneClientIsSharedAndClosesWithItsLastHolder)
{
    std::shared_ptr<JackClient> a = ostrel_test::openUnderNameLock("ostrel-client-test", [&] { return JackClient::open("ostrel-client-test"); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a, ostrel_test::openUnderNameLock("another-name", [&] { return JackClient::open("another-name"); }));
    EXPECT_EQ("ostrel-client-test", a->name());
    EXPECT_EQ(48000u, a->sampleRate());
    EXPECT_EQ(256u, a->bufferSize());
    EXPECT_TRUE(a->isRunning());
    EXPECT_FALSE(JackClient::inProcessCallback());
    a.reset();
    const ostrel_test::PeerResult lsp = ostrel_test::runPeer({"jack_lsp"});
    EXPECT_EQ(std::string::npos, lsp.output.find("ostrel-client-test")) << lsp.output;
}

TEST_F(JackClientTest, ACycleReadsPreparesRendersAndFinishesInThatOrder)
{
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel-client-test", [&] { return JackClient::open("ostrel-client-test"); });
    ASSERT_TRUE(jack);
    CycleJournal journal;
    journal.jack = jack.get();
    ASSERT_TRUE(jack->addParticipant(&journal));
    jack->setProcessHook(&CycleJournal::hook, &journal);
    // Wait for a cycle boundary so that the armed cycle is seen from its start.
    const uint64_t count = jack->cycleCount();
    ASSERT_TRUE(waitUntil([&] { return jack->cycleCount() > count + 1; }));
    journal.armed.store(true);
    ASSERT_TRUE(waitUntil([&] { return !journal.armed.load(); }));
    jack->setProcessHook(nullptr, nullptr);
    EXPECT_TRUE(jack->removeParticipant(&journal));
    EXPECT_FALSE(jack->removeParticipant(&journal));

    // The armed flag may have come in the middle of a cycle; the last four steps are one
    // whole cycle in order.
    const uint32_t n = journal.used.load();
    ASSERT_GE(n, 4u);
    EXPECT_EQ((std::array<uint8_t, 4>{CycleJournal::kRead, CycleJournal::kPrepare, CycleJournal::kHook,
                                      CycleJournal::kFinish}),
              (std::array<uint8_t, 4>{journal.steps[n - 4], journal.steps[n - 3], journal.steps[n - 2],
                                      journal.steps[n - 1]}));
    EXPECT_NE(0u, journal.hookStart.load()) << "the hook gets the cycle's start time";
    EXPECT_FALSE(journal.outsideFlagged.load());
}

TEST_F(JackClientTest, AfterSetProcessHookReturnsTheOldHookIsNeverCalledAgain)
{
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel-client-test", [&] { return JackClient::open("ostrel-client-test"); });
    ASSERT_TRUE(jack);
    struct Counter {
        std::atomic<uint32_t> calls{0};
        static void hook(void* c, uint32_t, uint64_t) { static_cast<Counter*>(c)->calls.fetch_add(1); }
    };
    for (int round = 0; round < 20; ++round) {
        Counter first, second;
        jack->setProcessHook(&Counter::hook, &first);
        ASSERT_TRUE(waitUntil([&] { return first.calls.load() > 0; }));
        jack->setProcessHook(&Counter::hook, &second);
        const uint32_t after = first.calls.load();
        ASSERT_TRUE(waitUntil([&] { return second.calls.load() > 1; }));
        EXPECT_EQ(after, first.calls.load()) << "round " << round;
    }
    jack->setProcessHook(nullptr, nullptr);
}

// A participant whose owner goes once removeParticipant returned (a MIDI client closing, its
// receivers with it): the removal waits for a cycle that is still in the participant however
// long that cycle takes, here a hook held up longer than the removal's own patience (a process
// thread starved on a loaded machine).
TEST_F(JackClientTest, RemoveParticipantWaitsForASlowCycleToLeaveIt)
{
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel-client-test", [&] { return JackClient::open("ostrel-client-test"); });
    ASSERT_TRUE(jack);
    struct Slow : JackClient::Participant {
        std::atomic<bool> hold{false};
        std::atomic<bool> inCycle{false};
        static void hook(void* context, uint32_t, uint64_t)
        {
            auto* self = static_cast<Slow*>(context);
            if (!self->hold.exchange(false))
                return;
            self->inCycle.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            self->inCycle.store(false);
        }
    } slow;
    ASSERT_TRUE(jack->addParticipant(&slow));
    jack->setProcessHook(&Slow::hook, &slow);
    slow.hold.store(true);
    ASSERT_TRUE(waitUntil([&] { return slow.inCycle.load(); }));
    EXPECT_TRUE(jack->removeParticipant(&slow));
    EXPECT_FALSE(slow.inCycle.load()) << "removeParticipant returned while a cycle was still under way";
    jack->setProcessHook(nullptr, nullptr);
}

// An owner that lets go last leaves its ports to the close (deactivated first, so no latency
// walk can run while they go): it is told so only when nobody else holds the client, and an
// open meanwhile does not take the closing client up again but waits for a new one.
TEST_F(JackClientTest, TheLastHolderIsToldAndAnOpenMeanwhileWaitsForTheClose)
{
    std::shared_ptr<JackClient> a = ostrel_test::openUnderNameLock("ostrel-client-test", [&] { return JackClient::open("ostrel-client-test"); });
    ASSERT_TRUE(a);
    std::shared_ptr<JackClient> other = a;
    EXPECT_FALSE(JackClient::closesWith(a));
    other.reset();
    ASSERT_NE(nullptr, jack_port_register(a->handle(), "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    ASSERT_TRUE(JackClient::closesWith(a));

    std::atomic<bool> letGo{false};
    std::atomic<bool> openedBeforeLetGo{false};
    std::shared_ptr<JackClient> next;
    std::thread opener([&] {
        next = JackClient::open("ostrel-client-test");
        openedBeforeLetGo.store(!letGo.load());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    letGo.store(true);
    a.reset();
    opener.join();
    ASSERT_TRUE(next);
    EXPECT_FALSE(openedBeforeLetGo.load()) << "an open took up the client its last holder was closing";
    const ostrel_test::PeerResult lsp = ostrel_test::runPeer({"jack_lsp"});
    EXPECT_EQ(std::string::npos, lsp.output.find(next->name() + ":left")) << "the port outlived its client\n"
                                                                          << lsp.output;
}

} // namespace
