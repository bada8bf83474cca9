#pragma once
// The grid manager of a Livid Ohm RGB: the grid manager's modes, pages and module editing,
// with the colours sent to the Ohm dispatch as colour events (7568 a whole grid: 64 pads, or 70
// with the six extra LEDs; 7570 one pad) that only change its LED image. The device has no
// right-hand column and no top buttons: their lights are dropped. Differences from the grid
// manager: in rack edit the edit-menu button lets a sequencer replace the grid with its
// edit-menu page; rack-edit presses and mode changes leave the held pad as it was; a module's
// answer is drawn pad by pad (style 1 clears the rest of the column, style 2 draws a bar down
// from the pad); the mixer columns are drawn while the manager is disabled too; a group's
// preset notifications redraw the preset grid whether or not the device is owned.
//
// Threads: the engine's render thread only (no lock, no general heap: events and lists come
// from the engine's memory manager).

#include "model/remote/grid/GridRemoteManager.h"

namespace ostrel_model {

class OhmControllerSpec;

class OhmRemoteManager : public GridRemoteManager {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ormn");
    static constexpr const char* kClassName = "OhmRemoteManager";
    // The whole list of rack edit and the edit menu: 64 pads and the six extra LEDs.
    static constexpr uint32_t kFullList = 70;
    // The remote page a sequencer shows its edit menu on.
    static constexpr uint32_t kEditMenuPage = 13;

    static OhmRemoteManager* make(ostrel_base::MemoryManager* mm, OhmControllerSpec* spec, uint32_t index,
                                  uint32_t numColumns, uint32_t numRows);

    // --- RemoteManagerBase ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // --- grid operations ---
    void updateFullGridForRackEditMode() override;
    void renderRackEditGrid() override;
    void updateFullGridForRackNavMode() override;
    void sendGridColumn(uint32_t col, const uint32_t* colours, uint32_t count) override;
    // One pad: a 7570 event.
    void setGridLed(uint32_t row, uint32_t col, uint32_t colour) override;
    void setSceneLed(uint32_t, uint32_t) override {}
    void setTopLed(uint32_t, uint32_t) override {}
    // The Launchpad's reset controller means nothing to an Ohm: the redraw that follows a
    // project paints its whole grid in one LED message.
    void resetSurface() override {}
    void handleSessionGroupUpdate() override;
    void handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn) override;
    void handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity) override;
    void updateAllMixerColumns() override;
    void updateGridColForRackNavMode(uint32_t col) override;
    void updateColumnForMixer(uint32_t col) override;

    // --- the Ohm's own ---
    virtual void updateFullGridForEditMenuMode();
    virtual void handleEditMenuGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void enterEditMenu();
    // Every row of `col` but `row` off.
    virtual void clearColumnExceptRow(uint32_t row, uint32_t col);
    // In `col`, the rows above `row` off and the rows below it in `colour` (`row` itself is
    // the caller's).
    virtual void setColumnBar(uint32_t row, uint32_t col, uint32_t colour);
    // Every LED off, the six extra LEDs too (as a Launchpad's grid clears its buttons).
    void clearGrid();

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    uint32_t handlesPresetPropertiesUnowned() override { return 1; }
    // 64 pad colours, and with `tops` (top colours 0 to 3) the six extra LEDs, as one 7568.
    void sendGridList(const uint32_t* pads, const uint32_t* tops);
    // The pads of moduleGridColors with the module's top colours, as one 7568.
    void sendModuleGrid();
};

} // namespace ostrel_model
