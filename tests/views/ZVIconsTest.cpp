/*
 * Checks the colours and icons of the shared ZVViewManager by reading pixels back. Port icons are
 * ready-made images fetched by type and pixel ratio; the other icons are painted on demand, so
 * those tests give a PaintView a paint callback, grab the view and probe the result. Grabbing runs
 * the callback, which is why values captured inside it can be compared right afterwards. Port
 * icons and kept outlines live in the manager and outlast the test that made them.
 */
#include "views/ZVViewManager.h"

#include "views/ZVView.h"
#include "views/support/PaintView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>

namespace ostrel_views {
namespace {

using ostrel_views_test::grabImage;
using ostrel_views_test::probe;
using ostrel_views_test::PaintView;
using ostrel_views_test::sameColor;

// Takes y upwards from the bottom edge, as the icons' coordinates run, while probe counts from the
// top. In a view 20 high, y 8 becomes row 11. The logical height keeps this right for grabs at
// other pixel ratios.
QColor iconTestAt(const QImage& image, int x, int y) { return probe(image, x, ostrel_views_test::logicalSize(image).height() - 1 - y); }

TEST(ZVIcons, PortColours)
{
    EXPECT_EQ(ZVViewManager::colorForPortType(3), QColor(255, 255, 255));
    EXPECT_EQ(ZVViewManager::colorForPortType(5), QColor(255, 255, 255));
    EXPECT_EQ(ZVViewManager::colorForPortType(-1), QColor(255, 255, 255));
    // Hues are compared as fractions of the full circle, and the small tolerance covers the
    // rounding in QColor's integer storage.
    EXPECT_NEAR(ZVViewManager::colorForPortType(2).hsvHueF(), 208.0 / 360.0, 1e-3);
    EXPECT_NEAR(ZVViewManager::colorForPortType(4).hsvHueF(), 357.0 / 360.0, 1e-3);
    EXPECT_NEAR(ZVViewManager::colorForPortType(6).hsvSaturationF(), 0.65, 1e-3);
    EXPECT_NEAR(ZVViewManager::colorForPortType(0).valueF(), 0.62, 1e-3);
}

// The manager is one for the whole program: the icons are absent until makePortIcons, which this
// test alone calls.
TEST(ZVIcons, PortIconsOnlyAfterMakePortIcons)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    for (int32_t type : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(mgr.iconForCableType(type), nullptr) << type;
    mgr.makePortIcons();
    for (int32_t type : {0, 1, 2, 4}) {
        const QImage* icon = mgr.iconForCableType(type);
        ASSERT_NE(icon, nullptr) << type;
        EXPECT_EQ(icon->size(), QSize(13, 13));
        // The disc in the port's colour, the corners clear.
        EXPECT_EQ(qAlpha(icon->pixel(0, 0)), 0);
        // (3, 9) lies three pixels left of and three below the centre (6, 6), about 4.2 away, so
        // it is inside the disc.
        EXPECT_TRUE(sameColor(icon->pixelColor(3, 9), ZVViewManager::colorForPortType(type), 40)) << type;
    }
    // Type 6 has a colour of its own but no icon, so callers must expect null for it even after
    // the icons are made.
    for (int32_t type : {3, 5, 6, 7}) EXPECT_EQ(mgr.iconForCableType(type), nullptr) << type;
    // Symbols in white: the clock's upward hand, the MIDI icon's top dot.
    EXPECT_TRUE(sameColor(mgr.iconForCableType(4)->pixelColor(6, 5), Qt::white, 60));
    EXPECT_TRUE(sameColor(mgr.iconForCableType(1)->pixelColor(6, 2), Qt::white, 80));
    // Drawn again for a 2× screen: twice the pixels in the same room, made once, not the 1× icon
    // doubled (its edges fall between the 1× pixels).
    const QImage* two = mgr.iconForCableType(1, 2.0);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(mgr.iconForCableType(1, 1.0), mgr.iconForCableType(1));
    EXPECT_EQ(two->size(), QSize(26, 26));
    EXPECT_EQ(two->deviceIndependentSize(), QSizeF(13, 13));
    EXPECT_EQ(mgr.iconForCableType(1, 2.0), two);
    EXPECT_EQ(mgr.iconForCableType(5, 2.0), nullptr);
    QImage doubled = *mgr.iconForCableType(1);
    // The fast transformation copies each pixel into a 2 × 2 block without blending, just as an
    // enlarged 1× icon would look.
    doubled = doubled.scaled(26, 26, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NE(two->convertToFormat(QImage::Format_ARGB32), doubled.convertToFormat(QImage::Format_ARGB32));

    QImage sheet(4 * 40, 40, QImage::Format_ARGB32);
    sheet.fill(QColor(60, 60, 70));
    {
        QPainter p(&sheet);
        int i = 0;
        for (int32_t type : {0, 1, 2, 4}) p.drawImage(QRect(i++ * 40 + 7, 7, 26, 26), *mgr.iconForCableType(type));
    }
    ostrel_views_test::saveImageShot(sheet, QStringLiteral("Icons/port-icons"));
    // Pixel (3, 9) of the first icon, doubled and shifted by the margin of 7, lands at (13, 25) on
    // the sheet.
    EXPECT_TRUE(sameColor(probe(sheet, 7 + 2 * 3, 7 + 2 * 9), ZVViewManager::colorForPortType(0), 60));
}

TEST(ZVIcons, TypesWithoutADrawerLeaveTheColourSet)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    for (int32_t type : {0, 1, 5, 8, 11, 12, 25, 1000, -3}) {
        PaintView view(QRectF(0, 0, 20, 20), nullptr);
        QColor afterwards;
        view.paint = [&](PaintView&, QPainter& p) {
            // The colour is set even though nothing is painted, so whatever is drawn next with
            // this painter inherits it. The same holds for numbers as far out as 1000 and -3.
            mgr.drawIcon(p, type, QPointF(0, 0), nullptr, Qt::blue);
            afterwards = ZVView::drawingColor(p);
        };
        const QImage shot = grabImage(&view);
        EXPECT_EQ(afterwards, QColor(Qt::blue)) << type;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_TRUE(sameColor(probe(shot, x, y), Qt::white)) << type;
    }
    // No colour given: "Gray1Clr".
    PaintView view(QRectF(0, 0, 20, 20), nullptr);
    QColor set;
    view.paint = [&](PaintView&, QPainter& p) {
        mgr.drawIcon(p, 5, QPointF(0, 0));
        set = ZVView::drawingColor(p);
    };
    grabImage(&view);
    EXPECT_EQ(set, mgr.getColor("Gray1Clr"));
}

TEST(ZVIcons, KeptOutlinesLandAtEachPoint)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    PaintView view(QRectF(0, 0, 60, 20), nullptr);
    view.paint = [&](PaintView&, QPainter& p) {
        mgr.drawIcon(p, 2, QPointF(0, 0), nullptr, Qt::black);
        mgr.drawIcon(p, 2, QPointF(40, 2), nullptr, Qt::black);
    };
    const QImage shot = grabImage(&view);
    // The right arrow (4, 4), (4, 12), (11, 8): solid near (6, 8); the second 40 right, 2 up.
    EXPECT_TRUE(sameColor(iconTestAt(shot, 6, 8), Qt::black, 10));
    EXPECT_TRUE(sameColor(iconTestAt(shot, 46, 10), Qt::black, 10));
    EXPECT_TRUE(sameColor(iconTestAt(shot, 46, 3), Qt::white, 10));
    EXPECT_TRUE(sameColor(iconTestAt(shot, 26, 8), Qt::white, 10));
    // Compared with itself and not with a fixed number, because the shared manager may already
    // hold outlines from other tests.
    const int kept = mgr.keptOutlineCount();
    grabImage(&view);
    EXPECT_EQ(mgr.keptOutlineCount(), kept);  // built once
}

TEST(ZVIcons, FixedColoursWhateverIsPassed)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    struct Case {
        int32_t type;
        QPoint probe;  // y-up, relative to the icon's origin
        QColor colour;
    };
    // Blue is passed for each type, and only type 9 may show it.
    const Case cases[] = {
        {13, {8, 10}, QColor(0, 255, 0)},            // power on: green
        {14, {8, 10}, mgr.getColor("Gray00Clr")},    // power off
        {21, {8, 10}, QColor(255, 255, 0)},          // power: yellow
        {23, {7, 7}, QColor(255, 0, 0)},             // red record
        {15, {7, 7}, mgr.getColor("Gray6Clr")},      // close
        {9, {7, 7}, QColor(Qt::blue)},               // record: the colour passed
    };
    for (const Case& c : cases) {
        PaintView view(QRectF(0, 0, 30, 30), nullptr);
        view.paint = [&](PaintView&, QPainter& p) { mgr.drawIcon(p, c.type, QPointF(5, 5), nullptr, Qt::blue); };
        const QImage shot = grabImage(&view);
        EXPECT_TRUE(sameColor(iconTestAt(shot, 5 + c.probe.x(), 5 + c.probe.y()), c.colour, 12))
            << c.type << " " << iconTestAt(shot, 5 + c.probe.x(), 5 + c.probe.y()).name().toStdString();
    }
}

TEST(ZVIcons, ShotEveryIconType)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    QWidget sheet;
    sheet.resize(5 * 60, 5 * 40);
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, mgr.getColor("Gray7Clr"));
    sheet.setPalette(pal);
    std::vector<PaintView*> cells;
    for (int type = 0; type <= 24; ++type) {
        const int col = type % 5, row = type / 5;
        // The view's rectangle counts y from the bottom of the sheet, the label's from the top,
        // hence 4 - row here and plain row below. Type 7, in column 2 and row 1, starts at y 130,
        // which puts its top edge 48 from the top, beside its label at 52.
        auto* cell = new PaintView(QRectF(col * 60 + 30, (4 - row) * 40 + 10, 25, 22), &sheet);
        cell->ground = mgr.getColor("Gray7Clr");
        // The type is captured by value because the cells paint after the loop, when its variable
        // is gone.
        cell->paint = [&mgr, type](PaintView&, QPainter& p) { mgr.drawIcon(p, type, QPointF(2, 3)); };
        auto* label = new QLabel(QString::number(type), &sheet);
        label->setGeometry(col * 60 + 5, row * 40 + 12, 24, 16);
        cells.push_back(cell);
    }
    sheet.show();
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Icons/every-icon-type"));
    // The stop icon (7) is a filled square in "Gray1Clr"; type 5 left its cell untouched.
    const QRect stop = cells[7]->geometry();
    // Icon origin (2, 3) plus the point (8, 7) inside the square, measured up from the cell's last
    // row.
    EXPECT_TRUE(sameColor(probe(shot, stop.left() + 2 + 8, stop.bottom() - 3 - 7), mgr.getColor("Gray1Clr"), 6));
    const QRect none = cells[5]->geometry();
    EXPECT_TRUE(sameColor(probe(shot, none.center()), mgr.getColor("Gray7Clr"), 2));
}

} // namespace
} // namespace ostrel_views
