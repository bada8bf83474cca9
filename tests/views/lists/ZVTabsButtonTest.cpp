#include "views/lists/ZVTabsButton.h"

#include "views/ZCGlobals.h"
#include "views/support/DragEvents.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ScriptedDragStarter.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::DragEvents;
using ostrel_views_test::probe;
using ostrel_views_test::PaintRecorder;
using ostrel_views_test::RecordingDelegate;

// Titles measured at a fixed width a character, so the geometry is the layout's alone.
class FixedWidthTabs : public ZVTabsButton {
public:
    FixedWidthTabs(const QRectF& frame, QWidget* parent, float perChar) : ZVTabsButton(frame, parent), perChar_(perChar)
    {
    }
    float titleWidth(const QString& title) const override { return perChar_ * float(title.size()); }

private:
    float perChar_;
};

struct TabsTestSource : RecordingDelegate {
    QByteArray getPasteboardDataForItemForTabsButton(int32_t index, int32_t strip) override
    {
        lines.push_back("getPasteboardData " + std::to_string(index) + " " + std::to_string(strip));
        uint32_t group = 600 + uint32_t(index);
        QByteArray bytes(8, '\0');
        std::memcpy(bytes.data(), &group, 4);
        std::memcpy(bytes.data() + 4, &index, 4);
        return bytes;
    }
};

struct TabsTestRig {
    QWidget window;
    FixedWidthTabs* tabs;
    TabsTestSource source;
    explicit TabsTestRig(double width = 200, float perChar = 8)
    {
        window.resize(int(width) + 20, 60);
        tabs = new FixedWidthTabs(QRectF(10, 10, width, 24), &window, perChar);
        tabs->setTag(9);
        tabs->setDelegate(&source);
        tabs->addItemWithColorTag(QStringLiteral("A"), QColor(), 10);
        tabs->addItemWithColorTag(QStringLiteral("BB"), QColor(), 11);
        tabs->addItemWithColorTag(QStringLiteral("CCC"), QColor(), 12);
        window.show();
        tabs->recalcLayout();
    }
    // A Qt point at x inside the tabs (above the bar).
    QPoint at(double x) const { return tabs->pointToQt(QPointF(x, 12)).toPoint(); }
};

TEST(ZVTabsButton, WidthsAndShrinkFromTheTitles)
{
    struct Case {
        double stripWidth;
        float perChar;
        std::vector<float> widths;
        std::vector<float> offsets;
    };
    const Case cases[] = {
        // 8, 16 and 24 points of title: 28, 36, 44 wide at 0, 23 and 54, overlapping by 5.
        {200, 8, {28, 36, 44}, {0, 23, 54}},
        // Exactly fitting (x after the last tab is 93): no shrink.
        {93, 8, {28, 36, 44}, {0, 23, 54}},
        // Three tabs of 45 end at 120 in 100 points: shrink ceil(20 / 3) = 7, moved by 0, 7, 14.
        {100, 0, {20, 20, 20}, {0, 15, 30}},
    };
    for (const Case& c : cases) {
        TabsTestRig rig(c.stripWidth, c.perChar);
        if (c.perChar == 0) {
            // Titles of 25 points each: widths 45, x advances 40 a tab.
            rig.tabs->removeAllItems();
            auto* tabs = new FixedWidthTabs(QRectF(0, 0, c.stripWidth, 24), &rig.window, 25);
            for (int i = 0; i < 3; ++i) tabs->addItem(QStringLiteral("X"));
            tabs->recalcLayout();
            const float offsets[] = {0, 33, 66};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(tabs->getTabItem(i)->tabWidth(), 45);
                EXPECT_EQ(tabs->getTabItem(i)->baseOffset(), offsets[i]);
            }
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.tabs->getTabItem(i)->tabWidth(), c.widths[size_t(i)]) << c.stripWidth << " " << i;
            EXPECT_EQ(rig.tabs->getTabItem(i)->baseOffset(), c.offsets[size_t(i)]) << c.stripWidth << " " << i;
        }
    }
}

TEST(ZVTabsButton, ClicksSelectReportAndEdit)
{
    TabsTestRig rig;
    rig.tabs->setEditable(true);
    // In tab 2 only.
    ostrel_views_test::click(rig.tabs, rig.at(80));
    EXPECT_EQ(rig.tabs->intValue(), 2);
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"viewChangedIntValue 9 12"});
    // In the overlap of tabs 0 (0..28) and 1 (23..59): the right-hand tab.
    rig.source.clear();
    ostrel_views_test::click(rig.tabs, rig.at(25));
    EXPECT_EQ(rig.tabs->intValue(), 1);
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"viewChangedIntValue 9 11"});
    // The selected tab again: nothing; outside every tab: nothing.
    rig.source.clear();
    ostrel_views_test::click(rig.tabs, rig.at(40));
    ostrel_views_test::click(rig.tabs, rig.at(150));
    EXPECT_TRUE(rig.source.empty());
    EXPECT_EQ(rig.tabs->intValue(), 1);
    // A double click on the selected tab of an editable strip asks to edit.
    QMouseEvent second(QEvent::MouseButtonDblClick, rig.at(40), rig.tabs->mapToGlobal(QPointF(rig.at(40))),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.tabs, &second);
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"editViewItem 9"});
    rig.tabs->setEditable(false);
    rig.source.clear();
    QApplication::sendEvent(rig.tabs, &second);
    EXPECT_TRUE(rig.source.empty());
}

TEST(ZVTabsButton, AHigherThanWideStripCountsTabsFromTheTop)
{
    QWidget window;
    window.resize(80, 80);
    RecordingDelegate source;
    FixedWidthTabs tabs(QRectF(0, 0, 40, 60), &window, 8);
    tabs.setDelegate(&source);
    for (const char* title : {"A", "B", "C"}) tabs.addItem(QString::fromLatin1(title));
    window.show();
    EXPECT_EQ(tabs.orientation(), 1);
    struct Case {
        double y;  // y-up
        int32_t selected;
    };
    // 15-point tabs: tab 0 at the top, tab 2 at the bottom; above the third tab, nothing.
    const Case cases[] = {{5, 2}, {20, 1}, {40, 0}, {50, 0}};
    for (const Case& c : cases) {
        ostrel_views_test::click(&tabs, tabs.pointToQt(QPointF(10, c.y)).toPoint());
        EXPECT_EQ(tabs.intValue(), c.selected) << c.y;
    }
}

TEST(ZVTabsButton, ControlClickReportsTheFlagsAtMouseUp)
{
    TabsTestRig rig;
    // The right button is the control click: no selection at the press, the report at the release.
    ostrel_views_test::press(rig.tabs, rig.at(80), Qt::RightButton);
    EXPECT_TRUE(rig.source.empty());
    EXPECT_EQ(rig.tabs->intValue(), 0);
    ostrel_views_test::release(rig.tabs, rig.at(80), Qt::RightButton);
    ASSERT_EQ(rig.source.lines.size(), 1u);
    EXPECT_EQ(rig.source.lines[0], "viewChangedIndexIntValue 9 0 0 " + std::to_string(kZVModControl));
    // Meta with the left button is the same gesture.
    rig.source.clear();
    ostrel_views_test::click(rig.tabs, rig.at(80), Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(rig.tabs->intValue(), 0);
    ASSERT_EQ(rig.source.lines.size(), 1u);
    EXPECT_EQ(rig.source.lines[0], "viewChangedIndexIntValue 9 0 0 " + std::to_string(kZVModControl));
}

TEST(ZVTabsButton, ASelectedIndexOutsideTheTabsIsNoTab)
{
    TabsTestRig rig;
    rig.tabs->setIntValue(2);
    rig.tabs->removeItemAtIndex(2);
    EXPECT_EQ(rig.tabs->numTabs(), 2);
    EXPECT_EQ(rig.tabs->intValue(), 2) << "the index is kept as it was";
    EXPECT_EQ(rig.tabs->selectedItemTag(), -1);
    EXPECT_EQ(rig.tabs->getTabItem(2), nullptr);
    EXPECT_EQ(rig.tabs->getTabItem(-1), nullptr);
    rig.tabs->removeItemAtIndex(7);
    rig.tabs->removeItemAtIndex(-1);
    EXPECT_EQ(rig.tabs->numTabs(), 2);
    // Nothing is highlighted: no bar under the tabs.
    const QImage noSel = ostrel_views_test::grabImage(rig.tabs);
    const QColor bg = rig.tabs->backgroundColor();
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(noSel, rig.tabs->pointToQt(QPointF(150, 3)).toPoint()), bg));
    rig.tabs->setIntValue(0);
    const QImage sel = ostrel_views_test::grabImage(rig.tabs);
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(sel, rig.tabs->pointToQt(QPointF(150, 3)).toPoint()), bg));
    // Moves of a tab that is not there do nothing.
    rig.tabs->moveItemAt(5, 0);
    rig.tabs->moveItemAt(-1, 1);
    EXPECT_EQ(rig.tabs->getTabItem(0)->title(), QStringLiteral("A"));
    EXPECT_EQ(rig.tabs->intValue(), 0);
    // After the last tab goes: no tag, no drop target, no drag.
    rig.tabs->removeAllItems();
    EXPECT_EQ(rig.tabs->selectedItemTag(), -1);
    EXPECT_TRUE(rig.tabs->dragTargetRectForPoint(QPointF(10, 5)).isNull());
    rig.tabs->setPasteboardDataType(ZCGlobals::shared().groupRef);
    ostrel_views_test::ScriptedDragStarter starter;
    ostrel_views_test::drag(rig.tabs, {rig.at(10), rig.at(40), rig.at(80)});
    EXPECT_TRUE(starter.drags().empty());
    rig.tabs->repaint();
    rig.tabs->registerForDraggedTypes({ZCGlobals::shared().groupRef});
    DragEvents drop(rig.tabs);
    auto data = std::make_unique<QMimeData>();
    zvSetDragData(data.get(), ZCGlobals::shared().groupRef, QByteArray(8, '\0'));
    drop.enter(data.get(), rig.at(10));
    EXPECT_FALSE(drop.drop(data.get(), rig.at(10)).accepted);
    EXPECT_TRUE(rig.source.named("groupTabMovedFrom").empty());
}

TEST(ZVTabsButton, MovesSelectTheSlot)
{
    struct Case {
        int32_t from, slot;
        const char* order;
        int32_t selected;
    };
    const Case cases[] = {
        {0, 2, "BB A CCC", 2},
        {1, 2, "A BB CCC", 2},  // right after itself: order kept, the following tab selected
        {2, 0, "CCC A BB", 0},
        {0, 3, "BB CCC A", 2},
        {1, 1, "A BB CCC", 1},
        {0, 9, "BB CCC A", 2},
    };
    for (const Case& c : cases) {
        TabsTestRig rig;
        rig.tabs->moveItemAt(c.from, c.slot);
        QStringList order;
        for (int i = 0; i < rig.tabs->numTabs(); ++i) order << rig.tabs->getTabItem(i)->title();
        EXPECT_EQ(order.join(u' ').toStdString(), c.order) << c.from << "->" << c.slot;
        EXPECT_EQ(rig.tabs->intValue(), c.selected) << c.from << "->" << c.slot;
    }
}

TEST(ZVTabsButton, TabDragsAndDrops)
{
    TabsTestRig rig;
    const QString type = ZCGlobals::shared().groupRef;
    rig.tabs->setPasteboardDataType(type);
    rig.tabs->registerForDraggedTypes({type});
    rig.tabs->setIntValue(1);
    ostrel_views_test::ScriptedDragStarter starter;
    ostrel_views_test::drag(rig.tabs, {rig.at(40), rig.at(44), rig.at(70), rig.at(120)});
    ASSERT_EQ(starter.drags().size(), 1u);
    EXPECT_EQ(rig.source.named("getPasteboardData"), std::vector<std::string>{"getPasteboardData 1 9"});
    EXPECT_EQ(starter.last().image.size(), QSize(36, 24));
    EXPECT_EQ(starter.last().hotSpot, rig.at(40) - QPoint(23, 0));
    const QByteArray bytes = zvDragData(starter.last().data.get(), type);
    ASSERT_EQ(bytes.size(), 8);

    DragEvents drag(rig.tabs);
    struct Case {
        double x;
        int32_t slot;
        double barX;
    };
    // On a tab: its slot, the bar at its left corner; right of the last: the count, at its end;
    // left of the first (negative x): slot 0.
    const Case cases[] = {{10, 0, 0}, {40, 1, 23}, {80, 2, 54}, {150, 3, 98}, {-3, 0, 0}};
    for (const Case& c : cases) {
        rig.source.clear();
        const QPoint at = rig.tabs->pointToQt(QPointF(c.x, 12)).toPoint();
        EXPECT_TRUE(drag.enter(starter.last().data.get(), at).accepted) << c.x;
        EXPECT_TRUE(rig.tabs->dragBarVisible());
        EXPECT_EQ(rig.tabs->dragBarFrame(), QRectF(c.barX, 0, 4, 24)) << c.x;
        EXPECT_TRUE(drag.drop(starter.last().data.get(), at).accepted);
        EXPECT_EQ(rig.source.lines,
                  std::vector<std::string>{"groupTabMovedFrom 1 " + std::to_string(c.slot) + " 9 601"})
            << c.x;
        EXPECT_FALSE(rig.tabs->dragBarVisible());
        EXPECT_EQ(rig.tabs->numTabs(), 3) << "the owner makes the move";
    }
    // Another type is refused at entry.
    auto other = std::make_unique<QMimeData>();
    zvSetDragData(other.get(), ZCGlobals::shared().presetRef, bytes);
    rig.source.clear();
    EXPECT_FALSE(drag.enter(other.get(), rig.at(40)).accepted);
    EXPECT_FALSE(drag.drop(other.get(), rig.at(40)).accepted);
    EXPECT_TRUE(rig.source.empty());
}

TEST(ZVTabsButton, Screenshots)
{
    TabsTestRig rig(0);
    rig.window.resize(320, 60);
    auto* strip = new ZVTabsButton(QRectF(10, 10, 300, 24), &rig.window);
    strip->setTabHeight(15);
    strip->setMainColor(QColor(90, 140, 200));
    strip->setAltColor(QColor(110, 110, 110));
    strip->addItem(QStringLiteral("Drums"));
    strip->addItemWithColor(QStringLiteral("Bass"), QColor(200, 120, 60));
    strip->addItem(QStringLiteral("Lead"));
    strip->addItem(QStringLiteral("Pads"));
    strip->setIntValue(2);
    strip->show();
    ostrel_views_test::saveShot(strip, QStringLiteral("TabsButton/selected-and-coloured"));
    // Narrow enough to overlap, wide enough that each tab keeps a readable part.
    auto* shrunk = new ZVTabsButton(QRectF(10, 10, 200, 24), &rig.window);
    shrunk->setMainColor(QColor(90, 140, 200));
    shrunk->setAltColor(QColor(110, 110, 110));
    for (const char* title : {"Sequencer", "Drum Kit", "Sampler", "Mixer"}) shrunk->addItem(QString::fromLatin1(title));
    shrunk->setColorForItemWithTag(QColor(60, 170, 90), 1);
    shrunk->setIntValue(0);
    shrunk->show();
    ostrel_views_test::saveShot(shrunk, QStringLiteral("TabsButton/shrunk"));
    shrunk->repaint();
    // Shrunk: the last tab still ends inside the strip's width plus its own overlap.
    EXPECT_FALSE(shrunk->isScrolling());
    const ZVTabItem* last = shrunk->getTabItem(3);
    EXPECT_LT(last->baseOffset(), 200);
    EXPECT_LT(shrunk->getTabItem(1)->baseOffset(), shrunk->getTabItem(0)->tabWidth() - 5);
}


// Twenty tabs of 76 points in a strip of 200: shrunk to fit they would show 12 points each, so
// they keep their widths and the strip scrolls. The selected tab is brought into view, the arrows
// at the right end take no tab's click, and the arrows move the row a tab at a time.
TEST(ZVTabsButton, ManyTabsScrollInsteadOfShrinkingToSlivers)
{
    QWidget window;
    window.resize(220, 60);
    auto* tabs = new FixedWidthTabs(QRectF(10, 10, 200, 24), &window, 8);
    for (int i = 0; i < 20; ++i) tabs->addItemWithColorTag(QStringLiteral("Stack %1").arg(i % 10), QColor(), 100 + i);
    window.show();
    tabs->setIntValue(0);
    tabs->recalcLayout();
    ASSERT_TRUE(tabs->isScrolling());
    const float shown = 200 - ZVTabsButton::kArrowsWidth;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(tabs->getTabItem(i)->tabWidth(), 76) << i;
        EXPECT_EQ(tabs->getTabItem(i)->baseOffset(), 71.0f * float(i)) << i;
    }
    struct Case {
        int32_t selected;
        float firstOffset;  // where tab 0 stands once the selected tab is in view
    } cases[] = {{19, 172 - 19 * 71 - 76}, {5, -5 * 71}, {6, -5 * 71}, {0, 0}};
    for (const Case& c : cases) {
        tabs->setIntValue(c.selected);
        tabs->recalcLayout();
        const ZVTabItem* sel = tabs->getTabItem(c.selected);
        EXPECT_GE(sel->baseOffset(), 0) << c.selected;
        EXPECT_LE(sel->baseOffset() + sel->tabWidth(), shown) << c.selected;
        EXPECT_EQ(tabs->getTabItem(0)->baseOffset(), c.firstOffset) << c.selected;
    }
    EXPECT_EQ(tabs->selectedItemForOffset(shown + 3), -1) << "the arrows are no tab";
    // The right arrow: a tab further; the left one back; never beyond either end.
    RecordingDelegate source;
    tabs->setDelegate(&source);
    tabs->setTag(4);
    const QPoint right = tabs->pointToQt(QPointF(shown + 21, 14)).toPoint();
    const QPoint left = tabs->pointToQt(QPointF(shown + 7, 14)).toPoint();
    ostrel_views_test::click(tabs, right);
    EXPECT_EQ(tabs->getTabItem(0)->baseOffset(), -71);
    ostrel_views_test::click(tabs, left);
    ostrel_views_test::click(tabs, left);
    EXPECT_EQ(tabs->getTabItem(0)->baseOffset(), 0);
    for (int i = 0; i < 30; ++i) tabs->scrollByTabs(1);
    EXPECT_EQ(tabs->getTabItem(19)->baseOffset() + 76, shown) << "the last tab ends at the arrows";
    EXPECT_EQ(tabs->intValue(), 0) << "scrolling selects nothing";
    EXPECT_TRUE(source.empty());
    // A click on a tab in view still selects it.
    const ZVTabItem* last = tabs->getTabItem(19);
    ostrel_views_test::click(tabs, tabs->pointToQt(QPointF(last->baseOffset() + 38, 14)).toPoint());
    EXPECT_EQ(tabs->intValue(), 19);
    EXPECT_EQ(source.lines, std::vector<std::string>{"viewChangedIntValue 4 119"});
    // Fewer tabs fit again: no scrolling, no offset left.
    while (tabs->numTabs() > 2) tabs->removeItemAtIndex(tabs->numTabs() - 1);
    tabs->recalcLayout();
    EXPECT_FALSE(tabs->isScrolling());
    EXPECT_EQ(tabs->getTabItem(0)->baseOffset(), 0);
}

// A title wider than the widest tab is cut short, so one long name cannot fill the strip.
TEST(ZVTabsButton, ALongTitleIsCutShort)
{
    QWidget window;
    auto* tabs = new FixedWidthTabs(QRectF(0, 0, 600, 24), &window, 8);
    tabs->addItem(QString(40, QLatin1Char('W')));
    tabs->addItem(QStringLiteral("Next"));
    tabs->recalcLayout();
    EXPECT_EQ(tabs->getTabItem(0)->tabWidth(), ZVTabsButton::kMaxTitleWidth + 20);
    EXPECT_EQ(tabs->getTabItem(1)->baseOffset(), ZVTabsButton::kMaxTitleWidth + 20 - 5);
}

TEST(ZVTabsButton, ScreenshotScrolling)
{
    QWidget window;
    window.resize(320, 40);
    auto* strip = new ZVTabsButton(QRectF(10, 10, 300, 24), &window);
    strip->setMainColor(QColor(90, 140, 200));
    strip->setAltColor(QColor(110, 110, 110));
    for (int i = 1; i <= 36; ++i) strip->addItemWithColor(QStringLiteral("Stack %1").arg(i), QColor::fromHsv((i * 67) % 360, 180, 200));
    strip->setIntValue(35);
    window.show();
    const QImage shot = ostrel_views_test::saveShot(strip, QStringLiteral("TabsButton/scrolling"));
    ASSERT_TRUE(strip->isScrolling());
    // The selected (last) tab stands whole left of the arrows, in its colour.
    const ZVTabItem* sel = strip->getTabItem(35);
    EXPECT_LE(sel->baseOffset() + sel->tabWidth(), 300 - ZVTabsButton::kArrowsWidth + 0.5f);
    // Left of its title, above the bar.
    const QPointF inside = strip->pointToQt(QPointF(sel->baseOffset() + 8.5, 12.5));
    EXPECT_EQ(probe(shot, inside.toPoint()).rgb(), strip->colorForItem(*sel).rgb()) << "the selected tab is drawn";
}

} // namespace
} // namespace ostrel_views
