/*
 * Carries out an export command by unpacking its payload, building a reduced clone of the module
 * and streaming that clone to disk. The clone handles a file message before it is wrapped and
 * written, while the source module supplies its entity id and the error log. Writing goes through
 * a writer that has to be opened, finished and committed in that order. Failures along the way are
 * logged and come back as false, which the handler turns into 0.
 */
#include "model/framework/StandardModuleExport.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "event/FileMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/ModuleWrapper.h"
#include "model/framework/StandardModule.h"
#include "model/files/CadmoFile.h"
#include "model/files/ObjectFileWriter.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_event::FileMessage;

namespace {

constexpr uint32_t kModuleMagic = ostrel_base::fourCC("zpt1");
constexpr uint32_t kExportModuleDone = 1506;

// The command's value object is tried first. If it is missing or not a list, the argument object
// is used, and an event that is not a command gives null.
ArrayList* payloadList(Event* event)
{
    auto* cmd = dynamic_cast<ostrel_base::StandardCommand*>(event);
    if (!cmd)
        return nullptr;
    if (auto* list = dynamic_cast<ArrayList*>(cmd->getValueObject()))
        return list;
    return dynamic_cast<ArrayList*>(cmd->getArgObject());
}

// A clone of `module` in `mm` whose only preset is preset 0, made current.
StandardModule* cloneWithFirstPreset(StandardModule* module, MemoryManager* mm)
{
    auto* copy = dynamic_cast<StandardModule*>(module->cloneWithMemoryManager(mm));
    if (!copy)
        return nullptr;
    copy->setCurrPreset(0, 0, mm);
    // Counting down keeps the remaining indices valid: with 3 presets it deletes 2, then 1. The
    // signed count makes 0 presets start at -1, so the loop does not run.
    for (int32_t i = int32_t(copy->getNumPresets()) - 1; i > 0; --i)
        copy->deletePreset(i);
    return copy;
}

} // namespace

int32_t StandardModuleExport::handle(StandardModule* module, Event* event, Domain* domain)
{
    ArrayList* args = payloadList(event);
    auto* path = args && args->size() > 0 ? dynamic_cast<String*>(args->get(0)) : nullptr;
    // A missing or non-Integer flag means no zip, whereas a missing path ends the export.
    auto* zip = args && args->size() > 1 ? dynamic_cast<ostrel_base::Integer*>(args->get(1)) : nullptr;
    if (!path) {
        module->logError("StdMod.handleOfflineEvent, export without a path\n");
        return 0;
    }
    if (!exportModule(module, domain, path, zip && zip->getValue() != 0))
        return 0;
    event->setType(kExportModuleDone);
    return 1;
}

bool StandardModuleExport::exportModule(StandardModule* module, Domain* domain, String* path, bool zip)
{
    if (!domain)
        domain = Domain::getCurrentDomain();
    // Without a given or current domain, the module's own manager supplies the memory.
    MemoryManager* mm = domain ? domain->getMemoryManager() : module->MM();
    const char* target = path->getChars();
    StandardModule* copy = cloneWithFirstPreset(module, mm);
    if (!copy) {
        module->logError("StdMod export, the module could not be cloned: %s\n", target);
        return false;
    }
    FileMessage* msg = FileMessage::create(mm, FileMessage::kFileWillBeSaved, module->getEntityId(), copy->getEntityId());
    CadmoFile* file = CadmoFile::create(mm, path);
    msg->setFile(file);
    msg->setMode(1);
    msg->setFlags(1);
    msg->setPathName(path);
    copy->handleEvent(msg, nullptr, nullptr);
    ModuleWrapper* wrapper = ModuleWrapper::create(mm, copy);

    auto* cadmo = dynamic_cast<CadmoDomain*>(domain);
    // A domain of another type, a null one or a stored version of 0 falls back to the header's
    // default.
    const uint32_t fileVersion = cadmo && cadmo->getFileFormatVersion() ? cadmo->getFileFormatVersion()
                                                                        : FileHeader::kStackProgramVersion;
    const float buildVersion =
        cadmo && cadmo->getBuildVersion() > 0.0f ? cadmo->getBuildVersion() : FileHeader::kBuildVersion;

    // Turns true only when the commit returns 0, so a failed open, finish or commit still passes
    // through the clone's removal below.
    bool written = false;
    {
        // The enclosing block ends the writer's life before the clone leaves the domain and before
        // any zipping.
        ObjectFileWriter writer(mm, target);
        if (writer.open() != 0) {
            module->logError("Could not open file for writing: %s err: %d\n", target, writer.error());
        } else {
            ostrel_base::TextFileObjectOutputStream* out = writer.stream();
            out->writeVersion(kModuleMagic);
            out->writeObject(FileHeader::create(mm, FileHeader::kStackFileVersion, fileVersion, 0, buildVersion));
            out->writeObject(wrapper);
            if (writer.finish() == 0) {
                // A failure here is only logged; the commit still goes ahead.
                if (writer.setCodes() != 0)
                    module->logError("Dispatch.exportModule, couldn't set creatorAndType!\n");
                written = writer.commit() == 0;
            }
            if (!written)
                module->logError("StdMod export, could not write: %s err: %d\n", target, writer.error());
        }
    }
    // The clone was only the file's content: it leaves the domain's entity table again.
    if (copy->getDomain())
        copy->removeFromDomain();
    if (!written)
        return false;
    // Zipping uses the same file object the message carried, and runs only once the commit has
    // succeeded.
    if (zip && file->zipProject(true) != 0) {
        module->logError("StdMod export, could not zip: %s\n", target);
        return false;
    }
    return true;
}

} // namespace ostrel_model
