// The matrix sequencer's definition and its playing on the real master clock: the rows a
// step's mask sounds, legato steps that hold the rows they share, notes pushed off the MIDI
// range, Bypass, the MIDI input modes ("Cyclic" and the four "Chord" modes), the panel value,
// the events, the mask randomize, the step copies, both stream forms and a render that never
// touches the heap.

#include "module/sequencer/MatrixSeqFixture.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/RandomNumber.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "support/AllocCounter.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <bitset>

namespace ostrel_matrix_test {
namespace {

using ostrel_model::ParamMeta;
using Events = std::vector<std::string>;

// Sends the module a command from itself to itself with no argument, which is enough for events
// that act on the whole sequence. An event that names a step needs an Integer argument as well, so
// the audition test builds its own command.
void matrixSeqEvent(MatrixSeq* m, uint32_t code)
{
    m->handleEvent(ostrel_base::StandardCommand::create(m->MM(), m->getEntityId(), m->getEntityId(), code, nullptr,
                                                        nullptr),
                   nullptr, nullptr);
}

// --- the definition ---

TEST_F(MatrixSeqTest, PortsRowsAndTheRepeatedIdsAsTheLaterDefinitions)
{
    MatrixSeq* m = makeMatrix();
    ostrel_model::ModuleMeta* meta = m->getModuleMeta();
    EXPECT_STREQ("Matrix Sequencer", meta->getName()->getChars());
    EXPECT_STREQ("ZCMatrixSeqCtlr", meta->getCtlrClassName()->getChars());
    // The index restarts for MIDI but not between clock and CV. Clock In takes input 0 and the
    // four CV inputs follow as 1 to 4, while MIDI In is input 0 again.
    const struct {
        uint32_t id;
        const char* name;
        uint32_t type, direction, index;
    } ports[] = {
        {28, "Clock In", Port::kTypeClock, Port::kDirInput, 0},     {142, "Trigger In", Port::kTypeCv, Port::kDirInput, 1},
        {43, "Interval In", Port::kTypeCv, Port::kDirInput, 2},     {337, "Velocity In", Port::kTypeCv, Port::kDirInput, 3},
        {339, "Divide In", Port::kTypeCv, Port::kDirInput, 4},      {191, "MIDI In", Port::kTypeMidi, Port::kDirInput, 0},
        {206, "Gate Out", Port::kTypeCv, Port::kDirOutput, 0},      {188, "MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0},
    };
    ASSERT_EQ(8u, meta->getPortMetaList()->size());
    for (const auto& p : ports) {
        ostrel_model::PortMeta* pm = meta->getPortMetaById(p.id);
        // An assert rather than an expect, because the next lines dereference the pointer.
        ASSERT_NE(nullptr, pm) << p.id;
        EXPECT_STREQ(p.name, pm->getNameCStr());
        EXPECT_EQ(p.type, pm->getType()) << p.name;
        EXPECT_EQ(p.direction, pm->getDirection()) << p.name;
        EXPECT_EQ(p.index, pm->getIndex()) << p.name;
    }
    // The own rows follow the note sequencer's, in order, the repeated ids included.
    const int32_t first = ostrel_module::NoteSequencer::noteParamPosition(X::kMidiOut) + 1;
    // Ids 35 and 56 each stand here twice, 35 at places 3 and 14 and 56 at places 7 and 13. The
    // checks on the lookups and offsets below count on these places, so a row added or moved
    // before them shifts both.
    const uint32_t order[] = {381, 310, 90, 35, 88, 89, 158, 56, 160, 161, 155, 156, 55, 56, 35, 206, 43, 337, 339, 1, 188};
    for (uint32_t k = 0; k < sizeof order / sizeof order[0]; ++k) {
        ParamMeta* p = meta->getParamMetaAt(uint32_t(first) + k);
        ASSERT_NE(nullptr, p) << k;
        EXPECT_EQ(order[k], p->getParamId()) << k;
    }
    // Both lookups by id (the sorted table and the map) find the later of two equal ids.
    ParamMeta* quantize = meta->getParamMetaAt(uint32_t(first) + 13);
    ParamMeta* channel = meta->getParamMetaAt(uint32_t(first) + 14);
    EXPECT_EQ(quantize, meta->getParamMetaById(56));
    EXPECT_EQ(channel, meta->getParamMetaById(35));
    for (auto [id, want] : {std::pair{56u, quantize}, std::pair{35u, channel}}) {
        ostrel_base::Integer* key = ostrel_base::Integer::create(mm, int32_t(id));
        // The map is keyed by Integer objects, so a fresh key with an equal value has to find the
        // same definition as the lookup by id.
        EXPECT_EQ(want, static_cast<ParamMeta*>(meta->getParamMap()->get(key))) << id;
    }
    EXPECT_EQ(12, quantize->getMaxInt());
    // Only the low 16 bits of the flags are compared, so a difference in the higher bits does not
    // fail here.
    EXPECT_EQ(260u, quantize->getFlags() & 0xffffu);
    EXPECT_EQ(1, channel->getMinInt());
    EXPECT_EQ(16, channel->getMaxInt());
    EXPECT_EQ(X::ownParamPosition(56), quantize->getOffset());
    EXPECT_EQ(X::ownParamPosition(35), channel->getOffset());
    // The earlier definitions keep their own stored values.
    m->setIntParamByOffset(X::ownParamPosition(56) - 6, 9);
    // The two definitions of 56 lie six places apart (7 and 13), so the later offset minus 6 is
    // the earlier one's slot. The 9 written there must not show through a read by id, which goes
    // to the later slot and still gives 0.
    EXPECT_EQ(0, m->getIntParam(56));
    // The inherited definitions as the rows use them.
    EXPECT_FLOAT_EQ(0.5f, meta->getParamMetaById(X::kGateLen)->getDefaultFloat());
    // Base notes and mutes are held per row, twelve of them, whereas the masks are held per step,
    // sixteen by default.
    EXPECT_EQ(12u, meta->getParamMetaById(X::kBaseNoteNumber)->getArraySize());
    EXPECT_EQ(12u, meta->getParamMetaById(X::kMute)->getArraySize());
    EXPECT_EQ(16u, meta->getParamMetaById(X::kPitchBitMap)->getArraySize());
    EXPECT_EQ(1, m->getIntParam(X::kLegatoMode));
    EXPECT_EQ(0, m->isPerformanceModule());
}

// --- the rows a step sounds ---

TEST_F(MatrixSeqTest, EachStepPlaysTheUnmutedRowsOfItsMask)
{
    // One row of the table below. The masks belong to steps 0 and 1, velocity2 is the velocity of
    // step 1 alone, row0 is the base note of row 0, and steps is how many steps are played.
    struct Case {
        const char* name;
        float gate;
        int32_t legato, octave;
        uint32_t masks[2];
        float velocity2;
        int32_t row0;
        uint32_t steps;
        Events want;
    };
    // Each expected event reads as time, on or off, note, and velocity times 100, with time in
    // half steps: a gate of 0.5 begun at 0 ends at 1, and the second step begins at 2. Rows 0 to 2
    // start as 60, 64 and 67, so mask 0b101 gives 60 and 67, and octave 5 adds 12. A base of 120
    // becomes 132 and is dropped, leaving row 1 at 76. In the tied cases 64 is shared by both
    // steps: it is held when the velocity is equal and struck again at 80 when it is not.
    const Case cases[] = {
        {"0b101, octave 4", 0.5f, 1, 4, {0b101, 0}, 1.0f, 60, 2, {"0 on 60 100", "0 on 67 100", "1 off 60 100", "1 off 67 100"}},
        {"0b101, octave 5", 0.5f, 1, 5, {0b101, 0}, 1.0f, 60, 2, {"0 on 72 100", "0 on 79 100", "1 off 72 100", "1 off 79 100"}},
        {"bit 15 alone", 0.5f, 1, 4, {1u << 15, 1u << 15}, 1.0f, 60, 2, {}},
        {"a row pushed past 127", 0.5f, 1, 5, {0b11, 0}, 1.0f, 120, 2, {"0 on 76 100", "1 off 76 100"}},
        {"legato off", 0.5f, 0, 4, {0b011, 0b110}, 1.0f, 60, 2,
         {"0 on 60 100", "0 on 64 100", "1 off 60 100", "1 off 64 100", "2 on 64 100", "2 on 67 100", "3 off 64 100",
          "3 off 67 100"}},
        {"legato, tied, same velocity", 1.0f, 1, 4, {0b011, 0b110}, 1.0f, 60, 3,
         {"0 on 60 100", "0 on 64 100", "2 on 67 100", "2 off 60 100", "4 on 60 100", "4 off 67 100"}},
        {"legato, tied, new velocity", 1.0f, 1, 4, {0b011, 0b110}, 0.8f, 60, 3,
         {"0 on 60 100", "0 on 64 100", "2 on 64 80", "2 on 67 80", "2 off 60 100", "2 off 64 100", "4 on 60 100",
          "4 on 64 100", "4 off 64 80", "4 off 67 80"}},
    };
    for (const Case& k : cases) {
        // Each case runs on a rebuilt fixture, so that no clock position or sounding note carries
        // over. The buffer size is set before SetUp so that the new engine is built with it.
        TearDown();
        bufferFrames = 64;
        SetUp();
        // The recorded events and the running frame position are reset by hand, otherwise the
        // times and events of the previous case could mix with this one's.
        sent.clear();
        base = 0;
        MatrixSeq* m = makeMatrix(k.gate);
        // The sequence is two steps long, so a case that plays three steps hears step 0 again as
        // its third, at time 4.
        m->setIntParam(X::kEndStep, 1);
        m->setIntParam(X::kLegatoMode, k.legato);
        m->setIntParam(X::kOctave, k.octave);
        m->setIndexedIntParam(X::kBaseNoteNumber, 0, k.row0);
        mask(m, 0, k.masks[0]);
        mask(m, 1, k.masks[1]);
        m->setIndexedFloatParam(X::kVelocity, 1, k.velocity2);
        EXPECT_EQ(k.want, play(m, k.steps)) << k.name;
    }
}

TEST_F(MatrixSeqTest, MutedRowsQuantizeAndTheMidiChannel)
{
    // The fixture has already been set up when the test body starts, so a new buffer size only
    // counts after it is torn down and built again.
    bufferFrames = 64;
    TearDown();
    SetUp();
    MatrixSeq* m = makeMatrix();
    m->setIntParam(X::kEndStep, 0);
    mask(m, 0, 0b1111);
    m->setIndexedIntParam(X::kMute, 1, 1);
    // Row 3 on 61 is brought into C major by the later "Quantize Mode".
    m->setIndexedIntParam(X::kBaseNoteNumber, 3, 61);
    m->setIntParam(X::kQuantizeMode, 1);
    m->setIntParam(X::kMidiChannel, 10);
    const Events got = play(m, 1);
    // Rows 0, 2 and 3 each give an on and an off. Row 1 is in the mask but muted, so 64 is missing
    // and 67 comes second.
    ASSERT_EQ(6u, got.size());
    EXPECT_EQ("0 on 60 100", got[0]);
    EXPECT_EQ("0 on 67 100", got[1]);
    // Only the move away from 61 is checked; which neighbour the quantizer picks is left open.
    EXPECT_NE("0 on 61 100", got[2]);
    // The parameter counts channels from 1 and the event from 0, so channel 10 is sent as 9.
    for (const auto& e : ofType(m, MidiEvent::kNoteOn))
        EXPECT_EQ(9u, std::get<2>(e));
}

TEST_F(MatrixSeqTest, BypassEndsTheSoundingRowsAtTheNextFrameAndPlaysNothing)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    MatrixSeq* m = makeMatrix(1.0f);
    // Every step has the same mask and a full gate, so legato holds both rows across the steps.
    // That is why exactly two note-ons are on record when Bypass is switched on, however long the
    // module has played.
    for (uint32_t s = 0; s < 16; ++s)
        mask(m, s, 0b101);
    start();
    while (firstEvent(m) < 0)
        cycle();
    ASSERT_EQ(2u, ofType(m, MidiEvent::kNoteOn).size());
    m->setIntParam(X::kBypassParamId, 1);
    // Taken before the next cycle runs, this is the first frame that can see Bypass. Both
    // note-offs have to fall on it and not wait for the end of a step.
    const uint64_t at = base;
    runTo(base + 4 * kMatrixStepFrames);
    EXPECT_EQ(2u, ofType(m, MidiEvent::kNoteOn).size());
    const auto offs = ofType(m, MidiEvent::kNoteOff);
    ASSERT_EQ(2u, offs.size());
    EXPECT_EQ(at, std::get<0>(offs[0]));
    EXPECT_EQ(60.0f, std::get<3>(offs[0]));
    EXPECT_EQ(67.0f, std::get<3>(offs[1]));
    m->setIntParam(X::kBypassParamId, 0);
    runTo(base + 4 * kMatrixStepFrames);
    // Four is the two notes from before Bypass plus at least the same two struck again, since
    // Bypass ended them and legato has nothing left to hold.
    EXPECT_GE(ofType(m, MidiEvent::kNoteOn).size(), 4u) << "plays again";
}

TEST_F(MatrixSeqTest, TransposeModeMovesTheRowsByTheHeldNoteFromKeyPlus60)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    MatrixSeq* m = makeMatrix();
    m->setIntParam(X::kEndStep, 0);
    mask(m, 0, 0b1);
    m->setIntParam(X::kMidiTranspose, 1);
    m->setIntParam(X::kKey, 2);
    MediaBuffer* in = midiSource(m);
    cycle();
    in->addMidiEvent(0, MidiEvent::createNoteOn(mm, 0, 67.0f, 0.9f));
    // Key 2 makes the reference note 62, so the held 67 moves the rows up by 5 and row 0 sounds 65
    // in place of 60.
    EXPECT_EQ(Events({"0 on 65 100", "1 off 65 100"}), play(m, 1));
    EXPECT_EQ(62, m->getTransposeBaseNote());
}

TEST_F(MatrixSeqTest, AnAuditionedStepSoundsItsRowsAtHalfVelocityUntilTheNextRequest)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    MatrixSeq* m = makeMatrix();
    mask(m, 2, 0b101);
    mask(m, 3, 0b010);
    cycle();
    // Sends one request carrying its step number, then returns only what the following cycle
    // played. The record is cleared after the event is handled and before the cycle, so earlier
    // requests do not show up in the result.
    auto request = [&](int32_t step, uint32_t code) {
        m->handleEvent(ostrel_base::StandardCommand::create(mm, m->getEntityId(), m->getEntityId(), code, nullptr,
                                                            ostrel_base::Integer::create(mm, step)),
                       nullptr, nullptr);
        sent[m].clear();
        cycle();
        Events got;
        for (const auto& e : sent[m])
            got.push_back(std::string(std::get<1>(e) == MidiEvent::kNoteOn ? "on " : "off ") +
                          std::to_string(int(std::get<3>(e))) + " " +
                          std::to_string(int(std::lround(std::get<4>(e) * 100.0f))));
        return got;
    };
    // The clock is never started here, so these notes come from the requests alone. Step 2 with
    // mask 0b101 sounds 60 and 67; the request for step 3 first ends those and then sounds 64; the
    // end request leaves only the note-off of 64.
    EXPECT_EQ(Events({"on 60 50", "on 67 50"}), request(2, X::kPlayStepEvent));
    EXPECT_EQ(Events({"off 60 50", "off 67 50", "on 64 50"}), request(3, X::kPlayStepEvent));
    EXPECT_EQ(Events({"off 64 50"}), request(3, X::kEndStepPlayEvent));
}

// --- the MIDI input modes ---

class MatrixMidiTest : public MatrixSeqTest {
protected:
    // Setting the size in the constructor puts it in place before SetUp builds the engine, so
    // these tests need no rebuild.
    MatrixMidiTest() { bufferFrames = 64; }
    // Makes a module in the given input mode with a MIDI source and leaves the clock stopped; a
    // test that wants playing starts the clock itself. It also points the member "in" at the new
    // source, so keys() reaches the module made last and must not be called before this.
    MatrixSeq* stopped(int32_t mode)
    {
        MatrixSeq* m = makeMatrix();
        m->setIntParam(X::kMidiTranspose, mode);
        in = midiSource(m);
        cycle();
        return m;
    }
    // All the events go in at frame 0 and one cycle takes them, so the order of the list is the
    // order in which the notes arrive. Modes 3 and 5 depend on that order.
    void keys(std::initializer_list<int> notes, bool on)
    {
        // Pressed (or released) together, in this order.
        for (int n : notes)
            in->addMidiEvent(0, on ? MidiEvent::createNoteOn(mm, 0, float(n), 0.8f)
                                     : MidiEvent::createNoteOff(mm, 0, float(n), 0.0f));
        cycle();
    }
    // The base notes of the first rows, counted from row 0, muted rows included.
    std::vector<int32_t> notes(MatrixSeq* m, uint32_t count)
    {
        std::vector<int32_t> v;
        for (uint32_t r = 0; r < count; ++r)
            v.push_back(rowNote(m, r));
        return v;
    }
    // One character per row with row 0 leftmost and 1 for muted, so "000111111111" means that only
    // the first three rows sound.
    std::string mutes(MatrixSeq* m)
    {
        std::string s;
        for (uint32_t r = 0; r < X::kRows; ++r)
            s += char('0' + rowMute(m, r));
        return s;
    }
    MediaBuffer* in = nullptr;
};

TEST_F(MatrixMidiTest, ChordModesFillTheRowsFromTheHeldNotesAndTrimTheSequence)
{
    // Modes 3 and 5 keep the order of pressing, while 4 and 6 sort upward. Modes 5 and 6 also trim
    // the sequence to one step per held note, so three notes give EndStep 2, while 3 and 4 leave
    // it at 15.
    const struct {
        int32_t mode;
        std::vector<int32_t> rows;
        int32_t end;
    } cases[] = {{3, {67, 60, 64}, 15}, {4, {60, 64, 67}, 15}, {5, {67, 60, 64}, 2}, {6, {60, 64, 67}, 2}};
    for (const auto& k : cases) {
        MatrixSeq* m = stopped(k.mode);
        keys({67, 60, 64}, true);
        EXPECT_EQ(k.rows, notes(m, 3)) << k.mode;
        EXPECT_EQ("000111111111", mutes(m)) << k.mode;
        EXPECT_EQ(k.end, m->getIntParam(X::kEndStep)) << k.mode;
        keys({60, 64, 67}, false);
        // With no key held there is nothing to fill the rows with, so all twelve are muted. A
        // trimming mode then keeps a single step, EndStep 0, rather than going below it.
        EXPECT_EQ("111111111111", mutes(m)) << k.mode;
        EXPECT_EQ(k.mode >= 5 ? 0 : 15, m->getIntParam(X::kEndStep)) << k.mode;
    }
    // A trimmed sequence starts at StartStep and never ends past the sequence.
    MatrixSeq* m = stopped(6);
    // Twelve filled rows counted from step 10 would end at step 21, beyond the sixteen steps, so
    // EndStep has to stop at 15. The last three of the fifteen notes, 62 to 64, find no row.
    m->setIntParam(X::kStartStep, 10);
    keys({50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64}, true);
    EXPECT_EQ("000000000000", mutes(m)) << "a flood fills twelve rows";
    EXPECT_EQ(std::vector<int32_t>({50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61}), notes(m, 12));
    EXPECT_EQ(15, m->getIntParam(X::kEndStep));
    // Leaving the trimming modes for one below 3 gives back EndStep 15 and every row.
    m->setIntParam(X::kStartStep, 0);
    // The flood is released and StartStep put back to 0 first, so that the two new notes trim the
    // sequence to steps 0 and 1. That gives an EndStep other than 15, without which the restore
    // below would prove nothing.
    keys({50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64}, false);
    keys({40, 41}, true);
    EXPECT_EQ(1, m->getIntParam(X::kEndStep));
    m->setIntParam(X::kMidiTranspose, 2);
    EXPECT_EQ(15, m->getIntParam(X::kEndStep));
    EXPECT_EQ("000000000000", mutes(m));
    // Mode 2 takes notes in the order they come, so the sorting that mode 6 switched on has to be
    // off again.
    EXPECT_EQ(0u, m->getMidiInNotes()->getSorted());
}

TEST_F(MatrixMidiTest, CyclicFillsTheUnmutedRowsInTurnAndIgnoresReleases)
{
    MatrixSeq* m = stopped(2);
    // Rows 3 and 4 are passed over and keep 72 and 74. The notes 40, 41 and 42 go to rows 0 to 2,
    // 43 and 44 to rows 5 and 6, and the next note would go to row 7, which still has its 79. The
    // two releases change neither the rows nor the position.
    m->setIndexedIntParam(X::kMute, 3, 1);
    m->setIndexedIntParam(X::kMute, 4, 1);
    keys({40, 41, 42, 43, 44}, true);
    keys({40, 41}, false);
    EXPECT_EQ(std::vector<int32_t>({40, 41, 42, 72, 74, 43, 44, 79}), notes(m, 8));
    EXPECT_EQ(7u, m->getCyclicRow());
    // Every row muted: the note lands where the search stands and the search ends.
    for (uint32_t r = 0; r < X::kRows; ++r)
        m->setIndexedIntParam(X::kMute, r, 1);
    // The search for an unmuted row has to give up after finding none, or the render would never
    // return. Both notes then land on row 7, the second over the first, so 31 is what remains.
    keys({30, 31}, true);
    EXPECT_EQ(31, rowNote(m, 7));
    EXPECT_EQ(7u, m->getCyclicRow());
}

TEST_F(MatrixMidiTest, TheHeldNotesAreSortedForModes4And6)
{
    for (int32_t mode : {0, 3, 4, 5, 6}) {
        MatrixSeq* m = stopped(mode);
        // Whether the held notes are sorted has to agree with the stored mode after this call too,
        // not only after a change of the parameter.
        m->initProdData();
        EXPECT_EQ(mode == 4 || mode == 6 ? 1u : 0u, m->getMidiInNotes()->getSorted()) << mode;
    }
}

TEST_F(MatrixMidiTest, AnArpeggiatorPlaysTheHeldChordUpwardAndStopsWithTheKeys)
{
    MatrixSeq* m = stopped(6);
    // Step s sounds row s alone, so the order of the steps is the order of the rows, and with mode
    // 6 that is the held notes from the lowest up.
    for (uint32_t s = 0; s < 12; ++s)
        mask(m, s, 1u << s);
    m->setIntParam(X::kEndStep, 11);
    m->setIntParam(X::kPlayMode, 8);
    // Each press starts the arpeggio from its lowest note.
    m->setIntParam(X::kAutoReset, 1);
    clock->start();
    // The clock runs with no key held. Every row is muted then, so the masks alone must not sound
    // anything.
    cyclesN(20);
    EXPECT_TRUE(ofType(m, MidiEvent::kNoteOn).empty()) << "no key, no notes";
    keys({67, 60, 64}, true);
    // Three held notes trim the sequence to three steps. Seven steps' time leaves room for two
    // full rounds, and a seventh note, if it falls inside, is cut off before the comparison.
    runTo(base + 7 * kMatrixStepFrames);
    std::vector<int> played;
    for (const auto& e : ofType(m, MidiEvent::kNoteOn))
        played.push_back(int(std::get<3>(e)));
    ASSERT_GE(played.size(), 6u);
    played.resize(6);
    EXPECT_EQ(std::vector<int>({60, 64, 67, 60, 64, 67}), played);
    keys({60, 64, 67}, false);
    // One step is allowed for what was already under way. After it the count of note-ons must
    // stand still, and equal counts of ons and offs show that no note is left hanging.
    runTo(base + kMatrixStepFrames);
    const size_t ons = ofType(m, MidiEvent::kNoteOn).size();
    runTo(base + 4 * kMatrixStepFrames);
    EXPECT_EQ(ons, ofType(m, MidiEvent::kNoteOn).size());
    EXPECT_EQ(ofType(m, MidiEvent::kNoteOn).size(), ofType(m, MidiEvent::kNoteOff).size());
}

TEST_F(MatrixMidiTest, AnArpeggiatorStartsOnItsFirstHeldNoteWithOrWithoutAutoReset)
{
    // Trimming the sequence to the chord must not move a stopped arpeggiator off the step it
    // starts on, which is what AutoReset 0 left to show.
    for (int32_t autoReset : {0, 1}) {
        // Names the pass in any failure message, since both passes run the same checks.
        SCOPED_TRACE("AutoReset " + std::to_string(autoReset));
        MatrixSeq* m = stopped(6);
        for (uint32_t s = 0; s < 12; ++s)
            mask(m, s, 1u << s);
        m->setIntParam(X::kEndStep, 11);
        m->setIntParam(X::kPlayMode, 8);
        m->setIntParam(X::kAutoReset, autoReset);
        clock->start();
        cyclesN(20);
        keys({67, 60, 64}, true);
        runTo(base + 7 * kMatrixStepFrames);
        std::vector<int> played;
        for (const auto& e : ofType(m, MidiEvent::kNoteOn))
            played.push_back(int(std::get<3>(e)));
        ASSERT_GE(played.size(), 6u);
        played.resize(6);
        EXPECT_EQ(std::vector<int>({60, 64, 67, 60, 64, 67}), played);
        keys({60, 64, 67}, false);
        // The clock is stopped and a few cycles run so that the next pass makes its module with
        // the transport at rest, as the first pass did.
        clock->stop();
        cyclesN(4);
    }
}

TEST_F(MatrixSeqTest, MidiTransposeKeepsToItsSevenInputModes)
{
    MatrixSeq* m = makeMatrix();
    const ostrel_model::ParamMeta* def = m->getModuleMeta()->getParamMetaById(X::kMidiTranspose);
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(0, def->getMinInt());
    EXPECT_EQ(X::kMidiChordSortTrim, def->getMaxInt());
    // Values are limited when they are stored: 7 and 1 << 30 become 6 and -3 becomes 0. A float
    // loses its fraction and is not rounded, so 4.7 is stored as 4.
    const struct {
        ParamValue set;
        int32_t stored;
    } cases[] = {{ParamValue::fromInt(0), 0},   {ParamValue::fromInt(6), 6},      {ParamValue::fromInt(7), 6},
                 {ParamValue::fromInt(-3), 0},  {ParamValue::fromInt(1 << 30), 6}, {ParamValue::fromFloat(4.7f), 4},
                 {ParamValue::fromInt(2), 2}};
    for (const auto& c : cases) {
        m->setParamValue(X::kMidiTranspose, c.set);
        EXPECT_EQ(c.stored, m->getIntParam(X::kMidiTranspose)) << c.set.asInt();
    }
}

// --- properties, events, edits ---

TEST_F(MatrixSeqTest, PanelValueEventsRandomizeAndStepCopies)
{
    MatrixSeq* m = makeMatrix();
    EXPECT_EQ(0, dynamic_cast<ostrel_base::Integer*>(m->getProperty(X::kPropPanelValue, nullptr))->getValue());
    m->setProperty(X::kPropPanelValue, ostrel_base::Integer::create(mm, 7), nullptr);
    EXPECT_EQ(7, dynamic_cast<ostrel_base::Integer*>(m->getProperty(X::kPropPanelValue, nullptr))->getValue());

    // Mask s + 1 differs for each step, so a value found after a copy tells which step it came
    // from: 3 on step 5 can only be step 2's.
    for (uint32_t s = 0; s < 16; ++s) {
        mask(m, s, s + 1);
        m->setIndexedFloatParam(X::kVelocity, s, 0.9f);
    }
    m->copySeqStep(2, 5);
    EXPECT_EQ(3, m->getIndexedIntParam(X::kPitchBitMap, 5));
    m->moveStepValues(3, 6);
    EXPECT_EQ(4, m->getIndexedIntParam(X::kPitchBitMap, 6));
    // The saved step carries its mask and velocity back.
    m->saveStepToTemp(4);
    mask(m, 4, 0);
    m->setIndexedFloatParam(X::kVelocity, 4, 0.1f);
    m->restoreStepFromTemp(4);
    EXPECT_EQ(5, m->getIndexedIntParam(X::kPitchBitMap, 4));
    EXPECT_FLOAT_EQ(0.9f, m->getIndexedFloatParam(X::kVelocity, 4));

    matrixSeqEvent(m, X::kAllVelocitiesHalfEvent);
    matrixSeqEvent(m, X::kClearMasksEvent);
    for (uint32_t s = 0; s < 16; ++s) {
        EXPECT_FLOAT_EQ(0.5f, m->getIndexedFloatParam(X::kVelocity, s)) << s;
        EXPECT_EQ(0, m->getIndexedIntParam(X::kPitchBitMap, s)) << s;
    }

    // The randomize of a mask: cleared, or one to three bits toggled; any of 32 bits.
    ostrel_base::RandomNumber* rng = ostrel_base::RandomNumber::create(mm);
    // A fixed seed makes the counts below the same on each run, so the loose bounds cannot fail by
    // chance.
    rng->setSeed(7);
    uint32_t zeros = 0, highBits = 0;
    size_t most = 0;
    for (int i = 0; i < 400; ++i) {
        // The mask goes back to a single bit before each draw. Three toggles can then leave at
        // most four bits set, which is the upper bound checked at the end; without the reset bits
        // would pile up from draw to draw.
        mask(m, 0, 0b1);
        const uint32_t v = uint32_t(m->randomParamValue(X::kPitchBitMap, 0, rng).getInt());
        EXPECT_EQ(v, uint32_t(m->getIndexedIntParam(X::kPitchBitMap, 0)));
        zeros += v == 0;
        // Bits 12 and up belong to no row, yet the randomize may set them, and playing has to pass
        // over them.
        highBits += (v >> 12) != 0;
        most = std::max(most, std::bitset<32>(v).count());
    }
    EXPECT_GT(zeros, 80u);
    EXPECT_GT(highBits, 50u);
    EXPECT_LE(most, 4u);
}

TEST_F(MatrixSeqTest, EvolveListsAreTheGateAndVelocityRowsAndNothingOnX)
{
    MatrixSeq* m = makeMatrix();
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> expected = {
        {}, {{2001, 25}, {2002, 25}, {2003, 25}}, {{3001, 25}, {3002, 25}, {3003, 25}}};
    for (uint32_t dim = 0; dim < 3; ++dim) {
        // The list may be null where a dimension has nothing to evolve; the loop below reads null
        // and an empty list alike, so either passes for dimension 0.
        ostrel_base::ArrayList* list = m->getEvolveParams(dim);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (auto* p = dynamic_cast<ostrel_base::ParamValuePair*>(list->get(i)))
                got.emplace_back(p->getFirst().asInt(), p->getSecond().asInt());
        EXPECT_EQ(expected[dim], got) << dim;
    }
    EXPECT_STREQ("MatrixSeq", m->getGeneratorKey()->getChars());
}

TEST_F(MatrixSeqTest, ASizeChangeResizesTheModulesOwnMasksOnly)
{
    MatrixSeq* m = makeMatrix();
    mask(m, 15, 0b111);
    m->setIntParam(X::kSeqSize, 32);
    // The module's own definition grows to 32 while the one shared by the type stays at 16,
    // otherwise resizing one module would change the array size for the others. Step 15 keeps its
    // mask and the added steps start empty.
    EXPECT_EQ(32u, m->getModuleMeta()->getParamMetaById(X::kPitchBitMap)->getArraySize());
    EXPECT_EQ(16u, typeMeta()->getParamMetaById(X::kPitchBitMap)->getArraySize());
    EXPECT_EQ(0b111, m->getIndexedIntParam(X::kPitchBitMap, 15));
    for (uint32_t s = 16; s < 32; ++s)
        EXPECT_EQ(0, m->getIndexedIntParam(X::kPitchBitMap, s)) << s;
}

// --- the stream record ---

TEST_F(MatrixSeqTest, BothStreamFormsKeepRowsAndMasksAndStartTheirOwnStateAfresh)
{
    ostrel_test::TempDir dir;
    int files = 0;
    for (ostrel_test::StreamForm form : {ostrel_test::StreamForm::kBinary, ostrel_test::StreamForm::kText}) {
        MatrixSeq* m = makeMatrix(0.5f, ostrel_test::formName(form));
        m->setIntParam(X::kSeqSize, 32);
        // The product gives each step a mask of its own, 37 for step 1 and 1147 for step 31, so a
        // shifted or shortened array is noticed when it is read back.
        for (uint32_t s = 0; s < 32; ++s)
            mask(m, s, (s * 37u) & 0xfffu);
        m->setIndexedIntParam(X::kMute, 11, 1);
        m->setIntParam(X::kMidiChannel, 5);
        // Set to something other than 0, so that the 0 found after reading shows that the value
        // was left out of the stream.
        m->setProperty(X::kPropPanelValue, ostrel_base::Integer::create(mm, 3), nullptr);
        EXPECT_EQ(8u, m->localStreamSize());
        ostrel_base::Object* o = nullptr;
        if (form == ostrel_test::StreamForm::kBinary) {
            o = ostrel_test::readBinaryRoot(mm, ostrel_test::writeBinary(mm, m, nullptr, 1 << 22));
        } else {
            const std::string text = ostrel_test::writeTextFile(mm, dir.file("mx" + std::to_string(++files)), m);
            o = ostrel_test::readTextRoot(ostrel_test::textReader(mm, text), X::kTypeCode);
        }
        // The cast gives null both for a failed read and for an object of another class, so the
        // assert below covers the two.
        auto* back = dynamic_cast<MatrixSeq*>(o);
        ASSERT_NE(nullptr, back) << formName(form);
        // Called before any value is checked, as the step that completes a module after it has
        // been read.
        back->fileWasLoaded(mm);
        EXPECT_EQ(32u, back->getModuleMeta()->getParamMetaById(X::kPitchBitMap)->getArraySize());
        for (uint32_t s = 0; s < 32; ++s)
            EXPECT_EQ(int32_t((s * 37u) & 0xfffu), back->getIndexedIntParam(X::kPitchBitMap, s)) << s;
        for (uint32_t r = 0; r < X::kRows; ++r)
            EXPECT_EQ(rowNote(m, r), rowNote(back, r)) << r;
        EXPECT_EQ(1, rowMute(back, 11));
        EXPECT_EQ(5, back->getIntParam(X::kMidiChannel));
        EXPECT_EQ(0u, back->getPanelValue()) << "the panel value is not streamed";
        EXPECT_EQ(0u, back->getCyclicRow());
        // The record of sounding notes has to be there again at one entry per row, although it is
        // working state and not part of the pattern.
        EXPECT_EQ(12u, back->getSoundingNotes()->size());
    }
}

TEST_F(MatrixSeqTest, DamagedValuesPlayWithinTheMidiRangeAndHighBitsPlayNothing)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    MatrixSeq* m = makeMatrix();
    m->setIntParam(X::kEndStep, 0);
    // Bits 0 and 1 select real rows; bits 12 to 31 are set as well and must sound nothing.
    mask(m, 0, 0xfffff003u);
    m->setIndexedIntParam(X::kBaseNoteNumber, 0, 300);
    m->setIndexedIntParam(X::kBaseNoteNumber, 1, -40);
    m->setIntParam(X::kMidiChannel, 99);
    const Events got = play(m, 1);
    // Base notes of 300 and -40 are brought to 127 and 0 and still sound, unlike a valid base that
    // the octave pushes out of range, which is dropped. Channel 99 is likewise held to 16, sent as
    // 15.
    EXPECT_EQ(Events({"0 on 127 100", "0 on 0 100", "1 off 127 100", "1 off 0 100"}), got);
    for (const auto& e : ofType(m, MidiEvent::kNoteOn))
        EXPECT_EQ(15u, std::get<2>(e));
}

// --- the render path ---

TEST_F(MatrixSeqTest, HeldChordsInSortAndTrimMakeNoHeapCallNorLock)
{
    bufferFrames = 64;
    TearDown();
    SetUp();
    MatrixSeq* m = makeMatrix(1.0f);
    // Steps with three rows alternate with steps of one row, all with full gates, so the counted
    // cycles include held, started and ended notes together.
    for (uint32_t s = 0; s < 16; ++s)
        mask(m, s, (s % 3 == 0) ? 0b111 : (1u << (s % 4)));
    m->setIntParam(X::kMidiTranspose, 6);
    m->setFloatParam(X::kHumanize, 0.5f);
    MediaBuffer* in = midiSource(m);
    start();
    in->addMidiEvent(0, MidiEvent::createNoteOn(mm, 0, 64.0f, 0.6f));
    in->addMidiEvent(1, MidiEvent::createNoteOn(mm, 0, 60.0f, 0.6f));
    in->addMidiEvent(2, MidiEvent::createNoteOn(mm, 0, 67.0f, 0.6f));
    // A long run before counting lets the chord arrive and anything set up on first use be done,
    // so that only steady playing is measured.
    cyclesN(400);
    // The host's own record grows while the module plays; room is reserved ahead so that its
    // growth is not counted as the module's.
    host.starts.reserve(host.starts.size() + 10000);
    ostrel_test::AllocCounts counts;
    const MediaBuffer* out = m->getPortById(X::kMidiOutPortId)->getBuffer(ctx);
    size_t notes = 0;
    for (int c = 0; c < 1000; ++c) {
        // Only the render itself is counted. Walking the output, releasing the events and draining
        // the pool all happen outside the count.
        counts += countedRender(m);
        for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f)
            for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                ++notes;
        // Events are released after each cycle, so the next pass does not count them again and the
        // chord is not pressed anew.
        m->getPortById(X::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
        in->releaseMidiEvents();
        engine->drainAutoreleasePool();
    }
    // Guards against an empty result: a module that played nothing would also make no heap calls.
    // EndStep 2 confirms in the same way that the three keys were taken and trimmed to.
    EXPECT_GT(notes, 20u);
    EXPECT_EQ(2, m->getIntParam(X::kEndStep));
    // Where the counter cannot work the zero check is skipped, and the two checks above still
    // hold.
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

} // namespace
} // namespace ostrel_matrix_test
