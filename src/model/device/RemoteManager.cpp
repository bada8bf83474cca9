/*
 * Decides whether a manager still counts as busy by comparing the time noteActivity stored with
 * the host clock or a time the caller gives.
 */
#include "model/device/RemoteManager.h"

#include "plat/HostTime.h"

namespace ostrel_model {

void RemoteManager::selectionChanged(uint32_t, int32_t) {}

uint32_t RemoteManager::isBusy() { return isBusyAt(ostrel_plat::HostTime::nowNanoseconds()); }

uint32_t RemoteManager::isBusyAt(uint64_t nowNanos) const
{
    // A time before the last activity would wrap the unsigned subtraction below, so it counts as
    // busy; without any activity the answer is 0.
    if (!hadActivity || nowNanos < lastActivityNanos)
        return hadActivity;
    return nowNanos - lastActivityNanos < kBusyNanos ? 1 : 0;
}

} // namespace ostrel_model
