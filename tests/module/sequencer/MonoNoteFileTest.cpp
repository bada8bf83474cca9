// MonoNote's MIDI-file export end to end: property 1100 collects the played range on the
// engine's thread and sends it to a real dispatcher connected to the engine, whose cycle
// writes the file; midicsv reads it back, and the file read back by the MIDI-file reader and
// imported into a second MonoNote (property 1098) gives the pattern again.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "support/DispatcherLink.h"
#include "support/MidiCsv.h"
#include "support/TestEnv.h"
#include "model/session/FileReaders.h"

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_mono_test {
namespace {

using ostrel_base::String;
using ostrel_test::MidiCsvNote;

class MonoFileTest : public MonoNoteTest {
protected:
    void SetUp() override
    {
        MonoNoteTest::SetUp();
        link = std::make_unique<ostrel_test::DispatcherLink>(engine);
    }
    void TearDown() override
    {
        link.reset();
        MonoNoteTest::TearDown();
    }
    void exchange() { link->exchange(); }
    // The export, and exchanges until the dispatcher answered (a few at most).
    void exportTo(MonoNote* m, const std::string& path)
    {
        logs.take();
        m->setProperty(M::kPropExportMidiFile, String::create(mm, path.c_str()), nullptr);
        std::string seen;
        for (int i = 0; i < 10 && seen.find("NoteSeq.exportFileDone") == std::string::npos; ++i) {
            exchange();
            seen += logs.take();
        }
        EXPECT_NE(std::string::npos, seen.find("NoteSeq.exportFileDone, written: " + path)) << seen;
    }

    std::unique_ptr<ostrel_test::DispatcherLink> link;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
};

TEST_F(MonoFileTest, PropertyExportWritesTheRangeAsNotesOfBaseNotePlusStepValue)
{
    MonoNote* m = makeMono(0.5f);
    m->setIntParam(M::kKey, 2); // base 62
    m->setIntParam(M::kMidiChannel, 5);
    const float values[4] = {5.0f, -3.0f, 1.0f, 0.0f};
    for (uint32_t s = 0; s < 4; ++s) {
        m->setIndexedFloatParam(M::kStepValue, s, values[s]);
        m->setIndexedFloatParam(M::kVelocity, s, 0.9f);
    }
    m->setIndexedFloatParam(M::kGateLen, 1, 0.0f);
    m->setIndexedFloatParam(M::kGateLen, 3, 1.0f);
    m->setIntParam(M::kEndStep, 3);
    const std::string path = home.path() + "/mono.mid";
    exportTo(m, path);
    const std::string listing = ostrel_test::midiCsvListing(path);
    EXPECT_NE(std::string::npos, listing.find("0, 0, Header, 0, 1, 960")) << listing;
    const auto notes = ostrel_test::midiCsvNotes(listing);
    // Sixteenths of 240 ticks at 960 a quarter; channel 0 and velocity 64 whatever the module
    // plays on; step 1 has no note but its time; a full gate lasts the whole step.
    const std::vector<MidiCsvNote> want = {
        {0, "Note_on_c", 0, 67, 64},   {120, "Note_off_c", 0, 67, 64}, {480, "Note_on_c", 0, 63, 64},
        {600, "Note_off_c", 0, 63, 64}, {720, "Note_on_c", 0, 62, 64}, {960, "Note_off_c", 0, 62, 64}};
    EXPECT_EQ(want, notes);

    // A wrapping range plays from StartStep to the end and on from step 0.
    for (uint32_t s = 0; s < 16; ++s) {
        m->setIndexedFloatParam(M::kStepValue, s, float(s));
        m->setIndexedFloatParam(M::kGateLen, s, 0.5f);
    }
    m->setIntParam(M::kKey, 0);
    m->setIntParam(M::kStartStep, 14);
    m->setIntParam(M::kEndStep, 1);
    const std::string wrapped = home.path() + "/wrapped.mid";
    exportTo(m, wrapped);
    std::vector<int> ons;
    for (const MidiCsvNote& n : ostrel_test::midiCsvNotes(ostrel_test::midiCsvListing(wrapped)))
        if (std::get<1>(n) == "Note_on_c")
            ons.push_back(std::get<3>(n));
    EXPECT_EQ((std::vector<int>{74, 75, 60, 61}), ons);
}

TEST_F(MonoFileTest, AnExportedFileImportedBackGivesThePatternAgain)
{
    MonoNote* m = makeMono(0.5f);
    const float values[8] = {0.0f, 7.0f, -5.0f, 12.0f, 3.0f, 3.0f, -12.0f, 2.0f};
    const float gates[8] = {0.5f, 0.25f, 0.75f, 0.5f, 0.9f, 0.5f, 0.3f, 0.6f};
    for (uint32_t s = 0; s < 8; ++s) {
        m->setIndexedFloatParam(M::kStepValue, s, values[s]);
        m->setIndexedFloatParam(M::kGateLen, s, gates[s]);
    }
    m->setIntParam(M::kKey, 2);
    m->setIntParam(M::kOctave, 4);
    m->setIntParam(M::kEndStep, 7);
    MonoNote* back = makeMono(0.0f, "Back");
    const std::string path = home.path() + "/pattern.mid";
    exportTo(m, path);
    int32_t error = -1;
    ostrel_base::ArrayList* events = ostrel_model::CadmoFileUtils::readMidiFile(mm, path.c_str(), &error);
    ASSERT_EQ(ostrel_model::CadmoFileUtils::kMidiFileOk, error);
    ASSERT_NE(nullptr, events);
    back->setProperty(M::kPropImportMidiEvents, events, nullptr);
    // The first note (50) gives Octave 4 and Key 2.
    EXPECT_EQ(4, back->getIntParam(M::kOctave));
    EXPECT_EQ(2, back->getIntParam(M::kKey));
    for (uint32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(50.0f + values[s],
                  float(back->getIntParam(M::kBaseNoteNumber)) + back->getIndexedFloatParam(M::kStepValue, s))
            << s;
        EXPECT_NEAR(gates[s], back->getIndexedFloatParam(M::kGateLen, s), 1.0f / 16.0f) << s;
        EXPECT_EQ(m->getStepLengthBeats(int32_t(s)), back->getStepLengthBeats(int32_t(s))) << s;
    }
}

// A note held over two or three steps (a step two or three steps long; steps tied by a full
// gate) comes back from the file as long as it went out, at the sixteenth and thirty-second grids.
TEST_F(MonoFileTest, ANoteOverSeveralStepsComesBackAsLong)
{
    struct Pattern {
        const char* what;
        std::vector<float> values, gates, lens;
    };
    // Each played twice: eight steps' time, a whole number of beats at both grids (the import
    // ends the last note at a whole beat).
    Pattern patterns[] = {
        {"two-step step", {0, 4, 7}, {0.5f, 0.5f, 0.5f}, {12, 14, 12}},
        {"three-step step", {0, 4}, {0.5f, 0.75f}, {12, 15}},
        {"tied over two", {0, 4, 4, 7}, {0.5f, 1.0f, 0.5f, 0.5f}, {12, 12, 12, 12}},
        {"tied over three", {0, 4, 4, 4}, {0.5f, 1.0f, 1.0f, 0.5f}, {12, 12, 12, 12}},
    };
    for (Pattern& p : patterns)
        for (std::vector<float>* row : {&p.values, &p.gates, &p.lens})
            row->insert(row->end(), row->begin(), row->end());
    int file = 0;
    for (int32_t div : {6, 4}) {
        for (const Pattern& p : patterns) {
            SCOPED_TRACE(std::string(p.what) + " div " + std::to_string(div));
            MonoNote* m = makeMono(0.5f, ("Out" + std::to_string(file)).c_str());
            m->setParamValue(M::kClockDiv, ostrel_base::ParamValue::fromInt(div)); // its beats per step follow
            m->setIntParam(M::kStepLengthMode, 0); // StepLen picks a multiple: 12 one step, 14 two, 15 three
            const uint32_t n = uint32_t(p.values.size());
            for (uint32_t s = 0; s < n; ++s) {
                m->setIndexedFloatParam(M::kStepValue, s, p.values[s]);
                m->setIndexedFloatParam(M::kGateLen, s, p.gates[s]);
                m->setIndexedFloatParam(M::kStepLen, s, p.lens[s]);
            }
            m->setIntParam(M::kEndStep, int32_t(n) - 1);
            MonoNote* back = makeMono(0.0f, ("Back" + std::to_string(file)).c_str());
            const std::string path = home.path() + "/held" + std::to_string(file++) + ".mid";
            exportTo(m, path);
            int32_t error = -1;
            ostrel_base::ArrayList* events = ostrel_model::CadmoFileUtils::readMidiFile(mm, path.c_str(), &error);
            ASSERT_EQ(ostrel_model::CadmoFileUtils::kMidiFileOk, error);
            back->setProperty(M::kPropImportMidiEvents, events, nullptr);
            // The import picks its own grid; what it gives must play the same: step for step
            // the same notes, lengths and gates.
            EXPECT_EQ(int32_t(n) - 1, back->getIntParam(M::kEndStep));
            for (uint32_t s = 0; s < n; ++s) {
                SCOPED_TRACE(s);
                EXPECT_EQ(p.values[s], back->getIndexedFloatParam(M::kStepValue, s));
                EXPECT_NEAR(p.gates[s], back->getIndexedFloatParam(M::kGateLen, s), 1.0f / 64.0f);
                EXPECT_EQ(m->getStepLengthBeats(int32_t(s)), back->getStepLengthBeats(int32_t(s)));
            }
        }
    }
}

} // namespace
} // namespace ostrel_mono_test
