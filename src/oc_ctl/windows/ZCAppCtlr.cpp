// The application's start-up: steps 1 to 29 in their fixed order, then the work after launch.

#include "oc_ctl/windows/ZCAppCtlr.h"

#include "model/files/FileUtils.h"
#include "oc_ctl/windows/ZCFactoryLibrary.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/auedit/AuEditorHostQt.h"
#include "model/framework/PatchbaySpec.h"
#include "oc_ctl/windows/ZCPatchbayCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "oc_ctl/windows/ZCPrefsCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"

#include "base/Domain.h"
#include "base/Integer.h"
#include "views/ZVMenu.h"
#include "base/Log.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/CadmoDomain.h"
#include "model/device/StatusUpdate.h"
#include "model/files/SupportFolders.h"
#include "model/files/UserPrefs.h"
#include "oc_ctl/windows/ZCSplashWindow.h"
#include "plat/OsVersion.h"
#include "views/ZVViewManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace ostrel_oc_ctl {

using ostrel_base::Domain;

namespace {

ZCAppCtlr* gAppCtlr = nullptr;
std::function<Qt::KeyboardModifiers()> gModifierSource;

// A start-up line before the controller exists: through the log of no domain.
void startLine(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void startLine(uint32_t level, const char* format, ...)
{
    if (ostrel_base::unboundLogLevel() > level)
        return;
    va_list args;
    va_start(args, format);
    ostrel_base::domainLog(0, level, format, args);
    va_end(args);
}

// Step 3: standard output and error go to the log file; the previous run's file is kept in the
// temporary folder. Failures leave logging on the console.
void redirectToLogFile()
{
    char path[4096];
    if (!ostrel_model::CadmoFileUtils::getLogFilePath(path, sizeof path)) {
        startLine(ostrel_base::kLogError, "ERR: can't setup log file!\n");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Kept in this user's own temporary folder, where a crash report's archive takes the logs
    // from (a predictable name in the shared /tmp could be another user's link).
    if (std::filesystem::exists(path, ec)) ostrel_model::FileUtils::copyToTempFolder(path);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!std::freopen(path, "w", stdout)) {
        startLine(ostrel_base::kLogError, "ERR: can't setup log file!\n");
        return;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (dup2(fileno(stdout), fileno(stderr)) < 0)
        startLine(ostrel_base::kLogError, "ERR: can't redirect stderr to std out!\n");
}

} // namespace

// What steps 1 to 9 found, before the interface domain and this controller exist.
struct ZCAppCtlr::Launch {
    uint32_t logLevel = 3;
    QString version;
    std::unique_ptr<ZCSplashWindow> splash;
};

ZCAppCtlr* ZCAppCtlr::instance() { return gAppCtlr; }

Qt::KeyboardModifiers ZCAppCtlr::heldModifiers()
{
    return gModifierSource ? gModifierSource() : QGuiApplication::queryKeyboardModifiers();
}

void ZCAppCtlr::setModifierSource(std::function<Qt::KeyboardModifiers()> source)
{
    gModifierSource = std::move(source);
}

uint32_t ZCAppCtlr::internalLogLevel(int32_t userLevel, bool shiftHeld)
{
    if (shiftHeld || (userLevel != 1 && userLevel != 0))
        return ostrel_base::kLogPlain;
    return userLevel == 1 ? ostrel_base::kLogInfo : ostrel_base::kLogPanic;
}

ZCAppLaunch::ZCAppLaunch() = default;

ZCAppLaunch::~ZCAppLaunch()
{
    // The plug-ins close with the domains below: their editor windows first.
    if (editorHost)
        editorHost->closeAllEditWindows();
    if (!boot)
        return;
    Domain::setCurrentDomain(boot->getInterface());
    ctlr.reset();
    boot->shutdown();
}

std::unique_ptr<ZCAppLaunch> ZCAppCtlr::awakeFromNib(ostrel_model::BootstrapHooks hooks,
                                                   ostrel_model::BootstrapOptions options, ZCAppHooks appHooks)
{
    Launch launch;
    // 2: logging. Shift held starts a debugging run and keeps it for the next start too.
    const bool shift = heldModifiers() & Qt::ShiftModifier;
    int32_t userLevel = getIntegerPref(QStringLiteral("LogLevel"), 1);
    if (shift) {
        setIntegerPref(2, QStringLiteral("LogLevel"));
        userLevel = 2;
    }
    launch.logLevel = internalLogLevel(userLevel, shift);
    const bool logFile = userLevel != 0 && getIntegerPref(QStringLiteral("EnableLogFile"), 1) != 0;
    ostrel_base::setUnboundLogLevel(launch.logLevel);
    startLine(ostrel_base::kLogPlain, "user log level: %d enable log file: %d  internal log level: %d\n", userLevel,
              int(logFile), int(launch.logLevel));
    // 3 to 5: the log file, the banner, the version.
    if (logFile)
        redirectToLogFile();
    startLine(ostrel_base::kLogPlain, "**************** Cadmora ****************\n");
    startLine(ostrel_base::kLogPlain, "Curr Time: %s\n",
              QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8().constData());
    launch.version = QStringLiteral(OSTREL_PROJECT_VERSION).left(32) + QStringLiteral(" SE, 64bit");
    startLine(ostrel_base::kLogPlain, "Version: %s, %d\n", launch.version.toUtf8().constData(), int(kCadmoVersion));
    // 7: the kernel's version stands for the operating system's; every Linux is accepted.
    const ostrel_plat::OsVersion os = ostrel_plat::OsVersion::read();
    startLine(ostrel_base::kLogPlain, ".. mac version: %d.%d.%d\n", int(os.major), int(os.minor), int(os.bugFix));
    // 8: the splash shows before anything slow runs.
    launch.splash = std::make_unique<ZCSplashWindow>(launch.version);
    launch.splash->showCentred();
    startLine(ostrel_base::kLogPlain, "ZCAppCtlr splash shown\n");
    // 10: the interface domain, then this controller on it.
    launch.splash->setStatus(QStringLiteral("Bootstrapping..."));
    ZCSplashWindow* splash = launch.splash.get();
    hooks.status = [splash](const char* text) { splash->setStatus(QString::fromUtf8(text)); };
    // 18: the plug-in scan tells its progress on the splash; Ctrl held skips the plug-ins'
    // channel-layout checking for this run.
    hooks.readAuInfoCache = [splash, before = appHooks.beforeAuScan](ostrel_model::Dispatcher& dispatcher) {
        const bool skip = heldModifiers() & Qt::ControlModifier;
        if (skip)
            dispatcher.log("ZCMainCtlr skipAuIoChecking!\n");
        if (before)
            before(dispatcher);
        ostrel_model::StatusUpdate* status = ostrel_model::StatusUpdate::create(
            dispatcher.MM(), [splash](const char* text) { splash->setStatus(QString::fromUtf8(text)); });
        dispatcher.readAuInfoCache(status, skip);
    };
    options.logLevel = int32_t(launch.logLevel);
    auto run = std::make_unique<ZCAppLaunch>();
    // A plug-in module's editor window is made by the helper on this thread through the host.
    run->editorHost = std::make_unique<AuEditorHostQt>();
    run->editorHost->install();
    run->boot = std::make_unique<ostrel_model::Bootstrap>(std::move(hooks), options);
    if (!run->boot->createInterfaceDomain()) {
        startLine(ostrel_base::kLogError, "ZCAppCtlr: the interface domain could not be made\n");
        return nullptr;
    }
    run->boot->getInterface()->setLogLevel(launch.logLevel);
    run->ctlr.reset(new ZCAppCtlr(run->boot.get(), launch, std::move(appHooks)));
    ZCAppCtlr* app = run->ctlr.get();
    app->readInterfacePrefs();
    if (!app->startDomains())
        return nullptr;
    app->finishStartup();
    return run;
}

ZCAppCtlr::ZCAppCtlr(ostrel_model::Bootstrap* boot, Launch& launch, ZCAppHooks hooks)
    : ZCMainCtlr(boot->getInterface()), boot_(boot), splash_(std::move(launch.splash)),
      hooks_(std::move(hooks)), version_(launch.version), logLevel_(launch.logLevel)
{
    // 1, 9: the state of a starting application.
    appState_ = kStateStarting;
    gAppCtlr = this;
    portMenus_ = std::make_unique<ZCPortMenus>();
    portMenus_->setRebuildListener([this](int32_t key) {
        publishFromDomainEntity(kPortMenuChanged, ostrel_base::Integer::create(memoryManagerPtr(), key));
    });
    // 12: every event delivered in the interface domain passes through this controller.
    interfaceDomain()->setLocalRouter(&ZCAppCtlr::routeEvent, this);
    pump_.setInterval(kTickMs);
    QObject::connect(&pump_, &QTimer::timeout, [this] { handleDomainEvents(); });
    shutdownTimer_.setSingleShot(true);
    shutdownTimer_.setInterval(kShutdownFallbackMs);
    QObject::connect(&shutdownTimer_, &QTimer::timeout, [this] { shutdownFallback(); });
    recoverySaveTimer_.setSingleShot(true);
    recoverySaveTimer_.setInterval(kSignalSaveWaitMs);
    QObject::connect(&recoverySaveTimer_, &QTimer::timeout, [this] {
        warn("ZCAppCtlr: the recovery save did not report back within %d ms; shutting down\n", kSignalSaveWaitMs);
        startShutdown();
    });
    // The project commands fill every project hook the caller left empty.
    projects_ = lazyCtlr<ZCProjectCommands>([this] { return new ZCProjectCommands(*this); });
    projects_->installInto(hooks_);
    // The network features run after launch unless the caller put its own in their place.
    if (!hooks_.checkInstallation) hooks_.checkInstallation = [this] { checkInstallation(); };
    if (!hooks_.checkAndReportCrashes) hooks_.checkAndReportCrashes = [this] { return checkAndReportCrashes(); };
    if (!hooks_.checkUpdateNewsFeed) hooks_.checkUpdateNewsFeed = [this] { return checkUpdateNewsFeed(); };
    if (!hooks_.prodVersionCheck) hooks_.prodVersionCheck = [this](int32_t notify) { prodVersionCheck(notify != 0); };
}

void ZCAppCtlr::checkInstallation()
{
    info("ZCAppCtlr checkInstallation\n");
    Domain::setCurrentDomain(interfaceDomain());
    ostrel_base::String* library =
        ostrel_model::CadmoFileUtils::getMusicFolderPath(memoryManagerPtr(), ostrel_model::CadmoFileUtils::kLibraryFolder);
    if (!library) return;
    const QString folder = QString::fromUtf8(library->getChars());
    const int type = getIntegerPref(QStringLiteral("FactoryLibraryInstalledType"), 0);
    const int build = getIntegerPref(QStringLiteral("FactoryLibraryInstalledBuildNumber"), 0);
    if (!ZCFactoryLibrary::needsInstall(folder, type, build)) return;
    const QString archive = ZCFactoryLibrary::findArchive();
    if (archive.isEmpty()) {
        info("ZCAppCtlr checkInstallation: no \"%s\" in the installed data folder, the library stays as it is\n",
             ZCFactoryLibrary::kArchiveName);
        return;
    }
    setSplashText("Installing Factory Library...");
    QString why;
    if (!ZCFactoryLibrary::install(archive, folder, &why)) {
        // Tried again at the next start; the library the user has stays.
        error("ZCAppCtlr installFactoryLibrary failed: %s\n", why.toUtf8().constData());
        return;
    }
    setIntegerPref(ZCFactoryLibrary::kBuild, QStringLiteral("FactoryLibraryInstalledBuildNumber"));
    setIntegerPref(1, QStringLiteral("FactoryLibraryInstalledType"));
}

void ZCAppCtlr::downloadingNewVersion()
{
    // The user agreed to leave for the download: the ordinary quit, so unsaved work is asked
    // about first and a cancelled question keeps the program running.
    info("ZCAppCtlr downloadingNewVersion: quitting\n");
    if (applicationShouldTerminate()) QCoreApplication::quit();
}

ZCAppCtlr::~ZCAppCtlr()
{
    shutdownAll();
    if (interfaceDomain())
        interfaceDomain()->setLocalRouter(nullptr, nullptr);
    if (gAppCtlr == this)
        gAppCtlr = nullptr;
}

ZCPrefsCtlr* ZCAppCtlr::prefsCtlr()
{
    return lazyCtlr<ZCPrefsCtlr>([this] {
        auto* prefs = new ZCPrefsCtlr(this);
        prefs->setAudioInDeviceMap(boot_->getInterfaceAudioInputs());
        prefs->setAudioOutDeviceMap(boot_->getInterfaceAudioOutputs());
        prefs->setCurrAudioInputDeviceId(boot_->getInterfaceCurrentInputDevice());
        prefs->setCurrAudioOutputDeviceId(boot_->getInterfaceCurrentOutputDevice());
        prefs->setUserPrefs(editedUserPrefs());
        prefs->setupMenus();
        return prefs;
    });
}

void ZCAppCtlr::prefsMenu()
{
    ZCPrefsCtlr* prefs = prefsCtlr();
    prefs->updateSelfFromUserPrefs();
    prefs->setRestartWarningFlag(0);
    prefs->run();
}

QPoint ZCAppCtlr::centeredOrigin(QSize window, const QRect& screen)
{
    return QPoint(screen.x() + (screen.width() - window.width()) / 2, screen.y() + 200);
}

void ZCAppCtlr::centerWindow(QWidget* window)
{
    if (!window) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the origin is taken as zero.
    const QRect area = screen ? screen->geometry() : QRect();
    window->move(centeredOrigin(window->frameGeometry().size(), area));
}

void ZCAppCtlr::patchbaySetupMenu()
{
    if (!patchbayCtlr_) {
        patchbayWanted_ = true;
        getPropertyForEntity(ZCPatchbayCtlr::kPropMasterPatchbay, dispatcherEid());
        return;
    }
    patchbayCtlr_->run();
}

void ZCAppCtlr::setupPatchbayEditor(ostrel_base::Object* value)
{
    auto* spec = dynamic_cast<ostrel_model::PatchbaySpec*>(value);
    if (!spec) {
        warn("ZCAppCtlr setupPatchbayEditor, the answer is no patchbay set-up\n");
        return;
    }
    // A window open now keeps running on its own set-up; the next opening shows the new one.
    if (patchbayCtlr_ && ZCModalRunner::openDialogs() > 0 && patchbayCtlr_->panel() && patchbayCtlr_->panel()->isVisible())
        return;
    auto patchbay = std::make_unique<ZCPatchbayCtlr>(engineEid().entityId(), this);
    patchbay->setPatchbaySpec(spec);
    patchbay->setMidiInputList(midiInputs_);
    patchbay->setMidiOutputList(midiOutputs_);
    patchbay->setAudioDeviceMaps(boot_->getInterfaceAudioInputs(), boot_->getInterfaceAudioOutputs());
    patchbayCtlr_ = std::move(patchbay);
    if (patchbayWanted_) {
        patchbayWanted_ = false;
        patchbayCtlr_->run();
    }
}

void ZCAppCtlr::aboutMenu()
{
    if (!aboutWindow_) {
        aboutWindow_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
        aboutWindow_->setObjectName(QStringLiteral("aboutWindow"));
        aboutWindow_->setWindowTitle(QStringLiteral("About Cadmora"));
        auto* layout = new QVBoxLayout(aboutWindow_.get());
        auto* name = new QLabel(QStringLiteral("Cadmora"), aboutWindow_.get());
        name->setObjectName(QStringLiteral("aboutName"));
        QFont big = name->font();
        big.setPointSize(big.pointSize() * 2);
        big.setBold(true);
        name->setFont(big);
        name->setAlignment(Qt::AlignCenter);
        auto* version = new QLabel(QStringLiteral("Version ") + version_, aboutWindow_.get());
        version->setObjectName(QStringLiteral("aboutVersion"));
        version->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
        layout->addWidget(version);
        aboutWindow_->setFixedSize(320, 140);
    }
    centerWindow(aboutWindow_.get());
    aboutWindow_->show();
    aboutWindow_->raise();
    aboutWindow_->activateWindow();
}

void ZCAppCtlr::setSplashText(const char* text)
{
    if (splash_)
        splash_->setStatus(QString::fromUtf8(text));
}

void ZCAppCtlr::readInterfacePrefs()
{
    // 11: the interface's own preferences, read and checked.
    setSplashText("Reading Preferences...");
    auto* domain = dynamic_cast<ostrel_model::CadmoDomain*>(interfaceDomain());
    Domain::setCurrentDomain(interfaceDomain());
    ostrel_model::UserPrefs* prefs = ostrel_model::UserPrefs::create(memoryManagerPtr());
    prefs->readPrefs();
    if (domain)
        domain->setUserPrefs(prefs);
    if (prefs->getEnableVideo())
        info("*V* MC ZCMainCtlr init video enabled\n");
    // 12: the class records come with the bootstrap's own registration of this domain's.
    debug("ZCMainCtlr load object metas\n");
    appRunning_ = false;
}

bool ZCAppCtlr::startDomains()
{
    // 14: this system never runs as a panel of another host; 15 to 22: the dispatcher and the
    // engine, the dispatcher's thread and the audio output.
    info("MainCtlr: no rewire host, try for mixer\n");
    if (!boot_->start()) {
        error("ZCAppCtlr: the start-up of the dispatcher and the engine failed\n");
        return false;
    }
    Domain::setCurrentDomain(interfaceDomain());
    return true;
}

void ZCAppCtlr::sendFirstRequests()
{
    // 24: the answers come back through the pump.
    for (uint32_t property : {6010u, 6011u})
        getPropertyForEntity(property, engineEid());
    for (uint32_t property : {6012u, 6013u, 6004u, 6014u, 6031u, 8006u})
        getPropertyForEntity(property, dispatcherEid());
    for (uint32_t type : {1401u, 1402u})
        sendEvent(type, nullptr, nullptr, dispatcherEid());
}

void ZCAppCtlr::startPump()
{
    // 25: the pump runs from here on.
    setSplashText("Initializing UI...");
    pump_.start();
    appRunning_ = true;
}

void ZCAppCtlr::finishStartup()
{
    // 23: the preferences window is made when it is first asked for; the kit's port icons now.
    ostrel_views::ZVViewManager::instance().makePortIcons();
    sendFirstRequests();
    startPump();
    // 27: the projects folder is where a first save starts.
    Domain::setCurrentDomain(interfaceDomain());
    if (ostrel_base::String* folder = ostrel_model::CadmoFileUtils::getProjectsFolder(memoryManagerPtr()))
        lastSessionSavePath_ = QString::fromUtf8(folder->getChars());
    // 28: the dispatcher is told which version it serves.
    info("ZCMainCtlr sendVersion: %d vNum: %x\n", int(kCadmoVersion), unsigned(kCadmoVersion));
    sendEvent(kVersionEvent, nullptr, ostrel_base::Integer::create(memoryManagerPtr(), kCadmoVersion),
              dispatcherEid());
    info("ZCMainCtlr BOOTSTRAP DONE\n");
    // 29: the installation check, then the splash goes.
    setSplashText("Checking Installation...");
    if (hooks_.checkInstallation)
        hooks_.checkInstallation();
    else
        debug("ZCAppCtlr checkInstallation: nothing to check yet\n");
    setSplashText("...");
    if (splash_)
        splash_->hide();
    // The launch is finished once the event loop turns.
    QTimer::singleShot(0, &pump_, [this] {
        if (!shuttingDown_)
            postLaunchSetup();
    });
}

void ZCAppCtlr::postLaunchSetup()
{
    info("ZCAppCtlr postLaunchSetup\n");
    const bool crashes = hooks_.checkAndReportCrashes && hooks_.checkAndReportCrashes();
    if (!crashes) {
        const bool newsRan = hooks_.checkUpdateNewsFeed && hooks_.checkUpdateNewsFeed();
        if (!newsRan && hooks_.prodVersionCheck)
            hooks_.prodVersionCheck(0);
    }
    if (interfaceDomain() && interfaceDomain()->getLogLevel() < ostrel_base::kLogInfo) {
        const int32_t answer = showConfirmMessage(
            QStringLiteral("You have started Cadmora in Debug Mode. Click 'OK' to continue with Debug Mode ON, or "
                           "'Debug Off' to turn it off."),
            QStringLiteral("Debug Mode"), QStringLiteral("OK"), QStringLiteral("Debug Off"));
        // A stop signal closes the question too: that is no answer.
        if (answer == 1 && !shuttingDown_)
            setIntegerPref(1, QStringLiteral("LogLevel"));
    }
    if (shuttingDown_)
        return;
    runStartupAction(crashes);
}

void ZCAppCtlr::runStartupAction(bool crashReportsFound)
{
    const Qt::KeyboardModifiers held = heldModifiers();
    const int32_t action = crashReportsFound ? 0 : getIntegerPref(QStringLiteral("StartupAction"), 3);
    if (auto saved = getStringPref(QStringLiteral("LastProjectSavePath")))
        lastSessionSavePath_ = *saved;
    const QString lastFile = getStringPref(QStringLiteral("LastFilePath")).value_or(QString());
    info("lastFilePath: %s\n", lastFile.toUtf8().constData());
    const QFileInfo file(lastFile);
    const bool lastFileUsable = !lastFile.isEmpty() && file.exists() && !file.isDir();
    if (appState_ == kStateOpening)
        return;
    appState_ = kStateIdle;
    if (splash_)
        splash_->hide();
    // Changes a stop signal saved come first: the user decides on them before anything opens.
    if (projects_ && projects_->offerRecoveryFile())
        return;
    // A Linux desktop has no menu without a window: where no project opens, the welcome
    // window shows, so there is always a way to open one and to quit.
    if (!launchFile_.isEmpty() && hooks_.openSession) {
        const QString named = launchFile_;
        launchFile_.clear();
        hooks_.openSession(named);
        return;
    }
    if ((held & Qt::AltModifier) || action == 0) {
        if (hooks_.showWelcomeCtlr)
            hooks_.showWelcomeCtlr();
        return;
    }
    if (action == 1) {
        if (hooks_.createNewSession)
            hooks_.createNewSession();
        else
            info("ZCAppCtlr createNewSession: projects are not built yet\n");
        return;
    }
    if (action == 2 && lastFileUsable) {
        if (hooks_.openSession)
            hooks_.openSession(lastFile);
        else
            info("ZCAppCtlr openSession: %s: projects are not built yet\n", lastFile.toUtf8().constData());
        return;
    }
    if (hooks_.showWelcomeCtlr)
        hooks_.showWelcomeCtlr();
    else
        info("ZCAppCtlr showWelcomeCtlr: the welcome window is not built yet\n");
}

} // namespace ostrel_oc_ctl

namespace ostrel_oc_ctl {

void* ZCAppCtlr::patchbayPortMenuForType(int32_t type, int32_t mode)
{
    ostrel_views::ZVMenu* menu = portMenus_->makePortMenuForType(type, mode).release();
    debug("MainCtlr.masterPortMenuForType: %d mode: %d is: %p\n", type, mode, static_cast<void*>(menu));
    return menu;
}

void* ZCAppCtlr::masterOutputMenuForType(int32_t type) { return portMenus_->makeMasterOutputMenuForType(type).release(); }

void ZCAppCtlr::rebuildPatchbayPortMenusForType(int32_t type, int32_t mode)
{
    portMenus_->rebuildPatchbayPortMenusForType(type, mode);
}

void ZCAppCtlr::updatePatchayPortName(const QString& name, const ostrel_views::ZMPortRef* portRef)
{
    portMenus_->updatePatchayPortName(name, portRef);
}

} // namespace ostrel_oc_ctl
