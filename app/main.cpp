// The application's entry: brings up the dispatcher and the engine through the shared start-up, with the real
// MIDI client (JACK, else the ALSA sequencer, else none), and runs headless until the interface
// exists. The main thread serves the AU helper's side every 0.1 s and ends cleanly on SIGINT or
// SIGTERM, which it takes synchronously (sigtimedwait) so nothing runs in a signal handler.

#include "base/Log.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "plat/audio/SystemAudioDevices.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace {

// Blocks SIGINT and SIGTERM in this thread and every thread it starts afterwards, so that they
// wait for sigtimedwait on the main thread.
sigset_t blockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

// Serves the main thread every 0.1 s until a stop signal arrives; returns the signal.
int serveUntilStopped(ostrel_model::Bootstrap& bootstrap, const sigset_t& stopSignals)
{
    const timespec tick{0, 100 * 1000 * 1000};
    for (;;) {
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM)
            return sig;
        bootstrap.pumpMain();
    }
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

constexpr const char* kNewProjectName = "Untitled";

} // namespace

int main()
{
    // Standard output to a file or a pipe would otherwise wait in a 4 KB buffer, and a hang-up,
    // a kill or a crash would lose the newest lines: every line goes out as it ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const sigset_t stopSignals = blockStopSignals();
    // The machine's audio devices (JACK, the ALSA PCMs, the null device), named with the same
    // client name as the MIDI client, since both share the one JACK client.
    static ostrel_plat::SystemAudioDevices devices({ostrel_model::Dispatcher::kMidiClientName, {"null"}});
    ostrel_plat::AudioDeviceLister::install(&devices);
    ostrel_model::BootstrapHooks hooks;
    ostrel_model::AppEngine::fillBootstrapHooks(hooks);
    ostrel_model::Bootstrap bootstrap(std::move(hooks));
    if (!bootstrap.start()) {
        ostrel_base::unboundLog(ostrel_base::kLogError, "Cadmora: start-up failed\n");
        bootstrap.shutdown();
        return 1;
    }
    ostrel_base::unboundLog(ostrel_base::kLogInfo,
                            "Cadmora: audio on %s; running headless (the interface is not built yet); stop with "
                            "Ctrl-C or SIGTERM.\n",
                            deviceInUse(bootstrap).c_str());
    bootstrap.openNewProject(kNewProjectName);
    const int sig = serveUntilStopped(bootstrap, stopSignals);
    ostrel_base::unboundLog(ostrel_base::kLogInfo, "Cadmora: %s received, shutting down\n",
                            sig == SIGINT ? "SIGINT" : "SIGTERM");
    bootstrap.shutdown();
    ostrel_base::unboundLog(ostrel_base::kLogInfo, "Cadmora: stopped\n");
    return 0;
}
