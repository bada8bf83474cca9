// ZVMenuItem: one entry of a menu model (ZVMenu): a title, the integer tag it stands for (what a
// choice reports), optionally an object value (a port reference, a preset), a title colour, an
// icon and a submenu. The title "--" makes the item a separator, which can never be chosen.
// Main thread only, like every menu.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace ostrel_views {

class ZVMenu;

class ZVMenuItem {
public:
    ZVMenuItem(const QString& title, int32_t tag);
    ~ZVMenuItem();

    ZVMenuItem(const ZVMenuItem&) = delete;
    ZVMenuItem& operator=(const ZVMenuItem&) = delete;

    static inline const QString kSeparatorTitle = QStringLiteral("--");

    int32_t tag() const { return tag_; }
    // A new tag or title (and a new submenu) makes the menu's lookup maps stale: they are
    // dropped here and built again when next used.
    void setTag(int32_t tag);

    const QVariant& objectValue() const { return objectValue_; }
    void setObjectValue(const QVariant& value) { objectValue_ = value; }

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    bool isSeparator() const { return title_ == kSeparatorTitle; }

    // Invalid (the default) for the style's own text colour.
    const QColor& titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);

    ZVMenu* subMenu() const { return subMenu_.get(); }
    const std::shared_ptr<ZVMenu>& subMenuShared() const { return subMenu_; }
    void setSubMenu(std::shared_ptr<ZVMenu> subMenu);

    // The menu holding the item (not owned); setting it also makes that menu the parent of the
    // item's submenu.
    ZVMenu* superMenu() const { return superMenu_; }
    void setSuperMenu(ZVMenu* menu);

    const QIcon& icon() const { return icon_; }
    void setIcon(const QIcon& icon);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Whether the item changed since it was last shown (true at creation).
    bool changed() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }

    // Selects this item in its menu by its tag; false without a menu or when that fails.
    bool selectSelf();
    // Negative, zero or positive as this title sorts before, with or after the other's,
    // case-insensitively.
    int compareItemTitles(const ZVMenuItem& other) const;

private:
    void markChanged();
    void dropMenuMaps();

    int32_t tag_;
    QVariant objectValue_;
    QString title_;
    QColor titleColor_;
    std::shared_ptr<ZVMenu> subMenu_;
    ZVMenu* superMenu_ = nullptr;
    QIcon icon_;
    bool enabled_ = true;
    bool changed_ = true;
};

} // namespace ostrel_views
