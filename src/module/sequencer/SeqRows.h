#pragma once
// The definition tables of the sequencer types: their ports and their own parameter rows as
// constant tables, turned into a module definition in table order. Used where a type's
// definition is made (once per process and domain); nothing here runs on the render path.

#include "model/framework/ModuleMeta.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_base {
class MemoryManager;
}

namespace ostrel_module {

struct SeqDefPortRow {
    const char* name;
    uint32_t type, direction, index, portId;
};

enum class SeqDefKind : uint8_t { kInt, kFloat, kPortRef };

// For port references `min` is the index of the port the row stands for and the flags beside
// the port-reference kind are kept.
struct SeqDefParamRow {
    uint32_t id;
    const char* name;
    const char* keyName;
    uint32_t flags;
    uint32_t arraySize;
    SeqDefKind kind;
    float min, max, dflt;
};

void defineSeqPorts(ostrel_model::ModuleMeta* meta, ostrel_base::MemoryManager* mm, const SeqDefPortRow* rows,
                    size_t count);
void defineSeqParams(ostrel_model::ModuleMeta* meta, const SeqDefParamRow* rows, size_t count);

} // namespace ostrel_module
