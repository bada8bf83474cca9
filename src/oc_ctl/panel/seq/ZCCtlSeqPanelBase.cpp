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

using ostrel_model::ParamBinding;
using ostrel_model::ViewSpec;
using ostrel_views::ZVView;

namespace {
constexpr int32_t kStartStepB = 14, kEndStepB = 15, kStepValueB = 21, kStepSkipValueB = 22, kCurrStepB = 186;
constexpr int32_t kCursorB = 489;
constexpr uint32_t kPropAllParamsChangedB = 7002;
constexpr uint32_t kParamRecModeB = 140, kParamRecOnB = 141, kParamPlayModeB = 143, kParamRateModeB = 168;
constexpr uint32_t kParamSeqSizeB = 198, kParamLoopModeB = 411, kParamAutoResetB = 412, kParamTriggerQuantizeB = 501;
// The label of play mode 7 on these panels ("MdPl" on the note sequencers').
constexpr int32_t kModTriggerPlayModeB = 7;

const char* const kBlockRolesB[12] = {"spacer1Block",  "spacer2Block",   "spacer3Block",   "lhSideSeqBlock",
                                     "rhSideSeqBlock", "bottomSeqBlock", "transportBlock", "lhSeqCtlsBlock",
                                     "rhSeqCtlsBlock", "rndCtlsBlock",   "topSeqBlock",    "sequencerBlock"};

QColor keyColorB(const char* key)
{
    return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
}

ostrel_base::String* modelStringB(ostrel_base::MemoryManager* mm, const QString& text)
{
    return ostrel_base::String::create(mm, text.toUtf8().constData());
}
} // namespace

ZCCtlSeqPanelBase::ZCCtlSeqPanelBase(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                                     const QString& detailNib)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, detailNib, parent)
{
    findCommonOutlets();
}

ZCCtlSeqPanelBase::~ZCCtlSeqPanelBase() = default;

QWidget* ZCCtlSeqPanelBase::findOutlet(const char* role) const
{
    const QString name = QString::fromLatin1(role);
    if (bodyView())
        if (QWidget* found = bodyView()->findChild<QWidget*>(name)) return found;
    if (detailView())
        if (QWidget* found = detailView()->findChild<QWidget*>(name)) return found;
    return nullptr;
}

void ZCCtlSeqPanelBase::findCommonOutlets()
{
    using namespace ostrel_views;
    resetBtn_ = outlet<ZVButton>("resetBtn");
    editPlayRecModeBtn_ = outlet<ZVButton>("editPlayRecModeBtn");
    editRunModeBtn_ = outlet<ZVButton>("editRunModeBtn");
    playStopMBtn_ = outlet<ZVMultiButton>("playStopMBtn");
    recModeValueLbl_ = outlet<ZVLabel>("recModeValueLbl");
    playModeValueLbl_ = outlet<ZVLabel>("playModeValueLbl");
    runModeLbl_ = outlet<ZVLabel>("runModeLbl");
    loopModeLbl_ = outlet<ZVLabel>("loopModeLbl");
    autoResetLbl_ = outlet<ZVLabel>("autoResetLbl");
    recModeLbl_ = outlet<ZVLabel>("recModeLbl");
    runModeMenu_ = outlet<ZVMenuButton>("runModeMenu");
    recModeMenu_ = outlet<ZVMenuButton>("recModeMenu");
    loopModeMBtn_ = outlet<ZVMultiButton>("loopModeMBtn");
    autoResetMBtn_ = outlet<ZVMultiButton>("autoResetMBtn");
    clockDivLbl_ = outlet<ZVLabel>("clockDivLbl");
    hardSyncLbl_ = outlet<ZVLabel>("hardSyncLbl");
    seqDirLbl_ = outlet<ZVLabel>("seqDirLbl");
    divModeLbl_ = outlet<ZVLabel>("divModeLbl");
    clockDivMenu_ = outlet<ZVMenuButton>("clockDivMenu");
    hardSyncMenu_ = outlet<ZVMenuButton>("hardSyncMenu");
    seqDirMenu_ = outlet<ZVMenuButton>("seqDirMenu");
    divModeMenu_ = outlet<ZVMenuButton>("divModeMenu");
    divNmrMenu_ = outlet<ZVMenuButton>("divNmrMenu");
    divDnrMenu_ = outlet<ZVMenuButton>("divDnrMenu");
    percentNumBox_ = outlet<ZVNumberBox>("percentNumBox");
    speedNumBox_ = outlet<ZVNumberBox>("speedNumBox");
    seqSizeLbl_ = outlet<ZVLabel>("seqSizeLbl");
    seqLenLbl_ = outlet<ZVLabel>("seqLenLbl");
    seqSizeMenu_ = outlet<ZVMenuButton>("seqSizeMenu");
    seqLenMenu_ = outlet<ZVMenuButton>("seqLenMenu");
    doubleSeqBtn_ = outlet<ZVButton>("doubleSeqBtn");
    shiftLeftBtn_ = outlet<ZVButton>("shiftLeftBtn");
    shiftRightBtn_ = outlet<ZVButton>("shiftRightBtn");
    seqScrollView_ = outlet<QScrollArea>("seqScrollView");
    seqDocument_ = seqScrollView_ ? seqScrollView_->widget() : nullptr;
    horizScroller_ = outlet<ZVScroller>("horizScroller");
    stepLabelRow_ = outlet<ZVStepLabelRow>("stepLabelRow");
    skipRow_ = outlet<ZVMatrixRow>("skipRow");
    selRow_ = outlet<ZVMatrixRow>("selRow");
    skipLbl_ = outlet<ZVLabel>("skipLbl");
    selectLbl_ = outlet<ZVLabel>("selectLbl");
    skipClearBtn_ = outlet<ZVButton>("skipClearBtn");
    selectClearBtn_ = outlet<ZVButton>("selectClearBtn");
    skipActionMenu_ = outlet<ZVMenuButton>("skipActionMenu");
    selectActionMenu_ = outlet<ZVMenuButton>("selectActionMenu");
    stripePatternLbl_ = outlet<ZVLabel>("stripePatternLbl");
    stripePatternMenu_ = outlet<ZVMenuButton>("stripePatternMenu");
    rndLbl_ = outlet<ZVLabel>("rndLbl");
    rndMenu_ = outlet<ZVMenuButton>("rndMenu");
    rndBtn_ = outlet<ZVButton>("rndBtn");
    for (int i = 0; i < 12; ++i)
        blocks_[i] = outlet<ZVBlock>(kBlockRolesB[i]);
}

ostrel_views::ZVBlock* ZCCtlSeqPanelBase::block(const char* role) const
{
    for (int i = 0; i < 12; ++i)
        if (qstrcmp(kBlockRolesB[i], role) == 0) return blocks_[i];
    return nullptr;
}

// ---- building blocks ----

ParamBinding* ZCCtlSeqPanelBase::bindDirect(ZVView* view, int32_t paramId, int32_t index, ViewSpec* spec)
{
    const int32_t tag = takeTag();
    if (view) {
        view->setTag(tag);
        view->setTagIndex(index);
        view->setDelegate(this);
    }
    return bindParamAt(tag, paramId, index, spec);
}

void ZCCtlSeqPanelBase::bindEventDirect(ZVView* view, int32_t eventId, ViewSpec* spec)
{
    const int32_t tag = takeTag();
    if (view) {
        view->setTag(tag);
        view->setDelegate(this);
    }
    auto* binding =
        ostrel_model::EventBinding::create(mm(), selfEid(), uint32_t(tag), targetEid(), uint32_t(eventId), 0);
    if (!binding) return;
    binding->setViewSpec(spec);
    addBinding(binding);
}

void ZCCtlSeqPanelBase::labelDirect(ostrel_views::ZVLabel* lbl, const QString& text, int32_t justification)
{
    const int32_t tag = takeTag();
    if (!lbl) return;
    lbl->setTag(tag);
    lbl->setLabel(text);
    if (justification != 0) lbl->setJustification(justification);
}

void ZCCtlSeqPanelBase::label(ostrel_views::ZVLabel* lbl, const QString& text, int32_t justification)
{
    if (lbl)
        setupLabel(lbl, text, justification);
    else
        takeTag();
}

ViewSpec* ZCCtlSeqPanelBase::buttonSpec(const char* text, uint32_t mode)
{
    return ostrel_model::ButtonSpec::createWithLabel(mm(), ostrel_base::String::create(mm(), text), mode);
}

ViewSpec* ZCCtlSeqPanelBase::menuSpec(const char* key)
{
    auto* spec = ostrel_model::MenuSpec::create(mm());
    spec->setMenuKey(ostrel_base::String::create(mm(), key));
    return spec;
}

void ZCCtlSeqPanelBase::menu(ostrel_views::ZVMenuButton* b, int32_t paramId, const QString& key)
{
    if (b) {
        setupMenu(b, paramId, 0, key);
        return;
    }
    bindParam(paramId, 0, menuSpec(key.toLatin1().constData()));
}

void ZCCtlSeqPanelBase::button(ostrel_views::ZVButton* b, int32_t paramId, const QString& text, uint32_t mode)
{
    if (b)
        setupButton(b, paramId, 0, text, mode);
    else
        bindParam(paramId, 0, ostrel_model::ButtonSpec::createWithLabel(mm(), modelStringB(mm(), text), mode));
}

void ZCCtlSeqPanelBase::eventButton(ostrel_views::ZVButton* b, int32_t eventId, const QString& text, uint32_t mode)
{
    if (b)
        setupButtonEvent(b, eventId, text, mode);
    else
        bindEventDirect(nullptr, eventId,
                        ostrel_model::ButtonSpec::createWithLabel(mm(), modelStringB(mm(), text), mode));
}

void ZCCtlSeqPanelBase::multi(ostrel_views::ZVMultiButton* b, int32_t paramId, const QStringList& labels)
{
    if (b)
        setupMultiButton(b, paramId, 0, labels);
    else
        bindParam(paramId, 0, ostrel_model::MultiButtonSpec::create(mm()));
}

void ZCCtlSeqPanelBase::numBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, int32_t type,
                               float min, float max)
{
    if (box)
        setupNumBox(box, paramId, index, type, min, max);
    else
        bindParam(paramId, index, ostrel_model::NumberBoxSpec::createWithRange(mm(), uint32_t(type), min, max));
}

void ZCCtlSeqPanelBase::fixedTag(ZVView* view, int32_t tag)
{
    if (!view) return;
    view->setTag(tag);
    view->setDelegate(this);
}

void ZCCtlSeqPanelBase::extraTag(void (ostrel_views::ZVRow::*setter)(int32_t), ostrel_views::ZVRow* row,
                                 int32_t paramId, int32_t index, ViewSpec* spec)
{
    if (row) (row->*setter)(nextTagNum_);
    bindParam(paramId, index, spec);
}

ViewSpec* ZCCtlSeqPanelBase::bindStepLabelRow(bool withCursor)
{
    using ostrel_views::ZVRow;
    ViewSpec* spec = ostrel_model::SliderRowSpec::create(mm());
    ZVRow* row = stepLabelRow_;
    if (row) {
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
    }
    bindDirect(row, kStepValueB, -1, spec);
    extraTag(&ZVRow::setSkipStepTag, row, kStepSkipValueB, -1, spec);
    extraTag(&ZVRow::setStartStepTag, row, kStartStepB, 0, spec);
    extraTag(&ZVRow::setEndStepTag, row, kEndStepB, 0, spec);
    extraTag(&ZVRow::setCurrStepTag, row, kCurrStepB, 0, spec);
    if (withCursor) extraTag(&ZVRow::setCursorTag, row, kCursorB, 0, spec);
    return spec;
}

void ZCCtlSeqPanelBase::bindFlagRow(ostrel_views::ZVMatrixRow* row, int32_t paramId)
{
    using ostrel_views::ZVRow;
    if (row) {
        row->setNumColsNumRows(16, 1);
        row->setStartStep(0);
        row->setEndStep(15);
        // A flag row shows no playing step, so a new step costs it nothing.
        row->setRedrawOnSetCurrStep(false);
    }
    ViewSpec* spec = ostrel_model::RowSpec::create(mm());
    bindDirect(row, paramId, -1, spec);
    extraTag(&ZVRow::setStartStepTag, row, kStartStepB, 0, spec);
    extraTag(&ZVRow::setEndStepTag, row, kEndStepB, 0, spec);
}

// ---- shared set-up pieces ----

void ZCCtlSeqPanelBase::setupEditButtons()
{
    fixedTag(editPlayRecModeBtn_, kTagEditPlayRecMode);
    if (editPlayRecModeBtn_) {
        editPlayRecModeBtn_->setViewStyle(0);
        editPlayRecModeBtn_->setMode(1);
        editPlayRecModeBtn_->setLabel(QString());
        editPlayRecModeBtn_->setOnIconType(24);
        editPlayRecModeBtn_->setOffIconType(24);
    }
    fixedTag(editRunModeBtn_, kTagEditRunMode);
    if (editRunModeBtn_) {
        editRunModeBtn_->setMode(1);
        editRunModeBtn_->setLabel(QStringLiteral("Edit Run Mode"));
        hideIfVisible(editRunModeBtn_);
    }
}

void ZCCtlSeqPanelBase::setupActionMenus()
{
    const std::pair<ostrel_views::ZVMenuButton*, const char*> actions[] = {{skipActionMenu_, "SkipAct"},
                                                                         {selectActionMenu_, "SelAct"}};
    const int32_t tags[] = {kTagSkipAction, kTagSelectAction};
    for (int i = 0; i < 2; ++i) {
        ostrel_views::ZVMenuButton* b = actions[i].first;
        fixedTag(b, tags[i]);
        if (!b) continue;
        b->setViewStyle(0);
        b->setMenuMode(1);
        b->setZVMenu(ostrel_views::ZVViewManager::instance().getMenuShared(QString::fromLatin1(actions[i].second)));
    }
}

void ZCCtlSeqPanelBase::setupTransportButtons()
{
    multi(playStopMBtn_, 150, {QStringLiteral("Stop"), QStringLiteral("Play")});
    if (playStopMBtn_) {
        playStopMBtn_->addIconType(7);
        playStopMBtn_->addIconType(6);
    }
    eventButton(resetBtn_, 5001, QString(), 1);
    if (resetBtn_) {
        resetBtn_->setOnIconType(10);
        resetBtn_->setOffIconType(10);
    }
}

void ZCCtlSeqPanelBase::setupRunSettings()
{
    label(runModeLbl_, QStringLiteral("Run Mode:"), 2);
    menu(runModeMenu_, 143, QStringLiteral("seqRunMode"));
    label(loopModeLbl_, QStringLiteral("Loop:"), 2);
    label(autoResetLbl_, QStringLiteral("Auto Reset:"), 2);
    const QStringList offOn = {QStringLiteral("Off"), QStringLiteral("On")};
    multi(loopModeMBtn_, 411, offOn);
    multi(autoResetMBtn_, 412, offOn);
}

void ZCCtlSeqPanelBase::setupRandomize()
{
    label(rndLbl_, QStringLiteral("Randomize"), 1);
    menu(rndMenu_, 370, QStringLiteral("Rndz"));
    eventButton(rndBtn_, 2012, QString(), 1);
    if (rndBtn_) {
        rndBtn_->setOnIconType(19);
        rndBtn_->setOffIconType(19);
        rndBtn_->setMainColor(QColor(Qt::red));
    }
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
        if (blocks_[i])
            setupBlock(blocks_[i]);
        else
            takeTag();
    }
}

void ZCCtlSeqPanelBase::setupScroller()
{
    if (!horizScroller_) return;
    horizScroller_->setTag(0);
    horizScroller_->setDrawBorder(false);
    horizScroller_->setOrientation(1);
    horizScroller_->setupForScrollView(seqScrollView_);
    horizScroller_->setMainColor(keyColorB("CadmoLightBlueClr"));
}

void ZCCtlSeqPanelBase::addBevels(double left2Drop, double right2Drop)
{
    if (!bodyView()) return;
    const double h = bodyView()->frame().height();
    ostrel_views::ZVBlock* rhSide = blocks_[4];
    const double x = rhSide ? rhSide->frame().right() : 0.0;
    const QRectF frames[6] = {QRectF(0, h - 68, 93, 2), QRectF(0, h - left2Drop, 93, 2), QRectF(93, 0, 2, h),
                              QRectF(x + 2, h - 72, 68, 2), QRectF(x + 2, h - right2Drop, 68, 2), QRectF(x, 0, 2, h)};
    const QColor main = keyColorB("Gray3Clr");
    const QColor alt = keyColorB("Gray0Clr");
    for (int i = 0; i < 6; ++i) {
        auto* line = new ostrel_views::ZVBevel(frames[i], bodyView());
        line->setMainColor(main);
        line->setAltColor(alt);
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
        seqScrollView_->viewport()->setAutoFillBackground(true);
    }
    if (ostrel_views::ZVBlock* sequencer = blocks_[11]) sequencer->setViewStyle(2);
    for (int i : {3, 4, 5, 10, 11})
        if (blocks_[i]) {
            blocks_[i]->setBackgroundColor(base);
            blocks_[i]->setBorderColor(base);
        }
    if (horizScroller_) horizScroller_->setBackgroundColor(base);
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
    round(clockDivMenu_, kTop, true);
    round(hardSyncMenu_, kBottom, true);
    round(rndMenu_, kLeft, true);
    round(rndBtn_, kRight, false);
    round(shiftLeftBtn_, kLeft, false);
    round(shiftRightBtn_, kRight, false);
}

// ---- rate mode, size, scrolling ----

void ZCCtlSeqPanelBase::setupForDivMode(int32_t mode)
{
    if (mode < 0 || mode > 3) return;
    ZVView* const controls[5] = {clockDivMenu_, divNmrMenu_, divDnrMenu_, percentNumBox_, speedNumBox_};
    static constexpr bool kShown[4][5] = {{true, false, false, false, false},
                                          {false, true, true, false, false},
                                          {false, false, false, true, false},
                                          {false, false, false, false, true}};
    for (int i = 0; i < 5; ++i) {
        if (kShown[mode][i])
            showIfNotVisible(controls[i]);
        else
            hideIfVisible(controls[i]);
    }
}

void ZCCtlSeqPanelBase::setSeqSize(int32_t size)
{
    // A damaged file may carry any number: the rows are never sized beyond what a sequence holds.
    size = std::clamp(size, 1, kMaxSeqSize);
    for (ostrel_views::ZVRow* row : {static_cast<ostrel_views::ZVRow*>(stepLabelRow_), valueRow(),
                                     static_cast<ostrel_views::ZVRow*>(skipRow_),
                                     static_cast<ostrel_views::ZVRow*>(selRow_)})
        if (row) {
            row->setNumColsNumRows(size, 1);
            row->update();
        }
}

void ZCCtlSeqPanelBase::resizeSeqScrollViewNumCols(int32_t size)
{
    size = std::clamp(size, 1, kMaxSeqSize);
    ostrel_views::ZVRow* measure = valueRow();
    if (!seqDocument_ || !measure) return;
    const float width = measure->cellWidthForSeqOfSize(size) * float(size);
    seqDocument_->resize(int(width), seqDocument_->height());
    // The rows span the whole document.
    for (QObject* child : seqDocument_->children())
        if (auto* row = qobject_cast<ostrel_views::ZVRow*>(child)) {
            QRectF frame = row->frame();
            frame.setWidth(width);
            row->setFrame(frame);
        }
    if (horizScroller_ && seqScrollView_) horizScroller_->updateForScrolledView(seqScrollView_);
    seqDocument_->update();
    if (skipRow_) skipRow_->update();
}

void ZCCtlSeqPanelBase::scrollStartStepToVisible()
{
    if (!stepLabelRow_ || !seqScrollView_ || !seqDocument_) return;
    const QRectF r = stepLabelRow_->startStepRect();
    const QPoint at = stepLabelRow_->mapTo(seqDocument_, QPoint(int(r.center().x()), 0));
    seqScrollView_->ensureVisible(at.x(), at.y(), int(r.width() / 2) + 1, 0);
}

void ZCCtlSeqPanelBase::scrollEndStepToVisible()
{
    if (!stepLabelRow_ || !seqScrollView_ || !seqDocument_) return;
    const QRectF r = stepLabelRow_->endStepRect();
    const QPoint at = stepLabelRow_->mapTo(seqDocument_, QPoint(int(r.center().x()), 0));
    seqScrollView_->ensureVisible(at.x(), at.y(), int(r.width() / 2) + 1, 0);
}

void ZCCtlSeqPanelBase::scrollViewFrameChanged() { debug("ZCCtlSeqPanel, step area frame changed\n"); }

void ZCCtlSeqPanelBase::viewIsChanging(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (stepLabelRow_ && tag > 0) {
        if (tag == stepLabelRow_->endStepTag())
            scrollEndStepToVisible();
        else if (tag == stepLabelRow_->startStepTag())
            scrollStartStepToVisible();
    }
    ZCModuleCtlr::viewIsChanging(tag, index, value, modFlags);
}

// ---- parameter values and widget events ----

void ZCCtlSeqPanelBase::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                      int32_t ignoreTag)
{
    const int32_t v = value ? value->getInt() : 0;
    switch (paramId) {
    case kParamRecModeB:
        recMode_ = v;
        if (recModeValueLbl_) recModeValueLbl_->setLabel(v != 0 ? QStringLiteral("RT") : QStringLiteral("STEP"));
        break;
    case kParamRecOnB:
        if (v == 1)
            showIfNotVisible(recModeValueLbl_);
        else
            hideIfVisible(recModeValueLbl_);
        break;
    case kParamPlayModeB:
        runMode_ = v;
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
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

void ZCCtlSeqPanelBase::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The action menus' items are 1 to 11; anything else names no action of the module.
    const bool actionItem = value >= 1 && value <= kActionItems;
    switch (tag) {
    case kTagSkipAction:
        if (actionItem) sendEvent(kEventSkipActionBase + uint32_t(value));
        break;
    case kTagSelectAction:
        if (actionItem) sendEvent(kEventSelectActionBase + uint32_t(value));
        break;
    case kTagEditPlayRecMode:
    case kTagEditRunMode:
        if (value == 1) editRunMode();
        break;
    default: break;
    }
    ZCModuleCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

bool ZCCtlSeqPanelBase::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    if ((paramId == uint32_t(kStartStepB) || paramId == uint32_t(kEndStepB)) && stepLabelRow_) {
        *min = 0.0f;
        *max = float(stepLabelRow_->numCols() - 1);
        return true;
    }
    return ZCModuleCtlr::getMinMaxValuesForParamId(paramId, index, min, max);
}

int32_t ZCCtlSeqPanelBase::currentStepCount() const { return stepLabelRow_ ? stepLabelRow_->numCols() : 0; }

void ZCCtlSeqPanelBase::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    askForAllValues();
}

void ZCCtlSeqPanelBase::handleEvent(ostrel_base::Event* event)
{
    ZCModuleCtlr::handleEvent(event);
    askForAllValues();
}

void ZCCtlSeqPanelBase::askForAllValues()
{
    // The panel listens for changed values once it has the module type's definitions.
    if (allValuesAsked_ || !paramMetaList()) return;
    allValuesAsked_ = true;
    setProperty(kPropAllParamsChangedB, nullptr, ostrel_base::Integer::create(mm(), 1));
}

void ZCCtlSeqPanelBase::editRunMode()
{
    std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr();
    if (!dialog) return;
    dialog->setRunMode(runMode_, recMode_, 0, autoReset_, triggerQuantize_, loopMode_, 0, 0, 0);
    tweakRunModeCtlr();
    dialog->runModal();
}

} // namespace ostrel_oc_ctl
