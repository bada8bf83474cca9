// oc_ctl_waveform_draw: one paint of the panels' waveform view holding a 2400-value picture at
// 600 × 120 (background, border, grid, the strokes and the three marker bars) against one QPainter
// polyline through the same 2400 points, both into an image of the view's size with a fresh
// painter each time, with the antialiasing the paint events use. A third case hands the view a
// new picture before each paint, as a panel does when a picture arrives. The drum kit's case: its
// eight part pictures (126 points each, 140 x 30) each taking the module's value array as the
// panel does and painted, against eight polylines of the same points.
#include "BenchInterface.h"

#include "base/ParamValueArray.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "views/displays/ZVAudioWaveform.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <array>
#include <cmath>
#include <memory>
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

constexpr int kParts = 8, kPartPoints = 126, kPartWidth = 140, kPartHeight = 30;

// One part's picture as the module answers it: (minimum, maximum) for each of 126 points.
std::vector<float> partPicture(int part)
{
    std::vector<float> v(static_cast<size_t>(2 * kPartPoints));
    for (int i = 0; i < kPartPoints; ++i) {
        const float s = std::sin(float(i) * 0.05f + float(part));
        v[size_t(2 * i)] = -std::fabs(s);
        v[size_t(2 * i + 1)] = std::fabs(s);
    }
    return v;
}

void BM_WaveformDraw_DrumKitEightPictures(benchmark::State& state)
{
    ostrel_bench::BenchInterface ui(4u << 20);
    std::array<std::unique_ptr<ostrel_oc_ctl::ZCPanelWaveform>, kParts> views;
    std::array<ostrel_base::ParamValueArray*, kParts> answers{};
    for (int p = 0; p < kParts; ++p) {
        views[size_t(p)] = std::make_unique<ostrel_oc_ctl::ZCPanelWaveform>(QRectF(0, 0, kPartWidth, kPartHeight), nullptr);
        auto* a = ostrel_base::ParamValueArray::create(ui.mm, 2 * kPartPoints);
        for (float v : partPicture(p)) a->addFloat(v);
        a->retain();
        answers[size_t(p)] = a;
    }
    QImage target(kPartWidth, kPartHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int p = 0; p < kParts; ++p) {
            views[size_t(p)]->showPicture(answers[size_t(p)]);
            QPainter painter(&target);
            views[size_t(p)]->renderInto(painter);
            painter.end();
        }
        benchmark::DoNotOptimize(target.constBits());
    }
    for (ostrel_base::ParamValueArray* a : answers) a->release();
    for (auto& v : views) v.reset();
}
BENCHMARK(BM_WaveformDraw_DrumKitEightPictures);

void BM_WaveformDraw_EightPlainPolylines(benchmark::State& state)
{
    std::array<std::vector<QPointF>, kParts> lines;
    for (int p = 0; p < kParts; ++p) {
        const std::vector<float> values = partPicture(p);
        for (int i = 0; i < 2 * kPartPoints; ++i)
            lines[size_t(p)].emplace_back(7.5 + std::floor(i / 2),
                                          kPartHeight / 2.0 + values[size_t(i)] * (kPartHeight / 2.0 - 7));
    }
    QImage target(kPartWidth, kPartHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const std::vector<QPointF>& points : lines) {
            QPainter p(&target);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(223, 171, 0), 1.0));
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
            p.end();
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WaveformDraw_EightPlainPolylines);

} // namespace
