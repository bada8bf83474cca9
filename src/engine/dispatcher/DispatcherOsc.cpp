// The OSC servers: one UDP server per port, shared by every control surface on that port,
// started and ended on the dispatcher's thread (their sockets are sources of its run loop),
// and the sending of OSC events for every domain.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "event/OscEvent.h"
#include "model/remote/OscTool.h"
#include "plat/UserDefaults.h"

#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::OscEvent;

namespace {

OscTool* toolAt(HashMap* servers, Integer* key, uint32_t port)
{
    if (!servers || !key)
        return nullptr;
    key->setValue(int32_t(port));
    return OscTool::cast(servers->get(key));
}

} // namespace

// A server that could not bind is not kept: the next request for the port tries again. The
// user hears of a port once until a server runs on it.
uint32_t Dispatcher::setupOscServer(uint32_t port, Object* client)
{
    log("Dispatch.setupOscServer, port: %d\n", int(port));
    OscTool* tool = toolAt(oscServers, portKey, port);
    if (!tool) {
        tool = OscTool::create(MM());
        tool->setOwner(this);
        tool->setLoopbackOnly(ostrel_plat::UserDefaults::standard().getBool(kOscBindLoopbackKey, false));
        if (!tool->startServerOnPort(port)) {
            if (oscFailedPorts.insert(port).second)
                userError("The OSC server could not start on port %d: %s", int(port),
                          strerror(tool->getLastStartError()));
            return 0;
        }
        oscFailedPorts.erase(port);
        tool->publishOscService();
        oscServers->set(Integer::create(MM(), 0, int32_t(port)), tool);
    }
    tool->addClient(client);
    return 1;
}

void Dispatcher::releaseOscServer(uint32_t port, Object* client)
{
    OscTool* tool = toolAt(oscServers, portKey, port);
    if (!tool)
        return;
    tool->removeClient(client);
    if (tool->getNumClients() == 0)
        shutdownOscServer(port);
}

void Dispatcher::shutdownOscServer(uint32_t port)
{
    log("Dispatch.shutdownOscServer, port: %d\n", int(port));
    OscTool* tool = toolAt(oscServers, portKey, port);
    if (!tool) {
        logError("Dispatcher::shutdownOscServer, port: %d NO OSC TOOL!\n", int(port));
        return;
    }
    tool->retain(); // the map's reference goes with the entry; the tool is closed after that
    oscServers->remove(portKey);
    tool->unPublishOscService();
    tool->close();
    tool->release();
}

void Dispatcher::shutdownAllOscServers()
{
    log("Dispatcher.shutdownAllOscServers\n");
    oscLearnPort = 0;
    if (!oscServers)
        return;
    ArrayList* ports = oscServers->keys();
    for (uint32_t i = 0; ports && i < ports->size(); ++i)
        if (Integer* port = Integer::cast(ports->get(i)))
            shutdownOscServer(uint32_t(port->getValue()));
}

void Dispatcher::transmitOscEvents(ArrayList* events)
{
    for (uint32_t i = 0; events && i < events->size(); ++i)
        basicSendOscEvent(Event::cast(events->get(i)), nullptr);
}

void Dispatcher::basicSendOscEvent(Event* event, Object*)
{
    OscEvent* osc = dynamic_cast<OscEvent*>(event);
    if (!osc)
        return;
    OscTool* tool = toolAt(oscServers, portKey, osc->getPort());
    if (!tool) {
        logError("Dispatcher::transmitOscEvent, no OscTool at port: %d\n", int(osc->getPort()));
        return;
    }
    tool->sendEvent(osc);
}

} // namespace ostrel_model
