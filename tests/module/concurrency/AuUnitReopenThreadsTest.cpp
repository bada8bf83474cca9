// A new sample rate while a plug-in module renders: the render thread asks for the unit at the
// new rate and renders silence, the main thread opens and starts the new instance (as the
// plug-in helper does), and the render thread takes it over between two cycles and plays on
// with the old instance's parameter values. Also runs under ThreadSanitizer: the request and
// the new instance cross between the threads through the request's atomics alone.

#include "module/midi/ProcFixture.h"

#include "model/framework/ParamMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "node/Node.h"
#include "plat/lv2/HostedUnit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_proc_test {
namespace {

using ostrel_model::AudioUnitMeta;
using ostrel_module::GenericAuModule;
using ostrel_plat::HostedUnit;

constexpr const char* kReopenAmpRef = "aufx_amp _Test";
constexpr const char* kReopenAmpUri = "http://lv2plug.in/plugins/eg-amp";

const char* auReopenLookup(const void*, const char* refStr)
{
    return std::string(refStr) == kReopenAmpRef ? kReopenAmpUri : nullptr;
}

class AuUnitReopenThreadsTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        GenericAuModule::setUnitLookup(&auReopenLookup, this);
        GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
        disp.bind();
    }
    void TearDown() override
    {
        GenericAuModule::clearUnitLookup(this);
        ProcTest::TearDown();
    }
};

// What one cycle of the render thread saw.
struct AuReopenCycle {
    const HostedUnit* unit = nullptr;
    float peak = 0.0f;
    float first = 0.0f; // the first output sample over the input's
};

TEST_F(AuUnitReopenThreadsTest, TheNewInstanceIsOpenedOnTheMainThreadAndTakenOverBetweenCycles)
{
    AudioUnitMeta* meta = AudioUnitMeta::create(mm());
    meta->setComponentDescription(
        {AudioUnitMeta::kTypeEffect, ostrel_base::fourCC("amp "), ostrel_base::fourCC("Test"), 0, 0});
    meta->setNamesFromFullName(ostrel_base::String::create(mm(), "Test: Amp"));
    ASSERT_STREQ(meta->refString()->getChars(), kReopenAmpRef);
    disp.domain->registerModuleMeta(GenericAuModule::createModuleMetaForAu(mm(), meta));
    GenericAuModule* amp = GenericAuModule::create(mm());
    amp->retain();
    modules.push_back(amp);
    amp->setAuMeta(meta);
    amp->setUpAsNewModule(disp.domain->lookupModuleMetaByRef(meta->refString()), "Amp");
    amp->setEngineContext(ctx);
    amp->preProdSetup(ctx);
    amp->preProdUISetup();
    amp->postPreProdSetup();
    amp->setStateCode(5);
    HostedUnit* old = amp->getUnit();
    ASSERT_NE(old, nullptr);
    amp->setParamById(10000, 0, ParamValue::fromFloat(-6.0206f), 1, 0, 0);

    Port* src = ostrel_model::BusPort::create(
        mm(), PortKey::make(Port::kTypeAudio, Port::kDirOutput, 100, Patchbay::kLevelMaster),
        portMeta(Port::kTypeAudio, Port::kDirOutput), master, ctx);
    master->addPort(src);
    link(amp->getPortById(GenericAuModule::kAudioInPort), src);
    uint32_t room = 0;
    float* in = ostrel_node::channelSamples(src->getBuffer(ctx), 0, &room);
    ASSERT_GE(room, kProcFrames);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        in[i] = 0.8f * std::sin(float(i) * 0.05f) + 0.1f;
    auto outPeak = [&](float* first) {
        float p = 0.0f;
        for (uint32_t c = 0; c < 2; ++c) {
            uint32_t n = 0;
            const float* o = ostrel_node::channelSamples(
                amp->getPortBuffer(ctx, Port::kTypeAudio, Port::kDirOutput, 0), c, &n);
            for (uint32_t i = 0; o && i < std::min(n, kProcFrames); ++i)
                p = std::max(p, std::fabs(o[i]));
            if (o && c == 0)
                *first = o[0] / in[0];
        }
        return p;
    };
    float first = 0.0f;
    cycle({amp});
    ASSERT_NEAR(outPeak(&first), 0.45f, 0.01f);
    ASSERT_TRUE(ctx->setupRates(44100.0, kProcControlRate, kProcFrames, kProcCtlFrames));
    ctx->setCycleFrames(kProcFrames);

    // Room made before the threads start: the render thread only writes into it.
    constexpr size_t kMaxCycles = 200000;
    std::vector<AuReopenCycle> seen(kMaxCycles);
    std::atomic<size_t> cycles{0};
    std::atomic<bool> stop{false};
    std::thread render([&] {
        disp.bind();
        // The engine tells the module of the new rate on its own thread.
        amp->reinitializeBuffers(ctx);
        size_t afterSwap = 0;
        for (size_t k = 0; k < kMaxCycles && afterSwap < 20 && !stop.load(); ++k) {
            cycle({amp});
            AuReopenCycle& c = seen[k];
            c.unit = amp->getUnit();
            c.peak = outPeak(&c.first);
            cycles.store(k + 1, std::memory_order_release);
            if (c.unit != old)
                ++afterSwap;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    // The main thread, as the plug-in helper: waits for the request, then serves it.
    void* request = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(request = amp->pendingUnitReopen()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // A few silent cycles before the new instance is there.
    while (cycles.load(std::memory_order_acquire) < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (request)
        GenericAuModule::serveUnitReopen(request);
    else
        stop.store(true);
    render.join();
    ASSERT_NE(request, nullptr) << "the render thread never asked";

    const size_t n = cycles.load();
    const auto swapAt =
        std::find_if(seen.begin(), seen.begin() + long(n), [&](const AuReopenCycle& c) { return c.unit != old; });
    ASSERT_NE(swapAt, seen.begin() + long(n)) << "the new instance was never taken over";
    ASSERT_GE(swapAt - seen.begin(), 5);
    for (auto c = seen.begin(); c != swapAt; ++c)
        ASSERT_EQ(c->peak, 0.0f) << "cycle " << (c - seen.begin()) << " rendered the old instance at the new rate";
    HostedUnit* fresh = amp->getUnit();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->sampleRate(), 44100.0);
    for (auto c = swapAt; c != seen.begin() + long(n); ++c) {
        ASSERT_EQ(c->unit, fresh);
        EXPECT_NEAR(c->first, 0.5f, 0.005f) << "the gain went with the instance";
        EXPECT_NEAR(c->peak, 0.45f, 0.01f);
    }
    EXPECT_EQ(amp->pendingUnitReopen(), nullptr);
    // The old instance went out in a 9016 nobody serves here.
    delete old;
}

} // namespace
} // namespace ostrel_proc_test
