// The two feedback delays, measured from their impulse responses through real graphs: where
// each echo lands (in samples) and how much every repeat keeps of the one before.

#include "NodeFixture.h"

#include "node/BufferNode.h"
#include "node/SimpleDelayNode.h"
#include "node/VarDelayNode.h"

#include <cmath>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBufferAudio;

namespace {

// Each test follows one order: choose a rate, build the graph with chain(), set the parameters,
// give the graph its context, then render with run(). The context comes after the rate because the
// delay line is sized from the rate at that moment.
class DelayNodesTest : public ostrel_test::NodeTest {
protected:
    // The input and output are reached differently when rendering: the input through its node, to
    // hand it a buffer, and the output by its id, which is what renderCycles() takes.
    struct Chain {
        NodeGraph* graph;
        AudioInputNode* input;
        uint32_t outputId;
    };

    // input -> make(input) -> audio output.
    template <class Make>
    Chain chain(Make make)
    {
        // The graph comes first because both nodes and make() need it; the null input and the 0 id
        // are filled in below.
        Chain c{makeGraph(), nullptr, 0};
        c.input = AudioInputNode::create(mm(), c.graph, 0);
        Node* delay = make(c.graph, c.input);
        c.outputId = c.graph->creatOutputNode(delay, ostrel_model::MediaBuffer::kMediaAudio, 0, 4, kBufferFrames)
                         ->getId();
        return c;
    }

    // Renders `total` samples whose input is `signal(i)` and returns the output.
    template <class Signal>
    std::vector<float> run(const Chain& c, size_t total, Signal signal)
    {
        // One pair of buffers serves all cycles, so each cycle's output is copied into the result
        // before the next cycle overwrites it.
        MediaBufferAudio* in = audioBuffer(1);
        MediaBufferAudio* out = audioBuffer(1);
        std::vector<float> result;
        // Rendering goes in whole cycles, so `total` is rounded up and the surplus cut at the end.
        // The nodes have still moved on through the cut samples, and a second run() on the same
        // chain continues from there while signal(i) starts again at 0.
        for (size_t start = 0; start < total; start += kBufferFrames) {
            for (uint32_t i = 0; i < kBufferFrames; ++i)
                channel(in, 0)[i] = signal(start + i);
            c.graph->setBufferForInputNode(c.input->getId(), in);
            const std::vector<float> s = renderCycles(c.graph, c.outputId, out, 1);
            result.insert(result.end(), s.begin(), s.end());
        }
        result.resize(total);
        return result;
    }

    static float impulse(size_t i) { return i == 0 ? 1.0f : 0.0f; }

    // Every sample not listed in `peaks` (index -> value) is 0.
    static void expectOnly(const std::vector<float>& s, const std::vector<std::pair<size_t, float>>& peaks,
                           const std::string& what)
    {
        // `peaks` must be sorted by index, and each index must lie inside `s`: only the entry at
        // `next` is compared, and it advances only when its sample is reached. Peaks get a small
        // tolerance, while the samples between them must be exactly 0.
        size_t next = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (next < peaks.size() && peaks[next].first == i) {
                EXPECT_NEAR(s[i], peaks[next].second, 1e-6f) << what << " at " << i;
                ++next;
            } else if (s[i] != 0.0f) {
                // Stops at the first stray sample, so that a wrong delay length doesn't report
                // thousands of failures.
                ADD_FAILURE() << what << ": stray " << s[i] << " at " << i;
                return;
            }
        }
    }
};

TEST_F(DelayNodesTest, SimpleDelayEchoesEverySecondWithFeedbackDecay)
{
    struct Row {
        double sampleRate;
        float feedback;
    };
    // The line holds one second at the engine's rate.
    const Row rows[] = {{44100, 0.5f}, {48000, 0.5f}, {44100, 0.25f}, {44100, 0.9f}, {96000, 0.0f}, {22050, 0.5f}};
    for (const Row& r : rows) {
        setupRates(r.sampleRate);
        const size_t second = size_t(r.sampleRate);
        SimpleDelayNode* delay = nullptr;
        // chain() returns no delay, so the lambda also stores the typed pointer that the settings
        // below need.
        Chain c = chain([&](NodeGraph* g, Node* in) { return delay = SimpleDelayNode::create(mm(), g, in); });
        delay->setFeedback(r.feedback);
        c.graph->setEngineContext(ctx);
        EXPECT_EQ(delay->getLineLength(), uint32_t(second));
        // The 10 extra samples bring the fourth echo, at index 4 * second, inside the rendered
        // range.
        const std::vector<float> s = run(c, second * 4 + 10, impulse);
        std::vector<std::pair<size_t, float>> peaks = {{0, 1.0f}};
        // The first echo returns at full level and feedback acts from the second on. With 0.5 at
        // 44100 the peaks are 1 at 0, 1 at 44100, 0.5 at 88200, 0.25 at 132300 and 0.125 at
        // 176400. With feedback 0 the later levels are left out, so those samples must be exactly
        // 0.
        float level = 1.0f;
        for (size_t k = 1; k <= 4; ++k, level *= r.feedback)
            if (level != 0.0f)
                peaks.push_back({second * k, level});
        expectOnly(s, peaks, "feedback " + std::to_string(r.feedback) + " rate " + std::to_string(r.sampleRate));
    }
}

TEST_F(DelayNodesTest, VarDelayEchoesAfterOneSecondScaledByTheMix)
{
    struct Row {
        double sampleRate;
        float mix;
        float feedback;
    };
    const Row rows[] = {{48000, 0.5f, 0.5f}, {44100, 0.3f, 0.8f}, {22050, 1.0f, 0.5f}, {48000, 0.75f, 0.0f}};
    for (const Row& r : rows) {
        setupRates(r.sampleRate);
        VarDelayNode* delay = nullptr;
        Chain c = chain([&](NodeGraph* g, Node* in) { return delay = VarDelayNode::create(mm(), g, in); });
        delay->setWetDryMix(r.mix);
        delay->setFeedback(r.feedback);
        c.graph->setEngineContext(ctx);
        const uint32_t length = uint32_t(r.sampleRate);
        EXPECT_EQ(delay->getLineLength(), length);
        // Reading and writing start at the same place, so an echo takes one full trip round the
        // line.
        EXPECT_EQ(delay->getReadPosition(), 0.0f);
        EXPECT_EQ(delay->getWriteIndex(), 0u);
        EXPECT_FLOAT_EQ(delay->getSamplePeriod(), float(1.0 / r.sampleRate));
        const std::vector<float> s = run(c, size_t(length) * 3 + 10, impulse);
        std::vector<std::pair<size_t, float>> peaks;
        // A fully wet mix has no dry peak; leaving it out makes expectOnly() demand an exact 0 at
        // the start.
        if (r.mix != 1.0f)
            peaks.push_back({0, 1.0f - r.mix});
        // The mix scales all echoes alike, and feedback only the repeats. Mix 0.3 with feedback
        // 0.8 gives 0.7 dry, then 0.3, 0.24 and 0.192.
        float level = r.mix;
        for (size_t k = 1; k <= 3; ++k, level *= r.feedback)
            if (level != 0.0f)
                peaks.push_back({size_t(length) * k, level});
        expectOnly(s, peaks, "mix " + std::to_string(r.mix) + " rate " + std::to_string(r.sampleRate));
    }
}

TEST_F(DelayNodesTest, VarDelayWithoutMixPassesItsInputUnchanged)
{
    setupRates(48000.0);
    VarDelayNode* delay = nullptr;
    Chain c = chain([&](NodeGraph* g, Node* in) { return delay = VarDelayNode::create(mm(), g, in); });
    delay->setWetDryMix(0.0f);
    delay->setFeedback(0.9f);
    c.graph->setEngineContext(ctx);
    auto signal = [](size_t i) { return std::sin(float(i) * 0.01f) * 0.7f + 0.05f; };
    // More than two seconds, so the line is full of earlier signal for the second half; at mix 0
    // none of it may reach the output, not even as a rounding difference.
    const std::vector<float> s = run(c, 48000 * 2 + 512, signal);
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s[i], signal(i)) << i;
}

TEST_F(DelayNodesTest, PerSampleStepsAndSettings)
{
    SimpleDelayNode* simple = keep(SimpleDelayNode::create(mm(), nullptr, nullptr));
    EXPECT_FLOAT_EQ(simple->getMix(), 0.5f);
    EXPECT_FLOAT_EQ(simple->getFeedback(), 0.5f);
    EXPECT_FLOAT_EQ(simple->getDelayTime(), 100.0f);
    simple->setMix(0.2f);
    simple->setDelayTime(250.0f);
    EXPECT_FLOAT_EQ(simple->getMix(), 0.2f);
    EXPECT_FLOAT_EQ(simple->getDelayTime(), 250.0f);
    simple->setEngineContext(ctx);
    // The line is built from the context, yet this node, made without a graph, reports no context
    // afterwards.
    EXPECT_EQ(simple->getEngineContext(), nullptr);
    // Returns the delayed sample, not a mix with the input: the 2 goes into the line and the still
    // empty slot comes out.
    EXPECT_EQ(simple->processSample(2.0f), 0.0f);
    EXPECT_EQ(simple->getWriteIndex(), 1u);
    // These 44099 calls and the one above fill the 44100 slots, so the index wraps to 0 and the
    // next call reads the 2 back.
    for (uint32_t i = 1; i < 44100; ++i)
        simple->processSample(0.0f);
    EXPECT_EQ(simple->getWriteIndex(), 0u);
    EXPECT_EQ(simple->processSample(0.0f), 2.0f);
    // The mix and delay time do not shape the sound: the same echo with other values.
    EXPECT_EQ(simple->getWriteIndex(), 1u);

    setupRates(48000.0);
    VarDelayNode* var = keep(VarDelayNode::create(mm(), nullptr, nullptr));
    EXPECT_FLOAT_EQ(var->getWetDryMix(), 0.5f);
    EXPECT_FLOAT_EQ(var->getFeedback(), 0.5f);
    EXPECT_FLOAT_EQ(var->getDelayTime(), 100.0f);
    var->setDelayTime(20.0f);
    EXPECT_FLOAT_EQ(var->getDelayTime(), 20.0f);
    var->setEngineContext(ctx);
    // Unlike the simple delay, this step returns the new write index, not a sample.
    EXPECT_EQ(var->processSample(1.0f), 1u);
    EXPECT_EQ(var->processSample(0.0f), 2u);
    EXPECT_EQ(var->getReadPosition(), 2.0f);
    // 47997 calls after the two above; the next is the 48000th and wraps both positions to 0.
    for (uint32_t i = 2; i < 47999; ++i)
        var->processSample(0.0f);
    EXPECT_EQ(var->processSample(0.0f), 0u);
    EXPECT_EQ(var->getReadPosition(), 0.0f);
}

TEST_F(DelayNodesTest, EveryContextStartsAFreshLineAndLogsIt)
{
    setupRates(48000.0);
    SimpleDelayNode* simple = nullptr;
    Chain c = chain([&](NodeGraph* g, Node* in) { return simple = SimpleDelayNode::create(mm(), g, in); });
    // This node has no source and feeds nothing, but it belongs to the graph and so receives the
    // graph's context too.
    VarDelayNode* var = VarDelayNode::create(mm(), c.graph, nullptr);
    logs.take();
    c.graph->setEngineContext(ctx);
    const std::string text = logs.take();
    EXPECT_NE(text.find("SimpleDelayNode.offlineSetup, buff: "), std::string::npos) << text;
    // The line break right after the size tells this entry from the other delay's, which goes on
    // with writeTap.
    EXPECT_NE(text.find(" size: 48000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VarDelayNode.offlineSetup, buff: "), std::string::npos) << text;
    EXPECT_NE(text.find(" size: 48000 writeTap: 0\n"), std::string::npos) << text;

    // An impulse goes into the line, then a new context replaces it: no echo comes back.
    run(c, 1000, impulse);
    // Rendering the chain doesn't reach this node, so its write index is moved by hand to make the
    // reset visible.
    var->processSample(1.0f);
    c.graph->setEngineContext(ctx);
    EXPECT_EQ(simple->getWriteIndex(), 0u);
    EXPECT_EQ(var->getWriteIndex(), 0u);
    // Longer than the 48000 sample line, so an impulse left over in it would show up.
    const std::vector<float> s = run(c, 44100 * 2 + 10, [](size_t) { return 0.0f; });
    expectOnly(s, {}, "after a new context");
}

TEST_F(DelayNodesTest, WithoutALineTheDelaysRenderDry)
{
    // Before any context, and after a context with a rate that gives no line.
    SimpleDelayNode* simple = nullptr;
    Chain c = chain([&](NodeGraph* g, Node* in) { return simple = SimpleDelayNode::create(mm(), g, in); });
    EXPECT_FALSE(simple->hasLine());
    // Long enough for two echoes at 44100. The impulse passes at full level, whatever the mix
    // setting.
    const std::vector<float> s = run(c, 44100 * 2 + 10, impulse);
    expectOnly(s, {{0, 1.0f}}, "simple without line");

    // One second at this rate is half a sample, which truncates to a length of 0.
    setupRates(0.5);
    VarDelayNode* var = nullptr;
    Chain v = chain([&](NodeGraph* g, Node* in) { return var = VarDelayNode::create(mm(), g, in); });
    var->setWetDryMix(0.25f);
    logs.take();
    v.graph->setEngineContext(ctx);
    EXPECT_NE(logs.take().find("VarDelayNode: can't allocate audio buffer!"), std::string::npos);
    EXPECT_FALSE(var->hasLine());
    // With no line the write index stays at 0 instead of advancing to 1.
    EXPECT_EQ(var->processSample(1.0f), 0u);
    const std::vector<float> d = run(v, 2048, impulse);
    // The dry share of the mix still applies without a line: 1 - 0.25 = 0.75, where the simple
    // delay gives 1.
    expectOnly(d, {{0, 0.75f}}, "var without line");
    // A usable rate brings the line back.
    setupRates(44100.0);
    v.graph->setEngineContext(ctx);
    EXPECT_TRUE(var->hasLine());
    EXPECT_EQ(var->getLineLength(), 44100u);
}

TEST_F(DelayNodesTest, SharedCodeCastsSourcesAndClone)
{
    SimpleDelayNode* simple = keep(SimpleDelayNode::create(mm(), nullptr, nullptr));
    VarDelayNode* var = keep(VarDelayNode::create(mm(), nullptr, nullptr));
    logs.take();
    EXPECT_EQ(SimpleDelayNode::cast(simple), simple);
    EXPECT_EQ(VarDelayNode::cast(var), var);
    // One code for both: no illegal-cast line, but no pointer of the other class either.
    EXPECT_EQ(SimpleDelayNode::cast(var), nullptr);
    EXPECT_EQ(VarDelayNode::cast(simple), nullptr);
    EXPECT_EQ(Node::cast(var), var);
    EXPECT_EQ(logs.take().find("illegal"), std::string::npos);

    EXPECT_EQ(simple->clone(), nullptr);
    EXPECT_NE(logs.take().find("SimpleDelayNode.clone, NIY!!"), std::string::npos);
    EXPECT_EQ(var->clone(), nullptr);
    EXPECT_NE(logs.take().find("VarDelayNode.clone, NIY!!"), std::string::npos);

    Node* src = keep(VarDelayNode::create(mm(), nullptr, nullptr));
    engine.drain();
    simple->setSourceNode(src);
    var->setSourceNode(src);
    // One reference from its creation and one from each delay; clearing both sources must give
    // back exactly those two.
    EXPECT_EQ(src->getRefCount(), 3u);
    simple->setSourceNode(nullptr);
    var->setSourceNode(nullptr);
    EXPECT_EQ(src->getRefCount(), 1u);
}

} // namespace
