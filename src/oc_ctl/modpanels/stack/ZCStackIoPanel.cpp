/*
 * Connects a stack's input or output panel to three sources of change: rebuilt port menus, module
 * parameters and the stack's meter records. Port menus are bound through portMenus_, which then
 * sees parameter updates, user choices and rebuild notices alongside the base controller. Meter
 * records go to two meters held by plain pointer, and are dropped while the pointer is null. Group
 * subscriptions are recorded as they are made so that the destructor can undo them.
 */
#include "oc_ctl/modpanels/stack/ZCStackIoPanel.h"

#include "base/Domain.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/stack/ZCStackIoLayouts.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"
#include "views/routing/ZVPortSocket.h"

namespace ostrel_oc_ctl {

// The comma operator runs the registration while the base's arguments are evaluated, then yields
// bodyNib. Repeating it for each panel is harmless, as the registration sits behind a
// function-local static.
ZCStackIoPanel::ZCStackIoPanel(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent)
    // The body layouts are registered before the base loads one.
    : ZCModuleCtlr(name, title, refStr, eid, (registerStackIoLayouts(), bodyNib), QString(), parent)
{
}

ZCStackIoPanel::~ZCStackIoPanel()
{
    // Uses the entity stored at subscription time, not groupEntity(), so the right group is
    // released even if the group controller can no longer be reached.
    if (!domain()) return;
    for (const auto& [entity, propertyId] : groupSubscriptions_)
        unsubscribeToPropertyChange(propertyId, ostrel_views::OZR_Z3A_ZMEntityId(entity));
}

ostrel_base::EntityId ZCStackIoPanel::groupEntity() const
{
    ZCGroupCtlr* group = groupCtlr();
    return group ? group->groupEid() : ostrel_base::EntityId{};
}

// A default EntityId stands for "no group". Each successful call adds a record, so subscribing
// twice to one property also unsubscribes twice.
bool ZCStackIoPanel::subscribeToGroupProperty(uint32_t propertyId)
{
    const ostrel_base::EntityId group = groupEntity();
    if (group == ostrel_base::EntityId{} || !domain()) return false;
    subscribeToPropertyChange(propertyId, ostrel_views::OZR_Z3A_ZMEntityId(group));
    groupSubscriptions_.emplace_back(group, propertyId);
    return true;
}

void ZCStackIoPanel::setupPatchbayPortMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t type,
                                           int32_t mode)
{
    portMenus_.bind(button, paramId, type, mode, portMenus_.menuForKey(type, mode));
}

void ZCStackIoPanel::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
    portMenus_.updateParam(paramId, index, value, ignoreTag);
}

void ZCStackIoPanel::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                            uint32_t modFlags)
{
    // (A menu passes the chosen item's tag as the index.)
    if (modFlags == 0) portMenus_.noteChoice(tag, object);
    // The choice is noted before the base acts, so anything the base sets off already finds the
    // new port recorded. With modifier flags set, only the base hears of it.
    ZCModuleCtlr::viewChangedObjectValue(tag, index, object, selectionType, modFlags);
}

void ZCStackIoPanel::viewChangedIntValue(int32_t tag, int32_t value)
{
    // An empty QVariant records that no port is chosen.
    portMenus_.noteChoice(tag, QVariant());
    ZCModuleCtlr::viewChangedIntValue(tag, value);
}

void ZCStackIoPanel::handleEvent(ostrel_base::Event* event)
{
    // Stays -1 when the notice has no key. The sign must be tested before the division: -1 / 10 is
    // 0, which would pass as a key of type 0.
    int32_t key = -1;
    if (ZCPortMenuSet::isPortMenuNotice(event, &key)) {
        // No panel shows a clock menu: keys 40 and 41 leave every menu as it is.
        if (key < 0)
            debug("ZCStackIoPanel handleEvent: port menu notice without a key\n");
        else if (key / 10 != 4)
            portMenus_.refresh(key);
    }
    // Every event goes on to the base, the port notices too: what else this panel does with an
    // event it heard is the base's business, not decided here.
    ZCModuleCtlr::handleEvent(event);
}

void ZCStackIoPanel::setupLevelMeter(ostrel_views::ZVMeter* meter, float minDb, float maxDb, const QColor& secondBg)
{
    // Stored before the null test, so passing null also detaches the previous meter.
    levelMeter_ = meter;
    if (!meter) return;
    meter->setDrawBackground(false);
    meter->setDrawBorder(false);
    meter->setAltColor(secondBg);
    meter->setMainColor(QColor(0, 255, 0));
    meter->setMinValue(minDb);
    meter->setMaxValue(maxDb);
    meter->setFloatValueIndexForTag(minDb, 0, 0);
    meter->setFloatValueIndexForTag(minDb, 1, 0);
}

// ---------------- meters ----------------

void ZCStackIoPanel::meterAudioLevel(float level, int32_t channel)
{
    // A channel the meter does not draw is the meter's to ignore.
    if (levelMeter_) levelMeter_->setFloatValueIndexForTag(level, channel, 0);
}

void ZCStackIoPanel::meterNoteNum(float noteNum, float velocity, int32_t channel)
{
    if (activityMeter_) activityMeter_->setNoteNum(noteNum, velocity, channel);
}

void ZCStackIoPanel::meterNoteModifier(int32_t type, float value, int32_t channel)
{
    if (activityMeter_) activityMeter_->setNoteModifier(type, value, channel);
}

void ZCStackIoPanel::meterProgEvent(int32_t type, int32_t channel)
{
    if (activityMeter_) activityMeter_->setProgEvent(type, channel);
}

void ZCStackIoPanel::meterCtlType(int32_t type, int32_t ctlNum, float value, int32_t channel)
{
    if (activityMeter_) activityMeter_->setCtlType(type, ctlNum, value, channel);
}

void ZCStackIoPanel::animate()
{
    ZCModuleCtlr::animate();
    if (activityMeter_) activityMeter_->animate();
}

} // namespace ostrel_oc_ctl
