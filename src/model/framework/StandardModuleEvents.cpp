// The standard module's events and properties: the event codes a module serves (parameter
// commands, port-reference edits and their proxy undo, MIDI and OSC input, learn requests,
// automation tracks, property reads and writes), the property tables (interface state,
// evolve settings, generator selection, parameter details) and the offline events.
//
// Everything here runs on the thread of the module's domain (the engine's, inside its event
// delivery); what it sends elsewhere is made from the module's own memory manager.

#include "model/framework/StandardModule.h"
#include "model/framework/StandardModuleExport.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/ParamChangeCommand.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/device/EngineContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamDetail.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::HashMap;
using ostrel_base::HashMapEntry;
using ostrel_base::Integer;
using ostrel_base::ParamValueArray;
using ostrel_base::ParamValuePair;
using ostrel_base::StandardCommand;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;

namespace {

// Event codes served here that no event class names.
enum EventCode : uint32_t {
    kFileWasLoaded = ostrel_event::FileMessage::kFileWasLoaded,
    kExportModule = 1505,
    kPrintConnections = 1707,
    kLoadModuleSettings = 1715,
    kCopyAllToAllPresets = 2010,
    kCopyPortRefsToAllPresets = 2013,
    kCopyAllWithPortRefs = 2014,
    kSetAllToDefault = 2016,
    kMidiNote = ostrel_event::MidiEvent::kNoteOn,
    kMidiControlChange = ostrel_event::MidiEvent::kControlChange,
    kOscEvent = ostrel_event::OscEvent::kEventType,
    kDeleteAutomationTrack = 7018,
    kToggleAutomationTrack = 7019,
    kToggleAllAutomation = 7026,
};

// Checked down-casts that stay quiet on a mismatch: a wrong event class for a code is dropped
// like an unknown code.
template <class T>
T* as(Object* obj)
{
    return dynamic_cast<T*>(obj);
}

int32_t intOf(Object* obj, bool* ok)
{
    Integer* value = as<Integer>(obj);
    *ok = value != nullptr;
    return value ? value->getValue() : 0;
}

} // namespace

// --- events ---

void StandardModule::handleEvent(Event* event, uint64_t*, uint64_t*)
{
    if (!event)
        return;
    switch (event->getType()) {
    case ParamChangeCommand::kSetParam:
    case ParamChangeCommand::kGetParam:
    case ParamChangeCommand::kGetPortRefs:
    case ParamChangeCommand::kCopyToAllPresets:
    case ParamChangeCommand::kSetDefault:
        handleParamCommand(event);
        return;
    case ParamChangeCommand::kAddPortRef:
    case ParamChangeCommand::kRemovePortRef:
    case ParamChangeCommand::kClearPortRef:
        handlePortRefCommand(event);
        return;
    case kCopyAllToAllPresets:
        copyAllParamsToAllPresets(0);
        return;
    case kCopyAllWithPortRefs:
        copyAllParamsToAllPresets(1);
        return;
    case kCopyPortRefsToAllPresets:
        copyPortRefsToAllPresets();
        return;
    case kSetAllToDefault:
        setAllParamsToDefault();
        return;
    case kMidiNote:
        // Many keyboards send a key's release as a note-on of velocity 0: a parameter the
        // note toggles would flip back when the key is let go, so only the press counts.
        if (auto* midi = as<ostrel_event::MidiEvent>(event); midi && midi->getVelocity() > 0.0f)
            handleMidiNote(midi);
        return;
    case kMidiControlChange:
        if (auto* midi = as<ostrel_event::MidiEvent>(event))
            handleMidiCC(midi);
        return;
    case kOscEvent:
        if (auto* osc = as<ostrel_event::OscEvent>(event))
            handleOscEvent(osc);
        return;
    case kDeleteAutomationTrack:
    case kToggleAutomationTrack:
    case kToggleAllAutomation:
        handleAutomationMessage(event);
        return;
    case kLoadModuleSettings:
        loadModuleSettings(event);
        return;
    case kPrintConnections:
        printConnections();
        return;
    case PropertyCommand::kGetProperty:
    case PropertyCommand::kSetProperty:
        handlePropertyCommand(event);
        return;
    case PropertyCommand::kLearnMidi:
    case PropertyCommand::kUnlearnMidi:
    case PropertyCommand::kLearnOsc:
    case PropertyCommand::kUnlearnOsc:
        handleLearnCommand(event);
        return;
    case StandardCommand::kProxyUndoCommand:
    case StandardCommand::kProxyRedoCommand:
        handleProxyCommand(event);
        return;
    case kFileWasLoaded:
        fileWasLoaded(MM());
        return;
    case kExportFileDone:
        if (auto* message = as<StandardMessage>(event)) {
            auto* status = dynamic_cast<ostrel_base::Integer*>(message->getValueObject());
            exportFileDone(dynamic_cast<String*>(message->getArgObject()), status ? status->getValue() : -1);
        }
        return;
    default:
        // 3007 and 3008 are meant for other receivers; everything else is not ours either.
        return;
    }
}

void StandardModule::handleParamCommand(Event* event)
{
    auto* command = as<ParamChangeCommand>(event);
    if (!command)
        return;
    const uint32_t paramId = command->getParamId();
    const uint32_t index = command->getIndex();
    switch (command->getType()) {
    case ParamChangeCommand::kSetParam: {
        const int32_t presetNum = command->getPresetNum();
        // The sender's reference number travels in the value word so that the change it
        // caused can be told apart when it comes back published.
        if (presetNum < 0 || presetNum == currPresetNum)
            setParamById(paramId, index, command->getParamValue(), 1, command->getValue(), kFromController);
        else
            setIndexedParamByIdForPreset(paramId, index, presetNum, command->getParamValue());
        return;
    }
    case ParamChangeCommand::kGetParam:
        postToDomain(ostrel_event::ParamChangedMessage::create(MM(), getEntityId(), command->getSource(), paramId,
                                                               index, getIndexedParamById(paramId, index)));
        return;
    case ParamChangeCommand::kGetPortRefs: {
        ParamValueArray* values = getParamValueArray(paramId);
        const uint32_t count = values ? values->getCount() : 0;
        for (uint32_t i = 0; i < count; ++i)
            postToDomain(ostrel_event::ParamChangedMessage::create(MM(), getEntityId(), command->getSource(),
                                                                   paramId, i, values->getValue(i)));
        // The answer ends with the reference the request carried: an empty list sends nothing
        // else, and a refused connection is told from a late answer only by this end.
        if (auto* end = ostrel_event::ParamChangedMessage::create(MM(), getEntityId(), command->getSource(), paramId,
                                                                  count, command->getParamValue())) {
            end->setType(ostrel_event::ParamChangedMessage::kPortRefsListed);
            postToDomain(end);
        }
        return;
    }
    case ParamChangeCommand::kCopyToAllPresets:
        copyParamToAllPresets(paramId, index);
        return;
    case ParamChangeCommand::kSetDefault:
        setParamToDefault(paramId, index);
        return;
    default:
        return;
    }
}

void StandardModule::handlePortRefCommand(Event* event)
{
    auto* command = as<ParamChangeCommand>(event);
    if (!command)
        return;
    const uint32_t paramId = command->getParamId();
    const ParamValue& portRef = command->getParamValue();
    // Editing a reference by hand ends its link to the partner parameter.
    clearPortRefsLinked();
    switch (command->getType()) {
    case ParamChangeCommand::kAddPortRef:
        // Its undo connects again what a single connection's new reference replaced.
        command->setPrevValue(replacedPortRef(paramId));
        addPortRefParam(paramId, portRef);
        break;
    case ParamChangeCommand::kRemovePortRef:
        // Module number 0 marks an empty reference: there is nothing to disconnect.
        if (portRef.isPortRef() && portRef.getModuleId() != 0)
            disconnectPortRef(paramId, portRef);
        break;
    default:
        // Its undo connects again what a single connection held ("None" chosen from a menu).
        command->setPrevValue(replacedPortRef(paramId));
        disconnectAllPortRefs(paramId);
        break;
    }
    connectPortRefParam(paramId);
    // Adds, removes and clears can be undone from the interface through a proxy, which names
    // them by their undo reference number only.
    putPendingCommand(command->getUndoRefNum(), command);
}

void StandardModule::handleProxyCommand(Event* event)
{
    auto* proxy = as<ostrel_base::Command>(event);
    if (!proxy)
        return;
    auto* original = as<ostrel_base::Command>(getPendingCommand(proxy->getUndoRefNum()));
    if (!original) {
        logError("StandardModule.handleProxyCommand NO ORIGINAL, ref: %d\n", int(proxy->getUndoRefNum()));
        return;
    }
    ostrel_base::Command* command =
        proxy->getType() == StandardCommand::kProxyUndoCommand ? original->getUndoCommand() : original;
    if (!command)
        return;
    uint64_t result1 = 0;
    uint64_t result2 = 0;
    handleEvent(command, &result1, &result2);
    auto* edit = as<ParamChangeCommand>(command);
    if (edit && (edit->getType() == ParamChangeCommand::kAddPortRef ||
                 edit->getType() == ParamChangeCommand::kRemovePortRef))
        setAllIndexesChanged(edit->getParamId());
}

void StandardModule::handleLearnCommand(Event* event)
{
    auto* command = as<PropertyCommand>(event);
    if (!command)
        return;
    const uint32_t type = command->getType();
    if (type == PropertyCommand::kUnlearnMidi) {
        UNlearnMidiAssignForParam(command);
        return;
    }
    if (type == PropertyCommand::kUnlearnOsc) {
        unlearnOscAssignForParam(command);
        return;
    }
    // A learn waits in the engine for the next suitable MIDI or OSC message; a newer request
    // replaces (and releases) the one still waiting.
    EngineContext* context = getEngineContextVirtual();
    if (!context) {
        logError("StdMod.handleEvent, no engine context for learn request: %d\n", int(type));
        return;
    }
    if (type == PropertyCommand::kLearnMidi)
        context->setMidiLearnTarget(command);
    else
        context->setOscLearnTarget(command);
}

void StandardModule::handleAutomationMessage(Event* event)
{
    if (event->getType() == kToggleAllAutomation) {
        toggleAllAutomation();
        return;
    }
    auto* message = as<StandardMessage>(event);
    if (!message)
        return;
    bool idOk = false;
    bool indexOk = false;
    const int32_t paramId = intOf(message->getArgObject(), &idOk);
    const int32_t index = intOf(message->getValueObject(), &indexOk);
    if (!idOk || !indexOk) {
        logError("StdMod.handleEvent, automation track event: %d needs two Integers\n", int(event->getType()));
        return;
    }
    if (event->getType() == kDeleteAutomationTrack)
        deleteAutomationTrack(uint32_t(paramId), uint32_t(index));
    else
        toggleAutomationTrack(uint32_t(paramId), uint32_t(index));
}

void StandardModule::handlePropertyCommand(Event* event)
{
    auto* command = as<PropertyCommand>(event);
    if (!command)
        return;
    if (command->getType() == PropertyCommand::kGetProperty)
        answerProperty(command);
    else
        setPropertyAndPublish(command);
}

// A read that finds nothing sends nothing. The reply carries its own copy of the request's
// argument: the request ends with this cycle and the reply may cross to another domain.
void StandardModule::answerProperty(PropertyCommand* command)
{
    Object* value = getIndexedProperty(command->getPropertyId(), command->getIndex(), command->getArgObject());
    if (!value)
        return;
    Object* args = command->getArgObject();
    auto* reply = ostrel_event::PropertyChangedMessage::create(MM(), getEntityId(), command->getSource(),
                                                               command->getPropertyId(),
                                                               args ? args->clone() : nullptr, value);
    if (!reply)
        return;
    reply->setIndex(command->getIndex());
    postToDomain(reply);
}

void StandardModule::setPropertyAndPublish(PropertyCommand* command)
{
    const uint32_t propertyId = command->getPropertyId();
    const int32_t index = command->getIndex();
    Object* value = command->getValueObject();
    Object* args = command->getArgObject();
    setIndexedProperty(propertyId, index, value, args);
    ostrel_base::Domain* domain = getDomain();
    if (!domain || domain->countPropertySubscribers(getEntityId(), propertyId) == 0)
        return;
    if (args)
        domain->notifyPropertyChanged(getEntityId(), propertyId, args->clone(), value);
    else if (index >= 0)
        domain->notifyPropertyChanged(getEntityId(), propertyId, index, nullptr, value);
    else
        domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr, value);
}

void StandardModule::postToDomain(Event* event)
{
    if (!event)
        return;
    ostrel_base::Domain* domain = getDomain();
    if (!domain) {
        logError("StdMod.handleEvent, no domain to answer event: %d\n", int(event->getType()));
        return;
    }
    domain->postEvent(event);
}

int32_t StandardModule::handleOfflineEvent(Event* event)
{
    if (!event || event->getType() != kExportModule)
        return 0;
    return StandardModuleExport::handle(this, event, ostrel_base::Domain::getCurrentDomain());
}

void StandardModule::loadModuleSettings(Event* command) { applyModuleSettings(command); }

// --- properties ---

Object* StandardModule::getProperty(uint32_t propertyId, Object* args)
{
    ModuleMeta* meta = getModuleMeta();
    switch (propertyId) {
    case kPropParamMetas:
        return meta && meta->getParamMetaList() ? meta->getParamMetaList()->clone() : nullptr;
    case kPropPortMetas:
        return meta && meta->getPortMetaList() ? meta->getPortMetaList()->clone() : nullptr;
    case kModuleSize:
        return Integer::create(MM(), int32_t(moduleSize));
    case kPropModuleError:
        return Integer::create(MM(), int32_t(moduleError));
    case kModuleMinimized:
        return Integer::create(MM(), int32_t(minimized));
    case kPropSupportedEvoTrans: {
        ParamValueArray* array = ParamValueArray::create(MM(), kSupportedEvoTransCapacity);
        array->addInt(0);
        addSupportedEvoTrans(array);
        return array;
    }
    case kPropEvolvePeriodX:
    case kPropEvolvePeriodX + 1:
    case kPropEvolvePeriodX + 2:
        return Integer::create(MM(), int32_t(evolvePeriod[propertyId - kPropEvolvePeriodX]));
    case kPropEvolveEnabled:
        return Integer::create(MM(), int32_t(evolveEnabled));
    case kPropGeneratorAlgName:
        return generatorAlgName ? generatorAlgName->clone() : nullptr;
    case kGeneratorSupportedAlgs: {
        String* key = getGeneratorKey();
        return key ? getSupportedAlgNames(key) : nullptr;
    }
    case kPropGeneratorAlgIndex:
        return Integer::create(MM(), int32_t(generatorAlgIndex));
    default:
        return CadmoModelObject::getProperty(propertyId, args);
    }
}

Object* StandardModule::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    if (propertyId >= kPropEvolveTransX && propertyId < kPropEvolveListX + 3)
        return getEvolveProperty(propertyId, index);
    if (propertyId == kModuleParamDetailMap)
        return checkedParamDetailMap();
    return getProperty(propertyId, args);
}

// A step nobody set reads as transformation 0 at probability 100; reading does not create it.
Object* StandardModule::getEvolveProperty(uint32_t propertyId, int32_t index)
{
    if (propertyId >= kPropEvolveListX) {
        ArrayList* list = evolveParams[propertyId - kPropEvolveListX];
        return list ? list->clone() : nullptr;
    }
    const bool probability = propertyId >= kPropEvolveProbX;
    const uint32_t dimension = propertyId - (probability ? kPropEvolveProbX : kPropEvolveTransX);
    ArrayList* list = evolveParams[dimension];
    auto* step = list && index >= 0 ? as<ParamValuePair>(list->get(uint32_t(index))) : nullptr;
    if (!step)
        return Integer::create(MM(), probability ? kDefaultEvolveProb : 0);
    return Integer::create(MM(), (probability ? step->getSecond() : step->getFirst()).getInt());
}

// The interface reads the map to show assignments. A value read from a damaged file that is
// neither a detail nor a list of details is left out rather than handed on as a list.
Object* StandardModule::checkedParamDetailMap()
{
    if (!paramDetailMap)
        return nullptr;
    HashMap* copy = HashMap::create(MM(), paramDetailMap->getBucketCount());
    for (HashMapEntry& e : *paramDetailMap) {
        Object* value = e.value;
        if (value && value->getTypeCode() == ParamDetail::kTypeCode) {
            copy->set(e.key->clone(), value->clone());
            continue;
        }
        auto* list = value && value->getTypeCode() == ArrayList::kTypeCode ? static_cast<ArrayList*>(value)
                                                                           : nullptr;
        if (!list) {
            logError("StdMod.getProperty, param detail map entry of wrong class dropped\n");
            continue;
        }
        ArrayList* details = ArrayList::create(MM(), list->size());
        for (uint32_t i = 0; i < list->size(); ++i) {
            Object* item = list->get(i);
            details->set(i, item && item->getTypeCode() == ParamDetail::kTypeCode ? item->clone() : nullptr);
        }
        copy->set(e.key->clone(), details);
    }
    return copy;
}

void StandardModule::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    bool ok = false;
    switch (propertyId) {
    case kModuleSize:
    case kPropModuleError: {
        const int32_t v = intOf(value, &ok);
        if (!ok)
            break;
        (propertyId == kModuleSize ? moduleSize : moduleError) = uint32_t(v);
        notifyProperty(propertyId, value);
        return;
    }
    case kModuleMinimized: {
        const int32_t v = intOf(value, &ok);
        if (!ok)
            break;
        minimized = uint32_t(v);
        return;
    }
    case kPropReplaceParamDetail:
        if (ParamDetail* detail = as<ParamDetail>(value)) {
            replaceParamDetailForParam(detail->getParamId(), detail->getIndex(), detail);
            return;
        }
        break;
    case kPropAllParamsChanged:
        setAllParamsChanged();
        return;
    default:
        CadmoModelObject::setProperty(propertyId, value, args);
        return;
    }
    logError("StdMod.setProperty, property: %d has a value of the wrong class, refused\n", int(propertyId));
}

void StandardModule::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (propertyId >= kPropEvolveTransX && propertyId <= kPropEvolveEnabled) {
        if (!setEvolveProperty(propertyId, index, value))
            logError("StdMod.setProperty, property: %d needs an Integer, refused\n", int(propertyId));
        return;
    }
    switch (propertyId) {
    case kPropGeneratorAlgName: {
        String* name = as<String>(value);
        if (value && !name) {
            logError("StdMod.setProperty, property: %d needs a String, refused\n", int(propertyId));
            return;
        }
        ostrel_base::assignRetained(generatorAlgName, name);
        return;
    }
    case kPropGeneratorAlgIndex: {
        bool ok = false;
        const int32_t v = intOf(value, &ok);
        if (!ok) {
            logError("StdMod.setProperty, property: %d needs an Integer, refused\n", int(propertyId));
            return;
        }
        generatorAlgIndex = uint32_t(v);
        lookupGeneratorAlgByIndex(generatorAlgIndex);
        return;
    }
    default:
        setProperty(propertyId, value, args);
        return;
    }
}

// Properties 1046 to 1058 (the lists 1052 to 1054 are read-only and ignored here). False when
// the value is not an Integer.
bool StandardModule::setEvolveProperty(uint32_t propertyId, int32_t index, Object* value)
{
    bool ok = false;
    const int32_t v = intOf(value, &ok);
    if (!ok)
        return false;
    if (propertyId < kPropEvolveProbX) {
        setEvolveStep(propertyId - kPropEvolveTransX, index, v, false);
    } else if (propertyId < kPropEvolveListX) {
        setEvolveStep(propertyId - kPropEvolveProbX, index, v, true);
    } else if (propertyId >= kPropEvolvePeriodX && propertyId < kPropEvolveEnabled) {
        const uint32_t dimension = propertyId - kPropEvolvePeriodX;
        evolvePeriod[dimension] = uint32_t(v);
        evolveCount[dimension] = 0;
    } else if (propertyId == kPropEvolveEnabled) {
        setEvolveEnabled(uint32_t(v));
    }
    return true;
}

void StandardModule::setEvolveStep(uint32_t dimension, int32_t index, int32_t value, bool probability)
{
    ArrayList* list = evolveParams[dimension];
    auto* existing = list && index >= 0 ? as<ParamValuePair>(list->get(uint32_t(index))) : nullptr;
    ParamValuePair* step = existing ? existing
                                    : ParamValuePair::create(MM(), ParamValue::fromInt(0),
                                                             ParamValue::fromInt(kDefaultEvolveProb));
    if (probability)
        step->setSecond(ParamValue::fromInt(value));
    else
        step->setFirst(ParamValue::fromInt(value));
    setEvolveSettingsProp(dimension, index, step);
}

void StandardModule::setEvolveSettingsProp(uint32_t dimension, int32_t index, Object* pair)
{
    if (dimension >= 3 || !evolveParams[dimension])
        return;
    if (index < 0 || !as<ParamValuePair>(pair)) {
        logError("StdMod.setEvolveSettingsProp, bad step: %d for dimension: %d\n", int(index), int(dimension));
        return;
    }
    evolveParams[dimension]->set(uint32_t(index), pair);
}

// Switching auto-evolve on with no period set would evolve nothing: every dimension then
// gets the default period, and the panel is told.
void StandardModule::setEvolveEnabled(uint32_t enabled)
{
    const bool fillPeriods =
        evolveEnabled == 0 && enabled == 1 && evolvePeriod[0] == 0 && evolvePeriod[1] == 0 && evolvePeriod[2] == 0;
    evolveEnabled = enabled;
    if (!fillPeriods)
        return;
    for (uint32_t d = 0; d < 3; ++d) {
        evolvePeriod[d] = kDefaultEvolvePeriod;
        notifyProperty(kPropEvolvePeriodX + d, Integer::create(MM(), int32_t(kDefaultEvolvePeriod)));
    }
}

} // namespace ostrel_model
