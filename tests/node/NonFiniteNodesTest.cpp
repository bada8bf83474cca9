// One NaN or infinity through every rendering path of the nodes with memory (the ladders'
// single and paired channels and modes, the delay line steady, shifting by one frame, gliding,
// at control rate): the call that meets it may be damaged, every later call is finite, and
// the node still passes signal.

#include "NodeFixture.h"

#include "node/AudioDelayNode.h"
#include "node/BufferNode.h"
#include "node/ConstNode.h"
#include "node/LpFilterNode.h"
#include "node/MultiFilterNode.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// Drives nodes call by call with one non-finite input in call 0 and ordinary input afterwards,
// then checks the output of the later calls. The audio test builds a fresh graph and node for each
// pairing of table case and bad value, so no state passes between runs. The control-rate test
// feeds a delay from a small source node whose value the test changes before each render. Both
// tests also require a minimum output level near the end, since a node that fell silent would pass
// the finiteness check alone.
class NonFiniteNodesTest : public ostrel_test::NodeTest {
protected:
    // A sine in every channel of `in`, cycle `cycle`.
    void sine(MediaBufferAudio* in, uint32_t channels, uint32_t cycle)
    {
        // The phase runs on from call to call because frame k of a cycle is cycle * kBufferFrames
        // + k. The channel number is added as a phase offset, so the channels carry different
        // signals.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t k = 0; k < kBufferFrames; ++k)
                channel(in, c)[k] = 0.3f * std::sin(0.05f * float(cycle * kBufferFrames + k) + float(c));
    }
};

// Control-rate values, all `value`, from a buffer of its own.
class NonFiniteCvNode : public Node {
public:
    // The node holds its own reference to the buffer, taken here and given back in deInit.
    static NonFiniteCvNode* create(ostrel_base::MemoryManager* mm, uint32_t frames)
    {
        NonFiniteCvNode* node = Object::construct<NonFiniteCvNode>(mm);
        node->initNode(nullptr);
        node->values = MediaBuffer::create(mm, MediaBuffer::kMediaCv, 4, frames);
        node->values->retain();
        return node;
    }
    void deInit() override
    {
        ostrel_base::releaseAndClear(values);
        Node::deInit();
    }
    // Ignores the buffer it is offered and returns its own. The frames are rewritten on each call,
    // so a new `value` takes effect at the next render and an earlier NaN does not linger here.
    MediaBuffer* renderMono(ostrel_model::RenderContext*, MediaBuffer*) override
    {
        // n stays 0 unless channelSamples sets it, and a null pointer also ends the loop before
        // any write.
        uint32_t n = 0;
        float* data = channelSamples(values, 0, &n);
        for (uint32_t i = 0; data && i < n; ++i)
            data[i] = value;
        return values;
    }
    MediaBuffer* values = nullptr;
    float value = 0.0f;
};

// An empty range counts as finite, so a caller must check separately that there are samples to
// look at.
bool finite(const float* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

TEST_F(NonFiniteNodesTest, AudioPathsAreFiniteFromTheCallAfterTheBadSample)
{
    struct Case {
        const char* name;
        uint32_t channels;
        // The node over `input`.
        std::function<Node*(NodeGraph*, Node*)> make;
    };
    const Case cases[] = {
        {"LpFilter mono", 1,
         [&](NodeGraph* g, Node* in) -> Node* {
             LpFilterNode* f = LpFilterNode::create(mm(), g, in, nullptr);
             f->setResonance(0.9f);
             return f;
         }},
        {"LpFilter pair", 2, [&](NodeGraph* g, Node* in) -> Node* { return LpFilterNode::create(mm(), g, in, nullptr); }},
        {"LpFilter pair and one", 3,
         [&](NodeGraph* g, Node* in) -> Node* { return LpFilterNode::create(mm(), g, in, nullptr); }},
        {"MultiFilter high-pass, three channels", 3,
         [&](NodeGraph* g, Node* in) -> Node* {
             MultiFilterNode* f = MultiFilterNode::create(mm(), g, in, nullptr, nullptr, nullptr);
             f->setEngineContext(ctx);
             f->setMode(MultiFilterNode::kModeHighPass);
             return f;
         }},
        {"MultiFilter band-pass with an envelope", 2,
         [&](NodeGraph* g, Node* in) -> Node* {
             ConstNode* env = ConstNode::create(mm(), g, Node::kControlRate);
             env->setValue(0.3f);
             MultiFilterNode* f = MultiFilterNode::create(mm(), g, in, env, nullptr, nullptr);
             f->setEngineContext(ctx);
             f->setMode(MultiFilterNode::kModeBandPass);
             f->setResonance(0.8f);
             return f;
         }},
        {"AudioDelay steady, shorter than a call", 2,
         [&](NodeGraph* g, Node* in) -> Node* {
             AudioDelayNode* d = AudioDelayNode::create(mm(), g, in);
             d->allocDelayBuffer(ctx, 2, 0.1f);
             d->setLenInSamp(100);
             d->setFeedback(0.5f);
             d->resetState();
             return d;
         }},
        {"AudioDelay steady, longer than a call", 2,
         [&](NodeGraph* g, Node* in) -> Node* {
             AudioDelayNode* d = AudioDelayNode::create(mm(), g, in);
             d->allocDelayBuffer(ctx, 2, 0.1f);
             // Frame 200 of call 0 would leave a 1500-frame delay at frame 1700, in a later call.
             // The case therefore fails if the bad sample is replayed from the line.
             d->setLenInSamp(1500);
             d->resetState();
             return d;
         }},
        {"AudioDelay one frame, no feedback", 2,
         [&](NodeGraph* g, Node* in) -> Node* {
             AudioDelayNode* d = AudioDelayNode::create(mm(), g, in);
             d->allocDelayBuffer(ctx, 2, 0.01f);
             d->setLenInSamp(1);
             d->resetState();
             return d;
         }},
        {"AudioDelay one frame, feedback", 2,
         [&](NodeGraph* g, Node* in) -> Node* {
             AudioDelayNode* d = AudioDelayNode::create(mm(), g, in);
             d->allocDelayBuffer(ctx, 2, 0.01f);
             d->setLenInSamp(1);
             d->setFeedback(0.3f);
             d->resetState();
             return d;
         }},
        {"AudioDelay gliding", 2,
         [&](NodeGraph* g, Node* in) -> Node* {
             AudioDelayNode* d = AudioDelayNode::create(mm(), g, in);
             d->allocDelayBuffer(ctx, 2, 0.1f);
             // The order matters: the reset happens at 2000 frames, and only then does the length
             // change to 300. With both lengths set before the reset there would be no distance
             // left to glide.
             d->setLenInSamp(2000);
             d->setFeedback(0.7f);
             d->resetState();
             // From here the read head glides towards the shorter delay.
             d->setLenInSamp(300);
             return d;
         }},
    };
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    for (const Case& c : cases) {
        for (float b : bad) {
            const std::string label = std::string(c.name) + (std::isnan(b) ? " NaN" : " -inf");
            NodeGraph* graph = makeGraph();
            AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
            Node* node = keep(c.make(graph, input));
            MediaBufferAudio* in = audioBuffer(c.channels);
            MediaBufferAudio* out = audioBuffer(c.channels);
            // -1 means no bad call so far; otherwise this keeps the number of the first one.
            long badCycle = -1;
            float late = 0.0f;
            const uint32_t cycles = 24;
            for (uint32_t i = 0; i < cycles; ++i) {
                sine(in, c.channels, i);
                // The bad value goes into the last channel: the second of a pair, or the third
                // channel, which has no partner, in the three-channel cases. sine() rewrites the
                // whole input on the next call, so anything non-finite after that comes from the
                // node's memory.
                if (i == 0)
                    channel(in, c.channels - 1)[200] = b;
                input->setBuffer(in);
                out->clearBuffer();
                node->render(ctx, out);
                for (uint32_t ch = 0; ch < c.channels; ++ch) {
                    // Call 0 is exempt because it meets the bad sample itself.
                    if (i > 0 && badCycle < 0 && !finite(channel(out, ch), kBufferFrames))
                        badCycle = long(i);
                    // Only the last four calls count, 20 to 23 of 24, so output from before or
                    // just after the bad sample cannot satisfy the level check. A NaN would not
                    // raise `late`, as std::max keeps its first argument when the comparison is
                    // false; badCycle catches that case.
                    if (i + 4 >= cycles)
                        for (uint32_t k = 0; k < kBufferFrames; ++k)
                            late = std::max(late, std::fabs(channel(out, ch)[k]));
                }
            }
            EXPECT_EQ(-1, badCycle) << label << ": the first later call that is not finite";
            EXPECT_GT(late, 0.01f) << label << ": still passes signal";
        }
    }
}

TEST_F(NonFiniteNodesTest, ControlRateDelayIsFiniteFromTheCallAfterTheBadValue)
{
    AudioDelayNode* d = keep(AudioDelayNode::create(mm(), nullptr, nullptr));
    d->allocDelayBuffer(ctx, 1, 0.05f);
    d->setLenInSamp(10);
    d->setFeedback(0.5f);
    d->resetState();
    NonFiniteCvNode* source = keep(NonFiniteCvNode::create(mm(), ctx->getNumCtlFrames()));
    d->setSourceNode(source);
    MediaBuffer* out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
    for (uint32_t i = 0; i < 30; ++i) {
        // Here the NaN fills the whole of call 0, not a single frame, and the input is a constant
        // 0.25 from call 1 on.
        source->value = (i == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.25f);
        d->renderMono(ctx, out);
        uint32_t n = 0;
        const float* values = channelSamples(out, 0, &n);
        // Without frames, finite() would pass trivially and values[n - 1] below would read out of
        // bounds.
        ASSERT_GT(n, 0u);
        if (i > 0) {
            ASSERT_TRUE(finite(values, n)) << "call " << i;
        }
        // The input alone gives 0.25, so a larger output needs an echo on top. Even at one frame
        // per call, the 0.25 from call 1 is back after 10 frames, at call 11, long before this
        // one.
        if (i == 29) {
            EXPECT_GT(values[n - 1], 0.25f) << "the echo still adds to the input";
        }
    }
}

} // namespace
