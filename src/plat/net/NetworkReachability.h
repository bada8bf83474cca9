// NetworkReachability: whether the machine has a way to the Internet at large, asked before an
// upload so that the log says why it may fail. Linux has no dial-on-demand links to bring up,
// so "reachable" here means the kernel has an IPv4 route to a public address; nothing is sent.
// Any non-real-time thread: it makes system calls and may read /proc.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel_plat {

class NetworkReachability {
public:
    // Whether an IPv4 route leads to `address` (network byte order): a UDP socket is connected
    // to it, which makes the kernel choose a route and a source address without sending a packet.
    static bool routeExistsTo(uint32_t addressNetworkOrder);
    // Reachability of the Internet at large: a route to an address outside every private and
    // local range (a documentation address no one answers on).
    static bool connectedToNetwork();
    // Whether a routing table in the text form of /proc/net/route holds an IPv4 default route
    // that is up (destination and mask 0, flag RTF_UP). Lines it cannot read are skipped.
    static bool hasDefaultRoute(const std::string& routeTable);
    // The same for the running system's table; false when it cannot be read.
    static bool systemHasDefaultRoute(const std::string& path = "/proc/net/route");
};

} // namespace ostrel_plat
