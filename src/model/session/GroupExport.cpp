// Group: the stack export (offline 1507) that writes the group on its own as an entry of the
// stack library.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "event/FileMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/SaveGuard.h"
#include "model/files/CadmoFile.h"
#include "model/files/ObjectFileWriter.h"
#include "model/session/StackInfo.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_event::FileMessage;

namespace {

// Writes one group to a file of its own when a command asks for it. The command handler takes a
// path and an optional description from the command's list and passes them to the export, which
// announces the coming save, gathers name, author, tags and tempo into an info object and writes
// that ahead of the group. A failed open, finish or commit ends the export with false, and the
// saved message goes out only after the commit.
constexpr uint32_t kStackMagic = ostrel_base::fourCC("zpt1");

// Gives null for a missing list, an index past the end or an item that is not a String, so callers
// can pass an unchecked list.
String* textItem(ArrayList* list, uint32_t index)
{
    return list && index < list->size() ? dynamic_cast<String*>(list->get(index)) : nullptr;
}

} // namespace

int32_t Group::olhExportGroup(Domain* domain, Event* event)
{
    log("Group.handleOFFLINEEvent kOlExportGroup\n");
    auto* cmd = dynamic_cast<ostrel_base::StandardCommand*>(event);
    auto* args = cmd ? dynamic_cast<ArrayList*>(cmd->getValueObject()) : nullptr;
    // A list in the value object wins; the argument object is tried only when the value is absent
    // or of another type.
    if (!args && cmd)
        args = dynamic_cast<ArrayList*>(cmd->getArgObject());
    String* path = textItem(args, 0);
    if (!path) {
        logError("Group.handleOFFLINEEvent kOlExportGroup, no path\n");
        return 0;
    }
    return exportGroup(domain, path, textItem(args, 1)) ? 1 : 0;
}

bool Group::exportGroup(Domain* domain, String* path, String* description)
{
    log("Group.exportGroup\n");
    const char* target = path ? path->getChars() : "";
    log("Group export, path: %s\n", target);
    if (!domain)
        domain = Domain::getCurrentDomain();
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    const ostrel_base::EntityId self = getEntityId();
    FileMessage* msg = FileMessage::create(mm, FileMessage::kFileWillBeSaved, self, self);
    msg->setFile(CadmoFile::create(mm, path));
    msg->setMode(1);
    msg->setFlags(1);
    msg->setPathName(path);
    handleEvent(msg, nullptr, nullptr);

    auto* cadmo = dynamic_cast<CadmoDomain*>(domain);
    // A version of 0, like a domain that is not a CadmoDomain, selects the constant; the build
    // version below treats 0 or less the same way.
    const uint32_t fileVersion = cadmo && cadmo->getFileFormatVersion() ? cadmo->getFileFormatVersion()
                                                                        : FileHeader::kStackProgramVersion;
    const float buildVersion =
        cadmo && cadmo->getBuildVersion() > 0.0f ? cadmo->getBuildVersion() : FileHeader::kBuildVersion;

    StackInfo* info = StackInfo::create(mm);
    info->setName(getName() ? getName()->getChars() : nullptr);
    if (getAuthor())
        info->setAuthor(getAuthor()->getChars());
    if (description)
        info->setDescription(description->getChars());
    if (getTags())
        info->setTags(getTags()->cloneWithMemoryManager(mm));
    info->setOrigBpm(getOriginalBpm());

    ObjectFileWriter writer(mm, target);
    if (writer.open() != 0) {
        logError("Could not open file for writing: %s err: %d\n", target, writer.error());
        return false;
    }
    {
        // The group's presets and clips hold still while they are written.
        SaveGuard::SaveScope frozen;
        ostrel_base::TextFileObjectOutputStream* out = writer.stream();
        // The order written here is the order a reader meets: magic, header, info, then the group.
        out->writeVersion(kStackMagic);
        out->writeObject(FileHeader::create(mm, FileHeader::kStackFileVersion, fileVersion, 0, buildVersion));
        out->writeObject(info);
        out->writeObject(this);
    }
    if (writer.finish() != 0) {
        logError("Group.exportGroup, could not write: %s err: %d\n", target, writer.error());
        return false;
    }
    // A failure here is logged but does not stop the export, unlike finish before it and commit
    // after it.
    if (writer.setCodes() != 0)
        logError("Dispatch.exportModule, couldn't set creatorAndType!\n");
    if (writer.commit() != 0) {
        logError("Group.exportGroup, could not put the file in place: %s err: %d\n", target, writer.error());
        return false;
    }
    // The message sent before the save is reused with a new type, so file, path, mode and flags
    // need not be set again.
    msg->setType(FileMessage::kFileWasSaved);
    handleEvent(msg, nullptr, nullptr);
    log("StdMod export stack, DONE\n");
    return true;
}

} // namespace ostrel_model
