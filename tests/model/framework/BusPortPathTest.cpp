// A module's bus input reading a patchbay bus through both of its sides, as a stack's clock and
// CV inputs do: the read it remembers across cycles must hand out what the full read would,
// whatever changes on the path (connections, a second source and its sum, a slice, silence,
// gain), and a sum of control samples leaves out a source that vouches for silence without
// changing a bit.

#include "model/framework/PortFixture.h"

#include "model/framework/BusPort.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace ostrel_model_test {

using ostrel_model::BusPort;

class BusPortPathTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        if (HasFatalFailure())
            return;
        busIn = pathBus(kCv, Port::kDirInput, 100, -1);
        busOut = pathBus(kCv, Port::kDirOutput, 100, -1);
        busIn->setBus(busOut);
        busOut->setBus(busIn);
        // A stack input's CV port: a module's bus input fed by the bus's output side.
        reader = pathBus(kCv, Port::kDirInput, 3, 5);
        reader->connectPorts(busOut->getPortKey());
        first = port(kCv, Port::kDirOutput, 0);
        second = port(kCv, Port::kDirOutput, 1);
    }

    BusPort* pathBus(uint32_t type, uint32_t direction, int32_t index, int32_t moduleNumber, uint32_t channels = 1)
    {
        BusPort* p = keep(BusPort::create(mm(), PortKey::make(type, direction, index, moduleNumber),
                                          meta(type, direction, channels), bay, ctx));
        bay->ports.push_back(p);
        return p;
    }
    // Control frame f of `p`'s own buffer holds base + f.
    static void fillRamp(Port* p, float base)
    {
        float* s = p->getMediaBuffer()->getSamples();
        for (uint32_t f = 0; f < kCtlFrames; ++f)
            s[f] = base + float(f);
    }
    // Control frame f of `read` holds base + slope x f.
    static void expectRamp(const MediaBuffer* read, float base, uint32_t frames = kCtlFrames, float slope = 1.0f)
    {
        ASSERT_NE(nullptr, read);
        const float* s = static_cast<const float*>(read->getView());
        for (uint32_t f = 0; f < frames; ++f)
            EXPECT_EQ(base + slope * float(f), s[f]) << "frame " << f;
    }

    static constexpr uint32_t kCv = Port::kTypeCv;
    BusPort* busIn = nullptr;
    BusPort* busOut = nullptr;
    BusPort* reader = nullptr;
    Port* first = nullptr;
    Port* second = nullptr;
};

TEST_F(BusPortPathTest, ReadFollowsTheBusThroughCyclesAndEveryChangeOfItsSources)
{
    EXPECT_EQ(bay->zero[0], reader->getBuffer(ctx)) << "an unfed bus reads silence";
    EXPECT_TRUE(reader->vouchesSilence(bay->zero[0]));

    busIn->connectPorts(first->getPortKey());
    for (float base : {1.0f, 20.0f, 300.0f}) {
        SCOPED_TRACE(base);
        startCycle();
        fillRamp(first, base);
        MediaBuffer* read = reader->getBuffer(ctx);
        EXPECT_EQ(first->getMediaBuffer(), read) << "one source: its buffer, never a copy";
        EXPECT_EQ(1u, reader->isBufferReady());
        EXPECT_FALSE(reader->vouchesSilence(read));
        expectRamp(read, base);
    }

    // A second source: the bus sums, once a cycle, whichever reader comes first.
    busIn->connectPorts(second->getPortKey());
    BusPort* other = pathBus(kCv, Port::kDirInput, 4, 6);
    other->connectPorts(busOut->getPortKey());
    for (float base : {10.0f, 40.0f}) {
        SCOPED_TRACE(base);
        startCycle();
        fillRamp(first, base);
        fillRamp(second, 100.0f);
        MediaBuffer* read = reader->getBuffer(ctx);
        EXPECT_EQ(busIn->getMediaBuffer(), read);
        expectRamp(read, base + 100.0f, kCtlFrames, 2.0f);
        fillRamp(first, 1000.0f);
        EXPECT_EQ(read, other->getBuffer(ctx));
        SCOPED_TRACE("summed once in the cycle");
        expectRamp(read, base + 100.0f, kCtlFrames, 2.0f);
    }

    // Back to one source: its buffer again.
    busIn->removeConnection(second);
    second->removeConnection(busIn);
    startCycle();
    fillRamp(first, 7.0f);
    EXPECT_EQ(first->getMediaBuffer(), reader->getBuffer(ctx));

    // Cut at the output side: silence.
    reader->removeConnection(busOut);
    busOut->removeConnection(reader);
    startCycle();
    EXPECT_EQ(bay->zero[0], reader->getBuffer(ctx));
}

// A path across two buses: a module's bus pair (a stack input's CV pair) whose input side
// reads the patchbay's bus. The remembered read hands out what the full read does at every
// step: the source itself, silence, the far bus's sum, a slice's copy, and nothing fed.
TEST_F(BusPortPathTest, ReadAcrossTwoBusesFollowsEveryChangeAsTheFullRead)
{
    BusPort* midIn = pathBus(kCv, Port::kDirInput, 5, 6);
    BusPort* midOut = pathBus(kCv, Port::kDirOutput, 6, 6);
    midIn->setBus(midOut);
    midOut->setBus(midIn);
    BusPort* far = pathBus(kCv, Port::kDirInput, 8, 9);
    far->connectPorts(midOut->getPortKey());
    midIn->connectPorts(busOut->getPortKey());
    busIn->connectPorts(first->getPortKey());
    auto cut = [](Port* a, Port* b) {
        a->removeConnection(b);
        b->removeConnection(a);
    };

    for (float base : {1.0f, 2.0f}) {
        startCycle();
        fillRamp(first, base);
        MediaBuffer* read = far->getBuffer(ctx);
        EXPECT_EQ(first->getMediaBuffer(), read) << "the source itself, through both buses";
        EXPECT_EQ(1u, far->isBufferReady());
        expectRamp(read, base);
    }

    startCycle();
    std::memset(first->getMediaBuffer()->getSamples(), 0, sizeof(float) * kCtlFrames);
    first->setHoldsSilence(true);
    MediaBuffer* silent = far->getBuffer(ctx);
    EXPECT_EQ(first->getMediaBuffer(), silent);
    EXPECT_TRUE(far->vouchesSilence(silent)) << "silence is noted along the whole path";
    EXPECT_TRUE(midOut->vouchesSilence(midOut->getBuffer(ctx)));
    first->setHoldsSilence(false);
    startCycle();
    fillRamp(first, 3.0f);
    EXPECT_FALSE(far->vouchesSilence(far->getBuffer(ctx))) << "and never left standing";

    busIn->connectPorts(second->getPortKey());
    for (float base : {10.0f, 20.0f}) {
        startCycle();
        fillRamp(first, base);
        fillRamp(second, 100.0f);
        MediaBuffer* read = far->getBuffer(ctx);
        EXPECT_EQ(busIn->getMediaBuffer(), read) << "the far bus's sum";
        expectRamp(read, base + 100.0f, kCtlFrames, 2.0f);
        fillRamp(first, 1000.0f);
        EXPECT_EQ(read, reader->getBuffer(ctx));
        expectRamp(read, base + 100.0f, kCtlFrames, 2.0f); // summed once in the cycle
    }
    cut(busIn, second);

    ctx->setCtlSlice(4, 4);
    startCycle();
    fillRamp(first, 50.0f);
    MediaBuffer* sliced = far->getBuffer(ctx);
    ASSERT_NE(first->getMediaBuffer(), sliced) << "a slice of a patchbay source is copied";
    expectRamp(sliced, 54.0f, 4);
    ctx->setCtlSlice(0, kCtlFrames);
    EXPECT_EQ(first->getMediaBuffer(), far->getBuffer(ctx));

    cut(busIn, first);
    startCycle();
    EXPECT_EQ(bay->zero[0], far->getBuffer(ctx)) << "nothing feeds the far bus";
    cut(far, midOut);
    cut(midIn, busOut);
}

// A master bus at a gain settled at exactly 1 hands out its sum as it was made, bit for bit,
// and keeps the gain; a gain that moves scales the sum again.
TEST_F(BusPortPathTest, SumAtUnityGainIsHandedOutAsMade)
{
    BusPort* in = pathBus(Port::kTypeAudio, Port::kDirInput, 200, -1, 2);
    BusPort* out = pathBus(Port::kTypeAudio, Port::kDirOutput, 200, -1, 2);
    in->setBus(out);
    out->setBus(in);
    Port* a = port(Port::kTypeAudio, Port::kDirOutput, 2, 2);
    Port* b = port(Port::kTypeAudio, Port::kDirOutput, 3, 2);
    in->connectPorts(a->getPortKey());
    in->connectPorts(b->getPortKey());
    in->setGainEnabled(1);
    const float snan = std::bit_cast<float>(0x7fa00001u);
    const float values[] = {snan, -0.0f, 1e-40f, -3.5f, INFINITY, 2.0f};
    for (float gain : {1.0f, 1.0f, 0.5f}) {
        SCOPED_TRACE(gain);
        in->setGain(gain);
        startCycle();
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t f = 0; f < kFrames; ++f) {
                samples(a->getMediaBuffer(), ch)[f] = values[(f + ch) % std::size(values)];
                samples(b->getMediaBuffer(), ch)[f] = float(f) * 0.25f;
            }
        MediaBuffer* read = out->getBuffer(ctx);
        ASSERT_EQ(in->getMediaBuffer(), read);
        bool scaled = false;
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t f = 0; f < kFrames; ++f) {
                const float sum = (0.0f + values[(f + ch) % std::size(values)]) + float(f) * 0.25f;
                const float got = samples(read, ch)[f];
                if (gain == 1.0f) {
                    ASSERT_EQ(std::bit_cast<uint32_t>(sum), std::bit_cast<uint32_t>(got)) << ch << "/" << f;
                } else {
                    scaled = scaled || (std::isfinite(sum) && sum != 0.0f && got != sum);
                }
            }
        if (gain == 1.0f) {
            EXPECT_EQ(1.0f, in->getCurrentGain());
        }
        EXPECT_EQ(gain != 1.0f, scaled);
    }
    EXPECT_LT(in->getCurrentGain(), 1.0f);
}

TEST_F(BusPortPathTest, SliceTakesTheCopyingReadAndTheWholeCycleTheSourceAgain)
{
    busIn->connectPorts(first->getPortKey());
    fillRamp(first, 10.0f);
    EXPECT_EQ(first->getMediaBuffer(), reader->getBuffer(ctx));

    ctx->setCtlSlice(4, 4);
    MediaBuffer* sliced = reader->getBuffer(ctx);
    ASSERT_EQ(reader->getMediaBuffer(), sliced) << "a slice of a patchbay source is copied";
    expectRamp(sliced, 14.0f, 4);

    ctx->setCtlSlice(0, kCtlFrames);
    EXPECT_EQ(first->getMediaBuffer(), reader->getBuffer(ctx));
}

// The full read notes silence on every port of the path; a remembered read must never leave a
// note of silence standing once the source carries something again, or a sum reading this
// port would leave real samples out.
TEST_F(BusPortPathTest, SilenceOnThePathIsNeverLeftStanding)
{
    busIn->connectPorts(first->getPortKey());
    const struct {
        bool silent;
        float base;
    } cycles[] = {{false, 1.0f}, {true, 0.0f}, {false, 5.0f}, {false, 6.0f}, {true, 0.0f}, {true, 0.0f}, {false, 9.0f}};
    for (const auto& c : cycles) {
        SCOPED_TRACE(c.base);
        startCycle();
        if (c.silent)
            std::memset(first->getMediaBuffer()->getSamples(), 0, sizeof(float) * kCtlFrames);
        else
            fillRamp(first, c.base);
        first->setHoldsSilence(c.silent);
        MediaBuffer* read = reader->getBuffer(ctx);
        EXPECT_EQ(first->getMediaBuffer(), read);
        EXPECT_EQ(c.silent, reader->vouchesSilence(read));
        EXPECT_EQ(c.silent, busOut->vouchesSilence(busOut->getBuffer(ctx)));
    }
}

TEST_F(BusPortPathTest, GainSwitchedOnAtEitherSideTakesTheScaledRead)
{
    // Audio, where gain applies: a bus of two channels and a source holding 1.0.
    BusPort* in = pathBus(Port::kTypeAudio, Port::kDirInput, 200, -1, 2);
    BusPort* out = pathBus(Port::kTypeAudio, Port::kDirOutput, 200, -1, 2);
    in->setBus(out);
    out->setBus(in);
    BusPort* audioReader = pathBus(Port::kTypeAudio, Port::kDirInput, 7, 5, 2);
    audioReader->connectPorts(out->getPortKey());
    Port* source = port(Port::kTypeAudio, Port::kDirOutput, 2, 2);
    float* s = samples(source->getMediaBuffer());
    for (uint32_t f = 0; f < kFrames; ++f)
        s[f] = 1.0f;
    in->connectPorts(source->getPortKey());

    for (BusPort* side : {in, audioReader}) {
        startCycle();
        EXPECT_EQ(source->getMediaBuffer(), audioReader->getBuffer(ctx)) << "no gain: the source itself";
        side->setGainEnabled(1);
        side->setGain(0.0f);
        startCycle();
        MediaBuffer* read = audioReader->getBuffer(ctx);
        EXPECT_NE(source->getMediaBuffer(), read) << "gain on the path: the scaled own buffer";
        EXPECT_LT(samples(read)[kFrames - 1], 1.0f);
        side->setGainEnabled(0);
    }
}

// Positive zeros added to a sum begun from positive zeros change no bit, so a source that
// vouches for its silence may be left out: the sum is the same either way, negative zeros and
// all.
TEST_F(BusPortPathTest, SumLeavesOutASilentSourceWithoutChangingABit)
{
    busIn->connectPorts(first->getPortKey());
    busIn->connectPorts(second->getPortKey());
    const float values[kCtlFrames] = {-0.0f, 1.5f, -2.25f, 0.0f, 1e-30f, -1e30f, 3.0f, -0.0f};
    uint32_t expected[kCtlFrames];
    for (uint32_t f = 0; f < kCtlFrames; ++f)
        expected[f] = std::bit_cast<uint32_t>(0.0f + values[f]);
    for (bool vouches : {false, true}) {
        SCOPED_TRACE(vouches);
        startCycle();
        std::memcpy(first->getMediaBuffer()->getSamples(), values, sizeof values);
        std::memset(second->getMediaBuffer()->getSamples(), 0, sizeof(float) * kCtlFrames);
        second->setHoldsSilence(vouches);
        MediaBuffer* read = reader->getBuffer(ctx);
        ASSERT_EQ(busIn->getMediaBuffer(), read);
        const float* sum = read->getSamples();
        for (uint32_t f = 0; f < kCtlFrames; ++f)
            EXPECT_EQ(expected[f], std::bit_cast<uint32_t>(sum[f])) << "frame " << f;
    }
}

} // namespace ostrel_model_test
