// Publication of an OSC server through a real Avahi daemon: "Cadmora 4, Port: N" of type
// "_osc._udp" appears while the server runs and goes when it is withdrawn. The suite uses a
// running daemon, or starts the system bus and the daemon itself when it may (root, none
// running) and ends them afterwards; otherwise it is skipped with the reason.

#include "OscToolFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <cctype>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace ostrel_osc_test;

namespace {

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A process that has not ended (a zombie has).
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return pid > 0 && stat >> pidText >> name >> state && state != "Z";
}

pid_t pidFromFile(const std::string& path)
{
    std::ifstream in(path);
    long pid = 0;
    return in >> pid ? pid_t(pid) : 0;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && alive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool avahiRunning() { return run("avahi-daemon -c >/dev/null 2>&1"); }

// "Cadmora\0324\044\032Port..." (avahi-browse -p escapes with three decimal digits).
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && isdigit(s[i + 1]) && isdigit(s[i + 2]) && isdigit(s[i + 3])) {
            out += char(std::stoi(s.substr(i + 1, 3)));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The names of the resolved "_osc._udp" services.
std::set<std::string> browse()
{
    std::set<std::string> names;
    std::istringstream lines(output("timeout 10 avahi-browse -rtp _osc._udp 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '=')
            continue;
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, ';');)
            fields.push_back(field);
        if (fields.size() > 3)
            names.insert(unescape(fields[3]));
    }
    return names;
}

class AvahiDaemons {
public:
    // Empty when a daemon answers; otherwise why none could be had.
    std::string ensure()
    {
        if (avahiRunning())
            return "";
        if (geteuid() != 0)
            return "no Avahi daemon runs and starting one needs root";
        if (!run("command -v dbus-daemon avahi-daemon avahi-browse >/dev/null 2>&1"))
            return "dbus-daemon, avahi-daemon or avahi-browse is not installed";
        if (!busAnswers()) {
            // A bus that is not running may have left its pid file, which would stop a new one.
            if (!alive(pidFromFile("/run/dbus/pid")))
                unlink("/run/dbus/pid");
            mkdir("/run/dbus", 0755);
            const std::string pid = output("dbus-daemon --system --fork --print-pid 2>/dev/null");
            busPid = pid_t(atol(pid.c_str()));
            if (busPid <= 0)
                return "dbus-daemon --system did not start";
        }
        if (!run("avahi-daemon -D --no-drop-root >/dev/null 2>&1"))
            return "avahi-daemon -D did not start";
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ostrel_test::scaledMs(5000));
        while (!avahiRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        avahiPid = pidFromFile("/run/avahi-daemon/pid");
        return avahiRunning() ? "" : "avahi-daemon did not come up";
    }
    // Ends what ensure() started, by pid.
    void end()
    {
        stop(avahiPid);
        if (busPid > 0) {
            stop(busPid);
            unlink("/run/dbus/pid");
            unlink("/run/dbus/system_bus_socket");
        }
        avahiPid = busPid = 0;
    }

private:
    static bool busAnswers()
    {
        return run("dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId "
                   ">/dev/null 2>&1");
    }
    pid_t busPid = 0;
    pid_t avahiPid = 0;
};

class OscServiceAvahiTest : public OscToolTest {
protected:
    static void SetUpTestSuite() { skipReason = new std::string(daemons.ensure()); }
    static void TearDownTestSuite()
    {
        daemons.end();
        delete skipReason;
        skipReason = nullptr;
    }
    void SetUp() override
    {
        if (!skipReason->empty())
            GTEST_SKIP() << *skipReason;
        OscToolTest::SetUp();
    }
    void TearDown() override
    {
        if (tool)
            OscToolTest::TearDown();
    }
    // Browses (on another thread) while this thread's run loop serves the daemon, until the
    // name's presence is `wanted` or five seconds (stretched by the deadline scale) have passed.
    bool seen(const std::string& name, bool wanted)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ostrel_test::scaledMs(5000));
        while (std::chrono::steady_clock::now() < end) {
            auto names = std::async(std::launch::async, browse);
            while (names.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
                ostrel_plat::RunLoop::current().runOnce(0.01);
            if ((names.get().count(name) > 0) == wanted)
                return true;
        }
        return false;
    }

    static inline AvahiDaemons daemons;
    static inline std::string* skipReason = nullptr;
};

TEST_F(OscServiceAvahiTest, ServiceAppearsWhilePublishedAndGoesAtTheLastRelease)
{
    const uint16_t port = start();
    ASSERT_NE(0, port);
    auto* user = ostrel_base::Entity::create(mm(), 0, 9);
    tool->addClient(user);
    tool->publishOscService();
    ASSERT_TRUE(tool->isPublished()) << logs.take();
    const std::string name = "Cadmora 4, Port: " + std::to_string(port);
    EXPECT_TRUE(seen(name, true)) << name << " was not announced";

    // The last user goes: withdrawn, then closed, as the dispatcher ends a server.
    tool->removeClient(user);
    ASSERT_EQ(0u, tool->numClients());
    tool->unPublishOscService();
    tool->close();
    EXPECT_FALSE(tool->isPublished());
    EXPECT_TRUE(seen(name, false)) << name << " is still announced";
    EXPECT_TRUE(portIsFree(port));
    user->removeFromDomain();
}

} // namespace
