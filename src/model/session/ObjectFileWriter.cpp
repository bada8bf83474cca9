#include "model/session/ObjectFileWriter.h"

#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "model/session/CadmoFile.h"
#include "model/session/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

namespace paths = cadmo_file_paths;

ObjectFileWriter::ObjectFileWriter(ostrel_base::MemoryManager* mm, const char* path)
    : mm(mm), targetPath(path ? path : "")
{
}

ObjectFileWriter::~ObjectFileWriter()
{
    if (out) {
        out->close();
        out->release();
    }
    if (!committed && !tempPath.empty())
        unlink(tempPath.c_str());
}

int ObjectFileWriter::fail(int err)
{
    if (!failure)
        failure = err ? err : EIO;
    return failure;
}

int ObjectFileWriter::open()
{
    if (failure)
        return failure;
    if (targetPath.empty())
        return fail(ENOENT);
    // Hidden and beside the target, so the final rename stays within one file system and no
    // folder listing (the library, the auto-save trim) takes the half-written file for a file.
    std::string pattern =
        paths::parentOf(targetPath) + "/." + paths::lastComponent(targetPath) + ".saving-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return fail(errno);
    // mkstemp makes the file private; a saved file is as readable as any the user saves.
    fchmod(fd, 0644);
    ::close(fd);
    tempPath = pattern;
    out = ostrel_base::TextFileObjectOutputStream::create(mm, ostrel_base::String::create(mm, tempPath.c_str()));
    if (!out)
        return fail(ENOMEM);
    out->retain();
    if (out->getStatus() != 0)
        return fail(int(out->getStatus()));
    return 0;
}

int ObjectFileWriter::finish()
{
    if (failure)
        return failure;
    if (!out)
        return fail(EBADF);
    if (uint32_t status = out->flush())
        return fail(int(status));
    if (uint32_t status = out->close())
        return fail(int(status));
    return 0;
}

int ObjectFileWriter::setCodes()
{
    if (failure)
        return failure;
    // Answered but not kept as the writer's failure: whether missing codes stop the save is
    // the caller's choice.
    if (!FileUtils::setCreatorAndType(tempPath.c_str(), CadmoFile::kCreatorCode, CadmoFile::kFileTypeCode))
        return ENOTSUP;
    return 0;
}

int ObjectFileWriter::commit()
{
    if (failure)
        return failure;
    if (out && out->isOpen() && finish() != 0)
        return failure;
    if (rename(tempPath.c_str(), targetPath.c_str()) != 0)
        return fail(errno);
    committed = true;
    // The rename itself is made durable too, so a crash right after the save cannot bring the
    // old file back.
    int dir = ::open(paths::parentOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace ostrel_model
