#pragma once
// The level meter a port renders after each cycle: it reads channels 0 and 1 of the port's
// buffer and follows their envelopes at control rate. The DSP graph that does this lives in
// the node layer, above this one; it installs its factory here at start-up
// (Port::setMeterFactory), so a port builds its meter without depending on the node layer.
//
// Threads: engine domain only. beginCycle and render run on the render thread and must not
// allocate, lock or log through standard I/O.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_model {

class EngineContext;
class MediaBuffer;
class Port;
class RenderContext;

class PortMeter : public ostrel_base::Object {
public:
    // The cycle-start step of the meter's graph.
    virtual void beginCycle(RenderContext* renderContext) = 0;
    // Renders one cycle reading `source` in place.
    virtual void render(RenderContext* renderContext, MediaBuffer* source) = 0;
    // The first sample of output `output` (0: channel 0's level, 1: channel 1's), linear.
    virtual float getOutputLevel(uint32_t output) = 0;
    // New buffer sizes after the engine changed its rates.
    virtual void reinitializeBuffers(EngineContext* engineContext) = 0;

    // A meter that keeps the serial changes it whenever an output level may have changed (a
    // render that moved it, new buffers): a port reading levels then skips a send while the
    // serial stands, since nothing it reads can have moved. A meter that does not keep it is
    // read every time.
    bool keepsOutputSerial() const { return serialKept; }
    uint32_t getOutputSerial() const { return outputSerial; }
    // False when beginCycle does nothing: a port's cycle start may then leave the call out.
    bool hasCycleStart() const { return cycleStart; }

protected:
    void keepOutputSerial() { serialKept = true; }
    void setCycleStart(bool value) { cycleStart = value; }
    void outputsMayHaveMoved() { ++outputSerial; }

private:
    uint32_t outputSerial = 0;
    bool serialKept = false;
    bool cycleStart = true;
};

// Builds the meter of `port` from `mm` with the engine context; retained by the caller
// (count 1), or null.
using PortMeterFactory = PortMeter* (*)(ostrel_base::MemoryManager* mm, EngineContext* engineContext, Port* port);

} // namespace ostrel_model
