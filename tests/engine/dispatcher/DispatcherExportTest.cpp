// Clip exports through the dispatcher as a module on the engine sends them: an engine peer
// posts the export command through its real connection, the dispatcher writes the file in a
// real folder, and midicsv reads it back. A file that cannot be made, or written whole, leaves
// no file (or the old one), tells the user and answers the module with a failure.

#include "engine/dispatcher/DispatcherSampleFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "model/files/FileUtils.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::MidiClip;
using ostrel_model::MidiClipExport;

std::string exportRun(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

// The names in a folder, hidden ones included ("." and ".." left out).
std::vector<std::string> exportFolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(dir);
    }
    return names;
}

struct ExportNote {
    float note;
    double on, off;
};

class ExportTest : public DispatcherSampleTest {
protected:
    // A clip of the notes as a note sequencer collects them: each note-on, then its note-off.
    MidiClip* clipOf(KeepingPeer& engine, const std::vector<ExportNote>& notes, float endBeat)
    {
        engine.bind();
        MidiClip* clip = MidiClip::create(engine.mm, 16);
        for (const ExportNote& n : notes) {
            EXPECT_TRUE(MidiClipExport::addEvent(clip, MidiEvent::createNoteOn(engine.mm, 0, n.note, 100.0f / 127.0f),
                                                 n.on));
            EXPECT_TRUE(MidiClipExport::addEvent(clip, MidiEvent::createNoteOff(engine.mm, 0, n.note, 0.0f), n.off));
        }
        clip->setLengthBeats(endBeat);
        return clip;
    }
    void sendExportWith(KeepingPeer& engine, Object* path, Object* clip)
    {
        engine.bind();
        engine.domain->postEvent(
            StandardCommand::create(engine.mm, kEngineEid, kHubEid, MidiClipExport::kExportMidiClip, path, clip));
        round(engine);
    }
    void sendExport(KeepingPeer& engine, const std::string& path, MidiClip* clip)
    {
        engine.bind();
        sendExportWith(engine, String::create(engine.mm, path.c_str()), clip);
    }
    // The statuses of the answers the engine got, in order.
    std::vector<int32_t> answers(KeepingPeer& engine)
    {
        std::vector<int32_t> out;
        for (Event* e : engine.keptOfType(MidiClipExport::kExportMidiClipDone)) {
            auto* m = dynamic_cast<StandardMessage*>(e);
            auto* status = m ? dynamic_cast<Integer*>(m->getValueObject()) : nullptr;
            out.push_back(status ? status->getValue() : -100);
        }
        return out;
    }
};

TEST_F(ExportTest, NotesLandAtTheirTicksInBeatOrderAndTheModuleHearsSuccess)
{
    KeepingPeer engine(2, d);
    const std::string path = home.path() + "/seq.mid";
    // Added as a sequencer adds them: a long note's end comes after the next note's start, and
    // a note-off shares its beat with the next note-on.
    MidiClip* clip = clipOf(engine, {{60, 0.0, 0.25}, {62, 0.25, 1.5}, {64, 1.0, 1.25}}, 2.0f);
    sendExport(engine, path, clip);

    EXPECT_EQ(answers(engine), std::vector<int32_t>{MidiClipExport::kWritten});
    const std::string csv = exportRun("midicsv '" + path + "'");
    ASSERT_NE(csv.find("0, 0, Header, 0, 1, 960"), std::string::npos) << csv;
    std::vector<std::string> noteLines;
    for (size_t at = 0; (at = csv.find("1, ", at)) != std::string::npos;) {
        const size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        if (line.find("Note_") != std::string::npos)
            noteLines.push_back(line);
        at = end;
    }
    const std::vector<std::string> expected = {
        "1, 0, Note_on_c, 0, 60, 100",    "1, 240, Note_off_c, 0, 60, 0",   "1, 240, Note_on_c, 0, 62, 100",
        "1, 960, Note_on_c, 0, 64, 100", "1, 1200, Note_off_c, 0, 64, 0", "1, 1440, Note_off_c, 0, 62, 0"};
    EXPECT_EQ(noteLines, expected) << csv;
    // The track lasts as long as the clip (2 beats), past its last note-off.
    EXPECT_NE(csv.find("1, 1920, End_track"), std::string::npos) << csv;
    for (const std::string& name : exportFolderNames(home.path()))
        EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
}

TEST_F(ExportTest, UnwritablePlacesGiveTheUserErrorNoFileAndNeverSuccess)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string locked = home.path() + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    ostrel_test::writeFile(home.path() + "/plain", "a file, not a folder");
    ASSERT_EQ(mkdir((home.path() + "/folder.mid").c_str(), 0700), 0);
    const std::vector<std::string> paths = {
        home.path() + "/missing/seq.mid", // no such folder
        locked + "/seq.mid",              // a folder we may not write
        home.path() + "/plain/seq.mid",   // a file where the folder should be
        home.path() + "/folder.mid",      // a folder where the file should be
    };
    const bool root = geteuid() == 0;
    for (const std::string& path : paths)
        sendExport(engine, path, clipOf(engine, {{60, 0.0, 0.5}}, 1.0f));
    ui.cycle();

    const auto statuses = answers(engine);
    ASSERT_EQ(statuses.size(), paths.size());
    const auto errors = ui.userErrors();
    size_t failures = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (root && paths[i].rfind(locked, 0) == 0)
            continue; // permissions do not stop root
        EXPECT_NE(statuses[i], MidiClipExport::kWritten) << paths[i];
        ++failures;
    }
    EXPECT_EQ(errors.size(), failures);
    for (const std::string& e : errors)
        EXPECT_EQ(e.rfind("Cadmora could not write the MIDI file: ", 0), 0u) << e;
    EXPECT_FALSE(ostrel_model::FileUtils::fileExists((home.path() + "/missing/seq.mid").c_str()));
    struct stat st {};
    ASSERT_EQ(stat((home.path() + "/folder.mid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // No temporary file stays behind anywhere it could be made.
    for (const std::string& folder : {home.path(), locked})
        for (const std::string& name : exportFolderNames(folder))
            EXPECT_EQ(name.find(".saving-"), std::string::npos) << folder << "/" << name;
    chmod(locked.c_str(), 0700);
}

// Restores the file-size limit and the signal it raises, whatever the test does.
struct ExportFileSizeLimit {
    explicit ExportFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ExportFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST_F(ExportTest, AWriteThatFailsLeavesTheOldFileAsItWas)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string path = home.path() + "/seq.mid";
    ostrel_test::writeFile(path, "the old export");
    std::vector<ExportNote> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back({float(36 + i % 48), 0.25 * i, 0.25 * i + 0.125});
    {
        // Room for the header and a few notes only: the stream's flush fails.
        ExportFileSizeLimit full(200);
        sendExport(engine, path, clipOf(engine, many, 100.0f));
    }
    ui.cycle();
    EXPECT_EQ(answers(engine), std::vector<int32_t>{MidiClipExport::kWriteFailed});
    ASSERT_EQ(ui.userErrors().size(), 1u);
    EXPECT_EQ(ostrel_test::readFile(path), "the old export");
    for (const std::string& name : exportFolderNames(home.path()))
        EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
}

TEST_F(ExportTest, PayloadsThatCannotBeWrittenAreRefusedWithALogLine)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string path = home.path() + "/seq.mid";
    engine.bind();
    sendExportWith(engine, nullptr, clipOf(engine, {{60, 0.0, 0.5}}, 1.0f));
    sendExportWith(engine, Integer::create(engine.mm, 5), clipOf(engine, {{60, 0.0, 0.5}}, 1.0f));
    sendExport(engine, path, nullptr);
    sendExport(engine, path, clipOf(engine, {{60, 0.0, 0.5}}, std::nanf("")));
    sendExport(engine, path, clipOf(engine, {{60, 0.0, 0.5}}, -1.0f));
    sendExport(engine, path, clipOf(engine, {{60, -2.0, 0.5}}, 1.0f));
    sendExport(engine, path, clipOf(engine, {{60, 0.0, double(INFINITY)}}, 1.0f));
    engine.bind();
    MidiClip* odd = clipOf(engine, {{60, 0.0, 0.5}}, 1.0f);
    odd->getDataList()->add(String::create(engine.mm, "not an event"));
    odd->getBeatLocList()->addFloat(0.5f);
    sendExport(engine, path, odd);
    ui.cycle();

    EXPECT_EQ(answers(engine), std::vector<int32_t>(8, MidiClipExport::kRefused));
    EXPECT_FALSE(ostrel_model::FileUtils::fileExists(path.c_str()));
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.exportMidiClip, refused: "), 8u);
}

} // namespace
} // namespace ostrel_engine_test
