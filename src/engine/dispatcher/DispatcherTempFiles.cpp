// Sample buffers written to files for undo (the temporary samples folder) and for auto-save
// (the auto-save samples folder), each folder held under its own size limit, and the deletion
// of temporary files other domains no longer need.
//
// Deleting is the dangerous part: the list of paths comes from another domain. A path is
// deleted only when, with every link and ".." resolved, it lies below our own per-user
// temporary folder; anything else is left alone and reported.
//
// Threads: the dispatcher's thread only; every operation here touches the disk.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/files/SupportFolders.h"
#include "model/files/UserPrefs.h"
#include "model/session/ZAudioFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel_model {

using namespace ostrel_base;
using namespace event_rows;

namespace {

constexpr uint32_t kSavedToFile = 1745;
constexpr const char* kBufferFileStem = "Brevane";
constexpr const char* kAutoSaveSamplesSub = "AutoSave Samples";
constexpr uint32_t kDefaultDepth = 16;
constexpr double kFallbackRate = 44100.0;
constexpr double kBytesPerMB = 1048576.0;

// The path with every link and "..": empty when it does not exist.
std::string canonical(const char* path)
{
    char resolved[PATH_MAX];
    return path && realpath(path, resolved) ? std::string(resolved) : std::string();
}

} // namespace

// --- the rows ---

namespace {

// The request lets go of its audio here, on the dispatcher's thread, whatever becomes of it:
// the module may hand the audio back right after (1732, handled after this request), and a
// request still holding it when the cycle's pool drains would release freed memory.
void tempFilesReplaceAudio(Event* event, Object* replacement)
{
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        message->setValueObject(replacement);
    else if (auto* command = dynamic_cast<StandardCommand*>(event))
        command->setValueObject(replacement);
}

} // namespace

void Dispatcher::handleAutoSaveRecording(Dispatcher& d, Event* event)
{
    d.log("Dispatcher, kAutoSaveRecordingToFile\n");
    auto* values = dynamic_cast<ParamValueArray*>(firstPayload(event));
    auto* buffer = dynamic_cast<MediaBufferAudio*>(secondPayload(event));
    bool numbers = values && values->getCount() >= 4;
    for (uint32_t i = 0; numbers && i < 4; ++i)
        numbers = values->getValue(i).isInt() || values->getValue(i).isFloat();
    if (!numbers || !buffer) {
        d.logError("Dispatcher, kAutoSaveRecordingToFile without four numbers and a buffer; dropped\n");
        tempFilesReplaceAudio(event, nullptr);
        return;
    }
    const uint32_t temporary = values->getValue(3).asInt() != 0 ? 1 : 0;
    if (temporary ? !d.undoFilesEnabled : !d.autoSaveFilesEnabled) {
        d.log("Dispatcher, kAutoSaveRecordingToFile, %s files are disabled\n", temporary ? "undo" : "auto-save");
        tempFilesReplaceAudio(event, nullptr);
        return;
    }
    String* path = d.writeZEvovBufferToFile(values->getValue(0).asInt(), values->getValue(1).asInt(),
                                            values->getValue(2).asInt(), buffer, temporary);
    // The answer keeps the request's numbers (the buffer index first) and carries the path in
    // place of the audio.
    tempFilesReplaceAudio(event, path);
    if (!path)
        return;
    event->setType(kSavedToFile);
    returnToSender(d, event);
}

void Dispatcher::handleDeleteTmpFiles(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kDeleteTmpFiles: %p\n", static_cast<void*>(event));
    if (auto* paths = payloadAs<ArrayList>(d, event, Slot::kSecond))
        d.deleteTmpFiles(paths);
}

// --- folders ---

String* Dispatcher::getAutoSaveSamplesFolder()
{
    String* support = CadmoFileUtils::getSupportFilesFolder(MM());
    if (!support)
        return nullptr;
    const std::string folder = std::string(support->getChars()) + "/" + kAutoSaveSamplesSub;
    return FileUtils::ensureFolder(folder.c_str()) == 1 ? String::create(MM(), folder.c_str()) : nullptr;
}

// --- writing a buffer (1725) ---

String* Dispatcher::writeZEvovBufferToFile(int32_t number, int32_t start, int32_t end, MediaBufferAudio* buffer,
                                           uint32_t temporary)
{
    String* folder = temporary ? FileUtils::getTempSamplesFolder() : getAutoSaveSamplesFolder();
    const float limitMB = float(getUserDefaultInt(temporary ? "maxTmpDirAudioSamplesMB" : "maxAutoSaveDirAudioSamplesMB",
                                                  int32_t(kDefaultSampleFolderLimitMB)));
    if (!folder || !buffer)
        return nullptr;
    AudioBufferList* list = buffer->getAudioBufferList();
    const uint32_t held = list ? list->channelFrames(0) : 0;
    // The frames come from another domain: they must lie inside the buffer.
    if (start < 0 || end <= start || uint32_t(end) > held || uint32_t(end) > buffer->getNumFrames()) {
        logError("Dispatcher.writeZEvovBufferToFile, bad indexes: %d to %d\n", int(start), int(end));
        return nullptr;
    }
    logInfo("Dispatcher.writeZEvovBufferToFile, path: %s\n", folder->getChars());
    if (!hasMinFreeSpace(folder->getChars(), "Free disk space is < 1GB, cannot auto-save recordings!"))
        return nullptr;
    UserPrefs* prefs = getUserPrefs();
    const uint32_t format = prefs ? prefs->getRecordFormat() : 1;
    const uint32_t depth = prefs ? prefs->getRecordDepth() : kDefaultDepth;
    const uint32_t channels = buffer->getNumChannels();
    String* name = CadmoFile::create(MM(), static_cast<const char*>(nullptr))
                       ->getBufferFilename(kBufferFileStem, folder->getChars(), uint32_t(number) + 1, format);
    // The new file's bytes (counted in 64 bits) and what the folder holds, each in whole MB.
    const uint64_t bytes = uint64_t(end - start) * channels * (depth / 8);
    if (std::ceil(double(bytes) / kBytesPerMB) + std::ceil(double(FileUtils::getFolderSizeMB(folder->getChars()))) >
        double(limitMB)) {
        if (temporary) {
            undoFilesEnabled = 0;
            userError("Brevne could not save an undo audio file, as it would exceed the allowed limit for undo "
                      "files.  Undo has been disabled.");
        } else {
            autoSaveFilesEnabled = 0;
            userError("Brevane could not save an audio file, as it would exceed the allowed limit for auto-save "
                      "files.  Auto-save has been disabled.");
        }
        return nullptr;
    }
    const std::string full = std::string(folder->getChars()) + "/" + (name ? name->getChars() : "");
    ZAudioFile* file = ZAudioFile::create(MM(), String::create(MM(), full.c_str()));
    const double rate = engineContext && engineContext->getAudioSampleRate() > 0.0
                            ? engineContext->getAudioSampleRate()
                            : kFallbackRate;
    const uint32_t fileType = format == CadmoFile::kKindWav ? ZAudioFile::kFileTypeWave : ZAudioFile::kFileTypeAiff;
    int32_t status = name && file ? file->createNew(folder->getChars(), name->getChars(), fileType, depth, rate,
                                                    channels)
                                  : ZAudioFile::kParamErr;
    if (status == ZAudioFile::kNoErr)
        status = file->setClientFormat();
    if (status != ZAudioFile::kNoErr) {
        logError("Dispatcher.writeZEvovBufferToFile, error creating file: %d path: %s\n", int(status), full.c_str());
        userError("Cadmora could not save an audio file: %s, the error code was: %d", full.c_str(), int(status));
        if (file)
            file->close();
        return nullptr;
    }
    // A list of our own over the frames: the buffer's own window is the engine's business.
    std::vector<uint8_t> block(AudioBufferList::byteSizeFor(channels));
    auto* part = reinterpret_cast<AudioBufferList*>(block.data());
    part->mNumberBuffers = channels;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        part->mBuffers[ch].mNumberChannels = 1;
        part->mBuffers[ch].mData = list->channelData(ch) + start;
        part->mBuffers[ch].mDataByteSize = uint32_t(end - start) * sizeof(float);
    }
    status = file->write(uint32_t(end - start), part);
    if (status != ZAudioFile::kNoErr)
        logError("Dispatcher.recBuffer, write error: %d\n", int(status));
    file->close();
    return String::create(MM(), full.c_str());
}

// --- deleting temporary files (1750) ---

bool Dispatcher::isInOwnTemporaryFolder(const char* path)
{
    const std::string folder = canonical(FileUtils::getTempFolder().c_str());
    const std::string file = canonical(path);
    if (folder.empty() || file.empty())
        return false;
    return file.size() > folder.size() + 1 && file.compare(0, folder.size(), folder) == 0 &&
           file[folder.size()] == '/';
}

void Dispatcher::deleteTmpFiles(ArrayList* paths)
{
    if (!paths)
        return;
    log("Dispatcher.deleteTmpFiles, list: %p num files: %d\n", static_cast<void*>(paths), int(paths->size()));
    for (uint32_t i = 0; i < paths->size(); ++i) {
        auto* path = dynamic_cast<String*>(paths->get(i));
        if (!path)
            continue;
        if (!isInOwnTemporaryFolder(path->getChars())) {
            logError("Dispatcher.deleteTmpFiles, non-tmp file: %s\n", path->getChars());
            continue;
        }
        log("Dispatcher.deleteTmpFile: %s\n", path->getChars());
        // The resolved path is the one deleted: the one checked.
        const std::string target = canonical(path->getChars());
        if (FileUtils::deleteFile(target.c_str()) != 0)
            logError("Dispatcher.deleteTmpFiles, err deleting file: %s err: %d\n", path->getChars(), errno);
    }
}

} // namespace ostrel_model
