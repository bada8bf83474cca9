/*
 * Turns test gestures into Qt events handled before the call returns, and widgets into images that
 * can be probed, compared or filed as PNGs. Click and drag are built from press and release, and
 * mouse events of every kind go through one sender. Images carry their device pixel ratio, which
 * the probing helpers read to turn logical points into pixels. A saved shot is grabbed, written
 * out, then entered in an index shared between processes.
 */
#include "views/support/ViewTestSupport.h"

#include "support/BuildPaths.h"
#include "support/PngFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLockFile>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace ostrel_views_test {

namespace {
// Added to by each prepareApplication call and never reset, so a second call would count its files
// again.
int viewTestFontFiles = 0;

void viewTestSendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                       Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    // The event can live on the stack because sendEvent delivers it before returning and takes no
    // ownership.
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent event(type, local, local, global, button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}
} // namespace

void prepareApplication()
{
    const char* const folders[] = {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/dejavu"};
    for (const char* folder : folders) {
        const QDir dir(QString::fromLatin1(folder));
        // A folder that is missing lists no files and adds nothing. Font ids start at 0 and a
        // failure gives -1, hence the test for >= 0.
        for (const QString& file : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
            if (QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0) ++viewTestFontFiles;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

int loadedFontFiles() { return viewTestFontFiles; }

void press(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    viewTestSendMouse(widget, QEvent::MouseButtonPress, at, button, button, modifiers);
}

void release(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Qt's held buttons leave out the one just released, so none is held here, while a press
    // counts its own button as held.
    viewTestSendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

void click(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    press(widget, at, button, modifiers);
    release(widget, at, button, modifiers);
}

void key(QWidget* widget, Qt::Key k, Qt::KeyboardModifiers modifiers) { QTest::keyClick(widget, k, modifiers); }

void keys(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

void drag(QWidget* widget, const std::vector<QPoint>& points, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // An empty path sends nothing; front() and back() below need at least one point.
    if (points.empty()) return;
    press(widget, points.front(), button, modifiers);
    // A move has no causing button, only a held one. Points (10,10), (40,40) give a press at the
    // first, one move to the second and a release there; a single point gives no move.
    for (size_t i = 1; i < points.size(); ++i)
        viewTestSendMouse(widget, QEvent::MouseMove, points[i], Qt::NoButton, button, modifiers);
    release(widget, points.back(), button, modifiers);
}

QImage grabImage(QWidget* widget)
{
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(widget->devicePixelRatioF());
    return image;
}

QPoint devicePixel(const QImage& image, QPoint logical)
{
    const double r = image.devicePixelRatio();
    // At ratio 1.5 a logical x of 5 is 7.5 and gives pixel 7. The floor also rounds negative
    // points down, where a bare int cast would round towards zero.
    return QPoint(int(std::floor(logical.x() * r)), int(std::floor(logical.y() * r)));
}

QColor probe(const QImage& image, int x, int y) { return image.pixelColor(devicePixel(image, QPoint(x, y))); }

QColor probe(const QImage& image, QPoint logical) { return image.pixelColor(devicePixel(image, logical)); }

QSize logicalSize(const QImage& image)
{
    const QSizeF s = image.deviceIndependentSize();
    return QSize(int(std::lround(s.width())), int(std::lround(s.height())));
}

// Pictures taken on a screen of another device pixel ratio (the pass under QT_SCALE_FACTOR=2)
// go to a folder of their own, beside the 1× ones of the same names.
QString shotFolder()
{
    const QString base = QString::fromLatin1(ostrel_test::kShotDir);
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return ratio == 1.0 ? base : base + QStringLiteral("/%1x").arg(ratio);
}

void saveImageShot(const QImage& image, const QString& name)
{
    const QString path = shotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    // Names may hold a folder, as in "Suite/state". This must come before the lock, whose file
    // cannot be created in a folder that does not exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // This format has its bytes in R, G, B, A order on every platform. The line length is passed
    // along since rows may be padded.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    ostrel_test::writeRgbaPng(path.toStdString(), uint32_t(rgba.width()), uint32_t(rgba.height()), rgba.constBits(),
                              size_t(rgba.bytesPerLine()));
    // One line a file, the latest kept: test processes run in parallel, so the index is
    // rewritten under a lock.
    QLockFile lock(shotFolder() + QStringLiteral("/index.lock"));
    // Waits until other processes are done. The lock is freed by its destructor, and index,
    // declared after it, is destroyed first: the file is flushed and closed before another process
    // can read it. Keep that order of declaration.
    lock.lock();
    QFile index(shotFolder() + QStringLiteral("/index.txt"));
    QStringList lines;
    if (index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        lines = QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        index.close();
    }
    const QString file = name + QStringLiteral(".png");
    // Drops the earlier entry of this shot by comparing the text before the first space, so names
    // must hold no spaces.
    lines.removeIf([&file](const QString& line) { return line.section(QLatin1Char(' '), 0, 0) == file; });
    lines.append(file + QLatin1Char(' ') + name);
    lines.sort();
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        index.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QImage saveShot(QWidget* widget, const QString& name)
{
    QImage image = grabImage(widget);
    saveImageShot(image, name);
    return image;
}

bool sameColor(QColor a, QColor b, int tolerance)
{
    // Alpha counts like the colours. With a tolerance of 2, reds of 100 and 102 match, 100 and 103
    // do not.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

int pixelsLeftUnpainted(QWidget& view, QWidget::RenderFlags flags)
{
    QImage pictures[2];
    // The grounds differ fully in red, green and blue, so a pixel left bare or painted translucent
    // comes out different in the two pictures.
    const QColor grounds[2] = {QColor(255, 0, 255), QColor(0, 255, 0)};
    for (int i = 0; i < 2; ++i) {
        pictures[i] = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
        pictures[i].fill(grounds[i]);
        QPainter painter(&pictures[i]);
        view.render(&painter, QPoint(), QRegion(), flags);
    }
    int left = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) left += pictures[0].pixel(x, y) != pictures[1].pixel(x, y) ? 1 : 0;
    return left;
}

} // namespace ostrel_views_test
