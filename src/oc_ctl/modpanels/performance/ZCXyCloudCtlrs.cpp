// The triple XY and note cloud panels: their bodies made in code in the order that hands out the
// tags.
#include "oc_ctl/modpanels/performance/ZCXyCloudCtlrs.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/controls/ZVXyPad.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVCloud.h"

#include <string>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kXyWidth = 640.0f;
constexpr float kTripleXYHeight = 200.0f;
// The triple XY's detail strip: each pad's glide.
constexpr float kTripleXYDetailHeight = 30.0f;
constexpr float kNoteCloudHeight = 316.0f;

ZVBox* xyBuildBody(ZCLayout& layout, float height, const char* role = "bodyView")
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kXyWidth), int(height));
    layout.addWindow(holder);
    return addKitView<ZVBox>(layout, QString::fromLatin1(role), holder, QRectF(0, 0, kXyWidth, height));
}

const bool kXyCloudLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("TripleXYProto"), [](ZCLayout& layout) {
        ZVBox* body = xyBuildBody(layout, kTripleXYHeight);
        // The button that opens the detail strip, in the first pad's top left corner.
        addKitView<ZVButton>(layout, QStringLiteral("showDetailBtn"), body, QRectF(12, 174, 16, 16));
    });
    ZCLayouts::registerLayout(QStringLiteral("TripleXYDetail"), [](ZCLayout& layout) {
        xyBuildBody(layout, kTripleXYDetailHeight, "detailView");
    });
    ZCLayouts::registerLayout(QStringLiteral("NoteCloudProto"),
                              [](ZCLayout& layout) { xyBuildBody(layout, kNoteCloudHeight); });
    return true;
}();

// A pad's column.
float xyPadX(int32_t i) { return 4.0f + 212.0f * float(i); }

} // namespace

// ---------------- triple XY ----------------

ZCTripleXYCtlr::ZCTripleXYCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid,
                   ((void)kXyCloudLayoutsRegistered, nibFile.isEmpty() ? QStringLiteral("TripleXYProto") : nibFile),
                   QStringLiteral("TripleXYDetail"), parent)
{
}

ZCTripleXYCtlr::~ZCTripleXYCtlr() = default;

void ZCTripleXYCtlr::createBindings()
{
    ZVBox* body = bodyView();
    if (!body) return;
    // Each pad's glide sits in the detail strip (in the body when there is none).
    ZVBox* detail = detailView() ? detailView() : body;
    const QColor colour = QColor::fromHsvF(0.1111f, 0.4f, 0.6f, 1.0f);
    for (int32_t i = 0; i < kPads; ++i) {
        auto* block = new ZVBlock(QRectF(xyPadX(i), 4, 208, kTripleXYHeight - 8), body);
        block->setViewStyle(4);
        block->setCornerRadius(10.0f);
        block->setBackgroundColor(colour);
        if (detail == body) continue;
        auto* strip = new ZVBlock(QRectF(xyPadX(i), 3, 208, kTripleXYDetailHeight - 6), detail);
        strip->setViewStyle(4);
        strip->setCornerRadius(10.0f);
        strip->setBackgroundColor(colour);
    }
    for (int32_t i = 0; i < kPads; ++i) {
        auto* name = new ZVLabel(QRectF(xyPadX(i) + 8, 174, 192, 16), body);
        setupLabel(name, QStringLiteral("X - Y %1").arg(i + 1), 1);
        names_.add(name);
    }
    // The captions right of each pad, top down: current, target, glide.
    constexpr float capX = 144, capW = 60, axisW = 16;
    constexpr float currY = 150, currXY = 132, currYY = 114, targY = 94, targXY = 76, targYY = 58;
    // The glide caption and box side by side, in the detail strip's row or low in the body.
    const float glideY = detail == body ? 38 : 7, glideBoxDx = detail == body ? 8 : 70,
                glideBoxDy = detail == body ? -18 : 0;
    for (int32_t i = 0; i < kPads; ++i) {
        const float x = xyPadX(i) + capX;
        setupLabel(new ZVLabel(QRectF(x, currY, capW, 16), body), QStringLiteral("Curr"), 1);
        setupLabel(new ZVLabel(QRectF(x, currXY, axisW, 16), body), QStringLiteral("X:"), 2);
        setupLabel(new ZVLabel(QRectF(x, currYY, axisW, 16), body), QStringLiteral("Y:"), 2);
        setupLabel(new ZVLabel(QRectF(x, targY, capW, 16), body), QStringLiteral("Targ"), 1);
        setupLabel(new ZVLabel(QRectF(x, targXY, axisW, 16), body), QStringLiteral("X:"), 2);
        setupLabel(new ZVLabel(QRectF(x, targYY, axisW, 16), body), QStringLiteral("Y:"), 2);
        setupLabel(new ZVLabel(QRectF(detail == body ? x : xyPadX(i) + 8, glideY, capW, 16), detail),
                   QStringLiteral("Glide"), 1);
    }
    const float valueX = capX + axisW + 2, valueW = capW - axisW - 2;
    for (int32_t i = 0; i < kPads; ++i) {
        pads_[size_t(i)].currX = new ZVLabel(QRectF(xyPadX(i) + valueX, currXY, valueW, 16), body);
        setupLabel(pads_[size_t(i)].currX, QString(), 2, int32_t(kParamCurrX), i);
    }
    for (int32_t i = 0; i < kPads; ++i) {
        pads_[size_t(i)].currY = new ZVLabel(QRectF(xyPadX(i) + valueX, currYY, valueW, 16), body);
        setupLabel(pads_[size_t(i)].currY, QString(), 2, int32_t(kParamCurrY), i);
    }
    // The targets span the parameters' whole range, -1 to 1: a box of 0 to 1 would refuse half
    // of the pad.
    auto boxes = [&](ZVNumberBox* Pad::*member, uint32_t paramId, float min, float max, float x, float w, float y,
                     ZVBox* parent) {
        for (int32_t i = 0; i < kPads; ++i) {
            auto* box = new ZVNumberBox(QRectF(xyPadX(i) + x, y, w, 16), parent);
            setupNumBox(box, int32_t(paramId), i, 2, min, max);
            box->setBackgroundColor(colour);
            pads_[size_t(i)].*member = box;
        }
    };
    boxes(&Pad::targX, kParamTargX, -1.0f, 1.0f, valueX, valueW, targXY, body);
    boxes(&Pad::targY, kParamTargY, -1.0f, 1.0f, valueX, valueW, targYY, body);
    boxes(&Pad::glide, kParamGlide, 0.0f, 100.0f, detail == body ? capX + glideBoxDx : glideBoxDx, capW - 16,
          glideY + glideBoxDy, detail);
    for (int32_t i = 0; i < kPads; ++i) {
        auto* pad = new ZVXyPad(QRectF(xyPadX(i) + 8, 12, 130, 156), body);
        setupXYPad(pad, int32_t(kParamCurrX), int32_t(kParamCurrY), int32_t(kParamTargX), int32_t(kParamTargY), i);
        pads_[size_t(i)].pad = pad;
    }
    const QColor sidebar = ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar"));
    body->setBackgroundColor(sidebar);
    detail->setBackgroundColor(sidebar);
    // Over the first pad's block, which was made after it.
    if (showDetailBtn()) {
        showDetailBtn()->setBackgroundColor(sidebar);
        showDetailBtn()->raise();
    }
}

void ZCTripleXYCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    // Eight asked for, as the boxes do: the module answers only for its pads' set names.
    names_.start(*this, mm(), 8);
}

void ZCTripleXYCtlr::handleEvent(ostrel_base::Event* event)
{
    if (names_.handleEvent(event)) return;
    ZCModuleCtlr::handleEvent(event);
}

void ZCTripleXYCtlr::editViewItem(ostrel_views::ZVView* view)
{
    if (!names_.editViewItem(*this, view)) ZCModuleCtlr::editViewItem(view);
}

void ZCTripleXYCtlr::labelHasNewName(ostrel_views::ZVView* view) { names_.labelHasNewName(*this, mm(), view); }

// ---------------- note cloud ----------------

std::shared_ptr<ZVMenu> ZCNoteCloudCtlr::cloudModeMenu()
{
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(90, 15));
    menu->addItemWithTitle(QStringLiteral("Default"), kModeDefault);
    menu->addItemWithTitle(QStringLiteral("Input"), kModeInput);
    return menu;
}

ZCNoteCloudCtlr::ZCNoteCloudCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile.isEmpty() ? QStringLiteral("NoteCloudProto") : nibFile,
                   QString(), parent)
{
    debug("NoteCloudCtlr. init\n");
}

ZCNoteCloudCtlr::~ZCNoteCloudCtlr() = default;

template <class T> T* ZCNoteCloudCtlr::widget(const char* role) const
{
    return zcNamedWidget<T>(bodyView(), QString::fromLatin1(role));
}

template ZVKnob* ZCNoteCloudCtlr::widget<ZVKnob>(const char*) const;
template ZVNumberBox* ZCNoteCloudCtlr::widget<ZVNumberBox>(const char*) const;
template ZVSlider* ZCNoteCloudCtlr::widget<ZVSlider>(const char*) const;
template ZVButton* ZCNoteCloudCtlr::widget<ZVButton>(const char*) const;
template ZVMenuButton* ZCNoteCloudCtlr::widget<ZVMenuButton>(const char*) const;
template ZVLabel* ZCNoteCloudCtlr::widget<ZVLabel>(const char*) const;
template ZVCloud* ZCNoteCloudCtlr::widget<ZVCloud>(const char*) const;

void ZCNoteCloudCtlr::createBindings()
{
    ZVBox* body = bodyView();
    if (!body) return;
    const float height = kNoteCloudHeight;
    // Frames from the top, turned y-up.
    auto at = [height](float x, float top, float w, float h) { return QRectF(x, height - top - h, w, h); };
    auto named = [](auto* view, const char* role) {
        view->setObjectName(QString::fromLatin1(role));
        return view;
    };
    auto caption = [&](const char* role, const char* text, int32_t justification, QRectF frame) {
        auto* label = named(new ZVLabel(frame, body), role);
        setupLabel(label, QString::fromLatin1(text), justification);
        return label;
    };
    // A knob with its caption above and its box below, in a group 56 wide.
    auto knobGroup = [&](const char* role, const char* text, uint32_t paramId, float x, float top, float min,
                         float max, uint32_t mode, int32_t precision) {
        caption((std::string(role) + "Lbl").c_str(), text, 1, at(x, top, 56, 14));
        auto* knob = named(new ZVKnob(at(x + 14, top + 16, 28, 28), body), (std::string(role) + "Knob").c_str());
        auto* box = named(new ZVNumberBox(at(x + 2, top + 46, 52, 16), body), (std::string(role) + "NumBox").c_str());
        setupKnobWithNumBox(knob, box, int32_t(paramId), 0, min, max, mode, precision);
    };
    auto sliderRow = [&](const char* role, const char* text, uint32_t paramId, float top) {
        caption((std::string(role) + "Lbl").c_str(), text, 2, at(84, top, 80, 16));
        auto* slider = named(new ZVSlider(at(168, top, 200, 18), body), (std::string(role) + "Slider").c_str());
        auto* box = named(new ZVNumberBox(at(374, top, 52, 18), body), (std::string(role) + "NumBox").c_str());
        setupSliderWithNumBox(slider, box, int32_t(paramId), 0, 1.0f, 100.0f, 1, 0);
    };
    auto numBox = [&](const char* role, uint32_t paramId, float min, float max, QRectF frame) {
        setupNumBox(named(new ZVNumberBox(frame, body), role), int32_t(paramId), 0, 1, min, max);
    };

    setupButton(named(new ZVButton(at(8, 8, 72, 18), body), "muteBtn"), int32_t(kParamMute), 0,
                QStringLiteral("Mute All"), 0);
    setupButton(named(new ZVButton(at(86, 8, 80, 18), body), "inputMuteBtn"), int32_t(kParamMuteInput), 0,
                QStringLiteral("Mute Input"), 0);
    caption("midiChannelLbl", "MIDI Channel:", 2, at(172, 9, 92, 16));
    setupMenu(named(new ZVMenuButton(at(268, 8, 64, 18), body), "midiChannelMenu"), int32_t(kParamMidiChannel), 0,
              QStringLiteral("ChannelOmni"));
    caption("seedLbl", "Seed:", 2, at(340, 9, 44, 16));
    numBox("seedNumBox", kParamSeed, 0, 1000, at(388, 8, 52, 18));
    caption("polyphonyLbl", "Polyphony:", 2, at(448, 9, 72, 16));
    numBox("polyphonyNumBox", kParamPolyphony, 0, 4, at(524, 8, 40, 18));
    knobGroup("density", "Density", kParamDensity, 14, 36, 0.001f, 20.0f, 2, 3);
    sliderRow("cloudLengthMin", "Min Length", kParamCloudLengthMin, 46);
    sliderRow("cloudLengthMax", "Max Length", kParamCloudLengthMax, 72);

    // Three sections, a line each: its title on the left, its knobs and boxes to the right.
    constexpr float timingTop = 108, pitchTop = 176, velocityTop = 244;
    constexpr float k1 = 110, k2 = 170, k3 = 230, defCapX = 296, defBoxX = 404;
    caption("timingLbl", "-- Timing --", 1, at(8, timingTop + 24, 96, 16));
    knobGroup("noteLength", "Length", kParamNoteLength, k1, timingTop, 0.001f, 10.0f, 2, 2);
    // The timing spread spreads the notes' times: the module's time spread, not its pitch spread.
    knobGroup("noteSpread", "Spread", kParamTimeSpread, k2, timingTop, 0.0f, 100.0f, 2, 2);
    caption("pitchLbl", "-- Pitch --", 1, at(8, pitchTop + 24, 96, 16));
    knobGroup("pitchSpread", "Spread", kParamPitchSpread, k1, pitchTop, 0.0f, 100.0f, 2, 2);
    caption("pitchModeLbl", "Pitch Mode:", 2, at(defCapX, pitchTop + 38, 104, 16));
    auto* pitchModeMenu = named(new ZVMenuButton(at(defBoxX, pitchTop + 37, 90, 18), body), "pitchModeMenu");
    caption("pitchDefaultLbl", "Default Pitch:", 2, at(defCapX, pitchTop + 14, 104, 16));
    numBox("pitchDefaultNumBox", kParamPitchDefault, 0, 1000, at(defBoxX, pitchTop + 13, 52, 18));
    knobGroup("pitchAttack", "Attack", kParamPitchAttack, k2, pitchTop, 1.0f, 100.0f, 1, 0);
    knobGroup("pitchDecay", "Decay", kParamPitchDecay, k3, pitchTop, 1.0f, 100.0f, 1, 0);
    caption("velocityLbl", "-- Velocity --", 1, at(8, velocityTop + 24, 96, 16));
    knobGroup("velocitySpread", "Spread", kParamVelocitySpread, k1, velocityTop, 0.0f, 100.0f, 2, 2);
    caption("velocityModeLbl", "Velocity Mode:", 2, at(defCapX, velocityTop + 38, 104, 16));
    auto* velocityModeMenu =
        named(new ZVMenuButton(at(defBoxX, velocityTop + 37, 90, 18), body), "velocityModeMenu");
    caption("velocityDefaultLbl", "Default Velocity:", 2, at(defCapX, velocityTop + 14, 104, 16));
    numBox("velocityDefaultNumBox", kParamVelocityDefault, 0, 1000, at(defBoxX, velocityTop + 13, 52, 18));
    knobGroup("velocityAttack", "Attack", kParamVelocityAttack, k2, velocityTop, 1.0f, 100.0f, 1, 0);
    knobGroup("velocityDecay", "Decay", kParamVelocityDecay, k3, velocityTop, 1.0f, 100.0f, 1, 0);
    // The two mode menus choose what a cloud's notes centre on: the default pitch or velocity set
    // beside them, or the note arriving at the module's input. Bound after the table's controls,
    // whose tags stay in their order.
    setupMenu(pitchModeMenu, int32_t(kParamPitchMode), 0, cloudModeMenu());
    setupMenu(velocityModeMenu, int32_t(kParamVelocityMode), 0, cloudModeMenu());

    // The cloud's picture at the right: the outline of a cloud of notes widening to its spread and
    // narrowing again, unbound (a picture of what the module makes, not of its values).
    named(new ZVCloud(at(470, 40, 162, 150), body), "cloudView");
    // The module's render sends nothing and it takes no trigger: a trigger button would do
    // nothing, so it stays hidden.
    named(new ZVButton(at(470, 200, 72, 18), body), "triggerBtn")->hide();

    body->setBackgroundColor(ZVViewManager::instance().getColor(QStringLiteral("Gray2Clr")));
    debug("NoteCloudCtlr. init DONE\n");
}

} // namespace ostrel_oc_ctl
