/*
 * Builds the audio player's panel, binds its controls to module parameters, and loads a sample by
 * dialog, file drop or speech synthesis. Two builder functions place widgets under role names, and
 * createBindings looks them up by the same names, so the two sides must agree. All three ways of
 * loading set the audio file property; the name label and waveform follow only when the module's
 * property message returns through handleEvent. The waveform is requested in pieces stamped with a
 * serial, and the view receives it once all have arrived. Speech jobs run beside the panel in a
 * list it owns, and only the latest request may replace the sample.
 */
#include "oc_ctl/modpanels/player/ZCAudioPlayerCtlr.h"

#include "base/Event.h"
#include "base/Object.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "module/audio/WaveformSegment.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/modpanels/player/ZCSpeakDetailCtlr.h"
#include "oc_ctl/modpanels/player/ZCSpeechJob.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/speech/SpeechSynth.h"
#include "views/ZVMenu.h"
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

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The columns fill the width exactly: 4 of margin, a 312 block, a gap of 8, another 312 block and
// 4 of margin make 640. The heights likewise leave 4 under the lowest blocks: 184 + 74 + 4 = 262
// in the body, 118 + 54 + 4 = 176 in the detail.
constexpr float kPlayerWidth = 640;
constexpr float kPlayerBodyHeight = 262;
constexpr float kPlayerDetailHeight = 176;

// Frames below are given from the top (Qt's way of reading a panel); the layouts are y-up.
SeqLayoutItem playerFromTop(SeqItemKind kind, const char* role, float x, float top, float w, float h, float height)
{
    // The item's own height is subtracted as well, because y names its lower edge. The wave block,
    // 176 high with its top at 4 in the 262 body, gets y = 262 - 4 - 176 = 82.
    return {kind, role, x, height - top - h, w, h};
}

// Places the body's widgets without binding them. A role misspelt here gives createBindings a null
// lookup, and its casts then skip that control without a message.
void playerBuildBody(ZCLayout& layout)
{
    const float H = kPlayerBodyHeight;
    QWidget* body = addSeqLayoutBody(layout, kPlayerWidth, H);
    auto add = [&](SeqItemKind k, const char* role, float x, float top, float w, float h) {
        addSeqLayoutItem(layout, body, playerFromTop(k, role, x, top, w, h, H));
    };
    using K = SeqItemKind;
    add(K::Block, "waveBlock", 4, 4, 632, 176);
    add(K::Button, "loadSampleBtn", 12, 10, 56, 18);
    add(K::Button, "speakBtn", 72, 10, 56, 18);
    add(K::Label, "sampleLbl", 136, 11, 80, 16);
    add(K::Label, "sampleNameLbl", 216, 11, 412, 16);
    // This view does not go through add, so the flip is written out: top 34 and height 90 give y =
    // 262 - 34 - 90 = 138.
    addKitView<ZCPanelWaveform>(layout, QStringLiteral("audioWaveform"), body, QRectF(13, H - 34 - 90, 614, 90));
    const char* rows[3][3] = {{"startLabel", "startSlider", "startNumBox"},
                              {"loopStartLabel", "loopStartSlider", "loopStartNumBox"},
                              {"loopEndLabel", "loopEndSlider", "loopEndNumBox"}};
    // The rows start at 128, 144 and 160. The last one ends at 174, still inside the wave block,
    // whose lower edge lies at 180 from the top.
    for (int i = 0; i < 3; ++i) {
        const float top = 128 + float(i) * 16;
        add(K::Label, rows[i][0], 12, top, 56, 14);
        add(K::Slider, rows[i][1], 72, top, 460, 14);
        add(K::NumBox, rows[i][2], 540, top, 72, 14);
    }
    add(K::Block, "leftBlock", 4, 184, 312, 74);
    add(K::Block, "rightBlock", 324, 184, 312, 74);
    add(K::Label, "tuningLabel", 12, 190, 70, 14);
    add(K::Knob, "tuningKnob", 30, 206, 30, 30);
    add(K::NumBox, "tuningNumBox", 12, 238, 70, 14);
    add(K::Label, "baseNoteNumLabel", 92, 190, 70, 14);
    add(K::NumBox, "baseNoteNumNumBox", 92, 212, 70, 16);
    add(K::Multi, "playStopMBtn", 176, 206, 80, 20);
    add(K::Button, "loopModeBtn", 334, 194, 44, 18);
    add(K::Button, "autoStartBtn", 384, 194, 44, 18);
    add(K::Button, "constLoopPitchBtn", 434, 194, 44, 18);
    add(K::Button, "startLoopStartLinkBtn", 334, 226, 18, 18);
    add(K::Button, "loopStartEndLinkBtn", 360, 226, 18, 18);
}

// Works like playerBuildBody but measures from the detail strip's own height, so a top value here
// cannot be carried over to the body unchanged.
void playerBuildDetail(ZCLayout& layout)
{
    const float H = kPlayerDetailHeight;
    QWidget* detail = addSeqLayoutDetail(layout, kPlayerWidth, H);
    auto add = [&](SeqItemKind k, const char* role, float x, float top, float w, float h) {
        addSeqLayoutItem(layout, detail, playerFromTop(k, role, x, top, w, h, H));
    };
    using K = SeqItemKind;
    add(K::Block, "envelopeBlock", 4, 4, 312, 110);
    add(K::Block, "filterBlock", 324, 4, 312, 52);
    add(K::Block, "volumeBlock", 324, 60, 312, 54);
    add(K::Block, "lfo1Block", 4, 118, 200, 54);
    add(K::Block, "modulationBlock", 208, 118, 300, 54);
    add(K::Block, "velSenseBlock", 512, 118, 124, 54);
    // Two envelope rows: captions, then knobs.
    add(K::Label, "ampEnvLabel", 10, 8, 120, 14);
    const char* amp[5][2] = {{"attackLabel", "attackKnob"}, {"holdLabel", "holdKnob"}, {"decayLabel", "decayKnob"},
                             {"sustainLabel", "sustainKnob"}, {"releaseLabel", "releaseKnob"}};
    const char* env2[5][2] = {{"env2AttackLabel", "env2AttackKnob"}, {"env2HoldLabel", "env2HoldKnob"},
                              {"env2DecayLabel", "env2DecayKnob"}, {"env2SustainLabel", "env2SustainKnob"},
                              {"env2ReleaseLabel", "env2ReleaseKnob"}};
    // Columns are 60 apart and captions 56 wide, so neighbours keep a gap of 4. The fifth caption
    // ends at 10 + 240 + 56 = 306, inside the envelope block's right edge at 316.
    for (int i = 0; i < 5; ++i) {
        add(K::Label, amp[i][0], 10 + float(i) * 60, 22, 56, 12);
        add(K::Knob, amp[i][1], 24 + float(i) * 60, 34, 26, 26);
    }
    add(K::Label, "filtEnvLabel", 10, 62, 120, 14);
    for (int i = 0; i < 5; ++i) {
        add(K::Label, env2[i][0], 10 + float(i) * 60, 74, 56, 12);
        add(K::Knob, env2[i][1], 24 + float(i) * 60, 86, 26, 26);
    }
    add(K::Label, "filterModeLabel", 330, 8, 60, 12);
    add(K::Menu, "filterModeMenu", 330, 24, 70, 18);
    add(K::Label, "cutoffLabel", 406, 8, 56, 12);
    add(K::Knob, "cutoffKnob", 420, 22, 26, 26);
    add(K::Label, "cutoffAdjustLabel", 466, 8, 56, 12);
    add(K::Knob, "cutoffAdjustKnob", 480, 22, 26, 26);
    add(K::Label, "resonanceLabel", 526, 8, 56, 12);
    add(K::Knob, "resonanceKnob", 540, 22, 26, 26);
    add(K::Label, "volumeLabel", 330, 64, 56, 12);
    add(K::Knob, "volumeKnob", 344, 78, 26, 26);
    add(K::Label, "panLabel", 390, 64, 56, 12);
    add(K::Knob, "panKnob", 404, 78, 26, 26);
    add(K::Label, "crossFadeLabel", 450, 64, 56, 12);
    add(K::Knob, "crossFadeKnob", 464, 78, 26, 26);
    add(K::Label, "bendRangeLabel", 516, 64, 112, 12);
    add(K::Label, "bendRangeUpLabel", 516, 80, 24, 12);
    add(K::Menu, "bendRangeUpMenu", 540, 78, 44, 16);
    add(K::Label, "bendRangeDownLabel", 516, 98, 24, 12);
    add(K::Menu, "bendRangeDownMenu", 540, 96, 44, 16);
    add(K::Label, "lfo1Label", 10, 122, 40, 12);
    add(K::Label, "lfo1WaveLabel", 10, 138, 40, 12);
    add(K::Menu, "lfo1WaveMenu", 50, 136, 70, 16);
    add(K::Label, "lfo1UnitLabel", 10, 156, 40, 12);
    add(K::Menu, "lfo1UnitMenu", 50, 154, 70, 16);
    add(K::Knob, "lfo1RateKnob", 130, 122, 26, 26);
    add(K::NumBox, "lfo1RateNumBox", 124, 152, 70, 14);
    add(K::Label, "modSrcLabel", 212, 122, 96, 12);
    add(K::Label, "modDestLabel", 310, 122, 96, 12);
    add(K::Label, "modAmtLabel", 410, 122, 96, 12);
    add(K::Menu, "mod1SrcMenu", 212, 136, 94, 16);
    add(K::Menu, "mod1DestMenu", 310, 136, 94, 16);
    // The two modulation rows are 18 apart, exactly a small knob's height: the first knob covers
    // 134 to 152 and the second starts at 152. A taller knob would overlap the next row.
    add(K::Knob, "mod1AmountKnob", 410, 134, 18, 18);
    add(K::NumBox, "mod1AmountNumBox", 432, 136, 60, 14);
    add(K::Menu, "mod2SrcMenu", 212, 154, 94, 16);
    add(K::Menu, "mod2DestMenu", 310, 154, 94, 16);
    add(K::Knob, "mod2AmountKnob", 410, 152, 18, 18);
    add(K::NumBox, "mod2AmountNumBox", 432, 154, 60, 14);
    add(K::Label, "velocitySenseLabel", 518, 122, 112, 12);
    add(K::Knob, "velocitySenseKnob", 560, 138, 26, 26);
}

// Registers a layout the first time its name is asked for and returns the name either way, so
// further player panels reuse the registration. The constructor calls it while working out the
// base class's arguments, which puts the layout in place before the base class is given its name.
QString playerLayout(const char* name, void (*builder)(ZCLayout&))
{
    const QString nib = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(nib)) ZCLayouts::registerLayout(nib, [builder](ZCLayout& layout) { builder(layout); });
    return nib;
}

// Hue 0.6667 is 240 degrees, a blue. The low saturation keeps it close to grey: red and green come
// to 0.4 * (1 - 0.15) = 0.34 against blue's 0.4.
QColor playerAccentColor() { return QColor::fromHsvF(0.6667f, 0.15f, 0.4f, 1.0f); }

} // namespace

// The layout name passed in is ignored; the panel uses its own two layouts. The picture buffer
// holds two values for each point and keeps this size for good, which addWaveSegment relies on
// when it writes by index.
ZCAudioPlayerCtlr::ZCAudioPlayerCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                     ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, playerLayout("AudioPlayerProto", playerBuildBody),
                   playerLayout("AudioPlayerDetail", playerBuildDetail), parent),
      picture_(size_t(2 * kPicturePoints), 0.0f)
{
}

ZCAudioPlayerCtlr::~ZCAudioPlayerCtlr() = default;

// Finds the widgets by role, binds them, and only then asks the module for its properties, since
// the answers are shown through the widget pointers stored here. A widget that is absent or of
// another type comes out of its cast as null and is left unbound, and the rest of the panel is
// still set up.
void ZCAudioPlayerCtlr::createBindings()
{
    ZVBox* body = bodyView();
    ZVBox* detail = detailView();
    auto b = [body](const char* role) { return zcNamedWidget<ZVView>(body, role); };
    auto d = [detail](const char* role) { return zcNamedWidget<ZVView>(detail, role); };
    auto label = [&](ZVView* v, const char* text, int32_t just) {
        if (auto* l = dynamic_cast<ZVLabel*>(v)) setupLabel(l, QString::fromLatin1(text), just);
    };
    auto knob = [&](ZVView* v, int32_t param, int32_t index, float min, float max) {
        if (auto* k = dynamic_cast<ZVKnob*>(v)) setupKnob(k, param, index, min, max, 2);
    };
    auto knobBox = [&](ZVView* v, ZVView* box, int32_t param, int32_t index, float min, float max, int32_t prec) {
        auto* k = dynamic_cast<ZVKnob*>(v);
        auto* n = dynamic_cast<ZVNumberBox*>(box);
        // Knob and box are bound as a pair to one parameter. If either is absent, neither is
        // bound.
        if (k && n) setupKnobWithNumBox(k, n, param, index, min, max, 2, prec);
    };
    auto sliderBox = [&](ZVView* v, ZVView* box, int32_t param, float min, float max) {
        auto* s = dynamic_cast<ZVSlider*>(v);
        auto* n = dynamic_cast<ZVNumberBox*>(box);
        if (s && n) setupSliderWithNumBox(s, n, param, 0, min, max, 2, 3);
    };
    auto menu = [&](ZVView* v, int32_t param, int32_t index, const char* key) {
        if (auto* m = dynamic_cast<ZVMenuButton*>(v)) setupMenu(m, param, index, QString::fromLatin1(key));
    };
    auto toggle = [&](ZVView* v, int32_t param, const char* text) {
        if (auto* t = dynamic_cast<ZVButton*>(v)) setupButton(t, param, 0, QString::fromLatin1(text), 0);
    };

    // The two buttons that act on the panel itself, outside the bindings.
    loadBtn_ = dynamic_cast<ZVButton*>(b("loadSampleBtn"));
    speakBtn_ = dynamic_cast<ZVButton*>(b("speakBtn"));
    // These two get a tag and this panel as delegate directly, because no module parameter stands
    // behind them. viewChangedIntValue recognises them by those tags.
    for (auto [button, tag, text] : {std::tuple{loadBtn_, kTagLoad, "Load"}, std::tuple{speakBtn_, kTagSpeak, "Speak"}}) {
        if (!button) continue;
        button->setTag(tag);
        button->setLabel(QString::fromLatin1(text));
        button->setMode(1);
        button->setDelegate(this);
    }
    const QColor gray9 = ZVViewManager::instance().getColor(QStringLiteral("Gray9Clr"));
    auto* sampleLbl = dynamic_cast<ZVLabel*>(b("sampleLbl"));
    sampleNameLbl_ = dynamic_cast<ZVLabel*>(b("sampleNameLbl"));
    for (ZVLabel* l : {sampleLbl, sampleNameLbl_}) {
        if (!l) continue;
        l->setJustification(0);
        l->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
        l->setTextColor(gray9);
    }
    if (sampleLbl) sampleLbl->setLabel(QStringLiteral("Audio File:"));

    label(b("tuningLabel"), "Tuning", 1);
    knobBox(b("tuningKnob"), b("tuningNumBox"), 441, 0, -60, 60, 3);
    label(b("baseNoteNumLabel"), "BaseNote", 1);
    if (auto* box = dynamic_cast<ZVNumberBox*>(b("baseNoteNumNumBox"))) {
        setupNumBox(box, 469, 0, 1, 1, 127);
        box->setDisplayMode(2);
    }
    label(b("startLabel"), "Start", 2);
    label(b("loopStartLabel"), "LpStart", 2);
    label(b("loopEndLabel"), "Lp End", 2);
    sliderBox(b("startSlider"), b("startNumBox"), 428, 0, 100);
    sliderBox(b("loopStartSlider"), b("loopStartNumBox"), 429, 0, 100);
    // The loop end's range starts at 0.01 where the two starts begin at 0, so this slider and box
    // cannot set the end to zero.
    sliderBox(b("loopEndSlider"), b("loopEndNumBox"), 430, 0.01f, 100);
    waveform_ = dynamic_cast<ZCPanelWaveform*>(b("audioWaveform"));
    if (waveform_) {
        setupAudioWaveform(waveform_);
        // The view asks the panel whether a dragged file is a sample and hands it the drop.
        waveform_->setDelegate(this);
    }

    // Captions and texts are matched by position, and the loop's count of 9 must equal the length
    // of both arrays. An entry added to one array alone would shift the texts after it.
    const char* envLabels[] = {"attackLabel", "holdLabel", "decayLabel", "sustainLabel", "releaseLabel",
                               "volumeLabel", "panLabel", "velocitySenseLabel", "crossFadeLabel"};
    const char* envTexts[] = {"Attack", "Hold", "Decay", "Sust.", "Release", "Volume", "Pan", "Vel.Sense.", "X-Fade"};
    for (size_t i = 0; i < 9; ++i) label(d(envLabels[i]), envTexts[i], 1);
    knob(d("attackKnob"), 266, 0, -40, 10);
    knob(d("holdKnob"), 269, 0, -40, 10);
    knob(d("decayKnob"), 267, 0, -40, 10);
    knob(d("sustainKnob"), 268, 0, 0, 1);
    knob(d("releaseKnob"), 270, 0, -40, 10);
    const char* env2Labels[] = {"ampEnvLabel", "filtEnvLabel", "env2AttackLabel", "env2HoldLabel",
                                "env2DecayLabel", "env2SustainLabel", "env2ReleaseLabel"};
    const char* env2Texts[] = {"Amp Envelope", "Filter Envelope", "Attack", "Hold", "Decay", "Sust.", "Release"};
    for (size_t i = 0; i < 7; ++i) label(d(env2Labels[i]), env2Texts[i], 1);
    knob(d("env2AttackKnob"), 531, 0, -40, 10);
    knob(d("env2HoldKnob"), 534, 0, -40, 10);
    knob(d("env2DecayKnob"), 532, 0, -40, 10);
    knob(d("env2SustainKnob"), 533, 0, 0, 1);
    knob(d("env2ReleaseKnob"), 535, 0, -40, 10);
    label(d("filterModeLabel"), "Filter", 1);
    menu(d("filterModeMenu"), 554, 0, "FilterAllModeMenu");
    label(d("cutoffLabel"), "Cutoff", 1);
    knob(d("cutoffKnob"), 434, 0, 0, 120);
    label(d("cutoffAdjustLabel"), "Env.Amt.", 1);
    knob(d("cutoffAdjustKnob"), 555, 0, -60, 60);
    label(d("resonanceLabel"), "Res.", 1);
    knob(d("resonanceKnob"), 435, 0, 0, 1);
    knob(d("volumeKnob"), 437, 0, 0, 120);
    knob(d("panKnob"), 209, 0, -1, 1);
    knob(d("velocitySenseKnob"), 440, 0, 0, 1);
    knob(d("crossFadeKnob"), 453, 0, 0, 1);
    if (auto* play = dynamic_cast<ZVMultiButton*>(b("playStopMBtn")))
        setupMultiButton(play, 150, 0, {QStringLiteral("Stop"), QStringLiteral("Play")});
    toggle(b("loopModeBtn"), 411, "loop");
    toggle(b("autoStartBtn"), 455, "auto");
    toggle(b("constLoopPitchBtn"), 456, "CP");
    toggle(b("startLoopStartLinkBtn"), 556, "");
    toggle(b("loopStartEndLinkBtn"), 557, "");
    label(d("modSrcLabel"), "Mod Source", 1);
    label(d("modDestLabel"), "Mod Destination", 1);
    label(d("modAmtLabel"), "Amount", 1);
    // Both modulation slots share parameter 560 and differ only in index, 0 for the first and 1
    // for the second. buildModMenu numbers the source and destination menus the same way.
    knobBox(d("mod1AmountKnob"), d("mod1AmountNumBox"), 560, 0, -1, 1, 2);
    knobBox(d("mod2AmountKnob"), d("mod2AmountNumBox"), 560, 1, -1, 1, 2);
    label(d("lfo1Label"), "LFO", 1);
    label(d("lfo1WaveLabel"), "Wave", 1);
    label(d("lfo1UnitLabel"), "Unit", 1);
    menu(d("lfo1WaveMenu"), 124, 0, "LfoWaveformMenu");
    menu(d("lfo1UnitMenu"), 126, 0, "LfoBaseUnitMenu");
    knobBox(d("lfo1RateKnob"), d("lfo1RateNumBox"), 127, 0, 1, 50, 2);
    label(d("bendRangeLabel"), "Bend Range", 1);
    label(d("bendRangeUpLabel"), "Up", 1);
    label(d("bendRangeDownLabel"), "Dn", 1);
    menu(d("bendRangeUpMenu"), 561, 0, "0to24");
    menu(d("bendRangeDownMenu"), 562, 0, "0to24");
    // The four modulation menus are only remembered here. Their items depend on ids the module
    // supplies, so buildModMenu binds them when those lists arrive.
    mod1Src_ = dynamic_cast<ZVMenuButton*>(d("mod1SrcMenu"));
    mod2Src_ = dynamic_cast<ZVMenuButton*>(d("mod2SrcMenu"));
    mod1Dest_ = dynamic_cast<ZVMenuButton*>(d("mod1DestMenu"));
    mod2Dest_ = dynamic_cast<ZVMenuButton*>(d("mod2DestMenu"));

    // Appearance: one accent colour behind the blocks and around the sample controls.
    const QColor accent = playerAccentColor();
    const QColor sidebar = ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar"));
    if (body) body->setBackgroundColor(sidebar);
    if (detail) detail->setBackgroundColor(sidebar);
    for (const char* role : {"waveBlock", "leftBlock", "rightBlock"})
        if (ZVView* v = b(role)) v->setBackgroundColor(accent);
    for (const char* role : {"envelopeBlock", "filterBlock", "volumeBlock", "lfo1Block", "modulationBlock",
                             "velSenseBlock"})
        if (ZVView* v = d(role)) v->setBackgroundColor(accent);
    for (const char* role : {"startSlider", "loopStartSlider", "loopEndSlider"})
        if (ZVView* v = b(role)) v->setBorderColor(accent);
    if (waveform_) waveform_->setBorderColor(accent);

    subscribeToPropertyChange(kPropWavePicture);
    subscribeToPropertyChange(kPropAudioFile);
    // The subscription reports later changes of the file; this request fetches the one already
    // set, so that a newly opened panel shows its name and picture.
    getProperty(kPropAudioFile);
    getProperty(kPropModSrcIds);
    // The destinations are asked for last because buildModMenu refreshes the views only on their
    // answer, by which time the source menus are meant to be bound too.
    getProperty(kPropModDestIds);
}

// Load and Speak act when their value becomes 1. Other values are swallowed as well, so their tags
// never go on to the parameter handling. Everything else is passed on with index 0.
void ZCAudioPlayerCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag == kTagLoad || tag == kTagSpeak) {
        if (value == 1 && tag == kTagLoad) doLoadSampleDialog();
        if (value == 1 && tag == kTagSpeak) doSpeakDialog();
        return;
    }
    viewChangedIndexIntValue(tag, 0, value, 0);
}

// A cancelled dialog returns no path and leaves the sample as it is. The filter spells several
// extensions in both cases, for file systems and dialogs that tell them apart.
void ZCAudioPlayerCtlr::doLoadSampleDialog()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load Audio Sample");
    request.nameFilters = {QStringLiteral("Audio Files (*.aiff *.aif *.AIF *.wav *.WAV *.sd2 *.SD2 *.mp3 *.MP3 "
                                          "*.m4a *.M4A)")};
    if (std::optional<QString> path = ZCFileDialogs::run(request)) setFileFromUser(*path);
}

bool ZCAudioPlayerCtlr::canLoadFile(const QString& path)
{
    return ostrel_model::FileUtils::isAudioFile(path.toUtf8().constData());
}

// Only the first path counts. If a text file comes first and a sound second, the whole drop is
// ignored, because the list is not searched for a usable file.
void ZCAudioPlayerCtlr::viewChangedDraggedFiles(int32_t /*tag*/, int32_t /*index*/, const QStringList& paths,
                                                bool /*fromBrowser*/)
{
    if (paths.isEmpty() || !canLoadFile(paths.first())) return;
    setFileFromUser(paths.first());
}

// The common end of the dialog, the drop and a finished speech job. It changes the property and
// marks the document edited but does not touch the label or waveform; those follow in showFileName
// when the change is reported back. The temporary UTF-8 buffer lives until the whole statement
// ends, so the pointer is valid throughout create.
void ZCAudioPlayerCtlr::setFileFromUser(const QString& path)
{
    setProperty(kPropAudioFile, nullptr, ostrel_base::String::create(mm(), path.toUtf8().constData()));
    setDocEdited(true);
}

// Shortens a path from the left, so the file name survives longest. If "/a/b/c/loop.wav" is too
// wide, "a/b/c/loop.wav" is measured, then "b/c/loop.wav" and so on; when "c/loop.wav" fits, the
// result is ".../c/loop.wav". The limit applies to the text without the leading dots, so the
// caller has to leave room for them.
QString ZCAudioPlayerCtlr::shortenedPath(const QString& path, const QFontMetricsF& metrics, qreal limit)
{
    QString text = path;
    if (metrics.horizontalAdvance(text) <= limit) return text;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    text = parts.join(QLatin1Char('/'));
    // Stops at the last part even when that is still too wide, so the file name itself is never
    // cut.
    while (parts.size() >= 2 && metrics.horizontalAdvance(text) > limit) {
        parts.removeFirst();
        text = parts.join(QLatin1Char('/'));
    }
    return QStringLiteral(".../") + text;
}

void ZCAudioPlayerCtlr::showFileName(const QString& path)
{
    if (sampleNameLbl_) {
        // Measured in the font createBindings gave the label; with another font the shortened text
        // would no longer match the space.
        const QFontMetricsF metrics(ZVViewManager::instance().getFontAttrs(QStringLiteral("ZGroupTitleFont")).font);
        // The 100 held back leaves room for the dots that shortenedPath adds after measuring. At
        // the layout's label width of 412 the limit is 312.
        sampleNameLbl_->setLabel(shortenedPath(path, metrics, qreal(float(sampleNameLbl_->width()) - 100.0f)));
    }
    // Done even without a name label, since the waveform has to follow the file in any case.
    getAudioWaveform();
}

// Starts a fresh request for the whole picture, split into equal pieces. The view keeps showing
// its previous picture meanwhile, because only the buffer is cleared here and addWaveSegment hands
// it over when complete.
void ZCAudioPlayerCtlr::getAudioWaveform()
{
    // A new serial: pieces of an earlier request still on their way are recognised and dropped.
    serial_ = (serial_ + 1) % (1u << 20);
    // Flags, count and buffer are reset together with the serial. A flag left set would make
    // addWaveSegment refuse the new piece as a duplicate, and the count would never reach the
    // total.
    have_.fill(false);
    received_ = 0;
    std::fill(picture_.begin(), picture_.end(), 0.0f);
    for (int32_t start = 0; start < kPicturePoints; start += kSegmentPoints) {
        auto* request = ostrel_model::WaveformSegment::create(mm(), uint32_t(start), kSegmentPoints, kPicturePoints);
        if (!request) continue;
        // The serial travels as a float. It stays below 2^20 = 1048576, well inside the range up
        // to 2^24 where a float holds every whole number exactly, so addWaveSegment may compare it
        // with ==.
        request->setValue(float(serial_));
        getProperty(kPropWaveSegment, request);
    }
}

// Takes one piece into the buffer and returns true only if it was used. The piece must carry the
// current serial, have exactly the requested sizes and start on a piece boundary inside the
// picture; these checks keep the index arithmetic below within the buffer.
bool ZCAudioPlayerCtlr::addWaveSegment(ostrel_model::WaveformSegment* segment)
{
    if (!segment || segment->getValue() != float(serial_)) return false;
    const uint32_t first = segment->getFirstPoint();
    if (segment->getTotalPoints() != uint32_t(kPicturePoints) || segment->getPointCount() != uint32_t(kSegmentPoints) ||
        first % kSegmentPoints != 0 || first >= uint32_t(kPicturePoints))
        return false;
    const size_t piece = first / kSegmentPoints;
    // A repeated piece is dropped before it is counted, so received_ counts distinct pieces and
    // reaching kSegments really means that none is missing.
    if (have_[piece]) return false;
    ostrel_base::ParamValueArray* points = segment->getPoints();
    // Surplus values are cut off so that they cannot run into the next piece. Missing ones, or no
    // array at all, leave the zeros from getAudioWaveform, and the piece still counts as received.
    const uint32_t n = points ? std::min(points->getCount(), uint32_t(2 * kSegmentPoints)) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const ostrel_base::ParamValue v = points->getValue(i);
        // Each point takes two slots, so a piece starts at twice its first point: the second piece
        // begins at index 2 * kSegmentPoints. Values stored as integers are converted.
        picture_[2 * first + i] = v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    have_[piece] = true;
    // The count goes up whether or not there is a view, because the increment stands first in the
    // condition. The view gets the picture once, with the last piece to arrive, in whatever order
    // the pieces came.
    if (++received_ == kSegments && waveform_) waveform_->setAudioSamples(picture_.data(), int32_t(picture_.size()));
    return true;
}

// Empty when the panel has no rack, the rack has no session, or the session's own path is empty.
// doSpeakDialog treats all of these as a project not yet saved.
QString ZCAudioPlayerCtlr::projectPath() const
{
    ZCRackCtlr* rack = rackCtlr();
    ZCSessionCtlr* session = rack ? rack->parentSessionCtlr() : nullptr;
    return session ? session->sessionPathname() : QString();
}

// Picks the file for a new spoken sample in the project's samples folder. With Speech-1.aiff on
// disk and Speech-2.aiff still being written by a job, it returns Speech-3.aiff. It returns an
// empty path when there is no project path, no folder, or no free number up to 99999.
QString ZCAudioPlayerCtlr::speechTargetPath()
{
    const QString project = projectPath();
    if (project.isEmpty()) return QString();
    auto* file = ostrel_model::CadmoFile::create(mm(), project.toUtf8().constData());
    ostrel_base::String* folder = file ? file->getAudioSamplesFolder() : nullptr;
    if (!folder) return QString();
    const QString dir = QString::fromUtf8(folder->getChars());
    // The first free number; a name a job at work is still writing counts as taken, so a second
    // Speak never shares the first one's file.
    for (int n = 1; n < 100000; ++n) {
        const QString path = dir + QStringLiteral("/Speech-%1.aiff").arg(n);
        const bool pending = std::any_of(speechJobs_.begin(), speechJobs_.end(),
                                         [&](const std::unique_ptr<ZCSpeechJob>& j) { return j->path() == path; });
        if (!pending && !QFileInfo::exists(path)) return path;
    }
    return QString();
}

// Checks everything that could stop the speech before starting a job: a saved project, an
// installed voice, a text of acceptable length and a place for the file. Failures of these checks
// are reported to the user, while a cancelled dialog or a blank text ends quietly.
void ZCAudioPlayerCtlr::doSpeakDialog()
{
    // Cleared before anything else, so merely opening the dialog withdraws an earlier job's claim
    // to load its result. That job's path no longer equals speechPath_, even if the user then
    // cancels.
    speechPath_.clear();
    ZCMainCtlr* main = mainCtlr();
    if (!main) return;
    if (projectPath().isEmpty()) {
        main->showInfoMessage(QStringLiteral("You have to save this project before you can use the speech synthesizer!"),
                              QStringLiteral("Error"));
        return;
    }
    ZCSpeakDetailCtlr* dialog = ZCSpeakDetailCtlr::shared(main);
    if (!dialog) return;
    if (dialog->voiceLongNames().isEmpty()) {
        std::string why;
        // Called for the explanation it writes into why, which completes the message; its return
        // value is not needed here.
        ostrel_plat::SpeechSynth::available(&why);
        main->showInfoMessage(QStringLiteral("No speech voice is installed, so nothing can be spoken. ") +
                                  QString::fromStdString(why),
                              QStringLiteral("Speak"));
        return;
    }
    if (!dialog->runModal()) return;
    const QString text = dialog->textToSpeak();
    // Trimming serves only this test for blank text. The job gets the text as typed, outer spaces
    // included.
    if (text.trimmed().isEmpty()) return;
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two towards the limit.
    if (text.size() > ZCSpeechJob::kMaxTextLength) {
        main->showInfoMessage(QStringLiteral("The text is %1 characters long; at most %2 can be spoken at once.")
                                  .arg(text.size())
                                  .arg(ZCSpeechJob::kMaxTextLength),
                              QStringLiteral("Speak"));
        return;
    }
    const QString target = speechTargetPath();
    if (target.isEmpty()) {
        main->showInfoMessage(QStringLiteral("The project's AudioSamples folder could not be made, so the spoken "
                                             "sample has nowhere to go."),
                              QStringLiteral("Error"));
        return;
    }
    auto job = std::make_unique<ZCSpeechJob>(text, dialog->voiceLongName(), target);
    // The job joins speechJobs_ and speechPath_ is set only after this call, and speechFinished
    // needs both. The code therefore counts on the callback coming later and not from within
    // start. Moving the unique_ptr into the list leaves the job's address unchanged, so the lookup
    // by pointer still works.
    job->start(&speechReceiver_, [this](ZCSpeechJob* finished) { speechFinished(finished); });
    speechPath_ = target;
    speechJobs_.push_back(std::move(job));
}

// Settles one finished job: loads its file if it is still the latest request, reports its error if
// that matters, and removes it from the list. Removal destroys the job, so the caller's pointer is
// dead once this returns.
void ZCAudioPlayerCtlr::speechFinished(ZCSpeechJob* job)
{
    auto it = std::find_if(speechJobs_.begin(), speechJobs_.end(),
                           [job](const std::unique_ptr<ZCSpeechJob>& j) { return j.get() == job; });
    // A job that is not in the list is ignored, so a second notice for one already removed does
    // nothing.
    if (it == speechJobs_.end()) return;
    // Only the latest request loads: an earlier job that finishes later leaves the sample alone
    // (its file stays in the samples folder, as the user asked for it).
    const bool latest = job->path() == speechPath_;
    if (job->succeeded()) {
        // Marked for every success, including a superseded job whose file is kept but not loaded.
        job->markHandedOver();
        if (latest) {
            speechPath_.clear();
            setFileFromUser(job->path());
        }
    } else if (latest) {
        // Only the latest job may report a failure. Errors of superseded jobs stay silent, and so
        // does a cancellation.
        speechPath_.clear();
        if (!job->cancelled() && mainCtlr()) mainCtlr()->showInfoMessage(job->error(), QStringLiteral("Speak"));
    }
    // Comes last because the lines above still read the job's path, state and error, all of which
    // go with it.
    speechJobs_.erase(it);
}

// Fills one pair of modulation menus, sources or destinations, from the ids the module sent. Each
// item carries the id itself as its value, so the choice does not depend on the item's position. A
// value that is not a list leaves the menus as they were.
void ZCAudioPlayerCtlr::buildModMenu(ostrel_base::Object* ids, bool sources)
{
    auto* list = dynamic_cast<ostrel_base::ParamValueArray*>(ids);
    if (!list) return;
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(120, 18));
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        const ostrel_base::ParamValue v = list->getValue(i);
        // The list may hold its ids as integers or floats; a float is cut to its whole part.
        const int32_t id = v.isInt() ? v.getInt() : int32_t(v.getFloat());
        menu->addItemWithTitle(sources ? titleForModSrcId(id) : titleForModDestId(id), id);
    }
    const uint32_t param = sources ? kParamModSrc : kParamModDest;
    ZVMenuButton* first = sources ? mod1Src_ : mod1Dest_;
    ZVMenuButton* second = sources ? mod2Src_ : mod2Dest_;
    // Both slots share one menu object, and the index tells their bindings apart: 0 for the first
    // slot, 1 for the second.
    if (first) setupMenu(first, int32_t(param), 0, menu);
    if (second) setupMenu(second, int32_t(param), 1, menu);
    // The menus were bound after the other controls, so the views are refreshed to show the
    // current choices. Once is enough for both pairs, as the destinations are requested after the
    // sources.
    if (!sources) updateViewsFromBindings();
}

// Picks out the property answers this panel needs and then passes every event on to the base
// class, including those it has used itself.
void ZCAudioPlayerCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message) {
        ostrel_base::Object* value = message->getValueObject();
        switch (message->getPropertyId()) {
        case kPropModSrcIds: buildModMenu(value, true); break;
        case kPropModDestIds: buildModMenu(value, false); break;
        case kPropAudioFile:
            // A value that is not a string changes neither the label nor the waveform, so the
            // previous file stays on show.
            if (auto* path = dynamic_cast<ostrel_base::String*>(value))
                showFileName(QString::fromUtf8(path->getChars()));
            break;
        case kPropWaveSegment: addWaveSegment(ostrel_model::WaveformSegment::cast(value)); break;
        default: break;
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

} // namespace ostrel_oc_ctl
