// The envelope node rendered into real media buffers at audio and control rate: stage times
// and curve shapes measured from the rendered values, triggering by calls and by a gate
// node's zero crossings, retriggering, and the voice being told when the envelope ends.

#include "NodeFixture.h"

#include "node/BufferNode.h"
#include "node/EnvelopeNode.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

class CountingVoice : public EnvelopeVoice {
public:
    void setEnvelopeDone() override { ++done; }
    int done = 0;
};

class EnvelopeNodeTest : public ostrel_test::NodeTest {
protected:
    // An envelope at `rate` over its own buffer (an audio buffer at audio rate, a control
    // buffer at control rate), with the engine context set.
    EnvelopeNode* makeEnvelope(uint32_t rate, NodeGraph* graph = nullptr)
    {
        MediaBuffer* own = rate == Node::kAudioRate
                               ? static_cast<MediaBuffer*>(audioBuffer(1))
                               : keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, kBufferFrames / kControlRate));
        EnvelopeNode* env = EnvelopeNode::create(mm(), graph, own, rate);
        if (!graph)
            keep(env);
        env->setEngineContext(ctx);
        return env;
    }

    // Renders until `count` values were collected (whole cycles; the tail is cut).
    std::vector<float> collect(EnvelopeNode* env, size_t count)
    {
        std::vector<float> values;
        while (values.size() < count) {
            env->render(ctx, nullptr);
            const uint32_t n = env->getFramesForContext(ctx);
            const float* data = env->getOutputData();
            values.insert(values.end(), data, data + n);
        }
        values.resize(count);
        return values;
    }

    static size_t firstIndex(const std::vector<float>& s, size_t from, bool (*match)(float, float), float arg)
    {
        for (size_t i = from; i < s.size(); ++i)
            if (match(s[i], arg))
                return i;
        return s.size();
    }
    static bool equalTo(float v, float a) { return v == a; }
    static bool below(float v, float a) { return v < a; }
};

TEST_F(EnvelopeNodeTest, StageTimesMeasuredFromTheCurveAtBothRates)
{
    struct Row {
        uint32_t rate;
        double sampleRate;
        float attack, hold, decay, sustain, release;
    };
    const Row rows[] = {
        {Node::kAudioRate, 44100, 0.2f, 0.2f, 0.3f, 0.5f, 0.1f},
        {Node::kControlRate, 44100, 0.2f, 0.2f, 0.3f, 0.5f, 0.1f},
        {Node::kAudioRate, 48000, 0.05f, 0.01f, 0.1f, 0.25f, 0.2f},
        {Node::kControlRate, 96000, 0.5f, 0.1f, 0.25f, 0.8f, 0.3f},
    };
    for (const Row& r : rows) {
        setupRates(r.sampleRate);
        const double perSecond = r.rate == Node::kAudioRate ? r.sampleRate : r.sampleRate / kControlRate;
        const std::string what = std::to_string(r.rate) + "@" + std::to_string(int(r.sampleRate));
        auto expectLength = [&](double measured, float seconds, const char* stage) {
            const double want = seconds * perSecond;
            EXPECT_NEAR(measured, want, want * 2e-3 + 2.0) << what << " " << stage;
        };
        EnvelopeNode* env = makeEnvelope(r.rate);
        env->setAttack(r.attack);
        env->setHold(r.hold);
        env->setDecay(r.decay);
        env->setSustain(r.sustain);
        env->setRelease(r.release);
        env->noteOn();
        const size_t total = size_t((r.attack + r.hold + r.decay + 0.05) * perSecond);
        const std::vector<float> s = collect(env, total);

        // Attack: x^3 up to the first full value; hold: full values; decay: 1 - x^2 down to
        // the sustain level, which then holds.
        const size_t attackEnd = firstIndex(s, 0, equalTo, 1.0f);
        const size_t decayStart = firstIndex(s, attackEnd, below, 1.0f) - 1;
        const size_t decayEnd = firstIndex(s, decayStart, equalTo, r.sustain);
        ASSERT_LT(decayEnd, s.size()) << what;
        expectLength(double(attackEnd), r.attack, "attack");
        expectLength(double(decayStart - attackEnd), r.hold, "hold");
        expectLength(double(decayEnd - decayStart), r.decay, "decay");
        for (size_t i = 1; i < attackEnd; ++i)
            ASSERT_GE(s[i], s[i - 1]) << what << " attack rises " << i;
        for (size_t i = decayStart + 1; i <= decayEnd; ++i)
            ASSERT_LE(s[i], s[i - 1]) << what << " decay falls " << i;
        for (size_t i = decayEnd; i < s.size(); ++i)
            ASSERT_EQ(s[i], r.sustain) << what << " sustain " << i;
        // Curve shapes at the middle of each stage.
        EXPECT_NEAR(s[attackEnd / 2], 0.125, 2e-3) << what;
        EXPECT_NEAR(s[(decayStart + decayEnd) / 2], 1.0 - 0.25 * (1.0 - r.sustain), 2e-3) << what;
        EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kSustain));

        // Release from the sustain level along 1 - x^3 to 0, then idle.
        env->noteOff();
        EXPECT_EQ(env->getReleaseStartLevel(), r.sustain);
        const std::vector<float> rel = collect(env, size_t((r.release + 0.05) * perSecond));
        const size_t releaseEnd = firstIndex(rel, 0, equalTo, 0.0f);
        expectLength(double(releaseEnd), r.release, "release");
        EXPECT_NEAR(rel[releaseEnd / 2], 0.875 * r.sustain, 3e-3) << what;
        for (size_t i = releaseEnd; i < rel.size(); ++i)
            ASSERT_EQ(rel[i], 0.0f) << what;
        EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle));
        EXPECT_EQ(env->isActive(), 0u);
    }
}

TEST_F(EnvelopeNodeTest, AttackOfTwoTenthsLasts8820SamplesAt44100)
{
    EnvelopeNode* env = makeEnvelope(Node::kAudioRate);
    EXPECT_FLOAT_EQ(env->getTickLength(), float(1.0 / 44.1));
    EXPECT_FLOAT_EQ(env->getIncrementForStage(EnvelopeNode::kAttack), float(1.0 / 8820.0));
    env->noteOn();
    const std::vector<float> s = collect(env, 9000);
    const size_t end = firstIndex(s, 0, equalTo, 1.0f);
    EXPECT_NEAR(double(end), 8820.0, 3.0);

    EnvelopeNode* slow = makeEnvelope(Node::kControlRate);
    EXPECT_FLOAT_EQ(slow->getTickLength(), float(8.0 / 44.1));
}

TEST_F(EnvelopeNodeTest, RetriggerRestartsTheAttackFromZero)
{
    struct Row {
        const char* name;
        size_t valuesBefore; // after noteOn
        bool releaseFirst;
    };
    const Row rows[] = {{"in the attack", 6000, false}, {"in the hold", 10000, false},
                        {"in the sustain", 40000, false}, {"in the release", 40000, true}};
    for (const Row& r : rows) {
        EnvelopeNode* env = makeEnvelope(Node::kAudioRate);
        env->noteOn();
        collect(env, r.valuesBefore);
        if (r.releaseFirst) {
            env->noteOff();
            collect(env, 512);
        }
        EXPECT_GT(env->getLastValue(), 0.1f) << r.name;
        env->noteOn();
        const std::vector<float> s = collect(env, 8000);
        // The attack starts at 0 whatever the value was, and runs its whole time again.
        EXPECT_LT(s[0], 1e-9f) << r.name;
        EXPECT_NEAR(s[4410], 0.125f, 2e-3f) << r.name;
        EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kAttack)) << r.name;
    }
}

TEST_F(EnvelopeNodeTest, GateCrossingsStartAndReleaseWithoutRetriggering)
{
    NodeGraph* graph = makeGraph();
    AudioInputNode* gateInput = AudioInputNode::create(mm(), graph, 0);
    EnvelopeNode* env = makeEnvelope(Node::kAudioRate, graph);
    env->setGateNode(gateInput);
    EXPECT_EQ(env->getGateNode(), gateInput);
    env->setAttack(0.01f); // 441 samples
    env->setHold(0.01f);
    env->setDecay(0.01f);
    MediaBufferAudio* gate = audioBuffer(1);
    float* g = channel(gate, 0);
    graph->setBufferForInputNode(gateInput->getId(), gate);
    logs.take();

    // Cycle 1: gate opens at sample 100.
    std::fill(g, g + 100, 0.0f);
    std::fill(g + 100, g + kBufferFrames, 1.0f);
    std::vector<float> s = collect(env, kBufferFrames);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s[size_t(i)], 0.0f) << i;
    EXPECT_GT(s[100], 0.0f);
    EXPECT_LT(s[100], 1e-6f);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kAttack));

    // Cycles 2 and 3: the gate stays open (at another level): no restart, the stages go on.
    std::fill(g, g + kBufferFrames, 0.5f);
    s = collect(env, kBufferFrames * 2);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kSustain));
    EXPECT_EQ(s.back(), 0.5f);
    EXPECT_EQ(logs.take().find("Gate OFF"), std::string::npos);

    // Cycle 4: it closes at sample 50: one release from the sustain level.
    std::fill(g, g + 50, 0.5f);
    std::fill(g + 50, g + kBufferFrames, -0.2f);
    s = collect(env, kBufferFrames);
    EXPECT_EQ(s[49], 0.5f);
    EXPECT_LT(s[300], 0.5f);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kRelease));
    const std::string text = logs.take();
    const size_t at = text.find("EnvNode: Gate OFF!\n");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("Gate OFF", at + 10), std::string::npos) << text;

    // A closed gate does nothing more; reopening starts a new attack.
    std::fill(g, g + kBufferFrames, 0.0f);
    collect(env, kBufferFrames * 20);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle));
    g[10] = 1.0f;
    collect(env, kBufferFrames);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kRelease));
    EXPECT_EQ(env->isActive(), 1u);
}

TEST_F(EnvelopeNodeTest, FastReleaseAtControlRateTakesOneHundredFrames)
{
    EnvelopeNode* env = makeEnvelope(Node::kControlRate);
    env->setRelease(5.0f);
    env->noteOn();
    collect(env, 1200); // in the hold
    const float level = env->getLastValue();
    EXPECT_EQ(level, 1.0f);
    env->fastRelease();
    EXPECT_EQ(env->getIncrement(), 0.01f);
    EXPECT_EQ(env->getReleaseStartLevel(), level);
    const std::vector<float> s = collect(env, 200);
    const size_t end = firstIndex(s, 0, equalTo, 0.0f);
    EXPECT_GE(end, 99u);
    EXPECT_LE(end, 101u);
    EXPECT_NEAR(s[49], (1.0 - 0.125) * level, 0.02);
}

TEST_F(EnvelopeNodeTest, TimeChangesReachOnlyTheRunningStageOfTheirKind)
{
    EnvelopeNode* env = makeEnvelope(Node::kAudioRate);
    env->noteOn();
    collect(env, 8820 * 2 + 100); // into the decay
    ASSERT_EQ(env->getStage(), uint32_t(EnvelopeNode::kDecay));
    const float decayStep = env->getIncrement();
    EXPECT_FLOAT_EQ(decayStep, float(1.0 / 13230.0));
    env->setAttack(1.0f);
    env->setHold(1.0f);
    env->setRelease(1.0f);
    EXPECT_EQ(env->getIncrement(), decayStep);
    env->setDecay(0.6f);
    EXPECT_FLOAT_EQ(env->getIncrement(), float(1.0 / 26460.0));
    // The new attack time shows on the next attack.
    env->noteOn();
    EXPECT_FLOAT_EQ(env->getIncrement(), float(1.0 / 44100.0));
    env->setAttack(0.5f);
    EXPECT_FLOAT_EQ(env->getIncrement(), float(1.0 / 22050.0));
    // The sustain level is read on each sustained value.
    env->setStage(EnvelopeNode::kSustain);
    EXPECT_EQ(env->getIncrement(), 0.0f);
    env->setSustain(0.3f);
    EXPECT_EQ(collect(env, 3)[2], 0.3f);
    env->setSustain(0.7f);
    EXPECT_EQ(collect(env, 1)[0], 0.7f);
}

TEST_F(EnvelopeNodeTest, VoiceIsToldWhenTheEnvelopeEnds)
{
    EnvelopeNode* env = makeEnvelope(Node::kControlRate);
    CountingVoice voice;
    env->setVoice(&voice);
    EXPECT_EQ(env->getVoice(), &voice);
    env->setRelease(0.01f);
    env->noteOn();
    collect(env, 100);
    env->noteOff();
    collect(env, 64);
    EXPECT_EQ(voice.done, 1);
    EXPECT_EQ(env->isActive(), 0u);
    // Idle renders zeros and tells nobody again.
    const std::vector<float> s = collect(env, 64);
    EXPECT_EQ(s[63], 0.0f);
    EXPECT_EQ(voice.done, 1);

    env->noteOn();
    env->stop();
    EXPECT_EQ(voice.done, 2);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle));
    env->noteOn();
    env->setStage(EnvelopeNode::kIdle);
    EXPECT_EQ(voice.done, 3);
    EXPECT_EQ(env->isActive(), 0u);
    // Other stages are entered without telling the voice.
    env->noteOn();
    env->setStage(EnvelopeNode::kSustain);
    env->setStage(7);
    EXPECT_EQ(env->getIncrement(), 0.0f);
    EXPECT_EQ(env->isActive(), 1u);
    EXPECT_EQ(voice.done, 3);
}

TEST_F(EnvelopeNodeTest, SetStageStartsEachStageAtItsBeginning)
{
    EnvelopeNode* env = makeEnvelope(Node::kAudioRate);
    env->noteOn();
    collect(env, 3000);
    const float last = env->getLastValue();
    const uint32_t stages[] = {EnvelopeNode::kAttack, EnvelopeNode::kHold, EnvelopeNode::kDecay};
    for (uint32_t stage : stages) {
        env->setStage(stage);
        EXPECT_EQ(env->getStage(), stage);
        EXPECT_EQ(env->getStagePosition(), 0.0f);
        EXPECT_EQ(env->getIncrement(), env->getIncrementForStage(stage));
    }
    env->setStage(EnvelopeNode::kRelease);
    EXPECT_EQ(env->getReleaseStartLevel(), last);
    EXPECT_FLOAT_EQ(env->getIncrement(), float(1.0 / 4410.0));
    EXPECT_EQ(env->getIncrementForStage(EnvelopeNode::kSustain), 0.0f);
    EXPECT_EQ(env->getIncrementForStage(EnvelopeNode::kIdle), 0.0f);
}

TEST_F(EnvelopeNodeTest, ZeroAndNegativeTimesPassAtOnce)
{
    EnvelopeNode* env = makeEnvelope(Node::kAudioRate);
    env->setAttack(0.0f);
    env->setHold(-1.0f);
    env->setDecay(std::nanf(""));
    env->setSustain(0.4f);
    env->noteOn();
    const std::vector<float> s = collect(env, 4);
    // One value each for the attack's end, the hold's and the decay's: then sustain.
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 1.0f);
    EXPECT_EQ(s[2], 0.4f);
    EXPECT_EQ(s[3], 0.4f);
    env->setRelease(0.0f);
    env->noteOff();
    EXPECT_EQ(collect(env, 1)[0], 0.0f);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle));
}

TEST_F(EnvelopeNodeTest, DefaultsOutputAndShortBuffers)
{
    EnvelopeNode* env = keep(EnvelopeNode::create(mm(), nullptr, audioBuffer(1, 100), Node::kAudioRate));
    EXPECT_EQ(env->getAttack(), 0.2f);
    EXPECT_EQ(env->getHold(), 0.2f);
    EXPECT_EQ(env->getDecay(), 0.3f);
    EXPECT_EQ(env->getSustain(), 0.5f);
    EXPECT_EQ(env->getRelease(), 0.1f);
    EXPECT_EQ(env->getTickLength(), 1.0f);
    EXPECT_EQ(env->getIncrement(), 0.01f);
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle));
    EXPECT_EQ(env->isActive(), 0u);
    EXPECT_EQ(env->needsBeginCycle(), 0u);
    EXPECT_EQ(env->getNumFrames(), 100u);
    EXPECT_EQ(env->getOutputData(), channel(static_cast<MediaBufferAudio*>(env->getBuffer()), 0));

    // 512 values in the call, 100 in the buffer: only those are written, but the envelope
    // still moves on by the whole call.
    env->setEngineContext(ctx);
    EXPECT_EQ(env->getEngineContext(), nullptr);
    env->noteOn();
    EXPECT_EQ(env->render(ctx, nullptr), env->getBuffer());
    EXPECT_NEAR(env->getStagePosition(), 512.0 / 8820.0, 1e-5);

    logs.take();
    EXPECT_EQ(env->clone(), nullptr);
    EXPECT_NE(logs.take().find("EnvelopeNode.clone, NIY!!"), std::string::npos);
    EXPECT_EQ(EnvelopeNode::cast(env), env);

    Node* gate = keep(EnvelopeNode::create(mm(), nullptr, nullptr, Node::kControlRate));
    engine.drain();
    env->setGateNode(gate);
    EXPECT_EQ(gate->getRefCount(), 2u);
    env->setGateNode(nullptr);
    EXPECT_EQ(gate->getRefCount(), 1u);
}

// A sustained envelope need not write its level again while the buffer holds it: every
// cycle still reads as the level over the whole call, through a level change, a longer call
// after a shorter one, a retrigger and a release.
TEST_F(EnvelopeNodeTest, SustainedCyclesHoldTheLevelThroughChanges)
{
    EnvelopeNode* env = makeEnvelope(Node::kAudioRate);
    env->setAttack(0.0001f);
    env->setHold(0.0f);
    env->setDecay(0.0001f);
    env->setSustain(0.6f);
    env->noteOn();
    collect(env, 3 * kBufferFrames);
    ASSERT_EQ(env->getStage(), uint32_t(EnvelopeNode::kSustain));
    const auto cycleOf = [&](float level, uint32_t frames) {
        return std::make_pair(std::vector<float>(frames, level), collect(env, frames));
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        const auto [want, got] = cycleOf(0.6f, kBufferFrames);
        EXPECT_EQ(got, want) << "cycle " << cycle;
    }
    env->setSustain(0.25f);
    {
        const auto [want, got] = cycleOf(0.25f, kBufferFrames);
        EXPECT_EQ(got, want);
        EXPECT_EQ(env->getLastValue(), 0.25f);
    }
    // Half a cycle, then a whole one: the second half holds the level too.
    setupRates(44100.0, kBufferFrames / 2);
    {
        const auto [want, got] = cycleOf(0.25f, kBufferFrames / 2);
        EXPECT_EQ(got, want);
    }
    setupRates(44100.0, kBufferFrames);
    {
        const auto [want, got] = cycleOf(0.25f, kBufferFrames);
        EXPECT_EQ(got, want);
    }
    // Written over by someone else's hand, then left alone: a new level writes it all again.
    std::fill(env->getOutputData(), env->getOutputData() + kBufferFrames, 9.0f);
    env->setSustain(0.5f);
    {
        const auto [want, got] = cycleOf(0.5f, kBufferFrames);
        EXPECT_EQ(got, want);
    }
    // A retrigger starts the attack at 0 and a release leaves the level.
    env->noteOn();
    std::vector<float> attack = collect(env, kBufferFrames);
    EXPECT_LT(attack[0], 0.05f);
    EXPECT_EQ(attack.back(), 0.5f);
    collect(env, 2 * kBufferFrames);
    ASSERT_EQ(env->getStage(), uint32_t(EnvelopeNode::kSustain));
    env->noteOff();
    std::vector<float> release = collect(env, kBufferFrames);
    EXPECT_LT(release.back(), 0.5f);
    EXPECT_LT(release.back(), release.front());
}

} // namespace

// Within a stage the values are rendered four at a time; a stage that ends inside such a
// block must give exactly what stepping one value at a time gives (the gate path steps one
// at a time), wherever the end falls in the block, at both rates and through the release.
TEST_F(EnvelopeNodeTest, ValuesRenderedInBlocksMatchValueByValueAcrossStageEnds)
{
    struct Case {
        float attack, hold, decay, sustain, release;
    };
    // Stage lengths of a few values each, ending at every offset within a block of four.
    const Case cases[] = {
        {0.0001f, 0.00007f, 0.0002f, 0.4f, 0.00013f},
        {0.00011f, 0.00009f, 0.00005f, 0.7f, 0.00003f},
        {0.0012f, 0.0f, 0.0003f, 0.0f, 0.0005f},
    };
    for (uint32_t rate : {Node::kAudioRate, Node::kControlRate}) {
        const float scale = rate == Node::kControlRate ? float(kControlRate) : 1.0f;
        for (const Case& c : cases) {
            NodeGraph* graph = makeGraph();
            AudioInputNode* gateInput = AudioInputNode::create(mm(), graph, 0);
            EnvelopeNode* blocks = makeEnvelope(rate, graph);
            EnvelopeNode* stepped = makeEnvelope(rate, graph);
            stepped->setGateNode(gateInput);
            for (EnvelopeNode* e : {blocks, stepped}) {
                e->setAttack(c.attack * scale);
                e->setHold(c.hold * scale);
                e->setDecay(c.decay * scale);
                e->setSustain(c.sustain);
                e->setRelease(c.release * scale);
            }
            MediaBufferAudio* gate = audioBuffer(1);
            graph->setBufferForInputNode(gateInput->getId(), gate);
            std::fill(channel(gate, 0), channel(gate, 0) + kBufferFrames, 1.0f);
            blocks->noteOn();
            const size_t n = size_t(blocks->getFramesForContext(ctx));
            ASSERT_EQ(collect(blocks, 2 * n), collect(stepped, 2 * n))
                << "attack " << c.attack << ", rate " << rate;
            blocks->noteOff();
            std::fill(channel(gate, 0), channel(gate, 0) + kBufferFrames, -1.0f);
            ASSERT_EQ(collect(blocks, 2 * n), collect(stepped, 2 * n))
                << "release " << c.release << ", rate " << rate;
        }
    }
    logs.take();
}
