// ZCRackCtlr: the rack view of a project window: a row of stack tabs, the column of the stack
// on show, a detail area at the side (browser, presets, the module-type outline) and a status
// strip with the RTA and stack-actions buttons. It keeps one ZCGroupCtlr per stack in rack order
// (index 0 the clock stack), makes and removes them as the session reports stacks added,
// deleted and moved, asks the session to delete, duplicate and move stacks, inserts modules into
// the stack on show, answers the dispatcher's plug-in I/O questions, hands meter data to the
// stack on show and keeps the project's undo history.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCController.h"
#include "oc_ctl/panel/ZCPanelRef.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/windows/dialogs/ZCImportStackCtlr.h"

#include <QColor>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QStackedWidget;
class QTreeView;
class QLabel;
class QMimeData;

namespace ostrel_base {
class ArrayList;
class Command;
class HashMap;
class ParamValueArray;
} // namespace ostrel_base

namespace ostrel_event {
class ModelEditCommand;
}

namespace ostrel_views {
class ZVMenuButton;
class ZVTabsButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCConfigureIoCtlr;
class ZCBrowserCtlr;
class ZCGroupCtlr;
class ZCModuleCtlr;
class ZCProtoTreeModel;
class ZCRtaReportCtlr;
class ZCSessionCtlr;
class ZMUndoItem;

class ZCRackCtlr : public ZCController,
                   public ZCConfirmationDelegate,
                   public ZCModulationInserter,
                   public ZCImportStackDelegate {
public:
    static constexpr int32_t kMaxUndoItems = 999;
    static constexpr uint32_t kAddGroup = 1102;
    static constexpr uint32_t kAddGroupDone = 1050;
    static constexpr uint32_t kAddSessionDone = 1010;
    static constexpr uint32_t kDeleteGroup = 1104;
    static constexpr uint32_t kDuplicateGroup = 1117;
    static constexpr uint32_t kMoveGroup = 1116;
    static constexpr uint32_t kModelUpdateDone = 1036;
    static constexpr uint32_t kCreateModule = 1201;
    static constexpr uint32_t kCreateModuleFromFile = 1209;
    static constexpr uint32_t kUpdateUndoItem = 1042;
    static constexpr uint32_t kShowStackOffset = 3102;
    static constexpr uint32_t kMeteredStacks = 3130;
    static constexpr uint32_t kStackColorProp = 4011;
    static constexpr uint32_t kSurfaceStackOffset = 7610;
    // The kinds of the rack's own undo entries.
    static constexpr uint32_t kStructuralModuleMove = 1;
    static constexpr uint32_t kStructuralModuleInsert = 2;
    static constexpr uint32_t kStructuralStackInsert = 3;
    // A deleted stack or module: the dispatcher keeps a copy under the entry's number, which an
    // undo puts back under the old ids and a redo deletes again.
    static constexpr uint32_t kStructuralStackDelete = 4;
    static constexpr uint32_t kStructuralModuleDelete = 5;
    // A stack imported from the library or another project: an undo deletes it, the dispatcher
    // keeping a copy under the entry's number, which a redo puts back under the same ids.
    static constexpr uint32_t kStructuralStackImport = 6;
    // A stack moved in the session's order (the mixer's strip drags).
    static constexpr uint32_t kStructuralStackMove = 7;
    // A comment module's text changed (the text before as the entry's name, after as its text):
    // undo and redo send the module the one or the other.
    static constexpr uint32_t kStructuralCommentEdit = 8;
    // A module read from a module file (the entry's text the path, its name the module's name,
    // `to` 1 for the Stack menu's import, 0 for an insert at the offset `from`): undo deletes
    // the module, redo reads the file again.
    static constexpr uint32_t kStructuralModuleFileInsert = 9;
    // Tags of the rack's own controls.
    enum Tag : int32_t {
        kTagSnapshot = 1,
        kTagDetailTabs = 2,
        kTagStackTabs = 3,
        kTagDeletePreset = 4,
        kTagSavePreset = 5,
        kTagLibraryMenu = 6,
        kTagRtaButton = 12,
        kTagStackActions = 13,
    };
    enum StackType : int32_t { kClockStack = 1, kNormalStack = 2, kAuxStack = 3 };

    explicit ZCRackCtlr(ZCMainCtlr* mainCtlr);
    ~ZCRackCtlr() override;
    QString name() const override { return QStringLiteral("ZCRackCtlr"); }

    QWidget* view() const { return view_; }
    ostrel_views::ZVTabsButton* stackTabs() const { return stackTabs_; }
    ostrel_views::ZVTabsButton* detailTabs() const { return detailTabs_; }
    ostrel_views::ZVMenuButton* libraryMenu() const { return libraryMenu_; }
    QTreeView* protoOutline() const { return outline_; }
    QWidget* stacksBox() const;
    // The session window holding the rack (its parent), or none.
    ZCSessionCtlr* parentSessionCtlr() const;

    // Binds the rack to the session: scope, target, the session's stack events and a fresh
    // undo history.
    void setSessionEid(const ostrel_base::EntityId& sessionEid);
    const ostrel_base::EntityId& sessionEid() const { return sessionEid_; }
    // The session's stack messages (1102, 1104, 1116, 1050, 1036, the stacks' 4001 and 4003,
    // 3102) and the dispatcher's answers to the rack (1201, 1042).
    void handleEvent(ostrel_base::Event* event) override;
    // Closes the history window and every stack controller and gives back every reference
    // number the rack registered.
    void close();
    // Before the project is written: every stack's panels store what they hold back.
    void panelsWillBeSavedToPath(const QString& path);

    // ---------------- undo ----------------
    void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller) override;
    void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller, int64_t refNum);
    void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                         ZCController* controller) override;
    void registerUndoableCommandWithPlaceholder(const QString& text, ZCController* controller);
    // The newest item of that number gets the command that actually ran.
    void updateUndoItemForRefNum(int64_t refNum, ostrel_base::Command* command);
    void undo();
    void redo();
    void undoToIndex(int32_t target);
    void redoToIndex(int32_t target);
    bool canUndo() const;
    bool canRedo() const;
    QString currUndoItemDescription() const;
    QString currRedoItemDescription() const;
    int32_t numberOfUndoItems() const { return int32_t(undoStack_.size()); }
    int32_t currUndoIndex() const { return undoIndex_; }
    ZMUndoItem* undoItemAtIndex(int32_t index) const;
    void setupUndoStack();
    // An empty history holding only "Open Project".
    void flushUndoStack();
    void showUndoHistoryWindow();
    void hideUndoHistoryWindow();
    void closeUndoHistoryWindow();
    bool historyVisible() const { return historyVisible_; }
    // From a stack's column: the model made a module (the answer to an insertion, or a module
    // of a project being read), of the type `refStr` whose name for people is `title`.
    void moduleAddedToStack(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                            const QString& refStr, const QString& title, int32_t index,
                            const QString& name = QString());
    // A module asked of the dispatcher from the module file at `path` (`import`: the Stack
    // menu's import, 1207, which appends it; otherwise an insert at `offset`, 1209, whose type
    // `refStr` may be known). The dispatcher names such a module after its file (`moduleName`):
    // the stack's report of a module of that name makes the request one undo step.
    void expectModuleFromFile(const ostrel_base::EntityId& group, const QString& path, const QString& moduleName,
                              int32_t offset, bool import, const QString& refStr = QString());
    // A module the user moved in a stack (from its offset to the slot before which it goes):
    // one undo step that moves it back. Moves made by undo and redo themselves are not
    // registered again.
    void registerModuleMove(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module, int32_t from,
                            int32_t to);
    // A stack the user moved (from its offset to the slot before which it goes): one undo step
    // that moves it back from wherever it stands then; not registered while replaying.
    void registerStackMove(const ostrel_base::EntityId& stack, int32_t from, int32_t to);
    // A module the user deletes from a stack: one undo step, whose number goes with the delete
    // so the engine leaves a copy for the undo. While an undo or redo replays, the number of the
    // entry being replayed (0 for a delete that only takes back an insertion).
    int64_t registerModuleDelete(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                                 const QString& title);
    // A comment module's text the user changed (both in the module's stored form): one undo
    // step; not registered while replaying.
    void registerCommentEdit(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                             const QString& before, const QString& after);
    // Copies the dispatcher keeps for deletes still in the history.
    int32_t numKeptDeletes() const;
    // A new stack asked of the session (by name, at an offset, of a type, from a template) and
    // a module asked of the dispatcher: each is one undo step once the model reports it made
    // (undo deletes it, redo asks for it again).
    void expectNewStack(const QString& name, int32_t offset, int32_t type, const QString& templateName);
    // Where a module that went from `from` to the slot `to` goes back: the offset it is at now
    // and the slot that puts it at `from` again.
    static std::pair<int32_t, int32_t> moduleMoveBack(int32_t from, int32_t to);
    // Told after every change of the history (the Edit menu's items follow it).
    void setUndoStateListener(std::function<void()> listener) { undoStateListener_ = std::move(listener); }

    // ---------------- stacks ----------------
    void createGroupCtlrForGroup(const ostrel_base::EntityId& stack, const ostrel_base::EntityId& groupIn,
                                 const ostrel_base::EntityId& groupOut, const QString& name, int32_t index,
                                 int32_t type);
    // The next colour of the stack series (hue stepping back 67/360, four shades).
    QColor nextGroupColor();
    void deleteGroupCtlr(const ostrel_base::EntityId& stack);
    void setNameForGroup(const QString& name, int32_t stackNum);
    void setColorForGroup(const QColor& color, int32_t stackNum);
    // The groove amount a group reports (its property 3303); the rack shows none of its own, the
    // transport bar shows the master clock's.
    void setGrooveAmount(float amount) { grooveAmount_ = amount; }
    float grooveAmount() const { return grooveAmount_; }
    // The transport's record state and beat, as the stacks' preset recording reads them: the
    // session window's transport running with its main record switch on. A rack without a
    // session window (a plug-in's, the tests') takes the state it was given.
    bool transportIsRecording() const;
    // The clock's beat as the session's timeline last heard it.
    double currBeat() const;
    void setTransportState(bool recording, double beat)
    {
        transportRecording_ = recording;
        currBeat_ = beat;
    }
    void showGroupStack(int32_t offset, bool notifyTabs);
    void showGroupStackWithId(int32_t stackNum, bool notifyTabs);
    void nextGroup();
    void prevGroup();
    ZCGroupCtlr* currGroupCtlr() const;
    int32_t currGroupOffset() const { return currOffset_; }
    int32_t numGroups() const { return int32_t(groups_.size()); }
    // A stack's widest panel changed its need: the stacks take the width again.
    void stackWidthNeedChanged();
    ZCGroupCtlr* groupCtlrAtIndex(int32_t index) const;
    ZCGroupCtlr* groupCtlrForGroup(int32_t stackNum);
    int32_t indexForGroup(int32_t stackNum);
    // Whether the mixer page is on show: its channel strips show every stack's MIDI activity.
    bool mixerShowsMeters() const;
    // The engine meters only what this interface shows: the stack on show, or every stack
    // while a page that shows them all (the mixer, the timeline) is on show. The session
    // window says which page is up; the rack tells the engine, on a change only.
    void setMetersForEveryStack(bool every);
    // The stack number whose meters the engine is asked for; -1 for every stack.
    int32_t meteredStacks() const { return meteredStacks_; }
    int32_t offsetForGroup(int32_t stackNum);
    int32_t numGroupsOfType(int32_t type) const;
    int32_t offsetForNewGroup(int32_t type) const;
    int32_t stackTabsStatus() const { return stackTabsStatus_; }
    // Which tab every stack shows (0 modules, 1 routing); each stack follows at its next layout.
    void setStackTabsStatus(int32_t status) { stackTabsStatus_ = status; }
    void confirmDeleteGroup();
    void confirmDuplicateGroup();
    void duplicateCurrGroup() { confirmDuplicateGroup(); }
    void okConfirmedForRef(int32_t refNum, const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& eid) override;
    // The tab strip's drag data: stack number and index, each 32 bits in the machine's order.
    QByteArray getPasteboardDataForItemForTabsButton(int32_t index, int32_t stripTag) override;
    void groupTabMovedFrom(int32_t oldIndex, int32_t slot, int32_t stripTag, uint32_t groupId) override;
    // Asks the session to move a stack; false when refused (the clock stack, out of range).
    bool moveGroupFromOffset(int32_t from, int32_t to);
    // The session's answer: controller and tab moved, the moved stack shown.
    void moveGroupAt(int32_t from, int32_t to);
    // Where a stack moved from `from` to the slot `to` ends up.
    static int32_t movedGroupOffset(int32_t from, int32_t to) { return to <= from ? to : to - 1; }

    // ---------------- modules ----------------
    void insertModuleWithRef(const QString& refStr, int32_t offset, uint32_t flags,
                             ostrel_base::ArrayList* extraEvents);
    void insertModuleWithPath(const QString& path, const QString& refStr, int32_t offset, uint32_t flags,
                              ostrel_base::ArrayList* extraEvents);
    // The kit's drops carry no extra events: they take the insertions above.
    void insertModuleWithRef(const QString& refStr, int32_t offset, uint32_t flags, const QVariantList&) override
    {
        insertModuleWithRef(refStr, offset, flags, static_cast<ostrel_base::ArrayList*>(nullptr));
    }
    void insertModuleWithPath(const QString& path, const QString& refStr, int32_t offset, uint32_t flags,
                              const QVariantList&) override
    {
        insertModuleWithPath(path, refStr, offset, flags, static_cast<ostrel_base::ArrayList*>(nullptr));
    }
    void loadIoConfigForCommand(ostrel_event::ModelEditCommand* command);
    void chooseIoConfigForCommand(ostrel_event::ModelEditCommand* command);
    // The channel-configuration dialog, made on first use and kept.
    ZCConfigureIoCtlr* configureIoCtlr();
    // The reference numbers the rack holds registered (insertions in flight).
    const std::vector<int64_t>& registeredRefNums() const { return refNums_; }

    // ---------------- modulation ----------------
    // The add-modulation sheet, made on first use and kept for the rack's life.
    ZCAddModulationCtlr* addModulationCtlr() override;
    // The sheet's free form for the stack on show; on OK the modulation it describes.
    void performAddModulation();
    // The sheet's answer aimed at its own target module, parameter and index.
    void insertModulationWithModCtlr(ZCAddModulationCtlr* dialog);
    // Inserts the sheet's source before the target module of the stack on show (a trigger
    // sequencer first for a triggered envelope), set to drive the target's parameter at the
    // one-based index over the sheet's range and named after it. A target that is not in the
    // stack on show, or a zero module or parameter, inserts nothing.
    void insertModulationWithModCtlr(ZCAddModulationCtlr* dialog, uint32_t modId, uint32_t paramId,
                                     uint32_t index) override;

    // ---------------- meters ----------------
    // Triples [stack number, channel, level]; only the stack on show's reach its controller.
    void handleAudioMetering(ostrel_base::ParamValueArray* values, int32_t mode);
    // Records [stack number, type, value 1, value 2, channel].
    void handleMidiMetering(ostrel_base::ParamValueArray* values, int32_t mode);

    // ---------------- the detail area and the module-type outline ----------------
    void showLibraryTab(int32_t tab);
    int32_t getLibraryTabOffset() const;
    void setLibraryTabOffset(int32_t tab);
    void setProtoTreeList(ostrel_base::ArrayList* trees);
    // The trees read again after plug-ins joined them: the tree on show stays on show, with its
    // standard groups open.
    void refreshProtoTrees(ostrel_base::ArrayList* trees);
    // The tree of that name becomes the outline's top level; an unknown name changes nothing.
    void setProtoTreeDataSource(const QString& treeName);
    QStringList protoTreeNames() const;
    ZCProtoTreeModel* protoTreeModel() const { return treeModel_; }
    static bool moduleRefVisible(const QString& refStr);
    // The drag data of an outline item: a module's identifier as ASCII under "CadmoModuleProto";
    // none for a folder.
    QMimeData* mimeDataForOutlineRow(int32_t row, const QModelIndex& parent) const;
    // A stack file from the library: the cover, then 1033 to the dispatcher.
    void importStackWithPath(const QString& path, int32_t offset) override;
    void showStackModestyView(const QString& text);
    void hideStackModestyView();
    QWidget* modestyView() const { return modesty_; }
    bool modestyShowing() const;
    // The library's import panel (made on first use) and its run; OK imports the selected row.
    ZCImportStackCtlr* importStackCtlr();
    ZCImportStackCtlr* existingImportStackCtlr() const { return importStackCtlr_.get(); }
    void showImportStackCtlr();
    void hideImportStackCtlr() {}
    void doImportStack();
    void okAction(ZCImportStackCtlr* dialog) override;
    void cancelAction(ZCImportStackCtlr* dialog) override;
    // Stacks of these names on their way in from a file or another project: each becomes one
    // history entry when it arrives.
    void expectImportedStacks(const QStringList& names);

    // ---------------- the RTA report ----------------
    static constexpr uint32_t kOlGenRtaReport = 1513;
    static constexpr uint32_t kRtaReport = 9018;
    static constexpr uint32_t kPropRtaMaxTracks = 3308;
    // The report window (made on first use; a state report from the transport makes it too).
    ZCRtaReportCtlr* rtaReportCtlr();
    ZCRtaReportCtlr* existingRtaReportCtlr() const { return rtaReportCtlr_.get(); }
    void showRtaReport();
    // Asks the session for a report (1513); its answer (9018) comes back to the rack.
    void updateRtaReport();
    void updateRtaReportData(ostrel_base::ArrayList* report);
    void updateRtaState(uint32_t state, int32_t beatCount);
    void updateRtaMaxTracksWarning(int32_t flag);

    // ---------------- controller set-up ----------------
    // Asks the dispatcher for the controller set-up dialog (9019); its grant (9020) is
    // acknowledged (9021) and the dialog runs. Only a plug-in host shares the dialog this way.
    static constexpr uint32_t kCtlrSetupRequestDialog = 9019;
    static constexpr uint32_t kCtlrSetupShowDialog = 9020;
    static constexpr uint32_t kCtlrSetupDialogDidShow = 9021;
    static constexpr uint32_t kCdmAuGroupAdded = 1120;
    static constexpr uint32_t kCdmAuDeleteGroup = 1121;
    void requestShowCtlrSetup();
    void ctlrSetupGranted();

    // ---------------- view reports ----------------
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    // A double click on a stack tab edits the current stack's details.
    void editViewItem(ostrel_views::ZVView* view) override;
    // The current stack's detail dialog, export, snapshot and duplicate.
    void editCurrGroup();
    void exportStackToLibrary();
    // A module file chosen in an open panel, added at the end of the current stack; without a
    // stack the user is told there is nowhere to put it.
    void importModule();
    void snapshotCurrPreset();
    void duplicateCurrPreset();
    // The current stack's preset commands.
    void nextPreset();
    void prevPreset();
    void editCurrPreset();
    void confirmDeletePreset();
    void savePreset();
    // Shows the rack, the stack and its modules tab, makes the preset with that id current when
    // the stack has one, and shows the "Presets" tab.
    void editPresetWithId(int32_t presetId, int32_t stackNum);

    // ---------------- whole rack ----------------
    void updateAllLayouts(bool needsLayout);
    void updateForChangedModel();
    void saveUiState();

    // The panel the browser loads into: focusing another releases the one before.
    void focusModuleCtlr(ZCModuleCtlr* panel, int32_t type, bool autoLoad);
    void unfocusModuleCtlr(ZCModuleCtlr* panel);
    ZCModuleCtlr* focusedModuleCtlr() const { return focused_.get(); }
    // The library browser of the "Browser" tab.
    ZCBrowserCtlr* browserCtlr() const { return browser_.get(); }
    // A stack file dropped on the rack's stacks is imported; the first dragged file when it is a
    // local stack file, else empty.
    static QString stackFileOf(const QMimeData* data);
    bool acceptStackFileDrop(const QMimeData* data);

protected:
    // Undo and redo send through the interface domain; a test records them here.
    virtual void postToInterface(ostrel_base::Command* command);

private:
    void buildView();
    // Places the stack tabs, the shown stack, the detail area and the status strip for the
    // rack's size.
    void placeParts();
    int stacksWidthNeeded() const;
    void readProtoTrees(ostrel_base::ArrayList* trees);
    void passPluginTreesToBrowser();
    void buildDetailArea(QWidget* parent);
    void buildStatusStrip(QWidget* parent);
    void handleAddGroupEvent(ostrel_base::Event* event);
    void reindexGroups();
    void showGroupPresets(ZCGroupCtlr* group);
    void handleGroupProperty(ostrel_base::Event* event);
    void handleModuleCommand(ostrel_event::ModelEditCommand* command);
    void historyChanged();
    // Edits of the rack's own structure (the modules' order) that the model cannot take back
    // by itself: each is a described command addressed to the rack under its reference number,
    // whose undo (1043) and redo (1044) come back here and are carried out by the stack
    // controllers as the user's own edits would be.
    struct StructuralEdit {
        uint32_t kind = 0;
        ostrel_base::EntityId group{};
        ostrel_base::EntityId object{};
        int32_t from = 0;
        int32_t to = 0;
        QString text;  // a module's type, a stack's template, a module file's path
        QString name;  // a stack's name, the name a module file gives its module
        QString ref;   // a module file's module type, when the insert knew it
    };
    // A stack or module asked for whose making the model has not reported yet; redoOf names
    // the entry a redo is making it again for (0 for the user's own request).
    struct PendingCreation {
        StructuralEdit edit;
        int64_t redoOf = 0;
    };
    void creationDone(const PendingCreation& pending, const ostrel_base::EntityId& made, const QString& description);
    // A redo made the object again under a new id: what the history holds for the old one
    // follows it.
    void retargetHistory(const ostrel_base::EntityId& from, const ostrel_base::EntityId& to);
    // The entry's number; 0 (nothing registered) while replaying.
    int64_t registerStructuralEdit(const StructuralEdit& edit, const QString& description);
    // The dispatcher asked to put a deleted stack or module back (undo) or to let its copy go
    // (the history entry went).
    void sendParkedRequest(uint32_t flag, const ostrel_base::EntityId& into, int64_t refNum);
    // What leaves the history with the entry numbered `refNum`.
    void forgetStructuralEdit(int64_t refNum);
    // A comment edit's text (stored form) sent to its module and shown on its panel.
    void replayCommentEdit(ZCGroupCtlr* group, const ostrel_base::EntityId& module, const QString& stored);
    void replayStructuralEdit(int64_t refNum, bool undo);
    ZCGroupCtlr* groupCtlrWithEid(const ostrel_base::EntityId& group) const;
    void sendToSession(ostrel_base::Event* event);
    void markEdited();
    int64_t registerRefNum();
    void forgetRefNums();
    void sendCommandBack(ostrel_event::ModelEditCommand* command, uint32_t flags);

    QWidget* view_ = nullptr;
    ostrel_views::ZVTabsButton* stackTabs_ = nullptr;
    QStackedWidget* stacksBox_ = nullptr;
    ostrel_views::ZVTabsButton* detailTabs_ = nullptr;
    QStackedWidget* detailBox_ = nullptr;
    QWidget* browserView_ = nullptr;
    QWidget* groupDetailView_ = nullptr;
    QWidget* libraryView_ = nullptr;
    QLabel* libraryLabel_ = nullptr;
    ostrel_views::ZVMenuButton* libraryMenu_ = nullptr;
    QTreeView* outline_ = nullptr;
    ZCProtoTreeModel* treeModel_ = nullptr;
    ostrel_views::ZVMenuButton* stackActions_ = nullptr;
    QWidget* rtaButton_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* modesty_ = nullptr;
    QLabel* modestyPrompt_ = nullptr;

    ostrel_base::EntityId sessionEid_{};
    std::vector<std::unique_ptr<ZCGroupCtlr>> groups_;
    // The index of each stack number's controller in groups_ (-1 for none), so the meter
    // records of every tick find their stack at once; rebuilt whenever groups_ changes.
    std::vector<int32_t> groupIndexByNum_;
    // The meters of the stacks not on show, by stack number: the last level of each channel of
    // the input and output (mode 0, 1) and the last note of each. Only kept here (no panel, no
    // widget: a tick of many stacks costs little more than one of the stack on show); showing a
    // stack hands them to its column at once (showKeptMeters), so its meters are right from
    // their first frame on screen. The modulation, controller and program lamps go dark by
    // themselves within a few ticks and are not kept.
    static constexpr int32_t kKeptLevelsPerStack = 4; // mode x 2 + channel
    struct KeptNote {
        float noteNum = 0;
        float velocity = 0;
        int32_t channel = 0;
        bool kept = false;
    };
    std::vector<float> keptLevels_;
    std::vector<KeptNote> keptNotes_; // stack number x 2 + mode
    void forgetKeptMeters(int32_t stackNum);
    void showKeptMeters(ZCGroupCtlr* group);
    // Works out which stacks' meters this rack reads and tells the session when that changed.
    void sendMeteredStacks();
    bool meterEveryStack_ = false;
    int32_t meteredStacks_ = -1;
    int32_t meteredStacksSent_ = kNeverSent;
    static constexpr int32_t kNeverSent = -2;
    int32_t currOffset_ = 0;
    QColor nextColor_;
    uint32_t shadeIndex_ = 0;
    int32_t stackTabsStatus_ = 0;
    float grooveAmount_ = 0.0f;
    bool transportRecording_ = false;
    double currBeat_ = 0.0;
    std::vector<int64_t> refNums_;
    int32_t meterStackNum_ = -1;

    std::vector<std::unique_ptr<ZMUndoItem>> undoStack_;
    int32_t undoIndex_ = -1;
    bool historyVisible_ = false;
    std::function<void()> undoStateListener_;
    std::map<int64_t, StructuralEdit> structuralEdits_;
    // Set while an undo or redo carries out an edit: what it does is not a new history entry.
    bool replaying_ = false;
    int64_t replayingRef_ = 0;
    std::vector<PendingCreation> pendingCreations_;
    ZCPanelRef focused_;
    std::unique_ptr<ZCBrowserCtlr> browser_;
    std::unique_ptr<ZCAddModulationCtlr> addModulationCtlr_;
    std::unique_ptr<ZCConfigureIoCtlr> configureIoCtlr_;
    std::unique_ptr<ZCImportStackCtlr> importStackCtlr_;
    std::unique_ptr<ZCRtaReportCtlr> rtaReportCtlr_;
};

} // namespace ostrel_oc_ctl
