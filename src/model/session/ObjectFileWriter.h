#pragma once
// Writes one object-stream file so that the file at the target path is either the old one or
// the complete new one, never a mix: the stream goes to a hidden temporary file in the same
// folder, which is flushed, synced and closed, given the creator and type codes, and only
// then renamed over the target. Whatever fails on the way leaves the target as it was and
// removes the temporary file. Used by the project save, the stack export and the module
// export.
//
// Use: open() and write through stream(); finish(); optionally setCodes(); commit(). Each
// step answers 0 or the system's error number, and a failed step makes every later one fail.
//
// Threads: one thread, that of the domain whose memory manager is given (the dispatcher or
// an offline handler); file I/O, never on the render thread.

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
    // the later steps: the caller decides whether it matters.
    int setCodes();
    // Renames the temporary file over the target and syncs the folder.
    int commit();

    const std::string& target() const { return targetPath; }
    const std::string& temporary() const { return tempPath; }
    // The first error met (0 for none).
    int error() const { return failure; }

private:
    int fail(int err);

    ostrel_base::MemoryManager* mm;
    std::string targetPath;
    std::string tempPath;
    ostrel_base::TextFileObjectOutputStream* out = nullptr; // retained
    int failure = 0;
    bool committed = false;
};

} // namespace ostrel_model
