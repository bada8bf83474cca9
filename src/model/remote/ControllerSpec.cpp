/*
 * Keeps the stored set-up of a control surface: names, channels, port, and a sparse list of
 * controls in which the slot index is the control key. init makes the containers, and the other
 * methods use them, mostly without a null check, so it has to run first. Copying and reading from
 * a stream both end in the spec owning its own strings and lists, with reading also applying the
 * bounds on keys, names and channels. Writing and reading go through the fields in one fixed
 * order, and the toggle states, file path and modified flag stay out of the stream.
 */
#include "model/remote/ControllerSpec.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/remote/ControllerSetupType.h"
#include "model/remote/EventMeta.h"

#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr uint32_t kSpecNameListCapacity = 2;
constexpr uint32_t kSpecChannelCapacity = 2;

String* specStringCopy(String* s) { return s ? static_cast<String*>(s->clone()) : nullptr; }

ArrayList* cloneSpecList(MemoryManager* mm, ArrayList* from, uint32_t capacity)
{
    // An empty slot is carried over as null and not skipped, because the index has a meaning: it
    // is the control key in eventMetas and the section in the name lists.
    ArrayList* copy = ArrayList::create(mm, 0, capacity);
    for (uint32_t i = 0; from && i < from->size(); ++i) {
        Object* item = from->get(i);
        Object* itemCopy = item ? item->clone() : nullptr;
        copy->set(i, itemCopy);
    }
    return copy;
}

String* specStringAt(ArrayList* list, uint32_t i) { return list ? dynamic_cast<String*>(list->get(i)) : nullptr; }

} // namespace

ControllerSpec* ControllerSpec::create(MemoryManager* mm) { return ostrel_base::create<ControllerSpec>(mm); }

// copyFrom and readEventMetas rely on these containers being there, even when they are empty.
void ControllerSpec::makeContainers()
{
    midiInputNames = ArrayList::create(MM(), 0, kSpecNameListCapacity);
    midiOutputNames = ArrayList::create(MM(), 0, kSpecNameListCapacity);
    midiChannels = ParamValueArray::create(MM(), 0, kSpecChannelCapacity);
    eventMetas = ArrayList::create(MM(), 0, kMetaCapacity);
}

void ControllerSpec::init(uint32_t autorelease)
{
    ControllerSpecInterface::init(autorelease);
    // The pointers are overwritten without a release, so init belongs on a fresh object or after
    // deInit; on a spec in use it would lose the references it holds.
    name = uuid = filePath = nullptr;
    setupType = modified = reserved = oscPortNum = 0;
    std::memset(programToggleStates, 0, sizeof programToggleStates);
    std::memset(noteToggleStates, 0, sizeof noteToggleStates);
    makeContainers();
}

void ControllerSpec::deInit()
{
    releaseAndClear(name);
    releaseAndClear(uuid);
    releaseAndClear(filePath);
    // The elements have to be released while the list can still be reached, hence releaseAll
    // before the list's own reference goes. midiChannels holds plain values and needs no such
    // step.
    if (eventMetas)
        eventMetas->releaseAll();
    releaseAndClear(eventMetas);
    if (midiInputNames)
        midiInputNames->releaseAll();
    releaseAndClear(midiInputNames);
    if (midiOutputNames)
        midiOutputNames->releaseAll();
    releaseAndClear(midiOutputNames);
    releaseAndClear(midiChannels);
    ControllerSpecInterface::deInit();
}

void ControllerSpec::setName(String* s) { assignRetained(name, s); }
void ControllerSpec::setUuid(String* s) { assignRetained(uuid, s); }
void ControllerSpec::setFilePath(String* s) { assignRetained(filePath, s); }

// --- copies ---

void ControllerSpec::copyFrom(ControllerSpec* other)
{
    // Copying a spec onto itself has to stop here, since the loop below releases the lists that
    // would then be cloned.
    if (!other || other == this)
        return;
    setName(specStringCopy(other->name));
    setUuid(specStringCopy(other->uuid));
    if (other->filePath)
        setFilePath(specStringCopy(other->filePath));
    setupType = other->setupType;
    reserved = other->reserved;
    for (ArrayList** list : {&midiInputNames, &midiOutputNames, &eventMetas}) {
        (*list)->releaseAll();
        releaseAndClear(*list);
    }
    midiInputNames = cloneSpecList(MM(), other->midiInputNames, kSpecNameListCapacity);
    midiOutputNames = cloneSpecList(MM(), other->midiOutputNames, kSpecNameListCapacity);
    eventMetas = cloneSpecList(MM(), other->eventMetas, kMetaCapacity);
    // A new array is made so that no old tail remains. If this spec held channels 5 and 9 and the
    // other holds just 3, overwriting in place would leave a count of two, and getEditMidiChannel
    // would still answer 9.
    releaseAndClear(midiChannels);
    midiChannels = ParamValueArray::create(MM(), 0, kSpecChannelCapacity);
    for (uint32_t i = 0; i < other->getNumMidiChannels(); ++i)
        midiChannels->setValue(i, other->midiChannels->getValue(i));
    oscPortNum = other->oscPortNum;
}

ControllerSpec* ControllerSpec::clone()
{
    // This makes a plain ControllerSpec, so a derived spec has to override clone, as the pedal
    // board's does, or its copies lose their class and extra fields.
    ControllerSpec* copy = create(MM());
    if (copy)
        copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* ControllerSpec::createRemoteDispatch(uint32_t, HashMap*, HashMap*, Object*, Object*)
{
    return nullptr;
}

// --- controls ---

ParamValueArray* ControllerSpec::getEventKeys()
{
    ParamValueArray* keys = ParamValueArray::create(MM(), 0);
    for (uint32_t key = 0; key < eventMetas->size(); ++key)
        if (eventMetas->get(key))
            keys->addValue(ParamValue::fromInt(int32_t(key)));
    return keys;
}

String* ControllerSpec::descriptionForKey(uint32_t) { return String::create(MM(), "???"); }

uint32_t ControllerSpec::controlTypeForKey(uint32_t) { return 0; }

EventMeta* ControllerSpec::getEventMeta(uint32_t key) { return EventMeta::cast(eventMetas->get(key)); }

// A null `meta` clears the slot. The limit comes from the virtual maxEventKey, so a kind with more
// keys widens it by overriding that method.
void ControllerSpec::setEventMeta(uint32_t key, EventMeta* meta)
{
    if (key > maxEventKey()) {
        logInCurrentDomain(kLogError, "ControllerSpec.setEventMeta, key out of range: %u\n", unsigned(key));
        return;
    }
    // The new meta is retained before the old one is released, because both can be the same object
    // and releasing first could destroy it.
    if (meta)
        meta->retain();
    if (Object* old = eventMetas->get(key))
        old->release();
    eventMetas->set(key, meta);
}

bool ControllerSpec::keyMatchesEvent(uint32_t key, Event* event)
{
    EventMeta* meta = getEventMeta(key);
    return meta && meta->matches(event);
}

EventMeta* ControllerSpec::findEventMeta(Event* event, uint32_t* key)
{
    // The lowest key wins: if keys 2 and 10 are learnt to the same control, this answers 2,
    // whereas the pedal board's kMatchOrder puts 10 first. `key` is left untouched when nothing
    // matches.
    for (uint32_t k = 0; k < eventMetas->size(); ++k) {
        EventMeta* meta = getEventMeta(k);
        if (meta && meta->matches(event)) {
            if (key)
                *key = k;
            return meta;
        }
    }
    return nullptr;
}

void ControllerSpec::setDefaultMidiMeta(uint32_t key)
{
    setEventMeta(key, MidiEventMeta::create(MM(), EventMeta::kUnassigned));
}

void ControllerSpec::setDefaultOscMeta(uint32_t key) { setEventMeta(key, OscEventMeta::create(MM(), "")); }

uint32_t ControllerSpec::getIoMode()
{
    // A spec whose type is still 0 has no row in the table and gets 0; type 3 gets 2. The two
    // methods below look up their columns in the same way.
    const ControllerSetupType* row = ControllerSetupType::find(setupType);
    return row ? row->ioMode : 0;
}

uint32_t ControllerSpec::getNavIoType()
{
    const ControllerSetupType* row = ControllerSetupType::find(setupType);
    return row ? row->navIoType : 0;
}

uint32_t ControllerSpec::getEditIoType()
{
    const ControllerSetupType* row = ControllerSetupType::find(setupType);
    return row ? row->editIoType : 0;
}

// --- endpoints and channels ---

String* ControllerSpec::getMidiInputName(uint32_t i) const { return specStringAt(midiInputNames, i); }
String* ControllerSpec::getMidiOutputName(uint32_t i) const { return specStringAt(midiOutputNames, i); }

namespace {

void setSpecNameAt(ArrayList* list, uint32_t i, String* name)
{
    if (i >= ControllerSpec::kMaxEndpointNames)
        return;
    // The clone is made and retained before the old string is released, so passing the string
    // already in this slot works. A null name gives a null copy, which empties the slot.
    String* copy = specStringCopy(name);
    if (copy)
        copy->retain();
    if (Object* old = list->get(i))
        old->release();
    list->set(i, copy);
}

} // namespace

void ControllerSpec::setMidiInputName(uint32_t i, String* n) { setSpecNameAt(midiInputNames, i, n); }
void ControllerSpec::setMidiOutputName(uint32_t i, String* n) { setSpecNameAt(midiOutputNames, i, n); }

uint32_t ControllerSpec::getMidiChannel(uint32_t i) const
{
    if (!midiChannels || i >= midiChannels->getCount())
        return 0;
    // A negative entry reads as 0, but there is no upper check here or in setMidiChannel; callers
    // pass 0..16, and readChannels sees to that for stored data.
    const int32_t c = midiChannels->getValue(i).asInt();
    return c > 0 ? uint32_t(c) : 0;
}

void ControllerSpec::setMidiChannel(uint32_t i, uint32_t channel)
{
    if (i < kMaxChannels)
        midiChannels->setValue(i, ParamValue::fromInt(int32_t(channel)));
}

uint32_t ControllerSpec::getNumMidiChannels() const { return midiChannels ? midiChannels->getCount() : 0; }

uint32_t ControllerSpec::getEditMidiChannel() const
{
    // With just channel 5 stored, both sections use 5; with 5 and 9, edit uses 9. A second entry
    // of 0 counts as stored and answers 0, with no fallback to the first.
    return getNumMidiChannels() >= 2 ? getMidiChannel(1) : getMidiChannel(0);
}

namespace {

uint32_t toggleSpecState(uint32_t* states, uint32_t n)
{
    // The table size itself is a valid argument that means "no such number": the pedal board
    // passes 128 for a damaged event and gets 0 with no state changed.
    if (n >= ControllerSpec::kNumToggles)
        return 0;
    states[n] = states[n] ? 0 : 1;
    return states[n];
}

} // namespace

// Programs and notes have tables of their own, so program 5 and note 5 toggle independently.
uint32_t ControllerSpec::toggleProgramState(uint32_t n) { return toggleSpecState(programToggleStates, n); }
uint32_t ControllerSpec::toggleNoteState(uint32_t n) { return toggleSpecState(noteToggleStates, n); }

// --- stream form ---

void ControllerSpec::traverse(Visitor* visitor, void* arg)
{
    // The interface holds no objects: a walk starts with this class's own.
    for (Object* o : {static_cast<Object*>(name), static_cast<Object*>(uuid), static_cast<Object*>(filePath),
                      static_cast<Object*>(eventMetas), static_cast<Object*>(midiInputNames),
                      static_cast<Object*>(midiOutputNames), static_cast<Object*>(midiChannels)})
        visitor->visit(o, arg);
}

uint32_t ControllerSpec::totalStreamSize()
{
    // The six objects added here have to be the ones writeReferencedObjects writes. The file path
    // is in neither, although traverse visits it, so it is not part of the saved form.
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(uuid) + totalStreamSizeOf(midiInputNames) +
           totalStreamSizeOf(midiOutputNames) + totalStreamSizeOf(midiChannels) + totalStreamSizeOf(eventMetas);
}

void ControllerSpec::writeReferencedObjects(ObjectOutputStream* out)
{
    ControllerSpecInterface::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(uuid);
    out->writeObject(midiInputNames);
    out->writeObject(midiOutputNames);
    out->writeObject(midiChannels);
    out->writeObject(eventMetas);
}

void ControllerSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpecInterface::writeToStream(out);
    // Nine words of 4 bytes follow the 8-byte header, which makes the 44 bytes of kSegmentSize.
    // initFromStream reads them in this same order, so a change here needs the same change there
    // and in the constant.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(uuid);
    out->writeUInt(setupType);
    out->writeUInt(reserved);
    out->writeObjectRef(midiInputNames);
    out->writeObjectRef(midiOutputNames);
    out->writeObjectRef(midiChannels);
    out->writeObjectRef(eventMetas);
    out->writeUInt(oscPortNum);
}

void ControllerSpec::readNameList(Object* obj, ArrayList* into, const char* what)
{
    auto* list = dynamic_cast<ArrayList*>(obj);
    if (obj && !list)
        logInCurrentDomain(kLogError, "ControllerSpec.initFromStream, %s is not a list\n", what);
    // A rejected name leaves its slot empty and the others keep their index: if name 0 is too
    // long, name 1 still lands in slot 1 and stays with the second section. setSpecNameAt stores
    // clones, so the spec does not hold on to the strings of the list it reads.
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* s = dynamic_cast<String*>(list->get(i));
        if (i >= kMaxEndpointNames || (s && s->length() > kMaxEndpointNameLength)) {
            logInCurrentDomain(kLogError, "ControllerSpec.initFromStream, %s %u left out\n", what, unsigned(i));
            continue;
        }
        setSpecNameAt(into, i, s);
    }
}

void ControllerSpec::readChannels(Object* obj)
{
    auto* channels = dynamic_cast<ParamValueArray*>(obj);
    const uint32_t n = channels ? channels->getCount() : 0;
    if (n > kMaxChannels)
        logInCurrentDomain(kLogError, "ControllerSpec.initFromStream, %u channels, kept %u\n", unsigned(n),
                           unsigned(kMaxChannels));
    for (uint32_t i = 0; i < n && i < kMaxChannels; ++i) {
        const int32_t c = channels->getValue(i).asInt();
        // An entry outside 0..16 becomes 0 and is not skipped, so later entries keep their
        // section: 17 and 3 are stored as 0 and 3.
        setMidiChannel(i, c >= 0 && c <= 16 ? uint32_t(c) : 0);
    }
}

void ControllerSpec::readEventMetas(Object* obj)
{
    auto* list = dynamic_cast<ArrayList*>(obj);
    const uint32_t n = list ? list->size() : 0;
    const uint32_t maxKey = maxEventKey();
    // The surplus is reported once and the loop stops at maxKey. With 300 entries and the default
    // limit, keys 0 to 255 are kept after a single line, where passing the rest to setEventMeta
    // would log 44 more.
    if (n > maxKey + 1)
        logInCurrentDomain(kLogError, "ControllerSpec.initFromStream, %u control keys, kept %u\n", unsigned(n),
                           unsigned(maxKey + 1));
    for (uint32_t key = 0; key < n && key <= maxKey; ++key)
        if (EventMeta* meta = EventMeta::cast(list->get(key)))
            setEventMeta(key, meta);
}

void ControllerSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The base part comes first, as in writeToStream, and nextSegment then moves to this class's
    // words. The containers made by init have to exist by now, because the read helpers fill them
    // and do not create them.
    ControllerSpecInterface::initFromStream(in, refNum);
    in->nextSegment();
    // A reference to an object that is not a String ends as a null name through the cast.
    setName(dynamic_cast<String*>(in->readObjectRefOrDefault(nullptr)));
    setUuid(dynamic_cast<String*>(in->readObjectRefOrDefault(nullptr)));
    setupType = in->readUIntOrDefault(0);
    reserved = in->readUIntOrDefault(0);
    readNameList(in->readObjectRefOrDefault(nullptr), midiInputNames, "input name");
    readNameList(in->readObjectRefOrDefault(nullptr), midiOutputNames, "output name");
    readChannels(in->readObjectRefOrDefault(nullptr));
    readEventMetas(in->readObjectRefOrDefault(nullptr));
    oscPortNum = in->readUIntOrDefault(0);
}

} // namespace ostrel_model
