// The kit's pictures on screens of device pixel ratio 2: drawn again at twice the pixels, not the
// 1× picture blown up. The table tests hold at any ratio; the shot tests compare what a view
// shows with the picture drawn for the view's own ratio, which is 2 in the pass that runs under
// QT_SCALE_FACTOR=2 (see tests/CMakeLists.txt).
#include "views/ZVImageManager.h"
#include "views/ZVImageTable.h"
#include "views/ZVViewManager.h"
#include "views/wells/ZVDragWells.h"

#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace ostrel_views {
namespace {

// 2 × 2 blocks of an image whose four pixels are not all alike: none in a picture that was drawn
// at half the pixels and doubled, many in one drawn at full detail.
int hiDpiMixedBlocks(const QImage& image)
{
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y + 1 < a.height(); y += 2)
        for (int x = 0; x + 1 < a.width(); x += 2) {
            const QRgb c = a.pixel(x, y);
            if (a.pixel(x + 1, y) != c || a.pixel(x, y + 1) != c || a.pixel(x + 1, y + 1) != c) ++n;
        }
    return n;
}

// The 1× picture with each pixel doubled: what a 2× screen showed before.
QImage hiDpiDoubled(const QImage& image)
{
    QImage copy = image;
    copy.setDevicePixelRatio(1.0);
    return copy.scaled(copy.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

TEST(ZVImageTableHiDpi, EveryPictureAtRatioTwoHasTwiceThePixelsInTheSameRoom)
{
    const ZVImageTable& images = ZVViewManager::instance().images();
    for (int32_t id = 0; id < ZVImageTable::kImageCount; ++id) {
        const QImage* one = images.image(id, 1.0);
        const QImage* two = images.image(id, 2.0);
        ASSERT_NE(one, nullptr) << id;
        ASSERT_NE(two, nullptr) << id;
        EXPECT_EQ(one, images.image(id)) << "ratio 1 is the start-up picture, " << id;
        EXPECT_EQ(two->size(), ZVImageTable::sizeOf(id) * 2) << ZVImageTable::nameOf(id).toStdString();
        EXPECT_EQ(two->devicePixelRatio(), 2.0) << id;
        EXPECT_EQ(two->deviceIndependentSize(), QSizeF(ZVImageTable::sizeOf(id))) << id;
        // Kept: asking again answers the same picture.
        EXPECT_EQ(images.image(id, 2.0), two) << id;
    }
    EXPECT_EQ(images.image(39, 2.0), images.image(40, 2.0)) << "39 and 40 stay one picture";
    EXPECT_EQ(images.image(184, 2.0), nullptr);
    EXPECT_EQ(images.image(-1, 2.0), nullptr);
}

TEST(ZVImageTableHiDpi, PicturesAtRatioTwoHaveDetailOfTheirOwn)
{
    const ZVImageTable& images = ZVViewManager::instance().images();
    // Curves, diagonals and text: at 2× their edges fall between the 1× pixels.
    for (const char* name : {"EmbossKnob22", "WhiteUpArrow", "RecOn", "Browser-Modules", "LoopStartBlack-11x11",
                             "EmbossCurve10-TopLeft", "FolderIcon", "MidiClipWellFresh"}) {
        const QImage* one = images.imageNamed(QString::fromLatin1(name), 1.0);
        const QImage* two = images.imageNamed(QString::fromLatin1(name), 2.0);
        ASSERT_TRUE(one && two) << name;
        EXPECT_EQ(hiDpiMixedBlocks(hiDpiDoubled(*one)), 0) << name;
        EXPECT_GT(hiDpiMixedBlocks(*two), 6) << name;
        EXPECT_NE(two->convertToFormat(QImage::Format_ARGB32), hiDpiDoubled(*one).convertToFormat(QImage::Format_ARGB32))
            << name;
    }
    // A one-pixel stroke of the 1× picture covers one logical pixel at 2× too: two device pixels
    // of the knob's dark rim, not a smear over three or four.
    const QImage* knob = images.imageNamed(QStringLiteral("EmbossKnob22"), 2.0);
    ASSERT_TRUE(knob);
    const QImage k = knob->convertToFormat(QImage::Format_ARGB32);
    int dark = 0;
    for (int x = 0; x < 12; ++x)
        if (qGray(k.pixel(x, k.height() / 2)) < 60 && qAlpha(k.pixel(x, k.height() / 2)) > 200) ++dark;
    EXPECT_GE(dark, 1);
    EXPECT_LE(dark, 3);
}

// The port icons' own test (ZVIconsTest) checks them at ratio 2: only it may make them.
TEST(ZVImageTableHiDpi, FacesAndBackgroundsAreDrawnPerRatio)
{
    ZVImageManager& faces = ZVImageManager::instance();
    const QImage face1 = faces.imageForButtonType(1, QSizeF(40, 18), QStringLiteral("Go"), QColor(), 1.0);
    const QImage face2 = faces.imageForButtonType(1, QSizeF(40, 18), QStringLiteral("Go"), QColor(), 2.0);
    EXPECT_EQ(face1.size(), QSize(40, 18));
    EXPECT_EQ(face2.size(), QSize(80, 36));
    EXPECT_EQ(face2.deviceIndependentSize(), QSizeF(40, 18));
    // The text's edges are finer than the 1× face doubled.
    EXPECT_NE(face2.convertToFormat(QImage::Format_ARGB32), hiDpiDoubled(face1).convertToFormat(QImage::Format_ARGB32));
    const QImage bg2 = faces.imageForSeqType(0, 0, 0, 16, QSizeF(520, 120), 2.0);
    EXPECT_EQ(bg2.size(), QSize(1040, 240));
    EXPECT_EQ(bg2.devicePixelRatio(), 2.0);
}

// A well shows its picture drawn for the well's own ratio: the grab is that picture pixel for
// pixel, and at ratio 2 it has the detail the 1× picture lacks.
TEST(ZVHiDpiShots, AWellShowsThePictureOfItsOwnRatio)
{
    QWidget sheet;
    sheet.resize(32, 32);
    auto* well = new ZVMidiClipWell(QRectF(0, 0, 32, 32), &sheet);
    well->setState(ZVMidiClipWell::kFresh);
    well->setBackgroundColor(QColor(Qt::black));
    const double ratio = well->devicePixelRatioF();
    const QImage shot = ostrel_views_test::saveShot(well, QStringLiteral("ZVHiDpiShots/clipWellFresh"));
    EXPECT_EQ(ostrel_views_test::logicalSize(shot), QSize(32, 32));
    EXPECT_EQ(shot.devicePixelRatio(), ratio);

    const QImage* picture =
        ZVViewManager::instance().getImage(ZVImageTable::idOf(QStringLiteral("MidiClipWellFresh")), ratio);
    ASSERT_NE(picture, nullptr);
    QImage expected(shot.size(), QImage::Format_ARGB32);
    expected.setDevicePixelRatio(ratio);
    expected.fill(Qt::black);
    {
        QPainter p(&expected);
        p.drawImage(QPointF(0, 0), *picture);
    }
    int off = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!ostrel_views_test::sameColor(shot.pixelColor(x, y), expected.pixelColor(x, y), 3)) ++off;
    EXPECT_LE(off, shot.width() * shot.height() / 100) << "pixels unlike the picture of ratio " << ratio;
    if (ratio >= 2.0) {
        EXPECT_GT(hiDpiMixedBlocks(shot), 40) << "the 1× picture blown up";
    }
}

} // namespace
} // namespace ostrel_views
