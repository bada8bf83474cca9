// The stack output's delay line as an object among others: a deep walk (moving a session to
// another domain, handing it over a queue) reaches the line itself and what it holds.

#include "NodeFixture.h"

#include "node/GroupDelayGraph.h"
#include "node/NodeGraph.h"

#include <algorithm>
#include <string>
#include <vector>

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

// Raising the delay must not play what the line held at its old length: the frames the read
// head meets before the first new write come out silent.
TEST_F(GroupDelayGraphTest, ARaisedDelayStartsWithSilenceNotWithTheLinesOldAudio)
{
    engine.bind();
    GroupDelayGraph* line = GroupDelayGraph::create(mm(), ctx);
    ASSERT_NE(line, nullptr);
    keep(line)->release();
    line->setDelayLength(200);
    ostrel_model::MediaBufferAudio* in = audioBuffer(2);
    for (uint32_t c = 0; c < 2; ++c)
        std::fill_n(channel(in, c), kBufferFrames, 0.5f);
    for (int cycle = 0; cycle < 3; ++cycle) {
        line->getGraph()->beginCycle(ctx);
        ASSERT_NE(line->render(ctx, in), nullptr);
    }

    // The line now holds the old audio from frame 200 on; the new delay reads from frame 0.
    line->setDelayLength(600);
    for (uint32_t c = 0; c < 2; ++c)
        std::fill_n(channel(in, c), kBufferFrames, 0.25f);
    std::vector<float> heard[2];
    for (int cycle = 0; cycle < 2; ++cycle) {
        line->getGraph()->beginCycle(ctx);
        auto* out = static_cast<ostrel_model::MediaBufferAudio*>(line->render(ctx, in));
        ASSERT_NE(out, nullptr);
        for (uint32_t c = 0; c < 2; ++c)
            heard[c].insert(heard[c].end(), channel(out, c), channel(out, c) + kBufferFrames);
    }
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t i = 0; i < 600; ++i)
            ASSERT_EQ(0.0f, heard[c][i]) << "channel " << c << " frame " << i;
        EXPECT_EQ(0.25f, heard[c][600]) << "channel " << c;
    }
    engine.drain();
}

} // namespace
