#pragma once
// Closing a JACK client that a test opened for itself, with the ports the test registered on it.

#include "plat/midi/JackClient.h"

#include <jack/jack.h>

#include <memory>
#include <vector>

namespace ostrel_test {

// Stops the test's process hook, waits out a callback that may still run, and closes the
// client. Where the test is the client's last holder its ports go with the close, which
// deactivates the client first: unregistering them one by one on the active client races
// libjack's notification thread, which walks the client's port list without a lock whenever the
// server recomputes latencies (after every change of the graph, the unregisters' own included),
// and an unregister frees the entry that walk may stand on.
inline void closeTestClient(std::shared_ptr<ostrel_plat::JackClient>& jack, const std::vector<jack_port_t*>& ports)
{
    if (!jack)
        return;
    jack->setProcessHook(nullptr, nullptr);
    jack->waitForCallbacks();
    if (!ostrel_plat::JackClient::closesWith(jack))
        for (jack_port_t* port : ports)
            if (port)
                jack_port_unregister(jack->handle(), port);
    jack.reset();
}

} // namespace ostrel_test
