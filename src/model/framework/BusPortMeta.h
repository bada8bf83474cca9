#pragma once
// The definition of a port that is a bus port: one side of an internal bus of the master
// patchbay, or a module port that must behave like one (the CV and clock ports of a group's
// input and output modules). Modules create a BusPort for every definition of this class. It
// is also the form in which a patchbay lists its ports for the interface.
//
// Threads: built by the thread that builds its module type or the patchbay's lists; read by
// every domain afterwards without locks.

#include "model/framework/PortMeta.h"

namespace ostrel_model {

class BusPortMeta : public PortMeta {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bspm");
    static constexpr const char* kClassName = "BusPortMeta";
    // Header, bus index and aux id.
    static constexpr uint32_t kSegmentSize = 8 + 8;

    // PortMeta's defaults, bus index 0, aux id 0; autoreleased.
    static BusPortMeta* create(MemoryManager* mm);
    // Null stays null quietly; anything else but a BusPortMeta prints
    // "BusPortMeta: illegal cast!" and yields null.
    static BusPortMeta* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Every PortMeta field (range and flags included) and both own words.
    BusPortMeta* clone() override;
    BusPortMeta* cloneWithMemoryManager(MemoryManager* mm) override;
    // "BusPortMeta[]".
    void print() override;

    // Stream form: PortMeta's, then one segment: bus index, aux id. A missing segment leaves
    // the defaults.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return PortMeta::streamSize() + kSegmentSize; }

    void setBusIndex(uint32_t v) { busIndex = v; }
    uint32_t getBusIndex() const { return busIndex; }
    // The bus level's own aux id; PortMeta keeps one of its own as well.
    void setBusAuxId(int32_t v) { busAuxId = v; }
    int32_t getBusAuxId() const { return busAuxId; }

private:
    uint32_t busIndex = 0;
    int32_t busAuxId = 0;
};

} // namespace ostrel_model
