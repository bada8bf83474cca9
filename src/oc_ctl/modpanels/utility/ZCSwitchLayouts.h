// The body layouts of the switch panels, one builder shared by "CvSwitchProto",
// "MidiSwitchProto", "CvSwitch2Proto", "CvSwitchOutProto" and "AudioSwitchProto" (the last with
// the crossfade box): the mode row on top, where the beat-length and the input-range controls
// share one place since no mode shows both, and the position buttons below. Every widget is named
// after its outlet. Main thread only.
#pragma once

#include <QString>

namespace ostrel_oc_ctl {

constexpr float kSwitchBodyWidth = 640.0f;
constexpr float kSwitchBodyHeight = 56.0f;

// Registers the five layouts once and answers `nib`, or `fallback` when `nib` is empty.
QString switchBodyNib(const QString& nib, const char* fallback);

} // namespace ostrel_oc_ctl
