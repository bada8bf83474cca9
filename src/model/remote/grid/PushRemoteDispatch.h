#pragma once
// The device side of an Ableton Push, an entity of the dispatcher. The pads are notes 36 to 99
// (pad (r, c) is note 92 - 8r + c, row 0 at the top), lit by a note-on whose velocity is a
// palette index; the buttons are controllers (mode select 110, 111, 113, 114, 115; arrows 44
// to 47; scene buttons 43 down to 36; encoders 71 to 78 and the master encoder 79), lit with
// 127 or 0. The display is four lines of 68 characters, each written as one 77-byte
// system-exclusive message. Everything else is the grid dispatch's (modes, preset pages and
// sections, mixer pages); the Push has no top-button or right-hand lights of the Launchpad
// kind, and no compatibility mode: the managers' grids show at once, and the release of
// controller 59 only re-announces the device, redraws it and writes the welcome page.
//
// The take-over's redraw waits 200 ms on a one-shot timer of this thread's run loop: the
// dispatcher keeps serving every other surface meanwhile.
//
// Display text from the session (stack and module names of any length and content) is
// folded to 7-bit ASCII, one byte a character, and cut or padded to the line: a line is
// always 77 bytes, built in a fixed buffer. Device input is untrusted: notes and controllers
// outside the map, system-exclusive input and colour lists shorter than the grid are ignored.
//
// Threads: the dispatcher's thread only; managers are reached by events.

#include "model/remote/grid/GridRemoteDispatch.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_plat {
class RunLoop;
}

namespace ostrel_model {

// --- the device's tables ---
constexpr uint32_t kPushFirstPadNote = 36;
constexpr uint32_t kPushLastPadNote = 99;
constexpr uint32_t kPushDisplayChars = 68;
constexpr uint32_t kPushDisplayLineBytes = 77;
constexpr uint32_t kPushDisplayLines = 4;

// The note of pad (row, col), row 0 at the top.
constexpr uint32_t pushPadNote(uint32_t row, uint32_t col) { return 92 - 8 * row + col; }
// The pad of a note: false for a note outside 36..99.
inline bool pushPadForNote(uint32_t note, uint32_t* row, uint32_t* col)
{
    if (note < kPushFirstPadNote || note > kPushLastPadNote)
        return false;
    *row = 7 - (note - kPushFirstPadNote) / 8;
    *col = (note - kPushFirstPadNote) % 8;
    return true;
}
// The pad velocity (palette index) of a classic grid colour code; 0 (unlit) for off and any
// code the palette lacks.
uint8_t pushPadVelocity(uint32_t colour);
// Folds UTF-8 text to 7-bit ASCII, one byte a character: printable ASCII stays, a Latin letter
// with an accent becomes its base letter, every other character (and every byte that is not
// well-formed UTF-8) becomes '?'. Writes at most `capacity` characters (no terminator) and
// answers how many.
uint32_t pushFoldToAscii(const char* text, size_t length, char* out, uint32_t capacity);
// The display message of line `line` (0..3) with `text` (UTF-8, terminated; null for a blank
// line): F0 47 7F 15, 0x18 + line, 00 45 00, 68 characters (folded, cut, padded with blanks), F7.
void pushDisplayLine(uint32_t line, const char* text, uint8_t out[kPushDisplayLineBytes]);

class PushControllerSpec;

class PushRemoteDispatch : public GridRemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prdp");
    static constexpr const char* kClassName = "PushRemoteDispatch";

    // Manager to dispatch.
    static constexpr uint32_t kGridColours = 7576;
    static constexpr uint32_t kPadColour = 7578;
    static constexpr uint32_t kLcdRackEdit = 7583;
    static constexpr uint32_t kLcdRackNav = 7584;
    static constexpr uint32_t kLcdParamPage = 7585;
    // Dispatch to manager.
    static constexpr uint32_t kMixerKnob = 7595;
    static constexpr uint32_t kMasterVolumeKnob = 7596;

    // Controllers.
    static constexpr uint32_t kTakeOverCc = 59;
    static constexpr uint32_t kPresetModeCc = 113;
    static constexpr uint32_t kRackNavModeCc = 111;
    static constexpr uint32_t kRackEditModeCc = 110;
    static constexpr uint32_t kVolumeModeCc = 114;
    static constexpr uint32_t kPanSendModeCc = 115;
    static constexpr uint32_t kUpCc = 46;
    static constexpr uint32_t kDownCc = 47;
    static constexpr uint32_t kLeftCc = 44;
    static constexpr uint32_t kRightCc = 45;
    static constexpr uint32_t kTransportCc = 85;
    static constexpr uint32_t kClockParamCc = 86;
    static constexpr uint32_t kUser2SessionCc = 88;
    static constexpr uint32_t kRecordCc = 89;
    static constexpr uint32_t kFirstEncoderCc = 71;
    static constexpr uint32_t kMasterEncoderCc = 79;
    static constexpr uint32_t kLastSceneCc = 43;
    static constexpr uint32_t kFirstSceneCc = 36;
    static constexpr double kTakeOverDelaySeconds = 0.2;

    static PushRemoteDispatch* make(ostrel_base::MemoryManager* mm, GridControllerSpec* spec, uint32_t broadcast,
                                    uint32_t numColumns, uint32_t numRows, ostrel_base::HashMap* sources,
                                    ostrel_base::HashMap* destinations);
    void initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t numColumns, uint32_t numRows,
                  ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations) override;

    // --- RemoteDispatch ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void resetController() override;
    void shutdown() override;

    // --- grid operations ---
    uint32_t isLpad() override { return 0; }
    // The force argument changes nothing: every mode request redraws.
    void setMode(uint32_t mode, uint32_t force) override;
    void setGridLed(uint32_t row, uint32_t col, uint32_t colour) override;
    void updateTopBtn(uint32_t, uint32_t) override {}
    void updateFullGridForRackNavMode() override;
    void updateFullGridForPresetMode() override;
    void updateFullGridForMixerMode() override;
    void refreshCurrentMode() override {}
    // The mode's grid request and the mode's button lights.
    virtual void refreshGridForMode();

    // --- Push operations ---
    // A whole grid from a 7576 list (at least 64 Integer colours, row-major).
    void setGridColorsFromArray(ostrel_base::ArrayList* colours);
    // The display pages.
    void writeWelcomePage();
    void handleGridLcdRackNavUpdate(ostrel_base::ArrayList* names);
    void handleGridLcdRackEditUpdate(ostrel_base::ArrayList* items);
    void handleGridLcdParamPageUpdate(ostrel_base::Object* title, ostrel_base::ArrayList* items);
    // One display line (UTF-8 text, null for blank), queued even while disabled.
    void writeDisplayLine(uint32_t line, const char* text);
    // Queues bytes for the device whether or not the dispatch is enabled.
    void queueMidiOutputAlways(const uint8_t* bytes, uint32_t length);
    // The take-over's redraw, as its timer runs it.
    void finishTakeOver();
    uint32_t isTakeOverPending() const { return takeOverTimer != 0; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

protected:
    // One control change or note on channel 1, lit LEDs only while enabled.
    void queueLed(uint8_t status, uint32_t number, uint32_t value);
    void lightModeSelectButtons();
    void lightBtnsForMode();
    void handleController(ostrel_event::MidiEvent* event, uint32_t number, uint32_t value);
    void startTakeOver();
    void cancelTakeOver();
    void forwardToManager(ostrel_event::MidiEvent* event);
    void sendMixerKnob(uint32_t knob, uint32_t value, uint32_t incremental);
    void sendMasterVolumeKnob(uint32_t value, uint32_t incremental);
    // Rack navigation's per-manager request, preset grid's and mixer's with multiple managers.
    void requestColumnsFromManagers(uint32_t code, uint32_t value1);

    ostrel_plat::RunLoop* takeOverLoop = nullptr;
    uint64_t takeOverTimer = 0;
};

} // namespace ostrel_model
