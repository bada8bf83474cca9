// views_meters: one paint of a 2-channel, 150-point audio meter with every light lit and of a bar
// meter of the same size, each against plain QPainter calls filling the same rectangles, and one
// paint of a 200-column waveform trace (a new value each time, as on the interface tick) against
// one drawLines of 200 segments; all in one run, into images of the views' sizes with a fresh
// painter each time, with the antialiasing the paint events use.
#include "views/ZVViewManager.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVWaveform.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLineF>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

using ostrel_views::ZVAudioMeter;
using ostrel_views::ZVMeter;
using ostrel_views::ZVViewManager;
using ostrel_views::ZVWaveform;

constexpr int kMeterWidth = 12, kMeterHeight = 150;
constexpr double kChannelWidth = kMeterWidth / 2 - 2;

// The plain reference of a meter paint: the background and two empty strips, then what
// `channel` draws into each strip (x of the strip, channel index).
template <class Channel>
void metersBenchPlain(benchmark::State& state, const Channel& channel)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const QColor bg = mgr.getColor("Gray2Clr"), strip = mgr.getColor("Gray1Clr");
    QImage target(kMeterWidth, kMeterHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillRect(QRectF(0, 0, kMeterWidth, kMeterHeight), bg);
        for (int c = 0; c < 2; ++c) {
            const double x = c * (kChannelWidth + 2);
            p.fillRect(QRectF(x, 0, kChannelWidth, kMeterHeight), strip);
            channel(p, x, c);
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void metersBenchPaint(benchmark::State& state, ostrel_views::ZVView& view, QImage& target)
{
    for (auto _ : state) {
        QPainter p(&target);
        view.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ViewsMeters_AudioMeterAllLit(benchmark::State& state)
{
    ZVAudioMeter meter(QRectF(0, 0, kMeterWidth, kMeterHeight), nullptr);
    meter.setMinValue(-90);
    meter.setMaxValue(6);
    meter.setFloatValueIndexForTag(0, 0, 0);
    meter.setFloatValueIndexForTag(0, 1, 0);
    if (meter.litLights(0) != meter.numLights()) state.SkipWithError("not every light is lit");
    QImage target(kMeterWidth, kMeterHeight, QImage::Format_ARGB32_Premultiplied);
    metersBenchPaint(state, meter, target);
    state.counters["lights"] = 2.0 * meter.numLights();
}
BENCHMARK(BM_ViewsMeters_AudioMeterAllLit);

// The same rectangles in the same colours: the background, two empty strips, 2 × 50 lights.
void BM_ViewsMeters_AudioMeterPlainQPainter(benchmark::State& state)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const QColor main = mgr.getColor("z3MainSel");
    const int lights = kMeterHeight / 3, yellowFrom = static_cast<int>(lights * mgr.meterValueAt(-6.0f));
    metersBenchPlain(state, [&](QPainter& p, double x, int) {
        for (int j = 0; j < lights; ++j)
            p.fillRect(QRectF(x, j * 3, kChannelWidth, 2),
                       j == lights - 1 ? QColor(Qt::red) : (j >= yellowFrom ? QColor(Qt::yellow) : main));
    });
}
BENCHMARK(BM_ViewsMeters_AudioMeterPlainQPainter);

void BM_ViewsMeters_BarMeter(benchmark::State& state)
{
    ZVMeter meter(QRectF(0, 0, kMeterWidth, kMeterHeight), nullptr);
    meter.setFloatValueIndexForTag(0.8f, 0, 0);
    meter.setFloatValueIndexForTag(0.6f, 1, 0);
    QImage target(kMeterWidth, kMeterHeight, QImage::Format_ARGB32_Premultiplied);
    metersBenchPaint(state, meter, target);
}
BENCHMARK(BM_ViewsMeters_BarMeter);

void BM_ViewsMeters_BarMeterPlainQPainter(benchmark::State& state)
{
    const QColor main = ZVViewManager::instance().getColor("z3MainSel");
    metersBenchPlain(state, [&](QPainter& p, double x, int c) {
        p.fillRect(QRectF(x, 0, kChannelWidth, kMeterHeight * (c == 0 ? 0.8 : 0.6)), main);
    });
}
BENCHMARK(BM_ViewsMeters_BarMeterPlainQPainter);

void BM_ViewsMeters_Waveform200(benchmark::State& state)
{
    ZVWaveform trace(QRectF(0, 0, 214, 100), nullptr);
    for (int i = 0; i < 200; ++i) trace.addValue(std::sin(float(i) * 0.0628f));
    QImage target(214, 100, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        trace.addValue(std::sin(float(++i) * 0.0628f));
        QPainter p(&target);
        trace.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsMeters_Waveform200);

void BM_ViewsMeters_DrawLines200(benchmark::State& state)
{
    std::vector<QLineF> lines;
    for (int i = 0; i < 200; ++i) lines.emplace_back(7.5 + i, 50, 7.5 + i, 50 + 40 * std::sin(i * 0.0628));
    QImage target(214, 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(255, 0, 0), 1.0));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsMeters_DrawLines200);

} // namespace
