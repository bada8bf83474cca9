// The rate-conversion nodes between audio and control rate, and the two constant-family
// nodes, rendered through real graphs and media buffers at control rate 8.

#include "NodeFixture.h"

#include "model/device/EngineContext.h"
#include "node/AudioToCvNode.h"
#include "node/BufferNode.h"
#include "node/CcGenNode.h"
#include "node/ConstNode.h"
#include "node/CvToAudioNode.h"
#include "node/LfoNode.h"
#include "node/FloatNode.h"

#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// Hands out a fixed control-rate buffer, as a control input port would.
class HeldBufferNode : public Node {
public:
    // The node joins no graph, so the tests pass it to keep() to hold a reference to it.
    static HeldBufferNode* create(ostrel_base::MemoryManager* mm, MediaBuffer* buffer)
    {
        HeldBufferNode* node = Object::construct<HeldBufferNode>(mm);
        node->initNode(nullptr);
        node->setBuffer(buffer);
        return node;
    }
    // The buffer offered by the caller is ignored and the node's own one is returned, so a
    // consumer passes these tests by reading the returned pointer, not the buffer it handed in.
    MediaBuffer* render(ostrel_model::RenderContext*, MediaBuffer*) override { return outputBuffer; }
};

class RateNodesTest : public ostrel_test::NodeTest {
protected:
    // An audio input over one channel holding 0, 1, 2, ... (channel c: c x 1000 + i).
    AudioInputNode* rampInput(NodeGraph* graph, uint32_t channels)
    {
        MediaBufferAudio* in = audioBuffer(channels);
        // With 512 frames, channel 0 spans 0 to 511 and channel 1 spans 1000 to 1511. The ranges
        // do not overlap, so a value read from the wrong channel shows up, and whole numbers this
        // small are exact in a float, which allows equality checks.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < kBufferFrames; ++i)
                channel(in, c)[i] = float(c * 1000 + i);
        AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
        // The buffer is bound through the input's id, so the input must have been created in this
        // same graph.
        graph->setBufferForInputNode(input->getId(), in);
        return input;
    }

    MediaBuffer* controlBuffer(uint32_t frames)
    {
        return keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, frames));
    }
};

// --- audio to control rate ---

TEST_F(RateNodesTest, AudioToCvTakesTheFirstSampleOfEachControlPeriod)
{
    // A 64-frame buffer at 8 frames per control period gives exactly the 8 values asked for below.
    setupRates(44100.0, 64);
    NodeGraph* graph = makeGraph();
    AudioToCvNode* a2c = AudioToCvNode::create(mm(), graph, rampInput(graph, 1));
    // Creating the node only wires its source. The scratch array and the buffer around it appear
    // when the context arrives.
    EXPECT_EQ(a2c->getScratchSamples(), nullptr);
    EXPECT_EQ(a2c->getScratchBuffer(), nullptr);
    graph->setEngineContext(ctx);
    ASSERT_NE(a2c->getScratchSamples(), nullptr);
    EXPECT_EQ(a2c->getScratchFrames(), 64u);
    ASSERT_NE(a2c->getScratchBuffer(), nullptr);
    EXPECT_EQ(a2c->getScratchBuffer()->getNumChannels(), 1u);

    // Ten slots for eight values: the -1 in slot 8 shows that the render stops at the requested
    // count.
    std::vector<float> out(10, -1.0f);
    EXPECT_EQ(a2c->renderSamples(ctx, out.data(), 8), out.data());
    // Value i is audio sample i * 8, so out[3] is 24. An average over the period 24 to 31 would
    // give 27.5 instead.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], float(i * 8)) << i;
    EXPECT_EQ(out[8], -1.0f);
}

TEST_F(RateNodesTest, AudioToCvIntoAControlOutputThroughTheGraph)
{
    NodeGraph* graph = makeGraph();
    AudioToCvNode* a2c = AudioToCvNode::create(mm(), graph, rampInput(graph, 1));
    OutputNode* out = graph->creatOutputNode(a2c, MediaBuffer::kMediaCv, 4, kBufferFrames / kControlRate);
    graph->setEngineContext(ctx);
    graph->render(ctx);
    const float* values = out->getBuffer()->getSamples();
    for (uint32_t i = 0; i < kBufferFrames / kControlRate; ++i)
        ASSERT_EQ(values[i], float(i * kControlRate)) << i;
}

TEST_F(RateNodesTest, AudioToCvRenderDecimatesEveryChannelOrIntoAView)
{
    NodeGraph* graph = makeGraph();
    AudioToCvNode* a2c = AudioToCvNode::create(mm(), graph, rampInput(graph, 2));
    graph->setEngineContext(ctx);
    const uint32_t n = ctx->getNumCtlFrames();

    // Two channels in, two channels out; past the control frames nothing is touched.
    MediaBufferAudio* dest = audioBuffer(2);
    // Channel 1 is prefilled with 7 so that the first slot past the 64 control frames can be told
    // from a written one.
    std::fill(channel(dest, 1), channel(dest, 1) + kBufferFrames, 7.0f);
    EXPECT_EQ(a2c->render(ctx, dest), dest);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(channel(dest, 0)[i], float(i * 8)) << i;
        ASSERT_EQ(channel(dest, 1)[i], float(1000 + i * 8)) << i;
    }
    EXPECT_EQ(channel(dest, 1)[n], 7.0f);

    // A source with fewer channels than the destination fills only those it has.
    AudioToCvNode* mono = AudioToCvNode::create(mm(), graph, rampInput(graph, 1));
    // This node was created after the graph received its context, so it is given the context
    // directly. Without that it would have no scratch to render its source into.
    mono->setEngineContext(ctx);
    MediaBufferAudio* wide = audioBuffer(2);
    std::fill(channel(wide, 1), channel(wide, 1) + kBufferFrames, 7.0f);
    mono->render(ctx, wide);
    EXPECT_EQ(channel(wide, 0)[3], 24.0f);
    EXPECT_EQ(channel(wide, 1)[3], 7.0f);

    // A plain control buffer gets channel 0, and never more values than it holds.
    MediaBuffer* small = controlBuffer(5);
    // The context asks for 64 control frames but the buffer holds 5, so the smaller number wins
    // and the result is 0, 8, 16, 24, 32. The values of channel 1, which start at 1000, do not
    // appear.
    EXPECT_EQ(a2c->render(ctx, small), small);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(small->getSamples()[i], float(i * 8)) << i;
}

TEST_F(RateNodesTest, AudioToCvScratchFollowsTheBufferSize)
{
    AudioToCvNode* a2c = keep(AudioToCvNode::create(mm(), nullptr, nullptr));
    a2c->setEngineContext(ctx);
    EXPECT_EQ(a2c->getScratchFrames(), kBufferFrames);
    // The context is used to size the scratch but is not stored, which is why the render and
    // reinitialize calls take it as an argument.
    EXPECT_EQ(a2c->getEngineContext(), nullptr);
    setupRates(48000.0, 128);
    // The scratch is rebuilt from the context's new buffer size and goes from 512 frames to 128.
    a2c->reinitializeBuffers(ctx);
    EXPECT_EQ(a2c->getScratchFrames(), 128u);
    EXPECT_EQ(a2c->getScratchBuffer()->getCapacity(), 128u);
    // Without a source there is nothing to decimate: the array stays as it was.
    std::vector<float> out(16, 3.0f);
    a2c->renderSamples(ctx, out.data(), 16);
    EXPECT_EQ(out[0], 3.0f);
}

TEST_F(RateNodesTest, AudioToCvBeforeAnyContextLeavesTheOutputAlone)
{
    NodeGraph* graph = makeGraph();
    AudioToCvNode* a2c = AudioToCvNode::create(mm(), graph, rampInput(graph, 1));
    std::vector<float> out(8, 5.0f);
    // Passing a context to the render call is not enough: the scratch is set up by
    // setEngineContext(), and until then the array comes back as it was.
    EXPECT_EQ(a2c->renderSamples(ctx, out.data(), 8), out.data());
    EXPECT_EQ(out[7], 5.0f);
    MediaBufferAudio* dest = audioBuffer(1);
    EXPECT_EQ(a2c->render(ctx, dest), dest);
    // Index 1 is the telling one: a decimated ramp would put 8 there, while index 0 would be 0
    // either way.
    EXPECT_EQ(channel(dest, 0)[1], 0.0f);
}

// --- control to audio rate ---

TEST_F(RateNodesTest, CvToAudioHoldsEachValueForAControlPeriod)
{
    MediaBuffer* control = controlBuffer(kBufferFrames / kControlRate);
    // The 64 values all differ and none is 0, so a skipped, repeated or unwritten period cannot
    // pass for a correct one.
    for (uint32_t i = 0; i < 64; ++i)
        control->getSamples()[i] = 0.1f * float(i + 1);
    HeldBufferNode* source = keep(HeldBufferNode::create(mm(), control));
    NodeGraph* graph = makeGraph();
    MediaBufferAudio* own = audioBuffer(1);
    CvToAudioNode* c2a = CvToAudioNode::create(mm(), graph, source, own);
    graph->setEngineContext(ctx);
    // With no destination given, the result lands in the buffer the node was created with.
    EXPECT_EQ(c2a->render(ctx, nullptr), own);
    const float* s = channel(own, 0);
    // The integer division gives the control index: frames 0 to 7 read value 0, frames 8 to 15
    // value 1, and frame 511 value 63. Interpolating between values would already fail at frame 1.
    for (uint32_t i = 0; i < kBufferFrames; ++i)
        ASSERT_EQ(s[i], 0.1f * float(i / 8 + 1)) << i;
    EXPECT_EQ(s[0], 0.1f);
    EXPECT_EQ(s[7], 0.1f);
    EXPECT_EQ(s[8], 0.2f);
    EXPECT_EQ(s[15], 0.2f);
}

// Sources that write into the buffer they are handed: a constant and a square LFO at control
// rate feeding the node straight.
TEST_F(RateNodesTest, CvToAudioGivesItsSourceABufferToRenderInto)
{
    NodeGraph* graph = makeGraph();
    ConstNode* constant = ConstNode::create(mm(), graph, Node::kControlRate);
    constant->setValue(0.75f);
    LfoNode* lfo = LfoNode::create(mm(), graph, Node::kControlRate);
    lfo->setWaveform(LfoNode::kSquare);
    MediaBufferAudio* fromConst = audioBuffer(1);
    MediaBufferAudio* fromLfo = audioBuffer(1);
    CvToAudioNode* c2aConst = CvToAudioNode::create(mm(), graph, constant, fromConst);
    CvToAudioNode* c2aLfo = CvToAudioNode::create(mm(), graph, lfo, fromLfo);
    graph->setEngineContext(ctx);
    // The constant and the LFO are given no buffer of their own here, so the converter must have
    // one ready to hand them once the context is set.
    ASSERT_NE(c2aConst->getSourceBuffer(), nullptr);
    EXPECT_EQ(c2aConst->render(ctx, nullptr), fromConst);
    EXPECT_EQ(c2aLfo->render(ctx, nullptr), fromLfo);
    // For the LFO this relies on its default frequency being low enough that half a cycle outlasts
    // the 512 frames.
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
        ASSERT_EQ(channel(fromConst, 0)[i], 0.75f) << i;
        // The square starts at phase 0: the first half of its cycle is +1.
        ASSERT_EQ(channel(fromLfo, 0)[i], 1.0f) << i;
    }
}

TEST_F(RateNodesTest, CvToAudioStaysInsideItsBuffers)
{
    // Zero control frames: the buffer is untouched.
    MediaBuffer* control = controlBuffer(64);
    std::fill(control->getSamples(), control->getSamples() + 64, 0.5f);
    HeldBufferNode* source = keep(HeldBufferNode::create(mm(), control));
    MediaBufferAudio* own = audioBuffer(1);
    std::fill(channel(own, 0), channel(own, 0) + kBufferFrames, 9.0f);
    CvToAudioNode* c2a = keep(CvToAudioNode::create(mm(), nullptr, source, own));
    // Four frames are less than one control period of 8, so the control frame count rounds down to
    // 0.
    ctx->setCycleFrames(4);
    ASSERT_EQ(ctx->getNumCtlFrames(), 0u);
    c2a->render(ctx, nullptr);
    EXPECT_EQ(channel(own, 0)[0], 9.0f);

    // A short source and a short channel: only what both hold.
    ctx->setCycleFrames(kBufferFrames);
    MediaBuffer* shortControl = controlBuffer(3);
    std::fill(shortControl->getSamples(), shortControl->getSamples() + 3, 0.25f);
    HeldBufferNode* shortSource = keep(HeldBufferNode::create(mm(), shortControl));
    // Three values held for 8 frames would fill 24, but the channel has 20, so the last value is
    // cut off after 4 frames.
    MediaBufferAudio* shortOwn = audioBuffer(1, 20);
    CvToAudioNode* c2aShort = keep(CvToAudioNode::create(mm(), nullptr, shortSource, shortOwn));
    c2aShort->render(ctx, nullptr);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(channel(shortOwn, 0)[i], 0.25f) << i;
    // Now the source is the limit: its 3 values cover frames 0 to 23 of the 512, and frame 24
    // keeps its 9.
    c2a->setSourceNode(shortSource);
    std::fill(channel(own, 0), channel(own, 0) + kBufferFrames, 9.0f);
    c2a->render(ctx, nullptr);
    EXPECT_EQ(channel(own, 0)[23], 0.25f);
    EXPECT_EQ(channel(own, 0)[24], 9.0f);
}

TEST_F(RateNodesTest, RoundTripThroughBothConverters)
{
    // Audio to control and back: a step held on the control grid.
    NodeGraph* graph = makeGraph();
    AudioToCvNode* a2c = AudioToCvNode::create(mm(), graph, rampInput(graph, 1));
    // One slot per control period: 512 / 8 = 64.
    a2c->setBuffer(controlBuffer(64));
    // The converter's own result buffer stands for the control signal it hands on.
    class Mono : public Node {
    public:
        AudioToCvNode* inner = nullptr;
        MediaBuffer* renderMono(ostrel_model::RenderContext* rc, MediaBuffer*) override
        {
            return inner->render(rc, inner->getBuffer());
        }
    };
    Mono* mono = ostrel_base::Object::construct<Mono>(mm());
    mono->initAutoreleased();
    keep(mono);
    // This is a plain pointer that holds no reference, and it must be set before the first render,
    // which goes straight through it.
    mono->inner = a2c;
    MediaBufferAudio* own = audioBuffer(1);
    CvToAudioNode* c2a = CvToAudioNode::create(mm(), graph, mono, own);
    graph->setEngineContext(ctx);
    c2a->render(ctx, nullptr);
    // Dividing and multiplying back rounds down to the control grid: frame 13 gives 13 / 8 * 8 =
    // 8, the ramp value at the start of its period.
    for (uint32_t i = 0; i < kBufferFrames; ++i)
        ASSERT_EQ(channel(own, 0)[i], float(i / 8 * 8)) << i;
}

// --- the constant family ---

TEST_F(RateNodesTest, FloatNodeFillsAndCcGenPassesThrough)
{
    FloatNode* f = keep(FloatNode::create(mm(), nullptr, 0.75f));
    EXPECT_EQ(f->getValue(), 0.75f);
    std::vector<float> out(6, -1.0f);
    EXPECT_EQ(f->fill(ctx, out.data(), 5), out.data());
    EXPECT_EQ(out[4], 0.75f);
    EXPECT_EQ(out[5], -1.0f);
    // Its single-channel render is the base one: the array as it was.
    f->setValue(0.25f);
    // The node's value is now 0.25, yet the array keeps the 0.75 from fill(), which shows that
    // nothing was written.
    EXPECT_EQ(f->renderSamples(ctx, out.data(), 5), out.data());
    EXPECT_EQ(out[0], 0.75f);

    CcGenNode* cc = keep(CcGenNode::create(mm(), nullptr, f));
    const uint32_t ints[] = {0, 0, 100, 0};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(cc->getIntSetting(i), ints[i]) << i;
    EXPECT_EQ(cc->getFloatSetting(0), 0.0f);
    EXPECT_EQ(cc->getFloatSetting(1), 1.0f);
    EXPECT_EQ(cc->getWord(), 0u);
    cc->setIntSetting(2, 7);
    // Index 9 is out of range: the write is dropped and reading it back gives 0.
    cc->setIntSetting(9, 7);
    cc->setFloatSetting(1, 0.5f);
    // Bit 40 shows that the word keeps more than 32 bits. The cast comes before the shift because
    // shifting a 32-bit int that far is undefined.
    cc->setWord(uint64_t(1) << 40);
    EXPECT_EQ(cc->getIntSetting(2), 7u);
    EXPECT_EQ(cc->getIntSetting(9), 0u);
    EXPECT_EQ(cc->getFloatSetting(1), 0.5f);
    EXPECT_EQ(cc->getWord(), uint64_t(1) << 40);
    // The array still holds 0.75 although the source's value is 0.25, so generate() does not write
    // the source's value into it.
    EXPECT_EQ(cc->generate(ctx, out.data(), 5), out.data());
    EXPECT_EQ(out[0], 0.75f);
}

TEST_F(RateNodesTest, SourcesAreHeldAndCloneIsRefused)
{
    FloatNode* f = keep(FloatNode::create(mm(), nullptr, 1.0f));
    // New nodes are autoreleased. Draining drops that pending reference and leaves the one from
    // keep(), so the counts below are exact.
    engine.drain();
    AudioToCvNode* a2c = keep(AudioToCvNode::create(mm(), nullptr, f));
    CvToAudioNode* c2a = keep(CvToAudioNode::create(mm(), nullptr, f, audioBuffer(1)));
    CcGenNode* cc = keep(CcGenNode::create(mm(), nullptr, f));
    engine.drain();
    // One reference from keep() and one from each of the three nodes using it as their source.
    EXPECT_EQ(f->getRefCount(), 4u);
    // Null is a valid source: setting it gives up the reference to the old one, which takes the
    // count from 4 back to 1.
    a2c->setSourceNode(nullptr);
    c2a->setSourceNode(nullptr);
    cc->setSourceNode(nullptr);
    EXPECT_EQ(f->getRefCount(), 1u);

    Node* nodes[] = {a2c, c2a, cc, f};
    const char* lines[] = {"Audio2Cv.clone, NIY!!", "CvToAudioNode.clone, NIY!!", "CcGenNode.clone, NIY!!",
                           "FloatNode.clone, NIY!!"};
    // Taking the log empties it, so earlier messages are gone and each line found in the loop
    // comes from the clone() call just before it.
    logs.take();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nodes[i]->clone(), nullptr);
        EXPECT_NE(logs.take().find(lines[i]), std::string::npos) << lines[i];
        EXPECT_EQ(Node::cast(nodes[i]), nodes[i]);
    }
    EXPECT_EQ(AudioToCvNode::cast(a2c), a2c);
    EXPECT_EQ(CvToAudioNode::cast(c2a), c2a);
}

} // namespace
