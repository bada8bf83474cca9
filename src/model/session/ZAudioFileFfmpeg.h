#pragma once
// The FFmpeg-backed decoder behind ZAudioFile: an MPEG-4 audio file (AAC, or Apple Lossless)
// or an MPEG audio file (MP3, and layers I and II) demuxed by libavformat, decoded by
// libavcodec and converted by libswresample to non-interleaved float at the file's own rate.
// Priming frames the file names (an MPEG-4 edit list, an MP3 encoder's delay and padding)
// are dropped by the decoder, and reads stop at the length, so the length and what the reads
// deliver agree. The libraries are opened at run time (FfmpegLibrary) by the first open.
//
// An MP3 file's length is counted by decoding it once (its headers, when it has any, only
// estimate it), and its seeks decode from the start or from the current position: without a
// table of contents a seek by time lands only near its target.
//
// Threads: whichever thread owns the ZAudioFile (the dispatcher or the interface); never the
// render thread: every call does file I/O and may allocate.

#include "model/session/ZAudioDecoder.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace ostrel_model {

struct FfmpegLibrary;

class ZAudioFileFfmpeg final : public ZAudioDecoder {
public:
    ZAudioFileFfmpeg(const ZAudioFileFfmpeg&) = delete;
    ZAudioFileFfmpeg& operator=(const ZAudioFileFfmpeg&) = delete;
    ~ZAudioFileFfmpeg() override;

    // As ZAudioDecoder::openFfmpeg.
    static int32_t open(int fd, Container container, ZAudioFileFfmpeg** out, const char** why = nullptr);

    const Info& info() const override { return fileInfo; }
    int32_t read(float* const* planes, size_t step, uint32_t frames, uint32_t* got) override;
    int32_t seek(int64_t frame) override;

private:
    ZAudioFileFfmpeg(const FfmpegLibrary* library, int fd, Container container);
    // Frees every library object (the descriptor stays open).
    void closeStreams();
    int32_t openStreams();
    int32_t openContainer();
    int32_t openDecoder();
    int32_t countFrames();
    bool claimedLengthIsPlausible(int64_t frames) const;
    int32_t decodeMore();
    int32_t demuxInto();
    int32_t convertFrame();
    void takeTimestamp();
    // MPEG audio: from the start again (target before the position) or on from here,
    // dropping the frames before `target`.
    int32_t seekByDecoding(int64_t target);
    // Opens the file again from its start, keeping the length.
    int32_t rewind();

    static int readPacket(void* opaque, uint8_t* buf, int size);
    static int64_t seekPacket(void* opaque, int64_t offset, int whence);

    const FfmpegLibrary* av;
    int fd;
    Container container;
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
