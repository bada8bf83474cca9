#pragma once
// The fixed places of the settings files: the Music-folder tree the application keeps its
// support files in, the application-support folders, and the set-up file of the master
// patchbay with its magic. Each call takes the memory manager of the calling domain for the
// String it returns and keeps no state.
//
// Threads: the dispatcher and the interface; these touch the disk, so never the render
// thread.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model::CadmoFileUtils {

// Below the user's Music folder.
inline constexpr const char* kSupportFilesFolder = "/Ostrel/Support Files";
inline constexpr const char* kMidiDeviceMapName = "MidiDeviceMap.zmo";

// The user's Music folder followed by `relativePath` (when given), created with its parents
// when nothing is there ("CadmoFileUtils, create path: %s"). Null when the platform names no
// Music folder.
ostrel_base::String* getMusicFolderPath(ostrel_base::MemoryManager* mm, const char* relativePath);
// "%s/%s" of the Music-folder path of `folder` (created when missing) and `fileName`.
ostrel_base::String* getSupportFilePath(ostrel_base::MemoryManager* mm, const char* folder, const char* fileName);
// The set-up file of the master patchbay: MidiDeviceMap.zmo in the Support Files folder.
ostrel_base::String* getMidiDeviceMapPath(ostrel_base::MemoryManager* mm);
// Creates Ostrel and Ostrel/Cadmora in the application-support folder when missing.
void makeAppSupportFolders();
// The magic of the patchbay set-up file, 'zps1'.
constexpr uint32_t getPatchbaySetupMagic() { return ostrel_base::fourCC("zps1"); }

} // namespace ostrel_model::CadmoFileUtils
