// The plug-in module's unit presets: the map from module presets (by their "PresetTag") to unit
// states, factory presets, user preset files, export, and the states' files beside the project.
//
// Threads: preset switches, properties and replies on the engine's thread, where this code only
// makes pooled objects and posts; saving and loading (1016, 1017, 1018) on the dispatcher's
// thread, which runs them while the engine keeps the model locked, so the files are read and
// written there. Nothing here calls the unit: the plug-in helper does, on the main thread.

#include "module/audio/GenericAuModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/framework/ModuleGroup.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"

#include <cstdio>
#include <sys/stat.h>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_event::AuPresetMessage;
using ostrel_event::FileMessage;
using ostrel_model::AuPresetMeta;

namespace {

// The state code a module gets when it leaves kStateWaitingForUnit. Each place that sets it first
// checks that the module is waiting, so a late reply does not force a module in some other state
// to render.
constexpr uint32_t kGenAuPresetRendering = 5;
// Characters without the end mark; getFactoryPresets adds one for it.
constexpr uint32_t kGenAuPresetNameMax = 128;
// AuPresetMessage values: what a request is for, so its reply is handled right.
constexpr int64_t kGenAuApplyEntry = 0;
// The helper sends this value back in its reply, where it makes presetReply store the preset as
// the current one. A reply to kGenAuApplyEntry needs no storing, since its entry is in the map
// already.
constexpr int64_t kGenAuApplyFactory = 1;
constexpr uint32_t kGenAuFileWasLoaded = 1018;
constexpr uint32_t kGenAuProjectPath = 1021;

const char* genAuPresetText(String* s) { return s ? s->getChars() : ""; }

// Any stat failure counts as "not there", not just a missing file. The savers then write the state
// rather than skip it.
bool genAuFileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

} // namespace

// --- the map ---

int32_t GenericAuModule::currentPresetTag() { return getCurrPreset() ? getIntParam(kPresetTagParam) : 0; }

// Null stands for "no entry", which covers a missing map and the tag 0 of a module preset without
// a state. The key is made anew for each lookup, so the map has to find an Integer by its value.
AuPresetMeta* GenericAuModule::presetMetaForTag(int32_t tag)
{
    if (!presetStateMap || tag <= 0)
        return nullptr;
    return dynamic_cast<AuPresetMeta*>(presetStateMap->get(Integer::create(MM(), tag)));
}

// Puts meta in the map in place of whatever the tag had. A tag of 0, which firstFreePresetTag
// gives when it finds none, is ignored here.
void GenericAuModule::storePresetMeta(int32_t tag, AuPresetMeta* meta)
{
    if (!presetStateMap || tag <= 0 || !meta)
        return;
    Integer* key = Integer::create(MM(), tag);
    presetStateMap->removeKey(key, 0);
    // The entry carries its own key: requests travel with a copy of the entry, and presetReply
    // finds the original again through the copy's tag.
    meta->setTag(tag);
    presetStateMap->set(key, meta);
}

// Takes the lowest unused tag, so gaps are filled: with 1, 2 and 4 in use it gives 3. The result
// is 0 when all tags up to kMaxPresetTag are taken.
int32_t GenericAuModule::firstFreePresetTag()
{
    for (int32_t tag = 1; tag <= kMaxPresetTag; ++tag)
        if (!presetMetaForTag(tag))
            return tag;
    return 0;
}

// Joins names and numbers, so maker Foo, unit Bar, preset Pad, group 3, module 12 and tag 2 give
// "Foo-Bar-Pad-3-12-2.aupreset". The numbers keep apart the files of two modules, or two presets,
// whose names are the same.
String* GenericAuModule::presetFileName(AuPresetMeta* meta, int32_t tag)
{
    using ostrel_model::FileUtils;
    // Every part is made safe: a maker or unit called "A/B" must not put the file elsewhere.
    String* maker = FileUtils::sanitize(String::create(MM(), genAuPresetText(auMeta ? auMeta->getManufacturerName() : nullptr)));
    String* unitName = FileUtils::sanitize(String::create(MM(), genAuPresetText(auMeta ? auMeta->getAuName() : nullptr)));
    String* name = FileUtils::sanitize(String::create(MM(), genAuPresetText(meta ? meta->getName() : nullptr)));
    ostrel_model::ModuleGroup* group = getGroup();
    const int stack = group ? int(group->getGroupEntityId().id) : 0;
    char text[1024];
    std::snprintf(text, sizeof text, "%s-%s-%s-%d-%d-%d.aupreset", genAuPresetText(maker), genAuPresetText(unitName),
                  genAuPresetText(name), stack, int(getEntityId().id), int(tag));
    return String::create(MM(), text);
}

// --- requests ---

AuPresetMessage* GenericAuModule::presetRequest(uint32_t type, AuPresetMeta* meta)
{
    // The message and its copy of the entry are made in the memory of the domain this thread runs
    // in; the module's own domain is the fallback. postToHub picks its domain by the same rule, so
    // a message is posted by the domain that made it.
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    ostrel_base::Domain* domain = current ? current : getDomain();
    if (!domain)
        return nullptr;
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    AuPresetMessage* message = AuPresetMessage::create(domain->MM(), type, getEntityId(), hub);
    if (!message)
        return nullptr;
    // A copy travels, not the map's entry: what the helper changes in it reaches the map when
    // presetReply takes it over.
    message->setPresetMeta(meta ? meta->cloneWithMemoryManager(domain->MM()) : nullptr);
    if (auMeta)
        message->setComponentDescription(auMeta->getComponentDescription());
    message->setAudioUnit(unit);
    return message;
}

void GenericAuModule::postToHub(ostrel_base::Event* event)
{
    // Saving runs on the dispatcher's thread: its own domain posts there, the engine's here.
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    ostrel_base::Domain* domain = current ? current : getDomain();
    // A null event is dropped without a word, so callers may pass the result of presetRequest
    // straight in.
    if (domain && event)
        domain->postEvent(event);
}

// --- choosing presets ---

void GenericAuModule::setCurrAuPresetMeta(AuPresetMeta* meta)
{
    log("GenericAuModule.setCurrAuPresetMeta\n");
    if (!meta)
        return;
    // The state came from a request that may have silenced the module, so it is set rendering
    // again here, before the entry is stored.
    if (getStateCode() == kStateWaitingForUnit)
        setStateCode(kGenAuPresetRendering);
    // Marks the state as newer than its file, so that the next save does not skip it because a
    // file of that name exists.
    meta->setFlags(meta->getFlags() | AuPresetMeta::kFlagChanged);
    int32_t tag = currentPresetTag();
    // The tag is kept in static mode, or when this module preset was already given a state of its
    // own since the last switch. Otherwise a new one is taken: with tags 1 and 2 in use and 2
    // current, the first choice after a switch is stored under 3 and leaves entry 2 alone, and a
    // second choice replaces entry 3.
    if ((staticPresetMode || hasCurrentPresetMeta) && tag > 0) {
        if (staticPresetMode)
            log(".. static, use existing tag: %d\n", int(tag));
    } else {
        tag = firstFreePresetTag();
        if (tag > 0)
            setParamById(kPresetTagParam, 0, ostrel_base::ParamValue::fromInt(tag), 1, 0, 0);
    }
    storePresetMeta(tag, meta);
    hasCurrentPresetMeta = 1;
    if (ostrel_base::Domain* domain = getDomain()) {
        String* name = meta->getName() ? static_cast<String*>(meta->getName()->clone()) : String::create(MM(), "Unknown");
        domain->notifyPropertyChanged(getEntityId(), kPropPresetName, nullptr, name);
    }
}

// Makes an entry without a captured state. The state comes later, with the reply to a
// kSaveToMediaFolder request: setCurrPreset posts one when each preset has its own state, and a
// project save does so in static mode.
AuPresetMeta* GenericAuModule::createAuMetaForCurrentPreset()
{
    // A plug-in here has no preset of its own that it calls current: the state is its own.
    AuPresetMeta* meta = AuPresetMeta::create(MM(), "Unknown", 0, nullptr);
    if (meta)
        meta->setFlags(meta->getFlags() | AuPresetMeta::kFlagChanged);
    return meta;
}

// Sends the current entry's state to the unit and silences the module until the reply. An entry
// without a state is left alone, as there is nothing to apply.
void GenericAuModule::setAuClassInfoViaMRL()
{
    log("GenericAuModule.setAuClassInfoViaMRL, mod: %s\n", genAuPresetText(dynamic_cast<String*>(getName())));
    AuPresetMeta* entry = presetMetaForTag(currentPresetTag());
    if (!entry || !entry->hasClassInfo())
        return;
    AuPresetMessage* message = presetRequest(AuPresetMessage::kSetUserPresetFromClassInfo, entry);
    // Left before the state code changes: a module set waiting with no request on its way would
    // get no reply to end the wait.
    if (!message)
        return;
    // Silent until the state is in: the reply sets the module rendering again.
    setStateCode(kStateWaitingForUnit);
    message->setValue(kGenAuApplyEntry);
    ignoreNextPresetNotice = 1;
    postToHub(message);
    log("GenericAuModule.setAuClassInfoViaMRL, event sent, class info: %p\n",
        static_cast<const void*>(entry->getClassInfo().get()));
}

// Switches the module preset and brings the unit's state along. In static mode the unit is touched
// on the first switch alone; otherwise the outgoing state is captured and the incoming one applied
// on each switch.
void GenericAuModule::setCurrPreset(int32_t presetNum, uint32_t copy, ostrel_base::MemoryManager* mm)
{
    // Cleared on each switch, so that the next setCurrAuPresetMeta outside static mode takes a new
    // tag instead of overwriting the entry of the preset just entered.
    hasCurrentPresetMeta = 0;
    if (!unit || !presetStateEnabled) {
        StandardModule::setCurrPreset(presetNum, copy, mm);
        return;
    }
    if (staticPresetMode) {
        StandardModule::setCurrPreset(presetNum, copy, mm);
        // In static mode the unit keeps one state across module presets, so later switches stop
        // here. The flag is cleared below on both ways out.
        if (!firstPresetPending)
            return;
        int32_t tag = currentPresetTag();
        AuPresetMeta* meta = presetMetaForTag(tag);
        log(".. newPresetTag: %d auMeta: %p\n", int(tag), static_cast<void*>(meta));
        if (tag <= 0) {
            tag = firstFreePresetTag();
            setParamById(kPresetTagParam, 0, ostrel_base::ParamValue::fromInt(tag), 0, 0, 0);
        }
        // Neither the project nor a shared state has anything to apply, so the unit stays as it is
        // and gets an empty entry.
        if (!meta && !staticPresetMeta) {
            log(".. create new default preset\n");
            storePresetMeta(tag, createAuMetaForCurrentPreset());
            firstPresetPending = 0;
            return;
        }
        // The shared state is copied into the map, so that later changes to this entry do not
        // reach the shared one. setAuClassInfoViaMRL then finds it through the current tag.
        if (!meta) {
            log(".. use existing static au preset meta: %p\n", static_cast<void*>(staticPresetMeta));
            if (auto* shared = dynamic_cast<AuPresetMeta*>(staticPresetMeta))
                storePresetMeta(tag, shared->clone());
        }
        setAuClassInfoViaMRL();
        firstPresetPending = 0;
        return;
    }
    // One state per module preset: the outgoing one is captured when the unit changed under it,
    // the incoming one applied. Both go to the helper; the unit keeps playing meanwhile.
    const int32_t outgoing = currentPresetTag();
    // Looked up before the base class switches, because currentPresetTag reads the preset that is
    // current at the time of the call.
    AuPresetMeta* leaving = presetMetaForTag(outgoing);
    if (getCurrPreset() && unitParamsChanged && leaving) {
        leaving->setFlags(leaving->getFlags() | AuPresetMeta::kFlagChanged);
        // The tag is noted as out before the request is posted; switchCaptureCameBack takes it off
        // again when the reply arrives. The size check keeps the index inside the fixed array.
        if (AuPresetMessage* capture = presetRequest(AuPresetMessage::kSaveToMediaFolder, leaving)) {
            if (capturesOutCount < capturesOut.size())
                capturesOut[capturesOutCount++] = outgoing;
            postToHub(capture);
        }
        unitParamsChanged = 0;
    }
    StandardModule::setCurrPreset(presetNum, copy, mm);
    int32_t incoming = currentPresetTag();
    AuPresetMeta* entering = presetMetaForTag(incoming);
    // Drops a wait left by an earlier switch: that preset is no longer the one to apply.
    applyOnCapture = -1;
    if (entering && incoming != -1) {
        // A quick switch from 1 to 2 and back to 1 can get here while the capture of 1 is still
        // out. Entry 1 then holds the old state, and applying it would undo the user's changes, so
        // the apply waits for the reply.
        if (captureOut(incoming))
            applyOnCapture = incoming;
        else
            postPresetApply(entering);
        return;
    }
    // A preset that has a tag but no entry keeps its tag; a new one is looked for only when there
    // is none.
    if (incoming <= 0) {
        incoming = firstFreePresetTag();
        setParamById(kPresetTagParam, 0, ostrel_base::ParamValue::fromInt(incoming), 0, 0, 0);
    }
    AuPresetMeta* fresh = createAuMetaForCurrentPreset();
    storePresetMeta(incoming, fresh);
    // Nothing is applied for a preset without an entry. The unit keeps its sound, and what it
    // holds now is captured as the new preset's state.
    postToHub(presetRequest(AuPresetMessage::kSaveToMediaFolder, fresh));
}

// Tells whether at least one capture of this tag is still on its way; the same tag can be listed
// more than once.
bool GenericAuModule::captureOut(int32_t tag) const
{
    for (uint32_t i = 0; i < capturesOutCount; ++i)
        if (capturesOut[i] == tag)
            return true;
    return false;
}

// Unlike setAuClassInfoViaMRL, this leaves the state code alone, so the module is not silenced
// during a switch.
void GenericAuModule::postPresetApply(AuPresetMeta* entering)
{
    if (AuPresetMessage* message = presetRequest(AuPresetMessage::kSetUserPresetFromClassInfo, entering)) {
        message->setValue(kGenAuApplyEntry);
        ignoreNextPresetNotice = 1;
        postToHub(message);
    }
}

// Takes one capture off the list and, if a switch was waiting for it, applies the entry that
// presetReply has just updated.
void GenericAuModule::switchCaptureCameBack(int32_t tag)
{
    for (uint32_t i = 0; i < capturesOutCount; ++i)
        if (capturesOut[i] == tag) {
            // The last item fills the gap, since order does not matter, and the break lets one
            // reply remove one item. With 1, 2, 1 out, a reply for 1 leaves 1, 2.
            capturesOut[i] = capturesOut[--capturesOutCount];
            break;
        }
    // While another capture of the same tag is out, the apply goes on waiting, because that later
    // reply brings the newer state.
    if (applyOnCapture != tag || captureOut(tag))
        return;
    applyOnCapture = -1;
    AuPresetMeta* entering = presetMetaForTag(tag);
    // The tag is checked again because setCurrAuPresetMeta can move the module to another tag
    // without clearing applyOnCapture.
    if (entering && currentPresetTag() == tag)
        postPresetApply(entering);
}

// --- factory presets, user files, export ---

ArrayList* GenericAuModule::getFactoryPresets()
{
    // Without a unit, or with a unit that has no factory presets, the result is null and not an
    // empty list.
    const uint32_t n = unit ? unit->factoryPresetCount() : 0;
    if (n == 0)
        return nullptr;
    ArrayList* list = ArrayList::create(MM(), n);
    for (uint32_t i = 0; list && i < n; ++i) {
        char name[kGenAuPresetNameMax + 1];
        const char* given = unit->factoryPresetName(i);
        // Copies at most 128 characters of the name; a null or empty one becomes "Unknown", so
        // each list entry has something to show.
        std::snprintf(name, sizeof name, "%s", given && *given ? given : "Unknown");
        // The preset's number is its place in the unit's list, counted from 0. setAuFactoryPreset
        // passes it on within the entry.
        list->add(AuPresetMeta::create(MM(), name, int32_t(i), nullptr));
    }
    return list;
}

void GenericAuModule::setAuFactoryPreset(AuPresetMeta* meta)
{
    if (!meta || !unit)
        return;
    log("GenAuMod.setAuFactoryPreset, new preset name: %s\n", genAuPresetText(meta->getName()));
    AuPresetMessage* message = presetRequest(AuPresetMessage::kSetUserPresetFromClassInfo, meta);
    if (!message)
        return;
    // Clears the state in the message's copy, not in the caller's entry, so the request names the
    // preset by its number and carries no state that could be applied instead.
    message->getPresetMeta()->setClassInfo(nullptr);
    message->setValue(kGenAuApplyFactory);
    ignoreNextPresetNotice = 1;
    postToHub(message);
}

void GenericAuModule::setAuUserPresetFromFile(String* path)
{
    if (!path || !unit)
        return;
    log("GenAuMod.setAuUserPresetFromFile, name: %s\n", path->getChars());
    // A number of -1 marks a preset that comes from a file and not from the factory list. The path
    // goes in as the load path, which loadAuPresetsFromMediaFolder can fall back on later.
    AuPresetMeta* meta = AuPresetMeta::create(MM(), nullptr, -1, path->getChars());
    if (!meta)
        return;
    meta->setProjectPath(getProjectPath() ? getProjectPath()->getChars() : nullptr);
    AuPresetMessage* message = presetRequest(AuPresetMessage::kSetUserPresetFromFile, meta);
    if (!message)
        return;
    // Silences the module while the file is applied. presetReply ends the wait on success and on
    // failure alike.
    setStateCode(kStateWaitingForUnit);
    ignoreNextPresetNotice = 1;
    postToHub(message);
}

void GenericAuModule::exportAuUserPreset(AuPresetMeta* meta)
{
    log("GenAuMod.exportAuUserPreset\n");
    // The load path is the one place the entry can name the file to export to, so without it no
    // request is made.
    if (!meta || !unit || !meta->getLoadPath())
        return;
    postToHub(presetRequest(AuPresetMessage::kExportUserPreset, meta));
}

// --- replies ---

void GenericAuModule::presetReply(AuPresetMessage* message)
{
    AuPresetMeta* meta = message->getPresetMeta();
    const bool ok = message->getSuccess() == 1;
    switch (message->getType()) {
    case AuPresetMessage::kSetUserPresetFromFileDone:
        // The map gets its own copy, as the meta belongs to the message. When the file was refused
        // the map stays as it was, and the notice flag is taken back because no change of the unit
        // is to be expected.
        if (ok && meta)
            setCurrAuPresetMeta(static_cast<AuPresetMeta*>(meta->clone()));
        else
            ignoreNextPresetNotice = 0;
        // Refused or applied: the module renders again either way.
        if (getStateCode() == kStateWaitingForUnit)
            setStateCode(kGenAuPresetRendering);
        return;
    case AuPresetMessage::kSetUserPresetFromClassInfoDone:
        if (message->getValue() == kGenAuApplyFactory && meta) {
            // Stored even when the unit did not know the number: the choice is the user's.
            setCurrAuPresetMeta(static_cast<AuPresetMeta*>(meta->clone()));
            // The factory request was sent without a state, so the unit counts as changed: the
            // next switch away then captures what the preset really sounds like.
            unitParamsChanged = 1;
        }
        if (getStateCode() == kStateWaitingForUnit)
            setStateCode(kGenAuPresetRendering);
        return;
    case AuPresetMessage::kSaveToMediaFolderDone:
        log("GenericAuModule, kSaveAuPresetToMediaFolderDone\n");
        // Works on the map's entry, found by the copy's tag; if that entry is gone, the captured
        // state is dropped. The changed flag is cleared only when a file was written, since a
        // capture in memory leaves the file on disk out of date.
        if (AuPresetMeta* entry = meta ? presetMetaForTag(meta->getTag()) : nullptr) {
            if (ok && meta->hasClassInfo())
                entry->setClassInfo(meta->getClassInfo());
            // Written by the dispatcher when the request named a file.
            if (ok && message->getPath())
                entry->setFlags(entry->getFlags() & ~AuPresetMeta::kFlagChanged);
        }
        // A switch's capture names no file (a save's does, and comes back on the dispatcher's
        // thread).
        if (meta && !message->getPath())
            switchCaptureCameBack(meta->getTag());
        return;
    default:
        return;
    }
}

bool GenericAuModule::handlePresetEvent(ostrel_base::Event* event)
{
    // True means the event is used up here. The save and load events return false even after they
    // are handled, so that the framework's own steps still run.
    switch (event->getType()) {
    case AuPresetMessage::kSetUserPresetFromFileDone:
    case AuPresetMessage::kSetUserPresetFromClassInfoDone:
    case AuPresetMessage::kSaveToMediaFolderDone:
        if (auto* message = dynamic_cast<AuPresetMessage*>(event))
            presetReply(message);
        return true;
    case FileMessage::kFileWillBeSaved:
        if (auto* message = dynamic_cast<FileMessage*>(event))
            fileWillBeSaved(message);
        return false; // the framework's own save steps follow
    case FileMessage::kFileWasSaved:
        if (auto* message = dynamic_cast<FileMessage*>(event))
            fileWasSaved(message);
        return false;
    case kGenAuFileWasLoaded:
        if (auto* message = dynamic_cast<FileMessage*>(event))
            if (auto* path = dynamic_cast<String*>(message->getPathName())) {
                // The path is copied into the module's memory because the string belongs to the
                // message. It is kept even when preset states are off.
                setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
                if (presetStateEnabled)
                    loadAuPresetsFromMediaFolder(path->getChars());
            }
        return false;
    case kGenAuProjectPath:
        // The project's path, told to the module on its own (a save under a new name).
        if (auto* message = dynamic_cast<FileMessage*>(event))
            if (auto* path = dynamic_cast<String*>(message->getPathName()))
                setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
        return true;
    default:
        return false;
    }
}

// --- saving (dispatcher's thread) ---

std::string GenericAuModule::presetTargetPath(const char* projectPath, AuPresetMeta* meta)
{
    // An empty result tells the savers to leave the entry out. An entry without a file name ends
    // here too, so fileWillBeSaved has to give out the names before fileWasSaved runs.
    if (!projectPath || !*projectPath || !meta || !meta->getFileName())
        return {};
    ostrel_model::CadmoFile* file = ostrel_model::CadmoFile::create(MM(), projectPath);
    String* folder = file ? file->getAuPresetsFolder() : nullptr;
    if (!folder)
        return {};
    return std::string(folder->getChars()) + "/" + meta->getFileName()->getChars();
}

void GenericAuModule::fileWillBeSaved(FileMessage* message)
{
    if (!unit || !presetStateEnabled || message->getIsAutosave())
        return;
    // An auto-save neither captures the unit nor renames anything: the project's own files
    // stay as the last real save left them.
    const int32_t current = currentPresetTag();
    // The unit may have moved on since its last capture, so the current entry counts as changed.
    // Without this, a static-mode save would skip it whenever its file exists.
    if (AuPresetMeta* entry = presetMetaForTag(current))
        entry->setFlags(entry->getFlags() | AuPresetMeta::kFlagChanged);
    ArrayList* tags = presetStateMap ? presetStateMap->keys() : nullptr;
    for (uint32_t i = 0; tags && i < tags->size(); ++i) {
        auto* key = dynamic_cast<Integer*>(tags->get(i));
        AuPresetMeta* entry = key ? presetMetaForTag(key->getValue()) : nullptr;
        // Names are made again at each real save, because the preset's name is part of them. After
        // a rename the new file does not exist yet, so the state is written even if it did not
        // change.
        if (entry)
            entry->setFileName(presetFileName(entry, key->getValue())->getChars());
    }
}

void GenericAuModule::fileWasSaved(FileMessage* message)
{
    if (!unit || !presetStateEnabled || message->getIsAutosave())
        return;
    if (auto* path = dynamic_cast<String*>(message->getPathName()))
        setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
    if (staticPresetMode)
        saveAuPresetToMediaFolderViaMRL(message);
    else
        saveAllAuPresetsToMediaFolder(message);
}

void GenericAuModule::saveAllAuPresetsToMediaFolder(FileMessage* message)
{
    // A message without a path gives an empty string here, which makes each target empty, so
    // nothing is written.
    const char* project = genAuPresetText(dynamic_cast<String*>(message->getPathName()));
    const int32_t current = currentPresetTag();
    ArrayList* tags = presetStateMap ? presetStateMap->keys() : nullptr;
    for (uint32_t i = 0; tags && i < tags->size(); ++i) {
        auto* key = dynamic_cast<Integer*>(tags->get(i));
        AuPresetMeta* entry = key ? presetMetaForTag(key->getValue()) : nullptr;
        const std::string target = presetTargetPath(project, entry);
        // A null entry gives an empty target as well, so entry can be used without a check from
        // here on.
        if (target.empty())
            continue;
        entry->setProjectPath(project);
        if (key->getValue() == current) {
            // The unit holds the newest state of the current preset: the helper captures it and
            // the dispatcher writes it.
            if (AuPresetMessage* request = presetRequest(AuPresetMessage::kSaveToMediaFolder, entry)) {
                // The path does two jobs: it tells where to write, and it tells presetReply that
                // this was a save and not a switch's capture.
                request->setPath(target.c_str());
                postToHub(request);
            }
            continue;
        }
        // Without a state there is nothing to write, and a file that is up to date is left alone.
        // After a save to a new place the file is missing, so even an unchanged state is written
        // there.
        if (!entry->hasClassInfo() || (genAuFileExists(target) && !(entry->getFlags() & AuPresetMeta::kFlagChanged)))
            continue;
        // Zero means success. After a failure the changed flag stays set, so the next save tries
        // again, and the loop goes on with the other entries.
        if (entry->writeClassInfoToPath(target.c_str()) == 0) {
            entry->setFlags(entry->getFlags() & ~AuPresetMeta::kFlagChanged);
        } else if (ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain()) {
            domain->userError("The plug-in state could not be saved to %s.", target.c_str());
        }
    }
}

// Static mode saves the current entry alone. The state is not written here: the helper captures it
// from the unit first, and the request's path says where it goes.
void GenericAuModule::saveAuPresetToMediaFolderViaMRL(FileMessage* message)
{
    log("GenericAuModule::saveAuPresetToMediaFolderViaMRL\n");
    const char* project = genAuPresetText(dynamic_cast<String*>(message->getPathName()));
    AuPresetMeta* entry = presetMetaForTag(currentPresetTag());
    const std::string target = presetTargetPath(project, entry);
    if (target.empty())
        return;
    entry->setProjectPath(project);
    if (genAuFileExists(target) && !(entry->getFlags() & AuPresetMeta::kFlagChanged))
        return;
    if (AuPresetMessage* request = presetRequest(AuPresetMessage::kSaveToMediaFolder, entry)) {
        request->setPath(target.c_str());
        postToHub(request);
    }
}

// --- loading (dispatcher's thread) ---

void GenericAuModule::loadAuPresetsFromMediaFolder(const char* projectPath)
{
    log("### GenAuMod.loadAuPresetsFromMediaFolder\n");
    // The shared state is read apart from the map; setCurrPreset copies it later if the current
    // preset has no entry of its own.
    if (auto* shared = dynamic_cast<AuPresetMeta*>(staticPresetMeta)) {
        shared->setProjectPath(projectPath);
        shared->readClassInfoFromFile();
    }
    ArrayList* tags = presetStateMap ? presetStateMap->keys() : nullptr;
    for (uint32_t i = 0; tags && i < tags->size(); ++i) {
        auto* key = dynamic_cast<Integer*>(tags->get(i));
        AuPresetMeta* entry = key ? presetMetaForTag(key->getValue()) : nullptr;
        if (!entry)
            continue;
        entry->setProjectPath(projectPath);
        const std::string path = entry->mediaFilePath();
        log(".. auPresetMeta: %p tag: %d preset: %s path: %s\n", static_cast<void*>(entry), int(key->getValue()),
            genAuPresetText(entry->getName()), path.c_str());
        if (!path.empty() && entry->readClassInfoFromPath(path.c_str()))
            continue;
        if (!entry->getFileName())
            continue; // never saved: nothing to miss
        logError("GenericAuModule.loadAuPresetsFromMediaFolder, can't find preset file: %s\n", path.c_str());
        // Falls back on the file the user first loaded the preset from, when there was one.
        if (entry->getLoadPath() && entry->readClassInfoFromPath(entry->getLoadPath()->getChars())) {
            log(".. was able to recover from load path\n");
            // Marked as changed so that the next save writes the state into the project again,
            // even over a file that exists but could not be read.
            entry->setFlags(entry->getFlags() | AuPresetMeta::kFlagChanged);
        } else {
            log(".. could NOT recover from load path\n");
            // The entry stays in the map without a newly read state; the flag records that its
            // file failed to load.
            entry->setFlags(entry->getFlags() | AuPresetMeta::kFlagUnreadable);
        }
    }
}

} // namespace ostrel_module
