// The project layout on real files in a temporary home: folders, names of takes, samples and
// buffers, the highest take, stored sample paths, copying samples in, zipping a project, the
// AutoSave clean-up and the recovery candidate.

#include "base/BaseFixture.h"

#include "base/String.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ostrel_base;
using ostrel_model::CadmoFile;
using ostrel_model::FileUtils;
using ostrel_test::readFile;
using ostrel_test::writeFile;

namespace {

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a folder answers false, since the link isn't followed.
bool isDir(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failed ASSERT leaves just this helper: the test is marked as failed, but the caller goes on
// with its next line.
void makeDirs(const std::string& path) { ASSERT_EQ(FileUtils::ensureFolder(path.c_str()), 1) << path; }

// Sets access and modification time to the same whole second, so that the tests which order files
// by age don't depend on how fast the files were written.
void setModTime(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Names that start with a dot are left out, which covers "." and "..". A folder that can't be
// opened gives an empty list. The result is sorted because readdir promises no order.
std::vector<std::string> listNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Null becomes "(null)", so a missing string shows up as a plain mismatch instead of a crash, and
// the tables below can expect it.
std::string text(String* s) { return s ? s->getChars() : "(null)"; }

// Bytes that a text-mode copy or a truncation would change.
std::string binaryBytes(size_t n, unsigned seed)
{
    // The product repeats every 256 bytes, and the i >> 7 term moves each repeat on by 2. With
    // seed 1, byte 0 is 7, byte 1 is 138 and byte 256 is 9, so a block copied twice or left out
    // changes the result. Different seeds give different contents of equal length.
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; i++)
        bytes[i] = char((i * 131 + seed * 7 + (i >> 7)) & 0xFF);
    return bytes;
}

} // namespace

// The tests work below a temporary home, with the project at D/Song.zmp. Paths are built with
// at(), and each test gets a fresh tree.
class CadmoFileTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        dom.domain->setLogLevel(kLogPlain);
        root = home.path();
        // Folder D is made, but Song.zmp is not: a test that needs the project file on disk writes
        // it itself.
        makeDirs(at("D"));
        projectPath = at("D/Song.zmp");
        logs.take();
    }
    std::string at(const std::string& relative) const { return root + "/" + relative; }
    // Each call gives a new object that has no folders kept yet, so a test that calls this twice
    // compares what is on disk, not what an earlier object remembered.
    CadmoFile* project() { return CadmoFile::create(mm(), projectPath.c_str()); }

    // While this lives, "~" and the folders for untitled projects lie below its path.
    ostrel_test::ScopedHome home;
    std::string root;
    std::string projectPath;
};

// --- folders ---

TEST_F(CadmoFileTest, FolderGettersMakeTheLayoutBesideTheProjectFile)
{
    CadmoFile* file = project();
    struct Case {
        // A member pointer lets one loop make the same three checks on every getter: the path, the
        // folder on disk, and the same object on a second call.
        String* (CadmoFile::*getter)();
        const char* relative;
    };
    const Case cases[] = {
        {&CadmoFile::getMediaFolder, "D/Song.media"},
        {&CadmoFile::getAuPresetsFolder, "D/Song.media/AUPresets"},
        {&CadmoFile::getAudioSamplesFolder, "D/Song.media/AudioSamples"},
        {&CadmoFile::getAutoSaveFolder, "D/Song.media/AutoSave"},
        {&CadmoFile::getRecordingsFolder, "D/Song.media/Recordings"},
    };
    for (const Case& c : cases) {
        String* first = (file->*c.getter)();
        EXPECT_EQ(text(first), at(c.relative));
        EXPECT_TRUE(isDir(at(c.relative))) << c.relative;
        // Kept: the same object answers the second time.
        EXPECT_EQ((file->*c.getter)(), first) << c.relative;
    }
}

TEST_F(CadmoFileTest, PlainPathBuildersCreateNothing)
{
    CadmoFile* file = project();
    EXPECT_EQ(text(file->getMediaFolderPath()), at("D/Song.media"));
    EXPECT_EQ(text(file->getRecordingsFolderPath()), at("D/Song.media/Recordings"));
    // Checked after both path calls: the path builders give the same texts as the folder getters
    // but leave the disk alone.
    EXPECT_FALSE(exists(at("D/Song.media")));
    // A project file that doesn't exist yet has modification time 0, which makes it older than any
    // auto-save. Free space is still answered, although the project was never saved.
    EXPECT_EQ(file->getProjectModTime(), 0);
    EXPECT_GT(file->freeDiskSpace(), 0u);
}

TEST_F(CadmoFileTest, WithoutAProjectPathThereAreNoFolders)
{
    // A null path stands for a project that was never saved. The folder getters must give null
    // here and not fall back to some other place.
    CadmoFile* file = CadmoFile::create(mm(), static_cast<const char*>(nullptr));
    EXPECT_EQ(file->getMediaFolder(), nullptr);
    EXPECT_EQ(file->getRecordingsFolder(), nullptr);
    EXPECT_EQ(file->getMediaFolderPath(), nullptr);
    EXPECT_EQ(file->getMidiRecFilename("Bass", 0), nullptr);
    EXPECT_EQ(file->getHighestRecTakeNumber(), -1);
    EXPECT_EQ(file->getProjectModTime(), 0);
    EXPECT_EQ(file->freeDiskSpace(), 0u);
}

TEST_F(CadmoFileTest, AFolderThatCannotBeMadeIsTriedAgainNextTime)
{
    // A plain file takes the name of the media folder, so neither that folder nor Recordings
    // inside it can be made.
    writeFile(at("D/Song.media"), "a file in the way");
    CadmoFile* file = project();
    EXPECT_EQ(file->getRecordingsFolder(), nullptr);
    ASSERT_EQ(unlink(at("D/Song.media").c_str()), 0);
    // The same object is asked again once the file is gone. The earlier null must not have been
    // kept as an answer, or this would stay null.
    EXPECT_EQ(text(file->getRecordingsFolder()), at("D/Song.media/Recordings"));
}

TEST_F(CadmoFileTest, NewProjectPathDropsTheKeptFoldersAndCloneKeepsOnlyThePath)
{
    CadmoFile* file = project();
    // Called for its effect: the folder of the old project is now kept, so a path change that
    // forgot to drop it would show in the last check.
    file->getAudioSamplesFolder();
    auto* copy = static_cast<CadmoFile*>(file->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(text(copy->getProjectPath()), projectPath);
    // The clone has an equal path in a String of its own, so the two objects don't share it.
    EXPECT_NE(copy->getProjectPath(), file->getProjectPath());

    file->setProjectPath(String::create(mm(), at("D/Other.zmp").c_str()));
    EXPECT_EQ(text(file->getAudioSamplesFolder()), at("D/Other.media/AudioSamples"));
}

TEST_F(CadmoFileTest, IsInMediaFolderTakesWholePathComponents)
{
    CadmoFile* file = project();
    // The false cases are near misses: "MySong.media" ends like the right name, "Song.mediax"
    // begins like it, and E has the right name under the wrong parent. Doubled slashes and "."
    // pieces must not matter, the folder itself counts as inside, and a stored "./" path is not
    // taken as inside.
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {at("D/Song.media/AudioSamples/kick.wav"), true},
        {at("D/Song.media"), true},
        {at("D//Song.media/./Recordings/a.mid"), true},
        {at("D/MySong.media/kick.wav"), false},
        {at("E/Song.media/kick.wav"), false},
        {at("D/Song.mediax/kick.wav"), false},
        {"./kick.wav", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file->isInMediaFolder(c.path.c_str()), c.inside) << c.path;
}

// --- names of new files ---

TEST_F(CadmoFileTest, AudioTakeExtensionFollowsTheFileKind)
{
    CadmoFile* file = project();
    // Kinds 7 and 0 match none of the four constants and get the .aiff extension.
    const struct {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {CadmoFile::kKindWav, "Song-Bass-Take1.wav"}, {CadmoFile::kKindAiff, "Song-Bass-Take1.aiff"},
        {CadmoFile::kKindMp3, "Song-Bass-Take1.mp3"}, {CadmoFile::kKindM4a, "Song-Bass-Take1.m4a"},
        {7, "Song-Bass-Take1.aiff"},                  {0, "Song-Bass-Take1.aiff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(file->getAudioRecFilename("Bass", 0, c.kind)), c.name) << c.kind;
}

TEST_F(CadmoFileTest, TakeNumbersNeverNameAnExistingTake)
{
    CadmoFile* file = project();
    const std::string rec = text(file->getRecordingsFolder());
    writeFile(rec + "/Song-Bass-Take1.mid", "x");
    writeFile(rec + "/Song-Bass-Take2.mid", "x");
    writeFile(rec + "/Song-Keys-Take1.wav", "x");

    // Take 0 asks for the next free number, and any other take is where the search starts. Bass
    // has takes 1 and 2 on disk, so 0, 1 and 2 all end at 3, while 5 is free and is used as it
    // stands. The calls make no files, so 3 comes back each time.
    const struct {
        const char* middle;
        uint32_t take;
        const char* name;
    } midi[] = {
        {"Bass", 0, "Song-Bass-Take3.mid"},
        {"Drums", 0, "Song-Drums-Take1.mid"},
        {"Bass", 5, "Song-Bass-Take5.mid"},
        // A second pass asked for take 2 must not overwrite the first pass.
        {"Bass", 2, "Song-Bass-Take3.mid"},
        {"Bass", 1, "Song-Bass-Take3.mid"},
    };
    for (const auto& c : midi)
        EXPECT_EQ(text(file->getMidiRecFilename(c.middle, c.take)), rec + "/" + c.name) << c.middle << c.take;

    // Audio names come back without a folder, unlike the MIDI ones. A take counts as used for the
    // whole name with its extension: Take1.wav exists, so a WAV moves on to 2, while an AIFF can
    // still be take 1.
    EXPECT_EQ(text(file->getAudioRecFilename("Keys", 0, CadmoFile::kKindWav)), "Song-Keys-Take2.wav");
    EXPECT_EQ(text(file->getAudioRecFilename("Keys", 1, CadmoFile::kKindWav)), "Song-Keys-Take2.wav");
    EXPECT_EQ(text(file->getAudioRecFilename("Keys", 1, CadmoFile::kKindAiff)), "Song-Keys-Take1.aiff");
    EXPECT_NE(logs.take().find("CadmoFile.getMidiRecFilename, path: " + rec), std::string::npos);
}

TEST_F(CadmoFileTest, SampleAndBufferNamesCountUpToAFreeName)
{
    CadmoFile* file = project();
    const std::string samples = text(file->getAudioSamplesFolder());
    // Asking for a name doesn't reserve it. Number 1 is given out until a file of that name is on
    // disk, and then comes 2.
    EXPECT_EQ(text(file->getAudioSampleFilename("Grp")), "Song-Grp-1.aiff");
    writeFile(samples + "/Song-Grp-1.aiff", "x");
    EXPECT_EQ(text(file->getAudioSampleFilename("Grp")), "Song-Grp-2.aiff");

    const std::string other = at("Other");
    makeDirs(other);
    // This form takes the folder from its argument and puts no project name in front, so the
    // result starts with the given name.
    EXPECT_EQ(text(file->getAudioSampleFilenameNoGroup(other.c_str(), "Voice")), "Voice-1.aiff");
    writeFile(other + "/Voice-1.aiff", "x");
    EXPECT_EQ(text(file->getAudioSampleFilenameNoGroup(other.c_str(), "Voice")), "Voice-2.aiff");

    // The date is ten characters, such as 05-03-2026, plus the closing zero. It is built from
    // local time, as the file name is.
    char date[16];
    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%d-%m-%Y", &local);
    const std::string first = std::string("Brevane-Buff2_") + date + "_1.wav";
    EXPECT_EQ(text(file->getBufferFilename("Brevane", other.c_str(), 2, CadmoFile::kKindWav)), first);
    writeFile(other + "/" + first, "x");
    EXPECT_EQ(text(file->getBufferFilename("Brevane", other.c_str(), 2, CadmoFile::kKindWav)),
              std::string("Brevane-Buff2_") + date + "_2.wav");
}

TEST_F(CadmoFileTest, BackupAndAutoSaveNamesCarryTheTime)
{
    CadmoFile* file = project();
    // Matches stamps such as 05Mar26-142530: day, month name, two-digit year, then hours, minutes
    // and seconds. The first digit of the seconds may be 6 to allow a leap second.
    const std::string stamp = "[0-3][0-9](Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[0-9]{2}-[0-2][0-9][0-5][0-9][0-6][0-9]";
    const std::string autoSave = at("D/Song.media/AutoSave/");
    const std::string backup = text(file->getBackupFilename(projectPath.c_str()));
    EXPECT_TRUE(std::regex_match(backup, std::regex(autoSave + "Song-" + stamp + "-Backup\\.zmp"))) << backup;
    const std::string saved = text(file->getAutoSaveFilename());
    EXPECT_TRUE(std::regex_match(saved, std::regex(autoSave + "Song-" + stamp + "-AutoSave\\.zmp"))) << saved;

    // Without a project path there is no media folder to use, so the save goes to a shared folder
    // below the home under the name Untitled. Asking for the name also makes that folder, as the
    // last check shows.
    CadmoFile* untitled = CadmoFile::create(mm(), static_cast<const char*>(nullptr));
    const std::string path = text(untitled->getAutoSaveFilename());
    const std::string folder = root + "/Music/Ostrel/Support Files/Auto Save";
    EXPECT_TRUE(std::regex_match(path, std::regex(folder + "/Untitled-" + stamp + "-AutoSave\\.zmp"))) << path;
    EXPECT_TRUE(isDir(folder));
}

// --- highest take ---

TEST_F(CadmoFileTest, HighestTakeNumberOfTheRecordings)
{
    // Three results have to stay apart: a take number, 0 when there are recordings but none has a
    // take piece, and -1 when there are no recordings. Subfolders are searched as well. Extensions
    // count exactly: .caf is taken, while .txt, .AIFF and .aiff.bak are ignored, so takes 40, 50
    // and 60 don't raise the answer above 3.
    const struct {
        const char* label;
        std::vector<std::string> files;
        int32_t highest;
    } cases[] = {
        {"mixed", {"Song-Bass-Take3.aiff", "Song-Drums-Take12.mid", "Song-Mix-2.wav"}, 12},
        {"subfolder", {"Song-Bass-Take3.aiff", "old/Song-Bass-Take20.wav"}, 20},
        {"other extensions", {"Song-Bass-Take3.caf", "Song-X-Take40.txt", "Song-X-Take50.AIFF", "Take60.aiff.bak"}, 3},
        {"no take piece", {"Song-Mix-2.wav"}, 0},
        {"empty", {}, -1},
    };
    for (const auto& c : cases) {
        const std::string rec = at(std::string("D/Song.media/Recordings"));
        // The whole media folder goes before each case, so that a high take from the last one
        // can't leak into this one.
        FileUtils::deletePath(at("D/Song.media").c_str());
        makeDirs(rec);
        for (const std::string& f : c.files) {
            // "old/Song-Bass-Take20.wav" gives the subfolder "old". A name without a slash gives
            // an empty piece, and the call then asks for the Recordings folder that is already
            // there.
            makeDirs(rec + "/" + f.substr(0, f.rfind('/') == std::string::npos ? 0 : f.rfind('/')));
            writeFile(rec + "/" + f, "x");
        }
        EXPECT_EQ(project()->getHighestRecTakeNumber(), c.highest) << c.label;
    }

    FileUtils::deletePath(at("D/Song.media").c_str());
    EXPECT_EQ(project()->getHighestRecTakeNumber(), -1);
    EXPECT_FALSE(exists(at("D/Song.media"))) << "the search makes no folder";
}

// --- stored sample paths ---

TEST_F(CadmoFileTest, ResolvesStoredSamplePaths)
{
    // The table keeps pointers into this string, so it has to live as long as the cases do.
    const std::string song = "/D/Song.zmp";
    // None of these files exist: the answer comes from the text of the path. A stored "./" path
    // goes below AudioSamples when the project is known and comes back unchanged when it isn't. In
    // "./drums/../../x" the first ".." returns to AudioSamples and the second leaves it, so the
    // answer is null. In "./x..y.aiff" the dots are part of a name and do no harm.
    const struct {
        const char* stored;
        const char* project;
        std::string expected;
    } cases[] = {
        {"./kick.aiff", song.c_str(), "/D/Song.media/AudioSamples/kick.aiff"},
        {"./drums/kick.aiff", song.c_str(), "/D/Song.media/AudioSamples/drums/kick.aiff"},
        {"./x..y.aiff", song.c_str(), "/D/Song.media/AudioSamples/x..y.aiff"},
        {"/Samples/kick.aiff", song.c_str(), "/Samples/kick.aiff"},
        {"kick.aiff", song.c_str(), "kick.aiff"},
        {"./kick.aiff", nullptr, "./kick.aiff"},
        {"~/Samples/kick.aiff", song.c_str(), root + "/Samples/kick.aiff"},
        {"~", nullptr, root},
        // A stored path must stay inside AudioSamples.
        {"./../x", song.c_str(), "(null)"},
        {"./drums/../../x", song.c_str(), "(null)"},
        {"./..", song.c_str(), "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(CadmoFile::resolveMediaPathFor(mm(), c.stored, c.project)), c.expected) << c.stored;

    // The member function does the same with the object's own project path.
    EXPECT_EQ(text(project()->resolveMediaPath("./kick.aiff")), at("D/Song.media/AudioSamples/kick.aiff"));
}

// --- copying samples in ---

TEST_F(CadmoFileTest, OutsideSamplesOfOneNameAreStoredApart)
{
    makeDirs(at("A"));
    makeDirs(at("B"));
    // Both samples have the same name and the same length, so neither can be used to tell them
    // apart.
    const std::string a = binaryBytes(5000, 1), b = binaryBytes(5000, 2);
    writeFile(at("A/kick.wav"), a);
    writeFile(at("B/kick.wav"), b);
    CadmoFile* file = project();
    const std::string samples = at("D/Song.media/AudioSamples/");

    // A sample from outside gives back the path to store, relative to AudioSamples, and null when
    // it couldn't be copied.
    EXPECT_EQ(text(file->copyAudioFileToMediaFolder(at("A/kick.wav").c_str(), nullptr)), "./kick.wav");
    // The name kick.wav now belongs to other content, so this sample gets a number before its
    // extension.
    EXPECT_EQ(text(file->copyAudioFileToMediaFolder(at("B/kick.wav").c_str(), nullptr)), "./kick-1.wav");
    EXPECT_EQ(readFile(samples + "kick.wav"), a);
    EXPECT_EQ(readFile(samples + "kick-1.wav"), b);

    // Saving again finds each sample where it was stored and copies nothing new.
    EXPECT_EQ(text(file->copyAudioFileToMediaFolder(at("B/kick.wav").c_str(), nullptr)), "./kick-1.wav");
    EXPECT_EQ(text(file->copyAudioFileToMediaFolder(at("A/kick.wav").c_str(), nullptr)), "./kick.wav");
    // Still two files after four copies. The numbered one sorts first because "-" comes before "."
    // in ASCII.
    EXPECT_EQ(listNames(samples), (std::vector<std::string>{"kick-1.wav", "kick.wav"}));

    // A source that doesn't exist gives null, and no empty file may be left under its name.
    EXPECT_EQ(file->copyAudioFileToMediaFolder(at("A/missing.wav").c_str(), nullptr), nullptr);
    EXPECT_FALSE(exists(samples + "missing.wav"));
}

TEST_F(CadmoFileTest, LocalSamplesComeFromThePreviousProject)
{
    makeDirs(at("P/Old.media/AudioSamples/drums"));
    writeFile(at("P/Old.media/AudioSamples/drums/snare.wav"), binaryBytes(3000, 3));
    // This is where "./../../secret.txt" leads when it starts from the old AudioSamples folder.
    // The file has to exist, or the refusal below could simply mean that nothing was found.
    writeFile(at("P/secret.txt"), "outside");
    CadmoFile* file = project();
    const std::string previous = at("P/Old.zmp");

    // A stored "./" path gives null even when the copy worked, so null alone doesn't tell success
    // from failure. The copied file does, and for the failures below it is the log.
    EXPECT_EQ(file->copyAudioFileToMediaFolder("./drums/snare.wav", previous.c_str()), nullptr);
    EXPECT_EQ(readFile(at("D/Song.media/AudioSamples/drums/snare.wav")), binaryBytes(3000, 3));

    // A stored path that climbs out of AudioSamples is refused on both ends.
    EXPECT_EQ(file->copyAudioFileToMediaFolder("./../../secret.txt", previous.c_str()), nullptr);
    // From the new AudioSamples folder the same two steps up end in D, so this is where the file
    // would have landed. One step up is checked as well.
    EXPECT_FALSE(exists(at("D/secret.txt")));
    EXPECT_FALSE(exists(at("D/Song.media/secret.txt")));

    logs.take();
    // A "./" path means nothing without the project it was stored in, so a null previous path must
    // be reported and not guessed at.
    EXPECT_EQ(file->copyAudioFileToMediaFolder("./drums/snare.wav", nullptr), nullptr);
    EXPECT_NE(logs.take().find("CadmoFile.copyAudioFileToMediaFolde, no prev session path"), std::string::npos);
    EXPECT_EQ(file->copyAudioFileToMediaFolder("./drums/missing.wav", previous.c_str()), nullptr);
    EXPECT_NE(logs.take().find("CadmoFile.copyAudioFileToMediaFolder, error, audioPath: ./drums/missing.wav"),
              std::string::npos);
}

// --- zipping ---

TEST_F(CadmoFileTest, ZippedProjectUnzipsToTheSameBytes)
{
    // The cases cover the project file beside the media folder, a sample of 200000 bytes, a file
    // two folders deep, and a .zip inside AutoSave that must go in like any other file.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Song.zmp", "zpt1\nproject text\n"},
        {"Song.media/AudioSamples/kick.wav", binaryBytes(200000, 4)},
        {"Song.media/Recordings/old/Song-Bass-Take1.mid", binaryBytes(777, 5)},
        {"Song.media/AutoSave/Song-01Jan26-000000-AutoSave.zip", binaryBytes(100, 6)},
    };
    for (const auto& [name, bytes] : files) {
        makeDirs(at("D/" + name.substr(0, name.rfind('/') == std::string::npos ? 0 : name.rfind('/'))));
        writeFile(at("D/" + name), bytes);
    }
    // An empty folder holds no file that could bring it along, so the archive needs an entry for
    // the folder itself.
    makeDirs(at("D/Song.media/AUPresets"));
    // An archive from an earlier run has to be replaced, not added to.
    writeFile(at("D/Song.zip"), "an older archive");

    ASSERT_EQ(project()->zipProject(true), 0);
    struct stat st{};
    ASSERT_EQ(stat(at("D/Song.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    makeDirs(at("X"));
    // Unzipping puts the files beside the archive, so it is copied to an empty folder first.
    // Otherwise the originals in D would satisfy the comparisons.
    ASSERT_EQ(FileUtils::copyFile(at("D/Song.zip").c_str(), at("X/Song.zip").c_str()), 1);
    ASSERT_EQ(FileUtils::unzip(at("X/Song.zip").c_str()), 0);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readFile(at("X/" + name)), bytes) << name;
    EXPECT_TRUE(isDir(at("X/Song.media/AUPresets")));
    // The exact list also shows that no temporary file is left next to the project.
    EXPECT_EQ(listNames(at("D")), (std::vector<std::string>{"Song.media", "Song.zip", "Song.zmp"}));

    // Without the media folder only the project file goes in.
    ASSERT_EQ(project()->zipProject(false), 0);
    makeDirs(at("Y"));
    ASSERT_EQ(FileUtils::copyFile(at("D/Song.zip").c_str(), at("Y/Song.zip").c_str()), 1);
    ASSERT_EQ(FileUtils::unzip(at("Y/Song.zip").c_str()), 0);
    // The full archive from the first half was still in place, so an entry carried over from it
    // would show up here.
    EXPECT_EQ(listNames(at("Y")), (std::vector<std::string>{"Song.zip", "Song.zmp"}));
    EXPECT_EQ(readFile(at("Y/Song.zmp")), files[0].second);
}

TEST_F(CadmoFileTest, ZippingWithoutAProjectFileFailsAndKeepsTheOldArchive)
{
    // Song.zmp is never written in this test, so zipping has nothing to start from. The old
    // archive must keep its bytes, and no half-made file may stay beside it.
    writeFile(at("D/Song.zip"), "an older archive");
    EXPECT_EQ(project()->zipProject(true), -1);
    EXPECT_EQ(readFile(at("D/Song.zip")), "an older archive");
    EXPECT_EQ(listNames(at("D")), (std::vector<std::string>{"Song.zip"}));
}

// --- AutoSave folder ---

namespace {

// Writes `count` zips of one kind, the newest at `newest` and one second apart at `step`
// seconds, and answers their paths newest first.
std::vector<std::string> writeSaves(const std::string& folder, const char* kind, int count, time_t newest, int step)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; i++) {
        // The numbers rise as the files get older: 100 is the newest. Choosing by name would
        // therefore pick the wrong end. Starting at 100 keeps all names at three digits.
        std::string path = folder + "/Song-" + std::to_string(100 + i) + "-" + kind + ".zip";
        writeFile(path, "zip");
        // With newest at 2000000000 and a step of 2, the file at index 3 gets 1999999994.
        setModTime(path, newest - time_t(i) * step);
        paths.push_back(path);
    }
    return paths;
}

} // namespace

TEST_F(CadmoFileTest, CleanUpKeepsTheNewestOfEachKind)
{
    // With 12 and 8 there are 20 files together, yet nothing may go, since neither kind is over
    // 15. With 20 and 17 both kinds lose their oldest. With 3 and 30 the backups must not use up
    // the room the auto-saves leave free.
    const struct {
        int autoSaves;
        int backups;
    } cases[] = {{12, 8}, {20, 17}, {3, 30}};
    for (const auto& c : cases) {
        FileUtils::deletePath(at("D/Song.media").c_str());
        CadmoFile* file = project();
        const std::string folder = text(file->getAutoSaveFolder());
        // Auto-saves are the newer ones, as after an evening of work since the last save.
        auto autoSaves = writeSaves(folder, "AutoSave", c.autoSaves, 2000000000, 2);
        // Every backup is older than every auto-save. One limit shared by both kinds would delete
        // the backups first, which this test would notice.
        auto backups = writeSaves(folder, "Backup", c.backups, 1900000000, 2);
        writeFile(folder + "/notes.txt", "kept");
        writeFile(folder + "/old.zmp", "kept");

        file->cleanUpAutosaveFiles(CadmoFile::kAutoSavesKept);

        // The lists run from newest to oldest, so the first 15 of each must remain and the rest
        // must be gone: of 20 auto-saves, indexes 15 to 19. The 15 here has to agree with
        // kAutoSavesKept.
        for (auto* list : {&autoSaves, &backups})
            for (size_t i = 0; i < list->size(); i++)
                EXPECT_EQ(exists((*list)[i]), i < 15) << (*list)[i];
        EXPECT_TRUE(exists(folder + "/notes.txt"));
        EXPECT_TRUE(exists(folder + "/old.zmp"));
    }
}

TEST_F(CadmoFileTest, RecoveryCandidateIsTheNewestAutoSaveWhenNewerThanTheProject)
{
    CadmoFile* file = project();
    EXPECT_EQ(file->getCandidateAutoSaveProjectForRecovery(), nullptr) << "no auto-saves yet";

    const std::string folder = text(file->getAutoSaveFolder());
    // The three saves get the times 1700000100, 1700000090 and 1700000080, newest first, so
    // saves[0] is the one to expect.
    auto saves = writeSaves(folder, "AutoSave", 3, 1700000100, 10);
    writeFile(projectPath, "project");

    setModTime(projectPath, 1700000200);
    logs.take();
    EXPECT_EQ(file->getCandidateAutoSaveProjectForRecovery(), nullptr);
    EXPECT_NE(logs.take().find("candidate isn't new enough..."), std::string::npos);

    setModTime(projectPath, 1700000100);
    EXPECT_EQ(file->getCandidateAutoSaveProjectForRecovery(), nullptr) << "same second is not newer";

    // The project is now older than all three saves, so the answer also shows that the newest is
    // picked, not just the first one that is new enough.
    setModTime(projectPath, 1700000050);
    EXPECT_EQ(text(file->getCandidateAutoSaveProjectForRecovery()), saves[0]);

    // A project that was never written loses to any auto-save.
    FileUtils::deletePath(projectPath.c_str());
    EXPECT_EQ(text(file->getCandidateAutoSaveProjectForRecovery()), saves[0]);
}

TEST_F(CadmoFileTest, UntitledRecoveryLooksInTheUntitledAutoSaveFolder)
{
    CadmoFile* file = CadmoFile::create(mm(), static_cast<const char*>(nullptr));
    // An untitled project has no file to compare times with, so before any save exists the answer
    // is null.
    EXPECT_EQ(file->getCandidateAutoSaveProjectForRecovery(), nullptr);
    const std::string folder = root + "/Music/Ostrel/Support Files/Auto Save";
    const std::string older = folder + "/Untitled-01Jan26-000000-AutoSave.zip";
    const std::string newer = folder + "/Untitled-02Jan26-000000-AutoSave.zip";
    writeFile(older, "zip");
    writeFile(newer, "zip");
    // The two files are written one right after the other, so their times are set apart by hand,
    // 100 seconds, to make the newer one certain.
    setModTime(older, 1700000000);
    setModTime(newer, 1700000100);
    EXPECT_EQ(text(file->getCandidateAutoSaveProjectForRecovery()), newer);
}
