// The body layouts of the small stack panels: "BlankProto" (the blank panel: the module's type
// name and identifier) and "PlaceholderProto" (the placeholder's name and its close button).
// Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

void addModPanelLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
