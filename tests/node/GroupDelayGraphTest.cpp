// The stack output's delay line as an object among others: a deep walk (moving a session to
// another domain, handing it over a queue) reaches the line itself and what it holds.

#include "NodeFixture.h"

#include "node/GroupDelayGraph.h"
#include "node/NodeGraph.h"

#include <string>

namespace {

using ostrel_node::GroupDelayGraph;

class GroupDelayGraphTest : public ostrel_test::NodeTest {};

TEST_F(GroupDelayGraphTest, DeepWalkReachesTheLineItsGraphAndItsBufferWithoutComplaint)
{
    GroupDelayGraph* line = GroupDelayGraph::create(mm(), ctx);
    ASSERT_NE(line, nullptr);
    keep(line)->release(); // create's count, now held by the fixture
    ASSERT_NE(line->getGraph(), nullptr);
    ASSERT_NE(line->getOutputBuffer(), nullptr);
    logs.take();

    ostrel_test::TestDomain other(5);
    engine.bind();
    line->setDomainDeep(other.domain);
    EXPECT_EQ(line->getDomain(), other.domain);
    EXPECT_EQ(line->getGraph()->getDomain(), other.domain);
    EXPECT_EQ(line->getOutputBuffer()->getDomain(), other.domain);
    EXPECT_EQ(logs.take().find("does not implement traverse"), std::string::npos);
    line->setDomainDeep(engine.domain);
    // The walks' visitors hold the domain they were given: they go before that domain does.
    engine.drain();
}

} // namespace
