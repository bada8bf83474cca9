/*
 * Keeps a port definition together with a device name and a few plain words, and adds their
 * defaults, copying and streaming to what PortMeta does. The set-up and stream methods run
 * PortMeta's step before their own, while deInit releases the name first and then hands on. The
 * device name is the one object this class holds itself, so traversal, cloning, stream size and
 * the writing of referenced objects each have to include it.
 */
#include "model/framework/PortSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/PortRefObject.h"

namespace ostrel_model {

using namespace ostrel_base;

PortSpec* PortSpec::create(MemoryManager* mm) { return ostrel_base::create<PortSpec>(mm); }

PortSpec* PortSpec::cast(Object* o)
{
    if (!o)
        return nullptr;
    if (PortSpec* spec = quietCast(o))
        return spec;
    outPrintf("ERR: PortSpec: illegal cast!\n");
    return nullptr;
}

// Shared by init and initFromStream. It leaves deviceName alone, because init must null a pointer
// that holds nothing yet, while initFromStream must release a name that may be there.
void PortSpec::setOwnDefaults()
{
    visible = 1;
    secondFlags = 1;
    firstChannel = 0;
    endpointRefNum = 0;
    enabled = 1;
}

void PortSpec::init(uint32_t autorelease)
{
    PortMeta::init(autorelease);
    // Set without a release, so init suits a newly constructed object; on one in use it would lose
    // the reference to the name.
    deviceName = nullptr;
    setOwnDefaults();
}

void PortSpec::deInit()
{
    releaseAndClear(deviceName);
    PortMeta::deInit();
}

void PortSpec::setDeviceName(String* s) { assignRetained(deviceName, s); }

const char* PortSpec::getDeviceNameCStr() const { return deviceName ? deviceName->getChars() : nullptr; }

PortSpec* PortSpec::clone() { return cloneWithMemoryManager(MM()); }

PortSpec* PortSpec::cloneWithMemoryManager(MemoryManager* mm)
{
    PortSpec* copy = create(mm);
    if (!copy)
        return nullptr;
    copyInto(copy, mm);
    if (deviceName)
        copy->setDeviceName(static_cast<String*>(deviceName->cloneWithMemoryManager(mm)));
    copy->visible = visible;
    copy->secondFlags = secondFlags;
    copy->firstChannel = firstChannel;
    copy->enabled = enabled;
    return copy;
}

void PortSpec::traverse(Visitor* visitor, void* arg)
{
    PortMeta::traverse(visitor, arg);
    visitor->visit(deviceName, arg);
}

void PortSpec::print() { outPrintf("PortSpec[]"); }

// The key is taken from the definition at the time of the call; later changes to this entry do not
// reach it.
PortRefObject* PortSpec::createPortRef()
{
    return PortRefObject::create(MM(), PortKey::make(getType(), getDirection(), int32_t(getIndex()), getAuxId()));
}

// --- stream form ---

uint32_t PortSpec::totalStreamSize() { return PortMeta::totalStreamSize() + totalStreamSizeOf(deviceName); }

void PortSpec::writeReferencedObjects(ObjectOutputStream* out)
{
    PortMeta::writeReferencedObjects(out);
    out->writeObject(deviceName);
}

void PortSpec::writeToStream(ObjectOutputStream* out)
{
    PortMeta::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(visible);
    out->writeObjectRef(deviceName);
    out->writeUInt(secondFlags);
    out->writeUInt(firstChannel);
    out->writeUInt(enabled);
}

void PortSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    PortMeta::initFromStream(in, refNum);
    setOwnDefaults();
    // The old name goes before the read, so a stream without a name, or with an object of another
    // class in its place, leaves the entry with none.
    releaseAndClear(deviceName);
    in->nextSegment();
    visible = in->readUIntOrDefault(1);
    Object* name = in->readObjectRefOrDefault(nullptr);
    // An object of the wrong class is logged and passed over, and the words after it are still
    // read.
    if (String* s = dynamic_cast<String*>(name)) {
        setDeviceName(s);
    } else if (name) {
        logError("PortSpec.initFromStream, device name is not a String, tc: %s\n",
                 ostrel_base::typeCodeText(name->getTypeCode()).text);
    }
    secondFlags = in->readUIntOrDefault(1);
    firstChannel = in->readUIntOrDefault(0);
    enabled = in->readUIntOrDefault(1);
}

} // namespace ostrel_model
