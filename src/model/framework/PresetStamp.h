#pragma once
// What render code keeps of a module's current preset so that values it works out from the
// preset (ranges applied, modes decoded, gains converted) need not be worked out again every
// cycle: the preset and its write count when they were. Every store into a preset (from any
// path: the interface, automation, modulation, a by-offset write, a load, a copy, a snapshot
// restore) moves its write count, and each preset's counts start above any an earlier preset
// used, so a stamp that still holds means the preset holds the same values. Without a current
// preset no stamp holds: nothing is kept.
//
// Threads: whoever owns the module's render (engine domain); plain fields, no lock.

#include "model/framework/Preset.h"

#include <cstdint>

namespace ostrel_model {

struct PresetStamp {
    const Preset* preset = nullptr;
    uint64_t writes = 0;

    // True when the stamp still matches `current`; else the stamp takes it and is false.
    bool holds(const Preset* current)
    {
        if (current && current == preset && current->getWriteCount() == writes)
            return true;
        preset = current;
        writes = current ? current->getWriteCount() : 0;
        return false;
    }
    // The next holds() answers false.
    void clear()
    {
        preset = nullptr;
        writes = 0;
    }
};

} // namespace ostrel_model
