// ZCProjectCommands: the application's project commands. A project is one session shown in one
// session window; at most one is current. New asks the dispatcher for a session (1001), Open for
// a file read (1008); the window appears when the dispatcher answers (1002). Save and Save As go
// through the session window to the engine (1501). Every command that would replace an edited
// project runs the close check first; when the user chooses Save, the command rides on the save
// as an extra event and runs when the engine reports the save done (1504). It also keeps the
// welcome window, which stands in whenever no project window is open.
//
// Threads: main thread only.
#pragma once

#include "base/EntityId.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QMenuBar;
class QWidget;

namespace ostrel_base {
class ArrayList;
class Event;
} // namespace ostrel_base

namespace ostrel_oc_ctl {

class ZCAppCtlr;
struct ZCAppHooks;
class ZCQuitChangesCtlr;
class ZCRecoveryOfferCtlr;
class ZCSaveSubpanelCtlr;
class ZCSessionCtlr;
class ZCWelcomeCtlr;

class ZCProjectCommands {
public:
    static constexpr uint32_t kOpenSession = 1045;
    static constexpr uint32_t kNewSession = 1046;
    static constexpr uint32_t kCloseAndQuit = 1047;
    static constexpr uint32_t kPickSession = 1048;
    static constexpr uint32_t kCloseDoc = 1049;
    static constexpr int kMaxRecentProjects = 50; // the recent lists keep the newest only

    explicit ZCProjectCommands(ZCAppCtlr& app);
    ~ZCProjectCommands();
    ZCProjectCommands(const ZCProjectCommands&) = delete;
    ZCProjectCommands& operator=(const ZCProjectCommands&) = delete;

    // Fills the project hooks the caller left empty.
    void installInto(ZCAppHooks& hooks);

    // ---- menu and outside entry points ----
    void newDocument();
    void openDocument();
    void performClose();
    int32_t runCloseDialog();
    void saveDocument() { doSave(nullptr); }
    void saveDocumentAs() { doSaveAs(nullptr); }
    bool openFile(const QString& path);
    void openProject(const QString& path) { openSessionSafely(path); }
    void openNewEmptyProject();
    void quit();
    bool aSessionIsOpen() const { return !sessionCtlrsByEid_.empty(); }
    ZCSessionCtlr* sessionCtlrForEid(const ostrel_base::EntityId& eid) const;
    ZCSessionCtlr* currentSessionCtlr() const { return current_; }
    // Every project window, those still waiting for their project included.
    std::vector<ZCSessionCtlr*> sessionCtlrs() const;
    bool transportRunning() const;
    // The application is stopping: its windows go without a question.
    bool shuttingDown() const;

    // ---- core operations ----
    void createNewSession();
    void finishCreateNewSession(int64_t refNum, const ostrel_base::EntityId& sessionEid);
    void openSessionSafely(const QString& path);
    // False when refused (another file opening).
    bool openSession(const QString& path);
    void doOpen();
    bool closeAnyUneditedSession();
    int32_t checkCloseCurrSession(ostrel_base::ArrayList* extraEvents);
    int32_t runCloseDialog(const QString& title, ostrel_base::ArrayList* extraEvents);
    int32_t doCloseSessionWithSave(bool save);
    void closeSessionCtlr(ZCSessionCtlr* session);
    int32_t doSave(ostrel_base::ArrayList* extraEvents);
    int32_t doSaveAs(ostrel_base::ArrayList* extraEvents);
    // The engine's report of a save: the save command back as done (1504, `written`) or as
    // itself (1501, failed). Only a written file names the project and reaches the recents and
    // "LastFilePath"; reports of saves no window asked for (auto-saves) are ignored.
    void saveReported(ostrel_base::Event* command, bool written);
    // The archive is unpacked beside itself; the project it holds is copied to the first free
    // "<name>-<n>.zmp" beside the project and opened. False when nothing could be recovered.
    bool recoverAutoSaveCandidate(const QString& archivePath, const QString& projectPath);
    bool copyAudioOnFileSave() const { return copyAudioOnFileSave_; }

    // ---- recovery after a stop signal (ZCProjectCommandsRecovery.cpp) ----
    // Saves the current project's unsaved changes to its recovery file, with `extraEvents`
    // riding on the save; false (nothing sent) when nothing is unsaved.
    bool saveRecoveryFile(ostrel_base::ArrayList* extraEvents);
    // At start: offers the waiting recovery file; true when its project is opening (or a stop
    // signal ended the question), so the start-up action does not run.
    bool offerRecoveryFile();
    // Opens a recovery file as an edited project without a file of its own: saving asks where,
    // and the project it came from stays as it was. The file goes once the project is open.
    bool openRecoveryFile(const QString& path);
    ZCRecoveryOfferCtlr* recoveryOfferCtlr();

    // ---- extra events ----
    ostrel_base::ArrayList* extraEventsForOpenDoc(const QString& path);
    ostrel_base::ArrayList* extraEventsForNewDoc() { return extraEventsOf(kNewSession, nullptr); }
    ostrel_base::ArrayList* extraEventsForQuit() { return extraEventsOf(kCloseAndQuit, nullptr); }
    ostrel_base::ArrayList* extraEventsForPickDoc() { return extraEventsOf(kPickSession, nullptr); }
    ostrel_base::ArrayList* extraEventsForCloseDoc() { return extraEventsOf(kCloseDoc, nullptr); }

    // ---- routing ----
    void handleSessionMessage(ostrel_base::Event* event);
    // The engine reports a save written (1504).
    void saveWritten(ostrel_base::Event* event);

    // ---- a project read with items left out ----
    // The dispatcher's count of what a read left out (1061): the waiting window takes it, and
    // says so once it shows. False for any other event.
    bool takeDamageReport(ostrel_base::Event* event);
    static QString damageMessage(const ZCSessionCtlr* session);
    static constexpr uint32_t kProjectReadWithDrops = 1061;
    enum DamagedSave : int32_t { kDamagedSaveAs = 0, kDamagedReplace = 1, kDamagedCancel = 2 };
    void userErrorWhileOpening();

    // ---- the welcome window and the File menu ----
    ZCWelcomeCtlr* welcomeCtlr();
    ZCWelcomeCtlr* existingWelcomeCtlr() const { return welcome_.get(); }
    void showWelcomeCtlr();
    void hideWelcomeCtlr();
    // The welcome window was closed by the user: with no project open the application quits.
    void welcomeClosed();
    // The File menu of a window, its items enabled as they apply whenever it opens.
    void addFileMenu(QMenuBar* bar);
    ZCSaveSubpanelCtlr* saveSubpanel();
    ZCQuitChangesCtlr* quitChangesCtlr();

private:
    ostrel_base::ArrayList* extraEventsOf(uint32_t code, const QString* path);
    bool refuseWhileRunning(const char* text);
    ZCSessionCtlr* makeSessionCtlr();
    void afterFirstSave(ZCSessionCtlr* session, const QString& path);
    void rememberProject(const QString& path);
    void dropWaiting();
    void applyWindowFrame(ZCSessionCtlr* session);
    void announceDamage(ZCSessionCtlr* session);
    // Save As, Replace or Cancel, before a damaged project's first save over its original.
    int32_t askBeforeReplacingDamaged(ZCSessionCtlr* session);
    void adoptRecoveredSession(ZCSessionCtlr* session);

    ZCAppCtlr& app_;
    std::vector<std::unique_ptr<ZCSessionCtlr>> sessions_; // waiting and open
    // Closed windows, deleted on the next turn of the event loop (a window may be closing from
    // its own close event); the guard cancels that turn when the commands go first.
    std::vector<std::unique_ptr<ZCSessionCtlr>> closing_;
    QObject guard_;
    static uint64_t keyOf(const ostrel_base::EntityId& eid);
    std::map<uint64_t, ZCSessionCtlr*> sessionCtlrsByEid_;
    ZCSessionCtlr* current_ = nullptr;
    int64_t openingRefNum_ = 0;
    bool copyAudioOnFileSave_ = false;
    std::unique_ptr<ZCWelcomeCtlr> welcome_;
    std::unique_ptr<ZCSaveSubpanelCtlr> saveSubpanel_;
    std::unique_ptr<ZCQuitChangesCtlr> quitChanges_;
    std::unique_ptr<ZCQuitChangesCtlr> damageQuestion_;
    std::unique_ptr<ZCRecoveryOfferCtlr> recoveryOffer_;
    // The recovery file being opened and the window waiting for it.
    QString recoveringPath_;
    int64_t recoveringRefNum_ = 0;
    // Where each recovered project (by its window's reference number) came from: its changes go
    // back to that folder on a stop signal while it has no file of its own.
    std::map<int64_t, QString> recoveredFrom_;
};

} // namespace ostrel_oc_ctl
