// A plug-in's worker with a restore beside the render: Debian's eg-sampler (it promises a
// restore beside its run) loads a restored sample through the worker it is given, from the
// restoring thread, while the render thread runs it, hands it each loaded sample and has the
// old one freed through the worker again. Each of the worker's rings keeps one writer and the
// plug-in's work never runs twice at once; ThreadSanitizer reports any overlap as a race.
//
// The two sides take turns loosely (each restore waits until the render has run a few cycles
// since the last one), so both reach their count however slowly the scheduler runs them.
#include "plat/lv2/Lv2Unit.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel_plat::HostedUnit;

constexpr const char* kSampler = "http://lv2plug.in/plugins/eg-sampler";

std::string samplerStateNaming(const std::string& file)
{
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "<urn:ostrel:unit-state> a pset:Preset ;\n"
           "    lv2:appliesTo <" +
           std::string(kSampler) + "> ;\n    state:state [ <" + kSampler + "#sample> <file://" + file + "> ] .\n";
}

LV2_URID samplerMap(LV2_URID_Map_Handle, const char* uri) { return ostrel_plat::Lv2Host::mapUri(uri, "/usr/lib/lv2"); }

// The message the sampler's own editor sends to load a file: its run hands the load to the
// worker thread, which answers when the file is read.
std::vector<uint8_t> samplerLoadMessage(const std::string& file)
{
    LV2_URID_Map map{nullptr, &samplerMap};
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    std::vector<uint8_t> bytes(1024);
    lv2_atom_forge_set_buffer(&forge, bytes.data(), bytes.size());
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref set = lv2_atom_forge_object(&forge, &frame, 0, samplerMap(nullptr, LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, samplerMap(nullptr, LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, samplerMap(nullptr, (std::string(kSampler) + "#sample").c_str()));
    lv2_atom_forge_key(&forge, samplerMap(nullptr, LV2_PATCH__value));
    lv2_atom_forge_path(&forge, file.c_str(), uint32_t(file.size() + 1));
    lv2_atom_forge_pop(&forge, &frame);
    const LV2_Atom* atom = lv2_atom_forge_deref(&forge, set);
    bytes.resize(sizeof(LV2_Atom) + atom->size);
    return bytes;
}

TEST(Lv2WorkerThreads, RestoresBesideTheRenderKeepOneWriterPerRing)
{
    ostrel_test::TempDir dir;
    const std::string tones[2] = {dir.file("low.wav"), dir.file("high.wav")};
    for (int i = 0; i < 2; ++i) {
        const auto made = ostrel_test::runPeer({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", tones[i], "synth",
                                                "0.2", "sine", i ? "880" : "440"},
                                               15000);
        ASSERT_EQ(made.exitStatus, 0) << made.output;
    }
    ostrel_plat::Lv2OpenSettings settings;
    settings.maxBlockLength = 256;
    settings.searchPath = "/usr/lib/lv2";
    std::unique_ptr<HostedUnit> unit = ostrel_plat::Lv2Host::open(kSampler, settings, nullptr);
    ASSERT_TRUE(unit && unit->initialize());

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> cycles{0};
    std::thread render([&] {
        const uint8_t on[3] = {0x90, 60, 100}, off[3] = {0x80, 60, 0};
        while (!stop.load()) {
            unit->beginCycle(256);
            const uint64_t n = cycles.load();
            if (n % 8 == 0)
                unit->sendMidi(n % 16 ? off : on, 3, 0);
            unit->render(256);
            cycles.fetch_add(1);
        }
    });
    constexpr int kRestores = 60;
    const auto failsafe = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int restored = 0;
    for (int i = 0; i < kRestores && std::chrono::steady_clock::now() < failsafe; ++i) {
        // A load through the worker thread (from the render's run) and one done at once on
        // this thread (the restore) meet in the plug-in's work and its responses.
        const std::vector<uint8_t> load = samplerLoadMessage(tones[(i + 1) % 2]);
        EXPECT_TRUE(unit->postEvent(load.data(), uint32_t(load.size())));
        std::string error;
        EXPECT_TRUE(unit->restoreState(samplerStateNaming(tones[i % 2]), std::string(), &error)) << error;
        ++restored;
        const uint64_t from = cycles.load();
        while (cycles.load() < from + 3 && std::chrono::steady_clock::now() < failsafe)
            std::this_thread::yield();
    }
    stop.store(true);
    render.join();
    EXPECT_EQ(kRestores, restored);

    // Afterwards the unit still takes a restore: a load the worker still had in hand may land
    // first, so the restore is repeated now and then until its sample is the one held.
    std::string state;
    for (int i = 0; i < 1000 && state.find("high.wav") == std::string::npos; ++i) {
        if (i % 100 == 0) {
            std::string error;
            ASSERT_TRUE(unit->restoreState(samplerStateNaming(tones[1]), std::string(), &error)) << error;
        }
        unit->beginCycle(256);
        unit->render(256);
        state = unit->captureState(std::string());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(state.find("high.wav"), std::string::npos) << state;
}

} // namespace
