/*
 * Keeps a menu entry, its submenu and the menu holding it in step. Setters that alter the look
 * mark the item changed and raise the flag of the holding menu, while a new tag, title or submenu
 * drops that menu's lookup maps. An item without a menu skips the menu's part.
 */
#include "views/ZVMenuItem.h"

#include "views/ZVMenu.h"

namespace ostrel_views {

ZVMenuItem::ZVMenuItem(const QString& title, int32_t tag) : tag_(tag), title_(title) {}

ZVMenuItem::~ZVMenuItem()
{
    // A submenu shared with another holder must not keep pointing at a menu that may go.
    if (subMenu_ && subMenu_->parentMenu() == superMenu_)
        subMenu_->setParentMenu(nullptr);
}

void ZVMenuItem::setTag(int32_t tag)
{
    tag_ = tag;
    dropMenuMaps();
}

void ZVMenuItem::setTitle(const QString& title)
{
    title_ = title;
    markChanged();
    dropMenuMaps();
}

void ZVMenuItem::setTitleColor(const QColor& color)
{
    titleColor_ = color;
    markChanged();
}

void ZVMenuItem::setSubMenu(std::shared_ptr<ZVMenu> subMenu)
{
    // The link is cut only while it still names this item's menu; a shared submenu may since have
    // been given another parent.
    if (subMenu_ && subMenu_->parentMenu() == superMenu_)
        subMenu_->setParentMenu(nullptr);
    subMenu_ = std::move(subMenu);
    // Without a holding menu the new submenu's parent stays as it was until setSuperMenu sets it.
    if (subMenu_ && superMenu_)
        subMenu_->setParentMenu(superMenu_);
    markChanged();
    dropMenuMaps();
}

void ZVMenuItem::setSuperMenu(ZVMenu* menu)
{
    superMenu_ = menu;
    if (subMenu_)
        subMenu_->setParentMenu(menu);
}

void ZVMenuItem::setIcon(const QIcon& icon)
{
    icon_ = icon;
    markChanged();
}

void ZVMenuItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    markChanged();
}

bool ZVMenuItem::selectSelf()
{
    return superMenu_ ? superMenu_->selectItemWithTag(tag_) : false;
}

int ZVMenuItem::compareItemTitles(const ZVMenuItem& other) const
{
    return QString::compare(title_, other.title_, Qt::CaseInsensitive);
}

void ZVMenuItem::markChanged()
{
    changed_ = true;
    if (superMenu_)
        superMenu_->setItemChanged(true);
}

void ZVMenuItem::dropMenuMaps()
{
    if (superMenu_)
        superMenu_->dropIndexingMaps();
}

} // namespace ostrel_views
