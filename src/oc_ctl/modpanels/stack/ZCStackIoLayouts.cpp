#include "oc_ctl/modpanels/stack/ZCStackIoLayouts.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"
#include "views/wells/ZVDragWells.h"

#include <QPushButton>
#include <QStringList>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kStackIoWidth = 640.0f;

// Frames count from the bottom edge. Title and bypass at the left; the MIDI row above the
// audio row, each a block holding its label, port menu, mute button and meter; the arrange
// mode at the right.
void buildStackInBody(ZCLayout& layout)
{
    constexpr float h = 52.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kStackIoWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kStackIoWidth, h));
    addKitView<ZVButton>(layout, QStringLiteral("groupOnOffBtn"), body, QRectF(10, 18, 18, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("groupTitleLbl"), body, QRectF(32, 19, 140, 16));
    addKitView<ZVBlock>(layout, QStringLiteral("midiBlock"), body, QRectF(180, 27, 330, 21));
    addKitView<ZVBlock>(layout, QStringLiteral("audioBlock"), body, QRectF(180, 4, 330, 21));
    for (auto [row, y] : {std::pair{"midi", 30.0f}, std::pair{"audio", 7.0f}}) {
        const QString r = QString::fromLatin1(row);
        addKitView<ZVLabel>(layout, r + QStringLiteral("InLbl"), body, QRectF(184, y, 80, 15));
        addKitView<ZVMenuButton>(layout, r + QStringLiteral("InMenu"), body, QRectF(268, y, 150, 15));
        addKitView<ZVButton>(layout, r + QStringLiteral("InMuteBtn"), body, QRectF(422, y, 36, 15));
    }
    addKitView<ZVMidiMeter>(layout, QStringLiteral("midiMeter"), body, QRectF(462, 30, 44, 15));
    addKitView<ZVMeter>(layout, QStringLiteral("audioMeter"), body, QRectF(462, 7, 44, 15));
    addKitView<ZVLabel>(layout, QStringLiteral("arrangeModeLbl"), body, QRectF(516, 19, 60, 15));
    addKitView<ZVMenuButton>(layout, QStringLiteral("arrangeModeMenu"), body, QRectF(580, 19, 50, 15));
}

// Top row: title, mute and solo, the record enables, the advanced settings menu. Then volume,
// pan, the track delay and the clip well; the eight aux send knobs; the port rows with the meters.
void buildStackOutBody(ZCLayout& layout)
{
    constexpr float h = 112.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kStackIoWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kStackIoWidth, h));
    addKitView<ZVLabel>(layout, QStringLiteral("groupTitleLbl"), body, QRectF(8, 88, 150, 16));
    addKitView<ZVButton>(layout, QStringLiteral("muteBtn"), body, QRectF(166, 86, 20, 18));
    addKitView<ZVButton>(layout, QStringLiteral("soloBtn"), body, QRectF(190, 86, 20, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("recLbl"), body, QRectF(220, 88, 30, 15));
    addKitView<ZVButton>(layout, QStringLiteral("audioRecBtn"), body, QRectF(254, 86, 18, 18));
    addKitView<ZVButton>(layout, QStringLiteral("midiRecBtn"), body, QRectF(276, 86, 18, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("detailMenu"), body, QRectF(614, 88, 16, 15));
    addKitView<ZVLabel>(layout, QStringLiteral("volumeLbl"), body, QRectF(8, 64, 34, 15));
    addKitView<ZVSlider>(layout, QStringLiteral("volumeSlider"), body, QRectF(46, 64, 220, 15));
    addKitView<ZVLabel>(layout, QStringLiteral("panLbl"), body, QRectF(272, 64, 30, 15));
    addKitView<ZVSlider>(layout, QStringLiteral("panSlider"), body, QRectF(306, 64, 100, 15));
    addKitView<ZVLabel>(layout, QStringLiteral("trackDelayLbl"), body, QRectF(412, 64, 40, 15));
    addKitView<ZVNumberBox>(layout, QStringLiteral("trackDelayNumBox"), body, QRectF(456, 64, 54, 15));
    addKitView<ZVMenuButton>(layout, QStringLiteral("trackDelayTypeMenu"), body, QRectF(514, 64, 28, 15));
    addKitView<ZVMidiClipWell>(layout, QStringLiteral("midiClipWell"), body, QRectF(596, 56, 32, 28));
    for (int i = 0; i < 8; ++i)
        addKitView<ZVKnob>(layout, QStringLiteral("aux%1Knob").arg(i + 1), body, QRectF(46 + i * 34, 28, 28, 30));
    addKitView<ZVLabel>(layout, QStringLiteral("midiOutLbl"), body, QRectF(8, 6, 62, 15));
    addKitView<ZVMenuButton>(layout, QStringLiteral("midiOutMenu"), body, QRectF(74, 6, 120, 15));
    addKitView<ZVButton>(layout, QStringLiteral("midiOutMuteBtn"), body, QRectF(198, 6, 36, 15));
    addKitView<ZVLabel>(layout, QStringLiteral("audioOutLbl"), body, QRectF(240, 6, 62, 15));
    addKitView<ZVMenuButton>(layout, QStringLiteral("audioOutMenu"), body, QRectF(306, 6, 120, 15));
    addKitView<ZVButton>(layout, QStringLiteral("audioOutMuteBtn"), body, QRectF(430, 6, 36, 15));
    addKitView<ZVMidiMeter>(layout, QStringLiteral("midiMeter"), body, QRectF(474, 6, 44, 15));
    addKitView<ZVAudioMeter>(layout, QStringLiteral("audioMeter"), body, QRectF(526, 4, 104, 19));
}

// The advanced settings: a caption over eight pre/post switches, OK and Cancel.
void buildStackOutDetail(ZCLayout& layout)
{
    constexpr int w = 320, h = 300;
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("panel"), QSize(w, h), QStringLiteral("Advanced Settings"));
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, w, h));
    addKitView<ZVLabel>(layout, QStringLiteral("titleLbl"), box, QRectF(10, h - 30, w - 20, 18));
    for (int i = 0; i < 8; ++i) {
        const float y = float(h - 58 - i * 24);
        addKitView<ZVLabel>(layout, QStringLiteral("aux%1Lbl").arg(i + 1), box, QRectF(20, y, 110, 18));
        addKitView<ZVMultiButton>(layout, QStringLiteral("aux%1MBtn").arg(i + 1), box, QRectF(140, y, 120, 18));
    }
    for (auto [role, title, x] : {std::tuple{"okButton", "OK", 220}, std::tuple{"cancelButton", "Cancel", 124}}) {
        auto* b = layout.add<QPushButton>(QString::fromLatin1(role), panel, QRectF(x, 12, 88, 28));
        b->setText(QString::fromLatin1(title));
        b->setAutoDefault(false);
    }
}


// The routing box of the stack input: the stack's ports in from the outside world over one row
// of sockets (the module's outputs into the stack). y counts from the bottom edge; the sockets
// take the lowest 40 points, under a 114-point band of controls.
void buildStackInRoutingBody(ZCLayout& layout)
{
    constexpr float h = 154.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kStackIoWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kStackIoWidth, h));
    addKitView<ZVLabel>(layout, QStringLiteral("groupTitleLbl"), body, QRectF(8, 132, 200, 16));
    struct Row {
        const char* stem;
        float x, y;
        bool mute;
    };
    for (const Row& r : {Row{"clockIn", 8, 108, false}, Row{"midiIn", 8, 86, true}, Row{"audioIn", 8, 64, true},
                         Row{"cv1In", 330, 108, false}, Row{"cv2In", 330, 86, false}, Row{"cv3In", 330, 64, false}}) {
        const QString stem = QString::fromLatin1(r.stem);
        addKitView<ZVLabel>(layout, stem + QStringLiteral("Lbl"), body, QRectF(r.x, r.y, 70, 15));
        addKitView<ZVMenuButton>(layout, stem + QStringLiteral("Menu"), body, QRectF(r.x + 74, r.y, 150, 15));
        if (r.mute) addKitView<ZVButton>(layout, stem + QStringLiteral("MuteBtn"), body, QRectF(r.x + 228, r.y, 36, 15));
    }
    addKitView<ZVLabel>(layout, QStringLiteral("clkOffsetBuffersLbl"), body, QRectF(8, 42, 140, 15));
    addKitView<ZVNumberBox>(layout, QStringLiteral("clkOffsetBuffersNumBox"), body, QRectF(152, 42, 64, 15));
    addKitView<ZVLabel>(layout, QStringLiteral("clkOffsetMsLbl"), body, QRectF(230, 42, 170, 15));
    addKitView<ZVNumberBox>(layout, QStringLiteral("clkOffsetMsNumBox"), body, QRectF(404, 42, 64, 15));
}

// The routing box of the stack output: one row of sockets (the module's inputs from the stack)
// under a 20-point margin, then the stack's ports out in three columns: MIDI, audio and clock,
// the three CV lines, the eight aux sends.
void buildStackOutRoutingBody(ZCLayout& layout)
{
    constexpr float h = 160.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kStackIoWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kStackIoWidth, h));
    QStringList stems = {QStringLiteral("midiOut"), QStringLiteral("audioOut"), QStringLiteral("clockOut"),
                         QStringLiteral("cv1Out"),  QStringLiteral("cv2Out"),   QStringLiteral("cv3Out")};
    for (int i = 1; i <= 8; ++i) stems << QStringLiteral("audioAux%1").arg(i);
    stems << QStringLiteral("groupTitle");
    for (int i = 0; i < stems.size(); ++i) {
        const float x = 8 + (i % 3) * 210.0f;
        const float y = 98 - (i / 3) * 22.0f;
        if (stems[i] == QLatin1String("groupTitle")) {
            addKitView<ZVLabel>(layout, QStringLiteral("groupTitleLbl"), body, QRectF(x, y, 200, 15));
            continue;
        }
        addKitView<ZVLabel>(layout, stems[i] + QStringLiteral("Lbl"), body, QRectF(x, y, 62, 15));
        addKitView<ZVMenuButton>(layout, stems[i] + QStringLiteral("Menu"), body, QRectF(x + 66, y, 136, 15));
    }
    // Hidden and unbound: the output module has no port mutes.
    addKitView<ZVButton>(layout, QStringLiteral("midiOutMuteBtn"), body, QRectF(8, 2, 36, 15));
    addKitView<ZVButton>(layout, QStringLiteral("audioOutMuteBtn"), body, QRectF(48, 2, 36, 15));
}

// A placeholder's routing box: its name and the close button, moved back under the top edge
// whenever the box stretches.
void buildPlaceholderRoutingBody(ZCLayout& layout)
{
    constexpr float h = 100.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kStackIoWidth), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kStackIoWidth, h));
    addKitView<ZVLabel>(layout, QStringLiteral("labelView"), body, QRectF(60, h - 42, kStackIoWidth - 120, 34));
    addKitView<ZVButton>(layout, QStringLiteral("closeBtn"), body, QRectF(kStackIoWidth - 26, h - 24, 16, 16));
}

} // namespace

void registerStackIoLayouts()
{
    static const bool registered = [] {
        ZCLayouts::registerLayout(QStringLiteral("GroupInProto"), buildStackInBody);
        ZCLayouts::registerLayout(QStringLiteral("GroupOutProto"), buildStackOutBody);
        ZCLayouts::registerLayout(QStringLiteral("GroupOutDetailProto"), buildStackOutDetail);
        // The plug-in variants of the stack modules have the same boxes.
        for (const char* name : {"GroupInRoutingProto", "GroupInPluginRoutingProto"})
            ZCLayouts::registerLayout(QString::fromLatin1(name), buildStackInRoutingBody);
        for (const char* name : {"GroupOutRoutingProto", "GroupOutPluginRoutingProto"})
            ZCLayouts::registerLayout(QString::fromLatin1(name), buildStackOutRoutingBody);
        ZCLayouts::registerLayout(QStringLiteral("PlaceholderRoutingProto"), buildPlaceholderRoutingBody);
        return true;
    }();
    (void)registered;
}

} // namespace ostrel_oc_ctl
