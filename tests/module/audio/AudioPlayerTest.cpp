// The sample synth in manual render cycles: its definition, the start and loop links, samples
// arriving in the dispatcher's reply, files read at set-up and the bad ones, the voices (pool
// of eight, stealing, bypass, panic and clock reset), pitch, bend and modulation routing,
// the panel's properties, saving and the stream form, and a render path that takes no memory.

#include "module/audio/SampleFixture.h"

#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "event/FileMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/WaveformSegment.h"
#include "node/AudioClipNode.h"
#include "node/MixerNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "support/AllocCounter.h"
#include "support/DamagedAudioFiles.h"

#include <limits>
#include <sys/stat.h>

namespace ostrel_sample_test {
namespace {

using ostrel_base::String;
using ostrel_module::AudioPlayer;
using ostrel_module::SampleModIds;
using ostrel_node::AudioClipNode;
using ostrel_node::MixerNode;

class AudioPlayerTest : public SampleTest {
protected:
    AudioPlayer* player()
    {
        AudioPlayer* p = make<AudioPlayer>();
        link(p->getPortById(AudioPlayer::kMidiInPort), midiSrc[0]);
        p->reapplyCurrPreset();
        return p;
    }
    // A sample delivered as the dispatcher delivers it.
    void load(AudioPlayer* p, const std::string& path, int32_t bits = 32)
    {
        float rate = 0.0f;
        MediaBufferAudio* b = readBuffer(path, &rate);
        deliver(p, reply(p, {path}, b, rate, 0, bits));
    }
    AudioClipNode* clip(AudioPlayer* p, uint32_t voice)
    {
        return p->getVoiceKit().clipOf(p->getVoicePool()->getVoice(voice));
    }
    uint32_t active(AudioPlayer* p) { return p->getVoicePool()->getNumActiveVoices(); }
    std::vector<float> play(AudioPlayer* p, uint32_t cycles)
    {
        std::vector<float> out;
        renderInto(p, AudioPlayer::kAudioOutPort, cycles, &out);
        return out;
    }
};

// --- definition ---

TEST_F(AudioPlayerTest, DefinitionStoresEveryParameterInRowOrder)
{
    ostrel_model::ModuleMeta* meta = lookup(disp, AudioPlayer::kRefStr);
    ASSERT_NE(nullptr, meta);
    const std::pair<uint32_t, int32_t> ids[] = {
        {109, AudioPlayer::kOffBypass},    {441, AudioPlayer::kOffTune},        {469, AudioPlayer::kOffBaseNote},
        {266, AudioPlayer::kOffAttack},    {535, AudioPlayer::kOffEnv2Release}, {554, AudioPlayer::kOffMode},
        {150, AudioPlayer::kOffPlayStop},  {558, AudioPlayer::kOffModSrc},      {560, AudioPlayer::kOffModAmount},
        {562, AudioPlayer::kOffBendDown},  {193, AudioPlayer::kOffAudioOutPort},
    };
    for (auto [id, offset] : ids)
        EXPECT_EQ(offset, meta->getOffsetForParamId(id)) << id;
    EXPECT_EQ(uint32_t(AudioPlayer::kOffCount), meta->getParamCount());
    EXPECT_STREQ("Base Note", meta->getParamMetaById(469)->getKeyName()->getChars());
    EXPECT_EQ(2u, meta->getParamMetaById(558)->getArraySize());
    EXPECT_EQ(32780u, meta->getParamMetaById(150)->getFlags());
}

// --- linked start and loop points ---

struct LinkCase {
    const char* what;
    int32_t linkStartLoop, linkLoopEnd;
    float start, loopStart, loopEnd; // before
    uint32_t changed;
    float value;
    float wantStart, wantLoopStart, wantLoopEnd;
};

TEST_F(AudioPlayerTest, StartAndLoopPointsFollowTheLinkRules)
{
    const LinkCase cases[] = {
        {"start 0->30 both links", 1, 1, 0, 0, 100, 428, 30, 30, 30, 100},
        {"start 10->40 moves loop 20/60 by 30", 1, 1, 10, 20, 60, 428, 40, 40, 50, 90},
        {"start up, start link off", 0, 1, 0, 20, 90, 428, 60, 60, 60, 100},
        {"start down, start link off", 0, 1, 50, 50, 90, 428, 10, 10, 50, 90},
        {"loop start below start pulls start", 1, 1, 40, 40, 80, 429, 20, 20, 20, 60},
        {"loop start, end link off, above end", 1, 0, 0, 10, 30, 429, 50, 0, 50, 50},
        {"loop end below loop start", 1, 1, 0, 20, 90, 430, 10, 0, 10, 10},
        {"loop end below loop start and start", 1, 1, 30, 30, 90, 430, 10, 10, 10, 10},
    };
    for (const LinkCase& c : cases) {
        AudioPlayer* p = player();
        for (auto [id, v] : {std::pair{AudioPlayer::kLinkStartLoop, c.linkStartLoop},
                             std::pair{AudioPlayer::kLinkLoopEnd, c.linkLoopEnd}})
            p->setIntParam(id, v);
        // Stored silently: the start situation, not a change.
        p->setFloatParamByOffset(AudioPlayer::kOffSampleStart, c.start);
        p->setFloatParamByOffset(AudioPlayer::kOffLoopStart, c.loopStart);
        p->setFloatParamByOffset(AudioPlayer::kOffLoopEnd, c.loopEnd);
        p->reapplyCurrPreset();
        p->setFloatParam(c.changed, c.value);
        EXPECT_FLOAT_EQ(c.wantStart, p->getFloatParam(428)) << c.what;
        EXPECT_FLOAT_EQ(c.wantLoopStart, p->getFloatParam(429)) << c.what;
        EXPECT_FLOAT_EQ(c.wantLoopEnd, p->getFloatParam(430)) << c.what;
        // The clips follow the stored values (within their own limits).
        EXPECT_FLOAT_EQ(std::min(99.0f, c.wantLoopStart), clip(p, 3)->getLoopStartPercent()) << c.what;
    }
}

TEST_F(AudioPlayerTest, APulledDownSampleStartIsQueuedForThePanel)
{
    AudioPlayer* p = player();
    p->setFloatParam(428, 40.0f);
    p->sendPendingParamChanges();
    p->setFloatParam(429, 10.0f);
    bool queued = false;
    ostrel_base::ArrayList* pending = p->getPendingChanges();
    for (uint32_t a = 0; pending && a < pending->size(); ++a) {
        auto* values = dynamic_cast<ostrel_base::ParamValueArray*>(pending->get(a));
        for (uint32_t i = 0; values && i + 3 < values->getCount(); i += 4)
            if (values->getValue(i).asInt() == 428 && values->getValue(i + 2).asFloat() == 10.0f)
                queued = true;
    }
    EXPECT_TRUE(queued);
    EXPECT_FLOAT_EQ(10.0f, clip(p, 0)->getSampleStartPercent());
}

// --- samples ---

TEST_F(AudioPlayerTest, AReplyInstallsTheSampleAndRestartsAPlayingBaseNote)
{
    AudioPlayer* p = player();
    const std::string a = sine("a.wav", 440.0);
    p->setIntParam(AudioPlayer::kPlayStop, 1);
    EXPECT_EQ(1u, active(p));
    load(p, a, 32);
    ASSERT_NE(nullptr, p->getSample());
    EXPECT_STREQ(a.c_str(), p->getSamplePath()->getChars());
    EXPECT_FLOAT_EQ(44100.0f, p->getSampleRate());
    EXPECT_EQ(44100u, clip(p, 0)->getFrameCount());
    // The held base note goes on, playing the new sample.
    EXPECT_EQ(1u, active(p));
    std::vector<float> out = play(p, 10);
    EXPECT_GT(rms(out, 2048), 0.1);
    // Base note 60 plays the 440 Hz file at its pitch, converted to the 48 kHz engine.
    EXPECT_NEAR(440.0, frequency(out, 2048), 1.0);
}

TEST_F(AudioPlayerTest, SeveralPathsStoreMultipleFilesAndBadRepliesAreDropped)
{
    AudioPlayer* p = player();
    const std::string a = sine("a.wav", 440.0, 0.2);
    load(p, a);
    MediaBufferAudio* kept = p->getSample();
    // No buffer, a buffer of another kind, a sample of three channels, no frames: all dropped.
    deliver(p, reply(p, {a}, nullptr, 44100.0f));
    deliver(p, reply(p, {a}, String::create(mm(), "not audio"), 44100.0f));
    deliver(p, reply(p, {a}, MediaBufferAudio::create(mm(), 2, 4, 100, 3), 44100.0f));
    deliver(p, reply(p, {a}, MediaBufferAudio::create(mm(), 2, 4, 0, 1), 44100.0f));
    deliver(p, reply(p, {a}, MediaBufferAudio::create(mm(), 2, 4, 100, 1), 5.0f));
    EXPECT_EQ(kept, p->getSample());
    EXPECT_STREQ(a.c_str(), p->getSamplePath()->getChars());

    float rate = 0.0f;
    MediaBufferAudio* b = readBuffer(a, &rate);
    deliver(p, reply(p, {a, a}, b, rate));
    EXPECT_EQ(b, p->getSample());
    EXPECT_STREQ("<multiple files>", p->getSamplePath()->getChars());
}

TEST_F(AudioPlayerTest, SetUpReadsTheStoredFileAndBadFilesKeepTheOldSample)
{
    AudioPlayer* p = player();
    const std::string good = sine("good.wav", 440.0, 0.5, 2);
    load(p, good);
    p->preProdSetup(ctx);
    p->reapplyCurrPreset();
    ASSERT_NE(nullptr, p->getSample());
    EXPECT_EQ(2u, p->getSample()->getNumChannels());
    logs.take();

    // Each bad file: set-up leaves the sample read before, warns once naming the file, and the
    // path stays.
    const std::string empty = sox("empty.wav", "-n -r 44100 -c 1 %OUT% trim 0 0");
    const std::string four = sox("four.wav", "-n -r 44100 -c 4 %OUT% synth 0.1 sine 440");
    const std::string missing = dir.path() + "/none.wav";
    const std::string junk = dir.path() + "/junk.wav";
    FILE* f = fopen(junk.c_str(), "w");
    fputs("RIFF this is no wave", f);
    fclose(f);
    // Only the start of a sound: cut after a third of its bytes, or a header claiming twice the
    // data there is.
    const std::string cut = sox("cut.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.5 sine 440");
    ostrel_test::cutFileTo(cut, 14724);
    const std::string claims = sox("claims.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.5 sine 440");
    ostrel_test::claimWavDataBytes(claims, 88200);
    for (const std::string& bad : {empty, four, missing, junk, cut, claims}) {
        MediaBufferAudio* before = p->getSample();
        // The stored path becomes the bad one through a reply, then set-up reads it again.
        deliver(p, reply(p, {bad}, MediaBufferAudio::create(mm(), 2, 4, 10, 1), 44100.0f));
        MediaBufferAudio* replied = p->getSample();
        EXPECT_NE(before, replied);
        logs.take();
        p->preProdSetup(ctx);
        EXPECT_EQ(replied, p->getSample()) << bad;
        EXPECT_STREQ(bad.c_str(), p->getSamplePath()->getChars());
        const std::string text = logs.take();
        size_t warnings = 0;
        for (size_t at = text.find("*** userWarn"); at != std::string::npos; at = text.find("*** userWarn", at + 1))
            ++warnings;
        EXPECT_EQ(1u, warnings) << bad << "\n" << text;
        EXPECT_NE(std::string::npos, text.find(bad)) << text;
    }
}

// A float file with a NaN and an infinity in it, read the way set-up reads it: the bad samples
// are silence, and every note plays finite samples to its end (the voice's filter and mixer
// would otherwise carry the NaN for the rest of the note).
TEST_F(AudioPlayerTest, NonFiniteSamplesInAFloatFileAreNeverPlayed)
{
    AudioPlayer* p = player();
    const std::string path = sine("nan.wav", 440.0, 0.5);
    ostrel_test::setWavFloatSample(path, 300, std::numeric_limits<float>::quiet_NaN());
    ostrel_test::setWavFloatSample(path, 5000, std::numeric_limits<float>::infinity());
    load(p, path);
    ASSERT_NE(nullptr, p->getSample());
    EXPECT_EQ(0.0f, p->getSample()->getAudioBufferList()->channelData(0)[300]);
    EXPECT_EQ(0.0f, p->getSample()->getAudioBufferList()->channelData(0)[5000]);
    p->setIntParam(AudioPlayer::kPlayStop, 1);
    const std::vector<float> out = play(p, 30);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
    EXPECT_GT(rms(out, 2048), 0.1) << "the note sounds";
}

TEST_F(AudioPlayerTest, FileInformationReportsTheBitDepth)
{
    AudioPlayer* p = player();
    auto info = [&](uint32_t key) {
        auto* map = dynamic_cast<ostrel_base::HashMap*>(p->getProperty(AudioPlayer::kPropFileInfo, nullptr));
        return map ? map->get(ostrel_base::Integer::create(mm(), int32_t(key))) : nullptr;
    };
    EXPECT_FLOAT_EQ(44100.0f, dynamic_cast<ostrel_base::Float*>(info(1510))->getValue());
    EXPECT_FLOAT_EQ(1.0f, dynamic_cast<ostrel_base::Float*>(info(1511))->getValue());
    EXPECT_EQ(2, dynamic_cast<ostrel_base::Integer*>(info(1514))->getValue());

    const std::string aiff = sox("s24.aiff", "-n -r 32000 -c 1 -b 24 %OUT% synth 0.5 sine 300");
    float rate = 0.0f;
    uint32_t bits = 0;
    MediaBufferAudio* b = readBuffer(aiff, &rate, &bits);
    EXPECT_EQ(24u, bits);
    deliver(p, reply(p, {aiff}, b, rate, 0, int32_t(bits)));
    EXPECT_EQ(24, dynamic_cast<ostrel_base::Integer*>(info(1512))->getValue());
    EXPECT_FLOAT_EQ(32000.0f, dynamic_cast<ostrel_base::Float*>(info(1510))->getValue());
    EXPECT_FLOAT_EQ(0.5f, dynamic_cast<ostrel_base::Float*>(info(1511))->getValue());
    EXPECT_EQ(1, dynamic_cast<ostrel_base::Integer*>(info(1514))->getValue());
    // Read at set-up, the depth comes from the file itself.
    const std::string s16 = sox("s16.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.1 sine 300");
    deliver(p, reply(p, {s16}, readBuffer(s16), 44100.0f, 0, 0));
    p->preProdSetup(ctx);
    EXPECT_EQ(16, dynamic_cast<ostrel_base::Integer*>(info(1512))->getValue());
}

TEST_F(AudioPlayerTest, WaveformSegmentsTakeMinimumAndMaximumOfEachSpan)
{
    AudioPlayer* p = player();
    auto* request = ostrel_model::WaveformSegment::create(mm(), 2, 3, 100);
    EXPECT_EQ(nullptr, p->getProperty(AudioPlayer::kPropWaveSegment, request));
    MediaBufferAudio* b = MediaBufferAudio::create(mm(), 2, 4, 1000, 1);
    for (uint32_t i = 0; i < 1000; ++i)
        b->getAudioBufferList()->channelData(0)[i] = float(i % 11) * 0.01f + (i == 25 ? -0.5f : 0.0f);
    deliver(p, reply(p, {"x.wav"}, b, 44100.0f));
    auto* answer = dynamic_cast<ostrel_model::WaveformSegment*>(p->getProperty(AudioPlayer::kPropWaveSegment, request));
    ASSERT_NE(nullptr, answer);
    ASSERT_EQ(6u, answer->getPoints()->getCount());
    // 10 frames a point, spans of 11 from frames 20, 30, 40.
    EXPECT_FLOAT_EQ(-0.5f + 0.03f, answer->getPoints()->getValue(0).asFloat());
    EXPECT_FLOAT_EQ(0.1f, answer->getPoints()->getValue(1).asFloat());
    EXPECT_FLOAT_EQ(0.0f, answer->getPoints()->getValue(2).asFloat());
    EXPECT_EQ(2u, answer->getFirstPoint());

    // The answer crosses to a panel as a stream: its numbers and points come back, and a copy
    // owns points of its own.
    answer->setValue(0.25f);
    auto* back = dynamic_cast<ostrel_model::WaveformSegment*>(
        ostrel_test::readBinaryRoot(mm(), ostrel_test::writeBinary(mm(), answer)));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->getFirstPoint());
    EXPECT_EQ(3u, back->getPointCount());
    EXPECT_EQ(100u, back->getTotalPoints());
    EXPECT_FLOAT_EQ(0.25f, back->getValue());
    ASSERT_NE(nullptr, back->getPoints());
    ASSERT_EQ(6u, back->getPoints()->getCount());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(answer->getPoints()->getValue(i).asFloat(), back->getPoints()->getValue(i).asFloat()) << i;
    auto* copy = dynamic_cast<ostrel_model::WaveformSegment*>(answer->clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, copy->getPoints());
    EXPECT_NE(answer->getPoints(), copy->getPoints());
    EXPECT_EQ(6u, copy->getPoints()->getCount());
    EXPECT_FLOAT_EQ(0.25f, copy->getValue());
}

// --- voices ---

TEST_F(AudioPlayerTest, TheNinthNoteWaitsForTheStolenVoiceAndANoteOffDropsAWaitingNote)
{
    AudioPlayer* p = player();
    load(p, sine("a.wav", 440.0));
    for (int n = 0; n < 8; ++n)
        addMidi(0, on(0, float(60 + n), 1.0f));
    cycle({p});
    clearMidi();
    EXPECT_EQ(8u, active(p));
    ostrel_node::SynthNode* newest = nullptr;
    for (uint32_t v = 0; v < 8; ++v)
        if (p->getVoicePool()->getVoice(v)->getNoteValue() == 67.0f)
            newest = p->getVoicePool()->getVoice(v);
    ASSERT_NE(nullptr, newest);
    // The ninth note releases the newest voice and waits; the fast release ends inside the
    // cycle, and the note then sounds on that voice.
    addMidi(1, on(0, 80.0f, 1.0f));
    play(p, 1);
    EXPECT_EQ(0u, p->getVoicePool()->getNumWaitingNotes());
    EXPECT_EQ(8u, active(p));
    EXPECT_EQ(80.0f, newest->getNoteValue());
    EXPECT_EQ(0u, newest->isReleased());
    // Between renders the waiting is seen: a tenth note waits, its note-off drops it.
    ostrel_node::PolyNode* pool = p->getVoicePool();
    pool->handleNoteEvent(on(0, 85.0f, 1.0f), 0);
    EXPECT_EQ(1u, pool->getNumWaitingNotes());
    EXPECT_NE(0u, newest->isReleased());
    pool->handleNoteEvent(off(0, 85.0f), 0);
    EXPECT_EQ(0u, pool->getNumWaitingNotes());
    play(p, 4);
    EXPECT_EQ(7u, active(p));
    addMidi(0, on(0, 80.0f, 1.0f));
    play(p, 1);

    // Again, but the waiting note's key is let go before it got a voice: it never sounds.
    addMidi(0, on(0, 90.0f, 1.0f));
    addMidi(0, off(0, 90.0f));
    play(p, 20);
    EXPECT_EQ(0u, p->getVoicePool()->getNumWaitingNotes());
    EXPECT_EQ(7u, active(p));
    for (uint32_t v = 0; v < p->getVoicePool()->getNumActiveVoices(); ++v)
        EXPECT_NE(90.0f, p->getVoicePool()->getActiveVoice(v)->getNoteValue());
}

// A note played before any sample is loaded starts a voice that has nothing to read: what the
// output held before (the last cycle's audio, or anything else) must not come out again.
TEST_F(AudioPlayerTest, ANoteWithoutASampleGivesSilenceWhateverTheOutputHeldBefore)
{
    AudioPlayer* p = player();
    for (uint32_t c = 0; c < 2; ++c)
        if (float* data = channelOf(p, AudioPlayer::kAudioOutPort, c))
            std::fill(data, data + kProcFrames, 0.5f);
    addMidi(0, on(0, 60.0f, 1.0f));
    std::vector<float> left, right;
    cycle({p});
    clearMidi();
    EXPECT_EQ(1u, active(p)) << "the voice starts, with no sample to play";
    for (uint32_t c = 0; c < 2; ++c) {
        const float* data = channelOf(p, AudioPlayer::kAudioOutPort, c);
        ASSERT_NE(nullptr, data);
        (c == 0 ? left : right).assign(data, data + kProcFrames);
    }
    EXPECT_EQ(0.0, rms(left));
    EXPECT_EQ(0.0, rms(right));
    // The next cycles too, while the voice still holds its note.
    std::vector<float> later;
    renderInto(p, AudioPlayer::kAudioOutPort, 3, &later);
    EXPECT_EQ(0.0, rms(later));
}

// Idle: no voice sounds or waits, no MIDI in the cycle. A note makes it busy until its
// release has ended.
TEST_F(AudioPlayerTest, IdleWhileNothingSoundsOrComesIn)
{
    AudioPlayer* p = player();
    EXPECT_TRUE(p->isIdle(ctx));
    load(p, sine("a.wav", 440.0));
    EXPECT_TRUE(p->isIdle(ctx));
    addMidi(3, on(0, 60.0f, 1.0f));
    EXPECT_FALSE(p->isIdle(ctx)) << "a note in this cycle";
    play(p, 1);
    clearMidi();
    EXPECT_FALSE(p->isIdle(ctx)) << "a voice sounds";
    addMidi(0, off(0, 60.0f));
    play(p, 1);
    clearMidi();
    for (int i = 0; i < 2000 && active(p) > 0; ++i)
        play(p, 1);
    ASSERT_EQ(0u, active(p));
    EXPECT_TRUE(p->isIdle(ctx));
    p->setIntParam(AudioPlayer::kPlayStop, 1);
    EXPECT_FALSE(p->isIdle(ctx)) << "Play/Stop starts the base note";
}

TEST_F(AudioPlayerTest, AKeyReleasedWhileBypassedEndsItsVoice)
{
    AudioPlayer* p = player();
    load(p, sine("a.wav", 440.0));
    addMidi(0, on(0, 60.0f, 1.0f));
    addMidi(0, on(0, 64.0f, 1.0f));
    play(p, 1);
    EXPECT_EQ(2u, active(p));
    p->setIntParam(109, 1);
    // While bypassed: silence, a new note starts nothing, the released key ends its voice.
    addMidi(0, off(0, 60.0f));
    addMidi(0, on(0, 72.0f, 1.0f));
    std::vector<float> out = play(p, 20);
    EXPECT_EQ(0.0, rms(out));
    p->setIntParam(109, 0);
    out = play(p, 4);
    EXPECT_EQ(1u, active(p));
    EXPECT_EQ(64.0f, p->getVoicePool()->getActiveVoice(0)->getNoteValue());
    EXPECT_GT(rms(out), 0.05);
}

TEST_F(AudioPlayerTest, PanicAndClockResetStopEveryVoiceAndAutoStartFollowsTheClock)
{
    AudioPlayer* p = player();
    load(p, sine("a.wav", 440.0));
    for (uint32_t type : {AudioPlayer::kEvPanic, AudioPlayer::kEvClockReset}) {
        addMidi(0, on(0, 60.0f, 1.0f));
        addMidi(0, on(0, 62.0f, 1.0f));
        play(p, 1);
        ASSERT_EQ(2u, active(p));
        deliver(p, ostrel_base::StandardMessage::create(mm(), type, p->getEntityId(), p->getEntityId(), nullptr,
                                                         nullptr));
        EXPECT_EQ(0u, active(p)) << type;
    }
    auto send = [&](uint32_t type) {
        deliver(p, ostrel_base::StandardMessage::create(mm(), type, p->getEntityId(), p->getEntityId(), nullptr,
                                                         nullptr));
    };
    send(AudioPlayer::kEvClockStart);
    EXPECT_EQ(0, p->getIntParam(AudioPlayer::kPlayStop));
    p->setIntParam(AudioPlayer::kAutoStart, 1);
    send(AudioPlayer::kEvClockStart);
    EXPECT_EQ(1, p->getIntParam(AudioPlayer::kPlayStop));
    EXPECT_EQ(1u, active(p));
    send(AudioPlayer::kEvClockStop);
    EXPECT_EQ(0, p->getIntParam(AudioPlayer::kPlayStop));
    send(AudioPlayer::kEvClockStart);
    send(AudioPlayer::kEvClockReset);
    EXPECT_EQ(0, p->getIntParam(AudioPlayer::kPlayStop));
    EXPECT_EQ(0u, active(p));
    // Set-up always starts stopped.
    p->setIntParam(AudioPlayer::kPlayStop, 1);
    p->preProdSetup(ctx);
    EXPECT_EQ(0, p->getIntParam(AudioPlayer::kPlayStop));
}

// --- pitch and modulation ---

TEST_F(AudioPlayerTest, BaseNotePlus12PlaysAnOctaveUpAtTheEngineRate)
{
    AudioPlayer* p = player();
    load(p, sine("a.wav", 440.0, 2.0));
    addMidi(0, on(0, 72.0f, 1.0f));
    std::vector<float> out = play(p, 40);
    EXPECT_NEAR(880.0, frequency(out, 4096), 1.0);
    ASSERT_EQ(1u, active(p));
    AudioClipNode* playing = p->getVoiceKit().clipOf(p->getVoicePool()->getActiveVoice(0));
    EXPECT_NEAR(2.0 * 44100.0 / 48000.0, playing->getIncrement(), 1e-6);
}

TEST_F(AudioPlayerTest, PitchBendMovesSoundingAndLaterNotes)
{
    AudioPlayer* p = player();
    load(p, sine("a.wav", 440.0, 2.0));
    addMidi(0, on(0, 60.0f, 1.0f));
    play(p, 2);
    addMidi(0, ostrel_event::MidiEvent::createPitchWheel(mm(), 0, 1.0f));
    std::vector<float> out = play(p, 30);
    EXPECT_NEAR(880.0, frequency(out, 4096), 1.0);
    EXPECT_FLOAT_EQ(12.0f, p->getBend());
    // A later note keeps the bend; a half-way downward bend with range 7 lowers by 3.5.
    addMidi(0, on(0, 48.0f, 1.0f));
    play(p, 1);
    p->setIntParam(AudioPlayer::kBendDown, 7);
    addMidi(0, ostrel_event::MidiEvent::createPitchWheel(mm(), 0, -0.5f));
    play(p, 1);
    EXPECT_FLOAT_EQ(-3.5f, p->getBend());
}

TEST_F(AudioPlayerTest, VelocityToTuningAtFullAmountSpansTwoOctavesEitherWay)
{
    AudioPlayer* p = player();
    load(p, sine("a.wav", 440.0, 2.0));
    p->setIndexedIntParam(AudioPlayer::kModSrc, 0, SampleModIds::kVelocity);
    p->setIndexedIntParam(AudioPlayer::kModDest, 0, SampleModIds::kDestTuning);
    p->setIndexedFloatParam(AudioPlayer::kModAmount, 0, 1.0f);
    for (auto [velocity, hz] : {std::pair{1.0f, 1760.0}, std::pair{0.0001f, 110.0}}) {
        addMidi(0, on(0, 60.0f, velocity));
        std::vector<float> out = play(p, 30);
        EXPECT_NEAR(hz, frequency(out, 4096), hz * 0.002) << velocity;
        deliver(p, ostrel_base::StandardMessage::create(mm(), AudioPlayer::kEvPanic, p->getEntityId(),
                                                         p->getEntityId(), nullptr, nullptr));
    }
}

TEST_F(AudioPlayerTest, ChangingADestinationClearsTheOldMixerInput)
{
    AudioPlayer* p = player();
    p->setIndexedIntParam(AudioPlayer::kModSrc, 1, SampleModIds::kLfo1);
    p->setIndexedFloatParam(AudioPlayer::kModAmount, 1, 0.5f);
    p->setIndexedIntParam(AudioPlayer::kModDest, 1, SampleModIds::kDestCutoff);
    ostrel_node::SynthNode* voice = p->getVoicePool()->getVoice(5);
    MixerNode* cutoff = p->getVoiceKit().destMixer(voice, SampleModIds::kDestCutoff);
    MixerNode* fade = p->getVoiceKit().destMixer(voice, SampleModIds::kDestCrossFade);
    ostrel_node::Node* lfo = p->getVoiceKit().sourceNode(voice, SampleModIds::kLfo1, 1);
    ASSERT_EQ(lfo, cutoff->getInputs()->get(1));
    EXPECT_FLOAT_EQ(0.5f, cutoff->getInputGain(1));
    p->setIndexedIntParam(AudioPlayer::kModDest, 1, SampleModIds::kDestCrossFade);
    EXPECT_EQ(nullptr, cutoff->getInputs()->get(1));
    EXPECT_FLOAT_EQ(0.0f, cutoff->getInputGain(1));
    EXPECT_EQ(lfo, fade->getInputs()->get(1));
    EXPECT_FLOAT_EQ(0.5f, fade->getInputGain(1));
    // The amount follows in place; a new source replaces the old one at the same input.
    p->setIndexedFloatParam(AudioPlayer::kModAmount, 1, -0.25f);
    EXPECT_FLOAT_EQ(-0.25f, fade->getInputGain(1));
    p->setIndexedIntParam(AudioPlayer::kModSrc, 1, SampleModIds::kEnv2);
    EXPECT_EQ(p->getVoiceKit().sourceNode(voice, SampleModIds::kEnv2, 1), fade->getInputs()->get(1));
}

TEST_F(AudioPlayerTest, AReadModuleRoutesItsSlotsAtTheFirstReapplication)
{
    AudioPlayer* p = player();
    p->setIndexedIntParam(AudioPlayer::kModSrc, 0, SampleModIds::kEnv1);
    p->setIndexedIntParam(AudioPlayer::kModDest, 0, SampleModIds::kDestCutoff);
    p->setIndexedFloatParam(AudioPlayer::kModAmount, 0, 0.75f);
    auto* copy = roundTrip(p);
    ASSERT_NE(nullptr, copy);
    copy->retain();
    copy->setEngineContext(ctx);
    copy->preProdSetup(ctx);
    EXPECT_EQ(1u, copy->getRoutingDirty());
    copy->setCurrPreset(0, 0, mm());
    EXPECT_EQ(0u, copy->getRoutingDirty());
    ostrel_node::SynthNode* voice = copy->getVoicePool()->getVoice(0);
    MixerNode* cutoff = copy->getVoiceKit().destMixer(voice, SampleModIds::kDestCutoff);
    EXPECT_EQ(copy->getVoiceKit().sourceNode(voice, SampleModIds::kEnv1, 0), cutoff->getInputs()->get(0));
    EXPECT_FLOAT_EQ(0.75f, cutoff->getInputGain(0));
    copy->release();
}

TEST_F(AudioPlayerTest, ALoopWithACrossFadePlaysWithoutAClick)
{
    AudioPlayer* p = player();
    load(p, sine("s437.wav", 437.0, 1.0));
    p->setFloatParam(AudioPlayer::kLoopEnd, 90.0f);
    p->setFloatParam(AudioPlayer::kLoopStart, 10.0f);
    p->setFloatParam(AudioPlayer::kLoopEnd, 90.0f);
    p->setFloatParam(ostrel_module::SampleVoiceParams::kCrossFade, 0.2f);
    addMidi(0, on(0, 60.0f, 1.0f));
    // Five seconds: several passes over the loop's end.
    std::vector<float> out = play(p, 470);
    float biggest = 0.0f;
    size_t at = 0;
    for (size_t i = 4096; i < out.size(); ++i)
        if (std::fabs(out[i] - out[i - 1]) > biggest) {
            biggest = std::fabs(out[i] - out[i - 1]);
            at = i;
        }
    const float sineStep = float(2.0 * M_PI * 437.0 / 48000.0);
    EXPECT_LT(biggest, 1.2f * sineStep) << "a click at frame " << at;
}

// --- paths, saving and the stream ---

TEST_F(AudioPlayerTest, TheStreamKeepsPathAndRateButNotTheSample)
{
    AudioPlayer* p = player();
    const std::string a = sox("r.wav", "-n -r 32000 -c 1 %OUT% synth 0.1 sine 440");
    load(p, a);
    auto* copy = roundTrip(p);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ(a.c_str(), copy->getSamplePath()->getChars());
    EXPECT_FLOAT_EQ(32000.0f, copy->getSampleRate());
    EXPECT_EQ(nullptr, copy->getSample());
    auto* clone = dynamic_cast<AudioPlayer*>(p->clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ(a.c_str(), clone->getSamplePath()->getChars());
}

class AudioPlayerSaveTest : public AudioPlayerTest {
protected:
    ostrel_event::FileMessage* willSave(const std::string& project, uint32_t copyMedia, uint32_t autosave)
    {
        auto* m = ostrel_event::FileMessage::create(mm(), 1016, ostrel_base::EntityId{}, ostrel_base::EntityId{});
        m->setPathName(String::create(mm(), project.c_str()));
        m->setMode(copyMedia);
        m->setIsAutosave(autosave);
        return m;
    }
};

TEST_F(AudioPlayerSaveTest, SavingCopiesAnOutsideSampleAndAnAutoSaveChangesNothing)
{
    AudioPlayer* p = player();
    const std::string a = sine("outside.wav", 440.0, 0.2);
    load(p, a);
    const std::string project = dir.path() + "/Song.zmp";
    deliver(p, willSave(project, 0, 1));
    EXPECT_STREQ(a.c_str(), p->getSamplePath()->getChars());
    EXPECT_EQ(nullptr, p->getProjectPath());
    // Copy-media off: an outside sample keeps its absolute path.
    deliver(p, willSave(project, 0, 0));
    EXPECT_STREQ(a.c_str(), p->getSamplePath()->getChars());
    ASSERT_NE(nullptr, p->getProjectPath());
    EXPECT_STREQ(project.c_str(), p->getProjectPath()->getChars());
    // Copy-media on: it becomes a file of the project's samples.
    deliver(p, willSave(project, 1, 0));
    EXPECT_STREQ("./outside.wav", p->getSamplePath()->getChars());
    struct stat st;
    EXPECT_EQ(0, stat((dir.path() + "/Song.media/AudioSamples/outside.wav").c_str(), &st));
    // Reopened, set-up finds it through the project.
    auto* copy = roundTrip(p);
    ASSERT_NE(nullptr, copy);
    copy->retain();
    copy->setEngineContext(ctx);
    copy->preProdSetup(ctx);
    ASSERT_NE(nullptr, copy->getSample());
    EXPECT_EQ(p->getSample()->getNumFrames(), copy->getSample()->getNumFrames());
    copy->release();
}

TEST_F(AudioPlayerSaveTest, ASampleFromSeveralFilesIsSavedAsOneWav)
{
    AudioPlayer* p = player();
    const std::string a = sine("a.wav", 440.0, 0.1);
    MediaBufferAudio* b = MediaBufferAudio::create(mm(), 2, 4, 6000, 2);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 6000; ++i)
            b->getAudioBufferList()->channelData(c)[i] = std::sin(float(i) * 0.05f + float(c));
    deliver(p, reply(p, {a, a}, b, 44100.0f));
    ASSERT_STREQ("<multiple files>", p->getSamplePath()->getChars());
    const std::string project = dir.path() + "/Multi.zmp";
    deliver(p, willSave(project, 0, 1));
    EXPECT_STREQ("<multiple files>", p->getSamplePath()->getChars());
    deliver(p, willSave(project, 0, 0));
    const std::string stored = p->getSamplePath()->getChars();
    ASSERT_EQ(0u, stored.rfind("./", 0)) << stored;
    // The file holds the sample, and a module read from the saved project plays it again.
    auto* copy = roundTrip(p);
    ASSERT_NE(nullptr, copy);
    copy->retain();
    copy->setEngineContext(ctx);
    copy->preProdSetup(ctx);
    ASSERT_NE(nullptr, copy->getSample());
    ASSERT_EQ(6000u, copy->getSample()->getNumFrames());
    ASSERT_EQ(2u, copy->getSample()->getNumChannels());
    for (uint32_t i = 0; i < 6000; i += 997)
        EXPECT_NEAR(b->getAudioBufferList()->channelData(1)[i], copy->getSample()->getAudioBufferList()->channelData(1)[i],
                    1e-6f);
    // A second save does not write another copy.
    deliver(p, willSave(project, 0, 0));
    EXPECT_EQ(stored, p->getSamplePath()->getChars());
    copy->release();
}

// --- the render path ---

TEST_F(AudioPlayerTest, AThousandCyclesOfPlayingTakeNoMemory)
{
    // No sample until the reply arrives half-way: the first half runs voices without one.
    AudioPlayer* p = player();
    // Everything the cycles use is made once before counting: events and a reply.
    std::vector<ostrel_event::MidiEvent*> notes;
    for (int n = 0; n < 16; ++n) {
        notes.push_back(on(0, float(48 + n), 0.8f));
        notes.back()->retain();
        notes.push_back(off(0, float(48 + n)));
        notes.back()->retain();
    }
    ostrel_event::MidiEvent* wheel = ostrel_event::MidiEvent::createPitchWheel(mm(), 0, 0.5f);
    wheel->retain();
    float rate = 0.0f;
    MediaBufferAudio* second = readBuffer(sine("b.wav", 330.0, 0.5), &rate);
    ostrel_base::StandardMessage* answer = reply(p, {"b.wav"}, second, rate);
    answer->retain();
    // The pending changes a destination switch queues for a panel (none subscribes here) are
    // held once before counting, as a module in production has held them since its first tick.
    for (uint32_t dest : {SampleModIds::kDestCutoff, SampleModIds::kDestTuning})
        p->setIndexedIntParam(AudioPlayer::kModDest, 0, dest);
    play(p, 4);
    ostrel_test::AllocCounter counter;
    for (uint32_t c = 0; c < 1000; ++c) {
        if (c % 8 == 0)
            midiSrc[0]->getMediaBuffer()->addMidiEvent(c % 64, notes[(c / 8) % notes.size()]);
        if (c % 50 == 0)
            midiSrc[0]->getMediaBuffer()->addMidiEvent(3, wheel);
        if (c % 100 == 0)
            p->setIndexedIntParam(AudioPlayer::kModDest, 0,
                                  (c / 100) % 2 ? SampleModIds::kDestCutoff : SampleModIds::kDestTuning);
        if (c == 500)
            deliver(p, answer);
        cycle({p});
        midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(second, p->getSample());
    answer->release();
    wheel->release();
    for (auto* e : notes)
        e->release();
}

} // namespace
} // namespace ostrel_sample_test
