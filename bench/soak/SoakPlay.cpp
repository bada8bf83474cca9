// soak-play: the application played for a long time, to watch its memory. Booted as `main`
// boots it on a JACK dummy server of its own (48 kHz, the period from SOAK_PERIOD, default
// 64), a new project with 16 stacks, each a MonoNote of sixteenths playing a Sample Synth (a
// sine made with sox), every edit sent from the interface domain as the interface sends it;
// then the master clock runs for SOAK_SECONDS (default 1800). Every SOAK_EVERY seconds
// (default 10) one line: the minute, the process's resident size, the engine's memory reserve
// (takes inside the render cycle, bytes taken, refusals), the stack output's capture of stack
// 1 (items kept, items dropped) and the render cycles so far. The closing lines give the
// resident size at 1, 10, 20 and 30 minutes and the reserve takes after the first minute.
//
// Not a test: it asserts nothing about time or memory, it reports. Run it through the script
// beside it (bench/soak-play), pinned to one core:
//   taskset -c 5 bench/soak-play build/release 64 1800
#include "base/BaseFixture.h"
#include "base/MemoryManager.h"
#include "base/MemoryReserve.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/session/Clip.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/SampleModule.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"

#include "../../tests/engine/jack/BootedAppJackTest.h"
#include "../../tests/engine/jack/ModelEditInbox.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>
#include <valgrind/callgrind.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::Port;
using ostrel_model::Session;
using ostrel_module::AudioPlayer;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint32_t kStacks = 16;
constexpr uint32_t kSteps = 16;
constexpr float kStepValues[kSteps] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2};

uint32_t envOr(const char* name, uint32_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? uint32_t(std::strtoul(text, nullptr, 10)) : fallback;
}

std::string nameOf(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "";
}

// Resident set size of this process in kB.
long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}


// Wraps the engine's render callback: per cycle, the render thread's own CPU time, its heap
// calls and the reserve's takes, and whether the first session was ready when the cycle began.
struct CycleProbe {
    struct Figures {
        uint64_t cpuNs = 0;
        uint64_t heapCalls = 0;
        uint64_t reserveTakes = 0;
        bool readyBefore = false;
        bool readyAfter = false;
        bool sessionAfter = false;
    };
    static constexpr size_t kKept = 1 << 16;

    static void run(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<CycleProbe*>(context);
        ostrel_model::AppEngine* engine = self->engine;
        Figures f;
        Session* first = engine->getFirstSession();
        f.readyBefore = first && engine->isSessionReady(first);
        const uint64_t takes = self->reserve ? self->reserve->getTakes() : 0;
        const ostrel_test::AllocCounts heap = ostrel_test::AllocCounter::threadTotals();
        const uint64_t n = self->count.load(std::memory_order_relaxed);
        // Under callgrind (--separate-threads=yes), each cycle from the open to 20 cycles past
        // the first ready one, and 10 steady cycles later, is dumped on its own: the render
        // thread's instruction counts per cycle (no-ops otherwise).
        const bool dump = self->dumpFrom != 0 && n >= self->dumpFrom &&
                          (self->readyAt == 0 || n < self->readyAt + 20 ||
                           (n >= self->readyAt + 300 && n < self->readyAt + 310));
        if (dump)
            CALLGRIND_ZERO_STATS;
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        ostrel_model::AppEngine::renderCallback(engine, cycle);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        // Cycles before the project's session reaches the engine are idle ones: not dumped.
        Session* now = engine->getFirstSession();
        f.sessionAfter = now != nullptr;
        if (dump && now) {
            char label[64];
            std::snprintf(label, sizeof label, "cycle %llu ready %d", (unsigned long long)n,
                          int(now && engine->isSessionReady(now)));
            CALLGRIND_DUMP_STATS_AT(label);
        }
        f.cpuNs = uint64_t((b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec));
        f.heapCalls = (ostrel_test::AllocCounter::threadTotals() - heap).heap();
        f.reserveTakes = (self->reserve ? self->reserve->getTakes() : 0) - takes;
        first = engine->getFirstSession();
        f.readyAfter = first && engine->isSessionReady(first);
        if (f.readyAfter && self->readyAt == 0 && self->dumpFrom != 0)
            self->readyAt = n;
        if (n < kKept)
            self->figures[n] = f;
        self->count.store(n + 1, std::memory_order_release);
    }

    ostrel_model::AppEngine* engine = nullptr;
    MemoryReserve* reserve = nullptr;
    std::vector<Figures> figures = std::vector<Figures>(kKept);
    std::atomic<uint64_t> count{0};
    // Render thread only, but for dumpFrom, set once before the open is asked for.
    std::atomic<uint64_t> dumpFrom{0};
    uint64_t readyAt = 0;
};

class SoakPlay : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    void SetUp() override
    {
        JackServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* program : {"sox", "jack_bufsize"})
            ASSERT_TRUE(ostrel_test::haveProgram(program)) << program << " is not installed";
        const ostrel_test::PeerResult resize =
            ostrel_test::runJackPeer({"jack_bufsize", std::to_string(envOr("SOAK_PERIOD", 64))});
        ASSERT_EQ(resize.exitStatus, 0) << resize.output;
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::SetUp();
    }

    Group* engineGroup(const std::string& name)
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g)
            if (nameOf(session->getGroupAt(g)->getName()) == name)
                return session->getGroupAt(g);
        return nullptr;
    }
    Module* engineModule(const std::string& groupName, const std::string& prefix)
    {
        Group* group = engineGroup(groupName);
        for (uint32_t m = 0; group && m < group->getNumModules(); ++m)
            if (nameOf(group->getModuleAt(m)->getName()).rfind(prefix, 0) == 0)
                return group->getModuleAt(m);
        return nullptr;
    }
    // A new stack from the "Empty Stack" template at the end of the normal stacks, as the
    // new-stack dialog asks for it.
    Group* addStack(const EntityId& session, const std::string& name, int32_t offset)
    {
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            auto* command = ModelEditCommand::create1101(mm, ui, hub, String::create(mm, name.c_str()), session,
                                                         offset, 2, 0);
            command->setCreateArg(String::create(mm, "Empty Stack"));
            return command;
        });
        Group* group = nullptr;
        pumpUntil([&] { return (group = engineGroup(name)) != nullptr && engine->isSessionReady(engine->getFirstSession()); });
        return group;
    }
    EntityId insertModule(const std::string& stack, const EntityId& group, const char* refStr, int32_t index,
                          const std::string& prefix)
    {
        const size_t from = inbox.entries.size();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            ModelEditCommand* cmd = ModelEditCommand::create1201(mm, ui, hub, String::create(mm, refStr), group, 0);
            cmd->setIndex(index);
            return cmd;
        });
        EntityId id{};
        pumpUntil([&] {
            id = inbox.moduleAddedSince(from, prefix);
            return !(id == EntityId{}) && engineModule(stack, prefix) != nullptr;
        });
        return id;
    }
    void addPortRef(const EntityId& module, uint32_t paramId, uint32_t type, uint32_t direction, int16_t index,
                    const EntityId& to)
    {
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return ParamChangeCommand::createAddPortRef(
                mm, ui, module, paramId, ParamValue::fromPortRef(uint8_t(type), uint8_t(direction), index, int16_t(to.id)),
                0);
        });
    }
    // One stack's MonoNote: sixteen sixteenths, gates of `gate`, a line over `base`.
    void setPattern(const EntityId& mono, float gate, int32_t base)
    {
        setParam(mono, MonoNote::kStepLengthMode, 0, ParamValue::fromInt(1));
        setParam(mono, MonoNote::kBaseNoteNumber, 0, ParamValue::fromInt(base));
        for (uint32_t i = 0; i < kSteps; ++i) {
            setParam(mono, MonoNote::kStepLen, i, ParamValue::fromFloat(1.0f));
            setParam(mono, MonoNote::kGateLen, i, ParamValue::fromFloat(gate));
            setParam(mono, MonoNote::kStepValue, i, ParamValue::fromFloat(kStepValues[i]));
            setParam(mono, MonoNote::kMuteStep, i, ParamValue::fromInt(0));
        }
    }
    // The sample every stack's synth plays: a quarter second of 440 Hz, made with sox.
    std::string makeSine()
    {
        const std::string sine = home.path() + "/sine.wav";
        const ostrel_test::PeerResult made = ostrel_test::runPeer(
            {"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", sine, "synth", "0.25", "sine", "440", "vol", "0.3"});
        EXPECT_EQ(made.exitStatus, 0) << made.output;
        return made.exitStatus == 0 ? sine : std::string();
    }

    // 16 stacks, each a MonoNote (its own line of sixteenths) playing a Sample Synth of `sine`.
    void buildStacks(Session* session, const std::string& sine, std::vector<std::string>& stacks)
    {
        const EntityId sessionId = session->getEntityId();
        for (uint32_t s = 0; s < kStacks; ++s) {
            const std::string name = "Stack " + std::to_string(s + 1);
            Group* group = engineGroup(name);
            if (!group) {
                // After the clock stack and the stacks made so far.
                group = addStack(sessionId, name, int32_t(session->getNumGroups()));
                ASSERT_NE(group, nullptr) << name << " was not made\n" << logs.take();
            }
            stacks.push_back(name);
            const EntityId groupId = group->getEntityId();
            const EntityId mono = insertModule(name, groupId, MonoNote::kRefStr, 1, "MonoNote");
            ASSERT_FALSE(mono == EntityId{}) << name << logs.take();
            const EntityId synth = insertModule(name, groupId, AudioPlayer::kRefStr, 2, AudioPlayer::kName);
            ASSERT_FALSE(synth == EntityId{}) << name << logs.take();
            setPattern(mono, 0.5f, int32_t(36 + 3 * s));
            sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
                return PropertyCommand::createSet(mm, ui, synth, ostrel_module::SampleModule::kPropSamplePath, nullptr,
                                                  String::create(mm, sine.c_str()));
            });
            addPortRef(synth, AudioPlayer::kMidiInPort, Port::kTypeMidi, Port::kDirOutput, 0, mono);
            ASSERT_TRUE(cyclesPass(20));
        }
    }
    // Serves the main thread for `ms` milliseconds.
    void serveFor(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, ms + 60000);
    }
};

TEST_F(SoakPlay, SixteenStacksPlayWhileMemoryIsSampled)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), 1u) << "the engine is not on JACK";
    const uint32_t seconds = envOr("SOAK_SECONDS", 1800);
    const uint32_t every = std::max(1u, envOr("SOAK_EVERY", 10));

    const std::string sine = makeSine();
    ASSERT_FALSE(sine.empty());

    Session* session = newRenderedProject("Soak", 20);
    ASSERT_NE(session, nullptr);
    std::vector<std::string> stacks;
    buildStacks(session, sine, stacks);
    if (HasFatalFailure())
        return;
    auto* clock = GrooveClock::cast(engineModule("Clock", "Master Clock"));
    ASSERT_NE(clock, nullptr);
    setParam(clock->getEntityId(), GrooveClock::kTempo, 0, ParamValue::fromFloat(120.0f));
    ASSERT_TRUE(cyclesPass(100));
    // SOAK_WAIT seconds before the transport starts (default 0): moves the project's first
    // auto-save (five minutes after it is set up) against the play's own events.
    serveFor(int(envOr("SOAK_WAIT", 0)) * 1000);
    setParam(clock->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return clock->isRunning() != 0; }));

    MemoryReserve* reserve = engine->getMemoryManager()->getReserve();
    auto* out1 = dynamic_cast<ostrel_module::GroupOut*>(engineModule(stacks[0], "Stack Output"));
    if (!out1)
        for (uint32_t m = 0; !out1 && m < engineGroup(stacks[0])->getNumModules(); ++m)
            out1 = dynamic_cast<ostrel_module::GroupOut*>(engineGroup(stacks[0])->getModuleAt(m));
    std::printf("soak-play: %u stacks, period %u, %u s, a line every %u s\n", kStacks, envOr("SOAK_PERIOD", 64),
                seconds, every);
    std::printf("%8s %10s %8s %12s %8s %8s %8s %12s\n", "minute", "rss_kB", "takes", "bytes_taken", "refused",
                "kept", "dropped", "cycles");
    std::map<uint32_t, long> rssAt;
    uint64_t takesAtMinute1 = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t t = every; t <= seconds; t += every) {
        const auto until = start + std::chrono::seconds(t);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, int(every) * 1000 + 60000);
        const long rss = residentKb();
        const uint64_t takes = reserve ? reserve->getTakes() : 0;
        ostrel_model::MidiClip* clip = out1 ? out1->getMidiClip() : nullptr;
        std::printf("%8.2f %10ld %8llu %12llu %8llu %8u %8llu %12llu\n", t / 60.0, rss, (unsigned long long)takes,
                    (unsigned long long)(reserve ? reserve->getBytesTaken() : 0),
                    (unsigned long long)(reserve ? reserve->getFailures() : 0), clip ? clip->getNumItems() : 0,
                    (unsigned long long)(clip ? clip->getDroppedItems() : 0), (unsigned long long)cycles());
        std::fflush(stdout);
        if (t % 60 == 0)
            rssAt[t / 60] = rss;
        if (t == 60)
            takesAtMinute1 = takes;
        // The log the engine wrote meanwhile: only its errors, the auto-saves and the capture's
        // drops are shown.
        const std::string text = logs.take();
        for (const char* mark : {"ERR", "DO AUTO SAVE", "older material"}) {
            size_t at = 0;
            for (int shown = 0; (at = text.find(mark, at)) != std::string::npos && shown < 3; ++shown, ++at) {
                const size_t from = text.rfind('\n', at);
                const size_t to = text.find('\n', at);
                const size_t start = from == std::string::npos ? 0 : from + 1;
                std::printf("  log: %s\n", text.substr(start, std::min<size_t>(160, to - start)).c_str());
            }
        }
    }
    std::printf("soak-play summary (period %u):", envOr("SOAK_PERIOD", 64));
    for (uint32_t m : {1u, 10u, 20u, 30u})
        if (rssAt.count(m))
            std::printf(" rss@%umin=%ld kB", m, rssAt[m]);
    if (seconds >= 60)
        std::printf(" reserve takes after minute 1: %llu",
                    (unsigned long long)((reserve ? reserve->getTakes() : 0) - takesAtMinute1));
    std::printf("\n");
    setParam(clock->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(0));
    pumpUntil([&] { return clock->isRunning() == 0; });
}

// The first cycles after a project of 16 stacks opens from its file: per cycle the render
// thread's CPU time, heap calls and reserve takes, from the cycle that found the session ready
// on (run with --gtest_filter=SoakPlay.FirstCycles*, SOAK_PERIOD as above).
TEST_F(SoakPlay, FirstCyclesOfAnOpenedProject)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    const std::string sine = makeSine();
    ASSERT_FALSE(sine.empty());
    Session* session = newRenderedProject("Soak", 20);
    ASSERT_NE(session, nullptr);
    const EntityId project = session->getEntityId();
    std::vector<std::string> stacks;
    buildStacks(session, sine, stacks);
    if (HasFatalFailure())
        return;
    const std::string path = home.path() + "/Soak.zprj";
    const size_t savesBefore = inbox.count(1039);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(1039) > savesBefore; })) << logs.take();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();
    ASSERT_TRUE(cyclesPass(200));

    CycleProbe probe;
    probe.engine = engine;
    probe.reserve = engine->getMemoryManager()->getReserve();
    engine->stopAudio();
    engine->getUnit()->setRenderCallback(&CycleProbe::run, &probe);
    ASSERT_TRUE(engine->startAudio());
    ASSERT_TRUE(pumpUntil([&] { return probe.count.load() > 100; }));
    const size_t opened = inbox.count(ostrel_event::ModelEditedMessage::kAddSessionDone);
    probe.dumpFrom = probe.count.load() + 1;
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, String::create(mm, path.c_str()), 0);
    });
    // Waits long enough for a run under callgrind.
    constexpr int kSlowMs = 900000;
    ASSERT_TRUE(
        pumpUntil([&] { return inbox.count(ostrel_event::ModelEditedMessage::kAddSessionDone) > opened; }, kSlowMs));
    ASSERT_TRUE(pumpUntil(
        [&] {
            Session* s = engine->getFirstSession();
            return s && engine->isSessionReady(s);
        },
        kSlowMs));
    const uint64_t readyBy = probe.count.load();
    ASSERT_TRUE(pumpUntil([&] { return probe.count.load() > readyBy + 400; }, kSlowMs));
    engine->stopAudio();
    engine->getUnit()->setRenderCallback(&ostrel_model::AppEngine::renderCallback, engine);
    ASSERT_TRUE(engine->startAudio());

    const uint64_t n = std::min<uint64_t>(probe.count.load(), CycleProbe::kKept);
    uint64_t firstReady = n;
    for (uint64_t i = 0; i < n && firstReady == n; ++i)
        if (probe.figures[i].readyAfter)
            firstReady = i;
    ASSERT_LT(firstReady, n);
    // The cycle that took the opened project's session in (its graph adopted by the engine).
    for (uint64_t i = 1; i < firstReady; ++i)
        if (probe.figures[i].sessionAfter && !probe.figures[i - 1].sessionAfter)
            std::printf("the session arrived in cycle %+lld: %.1f us, heap calls %llu, reserve takes %llu\n",
                        (long long)(i - firstReady), probe.figures[i].cpuNs / 1000.0,
                        (unsigned long long)probe.figures[i].heapCalls,
                        (unsigned long long)probe.figures[i].reserveTakes);
    uint64_t idleCpu = 0, idleCount = 0;
    for (uint64_t i = 0; i < firstReady; ++i)
        if (i > 10) {
            idleCpu += probe.figures[i].cpuNs;
            ++idleCount;
        }
    std::printf("first cycles of an opened project (period %u): cycle, cpu_us, heap_calls, reserve_takes\n",
                envOr("SOAK_PERIOD", 64));
    for (uint64_t i = firstReady > 3 ? firstReady - 3 : 0; i < std::min(n, firstReady + 12); ++i) {
        const CycleProbe::Figures& f = probe.figures[i];
        std::printf("%+4lld %8.1f %6llu %4llu%s\n", (long long)(i - firstReady), f.cpuNs / 1000.0,
                    (unsigned long long)f.heapCalls, (unsigned long long)f.reserveTakes,
                    f.readyBefore ? "" : (f.readyAfter ? "  (the session became ready in this cycle)" : "  (not ready)"));
    }
    std::vector<uint64_t> later;
    for (uint64_t i = firstReady + 50; i < n; ++i)
        later.push_back(probe.figures[i].cpuNs);
    std::sort(later.begin(), later.end());
    if (!later.empty())
        std::printf("median of cycles 50.. after: %.1f us; idle cycles before the open: %.1f us\n",
                    later[later.size() / 2] / 1000.0, idleCount ? idleCpu / 1000.0 / double(idleCount) : 0.0);
}

} // namespace
