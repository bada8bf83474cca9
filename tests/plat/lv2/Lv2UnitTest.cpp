// The LV2 unit layer against Debian's installed plug-ins (lv2-examples, mda-lv2, swh-lv2,
// x42-plugins) and the in-tree test bundle (broken ranges, a feature nobody offers).

#include "plat/lv2/Lv2Unit.h"

#include "plat/lv2/Lv2PluginLeaks.h"
#include "plat/lv2/Lv2TestBundles.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ostrel_plat::HostedTimePosition;
using ostrel_plat::HostedUnit;
using ostrel_plat::Lv2Host;
using ostrel_plat::Lv2OpenResult;
using ostrel_plat::Lv2OpenSettings;

constexpr const char* kLv2UnitSystemPath = "/usr/lib/lv2";
constexpr const char* kEgAmp = "http://lv2plug.in/plugins/eg-amp";
constexpr const char* kEgFifths = "http://lv2plug.in/plugins/eg-fifths";
constexpr const char* kEgSampler = "http://lv2plug.in/plugins/eg-sampler";
constexpr const char* kEgMetro = "http://lv2plug.in/plugins/eg-metro";
constexpr const char* kMdaEPiano = "http://drobilla.net/plugins/mda/EPiano";
constexpr const char* kFil4Stereo = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kSwhLimiter = "http://plugin.org.uk/swh-plugins/fastLookaheadLimiter";
// The next two are opened with lv2UnitTestBundles() as the search path; the default system path of
// lv2UnitOpen is not used for them.
constexpr const char* kBroken = "urn:ostrel:test-units#broken";
constexpr const char* kTeleport = "urn:ostrel:test-units#teleport";

// The test bundles sit beside the test program: <build>/tests/lv2-bundles.
std::string lv2UnitTestBundles()
{
    // readlink writes no terminating zero and gives the length instead, so the string is built
    // from n. A failed call leaves it empty, the result becomes "/lv2-bundles", and the tests that
    // need the bundles then fail at opening.
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir(exe, n > 0 ? size_t(n) : 0);
    // Cuts the program's own name: /b/tests/prog becomes /b/tests.
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/lv2-bundles";
}

// Each unit runs at 48000 Hz, and the frame counts in the tests below rest on that: half a second
// is 24000 frames. Pass `result` when a test needs the status or the reason of a refusal.
std::unique_ptr<HostedUnit> lv2UnitOpen(const char* uri, Lv2OpenResult* result = nullptr, uint32_t maxBlock = 4096,
                                        const std::string& path = kLv2UnitSystemPath)
{
    Lv2OpenSettings settings;
    settings.sampleRate = 48000.0;
    settings.maxBlockLength = maxBlock;
    settings.searchPath = path;
    return Lv2Host::open(uri, settings, result);
}

// The MIDI events of an atom sequence.
std::vector<std::vector<uint8_t>> lv2UnitMidiOf(const void* atom)
{
    // Event types are compared as mapped numbers, so the MIDI type has to come from the host's own
    // mapping. Events of other types are passed over, and the bytes are copied out, so the result
    // outlives the next cycle's rewriting of the buffer.
    std::vector<std::vector<uint8_t>> events;
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(atom);
    const uint32_t midiType = Lv2Host::mapUri(LV2_MIDI__MidiEvent, kLv2UnitSystemPath);
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev) {
        if (ev->body.type == midiType) {
            // An event's body follows its header directly, so `ev + 1` is the first MIDI byte;
            // body.size counts the message without the padding between events.
            const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
            events.emplace_back(bytes, bytes + ev->body.size);
        }
    }
    return events;
}

// The largest absolute sample, 0 for no frames. A NaN sample leaves the peak as it was, because
// std::max keeps its first argument when the comparison is false; an infinite one is counted.
float lv2UnitPeak(const float* s, uint32_t n)
{
    float peak = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

TEST(Lv2Unit, AmpGainHalvesASineAtMinusSixDecibels)
{
    auto unit = lv2UnitOpen(kEgAmp);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->busCount(HostedUnit::kScopeInput), 1u);
    EXPECT_EQ(unit->busCount(HostedUnit::kScopeOutput), 1u);
    EXPECT_EQ(unit->busChannelCount(HostedUnit::kScopeInput, 0), 1u);
    // Each pair is input channels, then output channels.
    EXPECT_EQ(unit->supportedChannelCounts(), (std::vector<std::pair<int16_t, int16_t>>{{1, 1}}));
    ASSERT_EQ(unit->parameters().size(), 1u);
    const auto& gain = unit->parameters()[0];
    EXPECT_EQ(gain.id, 0u); // the port index
    EXPECT_EQ(gain.symbol, "gain");
    EXPECT_FLOAT_EQ(gain.minimum, -90.0f);
    EXPECT_FLOAT_EQ(gain.maximum, 24.0f);
    EXPECT_TRUE(unit->descriptionRepairs().empty());
    ASSERT_TRUE(unit->initialize());

    // A gain of g decibels multiplies by 10^(g/20): -6.0206 / 20 = -0.30103, and 10^-0.30103 is
    // 0.5. The sine's peak of 0.8 should come out as 0.4, and the check below allows 0.004 either
    // way.
    ASSERT_TRUE(unit->setParameter(0, -6.0206f));
    const uint32_t frames = 256;
    float* in = unit->inputChannel(0, 0);
    ASSERT_NE(in, nullptr);
    // The input is filled before beginCycle and read again after render, so the test also relies
    // on both calls leaving the caller's input samples in place.
    for (uint32_t i = 0; i < frames; ++i)
        in[i] = 0.8f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / 48000.0f);
    unit->beginCycle(frames);
    ASSERT_EQ(unit->render(frames), HostedUnit::kRenderOk);
    const float* out = unit->outputChannel(0, 0);
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_NEAR(out[i], in[i] * 0.5f, 0.005f * 0.8f) << "frame " << i;

    // Values stay inside the range; unknown ids are refused.
    ASSERT_TRUE(unit->setParameter(0, 1000.0f));
    float v = 0.0f;
    ASSERT_TRUE(unit->getParameter(0, &v));
    EXPECT_FLOAT_EQ(v, 24.0f);
    EXPECT_FALSE(unit->setParameter(1, 0.0f)); // the audio input is no parameter
    EXPECT_FALSE(unit->getParameter(99, &v));
}

// The plug-in passes each note on and adds one seven semitones higher: 60 gives 60 and 67. It has
// no audio ports, hence no output bus; its answer is read from its event output.
TEST(Lv2Unit, FifthsAnswersEachNoteAndEmptiesItsOutputEveryCycle)
{
    auto unit = lv2UnitOpen(kEgFifths);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->acceptsMidi());
    EXPECT_EQ(unit->busCount(HostedUnit::kScopeOutput), 0u);
    ASSERT_EQ(unit->eventOutputCount(), 1u);
    ASSERT_TRUE(unit->initialize());

    const uint8_t on[3] = {0x90, 60, 100};
    unit->beginCycle(128);
    ASSERT_TRUE(unit->sendMidi(on, 3, 17));
    ASSERT_EQ(unit->render(128), HostedUnit::kRenderOk);
    auto events = lv2UnitMidiOf(unit->eventOutput(0));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (std::vector<uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(events[1], (std::vector<uint8_t>{0x90, 67, 100}));

    // Cycles without input must give an empty sequence. Its size is then just the sequence body's
    // own fields, with no event behind them; notes left over from the cycle above would make it
    // larger.
    for (int cycle = 0; cycle < 3; ++cycle) {
        unit->beginCycle(128);
        ASSERT_EQ(unit->render(128), HostedUnit::kRenderOk);
        const auto* atom = static_cast<const LV2_Atom*>(unit->eventOutput(0));
        EXPECT_EQ(atom->size, sizeof(LV2_Atom_Sequence_Body)) << "cycle " << cycle;
        EXPECT_TRUE(lv2UnitMidiOf(atom).empty());
    }
}

TEST(Lv2Unit, PostedEventsReachTheNextCycleOnce)
{
    auto unit = lv2UnitOpen(kEgFifths);
    ASSERT_TRUE(unit);
    ASSERT_TRUE(unit->initialize());
    // An atom as postEvent takes it: the 8-byte header, then room for 8 bytes of body. Three of
    // them are used, so 11 bytes are the least that hold the whole event.
    struct {
        LV2_Atom atom;
        uint8_t bytes[8];
    } note{};
    note.atom.type = Lv2Host::mapUri(LV2_MIDI__MidiEvent, kLv2UnitSystemPath);
    note.atom.size = 3;
    note.bytes[0] = 0x90;
    note.bytes[1] = 62;
    note.bytes[2] = 90;
    // The size given must cover the header and the body it announces: 7 bytes miss part of the
    // header, and 10 hold two of the three body bytes. The call at the end of this group gives 16,
    // more than the 11 needed, and is taken.
    EXPECT_FALSE(unit->postEvent(&note, sizeof(LV2_Atom) - 1)) << "shorter than a header";
    EXPECT_FALSE(unit->postEvent(&note, sizeof(LV2_Atom) + 2)) << "body cut short";
    EXPECT_FALSE(unit->postEvent(nullptr, 16));
    ASSERT_TRUE(unit->postEvent(&note, sizeof note));

    // The event was posted before the cycle began, unlike sendMidi, which these tests call between
    // beginCycle and render. This cycle must pick it up: 62 comes back with its fifth, 69.
    unit->beginCycle(64);
    ASSERT_EQ(unit->render(64), HostedUnit::kRenderOk);
    const auto events = lv2UnitMidiOf(unit->eventOutput(0));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (std::vector<uint8_t>{0x90, 62, 90}));
    EXPECT_EQ(events[1], (std::vector<uint8_t>{0x90, 69, 90}));
    unit->beginCycle(64);
    ASSERT_EQ(unit->render(64), HostedUnit::kRenderOk);
    EXPECT_TRUE(lv2UnitMidiOf(unit->eventOutput(0)).empty()) << "delivered once";

    // The same well-formed event is refused here, so the refusal comes from the unit and not from
    // the event.
    auto amp = lv2UnitOpen(kEgAmp);
    ASSERT_TRUE(amp);
    EXPECT_FALSE(amp->postEvent(&note, sizeof note)) << "no event input";
}

TEST(Lv2Unit, EventsKeepTheirOrderAndStayInsideTheCycle)
{
    auto unit = lv2UnitOpen(kEgFifths);
    ASSERT_TRUE(unit && unit->initialize());
    unit->beginCycle(64);
    const uint8_t a[3] = {0x90, 40, 1};
    const uint8_t b[3] = {0x90, 41, 1};
    const uint8_t c[3] = {0x90, 42, 1};
    ASSERT_TRUE(unit->sendMidi(a, 3, 30));
    ASSERT_TRUE(unit->sendMidi(b, 3, 10));  // earlier than the last: moved up to 30
    ASSERT_TRUE(unit->sendMidi(c, 3, 500)); // past the cycle: its last frame
    // A message of no bytes is refused and must add nothing: the list of frames below has no place
    // for it.
    EXPECT_FALSE(unit->sendMidi(a, 0, 0));
    ASSERT_EQ(unit->render(64), HostedUnit::kRenderOk);
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(unit->eventOutput(0));
    std::vector<int64_t> frames;
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        frames.push_back(ev->time.frames);
    // Each note comes out twice, itself and its fifth, at the frame it was delivered: 30 for the
    // first, 30 for the second (asked for at 10), and 63 for the third, the last frame of a
    // 64-frame cycle.
    EXPECT_EQ(frames, (std::vector<int64_t>{30, 30, 30, 30, 63, 63}));
}

TEST(Lv2Unit, SamplerLoadsItsDefaultStateAndPlaysANote)
{
    Lv2OpenResult result;
    auto unit = lv2UnitOpen(kEgSampler, &result);
    ASSERT_TRUE(unit) << result.message;
    ASSERT_TRUE(unit->initialize());
    const uint32_t frames = 512;
    float peak = 0.0f;
    for (int cycle = 0; cycle < 20; ++cycle) {
        unit->beginCycle(frames);
        // The first two cycles run without a note and must be exactly silent, so the peak measured
        // over all 20 cycles can only come from the note sent here.
        if (cycle == 2) {
            const uint8_t on[3] = {0x90, 60, 127};
            ASSERT_TRUE(unit->sendMidi(on, 3, 0));
        }
        ASSERT_EQ(unit->render(frames), HostedUnit::kRenderOk);
        const float p = lv2UnitPeak(unit->outputChannel(0, 0), frames);
        if (cycle < 2) {
            EXPECT_EQ(p, 0.0f) << "cycle " << cycle;
        }
        peak = std::max(peak, p);
    }
    EXPECT_GT(peak, 0.05f);
}

TEST(Lv2Unit, MetronomeClicksOnTheBeatsOfTheHostTime)
{
    auto unit = lv2UnitOpen(kEgMetro);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->acceptsTimePosition());
    EXPECT_FALSE(unit->acceptsMidi());
    ASSERT_TRUE(unit->initialize());
    const uint32_t frames = 1024;
    std::vector<float> all;
    HostedTimePosition pos;
    pos.beatsPerMinute = 120.0;
    pos.playing = true;
    // 60 cycles of 1024 frames make 61440 frames, or 1.28 s. At 120 beats a minute a beat lasts
    // 24000 frames, so the beats at 0, 24000 and 48000 fall inside and the next, at 72000, does
    // not.
    for (int cycle = 0; cycle < 60; ++cycle) {
        unit->beginCycle(frames);
        // The position is sent once; for the remaining cycles the plug-in has to keep count of the
        // beats by itself.
        if (cycle == 0) {
            ASSERT_TRUE(unit->sendTimePosition(pos, 0));
        }
        ASSERT_EQ(unit->render(frames), HostedUnit::kRenderOk);
        const float* out = unit->outputChannel(0, 0);
        all.insert(all.end(), out, out + frames);
    }
    // A click every half second: onsets near 0, 24000 and 48000.
    std::vector<size_t> onsets;
    // A loud sample starts a new click only when it lies more than 12000 frames, half a beat,
    // after the last onset. The rest of the same click is thus not counted again, while the next
    // beat, 24000 frames on, is.
    for (size_t i = 0; i < all.size(); ++i)
        if (std::fabs(all[i]) > 0.01f && (onsets.empty() || i - onsets.back() > 12000))
            onsets.push_back(i);
    // This must end the test when it fails, as the three onsets are indexed right below.
    ASSERT_GE(onsets.size(), 3u);
    EXPECT_LE(onsets[0], 64u);
    EXPECT_NEAR(double(onsets[1]), 24000.0, 64.0);
    EXPECT_NEAR(double(onsets[2]), 48000.0, 64.0);

    // Stopped: no more clicks once the last one has died away.
    pos.playing = false;
    unit->beginCycle(frames);
    ASSERT_TRUE(unit->sendTimePosition(pos, 0));
    ASSERT_EQ(unit->render(frames), HostedUnit::kRenderOk);
    float late = 0.0f;
    // The first 21 cycles (21504 frames) let the last click ring out; cycles 21 to 39 must be
    // exactly silent. Counted from the start of the test they cover frames 83968 to 103424, so a
    // metronome that had kept running would be caught by its beat at 96000.
    for (int cycle = 0; cycle < 40; ++cycle) {
        unit->beginCycle(frames);
        ASSERT_EQ(unit->render(frames), HostedUnit::kRenderOk);
        if (cycle > 20)
            late = std::max(late, lv2UnitPeak(unit->outputChannel(0, 0), frames));
    }
    EXPECT_EQ(late, 0.0f);
}

TEST(Lv2Unit, InstrumentsAndGroupedPortsMakeTheirBuses)
{
    // An instrument has no audio input, so its channel pair is 0 in, 2 out, and its left and right
    // outputs share one bus.
    auto piano = lv2UnitOpen(kMdaEPiano);
    ASSERT_TRUE(piano);
    EXPECT_EQ(piano->busCount(HostedUnit::kScopeInput), 0u);
    ASSERT_EQ(piano->busCount(HostedUnit::kScopeOutput), 1u);
    EXPECT_EQ(piano->busChannelCount(HostedUnit::kScopeOutput, 0), 2u);
    EXPECT_EQ(piano->supportedChannelCounts(), (std::vector<std::pair<int16_t, int16_t>>{{0, 2}}));
    EXPECT_TRUE(piano->acceptsMidi());

    // The stereo ports are offered together as 2 in, 2 out, not as separate mono pairs.
    auto fil4 = lv2UnitOpen(kFil4Stereo);
    ASSERT_TRUE(fil4);
    EXPECT_EQ(fil4->supportedChannelCounts(), (std::vector<std::pair<int16_t, int16_t>>{{2, 2}}));
    EXPECT_GT(fil4->parameters().size(), 10u);
}

// The latency is read after initialize() and before the test has run a cycle, so the unit must
// know it by then. A unit whose plug-in reports none gives exactly 0.
TEST(Lv2Unit, LatencyComesFromTheReportingPort)
{
    auto unit = lv2UnitOpen(kSwhLimiter);
    ASSERT_TRUE(unit);
    ASSERT_TRUE(unit->initialize());
    // The limiter looks ahead: a positive delay in seconds, well below one.
    EXPECT_GT(unit->latencySeconds(), 0.0);
    EXPECT_LT(unit->latencySeconds(), 1.0);
    auto amp = lv2UnitOpen(kEgAmp);
    ASSERT_TRUE(amp && amp->initialize());
    EXPECT_EQ(amp->latencySeconds(), 0.0);
}

TEST(Lv2Unit, BrokenRangesAreMendedAndNoted)
{
    Lv2OpenResult result;
    auto unit = lv2UnitOpen(kBroken, &result, 4096, lv2UnitTestBundles());
    ASSERT_TRUE(unit) << result.message;
    struct Case {
        uint32_t id;
        float min, max, dflt;
    };
    // The ids are port indices. Port 6 is left out: NonFiniteOutputIsSilenced uses it as the
    // switch that spoils the output. The current value of each parameter is checked as well as its
    // description, so a mended default must also be the value the unit starts with.
    const Case cases[] = {
        {2, 0.0f, 2.0f, 1.0f},          // sane: untouched
        {3, -10.0f, 10.0f, 0.0f},       // upside down: turned round
        {4, -1.0e7f, 1.0e7f, 5.0f},     // absurd bounds: limited
        {5, 0.0f, 1.0f, 1.0f},          // default outside: clamped
        {7, 0.0f, 4.0f, 0.0f},          // NaN default: the minimum
    };
    for (const Case& c : cases) {
        const auto* p = unit->findParameter(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->minimum, c.min) << c.id;
        EXPECT_EQ(p->maximum, c.max) << c.id;
        EXPECT_EQ(p->defaultValue, c.dflt) << c.id;
        // -1 is none of the expected defaults, so a call that succeeds without writing the value
        // is noticed.
        float v = -1.0f;
        ASSERT_TRUE(unit->getParameter(c.id, &v));
        EXPECT_EQ(v, c.dflt) << c.id;
    }
    // One line per mend: upside down, two bounds of "huge", "outside", the NaN default.
    EXPECT_EQ(unit->descriptionRepairs().size(), 5u);
    // Each note has to name the plug-in's URI, so that a line read on its own still tells which
    // plug-in was mended.
    for (const auto& line : unit->descriptionRepairs())
        EXPECT_NE(line.find(kBroken), std::string::npos) << line;
    // NaN is accepted, not refused: the call returns true and the parameter falls back to its
    // default, 0. `v` starts at 1 so that the read below has to change it.
    ASSERT_TRUE(unit->setParameter(3, NAN));
    float v = 1.0f;
    ASSERT_TRUE(unit->getParameter(3, &v));
    EXPECT_EQ(v, 0.0f); // NaN from a caller: the default
}

TEST(Lv2Unit, NonFiniteOutputIsSilenced)
{
    auto unit = lv2UnitOpen(kBroken, nullptr, 4096, lv2UnitTestBundles());
    ASSERT_TRUE(unit && unit->initialize());
    float* in = unit->inputChannel(0, 0);
    for (uint32_t i = 0; i < 64; ++i)
        in[i] = 0.5f;
    unit->beginCycle(64);
    ASSERT_EQ(unit->render(64), HostedUnit::kRenderOk);
    // The plug-in first passes 0.5 through unchanged. That shows the input reaches the output, so
    // the silence checked below is the unit's doing and not a dead signal.
    EXPECT_EQ(unit->outputChannel(0, 0)[10], 0.5f);
    ASSERT_TRUE(unit->setParameter(6, 1.0f));
    unit->beginCycle(64);
    // The input is not filled again, and parameter 6 is all that has changed since the good cycle.
    // The unit must both report the bad samples and clear the whole block, so that none of them
    // travels on to a mixer.
    EXPECT_EQ(unit->render(64), HostedUnit::kRenderNonFinite);
    EXPECT_EQ(lv2UnitPeak(unit->outputChannel(0, 0), 64), 0.0f);
}

TEST(Lv2Unit, OpenFailuresSayWhy)
{
    Lv2OpenResult result;
    // The plug-in is found but requires a feature the host does not offer. Opening fails with that
    // feature's URI and a message naming the plug-in, while exists() still answers true, since it
    // asks only whether the plug-in is there.
    EXPECT_FALSE(lv2UnitOpen(kTeleport, &result, 4096, lv2UnitTestBundles()));
    EXPECT_EQ(result.status, Lv2OpenResult::Status::kMissingFeature);
    EXPECT_EQ(result.missingFeature, "urn:ostrel:test-units#teleportation");
    EXPECT_NE(result.message.find("Teleport Gain"), std::string::npos) << result.message;
    EXPECT_TRUE(Lv2Host::exists(kTeleport, lv2UnitTestBundles()));

    // `result` still holds the failure above, so the new status also shows that each opening
    // writes it afresh.
    EXPECT_FALSE(lv2UnitOpen("urn:ostrel:test-units#nobody", &result, 4096, lv2UnitTestBundles()));
    EXPECT_EQ(result.status, Lv2OpenResult::Status::kNotFound);
    // eg-amp is installed on the system path but not in this folder: a lookup must keep to the
    // path it is given.
    EXPECT_FALSE(Lv2Host::exists(kEgAmp, lv2UnitTestBundles()));
}

// eg-amp's own library under a description written here. With its ports numbered 0 to 2 it
// runs; with a gap (lilv then reports no ports), an index below zero (lilv crashes making
// room for it) or one index twice, the unit is refused as one that cannot start, by its name,
// before anything runs the plug-in. In a child: a plug-in run on ports nobody connected
// crashes, and the test says so instead of ending.
TEST(Lv2Unit, PluginsWithBrokenPortIndicesAreRefusedByName)
{
    using ostrel_lv2_test::egAmpPorts;
    // The indices are kept as text because they are pasted into the Turtle description as they
    // stand, which lets a case write "-3".
    struct Case {
        const char* what;
        const char* gain;
        const char* in;
        const char* out;
        bool opens;
    };
    const Case cases[] = {
        {"sound", "0", "1", "2", true},
        {"a gap", "0", "1", "3", false},
        {"below zero", "0", "-3", "2", false},
        {"twice", "0", "1", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh temporary folder. The description must use eg-amp's own URI,
        // since the copied library answers to that one.
        ostrel_lv2_test::HandWrittenLv2Bundle bundle(kEgAmp, "Hand-Written Amp", egAmpPorts(c.gain, c.in, c.out),
                                                     "/usr/lib/lv2/eg-amp.lv2/amp.so");
        if (!bundle.ok())
            GTEST_SKIP() << "lv2-examples is not installed";
        // The child can hand back nothing but text, so it makes no checks itself. It returns the
        // status on the first line, then the message, then one output sample if the unit started;
        // the parent judges them.
        const ostrel_lv2_test::ChildRun run = ostrel_lv2_test::runInChild([&] {
            Lv2OpenResult result;
            std::unique_ptr<HostedUnit> unit = lv2UnitOpen(kEgAmp, &result, 4096, bundle.path());
            std::string out = std::to_string(int(result.status)) + "\n" + result.message + "\n";
            if (unit && unit->initialize()) {
                std::fill(unit->inputChannel(0, 0), unit->inputChannel(0, 0) + 256, 0.5f);
                unit->beginCycle(256);
                unit->render(256);
                out += std::to_string(unit->outputChannel(0, 0)[100]);
            }
            return out;
        });
        // Asked first, because `code` holds a signal number when the child was killed and an exit
        // status only when it ended by itself.
        ASSERT_TRUE(run.exited) << "the child was ended by signal " << run.code;
        ASSERT_EQ(run.code, 0) << "the child failed (a sanitizer reports a crash as status 1)";
        const std::string status = run.output.substr(0, run.output.find('\n'));
        if (c.opens) {
            EXPECT_EQ(status, std::to_string(int(Lv2OpenResult::Status::kOk))) << run.output;
            // Gain 0 dB: the input as it came.
            EXPECT_NE(run.output.find("\n0.500000"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(status, std::to_string(int(Lv2OpenResult::Status::kInstantiateFailed))) << run.output;
            EXPECT_NE(run.output.find("The plug-in Hand-Written Amp (" + std::string(kEgAmp) + ") could not be started."),
                      std::string::npos)
                << run.output;
        }
    }
}

TEST(Lv2Unit, RenderingAStackOfUnitsNeitherAllocatesNorLocks)
{
    auto amp = lv2UnitOpen(kEgAmp);
    auto fifths = lv2UnitOpen(kEgFifths);
    auto sampler = lv2UnitOpen(kEgSampler);
    auto metro = lv2UnitOpen(kEgMetro);
    ASSERT_TRUE(amp && fifths && sampler && metro);
    // Opening and starting the units may allocate, so both are done before the counter below is
    // made; from there on only the calls of a running cycle are counted.
    for (HostedUnit* u : {amp.get(), fifths.get(), sampler.get(), metro.get()})
        ASSERT_TRUE(u->initialize());
    HostedTimePosition pos;
    pos.playing = true;
    ostrel_test::AllocCounter counter;
    for (uint32_t cycle = 0; cycle < 1000; ++cycle) {
        // Even cycles send a note-on, odd ones a note-off, with note numbers running from 48 to 71
        // and then over again. The frame, `cycle % 256`, stays inside the 256-frame cycle.
        const uint8_t note[3] = {uint8_t(cycle % 2 ? 0x80 : 0x90), uint8_t(48 + cycle % 24), 100};
        for (HostedUnit* u : {amp.get(), fifths.get(), sampler.get(), metro.get()}) {
            u->beginCycle(256);
            // The results are left unchecked on purpose: eg-amp and eg-metro take no MIDI.
            // Offering them the note still counts, as turning it away must not allocate or lock
            // either.
            u->sendMidi(note, 3, cycle % 256);
            if (cycle % 100 == 0)
                u->sendTimePosition(pos, 0);
            u->render(256);
        }
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

TEST(Lv2Unit, PluginLogLinesWaitForTheOwner)
{
    auto unit = lv2UnitOpen(kEgAmp);
    ASSERT_TRUE(unit);
    std::vector<std::string> lines;
    // The lambda captures nothing, so it can serve as a plain callback, and the vector reaches it
    // through `ctx`. push_back makes a std::string of each text, so the lines do not depend on the
    // queue's memory afterwards.
    unit->drainLog([](void* ctx, uint32_t, const char* text) { static_cast<std::vector<std::string>*>(ctx)->push_back(text); },
                   &lines);
    // eg-amp logs nothing; the queue is empty and nothing was dropped.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(unit->droppedLogLines(), 0u);
}

} // namespace
