#pragma once
// A decoder that ZAudioFile reads a compressed file through when libsndfile does not read it
// (or not whole): what the file holds, reads of float planes and seeks, answering ZAudioFile
// statuses. The FFmpeg-backed one (ZAudioFileFfmpeg) reads M4A and MP3 files; the libraries
// behind it are opened only when such a file is first opened.
//
// Threads: whichever thread owns the ZAudioFile; never the render thread.

#include <cstddef>
#include <cstdint>

namespace ostrel_model {

class ZAudioDecoder {
public:
    // What the file says about its audio, already checked against ZAudioFile's bounds.
    struct Info {
        double sampleRate = 0;
        uint32_t channels = 0;
        uint32_t bitsPerChannel = 0; // 0 for formats without a sample size (AAC, MP3)
        uint32_t formatId = 0;       // a ZAudioFile format id
        uint32_t framesPerPacket = 0;
        int64_t frames = 0;          // exactly what the reads deliver from the start
    };
    // The containers the FFmpeg-backed decoder reads.
    enum class Container { kMpeg4, kMpegAudio };

    virtual ~ZAudioDecoder() = default;
    // Opens the regular file behind `fd` (owned from here on: closed on failure too) as
    // `container` through FFmpeg. On success *out is the new decoder; otherwise a ZAudioFile
    // status, and *why (when given) says why when FFmpeg itself cannot be loaded.
    static int32_t openFfmpeg(int fd, Container container, ZAudioDecoder** out, const char** why = nullptr);

    virtual const Info& info() const = 0;
    // Up to `frames` frames: sample i of channel c goes to planes[c][i * step]. *got is the
    // frames delivered (fewer only at the end of the file or on an error).
    virtual int32_t read(float* const* planes, size_t step, uint32_t frames, uint32_t* got) = 0;
    // To file frame `frame` (0..frames).
    virtual int32_t seek(int64_t frame) = 0;
};

} // namespace ostrel_model
