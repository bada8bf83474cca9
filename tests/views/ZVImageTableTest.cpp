/*
 * Checks the table of built-in pictures, reached by id or by name. Most tests read the one table
 * held by the ZVViewManager singleton, so they share its state and only look things up. The
 * failure test loads a table of its own through a callback that returns a picture per id, which
 * keeps the simulated gap out of the shared table. Misses are checked through captured standard
 * output, because a failed lookup answers null and also prints a line.
 */
#include "views/ZVImageTable.h"

#include "views/ZVView.h"
#include "views/ZVViewManager.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace ostrel_views {
namespace {

TEST(ZVImageTable, EverySlotIsDrawnAtItsSize)
{
    const ZVImageTable& images = ZVViewManager::instance().images();
    EXPECT_EQ(images.loadedCount(), ZVImageTable::kImageCount);
    for (int32_t id = 0; id < ZVImageTable::kImageCount; ++id) {
        const QImage* image = images.image(id);
        // ASSERT rather than EXPECT, since the lines below dereference the pointer.
        ASSERT_NE(image, nullptr) << id;
        EXPECT_EQ(image->size(), ZVImageTable::sizeOf(id)) << ZVImageTable::nameOf(id).toStdString();
        EXPECT_EQ(image->devicePixelRatio(), 1.0);
        // Something is drawn: not every pixel transparent.
        bool drawn = false;
        // Both loop conditions test the flag, so the scan ends at the first pixel that is not
        // fully transparent.
        for (int y = 0; y < image->height() && !drawn; ++y)
            for (int x = 0; x < image->width() && !drawn; ++x)
                if (qAlpha(image->pixel(x, y)) > 0) drawn = true;
        EXPECT_TRUE(drawn) << ZVImageTable::nameOf(id).toStdString();
    }
    // Names pinned at both ends and in between catch an entry inserted or dropped, which would
    // shift the ids after it.
    EXPECT_EQ(ZVImageTable::nameOf(0), QStringLiteral("EmbossLeft18"));
    EXPECT_EQ(ZVImageTable::nameOf(150), QStringLiteral("MidiClipDragOut"));
    EXPECT_EQ(ZVImageTable::nameOf(183), QStringLiteral("Navigator-Video"));
    EXPECT_EQ(ZVImageTable::idOf(QStringLiteral("EmbossKnob35")), 47);
    EXPECT_EQ(ZVImageTable::idOf(QStringLiteral("NoSuchImage")), -1);
}

TEST(ZVImageTable, ThirtyNineAndFortyAreOnePicture)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    ASSERT_NE(mgr.getImage(39), nullptr);
    // cacheKey compares the identity of the image data, not its pixels: two separate drawings of
    // the same picture would differ here.
    EXPECT_EQ(mgr.getImage(39)->cacheKey(), mgr.getImage(40)->cacheKey());
    EXPECT_NE(mgr.getImage(38)->cacheKey(), mgr.getImage(39)->cacheKey());
}

TEST(ZVImageTable, IdsOutsideTheTableAnswerNoneWithTheErrorLine)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    // 184 is the first id past the end, as 183 is the last valid one.
    for (int32_t id : {184, -1, 100000}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(mgr.getImage(id), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ZVViewMgr, Err, no image for id: " + std::to_string(id) + ", self: "), std::string::npos)
            << out;
    }
}

TEST(ZVImageTable, ASlotThatCannotBeMadeShiftsNothing)
{
    // A null picture for id 5 plays the slot that cannot be made; the other ids get their usual
    // drawing.
    ZVImageTable table;
    testing::internal::CaptureStdout();
    table.load([](int32_t id, const QString& name, QSize size) {
        return id == 5 ? QImage() : zvPaintKitImage(name, size);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    // Equality, not a search: the load prints one line for the failed slot and nothing for the
    // others.
    EXPECT_EQ(out, "ERR, could not find image: EmbossVBtnTop19\n");
    EXPECT_EQ(table.loadedCount(), ZVImageTable::kImageCount - 1);
    // The lookup prints its own line, so it needs a second capture, begun only after the first was
    // collected.
    testing::internal::CaptureStdout();
    EXPECT_EQ(table.image(5), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no image for id: 5"), std::string::npos);
    // Every other id keeps its own picture: 6 is still "EmbossVBtnBottomLeft", and 183 exists.
    ASSERT_NE(table.image(6), nullptr);
    EXPECT_EQ(table.image(6)->size(), ZVImageTable::sizeOf(6));
    EXPECT_EQ(table.image(6)->size(), QSize(3, 3));
    ASSERT_NE(table.image(183), nullptr);
    EXPECT_EQ(table.image(4)->size(), QSize(19, 4));
    EXPECT_EQ(table.imageNamed(QStringLiteral("EmbossVBtnTop19")), nullptr);
}

TEST(ZVImageTable, ContactSheetOfAllImages)
{
    // Each picture at twice its size in a cell with its id, on a mid-grey ground.
    const int cols = 12, cell = 100, rows = (ZVImageTable::kImageCount + cols - 1) / cols;
    QImage sheet(cols * cell, rows * cell, QImage::Format_ARGB32);
    const QColor ground(150, 150, 160);
    sheet.fill(ground);
    const ZVImageTable& images = ZVViewManager::instance().images();
    {
        QPainter p(&sheet);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(9);
        p.setFont(font);
        for (int32_t id = 0; id < ZVImageTable::kImageCount; ++id) {
            const int x = (id % cols) * cell, y = (id / cols) * cell;
            p.setPen(QColor(90, 90, 100));
            p.drawRect(x, y, cell - 1, cell - 1);
            p.setPen(Qt::black);
            p.drawText(QRect(x + 2, y + 1, cell - 4, 12), Qt::AlignLeft, QString::number(id));
            p.drawText(QRect(x + 2, y + cell - 13, cell - 4, 12), Qt::AlignLeft,
                       ZVImageTable::nameOf(id).left(18));
            const QImage* image = images.image(id);
            const QSize scaled = image->size() * 2;
            p.drawImage(QRect(QPoint(x + (cell - scaled.width()) / 2, y + 14 + (72 - scaled.height()) / 2), scaled),
                        *image);
        }
    }
    ostrel_views_test::saveImageShot(sheet, QStringLiteral("Images/contact-sheet"));
    // Probes: the middle of knob 46 (id 49) is the knob's face, not the ground; a red record
    // button (id 87, "AudioRecOn") is red in its middle.
    auto centreOf = [&](int32_t id) {
        // Same centre as the drawing above: 14 down to the picture area plus half of its 72. Id 49
        // is column 1, row 4, so (150, 450); id 87 is column 3, row 7, so (350, 750).
        const int x = (id % cols) * cell + cell / 2, y = (id / cols) * cell + 14 + 36;
        return ostrel_views_test::probe(sheet, x, y);
    };
    EXPECT_FALSE(ostrel_views_test::sameColor(centreOf(49), ground, 8));
    const QColor rec = centreOf(87);
    EXPECT_GT(rec.red(), 180);
    EXPECT_LT(rec.green(), 80);
}

} // namespace
} // namespace ostrel_views
