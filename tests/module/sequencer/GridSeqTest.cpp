// GridSeq on the real master clock, rendered offline: its definition beside PolyNote's, the
// operations where the two part (the clears, step entry and the recorded gate length, as a
// table run on both), its chords played as PolyNote plays them, and the render's hygiene.
// 64-frame buffers: 8 control frames a cycle, 750 a step.

#include "module/sequencer/PolyNoteFixture.h"

#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <functional>

namespace ostrel_poly_test {
namespace {

using ostrel_module::NoteSequencer;

class GridSeqTest : public PolyNoteTest {
protected:
    GridSeqTest() { bufferFrames = 64; }

    MidiEvent* keyOn(float note, float velocity = 0.8f) { return MidiEvent::createNoteOn(mm, 0, note, velocity); }
    MidiEvent* keyOff(float note) { return MidiEvent::createNoteOff(mm, 0, note, 0.0f); }
    void runToStep(MonoNote* m, int32_t step)
    {
        for (int i = 0; i < 4000 && m->currStep() != step; ++i)
            cycle();
    }
};

TEST_F(GridSeqTest, TheDefinitionIsPolyNotesUnderItsOwnNames)
{
    PolyNote* p = makePoly();
    GridSeq* g = makePoly<GridSeq>(0.5f, 0, "Grid");
    ostrel_model::ModuleMeta* pm = p->getModuleMeta();
    ostrel_model::ModuleMeta* gm = g->getModuleMeta();
    EXPECT_STREQ("GridSeq Sequencer", gm->getName()->getChars());
    EXPECT_STREQ("GridSeq", gm->getShortName()->getChars());
    EXPECT_STREQ("Ostl_GridSeq", gm->getRefStr()->getChars());
    EXPECT_STREQ("GridSeqProto", gm->getProtoName()->getChars());
    EXPECT_STREQ("ZCGridSeqCtlr", gm->getCtlrClassName()->getChars());
    EXPECT_EQ(ostrel_base::fourCC("grsq"), g->getTypeCode());
    EXPECT_EQ(nullptr, dynamic_cast<PolyNote*>(static_cast<ostrel_base::Object*>(g)));
    EXPECT_STREQ("GridSeq", g->getGeneratorKey()->getChars());

    // The same parameters in the same order with the same flags, sizes and percents.
    ASSERT_EQ(pm->getParamCount(), gm->getParamCount());
    for (uint32_t id = P::kPitchBitMap1; id <= P::kPitchBitMap4; ++id) {
        ostrel_model::ParamMeta* a = pm->getParamMetaById(id);
        ostrel_model::ParamMeta* b = gm->getParamMetaById(id);
        ASSERT_NE(nullptr, b) << id;
        EXPECT_STREQ(a->getName()->getChars(), b->getName()->getChars());
        EXPECT_EQ(a->getFlags(), b->getFlags()) << id;
        EXPECT_EQ(a->getArraySize(), b->getArraySize()) << id;
        EXPECT_EQ(a->getRandomizePercent(), b->getRandomizePercent()) << id;
    }
    EXPECT_EQ(P::bitMapPosition(0), int32_t(gm->getParamCount()) - 4);
}

// What each clear does to step 5 (set {60, 64, 67}, interval 3, gate 0.7): PolyNote's clears
// take the set (Clear Seq and the record erase keep interval and gate); GridSeq's keep the set
// and zero interval and gate. An import's step clear resets the gate of both; event 5011 empties
// the sets of both.
TEST_F(GridSeqTest, TheClearsPartFromPolyNotes)
{
    struct Case {
        const char* name;
        std::function<void(PitchSetSeq*)> clear;
        bool polyKeepsSet;
        float polyGate;
        bool gridKeepsSet;
        float gridGate;
    };
    auto send = [](PitchSetSeq* s, uint32_t code) {
        s->handleEvent(ostrel_base::StandardCommand::create(s->MM(), s->getEntityId(), s->getEntityId(), code,
                                                            nullptr, nullptr),
                       nullptr, nullptr);
    };
    const Case cases[] = {
        {"Clear Seq", [](PitchSetSeq* s) { s->setIntParam(P::kClearSeq, 1); }, false, 0.7f, true, 0.0f},
        {"record erase", [](PitchSetSeq* s) { s->rtrEraseStep(5); }, false, 0.7f, true, 0.0f},
        {"import step clear", [](PitchSetSeq* s) { s->mf_clearStep(5); }, false, 0.0f, true, 0.0f},
        {"event 5011", [&](PitchSetSeq* s) { send(s, MonoNote::kClearIntervalsEvent); }, false, 0.7f, false, 0.7f},
    };
    for (const Case& c : cases) {
        PolyNote* p = makePoly(0.5f, 0, "Poly");
        GridSeq* g = makePoly<GridSeq>(0.5f, 0, "Grid");
        for (PitchSetSeq* s : {static_cast<PitchSetSeq*>(p), static_cast<PitchSetSeq*>(g)}) {
            setNotes(s, 5, {60, 64, 67});
            s->setIndexedFloatParam(P::kStepValue, 5, 3.0f);
            s->setIndexedFloatParam(P::kGateLen, 5, 0.7f);
            c.clear(s);
        }
        const std::vector<int32_t> chord{60, 64, 67};
        EXPECT_EQ(c.polyKeepsSet ? chord : std::vector<int32_t>{}, notesOf(p, 5)) << c.name;
        EXPECT_EQ(c.polyGate, p->getIndexedFloatParam(P::kGateLen, 5)) << c.name;
        EXPECT_EQ(c.gridKeepsSet ? chord : std::vector<int32_t>{}, notesOf(g, 5)) << c.name;
        EXPECT_EQ(c.gridGate, g->getIndexedFloatParam(P::kGateLen, 5)) << c.name;
    }
    // Clear Seq and the record erase take a GridSeq step's interval too, PolyNote's keep it.
    for (const Case& c : {cases[0], cases[1]}) {
        PolyNote* p = makePoly(0.5f, 0, "Poly");
        GridSeq* g = makePoly<GridSeq>(0.5f, 0, "Grid");
        for (PitchSetSeq* s : {static_cast<PitchSetSeq*>(p), static_cast<PitchSetSeq*>(g)}) {
            s->setIndexedFloatParam(P::kStepValue, 5, 3.0f);
            c.clear(s);
        }
        EXPECT_EQ(3.0f, p->getIndexedFloatParam(P::kStepValue, 5)) << c.name;
        EXPECT_EQ(0.0f, g->getIndexedFloatParam(P::kStepValue, 5)) << c.name;
    }
}

TEST_F(GridSeqTest, ClearSeqSilencesTheChordsUntilTheGatesAreSetAgain)
{
    GridSeq* g = makePoly<GridSeq>(0.5f, 0, "Grid");
    for (int32_t s = 0; s < 16; ++s)
        setNotes(g, s, {48, 52});
    g->setIntParam(P::kClearSeq, 1);
    start();
    cyclesN(4 * 94);
    EXPECT_TRUE(notesBetween(g, 0, base).empty());
    EXPECT_EQ((std::vector<int32_t>{48, 52}), notesOf(g, 3));
    for (uint32_t s = 0; s < 16; ++s)
        g->setIndexedFloatParam(P::kGateLen, s, 0.5f);
    const uint64_t from = base;
    cyclesN(2 * 94);
    const std::vector<NoteEv> played = notesBetween(g, from, base);
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(on(48.0f, played[0].velocity), played[0]);
    EXPECT_EQ(on(52.0f, played[1].velocity), played[1]);
}

TEST_F(GridSeqTest, StepEntryWritesTheLastNoteAsTheIntervalAndCollectsNoChord)
{
    GridSeq* g = makePoly<GridSeq>(0.5f, 0, "Grid");
    MediaBuffer* in = midiSource(g);
    g->setIntParam(P::kUsePitchWheelForCursor, 0);
    g->setIntParam(P::kRecModWheelAsGate, 0);
    g->setIntParam(P::kRecVelocity, 1);
    g->setIntParam(P::kRecMode, 0);
    g->setIntParam(P::kRecOn, 1);
    setNotes(g, 0, {1, 2, 3});

    // A chord struck in one frame: its last note-on is the step's interval, at once.
    in->addMidiEvent(1, keyOn(60, 0.3f));
    in->addMidiEvent(1, keyOn(55, 0.6f));
    cycle();
    EXPECT_EQ(float(55 - g->getBaseNoteNumber()), g->getIndexedFloatParam(P::kStepValue, 0));
    EXPECT_FLOAT_EQ(0.6f, g->getIndexedFloatParam(P::kVelocity, 0));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), notesOf(g, 0)) << "the set is not written";
    EXPECT_EQ(1, g->getIntParam(P::kCursor));
    EXPECT_EQ(0u, g->getCollectedNotes()->size());
    // Releasing the keys writes nothing more.
    in->addMidiEvent(0, keyOff(60));
    in->addMidiEvent(0, keyOff(55));
    cycle();
    EXPECT_EQ(1, g->getIntParam(P::kCursor));
    EXPECT_TRUE(notesOf(g, 1).empty());
}

TEST_F(GridSeqTest, AReleaseOnATiedStepShortensItWhileOtherKeysAreHeld)
{
    // The same chord held over two steps, one key let go: GridSeq sets the gate, PolyNote keeps
    // the tie until the last key.
    PolyNote* p = makePoly(0.5f, 1, "Poly");
    GridSeq* g = makePoly<GridSeq>(0.5f, 1, "Grid");
    MediaBuffer* pin = midiSource(p);
    MediaBuffer* gin = midiSource(g);
    for (MonoNote* m : {static_cast<MonoNote*>(p), static_cast<MonoNote*>(g)}) {
        m->setIntParam(P::kRecMode, 1);
        m->setIntParam(P::kRecOn, 1);
    }
    start();
    runToStep(g, 6);
    for (MediaBuffer* in : {pin, gin}) {
        in->addMidiEvent(0, keyOn(48));
        in->addMidiEvent(0, keyOn(55));
    }
    cycle();
    runToStep(g, 7);
    cyclesN(40); // 320 of 750 frames
    for (MediaBuffer* in : {pin, gin})
        in->addMidiEvent(0, keyOff(48));
    const uint64_t at = base;
    cycle();
    for (PitchSetSeq* s : {static_cast<PitchSetSeq*>(p), static_cast<PitchSetSeq*>(g)}) {
        EXPECT_EQ((std::vector<int32_t>{48, 55}), notesOf(s, 6)) << s->setSeqClassName();
        EXPECT_EQ((std::vector<int32_t>{48, 55}), notesOf(s, 7)) << s->setSeqClassName();
        EXPECT_EQ(1.0f, s->getIndexedFloatParam(P::kGateLen, 6)) << s->setSeqClassName();
    }
    EXPECT_EQ(1.0f, p->getIndexedFloatParam(P::kGateLen, 7));
    EXPECT_NEAR(328.0 / 750.0, g->getIndexedFloatParam(P::kGateLen, 7), 16.0 / 750.0);
    // GridSeq ends the step's sounding chord after the recorded release.
    bool ended55 = false;
    for (const NoteEv& e : notesBetween(g, at, base))
        ended55 = ended55 || (e.type == MidiEvent::kNoteOff && e.note == 55.0f);
    EXPECT_TRUE(ended55);
    EXPECT_EQ(0u, g->getSoundingNotes()->size());
    EXPECT_EQ(1u, g->getRecordNotes()->getNumNotes()) << "55 is still held";
}

TEST_F(GridSeqTest, ChordsPlayAsPolyNotesDoAndLogUnderItsName)
{
    ostrel_test::LogCapture logs;
    PolyNote* p = makePoly(0.5f, 1, "Poly");
    GridSeq* g = makePoly<GridSeq>(0.5f, 1, "Grid");
    for (PitchSetSeq* s : {static_cast<PitchSetSeq*>(p), static_cast<PitchSetSeq*>(g)}) {
        setNotes(s, 0, {60, 64, 67});
        setNotes(s, 1, {60, 65, 69});
        setNotes(s, 2, {100});
    }
    start();
    cyclesN(4 * 94);
    const std::vector<NoteEv> expected = notesBetween(p, 0, base);
    ASSERT_GE(expected.size(), 8u);
    EXPECT_EQ(expected, notesBetween(g, 0, base));
    EXPECT_EQ(noteFrames(p), noteFrames(g));

    logs.take();
    g->performTransformation(P::kTransRemoveNote, nullptr);
    const std::string seen = logs.take();
    EXPECT_NE(std::string::npos, seen.find("GridSeq.performTrans: 1102")) << seen;
    EXPECT_EQ(std::string::npos, seen.find("PolyNote.")) << seen;
}

TEST_F(GridSeqTest, PlayingChordsTakesNothingFromTheGeneralHeap)
{
    GridSeq* g = makePoly<GridSeq>(1.0f, 1, "Grid");
    for (int32_t s = 0; s < 16; ++s)
        setNotes(g, s, {s + 40, s + 44, s + 47, 90 - s});
    for (uint32_t s = 0; s < 16; s += 3)
        g->setIndexedFloatParam(P::kGateLen, s, 0.4f);
    start();
    cyclesN(40); // pools stocked by the first steps
    const ostrel_test::AllocCounts counts = renderAllocs(g, 200);
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_poly_test
