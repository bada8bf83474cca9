// Where a stop signal keeps unsaved changes, and the note that names the file for the next
// start.
#include "oc_ctl/windows/ZCRecoveryFiles.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using ostrel_oc_ctl::ZCMainCtlr;
using ostrel_oc_ctl::ZCRecoveryFiles;
namespace fs = std::filesystem;

// Each row gives pathFor a project name and a project path and compares the whole result. Only the
// Songs folder is created here, so the row under "gone" has a parent folder that does not exist
// and must fall back to the data folder.
TEST(ZCRecoveryFiles, TheFileGoesBesideTheProjectOrToTheDataFolder)
{
    ostrel_test::ScopedHome home;
    const QString songs = QString::fromStdString(home.path() + "/Songs");
    fs::create_directories(songs.toStdString());
    const QString data = QString::fromStdString(home.path() + "/.local/share/Ostrel/Cadmora");
    struct Case {
        const char* what;
        QString name;
        QString projectPath;
        QString expected;
    };
    // The file name comes from the name argument, not from the project path: "A/B" with A.zmp
    // gives "A-B (recovered).zmp" in Songs, the slash turned into a dash so that it cannot act as
    // a folder separator.
    const Case cases[] = {
        {"a saved project: beside it", "Gig", songs + "/Gig.zmp", songs + "/Gig (recovered).zmp"},
        {"untitled: the data folder", "", "", data + "/Untitled Project (recovered).zmp"},
        {"recovered once already: the suffix once", "Gig (recovered)", "", data + "/Gig (recovered).zmp"},
        {"a slash in the name stays in the folder", "A/B", songs + "/A.zmp", songs + "/A-B (recovered).zmp"},
        {"the project's folder is gone: the data folder", "Gig", songs + "/gone/Gig.zmp",
         data + "/Gig (recovered).zmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZCRecoveryFiles::pathFor(c.name, c.projectPath), c.expected) << c.what;
    EXPECT_TRUE(fs::is_directory(data.toStdString())) << "made on demand";
}

// A project in a folder it may not write: the changes cannot go beside it.
TEST(ZCRecoveryFiles, AReadOnlyProjectFolderSendsTheFileToTheDataFolder)
{
    ostrel_test::ScopedHome home;
    const std::string folder = home.path() + "/Locked";
    fs::create_directories(folder);
    // Mode 0555 takes the write bit from everyone, the owner included. Root ignores mode bits, so
    // the lookup has to run unprivileged for the folder to count as read-only.
    chmod(folder.c_str(), 0555);
    // The comparison travels back as a status, 0 for the expected path and 1 for any other, and is
    // checked after the folder's mode is restored.
    const int status = ostrel_test::runUnprivileged(home.path(), [&] {
        const QString path = ZCRecoveryFiles::pathFor("Gig", QString::fromStdString(folder + "/Gig.zmp"));
        return path == QString::fromStdString(home.path() + "/.local/share/Ostrel/Cadmora/Gig (recovered).zmp") ? 0 : 1;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(status, 0);
}

TEST(ZCRecoveryFiles, TheNoteNamesAFileThatExistsAndForgettingRemovesBoth)
{
    ostrel_test::ScopedHome home;
    const std::string file = home.path() + "/Gig (recovered).zmp";
    const QString path = QString::fromStdString(file);
    EXPECT_TRUE(ZCRecoveryFiles::pending().isEmpty());

    // Named but never written (the process ended before the save): nothing to offer, and the
    // note goes.
    ZCRecoveryFiles::remember(path);
    // pending() does more than read: when the noted file is missing it returns empty and also
    // clears the preference, which is why the preference is checked after this call.
    EXPECT_TRUE(ZCRecoveryFiles::pending().isEmpty());
    EXPECT_FALSE(ZCMainCtlr::getStringPref(ZCRecoveryFiles::kPrefKey).has_value());

    ostrel_test::writeFile(file, "zpt1\n");
    // The note has to be set again, because the earlier pending() call dropped it.
    ZCRecoveryFiles::remember(path);
    EXPECT_EQ(ZCRecoveryFiles::pending(), path);
    EXPECT_TRUE(ZCRecoveryFiles::forget(path, true));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(ZCRecoveryFiles::pending().isEmpty());
    EXPECT_FALSE(ZCMainCtlr::getStringPref(ZCRecoveryFiles::kPrefKey).has_value());
}

} // namespace
