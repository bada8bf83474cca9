// The image manager: each key drawn once and then only looked up (counted makes), the keys' parts
// (fractions of a pixel, text, tint, the sequencer's modes and counts), what makes no picture, the
// face, gutter and matrix geometry by pixel probes, and a sheet of faces and backgrounds.

#include "views/ZVImageManager.h"

#include "views/ZVColor.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace ostrel_views {
namespace {

using ostrel_views_test::sameColor;
using ostrel_views_test::probe;

// A pixel of an image by y-up coordinates.
QColor imageMgrPixel(const QImage& image, int x, int yUp) { return probe(image, x, ostrel_views_test::logicalSize(image).height() - 1 - yUp); }

TEST(ZVImageManager, EachKeyIsDrawnOnceThenLookedUp)
{
    ZVImageManager& mgr = ZVImageManager::instance();
    EXPECT_EQ(&mgr, &ZVImageManager::instance());
    const int32_t before = mgr.madeImageCount();

    const QImage a = mgr.imageForButtonType(1, QSizeF(40, 20));
    EXPECT_EQ(mgr.madeImageCount(), before + 1);
    // The same key again, and a size differing only in a fraction of a pixel: no drawing.
    const QImage again = mgr.imageForButtonType(1, QSizeF(40, 20));
    const QImage fraction = mgr.imageForButtonType(1, QSizeF(40.7, 20.3));
    EXPECT_EQ(mgr.madeImageCount(), before + 1);
    EXPECT_EQ(again.cacheKey(), a.cacheKey());
    EXPECT_EQ(fraction.cacheKey(), a.cacheKey());

    // With a text, and with the text and a tint: entries of their own, each drawn once.
    const QImage text = mgr.imageForButtonType(1, QSizeF(40, 20), QStringLiteral("Go"));
    const QImage tinted = mgr.imageForButtonType(1, QSizeF(40, 20), QStringLiteral("Go"), QColor(255, 0, 0, 100));
    EXPECT_EQ(mgr.madeImageCount(), before + 3);
    mgr.imageForButtonType(1, QSizeF(40, 20), QStringLiteral("Go"));
    mgr.imageForButtonType(1, QSizeF(40, 20), QStringLiteral("Go"), QColor(255, 0, 0, 100));
    EXPECT_EQ(mgr.madeImageCount(), before + 3);
    EXPECT_NE(text.cacheKey(), a.cacheKey());
    EXPECT_NE(tinted.cacheKey(), text.cacheKey());

    // Sequencer and matrix backgrounds likewise.
    const QImage seq = mgr.imageForSeqType(0, 0, 3, 16, QSizeF(512, 120));
    const QImage matrix = mgr.imageForSeqType(6, 0, 0, 32, QSizeF(512, 134));
    EXPECT_EQ(mgr.madeImageCount(), before + 5);
    EXPECT_EQ(mgr.imageForSeqType(0, 0, 3, 16, QSizeF(512.5, 120)).cacheKey(), seq.cacheKey());
    EXPECT_EQ(mgr.imageForSeqType(6, 0, 0, 32, QSizeF(512, 134)).cacheKey(), matrix.cacheKey());
    EXPECT_EQ(mgr.madeImageCount(), before + 5);

    // The general button picture: one, drawn once, whatever the type.
    const QImage general = mgr.generalImageForButtonType(0);
    EXPECT_EQ(general.size(), QSize(250, 22));
    EXPECT_EQ(mgr.generalImageForButtonType(7).cacheKey(), general.cacheKey());
    EXPECT_EQ(mgr.madeImageCount(), before + 6);
}

TEST(ZVImageManager, DistinctSizesTextsAndTintsGiveDistinctPictures)
{
    ZVImageManager& mgr = ZVImageManager::instance();
    const QImage plain = mgr.imageForButtonType(1, QSizeF(48, 18));
    EXPECT_EQ(plain.size(), QSize(48, 18));
    EXPECT_EQ(mgr.imageForButtonType(1, QSizeF(49, 18)).size(), QSize(49, 18));
    EXPECT_EQ(mgr.imageForButtonType(1, QSizeF(48, 19)).size(), QSize(48, 19));
    const QImage a = mgr.imageForButtonType(1, QSizeF(48, 18), QStringLiteral("A"));
    const QImage b = mgr.imageForButtonType(1, QSizeF(48, 18), QStringLiteral("B"));
    const QImage red = mgr.imageForButtonType(1, QSizeF(48, 18), QStringLiteral("A"), QColor(255, 0, 0, 120));
    const QImage blue = mgr.imageForButtonType(1, QSizeF(48, 18), QStringLiteral("A"), QColor(0, 0, 255, 120));
    EXPECT_NE(a, plain);
    EXPECT_NE(a, b);
    EXPECT_NE(red, a);
    EXPECT_NE(red, blue);
    // Types 0 and 1 differ in their ramp; type 2 is the recessed face.
    EXPECT_NE(mgr.imageForButtonType(0, QSizeF(48, 18)), plain);
    EXPECT_NE(mgr.imageForButtonType(2, QSizeF(48, 18)), plain);
    // The tint lies over the inner rectangle only; the outer ring stays clear.
    EXPECT_GT(imageMgrPixel(red, 20, 9).red(), imageMgrPixel(red, 20, 9).blue() + 40);
    EXPECT_EQ(imageMgrPixel(red, 0, 9).alpha(), 0);
    // The text is drawn from (3, 2): pixels differ there and not at the right end.
    bool textNearOrigin = false;
    for (int x = 3; x < 14; ++x)
        for (int y = 2; y < 15; ++y) textNearOrigin |= imageMgrPixel(a, x, y) != imageMgrPixel(plain, x, y);
    EXPECT_TRUE(textNearOrigin);
    EXPECT_EQ(imageMgrPixel(a, 40, 8), imageMgrPixel(plain, 40, 8));

    // Sequencer keys: every part counts.
    const QImage s = mgr.imageForSeqType(0, 0, 3, 16, QSizeF(512, 120));
    EXPECT_NE(mgr.imageForSeqType(0, 1, 3, 16, QSizeF(512, 120)), s);  // triplet gutters
    EXPECT_NE(mgr.imageForSeqType(0, 0, 0, 16, QSizeF(512, 120)), s);  // other rules
    EXPECT_NE(mgr.imageForSeqType(0, 0, 3, 32, QSizeF(512, 120)), s);
    EXPECT_NE(mgr.imageForSeqType(1, 0, 3, 16, QSizeF(512, 120)), s);
}

TEST(ZVImageManager, WhatMakesNoPictureIsNotCached)
{
    ZVImageManager& mgr = ZVImageManager::instance();
    const size_t cached = mgr.cachedImageCount();
    const int32_t made = mgr.madeImageCount();
    EXPECT_TRUE(mgr.imageForButtonType(1, QSizeF(0.5, 20)).isNull());
    EXPECT_TRUE(mgr.imageForButtonType(1, QSizeF(20, 0), QStringLiteral("x")).isNull());
    EXPECT_TRUE(mgr.imageForSeqType(7, 0, 0, 16, QSizeF(100, 100)).isNull());
    EXPECT_TRUE(mgr.imageForSeqType(-1, 0, 0, 16, QSizeF(100, 100)).isNull());
    EXPECT_TRUE(mgr.imageForSeqType(0, 0, 0, 0, QSizeF(100, 100)).isNull());
    EXPECT_TRUE(mgr.imageForSeqType(6, 0, 0, 32, QSizeF(0, 100)).isNull());
    EXPECT_EQ(mgr.cachedImageCount(), cached);
    EXPECT_EQ(mgr.madeImageCount(), made);
    // A count without a fixed geometry still gets a picture.
    EXPECT_FALSE(mgr.imageForSeqType(4, 0, 0, 8, QSizeF(200, 100)).isNull());
}

TEST(ZVImageManager, FaceGutterAndMatrixGeometry)
{
    ZVImageManager& mgr = ZVImageManager::instance();
    const ZVViewManager& vm = ZVViewManager::instance();
    // Raised face 30 × 12: the rows from y = 2 lose 0.02 a row from 0.98; the top inner row is
    // "Gray1Clr", the line below it "Gray7Clr", the side columns "Gray3Clr".
    const QImage face = mgr.imageForButtonType(1, QSizeF(30, 12));
    EXPECT_TRUE(sameColor(imageMgrPixel(face, 10, 2), zvGray(0.98)));
    EXPECT_TRUE(sameColor(imageMgrPixel(face, 10, 5), zvGray(0.92)));
    EXPECT_TRUE(sameColor(imageMgrPixel(face, 10, 10), vm.getColor(QStringLiteral("Gray1Clr"))));
    EXPECT_TRUE(sameColor(imageMgrPixel(face, 10, 9), vm.getColor(QStringLiteral("Gray7Clr"))));
    EXPECT_TRUE(sameColor(imageMgrPixel(face, 1, 5), vm.getColor(QStringLiteral("Gray3Clr"))));
    EXPECT_TRUE(sameColor(imageMgrPixel(face, 28, 5), vm.getColor(QStringLiteral("Gray3Clr"))));
    EXPECT_TRUE(sameColor(imageMgrPixel(mgr.imageForButtonType(0, QSizeF(30, 12)), 10, 2), zvGray(0.9)));
    // Recessed face, wide: the ramp starts at 0.45 on the top inner row (under the dark edge).
    const QImage inset = mgr.imageForButtonType(2, QSizeF(30, 12));
    EXPECT_TRUE(sameColor(imageMgrPixel(inset, 10, 10), zvGray(0.15)));
    EXPECT_TRUE(sameColor(imageMgrPixel(inset, 10, 9), zvGray(0.25)));
    EXPECT_TRUE(sameColor(imageMgrPixel(inset, 10, 1), zvGray(0.45 + 9 * 0.028)));

    // 32 steps: the first gutter at x = 6, 3 wide, from the origin y (13) up.
    const QImage seq = mgr.imageForSeqType(4, 0, 0, 32, QSizeF(520, 120));
    const QColor cyan = vm.getColor(QStringLiteral("SeqCyanClr"));
    const QColor gutter = vm.quartalGutterColors()[0];
    for (int x : {6, 7, 8}) EXPECT_TRUE(sameColor(imageMgrPixel(seq, x, 20), gutter)) << x;
    EXPECT_TRUE(sameColor(imageMgrPixel(seq, 5, 20), cyan));
    EXPECT_TRUE(sameColor(imageMgrPixel(seq, 9, 20), cyan));
    EXPECT_TRUE(sameColor(imageMgrPixel(seq, 7, 12), cyan));
    EXPECT_TRUE(sameColor(imageMgrPixel(seq, 16 + 7, 20), gutter));  // the next step's
    // The triplet gutters change colour every third step.
    const QImage triplet = mgr.imageForSeqType(4, 1, 0, 32, QSizeF(520, 120));
    EXPECT_TRUE(sameColor(imageMgrPixel(triplet, 3 * 16 + 7, 20), vm.tripletGutterColors()[3]));
    EXPECT_FALSE(sameColor(vm.tripletGutterColors()[3], vm.tripletGutterColors()[0]));

    // The matrix background of 512 × 134: columns of 16, a grid 120 high with rows every 10,
    // step numbers from y = 122.
    const QImage matrix = mgr.imageForSeqType(6, 0, 0, 32, QSizeF(512, 134));
    const QColor C = vm.getColor(QStringLiteral("SeqMauveClr")).toHsv();
    const QColor dark = QColor::fromHsvF(C.hsvHueF(), C.hsvSaturationF(), C.valueF() * 0.85f);
    const QColor K = QColor::fromHsvF(C.hsvHueF(), C.hsvSaturationF(), C.valueF() * 0.2f);
    const QColor light = QColor::fromHsvF(C.hsvHueF(), C.hsvSaturationF(), C.valueF() * 0.2f + 0.17f);
    EXPECT_TRUE(sameColor(imageMgrPixel(matrix, 16, 5), K));
    EXPECT_TRUE(sameColor(imageMgrPixel(matrix, 17, 5), dark));
    EXPECT_TRUE(sameColor(imageMgrPixel(matrix, 4 * 16 + 5, 5), C));
    EXPECT_TRUE(sameColor(imageMgrPixel(matrix, 20, 20), K));
    EXPECT_TRUE(sameColor(imageMgrPixel(matrix, 20, 30), light));
    EXPECT_TRUE(sameColor(imageMgrPixel(matrix, 20, 120), light));
    int numberPixels = 0, gapPixels = 0;
    for (int x = 0; x < 512; ++x) {
        for (int y = 122; y < 134; ++y) numberPixels += imageMgrPixel(matrix, x, y).alpha() > 0;
        gapPixels += imageMgrPixel(matrix, x, 121).alpha() > 0;
    }
    EXPECT_GT(numberPixels, 32);
    EXPECT_EQ(gapPixels, 0);
}

TEST(ZVImageManagerShots, ButtonFacesAndA16StepBackground)
{
    ZVImageManager& mgr = ZVImageManager::instance();
    QImage sheet(560, 300, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(60, 60, 60));
    QPainter p(&sheet);
    int x = 8;
    const QImage faces[] = {
        mgr.imageForButtonType(0, QSizeF(60, 20)),
        mgr.imageForButtonType(1, QSizeF(60, 20)),
        mgr.imageForButtonType(2, QSizeF(60, 20)),
        mgr.imageForButtonType(2, QSizeF(14, 40)),
        mgr.imageForButtonType(1, QSizeF(70, 20), QStringLiteral("Play")),
        mgr.imageForButtonType(1, QSizeF(70, 20), QStringLiteral("Rec"), QColor(220, 0, 0, 110)),
        mgr.imageForButtonType(1, QSizeF(70, 20), QStringLiteral("Mute"), QColor(0, 90, 220, 110)),
    };
    for (const QImage& face : faces) {
        p.drawImage(QPointF(x, 8), face);
        x += face.width() + 8;
    }
    p.drawImage(QPointF(8, 56), mgr.generalImageForButtonType(1));
    p.drawImage(QPointF(8, 86), mgr.imageForSeqType(0, 0, 3, 16, QSizeF(512, 120)));
    p.drawImage(QPointF(8, 214), mgr.imageForSeqType(1, 0, 3, 16, QSizeF(512, 80)));
    p.end();
    ostrel_views_test::saveImageShot(sheet, QStringLiteral("ImageManager/faces-and-16-step-background"));
    // The 16-step background's first gutter: x = 15 + 8 - 2 = 21, from y = 13 up.
    const QImage seq = mgr.imageForSeqType(0, 0, 3, 16, QSizeF(512, 120));
    EXPECT_TRUE(sameColor(imageMgrPixel(seq, 22, 14), ZVViewManager::instance().quartalGutterColors()[0]));
}

} // namespace
} // namespace ostrel_views
