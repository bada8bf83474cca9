// The layouts of the shared dialogs: "MessageProto", "ConfirmationProto", "ProgressProto" and
// "QuitChangesProto2". Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

// Adds the dialogs' builders to a layout table.
void addDialogLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
