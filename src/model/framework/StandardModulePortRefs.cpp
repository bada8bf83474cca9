// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {

void StandardModule::copyPortRefParamToAllPresets(uint32_t) {}

void StandardModule::addPortRefParam(uint32_t, const ParamValue&) {}

void StandardModule::disconnectPortRef(uint32_t, const ParamValue&) {}

void StandardModule::disconnectAllPortRefs(uint32_t) {}

void StandardModule::clearPortRefsForAllPresets() {}

void StandardModule::portWasConnected(Port*, Port*) {}

void StandardModule::copyPortRefsToAllPresets() {}

void StandardModule::refreshPortRefParams() {}

void StandardModule::connectPortRefParam(uint32_t) {}

void StandardModule::removeAllConnections() {}

} // namespace ostrel_model
