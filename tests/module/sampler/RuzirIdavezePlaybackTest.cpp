// What the sampler's voices play, heard on the module's outputs in manual render cycles next to
// the real dispatcher (samples made with sox): loops that turn where their end falls, with and
// without a crossfade; a choke that lets the other zone go at the choking note's frame; a voice
// that follows its buffer to stereo; and zone and buffer indexes from outside that name nothing.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/ArrayList.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/AudioSampleNode.h"
#include "node/EnvelopeNode.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "node/VarTapNode.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_node::AudioSampleNode;
using ostrel_node::SynthNode;

class SamplerPlaybackTest : public SamplerPlayTest {
protected:
    static constexpr double kRate = 48000.0;
    static constexpr uint32_t kCtlRate = 4;

    void SetUp() override
    {
        SamplerPlayTest::SetUp();
        context->setupRates(kRate, kCtlRate, kFrames, kFrames / kCtlRate);
    }
    // `seconds` of a sine at `hz`, 48 kHz, 32-bit float.
    std::string sine(const std::string& name, double hz, int channels = 1, double seconds = 1.0)
    {
        return sox(name, "-n -r 48000 -c " + std::to_string(channels) + " -e floating-point -b 32 %OUT% synth " +
                             std::to_string(seconds) + " sine " + std::to_string(hz));
    }
    static AudioSampleNode* sampleOf(SynthNode* voice)
    {
        return voice ? dynamic_cast<AudioSampleNode*>(voice->getSampleNode()) : nullptr;
    }
    static SynthNode* voiceOf(RuzirIdaveze* m, uint32_t z, uint32_t i = 0)
    {
        ostrel_model::ZoneInfo* zone = m->getZoneInfo(z);
        return zone && zone->getPolyNode() ? zone->getPolyNode()->getActiveVoice(i) : nullptr;
    }
    // Changes queued for the interface naming (id, index).
    static uint32_t queued(RuzirIdaveze* m, uint32_t id, uint32_t index)
    {
        uint32_t n = 0;
        ostrel_base::ArrayList* pending = m->getPendingChanges();
        for (uint32_t a = 0; pending && a < pending->size(); ++a) {
            auto* values = static_cast<ostrel_base::ParamValueArray*>(pending->get(a));
            for (uint32_t i = 0; values && i + 3 < values->getCount(); i += 4)
                n += values->getValue(i).asInt() == int32_t(id) && values->getValue(i + 1).asInt() == int32_t(index);
        }
        return n;
    }
};

// A 450 Hz sine looped on whole periods (10 % to 90 % of one second: 45 and 405 periods in)
// is a pure sine however often it turns, crossfade or not: the crossfade mixes two stretches
// a whole number of periods apart. A turn a frame off its place shows as a step in the signal,
// and a turn at a cycle's first frame as a pass shorter than the loop. So every output frame
// past the attack steps no more than the sine itself does, no 2-ms stretch dips, and at each
// cycle's end the tap reads exactly where the loop's length puts it: a pass lasts
// 38,400 / 2^(s/12) frames without a crossfade (25,628.9 at +7 semitones) and that less the
// crossfade's 3,840 with Cross Fade 0.2.
TEST_F(SamplerPlaybackTest, LoopsTurnWhereTheirEndFallsWithAndWithoutACrossfade)
{
    const std::string file = sine("loop450.wav", 450.0);
    struct Case {
        float semitones, crossFade;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{7.0f, 0.0f}, Case{0.0f, 0.2f}, Case{7.0f, 0.2f}}) {
        SCOPED_TRACE(::testing::Message() << "+" << c.semitones << " semitones, Cross Fade " << c.crossFade);
        RuzirIdaveze* m = player(1);
        load(m, 0, file);
        setInt(m, RuzirIdaveze::kAudioOutput, 0, 1); // past the master gain's glide
        setInt(m, RuzirIdaveze::kTrackPitch, 0, 1);
        setInt(m, RuzirIdaveze::kBoundsMode, 0, 1);
        setFloat(m, RuzirIdaveze::kLoopStart, 0, 10.0f);
        setFloat(m, RuzirIdaveze::kLoopEnd, 0, 90.0f);
        setFloat(m, RuzirIdaveze::kCrossFade, 0, c.crossFade);
        midi(m, 0, on(0, 60.0f + c.semitones));
        cycle(m);
        AudioSampleNode* sample = sampleOf(voiceOf(m, 0));
        ASSERT_NE(sample, nullptr);
        const double rate = std::pow(2.0, c.semitones / 12.0);
        ASSERT_NEAR(sample->getPlayIncrement(), rate, 1e-5);
        const double loopStart = 4800.0, loopEnd = 43200.0;
        ASSERT_EQ(sample->getLoopStartIndex(), loopStart);
        ASSERT_EQ(sample->getLoopEndIndex(), loopEnd);
        const double pass = loopEnd - sample->getCrossFadeLength() - loopStart;
        EXPECT_EQ(pass, c.crossFade > 0.0f ? 34560.0 : 38400.0);

        std::vector<float> heard;
        const uint32_t cycles = uint32_t((loopEnd + 4.0 * pass) / rate / kFrames) + 1;
        double worstPosition = 0.0;
        uint32_t checkedEnds = 0;
        for (uint32_t k = 1; k < cycles; ++k) {
            cycle(m);
            const float* d = channel(m, 1, 0);
            ASSERT_NE(d, nullptr);
            heard.insert(heard.end(), d, d + kFrames);
            if (sample->getCrossFadePhase() > 0.0f)
                continue; // a crossfade runs on: tap A has left the loop's straight path
            const double u = double(k + 1) * kFrames * rate;
            const double want = u < loopStart + pass ? u : loopStart + std::fmod(u - loopStart, pass);
            worstPosition = std::max(worstPosition, std::fabs(double(sample->getTapA()->getPosition()) - want));
            ++checkedEnds;
        }
        EXPECT_GT(checkedEnds, cycles / 2);
        EXPECT_LT(worstPosition, 0.05) << "frames off the looped position at a cycle's end";

        // The sound from well past the attack on.
        const size_t from = 16384;
        ASSERT_GT(heard.size(), from + 3 * size_t(pass / rate));
        float peak = 0.0f;
        for (size_t j = from; j < heard.size(); ++j)
            peak = std::max(peak, std::fabs(heard[j]));
        ASSERT_GT(peak, 0.05f);
        const double w = 2.0 * M_PI * 450.0 * rate / kRate;
        const double sineStep = 2.0 * peak * std::sin(w / 2.0);
        double worstStep = 0.0, lowest = 1.0;
        size_t stepAt = 0, lowAt = 0;
        for (size_t j = from + 1; j < heard.size(); ++j) {
            const double s = std::fabs(double(heard[j]) - heard[j - 1]);
            if (s > worstStep) {
                worstStep = s;
                stepAt = j;
            }
        }
        // Every stretch of one period reaches the sine's peak: a dip shows at once.
        const size_t period = size_t(std::ceil(2.0 * M_PI / w)) + 1;
        for (size_t j = from; j + period <= heard.size(); j += 8) {
            float top = 0.0f;
            for (size_t i = j; i < j + period; ++i)
                top = std::max(top, std::fabs(heard[i]));
            const double r = double(top) / peak;
            if (r < lowest) {
                lowest = r;
                lowAt = j;
            }
        }
        EXPECT_LT(worstStep / sineStep, 1.03) << "a step at output frame " << stepAt;
        EXPECT_GT(lowest, 0.97) << "a dip at output frame " << lowAt;
    }
}

// Two zones in one mute group, each on an output of its own: a note for the second zone at a
// control frame inside a cycle lets the first zone's voice go at that frame. Up to it the
// first zone sounds as it would without the choke, from it on it falls away.
TEST_F(SamplerPlaybackTest, AChokeLetsTheOtherZoneGoAtTheChokingNotesFrame)
{
    const std::string file = sine("choke.wav", 440.0, 1, 2.0);
    const auto setUpPair = [&]() {
        RuzirIdaveze* m = player(2);
        load(m, 0, file);
        for (uint32_t z = 0; z < 2; ++z) {
            setInt(m, RuzirIdaveze::kMuteGroup, z, 3);
            setInt(m, RuzirIdaveze::kAudioOutput, z, 1 + z);
            setFloat(m, 5022, z, -40.0f); // a short release: the fall shows within the cycle
        }
        setInt(m, RuzirIdaveze::kMaxNote, 0, 63);
        setInt(m, RuzirIdaveze::kMinNote, 1, 64);
        midi(m, 0, on(0, 60));
        for (int i = 0; i < 40; ++i)
            cycle(m);
        return m;
    };
    for (const uint32_t at : {0u, 1u, 25u, 40u, 63u}) {
        SCOPED_TRACE(::testing::Message() << "choke at control frame " << at);
        RuzirIdaveze* choked = setUpPair();
        RuzirIdaveze* alone = setUpPair();
        midi(choked, at, on(0, 70));
        cycle(choked);
        cycle(alone);
        const float* heard = channel(choked, 1, 0);
        const float* plain = channel(alone, 1, 0);
        ASSERT_NE(heard, nullptr);
        ASSERT_NE(plain, nullptr);
        const uint32_t frame = at * kCtlRate;
        for (uint32_t j = 0; j < frame; ++j)
            ASSERT_EQ(heard[j], plain[j]) << "before the choking note, frame " << j;
        // From the note's frame on the voice is in its release.
        double fell = 0.0, full = 0.0;
        for (uint32_t j = frame; j < kFrames; ++j) {
            fell += double(heard[j]) * heard[j];
            full += double(plain[j]) * plain[j];
        }
        EXPECT_LT(fell, full * 0.9);
        EXPECT_GT(full, 0.0);
        // Let go (or over already, for an early choke), nothing left waiting for a later cycle.
        if (SynthNode* voice = voiceOf(choked, 0)) {
            EXPECT_EQ(voice->getEnvelopeStage(), uint32_t(ostrel_node::EnvelopeNode::kRelease));
            EXPECT_EQ(voice->getReleaseOffset(), SynthNode::kNoRelease);
        }
        // The choking zone's own voice sounds on.
        SynthNode* other = voiceOf(choked, 1);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other->getEnvelopeStage(), uint32_t(ostrel_node::EnvelopeNode::kRelease));
    }
}

// Stereo audio loaded into a buffer whose mono audio a voice is playing: the voice plays the
// mono audio on to its end, heard on both sides once the zone's stage reads two channels.
TEST_F(SamplerPlaybackTest, AVoiceOnMonoAudioIsHeardOnBothSidesOnceItsZoneTurnsStereo)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine("mono.wav", 440.0, 1, 2.0));
    midi(m, 0, on(0, 60));
    play(m, 8);
    SynthNode* voice = voiceOf(m, 0);
    ASSERT_NE(voice, nullptr);
    load(m, 0, sine("stereo.wav", 440.0, 2, 2.0));
    ASSERT_EQ(voiceOf(m, 0), voice) << "the same voice plays on";
    ASSERT_EQ(m->getZoneInfo(0)->getPanVolNode()->getStereoInput(), 1u);
    play(m, 4);
    std::vector<float> left, right;
    for (int i = 0; i < 16; ++i) {
        cycle(m);
        left.insert(left.end(), channel(m, 0, 0), channel(m, 0, 0) + kFrames);
        right.insert(right.end(), channel(m, 0, 1), channel(m, 0, 1) + kFrames);
    }
    EXPECT_GT(rms(left), 0.01);
    EXPECT_NEAR(rms(right), rms(left), rms(left) * 0.05);
}

// Zone and buffer indexes a remote or OSC names: a value past the zones or buffers the sampler
// has is refused before anything is written or told, even where a record is still held past
// the count; a new sampler's missing zone announces zeros without a line per value.
TEST_F(SamplerPlaybackTest, IndexesPastTheZonesAndBuffersAreRefusedAndAMissingZoneReadsQuietly)
{
    RuzirIdaveze* m = player(2, 2);
    engine->bind();
    ostrel_model::ZoneInfo* kept = m->getZoneInfo(1);
    ASSERT_NE(kept, nullptr);
    const float before = kept->getZoneParam(RuzirIdaveze::kLoopEnd).asFloat();
    m->setNumZones(1); // the record of zone 1 stays in the list
    logs.take();
    struct Write {
        uint32_t id, index;
        const char* what;
    };
    const Write writes[] = {
        {RuzirIdaveze::kLoopEnd, 1, "zones"},        {RuzirIdaveze::kLoopEnd, 7, "zones"},
        {RuzirIdaveze::kLoopEnd, 0xFFFFFFFEu, "zones"}, {RuzirIdaveze::kFeedback, 2, "buffers"},
        {RuzirIdaveze::kFeedback, 0xFFFFFFFEu, "buffers"},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(::testing::Message() << w.id << "/" << w.index);
        const uint32_t told = queued(m, w.id, w.index);
        setFloat(m, w.id, w.index, 12.0f);
        EXPECT_EQ(queued(m, w.id, w.index), told);
        EXPECT_EQ(ostrel_test::occurrences(logs.take(), std::string("refused index ") + std::to_string(int(w.index))),
                  1u);
    }
    EXPECT_EQ(kept->getZoneParam(RuzirIdaveze::kLoopEnd).asFloat(), before);
    // Inside the counts the writes go through.
    const uint32_t told = queued(m, RuzirIdaveze::kFeedback, 1);
    setFloat(m, RuzirIdaveze::kLoopEnd, 0, 80.0f);
    setFloat(m, RuzirIdaveze::kFeedback, 1, 50.0f);
    EXPECT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopEnd, 0), 80.0f);
    EXPECT_EQ(m->getBufferParmFloat(RuzirIdaveze::kFeedback, 1), 50.0f);
    EXPECT_GE(queued(m, RuzirIdaveze::kLoopEnd, 0), 1u);
    EXPECT_EQ(queued(m, RuzirIdaveze::kFeedback, 1), told + 1);

    // A new sampler's panel asks for its current zone before there is one.
    RuzirIdaveze* fresh = make();
    engine->bind();
    fresh->setNumZones(0);
    logs.take();
    fresh->setZoneParamsChanged(0);
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(engine->mm, 4);
    fresh->olh_setZoneParamsChanged(0, 0, values);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "invalid index"), 0u);
    ASSERT_EQ(values->getCount(), 4u * 72);
    for (uint32_t i = 0; i < 72; ++i)
        ASSERT_EQ(values->getValue(4 * i + 2).asInt(), 0) << i;
}

// A take recorded over an xrun: the device's sample time jumps by the cycle it played
// without us. The record head passes that cycle as silence, so the loop closed on the stop
// beat is as long as the device time from the start beat to it, and everything after the
// gap sits where the clock put it; without a valid sample time nothing is made up.
TEST_F(SamplerPlaybackTest, AnXrunDuringATakeIsRecordedAsSilenceAndTheTakeKeepsItsLength)
{
    struct Case {
        const char* what;
        bool stamped;
        uint32_t missedCycles;
    };
    for (const Case c : {Case{"one missed cycle", true, 1}, Case{"three missed cycles", true, 3},
                         Case{"no time stamps", false, 0}}) {
        SCOPED_TRACE(c.what);
        RuzirIdaveze* m = player(0);
        engine->bind();
        auto* audio = ostrel_model::MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                               48000, 2,
                                                               ostrel_model::MediaBufferAudioNg::kDefaultCrossfadeLength);
        m->makeNewAudioBufferActive(0, audio);
        m->setBufferParm(RuzirIdaveze::kLooperMode, 0, ParamValue::fromInt(1));
        m->getPortById(1000)->setKeepOwnBuffer(1);
        settle();
        engine->bind();
        const auto ramp = [](uint64_t t) { return float(double(t + 1) * 1e-5); };
        // One device cycle: its input is the ramp at the device's frames; a beat at `beat`.
        const auto deviceCycle = [&](uint64_t cycleIndex, int32_t beat) {
            const uint64_t t0 = cycleIndex * kFrames;
            auto* in = dynamic_cast<MediaBufferAudio*>(m->getPortById(1000)->getMediaBuffer());
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < kFrames; ++i)
                    in->getAudioBufferList()->channelData(ch)[i] = ramp(t0 + i);
            ostrel_model::AudioTimeStamp stamp;
            stamp.sampleTime = double(t0);
            stamp.flags = c.stamped ? ostrel_model::AudioTimeStamp::kSampleTimeValid : 0u;
            context->beginCycle(stamp);
            context->setBeatStartFrame(beat < 0 ? -1 : beat / int32_t(kCtlRate));
            cycle(m);
            context->setBeatStartFrame(-1);
        };
        for (uint64_t k = 0; k < 4; ++k)
            deviceCycle(k, -1); // the idle loop runs with the clock
        setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
        setInt(m, RuzirIdaveze::kRecOn, 0, 1);
        const uint64_t start = 4, gapAt = 8, stop = 16;
        deviceCycle(start, 0);
        ASSERT_EQ(audio->getRecordFlag(), 1u);
        for (uint64_t k = start + 1; k < stop; ++k)
            if (k < gapAt || k >= gapAt + c.missedCycles)
                deviceCycle(k, -1);
        setInt(m, RuzirIdaveze::kRecOn, 0, 0);
        deviceCycle(stop, 0);
        ASSERT_EQ(audio->getRecordFlag(), 0u);
        const uint32_t rendered = uint32_t(stop - start - c.missedCycles) * kFrames;
        const uint32_t L = audio->getNumFrames();
        if (!c.stamped) {
            EXPECT_EQ(L, rendered) << "only the frames rendered";
            continue;
        }
        EXPECT_EQ(L, uint32_t(stop - start) * kFrames);
        const float* loop = audio->getAudioBufferList()->channelData(0);
        const uint32_t gapFrom = uint32_t(gapAt - start) * kFrames, gapTo = gapFrom + c.missedCycles * kFrames;
        for (uint32_t j = gapFrom + 8; j < gapTo - 8; ++j)
            ASSERT_EQ(loop[j], 0.0f) << "the missed frames are silence, frame " << j;
        // Before and after the gap, each frame holds the input of its own device frame.
        for (uint32_t j = kFrames + 8; j + 8 < L - kFrames; ++j) {
            if (j + 8 >= gapFrom && j < gapTo + 8)
                continue;
            ASSERT_NEAR(loop[j], ramp(start * kFrames + j), 2e-7) << j;
        }
    }
}

// The stop beat itself falls among the frames the device played without us: the clock tells
// it at the first frame after them, up to a cycle late. The take still closes on the beat
// (4,500 bpm: a beat every 640 frames; start on beat 2, stop on beat 7, five beats).
TEST_F(SamplerPlaybackTest, AStopBeatAmongMissedFramesClosesTheTakeOnItsBeat)
{
    context->setTempo(4500.0f);
    RuzirIdaveze* m = player(0);
    engine->bind();
    auto* audio = ostrel_model::MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4, 48000,
                                                           2, ostrel_model::MediaBufferAudioNg::kDefaultCrossfadeLength);
    m->makeNewAudioBufferActive(0, audio);
    m->setBufferParm(RuzirIdaveze::kLooperMode, 0, ParamValue::fromInt(1));
    m->getPortById(1000)->setKeepOwnBuffer(1);
    settle();
    engine->bind();
    const auto deviceCycle = [&](uint64_t index, int32_t beat) {
        ostrel_model::AudioTimeStamp stamp;
        stamp.sampleTime = double(index * kFrames);
        stamp.flags = ostrel_model::AudioTimeStamp::kSampleTimeValid;
        context->beginCycle(stamp);
        context->setBeatStartFrame(beat < 0 ? -1 : beat / int32_t(kCtlRate));
        cycle(m);
        context->setBeatStartFrame(-1);
    };
    for (uint64_t k = 0; k < 5; ++k)
        deviceCycle(k, -1);
    setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    deviceCycle(5, 0); // beat 2 at frame 1,280
    for (uint64_t k = 6; k < 17; ++k)
        deviceCycle(k, -1);
    setInt(m, RuzirIdaveze::kRecOn, 0, 0);
    // Cycle 17 (frames 4,352 to 4,607, beat 7 at 4,480) is missed; the beat comes at 18's start.
    deviceCycle(18, 0);
    ASSERT_EQ(audio->getRecordFlag(), 0u);
    EXPECT_EQ(audio->getNumFrames(), 5u * 640u);
}

} // namespace
} // namespace ostrel_sampler_test
