// The sample clip voice: increments from notes and rates, interpolated reads, frame points,
// the cross-fade arithmetic, one-shot end, the two-head loop and its modulation inputs.

#include "NodeFixture.h"

#include "node/AudioClipNode.h"
#include "node/ConstNode.h"
#include "node/EnvelopeNode.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// A control value whose activity the test switches.
class SwitchedControl : public Node {
public:
    static SwitchedControl* create(ostrel_base::MemoryManager* mm)
    {
        SwitchedControl* node = Object::construct<SwitchedControl>(mm);
        node->initNode(nullptr);
        // Runs at the control rate, so a render yields one value per control frame and not one per
        // sample.
        node->setRenderRate(kControlRate);
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer) override
    {
        uint32_t held = 0;
        float* data = channelSamples(buffer, 0, &held);
        // Bounded by what the buffer holds as well as by the control frames of this cycle, so a
        // short buffer is not overrun.
        const uint32_t n = std::min(held, renderContext->getNumCtlFrames());
        for (uint32_t i = 0; i < n; ++i)
            data[i] = value;
        return buffer;
    }
    // Tests flip `active` between renders to make a connected input go quiet without rebuilding
    // the voice.
    uint32_t isActive() override { return active; }
    float value = 0.0f;
    uint32_t active = 1;
};

class AudioClipNodeTest : public ostrel_test::NodeTest {
protected:
    // The poly node has to exist before makeVoice, which hands it to the voice it creates;
    // DeprecatedCallsOnlyLog checks that the voice is counted there.
    void SetUp() override { poly = keep(PolyNode::create(mm(), nullptr)); }

    // Both modulation inputs are optional: a null pitch or fade gives a voice that runs on its own
    // settings alone.
    AudioClipNode* makeVoice(Node* pitch = nullptr, Node* fade = nullptr)
    {
        AudioClipNode* v = keep(AudioClipNode::create(mm(), nullptr, poly, pitch, fade, nullptr, nullptr));
        v->setEngineContext(ctx);
        return v;
    }
    // A one-channel (or more) sample of `frames` frames filled by `fill(frame)`.
    template <class F>
    MediaBufferAudio* makeSample(uint32_t frames, F fill, uint32_t channels = 1)
    {
        MediaBufferAudio* s = audioBuffer(channels, frames);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                channel(s, c)[i] = fill(i);
        return s;
    }
    // Renders `cycles` calls into a cleared buffer and collects channel `c`.
    std::vector<float> play(AudioClipNode* v, uint32_t cycles, uint32_t c = 0, uint32_t channels = 1)
    {
        MediaBufferAudio* out = audioBuffer(channels);
        std::vector<float> all;
        // Reserved in full before the counter starts, so the inserts in the loop don't allocate
        // and whatever is counted comes from the rendering.
        all.reserve(size_t(cycles) * kBufferFrames);
        ostrel_test::AllocCounter counter;
        for (uint32_t k = 0; k < cycles; ++k) {
            // The voice adds into the buffer, so without the clear each cycle would pile onto the
            // one before it.
            out->clearBuffer();
            EXPECT_EQ(v->render(ctx, out), out);
            all.insert(all.end(), channel(out, c), channel(out, c) + kBufferFrames);
        }
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        return all;
    }
    // The largest jump between neighbouring samples, used as a measure of clicks; a list of fewer
    // than two samples gives 0.
    static float largestStep(const std::vector<float>& s)
    {
        float most = 0.0f;
        for (size_t i = 1; i < s.size(); ++i)
            most = std::max(most, std::fabs(s[i] - s[i - 1]));
        return most;
    }

    PolyNode* poly = nullptr;
};

// The ramp's value equals its frame number, so the output shows the read position directly: at
// increment 0.5, output frame 3 reads position 1.5 and gives 1.5. These halves are exact in a
// float, which is why the comparison needs no tolerance. Two cycles of 512 frames reach position
// 511.5, well inside the 2000 frames.
TEST_F(AudioClipNodeTest, RampAtHalfSpeedGivesExactMidpoints)
{
    AudioClipNode* v = makeVoice();
    MediaBufferAudio* ramp = makeSample(2000, [](uint32_t i) { return float(i); });
    // A file at half the engine's rate plays at half speed: increment exactly 0.5.
    v->setFileSampleRate(22050.0f);
    v->setSampleData(ramp->getAudioBufferList(), 2000);
    EXPECT_EQ(v->getIncrement(), 0.5);
    const std::vector<float> out = play(v, 2);
    for (uint32_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.5f * float(i)) << i;

    // It adds into what the buffer holds, scaled by the velocity gain.
    MediaBufferAudio* held = audioBuffer(1);
    std::fill(channel(held, 0), channel(held, 0) + kBufferFrames, 1.0f);
    v->setVelocitySensitivity(1.0f);
    v->setVelocity(0.0f);
    // Takes the head back to the start after the 1024 frames played above. Frame 10 then reads
    // position 5, and at -45 dB (a gain of about 0.0056) adds about 0.028 to the 1.0 already held.
    v->resetState();
    v->render(ctx, held);
    EXPECT_NEAR(channel(held, 0)[10], 1.0f + 5.0f * dbToGain(-45.0f), 1e-5f);
}

// The increment is 2^((note - base) / 12) times the file rate over 44100. Note 55 on base 48 is 7
// semitones up, about 1.498; note 72 on base 60 with a 48000 file gives 2 * 1.0884.
TEST_F(AudioClipNodeTest, IncrementsFromNotesAndRates)
{
    struct Row {
        float baseNote;
        float note;
        float fileRate;
        double increment;
    };
    const double r = 48000.0 / 44100.0;
    const Row rows[] = {
        {60.0f, 60.0f, 44100.0f, 1.0},     {60.0f, 72.0f, 44100.0f, 2.0},     {60.0f, 48.0f, 44100.0f, 0.5},
        {60.0f, 60.0f, 48000.0f, r},       {60.0f, 72.0f, 48000.0f, 2.0 * r}, {72.0f, 60.0f, 44100.0f, 0.5},
        {48.0f, 55.0f, 44100.0f, std::exp2(7.0 / 12.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.baseNote << " " << row.note << " " << row.fileRate);
        AudioClipNode* v = makeVoice();
        v->setBaseNoteNumber(row.baseNote);
        v->setNote(row.note);
        v->setFileSampleRate(row.fileRate);
        // The tolerance scales with the expected value, so low and high increments are held to the
        // same relative precision.
        EXPECT_NEAR(v->getIncrement(), row.increment, row.increment * 2e-6);
        // With constant loop pitch left off, the loop moves at the same increment as the rest of
        // the sample.
        EXPECT_NEAR(v->getLoopIncrement(), row.increment, row.increment * 2e-6);
    }
    // Tune and bend add semitones; an unusable file rate changes nothing.
    AudioClipNode* v = makeVoice();
    v->setTune(12.0f);
    // 12 semitones of tune and -24 of bend sum to -12, one octave down, hence 0.5.
    v->setBendSemitones(-24.0f);
    EXPECT_NEAR(v->getIncrement(), 0.5, 1e-6);
    v->setFileSampleRate(0.0f);
    // Zero and NaN are both refused: the rate stays at 44100 and the increment keeps its value
    // instead of turning into zero or NaN.
    v->setFileSampleRate(NAN);
    EXPECT_EQ(v->getFileSampleRate(), 44100.0f);
    EXPECT_NEAR(v->getIncrement(), 0.5, 1e-6);
    EXPECT_NE(logs.take().find("AudioClipNode.recalcBaseFreq, base: "), std::string::npos);
}

TEST_F(AudioClipNodeTest, FramePointsFromPercentages)
{
    AudioClipNode* v = makeVoice();
    MediaBufferAudio* s = makeSample(1000, [](uint32_t) { return 0.0f; });
    v->setSampleData(s->getAudioBufferList(), 1000);
    EXPECT_EQ(v->getLoopEndFrame(), 1000.0f);
    v->setSampleStartPercent(99.5f);
    // The start is held at 99 percent at most, which leaves something to play: 99.5 becomes 99,
    // frame 990 of 1000.
    EXPECT_EQ(v->getSampleStartPercent(), 99.0f);
    EXPECT_EQ(v->getSampleStartFrame(), 990.0f);
    v->setLoopStartPercent(20.0f);
    v->setLoopEndPercent(10.0f);
    // An end set below the loop start is raised to 0.01 above it. On 1000 frames that is 200.1,
    // which comes out as frame 200, so start and end can share a frame even though their
    // percentages differ.
    EXPECT_FLOAT_EQ(v->getLoopEndPercent(), 20.01f);
    EXPECT_EQ(v->getLoopStartFrame(), 200.0f);
    EXPECT_EQ(v->getLoopEndFrame(), 200.0f);
    v->setLoopEndPercent(150.0f);
    EXPECT_EQ(v->getLoopEndFrame(), 1000.0f); // never past the sample
    v->setLoopStartPercent(100.0f);
    EXPECT_EQ(v->getLoopStartPercent(), 99.0f);

    // A count larger than the list holds is cut to what it holds.
    v->setSampleData(s->getAudioBufferList(), 5000);
    EXPECT_EQ(v->getFrameCount(), 1000u);
}

// The fade length is the cross-fade amount times half the loop: 0.5 on 10000 frames gives 2500.
// The mix moves per output frame by the loop increment over the length less a margin of 5 frames,
// so the default 1250 gives 1/1245.
TEST_F(AudioClipNodeTest, CrossFadeLengthAndStep)
{
    AudioClipNode* v = makeVoice();
    MediaBufferAudio* s = makeSample(10000, [](uint32_t) { return 0.0f; });
    v->setSampleData(s->getAudioBufferList(), 10000);
    EXPECT_EQ(v->getCrossFadeLength(), 1250.0f);
    EXPECT_FLOAT_EQ(v->getFadeStep(), 1.0f / 1245.0f);
    EXPECT_EQ(v->getFadeInEnd(), 1250.0f);
    // Head B waits at the end of the fade-in, where it would stand had it started at the loop
    // start and faded in completely.
    EXPECT_EQ(v->getHeadB(), 1250.0);
    v->setCrossFade(0.0f);
    EXPECT_EQ(v->getCrossFadeLength(), 0.0f);
    EXPECT_EQ(v->getFadeStep(), 1.0f);
    // A fade too short for its margin steps at once.
    v->setCrossFade(0.001f);
    // 0.001 of half the loop is 5 frames, all of it taken by the margin; dividing by what is left
    // would divide by zero, so the step is 1.
    EXPECT_EQ(v->getCrossFadeLength(), 5.0f);
    EXPECT_EQ(v->getFadeStep(), 1.0f);
    // The loop at a lower pitch with constant loop pitch on.
    v->setCrossFade(0.5f);
    v->setConstLoopPitch(1);
    // A head starts over 2500 frames before the loop end, so one turn covers 7500 frames. At 0.75
    // per output frame that takes 10000 output frames, as long as the loop without a fade.
    EXPECT_NEAR(v->getLoopIncrement(), 0.75, 1e-6);
    EXPECT_NEAR(v->getIncrement(), 1.0, 1e-6);
    // The fade step follows the loop increment, not the plain one: 0.75 / 2495, so the fade still
    // spans the same stretch of the sample.
    EXPECT_FLOAT_EQ(v->getFadeStep(), float(0.75 / (2500.0 - 5.0)));
}

TEST_F(AudioClipNodeTest, VelocityGain)
{
    AudioClipNode* v = makeVoice();
    EXPECT_EQ(v->getVelocityGain(), 1.0f);
    v->setVelocitySensitivity(1.0f);
    v->setVelocity(0.0f);
    EXPECT_NEAR(gainToDb(v->getVelocityGain()), -45.0f, 1e-3f);
    v->setVelocity(1.0f);
    EXPECT_EQ(v->getVelocityGain(), 1.0f);
    v->setVelocitySensitivity(0.5f);
    v->setVelocity(0.5f);
    EXPECT_NEAR(gainToDb(v->getVelocityGain()), -11.25f, 1e-3f);
}

TEST_F(AudioClipNodeTest, OneShotFallsSilentAtTheEndAndStopsTheEnvelope)
{
    AudioClipNode* v = makeVoice();
    EnvelopeNode* env = EnvelopeNode::create(mm(), nullptr, audioBuffer(1), Node::kControlRate);
    env->setEngineContext(ctx);
    env->setAttack(0.0f);
    env->setSustain(1.0f);
    v->setAmpEnvelope(env);
    v->setAmpEnvelopeNode(env);
    env->noteOn();
    // The envelope is rendered once after noteOn so that it is known to be active beforehand;
    // otherwise the inactive check at the end would prove nothing.
    env->render(ctx, nullptr);
    ASSERT_TRUE(env->isActive());
    // A sample of all ones interpolates to exactly 1.0 wherever it is read, so the output shows
    // just when the voice sounds.
    MediaBufferAudio* s = makeSample(1000, [](uint32_t) { return 1.0f; }, 2);
    v->setSampleData(s->getAudioBufferList(), 1000);
    v->setSampleStartPercent(10.0f);
    // The loop end bounds a one-shot too, with loop mode off: 80 percent of 1000 frames stops it
    // at frame 800.
    v->setLoopEndPercent(80.0f);
    v->resetState();
    // Frames 100 to 799: 700 frames of sound, then nothing.
    const std::vector<float> out = play(v, 3, 1, 2);
    for (uint32_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 700 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(v->getOneShotGain(), 0.0f);
    EXPECT_FALSE(env->isActive());
    // After the end, head A is back on the start point, frame 100, and not left at 800; the
    // silence comes from the one-shot gain of 0.
    EXPECT_EQ(v->getHeadA(), 100.0);
    // A new note sounds again.
    v->resetState();
    EXPECT_EQ(play(v, 1)[0], 1.0f);
}

TEST_F(AudioClipNodeTest, CrossFadedLoopHasNoClick)
{
    // A sine whose period does not divide the loop: a plain jump from end to start lands on
    // a very different value.
    const double period = 97.3;
    auto sine = [&](uint32_t i) { return float(std::sin(2.0 * M_PI * double(i) / period)); };
    const float sineStep = float(2.0 * M_PI / period);
    const uint32_t cycles = 80; // 40960 frames: four times round the loop
    struct Row {
        float amount;
        float lowest;
        float highest;
    };
    const Row rows[] = {{0.0f, 0.5f, 2.0f}, {0.25f, 0.0f, sineStep * 1.05f}, {1.0f, 0.0f, sineStep * 1.05f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.amount);
        AudioClipNode* v = makeVoice();
        MediaBufferAudio* s = makeSample(10000, sine, 2);
        v->setSampleData(s->getAudioBufferList(), 10000);
        v->setLoopMode(1);
        v->setCrossFade(r.amount);
        v->resetState();
        const std::vector<float> out = play(v, cycles, 1, 2);
        const float step = largestStep(out);
        EXPECT_GE(step, r.lowest);
        EXPECT_LE(step, r.highest);
        // Still sounding at the end, heads inside the loop.
        float tail = 0.0f;
        // The last 200 samples span two whole periods of 97.3, so a loop still playing at level
        // shows a peak there.
        for (size_t i = out.size() - 200; i < out.size(); ++i)
            tail = std::max(tail, std::fabs(out[i]));
        EXPECT_GT(tail, 0.5f);
        EXPECT_GE(v->getHeadA(), 0.0);
        EXPECT_LT(v->getHeadA(), 10000.0);
        EXPECT_LT(v->getHeadB(), 10000.0);
    }
}

TEST_F(AudioClipNodeTest, LoopHeadsSwapAtTheFadePoints)
{
    AudioClipNode* v = makeVoice();
    MediaBufferAudio* s = makeSample(10000, [](uint32_t) { return 0.0f; });
    v->setSampleData(s->getAudioBufferList(), 10000);
    v->setLoopMode(1);
    v->resetState();
    // At frame 8750 head A reaches the fade point (loop end - 1250): head B starts at the loop
    // start and the mix moves towards it by 1/1245 per frame.
    MediaBufferAudio* out = audioBuffer(1);
    uint32_t rendered = 0;
    // Stops after 17 cycles, at frame 8704, since another 512 would pass 8750. The render after
    // the loop is therefore the one that crosses the fade point and ends at frame 9216.
    while (rendered + kBufferFrames <= 8750) {
        // The buffer is not cleared between calls; the sample is all zeros, and just the head
        // positions and the mix are checked.
        v->render(ctx, out);
        rendered += kBufferFrames;
    }
    v->render(ctx, out);
    rendered += kBufferFrames;
    EXPECT_EQ(v->getHeadA(), double(rendered));
    // 9216 - 8750 = 466 frames into the fade: head B stands at 466 and the mix at 466 / 1245,
    // about 0.374.
    EXPECT_EQ(v->getHeadB(), double(rendered - 8750));
    EXPECT_NEAR(v->getFadeMix(), float(rendered - 8750) / 1245.0f, 1e-4f);
}

TEST_F(AudioClipNodeTest, BrokenLoopsStayInsideTheSample)
{
    struct Row {
        float loopStart;
        float loopEnd;
        float note;
    };
    // An inverted loop, a loop shorter than a frame, and a loop much shorter than one step.
    const Row rows[] = {{80.0f, 50.0f, 60.0f}, {50.0f, 50.001f, 60.0f}, {10.0f, 12.0f, 127.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.loopStart);
        AudioClipNode* v = makeVoice();
        MediaBufferAudio* s = makeSample(100, [](uint32_t i) { return float(i) * 0.01f; });
        v->setSampleData(s->getAudioBufferList(), 100);
        // The end is set before the start here: the end setter raises an end that lies below the
        // current start, so the other order would turn 80/50 into 80/80.01 and lose the inverted
        // loop.
        v->setLoopEndPercent(r.loopEnd);
        v->setLoopStartPercent(r.loopStart);
        v->setNote(r.note);
        v->setLoopMode(1);
        v->resetState();
        const std::vector<float> out = play(v, 4);
        for (float x : out)
            ASSERT_TRUE(x >= 0.0f && x <= 1.0f) << x;
        EXPECT_LT(v->getHeadA(), 100.0);
        EXPECT_LT(v->getHeadB(), 100.0);
    }
}

TEST_F(AudioClipNodeTest, PitchInputMovesTheIncrementPerControlFrame)
{
    SwitchedControl* pitch = keep(SwitchedControl::create(mm()));
    pitch->value = 0.5f; // +12 semitones
    AudioClipNode* v = makeVoice(pitch);
    MediaBufferAudio* ramp = makeSample(20000, [](uint32_t i) { return float(i); });
    v->setSampleData(ramp->getAudioBufferList(), 20000);
    // At an increment of 2 one cycle moves 1024 frames, far from the end of the 20000, and output
    // frame 100 reads ramp value 200.
    const std::vector<float> out = play(v, 1);
    EXPECT_NEAR(v->getIncrement(), 2.0, 1e-5);
    EXPECT_NEAR(out[100], 200.0f, 0.01f);
    // Once the input goes quiet the plain pitch comes back.
    pitch->active = 0;
    // The voice is not reset in between, so this shows that a quiet input's last offset does not
    // stay in the increment.
    play(v, 1);
    EXPECT_NEAR(v->getIncrement(), 1.0, 1e-6);
}

// The looping read written out one frame at a time, with nothing skipped: what the node's
// runs between fades must match to the bit.
struct ClipLoopReference {
    // Room for three channels, the most that a row of the test below uses.
    const float* from[3] = {};
    uint32_t channels = 1;
    uint32_t frameCount = 0;
    double start = 0.0, end = 0.0, length = 0.0;
    uint32_t startIndex = 0, endIndex = 0;
    // Kept apart from `start`, which the test clamps into the sample: this one just decides when
    // the loop increment takes over.
    double loopStartFrame = 0.0;
    double increment = 1.0, loopIncrement = 1.0;
    float crossFadeLength = 0.0f, fadeStep = 1.0f, gain = 1.0f;
    bool modulating = false;
    uint32_t rate = 8;
    // The positions of heads A and B and the step both take per frame.
    double pa = 0.0, pb = 0.0, cur = 1.0;
    // `x` is the share of head B and `dir` its change per frame. After a fade `x` keeps drifting
    // past 0 or 1 until the next swap sets it back, so it is clamped where it is used as a mix.
    float x = 0.0f, dir = 0.0f;
    // Frames that began with head A alone, with head B at full share, and inside a fade.
    uint32_t phaseFrames[3] = {};

    static uint32_t index(double position, uint32_t last)
    {
        // Written as a negated comparison so that NaN lands here too; converting NaN or a negative
        // number to an unsigned integer is undefined.
        if (!(position >= 0.0))
            return 0;
        return position < double(last) ? uint32_t(position) : last;
    }
    // Positions below the loop end pass unchanged, including those before the loop start, so a
    // lead-in plays through. With a loop from 400 to 420, position 425 becomes 405 by one
    // subtraction; 455 is still too high at 435, and the remainder of 35 by 20 puts it at 415.
    double wrap(double position) const
    {
        if (position < end)
            return position;
        position -= length;
        if (position >= end)
            position = start + std::fmod(position - start, length);
        return position;
    }
    void render(float* const* to, uint32_t n)
    {
        const uint32_t last = frameCount - 1;
        // Stands in as the right-hand neighbour of the loop's last frame, so interpolation there
        // leads into the loop start and not into the frame after the loop.
        const uint32_t wrapIndex = std::min(startIndex, last);
        for (uint32_t i = 0; i < n; ++i) {
            // A modulated voice goes back to the plain increment at the start of each control
            // frame. Inside the loop the check at the end of this pass restores the loop
            // increment, so with constant loop pitch one frame in `rate` moves at the plain step.
            if (modulating && i % rate == 0)
                cur = increment;
            // Counted before the heads move, by the state the frame is read in. The direction is
            // part of the test because a mix at 0 or 1 may also be about to leave it.
            ++phaseFrames[x <= 0.0f && dir <= 0.0f ? 0 : x >= 1.0f && dir >= 0.0f ? 1 : 2];
            const uint32_t a0 = index(pa, last);
            const uint32_t a1 = a0 + 1 >= endIndex ? wrapIndex : a0 + 1;
            const float ta = float(pa - double(a0));
            const uint32_t b0 = index(pb, last);
            const uint32_t b1 = b0 + 1 >= endIndex ? wrapIndex : b0 + 1;
            const float tb = float(pb - double(b0));
            const float m = clampFloat(x, 0.0f, 1.0f);
            for (uint32_t c = 0; c < channels; ++c) {
                const float* s = from[c];
                const float va = s[a0] + (s[a1] - s[a0]) * ta;
                // Head A alone needs no second read. The opposite case has no such shortcut: va +
                // (vb - va) can round differently from vb, and the comparison is to the bit.
                if (x <= 0.0f) {
                    to[c][i] += gain * va;
                } else {
                    const float vb = s[b0] + (s[b1] - s[b0]) * tb;
                    to[c][i] += gain * (va + (vb - va) * m);
                }
            }
            const double fadeFrom = end - double(crossFadeLength);
            // The swap is decided on the position just read, before it moves. Head B then starts
            // exactly at the loop start, and the mix takes its first step in this same frame. With
            // no fade, fadeFrom is the loop end, which the wrapped head stays below, so head A
            // loops alone.
            if (pa >= fadeFrom && x <= 0.0f) {
                pb = start;
                x = 0.0f;
                dir = fadeStep;
            }
            // The mirror case: head A starts over while head B fades out. Both cannot fire in one
            // frame, as the first leaves x at 0 and this one needs 1.
            if (pb >= fadeFrom && x >= 1.0f) {
                pa = start;
                x = 1.0f;
                dir = -fadeStep;
            }
            x += dir;
            // Both heads move, the unheard one too; it is put back to the loop start when its turn
            // comes.
            pa = wrap(pa + cur);
            pb = wrap(pb + cur);
            // Tested after the move, so the frame that reaches the loop start still took the old
            // step and the next one takes the loop's.
            if (pa >= loopStartFrame)
                cur = loopIncrement;
        }
    }
};

TEST_F(AudioClipNodeTest, LoopRunsMatchTheFrameByFrameReadToTheBit)
{
    struct Row {
        const char* what;
        uint32_t channels;
        uint32_t frames;
        float sampleStart, loopStart, loopEnd;
        float crossFade;
        uint32_t constLoopPitch;
        float note;
        float pitchMod; // NaN: no pitch input
        float fadeMod;  // NaN: no cross-fade input
        bool everyPhase; // head A alone, head B alone and fades all come round
    };
    // NaN marks a missing input because 0 would be a valid modulation value; it has to be tested
    // with isnan, as NaN compares unequal even to itself.
    const float none = std::nanf("");
    const Row rows[] = {
        {"stereo, quarter fade", 2, 6000, 0.0f, 10.0f, 90.0f, 0.25f, 0, 60.0f, none, none, true},
        {"mono, start before the loop", 1, 6000, 5.0f, 30.0f, 80.0f, 0.25f, 0, 67.0f, none, none, true},
        {"three channels, whole fade", 3, 5000, 0.0f, 20.0f, 70.0f, 1.0f, 0, 55.0f, none, none, true},
        {"no fade", 2, 4000, 0.0f, 10.0f, 60.0f, 0.0f, 0, 72.0f, none, none, false},
        {"constant loop pitch", 2, 6000, 0.0f, 25.0f, 75.0f, 0.5f, 1, 60.0f, none, none, true},
        {"loop to the last frame", 2, 3000, 0.0f, 50.0f, 100.0f, 0.3f, 0, 64.0f, none, none, true},
        {"short loop, big step", 1, 1000, 0.0f, 40.0f, 42.0f, 0.5f, 0, 96.0f, none, none, false},
        {"pitch input", 2, 6000, 0.0f, 10.0f, 90.0f, 0.25f, 0, 60.0f, 0.3f, none, true},
        {"pitch input, constant loop pitch", 2, 6000, 10.0f, 20.0f, 90.0f, 0.4f, 1, 60.0f, -0.2f, none, true},
        {"cross-fade input", 2, 6000, 0.0f, 10.0f, 90.0f, 0.25f, 0, 60.0f, none, 0.4f, true},
    };
    // 20480 output frames. In the first row the loop runs from 600 to 5400 with a fade of 600, so
    // a turn is 4200 frames and comes round more than four times.
    const uint32_t cycles = 40;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SwitchedControl* pitch = nullptr;
        SwitchedControl* fade = nullptr;
        if (!std::isnan(r.pitchMod)) {
            pitch = keep(SwitchedControl::create(mm()));
            pitch->value = r.pitchMod;
        }
        if (!std::isnan(r.fadeMod)) {
            fade = keep(SwitchedControl::create(mm()));
            fade->value = r.fadeMod;
        }
        AudioClipNode* v = makeVoice(pitch, fade);
        MediaBufferAudio* s = audioBuffer(r.channels, r.frames);
        // Channels differ in phase and level (0.3, 0.4, 0.5), so a mixed-up channel would show.
        for (uint32_t c = 0; c < r.channels; ++c)
            for (uint32_t i = 0; i < r.frames; ++i)
                channel(s, c)[i] = float(std::sin(double(i) * 0.0931 + double(c)) * (0.3 + 0.1 * double(c)));
        v->setSampleData(s->getAudioBufferList(), r.frames);
        v->setSampleStartPercent(r.sampleStart);
        v->setLoopStartPercent(r.loopStart);
        v->setLoopEndPercent(r.loopEnd);
        v->setConstLoopPitch(r.constLoopPitch);
        v->setCrossFade(r.crossFade);
        v->setNote(r.note);
        v->setVelocitySensitivity(0.5f);
        // Gives about -6.75 dB, so the gain is not 1 and the order in which it is multiplied in
        // shows in the last bits.
        v->setVelocity(0.7f);
        v->setLoopMode(1);
        v->resetState();

        ClipLoopReference ref;
        ref.channels = r.channels;
        for (uint32_t c = 0; c < r.channels; ++c)
            ref.from[c] = channel(s, c);
        ref.frameCount = r.frames;
        // The end is kept within 1 and the frame count, and the start at least one frame below it,
        // so the length is 1 or more and the remainder in wrap has a usable divisor.
        ref.end = std::max(std::min(double(v->getLoopEndFrame()), double(r.frames)), 1.0);
        ref.start = std::min(std::max(double(v->getLoopStartFrame()), 0.0), ref.end - 1.0);
        ref.length = ref.end - ref.start;
        ref.startIndex = uint32_t(ref.start);
        ref.endIndex = uint32_t(ref.end);
        ref.loopStartFrame = double(v->getLoopStartFrame());
        ref.gain = v->getVelocityGain();
        ref.rate = kControlRate;
        // Either input turns this on: a cross-fade input alone also makes the increment start over
        // at each control frame.
        ref.modulating = pitch || fade;
        ref.pa = v->getHeadA();
        ref.pb = v->getHeadB();
        // The modulated increments and fade: the inputs hold still, so every control frame
        // works out the same values.
        v->recalcPitch(pitch ? pitch->value * AudioClipNode::kPitchModRange : 0.0f,
                       fade ? fade->value * AudioClipNode::kCrossFadeModRange : 0.0f);
        ref.increment = v->getIncrement();
        ref.loopIncrement = v->getLoopIncrement();
        ref.crossFadeLength = v->getCrossFadeLength();
        ref.fadeStep = v->getFadeStep();
        ref.cur = v->getIncrement();

        MediaBufferAudio* out = audioBuffer(r.channels);
        std::vector<float> expected(size_t(r.channels) * kBufferFrames);
        for (uint32_t k = 0; k < cycles; ++k) {
            out->clearBuffer();
            v->render(ctx, out);
            // Cleared like the node's buffer, since the reference adds into its output as well.
            std::fill(expected.begin(), expected.end(), 0.0f);
            float* to[3] = {};
            for (uint32_t c = 0; c < r.channels; ++c)
                to[c] = expected.data() + size_t(c) * kBufferFrames;
            ref.render(to, kBufferFrames);
            for (uint32_t c = 0; c < r.channels; ++c) {
                for (uint32_t i = 0; i < kBufferFrames; ++i) {
                    ASSERT_EQ(channel(out, c)[i], to[c][i]) << "cycle " << k << " channel " << c << " frame " << i;
                }
            }
            // The state is compared as well as the sound: a head that strays while it is unheard
            // would show in the samples only after a later swap.
            ASSERT_EQ(v->getHeadA(), ref.pa) << "cycle " << k;
            ASSERT_EQ(v->getHeadB(), ref.pb) << "cycle " << k;
            // Compared unclamped, so the node's mix has to drift past 0 and 1 exactly as the
            // reference's does.
            ASSERT_EQ(v->getFadeMix(), ref.x) << "cycle " << k;
        }
        // The rows go round their loops often enough to pass through every kind of frame.
        if (r.everyPhase) {
            EXPECT_GT(ref.phaseFrames[0], 0u);
            EXPECT_GT(ref.phaseFrames[1], 0u);
            EXPECT_GT(ref.phaseFrames[2], 0u);
        }
    }
}

TEST_F(AudioClipNodeTest, DeprecatedCallsOnlyLog)
{
    AudioClipNode* v = makeVoice();
    EXPECT_EQ(SynthNode::cast(v), v);
    EXPECT_EQ(poly->getNumVoices(), 1u);
    v->abort();
    v->abortHardStop();
    v->handleMidiEvent(nullptr);
    // Neither abort call nor the null event releases the voice.
    EXPECT_EQ(v->isReleased(), 0u);
    EXPECT_EQ(v->clone(), nullptr);
    const std::string text = logs.take();
    for (const char* line : {"AudioClipNode.abort DEPRECATED!", "AudioClipNode.abortHardStop DEPRECATED!",
                             "AudioClipNode.handleMidiEvent DEPRECATED!", "AudioClipNode.clone, NIY!!"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Without a sample a render adds nothing.
    const std::vector<float> out = play(v, 1);
    // play clears the buffer before rendering, so all zeros means that the voice without a sample
    // wrote nothing audible into it.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
}

} // namespace
