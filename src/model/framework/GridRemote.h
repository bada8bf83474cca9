#pragma once
// A pad-grid controller's remote manager as the modules it shows see it. Every pad-grid hook
// of a module takes the calling manager; a module asks it for the value of an unlit pad (it
// depends on the controller's colour set), for the state of its buttons, held pads and fine
// adjust, and tells it which pads to light and when to redraw. The pad-grid remote manager
// implements this.
//
// Threads: the engine thread, the domain that renders the module: every pad-grid entry of a
// module, press, redraw and column control runs there one at a time with render, so nothing
// here takes a lock; no allocation either.

#include <cstdint>

namespace ostrel_model {

class GridRemote {
public:
    // The grid mode in which the grid edits the module it shows.
    static constexpr uint32_t kModeModuleEdit = 2;
    // The function button that acts as shift.
    static constexpr uint32_t kShiftButton = 6;

    // The pad value of an unlit pad on this manager's controller (12 for the classic colour
    // set).
    virtual uint32_t getOffColor() = 0;
    // The stored state of function button `index` (0 for an index the controller lacks).
    virtual uint32_t getButtonState(uint32_t index) = 0;
    // Row and column of the grid pad held down now, -1 each when none is.
    virtual void getHeldButton(int32_t* row, int32_t* column) = 0;
    // Row and column of the last press the manager timed for fine adjust.
    virtual int32_t getLastPressRow() = 0;
    virtual int32_t getLastPressColumn() = 0;
    // The grid mode (kModeModuleEdit while the grid edits the current module).
    virtual uint32_t getMode() = 0;
    // 1 while fine adjust is on; the step column it edits, and the fine column the module
    // may restate.
    virtual uint32_t isFineAdjustMode() = 0;
    virtual int32_t getFineAdjustStepColumn() = 0;
    virtual void setFineAdjustColumn(int32_t column) = 0;
    // Queues a full redraw of the module grid, done on the manager's next event turn.
    virtual void requestFullRedraw() = 0;
    // Sends `count` pad colours of one column (top row first) to the controller as one
    // message.
    virtual void setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count) = 0;
    virtual void setPadColor(uint32_t row, uint32_t column, uint32_t colour) = 0;
    // Makes the manager's periodic update redraw the module grid (only in the module edit
    // mode).
    virtual void setModuleGridDirty() = 0;
    // Asks the controller to hand the shown module MIDI messages of this event type (4003
    // pitch wheel, 4004 poly pressure) through gr_HandleRemoteMidiEvent.
    virtual void forwardMidiType(uint32_t eventType) = 0;

protected:
    ~GridRemote() = default;
};

} // namespace ostrel_model
