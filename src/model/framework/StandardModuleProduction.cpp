// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {

void StandardModule::initProdData() {}

void StandardModule::olh_setupForRendering(ostrel_base::Domain*, ostrel_base::ArrayList*, const ostrel_base::EntityId&, EngineContext*, int32_t, int32_t, int32_t, uint32_t, uint32_t, ostrel_base::ArrayList*) {}

void StandardModule::olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager*, ostrel_base::ArrayList*, const ostrel_base::EntityId&) {}

} // namespace ostrel_model
