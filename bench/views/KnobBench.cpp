// views_knob: one full paint of a 30-point knob in each look (the flat disc with gutter and
// value arcs; the embossed picture over a thin arc), against a plain QPainter reference drawing
// one disc and two arcs of the same size, in the same run; and 64 knobs painted one after the
// other, as a panel full of knobs repaints. Each paint takes a fresh painter, as a paint event
// does, into the same kind of image.
#include "views/ZVViewManager.h"
#include "views/controls/ZVKnob.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <memory>
#include <vector>

namespace {

using ostrel_views::ZVKnob;
using ostrel_views::ZVViewManager;

std::unique_ptr<ZVKnob> knobBenchMake(uint32_t style, float value)
{
    auto knob = std::make_unique<ZVKnob>(QRectF(0, 0, 30, 30), nullptr);
    knob->setViewStyle(style);
    knob->setBackgroundColor(ZVViewManager::instance().getColor("Gray3Clr"));
    knob->setFloatValue(value);
    return knob;
}

void knobBenchPaint(benchmark::State& state, uint32_t style)
{
    ZVViewManager::instance();
    const auto knob = knobBenchMake(style, 0.7f);
    QImage target(30, 30, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        knob->renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ViewsKnob_VectorLook(benchmark::State& state) { knobBenchPaint(state, 2); }
BENCHMARK(BM_ViewsKnob_VectorLook);

void BM_ViewsKnob_BitmapLook(benchmark::State& state) { knobBenchPaint(state, 1); }
BENCHMARK(BM_ViewsKnob_BitmapLook);

// The reference: a disc and two round-capped arcs of the knob's size, antialiased like the kit.
void BM_ViewsKnob_PlainQPainter(benchmark::State& state)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const QColor disc = mgr.getColor("z3ModStdBg"), gutter = mgr.getColor("Gray3Clr"), arc = mgr.getColor("z3MainSel");
    const QRectF arcBox(3, 3, 24, 24);
    QImage target(30, 30, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(0, 0, 30, 30));
        QPen pen(gutter, 6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(arcBox, -55 * 16, 290 * 16);
        pen.setColor(arc);
        p.setPen(pen);
        p.drawArc(arcBox, 32 * 16, 203 * 16);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsKnob_PlainQPainter);

// 64 knobs of one look (argument: the view style), each with its own value.
void BM_ViewsKnob_64Knobs(benchmark::State& state)
{
    ZVViewManager::instance();
    std::vector<std::unique_ptr<ZVKnob>> knobs;
    for (int i = 0; i < 64; ++i) knobs.push_back(knobBenchMake(uint32_t(state.range(0)), float(i) / 63.0f));
    QImage target(30, 30, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const auto& knob : knobs) {
            QPainter p(&target);
            knob->renderInto(p);
            p.end();
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsKnob_64Knobs)->Arg(1)->Arg(2);

} // namespace
