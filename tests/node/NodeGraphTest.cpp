// Node graphs: numbering, per-cycle and output ordering, audio- and control-rate rendering
// through real media buffers, the boundary nodes' buffer hand-ins, re-initialisation, release,
// and a render path that allocates nothing.

#include "NodeFixture.h"

#include "base/ArrayList.h"
#include "base/RandomNumber.h"
#include "node/AudioToCvNode.h"
#include "node/BufferNode.h"
#include "node/RingModNode.h"
#include "node/SineOscNode.h"
#include "support/AllocCounter.h"

#include <functional>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

// A node that records what the graph asks of it into a journal the test owns, and renders a
// constant value.
class ProbeNode : public Node {
public:
    // The fields must be set before initNode, because that call registers the node with the graph,
    // which asks needsBeginCycle at that moment and not again. Set any later, `wantsCycle` would
    // be read as 0 and the node would miss the per-cycle list. The journal belongs to the test and
    // must outlive the node's use.
    static ProbeNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t wantsCycle,
                             std::vector<uint32_t>* journal, float value = 0.0f)
    {
        ProbeNode* node = Object::construct<ProbeNode>(mm);
        node->wantsCycle = wantsCycle;
        node->journal = journal;
        node->value = value;
        node->initNode(graph);
        return node;
    }
    // Counts how often it is asked, so that a test can prove the answer is taken once, at
    // registration.
    uint32_t needsBeginCycle() override
    {
        ++asked;
        return wantsCycle;
    }
    // Cycle entries are the bare id and render entries are 1000 plus the id, so one journal shows
    // both kinds of call and their order.
    void beginCycle(RenderContext*) override { journal->push_back(getId()); }
    void resetHook() override { ++resets; }
    void setEngineContext(ostrel_model::EngineContext* context) override
    {
        Node::setEngineContext(context);
        ++contexts;
    }
    float* renderSamples(RenderContext*, float* out, uint32_t frames) override
    {
        journal->push_back(1000 + getId());
        // Keeps the size of the latest request. It stays 0 for a probe that was never rendered,
        // which some tests use as proof that the graph skipped it.
        lastFrames = frames;
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = value;
        return out;
    }

    uint32_t wantsCycle = 0;
    std::vector<uint32_t>* journal = nullptr;
    float value = 0.0f;
    uint32_t asked = 0;
    uint32_t resets = 0;
    uint32_t contexts = 0;
    uint32_t lastFrames = 0;
};

class NodeGraphTest : public ostrel_test::NodeTest {
protected:
    // The fixture does not keep the probe. One that is given a graph stays alive through the
    // graph's own reference, and all probes of a test write to the same journal.
    ProbeNode* probe(NodeGraph* graph, uint32_t wantsCycle = 0, float value = 0.0f)
    {
        return ProbeNode::create(mm(), graph, wantsCycle, &journal, value);
    }
    // The default of 64 frames is one full cycle at control rate: 512 / 8.
    MediaBuffer* cvBuffer(uint32_t frames = 64)
    {
        return keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, frames));
    }
    // Taking the log also empties it, so each call sees only what was written since the last one.
    // Looking for two texts from the same action needs a single take.
    bool logged(const std::string& text) { return logs.take().find(text) != std::string::npos; }

    std::vector<uint32_t> journal;
};

// --- building ---

TEST_F(NodeGraphTest, IdsCountFromOneAndAreNeverReused)
{
    NodeGraph* graph = makeGraph();
    Node* a = probe(graph);
    Node* b = SineOscNode::create(mm(), graph);
    Node* c = AudioInputNode::create(mm(), graph, 0);
    EXPECT_EQ(a->getId(), 1u);
    EXPECT_EQ(b->getId(), 2u);
    EXPECT_EQ(c->getId(), 3u);
    EXPECT_EQ(graph->getNodeCount(), 3u);
    EXPECT_EQ(graph->getNode(2), b);
    EXPECT_EQ(graph->getNode(3), c);
    EXPECT_EQ(graph->getNode(0), nullptr);
    EXPECT_EQ(graph->getNode(4), nullptr);
    EXPECT_EQ(a->getGraph(), graph);

    // Id 0 means "no node": adding null returns it, a node outside a graph reports it, and looking
    // it up finds nothing.
    EXPECT_EQ(graph->addNode(nullptr), 0u);
    Node* loose = probe(nullptr);
    EXPECT_EQ(loose->getId(), 0u);
    EXPECT_EQ(loose->getGraph(), nullptr);
    // A node made without a graph can join one later and gets the next free number, here 4 after
    // the three made above.
    EXPECT_EQ(graph->addNode(loose), 4u);
    EXPECT_EQ(graph->getNode(4), loose);
}

// A reader that worked something out from a graph's links (a port meter) keeps it while the
// graph's wiring generation stands: every change of a node's links must move the node's
// generation and its graph's, and a render must move neither.
TEST_F(NodeGraphTest, EveryChangeOfANodesLinksMovesItsWiringGeneration)
{
    NodeGraph* graph = makeGraph();
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    AudioToCvNode* toControl = AudioToCvNode::create(mm(), graph, input);
    // In this five-argument form the third argument is the channel, followed by bytes per frame
    // and frames. The shorter form used in other tests leaves the channel out.
    OutputNode* output = graph->creatOutputNode(toControl, MediaBuffer::kMediaAudio, 0, 4, kBufferFrames);
    ASSERT_NE(output, nullptr);
    graph->setEngineContext(ctx);
    MediaBufferAudio* in = audioBuffer(2);
    MediaBufferAudio* out = audioBuffer(2);
    struct Case {
        const char* what;
        Node* node;
        std::function<void()> change;
    };
    // The cases run in order on the same nodes and build on each other. The second repeats the
    // source set by the first, so even a set that changes nothing must count as a change. The
    // input has to receive a buffer before the later case can let it go.
    const Case cases[] = {
        {"a new source", output, [&] { output->setSourceNode(input); }},
        {"the same source again", output, [&] { output->setSourceNode(input); }},
        {"a conversion's source", toControl, [&] { toControl->setSourceNode(nullptr); }},
        {"a buffer", input, [&] { input->setBuffer(in); }},
        {"another channel", input, [&] { input->setChannelIndex(1); }},
        {"reading in place", input, [&] { input->setPassThrough(1); }},
        {"new engine sizes", toControl, [&] { toControl->reinitializeBuffers(ctx); }},
        {"an input's buffers let go", input, [&] { input->reinitializeBuffers(ctx); }},
        {"an output's buffer handed in", output, [&] { graph->setBufferForOutputNode(output->getId(), out); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both generations are read just before the change, so a move made by an earlier case
        // cannot hide a missing one. The check is for a different number, not for an increase of
        // exactly one.
        const uint32_t node = c.node->getWiringGeneration();
        const uint32_t whole = graph->getWiringGeneration();
        c.change();
        EXPECT_NE(c.node->getWiringGeneration(), node);
        EXPECT_NE(graph->getWiringGeneration(), whole);
    }
    const uint32_t whole = graph->getWiringGeneration();
    // renderCycles hands in `out` again on every cycle, and that is the buffer the last case
    // already set. Handing in the same buffer must therefore leave the generation alone, or a
    // reader would work everything out again each cycle.
    renderCycles(graph, output->getId(), out, 3);
    EXPECT_EQ(graph->getWiringGeneration(), whole);
}

TEST_F(NodeGraphTest, BeginCycleIsAskedOnceAndRunsInRegistrationOrder)
{
    NodeGraph* graph = makeGraph();
    ProbeNode* first = probe(graph, 1);
    ProbeNode* late = probe(graph, 0);
    ProbeNode* second = probe(graph, 1);
    EXPECT_EQ(first->asked, 1u);
    EXPECT_EQ(late->asked, 1u);
    // Changing its mind later does not put a node on the per-cycle list.
    late->wantsCycle = 1;
    graph->beginCycle(ctx);
    graph->beginCycle(ctx);
    // Two cycles give the same pair twice. The node between them is missing because it answered 0
    // when it was registered.
    EXPECT_EQ(journal, (std::vector<uint32_t>{first->getId(), second->getId(), first->getId(), second->getId()}));
    EXPECT_EQ(late->asked, 1u);
}

// A per-cycle node that names a flag has the flag cleared instead of its beginCycle called;
// the others keep their calls in registration order, past the first block of entries too.
TEST_F(NodeGraphTest, BeginCycleClearsNamedFlagsAndCallsTheRest)
{
    class FlagProbe : public ProbeNode {
    public:
        // Repeats ProbeNode's factory for the derived class, with the same rule: `wantsCycle` is
        // set before initNode registers the node.
        static FlagProbe* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t wantsCycle,
                                 std::vector<uint32_t>* journal)
        {
            FlagProbe* node = ostrel_base::Object::construct<FlagProbe>(mm);
            node->wantsCycle = wantsCycle;
            node->journal = journal;
            node->initNode(graph);
            return node;
        }
        // A non-null address tells the graph to write 0 there instead of calling beginCycle. The
        // address points into the node, so it is valid only as long as the node lives.
        uint32_t* cycleFlag() override { return &flag; }
        uint32_t flag = 0;
    };
    NodeGraph* graph = makeGraph();
    std::vector<FlagProbe*> flagged;
    std::vector<uint32_t> called;
    // Of the 40 nodes, 14 are plain probes that want the call and 26 carry a flag. Five of those
    // (i = 5, 10, 20, 25 and 35) answer 0 and stay off the list, so their flag must keep its 7.
    for (uint32_t i = 0; i < 40; ++i) {
        if (i % 3 == 0) {
            called.push_back(probe(graph, 1)->getId());
            continue;
        }
        flagged.push_back(FlagProbe::create(mm(), graph, i % 5 != 0, &journal));
    }
    // The flags are raised only after all nodes are registered, so a cleared one can only be the
    // work of beginCycle.
    for (FlagProbe* node : flagged)
        node->flag = 7;
    graph->beginCycle(ctx);
    // The journal holds the plain probes alone and in the order they were made. An entry from a
    // flagged node would mean that its beginCycle was called as well as, or instead of, its flag
    // being cleared.
    EXPECT_EQ(journal, called);
    for (FlagProbe* node : flagged)
        EXPECT_EQ(node->flag, node->wantsCycle ? 0u : 7u) << node->getId();
    // A graph of flags alone (the voices' fan-outs) clears every one of them.
    NodeGraph* flagsOnly = makeGraph();
    std::vector<FlagProbe*> only;
    for (uint32_t i = 0; i < 20; ++i)
        only.push_back(FlagProbe::create(mm(), flagsOnly, 1, &journal));
    for (FlagProbe* node : only)
        node->flag = 3;
    // The journal is shared with the first graph, whose entries would otherwise make the empty
    // check fail.
    journal.clear();
    flagsOnly->beginCycle(ctx);
    EXPECT_TRUE(journal.empty());
    for (FlagProbe* node : only)
        EXPECT_EQ(node->flag, 0u) << node->getId();
}

TEST_F(NodeGraphTest, WholeGraphWalksReachEveryNode)
{
    NodeGraph* graph = makeGraph();
    std::vector<ProbeNode*> probes;
    for (int i = 0; i < 30; ++i) // more nodes than the map has buckets
        probes.push_back(probe(graph));
    graph->setEngineContext(ctx);
    graph->reset();
    for (ProbeNode* p : probes) {
        // Exactly one call each: a walk that missed a node would leave 0, and one that visited a
        // node twice would leave 2.
        EXPECT_EQ(p->contexts, 1u);
        EXPECT_EQ(p->resets, 1u);
        EXPECT_EQ(p->getEngineContext(), ctx);
    }
    ostrel_base::RandomNumber* rng = keep(ostrel_base::RandomNumber::create(mm()));
    EXPECT_EQ(graph->getRng(), nullptr);
    graph->setRng(rng);
    EXPECT_EQ(graph->getRng(), rng);
}

// --- rendering ---

TEST_F(NodeGraphTest, OutputsRenderInCreationOrder)
{
    NodeGraph* graph = makeGraph();
    ProbeNode* a = probe(graph);
    ProbeNode* b = probe(graph);
    ProbeNode* c = probe(graph);
    // The outputs are made for c, a and b, while the nodes were registered as a, b and c. The
    // journal can then tell output order from node order.
    const uint32_t o1 = graph->creatOutputNode(c, MediaBuffer::kMediaAudio, 0, 4, kBufferFrames)->getId();
    const uint32_t o2 = graph->creatOutputNode(a, MediaBuffer::kMediaAudio, 4, kBufferFrames)->getId();
    const uint32_t o3 = graph->creatOutputNode(b, MediaBuffer::kMediaAudio, 1, 4, kBufferFrames)->getId();
    EXPECT_EQ(graph->getOutputNodes()->size(), 3u);
    // All three outputs may share one buffer, since only the order of the calls is checked here
    // and not the samples.
    MediaBufferAudio* out = audioBuffer(2);
    graph->setBufferForOutputNode(o1, out);
    graph->setBufferForOutputNode(o2, out);
    graph->setBufferForOutputNode(o3, out);
    graph->render(ctx);
    EXPECT_EQ(journal, (std::vector<uint32_t>{1000 + c->getId(), 1000 + a->getId(), 1000 + b->getId()}));
}

TEST_F(NodeGraphTest, AudioRenderCarriesAnInputChannelToAnOutputChannel)
{
    NodeGraph* graph = makeGraph();
    // The input reads channel 1, and channel 0 holds -1 as a decoy, so reading the wrong channel
    // would show in the output at once.
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 1);
    const uint32_t outId = graph->creatOutputNode(input, MediaBuffer::kMediaAudio, 1, 4, kBufferFrames)->getId();
    graph->setEngineContext(ctx);

    MediaBufferAudio* in = audioBuffer(2);
    MediaBufferAudio* out = audioBuffer(2);
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
        channel(in, 0)[i] = -1.0f;
        channel(in, 1)[i] = float(i) * 0.001f;
        // Both output channels start at 7, a value the ramp does not reach, so any sample the
        // render left alone can be recognised.
        channel(out, 0)[i] = 7.0f;
        channel(out, 1)[i] = 7.0f;
    }
    // Half a cycle: only the call's frames are written.
    ctx->setCycleFrames(256);
    // This is the order a cycle follows: begin, hand in the buffers, then render. The 256 frames
    // set above apply to the render, although the buffers hold 512.
    graph->beginCycle(ctx);
    graph->setBufferForInputNode(input->getId(), in);
    graph->setBufferForOutputNode(outId, out);
    graph->render(ctx);
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
        ASSERT_EQ(channel(out, 0)[i], 7.0f) << i;
        ASSERT_EQ(channel(out, 1)[i], i < 256 ? float(i) * 0.001f : 7.0f) << i;
    }
}

TEST_F(NodeGraphTest, ControlRateOutputRendersTheCallsControlFrames)
{
    NodeGraph* graph = makeGraph();
    ProbeNode* source = probe(graph, 0, 0.75f);
    OutputNode* cv = graph->creatOutputNode(source, MediaBuffer::kMediaCv, 4, 64);
    ASSERT_NE(cv, nullptr);
    EXPECT_NE(CvOutputNode::cast(cv), nullptr);
    // A control output owns its buffer from the moment it is made, sized from the arguments, so it
    // needs no hand-in before the render.
    MediaBuffer* buffer = cv->getBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getType(), MediaBuffer::kMediaCv);
    EXPECT_EQ(buffer->getCapacity(), 64u);

    graph->render(ctx);
    EXPECT_EQ(source->lastFrames, 64u);
    EXPECT_EQ(buffer->getSamples()[63], 0.75f);

    // 128 frames at control rate 8 are 16 control frames. Sample 15 is the last one written, and
    // sample 16 still holds 0.75 from the earlier full render.
    ctx->setCycleFrames(128);
    source->value = 0.25f;
    graph->render(ctx);
    EXPECT_EQ(source->lastFrames, 16u);
    EXPECT_EQ(buffer->getSamples()[15], 0.25f);
    EXPECT_EQ(buffer->getSamples()[16], 0.75f);

    // A control buffer of narrow frames never gets more floats than its bytes hold.
    ProbeNode* other = probe(graph, 0, 1.0f);
    // 64 frames of 2 bytes are 128 bytes, which hold 32 floats. Asking the source for all 64
    // control frames would write past the end of the buffer.
    graph->creatOutputNode(other, MediaBuffer::kMediaCv, 2, 64);
    ctx->setCycleFrames(512);
    graph->render(ctx);
    EXPECT_EQ(other->lastFrames, 32u);
}

TEST_F(NodeGraphTest, OutputOnAMissingChannelRendersNothing)
{
    NodeGraph* graph = makeGraph();
    ProbeNode* source = probe(graph, 0, 1.0f);
    // The output is set to channel 1, but the mono buffer has only channel 0. The source must not
    // even be asked, hence the empty journal, and channel 0 must not be used in its place.
    const uint32_t outId = graph->creatOutputNode(source, MediaBuffer::kMediaAudio, 1, 4, kBufferFrames)->getId();
    MediaBufferAudio* mono = audioBuffer(1);
    graph->setBufferForOutputNode(outId, mono);
    graph->render(ctx);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(channel(mono, 0)[0], 0.0f);
    // No buffer handed in yet: nothing either.
    NodeGraph* other = makeGraph();
    ProbeNode* quiet = probe(other);
    other->creatOutputNode(quiet, MediaBuffer::kMediaAudio, 0, 4, kBufferFrames);
    other->render(ctx);
    EXPECT_EQ(quiet->lastFrames, 0u);
}

TEST_F(NodeGraphTest, RenderingAllocatesNothing)
{
    NodeGraph* graph = makeGraph();
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 1);
    RingModNode* ring = RingModNode::create(mm(), graph, input);
    ring->setWetDryMix(0.5f);
    SineOscNode* lfo = SineOscNode::create(mm(), graph);
    // No output reads the ticker, so it is never rendered and adds one journal entry per cycle
    // from beginCycle alone. That is why four cycles leave four entries.
    ProbeNode* ticker = probe(graph, 1);
    const uint32_t outId = graph->creatOutputNode(ring, MediaBuffer::kMediaAudio, 1, 4, kBufferFrames)->getId();
    graph->creatOutputNode(lfo, MediaBuffer::kMediaCv, 4, 64);
    graph->setEngineContext(ctx);
    MediaBufferAudio* in = audioBuffer(2);
    MediaBufferAudio* out = audioBuffer(2);
    std::fill(channel(in, 1), channel(in, 1) + kBufferFrames, 0.5f);
    // The journal grows during the counted cycles. Without room reserved beforehand, its own
    // push_back would allocate and be blamed on the graph.
    journal.reserve(64);
    // Drains what the set-up left pending, so that this work does not fall into the counted part.
    engine.drain();

    // Two counters are needed: the memory manager keeps its own count of pool allocations, and
    // AllocCounter watches the rest. Either one alone could miss an allocation.
    const uint32_t poolAllocs = engine.mm->getRecentAllocs();
    ostrel_test::AllocCounter counter;
    for (int cycle = 0; cycle < 4; ++cycle) {
        graph->beginCycle(ctx);
        graph->setBufferForInputNode(input->getId(), in);
        graph->setBufferForOutputNode(outId, out);
        graph->render(ctx);
        graph->getNode(ticker->getId());
    }
    // The counts are read before any check runs, because the test framework may allocate for
    // itself.
    const ostrel_test::AllocCounts made = counter.counts();
    // Where the counter is not available its zeros prove nothing, so the check is skipped and only
    // the pool count and the results are tested.
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(made.total(), 0u) << made.describe();
    }
    EXPECT_EQ(engine.mm->getRecentAllocs(), poolAllocs);
    EXPECT_EQ(journal.size(), 4u);
    // A graph that rendered nothing would also allocate nothing. A sample that is not zero shows
    // that the ring modulator really ran.
    EXPECT_NE(channel(out, 1)[100], 0.0f);
}

// --- buffer hand-ins ---

TEST_F(NodeGraphTest, BufferHandInsRefuseWrongBuffersAndNodes)
{
    NodeGraph* graph = makeGraph();
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    OutputNode* audioOut = graph->creatOutputNode(sine, MediaBuffer::kMediaAudio, 4, kBufferFrames);
    OutputNode* cvOut = graph->creatOutputNode(sine, MediaBuffer::kMediaCv, 4, 64);
    MediaBufferAudio* good = audioBuffer(2);
    // Throws away anything logged while building, so that the empty log expected further down
    // speaks only for the two good hand-ins.
    logs.take();

    graph->setBufferForInputNode(input->getId(), good);
    EXPECT_EQ(input->getBuffer(), good);
    graph->setBufferForOutputNode(audioOut->getId(), good);
    EXPECT_EQ(audioOut->getBuffer(), good);
    EXPECT_EQ(logs.take(), "");

    // A control buffer, and a type-2 buffer without channels: both refused, nothing changes.
    MediaBuffer* wrongTypes[] = {cvBuffer(), keep(MediaBuffer::create(mm(), MediaBuffer::kMediaAudio, 4, 16))};
    // Each wrong buffer is tried on a node that already holds a good one, so the checks cover the
    // log line and also that the earlier buffer stays in place.
    for (MediaBuffer* wrong : wrongTypes) {
        graph->setBufferForInputNode(input->getId(), wrong);
        EXPECT_TRUE(logged("NodeGraph.setBufferForInputNode, invalid buffer type!"));
        EXPECT_EQ(input->getBuffer(), good);
        graph->setBufferForOutputNode(audioOut->getId(), wrong);
        EXPECT_TRUE(logged("NodeGraph.setBufferForOutputNode, invalid buffer type!"));
        EXPECT_EQ(audioOut->getBuffer(), good);
    }
    // Nodes of other classes, and ids the graph never gave.
    graph->setBufferForInputNode(sine->getId(), good);
    EXPECT_TRUE(logged("NodeGraph.setBufferForInputNode, invalid buffer type!"));
    EXPECT_EQ(sine->getBuffer(), nullptr);
    // An unknown id takes the same path as a node of the wrong class: one log line and no change.
    graph->setBufferForInputNode(99, good);
    EXPECT_TRUE(logged("NodeGraph.setBufferForInputNode, invalid buffer type!"));
    // The control output shares the audio output's code but keeps its own control buffer.
    MediaBuffer* cvOwn = cvOut->getBuffer();
    graph->setBufferForOutputNode(cvOut->getId(), good);
    EXPECT_TRUE(logged("NodeGraph.setBufferForOutputNode, invalid buffer type!"));
    EXPECT_EQ(cvOut->getBuffer(), cvOwn);
}

TEST_F(NodeGraphTest, CreatOutputNodeRefusesOtherMediaTypes)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    logs.take();
    // Only the audio and control types have an output node. Any other type must return null and
    // log it.
    for (uint32_t type : {1u, 3u, 4u}) {
        EXPECT_EQ(graph->creatOutputNode(sine, type, 0, 8, 64), nullptr);
        EXPECT_TRUE(logged("NodeGraph.creatOutputNode, invalid type"));
    }
    // A refusal leaves no trace: neither the output list nor the node map may keep a half-made
    // node. The sine stays the only one, and the valid output below then becomes the second.
    EXPECT_EQ(graph->getOutputNodes()->size(), 0u);
    EXPECT_EQ(graph->getNodeCount(), 1u);
    OutputNode* audio = graph->creatOutputNode(sine, MediaBuffer::kMediaAudio, 3, 4, kBufferFrames);
    // Unlike a control output, an audio output starts without a buffer and gets one by hand-in.
    EXPECT_EQ(audio->getBuffer(), nullptr);
    EXPECT_EQ(audio->getChannelIndex(), 3u);
    EXPECT_EQ(audio->getSourceNode(), sine);
    EXPECT_EQ(audio->isOutput(), 1u);
    EXPECT_EQ(graph->getNodeCount(), 2u);
}

// --- the boundary nodes ---

TEST_F(NodeGraphTest, AudioInputCopiesOrPassesItsChannelThrough)
{
    AudioInputNode* input = AudioInputNode::create(mm(), nullptr, 1);
    EXPECT_EQ(input->isOutput(), 0u);
    std::vector<float> out(kBufferFrames, 5.0f);
    // No buffer yet: `out` as it was.
    EXPECT_EQ(input->renderSamples(ctx, out.data(), kBufferFrames), out.data());
    EXPECT_EQ(out[0], 5.0f);

    MediaBufferAudio* in = audioBuffer(2);
    std::fill(channel(in, 1), channel(in, 1) + kBufferFrames, 0.5f);
    input->setBuffer(in);
    EXPECT_EQ(input->renderSamples(ctx, out.data(), kBufferFrames), out.data());
    EXPECT_EQ(out[kBufferFrames - 1], 0.5f);
    // render and renderMono give back the node's own buffer, and the null argument does no harm
    // because nothing is written to it.
    EXPECT_EQ(input->render(ctx, nullptr), in);
    EXPECT_EQ(input->renderMono(ctx, nullptr), in);

    input->setPassThrough(1);
    EXPECT_EQ(input->getPassThrough(), 1u);
    // In pass-through mode the result points straight into the input buffer and nothing is copied
    // to `out`. A caller must therefore read from the returned pointer and treat the samples as
    // shared.
    EXPECT_EQ(input->renderSamples(ctx, out.data(), kBufferFrames), channel(in, 1));

    // A channel the buffer does not have.
    input->setPassThrough(0);
    // Index 2 is the first one past a two-channel buffer. `out` keeps its 5.0, since a missing
    // channel is neither zeroed nor replaced by another one.
    input->setChannelIndex(2);
    std::fill(out.begin(), out.end(), 5.0f);
    EXPECT_EQ(input->renderSamples(ctx, out.data(), kBufferFrames), out.data());
    EXPECT_EQ(out[0], 5.0f);

    // A channel shorter than the request: copied as far as it goes, silence after.
    input->setChannelIndex(0);
    // Only 100 of the 512 frames exist, so sample 99 is the last copy and 100 the first silence.
    // This differs from a missing channel, where the old contents stay.
    MediaBufferAudio* shortBuffer = audioBuffer(1, 100);
    std::fill(channel(shortBuffer, 0), channel(shortBuffer, 0) + 100, 0.25f);
    input->setBuffer(shortBuffer);
    input->renderSamples(ctx, out.data(), kBufferFrames);
    EXPECT_EQ(out[99], 0.25f);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(out[kBufferFrames - 1], 0.0f);
}

TEST_F(NodeGraphTest, InputHelpersZeroOrRenderTheirBuffers)
{
    AudioInputNode* input = AudioInputNode::create(mm(), nullptr, 0);
    Node* reader = SineOscNode::create(mm(), nullptr);
    MediaBufferAudio* audio = audioBuffer(2);
    std::fill(channel(audio, 1), channel(audio, 1) + kBufferFrames, 3.0f);

    // The helper takes an input, the context and a fallback buffer. Without an input it zeroes the
    // fallback and returns its channels, so a reader hears silence and not old samples. With
    // neither of them it returns null, which callers must expect.
    EXPECT_EQ(reader->getInputChannels(nullptr, ctx, nullptr), nullptr);
    EXPECT_EQ(reader->getInputChannels(nullptr, ctx, audio), audio->getAudioBufferList());
    EXPECT_EQ(channel(audio, 1)[kBufferFrames - 1], 0.0f);

    input->setBuffer(audio);
    // With an input connected the result comes from that input's render, so here it is the input's
    // own buffer and no fallback is needed.
    EXPECT_EQ(reader->getInputChannels(input, ctx, nullptr), audio->getAudioBufferList());
    // An audio result is no mono input.
    EXPECT_EQ(reader->getInputSamples(input, ctx, nullptr), nullptr);

    MediaBuffer* cv = cvBuffer();
    cv->getSamples()[5] = 2.0f;
    // The mono helper follows the same rule for one-channel buffers: the 2.0 left in sample 5 is
    // wiped before the samples are returned.
    EXPECT_EQ(reader->getInputSamples(nullptr, ctx, cv), cv->getSamples());
    EXPECT_EQ(cv->getSamples()[5], 0.0f);
    EXPECT_EQ(reader->getInputSamples(nullptr, ctx, nullptr), nullptr);
    // The node itself takes a control buffer, as the media type is checked in the graph's hand-in
    // methods and not here. The two helpers then swap roles: samples are found, channels are not.
    input->setBuffer(cv);
    EXPECT_EQ(reader->getInputSamples(input, ctx, nullptr), cv->getSamples());
    EXPECT_EQ(reader->getInputChannels(input, ctx, nullptr), nullptr);
}

TEST_F(NodeGraphTest, NodeDefaultsAndPlainOperations)
{
    Node* node = SineOscNode::create(mm(), nullptr);
    EXPECT_EQ(node->getRenderRate(), Node::kAudioRate);
    EXPECT_EQ(node->getReplaceOutput(), Node::kOutputAdd);
    EXPECT_EQ(node->getNumChannels(), 1u);
    EXPECT_EQ(node->getValue(), 0.0f);
    EXPECT_EQ(node->isActive(), 1u);
    EXPECT_EQ(node->needsBeginCycle(), 0u);
    // A negative count is taken as the maximum of 8 channels.
    node->setNumChannels(-1);
    EXPECT_EQ(node->getNumChannels(), 8u);
    node->setNumChannels(3);
    EXPECT_EQ(node->getNumChannels(), 3u);
    node->setReplaceOutput(Node::kOutputReplace);
    EXPECT_EQ(node->getReplaceOutput(), 1u);

    EXPECT_EQ(node->getFramesForContext(ctx), 512u);
    // The rate decides how many frames a node works on in a call: 512 at audio rate, and 512 / 8 =
    // 64 at control rate.
    node->setRenderRate(Node::kControlRate);
    EXPECT_EQ(node->getFramesForContext(ctx), 64u);

    logs.take();
    node->print();
    EXPECT_EQ(logs.take(), "SineOscNode");
}

TEST_F(NodeGraphTest, GetBufferDataChecksTheChannel)
{
    Node* node = SineOscNode::create(mm(), nullptr);
    MediaBufferAudio* audio = audioBuffer(2);
    EXPECT_EQ(node->getBufferData(audio, 1), channel(audio, 1));
    logs.take();
    // Channel 3 does not exist in a two-channel buffer. The result is null and a log line, not a
    // pointer past the channel list.
    EXPECT_EQ(node->getBufferData(audio, 3), nullptr);
    EXPECT_TRUE(logged("Node.getBufferData, invalid channel num: 3"));
    MediaBuffer* cv = cvBuffer();
    // A control buffer has no channel list, so channel 0 gives its plain samples.
    EXPECT_EQ(node->getBufferData(cv, 0), cv->getSamples());
    EXPECT_EQ(node->getBufferData(nullptr, 0), nullptr);
}

TEST_F(NodeGraphTest, CastsAcceptSharedCodes)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    OutputNode* audioOut = graph->creatOutputNode(sine, MediaBuffer::kMediaAudio, 4, kBufferFrames);
    OutputNode* cvOut = graph->creatOutputNode(sine, MediaBuffer::kMediaCv, 4, 64);
    // Casting to a base class must return the same pointer, for the control output through
    // OutputNode as well.
    EXPECT_EQ(Node::cast(sine), sine);
    EXPECT_EQ(Node::cast(cvOut), cvOut);
    EXPECT_EQ(OutputNode::cast(cvOut), cvOut);
    EXPECT_EQ(BufferNode::cast(audioOut), audioOut);
    EXPECT_EQ(AudioOutputNode::cast(audioOut), audioOut);
    logs.take();
    // Same code, other class: no illegal-cast line, but no wrongly typed pointer either.
    EXPECT_EQ(AudioOutputNode::cast(cvOut), nullptr);
    EXPECT_EQ(CvOutputNode::cast(audioOut), nullptr);
    EXPECT_EQ(logs.take().find("illegal cast"), std::string::npos);
    // The sine is no buffer node at all, so this cast also logs, unlike the two above between
    // output classes that share a code.
    EXPECT_EQ(BufferNode::cast(sine), nullptr);
    EXPECT_TRUE(logged("BufferNode: illegal cast!"));
    EXPECT_EQ(NodeGraph::cast(graph), graph);
    EXPECT_EQ(graph->clone(), nullptr);
}

// --- buffers and lifetime ---

TEST_F(NodeGraphTest, ReinitializeBuffersResizesOwnBuffersAndDropsInputs)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    MediaBufferAudio* oldAudio = audioBuffer(2);
    sine->setBuffer(oldAudio);
    OutputNode* cvOut = graph->creatOutputNode(sine, MediaBuffer::kMediaCv, 4, 64);
    // The fixture's reference keeps the old buffer alive through the change. Were it freed, the
    // new one could land at the same address and the comparison below would prove nothing.
    MediaBuffer* oldCv = keep(cvOut->getBuffer());
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    input->setBuffer(audioBuffer(1));
    ProbeNode* bare = probe(graph);
    engine.drain();
    // One reference is the fixture's and one is the sine's. Draining first removes temporary ones
    // that would blur the count.
    EXPECT_EQ(oldAudio->getRefCount(), 2u);

    setupRates(48000.0, 256);
    // Each node follows its own rule here: the sine and the control output get new buffers in the
    // new sizes, the input drops the one it was handed, and a node without a buffer gets none.
    graph->reinitializeBuffers(ctx);

    // The new buffer has to be an audio buffer again, with the two channels of the old one and
    // only its length changed to 256.
    auto* fresh = dynamic_cast<MediaBufferAudio*>(sine->getBuffer());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, oldAudio);
    EXPECT_EQ(fresh->getNumChannels(), 2u);
    EXPECT_EQ(fresh->getCapacity(), 256u);
    EXPECT_EQ(oldAudio->getRefCount(), 1u); // only the fixture's reference is left

    MediaBuffer* freshCv = cvOut->getBuffer();
    ASSERT_NE(freshCv, nullptr);
    EXPECT_NE(freshCv, oldCv);
    EXPECT_EQ(freshCv->getType(), MediaBuffer::kMediaCv);
    // The control length follows from the new rates: 256 frames / 8 = 32.
    EXPECT_EQ(freshCv->getCapacity(), 32u);

    EXPECT_EQ(input->getBuffer(), nullptr);
    EXPECT_EQ(bare->getBuffer(), nullptr);
}

TEST_F(NodeGraphTest, ReleasingTheGraphReleasesItsNodes)
{
    // Made directly and not through makeGraph, because the test has to drop the last reference
    // itself. A reference kept by the fixture would hold the graph alive past the release.
    NodeGraph* graph = NodeGraph::create(mm());
    graph->retain();
    SineOscNode* sine = keep(SineOscNode::create(mm(), graph));
    RingModNode* ring = RingModNode::create(mm(), graph, sine);
    graph->creatOutputNode(ring, MediaBuffer::kMediaAudio, 4, kBufferFrames);
    // This ring belongs to no graph but reads the same sine, which shows that releasing a graph
    // frees only the references held inside it.
    RingModNode* outside = keep(RingModNode::create(mm(), nullptr, sine));
    engine.drain();
    // The fixture, the map, the graph's ring and the outside ring.
    EXPECT_EQ(sine->getRefCount(), 4u);

    graph->release();
    engine.drain();
    // The references of the map and of the graph's own ring are gone. The fixture's and the
    // outside ring's remain, so the sine survives and the ring's source is still valid.
    EXPECT_EQ(sine->getRefCount(), 2u);
    EXPECT_EQ(outside->getSourceNode(), sine);
}

} // namespace
