#include "model/framework/PatchbaySpecFile.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/Log.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "model/framework/PatchbaySpec.h"
#include "model/session/SupportFolders.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

void logAt(uint32_t level, const char* fmt, ...) OSTREL_PRINTF(2, 3);

void logAt(uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if (Domain* domain = Domain::getCurrentDomain())
        domain->logAtV(level, fmt, args);
    else
        logToStdout(level, fmt, args);
    va_end(args);
}

bool fileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

void setAside(const char* path)
{
    const std::string aside = std::string(path) + kPatchbaySetupDamagedSuffix;
    if (rename(path, aside.c_str()) == 0)
        logAt(kLogWarning, "Dispatcher.readMasterPatchbaySpec, damaged file moved to: %s", aside.c_str());
    else
        logAt(kLogError, "Dispatcher.readMasterPatchbaySpec, cannot move damaged file: %s", strerror(errno));
}

} // namespace

PatchbaySetupRead readPatchbaySetup(TextFileObjectInputStream* in)
{
    PatchbaySetupRead result;
    if (!in || in->readVersion() != CadmoFileUtils::getPatchbaySetupMagic()) {
        logAt(kLogError, "Dispatcher: illegal magic number for file!");
        result.damaged = true;
        return result;
    }
    // Every line, those no class claims included: the last spec and header win.
    for (;;) {
        const uint32_t before = in->getLineCount();
        Object* obj = in->readObject();
        if (!obj) {
            if (in->getLineCount() == before)
                break;
            continue;
        }
        if (obj->getTypeCode() == PatchbaySpec::kTypeCode)
            result.spec = static_cast<PatchbaySpec*>(obj);
        else if (obj->getTypeCode() == FileHeader::kTypeCode)
            result.header = static_cast<FileHeader*>(obj);
    }
    if (in->getError() || in->getStatus()) {
        logAt(kLogError, "Dispatcher.readMasterPatchbaySpec, read error: %u status: %u", unsigned(in->getError()),
              unsigned(in->getStatus()));
        result.damaged = true;
    } else if (!result.spec) {
        logAt(kLogError, "Dispatcher.readMasterPatchbaySpec, no patchbay spec in the file");
        result.damaged = true;
    }
    if (result.damaged)
        result.spec = nullptr;
    if (result.header)
        logAt(kLogPlain, "Dispatcher.readMasterPatchbaySpec, header: %u %u %u %f",
              unsigned(result.header->getFileVersion()), unsigned(result.header->getCadmoVersion()),
              unsigned(result.header->getReserved()), double(result.header->getBuildVersion()));
    return result;
}

PatchbaySpec* readMasterPatchbaySpec(MemoryManager* mm, const char* path, FileHeader** header)
{
    if (header)
        *header = nullptr;
    if (!path)
        return nullptr;
    logAt(kLogPlain, "Dispatcher.readMasterPatchbaySpec at: %s", path);
    if (!fileExists(path)) {
        logAt(kLogPlain, "Dispatcher.readMasterPatchbaySpec, file doesn't exist...");
        return nullptr;
    }
    TextFileObjectInputStream* in = TextFileObjectInputStream::create(mm, String::create(mm, path));
    if (!in || in->getStatus()) {
        logAt(kLogError, "Dispatcher.readMasterPatchbaySpec, cannot open: %s", path);
        return nullptr;
    }
    PatchbaySetupRead read = readPatchbaySetup(in);
    // The stream forgets what it read when it goes; the caller keeps the set-up past it.
    if (read.spec) {
        read.spec->retain();
        read.spec->autorelease();
    }
    if (header && read.header) {
        read.header->retain();
        read.header->autorelease();
        *header = read.header;
    }
    in->close();
    if (read.damaged)
        setAside(path);
    return read.spec;
}

PatchbaySpec* readMasterPatchbaySpec(MemoryManager* mm)
{
    String* path = CadmoFileUtils::getMidiDeviceMapPath(mm);
    return path ? readMasterPatchbaySpec(mm, path->getChars()) : nullptr;
}

bool writeMasterPatchbaySpec(MemoryManager* mm, PatchbaySpec* spec, const char* path, uint32_t programVersion)
{
    if (!spec || !path)
        return false;
    CadmoFileUtils::makeAppSupportFolders();
    const std::string temp = std::string(path) + kPatchbaySetupTempSuffix;
    TextFileObjectOutputStream* out = TextFileObjectOutputStream::create(mm, String::create(mm, temp.c_str()));
    if (!out)
        return false;
    out->writeVersion(CadmoFileUtils::getPatchbaySetupMagic());
    out->writeObject(FileHeader::create(mm, kPatchbaySetupFileVersion, programVersion, 0, FileHeader::kBuildVersion));
    out->writeObject(spec);
    const uint32_t streamError = out->getError();
    const uint32_t status = out->close();
    if (status || streamError || rename(temp.c_str(), path) != 0) {
        logAt(kLogError, "Dispatcher.writeMasterPatchbaySpec, failed: %s status: %u error: %u", path,
              unsigned(status), unsigned(streamError));
        unlink(temp.c_str());
        return false;
    }
    logAt(kLogPlain, "Dispatcher.writeMasterPatchbaySpec: %s", path);
    return true;
}

bool writeMasterPatchbaySpec(MemoryManager* mm, PatchbaySpec* spec, uint32_t programVersion)
{
    String* path = CadmoFileUtils::getMidiDeviceMapPath(mm);
    return path && writeMasterPatchbaySpec(mm, spec, path->getChars(), programVersion);
}

} // namespace ostrel_model
