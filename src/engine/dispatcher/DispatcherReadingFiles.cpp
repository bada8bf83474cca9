// Reading project, stack and module files. Each file is read into a fresh scope of the
// dispatcher's directory, pushed for the read and popped by the same function. A read that
// fails (cannot be opened, foreign magic, cut short, damaged, or without the object it should
// hold) takes everything it registered out of the directory again and names the file in a user
// error, so the open project and every map stay as they were.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"

#include "base/FileHeader.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "event/FileMessage.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleWrapper.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ostrel_model {

using ostrel_base::FileHeader;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_base::TextFileObjectInputStream;
using ostrel_event::FileMessage;

namespace {


// What one pass over a file gave: the scope it was read into, the header, the last object of
// the type asked for, and whether the stream itself was sound.
struct FileRead {
    int32_t scope = -1;
    FileHeader* header = nullptr;
    Object* kept = nullptr;
    bool opened = false;
    bool damaged = false;
    bool refused = false; // the header's file version is too new
    // Values, references and records the readers left out and went on without.
    uint32_t dropped = 0;
};

// Reads `path` into a fresh scope, keeping the last object of type `wanted`; `onKept` runs for
// each such object. With `checkVersion`, a header of a file version too new ends the read.
template <class OnKept>
FileRead readInFreshScope(Dispatcher* d, String* path, uint32_t wanted, bool checkVersion, OnKept onKept)
{
    FileRead r;
    r.scope = d->allocateScope();
    if (r.scope < 0) {
        d->logError("Dispatcher, no scope left to read %s into\n", textOf(path));
        return r;
    }
    auto* in = TextFileObjectInputStream::create(d->getMemoryManager(), path);
    if (!in)
        return r;
    reading::ScopeGuard guard(d, r.scope);
    in->setEntityScope(uint32_t(r.scope));
    if (in->getStatus() != 0 || in->readVersion() != CadmoDomain::kTextStreamMagic) {
        d->logError("Dispatcher: illegal magic number for file!\n");
        in->close();
        return r;
    }
    r.opened = true;
    for (;;) {
        const uint32_t before = in->getLineCount();
        Object* obj = in->readObject();
        if (!obj) {
            // A line no class claims is passed over (and counted as left out); only the end
            // of the input ends the read.
            if (in->getLineCount() == before)
                break;
            in->noteDropped();
            continue;
        }
        if (auto* header = obj->getTypeCode() == FileHeader::kTypeCode ? dynamic_cast<FileHeader*>(obj) : nullptr) {
            d->log("Disp. got file header, version: %d buildVersion: %f\n", int(header->getFileVersion()),
                   double(header->getBuildVersion()));
            r.header = header;
            if (checkVersion && header->getFileVersion() >= Dispatcher::kMaxReadFileVersion) {
                r.refused = true;
                break;
            }
        } else if (obj->getTypeCode() == wanted) {
            r.kept = obj;
            onKept(obj);
        }
    }
    r.damaged = in->getError() != 0;
    r.dropped = in->getDroppedCount();
    if (r.dropped > 0)
        d->logWarning("Dispatcher, %s read with %u items left out\n", textOf(path), unsigned(r.dropped));
    // The objects read outlive the stream: each keeps the reference its creation gave it.
    if (r.kept) {
        r.kept->retain();
        r.kept->autorelease();
    }
    in->close();
    return r;
}

// The read failed: nothing it made stays reachable by id, and the user learns which file.
void failRead(Dispatcher* d, const FileRead& r, String* path, const char* what)
{
    const uint32_t removed = reading::releaseScope(d, r.scope);
    d->log("Dispatcher, %s %s not read, %u entities released\n", what, textOf(path), unsigned(removed));
    if (r.refused) {
        d->userError("This project was made with a later version of Cadmora and cannot be opened!\n");
        return;
    }
    // A file that is not there, or that may not be read, is told as such: "damaged" would send
    // the user looking for a fault in a file that was never reached.
    const char* full = textOf(path);
    const char* slash = std::strrchr(full, '/');
    const char* name = slash ? slash + 1 : full;
    if (!r.opened && !FileUtils::fileExists(full)) {
        d->userError("The %s \"%s\" was not found: there is no file at %s.\n", what, name, full);
        return;
    }
    if (!r.opened && ::access(full, R_OK) != 0) {
        d->userError("The %s \"%s\" cannot be opened: the file at %s may not be read (%s).\n", what, name, full,
                     std::strerror(errno));
        return;
    }
    d->userError("The %s \"%s\" cannot be read: it is cut short, damaged or not a Cadmora file.\n", what, full);
}

bool usable(const FileRead& r) { return r.opened && !r.damaged && !r.refused && r.kept; }

// 1018 from the dispatcher to `target`, carrying the project-file object and the path, handed
// straight to its handler.
void deliverFileWasLoaded(Dispatcher* d, ostrel_base::Entity* target, String* path)
{
    auto* msg = FileMessage::create(d->getMemoryManager(), FileMessage::kFileWasLoaded, CadmoDomain::kHubEid,
                                    target->getEntityId());
    if (!msg)
        return;
    msg->setFile(CadmoFile::create(d->getMemoryManager(), path));
    msg->setPathName(path);
    target->handleEvent(msg, nullptr, nullptr);
}

} // namespace

Session* Dispatcher::readSession(String* path, float* buildVersion, uint32_t* dropped)
{
    if (buildVersion)
        *buildVersion = 0.0f;
    if (dropped)
        *dropped = 0;
    int sessions = 0;
    FileRead r = readInFreshScope(this, path, Session::kTypeCode, true, [&](Object*) { ++sessions; });
    if (r.header && buildVersion)
        *buildVersion = r.header->getBuildVersion();
    if (r.header)
        log("Disp.readSession, fileHeader: %p fileVersion: %d buildVersion: %f\n", static_cast<void*>(r.header),
            int(r.header->getFileVersion()), double(r.header->getBuildVersion()));
    else
        log("Disp.readSession, fileHeader: none, no version test made\n");
    auto* session = dynamic_cast<Session*>(r.kept);
    if (!usable(r) || !session) {
        failRead(this, r, path, "project");
        return nullptr;
    }
    if (sessions > 1)
        log("Disp.readSession, %d sessions in the stream, the last one is kept\n", sessions);
    if (dropped)
        *dropped = r.dropped;
    setScopeOwner(r.scope, session);
    session->setPathName(path);
    // Each group finishes its load (module presets placed, preset counts evened) before the
    // session hears the file was loaded.
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        if (Group* g = session->getGroupAt(i))
            g->fileWasLoaded(MM());
    deliverFileWasLoaded(this, session, path);
    return session;
}

Group* Dispatcher::readGroup(String* path)
{
    FileRead r = readInFreshScope(this, path, Group::kTypeCode, false, [&](Object* obj) {
        log("Disp.readGroup, got group: %p\n", static_cast<void*>(obj));
    });
    auto* group = dynamic_cast<Group*>(r.kept);
    log("Disp.readGroup, group: %p buildVersion: %f\n", static_cast<void*>(group),
        r.header ? double(r.header->getBuildVersion()) : 0.0);
    if (!usable(r) || !group) {
        failRead(this, r, path, "stack file");
        return nullptr;
    }
    return group;
}

Module* Dispatcher::readModule(String* path)
{
    FileRead r = readInFreshScope(this, path, ModuleWrapper::kTypeCode, false, [](Object*) {});
    auto* wrapper = dynamic_cast<ModuleWrapper*>(r.kept);
    Module* module = wrapper ? wrapper->getModule() : nullptr;
    if (!usable(r) || !module) {
        logError("Dispatcher::readModule: %s NO MODULE!\n", textOf(path));
        failRead(this, r, path, "module file");
        return nullptr;
    }
    // The wrapper goes with the stream; the module must outlive both.
    module->retain();
    module->autorelease();
    deliverFileWasLoaded(this, module, path);
    module->setName(FileUtils::getBaseName(textOf(path)));
    return module;
}

} // namespace ostrel_model
