/*
 * Moves whole samples between disk and memory, and builds the events by which a module asks the
 * hub for a read or hands it a buffer to free. Both the reading and the writing are chains on one
 * status: a step runs while the status is still no-error, so the first failure is the one logged.
 * Nothing is kept between calls; results leave through the return value or `out`. A read fills
 * `out` only once every frame has arrived and the file has closed without an error.
 */
#include "module/audio/SampleFileIo.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/AudioBufferList.h"
#include "model/device/CadmoDomain.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/ZAudioFile.h"

#include <cmath>
#include <string>

namespace ostrel_module {

using ostrel_base::String;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ZAudioFile;

namespace {

// Gives an empty text for a null string or one without characters, so the result can go straight
// to a %s.
const char* sampleFileText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

} // namespace

// Works in three stages: open and ask the file's figures, judge them, then load. `out` is reset on
// entry and filled at the very end, so after any failure it holds no buffer and zeros.
int32_t SampleFile::read(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm, String* storedPath,
                         String* projectPath, Read* out)
{
    *out = Read{};
    if (!storedPath)
        return ZAudioFile::kFileNotFound;
    String* resolved =
        ostrel_model::CadmoFile::resolveMediaPathFor(mm, storedPath->getChars(), sampleFileText(projectPath));
    // A path that does not resolve and a file object that cannot be made end alike, as
    // kFileNotFound and without a log line.
    ZAudioFile* file = resolved ? ZAudioFile::create(mm, resolved) : nullptr;
    if (!file)
        return ZAudioFile::kFileNotFound;
    int32_t status = file->open();
    int64_t frames = 0;
    int64_t position = 0;
    if (status == ZAudioFile::kNoErr)
        status = file->setClientFormat();
    if (status == ZAudioFile::kNoErr)
        status = file->getFrameCount(&frames);
    if (status == ZAudioFile::kNoErr)
        status = file->tell(&position);
    // The channel count is the client format's, so setClientFormat must have succeeded first.
    // After a failure both figures are zero and go unjudged, because the checks below are skipped.
    const uint32_t channels = status == ZAudioFile::kNoErr ? file->getClientFormat().mChannelsPerFrame : 0;
    const float rate = status == ZAudioFile::kNoErr ? float(file->getSampleRate()) : 0.0f;
    if (status == ZAudioFile::kNoErr) {
        // Frames are judged first, since the later casts to 32 bits need a positive count. No
        // channels at all also gives kTooManyChannels. The rate test is a negated range so that
        // NaN, which fails every comparison, is refused. At most 536,870,911 frames pass: with two
        // channels of 4-byte samples that makes 4,294,967,288 bytes, still within 32 bits.
        if (frames <= 0)
            status = kNoFrames;
        else if (channels == 0 || channels > kMaxChannels)
            status = kTooManyChannels;
        else if (!(rate >= kMinRate && rate <= kMaxRate))
            status = kBadRate;
        else if (frames > int64_t(UINT32_MAX / 8))
            status = kNoMemory;
        else if (file->isCutShort()) {
            // Only the start of the sound is there: playing it in place of the sample the
            // module has would lose that one for a stub.
            owner->logError("the file holds %lld of the %lld frames its header gives: %s\n", (long long)frames,
                            (long long)file->getClaimedFrameCount(), sampleFileText(resolved));
            status = kShortRead;
        }
    }
    if (status != ZAudioFile::kNoErr) {
        owner->logError("error opening file: %s (%d)\n", sampleFileText(resolved), int(status));
        // The result of this close is dropped: the status that led here is the one to report.
        file->close();
        return status;
    }
    owner->log("readAudioFile: %s, sampleRate: %f frames: %ld channels: %u\n", sampleFileText(resolved), double(rate),
               long(frames), channels);
    MediaBufferAudio* buffer =
        MediaBufferAudio::create(mm, ostrel_model::MediaBuffer::kMediaAudio, 4, uint32_t(frames), channels);
    // A buffer object can exist without its sample memory, so both are tested before the first
    // read.
    if (!buffer || !buffer->getSampleMemory()) {
        owner->logError("could not alloc memory!\n");
        file->close();
        return kNoMemory;
    }
    uint32_t done = 0;
    const uint32_t total = uint32_t(frames);
    // A read may deliver less than asked, so the window moves on to the part still empty. With
    // 1000 frames in total and 600 delivered, the next pass opens a window of 400 frames at offset
    // 600. Zero frames without an error means the data has ended; leaving the loop then keeps it
    // from spinning forever.
    while (done < total) {
        buffer->setWindow(total - done, done);
        uint32_t n = total - done;
        status = file->read(&n, buffer->getOwnBufferList());
        if (status != ZAudioFile::kNoErr || n == 0)
            break;
        done += n;
    }
    // Back to the whole sample; otherwise the buffer would go on showing just the last stretch
    // that was read.
    buffer->setWindow(total, 0);
    // Closed on success and failure alike. Its result counts last, after a read error and after a
    // short read.
    const int32_t closed = file->close();
    if (status == ZAudioFile::kNoErr && done < total)
        status = kShortRead;
    if (status == ZAudioFile::kNoErr)
        status = closed;
    if (status != ZAudioFile::kNoErr) {
        owner->logError("error reading file: %s (%d, %u of %u frames)\n", sampleFileText(resolved), int(status), done,
                        total);
        return status;
    }
    // The buffer is autoreleased, so a caller who keeps it must retain it.
    out->buffer = buffer;
    out->rate = rate;
    out->bits = file->getBitsPerChannel();
    return ZAudioFile::kNoErr;
}

// Sets the same limits as read(), for buffers that come by another way. The texts are literals,
// fit for a log line or a user message, and nobody frees them. A null buffer is told first, since
// the other tests look into it.
const char* SampleFile::problem(MediaBufferAudio* buffer, float rate)
{
    if (!buffer)
        return "no audio buffer";
    if (buffer->getNumFrames() == 0)
        return "no frames";
    if (buffer->getNumChannels() == 0 || buffer->getNumChannels() > kMaxChannels)
        return "more channels than two";
    if (!(rate >= kMinRate && rate <= kMaxRate))
        return "a sample rate out of range";
    return nullptr;
}

void SampleFile::request(ostrel_model::StandardModule* module, uint32_t index, String* path, float engineRate)
{
    ostrel_base::Domain* domain = module ? module->getDomain() : nullptr;
    if (!domain || !path)
        return;
    ostrel_base::MemoryManager* mm = module->MM();
    using SM = ostrel_model::StandardModule;
    // The payload is a list in fixed order: the values, the list of paths, then the project path
    // if the module has one. If an allocation fails, nothing is sent and the caller is not told.
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(mm, kRequestValues);
    ostrel_base::ArrayList* paths = ostrel_base::ArrayList::create(mm, 1);
    ostrel_base::ArrayList* payload = ostrel_base::ArrayList::create(mm, 3);
    String* copy = static_cast<String*>(path->cloneWithMemoryManager(mm));
    if (!values || !paths || !payload || !copy)
        return;
    // Every value gets a defined zero first, so the bit depth at index 7 reads as 0 until someone
    // writes it.
    for (uint32_t i = 0; i < kRequestValues; ++i)
        values->setValue(i, ostrel_model::ParamValue::fromInt(0));
    values->setValue(SM::kReadAudioSampleRate, ostrel_model::ParamValue::fromFloat(engineRate));
    values->setValue(SM::kReadAudioBufferIndex, ostrel_model::ParamValue::fromInt(int32_t(index)));
    paths->add(copy);
    payload->add(values);
    payload->add(paths);
    // The dispatcher gets its own copy of the project path, never the module's.
    if (String* project = module->getProjectPath())
        payload->add(project->cloneWithMemoryManager(mm));
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    if (auto* message =
            ostrel_base::StandardMessage::create(mm, SM::kReadAudioFile, module->getEntityId(), hub, payload, nullptr))
        domain->postEvent(message);
}

void SampleFile::retire(ostrel_model::StandardModule* module, MediaBufferAudio* buffer)
{
    if (!buffer)
        return;
    ostrel_base::Domain* domain = module ? module->getDomain() : nullptr;
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // The message must take hold of the buffer before the release below, or that release could
    // free the samples on this thread.
    auto* message = domain ? ostrel_base::StandardMessage::create(module->MM(), kRetireSample, module->getEntityId(),
                                                                  hub, nullptr, buffer)
                           : nullptr;
    // The message holds the buffer now; without one the buffer ends here all the same.
    buffer->release();
    // Posted after the release: the other way round, the receiver could let go first and leave the
    // last reference, and so the freeing, to this thread.
    if (message)
        domain->postEvent(message);
}

uint32_t SampleFile::replyBits(const ostrel_model::StandardModule::AudioFileRead& reply)
{
    // An array of the framework's seven values has no index 7 and gives 0. So does a value that is
    // no integer or lies outside 1 to 64: 24 stays 24, -1 becomes 0.
    if (!reply.values || reply.values->getCount() <= kValBitDepth)
        return 0;
    const ostrel_model::ParamValue v = reply.values->getValue(kValBitDepth);
    const int32_t bits = v.isInt() ? v.getInt() : 0;
    return bits > 0 && bits <= 64 ? uint32_t(bits) : 0;
}

String* SampleFile::writeToProject(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm, MediaBufferAudio* buffer,
                                   float rate, String* projectPath, const char* baseName)
{
    if (!buffer || !projectPath || buffer->getNumFrames() == 0)
        return nullptr;
    ostrel_model::CadmoFile* project = ostrel_model::CadmoFile::create(mm, projectPath);
    String* folder = project ? project->getAudioSamplesFolder() : nullptr;
    if (!folder)
        return nullptr;
    String* base = ostrel_model::FileUtils::sanitize(String::create(mm, baseName && *baseName ? baseName : "Sample"));
    const std::string stem = base ? sampleFileText(base) : "Sample";
    std::string name;
    // Looks for the first number not yet taken: with Kick-1.wav and Kick-2.wav in the folder, the
    // name becomes Kick-3.wav.
    for (uint32_t n = 1; n < 10000; ++n) {
        name = stem + "-" + std::to_string(n) + ".wav";
        if (!ostrel_model::FileUtils::fileExists((std::string(folder->getChars()) + "/" + name).c_str()))
            break;
    }
    const std::string full = std::string(folder->getChars()) + "/" + name;
    ZAudioFile* file = ZAudioFile::create(mm, String::create(mm, full.c_str()));
    // Without a file object the status starts as kParamErr, which keeps the steps below from
    // touching the null pointer.
    int32_t status = file ? file->createNew(folder->getChars(), name.c_str(), ZAudioFile::kFileTypeWave, 32,
                                            double(rate), buffer->getNumChannels())
                          : ZAudioFile::kParamErr;
    if (status == ZAudioFile::kNoErr)
        status = file->setClientFormat();
    if (status == ZAudioFile::kNoErr)
        status = file->write(buffer->getNumFrames(), buffer->getAudioBufferList());
    // Closes even after a failed write. A close that fails turns a good write into a failure, so
    // no path is returned for that file.
    const int32_t closed = file ? file->close() : ZAudioFile::kNotOpen;
    if (status == ZAudioFile::kNoErr)
        status = closed;
    if (status != ZAudioFile::kNoErr) {
        owner->logError("could not write the sample %s into %s (%d)\n", name.c_str(), folder->getChars(), int(status));
        return nullptr;
    }
    owner->log("sample written as %s/%s\n", folder->getChars(), name.c_str());
    // The path is relative, as in "./Kick-3.wav", and leaves out the folder, so it has to be
    // resolved against a project before use.
    return String::create(mm, ("./" + name).c_str());
}

} // namespace ostrel_module
