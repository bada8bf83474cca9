/*
 * Follows a modulation target from module number to panel, from panel to parameter definition, and
 * from there to the limits and values of the number boxes. updateViewsForModuleId comes first,
 * because updateViewsForParamId takes the module from the module menu's selection rather than from
 * an argument. Both find the panel through moduleCtlrForModuleId, and the range ends up in
 * updateNumBoxesForParamMeta. The panel and stack pointers are not owned, so they must outlive
 * their use here.
 */
#include "oc_ctl/panel/ZCParamModHelper.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

#include <cmath>

namespace ostrel_oc_ctl {

namespace {

// Walks the stack in order and skips empty places; a null stack simply has no match.
ZCModuleCtlr* panelWithNumber(const ZCStackCtlr* stack, int32_t moduleId)
{
    if (!stack) return nullptr;
    for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = stack->moduleCtlrAt(i); panel && int32_t(panel->moduleEid().id) == moduleId)
            return panel;
    return nullptr;
}

} // namespace

ZCParamModHelper::ZCParamModHelper(ZCModuleCtlr* moduleCtlr)
    : moduleCtlr_(moduleCtlr), stackCtlr_(moduleCtlr ? moduleCtlr->stackCtlr() : nullptr)
{
}

ZCParamModHelper::ZCParamModHelper(ZCStackCtlr* stack) : stackCtlr_(stack) {}

// The late answer is not stored, so stackCtlr() can still return null while lookups already work
// through the panel's stack.
ZCStackCtlr* ZCParamModHelper::lookupStack() const
{
    // A panel's stack may have been joined after this helper was made.
    return stackCtlr_ ? stackCtlr_ : (moduleCtlr_ ? moduleCtlr_->stackCtlr() : nullptr);
}

// May be null when the helper has neither panel nor stack, so callers test it before logging.
ZCController* ZCParamModHelper::logger() const
{
    if (moduleCtlr_) return moduleCtlr_;
    return lookupStack();
}

ZCModuleCtlr* ZCParamModHelper::moduleCtlrForModuleId(int32_t moduleId) const
{
    ZCStackCtlr* stack = lookupStack();
    // Only 1 to 65535 can name a module; 0 means no target, and 70000 is turned down without a
    // search.
    if (!stack || moduleId <= 0 || moduleId > 0xFFFF) return nullptr;
    if (ZCModuleCtlr* panel = panelWithNumber(stack, moduleId)) return panel;
    // Module numbers are unique in the session: a target may sit in any stack of the rack.
    ZCGroupCtlr* group = stack->parentGroupCtlr();
    ZCRackCtlr* rack = group ? group->parentRackCtlr() : nullptr;
    for (int32_t g = 0; rack && g < rack->numGroups(); ++g) {
        ZCGroupCtlr* other = rack->groupCtlrAtIndex(g);
        // The helper's own stack was searched above. A group without a stack passes this test, and
        // panelWithNumber then finds nothing in it.
        if (!other || other->stackCtlr() == stack) continue;
        if (ZCModuleCtlr* panel = panelWithNumber(other->stackCtlr(), moduleId)) return panel;
    }
    return nullptr;
}

void ZCParamModHelper::updateViewsForModuleId(int32_t moduleId, ostrel_views::ZVMenuButton* moduleMenu,
                                              ostrel_views::ZVMenuButton* paramMenu)
{
    ZCModuleCtlr* target = moduleCtlrForModuleId(moduleId);
    if (!target) {
        // Only module 0 swaps in the "None" menu. An unknown number such as 12 returns here with
        // both menus as they were.
        if (moduleId != 0 || !paramMenu) return;
        if (!noTargetParamMenu_) {
            noTargetParamMenu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
            noTargetParamMenu_->addItemWithTitle(QStringLiteral("None"), 0);
        }
        paramMenu->setZVMenu(noTargetParamMenu_);
        return;
    }
    // Leaves the module menu on this number, which is where updateViewsForParamId reads it.
    if (moduleMenu && moduleMenu->selectedItemTag() != moduleId) moduleMenu->selectItemWithTag(moduleId);
    if (paramMenu) paramMenu->setZVMenu(target->getParamMenuShared());
}

void ZCParamModHelper::updateViewsForParamId(int32_t paramId, int32_t index, ostrel_views::ZVMenuButton* moduleMenu,
                                             ostrel_views::ZVMenuButton* paramMenu,
                                             ostrel_views::ZVNumberBox* indexBox, ostrel_views::ZVNumberBox* minBox,
                                             ostrel_views::ZVNumberBox* maxBox, bool setMinAndMax)
{
    if (paramId == 0) {
        if (paramMenu) paramMenu->selectItemWithTag(0);
        // The mode changes even on a refresh; only the values below depend on setMinAndMax. The
        // index box is not touched for parameter 0.
        for (ostrel_views::ZVNumberBox* box : {minBox, maxBox})
            if (box) box->setMode(2);
        // A refresh (the module lists came again) leaves the values the bindings show: the
        // module keeps its own range without a target.
        if (!setMinAndMax) return;
        if (minBox) minBox->setFloatValue(0.0f);
        if (maxBox) maxBox->setFloatValue(1.0f);
        return;
    }
    ZCController* log = logger();
    // A missing menu counts as no module, so a nonzero parameter is then logged and dropped.
    const int32_t moduleId = moduleMenu ? moduleMenu->selectedItemTag() : 0;
    if (moduleId == 0) {
        if (log) log->error("ZCParamModCtlr, paramId menu set, but no legal module! paramId: %d\n", int(paramId));
        return;
    }
    ZCModuleCtlr* target = moduleCtlrForModuleId(moduleId);
    // The sign is tested before the cast, as -1 would become parameter 4294967295. No view has
    // been changed up to this point, so a failed lookup leaves them all alone.
    ostrel_model::ParamMeta* meta = target && paramId > 0 ? target->paramMetaForParamId(uint32_t(paramId)) : nullptr;
    if (!meta) {
        if (log)
            log->error("ZCParamModCtlr, paramId menu set, paramId: %d, no paramMeta! (mod ctlr: %p)\n", int(paramId),
                       static_cast<void*>(target));
        return;
    }
    if (paramMenu && paramMenu->selectedItemTag() != paramId) paramMenu->selectItemWithTag(paramId);
    if (indexBox) {
        // A count of 16 sets the box's maximum to 16. A count of 0 means a plain parameter, and
        // the box is reset to 1 so that no index from the previous parameter remains.
        const int32_t count = target->getNumIndexedValuesForParamId(uint32_t(paramId));
        if (count > 0) {
            if (moduleCtlr_) ZCBindingCtlr::showIfNotVisible(indexBox);
            indexBox->setMaxValue(float(count));
        } else {
            if (moduleCtlr_) ZCBindingCtlr::hideIfVisible(indexBox);
            indexBox->setMaxValue(1.0f);
            indexBox->setIntValue(1);
        }
    }
    // 0 and 1 stand unless the target writes other values. A negative index asks for the range at
    // index 0, since the cast would make it a huge number.
    float min = 0.0f;
    float max = 1.0f;
    target->getMinMaxValuesForParamId(uint32_t(paramId), uint32_t(index < 0 ? 0 : index), &min, &max);
    updateNumBoxesForParamMeta(meta, min, max, minBox, maxBox, setMinAndMax);
}

void ZCParamModHelper::updateNumBoxesForParamMeta(const ostrel_model::ParamMeta* meta, float min, float max,
                                                  ostrel_views::ZVNumberBox* minBox,
                                                  ostrel_views::ZVNumberBox* maxBox, bool setMinAndMax)
{
    if (ZCController* log = logger())
        log->info("ZCParamModHelper updateNumBoxes, min: %f max: %f set'em: %d\n", double(min), double(max),
                  int(setMinAndMax));
    if (!meta) return;
    const uint32_t kind = meta->getValueType();
    if (kind == ostrel_model::ParamMeta::kValueFloat) {
        // Limits go in before values, here and for integers, so a new value is not set against the
        // previous parameter's range.
        for (ostrel_views::ZVNumberBox* box : {minBox, maxBox}) {
            if (!box) continue;
            box->setPrecision(2);
            box->setMinValue(min);
            box->setMaxValue(max);
        }
        if (!setMinAndMax) return;
        if (minBox) minBox->setFloatValue(min);
        if (maxBox) maxBox->setFloatValue(max);
        return;
    }
    if (kind != ostrel_model::ParamMeta::kValueInt) return;
    // A parameter stored from zero and shown from one (a channel, a step) is edited as shown.
    const int32_t shift = (meta->getFlags() & kShowsFromOneFlag) ? 1 : 0;
    for (ostrel_views::ZVNumberBox* box : {minBox, maxBox}) {
        if (!box) continue;
        box->setPrecision(0);
        box->setMinValue(min + float(shift));
        box->setMaxValue(max + float(shift));
    }
    if (!setMinAndMax) return;
    // Truncated toward zero before the shift: a minimum of 2.7 becomes 2, or 3 when counted from
    // one.
    if (minBox) minBox->setIntValue(int32_t(std::trunc(min)) + shift);
    if (maxBox) maxBox->setIntValue(int32_t(std::trunc(max)) + shift);
}

} // namespace ostrel_oc_ctl
