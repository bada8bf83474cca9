// Audio files on disk: AIFF and WAVE written and read back sample for sample, the file and
// client descriptions, rate conversion on read, and damaged or unreadable files.

#include "base/BaseFixture.h"
#include "base/String.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/ZAudioFile.h"
#include "support/DamagedAudioFiles.h"
#include "support/TestEnv.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel_model;
using ostrel_base::String;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A deterministic test signal on the grid of `bits`-bit samples, so an exact round trip is
// possible; every channel differs.
float gridSample(uint32_t frame, uint32_t channel, uint32_t bits)
{
    // The phase runs channel + 1 times as fast in each channel and the offset grows by 0.01, so
    // swapped or merged channels can't compare equal. With six channels the largest value is about
    // 0.85, clear of clipping.
    const double raw = 0.8 * std::sin(2.0 * kPi * (frame * (channel + 1)) / 97.0) + 0.01 * channel;
    // The step count is capped at 24 bits because a float holds 24 significant bits. The 32-bit
    // case therefore uses samples that both the file and the float can hold exactly.
    const double steps = std::ldexp(1.0, int(bits < 24 ? bits : 24) - 1);
    // Rounds down onto the grid. With 8 bits there are 128 steps, so 0.8 becomes floor(102.4) /
    // 128 = 0.796875.
    return float(std::floor(raw * steps) / steps);
}

std::vector<float> sine(double frequency, double rate, uint32_t frames, double amplitude = 0.5)
{
    std::vector<float> out(frames);
    // The phase comes from the index each time rather than from a running sum, so rounding errors
    // don't build up over long signals.
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = float(amplitude * std::sin(2.0 * kPi * frequency * i / rate));
    return out;
}

// Frequency from upward zero crossings between the first and the last one (interpolated).
double measureFrequency(const float* s, uint32_t n, double rate)
{
    // A negative value marks that no crossing has been found yet. Real positions start at 0, so
    // the two can't be confused.
    double first = -1, last = -1;
    int crossings = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Linear interpolation between the two samples. For -0.25 followed by 0.75 it adds
            // -0.25 / -1.0 = 0.25 of a frame. The divisor can't be zero, since the first sample is
            // below zero and the second is not.
            const double at = (i - 1) + s[i - 1] / double(s[i - 1] - s[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing only opens the span, so the count equals the number of whole periods in
    // it. One period from 10.0 to 110.0 at 44100 gives 441 Hz. Fewer than two crossings give 0
    // instead of a division by zero.
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

// Holds the helpers the tests build on: writeFile makes a file through ZAudioFile, readWhole reads
// one back, and writeBytes stores raw bytes for files that have been altered by hand.
class AudioFileTest : public ostrel_test::BaseTest {
protected:
    // GoogleTest builds a new fixture for each test, so each one works with its own TempDir
    // object.
    ostrel_test::TempDir dir;

    ZAudioFile* fileAt(const std::string& path) { return ZAudioFile::create(mm(), String::create(mm(), path.c_str())); }

    // Writes `channels` planes into a new file in blocks of `block` frames.
    void writeFile(const std::string& name, uint32_t type, uint32_t bits, double rate,
                   const std::vector<std::vector<float>>& planes, uint32_t block = 700)
    {
        // The planes must not be empty and must all have the length of the first, since the frame
        // count is taken from that one alone.
        const uint32_t channels = uint32_t(planes.size());
        const uint32_t frames = uint32_t(planes[0].size());
        ZAudioFile* f = fileAt(dir.file(name));
        // An ASSERT in a helper leaves only the helper. The calling test goes on and shows the
        // failure again when it reads the file.
        ASSERT_EQ(f->createNew(dir.path().c_str(), name.c_str(), type, bits, rate, channels), 0);
        ASSERT_EQ(f->setClientFormat(), 0);
        // One buffer of a single block serves every write, so its contents are replaced on each
        // turn of the loop.
        MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, block, channels);
        AudioBufferList* list = buf->getOwnBufferList();
        for (uint32_t at = 0; at < frames; at += block) {
            // The last block may be short: 2500 frames in blocks of 700 are written as 700, 700,
            // 700 and 400.
            const uint32_t n = std::min(block, frames - at);
            for (uint32_t ch = 0; ch < channels; ++ch)
                std::copy_n(planes[ch].data() + at, n, list->channelData(ch));
            ASSERT_EQ(f->write(n, list), 0);
        }
        // The count is asked for while the file is still open for writing, so it must already
        // include each block handed over.
        int64_t count = 0;
        EXPECT_EQ(f->getFrameCount(&count), 0);
        EXPECT_EQ(count, int64_t(frames));
        ASSERT_EQ(f->close(), 0);
    }

    // The whole-file read the sample loaders do: open, client format, length, one read into a
    // media buffer of that size, tell, close.
    MediaBufferAudio* readWhole(ZAudioFile* f, int64_t* framesRead)
    {
        *framesRead = -1;
        // On failure the caller gets null and a frame count of -1, which can't be taken for an
        // empty file with 0 frames.
        if (f->open() != 0 || f->setClientFormat() != 0)
            return nullptr;
        int64_t frames = 0, pos = -1;
        EXPECT_EQ(f->getFrameCount(&frames), 0);
        EXPECT_EQ(f->tell(&pos), 0);
        EXPECT_EQ(pos, 0);
        AudioStreamBasicDescription d;
        f->getFileFormat(&d);
        MediaBufferAudio* buf =
            MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, uint32_t(frames), d.mChannelsPerFrame);
        // Goes in as the number of frames wanted and comes back as the number read, so the checks
        // below use it rather than the file's length.
        uint32_t io = uint32_t(frames);
        EXPECT_EQ(f->read(&io, buf->getOwnBufferList()), 0);
        EXPECT_EQ(f->tell(&pos), 0);
        EXPECT_EQ(pos, int64_t(io));
        // Callers still ask the object for its format, sample rate and bit depth after this close,
        // so those must outlive the open file.
        EXPECT_EQ(f->close(), 0);
        *framesRead = io;
        return buf;
    }

    void writeBytes(const std::string& path, const std::string& bytes)
    {
        // Binary mode keeps line-end bytes as they are. The temporary stream closes at the end of
        // the statement, so the bytes are written out before the caller opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

struct RoundTripCase {
    uint32_t type;
    uint32_t bits;
    uint32_t channels;
    double rate;
    uint32_t frames;
    // The expected Core Audio format flags of the file: 2 for big-endian, 4 for signed integer and
    // 8 for packed. So 14 is big-endian signed, 12 is little-endian signed, and 8-bit AIFF also
    // has 12 because single bytes have no order.
    uint32_t flags;
};

TEST_F(AudioFileTest, WrittenFilesReadBackSampleExact)
{
    // The lengths vary against writeFile's block of 700 frames: 700 fills exactly one block, 1000
    // ends in a part block and 2049 leaves 649 for the third.
    const RoundTripCase cases[] = {
        {ZAudioFile::kFileTypeAiff, 16, 1, 22050, 2500, 14},
        {ZAudioFile::kFileTypeAiff, 16, 2, 44100, 3000, 14},
        {ZAudioFile::kFileTypeAiff, 24, 2, 48000, 2049, 14},
        {ZAudioFile::kFileTypeAiff, 8, 1, 8000, 1000, 12},
        {ZAudioFile::kFileTypeWave, 16, 2, 44100, 1024, 12},
        {ZAudioFile::kFileTypeWave, 24, 1, 96000, 5000, 12},
        {ZAudioFile::kFileTypeWave, 32, 2, 48000, 1500, 12},
        {ZAudioFile::kFileTypeWave, 8, 2, 11025, 700, 8}, // 8-bit WAVE data is unsigned
        {ZAudioFile::kFileTypeAiff, 24, 6, 44100, 1200, 14},
    };
    int n = 0;
    for (const RoundTripCase& c : cases) {
        // Traced before the number is raised in the next statement, so a failure message shows the
        // same number as the file name.
        SCOPED_TRACE(n);
        const std::string name = "rt" + std::to_string(n++) + (c.type == 1 ? ".aif" : ".wav");
        std::vector<std::vector<float>> planes(c.channels, std::vector<float>(c.frames));
        for (uint32_t ch = 0; ch < c.channels; ++ch)
            for (uint32_t i = 0; i < c.frames; ++i)
                planes[ch][i] = gridSample(i, ch, c.bits);
        writeFile(name, c.type, c.bits, c.rate, planes);

        // A fresh object reads the file, so nothing remembered by the writer can hide an error on
        // disk.
        ZAudioFile* f = fileAt(dir.file(name));
        int64_t got = 0;
        MediaBufferAudio* buf = readWhole(f, &got);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(got, int64_t(c.frames));
        EXPECT_EQ(f->getSampleRate(), c.rate);
        EXPECT_EQ(f->getBitsPerChannel(), c.bits);
        AudioStreamBasicDescription d;
        f->getFileFormat(&d);
        EXPECT_EQ(d.mFormatID, ZAudioFile::kFormatLinearPCM);
        EXPECT_EQ(d.mFormatFlags, c.flags);
        // A file frame holds all channels interleaved: 24 bits in six channels make 18 bytes.
        EXPECT_EQ(d.mBytesPerFrame, c.bits / 8 * c.channels);
        EXPECT_EQ(d.mChannelsPerFrame, c.channels);
        const AudioStreamBasicDescription& client = f->getClientFormat();
        // 41 is 1 for float, 8 for packed and 32 for non-interleaved, so callers get one plane of
        // floats per channel.
        EXPECT_EQ(client.mFormatFlags, 41u);
        // In a non-interleaved format the frame size describes one plane, so it stays at 4 bytes
        // however many channels there are.
        EXPECT_EQ(client.mBytesPerFrame, 4u);
        EXPECT_EQ(client.mBitsPerChannel, 32u);
        EXPECT_EQ(client.mChannelsPerFrame, c.channels);
        EXPECT_EQ(client.mSampleRate, c.rate);
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            const float* s = buf->getOwnBufferList()->channelData(ch);
            // Mismatches are counted and reported once per channel; a check on each sample could
            // print thousands of failures.
            uint32_t bad = 0;
            for (uint32_t i = 0; i < c.frames; ++i)
                bad += s[i] != planes[ch][i];
            EXPECT_EQ(bad, 0u) << "channel " << ch;
        }
    }
}

TEST_F(AudioFileTest, SixteenBitWaveIsLittleEndianWithFourBytesPerFrame)
{
    writeFile("le.wav", ZAudioFile::kFileTypeWave, 16, 44100, {{0.5f, -0.25f}, {0.0f, 0.0f}});
    const std::string bytes = ostrel_test::readFile(dir.file("le.wav"));
    // Stops here if the file is too short, since substr throws when its start lies past the end.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    // The first sample, 0.5 of full scale = 0x4000, little-endian at the end of the data.
    const std::string data = bytes.substr(bytes.size() - 8);
    // Two channels of two 16-bit frames fill the last 8 bytes, so the first pair is frame 0 of the
    // left channel. 0.5 x 32768 = 16384 = 0x4000, with the low byte first.
    EXPECT_EQ(uint8_t(data[0]), 0x00);
    EXPECT_EQ(uint8_t(data[1]), 0x40);

    ZAudioFile* f = fileAt(dir.file("le.wav"));
    ASSERT_EQ(f->open(), 0);
    AudioStreamBasicDescription d;
    f->getFileFormat(&d);
    EXPECT_EQ(d.mBytesPerFrame, 4u);
    // In linear PCM a packet is a single frame, so both sizes are 2 channels x 2 bytes = 4.
    EXPECT_EQ(d.mBytesPerPacket, 4u);
    EXPECT_EQ(d.mFramesPerPacket, 1u);
    EXPECT_EQ(d.mFormatFlags, 12u);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(AudioFileTest, AiffIsBigEndianAndDefaultsToStereo)
{
    ZAudioFile* f = fileAt(dir.file("x.aif"));
    // The channel count is left out here, so the default of createNew decides it.
    ASSERT_EQ(f->createNew(dir.path().c_str(), "x.aif", ZAudioFile::kFileTypeAiff, 24, 48000), 0);
    AudioStreamBasicDescription d;
    f->getFileFormat(&d);
    EXPECT_EQ(d.mChannelsPerFrame, 2u);
    // 24 bits are 3 bytes, and two channels make 6.
    EXPECT_EQ(d.mBytesPerFrame, 6u);
    EXPECT_EQ(d.mFormatFlags, 14u);
    // Closed without a single frame written; the file must still begin with a proper AIFF header.
    ASSERT_EQ(f->close(), 0);
    const std::string bytes = ostrel_test::readFile(dir.file("x.aif"));
    EXPECT_EQ(bytes.substr(0, 4), "FORM");
}

TEST_F(AudioFileTest, OutOfRangeSamplesClipInsteadOfWrapping)
{
    // Without clipping, 1.5 x 32768 = 49152 would wrap in 16 bits to -16384 and read back as -0.5.
    writeFile("clip.wav", ZAudioFile::kFileTypeWave, 16, 44100, {{1.5f, -2.0f, 0.25f}});
    ZAudioFile* f = fileAt(dir.file("clip.wav"));
    int64_t got = 0;
    MediaBufferAudio* buf = readWhole(f, &got);
    ASSERT_NE(buf, nullptr);
    const float* s = buf->getOwnBufferList()->channelData(0);
    // The largest 16-bit value is 32767 / 32768, just under 1, so this needs a tolerance. -32768 /
    // 32768 is exactly -1, so the next check needs none.
    EXPECT_NEAR(s[0], 1.0f, 1e-4);
    EXPECT_EQ(s[1], -1.0f);
    EXPECT_EQ(s[2], 0.25f);
}

TEST_F(AudioFileTest, SeekAndTellCountFrames)
{
    std::vector<float> plane(4000);
    for (uint32_t i = 0; i < plane.size(); ++i)
        plane[i] = gridSample(i, 0, 16);
    writeFile("seek.wav", ZAudioFile::kFileTypeWave, 16, 44100, {plane});
    ZAudioFile* f = fileAt(dir.file("seek.wav"));
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    // Ten frames before the end of 4000, so the request for 64 below can be met only in part.
    ASSERT_EQ(f->seek(3990), 0);
    MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 64, 1);
    uint32_t io = 64;
    ASSERT_EQ(f->read(&io, buf->getOwnBufferList()), 0);
    EXPECT_EQ(io, 10u); // only ten frames were left
    EXPECT_EQ(buf->getOwnBufferList()->channelData(0)[0], plane[3990]);
    int64_t pos = 0;
    f->tell(&pos);
    // The position moves by the frames delivered, 3990 + 10, not by the 64 asked for.
    EXPECT_EQ(pos, 4000);
    // The count must be set again before each read, since the last one left it at 10. At the end
    // of the file a read succeeds with 0 frames, which is how a reading loop knows to stop.
    io = 64;
    EXPECT_EQ(f->read(&io, buf->getOwnBufferList()), 0);
    EXPECT_EQ(io, 0u);
    // Positions outside the file are refused at both ends, and the seek to 0 that follows shows
    // the file is still usable afterwards.
    EXPECT_EQ(f->seek(-1), ZAudioFile::kInvalidSeek);
    EXPECT_EQ(f->seek(4001), ZAudioFile::kInvalidSeek);
    EXPECT_EQ(f->seek(0), 0);
    f->tell(&pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(AudioFileTest, ReadsStayInsideTheCallersBuffers)
{
    std::vector<float> plane(3000, 0.5f);
    writeFile("b.wav", ZAudioFile::kFileTypeWave, 16, 44100, {plane, plane});
    ZAudioFile* f = fileAt(dir.file("b.wav"));
    ASSERT_EQ(f->open(), 0);
    MediaBufferAudio* two = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 200, 2);
    uint32_t io = 100;
    // A refused read comes first to show the order needed: open, then setClientFormat, then read.
    EXPECT_EQ(f->read(&io, two->getOwnBufferList()), ZAudioFile::kInvalidOperationOrder); // no client format
    ASSERT_EQ(f->setClientFormat(), 0);

    // Asking for more frames than the buffers hold reads only what fits; the samples after
    // the window stay untouched.
    two->setWindow(150, 0);
    float* ch1 = two->getOwnBufferList()->channelData(1);
    // A marker that differs from the file's 0.5, placed on the first sample past the window. The
    // buffer itself holds 200 frames, so index 150 is still inside its memory.
    ch1[150] = 7.0f;
    io = 3000;
    EXPECT_EQ(f->read(&io, two->getOwnBufferList()), 0);
    EXPECT_EQ(io, 150u);
    // Frame 149 is the last one inside the window and must be filled, while the marker right after
    // it must survive.
    EXPECT_EQ(ch1[149], 0.5f);
    EXPECT_EQ(ch1[150], 7.0f);

    // A list with fewer buffers than the file has channels, or none at all, is refused.
    MediaBufferAudio* one = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 200, 1);
    io = 10;
    EXPECT_EQ(f->read(&io, one->getOwnBufferList()), ZAudioFile::kParamErr);
    // A refused read also sets the count to 0, so a caller that looks only at the count handles no
    // stale frames.
    EXPECT_EQ(io, 0u);
    EXPECT_EQ(f->read(&io, nullptr), ZAudioFile::kParamErr);
    // The list itself would fit; the write is refused because the file was opened for reading.
    EXPECT_EQ(f->write(10, two->getOwnBufferList()), ZAudioFile::kInvalidOperationOrder);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(AudioFileTest, WritingMoreFramesThanTheBuffersHoldIsRefused)
{
    ZAudioFile* f = fileAt(dir.file("w.wav"));
    ASSERT_EQ(f->createNew(dir.path().c_str(), "w.wav", ZAudioFile::kFileTypeWave, 16, 44100, 1), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 100, 1);
    // One frame more than the buffer holds is refused as a whole, not shortened as a read would
    // be. The full 100 frames are then accepted, so the refusal leaves the writer usable.
    EXPECT_EQ(f->write(101, buf->getOwnBufferList()), ZAudioFile::kParamErr);
    EXPECT_EQ(f->write(100, buf->getOwnBufferList()), 0);
    // A file being written can't be repositioned, not even to its start.
    EXPECT_EQ(f->seek(0), ZAudioFile::kInvalidSeek);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(AudioFileTest, MissingFileLeavesNothingOpen)
{
    ZAudioFile* f = fileAt(dir.file("nothing.wav"));
    EXPECT_EQ(f->open(), ZAudioFile::kFileNotFound);
    EXPECT_FALSE(f->isOpen());
    // With nothing open, close reports -1 and does not pass for a success.
    EXPECT_EQ(f->close(), -1);
    // Starts at a value other than 0, to prove that the failing call clears it.
    int64_t frames = 5;
    EXPECT_NE(f->getFrameCount(&frames), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(fileAt(dir.path())->open(), ZAudioFile::kFileNotFound); // a folder is no file
}

TEST_F(AudioFileTest, CreateNewRefusesBadRequests)
{
    // The contents are not audio at all. The check after the loop compares them to show that a
    // refused request never emptied the existing file.
    ostrel_test::writeFile(dir.file("taken.wav"), "keep me");
    struct Case {
        const char* dir;
        const char* name;
        uint32_t type;
        uint32_t bits;
        double rate;
        uint32_t channels;
        int32_t status;
    };
    const std::string missing = dir.file("no-such-folder");
    // The bad values are a missing folder, a name already taken, names that leave the folder or
    // are empty, a rate of 0 or NaN, 0 or 65 channels, and types or bit depths that can't be
    // written. NaN deserves its own row because it compares false with everything, so a plain test
    // for rates of 0 or less would let it pass.
    const Case cases[] = {
        {missing.c_str(), "a.wav", 2, 16, 44100, 2, ZAudioFile::kFileNotFound},
        {dir.path().c_str(), "taken.wav", 2, 16, 44100, 2, ZAudioFile::kDuplicateFile},
        {dir.path().c_str(), "../escape.wav", 2, 16, 44100, 2, ZAudioFile::kParamErr},
        {dir.path().c_str(), "..", 2, 16, 44100, 2, ZAudioFile::kParamErr},
        {dir.path().c_str(), "", 2, 16, 44100, 2, ZAudioFile::kParamErr},
        {dir.path().c_str(), "r.wav", 2, 16, 0, 2, ZAudioFile::kParamErr},
        {dir.path().c_str(), "r.wav", 2, 16, NAN, 2, ZAudioFile::kParamErr},
        {dir.path().c_str(), "c.wav", 2, 16, 44100, 0, ZAudioFile::kParamErr},
        {dir.path().c_str(), "c.wav", 2, 16, 44100, 65, ZAudioFile::kParamErr},
        {dir.path().c_str(), "m.aif", 4, 0, 44100, 2, ZAudioFile::kAudioFileUnsupportedDataFormatError},
        {dir.path().c_str(), "o.aif", 7, 16, 44100, 2, ZAudioFile::kAudioFileUnsupportedDataFormatError},
        {dir.path().c_str(), "b.aif", 1, 12, 44100, 2, ZAudioFile::kAudioFileUnsupportedDataFormatError},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // The object's own path plays no part in the outcome: createNew gets its folder and name
        // from the row.
        ZAudioFile* f = fileAt(dir.file("x"));
        EXPECT_EQ(f->createNew(c.dir, c.name, c.type, c.bits, c.rate, c.channels), c.status);
        EXPECT_FALSE(f->isOpen());
    }
    EXPECT_EQ(ostrel_test::readFile(dir.file("taken.wav")), "keep me");
    // Looks beside the test folder, where the name with the parent step would have landed.
    EXPECT_FALSE(std::ifstream(dir.path() + "/../escape.wav").good());
}

TEST_F(AudioFileTest, DamagedAndForeignFilesGiveErrors)
{
    std::vector<float> plane(2000);
    for (uint32_t i = 0; i < plane.size(); ++i)
        plane[i] = gridSample(i, 0, 16);
    writeFile("good.wav", ZAudioFile::kFileTypeWave, 16, 44100, {plane});
    const std::string good = ostrel_test::readFile(dir.file("good.wav"));

    // The bytes follow a fixed formula, so each run tests the same garbage and a failure can be
    // repeated.
    std::string garbage(4096, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919u) >> 3);
    std::string manyChannels = good;
    // Offset 22 follows the 12-byte RIFF header, the 8-byte head of the fmt chunk and the 2-byte
    // format tag. The count is little-endian: 0x03E8 = 1000.
    manyChannels[22] = char(0xE8); // 1000 channels in the fmt chunk
    manyChannels[23] = char(0x03);
    // The explicit length of 4 keeps the leading zero bytes; built from the literal alone, the
    // string would end at the first zero.
    std::string m4a = std::string("\0\0\0\x20", 4) + "ftypM4A " + std::string(200, '\0');

    // The bytes are held as std::string, so zeros inside them survive. The cut at 30 bytes falls
    // inside the WAVE header, before any sample.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.wav", ""},
        {"garbage.wav", garbage},
        {"header-cut.wav", good.substr(0, 30)},
        {"channels.wav", manyChannels},
        {"song.m4a", m4a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.file(c.name), c.bytes);
        ZAudioFile* f = fileAt(dir.file(c.name));
        // Only failure is required, not a particular status, since these files break at different
        // stages of opening.
        EXPECT_NE(f->open(), 0);
        EXPECT_FALSE(f->isOpen());
    }
    // An MPEG-4 header goes to the M4A reader, which finds no movie in the zeros after it.
    EXPECT_NE(logs.take().find("unreadable M4A file"), std::string::npos);

    // Data cut short: what is there reads, the rest is simply missing.
    writeBytes(dir.file("short.wav"), good.substr(0, good.size() - 1000));
    // The cut of 1000 bytes takes 500 frames of 16-bit mono, so 1500 of the 2000 frames remain.
    ZAudioFile* f = fileAt(dir.file("short.wav"));
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    int64_t frames = 0;
    EXPECT_EQ(f->getFrameCount(&frames), 0);
    // This bound counts the header bytes as if they were samples, so it lies a little above the
    // 1500 frames really there.
    EXPECT_LE(frames, int64_t(good.size() - 1000) / 2);
    MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 2000, 1);
    uint32_t io = 2000;
    f->read(&io, buf->getOwnBufferList());
    // The request was for all 2000 frames; the count shows how many were delivered, and the first
    // and last of them are then compared with the source.
    EXPECT_EQ(io, 1500u);
    const float* s = buf->getOwnBufferList()->channelData(0);
    EXPECT_EQ(s[0], plane[0]);
    EXPECT_EQ(s[io - 1], plane[io - 1]);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(AudioFileTest, LengthNeverExceedsWhatTheFileHolds)
{
    writeFile("long.aif", ZAudioFile::kFileTypeAiff, 16, 44100, {std::vector<float>(1000, 0.25f)});
    std::string bytes = ostrel_test::readFile(dir.file("long.aif"));
    // The frame count lies 10 bytes after this position: 4 for the chunk name, 4 for its size and
    // 2 for the channel count.
    const size_t comm = bytes.find("COMM");
    ASSERT_NE(comm, std::string::npos);
    // numSampleFrames (big-endian, after the chunk size and the channel count) made huge.
    for (int i = 0; i < 4; ++i)
        bytes[comm + 10 + i] = i == 0 ? char(0x7F) : char(0xFF);
    // The header now claims 0x7FFFFFFF = 2,147,483,647 frames, while the data still holds 1000.
    writeBytes(dir.file("liar.aif"), bytes);

    ZAudioFile* f = fileAt(dir.file("liar.aif"));
    if (f->open() != 0)
        return; // refusing the file outright is as good
    int64_t frames = 0;
    EXPECT_EQ(f->getFrameCount(&frames), 0);
    // A 16-bit mono frame takes 2 bytes, so no honest length can exceed half the file size. A
    // caller that sizes its buffer from the length relies on this.
    EXPECT_LE(frames, int64_t(bytes.size() / 2));
    EXPECT_EQ(f->close(), 0);
}

// A file that holds fewer frames than its header gives (cut short, or a data chunk that claims
// more bytes than follow it): the length and the reads are what it holds, and the file says it
// was cut short, with a warning naming both counts. Whole files, and a file with bytes after
// its data, are not cut short.
TEST_F(AudioFileTest, FilesCutShortSayHowManyFramesTheirHeadersClaimed)
{
    // Half a second at 44100 gives the 22,050 frames the cases count with. The lambda returns a
    // path, so it uses EXPECT; an ASSERT needs a function that returns void.
    auto soxFile = [&](const std::string& name, const std::string& format) {
        const std::string path = dir.file(name);
        const std::string command =
            "sox -q -n -r 44100 " + format + " '" + path + "' synth 0.5 sine 440 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        return path;
    };
    struct Case {
        const char* name;
        const char* format;
        // Runs on the finished file, before ZAudioFile sees it. Cases that need no damage pass an
        // empty function.
        std::function<void(const std::string&)> damage;
        int64_t holds;   // frames
        int64_t claims;  // frames
    };
    // Each count is the bytes left after the header divided by the frame size: (14,724 - 44) / 2 =
    // 7,340 for mono, and 8 bytes a frame for stereo float. The claims case goes the other way:
    // its data stays whole but the header says 88,200 bytes, or 44,100 frames.
    const Case cases[] = {
        // 22,050 frames of 16-bit mono cut after 14,724 bytes: 7,340 frames. (sox writes headers
        // of 44 bytes for 16-bit WAVE, 64 for float WAVE and 88 for AIFF.)
        {"cut.wav", "-c 1 -b 16", [](const std::string& p) { ostrel_test::cutFileTo(p, 14724); }, 7340, 22050},
        {"cut-float.wav", "-c 2 -e floating-point -b 32",
         [](const std::string& p) { ostrel_test::cutFileTo(p, 64 + 12500 * 8); }, 12500, 22050},
        {"claims.wav", "-c 1 -b 16", [](const std::string& p) { ostrel_test::claimWavDataBytes(p, 88200); }, 22050,
         44100},
        {"cut.aif", "-c 1 -b 16", [](const std::string& p) { ostrel_test::cutFileTo(p, 88 + 5000 * 2); }, 5000, 22050},
        {"whole.wav", "-c 1 -b 16", [](const std::string&) {}, 22050, 22050},
        {"whole.aif", "-c 2 -b 24", [](const std::string&) {}, 22050, 22050},
        {"whole.flac", "-c 1 -b 16", [](const std::string&) {}, 22050, 22050},
        {"trailing.wav", "-c 1 -b 16",
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << std::string(99, 'x'); },
         22050, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = soxFile(c.name, c.format);
        c.damage(path);
        // Empties the log so that a warning can only come from this case.
        logs.take();
        ZAudioFile* f = fileAt(path);
        EXPECT_FALSE(f->isCutShort()) << "nothing open";
        int64_t read = 0;
        MediaBufferAudio* buf = readWhole(f, &read);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(c.holds, read);
        // Opened a second time because readWhole has closed the file, and the length is to be
        // checked on an open one.
        ASSERT_EQ(0, f->open());
        int64_t frames = 0;
        EXPECT_EQ(0, f->getFrameCount(&frames));
        EXPECT_EQ(c.holds, frames);
        // Compared as a truth value, so whole files must say no just as cut ones must say yes.
        EXPECT_EQ(c.claims > c.holds, f->isCutShort());
        EXPECT_EQ(c.claims, f->getClaimedFrameCount());
        EXPECT_EQ(0, f->close());
        const std::string warning = "header claims " + std::to_string(c.claims) + " frames, the file holds " +
                                    std::to_string(c.holds) + ": " + path;
        // Works both ways: the warning must appear for a file cut short and must be absent for a
        // whole one. The wanted text carries both counts and the path.
        EXPECT_EQ(c.claims > c.holds, logs.take().find(warning) != std::string::npos) << warning;
    }
}

// A NaN or an infinity in a float file reads as 0, directly and through rate conversion; the
// samples around it are read as they are.
TEST_F(AudioFileTest, NonFiniteFloatSamplesReadAsSilence)
{
    // 0.2 seconds at 44100 are 8,820 frames, enough to hold the last altered frame, 8000.
    const std::string path = dir.file("nan.wav");
    const std::string command =
        "sox -q -n -r 44100 -c 2 -e floating-point -b 32 '" + path + "' synth 0.2 sine 440 2>/dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
    int64_t read = 0;
    // Read before the file is altered, as the reference for all samples that must stay the same.
    MediaBufferAudio* clean = readWhole(fileAt(path), &read);
    ASSERT_NE(clean, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Interleaved: frame 100 left, frame 200 right, frame 8000 left.
    ostrel_test::setWavFloatSample(path, 200, nan);
    // The index counts interleaved samples, frame x 2 + channel, so the right channel of frame 200
    // is 401 and the left of frame 8000 is 16000.
    ostrel_test::setWavFloatSample(path, 401, inf);
    ostrel_test::setWavFloatSample(path, 16000, -inf);
    MediaBufferAudio* got = readWhole(fileAt(path), &read);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(read, int64_t(clean->getNumFrames()));
    for (uint32_t ch = 0; ch < 2; ++ch) {
        const float* a = clean->getOwnBufferList()->channelData(ch);
        const float* b = got->getOwnBufferList()->channelData(ch);
        for (uint32_t i = 0; i < uint32_t(read); ++i) {
            // Marks just the three altered samples. Their neighbours in the other channel must
            // still match the clean read exactly.
            const bool hit = (ch == 0 && (i == 100 || i == 8000)) || (ch == 1 && i == 200);
            ASSERT_EQ(hit ? 0.0f : a[i], b[i]) << "channel " << ch << " frame " << i;
        }
    }
    ZAudioFile* f = fileAt(path);
    ASSERT_EQ(0, f->open());
    ASSERT_EQ(0, f->setClientFormat());
    // 8,820 frames become about 9,600 at 48000, so the buffer of 12,000 takes them in one read. A
    // converter blends neighbouring samples, so a NaN let into it would spread to many outputs.
    ASSERT_EQ(0, f->setClientSampleRate(48000));
    MediaBufferAudio* converted = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 12000, 2);
    uint32_t io = 12000;
    EXPECT_EQ(0, f->read(&io, converted->getOwnBufferList()));
    EXPECT_GT(io, 9000u);
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < io; ++i)
            ASSERT_TRUE(std::isfinite(converted->getOwnBufferList()->channelData(ch)[i])) << ch << " " << i;
    EXPECT_EQ(0, f->close());
}

TEST_F(AudioFileTest, ClientRateConversionKeepsThePitch)
{
    const double fileRate = 48000, clientRate = 44100, tone = 1000;
    writeFile("tone.wav", ZAudioFile::kFileTypeWave, 24, fileRate, {sine(tone, fileRate, 48000)});
    ZAudioFile* f = fileAt(dir.file("tone.wav"));
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    // A rate of 0 is refused, and the valid rate set next shows that the refusal does no lasting
    // harm.
    EXPECT_EQ(f->setClientSampleRate(0), ZAudioFile::kParamErr);
    ASSERT_EQ(f->setClientSampleRate(clientRate), 0);
    EXPECT_EQ(f->getClientFormat().mSampleRate, clientRate);
    // The client rate changes only what reads deliver; the file still reports its own.
    EXPECT_EQ(f->getSampleRate(), fileRate);

    // Read in uneven pieces to cross the converter's block borders.
    MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 50000, 1);
    float* out = buf->getOwnBufferList()->channelData(0);
    // 44,100 frames don't divide evenly by 777, so the last piece comes back short before the read
    // of 0 frames that ends the loop.
    MediaBufferAudio* piece = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 777, 1);
    uint32_t total = 0;
    for (;;) {
        uint32_t io = 777;
        ASSERT_EQ(f->read(&io, piece->getOwnBufferList()), 0);
        if (io == 0)
            break;
        // Checked before the copy, so a converter that delivers too much fails the test instead of
        // writing past the buffer.
        ASSERT_LE(total + io, 50000u);
        std::copy_n(piece->getOwnBufferList()->channelData(0), io, out + total);
        total += io;
    }
    // One second of sound must stay about one second long. The margin of 50 frames allows for the
    // converter's edges.
    EXPECT_NEAR(double(total), clientRate, 50);
    int64_t pos = 0;
    f->tell(&pos);
    // After a rate is set, positions count client frames, not frames of the file.
    EXPECT_EQ(pos, int64_t(total));
    // Leaves out 1000 frames at each end, where the converter starts and runs out. Samples passed
    // on without conversion would measure 1000 x 44100 / 48000 = 918.75 Hz.
    EXPECT_NEAR(measureFrequency(out + 1000, total - 2000, clientRate), tone, 1.0);
    float peak = 0;
    for (uint32_t i = 1000; i < total - 1000; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    // The tone was made with an amplitude of 0.5, so conversion must keep the level as well as the
    // pitch.
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // After a seek in client frames reading goes on at the same pitch.
    ASSERT_EQ(f->seek(22050), 0);
    uint32_t io = 777;
    ASSERT_EQ(f->read(&io, piece->getOwnBufferList()), 0);
    EXPECT_EQ(io, 777u);
    // The 677 frames hold only about 15 periods of 44.1 frames, so the tolerance is wider than for
    // the whole second above.
    EXPECT_NEAR(measureFrequency(piece->getOwnBufferList()->channelData(0) + 100, 677, clientRate), tone, 5.0);
    EXPECT_EQ(f->close(), 0);
}

TEST_F(AudioFileTest, Mp3ReadsWithItsOwnDescription)
{
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    // MP3 support depends on how libsndfile was built, so without it the test is skipped rather
    // than failed.
    if (!sf_format_check(&info))
        GTEST_SKIP() << "libsndfile here cannot encode MP3";
    const std::string path = dir.file("tone.mp3");
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    const std::vector<float> tone = sine(440, 44100, 44100);
    // With one channel a frame is one sample, so the vector's size serves as the frame count.
    ASSERT_EQ(sf_writef_float(out, tone.data(), sf_count_t(tone.size())), sf_count_t(tone.size()));
    sf_close(out);

    ZAudioFile* f = fileAt(path);
    int64_t got = 0;
    MediaBufferAudio* buf = readWhole(f, &got);
    ASSERT_NE(buf, nullptr);
    AudioStreamBasicDescription d;
    f->getFileFormat(&d);
    EXPECT_EQ(d.mFormatID, ZAudioFile::kFormatMPEGLayer3);
    // Compressed audio has no fixed size per frame or sample, so those two fields are 0 and the
    // packet of 1152 frames is the unit instead.
    EXPECT_EQ(d.mFramesPerPacket, 1152u);
    EXPECT_EQ(d.mBytesPerFrame, 0u);
    EXPECT_EQ(f->getBitsPerChannel(), 0u);
    EXPECT_EQ(f->getSampleRate(), 44100.0);
    // Only a lower bound, since an MP3 encoder may pad or trim the ends. The pitch is measured
    // 2000 frames in from both ends for the same reason.
    EXPECT_GT(got, 40000);
    EXPECT_NEAR(measureFrequency(buf->getOwnBufferList()->channelData(0) + 2000, uint32_t(got) - 4000, 44100), 440,
                1.0);
}

TEST_F(AudioFileTest, ReleasingAnOpenWriterFinishesTheFile)
{
    ZAudioFile* f = ZAudioFile::create(nullptr, nullptr);
    ASSERT_EQ(f->createNew(dir.path().c_str(), "left.aif", ZAudioFile::kFileTypeAiff, 16, 44100, 1), 0);
    ASSERT_EQ(f->setClientFormat(), 0);
    MediaBufferAudio* buf = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 300, 1);
    ASSERT_EQ(f->write(300, buf->getOwnBufferList()), 0);
    // Destroyed with no close before it. The header must still be completed, or the reader below
    // would not find the 300 frames.
    f->destroy();

    ZAudioFile* r = fileAt(dir.file("left.aif"));
    ASSERT_EQ(r->open(), 0);
    int64_t frames = 0;
    EXPECT_EQ(r->getFrameCount(&frames), 0);
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(r->close(), 0);
}

TEST_F(AudioFileTest, PrintsTheStreamDescription)
{
    writeFile("p.wav", ZAudioFile::kFileTypeWave, 16, 44100, {{0.0f}, {0.0f}});
    ZAudioFile* f = fileAt(dir.file("p.wav"));
    ASSERT_EQ(f->open(), 0);
    // The level is set before the log is emptied, so the text taken afterwards holds what the
    // print call wrote.
    dom.domain->setLogLevel(ostrel_base::kLogPlain);
    logs.take();
    AudioStreamBasicDescription d;
    f->getFileFormat(&d);
    f->printStreamDescription(d);
    const std::string text = logs.take();
    // Each line is searched for by itself, so a missing one is named in the failure; their order
    // is not checked. Two channels of 16 bits give the 4 bytes per frame.
    for (const char* line : {"AudioStreamBasicDescription:", "   SampleRate: 44100.000000", "   FormatId: lpcm",
                             "   FormatFlags: 12", "   BytesPerPacket: 4", "   FramesPerPacket: 1",
                             "   BytesPerFrame: 4", "   ChannelsPerFrame: 2", "   BitsPerChannel: 16"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    f->close();
}

} // namespace
