// The application's fixed places in a temporary home: the Music-folder tree made on first use,
// settings-file paths and magics, the untitled auto-save name, stack export paths, the
// application-support and log paths.

#include "model/framework/TestModuleType.h"

#include "model/files/SupportFolders.h"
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

namespace files = ostrel_model::CadmoFileUtils;
using ostrel_base::String;

// Follows symbolic links, so a link to a directory counts as one. False covers both a missing path
// and a path that is something other than a directory.
bool isDir(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Building a std::string from a null pointer is undefined, so a null result becomes "<null>" and
// shows up as a readable mismatch.
std::string text(String* s) { return s ? s->getChars() : "<null>"; }

class SupportFoldersTest : public StandardModuleTest {
protected:
    // Both roots are set before a test body calls any getter. "Tunes" differs from the default
    // name "Music", so a getter that ignored the variable would give a visibly different path.
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        home.set("XDG_MUSIC_DIR", home.file("Tunes"));
        home.set("XDG_DATA_HOME", home.file("data"));
    }
    // The argument is appended as it stands, so it needs its own leading slash; an empty one gives
    // the Music folder itself.
    std::string music(const std::string& relative) const { return home.file("Tunes") + relative; }

    // GoogleTest builds a new fixture object for each test, so each one gets its own TempHome.
    ostrel_plat_test::TempHome home;
};

// --- folders and paths ---

TEST_F(SupportFoldersTest, FolderTreeIsMadeBelowTheMusicFolderOnFirstUse)
{
    using Getter = String* (*)(MemoryManager*);
    // Row order matters: a getter also makes the parents of its folder, so a row for a parent such
    // as "/Ostrel/Application Support" would fail the not-there-yet check if placed after one of
    // its children.
    const struct {
        Getter get;
        const char* relative;
    } cases[] = {
        {files::getProjectsFolder, "/Ostrel/Projects"},
        {files::getFactoryStacksFolder, "/Ostrel/Stacks"},
        {files::getFactoryModulesFolder, "/Ostrel/Modules"},
        {files::getUserStacksFolder, "/Ostrel/Application Support/Cadmora/Stacks"},
        {files::getUserModulesFolder, "/Ostrel/Application Support/Cadmora/Modules"},
        {files::getDemoProjectsFolder, "/Ostrel/Application Support/Cadmora/DemoProjects"},
        {files::getUserAudioSamplesFolder, "/Ostrel/Application Support/Cadmora/AudioSamples"},
        {files::getAudioFolder, "/Ostrel/Audio"},
        {files::getMidiFolder, "/Ostrel/MIDI"},
        {files::getFavoritesFolder, "/Ostrel/Favorites"},
        {files::getControllerSetupsFolder, "/Ostrel/Controller Setups"},
        {files::getSupportFilesFolder, "/Ostrel/Support Files"},
        {files::getSpeechSamplesFolder, "/Ostrel/Speech Samples"},
    };
    for (const auto& c : cases) {
        // Stops the test if the folder already exists, because the creation checks below would
        // then prove nothing.
        ASSERT_FALSE(isDir(music(c.relative))) << c.relative;
        EXPECT_EQ(music(c.relative), text(c.get(mm()))) << c.relative;
        EXPECT_TRUE(isDir(music(c.relative))) << c.relative;
        // Taking the log also empties it, which lets the check after the second call see that
        // call's output alone.
        EXPECT_NE(std::string::npos, logs.take().find("CadmoFileUtils, create path: " + music(c.relative)));
        // Once there, it is only named.
        EXPECT_EQ(music(c.relative), text(c.get(mm())));
        EXPECT_EQ("", logs.take()) << c.relative;
    }
    // Here the caller supplies the last component, and the folder is made just like the fixed
    // ones.
    EXPECT_EQ(music("/Ostrel/Application Support/Cadmora/Factory Kits"),
              text(files::getLibraryFolder(mm(), "Factory Kits")));
    EXPECT_TRUE(isDir(music("/Ostrel/Application Support/Cadmora/Factory Kits")));
    // A null relative path names the Music folder itself, without a trailing slash.
    EXPECT_EQ(music(""), text(files::getMusicFolderPath(mm(), nullptr)));
}

TEST_F(SupportFoldersTest, MusicFolderDefaultsToMusicInTheHomeFolder)
{
    // Undoes part of SetUp and has to come before the getter call. Expected paths use home.file()
    // because music() still points at "Tunes".
    home.unset("XDG_MUSIC_DIR");
    EXPECT_EQ(home.file("Music/Ostrel/Projects"), text(files::getProjectsFolder(mm())));
    EXPECT_TRUE(isDir(home.file("Music/Ostrel/Projects")));
}

TEST_F(SupportFoldersTest, SettingsFilesLiveInSupportFilesWithTheirMagics)
{
    // Asking for a settings path makes the Support Files folder as a side effect, checked below.
    EXPECT_EQ(music("/Ostrel/Support Files/MidiDeviceMap.zmo"), text(files::getMidiDeviceMapPath(mm())));
    EXPECT_EQ(music("/Ostrel/Support Files/AuInfoCache.zmo"), text(files::getAuInfoCachePath(mm())));
    EXPECT_TRUE(isDir(music("/Ostrel/Support Files")));
    // Spelled out as literals so that a changed constant fails here.
    EXPECT_EQ(0x7a707331u, files::getPatchbaySetupMagic());
    EXPECT_EQ(0x61756931u, files::getAuInfoCacheMagic());
    EXPECT_EQ(0x66637331u, files::getCtlrSetupMagic());
}

TEST_F(SupportFoldersTest, UntitledAutoSaveNameCarriesTheLocalTimeInEnglish)
{
    // A process locale with other month names must not change the file name.
    const std::string oldTime = setlocale(LC_TIME, nullptr);
    // The second locale is tried only if the first is not installed. With neither, the locale
    // stays as it was and the name is still checked, so the failure message reports whether the
    // switch worked. The old name was copied first because later setlocale calls may overwrite the
    // returned string.
    const bool otherLocale = setlocale(LC_TIME, "fr_FR.UTF-8") || setlocale(LC_TIME, "de_DE.UTF-8");
    // The clock can tick during the call, so a reading is taken on each side and the name may
    // match either.
    const time_t before = time(nullptr);
    String* path = files::getUntitledAutoSavePath(mm());
    const time_t after = time(nullptr);
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // do not inherit it.
    setlocale(LC_TIME, oldTime.c_str());

    // Uses its own month table instead of strftime, which would follow the locale. For 5 March
    // 2024 at 14:07:09 it gives "Untitled-05Mar24-140709-AutoSave.zmp".
    auto nameAt = [](time_t t) {
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        struct tm local{};
        localtime_r(&t, &local);
        char name[96];
        // tm_mon counts from 0 and so indexes the table directly; tm_year counts from 1900, so
        // 2024 is 124 and the remainder by 100 is 24.
        snprintf(name, sizeof name, "Untitled-%02d%s%02d-%02d%02d%02d-AutoSave.zmp", local.tm_mday,
                 kMonths[local.tm_mon], local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
        return std::string(name);
    };
    const std::string folder = music("/Ostrel/Support Files/Auto Save/");
    const std::string got = text(path);
    EXPECT_TRUE(got == folder + nameAt(before) || got == folder + nameAt(after)) << got << " locale switched: " << otherLocale;
    EXPECT_TRUE(isDir(folder));
}

TEST_F(SupportFoldersTest, StackExportPathsWithAndWithoutCategory)
{
    // Null and empty categories both put the file directly in Stacks. A slash becomes an
    // underscore, as does each dot of "..", which would otherwise lead out of the Stacks folder.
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
        EXPECT_EQ(music("/Ostrel/Stacks") + c.expected, text(files::getStackExportPath(mm(), c.stack, c.category)))
            << c.expected;
    }
    // Asking for the path already makes the category folder. The absence of "Kits" shows that the
    // slash in "Kits/Old" did not split it into two levels.
    EXPECT_TRUE(isDir(music("/Ostrel/Stacks/Drums")));
    EXPECT_TRUE(isDir(music("/Ostrel/Stacks/Kits_Old")));
    EXPECT_FALSE(isDir(music("/Ostrel/Stacks/Kits")));
}

TEST_F(SupportFoldersTest, AppSupportFoldersAreMadeOnceWithTheirLogLines)
{
    files::makeAppSupportFolders();
    EXPECT_TRUE(isDir(home.file("data/Ostrel/Cadmora")));
    std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("App support: " + home.file("data"))) << log;
    EXPECT_NE(std::string::npos, log.find(".. make ostrel dir")) << log;
    EXPECT_NE(std::string::npos, log.find(".. make cadmora dir")) << log;

    // The second call still logs the location but has nothing left to make.
    files::makeAppSupportFolders();
    log = logs.take();
    EXPECT_NE(std::string::npos, log.find("App support: ")) << log;
    EXPECT_EQ(std::string::npos, log.find(".. make")) << log;
}

TEST_F(SupportFoldersTest, LogPathsAreInTheLogsFolderAndFitTheBuffer)
{
    using Getter = bool (*)(char*, size_t);
    // These getters write into the caller's buffer and report by their result whether the path
    // fitted.
    const struct {
        Getter get;
        const char* name;
    } cases[] = {
        {files::getLogFilePath, "CadmoraLog.txt"},
        {files::getRwdLogFilePath, "CadmoraRWDLog.txt"},
        {files::getPluginLogFilePath, "CadmoraPluginLog.txt"},
        {files::getUiLogFilePath, "CadmoraUILog.txt"},
    };
    for (const auto& c : cases) {
        const std::string expected = home.file("data/Ostrel/Logs/") + c.name;
        char buffer[1024];
        // Filling with 'x' means the terminating zero has to come from the getter and not from
        // memory that happened to be zero.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_TRUE(c.get(buffer, sizeof buffer)) << c.name;
        EXPECT_EQ(expected, std::string(buffer)) << c.name;
        // A buffer one byte short is left as it was.
        std::vector<char> tight(expected.size(), 'x');
        // The size includes the terminator: a path of n characters is refused at n and accepted at
        // n + 1. The refused buffer holds no terminator, so it is compared by range.
        EXPECT_FALSE(c.get(tight.data(), tight.size())) << c.name;
        EXPECT_EQ(std::string(expected.size(), 'x'), std::string(tight.begin(), tight.end()));
        std::vector<char> exact(expected.size() + 1, 'x');
        EXPECT_TRUE(c.get(exact.data(), exact.size()));
        EXPECT_EQ(expected, std::string(exact.data()));
    }
    // Unlike the Music-folder getters, these leave making the folder to someone else.
    EXPECT_FALSE(isDir(home.file("data/Ostrel/Logs"))) << "named, never made";
}

TEST_F(SupportFoldersTest, FileKindsAndModuleMoves)
{
    // Case is ignored and a trailing slash on a media folder is allowed. The last row pair shows
    // that the dot is required and that an ending on a parent folder does not count.
    const struct {
        const char* path;
        bool project, stack, module, media;
    } cases[] = {
        {"/a/Song.zmp", true, false, false, false},   {"/a/Song.ZMP", true, false, false, false},
        {"/a/Kit.zstk", false, true, false, false},   {"/a/Bass.Zmod", false, false, true, false},
        {"/a/Song.media", false, false, false, true}, {"/a/Song.media/", false, false, false, true},
        {"/a/zmp", false, false, false, false},       {"/a.zmp/x", false, false, false, false},
    };
    // Checking all four predicates on each row also shows that no path is taken for a second kind.
    for (const auto& c : cases) {
        EXPECT_EQ(c.project, files::isProjectFile(c.path)) << c.path;
        EXPECT_EQ(c.stack, files::isStackFile(c.path)) << c.path;
        EXPECT_EQ(c.module, files::isModuleFile(c.path)) << c.path;
        EXPECT_EQ(c.media, files::isMediaFolder(c.path)) << c.path;
    }
    // A null path is answered with false.
    EXPECT_FALSE(files::isModuleFile(nullptr));

    ostrel_test::writeFile(home.file("Bass.zmod"), "module");
    // The sample written next needs this folder, so a failure here ends the test.
    ASSERT_EQ(0, mkdir(home.file("Bass.media").c_str(), 0755));
    ostrel_test::writeFile(home.file("Bass.media/a.wav"), "a");
    // The folder sharing the module's base name goes along and is renamed to match: Bass.media
    // becomes Low.media with its contents.
    EXPECT_EQ(1, files::moveModuleFile(home.file("Bass.zmod").c_str(), home.file("Low.zmod").c_str()));
    EXPECT_EQ("module", ostrel_test::readFile(home.file("Low.zmod")));
    EXPECT_EQ("a", ostrel_test::readFile(home.file("Low.media/a.wav")));
    // The old folder must be gone, which tells a move from a copy.
    EXPECT_FALSE(isDir(home.file("Bass.media")));
}

} // namespace
} // namespace ostrel_model_test
