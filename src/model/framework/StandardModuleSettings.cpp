// The standard module's settings and sample files: loading the settings of another module of
// the same type (its values, comment and MIDI and OSC assignments) from a module-settings
// file, the audio-file read request to the dispatcher (1726) and how its answer is read, and
// the preparation of a sample file when the project that refers to it is saved.
//
// Runs on the thread of the module's domain from event delivery (1715, 1016, the 1726 answer);
// the read request travels to the dispatcher through the event machinery, so no audio file is
// ever read here. Saving touches the disk: never on the render thread.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "event/ModelEditCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/files/CadmoFile.h"

#include <cstring>
#include <string_view>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::HashMap;
using ostrel_base::ParamValueArray;
using ostrel_base::StandardMessage;
using ostrel_base::String;

namespace {


// A type identifier up to its first ':'. Hosted plug-ins carry their unit after the colon; the
// part before it names the module type.
std::string_view baseIdentifier(String* refStr)
{
    std::string_view ref = textOf(refStr);
    return ref.substr(0, ref.find(':'));
}

int32_t intAt(ParamValueArray* values, uint32_t index)
{
    const ParamValue v = values->getValue(index);
    return v.isFloat() ? int32_t(v.getFloat()) : v.getInt();
}

float floatAt(ParamValueArray* values, uint32_t index)
{
    const ParamValue v = values->getValue(index);
    return v.isFloat() ? v.getFloat() : float(v.getInt());
}

} // namespace

// --- loading settings ---

void StandardModule::applyModuleSettings(Event* command)
{
    log("StandardModule. loadModuleSettings\n");
    auto* edit = dynamic_cast<ostrel_event::ModelEditCommand*>(command);
    auto* other = edit ? dynamic_cast<StandardModule*>(edit->getModelObject()) : nullptr;
    // A file that held no module at all is as foreign as one of another type.
    if (!other || !acceptsSettingsFrom(other)) {
        logError("StdMod.loadModuleSettings, invalid type code!\n");
        if (ostrel_base::Domain* domain = getDomain())
            domain->userError("That module settings file cannot be loaded into this module!\n");
        return;
    }
    copyParamsFromModule(other);
    loadPropertiesFromModule(other);
    loadParamDetailsFromModule(other);
    log("StandardModule. loadModuleSettings, DONE\n");
}

bool StandardModule::acceptsSettingsFrom(StandardModule* other)
{
    if (!other || other->getTypeCode() != getTypeCode())
        return false;
    return baseIdentifier(other->getRefStr()) == baseIdentifier(getRefStr());
}

void StandardModule::copyParamsFromModule(StandardModule* other)
{
    ModuleMeta* meta = getModuleMeta();
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    if (!other || !params)
        return;
    for (uint32_t i = 0; i < params->size(); ++i) {
        auto* param = dynamic_cast<ParamMeta*>(params->get(i));
        if (!param || (param->getFlags() & kSettingsSkipFlags) || !param->isStored() || param->isPortRef())
            continue;
        const uint32_t paramId = param->getParamId();
        if (!param->isArray()) {
            setParamValue(paramId, other->getParamById(paramId));
            continue;
        }
        ParamValueArray* values = other->getParamValueArray(paramId);
        if (!values)
            continue;
        // A damaged file may carry more values than the parameter has.
        const uint32_t count = values->getCount() < param->getArraySize() ? values->getCount() : param->getArraySize();
        for (uint32_t index = 0; index < count; ++index)
            setIndexedParamValue(paramId, index, values->getValue(index));
    }
}

void StandardModule::loadPropertiesFromModule(StandardModule* other)
{
    String* comment = other ? other->getComment() : nullptr;
    log("StdMod.loadPropertiesFromModule, comment: %p %s\n", static_cast<void*>(comment), textOf(comment));
    if (!comment)
        return;
    // The model object's setter stores the copy and tells the comment's subscribers.
    if (auto* copy = static_cast<String*>(comment->cloneWithMemoryManager(MM())))
        setProperty(kPropComment, copy, nullptr);
}

void StandardModule::loadParamDetailsFromModule(StandardModule* other)
{
    HashMap* source = other ? other->getParamDetailMap() : nullptr;
    HashMap* copy = source ? HashMap::cast(source->cloneWithMemoryManager(MM())) : HashMap::create(MM(), kMapBuckets);
    if (!copy) {
        logError("StdMod.loadModuleSettings, no memory for the param details\n");
        return;
    }
    ostrel_base::assignRetained(paramDetailMap, copy);
    clearAssignMaps();
    setupParamMidiOscAssign();
}

// --- reading audio files through the dispatcher ---

void StandardModule::requestAudioFileRead(uint32_t bufferIndex, uint32_t loadAction, ArrayList* paths,
                                          uint32_t minFrames, uint32_t spare, float sampleRate,
                                          uint32_t bufferFraction, uint32_t bufferKind, MediaBufferAudio* existingBuffer)
{
    ostrel_base::Domain* domain = getDomain();
    if (!domain || !paths) {
        logError("StdMod.requestAudioFileRead, no %s\n", domain ? "paths" : "domain to send from");
        return;
    }
    ostrel_base::MemoryManager* mm = MM();
    ParamValueArray* values = ParamValueArray::create(mm, kReadAudioValueCount);
    ArrayList* payload = ArrayList::create(mm, 2);
    if (!values || !payload)
        return;
    values->setValue(kReadAudioSampleRate, ParamValue::fromFloat(sampleRate));
    values->setValue(kReadAudioBufferKind, ParamValue::fromInt(int32_t(bufferKind)));
    values->setValue(kReadAudioBufferIndex, ParamValue::fromInt(int32_t(bufferIndex)));
    values->setValue(kReadAudioLoadAction, ParamValue::fromInt(int32_t(loadAction)));
    values->setValue(kReadAudioMinFrames, ParamValue::fromInt(int32_t(minFrames)));
    values->setValue(kReadAudioSpare, ParamValue::fromInt(int32_t(spare)));
    values->setValue(kReadAudioBufferFraction, ParamValue::fromInt(int32_t(bufferFraction)));
    payload->add(values);
    payload->add(paths);
    // The dispatcher's thread releases the message: it gets its own copy of the path, never
    // the module's (reference counts are not shared between threads).
    if (projectPath)
        payload->add(projectPath->cloneWithMemoryManager(mm));
    ostrel_base::EntityId hub;
    CadmoDomain::getHubEid(&hub);
    StandardMessage* message = StandardMessage::create(mm, kReadAudioFile, getEntityId(), hub, payload, existingBuffer);
    if (message)
        domain->postEvent(message);
}

bool StandardModule::readAudioFileMessage(Event* message, AudioFileRead* out)
{
    auto* standard = dynamic_cast<StandardMessage*>(message);
    if (!standard || !out || standard->getType() != kReadAudioFile)
        return false;
    auto* payload = dynamic_cast<ArrayList*>(standard->getArgObject());
    auto* values = payload && payload->size() >= 2 ? dynamic_cast<ParamValueArray*>(payload->get(0)) : nullptr;
    auto* paths = payload && payload->size() >= 2 ? dynamic_cast<ArrayList*>(payload->get(1)) : nullptr;
    if (!values || !paths || values->getCount() < kReadAudioValueCount)
        return false;
    out->values = values;
    out->paths = paths;
    out->projectPath = payload->size() > 2 ? dynamic_cast<String*>(payload->get(2)) : nullptr;
    out->buffer = dynamic_cast<MediaBufferAudio*>(standard->getValueObject());
    out->sampleRate = floatAt(values, kReadAudioSampleRate);
    out->bufferKind = intAt(values, kReadAudioBufferKind);
    out->bufferIndex = intAt(values, kReadAudioBufferIndex);
    out->loadAction = intAt(values, kReadAudioLoadAction);
    out->minFrames = intAt(values, kReadAudioMinFrames);
    out->spare = intAt(values, kReadAudioSpare);
    out->bufferFraction = intAt(values, kReadAudioBufferFraction);
    return true;
}

// --- samples on save ---

String* StandardModule::prepareSampleFileForSave(String* samplePath, Event* fileMessage, String* previousProjectPath)
{
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(fileMessage);
    if (!message || !samplePath)
        return nullptr;
    auto* newProject = dynamic_cast<String*>(message->getPathName());
    const bool copyMedia = message->getMode() != 0;
    // A project saved where it already was needs nothing from its old place.
    String* reference = previousProjectPath;
    if (reference && newProject && reference->equals(newProject))
        reference = nullptr;
    log("StdMod.prepareSampleFileForSave, sample: %s project: %s previous: %s copy: %d\n", textOf(samplePath),
        textOf(newProject), textOf(reference), int(copyMedia));
    CadmoFile* file = CadmoFile::create(MM(), newProject);
    if (!file)
        return nullptr;
    if (copyMedia)
        return file->copyAudioFileToMediaFolder(samplePath->getChars(), reference ? reference->getChars() : nullptr);
    if (!reference)
        return nullptr;
    return CadmoFile::resolveMediaPathFor(MM(), samplePath->getChars(), reference->getChars());
}

} // namespace ostrel_model
