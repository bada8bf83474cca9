// views_step_rows: what the sequencer panels' step rows cost to paint. A full paint of a 64-step
// slider row (24-point cells, 120 high, value labels on) and the repaint a moving playhead asks of
// it (the two thumbs of the old and the new step), a full paint of a 16 × 32 matrix row, and a
// plain QPainter reference drawing 64 rectangles and 64 short texts in the slider row's area, in
// one run. Each paints into an image with a fresh painter, as a paint event does.
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using ostrel_views::ZVMatrixRow;
using ostrel_views::ZVSliderRow2;

void stepRowsFillSliderRow(ZVSliderRow2& row)
{
    row.setNumColsNumRows(64, 1);
    row.setRangeMode(0);
    row.setDrawVertStripes(true);
    for (int32_t i = 0; i < 64; ++i) row.setStepValueAt(std::round(10.0f * std::sin(i * 0.3f)), i);
    row.recalcViewScalars();
}

void BM_StepRows_SliderRow64FullPaint(benchmark::State& state)
{
    ZVSliderRow2 row(QRectF(0, 0, 1536, 120), nullptr);
    stepRowsFillSliderRow(row);
    QImage target(1536, 120, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        row.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StepRows_SliderRow64FullPaint);

void BM_StepRows_SliderRow64PlayingStep(benchmark::State& state)
{
    ZVSliderRow2 row(QRectF(0, 0, 1536, 120), nullptr);
    stepRowsFillSliderRow(row);
    QImage target(1536, 120, QImage::Format_ARGB32_Premultiplied);
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t next = (step + 1) % 64;
        row.setCurrStep(next);
        QPainter p(&target);
        row.renderRectsInto(p, {row.thumbRectForSlider(step), row.thumbRectForSlider(next)});
        p.end();
        step = next;
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StepRows_SliderRow64PlayingStep);

void BM_StepRows_Matrix16x32FullPaint(benchmark::State& state)
{
    ZVMatrixRow row(QRectF(0, 0, 512, 320), nullptr);
    row.setNumColsNumRows(16, 32);
    for (int32_t s = 0; s < 16; ++s) row.setIntStepValueAt(0x91u << (s % 8), s);
    row.recalcViewScalars();
    QImage target(512, 320, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        row.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StepRows_Matrix16x32FullPaint);

void BM_StepRows_PlainQPainterReference(benchmark::State& state)
{
    QImage target(1536, 120, QImage::Format_ARGB32_Premultiplied);
    const QColor ground(60, 60, 70), thumb(40, 120, 200), text(200, 200, 200);
    QStringList labels;
    for (int32_t i = 0; i < 64; ++i) labels << QString::number(i % 25 - 12);
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(QRect(0, 0, 1536, 120), ground);
        for (int32_t i = 0; i < 64; ++i) p.fillRect(QRect(i * 24 + 7, 20 + (i * 7) % 90, 10, 10), thumb);
        p.setPen(text);
        for (int32_t i = 0; i < 64; ++i) p.drawText(QPointF(i * 24 + 4, 116), labels[i]);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StepRows_PlainQPainterReference);

} // namespace
