// The plug-in helper closes a hosted unit on its own thread (9016) and answers 9017.

#include "engine/audio/AudioUnitHelper.h"

#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "plat/lv2/Lv2Unit.h"

#include <gtest/gtest.h>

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

} // namespace
