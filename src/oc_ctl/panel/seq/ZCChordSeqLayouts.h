// The layouts of the chord sequencer panel: "ChordSeqProto" (the note sequencer's controls around
// a step strip whose pitch row is the chord row, taller by the chord steps' height, with the
// row titles beside it and the arp-mode, best-chord and grid-height menus), "ChordSeqDetail"
// (the note sequencer's detail view) and "ChordStepProto" (one chord step: six menus and six
// voice labels in a 48-point column). Every widget is named after its outlet. Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

constexpr float kChordBodyHeight = 524.0f;
constexpr float kChordStepWidth = 48.0f;
constexpr float kChordStepHeight = 206.0f;

void addChordSeqLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
