/*
 * Runs the modal sheet that chooses a modulation's target, source type and value range. A run
 * either offers the modules of a stack to choose from or takes a parameter fixed by the caller;
 * both kinds prepare the widgets, then meet in runPanel, which blocks until the sheet closes.
 * During a run, menu changes come back through viewChangedIntValue, which has the ZCParamModHelper
 * refill the dependent widgets. The target and range getters read the widgets directly, so their
 * answers have to be fetched before another run sets the sheet up anew.
 */
#include "oc_ctl/panel/ZCAddModulationCtlr.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <QAbstractButton>
#include <QPushButton>

#include <algorithm>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

constexpr const char* kAddModLayout = "AddModProto";
constexpr int kAddModWidth = 420;
constexpr int kAddModHeight = 250;

// Label on the left, control on the right, one row; y counts from the panel's bottom.
void addModRow(ZCLayout& layout, QWidget* box, const char* role, const char* controlRole, float y, float controlWidth,
               bool menu)
{
    // The label ends at x 16 + 90 = 106 and the control starts at 112, which keeps the controls of
    // successive rows aligned whatever their width.
    addKitView<ZVLabel>(layout, QString::fromLatin1(role), box, QRectF(16, y, 90, 18));
    const QRectF frame(112, y, controlWidth, 18);
    if (menu)
        addKitView<ZVMenuButton>(layout, QString::fromLatin1(controlRole), box, frame);
    else
        addKitView<ZVNumberBox>(layout, QString::fromLatin1(controlRole), box, frame);
}

// The prompt across the top; the target rows (module, parameter, index) over the source rows
// (type, range) on a darker block; OK and Cancel at the bottom right.
void buildAddModLayout(ZCLayout& layout)
{
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("panel"), QSize(kAddModWidth, kAddModHeight), QStringLiteral("Add Modulation"));
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, kAddModWidth, kAddModHeight));
    // Added before the rows because later siblings are stacked above earlier ones. It spans y 52
    // to 132, behind the source rows at 104 and 80, and ends below the lowest target row at 138.
    addKitView<ZVBlock>(layout, QStringLiteral("bgBlock"), box, QRectF(10, 52, kAddModWidth - 20, 80));
    addKitView<ZVLabel>(layout, QStringLiteral("promptLbl"), box, QRectF(10, 212, kAddModWidth - 20, 24));
    addModRow(layout, box, "modLbl", "modMenu", 186, 280, true);
    addModRow(layout, box, "paramLbl", "paramMenu", 162, 280, true);
    addModRow(layout, box, "paramIndexLbl", "paramIndexNumBox", 138, 60, false);
    addModRow(layout, box, "typeLbl", "typeMenu", 104, 200, true);
    addModRow(layout, box, "minValueLbl", "minValueNumBox", 80, 70, false);
    // Shares the row of the minimum, whose box ends at x 112 + 70 = 182, so it is placed by hand
    // instead of through addModRow.
    addKitView<ZVLabel>(layout, QStringLiteral("maxValueLbl"), box, QRectF(196, 80, 90, 18));
    addKitView<ZVNumberBox>(layout, QStringLiteral("maxValueNumBox"), box, QRectF(292, 80, 70, 18));
    // With a width of 420, Cancel covers x 224 to 312 and OK 320 to 408, leaving 8 between them
    // and 12 to the right edge.
    for (auto [role, title, x] : {std::tuple{"okButton", "OK", kAddModWidth - 100},
                                  std::tuple{"cancelButton", "Cancel", kAddModWidth - 196}}) {
        auto* b = layout.add<QPushButton>(QString::fromLatin1(role), panel, QRectF(x, 12, 88, 28));
        b->setText(QString::fromLatin1(title));
        // Push buttons in a dialog are auto-default unless told otherwise, and Return typed in a
        // number box could then press one of them.
        b->setAutoDefault(false);
    }
}

const bool kAddModLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(kAddModLayout), buildAddModLayout);
    return true;
}();

// The timer mode is set on the menu model, not on the button, so it has to be applied again
// whenever the button receives another menu. A missing button or menu is skipped.
void toModalTimers(ZVMenuButton* button, bool modal)
{
    if (button && button->getZVMenu())
        button->getZVMenu()->setTimerMode(modal ? QStringLiteral("modal") : QStringLiteral("default"));
}

} // namespace

// Loads the layout, looks up its widgets by role and prepares them once; the runs reuse them. The
// dynamic casts leave a null pointer where a role is absent or has another type, which is why the
// set-up code tests the pointers.
ZCAddModulationCtlr::ZCAddModulationCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    (void)kAddModLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kAddModLayout));
    panel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("panel"));
    if (panel_) panel_->setObjectName(QStringLiteral("addModulationPanel"));
    auto outlet = [this](const char* role) { return layout_->outlet(QString::fromLatin1(role)); };
    promptLbl_ = dynamic_cast<ZVLabel*>(outlet("promptLbl"));
    modLbl_ = dynamic_cast<ZVLabel*>(outlet("modLbl"));
    modMenu_ = dynamic_cast<ZVMenuButton*>(outlet("modMenu"));
    paramLbl_ = dynamic_cast<ZVLabel*>(outlet("paramLbl"));
    paramMenu_ = dynamic_cast<ZVMenuButton*>(outlet("paramMenu"));
    typeLbl_ = dynamic_cast<ZVLabel*>(outlet("typeLbl"));
    typeMenu_ = dynamic_cast<ZVMenuButton*>(outlet("typeMenu"));
    paramIndexLbl_ = dynamic_cast<ZVLabel*>(outlet("paramIndexLbl"));
    paramIndexNumBox_ = dynamic_cast<ZVNumberBox*>(outlet("paramIndexNumBox"));
    minValueLbl_ = dynamic_cast<ZVLabel*>(outlet("minValueLbl"));
    minValueNumBox_ = dynamic_cast<ZVNumberBox*>(outlet("minValueNumBox"));
    maxValueLbl_ = dynamic_cast<ZVLabel*>(outlet("maxValueLbl"));
    maxValueNumBox_ = dynamic_cast<ZVNumberBox*>(outlet("maxValueNumBox"));
    bgBlock_ = dynamic_cast<ZVBlock*>(outlet("bgBlock"));
    if (auto* ok = dynamic_cast<QAbstractButton*>(outlet("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = dynamic_cast<QAbstractButton*>(outlet("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    applyColors();
    // Starts without a stack, which both kinds of run supply before using the helper. It has to
    // exist before setupWidgets makes this object the delegate, since viewChangedIntValue uses it
    // without a null test.
    paramModHelper_ = std::make_unique<ZCParamModHelper>(static_cast<ZCStackCtlr*>(nullptr));
    setupWidgets();
}

ZCAddModulationCtlr::~ZCAddModulationCtlr()
{
    // The parameter menu's model belongs to the target's panel, which may outlive the sheet.
    if (paramMenu_) paramMenu_->setZVMenu(nullptr);
    // Comes after the menu is detached, because paramMenu_ was obtained from this layout and must
    // still be valid for that call.
    layout_.reset();
}

// The target widgets take the colour of the box and the source widgets that of the darker block,
// so each group matches the ground it stands on.
void ZCAddModulationCtlr::applyColors()
{
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor bg2 = vm.getColor(QStringLiteral("z4NavBg2"));
    const QColor bg3 = vm.getColor(QStringLiteral("z4NavBg3"));
    if (auto* box = layout_->outletAs<ZVBox>(QStringLiteral("boxView"))) {
        box->setBackgroundColor(bg2);
        box->setDrawBackground(true);
    }
    for (ZVView* view : std::initializer_list<ZVView*>{modMenu_, paramMenu_, paramIndexNumBox_})
        if (view) view->setBackgroundColor(bg2);
    for (ZVView* view : std::initializer_list<ZVView*>{typeMenu_, minValueNumBox_, maxValueNumBox_, bgBlock_})
        if (view) view->setBackgroundColor(bg3);
    if (bgBlock_) bgBlock_->setDrawBackground(true);
}

void ZCAddModulationCtlr::setupWidgets()
{
    if (promptLbl_) {
        promptLbl_->setLabel(QString());
        promptLbl_->setJustification(ZVLabel::kCenter);
        promptLbl_->setFontAttrKey(QStringLiteral("ZGroupWhiteTitleFont"));
    }
    const std::pair<ZVLabel*, const char*> labels[] = {{modLbl_, "Module:"},       {paramLbl_, "Param:"},
                                                       {typeLbl_, "Type"},         {minValueLbl_, "Min Value"},
                                                       {maxValueLbl_, "Max Value"}, {paramIndexLbl_, "Index"}};
    for (const auto& [label, text] : labels) {
        if (!label) continue;
        label->setLabel(QString::fromLatin1(text));
        label->setJustification(ZVLabel::kRight);
    }
    // The tag is how viewChangedIntValue tells which widget changed, as they share this object as
    // their delegate.
    const std::pair<ZVView*, int32_t> tagged[] = {{typeMenu_, kTagType},         {minValueNumBox_, kTagMinValue},
                                                  {maxValueNumBox_, kTagMaxValue}, {modMenu_, kTagModule},
                                                  {paramMenu_, kTagParam},         {paramIndexNumBox_, kTagParamIndex}};
    for (const auto& [view, tag] : tagged) {
        if (!view) continue;
        view->setTag(tag);
        view->setDelegate(this);
    }
    if (typeMenu_) {
        typeMenu_->setZVMenu(ZVViewManager::instance().getMenuShared(QStringLiteral("AddModTypeMenu")));
        typeMenu_->selectItemWithTag(kTypeLfo);
    }
    // Pop-ups of a modal sheet track the mouse in the modal run's own loop.
    for (ZVMenuButton* menu : {modMenu_, paramMenu_, typeMenu_}) toModalTimers(menu, true);
    if (paramIndexNumBox_) {
        paramIndexNumBox_->setMode(1);
        // The box counts from 1 while parameter indexes count from 0, so index 0 is shown as 1.
        // Code that passes the box's value on as an index has to subtract one.
        paramIndexNumBox_->setMinValue(1.0f);
        paramIndexNumBox_->setMaxValue(float(kMaxParamIndex));
        paramIndexNumBox_->setIntValue(1);
    }
    for (ZVNumberBox* box : {minValueNumBox_, maxValueNumBox_})
        if (box) box->setMode(2);
    if (minValueNumBox_) minValueNumBox_->setFloatValue(0.0f);
    if (maxValueNumBox_) maxValueNumBox_->setFloatValue(1.0f);
}

// The prompt and the module and parameter menus exclude each other: a free run shows the menus, a
// fixed-target run shows the prompt. The type and range rows stay as they are, and the index row
// is left to showIndexWidgets.
void ZCAddModulationCtlr::setFreeFormShown(bool shown)
{
    for (ZVView* view : std::initializer_list<ZVView*>{modLbl_, modMenu_, paramLbl_, paramMenu_}) {
        if (shown)
            ZCBindingCtlr::showIfNotVisible(view);
        else
            ZCBindingCtlr::hideIfVisible(view);
    }
    if (shown)
        ZCBindingCtlr::hideIfVisible(promptLbl_);
    else
        ZCBindingCtlr::showIfNotVisible(promptLbl_);
}

// Kept apart from setFreeFormShown because in a free run the index row depends on the chosen
// parameter, not on the kind of run.
void ZCAddModulationCtlr::showIndexWidgets(bool shown)
{
    for (ZVView* view : std::initializer_list<ZVView*>{paramIndexLbl_, paramIndexNumBox_}) {
        if (shown)
            ZCBindingCtlr::showIfNotVisible(view);
        else
            ZCBindingCtlr::hideIfVisible(view);
    }
}

// The free run: the user picks module and parameter. Answers 1 for OK and 0 for Cancel, the close
// box, a missing group, stack or panel, or a stack whose module menu is empty.
int32_t ZCAddModulationCtlr::runModalForGroup(ZCGroupCtlr* group)
{
    result_ = 0;
    ZCStackCtlr* stack = group ? group->stackCtlr() : nullptr;
    if (!stack || !panel_) return result_;
    setFreeFormShown(true);
    groupCtlr_ = group;
    paramMetaPtr_ = nullptr;
    // Has to precede the update calls below, which look up modules through the helper's stack.
    paramModHelper_->setStackCtlr(stack);
    std::shared_ptr<ZVMenu> modules = stack->addModModuleMenu();
    const int32_t count = modules ? modules->numItems() : 0;
    // A stack without a module of its own has nothing to aim at; an earlier run's choice
    // belongs to another stack or to a module that may be gone.
    if (count == 0) {
        warn("ZCAddModCtlr, the stack has no module to modulate\n");
        return result_;
    }
    modMenu_->setZVMenu(modules);
    // With two or more entries the second is preselected, with one entry that one: three modules
    // give item 1, a single module item 0.
    ZVMenuItem* preselected = modules->itemAtIndex(count >= 2 ? 1 : 0);
    if (preselected) modMenu_->selectItemWithTag(preselected->tag());
    // The tags of the module menu are module ids, so the id is read back from the selection.
    const int32_t moduleId = modMenu_->selectedItemTag();
    paramModHelper_->updateViewsForModuleId(moduleId, modMenu_, paramMenu_);
    if (moduleId != lastFreeModId_) {
        // Another module: its parameters start at "None" and the range at 0 to 1.
        paramModHelper_->updateViewsForParamId(0, 0, modMenu_, paramMenu_, paramIndexNumBox_, minValueNumBox_,
                                               maxValueNumBox_);
        showIndexWidgets(false);
        lastFreeModId_ = moduleId;
    }
    // Done only now because updateViewsForModuleId may have given the button another menu, which
    // would still be in its default timer mode.
    toModalTimers(paramMenu_, true);
    const int32_t answer = runPanel(QStringLiteral("Add Modulation"));
    // The menu model belongs to the target's panel, so its default timers are restored before
    // control returns; the answer is held in a local until then.
    toModalTimers(paramMenu_, false);
    return answer;
}

// The fixed run: the caller names the module, parameter and zero-based index, and the user sets
// only the source type and range. A null `group` is accepted and the stack is then taken from the
// module's controller; a null `meta` or `modCtlr` answers 0 without showing the sheet.
int32_t ZCAddModulationCtlr::runModalForGroup(ZCGroupCtlr* group, ZCModuleCtlr* modCtlr,
                                              ostrel_model::ParamMeta* meta, int32_t index, const QString& moduleName)
{
    result_ = 0;
    if (!meta || !modCtlr || !panel_) return result_;
    groupCtlr_ = group;
    paramMetaPtr_ = meta;
    paramModHelper_->setStackCtlr(group ? group->stackCtlr() : modCtlr->stackCtlr());
    setFreeFormShown(false);
    showIndexWidgets(false);
    // Clamps, then shifts to the box's count from 1: index 0 gives 1, index 4 gives 5 if the limit
    // allows it, and a negative index gives 1.
    const int32_t shownIndex = std::clamp(index, 0, kMaxParamIndex - 1) + 1;
    // Set although the index row is hidden, because targetParamIndex reads this box.
    paramIndexNumBox_->setIntValue(shownIndex);
    const char* paramName = meta->getNameCStr();
    promptLbl_->setLabel(QStringLiteral("Add modulation to %1, param: %2, index: %3")
                             .arg(moduleName, QString::fromUtf8(paramName ? paramName : ""))
                             .arg(shownIndex));
    float min = 0.0f;
    float max = 1.0f;
    // A negative index is raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    // The range starts from 0 to 1 in case the call leaves the values alone.
    modCtlr->getMinMaxValuesForParamId(meta->getParamId(), uint32_t(std::max(0, index)), &min, &max);
    paramModHelper_->updateNumBoxesForParamMeta(meta, min, max, minValueNumBox_, maxValueNumBox_, true);
    return runPanel(QStringLiteral("Add Modulation To Parameter"));
}

// Blocks until the sheet closes and turns the dialog's code into 1 or 0, so a caller needs to know
// nothing of QDialog.
int32_t ZCAddModulationCtlr::runPanel(const QString& title)
{
    panel_->setWindowTitle(title);
    // OK and Cancel end the run through finish(); the close box ends it as Cancel does.
    result_ = ZCModalRunner::run(panel_) == QDialog::Accepted ? 1 : 0;
    return result_;
}

// Ending the dialog with done() lets the modal run in runPanel return, and runPanel then derives
// the same result from the dialog's code.
void ZCAddModulationCtlr::finish(int32_t result)
{
    result_ = result;
    if (panel_) panel_->done(result == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void ZCAddModulationCtlr::okAction()
{
    // A box may still be in typed entry when OK is pressed. It is moved on before finish ends the
    // run, since the getters read the boxes.
    for (ZVNumberBox* box : {paramIndexNumBox_, minValueNumBox_, maxValueNumBox_})
        if (box && box->entryActive()) box->makeNextValueActive();
    finish(1);
}

void ZCAddModulationCtlr::cancelAction() { finish(0); }

// Reacts to the module and parameter menus only. Changes of type, index and range need no
// follow-up here because the getters read those widgets when asked.
void ZCAddModulationCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag == kTagModule) {
        // The outgoing parameter menu gets its default timers back before the helper may replace
        // it; the incoming one is switched to modal afterwards. In the opposite order the old
        // panel's menu would keep the modal mode.
        toModalTimers(paramMenu_, false);
        paramModHelper_->updateViewsForModuleId(value, modMenu_, paramMenu_);
        toModalTimers(paramMenu_, true);
        return;
    }
    if (tag != kTagParam) return;
    // The helper takes the index counted from 0, so a box showing 3 passes 2. This also runs for
    // the value 0, \"None\", before the early return below.
    paramModHelper_->updateViewsForParamId(value, paramIndexNumBox_ ? paramIndexNumBox_->intValue() - 1 : 0, modMenu_,
                                           paramMenu_, paramIndexNumBox_, minValueNumBox_, maxValueNumBox_, true);
    if (value == 0) {
        showIndexWidgets(false);
        return;
    }
    // The callback carries only the parameter id, so the module comes from the present selection
    // of the module menu.
    ZCModuleCtlr* target = paramModHelper_->moduleCtlrForModuleId(targetModId());
    ostrel_model::ParamMeta* meta = target ? target->paramMetaForParamId(uint32_t(value)) : nullptr;
    // Without a description of the parameter the failure is logged and the index row keeps its
    // present visibility.
    if (!meta) {
        error("ZCAddModCtlr, no param meta for param id: %d\n", int(value));
        return;
    }
    // The index row appears only for a parameter that holds indexed values; for others there is
    // nothing to choose.
    showIndexWidgets(target->getNumIndexedValuesForParamId(uint32_t(value)) > 0);
}

int32_t ZCAddModulationCtlr::targetModId() const { return modMenu_ ? modMenu_->selectedItemTag() : 0; }

int32_t ZCAddModulationCtlr::targetParamId() const { return paramMenu_ ? paramMenu_->selectedItemTag() : 0; }

// 0 means that no parameter is chosen, either because \"None\" is selected or because the menu is
// missing.
int32_t ZCAddModulationCtlr::targetParamIndex() const
{
    // The answer counts from 1, as the box does, and is held between 1 and kMaxParamIndex, so a
    // box value of 0 is answered as 1.
    return paramIndexNumBox_ ? std::clamp(paramIndexNumBox_->intValue(), 1, kMaxParamIndex) : 1;
}

float ZCAddModulationCtlr::minParamValue() const { return minValueNumBox_ ? minValueNumBox_->floatValue() : 0.0f; }

// Without a box the answer is 1, the same upper end that setupWidgets puts in the box;
// minParamValue falls back to 0 likewise.
float ZCAddModulationCtlr::maxParamValue() const { return maxValueNumBox_ ? maxValueNumBox_->floatValue() : 1.0f; }

// Names the modules that the chosen source type calls for. The envelope with a sequenced trigger
// is the one type with two entries, envelope first and gate sequencer second; an unknown type
// gives an empty list, which a caller has to expect.
QStringList ZCAddModulationCtlr::modRefStringArray() const
{
    switch (typeMenu_ ? typeMenu_->selectedItemTag() : -1) {
    case kTypeLfo: return {QStringLiteral("Ostl_Lfo")};
    case kTypeSequencer: return {QStringLiteral("Ostl_ModSeq")};
    case kTypeEnvelopeSeqTrigger: return {QStringLiteral("Ostl_Envelope"), QStringLiteral("Ostl_GateSeq")};
    case kTypeEnvelope: return {QStringLiteral("Ostl_Envelope")};
    default: return {};
    }
}

} // namespace ostrel_oc_ctl
