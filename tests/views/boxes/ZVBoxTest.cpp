// The box: colours and edges as drawn (pixel probes on pictures painted with a chosen area to
// redraw), the derived alternate colour, the style-editor gesture, styles from the chain and the
// log lines a box always prints.
#include "views/boxes/ZVBox.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace ostrel_views {
namespace {

using ostrel_views_test::sameColor;
using ostrel_views_test::probe;

// Adds the style-editor request to the recorded lines, with the tag of the box that was handed
// over.
class BoxTestDelegate : public ostrel_views_test::RecordingDelegate {
public:
    void editStylesForZVBox(QWidget* box) override
    {
        // The cast is unchecked, so this delegate may serve only boxes; the tag in the line shows
        // that the box passed itself.
        lines.push_back("editStylesForZVBox " + std::to_string(static_cast<ZVBox*>(box)->tag()));
    }
};

// The box's drawing of one area into a picture prefilled with a colour no box uses.
const QColor kBoxUnderneath(255, 0, 255);

// Opens the box's drawing to the tests, so that an area to redraw can be chosen freely instead of
// coming from a paint event.
class PaintableBox : public ZVBox {
public:
    using ZVBox::ZVBox;
    void paintArea(QPainter& p, const QRectF& dirty) { drawRect(p, dirty); }
};

// No clip is set on the painter, so whatever stays inside the area does so because the box itself
// keeps to it.
QImage boxPaintArea(PaintableBox& box, const QRectF& dirty)
{
    QImage image(box.width(), box.height(), QImage::Format_ARGB32);
    image.fill(kBoxUnderneath);
    QPainter p(&image);
    // The box draws y-up and the picture is y-down. With a height of 30 this maps y to 30 - y, so
    // the box's bottom row, 0 to 1, lands on picture row 29.
    p.setWorldTransform(QTransform(1, 0, 0, -1, 0, box.height()));
    box.paintArea(p, dirty);
    return image;
}

// The pixel at a y-up point.
QColor boxAt(const QImage& image, int x, int y) { return probe(image, x, ostrel_views_test::logicalSize(image).height() - 1 - y); }

// Expected colours are read from the manager by key, so the tests hold whatever shades the keys
// stand for.
QColor boxMgrColor(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

TEST(ZVBox, NewBoxIdentityAndDefaults)
{
    ZVBox box(QRectF(0, 0, 40, 30), nullptr);
    EXPECT_EQ(box.styleScope(), 16);
    EXPECT_EQ(box.styleArea(), 1);
    EXPECT_EQ(box.tag(), 0);
    EXPECT_EQ(box.mainColor(), boxMgrColor("Gray9Clr"));
    EXPECT_EQ(box.altColor(), boxMgrColor("Gray5Clr"));
    EXPECT_EQ(box.backgroundColor(), boxMgrColor("Gray0Clr"));
    EXPECT_EQ(box.borderColor(), boxMgrColor("Gray2Clr"));
    EXPECT_TRUE(box.isOpaque());
    EXPECT_EQ(ZVBox::colorStyleKeys(), (std::vector<int32_t>{3, 5}));
    // Opacity follows the background flag: a box that leaves its background unpainted must not
    // claim to cover what lies beneath it.
    box.setDrawBackground(false);
    EXPECT_FALSE(box.isOpaque());
}

// Which colour each edge takes, by bevel.
TEST(ZVBox, EdgeColoursByBevel)
{
    const QColor bg = boxMgrColor("Gray0Clr"), edge = boxMgrColor("Gray2Clr"), alt = boxMgrColor("Gray5Clr");
    // If the two colours were alike, a wrong edge would pass the checks below, so the test stops
    // here.
    ASSERT_FALSE(sameColor(edge, alt, 0));
    struct Case {
        int32_t bevel;
        QColor top, left;
    };
    // Bevel 1 gives the top edge the alternate colour, bevel 2 the left one. The values 3 and -1
    // draw the same plain edges as 0.
    const Case cases[] = {{0, edge, edge}, {1, alt, edge}, {2, edge, alt}, {3, edge, edge}, {-1, edge, edge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bevel);
        PaintableBox box(QRectF(0, 0, 40, 30), nullptr);
        box.setBoxBorderBevel(c.bevel);
        const QImage image = boxPaintArea(box, box.bounds());
        // The points are y-up: in a box 30 high the top row is y 29, which boxAt turns into
        // picture row 30 - 1 - 29 = 0.
        EXPECT_TRUE(sameColor(boxAt(image, 20, 29), c.top, 0));
        EXPECT_TRUE(sameColor(boxAt(image, 0, 15), c.left, 0));
        EXPECT_TRUE(sameColor(boxAt(image, 20, 0), edge, 0));
        EXPECT_TRUE(sameColor(boxAt(image, 39, 15), edge, 0));
        EXPECT_TRUE(sameColor(boxAt(image, 20, 15), bg, 0));
        // One step in from the bottom left corner is background already, which holds the edges to
        // a width of one.
        EXPECT_TRUE(sameColor(boxAt(image, 1, 1), bg, 0));
    }
}

TEST(ZVBox, WithoutBackgroundOnlyTheEdgesAreDrawn)
{
    PaintableBox box(QRectF(0, 0, 40, 30), nullptr);
    box.setDrawBackground(false);
    // With the right edge off and the left one on, the probes at x 39 and x 0 show that the edges
    // are switched separately.
    box.setDrawRightBorder(false);
    const QImage image = boxPaintArea(box, box.bounds());
    EXPECT_TRUE(sameColor(boxAt(image, 20, 15), kBoxUnderneath, 0));
    EXPECT_TRUE(sameColor(boxAt(image, 39, 15), kBoxUnderneath, 0));
    EXPECT_TRUE(sameColor(boxAt(image, 0, 15), box.borderColor(), 0));
}

// Edges are drawn only where they meet the area to redraw.
TEST(ZVBox, EdgesOutsideTheAreaToRedrawAreNotDrawn)
{
    PaintableBox box(QRectF(0, 0, 40, 30), nullptr);
    box.setDrawTopBorder(false);
    box.setDrawLeftBorder(false);
    box.setDrawRightBorder(false);
    box.setDrawBackground(false);
    // Above the bottom row: nothing at all.
    QImage image = boxPaintArea(box, QRectF(0, 5, 40, 20));
    // The bottom edge lies in y 0 to 1 and the area starts at y 5, so they do not meet and the
    // whole picture must keep its prefill.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_TRUE(sameColor(boxAt(image, x, y), kBoxUnderneath, 0)) << x << "," << y;
    // An area over part of the bottom row draws that part only.
    image = boxPaintArea(box, QRectF(10, 0, 10, 10));
    // The area spans x 10 to 20: x 15 is drawn, while x 5 and x 25 on the same edge stay
    // untouched.
    EXPECT_TRUE(sameColor(boxAt(image, 15, 0), box.borderColor(), 0));
    EXPECT_TRUE(sameColor(boxAt(image, 25, 0), kBoxUnderneath, 0));
    EXPECT_TRUE(sameColor(boxAt(image, 5, 0), kBoxUnderneath, 0));
}

TEST(ZVBox, SetColorDerivesTheAlternateColour)
{
    ZVBox box(QRectF(0, 0, 10, 10), nullptr);
    // The alternate keeps the hue, goes from saturation 0.5 to 0.35 and from value 1.0 to 0.8, and
    // is fully opaque although the main colour's alpha is 0.6.
    const QColor main = QColor::fromHsvF(0.25f, 0.5f, 1.0f, 0.6f);
    box.setColor(main);
    EXPECT_EQ(box.mainColor(), main);
    const QColor alt = box.altColor().toHsv();
    EXPECT_NEAR(alt.hsvHueF(), 0.25, 0.01);
    EXPECT_NEAR(alt.hsvSaturationF(), 0.35, 0.01);
    EXPECT_NEAR(alt.valueF(), 0.8, 0.01);
    EXPECT_EQ(alt.alphaF(), 1.0f);
    // The same colour again changes nothing.
    box.setAltColor(Qt::red);
    // Deriving again would replace the red set by hand, so its survival shows that an equal main
    // colour is passed over.
    box.setColor(main);
    EXPECT_EQ(box.altColor(), QColor(Qt::red));
}

// Only Control (Meta, or Ctrl with no command meaning here) with Option (Alt) opens the editor.
TEST(ZVBox, ControlOptionMouseUpAsksForTheStyleEditor)
{
    struct Case {
        Qt::KeyboardModifiers mods;
        bool sends;
    };
    // One modifier alone is not enough. Alt with either Meta or Control is, and an added Shift
    // does not spoil it, so the box looks for the keys held and not for an exact set.
    const Case cases[] = {{Qt::NoModifier, false},
                          {Qt::AltModifier, false},
                          {Qt::MetaModifier, false},
                          {Qt::ControlModifier, false},
                          {Qt::MetaModifier | Qt::AltModifier, true},
                          {Qt::ControlModifier | Qt::AltModifier, true},
                          {Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mods));
        BoxTestDelegate delegate;
        ZVBox box(QRectF(0, 0, 40, 30), nullptr);
        box.setTag(12);
        box.setDelegate(&delegate);
        ostrel_views_test::click(&box, QPoint(20, 15), Qt::LeftButton, c.mods);
        // Comparing the whole list also demands a single request per click and no other report.
        EXPECT_EQ(delegate.lines, c.sends ? std::vector<std::string>{"editStylesForZVBox 12"} : std::vector<std::string>{});
    }
}

TEST(ZVBox, StylesComeFromTheChainAtScope16)
{
    BoxTestDelegate delegate;
    delegate.table = std::make_shared<ZVStyleTable>();
    // Scope 16 and area 1 are the box's own identity, as checked in the first test; an entry is
    // found under that pair.
    delegate.table->setAttribute(QColor(10, 20, 30), kZVStyleBackground1, 16, 1);
    delegate.table->setAttribute(QColor(40, 50, 60), kZVStyleBorder, 16, 1);
    // Another scope's entry is not the box's.
    delegate.table->setAttribute(QColor(1, 2, 3), kZVStyleBorder, 15, 1);
    ZVBox box(QRectF(0, 0, 10, 10), nullptr);
    box.setDelegate(&delegate);
    box.setupStyles();
    EXPECT_EQ(box.backgroundColor(), QColor(10, 20, 30));
    EXPECT_EQ(box.borderColor(), QColor(40, 50, 60));
    // Its own table wins over the delegate's.
    auto own = std::make_shared<ZVStyleTable>();
    own->setAttribute(QColor(7, 7, 7), kZVStyleBackground1, 16, 1);
    box.setStyleTable(own);
    box.setupStyles();
    EXPECT_EQ(box.backgroundColor(), QColor(7, 7, 7));
    // The box's table replaces the delegate's as a whole: it has no border entry, and the
    // delegate's (40, 50, 60) is not used to fill the gap.
    EXPECT_FALSE(box.borderColor().isValid());
    // Neither a table nor a delegate: both colours become none.
    ZVBox lone(QRectF(0, 0, 10, 10), nullptr);
    // The colours a new box starts with are not kept as a fallback; looking up styles without a
    // source clears them.
    lone.setupStyles();
    EXPECT_FALSE(lone.backgroundColor().isValid());
    EXPECT_FALSE(lone.borderColor().isValid());
}

TEST(ZVBox, LogsEveryLevel)
{
    ZVBox box(QRectF(0, 0, 10, 10), nullptr);
    // Capturing has to start before the first call, as the whole output is compared at once.
    testing::internal::CaptureStdout();
    box.debug("d%d\n", 1);
    box.info("i\n");
    box.warn("w\n");
    box.error("e\n");
    box.userWarn("uw\n");
    box.userError("ue\n");
    box.panic("p\n");
    // The line ends come from the callers' texts, not from the logger. Debug lines have four
    // blanks where the others have their level, and the panic call returns like the rest.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "    d1\nINF i\nWRN w\nERR e\nUWRN uw\nUERR ue\nPNK  p\n");
}

// ---- screenshots ----

TEST(ZVBoxShots, EachBevel)
{
    QWidget sheet;
    // Four boxes at a step of 70 plus a margin of 10 make 290; the last box covers x 220 to 280.
    sheet.resize(4 * 70 + 10, 60);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(palette);
    std::vector<ZVBox*> boxes;
    for (int bevel = 0; bevel < 4; ++bevel) {
        // The sheet owns the boxes as their parent, so the pointers kept in the vector are for
        // looking only.
        auto* box = new ZVBox(QRectF(10 + 70 * bevel, 10, 60, 40), &sheet);
        box->setColor(QColor(230, 120, 40));
        box->setBoxBorderBevel(bevel);
        boxes.push_back(box);
    }
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Box/bevels"));
    for (int bevel = 0; bevel < 4; ++bevel) {
        SCOPED_TRACE(bevel);
        // The place is taken from the widget geometry, in the sheet's y-down pixels, so (30, 0) is
        // the middle of the top edge and (0, 20) the middle of the left one.
        const QPoint origin = boxes[bevel]->geometry().topLeft();
        const QColor top = probe(shot, origin + QPoint(30, 0));
        const QColor left = probe(shot, origin + QPoint(0, 20));
        EXPECT_TRUE(sameColor(top, bevel == 1 ? boxes[bevel]->altColor() : boxes[bevel]->borderColor()));
        EXPECT_TRUE(sameColor(left, bevel == 2 ? boxes[bevel]->altColor() : boxes[bevel]->borderColor()));
    }
}

} // namespace
} // namespace ostrel_views
