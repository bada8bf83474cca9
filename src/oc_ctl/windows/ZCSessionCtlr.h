// ZCSessionCtlr: the controller of one open project. It owns the project's window
// ("CdmSessionDoc": a transport box on top, a content box below that shows the rack, the
// tracks or the mixer), the loading cover shown until the engine has added the session, the
// title and the edited mark, the computer keyboard of the whole window, the save of the project
// through the engine and its close. The application's project commands (ZCProjectCommands)
// make one per project and route the session's events to it.
//
// Threads: main thread only (the interface domain's cycle delivers its events).
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QMenuBar;
class QProgressBar;
class QWidget;

namespace ostrel_base {
class ArrayList;
class HashMap;
} // namespace ostrel_base

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCGroupImportCtlr;
class ZCLocateController;
class ZCSyncSetupCtlr;
class ZCMixerCtlr;
class ZCProjectCommands;
class ZCRackCtlr;
class ZCTracksCtlr;
class ZCTransportCtlr;

// What the window asks of the transport bar and the rack until those controllers exist: not
// running, and a rack whose transport keys go nowhere. The window's own forwards the keys to its
// transport bar; tests give their own.
class ZCSessionRack {
public:
    virtual ~ZCSessionRack() = default;
    virtual bool running() const { return false; }
    virtual void toggleTransport() {}
    virtual void resetTransport() {}
    virtual bool usesAudioSamples() const { return false; }
};

class ZCSessionCtlr : public ZCController {
public:
    static constexpr uint32_t kPropCopyAudio = 3108;
    static constexpr uint32_t kPropSessionChanged = 3114;
    static constexpr uint32_t kPropViewRequest = 3122;
    static constexpr uint32_t kPropStackTemplates = 6009;
    static constexpr uint32_t kPropViewState = 4018;
    static constexpr uint32_t kComputerKey = 9008;
    static constexpr uint32_t kModelUpdateDone = 1036;
    static constexpr uint32_t kOlSaveSession = 1501;
    static constexpr uint32_t kOlCloseSession = 1516;
    enum View : int32_t { kRackView = 0, kTracksView = 1, kMixerView = 2 };

    ZCSessionCtlr(ZCMainCtlr* mainCtlr, ZCProjectCommands* projects);
    ~ZCSessionCtlr() override;

    // ---- binding ----
    void setSessionEid(const ostrel_base::EntityId& sessionEid);
    const ostrel_base::EntityId& sessionEid() const { return sessionEid_; }
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid() override;
    void setRefNum(int64_t refNum) { refNum_ = refNum; }
    int64_t refNum() const { return refNum_; }
    QString name() const override { return QStringLiteral("ZCSessionCtlr"); }

    // ---- document state ----
    const QString& sessionName() const { return sessionName_; }
    void setSessionName(const QString& name) { sessionName_ = name; }
    const QString& sessionPathname() const { return sessionPath_; }
    void setSessionPathname(const QString& path) { sessionPath_ = path; }
    bool edited() const { return edited_; }
    void setDocEdited(bool edited) override;
    // The project's undo history is the rack's: the other windows' entries go there.
    void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller) override;
    void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                         ZCController* controller) override;
    void updateTitle();
    bool sessionRecordOK() const { return !sessionPath_.isEmpty(); }
    // How many items the read of this project left out (0 for a sound one). The title marks a
    // damaged project until a save of what was read has been written.
    uint32_t droppedOnRead() const { return droppedOnRead_; }
    void setDroppedOnRead(uint32_t items);
    // The user has been told of the damage once, after the window opened.
    bool damageAnnounced() const { return damageAnnounced_; }
    void setDamageAnnounced() { damageAnnounced_ = true; }

    // ---- the window ----
    QWidget* window() const;
    QWidget* contentBox() const;
    QWidget* transportBox() const;
    QWidget* modestyCover() const;
    QProgressBar* modestyProgress() const { return progress_; }
    QMenuBar* menuBar() const;
    void showWindow();
    void hideWindow();
    void sizeWindowTall();
    // Applies the frame only when the available geometry of a screen holds it.
    bool setWindowFrame(const QRect& frame);
    void saveWindowSize();
    void hideModestyPanel();
    // The view state kept in the session (Integer keys, Float values): key 1 the stack the
    // rack shows, key 2 its library tab; other keys and values of other classes are ignored.
    void updateUiStateFromProps(ostrel_base::HashMap* state);
    void saveUiState();
    // The platform's close request: false keeps the window open.
    bool windowShouldClose();

    // ---- navigation ----
    void navigateToView(int32_t view);
    int32_t currentPanel() const { return currentView_; }
    void tabNavigation() override;
    void shiftTabNavigation() override;

    // ---- the rack and the transport ----
    ZCRackCtlr* rackCtlr() const { return rackCtlr_.get(); }
    ZCTransportCtlr* transportCtlr() const { return transportCtlr_.get(); }
    // The timeline page: one track per stack, in rack order.
    ZCTracksCtlr* tracksCtlr() const { return tracksCtlr_.get(); }
    void createTrackForGroup(ZCGroupCtlr* group, int32_t index);
    void enableAllTracks();
    void disableAllTracks();
    // The mixer page: the master outputs and a strip per stack, in rack order.
    ZCMixerCtlr* mixerCtlr() const { return mixerCtlr_.get(); }
    void createMixerChannelForGroup(ZCGroupCtlr* group, int32_t index);
    // The stacks' level records (3104 inputs, 3105 outputs): the rack's stack on show, the mixer
    // while it is shown and, for the outputs, the tracks' header meters.
    void handleAudioLevelChanges(ostrel_base::Event* event);
    bool anyMixerBusRecEnabled() const;
    // Whether any stack's strip shows a record enable switched on.
    bool anyStackRecEnabled() const;
    // Once per interface tick: the mixer's activity meters fade while it is on show.
    using ZCController::animate;
    void animate() override;
    ZCSessionRack* rack() const { return rack_.get(); }
    void setRack(std::unique_ptr<ZCSessionRack> rack);
    bool running() const { return rack_->running(); }
    void toggleTransport() { rack_->toggleTransport(); }
    void resetTransport() { rack_->resetTransport(); }
    bool usesAudioSamples() const { return rack_->usesAudioSamples(); }

    // ---- keyboard ----
    // True when the event was handled here.
    bool keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);
    void controllerWantsKeyboardFocus(ZCController* controller);
    void controllerReleaseKeyboardFocus() { keyFocus_ = nullptr; }
    // Ends the focus and tells the controller that held it.
    void dropKeyboardFocus();
    ZCController* keyboardFocus() const { return keyFocus_; }

    // ---- saving and closing ----
    // A save sent to the engine and not yet reported. The window takes the path and loses its
    // edited mark only when the engine reports the file written: a failed save leaves both.
    struct SaveRequest {
        QString path;
        bool namedInPanel = false; // a first save or Save As: the project takes the file's name
        bool editedSince = false;  // an edit came after the save was sent: the mark stays
        bool asCopy = false;       // a copy (the recovery file on a stop): the window stays as it is
    };
    // `namedInPanel`: the path was chosen in the save panel (see SaveRequest). `asCopy`: the file
    // is a copy of the work, not the project's own file (see SaveRequest).
    void saveSessionToPath(const QString& path, bool copyAudio, ostrel_base::ArrayList* extraEvents,
                           bool namedInPanel = false, bool asCopy = false);
    bool savePending() const { return !pendingSaves_.empty(); }
    // The engine's report of the oldest save in flight (saves are carried out in the order they
    // were sent): written, the window takes its path and, unless edited since, loses its mark.
    // Nothing when no save was in flight.
    std::optional<SaveRequest> saveReported(bool written);
    // Ends the session in the engine (1516) and hides the window.
    void close();
    bool closed() const { return closed_; }

    // ---- events ----
    void handleEvent(ostrel_base::Event* event) override;
    // What the session sends to the interface itself (1102, 1104, 1010 and the stacks' name and
    // colour), handed on by the application's routing.
    void handleSessionMessage(ostrel_base::Event* event);
    static bool isSessionEditType(uint32_t type);
    // The stack-template names of type 2 or 3.
    const QStringList& templateNames(int32_t type) const { return type == 3 ? auxTemplates_ : normalTemplates_; }

    // ---- stacks ----
    // The add-stack dialog, then a request for a normal (aux) stack.
    void createNewGroup();
    void createNewAuxGroup();
    // Asks the dispatcher for a stack of that name and template at the offset; a missing name or
    // template is refused with a message.
    void newNameForNewGroup(const QString& name, int32_t offset, int32_t type, const QString& templateName);
    // `undoRef`: the history entry whose undo brings the stack back (0: none).
    void deleteGroup(const ostrel_base::EntityId& stack, int64_t undoRef = 0);
    void duplicateGroup(const ostrel_base::EntityId& stack);
    // The rack made a stack controller: the mixer and the tracks follow once they exist.
    void newGroupCtlr(ZCGroupCtlr* group, int32_t index);
    // Stacks of another project: the project chosen in an open panel goes to the dispatcher
    // (1011), whose answer (1012) lists its stacks; the ones chosen are copied in (1013).
    void importGroup();
    // `positions`: the stacks' positions in the project, row by row (the rows' own numbers
    // when empty).
    void runImportStacksCtlr(const QStringList& names, const QString& pathName,
                             const std::vector<int32_t>& positions = {});
    ZCGroupImportCtlr* groupImportCtlr();
    // The locate dialog; the transport moves to the bar confirmed.
    void runLocateDialog();
    ZCLocateController* locateController();
    // The clock's sync set-up panel (made once); it does not block the window.
    void editSyncSetup();
    ZCSyncSetupCtlr* syncSetupCtlr() const { return syncSetupCtlr_.get(); }
    // The numbers registered for stack requests (apart from the window's own number).
    const std::vector<int64_t>& requestRefNums() const { return requestRefNums_; }
    // One item per stack, titled with its name, tagged with its negated number, holding the
    // stack's module-name menu; rebuilt at most once per tick of changes, then handed to every
    // stack, whose panels get their module lists from it.
    void updateGroupNameMenu();
    // After modules or stacks changed: the stacks' own module menus where they are stale, then
    // the menu of all stacks.
    void rebuildModuleListMenus();
    ostrel_views::ZVMenu* groupNameMenu() const { return groupNameMenu_.get(); }
    int32_t groupNameMenuBuilds() const { return groupNameMenuBuilds_; }

    // ---- full screen ----
    void registerFullScreenView(QWidget* view, ZCController* owner, int32_t keyNum, int32_t screenNum) override;
    void showFullScreenView(int32_t keyNum);
    void makeViewFullScreen(QWidget* view, int32_t screenNum);
    void hideFullScreenWindow(int32_t screenNum);
    QWidget* fullScreenWindow(int32_t screenNum) const;

private:
    // 9008 with the character's code to the engine, which hands it to the stacks whose presets
    // answer that key.
    void sendComputerKey(QChar character);

    class Window;
    struct FullScreenSlot {
        QPointer<QWidget> view;
        ZCController* owner = nullptr;
        int32_t screenNum = 0;
        QPointer<QWidget> formerParent;
        QRect formerFrame;
    };
    void buildWindow();
    void buildCover();
    void handlePropertyChange(ostrel_base::Event* event);
    void showViewRequest(ostrel_base::Object* value);
    void takeTemplateNames(ostrel_base::Event* event);
    void handleStackNames(ostrel_base::Event* event);

    ZCProjectCommands* projects_ = nullptr;
    uint32_t droppedOnRead_ = 0;
    bool damageAnnounced_ = false;
    std::unique_ptr<Window> window_;
    QWidget* transportBox_ = nullptr;
    QWidget* contentBox_ = nullptr;
    std::array<QWidget*, 3> views_{};
    std::unique_ptr<ZCRackCtlr> rackCtlr_;
    std::unique_ptr<ZCTransportCtlr> transportCtlr_;
    std::unique_ptr<ZCTracksCtlr> tracksCtlr_;
    std::unique_ptr<ZCGroupImportCtlr> groupImportCtlr_;
    std::unique_ptr<ZCLocateController> locateController_;
    std::unique_ptr<ZCSyncSetupCtlr> syncSetupCtlr_;
    std::unique_ptr<ZCMixerCtlr> mixerCtlr_;
    QWidget* rackHost_ = nullptr;
    std::vector<int64_t> requestRefNums_;
    std::shared_ptr<ostrel_views::ZVMenu> groupNameMenu_;
    bool groupNameMenuPending_ = false;
    int32_t groupNameMenuBuilds_ = 0;
    QWidget* cover_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::unique_ptr<ZCSessionRack> rack_;
    ostrel_base::EntityId sessionEid_{};
    int64_t refNum_ = 0;
    QString sessionName_;
    QString sessionPath_;
    bool edited_ = false;
    std::deque<SaveRequest> pendingSaves_;
    bool closed_ = false;
    int32_t currentView_ = kRackView;
    ZCController* keyFocus_ = nullptr;
    QStringList normalTemplates_;
    QStringList auxTemplates_;
    std::array<FullScreenSlot, 10> fullScreenViews_{};
    std::array<std::unique_ptr<QWidget>, 2> fullScreenWindows_{};
};

} // namespace ostrel_oc_ctl
