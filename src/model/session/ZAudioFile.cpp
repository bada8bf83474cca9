#include "model/session/ZAudioFile.h"

#include "base/String.h"
#include "base/VectorOps.h"
#include "model/session/ZAudioDecoder.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

// Frames moved through the interleaving scratch per library call.
constexpr uint32_t kChunkFrames = 1024;

SNDFILE* sf(void* ref) { return static_cast<SNDFILE*>(ref); }

// An errno from open/stat as a status.
int32_t statusForErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ZAudioFile::kFileNotFound;
    case EEXIST:
        return ZAudioFile::kDuplicateFile;
    case EACCES:
    case EPERM:
    case EROFS:
        return ZAudioFile::kPermissionErr;
    default:
        return ZAudioFile::kIoErr;
    }
}

// The bytes of sample data the header of the WAVE (RIFF, RIFX) or AIFF/AIFC file on `fd`
// declares: the size of its "data" or "SSND" chunk. -1 when the file is of another kind, the
// header says nothing usable (a size of 0 or all ones, as streaming writers leave it; RF64),
// or no such chunk is found in the first 64 chunks. libsndfile shortens a data chunk that runs
// past the end of the file without a word; this is the count the header gave.
int64_t declaredDataBytes(int fd)
{
    unsigned char head[12];
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return -1;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool rifx = std::memcmp(head, "RIFX", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !rifx && !aiff)
        return -1;
    const bool little = riff;
    auto u32 = [little](const unsigned char* b) {
        return little ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                      : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
    };
    const char* dataId = aiff ? "SSND" : "data";
    off_t at = 12;
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char c[16];
        const ssize_t got = pread(fd, c, sizeof c, at);
        if (got < 8)
            return -1;
        const uint32_t size = u32(c + 4);
        if (std::memcmp(c, dataId, 4) == 0) {
            if (size == 0 || size == 0xFFFFFFFFu)
                return -1;
            if (!aiff)
                return int64_t(size);
            // SSND: an offset to the first sample and a block size come before the samples.
            if (got < 16 || size < 8 || u32(c + 8) > size - 8)
                return -1;
            return int64_t(size) - 8 - int64_t(u32(c + 8));
        }
        // Chunks are padded to an even length.
        at += off_t(8) + off_t(size) + off_t(size & 1u);
    }
    return -1;
}

// A libsndfile open failure as a status.
int32_t statusForOpenError(int err)
{
    switch (err) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return ZAudioFile::kAudioFileUnsupportedFileTypeError;
    case SF_ERR_UNSUPPORTED_ENCODING:
        return ZAudioFile::kAudioFileUnsupportedDataFormatError;
    case SF_ERR_SYSTEM:
        return ZAudioFile::kIoErr;
    default:
        return ZAudioFile::kAudioFileInvalidFileError;
    }
}

// Whether the first bytes of the file are an ISO media ('ftyp') header: M4A, AAC in MP4.
bool looksLikeMpeg4(int fd)
{
    unsigned char head[8];
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return false;
    return std::memcmp(head + 4, "ftyp", 4) == 0;
}

uint32_t bitsOfSubtype(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

bool bigEndianContainer(int major, int endian)
{
    if (endian == SF_ENDIAN_BIG)
        return true;
    if (endian == SF_ENDIAN_LITTLE)
        return false;
    return major == SF_FORMAT_AIFF || major == SF_FORMAT_SD2 || major == SF_FORMAT_AU;
}

// A new file's libsndfile format: PCM of `bits` in AIFF (signed, big-endian) or WAVE
// (little-endian; 8-bit WAVE data is unsigned by the format's own rule); 0 when not written.
int sndfileFormatFor(uint32_t fileType, uint32_t bits)
{
    int major = fileType == ZAudioFile::kFileTypeAiff ? SF_FORMAT_AIFF
                : fileType == ZAudioFile::kFileTypeWave ? SF_FORMAT_WAV
                                                        : 0;
    if (!major)
        return 0;
    switch (bits) {
    case 8:
        return major | (major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
    case 16:
        return major | SF_FORMAT_PCM_16;
    case 24:
        return major | SF_FORMAT_PCM_24;
    case 32:
        return major | SF_FORMAT_PCM_32;
    default:
        return 0;
    }
}

// A file name must stay inside the folder it is made in.
bool isPlainName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool rateInRange(double rate)
{
    return std::isfinite(rate) && rate >= ZAudioFile::kMinSampleRate && rate <= ZAudioFile::kMaxSampleRate;
}

// The four characters of a format id, first character first ('.' for an unprintable one).
void fourChars(uint32_t code, char (&text)[5])
{
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (24 - 8 * i)) & 0xFF);
        text[i] = c >= 32 && c < 127 ? c : '.';
    }
    text[4] = 0;
}

} // namespace

// --- creation ---

ZAudioFile* ZAudioFile::create(MemoryManager* mm, String* path)
{
    ZAudioFile* file = Object::construct<ZAudioFile>(mm);
    if (!file)
        return nullptr;
    file->resetState();
    file->init(path);
    return file;
}

void ZAudioFile::init(String* newPath)
{
    setPath(newPath);
    Object::init(1);
}

void ZAudioFile::setPath(String* newPath) { ostrel_base::assignRetained(path, newPath); }

void ZAudioFile::deInit()
{
    if (isOpen()) {
        logWarning("ZAudioFile.deInit, file still open, closing it: %s\n", path ? path->getChars() : "");
        close();
    }
    ostrel_base::releaseAndClear(path);
    Object::deInit();
}

void ZAudioFile::resetState()
{
    std::memset(&fileFormat, 0, sizeof fileFormat);
    std::memset(&clientFormat, 0, sizeof clientFormat);
    fileChannelLayout.clear();
    clientChannelLayout.clear();
    writing = false;
    fileFrames = 0;
    claimedFrames = 0;
    lengthUnknown = false;
    position = 0;
    inputFrames = inputOffset = 0;
    inputEnded = false;
}

// --- opening and closing ---

int32_t ZAudioFile::open()
{
    if (isOpen())
        return kInvalidOperationOrder;
    if (!path || !path->getChars()[0])
        return kFileNotFound;
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer, for ever if none
    // comes. Only regular files go further.
    const int fd = ::open(path->getChars(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return statusForErrno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        logError("ZAudioFile.open, not a regular file: %s\n", path->getChars());
        return kFileNotFound;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return kIoErr;
    }
    if (looksLikeMpeg4(fd))
        return openThroughFfmpeg(fd, int(ZAudioDecoder::Container::kMpeg4));
    SF_INFO info = {};
    const int32_t status = openHandle(fd, SFM_READ, &info);
    if (status != kNoErr)
        return status;
    // libsndfile recognises MPEG audio, but reads a stream without a length header only as
    // far as its estimate: such files go to FFmpeg, on a descriptor of their own (libsndfile's
    // position must not move) to the same file. A stream FFmpeg refuses (damaged beyond its
    // demuxer, or FFmpeg missing) is still read by libsndfile as far as it goes.
    const int spare = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? openSameFile(st) : -1;
    if (spare >= 0) {
        ZAudioDecoder* reader = nullptr;
        const char* why = nullptr;
        const int32_t viaFfmpeg = ZAudioDecoder::openFfmpeg(spare, ZAudioDecoder::Container::kMpegAudio, &reader, &why);
        if (viaFfmpeg == kNoErr) {
            close();
            takeDecoder(reader);
            return kNoErr;
        }
        logWarning("ZAudioFile.open, %s (status %d), the MP3 file is read as far as libsndfile can: %s\n",
                   why ? why : "FFmpeg cannot read it", int(viaFfmpeg), path->getChars());
    }
    if (info.channels < 1 || uint32_t(info.channels) > kMaxChannels || !rateInRange(info.samplerate) ||
        info.frames < 0) {
        logError("ZAudioFile.open, unusable file: %d channels, rate %d: %s\n", info.channels, info.samplerate,
                 path->getChars());
        close();
        return kAudioFileInvalidFileError;
    }
    describeFile(&info);
    int64_t declaredFrames = -1;
    if (fileFormat.mBytesPerFrame) {
        const int spareFd = openSameFile(st);
        const int64_t declared = spareFd >= 0 ? declaredDataBytes(spareFd) : -1;
        if (spareFd >= 0)
            ::close(spareFd);
        if (declared >= 0)
            declaredFrames = declared / fileFormat.mBytesPerFrame;
    }
    const int32_t counted =
        settleFrameCount(info.frames, int64_t(st.st_size), info.format & SF_FORMAT_TYPEMASK, declaredFrames);
    if (counted != kNoErr) {
        logError("ZAudioFile.open, the file's length cannot be read: %s\n", path->getChars());
        close();
    }
    return counted;
}

int ZAudioFile::openSameFile(const struct stat& opened) const
{
    const int fd = ::open(path->getChars(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || st.st_dev != opened.st_dev || st.st_ino != opened.st_ino || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int32_t ZAudioFile::openThroughFfmpeg(int fd, int container)
{
    const auto kind = ZAudioDecoder::Container(container);
    const char* kindName = kind == ZAudioDecoder::Container::kMpeg4 ? "M4A" : "MP3";
    ZAudioDecoder* reader = nullptr;
    const char* why = nullptr;
    const int32_t status = ZAudioDecoder::openFfmpeg(fd, kind, &reader, &why);
    if (status != kNoErr) {
        if (why)
            logError("ZAudioFile.open, %s: %s\n", why, path->getChars());
        else
            logError("ZAudioFile.open, unreadable %s file (status %d): %s\n", kindName, int(status),
                     path->getChars());
        return status;
    }
    takeDecoder(reader);
    return kNoErr;
}

void ZAudioFile::takeDecoder(ZAudioDecoder* reader)
{
    resetState();
    decoder = reader;
    const ZAudioDecoder::Info& info = reader->info();
    AudioStreamBasicDescription& d = fileFormat;
    d.mSampleRate = info.sampleRate;
    d.mFormatID = info.formatId;
    d.mFramesPerPacket = info.framesPerPacket;
    d.mChannelsPerFrame = info.channels;
    d.mBitsPerChannel = info.bitsPerChannel;
    fileChannelLayout.setChannels(info.channels);
    fileFrames = info.frames;
}

// Callers size their buffers by the length, so it must be what the reads deliver. An
// uncompressed file holds no more frames than it has bytes for, whatever its header says; a
// compressed file's count is the decoder's, checked by reading its last frame, and counted by
// decoding where that fails or where the decoder only estimates (MP3 without a length header).
// The checks run on a second decoder of the same file: a decoder that failed a seek (a cut
// FLAC file) cannot always be brought back to the start.
int32_t ZAudioFile::settleFrameCount(int64_t claimed, int64_t fileBytes, int major, int64_t declaredFrames)
{
    // A stream whose length the decoder cannot tell reports a huge count: unknown.
    fileFrames = claimed == SF_COUNT_MAX ? 0 : claimed;
    claimedFrames = fileFrames;
    if (fileFormat.mBytesPerFrame) {
        lengthUnknown = claimed == SF_COUNT_MAX;
        const int64_t room = fileBytes / fileFormat.mBytesPerFrame;
        if (fileFrames > room)
            fileFrames = room;
        if (!lengthUnknown && declaredFrames > claimedFrames)
            claimedFrames = declaredFrames;
        if (claimedFrames > fileFrames)
            logWarning("ZAudioFile.open, header claims %lld frames, the file holds %lld: %s\n",
                       (long long)claimedFrames, (long long)fileFrames, path->getChars());
        return kNoErr;
    }
    if (!allocScratch(fileFormat.mChannelsPerFrame))
        return kIoErr;
    if (major != SF_FORMAT_MPEG && fileFrames > 0 && lastFrameReadable(fileFrames))
        return kNoErr;
    const int64_t counted = countByDecoding();
    if (counted < 0)
        return kAudioFileInvalidFileError;
    // An MPEG stream's count may be an estimate either way; another decoder that stops early
    // was cut short.
    if (major == SF_FORMAT_MPEG)
        claimedFrames = counted;
    else if (claimedFrames > counted)
        logWarning("ZAudioFile.open, header claims %lld frames, the file holds %lld: %s\n",
                   (long long)claimedFrames, (long long)counted, path->getChars());
    fileFrames = counted;
    return kNoErr;
}

void* ZAudioFile::openProbe()
{
    const int fd = ::open(path->getChars(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return nullptr;
    }
    SF_INFO info = {};
    SNDFILE* probe = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!probe) {
        ::close(fd);
        return nullptr;
    }
    if (uint32_t(info.channels) != scratchChannels) {
        sf_close(probe);
        return nullptr;
    }
    return probe;
}

bool ZAudioFile::lastFrameReadable(int64_t frames)
{
    SNDFILE* probe = sf(openProbe());
    if (!probe)
        return false;
    const bool readable = sf_seek(probe, frames - 1, SEEK_SET) >= 0 && sf_readf_float(probe, scratch, 1) == 1;
    sf_close(probe);
    return readable;
}

// The frames the decoder delivers from the start to the end, or up to where the data is
// damaged; -1 when it delivers nothing.
int64_t ZAudioFile::countByDecoding()
{
    SNDFILE* probe = sf(openProbe());
    if (!probe)
        return -1;
    int64_t total = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(probe, scratch, scratchFrames);
        if (got <= 0)
            break;
        total += got;
    }
    const bool clean = sf_error(probe) == SF_ERR_NO_ERROR;
    sf_close(probe);
    return total > 0 || clean ? total : -1;
}

// At most `wanted`, and never past the length the file reports: a decoder whose seeks land
// only near their target (damaged MP3) would otherwise deliver more than the length says.
uint32_t ZAudioFile::framesLeftInFile(uint32_t wanted)
{
    if (lengthUnknown)
        return wanted;
    const sf_count_t at = sf_seek(sf(fileRef), 0, SEEK_CUR);
    if (at < 0)
        return wanted;
    const int64_t left = fileFrames - at;
    return left <= 0 ? 0 : left < int64_t(wanted) ? uint32_t(left) : wanted;
}

int32_t ZAudioFile::seekFile(int64_t frame)
{
    if (decoder)
        return decoder->seek(frame);
    return sf_seek(sf(fileRef), frame, SEEK_SET) < 0 ? kInvalidSeek : kNoErr;
}

int32_t ZAudioFile::createNew(const char* directory, const char* fileName, uint32_t fileType, uint32_t bits,
                              double sampleRate, uint32_t channels)
{
    if (isOpen())
        return kInvalidOperationOrder;
    struct stat st;
    if (!directory || stat(directory, &st) != 0)
        return kFileNotFound;
    if (!S_ISDIR(st.st_mode))
        return kFileNotFound;
    if (!isPlainName(fileName) || !rateInRange(sampleRate) || channels < 1 || channels > kMaxChannels)
        return kParamErr;
    const int format = sndfileFormatFor(fileType, bits);
    if (!format)
        return kAudioFileUnsupportedDataFormatError;

    std::string full = std::string(directory) + "/" + fileName;
    // O_EXCL: a recording never replaces a file that is already there. Its permission bits are
    // those the umask leaves of 0666, as for any program's new files.
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return statusForErrno(errno);
    SF_INFO info = {};
    info.samplerate = int(std::lround(sampleRate));
    info.channels = int(channels);
    info.format = format;
    const int32_t status = openHandle(fd, SFM_WRITE, &info);
    if (status != kNoErr) {
        unlink(full.c_str());
        return status;
    }
    // Out-of-range floats clip at full scale instead of wrapping around.
    sf_command(sf(fileRef), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    writing = true;
    describeFile(&info);
    fileFormat.mSampleRate = sampleRate;
    return kNoErr;
}

int32_t ZAudioFile::openHandle(int fd, int mode, void* infoPtr)
{
    SF_INFO* info = static_cast<SF_INFO*>(infoPtr);
    SNDFILE* handle = sf_open_fd(fd, mode, info, SF_TRUE);
    if (!handle) {
        const int err = sf_error(nullptr);
        logError("ZAudioFile.open, %s: %s\n", sf_error_number(err), path ? path->getChars() : "");
        // sf_open_fd leaves the descriptor to us when it fails.
        ::close(fd);
        return statusForOpenError(err);
    }
    resetState();
    fileRef = handle;
    return kNoErr;
}

void ZAudioFile::describeFile(const void* infoPtr)
{
    const SF_INFO* info = static_cast<const SF_INFO*>(infoPtr);
    const int major = info->format & SF_FORMAT_TYPEMASK;
    const int subtype = info->format & SF_FORMAT_SUBMASK;
    const uint32_t channels = uint32_t(info->channels);
    AudioStreamBasicDescription& d = fileFormat;
    std::memset(&d, 0, sizeof d);
    d.mSampleRate = double(info->samplerate);
    d.mChannelsPerFrame = channels;
    if (subtype == SF_FORMAT_MPEG_LAYER_III || subtype == SF_FORMAT_MPEG_LAYER_II ||
        subtype == SF_FORMAT_MPEG_LAYER_I) {
        d.mFormatID = kFormatMPEGLayer3;
        d.mFramesPerPacket = 1152;
    } else if (major == SF_FORMAT_FLAC) {
        // Compressed: blocks of varying size, no fixed bytes per frame.
        d.mFormatID = kFormatFLAC;
        d.mBitsPerChannel = bitsOfSubtype(subtype);
    } else {
        const uint32_t bits = bitsOfSubtype(subtype);
        d.mFormatID = kFormatLinearPCM;
        d.mBitsPerChannel = bits;
        d.mFramesPerPacket = 1;
        d.mBytesPerFrame = d.mBytesPerPacket = (bits / 8) * channels;
        d.mFormatFlags = kFlagIsPacked;
        if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE)
            d.mFormatFlags |= kFlagIsFloat;
        else if (subtype != SF_FORMAT_PCM_U8)
            d.mFormatFlags |= kFlagIsSignedInteger;
        if (bits > 8 && bigEndianContainer(major, info->format & SF_FORMAT_ENDMASK))
            d.mFormatFlags |= kFlagIsBigEndian;
    }
    fileChannelLayout.setChannels(channels);
}

int32_t ZAudioFile::close()
{
    if (decoder) {
        delete decoder;
        decoder = nullptr;
        freeConverter();
        freeScratch();
        return kNoErr;
    }
    if (!fileRef)
        return kNotOpen;
    const int err = sf_close(sf(fileRef));
    fileRef = nullptr;
    freeConverter();
    freeScratch();
    writing = false;
    return err == 0 ? kNoErr : kIoErr;
}

// --- formats ---

int32_t ZAudioFile::setClientFormat()
{
    if (!isOpen())
        return kInvalidOperationOrder;
    const uint32_t channels = fileFormat.mChannelsPerFrame;
    if (!allocScratch(channels))
        return kIoErr;
    freeConverter();
    AudioStreamBasicDescription& c = clientFormat;
    std::memset(&c, 0, sizeof c);
    c.mSampleRate = fileFormat.mSampleRate;
    c.mFormatID = kFormatLinearPCM;
    c.mFormatFlags = kFlagIsFloat | kFlagIsPacked | kFlagIsNonInterleaved;
    c.mBytesPerPacket = 4;
    c.mFramesPerPacket = 1;
    c.mBytesPerFrame = 4;
    c.mChannelsPerFrame = channels;
    c.mBitsPerChannel = 32;
    clientChannelLayout.setChannels(channels);
    return kNoErr;
}

int32_t ZAudioFile::setClientSampleRate(double rate)
{
    if (!isOpen() || writing || !scratch)
        return kInvalidOperationOrder;
    if (!rateInRange(rate))
        return kParamErr;
    freeConverter();
    if (seekFile(0) != kNoErr)
        return kInvalidSeek;
    position = 0;
    clientFormat.mSampleRate = rate;
    if (rate == fileFormat.mSampleRate)
        return kNoErr;
    int err = 0;
    converter = src_new(SRC_SINC_MEDIUM_QUALITY, int(scratchChannels), &err);
    convertedOut = static_cast<float*>(calloc(size_t(kChunkFrames) * scratchChannels, sizeof(float)));
    if (!converter || !convertedOut) {
        logError("ZAudioFile.setClientSampleRate, no converter: %s\n", src_strerror(err));
        freeConverter();
        clientFormat.mSampleRate = fileFormat.mSampleRate;
        return kIoErr;
    }
    return kNoErr;
}

void ZAudioFile::getFileFormat(AudioStreamBasicDescription* out) const
{
    if (out)
        *out = fileFormat;
}

double ZAudioFile::getSampleRate() { return fileFormat.mSampleRate; }

uint32_t ZAudioFile::getBitsPerChannel() { return fileFormat.mBitsPerChannel; }

int32_t ZAudioFile::getFrameCount(int64_t* out)
{
    if (!out)
        return kParamErr;
    *out = 0;
    if (!isOpen())
        return kInvalidOperationOrder;
    *out = writing ? position : fileFrames;
    return kNoErr;
}

int32_t ZAudioFile::tell(int64_t* out)
{
    if (!out)
        return kParamErr;
    *out = 0;
    if (!isOpen())
        return kInvalidOperationOrder;
    *out = position;
    return kNoErr;
}

int32_t ZAudioFile::seek(int64_t frame)
{
    if (!isOpen())
        return kInvalidOperationOrder;
    if (writing || frame < 0)
        return kInvalidSeek;
    int64_t fileFrame = frame;
    if (converter)
        fileFrame = int64_t(std::llround(double(frame) * fileFormat.mSampleRate / clientFormat.mSampleRate));
    if (!lengthUnknown && fileFrame > fileFrames)
        return kInvalidSeek;
    if (seekFile(fileFrame) != kNoErr)
        return kInvalidSeek;
    if (converter)
        src_reset(static_cast<SRC_STATE*>(converter));
    inputFrames = inputOffset = 0;
    inputEnded = false;
    position = frame;
    return kNoErr;
}

// --- reading and writing ---

int32_t ZAudioFile::checkBuffers(const AudioBufferList* list, uint32_t* frames) const
{
    const uint32_t channels = clientFormat.mChannelsPerFrame;
    if (!list || channels == 0 || list->mNumberBuffers < channels)
        return kParamErr;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        if (!list->mBuffers[ch].mData)
            return kParamErr;
        const uint32_t room = list->channelFrames(ch);
        if (*frames > room)
            *frames = room;
    }
    return kNoErr;
}

int32_t ZAudioFile::read(uint32_t* ioFrames, AudioBufferList* bufferList)
{
    if (!ioFrames)
        return kParamErr;
    uint32_t frames = *ioFrames;
    *ioFrames = 0;
    if (!isOpen() || writing || !scratch)
        return kInvalidOperationOrder;
    const int32_t status = checkBuffers(bufferList, &frames);
    if (status != kNoErr)
        return status;
    *ioFrames = frames;
    return converter ? readConverted(ioFrames, bufferList) : readDirect(ioFrames, bufferList, 0);
}

int32_t ZAudioFile::readDirect(uint32_t* ioFrames, AudioBufferList* list, uint32_t offset)
{
    const uint32_t channels = scratchChannels;
    const uint32_t wanted = *ioFrames;
    if (decoder) {
        float* planes[kMaxChannels] = {};
        for (uint32_t ch = 0; ch < channels; ++ch)
            planes[ch] = list->channelData(ch) + offset;
        const int32_t status = decoder->read(planes, 1, wanted, ioFrames);
        for (uint32_t ch = 0; ch < channels; ++ch)
            ostrel_base::VectorOps::zeroNonFinite(list->channelData(ch) + offset, *ioFrames);
        position += *ioFrames;
        return status;
    }
    const uint32_t allowed = framesLeftInFile(wanted);
    uint32_t done = 0;
    while (done < allowed) {
        const uint32_t ask = allowed - done < scratchFrames ? allowed - done : scratchFrames;
        const sf_count_t got = sf_readf_float(sf(fileRef), scratch, ask);
        if (got <= 0)
            break;
        dropNonFinite(uint32_t(got));
        for (uint32_t ch = 0; ch < channels; ++ch) {
            float* out = list->channelData(ch) + offset + done;
            for (sf_count_t i = 0; i < got; ++i)
                out[i] = scratch[size_t(i) * channels + ch];
        }
        done += uint32_t(got);
        if (uint32_t(got) < ask)
            break;
    }
    *ioFrames = done;
    position += done;
    return sf_error(sf(fileRef)) == SF_ERR_NO_ERROR ? kNoErr : kAudioFileInvalidFileError;
}

int32_t ZAudioFile::refillConverterInput()
{
    if (decoder) {
        float* planes[kMaxChannels] = {};
        for (uint32_t ch = 0; ch < scratchChannels; ++ch)
            planes[ch] = scratch + ch;
        uint32_t got = 0;
        const int32_t status = decoder->read(planes, scratchChannels, scratchFrames, &got);
        dropNonFinite(got);
        inputOffset = 0;
        inputFrames = got;
        if (got < scratchFrames)
            inputEnded = true;
        return status;
    }
    const sf_count_t got = sf_readf_float(sf(fileRef), scratch, framesLeftInFile(scratchFrames));
    inputOffset = 0;
    inputFrames = got > 0 ? uint32_t(got) : 0;
    dropNonFinite(inputFrames);
    if (inputFrames < scratchFrames)
        inputEnded = true;
    return sf_error(sf(fileRef)) == SF_ERR_NO_ERROR ? kNoErr : kAudioFileInvalidFileError;
}

void ZAudioFile::dropNonFinite(uint32_t frames)
{
    // A float file may hold a NaN or an infinity. Whatever plays it (a voice's filter, a
    // delay's line, the rate converter here) would keep it in its memory and sound nothing
    // but it from then on: such a sample reads as silence.
    ostrel_base::VectorOps::zeroNonFinite(scratch, size_t(frames) * scratchChannels);
}

int32_t ZAudioFile::readConverted(uint32_t* ioFrames, AudioBufferList* list)
{
    const uint32_t channels = scratchChannels;
    const uint32_t wanted = *ioFrames;
    uint32_t done = 0;
    int32_t status = kNoErr;
    while (done < wanted) {
        if (inputFrames == 0 && !inputEnded) {
            status = refillConverterInput();
            if (status != kNoErr)
                break;
        }
        SRC_DATA data = {};
        data.data_in = scratch + size_t(inputOffset) * channels;
        data.input_frames = long(inputFrames);
        data.data_out = convertedOut;
        data.output_frames = long(wanted - done < kChunkFrames ? wanted - done : kChunkFrames);
        data.src_ratio = clientFormat.mSampleRate / fileFormat.mSampleRate;
        data.end_of_input = inputEnded ? 1 : 0;
        const int err = src_process(static_cast<SRC_STATE*>(converter), &data);
        if (err) {
            logError("ZAudioFile.read, rate conversion failed: %s\n", src_strerror(err));
            status = kIoErr;
            break;
        }
        inputOffset += uint32_t(data.input_frames_used);
        inputFrames -= uint32_t(data.input_frames_used);
        const uint32_t made = uint32_t(data.output_frames_gen);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            float* out = list->channelData(ch) + done;
            for (uint32_t i = 0; i < made; ++i)
                out[i] = convertedOut[size_t(i) * channels + ch];
        }
        done += made;
        // Nothing made and nothing taken although input is there or has ended: the converter
        // is drained, the file is at its end.
        if (made == 0 && data.input_frames_used == 0 && (inputEnded || inputFrames > 0))
            break;
    }
    *ioFrames = done;
    position += done;
    return status;
}

int32_t ZAudioFile::write(uint32_t frames, const AudioBufferList* bufferList)
{
    if (!fileRef || !writing || !scratch)
        return kInvalidOperationOrder;
    uint32_t room = frames;
    const int32_t status = checkBuffers(bufferList, &room);
    if (status != kNoErr)
        return status;
    if (room < frames)
        return kParamErr; // the buffers hold fewer frames than asked to write
    const uint32_t channels = scratchChannels;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = frames - done < scratchFrames ? frames - done : scratchFrames;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float* in = bufferList->channelData(ch) + done;
            for (uint32_t i = 0; i < n; ++i)
                scratch[size_t(i) * channels + ch] = in[i];
        }
        const sf_count_t put = sf_writef_float(sf(fileRef), scratch, n);
        if (put > 0)
            position += put;
        if (put != sf_count_t(n)) {
            logError("ZAudioFile.write, %s: %s\n", sf_strerror(sf(fileRef)), path ? path->getChars() : "");
            return kIoErr;
        }
        done += n;
    }
    return kNoErr;
}

// --- scratch memory ---

bool ZAudioFile::allocScratch(uint32_t channels)
{
    if (scratch && scratchChannels == channels)
        return true;
    freeScratch();
    if (channels == 0 || channels > kMaxChannels)
        return false;
    scratch = static_cast<float*>(calloc(size_t(kChunkFrames) * channels, sizeof(float)));
    if (!scratch)
        return false;
    scratchFrames = kChunkFrames;
    scratchChannels = channels;
    return true;
}

void ZAudioFile::freeScratch()
{
    free(scratch);
    scratch = nullptr;
    scratchFrames = scratchChannels = 0;
}

void ZAudioFile::freeConverter()
{
    if (converter)
        src_delete(static_cast<SRC_STATE*>(converter));
    converter = nullptr;
    free(convertedOut);
    convertedOut = nullptr;
    inputFrames = inputOffset = 0;
    inputEnded = false;
}

// --- printing ---

void ZAudioFile::printStreamDescription(const AudioStreamBasicDescription& d)
{
    log("AudioStreamBasicDescription:\n");
    log("   SampleRate: %f\n", d.mSampleRate);
    char id[5];
    fourChars(d.mFormatID, id);
    log("   FormatId: %s\n", id);
    log("   FormatFlags: %d\n", int(d.mFormatFlags));
    log("   BytesPerPacket: %d\n", int(d.mBytesPerPacket));
    log("   FramesPerPacket: %d\n", int(d.mFramesPerPacket));
    log("   BytesPerFrame: %d\n", int(d.mBytesPerFrame));
    log("   ChannelsPerFrame: %d\n", int(d.mChannelsPerFrame));
    log("   BitsPerChannel: %d\n", int(d.mBitsPerChannel));
}

} // namespace ostrel_model
