#include "model/remote/OscRemoteDispatch.h"

#include "event/OscEvent.h"
#include "model/remote/OscCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::OscEvent;

OscRemoteDispatch* OscRemoteDispatch::make(MemoryManager* mm, OscCtlrSpec* spec, uint32_t broadcast,
                                           HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<OscRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("OscRemoteDispatch.initSelf\n");
    return dispatch;
}

void OscRemoteDispatch::handleOscEvent(Event* event, Object* argument)
{
    auto* osc = dynamic_cast<OscEvent*>(event);
    if (osc && controllerSpec && osc->getPort() == controllerSpec->getOscPortNum())
        queueOscEvent(argument, event);
}

void OscRemoteDispatch::update(RenderContext*)
{
    if (isEnabled())
        flushOscEvents();
}

} // namespace ostrel_model
