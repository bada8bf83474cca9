// The three note-renumbering modules in manual cycles: the Kestrin mappings and their render,
// the scale quantizer, the drawn-map quantizer with its worked example, note-offs to the note
// that was sent, and the notes held when Bypass goes on ended with their mapped numbers.

#include "module/midi/ProcFixture.h"

#include "model/framework/NoteTracker.h"
#include "module/midi/NoteQuantizers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace ostrel_proc_test::quantizers {
namespace {

using ostrel_module::KestScale;
using ostrel_module::NoteMapModule;
using ostrel_module::NoteQuantizer;
using ostrel_module::ProgQuantizer;

constexpr float kNone = -999.0f;

TEST(KestScaleMapTest, EachModeMapsItsSetAndSwallowsTheRest)
{
    struct Case {
        int32_t mode;
        float in, out;
    };
    const Case cases[] = {
        {0, 12, 0},    {0, 13, 2},     {0, 60, 64},   {0, 106, 126}, {0, 14, kNone}, {0, 11, kNone},
        {0, 107, kNone}, {0, 46, 46},  {0, 48, 48},   {0, 60.5f, kNone}, {0, NAN, kNone},
        {1, 13, 1},    {1, 14, 3},     {1, 61, 65},   {1, 107, 127}, {1, 60, kNone}, {1, 47, 47}, {1, 49, 49},
        {2, 0, 12},    {2, 2, 13},     {2, 64, 60},   {2, 126, 106}, {2, 63, kNone}, {2, 128, kNone},
        {3, 1, 13},    {3, 65, 61},    {3, 127, 107}, {3, 64, kNone}, {3, 64.5f, kNone},
        {4, 60, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, KestScale::map(c.mode, c.in)) << "mode " << c.mode << " note " << c.in;
    // Decoding undoes encoding over the whole set, in order.
    int32_t members[2] = {0, 0};
    for (int32_t n = 0; n < 128; ++n) {
        for (int32_t upper = 0; upper < 2; ++upper) {
            const float e = KestScale::map(upper ? 0 : 1, float(n));
            if (e == kNone)
                continue;
            EXPECT_EQ(float(2 * members[upper] + (upper ? 0 : 1)), e) << n;
            ++members[upper];
            EXPECT_EQ(float(n), KestScale::map(upper ? 2 : 3, e)) << n;
        }
    }
    EXPECT_EQ(64, members[0]);
    EXPECT_EQ(64, members[1]);
}

class QuantTest : public ProcTest {
protected:
    template <class T>
    T* makeWired()
    {
        T* m = make<T>();
        wireMidi(m);
        return m;
    }
    // One cycle of `m` with the given events in, the sink's events out.
    std::vector<std::string> run(ostrel_model::StandardModule* m,
                                 std::initializer_list<std::pair<uint32_t, MidiEvent*>> in)
    {
        clearMidi();
        for (const auto& [frame, e] : in)
            addMidi(frame, e);
        cycle({m});
        return sent();
    }
    using V = std::vector<std::string>;
};

TEST_F(QuantTest, KestScaleRendersNotesThroughTheTrackerAndPassesTheRestAtTheirFrames)
{
    KestScale* k = makeWired<KestScale>();
    EXPECT_EQ(V({"3:on/3/64/0.5", "5:cc/3/7/0.25"}), run(k, {{3, on(3, 60)}, {5, cc(3, 7, 0.25f)}}));
    EXPECT_EQ(V({"9:off/3/64/0.25"}), run(k, {{9, off(3, 60, 0.25f)}}));
    // Swallowed with its note-off; a fractional note never matches.
    EXPECT_EQ(V{}, run(k, {{0, on(0, 14)}, {1, on(0, 60.5f)}, {2, off(0, 14)}, {3, off(0, 60.5f)}}));
    // A mode change while 60 is held: the note-off still ends 64.
    run(k, {{0, on(0, 60)}});
    k->setIntParam(KestScale::kModeParam, KestScale::kDecodeUpper);
    EXPECT_EQ(V({"1:off/0/64/0"}), run(k, {{1, off(0, 60)}}));
    // Two note-ons of one key chain in order; each note-off takes the oldest.
    run(k, {{0, on(0, 64)}});
    k->setIntParam(KestScale::kModeParam, KestScale::kEncodeUpper);
    run(k, {{0, on(0, 64)}});
    EXPECT_EQ(V({"0:off/0/60/0", "0:off/0/70/0"}), run(k, {{0, off(0, 64)}, {0, off(0, 64)}}));
    // A note-on of velocity 0 is a note-off.
    run(k, {{0, on(2, 13)}});
    EXPECT_EQ(V({"4:on/2/2/0"}), run(k, {{4, on(2, 13, 0.0f)}}));
    EXPECT_EQ(0u, k->getNoteTracker()->recordCount());
    // Its trace lines go to the log.
    logs.take();
    run(k, {{0, on(0, 60)}});
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("KestScale QUANT nn in: 60.000000 out: 64.000000"));
}

TEST_F(QuantTest, NotesHeldWhenBypassGoesOnEndWithTheNotesThatWereSent)
{
    // Each quantizer maps 60 elsewhere; switching Bypass on ends that note, not 60.
    KestScale* k = makeWired<KestScale>();
    run(k, {{0, on(1, 60)}, {0, on(1, 13)}});
    k->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    V got = run(k, {{7, on(1, 30)}});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(V({"0:off/1/2/0.5", "0:off/1/64/0.5", "7:on/1/30/0.5"}), got);
    EXPECT_EQ(0u, k->getNoteTracker()->recordCount());
    // Bypassed: the key's own note-off ends nothing more (64 has ended, 60 never went out).
    EXPECT_EQ(V{}, run(k, {{2, off(1, 60)}}));
    // Back on: the key pressed again chains no stale record.
    k->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    run(k, {{0, on(1, 60)}});
    EXPECT_EQ(V({"0:off/1/64/0"}), run(k, {{0, off(1, 60)}}));
}

// Each quantizer across Bypass and All Notes Off ends exactly the notes it sent: a note-off of
// a note that never left (swallowed, or mapped and already ended) goes nowhere, and a note
// ended downstream by controller 123 is not ended a second time.
TEST_F(QuantTest, EachQuantizerEndsWhatItSentAndNothingMore)
{
    constexpr int kKeep = -1;
    struct Cycle {
        int bypass; // set before the cycle; kKeep leaves it
        std::vector<std::pair<uint32_t, MidiEvent*>> in;
        V want;
    };
    struct Kind {
        const char* name;
        std::function<ostrel_model::StandardModule*()> make;
        float mapped60;  // what 60 goes out as
        float swallowed; // a note the module sends nothing for (0: none)
    };
    const Kind kinds[] = {
        {"KestScale", [&] { return makeWired<KestScale>(); }, 64, 14},
        {"ProgQuantizer",
         [&] {
             ProgQuantizer* p = makeWired<ProgQuantizer>();
             p->setIndexedIntParam(NoteMapModule::kAscendingMapParam, 0, 4);
             p->setIndexedIntParam(NoteMapModule::kNoteMuteParam, 2, 1);
             return p;
         },
         64, 62},
        {"NoteQuantizer chromatic", [&] { return makeWired<NoteQuantizer>(); }, 60, 0},
    };
    auto fmt = [](const char* kind, uint32_t frame, uint32_t ch, float note, const char* vel) {
        std::ostringstream s;
        s << frame << ":" << kind << "/" << ch << "/" << note << "/" << vel;
        return s.str();
    };
    for (const Kind& kind : kinds) {
        struct Case {
            const char* what;
            std::vector<Cycle> cycles;
        };
        std::vector<Case> cases = {
            {"a mapped note held over Bypass ends once",
             {{0, {{3, on(1, 60)}}, {fmt("on", 3, 1, kind.mapped60, "0.5")}},
              {1, {}, {fmt("off", 0, 1, kind.mapped60, "0.5")}},
              {kKeep, {{4, off(1, 60)}}, {}}}},
            {"a note passed while bypassed ends after Bypass goes off, once",
             {{1, {{3, on(1, 30)}}, {"3:on/1/30/0.5"}},
              {0, {{4, off(1, 30)}}, {"4:off/1/30/0"}},
              {kKeep, {{5, off(1, 30)}}, {}}}},
            {"All Notes Off forgets its channel only",
             {{0, {{3, on(1, 60)}, {3, on(2, 60)}}, {fmt("on", 3, 1, kind.mapped60, "0.5"), fmt("on", 3, 2, kind.mapped60, "0.5")}},
              {kKeep, {{5, cc(1, 123, 0.0f)}}, {"5:cc/1/123/0"}},
              {kKeep, {{6, off(1, 60)}}, {}},
              {1, {}, {fmt("off", 0, 2, kind.mapped60, "0.5")}}}},
            {"All Notes Off while bypassed forgets the passed notes",
             {{1, {{3, on(1, 30)}, {4, cc(1, 123, 0.0f)}}, {"3:on/1/30/0.5", "4:cc/1/123/0"}},
              {0, {{5, off(1, 30)}}, {}}}},
        };
        if (kind.swallowed > 0)
            cases.push_back({"a swallowed note's note-off goes nowhere, bypassed or not",
                             {{0, {{3, on(1, kind.swallowed)}}, {}},
                              {1, {{4, off(1, kind.swallowed)}}, {}},
                              {0, {{3, on(1, kind.swallowed)}}, {}},
                              {kKeep, {{4, off(1, kind.swallowed)}}, {}}}});
        // One module per kind, wired alone to the sink; each case starts by setting Bypass and
        // leaves nothing held.
        auto* m = dynamic_cast<NoteMapModule*>(kind.make());
        ASSERT_NE(nullptr, m);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            int n = 0;
            for (const Cycle& cy : c.cycles) {
                SCOPED_TRACE("cycle " + std::to_string(n++));
                if (cy.bypass != kKeep)
                    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, cy.bypass);
                clearMidi();
                for (const auto& [frame, e] : cy.in)
                    addMidi(frame, e);
                cycle({m});
                EXPECT_EQ(cy.want, sent());
            }
            // Every case ends with nothing held downstream, and nothing kept here.
            EXPECT_EQ(0u, m->getNoteTracker()->recordCount() + m->getPassTracker()->recordCount());
        }
        unlink(m->getPortById(NoteMapModule::kMidiInPort), midiSrc[0]);
        unlink(m->getPortById(NoteMapModule::kMidiOutPort), midiSink);
    }
}

TEST_F(QuantTest, NoteQuantizerSnapsToTheScaleAndKeepsFractionsInChromatic)
{
    NoteQuantizer* q = makeWired<NoteQuantizer>();
    struct Case {
        int32_t mode, base;
        float in, out;
    };
    const Case cases[] = {
        {1, 0, 61, 62}, {1, 0, 63, 64}, {1, 0, 66, 67}, {1, 0, 60, 60}, {2, 0, 64, 63},
        {2, 0, 61, 62}, {0, 0, 60.5f, 60.5f}, {1, 0, 60.5f, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.in));
        q->setIntParam(NoteQuantizer::kQuantizeModeParam, c.mode);
        q->setIntParam(NoteMapModule::kBaseNoteParam, c.base);
        std::ostringstream want;
        want << "0:on/0/" << c.out << "/0.5";
        EXPECT_EQ(V({want.str()}), run(q, {{0, on(0, c.in)}}));
        std::ostringstream wantOff;
        wantOff << "1:off/0/" << c.out << "/0";
        // The mode changes before the note-off: the note sent is still the one ended.
        q->setIntParam(NoteQuantizer::kQuantizeModeParam, 0);
        EXPECT_EQ(V({wantOff.str()}), run(q, {{1, off(0, c.in)}}));
    }
    // The note maps and mutes change nothing.
    q->setIntParam(NoteQuantizer::kQuantizeModeParam, 1);
    q->setIntParam(NoteMapModule::kBaseNoteParam, 0);
    for (uint32_t i = 0; i < 12; ++i) {
        q->setIndexedIntParam(NoteMapModule::kAscendingMapParam, i, 5);
        q->setIndexedIntParam(NoteMapModule::kNoteMuteParam, i, 1);
    }
    EXPECT_EQ(V({"0:on/0/62/0.5", "0:cc/0/1/1"}), run(q, {{0, on(0, 61)}, {0, cc(0, 1, 1.0f)}}));
}

TEST_F(QuantTest, ProgQuantizerFollowsTheWorkedExample)
{
    ProgQuantizer* p = makeWired<ProgQuantizer>();
    p->setIntParam(NoteMapModule::kBaseNoteParam, 2);
    p->setIntParam(NoteMapModule::kNoteMapModeParam, 1);
    p->setIndexedIntParam(NoteMapModule::kAscendingMapParam, 4, 1);
    p->setIndexedIntParam(NoteMapModule::kDescendingMapParam, 4, -1);
    run(p, {{0, on(0, 60)}, {1, off(0, 60)}});
    EXPECT_EQ(V({"0:on/0/62/0.5", "1:on/0/67/0.5", "2:on/0/65/0.5"}),
              run(p, {{0, on(0, 62)}, {1, on(0, 66)}, {2, on(0, 66)}}));
    EXPECT_EQ(V({"0:off/0/67/0", "1:off/0/65/0"}), run(p, {{0, off(0, 66)}, {1, off(0, 66)}}));
    EXPECT_EQ(66.0f, p->getLastNoteIn());

    // Single map mode: the descending map is never used.
    p->setIntParam(NoteMapModule::kNoteMapModeParam, 0);
    EXPECT_EQ(V({"0:on/0/67/0.5"}), run(p, {{0, on(0, 66)}}));
}

TEST_F(QuantTest, ProgQuantizerMutesLogsNotesBelowTheKeyAndKeepsResultsInMidisRange)
{
    ProgQuantizer* p = makeWired<ProgQuantizer>();
    p->setIndexedIntParam(NoteMapModule::kNoteMuteParam, 0, 1);
    EXPECT_EQ(V({"1:on/0/13/0.5"}),
              run(p, {{0, on(0, 0)}, {0, on(0, 12)}, {0, on(0, 120)}, {1, on(0, 13)}}));
    EXPECT_EQ(V({"1:off/0/13/0"}), run(p, {{0, off(0, 12)}, {1, off(0, 13)}}));
    EXPECT_EQ(13.0f, p->getLastNoteIn()) << "a swallowed note still counts as the last one";

    p->setIndexedIntParam(NoteMapModule::kNoteMuteParam, 0, 0);
    p->setIntParam(NoteMapModule::kBaseNoteParam, 5);
    logs.take();
    EXPECT_EQ(V({"0:on/0/3/0.5"}), run(p, {{0, on(0, 3)}}));
    run(p, {{0, off(0, 3)}});
    EXPECT_NE(std::string::npos, logs.take().find("ProgQuantizer.QP2, invalid noteNum: -2"));

    // +24 on 120 would be 144: the note leaves the module as 127, and so do its bytes.
    p->setIntParam(NoteMapModule::kBaseNoteParam, 0);
    p->setIndexedIntParam(NoteMapModule::kAscendingMapParam, 0, 24);
    EXPECT_EQ(V({"0:on/0/127/0.5"}), run(p, {{0, on(0, 120)}}));
    MidiEvent* sentOn = sentEvents().at(0).second;
    uint8_t bytes[8] = {};
    uint32_t length = 0;
    sentOn->writeMidiToBuffer(bytes, sizeof bytes, &length);
    ASSERT_EQ(3u, length);
    EXPECT_EQ(0x90, bytes[0]);
    EXPECT_EQ(127, bytes[1]);
    p->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    EXPECT_EQ(V({"0:off/0/127/0.5"}), run(p, {})) << "bypass ends what was sent";
}

TEST_F(QuantTest, EachQuantizerReadsBackWhatItWroteAndStartsWithAnEmptyTracker)
{
    auto check = [&](ostrel_model::StandardModule* m, uint32_t code, const char* printed) {
        SCOPED_TRACE(printed);
        m->setIntParam(NoteMapModule::kBaseNoteParam, 7);
        ostrel_model::StandardModule* back = readBinary(writeBinary(m));
        ASSERT_NE(nullptr, back);
        back->fileWasLoaded(mm());
        EXPECT_EQ(code, back->getTypeCode());
        EXPECT_EQ(7, back->getIntParam(NoteMapModule::kBaseNoteParam));
        EXPECT_EQ(m->StandardModule::streamSize() + 8u, m->streamSize());
        auto* copy = dynamic_cast<NoteMapModule*>(m->clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(code, copy->getTypeCode());
        EXPECT_EQ(7, copy->getIntParam(NoteMapModule::kBaseNoteParam));
        ASSERT_NE(nullptr, copy->getNoteTracker());
        EXPECT_EQ(0u, copy->getNoteTracker()->recordCount());
        logs.take();
        m->print();
        EXPECT_NE(std::string::npos, logs.take().find(printed));
    };
    check(make<KestScale>(), ostrel_base::fourCC("kest"), "KestScale[]");
    check(make<NoteQuantizer>(), ostrel_base::fourCC("nqnt"), "NoteQuantizer[]");
    check(make<ProgQuantizer>(), ostrel_base::fourCC("pqnt"), "ProgQuantizer[]");
}

} // namespace
} // namespace ostrel_proc_test::quantizers
