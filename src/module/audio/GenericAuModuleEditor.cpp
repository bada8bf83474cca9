// The plug-in module's side of its editor window: requests to the plug-in helper through the
// hub (9011 to make the window, 9001 to raise it, 9023 to close it, 9014 at teardown) and the
// helper's answers. One request at a time: a second one while the first is on its way is refused
// (editBridgeBusy), so two windows are never made for one module.
//
// Threads: the engine's (events and teardown); the bridge's window is the main thread's.

#include "module/audio/GenericAuModule.h"

#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/ModuleGroup.h"
#include "module/audio/AudioUnitEditBridge.h"

#include <cstdio>

namespace ostrel_module {

using ostrel_model::AudioUnitEditBridge;

namespace {

const char* genAuEditText(ostrel_base::Object* o)
{
    auto* s = dynamic_cast<ostrel_base::String*>(o);
    return s ? s->getChars() : "";
}

} // namespace

void GenericAuModule::showEditWindow()
{
    log("GenericAuModule.showEditWindow, bridge: %p\n", static_cast<void*>(editBridge));
    if (!unit)
        return;
    if (editBridgeBusy) {
        logWarning("GenericAuModule.showEditWindow, bridge busy!\n");
        return;
    }
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    auto* kept = dynamic_cast<AudioUnitEditBridge*>(editBridge);
    if (kept && kept->getAudioUnit() != unit) {
        // The unit was opened again since (a new sample rate): the window went with the old
        // instance, so the old bridge is let go and a window is made for this one.
        domain->postEvent(ostrel_base::StandardMessage::create(MM(), kCloseEditWindow, getEntityId(), hub, nullptr, editBridge));
        ostrel_base::releaseAndClear(editBridge);
    }
    if (editBridge) {
        editBridgeBusy = 1;
        domain->postEvent(ostrel_base::StandardMessage::create(MM(), kShowEditWindow, getEntityId(), hub, nullptr, editBridge));
        return;
    }
    char title[512];
    ostrel_model::ModuleGroup* group = getGroup();
    ostrel_model::CadmoModelObject* stack = group ? group->asModelObject() : nullptr;
    if (stack)
        std::snprintf(title, sizeof title, "Cadmora : %s : %s", genAuEditText(stack->getName()), genAuEditText(getName()));
    else
        std::snprintf(title, sizeof title, "Cadmora : %s", genAuEditText(getName()));
    AudioUnitEditBridge* bridge = AudioUnitEditBridge::create(MM());
    if (!bridge)
        return;
    bridge->setup(unit, title);
    editBridgeBusy = 1;
    domain->postEvent(ostrel_base::StandardMessage::create(MM(), kInitEditWindow, getEntityId(), hub, nullptr, bridge));
}

void GenericAuModule::closeEditWindow()
{
    log("GenericAuModule::closeEditWindow, au: %p editBridge: %p bridgeBusy: %d\n", static_cast<void*>(unit),
        static_cast<void*>(editBridge), int(editBridgeBusy));
    if (!unit || !editBridge)
        return;
    if (editBridgeBusy) {
        logWarning("GenericAuModule::closeEditWindow, bridge busy!\n");
        return;
    }
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // The helper closes the window and lets go of the bridge; the module has none after this.
    domain->postEvent(ostrel_base::StandardMessage::create(MM(), kCloseEditWindow, getEntityId(), hub, nullptr, editBridge));
    ostrel_base::releaseAndClear(editBridge);
}

void GenericAuModule::teardownEditWindow()
{
    auto* bridge = dynamic_cast<AudioUnitEditBridge*>(editBridge);
    ostrel_base::Domain* domain = getDomain();
    if (!bridge || !domain) {
        ostrel_base::releaseAndClear(editBridge);
        return;
    }
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // The unit follows in its own request (9016): here only the window goes.
    bridge->forgetAudioUnit();
    domain->postEvent(
        ostrel_base::StandardMessage::create(MM(), kShutdownUnitAndEditWindow, getEntityId(), hub, nullptr, bridge));
    ostrel_base::releaseAndClear(editBridge);
    editBridgeBusy = 0;
}

bool GenericAuModule::handleEditorEvent(ostrel_base::Event* event)
{
    switch (event->getType()) {
    case kShowEditorEvent:
        showEditWindow();
        return true;
    case kCloseEditorEvent:
        closeEditWindow();
        return true;
    case kInitEditWindowDone:
        if (auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event))
            if (auto* bridge = dynamic_cast<AudioUnitEditBridge*>(message->getValueObject()))
                ostrel_base::assignRetained(editBridge, static_cast<ostrel_base::Object*>(bridge));
        editBridgeBusy = 0;
        return true;
    case kShowEditWindowDone:
        log("GenericAuMod, kShowAuEditWindowDone\n");
        editBridgeBusy = 0;
        return true;
    default:
        return false;
    }
}

} // namespace ostrel_module
