// The master clock's sync clock and the MIDI synchronisation it sends, offline: a master clock
// on an engine whose output time base the test advances by each cycle's frames, its "MIDI Sync
// Out 1" connected to a patchbay direct port whose output endpoint hands what it flushes to a
// capturing port. Every byte's host time is turned back into the absolute frame it names.

#include "ClockFixture.h"

#include "base/BaseFixture.h"
#include "base/Float.h"
#include "base/StandardEvents.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/PortMeta.h"
#include "module/midi/GrooveClockSyncOut.h"
#include "plat/DeferredDefaults.h"
#include "plat/HostTime.h"
#include "plat/MidiOutputPort.h"
#include "plat/SyncClock.h"

#include <cmath>

namespace ostrel_clock_test {
namespace {

using ostrel_model::MidiDirectPort;
using ostrel_model::MidiOutputEndpoint;
using ostrel_model::Port;
using ostrel_module::GrooveClockSyncOut;

// Host time in nanoseconds that stands for frame 0. syncCycle adds it and the capturing port takes
// it off again, so both must use the same value. The subtraction is unsigned: a message stamped
// before it would wrap to a huge frame number.
constexpr uint64_t kSyncOutCycleZero = 1'000'000'000ull;

// Counts in frames, one tick per frame at 48000 a second, and stands still until a test moves
// frames. That makes every expected position an exact function of the frames run.
struct SyncOutFramesBase final : ostrel_plat::SyncTimeBase {
    uint64_t syncTimeNow() const override { return frames; }
    double syncTicksPerSecond() const override { return 48000.0; }
    uint64_t frames = 0;
};

struct SyncOutSent {
    uint64_t frame;
    std::vector<uint8_t> bytes;
};

struct SyncOutCapture final : ostrel_plat::MidiOutputPort {
    void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) override
    {
        // Host times are whole nanoseconds, so frame 1000 arrives as 20833333 ns and converts to
        // 999.99998. Rounding brings it back to 1000, where truncation would give 999.
        const double frame = double(hostTimeNs - kSyncOutCycleZero) * 48000.0 / 1e9;
        // The bytes are copied, so the record does not depend on the caller's buffer after send
        // returns.
        sent.push_back(SyncOutSent{uint64_t(std::llround(frame)), std::vector<uint8_t>(bytes, bytes + length)});
    }
    std::vector<SyncOutSent> sent;
};

class SyncOutTest : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        // The defaults and the output time base must be in place before makeClock: the clock picks
        // its sync clock and reads its stored settings when it is made. The base fixture's own
        // clock came earlier and therefore has no sync clock.
        GrooveClock::setUserDefaultsForTesting(&prefs);
        engine->outputTimeBase = &timeBase;
        master = makeClock(1);
        extra.push_back(master);
        endpoint = MidiOutputEndpoint::create(mm);
        // This reference keeps the endpoint alive past the pool drain at the end of SetUp;
        // TearDown gives it back.
        endpoint->retain();
        endpoint->setDirection(ostrel_model::MidiEndpoint::kDirOutput);
        endpoint->setOutputPort(&capture);
        endpoint->initBuffers();
        direct = directPort(0);
        direct->setMidiOutputEndpoint(endpoint);
        link(master->getPortById(GrooveClock::kSyncOut1Port), direct);
        engine->drainAutoreleasePool();
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        // Each link was made on both sides, so it is undone on both sides, and before the ports
        // are released, so that no port is left connected to one already given up.
        for (auto& [a, b] : links) {
            a->removeConnection(b);
            b->removeConnection(a);
        }
        for (MidiDirectPort* p : ports)
            p->release();
        endpoint->release();
        GrooveClock::setUserDefaultsForTesting(nullptr);
        ClockTest::TearDown();
    }

    // Makes a one-channel MIDI input port, the receiving end for a clock's sync output. The index
    // goes into the port's key, so each port of a test takes its own. The reference kept here is
    // released in TearDown through ports.
    MidiDirectPort* directPort(int32_t index)
    {
        ostrel_model::PortMeta* m = ostrel_model::PortMeta::create(mm);
        m->setType(Port::kTypeMidi);
        m->setDirection(Port::kDirInput);
        m->setNumChannels(1);
        MidiDirectPort* p =
            MidiDirectPort::create(mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirInput, index, -1), m,
                                   nullptr, ctx);
        p->retain();
        ports.push_back(p);
        return p;
    }
    void link(Port* a, Port* b)
    {
        a->addConnection(b);
        b->addConnection(a);
        links.emplace_back(a, b);
    }

    // One engine cycle of the master: its render at the time base's frame, the direct port's
    // end of cycle (which flushes), the time base moved on.
    void syncCycle()
    {
        // The cycle's host time is worked out from the frame count each time instead of being
        // summed, so rounding never builds up: frame 48000 is exactly one second after the zero
        // time.
        ctx->setCycleHostTime(kSyncOutCycleZero +
                              uint64_t(std::llround(double(timeBase.frames) * 1e9 / kRate)));
        ctx->setCycleFrames(cycleFrames);
        // The session tempo stays at 120 even when a test gives the master another one. The ticks
        // at 113.7 bpm show that the sync output follows the master's own tempo parameter.
        ctx->beginSession(master->isRunning(), 120.0f, master->getCurrentBeat(), 4);
        master->render(ctx);
        direct->postRender(ctx);
        timeBase.frames += cycleFrames;
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }
    // Runs whole cycles until at least this many frames have passed, so it can overshoot: with
    // 256-frame cycles, 48000 frames take 188 cycles and end at 48128. Tests therefore compare
    // against timeBase.frames or captured frames, not the number asked for.
    void runFrames(uint64_t frames)
    {
        const uint64_t until = timeBase.frames + frames;
        while (timeBase.frames < until)
            syncCycle();
    }
    void setTempo(float bpm) { master->setParamById(GrooveClock::kTempo, 0, ostrel_base::ParamValue::fromFloat(bpm), 1, 0, 0); }
    void setInt(uint32_t id, int32_t v) { master->setParamById(id, 0, ostrel_base::ParamValue::fromInt(v), 1, 0, 0); }
    // Picks the messages whose first byte equals the status, in the order they were sent. Full
    // time code frames start with 0xF0, so asking for 0xF1 gives the quarter frames alone.
    std::vector<SyncOutSent> ofStatus(uint8_t status) const
    {
        std::vector<SyncOutSent> out;
        for (const SyncOutSent& s : capture.sent)
            if (!s.bytes.empty() && s.bytes[0] == status)
                out.push_back(s);
        return out;
    }

    SyncOutFramesBase timeBase;
    SyncOutCapture capture;
    GrooveClock* master = nullptr;
    MidiOutputEndpoint* endpoint = nullptr;
    MidiDirectPort* direct = nullptr;
    std::vector<MidiDirectPort*> ports;
    std::vector<std::pair<Port*, Port*>> links;
};

TEST_F(SyncOutTest, TheMasterMakesASyncClockOnTheOutputFramesAndItsPositionFollowsThem)
{
    ASSERT_NE(nullptr, master->getSyncClock());
    EXPECT_EQ(&timeBase, master->getSyncClock()->timeBase());
    EXPECT_EQ(nullptr, clock->getSyncClock()) << "made before the engine had an output";
    // Made after the output time base was set, unlike the fixture's clock, so the missing sync
    // clock here comes from the argument 0 and not from the order of creation.
    GrooveClock* follower = makeClock(0);
    extra.push_back(follower);
    EXPECT_EQ(nullptr, follower->getSyncClock());

    master->start();
    runFrames(48000);
    // The cycle's start comes from the frames: a cycle of frames that never ran (an xrun)
    // moves the position on by them.
    // 24000 frames a beat at 120 bpm and 48 kHz.
    EXPECT_NEAR(double(timeBase.frames) / 24000.0, master->getCurrentBeat(), 1e-9);
    // 4800 frames are 0.2 beat. A position summed from rendered cycles would stay behind by that
    // much from here on.
    timeBase.frames += 4800;
    syncCycle();
    EXPECT_NEAR(double(timeBase.frames) / 24000.0, master->getCurrentBeat(), 1e-9);
}

TEST_F(SyncOutTest, CaClockModeOtherThanOneRunsOnTheHostClock)
{
    // The setting is read when a clock is made, so it has to be stored before makeClock. The
    // engine still offers its output time base; the setting overrides it.
    prefs.setInt("CaClockMode", 0);
    GrooveClock* other = makeClock(1);
    extra.push_back(other);
    ASSERT_NE(nullptr, other->getSyncClock());
    EXPECT_EQ(&ostrel_plat::HostTimeBase::instance(), other->getSyncClock()->timeBase());
}

TEST_F(SyncOutTest, BeatClockAt120StartsWithFaAndTicksEveryThousandFrames)
{
    master->start();
    runFrames(48000 * 5);
    ASSERT_FALSE(capture.sent.empty());
    EXPECT_EQ((std::vector<uint8_t>{0xFA}), capture.sent[0].bytes);
    const uint64_t start = capture.sent[0].frame;
    const auto ticks = ofStatus(0xF8);
    // Beat clock has 24 ticks a beat, so 24000 frames a beat gives one tick per 1000 frames, and 5
    // s at 120 bpm holds 10 beats or 240 ticks. Tick 0 shares its frame with the start byte. The
    // comparison is exact, so an error that builds up fails the test.
    ASSERT_GE(ticks.size(), 240u);
    for (size_t k = 0; k < ticks.size(); ++k)
        ASSERT_EQ(start + 1000 * k, ticks[k].frame) << "tick " << k;
}

TEST_F(SyncOutTest, EachTickAtAnOddTempoFallsOnItsCrossingFrame)
{
    for (uint32_t frames : {64u, 256u}) {
        SCOPED_TRACE(frames);
        setFrames(frames);
        capture.sent.clear();
        setTempo(113.7f);
        // The second pass would otherwise begin where the first one stopped. Only a start at beat
        // 0 sends the start byte first; elsewhere a song position comes before it.
        master->locateToBeat(0.0);
        master->start();
        runFrames(48000 * 4);
        master->stop();
        // The stop byte goes out with the next render and flush, so one more cycle is needed after
        // stop before it can be captured.
        syncCycle();
        const uint64_t start = capture.sent.at(0).frame;
        const auto ticks = ofStatus(0xF8);
        ASSERT_GT(ticks.size(), 150u);
        // Widens the float that the master was given, since 113.7 as a double is a slightly
        // different tempo. The result is about 1055.41 frames a tick, so no whole number of frames
        // fits and 4 s hold some 181 ticks.
        const double framesPerTick = 60.0 * kRate / (double(113.7f) * 24.0);
        for (size_t k = 0; k < ticks.size(); ++k) {
            const double exact = double(start) + double(k) * framesPerTick;
            ASSERT_NEAR(exact, double(ticks[k].frame), 1.0) << "tick " << k;
        }
        EXPECT_EQ((std::vector<uint8_t>{0xFC}), capture.sent.back().bytes);
    }
}

TEST_F(SyncOutTest, ALocateWhileRunningStopsPointsAndContinuesOnTheSixteenth)
{
    master->start();
    runFrames(48000);
    capture.sent.clear();
    master->locateToBeat(9.25); // sixteenth 37
    runFrames(2048);
    ASSERT_GE(capture.sent.size(), 4u);
    EXPECT_EQ((std::vector<uint8_t>{0xFC}), capture.sent[0].bytes);
    // The song position is sent as two 7-bit halves, low half first: 37 fits in the low one and
    // leaves the high one 0.
    EXPECT_EQ((std::vector<uint8_t>{0xF2, 37, 0}), capture.sent[1].bytes);
    EXPECT_EQ((std::vector<uint8_t>{0xFB}), capture.sent[2].bytes);
    EXPECT_EQ((std::vector<uint8_t>{0xF8}), capture.sent[3].bytes);
    // The first clock after the continue is the song position itself, at the locate's frame.
    EXPECT_EQ(capture.sent[0].frame, capture.sent[3].frame);
    EXPECT_EQ(capture.sent[3].frame + 1000, capture.sent[4].frame);

    // A start away from 0 points and continues; a position between sixteenths waits for the
    // next one.
    master->stop();
    // Lets the stop byte go out before the clear, so that the next capture begins with the new
    // start.
    syncCycle();
    capture.sent.clear();
    master->locateToBeat(300.1);
    master->start();
    runFrames(4096);
    ASSERT_GE(capture.sent.size(), 3u);
    // Beat 300.1 is 1200.4 sixteenths, rounded up to 1201. As 9 * 128 + 49 it is sent as 49, then
    // 9.
    EXPECT_EQ((std::vector<uint8_t>{0xF2, uint8_t(1201 & 0x7F), uint8_t(1201 >> 7)}), capture.sent[0].bytes);
    EXPECT_EQ((std::vector<uint8_t>{0xFB}), capture.sent[1].bytes);
    EXPECT_EQ((std::vector<uint8_t>{0xF8}), capture.sent[2].bytes);
    // Sixteenth 1201 lies at beat 300.25, which is 0.15 beat or 3600 frames after the start. The
    // pointer and the continue go out at once, and the first tick waits for that frame; the 4096
    // frames run are enough to reach it.
    EXPECT_NEAR(double(capture.sent[0].frame) + 0.15 * 24000.0, double(capture.sent[2].frame), 1.0);
}

TEST_F(SyncOutTest, OnlyTheFirstTwoOutputsCarrySynchronisation)
{
    MidiOutputEndpoint* second = MidiOutputEndpoint::create(mm);
    second->retain();
    SyncOutCapture secondCapture, thirdCapture;
    second->setDirection(ostrel_model::MidiEndpoint::kDirOutput);
    second->setOutputPort(&secondCapture);
    second->initBuffers();
    MidiOutputEndpoint* third = MidiOutputEndpoint::create(mm);
    third->retain();
    third->setDirection(ostrel_model::MidiEndpoint::kDirOutput);
    third->setOutputPort(&thirdCapture);
    third->initBuffers();
    MidiDirectPort* p2 = directPort(1);
    p2->setMidiOutputEndpoint(second);
    MidiDirectPort* p3 = directPort(2);
    p3->setMidiOutputEndpoint(third);
    link(master->getPortById(GrooveClock::kSyncOut2Port), p2);
    link(master->getPortById(GrooveClock::kSyncOut3Port), p3);
    setInt(GrooveClock::kSyncModeOut2, 1); // stored only: output 2 still gets beat clock

    master->start();
    for (int i = 0; i < 40; ++i) {
        // syncCycle ends the cycle of the first direct port only, so the other two are flushed
        // here. Without that the third capture would be empty whether or not the master had sent
        // anything to it.
        syncCycle();
        p2->postRender(ctx);
        p3->postRender(ctx);
    }
    EXPECT_FALSE(capture.sent.empty());
    ASSERT_EQ(capture.sent.size(), secondCapture.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{0xFA}), secondCapture.sent[0].bytes);
    EXPECT_TRUE(thirdCapture.sent.empty());
    second->release();
    third->release();
}

TEST_F(SyncOutTest, SyncBytesKeepTimeOrderWithTheEventsAddedAfterTheRender)
{
    // A clock tick stamped in the middle of control frame 3, then the frame's events added at
    // the frame's start, as the direct port adds them after the render.
    const uint64_t t0 = 500'000;
    const uint8_t tick = 0xF8;
    const uint8_t note[3] = {0x90, 60, 100};
    // 166666 ns is 8 frames at 48 kHz, rounded down, and 62500 ns is 3 frames. This tick is added
    // first but is later in time than the notes that follow it.
    ASSERT_TRUE(endpoint->addMidiMsg(3, t0 + 3 * 166666 + 62500, 1, &tick));
    ASSERT_TRUE(endpoint->addMidiMsg(3, t0 + 3 * 166666, 3, note));
    ASSERT_TRUE(endpoint->addMidiMsg(3, t0 + 3 * 166666, 3, note));
    ASSERT_TRUE(endpoint->addMidiMsg(3, t0 + 3 * 166666 + 62500, 1, &tick));
    capture.sent.clear();
    endpoint->flush();
    ASSERT_EQ(4u, capture.sent.size());
    // The lengths tell the messages apart: 3 bytes for a note, 1 for a tick. Both notes must come
    // out ahead of both ticks, though a tick was added first.
    EXPECT_EQ(3u, capture.sent[0].bytes.size());
    EXPECT_EQ(3u, capture.sent[1].bytes.size());
    EXPECT_EQ(1u, capture.sent[2].bytes.size());
    EXPECT_EQ(1u, capture.sent[3].bytes.size());
}

// Time code: a full frame at the start, then quarter frames whose eight pieces decode to the
// frame at which their first piece went out.
struct SyncOutDecoded {
    uint64_t frame; // where piece 0 went out
    int64_t smpteFrame;
    uint32_t rateCode;
};

// Takes each run of eight messages that begins with piece 0 and rebuilds the time from it. The
// seven after it are taken as pieces 1 to 7 without a check. The labels are counted as consecutive
// frames, which holds at 25 fps but not for drop-frame labels.
std::vector<SyncOutDecoded> syncOutDecode(const std::vector<SyncOutSent>& quarters, uint32_t fps)
{
    std::vector<SyncOutDecoded> out;
    // A last group with fewer than eight pieces is left out.
    for (size_t i = 0; i + 8 <= quarters.size(); ++i) {
        // The high nibble is the piece number. Anything else than 0 is passed over until a group
        // begins.
        if ((quarters[i].bytes[1] >> 4) != 0)
            continue;
        uint32_t n[8];
        for (uint32_t p = 0; p < 8; ++p)
            n[p] = quarters[i + p].bytes[1] & 0xF;
        // Each field comes as two nibbles, low one first. Frame 29 is 0x1D, so piece 0 carries 0xD
        // and piece 1 carries 1. The last piece holds the top bit of the hours and, above it, the
        // rate code.
        const int64_t ff = n[0] | ((n[1] & 1) << 4);
        const int64_t ss = n[2] | ((n[3] & 3) << 4);
        const int64_t mm = n[4] | ((n[5] & 3) << 4);
        const int64_t hh = n[6] | ((n[7] & 1) << 4);
        out.push_back({quarters[i].frame, ((hh * 60 + mm) * 60 + ss) * fps + ff, (n[7] >> 1) & 3});
    }
    return out;
}

TEST_F(SyncOutTest, TimeCodeAt25FramesSendsAHundredQuarterFramesASecondThatDecodeToThePosition)
{
    setInt(GrooveClock::kSyncModeOut1, 1);
    setInt(GrooveClock::kSmpteFormat, 1);
    master->locateToBeat(10.0); // 5 s at 120 bpm
    master->start();
    runFrames(48000 * 3);
    ASSERT_FALSE(capture.sent.empty());
    const uint64_t start = capture.sent[0].frame;
    // The hours byte also carries the rate code from bit 5 up: code 1 with hour 0 is 0x20.
    // Minutes, seconds and frames follow, here 0, 5 and 0.
    EXPECT_EQ((std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 5, 0, 0xF7}), capture.sent[0].bytes);
    const auto quarters = ofStatus(0xF1);
    // Four quarter frames for each of 25 frames make 100 a second. The window leaves out its end,
    // so the message exactly one second after the start is not counted.
    size_t inFirstSecond = 0;
    for (const SyncOutSent& q : quarters)
        inFirstSecond += q.frame < start + 48000 ? 1 : 0;
    EXPECT_EQ(100u, inFirstSecond);
    const auto decoded = syncOutDecode(quarters, 25);
    ASSERT_GT(decoded.size(), 30u);
    for (const SyncOutDecoded& d : decoded) {
        // The position at that frame, in seconds at 120 bpm, in frames of 25 a second.
        const double seconds = 5.0 + double(d.frame - start) / kRate;
        EXPECT_NEAR(seconds * 25.0, double(d.smpteFrame), 1.0);
        EXPECT_EQ(1u, d.rateCode);
    }

    // A locate sends a full frame for its new time.
    capture.sent.clear();
    master->locateToBeat(7320.0); // 3660 s: 01:01:00:00
    syncCycle();
    ASSERT_FALSE(capture.sent.empty());
    // Rate code 1 with hour 1 gives 0x21.
    EXPECT_EQ((std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 1, 0, 0, 0xF7}), capture.sent[0].bytes);

    // Stopped, a locate still sends its full frame (30 fps drop here), and no quarter frames
    // follow; beat clock sends nothing for it.
    master->stop();
    setInt(GrooveClock::kSmpteFormat, 2);
    // Whatever the stop and the format change cause goes out in this cycle and is then cleared, so
    // the single message expected below belongs to the locate.
    syncCycle();
    capture.sent.clear();
    master->locateToBeat(121.0); // 60.5 s: 00:01:00;15, labels 2 ahead after the dropped pair
    runFrames(4800);
    ASSERT_EQ(1u, capture.sent.size());
    // 60.5 s at 30 fps is frame 1815. Frame 1800 is labelled 1:00;02, so 1815 gets frame label 17.
    // The hours byte is rate code 2 with hour 0, 0x40.
    EXPECT_EQ((std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x40, 1, 0, 17, 0xF7}), capture.sent[0].bytes);
    setInt(GrooveClock::kSyncModeOut1, 0);
    capture.sent.clear();
    master->locateToBeat(4.0);
    runFrames(4800);
    EXPECT_TRUE(capture.sent.empty());
}

TEST(GrooveClockSyncOutTables, DropFrameLabelsSkipTwoFramesAMinuteButEveryTenth)
{
    const auto drop = GrooveClockSyncOut::smpteRate(5);
    // Frame 1799 is the last label of minute 0, and 1800 jumps to label 2 of minute 1. Nine of ten
    // minutes skip two labels, so ten minutes are 18000 - 18 = 17982 frames, and minute 10 keeps
    // its label 0.
    struct Row {
        int64_t frame;
        int32_t mm, ss, ff;
    } rows[] = {{0, 0, 0, 0}, {1799, 0, 59, 29}, {1800, 1, 0, 2}, {17981, 9, 59, 29}, {17982, 10, 0, 0},
                {17982 + 1800, 11, 0, 2}};
    for (const Row& r : rows) {
        const auto tc = GrooveClockSyncOut::timeCodeOf(r.frame, drop);
        EXPECT_EQ(r.mm, tc.minutes) << r.frame;
        EXPECT_EQ(r.ss, tc.seconds) << r.frame;
        EXPECT_EQ(r.ff, tc.frames) << r.frame;
    }
    // 29.97 fps: 30000 real frames are 1001 seconds; labels of the non-drop form run slow.
    EXPECT_EQ(30000, GrooveClockSyncOut::frameAt(1001.0, GrooveClockSyncOut::smpteRate(4)));
    // The labels count 30 to the second, so frame 30000 reads 1000 s or 16:40, one second behind
    // the 1001 s that have really passed.
    const auto nonDrop = GrooveClockSyncOut::timeCodeOf(30000, GrooveClockSyncOut::smpteRate(4));
    EXPECT_EQ(16, nonDrop.minutes);
    EXPECT_EQ(40, nonDrop.seconds);
    // Formats 3 and 4 agree in all three fields, as do 2 and 5, so these fields alone cannot
    // identify a format.
    struct RateRow {
        int32_t format;
        uint32_t nominal;
        uint8_t code;
        bool drop;
    } rates[] = {{0, 24, 0, false}, {1, 25, 1, false}, {2, 30, 2, true},
                 {3, 30, 3, false}, {4, 30, 3, false}, {5, 30, 2, true}};
    for (const RateRow& r : rates) {
        const auto rate = GrooveClockSyncOut::smpteRate(r.format);
        EXPECT_EQ(r.nominal, rate.nominal) << r.format;
        EXPECT_EQ(r.code, rate.rateCode) << r.format;
        EXPECT_EQ(r.drop, rate.drop) << r.format;
    }
}

TEST(GrooveClockSyncOutTables, SongPositionIsTheNextSixteenthWithinFourteenBits)
{
    // The position is the beat times 4, rounded up, with a small tolerance: 0.2500000001 still
    // gives 1, while 0.26 is 1.04 and gives 2. Results are held within 0 to 16383, so beat 5000,
    // which would be 20000, gives the top value. NaN gives 0.
    struct Row {
        double beat;
        int32_t position;
    } rows[] = {{0.0, 0},     {0.25, 1},   {0.2500000001, 1}, {0.26, 2}, {-3.0, 0}, {4095.75, 16383},
                {5000.0, 16383}, {NAN, 0}, {INFINITY, 16383}, {-INFINITY, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(r.position, GrooveClockSyncOut::songPositionAt(r.beat)) << r.beat;
    const GrooveClockSyncOut::TimeCode tc{23, 59, 58, 29};
    // High nibble the piece, low nibble the data: 58 seconds is 0x3A, sent as 0x2A and 0x33. Hour
    // 23 is 0x17, and its top bit joins rate code 3 shifted up by one to make the 7 in 0x77.
    const uint8_t expected[8] = {0x0D, 0x11, 0x2A, 0x33, 0x4B, 0x53, 0x67, 0x77};
    for (uint32_t p = 0; p < 8; ++p)
        EXPECT_EQ(expected[p], GrooveClockSyncOut::quarterFrameData(p, tc, 3)) << p;
}

// --- the sync settings as user defaults ---

TEST_F(SyncOutTest, TheMasterRemembersItsSyncSettingsOnlyWithSetAsDefault)
{
    // The pending writes are shared, so those left from setting up are flushed first; otherwise
    // they would add to the count checked below.
    ostrel_plat::DeferredDefaults::standard().flush(prefs);
    setInt(GrooveClock::kSmpteFormat, 2);
    setInt(GrooveClock::kSyncModeOut1, 1);
    GrooveClock* follower = makeClock(0);
    extra.push_back(follower);
    follower->setParamById(GrooveClock::kSmpteFormat, 0, ostrel_base::ParamValue::fromInt(5), 1, 0, 0);
    EXPECT_EQ(2u, ostrel_plat::DeferredDefaults::standard().flush(prefs)) << "the master's two, not the other's";
    // The fallback -9 is a value no test stores, so a missing key cannot pass for a stored one.
    EXPECT_EQ(2, prefs.getInt("SmpteFormat", -9));
    EXPECT_EQ(1, prefs.getInt("SyncModeOut1", -9));

    setInt(GrooveClock::kSetAsDefault, 0);
    setInt(GrooveClock::kSmpteFormat, 4);
    // A count of 0 also shows that switching the setting off is not itself written.
    EXPECT_EQ(0u, ostrel_plat::DeferredDefaults::standard().flush(prefs));
    EXPECT_EQ(2, prefs.getInt("SmpteFormat", -9));
}

TEST_F(SyncOutTest, DefaultsComeBackOnANewMasterAndAMissingPatchbayPortLeavesTheReferenceEmpty)
{
    ostrel_plat::DeferredDefaults::standard().flush(prefs);
    // Nothing stored: the modes take the table's defaults.
    GrooveClock* fresh = makeClock(1);
    // With the prefs holding no sync settings, this clock shows the built-in values: 3 for the
    // format and 0 for the mode.
    extra.push_back(fresh);
    EXPECT_EQ(3, fresh->getParamById(GrooveClock::kSmpteFormat).getInt());
    EXPECT_EQ(0, fresh->getParamById(GrooveClock::kSyncModeOut1).getInt());

    prefs.setInt("SmpteFormat", 1);
    prefs.setInt("SyncModeOut1", 1);
    prefs.setInt("MidiSyncOut1", 7); // no patchbay holds that port
    // Must exist before makeClock, because the message about the missing port is logged while the
    // clock loads its defaults.
    ostrel_test::LogCapture logs;
    GrooveClock* next = makeClock(1);
    extra.push_back(next);
    EXPECT_EQ(1, next->getParamById(GrooveClock::kSmpteFormat).getInt());
    EXPECT_EQ(1, next->getParamById(GrooveClock::kSyncModeOut1).getInt());
    // Passes when the parameter is no port reference at all or is one with module id 0; both count
    // as empty.
    EXPECT_FALSE(next->getParamById(GrooveClock::kMidiSyncOut1).isPortRef() &&
                 next->getParamById(GrooveClock::kMidiSyncOut1).getModuleId() != 0);
    EXPECT_EQ(0u, next->getPortById(GrooveClock::kSyncOut1Port)->getNumConnections());
    EXPECT_NE(std::string::npos, logs.take().find("MidiSyncOut1: patchbay MIDI port 7 no longer exists"));
    // Loading wrote nothing back: the stored index waits for the device.
    ostrel_plat::DeferredDefaults::standard().flush(prefs);
    EXPECT_EQ(7, prefs.getInt("MidiSyncOut1", -9));
}

} // namespace
} // namespace ostrel_clock_test
