// The audio sampler: its loop linking, "Play/Stop" sounding a 48 kHz file at its own pitch, a
// failed read keeping the sample, the waveform picture and the stream form.

#include "module/audio/EffectFixture.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/TextObjectInputStream.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioRecorder.h"
#include "module/audio/AudioSampler.h"
#include "support/TestEnv.h"

#include <regex>
#include <string>
#include <vector>

using ostrel_module::AudioSampler;

namespace {

using namespace ostrel_effect_test;

// Fixture for samplers that get their sound as a finished reply instead of through a file request
// of their own: each test builds the reply, good or failed, and delivers it itself.
class AudioSamplerTest : public EffectTest {
protected:
    AudioSampler* sampler() { return makeUnlisted<AudioSampler>(); }
    // Reads the file here, then hands buffer, path and rate to the sampler in one reply. The
    // returned pointer is the very buffer delivered, so a test can compare it with getSample() to
    // see which sample the sampler holds.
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
    // In this test 428 is the sample start, 429 the loop start and 430 the loop end.
    AudioSampler* m = sampler();
    m->setFloatParam(429, 10.0f);
    m->setFloatParam(430, 90.0f);
    // The start moves by +20, which would take the end from 90 to 110; it stops at 100.
    m->setFloatParam(429, 30.0f);
    EXPECT_EQ(100.0f, m->getFloatParam(430));
    m->setFloatParam(430, 50.0f);
    // The drag works downwards too and keeps the loop's length: the start goes from 30 to 20, so
    // the end goes from 50 to 40.
    m->setFloatParam(429, 20.0f);
    EXPECT_EQ(40.0f, m->getFloatParam(430));
    // A sample start past the loop start pushes it; a loop end before it pulls it back alone.
    m->setFloatParam(428, 25.0f);
    EXPECT_EQ(25.0f, m->getFloatParam(429));
    // The loop start follows the end from 25 down to 10 without dragging the end by the same -15,
    // which would leave it below zero. The sample start, also at 25, has to come down to 10 as
    // well, since it may not lie past the loop start.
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
    // A base note that entered into the pitch would show clearly: a single semitone already moves
    // 440 Hz to about 466, far outside the tolerance of 2 Hz.
    m->setFloatParam(AudioSampler::kBaseNote, 72.0f);
    m->setIntParam(AudioSampler::kPlayStop, 1);
    std::vector<float> out;
    renderInto(m, 193, 20, &out);
    // The level is checked first, since a frequency measured on silence would mean nothing.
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
    // Two forms of failure: no buffer at all, then a buffer of zero frames. Both replies name the
    // empty file, so a sampler that stored the path before looking at the buffer would fail the
    // path check below.
    deliver(m, reply(m, {silent}, nullptr, 44100.0f));
    deliver(m, reply(m, {silent}, MediaBufferAudio::create(mm(), 2, 4, 0, 1), 44100.0f));
    EXPECT_EQ(b, m->getSample());
    ASSERT_NE(nullptr, m->getSamplePath());
    EXPECT_EQ(good, m->getSamplePath()->getChars());
}

TEST_F(AudioSamplerTest, WaveformPictureOfAShortSampleIsZeros)
{
    AudioSampler* m = sampler();
    // Without a sample there is no picture at all, which differs from the picture of zeros
    // expected below.
    EXPECT_EQ(nullptr, m->getProperty(AudioSampler::kPropWaveform, nullptr));
    MediaBufferAudio* shortOne = MediaBufferAudio::create(mm(), 2, 4, 10, 1);
    // All ten frames are 0.5, so zeros in the picture cannot come from the sample's own values.
    std::fill(shortOne->getAudioBufferList()->channelData(0), shortOne->getAudioBufferList()->channelData(0) + 10, 0.5f);
    deliver(m, reply(m, {"short.wav"}, shortOne, 44100.0f));
    auto* points = dynamic_cast<ostrel_base::ParamValueArray*>(m->getProperty(AudioSampler::kPropWaveform, nullptr));
    ASSERT_NE(nullptr, points);
    // With no argument the picture has 1200 values, however few frames the sample has; ten frames
    // are too few to fill it, and it stays zero.
    ASSERT_EQ(1200u, points->getCount());
    for (uint32_t i = 0; i < points->getCount(); ++i)
        ASSERT_EQ(0.0f, points->getValue(i).asFloat()) << i;
    // Asked with 5, the same ten frames are enough: the constant 0.5 appears at index 1, while
    // index 0 stays 0.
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
    // The copy comes back with a reference that belongs to the test.
    back->release();
}

// A project text with each record's entity id ("1:0:2:1", given by the domain an object lives
// in, not stored state) blanked.
std::string withoutEntityIds(const std::string& text)
{
    // Matches four numbers joined by colons directly after a caret field, so ",^,1:0:2:1," becomes
    // ",^,ID,". The caret is escaped because it would otherwise anchor the match to the start of
    // the text.
    static const std::regex id(",\\^,[0-9]+:[0-9]+:[0-9]+:[0-9]+,");
    return std::regex_replace(text, id, ",^,ID,");
}

// A project holding a sampler with a sample and settings of its own, and a recorder, saved,
// opened again and saved over itself: the second file is the first byte for byte but for the
// entity ids (the read copy lives in no domain).
TEST_F(AudioSamplerTest, AProjectWithASamplerAndARecorderOpensAndSavesUnchanged)
{
    using ostrel_model::Group;
    using ostrel_model::Session;
    AudioSampler* m = sampler();
    load(m, sine("kept.wav", 220.0, 0.1));
    m->setFloatParam(437, 80.0f);
    m->setFloatParam(AudioSampler::kBaseNote, 64.0f);
    m->setIntParam(AudioSampler::kNumVoices, 4);
    auto* recorder = makeUnlisted<ostrel_module::AudioRecorder>();
    recorder->setIntParam(109, 1);
    Session* session = Session::create(mm(), ostrel_base::String::create(mm(), "Untitled"));
    session->retain();
    Group* g = Group::create(mm(), ostrel_base::String::create(mm(), "Samples"));
    // Index -1 appends, so the sampler is expected at 0 and the recorder at 1 after reading.
    g->addModule(m, -1);
    g->addModule(recorder, -1);
    session->insertGroup(g, -1);
    const std::string path = dir.path() + "/Song.zmp";
    ASSERT_EQ(1, session->saveSession(disp.domain, ostrel_base::String::create(mm(), path.c_str()), 0));
    // Kept in memory because the second save writes over the same path.
    const std::string saved = ostrel_test::readFile(path);
    ASSERT_FALSE(saved.empty());

    auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), ostrel_base::String::create(mm(), path.c_str()));
    ASSERT_EQ(0u, in->getStatus());
    ASSERT_EQ(ostrel_base::fourCC("zpt1"), in->readVersion());
    Session* read = nullptr;
    // Reads to the end of the stream and keeps the last session found. A null object ends the loop
    // whether the file is finished or broken, so the error check after it tells the two apart.
    while (ostrel_base::Object* obj = in->readObject())
        if (auto* s = dynamic_cast<Session*>(obj))
            read = s;
    ASSERT_EQ(0u, in->getError());
    ASSERT_NE(nullptr, read);
    read->retain();
    ASSERT_EQ(1u, read->getNumGroups());
    Group* readGroup = read->getGroupAt(0);
    readGroup->fileWasLoaded(mm());
    ASSERT_EQ(2u, readGroup->getNumModules());
    auto* readSampler = dynamic_cast<AudioSampler*>(readGroup->getModuleAt(0));
    ASSERT_NE(nullptr, readSampler);
    ASSERT_NE(nullptr, readSampler->getSamplePath());
    EXPECT_STREQ(m->getSamplePath()->getChars(), readSampler->getSamplePath()->getChars());
    EXPECT_EQ(64.0f, readSampler->getFloatParam(AudioSampler::kBaseNote));
    EXPECT_EQ(4, readSampler->getIntParam(AudioSampler::kNumVoices));
    auto* readRecorder = dynamic_cast<ostrel_module::AudioRecorder*>(readGroup->getModuleAt(1));
    ASSERT_NE(nullptr, readRecorder);
    EXPECT_EQ(1, readRecorder->getIntParam(109));

    ASSERT_EQ(1, read->saveSession(disp.domain, ostrel_base::String::create(mm(), path.c_str()), 0));
    // Compares the whole text, so a setting lost or changed in reading shows up even where no
    // check above names it.
    EXPECT_EQ(withoutEntityIds(saved), withoutEntityIds(ostrel_test::readFile(path)));
    read->release();
    session->release();
}

} // namespace
