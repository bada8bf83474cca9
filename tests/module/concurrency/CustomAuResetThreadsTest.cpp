// The clock reset of a fixed effect across threads: the render thread silences the reverb and
// asks for a clean start, the main thread (as the plug-in helper) opens a fresh instance, and
// the render thread takes it over between two cycles, with the tail gone and the parameters
// as they were; three rounds in a row. Also runs under ThreadSanitizer: the request and the
// fresh instance cross between the threads through the request's atomics alone.

#include "module/audio/EffectFixture.h"

#include "base/Command.h"
#include "module/audio/CustomAuTypes.h"
#include "plat/lv2/HostedUnit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ostrel_custom_au_threads_test {
namespace {

using namespace ostrel_effect_test;

using ostrel_module::CustomAu;
using ostrel_module::ReverbAu;

class CustomAuResetThreadsTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        CustomAu::setUnitSearchPath("/usr/lib/lv2");
        disp.bind();
    }
    void TearDown() override
    {
        CustomAu::setUnitSearchPath("");
        EffectTest::TearDown();
    }
};

// What the render thread saw in one round.
struct ResetRound {
    const ostrel_plat::HostedUnit* before = nullptr;
    const ostrel_plat::HostedUnit* after = nullptr;
    float ringing = 0.0f;      // the tail before the reset
    float whileAsked = 1.0f;   // the loudest cycle while the request was out
    float afterTakeOver = 1.0f; // the loudest cycle after the fresh instance came
    float size = 0.0f;         // the fresh instance's size control
};

TEST_F(CustomAuResetThreadsTest, FreshInstancesAreOpenedOnTheMainThreadAndTakenOverBetweenCycles)
{
    Port* input = audioSource(2);
    ReverbAu* m = make<ReverbAu>();
    m->preProdUISetup();
    m->postPreProdSetup();
    link(m->getPortById(CustomAu::kAudioInPort), input);
    ASSERT_NE(m->getUnit(), nullptr) << "dragonfly-reverb-lv2 is installed by scripts/setup";
    m->setFloatParam(ReverbAu::kDryWetMix, 100.0f);
    m->setFloatParam(ReverbAu::kLargeSize, 0.03f);
    auto sizeOf = [](const ostrel_plat::HostedUnit* unit) {
        for (const auto& p : unit->parameters())
            if (p.symbol == "size") {
                float v = 0.0f;
                unit->getParameter(p.id, &v);
                return v;
            }
        return 0.0f;
    };
    const float size = sizeOf(m->getUnit());

    constexpr int kRounds = 3;
    std::vector<ResetRound> rounds(kRounds);
    std::atomic<int> served{0};
    std::atomic<bool> stop{false};
    std::thread render([&] {
        disp.bind();
        auto cycleOnce = [&](bool impulse) {
            for (uint32_t c = 0; c < 2; ++c) {
                std::fill(src(input, c), src(input, c) + kProcFrames, 0.0f);
                if (impulse)
                    src(input, c)[0] = 1.0f;
            }
            step({m});
            return peak(output(m, 0, CustomAu::kAudioOutPort));
        };
        for (int r = 0; r < kRounds && !stop.load(); ++r) {
            ResetRound& round = rounds[size_t(r)];
            cycleOnce(true);
            for (int k = 0; k < 10; ++k)
                round.ringing = std::max(round.ringing, cycleOnce(false));
            round.before = m->getUnit();
            m->handleEvent(ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(),
                                                        CustomAu::kClockResetEvent, 0),
                           nullptr, nullptr);
            round.whileAsked = 0.0f;
            // Silent cycles until the main thread has served the request.
            while (served.load(std::memory_order_acquire) <= r && !stop.load()) {
                round.whileAsked = std::max(round.whileAsked, cycleOnce(false));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            round.afterTakeOver = 0.0f;
            for (int k = 0; k < 5; ++k)
                round.afterTakeOver = std::max(round.afterTakeOver, cycleOnce(false));
            round.after = m->getUnit();
            round.size = sizeOf(round.after);
        }
    });

    // The main thread, as the plug-in helper: waits for each request, then serves it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int r = 0; r < kRounds; ++r) {
        void* request = nullptr;
        while (!(request = m->pendingUnitReset()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!request) {
            stop.store(true);
            break;
        }
        CustomAu::serveUnitReset(request);
        served.store(r + 1, std::memory_order_release);
    }
    render.join();
    ASSERT_EQ(served.load(), kRounds) << "the render thread stopped asking";
    for (int r = 0; r < kRounds; ++r) {
        const ResetRound& round = rounds[size_t(r)];
        EXPECT_GT(round.ringing, 1e-4f) << "round " << r << ": the hall rings before the reset";
        EXPECT_EQ(round.whileAsked, 0.0f) << "round " << r << ": silent while the request is out";
        EXPECT_LT(round.afterTakeOver, 1e-6f) << "round " << r << ": the tail is gone";
        EXPECT_NE(round.after, round.before) << "round " << r << ": a fresh instance plays";
        EXPECT_FLOAT_EQ(round.size, size) << "round " << r << ": with the module's values";
    }
}

} // namespace
} // namespace ostrel_custom_au_threads_test
