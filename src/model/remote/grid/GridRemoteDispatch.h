#pragma once
// The device side of a pad-grid controller, an entity of the dispatcher: it decodes the pads
// and buttons, keeps the grid mode (0 preset grid, 1 rack navigation, 2 rack edit, 3 mixer)
// and the state of the eight top buttons, turns presses into `LaunchpadMessage`s for the grid
// managers in the engines, and writes LED messages: the mode lights it owns and the frames,
// columns and single pads the managers send back. This class is the classic Launchpad
// (pad (r, c) is note 16r + c, right-hand notes 8, 24, ..., 120, top buttons controllers 104
// to 111); the MK2 family derives from it and replaces the numbering.
//
// Compatibility mode (classic only): the device is shared with another program; the dispatch
// stays silent until User 2 is pressed and hands the device back on Session, User 1 or Mixer.
//
// Device input is untrusted: notes outside the pad map, controllers the device lacks and any
// system-exclusive message are ignored; frames and columns from managers are checked against
// their arrays before they are drawn.
//
// Threads: the dispatcher's thread only; managers are reached by events.

#include "model/remote/RemoteDispatch.h"

#include <cstdint>

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {

class GridControllerSpec;
class LaunchpadMessage;

class GridRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("grdp");
    static constexpr const char* kClassName = "GridRemoteDispatch";

    // Dispatch to manager.
    static constexpr uint32_t kPresetGrid = 7503;
    static constexpr uint32_t kRackNavGrid = 7504;
    static constexpr uint32_t kRackEditGrid = 7505;
    static constexpr uint32_t kMixerGrid = 7506;
    static constexpr uint32_t kPresetPad = 7507;
    static constexpr uint32_t kRackNavPad = 7508;
    static constexpr uint32_t kRackEditPad = 7509;
    static constexpr uint32_t kMixerPad = 7510;
    static constexpr uint32_t kRackEditScene = 7516;
    static constexpr uint32_t kModeChanged = 7518;
    static constexpr uint32_t kRackEditDown = 7519;
    static constexpr uint32_t kRackEditUp = 7520;
    static constexpr uint32_t kRackEditRight = 7521;
    static constexpr uint32_t kRackEditLeft = 7522;
    static constexpr uint32_t kRackNavMoved = 7524;
    static constexpr uint32_t kUser2Session = 7542;
    static constexpr uint32_t kSpecNames = 7557;
    static constexpr uint32_t kRackEditEncoder = 7594;
    static constexpr uint32_t kTopButton = 7543;
    static constexpr uint32_t kDeviceOwned = 7575;
    static constexpr uint32_t kPlaylistExitLoop = 7600;
    // Manager to dispatch.
    static constexpr uint32_t kResetNavigation = 7562;
    static constexpr uint32_t kFrame = 7571;
    static constexpr uint32_t kColumn = 7572;
    static constexpr uint32_t kOnePad = 7573;
    static constexpr uint32_t kWantsMidi = 7581;

    // Frame layout: [0] rows, [1] values per row, [2 + 8r + c] pads, [66 + i] right-hand
    // buttons, [74 + i] top buttons 0..3.
    static constexpr uint32_t kFrameSize = 78;
    static constexpr uint32_t kFrameSceneBase = 66;
    static constexpr uint32_t kFrameTopBase = 74;
    static constexpr uint32_t kMaxCount = 8;
    static constexpr uint32_t kTopButtons = 8;
    static constexpr uint32_t kSessionButton = 4;
    static constexpr uint32_t kUser1Button = 5;
    static constexpr uint32_t kUser2Button = 6;
    static constexpr uint32_t kMixerButton = 7;
    static constexpr uint64_t kUser2WindowNanos = 1'000'000'001;

    static GridRemoteDispatch* make(ostrel_base::MemoryManager* mm, GridControllerSpec* spec, uint32_t broadcast,
                                    uint32_t numColumns, uint32_t numRows, ostrel_base::HashMap* sources,
                                    ostrel_base::HashMap* destinations);
    virtual void initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t numColumns, uint32_t numRows,
                          ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    // --- RemoteDispatch ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void shutdown() override;
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void queueMidiEvent(ostrel_event::MidiEvent* event) override;
    void queueMidiEvents(ostrel_base::ArrayList* list) override;
    void update(RenderContext* context) override;
    void setControllerSpec(ControllerSpecInterface* spec) override;
    void refreshController() override;
    void resetController() override;
    void newRemoteManagerRegistered(uint32_t index) override;
    void managersChanged() override;

    // --- grid operations ---
    virtual uint32_t isLpad() { return 1; }
    virtual void setMode(uint32_t mode, uint32_t force);
    virtual void modeChanged(uint32_t) {}
    virtual void queueMidiOutput(ostrel_event::MidiEvent* event);
    virtual void sendDeviceSetup() {}
    virtual void setGridLed(uint32_t row, uint32_t col, uint32_t colour);
    virtual void setSceneLed(uint32_t, uint32_t) {}
    virtual void updateTopBtn(uint32_t index, uint32_t colour);
    virtual void updateFullGridForRackEditMode();
    virtual void updateFullGridForRackNavMode();
    virtual void updateFullGridForPresetMode();
    virtual void updateFullGridForMixerMode();
    virtual void refreshCurrentMode();
    // A checked 7571 frame or 7572 column.
    virtual void updateGridColors(ostrel_base::ParamValueArray* frame);
    virtual void updateGridColumn(ostrel_base::ParamValueArray* column);
    // One pad by index (row-major 0..63) from a 7573 request.
    virtual void setPadByIndex(uint32_t index, uint32_t colour);
    virtual void handleTopBtn(uint32_t index, uint32_t value);
    virtual void handlePresetGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void sendRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity);
    virtual void handleMixerGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleRackEditSceneBtn(uint32_t index, uint32_t isOn);
    virtual void handleMixerSceneBtn(uint32_t index, uint32_t isOn);
    void updateUser2Led();
    void clearColumnExceptRow(uint32_t row, uint32_t col);
    void setColumnBar(uint32_t row, uint32_t col, uint32_t colour);

    // --- events to managers ---
    void broadcastRemoteEvent(uint32_t code, uint32_t value1, uint32_t value2, uint32_t value3);
    void sendRemoteEvent(uint32_t code, uint32_t index, uint32_t value1, uint32_t value2, uint32_t value3);
    // A rack-edit encoder of a controller with knobs: 7594 to the current manager.
    void sendRackEditEncoder(uint32_t value1, uint32_t value2, uint32_t value3, float floatValue);
    // This set-up's name and `other`'s to the current manager (7557), which hands them to its
    // edited module as a linkage between the two controllers.
    void sendSpecNamesToManager(RemoteDispatch* other);
    void sendRemoteEventWithValue(uint32_t code, uint32_t index, uint32_t value1, uint32_t value2, uint32_t value3,
                                  float floatValue);

    // --- state ---
    uint32_t getGridMode() const { return gridMode; }
    uint32_t getPresetPage() const { return presetPage; }
    uint32_t getPresetSection() const { return presetSection; }
    uint32_t getMixerPage() const { return mixerPage; }
    uint32_t getCompatMode() const { return compatMode; }
    uint32_t isCompatActive() const { return compatActive; }
    uint32_t isUser2Recent() const { return user2Recent; }
    uint32_t isTopBtnHeld(uint32_t index) const { return index < kTopButtons ? topBtnHeld[index] : 0; }
    uint32_t wantsPitchWheel() const { return wantsPitch; }
    uint32_t wantsPolyPressure() const { return wantsPoly; }
    // 1 while the program owns the device (compatibility mode off, or taken over).
    uint32_t ownsDevice() const { return !compatMode || compatActive ? 1 : 0; }
    // Counted time for tests: `now` is read in place of the host clock (null: host clock).
    void useCountedTime(const uint64_t* now) { countedNow = now; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    uint64_t now() const;
    // A pad by mode; a device with velocity-sensitive pads hands its velocity to rack edit.
    void handlePad(uint32_t row, uint32_t col, uint32_t isOn, const float* velocity);
    void handleSceneByMode(uint32_t index, uint32_t isOn);
    void handleUpBtn();
    void handleDownBtn();
    void handleLeftBtn();
    void handleRightBtn();
    void releaseDevice(uint32_t index);
    void setTopButtons(uint32_t up, uint32_t down, uint32_t left, uint32_t right);
    void setSectionButtons();
    // Forwards a pitch-wheel or poly-pressure message the edited module asked for.
    bool forwardWantedMidi(ostrel_event::MidiEvent* event);
    void setWantsMidi(ostrel_base::Event* event);
    // The frame's counts, or false (logged) when they do not fit its array.
    bool frameFits(ostrel_base::ParamValueArray* frame, uint32_t* rows, uint32_t* values);
    static uint32_t colourAt(ostrel_base::ParamValueArray* values, uint32_t index);

    GridControllerSpec* gridSpec() const;

    uint32_t topBtnHeld[kTopButtons]{};
    uint32_t presetSection = 0;
    uint32_t presetPage = 0;
    uint32_t mixerPage = 0;
    uint32_t numColumns = 8;
    uint32_t numRows = 8;
    uint32_t compatMode = 0;
    uint32_t compatPressPending = 0;
    uint32_t compatActive = 0;
    uint32_t user2Recent = 0;
    uint64_t user2Time = 0;
    uint32_t gridMode = 1;
    uint32_t wantsPitch = 0;
    uint32_t wantsPoly = 0;
    const uint64_t* countedNow = nullptr;
};

} // namespace ostrel_model
