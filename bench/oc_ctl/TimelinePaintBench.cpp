// oc_ctl_timeline_paint: the tracks page's body with many tracks against a few: 64 tracks of 200
// clips each and 8 tracks of 20, at the closest zoom (level 0) and the farthest (level 13). Three
// cases each: one repaint of a 1000 × 640 part of the body (the rows and clips under it, drawn for
// the exposed rectangle only), one zoom change (every row and its clips take the new pixels per
// beat), and one recording tick (the wiper moves one pixel and the page may follow it). The
// repaint should stay within twice the small project's; the tick should not grow with the clips.
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/editors/timeline/ZVTracksBgView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCTracksCtlr;
using ostrel_oc_ctl::ZVPresetClip;
using ostrel_oc_ctl::ZVTimeline;
using ostrel_oc_ctl::ZVTracksBgView;

constexpr int kViewWidth = 1000, kViewHeight = 640;

struct Clock : ostrel_oc_ctl::ZVTimelineDelegate {
    double beat = 0;
    float visibleX = 0;
    double currBeat() const override { return beat; }
    void visibleBodyRange(float* x, float* width) const override
    {
        *x = visibleX;
        *width = kViewWidth;
    }
    void autoscrollTracks(float x) override { visibleX = x; }
};

// A body document as the page builds it: one row of 40 points per track, clips spread over the
// song, the rows placed from the top.
struct Body {
    Body(int tracks, int clips, int zoomLevel)
    {
        const float ppb = ZCTracksCtlr::pixelsPerBeatForZoomLevel(zoomLevel);
        const float width = ppb * ZCTracksCtlr::kLengthInBeats;
        bg = std::make_unique<ZVTracksBgView>(QRectF(0, 0, width, tracks * ZCTracksCtlr::kTrackHeight));
        bg->setTimelineDelegate(&clock);
        bg->setPixelsPerBeat(ppb);
        bg->showWiper();
        const double spacing = double(ZCTracksCtlr::kLengthInBeats) / clips;
        for (int t = 0; t < tracks; ++t) {
            auto* row = new ZVTimeline(QRectF(0, bg->height() - (t + 1) * ZCTracksCtlr::kTrackHeight, width,
                                              ZCTracksCtlr::kTrackHeight),
                                       bg.get());
            row->setPixelsPerBeat(ppb);
            row->setGroupColor(QColor::fromHsv((t * 37) % 360, 140, 200));
            row->setDisabledColor(QColor(120, 120, 120));
            row->setBackgroundColor(QColor(40, 40, 44));
            row->setAltColor(QColor(60, 60, 64));
            row->setDetail1Color(QColor(90, 90, 96));
            row->setDetail2Color(QColor(140, 140, 150));
            for (int c = 0; c < clips; ++c) {
                const double start = c * spacing;
                row->addClip(new ZVPresetClip(QStringLiteral("Preset"), c, c % 8, start, start + spacing * 0.75, row));
            }
            rows.push_back(row);
        }
        bg->resize(int(width), int(tracks * ZCTracksCtlr::kTrackHeight));
        // Shown, as on the page: the rows' pending moves and resizes are done before the first
        // measured paint.
        bg->show();
        QCoreApplication::processEvents();
    }
    void zoomTo(int level)
    {
        const float ppb = ZCTracksCtlr::pixelsPerBeatForZoomLevel(level);
        bg->resize(int(ppb * ZCTracksCtlr::kLengthInBeats), bg->height());
        bg->setPixelsPerBeat(ppb);
        for (ZVTimeline* row : rows) row->setPixelsPerBeat(ppb);
    }
    Clock clock;
    std::unique_ptr<ZVTracksBgView> bg;
    std::vector<ZVTimeline*> rows;
};

void BM_TimelineRepaint(benchmark::State& state)
{
    Body body(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    QImage target(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    // The part of the song on show: a stretch in the middle, from the top row down.
    const int x0 = std::max(0, body.bg->width() / 2 - kViewWidth / 2);
    const QRegion exposed(QRect(x0, 0, kViewWidth, kViewHeight));
    for (auto _ : state) {
        QPainter p(&target);
        body.bg->render(&p, QPoint(-x0, 0), exposed);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TimelineRepaint)->Args({8, 20, 0})->Args({64, 200, 0})->Args({8, 20, 13})->Args({64, 200, 13});

void BM_TimelineZoomChange(benchmark::State& state)
{
    Body body(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const int from = int(state.range(2));
    const int to = from == 0 ? 1 : from - 1;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        body.zoomTo(flip ? to : from);
    }
}
BENCHMARK(BM_TimelineZoomChange)->Args({8, 20, 0})->Args({64, 200, 0})->Args({8, 20, 13})->Args({64, 200, 13});

void BM_TimelineRecordingTick(benchmark::State& state)
{
    Body body(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const double step = 1.0 / body.bg->pixelsPerBeat(); // one pixel a tick
    for (auto _ : state) {
        body.clock.beat += step;
        body.bg->animate();
        benchmark::DoNotOptimize(body.bg->wiperX());
    }
}
BENCHMARK(BM_TimelineRecordingTick)->Args({8, 20, 0})->Args({64, 200, 0})->Args({8, 20, 13})->Args({64, 200, 13});

} // namespace
