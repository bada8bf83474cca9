// The standard module's MIDI and OSC learn: any value of a parameter (an id and an index) can
// be driven by a MIDI note, a MIDI controller or an OSC address. The assignment lives in the
// value's ParamDetail, kept in the parameter-detail map (saved with the module); while the
// module is set up for production it subscribes to the matching events of its own domain and
// files the detail under the event key in midiAssignMap or oscAssignMap, so an incoming event
// finds its detail with one lookup.
//
// Engine thread: the handlers of incoming controllers, notes and OSC values look the detail up
// with the module's lookup key and write through setParamById; they take memory only from the
// domain's manager. Learning, unlearning and the detail map run on the module's domain thread
// when commands arrive, and may make details, keys and lists from the domain's manager.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

// The property under which a changed detail goes to the module's subscribers.
constexpr uint32_t kPropParamDetail = 1108;

bool isMidiAssignment(uint32_t type)
{
    return type == ParamDetail::kAssignMidiNote || type == ParamDetail::kAssignMidiController;
}

uint32_t oscAddressHash(String* address) { return uint32_t(address->hash()); }

uint32_t oscKeyOf(String* address)
{
    return ostrel_base::Event::makeEventKey(OscEvent::kEventType, 0, oscAddressHash(address));
}


// A list value as a float; anything that is not a number reads as not-a-number, which the
// OSC setter refuses.
float listValueAsFloat(const ParamValue& v)
{
    if (v.isFloat())
        return v.getFloat();
    if (v.isInt())
        return float(v.getInt());
    return std::numeric_limits<float>::quiet_NaN();
}

// The first list argument of an OSC event (command arguments, if any, come before it).
ostrel_base::ParamValueArray* listArgument(OscEvent* event)
{
    for (uint32_t i = 0; i < event->getArgCount(); ++i)
        if (auto* list = dynamic_cast<ostrel_base::ParamValueArray*>(event->getArg(i)))
            return list;
    return nullptr;
}

// The index a learn or unlearn command carries: its Integer (argument, else value), else the
// command's own index field.
uint32_t commandIndex(ostrel_event::PropertyCommand* command)
{
    if (auto* i = dynamic_cast<Integer*>(command->getArgObject()))
        return uint32_t(i->getValue());
    if (auto* i = dynamic_cast<Integer*>(command->getValueObject()))
        return uint32_t(i->getValue());
    return uint32_t(command->getIndex());
}

} // namespace

// --- the parameter-detail map ---

// An entry of the map is a list of details (indexed parameter) or one detail (plain
// parameter). A map read from a file may hold anything: what is neither is dropped here, so
// no caller ever treats a foreign object as a list or a detail.
static Object* checkedDetailEntry(StandardModule* self, HashMap* map, Integer* key, uint32_t paramId)
{
    key->setValue(int32_t(paramId));
    Object* entry = map->get(key);
    if (!entry || dynamic_cast<ArrayList*>(entry) || dynamic_cast<ParamDetail*>(entry))
        return entry;
    self->logError("StdMod, dropping a %s where a param detail belongs, paramId: %d\n",
                   ostrel_base::typeCodeText(entry->getTypeCode()).text, int(paramId));
    key->setValue(int32_t(paramId));
    map->removeKey(key, 0);
    return nullptr;
}

// Entry `index` of a detail list; a foreign object there is cleared with a log line.
static ParamDetail* checkedDetailAt(StandardModule* self, ArrayList* list, uint32_t index, uint32_t paramId)
{
    Object* item = list->get(index);
    if (!item)
        return nullptr;
    if (auto* detail = dynamic_cast<ParamDetail*>(item))
        return detail;
    self->logError("StdMod, dropping a %s from the param detail list, paramId: %d index: %d\n",
                   ostrel_base::typeCodeText(item->getTypeCode()).text, int(paramId), int(index));
    list->set(index, nullptr);
    return nullptr;
}

ParamDetail* StandardModule::getParamDetail(uint32_t paramId, uint32_t index, uint32_t create)
{
    if (!paramDetailMap || !lookupKey)
        return nullptr;
    Object* entry = checkedDetailEntry(this, paramDetailMap, lookupKey, paramId);
    if (auto* list = dynamic_cast<ArrayList*>(entry)) {
        ParamDetail* detail = checkedDetailAt(this, list, index, paramId);
        if (detail || !create)
            return detail;
    } else if (auto* detail = dynamic_cast<ParamDetail*>(entry)) {
        if (index == 0)
            return detail;
        logError("StdMod, illegal index: %d for fetching param detail, paramId: %d\n", int(index), int(paramId));
        return nullptr;
    } else if (!create) {
        return nullptr;
    }
    ModuleMeta* moduleDef = getModuleMeta();
    return createParamDetailForParam(moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr, index);
}

void StandardModule::setParamDetailForParam(uint32_t paramId, uint32_t index, ParamDetail* detail)
{
    ParamMeta* meta = paramMetaOrLog(paramId);
    if (!meta || !detail || !paramDetailMap || !lookupKey)
        return;
    if (!meta->isArray()) {
        if (index != 0)
            logError("StdMod, illegal index: %d for setting param detail\n", int(index));
        setParamDetailForParam(paramId, detail);
        return;
    }
    // A list grows to any index it is given; the parameter's array does not.
    if (index >= meta->getArraySize()) {
        logError("StdMod.setParamDetailForParam, index: %d beyond the param's %d values, paramId: %d\n", int(index),
                 int(meta->getArraySize()), int(paramId));
        return;
    }
    Object* entry = checkedDetailEntry(this, paramDetailMap, lookupKey, paramId);
    auto* list = dynamic_cast<ArrayList*>(entry);
    if (entry && !list) {
        logError("StdMod.setParamDetailForParam, invalid object for indexed param!\n");
        return;
    }
    if (!list) {
        list = ArrayList::create(MM(), meta->getArraySize());
        Integer* key = Integer::create(MM(), int32_t(paramId));
        if (!list || !key)
            return;
        paramDetailMap->set(key, list);
    }
    list->set(index, detail);
}

void StandardModule::setParamDetailForParam(uint32_t paramId, ParamDetail* detail)
{
    if (!paramDetailMap || !detail)
        return;
    if (Integer* key = Integer::create(MM(), int32_t(paramId)))
        paramDetailMap->set(key, detail);
}

ParamDetail* StandardModule::createParamDetailForParam(ParamMeta* meta, uint32_t index)
{
    if (!meta)
        return nullptr;
    const uint32_t paramId = meta->getParamId();
    const uint32_t at = meta->isArray() ? index : 0;
    if (meta->isArray() && at >= meta->getArraySize()) {
        logError("StdMod.createParamDetailForParam, index: %d beyond the param's %d values, paramId: %d\n", int(at),
                 int(meta->getArraySize()), int(paramId));
        return nullptr;
    }
    ParamDetail* detail = ParamDetail::create(MM(), paramId, at, uint32_t(meta->getOffset()));
    if (!detail)
        return nullptr;
    setParamDetailForParam(paramId, at, detail);
    // Refused by the map (a single detail where the list belongs): an unfiled detail would
    // be learnt, subscribed and then lost with the module's file.
    return findParamDetail(paramId, at) == detail ? detail : nullptr;
}

ParamDetail* StandardModule::getOrCreateParamDetail(uint32_t paramId, uint32_t create)
{
    return getParamDetail(paramId, 0, create);
}

void StandardModule::replaceParamDetailForParam(uint32_t paramId, uint32_t index, ParamDetail* detail)
{
    if (!detail)
        return;
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    const bool indexed = meta && meta->isArray();
    // The old detail's subscriptions go first, of every kind, so the new detail's are the
    // only ones left for this value. A plain parameter's detail is replaced whatever the
    // index (the lookup logs a wrong one), so that is the old one.
    ParamDetail* old = getParamDetail(paramId, index, 0);
    if (!old && !indexed && index != 0)
        old = findParamDetail(paramId, 0);
    if (old) {
        old->retain();
        if (isMidiAssignment(old->getAssignType()))
            unsetupParamMidiAssn(old);
        unsetupParamOscAssn(old);
    }
    if (indexed)
        setParamDetailForParam(paramId, index, detail);
    else
        setParamDetailForParam(paramId, detail);
    // Refused by the map: the old detail stays, and so do its assignments.
    ParamDetail* filed = indexed ? findParamDetail(paramId, index) : detail;
    ParamDetail* live = filed == detail ? detail : old;
    if (live) {
        if (isMidiAssignment(live->getAssignType()))
            setupParamMidiAssn(live);
        setupParamOscAssn(live);
    }
    if (old)
        old->release();
}

// --- subscriptions ---

void StandardModule::subscribeToEvent(uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    if (ostrel_base::Domain* domain = getDomain())
        domain->subscribeToEvent(getEntityId(), domain->getEntityId(), eventType, qualifier1, qualifier2);
}

void StandardModule::unsubscribeFromEvent(uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2)
{
    if (ostrel_base::Domain* domain = getDomain())
        domain->unsubscribeFromEvent(getEntityId(), domain->getEntityId(), eventType, qualifier1, qualifier2);
}

void StandardModule::subscribeToOscEvent(String* address)
{
    if (!address)
        return;
    const uint32_t hash = oscAddressHash(address);
    log("StandardModule::subscribeToOscEvent, addr: %s hash: %d\n", textOf(address), int(hash));
    subscribeToEvent(OscEvent::kEventType, 0, hash);
}

void StandardModule::unsubscribeFromOscEvent(String* address)
{
    if (address)
        unsubscribeFromEvent(OscEvent::kEventType, 0, oscAddressHash(address));
}

// The detail filed under `key` in an assignment map, or null.
static ParamDetail* assignedDetail(HashMap* map, Integer* lookup, uint32_t key)
{
    if (!map || !lookup)
        return nullptr;
    lookup->setValue(int32_t(key));
    return dynamic_cast<ParamDetail*>(map->get(lookup));
}

void StandardModule::setupParamMidiOscAssign()
{
    log("StdMod.setupParamMidiOscAssign\n");
    if (!paramDetailMap || !lookupKey)
        return;
    // Entries may be dropped on the way: walk a copy of the keys.
    ArrayList* keys = paramDetailMap->keys();
    for (uint32_t k = 0; keys && k < keys->size(); ++k) {
        auto* key = dynamic_cast<Integer*>(keys->get(k));
        if (!key) {
            logError("StdMod.setupParamMidiOscAssign, dropping an entry whose key is not a param id\n");
            paramDetailMap->removeKey(keys->get(k), 0);
            continue;
        }
        const uint32_t paramId = uint32_t(key->getValue());
        Object* entry = checkedDetailEntry(this, paramDetailMap, lookupKey, paramId);
        ParamDetail* single = dynamic_cast<ParamDetail*>(entry);
        auto* list = dynamic_cast<ArrayList*>(entry);
        if (single)
            log("StdMod.setupParamMidiAssin, paramId: %d cc: %d\n", int(paramId), int(single->getMidiNumber()));
        const uint32_t count = list ? list->size() : (single ? 1 : 0);
        for (uint32_t i = 0; i < count; ++i) {
            ParamDetail* detail = list ? checkedDetailAt(this, list, i, paramId) : single;
            if (!detail)
                continue;
            if (isMidiAssignment(detail->getAssignType()))
                setupParamMidiAssn(detail);
            if (detail->getOscAddress())
                setupParamOscAssn(detail);
        }
    }
}

void StandardModule::setupParamMidiAssn(ParamDetail* detail)
{
    if (!detail || !midiAssignMap)
        return;
    // Only a note or a controller has a MIDI key (the detail logs anything else).
    const uint32_t key = detail->getEventHash();
    if (key == 0)
        return;
    const uint32_t type = detail->getAssignType() == ParamDetail::kAssignMidiNote ? MidiEvent::kNoteOn
                                                                                  : MidiEvent::kControlChange;
    subscribeToEvent(type, detail->getChannelWord(), detail->getMidiNumber());
    if (Integer* k = Integer::create(MM(), int32_t(key)))
        midiAssignMap->set(k, detail);
    log("StdMod.setupParamMidiAssn, paramDetail: %p hash: %d\n", static_cast<void*>(detail), int(key));
}

void StandardModule::unsetupParamMidiAssn(ParamDetail* detail)
{
    if (!detail || !midiAssignMap || !isMidiAssignment(detail->getAssignType()))
        return;
    const uint32_t key = detail->getEventHash();
    ParamDetail* filed = assignedDetail(midiAssignMap, lookupKey, key);
    // Another value learnt the same note or controller since: the subscription is its now.
    if (filed && filed != detail)
        return;
    const uint32_t type = detail->getAssignType() == ParamDetail::kAssignMidiNote ? MidiEvent::kNoteOn
                                                                                  : MidiEvent::kControlChange;
    unsubscribeFromEvent(type, detail->getChannelWord(), detail->getMidiNumber());
    if (filed) {
        lookupKey->setValue(int32_t(key));
        midiAssignMap->removeKey(lookupKey, 0);
    }
}

void StandardModule::setupParamOscAssn(ParamDetail* detail)
{
    if (!detail || !oscAssignMap || !detail->getOscAddress())
        return;
    String* address = detail->getOscAddress();
    const uint32_t key = oscKeyOf(address);
    subscribeToOscEvent(address);
    if (Integer* k = Integer::create(MM(), int32_t(key)))
        oscAssignMap->set(k, detail);
    log("StdMod.setupParamOscAssn, paramDetail: %p paramId: %d index: %d hash: %u\n", static_cast<void*>(detail),
        int(detail->getParamId()), int(detail->getIndex()), key);
}

void StandardModule::unsetupParamOscAssn(ParamDetail* detail)
{
    if (!detail || !oscAssignMap || !detail->getOscAddress())
        return;
    const uint32_t key = oscKeyOf(detail->getOscAddress());
    ParamDetail* filed = assignedDetail(oscAssignMap, lookupKey, key);
    if (filed && filed != detail)
        return;
    unsubscribeFromOscEvent(detail->getOscAddress());
    if (filed) {
        lookupKey->setValue(int32_t(key));
        oscAssignMap->removeKey(lookupKey, 0);
    }
}

void StandardModule::clearAssignMaps()
{
    if (midiAssignMap)
        midiAssignMap->releaseAll();
    if (oscAssignMap)
        oscAssignMap->releaseAll();
}

// --- learning and unlearning ---

void StandardModule::learnMidiAssignForParam(MidiEvent* event, uint32_t paramId, uint32_t index)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    if (type != MidiEvent::kControlChange && type != MidiEvent::kNoteOn)
        return;
    ParamDetail* detail = getParamDetail(paramId, index, 1);
    if (!detail) {
        logError("StdMod.learnMidiAssignForParam, invalid param Id: %d\n", int(paramId));
        return;
    }
    // Re-learning replaces the value's assignment: the old note or controller lets go first.
    unsetupParamMidiAssn(detail);
    detail->setAssignType(type == MidiEvent::kControlChange ? ParamDetail::kAssignMidiController
                                                            : ParamDetail::kAssignMidiNote);
    detail->setChannelWord(event->getChannelWord());
    detail->setMidiNumber(uint32_t(event->getNoteNumber()));
    log("!!!StdMod.learnMidiAssignForParam, paramId: %d pd: %p assn type: %d\n", int(paramId),
        static_cast<void*>(detail), int(detail->getAssignType()));
    log(".. midi channel: %d cc num: %d\n", int(detail->getChannelWord()), int(detail->getMidiNumber()));
    setupParamMidiAssn(detail);
    publishParamDetail(detail);
}

void StandardModule::learnOscAssignForParam(OscEvent* event, uint32_t paramId, uint32_t index)
{
    log("StdMod.learnOscAssignForParam\n");
    if (!event)
        return;
    ParamDetail* detail = getParamDetail(paramId, index, 1);
    if (!detail) {
        logError("StdMod.learnOscAssignForParam, invalid param Id: %d\n", int(paramId));
        return;
    }
    unsetupParamOscAssn(detail);
    // The event's address may come from another domain's memory: the detail keeps its own.
    String* address = event->getAddress();
    detail->setOscAddress(address ? dynamic_cast<String*>(address->cloneWithMemoryManager(MM())) : nullptr);
    detail->setOscPort(event->getPort());
    log("StdMod.learnOscAssignForParam, addr: %s port: %d\n", textOf(detail->getOscAddress()),
        int(detail->getOscPort()));
    setupParamOscAssn(detail);
    publishParamDetail(detail);
}

void StandardModule::UNlearnMidiAssignForParam(ostrel_event::PropertyCommand* command)
{
    if (!command)
        return;
    const uint32_t paramId = command->getPropertyId();
    ParamDetail* detail = getParamDetail(paramId, commandIndex(command), 0);
    if (!detail) {
        logError("StdMod.UNlearnMidiAssignForParam, invalid param Id: %d\n", int(paramId));
        return;
    }
    unsetupParamMidiAssn(detail);
    detail->setAssignType(ParamDetail::kAssignNone);
    publishParamDetail(detail);
}

void StandardModule::unlearnOscAssignForParam(ostrel_event::PropertyCommand* command)
{
    log("StdMod.unlearnOscAssignForParam\n");
    if (!command)
        return;
    const uint32_t paramId = command->getPropertyId();
    ParamDetail* detail = getParamDetail(paramId, commandIndex(command), 0);
    if (!detail) {
        logError("StdMod.UNlearnMidiAssignForParam, invalid param Id: %d\n", int(paramId));
        return;
    }
    unsetupParamOscAssn(detail);
    detail->setOscAddress(nullptr);
    publishParamDetail(detail);
}

void StandardModule::publishParamDetail(ParamDetail* detail)
{
    // Each subscriber receives its own copy of the detail (the notification manager clones
    // the value per subscriber); the stored one never leaves this domain.
    if (detail)
        notifyProperty(kPropParamDetail, detail);
}

// --- incoming events ---

// A value index the parameter has: any index of an array parameter below its size; a plain
// parameter stores one value whatever the index.
static bool hasValueIndex(ParamMeta* meta, uint32_t index) { return !meta->isArray() || index < meta->getArraySize(); }

void StandardModule::handleMidiCC(MidiEvent* event)
{
    if (!event)
        return;
    const uint32_t key = uint32_t(event->hash());
    log("StdMod.handleMidiCC, cc num: %d ch: %d hash: %d\n", int(event->getControllerNumber()),
        int(event->getChannelWord()), int(key));
    // Byte 127 scales to a hair above 1: held to 1 so a float parameter stops at its maximum.
    if (ParamDetail* detail = assignedDetail(midiAssignMap, lookupKey, key))
        setParamFromNormalized(detail->getParamId(), detail->getIndex(),
                               clampFloat(event->getControlValue(), 0.0f, 1.0f));
}

void StandardModule::handleMidiNote(MidiEvent* event)
{
    // A note-on of velocity 0 is the key's release: only the press toggles.
    if (!event || !(event->getVelocity() > 0.0f))
        return;
    if (ParamDetail* detail = assignedDetail(midiAssignMap, lookupKey, uint32_t(event->hash())))
        handleMidiNoteAssn(detail->getParamId(), detail->getIndex());
}

void StandardModule::handleMidiNoteAssn(uint32_t paramId, uint32_t index)
{
    log("StdMod.handleMidiNoteAssn, paramId: %d\n", int(paramId));
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    if (!meta)
        return;
    if (!hasValueIndex(meta, index)) {
        logError("StdMod.handleMidiNoteAssn, index: %d beyond the param's values, paramId: %d\n", int(index),
                 int(paramId));
        return;
    }
    float min = meta->getMinAsFloat();
    float max = meta->getMaxAsFloat();
    getParamRangeAsFloat(paramId, -1, meta, &min, &max);
    const float mid = (min + max) * 0.5f;
    const ParamValue now = meta->isArray() ? getIndexedParamById(paramId, index) : getParamById(paramId);
    const float current = now.isInt() ? float(now.getInt()) : now.getFloat();
    // A note flips the value between the ends of its range: below the middle it goes to the
    // top, otherwise to the bottom.
    ParamValue value;
    if (meta->getValueType() == ParamMeta::kValueInt) {
        value.setInt(int32_t(current < mid ? max : min));
        setParamById(paramId, index, value, 1, 0, kFromController);
    } else if (meta->getValueType() == ParamMeta::kValueFloat) {
        value.setFloat(current < mid ? max : min);
        setParamById(paramId, index, value, 1, 0, kFromController);
    }
    setSessionChanged();
}

void StandardModule::handleOscEvent(OscEvent* event)
{
    log("StdMod.handle OSC event\n");
    if (!event)
        return;
    const uint32_t key = uint32_t(event->hash());
    ParamDetail* detail = assignedDetail(oscAssignMap, lookupKey, key);
    // Subscriptions are keyed by the address's hash: another address of the same hash must
    // not drive this one's parameter.
    String* learnt = detail ? detail->getOscAddress() : nullptr;
    String* address = event->getAddress();
    if (!learnt || !address || std::strcmp(learnt->getChars(), address->getChars()) != 0)
        return;
    log(".. got paramDetail: %p hash: %d\n", static_cast<void*>(detail), int(key));
    const uint32_t paramId = detail->getParamId();
    const uint32_t index = detail->getIndex();
    if (event->getArgType() == ostrel_event::kOscArgFloat) {
        handleOscAssn(paramId, index, event->getValue());
        return;
    }
    if (event->getArgType() != ostrel_event::kOscArgList)
        return;
    ostrel_base::ParamValueArray* list = listArgument(event);
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    if (!list || !meta || list->getCount() == 0)
        return;
    if (!meta->isArray()) {
        handleOscAssn(paramId, index, listValueAsFloat(list->getValue(0)));
        return;
    }
    // Consecutive values from the detail's index on, as far as the parameter's array goes.
    const uint32_t size = meta->getArraySize();
    if (index >= size)
        return;
    const uint32_t room = size - index;
    const uint32_t count = list->getCount() < room ? list->getCount() : room;
    for (uint32_t i = 0; i < count; ++i)
        handleOscAssn(paramId, index + i, listValueAsFloat(list->getValue(i)));
}

void StandardModule::handleOscAssn(uint32_t paramId, uint32_t index, float x)
{
    log("StdMod.handleOscAssn, paramId: %d idx: %d val: %f\n", int(paramId), int(index), double(x));
    // The value comes off the network: anything but a finite number is refused, the rest is
    // held to the 0..1 the range mapping expects.
    if (!std::isfinite(x)) {
        logWarning("StdMod.handleOscAssn, value is not a finite number, paramId: %d\n", int(paramId));
        return;
    }
    x = clampFloat(x, 0.0f, 1.0f);
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    if (!meta)
        return;
    if (!hasValueIndex(meta, index)) {
        logError("StdMod.handleOscAssn, index: %d beyond the param's values, paramId: %d\n", int(index),
                 int(paramId));
        return;
    }
    ParamValue value;
    if (meta->getValueType() == ParamMeta::kValueInt) {
        const float min = float(meta->getMinInt());
        const float max = float(meta->getMaxInt());
        value.setInt(int32_t(roundf(min + (max - min) * x)));
    } else if (meta->getValueType() == ParamMeta::kValueFloat) {
        const float min = meta->getMinFloat();
        const float max = meta->getMaxFloat();
        value.setFloat(min + (max - min) * x);
    } else {
        return;
    }
    setParamById(paramId, index, value, 1, 0, kFromController);
}

} // namespace ostrel_model
