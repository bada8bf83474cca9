// The wavetable data: building tables, series and waveforms, both stream forms keeping the
// order of series and waveforms, and damaged waveform records refused on reading.

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/WaveTable.h"
#include "support/StreamRoundTrip.h"

#include <cstring>
#include <vector>

using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

namespace {

// Fixture for the wave table tests. Objects a test must hold go through keep(), and TearDown gives
// those references back before the base fixture ends, since the objects were made with its mm().
class WaveTableTest : public ostrel_model_test::RegistrarTest {
protected:
    void TearDown() override
    {
        for (ostrel_base::Object* o : held)
            o->release();
        RegistrarTest::TearDown();
    }
    // Takes one reference for the fixture and returns the same pointer, so it can wrap a create
    // call. TearDown releases it, so the test must not; the pointer must not be null.
    template <class T>
    T* keep(T* o)
    {
        o->retain();
        held.push_back(o);
        return o;
    }

    // A waveform of `frames` samples base, base + 1, ...
    Waveform* ramp(float base, uint32_t frames)
    {
        // The vector ends with this call, so its data pointer is good just until createWithSamples
        // returns. ramp(10, 4) gives 10, 11, 12, 13.
        std::vector<float> samples(frames);
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = base + float(i);
        return Waveform::createWithSamples(mm(), samples.data(), frames);
    }
    // A null waveform and one without samples both give an empty vector, so holes in a series can
    // be compared without a check by the caller.
    static std::vector<float> samplesOf(Waveform* w)
    {
        if (!w || !w->getSamples())
            return {};
        return std::vector<float>(w->getSamples(), w->getSamples() + w->getNumFrames());
    }

    // Two series: the first of three waveforms (octaves), the second of one; every waveform's
    // samples tell it apart.
    WaveTable* makeTable()
    {
        // The octaves hold 0 to 3, 10 to 13 and 20 to 23, the second series 100 to 107, so a swap
        // shows up in the values. The table is returned unkept; the caller wraps it in keep().
        WaveTable* table = WaveTable::create(mm());
        table->setName(ostrel_base::String::create(mm(), "Glass"));
        WaveSeries* first = WaveSeries::create(mm());
        for (uint32_t octave = 0; octave < 3; ++octave)
            first->setWaveformAt(ramp(10.0f * float(octave), 4), octave);
        WaveSeries* second = WaveSeries::create(mm());
        second->setWaveformAt(ramp(100.0f, 8), 0);
        table->addSeries(first);
        table->addSeries(second);
        return table;
    }
    // Fits tables from makeTable(), whose name is checked as a literal. A failed ASSERT leaves
    // this helper but not the calling test.
    void expectSameTable(WaveTable* copy, WaveTable* original)
    {
        ASSERT_NE(nullptr, copy);
        ASSERT_NE(nullptr, copy->getName());
        EXPECT_STREQ("Glass", copy->getName()->getChars());
        // The counts must agree before the loops, because the original's indexes are used on the
        // copy as well.
        ASSERT_EQ(original->getNumSeries(), copy->getNumSeries());
        for (uint32_t s = 0; s < original->getNumSeries(); ++s) {
            WaveSeries* a = original->getSeriesAt(s);
            WaveSeries* b = copy->getSeriesAt(s);
            ASSERT_NE(nullptr, b);
            ASSERT_EQ(a->getNumWaveforms(), b->getNumWaveforms());
            for (uint32_t w = 0; w < a->getNumWaveforms(); ++w)
                EXPECT_EQ(samplesOf(a->getWaveformAt(w)), samplesOf(b->getWaveformAt(w))) << "series " << s
                                                                                           << " waveform " << w;
        }
    }

    // The bytes of one waveform record with the frame count set to `claimed` (the samples and
    // sizes left as written).
    ostrel_model_test::Bytes waveformWithCount(uint32_t claimed)
    {
        // Four samples make the record's tail 20 bytes long, so the count sits at size - 20.
        // Claiming 8 leaves just 4 samples behind it.
        Waveform* w = keep(ramp(1.0f, 4));
        uint32_t error = 0;
        ostrel_model_test::Bytes bytes = writeBinary(w, &error);
        EXPECT_EQ(0u, error);
        // The own segment ends the record: count, then four floats.
        ostrel_test::storeU32(bytes, bytes.size() - 4 * 4 - 4, claimed);
        return bytes;
    }
    // A refused waveform is no stream error: the error stays 0 and the object is still delivered,
    // without samples. Null means that nothing was read or that the last object is of another
    // type.
    Waveform* readWaveform(const ostrel_model_test::Bytes& bytes)
    {
        uint32_t error = 0;
        std::vector<ostrel_base::Object*> objects = readBinary(bytes, &error);
        EXPECT_EQ(0u, error);
        return objects.empty() ? nullptr : dynamic_cast<Waveform*>(objects.back());
    }

    // Each entry stands for one reference taken by keep().
    std::vector<ostrel_base::Object*> held;
};

TEST_F(WaveTableTest, SeriesGrowsToTheIndexAndReplacesWhatWasThere)
{
    WaveSeries* series = keep(WaveSeries::create(mm()));
    Waveform* third = ramp(3.0f, 2);
    // Setting index 2 in an empty series makes the count 3 and leaves holes at 0 and 1.
    series->setWaveformAt(third, 2);
    EXPECT_EQ(3u, series->getNumWaveforms());
    EXPECT_EQ(nullptr, series->getWaveformAt(0)) << "a hole reads as no waveform";
    EXPECT_EQ(third, series->getWaveformAt(2));
    EXPECT_EQ(nullptr, series->getWaveformAt(7));

    Waveform* replacement = ramp(9.0f, 2);
    // The test's own reference keeps the old waveform alive after the series drops it, so its
    // count can still be read below.
    third->retain();
    const uint32_t before = third->getRefCount();
    series->setWaveformAt(replacement, 2);
    EXPECT_EQ(replacement, series->getWaveformAt(2));
    EXPECT_EQ(before - 1, third->getRefCount()) << "the replaced waveform was released";
    third->release();

    Waveform* empty = keep(Waveform::create(mm()));
    EXPECT_EQ(0u, empty->getNumFrames());
    EXPECT_EQ(nullptr, empty->getSamples());
    empty->setBuffer(nullptr);
    EXPECT_EQ(nullptr, empty->getBuffer());
}

TEST_F(WaveTableTest, TablesRoundTripInBothFormsKeepingTheOrder)
{
    WaveTable* table = keep(makeTable());
    uint32_t error = 0;
    const ostrel_model_test::Bytes bytes = writeBinary(table, &error);
    ASSERT_EQ(0u, error);
    // The size computed in advance must match the bytes really written.
    EXPECT_EQ(table->totalStreamSize(), bytes.size());
    std::vector<ostrel_base::Object*> objects = readBinary(bytes, &error);
    ASSERT_EQ(0u, error);
    ASSERT_FALSE(objects.empty());
    // The table is taken from the end of the list. A wrong type becomes null in the cast and fails
    // at the helper's first check.
    expectSameTable(dynamic_cast<WaveTable*>(objects.back()), table);

    uint32_t status = 0;
    const std::string path = writeText(table, &status);
    ASSERT_EQ(0u, status);
    expectSameTable(dynamic_cast<WaveTable*>(readText(path, WaveTable::kTypeCode)), table);
}

TEST_F(WaveTableTest, WaveformRecordHasTheCountAndTheSamples)
{
    Waveform* w = keep(ramp(0.5f, 3));
    uint32_t error = 0;
    const ostrel_model_test::Bytes bytes = writeBinary(w, &error);
    ASSERT_EQ(0u, error);
    EXPECT_EQ(8u + 4u + 12u, w->localStreamSize());
    ASSERT_EQ(bytes.size(), size_t(w->streamSize()));
    // Three floats take 12 bytes and the count 4, so the count begins 16 bytes before the end.
    EXPECT_EQ(3u, ostrel_test::loadU32(bytes, bytes.size() - 16));
    float last = 0.0f;
    const uint32_t bits = ostrel_test::loadU32(bytes, bytes.size() - 4);
    // Copies the bits into a float without converting the number. The samples are 0.5, 1.5 and
    // 2.5, all exact in binary, so an exact comparison holds.
    std::memcpy(&last, &bits, 4);
    EXPECT_EQ(2.5f, last);
}

TEST_F(WaveTableTest, DamagedWaveformIsRefusedAndTheStreamReadsOn)
{
    struct Case {
        const char* what;
        uint32_t claimed;
        const char* logged;
    };
    // 0x40000000 samples of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits. The row past the
    // bound leaves the number out of its text, as it follows kMaxFrames.
    const Case cases[] = {
        {"no samples", 0, "bad frame count: 0"},
        {"a huge length", 0x40000000u, "bad frame count: 1073741824"},
        {"one past the bound", Waveform::kMaxFrames + 1, "bad frame count"},
        {"more samples than the record holds", 8, "record ends after 4 of 8 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes out what earlier cases logged, so the search below sees this case's message.
        logs.take();
        Waveform* w = readWaveform(waveformWithCount(c.claimed));
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(0u, w->getNumFrames());
        EXPECT_EQ(nullptr, w->getSamples());
        EXPECT_NE(std::string::npos, logs.take().find(c.logged));
    }
    // The untouched record reads back whole.
    Waveform* w = readWaveform(waveformWithCount(4));
    // Writing 4 over a count of 4 changes nothing, which shows that the refusals above come from
    // the count and not from the patching.
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}), samplesOf(w));
}

} // namespace
