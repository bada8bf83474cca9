/*
 * Builds a kit panel with one row per part and a single detail pane that the parts share. The
 * layouts only place named controls; createBindings then finds them by role, binds each to a
 * parameter and a part index, and asks the module for its data. Answers come back through
 * handleEvent, where a reported sample path sets the row's name and tab title and then triggers
 * the request for its picture. Choosing a tab moves the detail's bindings to another part instead
 * of building new controls. Dialog, drop and browser all load through setPartFile, and focusIndex_
 * remembers which part the browser fills.
 */
#include "oc_ctl/modpanels/player/ZCDrumKitCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/files/FileUtils.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVTabsButton.h"

#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kKitWidth = 640;
constexpr float kRowHeight = 60;
// Row blocks are 56 high at a pitch of 60, starting 4 from the top, so the last one ends 8 above
// the bottom. Changing kRowHeight moves the rows, but the offsets inside a row are fixed numbers
// and do not scale.
constexpr float kKitBodyHeight = 8 + ZCDrumKitCtlr::kParts * kRowHeight;
// The lowest blocks of the detail start at 150 and are 54 high, so they end at 204 and leave the
// same margin of 4 as at the sides.
constexpr float kKitDetailHeight = 208;

// Roles count from 1 while parts count from 0: part 0 of "muteBtn" is "muteBtn1". The builders and
// the set-up code both name controls through here, so the two sides cannot drift apart.
std::string numbered(const char* role, int32_t part) { return std::string(role) + std::to_string(part + 1); }

// Frames are given from the top of their container, as a reader places them; layouts are y-up.
struct FromTop {
    ZCLayout& layout;
    QWidget* container;
    // Must be the full height of the container, since every y is measured back from it.
    float height;
    void add(SeqItemKind k, const std::string& role, float x, float top, float w, float h) const
    {
        // A caption needs 14 points for its letters; a smaller frame grows about its middle.
        if (k == SeqItemKind::Label && h < 14) {
            // A caption asked for at top 30 with height 12 becomes top 29 with height 14, so its
            // middle stays at 36 and it remains in line with its neighbours.
            top -= (14 - h) / 2;
            h = 14;
        }
        // Turns a distance from the top into a y-up origin at the lower edge: in the detail, 208
        // high, a block at top 26 with height 58 gets y = 208 - 26 - 58 = 124.
        addSeqLayoutItem(layout, container, {k, role.c_str(), x, height - top - h, w, h});
    }
    // The same placing for view classes that SeqItemKind is not used for here, the waveform and
    // the tabs. The caption rule of add does not apply.
    template <class T> void kit(const std::string& role, float x, float top, float w, float h) const
    {
        addKitView<T>(layout, QString::fromStdString(role), container, QRectF(x, height - top - h, w, h));
    }
};

// One row per part: the sample and its picture on the left, the switches, tuning, play range
// and note range in the middle, the envelope and the levels on the right.
void kitBuildBody(ZCLayout& layout)
{
    const FromTop at{layout, addSeqLayoutBody(layout, kKitWidth, kKitBodyHeight), kKitBodyHeight};
    using K = SeqItemKind;
    for (int32_t p = 0; p < ZCDrumKitCtlr::kParts; ++p) {
        // Top of the row, from which everything in it is placed: the third row (p = 2) starts at 4
        // + 2 * 60 = 124.
        const float t = 4 + float(p) * kRowHeight;
        auto role = [p](const char* r) { return numbered(r, p); };
        at.add(K::Block, role("drumBlock"), 4, t, 632, kRowHeight - 4);
        at.add(K::Button, role("muteBtn"), 10, t + 6, 16, 16);
        at.add(K::Button, role("playBtn"), 10, t + 30, 16, 16);
        at.add(K::Button, role("loadSampleBtn"), 32, t + 4, 40, 16);
        // The two step buttons exist for the first row only, with the number written into the
        // role. They get a frame of one point because setupRow hides them.
        if (p == 0) {
            at.add(K::Button, "prevSampleBtn1", 0, t + 4, 1, 1);
            at.add(K::Button, "nextSampleBtn1", 0, t + 4, 1, 1);
        }
        at.add(K::Label, role("sampleLbl"), 76, t + 5, 118, 14);
        // One column for each of the 126 points the module draws, inside the grid's margins.
        at.kit<ZCPanelWaveform>(role("drumWaveform"), 32, t + 22, 140, 30);
        at.add(K::Button, role("mainOutMuteBtn"), 176, t + 6, 20, 16);
        at.add(K::Button, role("loopModeBtn"), 176, t + 28, 20, 16);
        at.add(K::Label, role("tuneLbl"), 199, t + 2, 44, 12);
        at.add(K::Knob, role("tuneKnob"), 210, t + 15, 22, 22);
        at.add(K::NumBox, role("tuneNumBox"), 199, t + 40, 44, 12);
        at.add(K::Slider, role("startSlider"), 248, t + 6, 120, 12);
        at.add(K::Slider, role("loopStartSlider"), 248, t + 22, 120, 12);
        at.add(K::Slider, role("loopEndSlider"), 248, t + 38, 120, 12);
        at.add(K::Label, role("minNnLbl"), 374, t + 5, 24, 12);
        at.add(K::NumBox, role("minNnNumBox"), 398, t + 4, 36, 14);
        at.add(K::Label, role("maxNnLbl"), 374, t + 23, 24, 12);
        at.add(K::NumBox, role("maxNnNumBox"), 398, t + 22, 36, 14);
        // The envelope on the upper line (each knob names its stage), the levels on the lower.
        const char* env[5] = {"attackKnob", "holdKnob", "decayKnob", "sustainKnob", "releaseKnob"};
        // Five knobs of 22 at a pitch of 26 run from 444 to 570, which leaves the last one well
        // inside the block's right edge at 636.
        for (int i = 0; i < 5; ++i)
            at.add(K::Knob, role(env[i]), 444 + float(i) * 26, t + 5, 22, 22);
        const char* mix[4][2] = {{"panLbl", "panKnob"}, {"xFadeLbl", "xFadeKnob"}, {"volumeLbl", "volumeKnob"},
                                 {"velocityLbl", "velocityKnob"}};
        // Each caption is 26 wide and its knob begins exactly where it ends: 438 + 26 = 464. The
        // fourth knob ends at 464 + 3 * 46 + 20 = 622.
        for (int i = 0; i < 4; ++i) {
            at.add(K::Label, role(mix[i][0]), 438 + float(i) * 46, t + 36, 26, 12);
            at.add(K::Knob, role(mix[i][1]), 464 + float(i) * 46, t + 31, 20, 20);
        }
    }
    // The choke switch sits under the note range of the fourth and the eighth row.
    for (int32_t c = 0; c < 2; ++c)
        at.add(SeqItemKind::Button, numbered("chokeBtn", c), 374, 4 + float(4 * c + 3) * kRowHeight + 39, 60, 12);
}

// One set of controls serves all the parts, so the roles carry no number. Some differ from a row's
// role by that number alone, such as "panKnob" here and "panKnob1" in the body, and each must be
// looked up in its own container.
void kitBuildDetail(ZCLayout& layout)
{
    const FromTop at{layout, addSeqLayoutDetail(layout, kKitWidth, kKitDetailHeight), kKitDetailHeight};
    using K = SeqItemKind;
    at.add(K::Block, "detailBgBlock", 0, 0, kKitWidth, kKitDetailHeight);
    at.kit<ZVTabsButton>("zoneTabsBtn", 4, 4, 632, 18);
    at.add(K::Block, "ampEnvBlock", 4, 26, 312, 58);
    at.add(K::Block, "filterEnvBlock", 4, 88, 312, 58);
    at.add(K::Block, "filterBlock", 324, 26, 312, 58);
    at.add(K::Block, "loopBlock", 324, 88, 150, 58);
    at.add(K::Block, "panBlock", 478, 88, 158, 58);
    at.add(K::Block, "lfoBlock", 4, 150, 200, 54);
    at.add(K::Block, "modulationBlock", 208, 150, 300, 54);
    at.add(K::Block, "velSenseBlock", 512, 150, 124, 54);
    at.add(K::Label, "ampEnvLabel", 10, 28, 80, 12);
    at.add(K::Label, "filterEnvLabel", 10, 90, 80, 12);
    const char* amp[5][2] = {{"attackLabel", "ampAttackKnob"}, {"holdLabel", "ampHoldKnob"},
                             {"decayLabel", "ampDecayKnob"}, {"sustainLabel", "ampSustainKnob"},
                             {"releaseLabel", "ampReleaseKnob"}};
    const char* flt[5][2] = {{"filterAttackLabel", "filterAttackKnob"}, {"filterHoldLabel", "filterHoldKnob"},
                             {"filterDecayLabel", "filterDecayKnob"}, {"filterSustainLabel", "filterSustainKnob"},
                             {"filterReleaseLabel", "filterReleaseKnob"}};
    // Both envelopes use the same columns, the filter's 62 points lower. A knob is centred under
    // its caption: for the first stage 80 + 44 / 2 and 89 + 26 / 2 both give 102.
    for (int i = 0; i < 5; ++i) {
        at.add(K::Label, amp[i][0], 80 + float(i) * 46, 30, 44, 12);
        at.add(K::Knob, amp[i][1], 89 + float(i) * 46, 44, 26, 26);
        at.add(K::Label, flt[i][0], 80 + float(i) * 46, 92, 44, 12);
        at.add(K::Knob, flt[i][1], 89 + float(i) * 46, 106, 26, 26);
    }
    at.add(K::Label, "filterModeLabel", 330, 30, 70, 12);
    at.add(K::Menu, "filterModeMenu", 330, 48, 70, 18);
    at.add(K::Label, "cutoffLabel", 410, 30, 66, 12);
    at.add(K::Knob, "cutoffKnob", 430, 46, 26, 26);
    at.add(K::Label, "cutoffAdjustLabel", 484, 30, 66, 12);
    at.add(K::Knob, "cutoffAdjustKnob", 504, 46, 26, 26);
    at.add(K::Label, "resonanceLabel", 558, 30, 66, 12);
    at.add(K::Knob, "resonanceKnob", 578, 46, 26, 26);
    at.add(K::Label, "crossFadeLabel", 330, 92, 40, 12);
    at.add(K::Knob, "crossFadeKnob", 337, 108, 26, 26);
    at.add(K::Button, "loopModeBtn", 378, 94, 42, 16);
    at.add(K::Button, "constLoopPitchBtn", 426, 94, 42, 16);
    at.add(K::Label, "tuneLabel", 378, 120, 30, 12);
    at.add(K::NumBox, "tuneNumBox", 410, 118, 58, 14);
    at.add(K::Label, "panLabel", 484, 92, 40, 12);
    at.add(K::Knob, "panKnob", 491, 108, 26, 26);
    at.add(K::Button, "mainOutMuteBtn", 530, 100, 100, 18);
    at.add(K::Label, "lfo1Label", 10, 154, 40, 12);
    at.add(K::Label, "lfo1WaveLabel", 10, 170, 40, 12);
    at.add(K::Menu, "lfo1WaveMenu", 50, 168, 70, 16);
    at.add(K::Label, "lfo1UnitLabel", 10, 188, 40, 12);
    at.add(K::Menu, "lfo1UnitMenu", 50, 186, 70, 16);
    at.add(K::Knob, "lfo1RateKnob", 146, 154, 26, 26);
    at.add(K::NumBox, "lfo1RateNumBox", 128, 186, 66, 14);
    at.add(K::Label, "modSrcLabel", 212, 154, 94, 12);
    at.add(K::Label, "modDestLabel", 310, 154, 94, 12);
    at.add(K::Label, "modAmtLabel", 410, 154, 90, 12);
    at.add(K::Menu, "mod1SrcMenu", 212, 168, 94, 16);
    at.add(K::Menu, "mod1DestMenu", 310, 168, 94, 16);
    at.add(K::Knob, "mod1AmountKnob", 410, 167, 18, 18);
    at.add(K::NumBox, "mod1AmountNumBox", 432, 169, 60, 14);
    at.add(K::Menu, "mod2SrcMenu", 212, 186, 94, 16);
    at.add(K::Menu, "mod2DestMenu", 310, 186, 94, 16);
    at.add(K::Knob, "mod2AmountKnob", 410, 185, 18, 18);
    at.add(K::NumBox, "mod2AmountNumBox", 432, 187, 60, 14);
    at.add(K::Label, "velocitySenseLabel", 516, 154, 60, 12);
    at.add(K::Knob, "velocitySenseKnob", 533, 170, 26, 26);
    at.add(K::Label, "minNnLabel", 578, 156, 24, 12);
    at.add(K::NumBox, "minNnNumBox", 602, 154, 30, 14);
    at.add(K::Label, "maxNnLabel", 578, 176, 24, 12);
    at.add(K::NumBox, "maxNnNumBox", 602, 174, 30, 14);
}

// Registers the builder on first use and returns the name to pass on. The constructor calls it
// while the base class's arguments are evaluated, so the layout is known before the base receives
// its name. Further panels find the name taken and share the registration.
QString kitLayout(const char* name, void (*builder)(ZCLayout&))
{
    const QString nib = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(nib)) ZCLayouts::registerLayout(nib, [builder](ZCLayout& layout) { builder(layout); });
    return nib;
}

void rounded(ZVView* v, float radius)
{
    v->setAllCornerStyles(1);
    v->setCornerRadius(radius);
}

// The detail controls by parameter, in the order they are re-pointed to a part.
struct DetailBinding {
    // Role in the detail pane, without a part number.
    const char* role;
    // Must be the parameter the control was bound to in setupDetail or buildModMenu, because
    // showZone searches that parameter's binding list for the view.
    uint32_t paramId;
};
// A detail control missing from this table would stay bound to part 0 whichever tab is chosen. A
// knob and its number box are two views on one parameter, so both are listed with the same id.
constexpr DetailBinding kDetailBindings[] = {
    {"ampAttackKnob", 266},     {"ampHoldKnob", 269},        {"ampDecayKnob", 267},     {"ampSustainKnob", 268},
    {"ampReleaseKnob", 270},    {"filterAttackKnob", 531},   {"filterHoldKnob", 534},   {"filterDecayKnob", 532},
    {"filterSustainKnob", 533}, {"filterReleaseKnob", 535},  {"filterModeMenu", 554},   {"cutoffKnob", 434},
    {"resonanceKnob", 435},     {"cutoffAdjustKnob", 555},   {"panKnob", 209},          {"velocitySenseKnob", 440},
    {"crossFadeKnob", 453},     {"loopModeBtn", 411},        {"constLoopPitchBtn", 456}, {"mainOutMuteBtn", 381},
    {"mod1SrcMenu", 558},       {"mod1DestMenu", 559},       {"mod1AmountKnob", 560},   {"mod1AmountNumBox", 560},
    {"mod2SrcMenu", 563},       {"mod2DestMenu", 564},       {"mod2AmountKnob", 565},   {"mod2AmountNumBox", 565},
    {"lfo1WaveMenu", 124},      {"lfo1UnitMenu", 126},       {"lfo1RateKnob", 127},     {"lfo1RateNumBox", 127},
    {"minNnNumBox", 404},       {"maxNnNumBox", 405},        {"tuneNumBox", 441},
};

} // namespace

// The nib name handed in is ignored: the panel brings its own body and detail layouts.
ZCDrumKitCtlr::ZCDrumKitCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, kitLayout("DrumKit3Proto", kitBuildBody),
                   kitLayout("DrumKit3Detail", kitBuildDetail), parent)
{
}

// Gives the short name for the row's label and the tab. Only the last extension goes, so
// "/kits/kick.01.wav" is shown as "kick.01".
QString ZCDrumKitCtlr::shownSampleName(const QString& path)
{
    const QString name = QFileInfo(path).completeBaseName();
    // Characters, not bytes: an accented or non-Latin name is never cut inside a character.
    // A character outside the basic plane is two UTF-16 units and one character here.
    const QList<uint> chars = name.toUcs4();
    // A name of exactly kNameChars characters is kept whole. A longer one keeps its first
    // kNameChars and gains three dots, so the result can be up to three characters longer than the
    // limit.
    if (chars.size() <= kNameChars) return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), kNameChars) +
           QStringLiteral("...");
}

// The order matters: colours come first because setupRow and setupDetail read them, then the
// bindings, then the refresh that fills the bound views, and last the requests whose answers
// handleEvent spreads over these controls.
void ZCDrumKitCtlr::createBindings()
{
    ZVViewManager& vm = ZVViewManager::instance();
    sliderBgColor_ = vm.getColor(QStringLiteral("Gray1Clr"));
    ltTextColor_ = vm.getColor(QStringLiteral("Gray9Clr"));
    accentColor_ = QColor::fromHsvF(0.0694444f, 0.1f, 0.37f, 1.0f);
    accent2Color_ = vm.getColor(QStringLiteral("z3MainSel"));
    bg2Color_ = QColor::fromHsvF(0.6666667f, 0.1f, 0.32f, 1.0f);
    yellowColor_ = QColor::fromHsvF(0.12777779f, 1.0f, 0.87f, 1.0f);
    detailColor_ = QColor::fromHsvF(0.0694444f, 0.1f, 0.32f, 1.0f);
    const QColor sidebar = vm.getColor(QStringLiteral("z3MnSidebar"));
    if (ZVBox* body = bodyView()) body->setBackgroundColor(sidebar);
    if (ZVBox* detail = detailView()) detail->setBackgroundColor(sidebar);
    // Until a waveform asks for the browser or files are dropped from it, a browser load goes to
    // the first part.
    focusIndex_ = 0;

    // The detail may be absent; the tabs are then null, and the later uses check for that.
    zoneTabs_ = detailView() ? zcNamedWidget<ZVTabsButton>(detailView(), "zoneTabsBtn") : nullptr;
    if (zoneTabs_) {
        // viewChangedIntValue recognises a change of tab by this tag.
        zoneTabs_->setTag(kTagTabs);
        zoneTabs_->setDelegate(this);
        zoneTabs_->setBackgroundColor(sidebar);
        zoneTabs_->setBorderColor(sidebar);
        zoneTabs_->setFontAttrs(vm.getFontAttrs(QStringLiteral("GroupName")));
        zoneTabs_->setTabHeight(18);
        zoneTabs_->setEditable(true);
        // Each item's tag is its part index. handleEvent relies on it to rename a tab by part, and
        // the number shown, p + 1, stands only until a sample name arrives.
        for (int32_t p = 0; p < kParts; ++p)
            zoneTabs_->insertItemAtIndex(QString::asprintf("%d", p + 1), p, detailColor_, p);
        // Matches the detail, whose controls setupDetail binds to part 0.
        zoneTabs_->setIntValue(0);
    }
    for (int32_t p = 0; p < kParts; ++p) {
        // An entry stays null when the layout has no such view, so each later use of the array
        // tests it first.
        waveforms_[size_t(p)] = zcNamedWidget<ZCPanelWaveform>(bodyView(), numbered("drumWaveform", p).c_str());
        if (ZCPanelWaveform* w = waveforms_[size_t(p)]) {
            setupAudioWaveform(w, p);
            w->setBorderColor(accentColor_);
            // The view asks the panel whether a dragged file is a sample and hands it the drop.
            w->setDelegate(this);
        }
    }
    for (int32_t p = 0; p < kParts; ++p)
        setupRow(p);
    setupDetail();
    // Runs once every row and the detail are bound. The modulation source and destination menus
    // are not bound yet; buildModMenu sees to them when their lists arrive.
    updateViewsFromBindings();
    subscribeToPropertyChange(kPropWavePicture);
    subscribeToPropertyChange(kPropAudioFile);
    // Sources are requested before destinations; buildModMenu refreshes the views after the
    // destinations only.
    getProperty(kPropModSrcIds);
    getProperty(kPropModDestIds);
    // Only the paths are requested here. Each reported path makes handleEvent ask for that part's
    // picture, so a picture request follows a known file.
    for (int32_t p = 0; p < kParts; ++p)
        getAudioFile(p);
}

// Finds the controls of row p by their numbered roles and binds them to index p, for good: unlike
// the detail's, these bindings are never moved. A control that is missing or of another class is
// skipped and the rest of the row is still set up.
void ZCDrumKitCtlr::setupRow(int32_t p)
{
    ZVBox* body = bodyView();
    auto at = [&](const char* role) { return zcNamedWidget<ZVView>(body, numbered(role, p).c_str()); };
    // Returns null for a missing knob, so the caller can skip any further styling.
    auto knob = [&](const char* role, int32_t param, float min, float max, const QColor& main) -> ZVKnob* {
        auto* k = dynamic_cast<ZVKnob*>(at(role));
        if (!k) return nullptr;
        setupKnob(k, param, p, min, max, 2);
        k->setMainColor(main);
        k->setBackgroundColor(sliderBgColor_);
        return k;
    };
    auto label = [&](const char* role, const char* text) {
        if (auto* l = dynamic_cast<ZVLabel*>(at(role))) setupLabel(l, QString::fromLatin1(text), 1);
    };
    auto flatButton = [&](ZVButton* b, const QColor& bg, float radius) {
        b->setViewStyle(0);
        b->setBackgroundColor(bg);
        b->setDrawBorder(false);
        b->setTextColor(ltTextColor_);
        if (radius > 0) rounded(b, radius);
    };

    if (ZVView* block = at("drumBlock")) {
        block->setViewStyle(4);
        block->setBackgroundColor(accentColor_);
        rounded(block, 10);
    }
    if (auto* load = dynamic_cast<ZVButton*>(at("loadSampleBtn"))) {
        // The part is coded in the tag: the third row has kTagLoadFirst + 2, and
        // viewChangedIntValue subtracts kTagLoadFirst to get 2 back. Other tags of this panel must
        // stay out of that range of kParts values.
        load->setTag(kTagLoadFirst + p);
        load->setLabel(QStringLiteral("Load"));
        load->setMode(1);
        load->setDelegate(this);
        load->setBackgroundColor(accentColor_);
    }
    if (p == 0) {
        // Stepping through a folder's samples has no handler in this panel, so the two buttons
        // stay hidden rather than offer a press that does nothing.
        for (auto [role, tag, text] : {std::tuple{"prevSampleBtn1", kTagPrev, "Prev"},
                                       std::tuple{"nextSampleBtn1", kTagNext, "Next"}})
            if (auto* b = zcNamedWidget<ZVButton>(body, role)) {
                b->setTag(tag);
                b->setLabel(QString::fromLatin1(text));
                b->setMode(1);
                b->setDelegate(this);
                b->setBackgroundColor(accentColor_);
                b->setHidden(true);
            }
    }
    // Kept because the text comes later, when the module reports the part's file.
    sampleLbls_[size_t(p)] = dynamic_cast<ZVLabel*>(at("sampleLbl"));
    if (ZVLabel* l = sampleLbls_[size_t(p)]) {
        l->setJustification(0);
        l->setTextColor(ltTextColor_);
    }
    if (auto* play = dynamic_cast<ZVButton*>(at("playBtn"))) {
        setupButton(play, 150, p, QString(), 1);
        // On and off share one icon, so the picture does not change with the state.
        play->setOnIconType(6);
        play->setOffIconType(6);
        flatButton(play, accentColor_, 5);
        play->setDetail1Color(ZVViewManager::instance().getColor(QStringLiteral("Gray7Clr")));
    }
    if (auto* on = dynamic_cast<ZVButton*>(at("muteBtn"))) {
        // Bound to 443, a different parameter from the "m" button's 381 further down. The icon
        // follows the state: 13 when on, 14 when off.
        setupButton(on, 443, p, QString(), 0);
        on->setOffIconType(14);
        on->setOnIconType(13);
        on->setBackgroundColor(accentColor_);
        on->setMainColor(accentColor_);
        on->setDrawBorder(false);
        on->setTextColor(ltTextColor_);
    }
    if (auto* mute = dynamic_cast<ZVButton*>(at("mainOutMuteBtn"))) {
        setupButton(mute, 381, p, QStringLiteral("m"), 0);
        flatButton(mute, bg2Color_, 5);
        mute->setMainColor(yellowColor_);
    }
    if (auto* loop = dynamic_cast<ZVButton*>(at("loopModeBtn"))) {
        setupButton(loop, 411, p, QStringLiteral("Lp"), 0);
        flatButton(loop, bg2Color_, 5);
        loop->setMainColor(accent2Color_);
    }
    label("tuneLbl", "Tune");
    auto* tune = dynamic_cast<ZVKnob*>(at("tuneKnob"));
    auto* tuneBox = dynamic_cast<ZVNumberBox*>(at("tuneNumBox"));
    // Knob and box are bound as a pair to one parameter; if either is missing, neither is bound.
    if (tune && tuneBox) {
        setupKnobWithNumBox(tune, tuneBox, 441, p, -60, 60, 2, 2);
        tuneBox->setBackgroundColor(accentColor_);
        tuneBox->setTextColor(ltTextColor_);
        tuneBox->setDrawBorder(false);
        tune->setMainColor(yellowColor_);
        tune->setBackgroundColor(sliderBgColor_);
    }
    // All three sliders run up to 100, but the loop end starts at 0.01, so it cannot be set to
    // zero. These parameters have no counterpart in the detail.
    for (auto [role, param, min] : {std::tuple{"startSlider", 428, 0.0f}, std::tuple{"loopStartSlider", 429, 0.0f},
                                    std::tuple{"loopEndSlider", 430, 0.01f}})
        if (auto* s = dynamic_cast<ZVSlider*>(at(role))) {
            setupSlider(s, param, p, min, 100, 2);
            s->setViewStyle(0);
            s->setBackgroundColor(sliderBgColor_);
            s->setBorderColor(accentColor_);
            s->setMainColor(yellowColor_);
        }
    label("minNnLbl", "Min");
    label("maxNnLbl", "Max");
    // The detail binds the same two parameters with the same limits, 0 to 127; a change of range
    // has to be made in both places.
    for (auto [role, param] : {std::pair{"minNnNumBox", 404}, std::pair{"maxNnNumBox", 405}})
        if (auto* box = dynamic_cast<ZVNumberBox*>(at(role))) {
            setupNumBox(box, param, p, 1, 0, 127);
            box->setBackgroundColor(accentColor_);
            box->setTextColor(ltTextColor_);
            box->setDrawBorder(false);
            box->setDisplayMode(2);
        }
    const ZVFontAttrs& tiny = ZVViewManager::instance().getFontAttrs(QStringLiteral("ZTinyWhiteLabelFont"));
    // The knobs stand in playing order, which is not the order of the ids: hold is 269 but comes
    // before decay, 267. Sustain runs from 0 to 1 while the four others run from -40 to 10. Each
    // letter is the knob's own label, so these need no caption views.
    for (auto [role, param, min, max, text] :
         {std::tuple{"attackKnob", 266, -40.0f, 10.0f, "A"}, std::tuple{"holdKnob", 269, -40.0f, 10.0f, "H"},
          std::tuple{"decayKnob", 267, -40.0f, 10.0f, "D"}, std::tuple{"sustainKnob", 268, 0.0f, 1.0f, "S"},
          std::tuple{"releaseKnob", 270, -40.0f, 10.0f, "R"}})
        if (ZVKnob* k = knob(role, param, min, max, accent2Color_)) {
            k->setFontAttrs(tiny);
            k->setLabel(QString::fromLatin1(text));
        }
    label("panLbl", "Pan");
    knob("panKnob", 209, -1, 1, accent2Color_);
    label("xFadeLbl", "XFde");
    knob("xFadeKnob", 453, 0, 1, accent2Color_);
    label("volumeLbl", "Vol");
    // Volume can be set in the rows only; the detail has no control for 436.
    knob("volumeKnob", 436, 0, 120, yellowColor_);
    label("velocityLbl", "Vel");
    // The same parameter as the detail's "velocitySenseKnob", so the two controls show one value
    // while the detail is on this part.
    knob("velocityKnob", 440, 0, 1, accent2Color_);
}

// Sets up the choke buttons, which lie in the body, and then the detail. The buttons come first
// because the method returns early without a detail. All detail controls start at index 0, and
// showZone moves them from there.
void ZCDrumKitCtlr::setupDetail()
{
    ZVBox* body = bodyView();
    for (int32_t c = 0; c < 2; ++c)
        if (auto* choke = zcNamedWidget<ZVButton>(body, numbered("chokeBtn", c).c_str())) {
            // The two buttons belong to parts 3 and 7: 4 * 0 + 3 and 4 * 1 + 3. kitBuildBody uses
            // the same sum to place them in the fourth and eighth rows, so the two must agree.
            setupButton(choke, 444, 4 * c + 3, QStringLiteral("<-choke"), 0);
            choke->setBackgroundColor(bg2Color_);
            choke->setDrawBorder(false);
            choke->setTextColor(ltTextColor_);
            choke->setMainColor(yellowColor_);
            rounded(choke, 5);
        }
    ZVBox* detail = detailView();
    if (!detail) return;
    auto d = [detail](const char* role) { return zcNamedWidget<ZVView>(detail, role); };
    auto label = [&](const char* role, const char* text) {
        if (auto* l = dynamic_cast<ZVLabel*>(d(role))) setupLabel(l, QString::fromLatin1(text), 1);
    };
    auto knob = [&](const char* role, int32_t param, float min, float max) -> ZVKnob* {
        auto* k = dynamic_cast<ZVKnob*>(d(role));
        if (k) setupKnob(k, param, 0, min, max, 2);
        return k;
    };
    // Both views must exist to be bound, since they share one parameter and one range.
    auto knobBox = [&](const char* role, const char* box, int32_t param, float min, float max) -> ZVKnob* {
        auto* k = dynamic_cast<ZVKnob*>(d(role));
        auto* n = dynamic_cast<ZVNumberBox*>(d(box));
        if (k && n) setupKnobWithNumBox(k, n, param, 0, min, max, 2, 2);
        return k;
    };
    auto menu = [&](const char* role, int32_t param, const char* key) {
        if (auto* m = dynamic_cast<ZVMenuButton*>(d(role))) setupMenu(m, param, 0, QString::fromLatin1(key));
    };
    auto toggle = [&](const char* role, int32_t param, const char* text) {
        if (auto* b = dynamic_cast<ZVButton*>(d(role))) setupButton(b, param, 0, QString::fromLatin1(text), 0);
    };

    for (const char* role : {"loopBlock", "filterBlock", "filterEnvBlock", "ampEnvBlock", "lfoBlock",
                             "modulationBlock", "velSenseBlock", "panBlock"})
        if (ZVView* block = d(role)) {
            block->setViewStyle(4);
            block->setBackgroundColor(accentColor_);
            rounded(block, 10);
        }
    if (ZVView* bg = d("detailBgBlock")) bg->setBackgroundColor(detailColor_);
    knob("ampAttackKnob", 266, -40, 10);
    knob("ampHoldKnob", 269, -40, 10);
    knob("ampDecayKnob", 267, -40, 10);
    knob("ampSustainKnob", 268, 0, 1);
    knob("ampReleaseKnob", 270, -40, 10);
    label("modSrcLabel", "Modulation Src");
    label("modDestLabel", "Modulation Dest");
    label("modAmtLabel", "Amt");
    label("ampEnvLabel", "Amp Env");
    label("filterEnvLabel", "Filter Env");
    // One list of words captions both envelopes, so the two role lists below must keep the same
    // stage order.
    const char* words[5] = {"Attack", "Hold", "Decay", "Sust.", "Release"};
    const char* ampCaps[5] = {"attackLabel", "holdLabel", "decayLabel", "sustainLabel", "releaseLabel"};
    const char* fltCaps[5] = {"filterAttackLabel", "filterHoldLabel", "filterDecayLabel", "filterSustainLabel",
                              "filterReleaseLabel"};
    for (int i = 0; i < 5; ++i)
        label(ampCaps[i], words[i]);
    for (int i = 0; i < 5; ++i)
        label(fltCaps[i], words[i]);
    knob("filterAttackKnob", 531, -40, 10);
    knob("filterHoldKnob", 534, -40, 10);
    knob("filterDecayKnob", 532, -40, 10);
    knob("filterSustainKnob", 533, 0, 1);
    knob("filterReleaseKnob", 535, -40, 10);
    label("filterModeLabel", "Filter");
    menu("filterModeMenu", 554, "FilterAllModeMenu");
    label("cutoffLabel", "Cutoff");
    knob("cutoffKnob", 434, 0, 120);
    label("cutoffAdjustLabel", "Env.Amt.");
    // Indicator mode 1 is set on the detail knobs whose range is symmetric about zero: this one
    // from -60 to 60, the two modulation amounts and pan from -1 to 1.
    if (ZVKnob* k = knob("cutoffAdjustKnob", 555, -60, 60)) k->setIndicatorMode(1);
    label("resonanceLabel", "Res.");
    knob("resonanceKnob", 435, 0, 1);
    label("lfo1Label", "LFO");
    label("lfo1WaveLabel", "Wave");
    label("lfo1UnitLabel", "Unit");
    menu("lfo1WaveMenu", 124, "LfoWaveformMenu");
    menu("lfo1UnitMenu", 126, "LfoBaseUnitMenu");
    knobBox("lfo1RateKnob", "lfo1RateNumBox", 127, 1, 50);
    if (ZVKnob* k = knobBox("mod1AmountKnob", "mod1AmountNumBox", 560, -1, 1)) k->setIndicatorMode(1);
    if (ZVKnob* k = knobBox("mod2AmountKnob", "mod2AmountNumBox", 565, -1, 1)) k->setIndicatorMode(1);
    label("crossFadeLabel", "XFade");
    if (ZVKnob* k = knob("crossFadeKnob", 453, 0, 1)) {
        k->setMainColor(accent2Color_);
        k->setBackgroundColor(sliderBgColor_);
    }
    toggle("loopModeBtn", 411, "Lp");
    toggle("constLoopPitchBtn", 456, "CP");
    label("panLabel", "Pan");
    if (ZVKnob* k = knob("panKnob", 209, -1, 1)) k->setIndicatorMode(1);
    toggle("mainOutMuteBtn", 381, "Main Out Mute");
    label("velocitySenseLabel", "Vel.Sense");
    knob("velocitySenseKnob", 440, 0, 1);
    label("minNnLabel", "Min");
    label("maxNnLabel", "Max");
    for (auto [role, param] : {std::pair{"minNnNumBox", 404}, std::pair{"maxNnNumBox", 405}})
        if (auto* box = dynamic_cast<ZVNumberBox*>(d(role))) {
            // Index 0 here is only the starting part, as for the other detail controls; the rows
            // bind the same parameters at their own p.
            setupNumBox(box, param, 0, 1, 0, 127);
            box->setBackgroundColor(accentColor_);
            box->setTextColor(ltTextColor_);
            box->setDrawBorder(false);
            box->setDisplayMode(2);
        }
    label("tuneLabel", "Tune");
    if (auto* box = dynamic_cast<ZVNumberBox*>(d("tuneNumBox"))) {
        // Tuning has a number box alone in the detail, with the range of the row's knob, -60 to
        // 60.
        setupNumBox(box, 441, 0, 2, -60, 60);
        box->setPrecision(3);
        box->setBackgroundColor(accentColor_);
        box->setTextColor(ltTextColor_);
        box->setDrawBorder(false);
    }
    for (const char* role : {"filterModeMenu", "mainOutMuteBtn", "loopModeBtn", "constLoopPitchBtn", "mod1SrcMenu",
                             "mod1DestMenu", "mod2SrcMenu", "mod2DestMenu", "mod1AmountNumBox", "mod2AmountNumBox",
                             "lfo1WaveMenu", "lfo1UnitMenu", "lfo1RateNumBox"})
        if (ZVView* v = d(role)) v->setBackgroundColor(accentColor_);
    // These four are kept as members because their contents depend on lists the module sends
    // later; buildModMenu fills and binds them.
    mod1Src_ = dynamic_cast<ZVMenuButton*>(d("mod1SrcMenu"));
    mod2Src_ = dynamic_cast<ZVMenuButton*>(d("mod2SrcMenu"));
    mod1Dest_ = dynamic_cast<ZVMenuButton*>(d("mod1DestMenu"));
    mod2Dest_ = dynamic_cast<ZVMenuButton*>(d("mod2DestMenu"));
}

// Sorts changes by tag: first the load buttons, then the tabs, which this panel handles itself.
// What is left goes on to viewChangedIndexIntValue.
void ZCDrumKitCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag >= kTagLoadFirst && tag < kTagLoadFirst + kParts) {
        // Only the value 1 opens the dialog. Any other value from a load button is dropped here,
        // so it is never taken for a parameter change.
        if (value == 1) doLoadSampleDialog(tag - kTagLoadFirst);
        return;
    }
    if (tag == kTagTabs) {
        showZone(value, false);
        return;
    }
    viewChangedIndexIntValue(tag, 0, value, 0);
}

void ZCDrumKitCtlr::doLoadSampleDialog(int32_t part)
{
    if (part < 0 || part >= kParts) return;
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load Audio Sample");
    // Each extension is listed in lower and upper case because name patterns can be
    // case-sensitive. This path relies on the filter; drops and browser loads test the file with
    // canLoadFile instead.
    request.nameFilters = {QStringLiteral("Audio Files (*.aiff *.aif *.AIF *.wav *.WAV *.sd2 *.SD2 *.mp3 *.MP3 "
                                          "*.m4a *.M4A)")};
    // A cancelled dialog gives no path, and the part keeps its sample.
    if (std::optional<QString> path = ZCFileDialogs::run(request)) setPartFile(part, *path);
}

// Sends the path and marks the document edited, but touches no view: name, tab and picture change
// when the module reports the file to handleEvent. The part is not checked here, so callers must
// pass 0 to kParts - 1; a negative one would wrap to a huge index.
void ZCDrumKitCtlr::setPartFile(int32_t part, const QString& path)
{
    // UTF-8 here matches the fromUtf8 in handleEvent, so accented names survive the round trip.
    setProperty(kPropAudioFile, uint32_t(part), nullptr,
                ostrel_base::String::create(mm(), path.toUtf8().constData()));
    setDocEdited(true);
}

// Points the whole detail at one part. Choosing the third tab gives part 2, and "cutoffKnob" then
// works on parameter 434 at index 2. An index out of range or a missing detail leaves everything
// as it was.
void ZCDrumKitCtlr::showZone(int32_t part, bool /*updateTabs*/)
{
    if (part < 0 || part >= kParts || !detailView()) return;
    shownZone_ = part;
    for (const DetailBinding& b : kDetailBindings)
        if (ZVView* v = zcNamedWidget<ZVView>(detailView(), b.role)) setBindingForView(v, b.paramId, part);
    // Goes out last, when every detail control already points at the new part.
    getProperty(kPropAnnounce, uint32_t(part), nullptr);
}

// Moves one control to another part by changing the index on both sides, in the view and in its
// binding. Changing one without the other would leave the view and its binding on different parts.
void ZCDrumKitCtlr::setBindingForView(ZVView* view, uint32_t paramId, int32_t index)
{
    if (!view) return;
    view->setTagIndex(index);
    ostrel_base::ArrayList* list = bindingListForParamId(paramId);
    if (!list) {
        error("ZCRuzirIdavezeCtlr, No binding list for param: %d\n", int(paramId));
        return;
    }
    // One parameter can have many bindings: 209, for example, is bound by the pan knob of every
    // row and by the detail's. Only the entry that belongs to this view may move, or the rows
    // would lose their own parts.
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(list->get(i));
        // A menu's binding knows its view by the tag only.
        if (binding && (specView(binding) == view || int32_t(binding->getTag()) == view->tag()))
            binding->setIndex(index);
    }
}

// The answer arrives as a kPropAudioFile change carrying the part as its index, and handleEvent
// takes it from there.
void ZCDrumKitCtlr::getAudioFile(int32_t part)
{
    getProperty(kPropAudioFile, uint32_t(part), ostrel_base::Integer::create(mm(), kPicturePoints));
}

// Called once a part's file is reported, so a new sample replaces the old picture without the
// loader having to ask.
void ZCDrumKitCtlr::getAudioWaveform(int32_t part)
{
    getProperty(kPropWavePicture, uint32_t(part), ostrel_base::Integer::create(mm(), kPicturePoints));
}

// The values are handed over as they came, null included; a part without a waveform view ignores
// them.
void ZCDrumKitCtlr::setAudioWaveform(ostrel_base::Object* values, int32_t part)
{
    if (ZCPanelWaveform* view = waveform(part)) view->showPicture(values);
}

// Fills the menus of both modulation slots from one list of ids. Anything that is not a value
// array, null included, leaves the menus untouched.
void ZCDrumKitCtlr::buildModMenu(ostrel_base::Object* ids, bool sources)
{
    auto* list = dynamic_cast<ostrel_base::ParamValueArray*>(ids);
    if (!list) return;
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(120, 18));
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        const ostrel_base::ParamValue v = list->getValue(i);
        // Ids may arrive as integers or as floats; a float loses its fraction, so 5.0 gives 5. The
        // id then serves as the item's tag.
        const int32_t id = v.isInt() ? v.getInt() : int32_t(v.getFloat());
        menu->addItemWithTitle(sources ? titleForModSrcId(id) : titleForModDestId(id), id);
    }
    ZVMenuButton* first = sources ? mod1Src_ : mod1Dest_;
    ZVMenuButton* second = sources ? mod2Src_ : mod2Dest_;
    // Both buttons share one menu object but keep separate parameters: 558 and 563 for sources,
    // 559 and 564 for destinations. Binding starts at part 0, like the rest of the detail.
    if (first) setupMenu(first, sources ? 558 : 559, 0, menu);
    if (second) setupMenu(second, sources ? 563 : 564, 0, menu);
    // Destinations are requested second, so when the answers keep that order this single refresh
    // covers both kinds of menu.
    if (!sources) updateViewsFromBindings();
}

// Takes the property changes this panel knows and lets the base class see the event as well,
// except for pictures. A null event or one of another type skips the switch and goes straight to
// the base.
void ZCDrumKitCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message) {
        ostrel_base::Object* value = message->getValueObject();
        const int32_t part = message->getIndex();
        switch (message->getPropertyId()) {
        case kPropModSrcIds: buildModMenu(value, true); break;
        case kPropModDestIds:
            buildModMenu(value, false);
            // The menus are bound at index 0; the detail now points every control at part 0.
            if (value) showZone(0, true);
            break;
        case kPropAudioFile:
            // The index comes with the message and is checked before it is used on the row's label
            // and the tabs. A value that is not a string changes nothing here.
            if (auto* path = dynamic_cast<ostrel_base::String*>(value); path && part >= 0 && part < kParts) {
                const QString name = shownSampleName(QString::fromUtf8(path->getChars()));
                if (ZVLabel* l = sampleLabel(part)) l->setLabel(name);
                if (zoneTabs_) {
                    // Works because each tab was inserted with its part index as tag.
                    zoneTabs_->setTitleForItemWithTag(name, part);
                    zoneTabs_->recalcLayout();
                    zoneTabs_->update();
                }
                // Second step of the chain: the file is known, so its picture is asked for and
                // comes back as kPropWavePicture.
                getAudioWaveform(part);
            }
            break;
        case kPropWavePicture:
            // The picture is this panel's alone: it goes no further, also when empty.
            if (part >= 0 && part < kParts) setAudioWaveform(value, part);
            return;
        default: break;
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

bool ZCDrumKitCtlr::canLoadFile(const QString& path)
{
    return ostrel_model::FileUtils::isAudioFile(path.toUtf8().constData());
}

void ZCDrumKitCtlr::viewChangedDraggedFiles(int32_t tag, int32_t /*index*/, const QStringList& paths,
                                            bool fromBrowser)
{
    // A tag that belongs to no waveform leaves the start at the first part.
    int32_t p = 0;
    for (int32_t i = 0; i < kParts; ++i)
        if (waveforms_[size_t(i)] && waveforms_[size_t(i)]->tag() == tag) p = i;
    for (const QString& path : paths) {
        // Files beyond the last part are ignored; filling does not wrap round to the first row.
        if (p >= kParts) return;
        if (canLoadFile(path)) {
            setPartFile(p, path);
            ++p;
        }
    }
    if (fromBrowser) {
        // After files were loaded, p is one past the last part filled, so p - 1 makes that part
        // the browser's target. In the example above p ends at 3 and the focus at 2.
        focusIndex_ = p > 0 ? p - 1 : 0;
        focusBrowser(false);
    }
}

// Does nothing when the panel has no rack. Callers pass autoLoad as false after a drop and true
// when a waveform asks for the browser.
void ZCDrumKitCtlr::focusBrowser(bool autoLoad)
{
    // Mode 2: the browser lists audio files.
    if (ZCRackCtlr* rack = rackCtlr()) rack->focusModuleCtlr(this, 2, autoLoad);
}

// The view is matched by pointer, and null entries are skipped, so a null view never matches a
// missing waveform. No match leaves the first part as target.
void ZCDrumKitCtlr::viewWantsBrowserFocus(ZVView* view)
{
    focusIndex_ = 0;
    for (int32_t i = 0; i < kParts; ++i)
        if (waveforms_[size_t(i)] && waveforms_[size_t(i)] == view) focusIndex_ = i;
    focusBrowser(true);
}

// Audio files are accepted here; the base class decides about everything else. loadItemFromBrowser
// makes the same split, so the two must be changed together.
bool ZCDrumKitCtlr::canLoadItemFromBrowser(const QString& item, QWidget* browser)
{
    if (canLoadFile(item)) return true;
    return ZCModuleCtlr::canLoadItemFromBrowser(item, browser);
}

void ZCDrumKitCtlr::loadItemFromBrowser(const QString& item, QWidget* browser)
{
    if (canLoadFile(item)) {
        // focusIndex_ is left as it is, so loading one item after another from the browser keeps
        // replacing the sample of the same part.
        setPartFile(focusIndex_, item);
        return;
    }
    ZCModuleCtlr::loadItemFromBrowser(item, browser);
}

} // namespace ostrel_oc_ctl
