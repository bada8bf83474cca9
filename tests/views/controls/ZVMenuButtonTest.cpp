#include "views/controls/ZVMenuButton.h"

#include "views/ZCController.h"
#include "views/ZVMenu.h"
#include "views/ZVStyleTable.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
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
    std::vector<QString> atTitles;
    ZVScopedMenuPopper atScope([&](const ZVMenuPopup& popup) -> QAction* {
        script.points.push_back(popup.globalPos);
        atTitles.push_back(popup.atAction ? popup.atAction->text() : QString());
        return nullptr;
    });
    const int rowHeight = button.getZVMenu()->getQMenu()->actionGeometry(button.getZVMenu()->actionAtIndex(0)).height();
    ASSERT_GT(rowHeight, 0);
    struct Case {
        int32_t mode;
        int32_t selected;
        const char* row;  // the row put under the pointer; none in mode 1
    };
    const Case cases[] = {{0, 20, "Twenty"}, {0, 30, "Thirty"}, {0, 10, "Ten"}, {1, 20, ""}};
    for (const Case& c : cases) {
        button.setMenuMode(c.mode);
        button.selectItemWithTag(c.selected);
        script.points.clear();
        atTitles.clear();
        ostrel_views_test::click(&button, QPoint(10, 9));
        ASSERT_EQ(script.points.size(), 1u);
        EXPECT_EQ(atTitles[0], QString::fromLatin1(c.row)) << c.mode << " " << c.selected;
        // Mode 0: the row's middle on the button's; mode 1: the menu 5 points below the origin.
        const QPoint expected = c.mode == 1 ? button.mapToGlobal(QPoint(0, 18 + 5))
                                            : button.mapToGlobal(QPoint(0, (18 - rowHeight) / 2));
        EXPECT_EQ(script.points[0], expected) << c.mode << " " << c.selected;
    }
    // A tag the menu does not know changes nothing; no item matching the selected tag: the first row.
    button.setMenuMode(0);
    button.selectItemWithTag(99);
    EXPECT_EQ(button.selectedRowIndex(), 1);
    ZVMenuButton lone(QRectF(20, 30, 80, 18), &panel);
    lone.selectItemWithTag(99);  // kept: no menu yet
    lone.setZVMenu(menuButtonTestMenu());
    EXPECT_EQ(lone.selectedRowIndex(), 0);
    EXPECT_EQ(ZVMenuButton(QRectF(0, 0, 80, 18), nullptr).selectedRowIndex(), 0);  // no menu at all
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

// A menu of `count` items tagged by their index, on a button at the top left of a window near the
// screen's top.
struct MenuButtonLongMenu {
    QWidget window;
    ZVMenuButton* button;
    explicit MenuButtonLongMenu(int count)
    {
        auto menu = std::make_shared<ZVMenu>();
        for (int i = 0; i < count; ++i) menu->addItemWithTitle(QStringLiteral("Item %1").arg(i), i);
        window.resize(200, 60);
        window.move(QApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 50));
        button = new ZVMenuButton(QRectF(20, 30, 80, 18), &window);
        button->setZVMenu(menu);
        window.show();
    }
    // Clicks the button with row k selected; the popup Qt shows is inspected, photographed
    // (when a name is given) and closed.
    void open(int32_t k, const std::function<void(QMenu*)>& inspect, const QString& shot = QString())
    {
        button->selectItemWithTag(k);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            seen = true;
            inspect(popup);
            if (!shot.isEmpty()) ostrel_views_test::saveShot(popup, shot);
            popup->close();
        });
        // Never left hanging.
        QTimer::singleShot(3000, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        ostrel_views_test::click(button, QPoint(10, 9));
        EXPECT_TRUE(seen) << k;
    }
};

TEST(ZVMenuButton, TheSelectedRowOpensOverTheButtonWhateverItsIndex)
{
    // Rows 0 and 2 fit as they are; the rows further down would put the menu's top above the
    // screen, so it scrolls to keep them over the button. Each opening is a menu's first.
    for (int32_t k : {0, 2, 9, 16, 32}) {
        MenuButtonLongMenu m(33);
        const QRect buttonRect(m.button->mapToGlobal(QPoint(0, 0)), m.button->size());
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        if (buttonRect.top() + m.button->getZVMenu()->getQMenu()->sizeHint().height() > screen.bottom())
            GTEST_SKIP() << "the screen is too short for the whole menu below the button";
        QRect row;
        m.open(k, [&](QMenu* popup) {
            QAction* action = m.button->getZVMenu()->actionAtIndex(k);
            row = QRect(popup->mapToGlobal(popup->actionGeometry(action).topLeft()), popup->actionGeometry(action).size());
        }, k == 16 ? QStringLiteral("MenuButton/row-16-of-33-over-the-button") : QString());
        EXPECT_LE(std::abs(row.center().y() - buttonRect.center().y()), 3)
            << "row " << k << " at " << row.y() << ", button at " << buttonRect.y();
        EXPECT_LE(std::abs(row.left() - buttonRect.left()), 3) << "row " << k;
    }
}

// The same menu opened again: a row scrolled into place at one opening does not move the rows
// of the next.
TEST(ZVMenuButton, AMenuOpenedAgainPutsItsNewRowOverTheButton)
{
    MenuButtonLongMenu m(33);
    const QRect buttonRect(m.button->mapToGlobal(QPoint(0, 0)), m.button->size());
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    if (buttonRect.top() + m.button->getZVMenu()->getQMenu()->sizeHint().height() > screen.bottom())
        GTEST_SKIP() << "the screen is too short for the whole menu below the button";
    for (int32_t k : {32, 9, 0, 16, 2}) {
        QRect row;
        m.open(k, [&](QMenu* popup) {
            QAction* action = m.button->getZVMenu()->actionAtIndex(k);
            row = QRect(popup->mapToGlobal(popup->actionGeometry(action).topLeft()), popup->actionGeometry(action).size());
        });
        EXPECT_LE(std::abs(row.center().y() - buttonRect.center().y()), 3)
            << "row " << k << " at " << row.y() << ", button at " << buttonRect.y();
    }
}

TEST(ZVMenuButton, AMenuLongerThanTheScreenScrollsInOneColumn)
{
    MenuButtonLongMenu m(1000);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    m.open(500, [&](QMenu* popup) {
        const QList<QAction*> actions = popup->actions();
        EXPECT_LE(popup->height(), screen.height());
        EXPECT_TRUE(screen.contains(popup->geometry())) << popup->y() << " " << popup->height();
        // One column: every row starts where the first does, and the menu is one row wide.
        EXPECT_EQ(popup->actionGeometry(actions.front()).x(), popup->actionGeometry(actions.back()).x());
        EXPECT_LT(popup->width(), 2 * popup->actionGeometry(actions.front()).width());
        // The chosen row is over the button all the same.
        const QRect row = popup->actionGeometry(actions[500]);
        const int rowMiddle = popup->mapToGlobal(row.center()).y();
        EXPECT_LE(std::abs(rowMiddle - m.button->mapToGlobal(QPoint(0, 9)).y()), 3);
    }, QStringLiteral("MenuButton/thousand-items-scroll"));
}

// The menu button's styles come from its table under scope 7: the background and border
// colours, border style, corners and background style each show in its picture.
TEST(ZVMenuButton, StyleKeysShowInThePicture)
{
    ZVMenuButton plain(QRectF(0, 0, 80, 18), nullptr);
    EXPECT_EQ(plain.styleScope(), 7);
    EXPECT_EQ(plain.undoFlags(), 9);
    EXPECT_EQ(ZVMenuButton::colorStyleKeys(), (std::vector<int32_t>{1, 3, 5, 8}));

    const QColor back(20, 120, 60), back2(200, 40, 40), border(250, 220, 0), text(0, 0, 250), main(90, 0, 90);
    auto table = std::make_shared<ZVStyleTable>();
    const int32_t area = plain.styleArea();
    auto put = [&](int32_t key, ZVStyleValue v) { table->setAttribute(v, key, 7, area); };
    put(kZVStylePrimary, main);
    put(kZVStyleBackground1, back);
    put(kZVStyleBackground2, back2);
    put(kZVStyleBorder, border);
    put(kZVStyleText, text);
    put(kZVStyleBorderStyle, int32_t(1));
    put(kZVStyleBackgroundStyle, int32_t(1));
    // A key under another scope is not the menu button's.
    table->setAttribute(QColor(255, 255, 255), kZVStyleBackground1, 4, area);

    QWidget sheet;
    sheet.resize(200, 60);
    sheet.setAutoFillBackground(true);
    // The flat look (not the embossed style 1) draws the styled border and background.
    ZVMenuButton square(QRectF(10, 30, 80, 20), &sheet);
    square.setViewStyle(0);
    square.setZVMenu(menuButtonTestMenu());
    square.selectItemWithTag(10);
    square.setStyleTable(table);
    square.setupStyles();
    EXPECT_EQ(square.backgroundColor(), back);
    EXPECT_EQ(square.background2Color(), back2);
    EXPECT_EQ(square.textColor(), text);
    EXPECT_EQ(square.mainColor(), main);

    // The same with all four corners rounded, radius 6, and a gradient background (style 2).
    auto rounded = table->clone();
    for (int32_t corner : {kZVStyleTopLeftCorner, kZVStyleTopRightCorner, kZVStyleBottomLeftCorner,
                           kZVStyleBottomRightCorner})
        rounded->setAttribute(int32_t(1), corner, 7, area);
    rounded->setAttribute(int32_t(6), kZVStyleCornerRadius, 7, area);
    rounded->setAttribute(int32_t(2), kZVStyleBackgroundStyle, 7, area);
    ZVMenuButton round(QRectF(110, 30, 80, 20), &sheet);
    round.setViewStyle(0);
    round.setZVMenu(menuButtonTestMenu());
    round.selectItemWithTag(10);
    round.setStyleTable(rounded);
    round.setupStyles();
    EXPECT_TRUE(round.topLeftCurved() && round.bottomRightCurved());
    EXPECT_EQ(round.cornerRadius(), 6.0f);
    ostrel_views_test::saveShot(&sheet, QStringLiteral("MenuButton/styled-square-and-rounded"));

    const QImage shot = ostrel_views_test::grabImage(&square);
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 0, 10), border, 30)) << "border";
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 60, 10), back, 30)) << "background";
    const QImage curved = ostrel_views_test::grabImage(&round);
    // The rounded corner leaves the sheet's pixel; the gradient runs between the two colours.
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(curved, 0, 0), border, 30));
    const QColor nearTop = probe(curved, 60, 3), nearBottom = probe(curved, 60, 16);
    EXPECT_NE(nearTop, nearBottom) << "a gradient";

    // The style editor made for a menu button edits its scope.
    ZCController panel;
    square.setDelegate(&panel);
    ZCController* editor = panel.styleCtlrForView(&square);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->styleEditorSetup());
    EXPECT_EQ(editor->styleEditorSetup()->fixedScope, 7);
    square.setDelegate(nullptr);
}

} // namespace
} // namespace ostrel_views
