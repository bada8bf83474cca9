// Slicing: transient detection over plucks made with sox at known onsets (what the
// sensitivity and the minimum length change), equal slices, lists from another domain and
// from a damaged file bounded, and the whole road with the real dispatcher in manual cycles:
// 1742 out, 1743 back, 1744 applied (slice zones and notes), the slice zones played through
// the render starting on their slices' frames, the 128-zone refusal, and the MIDI clip written
// by the dispatcher and read back with midicsv.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/Clip.h"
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
    // Eight plucks over -50 dB noise, 4.6 s at 48 kHz; `quiet` plucks (every other one) at
    // -18 dB; `pitched` plucks each on a pitch of its own, eighths of an octave apart within
    // one octave (no two an octave apart, whose harmonics would match: a slice is then told
    // apart from the others by its sound).
    std::vector<float> pluckSamples(bool quiet = false, bool pitched = false)
    {
        std::vector<float> v = raw("noise.f32", "synth 4.6 whitenoise vol -50dB");
        const std::vector<float> same = raw("pluck.f32", "synth 0.45 pluck 220");
        for (size_t k = 0; k < std::size(kOnsets); ++k) {
            const std::vector<float> pluck =
                pitched ? raw("pluck" + std::to_string(k) + ".f32",
                              "synth 0.45 pluck " + std::to_string(int(220.0 * std::pow(2.0, double(k) / 8.0))))
                        : same;
            const size_t at = size_t(kOnsets[k] * 48000.0);
            const float gain = quiet && (k % 2) ? 0.1259f : 1.0f; // -18 dB
            for (size_t i = 0; i < pluck.size() && at + i < v.size(); ++i)
                v[at + i] += gain * pluck[i];
        }
        return v;
    }
    MediaBufferAudio* plucks(uint32_t channels, bool quiet = false)
    {
        const std::vector<float> v = pluckSamples(quiet);
        engine->bind();
        auto* audio = MediaBufferAudio::create(engine->mm, 2, 4, uint32_t(v.size()), channels);
        for (uint32_t c = 0; c < channels; ++c)
            std::copy(v.begin(), v.end(), audio->getChannelBase(c));
        return audio;
    }
    // `v` as a 32-bit float WAV file at 48 kHz (the samples kept exactly).
    std::string wavOf(const std::string& name, const std::vector<float>& v)
    {
        const std::string rawPath = home.path() + "/" + name + ".f32";
        {
            std::ofstream out(rawPath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
        }
        return sox(name, "-t f32 -r 48000 -c 1 '" + rawPath + "' -e floating-point -b 32 %OUT%");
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

TEST_F(SamplerSlicingTest, AutoSlicingFindsEachPluckWithinTwoMillisecondsMonoAndStereo)
{
    for (uint32_t channels : {1u, 2u}) {
        MediaBufferAudio* audio = plucks(channels);
        std::vector<float> found = values(analyse(audio, 50.0f, 50.0f));
        std::string got;
        for (float f : found)
            got += std::to_string(double(f) * 0.01 * double(audio->getNumFrames()) / 48000.0) + " ";
        ASSERT_EQ(found.size(), std::size(kOnsets)) << channels << ": " << got;
        const double seconds = double(audio->getNumFrames()) / 48000.0;
        // The first pluck too starts at its onset, not at the buffer's start.
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(double(found[k]) * 0.01 * seconds, kOnsets[k], 0.002) << channels << " slice " << k;
    }
}

// The thresholds are relative: a pluck is found when the envelope rises above the trough
// before it by more than the threshold times the trough. The quiet plucks 0.50 s after a loud
// one (0.75 s and 1.80 s) start on the loud one's release tail and rise about 1.7 times above
// it: "Slice Sens" 100 (threshold 0.5) finds them, 0 (0.9) does not. The quiet plucks 0.55 s
// and 0.60 s after a loud one rise from the noise floor and are found at every sensitivity.
// (At -20 dB the rise from the tail is 1.37 times, below even the lowest threshold.)
TEST_F(SamplerSlicingTest, HigherSensitivityFindsThePlucksOnAnotherPlucksTail)
{
    MediaBufferAudio* audio = plucks(1, true);
    const double seconds = double(audio->getNumFrames()) / 48000.0;
    // The plucks found: a slice starts within 2 ms of its pluck's onset.
    auto onsetsFound = [&](float sens) {
        std::vector<double> onsets;
        const std::vector<float> found = values(analyse(audio, sens, 50.0f));
        for (size_t k = 0; k < std::size(kOnsets); ++k)
            for (float f : found) {
                const double t = double(f) * 0.01 * seconds;
                if (std::fabs(t - kOnsets[k]) <= 0.002)
                    onsets.push_back(kOnsets[k]);
            }
        std::string got;
        for (float f : found)
            got += std::to_string(double(f) * 0.01 * seconds) + " ";
        EXPECT_EQ(onsets.size(), found.size()) << sens << ": every slice starts at a pluck: " << got;
        return onsets;
    };
    const std::vector<double> all(std::begin(kOnsets), std::end(kOnsets));
    EXPECT_EQ(onsetsFound(100.0f), all);
    EXPECT_EQ(onsetsFound(0.0f), (std::vector<double>{0.25, 1.30, 2.40, 2.95, 3.50, 4.10}));
    size_t before = 0;
    for (float sens : {0.0f, 25.0f, 50.0f, 75.0f, 100.0f}) {
        const size_t count = onsetsFound(sens).size();
        EXPECT_GE(count, before) << "sens " << sens << " finds no fewer than a lower one";
        before = count;
    }
}

// 600 ms: a peak within the minimum length of the last peak kept is dropped, so each slice
// runs on over the plucks that follow it within 0.60 s: those 0.50 s after (0.75, 1.80), 0.55 s
// after (2.95) and 0.60 s after (4.10, 28 799 frames after its predecessor's peak) merge;
// 0.25, 1.30, 2.40 and 3.50 start the four slices.
TEST_F(SamplerSlicingTest, MinimumLengthMergesThePlucksWithinItOfTheLastSliceKept)
{
    MediaBufferAudio* audio = plucks(1);
    const double seconds = double(audio->getNumFrames()) / 48000.0;
    const std::vector<float> found = values(analyse(audio, 50.0f, 600.0f));
    ASSERT_EQ(found.size(), 4u);
    const double kept[] = {0.25, 1.30, 2.40, 3.50};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(double(found[k]) * 0.01 * seconds, kept[k], 0.002) << k;
    // 520 ms merges only the plucks 0.50 s after the one before.
    const std::vector<float> shorter = values(analyse(audio, 50.0f, 520.0f));
    ASSERT_EQ(shorter.size(), 6u);
    const double kept500[] = {0.25, 1.30, 2.40, 2.95, 3.50, 4.10};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(double(shorter[k]) * 0.01 * seconds, kept500[k], 0.002) << k;
}

// Every slice starts at its hit's onset (within 2 ms), whatever lies in the gap before it:
// silence, a noise floor (whose quietest frame, where a slice used to start, can lie anywhere
// in the gap), the tail of a hit 60 ms before, or a drum loop's kick, snare and hat made with
// sox. Every hit is found and nothing else.
TEST_F(SamplerSlicingTest, SlicesStartAtTheirHitsOnsetsWithinTwoMilliseconds)
{
    constexpr double kRate = 48000.0;
    // Ten clicks (a 2 kHz ring dying in about 2 ms) at uneven spacing.
    const std::vector<double> clicks = {0.31, 0.62, 1.05, 1.33, 1.80, 2.07, 2.52, 2.95, 3.22, 3.71};
    const std::vector<double> close = {0.20, 0.26, 0.32, 0.60, 0.66, 0.90, 0.96, 1.02, 1.30, 1.36};
    auto click = [&] {
        std::vector<float> c(size_t(0.02 * kRate));
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = float(0.8 * std::exp(-double(i) / (0.002 * kRate)) * std::sin(2.0 * M_PI * 2000.0 * double(i) / kRate));
        return c;
    };
    struct Hit {
        double at;
        std::vector<float> sound;
    };
    struct Case {
        const char* name;
        const char* noise; // sox volume of a white-noise floor, or null for silence
        double seconds;
        std::vector<Hit> hits;
    };
    std::vector<Hit> clean, closeHits, drums;
    for (double t : clicks)
        clean.push_back({t, click()});
    for (double t : close)
        closeHits.push_back({t, click()});
    // A bar of a 120 bpm loop: kick on 1 and 3, snare on 2 and 4, a hat on the off-beats.
    const std::vector<float> kick = raw("kick.f32", "synth 0.22 sine 150:45 fade q 0.001 0.22 0.18");
    const std::vector<float> snare =
        raw("snare.f32", "synth 0.15 whitenoise lowpass 6000 fade q 0.0005 0.15 0.14 vol 0.7");
    const std::vector<float> hat = raw("hat.f32", "synth 0.04 whitenoise highpass 7000 fade q 0.0005 0.04 0.035 vol 0.5");
    for (int step = 0; step < 8; ++step) {
        const double t = 0.1 + 0.25 * step;
        drums.push_back({t, step % 2 ? hat : (step % 4 == 0 ? kick : snare)});
    }
    const Case cases[] = {
        {"clean clicks", nullptr, 4.0, clean},
        {"clicks over -60 dB noise", "-60dB", 4.0, clean},
        {"clicks over -40 dB noise", "-40dB", 4.0, clean},
        {"clicks 60 ms apart", "-60dB", 1.6, closeHits},
        {"a drum loop", "-60dB", 2.2, drums},
    };
    for (const Case& c : cases) {
        std::vector<float> v = c.noise ? raw("floor.f32", "synth " + std::to_string(c.seconds) + " whitenoise vol " + c.noise)
                                       : std::vector<float>(size_t(c.seconds * kRate), 0.0f);
        v.resize(size_t(c.seconds * kRate), 0.0f);
        for (const Hit& h : c.hits) {
            const size_t at = size_t(std::lround(h.at * kRate));
            for (size_t i = 0; i < h.sound.size() && at + i < v.size(); ++i)
                v[at + i] += h.sound[i];
        }
        engine->bind();
        auto* audio = MediaBufferAudio::create(engine->mm, 2, 4, uint32_t(v.size()), 1);
        std::copy(v.begin(), v.end(), audio->getChannelBase(0));
        const std::vector<float> found = values(analyse(audio, 50.0f, 50.0f));
        std::string got;
        for (float f : found)
            got += std::to_string(double(f) * 0.01 * c.seconds) + " ";
        ASSERT_EQ(found.size(), c.hits.size()) << c.name << ": " << got;
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(double(found[k]) * 0.01 * double(v.size()) / kRate, c.hits[k].at, 0.002)
                << c.name << ", hit " << k << ": " << got;
    }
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

// A list saved in a buffer record may come from a damaged file: the reload (1746) hands the
// panel the list bounded, marked as a saved one.
TEST_F(SamplerSlicingTest, ASavedListFromADamagedFileIsHandedOutBounded)
{
    RuzirIdaveze* m = player(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m->getBufferInfo(0)->setSliceAnalysis(listOf({0, nan, 50, 150, 25, 75}));
    engine->bind();
    engine->domain->setRouteViaHub(1); // the panel's domain is reached through the hub
    auto* e = ostrel_base::StandardMessage::create(engine->mm, RuzirIdaveze::kEvReloadSliceAnalysis,
                                                   ostrel_engine_test::kUiEid, m->getEntityId(),
                                                   Integer::create(engine->mm, 0), nullptr);
    uint64_t r1 = 0, r2 = 0;
    m->handleEvent(e, &r1, &r2);
    settle();
    auto answers = ui->keptOfType(RuzirIdaveze::kEvSaveSliceAnalysis);
    ASSERT_EQ(answers.size(), 1u) << logs.take();
    auto* msg = dynamic_cast<ostrel_base::StandardMessage*>(answers[0]);
    ASSERT_NE(msg, nullptr);
    auto* head = dynamic_cast<ostrel_base::ParamValueArray*>(msg->getArgObject());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->getValue(1).asInt(), 1) << "a saved list";
    EXPECT_EQ(values(dynamic_cast<ArrayList*>(msg->getValueObject())), (std::vector<float>{0, 50, 75}));
}

// A start note from a damaged file is held to the range of "Slice Note Assign Start" (0 to
// 120) before the slices' notes are counted from it: the zones and the clip agree, and no sum
// runs past an int.
TEST_F(SamplerSlicingTest, ADamagedStartNoteIsHeldToItsRange)
{
    struct Row {
        int32_t stored;
        int32_t first;
    };
    const Row rows[] = {{std::numeric_limits<int32_t>::max(), 120}, {-5, 0}, {std::numeric_limits<int32_t>::min(), 0}};
    for (const Row& r : rows) {
        RuzirIdaveze* m = player(1);
        m->setBufferParm(RuzirIdaveze::kSliceNoteAssignStart, 0, ParamValue::fromInt(r.stored));
        ASSERT_TRUE(m->applySliceEdits(0, listOf({0, 50})));
        ASSERT_EQ(m->getNumZones(), 3u);
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kMinNote, 1), r.first) << r.stored;
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kMinNote, 2), r.first + 1) << r.stored;
        ostrel_model::MidiClip* clip = m->buildSliceClip(0, listOf({0, 50}));
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumItems(), 4u);
        double beat = 0.0;
        auto* second = dynamic_cast<ostrel_event::MidiEvent*>(clip->getItemAt(2, &beat));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->getData1(), float(r.first + 1)) << r.stored;
        EXPECT_DOUBLE_EQ(beat, 2.0);
    }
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

// Auto slicing end to end: the dispatcher finds the plucks of the file the module plays, and
// once the list is applied the slice zones on notes 36 to 43 each start with the file's frames
// at their own slice's start. Each pluck has a note of its own, so a zone that started at
// another slice, or a few frames off, matches worse than the right frames.
TEST_F(SamplerSlicingTest, SliceZonesPlayTheFirstFramesOfTheirSlices)
{
    context->setupRates(48000.0, 4, 256, 64);
    RuzirIdaveze* m = player(1);
    const std::vector<float> file = pluckSamples(false, true);
    load(m, 0, wavOf("pitched.wav", file));
    ASSERT_NE(m->getBufferAudio(0), nullptr);
    m->setBufferParm(RuzirIdaveze::kSliceMode, 0, ParamValue::fromInt(0));
    m->setBufferParm(RuzirIdaveze::kSliceNoteAssignMode, 0, ParamValue::fromInt(0));
    send(m, RuzirIdaveze::kEvRunSliceAnalysis, Integer::create(engine->mm, 0), nullptr);
    settle();
    auto* saved = dynamic_cast<ArrayList*>(m->getBufferInfo(0)->getSliceAnalysis());
    ASSERT_NE(saved, nullptr) << logs.take();
    const std::vector<float> starts = values(saved);
    ASSERT_EQ(starts.size(), std::size(kOnsets));
    send(m, RuzirIdaveze::kEvApplySliceEdits, Integer::create(engine->mm, 0), saved);
    ASSERT_EQ(m->getNumZones(), 9u);
    play(m, 20); // the master gain settles first

    // Normalised correlation of `n` played frames from `from` with the file from `at`.
    auto match = [&](const std::vector<float>& out, size_t from, int64_t at, size_t n) {
        double cross = 0.0, a = 0.0, b = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double f = at + int64_t(i) >= 0 && size_t(at) + i < file.size() ? file[size_t(at) + i] : 0.0;
            cross += double(out[from + i]) * f;
            a += double(out[from + i]) * out[from + i];
            b += f * f;
        }
        return a > 0.0 && b > 0.0 ? cross / std::sqrt(a * b) : 0.0;
    };
    for (uint32_t i = 0; i < starts.size(); ++i) {
        const uint32_t z = i + 1;
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kMinNote, z), int32_t(36 + i));
        engine->bind();
        for (uint32_t k = 0; k < m->getNumZones(); ++k)
            m->getZoneInfo(k)->getPolyNode()->resetState();
        midi(m, 0, on(0, float(36 + i)));
        const std::vector<float> out = play(m, 12);
        midi(m, 0, off(0, float(36 + i)));
        play(m, 1);
        const size_t first = size_t(std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }) -
                                    out.begin());
        ASSERT_LT(first, size_t(kFrames)) << "zone " << z << " sounds in the note's cycle";
        const int64_t start = int64_t(std::lround(double(starts[i]) * 0.01 * double(file.size())));
        int64_t bestLag = 0;
        double best = -1.0;
        for (int64_t lag = -64; lag <= 64; ++lag) {
            const double c = match(out, 0, start + lag, 2048);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        EXPECT_LE(std::abs(bestLag), 1) << "zone " << z;
        EXPECT_GT(best, 0.95) << "zone " << z;
        for (uint32_t j = 0; j < starts.size(); ++j) {
            const int64_t other = int64_t(std::lround(double(starts[j]) * 0.01 * double(file.size())));
            if (j != i) {
                EXPECT_LT(match(out, 0, other, 2048), 0.5) << "zone " << z << " against slice " << j;
            }
        }
    }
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
