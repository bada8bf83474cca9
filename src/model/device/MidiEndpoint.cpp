// MIDI endpoints as objects: fields, life cycle, clones and the stream form, for both the
// plain endpoint and the output endpoint (whose sending lives in MidiEndpointSend.cpp).

#include "model/device/MidiEndpoint.h"

#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "plat/MidiEndpointId.h"

namespace ostrel_model {

using namespace ostrel_base;

// --- MidiEndpoint ---

MidiEndpoint* MidiEndpoint::create(MemoryManager* mm) { return ostrel_base::create<MidiEndpoint>(mm); }

MidiEndpoint* MidiEndpoint::cast(Object* o)
{
    // An output endpoint answers getTypeCode with its own code, not the plain one, so both codes
    // have to be listed for either kind to pass as a MidiEndpoint.
    static constexpr uint32_t kCodes[] = {MidiEndpoint::kTypeCode, MidiOutputEndpoint::kTypeCode};
    return objectCastAny<MidiEndpoint>(o, kCodes);
}

void MidiEndpoint::init(uint32_t autorelease)
{
    Allocator::init(autorelease);
    // Virtual call: on an output endpoint this runs MidiOutputEndpoint::initSelf, which gives its
    // buffers back before the fields here are cleared.
    initSelf();
}

void MidiEndpoint::initSelf()
{
    releaseAndClear(name);
    releaseAndClear(label);
    direction = 0;
    uniqueId = 0;
    portNumber = 0;
    endpointRef = 0;
    outputPort = nullptr;
    virtualEndpoint = 0;
    reWire = 0;
    iac = 0;
}

void MidiEndpoint::initBuffers() {}

void MidiEndpoint::deInit()
{
    log("MidiEndpoint.deInit, this: %p\n", static_cast<void*>(this));
    releaseAndClear(name);
    releaseAndClear(label);
    Allocator::deInit();
}

void MidiEndpoint::setupForPort(String* portName, const char* fullPortName, uint32_t dir)
{
    setName(portName);
    // Name and label now point to one String, held with a retain for each field, so each can later
    // be replaced or released on its own.
    setLabel(portName);
    direction = dir;
    // The id comes from the full port name, not the shown one, so two ports shown alike can still
    // have different ids.
    uniqueId = ostrel_plat::MidiEndpointId::forPortName(fullPortName);
    // indexOf gives a position, so a name starting with the mark yields 0 and still counts; a null
    // name gives 0 for the flag.
    iac = portName && portName->indexOf(kIacMark) >= 0 ? 1 : 0;
}

void MidiEndpoint::setName(String* s) { assignRetained(name, s); }

void MidiEndpoint::setLabel(String* s) { assignRetained(label, s); }

const char* MidiEndpoint::getNameCStr() const { return name ? name->getChars() : nullptr; }

void MidiEndpoint::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(label, arg);
}

void MidiEndpoint::setDomain(Object* domain)
{
    Allocator::setDomain(domain);
    if (name)
        name->setDomain(domain);
    if (label)
        label->setDomain(domain);
}

void MidiEndpoint::copyInto(MidiEndpoint* copy, MemoryManager* mm) const
{
    // The copy holds strings of its own: a clone handed to another domain must not share
    // them with the original.
    if (name)
        copy->setName(static_cast<String*>(name->cloneWithMemoryManager(mm)));
    // Cloned apart from the name: a label that was the name's own String becomes a second object
    // in the copy, whose totalStreamSize then counts both.
    if (label)
        copy->setLabel(static_cast<String*>(label->cloneWithMemoryManager(mm)));
    copy->direction = direction;
    copy->uniqueId = uniqueId;
    copy->portNumber = portNumber;
    copy->endpointRef = endpointRef;
    // Only the pointer is copied, so the original and the clone send through the same port.
    copy->outputPort = outputPort;
    copy->virtualEndpoint = virtualEndpoint;
    copy->reWire = reWire;
    copy->iac = iac;
}

MidiEndpoint* MidiEndpoint::clone() { return cloneWithMemoryManager(MM()); }

MidiEndpoint* MidiEndpoint::cloneWithMemoryManager(MemoryManager* mm)
{
    MidiEndpoint* copy = create(mm);
    if (copy)
        copyInto(copy, mm);
    return copy;
}

void MidiEndpoint::print() { outPrintf("MidiEndpoint[]"); }

uint32_t MidiEndpoint::totalStreamSize()
{
    // streamSize is virtual, so an output endpoint's extra 8-byte segment is included here without
    // an override of this method.
    uint32_t total = streamSize() + totalStreamSizeOf(name);
    // A label that is the name itself is written once.
    if (label != name)
        total += totalStreamSizeOf(label);
    return total;
}

void MidiEndpoint::writeReferencedObjects(ObjectOutputStream* out)
{
    Allocator::writeReferencedObjects(out);
    // The strings themselves go out here; writeToStream stores only references to them.
    out->writeObject(name);
    out->writeObject(label);
}

void MidiEndpoint::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    // The qualified call matters: a virtual one on an output endpoint would give 8, that class's
    // empty segment, instead of this level's 8 + 8 * 4 = 40 bytes.
    out->writeSegmentHeader(this, MidiEndpoint::localStreamSize());
    out->writeObjectRef(name);
    out->writeObjectRef(label);
    out->writeUInt(direction);
    out->writeInt(uniqueId);
    out->writeInt(portNumber);
    out->writeUInt(virtualEndpoint);
    // IAC goes before ReWire, the reverse of the member order; initFromStream reads in this same
    // sequence, so the two must change together.
    out->writeUInt(iac);
    out->writeUInt(reWire);
}

void MidiEndpoint::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Allocator::initFromStream(in, refNum);
    in->nextSegment();
    // Everything is read before anything is stored: the fields are cleared in between, so
    // what an older writer left out reads as 0.
    String* readName = String::cast(in->readObjectRefOrDefault(nullptr));
    String* readLabel = String::cast(in->readObjectRefOrDefault(nullptr));
    const uint32_t readDirection = in->readUIntOrDefault(0);
    const int32_t readUniqueId = in->readIntOrDefault(0);
    const int32_t readPortNumber = in->readIntOrDefault(0);
    const uint32_t readVirtual = in->readUIntOrDefault(0);
    const uint32_t readIac = in->readUIntOrDefault(0);
    const uint32_t readReWire = in->readUIntOrDefault(0);
    // Also drops the platform handles, which the stream does not carry. The call is virtual, so an
    // output endpoint loses its buffers and stagger setting here too.
    initSelf();
    setName(readName);
    setLabel(readLabel);
    direction = readDirection;
    uniqueId = readUniqueId;
    portNumber = readPortNumber;
    virtualEndpoint = readVirtual;
    iac = readIac;
    reWire = readReWire;
}

// --- MidiOutputEndpoint: object operations ---

MidiOutputEndpoint* MidiOutputEndpoint::create(MemoryManager* mm)
{
    return ostrel_base::create<MidiOutputEndpoint>(mm);
}

void MidiOutputEndpoint::initSelf()
{
    log("MidiOutputEndpoint.initSelf, this: %p\n", static_cast<void*>(this));
    // Runs while the block pointers and their manager are still set; packets not yet flushed are
    // discarded, not sent.
    freeBuffers();
    stagger = 0;
    MidiEndpoint::initSelf();
}

void MidiOutputEndpoint::initBuffers()
{
    // The scratch block marks the set-up as done; packet lists are made later, one by one, in
    // getMidiPacket.
    if (scratch)
        return;
    MemoryManager* mm = MM();
    if (!mm) {
        logError("MidiOutputEndpoint.initBuffers, no mem mgr for buffers, this: %p\n", static_cast<void*>(this));
        return;
    }
    // Larger blocks would come from the general heap, which the render thread must not use
    // and the manager cannot take back.
    if (kPacketListSize > mm->getMaxBlockSize()) {
        logError("MidiOutputEndpoint.initBuffers, mem mgr blocks end at %u bytes, this: %p\n",
                 mm->getMaxBlockSize(), static_cast<void*>(this));
        return;
    }
    // Must be set before takeBlock, which allocates from it. If that allocation yields null,
    // scratch stays null and a later call tries again.
    bufferMemoryManager = mm;
    scratch = takeBlock();
    log("MidiOutputEndpoint.initBuffers, this: %p buff: %p\n", static_cast<void*>(this), static_cast<void*>(scratch));
}

uint8_t* MidiOutputEndpoint::takeBlock()
{
    if (!bufferMemoryManager) {
        logError("MidiOutputEndpoint, getMidiPacket, no mem mgr for buffers\n");
        return nullptr;
    }
    // Scratch and lists share this one size, which is why giveBack can free either kind without
    // being told which it has.
    return static_cast<uint8_t*>(bufferMemoryManager->alloc(kPacketListSize));
}

void MidiOutputEndpoint::giveBack(uint8_t* block)
{
    // Null blocks are accepted because freeBuffers passes every list slot, including those never
    // filled.
    if (!block || !bufferMemoryManager)
        return;
    // Released on another domain's thread, the block travels home on that domain's queue.
    MemoryManager* here = MM();
    if (here && here != bufferMemoryManager)
        here->freeFromDomain(kPacketListSize, block, bufferMemoryManager->getDomainId());
    else
        bufferMemoryManager->free(kPacketListSize, block);
}

void MidiOutputEndpoint::freeBuffers()
{
    for (uint32_t i = 0; i < kMaxPacketLists; ++i) {
        giveBack(packetLists[i]);
        packetLists[i] = nullptr;
        currentPackets[i] = nullptr;
    }
    giveBack(scratch);
    scratch = nullptr;
    listsInUse = 0;
    // Cleared last: without the manager giveBack returns at once, and the blocks would never be
    // freed.
    bufferMemoryManager = nullptr;
}

void MidiOutputEndpoint::deInit()
{
    freeBuffers();
    MidiEndpoint::deInit();
}

MidiOutputEndpoint* MidiOutputEndpoint::clone() { return cloneWithMemoryManager(MM()); }

MidiOutputEndpoint* MidiOutputEndpoint::cloneWithMemoryManager(MemoryManager* mm)
{
    // copyInto handles only the endpoint level, so the copy starts with stagger 0, and
    // addMidiEvents does nothing on it until initBuffers has run.
    MidiOutputEndpoint* copy = create(mm);
    if (copy)
        copyInto(copy, mm);
    return copy;
}

void MidiOutputEndpoint::print() { outPrintf("MidiOutputEndpoint[]"); }

void MidiOutputEndpoint::writeToStream(ObjectOutputStream* out)
{
    MidiEndpoint::writeToStream(out);
    // Written although it holds no fields: initFromStream steps to this segment after the
    // endpoint's own, so both sides must keep it.
    out->writeSegmentHeader(this, MidiOutputEndpoint::localStreamSize());
}

void MidiOutputEndpoint::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The restored endpoint has no scratch buffer, so initBuffers must be called before it can
    // send events.
    MidiEndpoint::initFromStream(in, refNum);
    in->nextSegment();
}

} // namespace ostrel_model
