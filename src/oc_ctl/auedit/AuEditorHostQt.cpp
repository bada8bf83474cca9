#include "oc_ctl/auedit/AuEditorHostQt.h"

#include "base/String.h"
#include "oc_ctl/auedit/AuEditWindowCtlr.h"

namespace ostrel_oc_ctl {

void AuEditorHostQt::install() { ostrel_model::AudioUnitEditBridge::setEditorHost(this); }

AuEditorHostQt::~AuEditorHostQt()
{
    if (ostrel_model::AudioUnitEditBridge::getEditorHost() == this)
        ostrel_model::AudioUnitEditBridge::setEditorHost(nullptr);
}

void* AuEditorHostQt::createEditWindow(ostrel_model::AudioUnitEditBridge* bridge)
{
    if (!bridge || !bridge->getAudioUnit())
        return nullptr;
    const char* title = bridge->getWindowTitle() ? bridge->getWindowTitle()->getChars() : "";
    return new AuEditWindowCtlr(bridge->getAudioUnit(), QString::fromUtf8(title));
}

void AuEditorHostQt::showEditWindow(void* controller)
{
    if (controller)
        static_cast<AuEditWindowCtlr*>(controller)->showEditWindow();
}

void AuEditorHostQt::closeEditWindow(void* controller)
{
    if (controller)
        static_cast<AuEditWindowCtlr*>(controller)->closeEditWindow();
}

void AuEditorHostQt::disposeEditWindow(void* controller) { delete static_cast<AuEditWindowCtlr*>(controller); }

} // namespace ostrel_oc_ctl
