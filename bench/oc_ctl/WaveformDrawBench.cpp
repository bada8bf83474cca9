// oc_ctl_waveform_draw: one paint of the panels' waveform view holding a 2400-value picture at
// 600 × 120 (background, border, grid, the strokes and the three marker bars) against one QPainter
// polyline through the same 2400 points, both into an image of the view's size with a fresh
// painter each time, with the antialiasing the paint events use. A third case hands the view a
// new picture before each paint, as a panel does when a picture arrives.
#include "views/displays/ZVAudioWaveform.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <cmath>
#include <vector>

namespace {

using ostrel_views::ZVAudioWaveform;

constexpr int kWidth = 600, kHeight = 120, kValues = 2400;

std::vector<float> wavePicture(float phase)
{
    std::vector<float> v(static_cast<size_t>(kValues));
    for (int i = 0; i < kValues / 2; ++i) {
        const float s = std::sin(float(i) * 0.01f + phase);
        v[size_t(2 * i)] = -std::fabs(s);
        v[size_t(2 * i + 1)] = std::fabs(s);
    }
    return v;
}

void BM_WaveformDraw_AudioWaveform2400(benchmark::State& state)
{
    ZVAudioWaveform view(QRectF(0, 0, kWidth, kHeight), nullptr);
    const std::vector<float> values = wavePicture(0);
    view.setAudioSamples(values.data(), kValues);
    view.setLoopStart(20);
    view.setLoopEnd(80);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        view.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WaveformDraw_AudioWaveform2400);

void BM_WaveformDraw_NewPictureAndPaint2400(benchmark::State& state)
{
    ZVAudioWaveform view(QRectF(0, 0, kWidth, kHeight), nullptr);
    const std::vector<float> a = wavePicture(0), b = wavePicture(1);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        view.setAudioSamples((flip ? a : b).data(), kValues);
        QPainter p(&target);
        view.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WaveformDraw_NewPictureAndPaint2400);

void BM_WaveformDraw_PlainPolyline2400(benchmark::State& state)
{
    const std::vector<float> values = wavePicture(0);
    std::vector<QPointF> points;
    points.reserve(kValues);
    for (int i = 0; i < kValues; ++i)
        points.emplace_back(7.5 + std::floor(i / 2), kHeight / 2.0 + values[size_t(i)] * (kHeight / 2.0 - 7));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(223, 171, 0), 1.0));
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WaveformDraw_PlainPolyline2400);

} // namespace
