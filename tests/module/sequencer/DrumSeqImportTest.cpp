// A drum sequencer's MIDI-file import through property 1098, as the panel sets it: standard
// MIDI files made by csvmidi and read by our reader. Notes go to the tracks that play them,
// notes no track plays take the free playing tracks (which are set to play them), the rest are
// left out; every step of the playing tracks is emptied first; the import map is emptied by
// the next import.

#include "module/sequencer/DrumSeqFixture.h"

#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/session/FileReaders.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace ostrel_drum_test {
namespace {

// A note-on at `beat` of `note` with MIDI velocity `velocity`, a sixteenth's half long.
struct FileHit {
    int32_t note;
    double beat;
    int32_t velocity = 100;
};

class DrumSeqImportTest : public DrumSeqTest {
protected:
    // A format-0 file at 960 ticks per quarter through csvmidi, read back by our reader.
    ostrel_base::ArrayList* fileEvents(const std::vector<FileHit>& hits, const char* name = "in")
    {
        const std::string csv = home.path() + "/" + name + ".csv";
        const std::string mid = home.path() + "/" + name + ".mid";
        struct Row {
            int64_t tick;
            bool on;
            int32_t note, velocity;
        };
        std::vector<Row> rows;
        for (const FileHit& h : hits) {
            const int64_t tick = int64_t(std::llround(h.beat * 960.0));
            rows.push_back({tick, true, h.note, h.velocity});
            rows.push_back({tick + 120, false, h.note, 0});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.tick < b.tick; });
        {
            std::ofstream out(csv);
            out << "0, 0, Header, 0, 1, 960\n1, 0, Start_track\n";
            int64_t last = 0;
            for (const Row& r : rows) {
                last = std::max(last, r.tick);
                out << "1, " << r.tick << ", " << (r.on ? "Note_on_c" : "Note_off_c") << ", 9, " << r.note << ", "
                    << r.velocity << "\n";
            }
            out << "1, " << last << ", End_track\n0, 0, End_of_file\n";
        }
        EXPECT_EQ(std::system(("csvmidi '" + csv + "' '" + mid + "'").c_str()), 0);
        int32_t error = -1;
        ostrel_base::ArrayList* list = ostrel_model::CadmoFileUtils::readMidiFile(mm, mid.c_str(), &error);
        EXPECT_EQ(error, 0);
        EXPECT_NE(list, nullptr);
        return list;
    }
    // Sixteenths: note i at step i.
    static std::vector<FileHit> sixteenths(const std::vector<int32_t>& notes)
    {
        std::vector<FileHit> out;
        for (size_t i = 0; i < notes.size(); ++i)
            out.push_back({notes[i], 0.25 * double(i)});
        return out;
    }
    void import(DrumSeq* d, ostrel_base::Object* events) { d->setProperty(D::kPropImportMidiEvents, events, nullptr); }
    int32_t note(DrumSeq* d, uint32_t t) { return d->getTrackNote(t); }
    int32_t key(DrumSeq* d, uint32_t t) { return d->getIndexedIntParam(D::kKey, t); }
    int32_t octave(DrumSeq* d, uint32_t t) { return d->getIndexedIntParam(D::kOctave, t); }
    void fillTracks(DrumSeq* d, float v)
    {
        for (uint32_t t = 0; t < D::kTracks; ++t)
            for (uint32_t s = 0; s < 16; ++s)
                hit(d, t, s, v);
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
};

constexpr float kVel100 = 100.0f / 127.0f;

TEST_F(DrumSeqImportTest, MatchingTracksKeepTheirNotesAndNewNotesTakeTheFreeTracks)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36);
    setTrack(d, 1, 38);
    setTrack(d, 2, 42);
    fillTracks(d, 0.3f);
    const std::vector<int32_t> notes = {36, 38, 42, 46, 49, 36, 42, 38, 46, 42, 36, 49, 42, 38, 36, 42};
    import(d, fileEvents(sixteenths(notes)));

    EXPECT_EQ(note(d, 0), 36);
    EXPECT_EQ(note(d, 1), 38);
    EXPECT_EQ(note(d, 2), 42);
    EXPECT_EQ(key(d, 3), 10);
    EXPECT_EQ(octave(d, 3), 3);
    EXPECT_EQ(key(d, 4), 1);
    EXPECT_EQ(octave(d, 4), 4);
    const int32_t trackOf[] = {36, 38, 42, 46, 49};
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t s = 0; s < 16; ++s) {
            const bool hitHere = t < 5 && notes[s] == trackOf[t];
            EXPECT_NEAR(value(d, t, s), hitHere ? kVel100 : 0.0f, 1e-4f) << "track " << t << " step " << s;
        }
    // Tracks that do not play keep their steps.
    for (uint32_t t = 8; t < D::kTracks; ++t)
        EXPECT_EQ(value(d, t, 4), 0.3f);
    EXPECT_EQ(d->getIntParam(D::kStartStep), 0);
    EXPECT_EQ(d->getIntParam(D::kEndStep), 15);
    ASSERT_NE(d->getImportMap(), nullptr);
    EXPECT_EQ(d->getImportMap()->size(), 5u);
    EXPECT_EQ(d->importTrackForNote(49), 4);
}

TEST_F(DrumSeqImportTest, OnlyAsManyNewNotesAsFreeTracksAreMappedTheOthersAreLeftOut)
{
    DrumSeq* d = makeDrum();
    for (uint32_t t = 0; t < 8; ++t)
        setTrack(d, t, 100 + int32_t(t));
    for (uint32_t t = 8; t < D::kTracks; ++t)
        setTrack(d, t, 20 + int32_t(t));
    std::vector<int32_t> notes;
    for (int32_t i = 0; i < 16; ++i)
        notes.push_back(60 + i % 12);
    import(d, fileEvents(sixteenths(notes)));

    std::set<int32_t> mapped;
    for (uint32_t t = 0; t < 8; ++t) {
        const int32_t n = note(d, t);
        EXPECT_GE(n, 60);
        EXPECT_LT(n, 72);
        mapped.insert(n);
    }
    EXPECT_EQ(mapped.size(), 8u);
    EXPECT_EQ(d->getImportMap()->size(), 8u);
    for (uint32_t t = 8; t < D::kTracks; ++t)
        EXPECT_EQ(note(d, t), 20 + int32_t(t));
    // A step's hit is on the track of its note, or nowhere for the four notes left out.
    for (uint32_t s = 0; s < 16; ++s) {
        uint32_t hits = 0;
        for (uint32_t t = 0; t < D::kTracks; ++t)
            if (value(d, t, s) != 0.0f) {
                ++hits;
                EXPECT_EQ(note(d, t), notes[s]) << s;
            }
        EXPECT_EQ(hits, mapped.count(notes[s]) ? 1u : 0u) << s;
    }
}

TEST_F(DrumSeqImportTest, TwoTracksOfOneNoteOnlyTheFirstIsWritten)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 2, 36);
    setTrack(d, 5, 36);
    fillTracks(d, 0.4f);
    import(d, fileEvents(sixteenths({36, 36, 36, 36})));
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_NEAR(value(d, 2, s), kVel100, 1e-4f);
        EXPECT_EQ(value(d, 5, s), 0.0f);
    }
    EXPECT_EQ(note(d, 5), 36);
}

TEST_F(DrumSeqImportTest, AChordHitsEveryTrackOfItsStepAndTheLastVelocityOfATrackStands)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36);
    setTrack(d, 1, 38);
    const std::vector<FileHit> hits = {{36, 0.0, 90}, {38, 0.0, 60}, {36, 0.25, 110},
                                       {36, 0.5, 30},  {36, 0.5, 120}, {38, 0.75, 64}};
    import(d, fileEvents(hits));
    EXPECT_NEAR(value(d, 0, 0), 90.0f / 127.0f, 1e-4f);
    EXPECT_NEAR(value(d, 1, 0), 60.0f / 127.0f, 1e-4f);
    EXPECT_NEAR(value(d, 0, 1), 110.0f / 127.0f, 1e-4f);
    EXPECT_NEAR(value(d, 0, 2), 120.0f / 127.0f, 1e-4f);
    EXPECT_EQ(value(d, 1, 2), 0.0f);
    EXPECT_NEAR(value(d, 1, 3), 64.0f / 127.0f, 1e-4f);
}

TEST_F(DrumSeqImportTest, TheNextImportStartsWithAnEmptyMapAndTheImportedTracksPlay)
{
    DrumSeq* d = makeDrum();
    for (uint32_t t = 0; t < 8; ++t)
        setTrack(d, t, 100 + int32_t(t));
    import(d, fileEvents(sixteenths({40, 41, 42, 43}), "first"));
    EXPECT_EQ(d->getImportMap()->size(), 4u);
    // Tracks 0 to 3 now play 40 to 43 (in the map's order); a file of 41 alone keeps it there.
    const int32_t t41 = d->importTrackForNote(41);
    ASSERT_GE(t41, 0);
    import(d, fileEvents(sixteenths({41, 41, 41, 41}), "second"));
    EXPECT_EQ(d->getImportMap()->size(), 1u);
    EXPECT_EQ(d->importTrackForNote(41), t41);
    EXPECT_EQ(d->importTrackForNote(40), -1);

    // The imported pattern plays: four hits of 41 on the track's channel, one a step.
    d->setIntParam(D::kStepLengthMode, 1);
    d->setIntParam(D::kEndStep, 3);
    for (uint32_t s = 0; s < 16; ++s)
        d->setIndexedFloatParam(D::kStepLen, s, 1.0f);
    start();
    runTo(4 * kDrumStepFrames - 1);
    const auto ons = ofType(d, MidiEvent::kNoteOn);
    ASSERT_GE(ons.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::get<3>(ons[i]), 41.0f);
}

TEST_F(DrumSeqImportTest, AFileWithoutNoteOnsEmptiesThePlayingTracks)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36);
    fillTracks(d, 0.5f);
    // A controller alone.
    ostrel_base::ArrayList* events = ostrel_base::ArrayList::create(mm, 2);
    MidiEvent* cc = MidiEvent::createControlChange(mm, 0, 7, 0.5f);
    cc->setTime(0.5);
    events->add(cc);
    import(d, events);
    for (uint32_t t = 0; t < D::kTracks; ++t)
        for (uint32_t s = 0; s < 16; ++s)
            EXPECT_EQ(value(d, t, s), t < 8 ? 0.0f : 0.5f);
    EXPECT_EQ(note(d, 0), 36);
    EXPECT_EQ(d->getImportMap()->size(), 0u);
}

TEST_F(DrumSeqImportTest, ANoteThatStaysInTheOpenStepKeepsTheTimeThatStepHasRun)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36);
    setTrack(d, 1, 38);
    setTrack(d, 2, 42);
    // Every spacing is below both grids: the sixteenth's quarter (1/64 beat) is the grid.
    // 38 comes too soon after 36 for a step of its own; 42 comes 1.1 grid steps after 36,
    // so it starts the next step even though it is less than one after 38.
    ostrel_base::ArrayList* events = ostrel_base::ArrayList::create(mm, 4);
    const std::pair<float, double> notes[] = {{36.0f, 0.0}, {38.0f, 0.0375}, {42.0f, 0.06875}};
    for (auto [n, beat] : notes) {
        MidiEvent* e = MidiEvent::createNoteOn(mm, 9, n, 0.8f);
        e->setTime(beat);
        events->add(e);
    }
    import(d, events);
    ASSERT_FLOAT_EQ(d->getImportBeatsPerStep(), 0.0625f);
    EXPECT_FLOAT_EQ(value(d, 0, 0), 0.8f);
    EXPECT_FLOAT_EQ(value(d, 1, 0), 0.8f);
    EXPECT_EQ(value(d, 2, 0), 0.0f);
    EXPECT_FLOAT_EQ(value(d, 2, 1), 0.8f);
}

TEST_F(DrumSeqImportTest, AValueThatIsNotAnEventListChangesNothing)
{
    DrumSeq* d = makeDrum();
    fillTracks(d, 0.5f);
    logs.take();
    import(d, ostrel_base::Integer::create(mm, 3));
    import(d, nullptr);
    EXPECT_NE(logs.take().find("DrumSeq.setProperty, MIDI events expected"), std::string::npos);
    for (uint32_t t = 0; t < D::kTracks; ++t)
        EXPECT_EQ(value(d, t, 7), 0.5f);
    EXPECT_EQ(d->getImportMap(), nullptr);
}

TEST_F(DrumSeqImportTest, DamagedFilesAndStrayListsImportWithinTheSteps)
{
    DrumSeq* d = makeDrum();
    setTrack(d, 0, 36);
    ASSERT_NE(fileEvents(sixteenths({36, 38, 36, 38, 36, 38}), "whole"), nullptr);
    const std::string whole = home.path() + "/whole.mid";
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    auto writeFile = [&](const std::string& name, const std::string& content) {
        std::ofstream out(home.path() + "/" + name, std::ios::binary);
        out << content;
        return home.path() + "/" + name;
    };
    // Not a MIDI file at all: the reader refuses it and the panel has no list to set.
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'X';
    int32_t error = 0;
    EXPECT_EQ(ostrel_model::CadmoFileUtils::readMidiFile(mm, writeFile("magic.mid", wrongMagic).c_str(), &error),
              nullptr);
    EXPECT_NE(error, 0);
    // Cut short in its track: whatever the reader keeps imports within the tracks and steps.
    for (size_t cut : {size_t(12), size_t(21), bytes.size() / 2}) {
        error = 0;
        ostrel_base::ArrayList* list =
            ostrel_model::CadmoFileUtils::readMidiFile(mm, writeFile("cut.mid", bytes.substr(0, bytes.size() - cut)).c_str(), &error);
        if (!list)
            continue;
        import(d, list);
        EXPECT_LE(d->getImportMap()->size(), 8u);
        for (int32_t s = 0; s < d->seqSize(); ++s)
            for (uint32_t t = 0; t < 8; ++t) {
                const float v = value(d, t, uint32_t(s));
                EXPECT_TRUE(v == 0.0f || std::fabs(v - kVel100) < 1e-4f) << s;
            }
    }

    // Events out of order, far in the future and not numbers: the import stays in 128 steps.
    ostrel_base::ArrayList* events = ostrel_base::ArrayList::create(mm, 8);
    const double times[] = {1.0, 0.5, 1e9, std::nan(""), 2.0, -4.0};
    for (double t : times) {
        MidiEvent* e = MidiEvent::createNoteOn(mm, 9, 36.0f, 0.8f);
        e->setTime(t);
        events->add(e);
    }
    import(d, events);
    EXPECT_LE(d->seqSize(), 128);
    EXPECT_GE(d->getIntParam(D::kEndStep), 0);
    EXPECT_LT(d->getIntParam(D::kEndStep), d->seqSize());
    for (int32_t s = 0; s < d->seqSize(); ++s) {
        const float v = value(d, 0, uint32_t(s));
        EXPECT_TRUE(v == 0.0f || std::fabs(v - 0.8f) < 1e-5f) << s;
    }
}

} // namespace
} // namespace ostrel_drum_test
