// One NaN or infinity in the input of an effect with memory (the filters' ladders, the delay
// lines, the ping-pong loop) in manual render cycles: the cycle that meets it may be damaged,
// every later cycle is finite again and the effect still sounds.

#include "module/audio/EffectFixture.h"

#include "module/audio/DelayModules.h"
#include "module/audio/FilterModules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_effect_test {
namespace {

using ostrel_module::AudioDelay;
using ostrel_module::LpFilter;
using ostrel_module::MultiFilter;
using ostrel_module::PingPong;
using ostrel_module::SimpleDelay;
using ostrel_module::TempoDelayBase;
using ostrel_module::VarDelay;

class NonFiniteEffectTest : public EffectTest {};

// First sample of `v` that is not finite, or -1.
long firstNonFinite(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (!std::isfinite(v[i]))
            return long(i);
    return -1;
}

TEST_F(NonFiniteEffectTest, OneBadSampleDamagesAtMostItsOwnCycle)
{
    struct Case {
        const char* name;
        std::function<StandardModule*()> make;
    };
    const Case cases[] = {
        {"LpFilter",
         [this]() -> StandardModule* {
             return make<LpFilter>();
         }},
        {"MultiFilter",
         [this]() -> StandardModule* {
             return make<MultiFilter>();
         }},
        // 10 ms: the echo comes back inside the cycle that wrote it, and the feedback
        // carries it round again.
        {"AudioDelay",
         [this]() -> StandardModule* {
             AudioDelay* d = make<AudioDelay>();
             d->setIntParam(TempoDelayBase::kBaseUnit, 20);
             d->setIntParam(TempoDelayBase::kDelayLength, 10);
             d->setFloatParam(TempoDelayBase::kFeedback, 50.0f);
             return d;
         }},
        {"PingPong",
         [this]() -> StandardModule* {
             PingPong* p = make<PingPong>();
             p->setIntParam(TempoDelayBase::kBaseUnit, 20);
             p->setIntParam(TempoDelayBase::kDelayLength, 3);
             p->setFloatParam(TempoDelayBase::kFeedback, 50.0f);
             return p;
         }},
        // One-second lines: the bad sample comes back after a second, and after two.
        {"VarDelay",
         [this]() -> StandardModule* {
             VarDelay* d = makeUnlisted<VarDelay>();
             d->setFloatParam(VarDelay::kFeedback, 50.0f);
             return d;
         }},
        {"SimpleDelay", [this]() -> StandardModule* { return makeUnlisted<SimpleDelay>(); }},
    };
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    // Past the second echo of the one-second lines.
    const uint32_t cycles = 2 * 48000 / kProcFrames + 20;
    for (const Case& c : cases) {
        for (float b : bad) {
            const std::string label = std::string(c.name) + (std::isnan(b) ? " NaN" : " inf");
            Port* in = audioSource(2, 110 + int32_t(&c - cases) * 2 + (std::isnan(b) ? 0 : 1));
            StandardModule* m = c.make();
            link(m->getPortById(192), in);
            float late = 0.0f;
            long badCycle = -1;
            for (uint32_t i = 0; i < cycles; ++i) {
                for (uint32_t ch = 0; ch < 2; ++ch)
                    for (uint32_t k = 0; k < kProcFrames; ++k)
                        src(in, ch)[k] = 0.3f * std::sin(0.05f * float(i * kProcFrames + k) + float(ch));
                if (i == 0)
                    src(in, 0)[100] = b;
                step({m});
                for (uint32_t ch = 0; ch < 2; ++ch) {
                    const std::vector<float> out = output(m, ch);
                    ASSERT_EQ(kProcFrames, out.size()) << label;
                    if (i > 0 && badCycle < 0 && firstNonFinite(out) >= 0)
                        badCycle = long(i);
                    if (i + 10 >= cycles)
                        late = std::max(late, peak(out));
                }
            }
            EXPECT_EQ(-1, badCycle) << label << ": the first cycle after the bad one that is not finite";
            EXPECT_GT(late, 0.05f) << label << ": the effect still sounds";
        }
    }
}

} // namespace
} // namespace ostrel_effect_test
