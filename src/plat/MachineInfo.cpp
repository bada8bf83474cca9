/*
 * Reads the installed memory from meminfo-style text and picks one network address to stand for
 * the machine. For the address, listNetInterfaces() makes the system calls and
 * primaryHardwareAddress() only chooses from the list it is given, so the order of that list
 * decides between several usable interfaces.
 */
#include "plat/MachineInfo.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace ostrel_plat {

std::optional<uint64_t> readMemTotalBytes(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        unsigned long long kib = 0;
        char unit[8] = {};
        // The 9 skips "MemTotal:", and %7s leaves room in unit for the terminator. "MemTotal: 2048
        // kB" gives 2048 * 1024 = 2097152.
        const int got = std::sscanf(line.c_str() + 9, "%llu %7s", &kib, unit);
        if (got < 1) return std::nullopt;
        // The kernel writes "kB" (KiB); a bare number counts as bytes.
        const uint64_t scale = got == 2 && std::strcmp(unit, "kB") == 0 ? 1024 : 1;
        return uint64_t(kib) * scale;
    }
    return std::nullopt;
}

std::vector<NetInterfaceInfo> listNetInterfaces()
{
    std::vector<NetInterfaceInfo> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // getifaddrs may list an interface with a null address, so that is tested before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        NetInterfaceInfo info;
        info.name = it->ifa_name ? it->ifa_name : "";
        info.flags = it->ifa_flags;
        // A stated length beyond the sll_addr array counts as no address, which keeps the copy
        // below inside the array.
        const size_t length = link->sll_halen <= sizeof link->sll_addr ? link->sll_halen : 0;
        info.linkAddress.assign(link->sll_addr, link->sll_addr + length);
        out.push_back(std::move(info));
    }
    freeifaddrs(list);
    return out;
}

std::string primaryHardwareAddress(const std::vector<NetInterfaceInfo>& interfaces)
{
    for (const NetInterfaceInfo& info : interfaces) {
        if (!(info.flags & IFF_UP) || (info.flags & IFF_LOOPBACK) || info.linkAddress.empty()) continue;
        bool allZero = true;
        for (uint8_t byte : info.linkAddress)
            allZero = allZero && byte == 0;
        if (allZero) continue;
        std::string text;
        // Two hex digits and the terminator need three bytes.
        char part[4];
        for (size_t i = 0; i < info.linkAddress.size(); ++i) {
            std::snprintf(part, sizeof part, "%02x", unsigned(info.linkAddress[i]));
            if (i) text += '.';
            text += part;
        }
        return text;
    }
    return "0";
}

} // namespace ostrel_plat
