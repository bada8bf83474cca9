// The rows of a plug-in unit's preset requests (AuPresetMessage): the dispatcher reads and
// checks a user preset file before the helper applies it, and writes the states the helper
// captured. Preset files are outside input: read within bounds, refused when they are empty,
// unreadable or made for another plug-in, and the user is told which file.
//
// Threads: the dispatcher's thread only (the file reads and writes happen here).

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/Event.h"
#include "base/Log.h"
#include "base/String.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::AuPresetMessage;

namespace event_rows {

namespace {

// Writes the message's captured state to `path`; false (and the user told) when it cannot.
bool writeCapturedState(Dispatcher& d, AuPresetMessage* message, const char* path)
{
    AuPresetMeta* meta = message->getPresetMeta();
    if (message->getSuccess() != 1 || !meta || !path || !*path)
        return false;
    if (meta->writeClassInfoToPath(path) == 0)
        return true;
    d.userError("The plug-in state could not be saved to %s.", path);
    message->setSuccess(0);
    return false;
}

} // namespace

void setAuPresetFromFile(Dispatcher& d, Event* event)
{
    auto* message = dynamic_cast<AuPresetMessage*>(event);
    AuPresetMeta* meta = message ? message->getPresetMeta() : nullptr;
    if (!meta) {
        d.logError("Dispatcher, event 1023 carries no preset; dropped\n");
        return;
    }
    message->setSuccess(1);
    const char* file = textOf(meta->getLoadPath());
    if (!meta->readClassInfoFromFile()) {
        outPrintf("GenericAuModule.setAuPresetMeta, null ClassInfo\n");
        d.userWarn("The plug-in preset %s could not be read.", file);
        message->setSuccess(0);
    } else if (!meta->classInfoMatches(message->getAudioUnit())) {
        outPrintf("GenericAuModule.setAuPresetMeta, invalid ClassInfo\n");
        d.userWarn("The plug-in preset %s is not a preset of this plug-in.", file);
        message->setSuccess(0);
    } else {
        meta->setNameFromClassInfo();
    }
    if (toAuHelper(d, event, "kSetAuUserPresetFromFilePath"))
        return;
    // Nobody to apply it: the module still hears, so it does not wait in silence.
    message->setSuccess(0);
    message->setType(AuPresetMessage::kSetUserPresetFromFileDone);
    returnToSender(d, event);
}

void saveAuPresetToMediaFolder(Dispatcher& d, Event* event) { toAuHelper(d, event, "kSaveAuPresetToMediaFolder"); }

void exportAuUserPreset(Dispatcher& d, Event* event) { toAuHelper(d, event, "kExportAuUserPreset"); }

void saveAuPresetToMediaFolderDone(Dispatcher& d, Event* event)
{
    auto* message = dynamic_cast<AuPresetMessage*>(event);
    if (message && message->getPath()) {
        d.log("Dispatcher, kSaveAuPresetToMediaFolderDone, writing class info to file\n");
        writeCapturedState(d, message, message->getPath()->getChars());
    }
    returnToSender(d, event);
}

void exportAuUserPresetDone(Dispatcher& d, Event* event)
{
    auto* message = dynamic_cast<AuPresetMessage*>(event);
    AuPresetMeta* meta = message ? message->getPresetMeta() : nullptr;
    if (meta)
        writeCapturedState(d, message, textOf(meta->getLoadPath()));
    letGoOfHelperReply(d, event);
}

} // namespace event_rows

} // namespace ostrel_model
