#pragma once
// CadmoFile: the layout of one project on disk. A project is the file Song.zmp and, beside it,
// the media folder Song.media with the subfolders AUPresets, AudioSamples, AutoSave and
// Recordings. The object is made on the project path for one job (a save, a recording, a
// sample import) and answers folder paths (made on first use and kept for its lifetime), the
// names of new takes, samples and buffers, resolves stored sample paths ("./" is relative to
// AudioSamples, "~" is the home folder), copies outside samples into the project, zips
// backups and auto-saves, trims the AutoSave folder and finds the auto-save to recover.
//
// Threads: the dispatcher (saves run there as offline commands) and the interface. One thread
// makes, uses and releases an instance; it is never shared. Every operation may touch the
// disk and block: never on the engine's render thread.
//
// Folder getters answer the kept String (owned by this object, valid while it lives); every
// other String comes back autoreleased from the object's memory manager. Null means "no such
// path" (no project path, a folder that could not be made, a refused stored path).

#include "base/Object.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace ostrel_base {
class String;
class Visitor;
} // namespace ostrel_base

namespace ostrel_model {

class CadmoFile : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cdmf");
    static constexpr const char* kClassName = "CadmoFile";

    // Codes stored with a written project file.
    static constexpr uint32_t kCreatorCode = ostrel_base::fourCC("Ostl");
    static constexpr uint32_t kFileTypeCode = ostrel_base::fourCC("Cdm2");

    // Audio file kinds of the record-format setting; any other kind is written as AIFF.
    static constexpr uint32_t kKindWav = 2;
    static constexpr uint32_t kKindAiff = 3;
    static constexpr uint32_t kKindMp3 = 4;
    static constexpr uint32_t kKindM4a = 5;

    // How many zips of each kind (backups, auto-saves) a normal save leaves in AutoSave.
    static constexpr int32_t kAutoSavesKept = 15;

    // A new object on `projectPath` (retained; null is allowed), autoreleased.
    static CadmoFile* create(ostrel_base::MemoryManager* mm, ostrel_base::String* projectPath);
    static CadmoFile* create(ostrel_base::MemoryManager* mm, const char* projectPath);
    static CadmoFile* cast(Object* o) { return ostrel_base::objectCast<CadmoFile>(o); }

    ostrel_base::String* getProjectPath() const { return projectPath; }
    // Replaces the project path; the kept folders belonged to the old one and are dropped.
    void setProjectPath(ostrel_base::String* path);

    // --- folders, made with their parents on first use and kept; null when one cannot be made
    // (tried again on the next call) or without a project path ---
    ostrel_base::String* getMediaFolder();
    ostrel_base::String* getAuPresetsFolder();
    ostrel_base::String* getAudioSamplesFolder();
    ostrel_base::String* getAutoSaveFolder();
    ostrel_base::String* getRecordingsFolder();

    // --- plain path builders: nothing is created ---
    ostrel_base::String* getMediaFolderPath();
    ostrel_base::String* getRecordingsFolderPath();
    // True when `path` lies inside this project's media folder.
    bool isInMediaFolder(const char* path) const;
    // The project file's modification time in seconds; 0 without a project path or file.
    int64_t getProjectModTime() const;
    // Free bytes of the file system that holds the project; 0 when it cannot be asked.
    uint64_t freeDiskSpace();

    // --- names of new files: counters start at 1 and skip every name already taken ---
    // Full path Recordings/BASE-middle-TakeN.mid. Take 0 asks for the first free take; any
    // other take is used when free, else the next free one after it, so a second pass never
    // overwrites the first.
    ostrel_base::String* getMidiRecFilename(const char* middleName, uint32_t take);
    // The file name only, BASE-middle-TakeN.ext, the take chosen as above in Recordings.
    ostrel_base::String* getAudioRecFilename(const char* middleName, uint32_t take, uint32_t kind);
    // name-BuffB_dd-MM-yyyy_N.ext, free in `folder`; the project path is not used.
    ostrel_base::String* getBufferFilename(const char* name, const char* folder, uint32_t bufferNumber,
                                           uint32_t kind);
    // BASE-middle-N.aiff, free in AudioSamples.
    ostrel_base::String* getAudioSampleFilename(const char* middleName);
    // name-N.aiff, free in `folder`.
    ostrel_base::String* getAudioSampleFilenameNoGroup(const char* folder, const char* name);
    // AutoSave/NAME-TIME-Backup.EXT for the file at `path` (TIME is "%d%b%y-%H%M%S"); when that
    // name or its zip is taken (a save within the same second), NAME-TIME-2-Backup.EXT and on.
    ostrel_base::String* getBackupFilename(const char* path);
    // AutoSave/BASE-TIME-AutoSave.EXT; without a project path the untitled auto-save path
    // in the Support Files folder.
    ostrel_base::String* getAutoSaveFilename();

    // --- media ---
    // The highest take number among the recordings (subfolders included); -1 without a
    // Recordings folder or without any recording in it.
    int32_t getHighestRecTakeNumber();
    // Copies an outside sample into AudioSamples and answers its new stored path ("./name");
    // a sample of the same name but other content gets a numbered name. A "./" path is copied
    // from the previous project's AudioSamples and answers null (the stored path stays valid).
    // Null too when a copy fails.
    ostrel_base::String* copyAudioFileToMediaFolder(const char* audioPath, const char* previousProjectPath);
    // The path a stored sample path stands for: "~" expanded, "./" below the AudioSamples of
    // `projectPath`, anything else unchanged. A "./" path with a ".." part is refused (null).
    static ostrel_base::String* resolveMediaPathFor(ostrel_base::MemoryManager* mm, const char* storedPath,
                                                    const char* projectPath);
    ostrel_base::String* resolveMediaPath(const char* storedPath);
    // Writes BASE.zip beside the project file with the project file and, when asked, the media
    // folder with everything in it. An existing archive of that name is replaced whole, and only
    // once the new one is complete. 0 on success, -1 on failure (logged; errno says why).
    int zipProject(bool includeMediaFolder);
    // Writes BASE.zip beside the project path holding the file at `source` under the project
    // file's name (the project file itself need not exist): a backup is zipped straight from
    // the file it keeps, so no unzipped copy ever stands in the AutoSave folder. 0 or -1.
    int zipProjectFrom(const char* source);
    // Removes what saves killed midway left behind, and only that: temporary files of ours
    // (AtomicFile's names) of processes no longer running, standing for this project's file or
    // its zip beside it, or lying in its AutoSave folder. Answers how many went.
    int removeSaveDebris();
    // Deletes all but the `keep` newest backup zips and all but the `keep` newest auto-save
    // zips of the AutoSave folder; other files stay.
    void cleanUpAutosaveFiles(int32_t keep);
    // The newest auto-save zip when it is newer than the project file; null otherwise. Without
    // a project path the untitled auto-saves are looked at.
    ostrel_base::String* getCandidateAutoSaveProjectForRecovery();

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new object on the same project path; no kept folders.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;

private:
    ostrel_base::String* makeString(const std::string& text);
    std::string project() const;
    // The project path without its extension; "" without a project path.
    std::string projectStem() const;
    // The project file's name without folder and extension.
    std::string baseName() const;
    // Folder `sub` of the media folder ("" for the media folder itself), made when missing and
    // kept in `slot`.
    ostrel_base::String* keptFolder(ostrel_base::String*& slot, const char* sub);
    void dropFolders();
    // The take number from `start` (1 for 0) whose path `pathFor` names no file.
    template <class PathFor>
    static uint32_t firstFreeTake(uint32_t start, PathFor pathFor);
    std::string autoSaveListFolder();
    int writeZip(const std::string& source, bool includeMediaFolder);
    // An outside sample's stored name: its own, or a numbered one when AudioSamples already
    // holds another file of that name. "" when it could not be copied.
    std::string storeOutsideSample(const std::string& source, const std::string& folder);
    void copyFromPreviousMedia(const std::string& rest, const char* previousProjectPath);

    ostrel_base::String* projectPath = nullptr;
    ostrel_base::String* mediaFolder = nullptr;
    ostrel_base::String* auPresetsFolder = nullptr;
    ostrel_base::String* recordingsFolder = nullptr;
    ostrel_base::String* audioSamplesFolder = nullptr;
    ostrel_base::String* autoSaveFolder = nullptr;
};

// Path helpers of the project layout, shared by CadmoFile's two source files; plain text, no
// disk access unless said.
namespace cadmo_file_paths {

// The last component ("" for none; trailing slashes ignored).
std::string lastComponent(const std::string& path);
// Everything before the last component ("." for a bare name).
std::string parentOf(const std::string& path);
// The text after the last dot of the last component ("" for none or a leading dot only).
std::string extensionOf(const std::string& path);
// The path without the extension of its last component.
std::string stripExtension(const std::string& path);
// Repeated slashes, "." parts and a trailing slash removed.
std::string normalized(const std::string& path);
// True when `path` is `folder` or lies below it (both normalized).
bool isInside(const std::string& path, const std::string& folder);
// True for a relative path with no ".." part, so it stays below the folder it is joined to.
bool isSafeRelative(const std::string& path);
// "~" and "~/..." with the home folder, "~name/..." with that user's; anything else unchanged.
std::string expandHome(const std::string& path);
// Local time as "%d%b%y-%H%M%S" with English month names, e.g. "05Mar26-141503".
std::string timeStamp(time_t when);
// Reads both files: true when they are one file or hold the same bytes.
bool sameContent(const std::string& a, const std::string& b);
// Where projects without a path are auto-saved (Support Files/Auto Save below the Music
// folder, made when missing); null when the platform names no Music folder.
ostrel_base::String* untitledAutoSaveFolder(ostrel_base::MemoryManager* mm);

} // namespace cadmo_file_paths

} // namespace ostrel_model
