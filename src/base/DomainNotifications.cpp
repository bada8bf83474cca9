// The domain's side of subscriptions: it forwards to its notification manager.

#include "base/Domain.h"

#include "base/Event.h"

namespace ostrel_base {

void Domain::removeSubscriptionsOfSource(Event* event)
{
    if (!event || !notificationManager)
        return;
}

} // namespace ostrel_base
