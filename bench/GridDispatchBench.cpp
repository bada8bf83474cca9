// The pad-grid dispatch of every model (0 classic, 1 MK2, 2 X, 3 PRO, 4 PRO 3, 5 Mini 3):
//
// - PadDecode: one pad note from the device through the dispatch's decoding to a rack-edit
//   request delivered to a manager stand-in of the same domain (the message's making and
//   delivery included), against PlainSwitch: the same three bytes decoded to row and column by
//   a plain switch, in the same run. Per-item figures are per note.
// - FrameToBytes: a full 78-integer frame turned into the device's messages on the output
//   endpoint and flushed to a port that drops them (classic 40 messages, the MK2 family 76),
//   against DirectBytes: the same number of three-byte messages written straight into the
//   endpoint and flushed.
// - FrameToJackRing: the same frame flushed to the JACK MIDI sender that a JACK destination
//   gets, from this thread (not the process callback), so the bytes land in the sender's ring
//   for the next cycle; against DirectToJackRing: the frame's bytes, made once, handed to the
//   same sender as one packet. No server is needed for the ring: the sender is renewed (an empty
//   ring) every 16 frames with the timer paused, and a run in which a packet was dropped is
//   marked an error.
//
// For instruction counts, one benchmark at a time, the total divided by the iteration count:
//
//   GRIDDISPATCHBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*gridPadDecode*'
//       --toggle-collect='*plainPadSwitch*' --toggle-collect='*gridFrame*' --toggle-collect='*directFrame*'
//       --toggle-collect='*gridRingFrame*' --toggle-collect='*directRingFrame*' ./bench_GridDispatchBench
//       '--benchmark_filter=^BM_FrameToJackRing/1$'

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "plat/MidiOutputPort.h"
#include "plat/midi/JackMidiSender.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

// A fixed iteration count for instruction counting: GRIDDISPATCHBENCH_ITERATIONS=n.
void gridDispatchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "GRIDDISPATCHBENCH_ITERATIONS");
}

class DropPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t length, uint64_t) override { bytes += length; }
    uint64_t bytes = 0;
};

class CountingManager : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override { ++count; }
    uint64_t count = 0;
};

GridControllerSpec* makeSpec(ostrel_base::MemoryManager* mm, int model)
{
    switch (model) {
    case 1: return Lpad2ControllerSpec::create(mm);
    case 2: return LpadXControllerSpec::create(mm);
    case 3: return LpadProControllerSpec::create(mm);
    case 4: return LpadPro3ControllerSpec::create(mm);
    case 5: return LpadMini3ControllerSpec::create(mm);
    default: return GridControllerSpec::create(mm);
    }
}

struct Setup {
    explicit Setup(int model)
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
        source->setupForPort(str("Pads In"), "Pads In", MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), source);
        out = MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Pads Out"), "Pads Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
        GridControllerSpec* spec = makeSpec(mm, model);
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<GridRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        dispatch->retain();
        manager = ostrel_base::Object::construct<CountingManager>(mm);
        manager->initWithScope(0, 6);
        manager->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        dispatch->setMode(2, 1); // rack edit: pads go to the manager
        dispatch->serviceCycle(nullptr);
        // Pad (3, 5) in the model's numbering.
        padNote = model == 0 ? 16 * 3 + 5 : 10 * (7 - 3) + 5 + 11;
        note = MidiEvent::createNoteOn(mm, 0, float(padNote), 100.0f / 127.0f);
        note->retain();
        frame = ostrel_base::ParamValueArray::create(mm, 78);
        frame->addValue(ostrel_base::ParamValue::fromInt(8));
        frame->addValue(ostrel_base::ParamValue::fromInt(8));
        const int32_t codes[] = {12, 13, 15, 28, 29, 60, 62, 63};
        for (int32_t i = 0; i < 76; ++i)
            frame->addValue(ostrel_base::ParamValue::fromInt(codes[i % 8]));
        frameMessage = ostrel_base::StandardMessage::create(mm, GridRemoteDispatch::kFrame, ostrel_base::EntityId{},
                                                            dispatch->getEntityId(), nullptr, frame);
        frameMessage->retain();
        messagesPerFrame = model == 0 ? 40 : 76;
        domain->drainAutoreleasePool();
    }
    ~Setup()
    {
        note->release();
        frameMessage->release();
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
    DropPort port;
    GridRemoteDispatch* dispatch = nullptr;
    CountingManager* manager = nullptr;
    MidiEvent* note = nullptr;
    ostrel_base::ParamValueArray* frame = nullptr;
    ostrel_base::StandardMessage* frameMessage = nullptr;
    uint32_t padNote = 0;
    uint32_t messagesPerFrame = 0;
};

__attribute__((noinline)) void gridPadDecode(Setup& s)
{
    if (s.dispatch->acceptsMidiEvent(s.source, s.note))
        s.dispatch->handleMidiEvent(s.source, s.note);
}

uint64_t plainSum = 0;
__attribute__((noinline)) void plainPadSwitch(const uint8_t* bytes, bool classic)
{
    switch (bytes[0] & 0xF0) {
    case 0x90:
    case 0x80:
        if (classic) {
            plainSum += (bytes[1] >> 4) * 8u + (bytes[1] & 15u);
        } else if (bytes[1] >= 11 && bytes[1] <= 89) {
            const uint32_t n = bytes[1] - 11u;
            plainSum += (7 - n / 10) * 8u + n % 10;
        }
        break;
    default:
        break;
    }
}

void BM_PadDecode(benchmark::State& state)
{
    Setup s(int(state.range(0)));
    s.manager->count = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        gridPadDecode(s);
        if (++n % 64 == 0)
            s.domain->drainAutoreleasePool();
    }
    if (s.manager->count != n)
        state.SkipWithError("a pad did not reach the manager");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_PadDecode)->DenseRange(0, 5)->Apply(gridDispatchIterations);

void BM_PlainSwitch(benchmark::State& state)
{
    Setup s(int(state.range(0)));
    const uint8_t bytes[3] = {0x90, uint8_t(s.padNote), 100};
    uint32_t n = 0;
    for (auto _ : state) {
        plainPadSwitch(bytes, state.range(0) == 0);
        ++n;
    }
    benchmark::DoNotOptimize(plainSum);
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_PlainSwitch)->DenseRange(0, 5)->Apply(gridDispatchIterations);

__attribute__((noinline)) void gridFrame(Setup& s)
{
    s.dispatch->handleEvent(s.frameMessage, nullptr, nullptr);
    s.dispatch->flush();
}

__attribute__((noinline)) void directFrame(Setup& s)
{
    uint8_t bytes[3] = {0x90, 0, 0};
    for (uint32_t i = 0; i < s.messagesPerFrame; ++i) {
        bytes[1] = uint8_t(i & 127);
        bytes[2] = uint8_t((i * 7) & 127);
        s.out->addMidiMsg(0, 0, 3, bytes);
    }
    s.out->flush();
}

void BM_FrameToBytes(benchmark::State& state)
{
    Setup s(int(state.range(0)));
    s.port.bytes = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        gridFrame(s);
        if (++n % 16 == 0)
            s.domain->drainAutoreleasePool();
    }
    if (s.port.bytes != uint64_t(n) * s.messagesPerFrame * 3)
        state.SkipWithError("a frame did not reach the port whole");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_FrameToBytes)->DenseRange(0, 5)->Apply(gridDispatchIterations);

void BM_DirectBytes(benchmark::State& state)
{
    Setup s(int(state.range(0)));
    uint32_t n = 0;
    for (auto _ : state) {
        directFrame(s);
        ++n;
    }
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_DirectBytes)->DenseRange(0, 5)->Apply(gridDispatchIterations);

// --- the JACK sender's ring ---

constexpr uint32_t kRingFramesPerSender = 16;

struct RingSetup {
    explicit RingSetup(int model) : s(model) { renew(); }
    ~RingSetup() { s.out->setOutputPort(&s.port); }
    void renew()
    {
        sender = std::make_unique<ostrel_plat::JackMidiSender>(counters, nullptr, 0, 0);
        s.out->setOutputPort(sender.get());
    }
    Setup s;
    std::shared_ptr<ostrel_plat::JackMidiClient::Counters> counters =
        std::make_shared<ostrel_plat::JackMidiClient::Counters>();
    std::unique_ptr<ostrel_plat::JackMidiSender> sender;
};

__attribute__((noinline)) void gridRingFrame(Setup& s)
{
    s.dispatch->handleEvent(s.frameMessage, nullptr, nullptr);
    s.dispatch->flush();
}

__attribute__((noinline)) void directRingFrame(ostrel_plat::JackMidiSender* sender, const std::vector<uint8_t>& bytes)
{
    sender->send(bytes.data(), uint32_t(bytes.size()), 0);
}

void BM_FrameToJackRing(benchmark::State& state)
{
    RingSetup r(int(state.range(0)));
    uint32_t n = 0;
    for (auto _ : state) {
        gridRingFrame(r.s);
        if (++n % kRingFramesPerSender == 0) {
            state.PauseTiming();
            r.s.domain->drainAutoreleasePool();
            r.renew();
            state.ResumeTiming();
        }
    }
    if (r.counters->droppedOutput.load() != 0 || r.counters->badOutput.load() != 0)
        state.SkipWithError("the ring dropped a packet");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_FrameToJackRing)->DenseRange(0, 5)->Apply(gridDispatchIterations);

void BM_DirectToJackRing(benchmark::State& state)
{
    RingSetup r(int(state.range(0)));
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < r.s.messagesPerFrame; ++i)
        bytes.insert(bytes.end(), {0x90, uint8_t(i & 127), uint8_t((i * 7) & 127)});
    uint32_t n = 0;
    for (auto _ : state) {
        directRingFrame(r.sender.get(), bytes);
        if (++n % kRingFramesPerSender == 0) {
            state.PauseTiming();
            r.renew();
            state.ResumeTiming();
        }
    }
    if (r.counters->droppedOutput.load() != 0)
        state.SkipWithError("the ring dropped a packet");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_DirectToJackRing)->DenseRange(0, 5)->Apply(gridDispatchIterations);

} // namespace
