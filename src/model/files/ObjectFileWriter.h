#pragma once
// Writes one object-stream file so that the file at the target path is either the old one or
// the complete new one, never a mix: the stream goes to a hidden temporary file beside the file
// it replaces (ostrel_plat::AtomicFile: a link stays a link and the file it leads to is
// replaced; a replaced file keeps its mode), which is flushed, synced and closed, given the
// creator and type codes, and only then renamed over the target. Whatever fails on the way
// leaves the target as it was and removes the temporary file. Used by the project save, the
// stack export and the module export.
//
// Use: open() and write through stream(); finish(); optionally setCodes(); commit(). Each
// step answers 0 or the system's error number, and a failed step makes every later one fail.
// A caller may read the finished temporary file before it commits, or instead of committing
// (an auto-save is zipped from it and then dropped, so it never stands as a plain file).
//
// Threads: one thread, that of the domain whose memory manager is given (the dispatcher or
// an offline handler); file I/O, never on the render thread.

#include "plat/AtomicFile.h"

#include <cstdint>
#include <string>

namespace ostrel_base {
class MemoryManager;
class TextFileObjectOutputStream;
} // namespace ostrel_base

namespace ostrel_model {

class ObjectFileWriter {
public:
    ObjectFileWriter(ostrel_base::MemoryManager* mm, const char* targetPath);
    // Removes the temporary file unless it was committed.
    ~ObjectFileWriter();
    ObjectFileWriter(const ObjectFileWriter&) = delete;
    ObjectFileWriter& operator=(const ObjectFileWriter&) = delete;

    // Makes the temporary file and opens a text stream on it.
    int open();
    // The open stream (null before open or after a failed one); owned by this writer.
    ostrel_base::TextFileObjectOutputStream* stream() const { return out; }
    // Flushes, syncs and closes the stream; a failed write met on the way is answered here.
    int finish();
    // The creator 'Ostl' and type 'Cdm2' on the temporary file. A failure here does not stop
    // the later steps: the codes are best effort (file systems without extended attributes
    // cannot keep them), and the caller only logs it.
    int setCodes();
    // Renames the temporary file over the target and syncs the folder.
    int commit();

    // The path as given, the file it finally names (links followed) and the temporary file.
    const std::string& path() const { return targetPath; }
    const std::string& target() const { return file.target(); }
    const std::string& temporary() const { return file.temporary(); }
    // The first error met (0 for none).
    int error() const { return failure; }

private:
    int fail(int err);

    ostrel_base::MemoryManager* mm;
    std::string targetPath;
    ostrel_plat::AtomicFile file;
    ostrel_base::TextFileObjectOutputStream* out = nullptr; // retained
    int failure = 0;
};

} // namespace ostrel_model
