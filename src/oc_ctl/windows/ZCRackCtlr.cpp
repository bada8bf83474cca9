#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/Command.h"
#include "base/String.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

ZCRackCtlr::ZCRackCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr) {}

ZCRackCtlr::~ZCRackCtlr()
{
    for (ostrel_base::Command* command : undoCommands_)
        command->release();
}

void ZCRackCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController*)
{
    if (!command) return;
    command->retain();
    undoCommands_.push_back(command);
}

void ZCRackCtlr::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum, ZCController*)
{
    const QString text = description ? QString::fromUtf8(description->getChars()) : QStringLiteral("Command");
    undoDescriptions_.append(QStringLiteral("%1 #%2").arg(text).arg(refNum));
}

void ZCRackCtlr::focusModuleCtlr(ZCModuleCtlr* panel, int32_t /*type*/, bool /*autoLoad*/)
{
    ZCModuleCtlr* previous = focused_.get();
    if (previous == panel) return;
    if (previous) previous->setFocusedToBrowser(false, nullptr);
    focused_ = panel ? panel->panelRef() : ZCPanelRef();
    if (panel) panel->setFocusedToBrowser(true, nullptr);
}

void ZCRackCtlr::unfocusModuleCtlr(ZCModuleCtlr* panel)
{
    if (!panel || focused_.get() != panel) return;
    focused_ = ZCPanelRef();
    panel->setFocusedToBrowser(false, nullptr);
}

} // namespace ostrel_oc_ctl
