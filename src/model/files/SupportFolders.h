#pragma once
// The fixed places of the application on disk: the folder tree under the user's Music folder
// (libraries, projects, controller set-ups, support files, the untitled auto-save folder), the
// application-support folders, the log files, and the paths and magics of the single-object
// settings files (the readers of module and MIDI files are in session/FileReaders.h). Each call
// takes the memory manager of the calling domain for the objects it returns and keeps no
// state.
//
// Threads: the dispatcher and the interface; these touch the disk, so never the render
// thread.

#include "base/Object.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model::CadmoFileUtils {

// Below the user's Music folder.
inline constexpr const char* kProjectsFolder = "/Ostrel/Projects";
inline constexpr const char* kFactoryStacksFolder = "/Ostrel/Stacks";
inline constexpr const char* kFactoryModulesFolder = "/Ostrel/Modules";
inline constexpr const char* kLibraryFolder = "/Ostrel/Application Support/Cadmora";
inline constexpr const char* kUserStacksFolder = "/Ostrel/Application Support/Cadmora/Stacks";
inline constexpr const char* kUserModulesFolder = "/Ostrel/Application Support/Cadmora/Modules";
inline constexpr const char* kDemoProjectsFolder = "/Ostrel/Application Support/Cadmora/DemoProjects";
inline constexpr const char* kUserAudioSamplesFolder = "/Ostrel/Application Support/Cadmora/AudioSamples";
inline constexpr const char* kAudioFolder = "/Ostrel/Audio";
inline constexpr const char* kMidiFolder = "/Ostrel/MIDI";
inline constexpr const char* kFavoritesFolder = "/Ostrel/Favorites";
inline constexpr const char* kControllerSetupsFolder = "/Ostrel/Controller Setups";
inline constexpr const char* kSupportFilesFolder = "/Ostrel/Support Files";
inline constexpr const char* kAutoSaveFolder = "/Ostrel/Support Files/Auto Save";
inline constexpr const char* kSpeechSamplesFolder = "/Ostrel/Speech Samples";

inline constexpr const char* kMidiDeviceMapName = "MidiDeviceMap.zmo";
inline constexpr const char* kAuInfoCacheName = "AuInfoCache.zmo";

// Log files, in the logs folder of the application-support folder.
inline constexpr const char* kLogFileName = "CadmoraLog.txt";
inline constexpr const char* kRwdLogFileName = "CadmoraRWDLog.txt";
inline constexpr const char* kPluginLogFileName = "CadmoraPluginLog.txt";
inline constexpr const char* kUiLogFileName = "CadmoraUILog.txt";

// The user's Music folder followed by `relativePath` (when given), created with its parents
// when nothing is there ("CadmoFileUtils, create path: %s"). Null when the platform names no
// Music folder. A folder that cannot be made is not reported: the later file operation fails.
ostrel_base::String* getMusicFolderPath(ostrel_base::MemoryManager* mm, const char* relativePath);

// The folders of the tree, each getMusicFolderPath of its constant above.
ostrel_base::String* getProjectsFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getFactoryStacksFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getFactoryModulesFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getUserStacksFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getUserModulesFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getDemoProjectsFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getUserAudioSamplesFolder(ostrel_base::MemoryManager* mm);
// <Music>/Ostrel/Application Support/Cadmora/<name>, a folder of the factory library.
ostrel_base::String* getLibraryFolder(ostrel_base::MemoryManager* mm, const char* name);
ostrel_base::String* getAudioFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getMidiFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getFavoritesFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getControllerSetupsFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getSupportFilesFolder(ostrel_base::MemoryManager* mm);
ostrel_base::String* getSpeechSamplesFolder(ostrel_base::MemoryManager* mm);

// "%s/%s" of the Music-folder path of `folder` (created when missing) and `fileName`.
ostrel_base::String* getSupportFilePath(ostrel_base::MemoryManager* mm, const char* folder, const char* fileName);
// The set-up file of the master patchbay: MidiDeviceMap.zmo in the Support Files folder.
ostrel_base::String* getMidiDeviceMapPath(ostrel_base::MemoryManager* mm);
// The AudioUnit info cache: AuInfoCache.zmo in the Support Files folder.
ostrel_base::String* getAuInfoCachePath(ostrel_base::MemoryManager* mm);
// Where a session without a path is auto-saved: "Untitled-<time>-AutoSave.zmp" in the Auto
// Save folder (created when missing), the local time written "%d%b%y-%H%M%S" with English
// month names whatever the locale (13Dec26-021022).
ostrel_base::String* getUntitledAutoSavePath(ostrel_base::MemoryManager* mm);
// <Stacks>/<stack>.zstk, or <Stacks>/<category>/<stack>.zstk (the category folder made when
// missing) when a category is given. The names are typed by the user: a slash in either, or a
// category of "." or "..", becomes "_", so the file stays in its folder.
ostrel_base::String* getStackExportPath(ostrel_base::MemoryManager* mm, const char* stackName,
                                        const char* categoryName);

// Creates Ostrel and Ostrel/Cadmora in the application-support folder when missing.
void makeAppSupportFolders();

// The full path of a log file, with its terminating zero, into `buffer` of `size` bytes. The
// buffer is left as it was (false) when the platform names no logs folder or the path does
// not fit. Nothing is created.
bool getLogFilePath(char* buffer, size_t size);
bool getRwdLogFilePath(char* buffer, size_t size);
bool getPluginLogFilePath(char* buffer, size_t size);
bool getUiLogFilePath(char* buffer, size_t size);

// The magics of the settings files.
constexpr uint32_t getPatchbaySetupMagic() { return ostrel_base::fourCC("zps1"); }
constexpr uint32_t getAuInfoCacheMagic() { return ostrel_base::fourCC("aui1"); }
constexpr uint32_t getCtlrSetupMagic() { return ostrel_base::fourCC("fcs1"); }

// File kinds by extension, compared in upper case: ZMP, ZSTK, ZMOD and MEDIA.
bool isProjectFile(const char* path);
bool isStackFile(const char* path);
bool isModuleFile(const char* path);
bool isMediaFolder(const char* path);
// Moves a module file and the media folder beside it (FileUtils::moveModuleFileWithMedia).
int moveModuleFile(const char* from, const char* to);


} // namespace ostrel_model::CadmoFileUtils
