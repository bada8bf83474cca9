// Opens arbitrary bytes as an audio file, the way a sample loader does: open, client format,
// length, reads in pieces, a seek, close. The first byte picks the file's name (.m4a when
// even, .wav when odd); the rest are the file. The decoder follows the content, so inputs
// with an MPEG-4 header go through FFmpeg and every other through libsndfile. The length a
// file reports must bound what its reads deliver, and positions must follow the reads.

#include "FuzzSupport.h"

#include "base/String.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/FfmpegLibrary.h"
#include "model/session/ZAudioFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace ostrel_base;
using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ZAudioFile;

namespace {

// Frames read per input at most, so long (or long-claiming) inputs do not slow the search.
constexpr int64_t kMaxFramesRead = 1 << 18;
constexpr uint32_t kPiece = 4096;

// A broken promise: which one, then abort.
#define check(condition) checkAt(condition, #condition, __LINE__)
void checkAt(bool condition, const char* text, int line)
{
    if (!condition) {
        fprintf(stderr, "AudioFileFuzz.cpp:%d: check failed: %s\n", line, text);
        abort();
    }
}

std::string tempPath(bool m4a)
{
    return "/tmp/ostrel_audio_file_fuzz_" + std::to_string(getpid()) + (m4a ? ".m4a" : ".wav");
}

bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// Reads up to `limit` frames in pieces; returns the frames delivered.
int64_t readSome(ZAudioFile* file, AudioBufferList* list, int64_t limit)
{
    int64_t total = 0;
    while (total < limit) {
        uint32_t io = kPiece;
        const int32_t status = file->read(&io, list);
        check(io <= kPiece);
        total += io;
        if (status != 0 || io == 0)
            break;
    }
    return total;
}

void exercise(ZAudioFile* file)
{
    if (file->open() != 0) {
        check(!file->isOpen());
        return;
    }
    check(file->setClientFormat() == 0);
    const uint32_t channels = file->getClientFormat().mChannelsPerFrame;
    check(channels >= 1 && channels <= ZAudioFile::kMaxChannels);
    const double rate = file->getSampleRate();
    check(rate >= ZAudioFile::kMinSampleRate && rate <= ZAudioFile::kMaxSampleRate);
    int64_t frames = -1;
    check(file->getFrameCount(&frames) == 0 && frames >= 0);

    MediaBufferAudio* buf = MediaBufferAudio::create(ostrel_fuzz::env().mm, MediaBuffer::kMediaAudio, 4, kPiece, channels);
    check(buf != nullptr);
    AudioBufferList* list = buf->getOwnBufferList();
    const int64_t limit = frames < kMaxFramesRead ? frames + 1 : kMaxFramesRead;
    const int64_t got = readSome(file, list, limit);
    check(got <= frames);
    int64_t pos = -1;
    check(file->tell(&pos) == 0 && pos == got);

    if (file->seek(frames / 2) == 0) {
        check(file->tell(&pos) == 0 && pos == frames / 2);
        const int64_t rest = readSome(file, list, kPiece * 2);
        check(rest <= frames - frames / 2);
    }
    check(file->seek(frames + 1) != 0);
    check(file->close() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ostrel_fuzz::FuzzEnv& env = ostrel_fuzz::env();
    // FFmpeg is opened at run time; its decoder complaints would drown the fuzzer's output.
    static const bool quiet = [] {
        if (const ostrel_model::FfmpegLibrary* av = ostrel_model::FfmpegLibrary::get())
            av->av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const std::string path = tempPath((data[0] & 1) == 0);
    if (!writeInput(path, data + 1, size - 1))
        return 0;
    ZAudioFile* file = ZAudioFile::create(env.mm, String::create(env.mm, path.c_str()));
    exercise(file);
    unlink(path.c_str());
    env.drain();
    return 0;
}
