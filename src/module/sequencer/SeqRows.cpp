// The sequencer types' definition tables turned into ports and parameter rows.

#include "module/sequencer/SeqRows.h"

#include "base/String.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"

namespace ostrel_module {

using ostrel_model::ParamMeta;
using ostrel_model::StandardModule;

// The list is sized for all rows first, then filled in table order. Index and port id come from
// the row, not from the loop, so a port that could not be created leaves a gap without renumbering
// the others.
void defineSeqPorts(ostrel_model::ModuleMeta* meta, ostrel_base::MemoryManager* mm, const SeqDefPortRow* rows,
                    size_t count)
{
    if (!meta)
        return;
    meta->initPortMetaList(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const SeqDefPortRow& row = rows[i];
        ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(ostrel_base::String::create(mm, row.name));
        p->setType(row.type);
        p->setSubType(0);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(1);
        meta->addPortMeta(p);
    }
}

// One counter is passed by address through every define call, so rows of all three kinds share it
// in table order.
void defineSeqParams(ostrel_model::ModuleMeta* meta, const SeqDefParamRow* rows, size_t count)
{
    if (!meta)
        return;
    uint32_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const SeqDefParamRow& row = rows[i];
        ParamMeta* p = nullptr;
        switch (row.kind) {
        case SeqDefKind::kInt:
            // The table keeps limits and default as floats; an integer row's are cut to whole
            // numbers here.
            p = StandardModule::defineIntParam(meta, &n, row.id, row.name, row.flags, row.arraySize, int32_t(row.min),
                                               int32_t(row.max), int32_t(row.dflt));
            break;
        case SeqDefKind::kFloat:
            p = StandardModule::defineFloatParam(meta, &n, row.id, row.name, row.flags, row.arraySize, row.min,
                                                 row.max, row.dflt);
            break;
        case SeqDefKind::kPortRef:
            // The port-reference bits are masked out and only the remaining flags are passed on.
            // Such a row's array size, max and default are not read.
            p = StandardModule::definePortRefParamWithFlags(meta, &n, row.name, row.id, int32_t(row.min),
                                                            row.flags & ~ParamMeta::kFlagsPortRef);
            break;
        }
        // A row whose define call yields null is passed over.
        if (p && row.keyName)
            p->setKeyName(row.keyName);
    }
}

} // namespace ostrel_module
