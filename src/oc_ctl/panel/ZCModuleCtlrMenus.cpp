// The module panel's module menu, parameter menu and move-handle drag.
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "views/ZVEntityId.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"

#include <QPainter>

#include <vector>

namespace ostrel_oc_ctl {

using ostrel_model::ParamMeta;
using ostrel_views::ZVMenu;

// The tags must match those of the module menu's items; a tag without a case here does nothing.
void ZCModuleCtlr::runModuleMenuItem(int32_t itemTag)
{
    switch (itemTag) {
    case 0:
        editModuleDetail();
        break;
    case 1:
        // The group is asked to confirm and delete, as the panel does not remove itself. Nothing
        // after this call touches the panel.
        if (ZCGroupCtlr* group = groupCtlr()) group->confirmDeleteModule(this);
        break;
    case 3:
        copyParamsToAllPresets();
        break;
    case 4:
        copyRoutingsToAllPresets();
        break;
    case 7:
        exportModule();
        break;
    case 8:
        showModuleSettings();
        break;
    case 11:
        resetAllParamValues();
        break;
    case 14:
        editMidiOscMappings();
        break;
    case kShowEditorItem:
        // Sent only for a panel that opens a unit editor, even if the item's tag arrives some
        // other way.
        if (opensUnitEditor_) sendEvent(kShowEditorEvent);
        break;
    default:
        break;
    }
}

void ZCModuleCtlr::addShowEditorItem()
{
    if (!moduleDetailMenu_) return;
    // The shared module menu stays as every other panel has it: this panel shows a copy with the
    // editor's item added.
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(150, 15));
    // Only titles and tags are copied. Without a shared menu the new one holds just the separator
    // and the editor's item.
    if (const ZVMenu* shared = moduleDetailMenu_->getZVMenu())
        for (int32_t i = 0; i < shared->numItems(); ++i)
            if (const ostrel_views::ZVMenuItem* item = shared->itemAtIndex(i))
                menu->addItemWithTitle(item->title(), item->tag());
    // The separator has a tag of its own, one above the editor item's, so choosing it does not
    // open the editor.
    menu->addItemWithTitle(QStringLiteral("--"), kShowEditorItem + 1);
    menu->addItemWithTitle(QStringLiteral("Show Editor"), kShowEditorItem);
    moduleDetailMenu_->setZVMenu(menu);
}

namespace {

// Most parameters without a group that may stand directly in the menu beside the group submenus.
constexpr int kMaxUngrouped = 50;
// Compared with the length of the whole list, including entries that will not be shown.
constexpr int kMaxFlat = 100;
constexpr int kBlock = 50;

// Accepts null, so callers can run over a list in which some entries were not parameter
// definitions.
bool listed(ParamMeta* meta) { return meta && (meta->getFlags() & ParamMeta::kFlagMappable) != 0; }

// A missing name and an empty one both give an empty string, which buildParamMenu counts as
// ungrouped.
QString groupOf(ParamMeta* meta)
{
    ostrel_base::String* group = meta->getGroupName();
    return group && group->getChars() && *group->getChars() ? QString::fromUtf8(group->getChars()) : QString();
}

void addParam(ZVMenu& menu, ParamMeta* meta)
{
    menu.addItemWithTitle(QString::fromUtf8(meta->getNameCStr() ? meta->getNameCStr() : ""), int32_t(meta->getParamId()));
}

std::shared_ptr<ZVMenu> submenu() { return std::make_shared<ZVMenu>(0, QSizeF(180, 15)); }

} // namespace

// Chooses one of three layouts: group submenus, one flat list, or submenus of 50 positions. With
// groups and 12 ungrouped parameters it takes the first; with 51 ungrouped, a list of 80 entries
// goes flat and one of 120 is cut into blocks.
std::shared_ptr<ZVMenu> ZCModuleCtlr::buildParamMenu(ostrel_base::ArrayList* list)
{
    if (!list) return nullptr;
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(180, 15));
    menu->addItemWithTitle(QStringLiteral("None"), 0);
    std::vector<ParamMeta*> metas;
    for (uint32_t i = 0; i < list->size(); ++i)
        metas.push_back(dynamic_cast<ParamMeta*>(list->get(i)));
    QStringList groups;
    int ungrouped = 0;
    for (ParamMeta* meta : metas) {
        // Groups are gathered in the order they first appear, which is also the order of their
        // submenus.
        if (!listed(meta)) continue;
        const QString group = groupOf(meta);
        if (group.isEmpty())
            ++ungrouped;
        else if (!groups.contains(group))
            groups.append(group);
    }
    if (!groups.isEmpty() && ungrouped <= kMaxUngrouped) {
        for (int g = 0; g < groups.size(); ++g) {
            auto sub = submenu();
            for (ParamMeta* meta : metas)
                if (listed(meta) && groupOf(meta) == groups[g]) addParam(*sub, meta);
            // The complement gives -1 for the first group, -2 for the second and so on, which
            // keeps submenu tags off the 0 of "None".
            menu->addItemWithTitle(groups[g], ~g)->setSubMenu(sub);
        }
        for (ParamMeta* meta : metas)
            if (listed(meta) && groupOf(meta).isEmpty()) addParam(*menu, meta);
    } else if (int(metas.size()) <= kMaxFlat) {
        for (ParamMeta* meta : metas)
            if (listed(meta)) addParam(*menu, meta);
    } else {
        // Rounds up: 120 entries give (120 + 49) / 50 = 3 blocks, the last covering positions 100
        // to 119.
        const int blocks = (int(metas.size()) + kBlock - 1) / kBlock;
        for (int k = 0; k < blocks; ++k) {
            auto sub = submenu();
            for (int i = k * kBlock; i < std::min(int(metas.size()), (k + 1) * kBlock); ++i)
                if (listed(metas[size_t(i)])) addParam(*sub, metas[size_t(i)]);
            // The label names the block's full span of positions: "0 - 49", "50 - 99", "100 -
            // 149". Entries that are not listed still take up a position.
            menu->addItemWithTitle(QStringLiteral("%1 - %2").arg(k * kBlock).arg(k * kBlock + kBlock - 1), ~k)
                ->setSubMenu(sub);
        }
    }
    // Done last, once every item and submenu is in place.
    menu->buildIndexingMaps();
    return menu;
}

ZVMenu* ZCModuleCtlr::getParamMenu()
{
    // The menu is built once and stays the panel's property; the caller gets a plain pointer that
    // it must not delete.
    if (paramMenu_) return paramMenu_.get();
    // A menu built before the definitions arrive would hold "None" alone for the panel's whole
    // life: none is kept until they are there.
    if (!paramMetaList()) {
        error("ZCModuleCtlr getParamMenu, no param menu for mod: %s\n", moduleName().toUtf8().constData());
        return nullptr;
    }
    paramMenu_ = buildParamMenu(paramMetaList());
    return paramMenu_.get();
}

QByteArray ZCModuleCtlr::getPasteboardDataForViewWithTag(int32_t tag)
{
    if (tag != kTagMove) return QByteArray();
    // The drag carries only the module's entity id, so the receiver has to find the module by it.
    // Views other than the move handle supply no data.
    return ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()).asData();
}

QImage ZCModuleCtlr::dragImageForViewWithTag(int32_t tag)
{
    if (tag != kTagMove || !headerView_) return QImage();
    QImage image(headerView_->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it is cleared before the header is drawn into
    // it.
    image.fill(Qt::transparent);
    headerView_->render(&image);
    QPainter p(&image);
    p.setPen(Qt::black);
    // A one-pixel outline drawn with drawRect reaches one pixel past the rectangle's width and
    // height. For a 200 by 20 image the rectangle is made 199 by 19, which puts the right and
    // bottom edges on the last column and row.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

} // namespace ostrel_oc_ctl
