// A note sequencer's pattern exported to a MIDI file and imported into a sequencer of the same
// type plays the same: written out again, the second file holds the same notes at the same
// times with the same lengths, and the same loop length. midicsv reads both files.

#include "module/sequencer/ChordSeqFixture.h"
#include "module/sequencer/PolyNoteFixture.h"
#include "module/sequencer/DrumSeq.h"

#include "base/BaseFixture.h"
#include "model/session/FileReaders.h"
#include "support/DispatcherLink.h"
#include "support/MidiCsv.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_round_trip_test {

using ostrel_base::String;
using ostrel_module::ChordSeq;
using ostrel_module::MonoNote;
using ostrel_module::NoteSequencer;
using ostrel_module::PolyNote;
using ostrel_test::MidiCsvNote;

// One pattern over 8 steps: per-step rows, set on the original before its export.
struct RoundTripPattern {
    const char* name;
    std::vector<float> grooves, lens, gates;
};

const RoundTripPattern kRoundTripPatterns[] = {
    {"swung",
     {0, 0.6f, 0, 0.6f, 0, -0.5f, 0, 0.9f},
     {12, 12, 12, 12, 12, 12, 12, 12},
     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"mixed step lengths",
     {0, 0, 0, 0, 0, 0, 0, 0},
     {12, 9, 6, 12, 9, 12, 6, 6},
     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"notes longer than a step",
     {0, 0, 0, 0, 0, 0, 0, 0},
     {13, 12, 13, 12, 13, 12, 13, 12},
     {0.9f, 0.5f, 0.9f, 0.5f, 0.9f, 0.5f, 0.9f, 0.5f}},
};

class FileRoundTripTest : public ostrel_chord_test::ChordSeqTest {
protected:
    void SetUp() override
    {
        ChordSeqTest::SetUp();
        link = std::make_unique<ostrel_test::DispatcherLink>(engine);
    }
    void TearDown() override
    {
        link.reset();
        ChordSeqTest::TearDown();
    }
    void exportTo(NoteSequencer* m, const std::string& path)
    {
        logs.take();
        m->setProperty(NoteSequencer::kPropExportMidiFile, String::create(mm, path.c_str()), nullptr);
        std::string seen;
        for (int i = 0; i < 10 && seen.find("NoteSeq.exportFileDone") == std::string::npos; ++i) {
            link->exchange();
            seen += logs.take();
        }
        EXPECT_NE(std::string::npos, seen.find("NoteSeq.exportFileDone, written: " + path)) << seen;
    }
    void importFrom(NoteSequencer* m, const std::string& path)
    {
        int32_t error = -1;
        ostrel_base::ArrayList* events = ostrel_model::CadmoFileUtils::readMidiFile(mm, path.c_str(), &error);
        ASSERT_EQ(ostrel_model::CadmoFileUtils::kMidiFileOk, error);
        m->setProperty(MonoNote::kPropImportMidiEvents, events, nullptr);
    }
    static void setRows(NoteSequencer* m, const RoundTripPattern& p)
    {
        m->setIntParam(NoteSequencer::kStepLengthMode, 0);
        for (uint32_t s = 0; s < p.lens.size(); ++s) {
            m->setIndexedFloatParam(NoteSequencer::kGroove, s, p.grooves[s]);
            m->setIndexedFloatParam(NoteSequencer::kStepLen, s, p.lens[s]);
            m->setIndexedFloatParam(NoteSequencer::kGateLen, s, p.gates[s]);
        }
        m->setIntParam(NoteSequencer::kEndStep, int32_t(p.lens.size()) - 1);
    }
    // The notes of a file as (on tick, note, length in ticks), and the tick of its track's end.
    struct FileNotes {
        std::vector<std::tuple<long long, int, long long>> notes;
        long long end = -1;
    };
    static FileNotes notesOf(const std::string& path)
    {
        const std::string listing = ostrel_test::midiCsvListing(path);
        FileNotes f;
        const auto events = ostrel_test::midiCsvNotes(listing);
        for (size_t i = 0; i < events.size(); ++i) {
            if (std::get<1>(events[i]) != "Note_on_c" || std::get<4>(events[i]) == 0)
                continue;
            long long length = -1;
            for (size_t j = i + 1; j < events.size(); ++j)
                if (std::get<3>(events[j]) == std::get<3>(events[i]) &&
                    (std::get<1>(events[j]) == "Note_off_c" || std::get<4>(events[j]) == 0)) {
                    length = std::get<0>(events[j]) - std::get<0>(events[i]);
                    break;
                }
            f.notes.emplace_back(std::get<0>(events[i]), std::get<3>(events[i]), length);
        }
        std::sort(f.notes.begin(), f.notes.end());
        const size_t at = listing.find("End_track");
        if (at != std::string::npos) {
            const size_t lineStart = listing.rfind('\n', at);
            int track = 0;
            long long tick = 0;
            if (sscanf(listing.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1), "%d, %lld", &track,
                       &tick) == 2)
                f.end = tick;
        }
        return f;
    }
    // Exports `a`, imports the file into `b`, exports `b`; both files must hold the same.
    void expectRoundTrip(NoteSequencer* a, NoteSequencer* b, const std::string& name)
    {
        const std::string first = home.path() + "/" + name + "-a.mid";
        const std::string second = home.path() + "/" + name + "-b.mid";
        exportTo(a, first);
        importFrom(b, first);
        exportTo(b, second);
        double loopA = 0.0, loopB = 0.0;
        for (int32_t s = a->startStep(); s <= a->endStep(); ++s)
            loopA += a->getStepLengthBeats(s);
        for (int32_t s = b->startStep(); s <= b->endStep(); ++s)
            loopB += b->getStepLengthBeats(s);
        EXPECT_NEAR(loopA, loopB, 1e-4) << "loop length in beats";
        const FileNotes want = notesOf(first);
        const FileNotes got = notesOf(second);
        ASSERT_FALSE(want.notes.empty());
        std::string both;
        for (const FileNotes* f : {&want, &got}) {
            for (const auto& n : f->notes)
                both += std::to_string(std::get<0>(n)) + ":" + std::to_string(std::get<1>(n)) + "/" +
                        std::to_string(std::get<2>(n)) + " ";
            both += "end " + std::to_string(f->end) + "\n";
        }
        SCOPED_TRACE(both);
        EXPECT_EQ(want.end, got.end) << "loop length in ticks";
        ASSERT_EQ(want.notes.size(), got.notes.size());
        bool same = true;
        for (size_t k = 0; k < want.notes.size(); ++k)
            same = same && std::get<1>(want.notes[k]) == std::get<1>(got.notes[k]) &&
                   std::llabs(std::get<0>(want.notes[k]) - std::get<0>(got.notes[k])) <= 2 &&
                   std::llabs(std::get<2>(want.notes[k]) - std::get<2>(got.notes[k])) <= 2;
        if (same)
            return;
        ADD_FAILURE() << "the notes differ";
        for (size_t k = 0; k < want.notes.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(double(std::get<0>(want.notes[k])), double(std::get<0>(got.notes[k])), 2.0) << "onset";
            EXPECT_EQ(std::get<1>(want.notes[k]), std::get<1>(got.notes[k])) << "note";
            EXPECT_NEAR(double(std::get<2>(want.notes[k])), double(std::get<2>(got.notes[k])), 2.0) << "length";
        }
    }

    std::unique_ptr<ostrel_test::DispatcherLink> link;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
};

TEST_F(FileRoundTripTest, MonoNotePatternsComeBackAsTheyWentOut)
{
    int n = 0;
    for (const RoundTripPattern& p : kRoundTripPatterns) {
        SCOPED_TRACE(p.name);
        MonoNote* a = makeMono(0.5f, ("A" + std::to_string(n)).c_str());
        setRows(a, p);
        const float values[8] = {0, 7, -5, 12, 3, 5, -12, 2};
        for (uint32_t s = 0; s < 8; ++s)
            a->setIndexedFloatParam(MonoNote::kStepValue, s, values[s]);
        MonoNote* b = makeMono(0.5f, ("B" + std::to_string(n)).c_str());
        expectRoundTrip(a, b, "mono" + std::to_string(n++));
    }
}

TEST_F(FileRoundTripTest, PolyNoteChordPatternsComeBackAsTheyWentOut)
{
    int n = 0;
    for (const RoundTripPattern& p : kRoundTripPatterns) {
        SCOPED_TRACE(p.name);
        ostrel_model::ModuleMeta* meta =
            engine->lookupModuleMetaByRef(String::create(mm, PolyNote::kRefStr));
        auto* a = setUp(PolyNote::create(mm), meta, ("PA" + std::to_string(n)).c_str());
        a->setIntParam(PolyNote::kOctave, 4);
        setRows(a, p);
        const std::vector<std::vector<int32_t>> chords = {{60, 64, 67}, {62}, {60, 65, 69}, {55, 59}, {64, 67, 72},
                                                          {60}, {57, 60, 64}, {59, 62, 65, 67}};
        for (uint32_t s = 0; s < 8; ++s) {
            uint32_t words[4] = {0, 0, 0, 0};
            for (int32_t note : chords[s])
                words[uint32_t(note) / 32] |= 1u << (uint32_t(note) % 32);
            for (uint32_t k = 0; k < 4; ++k)
                a->setIndexedIntParam(PolyNote::kPitchBitMap1 + k, s, int32_t(words[k]));
        }
        auto* b = setUp(PolyNote::create(mm), meta, ("PB" + std::to_string(n)).c_str());
        b->setIntParam(PolyNote::kOctave, 4);
        expectRoundTrip(a, b, "poly" + std::to_string(n++));
    }
}

TEST_F(FileRoundTripTest, DrumSeqHitsComeBackAsTheyWentOut)
{
    using ostrel_module::DrumSeq;
    int n = 0;
    for (const RoundTripPattern& p : kRoundTripPatterns) {
        SCOPED_TRACE(p.name);
        ostrel_model::ModuleMeta* meta = engine->lookupModuleMetaByRef(String::create(mm, DrumSeq::kRefStr));
        DrumSeq* d[2] = {};
        for (int k = 0; k < 2; ++k) {
            d[k] = setUp(DrumSeq::create(mm), meta, ((k ? "DB" : "DA") + std::to_string(n)).c_str());
            const int32_t notes[3] = {36, 38, 42};
            for (uint32_t t = 0; t < 3; ++t) {
                d[k]->setIndexedIntParam(DrumSeq::kKey, t, notes[t] % 12);
                d[k]->setIndexedIntParam(DrumSeq::kOctave, t, notes[t] / 12);
                d[k]->setIndexedIntParam(DrumSeq::kMidiTrackCh, t, 10);
            }
        }
        setRows(d[0], p);
        // Every step has a hit: kick on the even steps, snare on the odd, the hi-hat on some.
        for (uint32_t s = 0; s < 8; ++s) {
            d[0]->setIndexedFloatParam(DrumSeq::trackParamId(s % 2), s, 0.5f + 0.05f * float(s));
            if (s % 3 == 0)
                d[0]->setIndexedFloatParam(DrumSeq::trackParamId(2), s, 0.4f);
        }
        expectRoundTrip(d[0], d[1], "drum" + std::to_string(n++));
    }
}

// A chord sequencer's file holds each step's chord at the pitches the step plays.
TEST_F(FileRoundTripTest, ChordSeqExportsEachStepsChordAsItPlays)
{
    ChordSeq* c = makeChord(0.5f);
    const int32_t degrees[4] = {1, 4, 5, 6};
    for (uint32_t s = 0; s < 4; ++s)
        set(c, ChordSeq::kChordDegree, s, degrees[s]);
    c->setIntParam(ChordSeq::kEndStep, 3);
    // What the steps play.
    start();
    runTo(base + 4 * ostrel_mono_test::kMonoStepFrames + 10);
    std::vector<std::vector<int>> played;
    uint64_t at = UINT64_MAX;
    for (const auto& e : sent.at(c)) {
        if (std::get<1>(e) != MidiEvent::kNoteOn || played.size() > 4)
            continue;
        if (std::get<0>(e) != at) {
            played.emplace_back();
            at = std::get<0>(e);
        }
        played.back().push_back(int(std::get<3>(e)));
    }
    clock->stop();
    cycle();
    played.resize(4);
    const std::string path = home.path() + "/chords.mid";
    exportTo(c, path);
    std::vector<std::vector<int>> written;
    long long tick = -1;
    for (const MidiCsvNote& n : ostrel_test::midiCsvNotes(ostrel_test::midiCsvListing(path))) {
        if (std::get<1>(n) != "Note_on_c" || std::get<4>(n) == 0)
            continue;
        if (std::get<0>(n) != tick) {
            written.emplace_back();
            tick = std::get<0>(n);
        }
        written.back().push_back(std::get<3>(n));
    }
    for (auto* v : {&played, &written})
        for (auto& chord : *v)
            std::sort(chord.begin(), chord.end());
    EXPECT_EQ(played, written);
    ASSERT_EQ(4u, written.size());
    EXPECT_NE(written[0], written[1]);
}

// A chord sequencer's file comes back as the chords the steps stored: library chord,
// degree, inversion, spacing and octave offset (the two modules share Key, Octave and
// Quantize Mode, which a file does not name).
struct RoundTripChord {
    int32_t family, type, degree, inversion, spacing, octave;
};
// Families: 0 "Dyad", 1 "Triad", 3 "7ths", 4 "9ths".
const RoundTripChord kRoundTripChords[8] = {
    {1, 0, 0, 0, 0, 0},  // C major
    {1, 1, 1, 1, 0, 0},  // D minor, first inversion
    {3, 1, 4, 0, 0, 0},  // G7
    {1, 0, 3, -1, 1, 0}, // F major, fifth below, the third spread an octave up
    {4, 2, 4, 0, 0, -1}, // G9 an octave down
    {1, 4, 5, 0, 0, 0},  // A sus4 (the notes of D sus2 inverted downwards)
    {0, 7, 0, 0, 0, 1},  // a fifth on C an octave up (the notes of a fourth on G inverted)
    {1, 3, 6, 0, 2, 0},  // B diminished, widely spaced
};

TEST_F(FileRoundTripTest, ChordSeqChordsComeBackAsTheyWentOut)
{
    int n = 0;
    for (const RoundTripPattern& p : kRoundTripPatterns) {
        SCOPED_TRACE(p.name);
        ChordSeq* a = makeChord(0.5f);
        a->setIntParam(ChordSeq::kQuantizeMode, 1);
        setRows(a, p);
        for (uint32_t s = 0; s < 8; ++s) {
            const RoundTripChord& c = kRoundTripChords[s];
            set(a, ChordSeq::kChordFamily, s, c.family);
            set(a, ChordSeq::kChordDegree, s, c.degree);
            set(a, ChordSeq::kChordType, s, c.type);
            set(a, ChordSeq::kChordInversion, s, c.inversion);
            set(a, ChordSeq::kChordSpacing, s, c.spacing);
            set(a, ChordSeq::kOctaveOffset, s, c.octave);
        }
        ChordSeq* b = makeChord(0.5f);
        b->setIntParam(ChordSeq::kQuantizeMode, 1);
        expectRoundTrip(a, b, "chord" + std::to_string(n++));
        ASSERT_EQ(7, b->endStep());
        for (uint32_t s = 0; s < 8; ++s) {
            SCOPED_TRACE(s);
            for (uint32_t id : {ChordSeq::kChordFamily, ChordSeq::kChordType, ChordSeq::kChordDegree,
                                ChordSeq::kChordInversion, ChordSeq::kChordSpacing, ChordSeq::kOctaveOffset})
                EXPECT_EQ(a->getIndexedIntParam(id, s), b->getIndexedIntParam(id, s)) << "parameter " << id;
            EXPECT_EQ(0.0f, b->getIndexedFloatParam(ChordSeq::kStepValue, s));
            EXPECT_EQ(tagName(a, s), tagName(b, s));
            EXPECT_EQ(adjusted(a, s), adjusted(b, s));
        }
    }
}

// Notes no library chord plays exactly: a root off the module's scale goes into StepValue;
// other notes become the chord sharing the most pitch classes with them over one of their
// notes, in root position there.
TEST_F(FileRoundTripTest, ChordSeqReadsOtherChordsAsTheNearestItHas)
{
    // Four quarter-note steps: C# major (off C major's degrees); C D E F# G B (the classes of
    // a major eleventh, closely voiced); G B D with D two octaves up (a four-note chord the
    // library has); C D E (no chord of the library: the first of the nearest that hold all three,
// one class more).
    const std::vector<std::vector<int>> chords = {{61, 65, 68}, {60, 62, 64, 66, 67, 71}, {55, 59, 62, 74}, {60, 62, 64}};
    std::string csv = "0, 0, Header, 0, 1, 960\n1, 0, Start_track\n";
    for (size_t k = 0; k < chords.size(); ++k) {
        for (int note : chords[k])
            csv += "1, " + std::to_string(960 * k) + ", Note_on_c, 0, " + std::to_string(note) + ", 64\n";
        for (int note : chords[k])
            csv += "1, " + std::to_string(960 * k + 480) + ", Note_off_c, 0, " + std::to_string(note) + ", 0\n";
    }
    csv += "1, 3840, End_track\n0, 0, End_of_file\n";
    const std::string csvPath = home.path() + "/other.csv";
    const std::string path = home.path() + "/other.mid";
    {
        FILE* f = fopen(csvPath.c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs(csv.c_str(), f);
        fclose(f);
    }
    ASSERT_EQ(0, std::system(("csvmidi " + csvPath + " " + path).c_str()));
    ChordSeq* c = makeChord(0.5f);
    c->setIntParam(ChordSeq::kQuantizeMode, 1);
    importFrom(c, path);
    ASSERT_EQ(3, c->endStep());
    struct Want {
        const char* tag;
        int32_t degree;
        float stepValue;
        std::vector<float> played;
    };
    const Want want[4] = {
        {"Triad/Maj", 0, 1.0f, {61, 65, 68}},
        {"11&13/Maj11", 0, 0.0f, {60, 64, 67, 71, 74, 78}},
        {"Extd/Maj+5", 4, 0.0f, {55, 59, 62, 74}},
        {"9ths/V-9", 0, 0.0f, {60, 64, 71, 74}},
    };
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(want[s].tag, tagName(c, s));
        EXPECT_EQ(want[s].degree, c->getIndexedIntParam(ChordSeq::kChordDegree, s));
        EXPECT_EQ(want[s].stepValue, c->getIndexedFloatParam(ChordSeq::kStepValue, s));
        // What the step plays: its pitch and the voiced notes over it.
        std::vector<float> played = adjusted(c, s);
        for (float& n : played)
            n += want[s].stepValue + float(c->getBaseNoteNumber());
        std::sort(played.begin(), played.end());
        EXPECT_EQ(want[s].played, played);
    }
}

// The library the dispatcher answers is made in the dispatcher's memory; the sequencer
// outlives the dispatcher (the engine keeps its modules until its own end), so it must keep a
// library of its own memory: its chords still load after the dispatcher has gone, and the
// module ends cleanly after it.
TEST_F(FileRoundTripTest, ChordSeqKeepsTheDispatchersLibraryInItsOwnMemory)
{
    ChordSeq* c = makeChord(0.5f, false);
    for (int i = 0; i < 4 && c->numChordFamilies() == 0; ++i)
        link->exchange();
    ASSERT_EQ(ostrel_model::chordLibraryTable().size(), size_t(c->numChordFamilies()));
    link.reset();
    // Every object of the library (families, chord lists, chords, names) is the module's.
    struct Walk {
        ostrel_base::MemoryManager* own;
        std::vector<ostrel_base::Object*> foreign;
        void check(ostrel_base::Object* o)
        {
            if (o && o->homeManager() != own)
                foreign.push_back(o);
        }
    } walk{c->MM(), {}};
    ostrel_base::ArrayList* lib = c->getChordLibrary();
    walk.check(lib);
    for (uint32_t f = 0; f < c->numChordFamilies(); ++f) {
        auto* family = dynamic_cast<ostrel_model::ChordFamily*>(lib->get(f));
        ASSERT_NE(nullptr, family);
        walk.check(family);
        walk.check(family->getName());
        walk.check(family->getChords());
        for (uint32_t k = 0; k < family->getNumChords(); ++k) {
            walk.check(family->getChord(k));
            walk.check(family->getChord(k)->getName());
        }
    }
    EXPECT_TRUE(walk.foreign.empty()) << walk.foreign.size() << " objects of the library are not the module's";
    // Family 3 ("7ths"), chord 1 (a dominant seventh) loads from the library it keeps.
    set(c, ChordSeq::kChordFamily, 2, 3);
    set(c, ChordSeq::kChordType, 2, 1);
    EXPECT_EQ((std::vector<float>{0, 4, 7, 10}), notes(c, 2));
    EXPECT_EQ("7ths/Dom7", tagName(c, 2));
}

} // namespace ostrel_round_trip_test
