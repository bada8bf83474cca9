/*
 * Runs an Xvfb server as a child process and learns its display name through a pipe. start() forks
 * and execs the server, then polls the pipe until a whole line has arrived. The process id marks a
 * running server: stop() ends and reaps that process, and also cleans up after a start that got no
 * display name.
 */
#include "support/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel_test {

bool XvfbDisplay::available()
{
    const char* path = std::getenv("PATH");
    // Without a PATH the two usual system folders are searched.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/Xvfb").c_str(), X_OK) == 0)
            return true;
    return false;
}

bool XvfbDisplay::start(std::string* why)
{
    if (!available()) {
        *why = "Xvfb is not installed (Debian package xvfb)";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    pid = fork();
    if (pid == 0) {
        // The write end becomes descriptor 3 in the server, kept open across exec.
        dup2(fds[1], 3);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr);
        // Reached only when exec fails; exiting closes the child's write end.
        _exit(127);
    }
    // With the parent's copy closed, the pipe reports its end once the child is gone, so the loop
    // below stops early instead of waiting out its time.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // The server writes its display number and a newline once it accepts connections.
    std::string number;
    // At most 300 rounds of up to 100 ms each, 30 s in all. The number may come in pieces, so only
    // the newline completes it.
    for (int waited = 0; waited < 300 && number.find('\n') == std::string::npos; ++waited) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *why = "Xvfb named no display within 30 s";
        stop();
        return false;
    }
    // "99" and a newline become ":99".
    display = ":" + number.substr(0, number.find('\n'));
    return true;
}

void XvfbDisplay::stop()
{
    // kill() with -1 or 0 would signal whole groups of processes; this check also makes a repeated
    // stop() harmless.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Reaps the server, so no zombie is left and its id is not reused before this point.
    waitpid(pid, &status, 0);
    pid = -1;
    display.clear();
}

} // namespace ostrel_test
