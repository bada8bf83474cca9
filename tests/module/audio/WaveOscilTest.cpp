// The wavetable oscillator rendered cycle by cycle: pitch from the fixed note and from the
// pitch input, the glide, the offsets, timbre across the series, tables taken from the
// dispatcher's answers, wave files per wave number, and MIDI that neither starts nor stops it.

#include "module/audio/EffectFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "module/audio/WaveOscil.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"
#include "support/AllocCounter.h"

#include <bit>
#include <cmath>
#include <vector>

using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;
using ostrel_module::WaveOscil;

namespace {

using namespace ostrel_effect_test;

class WaveOscilTest : public EffectTest {
protected:
    // `series` series of 8 octaves, each waveform 2048 samples of `shape(series, k)`.
    template <class F>
    WaveTable* table(uint32_t series, F shape)
    {
        WaveTable* t = WaveTable::create(mm());
        std::vector<float> w(2048);
        for (uint32_t s = 0; s < series; ++s) {
            WaveSeries* ws = WaveSeries::create(mm());
            for (uint32_t k = 0; k < w.size(); ++k)
                w[k] = shape(s, k);
            for (uint32_t o = 0; o < 8; ++o)
                ws->setWaveformAt(Waveform::createWithSamples(mm(), w.data(), uint32_t(w.size())), o);
            t->addSeries(ws);
        }
        return t;
    }
    WaveTable* sineTable()
    {
        return table(1, [](uint32_t, uint32_t k) { return std::sin(6.2831853f * float(k) / 2048.0f); });
    }
    // The dispatcher's answer to a request of `code`, carrying `table`.
    void answer(WaveOscil* m, uint32_t code, WaveTable* t)
    {
        deliver(m, ostrel_base::StandardMessage::create(mm(), code, ostrel_base::EntityId{1, 0, 1, 1}, m->getEntityId(),
                                                        nullptr, t));
    }
    WaveOscil* oscil(WaveTable* t)
    {
        auto* m = make<WaveOscil>();
        answer(m, WaveOscil::kReadWaveTable, t);
        return m;
    }
    std::vector<float> play(WaveOscil* m, uint32_t cycles)
    {
        std::vector<float> out;
        renderInto(m, WaveOscil::kAudioOutPort, cycles, &out);
        return out;
    }
};

TEST_F(WaveOscilTest, FixedNote57Plays440AndNotesNeitherStartNorStopIt)
{
    WaveOscil* m = oscil(sineTable());
    link(m->getPortById(WaveOscil::kMidiInPort), midiSrc[0]);
    m->setIntParam(WaveOscil::kTuningMode, 1);
    m->setFloatParam(WaveOscil::kAbsoluteTuning, 57.0f);
    m->preProdSetup(ctx);
    answer(m, WaveOscil::kReadWaveTable, m->getWaveTable());
    const std::vector<float> before = play(m, 20);
    EXPECT_NEAR(440.0, frequency(before, 512), 0.5);
    addMidi(0, on(0, 60.0f, 1.0f));
    addMidi(10, off(0, 60.0f));
    const std::vector<float> after = play(m, 4);
    EXPECT_NEAR(rms(before, 512), rms(after), 0.01);
    EXPECT_NEAR(440.0, frequency(after), 2.0);
}

TEST_F(WaveOscilTest, PitchInputTracksAnOctave)
{
    WaveOscil* m = oscil(sineTable());
    link(m->getPortById(WaveOscil::kPitchInPort), cvSrc[0]);
    fillCv(0, 57.0f);
    EXPECT_NEAR(440.0, frequency(play(m, 20), 512), 0.5);
    fillCv(0, 69.0f);
    EXPECT_NEAR(880.0, frequency(play(m, 20), 512), 1.0);
}

TEST_F(WaveOscilTest, FreeModeGlidesHalfAPercentOfTheDistancePerControlFrame)
{
    WaveOscil* m = oscil(sineTable());
    m->setIntParam(WaveOscil::kTuningMode, 1);
    EXPECT_EQ(60.0f, m->getFreePitch());
    m->setFloatParam(WaveOscil::kAbsoluteTuning, 72.0f);
    play(m, 1);
    EXPECT_NEAR(60.0 + 12.0 * (1.0 - std::pow(0.995, double(kProcCtlFrames))), m->getFreePitch(), 1e-3);
    // 99 % of the way takes 919 control frames: more than 14 cycles of 64, at most 15.
    play(m, 13);
    EXPECT_LT(m->getFreePitch(), 60.0f + 0.99f * 12.0f);
    play(m, 1);
    EXPECT_GE(m->getFreePitch(), 60.0f + 0.99f * 12.0f);
}

// The glide skips a cycle's steps once a step no longer moves it: every cycle's pitch must
// still be bit for bit what stepping every control frame gives, through settling and after
// a new target sets it moving again.
TEST_F(WaveOscilTest, FreeModeGlideMatchesEveryControlFrameStepThroughSettling)
{
    WaveOscil* m = oscil(sineTable());
    m->setIntParam(WaveOscil::kTuningMode, 1);
    float reference = m->getFreePitch();
    auto stepAll = [&](float target) {
        for (uint32_t c = 0; c < kProcCtlFrames; ++c)
            reference = reference * 0.995f + target * 0.004999995f;
    };
    for (float target : {72.0f, 59.5f}) {
        m->setFloatParam(WaveOscil::kAbsoluteTuning, target);
        // 5000 control frames and more: settled to the last bit well before the end.
        for (int cycle = 0; cycle < 100; ++cycle) {
            play(m, 1);
            stepAll(target);
            ASSERT_EQ(std::bit_cast<uint32_t>(reference), std::bit_cast<uint32_t>(m->getFreePitch()))
                << "target " << target << " cycle " << cycle;
        }
        float next = reference * 0.995f + target * 0.004999995f;
        EXPECT_EQ(reference, next) << "the glide settled on " << target;
    }
}

TEST_F(WaveOscilTest, OffsetTuningTable)
{
    WaveOscil* m = oscil(sineTable());
    struct Case {
        int32_t interval, octave;
        float fine, expected;
    };
    for (const Case& c : {Case{7, 4, 0.0f, 0.0f}, Case{8, 4, 0.0f, 1.0f}, Case{7, 5, 0.0f, 12.0f},
                          Case{0, 0, -1.0f, -56.0f}, Case{7, 4, 0.5f, 0.5f}}) {
        m->setIntParam(WaveOscil::kIntervalOffset, c.interval);
        m->setIntParam(WaveOscil::kOctaveOffset, c.octave);
        m->setFloatParam(WaveOscil::kFineTune, c.fine);
        EXPECT_FLOAT_EQ(c.expected, m->offsetTuning());
        EXPECT_FLOAT_EQ(c.expected, m->getOscillator()->getOffsetTune());
    }
}

TEST_F(WaveOscilTest, TimbreChoosesAndBlendsSeries)
{
    // Series s holds the constant s + 1: the output tells which series sound and how much.
    WaveOscil* m = oscil(table(3, [](uint32_t s, uint32_t) { return float(s + 1); }));
    struct Case {
        float timbre, expected;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{0.5f, 2.0f}, Case{1.0f, 3.0f}, Case{0.25f, 1.5f}}) {
        m->setFloatParam(WaveOscil::kTimbre, c.timbre);
        const std::vector<float> out = play(m, 1);
        EXPECT_FLOAT_EQ(c.expected, out[100]) << c.timbre;
    }
    // The second channel stays silent.
    EXPECT_EQ(0.0f, channelOf(m, WaveOscil::kAudioOutPort, 1)[100]);
}

TEST_F(WaveOscilTest, BypassAndNoTableAreSilence)
{
    WaveOscil* m = make<WaveOscil>();
    EXPECT_EQ(0.0f, peak(play(m, 2)));
    answer(m, WaveOscil::kReadWaveTable, sineTable());
    EXPECT_GT(peak(play(m, 2)), 0.5f);
    m->setIntParam(109, 1);
    EXPECT_EQ(0.0f, peak(play(m, 2)));
}

TEST_F(WaveOscilTest, AReadTablePlaysABuiltOneIsKeptForExportOnly)
{
    WaveTable* first = sineTable();
    WaveOscil* m = oscil(first);
    EXPECT_EQ(first, m->getWaveTable());
    EXPECT_EQ(first, m->getOscillator()->getWaveTable());
    EXPECT_EQ(first->getSeriesAt(0)->getWaveformAt(0)->getBuffer(), m->getCurrentWaveBuffer());
    EXPECT_EQ(0u, m->getWaveNumber());
    WaveTable* built = sineTable();
    answer(m, WaveOscil::kBuildWaveTable, built);
    EXPECT_EQ(built, m->getWaveTable());
    EXPECT_EQ(first, m->getOscillator()->getWaveTable());
    // An answer without a table changes nothing.
    answer(m, WaveOscil::kReadWaveTable, nullptr);
    EXPECT_EQ(built, m->getWaveTable());
}

TEST_F(WaveOscilTest, WaveFilesGoToTheirWaveNumberAndANumberWithoutOneShowsNothing)
{
    WaveOscil* m = make<WaveOscil>();
    const std::string path = sine("w.wav", 440.0, 0.1);
    float rate = 0.0f;
    MediaBufferAudio* b = readBuffer(path, &rate);
    deliver(m, reply(m, {path}, b, rate, 0));
    EXPECT_EQ(b, m->getWaveBuffer(0));
    EXPECT_EQ(b, m->getCurrentWaveBuffer());
    ASSERT_NE(nullptr, m->getWavePath(0));
    m->setFloatParam(WaveOscil::kLoopStart, 20.0f);
    m->setFloatParam(WaveOscil::kLoopEnd, 80.0f);
    auto* picture = dynamic_cast<ostrel_base::ParamValueArray*>(m->getProperty(WaveOscil::kPropWaveform, nullptr));
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(1200u, picture->getCount());

    m->setProperty(WaveOscil::kPropWaveNumber, ostrel_base::Integer::create(mm(), 3), nullptr);
    EXPECT_EQ(3u, m->getWaveNumber());
    EXPECT_EQ(nullptr, m->getCurrentWaveBuffer());
    EXPECT_EQ(nullptr, m->getProperty(WaveOscil::kPropWaveform, nullptr));
    EXPECT_EQ(0.0f, m->getFloatParam(WaveOscil::kLoopStart));
    EXPECT_EQ(100.0f, m->getFloatParam(WaveOscil::kLoopEnd));

    m->setProperty(WaveOscil::kPropWaveNumber, ostrel_base::Integer::create(mm(), 0), nullptr);
    EXPECT_EQ(b, m->getCurrentWaveBuffer());
    EXPECT_EQ(20.0f, m->getFloatParam(WaveOscil::kLoopStart));
    EXPECT_EQ(80.0f, m->getFloatParam(WaveOscil::kLoopEnd));

    // A reply for a number out of range, or without a buffer, changes nothing.
    deliver(m, reply(m, {path}, b, rate, 11));
    deliver(m, reply(m, {path}, nullptr, rate, 1));
    EXPECT_EQ(nullptr, m->getWaveBuffer(1));
}

TEST_F(WaveOscilTest, SetUpLogsTheNoteTableOnce)
{
    WaveOscil* m = make<WaveOscil>();
    logs.take();
    m->preProdSetup(ctx);
    const std::string log = logs.take();
    size_t lines = 0;
    for (size_t at = log.find("WaveOscil noteNum: "); at != std::string::npos; at = log.find("WaveOscil noteNum: ", at + 1))
        ++lines;
    EXPECT_EQ(140u, lines);
    EXPECT_NE(std::string::npos, log.find("WaveOscil.preProdSetup Note Table\n"));
    for (const char* line : {"WaveOscil noteNum: 57 name: A2 freq: 440.000000 nomTable: 100\n",
                             "WaveOscil noteNum: 0 name: C-2 freq: 16.3515",
                             "WaveOscil noteNum: 139 name: G9 freq: "})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
}

// The panel asks through the indexed form: the list of the domain's wavetables (none come with
// it) and the current wave's picture at the width asked.
TEST_F(WaveOscilTest, IndexedQueriesAnswerTheTableNamesAndTheWavePicture)
{
    WaveOscil* m = make<WaveOscil>();
    auto* names = dynamic_cast<ostrel_base::ArrayList*>(m->getIndexedProperty(WaveOscil::kPropTableNames, 0, nullptr));
    ASSERT_NE(nullptr, names);
    EXPECT_EQ(0u, names->size());
    EXPECT_EQ(nullptr, m->getIndexedProperty(WaveOscil::kPropWaveform, 0, nullptr));
    const std::string path = sine("w.wav", 440.0, 0.1);
    float rate = 0.0f;
    // The buffer is read before the reply is made: the rate is one of the reply's arguments.
    ostrel_model::MediaBufferAudio* buffer = readBuffer(path, &rate);
    deliver(m, reply(m, {path}, buffer, rate, 0));
    auto* picture = dynamic_cast<ostrel_base::ParamValueArray*>(
        m->getIndexedProperty(WaveOscil::kPropWaveform, 0, ostrel_base::Integer::create(mm(), 5)));
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(10u, picture->getCount());
}

// The FM input, scaled by "FM Amount", joins the phase step of every frame: a constant input
// moves the phase input x amount table samples a frame further than no input does.
TEST_F(WaveOscilTest, FmInputTimesItsAmountJoinsThePhaseStep)
{
    struct Case {
        float input;
        float amount;
    };
    const Case cases[] = {{0.0f, 1.0f}, {0.25f, 1.0f}, {0.25f, 2.0f}, {-0.5f, 0.5f}};
    double still = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount * c.input);
        WaveOscil* m = oscil(sineTable());
        Port* fm = audioSource(1);
        link(m->getPortById(WaveOscil::kFmInPort), fm);
        fill(fm, 0, c.input);
        m->setIntParam(WaveOscil::kTuningMode, 1);
        m->setFloatParam(WaveOscil::kAbsoluteTuning, 57.0f);
        m->setFloatParam(WaveOscil::kFmAmount, c.amount);
        m->render(ctx);
        const double start = m->getOscillator()->getPhase();
        m->render(ctx);
        // The phase wraps many times a cycle: compared on the circle of the waveform.
        const double moved = m->getOscillator()->getPhase() - start;
        if (c.input == 0.0f) {
            still = moved;
            continue;
        }
        double off = std::fmod(moved - still - double(kProcFrames) * double(c.input * c.amount), 2048.0);
        if (off > 1024.0)
            off -= 2048.0;
        if (off < -1024.0)
            off += 2048.0;
        EXPECT_NEAR(0.0, off, 1e-6);
    }
}

TEST_F(WaveOscilTest, ThousandCyclesTakeNothingFromTheHeapWhileTablesAndFilesArrive)
{
    WaveOscil* m = oscil(sineTable());
    m->setFloatParam(WaveOscil::kTimbre, 0.3f);
    m->setFloatParam(WaveOscil::kFmAmount, 2.0f);
    const std::string path = sine("a.wav", 220.0, 0.05);
    float rate = 0.0f;
    MediaBufferAudio* b = readBuffer(path, &rate);
    b->retain();
    cycle({m});
    ostrel_test::AllocCounts total;
    for (uint32_t k = 0; k < 1000; ++k) {
        // Between cycles, as the engine delivers them: a new table now and then, a wave file.
        if (k % 100 == 50)
            answer(m, WaveOscil::kReadWaveTable, sineTable());
        if (k % 100 == 75)
            deliver(m, reply(m, {path}, b, rate, int32_t(k / 100 % 3)));
        ostrel_test::AllocCounter counter;
        m->render(ctx);
        total += counter.counts();
        engine.domain->drainAutoreleasePool();
        disp.domain->drainAutoreleasePool();
    }
    EXPECT_EQ(0u, total.total()) << total.describe();
    EXPECT_GT(peak(output(m, 0)), 0.5f);
    b->release();
}

TEST_F(WaveOscilTest, StreamKeepsThePathAndNothingElse)
{
    WaveOscil* m = oscil(sineTable());
    m->setFloatParam(WaveOscil::kTimbre, 0.75f);
    WaveOscil* back = roundTrip(m);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0.75f, back->getFloatParam(WaveOscil::kTimbre));
    ASSERT_NE(nullptr, back->getWaveTable());
    EXPECT_EQ(0u, back->getWaveTable()->getNumSeries());
    back->release();
}

} // namespace
