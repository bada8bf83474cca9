// The audio input and output modules one cycle at a time: a bit-exact copy at unity once the
// gain has settled, the fader curve (whole positions on the output module), the mute fade,
// silence whenever a module does not fill a channel, Bypass only at exactly 1, and the meter
// into "Audio Levels".

#include "module/audio/AudioRoutingFixture.h"

#include "model/framework/LevelHelpers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/audio/AudioIo.h"
#include "support/AllocCounter.h"

#include <cstring>
#include <functional>
#include <limits>

namespace ostrel_audio_routing_test {
namespace {

using ostrel_module::AudioIn;
using ostrel_module::AudioIoModule;
using ostrel_module::AudioOut;

class AudioIoTest : public AudioRoutingTest {
protected:
    void SetUp() override
    {
        AudioRoutingTest::SetUp();
        src = audioSource(10, 2);
        sink = audioSink(10);
        in = placed(make<AudioIn>());
        out = placed(make<AudioOut>());
        link(in->getPortById(AudioIoModule::kAudioInPort), src);
        link(in->getPortById(AudioIoModule::kAudioOutPort), out->getPortById(AudioIoModule::kAudioInPort));
        link(out->getPortById(AudioIoModule::kAudioOutPort), sink);
        logs.take();
    }
    // `cycles` cycles of a 1 kHz sine at `amp` (left) and half of it (right) through both.
    void play(uint32_t cycles, float amp = 0.5f)
    {
        for (uint32_t k = 0; k < cycles; ++k) {
            sine(src, 0, 1000.0, amp, at);
            sine(src, 1, 1000.0, amp * 0.5f, at);
            at += kProcFrames;
            cycle({in, out});
            drain();
        }
    }
    Port* outPort() { return out->getPortById(AudioIoModule::kAudioOutPort); }

    Port* src = nullptr;
    Port* sink = nullptr;
    AudioIn* in = nullptr;
    AudioOut* out = nullptr;
    uint64_t at = 0;
};

TEST_F(AudioIoTest, DefinitionsKeepTheirStoredOrderAndHideTheOutsidePort)
{
    for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(in),
                                            static_cast<ostrel_model::StandardModule*>(out)}) {
        ostrel_model::ModuleMeta* meta = m->getModuleMeta();
        EXPECT_EQ(AudioIoModule::kOffSrcPort, meta->getParamMetaById(AudioIoModule::kAudioInPort)->getOffset());
        EXPECT_EQ(AudioIoModule::kOffDestPort, meta->getParamMetaById(AudioIoModule::kAudioOutPort)->getOffset());
        EXPECT_EQ(AudioIoModule::kOffMute, meta->getParamMetaById(AudioIoModule::kMuteParam)->getOffset());
        EXPECT_EQ(AudioIoModule::kOffVolume, meta->getParamMetaById(AudioIoModule::kVolumeParam)->getOffset());
        EXPECT_EQ(AudioIoModule::kOffLevels, meta->getParamMetaById(AudioIoModule::kLevelsParam)->getOffset());
    }
    EXPECT_EQ(0xC0C0u, in->getModuleMeta()->getParamMetaById(AudioIoModule::kAudioInPort)->getFlags());
    EXPECT_EQ(0xC0C0u, out->getModuleMeta()->getParamMetaById(AudioIoModule::kAudioOutPort)->getFlags());
    EXPECT_EQ(0x800Cu, out->getModuleMeta()->getParamMetaById(AudioIoModule::kVolumeParam)->getFlags());
}

TEST_F(AudioIoTest, UnityIsABitExactCopyOnceSettledAndTheFaderCurveHoldsElsewhere)
{
    play(1);
    // The first cycle fades in from silence.
    EXPECT_LT(std::fabs(chan(outPort(), 0)[0]), 1e-3f);
    play(2);
    EXPECT_EQ(0, std::memcmp(chan(src, 0), chan(outPort(), 0), kProcFrames * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(chan(src, 1), chan(outPort(), 1), kProcFrames * sizeof(float)));
    EXPECT_EQ(1.0f, in->getCurrentGain());
    EXPECT_EQ(1.0f, out->getCurrentGain());

    // The fader position of -6 dB: 81.05 on the output module plays as 81 (-6.02 dB).
    out->setFloatParam(AudioIoModule::kVolumeParam, 81.0526f);
    play(3);
    double ratio = 0.0;
    for (uint32_t i = 0; i < kProcFrames; ++i)
        if (std::fabs(chan(src, 0)[i]) > 0.1f)
            ratio = std::max(ratio, double(chan(outPort(), 0)[i] / chan(src, 0)[i]));
    EXPECT_NEAR(-6.0, 20.0 * std::log10(ratio), 0.1);
    EXPECT_FLOAT_EQ(ostrel_model::dbToGain(ostrel_model::faderPosToDb(81.0f)), out->getTargetGain());

    // 99.7: the output module's 99, the input module's 99.7.
    out->setFloatParam(AudioIoModule::kVolumeParam, 99.7f);
    in->setFloatParam(AudioIoModule::kVolumeParam, 99.7f);
    EXPECT_FLOAT_EQ(ostrel_model::dbToGain(ostrel_model::faderPosToDb(99.0f)), out->getTargetGain());
    EXPECT_FLOAT_EQ(ostrel_model::dbToGain(ostrel_model::faderPosToDb(99.7f)), in->getTargetGain());
    EXPECT_NE(out->getTargetGain(), in->getTargetGain());

    // A damaged volume plays as position 0 (-200 dB), never NaN.
    out->setFloatParam(AudioIoModule::kVolumeParam, std::numeric_limits<float>::quiet_NaN());
    play(3);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        ASSERT_LT(std::fabs(chan(outPort(), 0)[i]), 1e-9f) << i;
}

TEST_F(AudioIoTest, MuteFadesOverAFewHundredFramesWithoutAStep)
{
    // A steady 0.5 on both channels shows the gain itself.
    auto steady = [&](uint32_t cycles) {
        for (uint32_t k = 0; k < cycles; ++k) {
            fill(src, 0, 0.5f);
            fill(src, 1, 0.5f);
            cycle({in, out});
            drain();
        }
    };
    steady(3);
    out->setIntParam(AudioIoModule::kMuteParam, 1);
    steady(1);
    const float* o = chan(outPort(), 0);
    float previous = 0.5f;
    for (uint32_t i = 0; i < kProcFrames; ++i) {
        EXPECT_LE(o[i], previous) << i;
        EXPECT_LE(previous - o[i], 0.051f) << "a step at " << i;
        previous = o[i];
    }
    EXPECT_GT(o[20], 0.01f) << "not cut";
    EXPECT_LT(o[300], 1e-6f) << "gone within a few hundred frames";
    steady(1);
    EXPECT_EQ(0.0f, chan(outPort(), 1)[kProcFrames - 1]);
    // Unmuting fades back in the same way.
    out->setIntParam(AudioIoModule::kMuteParam, 0);
    steady(1);
    EXPECT_LT(chan(outPort(), 0)[0], 0.051f);
    steady(1);
    EXPECT_EQ(0.5f, chan(outPort(), 0)[0]) << "settled on the target itself";
}

TEST_F(AudioIoTest, WhatAModuleDoesNotFillIsSilenceNeverTheLastBuffer)
{
    play(3);
    auto silent = [&](Port* p, uint32_t c) {
        for (uint32_t i = 0; i < kProcFrames; ++i)
            if (chan(p, c)[i] != 0.0f)
                return false;
        return true;
    };
    // Bypass acts only at exactly 1.
    out->setIntParam(ostrel_model::StandardModule::kBypassParamId, 2);
    play(1);
    EXPECT_FALSE(silent(outPort(), 0));
    out->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    play(1);
    EXPECT_TRUE(silent(outPort(), 0));
    EXPECT_TRUE(silent(outPort(), 1));
    out->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    in->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    play(1);
    EXPECT_TRUE(silent(in->getPortById(AudioIoModule::kAudioOutPort), 0));
    EXPECT_TRUE(silent(outPort(), 1));
    in->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    play(3);
    EXPECT_FALSE(silent(outPort(), 0));

    // The output module without an input, the input module without a reader.
    unlink(in->getPortById(AudioIoModule::kAudioOutPort), out->getPortById(AudioIoModule::kAudioInPort));
    play(1);
    EXPECT_TRUE(silent(outPort(), 0));
    EXPECT_TRUE(silent(outPort(), 1));
    EXPECT_TRUE(silent(in->getPortById(AudioIoModule::kAudioOutPort), 0));

    // A mono source fills one channel; the other is silence even when it held samples.
    Port* mono = audioSource(11, 1);
    link(out->getPortById(AudioIoModule::kAudioInPort), mono);
    for (uint32_t k = 0; k < 3; ++k) {
        fill(mono, 0, 0.25f);
        fill(outPort(), 1, 0.75f);
        cycle({out});
        drain();
    }
    EXPECT_FLOAT_EQ(0.25f, chan(outPort(), 0)[kProcFrames - 1]);
    EXPECT_TRUE(silent(outPort(), 1));

    // A source shorter than the cycle, at unity: its frames copied, the rest silence.
    ASSERT_EQ(1.0f, out->getCurrentGain());
    const uint32_t held = kProcFrames / 2 + 3;
    MediaBufferAudio::cast(mono->getMediaBuffer())->setChannelFrames(held);
    fill(outPort(), 0, 0.75f);
    cycle({out});
    drain();
    EXPECT_EQ(0.25f, chan(outPort(), 0)[held - 1]);
    for (uint32_t i = held; i < kProcFrames; ++i)
        ASSERT_EQ(0.0f, chan(outPort(), 0)[i]) << i;
    EXPECT_TRUE(silent(outPort(), 1));
}

// Each kind of change between two cycles settled at unity acts on the very next cycle: the
// settled copy keeps nothing from the cycles before but the gains, so a new volume, mute,
// bypass, connection, source shape, cycle length or source buffer is never answered with the
// copy of before. Each case on a fresh output module fed straight from a stereo source whose
// samples differ every cycle.
TEST_F(AudioIoTest, EachChangeBetweenSettledUnityCyclesActsOnTheNextCycle)
{
    using Check = std::function<void(AudioOut*, Port*)>;
    struct Case {
        const char* what;
        // Makes the change; may hand back another source to fill from then on.
        std::function<Port*(AudioOut*, Port*)> change;
        Check check;
    };
    int32_t nextIndex = 40;
    uint64_t phase = 0;
    auto feed = [&](Port* p) {
        const uint32_t channels = MediaBufferAudio::cast(p->getMediaBuffer())->getNumChannels();
        for (uint32_t c = 0; c < channels; ++c)
            sine(p, c, 700.0 + 300.0 * c, 0.5f, phase);
        phase += kProcFrames;
    };
    auto outOf = [](AudioOut* m) { return m->getPortById(AudioIoModule::kAudioOutPort); };
    auto inOf = [](AudioOut* m) { return m->getPortById(AudioIoModule::kAudioInPort); };
    auto copied = [&](AudioOut* m, Port* from, uint32_t c, uint32_t frames) {
        return std::memcmp(chan(from, c), chan(outOf(m), c), frames * sizeof(float)) == 0;
    };
    auto constant = [&](AudioOut* m, uint32_t c, uint32_t from, uint32_t to, float value) {
        for (uint32_t i = from; i < to; ++i)
            if (chan(outOf(m), c)[i] != value)
                return false;
        return true;
    };
    // The ramp from unity toward the module's target, frame by frame, on both channels.
    const Check ramps = [&](AudioOut* m, Port* from) {
        const float t = m->getTargetGain();
        for (uint32_t c = 0; c < 2; ++c) {
            float g = 1.0f;
            for (uint32_t i = 0; i < kProcFrames; ++i) {
                g = g * AudioIoModule::kRampKeep + AudioIoModule::kRampTake * t;
                ASSERT_FLOAT_EQ(chan(from, c)[i] * g, chan(outOf(m), c)[i]) << c << " " << i;
            }
        }
        EXPECT_FALSE(copied(m, from, 0, kProcFrames));
    };
    const Check silent = [&](AudioOut* m, Port*) {
        EXPECT_TRUE(constant(m, 0, 0, kProcFrames, 0.0f));
        EXPECT_TRUE(constant(m, 1, 0, kProcFrames, 0.0f));
    };
    const Check copiesBoth = [&](AudioOut* m, Port* from) {
        EXPECT_TRUE(copied(m, from, 0, kProcFrames));
        EXPECT_TRUE(copied(m, from, 1, kProcFrames));
    };
    auto relink = [&](AudioOut* m, Port* from, Port* to) {
        unlink(inOf(m), from);
        link(inOf(m), to);
        return to;
    };
    const Case cases[] = {
        {"volume 90", [](AudioOut* m, Port* s) { m->setFloatParam(AudioIoModule::kVolumeParam, 90.0f); return s; },
         ramps},
        {"mute", [](AudioOut* m, Port* s) { m->setIntParam(AudioIoModule::kMuteParam, 1); return s; }, ramps},
        {"bypass",
         [](AudioOut* m, Port* s) {
             m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
             return s;
         },
         silent},
        {"connection dropped", [&](AudioOut* m, Port* s) { unlink(inOf(m), s); return s; }, silent},
        {"another source", [&](AudioOut* m, Port* s) { return relink(m, s, audioSource(nextIndex++, 2)); }, copiesBoth},
        {"a mono source",
         [&](AudioOut* m, Port* s) {
             fill(outOf(m), 1, 0.75f);
             return relink(m, s, audioSource(nextIndex++, 1));
         },
         [&](AudioOut* m, Port* from) {
             EXPECT_TRUE(copied(m, from, 0, kProcFrames));
             EXPECT_TRUE(constant(m, 1, 0, kProcFrames, 0.0f));
         }},
        {"a shorter cycle",
         [&](AudioOut* m, Port* s) {
             ctx->setCycleFrames(kProcFrames / 2);
             fill(outOf(m), 0, 0.75f);
             fill(outOf(m), 1, 0.75f);
             return s;
         },
         [&](AudioOut* m, Port* from) {
             for (uint32_t c = 0; c < 2; ++c) {
                 EXPECT_TRUE(copied(m, from, c, kProcFrames / 2));
                 EXPECT_TRUE(constant(m, c, kProcFrames / 2, kProcFrames, 0.75f)) << "beyond the cycle";
             }
             ctx->setCycleFrames(kProcFrames);
         }},
        {"the source cut short",
         [&](AudioOut* m, Port* s) {
             MediaBufferAudio::cast(s->getMediaBuffer())->setChannelFrames(100);
             fill(outOf(m), 0, 0.75f);
             return s;
         },
         [&](AudioOut* m, Port* from) {
             EXPECT_TRUE(copied(m, from, 0, 100));
             EXPECT_TRUE(constant(m, 0, 100, kProcFrames, 0.0f)) << "what the source lacks is silence";
         }},
        {"the source's buffer made anew",
         [&](AudioOut*, Port* s) {
             s->reinitializeBuffers(ctx);
             return s;
         },
         copiesBoth},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AudioOut* m = placed(make<AudioOut>());
        Port* source = audioSource(nextIndex++, 2);
        link(inOf(m), source);
        for (uint32_t n = 0; n < 3; ++n) {
            feed(source);
            cycle({m});
            drain();
        }
        ASSERT_EQ(1.0f, m->getCurrentGain());
        copiesBoth(m, source);
        source = k.change(m, source);
        feed(source);
        cycle({m});
        drain();
        k.check(m, source);
    }
}

// The input module's own case: its output's reader gone, it stops filling at once.
TEST_F(AudioIoTest, TheInputModuleSettledAtUnityFallsSilentWhenItsReaderGoes)
{
    play(3);
    Port* inOut = in->getPortById(AudioIoModule::kAudioOutPort);
    ASSERT_EQ(0, std::memcmp(chan(src, 0), chan(inOut, 0), kProcFrames * sizeof(float)));
    unlink(inOut, out->getPortById(AudioIoModule::kAudioInPort));
    play(1);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kProcFrames; ++i)
            ASSERT_EQ(0.0f, chan(inOut, c)[i]) << c << " " << i;
    link(inOut, out->getPortById(AudioIoModule::kAudioInPort));
    play(2);
    EXPECT_EQ(0, std::memcmp(chan(src, 1), chan(outPort(), 1), kProcFrames * sizeof(float)));
}

TEST_F(AudioIoTest, LevelsAreWrittenWhenTheyMoveAndNeverBelowMinus100dB)
{
    // Silence from the start: nothing is written, the default stays.
    fill(src, 0, 0.0f);
    fill(src, 1, 0.0f);
    for (uint32_t k = 0; k < 4; ++k)
        cycle({in, out});
    EXPECT_FLOAT_EQ(-90.0f, out->getIndexedFloatParam(AudioIoModule::kLevelsParam, 0));
    EXPECT_FLOAT_EQ(-90.0f, out->getIndexedFloatParam(AudioIoModule::kLevelsParam, 1));

    // Steady levels, the right channel half the left.
    auto steady = [&](uint32_t cycles) {
        for (uint32_t k = 0; k < cycles; ++k) {
            fill(src, 0, 0.5f);
            fill(src, 1, 0.25f);
            cycle({in, out});
            drain();
        }
    };
    steady(40);
    const float left = out->getIndexedFloatParam(AudioIoModule::kLevelsParam, 0);
    const float right = out->getIndexedFloatParam(AudioIoModule::kLevelsParam, 1);
    EXPECT_NEAR(-6.02, double(left), 0.05);
    EXPECT_NEAR(-12.04, double(right), 0.05);
    // A steady level is not written again: a value put there stays.
    out->setIndexedFloatParam(AudioIoModule::kLevelsParam, 0, 1.5f);
    steady(3);
    EXPECT_FLOAT_EQ(1.5f, out->getIndexedFloatParam(AudioIoModule::kLevelsParam, 0));
}

TEST_F(AudioIoTest, GainsFollowTheParametersOnlyInAStack)
{
    AudioOut* loose = make<AudioOut>();
    const float before = loose->getTargetGain();
    loose->setIntParam(AudioIoModule::kMuteParam, 1);
    EXPECT_EQ(before, loose->getTargetGain());
    out->setIntParam(AudioIoModule::kMuteParam, 1);
    EXPECT_EQ(0.0f, out->getTargetGain());
}

TEST_F(AudioIoTest, SteadyCyclesTakeNothingFromTheGeneralHeap)
{
    // Settled at unity (the copy), then moving and settled elsewhere (the ramp and the scale).
    play(3);
    ostrel_test::AllocCounter counter;
    for (uint32_t k = 0; k < 10; ++k)
        cycle({in, out});
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    out->setFloatParam(AudioIoModule::kVolumeParam, 90.0f);
    counter.restart();
    for (uint32_t k = 0; k < 20; ++k)
        cycle({in, out});
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

TEST_F(AudioIoTest, BothTypesTravelThroughBothStreamFormsAndALaterLongerSegmentIsSkipped)
{
    in->setFloatParam(AudioIoModule::kVolumeParam, 77.5f);
    out->setIntParam(AudioIoModule::kMuteParam, 1);
    struct Row {
        ostrel_model::StandardModule* m;
        uint32_t code;
        const char* printed;
    };
    for (const Row& r : {Row{in, AudioIn::kTypeCode, "AudioIn[]"}, Row{out, AudioOut::kTypeCode, "AudioOut[]"}}) {
        SCOPED_TRACE(r.printed);
        EXPECT_EQ(r.m->StandardModule::streamSize() + 8u, r.m->streamSize()) << "an empty segment of its own";
        auto check = [&](ostrel_base::Object* read, bool fromStream) {
            auto* back = dynamic_cast<ostrel_model::StandardModule*>(read);
            ASSERT_NE(nullptr, back);
            if (fromStream)
                back->fileWasLoaded(mm());
            EXPECT_EQ(r.code, back->getTypeCode());
            EXPECT_EQ(r.m->getModuleMeta(), back->getModuleMeta());
            EXPECT_EQ(r.m->getFloatParam(AudioIoModule::kVolumeParam), back->getFloatParam(AudioIoModule::kVolumeParam));
            EXPECT_EQ(r.m->getIntParam(AudioIoModule::kMuteParam), back->getIntParam(AudioIoModule::kMuteParam));
            back->release();
        };
        ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), r.m);
        check(ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), bytes)), true);
        const std::string path = dir.path() + "/" + r.printed + ".txt";
        ostrel_test::writeTextFile(mm(), path, r.m);
        ostrel_base::TextFileObjectInputStream* text = ostrel_test::textFileReader(mm(), path);
        check(ostrel_test::retained(ostrel_test::readTextRoot(text, r.code)), true);
        text->close();
        check(ostrel_test::retained(r.m->clone()), false);
        // A later writer's own segment with eight more bytes reads as this one.
        const uint32_t size = r.m->streamSize();
        const size_t record = bytes.size() - size;
        bytes.insert(bytes.end(), 8, 0x5A);
        ostrel_test::storeU32(bytes, record + 4, size + 8);
        ostrel_test::storeU32(bytes, bytes.size() - 16 + 4, 16);
        check(ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), bytes)), true);
        logs.take();
        r.m->print();
        EXPECT_NE(std::string::npos, logs.take().find(r.printed));
    }
}

} // namespace
} // namespace ostrel_audio_routing_test
