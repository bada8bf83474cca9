// The step sequencer panels' shared part: outlets, building blocks that keep the tag order when a
// layout lacks a widget, and the run-time reactions both panels have.
#include "oc_ctl/panel/seq/ZCCtlSeqPanelBase.h"

#include "base/Integer.h"
#include "base/String.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/seq/ZCSeqPlayModeLabels.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

#include <algorithm>

namespace ostrel_oc_ctl {

using ostrel_model::ViewSpec;
using ostrel_views::ZVView;

namespace {
constexpr int32_t kStepValueB = 21, kCursorB = 489;
// Unsigned, unlike the ids above, because these are the case labels of updateParamId's switch on
// an unsigned id.
constexpr uint32_t kParamRecModeB = 140, kParamRecOnB = 141, kParamPlayModeB = 143, kParamRateModeB = 168;
constexpr uint32_t kParamSeqSizeB = 198, kParamLoopModeB = 411, kParamAutoResetB = 412, kParamTriggerQuantizeB = 501;
// The label of play mode 7 on these panels ("MdPl" on the note sequencers').
constexpr int32_t kModTriggerPlayModeB = 7;

// The position in this list is a block's identity: findCommonOutlets fills blocks_ in the same
// order, setupBlocks gives tags to the first ten, and addBevels and styleCommon address blocks by
// number (4 is the right side, 11 the sequencer). Reordering the names would change both the tags
// and the colours.
const char* const kBlockRolesB[12] = {"spacer1Block",  "spacer2Block",   "spacer3Block",   "lhSideSeqBlock",
                                     "rhSideSeqBlock", "bottomSeqBlock", "transportBlock", "lhSeqCtlsBlock",
                                     "rhSeqCtlsBlock", "rndCtlsBlock",   "topSeqBlock",    "sequencerBlock"};

QColor keyColorB(const char* key)
{
    return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
}
} // namespace

// Looks up only what this level adds, the select label and the twelve blocks. A derived panel
// finds its own value row and controls afterwards, in its own constructor.
ZCCtlSeqPanelBase::ZCCtlSeqPanelBase(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                                     const QString& detailNib)
    : ZCSeqPanelBase(name, title, refStr, eid, parent, bodyNib, detailNib)
{
    findCommonOutlets();
}

ZCCtlSeqPanelBase::~ZCCtlSeqPanelBase() = default;

void ZCCtlSeqPanelBase::findCommonOutlets()
{
    using namespace ostrel_views;
    selectLbl_ = outlet<ZVLabel>("selectLbl");
    for (int i = 0; i < 12; ++i)
        blocks_[i] = outlet<ZVBlock>(kBlockRolesB[i]);
}

// Returns null both for a role that is not in the list and for a listed block the layout does not
// have, so callers cannot tell the two apart.
ostrel_views::ZVBlock* ZCCtlSeqPanelBase::block(const char* role) const
{
    for (int i = 0; i < 12; ++i)
        if (qstrcmp(kBlockRolesB[i], role) == 0) return blocks_[i];
    return nullptr;
}

// Binds the label row to the step values and then to the step tags, all on the one spec it
// returns. A null row skips the sizing only; the binding calls run regardless so that the tag
// count stays the same.
ViewSpec* ZCCtlSeqPanelBase::bindStepLabelRow(bool withCursor)
{
    using ostrel_views::ZVRow;
    ViewSpec* spec = ostrel_model::SliderRowSpec::create(mm());
    ZVRow* row = stepLabelRow_;
    if (row) {
        // A starting size of sixteen steps. Steps count from zero, so the last one is 15. The real
        // length arrives later, when updateParamId receives parameter 198 and calls setSeqSize.
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
    }
    bindDirect(row, kStepValueB, -1, spec);
    bindStepTags(row, spec);
    // The cursor's tag comes last and only on request, so passing false here makes one binding
    // fewer and moves every later tag.
    if (withCursor) extraTag(&ZVRow::setCursorTag, row, kCursorB, 0, spec);
    return spec;
}

// Gives a flag row the same sixteen-step starting size as the label row before binding it, so the
// columns line up until the sequence size arrives.
void ZCCtlSeqPanelBase::bindSizedFlagRow(ostrel_views::ZVMatrixRow* row, int32_t paramId)
{
    if (row) {
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
    }
    bindFlagRow(row, paramId);
}

// ---- shared set-up pieces ----

void ZCCtlSeqPanelBase::setupActionMenus()
{
    // Skip comes before select; both calls are made even if the layout has neither menu.
    setupActionMenu(skipActionMenu_, kTagSkipAction, "SkipAct", true);
    setupActionMenu(selectActionMenu_, kTagSelectAction, "SelAct", true);
}

void ZCCtlSeqPanelBase::setupTransportButtons()
{
    setupPlayStop();
    eventButton(resetBtn_, 5001, QString(), 1);
    if (resetBtn_) {
        // The same icon for on and off, so the reset button's picture does not change with its
        // value.
        resetBtn_->setOnIconType(10);
        resetBtn_->setOffIconType(10);
    }
}

void ZCCtlSeqPanelBase::setupRunSettings()
{
    label(runModeLbl_, QStringLiteral("Run Mode:"), 2);
    // Parameters 143, 411 and 412 are also the ones updateParamId copies into runMode_, loopMode_
    // and autoReset_, so an id changed here has to be changed there too.
    menu(runModeMenu_, 143, QStringLiteral("seqRunMode"));
    label(loopModeLbl_, QStringLiteral("Loop:"), 2);
    label(autoResetLbl_, QStringLiteral("Auto Reset:"), 2);
    const QStringList offOn = {QStringLiteral("Off"), QStringLiteral("On")};
    multi(loopModeMBtn_, 411, offOn);
    multi(autoResetMBtn_, 412, offOn);
}

void ZCCtlSeqPanelBase::setupRandomize()
{
    setupRandomizeControls(2012, true);
}

void ZCCtlSeqPanelBase::setupShiftButtons()
{
    button(shiftLeftBtn_, 5002, QStringLiteral("<<"), 1);
    button(shiftRightBtn_, 5003, QStringLiteral(">>"), 1);
}

void ZCCtlSeqPanelBase::setupStripePattern()
{
    label(stripePatternLbl_, QStringLiteral("Bg Stripe Pattern:"), 2);
    menu(stripePatternMenu_, 515, QStringLiteral("StrPat"));
}

void ZCCtlSeqPanelBase::setupBlocks()
{
    // Ten blocks take tags; the top and sequencer blocks are only styled.
    for (int i = 0; i < 10; ++i) {
        // A missing block still costs one tag. If a layout lacked spacer3Block, for example, the
        // fourth block would keep the tag it has in the full layout.
        if (blocks_[i])
            setupBlock(blocks_[i]);
        else
            takeTag();
    }
}

void ZCCtlSeqPanelBase::setupScroller()
{
    if (!horizScroller_) return;
    // The tag is set directly to 0 instead of being drawn from the running sequence, so having or
    // lacking a scroller does not shift other tags.
    horizScroller_->setTag(0);
    horizScroller_->setDrawBorder(false);
    horizScroller_->setOrientation(1);
    horizScroller_->setupForScrollView(seqScrollView_);
    horizScroller_->setMainColor(keyColorB("CadmoLightBlueClr"));
}

// Draws six thin lines: two across the left column, one down its right edge, two across the right
// column and one down its left edge. The drops are measured from the body's top edge. Each call
// creates new lines and overwrites bevels_, so a second call would leave the first six in place
// beneath them.
void ZCCtlSeqPanelBase::addBevels(double left2Drop, double right2Drop)
{
    if (!bodyView()) return;
    const double h = bodyView()->frame().height();
    ostrel_views::ZVBlock* rhSide = blocks_[4];
    // The right column begins where the right side block ends, at 558 + 10 = 568 in the shared
    // body layout. Without that block x is 0.
    const double x = rhSide ? rhSide->frame().right() : 0.0;
    // Vertical positions count upwards from the bottom. In the 330-point body, h - 68 is 262, in
    // the gap between the left controls block, which ends at 258, and the transport block, which
    // starts at 264. With a right drop of 222 the fifth line lies at 108, between the randomise
    // block ending at 104 and the controls block starting at 110.
    const QRectF frames[6] = {QRectF(0, h - 68, 93, 2), QRectF(0, h - left2Drop, 93, 2), QRectF(93, 0, 2, h),
                              QRectF(x + 2, h - 72, 68, 2), QRectF(x + 2, h - right2Drop, 68, 2), QRectF(x, 0, 2, h)};
    const QColor main = keyColorB("Gray3Clr");
    const QColor alt = keyColorB("Gray0Clr");
    for (int i = 0; i < 6; ++i) {
        auto* line = new ostrel_views::ZVBevel(frames[i], bodyView());
        line->setMainColor(main);
        line->setAltColor(alt);
        // A Qt child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        line->show();
        bevels_[i] = line;
    }
}

void ZCCtlSeqPanelBase::styleCommon(const QColor& base)
{
    const QColor border = QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), 0.7 * base.valueF(), 1.0);
    const QColor blockColor = QColor::fromHsvF(base.hsvHueF(), 0.1, 0.45, 1.0);
    const QColor light = keyColorB("VeryLightTextColor");
    const QColor gray5 = keyColorB("Gray5Clr");
    if (seqScrollView_) {
        // The content view draws the ground the rows leave free.
        QPalette palette = seqScrollView_->viewport()->palette();
        palette.setColor(QPalette::Window, base);
        seqScrollView_->viewport()->setPalette(palette);
        // Without this Qt would not fill the viewport with the palette's window colour, and the
        // base colour set above would not show.
        seqScrollView_->viewport()->setAutoFillBackground(true);
    }
    if (ostrel_views::ZVBlock* sequencer = blocks_[11]) sequencer->setViewStyle(2);
    // The left and right sides, the bottom, the top and the sequencer block: together they form
    // one surface around the step strip, with borders in the same colour so that no seams show.
    for (int i : {3, 4, 5, 10, 11})
        if (blocks_[i]) {
            blocks_[i]->setBackgroundColor(base);
            blocks_[i]->setBorderColor(base);
        }
    if (horizScroller_) horizScroller_->setBackgroundColor(base);
    // Ground and border both match the strip, which leaves only the gray text and details visible.
    // The clear buttons below are treated the same way.
    for (ostrel_views::ZVMenuButton* m : {skipActionMenu_, selectActionMenu_}) {
        if (!m) continue;
        m->setBackgroundColor(base);
        m->setBorderColor(base);
        m->setTextColor(gray5);
        m->setDetail1Color(gray5);
        m->setDetail2Color(gray5);
    }
    for (ostrel_views::ZVButton* b : {skipClearBtn_, selectClearBtn_}) {
        if (!b) continue;
        b->setViewStyle(0);
        b->setBackgroundColor(base);
        b->setBorderColor(base);
        b->setTextColor(gray5);
        b->setDetail1Color(gray5);
        b->setDetail2Color(gray5);
    }
    for (ostrel_views::ZVLabel* lbl : {skipLbl_, selectLbl_})
        if (lbl) lbl->setTextColor(gray5);
    // The first three blocks are the spacers, two points thick in the body layout. Filled with the
    // border colour, they act as dividing lines.
    for (int i = 0; i < 3; ++i)
        if (blocks_[i]) {
            blocks_[i]->setBackgroundColor(border);
            blocks_[i]->setBorderStyle(0);
        }
    // Transport and left controls round to the strip, the right ones away from it.
    for (int i : {6, 7, 8, 9}) {
        ostrel_views::ZVBlock* b = blocks_[i];
        if (!b) continue;
        b->setBackgroundColor(blockColor);
        b->setCornerRadius(10);
        // Blocks 6 and 7 stand left of the strip and round their right corners; 8 and 9 stand
        // right of it and round their left ones.
        if (i == 6 || i == 7) {
            b->setTopRightCornerStyle(1);
            b->setBottomRightCornerStyle(1);
        } else {
            b->setTopLeftCornerStyle(1);
            b->setBottomLeftCornerStyle(1);
        }
    }
    for (ostrel_views::ZVLabel* lbl : {recModeValueLbl_, playModeValueLbl_}) {
        if (!lbl) continue;
        lbl->setAllCornerStyles(1);
        lbl->setTextColor(light);
        lbl->setDrawBackground(true);
        lbl->setBackgroundColor(keyColorB("CadmoLightBlueClr"));
        lbl->setFontAttrs(ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("ZTinyWhiteLabelFont")));
    }
    if (editPlayRecModeBtn_) {
        editPlayRecModeBtn_->setAllCornerStyles(1);
        editPlayRecModeBtn_->setCornerRadius(7);
        editPlayRecModeBtn_->setDrawBorder(false);
        editPlayRecModeBtn_->setTextColor(light);
        editPlayRecModeBtn_->setDetail1Color(light);
        editPlayRecModeBtn_->setDetail2Color(light);
        editPlayRecModeBtn_->setBackgroundColor(keyColorB("Gray1p6Clr"));
        editPlayRecModeBtn_->setFontAttrs(
            ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("ZTinyWhiteLabelFont")));
    }
    if (resetBtn_) {
        resetBtn_->setDrawBorder(false);
        resetBtn_->setDetail1Color(light);
        resetBtn_->setDetail2Color(light);
    }
    if (playStopMBtn_) playStopMBtn_->setDetail1Color(light);
    // Rounded on the sides named, no border unless a menu.
    enum Side { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
    // The sides are bit flags, and a corner is rounded when either of the two sides it touches is
    // named. kRight (2) fails the tests against kLeft | kTop (5) and kLeft | kBottom (9) but
    // passes those against 6 and 10, so just the two right corners are rounded.
    auto round = [](ostrel_views::ZVView* v, int sides, bool isMenu) {
        if (!v) return;
        v->setCornerRadius(7);
        if (!isMenu) v->setDrawBorder(false);
        if (sides & (kLeft | kTop)) v->setTopLeftCornerStyle(1);
        if (sides & (kRight | kTop)) v->setTopRightCornerStyle(1);
        if (sides & (kLeft | kBottom)) v->setBottomLeftCornerStyle(1);
        if (sides & (kRight | kBottom)) v->setBottomRightCornerStyle(1);
    };
    round(playStopMBtn_, kRight, false);
    // In the body layout the rate menu is the top of a stack and the hard sync menu is two places
    // below it, with the rate mode menu left square between them. The randomise and shift pairs
    // sit side by side and round their outer ends.
    round(clockDivMenu_, kTop, true);
    round(hardSyncMenu_, kBottom, true);
    round(rndMenu_, kLeft, true);
    round(rndBtn_, kRight, false);
    round(shiftLeftBtn_, kLeft, false);
    round(shiftRightBtn_, kRight, false);
}

// ---- rate mode, size, scrolling ----

void ZCCtlSeqPanelBase::setSeqSize(int32_t size)
{
    // A damaged file may carry any number: the rows are never sized beyond what a sequence holds.
    size = std::clamp(size, 1, kMaxSeqSize);
    // The label, value, skip and select rows must have the same column count, or a step's value
    // and flags would no longer stand under its label. valueRow() is the derived panel's row and
    // may be null, like the others.
    for (ostrel_views::ZVRow* row : {static_cast<ostrel_views::ZVRow*>(stepLabelRow_), valueRow(),
                                     static_cast<ostrel_views::ZVRow*>(skipRow_),
                                     static_cast<ostrel_views::ZVRow*>(selRow_)})
        if (row) {
            row->setNumColsNumRows(size, 1);
            row->update();
        }
}

// Separate from setSeqSize, which changes the rows' columns but not the document they scroll in;
// updateParamId calls both, the rows first.
void ZCCtlSeqPanelBase::resizeSeqScrollViewNumCols(int32_t size) { resizeStepDocument(valueRow(), size); }

void ZCCtlSeqPanelBase::scrollViewFrameChanged() { debug("ZCCtlSeqPanel, step area frame changed\n"); }

// ---- parameter values and widget events ----

void ZCCtlSeqPanelBase::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                      int32_t ignoreTag)
{
    // A missing value is treated as 0 for each case below.
    const int32_t v = value ? value->getInt() : 0;
    switch (paramId) {
    case kParamRecModeB:
        recMode_ = v;
        if (recModeValueLbl_) recModeValueLbl_->setLabel(v != 0 ? QStringLiteral("RT") : QStringLiteral("STEP"));
        break;
    case kParamRecOnB:
        // Only the value 1 shows the record label; any other value hides it.
        if (v == 1)
            showIfNotVisible(recModeValueLbl_);
        else
            hideIfVisible(recModeValueLbl_);
        break;
    case kParamPlayModeB:
        runMode_ = v;
        // The shared labels are written first and mode 7 is then overwritten with this panel's
        // text, so the two statements cannot change places.
        ZCSeqPlayModeLabels::showPlayMode(playModeValueLbl_, v);
        if (v == kModTriggerPlayModeB && playModeValueLbl_) playModeValueLbl_->setLabel(QStringLiteral("MdTr"));
        break;
    case kParamRateModeB: setupForDivMode(v); break;
    case kParamSeqSizeB:
        setSeqSize(v);
        resizeSeqScrollViewNumCols(v);
        break;
    case kParamLoopModeB: loopMode_ = v; break;
    case kParamAutoResetB: autoReset_ = v; break;
    case kParamTriggerQuantizeB: triggerQuantize_ = v; break;
    default: break;
    }
    // Every id goes on to the module controller, including those handled above. The call names
    // ZCModuleCtlr, so an override added to ZCSeqPanelBase would be bypassed here.
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

bool ZCCtlSeqPanelBase::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    // Step markers are answered first, and a true result means min and max have been filled in.
    // Other ids are left to the module controller.
    if (stepMarkerRange(paramId, min, max)) return true;
    return ZCModuleCtlr::getMinMaxValuesForParamId(paramId, index, min, max);
}

// Reads the count from the label row, so it follows the clamped size that setSeqSize applied. It
// is 0 when the layout has no label row.
int32_t ZCCtlSeqPanelBase::currentStepCount() const { return stepLabelRow_ ? stepLabelRow_->numCols() : 0; }

} // namespace ostrel_oc_ctl
