// PolyNote through files: the module written to both stream forms and read back (its sets, a
// later writer's longer segment skipped, damaged sizes and short arrays survived), the MIDI-file
// export of chords end to end (property 1100 on the engine, the file written by a real
// dispatcher, read back by midicsv), and the MIDI-file import of chords.

#include "module/sequencer/PolyNoteFixture.h"

#include "base/BaseFixture.h"
#include "base/ParamValueArray.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/session/FileReaders.h"
#include "support/DispatcherLink.h"
#include "support/MidiCsv.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_poly_test {
namespace {

using ostrel_base::String;
using ostrel_test::MidiCsvNote;

class PolyFileTest : public PolyNoteTest {
protected:
    void SetUp() override
    {
        PolyNoteTest::SetUp();
        link = std::make_unique<ostrel_test::DispatcherLink>(engine);
    }
    void TearDown() override
    {
        link.reset();
        PolyNoteTest::TearDown();
    }
    void exportTo(PolyNote* p, const std::string& path)
    {
        logs.take();
        p->setProperty(P::kPropExportMidiFile, String::create(mm, path.c_str()), nullptr);
        std::string seen;
        for (int i = 0; i < 10 && seen.find("NoteSeq.exportFileDone") == std::string::npos; ++i) {
            link->exchange();
            seen += logs.take();
        }
        EXPECT_NE(std::string::npos, seen.find("NoteSeq.exportFileDone, written: " + path)) << seen;
    }
    // The sequencer the stream holds, with a reference of the test's own, loaded as a project
    // loads it.
    template <class T = PolyNote>
    T* backFrom(ostrel_base::Object* read)
    {
        auto* back = dynamic_cast<T*>(read);
        if (back) {
            back->retain();
            held.push_back(back);
            back->fileWasLoaded(mm);
        }
        return back;
    }
    template <class T = PolyNote>
    T* readBinary(const ostrel_test::Bytes& bytes)
    {
        return backFrom<T>(ostrel_test::readBinaryRoot(mm, bytes));
    }
    template <class T>
    T* readText(T* p)
    {
        const std::string path = dir.path() + "/poly" + std::to_string(++texts) + ".txt";
        ostrel_test::writeTextFile(mm, path, p);
        ostrel_base::TextFileObjectInputStream* in = ostrel_test::textFileReader(mm, path);
        T* back = backFrom<T>(ostrel_test::readTextRoot(in, T::kTypeCode));
        in->close();
        return back;
    }

    std::unique_ptr<ostrel_test::DispatcherLink> link;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_test::TempDir dir;
    std::vector<PitchSetSeq*> held;
    int texts = 0;

    void releaseHeld()
    {
        for (PitchSetSeq* p : held)
            p->release();
        held.clear();
    }
};

// --- streams ---

TEST_F(PolyFileTest, TheSetsTravelThroughBothStreamFormsAndTheRunStateStartsAfresh)
{
    PolyNote* p = makePoly(0.5f, 1);
    setNotes(p, 0, {0, 31, 32, 63, 64, 95, 96, 127}); // the top bit of every word
    setNotes(p, 9, {60, 64, 67});
    p->setIntParam(P::kOctave, 5);
    // A chord sounding when the module is saved: the reader's previous words start at 0.
    start();
    cyclesN(2);
    ASSERT_NE(0u, p->getPrevWord(0));
    EXPECT_EQ(p->MonoNote::streamSize() + P::kSegmentSize, p->streamSize());
    EXPECT_EQ(P::kSegmentSize, p->localStreamSize());

    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm, p);
    // The record ends with this class's segment: its marker and its size alone.
    EXPECT_EQ(ostrel_base::ObjectOutputStream::kSegmentMarker, ostrel_test::loadU32(bytes, bytes.size() - 8));
    EXPECT_EQ(P::kSegmentSize, ostrel_test::loadU32(bytes, bytes.size() - 4));
    EXPECT_EQ(p->streamSize(), ostrel_test::loadU32(bytes, bytes.size() - p->streamSize() + 4));

    for (PolyNote* back : {readBinary(bytes), readText(p)}) {
        ASSERT_NE(nullptr, back);
        EXPECT_EQ((std::vector<int32_t>{0, 31, 32, 63, 64, 95, 96, 127}), notesOf(back, 0));
        EXPECT_EQ((std::vector<int32_t>{60, 64, 67}), notesOf(back, 9));
        EXPECT_TRUE(notesOf(back, 5).empty());
        EXPECT_EQ(5, back->getIntParam(P::kOctave));
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(0u, back->getPrevWord(k));
        EXPECT_EQ(0.0f, back->getPrevBasePitch());
        ASSERT_NE(nullptr, back->getNoteTracker());
        ASSERT_NE(nullptr, back->getCollectedNotes());
        EXPECT_EQ(5, back->getLocalGridOctave());
        EXPECT_EQ(p->getBaseModuleMeta(), back->getBaseModuleMeta());
    }
    releaseHeld();
}

TEST_F(PolyFileTest, AGridSeqComesBackAsAGridSeqFromBothStreamForms)
{
    GridSeq* g = makePoly<GridSeq>(0.5f, 1, "Grid");
    setNotes(g, 0, {0, 31, 32, 127});
    setNotes(g, 3, {60, 64, 67});
    g->setIndexedFloatParam(P::kStepValue, 3, 7.0f);
    g->setIntParam(P::kOctave, 5);
    start();
    cyclesN(2);
    ASSERT_NE(0u, g->getPrevWord(0));
    EXPECT_EQ(g->MonoNote::streamSize() + P::kSegmentSize, g->streamSize());

    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm, g);
    EXPECT_EQ(ostrel_base::ObjectOutputStream::kSegmentMarker, ostrel_test::loadU32(bytes, bytes.size() - 8));
    EXPECT_EQ(P::kSegmentSize, ostrel_test::loadU32(bytes, bytes.size() - 4));

    for (GridSeq* back : {readBinary<GridSeq>(bytes), readText(g)}) {
        ASSERT_NE(nullptr, back) << "read as the GridSeq class";
        EXPECT_EQ(ostrel_base::fourCC("grsq"), back->getTypeCode());
        EXPECT_EQ((std::vector<int32_t>{0, 31, 32, 127}), notesOf(back, 0));
        EXPECT_EQ((std::vector<int32_t>{60, 64, 67}), notesOf(back, 3));
        EXPECT_EQ(7.0f, back->getIndexedFloatParam(P::kStepValue, 3));
        EXPECT_EQ(5, back->getIntParam(P::kOctave));
        EXPECT_EQ(0u, back->getPrevWord(0));
        ASSERT_NE(nullptr, back->getNoteTracker());
        EXPECT_STREQ(GridSeq::kRefStr, back->getBaseModuleMeta()->getRefStr()->getChars());
    }
    releaseHeld();
}

TEST_F(PolyFileTest, ALaterLongerSegmentIsSkippedAndDamagedSizesAreSurvived)
{
    PolyNote* p = makePoly();
    setNotes(p, 3, {10, 100});
    ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm, p);
    const uint32_t size = p->streamSize();
    const size_t record = bytes.size() - size;

    // A later writer's segment with eight more bytes: skipped to its end.
    ostrel_test::Bytes longer = bytes;
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44});
    ostrel_test::storeU32(longer, record + 4, size + 8);
    ostrel_test::storeU32(longer, longer.size() - 8 - P::kSegmentSize + 4, P::kSegmentSize + 8);
    PolyNote* back = readBinary(longer);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ((std::vector<int32_t>{10, 100}), notesOf(back, 3));

    // A segment size that runs past the record: the read stops at the record's end and the
    // values read before stay.
    ostrel_test::Bytes damaged = bytes;
    ostrel_test::storeU32(damaged, damaged.size() - 4, 200);
    uint32_t error = 0;
    ostrel_base::Object* read = ostrel_test::readBinaryRoot(mm, damaged, &error);
    if (auto* d = backFrom(read)) {
        EXPECT_EQ((std::vector<int32_t>{10, 100}), notesOf(d, 3));
    }

    // Bitmap sizes in a damaged definition: the loaded module's follow its sequence.
    p->setIntParam(P::kSeqSize, 32);
    setNotes(p, 20, {77});
    p->getCustomModuleMeta()->getParamMetaById(P::kPitchBitMap1)->setArraySize(100000);
    p->getCustomModuleMeta()->getParamMetaById(P::kPitchBitMap3)->setArraySize(3);
    PolyNote* sized = readBinary(ostrel_test::writeBinary(mm, p));
    ASSERT_NE(nullptr, sized);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(32u, sized->getModuleMeta()->getParamMetaById(P::kPitchBitMap1 + k)->getArraySize()) << k;
    EXPECT_EQ(16u, sized->getBaseModuleMeta()->getParamMetaById(P::kPitchBitMap1)->getArraySize());
    EXPECT_EQ(32, sized->getIntParam(P::kSeqSize));
    EXPECT_EQ((std::vector<int32_t>{77}), notesOf(sized, 20));
    releaseHeld();
}

TEST_F(PolyFileTest, ShortBitmapArraysReadAsEmptySetsAndStillPlay)
{
    PolyNote* p = makePoly(0.5f, 0);
    setNotes(p, 0, {60});
    p->setIntParam(P::kEndStep, 1);
    // A file whose arrays hold fewer steps than the sequence: the steps past them are empty.
    for (uint32_t k = 0; k < 4; ++k)
        if (ostrel_base::ParamValueArray* a = p->getParamValueArrayByOffset(P::bitMapPosition(k)))
            a->clear();
    EXPECT_TRUE(notesOf(p, 0).empty());
    start();
    runTo(base + 3 * kPolyStepFrames);
    EXPECT_TRUE(notesBetween(p, 0, base).empty());
    // A write past the array's end grows it.
    setNotes(p, 1, {70});
    p->transposeStep(1, 2);
    const std::vector<int32_t> moved = notesOf(p, 1);
    EXPECT_TRUE(moved == std::vector<int32_t>{72} || moved == std::vector<int32_t>{68});
}

// --- MIDI files ---

TEST_F(PolyFileTest, TheExportWritesEachStepsChordAtTheOctavesPitch)
{
    PolyNote* p = makePoly(0.5f);
    // Index 60 at Octave 5 is note 72; the input, the offset and the transposition stay out.
    setNotes(p, 0, {60});
    setNotes(p, 1, {0, 33, 100});
    setNotes(p, 2, {61});
    p->setIntParam(P::kOctave, 5);
    p->setIntParam(P::kSemitoneOffset, 3);
    p->setIntParam(P::kMidiChannel, 4);
    p->setIndexedFloatParam(P::kGateLen, 1, 1.0f);
    p->setIndexedFloatParam(P::kGateLen, 3, 0.0f);
    setNotes(p, 3, {50});
    p->setIntParam(P::kEndStep, 3);
    const std::string path = home.path() + "/poly.mid";
    exportTo(p, path);
    const std::string listing = ostrel_test::midiCsvListing(path);
    EXPECT_NE(std::string::npos, listing.find("0, 0, Header, 0, 1, 960")) << listing;
    // Sixteenths of 240 ticks; channel 0 and velocity 64 whatever the module plays on; a step
    // whose gate is 0 writes nothing.
    const std::vector<MidiCsvNote> want = {
        {0, "Note_on_c", 0, 72, 64},    {120, "Note_off_c", 0, 72, 64}, {240, "Note_on_c", 0, 12, 64},
        {240, "Note_on_c", 0, 45, 64},  {240, "Note_on_c", 0, 112, 64}, {480, "Note_off_c", 0, 12, 64},
        {480, "Note_off_c", 0, 45, 64}, {480, "Note_off_c", 0, 112, 64}, {480, "Note_on_c", 0, 73, 64},
        {600, "Note_off_c", 0, 73, 64}};
    EXPECT_EQ(want, ostrel_test::midiCsvNotes(listing));

    // With a scale the notes are quantized (C major: 73 moves onto the scale).
    p->setIntParam(P::kQuantizeMode, 1);
    const std::string quantized = home.path() + "/quantized.mid";
    exportTo(p, quantized);
    for (const MidiCsvNote& n : ostrel_test::midiCsvNotes(ostrel_test::midiCsvListing(quantized))) {
        const int pc = std::get<3>(n) % 12;
        EXPECT_TRUE(pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11) << std::get<3>(n);
    }
}

TEST_F(PolyFileTest, AnExportedChordPatternImportedBackGivesTheSetsAgain)
{
    PolyNote* p = makePoly(0.5f);
    const std::vector<std::vector<int32_t>> chords = {{60, 64, 67}, {62}, {57, 60, 64, 69}, {55, 59}};
    for (size_t s = 0; s < chords.size(); ++s)
        for (int32_t n : chords[s])
            p->setIndexedIntParam(P::wordParamOf(n), uint32_t(s),
                                  p->getIndexedIntParam(P::wordParamOf(n), uint32_t(s)) | int32_t(P::bitOf(n)));
    p->setIntParam(P::kEndStep, 3);
    PolyNote* back = makePoly(0.0f, 0, "Back");
    setNotes(back, 10, {1, 2, 3}); // an import clears every set first
    const std::string path = home.path() + "/chords.mid";
    exportTo(p, path);
    int32_t error = -1;
    ostrel_base::ArrayList* events = ostrel_model::CadmoFileUtils::readMidiFile(mm, path.c_str(), &error);
    ASSERT_EQ(ostrel_model::CadmoFileUtils::kMidiFileOk, error);
    ASSERT_NE(nullptr, events);
    back->setProperty(P::kPropImportMidiEvents, events, nullptr);
    for (size_t s = 0; s < chords.size(); ++s) {
        EXPECT_EQ(chords[s], notesOf(back, int32_t(s))) << s;
        EXPECT_NEAR(0.5f, back->getIndexedFloatParam(P::kGateLen, uint32_t(s)), 1.0f / 16.0f) << s;
        EXPECT_NEAR(64.0f / 127.0f, back->getIndexedFloatParam(P::kVelocity, uint32_t(s)), 0.01f) << s;
    }
    EXPECT_TRUE(notesOf(back, 10).empty());
    EXPECT_EQ(3, back->getIntParam(P::kEndStep));
}

TEST_F(PolyFileTest, ANoteStartedTwiceInOneStepLeavesItAgain)
{
    PolyNote* p = makePoly(0.0f);
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 16);
    struct Ev {
        bool on;
        float note;
        double beat;
    };
    // Notes less than a hundredth of a beat apart land in one step.
    const Ev evs[] = {{true, 60, 0.0},   {true, 64, 0.0},    {false, 60, 0.004}, {true, 60, 0.008},
                      {false, 60, 0.1},  {false, 64, 0.125}, {true, 72, 0.25},  {false, 72, 0.375},
                      {true, 74, 0.5},   {false, 74, 0.625}};
    for (const Ev& e : evs) {
        MidiEvent* m = e.on ? MidiEvent::createNoteOn(mm, 0, e.note, 0.8f) : MidiEvent::createNoteOff(mm, 0, e.note, 0.0f);
        m->setTime(e.beat);
        list->add(m);
    }
    p->parseMidiEvents(list);
    EXPECT_EQ((std::vector<int32_t>{64}), notesOf(p, 0)) << "60 in, 60 out again";
    EXPECT_EQ((std::vector<int32_t>{72}), notesOf(p, 1));
    EXPECT_EQ((std::vector<int32_t>{74}), notesOf(p, 2));
}

} // namespace
} // namespace ostrel_poly_test
