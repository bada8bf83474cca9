#include "oc_ctl/windows/ZCGroupCtlr.h"

#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"

namespace ostrel_oc_ctl {

ZCGroupCtlr::ZCGroupCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack, const QString& name)
    : ZCController(mainCtlr), rack_(rack), name_(name)
{
    setParent(rack);
}

QString ZCGroupCtlr::nameForPreset(int32_t presetNum) const
{
    auto it = presetNames_.find(presetNum);
    return it != presetNames_.end() ? it->second : QStringLiteral("Unknown");
}

void ZCGroupCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller)
{
    if (rack_) rack_->registerUndoableCommand(command, controller);
}

void ZCGroupCtlr::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                  ZCController* controller)
{
    if (rack_) rack_->registerUndoableCommandWithDesc(description, refNum, controller);
}

bool ZCGroupCtlr::confirmDeleteModule(ZCModuleCtlr* panel)
{
    if (!panel) return false;
    const ZCPanelRef ref = panel->panelRef();
    const ostrel_base::EntityId module = panel->moduleEid();
    ZCConfirmationCtlr confirm;
    const int32_t answer = confirm.runModalWithMessage(
        QStringLiteral("Delete module \"%1\" from %2?").arg(panel->moduleName(), name_), QStringLiteral("Delete Module"),
        0, 0, nullptr);
    // The dialog ran the interface: the panel may be gone already.
    ZCModuleCtlr* still = ref.get();
    if (answer != 1 || !still) return false;
    // The question came from the panel's own menu: the panel goes once that call is over.
    if (stack_) stack_->removeModuleCtlrLater(still);
    deleteModule(module);
    return true;
}

} // namespace ostrel_oc_ctl
