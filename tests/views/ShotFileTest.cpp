// The screenshots' own PNG writer: what a reader gets back is the picture, pixel for pixel,
// whatever the picture's format and line padding; a file that cannot be written is refused.

#include "support/PngFile.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace ostrel_views {
namespace {

// Every kind of pixel a grab holds: opaque colours in a gradient, clear, half-clear.
QImage shotFilePicture(QImage::Format format, int width, int height)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int alpha = (x + y) % 5 == 0 ? 0 : (x + y) % 5 == 1 ? 128 : 255;
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, (x * y) % 256, alpha));
        }
    return image;
}

QImage shotFileReadBack(const QString& name)
{
    return QImage(ostrel_views_test::shotFolder() + QStringLiteral("/") + name + QStringLiteral(".png"));
}

TEST(ShotFile, AReaderGetsThePictureBackPixelForPixel)
{
    struct Case {
        const char* name;
        QImage::Format format;
        int width, height;
    };
    for (const Case& c : {Case{"ShotFile/premultiplied", QImage::Format_ARGB32_Premultiplied, 37, 13},
                          Case{"ShotFile/opaque", QImage::Format_RGB32, 64, 3},
                          Case{"ShotFile/one-pixel", QImage::Format_ARGB32, 1, 1},
                          Case{"ShotFile/tall", QImage::Format_RGBA8888, 3, 301}}) {
        SCOPED_TRACE(c.name);
        const QImage picture = shotFilePicture(c.format, c.width, c.height);
        ostrel_views_test::saveImageShot(picture, QString::fromLatin1(c.name));
        const QImage back = shotFileReadBack(QString::fromLatin1(c.name));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGBA8888), back.convertToFormat(QImage::Format_RGBA8888));
    }
}

TEST(ShotFile, LinesFartherApartThanThePixelsAreReadByTheirStride)
{
    // Three rows of two pixels, each row padded to 16 bytes with bytes that must not show.
    std::vector<uint8_t> lines(3 * 16, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k)
                lines[size_t(y * 16 + x * 4 + k)] = uint8_t(k == 3 ? 255 : 40 * y + 20 * x + k);
    const QString path = ostrel_views_test::shotFolder() + QStringLiteral("/ShotFile/stride.png");
    QDir().mkpath(ostrel_views_test::shotFolder() + QStringLiteral("/ShotFile"));
    ASSERT_TRUE(ostrel_test::writeRgbaPng(path.toStdString(), 2, 3, lines.data(), 16));
    const QImage expected(lines.data(), 2, 3, 16, QImage::Format_RGBA8888);
    EXPECT_EQ(expected.convertToFormat(QImage::Format_RGBA8888), QImage(path).convertToFormat(QImage::Format_RGBA8888));
}

TEST(ShotFile, AFileThatCannotBeWrittenIsRefused)
{
    const uint8_t pixel[4] = {1, 2, 3, 255};
    const QString missing = ostrel_views_test::shotFolder() + QStringLiteral("/ShotFile/no-such-folder/x.png");
    EXPECT_FALSE(ostrel_test::writeRgbaPng(missing.toStdString(), 1, 1, pixel, 4));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(ostrel_test::writeRgbaPng(missing.toStdString(), 0, 1, pixel, 4)) << "an empty picture";
}

} // namespace
} // namespace ostrel_views
