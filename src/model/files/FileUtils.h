#pragma once
// FileUtils: stateless helpers for file kinds, names, temporary files, folders, sizes and simple
// file operations (copy, move, delete, unzip), all done in process: no path ever reaches a shell
// or an external tool.
//
// Threads: interface and dispatcher threads (any thread bound to a domain; returned strings come
// autoreleased from the current domain's memory manager unless one is passed). Every function
// may touch the disk and block: never call one on the engine's render thread.
//
// Results: the file operations answer 0 for success and -1 for failure unless their comment says
// otherwise; nothing throws.

#include "base/String.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrel_model {

class FileUtils {
public:
    FileUtils() = delete;

    // --- file kinds, by extension (compared in upper case) ---
    // AIF, AIFF, WAV, SD2, MP3 and M4A are audio; ZMOD, ZSTK, TXT, MIDI, ZMP and MEDIA are not;
    // any other regular file is audio when the audio-file reader opens it.
    static bool isAudioFile(const char* path);
    static bool isMidiFile(const char* path);      // MID
    static bool isAuPresetFile(const char* path);  // AUPRESET
    // The text after the last dot of the last path component, upper-cased ("" for none).
    static std::string upperExtension(const char* path);

    // --- names and paths ---
    // The last path component without its extension.
    static ostrel_base::String* getBaseName(const char* path);
    // Each of ( ) / \ : * $ | { } [ ] becomes "_"; the same string comes back when nothing
    // changed, a new one (and a log line) otherwise.
    static ostrel_base::String* sanitize(ostrel_base::String* name);
    // "base-n" for the first n in 1..9998 with no item at folder/base-n.extension; base itself
    // when all are taken. The extension may be given with or without its dot.
    static ostrel_base::String* makeUniqueNumberedPath(const char* folder, const char* base,
                                                       const char* extension);
    // <temporary folder>/<subfolder>/first_second_number_k.extension for the first free k;
    // the subfolder is created when missing. Null when there is no temporary folder. A slash in
    // first, second or extension becomes "_" so the name stays inside the subfolder.
    static ostrel_base::String* makeTempFileName(ostrel_base::MemoryManager* mm, const char* first,
                                                 const char* second, const char* subfolder,
                                                 const char* extension, int32_t number);
    static ostrel_base::String* makeTempMidiClipPath(ostrel_base::MemoryManager* mm,
                                                     const char* first, const char* second,
                                                     int32_t number);
    static ostrel_base::String* makeTempModulePresetPath(ostrel_base::MemoryManager* mm,
                                                         const char* first, const char* second,
                                                         int32_t number);
    // The temporary folder: this user's own (Paths::userTemporaryFolder), since the names made
    // in it are predictable. "" when there is none.
    static std::string getTempFolder();
    // <temporary folder>/Samples, created when missing; null without a temporary folder.
    static ostrel_base::String* getTempSamplesFolder();
    // <Music>/Ostrel/Brevane-Samples, each level created when missing; null when the platform
    // names no Music folder or the folder cannot be made.
    static ostrel_base::String* getSampleFolder();
    // Where crash reports are looked for: <Library>/Logs/DiagnosticReports and
    // <Library>/Logs/CrashReporter. Here the per-user data folder (XDG_DATA_HOME) stands for
    // the Library folder; null when the platform names none. Nothing is created.
    static ostrel_base::String* getDiagnosticReportsFolder();
    static ostrel_base::String* getCrashReporterFolder();

    // --- file operations ---
    // True when anything (file, folder or link) exists at the path; false for no path.
    static bool fileExists(const char* path);
    // 1 when a folder is there afterwards (made with its parents when nothing was there);
    // 0 when a file is in the way or the folder cannot be made.
    static int ensureFolder(const char* path);
    // Copy or move an item (a folder with its contents; links are copied as links, never
    // followed). An existing destination is replaced, but only once the new item stands
    // complete beside it: a copy goes to a hidden name in the destination's folder first and is
    // then renamed over, so a failed copy or move leaves the destination as it was. 1 on
    // success, 0 on failure; an item copied or moved onto itself is left as it is (success).
    static int copyFile(const char* from, const char* to);
    static int moveFile(const char* from, const char* to);
    // moveFile, then the module's media folder (".zmod" ending replaced by ".media") follows it
    // when one exists. The media stays put when the module file could not be moved.
    // 1 when everything that was there moved, 0 otherwise.
    static int moveModuleFileWithMedia(const char* from, const char* to);
    // Copies an existing file into the temporary folder under its own name (replacing a file of
    // that name there). 1 on success, 0 when there is nothing to copy or the copy failed.
    static int copyToTempFolder(const char* path);
    // Remove the item at the path; a folder goes with its contents. Links are removed, never
    // followed, so nothing outside the named item is deleted. The first two log failures.
    static int deleteFile(const char* path);
    // folder/name; the name must stay inside the folder (no absolute name, no ".." part), and
    // no link on the way down is followed.
    static int deleteFileInFolder(const char* folder, const char* name);
    static int deletePath(const char* path);
    // 0 (and no log) when nothing is there; otherwise deleteFile.
    static int deleteFileIfExists(const char* path);
    // Moves the item; fails rather than replace an existing destination.
    static int renameFile(const char* from, const char* to);
    // Stores the four-character creator and type codes with the item (as extended attributes
    // "user.ostrel.creator" and "user.ostrel.type", big-endian); true on success.
    static bool setCreatorAndType(const char* path, uint32_t creator, uint32_t type);
    static constexpr const char* kCreatorAttribute = "user.ostrel.creator";
    static constexpr const char* kTypeAttribute = "user.ostrel.type";
    // Unpacks a zip archive into the archive's own folder, replacing files of the same names;
    // each entry is unpacked under a temporary name and takes the old file's place only once
    // it is whole (its checksum held), so a damaged entry leaves the old file as it was.
    // Entries that would land outside that folder (absolute names, ".." parts) and link or
    // device entries are refused and logged; the others are still unpacked. An archive whose
    // entries share stored bytes (the way zip bombs multiply one entry) or whose declared
    // sizes exceed the free space is refused whole, before anything is written, and no unzip
    // writes more than the archive declares. -1 when the archive cannot be read, is refused,
    // or any entry was refused or failed.
    static int unzip(const char* path);

    // --- sizes and times ---
    static uint64_t getFileSize(const char* path);  // 0 when unreadable
    static int64_t getModTime(const char* path);    // whole seconds; 0 when unreadable
    // Sum over the items directly in the folder of size / 1048576 (single precision).
    static float getFolderSizeMB(const char* folder);
    static void logFileListing(const char* folder);
    static uint64_t getMinFreeDiskSpace() { return kMinFreeDiskSpace; }
    static constexpr uint64_t kMinFreeDiskSpace = 1073741824ull;

    // The modification date line of logFileListing, e.g.
    // "Saturday, December 12, 2026 at 7:49:27 PM UTC" (local time, English in every locale).
    static std::string formatFullDate(int64_t seconds);

private:
    static ostrel_base::String* makeString(const char* text);
    static void logLine(uint32_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static std::string errorText(int err, const char* path);
    static std::string joinPath(const std::string& folder, const std::string& name);
    static std::string stripTrailingSlashes(const char* path);
    static std::string parentOf(const std::string& path);
    static std::string lastComponent(const std::string& path);

    // Splits a relative name into its parts ("\" counts as a separator, empty and "." parts are
    // dropped); false for an absolute name, a ".." part or no parts at all.
    static bool splitRelative(const char* name, std::vector<std::string>& parts);
    // Opens the folder reached from rootFd through parts, never following a link; missing
    // levels are made when `create` is set. -1 with errno on failure.
    static int openFolderBeneath(int rootFd, const std::vector<std::string>& parts, bool create);
    // Removes name in the folder dirFd; folders with their contents, links themselves.
    static int removeAt(int dirFd, const char* name);
    static int removeItem(const char* path);
    static int copyItem(const std::string& from, const std::string& to);
    static int copyRegular(const std::string& from, const std::string& to, mode_t mode);
    static int moveItem(const char* from, const char* to);
    // A free hidden name in the folder of `path` for an item on its way there ("" when none).
    static std::string partNameBeside(const std::string& path);
    // Puts the item at `ready` in place of `to`, whatever kinds the two are; what was at `to`
    // goes only once the new item is there. 0, or -1 with both items where they were.
    static int replaceWith(const std::string& ready, const std::string& to);
    static bool sameItem(const char* a, const char* b);
    // True when path lies somewhere below the folder (links resolved).
    static bool holds(const char* folder, const char* path);
    // `budget` is what the archive may still write; each chunk written is taken from it.
    static bool unzipEntry(void* archive, int rootFd, const std::string& name, bool isFolder,
                           uint32_t mode, uint64_t* budget);
};

} // namespace ostrel_model
