#pragma once
// The device side of a Livid Ohm RGB. The 8 x 8 grid sends notes column by column (pad (r, c)
// is note 8c + r, r = 0 at the top); notes 69, 70, 71, 77, 78, 79 and 87 are the function
// buttons (mixer and preset grid, parts down and up, the edit menu, sections left and right,
// rack navigation). Control changes are not used. Every LED is written by one 50-byte
// system-exclusive message built from an LED image of Ohm colour values (0..7): the managers'
// colour events (7568 a whole grid, 7570 one pad) only change the image, and `flush` sends it
// once when anything changed, so any number of colour events in one cycle costs one message.
// There is no compatibility mode and no reset message; the dispatch lights no LED of its own.
//
// Device input is untrusted: notes past the grid and the function buttons are ignored, a
// colour list of any length other than 64 or 70 is refused, a pad index past the grid is
// dropped, and no value ever indexes past a table.
//
// Threads: the dispatcher's thread only; managers are reached by events.

#include "model/remote/grid/GridRemoteDispatch.h"

#include <cstdint>

namespace ostrel_model {

class OhmRemoteDispatch : public GridRemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ordp");
    static constexpr const char* kClassName = "OhmRemoteDispatch";

    // Manager to dispatch: a whole grid of colours (64, or 70 with the six extra LEDs) and one
    // pad (index row x 8 + column, colour).
    static constexpr uint32_t kGridColours = 7568;
    static constexpr uint32_t kPadColour = 7570;
    // Dispatch to manager: the edit-menu button in rack edit.
    static constexpr uint32_t kEditMenu = 7587;

    static constexpr uint32_t kPads = 64;
    static constexpr uint32_t kExtras = 6;
    static constexpr uint32_t kLedMessageSize = 50;
    static constexpr uint32_t kGridNotes = 64;

    // The function buttons' notes.
    static constexpr uint32_t kPresetMixNote = 69;
    static constexpr uint32_t kDecrPartNote = 70;
    static constexpr uint32_t kIncrPartNote = 71;
    static constexpr uint32_t kEditMenuNote = 77;
    static constexpr uint32_t kDecrSectionNote = 78;
    static constexpr uint32_t kIncrSectionNote = 79;
    static constexpr uint32_t kRackNavNote = 87;

    static OhmRemoteDispatch* make(ostrel_base::MemoryManager* mm, GridControllerSpec* spec, uint32_t broadcast,
                                   uint32_t numColumns, uint32_t numRows, ostrel_base::HashMap* sources,
                                   ostrel_base::HashMap* destinations);
    void initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t numColumns, uint32_t numRows,
                  ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations) override;

    // The Ohm colour value (0..7) of a grid colour code; 0 for off and every unknown code.
    static uint8_t ohmColor(int32_t gridColour);
    // The LED message of an image: 50 bytes into `out`.
    static void buildLedMessage(const uint8_t pads[kPads], const uint8_t extras[kExtras], uint8_t finalByte,
                                uint8_t out[kLedMessageSize]);

    // --- RemoteDispatch ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void resetController() override;
    // The LED message first when the image changed, then the queued output.
    void flush() override;

    // --- grid operations ---
    uint32_t isLpad() override { return 0; }
    // No force: every call redraws. The device has no mode lights.
    void setMode(uint32_t mode, uint32_t force) override;
    void setGridLed(uint32_t, uint32_t, uint32_t) override {}
    void updateTopBtn(uint32_t, uint32_t) override {}
    void updateFullGridForRackNavMode() override;
    void updateFullGridForPresetMode() override;
    void updateFullGridForMixerMode() override;

    // A 7568 list (Integer colours, or a ParamValueArray of them); refused unless 64 or 70.
    void setGridColorsFromArray(ostrel_base::Object* colours);
    // A 7570 pad; an index past the grid is dropped.
    void setPadColor(uint32_t index, int32_t gridColour);

    // --- the LED image, for tests ---
    uint8_t padColor(uint32_t row, uint32_t col) const { return row < 8 && col < 8 ? padColors[row * 8 + col] : 0; }
    uint8_t extraColor(uint32_t index) const { return index < kExtras ? extraColors[index] : 0; }
    uint32_t isImageChanged() const { return changed; }
    // The message the image gives now.
    void currentLedMessage(uint8_t out[kLedMessageSize]) const
    {
        buildLedMessage(padColors, extraColors, finalByte, out);
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    void handleFunctionButton(uint32_t note);
    void sendLedMessage();

    uint8_t padColors[kPads]{};
    uint8_t extraColors[kExtras]{};
    // Byte 46 of the message: nothing sets it, so the device always reads 0 there.
    uint8_t finalByte = 0;
    uint32_t changed = 0;
};

} // namespace ostrel_model
