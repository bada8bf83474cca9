// The image grid: cells and rows from the column setters, growth into its scroll area, picks by
// click reported with the item's own tag (the same pick again, clicks beyond the last item and
// right of the last column report nothing), and the picked cell framed in red.

#include "views/controls/ZVImageGrid.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollArea>

#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;

// A picture of one flat colour, so a probe can tell the cells apart.
QImage imageGridSwatch(const QColor& color, QSize size = QSize(16, 9))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

std::vector<ZVGridItem> imageGridItems(int n, int firstTag = 10)
{
    std::vector<ZVGridItem> items;
    for (int i = 0; i < n; ++i)
        items.emplace_back(imageGridSwatch(QColor::fromHsv((i * 37) % 360, 200, 220)),
                           QStringLiteral("Item %1").arg(i), firstTag + i);
    return items;
}

TEST(ZVImageGrid, ANewGridGrowsToHoldItsItems)
{
    ZVImageGrid grid(QRectF(0, 0, 20, 20), nullptr);
    EXPECT_EQ(grid.intValue(), -1);
    EXPECT_EQ(grid.numCols(), 1);
    EXPECT_EQ(grid.numRows(), 1);
    EXPECT_EQ(grid.itemWidth(), 20.0f);
    EXPECT_EQ(grid.itemHeight(), 20.0f);
    EXPECT_EQ(grid.margin(), 2.0f);

    grid.setGridItems(imageGridItems(3));
    EXPECT_EQ(grid.intValue(), 0);  // the first item is picked
    EXPECT_EQ(grid.numRows(), 4);   // q = 3, one row more
    EXPECT_GE(grid.frame().height(), 80.0);

    // A list that fits leaves the size alone; the pick survives removing the items.
    grid.setIntValue(2);
    grid.removeAllItems();
    grid.setGridItems(imageGridItems(2));
    EXPECT_EQ(grid.intValue(), 2);
    EXPECT_EQ(grid.frame().height(), 80.0);
}

TEST(ZVImageGrid, ColumnSettersGiveCellsAndRows)
{
    struct Case {
        int items;
        int rows;
    };
    for (const Case c : {Case{8, 3}, Case{9, 3}, Case{3, 1}, Case{0, 1}, Case{12, 4}}) {
        ZVImageGrid grid(QRectF(0, 0, 400, 300), nullptr);
        grid.setGridItems(imageGridItems(c.items));
        grid.setNumCols(4);
        EXPECT_FLOAT_EQ(grid.itemWidth(), 100.0f) << c.items;
        EXPECT_FLOAT_EQ(grid.itemHeight(), 56.25f) << c.items;
        EXPECT_EQ(grid.numRows(), c.rows) << c.items;
    }
    EXPECT_EQ(ZVImageGrid::rowsForItems(6, 3), 3);  // an exact multiple gets an empty row

    ZVImageGrid grid(QRectF(0, 0, 200, 100), nullptr);
    grid.setNumColsNumRows(4, 2);
    EXPECT_EQ(grid.itemWidth(), 50.0f);
    EXPECT_EQ(grid.itemHeight(), 50.0f);
    // Counts below 1 are ignored.
    grid.setNumColsNumRows(0, 3);
    grid.setNumColsNumRows(3, -1);
    grid.setNumCols(0);
    grid.setNumCols(-4);
    EXPECT_EQ(grid.numCols(), 4);
    EXPECT_EQ(grid.numRows(), 2);
    EXPECT_EQ(grid.itemWidth(), 50.0f);
}

TEST(ZVImageGrid, ClicksPickByPlaceAndReportTheItemsTag)
{
    ZVImageGrid grid(QRectF(0, 0, 200, 200), nullptr);
    RecordingDelegate d;
    grid.setDelegate(&d);
    grid.setTag(5);
    grid.setNumColsNumRows(4, 4);  // cells of 50 × 50
    std::vector<ZVGridItem> items = imageGridItems(6);
    items[2].setTag(17);
    grid.setGridItems(items);
    ASSERT_EQ(grid.intValue(), 0);

    // (y-up point, expected place): y = 190 is row 0, y = 140 row 1.
    struct Case {
        QPointF at;
        int index;
    };
    for (const Case c : {Case{{120, 190}, 2}, Case{{10, 140}, 4}, Case{{60, 140}, 5}, Case{{110, 140}, -1},
                         Case{{10, 40}, -1}, Case{{199, 199}, 3}})
        EXPECT_EQ(grid.indexAt(c.at), c.index) << c.at.x() << "," << c.at.y();

    // Qt's points are y-down: (x, 200 - y).
    ostrel_views_test::click(&grid, QPoint(120, 10));
    EXPECT_EQ(grid.intValue(), 2);
    EXPECT_EQ(d.lines, std::vector<std::string>{"viewChangedIntValue 5 17"});
    d.clear();
    ostrel_views_test::click(&grid, QPoint(130, 20));  // the picked item again
    ostrel_views_test::click(&grid, QPoint(110, 60));  // below the last item
    ostrel_views_test::click(&grid, QPoint(10, 190));  // an empty row
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(grid.intValue(), 2);
    ostrel_views_test::click(&grid, QPoint(60, 60));
    EXPECT_EQ(grid.intValue(), 5);
    EXPECT_EQ(d.lines, std::vector<std::string>{"viewChangedIntValue 5 15"});

    // A grid wider than its columns (grown into a wide scroll area): right of the last column
    // is no item of the next row.
    ZVImageGrid wide(QRectF(0, 0, 100, 100), nullptr);
    wide.setDelegate(&d);
    wide.setNumColsNumRows(2, 2);
    wide.setGridItems(imageGridItems(3));
    wide.setFrameSize(QSizeF(300, 100));
    d.clear();
    ostrel_views_test::click(&wide, QPoint(120, 10));
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(wide.intValue(), 0);
}

TEST(ZVImageGrid, GrowsToFillItsScrollArea)
{
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    area.resize(300, 200);
    auto* grid = new ZVImageGrid(QRectF(0, 0, 240, 40), nullptr);
    area.setWidget(grid);
    area.show();
    grid->setNumColsNumRows(3, 1);  // cells of 80 × 40
    grid->setGridItems(imageGridItems(4));
    // Two rows, one more for q = 1: 120 high, short of the area; as wide as the area.
    EXPECT_EQ(grid->numRows(), 2);
    EXPECT_EQ(grid->frame().size(), QSizeF(300, 200));
    grid->setGridItems(imageGridItems(20));
    EXPECT_EQ(grid->numRows(), 7);
    EXPECT_EQ(grid->frame().size(), QSizeF(300, 280));
}

TEST(ZVImageGridShots, APickIsFramedInRed)
{
    ZVImageGrid grid(QRectF(0, 0, 320, 180), nullptr);
    grid.setBackgroundColor(QColor(40, 40, 40));
    grid.setBorderColor(QColor(120, 120, 120));
    grid.setNumCols(4);  // 80 × 45 cells
    std::vector<ZVGridItem> items;
    for (int i = 0; i < 10; ++i)
        items.emplace_back(imageGridSwatch(QColor::fromHsv(i * 36, 180, 230), QSize(64, 36)), QString(), i);
    grid.setGridItems(items);
    ostrel_views_test::click(&grid, QPoint(100, 60));  // row 1, column 1: place 5
    ASSERT_EQ(grid.intValue(), 5);
    const QImage shot = ostrel_views_test::saveShot(&grid, QStringLiteral("ImageGrid/pick"));
    using ostrel_views_test::sameColor;
    // The picked cell (80, 45)–(160, 90) in Qt's pixels: red frame, picture inside.
    EXPECT_TRUE(sameColor(probe(shot, 120, 45), QColor(255, 0, 0), 40));
    EXPECT_TRUE(sameColor(probe(shot, 80, 70), QColor(255, 0, 0), 40));
    EXPECT_TRUE(sameColor(probe(shot, 120, 67), QColor::fromHsv(5 * 36, 180, 230), 4));
    // Another cell: its picture, no frame.
    EXPECT_TRUE(sameColor(probe(shot, 40, 22), QColor::fromHsv(0, 180, 230), 4));
    EXPECT_FALSE(sameColor(probe(shot, 40, 1), QColor(255, 0, 0), 40));
    // Between pictures, the margin shows the background.
    EXPECT_TRUE(sameColor(probe(shot, 1 + 80, 22), QColor(40, 40, 40), 4));
}

} // namespace
} // namespace ostrel_views
