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

ZCStackIoPanel::ZCStackIoPanel(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent)
    // The body layouts are registered before the base loads one.
    : ZCModuleCtlr(name, title, refStr, eid, (registerStackIoLayouts(), bodyNib), QString(), parent)
{
}

ZCStackIoPanel::~ZCStackIoPanel()
{
    if (!domain()) return;
    if (portMenuSubscribed_ && mainCtlr()) unsubscribeToEvent(kPropPortMenuChanged, mainCtlr()->uiDomainEid());
    for (const auto& [entity, propertyId] : groupSubscriptions_)
        unsubscribeToPropertyChange(propertyId, ostrel_views::OZR_Z3A_ZMEntityId(entity));
}

ostrel_base::EntityId ZCStackIoPanel::groupEntity() const
{
    ZCGroupCtlr* group = groupCtlr();
    return group ? group->groupEid() : ostrel_base::EntityId{};
}

bool ZCStackIoPanel::subscribeToGroupProperty(uint32_t propertyId)
{
    const ostrel_base::EntityId group = groupEntity();
    if (group == ostrel_base::EntityId{} || !domain()) return false;
    subscribeToPropertyChange(propertyId, ostrel_views::OZR_Z3A_ZMEntityId(group));
    groupSubscriptions_.emplace_back(group, propertyId);
    return true;
}

void ZCStackIoPanel::subscribeToPortMenuChanges()
{
    if (portMenuSubscribed_ || !mainCtlr() || !domain()) return;
    // The main controller publishes the notice as an event of that type from the interface
    // domain's own entity.
    subscribeToEvent(kPropPortMenuChanged, mainCtlr()->uiDomainEid());
    portMenuSubscribed_ = true;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCStackIoPanel::portMenuForKey(int32_t type, int32_t mode)
{
    if (!mainCtlr()) return {};
    return std::shared_ptr<ostrel_views::ZVMenu>(
        static_cast<ostrel_views::ZVMenu*>(mainCtlr()->patchbayPortMenuForType(type, mode)));
}

void ZCStackIoPanel::setupPatchbayPortMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t type,
                                           int32_t mode)
{
    if (!button) return;
    setupPortMenu(button, paramId, portMenuForKey(type, mode), type, mode);
    portMenuButtons_.push_back({button, type * 10 + mode, uint32_t(paramId)});
}

void ZCStackIoPanel::selectPort(ostrel_views::ZVMenuButton* button, uint32_t type, int32_t portId, int32_t moduleId)
{
    ostrel_views::ZVMenu* menu = button->getZVMenu();
    for (int32_t i = 0; menu && i < menu->numItems(); ++i) {
        const ostrel_views::ZVMenuItem* item = menu->itemAtIndex(i);
        auto* ref = item ? dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(item->objectValue())) : nullptr;
        // The direction is the menu's own: the module may name the port from the other side.
        if (ref && ref->portType() == type && ref->portId() == portId && ref->moduleId() == moduleId) {
            button->selectItemWithTag(item->tag());
            return;
        }
    }
    button->selectItemWithTag(0);
}

void ZCStackIoPanel::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
    // The menu shows a port parameter's first connection; a cleared parameter shows "None".
    const bool cleared = int32_t(index) < 0;
    if (!cleared && (index != 0 || !value || !value->isPortRef())) return;
    for (PortMenuButton& entry : portMenuButtons_) {
        if (entry.paramId != paramId) continue;
        entry.heldKnown = true;
        entry.heldPort = cleared ? 0 : value->getPortIndex();
        entry.heldModule = cleared ? 0 : value->getModuleId();
        if (int32_t(entry.button->tag()) == ignoreTag) continue;
        if (cleared || value->getModuleId() == 0)
            entry.button->selectItemWithTag(0);
        else
            selectPort(entry.button, uint32_t(entry.key / 10), value->getPortIndex(), value->getModuleId());
    }
}

void ZCStackIoPanel::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                            uint32_t modFlags)
{
    for (PortMenuButton& entry : portMenuButtons_) {
        // (A menu passes the chosen item's tag as the index.)
        if (int32_t(entry.button->tag()) != tag || modFlags != 0) continue;
        auto* ref = dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(object));
        entry.heldKnown = true;
        entry.heldPort = ref && !ref->isNullPortRef() ? ref->portId() : 0;
        entry.heldModule = ref && !ref->isNullPortRef() ? ref->moduleId() : 0;
    }
    ZCModuleCtlr::viewChangedObjectValue(tag, index, object, selectionType, modFlags);
}

void ZCStackIoPanel::viewChangedIntValue(int32_t tag, int32_t value)
{
    for (PortMenuButton& entry : portMenuButtons_) {
        if (int32_t(entry.button->tag()) != tag) continue;
        entry.heldKnown = true;
        entry.heldPort = 0;
        entry.heldModule = 0;
    }
    ZCModuleCtlr::viewChangedIntValue(tag, value);
}

bool ZCStackIoPanel::refreshPortMenus(int32_t key)
{
    bool any = false;
    std::shared_ptr<ostrel_views::ZVMenu> menu;
    for (const PortMenuButton& entry : portMenuButtons_) {
        if (entry.key != key) continue;
        ostrel_views::ZVMenuButton* button = entry.button;
        // One fetch serves every button of the key.
        if (!menu) menu = portMenuForKey(key / 10, key % 10);
        if (!menu) return false;
        // Only the model changes: the port the module holds (by its reference, as positions may
        // have moved) is the one chosen in the new menu; before the panel has heard the
        // module's value, the port the old menu showed.
        const ostrel_views::ZVMenuItem* was =
            button->getZVMenu() ? button->getZVMenu()->itemWithTag(button->selectedItemTag()) : nullptr;
        auto* ref = was ? dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(was->objectValue())) : nullptr;
        const ZMPortRefValue shown = ref ? *ref : ZMPortRefValue();
        const bool chosen = entry.heldKnown ? entry.heldModule != 0 : (ref && !shown.isNullPortRef());
        const int32_t portId = entry.heldKnown ? entry.heldPort : shown.portId();
        const int32_t moduleId = entry.heldKnown ? entry.heldModule : shown.moduleId();
        button->setZVMenu(menu);
        if (chosen)
            selectPort(button, uint32_t(key / 10), portId, moduleId);
        else
            button->selectItemWithTag(0);
        ++portMenuRefreshes_;
        any = true;
    }
    return any;
}

void ZCStackIoPanel::handleEvent(ostrel_base::Event* event)
{
    if (event && event->isMessage()) {
        ostrel_base::Object* value = nullptr;
        bool portNotice = false;
        if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
            if (change->getPropertyId() == kPropPortMenuChanged) {
                portNotice = true;
                value = change->getValueObject();
            }
        } else if (event->getType() == kPropPortMenuChanged) {
            if (auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event)) {
                portNotice = true;
                value = message->getValueObject();
            }
        }
        if (portNotice) {
            if (auto* key = dynamic_cast<ostrel_base::Integer*>(value)) {
                // No panel shows a clock menu: keys 40 and 41 leave every menu as it is.
                if (key->getValue() / 10 != 4) refreshPortMenus(key->getValue());
            } else {
                debug("ZCStackIoPanel handleEvent: port menu notice without a key\n");
            }
        }
    }
    // Every event goes on to the base, the port notices too: what else this panel does with an
    // event it heard is the base's business, not decided here.
    ZCModuleCtlr::handleEvent(event);
}

void ZCStackIoPanel::setupLevelMeter(ostrel_views::ZVMeter* meter, float minDb, float maxDb, const QColor& secondBg)
{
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
