// The control sequencer panel: its set-up in the order that hands out the tags (style edits are
// stored by tag, so the order is part of what a project keeps), its colours and its reactions.
#include "oc_ctl/panel/seq/ZCControlSeqCtlr.h"

#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

namespace ostrel_oc_ctl {

namespace {
// Parameter ids that setupRows binds both through the real rows and in the branches that stand in
// for missing ones. The two branches have to bind the same ids in the same order, or the tags
// after them shift.
constexpr int32_t kStepValueC = 21, kStepSkipValueC = 22, kStartStepC = 14, kEndStepC = 15, kStepSelectC = 203;
// Unsigned because updateParamId compares it with its paramId; setupControls casts it to a signed
// id for the binding.
constexpr uint32_t kParamStepInterpModeC = 175;
// The "SeqInterp" menu's Stepped item.
constexpr int32_t kStepInterpSteppedC = 1;
// The control row's bindings after its step values, as setupControlRow makes them.
constexpr int32_t kControlRowExtraParamsC[11] = {22, 14, 15, 186, 24, 25, 18, 384, 278, 330, 515};

QColor keyColorC(const char* key)
{
    return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
}

// Scales the HSV value alone, so hue, saturation and alpha stay as they were. The cap at 1.0 keeps
// a factor above 1 inside the range fromHsvF accepts: a value of 0.5 with factor 0.9 gives 0.45,
// and 0.8 with factor 1.5 gives 1.0 rather than 1.2.
QColor scaledBrightnessC(const QColor& c, double factor)
{
    return QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), std::min(1.0, c.valueF() * factor), c.alphaF());
}
} // namespace

ZCControlSeqCtlr::ZCControlSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCControlSeqCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("CtlSeqDetail"))
{
}

// Both constructors end here, so findOutlets runs once per panel, after the base has received the
// layout names. Only widgets are looked up at this point; tags are not handed out until
// createBindings.
ZCControlSeqCtlr::ZCControlSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                                   const QString& detailNib)
    : ZCCtlSeqPanelBase(name, title, refStr, eid, parent, bodyNib, detailNib)
{
    findOutlets();
}

// Members can stay null, since the layouts differ: "ModSeqDetail" has no customRangeLbl,
// labelModeMenu or quantizeBtn, for example. Set-up code therefore either tests the pointer or
// passes it to a helper that still takes the tag.
void ZCControlSeqCtlr::findOutlets()
{
    using namespace ostrel_views;
    recBtn_ = outlet<ZVButton>("recBtn");
    zeroAllBtn_ = outlet<ZVButton>("zeroAllBtn");
    invertBtn_ = outlet<ZVButton>("invertBtn");
    quantizeBtn_ = outlet<ZVButton>("quantizeBtn");
    controlRow_ = outlet<ZVSliderRow2>("controlRow");
    rangeLbl_ = outlet<ZVLabel>("rangeLbl");
    interpLbl_ = outlet<ZVLabel>("interpLbl");
    slewLbl_ = outlet<ZVLabel>("slewLbl");
    labelModeLbl_ = outlet<ZVLabel>("labelModeLbl");
    customRangeLbl_ = outlet<ZVLabel>("customRangeLbl");
    rangeMenu_ = outlet<ZVMenuButton>("rangeMenu");
    interpModeMenu_ = outlet<ZVMenuButton>("interpModeMenu");
    labelModeMenu_ = outlet<ZVMenuButton>("labelModeMenu");
    slewSlider_ = outlet<ZVSlider>("slewSlider");
    slewNumBox_ = outlet<ZVNumberBox>("slewNumBox");
    customRangeMinNumBox_ = outlet<ZVNumberBox>("customRangeMinNumBox");
    customRangeMaxNumBox_ = outlet<ZVNumberBox>("customRangeMaxNumBox");
}

// Lets the base size the control row together with the label and flag rows in setSeqSize. It may
// return null, which the base tests for there.
ostrel_views::ZVRow* ZCControlSeqCtlr::valueRow() const { return controlRow_; }

// Three catalogue entries share this panel but keep their settings in separate folders. The match
// is exact and case-sensitive, and every other reference string, "Ostl_CtlSeq" included, ends up
// in "CVSeq".
QString ZCControlSeqCtlr::moduleSettingsDirName()
{
    if (refString() == QLatin1String("Ostl_PtchSeq")) return QStringLiteral("IntervalSeq");
    if (refString() == QLatin1String("Ostl_VelSeq")) return QStringLiteral("VelocitySeq");
    return QStringLiteral("CVSeq");
}

// The shared pointer keeps the dialog alive for the length of the call; with no dialog nothing
// happens.
void ZCControlSeqCtlr::tweakRunModeCtlr()
{
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForCtlSeq();
}

// ---- set-up ----

void ZCControlSeqCtlr::createBindings()
{
    // The body, detail and small controls take their ground before the bevels and the widgets.
    setupBackgrounds();
    setupBevels();
    // This call, setupRows, setupLaterControls and setupBlocks take tags from one running
    // sequence. Swapping two of them, or adding a binding in the middle, renumbers everything that
    // follows.
    setupControls();
    setupRows();
    setupLaterControls();
    setupBlocks();
    setupScroller();
    setupAppearance();
}

void ZCControlSeqCtlr::setupControls()
{
    // The header's bypass, bound a second time.
    if (bypassBtn())
        setupButton(bypassBtn(), int32_t(kParamBypass), 0, QString(), 0);
    else
        bindParam(int32_t(kParamBypass), 0, buttonSpec("", 0));
    bindEventDirect(zeroAllBtn_, 5010, buttonSpec("Zero All", 1));
    bindDirect(seqLenMenu_, 16, -1, menuSpec("SeqLen"));
    menu(clockDivMenu_, 19, QStringLiteral("ClockDiv"));
    menu(hardSyncMenu_, 17, QStringLiteral("HardSync"));
    menu(seqDirMenu_, 20, QStringLiteral("SeqDir"));
    labelDirect(seqLenLbl_, QStringLiteral("Auto-Reset (Steps)"));
    labelDirect(clockDivLbl_, QStringLiteral("Rate"));
    labelDirect(hardSyncLbl_, QStringLiteral("H.Sync"));
    labelDirect(seqDirLbl_, QStringLiteral("Dir"));
    bindDirect(interpModeMenu_, int32_t(kParamStepInterpModeC), -1, menuSpec("SeqInterp"));
    bindDirect(rangeMenu_, 18, -1, menuSpec("SeqScale"));
    labelDirect(interpLbl_, QStringLiteral("Mode"), 2);
    labelDirect(rangeLbl_, QStringLiteral("Range"), 1);
    bindDirect(seqSizeMenu_, 198, 0, menuSpec("SeqSize"));
    labelDirect(seqSizeLbl_, QStringLiteral("SeqSize"));
    button(doubleSeqBtn_, 702, QStringLiteral("Len X2"), 1);
    // These texts are only the starting state. The base's updateParamId rewrites the first label
    // to "RT" or "STEP" when parameter 140 changes and the second one when parameter 143 does.
    label(recModeValueLbl_, QStringLiteral("STEP"), 1);
    label(playModeValueLbl_, QStringLiteral("NORM"), 1);
    // Hidden only after being bound, so the labels have their tags although they start out of
    // sight. The base shows the record label again when parameter 141 becomes 1.
    hideIfVisible(recModeValueLbl_);
    hideIfVisible(playModeValueLbl_);
    setupEditButtons(true);
}

void ZCControlSeqCtlr::setupRows()
{
    // The same base colour goes to styleCommon in setupAppearance, which derives the same border
    // from it. Change both together, or the rows' borders no longer match the spacer blocks. The
    // value 0.26 times 0.7 makes the border's value 0.182.
    const QColor base = QColor::fromHsvF(0.6166667, 0.31, 0.26, 1.0);
    const QColor border = QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), 0.7 * base.valueF(), 1.0);
    const QColor rowMain = QColor::fromHsvF(0.5583333, 1.0, 1.0, 1.0);
    const QColor rowBg = keyColorC("SeqBlueClr");
    if (stepLabelRow_) {
        stepLabelRow_->setBorderColor(border);
        stepLabelRow_->setBackgroundColor(rowBg);
        stepLabelRow_->setMainColor(rowMain);
    }
    // Called outside the null test on purpose: with no label row it still makes the bindings, the
    // cursor's included, and so uses up the same tags.
    bindStepLabelRow(true);
    if (controlRow_) {
        setupControlRow(controlRow_, border, rowBg, rowMain);
        // The second ground is the row's own colour at nine tenths of its brightness, which keeps
        // the stripes faint.
        controlRow_->setBackground2Color(scaledBrightnessC(rowBg, 0.9));
        controlRow_->setDrawVertStripes(true);
    } else {
        // The twelve tags the row would take.
        auto* spec = ostrel_model::SliderRowSpec::create(mm());
        // One spec serves all twelve bindings: the step values here and the eleven ids of the loop
        // below.
        bindParam(kStepValueC, -1, spec);
        // The array's order is the tag order. Only the skip flags are bound with index -1, like
        // the step values; the other ten use index 0. Ids 18, 384, 330 and 515 are bound again by
        // the range menu, label mode menu, quantise button and stripe pattern menu, so each of
        // them has more than one tag.
        for (int32_t id : kControlRowExtraParamsC)
            bindParam(id, id == kStepSkipValueC ? -1 : 0, spec);
    }
    if (skipRow_) {
        setupMatrixRow(skipRow_, 16, 1, kStepSkipValueC, border, rowBg, rowMain);
        skipRow_->setRedrawOnSetCurrStep(false);
    } else {
        // Takes the place of the missing skip row with its flags, start step and end step, in that
        // order and on one shared spec.
        auto* spec = ostrel_model::RowSpec::create(mm());
        bindParam(kStepSkipValueC, -1, spec);
        bindParam(kStartStepC, 0, spec);
        bindParam(kEndStepC, 0, spec);
    }
    if (selRow_) {
        selRow_->setBorderColor(border);
        selRow_->setBackgroundColor(rowBg);
        selRow_->setMainColor(rowMain);
    }
    // Also called with a null row; bindSizedFlagRow skips the sizing then and still makes the
    // binding.
    bindSizedFlagRow(selRow_, kStepSelectC);
    for (ostrel_views::ZVMatrixRow* row : {skipRow_, selRow_}) {
        if (!row) continue;
        row->setDetail1Color(border);
        row->setDetail2Color(border);
        row->setDrawBorder(true);
    }
    eventButton(skipClearBtn_, 5004, QString(), 1);
    bindEventDirect(selectClearBtn_, 5007, buttonSpec("", 1));
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_})
        if (b) {
            // Both states get the same icon, so the button looks alike whether its value is on or
            // off. The text is empty, which leaves the icon as the only mark.
            b->setOnIconType(16);
            b->setOffIconType(16);
        }
}

void ZCControlSeqCtlr::setupLaterControls()
{
    labelDirect(skipLbl_, QStringLiteral("Skip"));
    labelDirect(selectLbl_, QStringLiteral("Sel"));
    labelDirect(divModeLbl_, QStringLiteral("Mode"));
    menu(divModeMenu_, 168, QStringLiteral("DivMode"));
    // In the body layout the clock division menu, this pair of menus, the percent box and the
    // speed box occupy the same spot. All of them are bound here whatever the rate mode, and the
    // base calls setupForDivMode when parameter 168 changes.
    menu(divNmrMenu_, 166, QStringLiteral("1to16"));
    menu(divDnrMenu_, 167, QStringLiteral("1to16"));
    if (percentNumBox_) percentNumBox_->setPrecision(2);
    numBox(percentNumBox_, 217, 0, 2, 0.1f, 9999.0f);
    if (speedNumBox_) speedNumBox_->setPrecision(2);
    numBox(speedNumBox_, 550, 0, 2, 1.0f, 400.0f);
    labelDirect(recModeLbl_, QStringLiteral("Rec Mode"));
    bindDirect(recModeMenu_, 140, 0, menuSpec("RecMode"));
    labelDirect(customRangeLbl_, QStringLiteral("Custom Range"));
    setupTransportButtons();
    setupShiftButtons();
    setupRunSettings();
    numBox(customRangeMinNumBox_, 331, 0, 2, -99999.0f, 99999.0f);
    numBox(customRangeMaxNumBox_, 332, 0, 2, -99999.0f, 99999.0f);
    button(quantizeBtn_, 330, QStringLiteral("Quantize"), 0);
    label(slewLbl_, QStringLiteral("Slew"), 2);
    // Slider and box are set up as a pair on parameter 105. If either is missing, neither is bound
    // to a widget, but the branch below still takes both tags, the slider's first.
    if (slewSlider_ && slewNumBox_)
        setupSliderWithNumBox(slewSlider_, slewNumBox_, 105, 0, 0.0f, 1.0f, 2, 2);
    else {
        // The slider's tag and its box's.
        bindParam(105, 0, ostrel_model::SliderSpec::create(mm(), 2, 0.0f, 1.0f));
        bindParam(105, 0, ostrel_model::NumberBoxSpec::createWithRange(mm(), 2, 0.0f, 1.0f));
    }
    setupActionMenus();
    setupRandomize();
    label(labelModeLbl_, QStringLiteral("Seq Step Labels:"), 2);
    menu(labelModeMenu_, 384, QStringLiteral("LblModeB"));
    button(invertBtn_, 29, QStringLiteral("Invert"), 1);
    setupStripePattern();
}

// The two numbers are distances from the body's top edge to the second line of the left and of the
// right column. In the 330-point body they put the lines at 160 and 108; see addBevels.
void ZCControlSeqCtlr::setupBevels() { addBevels(170, 222); }

void ZCControlSeqCtlr::setupBackgrounds()
{
    const QColor sidebar = keyColorC("z3MnSidebar");
    if (bodyView()) bodyView()->setBackgroundColor(sidebar);
    if (detailView()) detailView()->setBackgroundColor(sidebar);
    // The element type is spelled out because the list mixes several widget classes, from which no
    // common type could be deduced. The skip and select menus and their clear buttons are left
    // out, as styleCommon gives them the strip's colour instead.
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             recBtn_,         resetBtn_,        playStopMBtn_,     shiftLeftBtn_,  shiftRightBtn_,
             zeroAllBtn_,     clockDivMenu_,    hardSyncMenu_,     seqDirMenu_,    divModeMenu_,
             divNmrMenu_,     divDnrMenu_,      percentNumBox_,    speedNumBox_,   invertBtn_,
             rangeMenu_,      stripePatternMenu_, seqSizeMenu_,    doubleSeqBtn_,  seqLenMenu_,
             interpModeMenu_, slewSlider_,      slewNumBox_,       labelModeMenu_, customRangeMinNumBox_,
             customRangeMaxNumBox_, quantizeBtn_, recModeMenu_,    runModeMenu_,   loopModeMBtn_,
             autoResetMBtn_,  showDetailBtn(),  editRunModeBtn_})
        if (v) v->setBackgroundColor(sidebar);
}

void ZCControlSeqCtlr::setupAppearance()
{
    styleCommon(QColor::fromHsvF(0.6166667, 0.31, 0.26, 1.0));
    if (recBtn_) recBtn_->setDetail2Color(keyColorC("VeryLightTextColor"));
    // Rounds the upper pair of corners, the lower pair or both. A menu keeps its border; other
    // widgets lose theirs.
    auto round = [](ostrel_views::ZVView* v, bool top, bool bottom, bool isMenu) {
        if (!v) return;
        v->setCornerRadius(7);
        if (!isMenu) v->setDrawBorder(false);
        if (top) {
            v->setTopLeftCornerStyle(1);
            v->setTopRightCornerStyle(1);
        }
        if (bottom) {
            v->setBottomLeftCornerStyle(1);
            v->setBottomRightCornerStyle(1);
        }
    };
    round(rangeMenu_, true, true, true);
    // Zero All lies directly above Invert in the body layout, so rounding only the outer corners
    // makes the two read as one group.
    round(zeroAllBtn_, true, false, false);
    round(invertBtn_, false, true, false);
}

// ---- run time ----

void ZCControlSeqCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                     int32_t ignoreTag)
{
    if (paramId == kParamStepInterpModeC) {
        // A missing value counts as 0, here and in the menu's test below.
        const int32_t mode = value ? value->getInt() : 0;
        // The casts give the list one element type. All four rows take the same draw mode, so the
        // flags and labels change along with the value row.
        for (ostrel_views::ZVRow* row : {static_cast<ostrel_views::ZVRow*>(controlRow_),
                                         static_cast<ostrel_views::ZVRow*>(stepLabelRow_),
                                         static_cast<ostrel_views::ZVRow*>(skipRow_),
                                         static_cast<ostrel_views::ZVRow*>(selRow_)})
            if (row) {
                row->setDrawMode(mode);
                row->update();
            }
    }
    // The base runs before the menu is corrected, so that its own handling of the value cannot
    // overwrite the correction. With value 0 the rows get draw mode 0 and the menu ends at 1; with
    // value 2 the menu is left as the base set it.
    ZCCtlSeqPanelBase::updateParamId(paramId, index, value, ignoreTag);
    // The module steps at 0 and 1 and glides at 2, and 0 is what a new interval, velocity or
    // control sequencer holds. The menu knows Stepped as 1: at 0 it shows Stepped too rather
    // than no title (choosing Stepped then sends 1, which plays the same).
    if (paramId == kParamStepInterpModeC && interpModeMenu_ && (value ? value->getInt() : 0) == 0)
        interpModeMenu_->setIntValue(kStepInterpSteppedC);
}

bool ZCControlSeqCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    // The limits of a step value are whatever range the control row has at the moment, the same
    // for each step index. Without a control row the question goes to the base.
    if (paramId == uint32_t(kStepValueC) && controlRow_) {
        *min = controlRow_->minValue();
        *max = controlRow_->maxValue();
        return true;
    }
    return ZCCtlSeqPanelBase::getMinMaxValuesForParamId(paramId, index, min, max);
}

} // namespace ostrel_oc_ctl
