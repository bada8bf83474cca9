/*
 * Manages the lifetime, copying and stream form of one parameter definition. The three names are
 * reference-counted Strings that may be null, while the other fields are plain values. A new
 * object gets its defaults from init, and both cloning and reading a stream start from that state
 * before they fill in the fields. Writing sends the names out as objects first, then one segment
 * that refers to them, and reading takes the segment back in exactly the same order.
 */
#include "model/framework/ParamMeta.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// A new String owned by the caller (no autorelease), or null for null text.
String* ownedString(MemoryManager* mm, const char* text)
{
    return text ? String::create(mm, 0, text) : nullptr;
}

// A retained copy of `s` in `mm`, or null.
String* paramMetaOwnedCopy(String* s, MemoryManager* mm)
{
    if (!s)
        return nullptr;
    // The copy lives in the target manager, so a cloned definition shares no name String with its
    // source. The retain gives the field its own reference, which deInit later releases.
    Object* copy = s->cloneWithMemoryManager(mm);
    if (copy)
        copy->retain();
    return static_cast<String*>(copy);
}

uint32_t paramMetaTotalOf(Object* obj) { return obj ? obj->totalStreamSize() : 0; }

} // namespace

// --- creation ---

ParamMeta* ParamMeta::create(MemoryManager* mm) { return ostrel_base::create<ParamMeta>(mm); }

ParamMeta* ParamMeta::createWithName(MemoryManager* mm, const char* text, uint32_t id)
{
    ParamMeta* meta = create(mm);
    if (meta) {
        meta->setName(text);
        meta->setParamId(id);
    }
    return meta;
}

ParamMeta* ParamMeta::cast(Object* o)
{
    // Null gives null without a log line, so only a real type mismatch reaches objectCast below.
    if (!o)
        return nullptr;
    if (ParamMeta* meta = dynamic_cast<ParamMeta*>(o))
        return meta;
    return objectCast<ParamMeta>(o); // logs the mismatch
}

void ParamMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // The names are overwritten without a release, so init must run only on an object that holds
    // none yet.
    name = nullptr;
    keyName = nullptr;
    groupName = nullptr;
    paramId = 0;
    arraySize = 0;
    flags = 0;
    valueType = kValueFloat;
    unit = 0;
    reserved = 0;
    minValue.setFloat(0.0f);
    maxValue.setFloat(1.0f);
    defaultValue.setFloat(0.0f);
    offset = 0;
    auFlags = 0;
    randomizePercent = kDefaultRandomizePercent;
}

void ParamMeta::deInit()
{
    releaseAndClear(name);
    releaseAndClear(keyName);
    releaseAndClear(groupName);
    Object::deInit();
}

// --- names ---

void ParamMeta::setName(const char* text)
{
    // The new String is made before the old one is released, so text may point into the current
    // name's own characters.
    String* s = ownedString(MM(), text);
    releaseAndClear(name);
    name = s;
}

// Shares the caller's String instead of copying it, unlike setName.
void ParamMeta::setNameString(String* s) { assignRetained(name, s); }

void ParamMeta::setKeyName(const char* text)
{
    String* s = ownedString(MM(), text);
    releaseAndClear(keyName);
    keyName = s;
}

void ParamMeta::setKeyNameString(String* s) { assignRetained(keyName, s); }

void ParamMeta::setGroupName(String* s) { assignRetained(groupName, s); }

void ParamMeta::setGroupNameCString(const char* text)
{
    String* s = ownedString(MM(), text);
    releaseAndClear(groupName);
    groupName = s;
}

const char* ParamMeta::getNameCStr() const { return name ? name->getChars() : nullptr; }

// --- values ---

void ParamMeta::setBound(ParamValue& slot, const ParamValue& v, const char* what)
{
    // A refused value leaves the slot as it was. The typed setters such as setMinInt do not pass
    // through here, as they fix the kind themselves.
    if (v.isObject() || !v.hasValidKind()) {
        logError("ParamMeta.%s, refusing a value of kind %d for paramId: %u\n", what, int(v.getKind()),
                 unsigned(paramId));
        return;
    }
    slot = v;
}

// --- object operations ---

void ParamMeta::copyInto(ParamMeta* copy, MemoryManager* mm) const
{
    // Names are assigned without releasing what was there, so copy must come fresh from create.
    // The bounds can be assigned plainly because setBound and readBound keep objects out of them.
    copy->name = paramMetaOwnedCopy(name, mm);
    copy->keyName = paramMetaOwnedCopy(keyName, mm);
    copy->groupName = paramMetaOwnedCopy(groupName, mm);
    copy->paramId = paramId;
    copy->arraySize = arraySize;
    copy->flags = flags;
    copy->valueType = valueType;
    copy->unit = unit;
    copy->reserved = reserved;
    copy->minValue = minValue;
    copy->maxValue = maxValue;
    copy->defaultValue = defaultValue;
    copy->offset = offset;
    copy->auFlags = auFlags;
    copy->randomizePercent = randomizePercent;
}

ParamMeta* ParamMeta::clone() { return cloneWithMemoryManager(MM()); }

ParamMeta* ParamMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    ParamMeta* copy = create(mm);
    if (copy)
        copyInto(copy, mm);
    return copy;
}

void ParamMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(keyName, arg);
    visitor->visit(groupName, arg);
}

void ParamMeta::print() { outPrintf("ParamMeta[]"); }

// --- stream form ---

uint32_t ParamMeta::totalStreamSize()
{
    return streamSize() + paramMetaTotalOf(name) + paramMetaTotalOf(keyName) + paramMetaTotalOf(groupName);
}

void ParamMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    // The names go out ahead of the segment, which holds only references to them.
    Object::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(keyName);
    out->writeObject(groupName);
}

void ParamMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The size must match what follows: 12 four-byte items (three references, nine numbers) make
    // 48, three 12-byte values make 36, and the 8-byte header brings it to 92. A new field changes
    // kSegmentSize and initFromStream too.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(keyName);
    out->writeUInt(paramId);
    out->writeUInt(flags);
    out->writeUInt(valueType);
    out->writeUInt(unit);
    out->writeUInt(arraySize);
    out->writeUInt(reserved);
    out->writeValue(minValue);
    out->writeValue(maxValue);
    out->writeValue(defaultValue);
    out->writeInt(offset);
    // These last three items are the ones a shorter record may lack, so their place at the end
    // must stay.
    out->writeUInt(auFlags);
    out->writeObjectRef(groupName);
    out->writeInt(randomizePercent);
}

String* ParamMeta::readName(ObjectInputStream* in, bool optional, const char* what)
{
    Object* obj = optional ? in->readObjectRefOrDefault(nullptr) : in->readObjectRef();
    if (!obj)
        return nullptr;
    String* s = dynamic_cast<String*>(obj);
    if (!s) {
        // The id is read after the first two names, so the log shows 0 for those and the real id
        // for a group name.
        logError("ParamMeta.initFromStream, %s is not a String, paramId so far: %u tc: %s\n", what,
                 unsigned(paramId), ostrel_base::typeCodeText(obj->getTypeCode()).text);
        return nullptr;
    }
    s->retain();
    return s;
}

ParamValue ParamMeta::readBound(ObjectInputStream* in, const ParamValue& dflt)
{
    ParamValue v = in->readValue();
    if (!v.isObject())
        return v;
    // The reader handed over a reference with the value; a definition keeps no objects.
    if (Object* obj = v.getObject())
        obj->release();
    logError("ParamMeta.initFromStream, object value in a bound, paramId: %u\n", unsigned(paramId));
    return dflt;
}

void ParamMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Object level runs init: every field starts as in a new ParamMeta.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // Init left the names null, so direct assignment loses no reference; readName has already
    // retained the String.
    name = readName(in, false, "name");
    keyName = readName(in, false, "key name");
    paramId = in->readUInt();
    flags = in->readUInt();
    valueType = in->readUInt();
    unit = in->readUInt();
    arraySize = in->readUInt();
    reserved = in->readUInt();
    // Each field still holds its init value when passed as the fallback, so an object found in the
    // maximum's place leaves 1.0.
    minValue = readBound(in, minValue);
    maxValue = readBound(in, maxValue);
    defaultValue = readBound(in, defaultValue);
    offset = in->readInt();
    auFlags = in->readUIntOrDefault(0);
    groupName = readName(in, true, "group name");
    randomizePercent = in->readIntOrDefault(kDefaultRandomizePercent);
}

} // namespace ostrel_model
