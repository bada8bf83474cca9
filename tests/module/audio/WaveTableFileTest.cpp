// Wavetable files and tables built from audio: the zero-crossing search, building from sox
// sines, the file's text line by line, export and import sample for sample, and damaged files
// refused whole.

#include "module/audio/SampleFixture.h"

#include "model/framework/MediaBufferAudio.h"
#include "module/audio/WaveTableFile.h"
#include "node/WaveTable.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using ostrel_model::MediaBufferAudio;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;
using ostrel_module::WaveTableFile;

namespace {

// Drives WaveTableFile from both ends and compares plain values. Tables built in memory go out
// through write and come back as lines of text, while hand-written text goes to a file in the
// fixture's directory, in through read, and is unpacked into float vectors. Comparisons of text
// and of samples are exact, so the sample values are picked to survive the file's six decimals. A
// read that fails must return null and also leave a reason in the caller's pointer, which the
// failure messages print. The damage checks sit in one member function so that they can run once
// for each form of list header.
class WaveTableFileTest : public ostrel_sample_test::SampleTest {
protected:
    static std::vector<float> first(MediaBufferAudio* b)
    {
        const float* d = b->getAudioBufferList()->channelData(0);
        return std::vector<float>(d, d + b->getNumFrames());
    }
    // A missing waveform, or one without samples, comes back as an empty vector, so a comparison
    // with expected samples fails with a readable message instead of crashing.
    static std::vector<float> samplesOf(Waveform* w)
    {
        return w && w->getSamples() ? std::vector<float>(w->getSamples(), w->getSamples() + w->getNumFrames())
                                    : std::vector<float>();
    }
    std::string writeText(const std::string& name, const std::string& text)
    {
        const std::string path = dir.path() + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the path is returned. Opening it truncates, which lets a
        // loop reuse one file name.
        std::ofstream(path) << text;
        return path;
    }
    static std::vector<std::string> lines(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    ostrel_base::String* str(const std::string& s) { return ostrel_base::String::create(mm(), s.c_str()); }
    WaveTable* readFile(const std::string& path, const char** why)
    {
        return WaveTableFile::read(ctx, mm(), str(path), why);
    }
    // A table of one series of the given waveforms.
    WaveTable* tableOf(const std::vector<std::vector<float>>& waves)
    {
        WaveTable* t = WaveTable::create(mm());
        WaveSeries* s = WaveSeries::create(mm());
        for (size_t i = 0; i < waves.size(); ++i)
            s->setWaveformAt(Waveform::createWithSamples(mm(), waves[i].data(), uint32_t(waves[i].size())), uint32_t(i));
        t->addSeries(s);
        return t;
    }
    // Each damage refused, the list records written with the segment headers `h`.
    void refusesDamagedFiles(const std::string& h);
};

TEST_F(WaveTableFileTest, ZeroCrossingSearchTable)
{
    struct Case {
        const char* what;
        std::vector<float> d;
        float x;
        double expected;
    };
    // A crossing between two samples is placed by linear interpolation: from 0.1 at index 2 to
    // -0.3 at index 3 it lies at 2 + 0.1 / 0.4 = 2.25. Where there are two, the nearer wins: in
    // the third case they are at 0.5 and about 6.67, at distances 2.5 and 3.67 from position 3.
    const Case cases[] = {
        {"exactly on a zero sample", {0.5f, 0.4f, 0.2f, 0.0f, -0.3f, -0.5f}, 3.0f, 3.0},
        {"between a positive and a negative sample", {0.5f, 0.4f, 0.1f, -0.3f, -0.5f, -0.6f}, 2.5f, 2.25},
        {"the nearer crossing to the left", {-1.f, 1.f, 2.f, 2.f, 2.f, 2.f, 2.f, -1.f}, 3.0f, 0.5},
        {"the nearer crossing to the right", {-1.f, 1.f, 1.f, 1.f, 1.f, 1.f, -1.f, -1.f}, 4.0f, 5.5},
        {"two zero samples cross at the first", {0.0f, 0.0f, 0.5f, 0.6f}, 0.5f, 0.0},
        {"a zero sample after a nonzero one", {0.5f, 0.4f, 0.0f, 0.0f, 0.4f, 0.5f}, 2.0f, 2.0},
        {"none: the position stays", {1.f, 2.f, 3.f, 4.f, 5.f, 6.f}, 2.7f, double(2.7f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, WaveTableFile::findNearestZeroCrossing(c.d.data(), uint32_t(c.d.size()), c.x), 1e-6)
            << c.what;
    const float one = 1.0f;
    // A single frame holds no pair to test, so the position comes back unchanged; 0.5 is exact in
    // a float, which allows EXPECT_EQ.
    EXPECT_EQ(0.5, WaveTableFile::findNearestZeroCrossing(&one, 1, 0.5f)) << "too short to search";
    // NaN compares unequal even to itself, so the result has to be tested with isnan.
    EXPECT_TRUE(std::isnan(WaveTableFile::findNearestZeroCrossing(&one, 1, NAN)));
}

TEST_F(WaveTableFileTest, ThreeSinesBuildOneSeriesOf4096_2048_1024SnappedNearTheEnds)
{
    std::vector<MediaBufferAudio*> buffers;
    for (double hz : {440.0, 880.0, 1760.0})
        buffers.push_back(readBuffer(sox("s" + std::to_string(int(hz)) + ".wav",
                                         "-n -r 48000 -c 1 -e floating-point -b 32 %OUT% synth 0.1 sine " +
                                             std::to_string(hz))));
    // The sources hold bare pointers into the buffers' channel data, so the buffers have to stay
    // alive until build has returned.
    std::vector<WaveTableFile::WaveSource> sources(3);
    for (size_t i = 0; i < 3; ++i) {
        sources[i].samples = buffers[i]->getAudioBufferList()->channelData(0);
        sources[i].frames = buffers[i]->getNumFrames();
    }
    // (0, 100) snaps to the crossing at the very start; the end, just past the last frame,
    // finds no crossing in the one pair it may test and stays.
    const double start = WaveTableFile::findNearestZeroCrossing(sources[0].samples, sources[0].frames, 0.0f);
    const double end = WaveTableFile::findNearestZeroCrossing(sources[0].samples, sources[0].frames,
                                                              float(sources[0].frames));
    EXPECT_LT(start, 1.0);
    EXPECT_GT(end, double(sources[0].frames) - 2.0);

    WaveTable* table = WaveTableFile::build(ctx, mm(), sources.data(), 3, 48000.0);
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(1u, table->getNumSeries());
    WaveSeries* series = table->getSeriesAt(0);
    ASSERT_EQ(3u, series->getNumWaveforms());
    // Each waveform is half as long as the one before it: 4096, 2048, then 1024 frames.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(4096u >> i, series->getWaveformAt(i)->getNumFrames()) << i;
    // The 440 Hz wave, 44 cycles in 0.1 s, resampled to 4096: still a sine from near zero.
    const std::vector<float> w = samplesOf(series->getWaveformAt(0));
    EXPECT_NEAR(0.0f, w[0], 0.05f);
    EXPECT_EQ(nullptr, WaveTableFile::problem(table));

    // With no sources, build still returns a table holding one empty series, not null.
    WaveTable* empty = WaveTableFile::build(ctx, mm(), nullptr, 0, 48000.0);
    ASSERT_NE(nullptr, empty);
    ASSERT_EQ(1u, empty->getNumSeries());
    EXPECT_EQ(0u, empty->getSeriesAt(0)->getNumWaveforms());
}

// Lists and the name are written with one segment header, as every other record of the file.
TEST_F(WaveTableFileTest, FileTextIsTheMagicThenTheRecordsChildrenFirst)
{
    WaveTable* table = tableOf({{0.0f, 0.5f, -0.25f, 1.0f}, {0.125f, 0.0f, 0.0f, -1.0f}});
    const std::string path = dir.path() + "/t.zwt";
    ASSERT_EQ(0, WaveTableFile::write(ctx, mm(), table, str(path)));
    // Numbers are given from the top down (table 1, series list 2, series 3, waveform list 4,
    // waveforms 5 and 6), but records are written from the bottom up, so a record only refers to
    // numbers already seen. A list record holds its count and then its members' numbers. The table
    // record ends with the number of its name, 0 for none, and that of its series list. A zero
    // sample is written as 0.0, others with six decimals.
    const std::vector<std::string> expected = {
        "wvt1",
        "\"wave\",5,1,0,^,4,0.0,0.500000,-0.250000,1.000000,",
        "\"wave\",6,1,0,^,4,0.125000,0.0,0.0,-1.000000,",
        "\"arrl\",4,1,0,^,2,5,6,",
        "\"wvsr\",3,1,0,^,4,",
        "\"arrl\",2,1,0,^,1,3,",
        "\"wvtb\",1,1,0,^,0,2,",
    };
    EXPECT_EQ(expected, lines(path));
}

// Files written before lists and strings lost their empty first segment ("^,^,") read as the
// files written now do, and a table read from either is written back in the one-header form.
TEST_F(WaveTableFileTest, BothListFormsReadAndTheOneHeaderFormIsWritten)
{
    // The name is record 2 here, which moves the series list to 3 and the rest along. The comma
    // inside the name is written as ^c, since a bare comma ends a field. Series 8 covers an empty
    // list, with count 0. The numbers must be those the writer itself would give, because the same
    // lines serve below as the expected output.
    const std::vector<std::string> oneHeader = {
        "wvt1",
        "\"str \",2,1,0,^,\"Glass^c Pad\",",
        "\"wave\",6,1,0,^,2,0.5,-0.5,",
        "\"wave\",7,1,0,^,3,0.25,0.0,-0.25,",
        "\"arrl\",5,1,0,^,2,6,7,",
        "\"wvsr\",4,1,0,^,5,",
        "\"arrl\",9,1,0,^,0,",
        "\"wvsr\",8,1,0,^,9,",
        "\"arrl\",3,1,0,^,2,4,8,",
        "\"wvtb\",1,1,0,^,2,3,",
    };
    auto joined = [](const std::vector<std::string>& text, bool twoHeaders) {
        std::string out;
        for (std::string line : text) {
            // Only list and string records get the second header: "arrl",5,1,0,^,2,6,7, becomes
            // "arrl",5,1,0,^,^,2,6,7, and the others stay as they are. The first match of ,^, is
            // the header, as it comes before the record's content.
            if (twoHeaders && (line.rfind("\"arrl\"", 0) == 0 || line.rfind("\"str \"", 0) == 0))
                line.replace(line.find(",^,"), 3, ",^,^,");
            out += line + "\n";
        }
        return out;
    };
    for (const bool twoHeaders : {false, true}) {
        SCOPED_TRACE(twoHeaders ? "two headers" : "one header");
        const char* why = nullptr;
        WaveTable* table = readFile(writeText("either.zwt", joined(oneHeader, twoHeaders)), &why);
        ASSERT_NE(nullptr, table) << why;
        ASSERT_NE(nullptr, table->getName());
        EXPECT_STREQ("Glass, Pad", table->getName()->getChars());
        ASSERT_EQ(2u, table->getNumSeries());
        WaveSeries* series = table->getSeriesAt(0);
        ASSERT_EQ(2u, series->getNumWaveforms());
        // These samples are exact in binary, so they can be compared without a tolerance.
        EXPECT_EQ((std::vector<float>{0.5f, -0.5f}), samplesOf(series->getWaveformAt(0)));
        EXPECT_EQ((std::vector<float>{0.25f, 0.0f, -0.25f}), samplesOf(series->getWaveformAt(1)));
        EXPECT_EQ(0u, table->getSeriesAt(1)->getNumWaveforms());

        const std::string path = dir.path() + "/again.zwt";
        ASSERT_EQ(0, WaveTableFile::write(ctx, mm(), table, str(path)));
        std::vector<std::string> expected = oneHeader;
        // The writer's own number for the floats it writes.
        expected[2] = "\"wave\",6,1,0,^,2,0.500000,-0.500000,";
        expected[3] = "\"wave\",7,1,0,^,3,0.250000,0.0,-0.250000,";
        EXPECT_EQ(expected, lines(path));
    }
}

TEST_F(WaveTableFileTest, ExportThenImportGivesTheSameTableSampleForSample)
{
    std::vector<std::vector<float>> waves;
    for (uint32_t i = 0; i < 3; ++i) {
        waves.emplace_back(4096u >> i);
        for (size_t k = 0; k < waves.back().size(); ++k)
            waves.back()[k] = std::round(1e6f * std::sin(float(k) * 0.01f * float(i + 1))) / 1e6f;
    }
    WaveTable* table = tableOf(waves);
    const std::string path = dir.path() + "/round.zwt";
    ASSERT_EQ(0, WaveTableFile::write(ctx, mm(), table, str(path)));
    const char* why = nullptr;
    WaveTable* back = readFile(path, &why);
    ASSERT_NE(nullptr, back) << why;
    ASSERT_EQ(1u, back->getNumSeries());
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(samplesOf(table->getSeriesAt(0)->getWaveformAt(i)), samplesOf(back->getSeriesAt(0)->getWaveformAt(i)));
}

TEST_F(WaveTableFileTest, DamagedFilesAreRefusedWhole)
{
    for (const char* header : {"^,", "^,^,"}) {
        SCOPED_TRACE(header);
        refusesDamagedFiles(header);
    }
}

void WaveTableFileTest::refusesDamagedFiles(const std::string& h)
{
    // The sound records that follow the waveform: list 4 names waveform 5, series 3 uses list 4,
    // list 2 names series 3 and table 1 uses list 2. Cases that damage only the waveform or the
    // magic share this ending, so nothing else in them is wrong. The header under test goes into
    // the list records alone.
    const std::string tail = "\"arrl\",4,1,0," + h + "1,5,\n\"wvsr\",3,1,0,^,4,\n\"arrl\",2,1,0," + h +
                             "1,3,\n\"wvtb\",1,1,0,^,0,2,\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text has one kind of damage. The count of 3 has only two samples after it, and the
    // series list names a record 7 that does not exist. The truncated case drops the last six
    // characters, the newline included, so the table record stops right after its ^ and loses both
    // its name and its list number.
    const Case cases[] = {
        {"wrong magic", "wvt2\n\"wave\",5,1,0,^,2,0.5,0.5,\n" + tail},
        {"count 0", "wvt1\n\"wave\",5,1,0,^,0,\n" + tail},
        {"count 10^9", "wvt1\n\"wave\",5,1,0,^,1000000000,0.5,0.5,\n" + tail},
        {"negative count", "wvt1\n\"wave\",5,1,0,^,-2,0.5,0.5,\n" + tail},
        {"fewer samples than the count", "wvt1\n\"wave\",5,1,0,^,3,0.5,0.5,\n" + tail},
        {"a sample that is not a number", "wvt1\n\"wave\",5,1,0,^,2,nan,0.5,\n" + tail},
        {"no series", "wvt1\n\"arrl\",2,1,0," + h + "0,\n\"wvtb\",1,1,0,^,0,2,\n"},
        {"the series list names no series", "wvt1\n\"arrl\",2,1,0," + h + "1,7,\n\"wvtb\",1,1,0,^,0,2,\n"},
        {"no table record", "wvt1\n\"wave\",5,1,0,^,2,0.5,0.5,\n\"arrl\",4,1,0," + h + "1,5,\n"},
        {"a truncated last line", "wvt1\n\"wave\",5,1,0,^,2,0.5,0.5,\n" + tail.substr(0, tail.size() - 6)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        const char* why = nullptr;
        EXPECT_EQ(nullptr, readFile(writeText("bad.zwt", c.text), &why)) << c.what;
        // A refusal without a reason counts as a failure too.
        EXPECT_NE(nullptr, why) << c.what;
    }
    const char* why = nullptr;
    // The same ending with an undamaged waveform must load; otherwise the refusals above could
    // come from the shared text and not from the damage.
    EXPECT_NE(nullptr, readFile(writeText("good.zwt", "wvt1\n\"wave\",5,1,0,^,2,0.5,0.5,\n" + tail), &why)) << why;
    EXPECT_EQ(nullptr, readFile(dir.path() + "/missing.zwt", &why));
}

} // namespace
