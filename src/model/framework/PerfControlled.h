#pragma once
// What a performance controller hands the module it plays, beyond parameters: played notes
// for real-time recording and for the live input (step recording and thru), and the erase
// state held while its erase key is down. The step sequencers take these; the controller
// reaches them through this interface because it lives below the module layer.
//
// Threads: the engine's render thread, where the controller's manager runs; implementations
// neither block nor allocate from the general heap.

#include <cstdint>

namespace ostrel_base {
class Object;
}

namespace ostrel_model {

class PerfControlled {
public:
    // Appends a MIDI event (retained) to the real-time recording list.
    virtual void addRealtimeRecEvent(ostrel_base::Object* event) = 0;
    // Appends a MIDI event (retained) to the live input list (step recording and thru).
    virtual void addStepRecEvent(ostrel_base::Object* event) = 0;
    // 1 while the controller's erase key is held, 0 at its release.
    virtual void setEraseFlag(uint32_t flag) = 0;

protected:
    PerfControlled() = default;
    ~PerfControlled() = default;
};

} // namespace ostrel_model
