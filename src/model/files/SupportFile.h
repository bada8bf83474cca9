#pragma once
// Writing and setting aside the small support files (the master patchbay set-up, the plug-in
// info cache): a file is replaced only by one written whole (ostrel_plat::AtomicFile: a link
// stays a link, a file keeps its mode), and a file that could not be read is kept for
// inspection instead of being overwritten.
//
// Threads: any domain's thread but the render thread (file I/O); log lines go through the
// domain bound to the calling thread.

#include <cstdint>
#include <string>

namespace ostrel_base {
class MemoryManager;
class Object;
} // namespace ostrel_base

namespace ostrel_model {

class SupportFile {
public:
    // Suffix of a file set aside as damaged.
    static constexpr const char* kDamagedSuffix = ".damaged";

    // A text object stream of the version word `magic`, then `header` and `root`, written to a
    // temporary file and renamed over `path` only when it was written, synced and closed
    // without an error; otherwise the temporary file goes, the old file stays, and an error
    // line names `what` (and `why`, when given, gets the cause for the user). True when the
    // file was replaced.
    static bool write(ostrel_base::MemoryManager* mm, const char* path, uint32_t magic, ostrel_base::Object* header,
                      ostrel_base::Object* root, const char* what, std::string* why = nullptr);
    // Renames the file `path` leads to (a link is followed and stays) to "<file>.damaged", or
    // "<file>.damaged-2" and on when an earlier damaged copy holds that name, with a warning line
    // naming `what`; or says why it could not. Answers the new name ("" when it stayed).
    static std::string setAside(const char* path, const char* what);
};

} // namespace ostrel_model
