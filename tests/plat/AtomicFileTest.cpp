// AtomicFile: the file is the old one or the whole new one; links stay links and the file they
// lead to is replaced in its own folder; modes are kept (new files follow the umask); and the
// clean-up takes only temporary files of ours whose writer no longer runs.

#include "plat/AtomicFile.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ostrel_plat::AtomicFile;
namespace fs = std::filesystem;

std::set<std::string> names(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

mode_t modeOf(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool isLink(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int write(const std::string& path, const std::string& text, mode_t newMode = 0666)
{
    AtomicFile file;
    if (int err = file.begin(path, newMode))
        return err;
    if (!file.writeAll(text.data(), text.size()))
        return -1;
    return file.commit();
}

// A process id that ran and has ended.
pid_t endedPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

class AtomicFileTest : public ::testing::Test {
protected:
    ostrel_test::TempDir dir;
};

TEST_F(AtomicFileTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode)
{
    struct Case {
        const char* name;
        mode_t before; // 0: no file yet
        mode_t umask;
        mode_t newMode;
        mode_t after;
    } cases[] = {
        {"new.txt", 0, 022, 0666, 0644},
        {"group.txt", 0, 002, 0666, 0664},
        {"private.txt", 0, 077, 0666, 0600},
        {"settings.txt", 0, 022, 0600, 0600},
        {"kept.txt", 0600, 022, 0666, 0600},
        {"readonly.txt", 0444, 022, 0666, 0444},
        {"shared.txt", 0664, 077, 0666, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.before) {
            ostrel_test::writeFile(path, "old");
            ASSERT_EQ(0, chmod(path.c_str(), c.before));
        }
        const mode_t saved = umask(c.umask);
        const int err = write(path, "new content", c.newMode);
        umask(saved);
        ASSERT_EQ(0, err);
        EXPECT_EQ(c.after, modeOf(path));
        EXPECT_EQ("new content", ostrel_test::readFile(path));
    }
    EXPECT_EQ(7u, names(dir.path()).size()) << "no temporary file stays";
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsFileIsReplacedInItsOwnFolder)
{
    fs::create_directories(dir.file("real"));
    fs::create_directories(dir.file("links"));
    ostrel_test::writeFile(dir.file("real/data.txt"), "old");
    chmod(dir.file("real/data.txt").c_str(), 0640);
    // A relative link, a link to that link, and a link to a file not there yet.
    ASSERT_EQ(0, symlink("../real/data.txt", dir.file("links/one").c_str()));
    ASSERT_EQ(0, symlink(dir.file("links/one").c_str(), dir.file("links/two").c_str()));
    ASSERT_EQ(0, symlink("../real/later.txt", dir.file("links/dangling").c_str()));

    for (const char* link : {"links/one", "links/two"}) {
        SCOPED_TRACE(link);
        AtomicFile file;
        ASSERT_EQ(0, file.begin(dir.file(link)));
        EXPECT_EQ(dir.file("links/../real/data.txt"), file.target());
        EXPECT_EQ(fs::path(file.temporary()).parent_path(), fs::path(dir.file("links/../real")));
        ASSERT_TRUE(file.writeAll(link, strlen(link)));
        ASSERT_EQ(0, file.commit());
        EXPECT_TRUE(isLink(dir.file("links/one")));
        EXPECT_TRUE(isLink(dir.file("links/two")));
        EXPECT_EQ(link, ostrel_test::readFile(dir.file("real/data.txt")));
        EXPECT_EQ(0640u, modeOf(dir.file("real/data.txt")));
    }
    ASSERT_EQ(0, write(dir.file("links/dangling"), "made"));
    EXPECT_TRUE(isLink(dir.file("links/dangling")));
    EXPECT_EQ("made", ostrel_test::readFile(dir.file("real/later.txt")));
    EXPECT_EQ((std::set<std::string>{"data.txt", "later.txt"}), names(dir.file("real")));

    // A loop of links cannot be followed: the path itself is replaced.
    ASSERT_EQ(0, symlink("loop-b", dir.file("links/loop-a").c_str()));
    ASSERT_EQ(0, symlink("loop-a", dir.file("links/loop-b").c_str()));
    EXPECT_EQ(dir.file("links/loop-a"), AtomicFile::resolveLinks(dir.file("links/loop-a")));
}

TEST_F(AtomicFileTest, AnUncommittedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string path = dir.file("data.txt");
    ostrel_test::writeFile(path, "old");
    {
        AtomicFile file;
        ASSERT_EQ(0, file.begin(path));
        ASSERT_TRUE(file.writeAll("half", 4));
        EXPECT_TRUE(fs::exists(file.temporary()));
    }
    EXPECT_EQ("old", ostrel_test::readFile(path));
    EXPECT_EQ((std::set<std::string>{"data.txt"}), names(dir.path()));
    // No folder to write in: an error number, nothing made.
    AtomicFile nowhere;
    EXPECT_EQ(ENOENT, nowhere.begin(dir.file("missing/data.txt")));
    EXPECT_NE(0, nowhere.commit());
}

TEST_F(AtomicFileTest, TemporaryNamesAreRecognisedExactly)
{
    struct Case {
        std::string name;
        std::string stands;
    } cases[] = {
        {".Song.zmp.saving-123-Ab9xQz", "Song.zmp"},
        {".Song-01Jan26-1-Backup.zip.saving-7-zzzzzz", "Song-01Jan26-1-Backup.zip"},
        {".a.saving-b.saving-42-000000", "a.saving-b"},
        {"Song.zmp.saving-123-Ab9xQz", ""},  // not hidden
        {".Song.zmp.saving-notes", ""},      // no process id
        {".Song.zmp.saving-123-Ab9xQ", ""},  // five characters
        {".Song.zmp.saving-123-Ab9xQzz", ""},
        {".Song.zmp.saving--5-Ab9xQz", ""},
        {".saving-123-Ab9xQz", ""},
        {".Song.zmp.tmp", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stands, AtomicFile::targetNameOf(c.name)) << c.name;
    const std::string fresh = AtomicFile::temporaryName("Song.zmp");
    EXPECT_EQ("Song.zmp", AtomicFile::targetNameOf(fresh)) << fresh;
    EXPECT_NE(fresh, AtomicFile::temporaryName("Song.zmp"));
    // A very long name is cut so the temporary name still fits a folder entry.
    const std::string longName(250, 'x');
    EXPECT_LE(AtomicFile::temporaryName(longName).size(), size_t(NAME_MAX));
    ASSERT_EQ(0, write(dir.file(longName), "long"));
}

TEST_F(AtomicFileTest, CleanUpTakesOnlyOurFilesOfEndedWriters)
{
    const pid_t ended = endedPid();
    const std::string dead = std::to_string(ended);
    const std::string self = std::to_string(getpid());
    const std::string running = "1"; // init runs as long as the machine does
    const std::set<std::string> gone = {".Song.zmp.saving-" + dead + "-aaaaaa", ".Song.zip.saving-" + dead + "-bbbbbb"};
    const std::set<std::string> stay = {
        ".Song.zmp.saving-" + self + "-cccccc",    // this process may be writing it
        ".Song.zmp.saving-" + running + "-dddddd", // so may another that runs
        ".Other.zmp.saving-" + dead + "-eeeeee",   // another file's, not asked for
        ".Song.zmp.saving-notes",                  // the user's
        "Song.zmp",
        "Song.zmp.saving-" + dead + "-ffffff",
    };
    for (const std::string& n : gone)
        ostrel_test::writeFile(dir.file(n), "x");
    for (const std::string& n : stay)
        ostrel_test::writeFile(dir.file(n), "x");
    // A folder with our kind of name is not a file of ours.
    fs::create_directories(dir.file(".Song.zmp.saving-" + dead + "-gggggg"));

    const int removed = AtomicFile::removeStale(
        dir.path(), [](const std::string& stands) { return stands == "Song.zmp" || stands == "Song.zip"; });
    EXPECT_EQ(2, removed);
    std::set<std::string> left = stay;
    left.insert(".Song.zmp.saving-" + dead + "-gggggg");
    EXPECT_EQ(left, names(dir.path()));
    EXPECT_EQ(0, AtomicFile::removeStale(dir.file("missing"), [](const std::string&) { return true; }));
}

} // namespace
