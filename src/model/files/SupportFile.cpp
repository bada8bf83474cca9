#include "model/files/SupportFile.h"

#include "base/Domain.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"

#include "plat/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

using namespace ostrel_base;

bool SupportFile::write(MemoryManager* mm, const char* path, uint32_t magic, Object* header, Object* root,
                        const char* what, std::string* why)
{
    if (!path || !root) {
        if (why)
            *why = "nothing to write";
        return false;
    }
    // Through a link to the file it leads to, keeping that file's mode.
    ostrel_plat::AtomicFile file;
    if (int err = file.begin(path)) {
        logInCurrentDomain(kLogError, "%s, failed: %s (%s)\n", what, path, strerror(err));
        if (why)
            *why = strerror(err);
        return false;
    }
    file.closeFd();
    TextFileObjectOutputStream* out =
        TextFileObjectOutputStream::create(mm, String::create(mm, file.temporary().c_str()));
    if (!out) {
        if (why)
            *why = "the file could not be opened";
        return false;
    }
    out->writeVersion(magic);
    if (header)
        out->writeObject(header);
    out->writeObject(root);
    const uint32_t streamError = out->getError();
    const uint32_t status = out->close();
    const int committed = status || streamError ? 0 : file.commit();
    if (status || streamError || committed) {
        logInCurrentDomain(kLogError, "%s, failed: %s status: %u error: %u\n", what, path, unsigned(status),
                           unsigned(streamError ? streamError : uint32_t(committed)));
        if (why)
            *why = committed > 0 ? strerror(committed) : "the file could not be written completely";
        return false;
    }
    return true;
}

std::string SupportFile::setAside(const char* path, const char* what)
{
    // A link stays where it is: the damaged file it leads to is what goes aside, so the next
    // write makes a new file there and the link leads to it again.
    const std::string damaged = ostrel_plat::AtomicFile::resolveLinks(path);
    const std::string base = damaged + kDamagedSuffix;
    int err = 0;
    for (int n = 1; n < 1000; ++n) {
        // Never over a copy kept from an earlier damage.
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        int rc = renameat2(AT_FDCWD, damaged.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: look first.
            struct stat st{};
            if (lstat(aside.c_str(), &st) == 0)
                continue;
            rc = rename(damaged.c_str(), aside.c_str());
        }
        if (rc == 0) {
            logInCurrentDomain(kLogWarning, "%s, damaged file moved to: %s\n", what, aside.c_str());
            return aside;
        }
        if ((err = errno) != EEXIST)
            break;
    }
    logInCurrentDomain(kLogError, "%s, cannot move damaged file: %s\n", what, strerror(err));
    return std::string();
}

} // namespace ostrel_model
