// The drum kit in manual render cycles: its definition, the part outputs and the main mix,
// choke, velocity sensitivity, the start and loop links, the overview, samples per part from
// replies and from set-up (on the engine's thread asked of the dispatcher), bypass, the Play
// indicator, modulation routes, saving and the stream form, and a render path that takes no
// memory.

#include "module/audio/SampleFixture.h"

#include "base/Integer.h"
#include "event/FileMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "module/audio/DrumKit.h"
#include "node/MixerNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "support/AllocCounter.h"

#include <sys/stat.h>

namespace ostrel_sample_test {
namespace {

using ostrel_base::String;
using ostrel_module::DrumKit;
using ostrel_module::SampleModIds;

// Tests make a kit, give parts their samples with loadPart, queue notes on midiSrc[0] and render
// with play, which records the main output and each part output separately. Part p answers to note
// 36 + p alone, so a note picks a part and its sound can be looked for at index p + 1. Replies are
// delivered by hand in place of the dispatcher, so nothing is loaded behind a test's back.
class DrumKitTest : public SampleTest {
protected:
    DrumKit* kit()
    {
        DrumKit* k = make<DrumKit>();
        // All kits listen to the same source. Two kits rendered in one cycle therefore get the
        // same notes, which the choke comparison relies on.
        link(k->getPortById(DrumKit::kMidiInPort), midiSrc[0]);
        k->reapplyCurrPreset();
        return k;
    }
    // Part p plays only note 36 + p, from a sample delivered as the dispatcher delivers it.
    void loadPart(DrumKit* k, uint32_t p, const std::string& path)
    {
        float rate = 0.0f;
        MediaBufferAudio* b = readBuffer(path, &rate);
        // The last argument of the reply is the part the buffer is for; the file's sample rate
        // travels with it.
        deliver(k, reply(k, {path}, b, rate, int32_t(p)));
        // Lowest and highest note are equal, so the parts cannot overlap: part 0 has note 36 and
        // part 7 has note 43.
        k->setIndexedIntParam(DrumKit::kMinNote, p, int32_t(36 + p));
        k->setIndexedIntParam(DrumKit::kMaxNote, p, int32_t(36 + p));
    }
    uint32_t active(DrumKit* k, uint32_t p) { return k->getPartPool(p)->getNumActiveVoices(); }
    // `cycles` cycles; every output's channel 0 appended to its own vector (0 main, p + 1 part p).
    std::vector<std::vector<float>> play(DrumKit* k, uint32_t cycles)
    {
        std::vector<std::vector<float>> out(DrumKit::kParts + 1);
        for (uint32_t i = 0; i < cycles; ++i) {
            cycle({k});
            // Events queued before play() belong to its first cycle. Without the clearing they
            // would start again in each later one.
            clearMidi();
            for (uint32_t o = 0; o <= DrumKit::kParts; ++o) {
                // Index 0 is the main output; index o above 0 is the port of part o - 1. The
                // frames are copied at once, before the next cycle renders.
                const float* d = channelOf(k, o ? DrumKit::kFirstPartPort + o - 1 : DrumKit::kMainOutPort, 0);
                out[o].insert(out[o].end(), d, d + kProcFrames);
            }
            // Both pools are emptied each cycle, so autoreleased objects do not pile up over a
            // long run.
            engine.domain->drainAutoreleasePool();
            disp.domain->drainAutoreleasePool();
        }
        return out;
    }
    // For events that carry nothing but their type, such as kEvPanic.
    void send(DrumKit* k, uint32_t type)
    {
        deliver(k, ostrel_base::StandardMessage::create(mm(), type, k->getEntityId(), k->getEntityId(), nullptr,
                                                         nullptr));
    }
};

TEST_F(DrumKitTest, DefinitionHasEightPartOutputsBesideTheMainOutput)
{
    ostrel_model::ModuleMeta* meta = lookup(disp, DrumKit::kRefStr);
    ASSERT_NE(nullptr, meta);
    // Offsets number the parameters from 0 without gaps, so the enum's end value must equal the
    // count in the definition.
    EXPECT_EQ(uint32_t(DrumKit::kOffCount), meta->getParamCount());
    // Samples of the id-to-offset mapping. Id 452 is the eighth part output, hence the first one's
    // offset plus 7.
    const std::pair<uint32_t, int32_t> ids[] = {
        {109, DrumKit::kOffBypass},   {441, DrumKit::kOffTune},        {150, DrumKit::kOffPlay},
        {565, DrumKit::kOffModAmount2}, {193, DrumKit::kOffMainOutPort}, {452, DrumKit::kOffFirstPartPort + 7},
        {437, DrumKit::kOffMainVolume},
    };
    for (auto [id, offset] : ids)
        EXPECT_EQ(offset, meta->getOffsetForParamId(id)) << id;
    EXPECT_EQ(8u, meta->getParamMetaById(404)->getArraySize());
    DrumKit* k = kit();
    for (uint32_t p = 0; p < DrumKit::kParts; ++p) {
        ostrel_model::Port* port = k->getPortById(DrumKit::kFirstPartPort + p);
        ASSERT_NE(nullptr, port) << p;
        EXPECT_EQ(("Out " + std::to_string(p + 1)), port->getPortMeta()->getName()->getChars());
        // Among the audio outputs the main one has index 0, so part p is found at p + 1.
        EXPECT_EQ(port, k->getPort(ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, p + 1));
    }
}

TEST_F(DrumKitTest, EachPartOutputCarriesItsPartAndMuteOnlyLeavesTheMainMix)
{
    DrumKit* k = kit();
    // Two tones of different pitch, so that a part arriving at the wrong output shows up as a
    // wrong frequency.
    loadPart(k, 0, sine("p0.wav", 440.0, 1.0));
    loadPart(k, 3, sine("p3.wav", 660.0, 1.0));
    addMidi(0, on(0, 36.0f, 1.0f));
    addMidi(0, on(0, 39.0f, 1.0f));
    auto out = play(k, 8);
    EXPECT_NEAR(440.0, frequency(out[1], 1024), 1.0);
    EXPECT_NEAR(660.0, frequency(out[4], 1024), 1.0);
    // The outputs of parts without a note must be exactly 0, not merely quiet; indexes 1 and 4 are
    // the two playing parts.
    for (uint32_t o : {2u, 3u, 5u, 6u, 7u, 8u})
        EXPECT_EQ(0.0, rms(out[o])) << o;
    // The main mix is the sum of the parts.
    for (size_t i = 0; i < out[0].size(); i += 37)
        EXPECT_FLOAT_EQ(out[1][i] + out[4][i], out[0][i]) << i;

    // Part Mute: gone from the main mix, still on its own output.
    k->setIndexedIntParam(DrumKit::kPartMute, 3, 1);
    // No new notes are sent: those of the first play() are still sounding, so the mute has to act
    // on voices already running.
    out = play(k, 2);
    EXPECT_GT(rms(out[4]), 0.1);
    for (size_t i = 0; i < out[0].size(); i += 37)
        EXPECT_FLOAT_EQ(out[1][i], out[0][i]) << i;
    // Part On/Off 0: gone from both (the stage glides to silence within a cycle).
    k->setIndexedIntParam(DrumKit::kPartMute, 3, 0);
    // The mute is lifted first, so that part 3 counts in the mix again and the two switches are
    // tested one at a time.
    k->setIndexedIntParam(DrumKit::kPartOn, 0, 0);
    out = play(k, 3);
    // Only the last 512 frames are measured, because the start of this run still holds the glide
    // down.
    EXPECT_LT(rms(std::vector<float>(out[1].end() - 512, out[1].end())), 1e-4);
    EXPECT_GT(rms(out[4]), 0.1);
}

TEST_F(DrumKitTest, AChokingPartSilencesThePartBeforeItAtOnce)
{
    DrumKit* k = kit();
    loadPart(k, 0, sine("p0.wav", 440.0, 1.0));
    loadPart(k, 1, sine("p1.wav", 550.0, 1.0));
    // The switch sits on the part that does the choking: set on part 1, it makes part 1's notes
    // stop part 0.
    k->setIndexedIntParam(DrumKit::kChoke, 1, 1);
    addMidi(0, on(0, 36.0f, 1.0f));
    play(k, 2);
    ASSERT_EQ(1u, active(k, 0));
    // Part 1's note at control frame 10 stops part 0 before anything after that frame renders.
    addMidi(10, on(0, 37.0f, 1.0f));
    // A single cycle is rendered here, since the voice must be gone by the end of the very cycle
    // that holds the choking note.
    cycle({k});
    clearMidi();
    EXPECT_EQ(0u, active(k, 0));
    EXPECT_EQ(1u, active(k, 1));
    auto out = play(k, 2);
    // Exactly 0, so the choked voice leaves no release tail behind.
    EXPECT_EQ(0.0, rms(out[1]));
    // Part 0's notes do not silence part 1.
    addMidi(0, on(0, 36.0f, 1.0f));
    // Choke works in one direction: part 0's new note leaves part 1's voice running, and both
    // parts end up with one voice.
    play(k, 1);
    EXPECT_EQ(1u, active(k, 0));
    EXPECT_EQ(1u, active(k, 1));
}

// The choke cuts at the choking note's frame: beside a kit without the choke, the choked part
// sounds the same up to that frame and is silent from it (a choke stops at once, without a
// fade); the choking part sounds the same from it. A note for the choked part after the choke
// in the same cycle sounds from its own frame.
TEST_F(DrumKitTest, AChokeCutsThePartBeforeItAtTheChokingNotesFrame)
{
    const std::string a = sine("a.wav", 440.0, 1.0);
    const std::string b = sine("b.wav", 550.0, 1.0);
    struct Case {
        uint32_t chokeAt; // control frame of part 1's note
        int32_t againAt;  // control frame of a second note for part 0 in that cycle, or -1
    };
    // The choke falls on the first control frame, within the cycle and on the last control frame.
    // In the fourth case part 0 is struck again 30 control frames after the choke.
    for (const Case c : {Case{0, -1}, Case{10, -1}, Case{kProcCtlFrames - 1, -1}, Case{10, 40}}) {
        SCOPED_TRACE(std::to_string(c.chokeAt) + " " + std::to_string(c.againAt));
        // The reference kit gets the same samples and notes but no choke, so each frame has an
        // exact model to be compared with.
        DrumKit* reference = kit();
        DrumKit* k = kit();
        for (DrumKit* d : {reference, k}) {
            loadPart(d, 0, a);
            loadPart(d, 1, b);
        }
        k->setIndexedIntParam(DrumKit::kChoke, 1, 1);
        addMidi(0, on(0, 36.0f, 1.0f));
        for (int i = 0; i < 2; ++i) {
            // Both kits render before the events are cleared; clearing between them would leave
            // the second kit without its notes.
            cycle({reference, k});
            clearMidi();
        }
        ASSERT_EQ(1u, active(k, 0));
        addMidi(c.chokeAt, on(0, 37.0f, 1.0f));
        if (c.againAt >= 0)
            addMidi(uint32_t(c.againAt), on(0, 36.0f, 1.0f));
        cycle({reference, k});
        clearMidi();
        // MIDI positions count control frames and audio counts samples, so they differ by the
        // factor kProcControlRate. A choke at 10 cuts from sample 10 * kProcControlRate on.
        const uint32_t cut = c.chokeAt * kProcControlRate;
        // Without a second note the limit is the end of the cycle, so the last branch of the loop
        // is never reached and silence is demanded up to the end.
        const uint32_t again = c.againAt < 0 ? kProcFrames : uint32_t(c.againAt) * kProcControlRate;
        const float* choked = channelOf(k, DrumKit::kFirstPartPort, 0);
        const float* unchoked = channelOf(reference, DrumKit::kFirstPartPort, 0);
        const float* choking = channelOf(k, DrumKit::kFirstPartPort + 1, 0);
        const float* plain = channelOf(reference, DrumKit::kFirstPartPort + 1, 0);
        float before = 0.0f, after = 0.0f;
        for (uint32_t i = 0; i < kProcFrames; ++i) {
            // Three stretches: as in the reference up to the choke, exactly 0 from there, and
            // sound again from the second note. The last is only checked for a peak, since the
            // reference kit has its first voice still running there.
            if (i < cut) {
                ASSERT_NEAR(unchoked[i], choked[i], 1e-6f) << "before the choke, frame " << i;
                before = std::max(before, std::fabs(choked[i]));
            } else if (i < again) {
                ASSERT_EQ(0.0f, choked[i]) << "from the choke, frame " << i;
            } else {
                after = std::max(after, std::fabs(choked[i]));
            }
            // Compared over the whole cycle: before its note the choking part is silent in both
            // kits, and afterwards splitting the cycle must not alter it.
            ASSERT_NEAR(plain[i], choking[i], 1e-6f) << "the choking part, frame " << i;
        }
        // With the choke on frame 0 there is nothing before it, and the peak would rightly be 0.
        if (cut > 0) {
            EXPECT_GT(before, 0.1f) << "part 0 sounded until the choke";
        }
        if (c.againAt >= 0) {
            EXPECT_GT(after, 0.01f) << "part 0's note after the choke sounds";
        }
        // Two neighbouring frames are added, as a sine can pass through zero in one of them. With
        // the choke on the last control frame this also shows that the late note did start.
        EXPECT_GT(std::fabs(choking[kProcFrames - 1]) + std::fabs(choking[kProcFrames - 2]), 0.0f);
        // The main mix is the sum of the parts in every frame.
        const float* main = channelOf(k, DrumKit::kMainOutPort, 0);
        for (uint32_t i = 0; i < kProcFrames; ++i)
            ASSERT_FLOAT_EQ(choked[i] + choking[i], main[i]) << i;
        // After a second note the one voice counted is the new one; the choked voice is gone in
        // all four cases.
        EXPECT_EQ(c.againAt >= 0 ? 1u : 0u, active(k, 0));
        EXPECT_EQ(1u, active(k, 1));
    }
}

TEST_F(DrumKitTest, HalfVelocityPlays11dBLowerAtSensitivityHalf)
{
    DrumKit* k = kit();
    loadPart(k, 0, sine("p0.wav", 440.0, 1.0));
    double level[2];
    int i = 0;
    for (float velocity : {1.0f, 0.5f}) {
        addMidi(0, on(0, 36.0f, velocity));
        auto out = play(k, 6);
        level[i++] = rms(out[1], 1024);
        // Stops the note so that the full-velocity voice does not sound on under the half-velocity
        // one and spoil its level.
        send(k, DrumKit::kEvPanic);
    }
    // Full level over half-velocity level, so the result is positive; 11.25 dB is a ratio of about
    // 3.65.
    EXPECT_NEAR(11.25, 20.0 * std::log10(level[0] / level[1]), 0.05);
    // Sensitivity 0: every velocity at full level.
    k->setIndexedFloatParam(ostrel_module::SampleVoiceParams::kVelocitySens, 0, 0.0f);
    addMidi(0, on(0, 36.0f, 0.2f));
    auto out = play(k, 6);
    // Velocity 0.2 must now match the level measured at velocity 1, within 1%.
    EXPECT_NEAR(level[0], rms(out[1], 1024), level[0] * 0.01);
}

// One change and its outcome: the three points before, the id of the parameter that is set with
// its new value, and the three points expected afterwards. Ids 428, 429 and 430 are sample start,
// loop start and loop end.
struct DrumLinkCase {
    const char* what;
    uint32_t changed;
    float value;
    float start, loopStart, loopEnd;
    float wantStart, wantLoopStart, wantLoopEnd;
};

TEST_F(DrumKitTest, StartAndLoopPointsFollowTheKitsLinkRules)
{
    // A pushed loop keeps its length as far as it fits. Start 60 moves loop 20/90 to 60, and 60 +
    // 70 = 130 is cut to 100. Loop start 10 turns 40/80 into 10/50 and pulls the sample start down
    // with it. A loop end below the loop start drags that down, leaving an empty loop at 10.
    // Lowering the sample start needs no correction.
    const DrumLinkCase cases[] = {
        {"sample start 60 over loop 20/90", 428, 60, 0, 20, 90, 60, 60, 100},
        {"loop end 10 under loop start 20", 430, 10, 0, 20, 90, 0, 10, 10},
        {"loop start under sample start", 429, 10, 30, 40, 80, 10, 10, 50},
        {"sample start lowered leaves the loop", 428, 5, 30, 40, 80, 5, 40, 80},
    };
    for (const DrumLinkCase& c : cases) {
        // A new kit per case, so no case starts from what an earlier one left behind.
        DrumKit* k = kit();
        const uint32_t p = 5;
        // In this order each point already fits those set before it, so the starting values hold
        // whether or not a link rule acts on them.
        k->setIndexedFloatParamByOffset(DrumKit::kOffSampleStart, p, c.start);
        k->setIndexedFloatParamByOffset(DrumKit::kOffLoopStart, p, c.loopStart);
        k->setIndexedFloatParamByOffset(DrumKit::kOffLoopEnd, p, c.loopEnd);
        k->setIndexedFloatParam(c.changed, p, c.value);
        EXPECT_FLOAT_EQ(c.wantStart, k->getIndexedFloatParam(428, p)) << c.what;
        EXPECT_FLOAT_EQ(c.wantLoopStart, k->getIndexedFloatParam(429, p)) << c.what;
        EXPECT_FLOAT_EQ(c.wantLoopEnd, k->getIndexedFloatParam(430, p)) << c.what;
        // Other parts are untouched.
        EXPECT_FLOAT_EQ(100.0f, k->getIndexedFloatParam(430, 4)) << c.what;
    }
}

TEST_F(DrumKitTest, TheOverviewTakesThreeSamplesPerBucketFromEveryOtherFrame)
{
    DrumKit* k = kit();
    // A part without a sample has no overview at all, rather than an empty one.
    EXPECT_EQ(nullptr, k->getIndexedProperty(DrumKit::kPropOverview, 2, nullptr));
    MediaBufferAudio* b = MediaBufferAudio::create(mm(), 2, 4, 1200, 1);
    // A steadily rising ramp makes the largest value in a bucket the last frame it reads, which
    // shows exactly how far the bucket reaches.
    for (uint32_t i = 0; i < 1200; ++i)
        b->getAudioBufferList()->channelData(0)[i] = 0.001f * float(i + 1);
    deliver(k, reply(k, {"x.wav"}, b, 44100.0f, 2));
    auto* points = dynamic_cast<ostrel_base::ParamValueArray*>(k->getIndexedProperty(DrumKit::kPropOverview, 2, nullptr));
    ASSERT_NE(nullptr, points);
    // 600 buckets with two values each, the minimum at 2i and the maximum at 2i + 1.
    ASSERT_EQ(1200u, points->getCount());
    for (uint32_t i : {0u, 1u, 300u, 598u}) {
        // Frames 2i .. 2i + 2: all positive, so the minimum stays 0.
        EXPECT_FLOAT_EQ(0.0f, points->getValue(2 * i).asFloat()) << i;
        // Bucket 300 reads frames 600 to 602, and frame 602 holds 0.603. Neighbouring buckets
        // share a frame. Bucket 599 would need frame 1200, one past the end, so it is checked
        // separately below.
        EXPECT_FLOAT_EQ(0.001f * float(2 * i + 3), points->getValue(2 * i + 1).asFloat()) << i;
    }
    // The last bucket stops at the last frame.
    EXPECT_FLOAT_EQ(1.2f, points->getValue(1199).asFloat());
    // The argument asks for 4 buckets, which gives 8 values.
    auto* few = dynamic_cast<ostrel_base::ParamValueArray*>(
        k->getIndexedProperty(DrumKit::kPropOverview, 2, ostrel_base::Integer::create(mm(), 4)));
    ASSERT_NE(nullptr, few);
    EXPECT_EQ(8u, few->getCount());
}

TEST_F(DrumKitTest, RepliesFillTheirPartAndSetUpWarnsOncePerUnreadablePart)
{
    DrumKit* k = kit();
    const std::string a = sine("a.wav", 440.0, 0.2);
    float rate = 0.0f;
    MediaBufferAudio* b = readBuffer(a, &rate);
    // A part outside the kit changes nothing.
    deliver(k, reply(k, {a}, b, rate, 8));
    // Together with 8 above, these are the nearest indexes on either side of the valid range 0 to
    // 7.
    deliver(k, reply(k, {a}, b, rate, -1));
    for (uint32_t p = 0; p < DrumKit::kParts; ++p)
        EXPECT_EQ(nullptr, k->getSample(p));
    deliver(k, reply(k, {a}, b, rate, 6));
    // The part holds the delivered buffer itself and not a copy, which also lets the check after
    // set-up tell a fresh read from the old buffer.
    EXPECT_EQ(b, k->getSample(6));
    MediaBufferAudio* both = readBuffer(a);
    // Two paths for one buffer: no single file stands for the sample, so the part stores a fixed
    // text in place of a path.
    deliver(k, reply(k, {a, a}, both, rate, 7));
    EXPECT_STREQ("<multiple files>", k->getSamplePath(7)->getChars());
    auto* path = dynamic_cast<String*>(k->getIndexedProperty(DrumKit::kPropSamplePath, 6, nullptr));
    ASSERT_NE(nullptr, path);
    EXPECT_STREQ(a.c_str(), path->getChars());
    // A part that never got a sample answers null, not an empty string.
    EXPECT_EQ(nullptr, k->getIndexedProperty(DrumKit::kPropSamplePath, 3, nullptr));

    // Set-up: part 6 reads again, part 7's "<multiple files>" is no file: one warning.
    logs.take();
    k->preProdSetup(ctx);
    k->reapplyCurrPreset();
    ASSERT_NE(nullptr, k->getSample(6));
    // A different buffer than the one delivered, so set-up has read the file again.
    EXPECT_NE(b, k->getSample(6));
    const std::string text = logs.take();
    size_t warnings = 0;
    // Counts the warnings in the captured log; going on from at + 1 keeps the same one from being
    // found twice.
    for (size_t at = text.find("*** userWarn"); at != std::string::npos; at = text.find("*** userWarn", at + 1))
        ++warnings;
    // Parts that have no path at all stay quiet, so the one unreadable part gives the one warning.
    EXPECT_EQ(1u, warnings) << text;
    EXPECT_NE(std::string::npos, text.find("<multiple files>"));
    // A failed read does not wipe the stored text.
    EXPECT_STREQ("<multiple files>", k->getSamplePath(7)->getChars());
}

TEST_F(DrumKitTest, OnTheEngineThreadSetUpAsksTheDispatcherInsteadOfReading)
{
    DrumKit* k = kit();
    const std::string a = sine("a.wav", 440.0, 0.2);
    loadPart(k, 2, a);
    // The copy has the path from the stream but no samples yet, so set-up has something to ask
    // for.
    auto* copy = roundTrip(k);
    ASSERT_NE(nullptr, copy);
    copy->retain();
    // Between this bind and the one after set-up the code runs as if on the engine's thread, where
    // a file must not be read. With the dispatcher bound, the same call reads the file at once, as
    // the test before shows.
    engine.bind();
    copy->setEngineContext(ctx);
    copy->preProdSetup(ctx);
    disp.bind();
    // Nothing read: the part waits for its buffer, and the voices are there.
    EXPECT_EQ(nullptr, copy->getSample(2));
    ASSERT_NE(nullptr, copy->getPartPool(2));
    float rate = 0.0f;
    MediaBufferAudio* b = readBuffer(a, &rate);
    // The answer is an ordinary reply for part 2 and fills the part without another set-up.
    deliver(copy, reply(copy, {a}, b, rate, 2));
    ASSERT_EQ(b, copy->getSample(2));
    copy->release();
}

TEST_F(DrumKitTest, BypassSilencesAndStartsNothingAndPlayShowsOnEveryFourthTick)
{
    DrumKit* k = kit();
    loadPart(k, 0, sine("p0.wav", 440.0, 1.0));
    // Id 109 is the bypass. The note sent now must not start a voice, which is more than muting:
    // nothing may sound later when bypass is lifted.
    k->setIntParam(109, 1);
    addMidi(0, on(0, 36.0f, 1.0f));
    auto out = play(k, 2);
    EXPECT_EQ(0u, active(k, 0));
    EXPECT_EQ(0.0, rms(out[0]));
    EXPECT_EQ(0.0, rms(out[1]));
    k->setIntParam(109, 0);
    // A new note is needed, since the one sent under bypass was dropped and not held back.
    addMidi(0, on(0, 36.0f, 1.0f));
    play(k, 1);
    EXPECT_EQ(1, k->getIndexedIntParam(DrumKit::kPlay, 0));
    // The voice ends here, but the indicator does not follow at once, so a short hit stays
    // visible.
    send(k, DrumKit::kEvPanic);
    // The indicator falls back on the fourth tick.
    for (int tick = 1; tick <= 4; ++tick) {
        // Each call is one tick: the indicator still reads 1 after ticks 1 to 3 and 0 after the
        // fourth.
        k->sendPendingParamChanges();
        EXPECT_EQ(tick < 4 ? 1 : 0, k->getIndexedIntParam(DrumKit::kPlay, 0)) << tick;
    }
}

TEST_F(DrumKitTest, BothSlotsOnTheCutoffAddAndADestinationChangeMovesTheRoute)
{
    DrumKit* k = kit();
    const uint32_t p = 4;
    k->setIndexedIntParam(DrumKit::kModSrc1, p, SampleModIds::kLfo1);
    k->setIndexedIntParam(DrumKit::kModDest1, p, SampleModIds::kDestCutoff);
    k->setIndexedFloatParam(DrumKit::kModAmount1, p, 0.5f);
    k->setIndexedIntParam(DrumKit::kModSrc2, p, SampleModIds::kEnv2);
    k->setIndexedIntParam(DrumKit::kModDest2, p, SampleModIds::kDestCutoff);
    k->setIndexedFloatParam(DrumKit::kModAmount2, p, -0.25f);
    // No note has been played. Routes are laid in the voices of the pool beforehand, so any of
    // them can be looked at.
    ostrel_node::SynthNode* voice = k->getPartPool(p)->getVoice(3);
    const auto& vk = k->getVoiceKit();
    ostrel_node::MixerNode* cutoff = vk.destMixer(voice, SampleModIds::kDestCutoff);
    ostrel_node::MixerNode* pitch = vk.destMixer(voice, SampleModIds::kDestTuning);
    // The mixer's input number is the slot number: slot 1 feeds input 0 and slot 2 feeds input 1.
    // That is how two sources can share one destination and add up.
    EXPECT_EQ(vk.sourceNode(voice, SampleModIds::kLfo1, 0), cutoff->getInputs()->get(0));
    EXPECT_EQ(vk.sourceNode(voice, SampleModIds::kEnv2, 1), cutoff->getInputs()->get(1));
    EXPECT_FLOAT_EQ(0.5f, cutoff->getInputGain(0));
    EXPECT_FLOAT_EQ(-0.25f, cutoff->getInputGain(1));
    k->setIndexedIntParam(DrumKit::kModDest1, p, SampleModIds::kDestTuning);
    // The old destination must lose both source and gain, or the LFO would go on moving the cutoff
    // as well.
    EXPECT_EQ(nullptr, cutoff->getInputs()->get(0));
    EXPECT_FLOAT_EQ(0.0f, cutoff->getInputGain(0));
    EXPECT_EQ(vk.sourceNode(voice, SampleModIds::kLfo1, 0), pitch->getInputs()->get(0));
    // The amount was not set again; it belongs to the slot and moves along with the route.
    EXPECT_FLOAT_EQ(0.5f, pitch->getInputGain(0));
    // Another part keeps its own routes.
    EXPECT_EQ(nullptr, vk.destMixer(k->getPartPool(3)->getVoice(0), SampleModIds::kDestCutoff)->getInputs()->get(1));
    // A panel's lists.
    auto* sources = dynamic_cast<ostrel_base::ParamValueArray*>(k->getIndexedProperty(DrumKit::kPropModSources, 0, nullptr));
    ASSERT_NE(nullptr, sources);
    EXPECT_EQ(6u, sources->getCount());
    EXPECT_EQ(1006, sources->getValue(5).asInt());
}

TEST_F(DrumKitTest, SavingRewritesEveryPathButAnAutoSaveDoesNot)
{
    DrumKit* k = kit();
    const std::string a = sine("outside.wav", 440.0, 0.1);
    loadPart(k, 1, a);
    // This sample exists in memory only, so saving has to write a file for it. The constant 0.25
    // makes the content easy to check after reading.
    MediaBufferAudio* multi = MediaBufferAudio::create(mm(), 2, 4, 3000, 1);
    for (uint32_t i = 0; i < 3000; ++i)
        multi->getAudioBufferList()->channelData(0)[i] = 0.25f;
    deliver(k, reply(k, {a, a}, multi, 44100.0f, 5));
    const std::string project = dir.path() + "/Kit.zmp";
    auto willSave = [&](uint32_t copy, uint32_t autosave) {
        auto* m = ostrel_event::FileMessage::create(mm(), 1016, ostrel_base::EntityId{}, ostrel_base::EntityId{});
        m->setPathName(String::create(mm(), project.c_str()));
        m->setMode(copy);
        m->setIsAutosave(autosave);
        return m;
    };
    // An auto-save must leave the open project as it is: the path stays absolute and no project
    // path is taken over.
    deliver(k, willSave(1, 1));
    EXPECT_STREQ(a.c_str(), k->getSamplePath(1)->getChars());
    EXPECT_EQ(nullptr, k->getProjectPath());
    deliver(k, willSave(1, 0));
    // Paths become relative to the project's folder, which keeps them valid when that folder
    // moves.
    EXPECT_STREQ("./outside.wav", k->getSamplePath(1)->getChars());
    const std::string written = k->getSamplePath(5)->getChars();
    // The kit picks the file name for the multi-file sample, so only the leading "./" is tested;
    // rfind with position 0 looks at the start alone.
    ASSERT_EQ(0u, written.rfind("./", 0)) << written;
    // Reopened: both parts read from the project's samples.
    auto* copy = roundTrip(k);
    ASSERT_NE(nullptr, copy);
    copy->retain();
    copy->setEngineContext(ctx);
    // The dispatcher is bound, so set-up reads the files at once and the samples can be checked
    // right after it.
    copy->preProdSetup(ctx);
    ASSERT_NE(nullptr, copy->getSample(1));
    ASSERT_NE(nullptr, copy->getSample(5));
    // The frame count and a value from the middle show that the written file holds the sample
    // itself, not just a valid header.
    EXPECT_EQ(3000u, copy->getSample(5)->getNumFrames());
    EXPECT_FLOAT_EQ(0.25f, copy->getSample(5)->getAudioBufferList()->channelData(0)[1234]);
    EXPECT_FLOAT_EQ(44100.0f, copy->getFileSampleRate(1));
    // A clone keeps the paths, not the samples.
    auto* clone = dynamic_cast<DrumKit*>(k->clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ("./outside.wav", clone->getSamplePath(1)->getChars());
    // A clone has to go through set-up before it can play.
    EXPECT_EQ(nullptr, clone->getSample(1));
    copy->release();
}

TEST_F(DrumKitTest, AThousandCyclesOfHitsTakeNoMemory)
{
    DrumKit* k = kit();
    // Part 0 comes first and creates p0.wav; the other seven parts then load the same file.
    for (uint32_t p = 0; p < DrumKit::kParts; ++p)
        loadPart(k, p, p ? dir.path() + "/p0.wav" : sox("p0.wav", "-n -r 44100 -c 2 %OUT% synth 0.2 sine 300"));
    std::vector<ostrel_event::MidiEvent*> hits;
    for (uint32_t p = 0; p < DrumKit::kParts; ++p) {
        hits.push_back(on(0, float(36 + p), 0.9f));
        // The test's own reference keeps the notes alive, because the loop below releases them
        // from the buffer after each cycle and adds them again later.
        hits.back()->retain();
    }
    // Two parts choke: their hits split the cycle where they land.
    k->setIndexedIntParam(DrumKit::kChoke, 1, 1);
    k->setIndexedIntParam(DrumKit::kChoke, 5, 1);
    // Two cycles run before counting starts, so work done once at the beginning stays out of the
    // count.
    play(k, 2);
    ostrel_test::AllocCounter counter;
    for (uint32_t c = 0; c < 1000; ++c) {
        // All eight parts are struck together every sixth cycle. The frame c % 64 wanders, so the
        // chokes split the cycle at different places: frame 0 at c = 0, 6 at c = 6, 2 at c = 66.
        if (c % 6 == 0)
            for (auto* e : hits)
                midiSrc[0]->getMediaBuffer()->addMidiEvent(c % 64, e);
        // Setting a destination while notes sound falls within the count too, so rerouting may not
        // take memory either.
        if (c % 100 == 0)
            k->setIndexedIntParam(DrumKit::kModDest1, c % 8, (c / 100) % 2 ? 5001 : 5007);
        // Uses cycle() and not play(), whose recording vectors would grow inside the count.
        cycle({k});
        midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (auto* e : hits)
        e->release();
}

} // namespace
} // namespace ostrel_sample_test
