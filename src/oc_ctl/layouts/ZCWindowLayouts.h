// The layouts of the application's own windows and bars: "TransportProto" (the transport bar of
// a project window), "PrefsProto" (the preferences window) and "PatchbayProto2" (the patchbay
// window). Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

// Adds the builders to a layout table.
void addWindowLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
