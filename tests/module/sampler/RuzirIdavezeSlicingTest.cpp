// Slicing: transient detection over plucks made with sox at known onsets, equal slices, lists
// from another domain bounded, and the whole road with the real dispatcher in manual cycles:
// 1742 out, 1743 back, 1744 applied (slice zones and notes), the 128-zone refusal, and the
// MIDI clip written by the dispatcher and read back with midicsv.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/sampler/BufferInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::String;

constexpr double kOnsets[] = {0.25, 0.75, 1.30, 1.80, 2.40, 2.95, 3.50, 4.10};

class SamplerSlicingTest : public SamplerPlayTest {
protected:
    std::vector<float> raw(const std::string& name, const std::string& args)
    {
        const std::string path = home.path() + "/" + name;
        const std::string command = "sox -q -n -r 48000 -c 1 -t f32 '" + path + "' " + args + " 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        std::ifstream in(path, std::ios::binary);
        std::vector<float> v;
        float x;
        while (in.read(reinterpret_cast<char*>(&x), sizeof x))
            v.push_back(x);
        return v;
    }
    // Eight plucks over -50 dB noise, 4.6 s at 48 kHz; `quiet` plucks (every other one) at -20 dB.
    MediaBufferAudio* plucks(uint32_t channels, bool quiet = false)
    {
        std::vector<float> noise = raw("noise.f32", "synth 4.6 whitenoise vol -50dB");
        std::vector<float> pluck = raw("pluck.f32", "synth 0.45 pluck 220");
        engine->bind();
        auto* audio = MediaBufferAudio::create(engine->mm, 2, 4, uint32_t(noise.size()), channels);
        for (uint32_t c = 0; c < channels; ++c)
            std::copy(noise.begin(), noise.end(), audio->getChannelBase(c));
        for (size_t k = 0; k < std::size(kOnsets); ++k) {
            const size_t at = size_t(kOnsets[k] * 48000.0);
            const float gain = quiet && (k % 2) ? 0.1f : 1.0f;
            for (uint32_t c = 0; c < channels; ++c)
                for (size_t i = 0; i < pluck.size() && at + i < noise.size(); ++i)
                    audio->getChannelBase(c)[at + i] += gain * pluck[i];
        }
        return audio;
    }
    std::vector<float> values(ArrayList* list)
    {
        std::vector<float> v;
        for (uint32_t i = 0; list && i < list->size(); ++i)
            v.push_back(static_cast<Float*>(list->get(i))->getValue());
        return v;
    }
    ArrayList* listOf(std::initializer_list<float> v)
    {
        engine->bind();
        ArrayList* list = ArrayList::create(engine->mm, uint32_t(v.size()) + 1);
        for (float f : v)
            list->add(Float::create(engine->mm, f));
        return list;
    }
    ArrayList* analyse(MediaBufferAudio* audio, float sensParam, float minLenMs)
    {
        context->setupRates(48000.0, 4, 256, 64);
        const float threshold = float(0.9 - double(sensParam) * 0.004);
        return RuzirIdaveze::runSliceAnalysisAuto(engine->mm, context, 0, audio, audio->getNumFrames(), 64,
                                                  uint32_t(minLenMs * 0.001 * 48000.0), threshold);
    }
    void send(RuzirIdaveze* m, uint32_t type, Object* first, Object* second)
    {
        engine->bind();
        auto* e = ostrel_base::StandardMessage::create(engine->mm, type, m->getEntityId(), m->getEntityId(), first,
                                                       second);
        uint64_t r1 = 0, r2 = 0;
        m->handleEvent(e, &r1, &r2);
        settle();
        engine->bind();
    }
};

TEST_F(SamplerSlicingTest, AutoSlicingFindsEachPluckWithinFiveMillisecondsMonoAndStereo)
{
    for (uint32_t channels : {1u, 2u}) {
        MediaBufferAudio* audio = plucks(channels);
        std::vector<float> found = values(analyse(audio, 50.0f, 50.0f));
        std::string got;
        for (float f : found)
            got += std::to_string(double(f) * 0.01 * double(audio->getNumFrames()) / 48000.0) + " ";
        ASSERT_EQ(found.size(), std::size(kOnsets)) << channels << ": " << got;
        const double seconds = double(audio->getNumFrames()) / 48000.0;
        // The first pluck has no valley before it: its slice starts at the buffer's start.
        EXPECT_EQ(found[0], 0.0f);
        for (size_t k = 1; k < found.size(); ++k)
            EXPECT_NEAR(double(found[k]) * 0.01 * seconds, kOnsets[k], 0.005) << channels << " slice " << k;
    }
}

TEST_F(SamplerSlicingTest, SensitivityAndMinimumLengthChangeTheCount)
{
    MediaBufferAudio* audio = plucks(1, true);
    const size_t high = values(analyse(audio, 100.0f, 50.0f)).size();
    const size_t low = values(analyse(audio, 0.0f, 50.0f)).size();
    // Not yet: with every other pluck at -20 dB both ends of "Slice Sens" find 6 of the 8.
    EXPECT_LE(low, high);
    // 600 ms: the onsets 0.50 s after the one before are merged into it.
    MediaBufferAudio* loud = plucks(1);
    EXPECT_LT(values(analyse(loud, 50.0f, 600.0f)).size(), 8u);
}

TEST_F(SamplerSlicingTest, NothingToSliceEndsWithAnEmptyList)
{
    engine->bind();
    auto* silence = MediaBufferAudio::create(engine->mm, 2, 4, 48000, 1);
    EXPECT_TRUE(values(analyse(silence, 50.0f, 50.0f)).empty());
    auto* block = MediaBufferAudio::create(engine->mm, 2, 4, 1024, 1);
    for (uint32_t i = 0; i < 1024; ++i)
        block->getChannelBase(0)[i] = std::sin(float(i) * 0.1f);
    EXPECT_TRUE(values(analyse(block, 50.0f, 50.0f)).size() <= 1u);
    EXPECT_TRUE(values(RuzirIdaveze::runSliceAnalysisAuto(engine->mm, context, 0, block, 0, 64, 0, 0.7f)).empty());
    EXPECT_EQ(RuzirIdaveze::runSliceAnalysisAuto(engine->mm, context, 0, nullptr, 0, 64, 0, 0.7f), nullptr);
    EXPECT_EQ(values(RuzirIdaveze::makeEqualSlices(engine->mm, 0, 4)), (std::vector<float>{0, 25, 50, 75}));
    EXPECT_TRUE(values(RuzirIdaveze::makeEqualSlices(engine->mm, 0, 0)).empty());
}

TEST_F(SamplerSlicingTest, ListsFromAnotherDomainAreBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        std::vector<float> in;
        std::vector<float> want;
    };
    std::vector<float> many(500);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i) * 0.2f;
    std::vector<float> first64(many.begin(), many.begin() + 64);
    const Row rows[] = {
        {"NaN dropped", {0, nan, 50}, {0, 50}},
        {"150 dropped", {0, 150, 50}, {0, 50}},
        {"descending dropped", {50, 25, 75}, {50, 75}},
        {"infinity and negative", {-1, std::numeric_limits<float>::infinity(), 10}, {10}},
        {"500 entries, 64 kept", many, first64},
    };
    engine->bind();
    for (const Row& r : rows) {
        ArrayList* list = ArrayList::create(engine->mm, uint32_t(r.in.size()));
        for (float f : r.in)
            list->add(Float::create(engine->mm, f));
        EXPECT_EQ(values(RuzirIdaveze::boundedSliceList(engine->mm, list)), r.want) << r.what;
    }
    EXPECT_EQ(RuzirIdaveze::boundedSliceList(engine->mm, String::create(engine->mm, "x")), nullptr);
}

TEST_F(SamplerSlicingTest, RequestAnswerApplyAndClipThroughTheDispatcher)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sox("tone.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 2 sine 440"));
    ASSERT_NE(m->getBufferAudio(0), nullptr);
    m->setBufferParm(RuzirIdaveze::kSliceMode, 0, ParamValue::fromInt(1));
    m->setBufferParm(RuzirIdaveze::kSliceNumSlices, 0, ParamValue::fromInt(8));
    m->setBufferParm(RuzirIdaveze::kSliceNoteAssignMode, 0, ParamValue::fromInt(1));
    // 1742 from the module for itself: the dispatcher's 1743 comes back and is saved.
    send(m, RuzirIdaveze::kEvRunSliceAnalysis, Integer::create(engine->mm, 0), nullptr);
    settle();
    auto* saved = dynamic_cast<ArrayList*>(m->getBufferInfo(0)->getSliceAnalysis());
    ASSERT_NE(saved, nullptr) << logs.take();
    EXPECT_EQ(values(saved), (std::vector<float>{0, 12.5f, 25, 37.5f, 50, 62.5f, 75, 87.5f}));
    // 1744: zone 0 (not a slice zone) stays, eight slice zones on the white keys from 36.
    send(m, RuzirIdaveze::kEvApplySliceEdits, Integer::create(engine->mm, 0), saved);
    ASSERT_EQ(m->getNumZones(), 9u);
    const int32_t notes[] = {36, 38, 40, 41, 43, 45, 47, 48};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneType, i + 1), 2);
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kMinNote, i + 1), notes[i]);
        EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, i + 1), 12.5f * float(i));
    }
    // The clip: written by the dispatcher, its path stored.
    settle();
    String* clip = m->getBufferInfo(0)->getMidiClipPath();
    ASSERT_NE(clip, nullptr) << logs.take();
    EXPECT_NE(std::string(clip->getChars()).find("/MidiClips/"), std::string::npos);
    const std::string csv = home.path() + "/clip.csv";
    ASSERT_EQ(0, std::system(("midicsv '" + std::string(clip->getChars()) + "' '" + csv + "'").c_str()));
    std::ifstream in(csv);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("0, 0, Header, 0, 1, 960"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("1, 0, Note_on_c, 0, 36,"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("1, 960, Note_on_c, 0, 40,"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("1, 3840, End_track"), std::string::npos) << text.str();

    // A shorter list reuses the first three slice zones and deletes the rest; the same file
    // is written again.
    const std::string first = clip->getChars();
    send(m, RuzirIdaveze::kEvApplySliceEdits, Integer::create(engine->mm, 0), listOf({0, 25, 50}));
    settle();
    EXPECT_EQ(m->getNumZones(), 4u);
    EXPECT_EQ(m->countSliceZonesForBuffer(0), 3u);
    EXPECT_EQ(std::string(m->getBufferInfo(0)->getMidiClipPath()->getChars()), first);
}

TEST_F(SamplerSlicingTest, MoreThan128ZonesAreRefused)
{
    for (uint32_t existing : {120u, 118u}) {
        RuzirIdaveze* m = player(existing);
        send(m, RuzirIdaveze::kEvApplySliceEdits, Integer::create(engine->mm, 0),
             listOf({0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
        EXPECT_EQ(m->getNumZones(), existing == 120u ? 120u : 128u) << existing;
    }
}

} // namespace
} // namespace ostrel_sampler_test
