/*
 * Runs a synth zone's panel: it binds the controls of a code-made layout to the zone's parameters
 * and swaps five pages through one panel box. Two static tables drive the set-up; each bound
 * control gets a tag, and the tags are recorded so that the whole panel can later be pointed at
 * another zone. User changes arrive in the viewChanged methods and module reports in
 * updateParamId, which adapts ranges, texts and pages. One number box serves both loop end and
 * loop length, by moving a single view spec between two bindings.
 */
#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"

#include "base/ParamValue.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCSkBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneParent.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVKeyboard.h"

#include <initializer_list>

namespace ostrel_oc_ctl {

namespace {

using ostrel_views::ZVKnob;
using ostrel_views::ZVLabel;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVNumberBox;
using ostrel_views::ZVSlider;
using ostrel_views::ZVView;

// The labels of the panel: outlet, text, justification.
struct SynthLabelRow {
    // Name looked up in the layout; a row whose outlet is absent is skipped.
    const char* role;
    const char* text;
    int32_t justification;
};
// Read twice during set-up: first for text and justification, then for the text colour.
const SynthLabelRow kSynthLabels[] = {
    {"startLabel", "Start", 2},        {"loopStartLabel", "Loop", 2},       {"boundsQuantizeLabel", "Quantize", 1},
    {"tuningLabel", "Tuning", 2},      {"speedPitchLinkedLabel", "(linked)", 0}, {"speedLabel", "Speed", 2},
    {"detuneLabel", "Detune", 2},      {"baseNoteNumLabel", "Root Note", 1}, {"enableMidiLabel", "MIDI Input", 2},
    {"trackPitchLabel", "Track Pitch", 2}, {"latchLabel", "Play Btn Latch", 2},
    {"playStartOnEndLabel", "Start Play At Last Stop", 2}, {"playOnRecStopLabel", "Play on Rec Stop", 2},
    {"linkToTransportLabel", "Link To Transport", 2}, {"constLoopPitchLabel", "Const. Loop Pitch", 2},
    {"resetOnNewLoopLabel", "Reset On New Loop", 2}, {"crossFadeLabel", "X-Fade", 2},
    {"boundsModeLabel", "Sample Bounds Mode", 2}, {"midiChLabel", "MIDI Ch", 2}, {"noteNumLabel", "Note", 1},
    {"minNoteNumLabel", "Min", 2},     {"maxNoteNumLabel", "Max", 2},       {"velocityLabel", "Vel.", 1},
    {"minVelocityLabel", "Min", 2},    {"maxVelocityLabel", "Max", 2},      {"oneVoiceLabel", "1", 0},
    {"numVoicesLabel", "Num Voices", 2}, {"speedPitchModeLbl", "Speed/Pitch", 2}, {"filterLabel", "Filter", 2},
    {"cutoffLabel", "Freq", 1},        {"resonanceLabel", "Rez", 1},        {"filterEnvAmtLabel", "EnvAmt", 1},
    {"filterEnvLabel", "F. Env", 1},   {"ampEnvLabel", "Amp Env", 1},       {"attackLabel", "Attack", 1},
    {"holdLabel", "Hold", 1},          {"decayLabel", "Decay", 1},          {"sustainLabel", "Sustain", 1},
    {"releaseLabel", "Release", 1},    {"attack2Label", "A", 1},            {"hold2Label", "H", 1},
    {"decay2Label", "D", 1},           {"sustain2Label", "S", 1},           {"release2Label", "R", 1},
    {"lfo1Label", "LFO", 1},           {"mod1Label", "Modulation", 1},      {"mod2Label", "Modulation 2", 1},
    {"velocitySenseLabel", "Vel.Sense.", 1}, {"muteGroupLabel", "Mute Group", 2}, {"scrubLabel", "Scrub Loc", 2},
    {"scrubTimeLabel", "Scrub Time", 2}, {"lockToRecTapLabel", "Lock To Rec Tap", 2},
};

// The bindings of the panel, in their order: what kind of control, its outlet (and the number
// box of a pair), the zone parameter, range and precision or number type, and the menu key.
enum class SynthKind { NumBox, NoteBox, Menu, Knob, KnobBox, SliderBox, Keyboard, Octave, ModSource, ModDest, LoopBox };
// One row of the binding table. Which fields count depends on the kind: a Knob row ignores type
// and precision, and a Menu row uses only the parameter and the key.
struct SynthBindRow {
    SynthKind kind;
    const char* role;
    // Outlet of the number box beside a knob or slider, null for single controls. If the layout
    // lacks the box, the knob or slider is bound alone.
    const char* pair;
    int32_t param;
    float min, max;
    int32_t type;      // number-box type (1 integer, 2 float)
    int32_t precision; // -1 leaves the box's own
    // Set for Menu rows only. Modulation menus come from the parent controller and have no key.
    const char* menuKey;
};
constexpr float kCentreIndicator = 1;
// Row order matters: tags are handed out while the table is walked, so moving a row changes the
// tag numbers of the controls after it.
const SynthBindRow kSynthBindings[] = {
    {SynthKind::NumBox, "startNumBox", nullptr, 5012, 0, 100, 2, 3, nullptr},
    {SynthKind::NumBox, "loopStartNumBox", nullptr, 5013, 0, 100, 2, 3, nullptr},
    {SynthKind::LoopBox, "loopEndNumBox", nullptr, 5014, 0, 100, 2, 3, nullptr},
    {SynthKind::Menu, "boundsQuantizeMenu", nullptr, 5073, 0, 0, 0, -1, "BoundsQuant"},
    {SynthKind::NumBox, "tuningNumBox", nullptr, 5005, -48, 48, 2, 2, nullptr},
    {SynthKind::NumBox, "speedNumBox", nullptr, 5055, 0.0625f, 16, 2, 4, nullptr},
    {SynthKind::NumBox, "detuneNumBox", nullptr, 5008, -100, 100, 2, 0, nullptr},
    {SynthKind::Keyboard, "noteOffsetKbd", nullptr, 5006, 0, 0, 0, -1, nullptr},
    {SynthKind::Octave, "octaveOffsetMBtn", nullptr, 5007, 0, 0, 0, -1, nullptr},
    {SynthKind::NoteBox, "baseNoteNumNumBox", nullptr, 5010, 0, 127, 1, -1, nullptr},
    {SynthKind::Menu, "enableMidiMenu", nullptr, 5076, 0, 0, 0, -1, "ZoneMidiMode"},
    {SynthKind::Menu, "trackPitchMenu", nullptr, 5009, 0, 0, 0, -1, "yesNo"},
    {SynthKind::Menu, "latchMenu", nullptr, 5004, 0, 0, 0, -1, "yesNo"},
    {SynthKind::Menu, "playStartOnEndMenuBtn", nullptr, 5060, 0, 0, 0, -1, "yesNo"},
    {SynthKind::Menu, "playOnRecStopMenuBtn", nullptr, 5082, 0, 0, 0, -1, "yesNo"},
    {SynthKind::Menu, "linkToTransportMenuBtn", nullptr, 5075, 0, 0, 0, -1, "yesNo"},
    {SynthKind::Menu, "constLoopPitchMenu", nullptr, 5059, 0, 0, 0, -1, "yesNo"},
    {SynthKind::Menu, "resetOnNewLoopMenuBtn", nullptr, 5066, 0, 0, 0, -1, "ResetOnNewLoop"},
    {SynthKind::Knob, "crossFadeKnob", nullptr, 5054, 0, 1, 0, -1, nullptr},
    {SynthKind::Menu, "boundsModeMenu", nullptr, 5011, 0, 0, 0, -1, "BoundsModeMenu"},
    {SynthKind::Menu, "midiChMenu", nullptr, 5027, 0, 0, 0, -1, "ChannelOmni"},
    {SynthKind::NoteBox, "minNoteNumNumBox", nullptr, 5028, 0, 127, 1, -1, nullptr},
    {SynthKind::NoteBox, "maxNoteNumNumBox", nullptr, 5029, 0, 127, 1, -1, nullptr},
    {SynthKind::NumBox, "minVelocityNumBox", nullptr, 5030, 0, 1, 2, -1, nullptr},
    {SynthKind::NumBox, "maxVelocityNumBox", nullptr, 5031, 0, 1, 2, -1, nullptr},
    {SynthKind::Menu, "numVoicesMenu", nullptr, 5065, 0, 0, 0, -1, "NumVoices"},
    {SynthKind::Menu, "speedPitchModeMenu", nullptr, 5056, 0, 0, 0, -1, "SpeedPitchMode"},
    {SynthKind::Knob, "cutoffKnob", nullptr, 5023, 10, 127, 0, -1, nullptr},
    {SynthKind::Knob, "resonanceKnob", nullptr, 5025, 0, 1, 0, -1, nullptr},
    {SynthKind::Knob, "filterEnvAmtKnob", nullptr, 5024, -60, 60, 0, -1, nullptr},
    {SynthKind::Menu, "filterModeMenu", nullptr, 5026, 0, 0, 0, -1, "FilterAllModeMenu"},
    {SynthKind::Knob, "attackKnob", nullptr, 5018, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "holdKnob", nullptr, 5019, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "decayKnob", nullptr, 5020, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "sustainKnob", nullptr, 5021, 0, 1, 0, -1, nullptr},
    {SynthKind::Knob, "releaseKnob", nullptr, 5022, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "attack2Knob", nullptr, 5034, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "hold2Knob", nullptr, 5035, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "decay2Knob", nullptr, 5036, -40, 10, 0, -1, nullptr},
    {SynthKind::Knob, "sustain2Knob", nullptr, 5037, 0, 1, 0, -1, nullptr},
    {SynthKind::Knob, "release2Knob", nullptr, 5038, -40, 10, 0, -1, nullptr},
    {SynthKind::Menu, "lfo1WaveTypeMenu", nullptr, 5039, 0, 0, 0, -1, "LfoWaveformMenu"},
    {SynthKind::Menu, "lfo1RateModeMenu", nullptr, 5040, 0, 0, 0, -1, "LfoBaseUnitMenu"},
    {SynthKind::KnobBox, "lfo1Knob", "lfo1NumBox", 5041, 1, 50, 0, 2, nullptr},
    {SynthKind::ModSource, "modSource1Menu", nullptr, 5042, 0, 0, 0, -1, nullptr},
    {SynthKind::ModSource, "modSource2Menu", nullptr, 5043, 0, 0, 0, -1, nullptr},
    {SynthKind::ModDest, "modTarget1Menu", nullptr, 5044, 0, 0, 0, -1, nullptr},
    {SynthKind::ModDest, "modTarget2Menu", nullptr, 5045, 0, 0, 0, -1, nullptr},
    {SynthKind::KnobBox, "modAmount1Knob", "modAmount1NumBox", 5046, -1, 1, 0, 2, nullptr},
    {SynthKind::KnobBox, "modAmount2Knob", "modAmount2NumBox", 5047, -1, 1, 0, 2, nullptr},
    {SynthKind::Knob, "velocitySenseKnob", nullptr, 5053, 0, 1, 0, -1, nullptr},
    {SynthKind::Menu, "muteGroupMenu", nullptr, 5063, 0, 0, 0, -1, "MuteGroupMenu"},
    {SynthKind::SliderBox, "scrubSlider", "scrubNumBox", 5068, 0, 99, 0, 3, nullptr},
    {SynthKind::NumBox, "scrubTimeNumBox", nullptr, 5069, 0, 500, 2, 0, nullptr},
    {SynthKind::Menu, "lockToRecTapMenu", nullptr, 5070, 0, 0, 0, -1, "yesNo"},
};

// Lets integer and float reports share one path: a note reported as integer 60 becomes 60.0, while
// a float velocity keeps its fraction.
float synthFloatOf(const ostrel_base::ParamValue& v) { return v.isFloat() ? v.getFloat() : float(v.asInt()); }

// Changes a number box's limits both in the widget and in the range spec of its binding, which is
// found through the box's tag. A missing box is ignored; a box without a binding, or with a spec
// of another type, gets only the widget's limits.
void setBoxRange(ZCBindingCtlr* ctlr, ZVNumberBox* box, float min, float max)
{
    if (!box) return;
    box->setMinValue(min);
    box->setMaxValue(max);
    // The spec carries the range too: the next refresh from the bindings must not undo it.
    if (auto* binding = ctlr->bindingForTag(box->tag()))
        if (auto* spec = dynamic_cast<ostrel_model::RangeViewSpec*>(binding->getViewSpec())) {
            spec->setMinValue(min);
            spec->setMaxValue(max);
        }
}

} // namespace

ZCZoneSynthCtlr::ZCZoneSynthCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                                 const QString& refStr, uint32_t zoneIndex)
    : ZCZoneSynthCtlr(moduleName, eid, parent, refStr, zoneIndex, DeferSynthSetup{})
{
    // Called from the body and not from a base constructor, because virtual calls made while a
    // base is being built would not reach this class's overrides.
    construct();
}

// Leaves out construct(), so that a derived class can call it from its own constructor once its
// overrides are in place. Whoever uses this constructor has to make that call.
ZCZoneSynthCtlr::ZCZoneSynthCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                                 const QString& refStr, uint32_t zoneIndex, DeferSynthSetup)
    : ZCZoneCtlr(moduleName, eid, parent, refStr, zoneIndex, true)
{
}

ZCZoneSynthCtlr::~ZCZoneSynthCtlr()
{
    // The pages out of the panel box go back to the layout, which deletes them with itself.
    if (layout_ && layout_->root())
        for (ostrel_views::ZVBox* p : {synthMainBox_, synthEnvBox_, synthModBox_, synthMidiBox_, synthPrefBox_,
                                       synthTuneBox_})
            if (p && !p->parentWidget()) p->setParent(layout_->root());
    // These three releases match the retains in bindLoopBox. The pointers are tested because that
    // method returns early when the layout has no loop box.
    if (loopEndNumBoxViewSpec_) loopEndNumBoxViewSpec_->release();
    if (loopEndBinding_) loopEndBinding_->release();
    if (loopLengthBinding_) loopLengthBinding_->release();
}

void ZCZoneSynthCtlr::loadPrimaryNib()
{
    // The builders must be registered before the load, which finds the layout by name. Each panel
    // may call this, since later registrations do nothing.
    registerZonePanelLayouts();
    layout_ = ZCLayouts::load(QString::fromLatin1(zonepanels::kZoneSynthLayout));
}

void ZCZoneSynthCtlr::setupUiComponents()
{
    // The base set-up runs even without a layout; only the synth part is left out then, as it has
    // no outlets to work on.
    ZCZoneCtlr::setupUiComponents();
    if (!layout_) return;
    setupSynthPanel();
}

// Order matters here: the outlets are fetched first, the bindings are made before the bounds mode
// is switched, and the first page is shown only after all pages have been filled from their
// bindings.
void ZCZoneSynthCtlr::setupSynthPanel()
{
    using ostrel_views::ZVViewManager;
    ZVViewManager& vm = ZVViewManager::instance();
    // 1. Start-loop-end until the end of the set-up.
    boundsMode_ = 1;
    // Each of these outlets may be null, so the later steps test them before use.
    synthPanelTabs_ = out<ostrel_views::ZVMultiButton>("synthPanelTabs");
    synthPanelBox_ = out<ostrel_views::ZVBox>("synthPanelBox");
    synthMainBox_ = out<ostrel_views::ZVBox>("synthMainBox");
    synthEnvBox_ = out<ostrel_views::ZVBox>("synthEnvBox");
    synthModBox_ = out<ostrel_views::ZVBox>("synthModBox");
    synthMidiBox_ = out<ostrel_views::ZVBox>("synthMidiBox");
    synthPrefBox_ = out<ostrel_views::ZVBox>("synthPrefBox");
    // page() in this class has no tab for this box; where a layout supplies it, it is still
    // coloured and refreshed with the other pages.
    synthTuneBox_ = out<ostrel_views::ZVBox>("synthTuneBox");

    // 2. A press on the box or a page makes the zone current.
    for (ostrel_views::ZVBox* b : {synthPanelBox_, synthMainBox_, synthEnvBox_, synthModBox_, synthMidiBox_,
                                   synthPrefBox_, synthTuneBox_})
        if (b) b->setDelegate(this);

    // 3. Dividers and tabs; 4. the pages stay with the layout while out of view.
    layoutBevels();
    setupTabs();

    // 5. The bindings, in order.
    for (const SynthLabelRow& row : kSynthLabels)
        if (auto* label = out<ZVLabel>(row.role)) setupLabel(label, QString::fromLatin1(row.text), row.justification);
    // Has to come before setBoundsMode(0) below, which moves the loop box's spec between the two
    // bindings made here.
    bindSynthTable();

    // 6. The record-tap lock is kept but not shown.
    for (const char* role : {"lockToRecTapLabel", "lockToRecTapMenu"})
        if (auto* v = out<ZVView>(role)) v->hide();
    // Shown again by updateParamId when the reported speed/pitch mode allows no choice of voices.
    if (auto* one = out<ZVLabel>("oneVoiceLabel")) one->hide();

    // 7. A new panel shows the loop-length arrangement until the module says otherwise.
    setBoundsMode(0);

    // 8 and 9. Colours.
    const QColor gray3 = vm.getColor(QStringLiteral("Gray3Clr"));
    const QColor samplerBg = vm.getColor(QStringLiteral("SamplerBg1"));
    if (panLbl_) panLbl_->setTextColor(gray3);
    // The five one-letter labels A, H, D, S and R of the second envelope keep the colour they
    // already have; all other labels in the table turn gray.
    const QSet<QString> env2 = {QStringLiteral("attack2Label"), QStringLiteral("hold2Label"), QStringLiteral("decay2Label"),
                                QStringLiteral("sustain2Label"), QStringLiteral("release2Label")};
    for (const SynthLabelRow& row : kSynthLabels)
        if (auto* label = out<ZVLabel>(row.role); label && !env2.contains(QString::fromLatin1(row.role)))
            label->setTextColor(gray3);
    if (showSampleChBtn_) showSampleChBtn_->setBackgroundColor(samplerBg);
    if (synthPanelTabs_) synthPanelTabs_->setBackgroundColor(samplerBg);
    for (ostrel_views::ZVBox* b : {synthPanelBox_, synthMainBox_, synthEnvBox_, synthModBox_, synthMidiBox_,
                                   synthPrefBox_, synthTuneBox_})
        if (b) {
            b->setBackgroundColor(samplerBg);
            b->setBorderColor(samplerBg);
            b->setDrawBackground(true);
        }
    // Colours only menus, number boxes, sliders and segment rows. Knobs and the keyboard fail all
    // four type tests and keep their own background.
    for (const SynthBindRow& row : kSynthBindings) {
        for (const char* role : {row.role, row.pair}) {
            if (!role) continue;
            // May be null for an absent outlet; a dynamic_cast of null gives null, so the tests
            // below then fail and nothing is touched.
            auto* v = out<ZVView>(role);
            if (dynamic_cast<ZVMenuButton*>(v) || dynamic_cast<ZVNumberBox*>(v) || dynamic_cast<ZVSlider*>(v) ||
                dynamic_cast<ostrel_views::ZVMultiButton*>(v))
                v->setBackgroundColor(samplerBg);
        }
    }
    // Coloured by name because the binding table does not list this box: the crossFadeKnob row has
    // no pair.
    if (auto* fadeBox = out<ZVNumberBox>("crossFadeNumBox")) fadeBox->setBackgroundColor(samplerBg);
    if (zoneAudioOutMenu_) zoneAudioOutMenu_->setBackgroundColor(samplerBg);

    // The pages out of view are tied to their bindings too, so they follow the module while hidden.
    QList<QWidget*> pages;
    // Collects only the direct children of each page, so controls nested deeper inside another
    // view are not in the list.
    for (ostrel_views::ZVBox* p : {synthMainBox_, synthEnvBox_, synthModBox_, synthMidiBox_, synthPrefBox_, synthTuneBox_})
        if (p) pages += p->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    updateSubViewsFromBindings(pages);

    // 10. The main page.
    showSynthTab(0);
    setupAccordingToMajorMode();
}

// Walks the binding table once, sets up each control by its kind, and records every tag used
// together with its view. updateIndexesForAllBindings depends on that record: a tag left out would
// stay on the old zone when the panel is re-pointed.
void ZCZoneSynthCtlr::bindSynthTable()
{
    using ostrel_views::ZVViewManager;
    ZVViewManager& vm = ZVViewManager::instance();
    const int32_t z = int32_t(zoneIndex_);
    // Null when the parent controller offers no modulation menus; the two ModSource and two
    // ModDest rows then get empty menus.
    auto* menus = dynamic_cast<ZCZoneModMenus*>(parent());
    // Records all tags handed out since firstTag under one view, however many the set-up call
    // took. The two vectors run in parallel, so they must always grow together.
    auto keep = [this](ZVView* view, int32_t firstTag) {
        for (int32_t t = firstTag; t < nextTagNum_; ++t) {
            zoneTags_.push_back(t);
            zoneTagViews_.push_back(view);
        }
    };
    for (const SynthBindRow& row : kSynthBindings) {
        ZVView* view = out<ZVView>(row.role);
        // A row without its outlet is passed over before anything is set up, so it takes no tag
        // and leaves no record.
        if (!view) continue;
        // Remembered before the set-up call, so that the tags it takes can be told apart
        // afterwards as first up to nextTagNum_ - 1.
        const int32_t first = nextTagNum_;
        switch (row.kind) {
        case SynthKind::NumBox:
        case SynthKind::NoteBox: {
            auto* box = dynamic_cast<ZVNumberBox*>(view);
            // This continue acts on the loop over the rows, not on the switch, so keep() is
            // skipped as well.
            if (!box) continue;
            setupNumBox(box, row.param, z, row.type, row.min, row.max);
            // Applied after setupNumBox, so the table's precision has the last word; -1 leaves
            // what the box has.
            if (row.precision >= 0) box->setPrecision(row.precision);
            // Note boxes share the numeric set-up and differ only in showing their 0 to 127 as
            // notes.
            if (row.kind == SynthKind::NoteBox) {
                box->setDisplayMode(2);
                box->setAllowNoteNameMode(true);
            }
            break;
        }
        case SynthKind::Menu:
            if (auto* menu = dynamic_cast<ZVMenuButton*>(view)) {
                setupMenu(menu, row.param, z, QString::fromLatin1(row.menuKey));
                menu->setZVMenu(vm.getMenuShared(QString::fromLatin1(row.menuKey)));
                menu->setDelegate(this);
            }
            break;
        case SynthKind::ModSource:
        case SynthKind::ModDest:
            if (auto* menu = dynamic_cast<ZVMenuButton*>(view)) {
                std::shared_ptr<ostrel_views::ZVMenu> shared;
                if (menus) shared = row.kind == SynthKind::ModSource ? menus->modSourceMenu() : menus->modDestMenu();
                // The set-up call below still gets a real menu object, just one without items.
                if (!shared) shared = std::make_shared<ostrel_views::ZVMenu>();
                setupMenu(menu, row.param, z, shared);
            }
            break;
        case SynthKind::Knob:
            if (auto* knob = dynamic_cast<ZVKnob*>(view)) setupKnob(knob, row.param, z, row.min, row.max, 2);
            break;
        case SynthKind::KnobBox:
            // The knob and its number box edit the same parameter and each has its own tag.
            if (auto* knob = dynamic_cast<ZVKnob*>(view)) {
                auto* box = out<ZVNumberBox>(row.pair);
                if (box)
                    setupKnobWithNumBox(knob, box, row.param, z, row.min, row.max, 2, row.precision);
                else
                    setupKnob(knob, row.param, z, row.min, row.max, 2);
                // Applies to the two modulation amounts, which run from -1 to 1; the LFO rate
                // starts at 1 and keeps the normal indicator.
                if (row.min < 0) knob->setIndicatorMode(int32_t(kCentreIndicator));
                // If the knob took tag 40 and the box tag 41, the record must hold 40 with the
                // knob and 41 with the box, since each view gets its own new index on re-pointing.
                if (box) {
                    // The pair's two tags both follow the zone.
                    for (int32_t t = first; t < nextTagNum_; ++t)
                        if (box->tag() == t) {
                            zoneTags_.push_back(t);
                            zoneTagViews_.push_back(box);
                        } else {
                            zoneTags_.push_back(t);
                            zoneTagViews_.push_back(knob);
                        }
                    // Skips keep() below, which would record the same tags a second time, all
                    // under the knob.
                    continue;
                }
            }
            break;
        case SynthKind::SliderBox:
            if (auto* slider = dynamic_cast<ZVSlider*>(view)) {
                auto* box = out<ZVNumberBox>(row.pair);
                if (box)
                    setupSliderWithNumBox(slider, box, row.param, z, row.min, row.max, 2, row.precision);
                else
                    setupSlider(slider, row.param, z, row.min, row.max, 2);
                // Same split as for the knob pairs: every new tag goes to the view that carries
                // it, and keep() is skipped.
                if (box) {
                    for (int32_t t = first; t < nextTagNum_; ++t) {
                        zoneTags_.push_back(t);
                        zoneTagViews_.push_back(box->tag() == t ? static_cast<ZVView*>(box) : slider);
                    }
                    continue;
                }
            }
            break;
        case SynthKind::Keyboard:
            if (auto* kbd = dynamic_cast<ostrel_views::ZVKeyboard*>(view)) {
                kbd->setNumOctaves(2);
                kbd->setDrawLabels(0);
                kbd->setHold(1);
                kbd->setIntValueOffset(-12);
                kbd->setMode(0);
                kbd->setIndexType(1);
                setupKeyboard(kbd, row.param, 0, 0, 0, z);
                kbd->setDelegate(this);
            }
            break;
        case SynthKind::Octave:
            if (auto* row9 = dynamic_cast<ostrel_views::ZVMultiButton*>(view)) {
                // Starts with the wide row of nine segments. updateOctaveLabels replaces the
                // segments and the offset when a speed/pitch report calls for the other set.
                const zonepanels::TuningRange wide = zonepanels::tuningRangeFor(0, 0);
                setupMultiButton(row9, row.param, z, wide.octaveLabels);
                // The offset must match the first label: with -4, segment 0 means -4 and segment 4
                // means 0.
                row9->setValueOffset(wide.octaveOffset);
            }
            break;
        case SynthKind::LoopBox:
            // Takes two tags and records both itself, hence the continue. The numbers in the
            // table's LoopBox row are not read here, so a changed range or precision has to be
            // made in bindLoopBox.
            bindLoopBox();
            continue;
        }
        keep(view, first);
    }
}

// Binds one number box to two parameters. Loop end and loop length each get a binding with its own
// tag, but there is a single view spec, and setBoundsMode decides which binding holds it.
void ZCZoneSynthCtlr::bindLoopBox()
{
    auto* box = out<ZVNumberBox>("loopEndNumBox");
    if (!box) return;
    const int32_t z = int32_t(zoneIndex_);
    const int32_t t = nextTagNum_;
    // The box starts on the loop-end tag, in line with the start-loop-end mode that holds during
    // set-up.
    box->setTag(t);
    box->setTagIndex(z);
    box->setPrecision(3);
    box->setDelegate(this);
    loopEndNumBoxViewSpec_ = ostrel_model::NumberBoxSpec::createWithRange(mm(), 2, 0, 100);
    // Keeps a reference of our own, because setBoundsMode takes the spec away from both bindings
    // before giving it to one. The destructor releases it.
    loopEndNumBoxViewSpec_->retain();
    loopEndBinding_ = bindParamAt(t, int32_t(kParamLoopEnd), z, loopEndNumBoxViewSpec_);
    if (loopEndBinding_) loopEndBinding_->retain();
    loopEndTag_ = t;
    // Uses up tag t, so that the length binding can have t + 1.
    takeTag();
    // Bound without a spec for now; it gets the shared one when the mode changes to 0.
    loopLengthBinding_ = bindParamAt(t + 1, int32_t(kParamLoopLength), z, nullptr);
    if (loopLengthBinding_) loopLengthBinding_->retain();
    loopLengthTag_ = t + 1;
    takeTag();
    // Both tags are recorded with the same box, so re-pointing the panel moves the hidden binding
    // along with the active one.
    for (int32_t tag : {loopEndTag_, loopLengthTag_}) {
        zoneTags_.push_back(tag);
        zoneTagViews_.push_back(box);
    }
}

void ZCZoneSynthCtlr::setupTabs()
{
    // Bound with index 0 and not with the zone, and left out of zoneTags_, so the choice of page
    // stays where it is when the panel moves to another zone.
    if (synthPanelTabs_) setupMultiButton(synthPanelTabs_, int32_t(kParamSynthTabs), 0, zonepanels::synthTabLabels());
}

void ZCZoneSynthCtlr::layoutBevels()
{
    // The test of bevels_[0] makes a second call harmless; without it the lines would be created
    // twice.
    if (!synthMainBox_ || bevels_[0]) return;
    const QColor base = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    // Hue and saturation come from the panel's background and only the brightness is replaced, so
    // the dividers follow the colour theme.
    const QColor mainColor =
        QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), zonepanels::kBevelMainBrightness, 1.0f);
    const QColor altColor = QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), zonepanels::kBevelAltBrightness, 1.0f);
    const auto& frames = zonepanels::synthBevelFrames();
    for (int i = 0; i < 3; ++i) {
        // The page is the Qt parent and deletes the bevel with itself; bevels_ only points at it.
        auto* bevel = new ostrel_views::ZVBevel(frames[size_t(i)], synthMainBox_);
        bevel->setMainColor(mainColor);
        bevel->setAltColor(altColor);
        bevel->show();
        bevels_[i] = bevel;
    }
}

ZVZoneListItem* ZCZoneSynthCtlr::zoneListItem()
{
    ZVZoneListItem* item = ZCZoneCtlr::zoneListItem();
    // Hands the list item this panel's note keyboard on top of what the base class has set; the
    // item may be null.
    if (item) item->setKeyboardView(out<ZVView>("noteOffsetKbd"));
    return item;
}

// ---- pages ----

ostrel_views::ZVBox* ZCZoneSynthCtlr::page(int32_t tab) const
{
    // The numbers follow the order of synthTabLabels: Main, Env, Mod, MIDI, Misc. Any other number
    // gives null, which putPage ignores.
    switch (tab) {
    case 0: return synthMainBox_;
    case 1: return synthEnvBox_;
    case 2: return synthModBox_;
    case 3: return synthMidiBox_;
    case 4: return synthPrefBox_;
    default: return nullptr;
    }
}

void ZCZoneSynthCtlr::putPage(ostrel_views::ZVBox* next)
{
    // A missing page leaves the current one in view instead of emptying the box.
    if (!next || !synthPanelBox_) return;
    if (currSynthBox_ && currSynthBox_ != next) {
        // Hidden before it changes parent, so that the old page does not show up in its new place.
        currSynthBox_->hide();
        // Back to the layout's holder: out of the panel, still owned.
        currSynthBox_->setParent(layout_ && layout_->root() ? layout_->root() : nullptr);
    }
    ZCSkBufferCtlr::setBoxContent(synthPanelBox_, next);
    currSynthBox_ = next;
}

void ZCZoneSynthCtlr::showSynthTab(int32_t tab)
{
    // Tab numbers also come from module reports, so values outside the pages are dropped here.
    if (tab < 0 || tab >= kNumSynthPages) return;
    putPage(page(tab));
}

// ---- loop end and length ----

void ZCZoneSynthCtlr::setBoundsMode(int32_t mode)
{
    // Repeated reports of the same mode end here. Set-up puts boundsMode_ at 1 first, so that its
    // own call with 0 gets past this test and does the full switch.
    if (mode == boundsMode_) return;
    boundsMode_ = mode;
    auto* box = out<ZVNumberBox>("loopEndNumBox");
    // Without both bindings only the frames and texts change.
    if (loopEndBinding_ && loopLengthBinding_) {
        // Both bindings are cleared before one gets the spec, so the two never share it and the
        // box cannot be driven by end and length at once.
        loopEndBinding_->setViewSpec(nullptr);
        loopLengthBinding_->setViewSpec(nullptr);
        (mode != 0 ? loopEndBinding_ : loopLengthBinding_)->setViewSpec(loopEndNumBoxViewSpec_);
        // The tag ties the box to a binding, so it has to change together with the spec; otherwise
        // an edit would go to the other parameter.
        if (box) box->setTag(mode != 0 ? loopEndTag_ : loopLengthTag_);
        // The box still shows the value of the other parameter, so the right one is requested:
        // 5015 in mode 0, 5014 in the others.
        getParam(zonepanels::loopBoxParamForMode(mode), zoneIndex_, 0);
    }
    updateLayoutForBoundsMode(mode);
}

void ZCZoneSynthCtlr::updateLayoutForBoundsMode(int32_t mode)
{
    // In mode 0 the start row is at y 236 with the length row right below at 217. In other modes
    // they move apart to 245 and 209, which leaves room for the loop-start row between them.
    const zonepanels::BoundsFrames f = zonepanels::synthBoundsFrames(mode);
    for (const char* role : {"loopStartLabel", "loopStartNumBox"})
        if (auto* v = out<ZVView>(role)) v->setVisible(f.loopStartShown);
    const std::pair<const char*, QRectF> frames[] = {{"startLabel", f.startLabel},
                                                     {"startNumBox", f.startNumBox},
                                                     {"loopEndLabel", f.loopEndLabel},
                                                     {"loopEndNumBox", f.loopEndNumBox}};
    for (const auto& [role, frame] : frames)
        if (auto* v = out<ZVView>(role)) v->setFrame(frame);
    if (auto* label = out<ZVLabel>("loopEndLabel")) label->setLabel(QString::fromLatin1(f.loopEndText));
}

// ---- speed and pitch ----

void ZCZoneSynthCtlr::updateTuningRange()
{
    // Reads the tags from the menus and not from a report, so the menus must already hold the new
    // choice. A missing menu counts as tag 0.
    auto* speedPitch = out<ZVMenuButton>("speedPitchModeMenu");
    auto* lock = out<ZVMenuButton>("lockToRecTapMenu");
    const zonepanels::TuningRange r =
        zonepanels::tuningRangeFor(speedPitch ? speedPitch->selectedItemTag() : 0, lock ? lock->selectedItemTag() : 0);
    // With both tags 0 tuning runs from -48 to 48 and speed from 0.0625 to 16; any other pair
    // narrows them to -24 to 24 and 0.125 to 4.
    setBoxRange(this, out<ZVNumberBox>("tuningNumBox"), r.tuneMin, r.tuneMax);
    setBoxRange(this, out<ZVNumberBox>("speedNumBox"), r.speedMin, r.speedMax);
    updateOctaveLabels();
}

void ZCZoneSynthCtlr::updateOctaveLabels()
{
    auto* speedPitch = out<ZVMenuButton>("speedPitchModeMenu");
    auto* lock = out<ZVMenuButton>("lockToRecTapMenu");
    const zonepanels::TuningRange r =
        zonepanels::tuningRangeFor(speedPitch ? speedPitch->selectedItemTag() : 0, lock ? lock->selectedItemTag() : 0);
    if (auto* octave = out<ostrel_views::ZVMultiButton>("octaveOffsetMBtn")) {
        // The old segments must go first, or the new labels would be added behind them. Labels and
        // offset change together: five labels starting at "-2" need the offset -2.
        octave->removeAllItems();
        for (const QString& label : r.octaveLabels) octave->addItem(label);
        octave->setValueOffset(r.octaveOffset);
        octave->update();
    }
    // Asks the module for the octave again, so that the rebuilt row can show the current
    // selection.
    getParam(kParamOctaveOffset, zoneIndex_, 0);
}

// Sends the value for this zone only; the scrub slider and its number box are not touched here.
void ZCZoneSynthCtlr::scrubPlayToLoc(float loc) { setFloatParam(loc, kParamScrub, zoneIndex_); }

void ZCZoneSynthCtlr::setupAccordingToMajorMode()
{
    // Without a parent panel the mode is 0, none.
    setupForMajorMode(parent_ ? parent_->majorMode() : 0);
}

// ---- re-pointing ----

void ZCZoneSynthCtlr::updateIndexesForAllBindings()
{
    // Expects zoneIndex_ to hold the new zone already. The tags stay as they are; only the index
    // behind each binding and view changes.
    ZCZoneCtlr::updateIndexesForAllBindings();
    const int32_t z = int32_t(zoneIndex_);
    for (size_t i = 0; i < zoneTags_.size(); ++i) {
        pointBindingAt(zoneTags_[i], z);
        // The loop box comes up twice, once per tag, and simply gets the same index again.
        if (zoneTagViews_[i]) zoneTagViews_[i]->setTagIndex(z);
    }
}

// ---- reports ----

void ZCZoneSynthCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    ZCZoneCtlr::viewChangedIntValue(tag, value);
    // Any integer change, even a click on a tab, makes this zone the current one.
    setSelfAsCurrZone();
    // A tag of 0 or below never switches pages, even if the tab row carries the same number.
    if (synthPanelTabs_ && tag == synthPanelTabs_->tag() && tag > 0) showSynthTab(value);
}

void ZCZoneSynthCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    ZCZoneCtlr::viewChangedFloatValue(tag, value);
    setSelfAsCurrZone();
}

void ZCZoneSynthCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                    int32_t ignoreTag)
{
    // The base class sees every report first, including those without a value or for another zone,
    // which this method then drops.
    ZCZoneCtlr::updateParamId(paramId, index, value, ignoreTag);
    if (!value) return;
    // Handled before the zone test, because the tab parameter belongs to no single zone: the page
    // follows whatever index is reported.
    if (paramId == kParamSynthTabs) {
        showSynthTab(value->asInt());
        return;
    }
    if (index != zoneIndex_) return;
    const float f = synthFloatOf(*value);
    switch (paramId) {
    case kParamBoundsMode:
        setBoundsMode(value->asInt());
        break;
    case kParamMinNote:
        // Minimum and maximum limit each other: with a lowest note of 40 the other box cannot go
        // below 40. Equal notes are allowed, which leaves a range of one key.
        if (auto* box = out<ZVNumberBox>("maxNoteNumNumBox")) box->setMinValue(f);
        break;
    case kParamMaxNote:
        if (auto* box = out<ZVNumberBox>("minNoteNumNumBox")) box->setMaxValue(f);
        break;
    case kParamMinVelocity:
        // Velocities keep a gap of 0.05: a minimum of 0.5 lets the maximum go down to 0.55 and no
        // further.
        if (auto* box = out<ZVNumberBox>("maxVelocityNumBox")) box->setMinValue(f + 0.05f);
        break;
    case kParamMaxVelocity:
        if (auto* box = out<ZVNumberBox>("minVelocityNumBox")) box->setMaxValue(f - 0.05f);
        break;
    case kParamSpeedPitchMode: {
        const int32_t mode = value->asInt();
        const bool voices = zonepanels::voicesMenuShown(mode);
        // The menu and the fixed "1" take turns: mode 0 offers the voices menu, every other mode
        // shows the label in its stead.
        if (auto* menu = out<ZVView>("numVoicesMenu")) menu->setVisible(voices);
        if (auto* one = out<ZVView>("oneVoiceLabel")) one->setVisible(!voices);
        if (auto* linked = out<ZVLabel>("speedPitchLinkedLabel"))
            linked->setLabel(QString::fromLatin1(zonepanels::speedPitchLinkedText(mode)));
        // Runs after the base update at the top, since the ranges are worked out from the menus'
        // selected tags and not from this value.
        updateTuningRange();
        break;
    }
    default:
        break;
    }
}

} // namespace ostrel_oc_ctl
