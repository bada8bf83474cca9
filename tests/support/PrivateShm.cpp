// Compiled into every test program: where the process may (it runs as root, as CI does), it
// takes a mount namespace of its own with an empty /dev/shm before anything else runs, and
// everything it starts (its JACK servers, their peers, the application) shares that.
//
// JACK keeps state of every server of a user in /dev/shm that one server's end destroys for all:
// a server that exits deletes the port-property database (/dev/shm/jack_db-<uid>) that every
// other server's clients have open, so a client opening beside a test whose server stops can
// crash inside jack_client_open, or lose the properties it set; and the registry there holds
// eight servers in all. With /dev/shm of its own, each test process sees only its own servers.
// Where the namespace cannot be had (an ordinary user), everything runs as before on the
// machine's /dev/shm, and the fixtures' locks keep tests apart there.
//
// Done in a static initializer: a mount namespace can only be left by a process that has one
// thread, and no test has started one yet.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kMarker = "OSTREL_TEST_PRIVATE_SHM";

struct PrivateShmInstaller {
    PrivateShmInstaller()
    {
        // A test program a test started (a server holder, a child half of a test) shares
        // its parent's /dev/shm: the two are one test.
        if (getenv(kMarker) || geteuid() != 0 || unshare(CLONE_NEWNS) != 0)
            return;
        // Mounts made here must not reach the machine's namespace.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            return;
        setenv(kMarker, "1", 1);
    }
};

const PrivateShmInstaller privateShmInstaller;

} // namespace
