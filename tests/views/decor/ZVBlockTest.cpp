// Blocks and decorations: the block's treatments by view style, the neon block's cached outline
// and its click report, the bevel turning by its shape, the gradient at 40 %, the overlay's
// caption by height, the wiper, the outline text cell, none of them taking the focus; a
// screenshot of a block, a neon block, bevels and a gradient.
#include "views/ZVViewManager.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVOutlineTextCell.h"
#include "views/decor/ZVOverlay.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

// A host with a plain fill, so that what a decoration leaves shows the fill.
struct DecorHost {
    QWidget host;
    explicit DecorHost(QColor fill = QColor(255, 255, 255), QSize size = QSize(120, 60))
    {
        host.resize(size);
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, fill);
        host.setPalette(pal);
    }
};

QColor decorGray(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

TEST(ZVDecorations, NoneTakesTheFocusAndOnlyTheNeonBlockReports)
{
    DecorHost h;
    const QRectF frame(0, 0, 40, 20);
    std::vector<std::unique_ptr<ZVView>> views;
    views.emplace_back(new ZVBlock(frame, &h.host));
    views.emplace_back(new ZVNeonBlock(frame, &h.host));
    views.emplace_back(new ZVBevel(frame, &h.host));
    views.emplace_back(new ZVGradient(frame, &h.host));
    views.emplace_back(new ZVOverlay(frame, &h.host));
    views.emplace_back(new ZVWiper(frame, &h.host));
    for (const auto& v : views) {
        SCOPED_TRACE(v->desc().toStdString());
        EXPECT_FALSE(v->acceptsFirstResponder());
        EXPECT_EQ(v->focusPolicy(), Qt::NoFocus);
        // A view made writable again still refuses the focus.
        v->setReadonly(false);
        EXPECT_FALSE(v->acceptsFirstResponder());
        EXPECT_FALSE(v->testAttribute(Qt::WA_OpaquePaintEvent));
    }
    auto* block = static_cast<ZVBlock*>(views[0].get());
    EXPECT_EQ(block->styleScope(), 17);
    EXPECT_EQ(block->viewStyle(), 0u);
    EXPECT_FALSE(block->drawBorder());
    EXPECT_EQ(ZVBlock::colorStyleKeys(), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(views[2]->styleScope(), 17);
    EXPECT_EQ(views[3]->styleScope(), 17);
    // The overlay and the wiper let clicks and drags through to the target below.
    EXPECT_TRUE(views[4]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(views[5]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(views[4]->acceptDrops());
}

TEST(ZVBlock, TreatmentsByViewStyle)
{
    // Style 0 is the plain background; every other style adds a treatment (3 without any
    // background), and an unknown style draws the border.
    struct Case {
        uint32_t style;
        bool backgroundInside;
    };
    const std::vector<Case> cases = {{2, true}, {3, false}, {4, true}, {5, true}, {6, true}, {7, true}, {8, true}};
    const QColor bg(200, 30, 30);
    const QColor border(20, 200, 20);
    auto draw = [&](uint32_t style) {
        DecorHost h(QColor(255, 255, 255));
        auto* b = new ZVBlock(QRectF(0, 0, 60, 40), &h.host);
        b->setViewStyle(style);
        b->setBackgroundColor(bg);
        b->setBorderColor(border);
        b->setDrawBorder(true);
        return ostrel_views_test::grabImage(b);
    };
    const QImage plain = draw(0);
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 60; x += 3) ASSERT_TRUE(sameColor(probe(plain, x, y), bg, 3)) << x << "," << y;
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        const QImage img = draw(c.style);
        EXPECT_EQ(sameColor(probe(img, 30, 20), bg, 40), c.backgroundInside);
        int changed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) changed += sameColor(probe(img, x, y), probe(plain, x, y), 10) ? 0 : 1;
        EXPECT_GT(changed, 20);
        if (c.style == 8) {
            EXPECT_TRUE(sameColor(probe(img, 0, 20), border, 3));
            EXPECT_TRUE(sameColor(probe(img, 30, 0), border, 3));
        }
    }
}

TEST(ZVNeonBlock, TheOutlineIsCachedAndRebuiltOnlyAfterAFrameChange)
{
    DecorHost h;
    auto* n = new ZVNeonBlock(QRectF(0, 0, 100, 40), &h.host);
    EXPECT_FLOAT_EQ(n->cornerRadius(), 8.0f);
    EXPECT_FLOAT_EQ(n->margin(), 7.0f);
    n->setDrawNeon(true);
    ostrel_views_test::grabImage(n);
    EXPECT_FALSE(n->neonPath().has_value());
    EXPECT_EQ(n->neonPathBuilds(), 0);

    n->setEnableNeon(true);
    ostrel_views_test::grabImage(n);
    ASSERT_TRUE(n->neonPath().has_value());
    EXPECT_EQ(n->neonPathBuilds(), 1);
    // Straight parts from x 15 to 85 at y 7 and 33, the sides from y 15 to 25 at x 7 and 93.
    std::vector<QPointF> points;
    const QPainterPath& path = *n->neonPath();
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i));
    auto hasPoint = [&](QPointF want) {
        for (const QPointF& p : points)
            if (std::abs(p.x() - want.x()) < 1e-3 && std::abs(p.y() - want.y()) < 1e-3) return true;
        return false;
    };
    for (QPointF want : {QPointF(15, 33), QPointF(85, 33), QPointF(85, 7), QPointF(15, 7), QPointF(7, 15),
                         QPointF(7, 25), QPointF(93, 25), QPointF(93, 15)})
        EXPECT_TRUE(hasPoint(want)) << want.x() << "," << want.y();
    const QRectF box = path.boundingRect();
    EXPECT_NEAR(box.left(), 7, 1e-3);
    EXPECT_NEAR(box.right(), 93, 1e-3);
    EXPECT_NEAR(box.top(), 7, 1e-3);
    EXPECT_NEAR(box.bottom(), 33, 1e-3);

    ostrel_views_test::grabImage(n);
    n->setMargin(2);
    ostrel_views_test::grabImage(n);
    EXPECT_EQ(n->neonPathBuilds(), 1);
    EXPECT_NEAR(n->neonPath()->boundingRect().left(), 7, 1e-3);
    n->setFrame(QRectF(0, 0, 100, 40));
    EXPECT_TRUE(n->needsNewPath());
    ostrel_views_test::grabImage(n);
    EXPECT_EQ(n->neonPathBuilds(), 2);
    EXPECT_NEAR(n->neonPath()->boundingRect().left(), 2, 1e-3);
}

TEST(ZVNeonBlock, AClickReportsBeforeTheBaseHandlesIt)
{
    DecorHost h;
    auto* n = new ZVNeonBlock(QRectF(0, 0, 100, 40), &h.host);
    RecordingDelegate d;
    n->setDelegate(&d);
    n->setTag(4);
    n->setBehaviorFlag(kZVEditMode);
    ostrel_views_test::click(n, QPoint(50, 20));
    EXPECT_EQ(d.lines, (std::vector<std::string>{"viewChangedIntValue 4 0", "viewTouchedInEditMode 4"}));
    // A plain block takes no clicks of its own.
    auto* b = new ZVBlock(QRectF(0, 0, 100, 40), &h.host);
    RecordingDelegate bd;
    b->setDelegate(&bd);
    ostrel_views_test::click(b, QPoint(50, 20));
    EXPECT_TRUE(bd.empty());
}

TEST(ZVBevel, TurnsByShapeGreyBesideBlack)
{
    const QColor grey = decorGray("Gray4Clr");
    const QColor black = decorGray("Gray0Clr");
    DecorHost h(QColor(255, 255, 255));
    auto* v = new ZVBevel(QRectF(0, 0, 2, 30), &h.host);
    EXPECT_TRUE(v->isVertical());
    EXPECT_EQ(v->mainColor(), grey);
    EXPECT_EQ(v->altColor(), black);
    const QImage vi = ostrel_views_test::grabImage(v);
    EXPECT_TRUE(sameColor(probe(vi, 1, 15), grey, 3));
    EXPECT_TRUE(sameColor(probe(vi, 0, 15), black, 3));

    auto* sq = new ZVBevel(QRectF(0, 0, 30, 30), &h.host);
    EXPECT_FALSE(sq->isVertical());
    const QImage si = ostrel_views_test::grabImage(sq);
    // y-up 0 is the bottom row (29 in the grab): grey there, black above it, nothing further up.
    EXPECT_TRUE(sameColor(probe(si, 15, 29), grey, 3));
    EXPECT_TRUE(sameColor(probe(si, 15, 28), black, 3));
    EXPECT_TRUE(sameColor(probe(si, 15, 10), Qt::white, 3));
}

TEST(ZVGradient, DrawsItsPictureAtFortyPercentOnlyWhenWide)
{
    QImage white(8, 4, QImage::Format_ARGB32);
    white.fill(Qt::white);
    DecorHost h(QColor(0, 0, 0));
    auto* tall = new ZVGradient(QRectF(0, 0, 10, 20), &h.host);
    tall->setGradientImage(white);
    const QImage ti = ostrel_views_test::grabImage(tall);
    EXPECT_TRUE(sameColor(probe(ti, 5, 10), Qt::black, 3));

    auto* wide = new ZVGradient(QRectF(0, 0, 100, 10), &h.host);
    const QImage empty = ostrel_views_test::grabImage(wide);
    EXPECT_TRUE(sameColor(probe(empty, 50, 5), Qt::black, 3));
    wide->setGradientImage(white);
    const QImage wi = ostrel_views_test::grabImage(wide);
    // White at 40 % over black: 102, stretched over the whole strip.
    EXPECT_TRUE(sameColor(probe(wi, 50, 5), QColor(102, 102, 102), 3));
    EXPECT_TRUE(sameColor(probe(wi, 98, 1), QColor(102, 102, 102), 3));
}

TEST(ZVOverlay, CaptionFontAndPlaceByHeightOverATranslucentOrangeFrame)
{
    DecorHost h(QColor(255, 255, 255), QSize(200, 100));
    auto* small = new ZVOverlay(QRectF(0, 0, 150, 40), &h.host);
    EXPECT_EQ(small->captionFontKey(), QStringLiteral("ZVDragRectSmallFont"));
    auto* big = new ZVOverlay(QRectF(0, 0, 150, 41), &h.host);
    EXPECT_EQ(big->captionFontKey(), QStringLiteral("ZVDragRectBigFont"));
    EXPECT_EQ(big->captionOrigin(), QPointF(5, 5));
    // Small captions (insertion bands) sit at the top just inside the two-point frame, their
    // line box's top two points below the band's top edge; a band lower than a line and the
    // frame keeps the caption at its bottom edge.
    const double line = QFontMetricsF(ZVViewManager::instance().getFontAttrs("ZVDragRectSmallFont").font).height();
    for (const double height : {40.0, 24.0, line + 2.0, line}) {
        SCOPED_TRACE(height);
        ZVOverlay band(QRectF(0, 0, 150, height), &h.host);
        EXPECT_EQ(band.captionOrigin(), QPointF(5, std::max(0.0, height - 2.0 - line)));
    }

    // Without a caption: only the fill and the frame.
    const QImage img = ostrel_views_test::grabImage(small);
    const QColor orange(255, 128, 0);
    EXPECT_TRUE(sameColor(probe(img, 0, 0), orange, 3));
    EXPECT_TRUE(sameColor(probe(img, 1, 1), orange, 3));
    EXPECT_TRUE(sameColor(probe(img, 149, 39), orange, 3));
    EXPECT_TRUE(sameColor(probe(img, 75, 20), QColor(127, 127, 127), 3));
    small->setLabel(QStringLiteral("Insert Module"));
    const QImage captioned = ostrel_views_test::grabImage(small);
    // White text in the top line inside the frame, none below it.
    int white = 0, whiteBelow = 0;
    for (int x = 5; x < 100; ++x)
        for (int y = 2; y < 38; ++y)
            (y < 2 + int(std::ceil(line)) ? white : whiteBelow) += probe(captioned, x, y).value() > 220 ? 1 : 0;
    EXPECT_GT(white, 20);
    EXPECT_EQ(whiteBelow, 0);
}

TEST(ZVWiper, AWhiteOnePointFrame)
{
    DecorHost h(QColor(0, 0, 0));
    auto* w = new ZVWiper(QRectF(0, 0, 20, 30), &h.host);
    const QImage img = ostrel_views_test::grabImage(w);
    EXPECT_TRUE(sameColor(probe(img, 0, 15), Qt::white, 3));
    EXPECT_TRUE(sameColor(probe(img, 19, 15), Qt::white, 3));
    EXPECT_TRUE(sameColor(probe(img, 10, 15), Qt::black, 3));
}

TEST(ZVOutlineTextCell, BlackTextOnTheBlueGreyField)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Mono Note")));
    ZVOutlineTextCell cell;
    QImage img(120, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 20);
    {
        QPainter p(&img);
        cell.paint(&p, option, model.index(0, 0));
    }
    EXPECT_TRUE(sameColor(probe(img, 110, 10), ZVOutlineTextCell::fieldColor(), 3));
    EXPECT_TRUE(sameColor(probe(img, 0, 10), ZVOutlineTextCell::frameColor(), 3));
    EXPECT_TRUE(sameColor(probe(img, 60, 0), ZVOutlineTextCell::frameColor(), 3));
    int dark = 0;
    for (int x = 5; x < 100; ++x)
        for (int y = 1; y < 19; ++y) dark += probe(img, x, y).value() < 60 ? 1 : 0;
    EXPECT_GT(dark, 10);
    ostrel_views_test::saveImageShot(img, QStringLiteral("Blocks/outline-cell"));
}

// The item's text sits inside the frame: its line box (the font's ascent and descent) at the
// drawn place lies in the field for rows that hold a line, the frame keeps its colour all round
// (also for a row too short for the font), and the text's ink lies in the field.
TEST(ZVOutlineTextCell, TheTextStaysInsideTheFrame)
{
    QStandardItemModel model;
    const QString text = QStringLiteral("Mono Note");
    model.appendRow(new QStandardItem(text));
    ZVOutlineTextCell cell;
    const QFont& font = ZVViewManager::instance().getFontAttrs(QStringLiteral("ZStandardFont")).font;
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.ascent() + metrics.descent();
    for (int height : {20, 17, 16, 13}) {
        SCOPED_TRACE(height);
        const QRect rect(0, 4, 120, height);
        QImage img(120, height + 8, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = rect;
        {
            QPainter p(&img);
            cell.paint(&p, option, model.index(0, 0));
        }
        const QRectF field = QRectF(rect).adjusted(1, 1, -1, -1);
        if (lineHeight <= field.height()) {
            const double top = ZVOutlineTextCell::textTop(field, metrics);
            const QRectF box(5, top, metrics.horizontalAdvance(text), lineHeight);
            EXPECT_TRUE(field.contains(box)) << box.y() << " " << box.height();
        }
        for (int x = 0; x < 120; ++x) {
            EXPECT_TRUE(sameColor(img.pixelColor(x, rect.top()), ZVOutlineTextCell::frameColor(), 3)) << x;
            EXPECT_TRUE(sameColor(img.pixelColor(x, rect.bottom()), ZVOutlineTextCell::frameColor(), 3)) << x;
        }
        QRect ink;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < 120; ++x)
                if (img.pixelColor(x, y).value() < 60) ink |= QRect(x, y, 1, 1);
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(field.toRect().contains(ink)) << ink.y() << " " << ink.height();
    }
}

TEST(ZVBlockShots, BlockNeonBlockBevelAndGradient)
{
    DecorHost h(QColor(60, 64, 72), QSize(240, 120));
    auto* block = new ZVBlock(QRectF(10, 60, 100, 50), &h.host);
    block->setViewStyle(2);
    block->setBackgroundColor(decorGray("z3ModStdBg"));
    auto* neon = new ZVNeonBlock(QRectF(130, 60, 100, 50), &h.host);
    neon->setBackgroundColor(decorGray("Gray2Clr"));
    neon->setMainColor(QColor(80, 220, 255));
    neon->setDrawNeon(true);
    neon->setEnableNeon(true);
    new ZVBevel(QRectF(10, 45, 220, 2), &h.host);
    new ZVBevel(QRectF(120, 60, 2, 50), &h.host);
    auto* gradient = new ZVGradient(QRectF(10, 10, 220, 25), &h.host);
    QImage ramp(64, 8, QImage::Format_ARGB32);
    {
        QPainter p(&ramp);
        QLinearGradient g(0, 0, 0, 8);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(40, 80, 160));
        p.fillRect(ramp.rect(), g);
    }
    gradient->setGradientImage(ramp);
    const QImage shot = ostrel_views_test::saveShot(&h.host, QStringLiteral("Blocks/decorations"));
    // The neon outline runs 7 points inside the neon block (y-down row 10 + 7 at mid-width).
    bool neonRow = false;
    for (int y = 15; y < 20; ++y) neonRow = neonRow || sameColor(probe(shot, 180, y), QColor(80, 220, 255), 80);
    EXPECT_TRUE(neonRow);
    EXPECT_FALSE(sameColor(probe(shot, 180, 30), QColor(80, 220, 255), 60));
    // The horizontal bevel: grey above black on the host (y-up 45 and 46 are rows 74 and 73).
    EXPECT_TRUE(sameColor(probe(shot, 100, 74), decorGray("Gray4Clr"), 3));
    EXPECT_TRUE(sameColor(probe(shot, 100, 73), decorGray("Gray0Clr"), 3));
}

} // namespace
} // namespace ostrel_views
