/*
 * Builds and keeps the record that pairs a type code with names, an instance size and a stream
 * procedure. create constructs the object and hands everything but the procedure to init, so
 * callers set that one separately. The names are held as String objects, which the setters
 * replace, traverse shows to a visitor and deInit gives up.
 */
#include "base/ObjectMeta.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_base {

ObjectMeta* ObjectMeta::create(MemoryManager* mm, uint32_t code, const char* className,
                               const char* shortName, uint32_t instanceSize)
{
    ObjectMeta* meta = Object::construct<ObjectMeta>(mm);
    if (meta)
        meta->init(code, className, shortName, instanceSize);
    return meta;
}

void ObjectMeta::init(uint32_t code, const char* className_, const char* shortName_, uint32_t size)
{
    initAutoreleased();
    describedTypeCode = code;
    setClassName(className_);
    setShortName(shortName_);
    instanceSize = size;
    metaBlockSize = roundUp16(size);
}

const char* ObjectMeta::getClassName() const { return className ? className->getChars() : ""; }

const char* ObjectMeta::getShortName() const
{
    return shortName ? shortName->getChars() : getClassName();
}

void ObjectMeta::setClassNameString(String* name) { assignRetained(className, name); }
void ObjectMeta::setShortNameString(String* name) { assignRetained(shortName, name); }

void ObjectMeta::setClassName(const char* text)
{
    setClassNameString(text ? String::create(MM(), text) : nullptr);
}

void ObjectMeta::setShortName(const char* text)
{
    // Null text stores no String, so getShortName falls back to the class name.
    setShortNameString(text ? String::create(MM(), text) : nullptr);
}

void ObjectMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(className, arg);
    visitor->visit(shortName, arg);
}

void ObjectMeta::deInit()
{
    releaseAndClear(className);
    releaseAndClear(shortName);
    Object::deInit();
}

Object* ObjectMeta::clone()
{
    // The getters apply their fallbacks, so cloning a record without a short name stores the class
    // name's text as the copy's short name.
    ObjectMeta* copy = create(MM(), describedTypeCode, getClassName(), getShortName(), instanceSize);
    if (copy)
        copy->setNewFromStreamProc(newFromStreamProc);
    return copy;
}

void ObjectMeta::print() { outPrintf("ObjectMeta[]"); }

} // namespace ostrel_base
