#pragma once
// The set-up file of the master patchbay: a text object stream with the magic 'zps1', a
// FileHeader (200, the writer's version, 0, the build version) and the PatchbaySpec with
// everything it refers to.
//
// Writing goes to a hidden temporary file beside the file first and replaces the file only once
// the temporary file was written, synced and closed without an error, so a failed save never
// destroys the set-up that was there; a linked set-up stays linked and the file keeps its
// mode. Reading checks everything it is given (PatchbaySpec checks its maps, lists and entries
// as it reads them); a file that is not a set-up (wrong magic) or that the reader could not
// read cleanly yields no set-up and is renamed to "<path>.damaged" (numbered when an earlier
// one is there), where it stays for inspection while the caller writes a fresh set-up.
//
// Threads: the dispatcher (at start-up) and the interface (the set-up dialog); file I/O, so
// never the render thread.

#include "base/Object.h"
#include "model/files/SupportFile.h"

#include <cstdint>

namespace ostrel_base {
class FileHeader;
class TextFileObjectInputStream;
}

namespace ostrel_model {

class PatchbaySpec;

// The writers' version words in the file header.
inline constexpr uint32_t kPatchbaySetupFileVersion = 200;
inline constexpr uint32_t kPatchbaySetupDispatcherVersion = 2000;
inline constexpr uint32_t kPatchbaySetupDialogVersion = 40000;
// Suffix of a file set aside as damaged.
inline constexpr const char* kPatchbaySetupDamagedSuffix = SupportFile::kDamagedSuffix;

// What reading a stream found.
struct PatchbaySetupRead {
    // The last PatchbaySpec of the stream (autoreleased), or null.
    PatchbaySpec* spec = nullptr;
    // The last FileHeader, or null.
    ostrel_base::FileHeader* header = nullptr;
    // True when the magic was wrong, the reader reported an error or no spec was found.
    bool damaged = false;
};

// Reads a set-up from a stream positioned at its start (magic first).
PatchbaySetupRead readPatchbaySetup(ostrel_base::TextFileObjectInputStream* in);

// Reads the set-up file at `path` (see above); null when there is none, or when it is damaged
// (the file is then set aside). `header` receives the last file header (may be null).
PatchbaySpec* readMasterPatchbaySpec(ostrel_base::MemoryManager* mm, const char* path,
                                     ostrel_base::FileHeader** header = nullptr);
// The same on the set-up file's usual place (CadmoFileUtils::getMidiDeviceMapPath).
PatchbaySpec* readMasterPatchbaySpec(ostrel_base::MemoryManager* mm);

// Writes `spec` to `path` through a temporary file; `programVersion` is the writer's version
// word (2000 the dispatcher, 40000 the set-up dialog). True when the file was replaced.
bool writeMasterPatchbaySpec(ostrel_base::MemoryManager* mm, PatchbaySpec* spec, const char* path,
                             uint32_t programVersion);
// The same on the set-up file's usual place.
bool writeMasterPatchbaySpec(ostrel_base::MemoryManager* mm, PatchbaySpec* spec, uint32_t programVersion);

} // namespace ostrel_model
