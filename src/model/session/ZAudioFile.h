#pragma once
// An audio file opened by path for reading, or made new (AIFF or WAVE PCM) for writing, read
// and written in one client format: 32-bit float, non-interleaved, one buffer per channel of
// an AudioBufferList. Decoding and encoding are libsndfile's (WAV, AIFF, SD2 and FLAC read;
// AIFF and WAVE written), except for M4A files (AAC or Apple Lossless in an MPEG-4
// container) and MPEG audio files (MP3), which are read through FFmpeg (ZAudioDecoder) with
// the same operations and statuses; FFmpeg is loaded only when such a file is first opened.
// Only regular files are opened.
//
// The length a file reports is what its reads deliver: for an uncompressed file no more
// frames than its bytes hold, for a compressed one the decoder's count (MP3 counted by
// decoding the whole file, since its headers may only estimate it, or be missing). A file that
// holds fewer frames than its header gives says so (isCutShort). Samples that are not finite
// (a NaN or an infinity in a float file) are read as 0.
//
// A reader may also ask for a client sample rate other than the file's; reads are then
// converted with libsamplerate, and tell and seek count client frames.
//
// Every operation answers a status: 0 for success, else one of the codes below; nothing is
// thrown. Everything a file says about itself (channels, frames, rate) is checked against
// fixed bounds before it sizes anything, and reads never write past the caller's buffers.
//
// Threads: the dispatcher (loading samples, writing recordings) or the interface (previews,
// edits). Never the engine's render thread: every operation does file I/O and the object
// allocates its scratch memory from the C heap.

#include "base/Object.h"
#include "model/device/AudioBufferList.h"

#include <cstdint>
#include <sys/stat.h>

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class ZAudioDecoder;

// The description of an audio data format, laid out as audio file services describe one
// (40 bytes).
struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "stream descriptions are 40 bytes");

// Which speaker each channel feeds, as far as the file tells: here only the channel count,
// with the layout tag that means "just so many channels".
struct AudioChannelLayout {
    uint32_t mChannelLayoutTag;
    uint32_t mChannelBitmap;
    uint32_t mNumberChannelDescriptions;
    void setChannels(uint32_t channels) { mChannelLayoutTag = kUseChannelCount | channels; }
    void clear() { mChannelLayoutTag = mChannelBitmap = mNumberChannelDescriptions = 0; }
    static constexpr uint32_t kUseChannelCount = 147u << 16;
};

class ZAudioFile : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("audf");
    static constexpr const char* kClassName = "ZAudioFile";

    // Format ids and flags of the descriptions.
    static constexpr uint32_t kFormatLinearPCM = ostrel_base::fourCC("lpcm");
    static constexpr uint32_t kFormatMPEGLayer3 = ostrel_base::fourCC(".mp3");
    static constexpr uint32_t kFormatFLAC = ostrel_base::fourCC("flac");
    static constexpr uint32_t kFormatMPEG4AAC = ostrel_base::fourCC("aac ");
    static constexpr uint32_t kFormatAppleLossless = ostrel_base::fourCC("alac");
    static constexpr uint32_t kFlagIsFloat = 1;
    static constexpr uint32_t kFlagIsBigEndian = 2;
    static constexpr uint32_t kFlagIsSignedInteger = 4;
    static constexpr uint32_t kFlagIsPacked = 8;
    static constexpr uint32_t kFlagIsNonInterleaved = 32;

    // createNew file types.
    static constexpr uint32_t kFileTypeAiff = 1;
    static constexpr uint32_t kFileTypeWave = 2;
    static constexpr uint32_t kFileTypeMp3 = 4;

    // Status codes (the values audio file services use for the same failures).
    static constexpr int32_t kNoErr = 0;
    static constexpr int32_t kNotOpen = -1;               // close without an open file
    static constexpr int32_t kParamErr = -50;             // a bad argument (name, rate, buffers)
    static constexpr int32_t kFileNotFound = -43;         // no such file or folder
    static constexpr int32_t kDuplicateFile = -48;        // createNew over an existing file
    static constexpr int32_t kPermissionErr = -54;        // the file cannot be opened or made
    static constexpr int32_t kIoErr = -36;                // reading or writing the file failed
    static constexpr int32_t kInvalidOperationOrder = -66565;
    static constexpr int32_t kInvalidSeek = -66568;
    static constexpr int32_t kAudioFileUnsupportedFileTypeError = int32_t(ostrel_base::fourCC("typ?"));
    static constexpr int32_t kAudioFileUnsupportedDataFormatError = int32_t(ostrel_base::fourCC("fmt?"));
    static constexpr int32_t kAudioFileInvalidFileError = int32_t(ostrel_base::fourCC("dta?"));

    // Bounds on what a file may claim before it sizes anything.
    static constexpr uint32_t kMaxChannels = 64;
    static constexpr double kMinSampleRate = 1.0;
    static constexpr double kMaxSampleRate = 768000.0;

    // A file object for `path` (retained); nothing is opened yet. Autoreleased.
    static ZAudioFile* create(ostrel_base::MemoryManager* mm, ostrel_base::String* path);
    static ZAudioFile* cast(Object* o) { return ostrel_base::objectCast<ZAudioFile>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Closes a file still open (a written file's header would otherwise never be finished),
    // then releases the path.
    void deInit() override;

    // --- file operations ---
    using Object::init;
    // setPath, then the autoreleasing init.
    virtual void init(ostrel_base::String* path);
    // Makes `fileName` in the existing folder `directory`: type 1 AIFF (big-endian signed PCM),
    // 2 WAVE (little-endian PCM; 8-bit WAVE is unsigned), `bits` 8, 16, 24 or 32, `channels`
    // 1..kMaxChannels. The name is one path component; an existing file is never overwritten.
    // Any other type (MP3 in AIFF included) is kAudioFileUnsupportedDataFormatError.
    virtual int32_t createNew(const char* directory, const char* fileName, uint32_t fileType, uint32_t bits,
                              double sampleRate, uint32_t channels = 2);
    // Opens the file at the path for reading; anything but a regular file (a folder, a named
    // pipe, a device) is kFileNotFound, and opening never waits for a writer.
    virtual int32_t open();
    // kNotOpen when no file is open.
    virtual int32_t close();
    // Reads the file's description and sets the float non-interleaved client format at the
    // file's rate and channel count.
    virtual int32_t setClientFormat();
    // File length in frames of the file's rate (0 on failure).
    virtual int32_t getFrameCount(int64_t* out);
    // Position in client frames.
    virtual int32_t tell(int64_t* out);
    // To client frame `frame`; kInvalidSeek before the start or past the end.
    virtual int32_t seek(int64_t frame);
    virtual double getSampleRate();
    virtual uint32_t getBitsPerChannel();
    // Up to *ioFrames frames into the list's first client-channel buffers (never more than
    // the smallest of them holds); *ioFrames becomes the frames read, 0 at the end.
    virtual int32_t read(uint32_t* ioFrames, AudioBufferList* bufferList);
    // `frames` frames from the list's first client-channel buffers.
    virtual int32_t write(uint32_t frames, const AudioBufferList* bufferList);
    // Retains the new path, releases the old.
    virtual void setPath(ostrel_base::String* path);

    // --- non-virtual ---
    void getFileFormat(AudioStreamBasicDescription* out) const;
    const AudioStreamBasicDescription& getClientFormat() const { return clientFormat; }
    ostrel_base::String* getPath() const { return path; }
    bool isOpen() const { return fileRef != nullptr || decoder != nullptr; }
    // After open: the file holds fewer frames than its header gives (a file cut short, or a
    // header that claims more data than there is); the length and the reads are what it
    // holds. getClaimedFrameCount is the header's figure.
    bool isCutShort() const { return isOpen() && claimedFrames > fileFrames; }
    int64_t getClaimedFrameCount() const { return claimedFrames > fileFrames ? claimedFrames : fileFrames; }
    // After setClientFormat on a file opened for reading: reads deliver `rate` frames per
    // second, converted from the file's rate; the position goes back to the start.
    int32_t setClientSampleRate(double rate);
    // The description as log lines.
    void printStreamDescription(const AudioStreamBasicDescription& description);

private:
    int32_t openHandle(int fd, int mode, void* info);
    int32_t openThroughFfmpeg(int fd, int container);
    // The file at the path again, on a descriptor of its own, when it is still the file
    // `opened` describes; -1 otherwise.
    int openSameFile(const struct stat& opened) const;
    // The file is read through `reader` from here on; its description becomes the file's.
    void takeDecoder(ZAudioDecoder* reader);
    void describeFile(const void* info);
    // `declaredFrames`: what the data chunk's size in the header gives, -1 when unknown.
    int32_t settleFrameCount(int64_t claimed, int64_t fileBytes, int major, int64_t declaredFrames);
    int64_t countByDecoding();
    void* openProbe();
    bool lastFrameReadable(int64_t frames);
    int32_t seekFile(int64_t frame);
    uint32_t framesLeftInFile(uint32_t wanted);
    int32_t readDirect(uint32_t* ioFrames, AudioBufferList* list, uint32_t offset);
    int32_t readConverted(uint32_t* ioFrames, AudioBufferList* list);
    int32_t refillConverterInput();
    // The first `frames` interleaved frames of the scratch with every non-finite sample made 0.
    void dropNonFinite(uint32_t frames);
    int32_t checkBuffers(const AudioBufferList* list, uint32_t* frames) const;
    bool allocScratch(uint32_t channels);
    void freeScratch();
    void freeConverter();
    void resetState();

    void* fileRef = nullptr; // the open SNDFILE (null while a file is open through `decoder`)
    AudioStreamBasicDescription fileFormat = {};
    AudioChannelLayout fileChannelLayout = {};
    AudioStreamBasicDescription clientFormat = {};
    AudioChannelLayout clientChannelLayout = {};
    ostrel_base::String* path = nullptr;

    bool writing = false;
    int64_t fileFrames = 0;
    bool lengthUnknown = false; // an uncompressed stream that does not say its length
    int64_t claimedFrames = 0;  // the length the file's header gives, when it says more than fileFrames
    int64_t position = 0; // client frames
    float* scratch = nullptr; // interleaved file frames
    uint32_t scratchFrames = 0;
    uint32_t scratchChannels = 0;
    // Rate conversion on read.
    void* converter = nullptr; // SRC_STATE
    float* convertedOut = nullptr;
    uint32_t inputFrames = 0;  // unconsumed frames in scratch
    uint32_t inputOffset = 0;  // first unconsumed frame in scratch
    bool inputEnded = false;
    // The FFmpeg-backed reader while an M4A or MP3 file is open.
    ZAudioDecoder* decoder = nullptr;
};

} // namespace ostrel_model
