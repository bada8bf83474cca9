#pragma once
// The M4A reader behind ZAudioFile: an MPEG-4 audio file (AAC, or Apple Lossless) demuxed by
// libavformat, decoded by libavcodec (the native AAC decoder) and converted by libswresample
// to non-interleaved float at the file's own rate. Priming frames the file names (its edit
// list) are dropped by the decoder, and reads stop at the length the file gives, so the
// length and what the reads deliver agree.
//
// Threads: whichever thread owns the ZAudioFile (the dispatcher or the interface); never the
// render thread: every call does file I/O and may allocate.

#include <cstddef>
#include <cstdint>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace ostrel_model {

class ZAudioFileFfmpeg {
public:
    // What the file says about its audio, already checked against ZAudioFile's bounds.
    struct Info {
        double sampleRate = 0;
        uint32_t channels = 0;
        uint32_t bitsPerChannel = 0; // 0 for AAC, which has no sample size
        uint32_t formatId = 0;       // 'aac ' or 'alac'
        uint32_t framesPerPacket = 0;
        int64_t frames = 0;
    };

    ZAudioFileFfmpeg(const ZAudioFileFfmpeg&) = delete;
    ZAudioFileFfmpeg& operator=(const ZAudioFileFfmpeg&) = delete;
    ~ZAudioFileFfmpeg();

    // Opens the regular file behind `fd`, which the reader owns from here on (it is closed on
    // failure too). On success *out is the new reader; otherwise a ZAudioFile status.
    static int32_t open(int fd, ZAudioFileFfmpeg** out);

    const Info& info() const { return fileInfo; }
    // Up to `frames` frames: sample i of channel c goes to planes[c][i * step]. *got is the
    // frames delivered (fewer only at the end of the file or on an error).
    int32_t read(float* const* planes, size_t step, uint32_t frames, uint32_t* got);
    // To file frame `frame` (0..frames).
    int32_t seek(int64_t frame);

private:
    explicit ZAudioFileFfmpeg(int fd);
    int32_t openContainer();
    int32_t openDecoder();
    int32_t countFrames();
    bool claimedLengthIsPlausible(int64_t frames) const;
    int32_t decodeMore();
    int32_t demuxInto();
    int32_t convertFrame();
    void takeTimestamp();

    static int readPacket(void* opaque, uint8_t* buf, int size);
    static int64_t seekPacket(void* opaque, int64_t offset, int whence);

    int fd;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* converted = nullptr; // decoded and converted, not yet delivered from outOffset
    AVPacket* packet = nullptr;
    int streamIndex = -1;
    Info fileInfo;
    int outOffset = 0;

    int64_t position = 0;    // file frame of the next frame delivered or dropped
    int64_t discardUntil = 0; // frames before this one (after a seek) are dropped
    bool needTimestamp = false; // the next decoded frame's timestamp gives the position
    bool demuxEnded = false;
    bool decoderEnded = false;
};

} // namespace ostrel_model
