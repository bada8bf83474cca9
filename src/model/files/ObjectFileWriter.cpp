#include "model/files/ObjectFileWriter.h"

#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"

#include <cerrno>

namespace ostrel_model {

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
    // The AtomicFile removes the temporary file unless it was committed.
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
    // Hidden and beside the file it replaces, so the final rename stays within one file system
    // and no folder listing (the library, the auto-save trim) takes the half-written file for a
    // file.
    if (int err = file.begin(targetPath))
        return fail(err);
    // The stream writes by name.
    file.closeFd();
    out = ostrel_base::TextFileObjectOutputStream::create(mm, ostrel_base::String::create(mm, temporary().c_str()));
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
    // Answered but not kept as the writer's failure: the codes are best effort.
    if (!FileUtils::setCreatorAndType(temporary().c_str(), CadmoFile::kCreatorCode, CadmoFile::kFileTypeCode))
        return ENOTSUP;
    return 0;
}

int ObjectFileWriter::commit()
{
    if (failure)
        return failure;
    if (out && out->isOpen() && finish() != 0)
        return failure;
    if (int err = file.commit())
        return fail(err);
    return 0;
}

} // namespace ostrel_model
