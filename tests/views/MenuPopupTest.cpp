// Showing a menu: the QMenu built from a model (separators, disabled items, submenus, title
// colours, icons, titles with "&"), kept until the menu is emptied; the popper every pop-up goes
// through, scripted to answer an item or none and checked so that only a choosable item of that
// very menu becomes a choice; and the default popper, a real QMenu::exec, driven by keys.

#include "views/ZVMenu.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace ostrel_views;

namespace {

const QColor kMenuPopupTitleRed(230, 0, 0);

QIcon menuPopupGreenIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(0, 200, 0));
    return QIcon(pixmap);
}

// "Learn" 0, "Sort&Trim" 1 (red title), separator, "Disabled" 2 (disabled), "More" 3 opening
// {"Deeper" 10 (green icon), "Off" 11 (disabled)}, "Closed" 4 opening {"Unreachable" 20} with the
// submenu entry itself disabled, "Last" 5 with an object value.
struct MenuPopupModel {
    ZVMenu menu{0, QSizeF(150, 16)};
    std::shared_ptr<ZVMenu> more = std::make_shared<ZVMenu>();
    std::shared_ptr<ZVMenu> closed = std::make_shared<ZVMenu>();

    MenuPopupModel()
    {
        menu.setMenuKey("TestMenu");
        menu.addItemWithTitle("Learn", 0);
        menu.addItemWithTitle("Sort&Trim", 1)->setTitleColor(kMenuPopupTitleRed);
        menu.addItemWithTitle("--", 7);
        menu.addItemWithTitle("Disabled", 2)->setEnabled(false);
        more->addItemWithTitle("Deeper", 10)->setIcon(menuPopupGreenIcon());
        more->addItemWithTitle("Off", 11)->setEnabled(false);
        menu.addItemWithTitle("More", 3)->setSubMenu(more);
        closed->addItemWithTitle("Unreachable", 20);
        ZVMenuItem* closedItem = menu.addItemWithTitle("Closed", 4);
        closedItem->setSubMenu(closed);
        closedItem->setEnabled(false);
        menu.addItemWithTitle("Last", 5)->setObjectValue(QVariant(QString("port:4.2")));
    }
};

// A popper that records each request and answers what `answer` picks from the built menu.
struct MenuPopupScript {
    std::vector<ZVMenuPopup> requests;
    std::function<QAction*(QMenu*)> answer = [](QMenu*) { return nullptr; };
    ZVScopedMenuPopper scope{[this](const ZVMenuPopup& popup) {
        requests.push_back(popup);
        return answer(popup.menu);
    }};
};

int menuPopupCount(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& match)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(ostrel_views_test::probe(image, x, y)) ? 1 : 0;
    return n;
}

int menuPopupDarkest(const QImage& image, const QRect& rect)
{
    int darkest = 255;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            darkest = std::min(darkest, ostrel_views_test::probe(image, x, y).value());
    return darkest;
}

TEST(MenuPopup, TheBuiltMenuMirrorsTheModel)
{
    MenuPopupModel m;
    QMenu* qmenu = m.menu.getQMenu();
    ASSERT_NE(qmenu, nullptr);
    const QList<QAction*> actions = qmenu->actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text(), "Learn");
    EXPECT_EQ(actions[0]->data().toInt(), 0);
    EXPECT_EQ(actions[1]->text(), "Sort&&Trim");  // an ampersand, not a mnemonic
    EXPECT_EQ(actions[1]->data().toInt(), 1);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_FALSE(actions[3]->isEnabled());
    ASSERT_NE(actions[4]->menu(), nullptr);
    EXPECT_EQ(actions[4]->text(), "More");
    const QList<QAction*> sub = actions[4]->menu()->actions();
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(sub[0]->data().toInt(), 10);
    EXPECT_FALSE(sub[0]->icon().isNull());
    EXPECT_FALSE(sub[1]->isEnabled());
    EXPECT_FALSE(actions[5]->isEnabled());
    EXPECT_EQ(actions[6]->property(ZVPlatformMenu::kObjectValueProperty).toString(), "port:4.2");
    EXPECT_FALSE(ZVMenu::validateMenuItem(actions[3]));
    EXPECT_TRUE(ZVMenu::validateMenuItem(actions[0]));
    EXPECT_EQ(m.menu.actionAtIndex(6), actions[6]);
    EXPECT_EQ(m.menu.actionAtIndex(7), nullptr);
    EXPECT_FALSE(m.menu.itemAtIndex(0)->changed());  // shown now
}

TEST(MenuPopup, TheBuiltMenuIsKeptUntilTheMenuIsEmptied)
{
    MenuPopupModel m;
    QPointer<QMenu> first = m.menu.getQMenu();
    EXPECT_EQ(m.menu.getQMenu(), first);
    // Changes after the first display wait for the menu to be emptied and refilled.
    m.menu.addItemWithTitle("Added", 30);
    m.menu.itemAtIndex(0)->setTitle("Renamed");
    EXPECT_EQ(m.menu.getQMenu()->actions().size(), 7);
    EXPECT_EQ(m.menu.getQMenu()->actions()[0]->text(), "Learn");

    m.menu.removeAllItems();
    EXPECT_TRUE(first.isNull());
    m.menu.addItemWithTitle("Refilled", 40);
    QMenu* second = m.menu.getQMenu();
    ASSERT_EQ(second->actions().size(), 1);
    EXPECT_EQ(second->actions()[0]->text(), "Refilled");

    // A copy is new on every call and belongs to its parent.
    QWidget owner;
    QMenu* copy = m.menu.getQMenuCopy(&owner);
    EXPECT_NE(copy, second);
    EXPECT_EQ(copy->parent(), &owner);
    EXPECT_NE(m.menu.getQMenuCopy(&owner), copy);
}

TEST(MenuPopup, AScriptedPopperAnswersAnItemOrNone)
{
    MenuPopupModel m;
    QWidget view;
    MenuPopupScript script;

    // None chosen: no choice.
    EXPECT_FALSE(m.menu.openMenuAt(QPoint(100, 200), &view).has_value());
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].menu, m.menu.getQMenu());
    EXPECT_EQ(script.requests[0].model, &m.menu);
    EXPECT_EQ(script.requests[0].globalPos, QPoint(100, 200));
    EXPECT_EQ(script.requests[0].view, &view);
    EXPECT_EQ(script.requests[0].atAction, nullptr);

    // A chosen item arrives with its tag, object value and title as the model spells it.
    script.answer = [](QMenu* menu) { return findMenuAction(menu, 5); };
    std::optional<ZVMenuChoice> choice = m.menu.openMenuAt(QPoint(1, 2), &view);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tag, 5);
    EXPECT_EQ(choice->objectValue.toString(), "port:4.2");
    script.answer = [](QMenu* menu) { return findMenuActionByTitle(menu, "Sort&Trim"); };
    choice = m.menu.openMenuAt(QPoint(1, 2), &view);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tag, 1);
    EXPECT_EQ(choice->title, "Sort&Trim");
    EXPECT_FALSE(choice->objectValue.isValid());
    // From an enabled submenu.
    script.answer = [](QMenu* menu) { return findMenuAction(menu, 10); };
    choice = m.menu.openMenuAt(QPoint(1, 2), &view);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tag, 10);
    // A choice is only reported: the model's selection stays where it was.
    EXPECT_EQ(m.menu.selectedItemIndex(), 0);
}

TEST(MenuPopup, OnlyAChoosableItemOfThatMenuBecomesAChoice)
{
    MenuPopupModel m;
    MenuPopupScript script;
    QMenu elsewhere;
    QAction* foreign = elsewhere.addAction("Foreign");
    foreign->setData(0);

    struct Refusal {
        const char* what;
        std::function<QAction*(QMenu*)> pick;
    } const refusals[] = {
        {"separator", [](QMenu* menu) { return menu->actions()[2]; }},
        {"disabled item", [](QMenu* menu) { return findMenuAction(menu, 2); }},
        {"disabled item of a submenu", [](QMenu* menu) { return findMenuAction(menu, 11); }},
        {"submenu entry", [](QMenu* menu) { return menu->actions()[4]; }},
        {"item of a disabled submenu", [](QMenu* menu) { return findMenuAction(menu, 20); }},
        {"action of another menu", [foreign](QMenu*) { return foreign; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        script.answer = r.pick;
        ASSERT_NE(r.pick(m.menu.getQMenu()), nullptr);
        EXPECT_FALSE(m.menu.openMenuAt(QPoint(), nullptr).has_value());
    }

    // The menu emptied while it is open (a port list refilled meanwhile): what was on screen is
    // gone, so nothing is reported, shown or not.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        ZVMenu ports;
        ports.addItemWithTitle("Port 1", 1);
        script.answer = [&ports, shown](QMenu* menu) {
            if (shown)
                menu->popup(QPoint(10, 10));
            QAction* a = findMenuAction(menu, 1);
            ports.removeAllItems();
            return a;
        };
        EXPECT_FALSE(ports.openMenuAt(QPoint(), nullptr).has_value());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(MenuPopup, ScopedPoppersNestAndTheDefaultComesBack)
{
    MenuPopupModel m;
    int outerCalls = 0;
    {
        ZVScopedMenuPopper outer([&](const ZVMenuPopup& p) {
            ++outerCalls;
            return findMenuAction(p.menu, 0);
        });
        {
            ZVScopedMenuPopper inner([](const ZVMenuPopup&) { return nullptr; });
            EXPECT_FALSE(m.menu.openMenuAt(QPoint(), nullptr).has_value());
        }
        EXPECT_EQ(outerCalls, 0);
        EXPECT_TRUE(m.menu.openMenuAt(QPoint(), nullptr).has_value());
        EXPECT_EQ(outerCalls, 1);
    }
    // With no popper installed the default, QMenu::exec, runs: closed at once by a timer.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    EXPECT_FALSE(m.menu.openMenuAt(QPoint(50, 50), nullptr).has_value());
    EXPECT_EQ(outerCalls, 1);
}

TEST(MenuPopup, TheDefaultPopperShowsTheMenuButtonsChoiceUnderThePointer)
{
    MenuPopupModel m;
    m.menu.selectItemAtIndex(6);  // "Last"
    QWidget view;
    view.resize(200, 100);
    view.show();

    const QPoint at(300, 300);
    bool sawPopup = false;
    QRect chosenRect;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        sawPopup = popup == m.menu.getQMenu();
        chosenRect = QRect(popup->mapToGlobal(popup->actionGeometry(m.menu.actionAtIndex(6)).topLeft()),
                           popup->actionGeometry(m.menu.actionAtIndex(6)).size());
        // The user moves to "Learn" and presses Return.
        popup->setActiveAction(findMenuAction(popup, 0));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // Never left hanging: a popup still open after a while is closed.
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    std::optional<ZVMenuChoice> choice = m.menu.popUpAt(at, &view);
    ASSERT_TRUE(sawPopup);
    EXPECT_TRUE(chosenRect.contains(at)) << chosenRect.x() << "," << chosenRect.y() << " "
                                         << chosenRect.width() << "x" << chosenRect.height();
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tag, 0);
    EXPECT_EQ(m.menu.selectedItemIndex(), 6);
}

TEST(MenuPopup, ScreenshotOfTheBuiltMenu)
{
    MenuPopupModel m;
    QMenu* qmenu = m.menu.getQMenu();
    qmenu->popup(QPoint(40, 40));
    QApplication::processEvents();
    const QImage shot = ostrel_views_test::saveShot(qmenu, "Menu/built");
    qmenu->hide();
    ASSERT_FALSE(shot.isNull());
    const QList<QAction*> actions = qmenu->actions();

    auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
    auto greenish = [](QColor c) { return c.green() > 150 && c.red() < 90 && c.blue() < 90; };
    // The coloured title is drawn in its colour; no other item is.
    EXPECT_GT(menuPopupCount(shot, qmenu->actionGeometry(actions[1]), reddish), 5);
    EXPECT_EQ(menuPopupCount(shot, qmenu->actionGeometry(actions[0]), reddish), 0);
    EXPECT_EQ(menuPopupCount(shot, qmenu->actionGeometry(actions[6]), reddish), 0);
    // Enabled text is dark; a disabled item's text is lighter.
    const int enabledDarkest = menuPopupDarkest(shot, qmenu->actionGeometry(actions[0]));
    const int disabledDarkest = menuPopupDarkest(shot, qmenu->actionGeometry(actions[3]));
    EXPECT_LT(enabledDarkest, 110);
    EXPECT_GT(disabledDarkest, enabledDarkest + 40);
    // The separator is a line across its row: pixels unlike the row's background.
    const QRect sep = qmenu->actionGeometry(actions[2]);
    ASSERT_GT(sep.height(), 0);
    const QColor bg = ostrel_views_test::probe(shot, sep.center().x(), sep.top());
    EXPECT_GT(menuPopupCount(shot, sep, [&](QColor c) { return !ostrel_views_test::sameColor(c, bg, 12); }),
              sep.width() / 2);

    // The submenu, opened from its entry, shows the icon.
    QMenu* more = actions[4]->menu();
    more->popup(QPoint(200, 60));
    QApplication::processEvents();
    const QImage subShot = ostrel_views_test::saveShot(more, "Menu/submenu");
    more->hide();
    EXPECT_GT(menuPopupCount(subShot, more->actionGeometry(more->actions()[0]), greenish), 50);
}

} // namespace
