// User preferences: every key's default and the checks applied when it is read (one table),
// the round trip through a real defaults file in a temporary home, a damaged defaults file,
// both stream forms, clones, and the single-key functions.

#include "base/BaseFixture.h"

#include "base/ClassRow.h"
#include "base/String.h"
#include "model/device/ModelRows.h"
#include "model/files/UserPrefs.h"
#include "plat/TempHome.h"
#include "plat/UserDefaults.h"
#include "support/ClassRecords.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;
using nlohmann::json;
using ostrel_model::UserPrefs;
using ostrel_plat::UserDefaults;
using ostrel_plat_test::TempHome;
using ostrel_test::readFile;
using ostrel_test::TempDir;
using ostrel_test::writeFile;

namespace {

using Getter = std::function<double(UserPrefs*)>;

// Tells casesOf which shared cases to add for a key, because each kind turns a stored value into a
// setting by its own rule. kFlag compares text, kUnsigned and kSigned convert to a 32-bit number,
// and kChecked also passes the number through a range or list check, so those rows bring their own
// cases.
enum class Kind { kFlag, kUnsigned, kSigned, kChecked };

// One stored JSON value and the setting it must produce. The expectation is a double because that
// type holds signed and unsigned 32-bit integers and the whole-number sample rates exactly, so one
// EXPECT_EQ serves the whole table.
struct Case {
    json stored;
    double expected;
};

// One row drives several tests: the default check, the per-kind reading cases, the stored-key
// check and prefValues. A new 32-bit setting therefore needs a row here, a line in setNonDefaults,
// and new key counts in the tests that state 38 and 36.
struct KeyRow {
    const char* key;
    Kind kind;
    // Expected both from a new object and after reading a store without the key. It is also the
    // result of unusable stored values such as null, except for flags, which turn off instead.
    double dflt;
    Getter get;
    std::vector<Case> checks = {}; // the checked keys' own cases
};

// What -1 becomes when it is read into an unsigned 32-bit setting: 2^32 - 1. It is written as a
// double to match Case::expected.
constexpr double kMinusOneUnsigned = 4294967295.0;

// Every 32-bit setting: key, kind, default and how to read it back. With the two device names
// these are the 38 keys of the domain.
const std::vector<KeyRow>& keyTable()
{
    // Built once and returned by reference. The test that reads each key compares rows by address
    // to skip the row under test, so returning a copy would make that row look like another one
    // and fail. Row order matters too: the file round trip patches positions 7 and 8 of
    // prefValues. ControlRate is clamped to 4..32, so 44 gives 32 and 2 gives 4, whereas the other
    // checked keys fall back to their default, as a buffer size of 300 gives 512.
    static const std::vector<KeyRow> rows = {
        {"ControlRate", Kind::kChecked, 8, [](UserPrefs* p) { return p->getControlRate(); },
         {{44, 32}, {2, 4}, {0, 4}, {3, 4}, {4, 4}, {16, 16}, {32, 32}, {-1, 4}, {"abc", 4}, {"16", 16}}},
        {"AudioBufferSize", Kind::kChecked, 512, [](UserPrefs* p) { return p->getAudioBufferSize(); },
         {{300, 512}, {2048, 2048}, {32, 32}, {64, 64}, {4096, 512}, {0, 512}, {-512, 512}, {"abc", 512},
          {1024.0, 1024}}},
        {"AudioRecordDepth", Kind::kChecked, 16, [](UserPrefs* p) { return p->getRecordDepth(); },
         {{20, 16}, {24, 24}, {16, 16}, {32, 16}, {"24", 24}}},
        {"AudioRecordFormat", Kind::kChecked, 1, [](UserPrefs* p) { return p->getRecordFormat(); },
         {{0, 1}, {3, 1}, {2, 2}, {1, 1}, {-2, 1}}},
        {"AudioSampleRate", Kind::kChecked, 44100, [](UserPrefs* p) { return p->getSampleRate(); },
         {{44000, 44100}, {176400, 176400}, {48000.0, 48000}, {8000, 8000}, {192000, 192000}, {44100.5, 44100},
          {200000, 44100}, {0, 44100}, {"96000", 96000}, {"fast", 44100}}},
        {"AudioInputClockSourceID", Kind::kUnsigned, 0, [](UserPrefs* p) { return p->getAudioInputClockSource(); }},
        {"AudioOutputClockSourceID", Kind::kUnsigned, 0,
         [](UserPrefs* p) { return p->getAudioOutputClockSource(); }},
        {"AudioMainOutId", Kind::kSigned, 0, [](UserPrefs* p) { return p->getMainOutput(); }},
        {"AudioAltOutId", Kind::kSigned, -999, [](UserPrefs* p) { return p->getAltOutput(); }},
        {"SyncResponsiveness", Kind::kFlag, 0, [](UserPrefs* p) { return p->getSyncResponsiveness(); }},
        {"ShutoffSongPosPtr", Kind::kFlag, 0, [](UserPrefs* p) { return p->getShutoffSongPosPtr(); }},
        {"MidiAudioSampleOffset", Kind::kUnsigned, 0, [](UserPrefs* p) { return p->getMidiAudioSampleOffset(); }},
        {"EnableVideo", Kind::kFlag, 0, [](UserPrefs* p) { return p->getEnableVideo(); }},
        {"ResetOnStop", Kind::kFlag, 1, [](UserPrefs* p) { return p->getResetOnStop(); }},
        {"DisableSpacebar", Kind::kFlag, 0, [](UserPrefs* p) { return p->getDisableSpacebar(); }},
        {"DisableAutoRouting", Kind::kFlag, 0, [](UserPrefs* p) { return p->getDisableAutoRouting(); }},
        {"EnableLaunchpad", Kind::kFlag, 1, [](UserPrefs* p) { return p->getEnableLaunchpad(); }},
        {"EnableStyleEditor", Kind::kFlag, 0, [](UserPrefs* p) { return p->getEnableStyleEditor(); }},
        {"PrimarySeed", Kind::kUnsigned, 0, [](UserPrefs* p) { return p->getPrimarySeed(); }},
        {"EnableReWire", Kind::kFlag, 1, [](UserPrefs* p) { return p->getEnableReWire(); }},
        {"LogLevel", Kind::kSigned, 1, [](UserPrefs* p) { return p->getLogLevelSetting(); }},
        {"CaClockMode", Kind::kUnsigned, 1, [](UserPrefs* p) { return p->getCaClockMode(); }},
        {"ReflectLearnedCc", Kind::kUnsigned, 0, [](UserPrefs* p) { return p->getReflectLearnedCc(); }},
        {"EnableOsc", Kind::kFlag, 0, [](UserPrefs* p) { return p->getEnableOsc(); }},
        {"OscOutboundPortNumber", Kind::kUnsigned, 7513, [](UserPrefs* p) { return p->getOscOutboundPortNumber(); }},
        {"OscInboundPortNumber", Kind::kUnsigned, 7512, [](UserPrefs* p) { return p->getOscInboundPortNumber(); }},
        {"StartupAction", Kind::kUnsigned, 3, [](UserPrefs* p) { return p->getStartupAction(); }},
        {"DisableAudioUnitIoChecking", Kind::kFlag, 0,
         [](UserPrefs* p) { return p->getDisableAudioUnitIoChecking(); }},
        {"EnableMidiScheduling", Kind::kFlag, 0, [](UserPrefs* p) { return p->getEnableMidiScheduling(); }},
        {"SchedulingDeviceId", Kind::kSigned, 0, [](UserPrefs* p) { return p->getSchedulingDeviceId(); }},
        {"SchedulingAutoAdjust", Kind::kFlag, 0, [](UserPrefs* p) { return p->getSchedulingAutoAdjust(); }},
        {"SchedulingFineAdjust", Kind::kSigned, 0, [](UserPrefs* p) { return p->getSchedulingFineAdjust(); }},
        {"CheckForUpdates", Kind::kFlag, 0, [](UserPrefs* p) { return p->getCheckForUpdates(); }},
        {"AutoSendCrashReports", Kind::kFlag, 0, [](UserPrefs* p) { return p->getAutoSendCrashReports(); }},
        {"AutoSaveMode", Kind::kUnsigned, 2, [](UserPrefs* p) { return p->getAutoSaveMode(); }},
        {"KeyboardLayout", Kind::kUnsigned, 0, [](UserPrefs* p) { return p->getKeyboardLayout(); }},
    };
    return rows;
}

// The cases every key of a kind shares: valid values, values of the wrong type, and stored
// values that count as absent. A missing key is checked for all keys at once.
std::vector<Case> casesOf(const KeyRow& row)
{
    // Copies the row's own cases, so adding the shared ones leaves the static table unchanged.
    std::vector<Case> cases = row.checks;
    switch (row.kind) {
    // A stored null also reads as off here. ResetOnStop shows the difference best: its default is
    // 1, yet a stored null or number 1 gives 0.
    case Kind::kFlag:
        // Only the exact string "YES" is on; anything else stored is off, never the default.
        cases.insert(cases.end(), {{"YES", 1}, {"NO", 0}, {"yes", 0}, {"Yes", 0}, {true, 0}, {1, 0}, {json::array(), 0},
                                   {json(nullptr), 0}});
        break;
    // Text that is no number gives 0, not the default: "abc" for OscInboundPortNumber reads as 0
    // and not 7512. Arrays, objects and null do give the default. Fractions are cut, so 2.9
    // becomes 2.
    case Kind::kUnsigned:
        cases.insert(cases.end(), {{7, 7}, {65535, 65535}, {"42", 42}, {"abc", 0}, {2.9, 2}, {true, 1},
                                   {-1, kMinusOneUnsigned}, {json::array({1, 2}), row.dflt}, {json(nullptr), row.dflt},
                                   {json::object(), row.dflt}});
        break;
    // Negative numbers and negative text keep their sign here, so "-3" reads as -3 where an
    // unsigned key would wrap. Unreadable text again gives 0, which for AudioAltOutId differs from
    // its default of -999.
    case Kind::kSigned:
        cases.insert(cases.end(), {{7, 7}, {-7, -7}, {"-3", -3}, {"abc", 0}, {json::array({1}), row.dflt},
                                   {json(nullptr), row.dflt}});
        break;
    // Only the container and null cases are common to these keys. What an out-of-range number or
    // bad text gives depends on the key's own check, so it stays in the row.
    case Kind::kChecked:
        cases.insert(cases.end(), {{json::array({16}), row.dflt}, {json(nullptr), row.dflt}});
        break;
    }
    return cases;
}

// The names of the kFlag rows, used to check that switches are saved as "YES" or "NO" text and not
// as JSON booleans or numbers.
const std::vector<std::string>& flagKeys()
{
    // The lambda runs once, on the first call, so the list is derived from keyTable and cannot
    // drift from it.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const KeyRow& row : keyTable())
            if (row.kind == Kind::kFlag)
                k.push_back(row.key);
        return k;
    }();
    return keys;
}

// Every setting's value, in table order.
std::vector<double> prefValues(UserPrefs* p)
{
    // The order is that of keyTable, so two results can be compared as whole vectors and an index
    // names a fixed setting: 7 is AudioMainOutId and 8 is AudioAltOutId.
    std::vector<double> values;
    for (const KeyRow& row : keyTable())
        values.push_back(row.get(p));
    return values;
}

// Turns a null name into the text "(null)", so names can be compared without a null check and a
// null on one side shows up as a mismatch with real text.
std::string prefText(String* s) { return s ? s->getChars() : "(null)"; }

// Gives every setting a value that differs from its default (and passes its check).
void setNonDefaults(UserPrefs* p)
{
    // Because each value differs from the default, a setting that is dropped while being saved,
    // streamed or cloned comes back as its default and shows up in the comparison. Negative values
    // go to signed settings, which also tests that their sign survives.
    p->setControlRate(16);
    p->setAudioBufferSize(256);
    p->setRecordDepth(24);
    p->setRecordFormat(2);
    p->setSampleRate(96000.0f);
    p->setAudioInputClockSource(3);
    p->setAudioOutputClockSource(4);
    // The two output ids are set as well, although writePrefs does not store them. Streams and
    // clones do carry them, and the file round trip uses them to show that the values 2 and -5
    // stay out of the store.
    p->setMainOutput(2);
    p->setAltOutput(-5);
    p->setSyncResponsiveness(1);
    p->setShutoffSongPosPtr(1);
    p->setMidiAudioSampleOffset(12);
    p->setEnableVideo(1);
    p->setResetOnStop(0);
    p->setDisableSpacebar(1);
    p->setDisableAutoRouting(1);
    p->setEnableLaunchpad(0);
    p->setEnableStyleEditor(1);
    p->setPrimarySeed(123456);
    p->setEnableReWire(0);
    p->setLogLevelSetting(-2);
    p->setCaClockMode(2);
    p->setReflectLearnedCc(1);
    p->setEnableOsc(1);
    p->setOscOutboundPortNumber(9000);
    p->setOscInboundPortNumber(9001);
    p->setStartupAction(UserPrefs::kStartupReopenLast);
    p->setDisableAudioUnitIoChecking(1);
    p->setEnableMidiScheduling(1);
    p->setSchedulingDeviceId(-3);
    p->setSchedulingAutoAdjust(1);
    p->setSchedulingFineAdjust(-40);
    p->setCheckForUpdates(1);
    p->setAutoSendCrashReports(1);
    p->setAutoSaveMode(1);
    p->setKeyboardLayout(5);
}

// Lists the entries of a folder whose names begin with the prefix. A folder that cannot be opened
// gives an empty list, so a caller has to check the size before it indexes the result.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a starts-with test. The entries "." and ".." drop out the same way.
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Keeps the preferences objects alive for the length of a test and supplies stores that live in a
// temporary folder, so a test touches the user's real settings only if it builds a UserDefaults
// without a folder, and those tests put a TempHome in place first.
class UserPrefsTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    UserPrefsTest()
    {
        dom.domain->setLogLevel(kLogPlain);
        ostrel_test::addClassRows(dom.domain, {ostrel_base::baseClassRows(), ostrel_model::userPrefsRows()});
        // Throws away what the setup logged, so a test that searches the log sees lines from its
        // own actions.
        logs.take();
    }
    ~UserPrefsTest() override
    {
        // Gives back the references taken by keep. This has to come before the drain and while the
        // base fixture's domain still exists, which holds because a derived destructor's body runs
        // before the base class is torn down.
        for (Object* obj : held)
            obj->release();
        dom.drain();
    }

    // Retains the object, so it outlives a drain in the middle of a test, and notes it for the
    // destructor to release. A null passes straight through, so a failed cast or clone reaches the
    // test's own assertion instead of crashing here.
    template <class T>
    T* keep(T* obj)
    {
        if (obj) {
            obj->retain();
            held.push_back(obj);
        }
        return obj;
    }
    UserPrefs* newPrefs() { return keep(UserPrefs::create(mm())); }
    // Settings read from an in-memory store holding `stored`.
    UserPrefs* readFrom(const json& stored)
    {
        // Each call builds a new store on the same folder and never saves it. The tests that call
        // this in a loop depend on that: a value left in the file by one case would appear in the
        // next, where the other keys must read as defaults.
        UserDefaults defaults(UserDefaults::kDefaultDomain, storeDir.path());
        for (const auto& [key, value] : stored.items())
            defaults.setValue(key, value);
        // The store is a local that ends with this function, so the returned object must hold its
        // settings by itself once readPrefs is done.
        UserPrefs* p = newPrefs();
        p->readPrefs(defaults);
        return p;
    }
    String* str(const char* text) { return String::create(mm(), text); }

    TempDir storeDir;
    std::vector<Object*> held;
};

// --- defaults and checks ---

TEST_F(UserPrefsTest, TableCoversTheDomainsThirtyEightKeys)
{
    // The two added keys are AudioInputDevice and AudioOutputDevice, which hold text and so have
    // no row in a table of numbers.
    EXPECT_EQ(keyTable().size() + 2, 38u);
    // writePrefs stores every key but the two output ids, which the mixer stores itself.
    TempDir dir;
    UserDefaults defaults(UserDefaults::kDefaultDomain, dir.path());
    UserPrefs* p = newPrefs();
    // Both names must be set, since writePrefs writes no entry for a null name. The expected count
    // is then 36 rows less the two output ids, which is 34, plus these two names.
    p->setAudioInputDevice(str("In"));
    p->setAudioOutputDevice(str("Out"));
    ASSERT_TRUE(p->writePrefs(defaults));
    const json stored = defaults.dictionary();
    EXPECT_EQ(stored.size(), 36u) << stored.dump();
    for (const KeyRow& row : keyTable()) {
        const bool isOutputId = std::string(row.key) == "AudioMainOutId" || std::string(row.key) == "AudioAltOutId";
        EXPECT_EQ(stored.contains(row.key), !isOutputId) << row.key;
    }
}

TEST_F(UserPrefsTest, NewObjectAndEmptyStoreGiveEveryDefault)
{
    UserPrefs* fresh = newPrefs();
    // The same expectations are applied to an untouched object and to one that has read an empty
    // store, which ties the constructor's defaults to the fallbacks used by readPrefs.
    UserPrefs* read = readFrom(json::object());
    for (UserPrefs* p : {fresh, read}) {
        for (const KeyRow& row : keyTable())
            EXPECT_EQ(row.get(p), row.dflt) << row.key;
        EXPECT_EQ(p->getAudioInputDevice(), nullptr);
        EXPECT_EQ(p->getAudioOutputDevice(), nullptr);
    }
}

TEST_F(UserPrefsTest, EveryKeyReadsValidOutOfRangeAndWrongTypeValuesAsTheTableSays)
{
    for (const KeyRow& row : keyTable()) {
        for (const Case& c : casesOf(row)) {
            SCOPED_TRACE(std::string(row.key) + " = " + c.stored.dump());
            // The value lands in its own setting and nowhere else.
            UserPrefs* p = readFrom(json{{row.key, c.stored}});
            EXPECT_EQ(row.get(p), c.expected);
            for (const KeyRow& other : keyTable()) {
                if (&other != &row) {
                    EXPECT_EQ(other.get(p), other.dflt) << other.key;
                }
            }
        }
    }
}

TEST_F(UserPrefsTest, DeviceNamesAreReadAsStoredAndStayNullWhenAbsent)
{
    // Numbers are turned into text, so 42 reads as "42", while arrays and null give no name. Empty
    // text is a name of its own and must not be mistaken for null.
    const struct {
        json stored;
        const char* expected; // null: the field stays null
    } cases[] = {
        {"Built-in Output", "Built-in Output"}, {"", ""}, {42, "42"}, {json::array({"a"}), nullptr},
        {json(nullptr), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // One store holds the same value under both keys, so the input and output names are
        // checked by the same rule.
        UserPrefs* p = readFrom(json{{"AudioInputDevice", c.stored}, {"AudioOutputDevice", c.stored}});
        for (String* name : {p->getAudioInputDevice(), p->getAudioOutputDevice()}) {
            if (c.expected)
                EXPECT_EQ(prefText(name), c.expected);
            else
                EXPECT_EQ(name, nullptr);
        }
    }
    // A later read without the key clears a name read before.
    UserPrefs* p = readFrom(json{{"AudioInputDevice", "Card"}});
    TempDir emptyDir;
    UserDefaults empty(UserDefaults::kDefaultDomain, emptyDir.path());
    // Reading again into the same object replaces the earlier state and does not merge with it:
    // the absent key sets the name back to null instead of leaving "Card".
    p->readPrefs(empty);
    EXPECT_EQ(p->getAudioInputDevice(), nullptr);
}

TEST_F(UserPrefsTest, ReadPrefsLogsItselfAndTheControlRate)
{
    // Stores 44 and expects 32 in the log, which shows that the line is written after the clamp
    // and reports the value in use. The returned object is not needed, as the fixture already
    // holds it.
    readFrom(json{{"ControlRate", 44}});
    const std::string lines = logs.take();
    EXPECT_NE(lines.find("UserPrefs.readPrefs\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(".. controlRate: 32\n"), std::string::npos) << lines;
}

TEST_F(UserPrefsTest, SettersLogWhereTheyShould)
{
    UserPrefs* p = newPrefs();
    // Clears the lines from creating the object. Each later take empties the log again, so every
    // search covers one setter alone.
    logs.take();
    p->setAudioOutputClockSource(7);
    EXPECT_NE(logs.take().find("UserPrefs.setAudioOutputClockSource: 7\n"), std::string::npos);
    p->setAudioInputDevice(str("x"));
    // The search stops after "this: ", so the object's identity that follows is left unchecked
    // because it varies from run to run.
    EXPECT_NE(logs.take().find("UserPrefs.setAudioInputDevice, this: "), std::string::npos);
    // Switches hold 0 or 1 whatever they are given.
    p->setEnableOsc(5);
    EXPECT_EQ(p->getEnableOsc(), 1u);
}

// --- the real defaults file ---

TEST_F(UserPrefsTest, RoundTripThroughTheDefaultsFileInTheUsersHome)
{
    // Must exist before a UserDefaults is built without a folder, because such a store finds its
    // file through the home folder. The path assertion below confirms the redirection before
    // anything is written.
    TempHome home;
    const std::string file = home.file(".config/ostrel/com.ostrel.Cadmora4.json");
    UserPrefs* original = newPrefs();
    setNonDefaults(original);
    original->setAudioInputDevice(str("USB Audio In"));
    original->setAudioOutputDevice(str("USB Audio Out"));
    {
        // The inner scope ends this store before the file is examined, so what follows is checked
        // against the disk and not against values held in memory.
        UserDefaults defaults;
        ASSERT_EQ(defaults.filePath(), file);
        // The mixer's own ids are in the store already and must survive.
        defaults.setInt("AudioMainOutId", 6);
        ASSERT_TRUE(original->writePrefs(defaults));
    }

    const json stored = json::parse(readFile(file));
    for (const std::string& key : flagKeys()) {
        ASSERT_TRUE(stored[key].is_string()) << key;
        EXPECT_TRUE(stored[key] == "YES" || stored[key] == "NO") << key;
    }
    EXPECT_EQ(stored["EnableVideo"], "YES");
    EXPECT_EQ(stored["ResetOnStop"], "NO");
    // The sample rate is kept as a real number while the other numeric settings checked here are
    // integers, so the JSON type is tested along with the value.
    EXPECT_TRUE(stored["AudioSampleRate"].is_number_float());
    EXPECT_EQ(stored["AudioSampleRate"].get<double>(), 96000.0);
    EXPECT_TRUE(stored["ReflectLearnedCc"].is_number_integer());
    EXPECT_TRUE(stored["ControlRate"].is_number_integer());
    EXPECT_EQ(stored["PrimarySeed"], 123456);
    EXPECT_EQ(stored["AudioMainOutId"], 6);
    // Asks contains and not [], since [] on a const json object requires the key to be present.
    EXPECT_FALSE(stored.contains("AudioAltOutId"));
    EXPECT_EQ(stored["AudioOutputDevice"], "USB Audio Out");

    UserDefaults reopened;
    UserPrefs* back = newPrefs();
    back->readPrefs(reopened);
    // Starts from the original's values and replaces the two that do not travel through
    // writePrefs. The indices follow the order of keyTable, so a row inserted above AudioAltOutId
    // means changing them.
    std::vector<double> expected = prefValues(original);
    expected[7] = 6;    // AudioMainOutId: the mixer's value
    expected[8] = -999; // AudioAltOutId: never stored
    EXPECT_EQ(prefValues(back), expected);
    EXPECT_EQ(prefText(back->getAudioInputDevice()), "USB Audio In");
    EXPECT_EQ(prefText(back->getAudioOutputDevice()), "USB Audio Out");

    // Written again without names: the names stored stay, every other value is written anew.
    UserPrefs* plain = newPrefs();
    ASSERT_TRUE(plain->writePrefs(reopened));
    // Another fresh store, so the checks read what the second save put in the file and not what
    // `reopened` still remembers.
    UserDefaults third;
    EXPECT_EQ(third.getString("AudioInputDevice"), "USB Audio In");
    EXPECT_EQ(third.getInt("ControlRate", 0), 8);
    EXPECT_EQ(third.getString("EnableVideo"), "NO");
}

TEST_F(UserPrefsTest, ExtremeValuesSurviveAWriteAndRead)
{
    TempDir dir;
    UserPrefs* p = newPrefs();
    // Lies above the largest signed 32-bit value, so a path through a signed integer that clamps
    // or rejects it would be noticed.
    p->setPrimarySeed(0xFFFFFFF0u);
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // and negating it would give a wider type.
    p->setSchedulingFineAdjust(-2147483647 - 1);
    p->setKeyboardLayout(0x80000000u);
    UserDefaults defaults(UserDefaults::kDefaultDomain, dir.path());
    ASSERT_TRUE(p->writePrefs(defaults));
    // A second store on the same folder has to load the file, so the numbers make the full trip
    // through JSON text.
    UserDefaults reopened(UserDefaults::kDefaultDomain, dir.path());
    UserPrefs* back = newPrefs();
    back->readPrefs(reopened);
    EXPECT_EQ(back->getPrimarySeed(), 0xFFFFFFF0u);
    EXPECT_EQ(back->getSchedulingFineAdjust(), -2147483647 - 1);
    EXPECT_EQ(back->getKeyboardLayout(), 0x80000000u);
}

TEST_F(UserPrefsTest, DamagedDefaultsFileGivesDefaultsAndIsKeptAside)
{
    TempHome home;
    const std::string folder = home.file(".config/ostrel");
    // The folder has to exist before the file can be placed in it. create_directories returns true
    // only when it made something, so this also confirms that the temporary home started without
    // one.
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string file = folder + "/com.ostrel.Cadmora4.json";
    // Only the closing brace is absent and both entries look usable. Reading them anyway would
    // give a control rate of 16 and video on, so the default checks below show that nothing is
    // salvaged from a broken file.
    const std::string damaged = "{\"ControlRate\": 16, \"EnableVideo\": \"YES\"";
    writeFile(file, damaged);

    UserDefaults defaults;
    UserPrefs* p = newPrefs();
    // Capture begins after the store is built, so a warning on standard error is caught only if it
    // comes from readPrefs onwards.
    testing::internal::CaptureStderr();
    p->readPrefs(defaults);
    // Standard error, or the log once the application's layers route the platform's lines.
    const std::string warning = testing::internal::GetCapturedStderr() + logs.take();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    for (const KeyRow& row : keyTable())
        EXPECT_EQ(row.get(p), row.dflt) << row.key;

    // The text after the prefix is not fixed, so the copy is found by searching. Exactly one must
    // exist, which also makes the index below valid.
    const auto aside = namesStartingWith(folder, "com.ostrel.Cadmora4.json.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(folder + "/" + aside[0]), damaged);

    // Saving writes a sound file and leaves the damaged copy alone.
    p->setControlRate(32);
    // Uses the same store that met the damaged file, which shows that it can still save afterwards
    // and is not locked by the earlier failure.
    ASSERT_TRUE(p->writePrefs(defaults));
    EXPECT_EQ(json::parse(readFile(file))["ControlRate"], 32);
    EXPECT_EQ(readFile(folder + "/" + aside[0]), damaged);
}

TEST_F(UserPrefsTest, FailedSaveIsReportedNotSwallowed)
{
    TempDir dir;
    // A folder where the file belongs: the store cannot read it and must not replace it.
    ASSERT_EQ(mkdir(dir.file("com.ostrel.Cadmora4.json").c_str(), 0700), 0);
    UserDefaults defaults(UserDefaults::kDefaultDomain, dir.path());
    UserPrefs* p = newPrefs();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->writePrefs(defaults));
    // The captured text is not examined, but the capture has to be ended, because GoogleTest
    // allows just one at a time for standard error.
    testing::internal::GetCapturedStderr();
    EXPECT_NE(logs.take().find("UserPrefs.writePrefs, the preferences could not be saved"), std::string::npos);
}

// --- stream forms, clone ---

TEST_F(UserPrefsTest, BinaryRecordHasOneSegmentOfThe38Values)
{
    UserPrefs* p = newPrefs();
    setNonDefaults(p);
    // Only the output name is set, so one record shows both forms of a name: 0 for null and a
    // non-zero reference for a real string.
    p->setAudioOutputDevice(str("Out"));
    const ostrel_test::Bytes bytes = writeBinary(p);
    ostrel_test::expectRootRecord(p, bytes, UserPrefs::kTypeCode, {UserPrefs::kSegmentSize});
    // The size is an 8-byte segment header followed by 38 values of 4 bytes: 8 + 152 = 160. Adding
    // a setting changes it, and with it the offsets counted from either end below.
    EXPECT_EQ(UserPrefs::kSegmentSize, 160u);
    // After the segment header: the input name (null), the output name's reference, then the
    // values in stream order, starting with control rate, buffer size, record depth, sample rate.
    const size_t seg = bytes.size() - UserPrefs::kSegmentSize;
    EXPECT_EQ(ostrel_test::loadU32(bytes, seg + 8), 0u);
    EXPECT_NE(ostrel_test::loadU32(bytes, seg + 12), 0u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, seg + 16), 16u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, seg + 20), 256u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, seg + 24), 24u);
    // The rate is streamed as the raw bits of a 32-bit float, so the expected word is those bits
    // and not the integer 96000.
    EXPECT_EQ(ostrel_test::loadU32(bytes, seg + 28), std::bit_cast<uint32_t>(96000.0f));
    // ... and ending with auto-save mode, auto-send crash reports, keyboard layout.
    EXPECT_EQ(ostrel_test::loadU32(bytes, bytes.size() - 12), 1u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, bytes.size() - 8), 1u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, bytes.size() - 4), 5u);
}

TEST_F(UserPrefsTest, BothStreamFormsCarryEverySettingWithoutChecks)
{
    for (bool withNames : {false, true}) {
        SCOPED_TRACE(withNames ? "with names" : "without names");
        UserPrefs* p = newPrefs();
        setNonDefaults(p);
        // Streams carry what the sender holds: no check is applied on the way.
        p->setControlRate(44);
        p->setSampleRate(44000.0f);
        if (withNames) {
            p->setAudioInputDevice(str("In 1"));
            p->setAudioOutputDevice(str("Out 2"));
        }
        UserPrefs* fromBinary = keep(UserPrefs::cast(readBinary(writeBinary(p))));
        UserPrefs* fromText = keep(UserPrefs::cast(readTextFile(writeTextFile(p), UserPrefs::kTypeCode)));
        for (UserPrefs* copy : {fromBinary, fromText}) {
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(prefValues(copy), prefValues(p));
            // With null names both sides become "(null)", so the same lines serve the runs with
            // and without names.
            EXPECT_EQ(prefText(copy->getAudioInputDevice()), prefText(p->getAudioInputDevice()));
            EXPECT_EQ(prefText(copy->getAudioOutputDevice()), prefText(p->getAudioOutputDevice()));
        }
        // Compared with a literal as well, because a setter that clamped 44 would change the
        // original and the copy alike and the comparison above would still pass.
        EXPECT_EQ(fromBinary->getControlRate(), 44u);
    }
}

TEST_F(UserPrefsTest, ShortRecordOfAnOlderWriterKeepsDefaultsForWhatItLacks)
{
    UserPrefs* p = newPrefs();
    setNonDefaults(p);
    const ostrel_test::Bytes full = writeBinary(p);
    // Without the last two values: auto-send crash reports and keyboard layout.
    const ostrel_test::Bytes cut = ostrel_test::cutLastRecord(full, p->streamSize(), UserPrefs::kSegmentSize, 8);
    UserPrefs* back = keep(UserPrefs::cast(readBinary(cut)));
    ASSERT_NE(back, nullptr);
    // The last value still in the record: it reads 1 as sent, where the default is 2. The two
    // settings after it were sent as 1 and 5 and must now show their default of 0.
    EXPECT_EQ(back->getAutoSaveMode(), 1u);
    EXPECT_EQ(back->getAutoSendCrashReports(), 0u);
    EXPECT_EQ(back->getKeyboardLayout(), 0u);
}

TEST_F(UserPrefsTest, CloneCopiesEverySettingAndOwnsItsNames)
{
    UserPrefs* p = newPrefs();
    setNonDefaults(p);
    p->setAudioInputDevice(str("In"));
    p->setAudioOutputDevice(str("Out"));
    UserPrefs* copy = keep(p->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(prefValues(copy), prefValues(p));
    ASSERT_NE(copy->getAudioInputDevice(), nullptr);
    // Different addresses mean that the clone made its own strings. Equal text is checked further
    // down, after the original has let go of its names.
    EXPECT_NE(copy->getAudioInputDevice(), p->getAudioInputDevice());
    EXPECT_NE(copy->getAudioOutputDevice(), p->getAudioOutputDevice());

    // The original's names going away leaves the clone's intact.
    p->setAudioInputDevice(nullptr);
    p->setAudioOutputDevice(nullptr);
    // Lets pending releases take effect, so a clone that had merely borrowed the original's
    // strings would now be left with dead ones. The copy survives because keep retained it.
    dom.drain();
    EXPECT_EQ(prefText(copy->getAudioInputDevice()), "In");
    EXPECT_EQ(prefText(copy->getAudioOutputDevice()), "Out");

    // A null name has to be cloned as null, without an attempt to copy a string that is not there.
    UserPrefs* bare = keep(newPrefs()->clone());
    EXPECT_EQ(bare->getAudioInputDevice(), nullptr);
}

// --- single keys ---

TEST_F(UserPrefsTest, SingleKeyFunctionsReadAndWriteTheStore)
{
    using namespace ostrel_model;
    TempDir dir;
    UserDefaults defaults(UserDefaults::kDefaultDomain, dir.path());
    // These entries exist only in memory at first, which is enough for the getters, as they read
    // through the same store object.
    defaults.setValue("Int", 12);
    defaults.setValue("Text", "abc");
    defaults.setValue("On", "YES");
    defaults.setValue("Lower", "yes");
    defaults.setValue("Number", 1);

    EXPECT_EQ(getUserDefaultInt(defaults, "Int", 5), 12);
    EXPECT_EQ(getUserDefaultInt(defaults, "Missing", 5), 5);
    // A key that is present but unreadable gives 0, and the fallback of 5 is used just for an
    // absent key. The flag checks follow the same line: "yes" and the number 1 give 0 although the
    // fallback is 1.
    EXPECT_EQ(getUserDefaultInt(defaults, "Text", 5), 0);
    EXPECT_EQ(getUserDefaultBool(defaults, "On", 0), 1u);
    EXPECT_EQ(getUserDefaultBool(defaults, "Lower", 1), 0u);
    EXPECT_EQ(getUserDefaultBool(defaults, "Number", 1), 0u);
    EXPECT_EQ(getUserDefaultBool(defaults, "Missing", 1), 1u);

    // Supplies the memory manager for the String that getUserDefaultString creates, as the
    // ownerManager check confirms.
    UserPrefs* owner = newPrefs();
    String* text = getUserDefaultString(defaults, "Text", owner);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(prefText(text), "abc");
    EXPECT_EQ(text->ownerManager(), mm());
    EXPECT_EQ(getUserDefaultString(defaults, "Missing", owner), nullptr);

    // Returns whether the save worked. No separate save call follows, yet the reopened store finds
    // the value, so the function writes the file itself.
    ASSERT_TRUE(setUserDefaultInt(defaults, "Saved", -4));
    ASSERT_TRUE(setUserDefaultString(defaults, "Name", "here"));
    UserDefaults reopened(UserDefaults::kDefaultDomain, dir.path());
    EXPECT_EQ(getUserDefaultInt(reopened, "Saved", 0), -4);
    EXPECT_EQ(prefText(getUserDefaultString(reopened, "Name", owner)), "here");
    // A null text removes the entry instead of storing an empty one, which is why a newly loaded
    // store answers nullopt and not "".
    ASSERT_TRUE(setUserDefaultString(reopened, "Name", nullptr));
    EXPECT_EQ(UserDefaults(UserDefaults::kDefaultDomain, dir.path()).getString("Name"), std::nullopt);
}

} // namespace
