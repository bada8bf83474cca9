// The drum sequencer panel: its set-up in the order that hands out the tags (style edits are
// stored by tag), the track box built in code, and its reactions at run time.
#include "oc_ctl/panel/seq/ZCDrumSeqCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ParamMeta.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCNameitController.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/seq/ZCDrumSeqLayouts.h"
#include "oc_ctl/panel/seq/ZCSeqPlayModeLabels.h"
#include "views/ZVColor.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVModuleBoxes.h"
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

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <iterator>
#include <vector>

namespace ostrel_oc_ctl {

using ostrel_model::ViewSpec;
using ostrel_views::ZVRow;

namespace {
// The signed ids are handed to binding and tag calls that take an int32_t; the unsigned ones are
// mostly compared with the uint32_t ids that updateParamId switches on.
constexpr int32_t kDrmStepValue = 21, kDrmStepSkip = 22, kDrmCursor = 489, kDrmStripe = 515;
constexpr int32_t kDrmMuteStep = 242, kDrmStepSelect = 203;
constexpr uint32_t kDrmRecMode = 140, kDrmRecOn = 141, kDrmPlayMode = 143, kDrmRateMode = 168, kDrmSeqSize = 198;
constexpr uint32_t kDrmTimingMode = 230, kDrmMidiTrans = 410, kDrmLoopMode = 411, kDrmAutoReset = 412;
constexpr uint32_t kDrmStepLenMode = 433, kDrmRecVelocity = 492, kDrmModWheelGate = 499, kDrmPitchWheel = 500;
constexpr uint32_t kDrmTriggerQuantize = 501, kDrmPropertyChanged = 3001;

// The gate row's bindings in set-up order and, per timing mode, the row's range mode.
constexpr uint32_t kDrmTimingParams[7] = {238, 493, 239, 241, 712, 233, 240};
// Mode to binding slot: gate, groove, step length, repeat, divide, probability, random jump.
constexpr int32_t kDrmModeSlot[7] = {0, 1, 2, 3, 6, 4, 5};
// Indexed by mode, not by binding slot. Mode 4 (divide) takes range mode 3 from here, while
// kDrmModeSlot sends it to slot 6, which is parameter 240. A change to the tab order has to be
// made in both tables.
constexpr int32_t kDrmModeRange[7] = {5, 4, 3, 7, 3, 5, 5};
// The first is a timing mode, the second a label mode of the gate row; setTimingEditMode and
// updateParamId combine them to show the step length tab.
constexpr int32_t kDrmStepLenTab = 2, kDrmMusicDivLabels = 4;
// Per-step parameters whose mapping rows follow the step count (with the sixteen velocity rows).
constexpr uint32_t kDrmPerStepParams[] = {21, 22, 203, 233, 237, 239, 240, 241, 242, 493, 712};

// Hue, saturation and brightness are fractions from 0 to 1, as in the calls in setupColours.
QColor drmHsb(double h, double s, double b) { return ostrel_views::zvColorHsb(h, s, b); }
// Only the brightness is multiplied: the base brightness 0.26 at 0.7 gives 0.182 with hue and
// saturation kept. Alpha is not carried over, so the result is opaque. A factor that lifts the
// brightness above 1 would leave the range Qt accepts.
QColor drmScaled(const QColor& c, double f) { return QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), c.valueF() * f); }
QColor drmKey(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }
} // namespace

// The body layout is the caller's choice, the detail layout is fixed. The outlets are looked up
// here so that createBindings finds them already in place.
ZCDrumSeqCtlr::ZCDrumSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCSeqPanelBase(name, title, refStr, eid, parent, bodyNib, QStringLiteral("DrumSeqDetail"))
{
    findDrumOutlets();
}

ZCDrumSeqCtlr::~ZCDrumSeqCtlr()
{
    // Balances the retain that setupRows takes on each timing binding. A binding may be null, and
    // then nothing was retained.
    for (ModeBinding& m : timing_)
        if (m.binding) m.binding->release();
    // Balances the retain in setupRows; the controller holds this spec itself because
    // setTimingEditMode takes it off every timing binding.
    if (gateRowViewSpec_) gateRowViewSpec_->release();
}

// The sixteen ids lie in two blocks: tracks 0 to 7 give 359 to 366, and tracks 8 to 15 give 726 to
// 733, since 718 + 8 = 726. A track outside the range gives 0.
// numIndexedItemsToDisplayForParamMeta repeats both blocks as literals and must change along with
// this.
uint32_t ZCDrumSeqCtlr::velocityParamIdForTrack(int32_t track)
{
    if (track < 0 || track >= kMaxTracks) return 0;
    return track < 8 ? uint32_t(359 + track) : uint32_t(718 + track);
}

// Fills only the outlets declared for this panel; others used below, such as skipRow_ and
// stepLabelRow_, are not set here. The code below tests most of these pointers before using them,
// because a layout need not name every role.
void ZCDrumSeqCtlr::findDrumOutlets()
{
    using namespace ostrel_views;
    recBtn_ = outlet<ZVButton>("recBtn");
    muteBtn_ = outlet<ZVButton>("muteBtn");
    zeroAllGateBtn_ = outlet<ZVButton>("zeroAllGateBtn");
    normAllGateBtn_ = outlet<ZVButton>("normAllGateBtn");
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
    keyOctLbl_ = outlet<ZVLabel>("keyOctLbl");
    defaultVelocityLbl_ = outlet<ZVLabel>("defaultVelocityLbl");
    midiChannelLbl_ = outlet<ZVLabel>("midiChannelLbl");
    humanizeLbl_ = outlet<ZVLabel>("humanizeLbl");
    generateLbl_ = outlet<ZVLabel>("generateLbl");
    evolveLbl_ = outlet<ZVLabel>("evolveLbl");
    modSizeLbl_ = outlet<ZVLabel>("modSizeLbl");
    stepLengthModeLbl_ = outlet<ZVLabel>("stepLengthModeLbl");
    muteActionMenu_ = outlet<ZVMenuButton>("muteActionMenu");
    genAlgMenuBtn_ = outlet<ZVMenuButton>("genAlgMenuBtn");
    modSizeMenu_ = outlet<ZVMenuButton>("modSizeMenu");
    stepLengthModeMenu_ = outlet<ZVMenuButton>("stepLengthModeMenu");
    gateTabsMBtn_ = outlet<ZVMultiButton>("gateTabsMBtn");
    defaultVelocityNumBox_ = outlet<ZVNumberBox>("defaultVelocityNumBox");
    gateAdjKnob_ = outlet<ZVKnob>("gateAdjKnob");
    humanizeKnob_ = outlet<ZVKnob>("humanizeKnob");
    gateRow_ = outlet<ZVGateRow2>("gateRow");
    muteRow_ = outlet<ZVMatrixRow>("muteRow");
    drumTracksScrollView_ = outlet<QScrollArea>("drumTracksScrollView");
    drumLeftHeader_ = outlet<ZVBox>("drumLeftHeader");
    rhSideSeqBlock_ = outlet<ZVBlock>("rhSideSeqBlock");
    for (int t = 0; t < kMaxTracks; ++t) {
        // Outlet names count from 1 and the arrays from 0: index 0 is midiCh1Lbl. The temporary
        // byte array lives until the call ends, so its pointer is valid for the lookup.
        midiChLbls_[t] = outlet<ZVLabel>(QStringLiteral("midiCh%1Lbl").arg(t + 1).toLatin1().constData());
        midiChMenus_[t] = outlet<ZVMenuButton>(QStringLiteral("midiCh%1Menu").arg(t + 1).toLatin1().constData());
    }
}

// ---- set-up ----

void ZCDrumSeqCtlr::createBindings()
{
    // The order is fixed twice over. Tags are handed out as the calls run, so moving one renumbers
    // what follows. The steps also feed each other: the track box supplies the rows for setupRows,
    // the left header supplies the labels for setupTrackHeader, and the bevels must exist before
    // setModuleSize stretches two of them.
    buildTrackBox();
    // Called with the full count so that all sixteen buttons are made and bound now;
    // setModuleSize(4) below then leaves only four showing.
    layoutClearButtons(kMaxTracks);
    loadLeftHeader();
    setupControlsBeforeRows();
    setupRows();
    setupControlsAfterRows();
    setupTrackHeader();
    setupColours();
    setupBevels();
    setModuleSize(4);
    // Subscribed last, so that a track count or name that arrives finds its widgets built and
    // tagged.
    subscribeToPropertyChange(kPropTrackCount);
    subscribeToPropertyChange(kPropTrackName);
}

void ZCDrumSeqCtlr::buildTrackBox()
{
    using namespace ostrel_views;
    // Tall enough for all sixteen tracks whatever the module shows. Changing the track count only
    // changes which part of the box is visible, so rows and bindings are never rebuilt.
    drumTrackBox_ = new ZVModuleBgBox(QRectF(0, 0, 512, kMaxTracks * kTrackHeight), nullptr);
    drumTrackBox_->setObjectName(QStringLiteral("drumTrackBox"));
    // From track 16 at the foot upwards; the box's coordinates grow upwards.
    for (int t = kMaxTracks - 1; t >= 0; --t) {
        // Track index 15 gets y = 0 at the foot and index 0 gets fifteen track heights, which puts
        // the first track at the top.
        const double y = double(15 - t) * kTrackHeight;
        // Within a track's slot the spacer takes the lowest 6 points and the velocity row the 56
        // above them. Both start 512 wide and are widened by resizeSeqScrollViewNumCols.
        drumSpacers_[t] = new ZVBlock(QRectF(0, y, 512, 6), drumTrackBox_);
        drumRows_[t] = new ZVSliderRow2(QRectF(0, y + 6, 512, 56), drumTrackBox_);
        drumRows_[t]->setObjectName(QStringLiteral("drumRow%1").arg(t + 1));
    }
    if (drumTracksScrollView_) {
        // The bars are hidden but still hold the scroll positions: scrollDrumTracks, trackScrollY
        // and the links below work through their values.
        drumTracksScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        drumTracksScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The box was made without a parent; setWidget makes the scroll area its owner, which
        // deletes it along with itself.
        drumTracksScrollView_->setWidget(drumTrackBox_);
        // The tracks and the step strip scroll sideways as one, whichever of them the wheel or
        // the scroller moved (an equal value stops the echo).
        if (seqScrollView_) {
            QScrollBar* steps = seqScrollView_->horizontalScrollBar();
            QScrollBar* tracks = drumTracksScrollView_->horizontalScrollBar();
            // Each bar clamps a value to its own range, so the two stay level only while both
            // documents are equally wide. resizeSeqScrollViewNumCols keeps them so.
            QObject::connect(steps, &QScrollBar::valueChanged, tracks, &QScrollBar::setValue);
            QObject::connect(tracks, &QScrollBar::valueChanged, steps, &QScrollBar::setValue);
        }
    }
}

void ZCDrumSeqCtlr::loadLeftHeader()
{
    // The layout object is local and goes away at the end of this method, so the box has to be
    // moved to its new parent before then.
    std::unique_ptr<ZCLayout> layout = ZCLayouts::load(QStringLiteral("DrumLeftHeaderProto"));
    drumLeftHeaderBox_ = layout->outletAs<ostrel_views::ZVBox>(QStringLiteral("drumLeftHeaderBox"));
    for (int t = 0; t < kMaxTracks; ++t) {
        trackLabels_[t] = layout->outletAs<ostrel_views::ZVLabel>(QStringLiteral("track%1Label").arg(t + 1));
        trackMuteBtns_[t] = layout->outletAs<ostrel_views::ZVButton>(QStringLiteral("track%1MuteBtn").arg(t + 1));
        baseNoteMenus_[t] = layout->outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("baseNote%1Menu").arg(t + 1));
        baseOctaveMenus_[t] =
            layout->outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("baseOctave%1Menu").arg(t + 1));
    }
    // The box outlives the layout's window: the header takes it, at its origin.
    if (drumLeftHeaderBox_) {
        drumLeftHeaderBox_->setParent(drumLeftHeader_);
        const QRectF frame = drumLeftHeaderBox_->frame();
        drumLeftHeaderBox_->setFrame(QRectF(0, 0, frame.width(), frame.height()));
        // Qt hides a widget when its parent changes, so it has to be shown again.
        drumLeftHeaderBox_->show();
    }
    if (drumLeftHeader_) drumLeftHeader_->setDrawBorder(false);
}

// Gives one track its row. The spec made here is shared by the velocity values, the step tags and
// the stripe pattern. The calls that take tags must keep their order: the velocity binding, the
// step tags, the range-mode tag, then the stripe tag.
void ZCDrumSeqCtlr::setupDrumRow(ostrel_views::ZVSliderRow2* row, int32_t track)
{
    if (!row) return;
    // Sixteen columns and steps 0 to 15 are only a starting state; setSeqSize changes the column
    // count when the sequence size arrives.
    row->setNumColsNumRows(16, 1);
    row->setStartStep(0);
    row->setEndStep(15);
    row->setRangeMode(5);
    row->setDrawStripes(1);
    // A velocity reads from its bar's height: sixteen rows of numbers would only crowd them.
    row->showValueLabels(0);
    row->setGutterWidth(0.0f);
    row->setDelegate(this);
    ViewSpec* spec = ostrel_model::SliderRowSpec::create(mm());
    bindDirect(row, int32_t(velocityParamIdForTrack(track)), -1, spec);
    bindStepTags(row, spec);
    // The range-mode tag has no parameter behind it in this module: the row keeps range mode 5.
    row->setRangeModeTag(takeTag());
    extraTag(&ZVRow::setStripePatternTag, row, kDrmStripe, 0, spec);
}

void ZCDrumSeqCtlr::setupControlsBeforeRows()
{
    using ostrel_model::NumberBoxSpec;
    button(recBtn_, 141, QString(), 0);
    if (recBtn_) {
        // Both states start with the same icon; animate later swaps the on icon between 9 and 23.
        recBtn_->setOnIconType(9);
        recBtn_->setOffIconType(9);
    }
    bindDirect(shiftLeftBtn_, 5002, 0, buttonSpec("<<", 1));
    bindDirect(shiftRightBtn_, 5003, 0, buttonSpec(">>", 1));
    bindEventDirect(zeroAllGateBtn_, 5012, buttonSpec("Zero All", 1));
    bindEventDirect(normAllGateBtn_, 5017, buttonSpec("Norm All", 1));
    bindDirect(clockDivMenu_, 19, 0, menuSpec("ClockDiv"));
    bindDirect(hardSyncMenu_, 17, 0, menuSpec("HardSync"));
    bindDirect(seqDirMenu_, 20, 0, menuSpec("SeqDir"));
    labelDirect(clockDivLbl_, QStringLiteral("Rate"));
    labelDirect(hardSyncLbl_, QStringLiteral("H.Sync"));
    labelDirect(seqDirLbl_, QStringLiteral("Dir"));
    bindDirect(divNmrMenu_, 166, 0, menuSpec("1to16"));
    bindDirect(divDnrMenu_, 167, 0, menuSpec("1to16"));
    // The range 0.1 to 9999 keeps zero and negative rates out of the box.
    bindDirect(percentNumBox_, 217, 0, NumberBoxSpec::createWithRange(mm(), 2, 0.1f, 9999.0f));
    if (percentNumBox_) percentNumBox_->setPrecision(2);
    bindDirect(speedNumBox_, 550, 0, NumberBoxSpec::createWithRange(mm(), 2, 1.0f, 400.0f));
    if (speedNumBox_) speedNumBox_->setPrecision(2);
    labelDirect(gateAdjLbl_, QStringLiteral("Gate Adj"), 1);
}

void ZCDrumSeqCtlr::setupRows()
{
    // The list is typed as ZVRow* because the rows are of different classes and the loop needs
    // only what they share. Velocity rows are absent: setupDrumRow gives them the same start.
    for (ZVRow* row : std::initializer_list<ZVRow*>{stepLabelRow_, gateRow_, skipRow_, muteRow_, selRow_}) {
        if (!row) continue;
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
        row->setDelegate(this);
    }
    // One spec serves the step values, the step tags and the cursor of the label row, so they all
    // act on the same row.
    ViewSpec* labelSpec = ostrel_model::SliderRowSpec::create(mm());
    bindDirect(stepLabelRow_, kDrmStepValue, -1, labelSpec);
    bindStepTags(stepLabelRow_, labelSpec);
    extraTag(&ZVRow::setCursorTag, stepLabelRow_, kDrmCursor, 0, labelSpec);
    // Ascending track order makes the tags ascend with the track, the first track's row taking the
    // lowest.
    for (int32_t t = 0; t < kMaxTracks; ++t) {
        if (drumRows_[t])
            setupDrumRow(drumRows_[t], t);
    }
    // The gate row: seven timing bindings; only the first carries the row's spec until a mode
    // moves it.
    if (gateRow_) {
        // Range mode 5 matches kDrmModeRange[0], the gate tab, which is the mode the panel starts
        // in.
        gateRow_->setRangeMode(5);
        gateRow_->drawGateLabels(true);
    }
    gateRowViewSpec_ = ostrel_model::SliderRowSpec::create(mm());
    // Held for the controller's lifetime: between clearing the old binding and setting the new one
    // in setTimingEditMode, no timing binding refers to the spec.
    gateRowViewSpec_->retain();
    for (int32_t i = 0; i < kTimingModes; ++i) {
        // Read before bindParam takes the tag, so that the number kept is the one this binding
        // gets. setTimingEditMode later puts it on the row.
        timing_[i].tag = nextTagNum_;
        if (i == 0 && gateRow_) {
            gateRow_->setTag(timing_[i].tag);
            gateRow_->setTagIndex(-1);
        }
        // All seven parameters are bound from the start, but only slot 0 has the spec. The others
        // take their tags now and wait with a null spec until their tab is chosen.
        timing_[i].binding = bindParam(int32_t(kDrmTimingParams[i]), -1, i == 0 ? gateRowViewSpec_ : nullptr);
        // Kept past this method because setTimingEditMode moves the spec between these bindings;
        // the destructor releases them.
        if (timing_[i].binding) timing_[i].binding->retain();
    }
    // The step tags belong to the row in every timing mode, so they are bound once, after the
    // seven timing tags, and do not move with the tab.
    bindStepTags(gateRow_, gateRowViewSpec_);
    extraTag(&ZVRow::setStripePatternTag, gateRow_, kDrmStripe, 0, gateRowViewSpec_);
    label(muteLbl_, QStringLiteral("Mute"), 0);
    label(skipLbl_, QStringLiteral("Skip"), 0);
    label(selLbl_, QStringLiteral("Sel."), 0);
    // Skip, mute, select is the order in which the flag rows take their tags, the same as their
    // labels above.
    bindFlagRow(skipRow_, kDrmStepSkip);
    bindFlagRow(muteRow_, kDrmMuteStep);
    bindFlagRow(selRow_, kDrmStepSelect);
}

void ZCDrumSeqCtlr::setupControlsAfterRows()
{
    bindDirect(muteBtn_, 33, -1, buttonSpec("mute", 0));
    labelDirect(keyOctLbl_, QStringLiteral("Key      Oct"));
    labelDirect(divModeLbl_, QStringLiteral("Mode"));
    bindDirect(divModeMenu_, 168, 0, menuSpec("DivMode"));
    eventButton(skipClearBtn_, 5004, QString(), 1);
    bindEventDirect(selectClearBtn_, 5007, buttonSpec("", 1));
    bindEventDirect(muteClearBtn_, 5014, buttonSpec("", 1));
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_, muteClearBtn_})
        if (b) {
            // These buttons carry no text, so the same icon is set for both states to keep their
            // look constant when pressed.
            b->setOnIconType(16);
            b->setOffIconType(16);
        }
    labelDirect(seqLenLbl_, QStringLiteral("Auto-Reset (Steps)"));
    bindDirect(seqLenMenu_, 16, -1, menuSpec("SeqLen"));
    labelDirect(seqSizeLbl_, QStringLiteral("SeqSize"));
    bindDirect(seqSizeMenu_, 198, 0, menuSpec("SeqSize"));
    button(doubleSeqBtn_, 702, QStringLiteral("Len X2"), 1);
    if (horizScroller_) {
        // Tag 0 keeps the scroller out of the tag sequence. It drives the step strip's scroll view
        // directly, and the bar links made in buildTrackBox carry the tracks along.
        horizScroller_->setTag(0);
        horizScroller_->setDrawBorder(false);
        horizScroller_->setOrientation(1);
        horizScroller_->setupForScrollView(seqScrollView_);
        horizScroller_->setMainColor(drmKey("CadmoLightBlueClr"));
    }
    label(recModeValueLbl_, QStringLiteral("STEP"), 1);
    label(playModeValueLbl_, QStringLiteral("NORM"), 1);
    // Both read-outs start hidden; updateParamId shows the record-mode one while recording is on.
    hideIfVisible(recModeValueLbl_);
    hideIfVisible(playModeValueLbl_);
    setupEditButtons(false);
    // Agrees with setupRows, where slot 0 holds the gate row's spec. A different start value would
    // need the spec on another slot.
    timingEditMode_ = 0;
    // The order of the titles is the order of the modes: the chosen tab's number indexes
    // kDrmModeSlot and kDrmModeRange.
    multi(gateTabsMBtn_, int32_t(kDrmTimingMode),
          {QStringLiteral("Gate"), QStringLiteral("Groove"), QStringLiteral("StepLen"), QStringLiteral("Repeat"),
           QStringLiteral("Divide"), QStringLiteral("Probability"), QStringLiteral("Rnd Jump")});
    if (gateTabsMBtn_) {
        gateTabsMBtn_->setOrientation(1);
        gateTabsMBtn_->setFontAttrs(ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("SuperGray8")));
    }
    label(defaultVelocityLbl_, QStringLiteral("Default Velocity"), 2);
    numBox(defaultVelocityNumBox_, 680, 0, 2, 0.0f, 1.0f);
    label(midiChannelLbl_, QStringLiteral("MIDI Ch"), 2);
    for (int t = 0; t < kMaxTracks; ++t)
        label(midiChLbls_[t], QStringLiteral("Track %1").arg(t + 1), 2);
    for (int t = 0; t < kMaxTracks; ++t) {
        // A track without a menu still has its channel parameter bound, with the same index, so
        // the tags after it stay the same whichever layout is loaded.
        if (midiChMenus_[t])
            setupMenu(midiChMenus_[t], 369, t, QStringLiteral("1to16"));
        else
            bindParam(369, t, menuSpec("1to16"));
    }
    knob(gateAdjKnob_, 31, 0.0f, 2.0f);
    label(humanizeLbl_, QStringLiteral("Humanize"), 1);
    knob(humanizeKnob_, 567, 0.0f, 1.0f);
    // The three action menus have constant tags, not ones from the running count.
    // viewChangedIndexIntValue can therefore compare kTagMuteAction directly.
    setupActionMenu(skipActionMenu_, kTagSkipAction, "SkipAct", false);
    setupActionMenu(selectActionMenu_, kTagSelectAction, "SelAct", false);
    setupActionMenu(muteActionMenu_, kTagMuteAction, "MuteAct", false);
    setupRandomizeControls(2012, true);
    label(generateLbl_, QStringLiteral("Generate"), 1);
    button(generateBtn_, 566, QStringLiteral("Now"), 1);
    // The algorithm menu gets no items here. The reply reaches handleEvent, which builds the menu
    // from the names and then asks for the current choice.
    getProperty(kPropGeneratorNames);
    // A constant tag again: a press comes back through viewChangedIndexIntValue, which opens the
    // evolve settings. No parameter is bound here.
    fixedTag(evolveEditBtn_, kTagEvolveEdit);
    if (evolveEditBtn_) {
        evolveEditBtn_->setMode(1);
        evolveEditBtn_->setLabel(QString());
        evolveEditBtn_->setOnIconType(24);
        evolveEditBtn_->setOffIconType(24);
    }
    // This switch follows a module property, not a parameter, so with no button there is nothing
    // to bind. takeTag still uses up its number and keeps later tags in place.
    if (evolveAutoBtn_)
        setupButtonProperty(evolveAutoBtn_, int32_t(kPropEvolveAuto), 0, QStringLiteral("Auto"), 0);
    else
        takeTag();
    // Asks for the current state, since setting up the button does not tell it whether evolving is
    // on.
    getProperty(kPropEvolveAuto);
    label(evolveLbl_, QStringLiteral("Evolve"), 1);
    button(evolveXBtn_, 547, QStringLiteral("X"), 1);
    button(evolveYBtn_, 548, QStringLiteral("Y"), 1);
    button(evolveZBtn_, 549, QStringLiteral("Z"), 1);
    setupPlayStop();
    label(runModeLbl_, QStringLiteral("Run Mode:"), 2);
    menu(runModeMenu_, 143, QStringLiteral("noteSeqRunMode"));
    label(loopModeLbl_, QStringLiteral("Loop:"), 2);
    multi(loopModeMBtn_, 411, {QStringLiteral("Off"), QStringLiteral("On")});
    label(autoResetLbl_, QStringLiteral("Auto Reset:"), 2);
    multi(autoResetMBtn_, 412, {QStringLiteral("Off"), QStringLiteral("On")});
    eventButton(resetBtn_, 5001, QString(), 1);
    if (resetBtn_) {
        resetBtn_->setOnIconType(10);
        resetBtn_->setOffIconType(10);
    }
}

void ZCDrumSeqCtlr::setupTrackHeader()
{
    // Consecutive tags: a label's tag less the first names its track.
    firstTrackLabelTag_ = nextTagNum_;
    // Nothing else may take a tag inside this loop, or trackOfLabelTag would name the wrong track.
    // If the first label has tag 200, tag 203 is index 3, shown as "Track 4". The default text
    // stands until a name arrives through handleEvent.
    for (int t = 0; t < kMaxTracks; ++t) {
        label(trackLabels_[t], QStringLiteral("Track %1").arg(t + 1), 0);
        if (trackLabels_[t]) {
            // Editable with this controller as delegate: editViewItem opens the naming dialog for
            // the label, and labelHasNewName passes the result to renameTrack.
            trackLabels_[t]->setEditable(true);
            trackLabels_[t]->setDelegate(this);
        }
    }
    // All sixteen mute buttons take their tags first; the loop after this one alternates note and
    // octave for each track. Merging the two loops would renumber the tags.
    for (int t = 0; t < kMaxTracks; ++t) {
        if (trackMuteBtns_[t])
            setupButton(trackMuteBtns_[t], 41, t, QStringLiteral("Mute"), 0);
        else
            bindParam(41, t, buttonSpec("Mute", 0));
    }
    for (int t = 0; t < kMaxTracks; ++t) {
        if (baseNoteMenus_[t])
            setupMenu(baseNoteMenus_[t], 36, t, QStringLiteral("pitchBase"));
        else
            bindParam(36, t, menuSpec("pitchBase"));
        if (baseOctaveMenus_[t])
            setupMenu(baseOctaveMenus_[t], 37, t, QStringLiteral("pitchOct"));
        else
            bindParam(37, t, menuSpec("pitchOct"));
    }
    label(modSizeLbl_, QStringLiteral("# Trcks"), 2);
    // The track count is a module property, and its menu's tag comes from the running count.
    // viewChangedIndexIntValue therefore compares with the menu's own tag, not with a constant.
    if (modSizeMenu_)
        setupMenuProperty(modSizeMenu_, int32_t(kPropTrackCount), 0, QStringLiteral("1to16"));
    else
        takeTag();
    label(stepLengthModeLbl_, QStringLiteral("Step Len Mode:"), 2);
    menu(stepLengthModeMenu_, int32_t(kDrmStepLenMode), QStringLiteral("StepLenMode"));
    label(stripePatternLbl_, QStringLiteral("Bg Stripe Pattern:"), 2);
    menu(stripePatternMenu_, kDrmStripe, QStringLiteral("StrPat"));
}

// Makes the buttons on the first call that has a body view, then only places and shows them.
// createBindings makes that first call, so the buttons' tags precede those of the later set-up
// steps. A count of 0 hides them all.
void ZCDrumSeqCtlr::layoutClearButtons(int32_t n)
{
    n = std::clamp(n, 0, kMaxTracks);
    if (!clearButtonsMade_ && bodyView()) {
        clearButtonsMade_ = true;
        for (int t = 0; t < kMaxTracks; ++t) {
            auto* b = new ostrel_views::ZVButton(QRectF(0, 0, 15, 15), bodyView());
            b->setObjectName(QStringLiteral("trackClear%1Btn").arg(t + 1));
            clearButtons_[t] = b;
            // Each button is bound to parameter 491 with its track as the index, whether or not
            // that track is currently shown.
            setupButton(b, 491, t, QString(), 1);
            b->setOnIconType(16);
            b->setOffIconType(16);
            b->setDetail1Color(drmKey("Gray8Clr"));
            b->setDetail2Color(drmKey("Gray4Clr"));
            b->setDrawBorder(false);
            b->setDrawBackground(false);
        }
    }
    // Everything is hidden first so that shrinking, say from 8 tracks to 4, leaves no buttons
    // behind for tracks 5 to 8.
    for (ostrel_views::ZVButton* b : clearButtons_)
        if (b) b->hide();
    // From the skip row's clear button down, one track's height apart.
    const QRectF skip = skipClearBtn_ ? skipClearBtn_->frame() : QRectF();
    // The first button sits 20 points below the skip row's clear button, and each further track is
    // one track height lower: the third is at y0 less two heights. The position is read on every
    // call because the skip button moves when the body is resized.
    const float x0 = float(skip.x()), y0 = float(skip.y()) - 20.0f;
    for (int t = 0; t < n; ++t) {
        if (!clearButtons_[t]) continue;
        clearButtons_[t]->setFrame(QRectF(x0, y0 - float(t) * kTrackHeight, 15, 15));
        clearButtons_[t]->show();
    }
}

// Draws the divider lines in the body's upward coordinates, for the height it has now. The array
// positions matter later: setModuleSize stretches entries 2 and 6.
void ZCDrumSeqCtlr::setupBevels()
{
    if (!bodyView()) return;
    const double h = bodyView()->height();
    // The right edge of the side block is the left edge of the right column; without the block the
    // column is taken to start at 0.
    const double x = rhSideSeqBlock_ ? rhSideSeqBlock_->frame().right() : 0.0;
    // The right column's dividers go in the gaps between its sections, taken from the widgets
    // themselves: under the gate knob, under the norm button, and between the flag rows' clear
    // buttons and the first track's (which layoutClearButtons puts 20 points under the skip
    // row's). Distances from the top crossed the skip row's clear button and split the humanize
    // knob from its label.
    const auto gap = [](const QWidget* upper, double lowerTop, double fallback) {
        // In upward coordinates y is the upper widget's lower edge. The line is 2 points thick, so
        // 1 is taken off to centre it: edges at 300 and 290 give 294, and the line covers 294 to
        // 296 around 295. Without the upper widget the fallback is used as it is.
        if (!upper) return fallback;
        return (ZCSeqPanelBase::upFrame(upper).y() + lowerTop) / 2.0 - 1.0;
    };
    const auto topOf = [](const QWidget* w, double fallback) {
        // QRectF::bottom() is y plus height, which is the top edge here because y grows upwards.
        return w ? ZCSeqPanelBase::upFrame(w).bottom() : fallback;
    };
    const double underGate = gap(gateAdjKnob_, topOf(humanizeLbl_, h - 74), h - 75);
    const double underNorm = gap(normAllGateBtn_, topOf(selectClearBtn_, h - 149), h - 150);
    // The first track's button starts 20 points below the skip row's and is 15 high, so its top is
    // at y - 20 + 15. With the skip button at 100 that is 95, and the line goes to (100 + 95) / 2
    // - 1 = 96.5. These numbers must follow layoutClearButtons.
    const double overTracks =
        skipClearBtn_ ? gap(skipClearBtn_, ZCSeqPanelBase::upFrame(skipClearBtn_).y() - 20.0 + 15.0, h - 210) : h - 210;
    // Entries 0 and 1 lie across the left column and 3 to 5 across the right one. Entry 2 at x =
    // 93 and entry 6 at the side block's edge run the full height.
    const QRectF frames[7] = {QRectF(0, h - 92, 93, 2),         QRectF(0, h - 320, 93, 2),
                              QRectF(93, 0, 2, h),              QRectF(x + 2, underGate, 68, 2),
                              QRectF(x + 2, underNorm, 68, 2),  QRectF(x + 2, overTracks, 68, 2),
                              QRectF(x, 0, 2, h)};
    for (int i = 0; i < 7; ++i) {
        auto* line = new ostrel_views::ZVBevel(frames[i], bodyView());
        line->setMainColor(drmKey("Gray3Clr"));
        line->setAltColor(drmKey("Gray0Clr"));
        line->show();
        bevels_[i] = line;
    }
}

void ZCDrumSeqCtlr::setupColours()
{
    // The darker shades are derived from the base colour, so changing the base carries them along.
    const QColor base = drmHsb(0.6167, 0.31, 0.26), base90 = drmScaled(base, 0.9), base70 = drmScaled(base, 0.7);
    const QColor accent = drmHsb(1.0, 0.56, 0.73), greyBlue = drmHsb(0.65, 0.2, 0.32);
    // dim and light take the base's hue with little saturation, which tints the greys of the text
    // to match the strip.
    const QColor greyBlue70 = drmScaled(greyBlue, 0.7), dim = drmHsb(base.hsvHueF(), 0.1, 0.45);
    const QColor light = drmHsb(base.hsvHueF(), 0.1, 0.75);
    // Null rows are skipped here, so callers can pass outlets as they are. The stripe and detail
    // colours are set only for rows that ask for stripes.
    auto styleRow = [&](ZVRow* row, bool stripes) {
        if (!row) return;
        row->setBackgroundColor(base);
        row->setMainColor(accent);
        row->setBorderColor(base70);
        if (stripes) {
            row->setStripeColor(base90);
            row->setDetail1Color(greyBlue);
            row->setDetail2Color(greyBlue70);
        }
    };
    for (ostrel_views::ZVSliderRow2* row : drumRows_)
        styleRow(row, true);
    styleRow(gateRow_, true);
    styleRow(stepLabelRow_, false);
    for (ostrel_views::ZVMatrixRow* row : {skipRow_, muteRow_, selRow_}) {
        styleRow(row, false);
        if (row) {
            // styleRow was told there are no stripes and so left the detail colours alone; the
            // flag rows get theirs here.
            row->setDetail1Color(base70);
            row->setDetail2Color(base70);
        }
    }
    for (ostrel_views::ZVBlock* spacer : drumSpacers_)
        if (spacer) spacer->setBackgroundColor(base70);
    if (drumTrackBox_) drumTrackBox_->setBackgroundColor(base);
    for (QScrollArea* view : {seqScrollView_, drumTracksScrollView_})
        if (view) {
            // The viewport needs both its palette colour and automatic filling; with these, any
            // part not covered by the strip or the track box shows the base colour.
            QPalette palette = view->viewport()->palette();
            palette.setColor(QPalette::Window, base);
            view->viewport()->setPalette(palette);
            view->viewport()->setAutoFillBackground(true);
        }
    if (drumLeftHeaderBox_) drumLeftHeaderBox_->setBackgroundColor(base);
    if (drumLeftHeader_) drumLeftHeader_->setBackgroundColor(base);
    for (int t = 0; t < kMaxTracks; ++t) {
        if (trackLabels_[t]) trackLabels_[t]->setTextColor(light);
        // The casts give the three widget classes one common pointer type for the list. A null
        // pointer stays null through the cast and is skipped below.
        for (ostrel_views::ZVView* v : {static_cast<ostrel_views::ZVView*>(trackMuteBtns_[t]),
                                        static_cast<ostrel_views::ZVView*>(baseNoteMenus_[t]),
                                        static_cast<ostrel_views::ZVView*>(baseOctaveMenus_[t])})
            if (v) {
                v->setBackgroundColor(base);
                v->setBorderColor(base70);
                v->setTextColor(light);
            }
        if (trackMuteBtns_[t]) trackMuteBtns_[t]->setMainColor(drmKey("CadmoLightBlueClr"));
        if (clearButtons_[t]) clearButtons_[t]->setMainColor(greyBlue);
    }
    for (ostrel_views::ZVLabel* lbl : {muteLbl_, skipLbl_, selLbl_})
        if (lbl) lbl->setTextColor(dim);
    for (ostrel_views::ZVMenuButton* m : {skipActionMenu_, selectActionMenu_, muteActionMenu_})
        if (m) {
            m->setBackgroundColor(base);
            m->setTextColor(dim);
        }
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_, muteClearBtn_})
        if (b) b->setBackgroundColor(base);
    for (ostrel_views::ZVButton* b : clearButtons_)
        if (b) b->setTextColor(light);
    for (ostrel_views::ZVLabel* lbl : trackLabels_)
        if (lbl) lbl->setBorderColor(base70);
    // The heading of the tracks' key and octave menus reads like the menus it names.
    if (keyOctLbl_) keyOctLbl_->setTextColor(light);
    // These four blocks need only a colour, so they are looked up by role and not kept. The right
    // side block has a field because setupBevels and setModuleSize use its frame.
    for (const char* role : {"lhSideSeqBlock", "sequencerBlock", "topSeqBlock", "bottomSeqBlock"})
        if (auto* block = outlet<ostrel_views::ZVBlock>(role)) block->setBackgroundColor(base);
    if (rhSideSeqBlock_) rhSideSeqBlock_->setBackgroundColor(base);
    const QColor sidebar = drmKey("z3MnSidebar");
    if (bodyView()) bodyView()->setBackgroundColor(sidebar);
    if (detailView()) detailView()->setBackgroundColor(sidebar);
    // May contain null entries for widgets the layout lacks, and the channel menus added below may
    // be null too; the loop tests each before colouring it.
    std::vector<ostrel_views::ZVView*> onSidebar = {
        playStopMBtn_, resetBtn_,      recBtn_,         clockDivMenu_,         hardSyncMenu_,       seqDirMenu_,
        divNmrMenu_,   divDnrMenu_,    divModeMenu_,    percentNumBox_,        speedNumBox_,        modSizeMenu_,
        seqSizeMenu_,  muteBtn_,       shiftLeftBtn_,   shiftRightBtn_,        rndMenu_,            rndBtn_,
        defaultVelocityNumBox_, stepLengthModeMenu_, stripePatternMenu_, runModeMenu_};
    for (ostrel_views::ZVMenuButton* m : midiChMenus_) onSidebar.push_back(m);
    for (ostrel_views::ZVView* v : onSidebar)
        if (v) v->setBackgroundColor(sidebar);
    if (gateTabsMBtn_) {
        gateTabsMBtn_->setBackgroundColor(base);
        gateTabsMBtn_->setMainColor(accent);
    }
}

// ---- modes and sizes ----

void ZCDrumSeqCtlr::setTimingEditMode(int32_t mode)
{
    // The spec is taken off every binding first, so that two timing parameters never drive the one
    // row at the same time.
    for (ModeBinding& m : timing_)
        if (m.binding) m.binding->setViewSpec(nullptr);
    if (gateRow_) gateRow_->drawGateLabels(false);
    // A negative mode turns into a very large unsigned number, which cannot equal the step length
    // tab in updateParamId.
    timingEditMode_ = uint32_t(mode);
    // A mode past the seven tabs leaves the row without a binding until a tab is chosen.
    if (mode < 0 || mode >= kTimingModes) return;
    // Mode 4 (divide) maps to slot 6, whose parameter is 240; mode 5 (probability) maps to slot 4,
    // parameter 712. The slots follow the tag order and the modes follow the tabs, hence the
    // table.
    const ModeBinding& target = timing_[kDrmModeSlot[mode]];
    if (gateRow_) {
        gateRow_->setTag(target.tag);
        gateRow_->setRangeMode(kDrmModeRange[mode]);
        if (mode == 0) gateRow_->drawGateLabels(true);
        // Tabs other than step length always use label mode 0. The step length tab gets musical
        // division labels when its mode is 0; with another mode the label mode is left as it
        // stands.
        if (mode != kDrmStepLenTab)
            gateRow_->setLabelMode(0);
        else if (stepLengthModeShown() == 0)
            gateRow_->setLabelMode(kDrmMusicDivLabels);
        gateRow_->update();
    }
    // Done last, when the row already has the tag and range mode that belong to this binding.
    if (target.binding) target.binding->setViewSpec(gateRowViewSpec_);
}

// The menu's value wins when the layout has that menu; otherwise the value last cached by
// updateParamId is used.
int32_t ZCDrumSeqCtlr::stepLengthModeShown() const
{
    return stepLengthModeMenu_ ? stepLengthModeMenu_->intValue() : stepLengthMode_;
}

void ZCDrumSeqCtlr::setModuleSize(int32_t n)
{
    // A count outside 1 to 16 (a damaged file, a stray value) would give a negative height or
    // scroll: the panel shows the nearest count it can.
    n = std::clamp(n, 1, kMaxTracks);
    // The sizing is skipped without a body view, but the count, the scrolling and the stack layout
    // below are still brought up to date.
    QWidget* body = bodyView();
    if (body) {
        // kDrumBodyHeight is the body's height with four tracks: n = 4 gives exactly that, n = 6
        // adds two track heights and n = 1 takes three away.
        const double height = double((float(n) - 4.0f) * kTrackHeight + kDrumBodyHeight);
        // Uses the count shown until now, so it has to be read before visibleTracks_ changes. It
        // marks where the tracks ended and the strip above them began.
        const double oldTracks = double(visibleTracks_) * kTrackHeight;
        const double delta = height - body->height();
        // The body's children keep their distance from its foot: what lies above the tracks moves
        // with the change, the side bevels and the tracks' views take the new height.
        std::vector<std::pair<QWidget*, QRectF>> before;
        // The frames are recorded before the resize because they are measured from the body's
        // foot. Qt keeps a child's distance from the top, so reading them afterwards would give
        // different positions.
        for (QWidget* child : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            before.emplace_back(child, upFrame(child));
        if (auto* kit = dynamic_cast<ostrel_views::ZVView*>(body))
            kit->setFrameSize(QSizeF(body->width(), height));
        else
            body->resize(body->width(), int(height));
        // A child that started above the old tracks moves by the height change, with 1 point of
        // slack for rounding. The two track views take the new track height and the full-height
        // pieces the new body height. The rest are passed over; the clear buttons among them are
        // placed again at the end.
        for (auto& [child, frame] : before) {
            if (child == drumTracksScrollView_ || child == drumLeftHeader_)
                frame.setHeight(double(n) * kTrackHeight);
            else if (child == bevels_[2] || child == bevels_[6] || child == rhSideSeqBlock_)
                frame.setHeight(height);
            else if (frame.y() >= oldTracks - 1)
                frame.translate(0, delta);
            else
                continue;
            setUpFrame(child, frame);
        }
    }
    visibleTracks_ = n;
    scrollDrumTracks(n);
    // The module's height may have changed, so the stack has to place its modules again, after the
    // body has its new size.
    if (ZCStackCtlr* stack = stackCtlr()) stack->layoutModules(0);
    // Has to follow the moves above, since the buttons are placed from the skip row's clear
    // button.
    layoutClearButtons(n);
}

void ZCDrumSeqCtlr::scrollDrumTracks(int32_t n)
{
    n = std::clamp(n, 1, kMaxTracks);
    // Track 1 is at the top of the upward-growing box: tracks 1 to n show from the top.
    if (drumTracksScrollView_) drumTracksScrollView_->verticalScrollBar()->setValue(0);
    // The header box holds all sixteen tracks, and its frame is measured from the foot of the
    // visible part. Moving it down by the hidden tracks brings the first one to the top: with n =
    // 4 its y is minus twelve track heights.
    if (drumLeftHeaderBox_) {
        const float y = kTrackHeight * float(kMaxTracks - n);
        const QRectF frame = drumLeftHeaderBox_->frame();
        drumLeftHeaderBox_->setFrame(QRectF(frame.x(), -y, frame.width(), frame.height()));
    }
}

// Converts the bar's distance from the top into the upward distance from the box's foot to the
// lowest visible line. With four tracks showing and the bar at 0 this is twelve track heights, the
// same shift scrollDrumTracks gives the header.
float ZCDrumSeqCtlr::trackScrollY() const
{
    if (!drumTracksScrollView_ || !drumTrackBox_) return 0.0f;
    const int top = drumTracksScrollView_->verticalScrollBar()->value();
    // The view draws no frame: its own height is what shows, laid out or not.
    return float(drumTrackBox_->height() - drumTracksScrollView_->height() - top);
}

// Sets the column counts only; the widths follow in resizeSeqScrollViewNumCols. The size is
// clamped so that a stray value cannot give a row zero or negative columns.
void ZCDrumSeqCtlr::setSeqSize(int32_t size)
{
    size = std::clamp(size, 1, kMaxSeqSize);
    for (ZVRow* row : std::initializer_list<ZVRow*>{stepLabelRow_, gateRow_, muteRow_, skipRow_, selRow_})
        if (row) row->setNumColsNumRows(size, 1);
    for (ostrel_views::ZVSliderRow2* row : drumRows_)
        if (row) row->setNumColsNumRows(size, 1);
    // The number of mapping rows for per-step parameters is read from the label row's columns, so
    // the reload must come after the rows have their new count.
    forceReloadMappingData();
}

void ZCDrumSeqCtlr::resizeSeqScrollViewNumCols(int32_t size)
{
    size = std::clamp(size, 1, kMaxSeqSize);
    // One row supplies the cell width for the whole strip: the gate row, or the step label row
    // where the layout has no gate row.
    resizeStepDocument(gateRow_ ? static_cast<ZVRow*>(gateRow_) : stepLabelRow_, size);
    if (!drumTrackBox_ || !seqDocument_) return;
    // The track box takes the strip's exact width, which gives both hidden bars matching ranges
    // and keeps each velocity bar under its step.
    const double width = seqDocument_->width();
    drumTrackBox_->setFrameSize(QSizeF(width, drumTrackBox_->height()));
    // The direct children are the spacers and velocity rows; a child that is not a ZVView is left
    // alone. Height and position stay as buildTrackBox set them.
    for (QObject* child : drumTrackBox_->children())
        if (auto* view = dynamic_cast<ostrel_views::ZVView*>(child)) {
            QRectF frame = view->frame();
            frame.setWidth(width);
            view->setFrame(frame);
        }
    // The tracks scroll along with the steps.
    if (drumTracksScrollView_ && seqScrollView_)
        drumTracksScrollView_->horizontalScrollBar()->setValue(seqScrollView_->horizontalScrollBar()->value());
}

// ---- parameter values and events ----

void ZCDrumSeqCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                  int32_t ignoreTag)
{
    // A missing value is treated as 0, so it switches the state off or selects the first mode.
    const int32_t v = value ? value->getInt() : 0;
    switch (paramId) {
    case kDrmRecMode:
        recMode_ = v;
        if (recModeValueLbl_) recModeValueLbl_->setLabel(v != 0 ? QStringLiteral("RT") : QStringLiteral("STEP"));
        break;
    case kDrmRecOn:
        // Only the value 1 counts as recording. The mode read-out and the step cursor appear and
        // disappear together.
        if (v == 1) {
            showIfNotVisible(recModeValueLbl_);
            if (stepLabelRow_) stepLabelRow_->setShowCursor(1);
        } else {
            hideIfVisible(recModeValueLbl_);
            if (stepLabelRow_) stepLabelRow_->setShowCursor(0);
        }
        break;
    case kDrmPlayMode:
        runMode_ = v;
        ZCSeqPlayModeLabels::showPlayMode(playModeValueLbl_, v);
        break;
    case kDrmRateMode: setupForDivMode(v); break;
    case kDrmSeqSize:
        // The column counts are set before the widths, and both calls clamp the same size, so rows
        // and document agree on the number of steps.
        setSeqSize(v);
        resizeSeqScrollViewNumCols(v);
        break;
    case kDrmTimingMode: setTimingEditMode(v); break;
    // A mirror for editRunMode, like the record velocity, mod wheel and pitch wheel values below;
    // the dialog starts from the last values received.
    case kDrmMidiTrans: midiTrans_ = v; break;
    case kDrmLoopMode: loopMode_ = v; break;
    case kDrmAutoReset: autoReset_ = v; break;
    case kDrmStepLenMode:
        stepLengthMode_ = v;
        // The labels change only while the step length tab is showing. On another tab the new mode
        // is just remembered, and setTimingEditMode applies it when the tab is chosen.
        if (timingEditMode_ == uint32_t(kDrmStepLenTab) && gateRow_)
            gateRow_->setLabelMode(v != 0 ? 0 : kDrmMusicDivLabels);
        break;
    case kDrmRecVelocity: recVelocity_ = v; break;
    case kDrmModWheelGate: useMod_ = v; break;
    case kDrmPitchWheel: usePitch_ = v; break;
    case kDrmTriggerQuantize: triggerQuantize_ = v; break;
    default: break;
    }
    // Runs for the ids handled above as well: the switch only adds this panel's reactions to the
    // base class's handling.
    ZCSeqPanelBase::updateParamId(paramId, index, value, ignoreTag);
}

// Handles four module properties and passes every other event to the base class. Values and
// arguments are checked by dynamic_cast, so one of an unexpected type is not used.
void ZCDrumSeqCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == kDrmPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message) {
        const uint32_t property = message->getPropertyId();
        if (property == kPropTrackCount) {
            auto* n = dynamic_cast<ostrel_base::Integer*>(message->getValueObject());
            if (n) {
                setModuleSize(n->getValue());
                // The menu gets the same clamp as setModuleSize, so it shows the count the panel
                // shows: a value of 20 selects 16. The count is not sent back to the module from
                // here.
                if (modSizeMenu_) modSizeMenu_->selectItemWithTag(std::clamp(n->getValue(), 1, kMaxTracks));
            }
            return;
        }
        if (property == kPropTrackName) {
            auto* index = dynamic_cast<ostrel_base::Integer*>(message->getArgObject());
            auto* name = dynamic_cast<ostrel_base::String*>(message->getValueObject());
            // A message without an index counts as track -1, which the range check below reports
            // and drops.
            const int32_t t = index ? index->getValue() : -1;
            if (t < 0 || t >= kMaxTracks) {
                warn("ZCDrumSeqCtlr, track name for track %d ignored\n", int(t));
                return;
            }
            if (trackLabels_[t] && name) trackLabels_[t]->setLabel(QString::fromUtf8(name->getChars()));
            return;
        }
        if (property == kPropGeneratorNames) {
            auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getValueObject());
            QStringList titles;
            for (uint32_t i = 0; list && i < list->size(); ++i) {
                auto* s = dynamic_cast<ostrel_base::String*>(list->get(i));
                // An entry that is not a string still adds an empty title. Dropping it would shift
                // the later names against the indexes the module uses.
                titles.append(s ? QString::fromUtf8(s->getChars()) : QString());
            }
            propertyMenu(genAlgMenuBtn_, kPropGeneratorIndex, buildMenuFromAlgNames(titles));
            // Asked for only now, because selecting an item needs the menu that was just built.
            getProperty(kPropGeneratorIndex);
            return;
        }
        if (property == kPropGeneratorIndex) {
            auto* value = dynamic_cast<ostrel_base::Integer*>(message->getValueObject());
            if (value && genAlgMenuBtn_) genAlgMenuBtn_->selectItemWithTag(value->getValue());
            return;
        }
    }
    ZCSeqPanelBase::handleEvent(event);
}

// Handles the controls that are not plain parameters, then always calls the base class too.
void ZCDrumSeqCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // This tag was handed out at run time, so it is compared with the menu itself. Tag 0 is
    // excluded because a menu that was given no tag could otherwise match it.
    if (modSizeMenu_ && tag == modSizeMenu_->tag() && tag != 0) {
        setModuleSize(value);
        // The module is sent the clamped count, the same number the panel has just been sized to.
        setProperty(kPropTrackCount, nullptr, ostrel_base::Integer::create(mm(), std::clamp(value, 1, kMaxTracks)));
    } else if (tag == kTagMuteAction) {
        // Menu items count from 1 and are added to the event base: item 3 sends the base plus 3. A
        // value of 0 or one past the last item sends nothing.
        if (value >= 1 && value <= kActionItems) sendEvent(kEventMuteActionBase + uint32_t(value));
    } else if (tag == kTagEvolveEdit) {
        if (value == 1) editEvolveSettings();
    }
    ZCSeqPanelBase::viewChangedIndexIntValue(tag, index, value, modFlags);
}

// The pitch wheel comes before the mod wheel in the argument list. All four are integers, so the
// compiler would not notice a swap.
void ZCDrumSeqCtlr::editRunMode() { openRunModeDialog(midiTrans_, recVelocity_, usePitch_, useMod_); }

void ZCDrumSeqCtlr::tweakRunModeCtlr()
{
    // The local shared_ptr keeps the dialog alive during the call; with no dialog there is nothing
    // to adjust.
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForDrumSeq();
}

// While both record and play are on, the record icon alternates: phase 0 shows 9, later phases 23.
// Once play stops, the icon is put back to 23 so that it does not rest in the middle of a blink.
// Testing for 23 first avoids setting it again on each tick.
void ZCDrumSeqCtlr::animate(int32_t phase)
{
    if (recBtn_ && playStopMBtn_) {
        if (phase >= 0 && recBtn_->intValue() == 1 && playStopMBtn_->intValue() == 1)
            recBtn_->setOnIconType(phase != 0 ? 23 : 9);
        else if (recBtn_->onIconType() != 23 && playStopMBtn_->intValue() == 0)
            recBtn_->setOnIconType(23);
    }
    ZCSeqPanelBase::animate(phase);
}

bool ZCDrumSeqCtlr::moduleCanLoadMidiFile(const QString& path, QWidget* /*dragTarget*/)
{
    // Only the last extension counts, in any case: "beat.mid" and "BEAT.MID" pass, "beat.midi"
    // does not. The file is not opened here.
    return QFileInfo(path).suffix().toUpper() == QLatin1String("MID");
}

bool ZCDrumSeqCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    // The step marker parameters are answered first, as their range is worked out separately; the
    // base class answers for the others.
    if (stepMarkerRange(paramId, min, max)) return true;
    return ZCSeqPanelBase::getMinMaxValuesForParamId(paramId, index, min, max);
}

uint32_t ZCDrumSeqCtlr::numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta)
{
    if (meta && stepLabelRow_) {
        const uint32_t id = meta->getParamId();
        // The two blocks are the ids velocityParamIdForTrack gives for tracks 0 to 7 and 8 to 15.
        const bool velocities = (id >= 359 && id <= 366) || (id >= 726 && id <= 733);
        if (velocities || std::find(std::begin(kDrmPerStepParams), std::end(kDrmPerStepParams), id) !=
                              std::end(kDrmPerStepParams))
            return uint32_t(stepLabelRow_->numCols());
    }
    return ZCSeqPanelBase::numIndexedItemsToDisplayForParamMeta(meta);
}

// The label row stands for all rows, since setSeqSize gives them the same column count.
int32_t ZCDrumSeqCtlr::currentStepCount() const { return stepLabelRow_ ? stepLabelRow_->numCols() : 0; }

// ---- tracks ----

int32_t ZCDrumSeqCtlr::trackOfLabelTag(int32_t tag) const
{
    // The test for a positive first tag covers the time before setupTrackHeader has run, when no
    // tag can belong to a track.
    const int32_t t = tag - firstTrackLabelTag_;
    return t >= 0 && t < kMaxTracks && firstTrackLabelTag_ > 0 ? t : -1;
}

void ZCDrumSeqCtlr::renameTrack(int32_t index, const QString& name)
{
    if (index < 0 || index >= kMaxTracks) return;
    // The label is set first, then the module is told, with the track as argument and the name as
    // value. A name coming back through handleEvent only sets the label, so no loop arises.
    if (trackLabels_[index]) trackLabels_[index]->setLabel(name);
    setProperty(kPropTrackName, ostrel_base::Integer::create(mm(), index),
                ostrel_base::String::create(mm(), name.toUtf8().constData()));
    // The rename goes out as a property and not a parameter, so the document is marked as edited
    // explicitly.
    setDocEdited(true);
}

void ZCDrumSeqCtlr::editViewItem(ostrel_views::ZVView* view)
{
    auto* label = dynamic_cast<ostrel_views::ZVLabel*>(view);
    // A label with a positive tag goes to the naming dialog, track label or not; labelHasNewName
    // sorts out which ones are tracks.
    if (!label || label->tag() < 1) {
        ZCSeqPanelBase::editViewItem(view);
        return;
    }
    if (ZCMainCtlr* main = mainCtlr()) main->nameitCtlr()->runModalWithLabel(label);
}

void ZCDrumSeqCtlr::labelHasNewName(ostrel_views::ZVView* view)
{
    auto* label = dynamic_cast<ostrel_views::ZVLabel*>(view);
    if (!label || label->tag() < 0) return;
    const int32_t track = trackOfLabelTag(label->tag());
    // A named label outside the track range is reported and changes nothing in the module.
    if (track < 0) {
        warn("ZCDrumSeqCtlr, new name for label %d is no track's\n", int(label->tag()));
        return;
    }
    renameTrack(track, label->label());
}

// Null for a track outside 0 to 15, and also before createBindings has built the rows.
ostrel_views::ZVSliderRow2* ZCDrumSeqCtlr::drumRow(int32_t track) const
{
    return track >= 0 && track < kMaxTracks ? drumRows_[track] : nullptr;
}

ostrel_views::ZVLabel* ZCDrumSeqCtlr::trackLabel(int32_t track) const
{
    // Can be null for a valid track too, when the left header layout does not name that label.
    return track >= 0 && track < kMaxTracks ? trackLabels_[track] : nullptr;
}

ostrel_views::ZVButton* ZCDrumSeqCtlr::clearButton(int32_t track) const
{
    // Null until layoutClearButtons has made the buttons. Later it also returns the hidden ones,
    // so a result does not mean that the track is showing.
    return track >= 0 && track < kMaxTracks ? clearButtons_[track] : nullptr;
}

} // namespace ostrel_oc_ctl
