#include "views/controls/ZVMenuButton.h"

#include "views/ZVMenu.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;
using ostrel_views_test::RecordingDelegate;

// The scripted popper: records each pop-up with the titles its menu held, answers by tag.
struct MenuButtonScript {
    std::vector<QPoint> points;
    std::vector<QStringList> titles;
    int32_t answerTag = -1;
    ZVScopedMenuPopper scope{[this](const ZVMenuPopup& popup) -> QAction* {
        points.push_back(popup.globalPos);
        QStringList t;
        for (const QAction* a : popup.menu->actions()) t << a->text();
        titles.push_back(t);
        return answerTag < 0 ? nullptr : findMenuAction(popup.menu, answerTag);
    }};
};

std::shared_ptr<ZVMenu> menuButtonTestMenu()
{
    auto menu = std::make_shared<ZVMenu>();
    menu->addItemWithTitle(QStringLiteral("Ten"), 10);
    menu->addItemWithTitle(QStringLiteral("Twenty"), 20);
    ZVMenuItem* thirty = menu->addItemWithTitle(QStringLiteral("Thirty"), 30);
    thirty->setObjectValue(QStringLiteral("port-30"));
    return menu;
}

// A recording delegate that also refills the menu when it hears menuViewWillDisplayMenu.
struct MenuButtonListener : RecordingDelegate {
    std::function<void(ZVMenuButton*)> willDisplay;
    void menuViewWillDisplayMenu(ZVView* view) override
    {
        RecordingDelegate::menuViewWillDisplayMenu(view);
        if (willDisplay) willDisplay(qobject_cast<ZVMenuButton*>(view));
    }
};

TEST(ZVMenuButton, OpensWithTheSelectedRowOverTheButton)
{
    QWidget panel;
    panel.resize(200, 100);
    ZVMenuButton button(QRectF(20, 30, 80, 18), &panel);
    button.setZVMenu(menuButtonTestMenu());
    MenuButtonScript script;
    struct Case {
        int32_t mode;
        int32_t selected;
        int32_t above;
    };
    const Case cases[] = {{0, 20, 34}, {0, 30, 51}, {0, 10, 17}, {1, 20, -5}};
    for (const Case& c : cases) {
        button.setMenuMode(c.mode);
        button.selectItemWithTag(c.selected);
        script.points.clear();
        ostrel_views_test::click(&button, QPoint(10, 9));
        ASSERT_EQ(script.points.size(), 1u);
        EXPECT_EQ(script.points[0], button.mapToGlobal(QPoint(0, 18 - c.above))) << c.mode << " " << c.selected;
    }
    // A tag the menu does not know changes nothing; no item matching the selected tag: one row up.
    button.setMenuMode(0);
    button.selectItemWithTag(99);
    EXPECT_EQ(button.menuOffset(), 34);
    ZVMenuButton lone(QRectF(20, 30, 80, 18), &panel);
    lone.selectItemWithTag(99);  // kept: no menu yet
    lone.setZVMenu(menuButtonTestMenu());
    EXPECT_EQ(lone.menuOffset(), 17);
    EXPECT_EQ(ZVMenuButton(QRectF(0, 0, 80, 18), nullptr).menuOffset(), 17);  // no menu at all
}

TEST(ZVMenuButton, ChoicesReportTheTagOrTheObjectValue)
{
    ZVMenuButton button(QRectF(0, 0, 80, 18), nullptr);
    button.setTag(7);
    button.setZVMenu(menuButtonTestMenu());
    button.selectItemWithTag(10);
    RecordingDelegate d;
    button.setDelegate(&d);
    MenuButtonScript script;
    script.answerTag = 20;
    ostrel_views_test::click(&button, QPoint(10, 9));
    // The delegate hears of the menu before it opens, then of the choice.
    EXPECT_EQ(d.lines, (std::vector<std::string>{"menuViewWillDisplayMenu 7", "viewChangedIntValue 7 20"}));
    EXPECT_EQ(button.selectedItemTag(), 20);
    EXPECT_EQ(button.prevIntValue(), 10);
    d.clear();
    script.answerTag = 30;
    ostrel_views_test::click(&button, QPoint(10, 9));
    EXPECT_EQ(d.lines,
              (std::vector<std::string>{"menuViewWillDisplayMenu 7", "viewChangedObjectValue 7 30 port-30 1 0"}));
    // Dismissed: no choice. Option-click: the default, and no menu.
    d.clear();
    script.answerTag = -1;
    ostrel_views_test::click(&button, QPoint(10, 9));
    EXPECT_EQ(d.lines, std::vector<std::string>{"menuViewWillDisplayMenu 7"});
    d.clear();
    const size_t opened = script.points.size();
    ostrel_views_test::click(&button, QPoint(10, 9), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(d.lines, std::vector<std::string>{"setDefaultValueForView 7"});
    EXPECT_EQ(script.points.size(), opened);
    // A disabled menu button opens too.
    button.setViewEnabled(false);
    ostrel_views_test::click(&button, QPoint(10, 9));
    EXPECT_EQ(script.points.size(), opened + 1);
}

TEST(ZVMenuButton, TheDelegateHearsOfTheMenuBeforeItIsBuilt)
{
    ZVMenuButton button(QRectF(0, 0, 80, 18), nullptr);
    auto menu = menuButtonTestMenu();
    button.setZVMenu(menu);
    menu->getQMenu();  // built once already: a refill must show
    MenuButtonListener d;
    d.willDisplay = [](ZVMenuButton* b) {
        b->getZVMenu()->removeAllItems();
        b->getZVMenu()->addItemWithTitle(QStringLiteral("Fresh"), 5);
    };
    button.setDelegate(&d);
    MenuButtonScript script;
    script.answerTag = 5;
    ostrel_views_test::click(&button, QPoint(10, 9));
    ASSERT_EQ(script.titles.size(), 1u);
    EXPECT_EQ(script.titles[0], QStringList{QStringLiteral("Fresh")});
    EXPECT_EQ(d.lines, (std::vector<std::string>{"menuViewWillDisplayMenu 0", "viewChangedIntValue 0 5"}));
}

TEST(ZVMenuButton, PushedValues)
{
    ZVMenuButton button(QRectF(0, 0, 80, 18), nullptr);
    RecordingDelegate d;
    button.setDelegate(&d);
    // Before the menu: kept.
    button.setIntValueForTag(30, 0);
    EXPECT_EQ(button.selectedItemTag(), 30);
    EXPECT_TRUE(button.selectedItemTitle().isNull());
    button.setZVMenu(menuButtonTestMenu());
    EXPECT_EQ(button.selectedItemTitle(), QStringLiteral("Thirty"));
    PaintRecorder paints(&button);
    button.setIntValueForTag(30, 0);
    EXPECT_EQ(paints.count(), 0);
    // Unknown tags and floats change nothing.
    button.setIntValueForTag(42, 0);
    button.setIntValueIndexForTag(43, 2, 0);
    button.setFloatValueForTag(10.0f, 0);
    button.setFloatValueIndexForTag(20.0f, 0, 0);
    EXPECT_EQ(button.selectedItemTag(), 30);
    EXPECT_EQ(paints.count(), 0);
    button.setIntValueIndexForTag(10, 1, 0);
    EXPECT_EQ(button.selectedItemTag(), 10);
    button.setObjectValueIndexForTag(QStringLiteral("port-30"), 0, 0);
    EXPECT_EQ(button.selectedItemTag(), 30);
    button.setObjectValueIndexForTag(QStringLiteral("port-99"), 0, 0);
    EXPECT_EQ(button.selectedItemTag(), 30);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(button.stringValueForIntValue(20), QStringLiteral("Twenty"));
    EXPECT_TRUE(button.stringValueForIntValue(21).isNull());
    EXPECT_EQ(button.numItems(), 3);
}

int menuButtonCountNear(const QImage& image, QColor c, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < ostrel_views_test::logicalSize(image).width(); ++x) n += ostrel_views_test::sameColor(probe(image, x, y), c, tolerance);
    return n;
}

TEST(ZVMenuButton, PicturesWithTitleGearAndDisabledItem)
{
    QWidget sheet;
    sheet.resize(200, 30);
    sheet.setAutoFillBackground(true);
    ZVMenuButton titled(QRectF(5, 6, 80, 18), &sheet), gear(QRectF(90, 6, 20, 18), &sheet),
        greyed(QRectF(115, 6, 80, 18), &sheet);
    titled.setZVMenu(menuButtonTestMenu());
    titled.selectItemWithTag(20);
    gear.setZVMenu(menuButtonTestMenu());
    gear.setMenuMode(1);
    gear.setDetail1Color(QColor(0, 255, 0));
    auto disabledMenu = menuButtonTestMenu();
    disabledMenu->itemWithTag(20)->setEnabled(false);
    greyed.setZVMenu(disabledMenu);
    greyed.selectItemWithTag(20);
    ostrel_views_test::saveShot(&sheet, QStringLiteral("MenuButton/title-gear-disabled-item"));
    // The gear alone, in its detail colour.
    EXPECT_GT(menuButtonCountNear(ostrel_views_test::grabImage(&gear), QColor(0, 255, 0), 60), 5);
    // The titles against a button showing none (its tag matches no item): the disabled item's
    // text is mid grey, the enabled one's the light grey of its font.
    ZVMenuButton blank(QRectF(5, 6, 80, 18), &sheet);
    blank.selectItemWithTag(99);
    blank.setZVMenu(menuButtonTestMenu());
    const QImage none = ostrel_views_test::grabImage(&blank);
    auto brightestChange = [&none](const QImage& shot) {
        int brightest = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 12; x < shot.width(); ++x)
                if (probe(shot, x, y) != probe(none, x, y))
                    brightest = std::max(brightest, probe(shot, x, y).value());
        return brightest;
    };
    const int disabledText = brightestChange(ostrel_views_test::grabImage(&greyed));
    EXPECT_GT(disabledText, 100);
    EXPECT_LE(disabledText, 132);
    EXPECT_GE(brightestChange(ostrel_views_test::grabImage(&titled)), 180);
}

} // namespace
} // namespace ostrel_views
