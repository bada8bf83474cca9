// The routing column at two sizes in one run: 64 boxes of 12 sockets with 200 cables against 16
// boxes with 50. Three costs: one full redraw of the cable layer, one step of a cable drag (the
// search for the socket under the pointer and the dragged cable only), and the layout of one box
// after its module sends its port definitions again (1006). Under callgrind each has a function
// of its own to toggle on (routingBenchRedraw, routingBenchDragStep, routingBenchRelayout).
#include "BenchInterface.h"

#include "base/ArrayList.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZVModuleRoutingView.h"
#include "oc_ctl/windows/routing/ZVPortView.h"
#include "views/boxes/ZVBox.h"
#include "views/routing/ZVCableView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kRoutingBenchMidi = 1;
constexpr int32_t kRoutingBenchSides = 6; // six outputs and six inputs a box
constexpr const char* kRoutingBenchRef = "Bench_Routing";

class RoutingBench : public ostrel_bench::BenchInterface {
public:
    RoutingBench(int32_t boxes, int32_t cables) : BenchInterface(64u << 20)
    {
        cacheMeta();
        routing = std::make_unique<ostrel_oc_ctl::ZCRoutingCtlr>(main.get(), nullptr);
        routing->setParent(main.get());
        main->setupController(routing.get(), 3);
        for (int32_t b = 0; b < boxes; ++b) {
            const ostrel_base::EntityId eid{9, 3, 3, uint16_t(100 + b)};
            auto* box = routing->addRoutingBox(eid, QStringLiteral("Box %1").arg(b), QStringLiteral("Bench"),
                                               QString::fromLatin1(kRoutingBenchRef), QString(),
                                               QStringLiteral("ZCModRoutingCtlr"), -1, false, portList());
            box->setupBindings();
            boxList.push_back(box);
        }
        // Cable k: from an output of box k to an input of a box further down, at most four an output.
        for (int32_t k = 0; k < cables; ++k) {
            const int32_t from = k % boxes, round = k / boxes;
            const int32_t to = (from + 1 + round) % boxes;
            const int32_t output = round % kRoutingBenchSides, input = k % kRoutingBenchSides;
            const ostrel_base::ParamValue value = ostrel_base::ParamValue::fromPortRef(
                uint8_t(kRoutingBenchMidi), 0, int16_t(input), int16_t(boxList[size_t(to)]->moduleId()));
            boxList[size_t(from)]->updateParamId(uint32_t(20 + output), uint32_t(round / kRoutingBenchSides), &value, 0);
        }
        routing->stackBox()->resize(700, 900);
        routing->stackBox()->show();
        routing->updateLayout(false);
        QApplication::processEvents();
        // The column shows its first boxes (the last box added would otherwise be scrolled to).
        routing->scrollToTop();
        QApplication::processEvents();
        image = QImage(routing->cableView()->size(), QImage::Format_ARGB32_Premultiplied);
        domain->drainAutoreleasePool();
    }
    ~RoutingBench()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        routing.reset();
    }
    RoutingBench(const RoutingBench&) = delete;
    RoutingBench& operator=(const RoutingBench&) = delete;

    // Six inputs (port ids 10 to 15), then six outputs (20 to 25), all MIDI.
    ostrel_base::ArrayList* portList()
    {
        auto* list = ostrel_base::ArrayList::create(mm, 16);
        for (uint32_t direction : {0u, 1u}) {
            for (uint32_t i = 0; i < uint32_t(kRoutingBenchSides); ++i) {
                auto* meta = ostrel_model::PortMeta::create(mm);
                meta->setName(ostrel_base::String::create(mm, direction ? "Out" : "In"));
                meta->setType(kRoutingBenchMidi);
                meta->setDirection(direction);
                meta->setIndex(i);
                meta->setPortId((direction ? 20 : 10) + i);
                list->add(meta);
            }
        }
        return list;
    }

    std::unique_ptr<ostrel_oc_ctl::ZCRoutingCtlr> routing;
    std::vector<ostrel_oc_ctl::ZCModRoutingCtlr*> boxList;
    QImage image;

private:
    void cacheMeta()
    {
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        for (uint32_t id : {10u, 11u, 12u, 13u, 14u, 15u, 20u, 21u, 22u, 23u, 24u, 25u}) {
            auto* p = ostrel_model::ParamMeta::createWithName(mm, "Port", id);
            p->setValueType(ostrel_model::ParamMeta::kValuePortRef);
            p->setArraySize(4);
            meta->addParamMeta(p);
        }
        meta->finalize();
        main->setModuleMeta(meta, QString::fromLatin1(kRoutingBenchRef));
    }
};

__attribute__((noinline)) void routingBenchRedraw(RoutingBench& b)
{
    b.image.fill(Qt::transparent);
    QPainter painter(&b.image);
    b.routing->cableView()->render(&painter);
}

__attribute__((noinline)) ostrel_oc_ctl::ZVPortView* routingBenchDragStep(RoutingBench& b, QPointF windowPoint)
{
    b.routing->routingBgView()->continueCableDragAt(windowPoint);
    return b.routing->routingBgView()->targetPortView();
}

__attribute__((noinline)) void routingBenchRelayout(RoutingBench& b, ostrel_oc_ctl::ZCModRoutingCtlr* box)
{
    auto* message = ostrel_event::PropertyChangedMessage::create(b.mm, box->moduleEid(), ostrel_base::EntityId{},
                                                                 ostrel_oc_ctl::ZCModRoutingCtlr::kPropPortMetas,
                                                                 nullptr, b.portList());
    box->handleEvent(message);
    b.routing->setNeedsLayout(true);
    b.routing->updateLayout(false);
}

int32_t cablesFor(int32_t boxes) { return boxes == 64 ? 200 : 50; }

void BM_RoutingCableRedraw(benchmark::State& state)
{
    const int32_t boxes = int32_t(state.range(0));
    RoutingBench b(boxes, cablesFor(boxes));
    for (auto _ : state) routingBenchRedraw(b);
    state.counters["boxes"] = boxes;
}

void BM_RoutingDragStep(benchmark::State& state)
{
    const int32_t boxes = int32_t(state.range(0));
    RoutingBench b(boxes, cablesFor(boxes));
    // From the first box's first output towards the second box's third input, which is on screen.
    ostrel_oc_ctl::ZVPortView* from = b.boxList[0]->boxPortViews().at(kRoutingBenchSides);
    ostrel_oc_ctl::ZVPortView* over = b.boxList[1]->boxPortViews().at(2);
    b.routing->routingBgView()->startCableDragAt(from->toWindow(from->cablePoint()), from);
    // Inside the input's cable band, at its left end.
    const QPointF target = over->toWindow(QPointF(5, 9));
    for (auto _ : state) benchmark::DoNotOptimize(routingBenchDragStep(b, target));
    if (b.routing->routingBgView()->targetPortView() != over) state.SkipWithError("the drag found no socket");
    b.routing->routingBgView()->endCableDragAt(QPointF(-100, -100));
    state.counters["boxes"] = boxes;
}

void BM_RoutingLayoutAfterPortDefinitions(benchmark::State& state)
{
    const int32_t boxes = int32_t(state.range(0));
    RoutingBench b(boxes, cablesFor(boxes));
    ostrel_oc_ctl::ZCModRoutingCtlr* box = b.boxList[size_t(boxes / 2)];
    for (auto _ : state) {
        routingBenchRelayout(b, box);
        b.domain->drainAutoreleasePool();
        QApplication::processEvents();
    }
    state.counters["boxes"] = boxes;
}

} // namespace

BENCHMARK(BM_RoutingCableRedraw)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutingDragStep)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutingLayoutAfterPortDefinitions)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
