/*
 * Checks how Paths chooses folders from environment variables, the user-dirs.dirs file and fixed
 * defaults, and how it joins and creates them. The tests change variables through a TempHome and
 * then ask Paths again, so a lookup has to follow the environment as it is at the time of the
 * call. Most lookups only return a string and leave the making to ensureFolder;
 * userTemporaryFolder is the exception, as it returns a folder that already exists and is closed
 * to others.
 */
#include "plat/Paths.h"

#include "TempHome.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using ostrel_plat::Paths;
using ostrel_plat_test::TempHome;

namespace {

// stat follows symbolic links, so a link to a directory counts as a folder. A path that is missing
// or cannot be examined counts as none.
bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(Paths, HomeBasedDefaults) {
    TempHome home;
    EXPECT_EQ(Paths::homeFolder(), home.path());
    EXPECT_EQ(Paths::applicationSupportFolder(), home.file(".local/share"));
    EXPECT_EQ(Paths::makerSupportFolder(), home.file(".local/share/Ostrel"));
    EXPECT_EQ(Paths::productSupportFolder(), home.file(".local/share/Ostrel/Cadmora"));
    EXPECT_EQ(Paths::logsFolder(), home.file(".local/share/Ostrel/Logs"));
    EXPECT_EQ(Paths::configHomeFolder(), home.file(".config"));
    EXPECT_EQ(Paths::configFolder(), home.file(".config/ostrel"));
    EXPECT_EQ(Paths::musicFolder(), home.file("Music"));
    EXPECT_EQ(Paths::temporaryFolder(), "/tmp");
    // Naming a folder never creates it.
    EXPECT_FALSE(isFolder(home.file(".local")));
    EXPECT_FALSE(isFolder(home.file("Music")));
    EXPECT_FALSE(isFolder(home.file(".config")));
}

TEST(Paths, XdgVariablesOverrideTheDefaults) {
    TempHome home;
    home.set("XDG_DATA_HOME", home.file("data/"));
    home.set("XDG_CONFIG_HOME", home.file("conf"));
    home.set("XDG_MUSIC_DIR", home.file("Tunes"));
    home.set("TMPDIR", home.path());
    EXPECT_EQ(Paths::applicationSupportFolder(), home.file("data")) << "trailing slash dropped";
    // Folders below the data folder move with the variable. The value was set with a trailing
    // slash, which must not show up as "data//Ostrel".
    EXPECT_EQ(Paths::productSupportFolder(), home.file("data/Ostrel/Cadmora"));
    EXPECT_EQ(Paths::logsFolder(), home.file("data/Ostrel/Logs"));
    EXPECT_EQ(Paths::configFolder(), home.file("conf/ostrel"));
    EXPECT_EQ(Paths::musicFolder(), home.file("Tunes"));
    EXPECT_EQ(Paths::temporaryFolder(), home.path());
}

TEST(Paths, RelativeOrEmptyVariablesAreIgnored) {
    TempHome home;
    // No shell expands the tilde here, so "~/x" is as relative as the first value. Without a
    // leading slash a value is passed over and the default is used.
    for (const char* value : {"relative/dir", "", "~/x"}) {
        home.set("XDG_DATA_HOME", value);
        home.set("XDG_CONFIG_HOME", value);
        home.set("XDG_MUSIC_DIR", value);
        home.set("TMPDIR", value);
        EXPECT_EQ(Paths::applicationSupportFolder(), home.file(".local/share")) << value;
        EXPECT_EQ(Paths::configFolder(), home.file(".config/ostrel")) << value;
        EXPECT_EQ(Paths::musicFolder(), home.file("Music")) << value;
        EXPECT_EQ(Paths::temporaryFolder(), "/tmp") << value;
    }
    // For TMPDIR an absolute path is not enough: the folder must also exist, or /tmp is used.
    home.set("TMPDIR", home.file("does-not-exist"));
    EXPECT_EQ(Paths::temporaryFolder(), "/tmp");
}

TEST(Paths, MusicFolderFromUserDirsFile) {
    struct Case {
        const char* fileText;
        const char* expectedBelowHome;  // nullptr: an absolute expectation follows
        // Must be set whenever expectedBelowHome is null, because the expected std::string cannot
        // be built from a null pointer.
        const char* expectedAbsolute;
    };
    // The accepted form allows leading spaces, escaped quotes and $HOME as a whole word at the
    // start. When the variable is set twice the later line wins, so A followed by B gives the
    // folder B in the home. A line that is refused has the same effect as no line: the default
    // Music folder.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Musik\"\n", "Musik", nullptr},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n",
         "My \"Music\"", nullptr},
        {"XDG_MUSIC_DIR=\"/srv/music/\"\n", nullptr, "/srv/music"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", "Music", nullptr},           // switched off: ~/Music
        {"XDG_MUSIC_DIR=\"relative\"\n", "Music", nullptr},         // not a usable value
        {"XDG_MUSIC_DIR=\"$HOMEX/a\"\n", "Music", nullptr},         // not $HOME
        {"XDG_MUSIC_DIR=\"$HOME/unterminated\n", "Music", nullptr},
        {"#XDG_MUSIC_DIR=\"$HOME/Commented\"\n", "Music", nullptr},
        {"XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n", "B", nullptr},
    };
    for (const Case& c : cases) {
        // A new home for each case, so that the file written for one cannot decide the result of
        // the next.
        TempHome home;
        ASSERT_TRUE(Paths::ensureFolder(home.file(".config")));
        ostrel_test::writeFile(home.file(".config/user-dirs.dirs"), c.fileText);
        const std::string expected = c.expectedBelowHome ? home.file(c.expectedBelowHome) : c.expectedAbsolute;
        EXPECT_EQ(Paths::musicFolder(), expected) << c.fileText;
    }
    TempHome home;
    ASSERT_TRUE(Paths::ensureFolder(home.file(".config")));
    ostrel_test::writeFile(home.file(".config/user-dirs.dirs"), "XDG_MUSIC_DIR=\"$HOME/FromFile\"\n");
    home.set("XDG_MUSIC_DIR", home.file("FromEnv"));
    EXPECT_EQ(Paths::musicFolder(), home.file("FromEnv")) << "the variable wins over the file";
}

TEST(Paths, WithoutHomeVariableThePasswordDatabaseAnswers) {
    TempHome home;
    home.unset("HOME");
    const std::string fallback = Paths::homeFolder();
    // The answer depends on the account that runs the test, so both outcomes are accepted. An
    // empty home must stay empty in the folders derived from it; appending to it would give a path
    // unrelated to any home.
    if (fallback.empty()) {
        EXPECT_EQ(Paths::applicationSupportFolder(), "") << "no home: no folder, never a relative path";
        EXPECT_EQ(Paths::musicFolder(), "");
    } else {
        EXPECT_EQ(fallback[0], '/');
        EXPECT_EQ(Paths::applicationSupportFolder(), fallback + "/.local/share");
    }
}

TEST(Paths, EnsureFolderMakesParentsOnDemand) {
    TempHome home;
    const std::string deep = home.file("a/b/c");
    EXPECT_TRUE(Paths::ensureFolder(deep, 0700));
    EXPECT_TRUE(isFolder(deep));
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    // Only the bits for group and others are tested. The umask can take permissions away from the
    // requested 0700 but cannot add any.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(Paths::ensureFolder(deep)) << "an existing folder is fine";
    EXPECT_TRUE(Paths::ensureFolder(home.file("a/b/c/")));

    ostrel_test::writeFile(home.file("file"), "x");
    // Cleared so that the ENOTDIR below has to come from this call and not from an earlier
    // failure.
    errno = 0;
    EXPECT_FALSE(Paths::ensureFolder(home.file("file")));
    EXPECT_EQ(errno, ENOTDIR);
    // A plain file cannot serve as a parent, and an empty path names no folder to make.
    EXPECT_FALSE(Paths::ensureFolder(home.file("file/below")));
    EXPECT_FALSE(Paths::ensureFolder(""));

    // A looked-up path can go straight to ensureFolder, which makes each missing level of it.
    EXPECT_TRUE(Paths::ensureFolder(Paths::productSupportFolder()));
    EXPECT_TRUE(isFolder(home.file(".local/share/Ostrel/Cadmora")));
}

TEST(Paths, Join) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    // One slash ends up between the parts, whether none, one or both of them bring it. An empty
    // second part adds nothing, while an empty first part gives an empty result and not the
    // relative "y".
    const Case cases[] = {
        {"/x", "y", "/x/y"}, {"/x/", "y", "/x/y"}, {"/x", "/y", "/x/y"}, {"/x/", "/y", "/x/y"},
        {"/x", "", "/x"},    {"", "y", ""},        {"/", "y", "/y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Paths::join(c.a, c.b), c.joined) << c.a << " + " << c.b;
    }
}

TEST(Paths, UserTemporaryFolderIsPrivate) {
    TempHome home;
    home.set("TMPDIR", home.path());
    // lstat reports on a symbolic link itself, so a link to a private folder would not pass for
    // one. The mask keeps the set-id and sticky bits, which makes the comparison with 0700 exact;
    // -1 marks a failed call and equals no mode.
    auto mode = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // A runtime folder of ours, closed to others: our folder in it.
    const std::string run = home.file("run");
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    home.set("XDG_RUNTIME_DIR", run);
    EXPECT_EQ(Paths::userTemporaryFolder(), run + "/ostrel");
    EXPECT_EQ(mode(run + "/ostrel"), 0700);

    // No runtime folder, or one others may enter: a folder of our own in the temporary folder,
    // the same one on every call while it lasts.
    for (bool unset : {true, false}) {
        if (unset) {
            home.unset("XDG_RUNTIME_DIR");
        } else {
            ASSERT_EQ(chmod(run.c_str(), 0755), 0);
        }
        const std::string made = Paths::userTemporaryFolder();
        // The name has to be "ostrel-" in the temporary folder followed by six more characters:
        // the prefix is checked here and the length on the next line.
        EXPECT_EQ(made.rfind(home.file("ostrel-"), 0), 0u) << made;
        EXPECT_EQ(made.size(), home.file("ostrel-XXXXXX").size()) << made;
        EXPECT_EQ(mode(made), 0700);
        EXPECT_EQ(Paths::userTemporaryFolder(), made);
        // Gone, or replaced by a name someone else could have made: a new one.
        ASSERT_EQ(rmdir(made.c_str()), 0);
        ASSERT_EQ(mkdir(made.c_str(), 0777), 0);
        // mkdir's mode is cut down by the umask, so chmod is needed to really open the folder to
        // everyone.
        ASSERT_EQ(chmod(made.c_str(), 0777), 0);
        // The earlier name exists again but now has mode 0777. Its existence alone must not be
        // enough for the folder to be taken up again.
        const std::string again = Paths::userTemporaryFolder();
        EXPECT_NE(again, made);
        EXPECT_EQ(mode(again), 0700);
    }
    // A planted "ostrel" in the runtime folder that is not private is not used.
    ASSERT_EQ(chmod(run.c_str(), 0700), 0);
    // The runtime folder is private and named by the variable again, as in the first call that
    // returned run + "/ostrel". Only the mode of the inner folder differs now, so that alone must
    // cause the refusal.
    home.set("XDG_RUNTIME_DIR", run);
    ASSERT_EQ(chmod((run + "/ostrel").c_str(), 0777), 0);
    EXPECT_NE(Paths::userTemporaryFolder(), run + "/ostrel");
}
