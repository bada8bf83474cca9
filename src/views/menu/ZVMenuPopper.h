// The one place every pop-up menu of the interface is shown: menu models (ZVMenu) build a QMenu
// and hand it here with where and for which view it opens; the popper in force shows it and
// answers the action the user chose, or none. By default that is QMenu::exec at the point, with
// a given action (a menu button's current choice) under the pointer. Tests and scripted
// sessions install their own popper to answer a chosen item without a real pop-up.
//
// Whatever a popper answers is checked before it counts: only an enabled action of that menu
// (or of its submenus) that is neither a separator nor a submenu's own entry becomes a choice,
// so a separator can never be chosen and a choice cannot come from another menu.
// Main thread only.
#pragma once

#include <QColor>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace ostrel_views {

class ZVMenu;

// The item a user chose, copied out of the platform menu: what the opening view reports.
struct ZVMenuChoice {
    int32_t tag = 0;
    QVariant objectValue;
    QString title;
};

// One pop-up as asked for: the built menu, its model, the point in global Qt coordinates, the
// action to put under the pointer (none: the menu's top-left corner goes to the point) and the
// view it opens for.
struct ZVMenuPopup {
    QMenu* menu = nullptr;
    const ZVMenu* model = nullptr;
    QPoint globalPos;
    QAction* atAction = nullptr;
    QWidget* view = nullptr;
};

using ZVMenuPopper = std::function<QAction*(const ZVMenuPopup&)>;

// QMenu::exec at the point, with the popup's action under the pointer.
QAction* defaultMenuPopper(const ZVMenuPopup& popup);
// Installs a popper; an empty one puts the default back. Answers the one it replaced.
ZVMenuPopper setMenuPopper(ZVMenuPopper popper);

// Shows the popup through the popper in force and answers the checked choice.
std::optional<ZVMenuChoice> popUpMenu(const ZVMenuPopup& popup);

// The action of a built menu (its submenus included) that stands for the tag, the first in
// display order, disabled ones too; separators and submenu entries are passed over. For
// poppers that answer by tag.
QAction* findMenuAction(QMenu* menu, int32_t tag);
// The same by title (as the model spells it, without mnemonic escaping).
QAction* findMenuActionByTitle(QMenu* menu, const QString& title);

// Installs a popper for its lifetime and puts the previous one back afterwards.
class ZVScopedMenuPopper {
public:
    explicit ZVScopedMenuPopper(ZVMenuPopper popper) : previous_(setMenuPopper(std::move(popper))) {}
    ~ZVScopedMenuPopper() { setMenuPopper(std::move(previous_)); }
    ZVScopedMenuPopper(const ZVScopedMenuPopper&) = delete;
    ZVScopedMenuPopper& operator=(const ZVScopedMenuPopper&) = delete;

private:
    ZVMenuPopper previous_;
};

// The platform menu built from a model. It draws an item whose model gave it a title colour in
// that colour (Qt actions carry no text colour of their own). It scrolls when it is taller than
// the screen (Qt's styles would lay a long menu out in columns), and a row put under the pointer
// above the screen's top scrolls into place instead of moving the menu.
class ZVPlatformMenu : public QMenu {
public:
    explicit ZVPlatformMenu(QWidget* parent = nullptr);

    // Dynamic properties of the actions built from items.
    static constexpr const char* kObjectValueProperty = "zvObjectValue";
    static constexpr const char* kTitleColorProperty = "zvTitleColor";
    static constexpr const char* kTitleProperty = "zvTitle";
    // Set on a menu whose model was emptied while it was open.
    static constexpr const char* kDiscardedProperty = "zvDiscarded";

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace ostrel_views
