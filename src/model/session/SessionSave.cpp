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
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/files/ObjectFileWriter.h"
#include "model/files/SupportFolders.h"
#include "plat/AtomicFile.h"
#include "plat/Paths.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// A project file nobody may write to was made so on purpose: it is not replaced, even by a user
// (root) whom the permissions would not stop.
bool isReadOnlyFile(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

// Why a save failed, as the user is told it: what the error number means for the project's
// file and folder, not the number.
std::string saveFailureWords(int err, const char* target)
{
    switch (err) {
    case EROFS:
        return "the folder is read-only";
    case EACCES:
    case EPERM:
        // The folder refuses new files (the temporary one) before the file itself matters.
        if (access(cadmo_file_paths::parentOf(target).c_str(), W_OK) != 0 || !isReadOnlyFile(target))
            return "the folder is read-only";
        return "the file is read-only";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case EISDIR:
        return "a folder of that name is in the way";
    default:
        return std::strerror(err);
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
            domain->userError("File Error: Cadmora could not save your project: it was given no file name.");
        return 0;
    }
    if (!isAutosave && isReadOnlyFile(target)) {
        if (domain)
            domain->userError("File Error: Cadmora could not save your project to %s: %s.", target,
                              saveFailureWords(EACCES, target).c_str());
        return 0;
    }
    // The saving domain's own copy: the session keeps it once the save succeeded.
    String* newPath = String::create(mm, target);
    CadmoFile* file = CadmoFile::create(mm, newPath);
    removeSaveDebris(mm, target, isAutosave);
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
    msg->setFlags(isAutosave ? 1u : 0u);
    handleEvent(msg, nullptr, nullptr);

    bool zipped = false;
    const int err = writeProjectFile(domain, mm, target, replacing && !isAutosave, isAutosave != 0, &zipped);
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
            domain->userError("File Error: Cadmora could not save your project to %s: %s.", target,
                              saveFailureWords(err, target).c_str());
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
    if (isAutosave) {
        if (!zipped) {
            logError("Session.autoSaveSession, could not zip the auto-save: %s\n", target);
            result = 0;
        }
    } else {
        file->cleanUpAutosaveFiles(CadmoFile::kAutoSavesKept);
    }
    log(">>OLH Session saveSession DONE (isAutosave: %d)\n", int(isAutosave));
    return result;
}

// What saves killed midway left behind goes before the next one starts: the project's own
// temporary files and those in its AutoSave folder, or, for a project without a path, the
// untitled auto-saves' temporary files.
void Session::removeSaveDebris(MemoryManager* mm, const char* target, uint32_t isAutosave)
{
    if (!isAutosave) {
        CadmoFile::create(mm, target)->removeSaveDebris();
        return;
    }
    if (pathName) {
        CadmoFile::create(mm, pathName)->removeSaveDebris();
        return;
    }
    const std::string folder = cadmo_file_paths::parentOf(target);
    ostrel_plat::AtomicFile::removeStale(folder, [](const std::string& name) {
        static const std::string kHead = "Untitled-";
        return name.compare(0, kHead.size(), kHead) == 0 && name.find("-AutoSave.") != std::string::npos;
    });
}

int Session::writeProjectFile(Domain* domain, MemoryManager* mm, const char* target, bool keepBackup,
                              bool isAutosave, bool* zipped)
{
    *zipped = false;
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
    // File systems without extended attributes (FAT drives, some network shares) cannot keep
    // the codes; the project is saved all the same.
    if (writer.setCodes() != 0)
        logError("AppEngine.saveSession, couldn't set creatorAndType!\n");
    if (isAutosave && zipAutoSave(mm, target, writer.temporary())) {
        // Only the zip stands; the writer removes its temporary file.
        *zipped = true;
        return 0;
    }
    if (keepBackup) {
        const std::string why = backUpProjectFile(mm, target);
        if (why.empty())
            noBackupTold = 0;
        else
            tellNoBackup(domain, target, why);
    }
    return writer.commit();
}

// The file about to be replaced, kept as AutoSave/NAME-TIME-Backup.zip, zipped straight from
// the file itself (no unzipped copy is ever made). The old file stays in place until the new
// one is renamed over it; the zip is read back before it is trusted.
std::string Session::backUpProjectFile(MemoryManager* mm, const char* target)
{
    CadmoFile* project = CadmoFile::create(mm, target);
    String* backup = project->getBackupFilename(target);
    log(".. file exists: %d move to: %s\n", 1, backup ? backup->getChars() : "(null)");
    if (!backup) {
        // Asked once more to learn why: the folder getter keeps no error number.
        String* media = project->getMediaFolderPath();
        const std::string folder = std::string(media ? media->getChars() : "") + "/AutoSave";
        errno = 0;
        const int err = ostrel_plat::Paths::ensureFolder(folder) ? EIO : (errno ? errno : EIO);
        logError("Session.saveSession, no AutoSave folder for the backup of: %s\n", target);
        return "the folder " + folder + " could not be made (" + std::strerror(err) + ")";
    }
    const std::string backupFile = backup->getChars();
    const std::string zipPath = cadmo_file_paths::stripExtension(backupFile) + ".zip";
    const std::string entry = cadmo_file_paths::lastComponent(backupFile);
    if (CadmoFile::create(mm, backup)->zipProjectFrom(target) != 0) {
        const int err = errno ? errno : EIO; // as the zip's writer left it
        logError("Session.saveSession, could not write the backup: %s\n", zipPath.c_str());
        // The folder, not the time-stamped name: the same cause reads the same on the next save.
        return "no backup could be written in " + cadmo_file_paths::parentOf(zipPath) + " (" + std::strerror(err) + ")";
    }
    if (!zipHoldsCopyOf(zipPath, entry, target)) {
        logError("Session.saveSession, the backup zip could not be verified: %s\n", zipPath.c_str());
        FileUtils::deleteFileIfExists(zipPath.c_str());
        return "the backup written in " + cadmo_file_paths::parentOf(zipPath) + " did not read back whole";
    }
    return std::string();
}

// The user hears once why no backup was made; the same reason for the same project is only
// logged on later saves, until a backup is made again.
void Session::tellNoBackup(Domain* domain, const char* target, const std::string& why)
{
    uint64_t key = 1469598103934665603ull;
    for (const std::string& part : {std::string(target), why})
        for (unsigned char c : part + '\n')
            key = (key ^ c) * 1099511628211ull;
    logWarning("Session.saveSession, no backup of %s: %s\n", target, why.c_str());
    if (key == noBackupTold || !domain)
        return;
    noBackupTold = key;
    domain->userWarn("Cadmora saved your project to %s, but could not keep a backup of the file it replaced: %s.",
                     target, why.c_str());
}

// The auto-save goes into a zip beside its path, made from the finished temporary file and
// read back before it is trusted. False when that failed.
bool Session::zipAutoSave(MemoryManager* mm, const char* target, const std::string& written)
{
    const std::string zipPath = cadmo_file_paths::stripExtension(target) + ".zip";
    return CadmoFile::create(mm, target)->zipProjectFrom(written.c_str()) == 0 &&
           zipHoldsCopyOf(zipPath, cadmo_file_paths::lastComponent(target), written);
}

} // namespace ostrel_model
