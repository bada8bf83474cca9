// Audio files checked against independent tools: files we write measured by sox, files sox
// and ffmpeg make read by us (WAV, AIFF, FLAC, MP3, M4A), and the faults around them: lengths
// that disagree with the reads, damaged M4A files, named pipes. Every test skips when a tool
// it needs is not installed.

#include "base/BaseFixture.h"
#include "base/String.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/FfmpegLibrary.h"
#include "model/session/ZAudioFile.h"
#include "support/TestEnv.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostrel_model;
using ostrel_base::String;

namespace {

constexpr double kToolsPi = 3.14159265358979323846;

bool libraryLoaded(const char* name)
{
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Taken before main runs, when every library the program links is loaded.
const bool avcodecLoadedAtStart = libraryLoaded(FfmpegLibrary::libraryNames()[2]);

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its output (stdout and stderr) and whether it exited 0.
bool runTool(const std::string& command, std::string* output = nullptr)
{
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return false;
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int rc = pclose(p);
    if (output)
        *output = text;
    return rc == 0;
}

std::string soxi(const std::string& option, const std::string& path)
{
    std::string out;
    runTool("soxi " + option + " '" + path + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A value from `sox FILE -n stat`, e.g. "Maximum amplitude".
double soxStat(const std::string& path, const std::string& key)
{
    std::string out;
    runTool("sox '" + path + "' -n stat", &out);
    const size_t at = out.find(key + ":");
    return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + key.size() + 1, nullptr);
}

// Frequency from upward zero crossings between the first and the last one (interpolated).
double toolsFrequency(const float* s, uint32_t n, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = (i - 1) + s[i - 1] / double(s[i - 1] - s[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

class ZAudioFileToolsTest : public ostrel_test::BaseTest {
protected:
    ostrel_test::TempDir dir;

    ZAudioFile* fileAt(const std::string& path) { return ZAudioFile::create(mm(), String::create(mm(), path.c_str())); }

    // The loaders' whole-file read: the length sizes the buffer, one read fills it. The
    // length must be what the read delivers.
    MediaBufferAudio* readWhole(ZAudioFile* f, int64_t* frames)
    {
        *frames = -1;
        if (f->open() != 0)
            return nullptr;
        EXPECT_EQ(f->setClientFormat(), 0);
        EXPECT_EQ(f->getFrameCount(frames), 0);
        const uint32_t channels = f->getClientFormat().mChannelsPerFrame;
        // One spare frame shows a read that delivers more than the length said.
        MediaBufferAudio* buf =
            MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, uint32_t(*frames) + 1, channels);
        uint32_t io = uint32_t(*frames) + 1;
        EXPECT_EQ(f->read(&io, buf->getOwnBufferList()), 0);
        EXPECT_EQ(int64_t(io), *frames) << "the length and the reads disagree";
        uint32_t more = 1;
        EXPECT_EQ(f->read(&more, buf->getOwnBufferList()), 0);
        EXPECT_EQ(more, 0u);
        int64_t pos = -1;
        EXPECT_EQ(f->tell(&pos), 0);
        EXPECT_EQ(pos, *frames);
        EXPECT_EQ(f->close(), 0);
        return buf;
    }

    // sox's own decoding of a file: interleaved floats.
    std::vector<float> soxDecode(const std::string& path)
    {
        const std::string raw = path + ".f32";
        EXPECT_TRUE(runTool("sox '" + path + "' -t f32 '" + raw + "'"));
        const std::string bytes = ostrel_test::readFile(raw);
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    // Our read of `path` matches sox's decoding within `tolerance`, frame for frame.
    void expectSameAsSox(const std::string& path, double tolerance)
    {
        ZAudioFile* f = fileAt(path);
        int64_t frames = 0;
        MediaBufferAudio* buf = readWhole(f, &frames);
        ASSERT_NE(buf, nullptr);
        const uint32_t channels = f->getClientFormat().mChannelsPerFrame;
        const std::vector<float> ref = soxDecode(path);
        ASSERT_EQ(int64_t(ref.size()), frames * channels);
        double worst = 0;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float* s = buf->getOwnBufferList()->channelData(ch);
            for (int64_t i = 0; i < frames; ++i)
                worst = std::max(worst, std::fabs(double(s[i]) - ref[size_t(i) * channels + ch]));
        }
        EXPECT_LE(worst, tolerance);
    }

    std::string makeM4a(const std::string& name, int rate, int channels, const std::string& codec = "aac",
                        const std::string& extra = "")
    {
        const std::string path = dir.file(name);
        const bool ok = runTool("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "'sine=frequency=440:sample_rate=" +
                            std::to_string(rate) + ":duration=1' -ac " + std::to_string(channels) + " -c:a " +
                            codec + " " + extra + " '" + path + "'");
        EXPECT_TRUE(ok) << path;
        return path;
    }
};

// --- WAV and AIFF ---

TEST_F(ZAudioFileToolsTest, WrittenWavAndAiffMeasureRightInSox)
{
    if (!haveTool("sox") || !haveTool("soxi"))
        GTEST_SKIP() << "sox is not installed";
    const struct {
        uint32_t type;
        uint32_t bits;
        const char* name;
    } cases[] = {
        {ZAudioFile::kFileTypeWave, 16, "w16.wav"},
        {ZAudioFile::kFileTypeWave, 24, "w24.wav"},
        {ZAudioFile::kFileTypeAiff, 16, "a16.aif"},
        {ZAudioFile::kFileTypeAiff, 24, "a24.aif"},
    };
    const uint32_t frames = 12000;
    const double rate = 44100, peak = 0.75;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZAudioFile* f = fileAt(dir.file(c.name));
        ASSERT_EQ(f->createNew(dir.path().c_str(), c.name, c.type, c.bits, rate, 2), 0);
        ASSERT_EQ(f->setClientFormat(), 0);
        MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, frames, 2);
        AudioBufferList* list = buf->getOwnBufferList();
        for (uint32_t i = 0; i < frames; ++i) {
            list->channelData(0)[i] = float(peak * std::sin(2 * kToolsPi * 441 * i / rate));
            list->channelData(1)[i] = float(-0.5 * peak * std::sin(2 * kToolsPi * 441 * i / rate));
        }
        ASSERT_EQ(f->write(frames, list), 0);
        ASSERT_EQ(f->close(), 0);

        const std::string path = dir.file(c.name);
        EXPECT_EQ(soxi("-r", path), "44100");
        EXPECT_EQ(soxi("-c", path), "2");
        EXPECT_EQ(soxi("-b", path), std::to_string(c.bits));
        EXPECT_EQ(soxi("-s", path), std::to_string(frames));
        const double lsb = std::ldexp(1.0, 1 - int(c.bits));
        EXPECT_NEAR(soxStat(path, "Maximum amplitude"), peak, lsb);
        EXPECT_NEAR(soxStat(path, "Minimum amplitude"), -peak, lsb);
        // And our own reading agrees with sox's, sample for sample.
        expectSameAsSox(path, lsb);
    }
}

TEST_F(ZAudioFileToolsTest, SoxMadeWavAndAiffReadWithinOneLsb)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const struct {
        const char* name;
        int bits;
        int channels;
        int rate;
    } cases[] = {
        {"s16.wav", 16, 1, 22050},
        {"s24.wav", 24, 2, 96000},
        {"s16.aiff", 16, 2, 44100},
        {"s24.aiff", 24, 2, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(runTool("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b " +
                        std::to_string(c.bits) + " '" + path + "' synth 0.5 sine 1000 sine 300 gain -1"));
        ZAudioFile* f = fileAt(path);
        ASSERT_EQ(f->open(), 0);
        ASSERT_EQ(f->setClientFormat(), 0);
        EXPECT_EQ(f->getSampleRate(), double(c.rate));
        EXPECT_EQ(f->getBitsPerChannel(), uint32_t(c.bits));
        EXPECT_EQ(f->getClientFormat().mChannelsPerFrame, uint32_t(c.channels));
        EXPECT_EQ(f->getClientFormat().mFormatFlags, 41u);
        int64_t frames = 0;
        EXPECT_EQ(f->getFrameCount(&frames), 0);
        EXPECT_EQ(frames, int64_t(c.rate / 2));
        EXPECT_EQ(f->close(), 0);
        expectSameAsSox(path, std::ldexp(1.0, 1 - c.bits));
    }
}

// --- FLAC and MP3: the length is what the reads deliver ---

TEST_F(ZAudioFileToolsTest, FlacLengthIsTheDecodersCount)
{
    if (!haveTool("sox") || !haveTool("soxi"))
        GTEST_SKIP() << "sox is not installed";
    const struct {
        const char* name;
        const char* make;
        int64_t frames;
        uint32_t channels;
        uint32_t bits;
    } cases[] = {
        {"st.flac", "-r 44100 -c 2 -b 16", 33075, 2, 16},
        {"six.flac", "-r 48000 -c 6 -b 24", 36000, 6, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(runTool(std::string("sox -n ") + c.make + " '" + path + "' synth 0.75 sine 440"));
        ASSERT_EQ(soxi("-s", path), std::to_string(c.frames));
        ZAudioFile* f = fileAt(path);
        int64_t frames = 0;
        ASSERT_NE(readWhole(f, &frames), nullptr);
        EXPECT_EQ(frames, c.frames);
        AudioStreamBasicDescription d;
        f->getFileFormat(&d);
        EXPECT_EQ(d.mFormatID, ZAudioFile::kFormatFLAC);
        EXPECT_EQ(d.mChannelsPerFrame, c.channels);
        EXPECT_EQ(d.mBitsPerChannel, c.bits);
        EXPECT_EQ(d.mBytesPerFrame, 0u);
        expectSameAsSox(path, std::ldexp(1.0, 1 - int(c.bits)));
    }
}

TEST_F(ZAudioFileToolsTest, DamagedFlacLengthStillMatchesTheReads)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string path = dir.file("whole.flac");
    ASSERT_TRUE(runTool("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 2 sine 440 sine 660"));
    const std::string bytes = ostrel_test::readFile(path);
    ostrel_test::writeFile(dir.file("cut.flac"), bytes.substr(0, bytes.size() / 2));
    // The header still claims 88200 frames; the file holds about half of them.
    // What is there is delivered, and the length says so; the read reaching the damage
    // may report it.
    ZAudioFile* f = fileAt(dir.file("cut.flac"));
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    int64_t frames = 0;
    EXPECT_EQ(f->getFrameCount(&frames), 0);
    EXPECT_GT(frames, 30000);
    EXPECT_LT(frames, 60000);
    MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 90000, 2);
    uint32_t io = 90000;
    f->read(&io, buf->getOwnBufferList());
    EXPECT_EQ(int64_t(io), frames);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(ZAudioFileToolsTest, Mp3LengthMatchesTheReads)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // Without the length header the decoder can only estimate the length from the bit rate.
    const struct {
        const char* name;
        const char* options;
    } cases[] = {{"xing.mp3", ""}, {"estimated.mp3", "-write_xing 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (!runTool("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                 "'sine=frequency=440:sample_rate=44100:duration=2' -c:a libmp3lame " +
                 std::string(c.options) + " '" + path + "'"))
            GTEST_SKIP() << "ffmpeg here has no MP3 encoder";
        ZAudioFile* f = fileAt(path);
        int64_t frames = 0;
        MediaBufferAudio* buf = readWhole(f, &frames);
        ASSERT_NE(buf, nullptr);
        EXPECT_NEAR(double(frames), 88200, 2 * 1152);
        EXPECT_NEAR(toolsFrequency(buf->getOwnBufferList()->channelData(0) + 2000, uint32_t(frames) - 4000, 44100),
                    440, 0.5);
    }
}

TEST_F(ZAudioFileToolsTest, FfmpegLoadsOnlyWhenAFileNeedsIt)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    EXPECT_FALSE(avcodecLoadedAtStart) << "the program links FFmpeg";
    const std::string path = makeM4a("load.m4a", 44100, 1);
    ZAudioFile* f = fileAt(path);
    int64_t frames = 0;
    ASSERT_NE(readWhole(f, &frames), nullptr);
    for (const char* const* name = FfmpegLibrary::libraryNames(); *name; ++name)
        EXPECT_TRUE(libraryLoaded(*name)) << *name;
}

// Run by FfmpegMissingIsReportedAndMp3FallsBack in a child whose library path shadows
// FFmpeg with a file that is no library (disabled, so that a run of the suite neither runs nor
// skips it; skipped anywhere else).
TEST_F(ZAudioFileToolsTest, DISABLED_WithoutFfmpegChild)
{
    const char* dirName = std::getenv("OSTREL_NO_FFMPEG_FILES");
    if (!dirName)
        GTEST_SKIP() << "runs only inside FfmpegMissingIsReportedAndMp3FallsBack";
    const char* why = nullptr;
    EXPECT_EQ(FfmpegLibrary::get(&why), nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::strstr(why, FfmpegLibrary::libraryNames()[0]), nullptr) << why;
    const std::string folder = dirName;
    // M4A has no other reader: a clear refusal.
    ZAudioFile* m4a = fileAt(folder + "/tone.m4a");
    EXPECT_EQ(m4a->open(), ZAudioFile::kAudioFileUnsupportedFileTypeError);
    EXPECT_FALSE(m4a->isOpen());
    // MP3 is still read by libsndfile.
    ZAudioFile* mp3 = fileAt(folder + "/tone.mp3");
    int64_t frames = 0;
    ASSERT_NE(readWhole(mp3, &frames), nullptr);
    EXPECT_GT(frames, 40000);
}

TEST_F(ZAudioFileToolsTest, FfmpegMissingIsReportedAndMp3FallsBack)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    makeM4a("tone.m4a", 44100, 1);
    if (!runTool("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=1' "
             "-c:a libmp3lame '" + dir.file("tone.mp3") + "'"))
        GTEST_SKIP() << "ffmpeg here has no MP3 encoder";
    const std::string libs = dir.file("libs");
    ASSERT_EQ(mkdir(libs.c_str(), 0755), 0);
    for (const char* const* name = FfmpegLibrary::libraryNames(); *name; ++name)
        ostrel_test::writeFile(libs + "/" + *name, "not a library");
    std::string output;
    const bool passed = runTool("OSTREL_NO_FFMPEG_FILES='" + dir.path() + "' LD_LIBRARY_PATH='" + libs +
                                "' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests --gtest_filter=ZAudioFileToolsTest.DISABLED_WithoutFfmpegChild",
                            &output);
    EXPECT_TRUE(passed) << output;
    EXPECT_NE(output.find("[       OK ] ZAudioFileToolsTest.DISABLED_WithoutFfmpegChild"), std::string::npos) << output;
}

TEST_F(ZAudioFileToolsTest, VbrMp3WithoutLengthHeaderReadsWholeAsFfmpegDecodesIt)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // Variable bit rate without the Xing frame: a quiet tone, then noise, then a sweep, so the
    // frames' sizes vary widely and no estimate from the first frames' bit rate holds.
    const std::string path = dir.file("vbr.mp3");
    if (!runTool("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
             "\"aevalsrc='if(lt(t,3),0.05*sin(2*PI*220*t),if(lt(t,6),0.5*(random(0)-0.5),0.4*sin(2*PI*(200+400*t)*t)))|"
             "0.3*sin(2*PI*330*t)':s=44100:d=9\" -c:a libmp3lame -q:a 2 -write_xing 0 '" +
             path + "'"))
        GTEST_SKIP() << "ffmpeg here has no MP3 encoder";
    const std::string raw = path + ".f32";
    ASSERT_TRUE(runTool("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + path + "' -f f32le -c:a pcm_f32le '" +
                    raw + "'"));
    const std::string bytes = ostrel_test::readFile(raw);
    std::vector<float> ref(bytes.size() / 4);
    std::memcpy(ref.data(), bytes.data(), ref.size() * 4);
    const int64_t refFrames = int64_t(ref.size() / 2);
    ASSERT_GT(refFrames, 9 * 44100);

    ZAudioFile* whole = fileAt(path);
    int64_t frames = 0;
    MediaBufferAudio* all = readWhole(whole, &frames);
    ASSERT_NE(all, nullptr);
    AudioStreamBasicDescription d;
    whole->getFileFormat(&d);
    EXPECT_EQ(d.mFormatID, ZAudioFile::kFormatMPEGLayer3);
    EXPECT_EQ(d.mChannelsPerFrame, 2u);
    ASSERT_EQ(frames, refFrames);
    double worst = 0;
    for (uint32_t ch = 0; ch < 2; ++ch) {
        const float* s = all->getOwnBufferList()->channelData(ch);
        for (int64_t i = 0; i < frames; ++i)
            worst = std::max(worst, std::fabs(double(s[i]) - ref[size_t(i) * 2 + ch]));
    }
    EXPECT_EQ(worst, 0.0);

    // Seeks land on the same samples, forward from where the reads stand and back.
    ZAudioFile* f = fileAt(path);
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    MediaBufferAudio* piece = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 700, 2);
    for (int64_t target : {int64_t(200000), int64_t(300001), int64_t(1153), int64_t(0), frames - 300, frames}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(f->seek(target), 0);
        int64_t pos = -1;
        f->tell(&pos);
        EXPECT_EQ(pos, target);
        uint32_t io = 700;
        ASSERT_EQ(f->read(&io, piece->getOwnBufferList()), 0);
        ASSERT_EQ(int64_t(io), std::min<int64_t>(700, frames - target));
        double off = 0;
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < io; ++i)
                off = std::max(off, std::fabs(double(piece->getOwnBufferList()->channelData(ch)[i]) -
                                              ref[size_t(target + i) * 2 + ch]));
        EXPECT_EQ(off, 0.0);
    }
    EXPECT_EQ(f->seek(frames + 1), ZAudioFile::kInvalidSeek);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(ZAudioFileToolsTest, DamagedFilesKeepLengthSeeksAndReadsTogether)
{
    // Inputs found by fuzzing (after the fuzzer's selector byte): an MP3 whose decoder lands
    // a seek only near its target, and a FLAC header claiming billions of frames over a few
    // bytes of nothing. Reads and seeks must stay inside the length the file reports.
    std::string corpus = ostrel_test::sourcePath(__FILE__);
    corpus = corpus.substr(0, corpus.rfind("tests/model/session/")) + "fuzz/corpus/audio_file/";
    for (const char* name : {"damaged_mp3_seek", "flac_claims_more"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ostrel_test::readFile(corpus + name);
        ASSERT_GT(bytes.size(), 100u) << corpus + name;
        ostrel_test::writeFile(dir.file(name), bytes.substr(1));
        ZAudioFile* f = fileAt(dir.file(name));
        ASSERT_EQ(f->open(), 0);
        ASSERT_EQ(f->setClientFormat(), 0);
        int64_t frames = 0;
        ASSERT_EQ(f->getFrameCount(&frames), 0);
        MediaBufferAudio* buf =
            MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 4096, f->getClientFormat().mChannelsPerFrame);
        auto readToEnd = [&] {
            int64_t total = 0;
            for (;;) {
                uint32_t io = 4096;
                const int32_t status = f->read(&io, buf->getOwnBufferList());
                total += io;
                if (status != 0 || io == 0)
                    return total;
            }
        };
        EXPECT_LE(readToEnd(), frames);
        EXPECT_EQ(f->seek(frames + 1), ZAudioFile::kInvalidSeek);
        ASSERT_EQ(f->seek(frames / 2), 0);
        EXPECT_LE(readToEnd(), frames - frames / 2);
        EXPECT_EQ(f->close(), 0);
    }
}

// --- M4A ---

TEST_F(ZAudioFileToolsTest, M4aReadsWithItsRateChannelsLengthAndPitch)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        const char* name;
        int rate;
        uint32_t channels;
        const char* codec;
        uint32_t formatId;
        uint32_t bits;
        int64_t lengthSlack;
    } cases[] = {
        {"mono.m4a", 44100, 1, "aac", ZAudioFile::kFormatMPEG4AAC, 0, 1024},
        {"stereo.m4a", 48000, 2, "aac", ZAudioFile::kFormatMPEG4AAC, 0, 1024},
        {"lossless.m4a", 44100, 2, "alac -sample_fmt s16p", ZAudioFile::kFormatAppleLossless, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeM4a(c.name, c.rate, int(c.channels), c.codec);
        ZAudioFile* f = fileAt(path);
        int64_t frames = 0;
        MediaBufferAudio* buf = readWhole(f, &frames);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(f->getSampleRate(), double(c.rate));
        EXPECT_EQ(f->getBitsPerChannel(), c.bits);
        AudioStreamBasicDescription d;
        f->getFileFormat(&d);
        EXPECT_EQ(d.mFormatID, c.formatId);
        EXPECT_EQ(d.mChannelsPerFrame, c.channels);
        EXPECT_EQ(f->getClientFormat().mFormatFlags, 41u);
        EXPECT_LE(std::abs(frames - c.rate), c.lengthSlack);
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            const float* s = buf->getOwnBufferList()->channelData(ch);
            EXPECT_NEAR(toolsFrequency(s + 1000, uint32_t(frames) - 2000, c.rate), 440, 0.2);
            // The encoder's priming frames are dropped: the tone starts at once (the source
            // peaks a quarter period in), not after a frame of near silence.
            float early = 0, peak = 0;
            for (int i = 0; i < 100; ++i)
                early = std::max(early, std::fabs(s[i]));
            for (int64_t i = 0; i < frames; ++i)
                peak = std::max(peak, std::fabs(s[i]));
            EXPECT_GT(early, 0.9f * peak) << "channel " << ch;
        }
    }
}

TEST_F(ZAudioFileToolsTest, M4aSeekLandsOnTheSameSamples)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string path = makeM4a("seek.m4a", 48000, 2);
    ZAudioFile* whole = fileAt(path);
    int64_t frames = 0;
    MediaBufferAudio* all = readWhole(whole, &frames);
    ASSERT_NE(all, nullptr);

    ZAudioFile* f = fileAt(path);
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    MediaBufferAudio* piece = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 600, 2);
    for (int64_t target : {int64_t(30000), int64_t(100), int64_t(0), int64_t(47000), frames - 300}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(f->seek(target), 0);
        int64_t pos = -1;
        f->tell(&pos);
        EXPECT_EQ(pos, target);
        uint32_t io = 600;
        ASSERT_EQ(f->read(&io, piece->getOwnBufferList()), 0);
        EXPECT_EQ(int64_t(io), std::min<int64_t>(600, frames - target));
        double worst = 0;
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < io; ++i)
                worst = std::max(worst, std::fabs(double(piece->getOwnBufferList()->channelData(ch)[i]) -
                                                  all->getOwnBufferList()->channelData(ch)[target + i]));
        // One frame off would differ by about 7e-3 here.
        EXPECT_LT(worst, 1e-3);
    }
    EXPECT_EQ(f->seek(frames + 1), ZAudioFile::kInvalidSeek);
    EXPECT_EQ(f->seek(-1), ZAudioFile::kInvalidSeek);

    // Rate conversion on read works on M4A as on every other format.
    ASSERT_EQ(f->setClientSampleRate(44100), 0);
    MediaBufferAudio* conv = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 40000, 2);
    uint32_t io = 40000;
    ASSERT_EQ(f->read(&io, conv->getOwnBufferList()), 0);
    ASSERT_GT(io, 30000u);
    EXPECT_NEAR(toolsFrequency(conv->getOwnBufferList()->channelData(0) + 1000, io - 2000, 44100), 440, 0.5);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(ZAudioFileToolsTest, DamagedM4aGivesAnError)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // ffmpeg writes the index (moov) after the data: cut anywhere, the index is gone.
    const std::string bytes = ostrel_test::readFile(makeM4a("whole.m4a", 44100, 1));
    for (size_t keep : {size_t(12), size_t(40), bytes.size() / 2, bytes.size() * 3 / 4}) {
        SCOPED_TRACE(keep);
        ostrel_test::writeFile(dir.file("cut.m4a"), bytes.substr(0, keep));
        ZAudioFile* f = fileAt(dir.file("cut.m4a"));
        EXPECT_NE(f->open(), 0);
        EXPECT_FALSE(f->isOpen());
        EXPECT_EQ(f->close(), ZAudioFile::kNotOpen);
    }
    EXPECT_NE(logs.take().find("unreadable M4A file"), std::string::npos);

    // With the index first, a file cut in its data opens but never reads past what is there.
    const std::string fast = ostrel_test::readFile(makeM4a("fast.m4a", 44100, 1, "aac", "-movflags +faststart"));
    ostrel_test::writeFile(dir.file("fastcut.m4a"), fast.substr(0, fast.size() / 2));
    ZAudioFile* f = fileAt(dir.file("fastcut.m4a"));
    if (f->open() == 0) {
        ASSERT_EQ(f->setClientFormat(), 0);
        int64_t frames = 0;
        f->getFrameCount(&frames);
        MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 50000, 1);
        uint32_t io = 50000;
        f->read(&io, buf->getOwnBufferList());
        EXPECT_LT(io, 35000u);
        EXPECT_LE(int64_t(io), frames);
        EXPECT_EQ(f->close(), 0);
    }
}

// --- what is not a regular file ---

TEST_F(ZAudioFileToolsTest, NamedPipeIsRefusedWithoutBlocking)
{
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should open() wait for a writer, a writer comes after a while to set it free, and the
    // test fails rather than hangs. The while is stretched by the deadline scale: on a loaded
    // machine a refusal that never waited can still take seconds to come back.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> hadToRelease{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::milliseconds(ostrel_test::scaledMs(5000)), [&] { return done; })) {
            hadToRelease = true;
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
        }
    });
    ZAudioFile* f = fileAt(fifo);
    const int32_t status = f->open();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(hadToRelease) << "open waited for a writer";
    EXPECT_EQ(status, ZAudioFile::kFileNotFound);
    EXPECT_FALSE(f->isOpen());
}

} // namespace
