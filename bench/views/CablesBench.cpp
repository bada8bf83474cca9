// views_cables: one paint of a routing area's cable view with 200 connections of the four port
// types and their icons, against a plain QPainter reference stroking 200 cubic paths between the
// same ends with the same pens, into images of the same size; and one frame while a new
// connection is dragged (the dragged cable moved, then the window's pending repaint delivered
// off screen: the cable's old and new extent, with the boxes and cables under it). One run.
#include "views/ZVViewManager.h"
#include "views/routing/ZVBezierCable.h"
#include "views/routing/ZVCableView.h"
#include "views/support/RoutingTestSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

namespace {

using namespace ostrel_views;
using ostrel_views_test::RoutingDelegate;
using ostrel_views_test::TestModuleBox;
using ostrel_views_test::TestPortRef;
using ostrel_views_test::TestSocket;

constexpr int kCablesBenchW = 1200, kCablesBenchH = 800, kCablesBenchCount = 200;

// Ten boxes in two rows, 20 output sockets in each upper box and 20 inputs in each lower one;
// output i connects to an input of a box further along, so the cables cross the area.
struct CablesBenchArea {
    QWidget window;
    ZVView* doc;
    RoutingDelegate delegate;
    ZVCableView* cables;
    ZVBezierCable* dragged;

    CablesBenchArea()
    {
        ZVViewManager::instance().makePortIcons();
        window.resize(kCablesBenchW, kCablesBenchH);
        doc = new ZVView(QRectF(0, 0, kCablesBenchW, kCablesBenchH), &window);
        std::vector<TestSocket*> ins;
        std::vector<TestSocket*> outs;
        const uint32_t types[] = {kZVPortControl, kZVPortMidi, kZVPortAudio, kZVPortClock};
        for (int b = 0; b < 10; ++b) {
            auto* upper = new TestModuleBox(QRectF(10 + 118 * b, 560, 110, 220), doc);
            auto* lower = new TestModuleBox(QRectF(10 + 118 * b, 20, 110, 220), doc);
            for (int s = 0; s < 20; ++s) {
                const int port = b * 20 + s;
                const QRectF f(10 + 50 * (s % 2), 10 + 10 * (s / 2) * 2, 40, 14);
                auto* out = new TestSocket(f, upper, std::make_shared<TestPortRef>(1, types[port % 4], port, 100 + b),
                                           upper);
                auto* in = new TestSocket(f, lower, std::make_shared<TestPortRef>(0, types[port % 4], port, 200 + b),
                                          lower);
                outs.push_back(out);
                ins.push_back(in);
            }
        }
        for (int i = 0; i < kCablesBenchCount; ++i) outs[i]->connectTo(*ins[(i * 37 + 11) % kCablesBenchCount]);
        delegate.sockets = outs;
        delegate.sockets.insert(delegate.sockets.end(), ins.begin(), ins.end());
        outs[3]->setSelected(true);
        cables = new ZVCableView(QRectF(0, 0, kCablesBenchW, kCablesBenchH), doc);
        cables->setDelegate(&delegate);
        dragged = new ZVBezierCable(QRectF(0, 0, kCablesBenchW, kCablesBenchH), doc);
        dragged->hide();
    }

    // The ends and colours of every drawn connection, as the cable view finds them.
    struct Ends {
        QPointF a, b;
        QColor color;
    };
    std::vector<Ends> ends()
    {
        std::vector<Ends> out;
        for (TestSocket* s : delegate.sockets) {
            const ZMArrayList& list = s->connections();
            for (int32_t i = 0; i < list.size(); ++i)
                if (const ZMPortRef* t = zvPortRefIn(list.objectAtIndex(i)))
                    if (ZVPortSocket* to = delegate.portViewForPortRef(t))
                        out.push_back({cables->cableEnd(*s), cables->cableEnd(*to),
                                       ZVViewManager::colorForPortType(int32_t(s->ref()->portType()))});
        }
        return out;
    }
};

void BM_ViewsCables_CableView200(benchmark::State& state)
{
    CablesBenchArea area;
    QImage target(kCablesBenchW, kCablesBenchH, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    if (area.ends().size() != kCablesBenchCount) state.SkipWithError("not 200 connections");
    for (auto _ : state) {
        QPainter p(&target);
        area.cables->renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cables"] = kCablesBenchCount;
}
BENCHMARK(BM_ViewsCables_CableView200);

// The same 200 curves with the same pens, no icons, no halo, no lookups.
void BM_ViewsCables_PlainQPainter200(benchmark::State& state)
{
    CablesBenchArea area;
    const std::vector<CablesBenchArea::Ends> ends = area.ends();
    QImage target(kCablesBenchW, kCablesBenchH, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setWorldTransform(QTransform(1, 0, 0, -1, 0, kCablesBenchH));
        p.setBrush(Qt::NoBrush);
        for (const CablesBenchArea::Ends& e : ends) {
            const QPointF top = e.b.y() > e.a.y() ? e.b : e.a, bottom = e.b.y() > e.a.y() ? e.a : e.b;
            const double d = (top.y() - bottom.y()) * 0.5;
            QPainterPath path(top);
            path.cubicTo(QPointF(top.x(), top.y() - d), QPointF(bottom.x(), bottom.y() + d), bottom);
            p.setPen(QPen(e.color, 2.0));
            p.drawPath(path);
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cables"] = double(ends.size());
}
BENCHMARK(BM_ViewsCables_PlainQPainter200);

// One frame of a connection drag: the dragged cable follows the pointer in 8-point steps across
// the area, and the window repaints what changed (off screen, into its backing store).
void BM_ViewsCables_DragFrame(benchmark::State& state)
{
    CablesBenchArea area;
    // Argument 0: the same frame with the cable view hidden, to tell what the 200 cables cost.
    if (state.range(0) == 0) area.cables->hide();
    area.window.show();
    area.dragged->show();
    const QPointF start = area.cables->cableEnd(*area.delegate.sockets[5]);
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        const QPointF pointer(100 + (step * 8) % 1000, 300 + (step * 5) % 200);
        area.dragged->setStartPoint(start, pointer, ZVViewManager::colorForPortType(1), true);
        QApplication::processEvents();
        ++step;
    }
}
BENCHMARK(BM_ViewsCables_DragFrame)->Arg(1)->Arg(0);

} // namespace
