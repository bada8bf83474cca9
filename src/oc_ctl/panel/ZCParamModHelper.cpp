#include "oc_ctl/panel/ZCParamModHelper.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

namespace ostrel_oc_ctl {

ZCParamModHelper::ZCParamModHelper(ZCModuleCtlr* moduleCtlr)
    : moduleCtlr_(moduleCtlr), stackCtlr_(moduleCtlr ? moduleCtlr->stackCtlr() : nullptr)
{
}

ZCModuleCtlr* ZCParamModHelper::moduleCtlrForModuleId(int32_t moduleId) const
{
    // The stack may have been joined after this helper was made.
    ZCStackCtlr* stack = stackCtlr_ ? stackCtlr_ : (moduleCtlr_ ? moduleCtlr_->stackCtlr() : nullptr);
    if (!stack || !moduleCtlr_ || moduleId <= 0 || moduleId > 0xFFFF) return nullptr;
    // Modules of one stack differ only in their number.
    ostrel_base::EntityId eid = moduleCtlr_->moduleEid();
    eid.id = uint16_t(moduleId);
    return stack->getModuleCtlrForModId(eid);
}

void ZCParamModHelper::updateViewsForModuleId(int32_t moduleId, ostrel_views::ZVMenuButton* moduleMenu,
                                              ostrel_views::ZVMenuButton* paramMenu)
{
    ZCModuleCtlr* target = moduleCtlrForModuleId(moduleId);
    if (!target) return;
    if (moduleMenu && moduleMenu->selectedItemTag() != moduleId) moduleMenu->selectItemWithTag(moduleId);
    if (paramMenu) paramMenu->setZVMenu(target->getParamMenuShared());
}

void ZCParamModHelper::updateViewsForParamId(int32_t paramId, int32_t index, ostrel_views::ZVMenuButton* moduleMenu,
                                             ostrel_views::ZVMenuButton* paramMenu,
                                             ostrel_views::ZVNumberBox* indexBox, ostrel_views::ZVNumberBox* minBox,
                                             ostrel_views::ZVNumberBox* maxBox, bool setMinAndMax)
{
    ZCModuleCtlr* target = moduleMenu ? moduleCtlrForModuleId(moduleMenu->selectedItemTag()) : nullptr;
    if (!target || paramId < 0) return;
    ostrel_model::ParamMeta* meta = target->paramMetaForParamId(uint32_t(paramId));
    if (!meta) return;
    if (paramMenu) paramMenu->selectItemWithTag(paramId);
    if (indexBox) {
        if (meta->getArraySize() > 0) {
            indexBox->setMaxValue(float(meta->getArraySize()));
            ZCBindingCtlr::showIfNotVisible(indexBox);
        } else {
            indexBox->setMaxValue(1.0f);
            indexBox->setIntValue(1);
            ZCBindingCtlr::hideIfVisible(indexBox);
        }
    }
    float min = 0.0f;
    float max = 0.0f;
    if (!target->getMinMaxValuesForParamId(uint32_t(paramId), uint32_t(index < 0 ? 0 : index), &min, &max)) return;
    for (ostrel_views::ZVNumberBox* box : {minBox, maxBox}) {
        if (!box) continue;
        box->setMinValue(min);
        box->setMaxValue(max);
    }
    if (!setMinAndMax) return;
    if (minBox) minBox->setFloatValue(min);
    if (maxBox) maxBox->setFloatValue(max);
}

} // namespace ostrel_oc_ctl
