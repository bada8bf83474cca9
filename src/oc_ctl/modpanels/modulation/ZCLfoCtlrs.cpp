// The LFO panels: their body layouts, the set-up in the order that hands out the tags, the scope
// fed from the module's output and the period slider's quantization.
#include "oc_ctl/modpanels/modulation/ZCLfoCtlrs.h"

#include "base/ParamValue.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVWaveform.h"

#include <algorithm>
#include <string>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The columns fill the width exactly: margins and gaps of 4 around blocks of 246, 132 and 246 give
// 4 + 246 + 4 + 132 + 4 + 246 + 4 = 640. Widening one block means moving the x of everything to
// its right, since the builders below use plain numbers.
constexpr float kLfoBodyWidth = 640.0f;
// The outer blocks are 142 high with 4 above and below. In the middle column the lower block
// covers 4 to 100 and the upper one 104 to 146, so the same margins hold there.
constexpr float kLfoBodyHeight = 150.0f;

// The hue is a fraction of the full circle: 0.0556 x 360 is about 20 degrees, an orange, against 0
// degrees, red, for the single LFO. Saturation and value are equal, so the two panels differ in
// hue alone.
QColor dualLfoColour() { return QColor::fromHsvF(0.0556f, 0.32f, 0.45f, 1.0f); }
QColor lfoColour() { return QColor::fromHsvF(0.0f, 0.32f, 0.45f, 1.0f); }

// Role names of one voice's widgets: "A" or "B" after the stem; the single LFO's pulse-width and
// start-phase knobs carry no voice letter.
std::string lfoVoiceRole(const char* stem, const char* voice, const char* rest)
{
    // Stem "waveform", voice "A" and rest "MultiBtn" give "waveformAMultiBtn". createBindings and
    // the detail builders spell the same names, so a changed stem has to change in each of those
    // places. The first part must become a std::string, because two plain char pointers cannot be
    // added.
    return std::string(stem) + voice + rest;
}

// One voice's controls in a column 246 points wide at `x`.
void addLfoVoice(ZCModBody& b, float x, const char* v, bool single)
{
    // Each call returns a temporary string, so the pointer from c_str() is valid only until the
    // end of the statement that uses it. Keep the call inside the add() argument; a pointer stored
    // in a variable would dangle.
    auto r = [v](const char* stem, const char* rest) { return lfoVoiceRole(stem, v, rest); };
    // y grows upwards: the voice caption at 130 is the top row and the level box at 6 the bottom
    // one. Rows end at x + 238, which leaves 8 points to the edge of the 246 wide block.
    b.add<ZVLabel>(r("voice", "Label").c_str(), x + 6, 130, 80, 16);
    b.add<ZVLabel>(r("waveform", "Label").c_str(), x + 6, 112, 40, 16);
    b.add<ZVMultiButton>(r("waveform", "MultiBtn").c_str(), x + 48, 112, 190, 17);
    b.add<ZVLabel>(r("baseUnit", "Label").c_str(), x + 6, 94, 40, 16);
    b.add<ZVMultiButton>(r("baseUnit", "MultiBtn").c_str(), x + 48, 94, 190, 17);
    b.add<ZVLabel>(r("frequency", "Label").c_str(), x + 6, 76, 40, 16);
    b.add<ZVSlider>(r("frequency", "Slider").c_str(), x + 48, 77, 126, 14);
    b.add<ZVNumberBox>(r("frequency", "NumBox").c_str(), x + 178, 76, 60, 16);
    b.add<ZVLabel>(r("pulseWidth", "Label").c_str(), x + 4, 58, 40, 16);
    // The single panel's createBindings asks for "pulseWidthKnob" and "startPhaseKnob" without a
    // voice letter, so these two roles bypass the name builder. The other roles keep the "A" even
    // when there is only one voice.
    b.add<ZVKnob>(single ? "pulseWidthKnob" : r("pulseWidth", "Knob").c_str(), x + 8, 24, 32, 32);
    b.add<ZVLabel>(r("startPhase", "Label").c_str(), x + 48, 58, 40, 16);
    b.add<ZVKnob>(single ? "startPhaseKnob" : r("startPhase", "Knob").c_str(), x + 52, 24, 32, 32);
    b.add<ZVLabel>(r("level", "Label").c_str(), x + 92, 58, 44, 16);
    b.add<ZVKnob>(r("level", "Knob").c_str(), x + 98, 24, 32, 32);
    b.add<ZVNumberBox>(r("level", "NumBox").c_str(), x + 92, 6, 44, 16);
    // The single LFO writes "HardSync" here and the dual one "HS", hence the wider label. 52 is
    // the most that fits: 140 + 52 = 192, where the menu starts.
    b.add<ZVLabel>(r("hardSync", "Label").c_str(), x + 140, 58, single ? 52 : 44, 16);
    b.add<ZVMenuButton>(r("hardSync", "Menu").c_str(), x + 192, 58, 46, 16);
    b.add<ZVButton>(r("mute", "Btn").c_str(), x + 144, 30, 44, 16);
    b.add<ZVButton>(r("reset", "Btn").c_str(), x + 194, 30, 44, 16);
}

// The 24 high block starts at 3, which leaves 3 points above it as well.
constexpr float kLfoDetailHeight = 30.0f;

// One voice's detail row in a block 246 points wide at `x`: the waveshaping switches and the
// pulse-width box, which takes only the panel colour (the knob is what sets the pulse width).
void addLfoVoiceDetail(ZCModBody& d, float x, const char* v)
{
    auto r = [v](const char* stem, const char* rest) { return lfoVoiceRole(stem, v, rest); };
    d.add<ZVBlock>(r("detail", "Block").c_str(), x, 3, 246, 24);
    d.add<ZVButton>(r("rectify", "Btn").c_str(), x + 8, 7, 52, 16);
    d.add<ZVButton>(r("invert", "Btn").c_str(), x + 64, 7, 52, 16);
    // The "Detail" in this stem keeps the role apart from the body's own pulse-width caption,
    // "pulseWidthALabel". The panel finds body and detail widgets through the same lookup by role,
    // so equal names would clash.
    d.add<ZVLabel>(r("pulseWidthDetail", "Label").c_str(), x + 124, 7, 50, 16);
    d.add<ZVNumberBox>(r("pulseWidth", "NumBox").c_str(), x + 178, 7, 60, 16);
}

// The run controls over the scope, in the middle column.
void addLfoTransport(ZCModBody& b)
{
    b.add<ZVMultiButton>("playStopMBtn", 260, 128, 64, 17);
    b.add<ZVButton>("resetBtn", 330, 128, 17, 17);
    b.add<ZVLabel>("runModeLabel", 256, 108, 64, 16);
    b.add<ZVMenuButton>("runModeMenu", 322, 108, 60, 16);
}

void buildDualLfoBody(ZCLayout& layout)
{
    ZCModBody b = zcModBody(layout, kLfoBodyWidth, kLfoBodyHeight);
    // Blocks first, so the controls lie on them.
    b.add<ZVBlock>("waveABlock", 4, 4, 246, 142);
    b.add<ZVBlock>("transBlock", 254, 104, 132, 42);
    b.add<ZVBlock>("modABlock", 254, 4, 132, 96);
    b.add<ZVBlock>("waveBBlock", 390, 4, 246, 142);
    // Same rectangle as modABlock and added after it, so it would cover that block if it were
    // shown. createBindings hides it.
    b.add<ZVBlock>("monitorBlock", 254, 4, 132, 96);
    addLfoVoice(b, 4, "A", false);
    addLfoVoice(b, 390, "B", false);
    addLfoTransport(b);
    b.add<ZVButton>("showDetailBtn", 364, 128, 17, 17);
    b.add<ZVWaveform>("waveform", 258, 46, 124, 52);
    b.add<ZVMultiButton>("scopeInputMBtn", 258, 26, 124, 17);
    b.add<ZVLabel>("mixOpLabel", 256, 7, 42, 16);
    b.add<ZVMultiButton>("mixOpMultiBtn", 300, 7, 82, 17);
}

void buildLfoBody(ZCLayout& layout)
{
    ZCModBody b = zcModBody(layout, kLfoBodyWidth, kLfoBodyHeight);
    b.add<ZVBlock>("waveBlock", 4, 4, 246, 142);
    b.add<ZVBlock>("transBlock", 254, 104, 132, 42);
    b.add<ZVBlock>("levelBlock", 254, 4, 132, 96);
    b.add<ZVBlock>("pmodBlock", 390, 4, 246, 142);
    // The one voice is built as "A", so its roles match those of the dual panel's first voice and
    // both panels can use the same helpers.
    addLfoVoice(b, 4, "A", true);
    addLfoTransport(b);
    b.add<ZVButton>("showDetailBtn", 364, 128, 17, 17);
    // With no input selector or mix row beneath it, the scope takes nearly the whole block: y 8 to
    // 96 inside 4 to 100, against a height of 52 on the dual panel.
    b.add<ZVWaveform>("waveform", 258, 8, 124, 88);
    zcAddTargetSection(b, 390, 22);
}

// The detail strips: each voice's rectify and invert switches and pulse-width box; the dual LFO's
// lock-to-clock switch lies between the voices (hidden: the module keeps its own clock lock).
void buildDualLfoDetail(ZCLayout& layout)
{
    ZCModBody d = zcModDetail(layout, kLfoBodyWidth, kLfoDetailHeight);
    addLfoVoiceDetail(d, 4, "A");
    addLfoVoiceDetail(d, 390, "B");
    d.add<ZVButton>("lockToClockBtn", 262, 7, 116, 16);
}

// The strip keeps the full panel width although only the left column is filled.
void buildLfoDetail(ZCLayout& layout)
{
    ZCModBody d = zcModDetail(layout, kLfoBodyWidth, kLfoDetailHeight);
    addLfoVoiceDetail(d, 4, "A");
}

// Registration is a side effect of initialising this constant, so it happens once and needs no
// call from elsewhere. The four names must stay equal to those the two constructors pass for body
// and detail, because the name is the only link between a panel and its builder.
const bool kLfoLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("DualLfoProto"), buildDualLfoBody);
    ZCLayouts::registerLayout(QStringLiteral("LfoProto"), buildLfoBody);
    ZCLayouts::registerLayout(QStringLiteral("DualLfoDetail"), buildDualLfoDetail);
    ZCLayouts::registerLayout(QStringLiteral("LfoDetail"), buildLfoDetail);
    return true;
}();

// Chooses the body layout for the constructors: an empty name selects the panel's own, and a given
// name wins unchanged, without a check that a layout is registered under it.
QString lfoNib(const QString& given, const char* own)
{
    (void)kLfoLayoutsRegistered;
    return given.isEmpty() ? QString::fromLatin1(own) : given;
}

int32_t lfoIntOf(const ostrel_base::ParamValue* value)
{
    return value->isFloat() ? int32_t(value->getFloat()) : value->getInt();
}

// The counterpart for the scope and its limits, with the same demand that the value is not null.
// An integer report is widened, so 1 becomes 1.0.
float lfoFloatOf(const ostrel_base::ParamValue* value)
{
    return value->isFloat() ? value->getFloat() : float(value->getInt());
}

const QStringList kLfoWaveLabels = {QStringLiteral("Sine"), QStringLiteral("Sqr"), QStringLiteral("Saw"),
                                 QStringLiteral("Tri"), QStringLiteral("S&H")};
// Shared by both panels for parameter 126. The value of the button that carries these labels is
// what selects the period slider's quantization.
const QStringList kLfoUnitLabels = {QStringLiteral("Hertz"), QStringLiteral("1/16"), QStringLiteral("Beat"),
                                 QStringLiteral("Bar"), QStringLiteral("Wide")};

// A panel without the slider is accepted and nothing happens. The step for a unit comes from the
// scope rules alone, so both panels quantize alike.
void lfoQuantizeSlider(ZVSlider* slider, int32_t unit)
{
    if (slider) slider->setQuantize(ZCLfoScopeRules::periodQuantizeForBaseUnit(unit));
}

// The detail strip's "PW" captions by their boxes: plain text, no tag (the tags of the panel are
// handed out by its tables alone).
void lfoDetailCaptions(const ZCModSourceCtlr& panel)
{
    // The single LFO builds only the A caption. The lookup for B then yields null and is skipped,
    // which lets both panels share this loop.
    for (const char* role : {"pulseWidthDetailALabel", "pulseWidthDetailBLabel"})
        if (auto* caption = panel.widget<ZVLabel>(role)) {
            caption->setLabel(QStringLiteral("PW"));
            caption->setJustification(2);
        }
}

} // namespace

// The two limits arrive as separate reports, so each is stored first and the scope is set from the
// pair. The store happens even without a scope, so a later report still finds the other limit up
// to date.
void ZCLfoScopeRules::reportLimit(ZVWaveform* scope, bool isMax, float value)
{
    (isMax ? max_ : min_) = value;
    // Equal limits would give the scope a range of no height, so it keeps its former one until
    // they differ again. With -1 and 1 stored, a maximum of -1 changes nothing on screen; a
    // following minimum of -2 then sets -2 to -1.
    if (!scope || min_ == max_) return;
    // Limits the wrong way round still span a range: the lower one goes to the bottom.
    scope->setMinValueMaxValue(std::min(min_, max_), std::max(min_, max_));
}

// ---- the dual LFO ----

ZCDualLfoCtlr::ZCDualLfoCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModSourceCtlr(name, title, refStr, eid, lfoNib(nibFile, "DualLfoProto"), parent, false,
                      QStringLiteral("DualLfoDetail"))
{
}

// Binds the widgets the two layouts built, then colours them, then refreshes them from the
// bindings. A role name here that no builder uses reaches no widget, so names have to be changed
// on both sides together.
void ZCDualLfoCtlr::createBindings()
{
    scope_ = widget<ZVWaveform>("waveform");
    // One pass per voice: "voice" with "A" gives "voiceALabel". Only captions are set here; the
    // controls that carry parameters follow one by one below.
    for (const char* v : {"A", "B"}) {
        auto r = [v](const char* stem) { return lfoVoiceRole(stem, v, "Label"); };
        label(r("voice").c_str(), v[0] == 'A' ? "LFO A" : "LFO B", v[0] == 'A' ? 1 : 2);
        label(r("waveform").c_str(), "Wave", 2);
        label(r("pulseWidth").c_str(), "PW", 1);
        label(r("hardSync").c_str(), "HS", 2);
        label(r("baseUnit").c_str(), "Unit", 2);
        label(r("frequency").c_str(), "Period", 2);
        label(r("startPhase").c_str(), "Phase", 1);
        label(r("level").c_str(), "Level", 1);
    }
    label("mixOpLabel", "MixOp", 2);
    // The two numbers are the parameter and its index. For the voice parameters index 0 is LFO A
    // and index 1 is LFO B, the order updateFreqQuantization also relies on.
    multi("waveformAMultiBtn", 124, 0, kLfoWaveLabels);
    multi("waveformBMultiBtn", 124, 1, kLfoWaveLabels);
    multi("baseUnitAMultiBtn", 126, 0, kLfoUnitLabels);
    multi("baseUnitBMultiBtn", 126, 1, kLfoUnitLabels);
    multi("mixOpMultiBtn", 129, 0, {QStringLiteral("Add"), QStringLiteral("Mult")});
    multi("scopeInputMBtn", 117, 0, {QStringLiteral("LFO A"), QStringLiteral("LFO B"), QStringLiteral("Mix")});
    button("muteABtn", 58, 0, "Mute", 0);
    button("muteBBtn", 58, 1, "Mute", 0);
    button("resetABtn", 425, 0, "Reset", 1);
    button("resetBBtn", 425, 1, "Reset", 1);
    button("rectifyABtn", 102, 0, "Rectify", 0);
    button("rectifyBBtn", 102, 1, "Rectify", 0);
    button("invertABtn", 29, 0, "Invert", 0);
    button("invertBBtn", 29, 1, "Invert", 0);
    button("lockToClockBtn", 552, 0, "Lock To Clock", 0);
    hideIfVisible(widget("lockToClockBtn"));
    knob("pulseWidthAKnob", 125, 0, 1.0f, 99.0f, 2);
    knob("pulseWidthBKnob", 125, 1, 1.0f, 99.0f, 2);
    // Slider and box edit the same parameter over different ranges: the slider starts at 1, the
    // box at 0.01. A period of 0.25 can therefore be entered only in the box.
    slider("frequencyASlider", 127, 0, 1.0f, 100.0f, 2);
    numBox("frequencyANumBox", 127, 0, 2, 0.01f, 100.0f);
    slider("frequencyBSlider", 127, 1, 1.0f, 100.0f, 2);
    numBox("frequencyBNumBox", 127, 1, 2, 0.01f, 100.0f);
    knob("startPhaseAKnob", 128, 0, 0.0f, 360.0f, 2);
    knob("startPhaseBKnob", 128, 1, 0.0f, 360.0f, 2);
    // One call ties knob and box to the same parameter and index, so both show one level between 0
    // and 1.
    knobBox("levelAKnob", "levelANumBox", 112, 0, 0.0f, 1.0f, 2, 2);
    knobBox("levelBKnob", "levelBNumBox", 112, 1, 0.0f, 1.0f, 2, 2);
    menu("hardSyncAMenu", 17, 0, "HardSync");
    menu("hardSyncBMenu", 17, 1, "HardSync");
    playStop("playStopMBtn");
    label("runModeLabel", "Run Mode:", 2);
    menu("runModeMenu", 143, 0, "lfoRunMode");
    resetButton("resetBtn", 130);

    const QColor colour = dualLfoColour();
    if (bodyView()) bodyView()->setBackgroundColor(zcModPanelSidebarColour());
    if (detailView()) detailView()->setBackgroundColor(zcModPanelSidebarColour());
    colourViews({"waveformAMultiBtn", "waveformBMultiBtn", "baseUnitAMultiBtn", "baseUnitBMultiBtn",
                 "scopeInputMBtn", "rectifyABtn", "rectifyBBtn", "invertABtn", "invertBBtn", "lockToClockBtn",
                 "pulseWidthAKnob", "pulseWidthBKnob", "frequencyASlider", "frequencyBSlider", "frequencyANumBox",
                 "frequencyBNumBox", "startPhaseAKnob", "startPhaseBKnob", "levelAKnob", "levelBKnob",
                 "levelANumBox", "levelBNumBox", "hardSyncAMenu", "hardSyncBMenu", "playStopMBtn", "runModeMenu",
                 "resetBtn"},
                colour);
    colourViews({"muteABtn", "muteBBtn", "resetABtn", "resetBBtn", "showDetailBtn"}, zcModPanelSidebarColour());
    colourViews({"pulseWidthANumBox", "pulseWidthBNumBox"}, colour);
    lfoDetailCaptions(*this);
    colourViews({"mixOpMultiBtn"},
                ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg")));
    styleBlock("waveABlock", colour, true, true);
    styleBlock("waveBBlock", colour, true, true);
    styleBlock("transBlock", colour, true, true);
    styleBlock("modABlock", colour, false, false);
    styleBlock("monitorBlock", colour, true, true);
    hideIfVisible(widget("monitorBlock"));
    styleBlock("detailABlock", colour, true, true);
    styleBlock("detailBBlock", colour, true, true);
    // Kept last, because a control bound after this call would miss the refresh.
    updateViewsFromBindings();
}

// The base class handles each report first, including one without a value; the panel's own work
// needs the value and stops there. Only the base unit uses the index, to pick the voice. The
// output value and its limits go to the one scope whatever their index.
void ZCDualLfoCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                  int32_t ignoreTag)
{
    ZCModSourceCtlr::updateParamId(paramId, index, value, ignoreTag);
    if (!value) return;
    switch (int32_t(paramId)) {
    case ZCLfoScopeRules::kParamOutputValue:
        if (auto* s = scope()) s->addValue(lfoFloatOf(value));
        break;
    case ZCLfoScopeRules::kParamBaseUnit: updateFreqQuantization(int32_t(index), lfoIntOf(value)); break;
    case kParamOutMin: scopeRules_.reportLimit(scope(), false, lfoFloatOf(value)); break;
    case kParamOutMax: scopeRules_.reportLimit(scope(), true, lfoFloatOf(value)); break;
    default: break;
    }
}

// Sets the period slider's step for both voices. The voice just reported uses the new value, the
// other the value its unit button shows. With index 1 and a report of 2, B's button and slider
// take 2 and A's slider follows A's button. A negative report, or an index other than 0 and 1,
// makes both follow their buttons.
void ZCDualLfoCtlr::updateFreqQuantization(int32_t index, int32_t reported)
{
    const char* units[] = {"baseUnitAMultiBtn", "baseUnitBMultiBtn"};
    const char* sliders[] = {"frequencyASlider", "frequencyBSlider"};
    for (int32_t i = 0; i < 2; ++i) {
        auto* unit = widget<ZVMultiButton>(units[i]);
        if (i == index && reported >= 0) {
            // The button is set here as well, so a later pass for the other voice reads the
            // reported unit back from it.
            if (unit) unit->setIntValue(reported);
            lfoQuantizeSlider(widget<ZVSlider>(sliders[i]), reported);
        } else if (unit) {
            // Without a unit button there is no value to go by, and the slider keeps the step it
            // has.
            lfoQuantizeSlider(widget<ZVSlider>(sliders[i]), unit->intValue());
        }
    }
}

// updateParamId only adds values to the scope; this step animates it, then lets the base class do
// its own part.
void ZCDualLfoCtlr::animate()
{
    if (auto* s = scope()) s->animate();
    ZCModSourceCtlr::animate();
}

// ---- the single LFO ----

ZCLfoCtlr::ZCLfoCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModSourceCtlr(name, title, refStr, eid, lfoNib(nibFile, "LfoProto"), parent, true,
                      QStringLiteral("LfoDetail"))
{
}

// Follows the dual panel's sequence for one voice and adds the output range and the
// parameter-modulation target. Everything is bound at index 0.
void ZCLfoCtlr::createBindings()
{
    scope_ = widget<ZVWaveform>("waveform");
    label("voiceALabel", "LFO A", 2);
    label("waveformALabel", "Wave", 2);
    label("pulseWidthALabel", "PW", 1);
    label("hardSyncALabel", "HardSync", 0);
    label("baseUnitALabel", "Unit", 2);
    label("frequencyALabel", "Period", 2);
    label("startPhaseALabel", "Phase", 1);
    label("levelALabel", "Level", 1);
    multi("waveformAMultiBtn", 124, 0, kLfoWaveLabels);
    multi("baseUnitAMultiBtn", 126, 0, kLfoUnitLabels);
    button("muteABtn", 58, 0, "Mute", 0);
    button("resetABtn", 425, 0, "Reset", 1);
    button("rectifyABtn", 102, 0, "Rectify", 0);
    button("invertABtn", 29, 0, "Invert", 0);
    knob("pulseWidthKnob", 125, 0, 1.0f, 99.0f, 2);
    slider("frequencyASlider", 127, 0, 1.0f, 100.0f, 2);
    numBox("frequencyANumBox", 127, 0, 2, 0.01f, 100.0f);
    knob("startPhaseKnob", 128, 0, 0.0f, 360.0f, 2);
    knobBox("levelAKnob", "levelANumBox", 112, 0, 0.0f, 1.0f, 2, 2);
    menu("hardSyncAMenu", 17, 0, "HardSync");
    setupOutputRange(1);
    // The target set-up receives the same output parameter that updateParamId feeds to the scope.
    setupTargetControls(ZCLfoScopeRules::kParamOutputValue);
    playStop("playStopMBtn");
    label("runModeLabel", "Run Mode:", 2);
    menu("runModeMenu", 143, 0, "lfoRunMode");
    resetButton("resetBtn", 130);

    const QColor colour = lfoColour();
    const QColor sidebar = zcModPanelSidebarColour();
    if (bodyView()) bodyView()->setBackgroundColor(sidebar);
    if (detailView()) detailView()->setBackgroundColor(sidebar);
    colourViews({"waveformAMultiBtn", "baseUnitAMultiBtn", "resetABtn", "rectifyABtn", "invertABtn",
                 "pulseWidthKnob", "frequencyASlider", "frequencyANumBox", "startPhaseKnob", "levelAKnob",
                 "levelANumBox", "hardSyncAMenu", "playStopMBtn", "runModeMenu", "resetBtn", "minValueNumBox",
                 "maxValueNumBox", "module1Menu", "param1Menu", "paramIndex1NBox", "muteBtn1", "dataRateMBtn"},
                colour);
    // Reset takes the panel colour here, while on the dual panel it shares the sidebar colour with
    // Mute.
    colourViews({"muteABtn", "showDetailBtn"}, sidebar);
    colourViews({"pulseWidthANumBox"}, colour);
    styleBlock("detailABlock", colour, true, true);
    lfoDetailCaptions(*this);
    styleBlock("waveBlock", colour, true, true);
    styleBlock("transBlock", colour, true, true);
    styleBlock("levelBlock", colour, false, false);
    styleBlock("pmodBlock", colour, true, true);
    label("pmodLabel", "Param Mod:", 2);
    updateViewsFromBindings();
}

// The scope and unit work runs only for index 0 with a value. There is no early return, because
// the target section and the base class receive each report, also one without a value or with
// another index.
void ZCLfoCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                              int32_t ignoreTag)
{
    if (value && index == 0) {
        switch (int32_t(paramId)) {
        case ZCLfoScopeRules::kParamOutputValue:
            if (auto* s = scope()) s->addValue(lfoFloatOf(value));
            break;
        case ZCLfoScopeRules::kParamBaseUnit: updateFreqQuantization(lfoIntOf(value)); break;
        case kParamOutMin: scopeRules_.reportLimit(scope(), false, lfoFloatOf(value)); break;
        case kParamOutMax: scopeRules_.reportLimit(scope(), true, lfoFloatOf(value)); break;
        default: break;
        }
    }
    updateTarget(paramId, index, value);
    ZCModSourceCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// A report of 0 or more is shown on the unit button and used directly. A negative one means
// nothing was reported: with the button at 3 the slider gets the step for unit 3. If the button is
// missing too, unit 0 applies, where the dual panel would leave its slider alone.
void ZCLfoCtlr::updateFreqQuantization(int32_t reported)
{
    auto* unit = widget<ZVMultiButton>("baseUnitAMultiBtn");
    if (reported >= 0 && unit) unit->setIntValue(reported);
    const int32_t value = reported >= 0 ? reported : unit ? unit->intValue() : 0;
    lfoQuantizeSlider(widget<ZVSlider>("frequencyASlider"), value);
}

void ZCLfoCtlr::animate()
{
    if (auto* s = scope()) s->animate();
    ZCModSourceCtlr::animate();
}

} // namespace ostrel_oc_ctl
