// The mixer and the gain nodes (VCA, volume, pan and volume), rendered through real media
// buffers from small level sources; glides are checked against their closed form
// t + (g0 - t) x 0.99^n.

#include "NodeFixture.h"

#include "base/ArrayList.h"
#include "node/MixerNode.h"
#include "node/PanVolNode.h"
#include "node/SignalMath.h"
#include "node/VcaNode.h"
#include "node/VolumeNode.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// Fills the cycle's frames of every channel c of the buffer it is given with value + c / 10
// (a plain buffer: value), and counts its renders.
class MixLevelNode : public Node {
public:
    // The graph handed to initNode comes from the test. The level is set after initNode, and every
    // channel and both render forms derive their output from it.
    static MixLevelNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, float value)
    {
        MixLevelNode* node = Object::construct<MixLevelNode>(mm);
        node->initNode(graph);
        node->value = value;
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer) override
    {
        // Counted before anything is written, so a test can tell an input that was never asked
        // from one that rendered silence.
        ++renders;
        // A control buffer holds control frames, which are fewer than the cycle's audio frames, so
        // the buffer's type picks the count. This lets one source feed a mixer at either rate. The
        // null test comes first because getType would otherwise be called on nothing.
        const uint32_t frames = buffer && buffer->getType() == MediaBuffer::kMediaCv ? renderContext->getNumCtlFrames()
                                                                                    : renderContext->getNumFrames();
        // The offset of 0.1 per channel makes each channel recognisable: with value 2 the channels
        // hold 2.0 and 2.1, so a swapped or duplicated channel shows up in the expected sums.
        for (uint32_t c = 0; c < channelCountOf(buffer); ++c) {
            uint32_t held = 0;
            float* data = channelSamples(buffer, c, &held);
            // Bounded by what the channel holds as well as by the cycle, so a buffer shorter than
            // the cycle is not overrun.
            for (uint32_t i = 0; i < std::min(held, frames); ++i)
                data[i] = value + float(c) / 10.0f;
        }
        return buffer;
    }
    // The single-channel form has no channel offset: all frames get the plain value, and the frame
    // count is the caller's, not the context's. It shares the render counter with the buffer form.
    float* renderSamples(ostrel_model::RenderContext*, float* out, uint32_t frames) override
    {
        ++renders;
        std::fill(out, out + frames, value);
        return out;
    }

    float value = 0.0f;
    int renders = 0;
};

// A control signal whose control frame i holds first + i x step, written into its own buffer
// whatever buffer it is handed.
class ControlRampNode : public Node {
public:
    static ControlRampNode* create(ostrel_base::MemoryManager* mm, MediaBuffer* own, float first, float step)
    {
        ControlRampNode* node = Object::construct<ControlRampNode>(mm);
        // This source belongs to no graph, which is why the test that uses it wraps the result in
        // keep.
        node->initNode(nullptr);
        node->setBuffer(own);
        node->first = first;
        node->step = step;
        return node;
    }
    // The buffer passed in is ignored, so a node reading this signal has to use the returned
    // pointer. One that looked in the buffer it had handed over would miss the ramp.
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer*) override
    {
        uint32_t held = 0;
        float* data = channelSamples(outputBuffer, 0, &held);
        // With first 0.5 and step 0.25 the control frames hold 0.5, 0.75, 1.0 and so on. Each
        // value is computed from its index, not accumulated, so rounding does not build up along
        // the ramp.
        for (uint32_t i = 0; i < std::min(held, renderContext->getNumCtlFrames()); ++i)
            data[i] = first + float(i) * step;
        return outputBuffer;
    }

    float first = 0.0f;
    float step = 0.0f;
};

// The float constant widened to double, not the double 0.99: the closed form raises it to powers
// in the hundreds, so it should start from the same single-precision factor as a glide computed in
// float.
constexpr double kS = double(0.99f);

// Goes through the same two conversions the expectations for the VCA use, so the gain tests check
// which fader position a node applies, not the shape of the fader curve itself.
double faderGain(float position) { return double(dbToGain(faderPosToDb(position))); }

class MixerNodesTest : public ostrel_test::NodeTest {
protected:
    void fill(MediaBufferAudio* b, float value)
    {
        // Writes kBufferFrames to each channel without asking the buffer for its length, so it
        // suits buffers made at the fixture's default size and not ones made for a shorter cycle.
        for (uint32_t c = 0; c < b->getNumChannels(); ++c)
            std::fill(channel(b, c), channel(b, c) + kBufferFrames, value);
    }
    // Every one of the cycle's frames of channel `c` equals `expected`.
    void expectLevel(MediaBufferAudio* b, uint32_t c, float expected)
    {
        // A failed ASSERT here leaves this helper but not the test that called it, so the caller's
        // later checks still run.
        for (uint32_t i = 0; i < ctx->getNumFrames(); ++i)
            ASSERT_NEAR(channel(b, c)[i], expected, 1e-6) << "channel " << c << " frame " << i;
    }
    // Sized from the context as it stands at the call, so it has to be made after any change of
    // rates the test wants to render with.
    MediaBuffer* controlBuffer() { return keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames())); }
};

// --- mixer ---

TEST_F(MixerNodesTest, MixerTakesAtMostEightInputs)
{
    NodeGraph* graph = makeGraph();
    MixerNode* mixer = MixerNode::create(mm(), graph, Node::kAudioRate, 2);
    EXPECT_EQ(mixer->getNumInputs(), 0u);
    MixLevelNode* inputs[8];
    for (uint32_t i = 0; i < 8; ++i) {
        inputs[i] = MixLevelNode::create(mm(), graph, float(i));
        mixer->addInput(inputs[i]);
        EXPECT_FLOAT_EQ(mixer->getInputGain(i), 1.0f);
    }
    // Takes whatever was logged so far, so the search below can only find the message caused by
    // the ninth input.
    logs.take();
    MixLevelNode* ninth = MixLevelNode::create(mm(), graph, 9.0f);
    mixer->addInput(ninth);
    EXPECT_NE(logs.take().find("MixerNode.addInput, max supported inputs reached!\n"), std::string::npos);
    EXPECT_EQ(mixer->getNumInputs(), 8u);
    // The refusal has to leave the list alone as well as the count: the ninth node must not be
    // stored anywhere.
    EXPECT_FALSE(mixer->getInputs()->containsPointer(ninth));
    // Once eight exist, not even a replacement is taken.
    mixer->addInputAt(3, ninth);
    EXPECT_NE(logs.take().find("MixerNode.addInput, max supported inputs reached!\n"), std::string::npos);
    // Slot 3 still holds its first node, so the limit is checked before the slot is written.
    EXPECT_EQ(mixer->getInputs()->get(3), inputs[3]);

    // The gains end at the eighth input.
    mixer->setInputGain(7, 0.5f);
    // Index 8 is one past the last gain. The write has no effect, and reading any index from 8 up
    // gives 0 instead of reaching outside the gains.
    mixer->setInputGain(8, 3.0f);
    EXPECT_FLOAT_EQ(mixer->getInputGain(7), 0.5f);
    EXPECT_FLOAT_EQ(mixer->getInputGain(8), 0.0f);
    EXPECT_FLOAT_EQ(mixer->getInputGain(1000), 0.0f);

    // A slot index beyond the eighth has no gain: refused even on a fresh mixer.
    MixerNode* other = MixerNode::create(mm(), graph, Node::kAudioRate, 2);
    // The mixer is empty, so it is the index that is refused here, not the number of inputs.
    other->addInputAt(8, ninth);
    EXPECT_NE(logs.take().find("MixerNode.addInput, max supported inputs reached!\n"), std::string::npos);
    EXPECT_EQ(other->getNumInputs(), 0u);
    // Placing a node at index 2 of an empty mixer takes the count from 0 to 3: getNumInputs counts
    // slots, including free ones, not nodes.
    other->addInputAt(2, ninth);
    EXPECT_EQ(other->getNumInputs(), 3u);
    EXPECT_EQ(other->getInputs()->get(2), ninth);
    // Below eight slots an existing entry can be replaced, and null turns it into a free slot.
    other->addInputAt(2, nullptr);
    EXPECT_EQ(other->getInputs()->get(2), nullptr);
}

TEST_F(MixerNodesTest, MixerIsActiveWhilePresentInputHasGain)
{
    NodeGraph* graph = makeGraph();
    struct Row {
        const char* name;
        std::vector<bool> present;
        std::vector<float> gains;
        uint32_t active;
    };
    // Gain and node have to meet in the same slot. In the third row slot 0 has gain 1 but no node
    // and slot 1 has a node but gain 0, so the mixer is inactive. The last row rules out a test
    // for gain > 0, since an inverted input is still audible.
    const Row rows[] = {
        {"no inputs", {}, {}, 0},
        {"every gain 0", {true, true}, {0.0f, 0.0f}, 0},
        {"only a free slot has gain", {false, true}, {1.0f, 0.0f}, 0},
        {"one input with gain", {true, true}, {0.0f, 0.25f}, 1},
        {"negative gain counts", {true}, {-1.0f}, 1},
    };
    for (const Row& r : rows) {
        MixerNode* mixer = MixerNode::create(mm(), graph, Node::kAudioRate, 1);
        for (size_t i = 0; i < r.present.size(); ++i) {
            // A null still takes up a slot, which keeps gain i lined up with entry i of the row.
            mixer->addInput(r.present[i] ? MixLevelNode::create(mm(), graph, 1.0f) : nullptr);
            mixer->setInputGain(uint32_t(i), r.gains[i]);
        }
        EXPECT_EQ(mixer->isActive(), r.active) << r.name;
    }
}

TEST_F(MixerNodesTest, MixerSumsWeightedInputsOverTheDestination)
{
    NodeGraph* graph = makeGraph();
    MixerNode* mixer = MixerNode::create(mm(), graph, Node::kAudioRate, 2, MixLevelNode::create(mm(), graph, 1.0f),
                                         MixLevelNode::create(mm(), graph, 2.0f));
    mixer->addInput(nullptr); // a free slot
    mixer->addInput(MixLevelNode::create(mm(), graph, 4.0f));
    mixer->setInputGain(0, 0.5f);
    mixer->setInputGain(1, 0.25f);
    // A large gain on the free slot: if anything were added for it, the sums below would be far
    // off.
    mixer->setInputGain(2, 100.0f);
    mixer->setInputGain(3, -1.0f);
    // Gives the mixer its own buffer, which rendering the inputs needs. Without this call render
    // leaves the destination as it is.
    mixer->setEngineContext(ctx);
    ASSERT_NE(mixer->getBuffer(), nullptr);
    MediaBufferAudio* out = audioBuffer(2);
    // The second cycle shows that nothing carries over from the first, neither in the destination
    // nor in the mixer's own buffer.
    for (int cycle = 0; cycle < 2; ++cycle) {
        fill(out, 7.0f); // overwritten, never added to
        // Counting starts after the nodes and buffers exist and is read straight after the render,
        // so an allocation it reports comes from the render path and not from the setup.
        ostrel_test::AllocCounter counter;
        EXPECT_EQ(mixer->render(ctx, out), out);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        // Channel 0 is 0.5 + 0.5 - 4 = -3, and channel 1 is 0.55 + 0.525 - 4.1 = -3.025.
        expectLevel(out, 0, 0.5f * 1.0f + 0.25f * 2.0f - 4.0f);
        expectLevel(out, 1, 0.5f * 1.1f + 0.25f * 2.1f - 4.1f);
    }
}

TEST_F(MixerNodesTest, MixerAddsOnlyTheChannelsBothSidesHave)
{
    NodeGraph* graph = makeGraph();
    // A mono mixer: its inputs render one channel, so channel 1 of a stereo destination
    // stays silent.
    MixerNode* mixer = MixerNode::create(mm(), graph, Node::kAudioRate, 1, MixLevelNode::create(mm(), graph, 1.0f),
                                         MixLevelNode::create(mm(), graph, 2.0f));
    mixer->setEngineContext(ctx);
    MediaBufferAudio* out = audioBuffer(2);
    fill(out, 7.0f);
    mixer->render(ctx, out);
    // Both inputs keep their initial gain of 1, so channel 0 is 1 + 2. Channel 1 must read 0 and
    // not the 7 written before: the mixer clears destination channels it has nothing to add to.
    expectLevel(out, 0, 3.0f);
    expectLevel(out, 1, 0.0f);
}

TEST_F(MixerNodesTest, MixerAtControlRateSumsControlFrames)
{
    NodeGraph* graph = makeGraph();
    MixerNode* mixer = MixerNode::create(mm(), graph, Node::kControlRate, 1, MixLevelNode::create(mm(), graph, 1.0f),
                                         MixLevelNode::create(mm(), graph, 3.0f));
    // Only the second input is weighted: 1 x 1 + 0.5 x 3 = 2.5 in every control frame, replacing
    // the 9 the destination is filled with.
    mixer->setInputGain(1, 0.5f);
    mixer->setEngineContext(ctx);
    ASSERT_NE(mixer->getBuffer(), nullptr);
    EXPECT_EQ(mixer->getBuffer()->getType(), MediaBuffer::kMediaCv);
    EXPECT_EQ(mixer->getBuffer()->getNumFrames(), ctx->getNumCtlFrames());
    MediaBuffer* out = controlBuffer();
    std::fill(out->getSamples(), out->getSamples() + ctx->getNumCtlFrames(), 9.0f);
    ostrel_test::AllocCounter counter;
    EXPECT_EQ(mixer->renderMono(ctx, out), out);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i)
        ASSERT_FLOAT_EQ(out->getSamples()[i], 2.5f) << i;
}

TEST_F(MixerNodesTest, MixerSingleChannelPathAddsWithoutGains)
{
    NodeGraph* graph = makeGraph();
    MixLevelNode* a = MixLevelNode::create(mm(), graph, 1.0f);
    MixLevelNode* b = MixLevelNode::create(mm(), graph, 2.0f);
    MixerNode* mixer = MixerNode::create(mm(), graph, Node::kAudioRate, 1, a, b);
    // A gain of 0 on the first input would drop it from the buffer path. Here it must still count,
    // giving 1 + 2 = 3 and not 2.
    mixer->setInputGain(0, 0.0f);
    std::vector<float> out(100, 9.0f);
    // No own buffer yet: nowhere to render the inputs, the result is silence.
    EXPECT_EQ(mixer->renderSamples(ctx, out.data(), 100), out.data());
    // The 9s are overwritten with silence even though no input could be rendered. The buffer path
    // differs: without a buffer it keeps the destination's contents.
    EXPECT_EQ(out[50], 0.0f);
    EXPECT_EQ(a->renders, 0);
    mixer->setEngineContext(ctx);
    ostrel_test::AllocCounter counter;
    mixer->renderSamples(ctx, out.data(), 100);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (float v : out)
        ASSERT_FLOAT_EQ(v, 3.0f);
}

TEST_F(MixerNodesTest, MixerWithoutBufferLogsAndLeavesTheDestination)
{
    NodeGraph* graph = makeGraph();
    MixerNode* mixer = MixerNode::create(mm(), graph, Node::kAudioRate, 2, MixLevelNode::create(mm(), graph, 1.0f), nullptr);
    MediaBufferAudio* out = audioBuffer(2);
    // No engine context has been set, so the mixer has no buffer. The 7s must survive, and the
    // destination is still what render returns.
    fill(out, 7.0f);
    logs.take();
    EXPECT_EQ(mixer->render(ctx, out), out);
    EXPECT_NE(logs.take().find("MixerNode no media buffer!!\n"), std::string::npos);
    expectLevel(out, 0, 7.0f);

    // A new buffer each time the engine's buffers change, with the node's channels.
    mixer->reinitializeBuffers(ctx);
    MediaBuffer* first = mixer->getBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dynamic_cast<MediaBufferAudio*>(first)->getNumChannels(), 2u);
    // The shorter cycle has to show in the replacement: it must be a different buffer, and 256
    // frames long.
    setupRates(48000.0, 256);
    mixer->reinitializeBuffers(ctx);
    EXPECT_NE(mixer->getBuffer(), first);
    EXPECT_EQ(mixer->getBuffer()->getNumFrames(), 256u);
}

// --- VCA ---

TEST_F(MixerNodesTest, VcaAppliesOneGainPerControlFrame)
{
    NodeGraph* graph = makeGraph();
    // Half the control amount together with a ramp that changes on each control frame makes it
    // visible both that the amount scales the signal and when the gain moves on.
    ControlRampNode* control = keep(ControlRampNode::create(mm(), controlBuffer(), 0.5f, 0.25f));
    VcaNode* vca = VcaNode::create(mm(), graph, MixLevelNode::create(mm(), graph, 2.0f), control);
    EXPECT_FLOAT_EQ(vca->getVolume(), 100.0f);
    EXPECT_FLOAT_EQ(vca->getCvAmount(), 1.0f);
    vca->setCvAmount(0.5f);
    logs.take();
    // The new volume applies in full from the first frame rendered below. The VCA does not glide
    // to it as the volume node does.
    vca->setVolume(80.0f);
    const float factor = dbToGain(faderPosToDb(80.0f));
    EXPECT_FLOAT_EQ(vca->getVolumeFactor(), factor);
    char line[96];
    // The VCA's trace carries the name VolumeNode, so that is the text to look for. It appears
    // without raising the log level, unlike the volume node's own line.
    snprintf(line, sizeof line, "VolumeNode.setVol: %f mult: %f\n", 80.0, double(factor));
    EXPECT_NE(logs.take().find(line), std::string::npos) << line;

    MediaBufferAudio* out = audioBuffer(2);
    ostrel_test::AllocCounter counter;
    EXPECT_EQ(vca->render(ctx, out), out);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t k = 0; k < ctx->getNumFrames(); ++k) {
            // The integer division holds one control value for kControlRate frames. In the second
            // control frame cv is 0.75, so channel 1 expects 2.1 x 0.75 x 0.5 x factor = 0.7875 x
            // factor.
            const float cv = 0.5f + float(k / kControlRate) * 0.25f;
            ASSERT_FLOAT_EQ(channel(out, c)[k], (2.0f + float(c) / 10.0f) * (cv * (0.5f * factor)))
                << "channel " << c << " frame " << k;
        }
    }
}

TEST_F(MixerNodesTest, VcaWithoutControlSignalIsClosed)
{
    NodeGraph* graph = makeGraph();
    VcaNode* vca = VcaNode::create(mm(), graph, MixLevelNode::create(mm(), graph, 2.0f), nullptr);
    MediaBufferAudio* out = audioBuffer(1);
    // A missing control signal counts as 0, not as fully open, so the source's level of 2 must not
    // come through even at volume 100.
    vca->render(ctx, out);
    expectLevel(out, 0, 0.0f);
}

// --- volume ---

TEST_F(MixerNodesTest, VolumeGlidesToEachNewTarget)
{
    NodeGraph* graph = makeGraph();
    VolumeNode* volume = VolumeNode::create(mm(), graph, MixLevelNode::create(mm(), graph, 1.0f));
    EXPECT_FLOAT_EQ(volume->getVolume(), 100.0f);
    EXPECT_FLOAT_EQ(volume->getCurrentGain(), 0.0f);
    EXPECT_FLOAT_EQ(volume->getTargetGain(), 1.0f);
    MediaBufferAudio* out = audioBuffer(2);
    // From 0 up to 1 (the creation glide), then down to fader 60 from wherever it got to.
    struct Row {
        float position; // < 0: keep the creation target
        uint32_t cycles;
    };
    // The rows run on one node, so each glide starts from the gain the previous row reached. The
    // negative position skips setVolume, which leaves the first row with the glide from 0 to 1
    // that creation sets up.
    const Row rows[] = {{-1.0f, 1}, {60.0f, 3}, {120.0f, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "position " << r.position);
        if (r.position >= 0.0f) {
            // Every change is a trace line: not at the engine's usual level, only when asked.
            logs.take();
            volume->setVolume(r.position);
            char line[64];
            snprintf(line, sizeof line, "VolumeNode.setVol: %f\n", double(r.position));
            EXPECT_EQ(logs.take().find(line), std::string::npos);
            engine.domain->setLogLevel(ostrel_base::kLogTrace);
            // The same position is set a second time, so the trace must come even when the value
            // does not change. No render happens between the two calls, so the glide measured
            // below still has a single start.
            volume->setVolume(r.position);
            engine.domain->setLogLevel(ostrel_base::kLogPlain);
            EXPECT_NE(logs.take().find(line), std::string::npos);
        }
        const double t = volume->getTargetGain();
        EXPECT_NEAR(t, r.position >= 0.0f ? faderGain(r.position) : 1.0, 1e-7);
        // Read after setVolume and before the first render: the setter moves the target only, and
        // this is the g0 of the closed form.
        const double g0 = volume->getCurrentGain();
        double largestStep = 0.0;
        // Starting from g0 rather than from the first output includes the very first step, the
        // largest one. The variable also lives across cycles, so a jump at a cycle boundary would
        // be caught.
        double previous = g0;
        for (uint32_t cycle = 0; cycle < r.cycles; ++cycle) {
            ostrel_test::AllocCounter counter;
            volume->render(ctx, out);
            EXPECT_TRUE(counter.clean()) << counter.counts().describe();
            for (uint32_t k = 0; k < kBufferFrames; ++k) {
                // Counted from 1 and on across cycles, because the first sample already carries
                // one glide step: going from 0 to 1 it is 1 - 0.99 = 0.01, not 0.
                const double n = double(cycle * kBufferFrames + k + 1);
                const double expected = t + (g0 - t) * std::pow(kS, n);
                ASSERT_NEAR(channel(out, 0)[k], expected, 3e-5) << "sample " << n;
                // Both channels follow the same glide.
                ASSERT_NEAR(channel(out, 1)[k], expected * 1.1, 4e-5) << "sample " << n;
                largestStep = std::max(largestStep, std::fabs(double(channel(out, 0)[k]) - previous));
                previous = channel(out, 0)[k];
            }
        }
        // No click: no step larger than the glide's first.
        EXPECT_LE(largestStep, std::fabs(t - g0) * (1.0 - kS) + 1e-6);
    }
}

TEST_F(MixerNodesTest, SettledVolumeKeepsItsGain)
{
    NodeGraph* graph = makeGraph();
    VolumeNode* volume = VolumeNode::create(mm(), graph, MixLevelNode::create(mm(), graph, 1.0f));
    MediaBufferAudio* out = audioBuffer(1);
    // 0.99^n falls below 1e-4 after about 917 samples: two cycles and the gain has settled.
    for (int i = 0; i < 3; ++i)
        volume->render(ctx, out);
    const float settled = volume->getCurrentGain();
    ASSERT_LT(std::fabs(settled - 1.0f), 1e-4f);
    // The gain has stopped just short of its target. Together with the exact comparison after the
    // next render this shows that a settled gain is held as it is, not moved on or snapped to 1.
    ASSERT_NE(settled, 1.0f);
    volume->render(ctx, out);
    EXPECT_EQ(volume->getCurrentGain(), settled);
    expectLevel(out, 0, settled);
}

// --- pan and volume ---

TEST_F(MixerNodesTest, PanVolTargetsFollowPanVolumeAndMute)
{
    NodeGraph* graph = makeGraph();
    struct Row {
        float pan;
        float volume;
        uint32_t mute;
        double left;
        double right;
    };
    // Pan takes fader points off the far side only, 120 at full pan. Pan 0.5 at volume 100 leaves
    // the left at 100 - 60 = 40, and pan -0.5 at volume 110 leaves the right at 110 - 60 = 50.
    // Mute overrides both sides with 0, whatever the pan.
    const Row rows[] = {
        {-1.0f, 100.0f, 0, 1.0, faderGain(-20.0f)},
        {1.0f, 100.0f, 0, faderGain(-20.0f), 1.0},
        {0.0f, 100.0f, 0, 1.0, 1.0},
        {0.0f, 80.0f, 0, faderGain(80.0f), faderGain(80.0f)},
        {0.5f, 100.0f, 0, faderGain(40.0f), 1.0},
        {-0.5f, 110.0f, 0, faderGain(110.0f), faderGain(50.0f)},
        {0.0f, 100.0f, 1, 0.0, 0.0},
        {-1.0f, 100.0f, 1, 0.0, 0.0},
    };
    // The table's tolerance of 1e-6 cannot tell a gain of 1e-10 from 0, so the position reached at
    // full pan is pinned to -200 dB here.
    EXPECT_NEAR(faderGain(-20.0f), double(dbToGain(-200.0f)), 1e-30);
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "pan " << r.pan << " volume " << r.volume << " mute " << r.mute);
        // No source is needed, since nothing is rendered: the targets have to be right as soon as
        // the setters return.
        PanVolNode* node = PanVolNode::create(mm(), graph, nullptr, audioBuffer(2));
        node->setPan(r.pan);
        node->setVolume(r.volume);
        node->setMute(r.mute);
        EXPECT_NEAR(node->getTargetGain(0), r.left, 1e-6);
        EXPECT_NEAR(node->getTargetGain(1), r.right, 1e-6);
        EXPECT_EQ(node->isMuted(), r.mute);
        EXPECT_FLOAT_EQ(node->getPan(), r.pan);
        EXPECT_FLOAT_EQ(node->getVolume(), r.volume);
    }
}

TEST_F(MixerNodesTest, PanVolAddsOrOverwritesWithASettledGain)
{
    NodeGraph* graph = makeGraph();
    MixLevelNode* source = MixLevelNode::create(mm(), graph, 2.0f);
    struct Row {
        uint32_t mode;
        uint32_t stereo;
        float left;
        float right;
    };
    // The destination holds 7. Pan 0.5 puts channel 0 at fader 40.
    const float g40 = float(faderGain(40.0f));
    // Without stereo input both sides take the source's channel 0, so the right side gets 2.0.
    // With it the right side takes channel 1, which holds 2.1. Adding puts the 7 already in the
    // destination on top.
    const Row rows[] = {
        {Node::kOutputReplace, 0, 2.0f * g40, 2.0f},
        {Node::kOutputAdd, 0, 7.0f + 2.0f * g40, 9.0f},
        {Node::kOutputReplace, 1, 2.0f * g40, 2.1f},
        {Node::kOutputAdd, 1, 7.0f + 2.0f * g40, 9.1f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " stereo " << r.stereo);
        PanVolNode* node = PanVolNode::create(mm(), graph, source, audioBuffer(2));
        node->setPan(0.5f);
        node->setStereoInput(r.stereo);
        node->setReplaceOutput(r.mode);
        MediaBufferAudio* out = audioBuffer(2);
        // Let both gains settle first.
        for (int i = 0; i < 4; ++i)
            node->render(ctx, out);
        // Filled again after settling, because in add mode the four renders before have piled
        // their output onto this buffer.
        fill(out, 7.0f);
        ostrel_test::AllocCounter counter;
        EXPECT_EQ(node->render(ctx, out), out);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        expectLevel(out, 0, r.left);
        expectLevel(out, 1, r.right);
    }
}

// A mono input at settled gains is scaled into both channels in one pass, unless the output
// is the input itself: then, as channel by channel, the right side scales what the left
// already holds.
TEST_F(MixerNodesTest, PanVolSettledMonoIntoItsOwnBufferKeepsTheChannelOrder)
{
    NodeGraph* graph = makeGraph();
    MixLevelNode* source = MixLevelNode::create(mm(), graph, 2.0f);
    const float g40 = float(faderGain(40.0f));
    PanVolNode* node = PanVolNode::create(mm(), graph, source, audioBuffer(2));
    node->setPan(0.5f);
    node->setStereoInput(0);
    node->setReplaceOutput(Node::kOutputReplace);
    MediaBufferAudio* out = audioBuffer(2);
    for (int i = 0; i < 4; ++i)
        node->render(ctx, out);
    // Apart: each side from the input.
    fill(out, 7.0f);
    node->render(ctx, out);
    expectLevel(out, 0, 2.0f * g40);
    expectLevel(out, 1, 2.0f);
    // In place: the source writes the node's own buffer, which is also the output.
    MediaBuffer* own = node->getBuffer();
    EXPECT_EQ(node->render(ctx, own), own);
    expectLevel(static_cast<MediaBufferAudio*>(own), 0, 2.0f * g40);
    // The left side is scaled first and overwrites channel 0 with 2 x g40. The right side then
    // reads that value at gain 1, so it ends at 2 x g40 and not at 2.
    expectLevel(static_cast<MediaBufferAudio*>(own), 1, 2.0f * g40);
}

TEST_F(MixerNodesTest, PanVolGlidesEachChannelToItsTarget)
{
    NodeGraph* graph = makeGraph();
    MixLevelNode* source = MixLevelNode::create(mm(), graph, 1.0f);
    PanVolNode* node = PanVolNode::create(mm(), graph, source, audioBuffer(2));
    node->setStereoInput(1);
    node->setReplaceOutput(Node::kOutputReplace);
    MediaBufferAudio* out = audioBuffer(2);
    for (int i = 0; i < 4; ++i)
        node->render(ctx, out);
    // A hard pan left: channel 0 stays, channel 1 glides down to -200 dB.
    node->setPan(-1.0f);
    // Taken after setPan and before the next render, so these are the start and end points of the
    // new glide: setPan changes the targets, while the current gains move only as frames are
    // rendered.
    const double g0[2] = {node->getCurrentGain(0), node->getCurrentGain(1)};
    const double t[2] = {node->getTargetGain(0), node->getTargetGain(1)};
    double largestStep = 0.0;
    // The steps are measured on channel 1's output, whose input is 1.1, so the starting gain is
    // scaled to match. The bound on the largest step carries the same factor: from 1 to nearly 0
    // it is about 1.1 x 0.01 = 0.011.
    double previous = g0[1] * 1.1;
    for (uint32_t cycle = 0; cycle < 2; ++cycle) {
        ostrel_test::AllocCounter counter;
        node->render(ctx, out);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        for (uint32_t k = 0; k < kBufferFrames; ++k) {
            const double n = double(cycle * kBufferFrames + k + 1);
            for (uint32_t c = 0; c < 2; ++c) {
                const double input = 1.0 + c / 10.0;
                // A channel already within 1e-4 of its target is expected at the target itself,
                // which is the case for channel 0 here. Channel 1 has nearly the whole range to
                // cover and follows the closed form.
                const double settled = std::fabs(t[c] - g0[c]) < 1e-4 ? t[c] : t[c] + (g0[c] - t[c]) * std::pow(kS, n);
                ASSERT_NEAR(channel(out, c)[k], input * settled, 3e-5) << "channel " << c << " sample " << n;
            }
            largestStep = std::max(largestStep, std::fabs(double(channel(out, 1)[k]) - previous));
            previous = channel(out, 1)[k];
        }
    }
    EXPECT_LE(largestStep, 1.1 * std::fabs(t[1] - g0[1]) * (1.0 - kS) + 1e-6);
    EXPECT_LT(node->getCurrentGain(1), 1e-4f);
}

// --- shared ---

TEST_F(MixerNodesTest, NoneOfTheNodesClonesOrAsksForBeginCycle)
{
    NodeGraph* graph = makeGraph();
    // The order matters: the names below and the casts at the end pick their node by index. Null
    // inputs are enough, as nothing is rendered.
    Node* nodes[] = {MixerNode::create(mm(), graph, Node::kAudioRate, 2),
                     VcaNode::create(mm(), graph, nullptr, nullptr), VolumeNode::create(mm(), graph, nullptr),
                     PanVolNode::create(mm(), graph, nullptr, nullptr)};
    const char* names[] = {"MixerNode", "VcaNode", "VolumeNode", "PanVolNode"};
    for (size_t i = 0; i < 4; ++i) {
        logs.take();
        EXPECT_EQ(nodes[i]->clone(), nullptr);
        // The class name in front of the message shows that each node answers clone itself and
        // does not share one common text.
        EXPECT_NE(logs.take().find(std::string(names[i]) + ".clone, NIY!!\n"), std::string::npos) << names[i];
        EXPECT_EQ(nodes[i]->needsBeginCycle(), 0u);
        EXPECT_EQ(Node::cast(nodes[i]), nodes[i]);
    }
    EXPECT_EQ(MixerNode::cast(nodes[0]), nodes[0]);
    EXPECT_EQ(VcaNode::cast(nodes[1]), nodes[1]);
    EXPECT_EQ(VolumeNode::cast(nodes[2]), nodes[2]);
    EXPECT_EQ(PanVolNode::cast(nodes[3]), nodes[3]);
    // A cast to an unrelated node class gives null instead of a reinterpreted pointer.
    EXPECT_EQ(PanVolNode::cast(nodes[0]), nullptr);
}

} // namespace
