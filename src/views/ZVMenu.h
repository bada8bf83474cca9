// ZVMenu: the menu model behind every pop-up and contextual menu of the interface: an ordered
// list of ZVMenuItems (title, tag, optional object value, submenu), a selected index and two
// lookup maps, by tag and by title, over the whole tree of submenus.
//
// Shared menus (the standard menus) are built once and registered with the view manager by key;
// every control showing, say, a clock division uses the same object, so the selection is the
// last one any of them set. Private menus (ports, presets, contextual menus) are rebuilt with
// removeAllItems and new items.
//
// The model is not a widget and needs no QApplication until it is shown: it keeps the size,
// colours and log level a view would, and builds a QMenu on the first display (getQMenu),
// keeping it until removeAllItems. A choice is answered to the caller that opened the menu
// (openMenuAt, popUpAt) and never changes the selection: the opener selects once the model
// reports the new value.
//
// The lookup maps are built on request (buildIndexingMaps, selectItemWithTitle). Any change of
// the items (added, removed, sorted, retagged, retitled, a submenu set or changed) drops them,
// and a menu that was indexed builds them again on its next lookup, so a refilled port or preset
// menu never answers an item that is gone.
//
// Main thread only. Pointers to items stay valid until the items are removed.
#pragma once

#include "views/ZVMenuItem.h"
#include "views/menu/ZVMenuPopper.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QMenu;
class QWidget;

namespace ostrel_views {

class ZVMenu {
public:
    explicit ZVMenu(int32_t refNum = 0, QSizeF size = QSizeF(0, 0));
    ~ZVMenu();

    ZVMenu(const ZVMenu&) = delete;
    ZVMenu& operator=(const ZVMenu&) = delete;

    // Identity: the creator's reference number and mode are kept and handed back only; the key
    // is set when the view manager registers the menu (empty for private menus).
    int32_t refNum() const { return refNum_; }
    void setRefNum(int32_t refNum) { refNum_ = refNum; }
    const QString& menuKey() const { return menuKey_; }
    void setMenuKey(const QString& key) { menuKey_ = key; }
    int32_t menuMode() const { return mode_; }
    void setMenuMode(int32_t mode) { mode_ = mode; }
    QSizeF size() const { return size_; }

    // Items.
    ZVMenuItem* addItem(std::unique_ptr<ZVMenuItem> item);
    ZVMenuItem* addItemWithTitle(const QString& title, int32_t tag = 0);
    // Empties the menu: selection -1, the built QMenu discarded, the maps dropped.
    void removeAllItems();
    int32_t numItems() const { return int32_t(items_.size()); }
    // None for an index outside the menu.
    ZVMenuItem* itemAtIndex(int32_t index) const;
    // -1 for an index outside the menu.
    int32_t tagAtIndex(int32_t index) const;
    // Through the tag map (submenus included; the last item of a tag wins) once the menu was
    // indexed, else the first top-level item with the tag.
    ZVMenuItem* itemWithTag(int32_t tag);
    // The first top-level item with exactly this title.
    ZVMenuItem* itemWithTitle(const QString& title) const;
    // Case-insensitive by title; items of equal titles keep their order.
    void sortItemsByTitle();
    bool itemChanged() const { return itemChanged_; }
    void setItemChanged(bool changed) { itemChanged_ = changed; }

    // Selection. Indexes outside the menu keep the old selection with an error line.
    void selectItemAtIndex(int32_t index);
    int32_t selectedItemIndex() const { return selectedIndex_; }
    // The selected item, or the selected item of its submenu; none without a selection.
    ZVMenuItem* selectedItem() const;
    int32_t selectedItemTag() const;
    // Empty (null) without a selection.
    QString selectedItemTitle() const;
    // Selects the given item, at the top level or in a submenu (the top level then selects the
    // item holding that submenu); false when no item matches.
    bool selectItem(const ZVMenuItem* item);
    bool selectItemWithTag(int32_t tag);
    // Builds the maps when needed and selects the item of that title anywhere in the tree.
    bool selectItemWithTitle(const QString& title);
    // The first top-level item carrying an equal object value (a string only equals a string);
    // a null value matches nothing.
    bool selectItemWithObjectValue(const QVariant& value);

    // Lookup maps.
    void buildIndexingMaps();
    void buildTagToItemMap();
    void buildTitleToItemMap2();
    using TagMap = std::unordered_map<int32_t, ZVMenuItem*>;
    using TitleMap = std::unordered_map<QString, ZVMenuItem*>;
    void addTagsToMap(TagMap& map) const;
    void addTitlesToMap(TitleMap& map) const;
    bool hasTagMap() const { return tagMap_.has_value(); }
    bool hasTitleMap() const { return titleMap_.has_value(); }
    // Drops both maps here and in every menu above this one (called by the items).
    void dropIndexingMaps();

    // Look.
    const QColor& selectionColor() const { return selColor_; }
    void setSelectionColor(const QColor& color) { selColor_ = color; }
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    const QColor& textColor() const { return textColor_; }
    int32_t firstVisibleItem() const { return firstVisibleItem_; }
    void setFirstVisibleItem(int32_t index) { firstVisibleItem_ = index; }
    int32_t lastVisibleItem() const { return lastVisibleItem_; }
    void setLastVisibleItem(int32_t index) { lastVisibleItem_ = index; }
    ZVMenu* parentMenu() const { return parentMenu_; }
    void setParentMenu(ZVMenu* menu) { parentMenu_ = menu; }
    QSizeF itemSize() const { return QSizeF(0, 0); }

    // Window calls of menus drawn by the kit itself; menus are shown by Qt, so they do nothing.
    void setTimerMode(const QString&) {}
    void initWindow() {}
    void closeWindow() {}
    void closeAllWindows() {}
    void windowDidBecomeKey() {}
    void windowDidResignKey() {}
    void windowDidResignMain() {}

    // Display. The QMenu built on the first call is kept (and answered again) until
    // removeAllItems; items changed in between show once the menu is emptied and refilled.
    QMenu* getQMenu();
    // A new QMenu on every call, owned by `parent` (or the caller when none); submenus are built
    // so, afresh with each build of their parent.
    QMenu* getQMenuCopy(QWidget* parent = nullptr) const;
    // Shows the menu as the contextual menu of `view` with its corner at the global point.
    std::optional<ZVMenuChoice> openMenuAt(const QPoint& globalPos, QWidget* view);
    // Shows the menu for a menu button: the selected top-level item's action under the pointer
    // (its row's top-left corner at the point; a menu that would reach above the screen scrolls
    // rather than move the row). The second form puts the item at `index` there instead.
    std::optional<ZVMenuChoice> popUpAt(const QPoint& globalPos, QWidget* view);
    std::optional<ZVMenuChoice> popUpAt(const QPoint& globalPos, QWidget* view, int32_t index);
    // The QAction of a top-level item in the kept menu; none before the first display.
    QAction* actionAtIndex(int32_t index) const;
    // Whether the platform item may be chosen.
    static bool validateMenuItem(const QAction* action);

private:
    void fillQMenu(QMenu* menu) const;
    std::optional<ZVMenuChoice> popUp(const QPoint& globalPos, QWidget* view, QAction* atAction);
    // The QMenu for an opening: Qt keeps a menu's scroll from one opening to the next but lays
    // its rows out for the next as if unscrolled, so a menu opened before is built again.
    QMenu* qMenuForOpening();
    void ensureMaps();
    void debugLine(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warnLine(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void errorLine(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    QSizeF size_;
    QColor backgroundColor_;
    QColor textColor_;
    QPointer<QMenu> qMenu_;
    bool qMenuOpened_ = false;
    QString menuKey_;
    int32_t refNum_;
    int32_t mode_ = 0;
    std::vector<std::unique_ptr<ZVMenuItem>> items_;
    int32_t selectedIndex_ = 0;
    bool itemChanged_ = false;
    QColor selColor_;
    int32_t firstVisibleItem_ = 0;
    int32_t lastVisibleItem_ = 0;
    ZVMenu* parentMenu_ = nullptr;
    std::optional<TitleMap> titleMap_;
    std::optional<TagMap> tagMap_;
    // Which maps were asked for: once set, a dropped map is rebuilt on its next use.
    bool tagMapWanted_ = false;
    bool titleMapWanted_ = false;
};

} // namespace ostrel_views
