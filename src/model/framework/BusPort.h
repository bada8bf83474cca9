#pragma once
// One side of a bus: a bus is a pair of bus ports, the input side and the output side, each
// the other's partner, so that whatever is connected to the input can be read from the
// output. The master patchbay makes one pair per bus of its set-up; a module gets a bus port
// for each of its BusPortMeta definitions (the CV and clock ports of a group's input and
// output modules), with or without a partner.
//
// The input side reads like a plain input, with two differences: an unconnected input always
// reads the patchbay's silent buffer, and a single source that is a patchbay port is copied
// from the slice's control-frame offset when the reader renders part of a cycle (patchbay
// buffers always hold the whole cycle). With gain enabled (the master audio buses) the buffer
// handed out is the own buffer, scaled by a gain that glides towards its target.
//
// Threads: engine domain only; getBuffer runs on the render thread and allocates nothing,
// locks nothing and does no I/O. create and setBus belong to set-up.

#include "model/framework/Port.h"

namespace ostrel_model {

class BusPort : public Port {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("busp");
    static constexpr const char* kClassName = "BusPort";

    // A patchbay bus port (no module). Autoreleased.
    static BusPort* create(ostrel_base::MemoryManager* mm, const PortKey& key, PortMeta* definition,
                           PortPatchbay* patchbay, EngineContext* engineContext);
    // A module's bus port. Autoreleased.
    static BusPort* create(ostrel_base::MemoryManager* mm, const PortKey& key, PortMeta* definition,
                           PortPatchbay* patchbay, EngineContext* engineContext, Module* module);
    static BusPort* cast(Object* o) { return ostrel_base::objectCast<BusPort>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    using Port::init;
    void init(const PortKey& key, PortMeta* definition, PortPatchbay* patchbay, EngineContext* engineContext,
              Module* module) override;
    void deInit() override;
    void print() override;

    // The buffer to read this cycle (see the file comment); sets the buffer-ready flag.
    MediaBuffer* getBuffer(RenderContext* renderContext) override;

    // The other side of the bus; not retained (both sides belong to the same patchbay).
    void setBus(BusPort* partner)
    {
        bus = partner;
        setPartnered(partner != nullptr);
    }
    BusPort* getBus() const { return bus; }

private:
    // What every read of this input hands out while nothing changes, found once a read
    // generation (see Port::forgetSteadyReads): the input has no gain, is not MIDI and has one
    // connection, which is either a port that reads its own buffer or the output side of a
    // bus without gain whose input side reads such a port the same way (directly or through
    // further buses of that kind), or sums two or more connections into its own buffer.
    // `sums` tells the last case; null for any other read.
    struct SteadyPath {
        Port* source = nullptr;
        bool sums = false;
    };
    SteadyPath steadyPath();
    // The read along the remembered path, or null where the full read must decide.
    MediaBuffer* readSteadyPath(RenderContext* renderContext);

    // The input side's read; `silent` set when it is known to hold positive zeros (nothing
    // connected, or a sole source vouching for silence).
    MediaBuffer* readInput(RenderContext* renderContext, bool* silent);

    BusPort* bus = nullptr;
    // The input's remembered path (see steadyPath) and the read generation it was found in
    // (0: not asked yet).
    SteadyPath steady;
    uint64_t steadyGeneration = 0;
};

} // namespace ostrel_model
