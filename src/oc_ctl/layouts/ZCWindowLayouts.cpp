#include "oc_ctl/layouts/ZCWindowLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/controls/ZVMenuButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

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

// The preferences window: the audio settings in the left column, the general ones in the right;
// the check boxes and the sync pair below them; Cancel and Save at the bottom. The companion
// plug-ins' install buttons and their status labels are made but stay hidden (nothing is
// installed on this platform).
constexpr float kPrefsWidth = 600.0f;
constexpr float kPrefsHeight = 420.0f;

void buildPrefs(ZCLayout& layout)
{
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("prefsPanel"), QSize(int(kPrefsWidth), int(kPrefsHeight)), QStringLiteral("Preferences"));
    struct MenuRow {
        const char* role;
        const char* caption;
        float column, width;
        int row;
    };
    static const MenuRow rows[] = {
        {"audioInputMenu", "Audio Input:", 0, 150, 0},
        {"audioOutputMenu", "Audio Output:", 0, 150, 1},
        {"bufferSizeMenu", "Buffer Size:", 0, 80, 2},
        {"controlRateMenu", "Control Rate:", 0, 55, 3},
        {"clockModeMenu", "Clock Mode:", 0, 80, 4},
        {"recordDepthMenu", "Record Depth:", 0, 55, 5},
        {"recordFormatMenu", "Record Format:", 0, 55, 6},
        {"startupActionMenu", "On Start-up:", 1, 150, 0},
        {"autoSaveMenu", "Auto-Save:", 1, 150, 1},
        {"logLevelMenu", "Log Level:", 1, 80, 2},
        {"reflectCcMenu", "Reflect Learned CCs:", 1, 80, 3},
        {"keyboardLayoutMenu", "Keyboard Layout:", 1, 80, 4},
        {"midiSchedulingMenu", "MIDI Scheduling:", 1, 80, 5},
        {"schedulingDeviceMenu", "Scheduling Output:", 1, 150, 6},
    };
    for (const MenuRow& row : rows) {
        const float x = row.column == 0 ? 10.0f : 300.0f;
        const float y = kPrefsHeight - 40.0f - 28.0f * float(row.row);
        auto* caption = layout.add<QLabel>(QString::fromLatin1(row.role) + QStringLiteral("Caption"), panel,
                                           QRectF(x, y, 130, 18));
        caption->setText(QString::fromLatin1(row.caption));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout.add<ZVMenuButton>(QString::fromLatin1(row.role), panel, QRectF(x + 136, y + 1, row.width, 16));
    }
    struct BoxRow {
        const char* role;
        const char* title;
        float x, y;
    };
    static const BoxRow boxes[] = {
        {"resetOnStopBox", "Reset on Stop", 10, 176},
        {"disableAutoRoutingBox", "Disable Auto-Routing", 10, 152},
        {"disableAuIoCheckingBox", "Disable AudioUnit I/O Checking", 10, 128},
        {"checkForUpdatesBox", "Check for Updates", 300, 176},
        {"autoSendCrashReportsBox", "Send Crash Reports Automatically", 300, 152},
    };
    for (const BoxRow& box : boxes)
        layout.add<QCheckBox>(QString::fromLatin1(box.role), panel, QRectF(box.x, box.y, 260, 20))
            ->setText(QString::fromLatin1(box.title));
    layout.add<QLabel>(QStringLiteral("syncCaption"), panel, QRectF(300, 128, 90, 20))->setText(QStringLiteral("MIDI Sync:"));
    layout.add<QRadioButton>(QStringLiteral("moreStableBtn"), panel, QRectF(300, 104, 120, 20))
        ->setText(QStringLiteral("More Stable"));
    layout.add<QRadioButton>(QStringLiteral("moreResponsiveBtn"), panel, QRectF(420, 104, 150, 20))
        ->setText(QStringLiteral("More Responsive"));
    layout.add<QLabel>(QStringLiteral("sampleOffsetCaption"), panel, QRectF(10, 100, 200, 20))
        ->setText(QStringLiteral("MIDI/Audio Sample Offset:"));
    addKitView<ZVNumberBox>(layout, QStringLiteral("sampleOffsetBox"), panel, QRectF(214, 101, 56, 18));
    static const char* const installRoles[] = {"installAuBtn",   "installVstBtn",   "installRwdBtn",
                                               "uninstallAuBtn", "uninstallVstBtn", "uninstallRwdBtn"};
    for (int i = 0; i < 6; ++i)
        addKitView<ZVButton>(layout, QString::fromLatin1(installRoles[i]), panel, QRectF(10 + 90 * i, 60, 84, 18))
            ->setHidden(true);
    for (const char* role : {"auStatusLabel", "vstStatusLabel", "rwdStatusLabel"})
        layout.add<QLabel>(QString::fromLatin1(role), panel, QRectF(10, 40, 100, 16))->setHidden(true);
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel, QRectF(kPrefsWidth - 200, 12, 90, 28),
                                           kZCMinXMargin | kZCMaxYMargin);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    auto* save = layout.add<QPushButton>(QStringLiteral("saveButton"), panel, QRectF(kPrefsWidth - 100, 12, 90, 28),
                                         kZCMinXMargin | kZCMaxYMargin);
    save->setText(QStringLiteral("Save"));
    save->setDefault(true);
}

// The patchbay window: the seven list areas one below the other in a scrolled column, Cancel and
// Save at the bottom. The controller sizes each area for its rows.
// The application style outlines a scroller's handle past its far side (right of a vertical bar,
// below a horizontal one), where a scroll area's frame would draw the line. The patchbay's list
// has no frame and its bar stands at the window's edge, so the handle lost that line. The handle
// is made two pixels narrower on that side, so the style's outline falls on the bar's last column.
class ZCInsetHandleStyle : public QProxyStyle {
public:
    ZCInsetHandleStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || sub != SC_ScrollBarSlider || !bar || r.isEmpty()) return r;
        if (bar->orientation == Qt::Vertical)
            r.adjust(0, 0, -2, 0);
        else
            r.adjust(0, 0, 0, -2);
        return r;
    }
};

void buildPatchbay(ZCLayout& layout)
{
    constexpr float kWidth = 460.0f;
    constexpr float kHeight = 560.0f;
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("patchbayPanel"), QSize(int(kWidth), int(kHeight)), QStringLiteral("Patchbay Setup"));
    auto* scroll = layout.add<QScrollArea>(QStringLiteral("listScroll"), panel, QRectF(0, 52, kWidth, kHeight - 52),
                                           kZCWidthSizable | kZCHeightSizable);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* barStyle = new ZCInsetHandleStyle();
    barStyle->setParent(scroll);
    scroll->verticalScrollBar()->setStyle(barStyle);
    scroll->horizontalScrollBar()->setStyle(barStyle);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("listContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const char* role :
         {"audioInBox", "audioOutBox", "midiInBox", "midiOutBox", "audioAuxBox", "midiAuxBox", "cvAuxBox"}) {
        auto* box = new QWidget(content);
        box->setObjectName(QString::fromLatin1(role));
        box->setAutoFillBackground(true);
        column->addWidget(box);
        layout.addOutlet(QString::fromLatin1(role), box);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    layout.addOutlet(QStringLiteral("listContent"), content);
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel, QRectF(kWidth - 200, 12, 90, 28),
                                           kZCMinXMargin | kZCMaxYMargin);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    auto* save = layout.add<QPushButton>(QStringLiteral("saveButton"), panel, QRectF(kWidth - 100, 12, 90, 28),
                                         kZCMinXMargin | kZCMaxYMargin);
    save->setText(QStringLiteral("Save"));
    save->setDefault(true);
}

} // namespace

void addWindowLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("TransportProto")] = buildTransport;
    table[QStringLiteral("PrefsProto")] = buildPrefs;
    table[QStringLiteral("PatchbayProto2")] = buildPatchbay;
}

} // namespace ostrel_oc_ctl
