// A modulation source inserted from the add-modulation sheet: the source module (and, for a
// triggered envelope, its trigger sequencer) goes in just before the module it drives, with its
// target, range and name set by the insertion's extra events, so the new module drives its
// target from its first cycle and its panel shows the target at once.
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/ArrayList.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

namespace ostrel_oc_ctl {

namespace {

// What the source modules define to drive another module's parameter.
constexpr uint32_t kParamDrivesNothing = 41;
constexpr uint32_t kParamTargetModule = 120;
constexpr uint32_t kParamTargetParam = 121;
constexpr uint32_t kParamTargetIndex = 123;
constexpr uint32_t kParamRoundToInt = 175;
constexpr uint32_t kParamAutoScale = 176;
constexpr uint32_t kParamIntTarget = 330;
constexpr uint32_t kParamTargetMin = 331;
constexpr uint32_t kParamTargetMax = 332;
// The trigger sequencer's clock division: one trigger a bar.
constexpr uint32_t kParamClockDiv = 19;
constexpr int32_t kTriggerClockDiv = 12;
constexpr uint32_t kPropModuleName = 4001;

void addParam(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* list, uint32_t paramId,
              const ostrel_base::ParamValue& value)
{
    list->add(ostrel_event::ParamChangeCommand::create(mm, ostrel_base::EntityId{}, ostrel_base::EntityId{}, paramId,
                                                       0, value, 0));
}

void addName(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* list, const QString& name)
{
    list->add(ostrel_event::PropertyCommand::createSet(mm, ostrel_base::EntityId{}, ostrel_base::EntityId{},
                                                       kPropModuleName, nullptr,
                                                       ostrel_base::String::create(mm, name.toUtf8().constData())));
}

} // namespace

ZCAddModulationCtlr* ZCRackCtlr::addModulationCtlr()
{
    if (!addModulationCtlr_) addModulationCtlr_ = std::make_unique<ZCAddModulationCtlr>(mainCtlr());
    return addModulationCtlr_.get();
}

void ZCRackCtlr::performAddModulation()
{
    ZCGroupCtlr* group = currGroupCtlr();
    if (!group) return;
    ZCAddModulationCtlr* sheet = addModulationCtlr();
    if (sheet->runModalForGroup(group) != 1) return;
    insertModulationWithModCtlr(sheet);
}

void ZCRackCtlr::insertModulationWithModCtlr(ZCAddModulationCtlr* dialog)
{
    if (!dialog || dialog->result() != 1) return;
    const int32_t modId = dialog->targetModId();
    const int32_t paramId = dialog->targetParamId();
    if (modId <= 0 || paramId <= 0) return;
    insertModulationWithModCtlr(dialog, uint32_t(modId), uint32_t(paramId), uint32_t(dialog->targetParamIndex()));
}

void ZCRackCtlr::insertModulationWithModCtlr(ZCAddModulationCtlr* dialog, uint32_t modId, uint32_t paramId,
                                             uint32_t index)
{
    ZCGroupCtlr* group = currGroupCtlr();
    ZCStackCtlr* stack = group ? group->stackCtlr() : nullptr;
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!dialog || !stack || !mm || modId == 0 || paramId == 0) return;
    // Only a target of the stack on show: the source goes in beside it, and a module number of
    // another stack (or of a module deleted while the sheet ran) has no place here.
    ZCModuleCtlr* target = nullptr;
    for (int32_t i = 0; i < stack->numModuleCtlrs() && !target; ++i)
        if (ZCModuleCtlr* panel = stack->moduleCtlrAt(i); panel && panel->moduleEid().id == modId) target = panel;
    ostrel_model::ParamMeta* meta = target ? target->paramMetaForParamId(paramId) : nullptr;
    if (!target || !meta) {
        error("ZCRackCtlr insertModulation, module %d param %d is not in the stack on show\n", int(modId),
              int(paramId));
        return;
    }
    const QStringList types = dialog->modRefStringArray();
    if (types.isEmpty()) return;
    int32_t offset = stack->offsetForModuleCtlr(target);
    if (types.size() >= 2) {
        auto* trigger = ostrel_base::ArrayList::create(mm, 2);
        addParam(mm, trigger, kParamClockDiv, ostrel_base::ParamValue::fromInt(kTriggerClockDiv));
        addName(mm, trigger, QStringLiteral("Trigger Envelope"));
        insertModuleWithRef(types.at(1), offset, 0, trigger);
        ++offset;
    }
    auto* extra = ostrel_base::ArrayList::create(mm, 10);
    addParam(mm, extra, kParamDrivesNothing, ostrel_base::ParamValue::fromInt(0));
    addParam(mm, extra, kParamTargetModule, ostrel_base::ParamValue::fromInt(int32_t(modId)));
    addParam(mm, extra, kParamTargetParam, ostrel_base::ParamValue::fromInt(int32_t(paramId)));
    addParam(mm, extra, kParamTargetIndex, ostrel_base::ParamValue::fromInt(int32_t(index)));
    addParam(mm, extra, kParamAutoScale, ostrel_base::ParamValue::fromInt(0));
    addParam(mm, extra, kParamTargetMin, ostrel_base::ParamValue::fromFloat(dialog->minParamValue()));
    addParam(mm, extra, kParamTargetMax, ostrel_base::ParamValue::fromFloat(dialog->maxParamValue()));
    if (meta->getValueType() == ostrel_model::ParamMeta::kValueInt) {
        addParam(mm, extra, kParamIntTarget, ostrel_base::ParamValue::fromInt(1));
        addParam(mm, extra, kParamRoundToInt, ostrel_base::ParamValue::fromInt(1));
    }
    const char* paramName = meta->getNameCStr();
    addName(mm, extra,
            QStringLiteral("Modulate %1 : %2").arg(target->moduleName(), QString::fromUtf8(paramName ? paramName : "")));
    insertModuleWithRef(types.at(0), offset, 0, extra);
}

} // namespace ostrel_oc_ctl
