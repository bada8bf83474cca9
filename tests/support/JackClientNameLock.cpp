/*
 * Holds an exclusive flock from constructor to destructor, so processes opening clients of one
 * name take turns.
 */
#include "support/JackClientNameLock.h"

#include "support/JackServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel_test {

JackClientNameLock::JackClientNameLock(const std::string& clientName)
{
    std::string why;
    const std::string folder = JackServerName::lockFolder(&why);
    if (folder.empty())
        return;
    // The name goes into a file name: only its plain characters, the rest as '_'.
    std::string key;
    // Different names can share a lock: "a.b" and "a_b" both give "a_b".
    for (const char c : clientName)
        key += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ? c : '_';
    fd = open((folder + "/jack-client-" + key + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // A signal can interrupt the wait, so it is taken up again.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

JackClientNameLock::~JackClientNameLock()
{
    if (fd >= 0)
        close(fd);
}

} // namespace ostrel_test
