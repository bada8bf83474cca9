#pragma once
// A recording grid manager that records nothing on the heap: pads and columns go into the
// mirror only, so counting the heap calls of a module's grid drawing counts the module's.
//
// Threads: the test thread, which acts as the engine thread.

#include "support/FakeGridManager.h"

namespace ostrel_grid_test {

class QuietGridManager : public FakeGridManager {
public:
    static QuietGridManager* make(ostrel_base::MemoryManager* mm, uint16_t number = 9)
    {
        auto* m = ostrel_base::Object::construct<QuietGridManager>(mm);
        m->initWithId(0, kEntityType, number);
        m->pads.fill(12);
        return m;
    }
    void setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count) override
    {
        for (uint32_t r = 0; r < count && r < 8 && column < 8; ++r)
            pads[r * 8 + column] = colours[r];
        ++drawn;
    }
    void setPadColor(uint32_t row, uint32_t column, uint32_t colour) override
    {
        if (row < 8 && column < 8)
            pads[row * 8 + column] = colour;
        ++drawn;
    }
    void requestFullRedraw() override { ++redrawRequests; }
    void setModuleGridDirty() override { ++dirtyMarks; }
    // Pads and columns set since the start.
    uint64_t drawn = 0;
};

} // namespace ostrel_grid_test
