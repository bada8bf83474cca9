// The layouts of the control, modulation and gate sequencer panels: "CtlSeqProto" and
// "GateSeqProto" (the bodies: transport, rate and value controls in the left column, the scrolling
// step strip in the middle, slew or gate controls and randomise in the right column),
// "CtlSeqDetail", "ModSeqDetail" (the modulation target in place of the custom range, record mode
// and step labels) and "GateSeqDetail". Every widget is named after its outlet. Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

// The bodies' size and the height of the step strip's document view.
constexpr float kCtlSeqBodyWidth = 640.0f;
constexpr float kCtlSeqBodyHeight = 330.0f;
constexpr float kCtlSeqDocHeight = 250.0f;
constexpr float kCtlSeqDetailHeight = 112.0f;

void addCtlSeqLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
