#pragma once
// A lock, for the whole machine, on one JACK client name while a client of that name opens.
//
// libjack binds a client's notification socket at a path made of the client's name alone
// (/dev/shm/jack_<client>_<uid>_0), whichever server the client opens on. Two clients of one
// name opening at once on two servers (the JACK tests of several test processes, each on a
// server of its own: jack_lsp's "lsp" above all, polled by several tests at once) take the path
// from each other: one server then talks to the other server's client, whose open fails
// ("Cannot open lsp client") or which hears the graph of a server it is not on (libjack's
// "ResumeRefNum error" with the names of futexes it never opened). Once a client is open its
// socket is connected, and the path is free for the next one. So every client of these tests
// with a fixed name opens under this lock: a flock on a file of JackServerName::lockFolder(),
// waited for.

#include <string>

namespace ostrel_test {

class JackClientNameLock {
public:
    explicit JackClientNameLock(const std::string& clientName);
    ~JackClientNameLock();
    JackClientNameLock(const JackClientNameLock&) = delete;
    JackClientNameLock& operator=(const JackClientNameLock&) = delete;

private:
    int fd = -1;
};

} // namespace ostrel_test

namespace ostrel_test {

// What `open` gives, which opens a client named `clientName`, called under the name's lock.
template <class Open>
auto openUnderNameLock(const std::string& clientName, Open&& open)
{
    const JackClientNameLock nameLock(clientName);
    return open();
}

} // namespace ostrel_test
