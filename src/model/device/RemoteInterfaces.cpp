// The defaults of the control-surface interfaces the domain base calls.

#include "model/device/RemoteInterfaces.h"

namespace ostrel_model {

void ControllerSpecInterface::setupForRemoteControl() {}

RemoteManagerInterface* ControllerSpecInterface::createRemoteManager(ostrel_base::MemoryManager*, uint32_t,
                                                                     ostrel_base::Object*, ostrel_base::Object*)
{
    // Callers must test for null: a spec class that does not override this has no manager to give.
    return nullptr;
}

void RemoteDispatchInterface::refreshController() {}

void RemoteDispatchInterface::registerRemoteManager(ostrel_base::EntityRef*) {}

void RemoteDispatchInterface::unregisterRemoteManagerForDom(uint32_t) {}

// A class that answers 1 must override reflectLearnedValue as well, or the values offered to it
// end in the empty body below.
uint32_t RemoteManagerInterface::reflectsLearnedValues() { return 0; }

void RemoteManagerInterface::reflectLearnedValue(ostrel_base::Object*) {}

} // namespace ostrel_model
