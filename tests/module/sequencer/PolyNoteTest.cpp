// PolyNote on the real master clock, rendered offline: its definition, a step's set started
// and ended as MIDI notes (chords, octaves, quantization, Interval In and the MIDI
// transposition), legato re-triggering, the audition, the sets growing with the sequence,
// the clear events and step copies, randomizing, the note-set transformations, and the
// render's hygiene.

#include "module/sequencer/PolyNoteFixture.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/StandardEvents.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ostrel_poly_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_module::MonoNote;
using ostrel_module::NoteSequencer;

// Builds a command with the module's own entity id on both ends and hands it straight to
// handleEvent, so an event that only changes parameters can be checked on the next line, without a
// cycle. Events without an argument leave value null.
void polySend(PolyNote* p, uint32_t code, ostrel_base::Object* value = nullptr)
{
    p->handleEvent(ostrel_base::StandardCommand::create(p->MM(), p->getEntityId(), p->getEntityId(), code, nullptr,
                                                        value),
                   nullptr, nullptr);
}

// --- the definition ---

TEST_F(PolyNoteTest, TheFourBitmapsFollowEveryMonoNoteRow)
{
    PolyNote* p = makePoly();
    ostrel_model::ModuleMeta* meta = p->getModuleMeta();
    EXPECT_STREQ("PolyNote Sequencer", meta->getName()->getChars());
    EXPECT_STREQ("ZCPolyNoteCtlr", meta->getCtlrClassName()->getChars());
    const uint32_t count = meta->getParamCount();
    // One percentage per bitmap word: word k holds the notes 32k to 32k + 31, so the outer words
    // (0 to 31 and 96 to 127) are randomized half as strongly as the two in the middle.
    const uint32_t percents[4] = {30, 60, 60, 30};
    for (uint32_t k = 0; k < 4; ++k) {
        ostrel_model::ParamMeta* pm = meta->getParamMetaById(P::kPitchBitMap1 + k);
        ASSERT_NE(nullptr, pm) << k;
        // The words must close the parameter table: word 0 stands at count - 4 and word 3 at count
        // - 1. A row added behind them breaks this.
        EXPECT_EQ(int32_t(count - 4 + k), P::bitMapPosition(k));
        EXPECT_EQ(0x10148u, pm->getFlags());
        // One array element per step: a step's set is the same index read from all four words.
        EXPECT_EQ(16u, pm->getArraySize());
        EXPECT_EQ(int32_t(percents[k]), pm->getRandomizePercent());
        EXPECT_TRUE(pm->isRandomizable());
    }
    // MonoNote's rows stand where MonoNote has them, so its reads by position hold.
    EXPECT_EQ(MonoNote::ownParamPosition(MonoNote::kLabelMode) + 1, P::bitMapPosition(0));
    EXPECT_EQ(ostrel_base::fourCC("poly"), p->getTypeCode());
    // A clone has to come up with usable transient state too: grid octave 5 and module size 0.
    auto* copy = dynamic_cast<PolyNote*>(p->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(5, copy->getLocalGridOctave());
    EXPECT_EQ(0u, copy->getModuleSize());
}

// --- notes out ---

TEST_F(PolyNoteTest, AStepSetStartsAtTheGateAndEndsWithItLowestIndexFirst)
{
    // For example, Octave 5 shifts by 12 x 5 - 48 = 12, so index 127 goes out as 139; Octave 4
    // with offset -2 sends index 0 as -2.
    struct Case {
        int32_t octave, offset;
        int32_t quantize, key;
        std::vector<float> notes;
    };
    // Index n at n + 12 x Octave - 48 + Semitone Offset, not limited; quantized notes may
    // fall together and are sent twice.
    const Case cases[] = {
        {4, 0, 0, 0, {0, 31, 32, 127}},
        {5, 0, 0, 0, {12, 43, 44, 139}},
        {4, -2, 0, 0, {-2, 29, 30, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octave * 100 + c.offset);
        PolyNote* p = makePoly(0.5f, 0);
        // The set sits on the word edges: 31 is the last bit of word 0, 32 the first of word 1,
        // 127 the last of word 3. A wrong shift or word index loses or moves one of them.
        setNotes(p, 0, {0, 31, 32, 127});
        p->setIntParam(P::kOctave, c.octave);
        p->setIntParam(P::kSemitoneOffset, c.offset);
        // A sequence of one step, so the same set comes round again after one step length and the
        // third note frame is its restart.
        p->setIntParam(P::kEndStep, 0);
        start();
        // The end is relative to base, which runs on from case to case. Two step lengths hold the
        // start, the gate's end and the second start.
        runTo(base + 2 * kPolyStepFrames);
        const std::vector<uint64_t> frames = noteFrames(p);
        ASSERT_GE(frames.size(), 3u);
        std::vector<NoteEv> ons, offs;
        for (float n : c.notes) {
            ons.push_back(on(n));
            offs.push_back(off(n));
        }
        // A window of one frame compared as an ordered list: the whole chord must fall on the same
        // frame, lowest index first.
        EXPECT_EQ(ons, notesBetween(p, frames[0], frames[0] + 1));
        EXPECT_EQ(offs, notesBetween(p, frames[1], frames[1] + 1));
        EXPECT_NEAR(double(frames[1] - frames[0]), kPolyStepFrames / 2.0, 2.0) << "half a step";
        EXPECT_EQ(ons, notesBetween(p, frames[2], frames[2] + 1)) << "again at the next pass";
        // The module leaves the group and the clock stops before the next case makes its own
        // module, so each case begins with a fresh start of the clock.
        modules.back()->setGroup(nullptr);
        clock->stop();
        cycle();
    }
}

// Quantizing happens on the way out, after the set is read, so three set bits can become two
// pitches. The test follows both the starts and the ends, as a doubled note would show in either.
TEST_F(PolyNoteTest, QuantizedNotesFallOntoTheScaleAndTwinsSoundOnce)
{
    PolyNote* p = makePoly(0.5f, 0);
    // C major: 61 goes to a neighbour of the scale, like 60 or 62: that pitch is played once,
    // as a synthesizer would otherwise hold a second voice that one note-off cannot end.
    setNotes(p, 0, {60, 61, 62});
    p->setIntParam(P::kQuantizeMode, 1);
    p->setIntParam(P::kEndStep, 0);
    start();
    runTo(base + kPolyStepFrames);
    const std::vector<uint64_t> frames = noteFrames(p);
    ASSERT_FALSE(frames.empty());
    const std::vector<NoteEv> got = notesBetween(p, frames[0], frames[0] + 1);
    ASSERT_EQ(2u, got.size());
    std::vector<float> notes;
    // Each pitch is reduced to its pitch class and looked up among the seven of C major; the exact
    // pair is compared afterwards.
    for (const NoteEv& e : got) {
        EXPECT_EQ(MidiEvent::kNoteOn, e.type);
        notes.push_back(e.note);
        const int32_t pc = int32_t(e.note) % 12;
        EXPECT_TRUE(pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11) << e.note;
    }
    EXPECT_EQ((std::vector<float>{60.0f, 62.0f}), notes);
    // Both end.
    ASSERT_GE(frames.size(), 2u);
    // One note-off for each note-on: the 61 that fell onto a neighbour gets no end of its own.
    EXPECT_EQ((std::vector<NoteEv>{off(60), off(62)}), notesBetween(p, frames[1], frames[1] + 1));
}

// Both shifts add up on top of the set: 65 - (2 + 60) = 3 from the held key and 3 from the input
// make 6, so 60 and 64 sound as 66 and 70.
TEST_F(PolyNoteTest, IntervalInAndTheMidiTranspositionMoveTheChordFromKeyPlus60)
{
    PolyNote* p = makePoly(0.5f, 0);
    setNotes(p, 0, {60, 64});
    p->setIntParam(P::kEndStep, 0);
    p->setIntParam(P::kKey, 2);
    p->setIntParam(P::kMidiTranspose, 1);
    // The interval is constant here, so its buffer is filled once before the run; a moving input
    // has to be written again before each cycle.
    float* interval = cvSource(p, MonoNote::kIntervalInPortId);
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i)
        interval[i] = 3.0f;
    MediaBuffer* in = midiSource(p);
    start();
    // A held 65 is Key + 60 + 3: three semitones up, with the input's three.
    in->addMidiEvent(0, MidiEvent::createNoteOn(mm, 0, 65.0f, 0.7f));
    runTo(base + 2 * kPolyStepFrames);
    std::vector<float> ons;
    for (const NoteEv& e : notesBetween(p, 0, base))
        if (e.type == MidiEvent::kNoteOn)
            ons.push_back(e.note);
    // Only the last chord is compared, since it started with the key already held; what sounded
    // before it is left open.
    ASSERT_GE(ons.size(), 2u);
    EXPECT_EQ((std::vector<float>{66.0f, 70.0f}), std::vector<float>(ons.end() - 2, ons.end()));
}

TEST_F(PolyNoteTest, WithoutLegatoEveryChordChangeEndsAllNotesFirst)
{
    // A gate of half a step leaves a pause between the chords, so the note frames are the start of
    // A, the end of A and the start of B.
    PolyNote* p = makePoly(0.5f, 0);
    setNotes(p, 0, {60, 64, 67});
    setNotes(p, 1, {60, 65, 69});
    p->setIntParam(P::kEndStep, 1);
    start();
    runTo(base + 2 * kPolyStepFrames);
    const std::vector<uint64_t> frames = noteFrames(p);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ((std::vector<NoteEv>{on(60), on(64), on(67)}), notesBetween(p, frames[0], frames[0] + 1));
    // The whole chord ends with its gate; the next one starts whole, 60 included.
    EXPECT_EQ((std::vector<NoteEv>{off(60), off(64), off(67)}), notesBetween(p, frames[1], frames[1] + 1));
    EXPECT_EQ((std::vector<NoteEv>{on(60), on(65), on(69)}), notesBetween(p, frames[2], frames[2] + 1));
    EXPECT_NEAR(double(frames[2] - frames[0]), double(kPolyStepFrames), 2.0);
}

// With Legato Mode the two sets are compared at the change: notes only in B start, then notes only
// in A end, and shared notes get no event. The order matters, as a synthesizer must not see a
// moment without a held note.
TEST_F(PolyNoteTest, LegatoStartsTheNewNotesFirstAndEndsOnlyTheNotesThatLeft)
{
    struct Case {
        float velocityB;
        std::vector<NoteEv> atChange;
    };
    const Case cases[] = {
        // 60 (same note, same velocity) sounds on.
        {0.5f, {on(65), on(69), off(64), off(67)}},
        // A different velocity: 60 is still the same note and sounds on; sending it again and
        // ending A's 60 after it would end the 60 just started.
        {0.8f, {on(65, 0.8f), on(69, 0.8f), off(64), off(67)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocityB);
        // Gate length 1 ties step 0 to step 1, so the gate stays open over the change and the
        // chord is not ended by it.
        PolyNote* p = makePoly(1.0f, 1);
        setNotes(p, 0, {60, 64, 67});
        setNotes(p, 1, {60, 65, 69});
        // Step 1 closes half way, which makes the third note frame the end of B.
        p->setIndexedFloatParam(P::kGateLen, 1, 0.5f);
        p->setIndexedFloatParam(P::kVelocity, 1, c.velocityB);
        p->setIntParam(P::kEndStep, 1);
        // Taken before the start because base is not reset between cases; the first note found
        // must belong to this run.
        const uint64_t from = base;
        start();
        runTo(base + 2 * kPolyStepFrames);
        const std::vector<uint64_t> frames = noteFrames(p);
        ASSERT_GE(frames.size(), 3u);
        ASSERT_GE(frames[0], from);
        EXPECT_EQ((std::vector<NoteEv>{on(60), on(64), on(67)}), notesBetween(p, frames[0], frames[0] + 1));
        EXPECT_NEAR(double(frames[1] - frames[0]), double(kPolyStepFrames), 2.0);
        EXPECT_EQ(c.atChange, notesBetween(p, frames[1], frames[1] + 1));
        // Then nothing until B's gate ends, which ends B.
        std::vector<NoteEv> endB;
        // The expected ends carry B's velocity for all three notes, also for the 60 that A
        // started.
        for (float n : {60.0f, 65.0f, 69.0f})
            endB.push_back(off(n, c.velocityB));
        // The window opens one frame after the change and includes the frame of B's end, so a
        // stray event anywhere between them fails the comparison.
        EXPECT_EQ(endB, notesBetween(p, frames[1] + 1, frames[2] + 1));
        modules.back()->setGroup(nullptr);
        clock->stop();
        cycle();
    }
}

TEST_F(PolyNoteTest, ABasePitchChangeReTriggersUnderLegatoAndAMovingVelocityAloneDoesNot)
{
    // Octave 5: the chord's base pitch is 12, not 0, so a base pitch forgotten after a chord
    // change would be taken for a change at every frame.
    PolyNote* p = makePoly(1.0f, 1);
    p->setIntParam(P::kOctave, 5);
    // At Octave 5 index 48 sounds as 60 and index 50 as 62; the interval of 2 later lifts the 62
    // to 64.
    setNotes(p, 0, {48});
    setNotes(p, 1, {50});
    p->setIntParam(P::kEndStep, 1);
    float* interval = cvSource(p, MonoNote::kIntervalInPortId);
    float* velocityIn = cvSource(p, MonoNote::kVelocityInPortId);
    const uint32_t frames = ctx->getNumCtlFrames();
    start();
    // Steps 0 and 1 (the first step starts with the second cycle).
    for (int c = 0; base < 2 * kPolyStepFrames; ++c) {
        // The inputs are written before each cycle because the render reads them during it.
        for (uint32_t i = 0; i < frames; ++i) {
            // The velocity input moves every frame; the interval steps up once, mid-step 1.
            velocityIn[i] = 0.001f * float((i + c) % 7);
            // The rise lies 300 frames past the first step length, well away from the step change,
            // so its re-trigger cannot be mistaken for the chord of step 1.
            interval[i] = (base + i > kPolyStepFrames + 300) ? 2.0f : 0.0f;
        }
        cycle();
    }
    // Only note-on frames are gathered; each chord here has one note, so their number is the
    // number of triggers.
    std::vector<uint64_t> ons;
    for (const MonoOut& e : sent[p])
        if (std::get<1>(e) == MidiEvent::kNoteOn)
            ons.push_back(std::get<0>(e));
    // Step 0, step 1, the interval's step: three chords, no more.
    ASSERT_EQ(3u, ons.size()) << "a note-on at every frame means the chord is re-triggered";
    // The legato order holds for a shifted base as well: the 64 starts first, then the 62 ends,
    // both on the same frame.
    const std::vector<NoteEv> shifted = notesBetween(p, ons[2], ons[2] + 1);
    EXPECT_EQ(2u, shifted.size());
    EXPECT_EQ(64.0f, shifted[0].note) << "50 + 12 + 2";
    EXPECT_EQ(MidiEvent::kNoteOff, shifted[1].type);
    EXPECT_EQ(62.0f, shifted[1].note);
}

TEST_F(PolyNoteTest, AnEndAndAStartInOneFrameWithoutLegatoRestartTheSameNotes)
{
    // A step jump while the gate opens sets both edges at once: the notes ended must start
    // again, also those the new chord shares with the old one.
    PolyNote* p = makePoly(0.5f, 0);
    // The sending method is called directly, without a clock, because both edges in one frame are
    // hard to bring about in a run.
    setNotes(p, 3, {60, 62});
    MediaBuffer* out = p->getPortById(MonoNote::kMidiOutPortId)->getBuffer(ctx);
    ostrel_base::ArrayList* held = p->getSoundingNotes();
    // The list of sounding notes is primed with a 60, as if an earlier chord held it. The new set
    // contains 60 too, which is the case that matters.
    held->add(MidiEvent::createNoteOn(mm, 0, 60.0f, 0.5f));
    p->sendStepNote(ctx, 1, 1, out, 4, 1.0f, 0.0f, 0.5f, 0, 0, 0, 0, 3, 1, held);
    std::vector<NoteEv> got;
    // The events of frame 4 are copied in the order they are chained; the buffer may be emptied
    // only after that.
    for (MidiEvent* e = out->getFirstEvent(4); e; e = e->getNext())
        got.push_back({e->getType(), e->getData1(), e->getData2()});
    out->releaseMidiEvents();
    // The 60 is ended and then started again. If it were skipped as a shared note, it would fall
    // silent although the new chord contains it.
    EXPECT_EQ((std::vector<NoteEv>{off(60), on(60), on(62)}), got);
    // The ended 60 has left the list, and the new 60 and 62 are in it, ready to be ended later.
    EXPECT_EQ(2u, held->size());
    EXPECT_EQ(0.0f, p->getPrevBasePitch()) << "Octave 4: base 0";
    // Word 1 begins at note 32, so 60 is bit 28 and 62 is bit 30. The next legato change is worked
    // out against this word.
    EXPECT_EQ(uint32_t(1u << 28 | 1u << 30), p->getPrevWord(1));
}

// The clock is not started here: the notes come from the requests alone, each carried out in the
// cycle after it. The module has to remember what an audition started, as only the next request
// ends it.
TEST_F(PolyNoteTest, TheAuditionPlaysTheStepSetUntilTheNextRequest)
{
    PolyNote* p = makePoly(0.5f, 1);
    setNotes(p, 2, {40, 45});
    setNotes(p, 5, {50});
    cycle();
    polySend(p, NoteSequencer::kPlayStepEvent, ostrel_base::Integer::create(mm, 2));
    cycle();
    EXPECT_EQ((std::vector<NoteEv>{on(40), on(45)}), notesBetween(p, 0, base));
    polySend(p, NoteSequencer::kPlayStepEvent, ostrel_base::Integer::create(mm, 5));
    // Read before the cycle, so the window holds just the events of the second request.
    const uint64_t second = base;
    cycle();
    // The old set ends before the new one starts although Legato Mode is on; an audition is not a
    // legato change.
    EXPECT_EQ((std::vector<NoteEv>{off(40), off(45), on(50)}), notesBetween(p, second, base));
    // Notes 40 and 45 would be bits 8 and 13 of this word, so zero shows that neither was stored
    // as the playing chord.
    EXPECT_EQ(0u, p->getPrevWord(1)) << "the audition leaves the playing chord's state alone";
}

TEST_F(PolyNoteTest, BypassEndsTheSoundingChordOnce)
{
    // Gate length 1 keeps the chord open, so within these few cycles only the bypass can end it.
    PolyNote* p = makePoly(1.0f, 1);
    setNotes(p, 0, {60, 67});
    start();
    cyclesN(2);
    p->setIntParam(P::kBypassParamId, 1);
    const uint64_t from = base;
    // Three cycles, not one: the ends must come in the first and not be repeated while the bypass
    // stays on.
    cyclesN(3);
    EXPECT_EQ((std::vector<NoteEv>{off(60), off(67)}), notesBetween(p, from, base));
}

// --- the sets as data ---

TEST_F(PolyNoteTest, GrowingTheSequenceGivesEmptySetsAndShrinkingKeepsTheRest)
{
    // Each step gets a different set with notes in more than one word, so a step moved by the
    // resize, or a word left behind, is seen. Step 15, for example, holds 15, 55 and 112.
    PolyNote* p = makePoly();
    for (int32_t s = 0; s < 16; ++s)
        setNotes(p, s, {s, 40 + s, 127 - s});
    // Setting the size resizes the arrays of all four words together; one left at 16 would lack
    // the notes of its range in the new steps.
    p->setIntParam(P::kSeqSize, 32);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(32u, p->getModuleMeta()->getParamMetaById(P::kPitchBitMap1 + k)->getArraySize());
    for (int32_t s = 16; s < 32; ++s)
        EXPECT_TRUE(notesOf(p, s).empty()) << s;
    EXPECT_EQ((std::vector<int32_t>{15, 55, 112}), notesOf(p, 15));
    p->setIntParam(P::kSeqSize, 16);
    EXPECT_EQ((std::vector<int32_t>{3, 43, 124}), notesOf(p, 3));
    EXPECT_EQ(16u, p->getModuleMeta()->getParamMetaById(P::kPitchBitMap4)->getArraySize());
}

TEST_F(PolyNoteTest, ClearEventsAndStepCopiesCarryTheSets)
{
    PolyNote* p = makePoly();
    // One note per word, each on bit 1, so a copy that forgets a word loses exactly one note.
    setNotes(p, 0, {1, 33, 65, 97});
    setNotes(p, 1, {2});
    p->setIndexedFloatParam(P::kStepValue, 0, 5.0f);
    p->setIndexedFloatParam(P::kGateLen, 0, 0.7f);

    p->copySeqStep(0, 4);
    EXPECT_EQ((std::vector<int32_t>{1, 33, 65, 97}), notesOf(p, 4));
    // Shift left moves whole steps, sets included.
    p->saveStepToTemp(0);
    // Step 0 may be overwritten now because its values wait in the temporary store. The order
    // save, move, restore is what makes this a rotation rather than a copy.
    p->moveStepValues(1, 0);
    EXPECT_EQ((std::vector<int32_t>{2}), notesOf(p, 0));
    p->restoreStepFromTemp(1);
    EXPECT_EQ((std::vector<int32_t>{1, 33, 65, 97}), notesOf(p, 1));

    // Clear Seq takes the sets only.
    p->setIntParam(P::kClearSeq, 1);
    for (int32_t s = 0; s < 16; ++s)
        EXPECT_TRUE(notesOf(p, s).empty()) << s;
    // The 0.7 and the 5 were set on step 0 and reached step 1 with the rotation, so these lines
    // also show that the other values of a step travel with its set.
    EXPECT_EQ(0.7f, p->getIndexedFloatParam(P::kGateLen, 1));
    EXPECT_EQ(5.0f, p->getIndexedFloatParam(P::kStepValue, 1));
    // Event 5011 clears the sets and the intervals.
    setNotes(p, 7, {100});
    p->setIndexedFloatParam(P::kStepValue, 7, 3.0f);
    polySend(p, MonoNote::kClearIntervalsEvent);
    EXPECT_TRUE(notesOf(p, 7).empty());
    // This is where the event differs from Clear Seq, which left the interval of step 1 standing.
    EXPECT_EQ(0.0f, p->getIndexedFloatParam(P::kStepValue, 7));
    // The record erase of a step: its set only.
    setNotes(p, 9, {9});
    p->setIndexedFloatParam(P::kGateLen, 9, 0.4f);
    p->rtrEraseStep(9);
    EXPECT_TRUE(notesOf(p, 9).empty());
    EXPECT_EQ(0.4f, p->getIndexedFloatParam(P::kGateLen, 9));
}

TEST_F(PolyNoteTest, ARandomWordIsClearedOrKeptThenOneToThreeNotesToggled)
{
    PolyNote* p = makePoly();
    ostrel_base::RandomNumber* rng = ostrel_base::RandomNumber::create(mm);
    // A fixed seed makes the counts below the same on each run.
    rng->setSeed(99);
    int cleared = 0, kept = 0;
    for (int i = 0; i < 300; ++i) {
        // Sixteen bits are set. A cleared word ends with at most 3, a kept one with at least 16 -
        // 3 = 13, so the two outcomes cannot be confused.
        const uint32_t before = 0xF0F0F0F0u;
        p->setIndexedIntParam(P::kPitchBitMap2, 3, int32_t(before));
        const ParamValue v = p->randomParamValue(P::kPitchBitMap2, 3, rng);
        const uint32_t after = uint32_t(p->getIndexedIntParam(P::kPitchBitMap2, 3));
        // The new value is both stored in the parameter and returned, and the two must agree.
        EXPECT_EQ(after, uint32_t(v.getInt()));
        const int fromZero = std::popcount(after);
        // The first count takes the word as begun from zero, the second counts the bits that
        // differ from the old word. Toggling one note twice lowers a count, hence an upper limit
        // only.
        const int fromKept = std::popcount(after ^ before);
        EXPECT_TRUE(fromZero <= 3 || fromKept <= 3) << std::hex << after;
        cleared += fromZero <= 3 ? 1 : 0;
        kept += fromKept <= 3 ? 1 : 0;
    }
    EXPECT_GT(cleared, 100);
    EXPECT_GT(kept, 50);
    // Other parameters go to the note sequencer.
    p->randomParamValue(P::kGateLen, 2, rng);
    const float g = p->getIndexedFloatParam(P::kGateLen, 2);
    EXPECT_TRUE(g >= 0.0f && g <= 1.0f);
}

// --- transformations ---

TEST_F(PolyNoteTest, TransposingAStepMovesTheWholeSetAndDropsWhatFallsOff)
{
    struct Case {
        std::vector<int32_t> set;
        int32_t by;
        std::vector<int32_t> up, down;
    };
    // The cases cover notes off either end (120 + 12 = 132 and 5 - 12 = -7 are dropped, not
    // wrapped), carries into the next word (31 to 32) and borrows from it (32 to 31 and below).
    const Case cases[] = {
        {{5, 100, 120}, 12, {17, 112}, {88, 108}},
        {{31, 63, 95}, 1, {32, 64, 96}, {30, 62, 94}},
        {{0, 127}, 1, {1}, {126}},
        {{32, 64, 96}, 7, {39, 71, 103}, {25, 57, 89}},
    };
    PolyNote* p = makePoly();
    for (const Case& c : cases) {
        // The direction is drawn at random inside transposeStep, so the step is tried again until
        // both results have been seen, at most 40 times.
        bool sawUp = false, sawDown = false;
        for (int i = 0; i < 40 && !(sawUp && sawDown); ++i) {
            // The step is emptied and filled again for each try, because the transposition changes
            // it in place and a second one would start from the moved set.
            p->setIndexedIntParam(P::kPitchBitMap1, 6, 0);
            p->setIndexedIntParam(P::kPitchBitMap2, 6, 0);
            p->setIndexedIntParam(P::kPitchBitMap3, 6, 0);
            p->setIndexedIntParam(P::kPitchBitMap4, 6, 0);
            // Bits are added with an OR since several notes of a set can share a word.
            for (int32_t n : c.set)
                p->setIndexedIntParam(P::wordParamOf(n), 6,
                                      p->getIndexedIntParam(P::wordParamOf(n), 6) | int32_t(P::bitOf(n)));
            p->transposeStep(6, c.by);
            const std::vector<int32_t> got = notesOf(p, 6);
            if (got == c.up)
                sawUp = true;
            else if (got == c.down)
                sawDown = true;
            else
                ADD_FAILURE() << "by " << c.by << ": neither way, " << ::testing::PrintToString(got);
        }
        EXPECT_TRUE(sawUp && sawDown) << c.by;
    }
}

TEST_F(PolyNoteTest, TransformationsWorkOnTheStepsOfTheRange)
{
    PolyNote* p = makePoly();
    // A range of one step leaves a random choice of step no freedom, so only the choice of note is
    // open.
    p->setIntParam(P::kStartStep, 4);
    p->setIntParam(P::kEndStep, 4);

    // 1100 toggles one note: the same draws again take it away.
    p->initRandomNumberGeneratorWithSeed(7);
    p->performTransformation(P::kTransToggleWeightedNote, nullptr);
    const std::vector<int32_t> once = notesOf(p, 4);
    ASSERT_EQ(1u, once.size());
    EXPECT_LT(once[0], 120);
    // Seeding again repeats the draws, so the same note is picked and the toggle takes it out.
    p->initRandomNumberGeneratorWithSeed(7);
    p->performTransformation(P::kTransToggleWeightedNote, nullptr);
    EXPECT_TRUE(notesOf(p, 4).empty());
    p->performTransformation(P::kTransToggleNote, nullptr);
    // The step was empty, so toggling any note must leave exactly one.
    EXPECT_EQ(1u, notesOf(p, 4).size());

    // 1102 takes the lowest note of the first word that holds one, high or low words first.
    setNotes(p, 4, {3, 9, 70, 100});
    // From the low end, word 0 gives its lowest note, 3; from the high end, word 3 gives 100. The
    // 9 and the 70 can be taken by neither way.
    p->performTransformation(P::kTransRemoveNote, nullptr);
    const std::vector<int32_t> left = notesOf(p, 4);
    EXPECT_TRUE(left == (std::vector<int32_t>{9, 70, 100}) || left == (std::vector<int32_t>{3, 9, 70}))
        << ::testing::PrintToString(left);
    // On empty steps it gives up.
    setNotes(p, 4, {});
    // With no note to find, the search has to end by itself and leave the set empty.
    p->performTransformation(P::kTransRemoveNote, nullptr);
    EXPECT_TRUE(notesOf(p, 4).empty());

    // 1002 to 1009 transpose the range's step; 1103 and 1104 do nothing.
    setNotes(p, 4, {60});
    // Code 1004 moves by three semitones, up or down at random: 60 becomes 63 or 57.
    p->performTransformation(1004, nullptr);
    const std::vector<int32_t> moved = notesOf(p, 4);
    EXPECT_TRUE(moved == std::vector<int32_t>{63} || moved == std::vector<int32_t>{57});
    p->performTransformation(P::kTransNone1, nullptr);
    p->performTransformation(P::kTransNone2, nullptr);
    EXPECT_EQ(moved, notesOf(p, 4));

    // 1001 swaps two steps' sets.
    p->setIntParam(P::kEndStep, 5);
    setNotes(p, 4, {1, 2});
    setNotes(p, 5, {100});
    bool swapped = false;
    // A single call may leave the sets as they were, so it is repeated. The loop stops at the
    // first exchange, as another one would put the sets back.
    for (int i = 0; i < 10 && !swapped; ++i) {
        p->performTransformation(P::kTransSwapSets, nullptr);
        swapped = notesOf(p, 4) == std::vector<int32_t>{100};
    }
    EXPECT_TRUE(swapped);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), notesOf(p, 5));

    // The note sequencer's own go on to it.
    p->setIndexedFloatParam(P::kGateLen, 4, 0.5f);
    p->setIndexedFloatParam(P::kGateLen, 5, 0.25f);
    p->performTransformation(NoteSequencer::kTransSwapGates, nullptr);
    // Either value is accepted, because the gate exchange may also leave both steps unchanged; a
    // third value would mean a gate was damaged.
    const float g4 = p->getIndexedFloatParam(P::kGateLen, 4);
    EXPECT_TRUE(g4 == 0.5f || g4 == 0.25f);
}

TEST_F(PolyNoteTest, GenerateAndEvolveOfferTheSetTransformations)
{
    PolyNote* p = makePoly();
    ostrel_base::ParamValueArray* codes = ostrel_base::ParamValueArray::create(mm, 0, 32);
    p->addSupportedEvoTrans(codes);
    ASSERT_GE(codes->getCount(), 12u);
    // The set transformations stand first and in this order; codes of the note sequencer may
    // follow, which is why the count is only a minimum.
    const int32_t want[] = {1100, 1101, 1102, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(want[i], codes->getValue(i).asInt()) << i;
    EXPECT_STREQ("PolyNote", p->getGeneratorKey()->getChars());
}

TEST_F(PolyNoteTest, ThePanelsFirstMessagesEndWithTheModuleSize)
{
    PolyNote* p = makePoly();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 8);
    p->olh_addAllPropertiesForUi(nullptr, p->getEntityId(), list);
    ASSERT_GE(list->size(), 2u);
    // The cast gives null for another kind of message, so the check after it also guards the
    // position: a message added behind the size fails here.
    auto* last = dynamic_cast<ostrel_event::PropertyChangedMessage*>(list->last());
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(ostrel_model::StandardModule::kModuleSize, last->getPropertyId());
    auto* size = dynamic_cast<ostrel_base::Integer*>(last->getValueObject());
    ASSERT_NE(nullptr, size);
    EXPECT_EQ(int32_t(p->getModuleSize()), size->getValue());
}

// --- hygiene ---

TEST_F(PolyNoteTest, PlayingChordsTakesNothingFromTheGeneralHeap)
{
    PolyNote* p = makePoly(1.0f, 1);
    // Three notes climb and one falls from step to step, so each change has notes to start and
    // notes to end.
    for (int32_t s = 0; s < 16; ++s)
        setNotes(p, s, {s + 40, s + 44, s + 47, 90 - s});
    // Steps 0, 3, 6 and so on close early and the others are tied, so the measured run passes
    // through gate ends as well as legato changes.
    for (uint32_t s = 0; s < 16; s += 3)
        p->setIndexedFloatParam(P::kGateLen, s, 0.4f);
    p->setIntParam(P::kQuantizeMode, 2);
    start();
    cyclesN(40); // pools stocked by the first steps
    const ostrel_test::AllocCounts counts = renderAllocs(p, 200);
    EXPECT_GT(p->getSoundingNotes()->size() + 1, 0u);
    // Where the counter is not available its zero would prove nothing, so the count is checked
    // only when it really counts.
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_poly_test
