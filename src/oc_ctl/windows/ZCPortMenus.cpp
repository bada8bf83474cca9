/*
 * Sorts the patchbay's port definitions into retained lists keyed by type x 10 + direction, and
 * turns a list into a fresh menu whenever a caller asks for one. Definitions come in through the
 * build and update calls, are found again by type, direction and index for renaming, and go out as
 * menu items that carry a port reference made of plain numbers. No menu is kept here, so a rename
 * shows only in menus made after it. Whoever renames must also ask for a rebuild, which does no
 * more than count and tell the listener the key.
 */
#include "oc_ctl/windows/ZCPortMenus.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/String.h"
#include "model/framework/PortMeta.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

namespace ostrel_oc_ctl {

namespace {

constexpr QSizeF kPortMenuSize(150, 15);

// The tag serves selection within the menu, while the reference object tells the receiver which
// port was meant. It holds numbers and not the definition, so replacing a list leaves the items of
// older menus readable.
void addPortItem(ostrel_views::ZVMenu& menu, const QString& title, int32_t tag, uint32_t mode, uint32_t type,
                 int32_t portId, int32_t moduleId)
{
    ostrel_views::ZVMenuItem* item = menu.addItemWithTitle(title, tag);
    item->setObjectValue(ostrel_views::zvPortRefEntry(std::make_shared<ZMPortRefValue>(mode, type, portId, moduleId)));
}

// A definition without a name gives an empty title and not a null pointer to fromUtf8.
QString nameOf(const ostrel_model::PortMeta* meta)
{
    return meta->getName() ? QString::fromUtf8(meta->getName()->getChars()) : QString();
}

} // namespace

// Gives back the one reference that buildPatchbayPortMetaMap took on each list.
ZCPortMenus::~ZCPortMenus()
{
    for (auto& [key, list] : lists_) list->release();
}

ostrel_base::ArrayList* ZCPortMenus::listFor(int32_t key) const
{
    auto it = lists_.find(key);
    return it == lists_.end() ? nullptr : it->second;
}

void ZCPortMenus::buildPatchbayPortMetaMap(ostrel_base::ArrayList* metas)
{
    // A null array adds nothing. The key comes from the definition itself: type 2 with direction 1
    // goes to key 21, whatever key the caller has in mind.
    for (uint32_t i = 0; metas && i < metas->size(); ++i) {
        auto* meta = dynamic_cast<ostrel_model::PortMeta*>(metas->get(i));
        if (!meta) continue;
        const int32_t key = keyValueForPortType(int32_t(meta->getType()), int32_t(meta->getDirection()));
        // The reference to the map's slot lets the new list be stored straight into it; operator[]
        // makes the slot null on first use. The map then owns one reference on the list.
        ostrel_base::ArrayList*& list = lists_[key];
        if (!list) {
            list = ostrel_base::ArrayList::create(meta->MM(), 10);
            list->retain();
        }
        list->add(meta);
    }
}

void ZCPortMenus::deletePortMetasForType(int32_t type, int32_t mode)
{
    auto it = lists_.find(keyValueForPortType(type, mode));
    if (it == lists_.end()) return;
    it->second->release();
    lists_.erase(it);
}

void ZCPortMenus::updatePatchbayPortMetaMap(ostrel_base::ArrayList* metas, int32_t type, int32_t mode)
{
    ostrel_base::unboundLog(2, "updatePatchbayPortMetaMap, type: %d mode: %d\n", type, mode);
    // The old list has to go first because building appends: otherwise the key would hold both old
    // and new definitions. Listeners are told last, when the new list can already be read.
    deletePortMetasForType(type, mode);
    buildPatchbayPortMetaMap(metas);
    rebuildPatchbayPortMenusForType(type, mode);
}

ostrel_model::PortMeta* ZCPortMenus::patchbayPortMetaForType(int32_t type, int32_t mode, int32_t portId) const
{
    // Matches the definition's own index, not its place in the list. The result is borrowed from
    // the list and must not be released by the caller.
    ostrel_base::ArrayList* list = listFor(keyValueForPortType(type, mode));
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* meta = dynamic_cast<ostrel_model::PortMeta*>(list->get(i));
        if (meta && int32_t(meta->getType()) == type && int32_t(meta->getDirection()) == mode &&
            int32_t(meta->getIndex()) == portId)
            return meta;
    }
    return nullptr;
}

void ZCPortMenus::updatePatchayPortName(const QString& name, int32_t type, int32_t mode, int32_t portId)
{
    ostrel_model::PortMeta* meta = patchbayPortMetaForType(type, mode, portId);
    if (!meta) return;
    meta->setName(ostrel_base::String::create(meta->MM(), name.toUtf8().constData()));
}

void ZCPortMenus::updatePatchayPortName(const QString& name, const ostrel_views::ZMPortRef* portRef)
{
    auto* ref = dynamic_cast<const ZMPortRefValue*>(portRef);
    if (!ref) return;
    const int32_t type = int32_t(ref->portType());
    switch (ref->portMode()) {
    case 0:
        updatePatchayPortName(name, type, 1, ref->portId());
        return;
    case 1:
        updatePatchayPortName(name, type, 0, ref->portId());
        return;
    case 2:
        // A reference in mode 2 with port id 3 renames the definitions of index 103 in both
        // directions.
        updatePatchayPortName(name, type, 0, ref->portId() + 100);
        updatePatchayPortName(name, type, 1, ref->portId() + 100);
        return;
    default:
        return;
    }
}

void ZCPortMenus::rebuildPatchbayPortMenusForType(int32_t type, int32_t mode)
{
    ostrel_base::unboundLog(2, "ZCMainCtrl rebuild port menus type: %d mode: %d\n", type, mode);
    // Mode 2 stands for both directions, so it counts as two rebuilds and tells the listener two
    // keys, for example 20 and 21 for type 2.
    if (mode == 2) {
        rebuildPatchbayPortMenusForType(type, 0);
        rebuildPatchbayPortMenusForType(type, 1);
        return;
    }
    // Menus are built on request; the views that show this key's menu ask again.
    ++rebuilds_;
    if (listener_) listener_(keyValueForPortType(type, mode));
}

std::unique_ptr<ostrel_views::ZVMenu> ZCPortMenus::makePortMenuForType(int32_t type, int32_t mode) const
{
    auto menu = std::make_unique<ostrel_views::ZVMenu>(0, kPortMenuSize);
    addPortItem(*menu, QStringLiteral("None"), 0, uint32_t(mode), uint32_t(type), 0, 0);
    ostrel_base::ArrayList* list = listFor(keyValueForPortType(type, mode));
    if (!list) {
        ostrel_base::unboundLog(2, "ZCAppCtlr makePortMenuForType, no port meta list, type: %d mode: %d\n", type, mode);
        return menu;
    }
    const bool audioInputs = type == int32_t(kAudioType) && mode == 1;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* meta = dynamic_cast<ostrel_model::PortMeta*>(list->get(i));
        if (!meta || int32_t(meta->getType()) != type || int32_t(meta->getDirection()) != mode) continue;
        // Only audio definitions of direction 1 are filtered by this subtype; the same subtype
        // elsewhere still gets an item.
        if (audioInputs && meta->getSubType() == kAudioNoMenuSubType) continue;
        // The tag is the list position plus one, so 0 stays with "None". Skipped entries leave
        // gaps: if position 1 is left out, positions 0 and 2 get tags 1 and 3.
        addPortItem(*menu, nameOf(meta), int32_t(i) + 1, uint32_t(mode), uint32_t(type), int32_t(meta->getIndex()),
                    meta->getAuxId());
        // The item just added is the last one, which is why it is looked up by count and not by i,
        // since i runs ahead after a skip.
        if (meta->getFlags() & ostrel_model::PortMeta::kFlagOffline)
            menu->itemAtIndex(menu->numItems() - 1)->setEnabled(false);
    }
    return menu;
}

std::unique_ptr<ostrel_views::ZVMenu> ZCPortMenus::makeMasterOutputMenuForType(int32_t type) const
{
    auto menu = std::make_unique<ostrel_views::ZVMenu>(0, kPortMenuSize);
    // "None" carries kNoMasterPort as its port id here, so it cannot be mistaken for a port of
    // index 0.
    addPortItem(*menu, QStringLiteral("None"), 0, 0, uint32_t(type), kNoMasterPort, 0);
    ostrel_base::ArrayList* list = listFor(keyValueForPortType(type, 0));
    if (!list) {
        ostrel_base::unboundLog(2, "ZCAppCtlr makeMasterOutputMenuForType, port meta list is null, type: %d\n", type);
        return menu;
    }
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* meta = dynamic_cast<ostrel_model::PortMeta*>(list->get(i));
        // Indexes from 100 up are left out, which is the range a mode 2 reference renames.
        if (!meta || int32_t(meta->getType()) != type || meta->getDirection() != 0 ||
            int32_t(meta->getIndex()) > kMaxMasterOutputIndex)
            continue;
        addPortItem(*menu, nameOf(meta), int32_t(i) + 1, 0, uint32_t(type), int32_t(meta->getIndex()),
                    meta->getAuxId());
    }
    return menu;
}

} // namespace ostrel_oc_ctl
