/*
 * Sends mouse and drag events to an item picker and compares what it reports with the lines its
 * data source records, which carry the picker's ref number 31. A rig builds the picker, its window
 * and the source afresh, and the menu and drag tests install a popper or drag starter for their
 * own scope to see what the picker opens or starts. Coordinates need care: rectangles from the
 * picker are y-up, event points are y-down, and hit rows start two points above the drawn rows.
 */
#include "views/lists/ZVItemPicker.h"

#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/DragEvents.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ScriptedDragStarter.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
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

// A data source of presets: titles and fields, dot colours, loop flags and counts.
struct PickerTestSource : RecordingDelegate {
    int32_t count = 5;
    // The item number indexes flags and loops unchecked, so count must stay within 1000.
    std::vector<uint32_t> flags = std::vector<uint32_t>(1000, 0);
    std::vector<int32_t> loops = std::vector<int32_t>(1000, 2);
    int labelsAsked = 0;
    int32_t numItemsForPicker(int32_t) override { return count; }
    QColor colorForItem(int32_t item, int32_t) override { return QColor::fromHsvF((item % 6) / 6.0f, 0.8f, 0.9f); }
    QString labelForItem(int32_t item, int32_t column, int32_t) override
    {
        // Column 0 is counted alone, so labelsAsked gives the rows asked for, not the cells.
        if (column == 0) ++labelsAsked;
        switch (column) {
        case 0: return QStringLiteral("Preset %1\n").arg(item + 1);
        case 1: return QStringLiteral("%1").arg(item % 9 + 1);
        case 2: return QStringLiteral("A comment");
        case 3: return QStringLiteral("C%1").arg(item % 4 + 3);
        case 4: return QStringLiteral("4/4");
        case 5: return QStringLiteral("%1").arg(item % 3 + 1);
        case 6: return QStringLiteral("120");
        default: return QString();
        }
    }
    uint32_t flagsForItem(int32_t item, int32_t) override { return flags[size_t(item)]; }
    int32_t playCountForItem(int32_t item, int32_t) override { return item + 1; }
    int32_t loopCountForItem(int32_t item, int32_t) override { return loops[size_t(item)]; }
    QByteArray getPasteboardDataForItemForPicker(int32_t item, int32_t picker) override
    {
        lines.push_back("getPasteboardData " + std::to_string(item) + " " + std::to_string(picker));
        // Two 32-bit values with the item second; the drag test reads the item back from refs[1].
        int32_t refs[2] = {4242, item};
        return QByteArray(reinterpret_cast<const char*>(refs), sizeof refs);
    }
};

// A picker 200 × 162 (eight rows of 20 below the two-point top margin) in a window.
struct PickerTestRig {
    QWidget window;
    ZVItemPicker* picker;
    PickerTestSource source;
    explicit PickerTestRig(float itemHeight = 20, QSizeF size = QSizeF(200, 162))
    {
        window.resize(int(size.width()) + 20, int(size.height()) + 20);
        picker = new ZVItemPicker(QRectF(10, 10, size.width(), size.height()), &window);
        picker->setRefNum(31);
        picker->setItemHeight(itemHeight);
        picker->setDelegate(&source);
        window.show();
        PaintRecorder::settle();
    }
    // The Qt point a click hits row i at (hit rows start at the top edge).
    QPoint inRow(int row, int x = 60) const { return QPoint(x, int(row * picker->itemHeight() + 5)); }
    void doubleClick(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Qt delivers a double click as press, release, double-click press, release. The first
        // click is therefore reported on its own, and the second press arrives as
        // MouseButtonDblClick.
        ostrel_views_test::click(picker, at, Qt::LeftButton, mods);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, picker->mapToGlobal(QPointF(at)), Qt::LeftButton,
                           Qt::LeftButton, mods);
        QApplication::sendEvent(picker, &second);
        ostrel_views_test::release(picker, at, Qt::LeftButton, mods);
    }
};

// The item index goes in the second value, from which a drop reports the moved item. The caller
// owns the result.
QMimeData* pickerTestDrag(const QString& type, int32_t index)
{
    auto* data = new QMimeData;
    int32_t refs[2] = {1, index};
    zvSetDragData(data, type, QByteArray(reinterpret_cast<const char*>(refs), sizeof refs));
    return data;
}

TEST(ZVItemPicker, ClickSelectsAndReportsWithTheModifiers)
{
    PickerTestRig rig;
    ostrel_views_test::click(rig.picker, rig.inRow(3), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(rig.picker->selectedItem(), 3);
    // Shift arrives as 131072 (1 << 17) in the last field; the double-click cases show Option as
    // 524288 (1 << 19).
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"pickerItemChanged 3 31 131072"});
    // Below the last row (5 items): ignored.
    rig.source.clear();
    // Row 6 is clicked at y 125, past the 100 points that five rows take.
    ostrel_views_test::click(rig.picker, rig.inRow(6));
    EXPECT_EQ(rig.picker->selectedItem(), 3);
    EXPECT_TRUE(rig.source.empty());
    // One point above the bottom edge of the drawn row 1 is in the hit row 2.
    const QPoint nearBottom(60, int(2 + 2 * 20 - 1));
    // The point is y 41. Row 1 is drawn from 22 to 42, but hits are counted in steps of 20 from
    // the top edge, and 41 / 20 gives 2.
    ostrel_views_test::click(rig.picker, nearBottom);
    EXPECT_EQ(rig.picker->selectedItem(), 2);
    // No items: every click is ignored.
    rig.source.count = 0;
    rig.source.clear();
    ostrel_views_test::click(rig.picker, rig.inRow(0));
    EXPECT_TRUE(rig.source.empty());
    EXPECT_EQ(rig.picker->selectedItem(), 2);
}

TEST(ZVItemPicker, DoubleClicksByFlagsAndOption)
{
    struct Case {
        bool allowDouble;
        bool allowEdit;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> second;  // what the second press reports
    };
    // Without Option, editing wins over a double click, and with neither allowed the second press
    // is one more selection.
    const Case cases[] = {
        {false, false, Qt::NoModifier, {"pickerItemChanged 2 31 0"}},
        {true, false, Qt::NoModifier, {"pickerItemDoubleClicked 2 31 0"}},
        {true, true, Qt::NoModifier, {"editItemForPicker 2 31"}},
        {false, true, Qt::NoModifier, {"editItemForPicker 2 31"}},
        // Option: no edit, a selection reported as a double click when allowed.
        {true, true, Qt::AltModifier, {"pickerItemDoubleClicked 2 31 524288"}},
        {false, true, Qt::AltModifier, {"pickerItemChanged 2 31 524288"}},
    };
    for (const Case& c : cases) {
        PickerTestRig rig;
        rig.picker->setAllowDoubleClick(c.allowDouble);
        rig.picker->setAllowEdit(c.allowEdit);
        rig.doubleClick(rig.inRow(2), c.mods);
        // The first click of the pair reports a selection as lines[0]; the second press must add
        // exactly one line.
        ASSERT_EQ(rig.source.lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>{rig.source.lines[1]}, c.second) << c.allowDouble << c.allowEdit;
    }
}

TEST(ZVItemPicker, LoopButtonCyclesTheFlags)
{
    PickerTestRig rig;
    rig.picker->setEnablePlaylist(true);
    const QRectF button = rig.picker->loopBtnRectForItem(1);
    // Row 1 is drawn from y 120 to 140 in y-up terms, so the 11-point button at (170, 125) starts
    // five points above the row's bottom edge.
    EXPECT_EQ(button, QRectF(200 - 47 + 17, 162 - 2 - 20 - 15, 11, 11));
    const QPoint at = rig.picker->pointToQt(button.center()).toPoint();
    struct Case {
        uint32_t from;
        uint32_t to;
    };
    // Pass-through → loop end → loop start → pass-through; both bits count as loop start.
    const Case cases[] = {{0, 2}, {2, 1}, {1, 0}, {3, 0}};
    for (const Case& c : cases) {
        // The picker reports the new flags and leaves storing them to the data source. This source
        // keeps its vector as it is, so each case sets its own starting flags.
        rig.source.flags[1] = c.from;
        rig.source.clear();
        ostrel_views_test::click(rig.picker, at);
        EXPECT_EQ(rig.source.lines, std::vector<std::string>{"pickerFlagsChanged " + std::to_string(c.to) + " 1 31"});
    }
    EXPECT_EQ(rig.picker->selectedItem(), 0) << "a playlist click selects nothing";
}

TEST(ZVItemPicker, PlayAndLoopMenusThroughThePopper)
{
    // The stack's 30-point rows: the loop count lies inside its row's hit area.
    PickerTestRig rig(30, QSizeF(200, 152));
    rig.picker->setEnablePlaylist(true);
    ZVViewManager& mgr = ZVViewManager::instance();
    std::vector<QStringList> opened;
    std::vector<QPoint> points;
    int32_t answer = 7;
    // Answers in place of a popup: it notes the titles and the position, then returns the chosen
    // action. It captures answer by reference, so changing that variable picks the choice for the
    // next click, and a value no entry has means no choice.
    ZVScopedMenuPopper popper([&](const ZVMenuPopup& popup) -> QAction* {
        QStringList titles;
        for (const QAction* a : popup.menu->actions()) titles << a->text();
        opened.push_back(titles);
        points.push_back(popup.globalPos);
        return findMenuAction(popup.menu, answer);
    });
    const QPoint playCount = rig.picker->pointToQt(rig.picker->playCountRectForItem(2).center()).toPoint();
    const QPoint loopCount = rig.picker->pointToQt(rig.picker->loopCountRectForItem(2).center()).toPoint();
    // No menus set: nothing opens, nothing is reported.
    ostrel_views_test::click(rig.picker, playCount);
    ostrel_views_test::click(rig.picker, loopCount);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(rig.source.empty());

    rig.picker->setPlayTimeMenu(mgr.getMenuShared(QStringLiteral("PlayCount")));
    rig.picker->setLoopCountMenu(mgr.getMenuShared(QStringLiteral("PlayLoop")));
    ostrel_views_test::click(rig.picker, playCount);
    ASSERT_EQ(opened.size(), 1u);
    // The point expected below is x 153, y 160: row 2 starts at 152 − 2 × 30 = 92, and the menu's
    // corner lies four 17-point entries above that.
    EXPECT_EQ(opened[0].first(), QStringLiteral("-"));
    // The current count (3 for item 2, the fourth entry) opens level with the row.
    EXPECT_EQ(points[0], rig.picker->mapToGlobal(
                             rig.picker->pointToQt(QPointF(200 - 47, 152 + 4 * 17 - 2 * 30)).toPoint()));
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"pickerPlayCountChanged 7 2 31"});
    rig.source.clear();
    answer = -1;
    ostrel_views_test::click(rig.picker, loopCount);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].last(), QStringLiteral("inf"));
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"pickerLoopCountChanged -1 2 31"});
    // A menu closed without a choice reports nothing.
    rig.source.clear();
    answer = 12345;
    ostrel_views_test::click(rig.picker, loopCount);
    EXPECT_TRUE(rig.source.empty());
}

TEST(ZVItemPicker, DragFromTheHandleCarriesThePresetRef)
{
    PickerTestRig rig(30, QSizeF(240, 152));
    rig.picker->setIsBigPresetPicker(true);
    rig.picker->setAllowsMove(true);
    rig.picker->setAllowsDragging(true);
    rig.picker->setPasteboardDataType(ZCGlobals::shared().presetRef);
    ostrel_views_test::ScriptedDragStarter starter;
    // x 232 of 240 lies in the handle near the right edge; y 70 is in hit row 2, which runs from
    // 60 to 90.
    const QPoint handle(232, int(2 * 30 + 10));
    // A press in the handle selects the row and arms the drag; it reports no selection.
    ostrel_views_test::drag(rig.picker,
                            {handle, handle + QPoint(0, 2), handle + QPoint(0, 30), handle + QPoint(0, 60)});
    EXPECT_EQ(rig.picker->selectedItem(), 2);
    EXPECT_TRUE(rig.picker->movingItem());
    ASSERT_EQ(starter.drags().size(), 1u) << "one drag a press";
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"getPasteboardData 2 31"});
    const QByteArray bytes = zvDragData(starter.last().data.get(), ZCGlobals::shared().presetRef);
    ASSERT_EQ(bytes.size(), 8);
    int32_t refs[2];
    // The byte array promises no alignment for int32_t, so the values are copied out instead of
    // being read through a cast.
    std::memcpy(refs, bytes.constData(), 8);
    EXPECT_EQ(refs[1], 2);
    // The drag picture is the size of one row, and the hot spot (232, 10) is the press point
    // within it, so the row stays under the pointer where it was grabbed.
    EXPECT_EQ(starter.last().image.size(), QSize(240, 30));
    EXPECT_EQ(starter.last().hotSpot, handle - QPoint(0, 60));
    // Outside the handle, or without dragging allowed, no drag starts.
    rig.source.clear();
    ostrel_views_test::drag(rig.picker, {QPoint(40, 10), QPoint(40, 40), QPoint(40, 80)});
    // drags() adds up over the whole test, so a count still at 1 means no new drag.
    EXPECT_EQ(starter.drags().size(), 1u);
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"pickerItemChanged 0 31 0"});
    rig.picker->setAllowsDragging(false);
    ostrel_views_test::drag(rig.picker, {handle, handle + QPoint(0, 30)});
    EXPECT_EQ(starter.drags().size(), 1u);
}

TEST(ZVItemPicker, DropsReportTheSlot)
{
    PickerTestRig rig;
    DragEvents drag(rig.picker);
    struct Case {
        const char* where;
        QPoint at;
        int32_t slot;
    };
    // The slot is y / 20, capped at the item count: 95 gives 4, while 150 would give 7 but lands
    // on 5, after the last item. The picker has been given no data type here and takes preset refs
    // all the same.
    const Case cases[] = {
        {"above the first row", QPoint(50, 0), 0},
        {"in row 0", QPoint(50, 10), 0},
        {"in row 3", QPoint(50, 70), 3},
        {"in row 4", QPoint(50, 95), 4},
        {"below the last row", QPoint(50, 150), 5},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(pickerTestDrag(ZCGlobals::shared().presetRef, 1));
        rig.source.clear();
        EXPECT_TRUE(drag.enter(data.get(), c.at).accepted) << c.where;
        EXPECT_TRUE(rig.picker->dragBarVisible());
        // The bar is four points high with its lower edge on the edge between drawn rows: slot 3
        // gives 160 − 60 = 100, the top of row 3.
        EXPECT_EQ(rig.picker->dragBarFrame(), QRectF(0, 162 - 2 - c.slot * 20, 200, 4)) << c.where;
        EXPECT_TRUE(drag.drop(data.get(), c.at).accepted);
        EXPECT_EQ(rig.source.lines,
                  std::vector<std::string>{"pickerItemMovedFrom 1 " + std::to_string(c.slot) + " 31"})
            << c.where;
        EXPECT_FALSE(rig.picker->dragBarVisible());
    }
    // Another type is refused at entry and at the drop.
    std::unique_ptr<QMimeData> other(pickerTestDrag(ZCGlobals::shared().groupRef, 1));
    rig.source.clear();
    EXPECT_FALSE(drag.enter(other.get(), QPoint(50, 10)).accepted);
    // The drop checks the type for itself and must refuse even though it follows a refused entry.
    EXPECT_FALSE(drag.drop(other.get(), QPoint(50, 10)).accepted);
    EXPECT_TRUE(rig.source.empty());
}

TEST(ZVItemPicker, AChangedSelectionRepaintsTheTwoRowsOnly)
{
    PickerTestRig rig;
    PaintRecorder recorder(rig.picker);
    // A new picker has row 0 selected, so this moves the selection from 0 to 3 and both rows
    // change.
    rig.picker->setSelectedItem(3);
    const QRegion region = recorder.region();
    // Rows 0 and 3 (drawn from y 2 in Qt terms, a point of the outline either side).
    EXPECT_EQ(region, QRegion(QRect(0, 1, 200, 22)) + QRegion(QRect(0, 61, 200, 22)));
    // Only the rows meeting the repainted area are asked for their labels.
    rig.source.labelsAsked = 0;
    recorder.reset();
    rig.picker->setSelectedItem(4);
    recorder.count();
    // Rows 3 and 4 must be redrawn, and their one-point outline can touch a neighbour, so up to
    // four labels are allowed, but not all five.
    EXPECT_LE(rig.source.labelsAsked, 4);
    EXPECT_GE(rig.source.labelsAsked, 2);
    rig.source.labelsAsked = 0;
    // repaint() draws the whole widget at once, so all five rows are asked; the lower count above
    // came from the smaller repaint area.
    rig.picker->repaint();
    EXPECT_EQ(rig.source.labelsAsked, 5);
    recorder.reset();
    rig.picker->setSelectedItem(4);
    EXPECT_EQ(recorder.count(), 0) << "the same value repaints nothing";
}

TEST(ZVItemPicker, Screenshots)
{
    PickerTestRig plain(20, QSizeF(180, 122));
    plain.picker->setSelectedItem(1);
    ostrel_views_test::saveShot(plain.picker, QStringLiteral("ItemPicker/plain"));

    PickerTestRig big(30, QSizeF(240, 152));
    big.picker->setIsBigPresetPicker(true);
    big.picker->setSelectedItem(2);
    ostrel_views_test::saveShot(big.picker, QStringLiteral("ItemPicker/big-preset"));

    PickerTestRig playlist(30, QSizeF(260, 152));
    playlist.picker->setIsBigPresetPicker(true);
    playlist.picker->setEnablePlaylist(true);
    // Flag 1 is a loop start and 2 a loop end, so rows 0 and 1 form one loop with a count of −1,
    // and row 3 ends another with 4.
    playlist.source.flags[0] = 1;
    playlist.source.flags[1] = 2;
    playlist.source.loops[1] = -1;
    playlist.source.flags[3] = 2;
    playlist.source.loops[3] = 4;
    playlist.picker->setSelectedItem(1);
    const QImage shot = ostrel_views_test::saveShot(playlist.picker, QStringLiteral("ItemPicker/playlist"));
    // The playlist column marks the selected row apart from the others.
    auto column = [&](int row) {
        // Probes one point inside the playlist column's left edge and three points below the drawn
        // row's top: Qt y 5, 35 and 65 for rows 0 to 2.
        return probe(shot, playlist.picker->pointToQt(QPointF(260 - 47 + 1, 152 - 2 - 30 * row - 3)).toPoint());
    };
    EXPECT_FALSE(ostrel_views_test::sameColor(column(0), column(1), 8));
    EXPECT_TRUE(ostrel_views_test::sameColor(column(0), column(2)));
}

} // namespace
} // namespace ostrel_views
