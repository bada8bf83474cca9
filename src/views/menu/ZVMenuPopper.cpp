/*
 * Shows a pop-up through one replaceable function object and turns the action it answers into a
 * choice copied out of the menu. The popper lives in a single function-local slot, which
 * setMenuPopper swaps and popUpMenu reads. An answer becomes a choice only after a walk of the
 * menu tree has found it there and choosable. The two find functions share a second tree walk,
 * which ignores whether an action is enabled.
 */
#include "views/menu/ZVMenuPopper.h"

#include <QAction>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace ostrel_views {

namespace {

ZVMenuPopper& zvMenuPopperSlot()
{
    // Empty until a popper is installed; popUpMenu then falls back to defaultMenuPopper.
    static ZVMenuPopper popper;
    return popper;
}

// Whether the action can be chosen from this menu: reached through enabled submenu entries only,
// enabled itself, neither a separator nor a submenu's own entry.
bool zvMenuPopperChoosable(const QMenu* menu, const QAction* wanted, int depth)
{
    // The depth limit ends the recursion should menus be nested in a loop.
    if (depth > 64)
        return false;
    for (const QAction* action : menu->actions()) {
        if (action == wanted)
            return !action->isSeparator() && action->isEnabled() && !action->menu();
        // A disabled submenu entry is not entered, so an enabled action beneath it is refused too.
        if (QMenu* sub = action->menu(); sub && action->isEnabled() &&
                                         zvMenuPopperChoosable(sub, wanted, depth + 1))
            return true;
    }
    return false;
}

template <class Match>
QAction* zvMenuPopperFind(QMenu* menu, const Match& match, int depth)
{
    if (!menu || depth > 64)
        return nullptr;
    for (QAction* action : menu->actions()) {
        // A submenu entry is searched, never matched itself; going in before the next sibling
        // gives display order.
        if (QMenu* sub = action->menu()) {
            if (QAction* found = zvMenuPopperFind(sub, match, depth + 1))
                return found;
        } else if (!action->isSeparator() && match(action)) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

QAction* defaultMenuPopper(const ZVMenuPopup& popup)
{
    return popup.menu ? popup.menu->exec(popup.globalPos, popup.atAction) : nullptr;
}

ZVMenuPopper setMenuPopper(ZVMenuPopper popper)
{
    ZVMenuPopper previous = std::move(zvMenuPopperSlot());
    // The slot was moved from above, so it holds no dependable value until this assignment.
    zvMenuPopperSlot() = std::move(popper);
    return previous;
}

std::optional<ZVMenuChoice> popUpMenu(const ZVMenuPopup& popup)
{
    if (!popup.menu)
        return std::nullopt;
    // The menu may be emptied (and its QMenu deleted) while it is open.
    QPointer<QMenu> menu = popup.menu;
    const ZVMenuPopper& popper = zvMenuPopperSlot();
    QAction* chosen = popper ? popper(popup) : defaultMenuPopper(popup);
    // The order matters: the menu may have died with its actions, so chosen is only compared by
    // address until the walk finds it among the living ones.
    if (!menu || !chosen || menu->property(ZVPlatformMenu::kDiscardedProperty).toBool() ||
        !zvMenuPopperChoosable(menu, chosen, 0))
        return std::nullopt;
    ZVMenuChoice choice;
    choice.tag = chosen->data().toInt();
    choice.objectValue = chosen->property(ZVPlatformMenu::kObjectValueProperty);
    choice.title = chosen->property(ZVPlatformMenu::kTitleProperty).toString();
    return choice;
}

QAction* findMenuAction(QMenu* menu, int32_t tag)
{
    // Without the isValid test an action with no data would read as 0 and match tag 0.
    return zvMenuPopperFind(
        menu, [tag](const QAction* a) { return a->data().isValid() && a->data().toInt() == tag; }, 0);
}

QAction* findMenuActionByTitle(QMenu* menu, const QString& title)
{
    return zvMenuPopperFind(
        menu, [&title](const QAction* a) { return a->property(ZVPlatformMenu::kTitleProperty).toString() == title; },
        0);
}

ZVPlatformMenu::ZVPlatformMenu(QWidget* parent) : QMenu(parent)
{
    // The style sheet's scrollable flag is the style hint every style answers through, on every
    // platform; it reaches the submenus, which are children of this menu.
    setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
}

void ZVPlatformMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    // The base call fills the option's palette, so the colour must be set after it.
    QMenu::initStyleOption(option, action);
    if (!action || !action->isEnabled())
        return;
    const QVariant color = action->property(kTitleColorProperty);
    if (!color.isValid())
        return;
    const QColor c = color.value<QColor>();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option->palette.setColor(group, QPalette::Text, c);
        option->palette.setColor(group, QPalette::WindowText, c);
        option->palette.setColor(group, QPalette::ButtonText, c);
    }
}

} // namespace ostrel_views
