#pragma once
// A master patchbay set-up as plain text, one line per entry, for comparing with golden files:
// the version word, then every list of modes 0, 1, 2 by media type (device inputs and outputs:
// MIDI then audio; buses: clock, CV, MIDI, audio), then the channel-pair lists of every device
// (inputs, then outputs, devices in byte order of their names).

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel_engine_test {

inline std::string dumpPortSpec(ostrel_model::PortSpec* p)
{
    const char* device = p->getDeviceNameCStr();
    return "  \"" + std::string(p->getNameCStr() ? p->getNameCStr() : "") + "\" device=\"" +
           (device ? device : "") + "\" type=" + std::to_string(p->getType()) +
           " dir=" + std::to_string(p->getDirection()) + " index=" + std::to_string(p->getIndex()) +
           " ch=" + std::to_string(p->getNumChannels()) + " sub=" + std::to_string(p->getSubType()) +
           " port=" + std::to_string(p->getPortId()) + " aux=" + std::to_string(p->getAuxId()) +
           " visible=" + std::to_string(p->getVisible()) + " first=" + std::to_string(p->getFirstChannel()) +
           " enabled=" + std::to_string(p->isEnabled()) + "\n";
}

inline std::string dumpPortList(ostrel_base::ArrayList* list)
{
    std::string out;
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* p = dynamic_cast<ostrel_model::PortSpec*>(list->get(i));
        out += p ? dumpPortSpec(p) : "  (not a port spec)\n";
    }
    return out;
}

// The channel-pair lists of one side, devices in byte order.
inline std::string dumpPairs(ostrel_model::PatchbaySpec* spec, bool isOutput)
{
    std::vector<std::string> devices;
    for (ostrel_base::HashMapEntry& e : *spec->getAudioMap(isOutput))
        if (auto* s = dynamic_cast<ostrel_base::String*>(e.key))
            devices.push_back(s->getChars());
    std::sort(devices.begin(), devices.end());
    std::string out;
    for (const std::string& d : devices) {
        out += std::string(isOutput ? "pairs out" : "pairs in") + " \"" + d + "\"\n";
        out += dumpPortList(spec->getAudioSpecList(isOutput, ostrel_base::String::create(spec->MM(), d.c_str())));
    }
    return out;
}

inline std::string dumpPatchbaySpec(ostrel_model::PatchbaySpec* spec)
{
    std::string out = "version " + std::to_string(spec->getVersion()) + "\n";
    struct ListKey {
        uint32_t mode, type;
    };
    const ListKey lists[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 4}, {2, 0}, {2, 1}, {2, 2}};
    for (const ListKey& k : lists) {
        out += "list mode=" + std::to_string(k.mode) + " type=" + std::to_string(k.type) + "\n";
        out += dumpPortList(spec->getSpecList(k.mode, k.type));
    }
    return out + dumpPairs(spec, false) + dumpPairs(spec, true);
}

} // namespace ostrel_engine_test
