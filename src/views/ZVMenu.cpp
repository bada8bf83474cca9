/*
 * Models a menu as an owned list of items, some opening submenus, and builds Qt menus from it when
 * one is to be shown. The selection is a position at each level, so a chosen item deep down is
 * found by following the positions from the top menu. Lookups by tag or title can go through maps
 * that cover all submenus; changes to the list made here drop them, and they are rebuilt when next
 * needed. Opening goes through qMenuForOpening, which decides whether the widget is built anew,
 * and ends in popUpMenu.
 */
#include "views/ZVMenu.h"

#include "views/ZVViewManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace ostrel_views {

namespace {

// Log thresholds of the kit: a line prints when the interface's level is below its value.
constexpr int32_t kZVMenuDebugBelow = 3;
constexpr int32_t kZVMenuWarnBelow = 5;
constexpr int32_t kZVMenuErrorBelow = 6;
// Far deeper than any menu of the interface nests.
constexpr int kZVMenuMaxDepth = 64;

// The level works as a mute: at 2 all three kinds print, at 4 only warnings and errors, at 6
// nothing. The caller starts and ends args, which may be read only once here.
void zvMenuLog(int32_t below, const char* prefix, const char* format, va_list args)
{
    if (ZVViewManager::instance().logLevel() >= below)
        return;
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

// Qt reads "&" in an action's text as a mnemonic mark; the models' titles ("Chord, Sort&Trim")
// mean the character itself.
QString zvMenuActionText(const QString& title)
{
    // replace changes the string in place, so it works on a copy: "Sort&Trim" becomes
    // "Sort&&Trim", which Qt shows with a single sign.
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

ZVMenu::ZVMenu(int32_t refNum, QSizeF size)
    : size_(size),
      backgroundColor_(QColor::fromHsvF(0, 0, 0.95)),
      textColor_(QColor::fromHsvF(0, 0, 0.1)),
      refNum_(refNum),
      selColor_(QColor::fromHsvF(221.0 / 360.0, 0.27, 0.65))
{
    items_.reserve(10);
}

ZVMenu::~ZVMenu()
{
    // Items go first, while their super menu still exists.
    items_.clear();
    // Shared menus live as long as the view manager, which may outlast the application object
    // at exit; widgets are not deleted without it.
    if (QCoreApplication::instance())
        delete qMenu_.data();
}

void ZVMenu::debugLine(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    zvMenuLog(kZVMenuDebugBelow, "    ", format, args);
    va_end(args);
}

void ZVMenu::warnLine(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    zvMenuLog(kZVMenuWarnBelow, "WRN ", format, args);
    va_end(args);
}

void ZVMenu::errorLine(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    zvMenuLog(kZVMenuErrorBelow, "ERR ", format, args);
    va_end(args);
}

// ---- Items ----

ZVMenuItem* ZVMenu::addItem(std::unique_ptr<ZVMenuItem> item)
{
    // Takes ownership; the returned pointer is only good while the item stays in this menu. A null
    // item is ignored and leaves the maps alone.
    if (!item)
        return nullptr;
    item->setSuperMenu(this);
    items_.push_back(std::move(item));
    dropIndexingMaps();
    return items_.back().get();
}

ZVMenuItem* ZVMenu::addItemWithTitle(const QString& title, int32_t tag)
{
    return addItem(std::make_unique<ZVMenuItem>(title, tag));
}

void ZVMenu::removeAllItems()
{
    debugLine("ZVMenu removeAllItems\n");
    items_.clear();
    selectedIndex_ = -1;
    if (qMenu_) {
        // What it shows is gone: a choice still answered from it must not count.
        qMenu_->setProperty(ZVPlatformMenu::kDiscardedProperty, true);
        // A menu on screen may be inside its own event loop (a port list refilled by a timer
        // while it is open): close it and let Qt delete it once that loop is left.
        if (qMenu_->isVisible()) {
            // Hidden at once so the user cannot pick from it, while the object lives until control
            // is back in the event loop. Deleting it here would pull it from under its own running
            // code.
            qMenu_->hide();
            qMenu_->deleteLater();
        } else {
            delete qMenu_.data();
        }
        qMenu_ = nullptr;
    }
    dropIndexingMaps();
}

ZVMenuItem* ZVMenu::itemAtIndex(int32_t index) const
{
    if (index < 0 || index >= numItems())
        return nullptr;
    return items_[size_t(index)].get();
}

// Answers -1 for a bad index, whereas selectedItemTag answers 0 when nothing is selected.
int32_t ZVMenu::tagAtIndex(int32_t index) const
{
    const ZVMenuItem* item = itemAtIndex(index);
    return item ? item->tag() : -1;
}

// With a tag map the search reaches into submenus, and the last item added under a tag wins. A
// menu whose tag map was never asked for scans its own items only and returns the first match.
ZVMenuItem* ZVMenu::itemWithTag(int32_t tag)
{
    ensureMaps();
    if (tagMap_) {
        const auto it = tagMap_->find(tag);
        return it == tagMap_->end() ? nullptr : it->second;
    }
    for (const auto& item : items_)
        if (item->tag() == tag)
            return item.get();
    return nullptr;
}

ZVMenuItem* ZVMenu::itemWithTitle(const QString& title) const
{
    for (const auto& item : items_)
        if (item->title() == title)
            return item.get();
    return nullptr;
}

void ZVMenu::sortItemsByTitle()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a->compareItemTitles(*b) < 0; });
    // The maps keep the last of several equal tags or titles, so a new order can change which item
    // they should hold.
    dropIndexingMaps();
}

// ---- Selection ----

void ZVMenu::selectItemAtIndex(int32_t index)
{
    if (index >= 0 && index < numItems())
        selectedIndex_ = index;
    else
        errorLine("ZVMenu: bad setSelItem: %d\n", index);
}

ZVMenuItem* ZVMenu::selectedItem() const
{
    if (selectedIndex_ < 0)
        return nullptr;
    if (selectedIndex_ >= numItems()) {
        warnLine("ZVMenu: bad setSelItem: %d itemCount: %d self: %p\n", selectedIndex_, numItems(),
                 static_cast<const void*>(this));
        return nullptr;
    }
    // An item with a submenu is never the answer itself; the question passes down to that submenu.
    // If nothing is selected there, the result is null, and the tag and title getters fall back to
    // 0 and an empty string.
    ZVMenuItem* item = items_[size_t(selectedIndex_)].get();
    if (item->subMenu())
        return item->subMenu()->selectedItem();
    return item;
}

int32_t ZVMenu::selectedItemTag() const
{
    const ZVMenuItem* item = selectedItem();
    return item ? item->tag() : 0;
}

QString ZVMenu::selectedItemTitle() const
{
    const ZVMenuItem* item = selectedItem();
    return item ? item->title() : QString();
}

// Searches depth first and sets the positions on the way back up. If the wanted item is at 1 in a
// submenu opened by item 2, the submenu gets 1 and this menu then gets 2, the path selectedItem
// follows. An item that opens a submenu never matches itself. Without a match no position changes
// at any level.
bool ZVMenu::selectItem(const ZVMenuItem* wanted)
{
    if (!wanted)
        return false;
    for (int32_t i = 0; i < numItems(); ++i) {
        ZVMenuItem* item = items_[size_t(i)].get();
        const bool match = item->subMenu() ? item->subMenu()->selectItem(wanted) : item == wanted;
        if (match) {
            selectedIndex_ = i;
            return true;
        }
    }
    return false;
}

bool ZVMenu::selectItemWithTag(int32_t tag)
{
    ensureMaps();
    if (tagMap_) {
        const auto it = tagMap_->find(tag);
        // The map may hold an item that cannot be selected itself (one that opens a submenu):
        // the answer says whether a selection was made.
        return it != tagMap_->end() && selectItem(it->second);
    }
    for (int32_t i = 0; i < numItems(); ++i) {
        ZVMenuItem* item = items_[size_t(i)].get();
        const bool match = item->subMenu() ? item->subMenu()->selectItemWithTag(tag) : item->tag() == tag;
        if (match) {
            selectedIndex_ = i;
            return true;
        }
    }
    return false;
}

bool ZVMenu::selectItemWithTitle(const QString& title)
{
    // Builds both maps, so from the first search by title on, searches by tag in this menu use a
    // map as well.
    if (!titleMap_)
        buildIndexingMaps();
    const auto it = titleMap_->find(title);
    ZVMenuItem* item = it == titleMap_->end() ? nullptr : it->second;
    debugLine("ZVMenu.selectItemWithTitle: %s item: %p\n", qUtf8Printable(title), static_cast<void*>(item));
    return item && selectItem(item);
}

// Looks at this menu's own items only, not into submenus. An invalid value selects nothing, and
// items without an object are passed over, so the two never match each other.
bool ZVMenu::selectItemWithObjectValue(const QVariant& value)
{
    debugLine("ZVMenu selectItemWithObjectValue\n");
    if (!value.isValid())
        return false;
    const bool isString = value.typeId() == QMetaType::QString;
    for (int32_t i = 0; i < numItems(); ++i) {
        const QVariant& own = items_[size_t(i)]->objectValue();
        if (!own.isValid())
            continue;
        // A string matches only an object that is a string too, letter for letter; other values
        // are left to QVariant's own comparison.
        if (isString) {
            if (own.typeId() == QMetaType::QString && own.toString() == value.toString()) {
                debugLine("ZVMenu selectItemWithObjectValue, string obj at: %d\n", i);
                selectedIndex_ = i;
                return true;
            }
        } else if (own == value) {
            debugLine("ZVMenu selectItemWithObjectValue, item at: %d\n", i);
            selectedIndex_ = i;
            return true;
        }
    }
    return false;
}

// ---- Lookup maps ----

void ZVMenu::buildIndexingMaps()
{
    buildTitleToItemMap2();
    buildTagToItemMap();
}

void ZVMenu::buildTagToItemMap()
{
    // The flag outlives the map: dropIndexingMaps clears only the map, and ensureMaps reads the
    // flag to know that it should be rebuilt.
    tagMapWanted_ = true;
    tagMap_.emplace();
    tagMap_->reserve(64);
    addTagsToMap(*tagMap_);
}

void ZVMenu::buildTitleToItemMap2()
{
    titleMapWanted_ = true;
    titleMap_.emplace();
    titleMap_->reserve(64);
    addTitlesToMap(*titleMap_);
}

void ZVMenu::addTagsToMap(TagMap& map) const
{
    for (const auto& item : items_) {
        // Assignment overwrites, so later entries win. If an item with tag 5 opens a submenu that
        // also holds a tag 5, the map ends up with the inner item, since the submenu is added
        // after its opener.
        map[item->tag()] = item.get();
        if (item->subMenu())
            item->subMenu()->addTagsToMap(map);
    }
}

void ZVMenu::addTitlesToMap(TitleMap& map) const
{
    for (const auto& item : items_) {
        map[item->title()] = item.get();
        if (item->subMenu())
            item->subMenu()->addTitlesToMap(map);
    }
}

// The maps hold plain pointers to items, so they must go whenever the list changes. Submenus keep
// theirs, which cover only what lies below them.
void ZVMenu::dropIndexingMaps()
{
    // The maps of every menu above cover this one's items too. The walk is bounded, so a menu
    // made (wrongly) its own ancestor cannot hang it.
    int depth = 0;
    for (ZVMenu* menu = this; menu && depth < kZVMenuMaxDepth; menu = menu->parentMenu_, ++depth) {
        menu->tagMap_.reset();
        menu->titleMap_.reset();
    }
}

// Builds only what was asked for before; a menu that never wanted a map stays without one.
void ZVMenu::ensureMaps()
{
    if (tagMapWanted_ && !tagMap_)
        buildTagToItemMap();
    if (titleMapWanted_ && !titleMap_)
        buildTitleToItemMap2();
}

// ---- Display ----

void ZVMenu::fillQMenu(QMenu* menu) const
{
    menu->setFont(ZVViewManager::instance().getFontAttrs(QStringLiteral("ZStandardFont")).font);
    // Each item, separators included, adds exactly one action to its menu. actionAtIndex relies on
    // this to use an item's index as the action's index, so no item may be skipped here.
    for (const auto& item : items_) {
        if (item->isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item->subMenu()) {
            // addMenu does not take ownership of a menu passed to it, so the parent given here is
            // what deletes the submenu along with the outer one.
            auto* sub = new ZVPlatformMenu(menu);
            sub->setTitle(zvMenuActionText(item->title()));
            item->subMenu()->fillQMenu(sub);
            action = menu->addMenu(sub);
        } else {
            action = menu->addAction(zvMenuActionText(item->title()));
        }
        action->setData(item->tag());
        // The text now has its "&" signs doubled, so the plain title is kept beside it.
        action->setProperty(ZVPlatformMenu::kTitleProperty, item->title());
        action->setEnabled(item->enabled());
        if (item->objectValue().isValid())
            action->setProperty(ZVPlatformMenu::kObjectValueProperty, item->objectValue());
        if (item->titleColor().isValid())
            action->setProperty(ZVPlatformMenu::kTitleColorProperty, item->titleColor());
        if (!item->icon().isNull())
            action->setIcon(item->icon());
        item->setChanged(false);
    }
}

// Built on first use and then returned as it is, without refilling. It belongs to this model and
// must not be deleted by the caller.
QMenu* ZVMenu::getQMenu()
{
    if (!qMenu_) {
        qMenu_ = new ZVPlatformMenu();
        fillQMenu(qMenu_);
    }
    return qMenu_;
}

// Makes a separate menu on each call, which removeAllItems neither closes nor deletes. It belongs
// to the parent, or to the caller if there is none.
QMenu* ZVMenu::getQMenuCopy(QWidget* parent) const
{
    auto* menu = new ZVPlatformMenu(parent);
    fillQMenu(menu);
    return menu;
}

QAction* ZVMenu::actionAtIndex(int32_t index) const
{
    if (!qMenu_ || index < 0)
        return nullptr;
    const QList<QAction*> actions = qMenu_->actions();
    return index < actions.size() ? actions[index] : nullptr;
}

bool ZVMenu::validateMenuItem(const QAction* action)
{
    return action && action->isEnabled();
}

std::optional<ZVMenuChoice> ZVMenu::popUp(const QPoint& globalPos, QWidget* view, QAction* atAction)
{
    ZVMenuPopup popup;
    popup.menu = getQMenu();
    popup.model = this;
    popup.globalPos = globalPos;
    popup.atAction = atAction;
    popup.view = view;
    return popUpMenu(popup);
}

// Once opened, a menu is thrown away and built again at the next opening, so it shows the items as
// they are then. One still on screen is kept, because deleting it could break the event loop it
// runs in. Actions taken from the old menu are gone afterwards.
QMenu* ZVMenu::qMenuForOpening()
{
    if (qMenu_ && qMenuOpened_ && !qMenu_->isVisible()) {
        delete qMenu_.data();
        qMenu_ = nullptr;
    }
    QMenu* menu = getQMenu();
    qMenuOpened_ = true;
    return menu;
}

std::optional<ZVMenuChoice> ZVMenu::openMenuAt(const QPoint& globalPos, QWidget* view)
{
    qMenuForOpening();
    return popUp(globalPos, view, nullptr);
}

std::optional<ZVMenuChoice> ZVMenu::popUpAt(const QPoint& globalPos, QWidget* view)
{
    // The position is this level's own: with a choice inside a submenu, the action handed over is
    // that of the item opening it. At -1 there is no action, and the call equals openMenuAt.
    return popUpAt(globalPos, view, selectedIndex_);
}

std::optional<ZVMenuChoice> ZVMenu::popUpAt(const QPoint& globalPos, QWidget* view, int32_t index)
{
    // Must come before actionAtIndex, which reads the current widget; an action fetched earlier
    // could belong to the menu deleted here.
    qMenuForOpening();
    return popUp(globalPos, view, actionAtIndex(index));
}

} // namespace ostrel_views
