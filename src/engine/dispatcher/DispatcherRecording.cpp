// Recordings: while the engine records, its recording ports send each take to the dispatcher
// in record commands (start, a full buffer at a time, stop with the last buffer), and the
// dispatcher writes the take into the project's Recordings folder: audio through ZAudioFile
// in the preferences' format and depth, MIDI through ZMidiFile at 960 ticks per quarter note.
//
// A command's portId is the port's index, its fileObject the recording key (a String: "Main",
// "Alt" or a group's name and a number) and its recPath what the port was given as the take's
// place: the project's path, or the project's Recordings folder. An open take is kept under
// (a copy of) its key from start to stop.
//
// Every buffer that arrives goes back to its port, whatever became of its samples: a port
// has a fixed pool of them, and one kept here would be one fewer to record into. A take whose
// file cannot be made, or whose write fails (a full disk), is closed with what it holds, the
// user is told, and the buffers that follow for its key are returned unwritten.
//
// Threads: the dispatcher's thread only; files are made and written here, never on the
// render thread.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/RecordCommand.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/files/UserPrefs.h"
#include "model/session/ZAudioFile.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"
#include "model/session/ZMidiFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::RecordCommand;

namespace {

constexpr uint32_t kDefaultRecordDepth = 16;
constexpr double kFallbackSampleRate = 44100.0;
constexpr const char* kMediaRecordings = ".media/Recordings";

RecordCommand* asRecordCommand(Dispatcher& d, Event* event)
{
    auto* command = dynamic_cast<RecordCommand*>(event);
    if (!command)
        d.logError("Dispatcher, event %d is not a RecordCommand; dropped\n", int(event->getType()));
    return command;
}

String* keyOf(RecordCommand* command) { return dynamic_cast<String*>(command->getFileObject()); }

const char* textOrNone(String* s) { return s ? s->getChars() : "(none)"; }

// An error code as the four characters it may spell (printable ones only).
std::string fourCharCode(int32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((uint32_t(code) >> shift) & 0xFF);
        text += c >= 32 && c < 127 ? c : '.';
    }
    return text;
}

uint64_t statvfsFreeSpace(const char* path)
{
    // A take's folder may not exist yet: the nearest folder on the way up stands for it.
    std::string at = path && *path ? path : ".";
    for (;;) {
        struct statvfs vfs {};
        if (statvfs(at.c_str(), &vfs) == 0)
            return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
        const size_t slash = at.find_last_of('/');
        if (at == "/" || at == "." || slash == std::string::npos)
            return 0;
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}

uint32_t fileTypeForFormat(uint32_t format)
{
    return format == CadmoFile::kKindWav ? ZAudioFile::kFileTypeWave : ZAudioFile::kFileTypeAiff;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// --- free space ---

void Dispatcher::setFreeSpaceQuery(FreeSpaceQuery query) { freeSpaceQuery = query; }

uint64_t Dispatcher::freeDiskSpaceAt(const char* path)
{
    return freeSpaceQuery ? freeSpaceQuery(path) : statvfsFreeSpace(path);
}

bool Dispatcher::hasMinFreeSpace(const char* path, const char* refusal)
{
    const uint64_t free = freeDiskSpaceAt(path);
    if (free >= FileUtils::getMinFreeDiskSpace())
        return true;
    log("Dispatcher, free disk space: %llu at: %s\n", static_cast<unsigned long long>(free), path ? path : "");
    userError("%s", refusal);
    return false;
}

// --- the rows ---

void Dispatcher::handleStartRecording(Dispatcher& d, Event* event)
{
    d.log("Dispatch start recording\n");
    d.startRecording(event);
}

void Dispatcher::handleRecBuffer(Dispatcher& d, Event* event) { d.recBuffer(event); }

void Dispatcher::handleStopRecording(Dispatcher& d, Event* event)
{
    d.log("Dispatch stop recording\n");
    d.stopAudioRecording(event);
}

void Dispatcher::handleStartMidiRecording(Dispatcher& d, Event* event)
{
    d.log("Dispatch start midi recording\n");
    d.startMidiRecording(event);
}

void Dispatcher::handleRecMidiBuffer(Dispatcher& d, Event* event) { d.recMidiBuffer(event); }

void Dispatcher::handleStopMidiRecording(Dispatcher& d, Event* event)
{
    d.log("Dispatch stop midi recording\n");
    d.stopMidiRecording(event);
}

// --- shared steps ---

CadmoFile* Dispatcher::projectForRecording(Object* recPath)
{
    auto* path = dynamic_cast<String*>(recPath);
    if (!path || !*path->getChars())
        return nullptr;
    std::string project = path->getChars();
    while (project.size() > 1 && project.back() == '/')
        project.pop_back();
    // The session hands its ports the Recordings folder; the project file sits beside the
    // media folder under the same name.
    if (endsWith(project, kMediaRecordings))
        project = project.substr(0, project.size() - std::string(kMediaRecordings).size()) + ".zmp";
    return CadmoFile::create(MM(), project.c_str());
}

Object* Dispatcher::recordingFor(HashMap* map, Object* key)
{
    Object* take = key ? map->get(key) : nullptr;
    if (!take)
        logError("Dispatcher.stopRecording, missing rec file: %s\n", textOrNone(dynamic_cast<String*>(key)));
    return take;
}

// The buffer goes home in the command that brought it, as the emptied-buffer answer; the
// project path, if any, is not the port's business.
void Dispatcher::returnRecordBuffer(Event* event, uint32_t answerType)
{
    auto* command = static_cast<RecordCommand*>(event);
    if (!command->getObject2())
        return;
    command->setRecPath(nullptr);
    command->setType(answerType);
    event_rows::returnToSender(*this, command);
}

// What every take starts with: its command and recording key, the project it records into and
// 1 GiB free there. Null (each refusal said once) when any is missing.
CadmoFile* Dispatcher::beginTake(Event* event, const char* kind, RecordCommand** command, String** key)
{
    *command = asRecordCommand(*this, event);
    *key = *command ? keyOf(*command) : nullptr;
    if (!*key) {
        if (*command)
            logError("Dispatcher.startRecording, no recording key\n");
        return nullptr;
    }
    CadmoFile* project = projectForRecording((*command)->getRecPath());
    if (!project) {
        logError("Dispatcher.startRecording, no project path for: %s\n", (*key)->getChars());
        userError("Cadmora could not make the %s file for %s: the project has no path.", kind, (*key)->getChars());
        return nullptr;
    }
    const std::string refusal = std::string("Free disk space is < 1GB, cannot record ") + kind + "!";
    if (!hasMinFreeSpace(project->getProjectPath()->getChars(), refusal.c_str()))
        return nullptr;
    return project;
}

// --- audio ---

void Dispatcher::startRecording(Event* event)
{
    RecordCommand* command = nullptr;
    String* key = nullptr;
    CadmoFile* project = beginTake(event, "audio", &command, &key);
    if (!project)
        return;
    const uint32_t format = getUserPrefs() ? getUserPrefs()->getRecordFormat() : 1;
    String* folder = project->getRecordingsFolder();
    String* name = folder ? project->getAudioRecFilename(key->getChars(), command->getTake(), format) : nullptr;
    if (!name) {
        logError("Dispatcher.startRecording, error creating file: %d path: %s\n", int(ZAudioFile::kFileNotFound),
                 textOrNone(project->getRecordingsFolderPath()));
        userError("Cadmora could not make the audio file: %s, the error code was: %d",
                  textOrNone(project->getRecordingsFolderPath()), int(ZAudioFile::kFileNotFound));
        return;
    }
    logInfo("Dispatcher.startRecording, path: %s file: %s\n", folder->getChars(), name->getChars());
    const std::string full = std::string(folder->getChars()) + "/" + name->getChars();
    String* ownKey = String::create(MM(), key->getChars());
    if (audioRecordings->get(ownKey))
        endAudioTake(ownKey, nullptr); // a new start for a key still recording closes the old take
    ZAudioFile* file = ZAudioFile::create(MM(), String::create(MM(), full.c_str()));
    // Two channels until the first buffer tells how many the port records.
    if (file && createAudioTake(file, 2))
        audioRecordings->set(ownKey, file);
}

bool Dispatcher::createAudioTake(ZAudioFile* file, uint32_t channels)
{
    const std::string full = file->getPath()->getChars();
    const size_t slash = full.find_last_of('/');
    const std::string folder = full.substr(0, slash);
    const std::string name = full.substr(slash + 1);
    UserPrefs* prefs = getUserPrefs();
    const uint32_t depth = prefs ? prefs->getRecordDepth() : kDefaultRecordDepth;
    const uint32_t format = prefs ? prefs->getRecordFormat() : 1;
    const double rate = engineContext && engineContext->getAudioSampleRate() > 0.0
                            ? engineContext->getAudioSampleRate()
                            : kFallbackSampleRate;
    int32_t status = file->createNew(folder.c_str(), name.c_str(), fileTypeForFormat(format), depth, rate, channels);
    if (status == ZAudioFile::kNoErr)
        status = file->setClientFormat();
    if (status == ZAudioFile::kNoErr)
        return true;
    logError("Dispatcher.startRecording, error creating file: %d path: %s\n", int(status), full.c_str());
    userError("Cadmora could not make the audio file: %s, the error code was: %d", full.c_str(), int(status));
    file->close();
    return false;
}

void Dispatcher::endAudioTake(Object* key, const char* why)
{
    auto* file = dynamic_cast<ZAudioFile*>(audioRecordings->get(key));
    if (!file)
        return;
    const int32_t status = file->close();
    if (status != ZAudioFile::kNoErr && status != ZAudioFile::kNotOpen)
        logError("Dispatcher.stopRecording, error closing file: %d path: %s\n", int(status), file->getPath()->getChars());
    if (why)
        userError("The recording %s was stopped: %s. The take keeps what was written before.",
                  file->getPath()->getChars(), why);
    audioRecordings->remove(key);
}

void Dispatcher::writeAndReturnAudio(Event* event)
{
    auto* command = static_cast<RecordCommand*>(event);
    auto* buffer = dynamic_cast<MediaBufferAudio*>(command->getObject2());
    String* key = keyOf(command);
    auto* file = buffer ? dynamic_cast<ZAudioFile*>(recordingFor(audioRecordings, key)) : nullptr;
    if (file) {
        const uint32_t channels = buffer->getNumChannels();
        int64_t written = 0;
        file->tell(&written);
        // The take was made before its first buffer told the port's channel count.
        if (written == 0 && channels != file->getClientFormat().mChannelsPerFrame && channels > 0) {
            file->close();
            unlink(file->getPath()->getChars());
            if (!createAudioTake(file, channels)) {
                audioRecordings->remove(key);
                file = nullptr;
            }
        }
    }
    if (file) {
        // Only what the port filled: a last buffer is partly empty.
        const uint32_t frames = std::min(buffer->getWritePosition(), buffer->getNumFrames());
        const int32_t status = frames ? file->write(frames, buffer->getAudioBufferList()) : ZAudioFile::kNoErr;
        if (status != ZAudioFile::kNoErr) {
            logError("Dispatcher.recBuffer, write error: %d tc: %s\n", int(status), fourCharCode(status).c_str());
            endAudioTake(key, "the file could not be written (is the disk full?)");
        }
    }
    if (buffer)
        buffer->releaseMidiEvents(); // zeroed, write position 0: ready for the port again
    returnRecordBuffer(command, RecordCommand::kAudioBufferEmptied);
}

void Dispatcher::recBuffer(Event* event)
{
    if (RecordCommand* command = asRecordCommand(*this, event))
        writeAndReturnAudio(command);
}

void Dispatcher::stopAudioRecording(Event* event)
{
    log("Dispatcher.stopAudioRecording\n");
    RecordCommand* command = asRecordCommand(*this, event);
    if (!command)
        return;
    String* key = keyOf(command);
    const bool open = key && audioRecordings->get(key);
    if (!open && !command->getObject2())
        recordingFor(audioRecordings, key); // nothing to write or return: only the line
    writeAndReturnAudio(command);
    if (open)
        endAudioTake(key, nullptr);
}

// --- MIDI ---

void Dispatcher::startMidiRecording(Event* event)
{
    RecordCommand* command = nullptr;
    String* key = nullptr;
    CadmoFile* project = beginTake(event, "midi", &command, &key);
    if (!project)
        return;
    String* path = project->getMidiRecFilename(key->getChars(), command->getTake());
    logInfo("Dispatcher.startRecording, path: %s\n", textOrNone(path));
    ZMidiFile* file = path ? ZMidiFile::create(MM(), path, kRecordTicksPerQuarter, command->getBeat()) : nullptr;
    const int32_t status = file ? file->open() : 1;
    if (status != 0) {
        const char* shown = path ? path->getChars() : textOrNone(project->getRecordingsFolderPath());
        logError("Dispatcher.startRecording, error creating file: %d path: %s\n", int(status), shown);
        userError("Cadmora could not make the midi file: %s, the error code was: %d", shown, int(status));
        return;
    }
    String* ownKey = String::create(MM(), key->getChars());
    if (midiRecordings->get(ownKey))
        endMidiTake(ownKey, command->getBeat(), nullptr);
    midiRecordings->set(ownKey, file);
}

void Dispatcher::endMidiTake(Object* key, double beat, const char* why)
{
    auto* file = dynamic_cast<ZMidiFile*>(midiRecordings->get(key));
    if (!file)
        return;
    if (file->updateTrackSizeAndClose(beat) != 0)
        logError("Dispatcher.stopRecording, error closing file: %s\n", file->getPath()->getChars());
    if (why)
        userError("The recording %s was stopped: %s. The take keeps what was written before.",
                  file->getPath()->getChars(), why);
    midiRecordings->remove(key);
}

void Dispatcher::writeAndReturnMidi(Event* event)
{
    auto* command = static_cast<RecordCommand*>(event);
    auto* buffer = dynamic_cast<MediaBuffer*>(command->getObject2());
    String* key = keyOf(command);
    auto* file = buffer ? dynamic_cast<ZMidiFile*>(recordingFor(midiRecordings, key)) : nullptr;
    if (file && file->writeEventBuffer(buffer) != 0) {
        logError("Dispatcher.recBuffer, write error: %d\n", 1);
        endMidiTake(key, command->getBeat(), "the file could not be written (is the disk full?)");
    }
    // The events are the engine's: the port lets go of them when the buffer is back.
    returnRecordBuffer(command, RecordCommand::kMidiBufferEmptied);
}

void Dispatcher::recMidiBuffer(Event* event)
{
    if (RecordCommand* command = asRecordCommand(*this, event))
        writeAndReturnMidi(command);
}

void Dispatcher::stopMidiRecording(Event* event)
{
    RecordCommand* command = asRecordCommand(*this, event);
    if (!command)
        return;
    String* key = keyOf(command);
    const bool open = key && midiRecordings->get(key);
    if (!open && !command->getObject2())
        recordingFor(midiRecordings, key);
    writeAndReturnMidi(command);
    if (open)
        endMidiTake(key, command->getBeat(), nullptr);
}

// --- exports ---

void Dispatcher::handleExportMidiClip(Dispatcher& d, Event* event) { d.exportMidiClip(event); }

void Dispatcher::exportMidiClip(Event* event)
{
    auto* command = dynamic_cast<StandardCommand*>(event);
    if (!command) {
        logError("Dispatcher.exportMidiClip, event %d is not a StandardCommand; dropped\n", int(event->getType()));
        return;
    }
    auto* path = dynamic_cast<String*>(command->getArgObject());
    auto* clip = dynamic_cast<MidiClip*>(command->getValueObject());
    const char* why = nullptr;
    int32_t status = MidiClipExport::checkPayload(path, clip, &why);
    int sysError = 0;
    if (status != MidiClipExport::kWritten) {
        logError("Dispatcher.exportMidiClip, refused: %s\n", why ? why : "");
    } else {
        logInfo("Dispatcher.exportMidiClip, path: %s items: %d\n", path->getChars(), int(clip->getNumItems()));
        status = MidiClipExport::writeFile(MM(), clip, path->getChars(), &sysError);
        if (status != MidiClipExport::kWritten) {
            logError("Dispatcher.exportMidiClip, status: %d errno: %d path: %s\n", int(status), sysError,
                     path->getChars());
            userError("Cadmora could not write the MIDI file: %s (%s).", path->getChars(),
                      sysError ? strerror(sysError) : "write failed");
        }
    }
    // The module hears the outcome, success or not, with the path it asked for.
    const EntityId requester = command->getSource();
    postEvent(StandardMessage::create(MM(), MidiClipExport::kExportMidiClipDone, CadmoDomain::kHubEid, requester,
                                      path ? String::create(MM(), path->getChars()) : nullptr,
                                      Integer::create(MM(), status)));
}

} // namespace ostrel_model
