// The gate sequencer panel: its set-up in the order that hands out the tags, its green-grey
// colours and the gate row's range.
#include "oc_ctl/panel/seq/ZCGateSeqCtlr.h"

#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {
// Sets up the widgets of a step strip holding one gate level per step, then colours them. The
// constructor looks up the widgets this panel adds to the shared ones, and `createBindings` then
// binds, hooks up scrolling and styles, in that order. Widgets are bound in a fixed sequence, and
// where one is absent from the layout its parameters are still bound or the call is still made
// with a null pointer. The shared base code reaches the gate row through `valueRow` and asks
// `getMinMaxValuesForParamId` for ranges.
constexpr int32_t kStartStepG = 14, kEndStepG = 15, kStepValueG = 21, kStepSkipValueG = 22, kCurrStepG = 186;
constexpr int32_t kStepSelectG = 203, kStripePatternG = 515, kGateTimeG = 31;

// Looks a colour up by its key in the one shared view manager. The keys are plain ASCII literals,
// which is why Latin-1 conversion is enough.
QColor keyColorG(const char* key)
{
    return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
}

// The base colour: a green-grey.
QColor baseColorG() { return QColor::fromHsvF(0.4055556, 0.23, 0.22, 1.0); }
} // namespace

// The detail layout's name is fixed here, while the body layout comes from the caller. Each lookup
// below can leave a null pointer, so later code tests these members before calling into them.
ZCGateSeqCtlr::ZCGateSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCCtlSeqPanelBase(name, title, refStr, eid, parent, bodyNib, QStringLiteral("GateSeqDetail"))
{
    using namespace ostrel_views;
    gateRow_ = outlet<ZVGateRow2>("gateRow");
    gateAdjKnob_ = outlet<ZVKnob>("gateAdjKnob");
    gateAdjLbl_ = outlet<ZVLabel>("gateAdjLbl");
    zeroAllGateBtn_ = outlet<ZVButton>("zeroAllGateBtn");
    normAllGateBtn_ = outlet<ZVButton>("normAllGateBtn");
}

// Hands the gate row to the base class as the row that carries the step values. The result is null
// when the layout has no gate row.
ostrel_views::ZVRow* ZCGateSeqCtlr::valueRow() const { return gateRow_; }

void ZCGateSeqCtlr::tweakRunModeCtlr()
{
    // The dialog may not exist, in which case nothing happens. The shared pointer declared in the
    // condition keeps the dialog alive for the whole call.
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForGateSeq();
}

void ZCGateSeqCtlr::createBindings()
{
    // The set-up runs here, once, after the header: the module panel's setupBindings then walks
    // the widgets and subscribes a single time.
    setupWidgets();
    setupScroller();
    // Styling runs last, so nothing in the two earlier steps can overwrite its colours, borders
    // and corners.
    setupAppearance();
}

// Binds every control in one pass. The sequence of calls matters, because tags are handed out as
// the bindings are made: moving, adding or dropping a call shifts the tags of what follows. Put
// new bindings in with that in mind.
void ZCGateSeqCtlr::setupWidgets()
{
    const QColor base = baseColorG();
    // The border keeps the hue and saturation of the base colour and lowers its brightness: 0.7
    // times 0.22 gives about 0.154.
    const QColor border = QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), 0.7 * base.valueF(), 1.0);
    const QColor rowMain = QColor::fromHsvF(0.5583333, 1.0, 1.0, 1.0);
    bindEventDirect(zeroAllGateBtn_, 5012, buttonSpec("Zero All", 1));
    bindEventDirect(normAllGateBtn_, 5017, buttonSpec("Norm All", 1));
    bindDirect(clockDivMenu_, 19, -1, menuSpec("ClockDiv"));
    bindDirect(hardSyncMenu_, 17, -1, menuSpec("HardSync"));
    bindDirect(seqDirMenu_, 20, -1, menuSpec("SeqDir"));
    labelDirect(clockDivLbl_, QStringLiteral("Rate"));
    labelDirect(hardSyncLbl_, QStringLiteral("H.Sync"));
    labelDirect(seqDirLbl_, QStringLiteral("Dir"));
    // The step label row without the step-record cursor.
    if (stepLabelRow_) {
        stepLabelRow_->setBorderColor(border);
        stepLabelRow_->setBackgroundColor(base);
        stepLabelRow_->setMainColor(rowMain);
    }
    bindStepLabelRow(false);
    if (gateRow_) {
        setupGateRow(gateRow_, kStepValueG, kStepSkipValueG, kStartStepG, kEndStepG, kCurrStepG, border, base, rowMain);
        // The second background is only slightly darker than the first, 0.9 times 0.22 or about
        // 0.198. It is set after `setupGateRow`, which is given only the border, base and main
        // colours.
        gateRow_->setBackground2Color(QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), 0.9 * base.valueF()));
        gateRow_->setDrawVertStripes(true);
        gateRow_->setRangeMode(5);
        gateRow_->drawGateLabels(true);
    } else {
        // With no gate row the same step parameters and the stripe pattern are still bound, all
        // six sharing one spec, so the panel keeps its bindings without a widget to show them.
        auto* spec = ostrel_model::SliderRowSpec::create(mm());
        bindParam(kStepValueG, -1, spec);
        bindParam(kStepSkipValueG, -1, spec);
        for (int32_t id : {kStartStepG, kEndStepG, kCurrStepG, kStripePatternG})
            bindParam(id, 0, spec);
    }
    for (ostrel_views::ZVMatrixRow* row : {skipRow_, selRow_})
        if (row) {
            row->setMainColor(rowMain);
            row->setBorderColor(border);
            row->setBackgroundColor(base);
            row->setDetail1Color(border);
            row->setDetail2Color(border);
        }
    if (skipRow_) skipRow_->setDrawBorder(true);
    // Unlike the colour loop above, these calls are made without a null test, so a missing flag
    // row must still be passed through here in its turn.
    bindSizedFlagRow(skipRow_, kStepSkipValueG);
    bindSizedFlagRow(selRow_, kStepSelectG);
    bindEventDirect(skipClearBtn_, 5004, buttonSpec("", 1));
    bindEventDirect(selectClearBtn_, 5007, buttonSpec("", 1));
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_})
        if (b) {
            b->setOnIconType(16);
            b->setOffIconType(16);
        }
    labelDirect(skipLbl_, QStringLiteral("Skip"));
    labelDirect(selectLbl_, QStringLiteral("Sel"));
    labelDirect(divModeLbl_, QStringLiteral("Mode"));
    bindDirect(divModeMenu_, 168, 0, menuSpec("DivMode"));
    bindDirect(divNmrMenu_, 166, 0, menuSpec("1to16"));
    bindDirect(divDnrMenu_, 167, 0, menuSpec("1to16"));
    // Only the precision call needs the null test; the binding on the next line is made either
    // way, with two decimals and a range of 0.1 to 9999.
    if (percentNumBox_) percentNumBox_->setPrecision(2);
    bindDirect(percentNumBox_, 217, 0, ostrel_model::NumberBoxSpec::createWithRange(mm(), 2, 0.1f, 9999.0f));
    if (speedNumBox_) speedNumBox_->setPrecision(2);
    bindDirect(speedNumBox_, 550, 0, ostrel_model::NumberBoxSpec::createWithRange(mm(), 2, 1.0f, 400.0f));
    labelDirect(seqLenLbl_, QStringLiteral("Auto-Reset (Steps)"));
    bindDirect(seqLenMenu_, 16, -1, menuSpec("SeqLen"));
    label(recModeValueLbl_, QStringLiteral("STEP"), 1);
    label(playModeValueLbl_, QStringLiteral("NORM"), 1);
    // Both mode labels are set up in their place in the sequence first and hidden only afterwards,
    // rather than being left out.
    hideIfVisible(recModeValueLbl_);
    hideIfVisible(playModeValueLbl_);
    setupEditButtons(true);
    label(seqSizeLbl_, QStringLiteral("SeqSize"), 0);
    bindDirect(seqSizeMenu_, 198, 0, menuSpec("SeqSize"));
    button(doubleSeqBtn_, 702, QStringLiteral("Len X2"), 1);
    setupTransportButtons();
    setupRunSettings();
    label(gateAdjLbl_, QStringLiteral("Gate Adj"), 1);
    // Both branches describe the same control, a range of 0 to 2 with two decimals. A layout
    // without the knob still gets the parameter bound.
    if (gateAdjKnob_)
        setupKnob(gateAdjKnob_, kGateTimeG, 0, 0.0f, 2.0f, 2);
    else
        bindParam(kGateTimeG, 0, ostrel_model::KnobSpec::create(mm(), 2, 0.0f, 2.0f));
    setupActionMenus();
    setupRandomize();
    setupShiftButtons();
    setupStripePattern();
    setupBlocks();
}

void ZCGateSeqCtlr::setupBevels() { addBevels(166, 195); }

void ZCGateSeqCtlr::setupAppearance()
{
    const QColor base = baseColorG();
    const QColor sidebar = keyColorG("z3MnSidebar");
    if (bodyView()) bodyView()->setBackgroundColor(sidebar);
    if (detailView()) detailView()->setBackgroundColor(sidebar);
    // The list needs its element type spelled out because the pointers have different static
    // types, which a bare braced list could not deduce. Missing widgets are null and are skipped.
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             resetBtn_, playStopMBtn_, shiftLeftBtn_, shiftRightBtn_, zeroAllGateBtn_, normAllGateBtn_, clockDivMenu_,
             hardSyncMenu_, seqDirMenu_, divModeMenu_, divNmrMenu_, divDnrMenu_, percentNumBox_, speedNumBox_,
             showDetailBtn(), stripePatternMenu_, seqSizeMenu_, doubleSeqBtn_, seqLenMenu_, editRunModeBtn_})
        if (v) v->setBackgroundColor(sidebar);
    setupBevels();
    styleCommon(base);
    // Rounds just one end of a widget, either its two top corners or its two bottom ones, and
    // drops the border. The calls below round "Norm All" at the top and "Zero All" at the bottom,
    // so the two have the outline of one stacked pair.
    auto round = [](ostrel_views::ZVView* v, bool top) {
        if (!v) return;
        v->setCornerRadius(7);
        v->setDrawBorder(false);
        if (top) {
            v->setTopLeftCornerStyle(1);
            v->setTopRightCornerStyle(1);
        } else {
            v->setBottomLeftCornerStyle(1);
            v->setBottomRightCornerStyle(1);
        }
    };
    round(normAllGateBtn_, true);
    round(zeroAllGateBtn_, false);
}

// Answers for the step value without asking the base class and ignores the index, so every step
// has the same range. Both pointers are written without a test and must be valid. Other parameters
// go to the base class unchanged.
bool ZCGateSeqCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    // A gate level is 0 to 1 whatever the module's definition says.
    if (paramId == uint32_t(kStepValueG)) {
        *min = 0.0f;
        *max = 1.0f;
        return true;
    }
    return ZCCtlSeqPanelBase::getMinMaxValuesForParamId(paramId, index, min, max);
}

} // namespace ostrel_oc_ctl
