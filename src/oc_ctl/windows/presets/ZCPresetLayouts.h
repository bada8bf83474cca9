// The layouts of a stack's presets: "GroupPresetProto" (the rack's preset panel: the playlist
// switches and length, the quantisation menu, the preset list with its scroller and the preset
// buttons) and "PresetDetailProto" (the preset detail sheet). Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

void addPresetLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
