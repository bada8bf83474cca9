/*
 * Carries the user's requests to start, open, close and save projects through to the session
 * controllers that stand for them. New and open requests are asynchronous: a controller is made
 * and registered under a reference number, a command goes to the dispatcher, and
 * finishCreateNewSession later matches the reply by that number and shows the window. Saving runs
 * the same way, ending in saveReported, which updates recents and stored paths after the file is
 * written. sessions_ owns the controllers, while current_ and sessionCtlrsByEid_ point into it, so
 * closing has to clear all three. Requests that would replace the current project go through
 * checkCloseCurrSession first and continue when it answers 1.
 */
#include "oc_ctl/windows/ZCProjectCommands.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/files/FileUtils.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCSaveSubpanelCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCSplashWindow.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"
#include "oc_ctl/windows/dialogs/ZCRecoveryOfferCtlr.h"
#include "model/viewspec/PointerRef.h"
#include "plat/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Event;

namespace {

// Kept without the dot, because the file dialog's default suffix and the numbered-path helper are
// given the bare extension; code that builds a full path adds the dot itself.
constexpr const char* kProjectExtension = "zmp";
const QString kProjectFilter = QStringLiteral("Cadmora Projects (*.zmp)");

// Cuts the folder and the last extension, so "/work/Song.v2.zmp" gives "Song.v2".
QString baseNameOf(const QString& path) { return QFileInfo(path).completeBaseName(); }

// A chosen save path always names a project file.
QString withProjectExtension(const QString& path)
{
    // Other endings are kept and the extension is added behind them: "Take.1" becomes
    // "Take.1.zmp", while "Song.zmp" stays as it is.
    return path.endsWith(QStringLiteral(".zmp")) ? path : path + QStringLiteral(".zmp");
}

} // namespace

ZCProjectCommands::ZCProjectCommands(ZCAppCtlr& app) : app_(app) {}

ZCProjectCommands::~ZCProjectCommands()
{
    // Windows go before the dialogs and the welcome window they may point at.
    sessionCtlrsByEid_.clear();
    // Both lookups hold bare pointers into sessions_, so they are emptied before the owners are
    // destroyed; nothing that runs during the clearing can then reach a dead controller through
    // them.
    current_ = nullptr;
    sessions_.clear();
    closing_.clear();
}

// Packs the four parts of an id into one map key, 16 bits apart: domain 1, scope 2, type 3, id 4
// gives 0x0001000200030004. Keys stay distinct as long as scope, type and id each fit in 16 bits.
uint64_t ZCProjectCommands::keyOf(const EntityId& eid)
{
    return uint64_t(eid.domain) << 48 | uint64_t(eid.scope) << 32 | uint64_t(eid.type) << 16 | eid.id;
}

// Fills the hooks that are still empty, so a hook set beforehand keeps its own handler. The
// lambdas capture this object, which therefore has to outlive any call made through the hooks.
void ZCProjectCommands::installInto(ZCAppHooks& hooks)
{
    if (!hooks.createNewSession) hooks.createNewSession = [this] { createNewSession(); };
    if (!hooks.openSession) hooks.openSession = [this](const QString& path) { openSession(path); };
    if (!hooks.showWelcomeCtlr) hooks.showWelcomeCtlr = [this] { showWelcomeCtlr(); };
    if (!hooks.finishCreateNewSession)
        hooks.finishCreateNewSession = [this](int64_t refNum, const EntityId& eid) {
            finishCreateNewSession(refNum, eid);
        };
    if (!hooks.doOpen) hooks.doOpen = [this] { doOpen(); };
    if (!hooks.closeAnyUneditedSession) hooks.closeAnyUneditedSession = [this] { return closeAnyUneditedSession(); };
    // A caller that passes no list is treated as quitting: the quit events then ride on a save the
    // user may choose.
    if (!hooks.checkCloseCurrSession)
        hooks.checkCloseCurrSession = [this](ArrayList* extra) {
            return checkCloseCurrSession(extra ? extra : extraEventsForQuit());
        };
    if (!hooks.sessionMessage) hooks.sessionMessage = [this](Event* event) { handleSessionMessage(event); };
    if (!hooks.userErrorWhileOpening) hooks.userErrorWhileOpening = [this] { userErrorWhileOpening(); };
}

// Finds sessions whose id has arrived through finishCreateNewSession. A controller still waiting
// for its reply is not in the map, so the answer is null for it.
ZCSessionCtlr* ZCProjectCommands::sessionCtlrForEid(const EntityId& eid) const
{
    auto it = sessionCtlrsByEid_.find(keyOf(eid));
    return it == sessionCtlrsByEid_.end() ? nullptr : it->second;
}

bool ZCProjectCommands::transportRunning() const { return current_ && current_->running(); }

// Answers true when the request was refused and the user has been told, so the caller must return
// at once. Without a current project the transport counts as stopped.
bool ZCProjectCommands::refuseWhileRunning(const char* text)
{
    if (!transportRunning()) return false;
    app_.showInfoMessage(QString::fromUtf8(text), QStringLiteral("Warning"));
    return true;
}

// ---------------- menu and outside entry points ----------------

void ZCProjectCommands::newDocument()
{
    app_.info("ZCMainCtlr.newDocument\n");
    if (refuseWhileRunning("You cannot create a new project while the transport is running!")) return;
    // An answer of 1 means no current project is left. Any other answer ends the request here: the
    // user cancelled, or a save was started and the events passed along carry the request on.
    if (checkCloseCurrSession(extraEventsForNewDoc()) == 1) createNewSession();
}

void ZCProjectCommands::openDocument()
{
    if (refuseWhileRunning("You cannot open a new project while the transport is running!")) return;
    if (checkCloseCurrSession(extraEventsForPickDoc()) == 1) doOpen();
}

void ZCProjectCommands::performClose()
{
    if (refuseWhileRunning("You cannot close a project while the transport is running!")) return;
    checkCloseCurrSession(extraEventsForCloseDoc());
}

// Unlike performClose, this does not ask about the transport, and it answers 0 whatever the user
// chose.
int32_t ZCProjectCommands::runCloseDialog()
{
    checkCloseCurrSession(extraEventsForCloseDoc());
    return 0;
}

// The answer is true even when the opening is refused or cancelled; it says the request was taken,
// not that a project was opened.
bool ZCProjectCommands::openFile(const QString& path)
{
    app_.info("ZCAppCtlr application openFile: %s\n", path.toUtf8().constData());
    openSessionSafely(path);
    return true;
}

void ZCProjectCommands::openNewEmptyProject()
{
    app_.info("ZCAppCtlr openNewEmptyProject\n");
    hideWelcomeCtlr();
    createNewSession();
}

bool ZCProjectCommands::shuttingDown() const { return app_.shuttingDown(); }

void ZCProjectCommands::quit()
{
    if (app_.applicationShouldTerminate()) QCoreApplication::quit();
}

// The pointers stay owned by sessions_ and are good until their session is closed. Controllers
// still waiting for a reply are included; those parked in closing_ are not.
std::vector<ZCSessionCtlr*> ZCProjectCommands::sessionCtlrs() const
{
    std::vector<ZCSessionCtlr*> all;
    for (const auto& session : sessions_)
        all.push_back(session.get());
    return all;
}

// ---------------- new and open ----------------

ZCSessionCtlr* ZCProjectCommands::makeSessionCtlr()
{
    auto owned = std::make_unique<ZCSessionCtlr>(&app_, this);
    // The bare pointer is taken before the move, as owned is empty afterwards.
    ZCSessionCtlr* session = owned.get();
    sessions_.push_back(std::move(owned));
    // Until the reply brings an entity id, this number is the one thing that ties the controller
    // to its command, so it has to be set before any command is sent.
    session->setRefNum(app_.registerRefNumForObject(session->pointerRef()));
    return session;
}

// Returns before the project exists. The window appears when finishCreateNewSession is called with
// the same reference number. openingRefNum_ is left alone, so the new project is not taken for an
// opened file and does not enter the recent list.
void ZCProjectCommands::createNewSession()
{
    ZCSessionCtlr* session = makeSessionCtlr();
    ostrel_base::Domain* domain = app_.interfaceDomain();
    auto* command = ostrel_event::ModelEditCommand::create1001(
        app_.memoryManagerPtr(), domain->getEntityId(), ZCMainCtlr::kDispatcherEid,
        ostrel_base::String::create(app_.memoryManagerPtr(), "untitled session"), uint64_t(session->refNum()));
    domain->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
}

void ZCProjectCommands::openSessionSafely(const QString& path)
{
    // Tested before the close check, because that check may already close the current project; a
    // refusal afterwards would leave the user with neither project.
    if (!app_.canOpenASession()) {
        app_.warn("ZCAppCtlr: openSessionSafely, forbidden by state: %d\n", int(app_.appState()));
        return;
    }
    if (refuseWhileRunning("You cannot open a new project while the transport is running!")) return;
    if (checkCloseCurrSession(extraEventsForOpenDoc(path)) == 1) openSession(path);
}

// Two reads in flight would make two windows for one project: a second open waits its turn.
bool ZCProjectCommands::openSession(const QString& path)
{
    if (!app_.canOpenASession() || app_.fileOpenInProgress()) {
        app_.warn("ZCAppCtlr: openSession, forbidden by state: %d\n", int(app_.appState()));
        return false;
    }
    hideWelcomeCtlr();
    // These three marks go up before the command is sent, so that a second open is refused while
    // the read runs. finishCreateNewSession takes them down when the project arrives.
    app_.setAppState(ZCAppCtlr::kStateOpening);
    app_.setFileOpenInProgress(true);
    app_.setHoldMessages(true);
    ZCSessionCtlr* session = makeSessionCtlr();
    session->setSessionName(baseNameOf(path));
    session->setSessionPathname(path);
    // The recent list takes the project once it has been read (finishCreateNewSession): a file
    // that is missing or cannot be read is no project to offer again.
    openingRefNum_ = session->refNum();
    ostrel_base::Domain* domain = app_.interfaceDomain();
    auto* command = ostrel_event::ModelEditCommand::create1008(
        app_.memoryManagerPtr(), domain->getEntityId(), ZCMainCtlr::kDispatcherEid,
        ostrel_base::String::create(app_.memoryManagerPtr(), path.toUtf8().constData()),
        uint64_t(session->refNum()));
    domain->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    return true;
}

void ZCProjectCommands::doOpen()
{
    hideWelcomeCtlr();
    // A read already under way is caught before the dialog opens, so the user does not pick a file
    // that openSession would then refuse.
    if (app_.fileOpenInProgress()) {
        app_.warn("ZCAppCtlr doOpen, can't, aready opening a session\n");
        return;
    }
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Open Cadmora Project");
    request.nameFilters = QStringList{kProjectFilter};
    request.directory = app_.lastSessionSavePath();
    // After a cancelled dialog the welcome window, hidden above, comes back unless a project is
    // open. A chosen path goes to openSession, which makes its own state checks.
    if (std::optional<QString> path = ZCFileDialogs::run(request))
        openSession(*path);
    else if (!aSessionIsOpen())
        showWelcomeCtlr();
}

// Second half of createNewSession and openSession, run when the dispatcher reports the project. It
// gives the waiting controller its entity id, makes it current, shows its window and returns the
// application to idle.
void ZCProjectCommands::finishCreateNewSession(int64_t refNum, const EntityId& sessionEid)
{
    if (app_.shuttingDown()) return;
    if (ZCSplashWindow* splash = app_.splashWindow()) {
        splash->hide();
        splash->close();
    }
    // The search goes by reference number, since the controller has no entity id of its own before
    // this call.
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const std::unique_ptr<ZCSessionCtlr>& s) { return s->refNum() == refNum; });
    if (it == sessions_.end()) {
        app_.warn("ZCAppCtlr, new session done for no waiting window: %d\n", int(refNum));
        return;
    }
    ZCSessionCtlr* session = it->get();
    // From here the session can be found by its id. The id is set before the map entry is made,
    // and closeSessionCtlr reads it back from the session to remove that same entry.
    session->setSessionEid(sessionEid);
    sessionCtlrsByEid_[keyOf(sessionEid)] = session;
    current_ = session;
    // A recovery file is no project of the user's: it stays out of the recent list.
    const bool recovered = recoveringRefNum_ != 0 && refNum == recoveringRefNum_;
    // The zero tests keep "nothing is being opened" from matching a reference number. A new
    // project fails the comparison, and a recovered one is ruled out explicitly.
    const bool opened = openingRefNum_ != 0 && refNum == openingRefNum_ && !recovered;
    if (recovered) adoptRecoveredSession(session);
    if (opened && !session->sessionPathname().isEmpty()) app_.addRecentProjectPath(session->sessionPathname());
    if (!session->sessionPathname().isEmpty())
        ZCMainCtlr::setStringPref(session->sessionPathname(), QStringLiteral("LastFilePath"));
    // The frame is applied before the window is shown, so the window does not appear in one place
    // and then jump to another.
    applyWindowFrame(session);
    session->showWindow();
    app_.info("ZCAppCtlr, project window shown: %s\n", session->window()->windowTitle().toUtf8().constData());
    announceDamage(session);
    hideWelcomeCtlr();
    openingRefNum_ = 0;
    app_.setAppState(ZCAppCtlr::kStateIdle);
    app_.setFileOpenInProgress(false);
    app_.setHoldMessages(false);
}

// The stored frame when a screen holds it; anything else (none, not four numbers, off every
// screen) gives the tall window.
void ZCProjectCommands::applyWindowFrame(ZCSessionCtlr* session)
{
    ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    const std::optional<std::vector<double>> rect = store.getNumberArray("MainWindowRect");
    const bool four = rect && rect->size() == 4;
    // The numbers are read as x, y, width and height, with fractions cut off: 100, 80, 1200, 800
    // gives a window 1200 wide and 800 high at (100, 80).
    const QRect frame = four ? QRect(int((*rect)[0]), int((*rect)[1]), int((*rect)[2]), int((*rect)[3])) : QRect();
    // setWindowFrame is tried last and answers false when it does not take the frame; each of the
    // three failures ends in the tall window.
    if (!four || frame.width() <= 0 || !session->setWindowFrame(frame)) session->sizeWindowTall();
}

void ZCProjectCommands::dropWaiting()
{
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const std::unique_ptr<ZCSessionCtlr>& s) { return s->refNum() == openingRefNum_; });
    // An empty entity id marks a controller whose project never arrived. One that already has an
    // id belongs to a shown project and is left in place.
    if (it != sessions_.end() && (*it)->sessionEid() == EntityId{}) {
        // The number is withdrawn first, because erasing the entry destroys the controller it is
        // read from.
        app_.removeRefNum((*it)->refNum());
        sessions_.erase(it);
    }
    openingRefNum_ = 0;
}

// The read failed and has told the user why: the application is idle again, and the window that
// waited for the project goes.
void ZCProjectCommands::userErrorWhileOpening()
{
    // Errors reported while no file is being opened are ignored, so they cannot drop a window or
    // reset the state.
    if (!app_.fileOpenInProgress()) return;
    app_.info("ZCAppCtlr, user error while opening a project: the opening ends\n");
    dropWaiting();
    app_.setAppState(ZCAppCtlr::kStateIdle);
    app_.setFileOpenInProgress(false);
    if (!aSessionIsOpen()) showWelcomeCtlr();
}

// ---------------- closing ----------------

bool ZCProjectCommands::closeAnyUneditedSession()
{
    // True means no project stands in the way, either because none was current or because it had
    // no changes and was closed. False leaves an edited project untouched, without asking the
    // user.
    if (!current_) return true;
    if (current_->edited()) return false;
    app_.info("ZCAppCtlr closeAnyUneditedSession: closing the unedited project\n");
    doCloseSessionWithSave(false);
    return true;
}

// Answers 1 when no current project is left, and callers proceed on that answer alone. It answers
// 0 when the user cancelled or a save carries the extra events, and 2 when a save request ended
// without carrying them.
int32_t ZCProjectCommands::checkCloseCurrSession(ArrayList* extraEvents)
{
    app_.info("ZCAppCtlr.checkCloseCurrSession\n");
    if (!current_) return 1;
    if (!current_->edited()) {
        doCloseSessionWithSave(false);
        return 1;
    }
    // The codes shift on the way out. Choosing Save with events gives 2 from doSave, 2 from the
    // dialog and 0 here; Save followed by a cancelled file panel gives 1, then 0, then 2.
    const int32_t answer = runCloseDialog(QStringLiteral("Close"), extraEvents);
    if (answer == 1) return 1;
    if (answer == 2) return 0;
    return 2;
}

int32_t ZCProjectCommands::runCloseDialog(const QString& /*title*/, ArrayList* extraEvents)
{
    const QString name = current_ && !current_->sessionName().isEmpty() ? current_->sessionName()
                                                                          : QStringLiteral("Untitled Project");
    const int32_t result =
        quitChangesCtlr()->runModalWithMessage(QStringLiteral("Save Changes to ") + name + QStringLiteral("?"), 0);
    if (result == ZCQuitChangesCtlr::kDontSave) {
        doCloseSessionWithSave(false);
        return 1;
    }
    // The session stays open after Save, since the file is not yet written when doSave returns.
    // Without events to carry the request on, the answer is 0 rather than 1.
    if (result == ZCQuitChangesCtlr::kSave) return doSave(extraEvents) == 2 ? 2 : 0;
    return 2;
}

int32_t ZCProjectCommands::doCloseSessionWithSave(bool save)
{
    app_.info("ZCMainCtlr doCloseSessionWithSave: %d\n", int(save));
    if (save) return doSave(nullptr);
    if (current_) closeSessionCtlr(current_);
    return 1;
}

// Takes a session out of every place that refers to it, then delays its destruction. The order
// matters: the reference number and entity id are read from the session while it is still alive
// and listed.
void ZCProjectCommands::closeSessionCtlr(ZCSessionCtlr* session)
{
    if (!session) return;
    session->close();
    app_.removeRefNum(session->refNum());
    if (current_ == session) current_ = nullptr;
    sessionCtlrsByEid_.erase(keyOf(session->sessionEid()));
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const std::unique_ptr<ZCSessionCtlr>& s) { return s.get() == session; });
    if (it != sessions_.end()) {
        // The window may be closing from its own close event: it goes once that has returned.
        closing_.push_back(std::move(*it));
        // The unique_ptr has been moved out by now, so this removes an empty slot and destroys
        // nothing.
        sessions_.erase(it);
        // A zero timer fires once control is back in the event loop, after the running close event
        // has finished. With guard_ as its context, the timer is dropped if guard_ is destroyed
        // first, so the lambda does not run on a dead object.
        QTimer::singleShot(0, &guard_, [this] { closing_.clear(); });
    }
    // The welcome window is held back while quitting and while a file is being read, as that read
    // ends by showing a project window or by handling the error itself.
    if (!aSessionIsOpen() && !app_.shuttingDown() && !app_.fileOpenInProgress()) showWelcomeCtlr();
}

// ---------------- saving ----------------

void ZCProjectCommands::rememberProject(const QString& path)
{
    app_.addRecentProjectPath(path);
    ZCMainCtlr::setStringPref(path, QStringLiteral("LastFilePath"));
}

// A save whose command rides on it answers 2, so the caller leaves the command to the save.
// The recent lists and "LastFilePath" follow once the file is written (saveReported).
int32_t ZCProjectCommands::doSave(ArrayList* extraEvents)
{
    ZCSessionCtlr* session = current_;
    if (!session) return 1;
    // A project without a file of its own (new, or recovered after a stop) asks where.
    if (session->sessionName().isEmpty() || session->sessionPathname().isEmpty()) return doSaveAs(extraEvents);
    // Part of the file was dropped when it was read, so writing over it would lose that part for
    // good. The user is asked first; any answer other than cancel or save-as goes on to overwrite.
    if (session->droppedOnRead() > 0) {
        const int32_t choice = askBeforeReplacingDamaged(session);
        if (choice == kDamagedCancel) return 1;
        if (choice == kDamagedSaveAs) return doSaveAs(extraEvents);
    }
    // This starts the save; the outcome arrives later in saveReported. The copy-audio choice is
    // the one left by the last save panel.
    session->saveSessionToPath(session->sessionPathname(), copyAudioOnFileSave_, extraEvents);
    return extraEvents ? 2 : 1;
}

int32_t ZCProjectCommands::doSaveAs(ArrayList* extraEvents)
{
    hideWelcomeCtlr();
    ZCSessionCtlr* session = current_;
    if (!session) return 1;
    ZCFileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Save As");
    request.nameFilters = QStringList{kProjectFilter};
    request.directory = app_.lastSessionSavePath();
    request.fileName = session->sessionName().isEmpty() ? QStringLiteral("Untitled Project") : session->sessionName();
    // The audio-copy option is offered just for projects that use samples. For others the subpanel
    // stays null and the choice below becomes false.
    const bool samples = session->usesAudioSamples();
    ZCSaveSubpanelCtlr* subpanel = samples ? saveSubpanel() : nullptr;
    if (subpanel) request.subPanel = subpanel->view();
    // The panel completes the name with the extension before it looks for a file to replace, and
    // refuses folders and names with a "/" (ZCFileDialogs).
    request.defaultSuffix = QLatin1String(kProjectExtension);
    std::optional<QString> chosen = ZCFileDialogs::run(request);
    // Cancelling answers 1, the same as a save started without events. Callers therefore cannot
    // read 1 as "written"; 2 is the answer that tells them the events are under way.
    if (!chosen || chosen->isEmpty()) return 1;
    // Kept in a member so that a later plain save, which shows no panel, follows the same choice.
    copyAudioOnFileSave_ = subpanel && subpanel->copyAudio();
    // The name, title, folder, recents and "LastFilePath" follow once the file is written.
    session->saveSessionToPath(withProjectExtension(*chosen), copyAudioOnFileSave_, extraEvents, true);
    return extraEvents ? 2 : 1;
}

void ZCProjectCommands::saveReported(Event* command, bool written)
{
    // Events that are not commands have no source to match against a window, so they are ignored.
    auto* save = dynamic_cast<ostrel_base::Command*>(command);
    if (!save) return;
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const std::unique_ptr<ZCSessionCtlr>& s) {
        return s->selfEid() == save->getSource();
    });
    // Auto-saves come back too; they were asked for by the engine, not by a window.
    if (it == sessions_.end()) return;
    ZCSessionCtlr* session = it->get();
    // The session hands back the request it had pending, if any. That record, not the command,
    // tells which path was asked for and whether it came from the panel or was a copy.
    const std::optional<ZCSessionCtlr::SaveRequest> request = session->saveReported(written);
    if (!request) return;
    if (!written) {
        // The user has been told why by the engine; the window, the recents and the
        // preferences stay as they were.
        app_.warn("ZCAppCtlr, the project was not saved to %s: it keeps its name, path and edited mark\n",
                  request->path.toUtf8().constData());
        return;
    }
    // A copy of the work (the recovery file) is no project of the user's: no recents for it.
    if (request->asCopy) return;
    // The default folder follows a location the user picked: "/work/songs/Song.zmp" stores
    // "/work/songs". A plain save to the known path leaves the folder as it was.
    if (request->namedInPanel) {
        const QString folder = QFileInfo(request->path).absolutePath();
        app_.setLastSessionSavePath(folder);
        ZCMainCtlr::setStringPref(folder, QStringLiteral("LastProjectSavePath"));
    }
    rememberProject(request->path);
}

// ---------------- extra events ----------------

ArrayList* ZCProjectCommands::extraEventsOf(uint32_t code, const QString* path)
{
    ostrel_base::MemoryManager* mm = app_.memoryManagerPtr();
    const EntityId self = app_.interfaceDomain()->getEntityId();
    ostrel_base::Object* value =
        path ? ostrel_base::String::create(mm, path->toUtf8().constData()) : nullptr;
    ArrayList* list = ArrayList::create(mm, 4);
    list->add(ostrel_base::StandardMessage::create(mm, code, self, self, nullptr, value));
    return list;
}

// The path travels inside the message, because the save ends long after the call that named the
// file has returned.
ArrayList* ZCProjectCommands::extraEventsForOpenDoc(const QString& path) { return extraEventsOf(kOpenSession, &path); }

// ---------------- routing ----------------

void ZCProjectCommands::handleSessionMessage(Event* event)
{
    // Damage reports are taken out first, so they are handled even when no project is current;
    // other messages without a current project are dropped.
    if (takeDamageReport(event)) return;
    if (current_) current_->handleSessionMessage(event);
}

// ---------------- auto-save recovery ----------------

bool ZCProjectCommands::recoverAutoSaveCandidate(const QString& archivePath, const QString& projectPath)
{
    app_.info("ZCMainCtlr recoverAutoSavedProject, candidate: %s\n", archivePath.toUtf8().constData());
    if (ostrel_model::FileUtils::unzip(archivePath.toUtf8().constData()) < 0) {
        app_.warn("ZCMainCtlr recoverAutoSavedProject, the archive could not be unpacked: %s\n",
                  archivePath.toUtf8().constData());
        return false;
    }
    const QFileInfo archive(archivePath);
    // The unpacked project is expected next to the archive under the archive's base name:
    // "/auto/Song.zip" leads to "/auto/Song.zmp".
    const QString unpacked = archive.absolutePath() + QLatin1Char('/') + archive.completeBaseName() +
                             QLatin1Char('.') + QLatin1String(kProjectExtension);
    const QFileInfo project(projectPath);
    // A free numbered name in the original's folder keeps the recovered work from replacing the
    // user's own file.
    ostrel_base::String* target = ostrel_model::FileUtils::makeUniqueNumberedPath(
        project.absolutePath().toUtf8().constData(), project.completeBaseName().toUtf8().constData(),
        kProjectExtension);
    if (!target || !QFile::exists(unpacked)) return false;
    // The free name comes without its folder and extension.
    const QString copy = project.absolutePath() + QLatin1Char('/') + QString::fromUtf8(target->getChars()) +
                         QLatin1Char('.') + QLatin1String(kProjectExtension);
    // QFile::copy does not overwrite, so if the name has been taken in the meantime the recovery
    // stops here with the unpacked file still in place.
    if (!QFile::copy(unpacked, copy)) return false;
    // Removed after the copy has succeeded; the archive itself is left where it is.
    QFile::remove(unpacked);
    return openSession(copy);
}

} // namespace ostrel_oc_ctl
