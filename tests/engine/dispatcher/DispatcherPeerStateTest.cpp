// The states other domains report (8505): recorded on the domain and its connection, and a
// sibling pair that has ended both ways waits on the pending list for its tear-down.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/DomainConnection.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "engine/AllLayers.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;

class PeerStateTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_model::installAllLayers(); }
    void report(uint32_t domainId, int32_t state)
    {
        dut.bind();
        d->handleEvent(StandardMessage::create(dut.mm, 8505, EntityId{uint16_t(domainId), 0, 1, 1}, d->getEntityId(),
                                               nullptr, Integer::create(dut.mm, state)),
                       nullptr, nullptr);
    }
    size_t pendingOfType(uint32_t type)
    {
        std::lock_guard<std::mutex> lock(d->getPendingMutexForTest());
        size_t n = 0;
        ArrayList* list = d->getPendingListForTest();
        for (uint32_t i = 0; list && i < list->size(); ++i)
            n += Event::cast(list->get(i)) && Event::cast(list->get(i))->getType() == type;
        return n;
    }

    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::Dispatcher* d = dut.d;
};

TEST_F(PeerStateTest, StateIsRecordedOnTheDomainAndItsConnection)
{
    Peer engine(25, d);
    report(25, 4);
    EXPECT_EQ(d->getConnection(25)->getPeerState(), 4u);
    EXPECT_EQ(engine.domain->getDomainState(), 4u);
    report(44, 3);
    EXPECT_NE(logs.take().find("Dispatcher.setDomainState, domId: 44 state: 3 NO DOMAIN CONNECTION!!!"),
              std::string::npos);
    EXPECT_EQ(pendingOfType(8507), 0u);
}

TEST_F(PeerStateTest, SiblingPairThatEndedBothWaysIsTornDownFromThePendingList)
{
    Peer engine(25, d);
    Peer ui(61, d);
    dut.bind();
    d->setDomainSibling(25, 61);
    report(61, 3);
    report(25, 5);
    EXPECT_EQ(pendingOfType(8507), 0u); // the interface domain still runs
    report(61, 0);
    EXPECT_EQ(pendingOfType(8507), 1u);
    EXPECT_NE(logs.take().find("sibling shutdown detected, close domains"), std::string::npos);
}

TEST_F(PeerStateTest, ASiblingThatHasNotReportedYetIsNotEnded)
{
    Peer engine(25, d);
    Peer ui(61, d);
    dut.bind();
    d->setDomainSibling(25, 61);
    // The engine ends before its interface domain has said anything: the interface domain's
    // initial 0 is no "stopped".
    report(25, 5);
    EXPECT_EQ(pendingOfType(8507), 0u);
    EXPECT_EQ(logs.take().find("sibling shutdown detected"), std::string::npos);
    // Once it reports that it stopped, the pair goes.
    report(61, 0);
    EXPECT_EQ(pendingOfType(8507), 1u);
}

} // namespace
} // namespace ostrel_engine_test
