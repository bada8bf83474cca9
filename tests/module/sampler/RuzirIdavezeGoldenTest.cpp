// What the sampler's zone voices render, pinned bit for bit: a zone plays a sox-made sample
// through its voices (looping with crossfades, envelopes through every stage, each filter
// mode, notes starting inside a cycle, a stolen voice) and every sample of the main output is
// folded into one FNV-1a hash, compared with the value the voices gave before their render
// paths were tuned for speed (pinned again when loop crossfades moved from the cycle's first
// frame to the frame where the loop comes). A change that moves a single bit of the output fails
// here.
//
// A mismatch prints the new hash; only replace an expected value when the change of sound is
// meant.

#include "module/sampler/SamplerPlayFixture.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace ostrel_sampler_test {
namespace {

// FNV-1a, 64 bits, over the bit patterns of the samples (so -0.0 and NaN payloads count).
struct GoldenFnv {
    uint64_t h = 14695981039346656037ull;
    void word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    void samples(const float* p, uint32_t n)
    {
        word(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &p[i], sizeof bits);
            word(bits);
        }
    }
};

std::string hex(uint64_t h)
{
    char text[32];
    snprintf(text, sizeof text, "0x%016" PRIx64, h);
    return text;
}

struct GoldenScene {
    const char* name;
    bool stereo;
    int32_t filterMode;
    uint32_t frames;
    uint64_t expected;
};

class SamplerGoldenTest : public SamplerPlayTest {
protected:
    // Eight voices on a looping sample, notes started and released over `cycles` cycles of
    // `frames` frames; the hash of both channels of the main output.
    uint64_t renderScene(const GoldenScene& s, uint32_t cycles, double* energy)
    {
        RuzirIdaveze* m = player(1);
        const std::string file = s.stereo ? sox("golden2.wav", "-n -r 44100 -c 2 -e floating-point -b 32 %OUT% "
                                                               "synth 1 sine 440 sine 587")
                                          : sox("golden1.wav", "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% "
                                                               "synth 1 sine 440");
        load(m, 0, file);
        context->setCycleFrames(s.frames);
        const std::pair<uint32_t, float> values[] = {
            {5018, -12.0f}, {5019, -20.0f}, {5020, -10.0f}, {5021, 0.6f},  {5022, -13.0f}, // amplitude
            {5034, -15.0f}, {5035, -25.0f}, {5036, -12.0f}, {5037, 0.3f},  {5038, -10.0f}, // filter envelope
            {5023, 70.0f},  {5024, 30.0f},  {5025, 0.4f},   {5053, 0.8f},  {5051, 0.3f},
            {5050, 90.0f},  {5012, 10.0f},  {5015, 15.0f},  {5054, 0.2f},  {5041, 3.0f},
        };
        for (const auto& v : values)
            setFloat(m, v.first, 0, v.second);
        setInt(m, 5026, 0, s.filterMode);
        setInt(m, 5011, 0, 0);
        setInt(m, 5057, 0, 1);
        setInt(m, 5039, 0, 0);
        setInt(m, 5040, 0, 0);
        // MIDI lands on control frames of four audio frames.
        const uint32_t ctlFrames = s.frames / 4;
        GoldenFnv fnv;
        for (uint32_t i = 0; i < cycles; ++i) {
            // Notes on the first cycles, some inside the cycle; a ninth steals a voice; the
            // first ones released later, one more started while others fade.
            if (i < 8)
                midi(m, (i * 5) % ctlFrames, on(0, 52.0f + 3.0f * float(i), 0.3f + 0.09f * float(i)));
            if (i == 30)
                midi(m, 0, on(0, 79.0f, 0.9f));
            if (i == 45) {
                midi(m, 1, off(0, 52.0f));
                midi(m, 2, off(0, 55.0f));
                midi(m, 3, off(0, 61.0f));
            }
            if (i == 60)
                midi(m, ctlFrames / 2, on(0, 48.0f, 0.7f));
            if (i == 90)
                for (uint32_t k = 0; k < 8; ++k)
                    midi(m, 0, off(0, 58.0f + 3.0f * float(k)));
            cycle(m);
            for (uint32_t c = 0; c < 2; ++c) {
                const float* d = channel(m, 0, c);
                fnv.samples(d, s.frames);
                for (uint32_t k = 0; k < s.frames; ++k)
                    *energy += double(d[k]) * d[k];
            }
        }
        return fnv.h;
    }
};

TEST_F(SamplerGoldenTest, ZoneVoicesRenderAsPinned)
{
    const GoldenScene scenes[] = {
        {"mono low-pass 64", false, 1, 64, 0x2ee46437d82bea94ull},
        {"mono low-pass 256", false, 1, 256, 0xa8b2fc529be55862ull},
        {"mono high-pass 100", false, 2, 100, 0x05c6243bb802ddf8ull},
        {"stereo band-pass 64", true, 3, 64, 0x66eee57afc4de88full},
        {"stereo low-pass 256", true, 1, 256, 0x908abefb157da5d4ull},
        {"mono filter off 64", false, 0, 64, 0x25c1eecf4c3f7005ull},
    };
    for (const GoldenScene& s : scenes) {
        SCOPED_TRACE(s.name);
        double energy = 0.0;
        const uint64_t h = renderScene(s, 140, &energy);
        // A pinned silence would pin nothing.
        EXPECT_GT(energy, 1.0);
        EXPECT_EQ(h, s.expected) << "new value: " << hex(h) << " energy " << energy;
    }
}

} // namespace
} // namespace ostrel_sampler_test
