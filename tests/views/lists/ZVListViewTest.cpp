/*
 * Tests a vertical list, its horizontal counterpart and their row items against a data source that
 * counts what it is asked and records what it is told. reload() asks for the row count, heights
 * and items and places rows from the top of the content; replaced items go through deferred
 * deletion, so tests that expect a row gone flush those events by hand. Long lists make items for
 * rows near the visible part and more as they scroll. Clicks and arrow keys report a selection,
 * calls from code do not. Row frames are y-up, event points y-down.
 */
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include "views/ZCGlobals.h"
#include "views/controls/ZVScroller.h"
#include "views/support/DragEvents.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::DragEvents;
using ostrel_views_test::PaintRecorder;
using ostrel_views_test::RecordingDelegate;

// A data source of simple rows: titles, heights, and rows it leaves without an item; it counts
// what the list asks.
struct ListTestSource : RecordingDelegate {
    // The three vectors run in step, one entry per row, and titles sets the row count. A test that
    // drops or adds a row must change all three, since they are indexed unchecked.
    std::vector<QString> titles;
    std::vector<float> heights;
    std::vector<bool> noItem;
    bool projects = false;
    int rowsAsked = 0, heightsAsked = 0, itemsAsked = 0;

    explicit ListTestSource(int n, float h = 20)
    {
        for (int i = 0; i < n; ++i) {
            titles.push_back(QStringLiteral("Row %1").arg(i));
            heights.push_back(h);
            noItem.push_back(false);
        }
    }
    int32_t numRowsForListView(ZVView*) override
    {
        ++rowsAsked;
        return int32_t(titles.size());
    }
    float heightForRow(int32_t row, ZVView*) override
    {
        ++heightsAsked;
        return heights[size_t(row)];
    }
    ZVView* listItemForRow(int32_t row, ZVView* list) override
    {
        ++itemsAsked;
        // A null answer leaves a gap: the row keeps its height but has no item.
        if (noItem[size_t(row)]) return nullptr;
        const QRectF frame(0, 0, list->width(), heights[size_t(row)]);
        if (projects) {
            // A project item makes its fields in layoutView() and loses a title set before that,
            // so the layout comes first here. The simple item below goes the other way round: its
            // field takes the title the item has when the layout makes it.
            auto* item = new ZVProjectListItem(frame, nullptr);
            item->setTag(row);
            item->layoutView();
            item->setTitle(titles[size_t(row)]);
            item->setDate(QStringLiteral("2026-12-0%1").arg(row + 1));
            item->setPath(QStringLiteral("/home/user/Projects/") + titles[size_t(row)] + QStringLiteral(".zprj"));
            return item;
        }
        auto* item = new ZVSimpleListItem(frame, nullptr);
        item->setTag(row);
        item->setTitle(titles[size_t(row)]);
        item->layoutView();
        return item;
    }
};

// A list of the data source, shown off screen in a window of its own.
struct ListTestRig {
    QWidget window;
    ZVListView* list;
    ListTestSource source;
    explicit ListTestRig(int rows, float h = 20, QSizeF size = QSizeF(200, 150)) : source(rows, h)
    {
        window.resize(int(size.width()) + 20, int(size.height()) + 20);
        list = new ZVListView(QRectF(10, 10, size.width(), size.height()), &window);
        // The tag ends the recorded selection and move lines, as in "itemSelectedInListView 2 77".
        list->setTag(77);
        list->setDelegate(&source);
        window.show();
        // Setting the delegate asks for no rows; that waits for reload(), so a rig made with 0
        // rows can be given other data first.
        list->reload();
        PaintRecorder::settle();
    }
    // The Qt point of a point in a row (y-up within the row).
    QPoint inRow(int row, double yInRow = 10) const
    {
        // The row must have an item, since its position comes from there. In a 20-point row a
        // yInRow of 15 is in the upper half and 5 in the lower, which decides the slot of a drop.
        const ZVListItem* item = list->listItemAtIndex(row);
        return item->mapTo(list, item->pointToQt(QPointF(20, yInRow)).toPoint());
    }
    void clickRow(int row) { ostrel_views_test::click(list->listItemAtIndex(row), QPoint(20, 5)); }
};

// The dragged row's index is the second value; the 9 ahead of it differs from the indexes used
// here, so a mix-up of the two would show in the report.
QMimeData* listTestDrag(const QString& type, int32_t index)
{
    auto* data = new QMimeData;
    int32_t refs[2] = {9, index};
    zvSetDragData(data, type, QByteArray(reinterpret_cast<const char*>(refs), sizeof refs));
    return data;
}

TEST(ZVListView, ReloadStacksRowsFromTheTopAndAsksTheDataSource)
{
    ListTestRig rig(3);
    EXPECT_EQ(rig.source.rowsAsked, 1);
    EXPECT_EQ(rig.source.heightsAsked, 6);  // once to total, once to place
    EXPECT_EQ(rig.source.itemsAsked, 3);
    ASSERT_EQ(rig.list->numberOfListItems(), 3);
    // Fewer rows than fit: the content is as high as the visible area, rows from its top.
    const int contentH = rig.list->contentView()->height();
    EXPECT_EQ(contentH, 148);
    for (int r = 0; r < 3; ++r) {
        const ZVListItem* item = rig.list->listItemAtIndex(r);
        // Frames count up from the content's bottom, so row 0 is at 148 − 20 = 128, while
        // geometry() counts down and puts it at 0.
        EXPECT_EQ(item->frame(), QRectF(0, contentH - 20 * (r + 1), rig.list->contentView()->width(), 20)) << r;
        EXPECT_EQ(item->delegate(), rig.list->itemHost());
        EXPECT_EQ(item->geometry().top(), 20 * r) << "row 0 on top";
    }
    // A second reload takes new rows and lets the old ones go.
    QPointer<ZVListItem> old = rig.list->listItemAtIndex(0);
    rig.list->reload();
    // An ordinary event flush does not carry out deleteLater(), so the DeferredDelete events are
    // sent explicitly; until then the old row still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(rig.list->numberOfListItems(), 3);
}

TEST(ZVListView, ContentHeightByModeAndRows)
{
    struct Case {
        bool growing;
        int rows;
        float h;
        int contentH;
    };
    // Growing with minimum 145: rows of 60 points in total give 145; 0 rows too; more rows win.
    // Scrolling: at least the visible height, else the rows' total.
    const Case cases[] = {{true, 3, 20, 145}, {true, 0, 20, 145}, {true, 10, 20, 200},
                          {false, 0, 20, 148}, {false, 3, 20, 148}, {false, 12, 20, 240}};
    for (const Case& c : cases) {
        ListTestRig rig(0);
        // Assigns into the rig's own source, so the pointer the list holds as its delegate stays
        // valid; counts and recorded lines start afresh.
        rig.source = ListTestSource(c.rows, c.h);
        if (c.growing) {
            rig.list->setMinHeight(145);
            rig.list->setSuperviewWillResize(true);
            // The rig's list was built for scrolling. Laying it out again after the two setters
            // leaves it without a scroll view and scroller, so the setters have to come first.
            rig.list->layoutScrollViewAndScrollerWithFrame(rig.list->frame());
            EXPECT_EQ(rig.list->scrollView(), nullptr);
            EXPECT_EQ(rig.list->scroller(), nullptr);
        }
        rig.list->reload();
        EXPECT_EQ(rig.list->contentView()->height(), c.contentH) << c.growing << " " << c.rows;
        // In y-up terms QRectF::top() is the row's lower edge: with 12 rows, 240 − 20 = 220.
        if (c.rows > 0) {
            // Row 0 at the top of the content in every mode.
            EXPECT_EQ(rig.list->listItemAtIndex(0)->frame().top(), c.contentH - c.h);
        }
    }
}

TEST(ZVListView, ARowWithoutAnItemStaysEmpty)
{
    ListTestRig rig(0);
    rig.source = ListTestSource(3);
    rig.source.noItem[1] = true;
    rig.list->reload();
    ASSERT_EQ(rig.list->numberOfListItems(), 3);
    EXPECT_EQ(rig.list->listItemAtIndex(1), nullptr);
    // The rows around it keep their places.
    EXPECT_EQ(rig.list->listItemAtIndex(2)->frame().y(), 148 - 60);
    // Down from row 0 does not skip over the gap to row 2: the selection stays and nothing is
    // reported. Selecting the gap by index is ignored too.
    rig.list->selectItemAtIndex(0);
    ostrel_views_test::key(rig.list, Qt::Key_Down);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 0) << "the empty row cannot be selected";
    EXPECT_TRUE(rig.source.named("itemSelectedInListView").empty());
    rig.list->selectItemAtIndex(1);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 0);
}

TEST(ZVListView, ClickSelectsReportsAndTakesTheKeys)
{
    ListTestRig rig(4);
    // focusWidget() looks at the active window, so the window must be active for the focus check
    // below.
    rig.window.activateWindow();
    rig.clickRow(2);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 2);
    EXPECT_TRUE(rig.list->listItemAtIndex(2)->selected());
    ASSERT_EQ(rig.source.named("itemSelectedInListView"), std::vector<std::string>{"itemSelectedInListView 2 77"});
    EXPECT_EQ(QApplication::focusWidget(), rig.list);
    // Clicking the selected row reports again.
    rig.clickRow(2);
    EXPECT_EQ(rig.source.named("itemSelectedInListView").size(), 2u);
    // A key pressed on a row reaches the list.
    rig.source.clear();
    ostrel_views_test::key(rig.list->listItemAtIndex(2), Qt::Key_Down);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 3);
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"itemSelectedInListView 3 77"});
}

TEST(ZVListView, ADataSourceMayReloadInsideTheClickOnARow)
{
    // The rows are replaced while the clicked row is still handling its press.
    struct ReloadingSource : ListTestSource {
        ZVListView* list = nullptr;
        ReloadingSource() : ListTestSource(3) {}
        void itemSelectedInListView(ZVView* item, ZVView* l) override
        {
            // Reports first, then replaces the rows under the running click. item is still read
            // after reload(), which works because a replaced row is deleted later, through the
            // event loop, not on the spot.
            ListTestSource::itemSelectedInListView(item, l);
            list->reload();
            list->selectItemAtIndex(item->tag());
        }
    };
    ListTestRig rig(0);
    ReloadingSource source;
    source.list = rig.list;
    rig.list->setDelegate(&source);
    rig.list->reload();
    QPointer<ZVListItem> clicked = rig.list->listItemAtIndex(1);
    rig.clickRow(1);
    PaintRecorder::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull()) << "the replaced row is gone once the click is over";
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 1);
    // Selecting from code reports nothing, so the call inside the handler does not start it again.
    EXPECT_EQ(source.named("itemSelectedInListView").size(), 1u);
}

TEST(ZVListView, RowsHandedBackOnAReloadMoveWithoutBeingHidden)
{
    // A data source keeping its rows (as a panel keeps one row per part) hands the same items
    // back; a reload after a change of heights moves them. They are never hidden meanwhile (a
    // hide and show walks the whole tree of a row), while a row it no longer lists is hidden
    // and goes.
    struct KeepingSource : ListTestSource {
        std::vector<QPointer<ZVView>> kept;
        KeepingSource() : ListTestSource(3) {}
        ZVView* listItemForRow(int32_t row, ZVView* list) override
        {
            // The QPointer turns null once a row has been deleted, so a row that went and came
            // back is made anew instead of being returned dangling.
            if (kept.size() <= size_t(row)) kept.resize(size_t(row) + 1);
            if (!kept[size_t(row)]) kept[size_t(row)] = ListTestSource::listItemForRow(row, list);
            return kept[size_t(row)];
        }
    };
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide) ++hides;
            return QObject::eventFilter(watched, event);
        }
    };
    ListTestRig rig(0);
    KeepingSource source;
    rig.list->setDelegate(&source);
    rig.list->reload();
    ASSERT_EQ(rig.list->numberOfListItems(), 3);
    HideCounter counter;
    std::vector<QPointer<ZVListItem>> rows;
    for (int r = 0; r < 3; ++r) {
        rows.emplace_back(rig.list->listItemAtIndex(r));
        // Installed after the first reload, so the hides counted are those of the later ones.
        rows.back()->installEventFilter(&counter);
    }
    // The items were made 20 high; the list gives them the new heights from heightForRow(). Row 1
    // then lies at contentH − 40 − 10 and is ten points high.
    source.heights = {40, 10, 30};
    rig.list->reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(counter.hides, 0);
    const int contentH = rig.list->contentView()->height();
    for (int r = 0; r < 3; ++r) {
        ASSERT_FALSE(rows[size_t(r)].isNull()) << r;
        EXPECT_EQ(rig.list->listItemAtIndex(r), rows[size_t(r)].data()) << r;
        EXPECT_TRUE(rows[size_t(r)]->isVisible()) << r;
    }
    EXPECT_EQ(rows[1]->frame(), QRectF(0, contentH - 50, rig.list->contentView()->width(), 10));
    // The last row leaves the source: it is hidden at once and deleted once the loop runs.
    source.titles.pop_back();
    source.heights.pop_back();
    source.noItem.pop_back();
    rig.list->reload();
    EXPECT_EQ(counter.hides, 1);
    EXPECT_TRUE(rows[2]->isHidden());
    EXPECT_TRUE(rows[0]->isVisible() && rows[1]->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rows[2].isNull());
    EXPECT_FALSE(rows[0].isNull());
}

TEST(ZVListView, ArrowKeysMoveTheSelectionAndStopAtTheEnds)
{
    ListTestRig rig(3);
    // No selection: nothing moves.
    ostrel_views_test::key(rig.list, Qt::Key_Down);
    ostrel_views_test::key(rig.list, Qt::Key_Up);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), -1);
    EXPECT_TRUE(rig.source.empty());
    struct Case {
        int from;
        Qt::Key key;
        int to;
        bool reported;
    };
    // Down on the last row and Up on the first keep the selection and report nothing, unlike a
    // click on the selected row, which does report again.
    const Case cases[] = {{0, Qt::Key_Down, 1, true}, {1, Qt::Key_Up, 0, true}, {2, Qt::Key_Down, 2, false},
                          {0, Qt::Key_Up, 0, false}};
    for (const Case& c : cases) {
        rig.list->selectItemAtIndex(c.from);
        rig.source.clear();
        ostrel_views_test::key(rig.list, c.key);
        EXPECT_EQ(rig.list->indexOfSelectedItem(), c.to) << c.from;
        EXPECT_EQ(rig.source.lines.size(), c.reported ? 1u : 0u) << c.from;
    }
}

TEST(ZVListView, SelectionCallsReportNothing)
{
    ListTestRig rig(0);
    rig.source = ListTestSource(4);
    rig.source.titles = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")};
    rig.list->reload();
    rig.list->setSelectedItem(rig.list->listItemAtIndex(1));
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 1);
    rig.list->selectItemWithTitle(QStringLiteral("A"));
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 2) << "the last match stays selected";
    EXPECT_FALSE(rig.list->listItemAtIndex(0)->selected());
    rig.list->selectItemWithTitle(QStringLiteral("none"));
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 2);
    // −1 and 4 are the values just outside a list of four rows. Selecting, fetching or scrolling
    // to such an index leaves the selection alone.
    for (int bad : {-1, 4, 100}) {
        rig.list->selectItemAtIndex(bad);
        EXPECT_EQ(rig.list->indexOfSelectedItem(), 2);
        EXPECT_EQ(rig.list->listItemAtIndex(bad), nullptr);
        rig.list->scrollToItem(bad);
    }
    EXPECT_EQ(rig.list->indexOfListItem(nullptr), -1);
    int32_t index = 5;
    // The rows take up y 68 to 148, so y 1 lies below them: a miss returns null and sets the index
    // to 0. A hit at 140 returns row 0 but leaves the index at 5, so callers must take the row
    // from the returned item.
    EXPECT_EQ(rig.list->itemAtPoint(QPointF(5, 1), &index), nullptr);
    EXPECT_EQ(index, 0);
    index = 5;
    EXPECT_EQ(rig.list->itemAtPoint(QPointF(5, 140), &index), rig.list->listItemAtIndex(0));
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(rig.source.empty());
}

TEST(ZVListView, WheelMovesTheScrollerAndZeroDeltaNothing)
{
    ListTestRig rig(30);  // 600 points in a 148-point area
    QScrollBar* bar = rig.list->scrollView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0) << "a reload shows the top";
    EXPECT_FLOAT_EQ(rig.list->scroller()->floatValue(), 1.0f);
    // Sent to the viewport, where a scroll area takes its wheel events. The pixel delta is empty,
    // so the angle delta decides, at 120 units a notch.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(20, 20), rig.list->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(rig.list->scrollView()->viewport(), &event);
    };
    wheel(0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FLOAT_EQ(rig.list->scroller()->floatValue(), 1.0f);
    // Down by three notches: 15 points of the 452-point range.
    wheel(-360);
    // Three notches are 3 × 5 points. The scroller's value is 1 at the top and falls as the list
    // moves down, so it should read 1 − 15 / 452 ≈ 0.967.
    const double range = 600 - 148;
    EXPECT_NEAR(rig.list->scroller()->floatValue(), 1 - 15 / range, 1e-3);
    EXPECT_EQ(bar->value(), 15);
    // Up past the top stops there.
    wheel(1200);
    // Ten notches up would be 50 points with 15 to go, so both the bar and the scroller stop at
    // their limit.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FLOAT_EQ(rig.list->scroller()->floatValue(), 1.0f);
    // A list whose rows all show does not move.
    ListTestRig small(3);
    QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(small.list->scrollView()->viewport(), &event);
    EXPECT_EQ(small.list->scrollView()->verticalScrollBar()->value(), 0);
}

TEST(ZVListView, ReorderDropsReportTheSlot)
{
    ListTestRig rig(4);
    const QString type = ZCGlobals::shared().groupRef;
    rig.list->setPasteboardDataType(type);
    rig.list->registerForDraggedTypes({type});
    // The selection matters here: a slot on either side of the selected row would leave it where
    // it is, so no bar is shown there.
    rig.list->selectItemAtIndex(1);
    DragEvents drag(rig.list);
    struct Case {
        const char* where;
        QPoint at;
        int32_t slot;
        bool bar;
    };
    // The half of the row decides: the upper half of row r gives slot r, the lower half r + 1, and
    // a point below the rows gives the count, 4. The last case would be slot 2 by that rule but
    // reports 1, the selected row's own place.
    const Case cases[] = {
        {"top of row 0", rig.inRow(0, 15), 0, true},
        {"bottom of row 2", rig.inRow(2, 5), 3, true},
        {"top of row 3", rig.inRow(3, 15), 3, true},
        {"below the last row", QPoint(20, 140), 4, true},
        // Next to the selected row: no bar, and the selected index as the slot.
        {"top of the selected row", rig.inRow(1, 15), 1, false},
        {"bottom of row 0", rig.inRow(0, 5), 1, false},
        {"bottom of the selected row", rig.inRow(1, 5), 1, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(listTestDrag(type, 1));
        rig.source.clear();
        EXPECT_TRUE(drag.enter(data.get(), c.at).accepted) << c.where;
        EXPECT_EQ(rig.list->dragBarVisible(), c.bar) << c.where;
        EXPECT_TRUE(drag.drop(data.get(), c.at).accepted) << c.where;
        EXPECT_EQ(rig.source.lines,
                  std::vector<std::string>{"listViewItemMovedFrom 1 " + std::to_string(c.slot) + " 77"})
            << c.where;
        EXPECT_FALSE(rig.list->dragBarVisible());
    }
    // The bar of a middle slot lies across the edge between rows 2 and 3, 20 points high.
    std::unique_ptr<QMimeData> data(listTestDrag(type, 1));
    drag.enter(data.get(), rig.inRow(2, 5));
    const QRectF bar = rig.list->dragBarFrame();
    EXPECT_EQ(bar.height(), 20);
    EXPECT_EQ(bar.width(), rig.list->bounds().width());
    // inRow(3, 20) is the top edge of row 3, so the bar reaches ten points into the row on either
    // side.
    EXPECT_EQ(bar.center().y(), rig.list->pointFromQt(rig.inRow(3, 20)).y());
    drag.leave();
    EXPECT_FALSE(rig.list->dragBarVisible());
}

TEST(ZVListView, DropsOfAnotherTypeAreRefusedAtEntry)
{
    ListTestRig rig(3);
    const QString type = ZCGlobals::shared().groupRef;
    rig.list->setPasteboardDataType(type);
    rig.list->registerForDraggedTypes({type});
    DragEvents drag(rig.list);
    std::unique_ptr<QMimeData> other(listTestDrag(ZCGlobals::shared().presetRef, 1));
    EXPECT_FALSE(drag.enter(other.get(), rig.inRow(0)).accepted);
    EXPECT_FALSE(rig.list->dragBarVisible());
    EXPECT_FALSE(drag.drop(other.get(), rig.inRow(0)).accepted);
    // The right type with too few bytes is refused too.
    auto shortData = std::make_unique<QMimeData>();
    // Three bytes cannot hold the two 32-bit values, eight bytes in all, that the drags here
    // carry.
    zvSetDragData(shortData.get(), type, QByteArray("abc"));
    EXPECT_FALSE(drag.drop(shortData.get(), rig.inRow(0)).accepted);
    EXPECT_TRUE(rig.source.empty());
    // A list that registered no types takes no drops at all.
    ListTestRig plain(3);
    // Setting the data type alone does not switch on drops; the list must also register for the
    // types.
    plain.list->setPasteboardDataType(type);
    EXPECT_FALSE(plain.list->acceptDrops());
}

TEST(ZVListView, HorizontalListLaysColumnsLeftToRight)
{
    struct ColumnSource : ListTestSource {
        ColumnSource() : ListTestSource(5, 60) {}
        // Columns reuse the row answers, so the 60 given as a row height serves as the column
        // width: 5 × 60 = 300 points of content in a 200-point list.
        int32_t numColumnsForListView(ZVView* l) override { return numRowsForListView(l); }
        float widthForColumn(int32_t c, ZVView* l) override { return heightForRow(c, l); }
        ZVView* listItemForColumn(int32_t c, ZVView* l) override
        {
            auto* item = new ZVSimpleListItem(QRectF(0, 0, 60, 40), nullptr);
            item->setTag(c);
            item->setTitle(titles[size_t(c)]);
            (void)l;
            return item;
        }
    } source;
    QWidget window;
    window.resize(260, 100);
    auto* list = new ZVHorizListView(QRectF(0, 0, 200, 80), &window);
    list->setTag(5);
    list->setDelegate(&source);
    window.show();
    list->reload();
    ASSERT_EQ(list->numberOfListItems(), 5);
    EXPECT_EQ(list->contentView()->width(), 300);
    EXPECT_EQ(list->scroller()->frame(), QRectF(0, 0, 200, 16));
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(list->listItemAtIndex(c)->frame().x(), 60 * c);
        // Items made here are laid out by the list: their title field exists.
        EXPECT_NE(qobject_cast<ZVSimpleListItem*>(list->listItemAtIndex(c))->titleField(), nullptr);
    }
    list->selectItemAtIndex(3);
    ostrel_views_test::key(list, Qt::Key_Right);
    EXPECT_EQ(list->indexOfSelectedItem(), 4);
    ostrel_views_test::key(list, Qt::Key_Left);
    ostrel_views_test::key(list, Qt::Key_Up);
    EXPECT_EQ(list->indexOfSelectedItem(), 2);
    // A reload's new columns replace the selected one.
    list->selectItemAtIndex(4);
    list->reload();
    EXPECT_EQ(list->indexOfSelectedItem(), -1) << "a reload's new items are not the selected one";
    // Left and right halves of a column give its slot and the next.
    list->selectItemAtIndex(0);
    // Working out the target rectangle also stores the slot, so itemDragOffset() is read after it.
    // Column 2 spans 120 to 180: x 130 is left of its middle at 150 and gives 2, x 165 gives 3.
    // Column 0 is selected, so x 20 returns a null rectangle and that column's own index.
    EXPECT_EQ(list->dragTargetRectForPoint(QPointF(130, 40)).width(), 20);
    EXPECT_EQ(list->itemDragOffset(), 2u);
    list->dragTargetRectForPoint(QPointF(165, 40));
    EXPECT_EQ(list->itemDragOffset(), 3u);
    EXPECT_TRUE(list->dragTargetRectForPoint(QPointF(20, 40)).isNull());
    EXPECT_EQ(list->itemDragOffset(), 0u);
}

// The row widgets alive in the list's content, once the rows let go are deleted.
int listTestRowWidgets(const ZVListView* list)
{
    // Without this the rows let go would still be children of the content and be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(list->contentView()->findChildren<ZVListItem*>(Qt::FindDirectChildrenOnly).size());
}

// The rows under the visible part of the list, in Qt's terms of the list (y down).
bool listTestRowShows(const ZVListView* list, int row)
{
    // A row without an item, or with a hidden one, does not show. A row partly in view does, since
    // any overlap with the scroll area counts.
    const ZVListItem* item = list->listItemAtIndex(row);
    if (!item || !item->isVisible()) return false;
    const QRect inList(item->mapTo(list, QPoint(0, 0)), item->size());
    return inList.intersects(list->scrollView()->geometry());
}

TEST(ZVListView, ManyRowsMakeOnlyTheRowsThatShow)
{
    // 20,000 rows of 20 points in a 148-point area: about eight show.
    ListTestRig rig(20000);
    EXPECT_EQ(rig.list->numberOfListItems(), 20000);
    EXPECT_EQ(rig.list->contentView()->height(), 400000) << "every row is reachable";
    // Visible rows are 148 / 20, rounded up to 8. The bound of 40 leaves the list room to hold
    // some rows around them, but fails if the work grows with the row count.
    EXPECT_LE(rig.source.itemsAsked, 40);
    EXPECT_LE(listTestRowWidgets(rig.list), 40);
    EXPECT_TRUE(listTestRowShows(rig.list, 0));
    EXPECT_TRUE(listTestRowShows(rig.list, 7));
    // A second reload lets the first one's rows go.
    rig.list->reload();
    EXPECT_LE(listTestRowWidgets(rig.list), 40);
    // Scrolling by the wheel and to far rows keeps the pool near the visible count.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(20, 20), rig.list->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(rig.list->scrollView()->viewport(), &event);
    };
    // About 1000 points down (the scroller's value is a float: far from exact on 400,000 points).
    for (int step = 0; step < 200; ++step) wheel(-120);
    const int top = rig.list->scrollView()->verticalScrollBar()->value();
    EXPECT_GT(top, 900);
    // The upper bound rounds down, so a last row cut off by the edge is not asked for: a top of
    // 1000 gives rows 50 to 56.
    for (int row = top / 20; row < (top + 148) / 20; ++row) EXPECT_TRUE(listTestRowShows(rig.list, row)) << row;
    EXPECT_FALSE(listTestRowShows(rig.list, 0));
    EXPECT_LE(listTestRowWidgets(rig.list), 40);
    // Long jumps in both directions, with the last row among them. Whatever items were in use
    // before, the row reached must have its own tag and place.
    for (int row : {15000, 19999, 3, 12345}) {
        rig.list->scrollToItem(row);
        EXPECT_TRUE(listTestRowShows(rig.list, row)) << row;
        const ZVListItem* item = rig.list->listItemAtIndex(row);
        EXPECT_EQ(item->tag(), row);
        EXPECT_EQ(item->frame(), QRectF(0, 400000 - 20 * (row + 1), rig.list->contentView()->width(), 20)) << row;
        EXPECT_LE(listTestRowWidgets(rig.list), 40) << row;
    }
    EXPECT_LE(rig.source.itemsAsked, 400);
    // The total is 2 reloads × 2 passes × 20,000 rows = 80,000, which leaves nothing for the
    // scrolling in between. Asking for a height again while scrolling would show up here.
    EXPECT_EQ(rig.source.heightsAsked, 2 * 2 * 20000) << "two reloads, each row asked twice";
}

TEST(ZVListView, RowsMadeAfterScrollingSelectDragAndCarryTheirTags)
{
    ListTestRig rig(1000);
    rig.window.activateWindow();
    // Row 700 is 14,000 points down, far beyond the rows near the top, so its item comes from this
    // scroll.
    rig.list->scrollToItem(700);
    ASSERT_TRUE(listTestRowShows(rig.list, 700));
    // A click on a row made by the scroll selects it and reports its tag.
    rig.clickRow(700);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 700);
    EXPECT_EQ(rig.source.named("itemSelectedInListView"), std::vector<std::string>{"itemSelectedInListView 700 77"});
    ostrel_views_test::key(rig.list, Qt::Key_Down);
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 701);
    QPointer<ZVListItem> selected = rig.list->selectedItem();
    // The selected row outlives a scroll away and back: the selection is kept and drawn.
    rig.list->scrollToItem(0);
    EXPECT_LE(listTestRowWidgets(rig.list), 40);
    ASSERT_FALSE(selected.isNull()) << "the selected row is not let go";
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 701);
    rig.list->scrollToItem(701);
    EXPECT_EQ(rig.list->listItemAtIndex(701), selected.data());
    EXPECT_TRUE(selected->selected());
    // A row's control reports reach the data source with the row.
    rig.source.clear();
    // Called through the row's delegate, as a report from inside the row would be; the line ends
    // in the row's tag, 702.
    rig.list->listItemAtIndex(702)->delegate()->viewChangedIntValueListItem(4, 9, rig.list->listItemAtIndex(702));
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"viewChangedIntValueListItem 4 9 702"});
    // Drops on rows made after scrolling report their slots.
    const QString type = ZCGlobals::shared().groupRef;
    rig.list->setPasteboardDataType(type);
    rig.list->registerForDraggedTypes({type});
    DragEvents drag(rig.list);
    struct Case {
        QPoint at;
        int32_t slot;
    };
    // Row 701 is selected and none of these slots is beside it, so the bar shows in all three
    // cases. The rows named must have items, or inRow() has no position to work from.
    const Case cases[] = {{rig.inRow(703, 15), 703}, {rig.inRow(703, 5), 704}, {rig.inRow(699, 15), 699}};
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(listTestDrag(type, 5));
        rig.source.clear();
        EXPECT_TRUE(drag.enter(data.get(), c.at).accepted) << c.slot;
        EXPECT_TRUE(rig.list->dragBarVisible()) << c.slot;
        EXPECT_TRUE(drag.drop(data.get(), c.at).accepted) << c.slot;
        EXPECT_EQ(rig.source.lines, std::vector<std::string>{"listViewItemMovedFrom 5 " + std::to_string(c.slot) + " 77"});
    }
    // A point in a row made after scrolling finds it.
    int32_t index = 5;
    // Ten points below the top of row 703, counted from the bottom of 20,000 points of content:
    // 20000 − 14060 − 10 = 5930.
    const QPointF inContent(20, rig.list->contentView()->height() - 20 * 703 - 10);
    EXPECT_EQ(rig.list->itemAtPoint(inContent, &index), rig.list->listItemAtIndex(703));
    // Selecting by title reaches rows never made and makes no more than it keeps.
    rig.list->selectItemWithTitle(QStringLiteral("Row 950"));
    EXPECT_EQ(rig.list->indexOfSelectedItem(), 950);
    EXPECT_TRUE(rig.list->selectedItem()->selected());
    EXPECT_LE(listTestRowWidgets(rig.list), 40);
}

// ---- items ----

TEST(ZVListItem, SelectionStylesMarkTheSelectedRow)
{
    ListTestRig rig(3);
    ZVViewManager& mgr = ZVViewManager::instance();
    const QColor bg = rig.list->listItemAtIndex(0)->backgroundColor();
    rig.list->selectItemAtIndex(1);
    // Grabs a fresh image per call, so a style set in between is seen; points are y-down within
    // the row.
    auto probe = [&](int row, QPoint at) {
        return ostrel_views_test::probe(ostrel_views_test::grabImage(rig.list->listItemAtIndex(row)), at);
    };
    using ostrel_views_test::sameColor;
    // Style 0 fills the selected row with the highlight colour. Style 1 lightens the row's own
    // background by 0.05 in value and marks the left edge, and style 2 keeps the background and
    // draws a line at the left.
    rig.list->setSelectionDrawStyle(0);
    EXPECT_TRUE(sameColor(probe(1, QPoint(100, 10)), mgr.getColor(QStringLiteral("z3HighBgColor"))));
    EXPECT_TRUE(sameColor(probe(0, QPoint(100, 10)), bg));
    rig.list->setSelectionDrawStyle(1);
    const QColor hsv = bg.toHsv();
    const QColor lighter = QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF(), hsv.valueF() + 0.05f);
    EXPECT_TRUE(sameColor(probe(1, QPoint(100, 10)), lighter));
    EXPECT_TRUE(sameColor(probe(1, QPoint(1, 10)), mgr.getColor(QStringLiteral("z3MainSel"))));
    rig.list->setSelectionDrawStyle(2);
    EXPECT_TRUE(sameColor(probe(1, QPoint(100, 10)), bg));
    EXPECT_TRUE(sameColor(probe(1, QPoint(0, 10)), mgr.getColor(QStringLiteral("Gray4Clr")))) << "the left line";
    // The bevel lines: top in detail 1, bottom in detail 2.
    const QImage row = ostrel_views_test::grabImage(rig.list->listItemAtIndex(0));
    // Taken from row 0, which is not selected, so the lines belong to the row itself and not to
    // the selection. y 19 is the last pixel line of a 20-point row.
    EXPECT_TRUE(sameColor(ostrel_views_test::probe(row, 50, 0), mgr.getColor(QStringLiteral("Gray4Clr"))));
    EXPECT_TRUE(sameColor(ostrel_views_test::probe(row, 50, 19), mgr.getColor(QStringLiteral("Gray0Clr"))));
}

TEST(ZVListItem, FieldsAreMadeOnceFromTheStateOfTheirLayout)
{
    QWidget parent;
    // Declared after its parent, the item is destroyed first and takes itself off the parent's
    // list of children, so it is not deleted twice.
    ZVSimpleListItem simple(QRectF(0, 0, 200, 24), &parent);
    simple.setTitle(QStringLiteral("First"));
    simple.layoutView();
    ASSERT_NE(simple.titleField(), nullptr);
    EXPECT_EQ(simple.titleField()->frame(), QRectF(5, 4, 185, 18));
    EXPECT_EQ(simple.titleField()->fieldColor(), ZVViewManager::instance().getColor(QStringLiteral("z3WhiteText")));
    ZVListTextField* field = simple.titleField();
    simple.setTitle(QStringLiteral("Second"));
    simple.layoutView();
    EXPECT_EQ(simple.titleField(), field);
    EXPECT_EQ(field->stringValue(), QStringLiteral("First")) << "later titles do not reach the field";
    EXPECT_EQ(simple.title(), QStringLiteral("Second"));

    ZVProjectListItem project(QRectF(0, 0, 300, 48), &parent);
    project.setTitle(QStringLiteral("Early"));
    EXPECT_EQ(project.title(), QString()) << "no field before layout";
    // The early title had nowhere to go and is not kept, so the title is still empty after the
    // layout. The simple item differs: it stores the title itself and hands it to the field when
    // that is made.
    project.layoutView();
    EXPECT_EQ(project.title(), QString());
    ZVListTextField* title = project.titleField();
    project.layoutView();
    EXPECT_EQ(project.titleField(), title) << "made once";
    EXPECT_EQ(title->frame(), QRectF(5, 20, 220, 22));
    EXPECT_EQ(project.dateField()->frame(), QRectF(215, 20, 75, 15));
    EXPECT_EQ(project.pathField()->frame(), QRectF(5, 3, 180, 15));
    EXPECT_EQ(title->font().pixelSize(), 16);
    EXPECT_EQ(project.dateField()->font().pixelSize(), 10);
    // The title stretches with the row; date and path do not.
    project.setFrame(QRectF(0, 0, 400, 48));
    EXPECT_EQ(title->frame().width(), 320);
    EXPECT_EQ(project.dateField()->frame(), QRectF(215, 20, 75, 15));
}

TEST(ZVListItem, ProjectRowPassesControlChangesToTheList)
{
    ListTestRig rig(2);
    rig.source.projects = true;
    rig.list->reload();
    auto* row = qobject_cast<ZVProjectListItem*>(rig.list->listItemAtIndex(1));
    ASSERT_NE(row, nullptr);
    rig.source.clear();
    // This report names no row; the row is added on the way to the data source, and its tag 1 ends
    // the line.
    row->controlDelegate()->viewChangedIntValue(12, 3);
    EXPECT_EQ(rig.source.lines, std::vector<std::string>{"viewChangedIntValueListItem 12 3 1"});
}

TEST(ZVListView, AChangedSelectionRepaintsTheTwoRows)
{
    ListTestRig rig(5);
    rig.list->selectItemAtIndex(1);
    std::vector<std::unique_ptr<PaintRecorder>> rows;
    // One recorder per row tells the rows apart: the click on 3 must repaint row 1, which loses
    // the selection, and row 3, and leave 0, 2 and 4 alone.
    for (int r = 0; r < 5; ++r) rows.push_back(std::make_unique<PaintRecorder>(rig.list->listItemAtIndex(r)));
    rig.clickRow(3);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(rows[size_t(r)]->count() > 0, r == 1 || r == 3) << r;
}

// The list and what it holds paint every pixel, below the last row too.
TEST(ZVListView, TheListPaintsEveryPixelBelowItsRows)
{
    ListTestRig rig(5, 24, QSizeF(220, 160));
    rig.list->selectItemAtIndex(2);
    // Five rows of 24 take 120 points, which leaves a strip below them in the 160-point list.
    // Children are drawn too, so a pixel passes if either the list or something in it covers it.
    EXPECT_EQ(ostrel_views_test::pixelsLeftUnpainted(*rig.list, QWidget::DrawChildren), 0);
}

TEST(ZVListView, Screenshots)
{
    const char* names[] = {"ListView/selection-style-0", "ListView/selection-style-1", "ListView/selection-style-2"};
    for (uint32_t style = 0; style < 3; ++style) {
        ListTestRig rig(5, 24, QSizeF(220, 160));
        rig.list->setSelectionDrawStyle(style);
        rig.list->selectItemAtIndex(2);
        ostrel_views_test::saveShot(rig.list, QString::fromLatin1(names[style]));
    }
    ListTestRig welcome(0, 48, QSizeF(360, 170));
    // The source is replaced first and projects set afterwards, since the assignment would reset
    // the flag; both must happen before the reload makes the rows.
    welcome.source = ListTestSource(3, 48);
    welcome.source.titles = {QStringLiteral("Live Set"), QStringLiteral("Drum Study"), QStringLiteral("Ambient Loops")};
    welcome.source.projects = true;
    welcome.list->reload();
    welcome.list->selectItemAtIndex(0);
    const QImage shot = ostrel_views_test::saveShot(welcome.list, QStringLiteral("ListView/welcome-projects"));
    EXPECT_FALSE(shot.isNull());
}

} // namespace
} // namespace ostrel_views
