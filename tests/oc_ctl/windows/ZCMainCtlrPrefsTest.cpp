// The preference store of the interface in a home of its own: every row of the class methods,
// the JSON file read back, the recent lists, file names, the log level and the UUID.
#include "base/BaseFixture.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using ostrel_oc_ctl::ZCMainCtlr;

// The store object is made only to learn the path. The text is then parsed straight from disk, so
// a test sees what was really written and not what the class answers. A file that cannot be opened
// gives a null value, and malformed text gives a discarded value instead of an exception, because
// the third parse argument turns exceptions off.
nlohmann::json readDomainFile(const std::string& domain = "com.ostrel.Cadmora4")
{
    ostrel_plat::UserDefaults store(domain);
    std::ifstream in(store.filePath());
    return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
}

// Plants raw JSON under each key without going through the setters of ZCMainCtlr. That lets a test
// store a kind the matching setter would not produce, such as the number 1 under a key that is
// later read as a boolean.
void writeDomainFile(const nlohmann::json& content)
{
    ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    for (auto it = content.begin(); it != content.end(); ++it)
        store.setValue(it.key(), it.value());
    store.synchronize();
}

// GoogleTest builds a new fixture for each test. Members are made in order, so the home is in
// place before the log capture and before the test body stores anything, and it goes last.
class ZCMainCtlrPrefs : public ::testing::Test {
protected:
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
};

TEST_F(ZCMainCtlrPrefs, EveryKindIsWrittenToTheFileAndReadBack)
{
    EXPECT_EQ(ZCMainCtlr::prefsBundleId(), "com.ostrel.Cadmora4");
    ZCMainCtlr::setStringPref("/home/u/Live.zprj", "LastFilePath");
    ZCMainCtlr::setIntegerPref(2, "StartupAction");
    ZCMainCtlr::setBooleanPref(true, "CheckNewsFeed");
    ZCMainCtlr::setBooleanPref(false, "ShowModuleProtoLibrary");
    ZCMainCtlr::setArrayPref(QStringList{"a", "b"}, "RecentProjects");
    ZCMainCtlr::setDatePref(1700000000.0, "LastVersionCheck");
    // Read before any getter runs and without an explicit flush, so the setters alone must have
    // brought the values to disk.
    const nlohmann::json file = readDomainFile();
    EXPECT_EQ(file["LastFilePath"], "/home/u/Live.zprj");
    EXPECT_EQ(file["StartupAction"], 2);
    // Booleans are stored as the strings YES and NO, not as JSON booleans. The getter depends on
    // exactly this spelling.
    EXPECT_EQ(file["CheckNewsFeed"], "YES");
    EXPECT_EQ(file["ShowModuleProtoLibrary"], "NO");
    EXPECT_EQ(file["RecentProjects"], nlohmann::json::array({"a", "b"}));
    // Only the kind is checked here. The value is covered by the round trip below, which must
    // return exactly 1700000000.0.
    EXPECT_TRUE(file["LastVersionCheck"].is_string());

    EXPECT_EQ(ZCMainCtlr::getStringPref("LastFilePath"), QString("/home/u/Live.zprj"));
    // The defaults passed here and to the boolean getters differ from the stored values, so a
    // getter that fell back to its default would fail.
    EXPECT_EQ(ZCMainCtlr::getIntegerPref("StartupAction", 3), 2);
    EXPECT_TRUE(ZCMainCtlr::getBooleanPref("CheckNewsFeed", false));
    EXPECT_FALSE(ZCMainCtlr::getBooleanPref("ShowModuleProtoLibrary", true));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(ZCMainCtlr::getArrayPref("RecentProjects"), (QStringList{"a", "b"}));
    EXPECT_EQ(ZCMainCtlr::getDatePref("LastVersionCheck"), 1700000000.0);

    ZCMainCtlr::deletePref("LastFilePath");
    EXPECT_FALSE(readDomainFile().contains("LastFilePath"));
    EXPECT_EQ(ZCMainCtlr::getStringPref("LastFilePath"), std::nullopt);
    EXPECT_NE(logs.take().find("ZCMainCtlr deletePref: LastFilePath\n"), std::string::npos);
}

TEST_F(ZCMainCtlrPrefs, StoredValuesOfEachKindAndTheWrongKindAnswerAsTheTableSays)
{
    // The JSON library makes the outer braces an object because each element is a pair starting
    // with a string. The inner {1, 2} and {"a", 3} stay arrays, as their elements are not such
    // pairs.
    writeDomainFile({{"Upper", "YES"}, {"Lower", "yes"}, {"No", "NO"}, {"Number", 1}, {"List", {1, 2}},
                     {"Text", "words"}, {"Count", 12}, {"Mixed", {"a", 3}}});
    // Any stored string decides by itself: "YES" is true and everything else is false, so "yes"
    // gives false even with a default of true. An absent key or a value that is no string gives
    // the default, which is why Number answers false once and true once.
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
    } bools[] = {{"Upper", false, true}, {"Lower", true, false}, {"No", true, false}, {"Absent", true, true},
                 {"Absent", false, false}, {"Number", false, false}, {"Number", true, true}, {"List", true, true}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(ZCMainCtlr::getBooleanPref(c.key, c.defaultValue), c.expected) << c.key << " " << c.defaultValue;
    EXPECT_EQ(ZCMainCtlr::getIntegerPref("Count", 5), 12);
    EXPECT_EQ(ZCMainCtlr::getIntegerPref("Absent", 5), 5);
    EXPECT_EQ(ZCMainCtlr::getIntegerPref("List", 5), 5);
    EXPECT_EQ(ZCMainCtlr::getStringPref("Text"), QString("words"));
    // The stored 12 is not turned into the text "12"; a wrong kind counts as no value.
    EXPECT_EQ(ZCMainCtlr::getStringPref("Count"), std::nullopt);
    EXPECT_EQ(ZCMainCtlr::getArrayPref("Text"), std::nullopt);
    // One element that is no string refuses the whole list, instead of returning just "a".
    EXPECT_EQ(ZCMainCtlr::getArrayPref("Mixed"), std::nullopt);
    EXPECT_EQ(ZCMainCtlr::getDatePref("Text"), std::nullopt);
}

TEST_F(ZCMainCtlrPrefs, ANilArrayIsNotWrittenAndSaysSo)
{
    ZCMainCtlr::setArrayPref(QStringList{"kept"}, "RecentStacks");
    // Storing no list is not a way to delete: the earlier value stays, and only deletePref removes
    // a key.
    ZCMainCtlr::setArrayPref(std::nullopt, "RecentStacks");
    EXPECT_EQ(ZCMainCtlr::getArrayPref("RecentStacks"), QStringList{"kept"});
    EXPECT_NE(logs.take().find("ZCMainCtlr setArrayPref, attempt to save nil value for key: RecentStacks\n"),
              std::string::npos);
}

TEST_F(ZCMainCtlrPrefs, AnotherApplicationsDomainIsItsOwnFile)
{
    ZCMainCtlr::setBooleanPref(true, "Installed", "com.ostrel.Helper");
    EXPECT_TRUE(ZCMainCtlr::getBooleanPref("Installed", false, "com.ostrel.Helper"));
    // Without a domain argument the interface's own domain is asked, where this key was never set.
    EXPECT_FALSE(ZCMainCtlr::getBooleanPref("Installed", false));
    EXPECT_EQ(readDomainFile("com.ostrel.Helper")["Installed"], "YES");
    EXPECT_EQ(ZCMainCtlr::getStringPref("Installed", "com.ostrel.Helper"), QString("YES"));
    // A domain name cannot reach outside the folder.
    ZCMainCtlr::setBooleanPref(true, "Escaped", "../outside");
    // The same name is used to write and to read, so the default coming back shows that the value
    // was not kept.
    EXPECT_FALSE(ZCMainCtlr::getBooleanPref("Escaped", false, "../outside"));
}

TEST_F(ZCMainCtlrPrefs, RecentListsMoveAPathToTheFront)
{
    ZCMainCtlr main(nullptr);
    // An added path is taken out of its old place and put first, and the others keep their order:
    // adding "c" to a, b, c gives c, a, b. A path already in front changes nothing.
    struct Case {
        QStringList before;  // empty with `absent`: no list stored
        bool absent;
        const char* add;
        QStringList after;
    } cases[] = {
        {{}, true, "a", {"a"}},
        {{}, false, "a", {"a"}},
        {{"a", "b", "c"}, false, "a", {"a", "b", "c"}},
        {{"a", "b", "c"}, false, "c", {"c", "a", "b"}},
        {{"a", "b", "c"}, false, "b", {"b", "a", "c"}},
        {{"a", "b"}, false, "d", {"d", "a", "b"}},
    };
    for (const Case& c : cases) {
        // The list left by the previous row goes first, so that an `absent` row really starts
        // without one.
        ZCMainCtlr::deletePref("RecentProjects");
        if (!c.absent) ZCMainCtlr::setArrayPref(c.before, "RecentProjects");
        main.addRecentProjectPath(c.add);
        EXPECT_EQ(main.getRecentProjectPaths(), c.after) << c.add;
        // The length on disk would reveal a duplicate that was written but hidden by the getter.
        EXPECT_EQ(readDomainFile()["RecentProjects"].size(), size_t(c.after.size()));
    }
    // The stack list is only kept once one exists.
    main.addRecentStackPath("s1");
    // Unlike the project list, which its first path creates, the stack list is not started by
    // adding to it.
    EXPECT_EQ(main.getRecentStackPaths(), std::nullopt);
    ZCMainCtlr::setArrayPref(QStringList{"s1"}, "RecentStacks");
    main.addRecentStackPath("s2");
    EXPECT_EQ(main.getRecentStackPaths(), (QStringList{"s2", "s1"}));
}

TEST_F(ZCMainCtlrPrefs, SanitizedFileNamesLoseEveryRefusedCharacter)
{
    // Refused characters are dropped, not replaced, so different inputs can give the same name,
    // and a name made only of them becomes empty. The colon and letters outside ASCII stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Live Set", "Live Set"}, {"a/b", "ab"},       {"a\\b", "ab"},      {"a?b", "ab"},
        {"50%", "50"},            {"a*b", "ab"},       {"a|b", "ab"},       {"say \"hi\"", "say hi"},
        {"<in>", "in"},           {"x/?y", "xy"},      {"/\\?%*|\"<>", ""}, {"Über:Mix", "Über:Mix"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ZCMainCtlr::sanitizeFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(ZCMainCtlrPrefs, LogLevelFromPreferences)
{
    // An absent level answers 3, as a stored 1 does. It must not be read as 0, which would answer
    // 5.
    EXPECT_EQ(ZCMainCtlr::getLogLevelFromPrefs(), 3) << "absent";
    // Anything from 2 upwards tried here ends at 2, as the 7 shows.
    const std::pair<int, int> cases[] = {{0, 5}, {1, 3}, {2, 2}, {7, 2}};
    for (const auto& [stored, level] : cases) {
        ZCMainCtlr::setIntegerPref(stored, "LogLevel");
        EXPECT_EQ(ZCMainCtlr::getLogLevelFromPrefs(), level) << stored;
    }
}

TEST_F(ZCMainCtlrPrefs, UuidIsMadeOnceAndKeptAcrossRuns)
{
    QString first;
    {
        // The inner block destroys the first controller before the file is read, so the second one
        // can only get the value from the store.
        ZCMainCtlr main(nullptr);
        first = main.uuidStr();
        // 36 characters are 32 hexadecimal digits and four hyphens, so there are no braces around
        // them.
        EXPECT_EQ(first.size(), 36);
        EXPECT_EQ(main.uuidStr(), first);
    }
    EXPECT_EQ(readDomainFile()["uuid"], first.toStdString());
    ZCMainCtlr next(nullptr);
    EXPECT_EQ(next.uuidStr(), first);
}

TEST_F(ZCMainCtlrPrefs, BrowserLinksComeFromPreferencesAndOnlyWebAddressesOpen)
{
    ZCMainCtlr main(nullptr);
    EXPECT_FALSE(main.showVideos());
    EXPECT_FALSE(main.showForum());
    // Taken once after both calls, since both messages are searched for in the same text.
    const std::string text = logs.take();
    EXPECT_NE(text.find("no \"VideosUrl\" preference"), std::string::npos);
    EXPECT_NE(text.find("no \"ForumUrl\" preference"), std::string::npos);
    for (const char* refused : {"file:///etc/passwd", "/bin/sh", "javascript:alert(1)", "smb://host/share", "http://", ""}) {
        EXPECT_FALSE(main.showUrl(refused)) << refused;
        EXPECT_NE(logs.take().find("ZCMainCtlr showUrl, refused"), std::string::npos) << refused;
    }
    // A stored address passes through the same refusal as one given to showUrl; coming from the
    // preferences does not exempt it.
    ZCMainCtlr::setStringPref("ftp://example.org/videos", "VideosUrl");
    EXPECT_FALSE(main.showVideos());
    EXPECT_NE(logs.take().find("refused: ftp://example.org/videos"), std::string::npos);
}

} // namespace
