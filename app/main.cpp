// The application's entry: the QApplication, then the application controller's start-up (the
// splash, the interface domain, the dispatcher and the engine with the real MIDI client: JACK,
// else the ALSA sequencer, else none), then the event loop until the user quits or a stop
// signal arrives. SIGINT and SIGTERM stay blocked in every thread and are read on the main
// thread from a signalfd, so nothing runs in a signal handler and a modal dialog does not keep
// them waiting. The first one also arms a watchdog thread: the quit it starts (the recovery
// save, the engine's answer, the clean-up) must end within 5 s whatever the engine does, and a
// second signal meanwhile ends the process at once.

#include "base/Log.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "plat/CrashHandler.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"

#include <QApplication>
#include <QStringList>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Blocks SIGINT and SIGTERM in this thread and every thread it starts afterwards; the returned
// descriptor becomes readable when one arrives (-1 when signalfd failed).
int blockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

int readStopSignal(int fd)
{
    signalfd_siginfo info{};
    if (read(fd, &info, sizeof info) != ssize_t(sizeof info))
        return 0;
    return int(info.ssi_signo);
}

// The signal quit's deadline. The process ends at 4.5 s, so that it has ended by 5 s even on a
// loaded machine; the controller's own waits end well before (ZCAppCtlr::kSignalSaveWaitMs and
// kSignalShutdownWaitMs).
constexpr std::chrono::milliseconds kStopDeadline{4500};

// Waits on its own thread, where neither a busy main thread nor a hung engine can hold it up,
// for the deadline or for another stop signal, and ends the process then with _exit: a clean
// exit would run destructors that may wait on the very threads that hang. Status 1 says the
// clean path was cut short; a second signal gives the status a shell gives a process that
// signal ended (128 + its number). Armed once; the signals stay blocked, so sigtimedwait takes
// them from the pending set (the main thread's notifier is off by then).
void armStopWatchdog()
{
    std::thread([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopDeadline;
        for (;;) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                break;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
            siginfo_t info{};
            const int sig = sigtimedwait(&set, &info, &wait);
            if (sig > 0) {
                ostrel_base::unboundLog(ostrel_base::kLogInfo, "Cadmora: %s again while stopping: ending now\n",
                                        sig == SIGINT ? "SIGINT" : "SIGTERM");
                std::fflush(stdout);
                _exit(128 + sig);
            }
            if (errno != EINTR && errno != EAGAIN)
                break;
        }
        ostrel_base::unboundLog(ostrel_base::kLogError,
                                "Cadmora: the quit did not end within 5 s of the stop signal: ending now\n");
        std::fflush(stdout);
        _exit(1);
    }).detach();
}

// Without a display to show on, the interface runs offscreen, as it does in the tests.
void chooseOffscreenWithoutDisplay()
{
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        ostrel_base::unboundLog(ostrel_base::kLogInfo,
                                "Cadmora: no display (DISPLAY and WAYLAND_DISPLAY are unset); the interface runs "
                                "offscreen\n");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

// Qt's own warnings go through the log like every other line.
void qtToLog(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const uint32_t level = type == QtFatalMsg      ? ostrel_base::kLogPanic
                           : type == QtCriticalMsg ? ostrel_base::kLogError
                           : type == QtWarningMsg  ? ostrel_base::kLogPlain
                                                   : ostrel_base::kLogPlain;
    ostrel_base::unboundLog(level, "Qt: %s\n", text.toUtf8().constData());
}

// The name of the output device the engine opened, with its id.
std::string deviceInUse(ostrel_model::Bootstrap& bootstrap)
{
    auto* engine = ostrel_model::AppEngine::cast(bootstrap.getEngine());
    ostrel_plat::AudioIOUnit* unit = engine ? engine->getUnit() : nullptr;
    if (!unit)
        return "no audio device";
    std::string name = "device " + std::to_string(unit->deviceId());
    try {
        if (auto device = ostrel_plat::AudioDeviceLister::openInstalled(unit->deviceId()))
            name = "\"" + device->getName() + "\" (" + name + ")";
    } catch (const ostrel_plat::AudioHardwareError&) {
        // The name is only for the message: the id says enough.
    }
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    // Standard output to a file or a pipe would otherwise wait in a 4 KB buffer, and a hang-up,
    // a kill or a crash would lose the newest lines: every line goes out as it ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int signals = blockStopSignals();
    // A crash leaves its report where the next start looks for reports to send.
    {
        const std::string library = ostrel_plat::Paths::applicationSupportFolder();
        const std::string reports = library.empty() ? std::string() : library + "/Logs/DiagnosticReports";
        if (!reports.empty() && ostrel_plat::Paths::ensureFolder(reports, 0700))
            ostrel_plat::CrashHandler::install(reports);
    }
    chooseOffscreenWithoutDisplay();
    qInstallMessageHandler(qtToLog);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The machine's audio devices (JACK, the ALSA PCMs, the null device), named with the same
    // client name as the MIDI client, since both share the one JACK client.
    static ostrel_plat::SystemAudioDevices devices({ostrel_model::Dispatcher::kMidiClientName, {"null"}});
    ostrel_plat::AudioDeviceLister::install(&devices);
    ostrel_model::BootstrapHooks hooks;
    ostrel_model::AppEngine::fillBootstrapHooks(hooks);
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app =
        ostrel_oc_ctl::ZCAppCtlr::awakeFromNib(std::move(hooks), ostrel_model::BootstrapOptions{});
    if (!app) {
        ostrel_base::unboundLog(ostrel_base::kLogError, "Cadmora: start-up failed\n");
        return 1;
    }
    ostrel_oc_ctl::ZCAppCtlr* controller = app->controller();
    // A project named on the command line opens in place of the start-up action.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        controller->setLaunchFile(arguments.at(1));
    QSocketNotifier stopNotifier(signals, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        const int sig = readStopSignal(signals);
        if (!sig)
            return;
        // From here on the watchdog takes the signals: a main thread held up by the quit
        // could not.
        stopNotifier.setEnabled(false);
        armStopWatchdog();
        controller->stopForSignal(sig);
    });
    ostrel_base::unboundLog(ostrel_base::kLogInfo, "Cadmora: audio on %s; stop with Ctrl-C or SIGTERM.\n",
                            deviceInUse(*app->bootstrap()).c_str());
    QApplication::exec();
    stopNotifier.setEnabled(false);
    app.reset();
    ostrel_base::unboundLog(ostrel_base::kLogInfo, "Cadmora: stopped\n");
    close(signals);
    return 0;
}
