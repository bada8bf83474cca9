#pragma once
// The grid manager of the Launchpad MK2 family: single pads go to the dispatch as pad requests
// (7573) that it numbers for the model; top and right-hand LEDs change only with frames and the
// dispatch's own mode lights; the device gets no reset; a group's preset notifications redraw
// the preset grid whether or not the device is owned.
//
// Threads: the engine's render thread only.

#include "model/remote/grid/GridRemoteManager.h"
#include "model/remote/grid/LpadModel.h"

namespace ostrel_model {

class Lpad2ControllerSpec;

class Lpad2RemoteManager : public GridRemoteManager {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("l2rm");
    static constexpr const char* kClassName = "Lpad2RemoteManager";

    // The manager of the spec's model (MK2 or a later one).
    static Lpad2RemoteManager* makeFor(ostrel_base::MemoryManager* mm, Lpad2ControllerSpec* spec, uint32_t index,
                                       uint32_t numColumns, uint32_t numRows);

    void resetSurface() override {}
    void setGridLed(uint32_t row, uint32_t col, uint32_t colour) override;
    void setTopLed(uint32_t, uint32_t) override {}
    void setSceneLed(uint32_t, uint32_t) override {}
    // Velocity-sensitive pads: the press reaches the module with its velocity, every press is
    // timed for the long press, and the answer lights single pads.
    void handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity) override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    virtual const char* managerName() const { return kClassName; }
    uint32_t handlesPresetPropertiesUnowned() override { return 1; }
};

template <class Traits>
class LpadModelManager : public Lpad2RemoteManager {
public:
    static constexpr uint32_t kTypeCode = Traits::kManagerCode;
    uint32_t getTypeCode() const override { return kTypeCode; }

protected:
    const char* managerName() const override { return Traits::kManagerName; }
};

} // namespace ostrel_model
