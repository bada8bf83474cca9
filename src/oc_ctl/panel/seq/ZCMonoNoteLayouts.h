// The layouts of the note sequencer panel: "MonoNoteProto" (the body: transport, rate and pitch
// controls in the left column, the scrolling step strip with its edit tabs in the middle, the
// gate and velocity controls in the right column) and "MonoNoteDetail" (the run settings, MIDI
// options, labels and the MIDI clip well). Every widget is named after its outlet. Main thread
// only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <functional>
#include <map>

namespace ostrel_oc_ctl {

// The body's size and the height of the step strip's document view.
constexpr float kMonoNoteBodyWidth = 640.0f;
constexpr float kMonoNoteBodyHeight = 456.0f;
constexpr float kMonoNoteDocHeight = 378.0f;

void addMonoNoteLayouts(std::map<QString, ZCLayoutBuilder>& table);

// For the layouts of the panels built on the note sequencer's: the body's controls and blocks
// (not the step strip), less the roles `skip` answers true for, and the detail view.
void addMonoNoteBodyItems(ZCLayout& layout, QWidget* body, const std::function<bool(const QString&)>& skip);
void buildMonoNoteDetailLayout(ZCLayout& layout);

} // namespace ostrel_oc_ctl
