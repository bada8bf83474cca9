// OSC sending from any domain: only the hub owns the OSC servers, so every other domain hands
// its events over in a message.

#include "model/device/CadmoDomain.h"

#include "base/Event.h"
#include "base/StandardEvents.h"

namespace ostrel_model {

using namespace ostrel_base;

void CadmoDomain::sendOscEvent(Event* event, Object* argument)
{
    if (!event)
        return;
    if (domainId == kDispatcherDomainId) {
        basicSendOscEvent(event, argument);
        return;
    }
    const EntityId self{uint16_t(domainId), 0, 1, 1};
    postEvent(StandardMessage::create(MM(), kMsgSendOscEvent, self, kHubEid, cloneOrNull(event),
                                      cloneOrNull(argument)));
}

void CadmoDomain::basicSendOscEvent(Event*, Object*)
{
    logError("CadmoDomain.basicSendOscEvent : not implemented for this domain: %d\n", int(domainId));
}

} // namespace ostrel_model
