// The layouts of the poly-note and grid sequencer panels: "PolyNoteProto" and "GridSeqProto"
// (the note sequencer's controls around a step strip whose pitch row is a vertically scrolling
// pitch grid, with the note-name column beside it, the grid's slider, the grid-height menu and
// the section button; the grid panel adds its edit-mode button), "PolyNoteDetail" and
// "GridSeqDetail" (the note sequencer's detail view). Every widget is named after its outlet.
// Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

// The strip's document below the grid: the select, mute, control and gate rows with spacers.
constexpr float kPitchGridLowerHeight = 204.0f;

void addPitchGridLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
