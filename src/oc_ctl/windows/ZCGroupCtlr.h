// ZCGroupCtlr: one group (stack) of the session as the interface sees it. The rack keeps one per
// stack: the stack's id, type and colour, its view (a tab strip "Modules" / "Routing", expand-all
// and collapse-all buttons, and the module column of its stack controller or the routing
// controller's view), the holder of its presets, and the meter data of the stack on show. It
// mirrors the group's properties by subscription and turns the user's module edits (delete,
// move, import) into the commands the group carries out; the column follows the model's answers.
// It is a binding controller on the group (its own properties go to the binding tables once it
// has handled them) and keeps the interface copy of the group's preset list (ZCGroupCtlrPresets.cpp).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCController.h"
#include "oc_ctl/windows/presets/ZCPresetDetailCtlr.h"
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QKeyEvent;
class QStackedWidget;

namespace ostrel_base {
class ArrayList;
} // namespace ostrel_base

namespace ostrel_model {
class PresetDetail;
} // namespace ostrel_model

namespace ostrel_views {
class ZVButton;
class ZVMenu;
class ZVTabsButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCExportStackCtlr;
class ZCGroupDetailCtlr;
class ZCGroupMixChannelCtlr;
class ZCGroupPresetCtlr;
class ZCGroupTrackCtlr;
class ZCModuleCtlr;
class ZCRackCtlr;
class ZCRoutingCtlr;
class ZCStackCtlr;

class ZCGroupCtlr : public ZCBindingCtlr,
                    public ZCGroupNames,
                    public ZCPresetListHost,
                    public ZCPresetDetailDelegate {
public:
    static constexpr int32_t kTagTabs = -100;
    static constexpr int32_t kTagExpandAll = -101;
    static constexpr int32_t kTagCollapseAll = -102;
    static constexpr uint32_t kCmdDeleteModule = 1204;
    static constexpr uint32_t kCmdMoveModule = 1205;
    static constexpr uint32_t kCmdImportModule = 1207;
    static constexpr uint32_t kPropGroupEdited = 2034;
    static constexpr uint32_t kPropModulesEdited = 2035;
    static constexpr uint32_t kPropUiState = 4018;
    static constexpr uint32_t kPropGroupName = 4001;
    static constexpr uint32_t kPropGroupColor = 4003;
    static constexpr uint32_t kPropResetOnPreset = 2012;
    static constexpr uint32_t kPropPresetAutoAssign = 2032;
    static constexpr uint32_t kPropPresetAssignType = 2028;
    static constexpr uint32_t kPropPresetAssignNumber = 2029;
    static constexpr uint32_t kPropPresetAssignChannel = 2030;

    ZCGroupCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack, const QString& name);
    ~ZCGroupCtlr() override;
    QString name() const override { return QStringLiteral("GrpCtlr"); }

    // ---- the stack in the rack ----
    void setGroupEids(const ostrel_base::EntityId& group, const ostrel_base::EntityId& groupIn,
                      const ostrel_base::EntityId& groupOut);
    const ostrel_base::EntityId& groupEid() const { return groupEid_; }
    const ostrel_base::EntityId& groupInEid() const { return groupInEid_; }
    const ostrel_base::EntityId& groupOutEid() const { return groupOutEid_; }
    // The stack number the rack's tabs are tagged with.
    int32_t groupNum() const { return int32_t(groupEid_.id); }
    int32_t groupType() const { return type_; }
    void setGroupType(int32_t type) { type_ = type; }
    const QColor& groupColor() const { return color_; }
    void setGroupColor(const QColor& color);
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid() override;
    // The group's view (the tab strip over the shown column; made on first use, with the stack
    // and routing controllers when no stack was given) and the preset holder.
    QWidget* view();
    ZCRoutingCtlr* routingCtlr() const { return routing_.get(); }
    ostrel_views::ZVTabsButton* stackTabsBtn() const { return tabs_; }
    ostrel_views::ZVButton* expandAllBtn() const { return expandAllBtn_; }
    ostrel_views::ZVButton* collapseAllBtn() const { return collapseAllBtn_; }
    bool needsStackIOModCtlrs() const { return true; }
    bool needsRoutingCtlr() const { return true; }
    int32_t routingIsStatic() const { return routingIsStatic_; }
    int32_t resetOnPresetChange() const { return resetOnPresetChange_; }
    int32_t presetAutoAssign() const { return presetAutoAssign_; }
    int32_t presetAssignType() const { return presetAssignType_; }
    int32_t presetAssignNumber() const { return presetAssignNumber_; }
    int32_t presetAssignChannel() const { return presetAssignChannel_; }
    const QString& groupComment() const { return comment_; }
    // The stack's comment (4002) and author (4014) as the group reports them; the export
    // dialog starts from them.
    void setGroupComment(const QString& comment) { comment_ = comment; }
    void setGroupAuthor(const QString& author) { author_ = author; }
    const QString& groupAuthor() const { return author_; }
    // The group's properties (3001) and events (1036, 7590, 7591, 1108, 1113, 1114).
    void handleEvent(ostrel_base::Event* event) override;
    // Stops listening to the group; the stack and routing controllers let go of it too.
    void shutdownTargetGroup();

    // ---- tabs and layout ----
    // 0 the module column, anything else the routing view; the rack's tab status follows, so
    // every stack shows the same tab.
    void showStackTab(int32_t tab);
    int32_t shownTab() const;
    void updateLayout(bool needsLayout);
    void setNeedsLayout(bool needed);
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void updateForChangedModel();
    // Edited marks: 2034 and 2035 on the group, whatever the flag.
    void setDocEdited(bool edited) override;
    void setGroupEdited(bool edited);
    void setGroupModulesEdited(bool edited);
    // ---- group detail (the dialog's answers) ----
    // A new name: edited, 4001 on the group, the rack's tab and the session's stack menu. A new
    // colour: edited, recoloured, 4003 on the group. Unchanged values send nothing.
    void updateGroupName(const QString& name, const QColor& color);
    // Each only when the value changes: edited, stored, the group property (2012, 2032, 2028,
    // 2029, 2030); all but the reset then renumber the presets' MIDI assignments.
    void updateGroupReset(int32_t value);
    void updatePresetAutoAssign(int32_t value);
    void updatePresetMidiAssignType(int32_t value);
    void updatePresetMidiAssignNumber(int32_t value);
    void updatePresetMidiAssignChannel(int32_t value);
    // Fills the group-detail dialog with the stored values and runs it; its OK answers through
    // the updates above. Answers 1 after OK.
    int32_t editGroupDetail();
    ZCGroupDetailCtlr* groupDetailDialog();

    // ---- stack export ----
    // The export dialog (made once: the group's author, else the "UserName" preference; the
    // group's comment; the project's tempo), titled with the stack's name; after OK the stack
    // takes the dialog's values (the tempo and tags too) and is exported. Answers 1 after OK.
    int32_t exportGroup();
    ZCExportStackCtlr* exportStackCtlr() const { return exportStack_.get(); }
    // The stack's name (else "Unnamed"), category (else "Stacks"), author (else "None") and
    // description (else one space) become the group's, the project is edited, then the stack is
    // written to the stack library: a category "None" puts it in no category folder.
    void exportGroupAs(const QString& name, const QString& category, const QString& author,
                       const QString& description);
    // The group writes itself (offline 1507) to "<name>.zstk" in the library's folder of the
    // category (made when missing; none for an empty category). Answers the path asked for.
    QString exportGroupWithName(const QString& name, const QString& category, const QString& description);
    // False when a stack of that name is in the category's folder and the user keeps it.
    bool confirmLibraryReplace(const QString& name, const QString& category);

    // ---- preset panel and timeline track ----
    ZCGroupPresetCtlr* groupPresetCtlr();
    ZCGroupTrackCtlr* trackCtlr();
    // Whether a preset change is recorded on the timeline now: the track records presets and
    // the rack's transport records.
    bool trackPresetRecEnabled() const;
    // The preset at that number on the track from the rack's current beat, rounded.
    void recordPresetBlock(int32_t presetNum);
    // Whether the stack's output is muted now, as its track's mute switch last said.
    bool stackIsMuted() const { return stackMuted_; }
    // The mute switch changed: a recording track trims or resumes its clip.
    void stackMuteValueChanged(int32_t value);

    // ---- the mixer's channel strip ----
    // The strip registers itself (none when it goes); it follows the output module's id and the
    // preset list from here.
    void setMixChannelCtlr(ZCGroupMixChannelCtlr* strip) { mixChannel_ = strip; }
    ZCGroupMixChannelCtlr* mixChannelCtlr() const { return mixChannel_; }
    // The strip's edit button: the rack shows this stack.
    void editGroupStack();
    // A record enable changed: the transport bar shows whether anything records.
    void updateTransportRecStatus();
    // Whether the strip shows an audio or MIDI record enable switched on.
    bool anyStackRecEnabled() const;
    // A track edit (6500 insert, 6501 delete, 6502 moved) to the group's timeline; answers
    // come back here and go on to the track.
    void sendTrackEdit(uint32_t type, int32_t clipId, int32_t presetId, double start, double end);
    // The preset commands: select, snapshot, duplicate (each marks the project edited).
    void setPreset(int32_t presetNum);
    void snapshotPreset();
    void dupPreset();

    // ---- keyboard ----
    // With a session window, keys and the keyboard focus are the session's; without one (a
    // rack of its own), the focused panel takes the keys.
    bool keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);
    void controllerWantsKeyboardFocus(ZCController* controller);
    void controllerReleaseKeyboardFocus();
    ZCController* keyboardFocusedController() const { return keyFocus_; }
    // A panel that goes drops the focus it held.
    void releaseKeyboardFocusOf(ZCController* controller);
    // The window lost the activation: the focused controller loses the focus (and is told), as
    // its key releases will go to another window.
    void dropKeyboardFocus();

    // Interface state: 4018 [3] = the column's scroll fraction; a map's key 3 scrolls.
    void saveUiState();
    void updateUiStateFromProps(ostrel_base::Object* map);

    // ---- module edits ----
    // moduleWillBeDeleted on the controllers, edited, then 1204 to the group.
    // `undoRef`: the history entry whose undo brings the module back (0: none).
    void deleteModule(const ostrel_base::EntityId& moduleEid, int64_t undoRef = 0);
    // The user's delete: one undo step named after the module.
    void deleteModuleUndoably(const ostrel_base::EntityId& moduleEid, const QString& title);
    using ZCController::insertModuleWithPath;
    using ZCController::insertModuleWithRef;
    using ZCController::moveModuleWithEid;
    // 1205 for 0 < to <= the column's module count; anything else is refused with a warning.
    bool moveModuleWithEid(const ostrel_base::EntityId& moduleEid, int32_t from, int32_t to);
    // 1207: a module file read into the group.
    void importModuleWithPath(const QString& path);
    void importModule();
    void insertModuleWithRef(const QString& refStr, int32_t offset, uint32_t flags);
    void insertModuleWithPath(const QString& path, const QString& refStr, int32_t offset, uint32_t flags);
    QWidget* presetView();
    // Before the stack goes: its panels stop taking events.
    void prepareForDelete();
    bool preparedForDelete() const { return preparedForDelete_; }
    // "None", then one item per module panel of the column (placeholders left out), titled with
    // the module's name and tagged with its id.
    std::shared_ptr<ostrel_views::ZVMenu> localModNameMenu() const;
    // Panels whose type identifier starts with the given one (its "-n" copies included).
    int32_t getNumModsWithSimilarRefString(const QString& refStr) const;
    // The position of a placeholder standing for the type, whose module is deleted; -1 when
    // there is none.
    int32_t deletePlaceholderFor(const QString& refStr);

    // ---- meters of the stack on show ----
    // Each call goes to the column (the input panel for mode 0, the output panel for any other);
    // the MIDI ones also to the mixer's channel strip, whose readings are kept here until it
    // comes, a bounded number.
    struct MeterReading {
        int32_t mode = 0;
        int32_t kind = 0; // the MIDI event type, 0 for audio
        int32_t channel = 0;
        float value1 = 0;
        float value2 = 0;
    };
    void meterAudioForMode(int32_t mode, float level, int32_t channel);
    void meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel);
    void meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel);
    void meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel);
    void meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel);
    // Whether the mixer page is on show (its channel strips show every stack's MIDI activity,
    // so the rack passes them on for stacks not on show too).
    bool mixerShowsMeters() const;
    const std::vector<MeterReading>& meterReadings() const { return meters_; }
    void clearMeterReadings() { meters_.clear(); }

    QString groupName() const override { return name_; }
    void setGroupName(const QString& name) { name_ = name; }
    int32_t currPresetNum() const override { return currPreset_; }
    void setCurrPresetNum(int32_t preset) { currPreset_ = preset; }
    // The preset's name, "Unknown" when there is no such preset.
    QString nameForPreset(int32_t presetNum) const override;
    // Names a preset of a group whose list has not come (tests of the panels' undo texts).
    void setNameForPreset(int32_t presetNum, const QString& name) { presetNames_[presetNum] = name; }
    int32_t numPresets() const;

    // ---- the preset list (ZCGroupCtlrPresets.cpp) ----
    // Absent until property 2001 brings it: every query then answers its empty case.
    ostrel_base::ArrayList* presetDetailList() const { return presetList_; }
    void setPresetDetailList(ostrel_base::Object* list);
    ostrel_model::PresetDetail* presetDetailAtIndex(int32_t index) const;
    ostrel_model::PresetDetail* presetDetailForId(int32_t presetId) const;
    QString currPresetName() const { return nameForPreset(currPreset_); }
    void updatePresetNumber(int32_t presetNum);
    // 2005: a copy of the detail replaces entry n (appended at the end).
    void updatePresetDetail(ostrel_base::Object* detail, int32_t presetNum);
    // 2017 and 1108: a new preset or a new name (the colour, notes and rating of a new entry from
    // the carried detail when there is one).
    void updatePresetDetailFromProperty(ostrel_base::Object* detail, int32_t presetNum);
    void updatePresetDetailFromMessage(ostrel_base::Event* message);
    // Asks the group to move a preset (1113), both offsets in 0 to the number of presets; else
    // the warning, and nothing is sent. Answers whether it was sent.
    bool movePresetFromOffset(int32_t from, int32_t to);
    // 1113: the entry moves by the module move's rule; 1114: the entry goes.
    void movePresetAt(int32_t from, int32_t to);
    void deletePresetDetailForPreset(int32_t presetNum, int32_t newPresetNum);
    // With automatic assignment on, preset i gets the stored type, number + i and channel; a
    // number past 127 (no note or program change carries it) gets no assignment.
    void autoRenumberPresetControllerAssignments();

    // ---- preset commands (ZCGroupCtlrPresetCommands.cpp) ----
    static constexpr uint32_t kPropPresetSyncMode = 2021;
    static constexpr uint32_t kPropPresetDetail = 2005;
    static constexpr uint32_t kPropArrangeMode = 3302;
    static constexpr uint32_t kPropExitLoop = 2036;
    static constexpr uint32_t kLearnPresetAssign = 3009;
    static constexpr int32_t kConfirmDeletePresetRef = 1114;
    // The pickers' shared answers over this stack's list.
    ZCPresetPickerSource* presetPickerSource() { return &pickerSource_; }
    // Select current + 1 below the last preset, current - 1 above the first; else nothing.
    void nextPreset();
    void prevPreset();
    // Asks first; the last remaining preset is refused with a message instead.
    void confirmDeletePreset();
    // 1114 for the current preset; the last remaining preset is refused (a stack always has one).
    // Answers whether the command went.
    bool deleteCurrPreset();
    // Presets are stored with the project: only the project's edited mark.
    void savePreset() { setDocEdited(true); }
    void editCurrPreset();
    // Opens the preset detail sheet on preset n (logged when there is none).
    void editPreset(int32_t presetNum);
    // The rack shows this stack's preset with that id (a timeline clip asks so).
    void editPresetWithId(int32_t presetId);
    void setPresetSyncMode(int32_t mode);
    void setArrangeModeOfGroup(int32_t mode);
    // Sets an integer property of the group entity (nothing before the group is known).
    void setIntPropertyOfGroup(uint32_t propertyId, int32_t value);
    void setExitLoopOfGroup(int32_t value);
    // ZCPresetDetailDelegate: the sheet's result goes to the record it was opened on (found by
    // its id, wherever it stands now); a record deleted meanwhile changes nothing and says so.
    bool updatePresetDetailFromSheet(ostrel_model::PresetDetail* edited) override;
    void learnMidiAssign(ostrel_model::PresetDetail* detail) override;
    // The number of the preset with that id in the list now; -1 when it is gone.
    int32_t presetNumForId(int32_t presetId) const;
    ZCPresetDetailCtlr* presetSheet() const { return presetSheet_.get(); }
    // ZCPresetListHost
    ostrel_base::ArrayList* presetListForPicker() const override { return presetList_; }
    int32_t presetGroupIdForPicker() const override { return groupNum(); }
    void selectPresetFromPicker(int32_t presetNum) override { setPreset(presetNum); }
    void movePresetFromPicker(int32_t from, int32_t to) override { movePresetFromOffset(from, to); }
    void editPresetFromPicker(int32_t presetNum) override { editPreset(presetNum); }
    void setPresetPropertyFromPicker(uint32_t propertyId, int32_t presetNum, int32_t value) override;
    // What the preset panel and the mixer strip are told after each change of the list: the
    // preset number and whether the current preset changed.
    struct PresetUpdate {
        int32_t presetNum = -1;
        bool changed = false;
    };
    const PresetUpdate& lastPresetUpdate() const { return lastPresetUpdate_; }
    int32_t presetUpdateCount() const { return presetUpdates_; }
    ZCRackCtlr* parentRackCtlr() const { return rack_; }
    ZCStackCtlr* stackCtlr() const { return stack_; }
    void setStackCtlr(ZCStackCtlr* stack) { stack_ = stack; }

    void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller) override;
    void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                         ZCController* controller) override;

    // Asks the user (through the modal runner) and, after OK, empties the rack's undo history
    // and deletes the module (the panel goes when the group reports the deletion). A panel
    // removed while the question was open is left alone. Answers whether the module was deleted.
    bool confirmDeleteModule(ZCModuleCtlr* panel);
    // 2003: the group's output module; no bindings of its own.
    void createBindings() {}

private:
    void addMeter(const MeterReading& reading);
    void makeControllers();
    void buildView();
    void handleProperty(ostrel_base::Event* event);
    void subscribeToGroup();
    void sendToGroup(ostrel_base::Event* event);
    void presetDetailUpdated(int32_t presetNum, bool changed);
    void sendPresetCommand(uint32_t type, int32_t first, int32_t second);
    ostrel_model::PresetDetail* takeDetailCopy(ostrel_base::Object* detail) const;

    ZCRackCtlr* rack_ = nullptr;
    ZCStackCtlr* stack_ = nullptr;
    std::unique_ptr<ZCStackCtlr> ownStack_;
    std::unique_ptr<ZCRoutingCtlr> routing_;
    std::unique_ptr<QWidget> boxView_;
    QStackedWidget* stackBox_ = nullptr;
    ostrel_views::ZVTabsButton* tabs_ = nullptr;
    ostrel_views::ZVButton* expandAllBtn_ = nullptr;
    ostrel_views::ZVButton* collapseAllBtn_ = nullptr;
    bool subscribed_ = false;
    int32_t routingIsStatic_ = 1;
    int32_t resetOnPresetChange_ = 1;
    int32_t presetAssignType_ = 0, presetAssignNumber_ = 0, presetAssignChannel_ = 0, presetAutoAssign_ = 0;
    QString comment_;
    QString author_;
    std::unique_ptr<ZCGroupPresetCtlr> presetCtlr_;
    std::unique_ptr<ZCGroupTrackCtlr> trackCtlr_;
    ZCGroupMixChannelCtlr* mixChannel_ = nullptr;
    std::unique_ptr<ZCGroupDetailCtlr> detailCtlr_;
    std::unique_ptr<ZCExportStackCtlr> exportStack_;
    std::unique_ptr<ZCPresetDetailCtlr> presetSheet_;
    ostrel_base::EntityId groupEid_{};
    ostrel_base::EntityId groupInEid_{};
    ostrel_base::EntityId groupOutEid_{};
    int32_t type_ = 2;
    QColor color_;
    bool preparedForDelete_ = false;
    std::vector<MeterReading> meters_;
    QString name_;
    int32_t currPreset_ = 0;
    bool stackMuted_ = false;
    std::map<int32_t, QString> presetNames_;
    ostrel_base::ArrayList* presetList_ = nullptr; // retained
    // The preset moves this controller asked for, by the number their answers carry, and how
    // many copies of each answer came (a move asked here is answered twice: see handleEvent).
    struct AskedMove {
        int64_t refNum = 0;
        int32_t answers = 0;
    };
    std::vector<AskedMove> askedPresetMoves_;
    bool isSecondAnswerToOwnMove(int64_t refNum);
    PresetUpdate lastPresetUpdate_;
    ZCPresetPickerSource pickerSource_{this};
    // Presets past MIDI's 127 at the last renumbering (logged when the count changes).
    int32_t presetsPastMidi_ = 0;
    int32_t presetUpdates_ = 0;
    ZCController* keyFocus_ = nullptr;
};

} // namespace ostrel_oc_ctl
