#include "model/files/SupportFolders.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleWrapper.h"
#include "model/files/FileUtils.h"
#include "model/session/MidiFileReader.h"
#include "plat/Paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ostrel_model::CadmoFileUtils {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::logInCurrentDomain;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_plat::Paths;

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Creates `path` when nothing is there; false when it is not a folder afterwards.
bool makeFolder(const std::string& path, const char* message)
{
    if (exists(path))
        return true;
    logInCurrentDomain(ostrel_base::kLogPlain, "%s", message);
    return Paths::ensureFolder(path);
}

// A name typed by the user, kept to one path component.
std::string oneComponent(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s)
        if (c == '/')
            c = '_';
    if (s == "." || s == "..")
        s.assign(s.size(), '_');
    return s;
}

bool copyLogPath(const char* fileName, char* buffer, size_t size)
{
    const std::string folder = Paths::logsFolder();
    if (folder.empty() || !buffer)
        return false;
    const std::string path = Paths::join(folder, fileName);
    if (path.size() + 1 > size)
        return false;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

String* folder(ostrel_base::MemoryManager* mm, const char* relativePath)
{
    return getMusicFolderPath(mm, relativePath);
}

} // namespace

String* getMusicFolderPath(ostrel_base::MemoryManager* mm, const char* relativePath)
{
    const std::string music = Paths::musicFolder();
    if (music.empty())
        return nullptr;
    const std::string path = relativePath && *relativePath ? music + relativePath : music;
    if (!exists(path)) {
        logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils, create path: %s", path.c_str());
        Paths::ensureFolder(path);
    }
    return String::create(mm, path.c_str());
}

String* getProjectsFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kProjectsFolder); }
String* getFactoryStacksFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kFactoryStacksFolder); }
String* getFactoryModulesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kFactoryModulesFolder); }
String* getUserStacksFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kUserStacksFolder); }
String* getUserModulesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kUserModulesFolder); }
String* getDemoProjectsFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kDemoProjectsFolder); }
String* getUserAudioSamplesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kUserAudioSamplesFolder); }
String* getAudioFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kAudioFolder); }
String* getMidiFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kMidiFolder); }
String* getFavoritesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kFavoritesFolder); }
String* getControllerSetupsFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kControllerSetupsFolder); }
String* getSupportFilesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kSupportFilesFolder); }
String* getSpeechSamplesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kSpeechSamplesFolder); }

String* getLibraryFolder(ostrel_base::MemoryManager* mm, const char* name)
{
    const std::string relative = std::string(kLibraryFolder) + "/" + (name ? name : "");
    return folder(mm, relative.c_str());
}

String* getSupportFilePath(ostrel_base::MemoryManager* mm, const char* folderPath, const char* fileName)
{
    String* dir = getMusicFolderPath(mm, folderPath);
    if (!dir)
        return nullptr;
    const std::string path = std::string(dir->getChars()) + "/" + (fileName ? fileName : "");
    return String::create(mm, path.c_str());
}

String* getMidiDeviceMapPath(ostrel_base::MemoryManager* mm)
{
    return getSupportFilePath(mm, kSupportFilesFolder, kMidiDeviceMapName);
}

String* getAuInfoCachePath(ostrel_base::MemoryManager* mm)
{
    return getSupportFilePath(mm, kSupportFilesFolder, kAuInfoCacheName);
}

String* getUntitledAutoSavePath(ostrel_base::MemoryManager* mm)
{
    String* dir = getMusicFolderPath(mm, kAutoSaveFolder);
    if (!dir)
        return nullptr;
    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // The name must read the same in every locale: month names in English.
    char stamp[64] = {};
    if (locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0))) {
        strftime_l(stamp, sizeof stamp, "%d%b%y-%H%M%S", &local, c);
        freelocale(c);
    }
    const std::string path = std::string(dir->getChars()) + "/Untitled-" + stamp + "-AutoSave.zmp";
    return String::create(mm, path.c_str());
}

String* getStackExportPath(ostrel_base::MemoryManager* mm, const char* stackName, const char* categoryName)
{
    String* stacks = getFactoryStacksFolder(mm);
    if (!stacks)
        return nullptr;
    std::string dir = stacks->getChars();
    if (categoryName && *categoryName) {
        dir += "/" + oneComponent(categoryName);
        if (!exists(dir)) {
            logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils, create path: %s", dir.c_str());
            Paths::ensureFolder(dir);
        }
    }
    const std::string path = dir + "/" + oneComponent(stackName) + ".zstk";
    return String::create(mm, path.c_str());
}

void makeAppSupportFolders()
{
    const std::string support = Paths::applicationSupportFolder();
    if (support.empty())
        return;
    logInCurrentDomain(ostrel_base::kLogPlain, "App support: %s", support.c_str());
    if (makeFolder(Paths::makerSupportFolder(), ".. make ostrel dir"))
        makeFolder(Paths::productSupportFolder(), ".. make cadmora dir");
}

bool getLogFilePath(char* buffer, size_t size) { return copyLogPath(kLogFileName, buffer, size); }
bool getRwdLogFilePath(char* buffer, size_t size) { return copyLogPath(kRwdLogFileName, buffer, size); }
bool getPluginLogFilePath(char* buffer, size_t size) { return copyLogPath(kPluginLogFileName, buffer, size); }
bool getUiLogFilePath(char* buffer, size_t size) { return copyLogPath(kUiLogFileName, buffer, size); }

bool isProjectFile(const char* path) { return path && FileUtils::upperExtension(path) == "ZMP"; }
bool isStackFile(const char* path) { return path && FileUtils::upperExtension(path) == "ZSTK"; }
bool isModuleFile(const char* path) { return path && FileUtils::upperExtension(path) == "ZMOD"; }
bool isMediaFolder(const char* path) { return path && FileUtils::upperExtension(path) == "MEDIA"; }

int moveModuleFile(const char* from, const char* to) { return FileUtils::moveModuleFileWithMedia(from, to); }

// --- readers ---

Module* readModule(ostrel_base::MemoryManager* mm, const char* path, uint32_t entityScope)
{
    if (!path || !exists(path)) {
        logInCurrentDomain(ostrel_base::kLogError, "CadmoFileUtils.readModule, file does not exist!");
        return nullptr;
    }
    auto* in = ostrel_base::TextFileObjectInputStream::create(mm, String::create(mm, path));
    if (!in)
        return nullptr;
    in->setEntityScope(entityScope);
    if (in->getStatus() || in->readVersion() != CadmoDomain::kTextStreamMagic) {
        logInCurrentDomain(ostrel_base::kLogError, "CadmoFileUtils: illegal magic number for file!");
        in->close();
        return nullptr;
    }
    ModuleWrapper* last = nullptr;
    // Every line, those no class claims included: a line that makes no object still moves on.
    in->forEachObject([&](Object* obj) {
        if (obj->getTypeCode() == ModuleWrapper::kTypeCode)
            if (auto* wrapper = dynamic_cast<ModuleWrapper*>(obj))
                last = wrapper;
    });
    Module* module = last ? last->getModule() : nullptr;
    // The stream forgets what it read when it goes; the caller keeps the module past it.
    if (module) {
        module->retain();
        module->autorelease();
    }
    in->close();
    return module;
}

const char* midiFileErrorText(int32_t code)
{
    switch (code) {
    case kMidiFileOk: return "";
    case kMidiFileBadSize: return "it is empty, missing or larger than 5 MB";
    case kMidiFileCannotOpen: return "it cannot be opened";
    case kMidiFileNoMemory: return "there is not enough memory to read it";
    case kMidiFileTruncated: return "it is cut short";
    case kMidiFileNotMidi: return "it is not a standard MIDI file";
    case kMidiFileBadHeader: return "its header is damaged";
    case kMidiFileZeroDivision: return "its time division is 0";
    case kMidiFileSmpte: return "its times are in SMPTE frames, which cannot be placed in beats";
    case kMidiFileNoTrack: return "it holds no track where one should be";
    case kMidiFileBadVarLen: return "it holds a damaged event";
    default: return "it is damaged";
    }
}

namespace {

// The user hears which file could not be read, and why.
void tellUnread(const char* path, int32_t code)
{
    logInCurrentDomain(ostrel_base::kLogError, "ERR, MIDI file not read (%d): %s", int(code), path ? path : "");
    if (ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain())
        domain->userError("Cadmora could not read the MIDI file %s: %s.", path ? path : "", midiFileErrorText(code));
}

} // namespace

ArrayList* readMidiFile(ostrel_base::MemoryManager* mm, const char* path, int32_t* error)
{
    int32_t ignored = 0;
    int32_t& err = error ? *error : ignored;
    logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils read MIDI File: %s", path ? path : "");
    err = kMidiFileOk;
    const uint64_t size = path ? FileUtils::getFileSize(path) : 0;
    if (size < 1 || size > kMaxMidiFileSize) {
        logInCurrentDomain(ostrel_base::kLogError, "ERR, MIDI File empty, or too large!");
        err = kMidiFileBadSize;
        tellUnread(path, err);
        return nullptr;
    }
    logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils read MIDI File, size: %u", unsigned(size));
    FILE* file = fopen(path, "rb");
    if (!file) {
        logInCurrentDomain(ostrel_base::kLogError, "ERR, can't open file");
        err = kMidiFileCannotOpen;
        tellUnread(path, err);
        return nullptr;
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(size_t(size) + kMidiFileSlack, 0);
    } catch (const std::bad_alloc&) {
        fclose(file);
        logInCurrentDomain(ostrel_base::kLogError, "ERR, can't alloc buffer");
        err = kMidiFileNoMemory;
        tellUnread(path, err);
        return nullptr;
    }
    const size_t count = fread(buffer.data(), 1, buffer.size(), file);
    logInCurrentDomain(ostrel_base::kLogPlain, "read %d chars", int(count));

    MidiFileReader* reader = MidiFileReader::create(mm, buffer.data(), uint32_t(count), 0);
    if (!reader || !reader->getEvents()) {
        fclose(file);
        logInCurrentDomain(ostrel_base::kLogError, "ERR, can't alloc buffer");
        err = kMidiFileNoMemory;
        tellUnread(path, err);
        return nullptr;
    }
    // A refused header, or no track at all, leaves nothing to read: the file is not taken for
    // an empty one.
    auto partway = [](int32_t code) {
        return code == MidiFileReader::kErrTruncated || code == MidiFileReader::kErrBadVarLen;
    };
    int32_t result = reader->readHeader();
    bool partial = false;
    if (result == MidiFileReader::kOk) {
        result = reader->readTrack();
        partial = partway(result);
    }
    if (result != MidiFileReader::kOk && !partial) {
        fclose(file);
        err = kMidiFileReaderBase + result;
        tellUnread(path, err);
        return nullptr;
    }
    ArrayList* events = reader->getEvents();
    logInCurrentDomain(ostrel_base::kLogPlain, "Got %d events", int(events->size()));
    if (result == MidiFileReader::kOk && events->size() == 0 && reader->getNumTracks() >= 2) {
        logInCurrentDomain(ostrel_base::kLogPlain, ".. Read 2nd track!");
        reader->reset();
        result = reader->readTrack();
        events = reader->getEvents();
        logInCurrentDomain(ostrel_base::kLogPlain, "2nd Track :Got %d events", int(events->size()));
    }
    fclose(file);
    if (result != MidiFileReader::kOk) {
        // What came before the damage is kept; the user learns that the rest is missing.
        err = kMidiFileReaderBase + result;
        logInCurrentDomain(ostrel_base::kLogWarning, "ERR, MIDI file read in part (%d): %s", int(err), path);
        if (ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain())
            domain->userWarn("The MIDI file %s was read only in part (%d events): %s.", path, int(events->size()),
                             midiFileErrorText(err));
    }
    // The list outlives the reader, which goes with the autorelease pool.
    events->retain();
    events->autorelease();
    return events;
}

} // namespace ostrel_model::CadmoFileUtils
