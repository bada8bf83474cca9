// Module type definitions: finalising (offsets, lookup map, randomizable pairs), lookups, the
// remap table, ports, clone, and the stream form with short records and damaged lists.

#include "model/framework/MetaFixture.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"

#include <vector>

using namespace ostrel_base;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::PortMeta;

namespace ostrel_model_test {
namespace {

// Flattens an array of values into integers for comparison. A null array gives an empty vector
// just like an array without entries, so a test that cares about the difference has to check the
// pointer itself.
std::vector<int32_t> values(ParamValueArray* a)
{
    std::vector<int32_t> v;
    for (uint32_t i = 0; a && i < a->getCount(); ++i)
        v.push_back(a->getValue(i).getInt());
    return v;
}

// Offsets in list order, with -1 for parameters that are not stored. Reads the definitions
// directly, not through the lookup map.
std::vector<int32_t> offsets(ModuleMeta* m)
{
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < m->getParamCount(); ++i)
        v.push_back(m->getParamMetaAt(i)->getOffset());
    return v;
}

// Builds definitions, ports and raw stream records for the tests below. What it creates belongs to
// the test's memory manager, so nothing is released by hand unless a test retained it.
class ModuleMetaTest : public MetaTest {
protected:
    String* str(const char* text) { return String::create(mm(), text); }

    // An integer parameter with a range of 0 to 127. Flag 0x1000 keeps it out of the stored
    // values, and 0x10000 puts it on the randomizable list. An array size of 0 counts as a single
    // value.
    ParamMeta* param(uint32_t id, uint32_t flags = 0, uint32_t arraySize = 0)
    {
        ParamMeta* p = ParamMeta::createWithName(mm(), ("P" + std::to_string(id)).c_str(), id);
        p->setFlags(flags);
        p->setArraySize(arraySize);
        p->setValueType(ParamMeta::kValueInt);
        p->setMinInt(0);
        p->setMaxInt(127);
        // The default is the id, so two definitions mixed up in a copy differ in their default
        // too. For large ids it lies outside the range, and 4294967295 becomes -1.
        p->setDefaultInt(int32_t(id));
        return p;
    }

    // Index and id are separate numbers: "LFO Out B" has index 1 among the outputs but port id
    // 226. Type and direction are what countPorts selects by.
    PortMeta* port(const char* name, uint32_t type, uint32_t direction, uint32_t index, uint32_t id)
    {
        PortMeta* p = PortMeta::create(mm());
        p->setName(str(name));
        p->setType(type);
        p->setDirection(direction);
        p->setIndex(index);
        p->setPortId(id);
        return p;
    }

    // The Dual LFO's names and ports, and the given parameters, finalised.
    ModuleMeta* dualLfo(std::initializer_list<ParamMeta*> params)
    {
        ModuleMeta* m = ModuleMeta::create(mm());
        m->setName(str("Dual LFO"));
        m->setShortName(str("DualLfo"));
        m->setRefStr(str("Ostl_DualLfo"));
        m->setProtoName(str("DualLfoProto"));
        m->setCtlrClassName(str("ZCDualLfoCtlr"));
        // The port list has to be made before the ports are added, because a later
        // initPortMetaList replaces the list and drops what it held.
        m->initPortMetaList(4);
        m->addPortMeta(port("Clock In", 4, 0, 0, 28));
        m->addPortMeta(port("LFO Out A", 0, 1, 0, 225));
        m->addPortMeta(port("LFO Out B", 0, 1, 1, 226));
        m->addPortMeta(port("LFO Out Mix", 0, 1, 2, 227));
        m->setReserved(12);
        for (ParamMeta* p : params)
            m->addParamMeta(p);
        // Comes last, since offsets, lookup map and randomizable pairs are worked out from the
        // parameter list as it stands at this moment. Parameters added afterwards stay unknown to
        // the map until the next finalize.
        m->finalize();
        return m;
    }

    // Every field of a meta used: routing names, composite meta, flags, remap table.
    ModuleMeta* fullMeta()
    {
        // Three stored parameters come first and two unstored ones last, so the offsets are 0, 1,
        // 2, -1, -1. The randomizable pairs are (124, 0), (124, 1) and (30, 0).
        ModuleMeta* m = dualLfo({param(109, 0x100008), param(124, 0x1004C, 2), param(30, 0x10000),
                                 param(131, 0x1000), param(132, 0x1000)});
        // These fields can be set after finalising, because neither the offsets nor the pairs
        // depend on them.
        m->setRoutingProtoName(str("GroupInRoutingProto"));
        m->setRoutingCtlrClassName(str("ZCGroupInRoutingCtlr"));
        m->setCompModMeta(FakeCompModMeta::make(mm(), 77));
        m->setFlags(ModuleMeta::kFlagAuParamsAdded);
        m->addParamIdRemap(192, 1000);
        m->addParamIdRemap(193, 1064);
        return m;
    }

    // A ModuleMeta record with the Dual LFO's names and the given lists, up to the port list.
    RawRecord* metaRecord(Object* paramList, Object* portList)
    {
        // The order of the references is the record's layout: name, short name, reference string,
        // proto name, controller class name, parameter list, port list. A caller may append the
        // rest in the order flags, composite meta, routing proto name, routing controller class
        // name, remap table, or end the record here.
        RawRecord* r = RawRecord::make(mm(), ModuleMeta::kTypeCode);
        r->ref(str("Dual LFO"))->ref(str("DualLfo"))->ref(str("Ostl_DualLfo"))->ref(str("DualLfoProto"));
        r->ref(str("ZCDualLfoCtlr"))->ref(paramList)->ref(portList);
        return r;
    }
};

TEST_F(ModuleMetaTest, NewMetaIsEmptyAndFindsNothingBeforeFinalize)
{
    ModuleMeta* m = ModuleMeta::create(mm());
    EXPECT_EQ(nullptr, m->getName());
    // Copying a name that is not set gives null rather than an empty string.
    EXPECT_EQ(nullptr, m->copyName());
    EXPECT_EQ(nullptr, m->getShortName());
    EXPECT_EQ(nullptr, m->getRefStr());
    EXPECT_EQ(nullptr, m->getRoutingProtoName());
    // The parameter list exists from the start, with room for 16 entries, whereas the port list
    // and the remap table stay null until they are first needed.
    ASSERT_NE(nullptr, m->getParamMetaList());
    EXPECT_EQ(0u, m->getParamMetaList()->size());
    EXPECT_EQ(16u, m->getParamMetaList()->getCapacity());
    EXPECT_EQ(nullptr, m->getPortMetaList());
    EXPECT_EQ(nullptr, m->getCompModMeta());
    EXPECT_EQ(nullptr, m->getRandomizableParamList());
    EXPECT_EQ(nullptr, m->getParamIdRemap());
    EXPECT_EQ(0u, m->getNumStoredValues());
    EXPECT_EQ(0u, m->getFlags());
    // Asking for a replacement works without a table and gives the same -1 as an id that is not in
    // one.
    EXPECT_EQ(-1, m->getRemappedParamId(192));

    m->addParamMeta(param(109));
    EXPECT_EQ(nullptr, m->getParamMetaById(109)) << "the map is built by finalize";
    m->finalize();
    EXPECT_EQ(m->getParamMetaAt(0), m->getParamMetaById(109));
    // Counting and finding ports must cope with a port list that was never made.
    EXPECT_EQ(0u, m->countPorts(0, 1));
    EXPECT_EQ(nullptr, m->getPortMetaById(28));
    EXPECT_EQ("", logs.take());
}

TEST_F(ModuleMetaTest, FinalizeGivesStoredParametersOffsetsInListOrder)
{
    struct P {
        uint32_t id, flags;
    };
    struct Case {
        const char* what;
        std::vector<P> params;
        std::vector<int32_t> offsets;
        uint32_t stored;
    };
    // The offset counter moves on only for stored parameters. In "unstored in between" the flags
    // 0, 0x1000, 0 give offsets 0, -1, 1 and two stored values. Two entries with one id still take
    // an offset each, so "one id twice" counts three.
    const Case cases[] = {
        {"empty", {}, {}, 0},
        {"stored before unstored", {{1, 0}, {3, 0x8}, {2, 0x1000}, {4, 0x140C}}, {0, 1, -1, -1}, 2},
        {"unstored in between", {{1, 0}, {2, 0x1000}, {3, 0}}, {0, -1, 1}, 2},
        {"none stored", {{1, 0x1000}, {2, 0x1000}}, {-1, -1}, 0},
        {"one id twice", {{5, 0}, {5, 0}, {6, 0}}, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleMeta* m = ModuleMeta::create(mm());
        for (const P& p : c.params) {
            ParamMeta* pm = param(p.id, p.flags);
            pm->setOffset(99); // whatever a definition left there is replaced
            m->addParamMeta(pm);
        }
        m->finalize();
        EXPECT_EQ(c.offsets, offsets(m));
        EXPECT_EQ(c.stored, m->getNumStoredValues());
        // The map finds the last entry of each id; offsets come from that entry.
        for (uint32_t i = 0; i < m->getParamCount(); ++i) {
            // Searches the whole list without stopping at the first match, which leaves the last
            // entry of the id, the one that later entries in the map leave standing.
            ParamMeta* last = nullptr;
            for (uint32_t j = 0; j < m->getParamCount(); ++j)
                if (m->getParamMetaAt(j)->getParamId() == m->getParamMetaAt(i)->getParamId())
                    last = m->getParamMetaAt(j);
            EXPECT_EQ(last, m->getParamMetaById(last->getParamId()));
            EXPECT_EQ(last->getOffset(), m->getOffsetForParamId(last->getParamId()));
        }
    }
    EXPECT_EQ("", logs.take());
}

TEST_F(ModuleMetaTest, FinalizeAgainAfterParametersChange)
{
    ModuleMeta* m = dualLfo({param(109), param(124, 0x1000)});
    EXPECT_EQ(1u, m->getNumStoredValues());
    // Inserted straight into the list between the two others, past addParamMeta, so the map does
    // not know it until finalize runs again. The order is then 109, 125, 124, which gives 125
    // offset 1.
    m->getParamMetaList()->insertAt(param(125), 1);
    EXPECT_EQ(nullptr, m->getParamMetaById(125));
    m->finalize();
    EXPECT_EQ(2u, m->getNumStoredValues());
    EXPECT_EQ(1, m->getOffsetForParamId(125));
    // With 109 gone, 125 moves from offset 1 to 0. A finalize that only added to its old results
    // would keep finding 109 and count too many stored values.
    m->getParamMetaList()->removeAt(0);
    m->finalize();
    EXPECT_EQ(nullptr, m->getParamMetaById(109));
    EXPECT_EQ(0, m->getOffsetForParamId(125));
    EXPECT_EQ(1u, m->getNumStoredValues());
}

// Look-ups by id answer what the map holds for every id: ids out of order and far apart, an
// id given twice (the later definition wins, as in the map), ids that are not there, before
// and after finalising again.
TEST_F(ModuleMetaTest, LookupByIdAnswersWhatTheMapHoldsForEveryId)
{
    ParamMeta* first = param(500);
    // The second definition of id 500 is unstored, so the two also differ in what they hold, not
    // just in their address.
    ParamMeta* second = param(500, 0x1000);
    ModuleMeta* m = dualLfo({param(7008), param(3), first, param(0), param(4294967295u), param(131), second,
                             param(1028), param(2)});
    HashMap* map = m->getParamMap();
    ASSERT_NE(nullptr, map);
    // The map's keys are signed Integers, so an id has to be converted the same way as on
    // building: 4294967295 is looked up as -1. This plain lookup is the reference that
    // getParamMetaById is measured against.
    auto fromMap = [&](uint32_t id) {
        Integer* key = Integer::create(mm(), int32_t(id));
        return static_cast<ParamMeta*>(map->get(key));
    };
    // Each id there is asked together with close neighbours such as 1027 and 1029 around 1028,
    // where a search in sorted ids would go wrong by one place. Both ends of the unsigned range
    // are included.
    const std::vector<uint32_t> ids = {0, 1, 2, 3, 4, 130, 131, 132, 499, 500, 501, 1027, 1028, 1029, 7008, 7009,
                                       4294967294u, 4294967295u};
    for (uint32_t id : ids)
        EXPECT_EQ(fromMap(id), m->getParamMetaById(id)) << "id " << id;
    EXPECT_EQ(second, m->getParamMetaById(500));
    EXPECT_EQ(nullptr, m->getParamMetaById(1));

    // Index 6 counts in the order of adding, not in the order of ids. Once this entry is gone, the
    // earlier definition of 500 must be found again, which shows that finalize rebuilds whatever
    // the lookup uses.
    m->getParamMetaList()->removeAt(6); // the second 500
    m->getParamMetaList()->add(param(9));
    m->finalize();
    for (uint32_t id : {0u, 9u, 500u, 7008u, 4294967295u, 10u})
        EXPECT_EQ(fromMap(id), m->getParamMetaById(id)) << "id " << id;
    EXPECT_EQ(first, m->getParamMetaById(500));
    EXPECT_NE(nullptr, m->getParamMetaById(9));
}

// Small definitions are walked and larger ones searched: at every size around the point where
// one gives way to the other, every id (those there, those between, below and above them, an
// id given twice) finds what the map holds.
TEST_F(ModuleMetaTest, LookupByIdAnswersWhatTheMapHoldsAtEverySize)
{
    for (uint32_t size = 1; size <= 12; ++size) {
        SCOPED_TRACE("parameters: " + std::to_string(size));
        ModuleMeta* m = ModuleMeta::create(mm());
        std::vector<uint32_t> ids;
        // Distinct, out of order and spaced by 3, so that ids between two of them are asked
        // too; past two parameters the last one repeats the first id.
        for (uint32_t i = 0; i < size; ++i) {
            // The factor 5 has no divisor in common with 13, so the remainders do not repeat
            // within 12 steps: the ids run 19, 34, 10, 25 and so on, up to at most 46. With three
            // parameters the list is 19, 34, 19.
            const uint32_t id = i + 1 == size && size > 2 ? ids.front() : 10 + 3 * ((i * 5 + 3) % 13);
            ids.push_back(id);
            m->addParamMeta(param(id));
        }
        m->finalize();
        HashMap* map = m->getParamMap();
        ASSERT_NE(nullptr, map);
        // Runs from 0 to 50, and thus from below the smallest possible id, 10, to past the
        // largest, 46, including the two gaps between neighbours.
        for (uint32_t id = 0; id <= 10 + 3 * 13 + 1; ++id) {
            Integer* key = Integer::create(mm(), int32_t(id));
            EXPECT_EQ(static_cast<ParamMeta*>(map->get(key)), m->getParamMetaById(id)) << "id " << id;
        }
        // Comparing with the map alone would also pass if both found nothing, so every id that was
        // added is checked to be found.
        for (uint32_t id : ids)
            EXPECT_NE(nullptr, m->getParamMetaById(id)) << "id " << id;
        EXPECT_EQ(nullptr, m->getParamMetaById(4294967295u));
    }
}

TEST_F(ModuleMetaTest, ParamMetaByOffsetReportsABrokenOrdering)
{
    // The lookup uses the offset as an index into the parameter list. That works only while all
    // stored parameters come before the unstored ones, as here with offsets 0, 1, -1.
    ModuleMeta* ordered = dualLfo({param(1), param(3), param(2, 0x1000)});
    EXPECT_EQ(ordered->getParamMetaAt(1), ordered->getParamMetaByOffset(1));
    EXPECT_EQ("", logs.take());

    // The unstored parameter in the middle gives offsets 0, -1, 1. Offset 1 therefore leads to the
    // entry at index 1, parameter 2, whose own offset is -1. That entry is still returned, and the
    // log line is the only sign of the mismatch.
    ModuleMeta* broken = dualLfo({param(1), param(2, 0x1000), param(3)});
    EXPECT_EQ(broken->getParamMetaAt(0), broken->getParamMetaByOffset(0));
    EXPECT_EQ("", logs.take());
    EXPECT_EQ(broken->getParamMetaAt(1), broken->getParamMetaByOffset(1));
    EXPECT_NE(std::string::npos,
              logs.take().find("ModuleMeta.getParamMetaByOffset: 1 invalid offset! (should be: -1), paramId: 2"));
    // An index at the end of the list or below zero gives null.
    EXPECT_EQ(nullptr, broken->getParamMetaByOffset(3));
    EXPECT_EQ(nullptr, broken->getParamMetaByOffset(-1));
}

TEST_F(ModuleMetaTest, OffsetOfAnUnknownIdIsMinusOneWithAWarning)
{
    ModuleMeta* m = dualLfo({param(109), param(124, 0x1000)});
    // The answer -1 has two meanings, an unstored parameter and an unknown id. Only the second is
    // logged, so the log tells them apart.
    EXPECT_EQ(-1, m->getOffsetForParamId(124)) << "unstored: -1 without a log";
    EXPECT_EQ("", logs.take());
    EXPECT_EQ(-1, m->getOffsetForParamId(999));
    EXPECT_NE(std::string::npos,
              logs.take().find("ModuleMeta.getOffsetForParamId, invalid paramId: 999, refStr: Ostl_DualLfo"));
    EXPECT_EQ(nullptr, m->getParamMetaById(999));
    EXPECT_EQ("", logs.take()) << "getParamMetaById does not log";
}

TEST_F(ModuleMetaTest, RandomizableListHoldsIdIndexPairsInListOrder)
{
    // Only 30 and 7 carry flag 0x10000. Parameter 30 with four elements gives four pairs and 7
    // with array size 0 gives one, so the list holds 5 pairs, or 10 values: id, index, id, index
    // and so on.
    ParamMeta* arrayParam = param(30, 0x1004C, 4);
    ModuleMeta* m = dualLfo({param(109, 0x100008), arrayParam, param(8, 0x4), param(7, 0x10000)});
    ParamValueArray* list = m->getRandomizableParamList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ((std::vector<int32_t>{30, 0, 30, 1, 30, 2, 30, 3, 7, 0}), values(list));
    // The room matches the 10 values exactly, so the list is sized for its pairs before it is
    // filled.
    EXPECT_EQ(10u, list->getCapacity());
    EXPECT_TRUE(list->getValue(0).isInt());

    // A type whose array sizes change after its definition rebuilds the list.
    arrayParam->setArraySize(2);
    // Changing the array size does not touch the list by itself; until this call it would still
    // name elements 2 and 3 of parameter 30. The offsets are left as they were.
    m->buildRandomizableParamList();
    EXPECT_EQ((std::vector<int32_t>{30, 0, 30, 1, 7, 0}), values(m->getRandomizableParamList()));

    ModuleMeta* none = dualLfo({param(109)});
    // Without randomizable parameters a finalised meta has an empty list, not a null one, so
    // callers can go through it without a check.
    ASSERT_NE(nullptr, none->getRandomizableParamList());
    EXPECT_EQ(0u, none->getRandomizableParamList()->getCount());
    EXPECT_EQ(8u, none->getRandomizableParamList()->getCapacity());
}

TEST_F(ModuleMetaTest, RandomizableListIsBounded)
{
    ModuleMeta* m = ModuleMeta::create(mm());
    // Twenty parameters with 65536 elements each ask for 20 * 65536 = 1310720 pairs, the number in
    // the log line.
    for (uint32_t id = 1; id <= 20; ++id)
        m->addParamMeta(param(id, 0x10000, 65536));
    m->finalize();
    ParamValueArray* list = m->getRandomizableParamList();
    ASSERT_NE(nullptr, list);
    // The limit counts pairs, while getCount counts values, hence the factor 2. What is kept
    // starts with the first parameter.
    EXPECT_EQ(2 * ModuleMeta::kMaxRandomizablePairs, list->getCount());
    EXPECT_EQ(1, list->getValue(0).getInt());
    EXPECT_NE(std::string::npos, logs.take().find("ModuleMeta.buildRandomizableParamList, 1310720 pairs"));
}

TEST_F(ModuleMetaTest, RemapTableAnswersReplacementIds)
{
    ModuleMeta* m = dualLfo({param(1000), param(1064)});
    EXPECT_EQ(-1, m->getRemappedParamId(192)) << "no table yet";
    m->addParamIdRemap(192, 1000);
    // addDeprecatedParamId and addParamIdRemap fill the same table, and getReplacementParamId and
    // getRemappedParamId both read it; the mixed calls here would fail with two separate tables.
    m->addDeprecatedParamId(193, 1064);
    ASSERT_NE(nullptr, m->getParamIdRemap());
    EXPECT_EQ(2u, m->getParamIdRemap()->size());
    EXPECT_EQ(1000, m->getRemappedParamId(192));
    EXPECT_EQ(1064, m->getReplacementParamId(193));
    EXPECT_EQ(-1, m->getRemappedParamId(194));
    // The new pair overwrites the entry of id 192, so the table stays at two entries.
    m->addParamIdRemap(192, 1001);
    EXPECT_EQ(1001, m->getRemappedParamId(192)) << "a later remap of one id replaces the earlier";
    EXPECT_EQ(2u, m->getParamIdRemap()->size());
}

TEST_F(ModuleMetaTest, PortsAreFoundByIdAndCountedByTypeAndDirection)
{
    ModuleMeta* m = dualLfo({});
    // The lookup goes by port id, 226, and not by the index, which is 1 for this port.
    PortMeta* b = m->getPortMetaById(226);
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ("LFO Out B", b->getNameCStr());
    EXPECT_EQ(1u, b->getIndex()) << "references name the port by its index, not its id";
    EXPECT_EQ(nullptr, m->getPortMetaById(229));
    EXPECT_EQ(3u, m->countPorts(0, 1));
    EXPECT_EQ(1u, m->countPorts(4, 0));
    EXPECT_EQ(0u, m->countPorts(2, 1));

    // Port ids are not checked for duplicates on adding. The first match wins here, unlike
    // parameters, where the last definition of an id is found.
    PortMeta* again = port("Second 28", 4, 0, 1, 28);
    m->addPortMeta(again);
    EXPECT_STREQ("Clock In", m->getPortMetaById(28)->getNameCStr()) << "the first of one id is found";

    // Without initPortMetaList the first port makes the list.
    ModuleMeta* bare = ModuleMeta::create(mm());
    bare->addPortMeta(port("Out", 0, 1, 0, 5));
    EXPECT_EQ(1u, bare->countPorts(0, 1));
    // Calling this on a meta that already has ports loses them, so it belongs before the first
    // addPortMeta.
    bare->initPortMetaList(2);
    EXPECT_EQ(0u, bare->getPortMetaList()->size()) << "a new list replaces the old";

    // A null definition is answered with a log line naming the type by its reference string, so a
    // faulty definition can be traced.
    m->addPortMeta(nullptr);
    m->addParamMeta(nullptr);
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("ModuleMeta.addPortMeta, no port meta, refStr: Ostl_DualLfo"));
    EXPECT_NE(std::string::npos, log.find("ModuleMeta.addParamMeta, no param meta, refStr: Ostl_DualLfo"));
}

// Compares the characters, not the pointers, as a clone or a meta read back has its own strings.
// Null matches only null, not an empty string.
void expectSameStrings(String* want, String* got)
{
    if (!want) {
        EXPECT_EQ(nullptr, got);
        return;
    }
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ(want->getChars(), got->getChars());
}

// Names, definitions, offsets, ports and flags of two metas agree.
void expectSameMeta(ModuleMeta* want, ModuleMeta* got)
{
    // A failed ASSERT leaves only this helper, not the test that called it. A caller that goes on
    // to use the second meta therefore has to check it for null again.
    ASSERT_NE(nullptr, got);
    expectSameStrings(want->getName(), got->getName());
    expectSameStrings(want->getShortName(), got->getShortName());
    expectSameStrings(want->getRefStr(), got->getRefStr());
    expectSameStrings(want->getProtoName(), got->getProtoName());
    expectSameStrings(want->getCtlrClassName(), got->getCtlrClassName());
    expectSameStrings(want->getRoutingProtoName(), got->getRoutingProtoName());
    expectSameStrings(want->getRoutingCtlrClassName(), got->getRoutingCtlrClassName());
    EXPECT_EQ(want->getFlags(), got->getFlags());
    ASSERT_EQ(want->getParamCount(), got->getParamCount());
    for (uint32_t i = 0; i < want->getParamCount(); ++i) {
        ParamMeta* a = want->getParamMetaAt(i);
        ParamMeta* b = got->getParamMetaAt(i);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(a->getParamId(), b->getParamId());
        EXPECT_EQ(a->getFlags(), b->getFlags());
        EXPECT_EQ(a->getArraySize(), b->getArraySize());
        EXPECT_EQ(a->getDefaultValue(), b->getDefaultValue());
        EXPECT_EQ(a->getOffset(), b->getOffset());
        // The map of the second meta must lead to its own definition and not to that of the first.
        // This needs distinct ids, since with duplicates the map would answer the last entry for
        // all of them.
        EXPECT_EQ(b, got->getParamMetaById(b->getParamId())) << "finalised";
    }
    EXPECT_EQ(want->getNumStoredValues(), got->getNumStoredValues());
    EXPECT_EQ(values(want->getRandomizableParamList()),
              values(got->getRandomizableParamList()));
    // Both lists must be missing or both present before their sizes are compared; otherwise a null
    // pointer would be followed below.
    ASSERT_EQ(want->getPortMetaList() == nullptr, got->getPortMetaList() == nullptr);
    if (want->getPortMetaList()) {
        ASSERT_EQ(want->getPortMetaList()->size(), got->getPortMetaList()->size());
        for (uint32_t i = 0; i < want->getPortMetaList()->size(); ++i) {
            PortMeta* a = PortMeta::cast(want->getPortMetaList()->get(i));
            PortMeta* b = PortMeta::cast(got->getPortMetaList()->get(i));
            ASSERT_NE(nullptr, b);
            EXPECT_STREQ(a->getNameCStr(), b->getNameCStr());
            EXPECT_EQ(a->getPortId(), b->getPortId());
            EXPECT_EQ(a->getIndex(), b->getIndex());
        }
    }
}

TEST_F(ModuleMetaTest, CloneCopiesEverythingButTheRemapTableAndIsFinalised)
{
    ModuleMeta* m = fullMeta();
    ModuleMeta* copy = m->clone();
    expectSameMeta(m, copy);
    EXPECT_EQ(mm(), copy->ownerManager());
    // Equal contents were checked above; different pointers now show that the name, the
    // definitions, the ports and the composite meta are copies of their own.
    EXPECT_NE(m->getName(), copy->getName());
    EXPECT_NE(m->getParamMetaAt(0), copy->getParamMetaAt(0)) << "each definition is copied";
    EXPECT_NE(m->getPortMetaList()->get(0), copy->getPortMetaList()->get(0));
    FakeCompModMeta* comp = static_cast<FakeCompModMeta*>(copy->getCompModMeta());
    ASSERT_NE(nullptr, comp);
    EXPECT_NE(m->getCompModMeta(), comp);
    EXPECT_EQ(77, comp->tag);
    // The remap table is the one part left behind, so a derived type answers -1 until it is given
    // remaps itself.
    EXPECT_EQ(nullptr, copy->getParamIdRemap());
    EXPECT_EQ(-1, copy->getRemappedParamId(192));

    // Changing the copy, as the catalogue does for a derived type, leaves the original.
    copy->getParamMetaAt(1)->setArraySize(1);
    copy->getParamMetaAt(0)->setFlags(0x1000);
    // The first parameter is now unstored in the copy, so finalising gives it -1 there.
    // Definitions shared between the two would have moved the original's offset 0 and its array
    // size 2 as well.
    copy->finalize();
    EXPECT_EQ(2u, m->getParamMetaAt(1)->getArraySize());
    EXPECT_EQ(0, m->getOffsetForParamId(109));
    EXPECT_EQ(-1, copy->getOffsetForParamId(109));

    ModuleMeta* other = m->cloneWithMemoryManager(mm());
    expectSameMeta(m, other);
    EXPECT_EQ("", logs.take());
}

TEST_F(ModuleMetaTest, RoundTripKeepsTheMetaInBothForms)
{
    // The composite meta is a class made for the tests, which the domain has to know before its
    // record can be read back.
    registerFakeCompModMeta();
    ModuleMeta* m = fullMeta();
    EXPECT_EQ(16u + 8u + 48u, m->streamSize());
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        ModuleMeta* got = ModuleMeta::cast(roundTrip(m, form, ModuleMeta::kTypeCode));
        // The helper reports a null result but cannot end this test, hence the second null check
        // right after it.
        expectSameMeta(m, got);
        ASSERT_NE(nullptr, got);
        FakeCompModMeta* comp = static_cast<FakeCompModMeta*>(got->getCompModMeta());
        ASSERT_NE(nullptr, comp);
        EXPECT_EQ(77, comp->tag);
        // Unlike a clone, a stream keeps the remap table.
        EXPECT_EQ(1000, got->getRemappedParamId(192));
        EXPECT_EQ(1064, got->getRemappedParamId(193));
        // Parameter 124 is second in the list and stored, so its offset is 1, and 132 is unstored.
        // Both answers need a meta that was finalised after reading.
        EXPECT_EQ(1, got->getOffsetForParamId(124));
        EXPECT_EQ(-1, got->getOffsetForParamId(132));
    }
    // A meta without port list and optional names reads back without them.
    ModuleMeta* bare = ModuleMeta::create(mm());
    bare->setName(str("Blank"));
    bare->addParamMeta(param(109));
    bare->finalize();
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        expectSameMeta(bare, ModuleMeta::cast(roundTrip(bare, form, ModuleMeta::kTypeCode)));
    }
    EXPECT_EQ("", logs.take());
}

TEST_F(ModuleMetaTest, RecordEndingAfterThePortListIsReadFinalised)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // One parameter of each kind: 109 is stored, 3 is unstored, and 30 is stored, randomizable
        // and has two elements. The expected offsets are therefore 0, -1, 1 and the pairs (30, 0)
        // and (30, 1).
        ArrayList* params = ArrayList::create(mm(), 0);
        params->add(param(109));
        params->add(param(3, 0x1000));
        params->add(param(30, 0x10000, 2));
        ArrayList* ports = ArrayList::create(mm(), 0);
        ports->add(port("Clock In", 4, 0, 0, 28));
        ModuleMeta* got = ModuleMeta::cast(roundTrip(metaRecord(params, ports), form, ModuleMeta::kTypeCode));
        ASSERT_NE(nullptr, got);
        EXPECT_STREQ("Ostl_DualLfo", got->getRefStr()->getChars());
        // Fields after the port list are absent from the record and must read as 0 or null. A
        // short record is a valid one, so the log stays empty.
        EXPECT_EQ(0u, got->getFlags());
        EXPECT_EQ(nullptr, got->getCompModMeta());
        EXPECT_EQ(nullptr, got->getRoutingProtoName());
        EXPECT_EQ(nullptr, got->getRoutingCtlrClassName());
        EXPECT_EQ(nullptr, got->getParamIdRemap());
        EXPECT_EQ(2u, got->getNumStoredValues());
        EXPECT_EQ((std::vector<int32_t>{0, -1, 1}), offsets(got));
        EXPECT_EQ(got->getParamMetaAt(2), got->getParamMetaById(30));
        EXPECT_EQ((std::vector<int32_t>{30, 0, 30, 1}), values(got->getRandomizableParamList()));
        EXPECT_EQ(1u, got->countPorts(4, 0));
    }
    EXPECT_EQ("", logs.take());
}

TEST_F(ModuleMetaTest, BadListEntriesAreSkippedWithALogLine)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // Six entries of which two survive. Entries 1 to 3 are a String, a null and a port. Entry
        // 4 asks for 1 << 30 = 1073741824 elements, and entry 5 has exactly the allowed 65536.
        ArrayList* params = ArrayList::create(mm(), 0);
        params->add(param(109));
        params->add(str("not a parameter"));
        params->add(nullptr);
        params->add(port("a port", 0, 1, 0, 5));
        params->add(param(40, 0, 1u << 30));
        params->add(param(30, 0x10000, 65536));
        ArrayList* ports = ArrayList::create(mm(), 0);
        ports->add(param(7));
        ports->add(port("Clock In", 4, 0, 0, 28));
        // Three remaps: one good, one with a String as key, one with a String as value. Only the
        // pair of two Integers may be kept.
        HashMap* remap = HashMap::create(mm(), 7);
        remap->set(Integer::create(mm(), 192), Integer::create(mm(), 1000));
        remap->set(str("193"), Integer::create(mm(), 1064));
        remap->set(Integer::create(mm(), 194), str("1065"));
        RawRecord* r = RawRecord::make(mm(), ModuleMeta::kTypeCode);
        // The name is an Integer here, while the reference string stays valid because the log
        // lines checked below quote it.
        r->ref(Integer::create(mm(), 1))->ref(str("DualLfo"))->ref(str("Ostl_DualLfo"))->ref(str("DualLfoProto"));
        r->ref(str("ZCDualLfoCtlr"))->ref(params)->ref(ports);
        // The optional part in its order: flags, composite meta of a wrong class, a valid routing
        // proto name, a routing controller name that is an Integer, and the remap table. The valid
        // name between two bad fields shows that a dropped field does not shift the ones after it.
        r->u32(0)->ref(str("not a composite meta"))->ref(str("R"))->ref(Integer::create(mm(), 2))->ref(remap);

        ModuleMeta* got = ModuleMeta::cast(roundTrip(r, form, ModuleMeta::kTypeCode));
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(nullptr, got->getName());
        EXPECT_STREQ("DualLfo", got->getShortName()->getChars());
        ASSERT_EQ(2u, got->getParamCount());
        EXPECT_EQ(109u, got->getParamMetaAt(0)->getParamId());
        EXPECT_EQ(30u, got->getParamMetaAt(1)->getParamId()) << "the largest allowed array is kept";
        EXPECT_EQ(nullptr, got->getParamMetaById(40));
        EXPECT_EQ(2u, got->getNumStoredValues());
        // Parameter 30 alone is randomizable: 65536 pairs of two values each, or 131072 values.
        EXPECT_EQ(2u * 65536u, got->getRandomizableParamList()->getCount());
        ASSERT_EQ(1u, got->getPortMetaList()->size());
        EXPECT_EQ(28u, got->getPortMetaById(28)->getPortId());
        EXPECT_EQ(nullptr, got->getCompModMeta());
        EXPECT_STREQ("R", got->getRoutingProtoName()->getChars());
        EXPECT_EQ(nullptr, got->getRoutingCtlrClassName());
        EXPECT_EQ(1000, got->getRemappedParamId(192));
        EXPECT_EQ(-1, got->getRemappedParamId(193));
        EXPECT_EQ(-1, got->getRemappedParamId(194));
        EXPECT_EQ(1u, got->getParamIdRemap()->size());

        const std::string log = logs.take();
        // Entry numbers in these lines are positions in the list as it was written, so they still
        // fit the file after earlier entries have been skipped.
        for (const char* line : {
                 "ModuleMeta.initFromStream, name is not a String",
                 "ModuleMeta.initFromStream, skipping param entry 1: not a ParamMeta, refStr: Ostl_DualLfo",
                 "ModuleMeta.initFromStream, skipping param entry 2: not a ParamMeta",
                 "ModuleMeta.initFromStream, skipping param entry 3: not a ParamMeta",
                 "ModuleMeta.initFromStream, skipping param entry 4: paramId: 40 array size 1073741824 over 65536",
                 "ModuleMeta.initFromStream, skipping port entry 0: not a PortMeta",
                 "ModuleMeta.initFromStream, composite meta of the wrong class",
                 "ModuleMeta.initFromStream, routing controller class name is not a String",
                 "ModuleMeta.initFromStream, skipping remap entry: not Integer to Integer",
             })
            EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    }
}

TEST_F(ModuleMetaTest, ListsThatAreNotListsAreDropped)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // A String stands in place of the parameter list and an Integer in place of the port list.
        // The remap table is an ArrayList, which is a valid object but of the wrong class.
        RawRecord* r = metaRecord(str("not a list"), Integer::create(mm(), 4));
        r->u32(3)->ref(nullptr)->ref(nullptr)->ref(nullptr)->ref(ArrayList::create(mm(), 0));
        ModuleMeta* got = ModuleMeta::cast(roundTrip(r, form, ModuleMeta::kTypeCode));
        ASSERT_NE(nullptr, got);
        // The parameter list is replaced by an empty one, whereas port list and remap table fall
        // back to null, the same state as in a new meta.
        ASSERT_NE(nullptr, got->getParamMetaList()) << "a meta always has a parameter list";
        EXPECT_EQ(0u, got->getParamCount());
        EXPECT_EQ(nullptr, got->getPortMetaList());
        EXPECT_EQ(nullptr, got->getParamIdRemap());
        // The flags follow directly after the two dropped lists; reading 3 shows that the reader
        // stayed in step with the record.
        EXPECT_EQ(3u, got->getFlags());
        const std::string log = logs.take();
        EXPECT_NE(std::string::npos, log.find("ModuleMeta.initFromStream, param list is not an ArrayList")) << log;
        EXPECT_NE(std::string::npos, log.find("ModuleMeta.initFromStream, port list is not an ArrayList")) << log;
        EXPECT_NE(std::string::npos, log.find("ModuleMeta.initFromStream, remap table is not a HashMap")) << log;
    }
}

TEST_F(ModuleMetaTest, LongListsFromAStreamAreCutAtTheLimit)
{
    // One definition is named 65539 times, which makes a long list without as many parameter
    // objects to write.
    ParamMeta* p = param(5);
    ArrayList* params = ArrayList::create(mm(), ModuleMeta::kMaxStreamEntries + 3);
    for (uint32_t i = 0; i < ModuleMeta::kMaxStreamEntries + 3; ++i)
        params->add(p);
    ModuleMeta* got = ModuleMeta::cast(roundTrip(metaRecord(params, nullptr), Form::kBinary, ModuleMeta::kTypeCode));
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(ModuleMeta::kMaxStreamEntries, got->getParamCount());
    // Every entry kept is stored and takes an offset of its own although the ids are the same, so
    // the offsets run from 0 to 65535 and the lookup answers the last of them.
    EXPECT_EQ(ModuleMeta::kMaxStreamEntries, got->getNumStoredValues());
    EXPECT_EQ(int32_t(ModuleMeta::kMaxStreamEntries - 1), got->getOffsetForParamId(5)) << "the last one of id 5";
    EXPECT_NE(std::string::npos,
              logs.take().find("ModuleMeta.initFromStream, param list of 65539 entries, keeping the first 65536"));
}

TEST_F(ModuleMetaTest, MetasReadFromOneStreamShareNoDefinitions)
{
    // Two metas whose records name the same definitions: finalising the second must not
    // move the offsets the first one handed out.
    ParamMeta* shared = param(20);
    ArrayList* first = ArrayList::create(mm(), 0);
    first->add(shared);
    ArrayList* second = ArrayList::create(mm(), 0);
    // In the first meta the shared definition is the only parameter and gets offset 0; in the
    // second it comes after 10 and 11 and gets offset 2. With one common object, the meta
    // finalised later would overwrite the offset of the other.
    second->add(param(10));
    second->add(param(11));
    second->add(shared);
    ArrayList* both = ArrayList::create(mm(), 0);
    both->add(metaRecord(first, nullptr));
    // The parameter list of the first record is also named as port list of the second, so one
    // object in the stream is used in two roles. Its entry is not a port and must be left out
    // there.
    both->add(metaRecord(second, first));
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // Both records travel in one list, so they are read in a single pass, where references to
        // the same object can meet.
        ArrayList* got = ArrayList::cast(roundTrip(both, form, ArrayList::kTypeCode));
        ASSERT_NE(nullptr, got);
        ModuleMeta* a = ModuleMeta::cast(got->get(0));
        ModuleMeta* b = ModuleMeta::cast(got->get(1));
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0, a->getOffsetForParamId(20));
        EXPECT_EQ(2, b->getOffsetForParamId(20));
        EXPECT_NE(a->getParamMetaById(20), b->getParamMetaById(20));
        EXPECT_EQ(0u, b->getPortMetaList()->size()) << "the parameter list named as port list holds no ports";
    }
}

TEST_F(ModuleMetaTest, EndingTheMetaReleasesWhatItHolds)
{
    ParamMeta* p = param(1, 0x10000);
    PortMeta* out = port("Out", 0, 1, 0, 5);
    String* name = str("Held");
    FakeCompModMeta* comp = FakeCompModMeta::make(mm(), 1);
    Object* held[] = {p, out, name, comp};
    // The test takes one reference to each object, so that their counts can still be read after
    // the meta is gone.
    for (Object* obj : held)
        obj->retain();
    // The meta itself is not retained, so the drain below ends it.
    ModuleMeta* m = ModuleMeta::create(mm());
    m->setName(name);
    m->setCompModMeta(comp);
    m->addParamMeta(p);
    m->addPortMeta(out);
    m->addParamIdRemap(1, 2);
    // Finalising puts the definition into the lookup map as well as the list, so this test also
    // covers references taken by the map.
    m->finalize();
    EXPECT_LT(2u, p->getRefCount()) << "list and map hold the definition";
    dom.drain();
    for (Object* obj : held) {
        // Exactly the test's own reference may be left. A higher count would mean that the meta
        // kept something when it ended. The release after it gives up that last reference, so the
        // object must not be used any more.
        EXPECT_EQ(1u, obj->getRefCount());
        obj->release();
    }
}

TEST_F(ModuleMetaTest, CastAndNames)
{
    ModuleMeta* m = dualLfo({});
    EXPECT_EQ(m, ModuleMeta::cast(m));
    // Null is passed through without a log line; only an object of another class is reported.
    EXPECT_EQ(nullptr, ModuleMeta::cast(nullptr));
    EXPECT_EQ("", logs.take());
    EXPECT_EQ(nullptr, ModuleMeta::cast(str("x")));
    EXPECT_NE(std::string::npos, logs.take().find("ModuleMeta: illegal cast!"));

    String* copy = m->copyName();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(m->getName(), copy);
    EXPECT_STREQ("Dual LFO", copy->getChars());
    EXPECT_STREQ("Dual LFO", m->getNameCStr());
    String* replaced = m->getName();
    // The count is read before the name is replaced and compared with the count after. Looking at
    // the old string afterwards relies on another reference still keeping it alive, as the memory
    // manager has not been drained yet.
    const uint32_t before = replaced->getRefCount();
    m->setName(str("Single LFO"));
    EXPECT_EQ(before - 1, replaced->getRefCount()) << "the replaced name is released";
}

} // namespace
} // namespace ostrel_model_test
