// File utilities on real files in a temporary home: kinds, names, temporary paths, copy, move,
// delete (links never followed), sizes and times, and unpacking zip archives made here with
// minizip, hostile entry names included.

#include "base/BaseFixture.h"

#include "model/session/FileUtils.h"
#include "plat/TempHome.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <sndfile.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace ostrel_base;
using ostrel_model::FileUtils;
using ostrel_test::readFile;
using ostrel_test::writeFile;

namespace {

// Runs FileUtils on real files: each test has its own temporary home, builds a small tree in it,
// makes its calls, and checks both the return value and what is then on disk. The helpers ask
// lstat, so a link counts as itself and not as its target, which the link tests rest on.
// logs.take() hands over the text logged so far and empties it, so tests call it before a step
// whose log they want to see alone. Success is 1 for copying, moving and ensuring a folder, but 0
// for renaming, deleting and unpacking, with -1 for failure.
bool isLink(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link to a folder gives false, as lstat describes the link and not the folder behind it.
bool isDir(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for a dangling link as well, so a false answer shows that the link itself is gone and not
// just its target.
bool exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// One entry of a test archive: a Unix mode of 0 marks an entry made on a non-Unix host.
struct ZipEntry {
    // Goes into the archive exactly as given, so it may hold "..", a leading slash or backslashes.
    // A trailing slash makes the entry a folder.
    std::string name;
    // For an entry whose mode says link, this is the path the link points at.
    std::string content;
    // The full mode with its type bits, not just permissions: 0100644 is a plain file, 0120777 a
    // link and 0010644 a FIFO.
    uint32_t unixMode = 0;
};

// Returns void because the ASSERT macros need it. A failed ASSERT ends only this helper, and the
// test that called it runs on.
void makeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        // The low byte is the zip version, 20 for 2.0, and the high byte the host system. With a
        // high byte of 0 the entry carries no Unix mode.
        uLong madeBy = 20;
        if (e.unixMode != 0) {
            // Zip keeps the Unix mode in the upper 16 bits of the external attributes. It counts
            // only together with the host number 3, Unix, set on the next line, which makes madeBy
            // 3 * 256 + 20 = 788.
            info.external_fa = uLong(e.unixMode) << 16;
            madeBy = (3u << 8) | 20u;
        }
        // The negative window size asks zlib for raw deflate data without its own header, which is
        // the form zip entries hold.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0),
                  ZIP_OK)
            << e.name;
        // An entry without content is still opened and closed, which gives a folder or an empty
        // file in the archive.
        if (!e.content.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zf, e.content.data(), unsigned(e.content.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Writes 64 silent samples. The format comes from `info` and not from the path, so the content is
// a WAV file whatever extension the name has.
void writeWav(const std::string& path)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    short samples[64] = {};
    sf_write_short(f, samples, 64);
    sf_close(f);
}

class FileUtilsTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        dom.domain->setLogLevel(kLogPlain);
        dir = home.path();
        mkdir((dir + "/tmp").c_str(), 0755);
        // Puts the temporary folder inside the test's home, so that temporary paths can be
        // compared as exact strings.
        home.set("TMPDIR", dir + "/tmp");
        // Drops what the setup logged, so that a test starts with an empty log.
        logs.take();
    }
    // Joins with one slash, so `relative` is given without a leading one.
    std::string at(const std::string& relative) const { return dir + "/" + relative; }

    ostrel_plat_test::TempHome home;
    std::string dir;
};

// --- kinds and names ---

TEST_F(FileUtilsTest, ClassifiesByExtensionWithoutOpening)
{
    // The paths name no real files, so a true answer can come only from the name. Case does not
    // matter, and only an extension on the last component counts: "/nowhere/wav" has no dot, and
    // in "/no.wav/where" the dot belongs to a folder. Note that ".midi" is not taken as MIDI,
    // while ".mid" is.
    struct Case {
        const char* path;
        bool audio, midi, auPreset;
    } cases[] = {
        {"/nowhere/a.aiff", true, false, false},  {"/nowhere/A.AIF", true, false, false},
        {"/nowhere/x.wav", true, false, false},   {"/nowhere/x.Sd2", true, false, false},
        {"/nowhere/x.mp3", true, false, false},   {"/nowhere/x.m4a", true, false, false},
        {"/nowhere/x.txt", false, false, false},  {"/nowhere/x.zmod", false, false, false},
        {"/nowhere/x.ZSTK", false, false, false}, {"/nowhere/x.midi", false, false, false},
        {"/nowhere/x.zmp", false, false, false},  {"/nowhere/x.media", false, false, false},
        {"/nowhere/x.mid", false, true, false},   {"/nowhere/x.MID", false, true, false},
        {"/nowhere/x.aupreset", false, false, true}, {"/nowhere/wav", false, false, false},
        {"/no.wav/where", false, false, false},   {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUtils::isAudioFile(c.path), c.audio) << c.path;
        EXPECT_EQ(FileUtils::isMidiFile(c.path), c.midi) << c.path;
        EXPECT_EQ(FileUtils::isAuPresetFile(c.path), c.auPreset) << c.path;
    }
    EXPECT_FALSE(FileUtils::isAudioFile(nullptr));
    EXPECT_FALSE(FileUtils::isMidiFile(nullptr));
}

TEST_F(FileUtilsTest, UnknownExtensionIsAudioOnlyWhenItOpensAsAudio)
{
    // The same audio goes under two names. ".dat" is not in the table, so the content decides;
    // ".txt" is listed as something other than audio, so the file is refused in spite of its
    // content.
    writeWav(at("sound.dat"));
    writeWav(at("sound.txt"));
    writeFile(at("notes.dat"), "just some words\n");
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a plain
    // open would hang the test here.
    ASSERT_EQ(mkfifo(at("pipe.dat").c_str(), 0600), 0);  // must not wait for a writer

    EXPECT_TRUE(FileUtils::isAudioFile(at("sound.dat").c_str()));
    EXPECT_FALSE(FileUtils::isAudioFile(at("sound.txt").c_str()));  // the table wins
    EXPECT_FALSE(FileUtils::isAudioFile(at("notes.dat").c_str()));
    EXPECT_FALSE(FileUtils::isAudioFile(at("pipe.dat").c_str()));
    EXPECT_FALSE(FileUtils::isAudioFile(at("missing.dat").c_str()));
}

TEST_F(FileUtilsTest, BaseNames)
{
    // Only the last extension is cut, so "x.tar.gz" gives "x.tar". A dot at the start of a name
    // does not begin an extension, a trailing slash is ignored, and an empty path gives an empty
    // string rather than null.
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"/a/b/Take.aif", "Take"}, {"Take", "Take"},         {"/a/b.c/d", "d"},
        {"/a/x.tar.gz", "x.tar"},  {"/a/.hidden", ".hidden"}, {"/a/b/", "b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        String* base = FileUtils::getBaseName(c.path);
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base->getChars(), c.base) << c.path;
    }
}

TEST_F(FileUtilsTest, SanitizeReplacesUnsafeCharactersAndLogsOnlyChanges)
{
    String* name = String::create(mm(), "a/b:c");
    String* clean = FileUtils::sanitize(name);
    EXPECT_STREQ(clean->getChars(), "a_b_c");
    // The input string must keep its text; the cleaned name is a separate object.
    EXPECT_STREQ(name->getChars(), "a/b:c");
    EXPECT_NE(logs.take().find("FileUtils::sanitize: a/b:c got: a_b_c"), std::string::npos);

    // Each of the twelve characters between x and y becomes one underscore. Runs are not merged,
    // so the length stays the same.
    EXPECT_STREQ(FileUtils::sanitize(String::create(mm(), "x()/\\:*$|{}[]y"))->getChars(),
                 "x____________y");
    logs.take();

    String* fine = String::create(mm(), "Take 1.aif");
    // Compares pointers: a name that needs no change comes back as the same object and not as a
    // copy. The space and the dot are allowed.
    EXPECT_EQ(FileUtils::sanitize(fine), fine);
    EXPECT_EQ(logs.take().find("sanitize"), std::string::npos);
    EXPECT_EQ(FileUtils::sanitize(nullptr), nullptr);
}

TEST_F(FileUtilsTest, UniqueNumberedNames)
{
    writeFile(at("Take-1.aif"), "1");
    writeFile(at("Take-2.aif"), "2");
    // The result is the bare name, without folder or extension, so a caller has to add both again.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Take", "aif")->getChars(), "Take-3");
    // Another extension does not count, and a gap is filled.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Take", "wav")->getChars(), "Take-1");
    writeFile(at("Song-1.zmp"), "1");
    writeFile(at("Song-3.zmp"), "3");
    // The lowest free number wins: with 1 and 3 taken the answer is 2, not 4.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Song", "zmp")->getChars(), "Song-2");
    // An extension given with its dot names the same files.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Take", ".aif")->getChars(), "Take-3");
}

TEST_F(FileUtilsTest, UniqueNumberedNameFallsBackToBaseWhenAllAreTaken)
{
    std::string folder = at("full");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Takes every number the function tries, 1 to 9998. Only the names matter, so the files stay
    // empty.
    for (int n = 1; n <= 9998; n++) {
        std::string path = folder + "/T-" + std::to_string(n) + ".aif";
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(folder.c_str(), "T", "aif")->getChars(), "T");
    // Freeing just the last number shows that 9998 itself is still tried.
    unlink((folder + "/T-9998.aif").c_str());
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(folder.c_str(), "T", "aif")->getChars(), "T-9998");
}

TEST_F(FileUtilsTest, TemporaryFileNamesCountUpInTheirSubfolder)
{
    String* first = FileUtils::makeTempMidiClipPath(mm(), "Group", "Seq", 7);
    ASSERT_NE(first, nullptr);
    // The name is built from group, sequence, the number passed in (7) and a counter that starts
    // at 1. The subfolder is made by the call as well.
    EXPECT_EQ(std::string(first->getChars()), at("tmp/MidiClips/Group_Seq_7_1.mid"));
    EXPECT_TRUE(isDir(at("tmp/MidiClips")));
    // The call only picks a path. The file has to exist before the next call moves its counter on
    // to 2.
    writeFile(first->getChars(), "x");
    EXPECT_EQ(std::string(FileUtils::makeTempMidiClipPath(mm(), "Group", "Seq", 7)->getChars()),
              at("tmp/MidiClips/Group_Seq_7_2.mid"));

    EXPECT_EQ(std::string(FileUtils::makeTempModulePresetPath(mm(), "G", "M", 0)->getChars()),
              at("tmp/ModulePresets/G_M_0_1.zmod"));
    // Names from outside cannot climb out of the subfolder.
    EXPECT_EQ(std::string(FileUtils::makeTempFileName(mm(), "../..", "a/b", "Sub", "x/y", 1)->getChars()),
              at("tmp/Sub/.._.._a_b_1_1.x_y"));
}

TEST_F(FileUtilsTest, SampleAndReportFolders)
{
    String* samples = FileUtils::getTempSamplesFolder();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(std::string(samples->getChars()), at("tmp/Samples"));
    EXPECT_TRUE(isDir(at("tmp/Samples")));

    // The sample folder is looked up under this variable at the time of the call, so setting it
    // just before is enough. Unlike the report folders below, it is created.
    home.set("XDG_MUSIC_DIR", at("Tunes"));
    String* sampleFolder = FileUtils::getSampleFolder();
    ASSERT_NE(sampleFolder, nullptr);
    EXPECT_EQ(std::string(sampleFolder->getChars()), at("Tunes/Ostrel/Brevane-Samples"));
    EXPECT_TRUE(isDir(at("Tunes/Ostrel/Brevane-Samples")));

    home.set("XDG_DATA_HOME", at("data"));
    EXPECT_EQ(std::string(FileUtils::getDiagnosticReportsFolder()->getChars()),
              at("data/Logs/DiagnosticReports"));
    EXPECT_EQ(std::string(FileUtils::getCrashReporterFolder()->getChars()),
              at("data/Logs/CrashReporter"));
    EXPECT_FALSE(exists(at("data/Logs")));  // looked up, never made
}

// --- existence and folders ---

TEST_F(FileUtilsTest, ExistenceAndEnsureFolder)
{
    writeFile(at("file"), "x");
    ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_TRUE(FileUtils::fileExists(at("file").c_str()));
    EXPECT_TRUE(FileUtils::fileExists(dir.c_str()));
    // Existence is asked of the link itself, so a link to nothing still counts as there.
    EXPECT_TRUE(FileUtils::fileExists(at("dangling").c_str()));
    EXPECT_FALSE(FileUtils::fileExists(at("missing").c_str()));
    EXPECT_FALSE(FileUtils::fileExists(nullptr));
    EXPECT_FALSE(FileUtils::fileExists(""));

    // Makes the missing parents a and a/b too. Repeating the call on a folder that exists is also
    // a success.
    EXPECT_EQ(FileUtils::ensureFolder(at("a/b/c").c_str()), 1);
    EXPECT_TRUE(isDir(at("a/b/c")));
    EXPECT_EQ(FileUtils::ensureFolder(at("a/b/c").c_str()), 1);
    EXPECT_EQ(FileUtils::ensureFolder(at("file").c_str()), 0);
    EXPECT_EQ(FileUtils::ensureFolder(at("file/sub").c_str()), 0);  // cannot be made
    // The name is taken by a link that leads to no folder, so this fails although fileExists()
    // says true for the same path.
    EXPECT_EQ(FileUtils::ensureFolder(at("dangling").c_str()), 0);
}

// --- copy and move ---

TEST_F(FileUtilsTest, CopyReplacesTheDestination)
{
    writeFile(at("src.txt"), "new text");
    // Longer than the new text on purpose: if the old content were overwritten but not cut off,
    // "new text that is longer" would remain.
    writeFile(at("dst.txt"), "old text that is longer");
    EXPECT_EQ(FileUtils::copyFile(at("src.txt").c_str(), at("dst.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("dst.txt")), "new text");
    EXPECT_EQ(readFile(at("src.txt")), "new text");

    // A missing source fails before the destination is touched.
    EXPECT_EQ(FileUtils::copyFile(at("missing").c_str(), at("dst.txt").c_str()), 0);
    EXPECT_EQ(readFile(at("dst.txt")), "new text");
    // A copy onto itself leaves the file as it is.
    EXPECT_EQ(FileUtils::copyFile(at("src.txt").c_str(), at("src.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("src.txt")), "new text");
    // The destination folder cannot be in a missing place.
    EXPECT_EQ(FileUtils::copyFile(at("src.txt").c_str(), at("no/such/dst").c_str()), 0);
}

TEST_F(FileUtilsTest, CopyFolderKeepsLinksAsLinks)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("tree/sub").c_str()), 1);
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/secret"), "s");
    writeFile(at("tree/a"), "A");
    writeFile(at("tree/sub/b"), "B");
    // The target is an absolute path, so the copied link still points at the same folder from its
    // new place.
    ASSERT_EQ(symlink(at("outside").c_str(), at("tree/out").c_str()), 0);

    EXPECT_EQ(FileUtils::copyFile(at("tree").c_str(), at("copy").c_str()), 1);
    EXPECT_EQ(readFile(at("copy/a")), "A");
    EXPECT_EQ(readFile(at("copy/sub/b")), "B");
    // Had the link been followed, copy/out would be a real folder with its own copy of
    // outside/secret.
    EXPECT_TRUE(isLink(at("copy/out")));

    // Replacing a folder that holds the source would lose the source: refused.
    EXPECT_EQ(FileUtils::copyFile(at("tree/a").c_str(), at("tree").c_str()), 0);
    EXPECT_EQ(readFile(at("tree/a")), "A");
    // moveFile() keeps the same rule, also when the source lies deeper than one level below the
    // destination.
    EXPECT_EQ(FileUtils::moveFile(at("tree/sub/b").c_str(), at("tree").c_str()), 0);
    EXPECT_EQ(readFile(at("tree/sub/b")), "B");
}

TEST_F(FileUtilsTest, MoveReplacesTheDestination)
{
    writeFile(at("a.txt"), "A");
    writeFile(at("b.txt"), "B");
    EXPECT_EQ(FileUtils::moveFile(at("a.txt").c_str(), at("b.txt").c_str()), 1);
    EXPECT_FALSE(exists(at("a.txt")));
    EXPECT_EQ(readFile(at("b.txt")), "A");

    // a.txt went away with the first move. A missing source must fail before the destination is
    // removed, so b.txt keeps its content.
    EXPECT_EQ(FileUtils::moveFile(at("a.txt").c_str(), at("b.txt").c_str()), 0);
    EXPECT_EQ(readFile(at("b.txt")), "A");
    // Moving a file onto itself counts as success and must not delete it first as the destination.
    EXPECT_EQ(FileUtils::moveFile(at("b.txt").c_str(), at("b.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("b.txt")), "A");
}

TEST_F(FileUtilsTest, ModuleFileTakesItsMediaAlong)
{
    writeFile(at("Bass.zmod"), "module");
    ASSERT_EQ(FileUtils::ensureFolder(at("Bass.media").c_str()), 1);
    writeFile(at("Bass.media/take.wav"), "audio");
    ASSERT_EQ(FileUtils::ensureFolder(at("dest").c_str()), 1);

    // The media folder follows the new name of the module and not its old one: Bass.zmod becomes
    // Low.zmod, so Bass.media becomes Low.media.
    EXPECT_EQ(FileUtils::moveModuleFileWithMedia(at("Bass.zmod").c_str(), at("dest/Low.zmod").c_str()), 1);
    EXPECT_EQ(readFile(at("dest/Low.zmod")), "module");
    EXPECT_EQ(readFile(at("dest/Low.media/take.wav")), "audio");
    EXPECT_FALSE(exists(at("Bass.media")));

    writeFile(at("Lead.zmod"), "lead");
    // Having no media folder is no failure, and no empty one is made at the destination.
    EXPECT_EQ(FileUtils::moveModuleFileWithMedia(at("Lead.zmod").c_str(), at("dest/Lead.zmod").c_str()), 1);
    EXPECT_FALSE(exists(at("dest/Lead.media")));

    // No module file: its media stays where it is.
    ASSERT_EQ(FileUtils::ensureFolder(at("Pad.media").c_str()), 1);
    EXPECT_EQ(FileUtils::moveModuleFileWithMedia(at("Pad.zmod").c_str(), at("dest/Pad.zmod").c_str()), 0);
    EXPECT_TRUE(isDir(at("Pad.media")));
}

TEST_F(FileUtilsTest, CopyToTempFolderReplacesOlderCopy)
{
    writeFile(at("report.txt"), "fresh");
    // An older copy under the same name must be replaced, not kept beside the new one under
    // another name.
    writeFile(at("tmp/report.txt"), "stale");
    EXPECT_EQ(FileUtils::copyToTempFolder(at("report.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("tmp/report.txt")), "fresh");
    EXPECT_EQ(FileUtils::copyToTempFolder(at("missing.txt").c_str()), 0);
}

TEST_F(FileUtilsTest, RenameNeverReplaces)
{
    writeFile(at("one"), "1");
    writeFile(at("two"), "2");
    EXPECT_EQ(FileUtils::renameFile(at("one").c_str(), at("uno").c_str()), 0);
    EXPECT_EQ(readFile(at("uno")), "1");
    EXPECT_FALSE(exists(at("one")));
    // Where moveFile() would replace "two", renameFile() fails and leaves both files as they were.
    EXPECT_EQ(FileUtils::renameFile(at("uno").c_str(), at("two").c_str()), -1);
    EXPECT_EQ(readFile(at("uno")), "1");
    EXPECT_EQ(readFile(at("two")), "2");
    EXPECT_EQ(FileUtils::renameFile(at("missing").c_str(), at("other").c_str()), -1);
}

// --- delete ---

TEST_F(FileUtilsTest, DeleteRemovesFilesAndFolders)
{
    writeFile(at("f"), "x");
    ASSERT_EQ(FileUtils::ensureFolder(at("d/e").c_str()), 1);
    writeFile(at("d/e/g"), "y");
    EXPECT_EQ(FileUtils::deleteFile(at("f").c_str()), 0);
    // A trailing slash is accepted, and a folder goes together with everything in it.
    EXPECT_EQ(FileUtils::deleteFile((at("d") + "/").c_str()), 0);
    EXPECT_FALSE(exists(at("f")));
    EXPECT_FALSE(exists(at("d")));
    EXPECT_EQ(logs.take().find("error"), std::string::npos);

    // Deleting what is already gone is an error for deleteFile(), and it is logged.
    // deleteFileIfExists() is the quiet form, which returns 0.
    EXPECT_EQ(FileUtils::deleteFile(at("f").c_str()), -1);
    EXPECT_NE(logs.take().find("FileUtils error deleting file, NSError: No such file or directory"),
              std::string::npos);

    writeFile(at("p"), "x");
    EXPECT_EQ(FileUtils::deletePath(at("p").c_str()), 0);
    EXPECT_EQ(FileUtils::deletePath(at("p").c_str()), -1);
    // The log was emptied after the deleteFile() error, so an empty string here shows that
    // deletePath() reports failure by its result alone.
    EXPECT_EQ(logs.take(), "");
}

TEST_F(FileUtilsTest, DeleteIfExistsIsQuietForMissingFiles)
{
    EXPECT_EQ(FileUtils::deleteFileIfExists(at("missing").c_str()), 0);
    EXPECT_EQ(logs.take(), "");
    writeFile(at("here"), "x");
    EXPECT_EQ(FileUtils::deleteFileIfExists(at("here").c_str()), 0);
    EXPECT_FALSE(exists(at("here")));
}

TEST_F(FileUtilsTest, DeleteNeverFollowsLinksOutOfTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/keep"), "keep");
    ASSERT_EQ(FileUtils::ensureFolder(at("clean/sub").c_str()), 1);
    writeFile(at("clean/sub/junk"), "junk");
    // Three links cover three cases: one to a folder deep inside the tree, one to a file near its
    // top, and one that is itself the path to delete. Following any of the three could take
    // outside/keep away.
    ASSERT_EQ(symlink(at("outside").c_str(), at("clean/sub/link").c_str()), 0);
    ASSERT_EQ(symlink(at("outside/keep").c_str(), at("clean/filelink").c_str()), 0);
    ASSERT_EQ(symlink(at("outside").c_str(), at("toplink").c_str()), 0);

    EXPECT_EQ(FileUtils::deleteFile(at("clean").c_str()), 0);
    EXPECT_FALSE(exists(at("clean")));
    EXPECT_EQ(readFile(at("outside/keep")), "keep");

    // A link named directly goes itself, not what it points at.
    EXPECT_EQ(FileUtils::deleteFile(at("toplink").c_str()), 0);
    EXPECT_FALSE(exists(at("toplink")));
    EXPECT_EQ(readFile(at("outside/keep")), "keep");
}

TEST_F(FileUtilsTest, DeleteInFolderStaysInsideTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/keep"), "keep");
    ASSERT_EQ(FileUtils::ensureFolder(at("box/inner").c_str()), 1);
    writeFile(at("box/item"), "i");
    writeFile(at("box/inner/deep"), "d");
    ASSERT_EQ(symlink(at("outside").c_str(), at("box/link").c_str()), 0);

    EXPECT_EQ(FileUtils::deleteFileInFolder(at("box").c_str(), "item"), 0);
    EXPECT_FALSE(exists(at("box/item")));
    // The name may be a path with folders in it, as long as it stays below the given folder.
    EXPECT_EQ(FileUtils::deleteFileInFolder(at("box").c_str(), "inner/deep"), 0);
    EXPECT_FALSE(exists(at("box/inner/deep")));
    logs.take();

    // In order: climbing out with "..", passing through a link that leaves the folder, an absolute
    // path, no name at all, and the folder itself.
    const char* refused[] = {"../outside/keep", "link/keep", "/etc/hostname", "", "."};
    for (const char* name : refused) {
        EXPECT_EQ(FileUtils::deleteFileInFolder(at("box").c_str(), name), -1) << name;
        // Taking the log in each round empties it, so every name has to produce its own message.
        EXPECT_NE(logs.take().find("FileUtils error deleting file, NSError:"), std::string::npos) << name;
    }
    EXPECT_EQ(readFile(at("outside/keep")), "keep");
    // Refusing "link/keep" must leave the link in place as well.
    EXPECT_TRUE(isLink(at("box/link")));
}

// --- attributes, sizes and times ---

TEST_F(FileUtilsTest, CreatorAndTypeAreStoredWithTheFile)
{
    writeFile(at("preset.zmod"), "x");
    // The call doubles as a probe for attribute support, so the test is skipped and not failed
    // where the file system has none.
    if (!FileUtils::setCreatorAndType(at("preset.zmod").c_str(), fourCC("Cdmr"), fourCC("zmod"))) {
        // Extended attributes are not on every file system (older tmpfs).
        GTEST_SKIP() << "no user extended attributes here";
    }
    unsigned char code[4] = {};
    ASSERT_EQ(getxattr(at("preset.zmod").c_str(), FileUtils::kCreatorAttribute, code, 4), 4);
    // The stored bytes read C, d, m, r in order, so the attribute can be compared as plain text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "Cdmr");
    ASSERT_EQ(getxattr(at("preset.zmod").c_str(), FileUtils::kTypeAttribute, code, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "zmod");
    logs.take();

    EXPECT_FALSE(FileUtils::setCreatorAndType(at("missing").c_str(), 1, 2));
    EXPECT_NE(logs.take().find("NSError: No such file or directory"), std::string::npos);
}

TEST_F(FileUtilsTest, SizesAndTimes)
{
    writeFile(at("k"), std::string(1000, 'k'));
    EXPECT_EQ(FileUtils::getFileSize(at("k").c_str()), 1000u);
    EXPECT_EQ(FileUtils::getFileSize(at("missing").c_str()), 0u);

    // The first entry is the access time and the second the modification time. They differ so that
    // the check shows which one getModTime() returns; the 250 nanoseconds are dropped, as it
    // counts whole seconds.
    const struct timespec times[2] = {{1500000000, 0}, {1600000000, 250}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("k").c_str(), times, 0), 0);
    EXPECT_EQ(FileUtils::getModTime(at("k").c_str()), 1600000000);
    // 0 stands for a missing file here as it does for getFileSize(), so a caller cannot tell it
    // from a file dated to the epoch, or from an empty one.
    EXPECT_EQ(FileUtils::getModTime(at("missing").c_str()), 0);

    ASSERT_EQ(FileUtils::ensureFolder(at("sized").c_str()), 1);
    writeFile(at("sized/one"), std::string(1048576, 'a'));
    writeFile(at("sized/half"), std::string(524288, 'b'));
    // 1048576 + 524288 = 1572864 bytes, and divided by 1048576 that is 1.5. A megabyte is
    // therefore 2^20 bytes, and the folder's own entry adds nothing.
    EXPECT_FLOAT_EQ(FileUtils::getFolderSizeMB(at("sized").c_str()), 1.5f);
    EXPECT_EQ(FileUtils::getFolderSizeMB(at("missing").c_str()), 0.0f);

    // 1073741824 is 2^30, one gibibyte in bytes.
    EXPECT_EQ(FileUtils::getMinFreeDiskSpace(), 1073741824u);
}

TEST_F(FileUtilsTest, ListingLogsEachItem)
{
    const char* oldTz = getenv("TZ");
    // Copied before setenv(), which may make the pointer from getenv() invalid.
    std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed zone before a date is formatted.
    tzset();
    // Midnight is written as 12 AM and not as 0. The next line covers the other edge, the hour
    // after noon, which is 12 PM.
    EXPECT_EQ(FileUtils::formatFullDate(0), "Thursday, January 1, 1970 at 12:00:00 AM UTC");
    EXPECT_EQ(FileUtils::formatFullDate(1600000000), "Sunday, September 13, 2020 at 12:26:40 PM UTC");

    ASSERT_EQ(FileUtils::ensureFolder(at("listed").c_str()), 1);
    writeFile(at("listed/abc"), "abc");
    // A fixed modification time lets the logged date be compared word for word.
    const struct timespec times[2] = {{0, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("listed/abc").c_str(), times, 0), 0);
    FileUtils::logFileListing(at("listed").c_str());
    std::string text = logs.take();
    EXPECT_NE(text.find("FileListing: " + at("listed")), std::string::npos) << text;
    EXPECT_NE(text.find("File: abc size: 3 mod: Sunday, September 13, 2020 at 12:26:40 PM UTC"),
              std::string::npos)
        << text;

    FileUtils::logFileListing(at("missing").c_str());
    EXPECT_NE(logs.take().find("NSError: No such file or directory"), std::string::npos);

    // Puts the zone back for later tests in the same process, telling a variable that was not set
    // from one that was empty.
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// --- unzip ---

TEST_F(FileUtilsTest, UnzipUnpacksIntoTheArchivesFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("work").c_str()), 1);
    writeFile(at("work/top.txt"), "an older top that is longer");
    // The entries cover an existing file to be replaced, parent folders the archive does not list,
    // a folder entry marked by its trailing slash, "." components that are dropped, and
    // backslashes that act as separators in an entry without a Unix mode.
    makeZip(at("work/project.zip"), {
                                        {"top.txt", "top"},
                                        {"nested/deeper/inner.txt", "inner"},
                                        {"empty/", ""},
                                        {"./dot/./file", "dotted", 0100644},
                                        {"win\\style.txt", "backslashes"},
                                    });
    EXPECT_EQ(FileUtils::unzip(at("work/project.zip").c_str()), 0);
    EXPECT_EQ(readFile(at("work/top.txt")), "top");
    EXPECT_EQ(readFile(at("work/nested/deeper/inner.txt")), "inner");
    EXPECT_TRUE(isDir(at("work/empty")));
    EXPECT_EQ(readFile(at("work/dot/file")), "dotted");
    EXPECT_EQ(readFile(at("work/win/style.txt")), "backslashes");
}

TEST_F(FileUtilsTest, UnzipRefusesEntriesThatLeaveTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("work").c_str()), 1);
    // Good entries stand before and after the refused ones, to show that a refusal skips only its
    // own entry. The others climb out with "..", name an absolute path, climb out after first
    // going into a subfolder, climb out with a backslash, or are a link or a FIFO by their mode.
    makeZip(at("work/evil.zip"), {
                                     {"good.txt", "good"},
                                     {"../evil.txt", "evil"},
                                     {at("absolute.txt"), "evil"},
                                     {"sub/../../evil2.txt", "evil"},
                                     {"..\\evil3.txt", "evil"},
                                     {"link", at("outside"), 0120777},
                                     {"fifo", "", 0010644},
                                     {"after/last.txt", "last"},
                                 });
    // One refused entry is enough for -1, although the rest is unpacked. A caller must not read -1
    // as "nothing was written".
    EXPECT_EQ(FileUtils::unzip(at("work/evil.zip").c_str()), -1);
    EXPECT_EQ(readFile(at("work/good.txt")), "good");
    EXPECT_EQ(readFile(at("work/after/last.txt")), "last");
    // The names are relative to the home, where the entries would have landed:
    // "sub/../../evil2.txt" from work ends up as evil2.txt beside it. "work/sub" is listed because
    // the refusal must come before any folder of that entry is made.
    for (const char* name : {"evil.txt", "absolute.txt", "evil2.txt", "evil3.txt", "work/link",
                             "work/fifo", "work/sub"})
        EXPECT_FALSE(exists(at(name))) << name;
    std::string text = logs.take();
    EXPECT_NE(text.find("FileUtils unzip: refused entry ../evil.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("FileUtils unzip: refused entry link"), std::string::npos) << text;
}

TEST_F(FileUtilsTest, UnzipNeverWritesThroughALinkInTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("work").c_str()), 1);
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/victim"), "safe");
    // Two links wait in the folder before unpacking: one where an entry needs a parent folder, one
    // where an entry has its own file name. The first makes its entry fail; the second is replaced
    // by a new file, and its target keeps its text.
    ASSERT_EQ(symlink(at("outside").c_str(), at("work/nested").c_str()), 0);
    ASSERT_EQ(symlink(at("outside/victim").c_str(), at("work/victim").c_str()), 0);
    makeZip(at("work/a.zip"), {{"nested/x.txt", "x"}, {"victim", "replaced"}});

    EXPECT_EQ(FileUtils::unzip(at("work/a.zip").c_str()), -1);  // nested/x.txt fails
    EXPECT_FALSE(exists(at("outside/x.txt")));
    EXPECT_EQ(readFile(at("outside/victim")), "safe");
    // The link of the file's name was replaced by the file itself.
    EXPECT_FALSE(isLink(at("work/victim")));
    EXPECT_EQ(readFile(at("work/victim")), "replaced");
}

TEST_F(FileUtilsTest, UnzipFailsCleanlyOnBadArchives)
{
    EXPECT_EQ(FileUtils::unzip(at("missing.zip").c_str()), -1);
    writeFile(at("junk.zip"), "this is not a zip archive at all");
    EXPECT_EQ(FileUtils::unzip(at("junk.zip").c_str()), -1);
    EXPECT_EQ(FileUtils::unzip(nullptr), -1);

    // A damaged entry (its data changed after packing) is not left behind as if whole.
    makeZip(at("stored.zip"), {{"data.txt", std::string(4000, 'q')}});
    std::string bytes = readFile(at("stored.zip"));
    // The first match is the name in the entry's local header, and with no extra field the data
    // follows it at once. Adding 8 skips "data.txt", and 2 more lands inside the compressed bytes.
    size_t body = bytes.find("data.txt") + 8 + 2;  // inside the compressed data
    // Flips four bits of one byte and keeps the file's length, so the archive still opens and the
    // damage shows only while the entry is unpacked.
    bytes[body] = char(bytes[body] ^ 0x5a);
    writeFile(at("stored.zip"), bytes);
    EXPECT_EQ(FileUtils::unzip(at("stored.zip").c_str()), -1);
    // The archive lies directly in the home, so that is where data.txt would have been left.
    EXPECT_FALSE(exists(at("data.txt")));
}

} // namespace
