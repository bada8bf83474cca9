// The class registrar: the order and content of its records against the table, the report,
// duplicate type codes, and records shared by several domains.

#include "model/device/RegistrarFixture.h"

#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/ObjectMeta.h"
#include "base/Visitor.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include "support/TestEnv.h"

using namespace ostrel_base;
using ostrel_model::CadmoObjectRegistrar;

namespace ostrel_model_test {
namespace {

// One table line without its order number, which is the map key in loadTable. The tag is compared
// with a record's short name, and readable with whether the record has a newFromStream proc.
struct TableLine {
    std::string code, className, tag;
    bool readable;
};

// The independent copy of the table: order -> line.
std::map<uint32_t, TableLine> loadTable()
{
    // The table is looked for in this source's own folder, which is the path up to its last slash.
    // If the file can't be opened, the read loop ends at once and the map is empty, which the size
    // check in RecordsFollowTheTableInOrder turns into a failure.
    std::string here = ostrel_test::sourcePath(__FILE__);
    std::ifstream file(here.substr(0, here.rfind('/')) + "/ClassTable.txt");
    std::map<uint32_t, TableLine> table;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> parts;
        std::stringstream in(line);
        std::string part;
        while (std::getline(in, part, '|'))
            parts.push_back(part);
        // A line that doesn't split into five pieces is skipped, and a repeated order number
        // overwrites the earlier line. Either one leaves the map smaller than the expected count,
        // so the caller notices. Any last field other than "read" means not readable.
        if (parts.size() == 5)
            table[uint32_t(std::stoul(parts[0]))] = TableLine{parts[1], parts[2], parts[3], parts[4] == "read"};
    }
    return table;
}

// The top byte becomes the first character, so 0x41424344 gives "ABCD". Codes shorter than four
// letters carry their padding space along, as in "dom ".
std::string codeText(uint32_t code)
{
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Rows and records are walked with one index, so the size check has to come first: record i must
// have been made from row i.
TEST_F(RegistrarTest, RecordsFollowTheTableInOrder)
{
    const std::map<uint32_t, TableLine> table = loadTable();
    ASSERT_EQ(204u, table.size());
    const std::vector<ClassRow> rows = CadmoObjectRegistrar::allRows();
    ArrayList* metas = registrar->getMetas();
    ASSERT_EQ(rows.size(), metas->size());
    uint32_t lastOrder = 0;
    for (uint32_t i = 0; i < metas->size(); ++i) {
        const ClassRow& row = rows[i];
        SCOPED_TRACE(row.className);
        // The comparison is strict and starts from 0, so a repeated order number fails, and so
        // does an order of 0.
        EXPECT_GT(row.order, lastOrder) << "order numbers rise and are unique";
        lastOrder = row.order;
        auto found = table.find(row.order);
        ASSERT_NE(table.end(), found) << "order " << row.order << " is not in the table";
        const TableLine& want = found->second;
        ObjectMeta* meta = ObjectMeta::cast(metas->get(i));
        ASSERT_NE(nullptr, meta);
        EXPECT_EQ(want.code, codeText(meta->getDescribedTypeCode()));
        EXPECT_EQ(want.className, meta->getClassName());
        EXPECT_EQ(want.tag, meta->getShortName());
        EXPECT_EQ(want.readable, meta->getNewFromStreamProc() != nullptr);
        EXPECT_EQ(row.instanceSize, meta->getInstanceSize());
        // Blocks are instance sizes rounded up to a multiple of 16: 17 bytes take a block of 32,
        // while 32 stay 32.
        EXPECT_EQ(roundUp16(row.instanceSize), meta->getBlockSize());
    }
    // Every class of the base layer is in.
    const uint32_t baseOrders[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 46, 47, 48, 49, 50, 58, 60, 65, 70};
    // The loop above goes from rows to table, so a table line without a row passes it. This one
    // goes the other way for the base layer, where a dropped row must fail.
    for (uint32_t order : baseOrders) {
        bool present = false;
        for (const ClassRow& row : rows)
            present = present || row.order == order;
        EXPECT_TRUE(present) << "order " << order;
    }
}

// Rows of a layer above the base; codes no real class uses.
constexpr ClassRow kLaterRows[] = {
    {24, fourCC("zzb1"), "AfterFileHeader", "T", 32, nullptr, nullptr},
    {0, fourCC("zzb0"), "BeforeAll", "T", 16, nullptr, nullptr},
    {15, fourCC("zzb2"), "AfterStack", "T", 48, nullptr, nullptr},
};

// The added list holds orders 24, 0 and 15, not sorted, so the positions checked at the end can
// only come from merging by number.
TEST_F(RegistrarTest, AddedRowsMergeByOrderNumber)
{
    const size_t before = CadmoObjectRegistrar::allRows().size();
    ASSERT_TRUE(CadmoObjectRegistrar::addRows(kLaterRows, 3));
    ASSERT_TRUE(CadmoObjectRegistrar::addRows(ClassRowList{kLaterRows, 3})) << "a list added twice counts once";
    CadmoObjectRegistrar* second = CadmoObjectRegistrar::create(mm());
    second->registerAll(7);
    // The row lists are reached through static calls and so outlive this test. The list is taken
    // out as soon as the second registrar has made its records, which stay with that registrar.
    CadmoObjectRegistrar::removeRows(kLaterRows);
    EXPECT_EQ(before, CadmoObjectRegistrar::allRows().size());

    EXPECT_EQ(7u, second->getPluginSet());
    ArrayList* metas = second->getMetas();
    // Three more records, not six, although the same list was added twice, once by pointer and
    // count and once as a ClassRowList.
    ASSERT_EQ(before + 3, metas->size());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < metas->size(); ++i)
        names.push_back(ObjectMeta::cast(metas->get(i))->getClassName());
    // Gives a name's position in record order. A name that isn't there gives names.size(), one
    // past the last position.
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(0, at("BeforeAll"));
    EXPECT_EQ(at("Stack") + 1, at("AfterStack"));
    EXPECT_EQ(at("FileHeader") + 1, at("AfterFileHeader")) << "of one order, the earlier list comes first";
}

TEST_F(RegistrarTest, ReportPrintsOneLinePerRecord)
{
    // These rows go straight to one registrar through registerRows and never join the shared
    // lists, so nothing has to be removed afterwards.
    const ClassRow rows[] = {
        streamableRow<Integer>(4, "Int"),
        {99, fourCC("zzrp"), "ReportProbe", "T", 17, nullptr, nullptr},
    };
    CadmoObjectRegistrar* small = CadmoObjectRegistrar::create(mm());
    small->registerRows(rows, 2);
    // The report is compared as a whole text, so anything logged while the registrar was set up
    // must be dropped first.
    logs.take();
    small->report();
    char integerLine[128], probeLine[128];
    snprintf(integerLine, sizeof integerLine, "%30s %7d %7d  int \n", "Integer", int(sizeof(Integer)),
             int(roundUp16(sizeof(Integer))));
    // An instance size of 17 makes the two size columns differ, 17 and 32, so printing one of them
    // twice would fail.
    snprintf(probeLine, sizeof probeLine, "%30s %7d %7d  zzrp\n", "ReportProbe", 17, 32);
    EXPECT_EQ(std::string("CadmoObjectRegistrar Report:\n"
                          "                         Class    ObjSz  BlkSz  TypeCode\n") +
                  integerLine + probeLine + "\n",
              logs.take());
}

TEST_F(RegistrarTest, DuplicateTypeCodeTheLaterRecordWins)
{
    // A later row for the code of Integer, without a factory.
    const ClassRow rows[] = {{200, Integer::kTypeCode, "IntegerAgain", "Int", 24, nullptr, nullptr}};
    CadmoObjectRegistrar* later = CadmoObjectRegistrar::create(mm());
    later->registerRows(rows, 1);
    // The record in force is fetched before the second one is added, because afterwards the domain
    // answers with the new one.
    ObjectMeta* first = dom.domain->getObjectMeta(Integer::kTypeCode);
    dom.domain->setLogLevel(kLogPlain);
    dom.domain->addObjectMetas(later->getMetas());
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos,
              log.find("Domain.addObjectMetas, domainID: 9, meta (Integer) already exists for ObjectMeta: IntegerAgain"))
        << log;
    ObjectMeta* now = dom.domain->getObjectMeta(Integer::kTypeCode);
    EXPECT_NE(first, now);
    EXPECT_STREQ("IntegerAgain", now->getClassName());

    // Readers use the record in force: this one cannot make an Integer.
    uint32_t error = 0;
    // Writing an Integer still works under the new record. Reading finds no factory, so the first
    // readObject gives null and the list stays empty. The stream's error value isn't checked here,
    // the log line is.
    const Bytes bytes = writeBinary(Integer::create(mm(), 3), &error);
    EXPECT_TRUE(readBinary(bytes, &error).empty());
    EXPECT_NE(std::string::npos, logs.take().find("no newFromStreamProc for object"));
}

TEST_F(RegistrarTest, RecordsAreSharedByEveryDomain)
{
    ostrel_test::TestDomain other(10);
    other.domain->addObjectMetas(registrar->getMetas());
    // The fixture's domain is bound again before the list below is built from mm(), so the graph
    // is written in one domain and read in the other.
    dom.bind();
    ArrayList* metas = registrar->getMetas();
    for (uint32_t i = 0; i < metas->size(); ++i) {
        ObjectMeta* meta = ObjectMeta::cast(metas->get(i));
        SCOPED_TRACE(meta->getClassName());
        // The pointers are compared, not the contents: both domains must hold the very record the
        // registrar made.
        EXPECT_EQ(meta, dom.domain->getObjectMeta(meta->getDescribedTypeCode()));
        EXPECT_EQ(meta, other.domain->getObjectMeta(meta->getDescribedTypeCode()));
    }

    // A graph written in one domain reads back in the other from that domain's memory.
    ArrayList* list = ArrayList::create(mm(), 2);
    list->add(Float::create(mm(), 0.75f));
    uint32_t error = 0;
    const Bytes bytes = writeBinary(list, &error);
    other.bind();
    auto* in = BinaryObjectInputStream::create(other.mm, bytes.data(), uint32_t(bytes.size()), 0);
    // Objects come out with the ones referred to first and the root last. This call reads the
    // Float and drops it; the next one returns the list that holds it.
    in->readObject();
    ArrayList* copy = ArrayList::cast(in->readObject());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(other.mm, copy->ownerManager());
    EXPECT_EQ(other.mm, copy->get(0)->ownerManager());
    EXPECT_EQ(0.75f, Float::cast(copy->get(0))->getValue());
    // The copies belong to the other domain's memory manager, so that domain is drained while it
    // is still bound. The fixture's domain is then bound again for TearDown, which releases the
    // registrar.
    other.drain();
    dom.bind();
}

TEST_F(RegistrarTest, ClassesWithoutFactoryAreListedButNeverRead)
{
    const uint32_t codes[] = {fourCC("dom "), fourCC("Evnt")};
    for (uint32_t code : codes) {
        SCOPED_TRACE(codeText(code));
        ObjectMeta* meta = dom.domain->getObjectMeta(code);
        ASSERT_NE(nullptr, meta);
        EXPECT_EQ(nullptr, meta->getNewFromStreamProc());
        // A record of that code followed by a readable one: reading stops at the first.
        Bytes bytes = {0, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x12, 0xEB, 0x34, 0x3C, 8, 0, 0, 0};
        // The code is stored low byte first, the order in which loadU32 reads it: 0x41424344
        // becomes 44 43 42 41.
        for (int i = 0; i < 4; ++i)
            bytes[size_t(i)] = uint8_t(code >> (8 * i));
        uint32_t error = 0;
        EXPECT_TRUE(readBinary(bytes, &error).empty());
        EXPECT_NE(std::string::npos, logs.take().find("BOIS: no newFromStreamProc for object, typecode: " +
                                                      std::to_string(int(code))));
        const std::string path = dir.file("listed.txt");
        // The text form of the same case: the version line, then a record that opens with the
        // quoted code. Both passes use one file name, since each writes the file before reading
        // it.
        ostrel_test::writeFile(path, "zpt1\n\"" + codeText(code) + "\",1,1,0,^,\n");
        EXPECT_EQ(nullptr, readText(path, code));
        EXPECT_NE(std::string::npos, logs.take().find("TFOIS: no newFromStreamProc for object"));
    }
}

TEST_F(RegistrarTest, RecordsOutliveTheRegistrarInTheDomains)
{
    CadmoObjectRegistrar* own = CadmoObjectRegistrar::create(mm());
    // The retain keeps the registrar alive through the drain below, so the release further down
    // drops the last reference and its deInit line appears in the log right there.
    own->retain();
    own->registerAll(0);
    ArrayList* metas = own->getMetas();
    ObjectMeta* meta = ObjectMeta::cast(metas->get(0));
    dom.domain->addObjectMetas(metas);
    dom.drain();
    logs.take();
    dom.domain->setLogLevel(kLogPlain);
    own->release();
    EXPECT_NE(std::string::npos, logs.take().find("CdmObjReg.deInit, metas: "));
    // The record is still reached through a plain pointer here, which works because the domain
    // keeps it after the registrar has gone.
    EXPECT_EQ(meta, dom.domain->getObjectMeta(meta->getDescribedTypeCode()));
    EXPECT_STREQ("Entity", meta->getClassName());
}

// The counter travels as the visitor's argument and is cast without a check, so a visitor using
// this function must be given an Integer. Objects that aren't class records are passed over
// without counting.
void countReached(Visitor*, Object* obj, Object* argument)
{
    if (obj->getTypeCode() == ObjectMeta::kTypeCode)
        static_cast<Integer*>(argument)->setValue(static_cast<Integer*>(argument)->getValue() + 1);
}

TEST_F(RegistrarTest, TraverseReachesEveryRecord)
{
    Integer* count = Integer::create(mm(), 0);
    FunctionVisitor* visitor = FunctionVisitor::create(mm(), countReached, count);
    registrar->traverse(visitor, nullptr);
    // A plain Visitor must get through the same records too. It runs before the count is compared,
    // so the equality also shows that it left the counter alone.
    registrar->traverse(Visitor::create(mm()), nullptr);
    // Equality catches both a record that was missed and one that was visited twice.
    EXPECT_EQ(int32_t(registrar->getMetas()->size()), count->getValue());
}

} // namespace
} // namespace ostrel_model_test
