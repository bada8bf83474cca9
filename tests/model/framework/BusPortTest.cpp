// Bus ports: both sides of a bus, the offset copy of a patchbay source into a slice, and the
// gain and mute ramp of the master audio buses.

#include "model/framework/PortFixture.h"

#include "model/framework/BusPort.h"
#include "model/framework/BusPortMeta.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_model_test {

using ostrel_model::BusPort;

// Checks which buffer a bus port hands out, mostly by comparing pointers: the source's own when it
// can pass straight through, the patchbay's silent one when nothing feeds the port, and the port's
// own when it has to copy, sum or scale. The helpers create and fill ports, which the tests wire
// with connectPorts or setBus and then read through getBuffer. Types and directions are bare
// numbers: here type 0 carries control samples, type 2 carries audio, and direction 0 is the input
// side. A sum is kept for its cycle, so tests that span several cycles call releaseMidiEvents or
// startCycle between reads.
class BusPortTest : public PortTest {
protected:
    // A bus port registered with the patchbay; `moduleNumber` negative for a patchbay port.
    BusPort* bus(uint32_t type, uint32_t direction, int32_t index, uint32_t channels = 1, int32_t moduleNumber = -1)
    {
        BusPort* p = keep(BusPort::create(mm(), PortKey::make(type, direction, index, moduleNumber),
                                          meta(type, direction, channels), bay, ctx));
        bay->ports.push_back(p);
        return p;
    }
    // A plain patchbay port (negative module number) registered with the patchbay.
    Port* bayPort(uint32_t type, uint32_t direction, int32_t index, uint32_t channels = 1)
    {
        return port(type, direction, index, channels, false);
    }
    static void fillAudio(MediaBuffer* b, float value)
    {
        // Only for audio ports: the buffer is cast and filled channel by channel, while control
        // ports are written through getSamples.
        auto* list = MediaBufferAudio::cast(b)->getAudioBufferList();
        for (uint32_t ch = 0; ch < list->mNumberBuffers; ++ch)
            for (uint32_t f = 0; f < list->channelFrames(ch); ++f)
                list->channelData(ch)[f] = value;
    }
};

TEST_F(BusPortTest, OutputSideReadsItsPartnerOrItsOwnBuffer)
{
    BusPort* in = bus(0, 0, 100);
    BusPort* out = bus(0, 1, 100);
    EXPECT_EQ(out->getMediaBuffer(), out->getBuffer(ctx)) << "no partner: its own buffer";
    in->setBus(out);
    out->setBus(in);
    // Silent buffers are indexed by port type, so a type 0 bus reads zero[0].
    EXPECT_EQ(bay->zero[0], out->getBuffer(ctx)) << "an unfed bus reads silence at both ends";
    Port* source = port(0, 1, 0);
    in->connectPorts(source->getPortKey());
    // The read goes from the output side to its partner and on to the partner's single source,
    // with no copy at either step.
    EXPECT_EQ(source->getMediaBuffer(), out->getBuffer(ctx));
    EXPECT_EQ(1u, out->isBufferReady());
}

TEST_F(BusPortTest, UnconnectedInputReadsSilenceEvenWhenItKeepsItsOwnBuffer)
{
    BusPort* in = bus(1, 0, 3);
    // Keeping its own buffer must not make an unfed port hand that buffer out; the read still
    // yields the shared silence and still marks the port as read.
    in->setKeepOwnBuffer(1);
    EXPECT_EQ(bay->zero[1], in->getBuffer(ctx));
    EXPECT_EQ(1u, in->isBufferReady());
}

TEST_F(BusPortTest, PatchbaySourceIsCopiedFromTheSliceOffset)
{
    BusPort* in = bus(0, 0, 100, 1, 5); // a module's bus input
    Port* patchbaySource = bayPort(0, 1, 7);
    float* samples = patchbaySource->getMediaBuffer()->getSamples();
    // Frame f holds 10 + f, so a value read back tells which source frame it came from.
    for (uint32_t f = 0; f < kCtlFrames; ++f)
        samples[f] = float(10 + f);
    in->connectPorts(patchbaySource->getPortKey());

    EXPECT_EQ(patchbaySource->getMediaBuffer(), in->getBuffer(ctx)) << "a whole cycle reads the source itself";

    // Offset 4, length 4: source frames 4 to 7 land at frames 0 to 3 of the input's own buffer, so
    // frame 0 reads 14 and frame 3 reads 17.
    ctx->setCtlSlice(4, 4);
    ASSERT_EQ(4u, ctx->getCtlFrameOffset());
    // Counting starts after the wiring and the first read, so it covers the sliced read alone,
    // which must copy without allocating.
    ostrel_test::AllocCounter counter;
    MediaBuffer* read = in->getBuffer(ctx);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    ASSERT_EQ(in->getMediaBuffer(), read);
    ASSERT_EQ(4u, read->getNumFrames());
    for (uint32_t f = 0; f < 4; ++f)
        EXPECT_FLOAT_EQ(float(14 + f), read->getSamples()[f]) << f;
    EXPECT_EQ(1u, in->isBufferReady());
}

TEST_F(BusPortTest, ModuleSourceIsHandedOutAsItIsInASlice)
{
    BusPort* in = bus(0, 0, 100, 1, 5);
    Port* moduleSource = port(0, 1, 2); // the owner module's port: its buffer is windowed already
    in->connectPorts(moduleSource->getPortKey());
    ctx->setCtlSlice(4, 4);
    // Same slice as in the patchbay case, but copying from offset 4 here would apply the window
    // twice.
    EXPECT_EQ(moduleSource->getMediaBuffer(), in->getBuffer(ctx));
}

TEST_F(BusPortTest, SeveralSourcesAreSummedOnce)
{
    BusPort* in = bus(0, 0, 100);
    Port* a = port(0, 1, 0);
    Port* b = port(0, 1, 1);
    a->getMediaBuffer()->getSamples()[0] = 1.0f;
    b->getMediaBuffer()->getSamples()[0] = 2.0f;
    in->connectPorts(a->getPortKey());
    in->connectPorts(b->getPortKey());
    // Begins a new cycle for the port, so the next getBuffer makes the sum afresh.
    in->releaseMidiEvents(ctx);
    EXPECT_EQ(in->getMediaBuffer(), in->getBuffer(ctx));
    EXPECT_FLOAT_EQ(3.0f, in->getMediaBuffer()->getSamples()[0]);
    // A changed source exposes a second sum: adding again would give 5 + 2 = 7 instead of the 3
    // already made.
    a->getMediaBuffer()->getSamples()[0] = 5.0f;
    in->getBuffer(ctx);
    EXPECT_FLOAT_EQ(3.0f, in->getMediaBuffer()->getSamples()[0]) << "summed once per cycle";
}

// Both channels of a bus must follow the same gain curve: each starts from the gain the last
// cycle ended at, and the gain is stored once per cycle.
TEST_F(BusPortTest, GainRampIsTheSameOnEveryChannelAndCarriesOver)
{
    BusPort* in = bus(2, 0, 200, 2);
    Port* source = port(2, 1, 0, 2);
    // With the source at 1.0, each output sample equals the gain applied to it.
    fillAudio(source->getMediaBuffer(), 1.0f);
    in->connectPorts(source->getPortKey());
    in->setGainEnabled(1);
    in->setGain(0.5f);

    // Declared outside the loop on purpose: each cycle must go on from the gain its predecessor
    // ended at, not restart from 1.
    float expected = 1.0f;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        in->releaseMidiEvents(ctx);
        MediaBuffer* read = in->getBuffer(ctx);
        ASSERT_EQ(in->getMediaBuffer(), read);
        const float* left = samples(read, 0);
        const float* right = samples(read, 1);
        for (uint32_t f = 0; f < kFrames; ++f) {
            // The gain steps towards its 0.5 target before it scales a frame, so frame 0 already
            // carries one step.
            expected = expected * Port::kGainKeep + Port::kGainStep * 0.5f;
            ASSERT_FLOAT_EQ(expected, left[f]) << f;
            // If the right channel started from the gain the left one ended at, it would run
            // kFrames steps ahead and fail here.
            ASSERT_FLOAT_EQ(left[f], right[f]) << f;
        }
        EXPECT_FLOAT_EQ(expected, in->getCurrentGain());
        EXPECT_FLOAT_EQ(1.0f, samples(source->getMediaBuffer(), 0)[0]) << "the source is never scaled";
    }
}

TEST_F(BusPortTest, SettledGainScalesAndMuteRampsDown)
{
    BusPort* in = bus(2, 0, 200, 2);
    Port* source = port(2, 1, 0, 2);
    fillAudio(source->getMediaBuffer(), 2.0f);
    in->connectPorts(source->getPortKey());
    in->setGainEnabled(1);
    in->setGain(0.25f);
    // Starting at the target leaves nothing to ramp, so the first and last frames both read 2.0 x
    // 0.25 = 0.5.
    in->setCurrentGain(0.25f);
    MediaBuffer* read = in->getBuffer(ctx);
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t f : {0u, kFrames - 1})
            EXPECT_FLOAT_EQ(0.5f, samples(read, ch)[f]);

    // Muting pulls the gain towards zero although the gain set is still 0.25.
    in->setMuted(1);
    ostrel_test::AllocCounter counter;
    for (int cycle = 0; cycle < 2000; ++cycle) {
        in->releaseMidiEvents(ctx);
        read = in->getBuffer(ctx);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // The ramp only approaches zero, hence bounds rather than equality; the sample bound is twice
    // the gain bound because the source holds 2.0.
    EXPECT_LT(in->getCurrentGain(), 0.0001f);
    EXPECT_LT(std::fabs(samples(read, 1)[kFrames - 1]), 0.0002f);
    EXPECT_FLOAT_EQ(samples(read, 0)[5], samples(read, 1)[5]);
}

TEST_F(BusPortTest, GainLeavesOtherMediaUnchanged)
{
    BusPort* in = bus(0, 0, 100);
    Port* source = port(0, 1, 0);
    in->connectPorts(source->getPortKey());
    in->setGainEnabled(1);
    // A gain of zero would be obvious if it applied to control samples. The source's buffer passes
    // through instead, and the current gain stays at 1 because no ramp runs.
    in->setGain(0.0f);
    EXPECT_EQ(source->getMediaBuffer(), in->getBuffer(ctx));
    EXPECT_FLOAT_EQ(1.0f, in->getCurrentGain());
}

TEST_F(BusPortTest, ModulePortsAreBusPortsToo)
{
    // Built directly rather than through the helper: a module's port takes its owner in place of a
    // patchbay and is not added to the patchbay's list.
    BusPort* p = keep(BusPort::create(mm(), PortKey::make(4, 0, 0, owner->getModId()), meta(4, 0, 1), nullptr, ctx,
                                      owner));
    EXPECT_EQ(owner, p->getModule());
    EXPECT_EQ(BusPort::kTypeCode, p->getTypeCode());
    EXPECT_NE(nullptr, BusPort::cast(p));
    EXPECT_EQ(nullptr, p->getBus());
    EXPECT_EQ(8u, p->getMediaBuffer()->getElementSize()) << "a clock port";
}

// An input reads a plain output's buffer without the output's call; what the output's read
// is follows every change of it: a partner given or taken, gain switched on or off. Each
// read is the output's own read, through both the input's getBuffer and its inline read.
TEST_F(BusPortTest, AnInputFollowsWhatItsSourcesReadIs)
{
    BusPort* out = bus(2, 1, 40, 2);
    BusPort* partnerIn = bus(2, 0, 40, 2);
    Port* feed = port(2, 1, 41, 2);
    partnerIn->connectPorts(feed->getPortKey());
    Port* reader = port(2, 0, 42, 2);
    reader->connectPorts(out->getPortKey());
    fillAudio(out->getMediaBuffer(), 0.5f);
    fillAudio(feed->getMediaBuffer(), 0.25f);

    // Reads the output directly, then through the input's two read paths, each in its own cycle.
    // The restarts matter: without them the ready flag left by an earlier read would satisfy the
    // checks on the output.
    auto readBoth = [&](const char* step) {
        SCOPED_TRACE(step);
        startCycle();
        MediaBuffer* expected = out->getBuffer(ctx);
        startCycle();
        EXPECT_EQ(expected, reader->getBuffer(ctx));
        EXPECT_EQ(1u, out->isBufferReady()) << "the source's read marks it read";
        startCycle();
        EXPECT_EQ(expected, reader->readBuffer(ctx));
        EXPECT_EQ(1u, out->isBufferReady());
        EXPECT_EQ(1u, reader->isBufferReady());
        return expected;
    };
    EXPECT_EQ(out->getMediaBuffer(), readBoth("plain"));
    // Setting the partner on the output side alone is enough, since only the output is read; the
    // read then ends at the partner's one source.
    out->setBus(partnerIn);
    EXPECT_EQ(feed->getMediaBuffer(), readBoth("partnered"));
    out->setBus(nullptr);
    EXPECT_EQ(out->getMediaBuffer(), readBoth("partner gone"));
    out->setGain(0.5f);
    // Puts the gain at its target, so every read scales by exactly 0.5 with no ramp in between.
    out->setCurrentGain(0.5f);
    out->setGainEnabled(1);
    // With gain the output hands out its own buffer scaled from itself: the read is the call.
    EXPECT_EQ(out->getMediaBuffer(), readBoth("gain"));
    // Three reads in the gain step each scaled the buffer in place: 0.5 halved three times is
    // 0.0625.
    EXPECT_FLOAT_EQ(0.5f * 0.5f * 0.5f * 0.5f, samples(out->getMediaBuffer(), 1)[3]) << "gain applied per read";
    out->setGainEnabled(0);
    // Switching gain off does not undo the scaling already written into the buffer, so it is
    // filled again.
    fillAudio(out->getMediaBuffer(), 0.5f);
    EXPECT_EQ(out->getMediaBuffer(), readBoth("gain off"));
    EXPECT_FLOAT_EQ(0.5f, samples(out->getMediaBuffer(), 1)[3]);
}

// A plain input reads without writing only while it hands out a buffer as it stands.
TEST_F(BusPortTest, ReadsThatWriteNothingAreTold)
{
    BusPort* out = bus(2, 1, 50, 2);
    Port* reader = port(2, 0, 51, 2);
    EXPECT_TRUE(out->readWritesNothing());
    EXPECT_TRUE(reader->readWritesNothing()) << "unconnected: the silent buffer";
    reader->connectPorts(out->getPortKey());
    EXPECT_TRUE(reader->readWritesNothing());
    startCycle();
    MediaBuffer* read = nullptr;
    // When the answer is true the read has also taken place: the pointer is set and the source is
    // marked as read.
    EXPECT_TRUE(reader->readIfWritesNothing(ctx, &read));
    EXPECT_EQ(out->getMediaBuffer(), read);
    EXPECT_EQ(1u, out->isBufferReady());
    out->setGainEnabled(1);
    EXPECT_FALSE(out->readWritesNothing());
    // The input's answer depends on its source's, so it changes without any change to the input
    // itself.
    EXPECT_FALSE(reader->readWritesNothing()) << "the source scales into its buffer";
    startCycle();
    // Cleared so that a refused read can be seen to leave the pointer alone; the ready flags below
    // must stay at 0 too.
    read = nullptr;
    EXPECT_FALSE(reader->readIfWritesNothing(ctx, &read));
    EXPECT_EQ(nullptr, read);
    EXPECT_EQ(0u, out->isBufferReady()) << "nothing read";
    EXPECT_EQ(0u, reader->isBufferReady());
    // Gain goes off first, leaving the second source as the only reason for the next refusal.
    out->setGainEnabled(0);
    Port* second = port(2, 1, 52, 2);
    reader->connectPorts(second->getPortKey());
    EXPECT_FALSE(reader->readWritesNothing()) << "two sources are summed";
    BusPort* busIn = bus(2, 0, 53, 2);
    // Refused even with nothing connected and no gain set, unlike the plain input above.
    EXPECT_FALSE(busIn->readWritesNothing()) << "a bus input may copy or scale";
}

} // namespace ostrel_model_test
