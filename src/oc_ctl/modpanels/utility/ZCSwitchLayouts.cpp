/*
 * Builds the body of the switch panels in code and files it under five layout names, so that a
 * panel can load it by name like any other layout. One builder serves the five names, and a flag
 * adds the crossfade pair for the audio switch. Registration happens while the namespace-level
 * constant is initialised, and switchBodyNib is the one entrance for other files.
 */
#include "oc_ctl/modpanels/utility/ZCSwitchLayouts.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

void buildSwitchBody(ZCLayout& layout, bool crossfade)
{
    constexpr float w = kSwitchBodyWidth, h = kSwitchBodyHeight;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, w, h));
    // Top row: the mode, then the one mode-dependent control of the mode shown.
    addKitView<ZVLabel>(layout, QStringLiteral("modeLbl"), body, QRectF(10, 31, 70, 16));
    addKitView<ZVMenuButton>(layout, QStringLiteral("modeMenuBtn"), body, QRectF(84, 31, 100, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("clockedLengthLbl"), body, QRectF(196, 31, 140, 16));
    addKitView<ZVNumberBox>(layout, QStringLiteral("clockedLengthNumBox"), body, QRectF(340, 31, 56, 16));
    // Takes the same frame as the beat-length label, x 196 and y 31, so the panel code has to hide
    // one of the two pairs or they are drawn over each other.
    addKitView<ZVLabel>(layout, QStringLiteral("progRangeLbl"), body, QRectF(196, 31, 140, 16));
    addKitView<ZVMenuButton>(layout, QStringLiteral("progRangeMenuBtn"), body, QRectF(340, 31, 110, 16));
    // Bottom row: the positions, and the audio switch's crossfade.
    addKitView<ZVLabel>(layout, QStringLiteral("switchLbl"), body, QRectF(10, 8, 70, 16));
    addKitView<ZVMultiButton>(layout, QStringLiteral("switchMultiBtn"), body, QRectF(84, 8, 240, 17));
    if (crossfade) {
        // The position buttons end at x 84 + 240 = 324, so the crossfade label can begin at 336 in
        // the same row.
        addKitView<ZVLabel>(layout, QStringLiteral("xFadeLbl"), body, QRectF(336, 8, 110, 16));
        addKitView<ZVNumberBox>(layout, QStringLiteral("xFadeNumBox"), body, QRectF(450, 8, 60, 16));
    }
}

const bool kSwLayoutsRegistered = [] {
    for (const char* name : {"CvSwitchProto", "MidiSwitchProto", "CvSwitch2Proto", "CvSwitchOutProto"})
        ZCLayouts::registerLayout(QString::fromLatin1(name), [](ZCLayout& layout) { buildSwitchBody(layout, false); });
    ZCLayouts::registerLayout(QStringLiteral("AudioSwitchProto"),
                              [](ZCLayout& layout) { buildSwitchBody(layout, true); });
    return true;
}();

} // namespace

// The name returned is meant for the layout loader; an empty `nib` selects the panel's built-in
// body.
QString switchBodyNib(const QString& nib, const char* fallback)
{
    (void)kSwLayoutsRegistered;
    return nib.isEmpty() ? QString::fromLatin1(fallback) : nib;
}

} // namespace ostrel_oc_ctl
