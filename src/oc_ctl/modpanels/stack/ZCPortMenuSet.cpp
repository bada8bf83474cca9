/*
 * Keeps a set of menu buttons in step with both the patchbay's port menus and the ports the module
 * holds. bind() records each button with its key and parameter. Reports from the module come in
 * through updateParam() and choices by the user through noteChoice(), and both write the held port
 * into the entry. When a menu is rebuilt, the owner can recognise the event with
 * isPortMenuNotice() and pass the key to refresh(), which swaps the menu and selects the held port
 * again. The owner and the buttons are plain pointers, so they must outlive their use here.
 */
#include "oc_ctl/modpanels/stack/ZCPortMenuSet.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "views/routing/ZVPortSocket.h"

namespace ostrel_oc_ctl {

// The owner is touched only if subscribe() succeeded, and it must still be alive then. The domain
// and main controller are tested again because either may have gone since.
ZCPortMenuSet::~ZCPortMenuSet()
{
    if (subscribed_ && owner_->domain() && owner_->mainCtlr())
        owner_->unsubscribeToEvent(kPropPortMenuChanged, owner_->mainCtlr()->uiDomainEid());
}

// The returned pointer takes ownership of the raw menu and deletes it with its last user. It is
// empty without a main controller, so callers must test it.
std::shared_ptr<ostrel_views::ZVMenu> ZCPortMenuSet::menuForKey(int32_t type, int32_t mode) const
{
    if (!owner_->mainCtlr()) return {};
    return std::shared_ptr<ostrel_views::ZVMenu>(
        static_cast<ostrel_views::ZVMenu*>(owner_->mainCtlr()->patchbayPortMenuForType(type, mode)));
}

void ZCPortMenuSet::bind(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t type, int32_t mode,
                         std::shared_ptr<ostrel_views::ZVMenu> menu)
{
    // A missing button gets no entry, which is why the loops over the entries use the button
    // without a null test.
    if (!button) return;
    owner_->setupPortMenu(button, paramId, std::move(menu), type, mode);
    // Type and mode are packed into one number: type 2 with mode 1 gives 21, and refresh() gets
    // them back as 21 / 10 and 21 % 10. This works only while the mode is 0 to 9.
    entries_.push_back({button, type * 10 + mode, uint32_t(paramId)});
}

void ZCPortMenuSet::subscribe()
{
    // An early return for a missing main controller or domain leaves subscribed_ false, so a later
    // call can try again.
    if (subscribed_ || !owner_->mainCtlr() || !owner_->domain()) return;
    // The main controller publishes the notice as an event of that type from the interface
    // domain's own entity.
    owner_->subscribeToEvent(kPropPortMenuChanged, owner_->mainCtlr()->uiDomainEid());
    subscribed_ = true;
}

void ZCPortMenuSet::selectPort(ostrel_views::ZVMenuButton* button, uint32_t type, int32_t portId, int32_t moduleId)
{
    ostrel_views::ZVMenu* menu = button->getZVMenu();
    // Without a menu the loop doesn't run and the button falls to tag 0. Otherwise the first item
    // that agrees in type, port id and module id wins.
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

void ZCPortMenuSet::updateParam(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                int32_t ignoreTag)
{
    // The menu shows a port parameter's first connection; a cleared parameter shows "None".
    const bool cleared = int32_t(index) < 0;
    // An index that is negative when read as signed, such as 0xFFFFFFFF, means cleared, and the
    // value is then not looked at. Otherwise only index 0 with a port reference counts; index 1
    // and up are dropped.
    if (!cleared && (index != 0 || !value || !value->isPortRef())) return;
    for (Entry& entry : entries_) {
        if (entry.paramId != paramId) continue;
        // Recorded before the ignoreTag test: the button to be skipped keeps its selection, but
        // its entry must still know the port for the next refresh().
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

bool ZCPortMenuSet::refresh(int32_t key)
{
    bool any = false;
    std::shared_ptr<ostrel_views::ZVMenu> menu;
    for (const Entry& entry : entries_) {
        if (entry.key != key) continue;
        ostrel_views::ZVMenuButton* button = entry.button;
        // One fetch serves every button of the key.
        if (!menu) menu = menuForKey(key / 10, key % 10);
        // This can only happen at the first matching entry, so no button has been changed yet when
        // the call gives up.
        if (!menu) return false;
        // Only the model changes: the port the module holds (by its reference, as positions may
        // have moved) is the one chosen in the new menu; before the set has heard the module's
        // value, the port the old menu showed.
        const ostrel_views::ZVMenuItem* was =
            button->getZVMenu() ? button->getZVMenu()->itemWithTag(button->selectedItemTag()) : nullptr;
        auto* ref = was ? dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(was->objectValue())) : nullptr;
        // A copy, because ref points into the old menu, which may be released once setZVMenu()
        // replaces it.
        const ZMPortRefValue shown = ref ? *ref : ZMPortRefValue();
        // A known module id of 0 means the module holds no port, and then the old menu's selection
        // isn't consulted at all.
        const bool chosen = entry.heldKnown ? entry.heldModule != 0 : (ref && !shown.isNullPortRef());
        const int32_t portId = entry.heldKnown ? entry.heldPort : shown.portId();
        const int32_t moduleId = entry.heldKnown ? entry.heldModule : shown.moduleId();
        button->setZVMenu(menu);
        if (chosen)
            selectPort(button, uint32_t(key / 10), portId, moduleId);
        else
            button->selectItemWithTag(0);
        // Counts buttons, not calls: a key shown by two buttons adds 2.
        ++refreshes_;
        any = true;
    }
    return any;
}

void ZCPortMenuSet::noteChoice(int32_t tag, const QVariant& object)
{
    for (Entry& entry : entries_) {
        if (int32_t(entry.button->tag()) != tag) continue;
        auto* ref = dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(object));
        // Set even when the item names no port. The entry then holds a known "none", so refresh()
        // selects tag 0 instead of going by what the old menu showed.
        entry.heldKnown = true;
        entry.heldPort = ref && !ref->isNullPortRef() ? ref->portId() : 0;
        entry.heldModule = ref && !ref->isNullPortRef() ? ref->moduleId() : 0;
    }
}

// True says only that the event is a rebuild notice. The key is still -1 if the notice carries no
// Integer, so the caller has to look at both.
bool ZCPortMenuSet::isPortMenuNotice(ostrel_base::Event* event, int32_t* key)
{
    *key = -1;
    if (!event || !event->isMessage()) return false;
    ostrel_base::Object* value = nullptr;
    // The notice is accepted in two forms: a property change whose property id is 8001, or a
    // StandardMessage whose own event type is 8001. A property change with another id is refused
    // here without trying the second form.
    if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
        if (change->getPropertyId() != kPropPortMenuChanged) return false;
        value = change->getValueObject();
    } else if (event->getType() == kPropPortMenuChanged) {
        auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
        if (!message) return false;
        value = message->getValueObject();
    } else {
        return false;
    }
    // The cast gives null for a missing value as well as for one of another type, and both leave
    // the key at -1.
    if (auto* number = dynamic_cast<ostrel_base::Integer*>(value)) *key = number->getValue();
    return true;
}

} // namespace ostrel_oc_ctl
