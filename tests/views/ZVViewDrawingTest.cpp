/*
 * Checks the drawing helpers of the views by running them and looking at the result. In the usual
 * course a PaintView gets a function in its paint member, grabImage runs it into an image, and
 * drawTestAt reads single pixels at y-up points. Border paths are also taken apart without
 * painting, element by element, while the curve formulas and the text cache are called directly.
 * Colours and fonts come from the one shared ZVViewManager, and cached text outlives a single
 * call, so tests work on copies of font attributes. The two sheet tests at the end place many
 * views on one plain widget and probe it in Qt's y-down coordinates.
 */
#include "views/ZVView.h"
#include "views/ZVTextCache.h"

#include "views/support/PaintView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QFontMetricsF>
#include <QPainter>

#include <cstddef>
#include <functional>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::grabImage;
using ostrel_views_test::probe;
using ostrel_views_test::PaintView;
using ostrel_views_test::sameColor;
using ostrel_views_test::saveShot;

// The pixel at a y-up point of a grab.
QColor drawTestAt(const QImage& image, int x, int y) { return probe(image, x, ostrel_views_test::logicalSize(image).height() - 1 - y); }

// Collects the ends of moves and lines. QPainterPath stores a cubic as one curve-to element
// followed by two data elements, and all three are skipped. An arc's start is therefore found as
// the end of the line before it, while its own end point is missing unless a line or move also
// stops there.
std::vector<QPointF> drawTestPoints(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || e.isLineTo()) points.emplace_back(e.x, e.y);
    }
    return points;
}

// Counts one per cubic, because the two elements that follow each curve-to have a type of their
// own.
int drawTestCurves(const QPainterPath& path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).isCurveTo()) ++n;
    return n;
}

// Compares each axis with a tolerance of 1e-4, so rounding in the path's arithmetic does not hide
// a point.
bool drawTestHas(const std::vector<QPointF>& points, QPointF p)
{
    for (const QPointF& q : points)
        if (std::abs(q.x() - p.x()) < 1e-4 && std::abs(q.y() - p.y()) < 1e-4) return true;
    return false;
}

TEST(ZVViewDrawing, BorderPathWithCurvedCorners)
{
    ZVView view(QRectF(0, 0, 100, 20), nullptr);
    view.setAllCornerStyles(1);
    const QPainterPath& path = view.buildBorderPath();
    // The outline starts in the middle of the top edge: x is 100 / 2, and y is 20 because the path
    // is y-up.
    EXPECT_EQ(QPointF(path.elementAt(0).x, path.elementAt(0).y), QPointF(50, 20));
    EXPECT_EQ(drawTestCurves(path), 4);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 20));
    const std::vector<QPointF> points = drawTestPoints(path);
    EXPECT_TRUE(drawTestHas(points, QPointF(95, 20)));  // where the top-right arc starts
    // The right edge runs down to 5 above the bottom, where the next arc starts. Together with x
    // 95 above, this fixes the radius at 5 when none has been set.
    EXPECT_TRUE(drawTestHas(points, QPointF(100, 5)));
    EXPECT_TRUE(path.contains(QPointF(50, 10)));
    // The arc's centre is at (5, 5), so this point is 4.7 * 1.414, about 6.6, away from it and
    // beyond the radius of 5.
    EXPECT_FALSE(path.contains(QPointF(0.3, 0.3)));  // the rounded corner is outside

    // Kept until the frame or the styles change.
    EXPECT_TRUE(view.hasBorderPath());
    // The size is the one the view already has: setting the frame drops the stored path even when
    // nothing changes. The reference taken above is not read after this.
    view.setFrameSize(QSizeF(100, 20));
    EXPECT_FALSE(view.hasBorderPath());

    // View style 4 draws the outline one point further in on each side: the width is 100 - 2 = 98,
    // the height 20 - 2 = 18, and the top edge lies at 19.
    view.setViewStyle(4);
    const QPainterPath& inset = view.buildBorderPath();
    EXPECT_EQ(QPointF(inset.elementAt(0).x, inset.elementAt(0).y), QPointF(50, 19));
    EXPECT_EQ(inset.boundingRect(), QRectF(1, 1, 98, 18));
}

TEST(ZVViewDrawing, BevelledTopRightCornerOnly)
{
    ZVView view(QRectF(0, 0, 100, 20), nullptr);
    // The bevel cuts 5 points off each side of the corner with a straight line from (95, 20) to
    // (100, 15), so the corner point itself must no longer occur.
    view.setTopRightCornerStyle(2);
    const std::vector<QPointF> points = drawTestPoints(view.buildBorderPath());
    EXPECT_TRUE(drawTestHas(points, QPointF(95, 20)));
    EXPECT_TRUE(drawTestHas(points, QPointF(100, 15)));
    EXPECT_FALSE(drawTestHas(points, QPointF(100, 20)));
    // Style 2 elsewhere is a square corner.
    view.setTopRightCornerStyle(0);
    view.setBottomLeftCornerStyle(2);
    // With the stored path dropped, the next build has to work from the styles as they are now.
    view.clearBorderPath();
    const QPainterPath& square = view.buildBorderPath();
    // The corner point being part of the path rules out a bevel, and the count of zero curves
    // rules out an arc.
    EXPECT_TRUE(drawTestHas(drawTestPoints(square), QPointF(0, 0)));
    EXPECT_EQ(drawTestCurves(square), 0);
}

TEST(ZVViewDrawing, BorderEdgesByDrawingFlags)
{
    PaintView view(QRectF(0, 0, 40, 20), nullptr);
    view.setBorderColor(Qt::black);
    // Draws nothing but the border, so any pixel that is not white comes from it.
    view.paint = [](PaintView& v, QPainter& p) { v.drawBorder(p, v.bounds()); };
    QImage shot = grabImage(&view);
    // All four edges: one framed rectangle.
    EXPECT_TRUE(sameColor(drawTestAt(shot, 20, 19), Qt::black));
    // A 40 by 20 view has columns 0 to 39 and rows 0 to 19, so the four edges are probed in the
    // outermost pixels. White at (1, 1) then shows that the lines are one pixel thick.
    EXPECT_TRUE(sameColor(drawTestAt(shot, 0, 10), Qt::black));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 20, 0), Qt::black));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 39, 10), Qt::black));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 20, 10), Qt::white));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 1, 1), Qt::white));
    // Without bit 4 the top line goes.
    view.clearDrawingFlag(kZVDrawTopEdge);
    shot = grabImage(&view);
    // The probe is mid-edge, away from the side lines, which still own the two top corner pixels.
    EXPECT_TRUE(sameColor(drawTestAt(shot, 20, 19), Qt::white));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 0, 19), Qt::black));  // the left line still runs to the top
    EXPECT_TRUE(sameColor(drawTestAt(shot, 20, 0), Qt::black));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 39, 10), Qt::black));
    // Border style 0 draws nothing.
    view.setBorderStyle(0);
    shot = grabImage(&view);
    EXPECT_TRUE(sameColor(drawTestAt(shot, 0, 10), Qt::white));
}

TEST(ZVViewDrawing, DisabledBorderIsGray5)
{
    PaintView view(QRectF(0, 0, 40, 20), nullptr);
    view.setBorderColor(Qt::blue);
    // Being disabled outranks the border colour: the blue set above must give way to the manager's
    // gray.
    view.setViewEnabled(false);
    view.paint = [](PaintView& v, QPainter& p) { v.drawBorder(p, v.bounds()); };
    const QImage shot = grabImage(&view);
    EXPECT_TRUE(sameColor(drawTestAt(shot, 0, 10), ZVViewManager::instance().getColor("Gray5Clr")));
}

TEST(ZVViewDrawing, CurvedBorderStrokesInsideTheOutline)
{
    PaintView view(QRectF(0, 0, 60, 30), nullptr);
    view.setBorderColor(Qt::black);
    view.setAllCornerStyles(1);
    // With a radius of 8 the centre of pixel (0, 0) is about 10.6 from the arc's centre at (8, 8),
    // so the corner pixel is clear of the curve.
    view.setCornerRadius(8);
    view.paint = [](PaintView& v, QPainter& p) { v.drawBorder(p, v.bounds()); };
    // A line centred on the outline would have half its width outside the view, and with
    // antialiasing the outermost pixels would be mixed with the ground. Full black there shows
    // that the whole stroke lies inside.
    const QImage shot = grabImage(&view);
    EXPECT_TRUE(sameColor(drawTestAt(shot, 30, 0), Qt::black));  // straight edge, one point thick
    EXPECT_TRUE(sameColor(drawTestAt(shot, 30, 29), Qt::black));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 0, 15), Qt::black));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 0, 0), Qt::white));  // outside the rounded corner
    EXPECT_TRUE(sameColor(drawTestAt(shot, 30, 15), Qt::white));
}

TEST(ZVViewDrawing, BackgroundFollowsFlagAndStyle)
{
    PaintView view(QRectF(0, 0, 40, 20), nullptr);
    view.setBackgroundColor(Qt::green);
    // The fill needs both a style other than 0 and the draw flag. The steps below switch off one
    // at a time and restore it before the next, so each white result has a single cause.
    view.paint = [](PaintView& v, QPainter& p) { v.drawBackground(p, v.bounds()); };
    EXPECT_TRUE(sameColor(drawTestAt(grabImage(&view), 0, 0), Qt::green));
    view.setBackgroundStyle(0);
    EXPECT_TRUE(sameColor(drawTestAt(grabImage(&view), 20, 10), Qt::white));
    view.setBackgroundStyle(1);
    view.setDrawBackground(false);
    EXPECT_TRUE(sameColor(drawTestAt(grabImage(&view), 20, 10), Qt::white));
    view.setDrawBackground(true);
    // Curved corners fill the rounded path, not the rectangle.
    view.setAllCornerStyles(1);
    const QImage rounded = grabImage(&view);
    EXPECT_TRUE(sameColor(drawTestAt(rounded, 0, 0), Qt::white));
    EXPECT_TRUE(sameColor(drawTestAt(rounded, 20, 10), Qt::green));
}

TEST(ZVViewDrawing, GradientBackgroundsRunBetweenTheTwoColours)
{
    PaintView view(QRectF(0, 0, 20, 40), nullptr);
    view.setBackgroundColor(Qt::black);
    view.setBackground2Color(Qt::white);
    // Red has a qGray of 87, which meets neither the limit below 30 nor the one above 225, so a
    // gradient that is not drawn fails the checks instead of passing by chance.
    view.ground = QColor(255, 0, 0);
    view.paint = [](PaintView& v, QPainter& p) { v.drawBackground(p, v.bounds()); };
    view.setBackgroundStyle(2);  // up: first colour at the bottom
    QImage shot = grabImage(&view);
    // Rows 1 and 38 lie near the ends of the 40 rows. An even blend gives about 1.5 / 40 * 255 =
    // 10 and 38.5 / 40 * 255 = 245, which leaves some room to the limits.
    EXPECT_LT(qGray(drawTestAt(shot, 10, 1).rgb()), 30);
    EXPECT_GT(qGray(drawTestAt(shot, 10, 38).rgb()), 225);
    // Style 3 swaps the ends, with the same two colours still set.
    view.setBackgroundStyle(3);
    shot = grabImage(&view);
    EXPECT_GT(qGray(drawTestAt(shot, 10, 1).rgb()), 225);
    EXPECT_LT(qGray(drawTestAt(shot, 10, 38).rgb()), 30);
}

TEST(ZVViewDrawing, HorizontalSeriesTilesTheCentreAndCutsTheRest)
{
    auto solid = [](int w, int h, QColor c) {
        // A QImage made from a size has undefined pixels until it is filled.
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(c);
        return image;
    };
    const QImage left = solid(3, 4, Qt::red), right = solid(3, 4, Qt::blue);
    QImage centre = solid(10, 4, Qt::green);
    for (int y = 0; y < 4; ++y) centre.setPixelColor(0, y, Qt::black);  // marks where each tile starts
    PaintView view(QRectF(0, 0, 60, 4), nullptr);
    view.paint = [&](PaintView& v, QPainter& p) {
        // The width is deliberately not whole. The right cap takes pixels 47 to 49, and the space
        // between the caps is 47 - 3 = 44, which is four tiles of 10 and 4 left over.
        v.drawImageSeriesHoriz(p, QRectF(0, 0, 50.7, 4), &left, &centre, &right, 0.0f, 4.0f, 1.0f);
    };
    const QImage shot = grabImage(&view);
    std::string row;
    for (int x = 0; x < 52; ++x) {
        const QColor c = drawTestAt(shot, x, 1);
        // Turns one row of pixels into text, so a failure shows the whole layout at once. A dot
        // stands for any other colour, here the white to the right of the series.
        row += sameColor(c, Qt::red) ? 'L' : sameColor(c, Qt::blue) ? 'R' : sameColor(c, Qt::green) ? 'c'
             : sameColor(c, Qt::black) ? '|' : '.';
    }
    // Caps at x and x + 47, four whole tiles from 3, a 4-point remainder from 43.
    EXPECT_EQ(row, "LLL|ccccccccc|ccccccccc|ccccccccc|ccccccccc|cccRRR..");
}

TEST(ZVViewDrawing, VerticalSeriesStretchesToTheWidthAsked)
{
    QImage bottom(4, 3, QImage::Format_ARGB32), top(4, 3, QImage::Format_ARGB32), centre(4, 5, QImage::Format_ARGB32);
    bottom.fill(Qt::red);
    top.fill(Qt::blue);
    centre.fill(Qt::green);
    PaintView view(QRectF(0, 0, 10, 20), nullptr);
    view.paint = [&](PaintView& v, QPainter& p) {
        // Of the 20 points in height the caps take 3 each. The 14 between them hold two whole
        // tiles of 5, from 3 and from 8, and a tile cut to 4 that fills rows 13 to 16. The images
        // are 4 wide and are stretched to 6, covering columns 2 to 7.
        v.drawImageSeriesVert(p, QRectF(0, 0, 10, 20), &bottom, &centre, &top, 2.0f, 6.0f, 1.0f);
    };
    const QImage shot = grabImage(&view);
    EXPECT_TRUE(sameColor(drawTestAt(shot, 2, 0), Qt::red));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 7, 2), Qt::red));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 8, 1), Qt::white));  // 6 wide from x 2
    EXPECT_TRUE(sameColor(drawTestAt(shot, 5, 10), Qt::green));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 5, 16), Qt::green));  // the cut tile reaches the top cap
    EXPECT_TRUE(sameColor(drawTestAt(shot, 5, 17), Qt::blue));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 5, 19), Qt::blue));
}

TEST(ZVViewDrawing, MissingImagesDrawNothing)
{
    PaintView view(QRectF(0, 0, 30, 10), nullptr);
    // These calls pass one number after the images, where the two series tests above pass three.
    // With all three pieces null, both directions must return without painting.
    view.paint = [](PaintView& v, QPainter& p) {
        v.drawImageSeriesHoriz(p, QRectF(0, 0, 30, 10), nullptr, nullptr, nullptr, 1.0f);
        v.drawImageSeriesVert(p, QRectF(0, 0, 30, 10), nullptr, nullptr, nullptr, 1.0f);
    };
    const QImage shot = grabImage(&view);
    for (int x = 0; x < 30; x += 7) EXPECT_TRUE(sameColor(drawTestAt(shot, x, 5), Qt::white));
}

TEST(ZVViewDrawing, ImagesStayUpright)
{
    QImage arrow(4, 4, QImage::Format_ARGB32);
    arrow.fill(Qt::white);
    arrow.setPixelColor(0, 0, Qt::red);  // Qt's first row: the picture's top
    PaintView view(QRectF(0, 0, 10, 10), nullptr);
    // The image covers rows 2 to 5 of the y-up view, so its first row belongs at 5. Drawn without
    // turning it back, the red pixel would appear at (2, 2).
    view.paint = [&](PaintView&, QPainter& p) { ZVView::drawImageAt(p, arrow, QPointF(2, 2)); };
    const QImage shot = grabImage(&view);
    EXPECT_TRUE(sameColor(drawTestAt(shot, 2, 5), Qt::red));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 2, 2), Qt::white));
}

// Pixels of a grab close to a colour (anti-aliased text has few fully covered pixels).
int drawTestCount(const QImage& shot, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (match(probe(shot, x, y))) ++n;
    return n;
}

TEST(ZVViewDrawing, TextHelpersKeepTheSharedFontEntries)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const ZVFontAttrs& shared = mgr.getFontAttrs("ZTransportFont");
    // A copy of the colour, taken before any drawing, against which the shared attributes are
    // compared twice below.
    const QColor before = shared.color;
    PaintView view(QRectF(0, 0, 80, 30), nullptr);
    // Black matches neither of the two colour tests, so the counts come from glyph pixels alone.
    view.ground = Qt::black;
    view.setFontAttrs(shared);
    view.setHighlightedText(true);
    view.setTextColor(Qt::red);
    // The limits are loose because glyph edges blend with the ground. The two tests cannot
    // overlap, since one wants green above 200 and the other below 60.
    auto whitish = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; };
    view.paint = [](PaintView& v, QPainter& p) { v.drawString(p, QStringLiteral("MMM"), QPointF(2, 8), true); };
    QImage shot = grabImage(&view);
    EXPECT_EQ(shared.color, before);
    // Highlighted: "Gray10Clr" (white) in place of the text colour.
    EXPECT_GT(drawTestCount(shot, whitish), 20);
    EXPECT_EQ(drawTestCount(shot, reddish), 0);
    // Not highlighted: the text colour.
    view.paint = [](PaintView& v, QPainter& p) { v.drawString(p, QStringLiteral("MMM"), QPointF(2, 8)); };
    // The view's highlight setting is still on from above. Leaving out the last argument of
    // drawString is what brings the text colour back.
    shot = grabImage(&view);
    EXPECT_GT(drawTestCount(shot, reddish), 20);
    EXPECT_EQ(drawTestCount(shot, whitish), 0);
    // Without a text colour, the attributes' own (black on a white ground).
    view.setTextColor(QColor());
    view.ground = Qt::white;
    shot = grabImage(&view);
    EXPECT_GT(drawTestCount(shot, [](QColor c) { return qGray(c.rgb()) < 40; }), 20);
    EXPECT_EQ(shared.color, before);
}

// The text cache must not move a pixel: each string drawn through the view's helper and through
// the painter's own drawText (shaped on the spot) gives the same image, at whole and fractional
// positions, in the shared fonts and sizes, for text that looks like markup and for accents.
TEST(ZVViewDrawing, CachedTextDrawsTheSamePixelsAsShapedText)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    std::vector<QFont> fonts{mgr.getFontAttrs("ZTransportFont").font, QFont()};
    // QFont is a value class, so the sizes and weight set here do not reach the manager's fonts.
    QFont big = fonts[0];
    big.setPixelSize(24);
    fonts.push_back(big);
    QFont bold = QFont();
    bold.setBold(true);
    bold.setPointSizeF(9.5);
    fonts.push_back(bold);
    // Double, leading and trailing spaces are included because a layout that trims or joins them
    // would change both the pixels and the advance.
    const QStringList texts{QStringLiteral("CPU:  12"), QStringLiteral("1"), QStringLiteral("<b>x</b> & y"),
                            QStringLiteral("Grüße/Bass"), QStringLiteral("Drag a Note Sequencer Here"),
                            QStringLiteral("Loop "), QStringLiteral(" 7")};
    const std::vector<QPointF> places{{2, 4}, {3.5, 6.25}, {0, 0}};
    // Gives both ways of drawing the same start: an equal black image, the same render hint and
    // the same y-up transform, so a difference can come only from the text.
    auto render = [](const std::function<void(QPainter&)>& draw) {
        QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Maps y to 40 - y, as a y-up view does: a point at y 4 lands on Qt's 36.
        p.setWorldTransform(QTransform(1, 0, 0, -1, 0, image.height()));
        draw(p);
        return image;
    };
    for (const QFont& font : fonts)
        for (const QString& text : texts)
            for (const QPointF at : places) {
                SCOPED_TRACE(QStringLiteral("%1 in %2 at %3,%4").arg(text, font.toString()).arg(at.x()).arg(at.y()).toStdString());
                const QImage cached = render([&](QPainter& p) { ZVView::drawText(p, text, at, font, Qt::white); });
                const QImage shaped = render([&](QPainter& p) {
                    const QFontMetricsF metrics(font);
                    p.save();
                    // The position names the bottom of the text, so the baseline lies one descent
                    // higher. The scale must follow the translation: it turns the glyphs upright
                    // about the baseline, where the text is then drawn at (0, 0).
                    p.translate(at.x(), at.y() + metrics.descent());
                    p.scale(1, -1);
                    p.setFont(font);
                    p.setPen(Qt::white);
                    p.drawText(QPointF(0, 0), text);
                    p.restore();
                });
                // Compared exactly, without the tolerance that sameColor allows elsewhere; this
                // also holds for the advance below, which must equal that of the font metrics.
                EXPECT_EQ(cached, shaped);
                EXPECT_EQ(ZVTextCache::advance(text, font), QFontMetricsF(font).horizontalAdvance(text));
            }
}

TEST(ZVViewDrawing, TextCacheEmptiesItselfAtItsCapacity)
{
    const QFont font;
    // Each number is a new text, so each makes an entry. Starting from an empty cache, the first
    // kCapacity fill it, the next one empties it, and ten are left at the end. The cache is used
    // without an instance, so entries from tests run earlier in the process can shift that moment.
    for (std::size_t i = 0; i < ZVTextCache::kCapacity + 10; ++i) ZVTextCache::lookup(QString::number(i), font);
    EXPECT_LE(ZVTextCache::size(), ZVTextCache::kCapacity);
    // The upper limit rules out growth past the capacity, and this lower one a cache that empties
    // itself on each new entry.
    EXPECT_GE(ZVTextCache::size(), 10u);
    // An entry made after the emptying still answers.
    EXPECT_EQ(ZVTextCache::advance(QStringLiteral("12345"), font), QFontMetricsF(font).horizontalAdvance(QStringLiteral("12345")));
}

TEST(ZVViewDrawing, ShadowStringDrawsBlackDownRight)
{
    ZVFontAttrs attrs{ZVViewManager::instance().getFontAttrs("ZTransportFont").font, Qt::white};
    // Changes the local attributes; the larger size gives enough fully covered pixels to tell
    // glyph and shadow apart.
    attrs.font.setPixelSize(24);
    PaintView view(QRectF(0, 0, 40, 40), nullptr);
    // Mid-gray lies between the limits of 60 and 200 used below, so untouched ground counts
    // neither as glyph nor as shadow.
    view.ground = QColor(128, 128, 128);
    view.paint = [&](PaintView& v, QPainter& p) { v.drawShadowString(p, QStringLiteral("I"), QPointF(10, 8), attrs); };
    const QImage shot = grabImage(&view);
    // The shadow sits one point right of and below the white glyph.
    double lightX = 0, lightY = 0, darkX = 0, darkY = 0;
    int light = 0, dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const int g = qGray(shot.pixel(x, y));
            // Sums the positions of light and dark pixels separately. Divided by their counts they
            // give the centre of each group, which is steadier than comparing single edge pixels.
            if (g > 200) lightX += x, lightY += y, ++light;
            if (g < 60) darkX += x, darkY += y, ++dark;
        }
    // Also guards the divisions below, as a count of zero would leave no centre to compare.
    ASSERT_GT(light, 0);
    ASSERT_GT(dark, 0);
    EXPECT_GT(darkX / dark, lightX / light);
    EXPECT_GT(darkY / dark, lightY / light);  // Qt's y: lower on screen
}

TEST(ZVViewDrawing, CurveGeometry)
{
    // The last argument moves the result from the middle of the first two points, (5, 0), at 0 to
    // the third point, (5, 10), at 1. At 0.5 it is halfway, at (5, 5).
    EXPECT_EQ(ZVView::calcCurvePoint(0, 0, 10, 0, 5, 10, 0.5f), QPointF(5, 5));
    EXPECT_EQ(ZVView::calcCurvePoint(0, 0, 10, 0, 5, 10, 0.0f), QPointF(5, 0));
    EXPECT_EQ(ZVView::calcCurvePoint(0, 0, 10, 0, 5, 10, 1.0f), QPointF(5, 10));
    EXPECT_FLOAT_EQ(ZVView::calcCurveExponent(0), 1.0f);
    // The two ends are not reciprocal: 1 gives 9, not 10, while -1 gives 0.1.
    EXPECT_FLOAT_EQ(ZVView::calcCurveExponent(1), 9.0f);
    EXPECT_FLOAT_EQ(ZVView::calcCurveExponent(-1), 0.1f);
}

TEST(ZVViewDrawing, EmbossBackgroundAndResizeOverlay)
{
    PaintView view(QRectF(0, 0, 20, 10), nullptr);
    view.paint = [](PaintView& v, QPainter& p) { v.drawEmbossBackground(p, v.bounds(), Qt::blue); };
    QImage shot = grabImage(&view);
    // The fill covers columns 2 to 17 and rows 2 to 8. The margin is two pixels at the left, right
    // and bottom but one at the top, so (17, 8) is blue while (10, 1) is not.
    EXPECT_TRUE(sameColor(drawTestAt(shot, 2, 2), Qt::blue));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 17, 8), Qt::blue));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 1, 5), Qt::white));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 18, 5), Qt::white));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 10, 9), Qt::white));
    EXPECT_TRUE(sameColor(drawTestAt(shot, 10, 1), Qt::white));
    view.paint = [](PaintView& v, QPainter& p) { v.drawResizeControls(p); };
    shot = grabImage(&view);
    const QColor c = drawTestAt(shot, 5, 5);
    EXPECT_GT(c.blue(), c.red());
    EXPECT_LT(c.red(), 250);  // translucent blue over white
}

// ---- screenshots ----

TEST(ZVViewDrawing, ShotCornersBordersBackgrounds)
{
    QWidget sheet;
    // Four columns of 70 and nine rows of 30, with 10 over for the margin: 290 by 280.
    sheet.resize(4 * 70 + 10, 9 * 30 + 10);
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(pal);
    std::vector<PaintView*> views;
    ZVViewManager& mgr = ZVViewManager::instance();
    for (int corner = 0; corner < 3; ++corner)
        for (int border = 0; border < 3; ++border)
            for (int bg = 0; bg < 4; ++bg) {
                // The sheet is the Qt parent and deletes the views. Frames count from its bottom,
                // so the first combination is in the lowest row and the last in the highest.
                auto* v = new PaintView(QRectF(10 + bg * 70, 10 + (corner * 3 + border) * 30, 60, 20), &sheet);
                // An invalid colour in place of the default white ground lets the sheet show
                // wherever the helpers draw nothing.
                v->ground = QColor();
                v->setAllCornerStyles(static_cast<uint8_t>(corner));
                v->setBorderStyle(static_cast<uint32_t>(border));
                v->setBackgroundStyle(static_cast<uint32_t>(bg));
                v->setBackgroundColor(mgr.getColor("z3ModStdBg"));
                v->setBackground2Color(mgr.getColor("CadmoLightBlueClr"));
                v->setBorderColor(mgr.getColor("Gray0Clr"));
                v->paint = [](PaintView& pv, QPainter& p) {
                    pv.drawBackground(p, pv.bounds());
                    pv.drawBorder(p, pv.bounds());
                };
                // The order of the loops makes the index corner * 12 + border * 4 + bg, on which
                // the checks below rely: corner 1, border 1, bg 1 is 12 + 4 + 1 = 17.
                views.push_back(v);
            }
    sheet.show();
    const QImage shot = saveShot(&sheet, QStringLiteral("Drawing/corners-borders-backgrounds"));
    // Square corner, line border, fill: the corner pixel is the border, the middle the background.
    const QPoint squareFill = views[4 * 1 + 1]->geometry().topLeft();  // corner 0, border 1, bg 1
    // The geometry is in the sheet's y-down pixels, so it is probed directly and not through
    // drawTestAt. The offset (30, 10) used below is the middle of a 60 by 20 view.
    EXPECT_TRUE(sameColor(probe(shot, squareFill), mgr.getColor("Gray0Clr")));
    EXPECT_TRUE(sameColor(probe(shot, squareFill + QPoint(30, 10)), mgr.getColor("z3ModStdBg")));
    // Curved corners: the corner pixel stays the sheet's white.
    const QPoint curved = views[12 + 4 + 1]->geometry().topLeft();  // corner 1, border 1, bg 1
    EXPECT_TRUE(sameColor(probe(shot, curved), Qt::white));
    EXPECT_TRUE(sameColor(probe(shot, curved + QPoint(30, 10)), mgr.getColor("z3ModStdBg")));
    // No background, no border: untouched.
    const QPoint empty = views[0]->geometry().topLeft();
    EXPECT_TRUE(sameColor(probe(shot, empty + QPoint(30, 10)), Qt::white));
}

TEST(ZVViewDrawing, ShotEmbossAndInsetFrames)
{
    using Frame = void (ZVView::*)(QPainter&, const QRectF&);
    // The order matters: entry 7 is given curved corners, and entries 4 to 7 are checked for an
    // empty middle, all by index. A null member pointer selects the stripe background, which is
    // not called through this table.
    const std::pair<const char*, Frame> frames[] = {
        {"emboss", &ZVView::drawEmbossBorder},
        {"inset field", &ZVView::drawInsetFieldBorder},
        {"inset field lit", &ZVView::drawInsetFieldBorderLit},
        {"emboss vert", &ZVView::drawEmbossVertBorder},
        {"inset block", &ZVView::drawInsetBlockBorder},
        {"inset edge", &ZVView::drawInsetEdgeBorder},
        {"pillow square", &ZVView::drawPillowEmboss10Border},
        {"pillow curved", &ZVView::drawPillowEmboss10Border},
        {"vert barrel", &ZVView::drawVertBarrelBorder},
        {"horiz barrel", &ZVView::drawHorizBarrelBorder},
        {"stripe", nullptr},
    };
    QWidget sheet;
    const int rows = static_cast<int>(std::size(frames));
    sheet.resize(200, rows * 40 + 10);
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, ZVViewManager::instance().getColor("z3ModStdBg"));
    sheet.setPalette(pal);
    std::vector<PaintView*> views;
    for (int i = 0; i < rows; ++i) {
        // The row is counted from the end because frames are y-up while the labels are placed
        // y-down. Row 0 gets y 408, so on the sheet of 450 its top is at 450 - 408 - 30 = 12,
        // beside its label at 8.
        auto* v = new PaintView(QRectF(100, (rows - 1 - i) * 40 + 8, 80, 30), &sheet);
        v->ground = QColor();
        v->setDrawBackground(false);  // the frames cover only part of the view
        const Frame frame = frames[i].second;
        if (i == 7) v->setAllCornerStyles(1);
        // The member pointer is captured by value, since painting happens after this round of the
        // loop has ended.
        v->paint = [frame](PaintView& pv, QPainter& p) {
            if (frame)
                (pv.*frame)(p, pv.bounds());
            else
                pv.drawTightStripe17Background(p, pv.bounds());
        };
        auto* label = new QLabel(QString::fromLatin1(frames[i].first), &sheet);
        label->setGeometry(8, i * 40 + 8, 90, 30);
        views.push_back(v);
    }
    sheet.show();
    const QImage shot = saveShot(&sheet, QStringLiteral("Drawing/emboss-and-inset-frames"));
    const QColor ground = ZVViewManager::instance().getColor("z3ModStdBg");
    // Every frame changed pixels at its left edge, mid-height, and left the middle of the wide
    // frames (inset block, inset edge, pillows: no centre image) as the ground.
    for (int i = 0; i < rows; ++i) {
        const QRect g = views[static_cast<size_t>(i)]->geometry();
        bool changed = false;
        // Searches the full height of the three leftmost columns, and one pixel that differs from
        // the ground by more than the tolerance is enough.
        for (int x = g.left(); x < g.left() + 3; ++x)
            for (int y = g.top(); y <= g.bottom(); ++y)
                if (!sameColor(probe(shot, x, y), ground, 3)) changed = true;
        EXPECT_TRUE(changed) << frames[i].first;
    }
    // These four are the inset block, the inset edge and the two pillows; if the table is
    // reordered, the numbers must follow.
    for (int i : {4, 5, 6, 7}) {
        const QRect g = views[static_cast<size_t>(i)]->geometry();
        EXPECT_TRUE(sameColor(probe(shot, g.center()), ground, 3)) << frames[i].first;
    }
}

} // namespace
} // namespace ostrel_views
