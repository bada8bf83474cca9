// The note sequencer panel's set-up: the controls, the step rows with their extra tags, the
// per-mode bindings behind the gate and control rows, blocks, scroller and bevels, in the order
// that hands out the tags (style edits are stored by tag, so the order is part of what a project
// keeps).
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "base/String.h"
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
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/wells/ZVDragWells.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QScrollArea>

#include <cmath>
#include <functional>

namespace ostrel_oc_ctl {

using ostrel_model::ViewSpec;
using ostrel_views::ZVRow;

namespace {
// Sequencer parameters the rows carry.
constexpr int32_t kRange = 18, kStepValue = 21, kStepSkipValue = 22;
constexpr int32_t kBaseNoteNumber = 54, kStepSelect = 203, kMuteStep = 242;
constexpr int32_t kLabelMode = 384, kCursor = 489, kStripePattern = 515;

// The gate row's bindings in set-up order: gate length, groove, arp step value, step length,
// step repeat, divide; the control row's: velocity, probability, random jump, Cc1 to Cc3,
// aftertouch, pitch glide.
constexpr uint32_t kTimingParams[6] = {238, 493, 487, 239, 241, 240};
// Entry i of this list goes to timbre_[i] in setupModeRow(), so the order decides which tag each
// parameter gets. The eighth, 516, is bound even when supportsPitchGlide() is false and
// setupTransport() leaves its tab out; dropping it in that case would shift the tags of everything
// bound later.
constexpr uint32_t kTimbreParams[8] = {237, 712, 233, 234, 235, 236, 232, 516};
} // namespace

// The stages lean on each other as well as on the tag order. setupControlsAfterRows() sets both
// edit modes to 0 to match the bindings that setupStepRows() left on the rows, and
// setupDetailControls() changes the look of zeroAllPitchBtn_, which the first stage bound. Many
// steps still use up a tag when their control is absent, through takeTag() or a binding without a
// view, so the later numbers stay the same.
void ZCMonoNoteCtlr::createBindings()
{
    setupControlsBeforeRows();
    setupStepRows();
    setupControlsAfterRows();
    setupBlocksAndScroller();
    setupBevels();
    setupAppearance();
    setupTooltips();
}

// Everything bound here is numbered ahead of the step rows, so a control added in this method
// would renumber the rows and all that follows them.
void ZCMonoNoteCtlr::setupControlsBeforeRows()
{
    using ostrel_model::NumberBoxSpec;
    bindDirect(shiftLeftBtn_, 5002, 0, buttonSpec("<<", 1));
    bindDirect(shiftRightBtn_, 5003, 0, buttonSpec(">>", 1));
    bindEventDirect(zeroAllPitchBtn_, 5011, buttonSpec("", 1));
    bindEventDirect(zeroAllGateBtn_, 5012, buttonSpec("ZeroGate", 1));
    bindEventDirect(normAllGateBtn_, 5017, buttonSpec("Norm All", 1));
    bindEventDirect(normAllVelocityBtn_, 5013, buttonSpec("Norm All", 1));
    bindDirect(clockDivMenu_, 19, 0, menuSpec("ClockDiv"));
    bindDirect(hardSyncMenu_, 17, 0, menuSpec("HardSync"));
    bindDirect(seqDirMenu_, 20, 0, menuSpec("SeqDir"));
    labelDirect(clockDivLbl_, QStringLiteral("Rate"));
    labelDirect(hardSyncLbl_, QStringLiteral("H.Sync"));
    labelDirect(seqDirLbl_, QStringLiteral("Dir"));
    bindDirect(divNmrMenu_, 166, 0, menuSpec("1to16"));
    bindDirect(divDnrMenu_, 167, 0, menuSpec("1to16"));
    // Both rate boxes have ranges that start above zero, 0.1 here and 1 for speedNumBox_ below.
    bindDirect(percentNumBox_, 217, 0, NumberBoxSpec::createWithRange(mm(), 2, 0.1f, 9999.0f));
    if (percentNumBox_) percentNumBox_->setPrecision(2);
    bindDirect(speedNumBox_, 550, 0, NumberBoxSpec::createWithRange(mm(), 2, 1.0f, 400.0f));
    if (speedNumBox_) speedNumBox_->setPrecision(2);
    bindDirect(interpModeMenu_, 175, 0, menuSpec("SeqInterp"));
    bindDirect(rangeMenu_, kRange, 0, menuSpec("SeqPitchRange"));
    labelDirect(interpLbl_, QStringLiteral("interp"));
    // The note sequencer has no step interpolation (only the control sequencers have parameter
    // 175): its menu would show no title, so the pair is not shown. The binding stays, as the
    // tags of every later binding count from it.
    if (interpModeMenu_) interpModeMenu_->setHidden(true);
    if (interpLbl_) interpLbl_->setHidden(true);
    labelDirect(rangeLbl_, QStringLiteral("Pitch Range"));
    labelDirect(gateAdjLbl_, QStringLiteral("Gate Adj"));
    labelDirect(velocityAdjLbl_, QStringLiteral("Vel. Adj"));
    // The justification is applied once the labels have been set up, and a label the layout does
    // not have is passed over.
    const std::pair<ostrel_views::ZVLabel*, int32_t> justified[] = {
        {interpLbl_, 1}, {rangeLbl_, 2}, {gateAdjLbl_, 1}, {velocityAdjLbl_, 1}};
    for (const auto& [lbl, justification] : justified)
        if (lbl) lbl->setJustification(justification);
}

// ---- step rows ----

void ZCMonoNoteCtlr::setupStepRows()
{
    // The rows start as a grid of 16 columns by one row. Steps count from zero, hence the last
    // step 15. setSeqSize() later gives the same seven rows their real column count. Each row
    // reports to this panel as its delegate, and a missing row is skipped without holding up the
    // others.
    for (ZVRow* row : std::initializer_list<ZVRow*>{stepLabelRow_, pitchRow_, gateRow_, controlRow_, skipRow_,
                                                    muteRow_, selRow_}) {
        if (!row) continue;
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
        row->setDelegate(this);
    }
    setupStepLabelRowBindings();
    if (pitchRow_) setupPitchRowBindings();
    if (gateRow_) {
        gateRow_->setRangeMode(5);
        gateRow_->drawGateLabels(true);
    }
    // gateRow_ may be null here: setupModeRow() still binds all six parameters, so the mode tags
    // are used up whether or not the layout has the row.
    setupModeRow(gateRow_, kTimingParams, 6, timing_, &gateRowViewSpec_);
    if (controlRow_) controlRow_->setRangeMode(5);
    setupModeRow(controlRow_, kTimbreParams, 8, timbre_, &controlRowViewSpec_);
    label(muteLbl_, QStringLiteral("Mute"), 0);
    label(skipLbl_, QStringLiteral("Skip"), 0);
    label(selLbl_, QStringLiteral("Sel"), 0);
    bindFlagRow(skipRow_, kStepSkipValue);
    bindFlagRow(muteRow_, kMuteStep);
    bindFlagRow(selRow_, kStepSelect);
}

// This row and the pitch row both bind kStepValue, each under its own tag and with its own spec,
// so the same step values can be presented in two ways.
void ZCMonoNoteCtlr::setupStepLabelRowBindings()
{
    ViewSpec* spec = ostrel_model::SliderRowSpec::create(mm());
    // Step rows pass index -1 where controls with a single value pass 0. The pitch row and the
    // rows in setupModeRow() do the same.
    bindDirect(stepLabelRow_, kStepValue, -1, spec);
    ZVRow* row = stepLabelRow_;
    bindStepTags(row, spec);
    extraTag(&ZVRow::setCursorTag, row, kCursor, 0, spec);
}

void ZCMonoNoteCtlr::setupPitchRowBindings()
{
    ViewSpec* spec = ostrel_model::SliderRowSpec::create(mm());
    bindDirect(pitchRow_, kStepValue, -1, spec);
    ZVRow* row = pitchRow_;
    bindStepTags(row, spec);
    // The row has to be told the tag before bindParam() uses it up. If nextTagNum_ is 40 here, the
    // row stores 40 and the kRange binding takes 40; the label mode below then reads 41. With the
    // two lines swapped, the row would hold the tag of the next binding instead.
    pitchRow_->setRangeModeTag(nextTagNum_);
    // rangeMenu_ binds the same parameter, and labelModeMenu_ and stripePatternMenu_ share
    // kLabelMode and kStripePattern with the bindings below, so the row and those menus meet in
    // the parameter rather than through a direct link.
    bindParam(kRange, 0, spec);
    pitchRow_->setLabelModeTag(nextTagNum_);
    bindParam(kLabelMode, 0, spec);
    pitchRow_->setBaseNoteNumTag(nextTagNum_);
    bindParam(kBaseNoteNumber, 0, spec);
    extraTag(&ZVRow::setStripePatternTag, row, kStripePattern, 0, spec);
}

// Makes one binding per edit mode for a row that shows one parameter at a time, and records the
// tag and binding of each in out, which must have room for count entries. It is meant to run once
// per row: what *specOut and out held before is overwritten without a release.
void ZCMonoNoteCtlr::setupModeRow(ostrel_views::ZVSliderRow2* row, const uint32_t* paramIds, int32_t count,
                                  ModeBinding* out, ViewSpec** specOut)
{
    // The first binding holds the row's spec; the others wait without one until an edit mode
    // moves the row to them.
    ViewSpec* spec = ostrel_model::SliderRowSpec::create(mm());
    // The panel keeps its own reference because the spec is shared out over time: it leaves one
    // binding for another when the edit mode changes and must stay alive in between.
    spec->retain();
    *specOut = spec;
    for (int32_t i = 0; i < count; ++i) {
        // Read before bindParam() below takes this number, so the stored tag is the one the
        // binding gets.
        out[i].tag = nextTagNum_;
        // Only mode 0 is attached to the row at set-up. Its tag index of -1 has to agree with the
        // index given to bindParam() below. A null row loses just this step, and the tags still
        // advance.
        if (i == 0 && row) {
            row->setTag(out[i].tag);
            row->setTagIndex(-1);
        }
        out[i].binding = bindParam(int32_t(paramIds[i]), -1, i == 0 ? spec : nullptr);
        // The pointer is kept in out for later mode changes, so it gets a reference of its own.
        // bindParam() may return null, which leaves that entry with a tag but no binding.
        if (out[i].binding) out[i].binding->retain();
    }
    // The tags shared by all modes follow the whole run of mode tags, so adding a parameter to the
    // list moves these too.
    bindStepTags(row, spec);
    extraTag(&ZVRow::setStripePatternTag, row, kStripePattern, 0, spec);
}

// ---- controls after the rows ----

void ZCMonoNoteCtlr::setupControlsAfterRows()
{
    bindDirect(muteBtn_, 33, 0, buttonSpec("mute", 0));
    menu(keyMenu_, 36, QStringLiteral("pitchBase"));
    label(offsetsLbl_, QStringLiteral("Offsets"), 2);
    label(octaveLbl_, QStringLiteral("Octave"), 2);
    label(semitoneLbl_, QStringLiteral("Semitone"), 2);
    menu(octaveMenu_, 37, QStringLiteral("pitchOct"));
    menu(semitoneMenu_, 711, QStringLiteral("PitchOffset"));
    setupOctaveMBtn();
    labelDirect(quantizeLbl_, QStringLiteral("Key"));
    if (quantizeLbl_) quantizeLbl_->setJustification(2);
    bindDirect(quantizeMenu_, 56, 0, menuSpec("Quant"));
    bindDirect(legatoBtn_, 55, 0, buttonSpec("legato", 0));
    labelDirect(divModeLbl_, QStringLiteral("Mode"));
    bindDirect(divModeMenu_, 168, 0, menuSpec("DivMode"));
    // Without the button the event is still bound, to no view, so 5004 keeps its place in the tag
    // order.
    if (skipClearBtn_)
        setupButtonEvent(skipClearBtn_, 5004, QString(), 1);
    else
        bindEventDirect(nullptr, 5004, buttonSpec("", 1));
    bindEventDirect(selectClearBtn_, 5007, buttonSpec("", 1));
    bindEventDirect(muteClearBtn_, 5014, buttonSpec("", 1));
    // The same icon for on and off keeps the picture steady while the button is pressed.
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_, muteClearBtn_})
        if (b) {
            b->setOnIconType(16);
            b->setOffIconType(16);
        }
    labelDirect(seqLenLbl_, QStringLiteral("Auto-Reset (Steps)"));
    bindDirect(seqLenMenu_, 16, 0, menuSpec("SeqLen"));
    labelDirect(seqSizeLbl_, QStringLiteral("SeqSize"));
    bindDirect(seqSizeMenu_, 198, 0, menuSpec("SeqSize"));
    button(doubleSeqBtn_, 702, QStringLiteral("Len X2"), 1);
    // Mode 0 is entry 0 of timing_ and timbre_, the one setupModeRow() gave the row's tag and
    // spec. Any other starting value would disagree with what the rows are bound to.
    timingEditMode_ = 0;
    timbreEditMode_ = 0;
    setupTransport();
    setupKnobsAndMenus();
    setupDetailControls();
}

void ZCMonoNoteCtlr::setupTransport()
{
    using ostrel_views::ZVButton;
    // There are five tabs for the six entries of kTimingParams, as the arp step value at index 2
    // has no tab. From the third tab on, the two counts differ by one: StepLen is tab 2 but entry
    // 3, so a tab number cannot be used as an index into timing_ directly.
    multi(gateTabsMBtn_, 230,
          {QStringLiteral("Gate"), QStringLiteral("Groove"), QStringLiteral("StepLen"), QStringLiteral("Repeat"),
           QStringLiteral("Divide")});
    QStringList timbreTabs = {QStringLiteral("Velocity"), QStringLiteral("Probability"), QStringLiteral("RandJmp"),
                              QStringLiteral("CV 1"),     QStringLiteral("CV 2"),        QStringLiteral("CV 3"),
                              QStringLiteral("ChPress")};
    // Pitch Glide must stay last: when it is left out, the other seven tabs still line up with the
    // first seven entries of kTimbreParams.
    if (supportsPitchGlide()) timbreTabs.append(QStringLiteral("Pitch Glide"));
    multi(velTabsMBtn_, 231, timbreTabs);
    for (ostrel_views::ZVMultiButton* tabs : {gateTabsMBtn_, velTabsMBtn_})
        if (tabs) {
            tabs->setOrientation(1);
            tabs->setFontAttrs(ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("SuperGray8")));
        }
    // This has to wait until both tab groups have their titles and font, as the fit is worked out
    // from the tab counts and the font's line height.
    fitTabColumns();
    label(recModeValueLbl_, QStringLiteral("STEP"), 1);
    label(playModeValueLbl_, QStringLiteral("NORM"), 1);
    // The labels get their text first and are then hidden, so the words are in place if they are
    // shown later.
    hideIfVisible(recModeValueLbl_);
    hideIfVisible(playModeValueLbl_);
    setupEditButtons(false);
    label(octaveOffsetLbl_, QStringLiteral("Octave"), 2);
    label(generateLbl_, QStringLiteral("Generate"), 1);
    button(generateBtn_, 566, QStringLiteral("Now"), 1);
    getProperty(kPropGeneratorNames);
    fixedTag(evolveEditBtn_, kTagEvolveEdit);
    if (evolveEditBtn_) {
        evolveEditBtn_->setMode(1);
        evolveEditBtn_->setLabel(QString());
        evolveEditBtn_->setOnIconType(24);
        evolveEditBtn_->setOffIconType(24);
    }
    // takeTag() uses up the number the button would have had, which keeps the labels and buttons
    // below on the same tags in a layout without it.
    if (evolveAutoBtn_)
        setupButtonProperty(evolveAutoBtn_, int32_t(kPropEvolveAuto), 0, QStringLiteral("Auto"), 0);
    else
        takeTag();
    getProperty(kPropEvolveAuto);
    label(evolveLbl_, QStringLiteral("Evolve"), 1);
    button(evolveXBtn_, 547, QStringLiteral("X"), 1);
    button(evolveYBtn_, 548, QStringLiteral("Y"), 1);
    button(evolveZBtn_, 549, QStringLiteral("Z"), 1);
}

void ZCMonoNoteCtlr::setupKnobsAndMenus()
{
    label(ccNum1Lbl_, QStringLiteral("CC Num 1"), 2);
    // The three CC number boxes share parameter 133 and differ only in the index, 0 to 2. The
    // limits 0 to 127 are the range of a MIDI controller number.
    numBox(ccNum1NumBox_, 133, 0, 1, 0, 127);
    label(ccCdm2Lbl_, QStringLiteral("CC Num 2"), 2);
    numBox(ccCdm2NumBox_, 133, 1, 1, 0, 127);
    label(ccNum3Lbl_, QStringLiteral("CC Num 3"), 2);
    numBox(ccNum3NumBox_, 133, 2, 1, 0, 127);
    label(midiChannelLbl_, QStringLiteral("MIDI Channel"), 2);
    menu(midiChannelMenu_, 35, QStringLiteral("1to16"));
    label(legatoModeLbl_, QStringLiteral("Legato"), 2);
    menu(legatoModeMenu_, 55, QStringLiteral("onOff"));
    label(bendRangeLbl_, QStringLiteral("Bend Range"), 2);
    numBox(bendRangeNumBox_, 73, 0, 1, 0, 60);
    label(pitchGlideModeLbl_, QStringLiteral("Glide Mode"), 2);
    menu(pitchGlideModeMenu_, 517, QStringLiteral("PGlideMode"));
    knob(gateAdjKnob_, 31, 0.0f, 2.0f);
    // This range runs to both sides of zero, unlike the gate knob's 0 to 2.
    knob(velocityAdjKnob_, 200, -1.0f, 1.0f);
    label(humanizeLbl_, QStringLiteral("Humanize"), 1);
    knob(humanizeKnob_, 567, 0.0f, 1.0f);
    setupActionMenu(skipActionMenu_, kTagSkipAction, "SkipAct", false);
    setupActionMenu(selectActionMenu_, kTagSelectAction, "SelAct", false);
    setupActionMenu(muteActionMenu_, kTagMuteAction, "MuteAct", false);
    setupRandomizeControls(424, false);
    label(inModeLbl_, QStringLiteral("Input"), 2);
    // With no menu in the layout, parameter 767 is bound to a bare menu spec, so it still exists
    // and takes its place in the order.
    if (inModeMenu_)
        setupMenu(inModeMenu_, 767, 0, midiInModeMenu());
    else
        bindParam(767, 0, ostrel_model::MenuSpec::create(mm()));
    setupPlayStop();
}

void ZCMonoNoteCtlr::setupDetailControls()
{
    label(runModeLbl_, QStringLiteral("Play Mode:"), 2);
    menu(runModeMenu_, 143, QStringLiteral("noteSeqRunMode"));
    label(recModeLbl_, QStringLiteral("Rec Mode:"), 2);
    menu(recModeMenu_, 140, QStringLiteral("RecMode"));
    button(resetBtn_, 130, QString(), 1);
    if (resetBtn_) {
        resetBtn_->setOnIconType(10);
        resetBtn_->setOffIconType(10);
    }
    label(recVelocityLbl_, QStringLiteral("Rec Velocity:"), 2);
    button(recBtn_, 141, QString(), 0);
    // Recording has a state to show, so the two icons differ; the reset button above uses one icon
    // for both.
    if (recBtn_) {
        recBtn_->setOnIconType(23);
        recBtn_->setOffIconType(9);
    }
    label(labelModeLbl_, QStringLiteral("Seq Step Labels:"), 2);
    menu(labelModeMenu_, 384, QStringLiteral("LblModeA"));
    label(stepLengthModeLbl_, QStringLiteral("Step Len Mode:"), 2);
    menu(stepLengthModeMenu_, 433, QStringLiteral("StepLenMode"));
    button(invertBtn_, 29, QString(), 1);
    if (invertBtn_) {
        invertBtn_->setViewStyle(0);
        invertBtn_->setOnImageId(103);
        invertBtn_->setOffImageId(103);
    }
    // Only the look changes here. The button was bound in setupControlsBeforeRows(), so this block
    // takes no tag.
    if (zeroAllPitchBtn_) {
        zeroAllPitchBtn_->setViewStyle(0);
        zeroAllPitchBtn_->setOnImageId(104);
        zeroAllPitchBtn_->setOffImageId(104);
    }
    label(midiTransLbl_, QStringLiteral("MIDI Transpose:"), 2);
    label(loopModeLbl_, QStringLiteral("Loop:"), 2);
    label(autoResetLbl_, QStringLiteral("Auto Reset:"), 2);
    // The order matters: item 0 is Off and item 1 is On for all four switches below.
    const QStringList offOn = {QStringLiteral("Off"), QStringLiteral("On")};
    multi(midiTransMBtn_, 410, offOn);
    multi(loopModeMBtn_, 411, offOn);
    multi(autoResetMBtn_, 412, offOn);
    multi(recVelocityMBtn_, 492, offOn);
    label(stripePatternLbl_, QStringLiteral("Bg Stripe Pattern:"), 2);
    menu(stripePatternMenu_, 515, QStringLiteral("StrPat"));
    fixedTag(midiClipWell_, kTagMidiClipWell);
    if (midiClipWell_) {
        // This is the macOS pasteboard type for a list of file names, so the well deals in paths
        // to files rather than in the MIDI data itself.
        midiClipWell_->setPasteboardDataType(QStringLiteral("NSFilenamesPboardType"));
        midiClipWell_->setAllowsDragging(true);
        midiClipWell_->setWritable(true);
    }
}

// ---- blocks, scroller, bevels ----

void ZCMonoNoteCtlr::setupBlocksAndScroller()
{
    // An empty slot in spacerBlocks_ still uses up a tag, so a layout with fewer spacers leaves
    // the numbers of the blocks below unchanged.
    for (ostrel_views::ZVBlock* block : spacerBlocks_)
        if (block) setupBlock(block);
        else takeTag();
    for (ostrel_views::ZVBlock* block :
         {lhSideSeqBlock_, rhSideSeqBlock_, bottomSeqBlock_, topSeqBlock_, sequencerBlock_}) {
        if (block)
            setupBlock(block);
        else
            takeTag();
    }
    if (horizScroller_) {
        // The scroller gets the constant tag 0 and takes nothing from the running count.
        horizScroller_->setTag(0);
        horizScroller_->setDrawBorder(false);
        horizScroller_->setOrientation(1);
        horizScroller_->setupForScrollView(seqScrollView_);
    }
    // The cast is needed because the elements of a braced list in a range-based for must all have
    // one type, and gateRow_ is a ZVGateRow2 pointer.
    for (ostrel_views::ZVSliderRow2* row : {pitchRow_, static_cast<ostrel_views::ZVSliderRow2*>(gateRow_), controlRow_})
        if (row) row->setGutterWidth(0);
    if (sequencerBlock_) sequencerBlock_->setViewStyle(2);
}

void ZCMonoNoteCtlr::setupBevels()
{
    if (!bodyView()) return;
    // The right column is measured from the edge of this block. In the layout it starts at 558 and
    // is 10 wide, so x0 is 568 and the short lines run from 570 to 638. Without the block they
    // start from 0.
    const double x0 = rhSideSeqBlock_ ? rhSideSeqBlock_->frame().right() : 0.0;
    const QRectF lines[9] = {
        QRectF(0, 373, 93, 2),      QRectF(0, 260, 93, 2),      QRectF(0, 40, 93, 2),
        QRectF(93, 0, 2, 456),      QRectF(x0 + 2, 382, 68, 2), QRectF(x0 + 2, 307, 68, 2),
        QRectF(x0 + 2, 249, 68, 2), QRectF(x0 + 2, 137, 68, 2), QRectF(x0, 0, 2, 456),
    };
    const QColor main = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr"));
    const QColor alt = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray0Clr"));
    for (int i = 0; i < 9; ++i) {
        // The body is the parent and deletes the lines; bevels_ only points at them. A second call
        // would add nine more on top of the first.
        auto* line = new ostrel_views::ZVBevel(lines[i], bodyView());
        line->setMainColor(main);
        line->setAltColor(alt);
        // A child added to a parent that is already visible stays hidden in Qt until it is shown.
        line->show();
        bevels_[i] = line;
    }
    // The lines stay where the layout puts them, around the right column's controls: a column
    // wider than the panel's layout leaves a plain strip right of the panel, as every panel does,
    // rather than empty framed boxes there.
}

// A column of tabs puts its titles a whole tab height apart from its bottom, the height rounded
// up: seven or eight timbre titles in the height of the control row run over both ends. The five
// gate tabs get five whole tab heights, still taller than wide (a wider button turns into a row),
// keeping their top; the timbre tabs take whole tab heights of the room left below them.
void ZCMonoNoteCtlr::fitTabColumns()
{
    // Both groups are needed, since the timbre tabs grow into the room the gate tabs give up. The
    // zero counts are ruled out because each count is a divisor below.
    if (!gateTabsMBtn_ || !velTabsMBtn_ || gateTabsMBtn_->count() == 0 || velTabsMBtn_->count() == 0) return;
    const double line = std::ceil(QFontMetricsF(velTabsMBtn_->fontAttrs().font).height());
    const QRectF gate = gateTabsMBtn_->frame();
    const int32_t gates = gateTabsMBtn_->count();
    // With the layout's 66 by 78 frame and a font line of 11, this is max(12, 13 + 1) = 14, so
    // five tabs take 70: more than the width of 66, which keeps them a column. The min below stops
    // the group from growing past its old height.
    const double gateEach = std::max(line + 1, std::floor(gate.width() / gates) + 1);
    const double gateHeight = std::min(gate.height(), gates * gateEach);
    // The y axis points up, so keeping the top edge means raising y by the height given up: 196 +
    // 78 - 70 = 204.
    const QRectF newGate(gate.x(), gate.y() + gate.height() - gateHeight, gate.width(), gateHeight);
    gateTabsMBtn_->setFrame(newGate);
    const QRectF vel = velTabsMBtn_->frame();
    const int32_t n = velTabsMBtn_->count();
    // Going on with those numbers, 204 - 116 leaves 88. Seven tabs get 12 each and fill 84; eight
    // get 11 each and fill 88.
    const double each = std::floor((newGate.y() - vel.y()) / n);
    // If a tab would be lower than a line of text, the timbre tabs keep the frame from the layout.
    if (each >= line) velTabsMBtn_->setFrame(QRectF(vel.x(), vel.y(), vel.width(), n * each));
}

} // namespace ostrel_oc_ctl
