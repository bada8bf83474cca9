/*
 * Gives a module one extra value, its kind, and carries it through set-up, cloning, streaming and
 * property access. Both init and initFromStream let StandardModule do its part first and then
 * reset the kind through initOwnFields; reading then puts the streamed kind over the reset one.
 * Requests for other properties go on to StandardModule.
 */
#include "module/Placeholder.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "model/framework/ModuleMeta.h"

namespace ostrel_module {

using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::ModuleMeta;

Placeholder* Placeholder::create(MemoryManager* mm)
{
    Placeholder* placeholder = Object::construct<Placeholder>(mm);
    if (placeholder)
        placeholder->initInScope(-1);
    return placeholder;
}

ModuleMeta* Placeholder::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName, kRoutingProtoName,
                        kRoutingCtlrClassName});
    meta->initPortMetaList(kPortListCapacity);
    meta->setReserved(kReservedValue);
    meta->finalize();
    return meta;
}

void Placeholder::init(uint32_t autorelease)
{
    StandardModule::init(autorelease);
    initOwnFields();
}

void Placeholder::initOwnFields()
{
    placeholderKind = kKindNone;
    setModuleWord(0);
}

Object* Placeholder::clone() { return cloneWithMemoryManager(MM()); }

Object* Placeholder::cloneWithMemoryManager(MemoryManager* mm)
{
    Placeholder* copy = cloneAs<Placeholder>(mm);
    // The kind is this class's own field, so it is copied here, on top of what cloneAs does.
    if (copy)
        copy->placeholderKind = placeholderKind;
    return copy;
}

void Placeholder::print() { ostrel_base::outPrintf("Placeholder[]"); }

void Placeholder::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    // The standard module's data goes first and the kind's segment second, the order in which
    // initFromStream reads them back.
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(placeholderKind);
}

void Placeholder::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // The standard module's part ran its own field set-up again after the object init.
    initOwnFields();
    in->nextSegment();
    placeholderKind = in->readUIntOrDefault(kKindNone);
}

Object* Placeholder::getProperty(uint32_t propertyId, Object* args)
{
    // The casts keep the bits: a kind of 0xFFFFFFFF goes out as -1, and setProperty turns -1 back
    // into 0xFFFFFFFF.
    if (propertyId == kPropPlaceholderKind)
        return Integer::create(MM(), int32_t(placeholderKind));
    return StandardModule::getProperty(propertyId, args);
}

void Placeholder::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropPlaceholderKind) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    // A request without an Integer would otherwise read a kind from a foreign object.
    Integer* kind = dynamic_cast<Integer*>(value);
    // The cast gives null for a missing value as well as for another type, and the kind then keeps
    // its old value.
    if (!kind) {
        logError("Placeholder.setProperty, property: %d needs an Integer, refused\n", int(propertyId));
        return;
    }
    placeholderKind = uint32_t(kind->getValue());
}

} // namespace ostrel_module
