// The rows about control surfaces: an engine's remote manager signing in with the surface's
// dispatch, a surface removed, engine notices every dispatch hears (current group, analysis
// state), and who owns the surfaces' set-up dialog, so that a second request brings the open
// dialog forward instead of opening another.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/EntityRef.h"
#include "base/Event.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/RemoteInterfaces.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace event_rows {

namespace {

constexpr uint32_t kCtlrSetupShowDialog = 9020;


} // namespace

void remoteManagerSignin(Dispatcher& d, Event* event)
{
    d.log("Dispatcher, got kRmRemoteManagerSignin\n");
    auto* specName = payloadAs<String>(d, event, Slot::kFirst);
    auto* manager = specName ? payloadAs<EntityRef>(d, event, Slot::kSecond) : nullptr;
    if (!manager)
        return;
    d.log("Dispatcher.signinRemoteManager, specName: %s\n", textOf(specName));
    RemoteDispatchInterface* dispatch = d.findRemoteDispatchForSpecName(specName);
    if (!dispatch) {
        d.logError("Dispatcher.signinRemoteManager, no RemoteDisp for spec: %s\n", textOf(specName));
        return;
    }
    dispatch->registerRemoteManager(manager);
}

void deleteRemoteController(Dispatcher& d, Event* event)
{
    d.log("Dispatcher, got kRmDeleteRemoteCtlr\n");
    if (auto* name = payloadAs<String>(d, event, Slot::kFirst))
        d.deleteRemoteController(name);
}

void currentGroupIndex(Dispatcher& d, Event* event)
{
    d.log("Dispatcher RM CURR GROUP INDEX\n");
    d.sendEventToRemoteDispatches(event);
}

void rtaState(Dispatcher& d, Event* event)
{
    d.log("Dispatcher RTA STATE: %d\n", int(event->getType()));
    d.sendEventToRemoteDispatches(event);
}

// The owner brings its dialog forward; without one, the requester opens it.
void ctlrSetupRequestDialog(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kCtlrSetupRequestDialog\n");
    const EntityId owner = d.getCtlrSetupDialogOwner();
    const EntityId to = owner.domain != 0 ? owner : sourceOf(event);
    d.postEvent(StandardMessage::create(d.MM(), kCtlrSetupShowDialog, CadmoDomain::kHubEid, to, nullptr, nullptr));
}

void ctlrSetupDialogDidShow(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kCtlrSetupDialogDidShow\n");
    d.setCtlrSetupDialogOwner(sourceOf(event));
}

void ctlrSetupDialogDidClose(Dispatcher& d, Event*)
{
    d.log("Dispatcher kCtlrSetupDialogDidClose\n");
    d.setCtlrSetupDialogOwner(EntityId{});
    // Nobody is left to learn for.
    d.setRcsMidiLearnCmd(nullptr);
    d.setRcsOscLearnCmd(nullptr);
}

} // namespace event_rows
} // namespace ostrel_model
