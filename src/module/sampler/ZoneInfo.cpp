/*
 * Holds what one zone owns: a parameter store and counted references to the nodes of its graph.
 * The store is the lasting part: it is cloned, streamed and replaced by defaults when a stream
 * brings none. The nodes, the half-speed flag and the flag word are running state, so a clone or a
 * record just read starts without nodes and with the initial flags, and the setters must supply
 * them again. Base class work runs first in each override except deInit, which lets go of its own
 * references before the base ends.
 */
#include "module/sampler/ZoneInfo.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"
#include "module/sampler/RuzirIdavezeParams.h"
#include "node/EnvFollowerNode.h"
#include "node/FanoutNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"

#include <initializer_list>

namespace ostrel_model {

using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using Params = ostrel_module::RuzirIdavezeParams;

ZoneInfo* ZoneInfo::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<ZoneInfo>(mm); }

// Answers null when no record could be made; otherwise the store is already filled.
ZoneInfo* ZoneInfo::createWithDefaults(ostrel_base::MemoryManager* mm)
{
    ZoneInfo* zone = create(mm);
    if (zone)
        zone->setDefaultValuesForAllParams();
    return zone;
}

// The pointers are overwritten without a release, so this belongs on a fresh record only. The
// store is not retained here although deInit releases it: the reference from create is the
// record's own.
void ZoneInfo::init(uint32_t autorelease)
{
    ItemInfo::init(autorelease);
    nodeGraph = nullptr;
    polyNode = nullptr;
    panVolNode = nullptr;
    fanoutNode = nullptr;
    envFollower = nullptr;
    halfSpeed = 0;
    flagWord = kInitialFlagWord;
    store = ParamValueArray::create(MM(), 0, Params::kStoreCapacity);
}

// Leaves each pointer null, so it may run repeatedly: initFromStream calls it before a read and
// deInit calls it at the end.
void ZoneInfo::releaseNodes()
{
    ostrel_base::releaseAndClear(nodeGraph);
    ostrel_base::releaseAndClear(polyNode);
    ostrel_base::releaseAndClear(panVolNode);
    ostrel_base::releaseAndClear(fanoutNode);
    ostrel_base::releaseAndClear(envFollower);
}

void ZoneInfo::deInit()
{
    releaseNodes();
    ostrel_base::releaseAndClear(store);
    ItemInfo::deInit();
}

ostrel_base::Object* ZoneInfo::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    ZoneInfo* copy = create(mm);
    if (!copy)
        return nullptr;
    cloneItemInto(copy, mm);
    // The copy gets a store of its own in place of the empty one from create, so editing one zone
    // leaves the other unchanged.
    if (store)
        ostrel_base::assignRetained(copy->store, static_cast<ParamValueArray*>(store->cloneWithMemoryManager(mm)));
    log("ZoneInfo.clone, this: %p clone: %p our mm: %d mm dom: %d\n", static_cast<void*>(this),
        static_cast<void*>(copy), int(MM() == mm), int(copy->getDomainId()));
    return copy;
}

void ZoneInfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    ItemInfo::traverse(visitor, arg);
    for (Object* o : {static_cast<Object*>(nodeGraph), static_cast<Object*>(polyNode),
                      static_cast<Object*>(panVolNode), static_cast<Object*>(fanoutNode),
                      static_cast<Object*>(envFollower), static_cast<Object*>(store)})
        if (o)
            visitor->visit(o, arg);
}

uint32_t ZoneInfo::totalStreamSize() { return ItemInfo::totalStreamSize() + ostrel_base::totalStreamSizeOf(store); }

void ZoneInfo::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    ItemInfo::writeReferencedObjects(out);
    if (store)
        out->writeObject(store);
}

void ZoneInfo::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    ItemInfo::writeToStream(out);
    // Twelve bytes: the eight of the header and a four-byte reference. The store's contents go out
    // through writeReferencedObjects.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(store);
}

void ZoneInfo::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    ItemInfo::initFromStream(in, refNum);
    releaseNodes();
    halfSpeed = 0;
    flagWord = kInitialFlagWord;
    ostrel_base::releaseAndClear(store);
    in->nextSegment();
    // A segment that ends right after its header holds no store; that case and a null reference
    // both lead to the defaults below.
    store = in->atSegmentEnd() ? nullptr : in->readHeldObjectRefOf<ParamValueArray>();
    log("ZoneInfo.initFromStream, pv: %p\n", static_cast<void*>(store));
    if (!store) {
        store = ParamValueArray::create(MM(), 0, Params::kZoneStoreEntries);
        setDefaultValuesForAllParams();
    }
    log("ZoneInfo.initFromStream, latch: %d\n", int(getZoneParam(5004).getInt()));
}

void ZoneInfo::setDefaultValuesForAllParams()
{
    log("ZoneInfo.setDefaultValuesForAllParams\n");
    Params::fillZoneDefaults(store);
}

ParamValue ZoneInfo::getZoneParam(uint32_t id)
{
    if (id < Params::kFirstZoneId || id > Params::kLastZoneId)
        logError("ZoneInfo.getZoneParam, invalid id: %d\n", int(id));
    // Id 5004, for example, reads entry 3.
    return storeValue(id - Params::kFirstZoneId);
}

void ZoneInfo::setZoneParam(uint32_t id, const ParamValue& value)
{
    if (id < Params::kFirstZoneId || id > Params::kLastZoneId)
        logError("ZoneInfo.getZoneParam, invalid id: %d\n", int(id));
    if (store)
        store->setValue(id - Params::kFirstZoneId, value);
}

void ZoneInfo::setNodeGraph(ostrel_node::NodeGraph* graph) { ostrel_base::assignRetained(nodeGraph, graph); }

void ZoneInfo::setPolyNode(ostrel_node::PolyNode* node)
{
    // Logged before the assignment, which may drop the last reference to the previous node.
    log("ZoneInfo.setPolyNode, prev: %p rc: %d\n", static_cast<void*>(polyNode),
        polyNode ? int(polyNode->getRefCount()) : 0);
    ostrel_base::assignRetained(polyNode, node);
}

void ZoneInfo::setPanVolNode(ostrel_node::PanVolNode* node) { ostrel_base::assignRetained(panVolNode, node); }

void ZoneInfo::setFanoutNode(ostrel_node::FanoutNode* node) { ostrel_base::assignRetained(fanoutNode, node); }

void ZoneInfo::setEnvFollowerNode(ostrel_node::EnvFollowerNode* node) { ostrel_base::assignRetained(envFollower, node); }

} // namespace ostrel_model
