/*
 * Replaces a file by writing the new content to a temporary file beside it and renaming that over
 * the target, so a failed write leaves the previous file in place. A file found damaged can be
 * renamed out of the way instead of being deleted.
 */
#include "model/session/SupportFile.h"

#include "base/Domain.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace ostrel_model {

using namespace ostrel_base;

bool SupportFile::write(MemoryManager* mm, const char* path, uint32_t magic, Object* header, Object* root,
                        const char* what)
{
    if (!path || !root)
        return false;
    const std::string temp = std::string(path) + kTempSuffix;
    TextFileObjectOutputStream* out = TextFileObjectOutputStream::create(mm, String::create(mm, temp.c_str()));
    if (!out)
        return false;
    out->writeVersion(magic);
    if (header)
        out->writeObject(header);
    out->writeObject(root);
    const uint32_t streamError = out->getError();
    const uint32_t status = out->close();
    // The order of the tests matters: rename runs only when both the stream error and the close
    // status are zero, so an incomplete temporary file does not reach the target path.
    if (status || streamError || rename(temp.c_str(), path) != 0) {
        logInCurrentDomain(kLogError, "%s, failed: %s status: %u error: %u\n", what, path, unsigned(status),
                           unsigned(streamError));
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void SupportFile::setAside(const char* path, const char* what)
{
    const std::string aside = std::string(path) + kDamagedSuffix;
    // On POSIX systems rename replaces an existing target, so an earlier file set aside under this
    // name is lost.
    if (rename(path, aside.c_str()) == 0)
        logInCurrentDomain(kLogWarning, "%s, damaged file moved to: %s\n", what, aside.c_str());
    else
        logInCurrentDomain(kLogError, "%s, cannot move damaged file: %s\n", what, strerror(errno));
}

} // namespace ostrel_model
