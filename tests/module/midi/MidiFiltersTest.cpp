// The note filter and the MIDI filter in manual cycles: one table of cases each (ranges,
// velocities, channels in and out, event classes), and system-exclusive byte strings governed
// by PassSysExs.

#include "module/midi/ProcFixture.h"

#include "base/String.h"
#include "module/midi/MidiFilters.h"

namespace ostrel_proc_test::filters {
namespace {

using ostrel_module::MidiFilter;
using ostrel_module::MidiFilterBase;
using ostrel_module::NoteFilter;
using V = std::vector<std::string>;

// The parameters are set before the events go in, and they stay set: a later case on the same
// module inherits every value that it does not set itself.
struct FilterCase {
    const char* what;
    std::vector<std::pair<uint32_t, float>> params;
    std::vector<MidiEvent*> in;
    V want;
};

class FilterTest : public ProcTest {
protected:
    // Runs the cases in table order on one module, so reordering or dropping a row can change what
    // the following rows expect. Each case takes one cycle.
    void runCases(ostrel_model::StandardModule* m, const std::vector<FilterCase>& cases)
    {
        for (const FilterCase& c : cases) {
            SCOPED_TRACE(c.what);
            for (const auto& [id, value] : c.params) {
                // The table holds every value as a float, and the parameter's own metadata picks
                // the setter. An integer parameter gets the value cut to a whole number, so 60
                // arrives as 60, while a velocity limit of 0.5 must take the float path to
                // survive.
                if (m->getModuleMeta()->getParamMetaById(id)->getValueType() == ostrel_model::ParamMeta::kValueFloat)
                    m->setFloatParam(id, value);
                else
                    m->setIntParam(id, int32_t(value));
            }
            clearMidi();
            // Event i enters at frame i, so the number before the colon in an expected line tells
            // which input came through: "4:on/0/72.9/0.5" is the fifth event of its case.
            for (uint32_t i = 0; i < c.in.size(); ++i)
                addMidi(i, c.in[i]);
            cycle({m});
            EXPECT_EQ(c.want, sent());
        }
    }
};

TEST_F(FilterTest, NoteFilterRanges)
{
    NoteFilter* f = make<NoteFilter>();
    wireMidi(f);
    // Channel parameters count from 1, with 0 for no restriction or no change, while events count
    // from 0: channel in 2 admits channel 1, and channel out 10 sends on 9. The upper note limit
    // includes fractions, so 72.9 passes a maximum of 72 and 73 does not. The range 60 to 72 from
    // the first row still applies in the next three, which is why they play note 64. The bypass
    // row inherits the impossible range 80 to 70 and still expects its note.
    const std::vector<FilterCase> cases = {
        {"note range",
         {{NoteFilter::kMinNoteParam, 60}, {NoteFilter::kMaxNoteParam, 72}},
         {on(0, 59), on(0, 60), on(0, 72), on(0, 73), on(0, 72.9f), off(0, 59)},
         {"1:on/0/60/0.5", "2:on/0/72/0.5", "4:on/0/72.9/0.5"}},
        {"velocity range skips note-offs",
         {{NoteFilter::kMinVelocityParam, 0.5f}},
         {on(0, 64, 0.4f), off(0, 64, 0.4f), on(0, 64, 0.5f), on(0, 64, 0.0f)},
         {"1:off/0/64/0.4", "2:on/0/64/0.5", "3:on/0/64/0"}},
        {"channel in",
         {{NoteFilter::kMinVelocityParam, 0}, {MidiFilterBase::kChannelInParam, 2}},
         {on(1, 64), on(0, 64), cc(0, 7, 0.5f)},
         {"0:on/1/64/0.5", "2:cc/0/7/0.5"}},
        {"channel out moves notes only",
         {{MidiFilterBase::kChannelInParam, 0}, {MidiFilterBase::kChannelOutParam, 10}},
         {on(0, 64), cc(3, 7, 0.5f), off(2, 64)},
         {"0:on/9/64/0.5", "1:cc/3/7/0.5", "2:off/9/64/0"}},
        {"min above max drops every note",
         {{MidiFilterBase::kChannelOutParam, 0}, {NoteFilter::kMinNoteParam, 80}, {NoteFilter::kMaxNoteParam, 70}},
         {on(0, 75), off(0, 75), cc(0, 1, 1.0f)},
         {"2:cc/0/1/1"}},
        {"bypass copies all",
         {{ostrel_model::StandardModule::kBypassParamId, 1}},
         {on(0, 75)},
         {"0:on/0/75/0.5"}},
    };
    runCases(f, cases);
}

TEST_F(FilterTest, MidiFilterClassesAndChannels)
{
    MidiFilter* f = make<MidiFilter>();
    wireMidi(f);
    // One event of each class in a fixed order. The position becomes the frame, so the expected
    // lines and the switch list below both depend on this order.
    auto everything = [&](uint32_t ch) {
        return std::vector<MidiEvent*>{on(ch, 60),
                                       off(ch, 60),
                                       cc(ch, 7, 0.5f),
                                       MidiEvent::createRpn(mm(), ch, 0.5f),
                                       MidiEvent::createNrpn(mm(), ch, 1, 2, 0.5f),
                                       MidiEvent::createProgramChange(mm(), ch, 3),
                                       MidiEvent::createChannelPressure(mm(), ch, 0.5f),
                                       MidiEvent::createPolyPressure(mm(), ch, 60, 0.5f),
                                       MidiEvent::createPitchWheel(mm(), ch, 0.5f)};
    };
    // Classes without a short word are written with a type number, then channel, data and value.
    // The NRPN made from 1 and 2 shows as 130, which is 1 x 128 + 2; a program change carries its
    // 3 in the data place and leaves the value 0.
    const V all0 = {"0:on/0/60/0.5",   "1:off/0/60/0",     "2:cc/0/7/0.5", "3:4007/0/0/0.5", "4:4008/0/130/0.5",
                    "5:4009/0/3/0",    "6:4005/0/0/0.5",   "7:4004/0/60/0.5", "8:4003/0/0/0.5"};
    std::vector<FilterCase> cases = {
        {"defaults pass every class", {}, everything(0), all0},
        {"notes off: all three note forms dropped",
         {{MidiFilter::kPassNotesParam, 0}},
         {on(0, 60), off(0, 60), on(0, 60, 0.0f), cc(0, 1, 0.5f)},
         {"3:cc/0/1/0.5"}},
    };
    // Each switch alone drops its class.
    const uint32_t switches[] = {MidiFilter::kPassCcParam,          MidiFilter::kPassRpnParam,
                                 MidiFilter::kPassNrpnParam,        MidiFilter::kPassProgChangeParam,
                                 MidiFilter::kPassChPressureParam,  MidiFilter::kPassAftertouchParam,
                                 MidiFilter::kPassPitchBendParam};
    // Builds one case per switch. Each case has to put back what the one before it turned off,
    // because all of them run on the same filter.
    for (uint32_t s = 0; s < 7; ++s) {
        V want = all0;
        want.erase(want.begin() + 2 + s);
        std::vector<std::pair<uint32_t, float>> params = {{MidiFilter::kPassNotesParam, 1}};
        if (s > 0)
            params.push_back({switches[s - 1], 1});
        params.push_back({switches[s], 0});
        cases.push_back({"one switch off", params, everything(0), want});
    }
    // Pitch bend is turned on again here because the last case of the loop left it off.
    cases.push_back({"channel in 1 passes channel 0 only",
                     {{MidiFilter::kPassPitchBendParam, 1}, {MidiFilterBase::kChannelInParam, 1}},
                     {on(0, 60), on(1, 60), cc(1, 7, 0.5f), cc(0, 7, 0.5f)},
                     {"0:on/0/60/0.5", "3:cc/0/7/0.5"}});
    // Channel in goes back to 0 so that events from channels 3 and 9 get through. Unlike the note
    // filter, this one moves controllers and pitch wheel too, all to channel 15.
    cases.push_back({"channel out 16 moves every class",
                     {{MidiFilterBase::kChannelInParam, 0}, {MidiFilterBase::kChannelOutParam, 16}},
                     {on(0, 60), cc(3, 7, 0.5f), MidiEvent::createPitchWheel(mm(), 9, 0.5f)},
                     {"0:on/15/60/0.5", "1:cc/15/7/0.5", "2:4003/15/0/0.5"}});
    runCases(f, cases);
}

// Channel in 5 and channel out 9 stay set throughout, yet the string has to arrive with channel
// word 0, neither dropped nor moved.
TEST_F(FilterTest, MidiFilterPassSysExsGovernsByteStringsWhateverTheChannels)
{
    MidiFilter* f = make<MidiFilter>();
    wireMidi(f);
    f->setIntParam(MidiFilterBase::kChannelInParam, 5);
    f->setIntParam(MidiFilterBase::kChannelOutParam, 9);
    auto sysEx = [&] { return MidiEvent::createMidiString(mm(), ostrel_base::String::create(mm(), "F0 7D 01 F7")); };
    for (int32_t pass : {1, 0}) {
        SCOPED_TRACE(pass);
        f->setIntParam(MidiFilter::kPassSysExsParam, pass);
        clearMidi();
        addMidi(3, sysEx());
        cycle({f});
        const auto got = sentEvents();
        // The switch value doubles as the expected event count. A mismatch ends the test here,
        // before an empty list could be indexed.
        ASSERT_EQ(size_t(pass), got.size());
        if (pass) {
            EXPECT_EQ(3u, got[0].first);
            EXPECT_EQ(MidiEvent::kMidiString, got[0].second->getType());
            EXPECT_EQ(0u, got[0].second->getChannelWord());
            auto* text = dynamic_cast<ostrel_base::String*>(got[0].second->getDataObject());
            ASSERT_NE(nullptr, text);
            EXPECT_STREQ("F0 7D 01 F7", text->getChars());
        }
    }
}

// Keys held while a setting changes: each note-off follows its note-on to the channel it went
// out on, and passes even when the new settings would drop it.
struct HeldChange {
    const char* what;
    // The first setting is in force when the key goes down, the second when it comes up.
    std::pair<uint32_t, float> before, after;
    V wantOff;
};

class HeldNoteTest : public FilterTest {
protected:
    // Each change takes two cycles, a key press under the old setting and two releases under the
    // new one. Only the output of the second cycle is compared.
    void run(ostrel_model::StandardModule* m, const std::vector<HeldChange>& changes)
    {
        for (const HeldChange& c : changes) {
            SCOPED_TRACE(c.what);
            // Must come before the row's own setting, which may itself be channel out. Without the
            // reset, the MIDI filter's second row would inherit channel out 1 and its release
            // would leave on channel 0 instead of 2.
            m->setIntParam(MidiFilterBase::kChannelOutParam, 0);
            m->setIntParam(c.before.first, int32_t(c.before.second));
            clearMidi();
            addMidi(0, on(2, 64));
            addMidi(0, on(2, 65, 0.0f)); // a note-on of velocity 0 ends nothing held
            cycle({m});
            m->setIntParam(c.after.first, int32_t(c.after.second));
            clearMidi();
            addMidi(1, off(2, 64));
            addMidi(2, off(2, 64)); // the second note-off of the key meets the settings again
            cycle({m});
            EXPECT_EQ(c.wantOff, sent());
        }
    }
};

TEST_F(HeldNoteTest, NoteFilter)
{
    NoteFilter* f = make<NoteFilter>();
    wireMidi(f);
    // With channel out 5 the key sounds on channel 4, so its release goes to 4 even after the
    // change to 7. The extra release has no held note to follow and obeys the new setting: it goes
    // to 6, stays on its own channel 2 when channel out is cleared, or is dropped because 64 lies
    // above the new maximum of 60.
    run(f, {{"channel out changed", {MidiFilterBase::kChannelOutParam, 5}, {MidiFilterBase::kChannelOutParam, 7},
             {"1:off/4/64/0", "2:off/6/64/0"}},
            {"channel out cleared", {MidiFilterBase::kChannelOutParam, 5}, {MidiFilterBase::kChannelOutParam, 0},
             {"1:off/4/64/0", "2:off/2/64/0"}},
            {"note range moved away", {NoteFilter::kMaxNoteParam, 127}, {NoteFilter::kMaxNoteParam, 60},
             {"1:off/2/64/0"}}});
}

TEST_F(HeldNoteTest, MidiFilter)
{
    MidiFilter* f = make<MidiFilter>();
    wireMidi(f);
    run(f, {{"channel out changed", {MidiFilterBase::kChannelOutParam, 16}, {MidiFilterBase::kChannelOutParam, 1},
             {"1:off/15/64/0", "2:off/0/64/0"}},
            {"notes switched off", {MidiFilter::kPassNotesParam, 1}, {MidiFilter::kPassNotesParam, 0},
             {"1:off/2/64/0"}}});
}

// Across Bypass and All Notes Off a filter ends exactly the notes it let through: bypassed, a
// note-off of a note it held back goes nowhere, and a note ended downstream by controller
// 123 on the channel it went out on is not ended again.
struct SentCycle {
    std::vector<std::pair<uint32_t, int32_t>> params; // set before the cycle
    std::vector<MidiEvent*> in;                       // at frames 0, 1, ...
    V want;
};

class EndsWhatItSentTest : public FilterTest {
protected:
    // The cycles build on each other: notes held in one are still held in the next, and so are the
    // settings, even across separate calls on the same filter.
    void run(ostrel_model::StandardModule* m, const char* what, const std::vector<SentCycle>& cycles)
    {
        SCOPED_TRACE(what);
        int n = 0;
        for (const SentCycle& c : cycles) {
            SCOPED_TRACE("cycle " + std::to_string(n++));
            for (const auto& [id, value] : c.params)
                m->setIntParam(id, value);
            clearMidi();
            for (uint32_t i = 0; i < c.in.size(); ++i)
                addMidi(i, c.in[i]);
            cycle({m});
            EXPECT_EQ(c.want, sent());
        }
    }
    static constexpr uint32_t kBypass = ostrel_model::StandardModule::kBypassParamId;
};

TEST_F(EndsWhatItSentTest, BothFilters)
{
    NoteFilter* nf = make<NoteFilter>();
    wireMidi(nf);
    // Bypass otherwise copies everything, but the note-on of 64 was stopped by the maximum of 60,
    // so neither form of its release may appear.
    run(nf, "a note held back before Bypass: its note-off goes nowhere",
        {{{{kBypass, 0}, {NoteFilter::kMaxNoteParam, 60}}, {on(2, 64)}, {}},
         {{{kBypass, 1}}, {off(2, 64), on(2, 64, 0.0f)}, {}}});
    // The first release goes to channel 4, where the note was sent. That uses up the held note, so
    // the second release yields nothing.
    run(nf, "a rechannelled note held over Bypass ends once, where it went",
        {{{{kBypass, 0}, {NoteFilter::kMaxNoteParam, 127}, {MidiFilterBase::kChannelOutParam, 5}},
          {on(2, 64)},
          {"0:on/4/64/0.5"}},
         {{{kBypass, 1}}, {off(2, 64), off(2, 64)}, {"0:off/4/64/0"}}});
    // Controller 123 on channel 2 clears only the note sent there. The note on channel 3 is still
    // held, so its release at frame 1 is the one that gets out.
    run(nf, "All Notes Off on the note's own output channel only forgets it",
        {{{{kBypass, 0}, {MidiFilterBase::kChannelOutParam, 0}}, {on(2, 64), on(3, 64), cc(2, 123, 0.0f)},
          {"0:on/2/64/0.5", "1:on/3/64/0.5", "2:cc/2/123/0"}},
         {{{kBypass, 1}}, {off(2, 64), off(3, 64)}, {"1:off/3/64/0"}}});
    // The second filter is wired to the same source and sink, so the first is taken off them
    // beforehand.
    unlink(nf->getPortById(MidiFilterBase::kMidiInPort), midiSrc[0]);
    unlink(nf->getPortById(MidiFilterBase::kMidiOutPort), midiSink);

    MidiFilter* mf = make<MidiFilter>();
    wireMidi(mf);
    // Notes are allowed again in the same step that turns Bypass on, and the release is still
    // swallowed: what counts is whether the note-on went out, not the present settings.
    run(mf, "notes switched off before Bypass: their note-offs go nowhere",
        {{{{MidiFilter::kPassNotesParam, 0}}, {on(0, 50)}, {}},
         {{{kBypass, 1}, {MidiFilter::kPassNotesParam, 1}}, {off(0, 50)}, {}}});
    // Channel out 8 gathers three notes from different channels on channel 7. The controller comes
    // in on channel 4 but is moved to 7 as well, so it covers all three, and no later release may
    // follow.
    run(mf, "All Notes Off rechannelled with the notes forgets them all",
        {{{{kBypass, 0}, {MidiFilterBase::kChannelOutParam, 8}}, {on(0, 50), on(1, 51), on(2, 52)},
          {"0:on/7/50/0.5", "1:on/7/51/0.5", "2:on/7/52/0.5"}},
         {{}, {cc(4, 123, 0.0f)}, {"0:cc/7/123/0"}},
         {{{kBypass, 1}}, {off(0, 50), off(1, 51), on(2, 52, 0.0f)}, {}}});
}

} // namespace
} // namespace ostrel_proc_test::filters
