#pragma once
// The definitions of the small input and output modules (MIDI and CV in and out, CV to audio)
// as tables: one row per port and one per parameter, turned into a ModuleMeta by one loop.
// Every definition starts with the common Bypass parameter.
//
// Threads: built once by the thread that builds the module types' definitions (the
// dispatcher at start-up, or any domain that registers them); constant afterwards.

#include "base/Object.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_model {
class ModuleMeta;
}

namespace ostrel_module {

struct IoPortRow {
    const char* name;
    bool bus; // a bus-port definition: the module gets a BusPort for it
    uint32_t type, direction, index, portId, channels, flags;
};

struct IoParamRow {
    enum Kind : uint32_t { kInt, kFloat, kPortRef };
    uint32_t paramId;
    const char* name;
    Kind kind;
    uint32_t flags; // the whole flag word (a port reference's includes its 0xC0)
    uint32_t arraySize;
    float min, max, dflt;
};

struct IoModuleNames {
    const char* name;
    const char* shortName;
    const char* refStr;
    const char* protoName;
    const char* ctlrClassName;
};

// A finalized, autoreleased definition: the names, the ports in row order, Bypass and then
// the parameters in row order. Null when memory ran out.
ostrel_model::ModuleMeta* buildIoModuleMeta(ostrel_base::MemoryManager* mm, const IoModuleNames& names,
                                            const IoPortRow* ports, size_t portCount, const IoParamRow* params,
                                            size_t paramCount);

} // namespace ostrel_module
