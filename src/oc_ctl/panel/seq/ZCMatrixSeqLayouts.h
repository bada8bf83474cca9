// The layouts of the matrix sequencer panel: "MatrixSeqProto" (the body: transport, rate, pitch
// and randomise in the left column; the step strip with the note matrix, its rows' mute buttons
// and base-note boxes at its left, the timing tabs beside the gate row and the flag rows' labels
// and actions; gate controls and the flag rows' clear buttons on the right; generate and evolve
// above, octave and row labels below) and "MatrixSeqDetail" (sequence and run settings). Every
// widget is named after its outlet. Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

constexpr float kMatrixSeqBodyWidth = 640.0f;
constexpr float kMatrixSeqBodyHeight = 480.0f;
constexpr float kMatrixSeqDetailHeight = 112.0f;
// The strip's place in the body and the note matrix's place and row pitch in the strip.
constexpr float kMatrixSeqStripX = 217.0f;
constexpr float kMatrixSeqStripY = 46.0f;
constexpr float kMatrixSeqStripWidth = 351.0f;
constexpr float kMatrixSeqMatrixY = 170.0f;
constexpr float kMatrixSeqRowHeight = 14.0f;

void addMatrixSeqLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
