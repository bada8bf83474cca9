#pragma once
// FFmpeg's decoding libraries (libavformat, libavcodec, libavutil, libswresample), opened at
// run time the first time a file needs them, never linked. Linking them would load libavcodec
// and everything it pulls in (image codecs among them, some of which probe the processor at
// load time in ways an instruction-counting run cannot follow) into every program that can
// read audio files, whether or not it ever opens a compressed one.
//
// The libraries are opened by the exact major versions of the headers this code is built
// against, so the structures read through the headers match what is loaded. Every function
// the decoder calls comes through the table below.
//
// Threads: any; the first get() opens the libraries once for the process.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace ostrel_model {

// X(function) for every library function the decoder uses, by library.
#define OSTREL_FFMPEG_AVUTIL_FUNCTIONS(X)                                                                              \
    X(avutil_version)                                                                                                  \
    X(av_log_get_level)                                                                                                \
    X(av_log_set_level)                                                                                                \
    X(av_malloc)                                                                                                       \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_unref)                                                                                                  \
    X(av_channel_layout_default)                                                                                       \
    X(av_rescale_q)
#define OSTREL_FFMPEG_AVCODEC_FUNCTIONS(X)                                                                             \
    X(avcodec_version)                                                                                                 \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_find_decoder_by_name)                                                                                    \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_send_packet)                                                                                             \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_flush_buffers)                                                                                           \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)
#define OSTREL_FFMPEG_AVFORMAT_FUNCTIONS(X)                                                                            \
    X(avformat_version)                                                                                                \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_open_input)                                                                                             \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_index_get_entries_count)                                                                                \
    X(avformat_index_get_entry)                                                                                        \
    X(av_find_input_format)                                                                                            \
    X(av_find_best_stream)                                                                                             \
    X(av_read_frame)                                                                                                   \
    X(av_seek_frame)                                                                                                   \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)
#define OSTREL_FFMPEG_SWRESAMPLE_FUNCTIONS(X)                                                                          \
    X(swresample_version)                                                                                              \
    X(swr_alloc)                                                                                                       \
    X(swr_free)                                                                                                        \
    X(swr_convert_frame)

struct FfmpegLibrary {
#define OSTREL_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    OSTREL_FFMPEG_AVUTIL_FUNCTIONS(OSTREL_FFMPEG_POINTER)
    OSTREL_FFMPEG_AVCODEC_FUNCTIONS(OSTREL_FFMPEG_POINTER)
    OSTREL_FFMPEG_AVFORMAT_FUNCTIONS(OSTREL_FFMPEG_POINTER)
    OSTREL_FFMPEG_SWRESAMPLE_FUNCTIONS(OSTREL_FFMPEG_POINTER)
#undef OSTREL_FFMPEG_POINTER

    // The table, the libraries opened on the first call; null when one of them (or one of
    // its functions) is missing or of another major version: then `error` (when given)
    // names which and why. The answer does not change for the life of the process.
    static const FfmpegLibrary* get(const char** error = nullptr);
    // Whether get() has opened the libraries in this process (it opens nothing itself).
    static bool isLoaded();
    // The file names get() opens, in order: libavutil, libswresample, libavcodec, libavformat.
    static const char* const* libraryNames();
};

} // namespace ostrel_model
