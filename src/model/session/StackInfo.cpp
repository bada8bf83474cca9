/*
 * Keeps five reference-counted objects and a tempo as one record and moves it to and from an
 * object stream. The setters swap references through assignRetained, and releaseFields drops all
 * five for init, deInit and a load. Saving takes two steps: writeReferencedObjects puts out the
 * objects themselves, writeToStream writes a segment that refers to them, and initFromStream reads
 * that segment back in the same field order.
 */
#include "model/session/StackInfo.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <initializer_list>

namespace ostrel_model {

using namespace ostrel_base;

StackInfo* StackInfo::create(MemoryManager* mm) { return ostrel_base::create<StackInfo>(mm); }

void StackInfo::init(uint32_t autorelease)
{
    Object::init(autorelease);
    releaseFields();
    origBpm = 0.0f;
}

void StackInfo::deInit()
{
    releaseFields();
    Object::deInit();
}

void StackInfo::releaseFields()
{
    releaseAndClear(name);
    releaseAndClear(author);
    releaseAndClear(description);
    releaseAndClear(tags);
    releaseAndClear(extra);
}

// Only a null pointer gives null: an empty string still makes a String object, so it does not
// clear a field.
String* StackInfo::text(const char* value) { return value ? String::create(MM(), value) : nullptr; }

void StackInfo::setName(String* value) { assignRetained(name, value); }
void StackInfo::setName(const char* value) { setName(text(value)); }
void StackInfo::setAuthor(String* value) { assignRetained(author, value); }
void StackInfo::setAuthor(const char* value) { setAuthor(text(value)); }
void StackInfo::setDescription(String* value) { assignRetained(description, value); }
void StackInfo::setDescription(const char* value) { setDescription(text(value)); }
void StackInfo::setTags(Object* value) { assignRetained(tags, value); }
void StackInfo::setExtra(String* value) { assignRetained(extra, value); }

uint32_t StackInfo::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(author) + totalStreamSizeOf(description) +
           totalStreamSizeOf(tags) + totalStreamSizeOf(extra);
}

void StackInfo::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // Null fields are skipped here, yet writeToStream still writes a reference for each of them,
    // which keeps the segment at its fixed size.
    for (Object* o : {static_cast<Object*>(name), static_cast<Object*>(author), static_cast<Object*>(description),
                      tags, static_cast<Object*>(extra)})
        if (o)
            out->writeObject(o);
}

void StackInfo::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The size is 8 + 24 = 32, the 24 being six values of 4 bytes. A field added below must also
    // grow kSegmentSize and be read at the same place in initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(author);
    out->writeObjectRef(description);
    out->writeObjectRef(tags);
    out->writeFloat(origBpm);
    out->writeObjectRef(extra);
}

void StackInfo::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    releaseFields();
    in->nextSegment();
    // These references come back already held, so they are stored directly; a setter would retain
    // them a second time.
    name = in->readHeldObjectRefOf<String>();
    author = in->readHeldObjectRefOf<String>();
    description = in->readHeldObjectRefOf<String>();
    tags = in->readHeldObjectRef();
    origBpm = in->readFloatOrDefault(kDefaultBpm);
    extra = in->readHeldObjectRefOf<String>();
}

void StackInfo::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(author, arg);
    visitor->visit(description, arg);
    visitor->visit(tags, arg);
    visitor->visit(extra, arg);
}

Object* StackInfo::clone()
{
    StackInfo* copy = create(MM());
    if (copy && name)
        copy->setName(static_cast<String*>(name->clone()));
    return copy;
}

void StackInfo::print() { outPrintf("StackInfo[]"); }

} // namespace ostrel_model
