// Connects the base layer to the event classes it cannot name itself.

#include "event/EventLayer.h"

#include <mutex>

namespace ostrel_event {

void installParamEventHooks(); // ParamEventRows.cpp

void installEventHooks()
{
    static std::once_flag once;
    std::call_once(once, [] { installParamEventHooks(); });
}

} // namespace ostrel_event
