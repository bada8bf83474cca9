// The Livid Ohm RGB dispatch:
//
// - LedFromPadEvent: a one-pad colour event (7570) handed to the dispatch, the LED image
//   changed, and the flush that builds the 50-byte LED message and sends it to a port that
//   drops it; against LedByHand: the same 50 bytes packed by hand from an image of Ohm values
//   into the same endpoint and flushed, in the same run. Per-item figures are per message.
// - PadDecode: one grid note from the device through the dispatch's decoding (column-major
//   pads) to a rack-edit request delivered to a manager stand-in of the same domain (the
//   request's making and delivery included), against PlainSwitch: the same three bytes decoded
//   to row and column by a plain switch. Per-item figures are per note.
//
// For instruction counts, one benchmark at a time, the total divided by the iteration count:
//
//   OHMRGBBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*ohmLedFromEvent*'
//       --toggle-collect='*ohmLedByHand*' --toggle-collect='*ohmPadDecode*' --toggle-collect='*ohmPlainSwitch*'
//       ./bench_OhmRgbBench '--benchmark_filter=^BM_OhmLedFromPadEvent$'

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/OhmRemoteDispatch.h"
#include "plat/MidiOutputPort.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

void ohmIterations(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "OHMRGBBENCH_ITERATIONS"); }

class OhmDropPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t length, uint64_t) override { bytes += length; }
    uint64_t bytes = 0;
};

class OhmCountingManager : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override { ++count; }
    uint64_t count = 0;
};

struct OhmSetup {
    OhmSetup()
    {
        mm = ostrel_base::MemoryManager::create(1 << 22, false);
        domain = ostrel_base::Domain::create(mm, 1, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->setLogLevel(ostrel_base::kLogError);
        auto str = [this](const char* t) { return ostrel_base::String::create(mm, t); };
        sources = ostrel_base::HashMap::create(mm, 0, 7);
        destinations = ostrel_base::HashMap::create(mm, 0, 7);
        sources->retain();
        destinations->retain();
        source = MidiEndpoint::create(mm);
        source->setupForPort(str("Ohm In"), "Ohm In", MidiEndpoint::kDirInput);
        sources->set(str("Ohm In"), source);
        out = MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Ohm Out"), "Ohm Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Ohm Out"), out);
        OhmControllerSpec* spec = OhmControllerSpec::create(mm);
        spec->setMidiInputName(0, str("Ohm In"));
        spec->setMidiOutputName(0, str("Ohm Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<OhmRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        dispatch->retain();
        manager = ostrel_base::Object::construct<OhmCountingManager>(mm);
        manager->initWithScope(0, 6);
        manager->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        dispatch->setMode(2, 1); // rack edit: pads go to the manager
        dispatch->serviceCycle(nullptr);
        // Pad (3, 5): note 8 x 5 + 3.
        note = MidiEvent::createNoteOn(mm, 0, float(8 * 5 + 3), 100.0f / 127.0f);
        note->retain();
        padEvent = ostrel_base::StandardMessage::create(mm, OhmRemoteDispatch::kPadColour, ostrel_base::EntityId{},
                                                        dispatch->getEntityId(), ostrel_base::Integer::create(mm, 7),
                                                        ostrel_base::Integer::create(mm, 15));
        padEvent->retain();
        for (uint32_t i = 0; i < 64; ++i)
            image[i] = uint8_t(i % 7);
        domain->drainAutoreleasePool();
    }
    ~OhmSetup()
    {
        note->release();
        padEvent->release();
        out->setOutputPort(nullptr);
        dispatch->shutdown();
        dispatch->release();
        manager->release();
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    MidiEndpoint* source = nullptr;
    MidiOutputEndpoint* out = nullptr;
    OhmDropPort port;
    OhmRemoteDispatch* dispatch = nullptr;
    OhmCountingManager* manager = nullptr;
    MidiEvent* note = nullptr;
    ostrel_base::StandardMessage* padEvent = nullptr;
    uint8_t image[64]{};
};

__attribute__((noinline)) void ohmLedFromEvent(OhmSetup& s)
{
    s.dispatch->handleEvent(s.padEvent, nullptr, nullptr);
    s.dispatch->flush();
}

// The message written out byte by byte, as a caller without the dispatch would.
__attribute__((noinline)) void ohmLedByHand(OhmSetup& s)
{
    uint8_t m[50] = {0xF0, 0x00, 0x01, 0x61, 0x07, 0x04};
    const uint8_t* v = s.image;
    uint32_t at = 6;
    for (int c = 7; c >= 0; --c) {
        m[at++] = uint8_t(v[c] + 8 * v[16 + c]);
        m[at++] = uint8_t(v[32 + c] + 8 * v[48 + c]);
        m[at++] = uint8_t(v[8 + c] + 8 * v[24 + c]);
        m[at++] = uint8_t(v[40 + c] + 8 * v[56 + c]);
    }
    for (; at < 49; ++at)
        m[at] = 0;
    m[49] = 0xF7;
    s.out->addMidiMsg(0, 0, 50, m);
    s.out->flush();
}

void BM_OhmLedFromPadEvent(benchmark::State& state)
{
    OhmSetup s;
    s.port.bytes = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        ohmLedFromEvent(s);
        ++n;
    }
    if (s.port.bytes != n * 50)
        state.SkipWithError("a message did not reach the port whole");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_OhmLedFromPadEvent)->Apply(ohmIterations);

void BM_OhmLedByHand(benchmark::State& state)
{
    OhmSetup s;
    s.port.bytes = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        ohmLedByHand(s);
        ++n;
    }
    if (s.port.bytes != n * 50)
        state.SkipWithError("a message did not reach the port whole");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_OhmLedByHand)->Apply(ohmIterations);

__attribute__((noinline)) void ohmPadDecode(OhmSetup& s)
{
    if (s.dispatch->acceptsMidiEvent(s.source, s.note))
        s.dispatch->handleMidiEvent(s.source, s.note);
}

uint64_t ohmPlainSum = 0;
__attribute__((noinline)) void ohmPlainSwitch(const uint8_t* bytes)
{
    switch (bytes[0] & 0xF0) {
    case 0x90:
    case 0x80:
        if (bytes[1] < 64)
            ohmPlainSum += (bytes[1] & 7u) * 8u + (bytes[1] >> 3);
        break;
    default:
        break;
    }
}

void BM_OhmPadDecode(benchmark::State& state)
{
    OhmSetup s;
    s.manager->count = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        ohmPadDecode(s);
        if (++n % 64 == 0)
            s.domain->drainAutoreleasePool();
    }
    if (s.manager->count != n)
        state.SkipWithError("a pad did not reach the manager");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_OhmPadDecode)->Apply(ohmIterations);

void BM_OhmPlainSwitch(benchmark::State& state)
{
    const uint8_t bytes[3] = {0x90, 8 * 5 + 3, 100};
    uint64_t n = 0;
    for (auto _ : state) {
        ohmPlainSwitch(bytes);
        ++n;
    }
    benchmark::DoNotOptimize(ohmPlainSum);
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_OhmPlainSwitch)->Apply(ohmIterations);

} // namespace
