// What every node renders, pinned bit for bit. Each test builds a fixed set-up over real media
// buffers, renders a few cycles and folds every sample it gets back (the float bits, in order)
// into one FNV-1a hash, compared with the value the nodes gave before the render paths were
// tuned for speed. A change to a render loop that moves a single bit of any sample (a reordered
// sum, a fused multiply-add, a skipped negative zero) fails here.
//
// A mismatch prints the new hash; only replace an expected value when the change of sound is
// meant.

#include "NodeFixture.h"

#include "base/RandomNumber.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleFixture.h"
#include "node/AudioToCvNode.h"
#include "node/BufferNode.h"
#include "node/CcGenNode.h"
#include "node/ConstNode.h"
#include "node/CrossfadeNode.h"
#include "node/CvToAudioNode.h"
#include "node/EnvFollowerNode.h"
#include "node/EnvelopeNode.h"
#include "node/FanoutNode.h"
#include "node/FeedbackNodes.h"
#include "node/FloatNode.h"
#include "node/LfoNode.h"
#include "node/LpFilterNode.h"
#include "node/PolyNode.h"
#include "node/PortMeterGraph.h"
#include "node/RingModNode.h"
#include "node/SimpleDelayNode.h"
#include "node/SineOscNode.h"
#include "node/SynthNode.h"
#include "node/VarDelayNode.h"
#include "support/AllocCounter.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace ostrel_node;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

// FNV-1a, 64 bits, over the bit patterns of the samples (so -0.0 and NaN payloads count).
struct Fnv {
    // This is the FNV-1a 64-bit offset basis, so a fresh Fnv that has been fed nothing reports
    // this number and not zero.
    uint64_t h = 14695981039346656037ull;
    // Bytes are taken by shifting, lowest first, so the hash does not depend on the byte order of
    // the host. 1.0f has the bits 0x3f800000 and goes in as 00, 00, 80, 3f.
    void word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) {
            // The xor has to come before the multiply. The other order is plain FNV-1 and would
            // change each expected value below.
            h ^= (w >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    // The count goes in ahead of the data, so block boundaries are pinned too: two blocks of 64
    // samples hash differently from one block of 128. An empty block still adds a zero word, and p
    // is not read then.
    void samples(const float* p, uint32_t n)
    {
        word(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t bits;
            // Copying the bytes keeps the exact bit pattern and avoids reading a float through an
            // integer pointer, which the language's aliasing rules forbid.
            std::memcpy(&bits, &p[i], sizeof bits);
            word(bits);
        }
    }
    // Hashed as a block of one sample, so two words go in: the count 1, then the bits of v.
    void value(float v) { samples(&v, 1); }
    // Every channel of a buffer over `frames` frames (as far as each holds them).
    void buffer(MediaBuffer* b, uint32_t frames)
    {
        // The channel count is hashed first, so a node that answers with a buffer of another shape
        // fails even when the samples agree.
        const uint32_t channels = channelCountOf(b);
        word(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t held = 0;
            const float* data = channelSamples(b, c, &held);
            // The smaller count keeps the read inside the channel: one that holds 64 samples but
            // is asked for 128 adds the count 64 and 64 samples. A channel without data adds a
            // count of 0 and still leaves its mark in the hash.
            samples(data, data ? std::min(frames, held) : 0);
        }
    }
};

// The lambda runs only when the comparison fails, as the message is streamed just then. The text
// needs 19 bytes with its terminator, so 32 are enough. The macro evaluates fnv more than once, so
// pass a plain variable.
#define EXPECT_GOLDEN(fnv, expected)                                                                                   \
    EXPECT_EQ((fnv).h, uint64_t(expected)) << "golden " << __func__ << " new value: " << [&] {                        \
        char text[32];                                                                                                 \
        snprintf(text, sizeof text, "0x%016" PRIx64, (fnv).h);                                                         \
        return std::string(text);                                                                                      \
    }()

// A deterministic test signal: a few partials and a little pseudo-noise, different per channel.
float signalAt(uint32_t channel, uint32_t i)
{
    // The conversion is exact up to 2^24; beyond that neighbouring indexes start to share a value
    // of t.
    const float t = float(i);
    // Unsigned arithmetic wraps by definition, so this scrambles the index the same way
    // everywhere. With no generator state, a sample depends on its channel and index alone, and
    // the buffers can be filled in any order.
    uint32_t x = i * 2654435761u + channel * 40503u;
    x ^= x >> 15;
    // The low 16 bits map to -0.5 to 0.5. For channel 0 and index 0, x is 0, the noise is -0.5 and
    // both sines are 0, so signalAt returns about -0.05.
    const float noise = float(x & 0xffffu) / 65535.0f - 0.5f;
    // The weights keep the signal within 0.6 + 0.3 + 0.05 = 0.95. The bits come from std::sin, so
    // a maths library that rounds it differently changes the hashes fed from this signal.
    return 0.6f * std::sin(t * (0.031f + 0.007f * float(channel))) + 0.3f * std::sin(t * 0.173f) + 0.1f * noise;
}

// The owner module of the voices: a note starts the voice's envelope and rewinds its LFO; a
// note-off releases the envelope.
class GoldenOwner : public ostrel_model_test::FakeModule {
public:
    // Returns the module after its scope is initialised, but does not register it with the
    // fixture; makeVoices does that with keep().
    static GoldenOwner* make(ostrel_base::MemoryManager* mm)
    {
        GoldenOwner* m = Object::construct<GoldenOwner>(mm);
        m->initInScope(-1);
        return m;
    }
    void prepareNote(SynthNode* voice, MidiEvent*) override
    {
        // There is no null check, so a voice must have its envelope before the first note arrives.
        // makeVoices sets one on each voice it creates.
        voice->getAmpEnvelope()->noteOn();
        // The loop ends at the first null node. A voice from makeVoices has one modulation node,
        // so index 0 resets the LFO and index 1 stops the loop. Without the reset, a reused voice
        // would start its saw wherever the previous note left it.
        for (uint32_t i = 0; Node* node = voice->getModNode(i); ++i)
            node->resetState();
    }
    // The LFO is left alone here, so the saw keeps running under the release.
    void noteOffVoice(SynthNode* voice, MidiEvent*) override { voice->getAmpEnvelope()->noteOff(); }
};

// The voice tests use the helpers in a fixed order: makeVoices builds the instrument and sets the
// graph member, then playVoices performs on it and returns the hash. The other tests build their
// nodes directly and use just the buffer helpers.
class GoldenRenderTest : public ostrel_test::NodeTest {
protected:
    MediaBuffer* cvBuffer(uint32_t frames) { return keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, frames)); }

    // A buffer filled with the test signal.
    MediaBufferAudio* signalBuffer(uint32_t channels, uint32_t offset = 0)
    {
        MediaBufferAudio* b = audioBuffer(channels);
        fillSignal(b, offset);
        return b;
    }
    // Writes kBufferFrames samples per channel whatever the cycle length is, so the buffer must be
    // at least that long. Sample 0 receives signalAt(c, offset); stepping the offset by
    // kBufferFrames per cycle therefore gives one unbroken signal.
    void fillSignal(MediaBufferAudio* b, uint32_t offset)
    {
        for (uint32_t c = 0; c < b->getNumChannels(); ++c)
            for (uint32_t i = 0; i < kBufferFrames; ++i)
                channel(b, c)[i] = signalAt(c, offset + i);
    }
    // Leftovers in a buffer must be part of what is pinned: fill with a marker first.
    static void fillMarker(MediaBufferAudio* b)
    {
        // Channel 0 gets 0.25 and channel 1 gets 0.375. The values are not zero and differ by
        // channel, so a render that skips a channel, or adds where it should overwrite, shows in
        // the hash.
        for (uint32_t c = 0; c < b->getNumChannels(); ++c)
            std::fill(channel(b, c), channel(b, c) + kBufferFrames, 0.25f + 0.125f * float(c));
    }

    // The event is not kept here, so engine.drain() frees it. A caller that needs one after a
    // drain has to keep it, as the allocation test does with its note-off.
    MidiEvent* noteOn(float note, int32_t tag = -1)
    {
        MidiEvent* e = MidiEvent::createNoteOn(mm(), 0, note, 100);
        e->setTag(tag);
        return e;
    }
    // Carries the same tag, -1, as the note-ons these tests make, so within a performance the note
    // number is what links the two.
    MidiEvent* noteOff(float note)
    {
        MidiEvent* e = MidiEvent::createNoteOff(mm(), 0, note, 0);
        e->setTag(-1);
        return e;
    }

    // The defaults describe three stereo voices with audio-rate envelopes and a PolyNode that has
    // its own buffer. Tests hand `channels` to playVoices as well, so that the output buffer
    // matches the poly's buffer.
    struct VoiceSetup {
        uint32_t envRate = Node::kAudioRate;
        bool envelopeFanout = false;
        bool ownBuffer = true;
        uint32_t voices = 3;
        uint32_t channels = 2;
    };

    // A PolyNode of voices, each a saw LFO into a low-pass filter, times an envelope; every
    // node in `graph`.
    PolyNode* makeVoices(const VoiceSetup& s)
    {
        GoldenOwner* owner = keep(GoldenOwner::make(mm()));
        // Stored in the fixture member because playVoices needs the same graph to begin its
        // cycles. A second call would point the member at the newer graph.
        graph = makeGraph();
        PolyNode* poly = PolyNode::create(mm(), graph);
        poly->setOwnerModule(owner);
        if (s.ownBuffer)
            poly->setBuffer(audioBuffer(s.channels));
        // The settings differ by voice, so mixing two voices up changes the hash. Voice 0 has
        // attack 0.004, sustain 0.6, LFO rate 55, cutoff 64 and resonance 0.2; voice 2 has 0.006,
        // 0.4, 89, 74 and 0.5.
        for (uint32_t i = 0; i < s.voices; ++i) {
            SynthNode* voice = SynthNode::create(mm(), graph, poly);
            // The envelope's buffer must suit its rate: a mono audio buffer at audio rate,
            // otherwise a control buffer with one eighth of kBufferFrames.
            MediaBuffer* envBuffer =
                s.envRate == Node::kAudioRate ? static_cast<MediaBuffer*>(audioBuffer(1)) : cvBuffer(kBufferFrames / 8);
            EnvelopeNode* env = EnvelopeNode::create(mm(), graph, envBuffer, s.envRate);
            env->setEngineContext(ctx);
            env->setAttack(0.004f + 0.001f * float(i));
            env->setHold(0.002f);
            env->setDecay(0.01f);
            env->setSustain(0.6f - 0.1f * float(i));
            env->setRelease(0.015f);
            voice->setAmpEnvelope(env);
            if (s.envelopeFanout) {
                // The voice then holds both nodes. GoldenOwner still starts and releases the
                // envelope itself, while the fan-out offers its output to readers.
                FanoutNode* fan = FanoutNode::create(mm(), graph, s.envRate, 1, env);
                fan->setEngineContext(ctx);
                voice->setAmpEnvelopeFanout(fan);
            }
            LfoNode* lfo = LfoNode::create(mm(), graph, Node::kAudioRate);
            lfo->setWaveform(LfoNode::kSaw);
            lfo->setFreqOrPeriod(55.0f + 17.0f * float(i));
            // The LFO has two roles: it is the filter's source below, and listing it as a
            // modulation node lets prepareNote find and rewind it.
            voice->addModNode(lfo);
            LpFilterNode* lp = LpFilterNode::create(mm(), graph, lfo, nullptr);
            lp->setCutoff(64.0f + 5.0f * float(i));
            lp->setResonance(0.2f + 0.15f * float(i));
            voice->setOutputNode(lp);
        }
        return poly;
    }

    // A fixed performance: notes start (one late), the cutoff moves, one note ends, a fourth
    // note steals a voice, then every note ends; every cycle's output is hashed.
    uint64_t playVoices(PolyNode* poly, uint32_t channels, uint32_t cycles)
    {
        MediaBufferAudio* out = audioBuffer(channels);
        Fnv fnv;
        // The peak and the voice count guard against pinning silence: a hash of empty output would
        // be just as stable as one of real sound.
        float peak = 0.0f;
        uint32_t mostVoices = 0;
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
            if (cycle == 0) {
                poly->handleNoteEvent(noteOn(60), 0);
                poly->handleNoteEvent(noteOn(64), 3);
            }
            if (cycle == 1)
                poly->handleNoteEvent(noteOn(67), 5);
            // The cutoff jumps while notes are sounding, which pins how the filters move to a new
            // value. The cast is unchecked and relies on makeVoices having made each output node
            // an LpFilterNode.
            if (cycle == 4) {
                for (uint32_t i = 0; i < poly->getNumVoices(); ++i)
                    static_cast<LpFilterNode*>(poly->getVoice(i)->getOutputNode())->setCutoff(80.0f);
            }
            if (cycle == 6)
                poly->handleNoteEvent(noteOff(64), 0);
            if (cycle == 7)
                poly->handleNoteEvent(noteOn(72), 2);
            // The halfway point must fall after cycle 7, or note 72 would be told to end before it
            // starts, so `cycles` has to be at least 16. The second half must also outlast the
            // releases, because the last check expects no active voice.
            if (cycle == cycles / 2) {
                for (float note : {60.0f, 67.0f, 72.0f})
                    poly->handleNoteEvent(noteOff(note), 1);
            }
            fillMarker(out);
            // The graph's cycle is begun before its nodes render; the other graph tests keep this
            // order too.
            graph->beginCycle(ctx);
            poly->render(ctx, out);
            // Hashes the frames of this cycle, not the whole buffer, so tests with 64-frame cycles
            // take 64 samples per channel.
            fnv.buffer(out, ctx->getNumFrames());
            // With the count in the hash, a voice that ends a cycle earlier or later is noticed
            // even if its last samples were silent.
            fnv.word(poly->getNumActiveVoices());
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < ctx->getNumFrames(); ++i)
                    peak = std::max(peak, std::fabs(channel(out, c)[i]));
            mostVoices = std::max(mostVoices, poly->getNumActiveVoices());
            engine.drain();
        }
        // What is pinned must be sound, and the notes must have come and gone.
        EXPECT_GT(peak, 0.05f);
        // A poly with fewer than three voices cannot reach three, so the limit follows its size:
        // one voice must reach 1, four voices must reach 3.
        EXPECT_GE(mostVoices, std::min(3u, poly->getNumVoices()));
        EXPECT_EQ(poly->getNumActiveVoices(), 0u);
        return fnv.h;
    }

    // Null until makeVoices runs; playVoices uses it without a check.
    NodeGraph* graph = nullptr;
};

// --- voices ---

TEST_F(GoldenRenderTest, VoicesAudioRateEnvelope)
{
    VoiceSetup s;
    Fnv fnv;
    fnv.h = playVoices(makeVoices(s), s.channels, 40);
    EXPECT_GOLDEN(fnv, 0x7ff178d73bebb318ull);
}

TEST_F(GoldenRenderTest, VoicesControlRateEnvelopeThroughFanout)
{
    // The same performance as the audio-rate test, but with the envelope at control rate and read
    // through a fan-out, so the two hashes pin separate paths.
    VoiceSetup s;
    s.envRate = Node::kControlRate;
    s.envelopeFanout = true;
    Fnv fnv;
    fnv.h = playVoices(makeVoices(s), s.channels, 40);
    EXPECT_GOLDEN(fnv, 0x4de5a0e7131c4310ull);
}

TEST_F(GoldenRenderTest, VoicesControlRateEnvelopeSmallCycles)
{
    // Has to come before makeVoices, which hands ctx to the envelopes it builds. With 64 frames a
    // cycle, 120 cycles give 7680 frames; the notes end after 3840 and have as many again to fade
    // out.
    setupRates(44100.0, 64);
    VoiceSetup s;
    s.envRate = Node::kControlRate;
    s.channels = 1;
    Fnv fnv;
    fnv.h = playVoices(makeVoices(s), s.channels, 120);
    EXPECT_GOLDEN(fnv, 0xe28345779387b18bull);
}

TEST_F(GoldenRenderTest, VoicesAudioRateEnvelopeSmallCycles)
{
    setupRates(48000.0, 128);
    VoiceSetup s;
    // Four voices leave one for each of the notes 60, 64, 67 and 72.
    s.voices = 4;
    Fnv fnv;
    fnv.h = playVoices(makeVoices(s), s.channels, 80);
    EXPECT_GOLDEN(fnv, 0x233d658f2c12e784ull);
}

TEST_F(GoldenRenderTest, SingleVoiceWithoutOwnBuffer)
{
    VoiceSetup s;
    // One voice has to serve the whole performance, so later notes take it over while it sounds.
    s.voices = 1;
    s.ownBuffer = false;
    Fnv fnv;
    fnv.h = playVoices(makeVoices(s), s.channels, 30);
    EXPECT_GOLDEN(fnv, 0xea065373da846991ull);
}

// --- LFO ---

TEST_F(GoldenRenderTest, LfoEveryWaveformAndRate)
{
    ostrel_base::RandomNumber* rng = keep(ostrel_base::RandomNumber::create(mm()));
    // Waveforms and rate variation can draw random numbers, so the generator is seeded before any
    // LFO is made.
    rng->setSeed(1234);
    // This local graph hides the fixture member of the same name, which stays null in this test.
    NodeGraph* graph = makeGraph();
    graph->setRng(rng);
    ctx->setTempo(132.0f);
    Fnv fnv;
    for (uint32_t rate : {Node::kAudioRate, Node::kControlRate}) {
        // Six waveforms, five units and two rates make 60 LFOs, each rendered for six cycles.
        for (uint32_t wave = 0; wave <= 5; ++wave) {
            for (uint32_t unit = 0; unit <= 4; ++unit) {
                LfoNode* lfo = keep(LfoNode::create(mm(), graph, rate));
                // Seeded before the first render. The seed depends on the waveform alone, so LFOs
                // with the same waveform start from the same random state whatever their unit and
                // rate.
                lfo->getRandom()->setSeed(99 + wave);
                lfo->setWaveform(wave);
                lfo->setUnit(unit);
                // Unit 0 runs from 7.5 to 62.5 over the waveforms; the other units run from 0.25
                // to 1.5.
                lfo->setFreqOrPeriod(unit == 0 ? 7.5f + float(wave) * 11.0f : 0.25f * float(wave + 1));
                lfo->setStartPhase(float(wave) * 40.0f);
                if (unit == 1)
                    lfo->setRateVariation(0.05f);
                if (unit == 0 && wave == 2)
                    lfo->setRateVariation(3.0f);
                MediaBufferAudio* b = audioBuffer(1);
                for (uint32_t cycle = 0; cycle < 6; ++cycle) {
                    MediaBuffer* r = lfo->render(ctx, b);
                    fnv.buffer(r, ctx->getNumFrames());
                    // The phase is pinned too, because a small drift can stay hidden in the
                    // samples, for instance along the flat part of a wave.
                    fnv.value(lfo->getPhase());
                }
            }
        }
    }
    EXPECT_GOLDEN(fnv, 0xbe31cdfee57b55f2ull);
}

// --- low-pass ---

TEST_F(GoldenRenderTest, LowpassStereoGlideAndMismatch)
{
    Fnv fnv;
    AudioInputNode* in = keep(AudioInputNode::create(mm(), nullptr, 0));
    MediaBufferAudio* source = signalBuffer(2);
    in->setBuffer(source);
    LpFilterNode* lp = keep(LpFilterNode::create(mm(), nullptr, in, nullptr));
    lp->setResonance(0.9f);
    MediaBufferAudio* out = audioBuffer(2);
    for (uint32_t cycle = 0; cycle < 12; ++cycle) {
        // The input node keeps pointing at this buffer, so refilling it in place is enough to feed
        // the next stretch of signal.
        fillSignal(source, cycle * kBufferFrames);
        if (cycle == 3)
            lp->setCutoff(90.0f);
        if (cycle == 7) {
            lp->setCutoff(30.0f);
            lp->setResonance(0.3f);
        }
        fnv.buffer(lp->render(ctx, out), ctx->getNumFrames());
        // Shows how far the glide has got after each cycle, following the jump up at cycle 3 and
        // the jump down at cycle 7.
        fnv.value(lp->getCurrentCutoff());
    }
    // A mono source into a stereo buffer filters channel 0 only.
    in->setBuffer(signalBuffer(1));
    // With the marker in place, the hash shows what becomes of channel 1, which has no source: it
    // holds 0.375 if the filter leaves it alone.
    fillMarker(out);
    fnv.buffer(lp->render(ctx, out), ctx->getNumFrames());
    // An in-place source (a saw LFO writing into the buffer itself).
    LfoNode* saw = keep(LfoNode::create(mm(), nullptr, Node::kAudioRate));
    saw->setWaveform(LfoNode::kSaw);
    saw->setFreqOrPeriod(80.0f);
    LpFilterNode* lp2 = keep(LpFilterNode::create(mm(), nullptr, saw, nullptr));
    lp2->setCutoff(100.0f);
    lp2->setResonance(1.1f);
    MediaBufferAudio* mono = audioBuffer(1);
    for (uint32_t cycle = 0; cycle < 8; ++cycle)
        fnv.buffer(lp2->render(ctx, mono), ctx->getNumFrames());
    EXPECT_GOLDEN(fnv, 0x66b731fb8044c944ull);
}

// --- envelope ---

TEST_F(GoldenRenderTest, EnvelopeCallsAndGate)
{
    Fnv fnv;
    for (uint32_t rate : {Node::kAudioRate, Node::kControlRate}) {
        MediaBuffer* own = rate == Node::kAudioRate ? static_cast<MediaBuffer*>(audioBuffer(1)) : cvBuffer(64);
        EnvelopeNode* env = keep(EnvelopeNode::create(mm(), nullptr, own, rate));
        env->setEngineContext(ctx);
        env->setAttack(0.003f);
        env->setHold(0.001f);
        env->setDecay(0.02f);
        env->setSustain(0.4f);
        env->setRelease(0.01f);
        // The calls walk through the envelope's life: start, release, restart during or after the
        // release, fast release, start with zero attack, then stop. Cycle 15 has no call and pins
        // what a stopped envelope gives.
        for (uint32_t cycle = 0; cycle < 16; ++cycle) {
            if (cycle == 0)
                env->noteOn();
            if (cycle == 6)
                env->noteOff();
            if (cycle == 9)
                env->noteOn();
            if (cycle == 11)
                env->fastRelease();
            if (cycle == 13) {
                env->setAttack(0.0f);
                env->noteOn();
            }
            if (cycle == 14)
                env->stop();
            // No output buffer is passed, so the envelope answers with a buffer of its own choice
            // and the returned one is hashed.
            fnv.buffer(env->render(ctx, nullptr), ctx->getNumFrames());
            // Hold and sustain can give the same level, so the stage is hashed as well as the
            // samples.
            fnv.word(env->getStage());
        }
        // Gate-driven, from a square gate signal.
        EnvelopeNode* gated = keep(EnvelopeNode::create(mm(), nullptr, own, rate));
        gated->setEngineContext(ctx);
        gated->setAttack(0.001f);
        gated->setDecay(0.0f);
        gated->setRelease(0.002f);
        InputNode* gateIn = keep(InputNode::create(mm(), nullptr));
        MediaBufferAudio* gate = audioBuffer(1);
        // The gate is 1 for samples 0 to 96, -1 for 97 to 193, and so on. An odd run length keeps
        // most edges off multiples of 8, so they fall inside control-rate steps.
        for (uint32_t i = 0; i < kBufferFrames; ++i)
            channel(gate, 0)[i] = (i / 97) % 2 ? -1.0f : 1.0f;
        gateIn->setBuffer(gate);
        gated->setGateNode(gateIn);
        for (uint32_t cycle = 0; cycle < 4; ++cycle)
            fnv.buffer(gated->render(ctx, nullptr), ctx->getNumFrames());
    }
    EXPECT_GOLDEN(fnv, 0xc68ced97bf4580e5ull);
}

// --- crossfade ---

TEST_F(GoldenRenderTest, CrossfadeTwoAndThreeInputs)
{
    Fnv fnv;
    AudioInputNode* dry = keep(AudioInputNode::create(mm(), nullptr, 0));
    MediaBufferAudio* dryBuffer = signalBuffer(2);
    dry->setBuffer(dryBuffer);
    LfoNode* saw = keep(LfoNode::create(mm(), nullptr, Node::kAudioRate));
    saw->setWaveform(LfoNode::kSaw);
    saw->setFreqOrPeriod(31.0f);
    LpFilterNode* wet = keep(LpFilterNode::create(mm(), nullptr, saw, nullptr));
    CrossfadeNode* xf = keep(CrossfadeNode::create(mm(), nullptr, dry, wet));
    xf->setBuffer(audioBuffer(2));
    MediaBufferAudio* out = audioBuffer(2);
    for (uint32_t cycle = 0; cycle < 10; ++cycle) {
        fillSignal(dryBuffer, cycle * 100);
        // The fade covers both ends exactly, 0 at cycle 0 and 1 at cycle 9, where one input should
        // drop out, as well as the mixes between.
        xf->setFade(float(cycle) / 9.0f);
        fillMarker(out);
        fnv.buffer(xf->render(ctx, out), ctx->getNumFrames());
    }
    // A third input (another handed-in buffer, mono) and an odd fade.
    AudioInputNode* extra = keep(AudioInputNode::create(mm(), nullptr, 0));
    // The offset of 77 makes this input differ from the dry signal, so swapping the two would
    // show.
    extra->setBuffer(signalBuffer(1, 77));
    xf->addInput(extra);
    xf->setFade(0.3f);
    for (uint32_t cycle = 0; cycle < 4; ++cycle) {
        fillMarker(out);
        fnv.buffer(xf->render(ctx, out), ctx->getNumFrames());
    }
    // Into a mono out, and without an own buffer (silence).
    MediaBufferAudio* mono = audioBuffer(1);
    fnv.buffer(xf->render(ctx, mono), ctx->getNumFrames());
    CrossfadeNode* bare = keep(CrossfadeNode::create(mm(), nullptr, dry, wet));
    // The marker must be replaced for the result to be silence; without it, an untouched buffer
    // could pass for one that was cleared.
    fillMarker(out);
    fnv.buffer(bare->render(ctx, out), ctx->getNumFrames());
    EXPECT_GOLDEN(fnv, 0xa7bdea7e029156dcull);
}

TEST_F(GoldenRenderTest, CrossfadeSingleChannelPath)
{
    Fnv fnv;
    SineOscNode* a = keep(SineOscNode::create(mm(), nullptr));
    a->setFrequency(330.0f);
    SineOscNode* b = keep(SineOscNode::create(mm(), nullptr));
    b->setFrequency(97.0f);
    RingModNode* ring = keep(RingModNode::create(mm(), nullptr, b));
    ring->setWetDryMix(0.7f);
    CrossfadeNode* xf = keep(CrossfadeNode::create(mm(), nullptr, a, ring));
    xf->setBuffer(audioBuffer(1));
    std::vector<float> out(kBufferFrames);
    for (uint32_t cycle = 0; cycle < 6; ++cycle) {
        // The block grows from 300 to 400 samples, so the phases must advance by the requested
        // count and not by a fixed buffer size. The returned pointer is hashed, as it need not be
        // `out`.
        const float* r = xf->renderSamples(ctx, out.data(), 300 + cycle * 20);
        fnv.samples(r, 300 + cycle * 20);
    }
    EXPECT_GOLDEN(fnv, 0xc61b5a6a2737af33ull);
}

// --- oscillators, ring modulator, follower, delays ---

TEST_F(GoldenRenderTest, SineRingModFollowerDelays)
{
    // One hash runs through every node of this test, and a mismatch does not say which one moved.
    // Comparing fnv.h after each section against a known good build finds the first that differs.
    Fnv fnv;
    std::vector<float> out(kBufferFrames);
    SineOscNode* sine = keep(SineOscNode::create(mm(), nullptr));
    sine->setEngineContext(ctx);
    for (uint32_t cycle = 0; cycle < 4; ++cycle) {
        if (cycle == 2)
            sine->setFrequency(1234.5f);
        fnv.samples(sine->renderSamples(ctx, out.data(), kBufferFrames), kBufferFrames);
    }
    AudioInputNode* in = keep(AudioInputNode::create(mm(), nullptr, 1));
    MediaBufferAudio* source = signalBuffer(2);
    in->setBuffer(source);
    RingModNode* ring = keep(RingModNode::create(mm(), nullptr, in));
    ring->setCarrierFrequency(440.0f);
    ring->setWetDryMix(0.6f);
    ring->setAmount(1.5f);
    // The source is not refilled here, so differences between these four blocks come from the
    // node's own running state.
    for (uint32_t cycle = 0; cycle < 4; ++cycle)
        fnv.samples(ring->renderSamples(ctx, out.data(), kBufferFrames), kBufferFrames);

    EnvFollowerNode* follower = keep(EnvFollowerNode::create(mm(), nullptr, in, 1.0f, 30.0f));
    follower->setEngineContext(ctx);
    for (uint32_t cycle = 0; cycle < 4; ++cycle) {
        fillSignal(source, cycle * kBufferFrames);
        fnv.samples(follower->renderSamples(ctx, out.data(), kBufferFrames), kBufferFrames);
    }
    InputNode* whole = keep(InputNode::create(mm(), nullptr));
    whole->setBuffer(source);
    EnvFollowerNode* wide = keep(EnvFollowerNode::create(mm(), nullptr, Node::kControlRate, whole, 0.5f, 10.0f));
    wide->setEngineContext(ctx);
    MediaBufferAudio* wideOut = audioBuffer(2);
    for (uint32_t cycle = 0; cycle < 4; ++cycle) {
        fillSignal(source, cycle * 64);
        fnv.buffer(wide->render(ctx, wideOut), ctx->getNumFrames());
    }

    SimpleDelayNode* delay = keep(SimpleDelayNode::create(mm(), nullptr, in));
    delay->setEngineContext(ctx);
    delay->setFeedback(0.45f);
    VarDelayNode* varDelay = keep(VarDelayNode::create(mm(), nullptr, in));
    varDelay->setEngineContext(ctx);
    varDelay->setFeedback(0.3f);
    varDelay->setWetDryMix(0.4f);
    // Both delays render in all 90 cycles so that their lines advance, but only 18 blocks of each
    // are hashed: cycles 0, 10 and so on up to 80, then 81 to 89.
    for (uint32_t cycle = 0; cycle < 90; ++cycle) {
        fillSignal(source, cycle * kBufferFrames);
        const float* d = delay->renderSamples(ctx, out.data(), kBufferFrames);
        if (cycle % 10 == 0 || cycle > 80)
            fnv.samples(d, kBufferFrames);
        // Both delays write into the same `out`, so the first result has to be hashed before this
        // call overwrites it.
        const float* v = varDelay->renderSamples(ctx, out.data(), kBufferFrames);
        if (cycle % 10 == 0 || cycle > 80)
            fnv.samples(v, kBufferFrames);
    }
    EXPECT_GOLDEN(fnv, 0x70c91c8ce0416a64ull);
}

// --- rate conversion, constants, fan-out, feedback, boundary nodes ---

TEST_F(GoldenRenderTest, RateConstFanoutFeedbackBoundary)
{
    Fnv fnv;
    std::vector<float> out(kBufferFrames);
    AudioInputNode* in = keep(AudioInputNode::create(mm(), nullptr, 0));
    MediaBufferAudio* source = signalBuffer(2);
    in->setBuffer(source);

    AudioToCvNode* toCv = keep(AudioToCvNode::create(mm(), nullptr, in));
    toCv->setEngineContext(ctx);
    // The same converter is read in three ways, through a raw pointer, into an audio buffer and
    // into a control buffer, and its state carries over from one to the next.
    fnv.samples(toCv->renderSamples(ctx, out.data(), 64), 64);
    MediaBufferAudio* cvOut = audioBuffer(2, 64);
    fnv.buffer(toCv->render(ctx, cvOut), 64);
    MediaBuffer* cvPlain = cvBuffer(64);
    fnv.buffer(toCv->render(ctx, cvPlain), 64);

    ConstNode* k = keep(ConstNode::create(mm(), nullptr, Node::kControlRate));
    k->setValue(0.75f);
    CvToAudioNode* toAudio = keep(CvToAudioNode::create(mm(), nullptr, toCv, audioBuffer(1)));
    fnv.buffer(toAudio->render(ctx, nullptr), kBufferFrames);
    fnv.buffer(k->render(ctx, cvPlain), 64);
    MediaBufferAudio* kAudio = audioBuffer(2);
    fillMarker(kAudio);
    ConstNode* ka = keep(ConstNode::create(mm(), nullptr, Node::kAudioRate));
    ka->setValue(-0.5f);
    fnv.buffer(ka->render(ctx, kAudio), kBufferFrames);

    FloatNode* f = keep(FloatNode::create(mm(), nullptr, 0.125f));
    fnv.samples(f->fill(ctx, out.data(), 100), 100);

    NodeGraph* graph = makeGraph();
    LfoNode* tri = LfoNode::create(mm(), graph, Node::kAudioRate);
    tri->setWaveform(LfoNode::kTriangle);
    tri->setFreqOrPeriod(40.0f);
    FanoutNode* fan = FanoutNode::create(mm(), graph, Node::kAudioRate, 1, tri);
    LpFilterNode* lpA = LpFilterNode::create(mm(), graph, fan, nullptr);
    lpA->setCutoff(50.0f);
    graph->setEngineContext(ctx);
    MediaBufferAudio* scratch = audioBuffer(1);
    for (uint32_t cycle = 0; cycle < 3; ++cycle) {
        graph->beginCycle(ctx);
        // The fan-out is read twice within one cycle, and the filter then reads it a third time,
        // which pins what later readers get.
        fnv.buffer(fan->render(ctx, nullptr), kBufferFrames);
        fnv.buffer(fan->render(ctx, nullptr), kBufferFrames);
        fnv.buffer(lpA->render(ctx, scratch), kBufferFrames);
        fnv.value(fan->getValue());
    }

    // A loop: the feedback-in node feeds a filter whose output the out node keeps.
    FeedbackInNode* fbIn = keep(FeedbackInNode::create(mm(), nullptr));
    LpFilterNode* loopFilter = keep(LpFilterNode::create(mm(), nullptr, fbIn, nullptr));
    FeedbackOutNode* fbOut = keep(FeedbackOutNode::create(mm(), nullptr, loopFilter, audioBuffer(1), audioBuffer(1)));
    MediaBufferAudio* fbScratch = audioBuffer(1);
    fillSignal(fbScratch, 5);
    // Rendered before it has an out node, to pin what an open loop gives. The scratch buffer holds
    // signal beforehand, so leftovers are visible.
    fnv.buffer(fbIn->render(ctx, fbScratch), kBufferFrames);
    // The link is closed last because the nodes depend on each other in a ring: the out node needs
    // the filter, and the filter needs fbIn.
    fbIn->setOutNode(fbOut);
    for (uint32_t cycle = 0; cycle < 3; ++cycle) {
        // The kept buffer is overwritten with a known signal before each pass, so the loop has
        // something to carry from its first cycle.
        fillSignal(static_cast<MediaBufferAudio*>(fbOut->getKeptBuffer()), cycle);
        fnv.buffer(fbOut->render(ctx, nullptr), kBufferFrames);
        fnv.buffer(fbIn->render(ctx, fbScratch), kBufferFrames);
    }

    CcGenNode* cc = keep(CcGenNode::create(mm(), nullptr, in));
    // `out` still holds samples from earlier nodes; a constant makes the starting content plain.
    std::fill(out.begin(), out.end(), 0.5f);
    fnv.samples(cc->generate(ctx, out.data(), 64), 64);

    // Boundary nodes in a graph: copy, pass-through, audio and control outputs.
    NodeGraph* g2 = makeGraph();
    AudioInputNode* gin = AudioInputNode::create(mm(), g2, 1);
    AudioInputNode* pass = AudioInputNode::create(mm(), g2, 0);
    pass->setPassThrough(1);
    RingModNode* ring = RingModNode::create(mm(), g2, gin);
    // The ids are saved because the buffers are bound by id again in each cycle.
    const uint32_t outId = g2->creatOutputNode(ring, MediaBuffer::kMediaAudio, 1, 4, kBufferFrames)->getId();
    const uint32_t passId = g2->creatOutputNode(pass, MediaBuffer::kMediaAudio, 0, 4, kBufferFrames)->getId();
    SineOscNode* cvSine = SineOscNode::create(mm(), g2);
    OutputNode* cvNode = g2->creatOutputNode(cvSine, MediaBuffer::kMediaCv, 4, 64);
    g2->setEngineContext(ctx);
    MediaBufferAudio* gOut = audioBuffer(2);
    for (uint32_t cycle = 0; cycle < 3; ++cycle) {
        fillSignal(source, cycle * 3);
        fillMarker(gOut);
        g2->beginCycle(ctx);
        g2->setBufferForInputNode(gin->getId(), source);
        g2->setBufferForInputNode(pass->getId(), source);
        // Both audio outputs are given the same buffer, so the hash also pins how they share it.
        g2->setBufferForOutputNode(outId, gOut);
        g2->setBufferForOutputNode(passId, gOut);
        g2->render(ctx);
        fnv.buffer(gOut, kBufferFrames);
        // No buffer is bound for the control output, so its result is read from the node's own
        // buffer.
        fnv.buffer(cvNode->getBuffer(), 64);
        fnv.samples(pass->renderSamples(ctx, out.data(), kBufferFrames), kBufferFrames);
    }
    EXPECT_GOLDEN(fnv, 0x20bcccdb31afc3daull);
}

TEST_F(GoldenRenderTest, PortMeterLevels)
{
    Fnv fnv;
    PortMeterGraph* meter = PortMeterGraph::create(mm(), ctx);
    // An ASSERT rather than an EXPECT, because the lines below use the pointer and must not run if
    // it is null.
    ASSERT_NE(meter, nullptr);
    MediaBufferAudio* source = signalBuffer(2);
    for (uint32_t cycle = 0; cycle < 5; ++cycle) {
        fillSignal(source, cycle * 1000);
        meter->beginCycle(ctx);
        meter->render(ctx, source);
        fnv.value(meter->getOutputLevel(0));
        fnv.value(meter->getOutputLevel(1));
    }
    held.push_back(meter); // created retained: the fixture's release ends it
    EXPECT_GOLDEN(fnv, 0xfca3e675713b9195ull);
}

// --- the reworked render paths take nothing from the heap and no lock ---

TEST_F(GoldenRenderTest, RenderPathsAllocateAndLockNothing)
{
    VoiceSetup setup;
    PolyNode* poly = makeVoices(setup);
    MediaBufferAudio* out = audioBuffer(2);
    AudioInputNode* dry = keep(AudioInputNode::create(mm(), nullptr, 0));
    dry->setBuffer(signalBuffer(2));
    AudioInputNode* wetIn = keep(AudioInputNode::create(mm(), nullptr, 0));
    wetIn->setBuffer(signalBuffer(2, 99));
    LpFilterNode* wet = keep(LpFilterNode::create(mm(), nullptr, wetIn, nullptr));
    CrossfadeNode* xf = keep(CrossfadeNode::create(mm(), nullptr, dry, wet));
    xf->setBuffer(audioBuffer(2));
    LfoNode* lfo = keep(LfoNode::create(mm(), nullptr, Node::kAudioRate));
    lfo->setWaveform(LfoNode::kSampleHold);
    MediaBufferAudio* lfoOut = audioBuffer(1);
    // Notes are events from the pools: made before counting.
    poly->handleNoteEvent(noteOn(60), 0);
    poly->handleNoteEvent(noteOn(64), 2);
    // Kept: the drain below would otherwise free it before cycle 6 uses it.
    MidiEvent* off = keep(noteOff(60));
    // Drained before the counter exists, so the release of events left from the set-up is not
    // counted.
    engine.drain();

    ostrel_test::AllocCounter counter;
    for (uint32_t cycle = 0; cycle < 12; ++cycle) {
        // The note-off is handled inside the counted stretch, so starting a release is held to the
        // same rule as rendering.
        if (cycle == 6)
            poly->handleNoteEvent(off, 0);
        graph->beginCycle(ctx);
        poly->render(ctx, out);
        // The fade reaches 1.0 at cycle 10 and about 1.1 at cycle 11, so a value past the end is
        // covered too.
        xf->setFade(0.1f * float(cycle));
        xf->render(ctx, out);
        lfo->render(ctx, lfoOut);
    }
    // The counts are taken before any check runs, since the test framework may allocate when it
    // builds its messages.
    const ostrel_test::AllocCounts made = counter.counts();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(made.total(), 0u) << made.describe();
    }
    // Note 64 is not released, so a voice should still sound. This shows that the counted loop
    // rendered live voices and not an idle poly.
    EXPECT_GT(poly->getNumActiveVoices(), 0u);
}

} // namespace
