// The plug-in helper closes a hosted unit on its own thread (9016) and answers 9017; answers a full
// reply queue refuses are held and handed over in order before the helper stops serving.

#include "engine/audio/AudioUnitHelper.h"

#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "plat/lv2/Lv2Unit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ostrel_base::AtomicQueue;
using ostrel_base::Object;
using ostrel_base::PointerWrapper;
using ostrel_base::StandardMessage;
using ostrel_model::AuHelperMain;

TEST(AuHelperUnitClose, ShutdownClosesTheUnitAndAnswers9017)
{
    ostrel_test::TestDomain d(1);
    AtomicQueue* requests = AtomicQueue::create(d.mm, 16);
    AtomicQueue* replies = AtomicQueue::create(d.mm, 16);
    requests->retain();
    replies->retain();
    ostrel_plat::Lv2OpenSettings settings;
    settings.searchPath = "/usr/lib/lv2";
    auto unit = ostrel_plat::Lv2Host::open("http://lv2plug.in/plugins/eg-amp", settings, nullptr);
    ASSERT_TRUE(unit && unit->initialize());
    PointerWrapper* wrapped = PointerWrapper::create(d.mm, unit.release());
    StandardMessage* message =
        StandardMessage::create(d.mm, AuHelperMain::kShutdownUnit, ostrel_base::EntityId{}, ostrel_base::EntityId{},
                                wrapped, nullptr);
    message->retain();
    ASSERT_EQ(requests->addRaw(message), AtomicQueue::kOk);
    {
        AuHelperMain helper(requests, replies);
        EXPECT_EQ(helper.handleDomainEvents(), 1u);
        EXPECT_EQ(helper.getUnansweredCount(), 0u);
    }
    replies->refill();
    Object* back = nullptr;
    ASSERT_NE(replies->removeRaw(&back), AtomicQueue::kEmpty);
    EXPECT_EQ(back, message);
    EXPECT_EQ(message->getType(), AuHelperMain::kShutdownUnitDone);
    EXPECT_EQ(wrapped->getPointer(), nullptr); // closed, and never closed twice
    message->release();
    requests->release();
    replies->release();
    d.drain();
}

// The dispatcher is slow to read: its reply queue is full when 8502 comes, so 8503 is held with
// the answers before it. The helper takes no request after 8502, but it serves on until every
// held answer is out, 8503 last; a main loop pumping while isServing() so never leaves the
// dispatcher waiting for the shutdown answer.
TEST(AuHelperHeldReplies, ShutdownAnswerHeldByAFullReplyQueueStillGoesOutBeforeServingEnds)
{
    ostrel_test::TestDomain d(1);
    constexpr uint32_t kCapacity = AtomicQueue::kMinimumCapacity;
    AtomicQueue* requests = AtomicQueue::create(d.mm, 4 * kCapacity);
    AtomicQueue* replies = AtomicQueue::create(d.mm, kCapacity);
    requests->retain();
    replies->retain();
    std::vector<StandardMessage*> sent;
    auto send = [&](uint32_t type) {
        StandardMessage* m = StandardMessage::create(d.mm, type, {}, {}, nullptr, nullptr);
        m->retain();
        sent.push_back(m);
        ASSERT_EQ(requests->addRaw(m), AtomicQueue::kOk);
    };
    for (uint32_t i = 0; i < kCapacity + 3; ++i)
        send(AuHelperMain::kFileSaveDone);
    send(AuHelperMain::kShutdown);
    send(AuHelperMain::kFileSaveDone); // after 8502: never served

    AuHelperMain helper(requests, replies);
    EXPECT_EQ(helper.handleDomainEvents(), kCapacity + 4);
    EXPECT_EQ(helper.getHeldReplyCount(), 4u);
    EXPECT_TRUE(helper.isServing()) << "serving ended with 8503 still held";

    std::vector<Object*> answers;
    auto takeReplies = [&] {
        replies->refill();
        for (Object* item = nullptr; replies->removeRaw(&item) == AtomicQueue::kOk;)
            answers.push_back(item);
    };
    // The main loop as the application and the thread test run it.
    for (int pumps = 0; helper.isServing() && pumps < 10; ++pumps) {
        takeReplies();
        EXPECT_EQ(helper.handleDomainEvents(), 0u);
    }
    EXPECT_FALSE(helper.isServing());
    takeReplies();
    ASSERT_EQ(answers.size(), kCapacity + 4);
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], sent[i]) << "answer " << i;
    EXPECT_EQ(sent[kCapacity + 3]->getType(), AuHelperMain::kShutdownDone);
    EXPECT_EQ(sent.back()->getType(), AuHelperMain::kFileSaveDone);
    EXPECT_EQ(helper.getRefusedReplyCount(), 4u);
    for (StandardMessage* m : sent)
        m->release();
    requests->release();
    replies->release();
    d.drain();
}

} // namespace
