// The device panels' bodies and their bindings.
#include "oc_ctl/modpanels/stack/ZCDeviceIoCtlrs.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVCvMeter.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"

namespace ostrel_oc_ctl {

// Named, so its helpers meet no neighbour's of the same name in a unity batch.
namespace deviceio {

using namespace ostrel_views;

// Shared by the six bodies. The rightmost control, the meter, ends at 398 + 150 = 548, so each
// line fits with room to spare.
constexpr float kWidth = 640.0f;

// Each builder calls this first, because the returned box is the parent of the controls it then
// adds. The box fills its holder and carries the outlet name "bodyView".
QWidget* addBody(ZCLayout& layout, float h)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kWidth), int(h));
    layout.addWindow(holder);
    return addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kWidth, h));
}

// One line: caption, port menu, mute and meter; frames count from the bottom edge.
template <class Meter>
void addPortLine(ZCLayout& layout, QWidget* body, float y, const char* label, const char* menu, const char* mute,
                 const char* meter)
{
    // The offsets centre the lower controls on the 18-high menu: the label is 16 high and raised
    // by 1, the meter 14 high and raised by 2. For y = 6 the menu spans 6 to 24, the label 7 to 23
    // and the meter 8 to 22, with 15 as their common middle.
    addKitView<ZVLabel>(layout, QString::fromLatin1(label), body, QRectF(8, y + 1, 100, 16));
    addKitView<ZVMenuButton>(layout, QString::fromLatin1(menu), body, QRectF(112, y, 220, 18));
    // Audio lines pass null here, since their mute button sits in the volume row instead.
    if (mute) addKitView<ZVButton>(layout, QString::fromLatin1(mute), body, QRectF(340, y, 50, 18));
    addKitView<Meter>(layout, QString::fromLatin1(meter), body, QRectF(398, y + 2, 150, 14));
}

// The outlet names are put together from the direction: "Out" gives "midiOutLbl", "midiOutMenu"
// and "midiOutMuteBtn". The createBindings() methods look the controls up by these exact strings
// and skip a role they don't find, so a renamed outlet would stay unbound without any error. The
// meter is "midiMeter" in both directions.
void buildMidi(ZCLayout& layout, const char* dir)
{
    QWidget* body = addBody(layout, 30);
    const QString d = QString::fromLatin1(dir);
    // The byte arrays are named locals because constData() points into them and must stay valid
    // through the addPortLine() call.
    const QByteArray lbl = (QStringLiteral("midi") + d + QStringLiteral("Lbl")).toLatin1();
    const QByteArray menu = (QStringLiteral("midi") + d + QStringLiteral("Menu")).toLatin1();
    const QByteArray mute = (QStringLiteral("midi") + d + QStringLiteral("MuteBtn")).toLatin1();
    addPortLine<ZVMidiMeter>(layout, body, 6, lbl.constData(), menu.constData(), mute.constData(), "midiMeter");
}

// Two rows in a body 54 high: the volume row at 30 and the port line at 6. As frames count from
// the bottom, the volume row is the upper one, spanning 30 to 48. Only the output body gets a
// number box, which its panel binds together with the slider.
void buildAudio(ZCLayout& layout, const char* dir, bool withBox)
{
    QWidget* body = addBody(layout, 54);
    addKitView<ZVButton>(layout, QStringLiteral("muteBtn"), body, QRectF(8, 30, 50, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("volumeLbl"), body, QRectF(62, 31, 44, 16));
    addKitView<ZVSlider>(layout, QStringLiteral("volumeSlider"), body, QRectF(112, 30, 220, 18));
    if (withBox) addKitView<ZVNumberBox>(layout, QStringLiteral("volumeNumBox"), body, QRectF(340, 30, 50, 18));
    const QString d = QString::fromLatin1(dir);
    const QByteArray lbl = (QStringLiteral("audio") + d + QStringLiteral("Lbl")).toLatin1();
    const QByteArray menu = (QStringLiteral("audio") + d + QStringLiteral("Menu")).toLatin1();
    addPortLine<ZVMeter>(layout, body, 6, lbl.constData(), menu.constData(), nullptr, "audioMeter");
}

void buildCv(ZCLayout& layout, const char* dir)
{
    QWidget* body = addBody(layout, 54);
    for (int k = 1; k <= 2; ++k) {
        const QString d = QString::fromLatin1(dir) + QString::number(k);
        const QByteArray lbl = (QStringLiteral("cv") + d + QStringLiteral("Lbl")).toLatin1();
        const QByteArray menu = (QStringLiteral("cv") + d + QStringLiteral("Menu")).toLatin1();
        const QByteArray mute = QStringLiteral("cv%1MuteBtn").arg(k).toLatin1();
        const QByteArray meter = QStringLiteral("cv%1Meter").arg(k).toLatin1();
        addPortLine<ZVCvMeter>(layout, body, k == 1 ? 30 : 6, lbl.constData(), menu.constData(), mute.constData(),
                               meter.constData());
    }
}

// The body layouts, registered before the first panel loads one.
QString nib(const char* name)
{
    // A function-local static is initialised once, on the first call, so the first device panel of
    // any kind registers the six layouts and later panels only get their name converted. A new
    // body has to be added to this list under the name its panel's constructor passes.
    static const bool registered = [] {
        ZCLayouts::registerLayout(QStringLiteral("MidiOutProto"), [](ZCLayout& l) { buildMidi(l, "Out"); });
        ZCLayouts::registerLayout(QStringLiteral("MidiInProto"), [](ZCLayout& l) { buildMidi(l, "In"); });
        ZCLayouts::registerLayout(QStringLiteral("AudioOutProto"), [](ZCLayout& l) { buildAudio(l, "Out", true); });
        ZCLayouts::registerLayout(QStringLiteral("AudioInProto"), [](ZCLayout& l) { buildAudio(l, "In", false); });
        ZCLayouts::registerLayout(QStringLiteral("CvOutProto"), [](ZCLayout& l) { buildCv(l, "Out"); });
        ZCLayouts::registerLayout(QStringLiteral("CvInProto"), [](ZCLayout& l) { buildCv(l, "In"); });
        return true;
    }();
    (void)registered;
    return QString::fromLatin1(name);
}

} // namespace deviceio

// deviceio::nib() runs while the base's arguments are being evaluated, so the layouts are
// registered before the base constructor starts and could ask for one.
ZCDeviceIoPanel::ZCDeviceIoPanel(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const char* bodyNib, const char* settingsDir,
                                 bool settings, ZCController* parent)
    : ZCStackIoPanel(name, title, refStr, eid, deviceio::nib(bodyNib), parent),
      settingsDir_(QString::fromLatin1(settingsDir)), settings_(settings)
{
}

void ZCDeviceIoPanel::setupDevicePortMenu(const char* role, int32_t paramId, int32_t type, int32_t mode,
                                          const char* font)
{
    // A role the body lacks is skipped, so a layout may leave a menu out.
    auto* menu = bodyOutlet<ostrel_views::ZVMenuButton>(role);
    if (!menu) return;
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    // Font and colour are set after the menu is bound, so they replace any that the binding step
    // gives it.
    setupPatchbayPortMenu(menu, paramId, type, mode);
    menu->setFontAttrs(vm.getFontAttrs(QString::fromLatin1(font)));
    menu->setTextColor(vm.getColor(QStringLiteral("Gray9Clr")));
}

void ZCDeviceIoPanel::setupMuteButton(const char* role, int32_t paramId)
{
    auto* button = bodyOutlet<ostrel_views::ZVButton>(role);
    if (!button) return;
    // Bound at index 0. The look is applied afterwards, and the border path is cleared last, once
    // corner style and radius have their new values.
    setupButton(button, paramId, 0, QStringLiteral("Mute"), 0);
    button->setTextColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray9Clr")));
    button->setDrawBorder(false);
    button->setAllCornerStyles(1);
    button->setCornerRadius(8);
    button->clearBorderPath();
}

// The six constructors differ only in layout name, settings directory and settings flag. The
// layout file name a caller passes is ignored: each class is tied to its own body, because its
// createBindings() looks up that body's outlets.
#define ZC_DEVICE_PANEL_CTOR(Cls, nibName, dir, settings)                                                            \
    Cls::Cls(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,     \
             const QString& /*nibFile*/, ZCController* parent)                                                       \
        : ZCDeviceIoPanel(name, title, refStr, eid, nibName, dir, settings, parent)                                 \
    {                                                                                                                \
    }

// The first string has to match a name registered in deviceio::nib(). The last argument is true
// for the MIDI and CV panels and false for the two audio panels.
ZC_DEVICE_PANEL_CTOR(ZCMidiOutCtlr, "MidiOutProto", "MidiOut", true)
ZC_DEVICE_PANEL_CTOR(ZCMidiInCtlr, "MidiInProto", "MidiIn", true)
ZC_DEVICE_PANEL_CTOR(ZCAudioOutCtlr, "AudioOutProto", "AudioOut", false)
ZC_DEVICE_PANEL_CTOR(ZCAudioInCtlr, "AudioInProto", "AudioIn", false)
ZC_DEVICE_PANEL_CTOR(ZCCvOutCtlr, "CvOutProto", "CvOut", true)
ZC_DEVICE_PANEL_CTOR(ZCCvInCtlr, "CvInProto", "CvIn", true)

#undef ZC_DEVICE_PANEL_CTOR

void ZCMidiOutCtlr::createBindings()
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("midiOutLbl"))
        setupLabel(label, QStringLiteral("MIDI Output"), ostrel_views::ZVLabel::kRight);
    // The MIDI input panel uses the same parameters for mute (334) and meter (495); only the port
    // menu differs, with 188 here and 191 there. A change to a shared number belongs in both
    // panels.
    setupMuteButton("midiOutMuteBtn", 334);
    setupDevicePortMenu("midiOutMenu", 188, kPortTypeMidi, kPortModeOutput, "NarrowFont2");
    if (auto* meter = bodyOutlet<ostrel_views::ZVMidiMeter>("midiMeter")) {
        meter->setFontAttrs(vm.getFontAttrs(QStringLiteral("NarrowFont2")));
        setupMidiMeter(meter, 495);
        setActivityMeter(meter);
    }
    // Runs once the bindings above exist, as a control bound after it would miss this first
    // refresh. The same two closing calls, in this order, appear in each of the six panels.
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
}

void ZCMidiInCtlr::createBindings()
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("midiInLbl"))
        setupLabel(label, QStringLiteral("MIDI Input"), ostrel_views::ZVLabel::kRight);
    // The button and menu names carry "In", matching what buildMidi() makes for that direction,
    // while the meter's name is the same as in the output panel.
    setupMuteButton("midiInMuteBtn", 334);
    setupDevicePortMenu("midiInMenu", 191, kPortTypeMidi, kPortModeInput, "NarrowFont2");
    if (auto* meter = bodyOutlet<ostrel_views::ZVMidiMeter>("midiMeter")) {
        meter->setFontAttrs(vm.getFontAttrs(QStringLiteral("NarrowFont2")));
        setupMidiMeter(meter, 495);
        setActivityMeter(meter);
    }
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
}

void ZCAudioOutCtlr::createBindings()
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    setupMuteButton("muteBtn", 58);
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("volumeLbl"))
        setupLabel(label, QStringLiteral("Vol"), ostrel_views::ZVLabel::kRight);
    auto* slider = bodyOutlet<ostrel_views::ZVSlider>("volumeSlider");
    auto* box = bodyOutlet<ostrel_views::ZVNumberBox>("volumeNumBox");
    // Slider and number box are bound as a pair to parameter 437 over 0 to 110, so if either is
    // absent from the body neither is bound.
    if (slider && box) setupSliderWithNumBox(slider, box, 437, 0, 0.0f, 110.0f, 2, 0);
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("audioOutLbl"))
        setupLabel(label, QStringLiteral("Audio Output"), ostrel_views::ZVLabel::kRight);
    setupDevicePortMenu("audioOutMenu", 193, kPortTypeAudio, kPortModeOutput, "NarrowFont2");
    auto* meter = bodyOutlet<ostrel_views::ZVMeter>("audioMeter");
    if (meter) setupMeter(meter, 333);
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
    // The level range of -50 to 6 is the same in both audio panels and is set after the meter has
    // been bound and the views refreshed.
    setupLevelMeter(meter, -50.0f, 6.0f, vm.getColor(QStringLiteral("MedBgColor")));
    if (slider) slider->setDrawBackground(false);
}

void ZCAudioInCtlr::createBindings()
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    setupMuteButton("muteBtn", 58);
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("volumeLbl"))
        setupLabel(label, QStringLiteral("Vol"), ostrel_views::ZVLabel::kRight);
    auto* slider = bodyOutlet<ostrel_views::ZVSlider>("volumeSlider");
    // buildAudio() makes no number box for the input body, so the slider is bound alone, to the
    // same parameter and range as in the output panel. The panel also makes itself the slider's
    // delegate here, a step the output panel doesn't write out.
    if (slider) {
        setupSlider(slider, 437, 0, 0.0f, 110.0f, 2);
        slider->setDelegate(this);
    }
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("audioInLbl"))
        setupLabel(label, QStringLiteral("Audio Input"), ostrel_views::ZVLabel::kRight);
    setupDevicePortMenu("audioInMenu", 192, kPortTypeAudio, kPortModeInput, "NarrowFont2");
    auto* meter = bodyOutlet<ostrel_views::ZVMeter>("audioMeter");
    if (meter) setupMeter(meter, 333);
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
    setupLevelMeter(meter, -50.0f, 6.0f, vm.getColor(QStringLiteral("MedBgColor")));
    if (slider) slider->setDrawBackground(false);
}

void ZCCvOutCtlr::createBindings()
{
    // The detail button is optional, so it is tested before it gets its colour.
    if (showDetailBtn())
        showDetailBtn()->setBackgroundColor(
            ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("MedBgColor")));
    // The port type is a plain 0 here, where the MIDI and audio panels pass a named type. Each
    // line has its own menu parameter, 351 and 352 for output, against 337 and 338 in the input
    // panel.
    setupDevicePortMenu("cvOut1Menu", 351, 0, kPortModeOutput, "SuperWhite");
    setupDevicePortMenu("cvOut2Menu", 352, 0, kPortModeOutput, "SuperWhite");
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("cvOut1Lbl"))
        setupLabel(label, QStringLiteral("CV Out 1"), ostrel_views::ZVLabel::kRight);
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("cvOut2Lbl"))
        setupLabel(label, QStringLiteral("CV Out 2"), ostrel_views::ZVLabel::kRight);
    // The two mute parameters, 58 and 41, don't follow each other, so the second can't be worked
    // out from the first.
    setupMuteButton("cv1MuteBtn", 58);
    setupMuteButton("cv2MuteBtn", 41);
    // Both meters read parameter 496 and are told apart by index alone. Outlet names count from 1
    // and indexes from 0, so "cv2Meter" takes index 1.
    if (auto* meter = bodyOutlet<ostrel_views::ZVCvMeter>("cv1Meter")) setupCvMeter(meter, 496, 0);
    if (auto* meter = bodyOutlet<ostrel_views::ZVCvMeter>("cv2Meter")) setupCvMeter(meter, 496, 1);
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
}

void ZCCvInCtlr::createBindings()
{
    if (showDetailBtn())
        showDetailBtn()->setBackgroundColor(
            ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("MedBgColor")));
    // Apart from the menu parameters, the port mode and the captions, this follows the CV output
    // panel: mutes 58 and 41, and meters on 496 at indexes 0 and 1. An edit to those shared
    // numbers has to be made in both methods.
    setupDevicePortMenu("cvIn1Menu", 337, 0, kPortModeInput, "SuperWhite");
    setupDevicePortMenu("cvIn2Menu", 338, 0, kPortModeInput, "SuperWhite");
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("cvIn1Lbl"))
        setupLabel(label, QStringLiteral("CV In 1"), ostrel_views::ZVLabel::kRight);
    if (auto* label = bodyOutlet<ostrel_views::ZVLabel>("cvIn2Lbl"))
        setupLabel(label, QStringLiteral("CV In 2"), ostrel_views::ZVLabel::kRight);
    setupMuteButton("cv1MuteBtn", 58);
    setupMuteButton("cv2MuteBtn", 41);
    if (auto* meter = bodyOutlet<ostrel_views::ZVCvMeter>("cv1Meter")) setupCvMeter(meter, 496, 0);
    if (auto* meter = bodyOutlet<ostrel_views::ZVCvMeter>("cv2Meter")) setupCvMeter(meter, 496, 1);
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
}

} // namespace ostrel_oc_ctl
