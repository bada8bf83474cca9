// The module panel and stack boxes and the port box: colours, the port box's capsule, its menu
// button sharing the box's tag, and the menu's reports passed on.
#include "views/boxes/ZVModuleBoxes.h"

#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace ostrel_views {
namespace {

// Reads the expected colour from the manager, so a changed palette does not break these tests.
QColor moduleBoxesColor(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

TEST(ZVModuleBoxes, BackgroundAndStackColours)
{
    ZVModuleBgBox bg(QRectF(0, 0, 60, 40), nullptr);
    EXPECT_EQ(bg.backgroundColor(), moduleBoxesColor("z3ModStdBg"));
    EXPECT_EQ(bg.borderColor(), QColor(Qt::black));
    const QImage shot = ostrel_views_test::grabImage(&bg);
    // The grabbed picture is y-down: row 39 is the bottom edge, drawn in black, while the top and
    // left probes show plain background.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, 30, 39), QColor(Qt::black)));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, 30, 0), bg.backgroundColor()));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, 0, 20), bg.backgroundColor()));

    ZVModuleStackView stack(QRectF(0, 0, 60, 40), nullptr);
    EXPECT_EQ(stack.backgroundColor(), moduleBoxesColor("z3StackBg"));
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(ostrel_views_test::grabImage(&stack), 0, 20), Qt::yellow));
    // Without a background colour the yellow frame shows.
    stack.setBackgroundColor(QColor());
    // The stack covers its area only as long as it has a background colour to fill it with.
    EXPECT_FALSE(stack.isOpaque());
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(ostrel_views_test::grabImage(&stack), 0, 20), Qt::yellow));
}

TEST(ZVPortBox, CapsuleMenuAndTag)
{
    ZVPortBox box(QRectF(0, 0, 160, 20), nullptr);
    // For a box 20 high this is half a unit less than half the height, so the ends are almost full
    // half circles.
    EXPECT_FLOAT_EQ(box.capsuleRadius(), 9.5f);
    // The corners outside the capsule show the parent, so the box must not claim to cover its
    // whole rectangle.
    EXPECT_FALSE(box.isOpaque());
    EXPECT_EQ(box.backgroundColor(), moduleBoxesColor("Gray7Clr"));
    ZVMenuButton* button = box.portMenu();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), &box);
    EXPECT_EQ(button->frame(), QRectF(34, 3, 100, 15));
    ZVMenu* menu = button->getZVMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->refNum(), 53);
    ASSERT_EQ(button->numItems(), 3);
    // The menu has three items, but none counts as chosen before the user picks one.
    EXPECT_EQ(button->selectedItem(), nullptr);
    box.setTag(7);
    EXPECT_EQ(box.tag(), 7);
    // The button follows the box's tag, so the two answer to the same number.
    EXPECT_EQ(button->tag(), 7);
    // Through the base as well: the controllers tag views as views.
    static_cast<ZVView&>(box).setTag(8);
    EXPECT_EQ(button->tag(), 8);
}

TEST(ZVPortBox, MenuReportsArePassedOn)
{
    ostrel_views_test::RecordingDelegate delegate;
    ZVPortBox box(QRectF(0, 0, 160, 20), nullptr);
    box.setTag(7);
    box.setDelegate(&delegate);
    int32_t answer = 1;
    // Takes the place of the popup and picks the item numbered by the answer. The answer is
    // captured by reference, so the second click can choose another item without a new popper.
    ZVScopedMenuPopper scope{[&](const ZVMenuPopup& popup) -> QAction* { return findMenuAction(popup.menu, answer); }};
    ostrel_views_test::click(box.portMenu(), QPoint(50, 7));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIntValue 7 1"}));
    // An item carrying an object reports under the box's own tag.
    auto menu = std::make_shared<ZVMenu>();
    menu->addItemWithTitle(QStringLiteral("In 1"), 4)->setObjectValue(QStringLiteral("port-4"));
    box.setZVMenu(menu);
    // Sets the button's tag apart from the box's on purpose: the report must still carry 7, which
    // shows that the box puts in its own tag when it passes a choice on.
    box.portMenu()->setTag(99);
    delegate.clear();
    answer = 4;
    ostrel_views_test::click(box.portMenu(), QPoint(50, 7));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedObjectValue 7 4 port-4 1 0"}));
}

TEST(ZVPortBoxShots, PortBox)
{
    QWidget sheet;
    sheet.resize(180, 40);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 48));
    sheet.setPalette(palette);
    auto* box = new ZVPortBox(QRectF(10, 10, 160, 20), &sheet);
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Box/port-box"));
    const QPoint origin = box->geometry().topLeft();
    // Inside the capsule: the box colour; its corner stays the sheet's.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, origin + QPoint(5, 10)), box->backgroundColor(), 8));
    // The corner pixel lies outside the rounded end, so the sheet must show through unchanged.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, origin + QPoint(0, 0)), QColor(40, 40, 48), 8));
    // The "CLK" square at (r + 3, 3), y-up.
    const QColor clk = QColor::fromHsvF(32.0f / 360.0f, 0.23f, 0.7f);
    // The radius is 9.5, so the square starts at x 12.5 and x 13 is just inside it. A y-up 4 in a
    // box 20 high is picture row 19 - 4 = 15.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, origin + QPoint(13, 19 - 4)), clk, 8));
}

} // namespace
} // namespace ostrel_views
