// A module's bus input reading a patchbay bus through both of its sides, as a stack's clock and
// CV inputs do: the read it remembers across cycles must hand out what the full read would,
// whatever changes on the path (connections, a second source and its sum, a slice, silence,
// gain), and a sum of control samples leaves out a source that vouches for silence without
// changing a bit.

#include "model/framework/PortFixture.h"

#include "model/framework/BusPort.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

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
