// AtomicFile: the one way this program replaces a file it rewrites (projects, exports, archives,
// the patchbay set-up, the plug-in cache). The new content goes to a hidden temporary file in
// the folder of the file it will replace, is synced, and only then renamed over it, so the file
// is always either the old one or the whole new one.
//
// - A symbolic link stays a link: the file it leads to is replaced, from a temporary file in
//   that file's own folder (a rename cannot cross file systems, and the link's folder may lie
//   on another one).
// - A replaced file keeps its permission bits; a new file gets those the umask leaves of
//   `newFileMode`.
// - Temporary names are ".<name>.saving-<pid>-<random>". A writer killed before its rename
//   leaves one behind; removeStale() takes away those of processes no longer running, and
//   never any other file.
//
// Threads: any thread but the render thread (file I/O). One writer is used by one thread.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace ostrel_plat {

class AtomicFile {
public:
    static constexpr const char* kTempInfix = ".saving-";

    AtomicFile() = default;
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file for `path`, open for writing. 0, or the system's error number.
    int begin(const std::string& path, mode_t newFileMode = 0666);
    // The open descriptor of the temporary file (-1 before begin, after close or commit). A
    // caller that writes by name instead may close it first (closeFd).
    int fd() const { return fd_; }
    void closeFd();
    // Writes all of `size` bytes at the current position; false on a failed write.
    bool writeAll(const void* data, size_t size);
    // Syncs the temporary file, gives it its final mode and renames it over the target, then
    // syncs the folder. 0, or the system's error number (the target is then as it was).
    int commit();
    // Drops the temporary file (also done by the destructor).
    void abandon();

    // The file the path finally names once every link is followed (the path itself when it is
    // no link, or a chain too long to follow).
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temp_; }
    bool committed() const { return committed_; }

    // The path with every symbolic link of its last component followed (at most 40, as the
    // system itself does); a dangling link gives the path it points to.
    static std::string resolveLinks(const std::string& path);
    // A fresh temporary name of ours for a file named `fileName` (a name, not a path), for a
    // writer that must create the file itself (relative to a folder descriptor).
    static std::string temporaryName(const std::string& fileName);
    // The name of the file a temporary name of ours stands for ("" for any other name):
    // ".Song.zmp.saving-123-Ab9xQz" gives "Song.zmp".
    static std::string targetNameOf(const std::string& fileName);
    // Removes the temporary files of ours in `folder` that belong to no running process and whose
    // target name `wanted` accepts. Answers how many went.
    static int removeStale(const std::string& folder, const std::function<bool(const std::string&)>& wanted);

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    mode_t finalMode_ = 0;
    bool committed_ = false;
};

}  // namespace ostrel_plat
