// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {



ostrel_base::String* StandardModule::getGeneratorKey() { return nullptr; }

ostrel_base::ArrayList* StandardModule::getSupportedAlgNames(ostrel_base::String*) { return nullptr; }

void StandardModule::lookupGeneratorAlgByIndex(uint32_t) {}

void StandardModule::lookupGeneratorAlgByName(ostrel_base::String*) {}

void StandardModule::addSupportedEvoTrans(ostrel_base::ParamValueArray*) {}

} // namespace ostrel_model
