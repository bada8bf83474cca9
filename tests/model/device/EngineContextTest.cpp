// The engine's render context: creation and clone, rates and capacities, the cycle's frame
// counts and sub-blocks, tempo, beat and transport, the host callbacks and the RTA recording
// state machine.

#include "base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_model::AudioTimeStamp;
using ostrel_model::EngineContext;
using ostrel_model::RenderContext;
using ostrel_model::RenderSlice;

namespace {

// An engine domain (2) bound to the test thread, a dispatcher domain (1) beside it, and a
// preferences store in a temporary folder.
class RenderContextTest : public ::testing::Test {
protected:
    // The initialiser list uses tmp.path(), which works because tmp is declared before prefs.
    // Members are built in declaration order, so the folder exists by the time the store opens in
    // it.
    RenderContextTest() : prefs("com.ostrel.Cadmora4", tmp.path())
    {
        // Several tests search the captured log for exact lines, so the engine's log level is set
        // before a context is made.
        engine.domain->setLogLevel(kLogPlain);
    }

    // A context owned by the engine domain, kept alive past the pool.
    RenderContext* make()
    {
        RenderContext* ctx = RenderContext::create(engine.mm, engine.domain, prefs);
        // The reference from create() goes away when the engine is drained. This extra one keeps
        // the context usable across a drain, and TearDown gives it back through made.
        ctx->retain();
        made.push_back(ctx);
        return ctx;
    }
    // Brings a context to the state most tests need. The defaults agree with each other: 512 audio
    // frames at 8 audio frames per control frame fill exactly 64 control frames.
    RenderContext* makeSetUp(double sr = 48000.0, uint32_t rate = 8, uint32_t buff = 512, uint32_t ctl = 64)
    {
        RenderContext* ctx = make();
        // EXPECT is used instead of ASSERT because a fatal assertion returns without a value,
        // which does not compile in a function that returns a pointer.
        EXPECT_TRUE(ctx->setupRates(sr, rate, buff, ctl));
        return ctx;
    }

    void TearDown() override
    {
        // A test may have bound the thread to the dispatcher domain, so the engine is bound again
        // before its contexts are released.
        engine.bind();
        for (RenderContext* ctx : made)
            ctx->release();
        // Draining comes last, so objects that the tests created and left to the pool end while
        // the engine domain still exists.
        engine.drain();
    }

    ostrel_test::LogCapture logs;
    ostrel_test::TempDir tmp;
    // Must stay below tmp: it is built from the folder's path and, as members are destroyed in
    // reverse order, it goes away before the folder does.
    ostrel_plat::UserDefaults prefs;
    ostrel_test::TestDomain dispatcher{1};
    ostrel_test::TestDomain engine{2};
    // Holds one owed release per entry. A test that releases a context itself has to take it out
    // of here first, or TearDown releases it twice.
    std::vector<RenderContext*> made;
};

// --- creation ---

TEST_F(RenderContextTest, CreationGivesTheInitialValues)
{
    RenderContext* ctx = make();
    EXPECT_EQ(ctx->getTypeCode(), fourCC("rctx"));
    EXPECT_EQ(ctx->getEngine(), engine.domain);
    bool named = false;
    const EntityId eid = ctx->getEngineEid(&named);
    EXPECT_TRUE(named);
    EXPECT_EQ(eid, (EntityId{2, 0, 1, 1}));

    EXPECT_EQ(ctx->getCycleCount(), 0u);
    EXPECT_EQ(ctx->getCycleHostTime(), 0u);
    EXPECT_EQ(ctx->getNumFrames(), 0u);
    EXPECT_EQ(ctx->getNumCtlFrames(), 0u);
    EXPECT_EQ(ctx->getTransportState(), 0u);
    EXPECT_EQ(ctx->getTransportChanged(), 0u);
    EXPECT_EQ(ctx->getTempo(), 120.0f);
    EXPECT_EQ(ctx->getBeatsPerBar(), 0u);
    // Beat positions start at 1.0 on a new context, not at 0; the RTA beat, which is set
    // separately from the session's beat, starts at the same value.
    EXPECT_EQ(ctx->getBeat(), 1.0);
    EXPECT_EQ(ctx->getRtaBeat(), 1.0);
    EXPECT_EQ(ctx->getBarStart(), 0u);
    // Frame 0 is a valid position for a bar or beat start, so -1 stands for no start in this
    // cycle. The RTA count uses -1 in the same way for no count.
    EXPECT_EQ(ctx->getBarStartFrame(), -1);
    EXPECT_EQ(ctx->getBeatStartFrame(), -1);
    EXPECT_EQ(ctx->getRtaClockBuffer(), nullptr);
    EXPECT_EQ(ctx->getRtaRecState(), 0u);
    EXPECT_EQ(ctx->getRtaRequest(), 0u);
    EXPECT_EQ(ctx->getRtaCount(), -1);
    EXPECT_EQ(ctx->getRtaTakeCount(), 0u);
    // Quantize mode and automatic record length stay 0 until readRenderPrefs() is called. After
    // that, an empty store gives 2 and 4.
    EXPECT_EQ(ctx->getRtaQuantizeMode(), 0u);
    EXPECT_EQ(ctx->getRtaAutoStop(), 1u);
    EXPECT_EQ(ctx->getRtaAutoRecordLength(), 0u);
    EXPECT_EQ(ctx->getRtaTrackCount(), 0u);
    EXPECT_EQ(ctx->getRtaTracksExceeded(), 0u);
    EXPECT_EQ(ctx->getRtaPlayback(), 1u);
    EXPECT_EQ(ctx->getUiDetached(), 0u);
    EXPECT_EQ(ctx->getRtaReportDirty(), 0u);
    EXPECT_EQ(ctx->getReflectLearnedCc(), 0u);
    EXPECT_EQ(RenderContext::getMaxRtaTracks(), 6u);
    ASSERT_NE(ctx->getLearnedCcList(), nullptr);
    ASSERT_NE(ctx->getOscReflectionList(), nullptr);
    EXPECT_EQ(ctx->getLearnedCcList()->size(), 0u);
    EXPECT_EQ(ctx->getLearnedCcList()->ownerManager(), engine.mm);
    EXPECT_EQ(EngineContext::cast(ctx), ctx);
}

TEST_F(RenderContextTest, ReflectLearnedCcIsReadWhenTheContextIsMade)
{
    // The preference has to be written before make(), because this flag is taken from the store at
    // creation.
    prefs.setInt("ReflectLearnedCc", 1);
    EXPECT_EQ(make()->getReflectLearnedCc(), 1u);
}

TEST_F(RenderContextTest, AContextWithoutEngineNamesNone)
{
    // Created without make(), so there is no extra reference and no entry in made; the drain in
    // TearDown disposes of it.
    RenderContext* ctx = RenderContext::create(engine.mm, nullptr, prefs);
    // Starts as true so that the check below proves the call wrote false, and did not merely leave
    // the variable alone.
    bool named = true;
    EXPECT_EQ(ctx->getEngineEid(&named), EntityId{});
    EXPECT_FALSE(named);
}

TEST_F(RenderContextTest, ListsAndLearnTargetsHoldTheirReferences)
{
    RenderContext* ctx = make();
    Integer* cc = Integer::create(engine.mm, 7);
    Float* osc = Float::create(engine.mm, 0.5f);
    ctx->addLearnedCc(cc);
    ctx->addOscReflection(osc);
    // A null entry is ignored: the list still has one element afterwards.
    ctx->addLearnedCc(nullptr);
    EXPECT_EQ(ctx->getLearnedCcList()->size(), 1u);
    EXPECT_EQ(ctx->getOscReflectionList()->size(), 1u);
    // Two references: the one from creation and the one the list took. Emptying the list brings
    // the count back to 1, so the list gives back exactly what it took.
    EXPECT_EQ(cc->getRefCount(), 2u);
    ctx->emptyLearnedCcList();
    ctx->emptyOscReflectionList();
    EXPECT_EQ(ctx->getLearnedCcList()->size(), 0u);
    EXPECT_EQ(cc->getRefCount(), 1u);
    EXPECT_EQ(osc->getRefCount(), 1u);

    // A new learn request releases the one it replaces.
    Integer* first = Integer::create(engine.mm, 1);
    Integer* second = Integer::create(engine.mm, 2);
    ctx->setMidiLearnTarget(first);
    EXPECT_EQ(first->getRefCount(), 2u);
    ctx->setMidiLearnTarget(second);
    EXPECT_EQ(first->getRefCount(), 1u);
    EXPECT_EQ(ctx->getMidiLearnTarget(), second);
    // Setting null is the way to clear a target, and it releases the held object just as a
    // replacement does.
    ctx->setMidiLearnTarget(nullptr);
    EXPECT_EQ(second->getRefCount(), 1u);
    ctx->setOscLearnTarget(first);
    EXPECT_EQ(ctx->getOscLearnTarget(), first);

    // The clock buffer setter swaps references.
    ctx->setRtaClockBuffer(osc);
    // The second call must drop osc to 1 and raise cc to 2. Forgetting the old release would leak
    // osc; forgetting the new retain would leave the context with a pointer it does not own.
    ctx->setRtaClockBuffer(cc);
    EXPECT_EQ(osc->getRefCount(), 1u);
    EXPECT_EQ(cc->getRefCount(), 2u);
}

TEST_F(RenderContextTest, EndingTheContextReleasesWhatItHolds)
{
    RenderContext* ctx = make();
    Integer* held = Integer::create(engine.mm, 3);
    // Keeps held alive through the drain below and past the end of the context, so its count can
    // still be read at the end.
    held->retain();
    ctx->addLearnedCc(held);
    ctx->addOscReflection(held);
    ctx->setMidiLearnTarget(held);
    ctx->setOscLearnTarget(held);
    ctx->setRtaClockBuffer(held);
    // Before the drain the count is 7: one from creation, one from the retain above and five from
    // the context's two lists, two learn targets and clock buffer. The drain takes away the
    // creation reference and leaves 6.
    engine.drain();
    EXPECT_EQ(held->getRefCount(), 6u);
    // The release below ends the context, so TearDown must not find it in made.
    made.clear();
    ctx->release();
    // All five holders let go, 6 - 5 = 1, which leaves the test's own reference for the next line
    // to return.
    EXPECT_EQ(held->getRefCount(), 1u);
    held->release();
}

// --- rates and capacities ---

struct RateCase {
    double sampleRate;
    // Audio frames per control frame, so a larger number means fewer control frames for the same
    // audio.
    uint32_t controlRate;
    uint32_t audioBuffSize;
    uint32_t ctlBufferSize;
    // Control rate times 1000 divided by the sample rate: 8 * 1000 / 44100 = 0.1814 ms.
    double msPerCtl;
    double msPerAudio;
    // A whole number with the fraction cut off: 181405.896 ticks become 181405. The audio figure
    // below keeps its fraction as a double.
    uint64_t ticksPerCtl;
    double ticksPerAudio;
};

// Expected figures worked out by hand with exact fractions (one host tick = 1 ns).
const RateCase kRateCases[] = {
    {44100, 8, 512, 64, 0.18140589569160998, 0.022675736961451247, 181405u, 22675.736961451246},
    {48000, 8, 256, 64, 0.16666666666666666, 0.020833333333333332, 166666u, 20833.333333333332},
    {96000, 4, 1024, 256, 0.041666666666666664, 0.010416666666666666, 41666u, 10416.666666666666},
    {44100, 16, 4096, 256, 0.36281179138321995, 0.022675736961451247, 362811u, 22675.736961451246},
    {22050, 1, 64, 64, 0.045351473922902494, 0.045351473922902494, 45351u, 45351.473922902493},
    {88200, 8, 2048, 256, 0.090702947845804988, 0.011337868480725623, 90702u, 11337.868480725623},
    {192000, 32, 8192, 256, 0.16666666666666666, 0.005208333333333333, 166666u, 5208.333333333333},
    {44100, 7, 1000, 142, 0.15873015873015872, 0.022675736961451247, 158730u, 22675.736961451246},
    {48000, 3, 100, 33, 0.0625, 0.020833333333333332, 62500u, 20833.333333333332},
};

// Runs each row of the table through both ways of setting rates, a first setup and a later update,
// which must arrive at the same figures.
class RenderContextRates : public RenderContextTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RenderContextRates, SetUpComputesRatesAndCapacities)
{
    const RateCase& c = GetParam();
    RenderContext* ctx = make();
    // Throws away what creation logged, so the search at the end sees the output of setupRates()
    // alone.
    logs.take();
    ASSERT_TRUE(ctx->setupRates(c.sampleRate, c.controlRate, c.audioBuffSize, c.ctlBufferSize));
    EXPECT_EQ(ctx->getAudioSampleRate(), c.sampleRate);
    EXPECT_EQ(ctx->getControlRate(), c.controlRate);
    EXPECT_EQ(ctx->getAudioBuffSize(), c.audioBuffSize);
    EXPECT_EQ(ctx->getCtlBufferSize(), c.ctlBufferSize);
    // Until a cycle sets its own frame count, the context reports the full control buffer as its
    // number of control frames.
    EXPECT_EQ(ctx->getNumCtlFrames(), c.ctlBufferSize);
    EXPECT_DOUBLE_EQ(ctx->getMsPerCtlSample(), c.msPerCtl);
    EXPECT_DOUBLE_EQ(ctx->getMsPerAudioSample(), c.msPerAudio);
    EXPECT_EQ(ctx->getTicksPerCtlSample(), c.ticksPerCtl);
    EXPECT_DOUBLE_EQ(ctx->getTicksPerAudioSample(), c.ticksPerAudio);
    EXPECT_EQ(ctx->getFramesForType(EngineContext::kMediaAudio), c.audioBuffSize);
    EXPECT_EQ(ctx->getFramesForType(EngineContext::kMediaMidi), c.ctlBufferSize);
    EXPECT_NE(logs.take().find("Eng, _hostTicksPerMS: 1000000.000000 ticksPerCtlSample: "), std::string::npos);
}

TEST_P(RenderContextRates, AChangeOfRateOrSizeRecomputesEverything)
{
    const RateCase& c = GetParam();
    // Starts from 22050 Hz and 64-frame buffers so that most rows change something. The 22050 row
    // matches this start exactly, which checks that an update without any change still succeeds.
    RenderContext* ctx = makeSetUp(22050.0, c.controlRate, 64, 64);
    // The argument order differs from setupRates(): here the control rate comes last, there it
    // comes second. Both are uint32_t, so the compiler does not catch a mix-up.
    ASSERT_TRUE(ctx->updateRates(c.sampleRate, c.audioBuffSize, c.ctlBufferSize, c.controlRate));
    EXPECT_EQ(ctx->getAudioBuffSize(), c.audioBuffSize);
    EXPECT_EQ(ctx->getCtlBufferSize(), c.ctlBufferSize);
    EXPECT_DOUBLE_EQ(ctx->getMsPerCtlSample(), c.msPerCtl);
    EXPECT_DOUBLE_EQ(ctx->getMsPerAudioSample(), c.msPerAudio);
    EXPECT_EQ(ctx->getTicksPerCtlSample(), c.ticksPerCtl);
    EXPECT_DOUBLE_EQ(ctx->getTicksPerAudioSample(), c.ticksPerAudio);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderContextRates, ::testing::ValuesIn(kRateCases));

TEST_F(RenderContextTest, ANewControlRateIsUsedForEveryFigure)
{
    // Milliseconds and ticks per control frame always describe the control rate stored.
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    // Sample rate and audio size stay the same while the control rate goes from 8 to 4. The new
    // figure is 4 * 1000 / 48000 = 0.0833 ms; using the old rate would give 0.1667 ms.
    ASSERT_TRUE(ctx->updateRates(48000.0, 512, 128, 4));
    EXPECT_EQ(ctx->getControlRate(), 4u);
    EXPECT_DOUBLE_EQ(ctx->getMsPerCtlSample(), 0.083333333333333329);
    EXPECT_EQ(ctx->getTicksPerCtlSample(), 83333u);
}

TEST_F(RenderContextTest, UnusableRatesAreRefusedAndChangeNothing)
{
    RenderContext* ctx = makeSetUp(44100.0, 8, 512, 64);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, NaN and infinite sample rates are refused by both entry points. Buffer sizes
    // in these calls differ from the stored ones, so a partial write would show up below.
    for (double sr : {0.0, -48000.0, nan, inf}) {
        EXPECT_FALSE(ctx->setupRates(sr, 8, 1024, 128));
        EXPECT_FALSE(ctx->updateRates(sr, 1024, 128, 8));
    }
    // The control rate is a divisor for frame counts, so 0 is refused even with a good sample
    // rate.
    EXPECT_FALSE(ctx->setupRates(48000.0, 0, 1024, 128));
    EXPECT_FALSE(ctx->updateRates(48000.0, 1024, 128, 0));
    EXPECT_EQ(ctx->getAudioSampleRate(), 44100.0);
    EXPECT_EQ(ctx->getControlRate(), 8u);
    EXPECT_EQ(ctx->getAudioBuffSize(), 512u);
    // 181405 is still the figure for 44.1 kHz at 8 frames, so the derived values were left alone
    // along with the rates.
    EXPECT_EQ(ctx->getTicksPerCtlSample(), 181405u);
}

TEST_F(RenderContextTest, PreferencesForRenderingAreReadWithTheirDefaults)
{
    RenderContext* ctx = make();
    // With nothing stored, the defaults are 0 for the offset, 2 for the quantize mode and 4 for
    // the record length.
    ctx->readRenderPrefs(prefs);
    EXPECT_EQ(ctx->getMidiAudioSampleOffset(), 0u);
    EXPECT_EQ(ctx->getRtaQuantizeMode(), 2u);
    EXPECT_EQ(ctx->getRtaAutoRecordLength(), 4u);

    prefs.setInt("MidiAudioSampleOffset", 128);
    prefs.setInt("RtaQuantizeMode", 1);
    prefs.setInt("RtaAutoRecordLength", 16);
    // Stored values take effect on the next read; writing to the store does not reach an existing
    // context by itself.
    ctx->readRenderPrefs(prefs);
    EXPECT_EQ(ctx->getMidiAudioSampleOffset(), 128u);
    EXPECT_EQ(ctx->getRtaQuantizeMode(), 1u);
    EXPECT_EQ(ctx->getRtaAutoRecordLength(), 16u);

    // Negative values fall back to the defaults. Converted straight to the unsigned fields, -3
    // would turn into a length of more than four billion.
    prefs.setInt("RtaAutoRecordLength", -3);
    prefs.setInt("MidiAudioSampleOffset", -1);
    ctx->readRenderPrefs(prefs);
    EXPECT_EQ(ctx->getRtaAutoRecordLength(), 4u);
    EXPECT_EQ(ctx->getMidiAudioSampleOffset(), 0u);
}

struct MediaCase {
    uint32_t type;
    uint32_t elementSize;
    uint32_t frames; // with 1024 audio frames and 128 control frames
};

TEST_F(RenderContextTest, MediaTypesGetTheirElementSizeAndFrames)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 1024, 128);
    // Types 0, 1, 4 and 5 have one element per control frame and type 2 one per audio frame. The
    // others have a single frame, and unknown numbers such as 99 fall back to 4 bytes and 1 frame.
    const MediaCase cases[] = {{0, 4, 128}, {1, 8, 128}, {2, 4, 1024}, {3, 4, 1}, {4, 8, 128},
                               {5, 4, 128}, {6, 4, 1}, {7, 4, 1}, {99, 4, 1}, {UINT32_MAX, 4, 1}};
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(EngineContext::getElementSize(c.type), c.elementSize);
        EXPECT_EQ(ctx->getFramesForType(c.type), c.frames);
    }
}

TEST(EngineContextMath, MsPerBeat)
{
    // 60000 ms divided by the tempo, so 120 beats per minute give 500 ms.
    EXPECT_FLOAT_EQ(EngineContext::msPerBeat(120.0f), 500.0f);
    EXPECT_FLOAT_EQ(EngineContext::msPerBeat(60.0f), 1000.0f);
    EXPECT_FLOAT_EQ(EngineContext::msPerBeat(90.0f), 666.6667f);
    EXPECT_FLOAT_EQ(EngineContext::msPerBeat(240.0f), 250.0f);
}

// --- the cycle ---

struct CycleFramesCase {
    uint32_t frames;
    uint32_t controlRate;
    uint32_t ctlBufferSize;
    // Audio frames divided by the control rate, rounded down and then cut to the control buffer.
    uint32_t numCtlFrames;
    bool fits;
};

TEST_F(RenderContextTest, CycleFramesAreCutToTheControlBuffer)
{
    // The rows around the limit matter most: 513 / 8 rounds down to 64 and fits a buffer of 64,
    // while 520 / 8 = 65 does not and is cut. Seven frames at rate 8 give no control frame at all,
    // and that still counts as fitting.
    const CycleFramesCase cases[] = {
        {512, 8, 64, 64, true},  {512, 8, 32, 32, false}, {100, 8, 64, 12, true},
        {7, 8, 64, 0, true},     {1000, 3, 512, 333, true}, {513, 8, 64, 64, true},
        {520, 8, 64, 64, false}, {4097, 8, 512, 512, true}, {4097, 8, 256, 256, false},
        {0, 8, 64, 0, true},
    };
    for (const CycleFramesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << "/" << c.controlRate << " into " << c.ctlBufferSize);
        RenderContext* ctx = makeSetUp(48000.0, c.controlRate, 8192, c.ctlBufferSize);
        // Leaves offsets behind on purpose; setCycleFrames() has to clear them, or a new cycle
        // would begin in the middle of the buffers.
        ctx->setCtlSlice(3, 4);
        EXPECT_EQ(ctx->setCycleFrames(c.frames), c.fits);
        // The audio count is stored uncut even when the call returns false, so in that case it
        // covers more than the control frames do: 520 audio frames beside 64 control frames.
        EXPECT_EQ(ctx->getNumFrames(), c.frames);
        EXPECT_EQ(ctx->getNumCtlFrames(), c.numCtlFrames);
        EXPECT_EQ(ctx->getCtlFrameOffset(), 0u);
        EXPECT_EQ(ctx->getAudioFrameOffset(), 0u);
    }
}

TEST_F(RenderContextTest, EachCycleTakesItsTimeStampAndIsCounted)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    AudioTimeStamp stamp;
    stamp.sampleTime = 4096.0;
    stamp.hostTime = 5000000;
    stamp.rateScalar = 1.0;
    stamp.flags = AudioTimeStamp::kSampleTimeValid | AudioTimeStamp::kHostTimeValid;
    ctx->beginCycle(stamp);
    // The same stamp again: cycles are counted per call, not per distinct time.
    ctx->beginCycle(stamp);
    EXPECT_EQ(ctx->getCycleCount(), 2u);
    EXPECT_EQ(ctx->getCycleHostTime(), 5000000u);
    EXPECT_EQ(ctx->getSampleTime(), 4096.0);
    EXPECT_EQ(ctx->getHostTime(), 5000000u);
    EXPECT_EQ(ctx->getTimeStampFlags(), 3u);
    EXPECT_EQ(ctx->getTimeStamp().rateScalar, 1.0);
    // 8 frames at 48 kHz are 166666 ticks.
    EXPECT_EQ(ctx->hostTimeForCtlFrame(0), 5000000u);
    // The offset is built from the truncated tick count, giving 5499998, two ticks short of the
    // exact 5500000.
    EXPECT_EQ(ctx->hostTimeForCtlFrame(3), 5000000u + 3u * 166666u);
}

TEST_F(RenderContextTest, EachSessionStartsWithClearedMarkers)
{
    RenderContext* ctx = make();
    ctx->setBarStart(1);
    ctx->setBarStartFrame(5);
    ctx->setBeatStartFrame(7);
    // These four values are made dirty first, so the checks below show that beginSession() clears
    // them and that they are not just initial values.
    ctx->setRtaTrackCount(9);
    ctx->beginSession(1, 133.0f, 17.5, 3);
    EXPECT_EQ(ctx->getTransportState(), 1u);
    EXPECT_EQ(ctx->getTransportChanged(), 1u);
    EXPECT_EQ(ctx->getTempo(), 133.0f);
    EXPECT_EQ(ctx->getBeat(), 17.5);
    EXPECT_EQ(ctx->getBeatsPerBar(), 3u);
    EXPECT_EQ(ctx->getBarStart(), 0u);
    EXPECT_EQ(ctx->getBarStartFrame(), -1);
    EXPECT_EQ(ctx->getBeatStartFrame(), -1);
    EXPECT_EQ(ctx->getRtaTrackCount(), 0u);
    // The transport was already in state 1, so the change flag drops to 0 although a new session
    // began.
    ctx->beginSession(1, 133.0f, 18.0, 3);
    EXPECT_EQ(ctx->getTransportChanged(), 0u);
}

TEST_F(RenderContextTest, TransportChangeIsReportedOnlyWhenTheStateMoves)
{
    RenderContext* ctx = make();
    const struct {
        uint32_t state;
        uint32_t changed;
    } steps[] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}, {2, 1}};
    // The flag compares each call with the one before it. Any different value counts as a change,
    // not just start and stop: moving from 0 to 2 reports 1.
    for (const auto& s : steps) {
        ctx->setTransportState(s.state);
        EXPECT_EQ(ctx->getTransportState(), s.state);
        EXPECT_EQ(ctx->getTransportChanged(), s.changed);
    }
}

TEST_F(RenderContextTest, ASplitCycleNarrowsAndRestoresTheContext)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    ctx->setCycleFrames(512);
    // Saved before narrowing, because setCtlSlice() overwrites both the frame counts and the
    // offsets.
    const RenderSlice whole = ctx->getSlice();

    ctx->setCtlSlice(0, 5); // first part: frames 0 to 4
    EXPECT_EQ(ctx->getNumCtlFrames(), 5u);
    EXPECT_EQ(ctx->getNumFrames(), 40u);
    EXPECT_EQ(ctx->getAudioFrameOffset(), 0u);

    // The offset counts from the start of the cycle, not from the previous part. Audio follows at
    // 8 frames per control frame: offset 5 * 8 = 40 and length 59 * 8 = 472, which together make
    // 512.
    ctx->setCtlSlice(5, 59); // the rest
    EXPECT_EQ(ctx->getCtlFrameOffset(), 5u);
    EXPECT_EQ(ctx->getNumCtlFrames(), 59u);
    EXPECT_EQ(ctx->getAudioFrameOffset(), 40u);
    EXPECT_EQ(ctx->getNumFrames(), 472u);

    ctx->setSlice(whole);
    EXPECT_EQ(ctx->getNumFrames(), 512u);
    EXPECT_EQ(ctx->getNumCtlFrames(), 64u);
    EXPECT_EQ(ctx->getCtlFrameOffset(), 0u);
    EXPECT_EQ(ctx->getAudioFrameOffset(), 0u);
}

TEST_F(RenderContextTest, ASliceNeverReachesPastTheBuffers)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    // 60 + 10 would end at 70, so the length is cut to 64 - 60 = 4 control frames, or 32 audio
    // frames.
    ctx->setCtlSlice(60, 10);
    EXPECT_EQ(ctx->getCtlFrameOffset(), 60u);
    EXPECT_EQ(ctx->getNumCtlFrames(), 4u);
    EXPECT_EQ(ctx->getAudioFrameOffset(), 480u);
    EXPECT_EQ(ctx->getNumFrames(), 32u);
    // An offset beyond the end is moved to the end and the slice is empty. The limit is the buffer
    // size, not the 4 frames left by the previous slice.
    ctx->setCtlSlice(70, 1);
    EXPECT_EQ(ctx->getCtlFrameOffset(), 64u);
    EXPECT_EQ(ctx->getNumCtlFrames(), 0u);
    EXPECT_EQ(ctx->getAudioFrameOffset(), 512u);
    EXPECT_EQ(ctx->getNumFrames(), 0u);

    // The control buffer is rounded up past the audio buffer: audio frames stay inside it.
    RenderContext* small = makeSetUp(48000.0, 8, 64, 64);
    // The offset 4 * 8 = 32 lies within the 64 audio frames, but 60 * 8 = 480 does not, so the
    // audio length is cut to 64 - 32 = 32. The control count stays at 60.
    small->setCtlSlice(4, 60);
    EXPECT_EQ(small->getNumCtlFrames(), 60u);
    EXPECT_EQ(small->getAudioFrameOffset(), 32u);
    EXPECT_EQ(small->getNumFrames(), 32u);
}

TEST_F(RenderContextTest, TheTimeStampAdvancesOnlyWhereItIsValid)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64); // 20833.33 ticks per frame
    AudioTimeStamp stamp;
    stamp.sampleTime = 1000.0;
    stamp.hostTime = 1000000;
    stamp.flags = AudioTimeStamp::kSampleTimeValid | AudioTimeStamp::kHostTimeValid;
    ctx->beginCycle(stamp);
    ctx->advanceTimeStamp(40);
    EXPECT_EQ(ctx->getSampleTime(), 1040.0);
    // The ticks per audio frame are truncated before they are multiplied: 40 * 20833 = 833320,
    // where the exact product would be 833333.
    EXPECT_EQ(ctx->getHostTime(), 1000000u + 40u * 20833u);
    // Advancing moves the running stamp; the cycle's own host time keeps the value it got at the
    // start.
    EXPECT_EQ(ctx->getCycleHostTime(), 1000000u);

    // Without its flag the host time is not advanced, even though the field holds a plausible
    // number. The new beginCycle() also sets the sample time back to 1000.
    stamp.flags = AudioTimeStamp::kSampleTimeValid;
    ctx->beginCycle(stamp);
    ctx->advanceTimeStamp(8);
    EXPECT_EQ(ctx->getSampleTime(), 1008.0);
    EXPECT_EQ(ctx->getHostTime(), 1000000u);

    stamp.flags = 0;
    ctx->beginCycle(stamp);
    ctx->advanceTimeStamp(8);
    EXPECT_EQ(ctx->getSampleTime(), 1000.0);
    EXPECT_EQ(ctx->getHostTime(), 1000000u);
}

// --- clone ---

TEST_F(RenderContextTest, ACloneCarriesRatesAndFramesButStartsAfresh)
{
    prefs.setInt("ReflectLearnedCc", 1);
    RenderContext* ctx = makeSetUp(44100.0, 8, 512, 64);
    // Supplies quantize mode 2 and length 4, which the start request further down depends on. It
    // also sets the MIDI offset, so the explicit 64 has to come after it.
    ctx->readRenderPrefs(prefs);
    AudioTimeStamp stamp;
    stamp.hostTime = 777;
    ctx->beginCycle(stamp);
    ctx->setCycleFrames(256);
    ctx->beginSession(1, 90.0f, 33.0, 3);
    ctx->setRtaRequest(RenderContext::kRtaRequestStart);
    ctx->setRtaBeat(32.0);
    // Has to follow beginSession(), which resets the marker to -1. With beat quantising, the
    // recording would then not start.
    ctx->setBeatStartFrame(0);
    ctx->setBarStart(1);
    ctx->setSampleRamLimitMB(512.0f);
    ctx->setAvailableSampleRamMB(100.0f);
    ctx->setUiDetached(1);
    ctx->setMidiAudioSampleOffset(64);
    Integer* held = Integer::create(engine.mm, 1);
    ctx->addLearnedCc(held);
    ctx->setMidiLearnTarget(held);
    ctx->setRtaClockBuffer(held);
    uint32_t changed = 0;
    // Puts the source into a running take, so that the copy's idle values below prove a fresh
    // start and are not simply shared defaults.
    ctx->updateRtaState(&changed);
    ASSERT_EQ(ctx->getRtaRecState(), 2u);
    ASSERT_NE(ctx->getRtaCount(), -1);

    // The dispatcher's thread makes its own copy from its own manager.
    dispatcher.bind();
    auto* copy = RenderContext::cast(ctx->cloneWithMemoryManager(dispatcher.mm));
    engine.bind();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ownerManager(), dispatcher.mm);
    EXPECT_EQ(copy->getEngine(), engine.domain);
    EXPECT_EQ(copy->getCycleHostTime(), 777u);
    EXPECT_EQ(copy->getNumFrames(), 256u);
    EXPECT_EQ(copy->getNumCtlFrames(), 32u);
    EXPECT_EQ(copy->getTransportState(), 1u);
    EXPECT_EQ(copy->getAudioSampleRate(), 44100.0);
    EXPECT_EQ(copy->getControlRate(), 8u);
    EXPECT_EQ(copy->getAudioBuffSize(), 512u);
    EXPECT_EQ(copy->getCtlBufferSize(), 64u);
    EXPECT_EQ(copy->getMsPerCtlSample(), ctx->getMsPerCtlSample());
    EXPECT_EQ(copy->getMsPerAudioSample(), ctx->getMsPerAudioSample());
    EXPECT_EQ(copy->getTicksPerCtlSample(), 181405u);
    EXPECT_EQ(copy->getTicksPerAudioSample(), ctx->getTicksPerAudioSample());
    EXPECT_EQ(copy->getMidiAudioSampleOffset(), 64u);
    EXPECT_EQ(copy->getReflectLearnedCc(), 1u);

    // From here on the copy shows initial values: musical time, RTA state, preferences for RTA,
    // memory figures and held objects are not carried over. The transport state is carried, but
    // its change flag is not.
    EXPECT_EQ(copy->getTempo(), 120.0f);
    EXPECT_EQ(copy->getBeat(), 1.0);
    EXPECT_EQ(copy->getBeatsPerBar(), 0u);
    EXPECT_EQ(copy->getCycleCount(), 0u);
    EXPECT_EQ(copy->getTransportChanged(), 0u);
    EXPECT_EQ(copy->getRtaCount(), -1);
    EXPECT_EQ(copy->getRtaRecState(), 0u);
    EXPECT_EQ(copy->getRtaTakeCount(), 0u);
    EXPECT_EQ(copy->getRtaQuantizeMode(), 0u);
    EXPECT_EQ(copy->getRtaAutoRecordLength(), 0u);
    EXPECT_EQ(copy->getBeatStartFrame(), -1);
    EXPECT_EQ(copy->getSampleRamLimitMB(), 0.0f);
    EXPECT_EQ(copy->getAvailableSampleRamMB(), 0.0f);
    EXPECT_EQ(copy->getUiDetached(), 0u);
    EXPECT_EQ(copy->getMidiLearnTarget(), nullptr);
    EXPECT_EQ(copy->getRtaClockBuffer(), nullptr);
    // The copy needs lists of its own, made by its own manager. Sharing them would let two domains
    // change the same list.
    ASSERT_NE(copy->getLearnedCcList(), ctx->getLearnedCcList());
    EXPECT_EQ(copy->getLearnedCcList()->size(), 0u);
    EXPECT_EQ(copy->getLearnedCcList()->ownerManager(), dispatcher.mm);

    // Plain clone() stays with the source's manager, in contrast to the call above that names
    // another one.
    auto* same = RenderContext::cast(ctx->clone());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->ownerManager(), engine.mm);
    EXPECT_EQ(same->getNumFrames(), 256u);
}

TEST_F(RenderContextTest, ACloneHandedToAnotherDomainTakesItsListsAlong)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    auto* copy = RenderContext::cast(ctx->clone());
    copy->retain();
    // The move has to reach the lists as well as the context; otherwise the context would belong
    // to one domain and its lists to another.
    copy->setDomainDeep(dispatcher.domain);
    EXPECT_EQ(copy->ownerManager(), dispatcher.mm);
    EXPECT_EQ(copy->getLearnedCcList()->ownerManager(), dispatcher.mm);
    EXPECT_EQ(copy->getOscReflectionList()->ownerManager(), dispatcher.mm);
    // Back home before it ends, as a block returned to its domain would be.
    copy->setDomainDeep(engine.domain);
    copy->release();
}

// --- host callbacks ---

struct HostCase {
    double beat;
    float tempo;
    double sampleRate;
    uint32_t controlRate;
    uint32_t beatsPerBar;
    // The part of a beat still to go, in samples, rounded down. From beat 2.9 at 133 bpm and 48
    // kHz: 0.1 * 60 / 133 * 48000 = 2165.4, stored as 2165.
    uint32_t samplesToNextBeat;
    float upper;
    // The beat on which the current bar began: beat 7.25 with 3 beats per bar gives floor(7.25 /
    // 3) * 3 = 6.
    double downBeat;
    // The position on a timeline that starts at beat 0, assuming the present tempo throughout:
    // 7.25 * 60 / 90 * 44100 = 213150.
    double currentSample;
};

TEST_F(RenderContextTest, HostCallbacksAnswerMusicalTime)
{
    const HostCase cases[] = {
        // On a whole beat the next beat is a full beat away.
        {3.0, 120.0f, 48000.0, 8, 4, 24000, 4.0f, 0.0, 72000.0},
        {5.5, 120.0f, 48000.0, 8, 4, 12000, 4.0f, 4.0, 132000.0},
        {7.25, 90.0f, 44100.0, 8, 3, 22050, 3.0f, 6.0, 213150.0},
        {0.0, 60.0f, 96000.0, 4, 0, 96000, 4.0f, 0.0, 0.0},
        {9.0, 140.0f, 44100.0, 16, 0, 18900, 4.0f, 8.0, 170100.0},
        {2.9, 133.0f, 48000.0, 8, 7, 2165, 7.0f, 0.0, 62796.99248120301},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "beat " << c.beat << " tempo " << c.tempo);
        RenderContext* ctx = makeSetUp(c.sampleRate, c.controlRate, 512, 64);
        // Going from state 0 to 1 on a fresh context is what makes the transport callback report
        // both playing and changed below.
        ctx->beginSession(1, c.tempo, c.beat, c.beatsPerBar);

        // The outputs start with values that no row expects, so one that a callback fails to write
        // is noticed.
        double beat = -1, tempo = -1;
        EXPECT_EQ(RenderContext::hostBeatAndTempo(ctx, &beat, &tempo), 0);
        EXPECT_EQ(beat, c.beat);
        EXPECT_EQ(tempo, double(c.tempo));

        uint32_t toNext = 0, lower = 0;
        float upper = 0;
        double downBeat = -1;
        EXPECT_EQ(RenderContext::hostMusicalTimeLocation(ctx, &toNext, &upper, &lower, &downBeat), 0);
        EXPECT_EQ(toNext, c.samplesToNextBeat);
        EXPECT_EQ(upper, c.upper);
        // The lower figure is 4 in every row, whatever the number of beats per bar.
        EXPECT_EQ(lower, 4u);
        EXPECT_EQ(downBeat, c.downBeat);

        uint8_t playing = 9, changed = 9, cycling = 9;
        double sample = -1, cycleStart = -1, cycleEnd = -1;
        EXPECT_EQ(RenderContext::hostTransportState(ctx, &playing, &changed, &sample, &cycling, &cycleStart,
                                                    &cycleEnd),
                  0);
        EXPECT_EQ(playing, 1);
        EXPECT_EQ(changed, 1);
        EXPECT_DOUBLE_EQ(sample, c.currentSample);
        EXPECT_EQ(cycling, 0);
        EXPECT_EQ(cycleStart, 0.0);
        EXPECT_EQ(cycleEnd, 0.0);
    }
}

TEST_F(RenderContextTest, HostCallbacksFillOnlyWhatIsAskedAndSurviveNoTempo)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    EXPECT_EQ(RenderContext::hostBeatAndTempo(ctx, nullptr, nullptr), 0);
    EXPECT_EQ(RenderContext::hostMusicalTimeLocation(ctx, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(RenderContext::hostTransportState(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    double beat = 0;
    // A missing context gets its own return code, while missing output pointers are accepted and
    // skipped with a result of 0.
    EXPECT_EQ(RenderContext::hostBeatAndTempo(nullptr, &beat, nullptr), RenderContext::kHostCallbackNoContext);

    // A tempo of 0 has no next beat and no timeline position: 0, not a division by zero.
    ctx->beginSession(0, 0.0f, 2.5, 4);
    uint32_t toNext = 99;
    double sample = -1;
    RenderContext::hostMusicalTimeLocation(ctx, &toNext, nullptr, nullptr, nullptr);
    RenderContext::hostTransportState(ctx, nullptr, nullptr, &sample, nullptr, nullptr, nullptr);
    EXPECT_EQ(toNext, 0u);
    EXPECT_EQ(sample, 0.0);
}

TEST_F(RenderContextTest, BeatsPerBarZeroCountsAsFourWhereItDivides)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    // The stored value stays 0 and the fallback to 4 happens on reading, so a caller can still
    // tell that no metre was set.
    ASSERT_EQ(ctx->getBeatsPerBar(), 0u);
    EXPECT_EQ(ctx->getEffectiveBeatsPerBar(), 4u);
    ctx->setBeat(13.5);
    float upper = 0;
    double downBeat = -1;
    RenderContext::hostMusicalTimeLocation(ctx, nullptr, &upper, nullptr, &downBeat);
    EXPECT_EQ(upper, 4.0f);
    // floor(13.5 / 4) * 4 = 12.
    EXPECT_EQ(downBeat, 12.0);

    // A bar-quantised start request counts the beats to the bar as in 4/4.
    ctx->setRtaQuantizeMode(RenderContext::kRtaQuantizeBar);
    ctx->setRtaRequest(RenderContext::kRtaRequestStart);
    ctx->setRtaBeat(13.0);
    ctx->setBeatStartFrame(2);
    uint32_t changed = 0;
    ctx->updateRtaState(&changed);
    EXPECT_EQ(changed, 1u);
    // Beat 13 is one beat into the bar that began at 12. Three beats remain to the bar at 16, and
    // the count is one less than that, so it reaches 0 on the last beat before the start.
    EXPECT_EQ(ctx->getRtaCount(), 2);
    EXPECT_EQ(ctx->getRtaRecState(), 0u);

    ctx->setBeatsPerBar(3);
    EXPECT_EQ(ctx->getEffectiveBeatsPerBar(), 3u);
}

// --- RTA recording ---

TEST_F(RenderContextTest, RtaSettersLogAndRequestsClearTheCount)
{
    RenderContext* ctx = make();
    logs.take();
    ctx->setRtaRecState(2);
    ctx->setRtaQuantizeMode(1);
    const std::string text = logs.take();
    EXPECT_NE(text.find("RenderContext.setRtaRecState: 2"), std::string::npos);
    EXPECT_NE(text.find("RenderContext.setRtaQuantizeMode: 1"), std::string::npos);

    // Back to idle, so the start request below is handled as a new one and leaves a count behind.
    ctx->setRtaRecState(0);
    ctx->setRtaBeat(5.0);
    ctx->setRtaRequest(RenderContext::kRtaRequestStart);
    ctx->setBeatStartFrame(0);
    uint32_t changed = 0;
    ctx->updateRtaState(&changed);
    ASSERT_NE(ctx->getRtaCount(), -1);
    // Any count left from the start request would be wrong for the stop, so handing over a request
    // resets it to -1 even before the next update.
    ctx->setRtaRequest(RenderContext::kRtaRequestStop);
    EXPECT_EQ(ctx->getRtaCount(), -1);
    EXPECT_EQ(ctx->getRtaRequest(), 2u);
}

// One update of a scenario: what the master clock wrote before it, and what follows.
struct RtaStep {
    double beat;
    uint32_t barStart;
    // Frame of the beat start within the cycle, or -1 when no beat begins there. Quantised
    // requests wait on it, and the counts move on it.
    int32_t beatFrame;
    int32_t request; // handed over before the update; -1 for none
    // 0 is idle, 2 is recording and 3 is a take that has just ended. State 3 lasts one update and
    // then returns to 0, unless a new start request takes it straight to 2.
    uint32_t state;
    // Before a quantised start it counts down to the bar; during a take with automatic stop it
    // counts the beats recorded, starting at 1. It is -1 when neither applies.
    int32_t count;
    uint32_t changed;
    // A request stays pending until it is carried out, so a waiting start shows 1 and a waiting
    // stop shows 2.
    uint32_t pendingRequest;
};

struct RtaScenario {
    const char* name;
    uint32_t quantize;
    uint32_t autoStop;
    uint32_t length;
    uint32_t beatsPerBar;
    std::vector<RtaStep> steps;
    double startBeat;
    // The end of the last finished take; -1 if none has ended.
    double endBeat;
    uint32_t takes;
};

// Without this operator GoogleTest prints a failing parameter as raw bytes.
std::ostream& operator<<(std::ostream& os, const RtaScenario& s) { return os << s.name; }

// In the bar-quantised row the request at 4.5 waits, counts 2, 1, 0 on beats 5 to 7 and records
// from the bar at 8. The take counts 1 to 4 and stops at 8 + 4 = 12. In the rounded row, a start
// at 6.6 is taken as beat 7, so a length of 2 ends at 9.
const RtaScenario kRtaScenarios[] = {
    {"NoQuantizeStartsAndStopsAtOnce", 0, 1, 4, 4,
     {
         {3.3, 0, -1, 1, 2, -1, 1, 0},
         {3.6, 0, -1, 2, 3, -1, 1, 0},
         {3.8, 0, -1, -1, 0, -1, 1, 0}, // "start play"
         {4.0, 0, 3, -1, 0, -1, 0, 0},
     },
     3.3, 3.6, 1},
    {"BarQuantizeCountsDownThenRecordsAndStopsAfterTheLength", 1, 1, 4, 4,
     {
         {4.5, 0, -1, 1, 0, -1, 0, 1},
         {5.0, 0, 2, -1, 0, 2, 1, 1},
         {6.0, 0, 4, -1, 0, 1, 1, 1},
         {7.0, 0, 1, -1, 0, 0, 1, 1},
         {8.0, 1, 0, -1, 2, 1, 1, 0},
         {9.0, 0, 3, -1, 2, 2, 1, 0},
         {10.0, 0, 5, -1, 2, 3, 1, 0},
         {11.0, 0, 2, -1, 2, 4, 1, 0},
         {11.5, 0, -1, -1, 2, 4, 0, 0},
         {12.0, 1, 0, -1, 3, -1, 1, 0},
         {12.2, 0, -1, -1, 0, -1, 1, 0},
     },
     8.0, 12.0, 1},
    {"BeatQuantizeWaitsForABeatToStartAndToStop", 2, 1, 8, 4,
     {
         {9.3, 0, -1, 1, 0, -1, 0, 1},
         {10.0, 0, 5, -1, 2, 1, 1, 0},
         {11.4, 0, -1, 2, 2, -1, 0, 2},
         {11.7, 0, -1, -1, 2, -1, 0, 2},
         {12.0, 0, 1, -1, 3, -1, 1, 0},
     },
     10.0, 12.0, 1},
    {"AutoStopDoesNotWaitForTheBar", 1, 1, 4, 3,
     {
         {8.2, 0, -1, 1, 0, -1, 0, 1},
         {9.0, 1, 0, -1, 2, 1, 1, 0},
         {12.9, 0, -1, -1, 2, 1, 0, 0},
         {13.1, 0, -1, -1, 3, -1, 1, 0},
     },
     9.0, 13.0, 1},
    {"BarQuantizedStopWaitsForTheBar", 1, 0, 4, 4,
     {
         {4.0, 1, 0, 1, 2, 3, 1, 0},
         {5.0, 0, 1, 2, 2, -1, 0, 2},
         {6.0, 0, 1, -1, 2, -1, 0, 2},
         {8.0, 1, 0, -1, 3, -1, 1, 0},
     },
     4.0, 8.0, 1},
    {"WithoutAutoStopATakeRunsOn", 0, 0, 4, 4,
     {
         {0.5, 0, -1, 1, 2, -1, 1, 0},
         {40.0, 1, 0, -1, 2, -1, 0, 0},
         {100.0, 0, 3, -1, 2, -1, 0, 0},
     },
     0.5, -1.0, 1},
    {"RoundedStartCountsFromTheRoundedBeat", 2, 1, 2, 4,
     {
         {6.6, 0, 2, 1, 2, 1, 1, 0},
         {7.6, 0, 3, -1, 2, 1, 1, 0},
         {8.6, 0, 4, -1, 2, 2, 1, 0},
         {9.0, 0, 5, -1, 3, -1, 1, 0},
     },
     7.0, 9.0, 1},
    {"TwoTakesAreCounted", 0, 1, 1, 4,
     {
         {1.0, 0, -1, 1, 2, -1, 1, 0},
         {2.0, 0, -1, -1, 3, -1, 1, 0},
         {2.5, 0, -1, 1, 2, -1, 1, 0},
         {3.5, 0, -1, -1, 3, -1, 1, 0},
     },
     2.5, 3.5, 2},
};

class RtaScenarios : public RenderContextTest, public ::testing::WithParamInterface<RtaScenario> {};

TEST_P(RtaScenarios, StatesFollowTheRequestsAndTheClock)
{
    const RtaScenario& s = GetParam();
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    ctx->setRtaQuantizeMode(s.quantize);
    ctx->setRtaAutoStop(s.autoStop);
    ctx->setRtaAutoRecordLength(s.length);
    // Called once before the steps, because it clears the bar and beat markers that each step then
    // writes.
    ctx->beginSession(1, 120.0f, 0.0, s.beatsPerBar);
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const RtaStep& step = s.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " at beat " << step.beat);
        // The clock values go in before the update, as updateRtaState() decides from the beat and
        // markers it finds at that moment.
        ctx->setRtaBeat(step.beat);
        ctx->setBarStart(step.barStart);
        ctx->setBeatStartFrame(step.beatFrame);
        if (step.request >= 0)
            ctx->setRtaRequest(uint32_t(step.request));
        // Reset for each step, so a change reported earlier cannot pass for one reported now.
        uint32_t changed = 0;
        ctx->updateRtaState(&changed);
        EXPECT_EQ(ctx->getRtaRecState(), step.state);
        EXPECT_EQ(ctx->getRtaCount(), step.count);
        EXPECT_EQ(changed, step.changed);
        EXPECT_EQ(ctx->getRtaRequest(), step.pendingRequest);
    }
    // With several takes these describe the latest one: the two-take row ends with 2.5 and 3.5,
    // not with the first take's 1.0 and 2.0.
    EXPECT_EQ(ctx->getRtaStartBeat(), s.startBeat);
    EXPECT_EQ(ctx->getRtaEndBeat(), s.endBeat);
    EXPECT_EQ(ctx->getRtaTakeCount(), s.takes);
    EXPECT_EQ(ctx->getAutoStopOnBeat(), 0u);
}

// The scenario name becomes part of the test name, so it must be unique and may contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RtaScenarios, ::testing::ValuesIn(kRtaScenarios),
                         [](const testing::TestParamInfo<RtaScenario>& info) { return std::string(info.param.name); });

TEST_F(RenderContextTest, RtaTransitionsAreLogged)
{
    RenderContext* ctx = makeSetUp(48000.0, 8, 512, 64);
    ctx->setRtaQuantizeMode(RenderContext::kRtaQuantizeBeat);
    ctx->setRtaAutoRecordLength(1);
    logs.take();
    ctx->setRtaRequest(RenderContext::kRtaRequestStart);
    ctx->setRtaBeat(2.0);
    ctx->setBeatStartFrame(0);
    uint32_t changed = 0;
    ctx->updateRtaState(&changed);
    ctx->setRtaBeat(3.0);
    // The beat marker is still at frame 0, so beat 3.0 counts as a beat start. The count is logged
    // as 2 of 1 before the automatic stop takes effect, since 3.0 - 2.0 has reached the length of
    // 1.
    ctx->updateRtaState(&changed);
    ctx->setBeatStartFrame(-1);
    ctx->setRtaBeat(3.2);
    // The update after the stop leaves state 3 and logs the start of playback, here between two
    // beats.
    ctx->updateRtaState(&changed);
    const std::string text = logs.take();
    for (const char* line : {
             "~~~~~~RTA start REC, beat: 2.000000 rta start: 2.000000 qMode: 2 stop: 1 len: 1\n",
             "**~~~~~~RTA REC: 1 of 1\n",
             "**~~~~~~RTA REC: 2 of 1\n",
             "~~~~~~RTA AUTO STOP at: 3.000000 newBeatOffset: 0\n",
             "~~~~~~RTA STOP REC, beat: 3.000000 rta end: 3.000000 (autoStopOnBeat: 1)\n",
             "~~~~~~RTA : start play, curr beat: 3.200000\n",
             "RenderContext.setRtaRecState: 3",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(RenderContextTest, TrackCountAndPlaybackAreRecordedForModules)
{
    RenderContext* ctx = make();
    for (int i = 0; i < 7; ++i)
        ctx->incrementRtaTrackCount();
    EXPECT_EQ(ctx->getRtaTrackCount(), 7u);
    // The context counts past its limit of 6 without capping, so comparing the count with the
    // limit is left to the caller.
    EXPECT_GT(ctx->getRtaTrackCount(), RenderContext::getMaxRtaTracks());
    ctx->setRtaTracksExceeded(1);
    EXPECT_EQ(ctx->getRtaTracksExceeded(), 1u);
    ctx->setRtaPlayback(0);
    EXPECT_EQ(ctx->getRtaPlayback(), 0u);
    ctx->setTrackRecState(1);
    EXPECT_EQ(ctx->getTrackRecState(), 1u);
    ctx->setRtaReportDirty(1);
    EXPECT_EQ(ctx->getRtaReportDirty(), 1u);
}

} // namespace
