// The play-mode indicator every step sequencer panel shows beside its transport: one table of
// short labels for the "Play Mode" values, shared so that all panels name a mode alike.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>

namespace ostrel_views {
class ZVLabel;
}

namespace ostrel_oc_ctl {

class ZCSeqPlayModeLabels {
public:
    // The label of play mode 1 to 9; an empty string for any other value.
    static QString labelForPlayMode(int32_t mode);
    // Shows a play mode on the indicator: 0 hides it, 1 to 9 set its text and show it, any other
    // value shows it with its previous text.
    static void showPlayMode(ostrel_views::ZVLabel* label, int32_t mode);
};

} // namespace ostrel_oc_ctl
