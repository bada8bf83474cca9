/*
 * Owns the window controllers and gives them to the plug-in helper as opaque pointers. Each later
 * request passes through find, so a pointer that is no longer in the list does nothing. When a
 * unit closes or the application quits, controllers lose their unit but stay listed; they are
 * deleted by disposeEditWindow or with the host.
 */
#include "oc_ctl/auedit/AuEditorHostQt.h"

#include "base/String.h"
#include "oc_ctl/auedit/AuEditWindowCtlr.h"

#include <algorithm>

namespace ostrel_oc_ctl {

void AuEditorHostQt::install() { ostrel_model::AudioUnitEditBridge::setEditorHost(this); }

AuEditorHostQt::~AuEditorHostQt()
{
    // Another host installed in the meantime stays installed.
    if (ostrel_model::AudioUnitEditBridge::getEditorHost() == this)
        ostrel_model::AudioUnitEditBridge::setEditorHost(nullptr);
    // Whatever the helper left (a bridge let go without its close, the application ending
    // before the helper served the last requests): its window and timer go with the host.
    for (AuEditWindowCtlr* controller : controllers)
        delete controller;
    controllers.clear();
}

AuEditorHostQt* AuEditorHostQt::installed()
{
    return dynamic_cast<AuEditorHostQt*>(ostrel_model::AudioUnitEditBridge::getEditorHost());
}

// The pointer is only compared with the list, not dereferenced, so one to a deleted controller
// gives null.
AuEditWindowCtlr* AuEditorHostQt::find(void* controller) const
{
    const auto at = std::find(controllers.begin(), controllers.end(), static_cast<AuEditWindowCtlr*>(controller));
    return at == controllers.end() ? nullptr : *at;
}

void* AuEditorHostQt::createEditWindow(ostrel_model::AudioUnitEditBridge* bridge)
{
    if (!bridge || !bridge->getAudioUnit())
        return nullptr;
    const char* title = bridge->getWindowTitle() ? bridge->getWindowTitle()->getChars() : "";
    auto* controller = new AuEditWindowCtlr(bridge->getAudioUnit(), QString::fromUtf8(title));
    controllers.push_back(controller);
    return controller;
}

void AuEditorHostQt::showEditWindow(void* controller)
{
    if (AuEditWindowCtlr* c = find(controller))
        c->showEditWindow();
}

void AuEditorHostQt::closeEditWindow(void* controller)
{
    if (AuEditWindowCtlr* c = find(controller))
        c->closeEditWindow();
}

void AuEditorHostQt::disposeEditWindow(void* controller)
{
    AuEditWindowCtlr* c = find(controller);
    if (!c)
        return;
    // The entry leaves the list before the delete, so the list holds only living controllers.
    controllers.erase(std::find(controllers.begin(), controllers.end(), c));
    delete c;
}

void AuEditorHostQt::unitWillClose(ostrel_plat::HostedUnit* unit)
{
    // forgetUnit closes the window but leaves this list unchanged, so the loop stays valid.
    for (AuEditWindowCtlr* controller : controllers)
        if (controller->audioUnit() == unit)
            controller->forgetUnit();
}

void AuEditorHostQt::closeAllEditWindows()
{
    for (AuEditWindowCtlr* controller : controllers)
        controller->forgetUnit();
}

size_t AuEditorHostQt::numControllersOnUnits() const
{
    return size_t(std::count_if(controllers.begin(), controllers.end(),
                                [](const AuEditWindowCtlr* c) { return c->audioUnit() != nullptr; }));
}

} // namespace ostrel_oc_ctl
