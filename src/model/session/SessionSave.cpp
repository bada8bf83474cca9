// Session: saving the project and auto-saving it (the offline commands 1501 and 1517).

#include "model/session/Session.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "event/FileMessage.h"
#include "event/OfflineCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/SaveGuard.h"
#include "model/session/CadmoFile.h"
#include "model/session/FileUtils.h"
#include "model/session/ObjectFileWriter.h"
#include "model/session/SupportFolders.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace ostrel_model {

using ostrel_base::Domain;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_event::FileMessage;
using ostrel_event::OfflineCommand;

namespace {

constexpr uint32_t kProjectMagic = ostrel_base::fourCC("zpt1");

std::string fileBytes(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *ok = in.good() || in.eof();
    return bytes;
}

// True when the archive holds an entry `name` whose bytes are exactly those of `original`:
// a backup is trusted only once it has been read back.
bool zipHoldsCopyOf(const std::string& zipPath, const std::string& name, const std::string& original)
{
    bool ok = false;
    const std::string expected = fileBytes(original, &ok);
    if (!ok)
        return false;
    unzFile zf = unzOpen64(zipPath.c_str());
    if (!zf)
        return false;
    bool same = false;
    if (unzLocateFile(zf, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zf) == UNZ_OK) {
        std::string got;
        char buf[1 << 14];
        int n;
        while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0 && got.size() <= expected.size())
            got.append(buf, size_t(n));
        same = n == 0 && unzCloseCurrentFile(zf) == UNZ_OK && got == expected;
    }
    unzClose(zf);
    return same;
}

// The file format and build versions the domain writes with; the program's own without one.
void versionsOf(Domain* domain, uint32_t* fileVersion, float* buildVersion)
{
    *fileVersion = FileHeader::kProjectProgramVersion;
    *buildVersion = FileHeader::kBuildVersion;
    if (auto* cadmo = dynamic_cast<CadmoDomain*>(domain)) {
        if (cadmo->getFileFormatVersion())
            *fileVersion = cadmo->getFileFormatVersion();
        if (cadmo->getBuildVersion() > 0.0f)
            *buildVersion = cadmo->getBuildVersion();
    }
}

} // namespace

// The text between the last "/" and the last "." of `path`, made in `mm`: the save runs on the
// dispatcher's thread and never allocates from the session's own (the engine's) memory.
String* Session::baseNameOf(MemoryManager* mm, const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    if (!slash || !dot || dot <= slash + 1) {
        logError("Bad pathname for file: %s\n", path);
        return nullptr;
    }
    return String::createWithLength(mm, slash + 1, uint32_t(dot - slash - 1));
}

// The new path, the old one and the recordings folder that goes with the new path, all made
// in the saving domain's memory (see baseNameOf).
void Session::takePaths(MemoryManager* mm, String* newPath, String* previous)
{
    ostrel_base::assignRetained(oldPathName, previous);
    ostrel_base::assignRetained(pathName, newPath);
    ostrel_base::assignRetained(recordingPath, CadmoFile::create(mm, newPath)->getRecordingsFolderPath());
}

String* Session::getAutoSavePath(MemoryManager* mm)
{
    if (!pathName)
        return CadmoFileUtils::getUntitledAutoSavePath(mm);
    return CadmoFile::create(mm, pathName->getChars())->getAutoSaveFilename();
}

int32_t Session::autoSaveSession(Domain* domain)
{
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    String* path = getAutoSavePath(mm);
    if (!path) {
        logError("Session.autoSaveSession, no auto-save path\n");
        return 0;
    }
    return saveSession(domain, path, 1);
}

int32_t Session::olhSaveSession(Domain* domain, Event* event)
{
    auto* cmd = dynamic_cast<ostrel_base::StandardCommand*>(event);
    auto* path = cmd ? dynamic_cast<String*>(cmd->getArgObject()) : nullptr;
    if (!saveSession(domain, path, 0))
        return 0;
    event->setType(OfflineCommand::kOlSaveSessionDone);
    return 1;
}

int32_t Session::olhAutoSaveSession(Domain* domain, Event* event)
{
    log(">>OLH Session autoSaveSession\n");
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    String* path = getAutoSavePath(mm);
    if (!path) {
        // Nowhere to auto-save to: nothing to do, and nothing the sender must retry.
        event->setType(OfflineCommand::kOlSaveSessionDone);
        return 1;
    }
    if (!saveSession(domain, path, 1))
        return 0;
    event->setType(OfflineCommand::kOlSaveSessionDone);
    return 1;
}

int32_t Session::saveSession(Domain* domain, String* path, uint32_t isAutosave)
{
    const char* target = path ? path->getChars() : nullptr;
    log(">>OLH Session saveSession to %s isAutosave: %d\n", target ? target : "(null)", int(isAutosave));
    if (!domain)
        domain = Domain::getCurrentDomain();
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    if (!target || !*target) {
        if (domain)
            domain->userError("File Error: Cadmora could not save your project to %s, the error code was: %d.",
                              "(no path)", ENOENT);
        return 0;
    }
    // The saving domain's own copy: the session keeps it once the save succeeded.
    String* newPath = String::create(mm, target);
    CadmoFile* file = CadmoFile::create(mm, newPath);
    const bool replacing = FileUtils::fileExists(target);
    if (replacing && isAutosave)
        logError(">>OLH Session saveSession to %s AUTOSAVE file already exists!\n", target);
    String* baseName = baseNameOf(mm, target);

    // What a normal save changes is written into the file, so it is taken now and put back
    // should the save fail.
    String* keptName = ostrel_base::retainedOrNull(getName());
    String* keptPath = ostrel_base::retainedOrNull(pathName);
    String* keptOldPath = ostrel_base::retainedOrNull(oldPathName);
    String* keptRecordingPath = ostrel_base::retainedOrNull(recordingPath);
    if (!isAutosave) {
        SaveGuard::SaveScope frozen;
        if (baseName)
            setName(baseName);
        takePaths(mm, newPath, keptPath);
    }

    FileMessage* msg = FileMessage::create(mm, FileMessage::kFileWillBeSaved, getEntityId(), getEntityId());
    msg->setFile(file);
    msg->setMode(isAutosave ? 0u : uint32_t(copyAudioOnSave));
    msg->setPathName(pathName);
    msg->setObject3(oldPathName);
    msg->setIsAutosave(isAutosave);
    handleEvent(msg, nullptr, nullptr);

    const int err = writeProjectFile(domain, mm, target, replacing && !isAutosave);
    if (err) {
        if (!isAutosave) {
            SaveGuard::SaveScope frozen;
            setName(keptName);
            ostrel_base::assignRetained(pathName, keptPath);
            ostrel_base::assignRetained(oldPathName, keptOldPath);
            ostrel_base::assignRetained(recordingPath, keptRecordingPath);
        }
        ostrel_base::releaseAndClear(keptName);
        ostrel_base::releaseAndClear(keptPath);
        ostrel_base::releaseAndClear(keptOldPath);
        ostrel_base::releaseAndClear(keptRecordingPath);
        if (domain)
            domain->userError("File Error: Cadmora could not save your project to %s, the error code was: %d.",
                              target, err);
        return 0;
    }
    ostrel_base::releaseAndClear(keptName);
    ostrel_base::releaseAndClear(keptPath);
    ostrel_base::releaseAndClear(keptOldPath);
    ostrel_base::releaseAndClear(keptRecordingPath);
    if (!isAutosave) {
        SaveGuard::SaveScope frozen;
        changed = 0;
    }

    msg->setType(FileMessage::kFileWasSaved);
    handleEvent(msg, nullptr, nullptr);

    int32_t result = 1;
    if (isAutosave)
        result = zipAutoSave(mm, target);
    else
        file->cleanUpAutosaveFiles(CadmoFile::kAutoSavesKept);
    log(">>OLH Session saveSession DONE (isAutosave: %d)\n", int(isAutosave));
    return result;
}

int Session::writeProjectFile(Domain* domain, MemoryManager* mm, const char* target, bool keepBackup)
{
    ObjectFileWriter writer(mm, target);
    uint32_t fileVersion = 0;
    float buildVersion = 0.0f;
    versionsOf(domain, &fileVersion, &buildVersion);
    {
        // The streamed state holds still while it is written: render-time writes wait.
        SaveGuard::SaveScope frozen;
        if (writer.open() == 0) {
            ostrel_base::TextFileObjectOutputStream* out = writer.stream();
            out->writeVersion(kProjectMagic);
            out->writeObject(FileHeader::create(mm, FileHeader::kProjectFileVersion, fileVersion, 0, buildVersion));
            out->writeObject(this);
        }
    }
    if (writer.finish() != 0)
        return writer.error();
    if (int err = writer.setCodes()) {
        logError("AppEngine.saveSession, couldn't set creatorAndType!\n");
        return err;
    }
    if (keepBackup) {
        if (int err = backUpProjectFile(mm, target))
            return err;
    }
    return writer.commit();
}

// The file about to be replaced, kept as AutoSave/NAME-TIME-Backup.zip. The old file itself
// stays in place until the new one is renamed over it; the zip is read back before it is
// trusted.
int Session::backUpProjectFile(MemoryManager* mm, const char* target)
{
    CadmoFile* project = CadmoFile::create(mm, target);
    String* backup = project->getBackupFilename(target);
    log(".. file exists: %d move to: %s\n", 1, backup ? backup->getChars() : "(null)");
    if (!backup) {
        logError("Session.saveSession, no AutoSave folder for the backup of: %s\n", target);
        return EACCES;
    }
    const std::string backupFile = backup->getChars();
    if (FileUtils::copyFile(target, backupFile.c_str()) != 1) {
        logError("Session.saveSession, could not copy the old file to: %s\n", backupFile.c_str());
        return EIO;
    }
    const std::string zipPath = cadmo_file_paths::stripExtension(backupFile) + ".zip";
    const std::string entry = cadmo_file_paths::lastComponent(backupFile);
    const bool zipped = CadmoFile::create(mm, backup)->zipProject(true) == 0;
    const bool verified = zipped && zipHoldsCopyOf(zipPath, entry, target);
    FileUtils::deleteFileIfExists(backupFile.c_str());
    if (!verified) {
        logError("Session.saveSession, the backup zip could not be verified: %s\n", zipPath.c_str());
        FileUtils::deleteFileIfExists(zipPath.c_str());
        return EIO;
    }
    return 0;
}

// The auto-save file goes into a zip beside it and is then removed; when the zip cannot be
// made, the plain file stays so the auto-save is not lost.
int32_t Session::zipAutoSave(MemoryManager* mm, const char* written)
{
    const std::string zipPath = cadmo_file_paths::stripExtension(written) + ".zip";
    if (CadmoFile::create(mm, written)->zipProject(false) != 0 ||
        !zipHoldsCopyOf(zipPath, cadmo_file_paths::lastComponent(written), written)) {
        logError("Session.autoSaveSession, could not zip the auto-save: %s\n", written);
        return 0;
    }
    FileUtils::deleteFileIfExists(written);
    return 1;
}

} // namespace ostrel_model
