// The crossfade, fan-out and feedback nodes, rendered through real media buffers with a small
// counting source node.

#include "NodeFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "node/BufferNode.h"
#include "node/CrossfadeNode.h"
#include "node/FanoutNode.h"
#include "node/FeedbackNodes.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// Fills every channel c of the buffer it is given with value + c / 10 and counts its renders.
class LevelNode : public Node {
public:
    static LevelNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, float value)
    {
        LevelNode* node = Object::construct<LevelNode>(mm);
        node->initNode(graph);
        node->value = value;
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer) override
    {
        ++renders;
        for (uint32_t c = 0; c < channelCountOf(buffer); ++c) {
            uint32_t held = 0;
            float* data = channelSamples(buffer, c, &held);
            for (uint32_t i = 0; i < std::min(held, renderContext->getNumFrames()); ++i)
                data[i] = value + float(c) / 10.0f;
        }
        return buffer;
    }
    float* renderSamples(ostrel_model::RenderContext*, float* out, uint32_t frames) override
    {
        ++renders;
        std::fill(out, out + frames, value);
        return out;
    }

    float value = 0.0f;
    int renders = 0;
};

// Writes one note-on per cycle into the MIDI buffer it is given, at frame `frame` with the
// note number `note`; the buffer is emptied first, as a MIDI source does.
class NoteSourceNode : public Node {
public:
    static NoteSourceNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
    {
        NoteSourceNode* node = Object::construct<NoteSourceNode>(mm);
        node->initNode(graph);
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext*, MediaBuffer* buffer) override
    {
        buffer->releaseMidiEvents();
        buffer->addMidiEvent(frame, ostrel_event::MidiEvent::createNoteOn(ownerManager(), 0, note, 100));
        return buffer;
    }

    uint32_t frame = 0;
    float note = 60;
};

// The notes of a MIDI buffer's frames below `frames`, as (frame, note) pairs in order.
std::vector<std::pair<uint32_t, float>> notesOf(MediaBuffer* b, uint32_t frames)
{
    std::vector<std::pair<uint32_t, float>> notes;
    for (uint32_t f = 0; f < frames; ++f)
        for (ostrel_event::MidiEvent* e = b->getFirstEvent(f); e; e = e->getNext())
            notes.push_back({f, e->getData1()});
    return notes;
}

class CrossfadeNodesTest : public ostrel_test::NodeTest {
protected:
    // Every one of the cycle's frames of channel `c` equals `expected`.
    void expectLevel(MediaBufferAudio* b, uint32_t c, float expected)
    {
        for (uint32_t i = 0; i < ctx->getNumFrames(); ++i)
            ASSERT_NEAR(channel(b, c)[i], expected, 1e-6) << "channel " << c << " frame " << i;
    }
};

// --- crossfade ---

TEST_F(CrossfadeNodesTest, CrossfadeMixesDryAgainstWetByFade)
{
    struct Row {
        const char* name;
        float fade;
        std::vector<float> levels; // dry first
        float expected;            // channel 0
    };
    const Row rows[] = {
        {"fade 0: dry only", 0.0f, {1.0f, 3.0f}, 1.0f},
        {"fade 1: wet only", 1.0f, {1.0f, 3.0f}, 3.0f},
        {"fade 0.25", 0.25f, {1.0f, 3.0f}, 0.75f * 1.0f + 0.25f * 3.0f},
        {"three inputs at 0.5", 0.5f, {1.0f, 3.0f, 5.0f}, 0.5f * (1.0f + 3.0f + 5.0f)},
        {"dry alone at 0.5", 0.5f, {2.0f}, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NodeGraph* graph = makeGraph();
        CrossfadeNode* fade = r.levels.size() >= 2
                                  ? CrossfadeNode::create(mm(), graph, LevelNode::create(mm(), graph, r.levels[0]),
                                                          LevelNode::create(mm(), graph, r.levels[1]))
                                  : CrossfadeNode::create(mm(), graph);
        for (size_t i = r.levels.size() >= 2 ? 2 : 0; i < r.levels.size(); ++i)
            fade->addInput(LevelNode::create(mm(), graph, r.levels[i]));
        EXPECT_FLOAT_EQ(fade->getFade(), 0.5f);
        fade->setFade(r.fade);
        fade->setBuffer(audioBuffer(2));
        MediaBufferAudio* out = audioBuffer(2);
        // Old contents of `out` must not leak into the mix.
        std::fill(channel(out, 0), channel(out, 0) + kBufferFrames, 9.0f);
        EXPECT_EQ(fade->render(ctx, out), out);
        expectLevel(out, 0, r.expected);
        // Channel 1 of every input is 0.1 higher, and the gains add up to 1 per wet input.
        const float wetGain = r.levels.size() > 1 ? r.fade * float(r.levels.size() - 1) : 0.0f;
        expectLevel(out, 1, r.expected + 0.1f * ((1.0f - r.fade) + wetGain));
    }
}

// A handed-in dry signal and a wet one take the one-pass mix, in blocks of eight with the
// rest one by one: every frame of every length comes out as the two accumulations into a
// zeroed channel give it, to the bit (a zero from two negative zeros is a positive zero).
TEST_F(CrossfadeNodesTest, HandedInDryMixesEveryFrameOfAnyLength)
{
    setupRates(44100.0, 64);
    const float fade = 0.3f;
    for (uint32_t frames : {1u, 7u, 8u, 9u, 13u, 63u, 64u}) {
        SCOPED_TRACE(frames);
        NodeGraph* graph = makeGraph();
        AudioInputNode* dry = AudioInputNode::create(mm(), graph, 0);
        AudioInputNode* wet = AudioInputNode::create(mm(), graph, 0);
        MediaBufferAudio* dryIn = audioBuffer(2, frames);
        MediaBufferAudio* wetIn = audioBuffer(2, frames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i) {
                channel(dryIn, c)[i] = i == frames - 1 ? -0.0f : std::sin(0.37f * float(i + 11 * c));
                channel(wetIn, c)[i] = i == frames - 1 ? -0.0f : std::cos(0.29f * float(i + 5 * c)) * 3.0f;
            }
        dry->setBuffer(dryIn);
        wet->setBuffer(wetIn);
        CrossfadeNode* node = CrossfadeNode::create(mm(), graph, dry, wet);
        node->setFade(fade);
        node->setBuffer(audioBuffer(2));
        MediaBufferAudio* out = audioBuffer(2, frames);
        node->render(ctx, out);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i) {
                const float expected = channel(wetIn, c)[i] * fade + (channel(dryIn, c)[i] * (1.0f - fade) + 0.0f);
                ASSERT_EQ(std::memcmp(&channel(out, c)[i], &expected, sizeof expected), 0)
                    << "channel " << c << " frame " << i << ": " << channel(out, c)[i] << " != " << expected;
            }
        EXPECT_FALSE(std::signbit(channel(out, 0)[frames - 1]));
    }
}

// Hands out its own buffer as its render, as an input node does, without being one: a
// crossfade with this node as its dry input takes the general path (clear the output, then
// render and add each input), the reference the one-pass mix must match to the bit.
class HandOutNode : public Node {
public:
    static HandOutNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
    {
        HandOutNode* node = Object::construct<HandOutNode>(mm);
        node->initNode(graph);
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext*, MediaBuffer*) override { return outputBuffer; }
};

// The one-pass mix of handed-in inputs against the general path, every call length from 1 to
// 70 frames and a few longer, over channel layouts, inputs shorter than the call, outputs that
// are an input's own buffer, a wet input that renders, and zeros of either sign: the same bits.
TEST_F(CrossfadeNodesTest, OnePassMixMatchesTheGeneralPathAtEveryLength)
{
    enum Alias { kNoAlias, kOutIsDry, kOutIsWet, kOutChannelIsDryChannel };
    struct Row {
        const char* name;
        uint32_t dryChannels, wetChannels, outChannels;
        uint32_t dryShort, wetShort, outShort; // frames each buffer lacks of the call
        Alias alias;
        bool wetRenders; // the wet input is not a plain input node
        float fade;
    };
    const Row rows[] = {
        {"stereo", 2, 2, 2, 0, 0, 0, kNoAlias, false, 0.3f},
        {"mono", 1, 1, 1, 0, 0, 0, kNoAlias, false, 0.3f},
        {"three channels", 3, 3, 3, 0, 0, 0, kNoAlias, false, 0.7f},
        {"wet lacks a channel", 2, 1, 2, 0, 0, 0, kNoAlias, false, 0.3f},
        {"dry lacks a channel", 1, 2, 2, 0, 0, 0, kNoAlias, false, 0.3f},
        {"output narrower", 2, 2, 1, 0, 0, 0, kNoAlias, false, 0.3f},
        {"output wider", 2, 2, 3, 0, 0, 0, kNoAlias, false, 0.3f},
        {"dry shorter than the call", 2, 2, 2, 3, 0, 0, kNoAlias, false, 0.3f},
        {"wet shorter than the call", 2, 2, 2, 0, 5, 0, kNoAlias, false, 0.3f},
        {"output shorter than the call", 2, 2, 2, 0, 0, 2, kNoAlias, false, 0.3f},
        {"fade 0", 2, 2, 2, 0, 0, 0, kNoAlias, false, 0.0f},
        {"fade 1", 2, 2, 2, 0, 0, 0, kNoAlias, false, 1.0f},
        {"output is the dry buffer", 2, 2, 2, 0, 0, 0, kOutIsDry, false, 0.3f},
        {"output is the wet buffer", 2, 2, 2, 0, 0, 0, kOutIsWet, false, 0.3f},
        {"an output channel is a dry channel", 2, 2, 2, 0, 0, 0, kOutChannelIsDryChannel, false, 0.3f},
        {"wet renders", 2, 2, 2, 0, 0, 0, kNoAlias, true, 0.3f},
        {"wet renders, output is the dry buffer", 2, 2, 2, 0, 0, 0, kOutIsDry, true, 0.3f},
    };
    std::vector<uint32_t> lengths;
    for (uint32_t n = 1; n <= 70; ++n)
        lengths.push_back(n);
    for (uint32_t n : {127u, 128u, 129u, 256u, 511u, 512u})
        lengths.push_back(n);

    // A sample with every kind of value the mix meets, negative zeros among them.
    auto sample = [](uint32_t i, uint32_t c, uint32_t salt) {
        if ((i + c + salt) % 5 == 0)
            return -0.0f;
        if ((i + c + salt) % 7 == 0)
            return 0.0f;
        return std::sin(0.37f * float(i * (c + 1) + salt)) * (1.0f + float(salt % 3));
    };
    auto fill = [&](MediaBufferAudio* b, uint32_t salt) {
        for (uint32_t c = 0; c < b->getNumChannels(); ++c)
            for (uint32_t i = 0; i < kBufferFrames; ++i)
                channel(b, c)[i] = sample(i, c, salt);
    };

    // One crossfade set up for the row; `plain` picks plain input nodes (the one-pass mix)
    // or hand-out nodes (the general path). Answers the output buffer after one render.
    auto renderOnce = [&](const Row& r, uint32_t n, bool plain) {
        NodeGraph* graph = makeGraph();
        MediaBufferAudio* dryIn = audioBuffer(r.dryChannels, kBufferFrames);
        MediaBufferAudio* wetIn = audioBuffer(r.wetChannels, kBufferFrames);
        MediaBufferAudio* out = audioBuffer(r.outChannels, kBufferFrames);
        fill(dryIn, 1);
        fill(wetIn, 2);
        fill(out, 3);
        dryIn->setWindow(n > r.dryShort ? n - r.dryShort : 0, 0);
        wetIn->setWindow(n > r.wetShort ? n - r.wetShort : 0, 0);
        out->setWindow(n > r.outShort ? n - r.outShort : 0, 0);
        if (r.alias == kOutIsDry)
            out = dryIn;
        else if (r.alias == kOutIsWet)
            out = wetIn;
        else if (r.alias == kOutChannelIsDryChannel)
            out->getAudioBufferList()->mBuffers[1].mData = dryIn->getAudioBufferList()->mBuffers[0].mData;
        Node* dry = plain ? static_cast<Node*>(AudioInputNode::create(mm(), graph, 0))
                          : static_cast<Node*>(HandOutNode::create(mm(), graph));
        dry->setBuffer(dryIn);
        Node* wet = plain && !r.wetRenders ? static_cast<Node*>(AudioInputNode::create(mm(), graph, 0))
                                           : static_cast<Node*>(HandOutNode::create(mm(), graph));
        wet->setBuffer(wetIn);
        CrossfadeNode* node = CrossfadeNode::create(mm(), graph, dry, wet);
        node->setFade(r.fade);
        node->setBuffer(audioBuffer(2));
        ctx->setNumFrames(n);
        EXPECT_EQ(node->render(ctx, out), out);
        std::vector<float> result;
        for (uint32_t c = 0; c < out->getNumChannels(); ++c)
            result.insert(result.end(), channel(out, c), channel(out, c) + kBufferFrames);
        return result;
    };

    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (uint32_t n : lengths) {
            SCOPED_TRACE(n);
            const std::vector<float> onePass = renderOnce(r, n, true);
            const std::vector<float> general = renderOnce(r, n, false);
            ASSERT_EQ(onePass.size(), general.size());
            for (size_t i = 0; i < general.size(); ++i)
                ASSERT_EQ(std::memcmp(&onePass[i], &general[i], sizeof(float)), 0)
                    << "channel " << i / kBufferFrames << " frame " << i % kBufferFrames << ": " << onePass[i]
                    << " != " << general[i];
        }
    }
}

TEST_F(CrossfadeNodesTest, CrossfadeMixesOnlyTheChannelsBothSidesHave)
{
    NodeGraph* graph = makeGraph();
    CrossfadeNode* fade =
        CrossfadeNode::create(mm(), graph, LevelNode::create(mm(), graph, 1.0f), LevelNode::create(mm(), graph, 3.0f));
    fade->setBuffer(audioBuffer(1));
    MediaBufferAudio* out = audioBuffer(2);
    std::fill(channel(out, 1), channel(out, 1) + kBufferFrames, 9.0f);
    fade->render(ctx, out);
    expectLevel(out, 0, 2.0f);
    expectLevel(out, 1, 0.0f);
}

TEST_F(CrossfadeNodesTest, CrossfadeWithoutOwnBufferStaysSilent)
{
    NodeGraph* graph = makeGraph();
    LevelNode* dry = LevelNode::create(mm(), graph, 1.0f);
    CrossfadeNode* fade = CrossfadeNode::create(mm(), graph, dry, LevelNode::create(mm(), graph, 3.0f));
    MediaBufferAudio* out = audioBuffer(2);
    std::fill(channel(out, 0), channel(out, 0) + kBufferFrames, 9.0f);
    EXPECT_EQ(fade->render(ctx, out), out);
    expectLevel(out, 0, 0.0f);
    EXPECT_EQ(dry->renders, 0);
}

TEST_F(CrossfadeNodesTest, CrossfadeSingleChannelPathSumsUnweighted)
{
    NodeGraph* graph = makeGraph();
    CrossfadeNode* fade =
        CrossfadeNode::create(mm(), graph, LevelNode::create(mm(), graph, 1.0f), LevelNode::create(mm(), graph, 3.0f));
    fade->setFade(0.0f);
    fade->setBuffer(audioBuffer(1));
    std::vector<float> out(100, 9.0f);
    EXPECT_EQ(fade->renderSamples(ctx, out.data(), 100), out.data());
    for (float x : out)
        ASSERT_FLOAT_EQ(x, 4.0f);
    // Without an own buffer that holds the frames there is no scratch to render into.
    fade->setBuffer(nullptr);
    fade->renderSamples(ctx, out.data(), 100);
    EXPECT_FLOAT_EQ(out[50], 0.0f);
}

TEST_F(CrossfadeNodesTest, CrossfadeCastAndClone)
{
    NodeGraph* graph = makeGraph();
    CrossfadeNode* fade = CrossfadeNode::create(mm(), graph);
    EXPECT_EQ(CrossfadeNode::cast(fade), fade);
    EXPECT_EQ(Node::cast(fade), fade);
    EXPECT_EQ(fade->getInputs()->size(), 0u);
    fade->addInput(nullptr);
    EXPECT_EQ(fade->getInputs()->size(), 0u);
    logs.take();
    EXPECT_EQ(fade->clone(), nullptr);
    EXPECT_NE(logs.take().find("CrossfadeNode.clone, NIY!!"), std::string::npos);
}

// --- fan-out ---

TEST_F(CrossfadeNodesTest, FanoutRendersItsSourceOncePerCycle)
{
    NodeGraph* graph = makeGraph();
    LevelNode* source = LevelNode::create(mm(), graph, 0.5f);
    FanoutNode* fan = FanoutNode::create(mm(), graph, Node::kAudioRate, 2, source);
    graph->setEngineContext(ctx);
    // Three crossfades read the fan-out as their dry input.
    std::vector<CrossfadeNode*> readers;
    for (int i = 0; i < 3; ++i) {
        CrossfadeNode* reader = CrossfadeNode::create(mm(), graph, fan, nullptr);
        reader->setFade(0.0f);
        reader->setBuffer(audioBuffer(2));
        readers.push_back(reader);
    }
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        source->value = float(cycle);
        graph->beginCycle(ctx);
        for (CrossfadeNode* reader : readers) {
            MediaBufferAudio* out = audioBuffer(2);
            reader->render(ctx, out);
            expectLevel(out, 0, float(cycle));
            expectLevel(out, 1, float(cycle) + 0.1f);
        }
        EXPECT_EQ(source->renders, cycle);
        EXPECT_EQ(fan->getResult(), fan->getBuffer());
        EXPECT_EQ(fan->render(ctx, nullptr), fan->getResult());
        EXPECT_EQ(source->renders, cycle);
    }
}

TEST_F(CrossfadeNodesTest, FanoutBuffersFollowRateAndChannels)
{
    NodeGraph* graph = makeGraph();
    FanoutNode* audio = FanoutNode::create(mm(), graph, Node::kAudioRate, 3, nullptr);
    FanoutNode* control = FanoutNode::create(mm(), graph, Node::kControlRate, 1, nullptr);
    EXPECT_EQ(audio->getBuffer(), nullptr);
    EXPECT_EQ(audio->needsBeginCycle(), 1u);
    graph->setEngineContext(ctx);
    auto* audioOwn = dynamic_cast<MediaBufferAudio*>(audio->getBuffer());
    ASSERT_NE(audioOwn, nullptr);
    EXPECT_EQ(audioOwn->getNumChannels(), 3u);
    EXPECT_EQ(audioOwn->getAudioBufferList()->channelFrames(0), ctx->getAudioBuffSize());
    MediaBuffer* controlOwn = control->getBuffer();
    ASSERT_NE(controlOwn, nullptr);
    EXPECT_EQ(controlOwn->getType(), MediaBuffer::kMediaCv);
    EXPECT_EQ(controlOwn->getElementSize(), 4u);
    EXPECT_EQ(controlOwn->getNumFrames(), ctx->getCtlBufferSize());

    // No result yet: value 0. Without a source the own buffer (silence) is the result.
    EXPECT_FLOAT_EQ(control->getValue(), 0.0f);
    graph->beginCycle(ctx);
    EXPECT_EQ(control->render(ctx, nullptr), controlOwn);
    EXPECT_FLOAT_EQ(control->getValue(), controlOwn->getValue());

    logs.take();
    audio->reinitializeBuffers(ctx);
    EXPECT_NE(logs.take().find("FanoutNode.reinitializeBuffers, this: "), std::string::npos);
    EXPECT_NE(audio->getBuffer(), audioOwn);
}

TEST_F(CrossfadeNodesTest, FanoutSourceSwapAndClone)
{
    NodeGraph* graph = makeGraph();
    LevelNode* a = LevelNode::create(mm(), graph, 1.0f);
    LevelNode* b = LevelNode::create(mm(), graph, 2.0f);
    FanoutNode* fan = FanoutNode::create(mm(), graph, Node::kAudioRate, 1, a);
    EXPECT_EQ(fan->getSource(), a);
    fan->setSource(b);
    EXPECT_EQ(fan->getSource(), b);
    EXPECT_EQ(FanoutNode::cast(fan), fan);
    logs.take();
    EXPECT_EQ(fan->clone(), nullptr);
    EXPECT_NE(logs.take().find("FanoutNode.clone, NIY!!"), std::string::npos);
}

// --- feedback pair ---

TEST_F(CrossfadeNodesTest, FeedbackLoopHearsThePreviousCycle)
{
    // dry -> mixer (with the feedback in node as second input) -> feedback out.
    NodeGraph* graph = makeGraph();
    LevelNode* dry = LevelNode::create(mm(), graph, 0.0f);
    FeedbackInNode* in = FeedbackInNode::create(mm(), graph);
    CrossfadeNode* mixer = CrossfadeNode::create(mm(), graph, dry, in);
    mixer->setBuffer(audioBuffer(2));
    MediaBufferAudio* kept = audioBuffer(2);
    FeedbackOutNode* out = FeedbackOutNode::create(mm(), graph, mixer, audioBuffer(2), kept);
    in->setOutNode(out);
    EXPECT_EQ(out->getSource(), mixer);
    EXPECT_EQ(out->getKeptBuffer(), kept);

    // mixer_k = 0.5 x dry_k + 0.5 x mixer_(k-1), with nothing fed back before the first cycle.
    // Channel 1 of the dry source is 0.1 higher.
    float previous = 0.0f;
    float previous1 = 0.0f;
    for (int cycle = 1; cycle <= 4; ++cycle) {
        SCOPED_TRACE(cycle);
        dry->value = float(cycle);
        const float expected = 0.5f * float(cycle) + 0.5f * previous;
        const float expected1 = 0.5f * (float(cycle) + 0.1f) + 0.5f * previous1;
        EXPECT_EQ(out->render(ctx, nullptr), kept);
        expectLevel(kept, 0, expected);
        expectLevel(kept, 1, expected1);
        // The own buffer holds what the mixer rendered; the kept buffer is a copy of it.
        expectLevel(dynamic_cast<MediaBufferAudio*>(out->getBuffer()), 0, expected);
        previous = expected;
        previous1 = expected1;
    }
    // Pulled before the out node in a cycle, the in node gives the last cycle's frames.
    EXPECT_EQ(in->render(ctx, nullptr), kept);
    expectLevel(kept, 0, previous);
}

TEST_F(CrossfadeNodesTest, FeedbackPairCarriesControlValuesEveryCycle)
{
    // A control-rate loop: the kept buffer is a plain control buffer, and each cycle's values
    // replace the last ones.
    NodeGraph* graph = makeGraph();
    const uint32_t frames = ctx->getNumCtlFrames();
    LevelNode* source = LevelNode::create(mm(), graph, 0.0f);
    MediaBuffer* kept = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, frames));
    MediaBuffer* own = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, frames));
    FeedbackOutNode* out = FeedbackOutNode::create(mm(), graph, source, own, kept);
    FeedbackInNode* in = FeedbackInNode::create(mm(), graph);
    in->setOutNode(out);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        source->value = 0.25f * float(cycle);
        ostrel_test::AllocCounter counter;
        EXPECT_EQ(out->render(ctx, nullptr), kept);
        MediaBuffer* heard = in->render(ctx, nullptr);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        ASSERT_EQ(heard, kept);
        uint32_t held = 0;
        const float* values = channelSamples(heard, 0, &held);
        ASSERT_GE(held, frames);
        for (uint32_t i = 0; i < frames; ++i)
            ASSERT_FLOAT_EQ(values[i], 0.25f * float(cycle)) << i;
    }
}

TEST_F(CrossfadeNodesTest, FeedbackPairCarriesOnlyTheLastCyclesMidi)
{
    NodeGraph* graph = makeGraph();
    const uint32_t frames = ctx->getNumCtlFrames();
    NoteSourceNode* source = NoteSourceNode::create(mm(), graph);
    MediaBuffer* kept = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, frames));
    MediaBuffer* own = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, frames));
    FeedbackOutNode* out = FeedbackOutNode::create(mm(), graph, source, own, kept);
    FeedbackInNode* in = FeedbackInNode::create(mm(), graph);
    in->setOutNode(out);
    struct Row {
        uint32_t frame;
        float note;
    };
    const Row rows[] = {{0, 60}, {3, 64}, {3, 67}, {frames - 1, 72}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "note " << r.note << " at " << r.frame);
        source->frame = r.frame;
        source->note = r.note;
        out->render(ctx, nullptr);
        const auto notes = notesOf(in->render(ctx, nullptr), frames);
        // This cycle's note, once: none of an earlier cycle is replayed or piled up.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].first, r.frame);
        EXPECT_EQ(notes[0].second, r.note);
        engine.drain();
    }
}

TEST_F(CrossfadeNodesTest, UnpairedFeedbackInGivesSilence)
{
    NodeGraph* graph = makeGraph();
    FeedbackInNode* in = FeedbackInNode::create(mm(), graph);
    MediaBufferAudio* reader = audioBuffer(1);
    std::fill(channel(reader, 0), channel(reader, 0) + kBufferFrames, 9.0f);
    EXPECT_EQ(in->render(ctx, reader), reader);
    expectLevel(reader, 0, 0.0f);
}

TEST_F(CrossfadeNodesTest, FeedbackOutRenewsItsKeptBuffer)
{
    NodeGraph* graph = makeGraph();
    MediaBufferAudio* kept = audioBuffer(2);
    FeedbackOutNode* out =
        FeedbackOutNode::create(mm(), graph, LevelNode::create(mm(), graph, 1.0f), audioBuffer(2), kept);
    FeedbackInNode* in = FeedbackInNode::create(mm(), graph);
    in->setOutNode(out);
    graph->reinitializeBuffers(ctx);
    auto* fresh = dynamic_cast<MediaBufferAudio*>(out->getKeptBuffer());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, kept);
    EXPECT_EQ(fresh->getNumChannels(), 2u);
    out->render(ctx, nullptr);
    EXPECT_EQ(in->render(ctx, nullptr), fresh);
    expectLevel(fresh, 1, 1.1f);

    EXPECT_EQ(FeedbackInNode::cast(in), in);
    EXPECT_EQ(FeedbackInNode::cast(out), nullptr);
    EXPECT_EQ(FeedbackOutNode::cast(out), out);
    EXPECT_EQ(FeedbackOutNode::cast(in), nullptr);
    logs.take();
    EXPECT_EQ(out->clone(), nullptr);
    EXPECT_EQ(in->clone(), nullptr);
    const std::string text = logs.take();
    EXPECT_NE(text.find("FeedbackOutNode.clone, NIY!!"), std::string::npos);
    EXPECT_NE(text.find("FeedbackInNode.clone, NIY!!"), std::string::npos);
}

} // namespace
