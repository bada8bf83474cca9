// Group: the flat, numbered parameter list a plug-in host sees, and the translation of a host
// parameter number into a module parameter for reading and writing.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "model/framework/Module.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"

#include <cmath>
#include <cstdint>

namespace ostrel_model {

namespace {

// A host may send any float; the conversion to an integer must stay defined for values the
// parameter type cannot hold, so they saturate at its limits.
int32_t truncateToInt(float value)
{
    const double t = std::trunc(double(value));
    if (t >= double(INT32_MAX))
        return INT32_MAX;
    if (t <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(t);
}

} // namespace

void Group::buildAuParamMap()
{
    if (!auParamMap)
        return;
    auParamMap->removeAll();
    // Host numbers start at 1: entry 0 stands for "no parameter".
    auParamMap->add(AuParamMeta::create(MM(), 0, 0, 0, nullptr));
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* module = getModuleAt(i))
            module->addAuParams(auParamMap);
    log("Group.buildAuParamMap DONE, num params: %d\n", int(getAuParamCount()));
}

uint32_t Group::getAuParamCount()
{
    const uint32_t size = auParamMap ? auParamMap->size() : 0;
    return size > 0 ? size - 1 : 0;
}

AuParamMeta* Group::getAuParamEntry(uint32_t number)
{
    if (!auParamMap || number >= auParamMap->size())
        return nullptr;
    return AuParamMeta::cast(auParamMap->get(number));
}

Module* Group::auParamTarget(uint32_t number, const char* caller, ParamMeta** meta, uint32_t* index)
{
    AuParamMeta* entry = getAuParamEntry(number);
    if (!entry)
        return nullptr;
    ParamMeta* def = entry->getParamMeta();
    if (!def) {
        logWarning("Group.%s, no param meta!\n", caller);
        return nullptr;
    }
    *meta = def;
    *index = entry->getIndex();
    return getModuleByNum(int32_t(entry->getModId()));
}

float Group::getAuParamValue(uint32_t number)
{
    log("Group.getAuParamValue, auParamId: %d\n", int(number));
    ParamMeta* meta = nullptr;
    uint32_t index = 0;
    Module* module = auParamTarget(number, "getAuParamValue", &meta, &index);
    if (!module)
        return 0.0f;
    switch (meta->getValueType()) {
    case ParamMeta::kValueInt:
        return float(module->getIndexedIntParam(meta->getParamId(), index));
    case ParamMeta::kValueFloat:
        return module->getIndexedFloatParam(meta->getParamId(), index);
    default:
        // A port reference has no number a host could show.
        return 0.0f;
    }
}

void Group::setAuParamValue(uint32_t number, float value)
{
    log("Group.setAuParamValue, auParamId: %d value: %f\n", int(number), double(value));
    ParamMeta* meta = nullptr;
    uint32_t index = 0;
    Module* module = auParamTarget(number, "setAuParamValue", &meta, &index);
    if (!module)
        return;
    switch (meta->getValueType()) {
    case ParamMeta::kValueInt:
        // Not a number has no integer to truncate to; storing 0 would be a guess.
        if (!std::isnan(value))
            module->setIndexedIntParam(meta->getParamId(), index, truncateToInt(value));
        return;
    case ParamMeta::kValueFloat:
        module->setIndexedFloatParam(meta->getParamId(), index, value);
        return;
    default:
        // A float stored over a port reference would break the connection it names.
        return;
    }
}

} // namespace ostrel_model
