#pragma once
// The grid manager of an Ableton Push: the grid manager's modes, pages and module grid pages,
// with three differences the device brings. It keeps the Push's display current (the names of
// eight stacks in rack navigation; stack, module, page and section in rack edit; eight stacks
// with a value each for the preset grid and the mixer), sent at once to the dispatch, which
// draws the pages. Pad colours go to the dispatch as classic codes in remote events (a whole
// grid as one list, 7576, or one pad, 7578) queued for the cycle's end; the Push has no
// right-hand or top lights of the Launchpad kind, so those are dropped. In rack edit a pad
// press reaches the module with the pad's velocity.
//
// Threads: the engine's render thread only; objects come from the engine's memory manager.

#include "model/remote/grid/GridRemoteManager.h"

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class PushRemoteManager : public GridRemoteManager {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prmn");
    static constexpr const char* kClassName = "PushRemoteManager";
    static constexpr uint32_t kNameChars = 8;
    static constexpr const char* kPresetsTitle = "        ** Stack  Presets **";
    static constexpr const char* kMixerTitle = "        ** Mixer  Volume **";

    static PushRemoteManager* make(ostrel_base::MemoryManager* mm, GridControllerSpec* spec, uint32_t index,
                                   uint32_t numColumns, uint32_t numRows);

    // --- GridRemoteManager ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void updateFullGridForRackEditMode() override;
    void renderRackEditGrid() override;
    void updateFullGridForPresetMode() override;
    void updateFullGridForRackNavMode() override;
    void updateFullGridForMixerMode() override;
    void sendGridColumn(uint32_t col, const uint32_t* colours, uint32_t count) override;
    void setGridLed(uint32_t row, uint32_t col, uint32_t colour) override;
    void setSceneLed(uint32_t, uint32_t) override {}
    void setTopLed(uint32_t, uint32_t) override {}
    // The Launchpad's reset controller means nothing to a Push: its dispatch puts every light
    // out when it takes the device, and the redraw that follows a project paints the rest.
    void resetSurface() override {}
    void handleSessionGroupUpdate() override;
    void handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn) override;
    void handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity) override;
    void handleMixerGridBtn(uint32_t row, uint32_t col, uint32_t isOn) override;
    void handleMixerKnob(uint32_t knob, uint32_t value, uint32_t incremental) override;
    void handleRackEditSceneBtn(uint32_t index, uint32_t isOn) override;
    void updateAllMixerColumns() override;
    void updateColumnForMixer(uint32_t col) override;

    // --- the Push's own ---
    // A rack-edit pad with its velocity (0..1).
    virtual void handleRackEditGridBtnWithVelocity(float velocity, uint32_t row, uint32_t col, uint32_t isOn);
    virtual void updateLcdForRackEdit();
    virtual void updateLcdForRackNav();
    virtual void updateLcdForPresets() { sendLcdParamPage(kPresetsTitle); }
    virtual void updateLcdForMixer() { sendLcdParamPage(kMixerTitle); }
    // The named-values page: each shown stack's name (8 characters at most) and its value on
    // the current mixer page.
    virtual void sendLcdParamPage(const char* title);
    // Every pad of column `col` but `row` off.
    virtual void clearColumnExceptRow(uint32_t row, uint32_t col);
    // Column `col` above `row` off, below it in `colour`; `row` itself is the caller's.
    virtual void setColumnBar(uint32_t row, uint32_t col, uint32_t colour);
    // One pad to the dispatch (7578), queued for the cycle's end.
    void queueGridLed(uint32_t row, uint32_t col, uint32_t colour);
    // All 64 pads off, as one list.
    void clearGrid();

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    uint32_t handlesPresetPropertiesUnowned() override { return 1; }
    // A whole grid (7576) of `count` colours, queued.
    void sendGridColours(const uint32_t* colours, uint32_t count);
    // A display event, posted at once.
    void postLcdEvent(uint32_t code, ostrel_base::Object* first, ostrel_base::Object* list);
    // Section arrows in rack edit: the module's answer, a redraw and the rack-edit page.
    void sectionInRackEdit(bool right);
};

} // namespace ostrel_model
