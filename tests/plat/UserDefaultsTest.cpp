/*
 * Exercises a settings store that keeps one domain as a JSON file in a folder, from typed reads
 * and writes to damaged files, links and limits. A test typically prepares a temporary folder,
 * changes settings through one store and then opens another on the same folder, because only a
 * fresh instance shows what reached the disk. Changes stay in memory until synchronize writes
 * them. The file is loaded at the first access and not by the constructor, so a test can build the
 * store first and begin capturing stderr just before the first read.
 */
#include "plat/UserDefaults.h"

#include "TempHome.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;
using ostrel_plat::UserDefaults;
using ostrel_plat_test::TempHome;
using ostrel_test::readFile;
using ostrel_test::TempDir;
using ostrel_test::writeFile;

namespace {

// The default domain plus ".json". Temporary files and damaged copies append their own suffix to
// this name, so tests can find them by prefix.
const std::string kFileName = "com.ostrel.Cadmora4.json";

// A folder that cannot be opened gives an empty list, just like an empty folder. The names are
// sorted because readdir promises no order and callers compare whole lists.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& name : listFolder(folder)) {
        // A name shorter than the prefix compares as different, so no length check is needed.
        if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
    }
    return out;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is
// missing.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A process id that certainly belongs to no running process: a child that has ended and been reaped.
pid_t deadPid() {
    const pid_t child = fork();
    // _exit skips the exit handlers and the flushing of stdio buffers, which the child has copied
    // from the test process and would otherwise run or print a second time.
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child remains a zombie that still holds its process id, and
    // a check for a live process would find it.
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

TEST(UserDefaults, MissingFileGivesDefaultsAndWritesNothing) {
    TempDir dir;
    UserDefaults defaults(UserDefaults::kDefaultDomain, dir.path());
    EXPECT_EQ(defaults.filePath(), dir.file(kFileName));
    EXPECT_FALSE(defaults.contains("ControlRate"));
    EXPECT_EQ(defaults.getInt("ControlRate", 8), 8);
    EXPECT_EQ(defaults.getDouble("AudioSampleRate", 44100.0), 44100.0);
    EXPECT_TRUE(defaults.getBool("ResetOnStop", true));
    EXPECT_FALSE(defaults.getBool("EnableVideo", false));
    EXPECT_FALSE(defaults.getString("AudioInputDevice"));
    EXPECT_FALSE(defaults.getStringArray("RecentProjects"));
    EXPECT_FALSE(defaults.getNumberArray("MainWindowRect"));
    EXPECT_FALSE(defaults.getDate("LastVersionCheck"));
    EXPECT_TRUE(defaults.getValue("anything").is_null());
    EXPECT_FALSE(defaults.remove("anything"));
    EXPECT_TRUE(defaults.synchronize());  // nothing changed: nothing to write
    // The folder must hold nothing at all, so neither the reads nor the removal of an absent key
    // may mark the store as changed.
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST(UserDefaults, EveryKindSurvivesANewInstance) {
    TempDir dir;
    const std::string folder = dir.file("nested/config");  // made by synchronize
    const double when = 1700000000.25;
    {
        UserDefaults defaults(UserDefaults::kDefaultDomain, folder);
        defaults.setInt("ControlRate", 16);
        defaults.setInt("AudioAltOutId", -999);
        // 2 to the power 40 does not fit in 32 bits. It is read back below both in full through
        // getInt64 and clamped through getInt.
        defaults.setInt("Big", INT64_C(1) << 40);
        defaults.setDouble("AudioSampleRate", 48000.0);
        defaults.setDouble("Fraction", 0.1);
        defaults.setBool("EnableOsc", true);
        defaults.setBool("EnableVideo", false);
        defaults.setString("AudioOutputDevice", "Built-in \"Output\" — ünïcode");
        defaults.setStringArray("RecentProjects", {"/a/b.zmp", "/c d/e.zmp"});
        defaults.setNumberArray("MainWindowRect", {10.5, 20, 800, 600});
        defaults.setDate("LastVersionCheck", when);
        // The inner "YES" is plain text within a raw value. getValue must return it as it stands
        // and not turn it into a boolean.
        defaults.setValue("Nested", json{{"inner", {1, 2, 3}}, {"flag", "YES"}});
        // Set and removed before any save, so the key must never show up in the file.
        defaults.setString("Gone", "soon");
        EXPECT_TRUE(defaults.remove("Gone"));
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults again(UserDefaults::kDefaultDomain, folder);
    EXPECT_EQ(again.getInt("ControlRate", 8), 16);
    EXPECT_EQ(again.getInt("AudioAltOutId", 0), -999);
    EXPECT_EQ(again.getInt64("Big", 0), INT64_C(1) << 40);
    EXPECT_EQ(again.getInt("Big", 0), INT32_MAX);  // clamped, not wrapped
    EXPECT_EQ(again.getDouble("AudioSampleRate", 0), 48000.0);
    EXPECT_FLOAT_EQ(again.getFloat("Fraction", 0), 0.1f);
    EXPECT_TRUE(again.getBool("EnableOsc", false));
    EXPECT_FALSE(again.getBool("EnableVideo", true));
    EXPECT_EQ(again.getString("AudioOutputDevice"), "Built-in \"Output\" — ünïcode");
    EXPECT_EQ(again.getStringArray("RecentProjects"), (std::vector<std::string>{"/a/b.zmp", "/c d/e.zmp"}));
    EXPECT_EQ(again.getNumberArray("MainWindowRect"), (std::vector<double>{10.5, 20, 800, 600}));
    ASSERT_TRUE(again.getDate("LastVersionCheck"));
    // Dates are stored as text with milliseconds, so a value can come back only to that precision.
    EXPECT_NEAR(*again.getDate("LastVersionCheck"), when, 0.001);
    EXPECT_EQ(again.getValue("Nested"), (json{{"inner", {1, 2, 3}}, {"flag", "YES"}}));
    EXPECT_FALSE(again.contains("Gone"));

    // The encodings on disk are the ones other readers of the settings rely on.
    const json onDisk = json::parse(readFile(again.filePath()));
    EXPECT_EQ(onDisk["EnableOsc"], "YES");
    EXPECT_EQ(onDisk["EnableVideo"], "NO");
    EXPECT_TRUE(onDisk["ControlRate"].is_number_integer());
    // 48000.0 is a whole number but was set as a double, and must keep a fractional form in the
    // file so that its kind survives.
    EXPECT_TRUE(onDisk["AudioSampleRate"].is_number_float());
    EXPECT_TRUE(onDisk["LastVersionCheck"].is_string());

    struct stat st;
    ASSERT_EQ(stat(again.filePath().c_str(), &st), 0);
    // The mask keeps the permission bits only: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "settings may hold a user name and e-mail address";
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{kFileName}) << "no temporary file left behind";
}

// Two stores of one file, each read before the other wrote: neither puts back what the other
// changed, whichever writes last.
TEST(UserDefaults, TwoStoresOfOneFileKeepEachOthersChanges) {
    TempDir dir;
    const std::string folder = dir.file("config");
    {
        UserDefaults seed(UserDefaults::kDefaultDomain, folder);
        seed.setInt("Kept", 1);
        seed.setString("Dropped", "x");
        ASSERT_TRUE(seed.synchronize());
    }
    UserDefaults shared(UserDefaults::kDefaultDomain, folder);
    // This read loads the file while Dropped is still in it and MainWindowRect is not. Without it
    // the store would first load after the other one had written, and the test would prove
    // nothing.
    EXPECT_EQ(shared.getInt("Kept", 0), 1);  // read now, before the other store writes
    {
        UserDefaults brief(UserDefaults::kDefaultDomain, folder);
        brief.setNumberArray("MainWindowRect", {1, 2, 3, 4});
        EXPECT_TRUE(brief.remove("Dropped"));
        ASSERT_TRUE(brief.synchronize());
    }
    shared.setInt("ControlRate", 16);
    // The save has to apply just this store's own change, ControlRate, to what the file holds now.
    // Writing out the whole copy loaded earlier would bring Dropped back and lose MainWindowRect.
    ASSERT_TRUE(shared.synchronize());
    const json file = json::parse(readFile(folder + "/" + kFileName));
    EXPECT_EQ(file.value("ControlRate", 0), 16);
    EXPECT_EQ(file.value("Kept", 0), 1);
    EXPECT_EQ(file["MainWindowRect"], json({1, 2, 3, 4})) << "the other store's value stays";
    EXPECT_FALSE(file.contains("Dropped")) << "the other store's removal stays";
    EXPECT_EQ(shared.getNumberArray("MainWindowRect").value_or(std::vector<double>{}),
              (std::vector<double>{1, 2, 3, 4}))
        << "a write also brings the store up to date";
    // A store that changed nothing writes nothing.
    const std::string before = readFile(folder + "/" + kFileName);
    EXPECT_TRUE(shared.synchronize());
    EXPECT_EQ(readFile(folder + "/" + kFileName), before);
}

TEST(UserDefaults, StoredValuesReadByKind) {
    TempDir dir;
    // Written as raw text because the setters would not produce several of these forms, such as
    // JSON booleans, a null or a lower-case "yes".
    writeFile(dir.file(kFileName), R"({
        "yesUpper": "YES", "yesLower": "yes", "no": "NO", "trueText": "true",
        "jsonTrue": true, "jsonFalse": false, "one": 1, "zero": 0, "float": 3.9, "negFloat": -3.9,
        "huge": 1e30, "numericText": " 12abc", "text": "abc", "list": [1, 2], "nothing": null,
        "mixedList": ["a", 1], "obj": {"a": 1}
    })");
    UserDefaults d(UserDefaults::kDefaultDomain, dir.path());

    struct BoolCase {
        const char* key;
        bool expected;
    };
    // Only "YES" (and true / non-zero numbers) read as on; every other stored value reads as off,
    // whatever the default; the default answers only for an absent key.
    const BoolCase bools[] = {
        {"yesUpper", true}, {"yesLower", false}, {"no", false},     {"trueText", false}, {"jsonTrue", true},
        {"jsonFalse", false}, {"one", true},     {"zero", false},   {"list", false},     {"nothing", false},
    };
    for (const BoolCase& c : bools) {
        // The default passed is the opposite of the expected answer, so a stored value that
        // wrongly fell back to the default would fail here.
        EXPECT_EQ(d.getBool(c.key, !c.expected), c.expected) << c.key;
    }
    EXPECT_TRUE(d.getBool("absent", true));

    struct IntCase {
        const char* key;
        int32_t expected;
    };
    // Fractions are cut toward zero (3.9 gives 3, -3.9 gives -3) and 1e30 is clamped to the
    // largest int. Text is read as far as it is a number, so " 12abc" gives 12 and "abc" gives 0.
    // A list, a null or an object has no number to offer and yields the default, -7.
    const IntCase ints[] = {
        {"one", 1},       {"float", 3},     {"negFloat", -3}, {"huge", INT32_MAX}, {"numericText", 12},
        {"text", 0},      {"yesUpper", 0},  {"jsonTrue", 1},  {"list", -7},       {"nothing", -7},
        {"obj", -7},      {"absent", -7},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(d.getInt(c.key, -7), c.expected) << c.key;
    }
    EXPECT_DOUBLE_EQ(d.getDouble("float", 0), 3.9);
    EXPECT_DOUBLE_EQ(d.getDouble("numericText", 0), 12.0);
    // Text without a number reads as 0 and not as the default 5, while the list on the next line
    // does fall back to the default.
    EXPECT_DOUBLE_EQ(d.getDouble("text", 5), 0.0);
    EXPECT_DOUBLE_EQ(d.getDouble("list", 5), 5.0);

    EXPECT_EQ(d.getString("one"), "1");
    EXPECT_EQ(d.getString("float"), "3.9");
    // A JSON true reads as the same text that setBool stores, so both forms look alike to a caller
    // who asks for a string.
    EXPECT_EQ(d.getString("jsonTrue"), "YES");
    EXPECT_FALSE(d.getString("list"));
    EXPECT_FALSE(d.getString("nothing"));
    // One element of the wrong kind refuses the whole array. With "a" and 1 in it, the list is
    // neither all strings nor all numbers, so both readers return nothing.
    EXPECT_FALSE(d.getStringArray("mixedList"));
    EXPECT_FALSE(d.getNumberArray("mixedList"));
    EXPECT_EQ(d.getNumberArray("list"), (std::vector<double>{1, 2}));
    EXPECT_FALSE(d.getDate("text"));
}

TEST(UserDefaults, StrayTempFileFromACrashedWriteIsIgnored) {
    TempDir dir;
    {
        UserDefaults first(UserDefaults::kDefaultDomain, dir.path());
        first.setInt("ControlRate", 16);
        first.setString("AudioInputDevice", "Mic");
        ASSERT_TRUE(first.synchronize());
    }
    const std::string original = readFile(dir.file(kFileName));
    // A writer that died after writing its temporary file but before the rename, and one that
    // is still alive (this process's parent) in the middle of its write.
    const std::string deadTemp = kFileName + ".tmp-" + std::to_string(deadPid()) + "-0";
    // The number after ".tmp-" is the writer's process id, which is what tells a leftover from a
    // write in progress. The parent is certain to be another process than this one.
    const std::string liveTemp = kFileName + ".tmp-" + std::to_string(getppid()) + "-3";
    // The three files hold different values (16 in the real file, 32 and 64 in the temporary
    // ones), so a wrong answer shows which file was read. This one also breaks off in the middle
    // of a key.
    writeFile(dir.file(deadTemp), R"({"ControlRate": 32, "AudioInp)");
    writeFile(dir.file(liveTemp), R"({"ControlRate": 64})");

    UserDefaults second(UserDefaults::kDefaultDomain, dir.path());
    EXPECT_EQ(second.getInt("ControlRate", 8), 16);
    EXPECT_EQ(second.getString("AudioInputDevice"), "Mic");
    // Loading and cleaning up must leave the settings file itself unchanged, byte for byte.
    EXPECT_EQ(readFile(dir.file(kFileName)), original);
    EXPECT_FALSE(exists(dir.file(deadTemp))) << "the dead writer's leftover is cleaned";
    EXPECT_TRUE(exists(dir.file(liveTemp))) << "a live writer's file is not touched";

    second.setInt("ControlRate", 4);
    // The live writer's temporary file is still in the folder and must not get in the way of this
    // save.
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(UserDefaults(UserDefaults::kDefaultDomain, dir.path()).getInt("ControlRate", 8), 4);
}

TEST(UserDefaults, DamagedFileIsMovedAsideAndDefaultsApply) {
    // Besides broken and cut-off text, these include an empty file and three valid JSON documents.
    // Those count as damaged too, because the top level of a settings file has to be an object.
    const char* damaged[] = {"{not json", "", "{\"ControlRate\": 16", "[1, 2]", "\"text\"", "null"};
    for (const char* content : damaged) {
        TempDir dir;
        writeFile(dir.file(kFileName), content);
        UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(d.getInt("ControlRate", 8), 8) << content;
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;

        // What follows ".damaged-" is not fixed, so the copy is looked up by prefix.
        const auto aside = namesStartingWith(dir.path(), kFileName + ".damaged-");
        ASSERT_EQ(aside.size(), 1u) << content;
        EXPECT_EQ(readFile(dir.file(aside[0])), content) << "the damaged copy is kept as it was";
        EXPECT_FALSE(exists(dir.file(kFileName)));

        d.setInt("ControlRate", 16);
        // With the damaged file out of the way a save may create a new one. The copy set aside is
        // read again below to show that the save did not touch it.
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(UserDefaults(UserDefaults::kDefaultDomain, dir.path()).getInt("ControlRate", 8), 16);
        EXPECT_EQ(readFile(dir.file(aside[0])), content);
    }
}

TEST(UserDefaults, FileLargerThanAnySettingsFileIsSetAsideUnread) {
    // Valid settings padded with white space: at the limit they are read, one byte past it the
    // file is set aside without being read, so its value does not apply.
    const std::string settings = R"({"ControlRate": 16})";
    struct Case {
        int64_t size;
        bool read;
    };
    for (const Case c : {Case{UserDefaults::kMaxFileBytes, true}, Case{UserDefaults::kMaxFileBytes + 1, false}}) {
        TempDir dir;
        // The settings text is 19 bytes long, so size - 19 spaces bring the file to exactly the
        // wanted size. White space after the object is valid JSON, which leaves the size as the
        // only difference between the two cases.
        writeFile(dir.file(kFileName), settings + std::string(size_t(c.size) - settings.size(), ' '));
        UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(d.getInt("ControlRate", 8), c.read ? 16 : 8) << c.size;
        const std::string warning = testing::internal::GetCapturedStderr();
        const auto aside = namesStartingWith(dir.path(), kFileName + ".damaged-");
        if (c.read) {
            // Exactly at the limit the file is an ordinary one: no warning and no copy set aside.
            EXPECT_TRUE(warning.empty()) << warning;
            EXPECT_TRUE(aside.empty());
            continue;
        }
        // An oversized file gets the same ".damaged-" name as one with bad JSON, so the wording of
        // the warning is what tells the two cases apart.
        EXPECT_NE(warning.find("is larger than any settings file; moved it to"), std::string::npos) << warning;
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_FALSE(exists(dir.file(kFileName)));
        d.setInt("ControlRate", 4);
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(UserDefaults(UserDefaults::kDefaultDomain, dir.path()).getInt("ControlRate", 8), 4);
    }
}

TEST(UserDefaults, SecondDamagedFileDoesNotReplaceTheFirst) {
    TempDir dir;
    for (const char* content : {"first {", "second {"}) {
        writeFile(dir.file(kFileName), content);
        testing::internal::CaptureStderr();
        // The store is a temporary that lives for this line only. The result of contains does not
        // matter: asking makes the store load the file, and loading moves it aside.
        UserDefaults(UserDefaults::kDefaultDomain, dir.path()).contains("x");
        testing::internal::GetCapturedStderr();
    }
    const auto aside = namesStartingWith(dir.path(), kFileName + ".damaged-");
    // Both moves can fall within the same second, so a name taken from the clock in whole seconds
    // would collide and the first copy would be lost.
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents = {readFile(dir.file(aside[0])), readFile(dir.file(aside[1]))};
    // The names need not sort in the order the copies were made, so the contents are compared as a
    // sorted pair.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first {", "second {"}));
}

TEST(UserDefaults, UnreadableFileIsNeverOverwritten) {
    TempDir dir;
    // A folder where the file should be: it cannot be read (as root, unlike a chmod), and must
    // not be replaced by a store that never saw its contents.
    ASSERT_EQ(mkdir(dir.file(kFileName).c_str(), 0700), 0);
    // This file is read again at the end to show that the folder was neither replaced nor emptied.
    writeFile(dir.file(kFileName + "/keep"), "x");
    UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.getInt("ControlRate", 8), 8);
    d.setInt("ControlRate", 16);
    EXPECT_EQ(d.getInt("ControlRate", 8), 16) << "the session still sees its own change";
    // The failed load has to be remembered: the change lives in memory for the session, but saving
    // it would put a file with one setting in place of contents the store never saw.
    EXPECT_FALSE(d.synchronize());
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(readFile(dir.file(kFileName + "/keep")), "x");
    // A refused save must not leave a temporary file behind either.
    EXPECT_TRUE(namesStartingWith(dir.path(), kFileName + ".tmp-").empty());
}

TEST(UserDefaults, FailedWriteReportsFailureAndKeepsTheChangePending) {
    TempDir dir;
    writeFile(dir.file("blocker"), "a file where the folder should be");
    // The parent of the config folder is a plain file, so the folder cannot be created, not even
    // by root.
    UserDefaults d(UserDefaults::kDefaultDomain, dir.file("blocker/config"));
    d.setBool("EnableOsc", true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(d.synchronize());
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // Once the obstacle is gone, the same store writes what it holds.
    ASSERT_EQ(unlink(dir.file("blocker").c_str()), 0);
    // Nothing is set again before this call, so the value must still be pending from the failed
    // save. A store without changes would return true as well, which is why the next line reads
    // the file through a new store.
    EXPECT_TRUE(d.synchronize());
    EXPECT_TRUE(UserDefaults(UserDefaults::kDefaultDomain, dir.file("blocker/config")).getBool("EnableOsc", false));
}

TEST(UserDefaults, LivesInTheConfigFolder) {
    // HOME now points into a temporary folder and XDG_CONFIG_HOME is cleared, so the default
    // constructor cannot reach the real settings of whoever runs the test.
    TempHome home;
    {
        UserDefaults d;  // ~/.config when XDG_CONFIG_HOME is not set
        EXPECT_EQ(d.domain(), "com.ostrel.Cadmora4");
        EXPECT_EQ(d.filePath(), home.file(".config/ostrel/" + kFileName));
        d.setInt("LogLevel", 2);
        ASSERT_TRUE(d.synchronize());
        EXPECT_TRUE(exists(home.file(".config/ostrel/" + kFileName)));
        struct stat st;
        ASSERT_EQ(stat(home.file(".config/ostrel").c_str(), &st), 0);
        // Looks only at the bits for group and others, whatever the owner's bits are.
        EXPECT_EQ(st.st_mode & 077, 0u) << "the settings folder is private";
    }
    home.set("XDG_CONFIG_HOME", home.file("xdg"));
    // Built after the variable was set, so this store has to take its folder from XDG_CONFIG_HOME,
    // still with the ostrel subfolder below it.
    UserDefaults other("com.example.Other");
    EXPECT_EQ(other.filePath(), home.file("xdg/ostrel/com.example.Other.json"));
    EXPECT_EQ(other.getInt("LogLevel", 1), 1) << "domains are separate";
}

TEST(UserDefaults, NonFiniteNumbersReadBackAsAbsentValues) {
    TempDir dir;
    {
        UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
        d.setDouble("rate", NAN);
        // JSON has no form for NaN. The default must come back at once, before any save, so that
        // this session and the next one read the same.
        EXPECT_EQ(d.getDouble("rate", 7.0), 7.0);
        ASSERT_TRUE(d.synchronize());
    }
    EXPECT_EQ(UserDefaults(UserDefaults::kDefaultDomain, dir.path()).getDouble("rate", 7.0), 7.0);
}

TEST(UserDefaults, InvalidUtf8IsStoredWithoutLosingTheFile) {
    TempDir dir;
    {
        UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
        // The literal is split because a hex escape takes every hex digit that follows: joined,
        // the b would become part of the escape. The byte 0xFF never occurs in valid UTF-8.
        d.setString("bad", std::string("a\xff" "b"));
        d.setInt("good", 5);
        // By default the JSON library throws when it writes out invalid UTF-8, so one bad string
        // could stop the whole file from being saved. The good value must get through.
        ASSERT_TRUE(d.synchronize());
    }
    UserDefaults again(UserDefaults::kDefaultDomain, dir.path());
    EXPECT_EQ(again.getInt("good", 0), 5);
    // Only the presence of the string is checked, as the invalid byte need not come back
    // unchanged.
    EXPECT_TRUE(again.getString("bad").has_value());
}

TEST(UserDefaults, DatesFormatAndParse) {
    EXPECT_EQ(UserDefaults::formatDate(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(UserDefaults::formatDate(1700000000.5), "2023-11-14T22:13:20.500Z");
    // 59.9996 seconds round to 60000 milliseconds, which must carry into the minute. Rounding the
    // fraction by itself would give second 59 with 1000 milliseconds.
    EXPECT_EQ(UserDefaults::formatDate(59.9996), "1970-01-01T00:01:00.000Z");
    double t = 0;
    ASSERT_TRUE(UserDefaults::parseDate("2023-11-14T22:13:20Z", &t));
    EXPECT_EQ(t, 1700000000.0);
    ASSERT_TRUE(UserDefaults::parseDate("2023-11-14T22:13:20.25Z", &t));
    EXPECT_DOUBLE_EQ(t, 1700000000.25);
    // Each text breaks one rule: empty, no time, no closing Z, month 13, a point without digits, a
    // space in place of the T, and extra text after the Z.
    for (const char* bad : {"", "2023-11-14", "2023-11-14T22:13:20", "2023-13-14T22:13:20Z",
                            "2023-11-14T22:13:20.Z", "2023-11-14 22:13:20Z", "2023-11-14T22:13:20Zjunk"}) {
        EXPECT_FALSE(UserDefaults::parseDate(bad, &t)) << bad;
    }
}

namespace {

// {"x": [[[ ... 1 ... ]]]} with `arrays` nested lists: the object is one level more.
std::string nestedArraysFile(int arrays) {
    // For example, 2 arrays give {"x": [[1]]}, which is 3 levels deep with the object.
    return "{\"x\": " + std::string(arrays, '[') + "1" + std::string(arrays, ']') + "}";
}

}  // namespace

TEST(UserDefaults, DeeplyNestedFileIsDamaged) {
    // 63 lists inside the domain's object is the deepest a file may go; far deeper files once
    // loaded, then saved in time and space growing with the square of the depth (or overflowed
    // the stack), and must be moved aside like any damaged file.
    struct Case {
        int arrays;
        bool damaged;
    };
    // The object itself takes one level, so kMaxNesting - 1 lists reach the limit exactly and
    // kMaxNesting lists go one past it. The two large counts are there to show that the depth is
    // caught before deep recursion can exhaust the stack.
    for (const Case c : {Case{UserDefaults::kMaxNesting - 1, false}, Case{UserDefaults::kMaxNesting, true},
                         Case{10000, true}, Case{100000, true}}) {
        TempDir dir;
        const std::string content = nestedArraysFile(c.arrays);
        writeFile(dir.file(kFileName), content);
        UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
        testing::internal::CaptureStderr();
        const bool present = d.contains("x");
        const std::string warning = testing::internal::GetCapturedStderr();
        const auto aside = namesStartingWith(dir.path(), kFileName + ".damaged-");
        if (!c.damaged) {
            EXPECT_TRUE(present) << c.arrays;
            EXPECT_TRUE(aside.empty()) << c.arrays;
            continue;
        }
        EXPECT_FALSE(present) << c.arrays;
        EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
        ASSERT_EQ(aside.size(), 1u) << c.arrays;
        // Sizes are compared, not contents, so a failure does not print up to 200,000 brackets.
        EXPECT_EQ(readFile(dir.file(aside[0])).size(), content.size()) << "the damaged copy is kept";
        d.setInt("ControlRate", 16);
        ASSERT_TRUE(d.synchronize());
        // Under 100 bytes leaves no room for the deep value, the smallest of which has 64 lists
        // and so more than 128 bytes.
        EXPECT_LT(readFile(d.filePath()).size(), 100u) << "the next save holds only what was set";
    }
}

TEST(UserDefaults, BracketsInsideStringsDoNotCountAsNesting) {
    TempDir dir;
    const std::string deepText(1000, '[');
    // After the 1000 brackets the text holds an escaped quote and two braces. A depth count that
    // took the escaped quote for the end of the string would go on to count those braces as
    // nesting. The lists in y are real ones, but only two deep.
    writeFile(dir.file(kFileName), "{\"x\": \"" + deepText + "\\\"{{\", \"y\": [[1]]}");
    UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
    EXPECT_EQ(d.getString("x"), deepText + "\"{{");
    EXPECT_TRUE(namesStartingWith(dir.path(), kFileName + ".damaged-").empty());
}

TEST(UserDefaults, ValueNestedTooDeepIsRefused) {
    // Stored, it would make the whole file damaged at the next start and lose every setting.
    TempDir dir;
    UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
    json deepest = 1;
    // json::array always adds a level, whereas plain braces around a single value may just copy
    // it. With the domain's object around it, the finished value sits exactly at the limit.
    for (int i = 0; i < UserDefaults::kMaxNesting - 1; ++i) deepest = json::array({deepest});
    EXPECT_TRUE(d.setValue("ok", deepest));
    testing::internal::CaptureStderr();
    // One list more than the value just accepted. The refusal has to come when the value is set,
    // with a message, and must leave no key behind.
    EXPECT_FALSE(d.setValue("deep", json::array({deepest})));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("deep"), std::string::npos);
    EXPECT_FALSE(d.contains("deep"));
    ASSERT_TRUE(d.synchronize());
    UserDefaults again(UserDefaults::kDefaultDomain, dir.path());
    EXPECT_EQ(again.getValue("ok"), deepest);
}

TEST(UserDefaults, SymbolicLinkToTheFileStaysALink) {
    // Settings kept elsewhere (a dotfiles folder) and linked in: a save writes the linked file.
    TempDir dir;
    const std::string config = dir.file("config");
    const std::string store = dir.file("dotfiles");
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
    writeFile(store + "/settings.json", "{\"ControlRate\": 4}");
    // A relative link through a second, absolute one.
    ASSERT_EQ(symlink((store + "/settings.json").c_str(), (store + "/current.json").c_str()), 0);
    // A relative target counts from the folder of the link, here config, not from the working
    // directory. The chain runs from the settings file to current.json and on to settings.json.
    ASSERT_EQ(symlink("../dotfiles/current.json", (config + "/" + kFileName).c_str()), 0);

    UserDefaults d(UserDefaults::kDefaultDomain, config);
    EXPECT_EQ(d.getInt("ControlRate", 8), 4);
    d.setInt("ControlRate", 16);
    ASSERT_TRUE(d.synchronize());

    struct stat st;
    // lstat looks at the link itself, whereas stat would follow it and report a plain file in
    // either case.
    ASSERT_EQ(lstat(d.filePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
    ASSERT_EQ(lstat((store + "/current.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(json::parse(readFile(store + "/settings.json"))["ControlRate"], 16);
    // Neither folder may gain an entry: a temporary file left beside the link or beside the final
    // target would show up in these exact lists.
    EXPECT_EQ(listFolder(config), std::vector<std::string>{kFileName});
    EXPECT_EQ(listFolder(store), (std::vector<std::string>{"current.json", "settings.json"}));
    EXPECT_EQ(UserDefaults(UserDefaults::kDefaultDomain, config).getInt("ControlRate", 8), 16);
}

TEST(UserDefaults, DanglingLinkGetsItsTargetWritten) {
    TempDir dir;
    // The target does not exist yet. Loading has to treat that as a missing file, and the save
    // must create elsewhere.json next to the link instead of replacing the link.
    ASSERT_EQ(symlink("elsewhere.json", dir.file(kFileName).c_str()), 0);
    UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
    d.setBool("EnableOsc", true);
    ASSERT_TRUE(d.synchronize());
    struct stat st;
    ASSERT_EQ(lstat(d.filePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(json::parse(readFile(dir.file("elsewhere.json")))["EnableOsc"], "YES");
}

TEST(UserDefaults, DatesOutsideTheYearsOneToNineThousandAreRefused) {
    constexpr double kFirst = -62135596800.0;      // 0001-01-01T00:00:00Z
    constexpr double kEnd = 253402300800.0;        // 10000-01-01T00:00:00Z
    EXPECT_EQ(UserDefaults::formatDate(kFirst), "0001-01-01T00:00:00.000Z");
    // One millisecond before the end is still the last moment of year 9999, so the upper limit
    // itself is excluded while the lower one is a valid date.
    EXPECT_EQ(UserDefaults::formatDate(kEnd - 0.001), "9999-12-31T23:59:59.999Z");
    TempDir dir;
    UserDefaults d(UserDefaults::kDefaultDomain, dir.path());
    // kEnd - 0.0004 lies below the limit but rounds up to it in whole milliseconds and would print
    // the year 10000, so the range has to hold for the rounded value.
    for (double bad : {kFirst - 1.0, kFirst - 0.001, kEnd, kEnd - 0.0004, 1e300, -1e300, HUGE_VAL, double(NAN)}) {
        EXPECT_EQ(UserDefaults::formatDate(bad), "") << bad;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(d.setDate("LastVersionCheck", bad)) << bad;
        testing::internal::GetCapturedStderr();
        // This loop has to run before the good dates, which store the key and would make the check
        // fail.
        EXPECT_FALSE(d.contains("LastVersionCheck")) << bad;
    }
    for (double good : {kFirst, kEnd - 1.0, 0.0, 1700000000.25}) {
        ASSERT_TRUE(d.setDate("LastVersionCheck", good)) << good;
        ASSERT_TRUE(d.getDate("LastVersionCheck")) << good;
        EXPECT_NEAR(*d.getDate("LastVersionCheck"), good, 0.001);
    }
}
