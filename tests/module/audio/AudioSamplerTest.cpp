// The audio sampler: its loop linking, "Play/Stop" sounding a 48 kHz file at its own pitch, a
// failed read keeping the sample, the waveform picture and the stream form.

#include "module/audio/EffectFixture.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "module/audio/AudioSampler.h"

#include <vector>

using ostrel_module::AudioSampler;

namespace {

using namespace ostrel_effect_test;

class AudioSamplerTest : public EffectTest {
protected:
    AudioSampler* sampler() { return makeUnlisted<AudioSampler>(); }
    MediaBufferAudio* load(AudioSampler* m, const std::string& path)
    {
        float rate = 0.0f;
        MediaBufferAudio* b = readBuffer(path, &rate);
        deliver(m, reply(m, {path}, b, rate));
        return b;
    }
};

TEST_F(AudioSamplerTest, LoopStartDragsTheLoopEndAlongUpTo100)
{
    AudioSampler* m = sampler();
    m->setFloatParam(429, 10.0f);
    m->setFloatParam(430, 90.0f);
    m->setFloatParam(429, 30.0f);
    EXPECT_EQ(100.0f, m->getFloatParam(430));
    m->setFloatParam(430, 50.0f);
    m->setFloatParam(429, 20.0f);
    EXPECT_EQ(40.0f, m->getFloatParam(430));
    // A sample start past the loop start pushes it; a loop end before it pulls it back alone.
    m->setFloatParam(428, 25.0f);
    EXPECT_EQ(25.0f, m->getFloatParam(429));
    m->setFloatParam(430, 10.0f);
    EXPECT_EQ(10.0f, m->getFloatParam(429));
    EXPECT_EQ(10.0f, m->getFloatParam(430));
    EXPECT_EQ(10.0f, m->getFloatParam(428));
}

TEST_F(AudioSamplerTest, PlayStopSoundsA48kFileAtItsOwnPitchWhateverTheBaseNote)
{
    AudioSampler* m = sampler();
    m->reapplyCurrPreset();
    const std::string path = sox("s48.wav", "-n -r 48000 -c 1 -e floating-point -b 32 %OUT% synth 1 sine 440");
    MediaBufferAudio* b = load(m, path);
    EXPECT_EQ(b, m->getSample());
    EXPECT_EQ(48000.0f, m->getSampleRate());
    m->setFloatParam(AudioSampler::kBaseNote, 72.0f);
    m->setIntParam(AudioSampler::kPlayStop, 1);
    std::vector<float> out;
    renderInto(m, 193, 20, &out);
    EXPECT_GT(rms(out, 2048), 0.1);
    EXPECT_NEAR(440.0, frequency(out, 2048), 2.0);
}

TEST_F(AudioSamplerTest, AFailedReadKeepsTheSampleAndPathItHas)
{
    AudioSampler* m = sampler();
    const std::string good = sine("good.wav", 440.0, 0.1);
    MediaBufferAudio* b = load(m, good);
    ASSERT_EQ(b, m->getSample());
    const std::string silent = sox("empty.wav", "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% trim 0 0");
    deliver(m, reply(m, {silent}, nullptr, 44100.0f));
    deliver(m, reply(m, {silent}, MediaBufferAudio::create(mm(), 2, 4, 0, 1), 44100.0f));
    EXPECT_EQ(b, m->getSample());
    ASSERT_NE(nullptr, m->getSamplePath());
    EXPECT_EQ(good, m->getSamplePath()->getChars());
}

TEST_F(AudioSamplerTest, WaveformPictureOfAShortSampleIsZeros)
{
    AudioSampler* m = sampler();
    EXPECT_EQ(nullptr, m->getProperty(AudioSampler::kPropWaveform, nullptr));
    MediaBufferAudio* shortOne = MediaBufferAudio::create(mm(), 2, 4, 10, 1);
    std::fill(shortOne->getAudioBufferList()->channelData(0), shortOne->getAudioBufferList()->channelData(0) + 10, 0.5f);
    deliver(m, reply(m, {"short.wav"}, shortOne, 44100.0f));
    auto* points = dynamic_cast<ostrel_base::ParamValueArray*>(m->getProperty(AudioSampler::kPropWaveform, nullptr));
    ASSERT_NE(nullptr, points);
    ASSERT_EQ(1200u, points->getCount());
    for (uint32_t i = 0; i < points->getCount(); ++i)
        ASSERT_EQ(0.0f, points->getValue(i).asFloat()) << i;
    auto* five = dynamic_cast<ostrel_base::ParamValueArray*>(
        m->getProperty(AudioSampler::kPropWaveform, ostrel_base::Integer::create(mm(), 5)));
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(0.0f, five->getValue(0).asFloat());
    EXPECT_EQ(0.5f, five->getValue(1).asFloat());
}

TEST_F(AudioSamplerTest, StreamKeepsThePathAndParameters)
{
    AudioSampler* m = sampler();
    load(m, sine("kept.wav", 220.0, 0.1));
    m->setFloatParam(437, 80.0f);
    AudioSampler* back = roundTrip(m);
    ASSERT_NE(nullptr, back);
    ASSERT_NE(nullptr, back->getSamplePath());
    EXPECT_STREQ(m->getSamplePath()->getChars(), back->getSamplePath()->getChars());
    EXPECT_EQ(80.0f, back->getFloatParam(437));
    back->release();
}

} // namespace
