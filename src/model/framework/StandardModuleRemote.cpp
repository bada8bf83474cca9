// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {

void StandardModule::getPageAndSection(RemoteManager*, int32_t*, int32_t*) {}

ostrel_base::String* StandardModule::getKnobPageInfo(RemoteManager*, uint32_t*, int32_t*) { return nullptr; }

ostrel_base::String* StandardModule::getParamInfoForRemoteKnob(RemoteManager*, uint32_t, uint32_t*, uint32_t*, uint32_t*) { return nullptr; }

ostrel_base::String* StandardModule::getParamInfoForRemoteButton(RemoteManager*, uint32_t, uint32_t*, uint32_t*, uint32_t*) { return nullptr; }

void StandardModule::setRemoteManagerActive(RemoteManager*, uint32_t) {}

ModuleRemoteInfo* StandardModule::getModuleRemoteInfo(RemoteManager*) { return nullptr; }

void StandardModule::selectPage(RemoteManager*, uint32_t, float) {}

void StandardModule::selectPrevPage(RemoteManager*) {}

void StandardModule::selectNextPage(RemoteManager*) {}

void StandardModule::selectSection(RemoteManager*, uint32_t, float) {}

void StandardModule::selectPrevSection(RemoteManager*) {}

void StandardModule::selectNextSection(RemoteManager*) {}

void StandardModule::setParamForRemote(RemoteManager*, uint32_t, uint32_t, float) {}

void StandardModule::setButtonParamForRemote(RemoteManager*, uint32_t, int32_t) {}

float StandardModule::getRemoteValue(uint32_t, uint32_t, const ParamValue&) { return 0.0f; }

} // namespace ostrel_model
