// The module-type trees and the menus the interface keeps copies of: the trees the dispatcher
// answers (with the plug-ins grouped by maker, arriving in pieces), the pattern-generation
// library, the MIDI port menus without the internal buses, and the OSC ports menu.
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/device/CadmoDomain.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Object;

namespace {

// The two group titles are compared byte for byte with the name stored in a tree's child node, so
// each must match the name the dispatcher's trees use. Otherwise no group is found and the
// plug-ins are dropped with an error line.
constexpr const char* kAuSynthGroup = "AudioUnit Synth";
constexpr const char* kAuEffectGroup = "AudioUnit FX";
constexpr QSizeF kMenuSize(150, 15);

} // namespace

// Tree nodes are maps keyed by Integer objects. A fresh key is made for each lookup, so a match
// rests on the number and not on the object.
Object* ZCMainCtlr::treeKey(int32_t key) const { return ostrel_base::Integer::create(memory_, key); }

// ---------------- prototype trees ----------------

void ZCMainCtlr::setTopLevelProtoTree(ArrayList* trees) { ostrel_base::assignRetained(protoTreeList_, trees); }

// Without a tree argument the search runs in the tree at index 1 of the list. The result is null
// until the dispatcher's trees have arrived.
ArrayList* ZCMainCtlr::getProtoTreeChildList(const QString& name) const
{
    return protoTreeList_ ? getProtoTreeChildList(name, protoTreeList_->get(1)) : nullptr;
}

// Hands back the list held inside the tree, not a copy: what a caller adds to it becomes part of
// the tree. Null when the tree, the group or its child list is missing.
ArrayList* ZCMainCtlr::getProtoTreeChildList(const QString& name, Object* tree) const
{
    HashMap* category = protoCategory(tree, name);
    return category ? dynamic_cast<ArrayList*>(category->get(treeKey(kTreeNodeChildren))) : nullptr;
}

// The tree's first child of that name.
HashMap* ZCMainCtlr::protoCategory(Object* tree, const QString& group) const
{
    // Each cast also covers a missing step: a null tree, a node that is no map or a node without
    // children ends in a null result, not an error.
    auto* root = dynamic_cast<HashMap*>(tree);
    auto* children = root ? dynamic_cast<ArrayList*>(root->get(treeKey(kTreeNodeChildren))) : nullptr;
    const QByteArray wanted = group.toUtf8();
    for (uint32_t i = 0; children && i < children->size(); ++i) {
        auto* child = dynamic_cast<HashMap*>(children->get(i));
        auto* title = child ? dynamic_cast<ostrel_base::String*>(child->get(treeKey(kTreeNodeName))) : nullptr;
        if (title && title->equalsCString(wanted.constData())) return child;
    }
    return nullptr;
}

void ZCMainCtlr::addAuSynthProtoTrees(ArrayList* nodes) { addProtoTrees(nodes, QString::fromLatin1(kAuSynthGroup)); }

void ZCMainCtlr::addAuEffectProtoTrees(ArrayList* nodes) { addProtoTrees(nodes, QString::fromLatin1(kAuEffectGroup)); }

// Appends finished nodes to the group of that name in both trees, without looking for a maker
// already there. Merging by maker is the work of addProtoTreeChunk.
void ZCMainCtlr::addProtoTrees(ArrayList* nodes, const QString& group)
{
    if (!nodes || !protoTreeList_) return;
    // The second tree gets clones: a node belongs to one list.
    ArrayList* first = getProtoTreeChildList(group, protoTreeList_->get(0));
    ArrayList* second = getProtoTreeChildList(group, protoTreeList_->get(1));
    // Both groups are looked up before the first add, so a group missing from one tree leaves the
    // other unchanged too.
    if (!first || !second) {
        error("ZCMainCtlr addProtoTrees, no group: %s\n", group.toUtf8().constData());
        return;
    }
    for (uint32_t i = 0; i < nodes->size(); ++i) {
        Object* node = nodes->get(i);
        if (!node) continue;
        first->add(node);
        second->add(node->cloneWithMemoryManager(memory_));
    }
}

void ZCMainCtlr::addAuSynthProtoTreeChunk(ArrayList* nodes)
{
    addProtoTreeChunk(nodes, QString::fromLatin1(kAuSynthGroup));
}

void ZCMainCtlr::addAuEffectProtoTreeChunk(ArrayList* nodes)
{
    addProtoTreeChunk(nodes, QString::fromLatin1(kAuEffectGroup));
}

// Takes one piece of the plug-in trees, a list of maker nodes, and merges it into the group in
// both trees. If a group holds a maker with 3 units and the piece brings 2 more for the same
// maker, that maker ends with 5 units and is still listed once.
void ZCMainCtlr::addProtoTreeChunk(ArrayList* nodes, const QString& group)
{
    if (!nodes || !protoTreeList_) return;
    for (uint32_t t = 0; t < 2; ++t) {
        ArrayList* groupList = getProtoTreeChildList(group, protoTreeList_->get(t));
        if (!groupList) {
            error("ZCMainCtlr addProtoTreeChunk, no group: %s\n", group.toUtf8().constData());
            return;
        }
        for (uint32_t i = 0; i < nodes->size(); ++i) {
            auto* manuf = dynamic_cast<HashMap*>(nodes->get(i));
            if (!manuf) continue;
            auto* name = dynamic_cast<ostrel_base::String*>(manuf->get(treeKey(kTreeNodeName)));
            auto* children = dynamic_cast<ArrayList*>(manuf->get(treeKey(kTreeNodeChildren)));
            // The maker's name is the merge key; a node without a name is looked up under the
            // empty text.
            addAuProtoChildren(children, name ? QString::fromUtf8(name->getChars()) : QString(), manuf, groupList);
        }
    }
}

// Looks for the maker by its exact title among the group's children. When it is found, its units
// are appended to the existing node; when it is not, the whole maker node joins the group.
void ZCMainCtlr::addAuProtoChildren(ArrayList* children, const QString& manuf, HashMap* manufTree,
                                    ArrayList* protoGroupList)
{
    if (!protoGroupList || !manufTree) return;
    const QByteArray wanted = manuf.toUtf8();
    for (uint32_t i = 0; i < protoGroupList->size(); ++i) {
        auto* existing = dynamic_cast<HashMap*>(protoGroupList->get(i));
        auto* title = existing ? dynamic_cast<ostrel_base::String*>(existing->get(treeKey(kTreeNodeName))) : nullptr;
        if (!title || !title->equalsCString(wanted.constData())) continue;
        auto* list = dynamic_cast<ArrayList*>(existing->get(treeKey(kTreeNodeChildren)));
        // Each tree gets its own copies of the units.
        for (uint32_t c = 0; list && children && c < children->size(); ++c)
            if (Object* child = children->get(c)) list->add(child->cloneWithMemoryManager(memory_));
        // The return keeps a maker that was found from also being added as a new node below.
        return;
    }
    // First piece from this maker: its node is cloned together with what it holds, and later
    // pieces find it by its title.
    protoGroupList->add(manufTree->cloneWithMemoryManager(memory_));
}

// Puts the pattern library into the interface's domain under its fixed key. The value goes on as
// it came, so a null library reaches setLibraryByKey as null.
void ZCMainCtlr::setupGeneratorLib(Object* library)
{
    auto* cadmo = dynamic_cast<ostrel_model::CadmoDomain*>(interface_);
    if (!cadmo) {
        error("ZCMainCtlr setupGeneratorLib, no interface domain\n");
        return;
    }
    cadmo->setLibraryByKey(kGeneratorLibKey, library);
}

// ---------------- port menus ----------------

void ZCMainCtlr::updatePatchayPortName(const QString&, const ostrel_views::ZMPortRef*)
{
    ostrel_base::outPrintf("ERROR: ZCMainCtlr updatePatchayPortName:forPortRef:, subclass must implement!\n");
}

// Inputs are asked for with mode 1 and outputs with mode 0.
std::unique_ptr<ostrel_views::ZVMenu> ZCMainCtlr::externalMidiInputMenu() { return externalMidiMenu(1); }

std::unique_ptr<ostrel_views::ZVMenu> ZCMainCtlr::externalMidiOutputMenu() { return externalMidiMenu(0); }

// Builds a new menu from copies, because the source menu and its items are gone when this function
// returns. When there is no port menu the caller gets an empty menu, not null.
std::unique_ptr<ostrel_views::ZVMenu> ZCMainCtlr::externalMidiMenu(int32_t mode)
{
    auto menu = std::make_unique<ostrel_views::ZVMenu>(0, kMenuSize);
    // The port menu is made for the caller, who owns it.
    std::unique_ptr<ostrel_views::ZVMenu> ports(static_cast<ostrel_views::ZVMenu*>(patchbayPortMenuForType(1, mode)));
    for (int32_t i = 0; ports && i < ports->numItems(); ++i) {
        ostrel_views::ZVMenuItem* item = ports->itemAtIndex(i);
        // Internal buses are known only by their title: "MIDI Bus 3" is left out, "Keys A" stays.
        if (!item || item->title().contains(QLatin1String("MIDI Bus"))) continue;
        // The tag is copied and not renumbered, so an item keeps the tag of the port menu even
        // where left-out buses leave gaps.
        auto copy = std::make_unique<ostrel_views::ZVMenuItem>(item->title(), item->tag());
        copy->setObjectValue(item->objectValue());
        copy->setEnabled(item->enabled());
        menu->addItem(std::move(copy));
    }
    return menu;
}

// Makes the OSC menu anew from the list of port numbers. A null list gives an empty menu, and the
// change is published all the same.
void ZCMainCtlr::buildOscPortsMenu(ArrayList* ports)
{
    auto menu = std::make_unique<ostrel_views::ZVMenu>(0, kMenuSize);
    for (uint32_t i = 0; ports && i < ports->size(); ++i) {
        auto* port = dynamic_cast<ostrel_base::Integer*>(ports->get(i));
        if (!port) continue;
        info("ZCMainCtlr buildOscPortsMenu, add port: %d\n", int(port->getValue()));
        // The port number is both title and tag: port 9000 becomes the item "9000" with tag 9000,
        // so a choice gives the port directly.
        menu->addItemWithTitle(QString::number(port->getValue()), port->getValue());
    }
    // Stored before the event goes out, so that a listener reading the menu in answer to it finds
    // the new one; the event itself carries no value.
    oscPortsMenu_ = std::move(menu);
    publishFromDomainEntity(kOscPortsMenuChanged, nullptr);
}

// Only sends the question to the dispatcher. The answer comes later as a change of kPropOscPorts,
// and handleMenuSourceMessage then builds the menu.
void ZCMainCtlr::updateOscPortsMenu()
{
    info("ZCMainCtlr updateOscPortsMenu\n");
    if (!interface_) return;
    interface_->sendEventToTarget(ostrel_event::PropertyCommand::createGetWithArg(
        memory_, interface_->getEntityId(), kDispatcherEid, kPropOscPorts, nullptr));
}

void ZCMainCtlr::publishFromDomainEntity(uint32_t type, Object* value)
{
    if (!interface_) return;
    const ostrel_base::EntityId self = interface_->getEntityId();
    interface_->publishEvent(ostrel_base::StandardMessage::create(memory_, type, self, self, nullptr, value));
}

// ---------------- answers ----------------

bool ZCMainCtlr::handleMenuSourceMessage(ostrel_base::Event* event)
{
    // True means the message belongs to this group of properties, even when its value was ignored;
    // false leaves it to the caller.
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change) return false;
    Object* value = change->getValueObject();
    // Null when the value is missing or is no list; the tree cases below then leave the trees as
    // they are.
    auto* list = dynamic_cast<ArrayList*>(value);
    switch (change->getPropertyId()) {
    case kPropProtoTrees:
        // The new list replaces the old one whole, including plug-ins merged into it so far.
        if (list) setTopLevelProtoTree(list);
        return true;
    // Plug-in trees without a value are ignored.
    case kPropAuSynthTrees:
        if (list) addAuSynthProtoTrees(list);
        return true;
    case kPropAuEffectTrees:
        if (list) addAuEffectProtoTrees(list);
        return true;
    case kPropAuSynthTreeChunk:
        if (list) addAuSynthProtoTreeChunk(list);
        return true;
    case kPropAuEffectTreeChunk:
        if (list) addAuEffectProtoTreeChunk(list);
        return true;
    case kPropGeneratorLib:
        info("ZCAppCtlr.got generator lib: %p\n", static_cast<void*>(value));
        setupGeneratorLib(value);
        return true;
    case kPropOscPorts:
        info("ZCAppCtlr.got port list, size: %d\n", list ? int(list->size()) : 0);
        // Unlike the tree cases, a missing list is passed on here and empties the menu.
        buildOscPortsMenu(list);
        return true;
    default:
        return false;
    }
}

} // namespace ostrel_oc_ctl
