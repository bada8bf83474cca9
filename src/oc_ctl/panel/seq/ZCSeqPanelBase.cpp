// The step sequencer panels' shared part: outlets, building blocks that keep the tag order when a
// layout lacks a widget, and the run-time reactions every panel has.
#include "oc_ctl/panel/seq/ZCSeqPanelBase.h"

#include "base/Integer.h"
#include "base/String.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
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
constexpr int32_t kSeqBaseStartStep = 14, kSeqBaseEndStep = 15, kSeqBaseStepSkipValue = 22, kSeqBaseCurrStep = 186;

// The temporary byte array lives until the end of the statement, so the pointer stays valid
// throughout the create call.
ostrel_base::String* seqBaseString(ostrel_base::MemoryManager* mm, const QString& text)
{
    return ostrel_base::String::create(mm, text.toUtf8().constData());
}
} // namespace

ZCSeqPanelBase::ZCSeqPanelBase(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                               const QString& detailNib)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, detailNib, parent)
{
    // Runs after the base class constructor has been given the layout names. Widgets added later
    // are not picked up by this call.
    findSharedOutlets();
}

ZCSeqPanelBase::~ZCSeqPanelBase() = default;

// Searches all levels below the body first and the detail view second, so a name used in both
// yields the body's widget. Null means that neither view has it, or that neither view exists.
QWidget* ZCSeqPanelBase::findOutlet(const char* role) const
{
    const QString name = QString::fromLatin1(role);
    if (bodyView())
        if (QWidget* found = bodyView()->findChild<QWidget*>(name)) return found;
    if (detailView())
        if (QWidget* found = detailView()->findChild<QWidget*>(name)) return found;
    return nullptr;
}

// Outlets the layout lacks stay null, which is normal because the panels differ in their controls.
// Code that uses an outlet therefore has to test it or go through a building block that accepts
// null.
void ZCSeqPanelBase::findSharedOutlets()
{
    using namespace ostrel_views;
    playStopMBtn_ = outlet<ZVMultiButton>("playStopMBtn");
    resetBtn_ = outlet<ZVButton>("resetBtn");
    editPlayRecModeBtn_ = outlet<ZVButton>("editPlayRecModeBtn");
    editRunModeBtn_ = outlet<ZVButton>("editRunModeBtn");
    recModeValueLbl_ = outlet<ZVLabel>("recModeValueLbl");
    playModeValueLbl_ = outlet<ZVLabel>("playModeValueLbl");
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
    shiftLeftBtn_ = outlet<ZVButton>("shiftLeftBtn");
    shiftRightBtn_ = outlet<ZVButton>("shiftRightBtn");
    seqScrollView_ = outlet<QScrollArea>("seqScrollView");
    // The document is taken from the scroll area itself, so it is null exactly when there is no
    // scroll view or the view has no widget.
    seqDocument_ = seqScrollView_ ? seqScrollView_->widget() : nullptr;
    horizScroller_ = outlet<ZVScroller>("horizScroller");
    stepLabelRow_ = outlet<ZVStepLabelRow>("stepLabelRow");
    skipRow_ = outlet<ZVMatrixRow>("skipRow");
    selRow_ = outlet<ZVMatrixRow>("selRow");
    skipLbl_ = outlet<ZVLabel>("skipLbl");
    skipActionMenu_ = outlet<ZVMenuButton>("skipActionMenu");
    selectActionMenu_ = outlet<ZVMenuButton>("selectActionMenu");
    skipClearBtn_ = outlet<ZVButton>("skipClearBtn");
    selectClearBtn_ = outlet<ZVButton>("selectClearBtn");
    rndLbl_ = outlet<ZVLabel>("rndLbl");
    rndMenu_ = outlet<ZVMenuButton>("rndMenu");
    rndBtn_ = outlet<ZVButton>("rndBtn");
    seqSizeLbl_ = outlet<ZVLabel>("seqSizeLbl");
    seqLenLbl_ = outlet<ZVLabel>("seqLenLbl");
    runModeLbl_ = outlet<ZVLabel>("runModeLbl");
    recModeLbl_ = outlet<ZVLabel>("recModeLbl");
    loopModeLbl_ = outlet<ZVLabel>("loopModeLbl");
    autoResetLbl_ = outlet<ZVLabel>("autoResetLbl");
    stripePatternLbl_ = outlet<ZVLabel>("stripePatternLbl");
    seqSizeMenu_ = outlet<ZVMenuButton>("seqSizeMenu");
    seqLenMenu_ = outlet<ZVMenuButton>("seqLenMenu");
    runModeMenu_ = outlet<ZVMenuButton>("runModeMenu");
    recModeMenu_ = outlet<ZVMenuButton>("recModeMenu");
    stripePatternMenu_ = outlet<ZVMenuButton>("stripePatternMenu");
    loopModeMBtn_ = outlet<ZVMultiButton>("loopModeMBtn");
    autoResetMBtn_ = outlet<ZVMultiButton>("autoResetMBtn");
    doubleSeqBtn_ = outlet<ZVButton>("doubleSeqBtn");
}

// ---- building blocks ----

ParamBinding* ZCSeqPanelBase::bindDirect(ZVView* view, int32_t paramId, int32_t index, ViewSpec* spec)
{
    // The tag is taken even without a view, so the tags that follow are the same whether or not
    // the layout has this widget. If the next tag is 12 and the view is missing, the binding still
    // gets 12 and the next control 13.
    const int32_t tag = takeTag();
    if (view) {
        view->setTag(tag);
        view->setTagIndex(index);
        view->setDelegate(this);
    }
    return bindParamAt(tag, paramId, index, spec);
}

void ZCSeqPanelBase::bindEventDirect(ZVView* view, int32_t eventId, ViewSpec* spec)
{
    // As in bindDirect, the tag is used up first, so neither a missing view nor a failed binding
    // shifts the later tags.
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

void ZCSeqPanelBase::labelDirect(ostrel_views::ZVLabel* lbl, const QString& text, int32_t justification)
{
    // A label has no binding, yet it uses up a tag to keep the numbering. A justification of 0
    // leaves the label's own setting alone.
    const int32_t tag = takeTag();
    if (!lbl) return;
    lbl->setTag(tag);
    lbl->setLabel(text);
    if (justification != 0) lbl->setJustification(justification);
}

void ZCSeqPanelBase::label(ostrel_views::ZVLabel* lbl, const QString& text, int32_t justification)
{
    if (lbl)
        setupLabel(lbl, text, justification);
    else
        takeTag();
}

ViewSpec* ZCSeqPanelBase::buttonSpec(const char* text, uint32_t mode)
{
    return ostrel_model::ButtonSpec::createWithLabel(mm(), ostrel_base::String::create(mm(), text), mode);
}

ViewSpec* ZCSeqPanelBase::menuSpec(const char* key)
{
    auto* spec = ostrel_model::MenuSpec::create(mm());
    spec->setMenuKey(ostrel_base::String::create(mm(), key));
    return spec;
}

// Without a button the parameter is still bound, with the same menu key, so the tag order and the
// bindings do not depend on the layout.
void ZCSeqPanelBase::menu(ostrel_views::ZVMenuButton* b, int32_t paramId, const QString& key)
{
    if (b) {
        setupMenu(b, paramId, 0, key);
        return;
    }
    auto* spec = ostrel_model::MenuSpec::create(mm());
    spec->setMenuKey(seqBaseString(mm(), key));
    bindParam(paramId, 0, spec);
}

void ZCSeqPanelBase::button(ostrel_views::ZVButton* b, int32_t paramId, const QString& text, uint32_t mode)
{
    if (b)
        setupButton(b, paramId, 0, text, mode);
    else
        bindParam(paramId, 0, ostrel_model::ButtonSpec::createWithLabel(mm(), seqBaseString(mm(), text), mode));
}

// The counterpart of button for an event instead of a parameter. The missing-widget case passes a
// null view to bindEventDirect, which then only takes the tag and adds the binding.
void ZCSeqPanelBase::eventButton(ostrel_views::ZVButton* b, int32_t eventId, const QString& text, uint32_t mode)
{
    if (b)
        setupButtonEvent(b, eventId, text, mode);
    else
        bindEventDirect(nullptr, eventId,
                        ostrel_model::ButtonSpec::createWithLabel(mm(), seqBaseString(mm(), text), mode));
}

// The labels belong to the widget, so without one they are dropped and the spec is created without
// them.
void ZCSeqPanelBase::multi(ostrel_views::ZVMultiButton* b, int32_t paramId, const QStringList& labels)
{
    if (b)
        setupMultiButton(b, paramId, 0, labels);
    else
        bindParam(paramId, 0, ostrel_model::MultiButtonSpec::create(mm()));
}

// Unlike the menu and button helpers, this one lets the caller choose the parameter index, and
// both paths pass it on along with the range.
void ZCSeqPanelBase::numBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, int32_t type, float min,
                            float max)
{
    if (box)
        setupNumBox(box, paramId, index, type, min, max);
    else
        bindParam(paramId, index, ostrel_model::NumberBoxSpec::createWithRange(mm(), uint32_t(type), min, max));
}

// Both paths use the knob type 2 and index 0; keep them in step when changing either.
void ZCSeqPanelBase::knob(ostrel_views::ZVKnob* k, int32_t paramId, float min, float max)
{
    if (k)
        setupKnob(k, paramId, 0, min, max, 2);
    else
        bindParam(paramId, 0, ostrel_model::KnobSpec::create(mm(), 2, min, max));
}

// For views with a constant tag: the running tag counter is not touched and no binding is made.
// The view reports to this panel, which has to recognise the tag in its own handlers.
void ZCSeqPanelBase::fixedTag(ZVView* view, int32_t tag)
{
    if (!view) return;
    view->setTag(tag);
    view->setDelegate(this);
}

void ZCSeqPanelBase::propertyMenu(ostrel_views::ZVMenuButton* b, uint32_t propertyId,
                                  std::shared_ptr<ostrel_views::ZVMenu> menuModel)
{
    if (b) {
        setupMenuProperty(b, int32_t(propertyId), 0, std::move(menuModel));
        return;
    }
    auto* binding = ostrel_model::PropertyBinding::createEmpty(mm(), selfEid());
    // Taken before the null test, so that a binding that could not be created still uses up its
    // tag.
    const int32_t tag = takeTag();
    if (!binding) return;
    binding->setTag(uint32_t(tag));
    binding->setTargetEid(targetEid());
    binding->setPropertyId(propertyId);
    binding->setIndex(0);
    // Without a button there is nothing to show the menu model, so the spec is made without it.
    binding->setViewSpec(ostrel_model::MenuSpec::create(mm()));
    addBinding(binding);
}

void ZCSeqPanelBase::extraTag(void (ostrel_views::ZVRow::*setter)(int32_t), ostrel_views::ZVRow* row,
                              int32_t paramId, int32_t index, ViewSpec* spec)
{
    // Only peeks at the counter; the bindParam call right after it takes that same tag. With the
    // next tag at 40, the row is told 40, the binding gets 40 and the counter moves on to 41.
    // Nothing that takes a tag may come between the two lines.
    if (row) (row->*setter)(nextTagNum_);
    bindParam(paramId, index, spec);
}

// Uses four tags in the fixed order skip, start, end, current. The skip value is bound with index
// -1, the three step positions with index 0.
void ZCSeqPanelBase::bindStepTags(ostrel_views::ZVRow* row, ViewSpec* spec)
{
    using ostrel_views::ZVRow;
    extraTag(&ZVRow::setSkipStepTag, row, kSeqBaseStepSkipValue, -1, spec);
    extraTag(&ZVRow::setStartStepTag, row, kSeqBaseStartStep, 0, spec);
    extraTag(&ZVRow::setEndStepTag, row, kSeqBaseEndStep, 0, spec);
    extraTag(&ZVRow::setCurrStepTag, row, kSeqBaseCurrStep, 0, spec);
}

void ZCSeqPanelBase::bindFlagRow(ostrel_views::ZVMatrixRow* row, int32_t paramId)
{
    using ostrel_views::ZVRow;
    // A flag row shows no playing step, so a new step costs it nothing.
    if (row) row->setRedrawOnSetCurrStep(false);
    ViewSpec* spec = ostrel_model::RowSpec::create(mm());
    // The row itself takes the first of three tags, and start and end step follow. No skip or
    // current-step tag is set, and the three bindings share one spec.
    bindDirect(row, paramId, -1, spec);
    extraTag(&ZVRow::setStartStepTag, row, kSeqBaseStartStep, 0, spec);
    extraTag(&ZVRow::setEndStepTag, row, kSeqBaseEndStep, 0, spec);
}

void ZCSeqPanelBase::setupActionMenu(ostrel_views::ZVMenuButton* b, int32_t tag, const char* menuKey, bool plainStyle)
{
    // fixedTag accepts null by itself; the calls below do not, hence the test after it. The chosen
    // item comes back through viewChangedIndexIntValue under this tag.
    fixedTag(b, tag);
    if (!b) return;
    if (plainStyle) b->setViewStyle(0);
    b->setMenuMode(1);
    b->setZVMenu(ostrel_views::ZVViewManager::instance().getMenuShared(QString::fromLatin1(menuKey)));
}

// Both buttons have fixed tags and open the same run-mode dialog when they report the value 1.
void ZCSeqPanelBase::setupEditButtons(bool plainPlayRecStyle)
{
    fixedTag(editPlayRecModeBtn_, kTagEditPlayRecMode);
    if (editPlayRecModeBtn_) {
        if (plainPlayRecStyle) editPlayRecModeBtn_->setViewStyle(0);
        editPlayRecModeBtn_->setMode(1);
        editPlayRecModeBtn_->setLabel(QString());
        // The same icon is set for both states, so the button looks alike on and off.
        editPlayRecModeBtn_->setOnIconType(24);
        editPlayRecModeBtn_->setOffIconType(24);
    }
    fixedTag(editRunModeBtn_, kTagEditRunMode);
    if (editRunModeBtn_) {
        editRunModeBtn_->setMode(1);
        editRunModeBtn_->setLabel(QStringLiteral("Edit Run Mode"));
        // The run-mode button starts hidden, although its tag and delegate are already in place
        // for when it is shown.
        hideIfVisible(editRunModeBtn_);
    }
}

void ZCSeqPanelBase::setupPlayStop()
{
    // Binds parameter 150 even when the button is missing; only the icons below need the widget.
    multi(playStopMBtn_, 150, {QStringLiteral("Stop"), QStringLiteral("Play")});
    if (playStopMBtn_) {
        playStopMBtn_->addIconType(7);
        playStopMBtn_->addIconType(6);
    }
}

// Label, menu and button take their tags in this order. The id is an event id when isEvent is true
// and a parameter id otherwise, so the flag has to agree with it.
void ZCSeqPanelBase::setupRandomizeControls(int32_t id, bool isEvent)
{
    label(rndLbl_, QStringLiteral("Randomize"), 1);
    menu(rndMenu_, 370, QStringLiteral("Rndz"));
    if (isEvent)
        eventButton(rndBtn_, id, QString(), 1);
    else
        button(rndBtn_, id, QString(), 1);
    // The outlet may be null even though its binding was made above.
    if (rndBtn_) {
        rndBtn_->setOnIconType(19);
        rndBtn_->setOffIconType(19);
        rndBtn_->setMainColor(QColor(Qt::red));
    }
}

// ---- geometry ----

QRectF ZCSeqPanelBase::upFrame(const QWidget* view)
{
    if (!view) return {};
    // Kit views already keep a y-up frame, so only plain Qt widgets need the conversion below.
    if (auto* kit = dynamic_cast<const ZVView*>(view)) return kit->frame();
    const QRect g = view->geometry();
    // In a parent 200 high, a widget at y 30 with height 20 gets the y-up position 200 - 30 - 20 =
    // 150. Without a parent the height is y plus the widget's own height, because QRect's bottom
    // is one less than that, and the result is 0.
    const int parentHeight = view->parentWidget() ? view->parentWidget()->height() : g.bottom() + 1;
    return QRectF(g.x(), parentHeight - g.y() - g.height(), g.width(), g.height());
}

void ZCSeqPanelBase::setUpFrame(QWidget* view, const QRectF& frame)
{
    if (!view) return;
    if (auto* kit = dynamic_cast<ZVView*>(view)) {
        kit->setFrame(frame);
        return;
    }
    // The reverse of upFrame: y 150 and height 20 in a parent 200 high give the Qt position 30.
    // Without a parent the widget lands at the top, and fractions are rounded to whole points.
    const int parentHeight = view->parentWidget() ? view->parentWidget()->height() : int(frame.bottom());
    view->setGeometry(QRectF(frame.x(), parentHeight - frame.y() - frame.height(), frame.width(), frame.height())
                          .toRect());
}

// ---- run time ----

void ZCSeqPanelBase::setupForDivMode(int32_t mode)
{
    // The mode indexes the table below, so values outside 0 to 3 are turned away here and leave
    // the controls as they are.
    if (mode < 0 || mode > 3) return;
    // The order must match the columns of kShown. Mode 1, for example, shows the second and third
    // entries and hides the other three.
    ZVView* const controls[5] = {clockDivMenu_, divNmrMenu_, divDnrMenu_, percentNumBox_, speedNumBox_};
    // Which controls each mode shows: 0 the division menu, 1 the ratio pair, 2 the percentage,
    // 3 the speed.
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

void ZCSeqPanelBase::resizeStepDocument(ostrel_views::ZVRow* measure, int32_t size)
{
    // A size of 0 or less counts as one step, and sizes above kMaxSeqSize are cut to it, so the
    // document never gets an empty width.
    size = std::clamp(size, 1, kMaxSeqSize);
    if (!seqDocument_ || !measure) return;
    // The measuring row decides the cell width for this size, and the total is a whole number of
    // cells: 32 points for 16 steps would give 512.
    const double width = double(measure->cellWidthForSeqOfSize(size)) * size;
    seqDocument_->resize(int(width), seqDocument_->height());
    // The rows span the whole document.
    for (QObject* child : seqDocument_->children())
        if (auto* row = qobject_cast<ostrel_views::ZVRow*>(child)) {
            // Only direct children that are rows are widened, and only their width changes. Rows
            // nested deeper, such as inside a scroll view in the document, and the rows' column
            // counts are left to the caller.
            QRectF frame = row->frame();
            frame.setWidth(width);
            row->setFrame(frame);
        }
    // Has to come after the resize, since the scroller is updated from the scrolled view and would
    // otherwise reflect the old width.
    if (horizScroller_ && seqScrollView_) horizScroller_->updateForScrolledView(seqScrollView_);
    seqDocument_->update();
    if (skipRow_) skipRow_->update();
}

void ZCSeqPanelBase::scrollStartStepToVisible()
{
    if (!stepLabelRow_ || !seqScrollView_ || !seqDocument_) return;
    const QRectF r = stepLabelRow_->startStepRect();
    // The label row's coordinates are translated into the document's, which is what ensureVisible
    // expects.
    const QPoint at = stepLabelRow_->mapTo(seqDocument_, QPoint(int(r.center().x()), 0));
    // The point is the middle of the step, so the margin of half a cell plus one brings the whole
    // cell into view: 17 points for a cell of 32.
    seqScrollView_->ensureVisible(at.x(), at.y(), int(r.width() / 2) + 1, 0);
}

void ZCSeqPanelBase::scrollEndStepToVisible()
{
    // Mirrors scrollStartStepToVisible for the end step. Either one does nothing when the layout
    // has no label row or strip.
    if (!stepLabelRow_ || !seqScrollView_ || !seqDocument_) return;
    const QRectF r = stepLabelRow_->endStepRect();
    const QPoint at = stepLabelRow_->mapTo(seqDocument_, QPoint(int(r.center().x()), 0));
    seqScrollView_->ensureVisible(at.x(), at.y(), int(r.width() / 2) + 1, 0);
}

void ZCSeqPanelBase::viewIsChanging(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // Keeps a start or end marker in view while it is being changed. Only positive tags are
    // compared with the markers' tags, and the change goes on to the base class in every case.
    if (stepLabelRow_ && tag > 0) {
        if (tag == stepLabelRow_->endStepTag())
            scrollEndStepToVisible();
        else if (tag == stepLabelRow_->startStepTag())
            scrollStartStepToVisible();
    }
    ZCModuleCtlr::viewIsChanging(tag, index, value, modFlags);
}

bool ZCSeqPanelBase::stepMarkerRange(uint32_t paramId, float* min, float* max) const
{
    // For other parameters, or without a label row, the result is false and min and max stay
    // untouched, so callers must test it before using them.
    if ((paramId != uint32_t(kSeqBaseStartStep) && paramId != uint32_t(kSeqBaseEndStep)) || !stepLabelRow_)
        return false;
    *min = 0.0f;
    *max = float(stepLabelRow_->numCols() - 1);
    return true;
}

void ZCSeqPanelBase::openRunModeDialog(int32_t midiTrans, int32_t recVelocity, int32_t usePitch, int32_t useMod)
{
    // The local shared pointer keeps the dialog alive until runModal returns.
    std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr();
    if (!dialog) return;
    dialog->setRunMode(runMode_, recMode_, midiTrans, autoReset_, triggerQuantize_, loopMode_, recVelocity, usePitch,
                       useMod);
    // The subclass's adjustments come after the settings are filled in and before the dialog runs,
    // so they can build on the values and are in place when the user sees it.
    tweakRunModeCtlr();
    dialog->runModal();
}

void ZCSeqPanelBase::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The action menus' items are 1 to 11; anything else names no action of the module.
    const bool actionItem = value >= 1 && value <= kActionItems;
    switch (tag) {
    case kTagSkipAction:
        // The item number is added to the event base, so item 3 sends the base plus 3. Without the
        // range test another value would send the id of some unrelated event.
        if (actionItem) sendEvent(kEventSkipActionBase + uint32_t(value));
        break;
    case kTagSelectAction:
        if (actionItem) sendEvent(kEventSelectActionBase + uint32_t(value));
        break;
    case kTagEditPlayRecMode:
    case kTagEditRunMode:
        // Only the value 1 opens the dialog, so the button's return to 0 does not open it again.
        if (value == 1) editRunMode();
        break;
    default: break;
    }
    ZCModuleCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

// Passes 0 for the four settings that this class keeps no members for.
void ZCSeqPanelBase::editRunMode() { openRunModeDialog(0, 0, 0, 0); }

void ZCSeqPanelBase::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    // If the definitions are already there, the request goes out now; otherwise handleEvent
    // repeats the attempt.
    askForAllValues();
}

void ZCSeqPanelBase::handleEvent(ostrel_base::Event* event)
{
    ZCModuleCtlr::handleEvent(event);
    // The base class handles the event first, because that event may be the one that brings the
    // definitions. This runs on every event, but askForAllValues sends its request only once.
    askForAllValues();
}

void ZCSeqPanelBase::askForAllValues()
{
    // The panel listens for changed values once it has the module type's definitions.
    if (allValuesAsked_ || !paramMetaList()) return;
    // Set before the property is sent, so an event handled during that call cannot start a second
    // request. While the definitions are missing the flag stays false, and the next event tries
    // again.
    allValuesAsked_ = true;
    setProperty(kPropAllParamsChanged, nullptr, ostrel_base::Integer::create(mm(), 1));
}

} // namespace ostrel_oc_ctl
