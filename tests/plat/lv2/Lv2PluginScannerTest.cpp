// Discovery of LV2 plug-ins through lilv: Debian's swh-lv2 and x42-plugins bundles (what lv2ls
// lists on the same path, kinds, authors) and the description-only test bundle (instrument,
// MIDI effect, generator, versions, missing author, over-long name).

#include "plat/lv2/Lv2PluginScanner.h"
#include "plat/lv2/Lv2TestBundles.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using ostrel_plat::Lv2PluginKind;
using ostrel_plat::Lv2PluginRecord;
using ostrel_plat::Lv2PluginScanner;

std::map<std::string, Lv2PluginRecord> byUri(const std::vector<Lv2PluginRecord>& records)
{
    std::map<std::string, Lv2PluginRecord> map;
    for (const Lv2PluginRecord& r : records)
        map[r.uri] = r;
    return map;
}

TEST(Lv2PluginScannerTest, DebianBundlesAreTheOnesLv2lsListsInUriOrder)
{
    ostrel_lv2_test::DebianLv2Bundles bundles;
    if (!bundles.available())
        GTEST_SKIP() << "swh-lv2 and x42-plugins are not installed";
    const std::vector<Lv2PluginRecord> records = Lv2PluginScanner::scan(bundles.path());
    const std::set<std::string> listed = ostrel_lv2_test::lv2lsUris(bundles.path());
    ASSERT_GT(records.size(), 100u);
    EXPECT_EQ(listed.size(), records.size());
    for (const Lv2PluginRecord& r : records)
        EXPECT_TRUE(listed.count(r.uri)) << r.uri;
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                               [](const Lv2PluginRecord& a, const Lv2PluginRecord& b) { return a.uri < b.uri; }));
}

TEST(Lv2PluginScannerTest, DebianBundlesGetTheirKindsAuthorsAndVersions)
{
    ostrel_lv2_test::DebianLv2Bundles bundles;
    if (!bundles.available())
        GTEST_SKIP() << "swh-lv2 and x42-plugins are not installed";
    const auto records = byUri(Lv2PluginScanner::scan(bundles.path()));
    struct Case {
        const char* uri;
        Lv2PluginKind kind;
        const char* author;
    };
    const Case cases[] = {
        {"http://plugin.org.uk/swh-plugins/amp", Lv2PluginKind::kEffect, "Steve Harris"},
        {"http://plugin.org.uk/swh-plugins/analogueOsc", Lv2PluginKind::kGenerator, "Steve Harris"},
        {"http://plugin.org.uk/swh-plugins/const", Lv2PluginKind::kGenerator, "Steve Harris"},
        {"http://gareus.org/oss/lv2/midifilter#mapcc", Lv2PluginKind::kMidiEffect, "Robin Gareus"},
        {"http://gareus.org/oss/lv2/balance", Lv2PluginKind::kEffect, "Robin Gareus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto it = records.find(c.uri);
        ASSERT_NE(records.end(), it);
        EXPECT_EQ(c.kind, it->second.kind);
        EXPECT_EQ(c.author, it->second.authorName);
        EXPECT_FALSE(it->second.name.empty());
    }
    // x42 states its versions, swh does not.
    EXPECT_TRUE(records.at("http://gareus.org/oss/lv2/balance").hasVersion);
    EXPECT_FALSE(records.at("http://plugin.org.uk/swh-plugins/amp").hasVersion);
    // Neither package ships an instrument: the test bundle stands in for one below.
    for (const auto& [uri, r] : records)
        EXPECT_NE(Lv2PluginKind::kInstrument, r.kind) << uri;
}

TEST(Lv2PluginScannerTest, TestBundleGivesEveryKindAndField)
{
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    const std::string path = fixture.path();
    const auto records = byUri(Lv2PluginScanner::scan(path));
    EXPECT_EQ(ostrel_lv2_test::lv2lsUris(path).size(), records.size());

    const Lv2PluginRecord& synth = records.at("urn:ostrel:test#synth");
    EXPECT_EQ(Lv2PluginKind::kInstrument, synth.kind);
    EXPECT_EQ("Test Synth", synth.name);
    EXPECT_EQ("Test Maker", synth.authorName);
    EXPECT_TRUE(synth.hasVersion);
    EXPECT_EQ(2, synth.minorVersion);
    EXPECT_EQ(5, synth.microVersion);

    EXPECT_EQ(Lv2PluginKind::kMidiEffect, records.at("urn:ostrel:test#midifx").kind);
    EXPECT_FALSE(records.at("urn:ostrel:test#midifx").hasVersion);
    EXPECT_EQ(Lv2PluginKind::kGenerator, records.at("urn:ostrel:test#osc").kind);
    EXPECT_EQ(Lv2PluginKind::kEffect, records.at("urn:ostrel:test#own").kind);
    EXPECT_EQ("Ostrel", records.at("urn:ostrel:test#own").authorName);
    // Without a maintainer the project's name stands for the author.
    EXPECT_EQ("Test Project", records.at("urn:ostrel:test#anon").authorName);
}

TEST(Lv2PluginScannerTest, OverlongNamesAreCutAtACharacterBoundary)
{
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    const auto records = byUri(Lv2PluginScanner::scan(fixture.path()));
    const std::string& name = records.at("urn:ostrel:test#long").name;
    EXPECT_LE(name.size(), Lv2PluginScanner::kMaxNameBytes);
    EXPECT_GE(name.size(), Lv2PluginScanner::kMaxNameBytes - 1);
    EXPECT_EQ(0, name.compare(0, 5, "Long "));
    // Every two-byte character is whole: the byte count after "Long " is even.
    EXPECT_EQ(0u, (name.size() - 5) % 2);
}

TEST(Lv2PluginScannerTest, SearchPathsAreMadeAbsoluteAndMissingFoldersDropped)
{
    ostrel_test::TempDir empty;
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, cwd);
    ostrel_lv2_test::FixtureLv2Bundle bundle;
    const std::string fixture = bundle.path();
    ASSERT_EQ(0, chdir(empty.path().c_str()));
    struct Case {
        std::string lv2Path;
        size_t plugins;
    };
    const Case cases[] = {
        {empty.path(), 0},
        {"", 0},
        {"/no/such/folder", 0},
        {"./", 0},
        {fixture + ":/no/such/folder", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lv2Path);
        EXPECT_EQ(c.plugins, Lv2PluginScanner::scan(c.lv2Path).size());
    }
    // A relative entry would make lilv abort; resolved, it finds the bundle.
    ASSERT_EQ(0, chdir(fixture.c_str()));
    EXPECT_EQ(6u, Lv2PluginScanner::scan(".").size());
    EXPECT_EQ(6u, Lv2PluginScanner::scan("../" + fixture.substr(fixture.rfind('/') + 1) + "/").size());
    ASSERT_EQ(0, chdir(cwd));
    free(cwd);
}

// The set-up script installs FluidSynth 2; it is found at run time, not linked.
TEST(Lv2PluginScannerTest, FluidSynthIsFoundAtRunTime)
{
    EXPECT_TRUE(Lv2PluginScanner::fluidSynthAvailable());
    EXPECT_GE(Lv2PluginScanner::fluidSynthVersion(), uint64_t(2) << 16);
}

// The same bundle twice on the path: lilv reports every duplicate plug-in on standard error.
// With a sink those reports reach the sink and nothing of them stays on standard error.
TEST(Lv2PluginScannerTest, LilvsOwnReportsGoToTheSinkNotToStandardError)
{
    ostrel_lv2_test::FixtureLv2Bundle first;
    ostrel_lv2_test::FixtureLv2Bundle second;
    const std::string path = first.path() + ":" + second.path();

    // Without a sink lilv's lines are left where lilv writes them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(6u, Lv2PluginScanner::scan(path).size());
    const std::string unsunk = testing::internal::GetCapturedStderr();
    ASSERT_NE(std::string::npos, unsunk.find("warning: ")) << "the fixture no longer makes lilv report";

    std::vector<std::string> got;
    testing::internal::CaptureStderr();
    EXPECT_EQ(6u, Lv2PluginScanner::scan(path, [&](const std::string& line) { got.push_back(line); }).size());
    const std::string left = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", left);
    ASSERT_FALSE(got.empty());
    for (const std::string& line : got) {
        EXPECT_TRUE(Lv2PluginScanner::isLibraryMessage(line)) << line;
        EXPECT_EQ(std::string::npos, line.find('\n'));
    }
}

// A second scan of unchanged files gives the first one's records and lilv's lines without
// reading the data files again; a data file rewritten in place (same size), a bundle added or
// removed is read anew.
TEST(Lv2PluginScannerTest, ARescanSeesEveryChangeOfTheFilesAndOnlyThen)
{
    using ostrel_lv2_test::egAmpPorts;
    using ostrel_lv2_test::HandWrittenLv2Bundle;
    // The fixture twice: lilv reports the duplicates.
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    ostrel_lv2_test::FixtureLv2Bundle twin;
    HandWrittenLv2Bundle amp("urn:ostrel:test-rescan#amp", "Rescan Amp A", egAmpPorts("0", "1", "2"));
    const std::string path = fixture.path() + ":" + twin.path() + ":" + amp.path();
    const auto scanWithLines = [&path](std::vector<std::string>& lines) {
        lines.clear();
        return byUri(Lv2PluginScanner::scan(path, [&lines](const std::string& line) { lines.push_back(line); }));
    };
    std::vector<std::string> firstLines, againLines;
    const auto first = scanWithLines(firstLines);
    ASSERT_EQ(first.size(), 7u);
    ASSERT_FALSE(firstLines.empty()) << "the fixture no longer makes lilv report";
    const auto again = scanWithLines(againLines);
    EXPECT_EQ(againLines, firstLines);
    ASSERT_EQ(again.size(), first.size());
    for (const auto& [uri, record] : first) {
        ASSERT_TRUE(again.count(uri)) << uri;
        EXPECT_EQ(again.at(uri).name, record.name);
        EXPECT_EQ(again.at(uri).authorName, record.authorName);
        EXPECT_EQ(again.at(uri).kind, record.kind);
        EXPECT_EQ(again.at(uri).minorVersion, record.minorVersion);
    }
    EXPECT_EQ(again.at("urn:ostrel:test-rescan#amp").name, "Rescan Amp A");

    // The plug-in's data file rewritten with a name of the same length: read anew.
    const std::string data = amp.path() + "/hand-written.lv2/plugin.ttl";
    std::string text = ostrel_test::readFile(data);
    const size_t at = text.find("Rescan Amp A");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "Rescan Amp B");
    ostrel_test::writeFile(data, text);
    std::vector<std::string> lines;
    EXPECT_EQ(scanWithLines(lines).at("urn:ostrel:test-rescan#amp").name, "Rescan Amp B");
    EXPECT_EQ(lines, firstLines);

    {
        // A bundle added below a folder already on the path, then taken away again.
        const std::string bundle = amp.path() + "/added.lv2";
        ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
        ostrel_test::writeFile(bundle + "/manifest.ttl",
                               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                               "<urn:ostrel:test-rescan#added> a lv2:Plugin ; lv2:binary <missing.so> ; "
                               "rdfs:seeAlso <plugin.ttl> .\n");
        ostrel_test::writeFile(bundle + "/plugin.ttl",
                               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                               "<urn:ostrel:test-rescan#added> a lv2:Plugin ; doap:name \"Added\" ;\n    lv2:port " +
                                   egAmpPorts("0", "1", "2") + " .\n");
        const auto added = scanWithLines(lines);
        EXPECT_EQ(added.size(), 8u);
        ASSERT_TRUE(added.count("urn:ostrel:test-rescan#added"));
        EXPECT_EQ(added.at("urn:ostrel:test-rescan#added").name, "Added");
        std::filesystem::remove_all(bundle);
    }
    const auto removed = scanWithLines(lines);
    EXPECT_EQ(removed.size(), 7u);
    EXPECT_FALSE(removed.count("urn:ostrel:test-rescan#added"));
    EXPECT_EQ(removed.at("urn:ostrel:test-rescan#amp").name, "Rescan Amp B");
}

// Bundles whose port indices lilv cannot take: below zero (lilv reads it as an index four
// thousand million high and crashes making room for it), no integer, or leaving a gap (lilv
// then reports no ports at all, and the plug-in could not be run). The scan on a LV2_PATH
// holding them beside good bundles lives, leaves them out and keeps every good plug-in.
TEST(Lv2PluginScannerTest, PluginsWithBrokenPortIndicesAreLeftOutAndTheScanLives)
{
    using ostrel_lv2_test::egAmpPorts;
    using ostrel_lv2_test::HandWrittenLv2Bundle;
    struct Case {
        const char* what;
        const char* gain;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"below-zero", "0", "-3", "2"},      {"a-string", "0", "\"1\"", "2"}, {"a-decimal", "0", "1", "1.5"},
        {"far-beyond", "0", "1", "1000000"}, {"a-gap", "0", "1", "3"},     {"twice", "0", "1", "1"},
    };
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    HandWrittenLv2Bundle good("urn:ostrel:test-index#good", "Good Indices", egAmpPorts("2", "0", "1"));
    std::vector<std::unique_ptr<HandWrittenLv2Bundle>> bad;
    std::string path = fixture.path() + ":" + good.path();
    for (const Case& c : cases) {
        bad.push_back(std::make_unique<HandWrittenLv2Bundle>(std::string("urn:ostrel:test-index#") + c.what,
                                                             std::string("Index ") + c.what,
                                                             egAmpPorts(c.gain, c.in, c.out)));
        path += ":" + bad.back()->path();
    }
    // The scan as the application runs it at start-up: from LV2_PATH. In a child, so a crash
    // fails this test alone.
    const ostrel_lv2_test::ChildRun scan = ostrel_lv2_test::runInChild([&] {
        setenv("LV2_PATH", path.c_str(), 1);
        std::string uris;
        for (const Lv2PluginRecord& r : Lv2PluginScanner::scan([](const std::string&) {}))
            uris += r.uri + "\n";
        return uris;
    });
    ASSERT_TRUE(scan.exited) << "the scan was ended by signal " << scan.code;
    ASSERT_EQ(scan.code, 0) << "the scan failed (a sanitizer reports a crash as status 1)";
    std::set<std::string> uris;
    size_t start = 0;
    for (size_t end; (end = scan.output.find('\n', start)) != std::string::npos; start = end + 1)
        uris.insert(scan.output.substr(start, end - start));
    EXPECT_EQ(uris.size(), 7u);
    EXPECT_TRUE(uris.count("urn:ostrel:test-index#good"));
    EXPECT_TRUE(uris.count("urn:ostrel:test#synth"));
    for (const Case& c : cases)
        EXPECT_FALSE(uris.count(std::string("urn:ostrel:test-index#") + c.what)) << c.what;
}

TEST(Lv2PluginScannerTest, LibraryMessagesAreToldFromOtherLines)
{
    const std::pair<const char*, bool> cases[] = {
        {"lilv_world_add_plugin(): warning: Duplicate plugin <urn:x>", true},
        {"load_plugin(): error: No plugin <urn:x> in <file:///a/>", true},
        {"error: /a/b.ttl:3:4: bad syntax", true},
        {"read error: Input/output error", true},
        {"Cannot connect to server socket err = No such file or directory", false},
        {"ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM x", false},
        {"UserDefaults: /a.json is damaged; moved it to /b, defaults apply", false},
    };
    for (const auto& [line, library] : cases)
        EXPECT_EQ(library, Lv2PluginScanner::isLibraryMessage(line)) << line;
}

} // namespace
