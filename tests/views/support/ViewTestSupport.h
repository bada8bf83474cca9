// Test support of the widget kit: the application set-up of the test program, mouse and key
// gestures sent as Qt events, and screenshots for a reviewer.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class QWidget;

namespace ostrel_views_test {

// Loads the Debian font files (Liberation, DejaVu) into the application's font database and
// fixes the widget style ("Fusion"). Called once by the test program's main.
void prepareApplication();
// The font files prepareApplication loaded.
int loadedFontFiles();

// Mouse gestures in the widget's own Qt coordinates (y down), sent through the application so
// that every handler sees what a user's gesture gives it.
void click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void keys(QWidget* widget, const QString& text);
// A drag: press at the first point, a move to each further point with the button held (and the
// modifiers), release at the last point.
void drag(QWidget* widget, const std::vector<QPoint>& points, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The widget grabbed at its own device pixel ratio (2 under QT_SCALE_FACTOR=2): the image has
// ratio × the widget's size in pixels and keeps the ratio. Probe it with the helpers below, in
// the widget's logical coordinates, so a test holds at every ratio.
QImage grabImage(QWidget* widget);

// The pixel of an image that shows a logical point (y down): the point scaled by the image's
// device pixel ratio (the first of the ratio × ratio pixels of that logical pixel). At ratio 1,
// the point itself.
QPoint devicePixel(const QImage& image, QPoint logical);
// The colour at a logical point of an image of any device pixel ratio.
QColor probe(const QImage& image, int x, int y);
QColor probe(const QImage& image, QPoint logical);
// The image's size in logical pixels (its pixel size over its device pixel ratio, rounded).
QSize logicalSize(const QImage& image);
// Grabs the widget and writes "<build>/screenshots/views/<name>.png" ("Suite/state"), with an
// index line "<name>.png <name>" for it; answers the image written.
QImage saveShot(QWidget* widget, const QString& name);
// An opaque view paints every pixel of its bounds: rendered over two different grounds, its
// picture comes out the same. The count of pixels that differ: those left to whatever lay
// below (on screen, stale pixels of the backing store). `flags` as QWidget::render takes them
// (DrawChildren to count what the view's children leave too).
int pixelsLeftUnpainted(QWidget& view, QWidget::RenderFlags flags = QWidget::RenderFlags());
// Writes an image made otherwise (a sheet drawn into a QImage) the same way.
void saveImageShot(const QImage& image, const QString& name);
// The folder the screenshots go to.
QString shotFolder();

// Colour helpers for pixel probes.
bool sameColor(QColor a, QColor b, int tolerance = 2);

} // namespace ostrel_views_test
