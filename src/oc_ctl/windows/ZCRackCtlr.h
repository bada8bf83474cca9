// ZCRackCtlr: the rack window as the panels of its stacks see it: the undo list every group
// passes its entries to, and the one panel focused for the browser (its preset well lit). The
// rack-and-stack windows build on this base.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"
#include "oc_ctl/panel/ZCPanelRef.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ostrel_base {
class Command;
}

namespace ostrel_oc_ctl {

class ZCModuleCtlr;

class ZCRackCtlr : public ZCController {
public:
    explicit ZCRackCtlr(ZCMainCtlr* mainCtlr);
    ~ZCRackCtlr() override;

    // The undo list: commands (retained) and described entries, in arrival order.
    void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller);
    void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                         ZCController* controller) override;
    const std::vector<ostrel_base::Command*>& undoCommands() const { return undoCommands_; }
    const QStringList& undoDescriptions() const { return undoDescriptions_; }

    // The panel the browser loads into: focusing another releases the one before.
    void focusModuleCtlr(ZCModuleCtlr* panel, int32_t type, bool autoLoad);
    void unfocusModuleCtlr(ZCModuleCtlr* panel);
    ZCModuleCtlr* focusedModuleCtlr() const { return focused_.get(); }

private:
    std::vector<ostrel_base::Command*> undoCommands_;
    QStringList undoDescriptions_;
    ZCPanelRef focused_;
};

} // namespace ostrel_oc_ctl
