#pragma once
// A grid manager for the grid-page benchmarks: it takes what a module sends and keeps only a
// sum of it, as a manager that queues the controller's messages would, always in module-edit
// mode. With `fine` set, fine adjust is on for the pad at row 1 of column 2.

#include "base/String.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"

#include <cstdint>

namespace ostrel_bench {

class GridBenchManager : public ostrel_model::RemoteManager, public ostrel_model::GridRemote {
public:
    void serviceCycle(ostrel_model::RenderContext*) override {}
    void shutdown() override {}
    uint32_t isEnabled() override { return 1; }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return nullptr; }
    uint32_t getPageSize() override { return 8; }
    uint32_t getButtonPageSize() override { return 8; }
    uint32_t isKnobSurface() override { return 0; }
    uint32_t isGridSurface() override { return 1; }
    uint32_t acceptsUpdates() override { return 1; }
    ostrel_base::String* getSpecName() override { return nullptr; }
    void pageChanged(uint32_t) override {}
    void sectionChanged(uint32_t) override {}
    void updateKnob(uint32_t, const ostrel_base::ParamValue&, uint32_t, float) override {}
    uint32_t getOffColor() override { return 12; }
    uint32_t getButtonState(uint32_t) override { return 0; }
    void getHeldButton(int32_t* row, int32_t* column) override { *row = *column = -1; }
    int32_t getLastPressRow() override { return fine ? 1 : -1; }
    int32_t getLastPressColumn() override { return fine ? 2 : -1; }
    uint32_t getMode() override { return kModeModuleEdit; }
    uint32_t isFineAdjustMode() override { return fine; }
    int32_t getFineAdjustStepColumn() override { return fine ? 2 : -1; }
    void setFineAdjustColumn(int32_t) override {}
    void requestFullRedraw() override {}
    void setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count) override
    {
        sent += column + colours[count - 1];
    }
    void setPadColor(uint32_t row, uint32_t column, uint32_t colour) override { sent += row + column + colour; }
    void setModuleGridDirty() override {}
    void forwardMidiType(uint32_t) override {}

    uint64_t sent = 0;
    uint32_t fine = 0;
};

} // namespace ostrel_bench
