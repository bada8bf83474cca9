// MonoNote on the real master clock, rendered offline: its definition, the note grid at
// several buffer sizes, legato, the pitch glide, controllers and pressure on change only,
// probability, the base note, the timbre-row reset, the sequence growing, the outputs with
// the clock stopped, Interval In, Bypass, the group edit, transformations and the MIDI-file
// hooks.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"
#include "support/MidiCsv.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace ostrel_mono_test {
namespace {

using ostrel_module::NoteSequencer;

// Sends a module one of its own event codes by calling handleEvent directly, with the module's
// entity id in both id arguments of the command. The reset and clear tests below use it because
// those actions are reached through a code and not through a method.
void monoSend(MonoNote* m, uint32_t code)
{
    m->handleEvent(ostrel_base::Command::create(m->MM(), m->getEntityId(), m->getEntityId(), code, 0), nullptr,
                   nullptr);
}

// --- the definition ---

TEST_F(MonoNoteTest, PortsAndOwnRowsFollowTheNoteSequencersRows)
{
    MonoNote* m = makeMono();
    ostrel_model::ModuleMeta* meta = m->getModuleMeta();
    // The index column is not the row number. Clock In has 0 and the CV inputs go on from 1, while
    // MIDI In starts again at 0. The CV outputs run 0, 1, 2 and then 4, 5, 6, so a table rebuilt
    // by counting rows would be wrong from CV Out 1 on.
    const struct {
        uint32_t id;
        const char* name;
        uint32_t type, direction, index;
    } ports[] = {
        {28, "Clock In", Port::kTypeClock, Port::kDirInput, 0},   {142, "Trigger In", Port::kTypeCv, Port::kDirInput, 1},
        {51, "Interval In", Port::kTypeCv, Port::kDirInput, 2},   {53, "Velocity In", Port::kTypeCv, Port::kDirInput, 3},
        {191, "MIDI In", Port::kTypeMidi, Port::kDirInput, 0},    {185, "Interval Out", Port::kTypeCv, Port::kDirOutput, 0},
        {206, "Gate Out", Port::kTypeCv, Port::kDirOutput, 1},    {207, "Velocity Out", Port::kTypeCv, Port::kDirOutput, 2},
        {261, "CV Out 1", Port::kTypeCv, Port::kDirOutput, 4},    {262, "CV Out 2", Port::kTypeCv, Port::kDirOutput, 5},
        {263, "CV Out 3", Port::kTypeCv, Port::kDirOutput, 6},    {188, "MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0},
    };
    for (const auto& p : ports) {
        ostrel_model::PortMeta* pm = meta->getPortMetaById(p.id);
        // An assertion and not an expectation, because the lines after it read through pm.
        ASSERT_NE(nullptr, pm) << p.id;
        EXPECT_STREQ(p.name, pm->getNameCStr());
        EXPECT_EQ(p.type, pm->getType()) << p.name;
        EXPECT_EQ(p.direction, pm->getDirection()) << p.name;
        EXPECT_EQ(p.index, pm->getIndex()) << p.name;
    }
    // Range is the first row after the note sequencer's 28, Label Mode the 26th.
    const int32_t first = NoteSequencer::noteParamPosition(NoteSequencer::kMidiOut) + 1;
    // Positions are taken relative to the note sequencer's last row, so a row added there moves
    // both expected values along. A row put in among this module's own, before Label Mode, breaks
    // the second check.
    EXPECT_EQ(first, M::ownParamPosition(M::kRange));
    EXPECT_EQ(first + 25, M::ownParamPosition(M::kLabelMode));
    const struct {
        uint32_t id;
        float dflt;
    } defaults[] = {{M::kMainOutMinValue, -12.0f}, {M::kMainOutMaxValue, 12.0f}, {M::kVelBase, 0.75f},
                    {M::kVelScale, 1.0f},          {M::kLegatoMode, 1.0f},       {M::kMidiChannel, 1.0f},
                    {M::kMaxBendRange, 12.0f},     {M::kLabelMode, 2.0f}};
    // One float table serves both kinds of row: the parameter's declared value type picks the
    // getter, and integer values are widened to float. The whole numbers used here are exact in a
    // float, so plain equality holds.
    for (const auto& d : defaults) {
        const ParamValue v = m->getIndexedParamById(d.id, 0);
        EXPECT_EQ(d.dflt, meta->getParamMetaById(d.id)->getValueType() == ostrel_model::ParamMeta::kValueFloat
                              ? v.getFloat()
                              : float(v.getInt()))
            << d.id;
    }
    EXPECT_EQ(0.5f, m->getIndexedFloatParam(M::kPitchGlide, 15));
    EXPECT_EQ(3u, meta->getParamMetaById(M::kMidiCcNum)->getArraySize());
    EXPECT_EQ(1u, m->isPreferredRemoteModule());
    // The counterpart: the same question put to a gate sequencer must give 0, so the 1 above
    // belongs to this module and is no common default.
    EXPECT_EQ(0u, makeGateSeq()->isPreferredRemoteModule());
    EXPECT_TRUE(m->gr_ControlsOfferInvert());
}

// --- the grid ---

TEST_F(MonoNoteTest, SixteenthsKeepTheGridAndEveryBufferSizeSendsTheSameNotes)
{
    std::map<uint32_t, std::vector<MonoOut>> lists;
    for (uint32_t size : {64u, 1024u, 2048u}) {
        // bufferFrames has to change between TearDown and SetUp for the new setup to be made with
        // it. The event log is keyed by module pointer and a later module may get an earlier one's
        // address, so it is emptied, and the frame count goes back to 0.
        TearDown();
        bufferFrames = size;
        SetUp();
        sent.clear();
        base = 0;
        MonoNote* m = makeMono(0.5f);
        // Values cycle 0 to 4, so neighbouring steps differ in pitch, except where step 15 (15 % 5
        // = 0) wraps to step 0. A skipped or doubled step then shows up as a wrong note as well as
        // a wrong time.
        for (uint32_t i = 0; i < 16; ++i)
            m->setIndexedFloatParam(M::kStepValue, i, float(i % 5));
        start();
        // Five steps more than the 200 checked, which leaves room for a late first note and for
        // the note-off of the last one.
        runTo(kMonoStepFrames * 205);
        const auto ons = ofType(m, MidiEvent::kNoteOn);
        const auto offs = ofType(m, MidiEvent::kNoteOff);
        ASSERT_GE(ons.size(), 200u) << size;
        ASSERT_GE(offs.size(), 200u) << size;
        // Times are measured from the first note-on, so the test does not depend on how soon after
        // start() the first step sounds.
        const uint64_t first = std::get<0>(ons[0]);
        for (uint32_t k = 0; k < 200; ++k) {
            // In audio frames: 6000 apart, no drift, note-offs 3000 after; each on its grid
            // frame exactly, as every step and gate end starts a control frame.
            EXPECT_EQ(first + kMonoStepFrames * k, std::get<0>(ons[k])) << size << " " << k;
            // Event times count control frames, 8 audio frames each: a step of 6000 audio frames
            // is 750 of them, and a gate of 0.5 is 375.
            EXPECT_EQ(375u, std::get<0>(offs[k]) - std::get<0>(ons[k])) << size << " " << k;
            // The expected pitch is the base note 60 plus the value of step k % 16. For k = 18
            // that is step 2, so 62; for k = 31 it is step 15, whose value is 0, so 60.
            EXPECT_EQ(float(60 + k % 16 % 5), std::get<3>(ons[k])) << size << " " << k;
            EXPECT_EQ(std::get<3>(ons[k]), std::get<3>(offs[k]));
        }
        std::vector<MonoOut> rel;
        // The window is half open and covers 200 whole steps. The last note-off falls at 199.5
        // steps, inside it, and the note-on of step 200 falls just outside.
        for (MonoOut e : sent[m])
            if (std::get<0>(e) >= first && std::get<0>(e) < first + kMonoStepFrames * 200) {
                std::get<0>(e) -= first;
                rel.push_back(e);
            }
        lists[size] = rel;
    }
    // 200 note-ons and 200 note-offs leave no room for another kind of message. With the two
    // comparisons below, which look at whole events, channel and value must match as well as time
    // and pitch.
    EXPECT_EQ(400u, lists[64].size());
    EXPECT_EQ(lists[2048], lists[64]);
    EXPECT_EQ(lists[2048], lists[1024]);
}

// A gate of 1.0 puts the end of each note on the start of the next, and Legato Mode is left at its
// default of 1. The order inside that shared frame is the point here: the new note-on is logged
// before the old note-off.
TEST_F(MonoNoteTest, LegatoStartsTheNextNoteBeforeEndingThePreviousOne)
{
    MonoNote* m = makeMono(1.0f);
    for (uint32_t i = 0; i < 16; ++i)
        m->setIndexedFloatParam(M::kStepValue, i, float(i % 2 ? 3 : 0));
    start();
    runTo(kMonoStepFrames * 6);
    const auto& all = sent[m];
    uint32_t overlaps = 0;
    // Starts at 1 because each note-off is compared with the event just before it.
    for (size_t k = 1; k < all.size(); ++k) {
        if (std::get<1>(all[k]) != MidiEvent::kNoteOff)
            continue;
        // Every note-off follows the next note's note-on in the same frame.
        ASSERT_EQ(MidiEvent::kNoteOn, std::get<1>(all[k - 1]));
        EXPECT_EQ(std::get<0>(all[k - 1]), std::get<0>(all[k]));
        // Steps alternate between 0 and 3, so differing pitches show that the note-off belongs to
        // the previous note and not to the one that has just started.
        EXPECT_NE(std::get<3>(all[k - 1]), std::get<3>(all[k]));
        ++overlaps;
    }
    // Without this count the loop would also pass on a run that had no note-offs. Six steps have
    // five boundaries between them, and four are asked for.
    EXPECT_GE(overlaps, 4u);
}

// Pitch Glide stays at its default of 0.5, so with a gate of 0.9 the bend starts at 0.5 * 0.9 =
// 0.45 of the step and is complete at 0.9. In a step of 3000 frames that is frame 1350 to frame
// 2700.
TEST_F(MonoNoteTest, AGlideBendsOverTheSecondHalfOfTheGateAndCentresAtTheNextStep)
{
    MonoNote* m = makeMono(0.9f);
    m->setIntParam(M::kPitchGlideMode, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        m->setIndexedFloatParam(M::kStepLen, i, 4.0f); // quarter notes: 3000 frames
        m->setIndexedFloatParam(M::kStepValue, i, i % 2 ? 7.0f : 0.0f);
    }
    start();
    runTo(3000 * 4);
    const auto ons = ofType(m, MidiEvent::kNoteOn);
    const auto wheel = ofType(m, MidiEvent::kPitchWheel);
    ASSERT_GE(ons.size(), 3u);
    const uint64_t s0 = std::get<0>(ons[0]);
    std::vector<MonoOut> first;
    // Both bounds are strict, which leaves out wheel messages sent exactly on a step start; the
    // centring message is one of these and is checked on its own further down.
    for (const MonoOut& w : wheel)
        if (std::get<0>(w) > s0 && std::get<0>(w) < s0 + 3000)
            first.push_back(w);
    ASSERT_GE(first.size(), 5u);
    for (size_t k = 0; k < first.size(); ++k) {
        const double t = double(std::get<0>(first[k]) - s0) / 3000.0;
        EXPECT_GE(t, 0.45 - 1e-3) << k;
        EXPECT_LE(t, 0.9 + 1e-3) << k;
        // The bend grows in a straight line to the next step's interval, as a share of the 12
        // semitone bend range. Halfway through the glide, at t = 0.675, the expected value is 0.5
        // * 7 / 12, about 0.29.
        EXPECT_NEAR((t - 0.45) / 0.45 * 7.0 / 12.0, double(std::get<4>(first[k])), 2e-3) << k;
        if (k > 0) {
            // Both times count control frames, and 180 of them are 1440 audio frames. The spacing
            // keeps a glide from flooding the MIDI output; the glide of 1350 frames has room for
            // about seven messages.
            EXPECT_GE(std::get<0>(first[k]) - std::get<0>(first[k - 1]), 180u) << "30 ms apart";
        }
    }
    // Centred where the next step starts, before its note.
    const uint64_t s1 = std::get<0>(ons[1]);
    // One message with value 0 in the frame of the second note-on is enough. Left bent, the wheel
    // would sound the new note up to 7 semitones sharp.
    bool centred = false;
    for (const MonoOut& w : wheel)
        centred |= std::get<0>(w) == s1 && std::get<4>(w) == 0.0f;
    EXPECT_TRUE(centred);
    // The next step bends down again, towards 0.
    for (const MonoOut& w : wheel)
        if (std::get<0>(w) > s1 && std::get<0>(w) < s1 + 3000) {
            // The second step holds 7 and the third 0, so the target lies below the sounding note
            // and the wheel may not go above its centre.
            EXPECT_LE(std::get<4>(w), 0.0f);
        }
}

TEST_F(MonoNoteTest, GlideModesAndBendRanges)
{
    // Mode 0 sends no bend, mode 1 bends with a gate of 0.9, and mode 2 bends only in the row
    // whose gate is 1.0. In that row the glide would run from 0.525 to 1.05 of the step and is cut
    // at 1.0, so it covers 0.475 / 0.525 of the way, about 0.53. An interval of 24 over a range of
    // 12 stops at full bend, and with range 0 an interval of -5 also gives a full bend, downwards.
    const struct {
        int32_t mode;
        float gateLen, interval;
        int32_t range;
        // The largest bend sent; 0: no wheel at all. A tied gate lasts 1.05 steps, so the next
        // step starts before the bend is full.
        float expectEnd;
    } rows[] = {
        {0, 0.9f, 7.0f, 12, 0.0f},  {2, 0.9f, 7.0f, 12, 0.0f}, {2, 1.0f, 7.0f, 12, 7.0f / 12.0f * 0.475f / 0.525f},
        {1, 0.9f, 24.0f, 12, 1.0f}, {1, 0.9f, -5.0f, 0, -1.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " gate " << r.gateLen << " iv " << r.interval);
        TearDown();
        SetUp();
        sent.clear();
        base = 0;
        MonoNote* m = makeMono(r.gateLen);
        m->setIntParam(M::kPitchGlideMode, r.mode);
        m->setIntParam(M::kMaxBendRange, r.range);
        // Under Range 0 a step value stops at 12, as the group edit test shows, so the row with an
        // interval of 24 needs a wider setting.
        m->setIntParam(M::kRange, 2);
        for (uint32_t i = 0; i < 16; ++i) {
            m->setIndexedFloatParam(M::kStepLen, i, 4.0f);
            m->setIndexedFloatParam(M::kStepValue, i, i % 2 ? r.interval : 0.0f);
        }
        start();
        runTo(3000 * 2);
        const auto wheel = ofType(m, MidiEvent::kPitchWheel);
        if (r.expectEnd == 0.0f) {
            EXPECT_TRUE(wheel.empty());
            // An expected end of 0 stands for no wheel messages at all, so there is no largest
            // bend to look for.
            continue;
        }
        ASSERT_FALSE(wheel.empty());
        // Finds the largest bend by size but keeps its sign. The comparison is strict, so if the
        // second step bends back equally far the other way, the value from the first step stays.
        float extreme = 0.0f;
        for (const MonoOut& w : wheel)
            if (std::fabs(std::get<4>(w)) > std::fabs(extreme))
                extreme = std::get<4>(w);
        // The tolerance is wide because the wheel moves in separate messages, and the largest one
        // sent may fall a little short of the computed end.
        EXPECT_NEAR(r.expectEnd, extreme, 0.07f);
    }
}

// --- controllers and pressure ---

TEST_F(MonoNoteTest, ControllersAndPressureGoOutOnChangeOnlyAndSurviveARestart)
{
    MonoNote* m = makeMono(0.5f);
    // A controller number of 0 switches slot 2 off. Its row still gets a different value on each
    // step, so if the slot did send, the extra messages would break the expected list.
    m->setIndexedIntParam(M::kMidiCcNum, 0, 74);
    m->setIndexedIntParam(M::kMidiCcNum, 1, 0);
    m->setIndexedIntParam(M::kMidiCcNum, 2, 71);
    // The parameter counts channels from 1 and the events from 0, so channel 3 is checked as 2
    // below.
    m->setIntParam(M::kMidiChannel, 3);
    const float cc1[16] = {0.2f, 0.2f, 0.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    for (uint32_t i = 0; i < 16; ++i) {
        m->setIndexedFloatParam(M::kCc1, i, cc1[i]);
        m->setIndexedFloatParam(M::kCc2, i, float(i) / 16.0f);
        m->setIndexedFloatParam(M::kCc3, i, 0.0f);
        m->setIndexedFloatParam(M::kAftertouch, i, i < 8 ? 0.0f : 0.7f);
    }
    start();
    // Stops after one pass over the 16 steps. On the next pass the pressure row would fall from
    // 0.7 back to 0 and add a second message to the single one expected.
    runTo(kMonoStepFrames * 16);
    auto ccs = ofType(m, MidiEvent::kControlChange);
    // Controller 74: 0.2, 0.5, 0.2; slot 2 is off; Cc3 stays 0 after its first send.
    std::vector<std::pair<float, float>> got;
    for (const MonoOut& c : ccs) {
        EXPECT_EQ(2u, std::get<2>(c));
        got.push_back({std::get<3>(c), std::get<4>(c)});
    }
    // Order counts too: on step 0 slot 1 sends before slot 3, then controller 74 changes at step 2
    // and again at step 5.
    const std::vector<std::pair<float, float>> want = {{74, 0.2f}, {71, 0.0f}, {74, 0.5f}, {74, 0.2f}};
    ASSERT_EQ(want.size(), got.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(want[k].first, got[k].first) << k;
        // One step of a 7-bit controller value is the allowed difference.
        EXPECT_NEAR(want[k].second, got[k].second, 1.0f / 127.0f) << k;
    }
    const auto pressure = ofType(m, MidiEvent::kChannelPressure);
    ASSERT_EQ(1u, pressure.size()) << "0.0 was the starting value; only the change to 0.7 goes out";
    EXPECT_NEAR(0.7f, std::get<4>(pressure[0]), 1.0f / 127.0f);

    // Stop and start again: the values last sent are kept, so the same steps send nothing new.
    clock->stop();
    // A few cycles let the stop take effect before the count is taken.
    cyclesN(3);
    const size_t before = ofType(m, MidiEvent::kControlChange).size();
    // Steps 5 and 6 hold 0.2 for controller 74 and 0 for 71, the values sent last, so no
    // controller message is due. Pressure does differ there, 0 against the 0.7 sent last, which is
    // why only controller messages are counted.
    m->setIntParam(M::kCurrStep, 5);
    clock->start();
    // base goes on counting over the stop, so the target is relative to it.
    runTo(base + kMonoStepFrames * 2);
    EXPECT_EQ(before, ofType(m, MidiEvent::kControlChange).size());
    // CV Out 2 follows its step although its controller is off.
    const float* cv2 = outCv(m, M::kCvOut2PortId);
    const int32_t step = m->currStep();
    // The last frame of the buffer is read because currStep() tells where the module stands after
    // the whole cycle. The expected value repeats the formula that filled the Cc2 row.
    EXPECT_EQ(float(step) / 16.0f, cv2[ctx->getNumCtlFrames() - 1]);
}

// --- probability, base note, timbre rows, size ---

TEST_F(MonoNoteTest, ProbabilityZeroAlwaysMutesAndOneNeverDoes)
{
    for (float p : {0.0f, 1.0f}) {
        TearDown();
        SetUp();
        sent.clear();
        base = 0;
        MonoNote* m = makeMono(0.5f);
        for (uint32_t i = 0; i < 16; ++i)
            m->setIndexedFloatParam(M::kProbability, i, p);
        start();
        runTo(kMonoStepFrames * 33);
        // The count is cut to 32, so a 33rd note at the end of the run makes no difference, while
        // a single muted step among the first 32 would.
        EXPECT_EQ(p == 0.0f ? 0u : 32u, std::min<size_t>(32, ofType(m, MidiEvent::kNoteOn).size())) << p;
    }
}

TEST_F(MonoNoteTest, KeyOctaveAndSemitoneOffsetKeepTheBaseNote)
{
    MonoNote* m = makeMono();
    // The rows build on one another, with base = 12 * octave + key + offset. From octave 5, key 0,
    // offset 0 they give 60 + 2 = 62, 36 + 2 = 38, 38 - 5 = 33, 36 + 11 - 5 = 42, 120 + 11 - 5 =
    // 126 and 131. The last one shows that the base note is not held to the MIDI limit of 127.
    const struct {
        uint32_t id;
        int32_t value, base;
    } rows[] = {{M::kKey, 2, 62}, {M::kOctave, 3, 38}, {M::kSemitoneOffset, -5, 33}, {M::kKey, 11, 42},
                {M::kOctave, 10, 126}, {M::kSemitoneOffset, 0, 131}};
    for (const auto& r : rows) {
        m->setIntParam(r.id, r.value);
        EXPECT_EQ(r.base, m->getIntParam(M::kBaseNoteNumber)) << r.id << " " << r.value;
    }
    // Going back to octave 5 and key 2 gives 62 again, so the base is worked out from the current
    // settings and carries nothing over from the earlier ones.
    EXPECT_EQ(62, [&] {
        m->setIntParam(M::kOctave, 5);
        m->setIntParam(M::kKey, 2);
        return m->getIntParam(M::kBaseNoteNumber);
    }());
}

TEST_F(MonoNoteTest, Event5013ResetsTheRowOfTheTimbreEditMode)
{
    // Maps each edit mode to the one row it resets and that row's default. Modes 8 and 9 are run
    // too but have no entry, so for them all eight rows must stay as they were.
    const struct {
        int32_t mode;
        uint32_t id;
        float value;
    } rows[] = {{0, M::kVelocity, 0.5f},   {1, M::kProbability, 1.0f}, {2, M::kRandomJump, 0.0f},
                {3, M::kCc1, 0.0f},        {4, M::kCc2, 0.0f},         {5, M::kCc3, 0.0f},
                {6, M::kAftertouch, 0.0f}, {7, M::kPitchGlide, 0.5f}};
    const uint32_t all[] = {M::kVelocity, M::kProbability, M::kRandomJump, M::kCc1, M::kCc2, M::kCc3, M::kAftertouch,
                            M::kPitchGlide};
    MonoNote* m = makeMono();
    for (int32_t mode = 0; mode <= 9; ++mode) {
        // Refilled for each mode. 0.25 is none of the defaults in the table, so a row that was
        // reset can be told from one that was left alone.
        for (uint32_t id : all)
            for (uint32_t s = 0; s < 16; ++s)
                m->setIndexedFloatParam(id, s, 0.25f);
        m->setIntParam(M::kTimbreEditMode, mode);
        monoSend(m, M::kResetTimbreRowEvent);
        for (uint32_t id : all) {
            float want = 0.25f;
            for (const auto& r : rows)
                if (r.mode == mode && r.id == id)
                    want = r.value;
            EXPECT_EQ(want, m->getIndexedFloatParam(id, 9)) << "mode " << mode << " id " << id;
        }
    }
    // Sent once before this test has set any step value and again after one has been set, so
    // clearing has to work in both states.
    monoSend(m, M::kClearIntervalsEvent);
    m->setIndexedFloatParam(M::kStepValue, 3, 5.0f);
    monoSend(m, M::kClearIntervalsEvent);
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 3));
}

TEST_F(MonoNoteTest, GrowingTheSequenceGivesNewStepsTheirDefaults)
{
    MonoNote* m = makeMono();
    // 0.9 differs from each default below, so the old steps show that they were kept and the new
    // ones that they were not filled by copying a neighbour.
    for (uint32_t id : {M::kVelocity, M::kAftertouch, M::kCc1, M::kCc2, M::kCc3, M::kPitchGlide})
        for (uint32_t s = 0; s < 16; ++s)
            m->setIndexedFloatParam(id, s, 0.9f);
    m->setIntParam(M::kSeqSize, 32);
    ASSERT_EQ(32, m->seqSize());
    const struct {
        uint32_t id;
        float value;
    } rows[] = {{M::kVelocity, 0.5f}, {M::kAftertouch, 0.0f}, {M::kCc1, 0.0f},
                {M::kCc2, 0.0f},      {M::kCc3, 0.0f},        {M::kPitchGlide, 0.5f}};
    for (const auto& r : rows) {
        EXPECT_EQ(0.9f, m->getIndexedFloatParam(r.id, 15)) << r.id;
        for (uint32_t s = 16; s < 32; ++s)
            EXPECT_EQ(r.value, m->getIndexedFloatParam(r.id, s)) << r.id << " step " << s;
        // Growing changes the array size in this module's own meta. The base meta must stay at 16,
        // since it describes the type and not this one sequence.
        EXPECT_EQ(32u, m->getModuleMeta()->getParamMetaById(r.id)->getArraySize()) << r.id;
        EXPECT_EQ(16u, m->getBaseModuleMeta()->getParamMetaById(r.id)->getArraySize()) << "the type's stays";
    }
}

// --- outputs, Interval In, Bypass ---

TEST_F(MonoNoteTest, TheClockStoppedShowsStepZeroWithoutAGateOrANote)
{
    MonoNote* m = makeMono(1.0f);
    m->setIndexedFloatParam(M::kStepValue, 0, 5.0f);
    m->setIndexedFloatParam(M::kVelocity, 0, 0.8f);
    m->setIndexedFloatParam(M::kCc3, 0, 0.4f);
    float* intervalIn = cvSource(m, M::kIntervalInPortId);
    std::fill(intervalIn, intervalIn + ctx->getNumCtlFrames(), 2.0f);
    cyclesN(4);
    const uint32_t last = ctx->getNumCtlFrames() - 1;
    // With the clock stopped Interval In is added to the output: 5 from step 0 plus 2 from the
    // cable. While running it is not, as the next test shows.
    EXPECT_EQ(7.0f, outCv(m, M::kIntervalOutPortId)[last]);
    // Step 0 has a gate length of 1.0, so the closed gate comes from the stopped clock and not
    // from the step.
    EXPECT_EQ(0.0f, outCv(m, M::kGateOutPortId)[last]);
    EXPECT_FLOAT_EQ(0.8f, outCv(m, M::kVelocityOutPortId)[last]);
    EXPECT_EQ(0.4f, outCv(m, M::kCvOut3PortId)[last]);
    EXPECT_TRUE(sent[m].empty());
}

TEST_F(MonoNoteTest, IntervalInShiftsTheNoteButNotIntervalOutWhileRunning)
{
    MonoNote* m = makeMono(0.5f);
    m->setIndexedFloatParam(M::kStepValue, 0, 4.0f);
    // Step 1 gets the same value because the run may end just as it begins, and the reading of
    // Interval Out below must not depend on which of the two is current.
    m->setIndexedFloatParam(M::kStepValue, 1, 4.0f);
    float* intervalIn = cvSource(m, M::kIntervalInPortId);
    std::fill(intervalIn, intervalIn + ctx->getNumCtlFrames(), 3.0f);
    start();
    runTo(kMonoStepFrames);
    const auto ons = ofType(m, MidiEvent::kNoteOn);
    ASSERT_FALSE(ons.empty());
    // Base note 60, plus 4 from the step, plus 3 from Interval In.
    EXPECT_EQ(67.0f, std::get<3>(ons[0]));
    EXPECT_EQ(4.0f, outCv(m, M::kIntervalOutPortId)[0]);
}

// The render keeps the ports it found from one cycle to the next. A port filed in place of
// one of them (MIDI Out, Gate Out) takes the notes and the gate from the next cycle on, and
// the port it replaced is written no more. The replacements are made before the render first
// runs, so that nothing but filing them tells the render they came.
TEST_F(MonoNoteTest, APortFiledInPlaceOfAnotherTakesTheRenderFromTheNextCycle)
{
    MonoNote* m = makeMono(0.5f);
    Port* oldOut = m->getPortById(M::kMidiOutPortId);
    Port* oldGate = m->getPortById(M::kGateOutPortId);
    ASSERT_NE(nullptr, oldOut);
    ASSERT_NE(nullptr, oldGate);
    // The test reads the old ports after others have taken their places, so it holds its own
    // references. Without them the module could drop the last one when the replacement is filed.
    oldOut->retain();
    oldGate->retain();
    // Built from the old port's key and meta, so each new port is filed under the same id and
    // takes that place instead of adding a port.
    Port* newOut = Port::create(mm, oldOut->getPortKey(), oldOut->getPortMeta(), nullptr, ctx, m);
    Port* newGate = Port::create(mm, oldGate->getPortKey(), oldGate->getPortMeta(), nullptr, ctx, m);
    // Held as well, since many render cycles pass between creating these ports and filing them.
    newOut->retain();
    newGate->retain();
    start();
    runTo(kMonoStepFrames * 4);
    ASSERT_GE(ofType(m, MidiEvent::kNoteOn).size(), 3u);

    m->addPort(newOut);
    m->addPort(newGate);
    ASSERT_EQ(newOut, m->getPortById(M::kMidiOutPortId));
    ASSERT_EQ(newGate, m->getPortById(M::kGateOutPortId));
    // Clears what the old ports took in before the swap, and marks the gate samples with -7, a
    // value no gate has. Any later write to either one then shows.
    oldOut->getMediaBuffer()->releaseMidiEvents();
    const uint32_t frames = ctx->getNumCtlFrames();
    float* oldGateSamples = static_cast<float*>(oldGate->getMediaBuffer()->getView());
    std::fill(oldGateSamples, oldGateSamples + frames, -7.0f);
    sent[m].clear();
    float gateSeen = 0.0f;
    const uint64_t from = base;
    while (base < from + kMonoStepFrames * 8) {
        cycle();
        const float* g = outCv(m, M::kGateOutPortId);
        // The largest sample over all cycles is kept, because a single buffer may lie wholly
        // between two gates.
        gateSeen = std::max(gateSeen, *std::max_element(g, g + frames));
    }
    // Eight steps are rendered and seven notes asked for, which allows for the step that was
    // already under way at the swap.
    EXPECT_GE(ofType(m, MidiEvent::kNoteOn).size(), 7u) << "the notes go to the port filed last";
    EXPECT_GT(gateSeen, 0.0f) << "the gate goes to the port filed last";
    for (uint32_t f = 0; f < frames; ++f) {
        EXPECT_EQ(nullptr, oldOut->getMediaBuffer()->getFirstEvent(f)) << f;
        EXPECT_EQ(-7.0f, oldGateSamples[f]) << f;
    }
    // Gives back the four references taken above.
    for (Port* p : {oldOut, oldGate, newOut, newGate})
        p->release();
}

TEST_F(MonoNoteTest, BypassEndsTheSoundingNoteAndCentresABentWheelOnce)
{
    MonoNote* m = makeMono(0.9f);
    m->setIntParam(M::kPitchGlideMode, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        m->setIndexedFloatParam(M::kStepLen, i, 4.0f);
        m->setIndexedFloatParam(M::kStepValue, i, i % 2 ? 7.0f : 0.0f);
    }
    start();
    // Into the glide of the first step.
    while (ofType(m, MidiEvent::kPitchWheel).empty() && base < 6000)
        cycle();
    // Makes sure that Bypass comes in the middle of a note: one note-on and no note-off yet.
    ASSERT_EQ(1u, ofType(m, MidiEvent::kNoteOn).size());
    ASSERT_TRUE(ofType(m, MidiEvent::kNoteOff).empty());
    // base is the first frame of the cycle to come. Both the note-off and the centred wheel must
    // fall on it, so Bypass acts at the start of the buffer and does not wait for the gate to end.
    const uint64_t at = base;
    m->setIntParam(M::kBypassParamId, 1);
    cycle();
    const auto offs = ofType(m, MidiEvent::kNoteOff);
    ASSERT_EQ(1u, offs.size());
    EXPECT_EQ(at, std::get<0>(offs[0]));
    const auto wheel = ofType(m, MidiEvent::kPitchWheel);
    EXPECT_EQ(at, std::get<0>(wheel.back()));
    EXPECT_EQ(0.0f, std::get<4>(wheel.back()));
    const size_t count = sent[m].size();
    cyclesN(30);
    EXPECT_EQ(count, sent[m].size()) << "bypassed: nothing more";
}

// --- editing ---

TEST_F(MonoNoteTest, EditingASelectedStepMovesTheOthersWithinTheRange)
{
    MonoNote* m = makeMono();
    const float start[4] = {0.0f, 10.0f, -11.0f, 3.0f};
    for (uint32_t s = 0; s < 4; ++s)
        m->setIndexedFloatParam(M::kStepValue, s, start[s]);
    for (uint32_t s = 0; s < 4; ++s)
        m->setIndexedIntParam(M::kStepSelect, s, 1);
    m->setIndexedFloatParam(M::kStepValue, 5, 1.0f);
    // Step 0 goes from 0 to 4, and the other selected steps move by the same 4: 10 would become 14
    // and stops at 12, -11 becomes -7 and 3 becomes 7. Each step is limited by itself, so one that
    // hits the limit does not hold back the rest.
    m->setParamById(M::kStepValue, 0, ParamValue::fromFloat(4.0f), 1, 0, M::kFromController);
    EXPECT_EQ(4.0f, m->getIndexedFloatParam(M::kStepValue, 0));
    EXPECT_EQ(12.0f, m->getIndexedFloatParam(M::kStepValue, 1));
    EXPECT_EQ(-7.0f, m->getIndexedFloatParam(M::kStepValue, 2));
    EXPECT_EQ(7.0f, m->getIndexedFloatParam(M::kStepValue, 3));
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kStepValue, 5)) << "not selected";
    // From a controller: rounded over the range; from OSC: not rounded.
    m->setParamFromNormalized(M::kStepValue, 7, 0.52f);
    EXPECT_EQ(std::round(-12.0f + 0.52f * 24.0f), m->getIndexedFloatParam(M::kStepValue, 7));
    m->handleOscAssn(M::kStepValue, 8, 0.52f);
    EXPECT_FLOAT_EQ(-12.0f + 0.52f * 24.0f, m->getIndexedFloatParam(M::kStepValue, 8));
    float lo = 0, hi = 0;
    m->getParamRangeAsFloat(M::kEndStep, 0, nullptr, &lo, &hi);
    EXPECT_EQ(16.0f, hi);
}

TEST_F(MonoNoteTest, TransformationsAndEvolveLists)
{
    MonoNote* m = makeMono();
    auto* codes = ostrel_base::ParamValueArray::create(mm, 32);
    m->addSupportedEvoTrans(codes);
    ASSERT_GE(codes->getCount(), 9u);
    // The nine codes 1001 to 1009 must come first and in this order; what follows them is free,
    // except that 1010 may not be offered.
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(int32_t(1001 + k), codes->getValue(k).asInt());
    for (uint32_t k = 0; k < codes->getCount(); ++k)
        EXPECT_NE(1010, codes->getValue(k).asInt());
    // 1009 moves a step by an octave within -12..12 (Range 0): from 0 either way.
    for (int i = 0; i < 20; ++i)
        m->performTransformation(M::kTransMoveOctave, nullptr);
    for (uint32_t s = 0; s < 16; ++s) {
        const float v = m->getIndexedFloatParam(M::kStepValue, s);
        EXPECT_TRUE(v == 0.0f || v == 12.0f || v == -12.0f) << s << " " << v;
    }
    auto* args = ostrel_base::ParamValueArray::create(mm, 2);
    args->addInt(5);
    m->setIntParam(M::kRange, 1);
    for (uint32_t s = 0; s < 16; ++s)
        m->setIndexedFloatParam(M::kStepValue, s, 0.0f);
    // The argument gives the size of the move in semitones. Summing absolute values leaves open
    // which step moves and in which direction, but a total of 5 rules out a second step moving by
    // the same amount.
    m->performTransformation(M::kTransMoveByArg, args);
    float moved = 0.0f;
    for (uint32_t s = 0; s < 16; ++s)
        moved += std::fabs(m->getIndexedFloatParam(M::kStepValue, s));
    EXPECT_EQ(5.0f, moved);
}

// --- MIDI files ---

TEST_F(MonoNoteTest, ExportWritesBaseNotePlusStepValueOnChannelOneAtVelocityHalf)
{
    MonoNote* m = makeMono(0.5f);
    m->setIntParam(M::kKey, 2); // base 62
    // Channel 5 and the step velocity of 0.9 are chosen to differ from what the file must hold, so
    // a value carried over from the module would show.
    m->setIntParam(M::kMidiChannel, 5);
    const float values[4] = {5.0f, -3.0f, 1.0f, 0.0f};
    for (uint32_t s = 0; s < 4; ++s) {
        m->setIndexedFloatParam(M::kStepValue, s, values[s]);
        m->setIndexedFloatParam(M::kVelocity, s, 0.9f);
    }
    // A gate length of 0 makes step 1 silent. It writes no note but still takes its time, which is
    // why the expected list goes from tick 120 straight to 480.
    m->setIndexedFloatParam(M::kGateLen, 1, 0.0f);
    ostrel_model::MidiClip* clip = ostrel_model::MidiClip::create(mm, 16);
    const double end = m->writeStepsToMidiFile(clip, 0, 4, 0.0);
    // The return value is the beat where the written steps end: four sixteenths from beat 0 make
    // 1.0. It then serves as the clip's length.
    EXPECT_DOUBLE_EQ(1.0, end);
    clip->setLengthBeats(float(end));
    // The process id keeps test processes running side by side from writing the same file.
    const std::string path = testing::TempDir() + "mono_export_" + std::to_string(getpid()) + ".mid";
    int err = 0;
    ASSERT_EQ(ostrel_model::MidiClipExport::kWritten, ostrel_model::MidiClipExport::writeFile(mm, clip, path, &err));
    const auto notes = ostrel_test::midiCsvNotes(ostrel_test::midiCsvListing(path));
    std::remove(path.c_str());
    // Sixteenths are 240 ticks; the gate half of it. Channel 0 and velocity 64 whatever the
    // module plays on.
    const std::vector<ostrel_test::MidiCsvNote> want = {
        {0, "Note_on_c", 0, 67, 64},   {120, "Note_off_c", 0, 67, 64}, {480, "Note_on_c", 0, 63, 64},
        {600, "Note_off_c", 0, 63, 64}, {720, "Note_on_c", 0, 62, 64}, {840, "Note_off_c", 0, 62, 64}};
    EXPECT_EQ(want, notes);
}

TEST_F(MonoNoteTest, ExportedAndImportedBackThePatternKeepsNotesLengthsAndGates)
{
    MonoNote* m = makeMono(0.5f);
    const float values[8] = {0.0f, 7.0f, -5.0f, 12.0f, 3.0f, 3.0f, -12.0f, 2.0f};
    const float gates[8] = {0.5f, 0.25f, 0.75f, 0.5f, 0.9f, 0.5f, 0.3f, 0.6f};
    for (uint32_t s = 0; s < 8; ++s) {
        m->setIndexedFloatParam(M::kStepValue, s, values[s]);
        m->setIndexedFloatParam(M::kGateLen, s, gates[s]);
    }
    // End Step counts from 0, so 7 gives the eight steps that are exported.
    m->setIntParam(M::kEndStep, 7);
    // Made before the clip and the list: setting up a module empties the autorelease pool.
    MonoNote* back = makeMono(0.0f, "Back");
    ostrel_model::MidiClip* clip = ostrel_model::MidiClip::create(mm, 32);
    m->writeStepsToMidiFile(clip, 0, 8, 0.0);
    auto* events = ostrel_base::ArrayList::create(mm, 32);
    for (uint32_t i = 0; i < clip->getNumItems(); ++i) {
        double beat = 0.0;
        auto* e = dynamic_cast<MidiEvent*>(clip->getItemAt(i, &beat));
        ASSERT_NE(nullptr, e);
        // The clip hands out the beat separately from the event, while the import takes it from
        // the event's own time. A copy is stamped so that the clip's event stays as it is.
        MidiEvent* copy = e->clone();
        copy->setTime(beat);
        events->add(copy);
    }
    back->setProperty(M::kPropImportMidiEvents, events, nullptr);
    for (uint32_t s = 0; s < 8; ++s) {
        // Compares base note plus step value, the pitch that sounds, because the import picks its
        // own base note from the first note it gets.
        EXPECT_EQ(float(60) + values[s], float(back->getIntParam(M::kBaseNoteNumber)) +
                                             back->getIndexedFloatParam(M::kStepValue, s))
            << s;
        // The receiving module starts with gates of 0, so these lengths can only have come from
        // the imported notes. They may be off by a sixteenth of a step.
        EXPECT_NEAR(gates[s], back->getIndexedFloatParam(M::kGateLen, s), 1.0f / 16.0f) << s;
        EXPECT_EQ(m->getStepLengthBeats(int32_t(s)), back->getStepLengthBeats(int32_t(s))) << s;
    }
}

// The first note, 62, is 5 * 12 + 2 and so sets octave 5 and key 2. The others become distances
// from it: 80 - 62 = 18 and 50 - 62 = -12. As 18 does not fit a limit of 12, Range goes to 1,
// where the limit is 24.
TEST_F(MonoNoteTest, ImportTakesOctaveAndKeyFromTheFirstNoteAndWidensTheRange)
{
    MonoNote* m = makeMono();
    auto* events = ostrel_base::ArrayList::create(mm, 16);
    const struct {
        double beat;
        bool on;
        float note;
    } notes[] = {{0.0, true, 62}, {0.2, false, 62}, {0.25, true, 80}, {0.45, false, 80}, {0.5, true, 50}, {0.7, false, 50}};
    for (const auto& n : notes) {
        MidiEvent* e = n.on ? MidiEvent::createNoteOn(mm, 0, n.note, 0.8f) : MidiEvent::createNoteOff(mm, 0, n.note, 0.0f);
        e->setTime(n.beat);
        events->add(e);
    }
    m->setProperty(M::kPropImportMidiEvents, events, nullptr);
    EXPECT_EQ(5, m->getIntParam(M::kOctave));
    EXPECT_EQ(2, m->getIntParam(M::kKey));
    EXPECT_EQ(62, m->getIntParam(M::kBaseNoteNumber));
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 0));
    EXPECT_EQ(18.0f, m->getIndexedFloatParam(M::kStepValue, 1));
    EXPECT_EQ(-12.0f, m->getIndexedFloatParam(M::kStepValue, 2));
    EXPECT_EQ(1, m->getIntParam(M::kRange));
    EXPECT_EQ(24.0f, m->getFloatParam(M::kMainOutMaxValue));
    EXPECT_NEAR(0.8f, m->getIndexedFloatParam(M::kVelocity, 1), 1e-6f);
}


// --- the sequence size through save and load ---

TEST_F(MonoNoteTest, ALongSequenceKeepsEveryStepArraySizedThroughBothStreamForms)
{
    ostrel_test::TempDir dir;
    for (ostrel_test::StreamForm form : {ostrel_test::StreamForm::kBinary, ostrel_test::StreamForm::kText}) {
        MonoNote* m = makeMono(0.5f, ostrel_test::formName(form));
        // Set before the values, because step 20 exists only once the sequence has grown past its
        // default of 16 steps.
        m->setIntParam(M::kSeqSize, 32);
        m->setIndexedFloatParam(M::kVelocity, 20, 0.75f);
        m->setIndexedFloatParam(NoteSequencer::kGateLen, 20, 0.25f);
        Object* read = nullptr;
        if (form == ostrel_test::StreamForm::kBinary)
            read = ostrel_test::readBinaryRoot(mm, ostrel_test::writeBinary(mm, m, nullptr, 1 << 22));
        else
            read = ostrel_test::readTextRoot(
                ostrel_test::textReader(mm, ostrel_test::writeTextFile(mm, dir.file("mono.zmp"), m)), M::kTypeCode);
        auto* back = dynamic_cast<MonoNote*>(read);
        ASSERT_NE(nullptr, back) << ostrel_test::formName(form);
        // Called by hand, as reading the object back does not do it here, and done before the meta
        // and the values are looked at.
        back->fileWasLoaded(mm);
        ostrel_model::ModuleMeta* meta = back->getModuleMeta();
        // The base's, the note sequencer's and the mono sequencer's step arrays alike.
        for (uint32_t id : {M::kStepValue, NoteSequencer::kGateLen, NoteSequencer::kGroove, M::kVelocity, M::kCc1})
            EXPECT_EQ(32u, meta->getParamMetaById(id)->getArraySize()) << ostrel_test::formName(form) << " " << id;
        EXPECT_EQ(0.75f, back->getIndexedFloatParam(M::kVelocity, 20));
        EXPECT_EQ(0.25f, back->getIndexedFloatParam(NoteSequencer::kGateLen, 20));
        // Randomizing reaches the steps past 16 of a reopened sequence.
        bool lateStep = false;
        // The list is flat, with a parameter id followed by the index it applies to. The loop
        // therefore goes in twos and looks for Velocity paired with 31, the last of the 32 steps.
        // A null list finds nothing and fails the check below.
        const ostrel_base::ParamValueArray* pairs = meta->getRandomizableParamList();
        for (uint32_t i = 0; pairs && i + 1 < pairs->getCount(); i += 2)
            lateStep = lateStep || (pairs->getValue(i).getInt() == int32_t(M::kVelocity) && pairs->getValue(i + 1).getInt() == 31);
        EXPECT_TRUE(lateStep) << ostrel_test::formName(form);
    }
}

} // namespace
} // namespace ostrel_mono_test
