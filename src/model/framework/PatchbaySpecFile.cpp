/*
 * Loads and saves the patchbay set-up at a given path or at the usual one. A load runs from the
 * existence test through the text stream to `readPatchbaySetup`, which judges the content; the
 * path overload then extends the lifetime of the results, closes the stream and has a damaged file
 * set aside. A save pairs the spec with a new header and leaves the file work to
 * `SupportFile::write`. Both usual-place overloads only look up the path and forward to the path
 * overloads.
 */
#include "model/framework/PatchbaySpecFile.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/Log.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "model/framework/PatchbaySpec.h"
#include "model/files/SupportFile.h"
#include "model/files/SupportFolders.h"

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

// Any failure of `stat` counts as absence, so a link whose target is gone or a folder that may not
// be searched also reads as no file.
bool fileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

} // namespace

PatchbaySetupRead readPatchbaySetup(TextFileObjectInputStream* in)
{
    PatchbaySetupRead result;
    // The magic precedes the objects, so it is read first; on a mismatch no object is read and
    // both result pointers stay null.
    if (!in || in->readVersion() != CadmoFileUtils::getPatchbaySetupMagic()) {
        logInCurrentDomain(kLogError, "Dispatcher: illegal magic number for file!");
        result.damaged = true;
        return result;
    }
    // Every line, those no class claims included: the last spec and header win.
    in->forEachObject([&](Object* obj) {
        if (obj->getTypeCode() == PatchbaySpec::kTypeCode)
            result.spec = static_cast<PatchbaySpec*>(obj);
        else if (obj->getTypeCode() == FileHeader::kTypeCode)
            result.header = static_cast<FileHeader*>(obj);
    });
    // Tested only after the walk, because an error can arise at any object. A spec met before the
    // error is dropped below, so a partly read set-up never reaches the caller.
    if (in->getError() || in->getStatus()) {
        logInCurrentDomain(kLogError, "Dispatcher.readMasterPatchbaySpec, read error: %u status: %u", unsigned(in->getError()),
              unsigned(in->getStatus()));
        result.damaged = true;
    } else if (!result.spec) {
        logInCurrentDomain(kLogError, "Dispatcher.readMasterPatchbaySpec, no patchbay spec in the file");
        result.damaged = true;
    }
    if (result.damaged)
        result.spec = nullptr;
    // The header outlives the damage test: a file with a good header but no spec still returns
    // that header beside a null spec.
    if (result.header)
        logInCurrentDomain(kLogPlain, "Dispatcher.readMasterPatchbaySpec, header: %u %u %u %f",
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
    logInCurrentDomain(kLogPlain, "Dispatcher.readMasterPatchbaySpec at: %s", path);
    if (!fileExists(path)) {
        logInCurrentDomain(kLogPlain, "Dispatcher.readMasterPatchbaySpec, file doesn't exist...");
        return nullptr;
    }
    TextFileObjectInputStream* in = TextFileObjectInputStream::create(mm, String::create(mm, path));
    // A file that exists but cannot be opened gives null and stays where it is; only content
    // judged damaged is set aside.
    if (!in || in->getStatus()) {
        logInCurrentDomain(kLogError, "Dispatcher.readMasterPatchbaySpec, cannot open: %s", path);
        return nullptr;
    }
    PatchbaySetupRead read = readPatchbaySetup(in);
    // The stream forgets what it read when it goes; the caller keeps the set-up past it.
    if (read.spec) {
        // The pair leaves the caller an autoreleased reference, not an owned one: whoever keeps
        // the spec longer must retain it.
        read.spec->retain();
        read.spec->autorelease();
    }
    if (header && read.header) {
        read.header->retain();
        read.header->autorelease();
        *header = read.header;
    }
    // Closed before the file may be renamed below.
    in->close();
    if (read.damaged)
        SupportFile::setAside(path, "Dispatcher.readMasterPatchbaySpec");
    return read.spec;
}

PatchbaySpec* readMasterPatchbaySpec(MemoryManager* mm)
{
    String* path = CadmoFileUtils::getMidiDeviceMapPath(mm);
    return path ? readMasterPatchbaySpec(mm, path->getChars()) : nullptr;
}

bool writeMasterPatchbaySpec(MemoryManager* mm, PatchbaySpec* spec, const char* path, uint32_t programVersion)
{
    // A null spec or path fails before any folder is made or file touched.
    if (!spec || !path)
        return false;
    CadmoFileUtils::makeAppSupportFolders();
    FileHeader* header = FileHeader::create(mm, kPatchbaySetupFileVersion, programVersion, 0, FileHeader::kBuildVersion);
    if (!SupportFile::write(mm, path, CadmoFileUtils::getPatchbaySetupMagic(), header, spec,
                            "Dispatcher.writeMasterPatchbaySpec"))
        return false;
    logInCurrentDomain(kLogPlain, "Dispatcher.writeMasterPatchbaySpec: %s", path);
    return true;
}

bool writeMasterPatchbaySpec(MemoryManager* mm, PatchbaySpec* spec, uint32_t programVersion)
{
    String* path = CadmoFileUtils::getMidiDeviceMapPath(mm);
    return path && writeMasterPatchbaySpec(mm, spec, path->getChars(), programVersion);
}

} // namespace ostrel_model
