/*
 * Keeps the descriptive fields of a model object and moves them in and out by three routes: plain
 * setters, property ids and the stream. A property write is checked for class, stored through the
 * same fields the plain setters use, and then, for most ids, passed to notifyProperty. Stream
 * reading first lets the entity level reset everything through setDefaults, then fills the fields
 * in the order writeToStream wrote them, dropping what has the wrong class. The held objects are
 * reference counted, so setDefaults, deInit, traverse and the stream methods each list them and
 * have to stay in step.
 */
#include "model/framework/CadmoModelObject.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Port.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace ostrel_model {

using namespace ostrel_base;

namespace {


// Clamps to 0..1 before scaling, so an out-of-range component cannot spill into the neighbouring
// byte of packedColor. Halves round up: 0.5 gives 127.5 and so 128, and 1.7 is clamped and gives
// 255.
uint32_t channelByte(float component)
{
    const float clamped = component < 0.0f ? 0.0f : (component > 1.0f ? 1.0f : component);
    return uint32_t(std::lround(clamped * 255.0f));
}

// 0xRRGGBBAA, the form colours take in log lines.
uint32_t packedColor(Color* c)
{
    return channelByte(c->getRed()) << 24 | channelByte(c->getGreen()) << 16 | channelByte(c->getBlue()) << 8 |
           channelByte(c->getAlpha());
}

// Lets an unset field be answered as null instead of calling clone through a null pointer.
Object* copyOf(Object* o) { return o ? o->clone() : nullptr; }

} // namespace

// Tests by dynamic_cast rather than by one type code, because the class is a base and its
// subclasses have to pass too.
CadmoModelObject* CadmoModelObject::cast(Object* o)
{
    if (auto* model = dynamic_cast<CadmoModelObject*>(o))
        return model;
    // Reached for null or a foreign class. The list of accepted codes has length 0, so no code can
    // match; `none` merely gives the call an address to point at.
    const uint32_t none = 0;
    return static_cast<CadmoModelObject*>(castByTypeCode(o, kClassName, &none, 0));
}

// --- initialisation ---

void CadmoModelObject::init(int32_t scope, uint16_t type) { initWithScope(scope, type); }

// Every way an instance comes to life (initWithScope, initWithId, stream reading) passes
// through the object init, so the defaults are set here once for all of them.
void CadmoModelObject::init(uint32_t autorelease)
{
    Entity::init(autorelease);
    setDefaults();
}

// Releases before it creates, so running it again on an object already in use leaks nothing; on a
// new object the fields are still null from their initialisers.
void CadmoModelObject::setDefaults()
{
    releaseAndClear(name);
    releaseAndClear(comment);
    releaseAndClear(color);
    releaseAndClear(author);
    releaseAndClear(authorUrl);
    releaseAndClear(category);
    releaseAndClear(tags);
    releaseAndClear(attachedObject);
    releaseAndClear(patchbay);
    releaseAndClear(uiState);
    releaseAndClear(pendingCommands);
    releaseAndClear(lookupKey);
    subId = 0;
    originalBpm = kDefaultOriginalBpm;
    productionFlag = 0;
    stateCode = kStateCreated;
    MemoryManager* mm = MM();
    // These three are stored without assignRetained: the reference that comes from create is the
    // one the field owns and deInit gives back.
    uiState = HashMap::create(mm, 0, kUiStateBuckets);
    pendingCommands = HashMap::create(mm, 0, kPendingCommandBuckets);
    lookupKey = Integer::create(mm, 0, 0);
}

// Gives up the same twelve references that setDefaults clears, and does so before the entity level
// is torn down. A newly added object field needs a line in both.
void CadmoModelObject::deInit()
{
    releaseAndClear(name);
    releaseAndClear(comment);
    releaseAndClear(color);
    releaseAndClear(category);
    releaseAndClear(author);
    releaseAndClear(authorUrl);
    releaseAndClear(tags);
    releaseAndClear(patchbay);
    releaseAndClear(lookupKey);
    releaseAndClear(attachedObject);
    releaseAndClear(uiState);
    releaseAndClear(pendingCommands);
    Entity::deInit();
}

// Visits the object itself first, then all twelve held objects. That is three more than the stream
// methods list: the pending commands, the lookup key and the patchbay are held at run time but not
// written.
void CadmoModelObject::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    for (Object* held : {static_cast<Object*>(name), static_cast<Object*>(comment), static_cast<Object*>(color),
                         static_cast<Object*>(category), static_cast<Object*>(tags), attachedObject,
                         static_cast<Object*>(author), static_cast<Object*>(authorUrl),
                         static_cast<Object*>(uiState), static_cast<Object*>(pendingCommands),
                         static_cast<Object*>(lookupKey), patchbay})
        visitor->visit(held, arg);
}

// --- the added operations ---

void CadmoModelObject::setProductionFlag(uint32_t flag)
{
    // The state code changes whatever the flag is, so passing 0 still leaves the object in the
    // production state.
    stateCode = kStateProduction;
    productionFlag = flag;
}

// Both arguments are required; with either one null the call logs and leaves the map as it was.
// setUiStateFromProperty relies on this check.
void CadmoModelObject::setUiStateProperty(Integer* key, Float* value)
{
    if (!key || !value) {
        logError("CadmoModelObject.setUiStateProperty, needs an Integer key and a Float value, key: %p val: %p\n",
                 static_cast<void*>(key), static_cast<void*>(value));
        return;
    }
    char text[64];
    log("CadmoModelObject.setUiStateProperty, key: %d val: %s\n", int(key->getValue()),
        Float::formatFixed(value->getValue(), text, sizeof text));
    if (!uiState)
        uiState = HashMap::create(MM(), 0, kUiStateBuckets);
    // Copies go in because the caller still owns its key and value: a later setValue on the
    // caller's key would otherwise change a key already filed in the map.
    uiState->set(key->clone(), value->clone());
}

HashMap* CadmoModelObject::getUiStateMap() { return uiState; }

// Sets the one shared lookupKey to the wanted number instead of making an Integer for each query.
// This works because the map matches keys by value: after setValue(7) it finds the entry stored
// under a cloned 7. The Float returned is the stored one, not a copy, so changing it changes the
// map's entry.
Float* CadmoModelObject::getUiStateValue(int32_t key)
{
    if (!uiState || !lookupKey)
        return nullptr;
    lookupKey->setValue(key);
    return dynamic_cast<Float*>(uiState->get(lookupKey));
}

// --- plain accessors ---

void CadmoModelObject::setName(String* value) { assignRetained(name, value); }
void CadmoModelObject::setComment(String* value) { assignRetained(comment, value); }
void CadmoModelObject::setColor(Color* value) { assignRetained(color, value); }
void CadmoModelObject::setAuthor(String* value) { assignRetained(author, value); }
void CadmoModelObject::setAuthorUrl(String* value) { assignRetained(authorUrl, value); }
void CadmoModelObject::setCategory(String* value) { assignRetained(category, value); }
void CadmoModelObject::setTags(ArrayList* value) { assignRetained(tags, value); }
void CadmoModelObject::setPatchbay(Object* value)
{
    assignRetained(patchbay, value);
    // An unconnected port reads silence from its module's patchbay.
    Port::forgetSteadyReads();
}
void CadmoModelObject::setAttachedObject(Object* value) { assignRetained(attachedObject, value); }

// A null command means removal, so one call serves both to file and to forget a reference. Unlike
// interface state, the command is handed to the map itself, without cloning.
void CadmoModelObject::putPendingCommand(int64_t reference, Object* command)
{
    if (!pendingCommands)
        pendingCommands = HashMap::create(MM(), 0, kPendingCommandBuckets);
    Long* key = Long::create(MM(), reference);
    if (command)
        pendingCommands->set(key, command);
    else
        pendingCommands->removeKey(key, 0);
}

// Exchanging the pointers needs no retain or release: each object still owns exactly one table and
// releases that one in deInit. A null `other` leaves the table alone.
void CadmoModelObject::swapPendingCommands(CadmoModelObject* other)
{
    if (other)
        std::swap(pendingCommands, other->pendingCommands);
}

Object* CadmoModelObject::getPendingCommand(int64_t reference)
{
    if (!pendingCommands)
        return nullptr;
    // References are 64 bits wide, so the shared lookupKey, set from an int32_t, will not do here
    // and a Long is made for the query.
    return pendingCommands->get(Long::create(MM(), reference));
}

// --- properties ---

String** CadmoModelObject::stringSlot(uint32_t propertyId)
{
    // Returns the address of the field, so that setStringProperty can replace it and getProperty
    // can read it through the same mapping. Both callers dereference the result unchecked; an id
    // added to their string cases must therefore be added here too.
    switch (propertyId) {
    case kPropName:
        return &name;
    case kPropComment:
        return &comment;
    case kPropCategory:
        return &category;
    case kPropAuthor:
        return &author;
    case kPropAuthorUrl:
        return &authorUrl;
    default:
        return nullptr;
    }
}

void CadmoModelObject::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // `args` matters to the interface state alone, where it carries the key. The attached object
    // and the interface state are stored without a call to notifyProperty in this class; an id not
    // listed goes to the entity level.
    switch (propertyId) {
    case kPropName:
    case kPropComment:
    case kPropCategory:
    case kPropAuthor:
    case kPropAuthorUrl:
        setStringProperty(propertyId, value);
        return;
    case kPropColor:
    case kPropDefaultColor:
        setColorProperty(propertyId, value);
        return;
    case kPropAttachedObject:
        setAttachedObject(value);
        return;
    case kPropTags:
        setTagsProperty(value);
        return;
    case kPropOriginalBpm:
        setOriginalBpmProperty(value);
        return;
    case kPropUiState:
        setUiStateFromProperty(value, args);
        return;
    default:
        Entity::setProperty(propertyId, value, args);
    }
}

// A value of the wrong class is refused: the field keeps what it had and nobody is told.
void CadmoModelObject::setStringProperty(uint32_t propertyId, Object* value)
{
    String* text = dynamic_cast<String*>(value);
    // Null clears a text, except the name, which must stay set: a null comment is stored as null,
    // while a null name is refused just like a value of another class.
    if ((value && !text) || (!text && propertyId == kPropName)) {
        logError("CadmoModelObject.setProperty, property: %d needs a String, refused\n", int(propertyId));
        return;
    }
    // The caller's String is retained, not copied. The slot cannot be null, since setProperty
    // sends just the five ids that stringSlot knows.
    assignRetained(*stringSlot(propertyId), text);
    switch (propertyId) {
    case kPropName:
        log("CadmoModelObject, setName: %s\n", textOf(text));
        break;
    case kPropComment:
        log("CadmoModelObject, setProp: %d comment: %s\n", int(propertyId), textOf(text));
        break;
    case kPropCategory:
        log("CadmoModelObject, setProp: %d category: %s\n", int(propertyId), textOf(text));
        break;
    case kPropAuthor:
        log("CadmoModelObject, setProp: %d author: %s\n", int(propertyId), textOf(text));
        break;
    default:
        log("CadmoModelObject, setProp: %d authorUrl: %s\n", int(propertyId), textOf(text));
        break;
    }
    notifyProperty(propertyId, text);
}

void CadmoModelObject::setColorProperty(uint32_t propertyId, Object* value)
{
    Color* given = dynamic_cast<Color*>(value);
    // A null value passes this test and clears the colour under kPropColor; under
    // kPropDefaultColor the next check ignores it.
    if (value && !given) {
        logError("CadmoModelObject.setProperty, property: %d needs a Color, refused\n", int(propertyId));
        return;
    }
    // The default colour only fills a gap: an object that has a colour keeps it.
    if (propertyId == kPropDefaultColor) {
        if (color || !given)
            return;
        log("CadmoModelObject, setDEFAULTColor: %x\n", packedColor(given));
    }
    // The object keeps its own copy, so later changes to the caller's Color do not reach it.
    Color* copy = given ? static_cast<Color*>(given->clone()) : nullptr;
    setColor(copy);
    // Reported as kPropColor even when the default id was used: what changed is the colour, and
    // that is the id its subscribers listen on.
    notifyProperty(kPropColor, color);
}

void CadmoModelObject::setTagsProperty(Object* value)
{
    // Null clears the tags; a list is retained as given, whereas getProperty answers with a clone
    // of it.
    ArrayList* list = dynamic_cast<ArrayList*>(value);
    if (value && !list) {
        logError("CadmoModelObject.setProperty, property: %d needs an ArrayList, refused\n", int(kPropTags));
        return;
    }
    setTags(list);
    log("CadmoModelObject, setProp: %d num tags: %d\n", int(kPropTags), list ? int(list->size()) : 0);
    notifyProperty(kPropTags, list);
}

void CadmoModelObject::setOriginalBpmProperty(Object* value)
{
    Float* bpm = dynamic_cast<Float*>(value);
    // Null is refused along with foreign classes, because the tempo is a plain float with no unset
    // state to fall back to.
    if (!bpm) {
        logError("CadmoModelObject.setProperty, property: %d needs a Float, refused\n", int(kPropOriginalBpm));
        return;
    }
    originalBpm = bpm->getValue();
    char text[64];
    log("CadmoModelObject set orig bpm: %s\n", Float::formatFixed(originalBpm, text, sizeof text));
    // The field is a bare number, so a Float is made to carry it to the subscribers.
    notifyProperty(kPropOriginalBpm, Float::create(MM(), originalBpm));
}

void CadmoModelObject::setUiStateFromProperty(Object* value, Object* args)
{
    // The key arrives in `args` and the number in `value`. A wrong class turns into null here, and
    // setUiStateProperty refuses null, so one check covers both cases.
    Integer* key = dynamic_cast<Integer*>(args);
    Float* stateValue = dynamic_cast<Float*>(value);
    setUiStateProperty(key, stateValue);
}

Object* CadmoModelObject::getProperty(uint32_t propertyId, Object* args)
{
    // Answers clones so that a caller can alter what it gets without touching the object; the
    // attached object is the exception and is handed out itself. The default colour and interface
    // state ids have no case here and fall through to the entity level.
    switch (propertyId) {
    case kPropName:
    case kPropComment:
    case kPropCategory:
    case kPropAuthorUrl:
        return copyOf(*stringSlot(propertyId));
    case kPropAuthor:
        log("CadmoModelObject get kPropAuthor: %p\n", static_cast<void*>(author));
        return copyOf(author);
    case kPropColor:
        return copyOf(color);
    case kPropAttachedObject:
        return attachedObject;
    case kPropTags:
        return copyOf(tags);
    case kPropOriginalBpm:
        return Float::create(MM(), originalBpm);
    default:
        return Entity::getProperty(propertyId, args);
    }
}

// Every subscriber gets its own copy of the message and of the value (the notification
// manager clones per subscriber), so the stored object never leaves this domain.
void CadmoModelObject::notifyProperty(uint32_t propertyId, Object* value)
{
    Domain* domain = getDomain();
    // Asking for the subscriber count first avoids a notification that nobody would receive. An
    // object without a domain has no one to tell, so its change stays silent.
    if (!domain || domain->countPropertySubscribers(getEntityId(), propertyId) == 0)
        return;
    domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr, value);
}

ostrel_event::PropertyChangedMessage* CadmoModelObject::olh_makePropertyChangedMsg(Domain* offlineDomain,
                                                                                 const EntityId& target,
                                                                                 uint32_t propertyId, Object* args,
                                                                                 Object* value)
{
    Domain* current = Domain::getCurrentDomain();
    // This reports the mismatch and carries on, so the message is still built below.
    if (current != offlineDomain)
        panic("MEM ERR, CMO WRONG DOMAIN, offlineDom: %p thread: %p\n", static_cast<void*>(offlineDomain),
              static_cast<void*>(current));
    // The memory comes from the domain that will send the message, not from this object's own;
    // this object's manager is used just when no domain is given.
    MemoryManager* mm = offlineDomain ? offlineDomain->getMemoryManager() : MM();
    auto* message = ostrel_event::PropertyChangedMessage::create(mm, getEntityId(), target, propertyId, args, value);
    log("CadmoModelObject::olh_makePropertyChangedMsg, prop: %d msg: %p\n", int(propertyId),
        static_cast<void*>(message));
    return message;
}

// --- stream form ---

template <class T>
T* CadmoModelObject::readField(ObjectInputStream* in, const char* field)
{
    // The reference is taken from the stream before its class is judged, so a dropped object still
    // uses up its place and the fields after it stay aligned. A null reference is an ordinary
    // unset field and is not logged.
    Object* read = in->readObjectRefOrDefault(nullptr);
    if (!read)
        return nullptr;
    if (T* typed = dynamic_cast<T*>(read))
        return typed;
    logError("CadmoModelObject.initFromStream, %s is not a %s, dropped\n", field, T::kClassName);
    return nullptr;
}

// Tags come from a file: only texts are kept, and at most kMaxTags of them.
ArrayList* CadmoModelObject::checkedTags(ArrayList* list)
{
    if (!list)
        return nullptr;
    const uint32_t n = list->size();
    // A first pass looks for a reason to rebuild; a list with at most 256 entries, all texts, is
    // returned as it is, without a copy.
    bool clean = n <= kMaxTags;
    for (uint32_t i = 0; clean && i < n; ++i)
        clean = dynamic_cast<String*>(list->get(i)) != nullptr;
    if (clean)
        return list;
    ArrayList* kept = ArrayList::create(MM(), n < kMaxTags ? n : kMaxTags);
    for (uint32_t i = 0; i < n; ++i) {
        String* tag = dynamic_cast<String*>(list->get(i));
        if (!tag) {
            logError("CadmoModelObject.initFromStream, tag %u is not a text, skipped\n", i);
            continue;
        }
        // Tested after the class check, so skipped entries do not use up the limit: of 257 entries
        // with one non-text, all 256 texts are kept and nothing is cut. With 300 texts, the one at
        // index 256 ends the loop.
        if (kept->size() == kMaxTags) {
            logError("CadmoModelObject.initFromStream, too many tags (%u), only the first %u kept\n", n, kMaxTags);
            break;
        }
        kept->add(tag);
    }
    return kept;
}

// Interface state comes from a file: only Integer keys with Float values are kept, and at
// most kMaxUiStateEntries of them.
HashMap* CadmoModelObject::checkedUiState(HashMap* map)
{
    if (!map)
        return nullptr;
    // Works like checkedTags: a map within the limit whose entries are all number pairs is
    // returned itself, otherwise a new one is filled.
    bool clean = map->size() <= kMaxUiStateEntries;
    for (auto it = map->begin(); clean && it != map->end(); ++it)
        clean = dynamic_cast<Integer*>(it->key) && dynamic_cast<Float*>(it->value);
    if (clean)
        return map;
    HashMap* kept = HashMap::create(MM(), kUiStateBuckets);
    for (HashMapEntry& entry : *map) {
        if (!dynamic_cast<Integer*>(entry.key) || !dynamic_cast<Float*>(entry.value)) {
            logError("CadmoModelObject.initFromStream, interface state entry is not a number pair, skipped\n");
            continue;
        }
        // When there are more than 1024 valid pairs, the ones kept are those the map's iteration
        // reaches first.
        if (kept->size() == kMaxUiStateEntries) {
            logError("CadmoModelObject.initFromStream, too many interface state entries (%u), only %u kept\n",
                     map->size(), kMaxUiStateEntries);
            break;
        }
        kept->set(entry.key, entry.value);
    }
    return kept;
}

void CadmoModelObject::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The entity level runs the object init, which sets every default (state code 1).
    Entity::initFromStream(in, refNum);
    // Has to follow the entity level, whose init has just set the state code to 1.
    stateCode = kStateReadFromStream;
    in->nextSegment();
    // The name comes first in the segment but is set last, where a missing or wrongly typed one
    // becomes "Untitled". The reads from here on must keep the order of writeToStream.
    String* readName = readField<String>(in, "name");
    setComment(readField<String>(in, "comment"));
    setColor(readField<Color>(in, "colour"));
    subId = in->readIntOrDefault(0);
    setAttachedObject(in->readObjectRefOrDefault(nullptr));
    setCategory(readField<String>(in, "category"));
    setTags(checkedTags(readField<ArrayList>(in, "tags")));
    setAuthor(readField<String>(in, "author"));
    setAuthorUrl(readField<String>(in, "author URL"));
    originalBpm = in->readFloatOrDefault(kDefaultOriginalBpm);
    // Catches infinities as well as NaN, so a file cannot bring in a tempo that spoils later
    // arithmetic.
    if (!std::isfinite(originalBpm)) {
        logError("CadmoModelObject.initFromStream, original bpm is not a number, 120 used\n");
        originalBpm = kDefaultOriginalBpm;
    }
    // A null result is skipped rather than assigned, which leaves the empty map made by
    // setDefaults in place.
    if (HashMap* state = checkedUiState(readField<HashMap>(in, "interface state")))
        assignRetained(uiState, state);
    setName(readName ? readName : String::create(MM(), kUntitled));
    log("CadmoModelObject.initFromStream, name: %s\n", textOf(name));
}

void CadmoModelObject::writeReferencedObjects(ObjectOutputStream* out)
{
    Entity::writeReferencedObjects(out);
    // The same nine objects that writeToStream refers to and totalStreamSize counts; a new stored
    // object belongs in all three. The patchbay, pending commands and lookup key are left out, so
    // a read object starts with no patchbay and with fresh ones of the other two.
    for (Object* held : {static_cast<Object*>(name), static_cast<Object*>(comment), static_cast<Object*>(color),
                         static_cast<Object*>(category), static_cast<Object*>(tags), attachedObject,
                         static_cast<Object*>(author), static_cast<Object*>(authorUrl),
                         static_cast<Object*>(uiState)})
        out->writeObject(held);
}

void CadmoModelObject::writeToStream(ObjectOutputStream* out)
{
    Entity::writeToStream(out);
    // Eleven items of 4 bytes follow, 44 in all, and the 8-byte header brings the segment to 52,
    // the value of kSegmentSize. Adding an item means changing that constant and initFromStream
    // too. The state code and production flag are not written.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(comment);
    out->writeObjectRef(color);
    out->writeInt(subId);
    out->writeObjectRef(attachedObject);
    out->writeObjectRef(category);
    out->writeObjectRef(tags);
    out->writeObjectRef(author);
    out->writeObjectRef(authorUrl);
    out->writeFloat(originalBpm);
    out->writeObjectRef(uiState);
}

uint32_t CadmoModelObject::streamSize()
{
    // The qualified calls fix the figures to those two levels, so a subclass that overrides
    // localStreamSize does not alter this sum.
    return Object::streamSize() + Entity::localStreamSize() + kSegmentSize;
}

uint32_t CadmoModelObject::totalStreamSize()
{
    // A virtual call, so a subclass that reports a larger streamSize has its own segment counted
    // here as well; the held objects then add their full totals, with unset fields skipped.
    uint32_t total = streamSize();
    for (Object* held : {static_cast<Object*>(name), static_cast<Object*>(comment), static_cast<Object*>(color),
                         static_cast<Object*>(category), static_cast<Object*>(tags), attachedObject,
                         static_cast<Object*>(author), static_cast<Object*>(authorUrl),
                         static_cast<Object*>(uiState)})
        if (held)
            total += held->totalStreamSize();
    return total;
}

} // namespace ostrel_model
