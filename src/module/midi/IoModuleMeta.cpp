/*
 * Turns constant port and parameter tables into one module definition. Names go in first, then a
 * port object per port row, then the common parameters, then a switch on each parameter row's kind
 * picks the matching StandardModule call. The definition is finalized only after the last row, and
 * a null return means the definition object itself could not be created.
 */
#include "module/midi/IoModuleMeta.h"

#include "base/SaturatingCast.h"
#include "base/String.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"

namespace ostrel_module {

using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::StandardModule;

ModuleMeta* buildIoModuleMeta(ostrel_base::MemoryManager* mm, const IoModuleNames& names, const IoPortRow* ports,
                              size_t portCount, const IoParamRow* params, size_t paramCount)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {names.name, names.shortName, names.refStr, names.protoName, names.ctlrClassName});
    meta->initPortMetaList(uint32_t(portCount));
    for (size_t i = 0; i < portCount; ++i) {
        const IoPortRow& row = ports[i];
        ostrel_model::PortMeta* p =
            row.bus ? ostrel_model::BusPortMeta::create(mm) : ostrel_model::PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(ostrel_base::String::create(mm, row.name));
        p->setType(row.type);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(row.channels);
        p->setFlags(row.flags);
        meta->addPortMeta(p);
    }
    // Must stay ahead of the row loop, since the common Bypass parameter comes before the table's
    // own.
    StandardModule::addCommonParams(meta);
    for (size_t i = 0; i < paramCount; ++i) {
        const IoParamRow& row = params[i];
        switch (row.kind) {
        case IoParamRow::kPortRef:
            // Of the numeric columns only min is used here; arraySize, max and dflt are ignored.
            // The row's flag word already includes the port-reference bits, so they are masked off
            // before the call.
            StandardModule::definePortRefParamWithFlags(meta, nullptr, row.name, row.paramId,
                                                        ostrel_base::saturatingInt(row.min),
                                                        row.flags & ~ParamMeta::kFlagsPortRef);
            break;
        case IoParamRow::kFloat:
            StandardModule::defineFloatParam(meta, nullptr, row.paramId, row.name, row.flags, row.arraySize, row.min,
                                             row.max, row.dflt);
            break;
        case IoParamRow::kInt:
            // Integer bounds travel through float columns, which are exact only up to 16777216: a
            // row written with 16777217 arrives as 16777216.
            StandardModule::defineIntParam(meta, nullptr, row.paramId, row.name, row.flags, row.arraySize,
                                           ostrel_base::saturatingInt(row.min), ostrel_base::saturatingInt(row.max),
                                           ostrel_base::saturatingInt(row.dflt));
            break;
        }
    }
    meta->finalize();
    return meta;
}

} // namespace ostrel_module
