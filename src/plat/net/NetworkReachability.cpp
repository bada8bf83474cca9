#include "plat/net/NetworkReachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace ostrel_plat {

bool NetworkReachability::routeExistsTo(uint32_t addressNetworkOrder)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9); // the discard port; connecting a datagram socket sends nothing
    to.sin_addr.s_addr = addressNetworkOrder;
    const bool routed = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return routed;
}

bool NetworkReachability::connectedToNetwork()
{
    // 203.0.113.1 (a documentation range, TEST-NET-3) belongs to no real network, so what
    // reaches it is a route towards the Internet at large: in practice the default route.
    in_addr address{};
    ::inet_pton(AF_INET, "203.0.113.1", &address);
    return routeExistsTo(address.s_addr);
}

bool NetworkReachability::hasDefaultRoute(const std::string& routeTable)
{
    constexpr unsigned kRouteUp = 0x0001; // RTF_UP
    std::istringstream lines(routeTable);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) { // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
        unsigned long flagBits = 0, destinationBits = 1, maskBits = 1;
        try {
            flagBits = std::stoul(flags, nullptr, 16);
            destinationBits = std::stoul(destination, nullptr, 16);
            maskBits = std::stoul(mask, nullptr, 16);
        } catch (...) {
            continue;
        }
        if (destinationBits == 0 && maskBits == 0 && (flagBits & kRouteUp)) return true;
    }
    return false;
}

bool NetworkReachability::systemHasDefaultRoute(const std::string& path)
{
    std::ifstream file(path);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    return hasDefaultRoute(text.str());
}

} // namespace ostrel_plat
