// A note sequencer's import: standard MIDI files made by csvmidi (a file lists at most 129
// events, about 64 notes), read by our reader and handed to parseMidiEvents as MonoNote hands
// them; longer patterns as event lists. The grid choice, the front margin, poly notes, long
// notes filling several steps, the 128-step limit and the state one import leaves the next.

#include "module/sequencer/NoteSeqFileFixture.h"

#include "model/session/FileReaders.h"
#include "model/session/MidiFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ostrel_noteseq_file_test {
namespace {

class NoteSeqImportTest : public NoteSeqFileTest {
protected:
    // A format-0 file at 960 ticks per quarter of the notes (velocity 100) through csvmidi,
    // read back by our reader.
    ostrel_base::ArrayList* fileEvents(const std::vector<ImportEvent>& events)
    {
        const std::string csv = home.path() + "/in.csv";
        const std::string mid = home.path() + "/in.mid";
        {
            std::ofstream out(csv);
            out << "0, 0, Header, 0, 1, 960\n1, 0, Start_track\n";
            int64_t last = 0;
            for (const ImportEvent& e : events) {
                const int64_t tick = int64_t(std::llround(e.beat * 960.0));
                last = std::max(last, tick);
                out << "1, " << tick << ", " << (e.on ? "Note_on_c" : "Note_off_c") << ", 0, " << int(e.note) << ", "
                    << (e.on ? 100 : 0) << "\n";
            }
            out << "1, " << last << ", End_track\n0, 0, End_of_file\n";
        }
        EXPECT_EQ(std::system(("csvmidi '" + csv + "' '" + mid + "'").c_str()), 0);
        int32_t error = -1;
        ostrel_base::ArrayList* list = ostrel_model::CadmoFileUtils::readMidiFile(mm, mid.c_str(), &error);
        EXPECT_EQ(error, 0);
        // What a file can bring: longer patterns come as event lists.
        EXPECT_LE(list ? list->size() : 0u, ostrel_model::MidiFileReader::kMaxListedEvents);
        return list;
    }
    int32_t intP(FileNoteSeq* s, uint32_t id) { return s->getIntParam(id); }

    ostrel_test::ScopedHome home;
};

TEST_F(NoteSeqImportTest, FilesOfSixteenthsChooseClockDiv6AndThirtySecondsClockDiv4)
{
    struct Case {
        double spacing;
        int32_t clockDiv;
        float grid;
    };
    for (const Case& c : {Case{0.25, 6, 0.25f}, Case{0.125, 4, 0.125f}}) {
        FileNoteSeq* s = makeNoteSeq();
        s->parseMidiEvents(fileEvents(evenNotes(16, c.spacing, c.spacing / 2)));
        EXPECT_EQ(intP(s, Sequencer::kClockDiv), c.clockDiv) << c.spacing;
        EXPECT_FLOAT_EQ(s->getImportBeatsPerStep(), c.grid);
        EXPECT_EQ(intP(s, Sequencer::kStartStep), 0);
        EXPECT_EQ(intP(s, Sequencer::kEndStep), 15);
        ASSERT_EQ(s->started.size(), 16u);
        for (int32_t k = 0; k < 16; ++k) {
            EXPECT_EQ(s->started[size_t(k)].step, k);
            EXPECT_FLOAT_EQ(stepF(s, Sequencer::kStepValue, k), float(48 + k) - 60.0f);
            EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, k), 12.0f) << k;
            EXPECT_NEAR(stepF(s, NoteSequencer::kGateLen, k), 0.5f, 1e-4f) << k;
        }
    }
}

TEST_F(NoteSeqImportTest, AFirstNoteAtBeatOneClearsFourStepsAndStartsAtStepFour)
{
    FileNoteSeq* s = makeNoteSeq();
    for (int32_t k = 0; k < 16; ++k) {
        s->setIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(k), 0.9f);
        s->setIndexedFloatParam(NoteSequencer::kVelocity, uint32_t(k), 0.9f);
    }
    s->parseMidiEvents(fileEvents(evenNotes(8, 0.25, 0.125, 1.0)));
    ASSERT_FALSE(s->started.empty());
    EXPECT_EQ(s->started.front().step, 4);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kGateLen, k), 0.0f) << k;
        EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kVelocity, k), 0.5f) << k;
        EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, k), 12.0f) << k;
    }
    EXPECT_NEAR(stepF(s, NoteSequencer::kGateLen, 4), 0.5f, 1e-4f);
    EXPECT_EQ(intP(s, Sequencer::kEndStep), 11);
}

TEST_F(NoteSeqImportTest, APolyNoteLeavesTheTimingAndStartsWithGrooveTimeZero)
{
    FileNoteSeq* s = makeNoteSeq();
    // A chord on the second step: its second note starts the same step again.
    s->parseMidiEvents(fileEvents({{true, 60, 0.0},
                                   {false, 60, 0.125},
                                   {true, 62, 0.25},
                                   {true, 67, 0.25},
                                   {false, 62, 0.375},
                                   {false, 67, 0.375},
                                   {true, 64, 0.5},
                                   {false, 64, 0.625}}));
    ASSERT_EQ(s->started.size(), 4u);
    EXPECT_EQ(s->started[1].step, 1);
    EXPECT_EQ(s->started[2].step, 1);
    EXPECT_EQ(s->started[2].grooveTime, 0.0f);
    EXPECT_EQ(s->started[3].step, 2);
    // The last note is closed at the next whole beat: its step is two steps long.
    EXPECT_EQ(intP(s, Sequencer::kEndStep), 2);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, 2), 14.0f);
    EXPECT_NEAR(stepF(s, NoteSequencer::kGateLen, 2), 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, 1), 12.0f);
    EXPECT_NEAR(stepF(s, NoteSequencer::kGateLen, 1), 0.5f, 1e-4f);
}

// Half a beat between note-ons on the sixteenth grid: one step two sixteenths long, the note
// sounding for its gate's part of it.
TEST_F(NoteSeqImportTest, AShortNoteFollowedHalfABeatLaterFillsOneStepOfTwo)
{
    FileNoteSeq* s = makeNoteSeq();
    s->parseMidiEvents(fileEvents({{true, 60, 0.0}, {false, 60, 0.25}, {true, 62, 0.5}, {false, 62, 0.75}}));
    EXPECT_EQ(intP(s, Sequencer::kClockDiv), 6);
    ASSERT_EQ(s->started.size(), 2u);
    EXPECT_EQ(s->started[1].step, 1);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, 0), 14.0f);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kGateLen, 0), 0.5f);
    EXPECT_EQ(intP(s, Sequencer::kEndStep), 1);
}

// A note longer than the longest step goes on in the steps after it: full gates while it
// sounds, then the part of the step it ends in, then none.
TEST_F(NoteSeqImportTest, ANoteLongerThanTheLongestStepKeepsItsLengthOverTheStepsItFills)
{
    FileNoteSeq* s = makeNoteSeq();
    // Five and a half beats of note, then a rest to the next note at six beats.
    s->parseMidiEvents(fileEvents({{true, 60, 0.0}, {false, 60, 1.375}, {true, 62, 1.5}, {false, 62, 1.75}}));
    ASSERT_EQ(s->started.size(), 2u);
    // Six sixteenths: four, then two.
    EXPECT_EQ(s->started[1].step, 2);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, 0), 16.0f);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kGateLen, 0), 1.0f);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kStepLen, 1), 14.0f);
    EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kGateLen, 1), 0.75f);
}

TEST_F(NoteSeqImportTest, ALongListFillsOneHundredTwentyEightStepsAndCountsTheRestOnce)
{
    FileNoteSeq* s = makeNoteSeq();
    logs.take();
    s->parseMidiEvents(eventList(evenNotes(300, 0.25, 0.125)));
    const std::string text = logs.take();
    EXPECT_EQ(s->seqSize(), 128);
    EXPECT_EQ(intP(s, Sequencer::kEndStep), 127);
    EXPECT_EQ(s->started.size(), 128u);
    EXPECT_EQ(s->started.back().step, 127);
    EXPECT_EQ(s->getDroppedImportNotes(), 172);
    EXPECT_EQ(ostrel_test::occurrences(text, "notes past step 127 left out"), 1u) << text;
    EXPECT_NE(text.find("172 notes past step 127 left out"), std::string::npos);
    // The last filled step keeps its note.
    EXPECT_NEAR(stepF(s, NoteSequencer::kGateLen, 127), 0.5f, 1e-4f);
}

TEST_F(NoteSeqImportTest, AFirstNoteFarAwayWritesNothingBeyondStep127)
{
    FileNoteSeq* s = makeNoteSeq();
    // Marks past the last step an import may fill: they must survive it.
    for (uint32_t id : {NoteSequencer::kGateLen, NoteSequencer::kGroove, NoteSequencer::kStepLen})
        for (uint32_t k = 128; k < 132; ++k)
            s->setIndexedFloatParam(id, k, 0.77f);
    logs.take();
    s->parseMidiEvents(eventList(evenNotes(20, 0.25, 0.125, 10000.0)));
    EXPECT_EQ(s->seqSize(), 128);
    EXPECT_EQ(intP(s, Sequencer::kEndStep), 127);
    EXPECT_TRUE(s->started.empty());
    EXPECT_EQ(s->getDroppedImportNotes(), 20);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "notes past step 127 left out"), 1u);
    for (uint32_t id : {NoteSequencer::kGateLen, NoteSequencer::kGroove, NoteSequencer::kStepLen})
        for (int32_t k = 128; k < 132; ++k)
            EXPECT_FLOAT_EQ(stepF(s, id, k), 0.77f) << id << " " << k;
    for (int32_t k = 0; k < 128; ++k)
        EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kGateLen, k), 0.0f) << k;
}

TEST_F(NoteSeqImportTest, AnImportDoesNotInheritTheLastNoteOffTimeOfTheOneBefore)
{
    // The second list's first note ends only after the next one starts: its gate comes from
    // no note-off at all, whatever was imported before.
    const std::vector<ImportEvent> legato = {
        {true, 60, 0.0}, {true, 62, 0.25}, {false, 60, 0.3}, {false, 62, 0.4}, {true, 64, 0.5}, {false, 64, 0.6}};
    FileNoteSeq* fresh = makeNoteSeq("Fresh");
    fresh->parseMidiEvents(eventList(legato));
    FileNoteSeq* used = makeNoteSeq("Used");
    used->parseMidiEvents(eventList(evenNotes(4, 1.0, 0.9)));
    EXPECT_GT(used->getNoteOffTime(), 0.0f);
    used->parseMidiEvents(eventList(legato));
    EXPECT_FLOAT_EQ(stepF(fresh, NoteSequencer::kGateLen, 0), 0.0f);
    EXPECT_EQ(intP(used, Sequencer::kEndStep), intP(fresh, Sequencer::kEndStep));
    for (int32_t k = 0; k <= intP(fresh, Sequencer::kEndStep); ++k)
        EXPECT_FLOAT_EQ(stepF(used, NoteSequencer::kGateLen, k), stepF(fresh, NoteSequencer::kGateLen, k)) << k;
}

TEST_F(NoteSeqImportTest, ListsWithoutSpacingAboveTheGridKeepClockDiv6)
{
    FileNoteSeq* s = makeNoteSeq();
    const std::vector<std::vector<ImportEvent>> lists = {
        {{true, 60, 0.0}, {false, 60, 0.5}},                                     // one note
        {{true, 60, 0.0}, {true, 64, 0.0}, {true, 67, 0.0}, {false, 60, 1.0}},   // a chord
        {},                                                                      // nothing
    };
    for (const auto& l : lists) {
        int32_t below = -1;
        ostrel_base::ArrayList* events = eventList(l);
        EXPECT_TRUE(std::isnan(s->clockDivDeviation(events, 6, &below)));
        EXPECT_EQ(s->findNominalClockDiv(events, &below), 6);
        s->parseMidiEvents(events);
        EXPECT_EQ(intP(s, Sequencer::kClockDiv), 6);
    }
}

} // namespace
} // namespace ostrel_noteseq_file_test
