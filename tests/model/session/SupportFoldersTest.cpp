// The application's fixed places in a temporary home: the Music-folder tree made on first use,
// settings-file paths and magics, the untitled auto-save name, stack export paths, the
// application-support and log paths; and the two readers, on a module file written with the
// text stream and on standard MIDI files at the size limits.

#include "model/framework/TestModuleType.h"

#include "base/ArrayList.h"
#include "base/TextObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleWrapper.h"
#include "model/session/SupportFolders.h"
#include "plat/TempHome.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_model_test {
namespace {

namespace folderFiles = ostrel_model::CadmoFileUtils;
using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::ModuleWrapper;
using Bytes = std::vector<uint8_t>;

// False covers both a missing path and a plain file, so EXPECT_FALSE(isDir(...)) alone does not
// prove that nothing is there. stat follows links, so a link to a folder counts as one.
bool isDir(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A null String turns into the text "<null>", so a getter that answers null fails the comparison
// with a readable message instead of ending the whole run.
std::string folderText(String* s) { return s ? s->getChars() : "<null>"; }

// The stream closes when it leaves scope, so the bytes have left its buffer before a reader opens
// the path. An empty vector still creates the file, which the empty.mid case relies on.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The left side is taken by value and grown, so a chain such as header + chunk + chunk leaves its
// named parts untouched and the tests can reuse them.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Most significant byte first, the order MIDI files use: a track body of 28 bytes gives 0, 0, 0,
// 28.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Always 14 bytes: tag, length 6, then format, track count and division in two bytes each. Only
// the low byte of format and tracks is written, so values above 255 would be cut. The division
// sits at index 12 and 13, where the refusal test overwrites it.
Bytes midiHeader(uint16_t format, uint16_t tracks)
{
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks), 0, 96};
}

// The kind must hold at least four characters, of which the first four are used. The length counts
// the body alone, so a chunk is eight bytes longer than its body.
Bytes chunk(const char* kind, const Bytes& body)
{
    return Bytes(kind, kind + 4) + be32(uint32_t(body.size())) + body;
}

// Must stay above kOnlyMeta, which is built from it: constants like these are initialised in the
// order they are written in the file, and the other way round the end mark would be missing there.
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};
// A tempo and a name: a conductor track with no events the reader keeps.
const Bytes kOnlyMeta = Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x03, 0x01, 'c'} + kEndOfTrack;

// `count` notes of number `note`, one beat apart.
Bytes notes(uint8_t note, int count)
{
    Bytes body;
    // Each round adds eight bytes and two events: a note-on at delta 0 and its note-off 0x60 = 96
    // ticks later, one beat at midiHeader's division of 96. So notes(60, 3) is 3 * 8 + 4 = 28
    // bytes and reads as 6 events.
    for (int i = 0; i < count; i++)
        body = body + Bytes{0x00, 0x90, note, 0x64, 0x60, 0x80, note, 0x00};
    return body + kEndOfTrack;
}

// Fixture that points the music and data folders into a temporary home before each test, so the
// getters create their folders there and every expected path can be built from home.file().
class SupportFoldersTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // "Tunes" differs on purpose from the default name "Music": a getter that ignored the
        // variable would give another path and fail.
        home.set("XDG_MUSIC_DIR", home.file("Tunes"));
        home.set("XDG_DATA_HOME", home.file("data"));
    }
    // The relative part brings its own leading slash; an empty one gives the Music folder itself.
    std::string music(const std::string& relative) const { return home.file("Tunes") + relative; }
    // Writes the magic first and then the roots in the order given, which matters to readModule:
    // it checks the magic and answers with the last wrapper's module.
    std::string writeModuleFile(const std::string& name, const std::vector<Object*>& roots, uint32_t magic)
    {
        const std::string path = home.file(name);
        auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
        out->writeVersion(magic);
        for (Object* root : roots)
            out->writeObject(root);
        // Closed before the path is handed out, so the reader finds a complete file. It is an
        // EXPECT because ASSERT macros return without a value and do not compile in a function
        // that returns a string.
        EXPECT_EQ(0u, out->close());
        return path;
    }

    ostrel_plat_test::TempHome home;
};

// --- folders and paths ---

TEST_F(SupportFoldersTest, FolderTreeIsMadeBelowTheMusicFolderOnFirstUse)
{
    using Getter = String* (*)(MemoryManager*);
    // Each row must name a folder that no earlier row creates, since the loop asserts that it is
    // absent beforehand. Shared parents such as Application Support may already exist by then, and
    // are therefore not rows themselves.
    const struct {
        Getter get;
        const char* relative;
    } cases[] = {
        {folderFiles::getProjectsFolder, "/Ostrel/Projects"},
        {folderFiles::getFactoryStacksFolder, "/Ostrel/Stacks"},
        {folderFiles::getFactoryModulesFolder, "/Ostrel/Modules"},
        {folderFiles::getUserStacksFolder, "/Ostrel/Application Support/Cadmora/Stacks"},
        {folderFiles::getUserModulesFolder, "/Ostrel/Application Support/Cadmora/Modules"},
        {folderFiles::getDemoProjectsFolder, "/Ostrel/Application Support/Cadmora/DemoProjects"},
        {folderFiles::getUserAudioSamplesFolder, "/Ostrel/Application Support/Cadmora/AudioSamples"},
        {folderFiles::getAudioFolder, "/Ostrel/Audio"},
        {folderFiles::getMidiFolder, "/Ostrel/MIDI"},
        {folderFiles::getFavoritesFolder, "/Ostrel/Favorites"},
        {folderFiles::getControllerSetupsFolder, "/Ostrel/Controller Setups"},
        {folderFiles::getSupportFilesFolder, "/Ostrel/Support Files"},
        {folderFiles::getSpeechSamplesFolder, "/Ostrel/Speech Samples"},
    };
    for (const auto& c : cases) {
        // Without this check the test could not tell a getter that makes its folder from one that
        // only names a folder made by an earlier call.
        ASSERT_FALSE(isDir(music(c.relative))) << c.relative;
        EXPECT_EQ(music(c.relative), folderText(c.get(mm()))) << c.relative;
        EXPECT_TRUE(isDir(music(c.relative))) << c.relative;
        // take() also empties the log, so the second call below is judged on its own lines alone.
        EXPECT_NE(std::string::npos, logs.take().find("CadmoFileUtils, create path: " + music(c.relative)));
        // Once there, it is only named.
        EXPECT_EQ(music(c.relative), folderText(c.get(mm())));
        EXPECT_EQ("", logs.take()) << c.relative;
    }
    // The library getter takes the folder's name as an argument, spaces included, and makes it
    // beside the user's stacks and modules.
    EXPECT_EQ(music("/Ostrel/Application Support/Cadmora/Factory Kits"),
              folderText(folderFiles::getLibraryFolder(mm(), "Factory Kits")));
    EXPECT_TRUE(isDir(music("/Ostrel/Application Support/Cadmora/Factory Kits")));
    EXPECT_EQ(music(""), folderText(folderFiles::getMusicFolderPath(mm(), nullptr)));
}

TEST_F(SupportFoldersTest, MusicFolderDefaultsToMusicInTheHomeFolder)
{
    // SetUp has set the variable, so it has to be removed here to reach the fallback.
    home.unset("XDG_MUSIC_DIR");
    EXPECT_EQ(home.file("Music/Ostrel/Projects"), folderText(folderFiles::getProjectsFolder(mm())));
    EXPECT_TRUE(isDir(home.file("Music/Ostrel/Projects")));
}

TEST_F(SupportFoldersTest, SettingsFilesLiveInSupportFilesWithTheirMagics)
{
    EXPECT_EQ(music("/Ostrel/Support Files/MidiDeviceMap.zmo"), folderText(folderFiles::getMidiDeviceMapPath(mm())));
    EXPECT_EQ(music("/Ostrel/Support Files/AuInfoCache.zmo"), folderText(folderFiles::getAuInfoCachePath(mm())));
    // Asking for a settings path is enough to make the folder that holds it; no settings file has
    // been written at this point.
    EXPECT_TRUE(isDir(music("/Ostrel/Support Files")));
    // Written as plain numbers, not through fourCC, so the check does not lean on that helper and
    // a changed magic shows up here.
    EXPECT_EQ(0x7a707331u, folderFiles::getPatchbaySetupMagic());
    EXPECT_EQ(0x61756931u, folderFiles::getAuInfoCacheMagic());
    EXPECT_EQ(0x66637331u, folderFiles::getCtlrSetupMagic());
}

TEST_F(SupportFoldersTest, UntitledAutoSaveNameCarriesTheLocalTimeInEnglish)
{
    // A process locale with other month names must not change the file name.
    const std::string oldTime = setlocale(LC_TIME, nullptr);
    // setlocale answers null and changes nothing when a locale is not installed, so German is
    // tried only if French is missing. With neither, the test still runs but cannot show that the
    // name ignores the locale; the failure message therefore says whether the switch worked.
    const bool otherLocale = setlocale(LC_TIME, "fr_FR.UTF-8") || setlocale(LC_TIME, "de_DE.UTF-8");
    // The clock is read on both sides of the call because the second may change in between; the
    // name has to match one of the two readings.
    const time_t before = time(nullptr);
    String* path = folderFiles::getUntitledAutoSavePath(mm());
    const time_t after = time(nullptr);
    // Put back before anything else is checked, so later tests see the old locale. The old name
    // was copied into a string because a later setlocale call may overwrite the text it returned.
    setlocale(LC_TIME, oldTime.c_str());

    auto nameAt = [](time_t t) {
        // An own table instead of strftime, whose month names would follow the very locale this
        // test changes.
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        struct tm local{};
        localtime_r(&t, &local);
        char name[96];
        // Day, month and year run together, then the time as six digits. tm_year counts from 1900,
        // so 125 becomes 25 through the remainder.
        snprintf(name, sizeof name, "Untitled-%02d%s%02d-%02d%02d%02d-AutoSave.zmp", local.tm_mday,
                 kMonths[local.tm_mon], local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
        return std::string(name);
    };
    const std::string folder = music("/Ostrel/Support Files/Auto Save/");
    const std::string got = folderText(path);
    EXPECT_TRUE(got == folder + nameAt(before) || got == folder + nameAt(after)) << got << " locale switched: " << otherLocale;
    EXPECT_TRUE(isDir(folder));
}

TEST_F(SupportFoldersTest, StackExportPathsWithAndWithoutCategory)
{
    // A null and an empty category both put the file straight into Stacks. Inside a name a slash
    // becomes an underscore, and ".." becomes "__", so a typed category cannot lead out of the
    // Stacks folder.
    const struct {
        const char* stack;
        const char* category;
        const char* expected; // below the Stacks folder
    } cases[] = {
        {"Bass", "Drums", "/Drums/Bass.zstk"},
        {"Bass", nullptr, "/Bass.zstk"},
        {"Bass", "", "/Bass.zstk"},
        // Typed names stay one component each.
        {"Low/High", "Kits/Old", "/Kits_Old/Low_High.zstk"},
        {"Pad", "..", "/__/Pad.zstk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(music("/Ostrel/Stacks") + c.expected, folderText(folderFiles::getStackExportPath(mm(), c.stack, c.category)))
            << c.expected;
    }
    // Asking for an export path also makes its category folder, so the export can write at once.
    EXPECT_TRUE(isDir(music("/Ostrel/Stacks/Drums")));
    EXPECT_TRUE(isDir(music("/Ostrel/Stacks/Kits_Old")));
    // Had the slash in "Kits/Old" been taken as a separator, this parent folder would exist.
    EXPECT_FALSE(isDir(music("/Ostrel/Stacks/Kits")));
}

TEST_F(SupportFoldersTest, AppSupportFoldersAreMadeOnceWithTheirLogLines)
{
    folderFiles::makeAppSupportFolders();
    EXPECT_TRUE(isDir(home.file("data/Ostrel/Cadmora")));
    std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("App support: " + home.file("data"))) << log;
    EXPECT_NE(std::string::npos, log.find(".. make ostrel dir")) << log;
    EXPECT_NE(std::string::npos, log.find(".. make cadmora dir")) << log;

    // The second call still logs where the folder is but must find both levels present; the
    // shorter search text ".. make" catches either of the two creation lines.
    folderFiles::makeAppSupportFolders();
    log = logs.take();
    EXPECT_NE(std::string::npos, log.find("App support: ")) << log;
    EXPECT_EQ(std::string::npos, log.find(".. make")) << log;
}

TEST_F(SupportFoldersTest, LogPathsAreInTheLogsFolderAndFitTheBuffer)
{
    using Getter = bool (*)(char*, size_t);
    const struct {
        Getter get;
        const char* name;
    } cases[] = {
        {folderFiles::getLogFilePath, "CadmoraLog.txt"},
        {folderFiles::getRwdLogFilePath, "CadmoraRWDLog.txt"},
        {folderFiles::getPluginLogFilePath, "CadmoraPluginLog.txt"},
        {folderFiles::getUiLogFilePath, "CadmoraUILog.txt"},
    };
    for (const auto& c : cases) {
        const std::string expected = home.file("data/Ostrel/Logs/") + c.name;
        char buffer[1024];
        // Filled with a letter so that no zero left in the buffer can end the string in the
        // getter's place.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_TRUE(c.get(buffer, sizeof buffer)) << c.name;
        EXPECT_EQ(expected, std::string(buffer)) << c.name;
        // A buffer one byte short is left as it was.
        std::vector<char> tight(expected.size(), 'x');
        // Room for every character but not for the closing zero: the getter must refuse rather
        // than cut the path, and must not write a partial one. The contents are compared by range
        // because there is no terminator to stop at.
        EXPECT_FALSE(c.get(tight.data(), tight.size())) << c.name;
        EXPECT_EQ(std::string(expected.size(), 'x'), std::string(tight.begin(), tight.end()));
        // One byte more, for the terminator, is the smallest size that succeeds.
        std::vector<char> exact(expected.size() + 1, 'x');
        EXPECT_TRUE(c.get(exact.data(), exact.size()));
        EXPECT_EQ(expected, std::string(exact.data()));
    }
    // A caller that wants to write a log cannot count on these getters for the folder.
    EXPECT_FALSE(isDir(home.file("data/Ostrel/Logs"))) << "named, never made";
}

TEST_F(SupportFoldersTest, FileKindsAndModuleMoves)
{
    // The ending is compared without regard to case and must follow a dot in the last component:
    // "/a/zmp" has no dot, and in "/a.zmp/x" it belongs to a folder. A media folder may carry a
    // trailing slash.
    const struct {
        const char* path;
        bool project, stack, module, media;
    } cases[] = {
        {"/a/Song.zmp", true, false, false, false},   {"/a/Song.ZMP", true, false, false, false},
        {"/a/Kit.zstk", false, true, false, false},   {"/a/Bass.Zmod", false, false, true, false},
        {"/a/Song.media", false, false, false, true}, {"/a/Song.media/", false, false, false, true},
        {"/a/zmp", false, false, false, false},       {"/a.zmp/x", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.project, folderFiles::isProjectFile(c.path)) << c.path;
        EXPECT_EQ(c.stack, folderFiles::isStackFile(c.path)) << c.path;
        EXPECT_EQ(c.module, folderFiles::isModuleFile(c.path)) << c.path;
        EXPECT_EQ(c.media, folderFiles::isMediaFolder(c.path)) << c.path;
    }
    EXPECT_FALSE(folderFiles::isModuleFile(nullptr));

    // A module file and the media folder with the same base name belong together, so moving
    // Bass.zmod to Low.zmod must also turn Bass.media into Low.media with its contents.
    ostrel_test::writeFile(home.file("Bass.zmod"), "module");
    ASSERT_EQ(0, mkdir(home.file("Bass.media").c_str(), 0755));
    ostrel_test::writeFile(home.file("Bass.media/a.wav"), "a");
    EXPECT_EQ(1, folderFiles::moveModuleFile(home.file("Bass.zmod").c_str(), home.file("Low.zmod").c_str()));
    EXPECT_EQ("module", ostrel_test::readFile(home.file("Low.zmod")));
    EXPECT_EQ("a", ostrel_test::readFile(home.file("Low.media/a.wav")));
    EXPECT_FALSE(isDir(home.file("Bass.media")));
}

// --- module files ---

TEST_F(SupportFoldersTest, ReadModuleTakesTheLastWrappersModuleInItsScope)
{
    // Registered modules, so each carries its own id into the file.
    TestModule* first = makeModule(0);
    first->setName(String::create(mm(), "First"));
    TestModule* second = makeModule(0);
    second->setName(String::create(mm(), "Second"));
    // A value set on the second module only, so the check after reading shows that the parameters
    // came from the file's last wrapper along with the name.
    second->setIntParam(tp::kCount, 99);
    const std::string path = writeModuleFile(
        "Two.zmod", {ModuleWrapper::create(mm(), first), ModuleWrapper::create(mm(), second)},
        ostrel_base::fourCC("zpt1"));
    logs.take();

    // A new scope, asserted positive before it is cast to unsigned for readModule; the id of the
    // module read must carry it afterwards.
    const int32_t scope = disp.domain->allocateScope();
    ASSERT_GT(scope, 0);
    ostrel_model::Module* read = folderFiles::readModule(mm(), path.c_str(), uint32_t(scope));
    auto* module = dynamic_cast<TestModule*>(read);
    ASSERT_NE(nullptr, module);
    // The answer has to be a new object built from the file, not the one still in memory that was
    // written.
    EXPECT_NE(second, module);
    module->fileWasLoaded(mm()); // as the importer does once the file is read
    EXPECT_EQ("Second", folderText(module->getName()));
    EXPECT_EQ(99, module->getIntParam(tp::kCount));
    EXPECT_EQ(scope, int32_t(module->getEntityId().scope));
    // The module outlives the stream that read it.
    disp.domain->drainAutoreleasePool();
    // Gives back the references from makeModule. The module read was not retained here, so nothing
    // may use it after the drain above.
    first->release();
    second->release();
}

TEST_F(SupportFoldersTest, ReadModuleRefusesMissingFilesAndOtherMagics)
{
    // Each file is wrong in one respect only: the first has a proper wrapper under another magic,
    // the second the right magic but a bare module. The null answer can then be traced to that one
    // cause.
    TestModule* m = makeModule(-1);
    const std::string wrongMagic = writeModuleFile("Odd.zmod", {ModuleWrapper::create(mm(), m)},
                                                   ostrel_base::fourCC("zps1"));
    const std::string noWrapper = writeModuleFile("Bare.zmod", {m}, ostrel_base::fourCC("zpt1"));
    // Drops what writing the files logged, so the searches below see the reader's lines only.
    logs.take();

    EXPECT_EQ(nullptr, folderFiles::readModule(mm(), home.file("missing.zmod").c_str(), 0));
    EXPECT_NE(std::string::npos, logs.take().find("CadmoFileUtils.readModule, file does not exist!"));
    EXPECT_EQ(nullptr, folderFiles::readModule(mm(), wrongMagic.c_str(), 0));
    EXPECT_NE(std::string::npos, logs.take().find("CadmoFileUtils: illegal magic number for file!"));
    // A module without its wrapper is not a module file's answer, and that is no error.
    EXPECT_EQ(nullptr, folderFiles::readModule(mm(), noWrapper.c_str(), 0));
    // All three refusals answer null, so only the log separates an error from a file that simply
    // holds no wrapper.
    const std::string log = logs.take();
    EXPECT_EQ(std::string::npos, log.find("ERR")) << log;
    m->release();
}

// --- MIDI files ---

TEST_F(SupportFoldersTest, MidiFileSizeLimits)
{
    // 14 bytes of header, 8 of chunk head and 28 of notes: 50 bytes in all.
    const Bytes song = midiHeader(0, 1) + chunk("MTrk", notes(60, 3));
    // The total must be at least song.size() + 8 = 58, or the unsigned subtraction wraps to a huge
    // size. For 5242880 the filler body is 5242880 - 50 - 8 = 5242822 bytes.
    auto padded = [&](size_t total) {
        // An unknown chunk fills the file to the size wanted; readers pass over it.
        return song + chunk("XFil", Bytes(total - song.size() - 8, 0));
    };
    // The limit is inclusive: 5 * 1024 * 1024 = 5242880 bytes are read and one more is refused.
    // Three notes give six events, whatever the padding.
    const struct {
        const char* name;
        Bytes bytes;
        int32_t error;
        int events; // -1: no list
    } cases[] = {
        {"empty.mid", {}, folderFiles::kMidiFileBadSize, -1},
        {"limit.mid", padded(5242880), folderFiles::kMidiFileOk, 6},
        {"over.mid", padded(5242881), folderFiles::kMidiFileBadSize, -1},
        {"small.mid", song, folderFiles::kMidiFileOk, 6},
    };
    for (const auto& c : cases) {
        const std::string path = home.file(c.name);
        writeBytes(path, c.bytes);
        // Checks the test's own file first, since a short write would make the boundary cases
        // meaningless.
        ASSERT_EQ(c.bytes.size(), ostrel_test::readFile(path).size());
        int32_t error = -1;
        ArrayList* events = folderFiles::readMidiFile(mm(), path.c_str(), &error);
        EXPECT_EQ(c.error, error) << c.name;
        // A null list counts as -1, which keeps a refusal apart from an empty list of size 0.
        EXPECT_EQ(c.events, events ? int(events->size()) : -1) << c.name;
        const std::string log = logs.take();
        const std::string expected = c.error == folderFiles::kMidiFileBadSize
                                         ? "ERR, MIDI File empty, or too large!"
                                         : "read " + std::to_string(c.bytes.size()) + " chars";
        EXPECT_NE(std::string::npos, log.find(expected)) << c.name << ": " << log;
    }
    int32_t error = -1;
    // A missing file gets the same code as an empty one, not the code for a file that cannot be
    // opened.
    EXPECT_EQ(nullptr, folderFiles::readMidiFile(mm(), home.file("missing.mid").c_str(), &error));
    EXPECT_EQ(folderFiles::kMidiFileBadSize, error);
    // A file that cannot be opened (permissions do not stop root: a user without privileges
    // reads it).
    chmod(home.file("small.mid").c_str(), 0);
    // Uses small.mid, which the loop above has written. The callback reports by number which step
    // failed: 1 for a list returned, 2 for the wrong code, 3 for a missing log line or user
    // message, and 0 when everything held.
    const int result = ostrel_test::runUnprivileged(home.path(), [&] {
        int32_t code = -1;
        logs.take();
        if (folderFiles::readMidiFile(mm(), home.file("small.mid").c_str(), &code) != nullptr)
            return 1;
        if (code != folderFiles::kMidiFileCannotOpen)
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
TEST_F(SupportFoldersTest, MidiFileRefusalsArePassedOnAndTold)
{
    const Bytes track = chunk("MTrk", notes(60, 2));
    Bytes zeroDivision = midiHeader(0, 1) + track;
    zeroDivision[12] = 0;
    zeroDivision[13] = 0;
    Bytes smpte = midiHeader(0, 1) + track;
    // A division with its top bit set counts frames instead of ticks per beat; the second byte is
    // then the ticks per frame.
    smpte[12] = 0xE7; // -25 frames per second
    smpte[13] = 40;
    // Sixteen bytes, longer than a whole MIDI header, so it is the tag and not the length that
    // gets it refused.
    const Bytes notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0, 0, 0};
    // The header announces four bytes and carries four, so the track still starts where the length
    // says; only the header itself is too small for its three fields.
    const Bytes shortHeader = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1} + track;
    // One track is announced, but the only chunk that follows is of an unknown kind.
    const Bytes noTrack = midiHeader(0, 1) + chunk("XFil", Bytes(8, 0));
    // Three notes announced, the file ends inside the second.
    Bytes cut = midiHeader(0, 1) + chunk("MTrk", notes(60, 3));
    // Keeps 14 bytes of header, 8 of chunk head, the first note's 8 and 3 of the second, 33 in
    // all. The second note-on lacks its velocity, so just the first note's two events remain.
    cut.resize(midiHeader(0, 1).size() + 8 + 8 + 3);
    const struct {
        const char* name;
        Bytes bytes;
        int32_t error;
        int events; // -1: no list
        const char* why;
    } cases[] = {
        {"zero.mid", zeroDivision, folderFiles::kMidiFileZeroDivision, -1, "its time division is 0"},
        {"smpte.mid", smpte, folderFiles::kMidiFileSmpte, -1, "its times are in SMPTE frames"},
        {"song.wav", notMidi, folderFiles::kMidiFileNotMidi, -1, "it is not a standard MIDI file"},
        {"header.mid", shortHeader, folderFiles::kMidiFileBadHeader, -1, "its header is damaged"},
        {"notrack.mid", noTrack, folderFiles::kMidiFileNoTrack, -1, "it holds no track where one should be"},
        {"cut.mid", cut, folderFiles::kMidiFileTruncated, 2, "it is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.file(c.name);
        writeBytes(path, c.bytes);
        int32_t error = -1;
        logs.take();
        ArrayList* events = folderFiles::readMidiFile(mm(), path.c_str(), &error);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.events, events ? int(events->size()) : -1);
        const std::string log = logs.take();
        // A refusal and a partial read are worded differently. The "(2 events)" is fixed text that
        // fits the cut.mid row; another partial row with a different count would need it built
        // from c.events.
        const std::string told = c.events < 0 ? "Cadmora could not read the MIDI file " + path + ": " + c.why
                                              : "The MIDI file " + path + " was read only in part (2 events): " + c.why;
        EXPECT_NE(std::string::npos, log.find(told)) << log;
        EXPECT_STRNE("", folderFiles::midiFileErrorText(c.error));
    }
}

TEST_F(SupportFoldersTest, MidiFileTakesTheSecondTrackOnlyWhenTheFirstHasNoEvents)
{
    // The note counts differ so that the number of events tells which track was read: in
    // conductor.mid the second track gives 2 and the third would give 8. A lone track without
    // notes is no error and yields an empty list.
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
        ArrayList* events = folderFiles::readMidiFile(mm(), path.c_str(), &error);
        ASSERT_NE(nullptr, events) << c.name;
        EXPECT_EQ(folderFiles::kMidiFileOk, error);
        ASSERT_EQ(c.events, int(events->size())) << c.name;
        // The empty list has no first event, so the -1 in its row is a filler that is not
        // compared.
        if (c.events > 0) {
            auto* note = dynamic_cast<ostrel_event::MidiEvent*>(events->get(0));
            ASSERT_NE(nullptr, note);
            EXPECT_EQ(c.firstNote, note->getNoteNumber()) << c.name;
        }
        const std::string log = logs.take();
        // Checked in both directions: the line must be absent when the first track was enough or
        // no second one exists.
        EXPECT_EQ(c.secondRead, log.find(".. Read 2nd track!") != std::string::npos) << log;
        if (c.secondRead) {
            EXPECT_NE(std::string::npos, log.find("2nd Track :Got 2 events")) << log;
        }
    }
    // The list stays when the reader goes.
    ArrayList* kept = folderFiles::readMidiFile(mm(), home.file("first.mid").c_str(), nullptr);
    // The retain must come before the drain, or the list could go with the pool. This read also
    // passes null for the error, which the reader has to accept.
    kept->retain();
    disp.domain->drainAutoreleasePool();
    EXPECT_EQ(4u, kept->size());
    kept->release();
}

} // namespace
} // namespace ostrel_model_test
