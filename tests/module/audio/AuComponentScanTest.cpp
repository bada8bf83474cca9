// The plug-in unit lists: Debian's swh-lv2 and x42-plugins turned into sorted metas with stable
// plain reference strings, the test bundle's instrument and MIDI effect, generators and our
// own plug-ins left out, clashing codes resolved, and the FluidSynth entry.

#include "model/device/RegistrarFixture.h"
#include "plat/lv2/Lv2TestBundles.h"

#include "base/ArrayList.h"
#include "module/audio/AuComponentScan.h"
#include "module/audio/AudioUnitMeta.h"
#include "plat/MidiEndpointId.h"
#include "plat/lv2/Lv2PluginScanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unordered_map>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::fourCC;
using ostrel_model::AuComponentScan;
using ostrel_model::AudioUnitMeta;
using ostrel_plat::Lv2PluginKind;
using ostrel_plat::Lv2PluginRecord;
using ostrel_plat::Lv2PluginScanner;

// Fields not given here keep the defaults of Lv2PluginRecord. The version test relies on this: it
// expects version 1 from a fresh record and only then sets hasVersion.
Lv2PluginRecord record(const std::string& uri, const std::string& name, const std::string& author,
                       Lv2PluginKind kind)
{
    Lv2PluginRecord r;
    r.uri = uri;
    r.name = name;
    r.authorName = author;
    r.kind = kind;
    return r;
}

class AuComponentScanTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        RegistrarTest::SetUp();
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
    }
    void TearDown() override
    {
        dom.drain();
        RegistrarTest::TearDown();
    }

    // Copies the strings in list order, so two scans can be compared by both content and order.
    // The list must not be null and must hold only AudioUnitMeta objects, since the cast result is
    // used unchecked.
    static std::vector<std::string> refStrings(ArrayList* list)
    {
        std::vector<std::string> refs;
        for (uint32_t i = 0; i < list->size(); ++i)
            refs.push_back(AudioUnitMeta::cast(list->get(i))->refString()->getChars());
        return refs;
    }

    // Compares each entry with the one before it. Starting at 1 keeps i - 1 from wrapping and lets
    // an empty or one-entry list pass; equal neighbours pass too.
    static void expectSorted(ArrayList* list)
    {
        for (uint32_t i = 1; i < list->size(); ++i)
            EXPECT_LE(list->get(i - 1)->compareTo(list->get(i)), 0) << "at " << i;
    }

    // Linear search by the whole "Maker: Name" text. Metas without a full name are passed over,
    // the first match wins, and null means no match, so callers assert before using the result.
    static AudioUnitMeta* find(ArrayList* list, const std::string& fullName)
    {
        for (uint32_t i = 0; i < list->size(); ++i) {
            AudioUnitMeta* m = AudioUnitMeta::cast(list->get(i));
            if (m->getFullName() && fullName == m->getFullName()->getChars())
                return m;
        }
        return nullptr;
    }
};

TEST_F(AuComponentScanTest, DebianPluginsGiveSortedMetasWithTheSameReferenceStringsEveryRun)
{
    ostrel_lv2_test::DebianLv2Bundles bundles;
    if (!bundles.available())
        GTEST_SKIP() << "swh-lv2 and x42-plugins are not installed";
    const std::vector<Lv2PluginRecord> records = Lv2PluginScanner::scan(bundles.path());
    // A list of the same path's URIs that does not come from the scan under test, so the URIs
    // found below are checked against something other than the scanner's own records.
    const std::set<std::string> listed = ostrel_lv2_test::lv2lsUris(bundles.path());

    AuComponentScan first(mm());
    first.readAUComponents(records, false);
    AuComponentScan second(mm());
    // Scans the path again instead of reusing the records, so the comparison below also covers the
    // order in which the scanner delivers them.
    second.readAUComponents(Lv2PluginScanner::scan(bundles.path()), false);

    ArrayList* effects = first.getEffectMetas();
    // A floor on the size, because the loop below would pass on an empty list.
    ASSERT_GT(effects->size(), 100u);
    EXPECT_EQ(0u, first.getInstrumentMetas()->size()) << "neither package ships an instrument";
    expectSorted(effects);
    EXPECT_EQ(refStrings(effects), refStrings(second.getEffectMetas()));

    size_t generators = 0;
    // The comparison adds 1 for each generator and 0 for the rest. Every other record must yield
    // exactly one effect, so 120 records with 5 generators would have to give 115.
    for (const Lv2PluginRecord& r : records)
        generators += r.kind == Lv2PluginKind::kGenerator;
    EXPECT_EQ(records.size() - generators, effects->size());

    // A type code, then two four-character codes of letters and digits. The instrument type aumu
    // is not accepted, as instruments belong in the other list.
    const std::regex plain("^(aufx|aumf)_[A-Za-z0-9]{4}_[A-Za-z0-9]{4}$");
    std::set<std::string> unique;
    for (uint32_t i = 0; i < effects->size(); ++i) {
        AudioUnitMeta* m = AudioUnitMeta::cast(effects->get(i));
        const std::string ref = m->refString()->getChars();
        SCOPED_TRACE(ref);
        EXPECT_TRUE(std::regex_match(ref, plain));
        EXPECT_TRUE(unique.insert(ref).second) << "reference strings are unique";
        // Goes back from the reference string to the plug-in. The null check has to stop the test
        // first, since the set lookup builds a std::string from the pointer.
        const char* uri = first.findPluginUri(ref.c_str());
        ASSERT_NE(nullptr, uri);
        EXPECT_TRUE(listed.count(uri)) << uri;
        EXPECT_EQ(0u, AudioUnitMeta::compDescHasOddChars(m->getComponentDescription()));
    }
    // One maker code per author.
    AudioUnitMeta* amp = find(effects, "Steve Harris: Simple amplifier");
    AudioUnitMeta* mapcc = find(effects, "Robin Gareus: MIDI CC Map");
    ASSERT_NE(nullptr, amp);
    ASSERT_NE(nullptr, mapcc);
    EXPECT_EQ("Steve Harris", std::string(amp->getManufacturerName()->getChars()));
    EXPECT_EQ("Simple amplifier", std::string(amp->getAuName()->getChars()));
    EXPECT_EQ(fourCC("aufx"), amp->getComponentDescription().componentType);
    EXPECT_EQ(fourCC("aumf"), mapcc->getComponentDescription().componentType);
    EXPECT_EQ(1u, amp->getVersion()) << "swh states no version";
    // The maker code comes from the author's name alone, which lets plug-ins of one author share
    // it. 12 is the length of "Steve Harris" without the terminating zero.
    EXPECT_EQ(AuComponentScan::codeFromHash(ostrel_plat::MidiEndpointId::fnv1a("Steve Harris", 12)),
              amp->getComponentDescription().componentManufacturer);
}

TEST_F(AuComponentScanTest, TestBundleInstrumentEffectGeneratorAndOwnPlugin)
{
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    AuComponentScan scan(mm());
    // Empties the captured log, so the text taken after the scan was written by the scan.
    logs.take();
    scan.readAUComponents(Lv2PluginScanner::scan(fixture.path()), false);
    const std::string log = logs.take();

    ArrayList* instruments = scan.getInstrumentMetas();
    ASSERT_EQ(1u, instruments->size());
    AudioUnitMeta* synth = AudioUnitMeta::cast(instruments->get(0));
    EXPECT_EQ("Test Maker: Test Synth", std::string(synth->getFullName()->getChars()));
    EXPECT_EQ("Test Synth", std::string(synth->getAuName()->getChars()));
    EXPECT_EQ(fourCC("aumu"), synth->getComponentDescription().componentType);
    // The minor version sits above the low 16 bits and the micro version within them: 2 and 5 give
    // 131072 + 5 = 131077.
    EXPECT_EQ((uint64_t(2) << 16) | 5u, synth->getVersion());
    EXPECT_EQ(0u, synth->getKindFlags()) << "kind bits are the catalogue's to set";
    EXPECT_STREQ("urn:ostrel:test#synth", scan.findPluginUri(synth->refString()->getChars()));

    ArrayList* effects = scan.getEffectMetas();
    std::map<std::string, uint32_t> types;
    for (uint32_t i = 0; i < effects->size(); ++i) {
        AudioUnitMeta* m = AudioUnitMeta::cast(effects->get(i));
        types[m->getFullName()->getChars()] = m->getComponentDescription().componentType;
    }
    // A missing name reads as 0 through the map's [] and so fails the comparison. That access also
    // inserts the name, which is why the absence checks below use count instead.
    EXPECT_EQ(fourCC("aumf"), types["Test Maker: Test Note Filter"]);
    EXPECT_EQ(fourCC("aufx"), types["Test Project: Nameless Maker Gain"]);
    EXPECT_EQ(0u, types.count("Test Maker: Test Oscillator")) << "generators are not offered";
    EXPECT_EQ(0u, types.count("Ostrel: Own Gain")) << "our own plug-ins are not hosted";
    // The total catches an unwanted plug-in that got in under a name not checked above.
    EXPECT_EQ(3u, effects->size());
    expectSorted(effects);
    EXPECT_NE(std::string::npos, log.find("skip ozr plugin..")) << log;
    EXPECT_NE(std::string::npos, log.find("Dispatcher.readAUComponents, AU Effects, num:")) << log;
    // The reference string of the synth entry that the last test gets by passing true. This scan
    // passed false, and a string it does not know gives null.
    EXPECT_EQ(nullptr, scan.findPluginUri("aumu_dls _appl"));
}

// The lists as the application makes them at start-up, from LV2_PATH, on a path holding a
// bundle whose port index is below zero (lilv crashed on it) beside the test bundle: the lists
// are made, without that plug-in. In a child, so a crash fails this test alone.
TEST_F(AuComponentScanTest, ABundleWithAPortIndexBelowZeroIsLeftOutAtStartUp)
{
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    ostrel_lv2_test::HandWrittenLv2Bundle broken("urn:ostrel:test-index#below-zero", "Below Zero",
                                                 ostrel_lv2_test::egAmpPorts("0", "-3", "2"));
    // LV2_PATH separates its directories with a colon, so one scan meets both bundles.
    const std::string path = fixture.path() + ":" + broken.path();
    const ostrel_lv2_test::ChildRun run = ostrel_lv2_test::runInChild([&] {
        // Must come before the scan, which is given no path. The 1 replaces a value already set,
        // and the change stays in the child's environment.
        setenv("LV2_PATH", path.c_str(), 1);
        AuComponentScan scan(mm());
        scan.readAUComponents();
        std::string uris;
        // Only text comes back from the child, so the URIs are joined one per line. A null list,
        // or an entry with no plug-in URI, adds nothing.
        for (ArrayList* list : {scan.getEffectMetas(), scan.getInstrumentMetas()})
            for (uint32_t i = 0; list && i < list->size(); ++i)
                if (const char* uri = scan.findPluginUri(AudioUnitMeta::cast(list->get(i))->refString()->getChars()))
                    uris += std::string(uri) + "\n";
        return uris;
    });
    // Checked before the code is read as a status: when the child did not exit by itself, the code
    // is a signal number.
    ASSERT_TRUE(run.exited) << "the scan was ended by signal " << run.code;
    ASSERT_EQ(run.code, 0) << "the scan failed (a sanitizer reports a crash as status 1)";
    EXPECT_EQ(run.output.find("below-zero"), std::string::npos) << run.output;
    // Without these an empty output would satisfy the check above. They show that the scan went on
    // past the broken bundle.
    for (const char* uri : {"urn:ostrel:test#synth", "urn:ostrel:test#midifx", "urn:ostrel:test#anon"})
        EXPECT_NE(run.output.find(uri), std::string::npos) << uri << " in\n" << run.output;
}

// Two plug-ins whose URIs hash to the same subtype code: the greater URI takes the next code
// of its sequence, whatever order the records come in.
TEST_F(AuComponentScanTest, ClashingCodesGoAgainstTheGreaterUri)
{
    // Maps each code to the first URI that gave it. Four letters or digits allow at most 62^4 =
    // 14,776,336 codes, so the search below must reach a repeat.
    std::unordered_map<uint32_t, std::string> seen;
    std::string a, b;
    for (int i = 0; b.empty(); ++i) {
        const std::string uri = "urn:clash#" + std::to_string(i);
        const uint32_t code = AuComponentScan::codeFromHash(ostrel_plat::MidiEndpointId::fnv1a(uri.data(), uri.size()));
        // emplace leaves an existing entry alone, so on a clash the iterator still points at the
        // earlier URI.
        auto [it, fresh] = seen.emplace(code, uri);
        if (!fresh) {
            // Lesser and greater are by string comparison, not by number: "urn:clash#10" comes
            // before "urn:clash#9".
            a = std::min(it->second, uri);
            b = std::max(it->second, uri);
        }
    }
    std::vector<std::string> refsByOrder[2];
    for (int order = 0; order < 2; ++order) {
        std::vector<Lv2PluginRecord> records = {record(a, "First", "Clash Maker", Lv2PluginKind::kEffect),
                                                record(b, "Second", "Clash Maker", Lv2PluginKind::kEffect)};
        if (order)
            std::swap(records[0], records[1]);
        // A new scan for each order, so codes given out in the first pass cannot affect the
        // second.
        AuComponentScan scan(mm());
        scan.readAUComponents(records, false);
        ASSERT_EQ(2u, scan.getEffectMetas()->size());
        refsByOrder[order] = refStrings(scan.getEffectMetas());
        EXPECT_NE(refsByOrder[order][0], refsByOrder[order][1]);
        // The lesser URI must keep the code straight from its hash in both passes, even when its
        // record comes second.
        const uint32_t plainCode = AuComponentScan::codeFromHash(ostrel_plat::MidiEndpointId::fnv1a(a.data(), a.size()));
        AudioUnitMeta* firstMeta = find(scan.getEffectMetas(), "Clash Maker: First");
        ASSERT_NE(nullptr, firstMeta);
        EXPECT_EQ(plainCode, firstMeta->getComponentDescription().componentSubType);
        EXPECT_STREQ(a.c_str(), scan.findPluginUri(firstMeta->refString()->getChars()));
    }
    EXPECT_EQ(refsByOrder[0], refsByOrder[1]);
}

TEST_F(AuComponentScanTest, CodesVersionsAndNamesFromRecords)
{
    for (uint32_t hash : {0u, 1u, 0xffffffffu, 0x811c9dc5u, 12345678u}) {
        const uint32_t code = AuComponentScan::codeFromHash(hash);
        // Takes the code apart byte by byte. The mask keeps the value within 0 to 255, the range
        // isalnum accepts.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_TRUE(isalnum(int((code >> shift) & 0xff))) << hash;
    }
    Lv2PluginRecord r = record("urn:x", "Unit", "", Lv2PluginKind::kEffect);
    EXPECT_EQ(1u, AuComponentScan::versionOf(r));
    r.hasVersion = true;
    r.minorVersion = 2054;
    r.microVersion = 0;
    EXPECT_EQ(uint64_t(2054) << 16, AuComponentScan::versionOf(r));
    r.minorVersion = -3;
    r.microVersion = 0x12345;
    // The parts are clamped, not masked: -3 becomes 0 and 0x12345 becomes 0xffff. Masking would
    // have given 0xfffd and 0x2345.
    EXPECT_EQ(0xffffu, AuComponentScan::versionOf(r)) << "each part is kept to 16 bits";
    // The author is still empty here, so the name stands alone without the ": " separator.
    EXPECT_EQ("Unit", AuComponentScan::fullNameOf(r));
    r.authorName = "Maker";
    EXPECT_EQ("Maker: Unit", AuComponentScan::fullNameOf(r));
    // 0 stands for no component type, which fits generators being left out of both lists.
    EXPECT_EQ(0u, AuComponentScan::componentTypeOf(record("u", "n", "a", Lv2PluginKind::kGenerator)));
}

TEST_F(AuComponentScanTest, TheDlsSynthIsFluidSynthListedAsTheSystemSynth)
{
    AuComponentScan scan(mm());
    scan.readAUComponents({record("urn:z", "Zynth", "Zed", Lv2PluginKind::kInstrument)}, true);
    ArrayList* instruments = scan.getInstrumentMetas();
    ASSERT_EQ(2u, instruments->size());
    EXPECT_EQ("aumu_dls _appl", refStrings(instruments)[0]) << "sorted: FluidSynth before Zed";
    AudioUnitMeta* dls = AudioUnitMeta::cast(instruments->get(0));
    EXPECT_EQ("FluidSynth", std::string(dls->getManufacturerName()->getChars()));
    EXPECT_EQ("DLS Synth", std::string(dls->getAuName()->getChars()));

    // The scan of the machine lists it exactly when FluidSynth is installed (it is, here).
    AuComponentScan machine(mm());
    machine.readAUComponents();
    const std::vector<std::string> refs = refStrings(machine.getInstrumentMetas());
    const bool listed = std::find(refs.begin(), refs.end(), "aumu_dls _appl") != refs.end();
    EXPECT_EQ(Lv2PluginScanner::fluidSynthAvailable(), listed);
    // The comparison above also holds when both sides are false. This line makes the test need an
    // installed FluidSynth.
    EXPECT_TRUE(listed);
}

} // namespace
} // namespace ostrel_model_test
