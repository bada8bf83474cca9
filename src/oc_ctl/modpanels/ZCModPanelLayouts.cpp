/*
 * Builds the bodies of two small panels in code: each builder makes a holder, registers it with
 * the layout and hangs a "bodyView" box with named children in it, and those names are what a
 * panel later searches for.
 */
#include "oc_ctl/modpanels/ZCModPanelLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kWidth = 640.0f;

void buildBlankBody(ZCLayout& layout)
{
    // The same 44 as ZCBlankCtlr::kBodyHeight, written separately, so the two have to change
    // together.
    constexpr float h = 44.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kWidth, h));
    // The title spans 22 to 38 and the identifier below 5 to 21, so the rows do not overlap.
    addKitView<ZVLabel>(layout, QStringLiteral("titleLbl"), body, QRectF(20, 22, kWidth - 40, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("refLbl"), body, QRectF(20, 5, kWidth - 40, 16));
}

void buildPlaceholderBody(ZCLayout& layout)
{
    constexpr float h = 100.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kWidth, h));
    // The panel moves the two back under the top edge whenever it stretches the body.
    // Tall enough for the 24-point "Placeholder" font.
    addKitView<ZVLabel>(layout, QStringLiteral("labelView"), body, QRectF(60, h - 42, kWidth - 120, 34));
    // With h = 100 the button spans 76 to 92 and the label above 58 to 92, so their tops line up.
    addKitView<ZVButton>(layout, QStringLiteral("closeBtn"), body, QRectF(kWidth - 26, h - 24, 16, 16));
}

} // namespace

void addModPanelLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("BlankProto")] = buildBlankBody;
    table[QStringLiteral("PlaceholderProto")] = buildPlaceholderBody;
}

} // namespace ostrel_oc_ctl
