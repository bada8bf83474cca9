/*
 * Checks integer preferences read from a JSON file in a temporary home, and the log level derived
 * from them. The file tests write the JSON first and then call the getter, while the last test
 * calls the mapping directly.
 */
#include "views/ZCMainPrefs.h"

#include "plat/Paths.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace ostrel_views {
namespace {

// Creates the folder before writing, since a fresh home may not have it yet.
void prefsTestWrite(const std::string& json)
{
    const std::string folder = ostrel_plat::Paths::configFolder();
    ostrel_plat::Paths::ensureFolder(folder);
    ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json", json);
}

TEST(ZCMainPrefs, LogLevelFromThePreferenceFile)
{
    struct Case {
        const char* json;
        int32_t level;
    };
    const Case cases[] = {
        {"{}", 3},                    // absent: preference 1
        {"{\"LogLevel\": 0}", 5},     // only panics
        {"{\"LogLevel\": 1}", 3},
        {"{\"LogLevel\": 2}", 2},
        {"{\"LogLevel\": 7}", 2},
        {"{\"LogLevel\": -1}", 2},
        {"{\"LogLevel\": \"0\"}", 5},  // a string counts by its number
    };
    for (const Case& c : cases) {
        // Gives each case its own home, so no case reads a file left by the one before.
        ostrel_test::ScopedHome home;
        prefsTestWrite(c.json);
        EXPECT_EQ(getLogLevelFromPrefs(), c.level) << c.json;
    }
}

TEST(ZCMainPrefs, IntegerPreferenceOrDefault)
{
    ostrel_test::ScopedHome home;
    EXPECT_EQ(getIntegerPref("StartupAction", 3), 3);  // no file at all
    prefsTestWrite("{\"StartupAction\": 2, \"Name\": [1, 2]}");
    // The stored 2 differs from the default 3, so this result can only come from the file.
    EXPECT_EQ(getIntegerPref("StartupAction", 3), 2);
    EXPECT_EQ(getIntegerPref("Name", 9), 9);  // a list is no integer
    EXPECT_EQ(getIntegerPref("Missing", -4), -4);
}

TEST(ZCMainPrefs, Mapping)
{
    EXPECT_EQ(logLevelForPref(0), 5);
    EXPECT_EQ(logLevelForPref(1), 3);
    EXPECT_EQ(logLevelForPref(2), 2);
    EXPECT_EQ(logLevelForPref(100), 2);
}

} // namespace
} // namespace ostrel_views
