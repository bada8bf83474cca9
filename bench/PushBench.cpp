// The Ableton Push's dispatch:
//
// - DisplayPageToJackRing: the named-values page as the manager sends it (event 7585: a title
//   and eight names with a value each) drawn by the dispatch into four 77-byte display lines
//   (names folded to ASCII, formatted, cut to the line) and flushed to the JACK MIDI sender a
//   JACK destination gets, from this thread, so the 308 bytes land in the sender's ring; against
//   DirectPageToJackRing: the same four lines formatted straight into a buffer by hand (header,
//   the same layouts through snprintf, F7) and handed to the same sender, in the same run.
//   No server is needed for the ring: the sender is renewed (an empty ring) every 16 pages with
//   the timer paused, and a run in which a packet was dropped is marked an error.
// - PadDecode: one pad note from the device through the Push's decoding to a rack-edit request
//   delivered to a manager stand-in of the same domain, against PlainSwitch: the same three
//   bytes decoded to row and column by a plain switch. Per-item figures are per note.
//
// For instruction counts, one benchmark at a time, the total divided by the iteration count:
//
//   PUSHBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*pushPageToRing*'
//       --toggle-collect='*directPageToRing*' --toggle-collect='*pushPadDecode*' --toggle-collect='*pushPlainSwitch*'
//       ./bench_PushBench '--benchmark_filter=^BM_DisplayPageToJackRing/'

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "plat/MidiOutputPort.h"
#include "plat/midi/JackMidiSender.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

void pushBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "PUSHBENCH_ITERATIONS");
}

class PushDropPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t length, uint64_t) override { bytes += length; }
    uint64_t bytes = 0;
};

class PushCountingManager : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override { ++count; }
    uint64_t count = 0;
};

const char* const kPushBenchNames[8] = {"Bass", "Drums", "Gr\xC3\xBC\xC3\x9F" "e", "Lead", "Pad", "Keys", "FX", "Vox"};
const float kPushBenchValues[8] = {100.0f, 95.5f, 80.0f, 110.0f, 0.0f, 64.25f, 12.5f, 99.0f};
const char* const kPushBenchTitle = "        ** Stack  Presets **";

struct PushSetup {
    PushSetup()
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
        source->setupForPort(str("Push In"), "Push In", MidiEndpoint::kDirInput);
        sources->set(str("Push In"), source);
        out = MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Push Out"), "Push Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Push Out"), out);
        PushControllerSpec* spec = PushControllerSpec::create(mm);
        spec->setMidiInputName(0, str("Push In"));
        spec->setMidiOutputName(0, str("Push Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<PushRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        dispatch->retain();
        manager = ostrel_base::Object::construct<PushCountingManager>(mm);
        manager->initWithScope(0, 6);
        manager->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        dispatch->setMode(2, 1); // rack edit: pads go to the manager
        dispatch->serviceCycle(nullptr);
        padNote = pushPadNote(3, 5);
        note = MidiEvent::createNoteOn(mm, 0, float(padNote), 100.0f / 127.0f);
        note->retain();
        auto* items = ostrel_base::ArrayList::create(mm, 16);
        for (uint32_t i = 0; i < 8; ++i) {
            items->add(str(kPushBenchNames[i]));
            items->add(ostrel_base::Float::create(mm, kPushBenchValues[i]));
        }
        page = ostrel_base::StandardMessage::create(mm, PushRemoteDispatch::kLcdParamPage, ostrel_base::EntityId{},
                                                    dispatch->getEntityId(), str(kPushBenchTitle), items);
        page->retain();
        domain->drainAutoreleasePool();
    }
    ~PushSetup()
    {
        note->release();
        page->release();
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
    PushDropPort port;
    PushRemoteDispatch* dispatch = nullptr;
    PushCountingManager* manager = nullptr;
    MidiEvent* note = nullptr;
    ostrel_base::StandardMessage* page = nullptr;
    uint32_t padNote = 0;
};

// --- the display page into the JACK sender's ring ---

constexpr uint32_t kPushPagesPerSender = 16;

struct PushRingSetup {
    PushRingSetup() { renew(); }
    ~PushRingSetup() { s.out->setOutputPort(&s.port); }
    void renew()
    {
        sender = std::make_unique<ostrel_plat::JackMidiSender>(counters, nullptr, 0, 0);
        s.out->setOutputPort(sender.get());
    }
    PushSetup s;
    std::shared_ptr<ostrel_plat::JackMidiClient::Counters> counters =
        std::make_shared<ostrel_plat::JackMidiClient::Counters>();
    std::unique_ptr<ostrel_plat::JackMidiSender> sender;
};

__attribute__((noinline)) void pushPageToRing(PushSetup& s)
{
    s.dispatch->handleEvent(s.page, nullptr, nullptr);
    s.dispatch->flush();
}

// The page by hand: the same layouts, the names already plain ASCII (the one with an umlaut
// written folded), straight into 77-byte lines.
__attribute__((noinline)) void directPageToRing(ostrel_plat::JackMidiSender* sender)
{
    static const char* const plain[8] = {"Bass", "Drums", "Gru?e", "Lead", "Pad", "Keys", "FX", "Vox"};
    uint8_t lines[4][77];
    char text[4][128];
    std::snprintf(text[0], sizeof text[0], "%-16s %-33s %16s", "Ostrel", kPushBenchTitle, "Cadmora");
    std::snprintf(text[1], sizeof text[1], "%s", "");
    const char* eight = "%-8s %-8s%-8s %-8s%-8s %-8s%-8s %-8s ";
    std::snprintf(text[2], sizeof text[2], eight, plain[0], plain[1], plain[2], plain[3], plain[4], plain[5], plain[6],
                  plain[7]);
    char v[8][16];
    for (uint32_t i = 0; i < 8; ++i)
        std::snprintf(v[i], sizeof v[i], "  %5.2f ", double(kPushBenchValues[i]));
    std::snprintf(text[3], sizeof text[3], eight, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    for (uint32_t l = 0; l < 4; ++l) {
        const uint8_t head[8] = {0xF0, 0x47, 0x7F, 0x15, uint8_t(0x18 + l), 0x00, 0x45, 0x00};
        std::memcpy(lines[l], head, 8);
        const size_t n = std::min<size_t>(std::strlen(text[l]), 68);
        std::memcpy(lines[l] + 8, text[l], n);
        std::memset(lines[l] + 8 + n, ' ', 68 - n);
        lines[l][76] = 0xF7;
        sender->send(lines[l], 77, 0);
    }
}

void BM_DisplayPageToJackRing(benchmark::State& state)
{
    PushRingSetup r;
    uint32_t n = 0;
    for (auto _ : state) {
        pushPageToRing(r.s);
        if (++n % kPushPagesPerSender == 0) {
            state.PauseTiming();
            r.s.domain->drainAutoreleasePool();
            r.renew();
            state.ResumeTiming();
        }
    }
    if (r.counters->droppedOutput.load() != 0 || r.counters->badOutput.load() != 0)
        state.SkipWithError("the ring dropped a packet");
    state.SetItemsProcessed(int64_t(n));
    state.SetBytesProcessed(int64_t(n) * 4 * 77);
}
BENCHMARK(BM_DisplayPageToJackRing)->Apply(pushBenchIterations);

void BM_DirectPageToJackRing(benchmark::State& state)
{
    PushRingSetup r;
    uint32_t n = 0;
    for (auto _ : state) {
        directPageToRing(r.sender.get());
        if (++n % kPushPagesPerSender == 0) {
            state.PauseTiming();
            r.renew();
            state.ResumeTiming();
        }
    }
    if (r.counters->droppedOutput.load() != 0)
        state.SkipWithError("the ring dropped a packet");
    state.SetItemsProcessed(int64_t(n));
    state.SetBytesProcessed(int64_t(n) * 4 * 77);
}
BENCHMARK(BM_DirectPageToJackRing)->Apply(pushBenchIterations);

// --- pad decoding ---

__attribute__((noinline)) void pushPadDecode(PushSetup& s)
{
    if (s.dispatch->acceptsMidiEvent(s.source, s.note))
        s.dispatch->handleMidiEvent(s.source, s.note);
}

uint64_t pushPlainSum = 0;
__attribute__((noinline)) void pushPlainSwitch(const uint8_t* bytes)
{
    switch (bytes[0] & 0xF0) {
    case 0x90:
    case 0x80:
        if (bytes[1] >= 36 && bytes[1] <= 99) {
            const uint32_t n = bytes[1] - 36u;
            pushPlainSum += (7 - n / 8) * 8u + n % 8;
        }
        break;
    default:
        break;
    }
}

void BM_PadDecode(benchmark::State& state)
{
    PushSetup s;
    s.manager->count = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        pushPadDecode(s);
        if (++n % 64 == 0)
            s.domain->drainAutoreleasePool();
    }
    if (s.manager->count != n)
        state.SkipWithError("a pad did not reach the manager");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_PadDecode)->Apply(pushBenchIterations);

void BM_PlainSwitch(benchmark::State& state)
{
    PushSetup s;
    const uint8_t bytes[3] = {0x90, uint8_t(s.padNote), 100};
    uint32_t n = 0;
    for (auto _ : state) {
        pushPlainSwitch(bytes);
        ++n;
    }
    benchmark::DoNotOptimize(pushPlainSum);
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_PlainSwitch)->Apply(pushBenchIterations);

} // namespace
