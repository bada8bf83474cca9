// The sampler panel's buffer panels at the interface tick: every tick each buffer reports where
// its four playback taps are (1507, a value array of four positions, the buffer in the argument)
// and the two channels of its audio input report their levels (677, one value per channel; each
// buffer on an input of its own). BM_oc_ctl_buffer_tick/<buffers> delivers one such tick to the
// real sampler panel (the panel's property handling, the buffer panels, their waveform views and
// meters) with 32 buffer panels and with 4, the panel not on screen (as in a stack not shown): a
// tick's cost grows with the buffers' reports, not with reports times buffers, and the views ask
// for no repaint (target: 32 within 10x of 4).
//
// BM_oc_ctl_buffer_tap_paint shows the panel and records the paint regions the waveform views
// get from one tick of tap moves: counters "tap_paint_px" (the painted area of one view for one
// tick, in pixels), "view_px" (the view's whole area) and "tap_paint_columns" (the painted
// area over the view's height: about 3 pixels for each old and each new line, four taps).
//
// Instructions, both sizes in one run, each under its own name:
//   OC_CTL_BUFFER_TICK_ITERATIONS=200 valgrind --tool=callgrind --toggle-collect='*bufferTickOf*'
//       ./bench_oc_ctl_buffer_tick --benchmark_filter='BM_oc_ctl_buffer_tick/'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep bufferTickOf
// Each function's count divided by the iterations is one tick.
#include "BenchInterface.h"

#include "base/Domain.h"
#include "base/EntityId.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "views/boxes/ZVBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using ostrel_module::RuzirIdaveze;
using ostrel_oc_ctl::ZCRuzirIdavezeCtlr;

constexpr int32_t kBufferBenchTaps = 4;

void bufferBenchIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_BUFFER_TICK_ITERATIONS")) b->Iterations(std::atoll(n));
}

// The sampler panel on the module's definitions with `buffers` buffer panels, each on its own
// audio input, and one tick's reports made once and kept.
class BufferBenchPanel : public ostrel_bench::BenchInterface {
public:
    explicit BufferBenchPanel(int32_t buffers) : BenchInterface(256u << 20), buffers_(buffers)
    {
        main->setModuleMeta(RuzirIdaveze::createModuleMeta(mm), QString::fromLatin1(RuzirIdaveze::kRefStr));
        panel = std::make_unique<ZCRuzirIdavezeCtlr>(
            QStringLiteral("Sampler"), QString::fromLatin1(RuzirIdaveze::kName), QString::fromLatin1(RuzirIdaveze::kRefStr),
            ostrel_base::EntityId{9, 3, 3, 1}, QStringLiteral("RuzirIdavezeProto"), main.get());
        panel->setupBindings();
        panel->buffersAnnounced(buffers);
        for (int32_t b = 0; b < buffers; ++b) {
            const ostrel_base::ParamValue input = ostrel_base::ParamValue::fromInt(b);
            panel->updateParamId(ZCRuzirIdavezeCtlr::kParamBufferAudioInput, uint32_t(b), &input, 0);
            auto* taps = ostrel_base::ParamValueArray::create(mm, 0, kBufferBenchTaps);
            for (int32_t t = 0; t < kBufferBenchTaps; ++t) taps->addFloat(0);
            auto* change = ostrel_event::PropertyChangedMessage::create(
                mm, ostrel_base::EntityId{2, 3, 3, 1}, ostrel_base::EntityId{},
                ZCRuzirIdavezeCtlr::kPropPlayPositions, ostrel_base::Integer::create(mm, b), taps);
            change->retain();
            taps_.push_back(taps);
            reports_.push_back(change);
        }
        domain->drainAutoreleasePool();
    }
    ~BufferBenchPanel()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        for (ostrel_base::Event* e : reports_) e->release();
        panel.reset();
    }
    BufferBenchPanel(const BufferBenchPanel&) = delete;
    BufferBenchPanel& operator=(const BufferBenchPanel&) = delete;

    // The next tick's positions (every tap a little further on) and levels.
    void nextTick(int32_t tick)
    {
        for (ostrel_base::ParamValueArray* taps : taps_)
            for (int32_t t = 0; t < kBufferBenchTaps; ++t)
                taps->setValue(uint32_t(t), ostrel_base::ParamValue::fromFloat(float((tick + 20 * t) % 97 + 1)));
        level_ = -40.0f + float(tick % 30);
    }
    // One tick: every buffer's taps, then every input channel's level.
    void deliver()
    {
        for (ostrel_base::Event* e : reports_) panel->handleEvent(e);
        for (int32_t ch = 0; ch < 2 * buffers_; ++ch) {
            const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromFloat(level_ - float(ch % 2));
            panel->updateParamId(ZCRuzirIdavezeCtlr::kParamAudioInputLevels, uint32_t(ch), &v, 0);
        }
    }

    std::unique_ptr<ZCRuzirIdavezeCtlr> panel;

private:
    int32_t buffers_ = 0;
    float level_ = -40.0f;
    std::vector<ostrel_base::ParamValueArray*> taps_;
    std::vector<ostrel_base::Event*> reports_;
};

// A function per size, so that callgrind counts each apart (the size stored, so that the two
// bodies differ and are never folded into one).
volatile int bufferTickBuffers = 0;
template <int Buffers>
__attribute__((noinline)) void bufferTickOf(BufferBenchPanel& p)
{
    bufferTickBuffers = Buffers;
    p.deliver();
    benchmark::ClobberMemory();
}

void BM_oc_ctl_buffer_tick(benchmark::State& state)
{
    const auto buffers = int32_t(state.range(0));
    BufferBenchPanel p(buffers);
    int32_t tick = 1;
    for (auto _ : state) {
        state.PauseTiming();
        p.nextTick(tick++);
        state.ResumeTiming();
        if (buffers == 32)
            bufferTickOf<32>(p);
        else
            bufferTickOf<4>(p);
        state.PauseTiming();
        // The repaints the tick asked for are Qt's to merge; emptied so every tick does the same.
        QCoreApplication::sendPostedEvents();
        p.domain->drainAutoreleasePool();
        state.ResumeTiming();
    }
    state.counters["buffers"] = double(buffers);
}
BENCHMARK(BM_oc_ctl_buffer_tick)->Arg(32)->Arg(4)->Apply(bufferBenchIterations)->Unit(benchmark::kMicrosecond);

// The paint regions each waveform view gets between two resets.
class BufferBenchPaints : public QObject {
public:
    std::map<QObject*, QRegion> regions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) regions[watched] += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

void bufferBenchSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

double bufferBenchArea(const QRegion& region)
{
    double area = 0;
    for (const QRect& r : region) area += double(r.width()) * double(r.height());
    return area;
}

// The panel on show with four buffers: one tick of tap moves repaints the old and new lines of
// each tap, not the waveform (levels are left out: the meters are not the waveform's).
void BM_oc_ctl_buffer_tap_paint(benchmark::State& state)
{
    BufferBenchPanel p(4);
    QWidget* window = p.panel->bodyView();
    window->resize(window->sizeHint().expandedTo(QSize(900, 700)));
    window->show();
    p.nextTick(1);
    p.deliver();
    bufferBenchSettle();
    BufferBenchPaints paints;
    ostrel_oc_ctl::ZVAudioWaveView* view = p.panel->bufferCtlr(0)->audioWaveView();
    view->installEventFilter(&paints);
    double widest = 0;
    int32_t tick = 2;
    for (auto _ : state) {
        p.nextTick(tick++);
        for (int32_t b = 0; b < 4; ++b) {
            ostrel_oc_ctl::ZCBufferCtlr* buffer = p.panel->bufferCtlr(b);
            auto* taps = ostrel_base::ParamValueArray::create(p.mm, 0, kBufferBenchTaps);
            for (int32_t t = 0; t < kBufferBenchTaps; ++t)
                taps->addFloat(float((tick + 20 * t) % 97 + 1));
            buffer->updateDisplayForPlaybackTaps(taps);
            taps->release();
        }
        bufferBenchSettle();
        for (const auto& entry : paints.regions) widest = std::max(widest, bufferBenchArea(entry.second));
        paints.regions.clear();
    }
    const double viewArea = double(view->width()) * double(view->height());
    state.counters["tap_paint_px"] = widest;
    state.counters["view_px"] = viewArea;
    state.counters["tap_paint_columns"] = view->height() > 0 ? widest / double(view->height()) : 0;
    state.counters["view_visible"] = view->isVisible() ? 1 : 0;
}
BENCHMARK(BM_oc_ctl_buffer_tap_paint)->Iterations(30);

} // namespace
