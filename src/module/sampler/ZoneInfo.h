#pragma once
// The record of one sampler zone: its parameter store (zone parameters 5001..5082 at entry
// id - 5001), the nodes of the zone's own graph once it is built, the half-speed flag and the
// zone flag word. Streamed are the name, the colour and the store.
//
// Threads: the module's domain; the render reads the store and the nodes without locks and
// never writes them through this record.

#include "module/sampler/ItemInfo.h"

#include "base/ParamValue.h"
#include "base/ParamValueArray.h"

namespace ostrel_node {
class EnvFollowerNode;
class FanoutNode;
class NodeGraph;
class PanVolNode;
class PolyNode;
}

namespace ostrel_model {

class ZoneInfo : public ItemInfo {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("zinf");
    static constexpr const char* kClassName = "ZoneInfo";
    static constexpr uint32_t kSegmentSize = 8 + 4;
    static constexpr uint32_t kInitialFlagWord = 7;

    // An empty store of capacity 41 until somebody fills it.
    static ZoneInfo* create(ostrel_base::MemoryManager* mm);
    // A record whose store holds the defaults.
    static ZoneInfo* createWithDefaults(ostrel_base::MemoryManager* mm);
    static ZoneInfo* cast(Object* o) { return ostrel_base::objectCast<ZoneInfo>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    Object* clone() override { return cloneWithMemoryManager(MM()); }
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return ItemInfo::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // Fills the store with the zone defaults.
    void setDefaultValuesForAllParams();
    // Entry id - 5001; an id outside 5001..5082 is logged and used all the same. Past the
    // store's count: integer 0.
    ostrel_base::ParamValue getZoneParam(uint32_t id);
    void setZoneParam(uint32_t id, const ostrel_base::ParamValue& value);
    // The store entry without the range check, for readers that did it (no log, no call).
    ostrel_base::ParamValue storeValue(uint32_t entry) const
    {
        return store ? store->getValue(entry) : ostrel_base::ParamValue();
    }
    ostrel_base::ParamValueArray* getStore() const { return store; }

    ostrel_node::NodeGraph* getNodeGraph() const { return nodeGraph; }
    void setNodeGraph(ostrel_node::NodeGraph* graph);
    ostrel_node::PolyNode* getPolyNode() const { return polyNode; }
    void setPolyNode(ostrel_node::PolyNode* node);
    ostrel_node::PanVolNode* getPanVolNode() const { return panVolNode; }
    void setPanVolNode(ostrel_node::PanVolNode* node);
    ostrel_node::FanoutNode* getFanoutNode() const { return fanoutNode; }
    void setFanoutNode(ostrel_node::FanoutNode* node);
    ostrel_node::EnvFollowerNode* getEnvFollowerNode() const { return envFollower; }
    void setEnvFollowerNode(ostrel_node::EnvFollowerNode* node);
    uint32_t getHalfSpeed() const { return halfSpeed; }
    void setHalfSpeed(uint32_t v) { halfSpeed = v; }
    uint32_t getFlagWord() const { return flagWord; }
    void setFlagWord(uint32_t v) { flagWord = v; }

private:
    void releaseNodes();

    ostrel_node::NodeGraph* nodeGraph = nullptr;
    ostrel_node::PolyNode* polyNode = nullptr;
    ostrel_node::PanVolNode* panVolNode = nullptr;
    ostrel_node::FanoutNode* fanoutNode = nullptr;
    ostrel_node::EnvFollowerNode* envFollower = nullptr;
    uint32_t halfSpeed = 0;
    ostrel_base::ParamValueArray* store = nullptr;
    uint32_t flagWord = kInitialFlagWord;
};

} // namespace ostrel_model
