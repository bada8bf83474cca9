// The plug-in unit description: name split, order, reference strings, both stream forms with a
// configuration list, and clones.

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "model/framework/ModuleIoConfig.h"
#include "module/audio/AudioUnitMeta.h"

#include <gtest/gtest.h>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::fourCC;
using ostrel_base::String;
using ostrel_model::AudioComponentDescription;
using ostrel_model::AudioUnitMeta;
using ostrel_model::ModuleIoConfig;

// A null String comes out as "<null>", so a missing name fails a comparison with readable text
// instead of crashing, and stays distinct from an empty name.
std::string text(String* s) { return s ? s->getChars() : "<null>"; }

AudioComponentDescription desc(uint32_t type, uint32_t sub, uint32_t maker, uint32_t flags = 0, uint32_t mask = 0)
{
    AudioComponentDescription d;
    d.componentType = type;
    d.componentSubType = sub;
    d.componentManufacturer = maker;
    d.componentFlags = flags;
    d.componentFlagsMask = mask;
    return d;
}

// Offers two builders: meta() sets names alone, enough for the ordering tests, while cacheMeta()
// fills in what the stream and clone tests compare afterwards.
class AudioUnitMetaTest : public RegistrarTest {
protected:
    // The split index that setNamesFromFullName returns is dropped here; the split itself has its
    // own test. The meta is handed out without a retain, so a test that must hold on to it takes
    // its own reference.
    AudioUnitMeta* meta(const char* fullName)
    {
        AudioUnitMeta* m = AudioUnitMeta::create(mm());
        m->setNamesFromFullName(String::create(mm(), fullName));
        return m;
    }

    // A cache meta: description with flags, names, kind bits, a version past 32 bits and two
    // channel configurations.
    AudioUnitMeta* cacheMeta()
    {
        AudioUnitMeta* m = meta("Maker: Unit");
        // Flags 7 and mask 9 are non-zero on purpose: a stream that drops them gives 0 and a clone
        // that keeps them gives 7, so the two outcomes can be told apart.
        m->setComponentDescription(desc(fourCC("aumf"), fourCC("Ab12"), fourCC("Zx9q"), 7, 9));
        m->setKindFlags(AudioUnitMeta::kKindEffect | AudioUnitMeta::kKindMusicEffect);
        // The value is 0x300020005. Cut to 32 bits it would come back as 0x20005, and the version
        // comparison would fail.
        m->setVersion((uint64_t(3) << 32) | 0x20005);
        ArrayList* list = ArrayList::create(mm(), 2);
        list->add(ModuleIoConfig::createWithChannels(mm(), "1 Stereo Input, 1 Stereo Output", 2, 2));
        list->add(ModuleIoConfig::createforMulti(mm(), "No Input, 4 Stereo Outputs", 0, 0, 4, 2));
        m->setIoConfigList(list);
        return m;
    }

    // Leaves out the component flags and the configuration list, because streams and clones treat
    // these differently; each test checks them itself. Names are compared as text, so separate
    // String objects with equal content pass.
    void expectSameButFlags(AudioUnitMeta* a, AudioUnitMeta* b)
    {
        const AudioComponentDescription da = a->getComponentDescription();
        const AudioComponentDescription db = b->getComponentDescription();
        EXPECT_EQ(da.componentType, db.componentType);
        EXPECT_EQ(da.componentSubType, db.componentSubType);
        EXPECT_EQ(da.componentManufacturer, db.componentManufacturer);
        EXPECT_EQ(text(a->getFullName()), text(b->getFullName()));
        EXPECT_EQ(text(a->getAuName()), text(b->getAuName()));
        EXPECT_EQ(text(a->getManufacturerName()), text(b->getManufacturerName()));
        EXPECT_EQ(a->getKindFlags(), b->getKindFlags());
        EXPECT_EQ(a->getVersion(), b->getVersion());
    }
};

// The split tries ": " first and a bare ":" second. A separator counts only past index 0 and with
// text after it; if neither fits, maker and unit both become the full name.
TEST_F(AudioUnitMetaTest, FullNameSplitsAtColonBlankThenColon)
{
    struct Case {
        const char* full;
        const char* maker;
        const char* unit;
        // Position of the separator used, which is also the maker's length: 12 for "Steve Harris".
        // It is -1 when the name was not split.
        int32_t index;
    };
    const Case cases[] = {
        {"Steve Harris: Amplifier", "Steve Harris", "Amplifier", 12},
        {"Maker:Unit", "Maker", "Unit", 5},
        {"A:B: C", "A:B", "C", 3},             // ": " wins over an earlier ":"
        {": Unit", ": Unit", ": Unit", -1},    // a separator at the start does not count
        {":Unit", ":Unit", ":Unit", -1},
        {"Maker:", "Maker:", "Maker:", -1},    // nothing follows the only separator
        {"Maker: ", "Maker", " ", 5},          // ": " ends the name, so ":" splits it
        {"Plain Name", "Plain Name", "Plain Name", -1},
        {"", "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        // A fresh meta for each case, so names left by the previous one cannot hide a field that
        // was not set.
        AudioUnitMeta* m = AudioUnitMeta::create(mm());
        EXPECT_EQ(c.index, m->setNamesFromFullName(String::create(mm(), c.full)));
        EXPECT_EQ(c.full, text(m->getFullName()));
        EXPECT_EQ(c.maker, text(m->getManufacturerName()));
        EXPECT_EQ(c.unit, text(m->getAuName()));
    }
}

TEST_F(AudioUnitMetaTest, CompareToOrdersByMakerThenUnit)
{
    // The units alone would order these the other way round (Zeta after Alpha), so a negative
    // result shows that the maker is compared first.
    EXPECT_LT(meta("Alpha: Zeta")->compareTo(meta("Beta: Alpha")), 0);
    EXPECT_GT(meta("Beta: Alpha")->compareTo(meta("Alpha: Zeta")), 0);
    EXPECT_LT(meta("Same: Alpha")->compareTo(meta("Same: Beta")), 0);
    EXPECT_EQ(0, meta("Same: Unit")->compareTo(meta("Same: Unit")));
    // A meta without names sorts first; another class is refused.
    EXPECT_LT(AudioUnitMeta::create(mm())->compareTo(meta("A: B")), 0);
    // Empties the log, so the message looked for below can only come from the comparison with the
    // String.
    logs.take();
    // The result 0 here means refused, not equal; only the log line tells the two apart.
    EXPECT_EQ(0, meta("A: B")->compareTo(String::create(mm(), "A: B")));
    EXPECT_NE(std::string::npos, logs.take().find("AudioUnitMeta.compareTo, other object is not an AudioUnitMeta"));

    ArrayList* list = ArrayList::create(mm(), 4);
    for (const char* name : {"Zed: One", "Abc: Two", "Abc: One", "Mid: Unit"})
        list->add(meta(name));
    // Both "Abc" entries share a maker and were added with "Two" first, so the sorted list also
    // shows the unit deciding between equal makers.
    list->sort();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list->size(); ++i)
        names.push_back(text(AudioUnitMeta::cast(list->get(i))->getFullName()));
    EXPECT_EQ((std::vector<std::string>{"Abc: One", "Abc: Two", "Mid: Unit", "Zed: One"}), names);
}

TEST_F(AudioUnitMetaTest, ReferenceStrings)
{
    struct Case {
        AudioComponentDescription d;
        const char* ref;
        bool odd;   // a code byte fails isprint
        bool warns; // the escaped form was taken
    };
    // The hexadecimal makers are their character codes: H, p, N, o are 48, 70, 4e, 6f. In the last
    // row the subtype bytes 41 42 01 43 read backwards as C, \x01, B, A. The maker's backslash is
    // printable, yet it is escaped as \x5c too.
    const Case cases[] = {
        {desc(fourCC("aumu"), fourCC("dls "), fourCC("appl")), "aumu_dls _appl", false, false},
        {desc(fourCC("aufx"), fourCC("Ab12"), fourCC("Zx9q")), "aufx_Ab12_Zx9q", false, false},
        // Numbered makers: hexadecimal without leading zeros, 'aumf' listed as "aufx"; this
        // form comes first, whatever bytes the subtype holds.
        {desc(fourCC("aumu"), 0x0000abcd, fourCC("HpNo")), "aumu_abcd_48704e6f", true, false},
        {desc(fourCC("aumf"), 0x12, fourCC("PiMa")), "aufx_12_50694d61", true, false},
        // One unprintable byte: all three codes escaped, last character first.
        {desc(fourCC("aufx"), 0x41420143, fourCC("a\\bc")), "xfua_C\\x01BA_cb\\x5ca", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        logs.take();
        // Odd bytes alone do not bring the warning: the numbered makers' rows have them but take
        // the hexadecimal form, so odd and warns are checked separately.
        EXPECT_EQ(c.odd ? 1u : 0u, AudioUnitMeta::compDescHasOddChars(c.d));
        EXPECT_EQ(c.ref, text(AudioUnitMeta::createRefString(mm(), c.d)));
        EXPECT_EQ(c.warns, logs.take().find("WARN: odd chars found in AU comp descr!") != std::string::npos);
        AudioUnitMeta* m = AudioUnitMeta::create(mm());
        m->setComponentDescription(c.d);
        // The reference string asked of a meta must match the one built straight from its
        // description.
        EXPECT_EQ(c.ref, text(m->refString()));
    }
}

TEST_F(AudioUnitMetaTest, RoundTripsInBothFormsWithItsConfigurationList)
{
    AudioUnitMeta* original = cacheMeta();
    // Held across both passes, since each one compares its result with this same object; released
    // after the loop.
    original->retain();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        AudioUnitMeta* back = nullptr;
        uint32_t error = 0;
        if (binary) {
            const Bytes bytes = writeBinary(original, &error);
            EXPECT_EQ(0u, error);
            const std::vector<ostrel_base::Object*> objects = readBinary(bytes, &error);
            EXPECT_EQ(0u, error);
            // The meta is taken from the end of the list of objects read, not the front.
            back = objects.empty() ? nullptr : AudioUnitMeta::cast(objects.back());
        } else {
            const std::string path = writeText(original, &error);
            EXPECT_EQ(0u, error);
            back = AudioUnitMeta::cast(readText(path, AudioUnitMeta::kTypeCode));
        }
        // Stops the test here, because the checks below dereference the result.
        ASSERT_NE(nullptr, back);
        expectSameButFlags(original, back);
        // Neither form carries the flags or the mask: the 7 and 9 set by cacheMeta() come back as
        // 0.
        EXPECT_EQ(0u, back->getComponentDescription().componentFlags);
        EXPECT_EQ(0u, back->getComponentDescription().componentFlagsMask);
        ArrayList* list = back->getIoConfigList();
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(2u, list->size());
        ModuleIoConfig* second = ModuleIoConfig::cast(list->get(1));
        ASSERT_NE(nullptr, second);
        EXPECT_EQ("No Input, 4 Stereo Outputs", text(second->getName()));
        EXPECT_EQ(4u, second->getNumOutputBuses());
        // Buses count from zero, so 3 is the last of the four stereo outputs.
        EXPECT_EQ(2u, second->getOutputBusChannels(3));
    }
    original->release();
}

TEST_F(AudioUnitMetaTest, ConfigurationEntriesOfAnotherClassAreDroppedWhenRead)
{
    AudioUnitMeta* original = cacheMeta();
    // The String becomes the third entry, index 2, which is the number the log message names.
    // Writing accepts it; the entry is dropped on reading.
    original->getIoConfigList()->add(String::create(mm(), "not a configuration"));
    uint32_t error = 0;
    const std::vector<ostrel_base::Object*> objects = readBinary(writeBinary(original, &error), &error);
    ASSERT_FALSE(objects.empty());
    AudioUnitMeta* back = AudioUnitMeta::cast(objects.back());
    ASSERT_NE(nullptr, back);
    ASSERT_NE(nullptr, back->getIoConfigList());
    // The two real configurations survive, so one foreign entry does not cost the whole list.
    EXPECT_EQ(2u, back->getIoConfigList()->size());
    EXPECT_NE(std::string::npos, logs.take().find("io config 2 is not a ModuleIoConfig, skipped"));
}

TEST_F(AudioUnitMetaTest, CloneKeepsEverythingButTheConfigurationList)
{
    AudioUnitMeta* original = cacheMeta();
    AudioUnitMeta* copy = original->clone();
    ASSERT_NE(nullptr, copy);
    expectSameButFlags(original, copy);
    // Unlike a stream, a clone keeps the component flags.
    EXPECT_EQ(7u, copy->getComponentDescription().componentFlags);
    EXPECT_EQ(nullptr, copy->getIoConfigList());
    // Compares pointers, not text: the clone must own a different String object, while
    // expectSameButFlags has already shown the content to be equal.
    EXPECT_NE(original->getFullName(), copy->getFullName()) << "names are copied, not shared";
}

TEST_F(AudioUnitMetaTest, TypeTests)
{
    EXPECT_TRUE(AudioUnitMeta::isInstrumentType(fourCC("aumu")));
    EXPECT_TRUE(AudioUnitMeta::isGeneratorType(fourCC("augn")));
    // Three type codes count as effects; instruments and generators are checked below as not being
    // among them.
    for (uint32_t type : {fourCC("aufx"), fourCC("aumf"), fourCC("aumx")})
        EXPECT_TRUE(AudioUnitMeta::isEffectType(type));
    EXPECT_FALSE(AudioUnitMeta::isEffectType(fourCC("aumu")));
    EXPECT_FALSE(AudioUnitMeta::isEffectType(fourCC("augn")));
}

} // namespace
} // namespace ostrel_model_test
