// The sampler's definition against a dump of its parameter table written down separately
// (tests/module/sampler/data), its drum-kit variant, the addressing of zone and buffer
// parameters by id and index, and the zone and buffer records: store defaults, streams and
// the undo history with its temporary-file rule.

#include "module/sampler/SamplerFixture.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "model/files/FileUtils.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdavezeParams.h"
#include "module/sampler/ZoneInfo.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_model::BufferInfo;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::ZoneInfo;
using Params = ostrel_module::RuzirIdavezeParams;

// Rows keep the order of the text file, since the table test compares by position. If the file
// can't be opened, the loop never runs and the result is empty, which the caller's check for 169
// rows reports.
std::vector<std::vector<std::string>> goldenRows()
{
    std::ifstream in(ostrel_test::sourcePath("tests/module/sampler/data/RuzirIdavezeParams.txt"));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        // An empty field between two bars is kept, so a nameless parameter keeps its columns in
        // place, but an empty field after the last bar is not: "695|Vol||" gives three fields, the
        // third empty. Rows must therefore end in a filled column wherever the test reads that
        // far.
        while (std::getline(s, f, '|'))
            fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

class SamplerDefinitionTest : public SamplerTest {};

// Walks the definition and the written-down rows side by side, so a parameter that moved fails
// just as a changed one does. The columns are id, name, value type, flags in hex, array size, then
// minimum, maximum and default.
TEST_F(SamplerDefinitionTest, TheParameterTableIsTheWrittenDownOneInOrder)
{
    engine->bind();
    ModuleMeta* meta = RuzirIdaveze::createModuleMeta(engine->mm);
    ASSERT_NE(meta, nullptr);
    const auto golden = goldenRows();
    // Both sizes are asserted, not merely expected: the loop indexes the golden rows by the
    // position in the definition's list, so a shorter file has to stop the test here.
    ASSERT_EQ(golden.size(), 169u);
    ostrel_base::ArrayList* list = meta->getParamMetaList();
    ASSERT_EQ(list->size(), 169u);
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* p = static_cast<ParamMeta*>(list->get(i));
        const auto& g = golden[i];
        // Puts the row's id and name into every failure message of this pass, since the bare
        // values would not tell which of the 169 parameters is wrong.
        SCOPED_TRACE(g[0] + " " + g[1]);
        EXPECT_EQ(std::to_string(p->getParamId()), g[0]);
        // A parameter without a name object counts as having an empty name, to match the empty
        // column that stands for it in the file.
        EXPECT_EQ(std::string(p->getName() ? p->getName()->getChars() : ""), g[1]);
        EXPECT_EQ(std::to_string(p->getValueType()), g[2]);
        // A star in the file leaves that property unchecked. The number is parsed in base 16, with
        // or without a leading 0x.
        if (g[3] != "*") {
            EXPECT_EQ(p->getFlags(), uint32_t(std::stoul(g[3], nullptr, 16)));
        }
        if (g[4] != "*") {
            EXPECT_EQ(std::to_string(p->getArraySize()), g[4]);
        }
        // The value type decides how the limits are read: 0 compares them as floats and 1 as
        // integers. For other types only the minimum is compared, so their rows need nothing after
        // that column.
        if (p->getValueType() == 0) {
            EXPECT_FLOAT_EQ(p->getMinFloat(), std::stof(g[5]));
            EXPECT_FLOAT_EQ(p->getMaxFloat(), std::stof(g[6]));
            EXPECT_FLOAT_EQ(p->getDefaultValue().getFloat(), std::stof(g[7]));
        } else if (p->getValueType() == 1) {
            EXPECT_EQ(p->getMinInt(), std::stoi(g[5]));
            EXPECT_EQ(p->getMaxInt(), std::stoi(g[6]));
            EXPECT_EQ(p->getDefaultValue().getInt(), std::stoi(g[7]));
        } else {
            EXPECT_EQ(p->getMinInt(), std::stoi(g[5]));
        }
    }
    // Zone and buffer values live in the records: no preset slot for them.
    EXPECT_LT(meta->getOffsetForParamId(6006), 0);
    EXPECT_LT(meta->getOffsetForParamId(5050), 0);
    // The contrast to the two checks above: 695 is set on the module itself, so it needs a real
    // slot, and a lookup that gave a negative offset for everything would fail here.
    EXPECT_GE(meta->getOffsetForParamId(695), 0);
    // Two ids share one key name, so a key name alone does not identify a parameter; lookups have
    // to go by id.
    EXPECT_EQ(std::string(meta->getParamMetaById(5009)->getKeyName()->getChars()), "Base Note");
    EXPECT_EQ(std::string(meta->getParamMetaById(5010)->getKeyName()->getChars()), "Base Note");
}

TEST_F(SamplerDefinitionTest, NamesAndPortsInDefinitionOrder)
{
    engine->bind();
    ModuleMeta* meta = RuzirIdaveze::createModuleMeta(engine->mm);
    EXPECT_STREQ(meta->getName()->getChars(), "Brevane");
    EXPECT_STREQ(meta->getShortName()->getChars(), "Brevane");
    EXPECT_STREQ(meta->getRefStr()->getChars(), "Ostl_LiveSampler");
    EXPECT_STREQ(meta->getProtoName()->getChars(), "RuzirIdavezeProto");
    EXPECT_STREQ(meta->getCtlrClassName()->getChars(), "ZCRuzirIdavezeCtlr");
    ostrel_base::ArrayList* ports = meta->getPortMetaList();
    ASSERT_EQ(ports->size(), 17u);
    struct Want {
        const char* name;
        uint32_t id, type, dir, index, channels;
    };
    // The expected ports are built in definition order: eight inputs with ids 1000 to 1007, the
    // MIDI input 191 in the middle, then eight outputs with ids 1064 to 1071, 17 in all.
    std::vector<Want> want;
    for (uint32_t k = 0; k < 8; ++k)
        want.push_back({nullptr, 1000 + k, 2, 0, k, 2});
    want.push_back({"MIDI In", 191, 1, 0, 0, 0});
    for (uint32_t k = 0; k < 8; ++k)
        want.push_back({nullptr, 1064 + k, 2, 1, k, 2});
    for (uint32_t i = 0; i < 17; ++i) {
        auto* p = static_cast<ostrel_model::PortMeta*>(ports->get(i));
        const Want& w = want[i];
        // A null name in the table stands for one made from direction and index, counted from one:
        // direction 0 with index 0 gives "In 1", direction 1 with index 7 gives "Out 8".
        const std::string name = w.name ? w.name : (w.dir ? "Out " : "In ") + std::to_string(w.index + 1);
        EXPECT_EQ(std::string(p->getName()->getChars()), name);
        EXPECT_EQ(p->getPortId(), w.id);
        EXPECT_EQ(p->getType(), w.type);
        EXPECT_EQ(p->getDirection(), w.dir);
        EXPECT_EQ(p->getIndex(), w.index);
        EXPECT_EQ(p->getNumChannels(), w.channels);
    }
    RuzirIdaveze* m = make();
    EXPECT_EQ(m->moduleIsStatic(), 1u);
    EXPECT_EQ(m->getTypeCode(), ostrel_base::fourCC("lvsp"));
}

// The second argument of createModuleMeta picks the variant. It leaves 146 parameters of the full
// table's 169, so 23 are dropped; 631 and 709 stand for those, while 333 shows that the
// neighbouring global ones are not all lost.
TEST_F(SamplerDefinitionTest, TheDrumKitVariantDropsTheFollowingControlsAndRetagsFlags)
{
    engine->bind();
    ModuleMeta* meta = Params::createModuleMeta(engine->mm, true);
    EXPECT_EQ(meta->getParamMetaList()->size(), 146u);
    EXPECT_EQ(meta->getParamMetaById(631), nullptr);
    EXPECT_EQ(meta->getParamMetaById(709), nullptr);
    EXPECT_NE(meta->getParamMetaById(333), nullptr);
    // The flags are compared as whole words, so a bit too many fails as surely as a bit missing.
    // The names are listed as well because a retagged parameter must still be the same one.
    const struct {
        uint32_t id;
        uint32_t flags;
        const char* name;
    } cases[] = {{191, 0xd0, "MIDI Src Port"}, {1071, 0xd0, "Out 8"},     {6001, 0x81018, "RecOn"},
                 {6004, 0x21018, "Loop Multiply"}, {6009, 0x81058, "Input Level"}, {6035, 0x81048, "Zoom Start (%)"},
                 {6007, 0x81010, "Rec Location"}, {6023, 0x81050, "Buffer State"}, {6002, 0x81018, "Rec Enable"},
                 {5050, 0x8104c, "Volume"},       {5006, 0x8105c, "Interval Offset"}, {5065, 0x81058, "Num Voices"},
                 {5075, 0x81048, "Link to Transport"}, {5082, 0x81050, "Play on Rec Stop"},
                 {5003, 0x8104c, "Play"}};
    for (const auto& c : cases) {
        ParamMeta* p = meta->getParamMetaById(c.id);
        // Stops before the pointer is used: a dropped parameter is looked up as null, as the
        // checks on 631 and 709 show.
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->getFlags(), c.flags) << c.id;
        EXPECT_STREQ(p->getName()->getChars(), c.name) << c.id;
    }
}

// Each value is written by id and read back through the offset reader, so an offset cached for the
// wrong parameter shows up as a wrong value. The four values differ from each other to make a
// mix-up between readers visible.
TEST_F(SamplerDefinitionTest, RenderReadsGoThroughTheCachedOffsets)
{
    RuzirIdaveze* m = make();
    m->setParamValue(695, ParamValue::fromFloat(87.5f));
    m->setParamValue(688, ParamValue::fromInt(6));
    m->setParamValue(109, ParamValue::fromInt(1));
    // Element 1 is used instead of element 0 so that the index takes part in both the write and
    // the read, not just the start of the array.
    m->setIndexedParamValue(333, 1, ParamValue::fromFloat(0.25f));
    EXPECT_FLOAT_EQ(m->masterVolumeByOffset(), 87.5f);
    EXPECT_EQ(m->globalParamTypeByOffset(), 6);
    EXPECT_EQ(m->bypassByOffset(), 1);
    EXPECT_FLOAT_EQ(m->audioLevelByOffset(1), 0.25f);
}

// --- addressing ---

class ProbeSampler : public RuzirIdaveze {
public:
    // Notes the hook's arguments and does not call the base version, so whatever the sampler
    // itself does on a change does not run in tests that use this class. Both values are kept as
    // floats, whichever kind they had.
    void paramWasSet(uint32_t id, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue) override
    {
        calls.push_back({id, index, oldValue.asFloat(), newValue.asFloat()});
    }
    struct Call {
        uint32_t id, index;
        float from, to;
    };
    std::vector<Call> calls;
};

TEST_F(SamplerDefinitionTest, ANewModuleCountsOneOfEachAndMakesBuffersOnFirstAccess)
{
    RuzirIdaveze* m = make();
    EXPECT_EQ(m->getNumBuffers(), 1u);
    EXPECT_EQ(m->getNumZones(), 1u);
    // The buffer record is made on first use; the zone record comes with the module (a zone
    // without one could be neither edited nor played).
    EXPECT_EQ(m->getBufferInfoList()->size(), 0u);
    EXPECT_EQ(m->getZoneInfoList()->size(), 1u);
    // Names count from one and channels fit the index modulo 16: index 17 is "B18" on channel 1,
    // index 15 is "B16" on channel 15. The pair around 16 is there to catch a channel that runs on
    // past 15.
    const struct {
        uint32_t numBuffers, index;
        const char* name;
        int32_t channel;
    } cases[] = {{1, 0, "B1", 0}, {20, 17, "B18", 1}, {20, 15, "B16", 15}};
    for (const auto& c : cases) {
        // The count has to be raised first, because getBufferInfo makes a record only for an index
        // below it; the check after the loop shows null for index 20 of 20.
        m->setNumBuffers(c.numBuffers);
        BufferInfo* b = m->getBufferInfo(c.index);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_STREQ(b->getName()->getChars(), c.name);
        EXPECT_EQ(m->getIndexedParamById(6031, c.index).asInt(), c.channel);
        EXPECT_EQ(b->getBufferType(), 2);
        EXPECT_EQ(b->getNumChannels(), 2);
        EXPECT_EQ(b->getLengthInSeconds(), 0.0);
        EXPECT_EQ(b->getColor()->getAlpha(), 0.0f);
        ASSERT_NE(b->getFirstBuffer(), nullptr);
        // 256 times 8 plus 4 is 2,052, and this is the capacity a buffer has before any audio has
        // been put into it.
        EXPECT_EQ(b->getFirstBuffer()->getCapacity(), 256u * 8 + 4);
        EXPECT_EQ(m->getBufferInfo(c.index), b); // made once
    }
    // One past the last valid index: the access that makes records on demand must not make one
    // here.
    EXPECT_EQ(m->getBufferInfo(20), nullptr);
}

TEST_F(SamplerDefinitionTest, ZoneAndBufferIdsAddressTheRecordAtTheIndex)
{
    ProbeSampler* m = make<ProbeSampler>();
    m->setNumZones(2);
    m->setupNewZone(0, 0, 0, 0, 0, 0.0f, 100.0f);
    m->setupNewZone(1, 1, 0, 0, 0, 10.0f, 60.0f);
    // Makes the record on purpose, since a new module has none until first access and the reads
    // below expect the defaults of an existing buffer.
    m->getBufferInfo(0);
    logs.take();
    // Zone 1 was set up with 10 and 60 as its last two arguments, which come back as 5012 and
    // 5014. Index 3 of two zones and index 4 of one buffer are out of range: they read as zero and
    // give one error line each, with the id and the index in it.
    const struct {
        uint32_t id, index;
        float want;
        const char* logged; // an error line the read gives, or null
    } reads[] = {
        {5050, 0, 100.0f, nullptr},  {5012, 1, 10.0f, nullptr},     {5014, 1, 60.0f, nullptr},
        {5001, 1, 1.0f, nullptr},    {5050, 3, 0.0f, "ZEvov.getZoneParm, invalid index! pid: 5050 zi: 3"},
        {6006, 0, 100.0f, nullptr},  {6015, 0, 16.0f, nullptr},     {6019, 0, 20.0f, nullptr},
        {6006, 4, 0.0f, "ZEvov.getBufferParm, invalid index! pid: 6006 zi: 4"},
    };
    for (const auto& r : reads) {
        const ParamValue v = m->getIndexedParamById(r.id, r.index);
        EXPECT_FLOAT_EQ(v.asFloat(), r.want) << r.id << "/" << r.index;
        // Taking the log empties it, so each line is matched with the read that caused it and
        // cannot satisfy a later case.
        const std::string text = logs.take();
        if (r.logged)
            EXPECT_EQ(ostrel_test::occurrences(text, r.logged), 1u) << text;
        else
            EXPECT_EQ(ostrel_test::occurrences(text, "invalid index"), 0u) << text;
    }
    // A missing zone reads integer 0 and a write to it changes nothing.
    EXPECT_TRUE(m->getIndexedParamById(5050, 3).isInt());
    m->setIndexedParamValue(5050, 5, ParamValue::fromFloat(3.0f));
    EXPECT_EQ(m->getZoneInfoList()->size(), 2u);

    // Drops whatever the set-up above recorded, so that the single call counted below can only
    // come from the next write.
    m->calls.clear();
    // The fourth argument is what decides about the hook: with 1 it is called after a write, with
    // the old value 100 and the new 50; with 0, as in the write of 40 further down, the value is
    // stored and the count of calls stays at one.
    m->setParamById(6006, 0, ParamValue::fromFloat(50.0f), 1, 1, 0);
    EXPECT_FLOAT_EQ(m->getIndexedParamById(6006, 0).asFloat(), 50.0f);
    ASSERT_EQ(m->calls.size(), 1u);
    EXPECT_EQ(m->calls[0].id, 6006u);
    EXPECT_FLOAT_EQ(m->calls[0].from, 100.0f);
    EXPECT_FLOAT_EQ(m->calls[0].to, 50.0f);
    m->setParamById(6006, 0, ParamValue::fromFloat(40.0f), 0, 1, 0);
    EXPECT_EQ(m->calls.size(), 1u); // not from a controller: no hook
    EXPECT_FLOAT_EQ(m->getIndexedParamById(6006, 0).asFloat(), 40.0f);

    // 5999 and 6000 are inside the routing ranges' gap: refused, and read by the base.
    logs.take();
    // Both writes pass 1 as fourth argument, which did call the hook for 6006. The count staying
    // at one and the reads giving 0 instead of 7 show that the ids are turned away before anything
    // is stored.
    m->setParamById(5999, 0, ParamValue::fromInt(7), 1, 1, 0);
    m->setParamById(6000, 0, ParamValue::fromInt(7), 1, 1, 0);
    EXPECT_EQ(m->calls.size(), 1u);
    EXPECT_EQ(m->getIndexedParamById(6000, 0).asInt(), 0);
    EXPECT_EQ(m->getIndexedParamById(5999, 0).asInt(), 0);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "ZEvov.get"), 0u);
}

// The store table the by-index reads use follows every way a record enters, changes or leaves
// a list: each step is checked through a read by id and the table entry against the list.
TEST_F(SamplerDefinitionTest, TheStoreTableFollowsEveryRecordChange)
{
    RuzirIdaveze* m = make();
    engine->bind();
    // Compares table and lists slot by slot, one slot beyond the three in use. A dynamic_cast of a
    // null entry gives null, so a slot without a record expects a null store in the table, not a
    // stale one.
    auto tableMatchesLists = [&] {
        for (uint32_t i = 0; i < 4; ++i) {
            auto* z = dynamic_cast<ZoneInfo*>(m->getZoneInfoList()->get(i));
            auto* b = dynamic_cast<BufferInfo*>(m->getBufferInfoList()->get(i));
            EXPECT_EQ(m->getZoneStoreEntry(i), z ? z->getStore() : nullptr) << "zone " << i;
            EXPECT_EQ(m->getBufferStoreEntry(i), b ? b->getStore() : nullptr) << "buffer " << i;
        }
    };
    m->setNumZones(3);
    m->setNumBuffers(3);
    // Added: a zone by its set-up, a buffer on first access.
    m->setupNewZone(1, 0, 0, 0, 0, 10.0f, 60.0f);
    m->getBufferInfo(2);
    tableMatchesLists();
    EXPECT_FLOAT_EQ(m->getIndexedParamById(5012, 1).asFloat(), 10.0f);
    EXPECT_FLOAT_EQ(m->getIndexedParamById(6019, 2).asFloat(), 20.0f);
    // Set up again in place: the same record, the new values.
    m->setupNewZone(1, 0, 0, 0, 0, 20.0f, 60.0f);
    tableMatchesLists();
    EXPECT_FLOAT_EQ(m->getIndexedParamById(5012, 1).asFloat(), 20.0f);
    // Replaced by another record.
    ZoneInfo* other = ZoneInfo::createWithDefaults(engine->mm);
    // The 33 here and the 44 below differ from the default of 100 for both ids, so the later reads
    // tell which record answered.
    other->setZoneParam(5050, ParamValue::fromFloat(33.0f));
    m->putZoneRecord(1, other);
    BufferInfo* otherBuffer = BufferInfo::create(engine->mm);
    // A created record has an empty store, so the defaults are filled in by hand; for the zone
    // above, createWithDefaults has done it already.
    otherBuffer->setDefaultValuesForAllParams();
    otherBuffer->setBufferParam(6006, ParamValue::fromFloat(44.0f));
    m->putBufferRecord(2, otherBuffer);
    tableMatchesLists();
    EXPECT_FLOAT_EQ(m->getIndexedParamById(5050, 1).asFloat(), 33.0f);
    EXPECT_FLOAT_EQ(m->getIndexedParamById(6006, 2).asFloat(), 44.0f);
    // Removed: the read is the missing record's, with its line.
    logs.take();
    m->putZoneRecord(1, nullptr);
    tableMatchesLists();
    EXPECT_TRUE(m->getIndexedParamById(5050, 1).isInt());
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "ZEvov.getZoneParm, invalid index! pid: 5050 zi: 1"), 1u);
    // Records read from a stream and put straight into the lists: the table is taken again.
    auto* streamed = dynamic_cast<ZoneInfo*>(
        ostrel_test::readBinaryRoot(engine->mm, ostrel_test::writeBinary(engine->mm, other)));
    ASSERT_NE(streamed, nullptr);
    // Setting the list entry directly bypasses putZoneRecord, and the list knows nothing of the
    // table. Until refreshStoreTables runs, entry 0 would still be the store of the record just
    // replaced, so code that fills the lists itself must call it before any read by index.
    m->getZoneInfoList()->set(0, streamed);
    m->refreshStoreTables();
    tableMatchesLists();
    EXPECT_FLOAT_EQ(m->getIndexedParamById(5050, 0).asFloat(), 33.0f);
    // Past the table the lists answer.
    const uint32_t beyond = RuzirIdaveze::kStoreTableSize + 2;
    // The count is one more than the index, as the last valid index is the count minus one. The
    // index lies beyond the table's end, so the 30 read back can only have come through the list.
    m->setNumZones(beyond + 1);
    m->setupNewZone(beyond, 0, 0, 0, 0, 30.0f, 60.0f);
    EXPECT_FLOAT_EQ(m->getIndexedParamById(5012, beyond).asFloat(), 30.0f);
}

// --- records ---

TEST_F(SamplerDefinitionTest, StoresStartFromTheDefinitionExceptWhereTheRecordsSayOtherwise)
{
    engine->bind();
    ZoneInfo* zone = ZoneInfo::create(engine->mm);
    EXPECT_EQ(zone->getStore()->getCount(), 0u);
    // The first capacity is 41, yet the defaults bring the count to 82, so filling them in also
    // makes the store grow.
    EXPECT_EQ(zone->getStore()->getCapacity(), 41u);
    zone->setDefaultValuesForAllParams();
    EXPECT_EQ(zone->getStore()->getCount(), 82u);
    BufferInfo* buffer = BufferInfo::create(engine->mm);
    EXPECT_EQ(buffer->getSampleRate(), 44100.0f);
    EXPECT_EQ(buffer->getStore()->getCount(), 0u);
    buffer->setDefaultValuesForAllParams();
    const struct {
        uint32_t id;
        bool isFloat;
        float value;
    } cases[] = {{5019, true, -20.0f}, {5026, false, 0},    {5073, false, 0},   {5062, true, -90.0f},
                 {5004, false, 1},     {5050, true, 100.0f}, {5016, false, 0},  {5068, false, 0},
                 {5071, false, 0},     {5077, true, -1.0f}, {6015, false, 16}, {6019, true, 20.0f},
                 {6023, false, 1},     {6012, false, 0},    {6006, true, 100.0f}, {6025, false, 1},
                 {6037, false, 0},     {6038, false, 0},    {6041, false, 0},   {6036, true, 100.0f}};
    for (const auto& c : cases) {
        // Ids below 6000 belong to the zone record and the others to the buffer record, so one
        // table can serve both.
        const ParamValue v = c.id < 6000 ? zone->getZoneParam(c.id) : buffer->getBufferParam(c.id);
        // Entries the defaults leave out read as zero (of whichever kind the store grew with).
        if (c.isFloat || c.value != 0.0f) {
            EXPECT_EQ(v.isFloat(), c.isFloat) << c.id;
        }
        // Compared as float whatever the kind: the integer 16 of 6015 matches 16.0 in the table.
        // The kind itself is only tested above, and only where an entry is known to be stored.
        EXPECT_FLOAT_EQ(v.asFloat(), c.value) << c.id;
    }
}

TEST_F(SamplerDefinitionTest, RecordsTravelThroughAStreamWithTheirStoredFields)
{
    engine->bind();
    ZoneInfo* zone = ZoneInfo::createWithDefaults(engine->mm);
    zone->setNameChars("Z4");
    zone->setZoneParam(5050, ParamValue::fromFloat(42.0f));
    // A value unlike the one a fresh record carries: the record read back has 7, not 3, which is
    // how the test sees that the word stayed behind.
    zone->setFlagWord(3);
    BufferInfo* buffer = BufferInfo::create(engine->mm);
    buffer->setDefaultValuesForAllParams();
    buffer->setNameChars("B2");
    buffer->setColor(ostrel_base::Color::create(engine->mm, 0.5f, 0.25f, 0.0f, 1.0f));
    buffer->setFile(ostrel_base::String::create(engine->mm, "/x/y.wav"));
    buffer->setLengthInSeconds(2.5);
    buffer->setNumChannels(1);
    buffer->setBufferType(1);
    buffer->setSampleRate(48000.0f);
    buffer->setPathList(pathsOf({"/x/y.wav"}));
    buffer->setBufferParam(6006, ParamValue::fromFloat(33.0f));
    buffer->addHistoryPath(ostrel_base::String::create(engine->mm, "/tmp/h.wav"));

    // Writes the record to bytes and reads a new object from them. The cast gives null if the
    // stream yields another class, so the assertion below covers a wrong type as well as a failed
    // read.
    auto* z2 = dynamic_cast<ZoneInfo*>(ostrel_test::readBinaryRoot(engine->mm, ostrel_test::writeBinary(engine->mm, zone)));
    ASSERT_NE(z2, nullptr);
    EXPECT_STREQ(z2->getName()->getChars(), "Z4");
    EXPECT_FLOAT_EQ(z2->getZoneParam(5050).asFloat(), 42.0f);
    EXPECT_EQ(z2->getFlagWord(), 7u); // not streamed
    auto* b2 = dynamic_cast<BufferInfo*>(ostrel_test::readBinaryRoot(engine->mm, ostrel_test::writeBinary(engine->mm, buffer)));
    ASSERT_NE(b2, nullptr);
    EXPECT_STREQ(b2->getName()->getChars(), "B2");
    EXPECT_FLOAT_EQ(b2->getColor()->getGreen(), 0.25f);
    EXPECT_STREQ(b2->getFile()->getChars(), "/x/y.wav");
    EXPECT_EQ(b2->getLengthInSeconds(), 2.5);
    EXPECT_EQ(b2->getNumChannels(), 1);
    EXPECT_EQ(b2->getBufferType(), 1);
    EXPECT_EQ(b2->getSampleRate(), 48000.0f);
    ASSERT_NE(b2->getPathList(), nullptr);
    EXPECT_EQ(b2->getPathList()->size(), 1u);
    EXPECT_FLOAT_EQ(b2->getBufferParam(6006).asFloat(), 33.0f);
    EXPECT_EQ(b2->getHistory()->size(), 0u); // the history is not streamed
    // A clone keeps the stored fields, not the sample rate.
    auto* b3 = static_cast<BufferInfo*>(buffer->clone());
    // 44100 is what create sets; the stream above carried the 48000 across. Code that clones a
    // record has to set the rate itself if it matters.
    EXPECT_EQ(b3->getSampleRate(), 44100.0f);
    EXPECT_EQ(b3->getLengthInSeconds(), 2.5);
    EXPECT_FLOAT_EQ(b3->getBufferParam(6006).asFloat(), 33.0f);
}

// Records of an older writer whose own segment ended early: a zone without its store reads
// the full set of defaults, a buffer without its sample rate reads 0.0 (an init gives 44100).
TEST_F(SamplerDefinitionTest, ShortenedRecordsReadDefaultsForWhatTheyLack)
{
    engine->bind();
    ZoneInfo* zone = ZoneInfo::createWithDefaults(engine->mm);
    zone->setZoneParam(5050, ParamValue::fromFloat(42.0f));
    const ostrel_test::Bytes zoneBytes = ostrel_test::writeBinary(engine->mm, zone);
    // The last argument is how much is taken off the end of the record's own segment. For a zone 4
    // removes the store; for a buffer 4 removes only the sample rate, and 12 takes the slice
    // analysis and the store with it.
    auto* z2 = dynamic_cast<ZoneInfo*>(ostrel_test::readBinaryRoot(
        engine->mm, ostrel_test::cutLastRecord(zoneBytes, zone->streamSize(), ZoneInfo::kSegmentSize, 4)));
    ASSERT_NE(z2, nullptr);
    ASSERT_NE(z2->getStore(), nullptr);
    EXPECT_EQ(z2->getStore()->getCount(), 82u);
    EXPECT_FLOAT_EQ(z2->getZoneParam(5050).asFloat(), 100.0f); // the default, not the 42 cut off
    // This default and the next are not zero, so they also fail for a store that is present but
    // was never filled.
    EXPECT_EQ(z2->getZoneParam(5004).asInt(), 1);
    EXPECT_FLOAT_EQ(z2->getZoneParam(5077).asFloat(), -1.0f);

    BufferInfo* buffer = BufferInfo::create(engine->mm);
    buffer->setDefaultValuesForAllParams();
    buffer->setNameChars("B3");
    buffer->setLengthInSeconds(1.5);
    buffer->setNumChannels(1);
    buffer->setSampleRate(48000.0f);
    buffer->setBufferParam(6006, ParamValue::fromFloat(33.0f));
    const ostrel_test::Bytes bufferBytes = ostrel_test::writeBinary(engine->mm, buffer);
    // Measured once, because both cuts below start from the same full bytes.
    const uint32_t size = buffer->streamSize();
    auto* b2 = dynamic_cast<BufferInfo*>(ostrel_test::readBinaryRoot(
        engine->mm, ostrel_test::cutLastRecord(bufferBytes, size, BufferInfo::kSegmentSize, 4)));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->getSampleRate(), 0.0f);
    EXPECT_STREQ(b2->getName()->getChars(), "B3");
    EXPECT_EQ(b2->getLengthInSeconds(), 1.5);
    EXPECT_EQ(b2->getNumChannels(), 1);
    EXPECT_FLOAT_EQ(b2->getBufferParam(6006).asFloat(), 33.0f); // the store came before the cut
    // Cut back to the store as well (store, slice analysis and rate gone): defaults again.
    auto* b3 = dynamic_cast<BufferInfo*>(ostrel_test::readBinaryRoot(
        engine->mm, ostrel_test::cutLastRecord(bufferBytes, size, BufferInfo::kSegmentSize, 12)));
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->getSampleRate(), 0.0f);
    // All three defaults checked here are non-zero, and the last must be 100 instead of the 33
    // written, so neither an empty store nor a leftover of the old one passes.
    EXPECT_EQ(b3->getBufferParam(6015).asInt(), 16);
    EXPECT_FLOAT_EQ(b3->getBufferParam(6019).asFloat(), 20.0f);
    EXPECT_FLOAT_EQ(b3->getBufferParam(6006).asFloat(), 100.0f);
}

// The cursor is an index into the list and stands on the entry in use. Adding puts the path right
// behind it and moves onto it; stepping moves it by one and hands back the entry reached, or null
// at the end.
TEST_F(SamplerDefinitionTest, TheUndoHistoryInsertsAfterTheCursor)
{
    engine->bind();
    BufferInfo* b = BufferInfo::create(engine->mm);
    auto s = [&](const char* t) { return ostrel_base::String::create(engine->mm, t); };
    EXPECT_EQ(b->currentHistoryPath(), nullptr);
    b->addHistoryPath(s("A"));
    b->addHistoryPath(s("B"));
    EXPECT_EQ(b->getHistoryCursor(), 1);
    ASSERT_NE(b->stepBack(), nullptr);
    EXPECT_STREQ(b->currentHistoryPath()->getChars(), "A");
    EXPECT_FALSE(b->canStepBack());
    // A refused step must leave the cursor where it is. The next add proves it: C lands directly
    // behind A.
    EXPECT_EQ(b->stepBack(), nullptr);
    b->addHistoryPath(s("C"));
    std::string order;
    for (uint32_t i = 0; i < b->getHistory()->size(); ++i)
        order += static_cast<ostrel_base::String*>(b->getHistory()->get(i))->getChars();
    // B was ahead of the cursor when C was added and is still there, so adding after a step back
    // does not discard the entries that could be stepped forward to.
    EXPECT_EQ(order, "ACB");
    EXPECT_STREQ(b->currentHistoryPath()->getChars(), "C");
    EXPECT_TRUE(b->canStepForward());
    EXPECT_STREQ(b->stepForward()->getChars(), "B");
    EXPECT_FALSE(b->canStepForward());
    int32_t position = 0, count = 0;
    // The position counts from one for display: the cursor now stands on index 2 of three entries,
    // which is reported as 3 of 3.
    b->historyPosition(&position, &count);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(count, 3);
}

// Temporary files are those whose real place is inside this user's temporary folder: a path
// that merely starts with it, or leads out of it by ".." or a link, is not one.
TEST_F(SamplerDefinitionTest, OnlyHistoryFilesReallyInOurTemporaryFolderCount)
{
    engine->bind();
    const std::string tmp = ostrel_model::FileUtils::getTempFolder();
    ASSERT_FALSE(tmp.empty());
    std::filesystem::create_directories(tmp);
    const std::string inside = tmp + "/loop-undo-1.wav";
    const std::string outside = home.path() + "/kept.wav";
    // The unnamed stream closes at the end of the statement, so the file exists on disk with its
    // content before its real place is looked up.
    std::ofstream(inside) << "x";
    std::ofstream(outside) << "x";
    const std::string link = tmp + "/link-out.wav";
    // Clears a link left by a run that was cut short, since create_symlink throws if the name is
    // taken. Removing a name that does not exist is no error.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(outside, link);
    // The second path leaves the folder and comes back, so it counts; the fourth starts with the
    // folder's name but ends beside it. The link lies inside but leads to the file in the home
    // folder, and the missing file has no real place at all. The second case needs a folder path
    // without a trailing slash, because filename() would be empty otherwise.
    const struct {
        std::string path;
        bool temporary;
    } cases[] = {{inside, true},
                 {tmp + "/../" + std::filesystem::path(tmp).filename().string() + "/loop-undo-1.wav", true},
                 {outside, false},
                 {tmp + "/../kept.wav", false},
                 {"/var/../" + outside, false},
                 {link, false},
                 {tmp + "/missing.wav", false}};
    BufferInfo* b = BufferInfo::create(engine->mm);
    for (const auto& c : cases)
        b->addHistoryPath(ostrel_base::String::create(engine->mm, c.path.c_str()));
    ostrel_base::ArrayList* temps = b->temporaryHistoryFiles();
    std::vector<std::string> got;
    for (uint32_t i = 0; i < temps->size(); ++i)
        got.push_back(static_cast<ostrel_base::String*>(temps->get(i))->getChars());
    // Derived from the same table, so a new case needs no change here. Comparing the lists whole
    // also checks that order is kept and that paths come back as they were added, not in their
    // resolved form.
    std::vector<std::string> want;
    for (const auto& c : cases)
        if (c.temporary)
            want.push_back(c.path);
    EXPECT_EQ(got, want);
    // These two lie in the real temporary folder and would outlive the test. Removing the link
    // does not touch the file it points to.
    std::filesystem::remove(link);
    std::filesystem::remove(inside);
}

} // namespace
} // namespace ostrel_sampler_test
