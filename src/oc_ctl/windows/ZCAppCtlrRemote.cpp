// The application controller's side of the remote status window: made on first use, toggled
// by the show-HUD and show-mixer actions while "EnableAudioPlugs" is on, and the stack windows
// it names its stacks from; and of the controller set-up dialog, opened from the menu.
#include "oc_ctl/windows/ZCAppCtlr.h"

#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"

namespace ostrel_oc_ctl {

ZCRemoteCtlr* ZCAppCtlr::remoteCtlr()
{
    return lazyCtlr<ZCRemoteCtlr>([this] { return new ZCRemoteCtlr(this); });
}

ZCRemoteSetupCtlr* ZCAppCtlr::remoteSetupCtlr()
{
    return lazyCtlr<ZCRemoteSetupCtlr>([this] { return new ZCRemoteSetupCtlr(this); });
}

void ZCAppCtlr::editControllerSetup()
{
    info("ZCMainCtlr editControllerSetup\n");
    remoteSetupCtlr()->run();
}

bool ZCAppCtlr::controllerSetupVisible() const
{
    const ZCRemoteSetupCtlr* setup = existingCtlr<ZCRemoteSetupCtlr>();
    return setup && setup->visible();
}

void ZCAppCtlr::hideControllerSetup()
{
    if (ZCRemoteSetupCtlr* setup = existingCtlr<ZCRemoteSetupCtlr>()) setup->stop();
}

bool ZCAppCtlr::showHudAction()
{
    if (!getBooleanPref(QStringLiteral("EnableAudioPlugs"), false)) return false;
    remoteCtlr()->toggleHUD();
    return true;
}

ZCGroupCtlr* ZCAppCtlr::groupCtlrForGroup(int32_t stackNum)
{
    ZCSessionCtlr* session = projects() ? projects()->currentSessionCtlr() : nullptr;
    ZCRackCtlr* rack = session ? session->rackCtlr() : nullptr;
    return rack ? rack->groupCtlrForGroup(stackNum) : nullptr;
}

void ZCAppCtlr::updateTransportRecEnableStatus()
{
    ZCSessionCtlr* session = projects() ? projects()->currentSessionCtlr() : nullptr;
    if (ZCTransportCtlr* transport = session ? session->transportCtlr() : nullptr) transport->updateBusRecEnableStatus();
}

} // namespace ostrel_oc_ctl
