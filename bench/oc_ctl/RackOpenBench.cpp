// Opening a project's rack: a rack window controller receiving the stack-added messages (1102)
// of a project, as the session sends them when a project opens, each making its stack
// controller, column and coloured tab; then the rack closed. 64 stacks against 8 in the same
// run: the "per_stack" counters of the two runs should agree when adding a stack costs the
// same whatever the number of stacks before it. No dispatcher answers here: the color
// requests of the stacks are dropped.
#include "BenchInterface.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using ostrel_base::EntityId;
using ostrel_oc_ctl::ZCRackCtlr;

// The session's announcement of stack `id` at the end of the rack (type 1 the clock stack).
ostrel_base::Event* rackBenchAddGroup(ostrel_base::MemoryManager* mm, const EntityId& session, const EntityId& rack,
                                      uint16_t id)
{
    auto* list = ostrel_base::ArrayList::create(mm, 4);
    list->add(ostrel_base::Integer::create(mm, -1));
    list->add(ostrel_base::Integer::create(mm, id == 1 ? ZCRackCtlr::kClockStack : ZCRackCtlr::kNormalStack));
    list->add(ostrel_base::EntityRef::create(mm, EntityId{2, 4, 5, uint16_t(1000 + id)}));
    list->add(ostrel_base::EntityRef::create(mm, EntityId{2, 4, 5, uint16_t(2000 + id)}));
    const std::string name = "Stack " + std::to_string(id);
    return ostrel_event::ModelEditedMessage::create(mm, ZCRackCtlr::kAddGroup, 0, session, rack,
                                                    EntityId{2, 4, 3, id}, ostrel_base::String::create(mm, name.c_str()),
                                                    list);
}

void BM_oc_ctl_rack_open(benchmark::State& state)
{
    ostrel_bench::BenchInterface ui(16u << 20);
    const auto stacks = uint16_t(state.range(0));
    const EntityId session{2, 4, 2, 1};
    for (auto _ : state) {
        auto rack = std::make_unique<ZCRackCtlr>(ui.main.get());
        ui.main->setupController(rack.get(), 3);
        rack->setSessionEid(session);
        for (uint16_t id = 1; id <= stacks; ++id) rack->handleEvent(rackBenchAddGroup(ui.mm, session, rack->selfEid(), id));
        benchmark::DoNotOptimize(rack->numGroups());
        rack->close();
        rack.reset();
        ui.domain->drainAutoreleasePool();
    }
    state.counters["stacks"] = double(stacks);
    state.counters["per_stack"] =
        benchmark::Counter(double(stacks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_oc_ctl_rack_open)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
