// The kit's y-up convention: frames from the parent's bottom, a y-up painter, upright text and
// mouse points converted once.
#include "views/ZVView.h"

#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <functional>

namespace ostrel_views {
namespace {

using ostrel_views_test::grabImage;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;
using ostrel_views_test::saveShot;

// A view whose drawing is a test's function, on a white ground.
class CoordPaintView : public ZVView {
public:
    using ZVView::ZVView;
    std::function<void(ZVView&, QPainter&)> paint;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override
    {
        p.fillRect(dirty, Qt::white);
        if (paint) paint(*this, p);
    }
};

class CoordMouseView : public ZVView {
public:
    using ZVView::ZVView;
    std::vector<ZVMouseEvent> downs, drags, ups;

protected:
    void mouseDown(const ZVMouseEvent& e) override { downs.push_back(e); }
    void mouseDragged(const ZVMouseEvent& e) override { drags.push_back(e); }
    void mouseUp(const ZVMouseEvent& e) override { ups.push_back(e); }
};

TEST(ZVViewCoordinates, FrameKeepsItsDistanceFromTheParentsBottom)
{
    ZVView parent(QRectF(0, 0, 100, 100), nullptr);
    auto* child = new ZVView(QRectF(10, 10, 20, 20), &parent);
    EXPECT_EQ(child->geometry(), QRect(10, 70, 20, 20));
    parent.setFrameSize(QSizeF(100, 150));
    EXPECT_EQ(child->geometry(), QRect(10, 120, 20, 20));
    EXPECT_EQ(child->frame(), QRectF(10, 10, 20, 20));
    child->setFrameOrigin(QPointF(5, 0));
    EXPECT_EQ(child->geometry(), QRect(5, 130, 20, 20));

    // Under a plain Qt parent the view watches the parent's resizes.
    QWidget plain;
    plain.resize(100, 100);
    auto* inPlain = new ZVView(QRectF(10, 10, 20, 20), &plain);
    plain.show();
    EXPECT_EQ(inPlain->geometry(), QRect(10, 70, 20, 20));
    plain.resize(100, 150);
    QApplication::processEvents();
    EXPECT_EQ(inPlain->geometry(), QRect(10, 120, 20, 20));
}

// A view that handles its resizes alone, its base's resize handling left out.
class CoordOwnResizeView : public ZVView {
public:
    using ZVView::ZVView;
    int resizes = 0;

protected:
    void resizeEvent(QResizeEvent* /*event*/) override { ++resizes; }
};

// Growing a view re-anchors its children and theirs at every level below, whether the view is
// shown (its resize event places them) or hidden (its resize event waits until it is shown), and
// when a subclass's own resize handling leaves the base's out.
TEST(ZVViewCoordinates, GrowingAViewReanchorsEveryLevelBelowIt)
{
    struct Case {
        const char* name;
        bool shown;
        bool ownResize;
    };
    const Case cases[] = {{"shown", true, false}, {"hidden", false, false}, {"shown, own resize", true, true},
                          {"hidden, own resize", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVView window(QRectF(0, 0, 200, 200), nullptr);
        ZVView* grown = c.ownResize ? new CoordOwnResizeView(QRectF(0, 0, 100, 100), &window)
                                    : new ZVView(QRectF(0, 0, 100, 100), &window);
        auto* child = new ZVView(QRectF(10, 10, 50, 50), grown);
        auto* grandchild = new ZVView(QRectF(5, 5, 10, 10), child);
        if (c.shown) window.show();
        else grown->hide();
        ASSERT_EQ(grown->isVisible(), c.shown);
        grown->setFrameSize(QSizeF(100, 160));
        EXPECT_EQ(child->geometry(), QRect(10, 100, 50, 50));
        child->setFrameSize(QSizeF(50, 80));
        EXPECT_EQ(child->geometry(), QRect(10, 70, 50, 80));
        EXPECT_EQ(grandchild->geometry(), QRect(5, 65, 10, 10));
        // Shown later, nothing moves again.
        window.show();
        grown->show();
        QApplication::processEvents();
        EXPECT_EQ(child->geometry(), QRect(10, 70, 50, 80));
        EXPECT_EQ(grandchild->geometry(), QRect(5, 65, 10, 10));
        if (c.ownResize && c.shown) {
            EXPECT_GT(static_cast<CoordOwnResizeView*>(grown)->resizes, 0);
        }
    }
}

TEST(ZVViewCoordinates, ARectangleAtTheOriginLandsBottomLeft)
{
    CoordPaintView view(QRectF(0, 0, 40, 30), nullptr);
    view.paint = [](ZVView&, QPainter& p) { p.fillRect(QRectF(0, 0, 10, 10), Qt::red); };
    const QImage shot = saveShot(&view, QStringLiteral("Coordinates/rect-at-origin"));
    ASSERT_EQ(ostrel_views_test::logicalSize(shot), QSize(40, 30));
    // Qt rows 20..29 are the bottom ten.
    EXPECT_TRUE(sameColor(probe(shot, 0, 29), Qt::red));
    EXPECT_TRUE(sameColor(probe(shot, 9, 20), Qt::red));
    EXPECT_TRUE(sameColor(probe(shot, 9, 19), Qt::white));
    EXPECT_TRUE(sameColor(probe(shot, 10, 29), Qt::white));
    EXPECT_TRUE(sameColor(probe(shot, 0, 0), Qt::white));
}

TEST(ZVViewCoordinates, AStringStaysUprightAboveItsBaseline)
{
    CoordPaintView view(QRectF(0, 0, 60, 40), nullptr);
    ZVFontAttrs attrs{ZVViewManager::instance().getFontAttrs("ZStandardFont").font, QColor(0, 0, 0)};
    attrs.font.setPixelSize(20);
    view.paint = [&](ZVView& v, QPainter& p) { v.drawString(p, QStringLiteral("T"), QPointF(5, 5), attrs); };
    const QImage shot = saveShot(&view, QStringLiteral("Coordinates/string-upright"));
    const QFontMetricsF metrics(attrs.font);
    const int baselineQt = static_cast<int>(std::lround(40 - 5 - metrics.descent()));
    int top = -1, bottom = -1;
    int widestRow = -1, widest = 0;
    for (int y = 0; y < ostrel_views_test::logicalSize(shot).height(); ++y) {
        int dark = 0;
        for (int x = 0; x < ostrel_views_test::logicalSize(shot).width(); ++x)
            if (qGray(ostrel_views_test::probe(shot, x, y).rgb()) < 128) ++dark;
        if (dark > 0) {
            if (top < 0) top = y;
            bottom = y;
        }
        if (dark > widest) {
            widest = dark;
            widestRow = y;
        }
    }
    ASSERT_GE(top, 0) << "no glyph drawn";
    // Every glyph pixel sits on or above the baseline, none below it.
    EXPECT_LE(bottom, baselineQt);
    EXPECT_GT(bottom, baselineQt - 3);
    // A "T" is widest at its top bar: upright, the bar is the first rows, not the last.
    EXPECT_LE(widestRow, top + 2);
    // Left edge near x 5.
    int left = ostrel_views_test::logicalSize(shot).width();
    for (int y = 0; y < ostrel_views_test::logicalSize(shot).height(); ++y)
        for (int x = 0; x < ostrel_views_test::logicalSize(shot).width(); ++x)
            if (qGray(ostrel_views_test::probe(shot, x, y).rgb()) < 128) left = std::min(left, x);
    EXPECT_GE(left, 5);
    EXPECT_LE(left, 8);
}

TEST(ZVViewCoordinates, MousePointsArriveYUp)
{
    CoordMouseView view(QRectF(0, 0, 100, 100), nullptr);
    ostrel_views_test::press(&view, QPoint(5, 95));
    ASSERT_EQ(view.downs.size(), 1u);
    EXPECT_EQ(view.downs[0].location, QPointF(5, 5));
    EXPECT_EQ(view.downs[0].clickCount, 1);
    ostrel_views_test::release(&view, QPoint(5, 95));
    ostrel_views_test::drag(&view, {QPoint(10, 90), QPoint(12, 80), QPoint(14, 70)}, Qt::LeftButton,
                            Qt::ShiftModifier);
    ASSERT_EQ(view.drags.size(), 2u);
    EXPECT_EQ(view.drags[0].location, QPointF(12, 20));
    EXPECT_EQ(view.drags[1].location, QPointF(14, 30));
    EXPECT_EQ(view.drags[1].modifierFlags, static_cast<uint32_t>(kZVModShift));
    EXPECT_TRUE(view.drags[1].buttons & Qt::LeftButton);
    ASSERT_EQ(view.ups.size(), 2u);
    EXPECT_EQ(view.ups[1].location, QPointF(14, 30));
    // A double click arrives as a press with click count 2.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 95), QPointF(5, 95), QPointF(5, 95), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &second);
    ASSERT_EQ(view.downs.size(), 3u);
    EXPECT_EQ(view.downs[2].clickCount, 2);
}

TEST(ZVViewCoordinates, RedisplayRectanglesAreConverted)
{
    ZVView view(QRectF(0, 0, 100, 100), nullptr);
    EXPECT_EQ(view.rectToQt(QRectF(0, 0, 10, 10)), QRectF(0, 90, 10, 10));
    EXPECT_EQ(view.rectFromQt(QRectF(0, 90, 10, 10)), QRectF(0, 0, 10, 10));
    EXPECT_EQ(view.pointToQt(QPointF(5, 5)), QPointF(5, 95));
}

} // namespace
} // namespace ostrel_views
