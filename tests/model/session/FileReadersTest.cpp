// The readers of one module file and one standard MIDI file, in a temporary home: a module file
// written with the text stream, and standard MIDI files at the size limits and damaged.

#include "model/framework/TestModuleType.h"

#include "base/ArrayList.h"
#include "base/TextObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleWrapper.h"
#include "model/session/FileReaders.h"
#include "plat/TempHome.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_model_test {
namespace {

namespace files = ostrel_model::CadmoFileUtils;
using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::ModuleWrapper;
using Bytes = std::vector<uint8_t>;

std::string text(String* s) { return s ? s->getChars() : "<null>"; }

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Bytes midiHeader(uint16_t format, uint16_t tracks)
{
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks), 0, 96};
}

Bytes chunk(const char* kind, const Bytes& body)
{
    return Bytes(kind, kind + 4) + be32(uint32_t(body.size())) + body;
}

const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};
// A tempo and a name: a conductor track with no events the reader keeps.
const Bytes kOnlyMeta = Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x03, 0x01, 'c'} + kEndOfTrack;

// `count` notes of number `note`, one beat apart.
Bytes notes(uint8_t note, int count)
{
    Bytes body;
    for (int i = 0; i < count; i++)
        body = body + Bytes{0x00, 0x90, note, 0x64, 0x60, 0x80, note, 0x00};
    return body + kEndOfTrack;
}

class FileReadersTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        home.set("XDG_MUSIC_DIR", home.file("Tunes"));
        home.set("XDG_DATA_HOME", home.file("data"));
    }
    std::string writeModuleFile(const std::string& name, const std::vector<Object*>& roots, uint32_t magic)
    {
        const std::string path = home.file(name);
        auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
        out->writeVersion(magic);
        for (Object* root : roots)
            out->writeObject(root);
        EXPECT_EQ(0u, out->close());
        return path;
    }

    ostrel_plat_test::TempHome home;
};

// --- module files ---

TEST_F(FileReadersTest, ReadModuleTakesTheLastWrappersModuleInItsScope)
{
    // Registered modules, so each carries its own id into the file.
    TestModule* first = makeModule(0);
    first->setName(String::create(mm(), "First"));
    TestModule* second = makeModule(0);
    second->setName(String::create(mm(), "Second"));
    second->setIntParam(tp::kCount, 99);
    const std::string path = writeModuleFile(
        "Two.zmod", {ModuleWrapper::create(mm(), first), ModuleWrapper::create(mm(), second)},
        ostrel_base::fourCC("zpt1"));
    logs.take();

    const int32_t scope = disp.domain->allocateScope();
    ASSERT_GT(scope, 0);
    ostrel_model::Module* read = files::readModule(mm(), path.c_str(), uint32_t(scope));
    auto* module = dynamic_cast<TestModule*>(read);
    ASSERT_NE(nullptr, module);
    EXPECT_NE(second, module);
    module->fileWasLoaded(mm()); // as the importer does once the file is read
    EXPECT_EQ("Second", text(module->getName()));
    EXPECT_EQ(99, module->getIntParam(tp::kCount));
    EXPECT_EQ(scope, int32_t(module->getEntityId().scope));
    // The module outlives the stream that read it.
    disp.domain->drainAutoreleasePool();
    first->release();
    second->release();
}

TEST_F(FileReadersTest, ReadModuleRefusesMissingFilesAndOtherMagics)
{
    TestModule* m = makeModule(-1);
    const std::string wrongMagic = writeModuleFile("Odd.zmod", {ModuleWrapper::create(mm(), m)},
                                                   ostrel_base::fourCC("zps1"));
    const std::string noWrapper = writeModuleFile("Bare.zmod", {m}, ostrel_base::fourCC("zpt1"));
    logs.take();

    EXPECT_EQ(nullptr, files::readModule(mm(), home.file("missing.zmod").c_str(), 0));
    EXPECT_NE(std::string::npos, logs.take().find("CadmoFileUtils.readModule, file does not exist!"));
    EXPECT_EQ(nullptr, files::readModule(mm(), wrongMagic.c_str(), 0));
    EXPECT_NE(std::string::npos, logs.take().find("CadmoFileUtils: illegal magic number for file!"));
    // A module without its wrapper is not a module file's answer, and that is no error.
    EXPECT_EQ(nullptr, files::readModule(mm(), noWrapper.c_str(), 0));
    const std::string log = logs.take();
    EXPECT_EQ(std::string::npos, log.find("ERR")) << log;
    m->release();
}

// --- MIDI files ---

TEST_F(FileReadersTest, MidiFileSizeLimits)
{
    const Bytes song = midiHeader(0, 1) + chunk("MTrk", notes(60, 3));
    auto padded = [&](size_t total) {
        // An unknown chunk fills the file to the size wanted; readers pass over it.
        return song + chunk("XFil", Bytes(total - song.size() - 8, 0));
    };
    const struct {
        const char* name;
        Bytes bytes;
        int32_t error;
        int events; // -1: no list
    } cases[] = {
        {"empty.mid", {}, files::kMidiFileBadSize, -1},
        {"limit.mid", padded(5242880), files::kMidiFileOk, 6},
        {"over.mid", padded(5242881), files::kMidiFileBadSize, -1},
        {"small.mid", song, files::kMidiFileOk, 6},
    };
    for (const auto& c : cases) {
        const std::string path = home.file(c.name);
        writeBytes(path, c.bytes);
        ASSERT_EQ(c.bytes.size(), ostrel_test::readFile(path).size());
        int32_t error = -1;
        ArrayList* events = files::readMidiFile(mm(), path.c_str(), &error);
        EXPECT_EQ(c.error, error) << c.name;
        EXPECT_EQ(c.events, events ? int(events->size()) : -1) << c.name;
        const std::string log = logs.take();
        const std::string expected = c.error == files::kMidiFileBadSize
                                         ? "ERR, MIDI File empty, or too large!"
                                         : "read " + std::to_string(c.bytes.size()) + " chars";
        EXPECT_NE(std::string::npos, log.find(expected)) << c.name << ": " << log;
    }
    int32_t error = -1;
    EXPECT_EQ(nullptr, files::readMidiFile(mm(), home.file("missing.mid").c_str(), &error));
    EXPECT_EQ(files::kMidiFileBadSize, error);
    // A file that cannot be opened (permissions do not stop root: a user without privileges
    // reads it).
    chmod(home.file("small.mid").c_str(), 0);
    const int result = ostrel_test::runUnprivileged(home.path(), [&] {
        int32_t code = -1;
        logs.take();
        if (files::readMidiFile(mm(), home.file("small.mid").c_str(), &code) != nullptr)
            return 1;
        if (code != files::kMidiFileCannotOpen)
            return 2;
        const std::string log = logs.take();
        if (log.find("ERR, can't open file") == std::string::npos ||
            log.find("Cadmora could not read the MIDI file " + home.file("small.mid") + ": it cannot be opened.") ==
                std::string::npos)
            return 3;
        return 0;
    });
    EXPECT_EQ(0, result);
}

// What the reader refuses reaches the caller as a code and the user as a message naming the
// file and the reason, where it used to read as an empty file with no error. A track damaged
// partway keeps the events before the damage, with the damage's code and a warning.
TEST_F(FileReadersTest, MidiFileRefusalsArePassedOnAndTold)
{
    const Bytes track = chunk("MTrk", notes(60, 2));
    Bytes zeroDivision = midiHeader(0, 1) + track;
    zeroDivision[12] = 0;
    zeroDivision[13] = 0;
    Bytes smpte = midiHeader(0, 1) + track;
    smpte[12] = 0xE7; // -25 frames per second
    smpte[13] = 40;
    const Bytes notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0, 0, 0};
    const Bytes shortHeader = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1} + track;
    const Bytes noTrack = midiHeader(0, 1) + chunk("XFil", Bytes(8, 0));
    // Three notes announced, the file ends inside the second.
    Bytes cut = midiHeader(0, 1) + chunk("MTrk", notes(60, 3));
    cut.resize(midiHeader(0, 1).size() + 8 + 8 + 3);
    const struct {
        const char* name;
        Bytes bytes;
        int32_t error;
        int events; // -1: no list
        const char* why;
    } cases[] = {
        {"zero.mid", zeroDivision, files::kMidiFileZeroDivision, -1, "its time division is 0"},
        {"smpte.mid", smpte, files::kMidiFileSmpte, -1, "its times are in SMPTE frames"},
        {"song.wav", notMidi, files::kMidiFileNotMidi, -1, "it is not a standard MIDI file"},
        {"header.mid", shortHeader, files::kMidiFileBadHeader, -1, "its header is damaged"},
        {"notrack.mid", noTrack, files::kMidiFileNoTrack, -1, "it holds no track where one should be"},
        {"cut.mid", cut, files::kMidiFileTruncated, 2, "it is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.file(c.name);
        writeBytes(path, c.bytes);
        int32_t error = -1;
        logs.take();
        ArrayList* events = files::readMidiFile(mm(), path.c_str(), &error);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.events, events ? int(events->size()) : -1);
        const std::string log = logs.take();
        const std::string told = c.events < 0 ? "Cadmora could not read the MIDI file " + path + ": " + c.why
                                              : "The MIDI file " + path + " was read only in part (2 events): " + c.why;
        EXPECT_NE(std::string::npos, log.find(told)) << log;
        EXPECT_STRNE("", files::midiFileErrorText(c.error));
    }
}

TEST_F(FileReadersTest, MidiFileTakesTheSecondTrackOnlyWhenTheFirstHasNoEvents)
{
    const struct {
        const char* name;
        Bytes bytes;
        int events;
        int32_t firstNote;
        bool secondRead;
    } cases[] = {
        {"first.mid", midiHeader(1, 2) + chunk("MTrk", notes(60, 2)) + chunk("MTrk", notes(70, 5)), 4, 60, false},
        {"conductor.mid", midiHeader(1, 3) + chunk("MTrk", kOnlyMeta) + chunk("MTrk", notes(70, 1)) +
                              chunk("MTrk", notes(80, 4)), 2, 70, true},
        // One track only: nothing more to look at.
        {"lonely.mid", midiHeader(0, 1) + chunk("MTrk", kOnlyMeta), 0, -1, false},
    };
    for (const auto& c : cases) {
        const std::string path = home.file(c.name);
        writeBytes(path, c.bytes);
        int32_t error = -1;
        ArrayList* events = files::readMidiFile(mm(), path.c_str(), &error);
        ASSERT_NE(nullptr, events) << c.name;
        EXPECT_EQ(files::kMidiFileOk, error);
        ASSERT_EQ(c.events, int(events->size())) << c.name;
        if (c.events > 0) {
            auto* note = dynamic_cast<ostrel_event::MidiEvent*>(events->get(0));
            ASSERT_NE(nullptr, note);
            EXPECT_EQ(c.firstNote, note->getNoteNumber()) << c.name;
        }
        const std::string log = logs.take();
        EXPECT_EQ(c.secondRead, log.find(".. Read 2nd track!") != std::string::npos) << log;
        if (c.secondRead) {
            EXPECT_NE(std::string::npos, log.find("2nd Track :Got 2 events")) << log;
        }
    }
    // The list stays when the reader goes.
    ArrayList* kept = files::readMidiFile(mm(), home.file("first.mid").c_str(), nullptr);
    kept->retain();
    disp.domain->drainAutoreleasePool();
    EXPECT_EQ(4u, kept->size());
    kept->release();
}

} // namespace
} // namespace ostrel_model_test
