// app_startup: the application started as a user starts it (offscreen, the null device, a home
// folder of its own with an empty plug-in folder), timed from fork to its splash window and to
// "BOOTSTRAP DONE", and with a new project at start-up to its window; against the same process start of a bare QApplication that shows one
// widget (this program run with --bare). Every child runs pinned to one core (the last one),
// five runs each; the medians and their ratios are the figures.
//
//   build/release/bench/app/bench_app_startup --benchmark_report_aggregates_only=true
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
std::string gSelf;

struct Home {
    std::filesystem::path dir;
    // `extraPrefs`: more members of the preferences object, each with its leading comma.
    explicit Home(int startupAction = 0, const std::string& extraPrefs = std::string())
    {
        char pattern[] = "/tmp/ostrel-startup-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir / ".config/ostrel");
        std::filesystem::create_directories(dir / "lv2");
        // Debug logging gives the splash its line; the same for every run.
        std::ofstream(dir / ".config/ostrel/com.ostrel.Cadmora4.json")
            << "{\"LogLevel\": " << (startupAction ? 1 : 2)
            << ", \"EnableLogFile\": 0, \"StartupAction\": " << startupAction
            << (extraPrefs.empty() ? std::string(", \"CheckNewsFeed\": \"NO\"") : extraPrefs) << "}";
    }
    ~Home() { std::filesystem::remove_all(dir); }
};

int lastCore()
{
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? int(cores - 1) : 0;
}

// Starts `argv` pinned to one core with its output on a pipe; answers the seconds from the
// start to the first line holding each of `marks` (0 for a mark never seen), then ends it.
std::vector<double> timeChild(const std::vector<std::string>& argv, const std::vector<std::string>& marks,
                              const Home& home)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(lastCore(), &set);
        sched_setaffinity(0, sizeof set, &set);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        const std::string h = home.dir.string();
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
        setenv("XDG_MUSIC_DIR", (h + "/Music").c_str(), 1);
        setenv("LV2_PATH", (h + "/lv2").c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", "ostrel-bench-none", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::vector<double> seconds(marks.size(), 0.0);
    std::string pending;
    size_t found = 0;
    while (found < marks.size()) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            break;
        char buf[4096];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        pending.append(buf, size_t(n));
        for (size_t i = 0; i < marks.size(); ++i)
            if (seconds[i] == 0.0 && pending.find(marks[i]) != std::string::npos) {
                seconds[i] = std::chrono::duration<double>(Clock::now() - started).count();
                ++found;
            }
    }
    kill(pid, SIGTERM);
    // The rest of its output is read so that it never blocks on a full pipe while it ends.
    char buf[4096];
    while (read(out[0], buf, sizeof buf) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

void runApp(benchmark::State& state, size_t which)
{
    Home home;
    for (auto _ : state) {
        const std::vector<double> t = timeChild({CADMORA_APP}, {"ZCAppCtlr splash shown", "BOOTSTRAP DONE"}, home);
        if (t.size() != 2 || t[which] == 0.0) {
            state.SkipWithError("the application did not get there");
            return;
        }
        state.SetIterationTime(t[which]);
    }
}

void BM_AppToSplash(benchmark::State& state) { runApp(state, 0); }

// A new project at start-up (StartupAction 1): up to its window shown with the new session. The
// normal log level here, since a debugging start asks its question before the project.
void BM_AppToSessionWindow(benchmark::State& state)
{
    Home home(1);
    for (auto _ : state) {
        const std::vector<double> t = timeChild({CADMORA_APP}, {"project window shown"}, home);
        if (t.empty() || t[0] == 0.0) {
            state.SkipWithError("the application showed no project window");
            return;
        }
        state.SetIterationTime(t[0]);
    }
}
void BM_AppToBootstrapDone(benchmark::State& state) { runApp(state, 1); }

// The same new project at start-up while the launch's news request goes to a server on loopback
// that takes the connection and never answers: the window must not wait for it. Compare with
// BM_AppToSessionWindow (no host: the features stay off) in the same run.
void BM_AppToSessionWindowSilentServer(benchmark::State& state)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 16) != 0 || getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    // The kernel completes each connection from the backlog; nobody ever reads or answers.
    const std::string host = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    Home home(1, ", \"CheckNewsFeed\": \"YES\", \"WebServiceHost\": \"" + host + "\"");
    for (auto _ : state) {
        const std::vector<double> t = timeChild({CADMORA_APP}, {"project window shown"}, home);
        if (t.empty() || t[0] == 0.0) {
            state.SkipWithError("the application showed no project window");
            break;
        }
        state.SetIterationTime(t[0]);
    }
    close(server);
}

void BM_BareWidgetShown(benchmark::State& state)
{
    Home home;
    for (auto _ : state) {
        const std::vector<double> t = timeChild({gSelf, "--bare"}, {"shown"}, home);
        if (t.empty() || t[0] == 0.0) {
            state.SkipWithError("the bare program did not show its widget");
            return;
        }
        state.SetIterationTime(t[0]);
    }
}

BENCHMARK(BM_BareWidgetShown)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppToSplash)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppToBootstrapDone)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppToSessionWindow)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppToSessionWindowSilentServer)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The reference: a QApplication that shows one widget and says so.
int bareWidget(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget widget;
    widget.resize(420, 220);
    widget.show();
    widget.repaint();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return bareWidget(argc, argv);
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
