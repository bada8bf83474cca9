// Cables: the curve's control points, which connections the cable view draws (port modes,
// patchbay ports, type filters, empty and unknown entries), where the ends go (on screen, off
// screen), selection, the icons, clicks passing through to the sockets, and what a move of the
// dragged cable repaints.
#include "views/routing/ZVBezierCable.h"
#include "views/routing/ZVCableView.h"

#include "views/support/PaintRecorder.h"
#include "views/support/RoutingTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

namespace ostrel_views {
namespace {

using ostrel_views_test::RoutingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::TestModuleBox;
using ostrel_views_test::TestPortRef;
using ostrel_views_test::TestSocket;

// Records every cable it draws, then draws it.
class RecordingCableView : public ZVCableView {
public:
    struct Cable {
        QPointF a, b;
        QColor color;
        bool selected;
    };
    using ZVCableView::ZVCableView;
    std::vector<Cable> cables;
    void drawCableFrom(QPainter& p, QPointF a, QPointF b, const QColor& c, const QColor& s, bool selected) override
    {
        cables.push_back({a, b, c, selected});
        ZVCableView::drawCableFrom(p, a, b, c, s, selected);
    }
    using ZVCableView::drawCableFrom;
    // One paint into a transparent picture of the view's size.
    QImage paintOnce()
    {
        cables.clear();
        QImage image(width(), height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderInto(p);
        return image;
    }
};

// A routing area: window, document view, module boxes with sockets, the cable view on top.
struct CableArea {
    QWidget window;
    ZVView* doc;
    RoutingDelegate delegate;
    RecordingCableView* cables;
    std::vector<std::unique_ptr<TestModuleBox>> looseBoxes;

    explicit CableArea(QSizeF size = QSizeF(400, 300))
    {
        window.resize(size.toSize());
        doc = new ZVView(QRectF(QPointF(0, 0), size), &window);
        doc->setBackgroundColor(QColor(40, 40, 48));
        cables = new RecordingCableView(QRectF(QPointF(0, 0), size), doc);
        cables->setDelegate(&delegate);
    }
    TestModuleBox* box(const QRectF& frame)
    {
        auto* b = new TestModuleBox(frame, doc);
        cables->raise();
        return b;
    }
    // A box that is not in the routing area (its sockets are not on screen).
    TestModuleBox* looseBox(const QRectF& frame)
    {
        looseBoxes.push_back(std::make_unique<TestModuleBox>(frame, nullptr));
        return looseBoxes.back().get();
    }
    TestSocket* socket(TestModuleBox* box, const QRectF& frame, uint32_t mode, uint32_t type, int32_t portId,
                       int32_t moduleId)
    {
        auto* s = new TestSocket(frame, box, std::make_shared<TestPortRef>(mode, type, portId, moduleId), box);
        delegate.sockets.push_back(s);
        return s;
    }
};

// The points of a cable's path: start, two control points, end.
std::vector<QPointF> cablePathPoints(QPointF a, QPointF b)
{
    QPainterPath path;
    zvBuildCablePath(path, a, b);
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

TEST(ZVCables, CurveControlPoints)
{
    struct Case {
        QPointF a, b;
        std::vector<QPointF> points;
    };
    const Case cases[] = {
        {{10, 100}, {50, 20}, {{10, 100}, {10, 60}, {50, 60}, {50, 20}}},
        {{50, 20}, {10, 100}, {{10, 100}, {10, 60}, {50, 60}, {50, 20}}},
        // Level ends: a straight line, the control points on it.
        {{0, 30}, {80, 30}, {{0, 30}, {0, 30}, {80, 30}, {80, 30}}},
        {{80, 30}, {0, 30}, {{80, 30}, {80, 30}, {0, 30}, {0, 30}}},
        {{5, 0}, {5, 41}, {{5, 41}, {5, 20.5}, {5, 20.5}, {5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x() << "," << c.a.y() << " -> " << c.b.x() << "," << c.b.y());
        EXPECT_EQ(cablePathPoints(c.a, c.b), c.points);
    }
}

// Module-to-module connections are drawn from the mode-1 port only; patchbay connections from
// the module port whatever its mode.
TEST(ZVCables, WhichConnectionsAreDrawn)
{
    struct Case {
        const char* name;
        uint32_t fromMode;
        int32_t fromModule;
        uint32_t toMode;
        int32_t toModule;
        bool backToo;  // the target lists the source as well
        size_t drawn;
    };
    const Case cases[] = {
        {"mode 1 to module", 1, 5, 0, 6, true, 1},
        {"mode 0 to module", 0, 5, 1, 6, false, 0},
        {"mode 0 to module, both listing", 0, 5, 0, 6, true, 0},
        {"mode 0 to patchbay", 0, 5, 1, -2, false, 1},
        {"mode 1 to patchbay", 1, 5, 0, -2, false, 1},
        {"patchbay mode 1 to module", 1, -2, 0, 5, false, 0},
        {"patchbay to patchbay", 0, -2, 0, -3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CableArea area;
        TestModuleBox* b1 = area.box(QRectF(20, 150, 100, 60));
        TestModuleBox* b2 = area.box(QRectF(200, 30, 100, 60));
        TestSocket* from = area.socket(b1, QRectF(10, 10, 30, 12), c.fromMode, kZVPortMidi, 1, c.fromModule);
        TestSocket* to = area.socket(b2, QRectF(10, 10, 30, 12), c.toMode, kZVPortMidi, 2, c.toModule);
        from->connectTo(*to);
        if (c.backToo) to->connectTo(*from);
        area.cables->paintOnce();
        EXPECT_EQ(area.cables->cables.size(), c.drawn);
    }
}

TEST(ZVCables, TypeFiltersLeaveOtherTypesDrawn)
{
    struct Case {
        void (ZVCableView::*off)(bool);
        uint32_t hiddenType;
    };
    const Case cases[] = {{&ZVCableView::setDrawCvCables, kZVPortControl},
                          {&ZVCableView::setDrawMidiCables, kZVPortMidi},
                          {&ZVCableView::setDrawAudioCables, kZVPortAudio},
                          {&ZVCableView::setDrawClockCables, kZVPortClock}};
    const uint32_t types[] = {0, 1, 2, 3, 4, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hiddenType);
        CableArea area;
        TestModuleBox* b1 = area.box(QRectF(20, 150, 300, 60));
        TestModuleBox* b2 = area.box(QRectF(20, 30, 300, 60));
        for (int i = 0; i < 6; ++i) {
            TestSocket* s = area.socket(b1, QRectF(10 + 45 * i, 10, 30, 12), 1, types[i], i, 5);
            s->connectTo(*area.socket(b2, QRectF(10 + 45 * i, 10, 30, 12), 0, types[i], i, 6));
        }
        (area.cables->*c.off)(false);
        area.cables->paintOnce();
        ASSERT_EQ(area.cables->cables.size(), 5u);
        const QColor hidden = ZVViewManager::colorForPortType(int32_t(c.hiddenType));
        for (const RecordingCableView::Cable& cable : area.cables->cables) EXPECT_NE(cable.color.rgb(), hidden.rgb());
    }
}

// Empty slots, slots holding no port and null references are passed over silently; a port whose
// socket cannot be found is logged at error level and the other cables are still drawn.
TEST(ZVCables, BadEntriesAreSkipped)
{
    CableArea area;
    TestModuleBox* b1 = area.box(QRectF(20, 150, 300, 60));
    TestModuleBox* b2 = area.box(QRectF(20, 30, 300, 60));
    TestSocket* from = area.socket(b1, QRectF(10, 10, 30, 12), 1, kZVPortAudio, 1, 5);
    TestSocket* to = area.socket(b2, QRectF(10, 10, 30, 12), 0, kZVPortAudio, 2, 6);
    ZMArrayList& list = from->connections();
    list.setObject(QVariant(), 0);
    list.setObject(QVariant(QStringLiteral("no port")), 1);
    list.setObject(zvPortRefEntry(std::make_shared<TestPortRef>(0, 2, 3, 0)), 2);
    list.setObject(zvPortRefEntry(std::make_shared<TestPortRef>(0, 2, 3, -999)), 3);
    list.setObject(zvPortRefEntry(std::make_shared<TestPortRef>(1, 4, 9, 77)), 4);
    list.setObject(zvPortRefEntry(to->ref()), 6);
    testing::internal::CaptureStdout();
    area.cables->paintOnce();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(area.cables->cables.size(), 1u);
    EXPECT_NE(out.find("ERR ZVModuleRoutingView: can't find target port, type: 4 mode: 1 modId: 77\n"),
              std::string::npos)
        << out;
    // One error line: the empty and null entries said nothing.
    EXPECT_EQ(out.find("ERR "), out.rfind("ERR "));
}

TEST(ZVCables, EndsSelectionAndColour)
{
    CableArea area;
    TestModuleBox* b1 = area.box(QRectF(20, 150, 100, 60));
    TestModuleBox* b2 = area.box(QRectF(200, 30, 100, 60));
    // Horizontal sockets 30 × 12: mode 1 attaches at (w − h/2, h/2), others at (h/2, h/2).
    TestSocket* from = area.socket(b1, QRectF(10, 10, 30, 12), 1, kZVPortAudio, 1, 5);
    TestSocket* to = area.socket(b2, QRectF(10, 20, 30, 12), 0, kZVPortAudio, 2, 6);
    // A vertical socket 12 × 30 of mode 0 attaches at (w/2, h − w/2).
    TestSocket* vert = area.socket(b2, QRectF(60, 10, 12, 30), 0, kZVPortAudio, 3, 6);
    vert->setOrientation(2);
    from->connectTo(*to);
    from->connectTo(*vert);
    area.cables->paintOnce();
    ASSERT_EQ(area.cables->cables.size(), 2u);
    EXPECT_EQ(area.cables->cables[0].a, QPointF(20 + 10 + 24, 150 + 10 + 6));
    EXPECT_EQ(area.cables->cables[0].b, QPointF(200 + 10 + 6, 30 + 20 + 6));
    EXPECT_EQ(area.cables->cables[1].b, QPointF(200 + 60 + 6, 30 + 10 + 24));
    EXPECT_EQ(area.cables->cables[0].color.rgb(), ZVViewManager::colorForPortType(kZVPortAudio).rgb());
    EXPECT_EQ(area.cables->cables[0].color.alphaF(), 1.0f);
    EXPECT_FALSE(area.cables->cables[0].selected);
    // Either end selected selects the cable.
    to->setSelected(true);
    area.cables->paintOnce();
    EXPECT_TRUE(area.cables->cables[0].selected);
    EXPECT_FALSE(area.cables->cables[1].selected);
    to->setSelected(false);
    from->setSelected(true);
    area.cables->paintOnce();
    EXPECT_TRUE(area.cables->cables[0].selected && area.cables->cables[1].selected);
}

// A socket out of the routing area is met at (cableFrameOffsetX, headerCenterY) and gets no icon;
// two such sockets get no cable at all.
TEST(ZVCables, OffScreenEnds)
{
    ZVViewManager::instance().makePortIcons();
    CableArea area;
    TestModuleBox* b1 = area.box(QRectF(20, 150, 100, 60));
    TestModuleBox* gone = area.looseBox(QRectF(250, 40, 100, 60));
    TestSocket* from = area.socket(b1, QRectF(10, 10, 30, 12), 1, kZVPortMidi, 1, 5);
    TestSocket* to = area.socket(gone, QRectF(10, 20, 30, 12), 1, kZVPortMidi, 2, 6);
    TestSocket* alsoGone = area.socket(gone, QRectF(50, 20, 30, 12), 1, kZVPortMidi, 3, 6);
    from->connectTo(*to);
    alsoGone->connectTo(*area.socket(gone, QRectF(50, 40, 30, 12), 0, kZVPortMidi, 4, 7));
    EXPECT_TRUE(ZVCableView::socketOnScreen(*from));
    EXPECT_FALSE(ZVCableView::socketOnScreen(*to));
    const QImage withIcons = area.cables->paintOnce();
    ASSERT_EQ(area.cables->cables.size(), 1u);
    const QPointF a = area.cables->cables[0].a, b = area.cables->cables[0].b;
    // Socket frame x 10, mode 1, 30 × 12: 10 + 30 − 6; the box's header centre 40 + 60 − 8.
    EXPECT_EQ(b, QPointF(34, 92));

    // The same cable without icons: the pictures differ around the on-screen end only.
    QImage plain(withIcons.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setWorldTransform(QTransform(1, 0, 0, -1, 0, plain.height()));
        QPainterPath path;
        zvDrawCable(p, path, a, b, ZVCableLook{area.cables->cables[0].color, false, false});
    }
    auto differs = [&](QPointF end) {
        int n = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const QPoint px(int(end.x()) + dx, plain.height() - 1 - int(end.y()) + dy);
                if (withIcons.pixel(px) != plain.pixel(px)) ++n;
            }
        return n;
    };
    ASSERT_NE(ZVViewManager::instance().iconForCableType(kZVPortMidi), nullptr);
    EXPECT_GT(differs(a), 20);
    EXPECT_EQ(differs(b), 0);
}

// The cable view takes no mouse: a click over a socket reaches the socket.
TEST(ZVCables, ClicksPassThroughToTheSockets)
{
    CableArea area;
    TestModuleBox* b1 = area.box(QRectF(20, 150, 100, 60));
    TestSocket* s = area.socket(b1, QRectF(10, 10, 30, 12), 1, kZVPortMidi, 1, 5);
    area.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area.window));
    const QPoint at = s->mapTo(&area.window, QPoint(15, 6));
    EXPECT_EQ(area.window.childAt(at), s);
    EXPECT_FALSE(area.cables->acceptsFirstResponder());
    EXPECT_FALSE(area.cables->isOpaque());
    QTest::mouseClick(area.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(s->presses, 1);
}

// Moving the dragged cable repaints its old and its new extent, nothing else.
TEST(ZVCables, MovingTheDraggedCableRepaintsOldAndNewBoundsOnly)
{
    for (bool circles : {false, true}) {
        SCOPED_TRACE(circles);
        CableArea area(QSizeF(600, 400));
        auto* cable = new ZVBezierCable(QRectF(0, 0, 600, 400), area.doc);
        cable->setStartPoint(QPointF(50, 300), QPointF(120, 200), Qt::yellow, circles);
        area.window.show();
        ostrel_views_test::PaintRecorder recorder(cable);
        const QRect before = cable->rectToQt(cable->cableBounds()).toAlignedRect();
        cable->setStartPoint(QPointF(50, 300), QPointF(400, 60), Qt::yellow, circles);
        const QRect after = cable->rectToQt(cable->cableBounds()).toAlignedRect();
        const QRegion expected = QRegion(before) + QRegion(after);
        const QRegion painted = recorder.region();
        EXPECT_TRUE(painted.subtracted(expected).isEmpty());
        EXPECT_TRUE(expected.subtracted(painted).isEmpty());
        EXPECT_FALSE(painted.contains(QPoint(580, 20)));
    }
}

TEST(ZVCables, BezierCableDrawsItsCircleOnlyWithTheFlag)
{
    for (bool circles : {false, true}) {
        ZVBezierCable cable(QRectF(0, 0, 100, 100), nullptr);
        cable.setStartPoint(QPointF(20, 80), QPointF(80, 20), Qt::red, circles);
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        cable.renderInto(p);
        p.end();
        // The circle's rightmost point about the start (20 + 9, 80).
        const QColor ring = probe(image, 29, 100 - 1 - 80);
        EXPECT_EQ(ring.lightness() > 200, circles);
        EXPECT_GT(probe(image, 20, 100 - 1 - 75).red(), 200);
    }
}

// ---- screenshots ----

TEST(ZVCablesShots, RoutingAreaWithFourPortTypes)
{
    ZVViewManager::instance().makePortIcons();
    CableArea area(QSizeF(420, 300));
    area.window.setAutoFillBackground(true);
    QPalette palette = area.window.palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 48));
    area.window.setPalette(palette);
    TestModuleBox* top = area.box(QRectF(20, 200, 380, 70));
    TestModuleBox* bottom = area.box(QRectF(20, 40, 250, 70));
    TestModuleBox* gone = area.looseBox(QRectF(330, 10, 100, 60));
    const uint32_t types[] = {kZVPortControl, kZVPortMidi, kZVPortAudio, kZVPortClock};
    std::vector<TestSocket*> outs;
    for (int i = 0; i < 4; ++i) {
        TestSocket* out = area.socket(top, QRectF(15 + 90 * i, 10, 40, 14), 1, types[i], i, 5);
        TestSocket* in = area.socket(bottom, QRectF(10 + 60 * (3 - i), 40, 40, 14), 0, types[i], i, 6);
        out->connectTo(*in);
        outs.push_back(out);
    }
    // An audio cable to a box scrolled away.
    TestSocket* off = area.socket(gone, QRectF(450, 20, 40, 14), 0, kZVPortAudio, 9, 8);
    outs[2]->connectTo(*off);
    outs[1]->setSelected(true);
    const QImage shot = ostrel_views_test::saveShot(&area.window, QStringLiteral("Cables/routing-area"));
    // The selected MIDI cable's end circle, white, 9 points right of its upper end.
    const QPointF end = area.cables->cableEnd(*outs[1]);
    const QColor ring = probe(shot, int(end.x()) + 9, ostrel_views_test::logicalSize(shot).height() - 1 - int(end.y()));
    EXPECT_GT(ring.lightness(), 200);
}

} // namespace
} // namespace ostrel_views
