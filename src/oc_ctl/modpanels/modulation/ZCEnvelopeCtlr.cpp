// The envelope panel: its body layout, the set-up in the order that hands out the tags, and the
// knob range.
#include "oc_ctl/modpanels/modulation/ZCEnvelopeCtlr.h"

#include "base/ParamValue.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVEnvelope.h"

#include <array>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The contents keep a 4 point margin: the picture ends at x 322 + 314 = 636 and the stage blocks
// at y 110 + 136 = 246.
constexpr float kEnvBodyWidth = 640.0f;
constexpr float kEnvBodyHeight = 250.0f;

// The hue is a fraction of the colour circle: 0.9444 x 360 is about 340 degrees, a muted rose.
QColor envelopeColour() { return QColor::fromHsvF(0.9444f, 0.2f, 0.45f, 1.0f); }

// One stage: its caption, knob, box and (for the bent stages) curve caption and knob, in a
// column 62 points wide at `x`.
struct EnvStageRoles {
    const char* block;
    const char* label;
    const char* knob;
    const char* box;
    const char* curveLabel; // null: a stage without a curve
    // Null exactly when curveLabel is: the body builder tests the label, createBindings tests the
    // knob.
    const char* curveKnob;
};

// The order sets the columns from left to right, since the index gives a stage its x.
constexpr std::array<EnvStageRoles, 5> kEnvStages = {{
    {"attackBlock", "attackLbl", "attackKnob", "attackNumBox", "attackCurveLbl", "attackCurveKnob"},
    {"holdBlock", "holdTimeLbl", "holdTimeKnob", "holdTimeNumBox", nullptr, nullptr},
    {"decayBlock", "decayLbl", "decayKnob", "decayNumBox", "decayCurveLbl", "decayCurveKnob"},
    {"sustainBlock", "sustainLbl", "sustainKnob", "sustainNumBox", nullptr, nullptr},
    {"releaseBlock", "releaseLbl", "releaseKnob", "releaseNumBox", "releaseCurveLbl", "releaseCurveKnob"},
}};

// Sustain is left out: it is a level from 0 to 1, so the knob range must not rescale it.
constexpr std::array<const char*, 4> kEnvTimeKnobs = {"attackKnob", "holdTimeKnob", "decayKnob", "releaseKnob"};
constexpr std::array<const char*, 4> kEnvTimeBoxes = {"attackNumBox", "holdTimeNumBox", "decayNumBox", "releaseNumBox"};

void buildEnvelopeBody(ZCLayout& layout)
{
    ZCModBody b = zcModBody(layout, kEnvBodyWidth, kEnvBodyHeight);
    // The columns start at x 4, 66, 128, 190 and 252 and end at 314, in line with the right edge
    // of transBlock (254 + 60). The blocks are added before the controls that lie on them.
    for (size_t i = 0; i < kEnvStages.size(); ++i)
        b.add<ZVBlock>(kEnvStages[i].block, 4 + float(i) * 62, 110, 62, 136);
    b.add<ZVBlock>("transBlock", 254, 4, 60, 102);
    b.add<ZVBlock>("pmodBlock", 4, 4, 246, 102);
    for (size_t i = 0; i < kEnvStages.size(); ++i) {
        const EnvStageRoles& s = kEnvStages[i];
        const float x = 4 + float(i) * 62;
        b.add<ZVLabel>(s.label, x + 3, 226, 56, 16);
        b.add<ZVKnob>(s.knob, x + 13, 186, 36, 36);
        b.add<ZVNumberBox>(s.box, x + 5, 166, 52, 16);
        // The curve pair fills y 116 to 164 of the column, a space that hold and sustain leave
        // empty.
        if (s.curveLabel) {
            b.add<ZVLabel>(s.curveLabel, x + 3, 148, 56, 16);
            b.add<ZVKnob>(s.curveKnob, x + 16, 116, 30, 30);
        }
    }
    // The envelope's picture takes the whole height at the right.
    b.add<ZVEnvelope>("envelopeView", 322, 4, 314, 242);
    b.add<ZVButton>("triggerBtn", 258, 84, 52, 16);
    b.add<ZVMultiButton>("playStopMBtn", 258, 60, 52, 17);
    b.add<ZVButton>("resetBtn", 258, 36, 17, 17);
    b.add<ZVButton>("showDetailBtn", 293, 36, 17, 17);
    zcAddTargetSection(b, 4, 2);
}

constexpr float kEnvDetailHeight = 30.0f;

// The detail strip: the envelope's mode, its timing and the time knobs' range, set once for a
// sound rather than played.
void buildEnvelopeDetail(ZCLayout& layout)
{
    ZCModBody d = zcModDetail(layout, kEnvBodyWidth, kEnvDetailHeight);
    d.add<ZVBlock>("detailBlock", 4, 3, 632, 24);
    d.add<ZVLabel>("envModeLbl", 10, 7, 44, 16);
    d.add<ZVMenuButton>("envModeMenu", 58, 7, 84, 16);
    d.add<ZVLabel>("envTimeModeLbl", 160, 7, 56, 16);
    d.add<ZVMenuButton>("envTimeModeMenu", 220, 7, 90, 16);
    d.add<ZVLabel>("envRangeLbl", 330, 7, 80, 16);
    d.add<ZVMenuButton>("envRangeMenu", 414, 7, 84, 16);
}

// Only the initialiser's effect matters: it registers both builders under the names the
// constructor passes on.
const bool kEnvelopeLayoutRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("EnvelopeProto"), buildEnvelopeBody);
    ZCLayouts::registerLayout(QStringLiteral("EnvelopeDetail"), buildEnvelopeDetail);
    return true;
}();

} // namespace

// The comma expression refers to the registration flag and then yields the name. An empty nibFile
// selects "EnvelopeProto"; a given name is used as it stands.
ZCEnvelopeCtlr::ZCEnvelopeCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModSourceCtlr(name, title, refStr, eid,
                      ((void)kEnvelopeLayoutRegistered, nibFile.isEmpty() ? QStringLiteral("EnvelopeProto") : nibFile),
                      parent, true, QStringLiteral("EnvelopeDetail"))
{
}

// Tags are handed out in the order of these calls, so a call moved or inserted changes the tags of
// the ones after it. Colours and block styles follow once the controls are set up.
void ZCEnvelopeCtlr::createBindings()
{
    label("attackLbl", "Attack", 1);
    // The maximum of 60 only holds until a knob range value arrives: updateKnobRange then replaces
    // it on the four time knobs and gives their boxes 100.
    knobBox("attackKnob", "attackNumBox", 266, 0, 0.0f, 60.0f, 2, 4);
    label("attackCurveLbl", "Curve", 1);
    knob("attackCurveKnob", 272, 0, -1.0f, 1.0f, 2);
    label("holdTimeLbl", "Hold", 1);
    knobBox("holdTimeKnob", "holdTimeNumBox", 269, 0, 0.0f, 60.0f, 2, 4);
    label("decayLbl", "Decay", 1);
    knobBox("decayKnob", "decayNumBox", 267, 0, 0.0f, 60.0f, 2, 4);
    label("decayCurveLbl", "Curve", 1);
    knob("decayCurveKnob", 273, 0, -1.0f, 1.0f, 2);
    label("sustainLbl", "Sustain", 1);
    knobBox("sustainKnob", "sustainNumBox", 268, 0, 0.0f, 1.0f, 2, 2);
    label("releaseLbl", "Release", 1);
    knobBox("releaseKnob", "releaseNumBox", 270, 0, 0.0f, 60.0f, 2, 4);
    label("releaseCurveLbl", "Curve", 1);
    knob("releaseCurveKnob", 274, 0, -1.0f, 1.0f, 2);
    label("envModeLbl", "Mode", 2);
    menu("envModeMenu", 277, 0, "EnvMode");
    label("envTimeModeLbl", "Timing", 2);
    menu("envTimeModeMenu", 276, 0, "EnvTimeMode");
    label("envRangeLbl", "Knob Range", 2);
    menu("envRangeMenu", kParamEnvRange, 0, "EnvRange");
    // Without the view its twelve tags are still used up, so that the trigger button and the
    // controls after it keep their numbers.
    if (auto* view = widget<ZVEnvelope>("envelopeView"))
        setupEnvelope(view);
    else
        for (int i = 0; i < 12; ++i) takeTag();
    if (auto* trigger = widget<ZVButton>("triggerBtn"))
        setupButtonEvent(trigger, kEventTrigger, QStringLiteral("Trig"), 1);
    else
        takeTag();
    setupOutputRange(2);
    resetButton("resetBtn", 130);
    playStop("playStopMBtn");

    const QColor colour = envelopeColour();
    if (bodyView()) bodyView()->setBackgroundColor(zcModPanelSidebarColour());
    if (detailView()) detailView()->setBackgroundColor(zcModPanelSidebarColour());
    for (const EnvStageRoles& s : kEnvStages) {
        colourViews({s.knob, s.box}, colour);
        if (s.curveKnob) colourViews({s.curveKnob}, colour);
    }
    colourViews({"envModeMenu", "envTimeModeMenu", "envRangeMenu", "triggerBtn", "playStopMBtn", "resetBtn",
                 "minValueNumBox", "maxValueNumBox", "module1Menu", "param1Menu", "paramIndex1NBox", "muteBtn1",
                 "dataRateMBtn"},
                colour);
    // The two flags follow a block's place in its row: true, false for the first, false, true for
    // the last, both false between them and both true for a block standing alone.
    styleBlock("attackBlock", colour, true, false);
    styleBlock("holdBlock", colour, false, false);
    styleBlock("decayBlock", colour, false, false);
    styleBlock("sustainBlock", colour, false, false);
    styleBlock("releaseBlock", colour, false, true);
    styleBlock("transBlock", colour, true, true);
    styleBlock("pmodBlock", colour, true, true);
    styleBlock("detailBlock", colour, true, true);
    colourViews({"showDetailBtn"}, zcModPanelSidebarColour());
    setupTargetControls(kParamCurrValue);
    label("pmodLabel", "Param Mod:", 2);
    updateViewsFromBindings();
}

// Reacts to the knob range, then passes the update on to the target section and the base class, a
// null value included.
void ZCEnvelopeCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // The range may come as a float, so 2.0 is turned into 2 before it picks a maximum.
    if (value && paramId == uint32_t(kParamEnvRange) && index == 0)
        updateKnobRange(value->isFloat() ? int32_t(value->getFloat()) : value->getInt());
    updateTarget(paramId, index, value);
    ZCModSourceCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// Reads the four values, changes the knobs' limits, then writes the values back. With attack at
// 5.0, going from range 1 to 2 raises the maximum from 10 to 100 and leaves 5.0 in place.
void ZCEnvelopeCtlr::updateKnobRange(int32_t range)
{
    std::array<ZVKnob*, 4> knobs{};
    std::array<float, 4> values{};
    for (size_t i = 0; i < kEnvTimeKnobs.size(); ++i) {
        knobs[i] = widget<ZVKnob>(kEnvTimeKnobs[i]);
        // Read before any limit changes. The 0 for a missing knob is never written back, as the
        // last loop skips it too.
        values[i] = knobs[i] ? knobs[i]->floatValue() : 0.0f;
    }
    // Indexed by the range, hence the check for 0 to 3 before it is used; another value leaves the
    // maxima as they were.
    static constexpr float kMaxima[] = {1.0f, 10.0f, 100.0f, 50.0f};
    for (ZVKnob* knob : knobs) {
        if (!knob) continue;
        if (range <= 2) knob->setValueMode(0);
        if (range >= 0 && range <= 3) knob->setMaxValue(kMaxima[range]);
        if (range == 3) knob->setValueMode(1);
    }
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i]) knobs[i]->setFloatValue(values[i]);
    // The boxes accept more than the knobs reach: in range 0 a knob stops at 1.0, but its box
    // still takes 100.
    for (const char* role : kEnvTimeBoxes)
        if (auto* box = widget<ZVNumberBox>(role)) box->setMaxValue(100.0f);
}

} // namespace ostrel_oc_ctl
