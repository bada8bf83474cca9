// The engine's offline work: what must not run on the render thread (saving, setting a
// session or group up for rendering, building interface messages, closing a project) comes to
// the dispatcher as an offline command naming the entity that does the work. The entity's
// offline handler runs here while the engine keeps its model locked; the command then goes
// back marked done on the back door, so the engine sees it before its ordinary in-queue and
// unlocks its model as early as it can.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"

#include "base/Entity.h"
#include "event/OfflineCommand.h"

namespace ostrel_model {

using ostrel_base::Entity;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_event::OfflineCommand;

bool Dispatcher::isOfflineCommand(Event* event) { return dynamic_cast<OfflineCommand*>(event) != nullptr; }

void Dispatcher::handleOfflineCommand(Dispatcher& d, Event* event)
{
    auto* command = dynamic_cast<OfflineCommand*>(event);
    if (!command)
        return;
    const EntityId engine = command->getEngineId();
    d.log("Dispatch handle offline cmd: %p engine dom: %d\n", static_cast<void*>(command), int(engine.domain));
    d.log(">>>OC DISP HANDLE, oc: %p dom: %d\n", static_cast<void*>(command), int(engine.domain));
    if (Entity* worker = command->getData())
        worker->handleOfflineEvent(command);
    else
        d.logError("Dispatch, offline cmd %d names no entity to do the work\n", int(command->getType()));
    // Back in every case: the engine holds its model locked until the command returns.
    command->setTarget(engine);
    command->setDone(1);
    d.sendBackdoorEvent(command, engine.domain);
}

} // namespace ostrel_model
