// MachineInfo: what the interface reports about the machine: installed memory from
// /proc/meminfo and the hardware address of the primary network interface.
// Any non-real-time thread; reads files and makes system calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_plat {

// The "MemTotal:" line of a meminfo file, in bytes; nothing when the file cannot be read or has
// no such line with a number.
std::optional<uint64_t> readMemTotalBytes(const std::string& path = "/proc/meminfo");

// One network interface as getifaddrs lists it: its name, its IFF_* flags and its link-layer
// address (empty when the interface has none).
struct NetInterfaceInfo {
    std::string name;
    unsigned flags = 0;
    std::vector<uint8_t> linkAddress;
};

// Every interface with its link-layer address (the AF_PACKET entries); empty when getifaddrs fails.
std::vector<NetInterfaceInfo> listNetInterfaces();

// The address of the first interface that is up, not the loopback and has a non-zero link-layer
// address, as lower-case hex bytes joined by "." ("00.1b.63.aa.bb.cc"); "0" when none has.
std::string primaryHardwareAddress(const std::vector<NetInterfaceInfo>& interfaces);

} // namespace ostrel_plat
