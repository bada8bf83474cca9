// Hooks of the module protocol whose standard-module behaviour is empty or a plain answer:
// module types override them to follow connections, force wiring or react to moves.

#include "model/framework/StandardModule.h"

#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

namespace ostrel_model {

// The id of a port's port-reference parameter is its definition's port id.
uint32_t StandardModule::getPortParamId(Port* port)
{
    PortMeta* def = port ? port->getPortMeta() : nullptr;
    return def ? def->getPortId() : 0;
}

void StandardModule::reservedPortHook() {}

void StandardModule::portWasDisconnected(Port* ownPort, Port*) { portConnectionsChanged(ownPort); }

void StandardModule::portRefParamConnected(uint32_t) {}

uint32_t StandardModule::forceAutoconnect() { return 0; }

void StandardModule::moduleWillMove() {}

void StandardModule::moduleWasMoved() {}

void StandardModule::didAutoConnect(uint32_t) {}

} // namespace ostrel_model
