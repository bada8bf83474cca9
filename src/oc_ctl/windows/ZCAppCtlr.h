// ZCAppCtlr: the application controller. It starts the whole running system on the main thread
// (logging, the splash window, the interface domain and its preferences, then the dispatcher
// and the engine through Bootstrap, the first property requests and the interface's pump),
// runs the start-up action after launch, routes every event the interface domain delivers, and
// shuts the system down when the user quits or a stop signal arrives.
//
// Threads: main thread only. The dispatcher and the engine are reached through events once their
// threads run; the pump is a 33 ms timer on this thread.
#pragma once

#include "base/EntityId.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {
class Bootstrap;
struct BootstrapHooks;
struct BootstrapOptions;
class Dispatcher;
} // namespace ostrel_model

class QWidget;

namespace ostrel_oc_ctl {

class ZCSplashWindow;
class ZCAppCtlr;
class ZCPortMenus;
class ZCPatchbayCtlr;
class ZCPrefsCtlr;
class ZCProjectCommands;
class ZCRemoteCtlr;
class ZCRemoteSetupCtlr;
class AuEditorHostQt;

// The running application: the domains and the controller on them. The controller goes first
// (its objects live in the interface domain), then the domains.
class ZCAppLaunch {
public:
    ZCAppLaunch();
    ~ZCAppLaunch();
    ZCAppLaunch(const ZCAppLaunch&) = delete;
    ZCAppLaunch& operator=(const ZCAppLaunch&) = delete;
    ZCAppCtlr* controller() const { return ctlr.get(); }
    ostrel_model::Bootstrap* bootstrap() const { return boot.get(); }

private:
    friend class ZCAppCtlr;
    // The plug-in editor windows' host, there before the plug-in helper serves and after it
    // stopped (declared first, so it goes last).
    std::unique_ptr<AuEditorHostQt> editorHost;
    std::unique_ptr<ostrel_model::Bootstrap> boot;
    std::unique_ptr<ZCAppCtlr> ctlr;
};

// The parts of the application that come later, each a hook that answers "nothing" until its
// own piece lands. Tests replace them to see what the start-up asks of them.
struct ZCAppHooks {
    // Crash reports found since the last run (they suppress the start-up action). Empty: the
    // application controller's own.
    std::function<bool()> checkAndReportCrashes;
    // True when the news feed ran; false sends the quiet version check instead.
    std::function<bool()> checkUpdateNewsFeed;
    std::function<void(int32_t notifyUser)> prodVersionCheck;
    std::function<void()> checkInstallation;
    // The project commands: a new session, a project file, the welcome window.
    std::function<void()> createNewSession;
    std::function<void(const QString& path)> openSession;
    std::function<void()> showWelcomeCtlr;
    // The dispatcher's answer (1002) for the window waiting under `refNum`; the open panel.
    std::function<void(int64_t refNum, const ostrel_base::EntityId& sessionEid)> finishCreateNewSession;
    std::function<void()> doOpen;
    // The close check of the project commands: whether an unedited project may go (1002's
    // followers), and 1 go on, 0 cancelled, 2 a save rides on it (the quit).
    std::function<bool()> closeAnyUneditedSession;
    std::function<int32_t(ostrel_base::ArrayList* extraEvents)> checkCloseCurrSession;
    // What the session sends the interface itself (stacks added, named, coloured, deleted; the
    // session added), and a user error that ends a file's opening.
    std::function<void(ostrel_base::Event* event)> sessionMessage;
    std::function<void()> userErrorWhileOpening;
    // Extra work while the plug-ins are read, before the real scan (tests hold the splash here).
    std::function<void(ostrel_model::Dispatcher&)> beforeAuScan;
};

class ZCAppCtlr : public ZCMainCtlr {
public:
    enum AppState : uint32_t { kStateMade = 0, kStateStarting = 1, kStateOpening = 2, kStateIdle = 3 };
    static constexpr int kTickMs = 33; // 0.0333 s
    static constexpr int32_t kBlinkLimit = 13;
    static constexpr int kShutdownFallbackMs = 5000;
    // After a stop signal the whole quit has 5 s (main.cpp ends the process then, whatever
    // runs): the recovery save gets this long to report back, the engine's answer this long
    // after it, leaving the clean-up time before the deadline.
    static constexpr int kSignalSaveWaitMs = 2500;
    static constexpr int kSignalShutdownWaitMs = 1200;
    static constexpr uint32_t kVersionEvent = 110;
    static constexpr uint32_t kShutdown = 8502;
    static constexpr uint32_t kShutdownDone = 8503;
    static constexpr uint32_t kSaveSessionDone = 1504;
    static constexpr uint32_t kSaveSessionFailed = 1501; // the save command back as it was sent
    static constexpr uint32_t kUiThreadSetup = 1019;
    static constexpr uint32_t kPropertyChanged = 3001;

    // Start-up steps 1 to 29: logging, the operating system, the splash window, the interface
    // domain, this controller, the other domains (from `hooks` and `options`, as the headless
    // start-up takes them), the first requests and the pump. Null when the domains could not be
    // made (the reason is logged). The start-up action runs on the event loop's first turn.
    static std::unique_ptr<ZCAppLaunch> awakeFromNib(ostrel_model::BootstrapHooks hooks,
                                                   ostrel_model::BootstrapOptions options,
                                                   ZCAppHooks appHooks = {});
    ~ZCAppCtlr() override;

    static ZCAppCtlr* instance();
    // The modifier keys held now; tests give their own.
    static Qt::KeyboardModifiers heldModifiers();
    static void setModifierSource(std::function<Qt::KeyboardModifiers()> source);
    // The internal log level of a "LogLevel" value (3 for 1, 8 for 0, 2 for others), 2 with Shift.
    static uint32_t internalLogLevel(int32_t userLevel, bool shiftHeld);
    // The blink value of tick number `counterAfter` (the counter after the tick's increment was
    // applied), with the toggled state: 1 or 0 on every 13th tick, -1 otherwise.
    static int32_t nextBlink(int32_t& counter, int32_t& lastBlink);

    // ---- after launch ----
    void postLaunchSetup();
    // A project named on the command line: it opens in place of the start-up action.
    void setLaunchFile(const QString& path) { launchFile_ = path; }
    // Reads "StartupAction" and runs it (none with Alt held or after crash reports).
    void runStartupAction(bool crashReportsFound);
    uint32_t appState() const { return appState_; }
    void setAppState(uint32_t state) { appState_ = state; }
    bool fileOpenInProgress() const { return fileOpenInProgress_; }
    void setFileOpenInProgress(bool opening) { fileOpenInProgress_ = opening; }
    // The project commands (new, open, save, close, the welcome window); made at start-up.
    ZCProjectCommands* projects() const { return projects_; }
    bool canOpenASession() const { return appState_ == kStateIdle; }
    bool appRunning() const { return appRunning_; }
    bool shuttingDown() const { return shuttingDown_; }
    const QString& lastSessionSavePath() const { return lastSessionSavePath_; }
    void setLastSessionSavePath(const QString& path) { lastSessionSavePath_ = path; }
    ZCSplashWindow* splashWindow() const { return splash_.get(); }
    ostrel_model::Bootstrap* bootstrap() const { return boot_; }
    ZCAppHooks& appHooks() { return hooks_; }

    // ---- application windows ----
    // The preferences window, made when first asked for with the devices the dispatcher found.
    ZCPrefsCtlr* prefsCtlr();
    // The Preferences menu item: the stored values shown, the restart flag cleared, the window run.
    void prefsMenu();
    // The about window, centred and brought to the front.
    void aboutMenu();
    QWidget* aboutWindow() const { return aboutWindow_.get(); }
    // The patchbay window (made from the dispatcher's last master patchbay answer); without one
    // yet, the set-up is asked for and the window opens when it comes.
    void patchbaySetupMenu();
    // A master patchbay answer (6004): a new patchbay window with the set-up and the MIDI
    // endpoint lists; a value that is no set-up makes none.
    void setupPatchbayEditor(ostrel_base::Object* value);
    ZCPatchbayCtlr* patchbayCtlr() const { return patchbayCtlr_.get(); }
    // Horizontally centred on the primary screen, the top edge 200 points below the screen's.
    void centerWindow(QWidget* window);
    static QPoint centeredOrigin(QSize window, const QRect& screen);
    // The remote status window, made on first use (ZCAppCtlrRemote.cpp).
    ZCRemoteCtlr* remoteCtlr();
    // The controller set-up dialog, made on first use; the menu row opens it.
    ZCRemoteSetupCtlr* remoteSetupCtlr();
    void editControllerSetup() override;
    bool controllerSetupVisible() const override;
    void hideControllerSetup() override;
    // The show-HUD action, also taken by the show-mixer action: toggles the status window while
    // "EnableAudioPlugs" is on; true when it did (the mixer then does not show).
    bool showHudAction();
    ZCGroupCtlr* groupCtlrForGroup(int32_t stackNum) override;

    // ---- the pump and the routing ----
    // One tick: delivery, user messages, blink and animation, the pool and the outbound push.
    void handleDomainEvents();
    int32_t lastBlinkValue() const { return blinkValue_; }
    void handleEvent(ostrel_base::Event* event) override;
    void handleMessage(ostrel_base::Event* event);
    void handleMidiEnvironmentChanged();
    // The tick's animation of the session windows, with the blink value (the controllers' own
    // animate() stays reachable).
    using ZCMainCtlr::animate;
    void animate(int32_t blink);
    ostrel_base::Object* midiInputEndpointList() const { return midiInputs_; }
    ostrel_base::Object* midiOutputEndpointList() const { return midiOutputs_; }
    int32_t dispatcherVersion() const { return dispatcherVersion_; }
    // The patchbay, prototype-tree and port-menu answers (6004, 6010, 6011, 6014 to 6016, 6031,
    // 6035, 6036, 6047, 6048, 8006) as last received, for the windows that use them.
    ostrel_base::Object* keptAnswer(uint32_t property) const;
    // The port definitions by type and direction and the port menus built from them.
    ZCPortMenus& portMenus() { return *portMenus_; }
    void* patchbayPortMenuForType(int32_t type, int32_t mode) override;
    void* masterOutputMenuForType(int32_t type) override;
    void rebuildPatchbayPortMenusForType(int32_t type, int32_t mode) override;
    // The current project's transport bar takes the record state of its mixer and stacks.
    void updateTransportRecEnableStatus() override;
    void updatePatchayPortName(const QString& name, const ostrel_views::ZMPortRef* portRef) override;

    // ---- shut-down ----
    // The platform's quit request: granted only once the engine has answered; otherwise the
    // close check and startShutdown. Answers whether the application may end now.
    bool applicationShouldTerminate();
    // The end of start-up: the factory library unpacked when missing, empty or older than this
    // program's. The companion plug-ins of other platforms have no Linux form: nothing to check.
    void checkInstallation();
    // A download of a new version was started: the ordinary quit (unsaved work asked about).
    void downloadingNewVersion() override;
    // A stop signal: quit without the close dialog (nobody may be there to answer it), closing
    // any modal dialog first. Unsaved changes go to a recovery file before the engine is told
    // to shut down. A repeated signal is left to main.cpp's watchdog, which ends the process.
    void stopForSignal(int signalNumber);
    bool stoppingForSignal() const { return stoppingForSignal_; }
    void startShutdown();
    void shutdownApp();
    // The final clean-up: the pump stops, the audio output and the dispatcher's thread end;
    // the domains go with the ZCAppLaunch once the controllers are gone.
    void shutdownAll();
    bool shutdownAllDone() const { return shutdownDone_; }

protected:
    bool handleDomainEvent(ostrel_base::Event* event) override;

private:
    struct Launch; // what steps 1 to 9 found, before the controller exists
    ZCAppCtlr(ostrel_model::Bootstrap* boot, Launch& launch, ZCAppHooks hooks);

    bool startDomains();
    void readInterfacePrefs();
    void sendFirstRequests();
    void startPump();
    void finishStartup();
    void setSplashText(const char* text);

    static void routeEvent(ostrel_base::Domain* domain, ostrel_base::Event* event, uint64_t*, uint64_t*,
                           void* context);
    void routeMessage(ostrel_base::Event* event);
    void routeCommand(ostrel_base::Event* event);
    void afterMessageDelivery(ostrel_base::Event* event);
    // A message as its publication reaches the subscribers: its publisher and its key.
    using PublishedKey = std::pair<ostrel_base::EntityId, uint64_t>;
    static PublishedKey publishedKeyOf(ostrel_base::Event* event);
    void handlePropertyChange(ostrel_base::Event* event);
    void handleSaveSessionExtraEvents(ostrel_base::Event* command);
    void handleUiThreadSetup(ostrel_base::Event* command);
    void keepList(ostrel_base::Object*& slot, ostrel_base::Object* value);
    void keepAnswer(uint32_t property, ostrel_base::Object* value);
    // Plug-in pieces come many to a tick: the open windows' outlines read the trees once after.
    void refreshProtoTreesSoon();
    bool closeAnyUneditedSession() { return !hooks_.closeAnyUneditedSession || hooks_.closeAnyUneditedSession(); }
    // 1 when the current project may go; 0 cancelled; 2 a save rides on it.
    int32_t checkCloseCurrSession(ostrel_base::ArrayList* extraEvents = nullptr)
    {
        return hooks_.checkCloseCurrSession ? hooks_.checkCloseCurrSession(extraEvents) : 1;
    }
    void shutdownFallback();

    ostrel_model::Bootstrap* boot_ = nullptr;
    std::unique_ptr<ZCSplashWindow> splash_;
    ZCAppHooks hooks_;
    ZCProjectCommands* projects_ = nullptr; // a lazy controller of the base
    QTimer pump_;
    QTimer shutdownTimer_;
    QTimer recoverySaveTimer_;
    QString version_;
    QString lastSessionSavePath_;
    QString launchFile_;
    uint32_t appState_ = kStateMade;
    uint32_t logLevel_ = 3;
    bool appRunning_ = false;
    bool shuttingDown_ = false;
    bool shutdownDone_ = false;
    bool stoppingForSignal_ = false;
    bool fileOpenInProgress_ = false;
    bool skipAuIoChecking_ = false;
    bool protoTreesRefreshPending_ = false;
    int32_t blinkCounter_ = 0;
    int32_t lastBlink_ = 0;
    int32_t blinkValue_ = -1;
    int32_t dispatcherVersion_ = 0;
    ostrel_base::Object* midiInputs_ = nullptr;  // retained
    ostrel_base::Object* midiOutputs_ = nullptr; // retained
    std::map<uint32_t, ostrel_base::Object*> keptAnswers_; // retained
    std::unique_ptr<ZCPortMenus> portMenus_;
    std::unique_ptr<QWidget> aboutWindow_;
    std::unique_ptr<ZCPatchbayCtlr> patchbayCtlr_;
    bool patchbayWanted_ = false;
    // The messages whose publication is under way (their copies are delivered inside it).
    std::vector<PublishedKey> publishing_;
};

} // namespace ostrel_oc_ctl
