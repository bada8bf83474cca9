// A note sequencer's export, end to end: the module's property 1100 collects the played range
// on the engine's thread and sends it to a real dispatcher connected to the engine, whose
// cycle writes the file; midicsv reads it back. Exporting while the sequence plays must not
// move a single step.

#include "module/sequencer/NoteSeqFileFixture.h"

#include "model/files/FileUtils.h"
#include "support/DispatcherLink.h"
#include "support/MidiCsv.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace ostrel_noteseq_file_test {
namespace {

using ostrel_base::String;

struct CsvNote {
    int64_t on, off;
    int note;
};

// The notes of a midicsv listing of one channel, in the order of their note-ons.
std::vector<CsvNote> noteSeqExportNotes(const std::string& csv)
{
    std::vector<CsvNote> notes;
    for (const auto& [tick, kind, channel, note, velocity] : ostrel_test::midiCsvNotes(csv)) {
        if (kind == "Note_on_c" && velocity > 0) {
            notes.push_back({tick, -1, note});
            continue;
        }
        for (CsvNote& n : notes)
            if (n.note == note && n.off < 0) {
                n.off = tick;
                break;
            }
    }
    return notes;
}

class NoteSeqExportTest : public NoteSeqFileTest {
protected:
    void SetUp() override
    {
        NoteSeqFileTest::SetUp();
        link = std::make_unique<ostrel_test::DispatcherLink>(engine);
    }
    void TearDown() override
    {
        link.reset();
        NoteSeqFileTest::TearDown();
    }
    void exchange() { link->exchange(); }
    std::vector<CsvNote> exportAndRead(FileNoteSeq* s, const std::string& path)
    {
        s->setProperty(NoteSequencer::kPropExportMidiFile, String::create(mm, path.c_str()), nullptr);
        exchange();
        const std::string csv = ostrel_test::midiCsvListing(path);
        header = csv.find("0, 0, Header, 0, 1, 960") != std::string::npos;
        return noteSeqExportNotes(csv);
    }
    // StepValue = step, so a note's pitch (60 + step) names its step.
    void numberSteps(FileNoteSeq* s)
    {
        for (int32_t k = 0; k < s->seqSize(); ++k) {
            s->setIndexedFloatParam(Sequencer::kStepValue, uint32_t(k), float(k));
            s->setIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(k), 0.5f);
        }
    }

    std::unique_ptr<ostrel_test::DispatcherLink> link;
    ostrel_test::ScopedHome home;
    bool header = false;
};

TEST_F(NoteSeqExportTest, NotesStartAtTheirBeatsAndLastGateLenOfTheirGroovedStep)
{
    FileNoteSeq* s = makeNoteSeq();
    numberSteps(s);
    set(s, Sequencer::kStartStep, 0);
    set(s, Sequencer::kEndStep, 3);
    const double b = s->beatsPerStep();
    // Groove 1.0 on step 2: step 1 lasts 0.7 of a step, step 2 1.3.
    s->setIndexedFloatParam(NoteSequencer::kGroove, 2, 1.0f);
    s->setIndexedFloatParam(NoteSequencer::kGateLen, 1, 1.0f);
    s->setIndexedFloatParam(NoteSequencer::kGateLen, 3, 0.25f);
    logs.take();
    const std::vector<CsvNote> notes = exportAndRead(s, home.path() + "/four.mid");
    EXPECT_TRUE(header);
    // The module hears that its file was written.
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "NoteSeq.exportFileDone, written: " + home.path() + "/four.mid"), 1u);
    ASSERT_EQ(notes.size(), 4u);
    const double d[] = {b, 0.7 * b, 1.3 * b, b};
    const double g[] = {0.5, 1.0, 0.5, 0.25};
    double at = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notes[i].note, 60 + int(i));
        EXPECT_NEAR(double(notes[i].on), 960.0 * at, 1.0) << i;
        EXPECT_NEAR(double(notes[i].off - notes[i].on), 960.0 * g[i] * d[i], 1.0) << i;
        at += d[i];
    }
}

TEST_F(NoteSeqExportTest, RangesAreWrittenInPlayingOrderWithBothEnds)
{
    FileNoteSeq* s = makeNoteSeq();
    numberSteps(s);
    s->setIndexedFloatParam(NoteSequencer::kGateLen, 14, 0.0f); // no note, but its time
    struct Case {
        int32_t start, end;
        std::vector<int> steps;
        int64_t lastOnTicks;
    };
    const int64_t step = int64_t(960.0 * s->beatsPerStep());
    const std::vector<Case> cases = {
        {0, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}, 15 * step},
        {12, 3, {12, 13, 15, 0, 1, 2, 3}, 7 * step},
        {5, 5, {5}, 0},
        {15, 0, {15, 0}, step},
    };
    int n = 0;
    for (const Case& c : cases) {
        set(s, Sequencer::kStartStep, c.start);
        set(s, Sequencer::kEndStep, c.end);
        const std::vector<CsvNote> notes = exportAndRead(s, home.path() + "/range" + std::to_string(n++) + ".mid");
        std::vector<int> steps;
        for (const CsvNote& note : notes)
            steps.push_back(note.note - 60);
        EXPECT_EQ(steps, c.steps) << c.start << ".." << c.end;
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().on, 0);
        EXPECT_EQ(notes.back().on, c.lastOnTicks) << c.start << ".." << c.end;
    }
}

TEST_F(NoteSeqExportTest, AnUnwritablePathGivesTheUserErrorAndNoFile)
{
    FileNoteSeq* s = makeNoteSeq();
    numberSteps(s);
    const std::string path = home.path() + "/no/such/folder/seq.mid";
    logs.take();
    s->setProperty(NoteSequencer::kPropExportMidiFile, String::create(mm, path.c_str()), nullptr);
    exchange();
    EXPECT_FALSE(ostrel_model::FileUtils::fileExists(path.c_str()));
    const auto errors = link->peer().userErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cadmora could not write the MIDI file: " + path, 0), 0u) << errors[0];
    const std::string text = logs.take();
    EXPECT_EQ(ostrel_test::occurrences(text, "exportFileDone, written"), 0u);
    EXPECT_EQ(ostrel_test::occurrences(text, "NoteSeq.exportFileDone, not written, status: 2 path: " + path), 1u);
}

TEST_F(NoteSeqExportTest, ExportingWhilePlayingLeavesTheStepTimesUnchanged)
{
    // Two equal sequencers with groove; one exports again and again while both play.
    FileNoteSeq* a = makeNoteSeq("A");
    FileNoteSeq* b = makeNoteSeq("B");
    for (FileNoteSeq* s : {a, b}) {
        numberSteps(s);
        for (int32_t k = 0; k < 16; ++k)
            s->setIndexedFloatParam(NoteSequencer::kGroove, uint32_t(k), k % 3 == 0 ? 0.8f : -0.4f);
    }
    startPlaying();
    int exports = 0;
    for (uint32_t cycle = 0; cycle < 400; ++cycle) {
        cycleAll();
        if (cycle % 37 == 5) {
            // A new current step starts from no groove reference: an export that moved it
            // would shift the step after.
            for (FileNoteSeq* s : {a, b})
                set(s, Sequencer::kCurrStep, int32_t(cycle % 16));
            a->setProperty(NoteSequencer::kPropExportMidiFile,
                           String::create(mm, (home.path() + "/live" + std::to_string(exports++) + ".mid").c_str()),
                           nullptr);
            exchange();
        }
    }
    ASSERT_GT(b->fired.size(), 20u);
    ASSERT_EQ(a->fired.size(), b->fired.size());
    for (size_t i = 0; i < a->fired.size(); ++i) {
        EXPECT_EQ(a->fired[i].frame, b->fired[i].frame) << i;
        EXPECT_EQ(a->fired[i].step, b->fired[i].step) << i;
    }
    EXPECT_TRUE(ostrel_model::FileUtils::fileExists((home.path() + "/live0.mid").c_str()));
}

} // namespace
} // namespace ostrel_noteseq_file_test
