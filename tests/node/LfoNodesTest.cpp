// The LFO and the constant node, rendered into real media buffers; rates are measured from
// where the rendered wave wraps, shapes from the rendered values.

#include "NodeFixture.h"

#include "base/RandomNumber.h"
#include "node/ConstNode.h"
#include "node/LfoNode.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// Frames at which a falling saw jumps back up (the start of each new cycle).
std::vector<size_t> sawWraps(const std::vector<float>& s)
{
    std::vector<size_t> at;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] - s[i - 1] > 1.0f)
            at.push_back(i);
    return at;
}

std::vector<double> gaps(const std::vector<size_t>& at)
{
    std::vector<double> out;
    for (size_t i = 1; i < at.size(); ++i)
        out.push_back(double(at[i] - at[i - 1]));
    return out;
}

class LfoNodesTest : public ostrel_test::NodeTest {
protected:
    LfoNodesTest()
    {
        ctx->setTempo(120.0f);
        ctx->setBeatsPerBar(4);
    }

    LfoNode* makeLfo(uint32_t rate = Node::kAudioRate)
    {
        graph = makeGraph();
        return LfoNode::create(mm(), graph, rate);
    }

    // `cycles` render cycles of `node` into a buffer of the node's rate; the values in order.
    std::vector<float> renderValues(Node* node, uint32_t cycles)
    {
        MediaBuffer* buffer = nullptr;
        if (node->getRenderRate() == Node::kControlRate)
            buffer = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
        else
            buffer = audioBuffer(1);
        std::vector<float> values;
        for (uint32_t i = 0; i < cycles; ++i) {
            MediaBuffer* result = node->render(ctx, buffer);
            EXPECT_EQ(result, buffer);
            uint32_t frames = 0;
            const float* data = channelSamples(result, 0, &frames);
            values.insert(values.end(), data, data + node->getFramesForContext(ctx));
        }
        return values;
    }

    NodeGraph* graph = nullptr;
};

// --- rates ---

TEST_F(LfoNodesTest, CycleLengthMeasuredFromRenderedSawForEveryUnit)
{
    struct Row {
        const char* name;
        uint32_t unit;
        float value;
        uint32_t rate;
        double periodMs;
    };
    const Row rows[] = {
        {"2 Hz", LfoNode::kUnitHz, 2.0f, Node::kAudioRate, 500.0},
        {"one sixteenth at 120 bpm", LfoNode::kUnitSixteenth, 1.0f, Node::kAudioRate, 125.0},
        {"one beat at 120 bpm", LfoNode::kUnitBeat, 1.0f, Node::kAudioRate, 500.0},
        {"one 4/4 bar at 120 bpm", LfoNode::kUnitBar, 1.0f, Node::kAudioRate, 2000.0},
        {"200 Hz raised to the 10 ms minimum", LfoNode::kUnitHz, 200.0f, Node::kAudioRate, 10.0},
        {"a unit without a rule reads hertz", 4, 2.0f, Node::kAudioRate, 500.0},
        {"2 Hz at control rate", LfoNode::kUnitHz, 2.0f, Node::kControlRate, 500.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LfoNode* lfo = makeLfo(r.rate);
        lfo->setWaveform(LfoNode::kSaw);
        lfo->setUnit(r.unit);
        lfo->setFreqOrPeriod(r.value);
        const double frameMs = r.rate == Node::kAudioRate ? ctx->getMsPerAudioSample() : ctx->getMsPerCtlSample();
        const double step = frameMs * 360.0 / r.periodMs;
        // Three whole cycles and a little more.
        const uint32_t cycles = uint32_t(3.2 * r.periodMs / frameMs / lfo->getFramesForContext(ctx)) + 1;
        const std::vector<double> lengths = gaps(sawWraps(renderValues(lfo, cycles)));
        EXPECT_NEAR(lfo->getPhaseStep(), step, step * 1e-5);
        ASSERT_GE(lengths.size(), 2u);
        // The remainder at each wrap is dropped, so a cycle lasts whole frames: ceil(360 / step).
        // The phase adds up in single precision, which drifts by a few frames over the longest
        // cycles.
        const double expected = std::ceil(360.0 / step);
        for (double frames : lengths)
            EXPECT_NEAR(frames, expected, std::max(1.0, expected * 2e-4));
    }
}

TEST_F(LfoNodesTest, TwoHertzStepAtAudioRate)
{
    LfoNode* lfo = makeLfo();
    lfo->setFreqOrPeriod(2.0f);
    renderValues(lfo, 1);
    EXPECT_NEAR(lfo->getPhaseStep(), 0.016327f, 1e-6);
}

TEST_F(LfoNodesTest, RateChangeTakesEffectAtTheNextRender)
{
    LfoNode* lfo = makeLfo();
    renderValues(lfo, 1);
    const float oneHz = lfo->getPhaseStep();
    lfo->setFreqOrPeriod(4.0f);
    renderValues(lfo, 1);
    EXPECT_NEAR(lfo->getPhaseStep(), 4.0f * oneHz, oneHz * 1e-4);
    lfo->setUnit(LfoNode::kUnitBeat);
    lfo->setFreqOrPeriod(1.0f);
    ctx->setTempo(60.0f);
    renderValues(lfo, 1);
    EXPECT_NEAR(lfo->getPhaseStep(), oneHz, oneHz * 1e-4);
}

TEST_F(LfoNodesTest, TempoUnitWithoutTempoHoldsUntilATempoArrives)
{
    LfoNode* lfo = makeLfo();
    lfo->setWaveform(LfoNode::kSaw);
    lfo->setUnit(LfoNode::kUnitBeat);
    ctx->setTempo(0.0f);
    const std::vector<float> still = renderValues(lfo, 2);
    for (float v : still)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(*std::min_element(still.begin(), still.end()), *std::max_element(still.begin(), still.end()));
    ctx->setTempo(120.0f);
    renderValues(lfo, 1);
    EXPECT_GT(lfo->getPhaseStep(), 0.0f);
}

// --- shapes ---

TEST_F(LfoNodesTest, ValueAtPhaseForEachWaveform)
{
    // A rate so slow that the wave stays at its start phase for the whole cycle rendered.
    struct Row {
        uint32_t waveform;
        float phase;
        float value;
    };
    const float* table = LfoNode::sineTable();
    const Row rows[] = {
        {LfoNode::kSine, 0.0f, 0.0f},
        {LfoNode::kSine, 90.0f, table[1023]},
        {LfoNode::kSine, 270.0f, table[3071]},
        {LfoNode::kSquare, 10.0f, 1.0f},
        {LfoNode::kSquare, 179.0f, 1.0f},
        {LfoNode::kSquare, 180.0f, -1.0f},
        {LfoNode::kSquare, 300.0f, -1.0f},
        {LfoNode::kSaw, 0.0f, 1.0f},
        {LfoNode::kSaw, 90.0f, 0.5f},
        {LfoNode::kSaw, 270.0f, -0.5f},
        {LfoNode::kTriangle, 45.0f, 0.5f},
        {LfoNode::kTriangle, 90.0f, 1.0f},
        {LfoNode::kTriangle, 180.0f, 0.0f},
        {LfoNode::kTriangle, 315.0f, -0.5f},
        {9, 90.0f, 0.0f},
    };
    EXPECT_FLOAT_EQ(table[1023], float(std::sin(1023 * 2.0 * M_PI / 4096)));
    EXPECT_FLOAT_EQ(table[1024], 1.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "waveform " << r.waveform << " at " << r.phase);
        LfoNode* lfo = makeLfo();
        lfo->setWaveform(r.waveform);
        lfo->setFreqOrPeriod(1e-6f);
        lfo->setStartPhase(r.phase);
        const std::vector<float> v = renderValues(lfo, 1);
        EXPECT_NEAR(v.front(), r.value, 1e-5);
        EXPECT_NEAR(v.back(), r.value, 1e-5);
    }
}

TEST_F(LfoNodesTest, WholeCycleShapes)
{
    // One 20 Hz cycle is 2205 frames; five render cycles hold a bit more than one.
    struct Row {
        uint32_t waveform;
        float min;
        float max;
        double positiveShare;
        int risingSteps; // frame-to-frame rises within the cycle
    };
    const Row rows[] = {
        {LfoNode::kSine, -1.0f, 1.0f, 0.5, 1102},
        {LfoNode::kSquare, -1.0f, 1.0f, 0.5, 0},
        {LfoNode::kSaw, -1.0f, 1.0f, 0.5, 0},
        {LfoNode::kTriangle, -1.0f, 1.0f, 0.5, 1102},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "waveform " << r.waveform);
        LfoNode* lfo = makeLfo();
        lfo->setWaveform(r.waveform);
        lfo->setFreqOrPeriod(20.0f);
        std::vector<float> v = renderValues(lfo, 5);
        v.resize(2205);
        EXPECT_NEAR(*std::min_element(v.begin(), v.end()), r.min, 0.01);
        EXPECT_NEAR(*std::max_element(v.begin(), v.end()), r.max, 0.01);
        const double positive = double(std::count_if(v.begin(), v.end(), [](float x) { return x > 0.0f; }));
        EXPECT_NEAR(positive / double(v.size()), r.positiveShare, 0.01);
        int rises = 0;
        for (size_t i = 1; i < v.size(); ++i)
            rises += v[i] > v[i - 1] ? 1 : 0;
        // The table sine repeats entries now and then, so count loosely.
        EXPECT_NEAR(rises, r.risingSteps, r.risingSteps / 20 + 1);
    }
}

// A wave at one rate renders four values per pass and the rest one by one: whatever the
// count a call renders, and across calls, every value is the one the plain phase loop gives.
TEST_F(LfoNodesTest, SteadyWavesMatchThePhaseLoopForAnyCallLength)
{
    const float* sines = LfoNode::sineTable();
    auto wave = [sines](uint32_t waveform, float p) {
        switch (waveform) {
        case LfoNode::kSine:
            return sines[std::min(uint32_t(p * 0.0027777778f * 4095.0f), 4095u)];
        case LfoNode::kSquare:
            return p < 180.0f ? 1.0f : -1.0f;
        case LfoNode::kSaw:
            return 1.0f - p / 180.0f;
        default:
            if (p < 90.0f)
                return p / 90.0f;
            return p < 270.0f ? 2.0f - p / 90.0f : p / 90.0f - 4.0f;
        }
    };
    for (uint32_t waveform : {LfoNode::kSine, LfoNode::kSquare, LfoNode::kSaw, LfoNode::kTriangle}) {
        for (uint32_t frames : {1u, 3u, 4u, 5u, 8u, 13u}) {
            SCOPED_TRACE(std::to_string(waveform) + " / " + std::to_string(frames));
            LfoNode* lfo = makeLfo(Node::kAudioRate);
            lfo->setWaveform(waveform);
            // Fast enough to wrap several times in the calls below.
            lfo->setFreqOrPeriod(1500.0f);
            lfo->setStartPhase(123.0f);
            // The channel holds `frames` values: that many per call.
            MediaBufferAudio* buffer = audioBuffer(1, frames);
            float p = 123.0f;
            for (int call = 0; call < 40; ++call) {
                lfo->render(ctx, buffer);
                const float step = lfo->getPhaseStep();
                for (uint32_t i = 0; i < frames; ++i) {
                    p += step;
                    if (p >= 360.0f)
                        p = 0.0f;
                    const float expected = wave(waveform, p);
                    ASSERT_EQ(channel(buffer, 0)[i], expected) << "call " << call << " value " << i;
                }
            }
            EXPECT_EQ(lfo->getPhase(), p);
        }
    }
}

TEST_F(LfoNodesTest, SampleAndHoldChangesTwicePerCycle)
{
    LfoNode* lfo = makeLfo();
    lfo->setWaveform(LfoNode::kSampleHold);
    lfo->setFreqOrPeriod(100.0f); // 441 frames a cycle
    const std::vector<float> v = renderValues(lfo, 9); // 4608 frames: 10 wraps, 11 half-way points
    int changes = 0;
    for (size_t i = 1; i < v.size(); ++i)
        changes += v[i] != v[i - 1] ? 1 : 0;
    EXPECT_NEAR(changes, 20, 1);
    for (float x : v) {
        EXPECT_GE(x, -1.0f);
        EXPECT_LE(x, 1.0f);
    }
    EXPECT_GT(*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()), 0.1f);
}

// --- rate variation ---

TEST_F(LfoNodesTest, RateVariationDrawsFromTheGraphGenerator)
{
    for (bool withGenerator : {false, true}) {
        SCOPED_TRACE(withGenerator ? "with generator" : "without generator");
        LfoNode* lfo = makeLfo();
        ostrel_base::RandomNumber* rng = keep(ostrel_base::RandomNumber::create(mm()));
        rng->setSeed(1234);
        if (withGenerator)
            graph->setRng(rng);
        lfo->setWaveform(LfoNode::kSaw);
        lfo->setFreqOrPeriod(50.0f); // 882 frames a cycle
        lfo->setRateVariation(20.0f); // 30 to 70 Hz: 630 to 1470 frames
        const std::vector<double> lengths = gaps(sawWraps(renderValues(lfo, 40)));
        ASSERT_GE(lengths.size(), 10u);
        const double shortest = *std::min_element(lengths.begin(), lengths.end());
        const double longest = *std::max_element(lengths.begin(), lengths.end());
        if (withGenerator) {
            EXPECT_GE(shortest, 629.0);
            EXPECT_LE(longest, 1471.0);
            EXPECT_GT(longest - shortest, 50.0);
        } else {
            EXPECT_EQ(shortest, 882.0);
            EXPECT_EQ(longest, 882.0);
        }
    }
}

// Render takes the steady loop only while nothing asks for more: rate variation and
// sample-and-hold set between renders of a steady wave take over from the next render, and
// the wave is steady again once they are gone.
TEST_F(LfoNodesTest, VariationAndSampleHoldSetBetweenRendersTakeOverAtOnce)
{
    LfoNode* lfo = makeLfo();
    ostrel_base::RandomNumber* rng = keep(ostrel_base::RandomNumber::create(mm()));
    rng->setSeed(99);
    graph->setRng(rng);
    lfo->setWaveform(LfoNode::kSaw);
    lfo->setFreqOrPeriod(50.0f); // 882 frames a cycle
    std::vector<double> lengths = gaps(sawWraps(renderValues(lfo, 10)));
    ASSERT_GE(lengths.size(), 3u);
    for (double g : lengths)
        EXPECT_EQ(g, 882.0);

    lfo->setRateVariation(20.0f);
    lengths = gaps(sawWraps(renderValues(lfo, 40)));
    ASSERT_GE(lengths.size(), 10u);
    EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()) - *std::min_element(lengths.begin(), lengths.end()),
              50.0);

    // Without variation the last drawn step holds: every cycle as long as the one before.
    lfo->setRateVariation(0.0f);
    lengths = gaps(sawWraps(renderValues(lfo, 20)));
    ASSERT_GE(lengths.size(), 4u);
    for (size_t i = 2; i < lengths.size(); ++i)
        EXPECT_NEAR(lengths[i], lengths[1], 1.0) << "cycle " << i;

    // Sample-and-hold holds values that a saw never repeats.
    lfo->setWaveform(LfoNode::kSampleHold);
    const std::vector<float> held = renderValues(lfo, 2);
    size_t repeats = 0;
    for (size_t i = 1; i < held.size(); ++i)
        repeats += held[i] == held[i - 1] ? 1 : 0;
    EXPECT_GT(repeats, held.size() / 2);
}

// --- phase and lifecycle ---

TEST_F(LfoNodesTest, StartPhaseAndResetState)
{
    LfoNode* lfo = makeLfo();
    lfo->setWaveform(LfoNode::kSaw);
    lfo->setStartPhase(90.0f);
    EXPECT_FLOAT_EQ(lfo->getPhase(), 90.0f);
    std::vector<float> v = renderValues(lfo, 1);
    EXPECT_NEAR(v[0], 0.5f, 1e-3);
    const float after = lfo->getPhase();
    EXPECT_GT(after, 90.0f);
    // Phase runs on across renders.
    v = renderValues(lfo, 1);
    EXPECT_LT(v[0], 0.5f - 0.001f);
    lfo->resetState();
    EXPECT_FLOAT_EQ(lfo->getPhase(), 90.0f);
    v = renderValues(lfo, 1);
    EXPECT_NEAR(v[0], 0.5f, 1e-3);
}

TEST_F(LfoNodesTest, StartPhaseWrapsIntoOneTurn)
{
    // A start phase outside 0 .. 360 names the same point of the wave; the first value of a
    // sine (a very slow one, so the step is negligible) shows where the wave really starts.
    struct Row {
        float start;
        float wrapped;
    };
    const Row rows[] = {{0.0f, 0.0f},     {90.0f, 90.0f},  {359.5f, 359.5f}, {360.0f, 0.0f},
                        {450.0f, 90.0f},  {765.0f, 45.0f}, {-90.0f, 270.0f},  {-360.0f, 0.0f},
                        {-450.0f, 270.0f}, {-0.5f, 359.5f}, {NAN, 0.0f},      {INFINITY, 0.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "start phase " << r.start);
        LfoNode* lfo = makeLfo();
        lfo->setFreqOrPeriod(1e-6f);
        lfo->setStartPhase(r.start);
        EXPECT_FLOAT_EQ(lfo->getStartPhase(), r.wrapped);
        EXPECT_FLOAT_EQ(lfo->getPhase(), r.wrapped);
        const std::vector<float> v = renderValues(lfo, 1);
        // Within one step of the 4096-entry table.
        EXPECT_NEAR(v.front(), std::sin(double(r.wrapped) * M_PI / 180.0), 3e-3);
        EXPECT_GE(lfo->getPhase(), 0.0f);
        EXPECT_LT(lfo->getPhase(), 360.0f);
        lfo->resetState();
        EXPECT_FLOAT_EQ(lfo->getPhase(), r.wrapped);
    }
}

TEST_F(LfoNodesTest, CreationDefaultsGeneratorAndClone)
{
    logs.take();
    LfoNode* lfo = makeLfo(Node::kControlRate);
    const std::string created = logs.take();
    EXPECT_NE(created.find("StandardModule.initRandomNumberGenerator, this: "), std::string::npos);
    EXPECT_EQ(lfo->getWaveform(), LfoNode::kSine);
    EXPECT_EQ(lfo->getUnit(), LfoNode::kUnitHz);
    EXPECT_FLOAT_EQ(lfo->getFreqOrPeriod(), 1.0f);
    EXPECT_FLOAT_EQ(lfo->getStartPhase(), 0.0f);
    EXPECT_EQ(lfo->getRenderRate(), Node::kControlRate);
    EXPECT_EQ(lfo->needsBeginCycle(), 0u);
    ASSERT_NE(lfo->getRandom(), nullptr);
    EXPECT_EQ(LfoNode::cast(lfo), lfo);
    EXPECT_EQ(Node::cast(lfo), lfo);
    EXPECT_EQ(lfo->clone(), nullptr);
    EXPECT_NE(logs.take().find("LfoNode.clone, NIY!!"), std::string::npos);
}

TEST_F(LfoNodesTest, NullBufferIsLeftAlone)
{
    LfoNode* lfo = makeLfo();
    EXPECT_EQ(lfo->render(ctx, nullptr), nullptr);
}

// --- constant node ---

TEST_F(LfoNodesTest, ConstNodeFillsTheCycleAtItsRate)
{
    NodeGraph* g = makeGraph();
    ConstNode* ctl = ConstNode::create(mm(), g, Node::kControlRate);
    EXPECT_FLOAT_EQ(ctl->getValue(), 0.0f);
    ctl->setValue(64.0f);
    EXPECT_FLOAT_EQ(ctl->getValue(), 64.0f);
    // A control buffer one frame longer than the cycle: the extra frame stays untouched.
    MediaBuffer* cv = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames() + 1));
    cv->getSamples()[ctx->getNumCtlFrames()] = -7.0f;
    EXPECT_EQ(ctl->render(ctx, cv), cv);
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i)
        ASSERT_FLOAT_EQ(cv->getSamples()[i], 64.0f) << i;
    EXPECT_FLOAT_EQ(cv->getSamples()[ctx->getNumCtlFrames()], -7.0f);

    ConstNode* audio = ConstNode::create(mm(), g, Node::kAudioRate);
    audio->setValue(0.25f);
    MediaBufferAudio* out = audioBuffer(2);
    EXPECT_EQ(audio->render(ctx, out), out);
    for (uint32_t i = 0; i < ctx->getNumFrames(); ++i) {
        ASSERT_FLOAT_EQ(channel(out, 0)[i], 0.25f);
        ASSERT_FLOAT_EQ(channel(out, 1)[i], 0.0f);
    }
    // A buffer shorter than the cycle is filled only as far as it reaches.
    MediaBufferAudio* shortOne = audioBuffer(1, 16);
    EXPECT_EQ(audio->render(ctx, shortOne), shortOne);
    EXPECT_FLOAT_EQ(channel(shortOne, 0)[15], 0.25f);
    EXPECT_EQ(ConstNode::cast(audio), audio);
    logs.take();
    EXPECT_EQ(audio->clone(), nullptr);
    EXPECT_NE(logs.take().find("ConstNode.clone, NIY!!"), std::string::npos);
}

} // namespace

// --- an LFO nothing reads ---

// advance leaves the phase where render would have left it: an LFO moved on unread for a
// while, then read (a route made to it), plays exactly what one rendered all along plays, and
// its phase reads the same at any point. The table spans a few cycles and many more than
// the frames the node lets gather unwalked, waves that wrap several times a cycle and ones
// that barely move, both rates, a rate change and a note's restart while nobody reads.
TEST_F(LfoNodesTest, AnLfoAdvancedUnreadPlaysOnAsOneRenderedThroughout)
{
    struct Case {
        const char* name;
        uint32_t rate;
        uint32_t waveform;
        float hertz;
        uint32_t unreadCycles;
        // Cycle (counted from the start, unread) at which both get a new rate; 0 for none.
        uint32_t rateChangeAt;
        // Cycle at which both restart from the start phase; 0 for none.
        uint32_t restartAt;
    };
    const Case cases[] = {
        {"control sine, a few cycles", Node::kControlRate, LfoNode::kSine, 16.0f, 3, 0, 0},
        {"control saw past the walk limit", Node::kControlRate, LfoNode::kSaw, 3.0f, 700, 0, 0},
        {"audio triangle, fast, long", Node::kAudioRate, LfoNode::kTriangle, 400.0f, 90, 0, 0},
        {"audio square, slow", Node::kAudioRate, LfoNode::kSquare, 0.05f, 200, 0, 0},
        {"rate changed while unread", Node::kControlRate, LfoNode::kSine, 5.0f, 400, 150, 0},
        {"restarted while unread", Node::kAudioRate, LfoNode::kSaw, 40.0f, 120, 0, 77},
        {"control sine, fast, many turns", Node::kControlRate, LfoNode::kSine, 60.0f, 1500, 0, 0},
        {"audio saw, many turns, rate changed", Node::kAudioRate, LfoNode::kSaw, 90.0f, 600, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph = makeGraph();
        LfoNode* unread = LfoNode::create(mm(), graph, c.rate);
        LfoNode* rendered = LfoNode::create(mm(), graph, c.rate);
        MediaBuffer* scratch = nullptr;
        MediaBuffer* out = nullptr;
        MediaBuffer* reference = nullptr;
        if (c.rate == Node::kControlRate) {
            scratch = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
            out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
            reference = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
        } else {
            scratch = audioBuffer(1);
            out = audioBuffer(1);
            reference = audioBuffer(1);
        }
        for (LfoNode* l : {unread, rendered}) {
            l->setWaveform(c.waveform);
            l->setFreqOrPeriod(c.hertz);
            l->setStartPhase(33.0f);
        }
        for (uint32_t i = 0; i < c.unreadCycles; ++i) {
            if (c.rateChangeAt && i == c.rateChangeAt)
                for (LfoNode* l : {unread, rendered})
                    l->setFreqOrPeriod(c.hertz * 2.7f);
            if (c.restartAt && i == c.restartAt)
                for (LfoNode* l : {unread, rendered})
                    l->resetState();
            unread->advance(ctx, scratch);
            rendered->render(ctx, reference);
            ASSERT_EQ(unread->getPhase(), rendered->getPhase()) << "unread cycle " << i;
        }
        // Read from now on: the same values, bit for bit.
        const uint32_t frames = unread->getFramesForContext(ctx);
        for (uint32_t i = 0; i < 20; ++i) {
            unread->render(ctx, out);
            rendered->render(ctx, reference);
            uint32_t n = 0;
            const float* got = channelSamples(out, 0, &n);
            const float* want = channelSamples(reference, 0, &n);
            for (uint32_t k = 0; k < frames; ++k)
                ASSERT_EQ(got[k], want[k]) << "read cycle " << i << " frame " << k;
        }
        EXPECT_EQ(unread->getOwedFrames(), 0u);
    }
}

// The frames an unread LFO owes are walked before anything else moves it: a new step, rate
// variation switched on, or a restart (which drops them).
TEST_F(LfoNodesTest, OwedFramesSettleBeforeTheStepOrTheWaveChanges)
{
    LfoNode* lfo = makeLfo(Node::kControlRate);
    LfoNode* twin = LfoNode::create(mm(), graph, Node::kControlRate);
    MediaBuffer* scratch = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
    MediaBuffer* reference = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()));
    for (LfoNode* l : {lfo, twin})
        l->setFreqOrPeriod(2.0f);
    for (int i = 0; i < 5; ++i) {
        lfo->advance(ctx, scratch);
        twin->render(ctx, reference);
    }
    EXPECT_GT(lfo->getOwedFrames(), 0u);
    // A new rate: the owed frames were made at the old one.
    for (LfoNode* l : {lfo, twin})
        l->setFreqOrPeriod(9.0f);
    lfo->advance(ctx, scratch);
    twin->render(ctx, reference);
    EXPECT_EQ(lfo->getPhase(), twin->getPhase());
    // Rate variation draws as it goes: advance renders, after walking what it owes.
    for (LfoNode* l : {lfo, twin})
        l->setRateVariation(0.5f);
    lfo->advance(ctx, scratch);
    EXPECT_EQ(lfo->getOwedFrames(), 0u);
    // A restart drops what is owed.
    lfo->setRateVariation(0.0f);
    lfo->advance(ctx, scratch);
    lfo->resetState();
    EXPECT_EQ(lfo->getOwedFrames(), 0u);
    EXPECT_EQ(lfo->getPhase(), lfo->getStartPhase());
}

// The walk that settles owed frames jumps through long stretches at once; its phase is the
// plain step-by-step loop's, bit for bit, for steps from a fraction of an ulp of the phase to
// several degrees, from any start phase, over short and very long stretches.
TEST_F(LfoNodesTest, OwedPhaseIsThePlainLoopsForSlowAndFastWaves)
{
    const float rates[] = {0.0004f, 0.013f, 0.37f, 1.0f, 7.5f, 123.0f, 2999.0f};
    const float starts[] = {0.0f, 0.7f, 90.0f, 255.9f, 256.0f, 359.99f};
    const uint32_t cycleCounts[] = {1, 9, 64, 700};
    for (uint32_t rate : {Node::kAudioRate, Node::kControlRate}) {
        for (float hertz : rates) {
            for (float start : starts) {
                SCOPED_TRACE(std::to_string(rate) + " / " + std::to_string(hertz) + " Hz from " + std::to_string(start));
                LfoNode* lfo = makeLfo(rate);
                lfo->setFreqOrPeriod(hertz);
                lfo->setStartPhase(start);
                MediaBuffer* scratch =
                    rate == Node::kControlRate
                        ? keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, ctx->getNumCtlFrames()))
                        : static_cast<MediaBuffer*>(audioBuffer(1));
                const uint32_t frames = lfo->getFramesForContext(ctx);
                float p = lfo->getPhase();
                uint32_t done = 0;
                for (uint32_t cycles : cycleCounts) {
                    for (; done < cycles; ++done) {
                        lfo->advance(ctx, scratch);
                        const float step = lfo->getPhaseStep();
                        for (uint32_t k = 0; k < frames; ++k) {
                            p += step;
                            if (p >= 360.0f)
                                p = 0.0f;
                        }
                    }
                    ASSERT_EQ(lfo->getPhase(), p) << "after " << done << " cycles";
                }
                // Settled by a render: the same phase again.
                lfo->render(ctx, scratch);
                const float step = lfo->getPhaseStep();
                for (uint32_t k = 0; k < frames; ++k) {
                    p += step;
                    if (p >= 360.0f)
                        p = 0.0f;
                }
                EXPECT_EQ(lfo->getPhase(), p);
                EXPECT_EQ(lfo->getOwedFrames(), 0u);
            }
        }
    }
}
