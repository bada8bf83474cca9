// The layouts of the drum sequencer panel: "DrumSeqProto" (the body at four visible tracks:
// transport, rate and randomise in the left column, the step strip with its timing tabs and
// flag rows above the tracks, gate and humanise controls on the right, the track rows' column
// and the track header's place at the foot), "DrumSeqDetail" (sequence settings and the sixteen
// MIDI channel menus) and "DrumLeftHeaderProto" (each track's name, mute, key and octave on the
// track rows' 62-point pitch, track 1 at the top). Every widget is named after its outlet. Main
// thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

constexpr float kDrumBodyWidth = 640.0f;
// The body at four visible tracks; each further track adds its row's height.
constexpr float kDrumBodyHeight = 466.0f;
constexpr float kDrumTrackHeight = 62.0f;
constexpr float kDrumDetailHeight = 112.0f;
// The track column's left edge and the strip's visible width.
constexpr float kDrumStripX = 217.0f;
constexpr float kDrumStripWidth = 351.0f;
constexpr float kDrumHeaderWidth = 120.0f;

void addDrumSeqLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
