// What a zone renders with its modulation buses routed and not routed, pinned bit for bit at
// four cycle lengths: the same notes at the same frames (some inside a cycle, one released
// inside a cycle, one stolen) played through a zone as a new zone comes (filter off, LFO and
// envelopes with nowhere to go), through zones whose buses drive mixer inputs (tuning, cutoff)
// and synth parameters (sample start, crossfade), and through a zone whose LFO is routed only
// halfway through, while its voices sound (an LFO that ran unheard must come in where it would
// have been). Every sample of both channels of the main output goes into one FNV-1a hash per
// scene and cycle length, compared with what the tree gave before the voices learnt to skip
// work nothing reads.
//
// A mismatch prints the new hash; only replace an expected value when the change of sound is
// meant.

#include "module/sampler/SamplerPlayFixture.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace ostrel_sampler_test {
namespace {

struct RouteGoldenFnv {
    uint64_t h = 14695981039346656037ull;
    void word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
};

std::string routeGoldenHex(uint64_t h)
{
    char text[32];
    snprintf(text, sizeof text, "0x%016" PRIx64, h);
    return text;
}

// A bus: source and destination (0 for none) and its amount.
struct RouteGoldenBus {
    int32_t source;
    int32_t destination;
    float amount;
};

struct RouteGoldenScene {
    const char* name;
    bool stereo;
    int32_t filterMode;
    RouteGoldenBus bus1;
    RouteGoldenBus bus2;
    // Buses routed before the first note, or only once half the frames have played.
    bool routeLate;
};

// One note event at an absolute control frame (four audio frames each).
struct RouteGoldenNote {
    uint32_t ctlFrame;
    bool on;
    float note;
    float velocity;
};

constexpr uint32_t kRouteGoldenFrames = 16384;
constexpr uint32_t kRouteGoldenCycleFrames[] = {32, 64, 256, 1024};

class SamplerRouteGoldenTest : public SamplerPlayTest {
protected:
    void route(RuzirIdaveze* m, const RouteGoldenScene& s)
    {
        const RouteGoldenBus buses[] = {s.bus1, s.bus2};
        for (uint32_t b = 0; b < 2; ++b) {
            if (buses[b].destination == 0)
                continue;
            setFloat(m, RuzirIdaveze::kModAmount1 + b, 0, buses[b].amount);
            setInt(m, RuzirIdaveze::kModDest1 + b, 0, buses[b].destination);
            setInt(m, RuzirIdaveze::kModSrc1 + b, 0, buses[b].source);
        }
    }

    uint64_t renderScene(const RouteGoldenScene& s, uint32_t frames, double* energy)
    {
        // Buffers made for the longest cycle, so each cycle length renders whole.
        context->setupRates(44100.0, 4, 1024, 256);
        RuzirIdaveze* m = player(1);
        const std::string file = s.stereo ? sox("route2.wav", "-n -r 44100 -c 2 -e floating-point -b 32 %OUT% "
                                                              "synth 1 sine 330 sine 495")
                                          : sox("route1.wav", "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% "
                                                              "synth 1 sine 440");
        load(m, 0, file);
        context->setCycleFrames(frames);
        setInt(m, 5026, 0, s.filterMode);
        setInt(m, RuzirIdaveze::kNumVoices, 0, 4);
        setFloat(m, 5041, 0, 6.0f);
        if (s.filterMode != 0) {
            setFloat(m, 5023, 0, 80.0f);
            setFloat(m, 5024, 0, 20.0f);
        }
        if (!s.routeLate)
            route(m, s);
        // Notes at frames that fall at different places in cycles of every length: starts
        // inside a cycle, a release inside one, a fifth note stealing one of the four voices.
        static const RouteGoldenNote notes[] = {
            {0, true, 60.0f, 0.9f},     {37, true, 64.0f, 0.5f},    {300, true, 67.0f, 0.7f},
            {611, false, 64.0f, 0.0f},  {1000, true, 55.0f, 0.3f},  {1500, true, 72.0f, 1.0f},
            {2049, false, 60.0f, 0.0f}, {2500, true, 62.0f, 0.6f},  {3100, false, 67.0f, 0.0f},
            {3333, false, 55.0f, 0.0f}, {3600, false, 72.0f, 0.0f}, {3601, false, 62.0f, 0.0f},
        };
        const uint32_t ctlFrames = frames / 4;
        const uint32_t cycles = kRouteGoldenFrames / frames;
        RouteGoldenFnv fnv;
        for (uint32_t i = 0; i < cycles; ++i) {
            if (s.routeLate && i == cycles / 2)
                route(m, s);
            for (const RouteGoldenNote& n : notes) {
                if (n.ctlFrame / ctlFrames != i)
                    continue;
                midi(m, n.ctlFrame % ctlFrames, n.on ? on(0, n.note, n.velocity) : off(0, n.note));
            }
            cycle(m);
            for (uint32_t c = 0; c < 2; ++c) {
                const float* d = channel(m, 0, c);
                for (uint32_t k = 0; k < frames; ++k) {
                    uint32_t bits;
                    std::memcpy(&bits, &d[k], sizeof bits);
                    fnv.word(bits);
                    *energy += double(d[k]) * d[k];
                }
            }
        }
        return fnv.h;
    }
};

TEST_F(SamplerRouteGoldenTest, ZonesRenderAsPinnedWithBusesRoutedAndNot)
{
    using R = RuzirIdaveze;
    const RouteGoldenBus none{0, 0, 0.0f};
    const RouteGoldenScene scenes[] = {
        {"new zone, mono", false, 0, none, none, false},
        {"new zone, stereo", true, 0, none, none, false},
        {"LFO to tuning, filter envelope to cutoff", false, 1, {R::kSourceLfo1, R::kDestTuning, 0.4f},
         {R::kSourceFilterEnv, R::kDestCutoff, 0.6f}, false},
        {"LFO to sample start, amplitude envelope to crossfade", true, 0, {R::kSourceLfo1, R::kDestSampleStart, 0.3f},
         {R::kSourceAmpEnv, R::kDestCrossFade, 0.5f}, false},
        {"LFO to tuning from halfway", false, 2, {R::kSourceLfo1, R::kDestTuning, 0.7f}, none, true},
    };
    // One row a scene, one value a cycle length (32, 64, 256, 1024 frames).
    const uint64_t expected[][4] = {
        {0xddd96bba3ae31f59ull, 0x5af92e6f43f74ac5ull, 0xf57ffd562c71f491ull, 0xf0c89d88b7c000a1ull},
        {0x674fd6d53f420e13ull, 0x3f2f3b6c626d298full, 0xe44d2c2815a4e341ull, 0xd1de196b464f72abull},
        {0x58a3045fd3fdf991ull, 0xfdea231484072fbdull, 0xce2b16413ce1e27dull, 0xa821dd3cd909228dull},
        {0x925379ee1d869ad2ull, 0x49207c8189f254f6ull, 0x9f4c6166db7596d0ull, 0x7ed5f2f0d00e2f22ull},
        {0x1114d8573c247aa5ull, 0x8b43ddcf0b2a9405ull, 0xca209a6d79ab0e1dull, 0xa35a728cefe1abf1ull},
    };
    for (size_t s = 0; s < std::size(scenes); ++s) {
        for (size_t f = 0; f < std::size(kRouteGoldenCycleFrames); ++f) {
            SCOPED_TRACE(std::string(scenes[s].name) + ", " + std::to_string(kRouteGoldenCycleFrames[f]) + " frames");
            double energy = 0.0;
            const uint64_t h = renderScene(scenes[s], kRouteGoldenCycleFrames[f], &energy);
            // A pinned silence would pin nothing.
            EXPECT_GT(energy, 1.0);
            EXPECT_EQ(h, expected[s][f]) << "new value: " << routeGoldenHex(h) << " energy " << energy;
        }
    }
}

} // namespace
} // namespace ostrel_sampler_test
