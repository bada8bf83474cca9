#pragma once
// The model side of a pad-grid controller, an entity of an engine domain: it answers the grid
// dispatch's requests by computing pad colours (the preset grid, rack navigation, the edited
// module's own pages) and sends them back as one 78-integer frame, a column or single LEDs
// (batched once a cycle); it selects presets, picks the module to edit and hands the pads,
// right-hand buttons and arrows of rack edit to that module through the module grid interface.
// Modules call back through `GridRemote`.
//
// Grid layout: group 0 is never shown. In the preset grid column c shows group
// 8 x section + c + 1; in rack navigation rows 0-3 of column c show group c + 1 and rows 4-7
// group c + 9, each with the first four of its modules that have grid pages.
//
// Threads: the engine's render thread only (events, the cycle and every module entry run one
// at a time with render); no lock, no general heap: objects come from the engine's manager.

#include "model/framework/GridRemote.h"
#include "model/remote/RemoteManagerBase.h"

namespace ostrel_model {

class GridControllerSpec;
class Group;
class LaunchpadMessage;
class StandardModule;

class GridRemoteManager : public RemoteManagerBase, public GridRemote {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("grmn");
    static constexpr const char* kClassName = "GridRemoteManager";
    static constexpr uint64_t kLongPressNanos = 300'000'000;
    static constexpr uint32_t kPads = 64;
    static constexpr uint32_t kModulesPerGroup = 4;

    static GridRemoteManager* make(ostrel_base::MemoryManager* mm, GridControllerSpec* spec, uint32_t index,
                                   uint32_t numColumns, uint32_t numRows);
    void initSelf(GridControllerSpec* spec, uint32_t index, uint32_t numColumns, uint32_t numRows);

    // --- RemoteManagerBase ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void update(RenderContext* context) override;
    uint32_t isGridSurface() override { return 1; }
    uint32_t isBusy() override { return isBusyAt(now()); }
    void handleGroupAdded(const ostrel_base::EntityId& eid) override;
    void handleGroupRemoved(const ostrel_base::EntityId& eid) override;
    void handleGroupMoved(const ostrel_base::EntityId& eid) override;
    void handleModuleAdded(const ostrel_base::EntityId& eid) override;
    void handleModuleMoved(const ostrel_base::EntityId& eid) override;
    void handleModuleRemoved(const ostrel_base::EntityId& eid) override;
    void handleWrappedMidiEvent(ostrel_base::Object* events) override;
    void addSession(Session* session) override;
    void removeSession(Session* session) override;
    void resetSurface() override;

    // --- GridRemote ---
    uint32_t getOffColor() override;
    uint32_t getButtonState(uint32_t index) override { return index < 8 ? buttonState[index] : 0; }
    void getHeldButton(int32_t* row, int32_t* column) override;
    int32_t getLastPressRow() override { return int32_t(pressedRow); }
    int32_t getLastPressColumn() override { return int32_t(pressedCol); }
    uint32_t getMode() override { return mode; }
    uint32_t isFineAdjustMode() override { return longPressActive; }
    int32_t getFineAdjustStepColumn() override { return int32_t(longPressCol); }
    void setFineAdjustColumn(int32_t column) override { longPressAltCol = uint32_t(column); }
    void requestFullRedraw() override { updateFullGridForRackEditMode(); }
    void setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count) override;
    void setPadColor(uint32_t row, uint32_t column, uint32_t colour) override { setGridLed(row, column, colour); }
    void setModuleGridDirty() override { moduleGridDirty = 1; }
    void forwardMidiType(uint32_t eventType) override { setWantsMidi(eventType, 1); }

    // --- grid operations ---
    // Asks for the rack-edit frame; requests before the next cycle make one frame.
    virtual void updateFullGridForRackEditMode();
    virtual void renderRackEditGrid();
    virtual void updateFullGridForPresetMode();
    virtual void updateFullGridForRackNavMode();
    virtual uint32_t getColorForModule(Module* module);
    virtual void setGridColumnLeds(uint32_t row, uint32_t col, uint32_t colour, uint32_t style);
    virtual void setGridLed(uint32_t row, uint32_t col, uint32_t colour);
    virtual void setSceneLed(uint32_t index, uint32_t colour);
    virtual void setTopLed(uint32_t index, uint32_t colour);
    virtual void sendGridColumn(uint32_t col, const uint32_t* colours, uint32_t count);
    virtual void handleSessionGroupUpdate();
    virtual void handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity);
    virtual void handleRackEditSceneBtn(uint32_t index, uint32_t isOn);
    // A rack-edit encoder (7594): the edited module's encoder entry.
    virtual void handleRackEditEncoder(uint32_t a, uint32_t b, uint32_t c);
    // Session pressed while User 2 is held (7542): the edited module's group keeps its current
    // state as a new preset.
    virtual void handleUser2Session();
    // Plug-in mode (a manager made with a non-zero index): the current group's column of the
    // preset grid, with `nextPreset` highlighted (-1: the current one).
    virtual void updatePresetGridForPlugin(int32_t nextPreset);
    uint32_t isPluginMode() const { return ownerIndex != 0; }
    virtual void updateGridColForRackNavMode(uint32_t col);
    virtual void updatePresetGrid();
    virtual void updatePresetGridColumn(uint32_t col, int32_t nextPreset);
    virtual void handlePresetGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handlePlaylistExitLoop(uint32_t row, uint32_t col, uint32_t isOn);
    // --- mixer pages (mode 3): column c mixes the output module of the column's group ---
    // A pad press (7510) on the current page: 0 volume and mute, 1 pan, 2 auxiliary send.
    virtual void handleMixerGridBtn(uint32_t row, uint32_t col, uint32_t isOn);
    // A knob (7595), its index the column; `incremental` for a relative encoder.
    virtual void handleMixerKnob(uint32_t knob, uint32_t value, uint32_t incremental);
    virtual void handleMixerGridBtnVolMute(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleMixerGridBtnPan(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleMixerGridBtnAux(uint32_t row, uint32_t col, uint32_t isOn);
    virtual void handleMixerGridKnobPan(uint32_t knob, uint32_t value, uint32_t incremental);
    virtual void handleMixerGridKnobAux(uint32_t knob, uint32_t value, uint32_t incremental);
    virtual void handleMixerGridKnobVolume(uint32_t knob, uint32_t value, uint32_t incremental);
    virtual void updateFullGridForMixerMode();
    virtual void updateAllMixerColumns();
    virtual void updateMixerColumnForPlugin();
    // A group's mixer property (2016): in mixer mode the group's column is redrawn when what
    // it shows changed since it was last drawn.
    virtual void handleMixerProperty(Group* group, ostrel_base::Object* value);
    // The colours of mixer column `col` on the page shown; false where the page draws nothing.
    bool mixerColumnColours(uint32_t col, uint32_t* colours);
    // Every drawing of a mixer column records what it drew here.
    void rememberMixerColumn(uint32_t col, const uint32_t* colours);
    virtual void updateColumnForMixer(uint32_t col);
    virtual void getColumnForMixerVolMute(uint32_t col, uint32_t* colours, uint32_t count);
    virtual void getColumnForMixerPan(uint32_t col, uint32_t* colours);
    virtual void getColumnForMixerAux(uint32_t col, uint32_t* colours);
    uint32_t getMixerPage() const { return mixerPage; }
    uint32_t getAuxIndex() const { return auxIndex; }

    // 0..7 for a group of the shown section, else -1.
    int32_t getColumnForGroup(const ostrel_base::EntityId& eid);
    // The module drawn at (row, col) in rack navigation, or null.
    Module* moduleAt(uint32_t row, uint32_t col);
    void clearGrid();

    // --- plain operations ---
    void setHeldButton(int32_t row, int32_t col);
    void clearHeldButton() { heldCol = heldRow = -1; }
    uint32_t hasHeldButton() { return heldRow >= 0 && heldCol >= 0 ? 1 : 0; }
    uint32_t getNumColumns() const { return numColumns; }
    uint32_t getNumRows() const { return numRows; }
    void setModeQuiet(uint32_t m);
    void sendModeToDispatch(uint32_t m);
    void sendMessageToGridDispatch(uint32_t code, uint32_t value1, uint32_t value2, uint32_t value3);
    void startGridBtnDownTimer();
    void clearGridBtnDownTimer() { pressTime = -1; }
    void endLongPress();
    void beginLongPressAt(uint32_t col);
    uint32_t isLongPressActive() const { return longPressActive; }
    uint32_t getLongPressAltCol() const { return longPressAltCol; }
    uint32_t getPresetPage() const { return presetPage; }
    uint32_t getPresetSection() const { return presetSection; }
    uint32_t isDeviceOwned() const { return deviceOwned; }
    GridControllerSpec* gridSpec() const;
    // Counted time for tests: `now` is read in place of the host clock (null: host clock).
    void useCountedTime(const uint64_t* now) { countedNow = now; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    uint64_t now() const;
    Group* groupAt(uint32_t sessionIndex) const;
    // The group a preset-grid column shows, or null.
    Group* groupForColumn(uint32_t col);
    void handleLaunchpadMessage(LaunchpadMessage* message);
    void handleGridProperty(ostrel_base::Event* event);
    void setModeFromDispatch(uint32_t m);
    void arrowInRackEdit(uint32_t which);
    void triggerSessionCommand();
    // Queues a frame (7571) of 64 pads, 8 right-hand and 4 top colours.
    void sendFrame(const uint32_t* pads, const uint32_t* scenes, const uint32_t* tops);
    virtual uint32_t handlesPresetPropertiesUnowned() { return 0; }
    // The module's answer to a rack-edit press.
    uint32_t pressModule(uint32_t row, uint32_t col, uint32_t isOn, uint32_t* colour, uint32_t* style);
    // The output module of a mixer column's group, or null.
    StandardModule* mixerModuleForColumn(uint32_t col);
    // A controller write of the mixer pages.
    void setMixerParam(StandardModule* module, uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value);

    uint32_t presetSection = 0;
    uint32_t presetPage = 0;
    uint32_t moduleGridColors[kPads]{};
    uint32_t buttonState[8]{};
    int32_t heldCol = -1;
    int32_t heldRow = -1;
    uint32_t mode = 0;
    uint32_t mixerPage = 0;
    // The mixer columns as last drawn (bit c of the mask: column c was drawn).
    uint32_t mixerDrawn[8][8] = {};
    uint32_t mixerDrawnMask = 0;
    // Set while a pad or knob of this manager writes a mixer value.
    uint32_t writingMixer = 0;
    uint32_t auxIndex = 0;
    uint32_t numColumns = 8;
    uint32_t numRows = 8;
    int64_t pressTime = -1;
    uint32_t pressedCol = 0;
    uint32_t pressedRow = 0;
    uint32_t longPressAltCol = 0;
    uint32_t longPressCol = 0;
    uint32_t longPressActive = 0;
    uint32_t moduleGridDirty = 0;
    uint32_t redrawPending = 0;
    const uint64_t* countedNow = nullptr;
};

} // namespace ostrel_model
