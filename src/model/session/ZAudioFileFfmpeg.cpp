/*
 * Turns an M4A or MPEG audio stream, read through a file descriptor, into float samples per
 * channel by driving FFmpeg's demuxer, decoder and resampler. Opening builds the I/O context, the
 * container and the decoder in that order, then settles the length. A read takes frames from
 * `converted`; when that is used up, decodeMore fetches packets through demuxInto and passes
 * decoded frames through convertFrame. `position` and `outOffset` advance together as frames are
 * delivered or dropped; the counting pass moves only `outOffset`, and resets both afterwards.
 * Seeks record a target in `discardUntil`, and the next read drops the frames before it.
 */
#include "model/session/ZAudioFileFfmpeg.h"

#include "model/session/FfmpegLibrary.h"
#include "model/session/ZAudioFile.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Frames decoded before a seek target, so the decoder's overlap is settled when the target
// frame comes out.
constexpr int64_t kSeekPreroll = 4096;
// Slack between the length a file claims and the end of its packet index (the last packets'
// own lengths and the frames dropped at the start).
constexpr int64_t kIndexSlackFrames = 8 * 4096;

// A damaged file yields a stream of decoder complaints on stderr; the statuses say it all.
void quietLibraryLog(const FfmpegLibrary* av)
{
    // The log level belongs to the whole process and files may be opened on more than one thread,
    // hence the once flag. A level other than FFmpeg's default (info) was set on purpose elsewhere
    // and is left alone.
    static std::once_flag once;
    std::call_once(once, [av] {
        if (av->av_log_get_level() == AV_LOG_INFO)
            av->av_log_set_level(AV_LOG_FATAL);
    });
}

// Takes a negative FFmpeg code. Running out of memory and device errors become kIoErr; every other
// code is put down to the file's contents, for example AVERROR_INVALIDDATA becomes
// kAudioFileInvalidFileError.
int32_t statusFor(int err)
{
    if (err == AVERROR(ENOMEM) || err == AVERROR(EIO))
        return ZAudioFile::kIoErr;
    return ZAudioFile::kAudioFileInvalidFileError;
}

} // namespace

int32_t ZAudioDecoder::openFfmpeg(int fd, Container container, ZAudioDecoder** out, const char** why)
{
    // Stays null unless the open succeeds, so `*out` is null on every failure. Going through a
    // pointer of the derived type lets the base class hand out a reader without its callers
    // knowing this class.
    ZAudioFileFfmpeg* reader = nullptr;
    const int32_t status = ZAudioFileFfmpeg::open(fd, container, &reader, why);
    *out = reader;
    return status;
}

// The reader owns the descriptor from here on: the destructor closes it, while closeStreams leaves
// it open so that rewind can use it again.
ZAudioFileFfmpeg::ZAudioFileFfmpeg(const FfmpegLibrary* library, int descriptor, Container kind)
    : av(library), fd(descriptor), container(kind)
{
}

ZAudioFileFfmpeg::~ZAudioFileFfmpeg()
{
    closeStreams();
    if (fd >= 0)
        ::close(fd);
}

// Also called on a partly built or already closed reader: the FFmpeg free functions accept null
// pointers and set the ones they free to null. Those nulls are what read and seekByDecoding test
// after a failed rewind. fileInfo is not touched.
void ZAudioFileFfmpeg::closeStreams()
{
    av->av_packet_free(&packet);
    av->av_frame_free(&converted);
    av->av_frame_free(&frame);
    av->swr_free(&swr);
    av->avcodec_free_context(&codec);
    // Goes before the I/O context because the container still points to it. With the custom I/O
    // flag set, closing the container leaves `io` to be freed here.
    av->avformat_close_input(&format);
    if (io) {
        // Freed through `io` rather than through the pointer first allocated, since libavformat
        // may have replaced the buffer with one of another size.
        av->av_freep(&io->buffer);
        av->avio_context_free(&io);
    }
    streamIndex = -1;
    outOffset = 0;
    position = discardUntil = 0;
    needTimestamp = demuxEnded = decoderEnded = false;
}

// Takes over `fd` whatever the outcome: it is closed here while no reader exists yet, and by the
// reader's destructor after that. `why` is set only when the FFmpeg libraries could not be loaded;
// for other failures it stays null.
int32_t ZAudioFileFfmpeg::open(int fd, Container container, ZAudioFileFfmpeg** out, const char** why)
{
    *out = nullptr;
    if (why)
        *why = nullptr;
    const char* missing = nullptr;
    const FfmpegLibrary* av = FfmpegLibrary::get(&missing);
    if (!av) {
        ::close(fd);
        if (why)
            *why = missing;
        return ZAudioFile::kAudioFileUnsupportedFileTypeError;
    }
    quietLibraryLog(av);
    ZAudioFileFfmpeg* reader = new (std::nothrow) ZAudioFileFfmpeg(av, fd, container);
    if (!reader) {
        ::close(fd);
        return ZAudioFile::kIoErr;
    }
    int32_t status = reader->openStreams();
    if (status == ZAudioFile::kNoErr)
        status = reader->countFrames();
    if (status != ZAudioFile::kNoErr) {
        // The destructor frees whatever openStreams managed to build and closes the descriptor, so
        // no failure path needs its own cleanup.
        delete reader;
        return status;
    }
    *out = reader;
    return ZAudioFile::kNoErr;
}

// --- reading the file through its descriptor ---

int ZAudioFileFfmpeg::readPacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<ZAudioFileFfmpeg*>(opaque);
    for (;;) {
        const ssize_t got = ::read(self->fd, buf, size_t(size));
        if (got > 0)
            return int(got);
        // The end of the file has to be reported as AVERROR_EOF, not as 0 bytes. A read
        // interrupted by a signal is simply tried again, and a short read is passed on as it is.
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t ZAudioFileFfmpeg::seekPacket(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<ZAudioFileFfmpeg*>(opaque);
    // A size query is answered without moving the file position. AVSEEK_FORCE is a hint from
    // libavformat that lseek does not know, so it is masked out of `whence` below.
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(self->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(self->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// --- opening ---

int32_t ZAudioFileFfmpeg::openStreams()
{
    // The descriptor may stand anywhere, after the caller's own reads or, in a rewind, after
    // earlier decoding. One that cannot seek fails here with kIoErr.
    if (lseek(fd, 0, SEEK_SET) != 0)
        return ZAudioFile::kIoErr;
    const int32_t status = openContainer();
    return status == ZAudioFile::kNoErr ? openDecoder() : status;
}

int32_t ZAudioFileFfmpeg::openContainer()
{
    auto* buffer = static_cast<unsigned char*>(av->av_malloc(kIoBufferBytes));
    if (!buffer)
        return ZAudioFile::kIoErr;
    io = av->avio_alloc_context(buffer, kIoBufferBytes, 0, this, readPacket, nullptr, seekPacket);
    if (!io) {
        // Until the I/O context exists nothing else owns the buffer. From here on each object is
        // held in a member, so the early returns below leave the freeing to closeStreams.
        av->av_free(buffer);
        return ZAudioFile::kIoErr;
    }
    format = av->avformat_alloc_context();
    if (!format)
        return ZAudioFile::kIoErr;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the demuxer of the container the caller recognised: no other demuxer is offered
    // arbitrary bytes.
    const AVInputFormat* demuxer = av->av_find_input_format(container == Container::kMpeg4 ? "mov" : "mp3");
    if (!demuxer)
        return ZAudioFile::kAudioFileUnsupportedFileTypeError;
    int err = av->avformat_open_input(&format, "", demuxer, nullptr); // frees the context on failure
    if (err < 0)
        return statusFor(err);
    err = av->avformat_find_stream_info(format, nullptr);
    if (err < 0)
        return statusFor(err);
    streamIndex = av->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return ZAudioFile::kAudioFileUnsupportedDataFormatError;
    // Other streams, such as cover art, are marked so that the demuxer can skip their packets.
    // demuxInto still checks the stream index of each packet it gets.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;
    return ZAudioFile::kNoErr;
}

int32_t ZAudioFileFfmpeg::openDecoder()
{
    const AVCodecParameters* par = format->streams[streamIndex]->codecpar;
    const AVCodec* decoder = nullptr;
    // AAC is asked for by name, so that FFmpeg's own decoder is preferred where the library has
    // several; if that name is absent, the lookup by codec id further down decides. Layers I, II
    // and III are all reported as kFormatMPEGLayer3, and are accepted only from an MPEG audio
    // container.
    if (par->codec_id == AV_CODEC_ID_AAC) {
        decoder = av->avcodec_find_decoder_by_name("aac");
        fileInfo.formatId = ostrel_base::fourCC("aac ");
    } else if (par->codec_id == AV_CODEC_ID_ALAC) {
        fileInfo.formatId = ostrel_base::fourCC("alac");
        fileInfo.bitsPerChannel = uint32_t(par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : 0);
    } else if (container == Container::kMpegAudio &&
               (par->codec_id == AV_CODEC_ID_MP3 || par->codec_id == AV_CODEC_ID_MP2 ||
                par->codec_id == AV_CODEC_ID_MP1)) {
        fileInfo.formatId = ZAudioFile::kFormatMPEGLayer3;
    } else {
        return ZAudioFile::kAudioFileUnsupportedDataFormatError;
    }
    if (!decoder)
        decoder = av->avcodec_find_decoder(par->codec_id);
    if (!decoder)
        return ZAudioFile::kAudioFileUnsupportedDataFormatError;

    // These values come from the file and later set the number of planes read writes to and the
    // time base of every position, so they are checked before being stored.
    const int channels = par->ch_layout.nb_channels;
    const double rate = double(par->sample_rate);
    if (channels < 1 || uint32_t(channels) > ZAudioFile::kMaxChannels || !(rate >= ZAudioFile::kMinSampleRate) ||
        rate > ZAudioFile::kMaxSampleRate)
        return ZAudioFile::kAudioFileInvalidFileError;
    fileInfo.channels = uint32_t(channels);
    fileInfo.sampleRate = rate;
    fileInfo.framesPerPacket = uint32_t(par->frame_size > 0 ? par->frame_size : 0);

    codec = av->avcodec_alloc_context3(decoder);
    frame = av->av_frame_alloc();
    converted = av->av_frame_alloc();
    packet = av->av_packet_alloc();
    if (!codec || !frame || !converted || !packet)
        return ZAudioFile::kIoErr;
    int err = av->avcodec_parameters_to_context(codec, par);
    if (err < 0)
        return statusFor(err);
    // libavcodec needs the packets' time base to correct timestamps when it trims priming samples,
    // and takeTimestamp relies on those timestamps.
    codec->pkt_timebase = format->streams[streamIndex]->time_base;
    // Decoding stays on the calling thread.
    codec->thread_count = 1;
    err = av->avcodec_open2(codec, decoder, nullptr);
    return err < 0 ? statusFor(err) : ZAudioFile::kNoErr;
}

// The length the file claims when its packet index backs it, else the frames the decoder
// actually delivers, counted by decoding the file once.
int32_t ZAudioFileFfmpeg::countFrames()
{
    const AVStream* st = format->streams[streamIndex];
    // A time base of one file frame. A duration of 10000 in units of 1/1000 s at 44100 Hz rescales
    // to 441000 frames.
    const AVRational perFrame = {1, int(fileInfo.sampleRate)};
    // An MPEG audio stream's duration is at best its header's, at worst a guess from the bit
    // rate of its first frames.
    if (container == Container::kMpeg4 && st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
        const int64_t claimed = av->av_rescale_q(st->duration, st->time_base, perFrame);
        if (claimed > 0 && claimedLengthIsPlausible(claimed)) {
            fileInfo.frames = claimed;
            return ZAudioFile::kNoErr;
        }
    }
    // A negative length means "not known": read and seek skip their upper limit while it is set.
    fileInfo.frames = -1; // reads are not cut while counting
    int64_t total = 0;
    for (;;) {
        const int32_t status = decodeMore();
        if (status != ZAudioFile::kNoErr)
            return status;
        const int available = converted->nb_samples - outOffset;
        if (available <= 0)
            break;
        total += available;
        outOffset += available;
    }
    fileInfo.frames = total;
    // Counting has used up the stream, so the reader goes back to frame 0. MPEG audio is opened
    // afresh, the same way its backward seeks work.
    return container == Container::kMpegAudio ? rewind() : seek(0);
}

// Compares the claim with the timestamp of the last indexed packet. With that packet at frame
// 440320, claims up to 440320 + 32768 = 473088 pass. A false answer is not an error: it only makes
// countFrames decode the file.
bool ZAudioFileFfmpeg::claimedLengthIsPlausible(int64_t frames) const
{
    AVStream* st = format->streams[streamIndex];
    const int entries = av->avformat_index_get_entries_count(st);
    if (entries <= 0)
        return false;
    const AVIndexEntry* last = av->avformat_index_get_entry(st, entries - 1);
    if (!last || last->timestamp == AV_NOPTS_VALUE)
        return false;
    const int64_t indexEnd = av->av_rescale_q(last->timestamp, st->time_base, {1, int(fileInfo.sampleRate)});
    return frames <= indexEnd + kIndexSlackFrames;
}

// --- decoding ---

// Fills `converted` with the next decoded frames (nb_samples 0 at the end of the file).
int32_t ZAudioFileFfmpeg::decodeMore()
{
    // Whatever was left in `converted` is lost, so callers come here only once they have used it
    // up.
    av->av_frame_unref(converted);
    outOffset = 0;
    while (!decoderEnded) {
        const int err = av->avcodec_receive_frame(codec, frame);
        if (err == 0) {
            const int32_t status = convertFrame();
            av->av_frame_unref(frame);
            if (status != ZAudioFile::kNoErr)
                return status;
            // A frame that is empty or was dropped whole does not end the loop; otherwise the
            // caller would take its 0 samples for the end of the file.
            if (outOffset < converted->nb_samples)
                return ZAudioFile::kNoErr;
            av->av_frame_unref(converted); // all of it dropped before a seek target
            outOffset = 0;
        } else if (err == AVERROR_EOF) {
            decoderEnded = true;
        } else if (err == AVERROR(EAGAIN)) {
            const int32_t status = demuxInto();
            if (status != ZAudioFile::kNoErr)
                return status;
        } else {
            return statusFor(err);
        }
    }
    return ZAudioFile::kNoErr;
}

// Hands the decoder the next packet of the stream, or the end of the stream.
int32_t ZAudioFileFfmpeg::demuxInto()
{
    for (;;) {
        if (demuxEnded)
            return ZAudioFile::kNoErr;
        int err = av->av_read_frame(format, packet);
        if (err == AVERROR_EOF) {
            demuxEnded = true;
            // A null packet tells the decoder that no more input follows. It then gives out the
            // frames it still holds and after them AVERROR_EOF, which ends decodeMore.
            av->avcodec_send_packet(codec, nullptr);
            return ZAudioFile::kNoErr;
        }
        if (err < 0)
            return statusFor(err);
        if (packet->stream_index != streamIndex) {
            av->av_packet_unref(packet);
            continue;
        }
        err = av->avcodec_send_packet(codec, packet);
        av->av_packet_unref(packet);
        return err < 0 && err != AVERROR(EAGAIN) ? statusFor(err) : ZAudioFile::kNoErr;
    }
}

int32_t ZAudioFileFfmpeg::convertFrame()
{
    // Must come before the dropping below, which compares `position` with `discardUntil`.
    if (needTimestamp)
        takeTimestamp();
    av->av_frame_unref(converted);
    // The output layout, format and rate are those reported at opening, whatever this frame has,
    // so the caller's channel count holds for the whole file. Unreferencing the frame clears these
    // fields, which is why they are set each time.
    av->av_channel_layout_default(&converted->ch_layout, int(fileInfo.channels));
    converted->format = AV_SAMPLE_FMT_FLTP;
    converted->sample_rate = int(fileInfo.sampleRate);
    if (!swr && !(swr = av->swr_alloc()))
        return ZAudioFile::kIoErr;
    int err = av->swr_convert_frame(swr, converted, frame);
    if (err & (AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED)) {
        // The stream changed its layout or rate: a converter for the new one.
        av->swr_free(&swr);
        if (!(swr = av->swr_alloc()))
            return ZAudioFile::kIoErr;
        av->av_frame_unref(converted);
        av->av_channel_layout_default(&converted->ch_layout, int(fileInfo.channels));
        converted->format = AV_SAMPLE_FMT_FLTP;
        converted->sample_rate = int(fileInfo.sampleRate);
        err = av->swr_convert_frame(swr, converted, frame);
    }
    if (err < 0)
        return statusFor(err);
    outOffset = 0;
    if (position < discardUntil) {
        // After a seek to 10000 whose first decoded frame starts at 5120, 4880 frames must go.
        // With 1024 per frame, four are dropped whole (4096), and the fifth starts at outOffset
        // 784, where `position` is 10000.
        const int64_t drop = discardUntil - position;
        outOffset = drop < converted->nb_samples ? int(drop) : converted->nb_samples;
        position += outOffset;
    }
    return ZAudioFile::kNoErr;
}

// After a seek the first decoded frame says where the decoder stands.
void ZAudioFileFfmpeg::takeTimestamp()
{
    needTimestamp = false;
    const int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return; // keep the position the seek assumed
    position = av->av_rescale_q(ts, format->streams[streamIndex]->time_base, {1, int(fileInfo.sampleRate)});
}

// Channel `ch` goes to planes[ch], with `step` floats between its samples: step 1 fills separate
// buffers, while step 2 with planes one float apart gives interleaved stereo. `planes` needs an
// entry for every file channel. On an error `*got` still counts the frames delivered before it.
int32_t ZAudioFileFfmpeg::read(float* const* planes, size_t step, uint32_t frames, uint32_t* got)
{
    *got = 0;
    if (!converted) // a seek that could not open the file again
        return ZAudioFile::kIoErr;
    uint32_t done = 0;
    int32_t status = ZAudioFile::kNoErr;
    while (done < frames) {
        if (outOffset >= converted->nb_samples) {
            status = decodeMore();
            if (status != ZAudioFile::kNoErr || converted->nb_samples == 0)
                break;
            continue;
        }
        // Nothing past the length the file gives (the encoder's padding at the end). The
        // position is only sure once decoding has begun, after a seek.
        int64_t n64 = std::min<int64_t>(frames - done, converted->nb_samples - outOffset);
        // At or past the length this gives 0 or less, and the loop ends with a success status and
        // fewer frames than asked for.
        if (fileInfo.frames >= 0)
            n64 = std::min<int64_t>(n64, fileInfo.frames - position);
        if (n64 <= 0)
            break;
        const uint32_t n = uint32_t(n64);
        for (uint32_t ch = 0; ch < fileInfo.channels; ++ch) {
            // extended_data rather than data, because data has room for only 8 channels and files
            // may have up to kMaxChannels.
            const float* in = reinterpret_cast<const float*>(converted->extended_data[ch]) + outOffset;
            float* dst = planes[ch] + size_t(done) * step;
            for (uint32_t i = 0; i < n; ++i)
                dst[size_t(i) * step] = in[i];
        }
        outOffset += int(n);
        done += n;
        position += n;
    }
    *got = done;
    return status;
}

int32_t ZAudioFileFfmpeg::rewind()
{
    // openDecoder fills in fileInfo again. The copy keeps the counted length, and the description
    // stays the one first reported.
    const Info kept = fileInfo;
    closeStreams();
    const int32_t status = openStreams();
    fileInfo = kept;
    if (status != ZAudioFile::kNoErr)
        closeStreams();
    return status;
}

int32_t ZAudioFileFfmpeg::seekByDecoding(int64_t target)
{
    // A missing container means an earlier rewind failed, so opening is tried again. After a
    // rewind `position` is 0, hence never past the target.
    if (target < position || !format) {
        const int32_t status = rewind();
        if (status != ZAudioFile::kNoErr)
            return status;
    }
    // What is decoded already and lies before the target.
    if (converted) {
        const int64_t ready = converted->nb_samples - outOffset;
        // With `position` at 50000, 1000 frames ready and a target of 60000, all 1000 are skipped
        // and `position` becomes 51000. convertFrame drops the other 9000 during the next read, so
        // the decoding time is spent there.
        const int64_t drop = std::min<int64_t>(std::max<int64_t>(ready, 0), target - position);
        outOffset += int(drop);
        position += drop;
    }
    discardUntil = target;
    return ZAudioFile::kNoErr;
}

int32_t ZAudioFileFfmpeg::seek(int64_t target)
{
    // A target equal to the length is allowed; reads from there deliver 0 frames.
    if (target < 0 || (fileInfo.frames >= 0 && target > fileInfo.frames))
        return ZAudioFile::kInvalidSeek;
    if (container == Container::kMpegAudio)
        return seekByDecoding(target);
    AVStream* st = format->streams[streamIndex];
    // A target of 10000 asks the demuxer for frame 5904, expressed in the stream's time base;
    // targets up to 4096 ask for 0.
    int64_t ts = av->av_rescale_q(target > kSeekPreroll ? target - kSeekPreroll : 0, {1, int(fileInfo.sampleRate)},
                              st->time_base);
    // From the first packet when the target is near the start, so the frames the decoder
    // drops there are dropped again.
    const AVIndexEntry* first = av->avformat_index_get_entries_count(st) > 0 ? av->avformat_index_get_entry(st, 0) : nullptr;
    if (first && (target <= kSeekPreroll || ts < first->timestamp))
        ts = first->timestamp;
    // The backward flag asks for a packet at or before `ts`, since a later one could miss the
    // target. On failure the members below keep their values.
    if (av->av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return ZAudioFile::kInvalidSeek;
    // Clears the frames the decoder holds from the old place and its end-of-stream state, so it
    // accepts packets again after the file was read to its end.
    av->avcodec_flush_buffers(codec);
    av->av_frame_unref(converted);
    outOffset = 0;
    demuxEnded = decoderEnded = false;
    // An assumed place, used only if the first decoded frame carries no timestamp.
    position = target > kSeekPreroll ? target - kSeekPreroll : 0;
    discardUntil = target;
    needTimestamp = true;
    return ZAudioFile::kNoErr;
}

} // namespace ostrel_model
