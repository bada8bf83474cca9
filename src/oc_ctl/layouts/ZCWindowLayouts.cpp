#include "oc_ctl/layouts/ZCWindowLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kTransWidth = 1000.0f;
constexpr float kTransHeight = 44.0f;
constexpr float kRowY = 7.0f;
constexpr float kRowH = 20.0f;

// The transport bar, left to right: the view switch, reset, run/stop and record; the bar, beat
// and tempo boxes on the centre block; the groove amount; the transport loop; the RTA status;
// external sync (or the ReWire mark in its place); panic and the CPU load, all within the 800
// points of the narrowest project window. The message line and the loop's caption run above.
void buildTransport(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kTransWidth), int(kTransHeight));
    layout.addWindow(holder);
    auto* bar = layout.add<ZVBox>(QStringLiteral("transportView"), holder, QRectF(0, 0, kTransWidth, kTransHeight),
                                  kZCWidthSizable);
    bar->setFrame(QRectF(0, 0, kTransWidth, kTransHeight));
    auto row = [](float x, float w) { return QRectF(x, kRowY, w, kRowH); };
    auto caption = [](float x, float w) { return QRectF(x, kRowY + kRowH + 2, w, 12); };
    addKitView<ZVBlock>(layout, QStringLiteral("bgBlock"), bar, QRectF(0, 2, kTransWidth, kTransHeight - 2));
    addKitView<ZVGradient>(layout, QStringLiteral("topGradient"), bar, QRectF(0, kTransHeight - 8, kTransWidth, 8));
    addKitView<ZVMultiButton>(layout, QStringLiteral("navigateMBtn"), bar, row(4, 112));
    addKitView<ZVButton>(layout, QStringLiteral("resetBtn"), bar, row(120, 20));
    addKitView<ZVMultiButton>(layout, QStringLiteral("transMBtn"), bar, row(144, 44));
    addKitView<ZVButton>(layout, QStringLiteral("recBtn"), bar, row(192, 20));
    addKitView<ZVBlock>(layout, QStringLiteral("centerBlock"), bar, QRectF(218, 2, 160, 30));
    addKitView<ZVNumberBox>(layout, QStringLiteral("barValueNumBox"), bar, row(222, 36));
    addKitView<ZVLabel>(layout, QStringLiteral("beatBarLabel"), bar, row(258, 6));
    addKitView<ZVNumberBox>(layout, QStringLiteral("beatValueNumBox"), bar, row(264, 22));
    addKitView<ZVLabel>(layout, QStringLiteral("bpmLabel"), bar, row(288, 32));
    addKitView<ZVNumberBox>(layout, QStringLiteral("bpmNumBox"), bar, row(320, 52));
    addKitView<ZVLabel>(layout, QStringLiteral("grooveAmtLabel"), bar, row(382, 42));
    addKitView<ZVNumberBox>(layout, QStringLiteral("grooveAmtNumBox"), bar, row(424, 28));
    addKitView<ZVButton>(layout, QStringLiteral("transLoopStateBtn"), bar, row(458, 54));
    addKitView<ZVLabel>(layout, QStringLiteral("transLoopStateLbl"), bar, caption(458, 100));
    addKitView<ZVNumberBox>(layout, QStringLiteral("transLoopStartNumBox"), bar, row(516, 32));
    addKitView<ZVLabel>(layout, QStringLiteral("transLoopEndLbl"), bar, row(548, 18));
    addKitView<ZVNumberBox>(layout, QStringLiteral("transLoopEndNumBox"), bar, row(566, 32));
    addKitView<ZVButton>(layout, QStringLiteral("rtaCountBtn"), bar, row(602, 40));
    addKitView<ZVLabel>(layout, QStringLiteral("messageLabel"), bar, caption(602, 150));
    addKitView<ZVLabel>(layout, QStringLiteral("extSyncLabel"), bar, row(646, 32));
    addKitView<ZVButton>(layout, QStringLiteral("extSyncBtn"), bar, row(678, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("rewireLabel"), bar, row(646, 50));
    addKitView<ZVButton>(layout, QStringLiteral("panicBtn"), bar, row(700, 38));
    addKitView<ZVLabel>(layout, QStringLiteral("cpuLabel"), bar, row(740, 56));
}

} // namespace

void addWindowLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("TransportProto")] = buildTransport;
}

} // namespace ostrel_oc_ctl
