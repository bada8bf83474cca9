// The matrix sequencer panel's set-up: every widget in the order that hands out the tags (style
// edits are stored by tag), the twelve rows' mute buttons, base-note boxes and labels, the
// palette and the bevels.
#include "oc_ctl/panel/seq/ZCMatrixSeqCtlr.h"

#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "views/ZVColor.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

#include <initializer_list>

namespace ostrel_oc_ctl {

using ostrel_model::ViewSpec;
using ostrel_views::ZVRow;
using ostrel_views::ZVView;

namespace {
// Builds a step panel with a twelve-row pitch matrix, one gate row that serves eight timing
// parameters, and the controls around them. `createBindings` drives it all: controls, rows, more
// controls and transport are bound first, then the palette is worked out, then the per-row widgets
// are made and the final look is applied. Bindings draw on a running tag count, so the order of
// the calls is part of the panel's behaviour. The palette is shared through three colour members
// that the per-row set-up reads. The gate row's spec and timing bindings are retained during
// set-up and released in the destructor.
constexpr int32_t kMxsStepValue = 21, kMxsStepSkip = 22, kMxsPitchBitMap = 310, kMxsStripe = 515;
constexpr int32_t kMxsMuteStep = 242, kMxsStepSelect = 203, kMxsRowMute = 381, kMxsBaseNote = 54;
constexpr int32_t kMxsTimingMode = 230;
// The gate row's bindings in set-up order, which is also the timing edit modes' order.
constexpr int32_t kMxsTimingParams[8] = {238, 493, 239, 241, 240, 712, 233, 237};

QColor mxsHsb(double h, double s, double b) { return ostrel_views::zvColorHsb(h, s, b); }
// Changes brightness alone and keeps hue and saturation; the result is opaque whatever the alpha
// of the input. The factors used in this panel are 0.7 and 0.9, which keep the brightness within
// range.
QColor mxsScaled(const QColor& c, double f)
{
    return QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), c.valueF() * f);
}
QColor mxsKey(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }
const ostrel_views::ZVFontAttrs& mxsFont(const char* key)
{
    return ostrel_views::ZVViewManager::instance().getFontAttrs(QString::fromLatin1(key));
}

// Takes plain widgets because some callers pass lookup results that are not typed as panel views.
// The cast yields null both for a missing widget and for one of another class, so either is
// skipped.
void mxsBackground(std::initializer_list<QWidget*> views, const QColor& c)
{
    for (QWidget* w : views)
        if (auto* view = qobject_cast<ZVView*>(w)) view->setBackgroundColor(c);
}
} // namespace

ZCMatrixSeqCtlr::ZCMatrixSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCSeqPanelBase(name, title, refStr, eid, parent, bodyNib, QStringLiteral("MatrixSeqDetail"))
{
    // The widgets are looked up at construction, ahead of `createBindings`, which depends on these
    // members. The numbered row widgets are not among them and are looked up by name during
    // set-up.
    findMatrixOutlets();
}

// Gives back the references that `setupRows` took on the timing bindings and on the gate row's
// spec. Each release pairs with one retain there, so a new retain needs its release here. The null
// tests cover a panel that was never set up.
ZCMatrixSeqCtlr::~ZCMatrixSeqCtlr()
{
    for (ModeBinding& m : timing_)
        if (m.binding) m.binding->release();
    if (gateRowViewSpec_) gateRowViewSpec_->release();
    // The row labels left the view at set-up; nothing else deletes them.
    for (ostrel_views::ZVLabel*& label : rowLabels_)
        if (label && !label->parentWidget()) {
            delete label;
            label = nullptr;
        }
}

// Fills in the members for widgets this panel adds to those of its base class. Any of them may
// come back null when the layout lacks the widget, so the set-up code either tests for null or
// passes the pointer to a helper that binds regardless. A widget's name in the layout must match
// the string here exactly.
void ZCMatrixSeqCtlr::findMatrixOutlets()
{
    using namespace ostrel_views;
    recBtn_ = outlet<ZVButton>("recBtn");
    inverseBtn_ = outlet<ZVButton>("inverseBtn");
    retrogradeBtn_ = outlet<ZVButton>("retrogradeBtn");
    zeroAllPitchBtn_ = outlet<ZVButton>("zeroAllPitchBtn");
    muteBtn_ = outlet<ZVButton>("muteBtn");
    zeroAllGateBtn_ = outlet<ZVButton>("zeroAllGateBtn");
    normAllGateBtn_ = outlet<ZVButton>("normAllGateBtn");
    normAllVelocityBtn_ = outlet<ZVButton>("normAllVelocityBtn");
    muteClearBtn_ = outlet<ZVButton>("muteClearBtn");
    generateBtn_ = outlet<ZVButton>("generateBtn");
    evolveXBtn_ = outlet<ZVButton>("evolveXBtn");
    evolveYBtn_ = outlet<ZVButton>("evolveYBtn");
    evolveZBtn_ = outlet<ZVButton>("evolveZBtn");
    evolveEditBtn_ = outlet<ZVButton>("evolveEditBtn");
    evolveAutoBtn_ = outlet<ZVButton>("evolveAutoBtn");
    gateAdjLbl_ = outlet<ZVLabel>("gateAdjLbl");
    muteLbl_ = outlet<ZVLabel>("muteLbl");
    selLbl_ = outlet<ZVLabel>("selLbl");
    quantizeLbl_ = outlet<ZVLabel>("quantizeLbl");
    keyLbl_ = outlet<ZVLabel>("keyLbl");
    octaveLbl_ = outlet<ZVLabel>("octaveLbl");
    labelModelLbl_ = outlet<ZVLabel>("labelModelLbl");
    midiChannelLbl_ = outlet<ZVLabel>("midiChannelLbl");
    legatoModeLbl_ = outlet<ZVLabel>("legatoModeLbl");
    humanizeLbl_ = outlet<ZVLabel>("humanizeLbl");
    generateLbl_ = outlet<ZVLabel>("generateLbl");
    evolveLbl_ = outlet<ZVLabel>("evolveLbl");
    midiTransLbl_ = outlet<ZVLabel>("midiTransLbl");
    stepLengthModeLbl_ = outlet<ZVLabel>("stepLengthModeLbl");
    quantizeMenu_ = outlet<ZVMenuButton>("quantizeMenu");
    keyMenu_ = outlet<ZVMenuButton>("keyMenu");
    muteActionMenu_ = outlet<ZVMenuButton>("muteActionMenu");
    genAlgMenuBtn_ = outlet<ZVMenuButton>("genAlgMenuBtn");
    midiChannelMenu_ = outlet<ZVMenuButton>("midiChannelMenu");
    legatoModeMenu_ = outlet<ZVMenuButton>("legatoModeMenu");
    arpModeMenu_ = outlet<ZVMenuButton>("arpModeMenu");
    stepLengthModeMenu_ = outlet<ZVMenuButton>("stepLengthModeMenu");
    gateTabsMBtn_ = outlet<ZVMultiButton>("gateTabsMBtn");
    baseOctaveMBtn_ = outlet<ZVMultiButton>("baseOctaveMBtn");
    labelModeMBtn_ = outlet<ZVMultiButton>("labelModeMBtn");
    gateAdjKnob_ = outlet<ZVKnob>("gateAdjKnob");
    humanizeKnob_ = outlet<ZVKnob>("humanizeKnob");
    pitchMatrixRow_ = outlet<ZVMatrixRow>("pitchMatrixRow");
    gateRow_ = outlet<ZVGateRow2>("gateRow");
    muteRow_ = outlet<ZVMatrixRow>("muteRow");
    rhSideSeqBlock_ = outlet<ZVBlock>("rhSideSeqBlock");
}

// ---- set-up ----

void ZCMatrixSeqCtlr::createBindings()
{
    // The first four steps make the bindings and have to keep this order, because each takes up
    // the tag count where the one before left it.
    setupControlsBeforeRows();
    setupRows();
    setupControlsAfterRows();
    setupTransportAndRunSettings();
    // The palette comes before the rows' own widgets, which take its colours.
    setupColours();
    setupBevels();
    // Names run from "mute1Btn" to "mute12Btn" while the index passed on starts at 0. The
    // temporary byte array lives until the end of the full expression, so the pointer stays valid
    // during the lookup. Three separate loops give all mute buttons their tags first, then all
    // boxes, then all labels; merging them would renumber the lot.
    for (int32_t r = 0; r < kRows; ++r)
        setupMuteBtn(outlet<ostrel_views::ZVButton>(QStringLiteral("mute%1Btn").arg(r + 1).toLatin1().constData()), r);
    for (int32_t r = 0; r < kRows; ++r)
        setupBaseNoteNumBox(
            outlet<ostrel_views::ZVNumberBox>(QStringLiteral("baseNote%1NumBox").arg(r + 1).toLatin1().constData()), r);
    for (int32_t r = 0; r < kRows; ++r)
        setupRowLabel(outlet<ostrel_views::ZVLabel>(QStringLiteral("row%1Label").arg(r + 1).toLatin1().constData()), r);
    // Runs last because it replaces some of the backgrounds, fonts and borders set by the earlier
    // steps.
    setupLook();
}

// Binds the transport, rate and direction controls that come ahead of the rows in the tag order.
// Null pointers are passed on to the binding helpers on purpose; only direct calls on a widget are
// guarded.
void ZCMatrixSeqCtlr::setupControlsBeforeRows()
{
    using ostrel_model::NumberBoxSpec;
    button(recBtn_, 141, QStringLiteral("rec"), 0);
    eventButton(resetBtn_, 5001, QString(), 1);
    if (resetBtn_) {
        // The same icon is used for both states, so the button's picture does not change while it
        // is pressed.
        resetBtn_->setOnIconType(10);
        resetBtn_->setOffIconType(10);
    }
    bindDirect(shiftLeftBtn_, 5002, 0, buttonSpec("<<", 1));
    bindDirect(shiftRightBtn_, 5003, 0, buttonSpec(">>", 1));
    // This binding stays registered; the button takes a later tag of its own further down.
    bindEventDirect(zeroAllPitchBtn_, 5011, buttonSpec("Zero All", 1));
    bindDirect(clockDivMenu_, 19, 0, menuSpec("ClockDiv"));
    bindDirect(hardSyncMenu_, 17, 0, menuSpec("HardSync"));
    bindDirect(seqDirMenu_, 20, 0, menuSpec("SeqDir"));
    labelDirect(clockDivLbl_, QStringLiteral("Rate"));
    labelDirect(hardSyncLbl_, QStringLiteral("H.Sync"));
    labelDirect(seqDirLbl_, QStringLiteral("Dir"));
    bindDirect(divNmrMenu_, 166, 0, menuSpec("1to16"));
    bindDirect(divDnrMenu_, 167, 0, menuSpec("1to16"));
    if (percentNumBox_) percentNumBox_->setPrecision(2);
    // Two decimals and a range of 0.1 to 9999, the limits of the box itself. The call stands
    // outside the null test above it, so the parameter is bound even without a box.
    bindDirect(percentNumBox_, 217, 0, NumberBoxSpec::createWithRange(mm(), 2, 0.1f, 9999.0f));
    if (speedNumBox_) speedNumBox_->setPrecision(2);
    bindDirect(speedNumBox_, 550, 0, NumberBoxSpec::createWithRange(mm(), 2, 1.0f, 400.0f));
    bindDirect(inverseBtn_, 161, 0, buttonSpec("inverse", 0));
    bindDirect(retrogradeBtn_, 160, 0, buttonSpec("retrograde", 0));
    labelDirect(gateAdjLbl_, QStringLiteral("Gate Adj"), 1);
}

void ZCMatrixSeqCtlr::setupRows()
{
    // These five rows are one cell high and share the same start: 16 columns, with steps numbered
    // 0 to 15. The pitch matrix gets the same treatment separately below because it has `kRows`
    // rows. The panel becomes the delegate of each, so their edits are reported here.
    for (ZVRow* row : std::initializer_list<ZVRow*>{stepLabelRow_, gateRow_, skipRow_, muteRow_, selRow_}) {
        if (!row) continue;
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
        row->setDelegate(this);
    }
    ViewSpec* labelSpec = ostrel_model::SliderRowSpec::create(mm());
    bindDirect(stepLabelRow_, kMxsStepValue, -1, labelSpec);
    // The step tags are added with the row's own spec, directly after its main binding, so the
    // row's tags are taken together.
    bindStepTags(stepLabelRow_, labelSpec);

    if (pitchMatrixRow_) {
        pitchMatrixRow_->setNumColsNumRows(16, kRows);
        pitchMatrixRow_->setStartStep(0);
        pitchMatrixRow_->setEndStep(15);
        pitchMatrixRow_->setDelegate(this);
    }
    ViewSpec* matrixSpec = ostrel_model::RowSpec::create(mm());
    // The whole matrix is bound to one parameter holding a bit mask for each step, not to one
    // parameter for each row.
    bindDirect(pitchMatrixRow_, kMxsPitchBitMap, -1, matrixSpec);
    bindStepTags(pitchMatrixRow_, matrixSpec);
    // Passing the setter as a member pointer lets one helper fill in whichever extra tag a row
    // needs. The pitch matrix and the gate row both receive a tag for the same stripe parameter.
    extraTag(&ZVRow::setStripePatternTag, pitchMatrixRow_, kMxsStripe, 0, matrixSpec);

    // The gate row: eight timing bindings; only the first carries the row's spec until a mode
    // moves it.
    if (gateRow_) {
        gateRow_->setRangeMode(5);
        gateRow_->drawGateLabels(true);
    }
    gateRowViewSpec_ = ostrel_model::SliderRowSpec::create(mm());
    // The panel keeps this spec in a member for as long as it lives, so it takes a reference of
    // its own. The destructor releases it.
    gateRowViewSpec_->retain();
    for (int32_t i = 0; i < kTimingModes; ++i) {
        // The tag is read before `bindParam` is called, so that what is recorded is the tag of the
        // binding about to be made. Reading it afterwards would record the following one.
        timing_[i].tag = nextTagNum_;
        if (i == 0 && gateRow_) {
            // The row starts out on the first timing binding, which agrees with `timingEditMode_`
            // being set to 0 later in the set-up.
            gateRow_->setTag(timing_[i].tag);
            gateRow_->setTagIndex(-1);
        }
        // All eight parameters are bound from the start, but seven of them without a spec. Each
        // binding is kept and retained so that the row can be moved to another one later.
        timing_[i].binding = bindParam(kMxsTimingParams[i], -1, i == 0 ? gateRowViewSpec_ : nullptr);
        if (timing_[i].binding) timing_[i].binding->retain();
    }
    bindStepTags(gateRow_, gateRowViewSpec_);
    extraTag(&ZVRow::setStripePatternTag, gateRow_, kMxsStripe, 0, gateRowViewSpec_);

    label(muteLbl_, QStringLiteral("Mute"), 0);
    label(skipLbl_, QStringLiteral("Skip"), 0);
    label(selLbl_, QStringLiteral("Sel."), 0);
    // The three flag rows are bound in the order skip, mute, select. This is part of the tag
    // sequence and need not match the order in which they appear on the panel.
    bindFlagRow(skipRow_, kMxsStepSkip);
    bindFlagRow(muteRow_, kMxsMuteStep);
    bindFlagRow(selRow_, kMxsStepSelect);
}

// Binds everything that follows the rows in the tag order, from the quantise menu to the event
// buttons. Where a property control is missing, a tag is taken explicitly, so that the controls
// after it keep their numbers.
void ZCMatrixSeqCtlr::setupControlsAfterRows()
{
    // One label serves as the heading for two neighbouring columns. The run of spaces inside the
    // text sets the distance between them, so it should not be collapsed.
    labelDirect(quantizeLbl_, QStringLiteral("Key      Oct"));
    bindDirect(quantizeMenu_, 56, -1, menuSpec("Quant"));
    labelDirect(divModeLbl_, QStringLiteral("Mode"));
    bindDirect(divModeMenu_, 168, 0, menuSpec("DivMode"));
    eventButton(skipClearBtn_, 5004, QString(), 1);
    bindEventDirect(selectClearBtn_, 5007, buttonSpec("", 1));
    bindEventDirect(muteClearBtn_, 5014, buttonSpec("", 1));
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_, muteClearBtn_})
        if (b) {
            b->setOnIconType(16);
            b->setOffIconType(16);
        }
    labelDirect(seqLenLbl_, QStringLiteral("Auto-Reset (Steps)"));
    bindDirect(seqLenMenu_, 16, -1, menuSpec("SeqLen"));
    labelDirect(seqSizeLbl_, QStringLiteral("SeqSize"));
    bindDirect(seqSizeMenu_, 198, 0, menuSpec("SeqSize"));
    button(doubleSeqBtn_, 702, QStringLiteral("Len X2"), 1);
    timingEditMode_ = 0;
    // The tabs follow the order of `kMxsTimingParams`: counting from 0, tab 3 is "Repeat" and goes
    // with parameter 241. Changing the order in one place means changing it in the other.
    multi(gateTabsMBtn_, kMxsTimingMode,
          {QStringLiteral("Gate"), QStringLiteral("Groove"), QStringLiteral("StepLen"), QStringLiteral("Repeat"),
           QStringLiteral("Divide"), QStringLiteral("Probability"), QStringLiteral("Rnd Jump"),
           QStringLiteral("Velocity")});
    if (gateTabsMBtn_) {
        gateTabsMBtn_->setOrientation(1);
        gateTabsMBtn_->setFontAttrs(mxsFont("SuperGray8"));
    }
    label(midiChannelLbl_, QStringLiteral("MIDI Channel"), 2);
    menu(midiChannelMenu_, 35, QStringLiteral("1to16"));
    label(legatoModeLbl_, QStringLiteral("Legato"), 2);
    menu(legatoModeMenu_, 55, QStringLiteral("onOff"));
    // Runs from 0 to 2, whereas the humanise knob below stops at 1.
    knob(gateAdjKnob_, 31, 0.0f, 2.0f);
    label(humanizeLbl_, QStringLiteral("Humanize"), 1);
    knob(humanizeKnob_, 567, 0.0f, 1.0f);
    setupActionMenu(skipActionMenu_, kTagSkipAction, "SkipAct", true);
    setupActionMenu(selectActionMenu_, kTagSelectAction, "SelAct", true);
    setupActionMenu(muteActionMenu_, kTagMuteAction, "MuteAct", true);
    label(recModeValueLbl_, QStringLiteral("STEP"), 1);
    label(playModeValueLbl_, QStringLiteral("NORM"), 1);
    // The mode labels are set up like the others and then hidden, so they keep their place in the
    // sequence. `setupLook` still styles them.
    hideIfVisible(recModeValueLbl_);
    hideIfVisible(playModeValueLbl_);
    setupEditButtons(true);
    setupRandomizeControls(2012, true);
    menu(keyMenu_, 36, QStringLiteral("pitchBase"));
    label(keyLbl_, QStringLiteral("Key"), 2);
    label(octaveLbl_, QStringLiteral("Octave"), 2);
    label(labelModelLbl_, QStringLiteral("Row Labels"), 2);
    // This button edits a property of the panel and not a module parameter. If it is missing, the
    // empty branch takes one tag, so every control after it has the same tag as in a layout that
    // includes it.
    if (labelModeMBtn_)
        setupMultiButtonProperty(labelModeMBtn_, int32_t(kPropRowLabelMode), 0,
                                 {QStringLiteral("Note Names"), QStringLiteral("User Labels")});
    else
        takeTag();
    // The octave buttons run from the highest down.
    if (baseOctaveMBtn_) baseOctaveMBtn_->setOrdering(1);
    multi(baseOctaveMBtn_, 37,
          {QStringLiteral("+4"), QStringLiteral("+3"), QStringLiteral("+2"), QStringLiteral("+1"), QStringLiteral("0"),
           QStringLiteral("-1"), QStringLiteral("-2"), QStringLiteral("-3"), QStringLiteral("-4")});
    button(muteBtn_, 33, QStringLiteral("Mute"), 0);
    label(generateLbl_, QStringLiteral("Generate"), 1);
    button(generateBtn_, 566, QStringLiteral("Now"), 1);
    // The return value is not used, so the call serves only to ask for the names.
    getProperty(kPropGeneratorNames);
    // The edit button has a constant tag instead of one from the running count, so its presence or
    // absence does not move its neighbours' tags.
    fixedTag(evolveEditBtn_, kTagEvolveEdit);
    if (evolveEditBtn_) {
        evolveEditBtn_->setMode(1);
        evolveEditBtn_->setLabel(QString());
        evolveEditBtn_->setOnIconType(24);
        evolveEditBtn_->setOffIconType(24);
    }
    // Follows the same rule as the row label button: a missing widget still uses up one tag.
    if (evolveAutoBtn_)
        setupButtonProperty(evolveAutoBtn_, int32_t(kPropEvolveAuto), 0, QStringLiteral("Auto"), 0);
    else
        takeTag();
    // The property's present value is asked for whether or not the button exists.
    getProperty(kPropEvolveAuto);
    label(evolveLbl_, QStringLiteral("Evolve"), 1);
    button(evolveXBtn_, 547, QStringLiteral("X"), 1);
    button(evolveYBtn_, 548, QStringLiteral("Y"), 1);
    button(evolveZBtn_, 549, QStringLiteral("Z"), 1);
    // The zero-all button's own tag: an image button sending the same event.
    bindEventDirect(zeroAllPitchBtn_, 5011, buttonSpec("", 1));
    if (zeroAllPitchBtn_) {
        // One picture serves both states, so the button looks the same pressed or not. This goes
        // with the empty label given in the binding above.
        zeroAllPitchBtn_->setViewStyle(0);
        zeroAllPitchBtn_->setOnImageId(104);
        zeroAllPitchBtn_->setOffImageId(104);
    }
    eventButton(zeroAllGateBtn_, 5012, QStringLiteral("Zero All"), 1);
    eventButton(normAllGateBtn_, 5017, QStringLiteral("Norm All"), 1);
    eventButton(normAllVelocityBtn_, 5013, QStringLiteral("Norm Vel"), 1);
}

// Takes the last tags before the per-row widgets, so a control added here shifts the tags of all
// mute buttons, base-note boxes and row labels.
void ZCMatrixSeqCtlr::setupTransportAndRunSettings()
{
    setupPlayStop();
    label(runModeLbl_, QStringLiteral("Run Mode:"), 2);
    menu(runModeMenu_, 143, QStringLiteral("noteSeqRunMode"));
    label(midiTransLbl_, QStringLiteral("MIDI Transpose:"), 2);
    label(loopModeLbl_, QStringLiteral("Loop:"), 2);
    label(autoResetLbl_, QStringLiteral("Auto Reset:"), 2);
    multi(loopModeMBtn_, 411, {QStringLiteral("Off"), QStringLiteral("On")});
    multi(autoResetMBtn_, 412, {QStringLiteral("Off"), QStringLiteral("On")});
    menu(arpModeMenu_, 410, QStringLiteral("midiArpMode"));
    label(stepLengthModeLbl_, QStringLiteral("Step Len Mode:"), 2);
    menu(stepLengthModeMenu_, 433, QStringLiteral("StepLenMode"));
    label(stripePatternLbl_, QStringLiteral("Bg Stripe Pattern:"), 2);
    // Bound to the same parameter as the stripe tags of the pitch matrix and the gate row, so one
    // choice in this menu concerns both rows.
    menu(stripePatternMenu_, kMxsStripe, QStringLiteral("StrPat"));
    if (horizScroller_) {
        // The scroller's tag is a plain 0 and does not come from the running count. It drives the
        // step strip's scroll view and is not bound to any parameter here.
        horizScroller_->setTag(0);
        horizScroller_->setDrawBorder(false);
        horizScroller_->setOrientation(1);
        horizScroller_->setupForScrollView(seqScrollView_);
        horizScroller_->setMainColor(mxsKey("CadmoLightBlueClr"));
    }
}

// ---- the rows' own widgets ----

void ZCMatrixSeqCtlr::setupMuteBtn(ostrel_views::ZVButton* b, int32_t index)
{
    // Only twelve rows exist: bit 12 and above of a step's mask sound nothing.
    if (index < 0 || index >= kRows) return;
    // The pointer is stored even when it is null, so the array reflects which buttons the layout
    // has.
    muteBtns_[index] = b;
    if (!b) {
        // Without a button the row's mute is still bound, under the same index and with the same
        // kind of spec, so the parameter stays registered for that row.
        bindParam(kMxsRowMute, index, buttonSpec("M", 0));
        return;
    }
    setupButton(b, kMxsRowMute, index, QStringLiteral("M"), 0);
    // These colours are members filled in by `setupColours`; before that call they would not yet
    // hold the palette.
    b->setBorderColor(borderColor_);
    b->setBackgroundColor(backgroundColor_);
    b->setFontAttrs(mxsFont("ZTinyWhiteLabelFont"));
    b->setTextColor(textColor_);
    b->setViewStyle(0);
}

// Binds one row's base note to the parameter's element of the same index. Indexes outside the rows
// are refused before the array is written.
void ZCMatrixSeqCtlr::setupBaseNoteNumBox(ostrel_views::ZVNumberBox* box, int32_t index)
{
    if (index < 0 || index >= kRows) return;
    baseNoteBoxes_[index] = box;
    // The boxes offer notes 1 to 127, though the parameter itself starts at 0.
    numBox(box, kMxsBaseNote, index, 1, 1.0f, 127.0f);
    // The test comes after `numBox`, so a missing box still goes through the binding step and only
    // its styling is left out.
    if (!box) return;
    box->setDisplayMode(2);
    box->setAllowNoteNameMode(true);
    box->setBoxBorderType(1);
    box->setBorderColor(borderColor_);
    box->setBackgroundColor(backgroundColor_);
    box->setFontAttrs(mxsFont("SuperWhite"));
    box->setTextColor(textColor_);
}

void ZCMatrixSeqCtlr::setupRowLabel(ostrel_views::ZVLabel* lbl, int32_t index)
{
    if (index < 0 || index >= kRows) return;
    // Called before the null test, so that a missing label still takes its turn in the set-up. The
    // text is a placeholder until a real one is set.
    label(lbl, QStringLiteral("lbl"), 0);
    if (!lbl) return;
    rowLabels_[index] = lbl;
    lbl->setDrawBorder(true);
    lbl->setFontAttrKey(QStringLiteral("ZTinyLabelFont"));
    lbl->setEditable(true);
    lbl->setBorderColor(borderColor_);
    lbl->setBackgroundColor(backgroundColor_);
    // The base-note boxes stand where the labels would: the labels are kept, out of the view.
    lbl->hide();
    lbl->setParent(nullptr);
}

// Draws the separator lines from the body's height and the right edge of the right-hand block, so
// both must have their final size by now. The first four entries hold two short lines and a
// full-height one at x 93, then the first line of the right-hand column.
void ZCMatrixSeqCtlr::setupBevels()
{
    QWidget* body = bodyView();
    const double h = body ? body->height() : 0.0;
    const double x = rhSideSeqBlock_ ? rhSideSeqBlock_->frame().right() : 0.0;
    // With a body 500 high, the short lines on the left lie at y 430 and 336, and those on the
    // right at 425, 350 and 280. Each line is 2 points thick.
    const QRectF frames[7] = {QRectF(0, h - 70, 93, 2),     QRectF(0, h - 164, 93, 2),     QRectF(93, 0, 2, h),
                              QRectF(x + 2, h - 75, 68, 2), QRectF(x + 2, h - 150, 68, 2), QRectF(x + 2, h - 220, 68, 2),
                              QRectF(x, 0, 2, h)};
    for (int i = 0; i < 7; ++i) {
        auto* line = new ostrel_views::ZVBevel(frames[i], body);
        line->setMainColor(mxsKey("Gray3Clr"));
        line->setAltColor(mxsKey("Gray0Clr"));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        if (body) line->show();
        bevels_[i] = line;
    }
}

// ---- palette ----

void ZCMatrixSeqCtlr::setupColours()
{
    using namespace ostrel_views;
    const QColor panelBlue = mxsHsb(0.6167, 0.31, 0.26);
    // The panel blue has a brightness of 0.26, so the dark shade comes to 0.182 and the light one
    // to 0.234. Changing the panel blue moves both of them along with it.
    const QColor darkBlue = mxsScaled(panelBlue, 0.7), lightBlue = mxsScaled(panelBlue, 0.9);
    const QColor cellRed = mxsHsb(1.0, 0.56, 0.73), violetGrey = mxsHsb(0.7056, 0.2, 0.52);
    const QColor darkViolet = mxsScaled(violetGrey, 0.7);
    // Shares the hue of the panel blue but has far less saturation, so the control sections stay
    // in the same colour family.
    const QColor sectionGrey = mxsHsb(panelBlue.hsvHueF(), 0.1, 0.45);
    backgroundColor_ = panelBlue;
    borderColor_ = darkBlue;
    textColor_ = mxsKey("Gray7Clr");

    const QColor sidebar = mxsKey("z3MnSidebar");
    if (bodyView()) bodyView()->setBackgroundColor(sidebar);
    if (detailView()) detailView()->setBackgroundColor(sidebar);
    mxsBackground({findOutlet("sequencerBlock"), findOutlet("topSeqBlock"), findOutlet("bottomSeqBlock"),
                   findOutlet("lhSideSeqBlock"), rhSideSeqBlock_},
                  panelBlue);
    if (auto* block = outlet<ZVBlock>("sequencerBlock")) block->setViewStyle(2);
    if (seqScrollView_) {
        // The viewport is an ordinary Qt widget without the panel views' colour setters, so it is
        // coloured through its palette. Filling has to be switched on as well, or the palette
        // colour would not be painted.
        QPalette palette = seqScrollView_->viewport()->palette();
        palette.setColor(QPalette::Window, panelBlue);
        seqScrollView_->viewport()->setPalette(palette);
        seqScrollView_->viewport()->setAutoFillBackground(true);
    }
    for (ZVRow* row :
         std::initializer_list<ZVRow*>{stepLabelRow_, pitchMatrixRow_, gateRow_, muteRow_, skipRow_, selRow_}) {
        if (!row) continue;
        row->setBackgroundColor(panelBlue);
        row->setBorderColor(darkBlue);
        row->setMainColor(cellRed);
    }
    // The detail colours differ by kind of row: violet grey for the rows with steps and pitches,
    // and dark blue further down for the flag rows. The groups do not overlap, so the order of the
    // loops does not matter.
    for (ZVRow* row : std::initializer_list<ZVRow*>{pitchMatrixRow_, stepLabelRow_, gateRow_})
        if (row) row->setDetail1Color(violetGrey);
    for (ZVRow* row : std::initializer_list<ZVRow*>{pitchMatrixRow_, gateRow_})
        if (row) {
            row->setDetail2Color(darkViolet);
            // Stripes and second background get the same light blue, 0.9 of the panel blue's
            // brightness, which sets them only faintly apart from the plain cells.
            row->setStripeColor(lightBlue);
            row->setBackground2Color(lightBlue);
        }
    for (ZVRow* row : std::initializer_list<ZVRow*>{muteRow_, skipRow_, selRow_})
        if (row) {
            row->setDetail1Color(darkBlue);
            row->setDetail2Color(darkBlue);
            row->setDrawBorder(true);
        }
    if (gateTabsMBtn_) {
        gateTabsMBtn_->setBackgroundColor(panelBlue);
        gateTabsMBtn_->setBorderColor(darkBlue);
        gateTabsMBtn_->setMainColor(cellRed);
        gateTabsMBtn_->setTextColor(textColor_);
        gateTabsMBtn_->setViewStyle(0);
    }
    const QColor gray5 = mxsKey("Gray5Clr");
    for (ZVMenuButton* m : {skipActionMenu_, selectActionMenu_, muteActionMenu_})
        if (m) {
            // The border has the colour of the background, so the menu merges with the panel and
            // only its grey text and detail stand out.
            m->setBackgroundColor(panelBlue);
            m->setBorderColor(panelBlue);
            m->setTextColor(gray5);
            m->setDetail1Color(gray5);
        }
    for (ZVButton* b : {skipClearBtn_, selectClearBtn_, muteClearBtn_})
        if (b) {
            b->setBackgroundColor(panelBlue);
            b->setBorderColor(panelBlue);
            b->setMainColor(gray5);
            b->setTextColor(gray5);
            b->setDetail1Color(gray5);
            b->setDetail2Color(sectionGrey);
            b->setViewStyle(0);
            // With neither border nor background drawn, the clear buttons show as bare grey icons
            // on the panel.
            b->setDrawBorder(false);
            b->setDrawBackground(false);
        }
    for (ZVLabel* l : {muteLbl_, skipLbl_, selLbl_})
        if (l) l->setTextColor(gray5);
    if (zeroAllPitchBtn_) zeroAllPitchBtn_->setBackgroundColor(panelBlue);
    // The spacers are used nowhere else in the set-up, so they are looked up on the spot and not
    // kept in members. A layout may leave out any of them.
    for (const char* role : {"spacer1Block", "spacer2Block", "spacer3Block", "spacer4Block", "spacer5Block",
                             "spacer6Block", "spacer7Block", "spacer8Block"})
        if (auto* spacer = outlet<ZVBlock>(role)) {
            spacer->setBackgroundColor(darkBlue);
            spacer->setBorderStyle(0);
        }
    if (horizScroller_) horizScroller_->setBackgroundColor(lightBlue);
    mxsBackground({findOutlet("transportBlock"), findOutlet("seqCtlsBlock"), findOutlet("noteCtlsBlock"),
                   findOutlet("pitchCtlsBlock"), findOutlet("gateCtlsBlock")},
                  sectionGrey);
}

// Applies the final look to the controls: backgrounds in two groups, then text and detail colours,
// borders and corners. It binds nothing, so its steps can change without affecting any tag.
void ZCMatrixSeqCtlr::setupLook()
{
    using namespace ostrel_views;
    const QColor medDark = mxsKey("MedDarkBgColor"), veryLight = mxsKey("VeryLightTextColor");
    const QColor sidebar = mxsKey("z3MnSidebar"), gray16 = mxsKey("Gray1p6Clr");
    // The first group takes the medium dark background and the second the sidebar colour. A new
    // control belongs in exactly one of the two lists, since the later call would win.
    mxsBackground({resetBtn_, recBtn_, playStopMBtn_, shiftLeftBtn_, shiftRightBtn_, clockDivMenu_, hardSyncMenu_,
                   seqDirMenu_, divNmrMenu_, divDnrMenu_, divModeMenu_, divModeLbl_, percentNumBox_, speedNumBox_,
                   inverseBtn_, retrogradeBtn_, muteBtn_, baseOctaveMBtn_, legatoModeMenu_, zeroAllGateBtn_,
                   normAllGateBtn_, normAllVelocityBtn_, quantizeMenu_, keyMenu_, showDetailBtn()},
                  medDark);
    mxsBackground({seqSizeMenu_, doubleSeqBtn_, seqLenMenu_, autoResetMBtn_, midiChannelMenu_, labelModeMBtn_,
                   stepLengthModeMenu_, stripePatternMenu_, editRunModeBtn_, rndLbl_, rndMenu_, rndBtn_,
                   genAlgMenuBtn_, generateBtn_, evolveXBtn_, evolveYBtn_, evolveZBtn_},
                  sidebar);
    if (resetBtn_) {
        resetBtn_->setDetail1Color(veryLight);
        resetBtn_->setDetail2Color(veryLight);
    }
    if (recBtn_) recBtn_->setDetail2Color(veryLight);
    if (playStopMBtn_) playStopMBtn_->setDetail1Color(veryLight);
    if (rndBtn_) {
        rndBtn_->setDetail1Color(veryLight);
        rndBtn_->setDetail2Color(veryLight);
    }
    for (ZVButton* b : {editPlayRecModeBtn_, evolveEditBtn_, evolveAutoBtn_})
        if (b) {
            b->setBackgroundColor(gray16);
            b->setFontAttrs(mxsFont("ZTinyWhiteLabelFont"));
            b->setTextColor(veryLight);
            b->setViewStyle(0);
        }
    // Only the two edit buttons get light detail colours; the "Auto" button from the loop above
    // keeps its own.
    for (ZVButton* b : {editPlayRecModeBtn_, evolveEditBtn_}) {
        if (!b) continue;
        b->setDetail1Color(veryLight);
        b->setDetail2Color(veryLight);
    }
    // These labels were hidden during set-up but are styled all the same, so they have the right
    // look whenever they are shown. Their background has to be switched on for the colour to
    // appear.
    for (ZVLabel* l : {recModeValueLbl_, playModeValueLbl_})
        if (l) {
            l->setTextColor(veryLight);
            l->setBackgroundColor(mxsKey("CadmoLightBlueClr"));
            l->setDrawBackground(true);
            l->setFontAttrs(mxsFont("ZTinyWhiteLabelFont"));
            l->setAllCornerStyles(1);
        }
    // Controls of different classes are treated alike here through their common view class, which
    // is why the list's type is written out. Null entries are skipped.
    for (ZVView* v : std::initializer_list<ZVView*>{resetBtn_, zeroAllPitchBtn_, shiftLeftBtn_, shiftRightBtn_,
                                                     baseOctaveMBtn_, muteBtn_, zeroAllGateBtn_, normAllGateBtn_,
                                                     normAllVelocityBtn_, evolveEditBtn_, evolveAutoBtn_,
                                                     editPlayRecModeBtn_, keyMenu_, horizScroller_})
        if (v) v->setDrawBorder(false);
    for (ZVView* v : std::initializer_list<ZVView*>{editPlayRecModeBtn_, muteBtn_, baseOctaveMBtn_, zeroAllGateBtn_,
                                                     normAllGateBtn_, normAllVelocityBtn_, evolveEditBtn_,
                                                     evolveAutoBtn_})
        if (v) {
            v->setAllCornerStyles(1);
            v->setCornerRadius(7);
        }
    // These two menus are rounded at the top only, while the hard sync menu below is rounded at
    // the bottom. Together the rate menu and the hard sync menu have the outline of one stacked
    // group.
    for (ZVView* v : std::initializer_list<ZVView*>{clockDivMenu_, keyMenu_})
        if (v) {
            v->setTopLeftCornerStyle(1);
            v->setTopRightCornerStyle(1);
            v->setCornerRadius(7);
        }
    if (hardSyncMenu_) {
        hardSyncMenu_->setBottomLeftCornerStyle(1);
        hardSyncMenu_->setBottomRightCornerStyle(1);
        hardSyncMenu_->setCornerRadius(7);
    }
    // Three corners are rounded and the top right one is not touched here.
    if (quantizeMenu_) {
        quantizeMenu_->setTopLeftCornerStyle(1);
        quantizeMenu_->setBottomLeftCornerStyle(1);
        quantizeMenu_->setBottomRightCornerStyle(1);
        quantizeMenu_->setCornerRadius(7);
    }
    // The left shift button is rounded on its left side and the right one on its right side, so
    // the pair has the outline of a single button split in two.
    if (shiftLeftBtn_) {
        shiftLeftBtn_->setTopLeftCornerStyle(1);
        shiftLeftBtn_->setBottomLeftCornerStyle(1);
        shiftLeftBtn_->setCornerRadius(7);
    }
    if (shiftRightBtn_) {
        shiftRightBtn_->setTopRightCornerStyle(1);
        shiftRightBtn_->setBottomRightCornerStyle(1);
        shiftRightBtn_->setCornerRadius(7);
    }
    // These three blocks are rounded on their right side and the two in the next loop on their
    // left, all with a radius of 10, slightly larger than the 7 used for the controls.
    for (const char* role : {"transportBlock", "seqCtlsBlock", "noteCtlsBlock"})
        if (auto* block = outlet<ZVBlock>(role)) {
            block->setTopRightCornerStyle(1);
            block->setBottomRightCornerStyle(1);
            block->setCornerRadius(10);
        }
    for (const char* role : {"pitchCtlsBlock", "gateCtlsBlock"})
        if (auto* block = outlet<ZVBlock>(role)) {
            block->setTopLeftCornerStyle(1);
            block->setBottomLeftCornerStyle(1);
            block->setCornerRadius(10);
        }
    // The vertical stripes are switched on for the two rows that were given a stripe colour in
    // `setupColours`; the other rows have none.
    if (pitchMatrixRow_) pitchMatrixRow_->setDrawVertStripes(true);
    if (gateRow_) gateRow_->setDrawVertStripes(true);
}

} // namespace ostrel_oc_ctl
