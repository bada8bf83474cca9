// The chord sequencer: its definition, chords loaded by family and type with their name tags,
// the voicing, the fitting to the scale, the library arriving as the dispatcher's copy and
// finding stored chords again after a reordering, both stream forms with a later writer's
// segment and damaged values, and the chords played as MIDI on the master clock.

#include "module/sequencer/ChordSeqFixture.h"

#include "base/BaseFixture.h"
#include "base/RandomNumber.h"
#include "model/framework/ParamMeta.h"
#include "module/sequencer/GateGenerator.h"
#include "support/AllocCounter.h"
#include "support/StreamRoundTrip.h"

namespace ostrel_chord_test {
namespace {

using V = std::vector<float>;

TEST_F(ChordSeqTest, DefinitionAddsTheChordRowsAfterMonoNotesRows)
{
    ChordSeq* c = makeChord();
    ostrel_model::ModuleMeta* meta = c->getModuleMeta();
    EXPECT_STREQ("Chord Sequencer", meta->getNameCStr());
    EXPECT_EQ(CS::kTypeCode, c->getTypeCode());
    // The chord rows are found from the position of kLabelMode, so rows inserted earlier in the
    // definition do not break the check. The count after the loop then shows that nothing follows
    // the 25 rows.
    const int32_t first = M::ownParamPosition(M::kLabelMode) + 1;
    // This is the order of the rows in the definition, not numeric order: 473 sits between 457 and
    // 458. Moving a row means moving its entry here too.
    const uint32_t order[] = {457, 473, 458, 474, 459, 485, 486, 487, 488, 468, 460, 461, 462,
                              463, 464, 465, 466, 477, 478, 479, 480, 481, 482, 483, 710};
    for (uint32_t i = 0; i < 25; ++i)
        EXPECT_EQ(order[i], meta->getParamMetaAt(uint32_t(first) + i)->getParamId()) << i;
    EXPECT_EQ(uint32_t(first) + 25, meta->getParamCount());
    // Every step starts as a major triad on the root of the "Triad" family, arpeggiated.
    EXPECT_EQ(V({0, 4, 7}), notes(c, 15));
    EXPECT_EQ(V({0, 4, 7}), adjusted(c, 15));
    // A triad fills the first three note slots, so the fourth is the first unused one. It holds
    // -99999 because 0 is a real note, the chord's root.
    EXPECT_EQ(-99999.0f, c->getIndexedFloatParam(CS::kChordNote1 + 3, 0));
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordFamily, 3));
    // The starting triad comes from the definition and not from a library load, so the step has no
    // name tag yet.
    EXPECT_EQ(-1, c->getIndexedIntParam(CS::kChordTag, 3));
    EXPECT_EQ(3, c->getIndexedIntParam(CS::kChordSize, 3));
    EXPECT_EQ(2, c->getIntParam(CS::kArpMode));
    EXPECT_EQ(1, c->getIntParam(CS::kAutoFit));
    EXPECT_EQ(75, meta->getParamMetaById(CS::kChordDegree)->getRandomizePercent());
    EXPECT_EQ(15, meta->getParamMetaById(CS::kArpStepValue)->getRandomizePercent());
    EXPECT_EQ(6u, c->numChordFamilies());
}

// Each inversion step moves one outer note by an octave: +1 takes 0 up to 12, giving 4 7 12, and
// -1 takes 7 down to -5. With three notes, -3 has moved each of them once, which is the whole
// chord an octave lower. The spacing cases work from the top note down: 1 lifts 7 to 19, 2 also
// lifts 4 to 16, and 4 has lifted both upper notes by two octaves.
TEST_F(ChordSeqTest, VoicingInvertsSpacesAndMovesOctaves)
{
    struct Case {
        const char* name;
        uint32_t id;
        int32_t value;
        V want;
    };
    const Case cases[] = {
        {"root position", CS::kChordInversion, 0, {0, 4, 7}},
        {"first inversion", CS::kChordInversion, 1, {4, 7, 12}},
        {"second inversion", CS::kChordInversion, 2, {7, 12, 16}},
        {"inversion -1", CS::kChordInversion, -1, {-5, 0, 4}},
        {"inversion -3", CS::kChordInversion, -3, {-12, -8, -5}},
        {"spacing 1 lifts the top note", CS::kChordSpacing, 1, {0, 4, 19}},
        {"spacing 2 lifts both upper notes", CS::kChordSpacing, 2, {0, 16, 19}},
        {"spacing 4 lifts them two octaves and more", CS::kChordSpacing, 4, {0, 28, 31}},
        {"octave offset", CS::kOctaveOffset, -1, {-12, -8, -5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a new sequencer, so an inversion or spacing from the case before cannot
        // add to this one.
        ChordSeq* c = makeChord();
        set(c, CS::kChordType, 0, 0);
        set(c, k.id, 0, k.value);
        EXPECT_EQ(k.want, adjusted(c, 0));
        // Voicing writes only the adjusted notes. The loaded notes remain the source for the next
        // voicing, so repeated changes do not pile up.
        EXPECT_EQ(V({0, 4, 7}), notes(c, 0)) << "the chord's notes stay";
    }
}

TEST_F(ChordSeqTest, ChordsLoadByFamilyAndTypeAndTagTheirNames)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordFamily, 0, 3); // "7ths": fitted to its first chord without a scale
    EXPECT_EQ(0, c->getIndexedIntParam(CS::kChordType, 0));
    EXPECT_EQ(V({0, 4, 7, 11}), notes(c, 0));
    EXPECT_EQ(4, c->getIndexedIntParam(CS::kChordSize, 0));
    EXPECT_EQ("7ths/Maj7", tagName(c, 0));
    set(c, CS::kChordType, 0, 12);
    EXPECT_EQ("7ths/aug7", tagName(c, 0));
    EXPECT_EQ(V({0, 4, 8, 10}), adjusted(c, 0));
    set(c, CS::kChordFamily, 1, 5);
    set(c, CS::kChordType, 1, 0);
    EXPECT_EQ("11&13/Maj11", tagName(c, 1));
    EXPECT_EQ(6, c->getIndexedIntParam(CS::kChordSize, 1));
    // Loading again frees the old tag first: the tags stay dense.
    for (int32_t t = 0; t < 12; ++t)
        set(c, CS::kChordType, 0, t);
    // After the twelve further loads on step 0 there are still two tags, one for step 0 and one
    // for step 1. A load that left its old tag behind would raise this count each time.
    EXPECT_EQ(2u, c->getChordTagMap()->numTags());
    EXPECT_EQ("7ths/m7b5", tagName(c, 0));
}

TEST_F(ChordSeqTest, BadFamiliesAndTypesChangeNothing)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordType, 2, 1);
    // The library has six families, 0 to 5, so 6 is the first index past the end; 99 and -3 lie
    // further out on either side.
    for (int32_t bad : {6, 99, -3}) {
        SCOPED_TRACE(bad);
        store(c, CS::kChordFamily, 2, bad);
        c->loadChordByFamilyAndName(bad, 0, 2);
        EXPECT_EQ(V({0, 3, 7}), notes(c, 2));
        EXPECT_EQ("Triad/Min", tagName(c, 2));
        // The bad index does stay in the family parameter, and the chord count for it is 0. Only
        // the notes and the tag are still those of the last good load.
        EXPECT_EQ(0u, c->numChordsInCurrFamily(2));
    }
    store(c, CS::kChordFamily, 2, 1);
    c->loadChordByFamilyAndName(1, 6, 2); // "Triad" has six chords
    EXPECT_EQ(V({0, 3, 7}), notes(c, 2));
    // Without a library nothing loads and the fitting answers 0.
    ChordSeq* bare = makeChord(0.5f, false);
    set(bare, CS::kChordType, 0, 3);
    EXPECT_EQ(V({0, 4, 7}), notes(bare, 0));
    // Without a library the answer is 0, whereas a family that a present library does not hold
    // gives -1. Callers have to tell the two apart.
    EXPECT_EQ(0, bare->findChordWithBestFit(1, 2, 1));
}

TEST_F(ChordSeqTest, FittingPicksTheFamilysChordOfTheScale)
{
    struct Case {
        int32_t family, degree, scale;
        int32_t want;
    };
    const Case cases[] = {
        {1, 0, 1, 0},  // C major: "Maj"
        {1, 1, 1, 1},  // D in C major: "Min"
        {1, 6, 1, 3},  // B in C major: "Dim"
        {1, 4, 2, 1},  // G in C minor: "Min"
        {1, 3, 0, 0},  // no scale: the first chord
        {3, 4, 1, 1},  // G in C major among the 7ths: "Dom7"
        {0, 2, 1, 0},  // dyads: the unison fits anywhere
    };
    ChordSeq* c = makeChord();
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.family << "/" << k.degree << "/" << k.scale);
        // The table counts degrees from 0, as kChordDegree does, but findChordWithBestFit takes 1
        // for the first degree of the scale, hence the added one.
        EXPECT_EQ(k.want, c->findChordWithBestFit(k.family, k.degree + 1, k.scale));
    }
    EXPECT_EQ(-1, c->findChordWithBestFit(9, 1, 1));
    // Through the parameters: the degree fits the type, and the voicing takes the degree.
    c->setIntParam(M::kQuantizeMode, 1);
    set(c, CS::kChordDegree, 0, 1);
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordType, 0));
    // Degree 1 of C major is D, two semitones above the root. The fitted type 1 is the minor triad
    // 0 3 7, and adding 2 gives 2 5 9, which is D F A.
    EXPECT_EQ(V({2, 5, 9}), adjusted(c, 0));
    // A scale change fits every step again.
    set(c, CS::kChordDegree, 1, 4);
    set(c, M::kQuantizeMode, 0, 2);
    // In C major degree 4 is G with B, a major triad. C minor has B flat instead, so the same
    // degree now fits type 1. Step 1 itself was not touched, so the scale change alone caused the
    // new fit.
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordType, 1)) << "G minor in C minor";
    // Without automatic fitting a degree change takes the family's first chord.
    c->setIntParam(CS::kAutoFit, 0);
    set(c, CS::kChordType, 2, 3);
    set(c, CS::kChordDegree, 2, 5);
    EXPECT_EQ(0, c->getIndexedIntParam(CS::kChordType, 2));
}

// Two ways of carrying a change to the selection are checked. A family is copied as a value and
// its chord is loaded in each selected step, while an inversion is passed on as a difference.
TEST_F(ChordSeqTest, AFamilyChangeCarriesToTheSelectedSteps)
{
    ChordSeq* c = makeChord();
    for (uint32_t s : {2u, 3u, 9u})
        c->setIndexedIntParam(M::kStepSelect, s, 1);
    set(c, CS::kChordFamily, 2, 3);
    for (uint32_t s : {2u, 3u, 9u}) {
        EXPECT_EQ(3, c->getIndexedIntParam(CS::kChordFamily, s)) << s;
        EXPECT_EQ(V({0, 4, 7, 11}), notes(c, s)) << s;
    }
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordFamily, 4)) << "not selected";
    // An inversion moves the selected steps by the same amount, within -6..6.
    store(c, CS::kChordInversion, 9, 6);
    set(c, CS::kChordInversion, 2, 2);
    // Step 2 went from 0 to 2, so the selected steps move by +2. Step 3 goes from 0 to 2, step 9
    // would go from 6 to 8 and is held at 6, and step 4 is not selected and stays at 0.
    EXPECT_EQ(2, c->getIndexedIntParam(CS::kChordInversion, 3));
    EXPECT_EQ(6, c->getIndexedIntParam(CS::kChordInversion, 9));
    EXPECT_EQ(0, c->getIndexedIntParam(CS::kChordInversion, 4));
}

TEST_F(ChordSeqTest, ThePitchRowResetKeepsTheChordsAndVoicesThemAgain)
{
    ChordSeq* c = makeChord();
    c->setIntParam(M::kQuantizeMode, 1);
    set(c, CS::kChordType, 0, 1);
    set(c, CS::kChordInversion, 0, 1);
    set(c, CS::kOctaveOffset, 0, 1);
    set(c, CS::kChordDegree, 1, 4);
    // The event sets the five pitch parameters back to 0 without loading a chord. Step 0 therefore
    // shows type 0 afterwards but still holds the minor notes, and the voicing is calculated again
    // from those.
    send(c, M::kClearIntervalsEvent);
    for (uint32_t id : {CS::kChordDegree, CS::kChordType, CS::kChordInversion, CS::kChordSpacing, CS::kOctaveOffset})
        EXPECT_EQ(0, c->getIndexedIntParam(id, 0)) << id;
    EXPECT_EQ(V({0, 3, 7}), notes(c, 0)) << "the minor chord's notes stay";
    EXPECT_EQ(V({0, 3, 7}), adjusted(c, 0));
    EXPECT_EQ(V({0, 4, 7}), adjusted(c, 1)) << "degree 0 again";
}

TEST_F(ChordSeqTest, RandomizingAnInversionStepsByOneWithinItsRange)
{
    ChordSeq* c = makeChord();
    // Both generators get the same seed, so the number drawn from ref tells in advance which one
    // the module will draw from gen.
    ostrel_base::RandomNumber* ref = ostrel_base::RandomNumber::create(mm);
    ostrel_base::RandomNumber* gen = ostrel_base::RandomNumber::create(mm);
    for (uint32_t seed = 1; seed < 40; ++seed) {
        store(c, CS::kChordInversion, 0, 6);
        ref->setSeed(seed);
        gen->setSeed(seed);
        const float r = ref->nextFloat();
        c->randomParamValue(CS::kChordInversion, 0, gen);
        // The step starts at 6, the top of the range. A draw of up to 0.5 must leave it there and
        // not reach 7, and a larger draw takes it down by one to 5.
        EXPECT_EQ(r <= 0.5f ? 6 : 5, c->getIndexedIntParam(CS::kChordInversion, 0)) << seed;
    }
    store(c, CS::kChordFamily, 1, 3);
    for (uint32_t seed = 1; seed < 20; ++seed) {
        gen->setSeed(seed);
        c->randomParamValue(CS::kChordType, 1, gen);
        const int32_t t = c->getIndexedIntParam(CS::kChordType, 1);
        EXPECT_GE(t, 0);
        EXPECT_LT(t, 13);
        // The step began with a three-note triad, so four notes show that the random type also
        // loaded its chord and did not just change the number.
        EXPECT_EQ(size_t(4), notes(c, 1).size()) << "a seventh chord was loaded";
    }
}

TEST_F(ChordSeqTest, TransformationsChangeChordsAndSwapWholeChords)
{
    ChordSeq* c = makeChord();
    ostrel_base::ParamValueArray* offered = ostrel_base::ParamValueArray::create(mm, 32);
    c->addSupportedEvoTrans(offered);
    ASSERT_GE(offered->getCount(), 6u);
    const uint32_t kOffered[] = {1001, 1200, 1201, 1202, 1203, 1204};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(int32_t(kOffered[i]), offered->getValue(i).asInt());
    // With the end step at 1 only steps 0 and 1 are in play, so the swap has a single possible
    // pair and its result can be checked exactly.
    c->setIntParam(M::kEndStep, 1);
    set(c, CS::kChordFamily, 0, 3);
    set(c, CS::kChordType, 0, 3);
    set(c, CS::kChordInversion, 0, 2);
    const V seventh = adjusted(c, 0);
    c->performTransformation(1001, nullptr);
    EXPECT_EQ(3, c->getIndexedIntParam(CS::kChordFamily, 1));
    EXPECT_EQ(3, c->getIndexedIntParam(CS::kChordType, 1));
    EXPECT_EQ(2, c->getIndexedIntParam(CS::kChordInversion, 1));
    EXPECT_EQ(seventh, adjusted(c, 1)) << "the chord and its voicing moved";
    EXPECT_EQ(V({0, 4, 7}), adjusted(c, 0));
    // The outcome of these five is not predicted. Each runs ten times, so that values have a
    // chance to drift past their limits, and then only the limits are checked.
    for (uint32_t t : {1200u, 1201u, 1202u, 1203u, 1204u})
        for (int k = 0; k < 10; ++k)
            c->performTransformation(t, nullptr);
    for (uint32_t s : {0u, 1u}) {
        EXPECT_GE(c->getIndexedIntParam(CS::kChordInversion, s), -6);
        EXPECT_LE(c->getIndexedIntParam(CS::kChordSpacing, s), 16);
        EXPECT_LE(std::abs(c->getIndexedIntParam(CS::kOctaveOffset, s)), 4);
        // The stored size and the number of filled note slots must agree after any mix of
        // transformations, since the voicing works from both.
        EXPECT_EQ(size_t(c->getIndexedIntParam(CS::kChordSize, s)), notes(c, s).size());
    }
}

TEST_F(ChordSeqTest, CopiedStepsGetTagsOfTheirOwnAndShiftedStepsCarryTheirs)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordFamily, 0, 4);
    set(c, CS::kChordType, 0, 8);
    // The copy needs a tag of its own because loading a chord frees the step's old tag. With a
    // shared tag, the change of step 5 below would take the name away from step 0 as well.
    c->copySeqStep(0, 5);
    EXPECT_EQ("9ths/add9", tagName(c, 5));
    EXPECT_NE(c->getIndexedIntParam(CS::kChordTag, 0), c->getIndexedIntParam(CS::kChordTag, 5));
    EXPECT_EQ(notes(c, 0), notes(c, 5));
    set(c, CS::kChordType, 5, 0);
    EXPECT_EQ("9ths/add9", tagName(c, 0)) << "a change of the copy leaves the original's name";
    // A shift moves each chord with its tag: steps 0 to 2 rotate one step right, as the
    // sequencer's shift moves them (the last step saved, the others moved, the saved one
    // restored at the front).
    set(c, CS::kChordFamily, 1, 0);
    set(c, CS::kChordType, 1, 7);
    set(c, CS::kChordType, 2, 1);
    // The names and notes are read before the moves, as the moves overwrite the steps they come
    // from.
    const std::string before[3] = {tagName(c, 0), tagName(c, 1), tagName(c, 2)};
    const V notes0 = notes(c, 0);
    // The order matters: step 2 is saved before step 1 is written over it, and step 1 moves on
    // before step 0 takes its place. Moving 0 to 1 first would put the same chord in both steps 1
    // and 2.
    c->saveStepToTemp(2);
    c->moveStepValues(1, 2);
    c->moveStepValues(0, 1);
    c->restoreStepFromTemp(0);
    EXPECT_EQ(before[0], tagName(c, 1));
    EXPECT_EQ(before[1], tagName(c, 2));
    EXPECT_EQ(before[2], tagName(c, 0));
    EXPECT_EQ(notes0, notes(c, 1));
    // These two notes are the dyad that was loaded into step 1, now found one step to the right.
    EXPECT_EQ(V({0, 7}), notes(c, 2));
    EXPECT_EQ(before[2], "Triad/Min");
}

TEST_F(ChordSeqTest, GrownStepsStartAsTheDefinitionsChordWithPatterns)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordType, 15, 1);
    set(c, M::kSeqSize, 0, 32);
    ASSERT_EQ(32, c->getIntParam(M::kSeqSize));
    // Steps 16 and 31 are the first and the last of the new ones. Step 15 was made minor
    // beforehand, so growth that repeated the last old step would show here as 0 3 7.
    for (uint32_t s : {16u, 31u}) {
        EXPECT_EQ(V({0, 4, 7}), notes(c, s)) << s;
        EXPECT_EQ(V({0, 4, 7}), adjusted(c, s)) << s;
        EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordFamily, s)) << s;
        EXPECT_EQ(0.0f, c->getIndexedFloatParam(CS::kArpStepValue, s)) << s;
        EXPECT_NE(nullptr, c->getStepPattern(int32_t(s))) << s;
    }
    EXPECT_EQ(V({0, 3, 7}), notes(c, 15)) << "old steps keep their chords";
}

TEST_F(ChordSeqTest, TheTimingRowResetClearsTheSpreadInAnArpeggioMode)
{
    ChordSeq* c = makeChord();
    set(c, M::kTimingEditMode, 0, 4);
    for (uint32_t s = 0; s < 16; ++s) {
        setF(c, CS::kArpStepValue, s, 0.5f);
        c->setIndexedFloatParam(M::kDivide, s, 3.0f);
    }
    EXPECT_EQ(2u, c->getStepPattern(3)->getMode());
    // The same event resets a different parameter depending on the arpeggio mode. Here the mode is
    // still the starting value 2, so the spread goes to 0 and Divide keeps its 3; the second send,
    // with the mode at 0, resets Divide to 1.
    send(c, 5017);
    EXPECT_EQ(0.0f, c->getIndexedFloatParam(CS::kArpStepValue, 3));
    EXPECT_EQ(0u, c->getStepPattern(3)->getMode()) << "the patterns were built again";
    EXPECT_EQ(3.0f, c->getIndexedFloatParam(M::kDivide, 3));
    // Without an arpeggio mode the row is Divide, as for every note sequencer.
    set(c, CS::kArpMode, 0, 0);
    send(c, 5017);
    EXPECT_EQ(1.0f, c->getIndexedFloatParam(M::kDivide, 3));
}

// --- the library arriving, streams ---

TEST_F(ChordSeqTest, AReorderedLibraryFindsStoredChordsByName)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordType, 0, 2);   // "Triad/Aug"
    set(c, CS::kChordFamily, 1, 4); // "9ths"
    set(c, CS::kChordType, 1, 8);   // "9ths/add9"
    // Step 3 carries a tag with no name behind it, so writing, reading and the search after the
    // new library must all cope with a failed lookup.
    c->setIndexedIntParam(CS::kChordTag, 3, 9999); // a tag the map never held
    for (auto form : {ostrel_test::StreamForm::kBinary, ostrel_test::StreamForm::kText}) {
        SCOPED_TRACE(ostrel_test::formName(form));
        ostrel_base::Object* read = nullptr;
        if (form == ostrel_test::StreamForm::kBinary) {
            read = ostrel_test::readBinaryRoot(mm, ostrel_test::writeBinary(mm, c, nullptr, 1u << 22));
        } else {
            const std::string path = dir.file("chords.txt");
            ostrel_test::writeTextFile(mm, path, c);
            read = ostrel_test::readTextRoot(ostrel_test::textFileReader(mm, path), CS::kTypeCode);
        }
        auto* back = dynamic_cast<ChordSeq*>(ostrel_test::retained(read));
        ASSERT_NE(nullptr, back);
        back->fileWasLoaded(mm);
        EXPECT_EQ("Triad/Aug", tagName(back, 0));
        EXPECT_EQ("9ths/add9", tagName(back, 1));
        deliver(back, library(true));
        // Families reversed (Triad 1 -> 4, 9ths 4 -> 1), chords reversed in each family.
        EXPECT_EQ(4, back->getIndexedIntParam(CS::kChordFamily, 0));
        // "Triad" has six chords, so reversing takes "Aug" from 2 to 5 - 2 = 3. The step is found
        // by its stored name, since position 2 of family 1 is another chord in the new library.
        EXPECT_EQ(3, back->getIndexedIntParam(CS::kChordType, 0));
        EXPECT_EQ(1, back->getIndexedIntParam(CS::kChordFamily, 1));
        EXPECT_EQ(1, back->getIndexedIntParam(CS::kChordType, 1));
        EXPECT_EQ(V({0, 4, 8}), notes(back, 0)) << "the notes were stored, not reloaded";
        back->release();
    }
    // A name the library no longer holds keeps the stored positions, with a warning.
    ostrel_test::LogCapture logs;
    // The name is replaced in the tag map itself, while the step keeps its family 1 and type 2.
    // The search by name must then fail and leave these two numbers as they are, even though the
    // families have been reversed.
    c->getChordTagMap()->getItems()->set(uint32_t(c->getIndexedIntParam(CS::kChordTag, 0)),
                                         String::create(mm, "Triad/Gone"));
    deliver(c, library(true));
    EXPECT_EQ(1, c->getIndexedIntParam(CS::kChordFamily, 0));
    EXPECT_EQ(2, c->getIndexedIntParam(CS::kChordType, 0));
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "ChordSeq, could not find chord: Triad/Gone"));
}

TEST_F(ChordSeqTest, ALaterWritersLongerSegmentIsReadToItsEndAndDamagedValuesAreLimited)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordType, 0, 1);
    ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm, c, nullptr, 1u << 22);
    // Eight more bytes in the module's own segment, as a later version would write them.
    const uint32_t size = c->streamSize();
    // Both start positions are worked out from the end of the buffer, the module's own segment
    // being the last one written. They must be taken before the extra bytes are added, because
    // bytes.size() grows with them.
    const size_t record = bytes.size() - size;
    const size_t own = bytes.size() - CS::kSegmentSize;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(0xAB);
    // The record contains the segment, so both length fields have to grow by the same 8 bytes. If
    // only the segment grew, it would reach past the end of its record.
    ostrel_test::storeU32(bytes, record + 4, size + 8);
    ostrel_test::storeU32(bytes, own + 4, CS::kSegmentSize + 8);
    auto* back = dynamic_cast<ChordSeq*>(ostrel_test::readBinaryRoot(mm, bytes));
    ASSERT_NE(nullptr, back);
    back->fileWasLoaded(mm);
    EXPECT_EQ("Triad/Min", tagName(back, 0));
    // Values no panel could set: limited where they are used.
    store(back, CS::kChordSize, 0, 99);
    store(back, CS::kChordDegree, 0, 40);
    store(back, CS::kChordInversion, 0, -50);
    store(back, CS::kChordSpacing, 0, 1000);
    // The size of 99 is limited to 7, so the fourth slot counts as part of the chord and its NaN
    // really enters the voicing. No adjusted note may come out as NaN or infinite.
    storeF(back, CS::kChordNote1 + 3, 0, std::nanf(""));
    back->calcAdjustedNotes(0);
    for (uint32_t k = 0; k < CS::kMaxNotes; ++k)
        EXPECT_TRUE(std::isfinite(back->getIndexedFloatParam(CS::kChordAdjNote1 + k, 0))) << k;
    EXPECT_EQ(7, back->chordSize(0));
    EXPECT_EQ(6, back->chordDegree(0));
    storeF(back, CS::kArpStepValue, 0, std::nanf(""));
    back->buildStepPattern(0);
    EXPECT_NE(nullptr, back->getStepPattern(0));
    EXPECT_EQ(0u, back->getStepPattern(0)->getMode()) << "a damaged spread plays the whole chord";
}

TEST_F(ChordSeqTest, ACloneHasATagMapOfItsOwn)
{
    ChordSeq* c = makeChord();
    set(c, CS::kChordType, 0, 4);
    auto* copy = dynamic_cast<ChordSeq*>(c->clone());
    ASSERT_NE(nullptr, copy);
    // Each sequencer frees tags as it loads chords, so with a shared map a change in one would
    // remove names that the other still uses.
    EXPECT_NE(c->getChordTagMap(), copy->getChordTagMap());
    EXPECT_EQ("Triad/sus4", tagName(copy, 0));
}

// --- playing ---

TEST_F(ChordSeqTest, WithoutAnArpeggioTheWholeChordSoundsAtEveryGate)
{
    ChordSeq* c = makeChord(0.5f);
    c->setIntParam(CS::kArpMode, 0);
    set(c, CS::kChordType, 1, 1); // C minor on step 1
    // Step 2 starts at frame 1500, and Divide 2 adds a second gate half a step later, at 1875. The
    // window checked for it ends at 2245, just before step 3 starts at 2250.
    c->setIndexedFloatParam(M::kDivide, 2, 2.0f);
    start();
    runTo(kMonoStepFrames * 3 + 10);
    const uint64_t t0 = events(c, MidiEvent::kNoteOn).at(0).first;
    EXPECT_EQ(V({60, 64, 67}), notesIn(c, MidiEvent::kNoteOn, t0, t0 + 1));
    // Gate length 0.5 ends the notes half way through the 750-frame step, at frame 375, so the
    // window is a few frames around that.
    EXPECT_EQ(V({60, 64, 67}), notesIn(c, MidiEvent::kNoteOff, t0 + 374, t0 + 377));
    EXPECT_EQ(V({60, 63, 67}), notesIn(c, MidiEvent::kNoteOn, t0 + 745, t0 + 756));
    // Divide 2: the chord twice in the step.
    EXPECT_EQ(V({60, 64, 67, 60, 64, 67}), notesIn(c, MidiEvent::kNoteOn, t0 + 1490, t0 + 2245));
}

TEST_F(ChordSeqTest, AnArpeggioPlaysOneNoteAPerSegmentUpOrDown)
{
    // The sign of the spread sets the direction and its size the share of the step used. With 0.5
    // over three notes, each gets 0.5 / 3 = 1/6 of the step.
    for (float spread : {0.5f, -0.5f}) {
        SCOPED_TRACE(spread);
        ChordSeq* c = makeChord(0.5f);
        c->setIntParam(CS::kArpMode, 2);
        for (uint32_t s = 0; s < 16; ++s)
            setF(c, CS::kArpStepValue, s, spread);
        c->setIndexedFloatParam(M::kDivide, 0, 4.0f); // ignored by an arpeggio
        start();
        runTo(kMonoStepFrames + 10);
        const auto ons = events(c, MidiEvent::kNoteOn);
        ASSERT_GE(ons.size(), 3u);
        const uint64_t t0 = ons[0].first;
        // Each note takes 1/6 of the step (750 / 6 = 125 frames) and sounds for half of it.
        EXPECT_EQ((spread > 0 ? V{60, 64, 67} : V{67, 64, 60}),
                  notesIn(c, MidiEvent::kNoteOn, t0, t0 + kMonoStepFrames - 5));
        EXPECT_NEAR(125.0, double(ons[1].first - t0), 1.0);
        EXPECT_NEAR(250.0, double(ons[2].first - t0), 1.0);
        const auto offs = events(c, MidiEvent::kNoteOff);
        ASSERT_GE(offs.size(), 3u);
        // Half of a 125-frame segment is 62.5 frames, so the tolerance leaves room for rounding
        // either way.
        EXPECT_NEAR(62.0, double(offs[0].first - t0), 1.5);
        // The second spread needs a new engine and clock, so the fixture is taken down and set up
        // inside the loop. The sent events and the frame base are cleared by hand to keep the
        // first round out of the second. The last SetUp is matched by the TearDown that the test
        // framework calls itself.
        TearDown();
        SetUp();
        sent.clear();
        base = 0;
    }
}

TEST_F(ChordSeqTest, BrokenChordNotesSoundOnAndEndTogether)
{
    ChordSeq* c = makeChord(0.5f);
    c->setIntParam(CS::kArpMode, 3);
    for (uint32_t s = 0; s < 16; ++s)
        setF(c, CS::kArpStepValue, s, 0.5f);
    start();
    runTo(kMonoStepFrames * 2 + 10);
    const auto ons = events(c, MidiEvent::kNoteOn);
    const auto offs = events(c, MidiEvent::kNoteOff);
    ASSERT_GE(ons.size(), 4u);
    ASSERT_GE(offs.size(), 3u);
    const uint64_t t0 = ons[0].first;
    EXPECT_EQ(V({60, 64, 67}), notesIn(c, MidiEvent::kNoteOn, t0, t0 + kMonoStepFrames - 5));
    // All three end at the same frame, before the next step's first note.
    EXPECT_EQ(offs[0].first, offs[1].first);
    EXPECT_EQ(offs[0].first, offs[2].first);
    // The first note ends only after the third has started, which sets this mode apart from the
    // arpeggio, where each note ends within its own segment.
    EXPECT_GT(offs[0].first, ons[2].first);
    EXPECT_LE(offs[0].first, t0 + kMonoStepFrames);
}

TEST_F(ChordSeqTest, LegatoTiesTheNotesTwoChordsShare)
{
    // The gate fills the whole step, so the notes are still sounding when the next chord arrives
    // and there is something to tie.
    ChordSeq* c = makeChord(1.0f);
    c->setIntParam(CS::kArpMode, 0);
    c->setIntParam(M::kLegatoMode, 1);
    for (uint32_t s = 1; s < 16; s += 2)
        set(c, CS::kChordType, s, 1); // minor on odd steps
    start();
    runTo(kMonoStepFrames * 2 + 10);
    const uint64_t t0 = events(c, MidiEvent::kNoteOn).at(0).first;
    EXPECT_EQ(V({60, 64, 67}), notesIn(c, MidiEvent::kNoteOn, t0, t0 + 1));
    // Step 1: only the third changes.
    EXPECT_EQ(V({63}), notesIn(c, MidiEvent::kNoteOn, t0 + 1, t0 + kMonoStepFrames + 2));
    // From 60 64 67 to 60 63 67, only 64 has to end. The window runs two frames past the step
    // border, so that a wrong end of 60 or 67 at the change would be caught.
    EXPECT_EQ(V({64}), notesIn(c, MidiEvent::kNoteOff, t0 + 1, t0 + kMonoStepFrames + 2));
}

TEST_F(ChordSeqTest, LegatoTiesSharedNotesWhateverTheirVelocity)
{
    // A note of the next step's chord that already sounds is the same note at another
    // velocity: it is tied over, neither sent again nor ended in the frame it starts.
    const struct {
        const char* what;
        float velocity1;
        int32_t type1;
        // These are the events after the first frame, up to the start of step 1. Empty lists mean
        // that the whole chord is tied and the new velocity sends nothing.
        V ons, offs;
    } cases[] = {
        {"same chord, softer", 0.6f, 0, {}, {}},
        {"same chord, louder", 1.0f, 0, {}, {}},
        {"minor, softer", 0.6f, 1, {63}, {64}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ChordSeq* c = makeChord(1.0f);
        c->setIntParam(CS::kArpMode, 0);
        c->setIntParam(M::kLegatoMode, 1);
        for (uint32_t s = 0; s < 16; ++s) {
            setF(c, M::kVelocity, s, s % 2 ? k.velocity1 : 0.8f);
            if (s % 2)
                set(c, CS::kChordType, s, k.type1);
        }
        start();
        runTo(kMonoStepFrames * 2 + 10);
        const uint64_t t0 = events(c, MidiEvent::kNoteOn).at(0).first;
        EXPECT_EQ(V({60, 64, 67}), notesIn(c, MidiEvent::kNoteOn, t0, t0 + 1));
        EXPECT_EQ(k.ons, notesIn(c, MidiEvent::kNoteOn, t0 + 1, t0 + kMonoStepFrames + 2));
        EXPECT_EQ(k.offs, notesIn(c, MidiEvent::kNoteOff, t0 + 1, t0 + kMonoStepFrames + 2));
        TearDown();
        SetUp();
        sent.clear();
        base = 0;
    }
}

TEST_F(ChordSeqTest, NotesBelowTheKeyboardAreLeftOut)
{
    ChordSeq* c = makeChord(0.5f);
    c->setIntParam(CS::kArpMode, 0);
    set(c, M::kOctave, 0, 0); // base note 0
    set(c, CS::kChordInversion, 0, -1); // -5 0 4
    start();
    runTo(kMonoStepFrames / 2);
    // MIDI notes start at 0, so -5 is dropped. It is neither raised to 0 nor moved up an octave,
    // and the other two notes of the chord still play.
    EXPECT_EQ(V({0, 4}), notesIn(c, MidiEvent::kNoteOn, 0, kMonoStepFrames));
}

TEST_F(ChordSeqTest, IntervalOutShowsTheDegree)
{
    ChordSeq* c = makeChord(0.5f);
    c->setIntParam(M::kQuantizeMode, 1);
    for (uint32_t s = 0; s < 16; ++s)
        set(c, CS::kChordDegree, s, 4);
    start();
    cyclesN(3);
    // Degree 4 of C major is G, 7 semitones above the root. The steps share this degree, so the
    // value does not depend on which one is playing.
    EXPECT_EQ(7.0f, outCv(c, M::kIntervalOutPortId)[0]);
}

TEST_F(ChordSeqTest, PlayingArpeggiosTakesNoHeapMemoryNorLocks)
{
    ChordSeq* c = makeChord(0.8f);
    c->setIntParam(CS::kArpMode, 2);
    // Odd steps play an arpeggio and even steps the whole chord, with families 1 to 5 in turn, so
    // the measured cycles cover both kinds of pattern and chords of different sizes.
    for (uint32_t s = 0; s < 16; ++s) {
        setF(c, CS::kArpStepValue, s, s % 2 ? 0.75f : 0.0f);
        set(c, CS::kChordFamily, s, 1 + s % 5);
    }
    start();
    // These cycles run before the counting starts, so that one-time work at the start of playing
    // is not taken for work done in every cycle.
    cyclesN(40);
    // The test's own host keeps every pattern start in a vector: room made before counting.
    host.starts.reserve(host.starts.size() + 1000);
    ostrel_test::AllocCounts counts;
    for (int k = 0; k < 300; ++k) {
        counts += countedRender(c);
        // The events are released and the pool drained outside countedRender, so the memory this
        // gives back is not charged to the rendering.
        c->getPortById(M::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
        engine->drainAutoreleasePool();
    }
    // A sequencer that played nothing would also take no memory, so the zero count means something
    // only if notes were sent.
    EXPECT_GT(sent[c].size(), 0u);
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_chord_test
