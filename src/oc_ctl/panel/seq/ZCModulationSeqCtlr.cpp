// The modulation sequencer panel: the control sequencer panel with its target controls, kept in
// step with the target module's panel through the parameter-target helper.
#include "oc_ctl/panel/seq/ZCModulationSeqCtlr.h"

#include "base/Event.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {
// Parameter ids that setupTargetControls binds, besides the public ones in the header. They have
// to agree with the module's own numbering.
constexpr int32_t kMuteParamModM = 381, kDataRateM = 65, kValueParamM = 271;
} // namespace

// The base constructor receives both layout names, so the outlets are looked up only after it has
// run. An outlet may be missing from the layout, which is why the set-up code tests several of
// these pointers before using them.
ZCModulationSeqCtlr::ZCModulationSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, ZCController* parent,
                                         const QString& bodyNib)
    : ZCControlSeqCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("ModSeqDetail"))
{
    using namespace ostrel_views;
    moduleLabel_ = outlet<ZVLabel>("moduleLabel");
    paramLabel_ = outlet<ZVLabel>("paramLabel");
    indexLabel_ = outlet<ZVLabel>("indexLabel");
    autoScaleLabel_ = outlet<ZVLabel>("autoScaleLabel");
    rateSectionLabel_ = outlet<ZVLabel>("rateSectionLabel");
    valueLabel_ = outlet<ZVLabel>("valueLabel");
    value1Label_ = outlet<ZVLabel>("value1Label");
    minLabel_ = outlet<ZVLabel>("minLabel");
    maxLabel_ = outlet<ZVLabel>("maxLabel");
    pmodLabel_ = outlet<ZVLabel>("pmodLabel");
    module1Menu_ = outlet<ZVMenuButton>("module1Menu");
    param1Menu_ = outlet<ZVMenuButton>("param1Menu");
    paramIndex1NBox_ = outlet<ZVNumberBox>("paramIndex1NBox");
    minValue1NBox_ = outlet<ZVNumberBox>("minValue1NBox");
    maxValue1NBox_ = outlet<ZVNumberBox>("maxValue1NBox");
    muteBtn1_ = outlet<ZVButton>("muteBtn1");
    autoScaleBtn1_ = outlet<ZVButton>("autoScaleBtn1");
    dataRateMBtn_ = outlet<ZVMultiButton>("dataRateMBtn");
    pmodBlock_ = outlet<ZVBlock>("pmodBlock");
    // updateParamId and groupModListMenuUpdated use the helper without testing it, so it has to
    // exist before the first parameter value or module list arrives.
    paramModHelper_ = std::make_unique<ZCParamModHelper>(this);
    subscribeToSessionNotices();
}

// Unsubscribes with the id stored at subscription, not with whatever session the rack has by now.
// The destructor is defined here, where ZCParamModHelper is a complete type, because the header
// only declares that class and the unique_ptr has to delete it.
ZCModulationSeqCtlr::~ZCModulationSeqCtlr()
{
    if (sessionEid_ != ostrel_base::EntityId{})
        unsubscribeToEvent(kEventAddSessionDone, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
}

// Finds the session by climbing from the stack to its group and on to the rack. If a link is
// missing or the rack has no session yet, sessionEid_ stays empty and a later call can try again.
void ZCModulationSeqCtlr::subscribeToSessionNotices()
{
    // A filled id means the subscription is made. Returning here keeps one subscription to match
    // the single unsubscribe in the destructor.
    if (sessionEid_ != ostrel_base::EntityId{}) return;
    auto* stack = dynamic_cast<ZCStackCtlr*>(parentStackCtlr());
    ZCGroupCtlr* group = stack ? stack->parentGroupCtlr() : nullptr;
    ZCRackCtlr* rack = group ? group->parentRackCtlr() : nullptr;
    if (!rack || rack->sessionEid() == ostrel_base::EntityId{}) return;
    sessionEid_ = rack->sessionEid();
    subscribeToEvent(kEventAddSessionDone, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
}

void ZCModulationSeqCtlr::createBindings()
{
    ZCControlSeqCtlr::createBindings();
    setupTargetControls();
}

// Where the code tests for a widget there are two routes: a present widget is set up together with
// its parameter, and for an absent one the parameter is bound with a newly created spec. Either
// way the parameter has its binding, so values do not depend on which widgets the layout offers.
void ZCModulationSeqCtlr::setupTargetControls()
{
    // No menu keys: the menus' models are the group's module list and the target's parameters.
    if (module1Menu_)
        setupMenu(module1Menu_, int32_t(kParamModuleId), 0, std::shared_ptr<ostrel_views::ZVMenu>());
    else
        bindParam(int32_t(kParamModuleId), 0, ostrel_model::MenuSpec::create(mm()));
    if (param1Menu_)
        setupMenu(param1Menu_, int32_t(kParamParamId), 0, std::shared_ptr<ostrel_views::ZVMenu>());
    else
        bindParam(int32_t(kParamParamId), 0, ostrel_model::MenuSpec::create(mm()));
    numBox(paramIndex1NBox_, int32_t(kParamParamIndex), 0, 1, 1.0f, 1.0f);
    button(muteBtn1_, kMuteParamModM, QStringLiteral("Mute"), 0);
    // The data rate is bound at index -1, unlike the other target parameters, which use index 0.
    // Both routes must pass the same index.
    if (dataRateMBtn_)
        setupMultiButton(dataRateMBtn_, kDataRateM, -1, {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("H")});
    else
        bindParam(kDataRateM, -1, ostrel_model::MultiButtonSpec::create(mm()));
    label(moduleLabel_, QStringLiteral("Target Module"), 1);
    label(paramLabel_, QStringLiteral("Target Param"), 1);
    label(indexLabel_, QStringLiteral("Index"), 1);
    label(autoScaleLabel_, QStringLiteral("AutoScale"), 1);
    label(rateSectionLabel_, QStringLiteral("Rate"), 1);
    label(valueLabel_, QStringLiteral("Value"), 1);
    // The one label here that is tied to a parameter; the captions around it have fixed text.
    if (value1Label_)
        setupLabel(value1Label_, QString(), 1, kValueParamM, 0);
    else
        bindParam(kValueParamM, 0, ostrel_model::LabelSpec::create(mm()));
    label(minLabel_, QStringLiteral("Min"), 1);
    label(maxLabel_, QStringLiteral("Max"), 1);
    if (pmodBlock_) {
        // Hue 0.6166667 of a full circle is 222 degrees, a blue; with saturation 0.1 and value
        // 0.45 it comes out as a dark bluish grey.
        pmodBlock_->setBackgroundColor(QColor::fromHsvF(0.6166667, 0.1, 0.45, 1.0));
        pmodBlock_->setCornerRadius(10);
        pmodBlock_->setTopLeftCornerStyle(1);
        pmodBlock_->setBottomLeftCornerStyle(1);
    }
    label(pmodLabel_, QStringLiteral("Param Mod:"), 2);
}

// The helper adjusts the target views first, then the base class gets the update in every case.
// For example, id 120 at index 0 with value 7 calls updateViewsForModuleId(7, ...) and then goes
// on to the base; the same id at index 1 goes to the base alone.
void ZCModulationSeqCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                        int32_t ignoreTag)
{
    // The value may be null, and getInt() below would then fail, so such an update skips the
    // helper.
    if (index == 0 && value) {
        if (paramId == kParamModuleId)
            paramModHelper_->updateViewsForModuleId(value->getInt(), module1Menu_, param1Menu_);
        else if (paramId == kParamParamId)
            paramModHelper_->updateViewsForParamId(value->getInt(), 0, module1Menu_, param1Menu_, paramIndex1NBox_,
                                                   minValue1NBox_, maxValue1NBox_);
    }
    ZCControlSeqCtlr::updateParamId(paramId, index, value, ignoreTag);
}

void ZCModulationSeqCtlr::groupModListMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& menu)
{
    if (!module1Menu_) return;
    // The views are brought up to date for the module and parameter now selected, while the menu
    // still holds its old list.
    paramModHelper_->updateViewsForModuleId(module1Menu_->selectedItemTag(), module1Menu_, param1Menu_);
    if (param1Menu_)
        paramModHelper_->updateViewsForParamId(param1Menu_->selectedItemTag(), 0, module1Menu_, param1Menu_,
                                               paramIndex1NBox_, minValue1NBox_, maxValue1NBox_, false);
    // The tag has to be read before the menu's model is replaced. Selecting again by tag rather
    // than by position keeps the same module chosen even if its place in the list has moved, say
    // from third to fourth.
    const int32_t selected = module1Menu_->selectedItemTag();
    module1Menu_->setZVMenu(std::move(menu));
    module1Menu_->selectItemWithTag(selected);
}

// The session's notice is used up here and does not reach the base class. Other events, and a null
// pointer, are passed on unchanged.
void ZCModulationSeqCtlr::handleEvent(ostrel_base::Event* event)
{
    if (event && event->getType() == kEventAddSessionDone) {
        debug("ZCModulationSeqCtlr, project added: the module reads its target again\n");
        sendEvent(kEventRereadTarget);
        return;
    }
    ZCControlSeqCtlr::handleEvent(event);
}

} // namespace ostrel_oc_ctl
